// Configurable variables: the table, the list of one run, the state table
// and the variable input file.
#include "tool/engine/vars/cvars.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/outfile.h"
#include "tool/engine/vars/skuflags.h"
#include "tool/engine/vars/table.h"
#include "tool/files.h"
#include "tool/messages.h"
#include "tool/profile.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"
#include "tool/commands.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

// clang-format off
const CvarEntry CvarTable[kCvarRowCount] = {
  {"OEMSkuRule", 4, 0, 1, kCvarKindFile, kCvarFormatNumber, 1, "7", "OEM Sku Rule"},
  {"FeatureShipState", 4, 0, 1, kCvarKindFile, kCvarFormatNumber, 1, "8", "Feature Ship State"},
  {"OEM_TAG", 4, 0, 1, kCvarKindFile, kCvarFormatNumber, 1, "34", "OEM Defined 32-bit Tag"},
  {"ODM_ID", 4, 0, 1, kCvarKindFile, kCvarFormatNumber, 1, "36", "ODM ID used by Orvane(R) Services"},
  {"SystemIntegratorID", 4, 0, 1, kCvarKindFile, kCvarFormatNumber, 1, "37", "System Integrator ID used by Orvane(R) Services"},
  {"ReservedID", 4, 0, 1, kCvarKindFile, kCvarFormatNumber, 1, "38", "Reserved ID used by Orvane(R) Services"},
  {"EDP_PORT_CFG", 1, 0, 1, kCvarKindFile, kCvarFormatNumber, 0, "39", "eDP Port Configuration"},
  {"LSPCON_PORT", 1, 0, 1, kCvarKindFile, kCvarFormatNumber, 0, "51", "LSPCON Port Configuration"},
  {"VGA_PORT", 1, 0, 1, kCvarKindFile, kCvarFormatNumber, 0, "62", "VGA Port Configuration"},
  {"WIX", 1, 1, 1, kCvarKindFuse, kCvarFormatNumber, 1, "63", "Enable Firmware Trusted Platform Module"},
  {"QUIB", 1, 1, 1, kCvarKindFuse, kCvarFormatNumber, 1, "64", "Enable Quib"},
  {"UFS", 1, 1, 1, kCvarKindFuse, kCvarFormatNumber, 1, "65", "Enable UFS Boot Source"},
  {"EMMC", 1, 1, 1, kCvarKindFuse, kCvarFormatNumber, 1, "66", "Enable EMMC Boot Source"},
  {"KeelGate", 18, 1, 1, kCvarKindFuse, kCvarFormatText, 1, "69", "OEM Secure Boot Policy"},
  {"OEM_PID", 2, 1, 1, kCvarKindFuse, kCvarFormatNumber, 1, "70", "Vendor Platform ID"},
  {"LED", 1, 1, 1, kCvarKindFuse, kCvarFormatNumber, 1, "71", "Enable Quib LED Indicator"},
  {"NCC", 1, 1, 1, kCvarKindFuse, kCvarFormatNumber, 1, "74", "Enable Support for No Coin Cell Battery"},
  {"OEM_DID", 2, 1, 1, kCvarKindFuse, kCvarFormatNumber, 1, "75", "Vendor Definition ID"},
  {"JovManufacturingModeDone", 1, 0, 1, kCvarKindFile, kCvarFormatNumber, 0, "59", "End Of Manufacturing Mode Done"},
  {"EndOfCvarList", kCvarEndSize, 0, 1, kCvarKindFile, 0xFF, 0, "0", ""},
};
// clang-format on
const uint32_t CvarRowCount = kCvarRowCount;

// The fields must agree within a row: bit 12 goes with set mask 0x00001000, which is 1 << 12, and
// the keep mask is its complement. Loops over the table stop at the row whose bit is 0xFF, so that
// row has to stay last.
const CvarBitField SkuRuleBitTable[3] = {
    {"OsrRuzo", "Ruzo Supported", 12, 1, 0x00001000, ~0x00001000u, 1},
    {"OsrTls", "Transport Layer Security Supported", 21, 1, 0x00200000, ~0x00200000u, 1},
    {"End", "End", 0xFF, 1, 0, 0, 2},
};
// Same layout as the SKU rule table: bit 10 gives 1 << 10 = 0x00000400. The End row is what stops
// the loops here too.
const CvarBitField ShipStateBitTable[2] = {
    {"FssVumo", "Ambrel Initial Power-up State", 10, 1, 0x00000400, ~0x00000400u, 1},
    {"End", "End", 0xFF, 1, 0, 0, 2},
};

// Head of the list built by ShowCvarTable or ApplyFovFile, in table order. The nodes come from
// calloc and stay allocated until FreeVariableNameList walks them.
VariableNameNode *VariableNameList;
// Filled by ReadCertificateEntries. The number in the row name is one-based, so OEMCustomCert1
// uses index 0.
OemCustomCertSlot OemCustomCertSlots[kCertSlotCount];

