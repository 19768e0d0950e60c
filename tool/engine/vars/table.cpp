// The manufacturing variable table, its labels and its lookups.
#include "tool/engine/vars/table.h"

#include <ctype.h>
#include <stdarg.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/vars/cvars.h"
#include "tool/engine/vars/extract.h"
#include "tool/engine/vars/present.h"
#include "tool/messages.h"

// Holds the table of manufacturing variables, the labels that name their values, and the lookups
// over both. A row of NvarSupportTable carries a path, an external name, an optional alias, a
// label list, a label mask and a handler. FindNvarEntry copies the matching row to the caller, and
// NvarLabelMatches then compares the masked first byte of a value with one label. The label lists
// refer to labels by their position in NvarLabelTable, so a new label belongs at the end:
// inserting one earlier would shift the meaning of every list that points past it.
const NvarLabel NvarLabelTable[kLabelCount] = {
    {"00", 0}, {"01", 1}, {"02", 2}, {"03", 3}, {"04", 4}, {"05", 5}, {"06", 6}, {"07", 7}, {"08", 8}, {"09", 9},
    {"0x00", 0x00}, {"0x01", 0x01}, {"0x02", 0x02}, {"0x03", 0x03}, {"0x04", 0x04}, {"0x05", 0x05},
    {"0x06", 0x06}, {"0x07", 0x07}, {"0x08", 0x08}, {"0x09", 0x09}, {"0x0A", 0x0A}, {"0x0B", 0x0B},
    {"0x0C", 0x0C}, {"0x0D", 0x0D}, {"0x0E", 0x0E}, {"0x0F", 0x0F}, {"0x10", 0x10}, {"0x11", 0x11},
    {"False", 0}, {"True", 1}, {"False", 1}, {"True", 0},
    {"Disabled", 1}, {"Enabled", 0}, {"Disabled", 0}, {"Enabled", 1},
    {"10b Disabled", 2}, {"11b Enabled", 3},
    {"No", 0}, {"Yes", 1}, {"No", 1}, {"Yes", 0},
    {"Not Available", 0}, {"Available", 1},
    {"Always", 0}, {"Never", 1}, {"Restricted", 2},
    {"Core Well", 0}, {"Sus Well", 1}, {"Jov Well", 2}, {"SLP_LAN#(MGPIO3)", 3},
    {"Disabled", 0x80}, {"Sus Well", 0x82}, {"Jov Well", 0x83}, {"SLP_M#||SPDA", 0x84},
    {"WLAN Sleep via SLP_WLAN#", 0x86}, {"No onboard glue logic", 0xFF},
    {"Days", 0}, {"Minutes", 1},
    {"Default", 1}, {"Enhanced", 2}, {"Extreme", 3},
    {"80", 0x80}, {"82", 0x82}, {"83", 0x83}, {"84", 0x84}, {"85", 0x85}, {"86", 0x86},
    {"Capable", 1}, {"Not Capable", 0}, {"Active", 1}, {"Not Active", 0},
    {"0x28 - NXP", 0x28}, {"0x29 - NXP", 0x29}, {"0x2A - NXP", 0x2A}, {"0x2B - NXP", 0x2B},
    {"Unrestricted", 0}, {"Remediation", 1}, {"Diagnostics", 2}, {"Restricted", 3},
    {"Locked", 1}, {"Unlocked", 0},
    {"No Emulation", 0}, {"Emulated Brand 1", 1}, {"Emulated Brand 2", 2}, {"Emulated Brand 3", 3},
    {"Emulated Brand 4", 4}, {"Emulated Brand 5", 5}, {"Emulated Brand 6", 6},
    {"No_FVME", 0}, {"VE", 1}, {"VME", 2}, {"VM", 3}, {"FVE", 4}, {"FVME", 5},
    {"Exists", 0}, {"None", 1},
    {"Profile 0 - Legacy", 0}, {"Profile 1 - V", 0x17}, {"Profile 2 - VM", 0x1F},
};

