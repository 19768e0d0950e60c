// Fuses: the table, the list, the readers and the presenters.
#include "tool/engine/vars/fuses.h"

#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/hostif.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/table.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

// Looks up fuses by name, reads them from the engine through request and reply messages, and
// prints them or compares them with expected hex bytes. A command finds its row in FpfTable,
// RetrieveFpfData fetches the reply, and RetrievePostProcess checks the arguments and calls the
// row's presenter, which for the readable rows is FormatFpfValue. FpfGet and FpfGetByFile are a
// second way to read, over a separate connection, which returns raw bytes to the caller instead of
// printing. Label lists refer to this table by position, so inserting or moving an entry changes
// the meaning of every list that points at or past it.
const FpfLabel FpfLabelTable[kFpfLabelCount] = {
    {"00", 0},   {"01", 1},   {"02", 2},   {"03", 3},   {"04", 4},   {"05", 5},   {"06", 6},
    {"07", 7},   {"08", 8},   {"09", 9},   {"0x00", 0}, {"0x01", 1}, {"0x02", 2}, {"0x03", 3},
    {"0x04", 4}, {"0x05", 5}, {"0x06", 6}, {"0x07", 7}, {"0x08", 8}, {"0x09", 9}, {"0x0A", 10},
    {"0x0B", 11}, {"0x0C", 12}, {"0x0D", 13}, {"0x0E", 14}, {"0x0F", 15},
    {"False", 0}, {"True", 1}, {"False", 1}, {"True", 0},
    {"Disabled", 1}, {"Enabled", 0}, {"Disabled", 0}, {"Enabled", 1},
    {"10b Disabled", 2}, {"11b Enabled", 3},
    {"No", 0}, {"Yes", 1}, {"No", 1}, {"Yes", 0},
    {"Not Available", 0}, {"Available", 1},
    {"Unrestricted", 0}, {"Remediation", 1}, {"Diagnostics", 2}, {"Restricted", 3},
};

namespace {

// One past the last valid label position, used to end a label list; PrintLabels walks on until it
// meets it.
constexpr uint32_t kListEnd = kFpfLabelCount;
// A fuse that is 1 when the feature is on, and the disable fuses that are 0.
const uint32_t kOnWhenSet[] = {33, 32, 0, 1, kListEnd};
// Positions 31 and 30 are Enabled for 0 and Disabled for 1, followed by the plain numbers. A fuse
// byte of 0 therefore prints "Enabled / 00" and a byte of 1 prints "Disabled / 01".
const uint32_t kOnWhenClear[] = {31, 30, 0, 1, kListEnd};

}  // namespace

// clang-format off
const FpfEntry FpfTable[kFpfRowCount] = {
  {"/fpf/orvane/FtpmEnabled", "Enable Orvane (R) Quarnix Technology", "WIX", 2, 0, 1, kOnWhenSet, FormatFpfValue},
  {"/fpf/orvane/Quib", "Enable QUIB", "QUIB", 2, 0, 1, kOnWhenClear, FormatFpfValue},
  {"/fpf/orvane/Ufs", "Enable UFS Boot Source", "UFS", 2, 0, 1, kOnWhenClear, FormatFpfValue},
  {"/fpf/orvane/Emmc", "Enable EMMC Boot Source", "EMMC", 2, 0, 1, kOnWhenClear, FormatFpfValue},
  {"/fpf/orvane/SbPolicies", "OEM Secure Boot Policy", "KeelGate", 2, 0, 2, nullptr, FormatFpfValue},
  {"/fpf/orvane/OemPlatId", "OEM Platform ID", "OEM_PID", 2, 0, 2, nullptr, FormatFpfValue},
  {"/fpf/orvane/VendorDefId", "OEM ID", "OEM_DID", 2, 0, 2, nullptr, FormatFpfValue},
  {"/fpf/orvane/QUIB_LED", "LED Indication", "LED", 2, 0, 1, kOnWhenClear, FormatFpfValue},
  {"/fpf/orvane/NCC", "Persistent PRTC Backup Power", "NCC", 2, 0, 1, kOnWhenSet, FormatFpfValue},
  {"/fpf/All", "All", "", kFpfAllRow, 0, 0, nullptr, nullptr},
  {"End of FPF", "End_Of_FPF_List", "", 0, 0, 0, nullptr, nullptr},
};
// clang-format on