namespace {
// Length of "OEMCustomCert", and so also the index of the first digit of the slot number in a
// certificate row name.
constexpr uint32_t kCertPrefixLength = 13;
// A friendly name of exactly 32 characters is accepted and then carries no terminator, so reads of
// the field must be bounded by this size.
constexpr uint32_t kCertNameSize = 32;
constexpr uint32_t kCertFileSize = 96;
constexpr uint32_t kKeySize = 128;
// Room for 256 characters and the terminator.
constexpr uint32_t kCertTextSize = 257;
// Four bytes of tag followed by four bytes of payload length.
constexpr uint32_t kGpioHeaderSize = 8;

const char kSkuRule[] = "OEMSkuRule";
const char kShipState[] = "FeatureShipState";
const char kGpioProfileFile[] = "gpio_fw_profile.bin";

// The one FOV file that can be open at a time. The writers below print straight to it, so it must
// be open before they are called.
FILE *FovFile;
// Remembers the mode of FovFile, because CloseFovFile closes a written file differently from a
// read one.
bool FovWriting;

// The end row is recognised by its size and not by its name; a real row must therefore not use
// kCvarEndSize.
bool IsEnd(const CvarEntry &row) { return row.size == kCvarEndSize; }

// Rows before the row count, end row included.
const CvarEntry *FindByName(const char *name) {
  if (name == nullptr) return nullptr;
  // The comparison is exact, case included, unlike the lookups that serve the input-file
  // validator.
  for (uint32_t i = 0; i < CvarRowCount; ++i)
    if (strcmp(CvarTable[i].name, name) == 0) return &CvarTable[i];
  return nullptr;
}

// Shared body of the getters below. The captureless lambda passed as field becomes a plain
// function pointer that picks one column. The name is checked before the output pointer, so an
// unknown name with a null pointer gives kStatusUnknownCvar, and on failure nothing is written.
template <typename T>
int32_t CopyField(const char *name, T *out, uint32_t (*field)(const CvarEntry &)) {
  const CvarEntry *row = FindByName(name);
  if (row == nullptr) return kStatusUnknownCvar;
  if (out == nullptr) return kStatusUnexpected;
  *out = field(*row);
  return 0;
}

// Decides which rows are rule words, meaning 32-bit values that can also be edited bit by bit. A
// new rule word needs a bit table and a branch here; WriteValue, WriteFovFile and ApplyFovFile
// then follow. The name must not be null.
const CvarBitField *BitTableOf(const char *name) {
  if (strcmp(name, kSkuRule) == 0) return SkuRuleBitTable;
  if (strcmp(name, kShipState) == 0) return ShipStateBitTable;
  return nullptr;
}

bool IsRuleWord(const char *name) { return BitTableOf(name) != nullptr; }

// Tests the prefix alone, so whatever follows it, a missing digit included, still passes; callers
// check the slot number themselves.
bool IsCertificateName(const char *name) { return strncmp(name, "OEMCustomCert", kCertPrefixLength) == 0; }

// The bytes of a decoded value: a number of two to four bytes, else the
// text field.
void ValueBytes(const NvarValue &value, uint8_t *out, uint32_t size) {
  // The number is laid out least significant byte first: 0x1234 with size 2 becomes 34 12. A
  // one-byte number does not come this way; its byte is taken from the text field.
  if (value.kind == kNvarKindNumber && size >= 2 && size <= 4) {
    for (uint32_t i = 0; i < size; ++i) out[i] = (uint8_t)(value.number >> (8 * i));
    return;
  }
  // The size must fit both the text field and the output buffer, as it is not checked here;
  // WriteValue clamps its length first.
  memcpy(out, value.text, size);
}

const char *StatusName(uint8_t status) {
  switch (status) {
    case kNodeUpdated: return "Updated";
    case kNodeToUpdate: return "To be updated";
    case kNodeNotUsed: return "Not Used";
    default: return "Unknown !!!";
  }
}

}  // namespace

// Matches case exactly. The end row is searched as well, so its name counts as known.
bool IsCvarTableNameAsWritten(const char *name) { return FindByName(name) != nullptr; }

// The input-file validator's lookups: names in the file ignore case.
bool IsCvarTableName(const char *name) {
  if (name == nullptr) return false;
  for (uint32_t i = 0; i < CvarRowCount; ++i)
    if (SafeStrcmp(CvarTable[i].name, name) == 0) return true;
  return false;
}

// Tells whether a label in the input file is one of the bit-wise entries. Both bit tables are
// searched up to their 0xFF row, so the word "End" is not accepted as a label.
bool IsCvarBitDisplayName(const char *name) {
  if (name == nullptr) return false;
  const CvarBitField *const tables[] = {SkuRuleBitTable, ShipStateBitTable};
  for (const CvarBitField *table : tables)
    for (const CvarBitField *bit = table; bit->bit != 0xFF; ++bit)
      if (SafeStrcmp(bit->displayName, name) == 0) return true;
  return false;
}

// Writes just the state member of the node; the rest of the node is left as it was.
int32_t GetCvarState(const char *name, VariableNameNode *node) {
  const CvarEntry *row = FindByName(name);
  if (row == nullptr) return kStatusUnknownCvar;
  if (node == nullptr) return kStatusUnexpected;
  node->state = row->state;
  return 0;
}

int32_t GetCvarSize(const char *name, uint32_t *size) {
  return CopyField(name, size, [](const CvarEntry &row) { return row.size; });
}

int32_t GetCvarBacking(const char *name, uint32_t *backing) {
  return CopyField(name, backing, [](const CvarEntry &row) { return row.backing; });
}

int32_t GetCvarKind(const char *name, uint32_t *kind) {
  return CopyField(name, kind, [](const CvarEntry &row) { return (uint32_t)row.kind; });
}

int32_t GetCvarFormat(const char *name, uint32_t *format) {
  return CopyField(name, format, [](const CvarEntry &row) { return (uint32_t)row.format; });
}

// Copies the whole fixed-size field, so out needs room for kCvarFovIdSize bytes however short the
// id is.
int32_t GetCvarFovId(const char *name, char *out) {
  if (out == nullptr) return kStatusUnexpected;
  const CvarEntry *row = FindByName(name);
  if (row == nullptr) return kStatusUnknownCvar;
  memcpy(out, row->fovId, kCvarFovIdSize);
  return 0;
}

