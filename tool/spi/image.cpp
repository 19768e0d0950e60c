/*
 * Works on descriptor data and record chains in flash, and parses single lines of a data-block
 * file. The flash functions read through SpiRead, directly or by way of ReadDword and ReadHeader,
 * and change flash through WriteBufferToFlash. They take the descriptor offset and the flash size
 * from global state, so both must be set beforehand. Return values differ: 0 is success for the
 * flash functions, whereas ParseDataBlockLine returns 1 for a parsed line and 0 for a refused one.
 */
#include "tool/spi/image.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/write.h"
#include "tool/state.h"
#include "tool/util.h"

namespace {

constexpr int32_t kStatusUnexpected = 2;
constexpr int32_t kStatusNoMemory = 5;
constexpr int32_t kStatusProtectedRange = 316;
constexpr int32_t kStatusNoDeviceInfo = 370;
constexpr int32_t kStatusSignatureRead = 371;
constexpr int32_t kStatusBadSignature = 372;
constexpr int32_t kStatusOutsideFlash = 379;
constexpr int32_t kStatusMapRead = 386;
constexpr int32_t kStatusNoWriteAccess = 451;

// The value is left untouched when the read fails, so callers must check the status before using
// it.
int32_t ReadDword(uint32_t address, uint32_t *value) {
  uint8_t b[4];
  int32_t status = SpiRead(address, b, 4, 0, 0);
  if (status == 0) *value = ReadLe32(b);
  return status;
}

// Reduces the access check to a status. Only result 1 and the protected-range result block the
// caller; other results count as permission.
int32_t CheckAccess(uint32_t address, uint32_t length, int32_t forWrite) {
  int32_t access = SpiCheckRangeAccess(address, length, forWrite);
  if (access == 1) return kStatusNoWriteAccess;
  return access == kStatusProtectedRange ? kStatusProtectedRange : 0;
}

struct RecordHeader {
  bool present;
  uint16_t id;
  uint16_t length;
};

// A header that cannot be read, or lies past the end of flash, ends the
// chain.
RecordHeader ReadHeader(uint64_t address) {
  RecordHeader h = {false, 0, 0};
  // The whole header must fit in flash. The test uses the 64-bit address, before the cast below
  // could cut it short.
  if (address + kFlashRecordHeaderSize > g_TotalFlashMemorySize) return h;
  uint8_t b[kFlashRecordHeaderSize];
  // If a failed read leaves the buffer alone, it holds 0xFFFFFFFF, which does not match the marker
  // and so reads as the end of the chain.
  memset(b, 0xFF, sizeof b);
  SpiRead((uint32_t)address, b, sizeof b, 0, 0);
  h.present = ReadLe32(b) == kFlashRecordMarker;
  // Id and length are little-endian: 01 FF FF FF 34 12 10 00 is id 0x1234 with 16 data bytes.
  h.id = (uint16_t)(b[4] | b[5] << 8);
  h.length = (uint16_t)(b[6] | b[7] << 8);
  return h;
}

bool IsHexPiece(const char *piece, size_t n) {
  if (n == 0 || n > 2) return false;
  for (size_t i = 0; i < n; i++)
    if (!isxdigit((unsigned char)piece[i])) return false;
  return true;
}

// Returns the parser's failure value, so that a refusal can be counted and returned in one
// statement. The counter is optional.
int32_t Refuse(int32_t *errorCount) {
  if (errorCount != nullptr) (*errorCount)++;
  return 0;
}

bool CopyText(char *out, uint32_t size, const char *text) { return SafeStrcpy(out, size, text) == 0; }

}  // namespace

