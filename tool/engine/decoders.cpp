/*
 * Turns four firmware status words into a text of labelled lines. FwStatusToText cuts bit fields
 * out of the words, looks their values up in the name tables and appends the lines in a fixed
 * order to a local buffer, which it copies to the caller once the whole text is known to fit. The
 * three line functions it shares with other callers add to whatever the text already holds, so
 * they must be given a terminated string in a buffer of kFwStatusTextSize bytes.
 */
#include "tool/engine/decoders.h"

#include <string.h>

#include "tool/messages.h"
#include "tool/util.h"

namespace {

constexpr int32_t kUiLine = 111;          // label, value
constexpr int32_t kUiLineWithNumber = 112;  // label, value, number
constexpr uint32_t kLineSize = 256;

// Used where the codes have gaps: a list indexed by code would need an empty entry for each unused
// number, such as 22 to 240 in phase 0.
struct CodeName {
  uint32_t code;
  const char *name;
};

// Indexed by bits 3:0 of the first word. The 14 names cover 0 to 13, so 14 and 15 get the fallback
// with their number. Position is the meaning: a name inserted in the middle renames the states
// after it.
constexpr const char *kCurrentState[] = {"Reset",
                                         "Init",
                                         "Recovery",
                                         "Test",
                                         "Disabled",
                                         "Normal",
                                         "Disabled and waiting to timeout",
                                         "State transition",
                                         "Invalid CPU and NESKO combination",
                                         "Invalid NESKO SKU emulation",
                                         "Keel Gate failure: ACM module failure",
                                         "Keel Gate failure: SM module failure",
                                         "Keel Gate failure: SM Timer zeroed out, infinite wait",
                                         "Keel Gate enabled: NESKO is plugged in"};
// Eight entries match the 3-bit field, so no value runs past the list. The null holds the place of
// 3, which is shown as Unknown with its number; without it 4 to 7 would take the wrong names.
constexpr const char *kOperationalState[] = {"Transitioning",   "CM0 with UMA",    "CM0 Power Gated",
                                             nullptr,           "CM3 with no UMA", "CM0 with no UMA",
                                             "Bring Up",        "FW error when CM0 with no UMA"};
// Value 1 and the fallback share the text Unknown Failure, but 1 is printed without a number while
// 6 to 15 carry theirs.
constexpr const char *kErrorCode[] = {"No Error", "Unknown Failure", "Disabled",
                                      "Image Failure", "Debug Error", "PG exit Failure"};
constexpr const char *kModeOfOperation[] = {"Normal",
                                            "Spaldo",
                                            "Alt Disable Mode",
                                            "Temporary Disable mode",
                                            "Unsecured mode by H/W jumper",
                                            "Unsecured mode by Vosk message"};
// The index is the same phase number that FwPhaseStatusToText switches on, so positions here and
// case labels there must agree.
constexpr const char *kPhase[] = {"ROM/Preboot",   "RBE",     "Privilege Micro-Kernel", "BringUp", "Loading",
                                  "RUDAX Specific", "HOSTCOMM Module", "FWUpdate",      "Lorvick"};

// A status number has a meaning of its own in each phase, hence one table per phase: 8 is
// FIND_IMAGE here but VSCC_FAILURE in phase 3.
constexpr CodeName kPhase0Status[] = {
    {0, "BEGIN"},
    {1, "INIT_HARDWARE"},
    {2, "INIT_TPM_EST"},
    {3, "INIT_SUSRAM"},
    {4, "GET_FUSES"},
    {5, "DERIVE_UMCHID"},
    {6, "DISABLE"},
    {7, "INIT_VOSK"},
    {8, "FIND_IMAGE"},
    {9, "MANIFEST_FOUND"},
    {10, "LOAD_MODULE"},
    {11, "CALL_NEXT_MODULE"},
    {12, "FIND_VEXA"},
    {13, "FIND_CODE_PARTITION"},
    {14, "INIT_PAGING_LOGIC"},
    {15, "PATCH_FAILURE"},
    {16, "HW_PAGE_FAULT"},
    {17, "VEXA_INVALID"},
    {18, "BRUCE_FORCE_SCAN"},
    {19, "RUDAX_FOUND"},
    {20, "PG_EXIT_START"},
    {21, "PG_EXIT_KERNEL_LOAD"},
    {241, "PROTECTED_START"},
    {242, "PRE_PMC_HANDSHAKE"},
    {243, "POST_PMC_HANDSHAKE"},
    {244, "FUSES_PULLED"},
    {245, "BEFORE_SRAM_INIT"},
    {246, "AFTER_SRAM_INIT"},
    {254, "DUVO_HALT"},
    {255, "DO_RESET"},
};
constexpr CodeName kPhase2Status[] = {
    {0, "BEGIN"},
    {1, "APPDEFINE_START"},
    {2, "APPDEFINE_END"},
    {3, "PM_GO_S3_RCVD"},
    {4, "PM_GO_S4_RCVD"},
    {5, "PM_GO_S5_RCVD"},
    {6, "PM_POWER_DOWN_RCVD"},
    {7, "PM_PWR_CYCLE_RST_RCVD"},
    {8, "PM_NON_PWR_CYCLE_RST_RCVD"},
    {9, "PM_HOST_WAKE_RCVD"},
    {11, "PM_DID_RCVD"},
    {12, "UNKNOWN_FLASH_DEVICE"},
    {13, "INVALID_VSCC_TABLE"},
    {14, "INVALID_FLASH_PARTITION_BOUNDARY"},
    {15, "CHIPSET_DESCRIPTOR_ACCESS_DENIED"},
    {16, "UNSUPPORTED_FLASH_CONFIGURATION"},
    {17, "STATUS_LOAD_BUP"},
    {18, "ARC_EXCEPTION"},
    {19, "BACKBONE_EXCEPTION"},
    {20, "NON-COMP_EXCEPTION"},
    {21, "PCIM_EXCEPTION"},
    {22, "WATCHDOG_EXCEPTION"},
    {23, "SUPERTASK_CODE_CACHE_EXCEPTION"},
    {24, "SUPERTASK_DATA_CACHE_EXCEPTION"},
    {25, "SUPERTASK_AUX_EXCEPTION"},
    {26, "SUPERTASK_ARC_EXCEPTION"},
    {27, "SUPERTASK_CODE_EXCEPTION"},
    {28, "PM_GO_DS3_RCVD"},
};
// The numbers left out, 17, 18, 69 and 77 to 122, come back from FindName as UNKNOWN. Code 40 is
// the 0x28 for which CheckFwStateForCommand in fwstatus.cpp holds commands back.
constexpr CodeName kPhase3Status[] = {
    {0, "BEGIN"},
    {1, "DISABLE_HOST_WAKE_EVENT"},
    {2, "ENABLE_CLOCK_GATING"},
    {3, "PM_JOV_HANDSHAKING"},
    {4, "FLOW_DETERMINATION"},
    {5, "PMC_PATCHING"},
    {6, "GET_FLASH_VSCC"},
    {7, "SET_FLASH_VSCC"},
    {8, "VSCC_FAILURE"},
    {9, "EFFS_INITIALIZATION"},
    {10, "CHECK_JOV_STRAP_DISABLED"},
    {11, "TIMEOUT_WAITING_T34"},
    {12, "CHECK_STRAP_DISABLED"},
    {13, "CHECK_BUP_OVERRIDE_STRAP"},
    {14, "CHECK_JOV_POLICY_DISABLED"},
    {15, "PKTPM_INITIALIZATION"},
    {16, "BLOB_INITIALIZATION"},
    {19, "FLOW_ERROR"},
    {20, "CM3_CLOCK_SWITCH"},
    {21, "CM3_CLOCK_SWITCH_ERROR"},
    {22, "CM3_FLASH_PAGING"},
    {23, "CM3_ICV_RECOVERY"},
    {24, "CM3_LOAD_KERNEL"},
    {25, "CM0_HOST_PREP"},
    {26, "CM0_SKIP_HOST_PREP"},
    {27, "CM0_ICC_PROG"},
    {28, "CM0_T34_ERROR"},
    {29, "CM0_FLEX_SKU"},
    {30, "CM0_TPM_START"},
    {31, "CM0_DID_WAIT"},
    {32, "CM0_DID_ERROR"},
    {33, "CM0_DID_NOMEM"},
    {34, "CM0_UMA_ENABLE"},
    {35, "CM0_UMA_ENABLE_ERROR"},
    {36, "CM0_DID_ACK"},
    {37, "CM0_DID_ACK_ERROR"},
    {38, "CM0_CLOCK_SWITCH"},
    {39, "CM0_CLOCK_SWITCH_ERROR"},
    {40, "CM0_TEMP_DISABLE"},
    {41, "CM0_TEMP_DISABLE_ERROR"},
    {42, "CM0_TEMP_DISABLE_UMA_ENABLE"},
    {43, "CM0_IPK_CHECK"},
    {44, "CM0_IPK_RECREATION"},
    {45, "CM0_IPK_RECREATION_ERROR"},
    {46, "CM0_UMA_VALIDATION"},
    {47, "CM0_UMA_VALIDATION_ERROR"},
    {48, "CM0_UMA_VALIDATION_IPK"},
    {49, "CM0_TARBLEX_START"},
    {50, "CM0_LOAD_KERNEL"},
    {51, "CM0_FTPM_INIT"},
    {52, "CM0_FTPM_ABORT"},
    {53, "HALT_UPON_FIPS_BUP_ERR"},
    {54, "HALT_UPON_FIPS_CRYPTO_DRV_ERR"},
    {55, "HALT_UPON_FIPS_TLS_ERR"},
    {56, "HALT_UPON_FIPS_DT_ERR"},
    {57, "HALT_UPON_FIPS_UNKNOWN_ERR"},
    {58, "CM0_MEMORY_ACCESS_RANGE_ERR"},
    {59, "HASKIP_RESET_LIMIT_ERR"},
    {60, "HASKIP_RESET_ENTER_RECOVERY"},
    {61, "HALT_UPON_UNKNOWN_ERROR"},
    {62, "VALIDATE_NFT"},
    {63, "READ_FIXED_DATA"},
    {64, "READ_ICC_DATA"},
    {65, "ZERO_UMA"},
    {66, "HALT_UPON_SKU_ERROR"},
    {67, "DERIVE_CHIPSET_KEY_ERROR"},
    {68, "HOST_ERROR"},
    {70, "FTP_LOAD_ERROR"},
    {71, "MFG_CMRST"},
    {72, "MPR_VIOLATION_CMRST"},
    {73, "ICC_START_POLL_BEGIN"},
    {74, "ICC_START_POLL_END"},
    {75, "HOBIT_SET"},
    {76, "POLL_CPURST_DEASSERT_BEGIN"},
    {123, "NESKO ID MISMATCH"},
};
constexpr CodeName kPhase5Status[] = {
    {0, "START"},
    {1, "UMCHID_NOT_PROGRAMMED"},
    {2, "PLATFORM_NOT_AUTHORIZED"},
    {3, "FAILED_TO_VALIDATE_VEXA"},
    {4, "FTPR_PARTITION_NOT_FOUND"},
    {5, "FAILED_TO_VALIDATE_MANIFEST"},
    {6, "FAILED_TO_ALLOCATE_PAGES"},
    {7, "FAILED_TO_FIND_BUP_MODULE"},
    {8, "LOADING_BRINGUP"},
    {9, "GDID_FOUND_ON_NON_ZEMT_NESKO"},
    {10, "BACKBONE_EXCEPTION_FOUND"},
    {11, "PIDS_MANIFEST_MARKER_NOT_FOUND"},
    {13, "PIDS_MODULE_NOT_FOUND"},
    {14, "FAILED_TO_LOAD_PIDS_MODULE"},
    {15, "EXCEEDED_MAX_NUMBER_PIDS"},
    {16, "FAILED_TO_VALIDATE_PIDS_MANIFEST"},
    {17, "FAILED_TO_VALIDATE_PIDS_MARKER"},
};

// Takes the array by reference so that N comes from its type, and a name added to a list moves the
// bounds check with it.
template <uint32_t N>
constexpr uint32_t Count(const char *const (&)[N]) {
  return N;
}

// Shifts before masking, so mask is given at bit 0 and not in place. For 0x30280000, shift 28 with
// mask 0xF gives 3, and shift 16 with mask 0xFF gives 0x28. The shift must stay below 32.
uint32_t Field(uint32_t word, uint32_t shift, uint32_t mask) { return (word >> shift) & mask; }

// The line is built apart from the text, so a format that returns non-zero drops the line and
// leaves the text as it was.
void AppendLine(char *text, const char *label, const char *value) {
  char line[kLineSize];
  if (SafeSprintf(line, sizeof line, sizeof line, GetUiText(kUiLine), label, value) == 0)
    SafeStrcat(text, kFwStatusTextSize, line);
}

void AppendLineWithNumber(char *text, const char *label, const char *value, uint32_t number) {
  char line[kLineSize];
  if (SafeSprintf(line, sizeof line, sizeof line, GetUiText(kUiLineWithNumber), label, value,
                  (unsigned long)number) == 0)
    SafeStrcat(text, kFwStatusTextSize, line);
}

// A value from a name list; values past the list (or without a name) are
// shown with their number under the fallback name.
template <uint32_t N>
void AppendNamed(char *text, const char *label, const char *const (&names)[N], uint32_t value, const char *fallback) {
  // The bound is tested before the entry is read; the null test follows because a list may have
  // holes. With kErrorCode, 2 gives Disabled and 9 gives Unknown Failure with the number 9.
  if (value < N && names[value] != nullptr)
    AppendLine(text, label, names[value]);
  else
    AppendLineWithNumber(text, label, fallback, value);
}

// bit counts from 0 at the low end. A set bit is not the good case throughout: bit 5 of the first
// word means Invalid when set, bit 9 means Complete.
void AppendFlag(char *text, const char *label, uint32_t word, uint32_t bit, const char *set, const char *clear) {
  AppendLine(text, label, ((word >> bit) & 1) ? set : clear);
}

// Stops at the first match, so a code entered twice would show its earlier name. The tables need
// not be sorted.
template <uint32_t N>
const char *FindName(const CodeName (&table)[N], uint32_t code) {
  for (const CodeName &entry : table)
    if (entry.code == code) return entry.name;
  // A literal and not null, so the caller can print the result without a test.
  return "UNKNOWN";
}

}  // namespace