// The reverse of GetCvarFovId. Ids are compared as text, so "7" finds OEMSkuRule while "07" finds
// nothing. The first matching row wins, and out must hold kCvarNameSize bytes.
int32_t FindCvarByFovId(const char *fovId, char *out) {
  if (out == nullptr) return kStatusUnexpected;
  if (fovId == nullptr) return kStatusUnknownCvar;
  for (uint32_t i = 0; i < CvarRowCount; ++i) {
    if (strcmp(CvarTable[i].fovId, fovId) != 0) continue;
    memcpy(out, CvarTable[i].name, kCvarNameSize);
    return 0;
  }
  return kStatusUnknownCvar;
}

// Accepts either the name in the table or the external name the engine support table gives for
// that row. The pointer handed back refers into CvarTable, so it must not be freed; it is left
// untouched when nothing matches.
int32_t FindCvarRow(const char *name, const CvarEntry **row) {
  if (name == nullptr || row == nullptr) return kStatusInternal;
  for (uint32_t i = 0; i < CvarRowCount; ++i) {
    const CvarEntry &candidate = CvarTable[i];
    if (strcmp(candidate.name, name) == 0) {
      *row = &candidate;
      return 0;
    }
    // A row whose support entry cannot be found is simply passed over, and the search goes on.
    // Both names of a row are tried before the next row, so the earliest row matching by either
    // name is returned.
    NvarSupportEntry support = {};
    if (LookupNvarByName(candidate.name, &support, 1) == 0 && strcmp(support.ExternalName, name) == 0) {
      *row = &candidate;
      return 0;
    }
  }
  return kStatusUnknownCvar;
}

// Zeroed memory matters here: Link relies on next being null, and ApplyFovFile leaves rows that
// are not updated at their zero status. Null means out of memory.
VariableNameNode *NewVariableNameNode(void) { return (VariableNameNode *)calloc(1, sizeof(VariableNameNode)); }

void FreeVariableNameList(void) {
  VariableNameNode *node = VariableNameList;
  while (node != nullptr) {
    // The link has to be read before the node is released.
    VariableNameNode *next = node->next;
    free(node);
    node = next;
  }
  // The head keeps its value: every command builds the list once and frees
  // it once, and the next list starts a new head.
}

namespace {

// Appends a node behind last (or makes it the head).
void Link(VariableNameNode **last, VariableNameNode *node) {
  // The caller's last pointer starts out null, so the first node of a run replaces the old head
  // without freeing the list behind it. Any earlier list must have been released by then.
  if (*last == nullptr)
    VariableNameList = node;
  else
    (*last)->next = node;
  *last = node;
}

// Whether the row is passed over: its variable needs the Tuvo SKU and the
// platform answers it has not.
bool SkippedForSku(const char *name) {
  // A row is dropped just when the flag is read successfully and is 0, and its support entry names
  // the SKU dependency. If either lookup fails the row is kept.
  int32_t flag = 1;
  if (GetTuvoSkuFlag(&flag) != 0 || flag != 0) return false;
  NvarSupportEntry support = {};
  return FindNvarEntry(name, "", &support, 0) == 0 && support.Dependency == kNvarNeedsTuvoSku;
}

// Turns a decoded engine value into the raw bytes of a node. The size reported by the engine
// replaces the table size the caller had put there, and it decides how much is copied.
void FillNodeFromValue(VariableNameNode *node, const CvarEntry &row, const NvarValue &value) {
  node->status = kNodeToUpdate;
  node->size = value.size;
  switch (row.format) {
    case kCvarFormatText:
      // A text variable can be decoded with an empty text field; its low number byte is then
      // stored as a single character.
      if (value.text[0] != '\0')
        memcpy(node->value, value.text, node->size);
      else
        node->value[0] = (char)(uint8_t)value.number;
      break;
    case kCvarFormatNumber:
      // Sizes 1 to 4 are rebuilt from the number, low byte first, so 0x1234 with size 2 is stored
      // as 34 12. Other sizes do not fit the number and come from the text field.
      if (node->size >= 1 && node->size <= 4)
        for (uint32_t i = 0; i < node->size; ++i) node->value[i] = (char)(uint8_t)(value.number >> (8 * i));
      else
        memcpy(node->value, value.text, node->size);
      break;
    case kCvarFormatBytes:
    case kCvarFormatCertificate: memcpy(node->value, value.text, node->size); break;
    // No bytes are copied for this format; the node carries just its status and size.
    case kCvarFormatGpio: break;
    default:
      ConsolePrint(kLevelWarning, "Not able to identify data type of [ %s ] in configuration file..", row.name);
      break;
  }
}

}  // namespace

