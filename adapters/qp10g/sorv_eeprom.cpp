// The 1,024-word EEPROM behind the command and data registers: word access,
// the section table, section signatures, the section 2 software checksum,
// the MAC address and image writes.
#include <string.h>

#include "adapters/qp10g/sorv_i.h"
#include "src/zylchecksum.h"
#include "src/zyleeprom.h"

using namespace sorv;

// Moves 16-bit words to and from the EEPROM by checking the offset, starting a command and polling
// until it ends. The layout is worked out on first use from the section table and the section
// length words, then cached in the adapter's private block, where the offset check and section
// lookups find it. The signature, MAC address and checksum handled here are found relative to the
// start of section 2. Image writes patch the MAC words first and finish by updating the checksum.
static ZYL_STATUS IndexBad(void) { return ZylStatus(kZylWordEepromIndexBad); }
static ZYL_STATUS ImageBad(void) { return ZylStatus(kZylWordEepromImageBad); }

static ZylSorvEepromLayout *Layout(ZYL_ADAPTER *adapter) { return &_ZylSorvPrivate(adapter)->Eeprom; }

static uint16_t Section2(ZYL_ADAPTER *adapter) { return (uint16_t)_ZylSorvGetEepromSectionStartOffset(adapter, 2); }

// Starts a command and polls its bit until the hardware clears it.
static ZYL_STATUS RunCommand(ZYL_ADAPTER *adapter, uint32_t command, uint32_t bit) {
  // The bit that starts the command is also the one polled. The wait is at most kEepromPollLimit
  // rounds of 10 microseconds, with a pause before each read.
  _ZylSorvWrite(adapter, kEepromCommand, command);
  uint32_t value = 0;
  for (uint32_t i = 0; i < kEepromPollLimit; ++i) {
    ZylDelayMicroseconds(10);
    value = _ZylSorvRead(adapter, kEepromCommand);
    if ((value & bit) == 0) return 0;
  }
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Eeprom command is in progress, Read Command: 0x%x\n", value);
  return _ZylSorvTimeout();
}

// Works out the layout first if needed, because Size is 0 until then and every offset would be
// refused. With 1,024 words, offset 1023 passes and 1024 does not.
static ZYL_STATUS CheckOffset(ZYL_ADAPTER *adapter, uint32_t offset) {
  if (!Layout(adapter)->TableRead) _ZylSorvInitEepromLayout(adapter);
  if (offset >= Layout(adapter)->Size) {
    ZylMaskedDebugPrint(kSorvDebugEeprom, "Invalid word offset: 0x%x\n", offset);
    return IndexBad();
  }
  return 0;
}

// The data register is read only after the read command has finished. On failure the caller's
// value is left untouched.
ZYL_STATUS _ZylSorvReadEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvReadEeprom16 ...\n");
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = CheckOffset(adapter, offset);
  if (status == 0) status = RunCommand(adapter, (offset & kEepromOffsetMask) | kEepromRead, kEepromRead);
  if (status != 0) return status;
  *value = (uint16_t)_ZylSorvRead(adapter, kEepromData);
  return 0;
}

ZYL_STATUS _ZylSorvWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvWriteEeprom16 ...\n");
  ZYL_STATUS status = CheckOffset(adapter, offset);
  if (status != 0) return status;
  // The data register must be loaded before the command starts, since the command stores what it
  // holds.
  _ZylSorvWrite(adapter, kEepromData, value);
  return RunCommand(adapter, (offset & kEepromOffsetMask) | kEepromWrite, kEepromWrite);
}

// A failed read keeps the previous value: the table is worked out from what
// could be read.
static uint16_t ReadOr(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *last) {
  uint16_t value = 0;
  if (ZylReadEeprom16(adapter, offset, &value) == 0) *last = value;
  return *last;
}

