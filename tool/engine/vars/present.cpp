// Variable value presentation: the console view, the -R file line, the
// comparisons and the decoder.
#include "tool/engine/vars/present.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/messages.h"
#include "tool/sha256.h"
#include "tool/state.h"
#include "tool/util.h"

namespace {

constexpr int32_t kUiMismatch = 40;
constexpr int32_t kUiExpecting = 41;
constexpr int32_t kUiFwReturned = 42;
constexpr int32_t kUiMatch = 43;
constexpr int32_t kUiSizeMismatch = 44;
// This text is itself the printf format that takes the display name, so its conversions must fit
// one string argument; the other captions are printed through "%s".
constexpr int32_t kUiVariable = 39;
constexpr int32_t kUiValue = 45;
constexpr int32_t kUiAny = 95;
constexpr int32_t kUiHex = 96;
constexpr int32_t kUiString = 97;
constexpr int32_t kUiZero = 98;
constexpr int32_t kUiHexPairs = 102;
constexpr int32_t kUiHexPairsExample = 103;
constexpr int32_t kUiGuidExample = 106;
constexpr int32_t kUiProfilePath = 109;
constexpr int32_t kUiProfileExample = 110;

constexpr uint32_t kDigestSize = 32;
// Both the longest run printed on a single line and the number of bytes in a row of the hex
// listing.
constexpr uint32_t kShortRun = 16;
constexpr uint32_t kLargeValue = 512;
constexpr uint32_t kMaxCells = 100;
// Includes the terminator, so fgets delivers at most 80 characters at a time.
constexpr uint32_t kTextFileLine = 81;

// Rows flagged kNvarDigest are left out, so their bytes are shown as they are and not hashed a
// second time.
bool HashesDisplay(const NvarSupportEntry *row) { return HashedDisplay != 0 && (row->NvarDetail & kNvarDigest) == 0; }

// The digest covers the row's whole size; bytes the value lacks count as
// zero, so a short value never reads past its end.
bool DigestOfValue(const NvarSupportEntry *row, const uint8_t *value, uint32_t size, uint8_t digest[kDigestSize]) {
  uint32_t total = row->MaxDataSize;
  if (total > kNvarValueTextSize) total = kNvarValueTextSize;
  // The zero fill supplies the missing bytes: a two-byte value 01 02 in a row of size 4 is hashed
  // as 01 02 00 00. The extra byte keeps the request above zero when the row's size is 0.
  uint8_t *copy = (uint8_t *)calloc(total + 1, 1);
  if (copy == nullptr) return false;
  memcpy(copy, value, size < total ? size : total);
  bool ok = HashNvarValue(copy, total, digest) == 0;
  free(copy);
  return ok;
}

// Length of a text value: up to its terminator, never past its size.
int32_t TextLength(const uint8_t *value, uint32_t size) {
  const void *end = memchr(value, 0, size);
  // The result is signed because callers pass it as the precision of "%.*s", which takes an int;
  // that precision lets them print values without a terminator.
  return end != nullptr ? (int32_t)((const uint8_t *)end - value) : (int32_t)size;
}

// Sixteen bytes still fit on one line; from seventeen on the run becomes an addressed listing. A
// count of 0 prints just the newline and never touches bytes, which may then be null.
void PrintByteRun(const uint8_t *bytes, uint32_t count) {
  if (count > kShortRun) {
    DumpNvarHex(bytes, count, 0);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) ConsolePrint(kLevelNormal, "%02X ", bytes[i]);
  ConsolePrint(kLevelNormal, "\n");
}

// A match is reported at kLevelVerbose1, while the mismatch reports below use kLevelNormal.
void ReportEqual(const NvarSupportEntry *row) {
  ConsolePrint(kLevelVerbose1, GetUiText(kUiVariable), NvarDisplayName(row));
  ConsolePrint(kLevelVerbose1, "%s", GetUiText(kUiMatch));
}

void ReportHeader(const NvarSupportEntry *row, int32_t caption) {
  ConsolePrint(kLevelNormal, GetUiText(kUiVariable), NvarDisplayName(row));
  ConsolePrint(kLevelNormal, "%s", GetUiText(caption));
}

void ReportRuns(const NvarSupportEntry *row, int32_t caption, const uint8_t *expected, uint32_t expectedSize,
                const uint8_t *value, uint32_t size) {
  ReportHeader(row, caption);
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
  PrintByteRun(expected, expectedSize);
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFwReturned));
  PrintByteRun(value, size);
}

