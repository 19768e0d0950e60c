// The 10/100 family as this build carries it: no device is recognised and no adapter opens.
#include "adapters/module1/module1.h"

#include <string.h>

#include "src/device_i.h"

bool _ZylDembyIsDeviceSupported(const uint8_t *) { return false; }

ZYL_STATUS ZylDembyInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **handle, uint32_t) {
  if (handle == nullptr || *handle == nullptr) return ZylStatusAdapterHandleInvalid();
  return ZylStatusAdapterInitFailed();
}