// Sets or clears one bit by reading, changing and rewriting its dword. Nothing is written until
// the flash part is known, the descriptor signature matches and write access is granted.
int32_t UpdateAltDisableBit(void) {
  FlashPartRecord part;
  if (SpiGetFlashDeviceInfo(0, &part) != 0) return kStatusNoDeviceInfo;
  uint32_t d = (uint32_t)GlobalContext.DescriptorOffset;
  int32_t status = CheckAccess(d, 4, 0);
  if (status != 0) return status;
  uint32_t signature;
  if (ReadDword(d, &signature) != 0) return kStatusSignatureRead;
  if (signature != kDescriptorSignature) {
    ConsolePrint(kLevelError, "\tSignature: INVALID! No more information can be displayed.\n\n");
    return kStatusBadSignature;
  }
  status = CheckAccess(kAltDisableOffset, 4, 1);
  if (status != 0) return status;
  uint32_t word;
  if (ReadDword(kAltDisableOffset, &word) != 0) return kStatusSignatureRead;
  // The other 31 bits keep their values: 0x00000001 becomes 0x00000081 when the bit is set.
  uint32_t wanted = GlobalContext.AltDisableValue ? word | kAltDisableBit : word & ~kAltDisableBit;
  uint8_t bytes[4] = {(uint8_t)wanted, (uint8_t)(wanted >> 8), (uint8_t)(wanted >> 16), (uint8_t)(wanted >> 24)};
  status = WriteBufferToFlash(bytes, kAltDisableOffset, 4, 0);
  if (status != 0) return status;
  uint32_t after;
  if (ReadDword(kAltDisableOffset, &after) != 0) return kStatusSignatureRead;
  // Reads the dword back, so a write that reported success but did not take effect still returns
  // 1.
  if (after != wanted) return 1;
  ConsolePrint(kLevelNormal, "Jov ALT DISABLE update verified. \n");
  return 0;
}

int32_t GetImageSize(uint32_t *size) {
  static bool listed;
  // The flag is set before anything can fail, so the region table is listed during the first
  // verbose call at most.
  bool listing = VerboseMode && !listed;
  if (VerboseMode) listed = true;
  if (size == nullptr) {
    ConsolePrint(kLevelVerbose1, "Input parameter \"pImageSize\" in GetImageSize was not initialized \n");
    return kStatusUnexpected;
  }
  uint32_t d = (uint32_t)GlobalContext.DescriptorOffset;
  uint32_t signature, flmap0;
  if (ReadDword(d, &signature) != 0) return kStatusSignatureRead;
  if (signature != kDescriptorSignature) return kStatusBadSignature;
  if (ReadDword(d + 4, &flmap0) != 0) return kStatusMapRead;
  uint32_t regions = FlmapRegionCount(flmap0);
  uint32_t result = 0;
  // When the descriptor claims more regions than FlashRegionCount, its region words are not used
  // and the whole flash size is reported.
  if ((int32_t)regions > FlashRegionCount) {
    result = g_TotalFlashMemorySize;
  } else {
    // The second bound keeps n inside SpiRegionNames.
    for (uint32_t n = 0; n < regions && n < kDescriptorRegionCount; n++) {
      uint32_t w;
      if (ReadDword(FlmapRegionBase(flmap0) + 4 * n, &w) != 0) continue;
      // A limit below the base marks an unused region, for example base 0x1FFF with limit 0.
      bool present = RegionWordLimit13(w) >= RegionWordBase13(w);
      if (listing) {
        const char *name = SpiRegionNames[n].ImageSize != nullptr ? SpiRegionNames[n].ImageSize : "";
        ConsolePrint(kLevelVerbose1, "   %-10s - ", name);
        if (present)
          ConsolePrint(kLevelVerbose1, "Base: 0x%06X, Limit: 0x%06X \n", RegionWordBase13(w) * kSpiPageSize,
                       RegionWordLimit13(w) * kSpiPageSize | 0xFFF);
        else
          ConsolePrint(kLevelWarning, "Not present \n");
      }
      // Regions need not lie in address order, so the highest limit is kept, not the last one.
      if (present && RegionWordLimit13(w) * kSpiPageSize > result) result = RegionWordLimit13(w) * kSpiPageSize;
    }
  }
  if (listing) ConsolePrint(kLevelVerbose1, "   Image limit address: 0x%X  \n", result);
  *size = result;
  return 0;
}

// Makes room for a record to change its length by moving the records behind it. The record's own
// header and data are not written here. *address ends at the matching record, or at the chain's
// free end when the id is not found; both cases return 0.
int32_t UpdateFlashRecordById(uint32_t *address, uint16_t id, uint16_t newLength) {
  if (address == nullptr) return kStatusUnexpected;
  // Each step moves forward by at least a header, so the walk ends at the
  // chain's free end or at the end of flash.
  uint64_t at = *address;
  RecordHeader h = ReadHeader(at);
  while (h.present && h.id != id) {
    at += kFlashRecordHeaderSize + h.length;
    h = ReadHeader(at);
  }
  *address = (uint32_t)at;
  if (!h.present || h.length == newLength) return 0;
  uint64_t next = at + kFlashRecordHeaderSize + h.length;
  uint64_t end = next;
  // Walks on to the chain's end, so that all following records move as one block.
  for (RecordHeader r = ReadHeader(end); r.present; r = ReadHeader(end)) end += kFlashRecordHeaderSize + r.length;
  if (end <= next) return 0;
  uint64_t to = at + kFlashRecordHeaderSize + newLength;
  // With a record at 0x1000 of length 0x10, the next is at 0x1018. A new length of 0x20 moves it
  // to 0x1028, and a tail of 0x40 bytes then ends at 0x1068, which must still be within flash.
  if (end > g_TotalFlashMemorySize || to + (end - next) > g_TotalFlashMemorySize) return kStatusOutsideFlash;
  uint32_t n = (uint32_t)(end - next);
  // The old and new places can overlap, so the whole tail is read before any of it is written.
  uint8_t *moved = (uint8_t *)malloc(n);
  if (moved == nullptr) return kStatusNoMemory;
  memset(moved, 0xFF, n);
  SpiRead((uint32_t)next, moved, n, 0, 0);
  WriteBufferToFlash(moved, (uint32_t)to, n, 0);
  free(moved);
  return 0;
}

