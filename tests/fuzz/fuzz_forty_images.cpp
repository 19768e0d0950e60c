// The 40-gigabit module's image handling on its simulated adapter: MAC
// address blocks copied into a caller's EEPROM image (whose pointer words
// come from the image itself) and flash modules looked up in a combined
// image. Whatever the image claims, every access must stay inside it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapters/fortygig/yolv_i.h"
#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "src/efi/zylos.h"
#include "fuzz_board.h"

namespace {

ZYL_ADAPTER *gAdapter;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static sim::MemoryBoard board;
  board.ini = "nic.0 = 3:0.0 8086 1572\n";
  gAdapter = FuzzOpenAdapter(&board);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  uint32_t type = data[0] % 18;
  uint32_t destinationWords = (uint32_t)(data[1] | data[2] << 8) % 0x1000;
  const uint8_t *body = data + 4;
  size_t bodySize = size - 4;
  // The image is exactly as long as the input: a step past it is caught.
  std::vector<uint16_t> image(bodySize / 2);
  if (!image.empty()) memcpy(image.data(), body, image.size() * 2);
  std::vector<uint16_t> destination(destinationWords);
  _ZylYolvWriteShadowRamImageToBuffer(gAdapter, image.data(), (uint32_t)image.size(), data[3] & 1,
                                      destination.data(), (uint32_t)destination.size());

  std::vector<uint8_t> combo(body, body + bodySize);
  void *module = nullptr;
  uint32_t moduleSize = 0;
  if (_ZylYolvGetModuleFromComboImage(gAdapter, type, combo.data(), (uint32_t)combo.size(), &module, &moduleSize) ==
      0) {
    const uint8_t *at = static_cast<const uint8_t *>(module);
    // The module starts inside the image (or right at its end).
    if (at < combo.data() || at > combo.data() + combo.size()) abort();
  }
  return 0;
}
