// Key = value profile reader.
#include "tool/profile.h"

#include <ctype.h>
#include <string.h>

#include "tool/console.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {

// Names of 128 characters or fewer fit. The limit covers both the name as passed in and the full
// path built from it with directory and extension.
constexpr int kNameSize = 129;  // 128 characters and the terminator
// Keys of up to 63 characters fit. The lookups answer not found for longer ones.
constexpr int kKeySize = 64;
constexpr int kNumberTextSize = 64;
constexpr const char *kFallbackDirectory = "c:\\Windows\\";
constexpr const char *kTxtExtension = ".txt";
constexpr int32_t kSaturation = 0x7FFFFFFF;
// Limits only how many bad lines are kept for display; counting goes on past it.
constexpr int kRecordedErrors = 5;

// One stream is cached for all the readers here, so its read position is shared too. CachedStream
// may be used only while CacheOpen is true.
MemFile *CachedStream;
char CachedName[kNameSize];
bool CacheOpen;

// One line of the profile, with room for its line feed and terminator.
char Line[kProfileLineSize + 2];

// The prefix points at a string literal and can be kept as it is. The text is copied, because the
// buffers it comes from are overwritten by the next line.
struct BadLine {
  const char *prefix;
  char text[kProfileLineSize + 1];
  int32_t number;
};
BadLine BadLines[kRecordedErrors];

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can
// have.
bool IsBlank(char c) { return isspace((unsigned char)c) != 0; }

// Bounded copy that always terminates; false when the text had to be cut.
bool CopyText(char *out, uint32_t size, const char *text, size_t length) {
  // With no room even for a terminator, nothing is written and the caller must not read the
  // buffer.
  if (size == 0) return false;
  bool fits = length < size;
  // One byte is kept for the terminator: with size 4, "abcdef" becomes "abc" and the result is
  // false.
  size_t count = fits ? length : size - 1;
  memmove(out, text, count);
  out[count] = '\0';
  return fits;
}

// name + ".txt" or "c:\Windows\" + name + ".txt", with the name trimmed;
// false when it does not fit.
bool BuildName(char *out, const char *name, bool inFallbackDirectory) {
  char trimmed[kNameSize];
  // The length is checked before trimming, so surrounding white space counts towards the 128
  // characters.
  if (!CopyText(trimmed, sizeof trimmed, name, strlen(name))) return false;
  TrimWhitespace(trimmed);
  // The appends below need a terminated string to start from when no directory is copied in.
  out[0] = '\0';
  if (inFallbackDirectory && SafeStrcpy(out, kNameSize, kFallbackDirectory) != 0) return false;
  return SafeStrcat(out, kNameSize, trimmed) == 0 && SafeStrcat(out, kNameSize, kTxtExtension) == 0;
}

// Reads the next line into Line and trims it; false at the end of the
// stream or when it cannot be read. The part of an over-long line beyond
// the line size is dropped, so that it never reads as a line of its own.
bool ReadLine(MemFile *stream) {
  if (MemFileEof(stream)) return false;
  if (MemFileGets(Line, sizeof Line - 1, stream) == nullptr) return false;
  size_t length = strlen(Line);
  // A missing line feed means either an over-long line or a last line without one. In the second
  // case the loop ends at once on -1.
  if (length != 0 && Line[length - 1] != '\n') {
    int32_t c;
    do {
      c = MemFileGetc(stream);
    } while (c != '\n' && c != -1);
  }
  TrimWhitespace(Line);
  return true;
}

// Expects a line already trimmed by ReadLine, so an indented ';' also marks a comment.
bool IsSkipped(const char *line) { return line[0] == '\0' || line[0] == ';'; }

// The value after a '=': white space trimmed, an opening apostrophe
// skipped, up to the end or the next apostrophe, trimmed again.
void ExtractValue(const char *text, char *out, uint32_t size) {
  while (IsBlank(*text)) ++text;
  if (*text == '\'') ++text;
  // For "  'a b' ; note" the value is "a b", since text after the closing apostrophe is dropped.
  // Without apostrophes, "5 ; note" is kept whole, and "it's" ends at "it".
  size_t length = strcspn(text, "'");
  while (length != 0 && IsBlank(text[length - 1])) --length;
  CopyText(out, size, text, length);
}

