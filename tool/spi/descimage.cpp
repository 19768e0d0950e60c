/*
 * Changes a descriptor bit and moves record chains in flash, measures the flash image and parses
 * name=value lines. The flash helpers read through SpiRead and write through WriteBufferToFlash.
 * UpdateFlashRecordById needs g_TotalFlashMemorySize set beforehand, because it bounds each step
 * along a chain. GetImageSize keeps one flag, so that its region listing prints at most once per
 * run. ParseDataBlockLine stands apart: it works on text alone and touches no flash.
 */
#include "tool/spi/descimage.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/write.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {

constexpr uint32_t kRecordHeaderSize = sizeof(FlashRecordHeader);
constexpr uint8_t kRecordMarker[4] = {0x01, 0xFF, 0xFF, 0xFF};
constexpr uint32_t kLineLimit = 511;

bool ImageSizeListed;

int32_t ReadDword(uint32_t address, uint32_t *value) {
  uint8_t b[4];
  int32_t status = SpiRead(address, b, 4, 0, 0);
  if (status == 0) *value = ReadLe32(b);
  return status;
}

// Low byte first, the order ReadLe32 expects: 0x00000080 becomes 80 00 00 00.
void PutLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

int32_t MapAccess(SpiRangeAccess access) { return SpiRangeAccessStatus(access, kStatusNoWriteAccess); }

// One header of a record chain. A header that cannot be read, or that would
// not lie wholly inside the flash, ends the chain: the walk never leaves the
// flash nor wraps around the address space.
bool ReadRecordHeader(uint64_t address, FlashRecordHeader *header) {
  if (address + kRecordHeaderSize > g_TotalFlashMemorySize) return false;
  uint8_t b[kRecordHeaderSize];
  if (SpiRead((uint32_t)address, b, kRecordHeaderSize, 0, 0) != 0) return false;
  // Erased flash reads as FF and so fails on the marker's first byte, 01; a blank area therefore
  // ends the chain.
  if (memcmp(b, kRecordMarker, sizeof kRecordMarker) != 0) return false;
  memcpy(header->Marker, b, 4);
  header->Id = (uint16_t)(b[4] | b[5] << 8);
  header->Length = (uint16_t)(b[6] | b[7] << 8);
  return true;
}

// Length counts only the data after the 8-byte header: a record at 0x1000 with Length 0x20 is
// followed by one at 0x1028. Even a zero Length moves on by 8, so a walk cannot stall.
uint64_t NextRecord(uint64_t address, const FlashRecordHeader &header) {
  return address + kRecordHeaderSize + header.Length;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int CountError(int32_t *errorCount) {
  if (errorCount != nullptr) (*errorCount)++;
  return 0;
}

// One or two hex digits pass, so A and 0F are bytes, while 123 and 0x1F turn the value into text.
bool IsHexPiece(const char *piece, size_t length) {
  if (length == 0 || length > 2) return false;
  for (size_t i = 0; i < length; i++)
    if (!isxdigit((unsigned char)piece[i])) return false;
  return true;
}

}  // namespace

// Rewrites the whole dword with one bit changed, so that the other 31 bits survive, then reads it
// back and returns 1 if it differs. The signature and write access are checked first, so a failed
// check leaves the flash unmodified.
int32_t UpdateAltDisableBit(void) {
  FlashPartRecord component;
  if (SpiGetFlashDeviceInfo(0, &component) != 0) return kStatusNoDeviceInfo;
  uint32_t descriptor = (uint32_t)GlobalContext.DescriptorOffset;
  int32_t status = MapAccess(SpiCheckRangeAccess(descriptor, 4, 0));
  if (status != 0) return status;
  uint32_t signature;
  if (ReadDword(descriptor, &signature) != 0) return kStatusSignatureRead;
  if (signature != kDescriptorSignature) {
    ConsolePrint(kLevelError, "\tSignature: INVALID! No more information can be displayed.\n\n");
    return kStatusBadSignature;
  }
  status = MapAccess(SpiCheckRangeAccess(kAltDisableOffset, 4, 1));
  if (status != 0) return status;
  uint32_t word;
  if (ReadDword(kAltDisableOffset, &word) != 0) return kStatusSignatureRead;
  if (GlobalContext.AltDisableValue != 0)
    word |= kAltDisableBit;
  else
    word &= ~kAltDisableBit;
  uint8_t bytes[4];
  PutLe32(bytes, word);
  status = WriteBufferToFlash(bytes, kAltDisableOffset, 4, 0);
  if (status != 0) return status;
  uint32_t check;
  if (ReadDword(kAltDisableOffset, &check) != 0) return kStatusSignatureRead;
  if (check != word) return 1;
  ConsolePrint(kLevelNormal, "Jov ALT DISABLE update verified. \n");
  return 0;
}

