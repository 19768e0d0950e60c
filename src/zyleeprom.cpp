// EEPROM size detection, image-or-device word access, and the checksums of
// the manageability areas and firmware blocks kept in an adapter's EEPROM.
#include "src/zyleeprom.h"

namespace {

// Sizes in this file count 16-bit words. The trial begins at 32,768 words and halves from there;
// it gives up once a candidate drops to 64, so 128 is the last one tried.
constexpr uint32_t kFirstCandidate = 0x8000;
constexpr uint32_t kSmallestCandidate = 64;
// Probes run while they are above 31, so the smallest is 32 and reads word 31.
constexpr uint32_t kSmallestProbe = 31;
constexpr uint16_t kMarker = 0xA5A5;
constexpr uint32_t kErasedWord = 0xFFFF;

constexpr uint32_t kAsf1MinimumWords = 256;
// An odd number of bytes: 183 whole words and the low byte of one more.
constexpr uint32_t kAsf1Bytes = 367;
constexpr uint32_t kAsf2MinimumWords = 496;
constexpr uint32_t kAsf2PointerWord = 248;
constexpr uint32_t kAsf2FixedFirst = 256;
// Inclusive: the fixed part is words 256 through 400, which makes 145 words.
constexpr uint32_t kAsf2FixedLast = 400;
constexpr uint32_t kAsf2BlockWords = 92;
constexpr uint32_t kFlashBlockMinimumWords = 511;
constexpr uint32_t kPointerBlockMinimumWords = 511;

struct Crc8Table {
  uint8_t entry[256];
};

// Each entry is its index put through eight shift steps, high bit first, with 0x07 folded in
// whenever a 1 falls out at the top. Index 0x01 shifts seven times to 0x80; the eighth step drops
// that bit and leaves 0x07.
constexpr Crc8Table MakeCrc8Table() {
  Crc8Table table = {};
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t crc = (uint8_t)i;
    for (int bit = 0; bit < 8; ++bit) crc = (uint8_t)((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    table.entry[i] = crc;
  }
  return table;
}
constexpr Crc8Table kCrc8 = MakeCrc8Table();

ZYL_STATUS IndexBad() { return ZylStatus(kZylWordEepromIndexBad); }
ZYL_STATUS ReadFailed() { return ZylStatus(kZylWordEepromReadFailed); }
ZYL_STATUS CalculateFailed() {
  return ZylStatus(kZylWordManageabilityCrc);
}
ZYL_STATUS WriteFailure() { return ZylStatus(kZylWordEepromWriteFailure); }

// The shift is done in int, so the cast has to cut the bits above 16: 0x1234 becomes 0x3412.
uint16_t Swap(uint16_t word) { return (uint16_t)(word << 8 | word >> 8); }

// Words the checks may reach: the image's, or the device's.
uint32_t WorkingSize(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count) {
  // An image answers for itself and the device is not asked. A failed size query gives 0, which is
  // below the fixed minimums the callers test, so they refuse before reading a word.
  if (image != nullptr) return count;
  uint32_t size = 0;
  if (ZylGetEepromSize(adapter, &size) != kZylSuccess) return 0;
  return size;
}

ZYL_STATUS ReadWord(ZYL_ADAPTER *adapter, uint64_t index, const uint16_t *image, uint32_t count, uint16_t *value) {
  // The index is 64-bit because callers form it from a block start plus an offset. Past 32 bits it
  // is refused; a plain cast would turn 0x100000000 into word 0 and read the wrong place.
  if (index > UINT32_MAX) return IndexBad();
  return _ZylReadImageOrEepromWord(adapter, (uint32_t)index, image, count, value);
}

// CRC-8 of `words` words from `first`, low byte then high byte of each.
ZYL_STATUS CrcOfWords(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count, uint64_t first, uint64_t words,
                      uint8_t *crc) {
  // The running value stays local, so *crc changes only on success. A count of zero words gives 0.
  uint8_t c = 0;
  // The sum is 64-bit and cannot wrap. An image range that runs past count is not refused here: it
  // takes the loop below, whose read stops with the index status at the first word outside.
  if (image != nullptr && first + words <= count) {
    // Wholly inside the caller's image: no per-word bounds or EEPROM path.
    for (const uint16_t *p = image + first, *end = p + words; p != end; ++p)
      c = kCrc8.entry[kCrc8.entry[c ^ (uint8_t)*p] ^ (uint8_t)(*p >> 8)];
    *crc = c;
    return kZylSuccess;
  }
  for (uint64_t k = 0; k < words; ++k) {
    uint16_t word = 0;
    ZYL_STATUS status = ReadWord(adapter, first + k, image, count, &word);
    if (status != kZylSuccess) return status;
    c = ZylCrc8Update(c, (uint8_t)word);
    c = ZylCrc8Update(c, (uint8_t)(word >> 8));
  }
  *crc = c;
  return kZylSuccess;
}

}  // namespace

// One byte step of the CRC. Start from 0 and pass each result into the next call; byte 0x01 from 0
// gives entry 1, which is 0x07. Both operands are 8 bits wide, so the index stays within the
// table.
uint8_t ZylCrc8Update(uint8_t crc, uint8_t byte) { return kCrc8.entry[crc ^ byte]; }

// ------------------------------------------------------------ size detection
ZYL_STATUS _ZylGenericDetectEepromSize(ZYL_ADAPTER *adapter, uint32_t *size, uint32_t reachWords) {
  ZylMaskedDebugPrint(kZylTraceEepromSize, "Entering _ZylGenericDetectEepromSize\n");
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  if (size == nullptr) return kZylInvalidParameter;
  // The trial starts at the largest candidate whose last word the caller's
  // access path reaches. Started below the first candidate, it settles no
  // size when the marker fills that candidate (the part may be larger
  // still) or is never seen (the part ignores words past its end, and is
  // smaller than the last candidate tried or is not reached at all).
  uint32_t candidate = kFirstCandidate;
  while (candidate > reachWords && candidate / 2 > kSmallestCandidate) candidate /= 2;
  // With a reach of 10,000 words the start is 8,192. The first candidate is remembered because
  // filling it proves the size only when it is also the largest candidate of the full trial.
  const uint32_t first = candidate;
  const bool startedLower = first < kFirstCandidate;
  // The test relies on a small part repeating through the address range. For a 4,096-word part
  // tried at 32,768, the marker lands in word 4,095; words 32,767, 16,383, 8,191 and 4,095 all
  // show it, word 2,047 does not, and the size is 2 * 2,048 = 4,096.
  for (;;) {
    ZylMaskedDebugPrint(kZylTraceEepromWords, "Testing for a %d word EEPROM\n", (int)candidate);
    // The record takes the candidate as its size before the accesses, so that the candidate's last
    // word counts as inside the part while it is tested.
    adapter->EepromInfo.SizeInWords = candidate;
    *size = candidate;
    uint32_t last = candidate - 1;
    // Only a word that was read can be put back.
    uint16_t saved = 0;
    ZYL_STATUS status = ZylReadEeprom16(adapter, last, &saved);
    if (status == kZylSuccess) status = ZylWriteEeprom16(adapter, last, kMarker);
    if (status != kZylSuccess) return status;
    // If each probe down to word 31 shows the marker, this starting value stands and the size is
    // the candidate.
    uint32_t found = candidate;
    for (uint32_t probe = candidate; probe > kSmallestProbe; probe /= 2) {
      uint16_t value = 0;
      status = ZylReadEeprom16(adapter, probe - 1, &value);
      // Leaves the loop instead of returning, so that the overwritten word is still put back
      // below.
      if (status != kZylSuccess) break;
      if (value != kMarker) {
        // The first probe without the marker ends the search. When that is the candidate's own
        // last word, the write did not take and found becomes twice the candidate, which sends the
        // trial on to the next smaller one.
        found = 2 * probe;
        ZylMaskedDebugPrint(kZylTraceEepromWords, "Size is %d word\n", (int)found);
        break;
      }
    }
    // The marker went to the candidate's last word: that word gets its value
    // back, while accesses to it are still allowed.
    ZYL_STATUS restored = ZylWriteEeprom16(adapter, last, saved);
    // A probe's failure takes precedence over the restore's; a failed restore is reported when the
    // probes went well.
    if (status == kZylSuccess) status = restored;
    if (status != kZylSuccess) return status;
    adapter->EepromInfo.SizeInWords = found;
    *size = found;
    if (startedLower && candidate == first && found == first) return IndexBad();
    // A size at or below the candidate was settled by aliases. A larger one only says that the
    // marker was not seen.
    if (candidate >= found) return kZylSuccess;
    candidate /= 2;
    if (candidate <= kSmallestCandidate) return startedLower ? IndexBad() : kZylSuccess;
  }
}

// ------------------------------------------------------------ word access
ZYL_STATUS _ZylEepromWordAccess(ZYL_ADAPTER *adapter) {
  // A failed size query counts as success here, as does any size but 0. Only a size of 0 leads to
  // the trial read of word 0, whose status is the answer.
  uint32_t size = 0;
  if (ZylGetEepromSize(adapter, &size) != kZylSuccess || size != 0) return kZylSuccess;
  uint16_t word = 0;
  return ZylReadEeprom16(adapter, 0, &word);
}

ZYL_STATUS _ZylReadImageOrEepromWord(ZYL_ADAPTER *adapter, uint32_t index, const uint16_t *image, uint32_t count,
                                     uint16_t *value) {
  if (value == nullptr) return kZylInvalidParameter;
  // Without an image count is ignored, and the bounds are left to the device read.
  if (image == nullptr) return ZylReadEeprom16(adapter, index, value);
  if (index >= count) return IndexBad();
  *value = image[index];
  return kZylSuccess;
}

// The counterpart of the read above, with the same choice between image and device. An index
// outside the image leaves it unchanged.
ZYL_STATUS _ZylWriteImageOrEepromWord(ZYL_ADAPTER *adapter, uint32_t index, uint16_t *image, uint32_t count,
                                      uint16_t value) {
  if (image == nullptr) return ZylWriteEeprom16(adapter, index, value);
  if (index >= count) return IndexBad();
  image[index] = value;
  return kZylSuccess;
}

// ------------------------------------------------------------ ASF1
ZYL_STATUS _ZylCalculateAsf1Crc(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count, uint32_t startByte,
                                uint8_t *crc) {
  if (crc == nullptr || WorkingSize(adapter, image, count) < kAsf1MinimumWords) return kZylInvalidParameter;
  // The end is 64-bit so that a start near the top of the 32-bit range does not wrap and end the
  // loop at once.
  uint64_t end = (uint64_t)startByte + kAsf1Bytes;
  uint8_t c = 0;
  // Walks two bytes at a time and takes the low byte first, so startByte is expected to be even.
  // From byte 0, the last offset is 366: word 183.
  for (uint64_t offset = startByte; offset < end; offset += 2) {
    uint16_t word = 0;
    ZYL_STATUS status = ReadWord(adapter, offset / 2, image, count, &word);
    if (status != kZylSuccess) return status;
    c = ZylCrc8Update(c, (uint8_t)word);
    // The covered length is odd, so the last word gives its low byte alone; its high byte is not
    // part of the CRC.
    if (offset + 1 < end) c = ZylCrc8Update(c, (uint8_t)(word >> 8));
  }
  *crc = c;
  return kZylSuccess;
}

// The CRC sits in the high byte of crcWord, and the low byte belongs to something else, so an
// update keeps it: stored 0x1234 with CRC 0xAB becomes 0xAB34. An update value other than 1 means
// compare.
ZYL_STATUS _ZylValidateAsf1Crc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t crcWord,
                               uint32_t startByte, uint8_t update) {
  uint16_t stored = 0;
  ZYL_STATUS status = _ZylReadImageOrEepromWord(adapter, crcWord, image, count, &stored);
  if (status != kZylSuccess) return status;
  uint8_t crc = 0;
  status = _ZylCalculateAsf1Crc(adapter, image, count, startByte, &crc);
  if (status != kZylSuccess) return status;
  if (update == 1) return _ZylWriteImageOrEepromWord(adapter, crcWord, image, count, (uint16_t)(crc << 8 | (stored & 0xFF)));
  if (crc != (stored >> 8)) return ZylStatus(kZylWordAsf1CrcBad);
  return kZylSuccess;
}