// The first label of the list that names the value, or null.
const char *FirstMatchingLabel(const NvarSupportEntry *row, uint8_t firstByte) {
  // A label list is an array of indexes into NvarLabelTable, ended by a value of kLabelCount or
  // more. A row without a list gives null at once.
  for (const uint32_t *index = row->LabelList; index != nullptr && *index < kLabelCount; ++index)
    if (NvarLabelMatches(row, *index, firstByte)) return NvarLabelTable[*index].Name;
  return nullptr;
}

// Differs from FirstMatchingLabel when several labels fit the same byte: decoding takes the last
// one, the file line takes the first.
const char *LastMatchingLabel(const NvarSupportEntry *row, uint8_t firstByte) {
  const char *last = nullptr;
  for (const uint32_t *index = row->LabelList; index != nullptr && *index < kLabelCount; ++index)
    if (NvarLabelMatches(row, *index, firstByte)) last = NvarLabelTable[*index].Name;
  return last;
}

// Cuts text that does not fit and always terminates it: with outSize 8, at most 7 characters are
// kept. outSize must not be 0, or the subtraction would wrap.
void CopyText(char *out, uint32_t outSize, const char *text, uint32_t length) {
  if (length >= outSize) length = outSize - 1;
  memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

// Prints every label that fits, joined as "A / B", without a newline. False means nothing was
// printed, which callers use to fall back to the hexadecimal byte.
bool PrintMatchingLabels(const NvarSupportEntry *row, uint8_t firstByte) {
  bool any = false;
  for (const uint32_t *index = row->LabelList; index != nullptr && *index < kLabelCount; ++index) {
    if (!NvarLabelMatches(row, *index, firstByte)) continue;
    ConsolePrint(kLevelNormal, any ? " / %s" : "%s", NvarLabelTable[*index].Name);
    any = true;
  }
  return any;
}

namespace {

// One piece of the hex listing, to the file or, when null, the console.
__attribute__((format(printf, 2, 3))) void Put(FILE *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (file != nullptr)
    vfprintf(file, format, args);
  else
    ConsolePrintV(kLevelNormal, format, args);
  va_end(args);
}

void HexListing(FILE *file, const uint8_t *bytes, uint32_t count, uint32_t start) {
  if (bytes == nullptr || count == 0) return;
  Put(file, "\n");
  // Rounds up, so 20 bytes take two lines, the second holding four bytes and twelve blank cells.
  uint32_t lines = (count + kShortRun - 1) / kShortRun;
  for (uint32_t line = 0; line < lines; ++line) {
    if (line == 0)
      Put(file, "\n  0x0000 : ");
    else
      Put(file, "\n  0x%04X : ", (unsigned)((start + kShortRun * line) & 0xFFFF));
    for (uint32_t position = 0; position < kShortRun; ++position) {
      uint32_t index = line * kShortRun + position;
      if (index < count)
        Put(file, "%02X ", bytes[start + index]);
      else
        Put(file, "   ");
    }
  }
  Put(file, "\n");
}

}  // namespace

void DumpNvarHex(const uint8_t *bytes, uint32_t count, uint32_t start) { HexListing(nullptr, bytes, count, start); }

// A null file must be stopped here, because HexListing would take it as a request to print on the
// console.
void WriteNvarHex(FILE *file, const uint8_t *bytes, uint32_t count, uint32_t start) {
  if (file != nullptr) HexListing(file, bytes, count, start);
}

// Returns 0 on success, which is what the callers test for; otherwise -5 for a null argument or
// the status of Sha256Digest.
int32_t HashNvarValue(const uint8_t *bytes, uint32_t count, uint8_t digest[32]) {
  if (bytes == nullptr || digest == nullptr) return -5;
  return Sha256Digest(bytes, (int32_t)count, digest);
}

// The order of the branches matters: hashing overrides every other form, a single byte is tried
// against the labels before the text flag is looked at, and text wins over labels for longer
// values. Each path needs at least one byte in value, which PresentNvarValue ensures.
int32_t ShowNvarValue(const NvarSupportEntry *row, const uint8_t *value, uint32_t size) {
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiValue));
  uint8_t digest[kDigestSize];
  if (HashesDisplay(row)) {
    if (DigestOfValue(row, value, size, digest)) DumpNvarHex(digest, kDigestSize, 0);
  } else if (size == 1) {
    if (row->LabelList == nullptr || !PrintMatchingLabels(row, value[0])) ConsolePrint(kLevelNormal, "%02X", value[0]);
    ConsolePrint(kLevelNormal, "\n");
  } else if ((row->NvarDetail & kNvarText) != 0) {
    ConsolePrint(kLevelNormal, "%.*s\n", TextLength(value, size), (const char *)value);
  } else if (row->LabelList != nullptr) {
    // Only the first byte of a longer labelled value is matched or shown; the rest does not
    // appear.
    if (PrintMatchingLabels(row, value[0]))
      ConsolePrint(kLevelNormal, "\n");
    else
      ConsolePrint(kLevelNormal, "%02X\n", value[0]);
  } else if (size > kShortRun) {
    DumpNvarHex(value, size, 0);
  } else {
    for (uint32_t i = 0; i < size; ++i) ConsolePrint(kLevelNormal, "%02X ", value[i]);
    // Short values get the same bytes again as one number, four digits wide for two bytes and
    // eight for three or four.
    if (size == 2) ConsolePrint(kLevelNormal, "(0x%04X)", (unsigned)NvarLe32(value, 2));
    if (size == 3 || size == 4) ConsolePrint(kLevelNormal, "(0x%08X)", (unsigned)NvarLe32(value, size));
    ConsolePrint(kLevelNormal, "\n");
  }
  ConsolePrint(kLevelNormal, "\n");
  return kHandlerShown;
}