// Positions in NvarLabelTable, ended by kLabelEnd: 35 is "Enabled" with value 1 and 34 is
// "Disabled" with value 0. The lists that also hold 0 and 1 accept the plain texts "00" and "01",
// so a value of 1 matches both "Enabled" and "01" here.
const uint32_t LabelsEnabled1[] = {35, 34, 0, 1, kLabelEnd};
// The opposite polarity: 33 is "Enabled" with value 0 and 32 is "Disabled" with value 1. Rows 27,
// 28, 29 and 33 store their setting this way, so swapping in LabelsEnabled1 would show them
// reversed.
const uint32_t LabelsEnabled0[] = {33, 32, 0, 1, kLabelEnd};
// A stored 1 means "None" and a stored 0 means "Exists".
const uint32_t LabelsNone1[] = {96, 95, 0, 1, kLabelEnd};
// The usual polarity, 38 being "No" with 0 and 39 "Yes" with 1.
const uint32_t LabelsYes1[] = {38, 39, 0, 1, kLabelEnd};
// Reversed, 40 being "No" with 1 and 41 "Yes" with 0. Row 24 uses it because its path ends in
// crypto_dis: a stored 1 reads as "No" for the name "Crypto HW Support".
const uint32_t LabelsYes0[] = {40, 41, 0, 1, kLabelEnd};
// The only label has value 0xFF, so its row needs the full mask 0xFF; any other byte has no label.
const uint32_t LabelsNoGlueLogic[] = {56, kLabelEnd};
// Covers the values 0 to 6. Row 3 masks with 0x07, so a first byte of 0x0B becomes 3 and reads
// "Emulated Brand 3", while a masked 7 matches no label.
const uint32_t LabelsProcessorEmulation[] = {82, 83, 84, 85, 86, 87, 88, kLabelEnd};
// Profile values are 0, 0x17 and 0x1F, which is why row 30 masks with 0x1F: a byte of 0x37 is
// reduced to 0x17 and matches "Profile 1 - V".
const uint32_t LabelsSecureBootProfiles[] = {97, 98, 99, kLabelEnd};
// Offers two wordings for each value: 1 matches "True", "Active" and "01", and 0 matches "False",
// "Not Active" and "00".
const uint32_t LabelsActiveFlag[] = {28, 29, 71, 70, 0, 1, kLabelEnd};

namespace {

constexpr uint8_t kMaskAll = 0x1F;
// Bits 0, 1 and 3, that is kMaskAll without bits 2 and 4. The rows for manuf_lock, spi_access and
// eom use it.
constexpr uint8_t kMaskLocked = 0x0B;
// kMaskAll without bit 2, used by row 21 alone.
constexpr uint8_t kMaskPowerState = 0x1B;

}  // namespace