// ------------------------------------------------------------ ASF2
ZYL_STATUS _ZylCalculateAsf2Checksum(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count, uint32_t blockStart,
                                     uint16_t *checksum) {
  // The minimum is for the area as a whole. The reads below check the indexes of the block itself.
  if (checksum == nullptr || WorkingSize(adapter, image, count) < kAsf2MinimumWords) return kZylInvalidParameter;
  uint16_t sum = 0;
  for (uint32_t i = kAsf2FixedFirst; i <= kAsf2FixedLast; ++i) {
    uint16_t word = 0;
    ZYL_STATUS status = ReadWord(adapter, i, image, count, &word);
    if (status != kZylSuccess) return status;
    // Words are added with their bytes swapped, modulo 2^16. The result is the negated sum, so
    // adding it brings the total to 0: a sum of 0x1234 gives 0xEDCC.
    sum = (uint16_t)(sum + Swap(word));
  }
  for (uint64_t i = blockStart; i < (uint64_t)blockStart + kAsf2BlockWords; ++i) {
    uint16_t word = 0;
    ZYL_STATUS status = ReadWord(adapter, i, image, count, &word);
    if (status != kZylSuccess) return status;
    sum = (uint16_t)(sum + Swap(word));
  }
  *checksum = (uint16_t)(0 - sum);
  return kZylSuccess;
}