// Splits a line of the form name = value into its parts. The kind and byte count are set only on
// success, but name may already be filled when the value is refused.
int32_t ParseDataBlockLine(const char *line, char *name, uint32_t nameSize, uint8_t *value, uint32_t valueSize,
                           int32_t *errorCount, int32_t *kind, uint32_t *byteCount) {
  if (line == nullptr || name == nullptr || value == nullptr || kind == nullptr || byteCount == nullptr ||
      nameSize == 0 || valueSize == 0)
    return Refuse(errorCount);
  char work[kDataBlockLineMax + 1];
  size_t length = strlen(line);
  // A longer line is cut to 511 characters, not refused.
  if (length > kDataBlockLineMax) length = kDataBlockLineMax;
  memcpy(work, line, length);
  work[length] = '\0';
  char *equals = strchr(work, '=');
  if (equals == nullptr) return Refuse(errorCount);
  *equals = '\0';
  char *key = TrimCharacter(work, ' ');
  key = TrimCharacter(key, '"');
  if (!CopyText(name, nameSize, key)) return Refuse(errorCount);

  char *text = TrimCharacter(equals + 1, ' ');
  // The comment goes before quotes are looked for, so a quote inside it is not taken for a value.
  char *comment = strstr(text, "//");
  if (comment != nullptr) {
    *comment = '\0';
    text = TrimCharacter(text, ' ');
  }
  char *quote = strchr(text, '"');
  // Quotes force text: "12 34" in quotes is five characters, while unquoted it is the two bytes
  // 0x12 and 0x34.
  if (quote != nullptr) {
    char *closing = strchr(quote + 1, '"');
    if (closing == nullptr) return Refuse(errorCount);
    *closing = '\0';
    if (!CopyText((char *)value, valueSize, quote + 1)) return Refuse(errorCount);
    *kind = kDataBlockText;
    *byteCount = (uint32_t)strlen(quote + 1);
    return 1;
  }
  // Bytes when every blank-separated piece is one or two hex digits.
  uint32_t pieces = 0;
  // This pass only checks and counts, so no byte is stored before the whole list is known to be
  // valid. A 1F 03 gives three bytes; 1F 123 is text, because 123 has three digits.
  bool bytes = true;
  for (const char *p = text; *p;) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) break;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    if (!IsHexPiece(start, (size_t)(p - start))) bytes = false;
    pieces++;
  }
  if (bytes && pieces > 0) {
    if (pieces > kDataBlockMaxBytes) {
      ConsolePrint(kLevelVerbose1, "Syntax Error: Data Block [%d] exceeds maximum [%d]! \n", (int)pieces,
                   (int)kDataBlockMaxBytes);
      return Refuse(errorCount);
    }
    // Tested before the storing loop, which has no bound of its own.
    if (pieces > valueSize) return Refuse(errorCount);
    uint32_t n = 0;
    for (char *p = text; *p;) {
      while (*p == ' ' || *p == '\t') p++;
      if (!*p) break;
      // strtoul moves p past the piece, which is what advances the loop. Two hex digits at most
      // always fit the byte.
      value[n++] = (uint8_t)strtoul(p, &p, 16);
    }
    *kind = kDataBlockBytes;
    *byteCount = n;
    return 1;
  }
  // An empty value has no pieces and also ends up here, as text with a count of 0. The count
  // leaves out the terminator.
  if (!CopyText((char *)value, valueSize, text)) return Refuse(errorCount);
  *kind = kDataBlockText;
  *byteCount = (uint32_t)strlen(text);
  return 1;
}