// clang-format off
const NvarSupportEntry NvarSupportTable[kNvarRowCount + 1] = {
  /*  0 */ {0, "/home/policy/cfgmgr/cfg_rules", "OEMSkuRule", "", 28, 0x445, kMaskAll, 4, nullptr, 0, PresentNvarValue, 336, 0},
  /*  1 */ {0, "/home/policy/cfgmgr/cfg_rules", "FeatureShipState", "", 33, 0x445, kMaskAll, 4, nullptr, 0, PresentNvarValue, 396, 0},
  /*  2 */ {0, "/home/policy/cfgmgr/cfg_rules", "PROC_MISSING", "", 17, 0x440, kMaskAll, 1, LabelsNoGlueLogic, 0xFF, PresentNvarValue, 204, 0},
  /*  3 */ {0, "/home/policy/cfgmgr/cfg_rules", "Processor Emulation", "", 40, 0x440, kMaskAll, 1, LabelsProcessorEmulation, 0x07, PresentNvarValue, 480, 0},
  /*  4 */ {0, "/home/policy/cfgmgr/cfg_rules", "OEM Tag", "OEM_TAG", 43, 0x449, kMaskAll, 4, nullptr, 0, PresentNvarValue, 516, 0},
  /*  5 */ {0, "/home/policy/Bist/auto_config", "Automatic Built in Self Test", "", kNvarPlainRule, 0x420, kMaskAll, 1, LabelsEnabled1, 0x01, ExtractByteBit0, 0, 0},
  /*  6 */ {0, "/home/policy/cfgmgr/cfg_rules", "Ruzo Supported", "", 28, 0x460, kMaskAll, 4, LabelsYes1, 0x01, ExtractSkuRuleBit12, 336, 0},
  /*  7 */ {0, "/home/policy/cfgmgr/cfg_rules", "Firmware Lussov", "", 28, 0x460, kMaskAll, 4, LabelsYes1, 0x01, ExtractSkuRuleBit20, 336, 0},
  /*  8 */ {0, "/home/policy/cfgmgr/cfg_rules", "Orvane(R) Zephor Touch Technology", "", 28, 0x660, kMaskAll, 4, LabelsYes1, 0x01, ExtractSkuRuleBit4, 336, 0},
  /*  9 */ {0, "/home/policy/skumgr/ftpm_enable", "Orvane(R) Wix Supported", "WixEnable", kNvarPlainRule, 0x408, kMaskAll, 1, LabelsEnabled1, 0x01, PresentNvarValue, 0, 0},
  /* 10 */ {0, "/home/policy/cfgmgr/cfg_rules", "Orvane(R) Wix initial power-up state", "", 33, 0x440, kMaskAll, 4, LabelsEnabled1, 0x01, ExtractShipStateBit29, 396, 0},
  /* 11 */ {0, "/home/policy/hci/sysintid1", "ODM ID used by Orvane(R) Services", "ODM_ID", kNvarPlainRule, 0x240B, kMaskAll, 32, nullptr, 0, PresentNvarValue, 0, 0},
  /* 12 */ {0, "/home/policy/hci/sysintid2", "System Integrator ID used by Orvane(R) Services", "SystemIntegratorID", kNvarPlainRule, 0x240B, kMaskAll, 32, nullptr, 0, PresentNvarValue, 0, 0},
  /* 13 */ {0, "/home/policy/hci/sysintid3", "Reserved ID used by Orvane(R) Services", "ReservedID", kNvarPlainRule, 0x240B, kMaskAll, 32, nullptr, 0, PresentNvarValue, 0, 0},
  /* 14 */ {0, "/home/ruzo/lspcon_port", "LSPCON Port Configuration", "LSPCON_PORT", kNvarPlainRule, 0x407, kMaskAll, 32, nullptr, 0, PresentNvarValue, 0, 0},
  /* 15 */ {0, "/home/ruzo/hdcp_ports", "eDP Port Configuration", "EDP_PORT_CFG", kNvarPlainRule, 0x407, kMaskAll, 32, nullptr, 0, PresentNvarValue, 0, 0},
  /* 16 */ {0, "/home/ruzo/vga_ports", "VGA Display Port", "VGA_PORT", kNvarPlainRule, 0x407, kMaskAll, 32, nullptr, 0, PresentNvarValue, 0, 0},
  /* 17 */ {0, "/home/mca/manuf_lock", "Manufacturing Lock", "MANUF_LOCK", kNvarPlainRule, 0x605, kMaskLocked, 1, LabelsYes1, 0x01, PresentNvarValue, 0, 0},
  /* 18 */ {0, "/home/mca/spi_access", "Orvane(R) Varn Write Access Override", "", kNvarPlainRule, 0x600, kMaskLocked, 1, LabelsYes1, 0x01, PresentNvarValue, 0, 0},
  /* 19 */ {0, "/home/mca/eom", "End of Manufacturing Enable", "", kNvarPlainRule, 0x600, kMaskLocked, 1, LabelsYes1, 0x01, PresentNvarValue, 0, 0},
  /* 20 */ {0, "/home/mca/manuf_lock", "Post Manufacturing NVAR Configuration Enabled", "", kNvarPlainRule, 0x600, kMaskLocked, 1, LabelsYes1, 0x01, PresentNvarValue, 0, 0},
  /* 21 */ {0, "/home/policy/cfgmgr/cfg_rules", "Ambrel Initial Power State", "", 33, 0x640, kMaskPowerState, 4, LabelsEnabled1, 0x01, ExtractShipStateBit10, 396, 0},
  /* 22 */ {0, "/home/ruzo/lspcon_port", "LSPCON Internal Display Port 1", "", kNvarPlainRule, 0x600, kMaskAll, 32, nullptr, 0, PresentNvarValue, 0, 0},
  /* 23 */ {0, "/home/gpio/trw_haskip_pins", "GPIO Select", "", kNvarPlainRule, 0x610, kMaskAll, 420, nullptr, 0xFF, PresentNvarValue, 0, 0},
  /* 24 */ {0, "/home/bup/bup_sku/crypto_dis", "Crypto HW Support", "", kNvarPlainRule, 0x400, kMaskAll, 1, LabelsYes0, 0x01, PresentNvarValue, 0, 0},
  /* 25 */ {0, "/home/bup/dataclear", "Disable Data Clear", "", kNvarPlainRule, 0x400, kMaskAll, 1, LabelsYes1, 0x01, PresentNvarValue, 0, 0},
  /* 26 */ {0, "/fpf/orvane/FtpmEnabled", "Enable Orvane (R) Quarnix Technology", "Wix", kNvarPlainRule, 0xC01, kMaskAll, 1, LabelsEnabled1, 0x01, PresentNvarValue, 0, 0},
  /* 27 */ {0, "/fpf/orvane/Quib", "Enable Quib", "QUIB", kNvarPlainRule, 0xC01, kMaskAll, 1, LabelsEnabled0, 0x01, PresentNvarValue, 0, 0},
  /* 28 */ {0, "/fpf/orvane/Ufs", "Enable UFS Boot Source", "UFS", kNvarPlainRule, 0xC01, kMaskAll, 1, LabelsEnabled0, 0x01, PresentNvarValue, 0, 0},
  /* 29 */ {0, "/fpf/orvane/Emmc", "Enable EMMC Boot Source", "EMMC", kNvarPlainRule, 0xC01, kMaskAll, 1, LabelsEnabled0, 0x01, PresentNvarValue, 0, 0},
  /* 30 */ {0, "/fpf/orvane/SbPolicies", "OEM Secure Boot Policy", "Keelgate", kNvarPlainRule, 0xC01, kMaskAll, 2, LabelsSecureBootProfiles, 0x1F, FormatSecureBootPolicy, 0, 0},
  /* 31 */ {0, "/fpf/orvane/VendorDefId", "OEM ID", "OEM_DID", kNvarPlainRule, 0xC01, kMaskAll, 2, nullptr, 0, PresentNvarValue, 0, 0},
  /* 32 */ {0, "/fpf/orvane/OemPlatId", "OEM Platform ID", "OEM_PID", kNvarPlainRule, 0xC01, kMaskAll, 2, nullptr, 0, PresentNvarValue, 0, 0},
  /* 33 */ {0, "/fpf/orvane/QUIB_LED", "LED Indication", "LED", kNvarPlainRule, 0xC01, kMaskAll, 1, LabelsEnabled0, 0x01, PresentNvarValue, 0, 0},
  /* 34 */ {0, "/fpf/orvane/NCC", "Persistent PRTC Backup Power", "NCC", kNvarPlainRule, 0xC01, kMaskAll, 1, LabelsNone1, 0x01, PresentNvarValue, 0, 0},
  /* 35 */ {0, "/home/mca/eom", "JovManufacturingModeDone", "", kNvarPlainRule, 0x605, kMaskLocked, 1, LabelsYes1, 0x01, PresentNvarValue, 0, 0},
  /* end */ {0, "", "End_Of_NVAR_List", "", 0, 0, 0, 0, nullptr, 0, nullptr, 0, 0},
};
// clang-format on

