// The flash parts list ("fparts.txt") from arbitrary bytes: the load ends
// with a status, and the records it keeps are whole.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "tool/spi/parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  LoadFlashPartsText(data, (uint32_t)size);
  for (uint32_t i = 0; i < FlashPartsCount; i++) {
    const FlashPartRecord &r = FlashPartsList[i];
    if (memchr(r.Name, '\0', sizeof r.Name) == nullptr) __builtin_trap();
  }
  FreeFlashPartsList();
  return 0;
}