namespace {

// Result codes found in byte 3 of an engine reply; FpfGet and RetrieveFpfData turn them into the
// tool's own status codes.
constexpr uint8_t kResultReadFailed = 5;
constexpr uint8_t kResultInvalidInput = 11;
constexpr uint8_t kResultNotWritten = 15;

constexpr int32_t kUiMismatch = 40;
constexpr int32_t kUiExpecting = 41;
constexpr int32_t kUiFwReturned = 42;
constexpr int32_t kUiMatch = 43;
constexpr int32_t kUiSizeMismatch = 44;
constexpr int32_t kUiValue = 45;
constexpr int32_t kUiFwStatus = 55;
constexpr int32_t kUiFpf = 80;
constexpr int32_t kUiFpfList = 81;

// Up to this many bytes are printed on one line; longer runs go to the hex dump.
constexpr uint32_t kShortRun = 16;
constexpr uint32_t kTimeout = 5000;

// The end row is recognised by its path, so that text must stay the same here and in FpfTable.
bool IsEndRow(const FpfEntry &row) { return strcmp(row.path, "End of FPF") == 0; }

// The request of a fuse read; false when the path does not fit its field.
bool BuildRequest(const char *path, uint32_t size, uint8_t flags, uint8_t request[kNvarRequestSize]) {
  // A path exactly as long as the field is refused too, which leaves room for the terminator.
  if (strlen(path) >= kNvarFileNameSize) return false;
  EncodeNvarFileRequest(kNvarCommandRead, path, 0, size, flags, request);
  return true;
}

void PrintRun(const uint8_t *bytes, uint32_t count) {
  if (count > kShortRun) {
    PrintHexDump(bytes, count, 0);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) ConsolePrint(kLevelNormal, "%02X ", bytes[i]);
  ConsolePrint(kLevelNormal, "\n");
}

// Prints the labels in list order, not table order, joined by slashes. The return value tells the
// caller whether anything was printed, so that it can fall back to the hex value.
bool PrintLabels(const FpfEntry *row, uint8_t value) {
  bool any = false;
  for (const uint32_t *index = row->labels; index != nullptr && *index < kListEnd; ++index) {
    if (FpfLabelTable[*index].value != value) continue;
    ConsolePrint(kLevelNormal, any ? " / %s" : "%s", FpfLabelTable[*index].text);
    any = true;
  }
  return any;
}

// Bytes of a value of the given bits, bounded by the bytes there are.
uint32_t ByteCount(uint16_t bits) { return bits / 8u + (bits % 8u != 0 ? 1u : 0u); }

// The data of a retrieved fuse: its size in bits, never more than arrived.
uint16_t ReplyBits(const uint8_t *reply, uint32_t length) {
  // The reply declares its size in bits at offset 4. If it declares 16 bits but one data byte
  // arrived, the answer is 8; with no data it is 0, which RetrievePostProcess rejects.
  uint32_t bits = GetLe16(reply + 4);
  uint32_t available = length > kFpfDataOffset ? (length - kFpfDataOffset) * 8 : 0;
  return (uint16_t)(bits < available ? bits : available);
}

}  // namespace

// A row is listed when it shares at least one bit with the include mask and none with the exclude
// mask. Rows marked kFpfUnlisted are left out whatever the masks are.
int32_t DisplaySupportedFpfs(uint8_t includeMask, uint8_t excludeMask) {
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFpfList));
  for (const FpfEntry &row : FpfTable) {
    if (IsEndRow(row)) break;
    if ((row.displayFlags & kFpfUnlisted) != 0 || (row.displayFlags & includeMask) == 0 ||
        (row.exclusionFlags & excludeMask) != 0)
      continue;
    if (row.shortName[0] != '\0')
      ConsolePrint(kLevelNormal, "   \"%s\" (\"%s\")\n", row.description, row.shortName);
    else
      ConsolePrint(kLevelNormal, "   \"%s\" \n", row.description);
  }
  return 0;
}

