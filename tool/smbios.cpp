// SMBIOS record readers. The table comes from the firmware's configuration
// table; the walk runs over a copy and never reads past the table's end.
#include "tool/smbios.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/runtime/runtime.h"
#include "tool/console.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/status.h"

namespace {

// Finds the SMBIOS structure table, walks its records and extracts the firmware status bytes, BIOS
// strings and engine version from them. SmbiosGetTable locates the table on first use and keeps a
// private copy, or returns the one given to SmbiosUseTable. The lookups start SmbiosNextStructure
// with the table and continue with null, checking each record's type before handing it to a
// reader. The walk position is shared by the whole module, so starting a second walk in the middle
// of another one moves the first as well.
constexpr int32_t kUiStructureFound = 67;
constexpr int32_t kUiNoInfrastructure = 69;
constexpr int32_t kUiBadFormat = 77;
constexpr int32_t kUiFoundType = 78;
constexpr int32_t kUiNoEntryPoint = 79;

constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kEntryPointSize = 31;
constexpr uint32_t kEntryPointMaxLength = 0x20;
constexpr uint32_t kEntryTableLengthOffset = 0x16;
constexpr uint32_t kEntryTableAddressOffset = 0x18;
const char kAnchor[] = "_SM_";

const char kGroupName[] = "$Qor";
const char kEntryName[] = "Qor1";
constexpr uint32_t kGroupNameOffset = 4;
constexpr uint32_t kGroupMemberTypeOffset = 5;
constexpr uint32_t kRecordKindOffset = 4;
constexpr uint32_t kRecordCountOffset = 5;
constexpr uint32_t kRecordEntriesOffset = 6;
// One byte holding a string number, followed by 24 status bytes, makes 25 bytes per entry. Entries
// therefore start at offsets 6, 31 and 56 of the record.
constexpr uint32_t kRecordEntrySize = 1 + kSmbiosFwStatusBytes;
// An exclusive limit: the reader rejects a count of 4 or more, so a record supplies at most three
// entries.
constexpr uint8_t kRecordMaxEntries = 4;

constexpr uint8_t kBiosMinLength = 22;
constexpr uint32_t kBiosStringOffsets[3] = {4, 5, 8};  // vendor, version, release date
const char kVersionMark[] = "Tuvo";
constexpr uint32_t kVersionMarkOffset = 56;
constexpr uint32_t kVersionPartsOffset = 8;
constexpr uint32_t kVersionTextMax = 49;

// Set once a lookup has been tried, even if it failed, so that later calls do not search the
// firmware again.
bool Located;
bool LocatorFailed;
uint8_t *TableCopy;
uint16_t TableCopyLength;
const uint8_t *ExternalTable;  // a table handed in by SmbiosUseTable

// The shared walk position.
const uint8_t *WalkBase;
uint32_t WalkOffset;
bool WalkActive;

// Ignores case for the letters A to Z and compares other bytes exactly. The loop ends at the first
// difference or at a common terminator, so neither string is read beyond its end.
bool SameText(const char *a, const char *b) {
  for (;; ++a, ++b) {
    char x = (char)(*a >= 'A' && *a <= 'Z' ? *a + 32 : *a);
    char y = (char)(*b >= 'A' && *b <= 'Z' ? *b + 32 : *b);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Reads little-endian from single bytes, since table fields need not be aligned: F9 04 gives
// 0x04F9.
uint16_t Get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return (uint32_t)Get16(p) | (uint32_t)Get16(p + 2) << 16; }

// The SMBIOS entry point that the configuration table names, read from
// physical memory; false when there is none or it does not add up.
bool LocateEntryPoint(uint8_t *entry) {
  if (gST == nullptr) return false;
  for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i) {
    const EFI_CONFIGURATION_TABLE &t = gST->ConfigurationTable[i];
    // The first entry with the SMBIOS GUID decides the result; if its entry point is rejected,
    // later table entries are not tried.
    if (!EfiGuidEqual(t.VendorGuid, gEfiSmbiosTableGuid)) continue;
    uint64_t address = (uint64_t)(uintptr_t)t.VendorTable;
    if (address == 0) return false;
    for (uint32_t k = 0; k < kEntryPointSize; ++k) entry[k] = PhysRead8(address + k);
    uint8_t length = entry[5];
    if (memcmp(entry, kAnchor, 4) != 0 || length < kEntryPointSize || length > kEntryPointMaxLength) return false;
    uint8_t sum = 0;
    // All bytes of a valid entry point add up to 0 modulo 256. The sum reads physical memory again
    // because length may be 32, one byte more than entry holds.
    for (uint32_t k = 0; k < length; ++k) sum = (uint8_t)(sum + PhysRead8(address + k));
    return sum == 0;
  }
  return false;
}

// Copies the structure table out of physical memory once.
void LocateTable() {
  // Set before anything can fail, which makes a failure as final as a success until
  // SmbiosForgetTable runs.
  Located = true;
  uint8_t *entry = (uint8_t *)malloc(kEntryPointSize);
  if (entry == nullptr) {
    LocatorFailed = true;
    return;
  }
  if (!LocateEntryPoint(entry)) {
    LocatorFailed = true;
    free(entry);
    return;
  }
  uint16_t length = Get16(entry + kEntryTableLengthOffset);
  uint64_t address = Get32(entry + kEntryTableAddressOffset);
  free(entry);
  // An empty table is not marked as a locator failure, but TableCopy stays null and SmbiosGetTable
  // returns null for it.
  if (address == 0 || length == 0) return;
  TableCopy = (uint8_t *)malloc(length);
  if (TableCopy == nullptr) return;
  for (uint32_t k = 0; k < length; ++k) TableCopy[k] = PhysRead8(address + k);
  TableCopyLength = length;
}

// End of the table that holds the structure, for bounds.
const uint8_t *TableEnd(const uint8_t *structure, uint32_t tableLength) {
  if (WalkBase != nullptr && structure >= WalkBase && structure < WalkBase + tableLength)
    return WalkBase + tableLength;
  return structure + tableLength;
}

void PrintVerbose(int32_t level, int32_t ui) {
  if (VerboseMode) ConsolePrint(level, "%s", GetUiText(ui));
}

}  // namespace

