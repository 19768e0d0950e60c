// The seven entry points of a family module, written once. A module's entry
// file holds its name table, Zyl<Prefix>NameTable, and one
// ZYL_MODULE_ENTRY_POINTS with what is its own: registry number, signature,
// device check and open routines. The macro names the entry points from the
// family's prefix and fills the registry's ZylModuleEntries with them.
#pragma once

#include "src/device_i.h"
#include "src/hwbus_i.h"
#include "src/registry.h"
#include "src/strings.h"

typedef ZYL_STATUS (*ZylModuleOpen)(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                    uint32_t flags);

// The routines of a family with virtual functions; null in the others.
struct ZylModuleVirtualFunctions {
  bool (*IsVirtualDevice)(const ZylDeviceLocation *location);
  ZylModuleOpen InitializeAdapter;
  ZYL_STATUS (*GetDeviceInfo)(ZylDeviceLocation location, ZYL_DEVICE *device);
};

constexpr ZylModuleVirtualFunctions kZylNoVirtualFunctions = {nullptr, nullptr, nullptr};

// The module whose virtual-function locations are judged by their owner.
constexpr uint16_t kZylGigabitModule = 0;

struct ZylModuleFamily {
  // The registry position: the owner recorded in the virtual locations the
  // family makes.
  uint16_t Number;
  uint32_t Signature;
  ZylFamilyDeviceCheck IsDeviceSupported;
  ZylModuleOpen InitializeAdapter;
  ZylModuleVirtualFunctions Virtual;
  const ZylAdapterNameEntry *Names;
  uint32_t NameRows;
};

inline bool ZylModuleIsDeviceSupported(const ZylModuleFamily &family, const ZylDeviceLocation *location,
                                       const char *file, uint32_t line) {
  // A gigabit virtual function is known by the owner its location names; the
  // other families judge theirs by the device record built for it.
  if (family.Number == kZylGigabitModule && location != nullptr && ZylLocationKind(location) == kZylVirtualKind)
    return ZylLocationOwner(location) == family.Number;
  return _ZylModuleCheckDevice(location, family.IsDeviceSupported, file, line);
}

inline ZYL_STATUS ZylModuleInitializeAdapter(const ZylModuleFamily &family,
                                             bool (*isDeviceSupported)(const ZylDeviceLocation *location),
                                             ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                             uint32_t flags) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (!isDeviceSupported(&location)) return status;
  if (family.Virtual.IsVirtualDevice != nullptr && family.Virtual.IsVirtualDevice(&location))
    return family.Virtual.InitializeAdapter(location, device, handle, flags);
  return family.InitializeAdapter(location, device, handle, flags);
}

inline ZYL_STATUS ZylModuleGetAdapterName(const ZylModuleFamily &family,
                                          bool (*isDeviceSupported)(const ZylDeviceLocation *location),
                                          const ZylDeviceLocation *location, char *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusWrongModule();
  if (isDeviceSupported(location))
    status = _ZylLookupAdapterName(location, buffer, length, family.Names, family.NameRows);
  return status;
}

inline ZYL_STATUS ZylModuleGetVirtualDeviceInfo(const ZylModuleFamily &family, ZylDeviceLocation location,
                                                ZYL_DEVICE *device) {
  return family.Virtual.GetDeviceInfo != nullptr ? family.Virtual.GetDeviceInfo(location, device) : 0;
}

// Defines Zyl<Prefix>NameTableRows, _Zyl<Prefix>ModuleIsDeviceSupported and
// the six other entry points that the module's header declares, and
// Zyl<Prefix>ModuleEntries.
#define ZYL_MODULE_ENTRY_POINTS(Prefix, number, signature, isDeviceSupported, initializeAdapter, virtualFunctions)   \
  const uint32_t Zyl##Prefix##NameTableRows = sizeof(Zyl##Prefix##NameTable) / sizeof(Zyl##Prefix##NameTable[0]);    \
  static constexpr ZylModuleFamily kZyl##Prefix##Family = {                                                            \
      .Number = number, .Signature = signature, .IsDeviceSupported = isDeviceSupported,                                \
      .InitializeAdapter = initializeAdapter, .Virtual = virtualFunctions,                                             \
      .Names = Zyl##Prefix##NameTable, .NameRows = Zyl##Prefix##NameTableRows};                                        \
  bool _Zyl##Prefix##ModuleIsDeviceSupported(const ZylDeviceLocation *location) {                                    \
    return ZylModuleIsDeviceSupported(kZyl##Prefix##Family, location, __FILE__, __LINE__);                           \
  }                                                                                                                  \
  ZYL_STATUS _Zyl##Prefix##ModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device,                   \
                                                   ZYL_ADAPTER **handle, uint32_t flags) {                           \
    return ZylModuleInitializeAdapter(kZyl##Prefix##Family, _Zyl##Prefix##ModuleIsDeviceSupported, location, device, \
                                      handle, flags);                                                                \
  }                                                                                                                  \
  ZYL_STATUS _Zyl##Prefix##ModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length) { \
    return ZylModuleGetAdapterName(kZyl##Prefix##Family, _Zyl##Prefix##ModuleIsDeviceSupported, location, buffer,    \
                                   length);                                                                          \
  }                                                                                                                  \
  bool _Zyl##Prefix##ModuleIsEnabled(void) { return true; }                                                          \
  uint32_t _Zyl##Prefix##ModuleGetSignature(void) { return kZyl##Prefix##Family.Signature; }                         \
  uint32_t _Zyl##Prefix##ModuleHook(void *, uint64_t) { return 0; }                                                  \
  ZYL_STATUS _Zyl##Prefix##ModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device) {              \
    return ZylModuleGetVirtualDeviceInfo(kZyl##Prefix##Family, location, device);                                    \
  }                                                                                                                  \
  const ZylModuleEntries Zyl##Prefix##ModuleEntries = {                                                              \
      _Zyl##Prefix##ModuleIsDeviceSupported,    _Zyl##Prefix##ModuleInitializeAdapter,                               \
      _Zyl##Prefix##ModuleGetAdapterName,       _Zyl##Prefix##ModuleIsEnabled,                                       \
      _Zyl##Prefix##ModuleGetSignature,         _Zyl##Prefix##ModuleHook,                                            \
      _Zyl##Prefix##ModuleGetVirtualDeviceInfo,                                                                      \
  }
