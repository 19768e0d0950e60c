// The binary VSCC table ("vsccommn.bin") from arbitrary bytes, and the
// lookups over what it loaded.
#include <stddef.h>
#include <stdint.h>

#include "tool/spi/parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (SpiVsccCheckKnownTableCreate(data, (uint32_t)size) == 1) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < FlashPartsCount && i < 8; i++)
      SpiVsccCheckKnown(FlashPartsList[i].JedecId, (uint16_t)FlashPartsList[i].Vscc, &value);
    for (uint32_t i = 0; i < FlashVendorCount && i < 8; i++)
      SpiVsccCheckKnown(FlashVendorList[i].JedecId, 0, &value);
    char name[64];
    SpiGetVsccTableName(name, sizeof name);
  }
  SpiResetState();
  FreeFlashPartsList();
  return 0;
}
