// The 40-gigabit family as this build carries it: no device is recognised and no adapter opens.
#include "adapters/module5/module5.h"

#include <string.h>

#include "src/device_i.h"

bool _ZylYolvIsDeviceSupported(const uint8_t *) { return false; }

ZYL_STATUS _ZylYolvInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **handle, uint32_t) {
  if (handle == nullptr || *handle == nullptr) return ZylStatusAdapterHandleInvalid();
  return ZylStatusAdapterInitFailed();
}
