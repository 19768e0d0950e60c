// The engine's manufacturing-line variables that the tool knows: one static
// table row per variable (engine file, offset, size, names, how its bytes
// are shown), the label names of small values, and the lookups by name.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

constexpr uint32_t kNvarFileNameSize = 64;
constexpr uint32_t kNvarNameSize = 85;
constexpr uint32_t kNvarValueTextSize = 4096;
constexpr uint32_t kNvarPlainRule = 999;

// NvarDetail bits.
constexpr uint32_t kNvarConfigurable = 0x0001;
constexpr uint32_t kNvarDigest = 0x0002;
constexpr uint32_t kNvarText = 0x0010;
constexpr uint32_t kNvarNoSetFlag = 0x0020;
constexpr uint32_t kNvarRuleRow = 0x0040;
constexpr uint32_t kNvarReadFlag = 0x0100;
constexpr uint32_t kNvarHidden = 0x0200;
constexpr uint32_t kNvarListed = 0x0400;
constexpr uint32_t kNvarFuseBacked = 0x0800;
constexpr uint32_t kNvarRestricted = 0x1000;
constexpr uint32_t kNvarWriteOnce = 0x2000;

// RetrieveMask bits: what -R ALL handles into a file and on screen.
constexpr uint8_t kRetrieveToFile = 0x08;
constexpr uint8_t kRetrieveToScreen = 0x10;

// Dependency word of a variable that needs the Tuvo SKU.
constexpr uint32_t kNvarNeedsTuvoSku = 0x8000;

// Handler modes and results.
constexpr int32_t kNvarShow = 0;
constexpr int32_t kNvarWriteLine = 1;
constexpr int32_t kNvarCompareBytes = 2;
constexpr int32_t kNvarCompareText = 3;
constexpr int32_t kNvarDecode = 4;

constexpr int32_t kHandlerNothing = 0;
constexpr int32_t kHandlerBadMode = 1;
constexpr int32_t kHandlerShown = 2;
constexpr int32_t kHandlerEqual = 3;
constexpr int32_t kHandlerDifferent = 4;
constexpr int32_t kHandlerDecoded = 5;

// Kinds of a decoded value.
constexpr uint8_t kNvarKindText = 2;
constexpr uint8_t kNvarKindNumber = 3;

struct NvarSupportEntry;

// Shows, writes, compares or decodes a value. target is the expected bytes
// (mode 2), the expected text (mode 3) or the NvarValue (mode 4).
using NvarValueHandler = int32_t (*)(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode,
                                     void *target, uint32_t expectedSize);

struct NvarSupportEntry {
  uint32_t Found;
  char FileNameId[kNvarFileNameSize];
  char ExternalName[kNvarNameSize];
  char Alias[kNvarNameSize];
  uint32_t RuleId;
  uint32_t NvarDetail;
  uint8_t RetrieveMask;
  uint32_t MaxDataSize;
  const uint32_t *LabelList;
  uint8_t LabelMask;
  NvarValueHandler ValueHandler;
  uint32_t FileOffset;
  uint32_t Dependency;
};

// What the decode mode fills.
struct NvarValue {
  uint8_t kind;
  uint16_t size;
  uint32_t number;
  char text[kNvarValueTextSize];
};

// Labels: the names of small values. A label list is a run of label indexes
// ended by kLabelEnd.
constexpr uint32_t kLabelCount = 100;
constexpr uint32_t kLabelEnd = 100;
struct NvarLabel {
  const char *Name;
  uint8_t Value;
};
extern const NvarLabel NvarLabelTable[kLabelCount];

extern const uint32_t LabelsEnabled1[];
extern const uint32_t LabelsEnabled0[];
extern const uint32_t LabelsNone1[];
extern const uint32_t LabelsYes1[];
extern const uint32_t LabelsYes0[];
extern const uint32_t LabelsNoGlueLogic[];
extern const uint32_t LabelsProcessorEmulation[];
extern const uint32_t LabelsSecureBootProfiles[];
extern const uint32_t LabelsActiveFlag[];

constexpr uint32_t kNvarRowCount = 36;
// The rows and the terminator row.
extern const NvarSupportEntry NvarSupportTable[kNvarRowCount + 1];

// Name of a row in messages: ExternalName, or Alias when that is empty.
const char *NvarDisplayName(const NvarSupportEntry *row);

// 0 found (row filled, Found set), 1 not found.
int32_t FindNvarEntry(const char *name, const char *fileNameId, NvarSupportEntry *row, int32_t verbose);
// 0 found, 2 not found ("Invalid variable name" at level 1), 3 bad argument.
int32_t LookupNvarByName(const char *name, NvarSupportEntry *row, int32_t verbose);

// Whether name a selects the variable named b: as written, or ignoring
// letter case where a is a configurable-variable table name.
bool NvarNamesEqual(const char *a, const char *b);

// True when the label matches the value's first byte under the row's mask.
bool NvarLabelMatches(const NvarSupportEntry *row, uint32_t labelIndex, uint8_t firstByte);

// The open output file of -R, or null.
extern FILE *VariableOutputFile;
// Closes it if open; false when its lines did not all reach the file.
bool CloseVariableOutputFile(void);

// Little-endian number of up to four bytes of a value; bytes past size
// count as zero.
uint32_t NvarLe32(const uint8_t *value, uint32_t size);

// An error print: "\nError %d: " with the code, then the text (the code's
// status text when format is null) with its arguments, all at level 3.
void NvarErrorPrint(int32_t code, const char *format, ...);
