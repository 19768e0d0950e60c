// Small shared routines of the tool.
#include "tool/util.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/runtime/runtime.h"
#include "tool/console.h"
#include "tool/messages.h"
#include "tool/status.h"

namespace {

constexpr int32_t kUiYesNoQuestion = 87;
constexpr int32_t kOsTypeFirmware = 2;
constexpr int32_t kGpioPinRecordSize = 28;
constexpr uint32_t kReverseBytesLimit = 255;

// State of SafeStrtok between calls (a null text continues the last one).
char *TokenNext;

// Gives -1 for anything that is not a hex digit, so callers use the same routine to validate a
// character and to convert it.
int32_t HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns a pointer into the text, not a copy. The second character is looked at only after a
// leading 0, so an empty text is never read past its terminator.
const char *SkipHexPrefix(const char *text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return text + 2;
  return text;
}

// Length of a text, looking at no more than limit characters.
size_t BoundedLength(const char *text, size_t limit) {
  // The limit is tested before the character, so text[limit] is never read. A result equal to
  // limit means no terminator was found, which SafeStrncat relies on.
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

// The cast matters because tolower is undefined for negative values, which a signed char above
// 0x7F would give.
int32_t FoldCase(char c) { return tolower((unsigned char)c); }

bool IsLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Seconds since 1 January 1970 of a firmware time (time zone ignored).
uint32_t SecondsOfTime(const EFI_TIME &t) {
  static constexpr uint16_t kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  uint32_t days = 0;
  for (uint32_t year = 1970; year < t.Year; ++year) days += IsLeapYear(year) ? 366 : 365;
  // An out-of-range month counts as January, which keeps the table index within 0 to 11; a day of
  // 0 likewise counts as the first.
  uint32_t month = (t.Month >= 1 && t.Month <= 12) ? t.Month : 1;
  days += kDaysBeforeMonth[month - 1];
  // The table holds common-year totals, so the leap day is added only from March on. For 1 March
  // 2024: 19723 days up to the year, plus 59, plus 1, gives 19783 days, or 1709251200 seconds.
  if (month > 2 && IsLeapYear(t.Year)) ++days;
  if (t.Day >= 1) days += t.Day - 1u;
  return days * 86400u + t.Hour * 3600u + t.Minute * 60u + t.Second;
}

}  // namespace

// ------------------------------------------------------------ wrappers

int32_t SafeVsprintf(char *buffer, uint32_t size, uint32_t count, const char *format, va_list args) {
  if (buffer == nullptr || format == nullptr) return kStatusInternal;
  if (size == 0 || count == 0) return kStatusZeroSize;
  int written = vsnprintf(buffer, size, format, args);
  // Zero counts as failure too, so a format that yields an empty text returns an error status with
  // an empty buffer.
  if (written <= 0) {
    buffer[0] = '\0';
    return kStatusComposeFromList;
  }
  return 0;
}

int32_t SafeSprintf(char *buffer, uint32_t size, uint32_t count, const char *format, ...) {
  if (buffer == nullptr || format == nullptr) return kStatusInternal;
  if (size == 0 || count == 0) return kStatusZeroSize;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer, size, format, args);
  va_end(args);
  if (written <= 0) {
    buffer[0] = '\0';
    return kStatusCompose;
  }
  return 0;
}

// Refuses a copy larger than the destination before writing anything. Because memmove does the
// work, the two ranges may overlap.
int32_t SafeMemcpy(void *destination, uint32_t destinationSize, const void *source, uint32_t count) {
  if (destination == nullptr || source == nullptr) return kStatusInternal;
  if (destinationSize == 0 || count == 0) return kStatusZeroSize;
  if (count > destinationSize) return kStatusMemcpyOverflow;
  memmove(destination, source, count);
  return 0;
}

int32_t SafeStrcpy(char *destination, uint32_t size, const char *source) {
  if (destination == nullptr || source == nullptr) return kStatusInternal;
  if (size == 0) return kStatusZeroSize;
  size_t length = strlen(source);
  // The terminator needs a place as well, so a text of exactly size characters is refused. The
  // destination then becomes an empty string rather than a shortened copy.
  if (length >= size) {
    destination[0] = '\0';
    return kStatusStrcpyOverflow;
  }
  memmove(destination, source, length + 1);
  return 0;
}