void SpiFlashLogToText(uint32_t word3, char *text) {
  if (text == nullptr) return;
  AppendFlag(text, "SPI Flash Log:", word3, 2, "Present", "Not Present");
}

void FwPhaseToText(uint32_t word2, char *text) {
  if (text == nullptr) return;
  AppendNamed(text, "Phase:", kPhase, Field(word2, 28, 0xF), "Unknown");
}

// Bits 31:28 pick the table and bits 23:16 are the code in it: 0x30280000 is phase 3, code 40, and
// prints CM0_TEMP_DISABLE, while 0x50080000 is phase 5, code 8, and prints LOADING_BRINGUP.
void FwPhaseStatusToText(uint32_t word2, char *text) {
  if (text == nullptr) return;
  uint32_t status = Field(word2, 16, 0xFF);
  const char *name = nullptr;
  switch (Field(word2, 28, 0xF)) {
    case 0: name = FindName(kPhase0Status, status); break;
    case 2: name = FindName(kPhase2Status, status); break;
    case 3: name = FindName(kPhase3Status, status); break;
    case 5: name = FindName(kPhase5Status, status); break;
    // Phases without a table, such as 1 or 4, add no line, so the text may lack a PhaseStatus
    // line. Returning here also keeps the null name away from AppendLine.
    default: return;
  }
  AppendLine(text, "PhaseStatus:", name);
}