// The text before the first '=' (or the whole line), trimmed or not.
void LeftPart(const char *line, const char *equals, char *out, uint32_t size, bool trim) {
  CopyText(out, size, line, equals != nullptr ? (size_t)(equals - line) : strlen(line));
  if (trim) TrimWhitespace(out);
}

// Returns 1 on success and 0 on bad syntax, leaving the value untouched. An optional sign comes
// first, then the prefix picks the base: "0x1F" is 31, "017" is 15 and "17" is 17.
int32_t ParseNumber(const char *text, int32_t *value) {
  const char *p = text;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    // The leading zero is not skipped, so a plain "0" still has a digit to read. "08" is rejected
    // because 8 is not an octal digit.
    base = 8;
  }
  uint64_t number = 0;
  const char *digits = p;
  for (;; ++p) {
    uint32_t digit;
    if (*p >= '0' && *p <= '9') digit = (uint32_t)(*p - '0');
    else if (*p >= 'a' && *p <= 'f') digit = (uint32_t)(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') digit = (uint32_t)(*p - 'A' + 10);
    else break;
    if (digit >= base) break;
    number = number * base + digit;
    // Clamping on each step keeps the 64-bit sum from overflowing however many digits follow. The
    // cap is one above the largest positive value, so that -2147483648 can still be represented.
    if (number > (uint64_t)kSaturation + 1) number = (uint64_t)kSaturation + 1;
  }
  // At least one digit is needed, so "0x" alone fails. A blank ends the number and the rest is
  // ignored: "10 20" gives 10, while "10k" fails.
  if (p == digits || (*p != '\0' && *p != ' ' && *p != '\t')) return 0;
  if (negative) {
    *value = number > (uint64_t)kSaturation ? -kSaturation - 1 : -(int32_t)number;
  } else {
    *value = number > (uint64_t)kSaturation ? kSaturation : (int32_t)number;
  }
  return 1;
}

// First word of a line, cut at any of the stop characters.
void FirstWord(const char *line, const char *stops, char *out, uint32_t size) {
  CopyText(out, size, line, strcspn(line, stops));
}

}  // namespace

// Trims in place. The end is found first, so a text of white space only has length 0 and becomes
// empty.
void TrimWhitespace(char *text) {
  if (text == nullptr) return;
  size_t length = strlen(text);
  while (length != 0 && IsBlank(text[length - 1])) --length;
  size_t start = 0;
  while (start < length && IsBlank(text[start])) ++start;
  // The two ranges can overlap, which memmove allows and memcpy does not.
  memmove(text, text + start, length - start);
  text[length - start] = '\0';
}

// The returned stream belongs to the cache and must be closed through CloseProfileFile, or the
// cache would keep a dead stream. The name is tried as given first, then in the fallback directory
// with the extension added.
MemFile *OpenProfileFile(const char *name) {
  if (name == nullptr) return nullptr;
  char candidate[kNameSize];
  if (CacheOpen) {
    // Both spellings are tried because CachedName holds whichever name opened. After "cfg" was
    // opened through the fallback, it holds "c:\Windows\cfg.txt" and the second comparison finds
    // it.
    if ((BuildName(candidate, name, false) && SafeStrcmp(candidate, CachedName) == 0) ||
        (BuildName(candidate, name, true) && SafeStrcmp(candidate, CachedName) == 0)) {
      // The searches read on from the current position, so a reused stream has to start again at
      // the top.
      MemFileRewind(CachedStream);
      return CachedStream;
    }
    CloseProfileFile(1);
  }
  const char *opened = name;
  MemFile *stream = MemFileOpen(name, "r");
  if (stream == nullptr) {
    if (!BuildName(candidate, name, true)) return nullptr;
    stream = MemFileOpen(candidate, "r");
    if (stream == nullptr) return nullptr;
    opened = candidate;
  }
  // A name too long to remember is never matched again.
  if (!CopyText(CachedName, sizeof CachedName, opened, strlen(opened))) CachedName[0] = '\0';
  CachedStream = stream;
  CacheOpen = true;
  return stream;
}