int32_t SafeStrncpy(char *destination, uint32_t size, const char *source, uint32_t count) {
  if (destination == nullptr || source == nullptr) return kStatusInternal;
  if (size == 0 || count == 0) return kStatusZeroSize;
  // What must fit is the text actually taken, not count. With size 4 and count 10, "abc" is
  // copied, while "abcd" empties the destination and returns an error.
  size_t length = BoundedLength(source, count);
  if (length >= size) {
    destination[0] = '\0';
    return kStatusStrcpyOverflow;
  }
  memmove(destination, source, length);
  destination[length] = '\0';
  return 0;
}

int32_t SafeStrcat(char *destination, uint32_t size, const char *source) {
  if (destination == nullptr || source == nullptr) return kStatusInternal;
  // The extra 1 keeps count above zero for an empty source; without it, appending "" would return
  // kStatusZeroSize instead of succeeding.
  return SafeStrncat(destination, size, source, (uint32_t)strlen(source) + 1);
}

int32_t SafeStrncat(char *destination, uint32_t size, const char *source, uint32_t count) {
  if (destination == nullptr || source == nullptr) return kStatusInternal;
  if (size == 0 || count == 0) return kStatusZeroSize;
  size_t used = BoundedLength(destination, size);
  size_t length = BoundedLength(source, count);
  // used equal to size means the destination has no terminator within its bounds. On either
  // failure the destination keeps its old contents, unlike SafeStrcpy, which empties it.
  if (used == size || used + length >= size) return kStatusStrcatOverflow;
  memmove(destination + used, source, length);
  destination[used + length] = '\0';
  return 0;
}

// Cuts tokens in place by overwriting delimiters, so the text must be writable and stay alive
// until the last token is used. The position is kept in TokenNext, shared by all callers, so two
// texts cannot be split in turns. Running out of tokens is shown by a null token with status 0,
// not by an error.
int32_t SafeStrtok(char **token, char *text, const char *delimiters, char **context) {
  if (token == nullptr || delimiters == nullptr || context == nullptr) return kStatusInternal;
  char *start = text != nullptr ? text : TokenNext;
  *token = nullptr;
  if (start == nullptr) return 0;
  // Skipping leading delimiters means empty fields are never returned: "a,,b" split at "," gives
  // "a", then "b", then null.
  start += strspn(start, delimiters);
  if (*start == '\0') {
    TokenNext = nullptr;
    return 0;
  }
  char *end = start + strcspn(start, delimiters);
  if (*end != '\0') {
    *end = '\0';
    TokenNext = end + 1;
  } else {
    TokenNext = nullptr;
  }
  *token = start;
  return 0;
}

int32_t SafeStrcmp(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return kStatusInternal;
  for (;; ++a, ++b) {
    int32_t d = FoldCase(*a) - FoldCase(*b);
    // With no difference, a terminator in a means b ends here too, so one test covers the end of
    // both texts.
    if (d != 0 || *a == '\0') return d;
  }
}

int32_t SafeStrncmp(const char *a, const char *b, uint32_t count) {
  if (a == nullptr || b == nullptr) return kStatusInternal;
  if (count == 0) return kStatusZeroSize;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t d = FoldCase(a[i]) - FoldCase(b[i]);
    // Stopping at a shared terminator keeps the loop from reading past two equal texts shorter
    // than count.
    if (d != 0 || a[i] == '\0') return d;
  }
  return 0;
}

int32_t SafeSscanf(const char *text, const char *format, ...) {
  if (text == nullptr || format == nullptr) return EOF;
  va_list args;
  va_start(args, format);
  int32_t count = vsscanf(text, format, args);
  va_end(args);
  return count;
}

// ------------------------------------------------------------ hex text and bytes