// Releases the private copy but not a table from SmbiosUseTable, which still belongs to the
// caller. Clearing the walk state keeps a continued walk from using the released memory.
void SmbiosForgetTable(void) {
  free(TableCopy);
  TableCopy = nullptr;
  TableCopyLength = 0;
  Located = false;
  LocatorFailed = false;
  ExternalTable = nullptr;
  WalkBase = nullptr;
  WalkActive = false;
}

// Keeps the pointer without copying, so the table must stay valid until it is forgotten or
// replaced. Marking it as located keeps SmbiosGetTable from searching the firmware.
void SmbiosUseTable(const uint8_t *table, uint16_t length) {
  SmbiosForgetTable();
  Located = true;
  ExternalTable = table;
  TableCopyLength = length;
}

// The returned pointer belongs to this module and ends with SmbiosForgetTable. On failure, length
// is left unwritten.
const uint8_t *SmbiosGetTable(uint16_t *length) {
  if (!Located) {
    LocateTable();
    if (LocatorFailed) PrintVerbose(kLevelNormal, kUiNoInfrastructure);
  }
  const uint8_t *table = ExternalTable != nullptr ? ExternalTable : TableCopy;
  if (table == nullptr) {
    PrintVerbose(kLevelNormal, kUiNoInfrastructure);
    return nullptr;
  }
  if (length != nullptr) *length = TableCopyLength;
  return table;
}

// A failed call leaves the outputs untouched and does not advance the position, though passing a
// table still resets it to the start. tableLength must be the length of the whole table on every
// call, not what remains of it.
int32_t SmbiosNextStructure(const uint8_t *table, uint8_t *type, const uint8_t **structure, SmbiosCursor *cursor,
                            uint8_t *length, uint32_t tableLength) {
  if (type == nullptr || structure == nullptr || cursor == nullptr || length == nullptr) return -1;
  if (table != nullptr) {
    WalkBase = table;
    WalkOffset = 0;
    WalkActive = true;
  }
  if (!WalkActive || WalkBase == nullptr) return -1;
  uint32_t at = WalkOffset;
  if ((uint64_t)at + kHeaderSize > tableLength) return -1;
  const uint8_t *s = WalkBase + at;
  uint8_t formatted = s[1];
  // The formatted area must end before the table does, since at least the two closing zero bytes
  // have to follow it.
  if (formatted == 0 || (uint64_t)at + formatted >= tableLength) return -1;
  // The string set ends with two zero bytes, inside the table.
  uint32_t end = at + formatted;
  while (true) {
    // Checked before the two reads below, so that neither byte can lie outside the table.
    if ((uint64_t)end + 1 >= tableLength) return -1;
    if (WalkBase[end] == 0 && WalkBase[end + 1] == 0) break;
    ++end;
  }
  // With a 24-byte formatted area followed by "A", 0, "B", 0, 0, end stops at 27; the size is 29
  // and the next structure starts 29 bytes on. Without strings, the two zeros follow directly and
  // the size is 26.
  uint32_t size = end + 2 - at;
  WalkOffset = end + 2;
  // Compares with the caller's previous values, so a run of structures with the same type and
  // length is reported once.
  if (s[0] != *type || formatted != *length)
    ConsolePrint(kLevelVerbose1, GetUiText(kUiStructureFound), s[0], s[0], formatted, formatted);
  *type = s[0];
  *length = formatted;
  *structure = s;
  cursor->Structure = s;
  cursor->Type = s[0];
  cursor->Length = formatted;
  cursor->ByteCount = size;
  cursor->TableLength = tableLength;
  return 0;
}

