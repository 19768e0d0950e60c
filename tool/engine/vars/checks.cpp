/*
 * Compares engine variables with expected bytes, text or a profile file, and reads a GPIO profile
 * piece by piece. Both checks go through ReadForCheck, which looks the name up, fills the caller's
 * reply buffer and reports its own failures; the checks then compare the data and report a pass or
 * a mismatch. asWarning changes how a failure is printed, not the code returned.
 * ReadGpioSelectProfile does its own lookup and reads, and its verbose argument decides whether
 * failures are reported.
 */
#include "tool/engine/vars/checks.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/table.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {

constexpr int32_t kUiVariable = 39;
constexpr int32_t kUiMismatch = 40;
constexpr int32_t kUiMatch = 43;
constexpr int32_t kUiRetrieving = 49;
constexpr int32_t kUiNotFound = 50;
constexpr int32_t kUiError = 84;
constexpr int32_t kUiWarning = 85;
constexpr int32_t kUiPassed = 91;

// A failure as an error or, when asked, as a warning.
void Report(int32_t asWarning, int32_t code, const char *format, ...) {
  const int32_t level = asWarning != 0 ? kLevelWarning : kLevelError;
  ConsolePrint(level, GetUiText(asWarning != 0 ? kUiWarning : kUiError), code);
  va_list args;
  va_start(args, format);
  // Without a format, the status text of code becomes the format, so the arguments passed must
  // match the placeholders in that text.
  ConsolePrintV(level, format != nullptr ? format : GetStatusText(code), args);
  va_end(args);
}

// Steps shared by both checks: lookup and read. 0, or 57 after its report.
// unknownAsEmpty: a name not in the table ends as a read that delivered no
// data, rather than with a report that names it.
int32_t ReadForCheck(const char *name, NvarSupportEntry *row, uint8_t *out, uint16_t *dataSize, int32_t asWarning,
                     bool unknownAsEmpty) {
  ConsolePrint(kLevelVerbose1, GetUiText(kUiRetrieving), name);
  int32_t status = 0;
  if (LookupNvarByName(name, row, 0) != 0) {
    CloseVariableOutputFile();
    if (!unknownAsEmpty) {
      Report(asWarning, kStatusVariableRead, nullptr, name);
      return kStatusVariableRead;
    }
    *dataSize = 0;
  } else {
    int32_t readStatus = 0;
    status = GetNvarValue(row, 0, out, kNvarMaxValueSize, dataSize, &readStatus, 1);
    // A read that succeeds but delivers no data is still a failure and falls through to the
    // reports below.
    if (status == 0 && *dataSize > 0) return 0;
  }
  // dataSize tells the failures apart: zero prints the empty-file details, anything else the
  // status of the read.
  if (*dataSize == 0) {
    ConsolePrint(kLevelVerbose1, GetUiText(kUiNotFound), name);
    ConsolePrint(kLevelVerbose1, GetUiText(kUiError), kStatusEmptyFile);
    ConsolePrint(kLevelVerbose1, "File size is zero");
  } else {
    ConsolePrint(kLevelVerbose1, GetUiText(kUiError), status);
    ConsolePrint(kLevelVerbose1, "%s", GetStatusText(status));
  }
  Report(asWarning, kStatusVariableRead, nullptr, NvarDisplayName(row));
  return kStatusVariableRead;
}

void ReportPassed(const NvarSupportEntry *row) {
  ConsolePrint(kLevelVerbose1, GetUiText(kUiPassed), NvarDisplayName(row));
  ConsolePrint(kLevelVerbose1, "\n");
}

int32_t ReportFailed(const NvarSupportEntry *row, int32_t asWarning) {
  Report(asWarning, kStatusCheckFailed, nullptr, NvarDisplayName(row));
  ConsolePrint(asWarning != 0 ? kLevelWarning : kLevelError, "\n");
  return kStatusCheckFailed;
}

}  // namespace

// The last parameter is not used. out keeps the reply after the call, also when the comparison
// fails.
int32_t CheckNvarValue(const char *name, uint8_t *out, const void *expected, uint32_t expectedSize, int32_t asText,
                       int32_t asWarning, int32_t) {
  if (name == nullptr || out == nullptr) return 3;
  NvarSupportEntry row = {};
  uint16_t dataSize = 0;
  int32_t status = ReadForCheck(name, &row, out, &dataSize, asWarning, false);
  if (status != 0) return status;
  int32_t result = RunNvarHandler(&row, out, dataSize, asText != 0 ? kNvarCompareText : kNvarCompareBytes,
                                  const_cast<void *>(expected), expectedSize);
  // Any result other than kHandlerEqual ends as a failed check, with no separate report for a
  // handler that could not compare.
  if (result != kHandlerEqual) return ReportFailed(&row, asWarning);
  ReportPassed(&row);
  return 0;
}