int32_t HexStringToBytes(const char *text, uint8_t *out, uint32_t count) {
  if (text == nullptr || out == nullptr) return kStatusInternal;
  const char *digits = SkipHexPrefix(text);
  size_t length = strlen(digits);
  if (length == 0) return kStatusHexValue;
  const size_t capacity = 2 * (size_t)count;
  if (length > capacity) {
    // One character beyond the full length is tolerated only if it is a newline, as left by a line
    // read from a file or console. After a shorter text a newline fails the digit check below.
    if (length != capacity + 1 || digits[capacity] != '\n') return kStatusHexDataSize;
    length = capacity;
  }
  // Reached with count 0 and a text of just a newline, where dropping the newline leaves no
  // digits.
  if (length == 0) return kStatusHexValue;
  // All digits are checked before the first byte is stored, so a bad character leaves out
  // unchanged.
  for (size_t i = 0; i < length; ++i) {
    if (HexValue(digits[i]) < 0) return kStatusHexValue;
  }
  // A short text fills the end of out; an odd leading digit is a byte of
  // its own, so the bytes written are the digits halved, rounded up.
  size_t index = count - (length + 1) / 2;
  // With count 4 and "abc", index starts at 4 - 2 = 2: out[2] becomes 0x0A and out[3] becomes
  // 0xBC. The bytes before index are not written, so a caller that needs them zero must clear out
  // first.
  size_t i = 0;
  if (length % 2 == 1) out[index++] = (uint8_t)HexValue(digits[i++]);
  for (; i < length; i += 2) out[index++] = (uint8_t)(HexValue(digits[i]) << 4 | HexValue(digits[i + 1]));
  return 0;
}

int32_t IsHexStringOfLength(const char *text, uint32_t count) {
  if (text == nullptr) return 0;
  const char *digits = SkipHexPrefix(text);
  size_t length = strlen(digits);
  // A newline is dropped only when it follows exactly 2 * count characters, so "12ab\n" passes for
  // count 2.
  if (length == 2 * (size_t)count + 1) {
    if (digits[length - 1] != '\n') return 0;
    --length;
  }
  for (size_t i = 0; i < length; ++i) {
    if (HexValue(digits[i]) < 0 && digits[i] != ' ') return 0;
  }
  return 1;
}

// Either result pointer may be null, and a null text counts as empty. "0xABC" gives count 1 and
// odd 1; their sum, 2, is the number of bytes HexStringToBytes writes for it.
void GetHexStringByteCount(const char *text, uint32_t *count, int32_t *odd) {
  uint32_t length = text != nullptr ? (uint32_t)strlen(SkipHexPrefix(text)) : 0;
  if (count != nullptr) *count = length / 2;
  if (odd != nullptr) *odd = (int32_t)(length % 2);
}

// out needs length + 1 bytes. Zero bytes are copied as they are, so the result may read as a
// shorter string.
int32_t BytesToCharString(const uint8_t *bytes, char *out, uint32_t length) {
  if (bytes == nullptr || out == nullptr) return 0;
  for (uint32_t i = 0; i < length; ++i) out[i] = (char)bytes[i];
  out[length] = '\0';
  return 1;
}

// out needs 2 * length + 1 characters, the last for the terminator.
int32_t BytesToHexString(const uint8_t *bytes, char *out, uint32_t length) {
  if (bytes == nullptr || out == nullptr) return 0;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (uint32_t i = 0; i < length; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  out[2 * (size_t)length] = '\0';
  return 1;
}

// Reverses the order of the bytes but not the two digits within each: 0x12, 0x34 becomes "3412".
// out needs 2 * length + 1 characters.
int32_t BytesToHexStringReversed(const uint8_t *bytes, char *out, uint32_t length) {
  if (bytes == nullptr || out == nullptr) return 0;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t byte = bytes[length - 1 - i];
    out[2 * i] = kDigits[byte >> 4];
    out[2 * i + 1] = kDigits[byte & 0xF];
  }
  out[2 * (size_t)length] = '\0';
  return 1;
}

int32_t TextToBytes(const char *text, uint8_t *out, uint32_t length) {
  if (text == nullptr || out == nullptr) return kStatusUnexpected;
  for (uint32_t i = 0; i < length; ++i) {
    // A text that ends early is an error, but the characters before its end have already been
    // stored in out. No terminator is written on success.
    if (text[i] == '\0') return kStatusUnexpected;
    out[i] = (uint8_t)text[i];
  }
  return 0;
}

int32_t ReverseBytes(const uint8_t *source, uint8_t *destination, uint32_t length) {
  if (source == nullptr || destination == nullptr || length > kReverseBytesLimit) return kStatusUnexpected;
  // Working from a copy lets source and destination be the same buffer. Its fixed size is why
  // longer input is refused above.
  uint8_t copy[kReverseBytesLimit];
  memcpy(copy, source, length);
  for (uint32_t i = 0; i < length; ++i) destination[i] = copy[length - 1 - i];
  return 0;
}

