// Module 5 of the registry: the 40-gigabit family's entry points.
#include "adapters/fortygig/module5.h"

#include "src/device_i.h"

const ZylAdapterNameEntry ZylYolvNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylYolvNameTableRows = sizeof(ZylYolvNameTable) / sizeof(ZylYolvNameTable[0]);

// The signature that the registry expects of this module.
static constexpr uint32_t kSignature = 0x5A35115Fu;

bool _ZylYolvModuleIsDeviceSupported(const ZylDeviceLocation *location) {
  return _ZylModuleCheckDevice(location, _ZylYolvIsDeviceSupported, __FILE__, __LINE__);
}

ZYL_STATUS _ZylYolvModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!_ZylYolvModuleIsDeviceSupported(&location)) return status;
  return _ZylYolvInitializeAdapter(location, device, handle, flags);
}

ZYL_STATUS _ZylYolvModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (_ZylYolvModuleIsDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, ZylYolvNameTable, ZylYolvNameTableRows);
  return status;
}

bool _ZylYolvModuleIsEnabled(void) { return true; }

uint32_t _ZylYolvModuleGetSignature(void) { return kSignature; }

uint32_t _ZylYolvModuleHook(void *, uint64_t) { return 0; }

ZYL_STATUS _ZylYolvModuleGetVirtualDeviceInfo(ZylDeviceLocation, ZYL_DEVICE *) { return 0; }

const ZylModuleEntries ZylYolvModuleEntries = {
    _ZylYolvModuleIsDeviceSupported, _ZylYolvModuleInitializeAdapter, _ZylYolvModuleGetAdapterName,
    _ZylYolvModuleIsEnabled,         _ZylYolvModuleGetSignature,      _ZylYolvModuleHook,
    _ZylYolvModuleGetVirtualDeviceInfo,
};
