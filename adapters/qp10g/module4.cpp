// Module 4 of the registry: the queue-pair 10-gigabit family's entry points.
#include "adapters/qp10g/module4.h"

#include "src/device_i.h"

const ZylAdapterNameEntry ZylSorvNameTable[] = {
    {0x1678, 0x0100, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Queue-Pair Adapter", ""},
    {0x1678, 0x0110, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Queue-Pair Adapter", ""},
};
const uint32_t ZylSorvNameTableRows = sizeof(ZylSorvNameTable) / sizeof(ZylSorvNameTable[0]);

// The signature that the registry expects of this module.
static constexpr uint32_t kSignature = 0x5A34104Eu;

bool _ZylSorvModuleIsDeviceSupported(const ZylDeviceLocation *location) {
  return _ZylModuleCheckDevice(location, _ZylSorvIsDeviceSupported, __FILE__, __LINE__);
}

ZYL_STATUS _ZylSorvModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                           uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!_ZylSorvModuleIsDeviceSupported(&location)) return status;
  return _ZylSorvInitializeAdapter(location, device, handle, flags);
}

ZYL_STATUS _ZylSorvModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (_ZylSorvModuleIsDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, ZylSorvNameTable, ZylSorvNameTableRows);
  return status;
}

bool _ZylSorvModuleIsEnabled(void) { return true; }

uint32_t _ZylSorvModuleGetSignature(void) { return kSignature; }

uint32_t _ZylSorvModuleHook(void *, uint64_t) { return 0; }

ZYL_STATUS _ZylSorvModuleGetVirtualDeviceInfo(ZylDeviceLocation, ZYL_DEVICE *) { return 0; }

const ZylModuleEntries ZylSorvModuleEntries = {
    _ZylSorvModuleIsDeviceSupported,    _ZylSorvModuleInitializeAdapter,
    _ZylSorvModuleGetAdapterName,       _ZylSorvModuleIsEnabled,
    _ZylSorvModuleGetSignature,         _ZylSorvModuleHook,
    _ZylSorvModuleGetVirtualDeviceInfo,
};