// Matches the description or the short name exactly, letter case included, and copies the row out.
// The output is untouched when nothing matches. It does not test kFpfUnlisted, so a row hidden
// from the list can still be found by name.
int32_t FindFpfEntry(const char *name, FpfEntry *row, uint8_t includeMask, uint8_t excludeMask) {
  if (name == nullptr || row == nullptr) return kStatusInternal;
  for (const FpfEntry &candidate : FpfTable) {
    if (IsEndRow(candidate)) break;
    // Without the test for an empty short name, an empty search text would match a row that has
    // none.
    bool named = strcmp(candidate.description, name) == 0 ||
                 (candidate.shortName[0] != '\0' && strcmp(candidate.shortName, name) == 0);
    if (!named || (candidate.displayFlags & includeMask) == 0 || (candidate.exclusionFlags & excludeMask) != 0)
      continue;
    *row = candidate;
    return 0;
  }
  return kStatusNoSuchFuse;
}

// Performs one complete exchange: connect, send, receive, disconnect. The reply buffer must have
// room for kFpfRetrieveReplySize bytes. A failed send or receive takes precedence over a failed
// disconnect in the returned status.
int32_t RetrieveFpfData(uint32_t size, const char *path, uint8_t *reply, uint32_t *length) {
  if (path == nullptr || reply == nullptr || length == nullptr) return kStatusInternal;
  int32_t status = VoskConnectClient(&ManagementClientGuid, &FpfRetrieveConnection);
  if (status != 0) return status;
  uint8_t request[kNvarRequestSize];
  // The connection is already open at this point, so the early return has to close it first.
  if (!BuildRequest(path, size, 0, request)) {
    VoskDisconnect(&FpfRetrieveConnection);
    ErrorReport(kStatusStrcpyOverflow);
    return kStatusStrcpyOverflow;
  }
  uint8_t buffer[kFpfRetrieveReplySize] = {};
  uint32_t got = sizeof buffer;
  status = VoskSendMessage(&FpfRetrieveConnection, request, sizeof request, kTimeout);
  if (status == 0) status = VoskReceiveMessage(&FpfRetrieveConnection, buffer, &got, kTimeout);
  // Disconnecting comes before the status checks, so the connection is closed after a failed
  // exchange too.
  int32_t closed = VoskDisconnect(&FpfRetrieveConnection);
  if (status != 0) return status;
  if (closed != 0) return closed;
  // Keeps the copy below within the local buffer, whatever length was reported.
  if (got > sizeof buffer) got = sizeof buffer;
  // The reply and its length are handed out before the result byte is judged, so the caller also
  // has them when the engine refused the read.
  memcpy(reply, buffer, got);
  *length = got;
  // A reply without its header and size holds no fuse.
  if (got < kFpfDataOffset) return kStatusReadRefused;
  const uint8_t result = buffer[3];
  if (result == 0) return 0;
  return result == kResultNotWritten ? kStatusNotCommitted : kStatusReadRefused;
}

// Reads a fuse and leaves the raw reply, header included, in the caller's buffer, which must have
// room for kFpfGetReplySize bytes. The fuse data begins at kFpfDataOffset.
int32_t FpfGet(const char *path, uint32_t size, uint8_t *reply, int32_t kind) {
  if (path == nullptr || reply == nullptr) return kStatusInternal;
  // Kind 1 sends flag 4, kind 2 sends flag 8, and other kinds send no flag.
  const uint8_t flags = kind == 1 ? 4 : kind == 2 ? 8 : 0;
  uint8_t request[kNvarRequestSize];
  // The request is built before connecting, so this failure has nothing to close.
  if (!BuildRequest(path, size, flags, request)) {
    ErrorReport(kStatusUnexpected);
    return kStatusUnexpected;
  }
  int32_t status = VoskConnectClient(&ManagementClientGuid, &FpfGetConnection);
  if (status == 0) {
    uint32_t got = kFpfGetReplySize;
    status = VoskSendMessage(&FpfGetConnection, request, sizeof request, 0);
    if (status == 0) {
      // Just the first kFpfGetZeroedSize bytes are cleared, and not before the send has succeeded;
      // on an earlier failure the caller's buffer keeps its old content.
      memset(reply, 0, kFpfGetZeroedSize);
      status = VoskReceiveMessage(&FpfGetConnection, reply, &got, 0);
    }
    // A reply without its result is no answer.
    if (status == 0 && got < kEngineHeaderLength) status = kStatusFuseComm;
    VoskDisconnect(&FpfGetConnection);
  }
  // The reported error is always the general fuse communication one, while the returned status
  // keeps the specific cause.
  if (status != 0) {
    ErrorReport(kStatusFuseComm);
    return status;
  }
  // The engine's own result codes become the tool's.
  const uint8_t result = reply[3];
  switch (result) {
    case 0: return 0;
    case kResultNotWritten: return kStatusNotCommitted;
    case kResultInvalidInput: return kStatusInvalidInput;
    case kResultReadFailed:
      ConsolePrint(kLevelVerbose1, GetUiText(kUiFwStatus), (unsigned)result);
      return kStatusFuseReadFailed;
    default:
      ConsolePrint(kLevelVerbose1, GetUiText(kUiFwStatus), (unsigned)result);
      return kStatusReadRefused;
  }
}

