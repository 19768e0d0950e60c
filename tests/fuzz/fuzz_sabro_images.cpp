// Sabro's combined images on the simulated controller in its protected
// view: whatever pointers, sizes and bank signatures an image holds, the
// modules found in it lie inside it, and verify reads nothing past it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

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

void Inside(const std::vector<uint8_t> &image, const void *at, uint32_t length) {
  const uint8_t *p = static_cast<const uint8_t *>(at);
  if (p < image.data() || p + length > image.data() + image.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A small layout keeps verify's byte reads few: an 8 KB firmware right
  // behind the banks, the free area after it.
  gBoard.ini =
      "nic.0 = 3:0.0 8086 1533\ngigabit.nvm_flash = 0xC22415\ngigabit.flash_protected_view = 1\n"
      "gigabit.sabro_modules = 2,4,2\n";
  gAdapter = FuzzOpenAdapter(&gBoard);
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
  std::vector<uint8_t> image(length, 0xFF);
  for (size_t i = size | (kMark - 1); i < length; i += kMark) image[i] = 0;
  memcpy(image.data(), data, size < length ? size : length);
  const uint32_t n = (uint32_t)image.size();
  for (uint32_t module : kModules) {
    void *at = nullptr;
    uint32_t moduleLength = 0, value = 0;
    if (ZylGetModuleFromComboImage(gAdapter, module, image.data(), n, &at, &moduleLength) == 0)
      Inside(image, at, moduleLength);
    ZylGetModuleOffsetInImage(gAdapter, module, image.data(), n, &value);
    _ZylSabroGetModuleOffsetInImage(gAdapter, module, image.data(), n, &value);
  }
  uint32_t failedAt = 0;
  ZylVerifyFlash(gAdapter, 0, image.data(), n, &failedAt, nullptr);
  return 0;
}
