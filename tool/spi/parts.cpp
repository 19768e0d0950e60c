/*
 * Loads the flash parts the tool knows, from a text list or a binary VSCC table, and answers
 * lookups on them. LoadFlashPartsFile reads the file and picks the form by its name: text is
 * cleaned, parsed line by line into records and then checked as a whole, while a binary image is
 * sorted into a parts list and a vendor list. Both lists are shared globals that loading and
 * freeing replace, so pointers into them must not be kept across a load. The VSCC lookups find
 * nothing until a binary table is loaded.
 */
#include "tool/spi/parts.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/files.h"
#include "tool/spi/controller.h"
#include "tool/status.h"

FlashPartRecord *FlashPartsList;
uint32_t FlashPartsCount;
FlashPartRecord *FlashVendorList;
uint32_t FlashVendorCount;

namespace {

// Binary VSCC table layout.
constexpr uint32_t kVsccNameSize = 64;
constexpr uint32_t kVsccMarkerOffset = 64;
constexpr uint32_t kVsccVersionOffset = 68;
constexpr uint32_t kVsccCountOffset = 72;
constexpr uint32_t kVsccHeaderSize = 74;
constexpr uint32_t kVsccRecordSize = 7;
constexpr uint32_t kVsccMarker = 0xDEADBEEFu;
constexpr uint32_t kVsccVersion = 2;
constexpr uint32_t kVsccLookupRoom = 50;

bool VsccTableLoaded;
char VsccTableName[kVsccNameSize];
// Records the parts array has room for, not those in use. FreeList does not touch it, so it has to
// be 0 again before AppendPart runs on a freed list, or AppendPart would write through a null
// pointer.
uint32_t PartsCapacity;

uint32_t Le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

void FreeList(FlashPartRecord **list, uint32_t *count) {
  free(*list);
  *list = nullptr;
  *count = 0;
}

// Hands out a zeroed record at the end of the list, doubling the array when it is full (16, 32,
// 64). Growing can move the array, so a record pointer holds only until the next append.
FlashPartRecord *AppendPart(void) {
  if (FlashPartsCount == PartsCapacity) {
    uint32_t room = PartsCapacity ? PartsCapacity * 2 : 16;
    FlashPartRecord *grown = (FlashPartRecord *)realloc(FlashPartsList, room * sizeof(FlashPartRecord));
    if (grown == nullptr) return nullptr;
    FlashPartsList = grown;
    PartsCapacity = room;
  }
  FlashPartRecord *record = &FlashPartsList[FlashPartsCount++];
  memset(record, 0, sizeof *record);
  return record;
}

// One field number as the C conversions read it: an optional sign, "0x"
// hexadecimal, a leading 0 octal, else decimal, up to the first character
// that is no digit of the radix (no digits at all read as 0). The result is
// 32 bits wide: unsigned numbers saturate at 0xFFFFFFFF (a sign negates
// modulo 2^32), signed ones at the 32-bit limits.
uint32_t FieldNumber(const char *text, size_t length, bool isSigned) {
  size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t radix = 10;
  // The prefix counts only with a hex digit behind it: "0x10" is 16, while a bare "0x" falls to
  // the octal case and reads as 0.
  if (i + 2 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      isxdigit((unsigned char)text[i + 2])) {
    radix = 16;
    i += 2;
  } else if (i < length && text[i] == '0') {
    radix = 8;
  }
  uint64_t v = 0;
  for (; i < length; i++) {
    int c = (unsigned char)text[i];
    uint32_t digit;
    if (isdigit(c))
      digit = (uint32_t)(c - '0');
    else if (isxdigit(c))
      digit = (uint32_t)(tolower(c) - 'a' + 10);
    else
      break;
    if (digit >= radix) break;
    v = v * radix + digit;
    if (v > UINT32_MAX) v = (uint64_t)UINT32_MAX + 1;  // saturated; more digits change nothing
  }
  if (isSigned) {
    // Negative values keep their two's complement bits: "-1" comes back as 0xFFFFFFFF, and
    // anything below -2147483648 stops at that limit.
    if (negative) return v > (uint64_t)INT32_MAX + 1 ? (uint32_t)INT32_MIN : (uint32_t)(0 - v);
    return v > INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)v;
  }
  if (v > UINT32_MAX) return UINT32_MAX;
  return negative ? 0u - (uint32_t)v : (uint32_t)v;
}