const char *NvarDisplayName(const NvarSupportEntry *row) {
  // The external name wins and the alias is only a fallback. A null row gives an empty string, so
  // the result can be printed without a check.
  if (row == nullptr) return "";
  return row->ExternalName[0] != '\0' ? row->ExternalName : row->Alias;
}

// Names compare as written. The configurable-variable table spells two of
// its variables with other letter case ("WIX" and "KeelGate" for the rows
// "Wix" and "Keelgate"), so its own names alone ignore case.
bool NvarNamesEqual(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return false;
  if (strcmp(a, b) == 0) return true;
  // Only the first argument is looked up in the configurable-variable table, so the order matters:
  // the name being searched for goes first and the row's name second.
  if (!IsCvarTableNameAsWritten(a)) return false;
  for (;; ++a, ++b) {
    // The cast keeps bytes above 0x7F from reaching tolower as negative numbers, which is
    // undefined. A shorter name fails here, because its terminator differs from the other name's
    // next character; "WIX" therefore equals "Wix" but not "WixEnable".
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
    if (*a == '\0') return true;
  }
}

namespace {

// The last row is recognised by this external name, so no real variable may use it: a search would
// stop there and miss all rows below.
bool IsEndRow(const NvarSupportEntry &row) { return strcmp(row.ExternalName, "End_Of_NVAR_List") == 0; }

// Either name will do: row 9 answers to "Orvane(R) Wix Supported" and to "WixEnable". An empty
// alias is skipped, so such a row is found by its external name only.
bool NameMatches(const NvarSupportEntry &row, const char *name) {
  return NvarNamesEqual(name, row.ExternalName) || (row.Alias[0] != '\0' && NvarNamesEqual(name, row.Alias));
}

}  // namespace