// The pointer and the checksum are both stored byte-swapped. A pointer word of 0x9601 names block
// 0x0196, which is word 406, and its checksum follows the 92 covered words at 498. The two unnamed
// parameters are not used.
ZYL_STATUS _ZylValidateAsf2Checksum(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t, uint32_t,
                                    uint8_t update) {
  uint16_t pointer = 0;
  if (_ZylReadImageOrEepromWord(adapter, kAsf2PointerWord, image, count, &pointer) != kZylSuccess) return ReadFailed();
  uint32_t blockStart = Swap(pointer);
  if (blockStart == 0) return kZylSuccess;  // no ASF2 area
  // 0xFFFF reads the same swapped or not, so an erased pointer can be tested after the swap.
  if (blockStart == kErasedWord) return ReadFailed();
  if (WorkingSize(adapter, image, count) < blockStart + kAsf2BlockWords) return IndexBad();
  uint16_t checksum = 0;
  if (_ZylCalculateAsf2Checksum(adapter, image, count, blockStart, &checksum) != kZylSuccess) return CalculateFailed();
  uint32_t checksumWord = blockStart + kAsf2BlockWords;
  // Swapped again for storing, since the sum was taken over swapped words. A failed write answers
  // with its own status here.
  if (update == 1) return _ZylWriteImageOrEepromWord(adapter, checksumWord, image, count, Swap(checksum));
  uint16_t stored = 0;
  if (_ZylReadImageOrEepromWord(adapter, checksumWord, image, count, &stored) != kZylSuccess) return ReadFailed();
  if (stored != Swap(checksum)) return ZylStatus(kZylWordAsf2ChecksumBad);
  return kZylSuccess;
}