// Writes to the shared VariableOutputFile, which must be open beforehand; with none open it writes
// nothing and still returns kHandlerShown.
int32_t WriteNvarValueLine(const NvarSupportEntry *row, const uint8_t *value, uint32_t size) {
  FILE *file = VariableOutputFile;
  if (file == nullptr) return kHandlerShown;
  const char *name = NvarDisplayName(row);
  uint8_t digest[kDigestSize];
  if (HashesDisplay(row)) {
    fprintf(file, "\"%s\" (HASHED) = ", name);
    if (DigestOfValue(row, value, size, digest))
      for (uint32_t i = 0; i < kDigestSize; ++i) fprintf(file, "%02X ", digest[i]);
    fprintf(file, "\n");
    return kHandlerShown;
  }
  // With HashedDisplay set, only kNvarDigest rows get this far, and they carry the same mark
  // although their bytes are written unhashed.
  fprintf(file, HashedDisplay != 0 ? "\"%s\" (HASHED) = " : "\"%s\" = ", name);
  const char *label = nullptr;
  // The row's declared size decides here, not the size received as in ShowNvarValue, so a one-byte
  // answer for a larger row is written as text or bytes and never as a label.
  if (row->MaxDataSize == 1) {
    if (row->LabelList != nullptr) label = FirstMatchingLabel(row, value[0]);
    if (label != nullptr)
      fprintf(file, "%s", label);
    else
      fprintf(file, "%02X", value[0]);
  } else if ((row->NvarDetail & kNvarText) != 0) {
    if (size == 1)
      fprintf(file, "%02X", value[0]);
    else
      fprintf(file, "%.*s\n", TextLength(value, size), (const char *)value);
  } else {
    for (uint32_t i = 0; i < size; ++i) fprintf(file, "%02X ", value[i]);
  }
  fprintf(file, "\n");
  return kHandlerShown;
}

