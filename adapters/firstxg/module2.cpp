// Module 2 of the registry: the first 10-gigabit family's entry points.
#include "adapters/firstxg/module2.h"

#include "src/device_i.h"

const ZylAdapterNameEntry ZylFeskoNameTable[] = {
    {0x8086, 0x1048, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Server Adapter", ""},
    {0x8086, 0x109E, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Server Adapter", ""},
    {0x8086, 0x1A48, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Server Adapter", ""},
    {0x8086, 0x1B48, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Server Adapter", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylFeskoNameTableRows = sizeof(ZylFeskoNameTable) / sizeof(ZylFeskoNameTable[0]);

// The signature that the registry expects of this module.
static constexpr uint32_t kSignature = 0x5A320E2Cu;

bool _ZylFeskoModuleIsDeviceSupported(const ZylDeviceLocation *location) {
  return _ZylModuleCheckDevice(location, _ZylFeskoIsDeviceSupported, __FILE__, __LINE__);
}

ZYL_STATUS _ZylFeskoModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!_ZylFeskoModuleIsDeviceSupported(&location)) return status;
  return _ZylFeskoInitializeAdapter(location, device, handle, flags);
}

ZYL_STATUS _ZylFeskoModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (_ZylFeskoModuleIsDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, ZylFeskoNameTable, ZylFeskoNameTableRows);
  return status;
}

bool _ZylFeskoModuleIsEnabled(void) { return true; }

uint32_t _ZylFeskoModuleGetSignature(void) { return kSignature; }

uint32_t _ZylFeskoModuleHook(void *, uint64_t) { return 0; }

ZYL_STATUS _ZylFeskoModuleGetVirtualDeviceInfo(ZylDeviceLocation, ZYL_DEVICE *) { return 0; }

const ZylModuleEntries ZylFeskoModuleEntries = {
    _ZylFeskoModuleIsDeviceSupported, _ZylFeskoModuleInitializeAdapter, _ZylFeskoModuleGetAdapterName,
    _ZylFeskoModuleIsEnabled,         _ZylFeskoModuleGetSignature,      _ZylFeskoModuleHook,
    _ZylFeskoModuleGetVirtualDeviceInfo,
};
