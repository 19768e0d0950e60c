// The EEPROM checksum walkers over arbitrary words, as an image and as the
// adapter's EEPROM: pointers, lengths and block starts come from the data,
// and every walker must stay inside the words and the flash it was given.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "src/efi/zylos.h"
#include "src/zyl.h"
#include "src/zyleeprom.h"

namespace {

ZYL_ADAPTER gAdapter;
std::vector<uint16_t> gDevice;  // the adapter's EEPROM words
std::vector<uint8_t> gFlash;

ZYL_STATUS DeviceRead(ZYL_ADAPTER *, uint32_t word, uint16_t *value) {
  if (word >= gDevice.size()) return 1;
  *value = gDevice[word];
  return 0;
}
ZYL_STATUS DeviceWrite(ZYL_ADAPTER *, uint32_t word, uint16_t value) {
  if (word >= gDevice.size()) return 1;
  gDevice[word] = value;
  return 0;
}
ZYL_STATUS DeviceSize(ZYL_ADAPTER *, uint32_t *size) {
  *size = (uint32_t)gDevice.size();
  return 0;
}
ZYL_STATUS FlashRead16(ZYL_ADAPTER *, uint32_t offset, uint16_t *value) {
  if ((uint64_t)offset + 2 > gFlash.size()) abort();  // the walker checked the bounds
  *value = (uint16_t)(gFlash[offset] | gFlash[offset + 1] << 8);
  return 0;
}

void Walk(ZYL_ADAPTER *a, uint16_t *image, uint32_t count, const uint32_t *at, uint8_t update) {
  uint8_t crc = 0;
  uint16_t checksum = 0;
  uint32_t where = 0;
  _ZylCalculateAsf1Crc(a, image, count, at[0], &crc);
  _ZylValidateAsf1Crc(a, image, count, at[1], at[0], update);
  _ZylCalculateAsf2Checksum(a, image, count, at[2], &checksum);
  _ZylValidateAsf2Checksum(a, image, count, 0, 0, update);
  _ZylCalculateFlashBlockCrc(a, image, count, at[3], &crc, &where);
  _ZylValidateFlashBlockCrc(a, image, count, at[3], update);
  _ZylCalculatePointerBlockCrc(a, image, count, at[4], &crc, &where);
  _ZylValidatePointerBlockCrc(a, image, count, at[4], update);
  _ZylCalculateOffsetBlockCrc(a, image, count, at[5], &crc, &where);
  _ZylValidateOffsetBlockCrc(a, image, count, at[5], update);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ZylAdapterHandleTable[kZylAdapterHandleCount - 1] = &gAdapter;
  gAdapter.Operations.ReadEeprom16 = DeviceRead;
  gAdapter.Operations.WriteEeprom16 = DeviceWrite;
  gAdapter.Operations.GetEepromSize = DeviceSize;
  gAdapter.Operations.ReadFlash16 = FlashRead16;
  gFlash.assign(0x1000, 0);
  for (size_t i = 0; i < gFlash.size(); ++i) gFlash[i] = (uint8_t)(i * 7);
  gAdapter.FlashInfo.FlashSize = (uint32_t)gFlash.size();
  gAdapter.FlashInfo.FlashId = 0xEF40;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Six 16-bit positions, a flag byte, then the words.
  if (size < 13) return 0;
  uint32_t at[6];
  for (int i = 0; i < 6; ++i) at[i] = (uint32_t)(data[2 * i] | data[2 * i + 1] << 8);
  uint8_t flags = data[12];
  size_t count = (size - 13) / 2;
  std::vector<uint16_t> words(count);
  for (size_t i = 0; i < count; ++i) words[i] = (uint16_t)(data[13 + 2 * i] | data[14 + 2 * i] << 8);
  // Large positions reach the flash-pointer path and the ends of the words.
  if (flags & 2) at[3] += 0x700;
  uint8_t update = flags & 1;
  if (flags & 4) {
    gDevice = words;
    Walk(&gAdapter, nullptr, 0, at, update);
  } else {
    // An exact-size heap copy, so that any read past the image is caught.
    uint16_t *image = count != 0 ? (uint16_t *)malloc(count * 2) : nullptr;
    if (image != nullptr) memcpy(image, words.data(), count * 2);
    Walk(&gAdapter, image, (uint32_t)count, at, update);
    free(image);
  }
  return 0;
}