// The sizes are compared before the contents, so memcmp never runs past the shorter buffer. Null
// expected bytes with size 0 end as a size mismatch as long as the value is not empty.
int32_t CompareNvarBytes(const NvarSupportEntry *row, const uint8_t *value, uint32_t size, const uint8_t *expected,
                         uint32_t expectedSize) {
  // No expected bytes at all is a size that differs, not a bad argument.
  if (expected == nullptr && expectedSize != 0) return kHandlerBadMode;
  if ((row->NvarDetail & kNvarDigest) != 0) {
    // A digest row whose value is not 32 bytes long counts as different without any report, unlike
    // a wrong expected size, which is printed.
    if (size != kDigestSize) return kHandlerDifferent;
    if (expectedSize != kDigestSize) {
      ReportRuns(row, kUiSizeMismatch, expected, expectedSize, value, size);
      return kHandlerDifferent;
    }
    if (memcmp(value, expected, kDigestSize) != 0) {
      ReportHeader(row, kUiMismatch);
      ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
      DumpNvarHex(expected, kDigestSize, 0);
      ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFwReturned));
      DumpNvarHex(value, kDigestSize, 0);
      return kHandlerDifferent;
    }
    ReportEqual(row);
    return kHandlerEqual;
  }
  if (size != expectedSize) {
    ReportRuns(row, kUiSizeMismatch, expected, expectedSize, value, size);
    return kHandlerDifferent;
  }
  if (memcmp(value, expected, size) != 0) {
    ReportRuns(row, kUiMismatch, expected, expectedSize, value, size);
    return kHandlerDifferent;
  }
  ReportEqual(row);
  return kHandlerEqual;
}

// The row decides what the expected text means: the source of a digest, a label name or the text
// itself. The first of these that applies settles the result, with no second try under another
// meaning.
int32_t CompareNvarLabels(const NvarSupportEntry *row, const uint8_t *value, uint32_t size, const char *expected) {
  if (expected == nullptr) return kHandlerBadMode;
  if ((row->NvarDetail & kNvarDigest) != 0) {
    uint8_t digest[kDigestSize];
    // The text is hashed without its terminator, so the stored digest must have been made the same
    // way to match.
    if (HashNvarValue((const uint8_t *)expected, (uint32_t)strlen(expected), digest) != 0) return kHandlerDifferent;
    // The size test comes first so that memcmp does not read past a short value; the report below
    // limits its dump for the same reason.
    if (size < kDigestSize || memcmp(digest, value, kDigestSize) != 0) {
      ReportHeader(row, kUiMismatch);
      ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
      DumpNvarHex(digest, kDigestSize, 0);
      ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFwReturned));
      DumpNvarHex(value, size < kDigestSize ? size : kDigestSize, 0);
      return kHandlerDifferent;
    }
    ReportEqual(row);
    return kHandlerEqual;
  }
  if (row->LabelList != nullptr) {
    bool equal = false;
    for (const uint32_t *index = row->LabelList; *index < kLabelCount; ++index) {
      // Names must agree exactly, including case. Only the first label with that name is tested
      // against the value, and a name missing from the list ends as a mismatch.
      if (strcmp(NvarLabelTable[*index].Name, expected) != 0) continue;
      equal = NvarLabelMatches(row, *index, value[0]);
      break;
    }
    if (equal) {
      ReportEqual(row);
      return kHandlerEqual;
    }
    ReportHeader(row, kUiMismatch);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
    ConsolePrint(kLevelNormal, " \"%s\"\n", expected);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFwReturned));
    // Shows every label that fits the returned byte, so the report can list several names against
    // the one expected.
    if (PrintMatchingLabels(row, value[0]))
      ConsolePrint(kLevelNormal, "\n");
    else
      ConsolePrint(kLevelNormal, "%02X\n", value[0]);
    return kHandlerDifferent;
  }
  if ((row->NvarDetail & kNvarText) != 0) {
    int32_t length = TextLength(value, size);
    // Equal lengths are required first, so "abc" does not match a value of "abcd" and memcmp stays
    // inside both texts.
    if ((size_t)length == strlen(expected) && memcmp(expected, value, (size_t)length) == 0) {
      ReportEqual(row);
      return kHandlerEqual;
    }
    ReportHeader(row, kUiMismatch);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
    ConsolePrint(kLevelNormal, " \"%s\"\n", expected);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFwReturned));
    ConsolePrint(kLevelNormal, " \"%.*s\"\n", length, (const char *)value);
    return kHandlerDifferent;
  }
  // A row with neither labels nor the text flag has nothing a text could equal, so this path
  // always reports a difference.
  ReportHeader(row, kUiMismatch);
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
  ConsolePrint(kLevelNormal, " %s\n", expected);
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFwReturned));
  PrintByteRun(value, size);
  return kHandlerDifferent;
}