// ------------------------------------------------------------ block with its CRC in its first word
ZYL_STATUS _ZylCalculateFlashBlockCrc(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count,
                                      uint32_t pointerWord, uint8_t *crc, uint32_t *blockStart) {
  // The minimum applies to the image when there is one, while the device's size decides below
  // where the pointer word is read.
  uint32_t size = WorkingSize(adapter, image, count);
  if (size < kFlashBlockMinimumWords || crc == nullptr || blockStart == nullptr) return kZylInvalidParameter;
  uint16_t pointer = 0;
  ZYL_STATUS status;
  // Where the pointer word lives is the device's layout, even for an image.
  uint32_t deviceSize = WorkingSize(adapter, nullptr, 0);
  if (pointerWord < deviceSize) {
    status = _ZylReadImageOrEepromWord(adapter, pointerWord, image, count, &pointer);
  } else {
    // The pointer word lies in the flash: its bytes must be inside it.
    uint32_t flashSize = 0;
    ZylGetFlashSize(adapter, &flashSize);
    // Done in 64 bits, this also guarantees that the byte offset pointerWord * 2 in the next read
    // fits 32 bits. A flash size left at 0 refuses any pointer word.
    if ((uint64_t)pointerWord * 2 + 2 > flashSize) return kZylInvalidParameter;
    status = ZylReadFlash16(adapter, pointerWord * 2, &pointer);
    // A pointer read from the flash names a block of the device's EEPROM.
    if (status == kZylSuccess && pointer >= deviceSize) pointer = 0;
  }
  if (status != kZylSuccess) return CalculateFailed();
  *blockStart = pointer;
  // Success without a CRC: *crc is left alone, and the caller must look at *blockStart before
  // using it.
  if (pointer == 0 || pointer == kErasedWord) return kZylSuccess;
  uint16_t first = 0;
  if (_ZylReadImageOrEepromWord(adapter, pointer, image, count, &first) != kZylSuccess) return CalculateFailed();
  // The first word holds the length in its low byte and the CRC in its high byte. The length
  // counts that word too: 0xAB05 means five words, the first included.
  uint32_t length = first & 0xFF;
  if ((uint64_t)pointer + length > size) return CalculateFailed();
  uint8_t c = 0;
  for (uint32_t k = 0; k < length; ++k) {
    uint16_t word = 0;
    if (_ZylReadImageOrEepromWord(adapter, pointer + k, image, count, &word) != kZylSuccess) return CalculateFailed();
    c = ZylCrc8Update(c, (uint8_t)word);
    // Counting the stored CRC would make the result depend on itself, and a freshly written block
    // would not verify. First word 0xAB05 therefore enters as bytes 0x05 and 0x00.
    c = ZylCrc8Update(c, k == 0 ? 0 : (uint8_t)(word >> 8));  // the CRC's own byte counts as 0
  }
  *crc = c;
  return kZylSuccess;
}

