// The first 10-gigabit family as this build carries it: its devices are recognised, but no adapter opens.
#include "adapters/module2/module2.h"

#include <string.h>

#include "src/device_i.h"

static uint16_t ConfigWord(const uint8_t *config, uint32_t offset) {
  uint16_t value = 0;
  memcpy(&value, config + offset, sizeof(value));
  return value;
}

bool _ZylFeskoIsDeviceSupported(const uint8_t *config) {
  if (config == nullptr || ConfigWord(config, 0) != 0x8086) return false;
  switch (ConfigWord(config, 2)) {
    case 0x1048:
    case 0x109E:
    case 0x1A48:
    case 0x1B48:
      return true;
    default:
      return false;
  }
}

ZYL_STATUS _ZylFeskoInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **handle, uint32_t) {
  if (handle == nullptr || *handle == nullptr) return ZylStatusAdapterHandleInvalid();
  return ZylStatusAdapterInitFailed();
}