int32_t CheckNvarProfileFile(const char *name, uint8_t *out, const char *path, int32_t asWarning, int32_t) {
  if (name == nullptr || out == nullptr || path == nullptr) return 3;
  char stripped[260];
  // Trims a copy, so the caller's path stays as it is. The copy holds 259 characters, and a longer
  // path is cut.
  snprintf(stripped, sizeof stripped, "%s", path);
  char *start = TrimCharacter(stripped, '"');
  FILE *file = fopen(start, "rb");
  if (file == nullptr) {
    Report(asWarning, kStatusFileOpenError, nullptr, start);
    return kStatusFileOpenError;
  }
  uint8_t *data = (uint8_t *)malloc(kGpioProfileFileSize);
  // Stays -1 when the end cannot be reached, which fails the size check below and is reported as
  // 0.
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  // The file must have exactly 2584 bytes: the 8-byte header and 2576 bytes of data. A failed
  // allocation shares this exit but prints no report.
  if (data == nullptr || size != (long)kGpioProfileFileSize) {
    if (data != nullptr)
      Report(asWarning, kStatusUnexpectedSize, nullptr, start, (unsigned)kGpioProfileFileSize, (unsigned)(size < 0 ? 0 : size));
    fclose(file);
    free(data);
    return kStatusVariableRead;
  }
  // Measuring left the position at the end, so without this seek the read would get nothing.
  if (fseek(file, 0, SEEK_SET) != 0 || fread(data, 1, kGpioProfileFileSize, file) != kGpioProfileFileSize) {
    Report(asWarning, kStatusFileRead, nullptr, start);
    fclose(file);
    free(data);
    return kStatusVariableRead;
  }
  fclose(file);
  NvarSupportEntry row = {};
  uint16_t dataSize = 0;
  // The file is read before the engine, so a bad file is refused without a query.
  int32_t status = ReadForCheck(name, &row, out, &dataSize, asWarning, true);
  if (status != 0) {
    free(data);
    return status;
  }
  // Bytes the engine did not send read as zero in the reply buffer.
  bool equal = memcmp(data + kGpioProfileHeaderSize, out + kNvarReplyDataOffset, kGpioProfileDataSize) == 0;
  free(data);
  // The file's header is left out of the comparison, and all 2576 data bytes count, whatever
  // dataSize says.
  if (!equal) {
    ConsolePrint(kLevelNormal, GetUiText(kUiVariable), row.ExternalName);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiMismatch));
    return ReportFailed(&row, asWarning);
  }
  ConsolePrint(kLevelVerbose1, GetUiText(kUiVariable), row.ExternalName);
  ConsolePrint(kLevelVerbose1, "%s", GetUiText(kUiMatch));
  ReportPassed(&row);
  return 0;
}

// Moves through the variable by setting row.FileOffset. context is only checked for null. *count
// is added to, so the caller must set it first; when a piece fails, the earlier ones stay in
// profile and in *count.
int32_t ReadGpioSelectProfile(const void *context, uint8_t *profile, uint32_t *count, int32_t verbose) {
  static const char kName[] = "GPIO Select";
  if (context == nullptr || profile == nullptr || count == nullptr) return 3;
  ConsolePrint(kLevelVerbose1, GetUiText(kUiRetrieving), kName);
  NvarSupportEntry row = {};
  int32_t status = 0;
  if (LookupNvarByName(kName, &row, verbose) != 0) {
    CloseVariableOutputFile();
    // Kept as a status instead of returned, so that the report at the end can name the variable;
    // the allocation and the loop are skipped. A restricted variable returns at once, without a
    // message.
    status = kStatusNeskoUnsupported;
  } else if ((row.NvarDetail & kNvarRestricted) != 0 && VariablePlatformKind == 1) {
    return kStatusNvarRestricted;
  }
  uint8_t *reply = status == 0 ? (uint8_t *)malloc(kNvarMaxReadSize + kNvarReplyOverhead) : nullptr;
  if (status == 0 && reply == nullptr) return 5;
  for (uint32_t i = 0; i < kGpioProfilePieces && status == 0; ++i) {
    // Piece 2, for example, starts at byte 840, both in the variable and in profile.
    row.FileOffset = i * kGpioProfilePiece;
    // A whole piece is copied out whatever its length, so bytes missing from a short reply must
    // read as zero and not as those of the piece before.
    memset(reply, 0, kNvarMaxReadSize + kNvarReplyOverhead);
    uint16_t dataSize = 0;
    int32_t readStatus = 0;
    status = GetNvarValue(&row, 0, reply, (uint16_t)kNvarMaxReadSize, &dataSize, &readStatus, verbose);
    if (status != 0) break;
    memcpy(profile + i * kGpioProfilePiece, reply + kNvarReplyDataOffset, kGpioProfilePiece);
    *count += dataSize;
  }
  free(reply);
  // Quiet callers get the status unchanged. For verbose ones it is reported, and failures other
  // than an unsupported variable become kStatusVariableRead.
  if (status == 0 || verbose == 0) return status;
  if (status == kStatusNeskoUnsupported) {
    NvarErrorPrint(kStatusNeskoUnsupported, GetUiText(48), kName);
    return kStatusNeskoUnsupported;
  }
  NvarErrorPrint(kStatusVariableRead, nullptr, kName);
  return kStatusVariableRead;
}
