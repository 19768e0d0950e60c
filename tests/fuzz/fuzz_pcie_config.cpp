// A function's configuration space from arbitrary bytes: the capability walk
// over the image, for every capability id.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "src/pciexp_i.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static uint8_t image[4096];
  memset(image, 0, sizeof image);
  memcpy(image, data, size < sizeof image ? size : sizeof image);
  for (uint32_t id = 0; id < 256; ++id) {
    uint32_t offset = 0;
    const uint8_t *found = _ZylFindCapabilityInConfigImage(image, (uint8_t)id, &offset);
    if (found != nullptr && (found != image + offset || offset >= 256)) __builtin_trap();
  }
  return 0;
}