// Parses one cleaned line (fields each ended by ',') into a new record. The
// record keeps what its fields hold (24 id bits, 8-bit opcode, granularity
// and flag); the checks afterwards judge the kept values.
int32_t ParsePartLine(const char *line, const char *end) {
  // The record joins the list before its fields are read, so a line that fails leaves it there.
  // Fields missing at the end stay 0, which CheckParts refuses for erase block size and
  // granularity, so a line needs its first six fields.
  FlashPartRecord *record = AppendPart();
  if (record == nullptr) return kStatusNoMemory;
  int field = 0;
  const char *p = line;
  while (p < end && field < 7) {
    const char *comma = (const char *)memchr(p, ',', (size_t)(end - p));
    if (comma == nullptr) comma = end;
    size_t n = (size_t)(comma - p);
    if (field == 0) {
      if (n >= sizeof record->Name) return kStatusStrcpyOverflow;
      memcpy(record->Name, p, n);
      record->Name[n] = '\0';
    } else {
      uint32_t v = FieldNumber(p, n, field == 4);
      switch (field) {
        case 1:
          record->JedecId = (v & kJedecIdMask) | kJedecIdMark;
          break;
        case 2:
          record->Size = v / 8;  // bits to bytes
          break;
        case 3:
          record->EraseBlockSize = v;
          break;
        case 4:
          record->EraseOpcode = (uint8_t)v;
          break;
        case 5:
          record->WriteGranularity = (uint8_t)v;
          break;
        case 6:
          record->WriteStatusEnable = (uint8_t)v;
          break;
      }
    }
    field++;
    p = comma + 1;
  }
  return 0;
}

int32_t CheckParts(void) {
  for (uint32_t i = 0; i < FlashPartsCount; i++) {
    const FlashPartRecord &r = FlashPartsList[i];
    if (r.EraseBlockSize != 256 && r.EraseBlockSize != 4096 && r.EraseBlockSize != 65536) return kStatusBadEraseBlock;
    if (r.WriteGranularity != 1 && r.WriteGranularity != 64) return kStatusBadGranularity;
    if (r.WriteStatusEnable > 1) return kStatusBadWriteStatusFlag;
  }
  return 0;
}

}  // namespace

// A small state machine tracks where in a line each byte stands. Blanks inside a line are dropped
// too, so the name "A B" becomes "AB", and carriage returns vanish the same way.
char *PreProcessFileBuffer(const uint8_t *text, uint32_t length, uint32_t *cleanedLength) {
  // Every input byte yields at most itself and one added comma, plus the
  // final line end and the terminator.
  uint64_t room = 2ull * length + 3;
  if (room > UINT32_MAX) return nullptr;
  char *out = (char *)malloc((size_t)room);
  if (out == nullptr) return nullptr;
  enum { kLineStart, kComment, kLeadingBlanks, kInLine } state = kLineStart;
  uint32_t n = 0;
  for (uint32_t i = 0; i < length; i++) {
    uint8_t c = text[i];
    bool printable = c >= 0x21 && c <= 0x7F;
    switch (state) {
      case kComment:
        if (c == '\n') state = kLineStart;
        break;
      case kLineStart:
        // A semicolon opens a comment only as the very first byte of a line; after leading blanks
        // it is kept as ordinary text.
        if (c == ';') {
          state = kComment;
        } else if (printable) {
          out[n++] = (char)c;
          state = kInLine;
        } else if (c != '\n') {
          state = kLeadingBlanks;
        }
        break;
      case kLeadingBlanks:
        if (c == '\n') {
          state = kLineStart;
        } else if (printable) {
          out[n++] = (char)c;
          state = kInLine;
        }
        break;
      case kInLine:
        if (printable) {
          out[n++] = (char)c;
        } else if (c == '\n') {
          // This state is entered only after a byte was written, so out[n - 1] exists. "a,1" and
          // "a,1," both become "a,1,".
          if (out[n - 1] != ',') out[n++] = ',';
          out[n++] = '\n';
          state = kLineStart;
        }
        break;
    }
  }
  if (state == kInLine && out[n - 1] != ',') out[n++] = ',';
  // Even a text without part lines yields one line end. LoadFlashPartsText parses that empty line
  // into an all-zero record, which CheckParts then refuses with kStatusBadEraseBlock.
  if (n == 0 || out[n - 1] != '\n') out[n++] = '\n';
  out[n] = '\0';
  *cleanedLength = n;
  return out;
}

