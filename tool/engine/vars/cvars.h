// The configurable variables (CVARs): their table, the bit-field tables of
// the two rule words, the in-memory list of one run's variables, the state
// table, and the variable input file (Vexa.cfg) that -CFGGEN writes and
// -U -IN reads.
#pragma once

#include <stdint.h>

constexpr uint32_t kCvarNameSize = 64;
constexpr uint32_t kCvarFovIdSize = 64;
constexpr uint32_t kCvarDescriptionSize = 128;
constexpr uint32_t kCvarEndSize = 255;
constexpr uint32_t kCvarValueSize = 8192;

// CvarEntry kinds and formats.
constexpr uint8_t kCvarKindFile = 1;
constexpr uint8_t kCvarKindFuse = 2;
constexpr uint8_t kCvarFormatNumber = 1;
constexpr uint8_t kCvarFormatText = 2;
constexpr uint8_t kCvarFormatBytes = 3;
constexpr uint8_t kCvarFormatCertificate = 4;
constexpr uint8_t kCvarFormatGpio = 5;

// Node status.
constexpr uint8_t kNodeUpdated = 0;
constexpr uint8_t kNodeToUpdate = 1;
constexpr uint8_t kNodeNotUsed = 255;

struct CvarEntry {
  char name[kCvarNameSize];
  uint32_t size;
  uint32_t backing;
  uint32_t state;
  uint8_t kind;
  uint8_t format;
  uint8_t inFovFile;
  char fovId[kCvarFovIdSize];
  char description[kCvarDescriptionSize];
};

struct CvarBitField {
  char shortName[64];
  char displayName[64];
  uint8_t bit;
  uint8_t enableSense;
  uint32_t setMask;
  uint32_t keepMask;
  uint32_t listed;
};
static_assert(sizeof(CvarBitField) == 144, "bit-field row size");

constexpr uint32_t kCvarRowCount = 20;
extern const CvarEntry CvarTable[kCvarRowCount];
extern const uint32_t CvarRowCount;
extern const CvarBitField SkuRuleBitTable[3];
extern const CvarBitField ShipStateBitTable[2];

struct VariableNameNode {
  uint32_t state;
  uint8_t status;
  uint32_t size;
  uint32_t kind;
  uint32_t format;
  char value[kCvarValueSize];
  char fovId[kCvarFovIdSize];
  VariableNameNode *next;
};

extern VariableNameNode *VariableNameList;

struct OemCustomCertSlot {
  uint8_t flags;
  char friendlyName[32];
  uint8_t friendlyNameLength;
  uint8_t hashAlgorithm;
  uint8_t hash[83];
  char rawHashFile[96 + 1];  // room for the terminator of a 96-character name
};
constexpr uint32_t kCertSlotCount = 3;
extern OemCustomCertSlot OemCustomCertSlots[kCertSlotCount];

int32_t GetCvarState(const char *name, VariableNameNode *node);
int32_t GetCvarSize(const char *name, uint32_t *size);
int32_t GetCvarBacking(const char *name, uint32_t *backing);
int32_t GetCvarKind(const char *name, uint32_t *kind);
int32_t GetCvarFormat(const char *name, uint32_t *format);
int32_t GetCvarFovId(const char *name, char *out);
int32_t FindCvarByFovId(const char *fovId, char *out);
// The row whose name, or whose variable's display name, is the text.
int32_t FindCvarRow(const char *name, const CvarEntry **row);

VariableNameNode *NewVariableNameNode(void);
// Frees every node from the head on. The head keeps its old value, so every
// command builds the list once and frees it once.
void FreeVariableNameList(void);

int32_t ShowCvarTable(void);
int32_t ShowCvarTableIfReadable(void);
int32_t GenerateFovFile(const char *path);
int32_t WriteFovFile(const char *path);
int32_t OpenFovFile(const char *path, int32_t mode);
// Closes the file that OpenFovFile opened; false when a written file did
// not reach the volume whole.
bool CloseFovFile(void);
int32_t ApplyFovFile(const char *path);

// The names that a variable input file may hold (case is ignored).
bool IsCvarTableName(const char *name);
// The table's own spelling of a name, letter case included.
bool IsCvarTableNameAsWritten(const char *name);
bool IsCvarBitDisplayName(const char *name);