// Fills only the fields of out that suit the row and leaves the others as the caller set them, so
// out should be initialised before the call. The size limit bounds the raw copies into out->text
// further down.
int32_t DecodeNvarValue(const NvarSupportEntry *row, const uint8_t *value, uint32_t size, NvarValue *out) {
  if (row == nullptr || value == nullptr || out == nullptr || size > kNvarValueTextSize) return kHandlerBadMode;
  out->size = (uint16_t)size;
  const uint8_t first = value[0];
  // One-byte labelled rows fill both forms, the label as text and the byte as number.
  if (row->MaxDataSize == 1 && row->LabelList != nullptr) {
    out->kind = kNvarKindText;
    const char *label = LastMatchingLabel(row, first);
    if (label != nullptr) {
      CopyText(out->text, sizeof out->text, label, (uint32_t)strlen(label));
    } else {
      out->text[0] = (char)first;
      out->text[1] = '\0';
    }
    // Only the low byte is replaced: a number of 0x1234 and a first byte of 0x05 give 0x1205, so
    // the upper bits come from the caller.
    out->number = (out->number & ~0xFFu) | first;
  } else if (row->MaxDataSize == 1) {
    out->number = (out->number & ~0xFFu) | first;
  } else if ((row->NvarDetail & kNvarText) != 0) {
    out->kind = kNvarKindText;
    // Text that starts with its terminator is reported as empty with size 0; any other text keeps
    // the full value size, which can exceed the length of the text.
    if (first == 0) {
      out->text[0] = '\0';
      out->size = 0;
    } else {
      CopyText(out->text, sizeof out->text, (const char *)value, (uint32_t)TextLength(value, size));
    }
  } else if (row->LabelList != nullptr) {
    const char *label = LastMatchingLabel(row, first);
    if (label != nullptr) CopyText(out->text, sizeof out->text, label, (uint32_t)strlen(label));
    // A matched label keeps only the bits under LabelMask: with mask 0x0F, a first byte of 0x35
    // gives 0x05. Without a match the whole byte is kept, and text is not changed.
    out->number = (out->number & ~0xFFu) | (label != nullptr ? (uint8_t)(first & row->LabelMask) : first);
  } else if (size > kShortRun) {
    // These are raw bytes without a terminator, so readers must go by out->size and not treat them
    // as a string.
    memcpy(out->text, value, size);
    if (size > kLargeValue) {
      // The listing of a large value goes through a temporary file into the
      // debug print, which shows nothing in this build.
      char name[kNvarNameSize + 8];
      snprintf(name, sizeof name, "_%s_1.tmp", row->Alias);
      FILE *file = fopen(name, "w");
      // The value is already in out by now, yet the call still reports 13 instead of
      // kHandlerDecoded.
      if (file == nullptr) return 13;
      WriteNvarHex(file, value, size, 0);
      // The file must be closed before PrintTextFile opens it by name, so that the buffered
      // listing is on disk; it is removed only after that.
      fclose(file);
      PrintTextFile(name);
      remove(name);
    }
  } else {
    // Sizes 2 to 4 fill number; the other sizes that get here are copied raw into text.
    out->kind = kNvarKindNumber;
    if (size == 2)
      out->number = NvarLe32(value, 2);
    else if (size == 3 || size == 4)
      out->number = NvarLe32(value, size);
    else
      memcpy(out->text, value, size);
  }
  return kHandlerDecoded;
}