namespace {

// The two sizes are separate because they serve different ends: one goes into the request, the
// other is how many bytes are copied to the caller. They differ for RpmbMC, which asks for 1 and
// returns 4.
struct FpfGetter {
  const char *file;
  uint32_t asked;
  uint32_t returned;
};
constexpr FpfGetter kGetters[] = {
    {"OemCred", 32, 32},   {"SbPolicies", 2, 2},  {"FtpmEnabled", 1, 1}, {"SbAcmSvn", 1, 1}, {"SbKmSvn", 1, 1},
    {"SbBsmmSvn", 1, 1},   {"FtpmAH", 1, 1},      {"FtpmEkRev", 2, 2},   {"GucHash", 32, 32}, {"Ufs", 1, 1},
    {"Emmc", 1, 1},        {"Spi", 1, 1},         {"Quib", 1, 1},        {"QUIB_LED", 1, 1},  {"VendorDefId", 2, 2},
    {"OemPlatId", 2, 2},   {"SocCfgLock", 1, 1},  {"VUMO_ED", 1, 1},     {"RMD", 1, 1},       {"RpmbDis", 1, 1},
    {"RpmbRebind", 1, 1},  {"RpmbMC", 1, 4},      {"NCC", 1, 1},         {"LayoutId", 1, 1},  {"OEMIFP_D", 1, 1},
    {"RpmcSupp", 1, 1},    {"RpmcMC", 1, 1},      {"DCRT_ED", 1, 1},     {"PSU", 1, 1},       {"IVIPlat", 1, 1},
    {"VUMOD", 1, 1},       {"VUMOC", 1, 1},
};

// Builds the full path from the short file name, reads the fuse and copies the given number of
// data bytes. The caller must have checked that out has room for them.
int32_t GetOne(const char *file, uint32_t asked, uint8_t *out, uint32_t returned, int32_t kind) {
  char path[kNvarFileNameSize];
  snprintf(path, sizeof path, "/fpf/orvane/%s", file);
  // The buffer starts zeroed, so data bytes that a successful but short reply did not fill are
  // copied out as zero.
  uint8_t *reply = (uint8_t *)calloc(kFpfGetReplySize, 1);
  if (reply == nullptr) return kStatusNoMemory;
  int32_t status = FpfGet(path, asked, reply, kind);
  // The output is written on success only.
  if (status == 0) memcpy(out, reply + kFpfDataOffset, returned);
  free(reply);
  return status;
}

}  // namespace