// Takes the highest limit among the present regions, whatever their order. A limit field of 0x7FF
// gives 0x7FF000, though the listing shows the region's last byte, 0x7FFFFF.
int32_t GetImageSize(uint32_t *size) {
  bool listing = VerboseMode != 0 && !ImageSizeListed;
  if (listing) ImageSizeListed = true;
  if (size == nullptr) {
    ConsolePrint(kLevelVerbose1, "Input parameter \"pImageSize\" in GetImageSize was not initialized \n");
    return kStatusUnexpected;
  }
  uint32_t descriptor = (uint32_t)GlobalContext.DescriptorOffset;
  uint32_t signature, flmap0;
  if (ReadDword(descriptor, &signature) != 0) return kStatusSignatureRead;
  if (signature != kDescriptorSignature) return kStatusBadSignature;
  if (ReadDword(descriptor + 4, &flmap0) != 0) return kStatusMapRead;

  uint32_t regions = FlmapRegionCount(flmap0);
  uint32_t end = 0;
  if (regions > (uint32_t)FlashRegionCount) {
    end = g_TotalFlashMemorySize;
  } else {
    uint32_t regionBase = FlmapRegionBase(flmap0);
    for (uint32_t n = 0; n < regions && n < kDescriptorRegionCount; n++) {
      uint32_t word;
      // An unreadable entry is skipped, so the result covers only the regions that could be read.
      if (ReadDword(regionBase + 4 * n, &word) != 0) continue;
      uint32_t base = RegionWordBase13(word), limit = RegionWordLimit13(word);
      bool present = limit >= base;
      const char *name = SpiRegionNames[n].ImageSize;
      if (listing && name != nullptr) {
        ConsolePrint(kLevelVerbose1, "   %-10s - ", name);
        if (present)
          ConsolePrint(kLevelVerbose1, "Base: 0x%06X, Limit: 0x%06X \n", base * kSpiPageSize,
                       limit * kSpiPageSize | 0xFFF);
        else
          ConsolePrint(kLevelWarning, "Not present \n");
      }
      // Reported as the limit address: the start of the highest region's last page.
      if (present && limit * kSpiPageSize > end) end = limit * kSpiPageSize;
    }
  }
  if (listing) ConsolePrint(kLevelVerbose1, "   Image limit address: 0x%X  \n", end);
  *size = end;
  return 0;
}

// Makes room for a record's new length by moving the records behind it; the record's own header
// and data are not written here. *address ends up at the first record with the id, or at the end
// of the chain when the id is absent, which also returns 0.
int32_t UpdateFlashRecordById(uint32_t *address, uint16_t id, uint16_t newLength) {
  if (address == nullptr) return kStatusInternal;
  // Positions are 64-bit so that adding a header and Length cannot wrap past 4 GiB and pass the
  // bounds test.
  uint64_t at = *address;
  FlashRecordHeader header;
  for (;;) {
    if (!ReadRecordHeader(at, &header)) {
      *address = (uint32_t)at;  // the chain's free end
      return 0;
    }
    if (header.Id == id) break;
    at = NextRecord(at, header);
  }
  *address = (uint32_t)at;
  if (header.Length == newLength) return 0;

  uint64_t next = NextRecord(at, header);
  uint64_t chainEnd = next;
  FlashRecordHeader later;
  while (ReadRecordHeader(chainEnd, &later)) chainEnd = NextRecord(chainEnd, later);
  if (chainEnd > g_TotalFlashMemorySize) chainEnd = g_TotalFlashMemorySize;
  if (chainEnd < next) return 0;  // the record itself runs past the flash

  // The records after this one move to follow its new length. When it
  // shrinks, the bytes they leave behind are written blank, so that no old
  // byte is later taken for a header.
  uint64_t tail = chainEnd - next;
  // With a header at 0x1000, Length 0x20 shrinking to 0x10 and the chain ending at 0x1100, next is
  // 0x1028, tail 0xD8, vacated 0x10, span 0xE8 and target 0x1018, so the write ends at 0x1100
  // again.
  uint64_t vacated = header.Length > newLength ? header.Length - newLength : 0;
  uint64_t span = tail + vacated;
  if (span == 0) return 0;
  uint64_t target = at + kRecordHeaderSize + newLength;
  if (target + span > g_TotalFlashMemorySize) return kStatusUnexpected;
  // The old and new places can overlap, so the whole tail is held in memory before the first
  // write.
  uint8_t *buffer = (uint8_t *)malloc((size_t)span);
  if (buffer == nullptr) return kStatusNoMemory;
  memset(buffer, 0xFF, (size_t)span);
  int32_t status = tail != 0 ? SpiRead((uint32_t)next, buffer, (uint32_t)tail, 0, 0) : 0;
  if (status == 0) status = WriteBufferToFlash(buffer, (uint32_t)target, (uint32_t)span, 0);
  free(buffer);
  return status;
}