// String numbers start at 1, and 0 means that the field has no string. The result points into the
// table and lives as long as it does. Missing, empty or unterminated strings give null, so a
// caller may use strlen on what it gets.
const char *SmbiosGetString(const uint8_t *structure, uint8_t number, uint32_t tableLength) {
  if (structure == nullptr || number == 0) return nullptr;
  uint8_t formatted = structure[1];
  if (formatted >= tableLength) return nullptr;
  const uint8_t *end = TableEnd(structure, tableLength);
  const uint8_t *p = structure + formatted;
  for (uint8_t n = 1;; ++n) {
    const uint8_t *start = p;
    while (p < end && *p != 0) ++p;
    if (p >= end) return nullptr;
    if (n == number) return start == p ? nullptr : (const char *)start;
    ++p;
    // A zero right after a string's end closes the set.
    if (p >= end || *p == 0) return nullptr;
  }
}

// Returns the type of the group's first member if the group bears the expected name, ignoring
// case. Further members are not looked at.
uint8_t SmbiosFindGroupAssociation(const uint8_t *structure, uint32_t tableLength) {
  if (structure == nullptr || structure[0] != kSmbiosTypeGroupAssociation) return kSmbiosNoType;
  // A group too short to hold an item names no member type.
  if (structure[1] <= kGroupMemberTypeOffset) return kSmbiosNoType;
  const char *name = SmbiosGetString(structure, structure[kGroupNameOffset], tableLength);
  if (name == nullptr || !SameText(name, kGroupName)) return kSmbiosNoType;
  return structure[kGroupMemberTypeOffset];
}

// Returns 24 after copying, or 0 with out untouched. The record's own length byte limits the
// entries: one needs a formatted area of at least 31 bytes, two need 56.
uint32_t SmbiosReadFwStatusRecord(const uint8_t *structure, uint32_t tableLength, uint8_t *out, uint32_t outLength) {
  if (structure == nullptr || out == nullptr) return 0;
  uint8_t formatted = structure[1];
  if (formatted <= kRecordCountOffset || outLength < kSmbiosFwStatusBytes) return 0;
  if (structure[kRecordKindOffset] != 1 || structure[kRecordCountOffset] >= kRecordMaxEntries) return 0;
  for (uint32_t i = 0; i < structure[kRecordCountOffset]; ++i) {
    uint32_t at = kRecordEntriesOffset + kRecordEntrySize * i;
    // Only entries that lie inside the record are read.
    if (at + kRecordEntrySize > formatted) return 0;
    const char *name = SmbiosGetString(structure, structure[at], tableLength);
    if (name != nullptr && SameText(name, kEntryName)) {
      memcpy(out, structure + at + 1, kSmbiosFwStatusBytes);
      return kSmbiosFwStatusBytes;
    }
  }
  return 0;
}

// length is read as the capacity of out and is not updated. A capacity below 24 makes every record
// fail, which ends in kStatusFirmwareTable.
int32_t SmbiosGetFwStatus(uint8_t *out, uint32_t *length) {
  if (out == nullptr || length == nullptr) return kStatusInternal;
  uint16_t tableLength = 0;
  const uint8_t *table = SmbiosGetTable(&tableLength);
  if (table == nullptr) return kStatusFirmwareTable;

  // First walk: the group that names the record type.
  SmbiosCursor cursor = {};
  const uint8_t *s = nullptr;
  uint8_t type = 0, formatted = 0;
  uint8_t statusType = kSmbiosNoType;
  // Passing the table once starts the walk, and the null afterwards continues it. A non-null start
  // at a failure therefore means that the very first structure was bad.
  for (const uint8_t *start = table;; start = nullptr) {
    if (SmbiosNextStructure(start, &type, &s, &cursor, &formatted, tableLength) != 0) {
      if (start != nullptr)
        ConsolePrint(kLevelVerbose2, "%s", GetUiText(kUiBadFormat));
      else
        PrintVerbose(kLevelVerbose2, kUiBadFormat);
      break;
    }
    if (type == kSmbiosTypeEnd) break;
    if (type == kSmbiosTypeGroupAssociation) {
      statusType = SmbiosFindGroupAssociation(s, tableLength);
      // A group with another name yields kSmbiosNoType, and the search goes on to the next group.
      if (statusType != kSmbiosNoType) break;
    }
  }

  // Second walk: the first record of that type that holds the copy (without
  // a group, of the type the group's answer "none" names).
  uint32_t copied = 0;
  type = 0;
  formatted = 0;
  for (const uint8_t *start = table;; start = nullptr) {
    if (SmbiosNextStructure(start, &type, &s, &cursor, &formatted, tableLength) != 0) break;
    if (type == kSmbiosTypeEnd) break;
    if (type == statusType) {
      copied = SmbiosReadFwStatusRecord(s, tableLength, out, *length);
      if (copied != 0) break;
    }
  }
  if (copied == 0) {
    PrintVerbose(kLevelVerbose1, kUiNoEntryPoint);
    return kStatusFirmwareTable;
  }
  return 0;
}