// Only a flag of 1 closes the stream. Repeated calls do no harm, since CacheOpen is checked first.
void CloseProfileFile(int32_t flag) {
  if (flag != 1 || !CacheOpen) return;
  MemFileClose(CachedStream);
  CachedStream = nullptr;
  CachedName[0] = '\0';
  CacheOpen = false;
}

// Searches from the current position, so the first match after it wins and a further call goes on
// behind that match. The value buffer must hold kProfileValueSize bytes and is empty when nothing
// is found.
int32_t FindProfileKeyValue(MemFile *stream, const char *key, char *value, int64_t *position) {
  if (value != nullptr) value[0] = '\0';
  if (stream == nullptr || key == nullptr || value == nullptr) return 0;
  // Static, like Line, so calls must not overlap across threads.
  static char left[kProfileLineSize + 1];
  for (;;) {
    int64_t start = MemFileTell(stream);
    if (!ReadLine(stream)) return 0;
    // Stored for each line read, before it is checked. After a failed search it holds the start of
    // the last line read, so it is meaningful only on a match.
    if (position != nullptr) *position = start;
    if (IsSkipped(Line)) continue;
    const char *equals = strchr(Line, '=');
    if (equals == nullptr) continue;
    LeftPart(Line, equals, left, sizeof left, true);
    if (SafeStrcmp(left, key) == 0) {
      ExtractValue(equals + 1, value, kProfileValueSize);
      return 1;
    }
  }
}

int32_t FindProfileKey(MemFile *stream, const char *key, int64_t *position) {
  if (stream == nullptr || key == nullptr) return 0;
  static char left[kProfileLineSize + 1];
  for (;;) {
    int64_t start = MemFileTell(stream);
    if (!ReadLine(stream)) return 0;
    if (position != nullptr) *position = start;
    if (IsSkipped(Line)) continue;
    const char *equals = strchr(Line, '=');
    if (equals == nullptr) continue;
    // White space before the '=' stays in the compared text: "Key=1" yields "Key", but "Key =1"
    // yields "Key ".
    LeftPart(Line, equals, left, sizeof left, false);
    if (SafeStrcmp(left, key) == 0) return 1;
  }
}

// Returns 1 when the key exists, even if its value is empty or had to be cut to outSize. The
// stream stays cached afterwards, so several lookups in one profile share one open.
int32_t GetProfileValue(const char *name, const char *key, char *out, uint32_t outSize) {
  if (out == nullptr || outSize == 0) return 0;
  out[0] = '\0';
  if (key == nullptr) return 0;
  MemFile *stream = OpenProfileFile(name);
  if (stream == nullptr) return 0;
  char trimmedKey[kKeySize];
  // A key longer than the key buffer would match a shorter one: not found.
  if (!CopyText(trimmedKey, sizeof trimmedKey, key, strlen(key))) return 0;
  TrimWhitespace(trimmedKey);
  char value[kProfileValueSize];
  int64_t position = 0;
  if (!FindProfileKeyValue(stream, trimmedKey, value, &position)) return 0;
  CopyText(out, outSize, value, strlen(value));
  return 1;
}

int32_t ProfileKeyExists(const char *name, const char *key) {
  if (key == nullptr) return 0;
  MemFile *stream = OpenProfileFile(name);
  if (stream == nullptr) return 0;
  char trimmedKey[kKeySize];
  if (!CopyText(trimmedKey, sizeof trimmedKey, key, strlen(key))) return 0;
  TrimWhitespace(trimmedKey);
  int64_t position = 0;
  return FindProfileKey(stream, trimmedKey, &position);
}