// Follows the pointer through the calculation, then checks or rewrites the high byte of the
// block's first word. Failures are folded into the calculate, read or write status, so the cause
// underneath is not passed on.
ZYL_STATUS _ZylValidateFlashBlockCrc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t pointerWord,
                                     uint8_t update) {
  uint8_t crc = 0;
  uint32_t blockStart = 0;
  if (_ZylCalculateFlashBlockCrc(adapter, image, count, pointerWord, &crc, &blockStart) != kZylSuccess)
    return CalculateFailed();
  if (blockStart == 0) return kZylSuccess;  // no block
  if (blockStart == kErasedWord) return ReadFailed();
  uint16_t first = 0;
  if (_ZylReadImageOrEepromWord(adapter, blockStart, image, count, &first) != kZylSuccess) return ReadFailed();
  if (update == 1) {
    // The low byte must survive the update: it is the length, and a changed one would make the
    // next calculation cover other words.
    if (_ZylWriteImageOrEepromWord(adapter, blockStart, image, count, (uint16_t)(crc << 8 | (first & 0xFF))) !=
        kZylSuccess)
      return WriteFailure();
    return kZylSuccess;
  }
  if ((first >> 8) != crc) return ZylStatus(kZylWordBlockCrcBad);
  return kZylSuccess;
}

// ------------------------------------------------------------ block with a length word
ZYL_STATUS _ZylCalculatePointerBlockCrc(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count,
                                        uint32_t pointerWord, uint8_t *crc, uint32_t *blockStart) {
  uint32_t size = WorkingSize(adapter, image, count);
  if (size < kPointerBlockMinimumWords || crc == nullptr || blockStart == nullptr) return kZylInvalidParameter;
  uint16_t pointer = 0;
  if (_ZylReadImageOrEepromWord(adapter, pointerWord, image, count, &pointer) != kZylSuccess) return CalculateFailed();
  *blockStart = pointer;
  if (pointer == 0 || pointer == kErasedWord) return kZylSuccess;
  uint16_t length = 0;
  if (_ZylReadImageOrEepromWord(adapter, pointer, image, count, &length) != kZylSuccess) return CalculateFailed();
  // The length leaves out the length word and the CRC word, hence the 2. For a block at 0x100 with
  // length 0x10, the CRC covers words 0x102 to 0x111 and is kept in 0x101.
  if ((uint64_t)pointer + 2 + length > size) return CalculateFailed();
  if (CrcOfWords(adapter, image, count, (uint64_t)pointer + 2, length, crc) != kZylSuccess) return CalculateFailed();
  return kZylSuccess;
}

ZYL_STATUS _ZylValidatePointerBlockCrc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t pointerWord,
                                       uint8_t update) {
  uint8_t crc = 0;
  uint32_t blockStart = 0;
  if (_ZylCalculatePointerBlockCrc(adapter, image, count, pointerWord, &crc, &blockStart) != kZylSuccess)
    return CalculateFailed();
  if (blockStart == 0) return kZylSuccess;  // no block
  if (blockStart == kErasedWord) return ReadFailed();
  uint32_t crcWord = blockStart + 1;
  if (update == 1) {
    // The CRC is written as a whole word with a zero high byte, and the check below compares the
    // whole word, so a stray high byte counts as a mismatch.
    if (_ZylWriteImageOrEepromWord(adapter, crcWord, image, count, crc) != kZylSuccess) return WriteFailure();
    return kZylSuccess;
  }
  uint16_t stored = 0;
  if (_ZylReadImageOrEepromWord(adapter, crcWord, image, count, &stored) != kZylSuccess) return ReadFailed();
  if (stored != crc) return ZylStatus(kZylWordBlockCrcBad);
  return kZylSuccess;
}