// Reads the table's variables from the engine, builds VariableNameList from the answers and prints
// them at verbose level. The list stays allocated on return, also after running out of memory part
// way, and the caller releases it.
int32_t ShowCvarTable(void) {
  NvarValue *value = (NvarValue *)calloc(1, sizeof(NvarValue));
  if (value == nullptr) return kStatusNoMemory;
  // The value of this first read is not used. It acts as a gate: if it fails, the call ends with
  // that status before a header is printed or a node is linked.
  int32_t status = ReadNvar("JovManufacturingModeDone", value, kNvarDecode, 0);
  if (status != 0) {
    free(value);
    return status;
  }
  ConsolePrint(kLevelVerbose1, "\n  Num  Name               FOV_ID         State       Length    \n");
  ConsolePrint(kLevelVerbose1, "  ---  -----------------  -------------  ----------  -------   \n");
  VariableNameNode *last = nullptr;
  for (uint32_t i = 0; i < CvarRowCount && !IsEnd(CvarTable[i]); ++i) {
    const CvarEntry &row = CvarTable[i];
    // A skipped row gets no node and no output line. Positions in the list can thus differ from
    // table indexes, and the printed number, which is the table index, can have gaps.
    if (SkippedForSku(row.name)) continue;
    VariableNameNode *node = NewVariableNameNode();
    if (node == nullptr) {
      free(value);
      return kStatusNoMemory;
    }
    node->kind = row.kind;
    node->size = row.size;
    memcpy(node->fovId, row.fovId, kCvarFovIdSize);
    // The node is linked before the read, so a variable that cannot be read still appears in the
    // list, with status kNodeNotUsed and the size from the table.
    Link(&last, node);
    // The buffer is shared by the rows of the loop; clearing it keeps bytes of the previous
    // variable out of this one.
    memset(value, 0, sizeof *value);
    if (ReadNvar(row.name, value, kNvarDecode, 0) == 0)
      FillNodeFromValue(node, row, *value);
    else
      node->status = kNodeNotUsed;
    // Variables that belong in the FOV file are shown even when the read failed; the others are
    // shown when a value came back.
    if (row.inFovFile == 1 || node->status == kNodeToUpdate)
      ConsolePrint(kLevelVerbose1, "  %02d %-20s  (0x%02X):%-15s   %2d  \n", (int)i, row.name, node->status,
                   StatusName(node->status), (int)node->size);
  }
  free(value);
  return 0;
}

// Guards ShowCvarTable with a check of the flash region that holds the variables, so a host
// without read access gets one clear message before any variable is read.
int32_t ShowCvarTableIfReadable(void) {
  uint32_t base = 0, size = 0;
  int32_t status = SpiGetRegionLocation(kRegionVarn, &base, &size, 0);
  // The access check needs the base and size from the step before, so it runs just when that step
  // succeeded. A region that cannot be located ends in the same kStatusNoReadAccess as one that is
  // locked.
  if (status == 0 && SpiCheckRangeAccess(base, size, 0) != SpiRangeAccess::kAllowed) status = kStatusNoReadAccess;
  if (status != 0) {
    ConsolePrint(kLevelError, " The Host/CPU does not have read access to the %s Region.  \n Cannot complete request. \n",
                 "Varn");
    return kStatusNoReadAccess;
  }
  return ShowCvarTable();
}

// Runs in a fixed order: show the table, ask about an existing file, write, release the list.
// WriteFovFile does not use the list but reads the variables again, so the list serves the display
// here and must be freed on each way out.
int32_t GenerateFovFile(const char *path) {
  if (path == nullptr) return kStatusUnexpected;
  int32_t status = ShowCvarTable();
  if (status != 0) {
    FreeVariableNameList();
    return status;
  }
  if (CheckFileExists(path) == kStatusFileExists) {
    ConsolePrint(kLevelWarning, "The file %s already exists. \n", path);
    uint8_t answer = 0;
    PromptYesNo("Do you want to overwrite it?", &answer, GlobalContext.Prompt == 0);
    // Anything other than a yes leaves the existing file untouched, because it is not opened for
    // writing until after this point.
    if (answer != kAnswerYes) {
      ErrorReportOnce(kStatusDeclined);
      FreeVariableNameList();
      return kStatusDeclined;
    }
  }
  status = WriteFovFile(path);
  if (status != 0) GlobalContext.LastErrorCode = status;
  FreeVariableNameList();
  return status;
}

// Mode 1 creates or empties the file for writing; other modes open it for reading. A second open
// is refused while a file is open, and the open one stays as it is. A null path gives the same
// status as a failed fopen.
int32_t OpenFovFile(const char *path, int32_t mode) {
  if (FovFile != nullptr) return kStatusFovOpen;
  FovFile = path != nullptr ? fopen(path, mode == 1 ? "w" : "r") : nullptr;
  FovWriting = mode == 1;
  return FovFile != nullptr ? 0 : kStatusAccessDenied;
}

// Returns true when nothing is open, so it can be called without checking first. For a written
// file the result tells whether the data got out. The handle is cleared even when closing fails,
// which lets the next OpenFovFile go ahead.
bool CloseFovFile(void) {
  if (FovFile == nullptr) return true;
  bool written = FovWriting ? CloseOutputFile(FovFile) : fclose(FovFile) == 0;
  FovFile = nullptr;
  FovWriting = false;
  return written;
}