// Example for word1: 0x245 has 5 in bits 3:0 (Normal), bits 4 and 5 clear (Disabled, Valid), 1 in
// bits 8:6 (CM0 with UMA), bit 9 set (Complete) and bit 10 clear (Success); the error code and the
// mode are 0.
uint32_t FwStatusToText(uint32_t word1, uint32_t word2, uint32_t word3, uint32_t word4, char *out, uint32_t outSize) {
  // Zero-filled so that the first append finds an empty, terminated string.
  char text[kFwStatusTextSize] = {};
  AppendNamed(text, "CurrentState:", kCurrentState, Field(word1, 0, 0xF), "Unknown");
  AppendFlag(text, "ManufacturingMode:", word1, 4, "Enabled", "Disabled");
  AppendFlag(text, "FlashPartition:", word1, 5, "Invalid", "Valid");
  AppendNamed(text, "OperationalState:", kOperationalState, Field(word1, 6, 0x7), "Unknown");
  AppendFlag(text, "InitComplete:", word1, 9, "Complete", "Initializing");
  AppendFlag(text, "BUPLoadState:", word1, 10, "Failure", "Success");
  AppendNamed(text, "ErrorCode:", kErrorCode, Field(word1, 12, 0xF), "Unknown Failure");
  uint32_t mode = Field(word1, 16, 0xF);
  // Unlike the other lists, this one drops the number of an unlisted mode: 6 to 15 all read as a
  // bare Unknown.
  AppendLine(text, "ModeOfOperation:", mode < Count(kModeOfOperation) ? kModeOfOperation[mode] : "Unknown");
  SpiFlashLogToText(word3, text);
  FwPhaseToText(word2, text);
  AppendFlag(text, "Varn File System Corrupted:", word2, 6, "Yes", "No");
  FwPhaseStatusToText(word2, text);
  AppendFlag(text, "FPF and Varn Config Status:", word4, 30, "Committed", "Not committed");

  uint32_t length = (uint32_t)strlen(text);
  // length leaves out the terminator, so an equal size is refused too: 300 characters need an
  // outSize of at least 301.
  if (out == nullptr || length >= outSize) return 0;
  memcpy(out, text, length + 1);
  return length;
}