int32_t LoadFlashPartsText(const uint8_t *text, uint32_t length) {
  uint32_t cleanedLength = 0;
  char *cleaned = PreProcessFileBuffer(text, length, &cleanedLength);
  if (cleaned == nullptr) return kStatusPartsParseFailed;
  // Cleaning comes first, so the old list survives if it fails. The vendor list is not touched
  // here.
  FreeList(&FlashPartsList, &FlashPartsCount);
  PartsCapacity = 0;
  int32_t status = 0;
  const char *end = cleaned + cleanedLength;
  for (const char *line = cleaned; line < end && status == 0;) {
    const char *eol = (const char *)memchr(line, '\n', (size_t)(end - line));
    if (eol == nullptr) eol = end;
    status = ParsePartLine(line, eol);
    line = eol + 1;
  }
  free(cleaned);
  return status != 0 ? status : CheckParts();
}

int32_t LoadFlashPartsFile(const char *fileName) {
  errno = 0;
  FILE *file = fopen(fileName, "rb");
  if (file == nullptr) {
    if (errno == ENOENT) return kStatusPartsNotFound;
    if (errno == EACCES) return kStatusPartsAccessDenied;
    return kStatusPartsOpenFailed;
  }
  // A directory opens too, but has no size to read: like an empty file.
  uint32_t size = 0;
  if (FileGetReadableSize(file, &size) != 0 || size == 0) {
    fclose(file);
    return kStatusPartsOpenFailed;
  }
  uint8_t *image = (uint8_t *)calloc((size_t)size + 3, 1);
  if (image == nullptr) {
    fclose(file);
    return kStatusPartsNoMemory;
  }
  size_t got = fread(image, 1, (size_t)size, file);
  fclose(file);
  if (got != (size_t)size) {
    free(image);
    return kStatusPartsReadFailed;
  }
  int32_t status;
  // The path alone decides the form, not the content: the name may stand anywhere in it, and case
  // matters.
  if (strstr(fileName, "vsccommn.bin") != nullptr) {
    // The order matters: the size test keeps the marker read inside the image, and a wrong marker
    // stops before the table call, which would free the loaded lists.
    bool valid = size > kVsccHeaderSize && Le32(image + kVsccMarkerOffset) == kVsccMarker &&
                 SpiVsccCheckKnownTableCreate(image, size) == 1;
    status = valid ? 0 : kStatusPartsReadFailed;
  } else {
    status = LoadFlashPartsText(image, size);
  }
  free(image);
  return status;
}

// Returns 1 once both lists are built, 0 on refusal. The marker is left to the caller. The old
// lists go before the version is judged, so a wrong version or a zero count leaves both empty.
int32_t SpiVsccCheckKnownTableCreate(const uint8_t *image, uint32_t length) {
  if (image == nullptr || length < kVsccHeaderSize) return 0;
  FreeList(&FlashPartsList, &FlashPartsCount);
  FreeList(&FlashVendorList, &FlashVendorCount);
  PartsCapacity = 0;
  uint32_t version = Le32(image + kVsccVersionOffset);
  uint32_t count = image[kVsccCountOffset] | (image[kVsccCountOffset + 1] << 8);
  if (version != kVsccVersion || count == 0) return 0;
  // Room for the records the file holds, not for what its header claims.
  uint32_t held = (length - kVsccHeaderSize) / kVsccRecordSize;
  if (count > held) count = held;
  // At least one, since calloc may return null for zero elements and that would read as out of
  // memory.
  uint32_t room = count != 0 ? count : 1;
  FlashPartsList = (FlashPartRecord *)calloc(room, sizeof(FlashPartRecord));
  FlashVendorList = (FlashPartRecord *)calloc(room, sizeof(FlashPartRecord));
  if (FlashPartsList == nullptr || FlashVendorList == nullptr) {
    FreeList(&FlashPartsList, &FlashPartsCount);
    FreeList(&FlashVendorList, &FlashVendorCount);
    return 0;
  }
  PartsCapacity = room;
  // SpiGetVsccTableName runs strlen on the stored name, so the terminator has to lie within the 64
  // bytes.
  if (memchr(image, '\0', kVsccNameSize) == nullptr) {
    FreeList(&FlashPartsList, &FlashPartsCount);
    FreeList(&FlashVendorList, &FlashVendorCount);
    return 0;
  }
  memcpy(VsccTableName, image, kVsccNameSize);
  // Never past the file's end, never past the record count of the header.
  for (uint32_t i = 0, offset = kVsccHeaderSize; i < count && length - offset >= kVsccRecordSize;
       i++, offset += kVsccRecordSize) {
    const uint8_t *r = image + offset;
    bool vendorDefault = r[1] == 0 && r[2] == 0;
    FlashPartRecord *record = vendorDefault ? &FlashVendorList[FlashVendorCount++] : &FlashPartsList[FlashPartsCount++];
    // Manufacturer, type and capacity from high to low, without kJedecIdMark: the hex bytes 12 34
    // 56 give 0x123456.
    record->JedecId = (uint32_t)r[0] << 16 | r[1] << 8 | r[2];
    record->Vscc = Le32(r + 3);
  }
  VsccTableLoaded = true;
  return 1;
}