namespace {

const char *const kHeaderLines[] = {
    "   Skarrow FOV Programming File",
    "",
    "   Any entry that is not included, or does not have a value",
    "   following the label will not be updated.",
    "",
    "   Comments can be added by using a ';' as the first entry",
    "   on the line.",
    "",
    "   For further explanation  of the required inputs see the",
    "   Vexa User Guide.doc",
    "",
    "   Any entries, FOVs, that are displayed with values",
    "   indicates that the FOV has already been given a value,",
    "   but has not yet been committed.  Entries without values",
    "   indicates that the FOV has not been written, at least",
    "   since the system reset or use of the '-commit' command.",
};

// These lines are used as fprintf formats with the row name as argument. The first one consumes it
// and the rest ignore it, so a literal percent sign added here would have to be doubled.
const char *const kBitFieldComment[] = {
    ";   %s:  Entering a value for the complete 32-bit FOV entry  \n",
    ";   below and bit-wise entries are mutually exclusive.  Entering a value for \n",
    ";   the complete FOV will cause the program to ignore any bit-wise entries.  \n",
    "; \n",
    ";   Valid entries for the bit-wise values are \"enable\", \"disable\",       \n",
    ";   \"NoChange\", or no value at all (i.e. blank). The values are not case   \n",
    ";   sensitive. Invalid bit-wise values will cause Vexa to display a warning    \n",
    ";   and ignore the bit-wise entry being updated.                             \n",
    "; \n",
};

void WriteHeader(FILE *file) {
  fprintf(file, ";\t\n");
  // The leading semicolon makes the line a comment in the FOV file, and the text is padded to 60
  // columns.
  for (const char *line : kHeaderLines) fprintf(file, ";%-60s\n", line);
  fprintf(file, "; \n");
}

// Writes the GPIO profile file beside the FOV file; its name is the value.
int32_t WriteGpioProfile(const uint8_t *bytes, uint32_t length) {
  // Cleared so that the EACCES test below sees the result of this fopen and not an older error.
  errno = 0;
  // Opened by its bare name, so the file lands in the current directory and replaces one already
  // there.
  FILE *profile = fopen(kGpioProfileFile, "wb");
  if (profile == nullptr) {
    int32_t status = errno == EACCES ? kStatusCreateDenied : kStatusCreateFailed;
    ErrorReport(status, kGpioProfileFile);
    return status;
  }
  uint8_t header[kGpioHeaderSize] = {'G', 'P', 'I', 'O'};
  // The length goes out least significant byte first: 300, which is 0x12C, becomes 2C 01 00 00.
  // The header itself is not counted in it.
  for (uint32_t i = 0; i < 4; ++i) header[4 + i] = (uint8_t)(length >> (8 * i));
  bool ok = fwrite(header, 1, sizeof header, profile) == sizeof header &&
            fwrite(bytes, 1, length, profile) == length;
  // A short write may show only when the buffered bytes go out.
  if (!CloseOutputFile(profile) || !ok) {
    ErrorReport(kStatusWriteIncomplete);
    return kStatusWriteIncomplete;
  }
  // The file name is entered as the value once the profile is complete; after a failure the FOV
  // entry stays blank.
  fprintf(FovFile, "%s", kGpioProfileFile);
  return 0;
}

// Writes the three entries of a certificate. The labels use the table name, while the engine is
// asked for separate variables named after the external name with a suffix. Reads that fail give
// blank entries, not an error. The caller's value buffer is overwritten by each read.
void WriteCertificateBlock(const CvarEntry &row, const NvarSupportEntry &support, NvarValue *value) {
  const char *name = row.name;
  fprintf(FovFile,
          ";  %s Certificate \n;  All data is required to update the certificate.     \n;  See the Tools Users Guide "
          "for detailed explanation  \n;  of required data and format.                        \n",
          name);
  char key[kKeySize];
  snprintf(key, sizeof key, "%s Friendly Name", support.ExternalName);
  memset(value, 0, sizeof *value);
  if (ReadNvar(key, value, kNvarDecode, 0) != 0) {
    fprintf(FovFile, "%s IsActive      = \n%s FriendlyName  = \n%s RawHashFile   = \n", name, name, name);
  } else if (value->size == 0) {
    // A certificate with an empty friendly name gets the same blank block as one that could not be
    // read. The extra newline stands in for the one after the branches, which the return skips.
    fprintf(FovFile, "%s IsActive      = \n%s FriendlyName  = \n%s RawHashFile   = \n\n", name, name, name);
    return;
  } else {
    char friendly[kCertTextSize];
    // The friendly name is saved before the next read reuses the value buffer. The precision of
    // 256 plus the terminator fills kCertTextSize exactly.
    snprintf(friendly, sizeof friendly, "%.256s", value->text);
    snprintf(key, sizeof key, "%s Active", support.ExternalName);
    memset(value, 0, sizeof *value);
    if (ReadNvar(key, value, kNvarDecode, 0) == 0) {
      fprintf(FovFile, "%s IsActive      = 0x%02X\n", name, (unsigned)(value->number & 0xFF));
      fprintf(FovFile, "%s FriendlyName  = %s\n", name, friendly);
    } else {
      // Without the active state the friendly name is left blank too, although it was read.
      fprintf(FovFile, "%s IsActive      = \n%s FriendlyName  = \n", name, name);
    }
    snprintf(key, sizeof key, "%s Stream", support.ExternalName);
    memset(value, 0, sizeof *value);
    if (ReadNvar(key, value, kNvarDecode, 0) == 0) {
      fprintf(FovFile, "%s RawHashFile   = ", name);
      uint8_t bytes[kNvarValueTextSize];
      ValueBytes(*value, bytes, value->size);
      for (uint32_t i = 0; i < value->size; ++i) fprintf(FovFile, "%02X", bytes[i]);
      fprintf(FovFile, "\n");
    } else {
      fprintf(FovFile, "%s RawHashFile   = \n", name);
    }
  }
  fprintf(FovFile, "\n");
}

// Writes the value of one row after its "name = "; 0 or a file status.
int32_t WriteValue(const CvarEntry &row, const NvarSupportEntry &support, const NvarValue &value, uint8_t *bytes) {
  // Clamped so that the copy into the bytes buffer, which the caller allocates with the same size,
  // cannot run over.
  const uint32_t length = value.size < kNvarValueTextSize ? value.size : kNvarValueTextSize;
  ValueBytes(value, bytes, length);
  // The sizes for which the 32-bit number holds the whole value, so the shifts below stay at 24
  // bits or less.
  const bool fitsNumber = length >= 1 && length <= 4;
  // A hexadecimal variable goes byte by byte, unless it is a number the
  // update reads back most significant byte first.
  if ((support.NvarDetail & kNvarDigest) != 0 && !(row.format == kCvarFormatNumber && length <= row.size)) {
    // Two digits a byte in stored order, with no 0x in front: the bytes 0A FF are written as 0AFF.
    for (uint32_t i = 0; i < length; ++i) fprintf(FovFile, "%02X", bytes[i]);
    fprintf(FovFile, "\n");
    return 0;
  }
  if (row.format == kCvarFormatNumber && IsRuleWord(row.name)) {
    fprintf(FovFile, "0x%08X\n", (unsigned)value.number);
    // The bit entries follow the complete word with no values. When the file is applied, the
    // complete value takes precedence, so it has to be blanked before bit entries have an effect.
    for (const CvarBitField *bit = BitTableOf(row.name); bit->bit != 0xFF; ++bit)
      if (bit->listed == 1) fprintf(FovFile, "    %-20s = \n", bit->displayName);
    return 0;
  }
  if (row.format == kCvarFormatNumber && strcmp(row.name, "OptInPolicy") == 0) {
    // Packs two fields into one byte: the low four bits of byte 0, and bit 0 of byte 4 moved to
    // bit 4. With byte 0 = 0x03 and byte 4 = 0x01 the result is 0x13. A value of four bytes or
    // fewer leaves bit 4 clear.
    uint8_t byte = (uint8_t)((bytes[0] & 0x0F) | ((length > 4 ? bytes[4] & 1 : 0) << 4));
    fprintf(FovFile, "0x%02X\n", byte);
    return 0;
  }
  if (row.format == kCvarFormatNumber &&
      (strcmp(row.name, "USBEnumTimeout") == 0 || strcmp(row.name, "QuibPingTimeout") == 0)) {
    // Just the low byte is written, whatever the size; an empty value leaves the entry blank.
    if (length != 0) fprintf(FovFile, "0x%02X", (unsigned)(value.number & 0xFF));
    fprintf(FovFile, "\n");
    return 0;
  }
  if (row.format == kCvarFormatNumber) {
    fprintf(FovFile, "0x");
    if (fitsNumber) {
      // Written most significant byte first: length 2 and number 0x1234 give 0x1234. Longer values
      // do not fit the number and are written in stored order by the other branch.
      for (uint32_t i = length; i > 0; --i) fprintf(FovFile, "%02X", (unsigned)((value.number >> (8 * (i - 1))) & 0xFF));
    } else {
      for (uint32_t i = 0; i < length; ++i) fprintf(FovFile, "%02X", bytes[i]);
    }
    fprintf(FovFile, "\n");
    return 0;
  }
  if (row.format == kCvarFormatText) {
    // A labelled or text value is written whole, as the update reads it,
    // printable or not (an update from such a file refuses it).
    if (value.kind == kNvarKindText) {
      // The text may fill its field with no terminator, so the search is bounded and falls back to
      // the full field size.
      const void *end = memchr(value.text, 0, kNvarValueTextSize);
      size_t textLength = end != nullptr ? (size_t)((const char *)end - value.text) : kNvarValueTextSize;
      fwrite(value.text, 1, textLength, FovFile);
    } else {
      fwrite(bytes, 1, length, FovFile);
    }
    fprintf(FovFile, "\n");
    return 0;
  }
  if (row.format == kCvarFormatGpio && strcmp(row.name, "GpioNvar") == 0) {
    // A length of 1 produces no profile file and leaves the entry blank; other lengths go to the
    // profile, whose name becomes the value.
    int32_t status = length == 1 ? 0 : WriteGpioProfile(bytes, length);
    fprintf(FovFile, "\n");
    return status;
  }
  // Rows that reach this point have no value written; the newline the caller adds ends their line.
  return 0;
}

}  // namespace