ZYL_STATUS _ZylSorvInitEepromLayout(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvInitEepromLayout ...\n");
  ZylSorvEepromLayout *l = Layout(adapter);
  if (l->TableRead) return 0;
  // TableRead and Size are set before any word is read, because a read that passes through
  // CheckOffset would otherwise start this function again, or be refused against a size of 0.
  l->TableRead = 1;
  l->Size = kEepromWords;
  uint16_t last = 0;
  uint16_t *s = l->SectionStart;
  if (s[0] == 0) {
    // The low byte of the table word gives a count, doubled when its flag is set, and section 1
    // starts after 4 words per count plus one. A count of 3 gives 13, or 25 when doubled.
    uint32_t b = ReadOr(adapter, kSectionTableWord, &last) & 0xFF;
    uint32_t n = b & kSectionTableCountMask;
    if ((b & kSectionTableDouble) != 0) n *= 2;
    s[0] = (uint16_t)(4 * n + 1);
  }
  uint32_t acc = 0;
  for (int i = 1; i < 4; ++i) {
    if (s[i] != 0) continue;
    uint16_t w = ReadOr(adapter, s[i - 1] + kLengthWord, &last);
    // Lengths are in units of 4 words, and the repeat field counts extra copies. A section at 13
    // with length 8 and repeat 1 puts the next one at 13 + 4 * 8 * 2 = 77.
    uint32_t length = w & kSectionLengthMask, count = w >> kSectionRepeatShift;
    s[i] = (uint16_t)(s[i - 1] + 4 * length * (count + 1));
    acc += 4 * length;
  }
  if (s[4] == 0) {
    uint16_t w = ReadOr(adapter, s[3] + kLengthWord, &last);
    acc += 4 * (w & kSectionLengthMask);
    s[4] = (uint16_t)(s[3] + acc);
  }
  return 0;
}

ZYL_STATUS _ZylSorvGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvGetEepromSize ...\n");
  if (size == nullptr) return kZylInvalidParameter;
  if (Layout(adapter)->Size == 0) _ZylSorvInitEepromLayout(adapter);
  *size = Layout(adapter)->Size;
  return 0;
}

// Sections are numbered from 1, so section 2 is SectionStart[1]. A number outside 1 to 5 gives 0,
// which a caller cannot tell from an offset.
uint32_t _ZylSorvGetEepromSectionStartOffset(ZYL_ADAPTER *adapter, uint32_t section) {
  if (!Layout(adapter)->TableRead) _ZylSorvInitEepromLayout(adapter);
  if (section < 1 || section > 5) return 0;
  return Layout(adapter)->SectionStart[section - 1];
}

ZYL_STATUS _ZylSorvVerifyEepromSignature(ZYL_ADAPTER *adapter, uint32_t section) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvVerifyEepromSignature ...\n");
  uint16_t expected = section >= 1 && section <= 5 ? kSectionSignature[section - 1] : 0;
  uint16_t word = 0;
  ZylReadEeprom16(adapter, _ZylSorvGetEepromSectionStartOffset(adapter, section) + kSignatureWord, &word);
  return word == expected ? 0 : ImageBad();
}

// Sums kChecksumWords words from the start of section 2. The stored checksum sits just past them,
// so it is not part of its own sum. The sum is handed over even when the status reports a failure.
ZYL_STATUS _ZylSorvCalculateEepromSwChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvCalculateEepromSwChecksum ...\n");
  auto read = [adapter](uint32_t index, uint16_t *word) { return ZylReadEeprom16(adapter, index, word); };
  uint16_t sum = 0;
  ZYL_STATUS status = ZylSumWords(read, Section2(adapter), kChecksumWords, &sum);
  if (checksum != nullptr) *checksum = sum;
  return status;
}

ZYL_STATUS _ZylSorvUpdateEepromSwSignature(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvUpdateEepromSwSignature ...\n");
  return _ZylSorvWriteEeprom16(adapter, Section2(adapter) + kSignatureWord, kSectionSignature[1]);
}

// The signature is written before the sum is taken, so that the checksum matches the section's
// final contents. Word 0 is read only as a probe: if it fails, no checksum is written.
ZYL_STATUS _ZylSorvUpdateEepromSwChecksum(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvUpdateEepromSwChecksum ...\n");
  _ZylSorvUpdateEepromSwSignature(adapter);
  uint16_t word = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, 0, &word);
  if (status != 0) return status;
  uint16_t checksum = 0;
  ZylCalculateEepromChecksum(adapter, &checksum);
  return ZylWriteEeprom16(adapter, Section2(adapter) + kChecksumWords, checksum);
}

// The value of word 0 is not used; reading it first lets an unreadable EEPROM be reported as a
// read failure instead of a checksum mismatch.
ZYL_STATUS _ZylSorvVerifyEepromChecksum(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvVerifyEepromChecksum ...\n");
  uint16_t word = 0;
  if (ZylReadEeprom16(adapter, 0, &word) != 0) return ZylStatus(kZylWordEepromReadFailed);
  uint16_t checksum = 0, stored = 0;
  ZylCalculateEepromChecksum(adapter, &checksum);
  ZylReadEeprom16(adapter, Section2(adapter) + kChecksumWords, &stored);
  if (checksum != stored) return ZylStatus(kZylWordManageabilityCrc);
  return 0;
}

