// Module 0 of the registry: the gigabit family's entry points.
#include "adapters/gigabit/module0.h"

#include "adapters/gigabit/corla.h"
#include "src/device_i.h"

const ZylAdapterNameEntry ZylCorlaNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylCorlaNameTableRows = sizeof(ZylCorlaNameTable) / sizeof(ZylCorlaNameTable[0]);

// The signature that the registry expects of this module.
static constexpr uint32_t kSignature = 0x5A300C0Au;

static bool IsGigabitHeader(const uint8_t *config) { return _ZylCorlaIsDeviceSupported(config, nullptr); }

bool _ZylCorlaModuleIsDeviceSupported(const ZylDeviceLocation *location) {
  // A virtual function belongs to the module that made its location.
  if (location != nullptr && ZylLocationKind(location) == kZylVirtualKind)
    return ZylLocationOwner(location) == 0;
  return _ZylModuleCheckDevice(location, IsGigabitHeader, __FILE__, __LINE__);
}

ZYL_STATUS _ZylCorlaModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!_ZylCorlaModuleIsDeviceSupported(&location)) return status;
  if (_ZylCorlaVirtIsVirtualDevice(&location)) return _ZylCorlaVirtInitializeAdapter(location, device, handle, flags);
  return ZylCorlaInitializeAdapter(location, device, handle, flags);
}

ZYL_STATUS _ZylCorlaModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (_ZylCorlaModuleIsDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, ZylCorlaNameTable, ZylCorlaNameTableRows);
  return status;
}

bool _ZylCorlaModuleIsEnabled(void) { return true; }

uint32_t _ZylCorlaModuleGetSignature(void) { return kSignature; }

uint32_t _ZylCorlaModuleHook(void *, uint64_t) { return 0; }

ZYL_STATUS _ZylCorlaModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device) {
  return _ZylCorlaVirtGetDeviceInformation(location, device);
}

const ZylModuleEntries ZylCorlaModuleEntries = {
    _ZylCorlaModuleIsDeviceSupported, _ZylCorlaModuleInitializeAdapter, _ZylCorlaModuleGetAdapterName,
    _ZylCorlaModuleIsEnabled,         _ZylCorlaModuleGetSignature,      _ZylCorlaModuleHook,
    _ZylCorlaModuleGetVirtualDeviceInfo,
};
