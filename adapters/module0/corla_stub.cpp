// The gigabit family's virtual functions as this build carries them: none
// opens yet.
#include "adapters/module0/module0.h"

#include <string.h>

#include "src/device_i.h"

bool _ZylCorlaVirtIsVirtualDevice(const ZylDeviceLocation *location) {
  return location != nullptr && ZylIsPciIoLocation(location) && ZylLocationKind(location) == kZylVirtualKind;
}

ZYL_STATUS _ZylCorlaVirtInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **handle, uint32_t) {
  if (handle == nullptr || *handle == nullptr) return ZylStatusAdapterHandleInvalid();
  return ZylStatusAdapterInitFailed();
}

// No parent of this family has virtual functions in this build.
ZYL_STATUS _ZylCorlaVirtGetDeviceInformation(ZylDeviceLocation, ZYL_DEVICE *) {
  return ZylStatusOf(0x4002, "Invalid PCI Slot");
}