// The single entry that picks a handler by mode. The mode also fixes what target is: expected
// bytes with expectedSize, a terminated text, or an NvarValue to fill; showing and writing a line
// ignore it.
int32_t PresentNvarValue(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize) {
  // Rejecting size 0 here is what lets the handlers read value[0] without a check of their own.
  if (row == nullptr || value == nullptr || size == 0) return kHandlerNothing;
  switch (mode) {
    case kNvarShow: return ShowNvarValue(row, value, size);
    case kNvarWriteLine: return WriteNvarValueLine(row, value, size);
    case kNvarCompareBytes: return CompareNvarBytes(row, value, size, (const uint8_t *)target, expectedSize);
    case kNvarCompareText: return CompareNvarLabels(row, value, size, (const char *)target);
    case kNvarDecode: return DecodeNvarValue(row, value, size, (NvarValue *)target);
    default: return kHandlerBadMode;
  }
}

// A null name or a file that cannot be opened is passed over silently. Lines longer than the
// buffer arrive in pieces, and printing through "%s" keeps percent signs in the file from acting
// as conversions.
void PrintTextFile(const char *name) {
  FILE *file = name != nullptr ? fopen(name, "r") : nullptr;
  if (file == nullptr) return;
  char line[kTextFileLine];
  while (fgets(line, sizeof line, file) != nullptr) DebugPrint("%s", line);
  fclose(file);
}

// Hands the caller one block of 100 cells of cellSize bytes, with cell i at i * cellSize. The
// caller must free it, also when a later status is not 0, since cells is set before any text is
// formatted. The example buffer must hold cellSize bytes as well.
int32_t ListNvarAllowedValues(const NvarSupportEntry *row, char **cells, uint32_t *count, uint32_t cellSize,
                              char *example) {
  if (row == nullptr || cells == nullptr || count == nullptr || example == nullptr || cellSize == 0) return 3;
  char *list = (char *)calloc(kMaxCells, cellSize);
  if (list == nullptr) return 5;
  *cells = list;
  *count = 0;
  int32_t status = 0;
  if (row->LabelList != nullptr) {
    // Stops at the end of the list, at 100 cells or at the first failure; count rises before the
    // result is known, so it includes a cell that failed.
    for (const uint32_t *index = row->LabelList; *index < kLabelCount && *count < kMaxCells && status == 0; ++index)
      status = SafeSprintf(list + (*count)++ * cellSize, cellSize, cellSize, "%s", NvarLabelTable[*index].Name);
    // The start of the block is the first cell, so the first label serves as the example; an empty
    // list gives an empty text thanks to calloc.
    if (status == 0) status = SafeSprintf(example, cellSize, cellSize, "%s", list);
    return status;
  }
  // Defaults for rows without labels; the tests below replace them by type first and by external
  // name last, so a text row named "GPIO" keeps the text description.
  const char *cell = GetUiText(kUiHex);
  const char *sample = GetUiText(kUiZero);
  if ((row->NvarDetail & kNvarText) != 0) {
    cell = GetUiText(kUiString);
    sample = GetUiText(kUiAny);
  } else if ((row->NvarDetail & (kNvarReadFlag | kNvarDigest)) != 0) {
    cell = GetUiText(kUiHexPairs);
    sample = GetUiText(kUiHexPairsExample);
  } else if (strcmp(row->ExternalName, "GPIO") == 0) {
    cell = GetUiText(kUiProfilePath);
    sample = GetUiText(kUiProfileExample);
  } else if (strcmp(row->ExternalName, "Firmware Update OEM ID") == 0) {
    // Only the example changes for this name; the described form stays the default one.
    sample = GetUiText(kUiGuidExample);
  }
  *count = 1;
  status = SafeSprintf(list, cellSize, cellSize, "%s", cell);
  if (status == 0) status = SafeSprintf(example, cellSize, cellSize, "%s", sample);
  return status;
}
