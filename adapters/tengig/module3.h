// Module 3 of the registry: the 10-gigabit family's entry points.
#pragma once

#include "src/registry.h"
#include "src/strings.h"

// The family code the entry points call.
bool _ZylZorbIsDeviceSupported(const uint8_t *config);
// Has the same parameters as _ZylZorbVirtInitializeAdapter, so the compiler would not notice one
// being used in place of the other.
ZYL_STATUS _ZylZorbInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags);
// Takes a device location, whereas _ZylZorbIsDeviceSupported takes configuration bytes; the two
// checks are not interchangeable.
bool _ZylZorbVirtIsVirtualDevice(const ZylDeviceLocation *location);
ZYL_STATUS _ZylZorbVirtInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                        uint32_t flags);
ZYL_STATUS _ZylZorbVirtGetDeviceInformation(ZylDeviceLocation location, ZYL_DEVICE *device);

// The registry entries.
bool _ZylZorbModuleIsDeviceSupported(const ZylDeviceLocation *location);
// The entry the registry sees; the family function of nearly the same name above is what the macro
// in the source file is given.
ZYL_STATUS _ZylZorbModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags);
ZYL_STATUS _ZylZorbModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
bool _ZylZorbModuleIsEnabled(void);
uint32_t _ZylZorbModuleGetSignature(void);
uint32_t _ZylZorbModuleHook(void *opaque, uint64_t value);
ZYL_STATUS _ZylZorbModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);

// Declared without a size, so sizeof does not work on it outside the defining file; other code
// needs the separate row count.
extern const ZylAdapterNameEntry ZylZorbNameTable[];
extern const uint32_t ZylZorbNameTableRows;