void PrintHexDump(const uint8_t *data, uint32_t length, uint32_t limit) {
  // A limit shortens the dump; it never reaches past the data.
  uint32_t shown = (limit != 0 && limit < length) ? limit : length;
  if (data == nullptr) shown = 0;
  // Sixteen characters for a row plus a terminator, so the column can be printed as a string.
  char column[17] = {0};
  ConsolePrint(kLevelNormal, "  ------    ----------------------------------------------- \n");
  ConsolePrint(kLevelNormal, "  0x%04X : ", 0u);
  for (uint32_t i = 0; i < shown; ++i) {
    // A full row is closed when the next byte arrives, not when it fills, so the last row, full or
    // not, is closed after the loop. Clearing the column keeps old characters out of a shorter
    // last row.
    if (i != 0 && i % 16 == 0) {
      ConsolePrint(kLevelNormal, ": %s \n", column);
      memset(column, 0, sizeof column);
      ConsolePrint(kLevelNormal, "  0x%04X : ", i);
    }
    uint8_t byte = data[i];
    ConsolePrint(kLevelNormal, " %02X", byte);
    column[i % 16] = (byte < '0' || byte >= 0x7F) ? '.' : (char)byte;
  }
  // The padding follows the data's length, whatever the limit showed.
  if (length % 16 != 0) {
    // Each missing byte takes three blanks, the width of " %02X". A length of 20 leaves 4 bytes in
    // the last row and pads 12 cells, which lines up the text column.
    for (uint32_t i = length % 16; i < 16; ++i) ConsolePrint(kLevelNormal, "   ");
  }
  ConsolePrint(kLevelNormal, ": %s \n\n", column);
}

// ------------------------------------------------------------ prompt and text

int32_t PromptYesNo(const char *message, uint8_t *answer, int32_t skip) {
  if (message == nullptr || answer == nullptr) return kStatusUnexpected;
  // The skipped prompt still prints the answer, so the console output shows what was assumed.
  if (skip) {
    ConsolePrint(kLevelNormal, "Y \n");
    *answer = kAnswerYes;
  } else {
    for (;;) {
      ConsolePrint(kLevelWarning, GetUiText(kUiYesNoQuestion), message);
      char line[6] = {0};
      // The end of input is a no: nobody is there to say yes.
      if (fgets(line, sizeof line, stdin) == nullptr) {
        *answer = kAnswerNo;
        break;
      }
      char first = line[0];
      // The answer must be a single letter followed by the line end, so "yes" is rejected and
      // asked again. A carriage return is accepted before the newline or at the end of the input.
      bool ended = line[1] == '\n' || (line[1] == '\r' && (line[2] == '\n' || line[2] == '\0'));
      if ((first == 'y' || first == 'Y') && ended) {
        *answer = kAnswerYes;
        break;
      }
      // An empty line counts as no, so pressing Enter alone never confirms.
      if (((first == 'n' || first == 'N') && ended) || first == '\n' || first == '\r') {
        *answer = kAnswerNo;
        break;
      }
      ConsolePrint(kLevelWarning, "%s", GetStatusText(kStatusInvalidResponse));
      // fgets takes at most 5 characters here. Without a newline among them the rest of the line
      // is still waiting, and would be read as further answers unless discarded.
      if (strchr(line, '\n') == nullptr) {
        int c;
        do {
          c = getchar();
        } while (c != '\n' && c != EOF);
      }
    }
  }
  ConsolePrint(kLevelNormal, "\n");
  return 0;
}

// Shortens the text in place and returns a pointer into it, so a caller that frees the memory must
// keep the original pointer. A space as the character stands for any white space.
char *TrimCharacter(char *text, char character) {
  if (text == nullptr) return nullptr;
  auto matches = [character](char c) {
    return character == ' ' ? isspace((unsigned char)c) != 0 : c == character;
  };
  // The first character is left to the forward loop below, which steps over it if it matches; a
  // text made up entirely of matches therefore still comes back empty.
  size_t end = strlen(text);
  while (end > 1 && matches(text[end - 1])) --end;
  text[end] = '\0';
  char *start = text;
  while (*start != '\0' && matches(*start)) ++start;
  return start;
}