int32_t GetProfileString(const char *name, const char *key, char *out, uint32_t outSize) {
  return GetProfileValue(name, key, out, outSize);
}

int32_t GetProfileNumber(const char *name, const char *key, int32_t *value) {
  if (value == nullptr) return 0;
  char text[kNumberTextSize];
  if (!GetProfileValue(name, key, text, sizeof text)) {
    PrintProfileError(key, key, "Not Found");
    return 0;
  }
  // A key with an empty value fails without a message, unlike a missing key or a malformed number.
  if (text[0] == '\0') return 0;
  if (!ParseNumber(text, value)) {
    PrintProfileError(key, key, "Invalid Syntax");
    return 0;
  }
  return 1;
}

// Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255.
int32_t GetProfileByte(const char *name, const char *key, uint8_t *value) {
  if (value == nullptr) return 0;
  int32_t number = 0;
  if (!GetProfileNumber(name, key, &number)) return 0;
  *value = (uint8_t)(number & 0xFF);
  return 1;
}

void PrintProfileError(const char *section, const char *parameter, const char *message) {
  ConsolePrint(kLevelError, "ERROR: ");
  if (section != nullptr) {
    ConsolePrint(kLevelError, "Section \"%s\", Parameter \"%s\" - ", section, parameter != nullptr ? parameter : "");
  }
  ConsolePrint(kLevelError, "%s!\n", message != nullptr ? message : "");
}

// Answers like a status: 0 when the text ends in the extension, 1 when it does not, is too short
// or is null. Surrounding white space is ignored.
int32_t HasTxtExtension(const char *text) {
  if (text == nullptr) return 1;
  while (IsBlank(*text)) ++text;
  size_t length = strlen(text);
  while (length != 0 && IsBlank(text[length - 1])) --length;
  if (length < 4) return 1;
  return SafeStrncmp(text + length - 4, kTxtExtension, 4) == 0 ? 0 : 1;
}

// Compares 16 raw bytes. A null pointer equals nothing, not even another null.
int32_t IsEqualGuid(const void *a, const void *b) {
  if (a == nullptr || b == nullptr) return 0;
  return memcmp(a, b, 16) == 0 ? 1 : 0;
}

void FormatDashGroups(const char *source, uint32_t sourceLength, char *out, uint32_t outSize) {
  if (out == nullptr) return;
  // Clears one byte more than outSize, so the caller's buffer must hold outSize + 1 bytes.
  memset(out, 0, (size_t)outSize + 1);
  if (source == nullptr) return;
  uint32_t written = 0;
  for (uint32_t i = 0; i < sourceLength && written < outSize; ++i) {
    // A dash goes before every fifth source character, never at the start: "ABCDEFGH" becomes
    // "ABCD-EFGH". Dashes count towards outSize, so a size of 5 gives "ABCD-".
    if (i != 0 && i % 4 == 0) {
      out[written++] = '-';
      if (written >= outSize) break;
    }
    out[written++] = source[i];
  }
  out[outSize] = '\0';
}

void FormatDashGroupsAlt(const char *source, uint32_t sourceLength, char *out, uint32_t outSize) {
  FormatDashGroups(source, sourceLength, out, outSize);
}

