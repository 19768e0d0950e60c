// Virtual functions of the 10-gigabit family. Opening one through its
// parent is not part of the module yet: such an open fails cleanly.
#include "adapters/module3/module3.h"

#include "src/device_i.h"

bool _ZylZorbVirtIsVirtualDevice(const ZylDeviceLocation *location) {
  return location != nullptr && ZylIsPciIoLocation(location) && ZylLocationKind(location) == kZylVirtualKind;
}

ZYL_STATUS _ZylZorbVirtInitializeAdapter(ZylDeviceLocation, ZYL_DEVICE *, ZYL_ADAPTER **handle, uint32_t) {
  if (handle == nullptr || *handle == nullptr) return ZylStatusAdapterHandleInvalid();
  return ZylStatusAdapterInitFailed();
}

// No parent of this family has virtual functions in this build.
ZYL_STATUS _ZylZorbVirtGetDeviceInformation(ZylDeviceLocation, ZYL_DEVICE *) {
  return ZylStatusOf(0x4002, "Invalid PCI Slot");
}