// Works in place. An empty text is reported as an error, the same as a null one or an unknown
// kind.
int32_t ConvertCase(char *text, int32_t kind) {
  if (text == nullptr || text[0] == '\0' || (kind != kCaseUpper && kind != kCaseLower)) return kStatusUnexpected;
  for (char *c = text; *c != '\0'; ++c) {
    *c = (char)(kind == kCaseUpper ? toupper((unsigned char)*c) : tolower((unsigned char)*c));
  }
  return 0;
}

void ReadConsoleLine(char *buffer, uint32_t length) {
  if (buffer == nullptr || length == 0) return;
  uint32_t kept = 0;
  for (;;) {
    int c = getchar();
    if (c == EOF || c == '\r' || c == '\n') break;
    // Characters that do not fit are read and dropped, so they do not turn up in the next read.
    // One place stays free for the terminator; a length of 1 always gives an empty string.
    if (kept + 1 < length) buffer[kept++] = (char)c;
  }
  buffer[kept] = '\0';
}

// ------------------------------------------------------------ time

int32_t GetTimeStamp(TIME_STAMP *stamp) {
  if (stamp == nullptr) return kStatusInternal;
  EFI_TIME now;
  // Firmware time is preferred, with the C library clock as fallback when the service is absent or
  // fails. Both count seconds from 1970.
  if (gRT != nullptr && gRT->GetTime != nullptr && gRT->GetTime(&now, nullptr) == EFI_SUCCESS) {
    stamp->Seconds = SecondsOfTime(now);
  } else {
    stamp->Seconds = (uint32_t)time(nullptr);
  }
  // Stamps carry whole seconds only, so the difference between two of them in milliseconds is a
  // multiple of 1000.
  stamp->Fraction = 0;
  return 0;
}

int32_t GetElapsedMilliseconds(const TIME_STAMP *start, const TIME_STAMP *end, uint64_t *milliseconds) {
  if (start == nullptr || end == nullptr || milliseconds == nullptr) return kStatusInternal;
  // Widening before the subtraction keeps the multiplication by 1000 from overflowing 32 bits.
  // Seconds 100 and 103 with zero fractions give 3000.
  int64_t elapsed = ((int64_t)end->Seconds - (int64_t)start->Seconds) * 1000 +
                    ((int64_t)end->Fraction - (int64_t)start->Fraction);
  *milliseconds = (uint64_t)elapsed;
  return 0;
}

int32_t GetElapsedSeconds(const TIME_STAMP *start, const TIME_STAMP *end, uint32_t *seconds) {
  if (start == nullptr || end == nullptr || seconds == nullptr) return kStatusInternal;
  *seconds = end->Seconds - start->Seconds;
  return 0;
}

void SleepMilliseconds(uint32_t count) {
  // Stall counts in microseconds, hence the factor of 1000. Without boot services the call returns
  // at once, without waiting.
  if (gBS != nullptr && gBS->Stall != nullptr) gBS->Stall((UINTN)count * 1000u);
}

void SleepSeconds(uint32_t count) {
  // Waiting in one-second steps keeps each Stall argument at 1000000 and avoids multiplying count
  // by 1000, which could overflow 32 bits.
  for (uint32_t i = 0; i < count; ++i) SleepMilliseconds(1000);
}

// ------------------------------------------------------------ environment stubs

int32_t GetOsType(void) { return kOsTypeFirmware; }
int32_t GetGpioPinRecordSize(void) { return kGpioPinRecordSize; }
// Preparing and releasing hardware access do nothing here but report success, so callers that
// check the status carry on.
int32_t PrepareHardwareAccess(void) { return 0; }
int32_t DisableVarnRegion(int32_t, uint32_t) { return 0; }
int32_t ReleaseHardwareAccess(int32_t) { return 0; }
// The OsService calls fail with kStatusNotSupported without touching their arguments, so nothing
// is stored through the pointers passed in.
int32_t OsServiceOpen(void) { return kStatusNotSupported; }
int32_t OsServiceClose(void) { return kStatusNotSupported; }
int32_t OsServiceSelect(int32_t) { return kStatusNotSupported; }
int32_t OsServiceReset(int32_t) { return kStatusNotSupported; }
int32_t OsServiceRead(void *) { return kStatusNotSupported; }
int32_t OsServiceWrite(const void *, uint32_t) { return kStatusNotSupported; }
int32_t OsServiceQuery(void *) { return kStatusNotSupported; }
int32_t OsServiceControl(void *, uint32_t, uint64_t, int32_t) { return kStatusNotSupported; }