// ------------------------------------------------------------ offset block
ZYL_STATUS _ZylCalculateOffsetBlockCrc(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count,
                                       uint32_t blockWord, uint8_t *crc, uint32_t *crcWord) {
  // blockWord is the block's own position, not a word that points to it. A failed read or a length
  // past the end returns its own status, which the validation then replaces.
  uint32_t size = WorkingSize(adapter, image, count);
  if (size < blockWord || crc == nullptr || crcWord == nullptr) return kZylInvalidParameter;
  uint16_t length = 0;
  ZYL_STATUS status = _ZylReadImageOrEepromWord(adapter, blockWord, image, count, &length);
  if (status != kZylSuccess) return status;
  // The length counts its own word, and the CRC follows the last covered word. At 0x40 with length
  // 0x20, words 0x40 to 0x5F are covered and the CRC is in 0x60.
  if ((uint64_t)blockWord + length > size) return IndexBad();
  uint8_t c = 0;
  status = CrcOfWords(adapter, image, count, blockWord, length, &c);
  if (status != kZylSuccess) return status;
  *crc = c;
  *crcWord = blockWord + length;
  return kZylSuccess;
}

ZYL_STATUS _ZylValidateOffsetBlockCrc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t blockWord,
                                      uint8_t update) {
  uint8_t crc = 0;
  uint32_t crcWord = 0;
  if (_ZylCalculateOffsetBlockCrc(adapter, image, count, blockWord, &crc, &crcWord) != kZylSuccess)
    return CalculateFailed();
  // Reached only for a block at word 0 whose length word is 0, because the sum of the two is 0 in
  // no other case.
  if (crcWord == 0) return kZylSuccess;
  if (crcWord == kErasedWord) return ReadFailed();
  uint16_t stored = 0;
  if (_ZylReadImageOrEepromWord(adapter, crcWord, image, count, &stored) != kZylSuccess) return ReadFailed();
  // The CRC goes in the high byte and the low byte must be 0: CRC 0x5C is stored as 0x5C00.
  uint16_t expected = (uint16_t)(crc << 8);
  if (update == 1) {
    if (_ZylWriteImageOrEepromWord(adapter, crcWord, image, count, expected) != kZylSuccess) return WriteFailure();
    return kZylSuccess;
  }
  if (stored != expected) return ZylStatus(kZylWordFirmwareCrcBad);
  return kZylSuccess;
}

ZYL_STATUS _ZylReadAddressWords(ZYL_ADAPTER *adapter, uint32_t first, uint8_t *address, bool highFirst) {
  for (uint32_t k = 0; k < 3; ++k) {
    uint16_t word = 0;
    ZYL_STATUS status = ZylReadEeprom16(adapter, first + k, &word);
    if (status != 0) return status;
    // A word of 0x2211 gives bytes 0x11, 0x22, or 0x22, 0x11 with highFirst. After a failed read,
    // the pairs of the earlier words are already in address.
    address[2 * k + (highFirst ? 1 : 0)] = (uint8_t)word;
    address[2 * k + (highFirst ? 0 : 1)] = (uint8_t)(word >> 8);
  }
  return 0;
}

ZYL_STATUS _ZylWriteAddressWords(ZYL_ADAPTER *adapter, uint32_t first, const uint8_t *address, bool highFirst) {
  ZYL_STATUS failed = 0;
  for (uint32_t k = 0; k < 3; ++k) {
    const uint8_t low = address[2 * k + (highFirst ? 1 : 0)], high = address[2 * k + (highFirst ? 0 : 1)];
    ZYL_STATUS status = ZylWriteEeprom16(adapter, first + k, (uint16_t)(high << 8 | low));
    // Keeps the first failure and carries on with the remaining words.
    if (status != 0 && failed == 0) failed = status;
  }
  return failed;
}