// Writes the header and then one entry for each listed row, reading the values from the engine as
// it goes. A file already opened through OpenFovFile is reused, otherwise path is opened here.
// Once past the opening, the file is closed on success and failure alike.
int32_t WriteFovFile(const char *path) {
  if (CvarRowCount == 0) return kStatusUnexpected;
  if (FovFile == nullptr) {
    int32_t status = OpenFovFile(path, 1);
    if (status != 0) {
      ErrorReportOnce(status, path);
      return status;
    }
  }
  ConsolePrint(kLevelNormal, "Creating FOV base input file [ %s ] ...", path);
  WriteHeader(FovFile);
  NvarValue *value = (NvarValue *)calloc(1, sizeof(NvarValue));
  uint8_t *bytes = (uint8_t *)calloc(kNvarValueTextSize, 1);
  // With no memory the loop is skipped, but the clean-up below still runs, so the file is closed
  // and free receives a null pointer at worst.
  int32_t status = value == nullptr || bytes == nullptr ? kStatusNoMemory : 0;
  for (uint32_t i = 0; i < CvarRowCount && status == 0 && !IsEnd(CvarTable[i]); ++i) {
    const CvarEntry &row = CvarTable[i];
    NvarSupportEntry support = {};
    // This lookup comes before the test for rows left out of the file, so an unknown name ends the
    // run even for such a row. A value that cannot be read, in contrast, just leaves its entry
    // blank.
    status = LookupNvarByName(row.name, &support, 1);
    if (status != 0) break;
    if (row.inFovFile == 0) continue;
    if (row.format == kCvarFormatCertificate) {
      // Exactly one digit from 1 to 3 must follow the prefix; a certificate row with another name
      // writes nothing.
      if (IsCertificateName(row.name) && row.name[kCertPrefixLength] >= '1' && row.name[kCertPrefixLength] <= '3' &&
          row.name[kCertPrefixLength + 1] == '\0')
        WriteCertificateBlock(row, support, value);
      continue;
    }
    if (IsRuleWord(row.name))
      for (const char *line : kBitFieldComment) fprintf(FovFile, line, row.name);
    fprintf(FovFile, "%s = ", row.name);
    memset(value, 0, sizeof *value);
    if (ReadNvar(row.name, value, kNvarDecode, 0) != 0) {
      fprintf(FovFile, "\n\n");
      continue;
    }
    status = WriteValue(row, support, *value, bytes);
    fprintf(FovFile, "\n");
  }
  free(value);
  free(bytes);
  // A file that did not reach the volume whole is no success.
  if (!CloseFovFile() && status == 0) status = kStatusAccessDenied;
  if (status != 0) ErrorReportOnce(status, path);
  return status;
}