// Gives the address this function uses: the stored one with the function number added to the last
// byte. A stored last byte of 0x10 becomes 0x11 on function 1. The sum wraps within that byte,
// with no carry into mac[4].
ZYL_STATUS ZylSorvReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *mac) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function ZylSorvReadAdapterMacAddress ...\n");
  if (mac == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = _ZylSorvVerifyEepromSignature(adapter, 2);
  if (status == 0) {
    // A failed read is the answer: an address missing a word is no address.
    status = _ZylReadAddressWords(adapter, Section2(adapter) + kMacWord, mac, true);
    if (status != 0) return status;
  }
  // The functions of one controller share the EEPROM address.
  mac[5] = (uint8_t)(mac[5] + _ZylSorvFunction(adapter));
  return status;
}

// The address as the EEPROM holds it, the one the write below stores: no
// function number is added, so that writing back what was read stores the
// same words on every function.
ZYL_STATUS _ZylSorvReadMacAddressFromEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *mac) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvReadMacAddressFromEeprom ...\n");
  if (index != 0) return ZylStatus(kZylWordNotSupported);
  if (mac == nullptr) return kZylInvalidParameter;
  return _ZylReadAddressWords(adapter, Section2(adapter) + kMacWord, mac, true);
}

// The EEPROM holds no part number.
ZYL_STATUS _ZylSorvReadPbaNumber(ZYL_ADAPTER *, uint32_t *) { return ZylStatus(kZylWordNotSupported); }

// Expects the address without a function number, as _ZylSorvReadMacAddressFromEeprom returns it.
// Writing back the result of ZylSorvReadAdapterMacAddress on function 1 would store an address one
// too high. Only index 0 exists.
ZYL_STATUS _ZylSorvWriteMacAddressToEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *mac) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvWriteMacAddressToEeprom ...\n");
  if (index != 0) return ZylStatus(kZylWordNotSupported);
  if (mac == nullptr) return kZylInvalidParameter;
  return _ZylWriteAddressWords(adapter, Section2(adapter) + kMacWord, mac, true);
}

// Copies the adapter's present MAC words into an image of count words; a
// word outside the image is left alone.
static void _ZylSorvWriteMacAddressToImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count) {
  uint32_t s2 = Section2(adapter);
  uint16_t last = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    uint16_t word = ReadOr(adapter, s2 + kMacWord + i, &last);
    if (s2 + kMacWord + i < count) image[s2 + kMacWord + i] = word;
  }
}

// Unless useImageMac is set, the caller's image is changed in place to carry the adapter's present
// MAC words. The count is then cut to the EEPROM size, so 2,048 words become 1,024. When previous
// is given it must cover that count; words equal to it are not written.
ZYL_STATUS _ZylSorvWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t useImageMac,
                                    uint16_t *previous) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvWriteEepromImage ...\n");
  if (image == nullptr) return ImageBad();
  if (!useImageMac) _ZylSorvWriteMacAddressToImage(adapter, image, count);
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  if (size < count) count = size;
  for (uint32_t i = 0; i < count; ++i)
    if (previous == nullptr || previous[i] != image[i]) ZylWriteEeprom16(adapter, i, image[i]);
  return ZylUpdateEepromChecksum(adapter);
}

// Writes nothing to the EEPROM and does not recompute the checksum. It may change the MAC words in
// the caller's image, then copies the shorter of the two counts: an image of 1,024 words and a
// buffer of 512 copy 512 and still return 0. Any buffer words beyond the image are left as they
// were.
ZYL_STATUS _ZylSorvWriteEepromImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t imageCount,
                                            uint8_t useImageMac, uint16_t *buffer, uint32_t bufferCount) {
  ZylMaskedDebugPrint(kSorvDebugEeprom, "Entering function _ZylSorvWriteEepromImageToBuffer ...\n");
  if (adapter == nullptr) return kZylInvalidParameter;
  if (image == nullptr || buffer == nullptr) return ImageBad();
  if (!useImageMac) _ZylSorvWriteMacAddressToImage(adapter, image, imageCount);
  uint32_t n = imageCount < bufferCount ? imageCount : bufferCount;
  memcpy(buffer, image, n * sizeof(uint16_t));
  return 0;
}
