// Module 1 of the registry: the 10/100 family's entry points.
#pragma once

#include "src/registry.h"
#include "src/strings.h"

// The family code the entry points call.
bool _ZylDembyIsDeviceSupported(const uint8_t *config);
// The registry entry with the same parameter list is declared below; this one is the family's own
// initialiser, which module1.cpp names in the entry macro.
ZYL_STATUS ZylDembyInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags);

// The registry entries.
bool _ZylDembyModuleIsDeviceSupported(const ZylDeviceLocation *location);
ZYL_STATUS _ZylDembyModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags);
ZYL_STATUS _ZylDembyModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
bool _ZylDembyModuleIsEnabled(void);
uint32_t _ZylDembyModuleGetSignature(void);
uint32_t _ZylDembyModuleHook(void *opaque, uint64_t value);
ZYL_STATUS _ZylDembyModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);

// The array has no bound in this declaration, so an including file cannot apply sizeof to it and
// takes the row count from ZylDembyNameTableRows.
extern const ZylAdapterNameEntry ZylDembyNameTable[];
extern const uint32_t ZylDembyNameTableRows;
