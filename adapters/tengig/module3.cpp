// Module 3 of the registry: the 10-gigabit family's entry points.
#include "adapters/tengig/module3.h"

#include "src/device_i.h"

const ZylAdapterNameEntry ZylZorbNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylZorbNameTableRows = sizeof(ZylZorbNameTable) / sizeof(ZylZorbNameTable[0]);

// The signature that the registry expects of this module.
static constexpr uint32_t kSignature = 0x5A330F3Du;

bool _ZylZorbModuleIsDeviceSupported(const ZylDeviceLocation *location) {
  // A virtual function belongs to the module that made its location.
  if (location != nullptr && ZylLocationKind(location) == kZylVirtualKind) return ZylLocationOwner(location) == 3;
  return _ZylModuleCheckDevice(location, _ZylZorbIsDeviceSupported, __FILE__, __LINE__);
}

ZYL_STATUS _ZylZorbModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!_ZylZorbModuleIsDeviceSupported(&location)) return status;
  if (_ZylZorbVirtIsVirtualDevice(&location)) return _ZylZorbVirtInitializeAdapter(location, device, handle, flags);
  return _ZylZorbInitializeAdapter(location, device, handle, flags);
}

ZYL_STATUS _ZylZorbModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (_ZylZorbModuleIsDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, ZylZorbNameTable, ZylZorbNameTableRows);
  return status;
}

bool _ZylZorbModuleIsEnabled(void) { return true; }

uint32_t _ZylZorbModuleGetSignature(void) { return kSignature; }

uint32_t _ZylZorbModuleHook(void *, uint64_t) { return 0; }

ZYL_STATUS _ZylZorbModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device) {
  return _ZylZorbVirtGetDeviceInformation(location, device);
}

const ZylModuleEntries ZylZorbModuleEntries = {
    _ZylZorbModuleIsDeviceSupported, _ZylZorbModuleInitializeAdapter, _ZylZorbModuleGetAdapterName,
    _ZylZorbModuleIsEnabled,         _ZylZorbModuleGetSignature,      _ZylZorbModuleHook,
    _ZylZorbModuleGetVirtualDeviceInfo,
};