int32_t FpfGetByFile(const char *file, uint8_t *out, uint32_t outSize, int32_t kind) {
  if (file == nullptr || out == nullptr) return kStatusInternal;
  if (strcmp(file, "Enf") == 0) {
    uint8_t enf0 = 0, enf1 = 0;
    int32_t status = GetOne("Enf0", 1, &enf0, 1, kind) | GetOne("Enf1", 1, &enf1, 1, kind);
    if (outSize < 1) return kStatusInternal;
    // Enf is assembled from two fuses: bit 0 comes from Enf0 and bit 1 from Enf1, so values 0 and
    // 1 give 2.
    out[0] = (uint8_t)((enf0 & 1) | ((enf1 & 1) << 1));
    return status;
  }
  for (const FpfGetter &getter : kGetters) {
    if (strcmp(getter.file, file) != 0) continue;
    // The size is checked before anything is sent, so a buffer that is too small causes no engine
    // traffic.
    if (outSize < getter.returned) return kStatusInternal;
    return GetOne(getter.file, getter.asked, out, getter.returned, kind);
  }
  return kStatusNoSuchFuse;
}

int32_t DisplayFpfValue(const FpfEntry *row) {
  if (row == nullptr || IsEndRow(*row)) return kStatusInternal;
  uint8_t reply[kFpfRetrieveReplySize];
  uint32_t length = 0;
  int32_t status = RetrieveFpfData(row->size, row->path, reply, &length);
  if (status != 0) return status;
  uint16_t bits = ReplyBits(reply, length);
  // Mode 1 means print. The fuse's own data is passed as the expected value as well, since
  // FormatFpfValue refuses a null expected pointer even when it only prints.
  return RetrievePostProcess(row, reply + kFpfDataOffset, bits, 1, reply + kFpfDataOffset, ByteCount(bits));
}

// Parses the expected hex text before contacting the engine, so a malformed or empty text fails
// without a read.
int32_t CompareFpf(const FpfEntry *row, const char *expectedHex) {
  if (row == nullptr || expectedHex == nullptr) return kStatusInternal;
  uint32_t count = 0;
  int32_t odd = 0;
  GetHexStringByteCount(expectedHex, &count, &odd);
  // An odd digit left over takes a byte of its own.
  count += (uint32_t)odd;
  // No fuse reply is longer than its buffer, so neither is a fit expected value.
  if (count == 0 || count > kFpfRetrieveReplySize) return kStatusUnexpected;
  uint8_t expected[kFpfRetrieveReplySize] = {};
  if (HexStringToBytes(expectedHex, expected, count) != 0) return kStatusUnexpected;
  uint8_t reply[kFpfRetrieveReplySize];
  uint32_t length = 0;
  int32_t status = RetrieveFpfData(row->size, row->path, reply, &length);
  if (status != 0) return status;
  // Mode 2 means compare.
  return RetrievePostProcess(row, reply + kFpfDataOffset, ReplyBits(reply, length), 2, expected, count);
}

// The gate in front of a row's presenter. It accepts modes 1 to 4, and needs an expected value for
// modes 2 and 3. Rows without a presenter, such as the All row, are refused here.
int32_t RetrievePostProcess(const FpfEntry *row, const uint8_t *data, uint16_t bits, uint16_t mode,
                            const uint8_t *expected, uint32_t expectedLength) {
  if (row == nullptr || data == nullptr || bits == 0 || mode == 0 || mode > 4 || row->display == nullptr)
    return kStatusInternal;
  if ((mode == 2 || mode == 3) && (expected == nullptr || expectedLength == 0)) return kStatusInternal;
  int32_t result = row->display(row, data, bits, mode, expected, expectedLength);
  // Success and a failed comparison pass through unchanged; any other presenter result becomes
  // kStatusUnexpected, so callers have few outcomes to handle.
  if (result == 0 || result == kStatusCompareFailed) return result;
  return kStatusUnexpected;
}

// The size arrives in bits and is rounded up to bytes: 9 bits make 2 bytes, 16 bits also 2.
int32_t FormatFpfValue(const FpfEntry *row, const uint8_t *data, uint16_t bits, uint16_t mode,
                       const uint8_t *expected, uint32_t expectedLength) {
  if (row == nullptr || data == nullptr || expected == nullptr) return kStatusInternal;
  uint32_t count = ByteCount(bits);
  if (mode == 1) return PrintFpfValue(row, data, count);
  if (mode == 2) return MatchFpfValue(row, data, count, expected, expectedLength);
  return 1;
}