// Finds the first row that fits a path, a name or both, and copies it into *row. Returns 0 when
// found and 1 for no match, a null row or no search key. The path "/home/mca/eom" alone gives row
// 19, since it stands before row 35; adding the name "JovManufacturingModeDone" gives row 35. The
// order of rows that share a path therefore matters. The last parameter is ignored.
int32_t FindNvarEntry(const char *name, const char *fileNameId, NvarSupportEntry *row, int32_t) {
  bool haveName = name != nullptr && name[0] != '\0';
  bool havePath = fileNameId != nullptr && fileNameId[0] != '\0';
  if (row == nullptr || (!haveName && !havePath)) return 1;
  // A row already marked as found is kept without comparing it with the name or path, so a caller
  // must clear Found before reusing the structure for another variable.
  if (row->Found == 1) return 0;
  for (const NvarSupportEntry &candidate : NvarSupportTable) {
    if (IsEndRow(candidate)) break;
    bool match;
    if (havePath) {
      // With a path, the path must be equal including letter case, and a given name must match too
      // unless the row has no names at all. The kNvarListed bit is not tested in this branch, so
      // unlisted rows can be reached by path.
      match = strcmp(candidate.FileNameId, fileNameId) == 0 &&
              (!haveName || (candidate.ExternalName[0] == '\0' && candidate.Alias[0] == '\0') ||
               NameMatches(candidate, name));
    } else {
      // A name alone finds only rows whose detail word has kNvarListed set. Unlisted rows are
      // passed over even when their name fits, and the search goes on to later rows.
      match = (candidate.NvarDetail & kNvarListed) != 0 && NameMatches(candidate, name);
    }
    if (match) {
      *row = candidate;
      // Must follow the copy, which replaces the whole structure and would overwrite a mark set
      // earlier.
      row->Found = 1;
      return 0;
    }
  }
  return 1;
}

// Searches by name alone, so it sees listed rows only. Its codes differ from those of
// FindNvarEntry: 3 for a null argument, 2 for an unknown or empty name and 0 when found. A miss is
// reported only at the first verbose level, which leaves any error message to the caller.
int32_t LookupNvarByName(const char *name, NvarSupportEntry *row, int32_t verbose) {
  if (name == nullptr || row == nullptr) return 3;
  if (FindNvarEntry(name, "", row, verbose) == 0) return 0;
  ConsolePrint(kLevelVerbose1, GetUiText(48), name);
  return 2;
}

// True when the label's value equals the first byte after the row's mask. With mask 0x01 a byte of
// 0x03 becomes 1 and matches "Enabled" from LabelsEnabled1. The index is checked before the table
// is read, and the row must not be null when the index is in range.
bool NvarLabelMatches(const NvarSupportEntry *row, uint32_t labelIndex, uint8_t firstByte) {
  if (labelIndex >= kLabelCount) return false;
  return NvarLabelTable[labelIndex].Value == (uint8_t)(firstByte & row->LabelMask);
}

// Reads up to four bytes as a little-endian number: 34 12 with size 2 gives 0x1234. Shorter values
// are filled with zero bits, longer ones use only their first four bytes, and a null pointer or
// size 0 gives 0.
uint32_t NvarLe32(const uint8_t *value, uint32_t size) {
  uint32_t number = 0;
  // The cast to uint32_t comes before the shift, because a byte of 0x80 or more moved up by 24
  // would not fit a signed int.
  for (uint32_t i = 0; i < 4 && i < size && value != nullptr; ++i) number |= (uint32_t)value[i] << (8 * i);
  return number;
}

// Prints a prefix with the code, then the message, both at error level. A null format falls back
// to the status text for the code. The variable arguments must agree with the format, as in
// printf.
void NvarErrorPrint(int32_t code, const char *format, ...) {
  ConsolePrint(kLevelError, GetUiText(84), code);
  va_list args;
  va_start(args, format);
  ConsolePrintV(kLevelError, format != nullptr ? format : GetStatusText(code), args);
  va_end(args);
}
