// The switch interface family as this build carries it: its two devices are recognised and an adapter is accepted without being driven.
#include "adapters/module6/module6.h"

#include <string.h>

#include "src/device_i.h"

constexpr uint32_t kTesskPhysicalMacType = 0x60001;
constexpr uint32_t kTesskVirtualMacType = 0x60002;

static uint16_t ConfigWord(const uint8_t *config, uint32_t offset) {
  uint16_t value = 0;
  memcpy(&value, config + offset, sizeof(value));
  return value;
}

uint32_t _ZylTesskGetMacTypeFromPci(const uint8_t *config) {
  if (config == nullptr || ConfigWord(config, 0) != 0x8086) return 0;
  switch (ConfigWord(config, 2)) {
    case 0x15A4:
      return kTesskPhysicalMacType;
    case 0x15A5:
      return kTesskVirtualMacType;
    default:
      return 0;
  }
}

bool _ZylTesskIsDeviceSupported(const uint8_t *config) { return _ZylTesskGetMacTypeFromPci(config) != 0; }

// Accepts the adapter and drives nothing: every slot stays empty.
ZYL_STATUS _ZylTesskInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **, uint32_t) { return 0; }
