// Module 1 of the registry: the 10/100 family's entry points.
#include "adapters/fastether/module1.h"

#include "src/device_i.h"

const ZylAdapterNameEntry ZylDembyNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylDembyNameTableRows = sizeof(ZylDembyNameTable) / sizeof(ZylDembyNameTable[0]);

// The signature that the registry expects of this module.
static constexpr uint32_t kSignature = 0x5A310D1Bu;

bool _ZylDembyModuleIsDeviceSupported(const ZylDeviceLocation *location) {
  return _ZylModuleCheckDevice(location, _ZylDembyIsDeviceSupported, __FILE__, __LINE__);
}

ZYL_STATUS _ZylDembyModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!_ZylDembyModuleIsDeviceSupported(&location)) return status;
  return ZylDembyInitializeAdapter(location, device, handle, flags);
}

ZYL_STATUS _ZylDembyModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (_ZylDembyModuleIsDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, ZylDembyNameTable, ZylDembyNameTableRows);
  return status;
}

bool _ZylDembyModuleIsEnabled(void) { return true; }

uint32_t _ZylDembyModuleGetSignature(void) { return kSignature; }

uint32_t _ZylDembyModuleHook(void *, uint64_t) { return 0; }

ZYL_STATUS _ZylDembyModuleGetVirtualDeviceInfo(ZylDeviceLocation, ZYL_DEVICE *) { return 0; }

const ZylModuleEntries ZylDembyModuleEntries = {
    _ZylDembyModuleIsDeviceSupported, _ZylDembyModuleInitializeAdapter, _ZylDembyModuleGetAdapterName,
    _ZylDembyModuleIsEnabled,         _ZylDembyModuleGetSignature,      _ZylDembyModuleHook,
    _ZylDembyModuleGetVirtualDeviceInfo,
};