namespace {

// Reads the bit-wise entries of a rule word; false when the value read from
// the engine needs no change.
bool ApplyBitEntries(const char *path, const CvarEntry &row, VariableNameNode *node) {
  NvarValue value;
  memset(&value, 0, sizeof value);
  // The change is made on top of the present value, so without that value the rule word is left
  // alone.
  if (ReadNvar(row.name, &value, kNvarDecode, 0) != 0) return false;
  const bool skuRule = strcmp(row.name, kSkuRule) == 0;
  ConsolePrint(kLevelVerbose1, "NVAR: \"%s\" is set to 0x%08X \n", row.name, (unsigned)value.number);
  // Starting from the engine's value keeps the bits that have no entry in the file.
  uint32_t number = value.number;
  char *entry = (char *)malloc(kProfileLineSize + 1);
  if (entry == nullptr) return false;
  for (const CvarBitField *bit = BitTableOf(row.name); bit->bit != 0xFF; ++bit) {
    GetCvarInputFileValue(path, bit->displayName, entry);
    // A blank entry, "NULL" and "NoChange" each leave the bit as it is.
    if (strcmp(entry, "NoChange") == 0 || strcmp(entry, "NULL") == 0 || entry[0] == '\0') continue;
    const bool enable = strcmp(entry, "enable") == 0;
    if (enable || strcmp(entry, "disable") == 0) {
      // The sense says whether enabling sets or clears the bit. With sense 1, enabling bit 12
      // turns 0x00200000 into 0x00201000, and disabling it turns that back. With another sense the
      // two are swapped.
      const bool setBit = enable == (bit->enableSense == 1);
      number = setBit ? (number | bit->setMask) : (number & bit->keepMask);
    } else if (bit->listed == 1) {
      ConsolePrint(kLevelWarning, "Warning: \"%s\" is not a valid value for \"%s\" \n         It is being ignored. \n",
                   entry, bit->displayName);
    }
  }
  free(entry);
  // Entries that merely repeat the present state end here, so the row is not marked for update.
  if (number == value.number) {
    ConsolePrint(kLevelNormal, skuRule ? "Updating the OEM SKU Rule is not needed. \n"
                                       : "Updating the Feature Ship State is not needed. \n");
    return false;
  }
  // Replaces the "NULL" the caller read into the node with eight hexadecimal digits and no prefix,
  // for example 00201000.
  snprintf(node->value, sizeof node->value, "%08x", (unsigned)number);
  ConsolePrint(kLevelVerbose1,
               skuRule ? "Updating the OEM SKU Rule value from 0x%08X to 0x%08X \n"
                       : "Updating the Feature Ship State value from 0x%08X to 0x%08X \n",
               (unsigned)value.number, (unsigned)number);
  return true;
}

// A text entry of a certificate that must be present and short enough.
int32_t ReadCertificateText(const char *path, const char *key, char *out, uint32_t limit) {
  char *text = (char *)calloc(kCertTextSize, 1);
  if (text == nullptr) return kStatusNoMemory;
  GetProfileString(path, key, text, kCertTextSize);
  uint32_t length = (uint32_t)strlen(text);
  int32_t status = 0;
  // A length equal to the limit is still accepted. The output is written just when the check
  // passes.
  if (length == 0 || length > limit) {
    ConsolePrint(kLevelError, length == 0 ? "%s is empty.\n" : "%s is too long.\n", key);
    status = kStatusBadLength;
  } else {
    memcpy(out, text, length);
    // Text that fills the field exactly gets no terminator, so the reader has to know the limit.
    if (length < limit) out[length] = '\0';
  }
  free(text);
  return status;
}

// Fills the certificate slot of a row; 0, 3, 356 or 357 (stop requested for
// all but 0).
int32_t ReadCertificateEntries(const char *path, const CvarEntry &row) {
  const char *digits = row.name + kCertPrefixLength;
  char *end = nullptr;
  unsigned long slotNumber = strtoul(digits, &end, 10);
  // Catches a name without a number and a number outside the slots before it is used as an index.
  // ApplyFovFile returns at once on this status.
  if (end == digits || slotNumber < 1 || slotNumber > kCertSlotCount) return kStatusInternal;
  OemCustomCertSlot &slot = OemCustomCertSlots[slotNumber - 1];
  // Bit 0 is cleared before the entries are checked, and nothing in this function sets it again.
  slot.flags &= (uint8_t)~1u;
  char key[kKeySize];
  snprintf(key, sizeof key, "%s IsActive", row.name);
  uint8_t active = 0;
  GetProfileByte(path, key, &active);
  // Refusing values above 1 first means the shift below can reach bit 1 alone: an active value of
  // 1 sets 0x02, and 0 clears it.
  if (active > 1) {
    ConsolePrint(kLevelError, "%s can only be 0x00 or 0x01\n", key);
    return kStatusBadValue;
  }
  slot.flags = (uint8_t)((slot.flags & ~2u) | (active << 1));
  snprintf(key, sizeof key, "%s FriendlyName", row.name);
  // Cleared so that a shorter name leaves no tail of an earlier one. If a later entry is refused,
  // the fields already changed are not put back.
  memset(slot.friendlyName, 0, sizeof slot.friendlyName);
  int32_t status = ReadCertificateText(path, key, slot.friendlyName, kCertNameSize);
  if (status != 0) return status;
  // Bounded because a 32-character name has no terminator; its length is then kCertNameSize.
  const void *nameEnd = memchr(slot.friendlyName, 0, kCertNameSize);
  slot.friendlyNameLength = (uint8_t)(nameEnd != nullptr ? (const char *)nameEnd - slot.friendlyName : kCertNameSize);
  memset(slot.rawHashFile, 0, sizeof slot.rawHashFile);
  snprintf(key, sizeof key, "%s RawHashFile", row.name);
  status = ReadCertificateText(path, key, slot.rawHashFile, kCertFileSize);
  if (status != 0) return status;
  ConsolePrint(kLevelVerbose1, "\"%s\" Hash set to be updated \n", row.name);
  ConsolePrint(kLevelVerbose1, "      IsActive      : %d \n", active);
  // The precision of 32 keeps the print inside the field when the name has no terminator.
  ConsolePrint(kLevelVerbose1, "      Friendly Name ( %d char): \"%.32s\" \n", slot.friendlyNameLength, slot.friendlyName);
  ConsolePrint(kLevelVerbose1, "      RawHashFile   : \"%s\" \n", slot.rawHashFile);
  return 0;
}

// Copies the row's fields into a node that is to be updated.
int32_t FillNodeFromRow(const CvarEntry &row, VariableNameNode *node) {
  // The copying stops at the first failing step, and that status is reported. The value text and
  // the status of the node are not touched, and the size is the table's, not the length of the
  // text.
  int32_t status = GetCvarState(row.name, node);
  if (status == 0) status = GetCvarSize(row.name, &node->size);
  if (status == 0) status = GetCvarKind(row.name, &node->kind);
  if (status == 0) status = GetCvarFormat(row.name, &node->format);
  if (status == 0) status = GetCvarFovId(row.name, node->fovId);
  if (status != 0) ErrorReport(status, row.name);
  return status;
}

}  // namespace

