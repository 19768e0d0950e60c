// The queue-pair 10-gigabit family as this build carries it: its devices are recognised, but no adapter opens.
#include "adapters/module4/module4.h"

#include <string.h>

#include "src/device_i.h"

// Recognises two device ids of one vendor from raw PCI configuration bytes and gives both the same
// MAC type; opening an adapter ends in an error status.
constexpr uint32_t kSorvMacType = 0x40001;

static uint16_t ConfigWord(const uint8_t *config, uint32_t offset) {
  uint16_t value = 0;
  // Copying avoids an unaligned 16-bit read.
  memcpy(&value, config + offset, sizeof(value));
  return value;
}

// Zero means not supported: vendor 0x1678 with device 0x0110 gives 0x40001.
uint32_t _ZylSorvGetMacTypeFromPci(const uint8_t *config) {
  if (config == nullptr || ConfigWord(config, 0) != 0x1678) return 0;
  uint16_t device = ConfigWord(config, 2);
  return device == 0x0100 || device == 0x0110 ? kSorvMacType : 0;
}

bool _ZylSorvIsDeviceSupported(const uint8_t *config) { return _ZylSorvGetMacTypeFromPci(config) != 0; }

ZYL_STATUS _ZylSorvInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **handle, uint32_t) {
  if (handle == nullptr || *handle == nullptr) return ZylStatusAdapterHandleInvalid();
  return ZylStatusAdapterInitFailed();
}
