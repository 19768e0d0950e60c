// The seven entry points of a family module, written once. A module's entry
// file holds its name table and a constexpr ZylModuleFamily that says what
// is its own (registry number, signature, device check, open routines),
// then ZYL_MODULE_ENTRY_POINTS names the entry points from the family's
// prefix and fills the registry's ZylModuleEntries with them.
#pragma once

#include "src/device_i.h"
#include "src/hwbus_i.h"
#include "src/registry.h"
#include "src/strings.h"

typedef ZYL_STATUS (*ZylModuleOpen)(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                    uint32_t flags);

struct ZylModuleFamily {
  // The registry position: the owner recorded in the virtual locations the
  // family makes.
  uint16_t Number;
  uint32_t Signature;
  ZylFamilyDeviceCheck IsDeviceSupported;
  ZylModuleOpen InitializeAdapter;
  // Families with virtual functions; null in the others.
  bool (*IsVirtualDevice)(const ZylDeviceLocation *location);
  ZylModuleOpen InitializeVirtualAdapter;
  ZYL_STATUS (*GetVirtualDeviceInfo)(ZylDeviceLocation location, ZYL_DEVICE *device);
  const ZylAdapterNameEntry *Names;
  uint32_t NameRows;
};

inline bool ZylModuleIsDeviceSupported(const ZylModuleFamily &family, const ZylDeviceLocation *location,
                                       const char *file, uint32_t line) {
  // A virtual function belongs to the module that made its location.
  if (family.IsVirtualDevice != nullptr && location != nullptr && ZylLocationKind(location) == kZylVirtualKind)
    return ZylLocationOwner(location) == family.Number;
  return _ZylModuleCheckDevice(location, family.IsDeviceSupported, file, line);
}

inline ZYL_STATUS ZylModuleInitializeAdapter(const ZylModuleFamily &family,
                                             bool (*isDeviceSupported)(const ZylDeviceLocation *location),
                                             ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                             uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!isDeviceSupported(&location)) return status;
  if (family.IsVirtualDevice != nullptr && family.IsVirtualDevice(&location))
    return family.InitializeVirtualAdapter(location, device, handle, flags);
  return family.InitializeAdapter(location, device, handle, flags);
}

inline ZYL_STATUS ZylModuleGetAdapterName(const ZylModuleFamily &family,
                                          bool (*isDeviceSupported)(const ZylDeviceLocation *location),
                                          const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (isDeviceSupported(location)) status = _ZylLookupAdapterName(location, buffer, length, family.Names, family.NameRows);
  return status;
}

inline ZYL_STATUS ZylModuleGetVirtualDeviceInfo(const ZylModuleFamily &family, ZylDeviceLocation location,
                                                ZYL_DEVICE *device) {
  return family.GetVirtualDeviceInfo != nullptr ? family.GetVirtualDeviceInfo(location, device) : 0;
}

// Defines _Zyl<Prefix>ModuleIsDeviceSupported and the six other entry
// points that the module's header declares, and Zyl<Prefix>ModuleEntries.
#define ZYL_MODULE_ENTRY_POINTS(Prefix, family)                                                                  \
  bool _Zyl##Prefix##ModuleIsDeviceSupported(const ZylDeviceLocation *location) {                                \
    return ZylModuleIsDeviceSupported(family, location, __FILE__, __LINE__);                                     \
  }                                                                                                              \
  ZYL_STATUS _Zyl##Prefix##ModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device,               \
                                                   ZYL_ADAPTER **handle, uint32_t flags) {                       \
    return ZylModuleInitializeAdapter(family, _Zyl##Prefix##ModuleIsDeviceSupported, location, device, handle,   \
                                      flags);                                                                    \
  }                                                                                                              \
  ZYL_STATUS _Zyl##Prefix##ModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer,                 \
                                                uint32_t *length) {                                              \
    return ZylModuleGetAdapterName(family, _Zyl##Prefix##ModuleIsDeviceSupported, location, buffer, length);     \
  }                                                                                                              \
  bool _Zyl##Prefix##ModuleIsEnabled(void) { return true; }                                                      \
  uint32_t _Zyl##Prefix##ModuleGetSignature(void) { return family.Signature; }                                   \
  uint32_t _Zyl##Prefix##ModuleHook(void *, uint64_t) { return 0; }                                              \
  ZYL_STATUS _Zyl##Prefix##ModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device) {          \
    return ZylModuleGetVirtualDeviceInfo(family, location, device);                                              \
  }                                                                                                              \
  const ZylModuleEntries Zyl##Prefix##ModuleEntries = {                                                          \
      _Zyl##Prefix##ModuleIsDeviceSupported, _Zyl##Prefix##ModuleInitializeAdapter,                             \
      _Zyl##Prefix##ModuleGetAdapterName,    _Zyl##Prefix##ModuleIsEnabled,                                     \
      _Zyl##Prefix##ModuleGetSignature,      _Zyl##Prefix##ModuleHook,                                          \
      _Zyl##Prefix##ModuleGetVirtualDeviceInfo,                                                                  \
  }