// Collects up to room values, as the table may list an id more than once. Capacity comes before
// type in the arguments, though type is the middle byte of the id. Bad arguments return 0 without
// writing *count. Ids from a text list carry kJedecIdMark and never match.
int32_t SpiVsccGetKnownValues(uint8_t manufacturer, uint8_t capacity, uint8_t type, uint32_t *values, uint32_t room,
                              uint32_t *count) {
  if (values == nullptr || count == nullptr || room == 0) return 0;
  const FlashPartRecord *list = nullptr;
  uint32_t listCount = 0;
  uint32_t id = (uint32_t)manufacturer << 16;
  // An id with a type or capacity is sought among the parts only; the vendor defaults answer just
  // for a bare manufacturer, not as a fallback.
  if (manufacturer != 0 && (type != 0 || capacity != 0) && FlashPartsCount != 0) {
    list = FlashPartsList;
    listCount = FlashPartsCount;
    id |= type << 8 | capacity;
  } else if (manufacturer != 0 && type == 0 && capacity == 0 && FlashVendorCount != 0) {
    list = FlashVendorList;
    listCount = FlashVendorCount;
  }
  uint32_t found = 0;
  for (uint32_t i = 0; list != nullptr && i < listCount && found < room; i++)
    if (list[i].JedecId == id) values[found++] = list[i].Vscc;
  *count = found;
  return found > 0 ? 1 : 0;
}

// Tells whether value equals the low half of a known VSCC value for the id. On a result of 0, *out
// is 0 if the id has no entry, else the first known value in full 32 bits.
int32_t SpiVsccCheckKnown(uint32_t id, uint16_t value, uint32_t *out) {
  uint32_t values[kVsccLookupRoom];
  uint32_t count = 0;
  uint32_t scratch = 0;
  if (out == nullptr) out = &scratch;
  if (!SpiVsccGetKnownValues((uint8_t)(id >> 16), (uint8_t)id, (uint8_t)(id >> 8), values, kVsccLookupRoom, &count)) {
    *out = 0;
    return 0;
  }
  for (uint32_t i = 0; i < count; i++) {
    if ((values[i] & 0xFFFF) == value) {
      *out = values[i] & 0xFFFF;
      return 1;
    }
  }
  *out = values[0];
  return 0;
}

int32_t SpiGetVsccTableName(char *buffer, uint32_t size) {
  if (buffer == nullptr || strlen(VsccTableName) >= size) return 0;
  strcpy(buffer, VsccTableName);
  return 1;
}

// The vendor list came with the same file: it goes with the parts list.
void FreeFlashPartsList(void) {
  FreeList(&FlashPartsList, &FlashPartsCount);
  FreeList(&FlashVendorList, &FlashVendorCount);
  PartsCapacity = 0;
}

void SpiResetState(void) {
  // Acts only once a binary table has been loaded; otherwise the lists and the controller fields
  // stay as they are.
  if (!VsccTableLoaded) return;
  FreeList(&FlashPartsList, &FlashPartsCount);
  FreeList(&FlashVendorList, &FlashVendorCount);
  PartsCapacity = 0;
  SpiController.ComponentCount = 0;
  SpiController.BaseAddress = 0;
  SpiController.DescriptorValid = 0;
  SpiController.HardwareSequencing = 0;
  SpiController.GuardedCycles = 0;
  VsccTableLoaded = false;
}
