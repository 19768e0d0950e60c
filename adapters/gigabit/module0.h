// Module 0 of the registry: the gigabit family's entry points.
#pragma once

#include "src/registry.h"
#include "src/strings.h"

// The family code the entry points call.
ZYL_STATUS ZylCorlaInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags);
// The three Virt functions go into the module's ZylModuleVirtualFunctions aggregate by position,
// in the order declared here, so a changed signature must still fit the matching member.
bool _ZylCorlaVirtIsVirtualDevice(const ZylDeviceLocation *location);
ZYL_STATUS _ZylCorlaVirtInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                        uint32_t flags);
ZYL_STATUS _ZylCorlaVirtGetDeviceInformation(ZylDeviceLocation location, ZYL_DEVICE *device);

// The registry entries.
bool _ZylCorlaModuleIsDeviceSupported(const ZylDeviceLocation *location);
ZYL_STATUS _ZylCorlaModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags);
ZYL_STATUS _ZylCorlaModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
bool _ZylCorlaModuleIsEnabled(void);
uint32_t _ZylCorlaModuleGetSignature(void);
uint32_t _ZylCorlaModuleHook(void *opaque, uint64_t value);
ZYL_STATUS _ZylCorlaModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);

// A const object at namespace scope has internal linkage unless declared extern first, so the
// defining file must include this header. The array has no bound here, so sizeof can't count its
// rows, which is why a row count is declared beside it.
extern const ZylAdapterNameEntry ZylCorlaNameTable[];
extern const uint32_t ZylCorlaNameTableRows;