// Returns 1 on success, or 0 with *errorCount raised. The name is copied before the value is
// examined, so a failed line can still have changed it. Text results report a byte count of 0;
// byte results get no terminator, so their length is only in *byteCount.
int32_t ParseDataBlockLine(const char *line, char *name, uint32_t nameSize, char *value, uint32_t valueSize,
                           int32_t *errorCount, int32_t *kind, uint32_t *byteCount) {
  if (line == nullptr || name == nullptr || value == nullptr || kind == nullptr || byteCount == nullptr ||
      nameSize == 0 || valueSize == 0)
    return CountError(errorCount);
  char work[kLineLimit + 1];
  size_t length = strnlen(line, kLineLimit);
  memcpy(work, line, length);
  work[length] = '\0';
  char *equals = strchr(work, '=');
  if (equals == nullptr) return CountError(errorCount);
  *equals = '\0';

  char *nameText = TrimCharacter(TrimCharacter(work, ' '), '"');
  if (SafeStrcpy(name, nameSize, nameText) != 0) return CountError(errorCount);

  char *valueText = TrimCharacter(equals + 1, ' ');
  if (char *comment = strstr(valueText, "//")) {
    *comment = '\0';
    valueText = TrimCharacter(valueText, ' ');
  }

  // Quotes force text even for digits, so a quoted 12 34 stays a string. Whatever stands before
  // the opening quote or after the closing one is dropped.
  char *quote = strchr(valueText, '"');
  if (quote != nullptr) {
    char *closing = strchr(quote + 1, '"');
    if (closing == nullptr) return CountError(errorCount);
    *closing = '\0';
    if (SafeStrcpy(value, valueSize, quote + 1) != 0) return CountError(errorCount);
    *kind = kDataBlockText;
    *byteCount = 0;
    return 1;
  }

  // Hexadecimal bytes separated by blanks, or else plain text.
  uint8_t bytes[kDataBlockMaxBytes];
  uint32_t count = 0;
  bool allHex = true;
  for (const char *p = valueText; *p != '\0';) {
    while (IsBlank(*p)) p++;
    if (*p == '\0') break;
    const char *piece = p;
    while (*p != '\0' && !IsBlank(*p)) p++;
    size_t pieceLength = (size_t)(p - piece);
    if (!IsHexPiece(piece, pieceLength)) {
      allHex = false;
      break;
    }
    if (count == kDataBlockMaxBytes) {
      ConsolePrint(kLevelVerbose1, "Syntax Error: Data Block [%d] exceeds maximum [%d]! \n", (int)count + 1,
                   (int)kDataBlockMaxBytes);
      return CountError(errorCount);
    }
    char digits[3] = {piece[0], pieceLength > 1 ? piece[1] : '\0', '\0'};
    bytes[count++] = (uint8_t)strtoul(digits, nullptr, 16);
  }
  // One piece that is not hex makes the whole value text, so 12 34 xyz is copied in full.
  if (!allHex) {
    if (SafeStrcpy(value, valueSize, valueText) != 0) return CountError(errorCount);
    *kind = kDataBlockText;
    *byteCount = 0;
    return 1;
  }
  // An empty value arrives here with a count of 0 and is returned as zero bytes.
  if (count > valueSize) return CountError(errorCount);
  memcpy(value, bytes, count);
  *kind = kDataBlockBytes;
  *byteCount = count;
  return 1;
}