// Returns the size including the terminator, or 0. Text that does not fit is refused rather than
// shortened: a 10-character string needs outSize 11. out is cleared once the arguments have
// passed, so a failed lookup after that leaves an empty string.
uint32_t SmbiosGetBiosStrings(const uint8_t *structure, uint32_t tableLength, uint8_t formattedLength, int32_t which,
                              char *out, uint32_t outSize) {
  if (structure == nullptr || out == nullptr || outSize == 0) return 0;
  if (structure[0] != kSmbiosTypeBios || formattedLength < kBiosMinLength || tableLength < kBiosMinLength) return 0;
  if (which < 0 || which > 2 || structure[1] < kBiosMinLength) return 0;
  memset(out, 0, outSize);
  const char *text = SmbiosGetString(structure, structure[kBiosStringOffsets[which]], tableLength);
  if (text == nullptr) return 0;
  size_t n = strlen(text) + 1;
  if (n > outSize) return 0;
  memcpy(out, text, n);
  return (uint32_t)n;
}

uint32_t SmbiosGetFwVersion(const uint8_t *structure, uint32_t tableLength, uint8_t formattedLength, int32_t,
                            char *out, uint32_t outSize) {
  if (structure == nullptr || out == nullptr || outSize == 0 || tableLength == 0) return 0;
  if (structure[0] != kSmbiosTypeEngineVersion) return 0;
  // The mark must lie inside the formatted area.
  uint8_t formatted = formattedLength < structure[1] ? formattedLength : structure[1];
  if (formatted < kVersionMarkOffset + 4) return 0;
  // The mark has no terminator in the record; the fifth, zeroed byte supplies the one SameText
  // needs.
  char mark[5] = {};
  memcpy(mark, structure + kVersionMarkOffset, 4);
  if (!SameText(mark, kVersionMark)) return 0;
  const uint8_t *v = structure + kVersionPartsOffset;
  char text[kVersionTextMax + 1];
  // Four little-endian 16-bit parts, the last padded to four digits: 15, 0, 10 and 7 give
  // "15.0.10.0007". The longest result has 23 characters and fits the buffer.
  int n = snprintf(text, sizeof text, "%d.%d.%d.%04d", Get16(v), Get16(v + 2), Get16(v + 4), Get16(v + 6));
  if (n < 0) return 0;
  memset(out, 0, outSize);
  uint32_t length = (uint32_t)strlen(text);
  // Long text is shortened here, and the returned length excludes the terminator, unlike in
  // SmbiosGetBiosStrings.
  if (length >= outSize) length = outSize - 1;
  memcpy(out, text, length);
  return length;
}

// Tries each structure of the wanted type until one yields text. Types other than BIOS and engine
// version have no reader, so they are reported and the call ends in kStatusFirmwareTable.
int32_t SmbiosFindByType(uint8_t type, int32_t which, char *out, uint32_t outSize) {
  if (out == nullptr) return kStatusInternal;
  uint16_t tableLength = 0;
  const uint8_t *table = SmbiosGetTable(&tableLength);
  if (table == nullptr) {
    PrintVerbose(kLevelVerbose1, kUiNoEntryPoint);
    return kStatusFirmwareTable;
  }
  SmbiosCursor cursor = {};
  const uint8_t *s = nullptr;
  uint8_t t = 0, formatted = 0;
  for (const uint8_t *start = table;; start = nullptr) {
    if (SmbiosNextStructure(start, &t, &s, &cursor, &formatted, tableLength) != 0) {
      if (start != nullptr) {
        ConsolePrint(kLevelVerbose2, "%s", GetUiText(kUiBadFormat));
        return kStatusFirmwareTable;
      }
      break;
    }
    if (t == kSmbiosTypeEnd) break;
    if (t != type) continue;
    uint32_t got = 0;
    if (type == kSmbiosTypeBios)
      got = SmbiosGetBiosStrings(s, tableLength, formatted, which, out, outSize);
    else if (type == kSmbiosTypeEngineVersion)
      got = SmbiosGetFwVersion(s, tableLength, formatted, which, out, outSize);
    else
      ConsolePrint(kLevelNormal, GetUiText(kUiFoundType), (int)type);
    // A matching structure without usable text does not end the search; a later one of the same
    // type may still supply it.
    if (got != 0) return 0;
  }
  PrintVerbose(kLevelVerbose1, kUiNoEntryPoint);
  return kStatusFirmwareTable;
}