// Turns the input file into VariableNameList and the certificate slots; it writes nothing to the
// engine itself. The list is left allocated for the caller, also after an error part way.
int32_t ApplyFovFile(const char *path) {
  ConsolePrint(kLevelNormal, "Reading FOV Input File [ %s ]..\n", path);
  char invalid[kProfileLineSize + 1];
  invalid[0] = '\0';
  // The whole file is validated before a node is created, so a file that is refused changes
  // neither the list nor the slots. The offending text comes back in invalid for the report.
  int32_t status = ValidateCvarInputFile(path, invalid, sizeof invalid);
  if (status != 0) {
    ErrorReport(status, invalid);
    return status;
  }
  VariableNameNode *last = nullptr;
  int32_t result = 0;
  bool stop = false;
  for (uint32_t i = 0; i < CvarRowCount && !IsEnd(CvarTable[i]) && !stop; ++i) {
    const CvarEntry &row = CvarTable[i];
    VariableNameNode *node = NewVariableNameNode();
    if (node == nullptr) return kStatusNoMemory;
    // A row gets its node even when it is not updated; consumers must go by the node status. No
    // row is skipped for its SKU here, unlike in ShowCvarTable.
    Link(&last, node);
    GetCvarInputFileValue(path, row.name, node->value);
    if (node->value[0] == '\0') {
      ConsolePrint(kLevelVerbose1, "\"%s\" not being updated \n", row.name);
      result = 0;
      continue;
    }
    // The text "NULL" stands for no value. For a rule word it opens the way to the bit entries;
    // for other rows it means no update.
    const bool isNull = strcmp(node->value, "NULL") == 0;
    bool marked = false;
    int32_t rowStatus = 0;
    if (IsRuleWord(row.name)) {
      // A complete value wins: with OEMSkuRule given as a number, its bit entries are not even
      // read.
      if (!isNull) {
        ConsolePrint(kLevelVerbose1, "\"%s\" will be updated with value: \"%s\" \n", row.name, node->value);
        marked = true;
      } else {
        marked = ApplyBitEntries(path, row, node);
      }
    } else if (isNull) {
      ConsolePrint(kLevelVerbose1, "\"%s\" not being updated \n", row.name);
    } else if (!IsCertificateName(row.name)) {
      ConsolePrint(kLevelVerbose1, "\"%s\" will be updated with value: \"%s\" \n", row.name, node->value);
      marked = true;
    } else {
      rowStatus = ReadCertificateEntries(path, row);
      // A bad slot number leaves the function at once. Other certificate errors set stop, which
      // ends the loop and keeps that error as the result, since no later row can replace it.
      if (rowStatus == kStatusInternal) return rowStatus;
      stop = rowStatus != 0;
      marked = rowStatus == 0;
    }
    // Rows that were not marked keep the zero status and empty fields from their allocation, so
    // just the marked ones carry size, kind, format and id.
    if (rowStatus == 0 && marked) {
      node->status = kNodeToUpdate;
      rowStatus = FillNodeFromRow(row, node);
    }
    // The answer is the last row's.
    result = rowStatus;
  }
  return result;
}
