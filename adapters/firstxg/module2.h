// Module 2 of the registry: the first 10-gigabit family's entry points.
#pragma once

#include "src/registry.h"
#include "src/strings.h"

// The family code the entry points call.
bool _ZylFeskoIsDeviceSupported(const uint8_t *config);
ZYL_STATUS _ZylFeskoInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags);

// The registry entries.
bool _ZylFeskoModuleIsDeviceSupported(const ZylDeviceLocation *location);
ZYL_STATUS _ZylFeskoModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags);
ZYL_STATUS _ZylFeskoModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
bool _ZylFeskoModuleIsEnabled(void);
uint32_t _ZylFeskoModuleGetSignature(void);
uint32_t _ZylFeskoModuleHook(void *opaque, uint64_t value);
ZYL_STATUS _ZylFeskoModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);

extern const ZylAdapterNameEntry ZylFeskoNameTable[];
extern const uint32_t ZylFeskoNameTableRows;