// Returns kStatusUnknownCvar when a line is bad, else 0, which is also the answer when the file
// cannot be opened. The checks are passed in, so the scan does not depend on one name table.
int32_t ValidateCvarInputFileWith(const char *path, char *nameOut, uint32_t nameOutSize,
                                  const CvarNameChecks &checks) {
  MemFile *stream = OpenProfileFile(path);
  if (stream == nullptr) return 0;
  static char left[kProfileLineSize + 1];
  static char word[kProfileLineSize + 1];
  int32_t badCount = 0;
  int32_t lineNumber = 0;
  while (ReadLine(stream)) {
    // Blank and comment lines are counted too, so the reported numbers match the file.
    ++lineNumber;
    if (IsSkipped(Line)) continue;
    const char *equals = strchr(Line, '=');
    const char *prefix = nullptr;
    const char *text = nullptr;
    if (equals != nullptr) {
      LeftPart(Line, equals, left, sizeof left, true);
      // For "Foo Bar = 1" the word is "Foo" and the left part is "Foo Bar". The line passes if the
      // word is a known name or the whole left part is a known bit name.
      FirstWord(Line, " \t=", word, sizeof word);
    }
    // A line with an '=' but nothing before it gets the same format error as one without an '='.
    if (equals == nullptr || left[0] == '\0' || word[0] == '\0') {
      prefix = "Format Error :";
      text = "Missing an '=' between the CVAR and the value";
    } else if (!checks.isName(word) && !checks.isBitName(left)) {
      prefix = "Invalid CVAR  :";
      text = word;
    }
    if (prefix == nullptr) continue;
    if (badCount < kRecordedErrors) {
      BadLine &bad = BadLines[badCount];
      bad.prefix = prefix;
      CopyText(bad.text, sizeof bad.text, text, strlen(text));
      bad.number = lineNumber;
      // The pointer comparison picks out the unknown names from the format errors. Each recorded
      // one overwrites nameOut, which ends up with the last unknown name among the recorded lines.
      if (text == word && nameOut != nullptr) CopyText(nameOut, nameOutSize, word, strlen(word));
    }
    ++badCount;
  }
  CloseProfileFile(1);
  if (badCount == 0) return 0;

  if (badCount == 1) {
    ConsolePrint(kLevelError, "The following line was invalid: \n");
  } else if (badCount > kRecordedErrors) {
    ConsolePrint(kLevelError, "There were %d lines found to be invalid.  The first %d errors are displayed below: \n",
                 badCount, kRecordedErrors);
  } else {
    ConsolePrint(kLevelError, "There  were %d lines found that were invalid: \n", badCount);
  }
  int32_t shown = badCount < kRecordedErrors ? badCount : kRecordedErrors;
  for (int32_t i = 0; i < shown; ++i) {
    ConsolePrint(kLevelError, "     %s Line %d : \"%s\" \n", BadLines[i].prefix, BadLines[i].number, BadLines[i].text);
  }
  return kStatusUnknownCvar;
}

int32_t ValidateCvarInputFile(const char *path, char *nameOut, uint32_t nameOutSize) {
  return ValidateCvarInputFileWith(path, nameOut, nameOutSize, CvarNameChecks{IsCvarTableName, IsCvarBitDisplayName});
}

// Returns 0 on every path, so the caller must look at out: empty means not found. The buffer must
// hold kProfileLineSize + 1 bytes.
int32_t GetCvarInputFileValue(const char *path, const char *name, char *out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  if (name == nullptr) return 0;
  MemFile *stream = OpenProfileFile(path);
  if (stream == nullptr) return 0;
  static char left[kProfileLineSize + 1];
  static char word[kProfileLineSize + 1];
  while (ReadLine(stream)) {
    if (IsSkipped(Line)) continue;
    const char *equals = strchr(Line, '=');
    LeftPart(Line, equals, left, sizeof left, true);
    FirstWord(Line, " \t'=", word, sizeof word);
    const char *valueText = nullptr;
    // The whole left part is compared first, which lets names containing spaces match. Otherwise
    // the first word alone can match, so "Foo" finds "Foo Bar = 5" and gives "5".
    if (equals != nullptr && SafeStrcmp(left, name) == 0) {
      valueText = equals + 1;
    } else if (SafeStrcmp(word, name) == 0) {
      const char *next = strchr(Line + strlen(word), '=');
      valueText = next != nullptr ? next + 1 : "";
    } else {
      continue;
    }
    ExtractValue(valueText, out, kProfileLineSize + 1);
    // The text "NULL" marks a name that is there without a value, keeping it apart from the empty
    // result of a missing name.
    if (out[0] == '\0') CopyText(out, kProfileLineSize + 1, "NULL", 4);
    break;
  }
  CloseProfileFile(1);
  return 0;
}
