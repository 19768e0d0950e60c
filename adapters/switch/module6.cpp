// Module 6 of the registry: the switch interface family's entry points.
#include "adapters/switch/module6.h"

#include "src/device_i.h"

const ZylAdapterNameEntry ZylTesskNameTable[] = {
    {0x8086, 0x15A4, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "Switch Host Interface", ""},
    {0x8086, 0x15A5, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "Switch Host Interface Virtual Function", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylTesskNameTableRows = sizeof(ZylTesskNameTable) / sizeof(ZylTesskNameTable[0]);

// This family is present for recognition only: its signature does not match
// the registry's, so no adapter of it is opened.
static constexpr uint32_t kSignature = 0x00361260u;

bool _ZylTesskModuleIsDeviceSupported(const ZylDeviceLocation *location) {
  return _ZylModuleCheckDevice(location, _ZylTesskIsDeviceSupported, __FILE__, __LINE__);
}

ZYL_STATUS _ZylTesskModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!_ZylTesskModuleIsDeviceSupported(&location)) return status;
  return _ZylTesskInitializeAdapter(location, device, handle, flags);
}

ZYL_STATUS _ZylTesskModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (_ZylTesskModuleIsDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, ZylTesskNameTable, ZylTesskNameTableRows);
  return status;
}

bool _ZylTesskModuleIsEnabled(void) { return true; }

uint32_t _ZylTesskModuleGetSignature(void) { return kSignature; }

uint32_t _ZylTesskModuleHook(void *, uint64_t) { return 0; }

ZYL_STATUS _ZylTesskModuleGetVirtualDeviceInfo(ZylDeviceLocation, ZYL_DEVICE *) { return 0; }

const ZylModuleEntries ZylTesskModuleEntries = {
    _ZylTesskModuleIsDeviceSupported, _ZylTesskModuleInitializeAdapter, _ZylTesskModuleGetAdapterName,
    _ZylTesskModuleIsEnabled,         _ZylTesskModuleGetSignature,      _ZylTesskModuleHook,
    _ZylTesskModuleGetVirtualDeviceInfo,
};