int32_t PrintFpfValue(const FpfEntry *row, const uint8_t *data, uint32_t count) {
  // No byte to show is a caller fault, not a value to read past.
  if (row == nullptr || data == nullptr || count == 0) return kStatusInternal;
  ConsolePrint(kLevelNormal, GetUiText(kUiFpf), row->description);
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiValue));
  // A labelled fuse is judged by its first byte alone, and a value without a label is printed as
  // hex.
  if (row->labels != nullptr) {
    if (PrintLabels(row, data[0]))
      ConsolePrint(kLevelNormal, "\n");
    else
      ConsolePrint(kLevelNormal, "%02X\n", data[0]);
  } else if (row->size == 1) {
    ConsolePrint(kLevelNormal, "%02X\n", data[0]);
  } else if (count > kShortRun) {
    ConsolePrint(kLevelNormal, "\n");
    PrintHexDump(data, count, 0);
  } else {
    for (uint32_t i = 0; i < count; ++i) ConsolePrint(kLevelNormal, "%02X ", data[i]);
    // The bytes are printed in stored order and then as one little-endian number, so 34 12 is
    // followed by (0x1234).
    if (count == 2) ConsolePrint(kLevelNormal, "(0x%04X)", (unsigned)NvarLe32(data, 2));
    // A three-byte value has no fourth byte to read.
    if (count == 3 || count == 4) ConsolePrint(kLevelNormal, "(0x%08X)", (unsigned)NvarLe32(data, count));
    ConsolePrint(kLevelNormal, "\n");
  }
  ConsolePrint(kLevelNormal, "\n");
  return 0;
}

int32_t MatchFpfValue(const FpfEntry *row, const uint8_t *data, uint32_t count, const uint8_t *expected,
                      uint32_t expectedCount) {
  if (row == nullptr || data == nullptr || expected == nullptr) return kStatusInternal;
  // A fuse with fewer bytes than expected is a mismatch even if the bytes it has agree; both sides
  // are printed.
  if (count < expectedCount) {
    ConsolePrint(kLevelNormal, GetUiText(kUiFpf), row->description);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiSizeMismatch));
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
    PrintRun(expected, expectedCount);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFwReturned));
    PrintRun(data, count);
    return kStatusCompareFailed;
  }
  // Expected bytes that were not given count as zero.
  for (uint32_t i = 0; i < count; ++i) {
    // The fuse may be longer than the expected value: data 05 00 matches an expected 05, while
    // data 05 01 does not.
    uint8_t wanted = i < expectedCount ? expected[i] : 0;
    if (data[i] == wanted) continue;
    ConsolePrint(kLevelNormal, GetUiText(kUiFpf), row->description);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiMismatch));
    ConsolePrint(kLevelNormal, "%s\n", GetUiText(kUiExpecting));
    PrintRun(expected, expectedCount);
    ConsolePrint(kLevelNormal, "%s\n", GetUiText(kUiFwReturned));
    PrintRun(data, count);
    return kStatusCompareFailed;
  }
  // Success is reported at verbose level only; in a normal run the status is the sole sign of a
  // match.
  ConsolePrint(kLevelVerbose1, GetUiText(kUiFpf), row->description);
  ConsolePrint(kLevelVerbose1, "%s", GetUiText(kUiMatch));
  return 0;
}

int32_t DisplayFpfCommand(const char *name) {
  FpfEntry row;
  // Include mask 3 and exclude mask 16 select the rows for display. The same pair is used for the
  // list printed after a failure, so the list and the lookup agree on these masks.
  int32_t status = name == nullptr ? kStatusNoName : FindFpfEntry(name, &row, 3, 16);
  if (status != 0) {
    ErrorReportOnce(status, name != nullptr ? name : "");
    DisplaySupportedFpfs(3, 16);
    // A missing name is reported with its own code, but the caller receives kStatusNoSuchFuse in
    // both cases.
    return kStatusNoSuchFuse;
  }
  return DisplayFpfValue(&row);
}

