// Sabro's combined images on the simulated controller in its protected
// view: whatever pointers, sizes and bank signatures an image holds, the
// modules found in it lie inside it, and verify reads nothing past it.
//
// Verify reads the flash a byte at a time through the controller's
// software interface, a dozen register accesses a byte, and an image whose
// bank matches the flash makes that thousands of bytes for one input.
// Nothing here writes the flash, so each offset goes through the interface
// once, the first time verify asks for it, and is answered from that copy
// after.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sanitizer/asan_interface.h>

#include <string>
#include <vector>

#include "adapters/gigabit/corla_sabro.h"
#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "src/efi/zylos.h"
#include "fuzz_board.h"

namespace {

ZYL_ADAPTER *gAdapter;
sim::MemoryBoard gBoard;
constexpr size_t kMaxImage = 0x10000;
constexpr size_t kMark = 16;
constexpr uint32_t kModules[] = {0, 7, 9, 13, 10};
// One buffer for every input, the bytes past the image poisoned: a fresh
// allocation per input costs the sanitizer fresh pages each time.
uint8_t *gBuffer;

ZYL_STATUS (*gReadThrough)(ZYL_ADAPTER *, uint32_t, uint8_t *);
std::vector<int16_t> gFlashCopy;  // -1: not read yet

ZYL_STATUS ReadOnce(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value) {
  if (offset >= gFlashCopy.size()) return gReadThrough(adapter, offset, value);
  int16_t &known = gFlashCopy[offset];
  if (known < 0) {
    ZYL_STATUS status = gReadThrough(adapter, offset, value);
    if (status != 0) return status;
    known = *value;
  }
  *value = (uint8_t)known;
  return 0;
}

void Inside(const uint8_t *image, size_t length, const void *at, uint32_t moduleLength) {
  const uint8_t *p = static_cast<const uint8_t *>(at);
  if (p < image || p + moduleLength > image + length) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A small layout keeps verify's byte reads few: an 8 KB firmware right
  // behind the banks, the free area after it.
  gBoard.ini =
      "nic.0 = 3:0.0 8086 1533\ngigabit.nvm_flash = 0xC22415\ngigabit.flash_protected_view = 1\n"
      "gigabit.sabro_modules = 2,4,2\n";
  gAdapter = FuzzOpenAdapter(&gBoard);
  // The flash is identified on first use, which sets the byte read's slot.
  uint32_t flashSize = 0;
  ZylGetFlashSize(gAdapter, &flashSize);
  gReadThrough = gAdapter->Operations.ReadFlash8;
  if (gReadThrough == nullptr || flashSize == 0) abort();
  gAdapter->Operations.ReadFlash8 = ReadOnce;
  gFlashCopy.assign(flashSize, -1);
  gBuffer = static_cast<uint8_t *>(malloc(kMaxImage));
  if (gBuffer == nullptr) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first two bytes stretch the image beyond the data: erased (0xFF)
  // but for a zero byte every kMark bytes. Verify compares byte by byte
  // through the controller for as long as image and flash agree, and erased
  // padding agrees with erased flash for kilobytes.
  if (size < 2) return 0;
  size_t length = (size_t)(data[0] | data[1] << 8) % kMaxImage;
  data += 2;
  size -= 2;
  if (length < size) length = size;
  if (length > kMaxImage) length = kMaxImage;
  if (length == 0) return 0;
  uint8_t *image = gBuffer;
  ASAN_UNPOISON_MEMORY_REGION(gBuffer, kMaxImage);
  memset(image, 0xFF, length);
  for (size_t i = size | (kMark - 1); i < length; i += kMark) image[i] = 0;
  memcpy(image, data, size < length ? size : length);
  ASAN_POISON_MEMORY_REGION(gBuffer + length, kMaxImage - length);
  const uint32_t n = (uint32_t)length;
  for (uint32_t module : kModules) {
    void *at = nullptr;
    uint32_t moduleLength = 0, value = 0;
    if (ZylGetModuleFromComboImage(gAdapter, module, image, n, &at, &moduleLength) == 0)
      Inside(image, length, at, moduleLength);
    ZylGetModuleOffsetInImage(gAdapter, module, image, n, &value);
    _ZylSabroGetModuleOffsetInImage(gAdapter, module, image, n, &value);
  }
  uint32_t failedAt = 0;
  ZylVerifyFlash(gAdapter, 0, image, n, &failedAt, nullptr);
  return 0;
}