int32_t VexaCompareFpf(const char *name, const char *expectedHex) {
  if (name == nullptr) return kStatusNoCompareName;
  if (expectedHex == nullptr) return kStatusNoCompareValue;
  FpfEntry row;
  // A row whose exclusion flags contain bit value 2 cannot be compared and is treated like an
  // unknown name, in addition to the rows removed by mask 32.
  if (FindFpfEntry(name, &row, 3, 32) != 0 || (row.exclusionFlags & 2) != 0) {
    ErrorReportOnce(kStatusNoSuchFuse, name);
    DisplaySupportedFpfs(3, 32);
    return kStatusNoSuchFuse;
  }
  int32_t status = CompareFpf(&row, expectedHex);
  if (status != 0) ErrorReportOnce(status, expectedHex);
  return status;
}

int32_t ShowErrorEnforcementPolicy(const FpfEntry *row, const uint8_t *value, uint16_t size, uint16_t mode,
                                   const uint8_t *expected, uint32_t expectedLength) {
  if (row == nullptr || value == nullptr || expected == nullptr) return kStatusInternal;
  if (size < expectedLength) {
    ConsolePrint(kLevelNormal, GetUiText(kUiFpf), row->description);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiSizeMismatch));
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
  }
  uint8_t policy = 0;
  const char *const names[] = {"Error Enforcement Policy 0", "Error Enforcement Policy 1"};
  for (uint32_t i = 0; i < 2; ++i) {
    FpfEntry part;
    if (FindFpfEntry(names[i], &part, 3, 16) != 0) return kStatusNoSuchFuse;
    uint8_t reply[kFpfRetrieveReplySize];
    uint32_t length = 0;
    int32_t status = RetrieveFpfData(part.size, part.path, reply, &length);
    if (status != 0) return status;
    policy |= (uint8_t)((reply[kFpfDataOffset] & 1) << i);
  }
  return FormatFpfValue(row, &policy, (uint16_t)row->size, mode, expected, expectedLength);
}

// Presents one field of a policy value, chosen by a member number that starts at 1. The word
// fields read two bytes, so the caller must supply at least that many for them.
int32_t ShowFpfField(uint32_t member, const FpfEntry *row, const uint8_t *value, uint16_t mode,
                     const uint8_t *expected, uint32_t expectedLength) {
  if (row == nullptr || value == nullptr || member < 1 || member > kFpfFieldCount) return kStatusInternal;
  struct Field {
    uint8_t shift, mask;
    bool word;
  };
  // For the value bytes A5 01, the word is 0x01A5: member 1 gives bit 8, which is 1, and member 6
  // gives bits 4 to 7, which is 0xA. Member 7 takes bit 0 of the first byte, and members 8 to 10
  // its low four bits, here 5.
  static const Field kFields[kFpfFieldCount] = {{8, 1, true}, {1, 1, true}, {0, 1, true}, {3, 1, true}, {2, 1, true},
                                    {4, 0xF, true}, {0, 1, false}, {0, 0xF, false}, {0, 0xF, false}, {0, 0xF, false}};
  const Field &field = kFields[member - 1];
  uint32_t source = field.word ? NvarLe32(value, 2) : value[0];
  uint8_t byte = (uint8_t)((source >> field.shift) & field.mask);
  // The size of 1 is in bits and rounds up to one byte, so a four-bit field is still presented
  // whole.
  return FormatFpfValue(row, &byte, 1, mode, expected, expectedLength);
}

namespace {

// Binds a member number at compile time, because a presenter pointer has no argument for it. The
// value's size is ignored.
template <uint32_t kMember>
int32_t ShowFpfFieldMember(const FpfEntry *row, const uint8_t *value, uint16_t, uint16_t mode,
                           const uint8_t *expected, uint32_t expectedLength) {
  return ShowFpfField(kMember, row, value, mode, expected, expectedLength);
}

}  // namespace

// Position i holds the presenter of member i + 1, so the order must follow the field table in
// ShowFpfField.
const FpfPresenter ShowFpfFields[kFpfFieldCount] = {
    ShowFpfFieldMember<1>, ShowFpfFieldMember<2>, ShowFpfFieldMember<3>, ShowFpfFieldMember<4>,
    ShowFpfFieldMember<5>, ShowFpfFieldMember<6>, ShowFpfFieldMember<7>, ShowFpfFieldMember<8>,
    ShowFpfFieldMember<9>, ShowFpfFieldMember<10>,
};
