// Module 5 of the registry: the 40-gigabit family's entry points.
#pragma once

#include "src/registry.h"
#include "src/strings.h"

// The family code the entry points call.
bool _ZylYolvIsDeviceSupported(const uint8_t *config);
ZYL_STATUS _ZylYolvInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags);

// The registry entries.
bool _ZylYolvModuleIsDeviceSupported(const ZylDeviceLocation *location);
ZYL_STATUS _ZylYolvModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags);
ZYL_STATUS _ZylYolvModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
bool _ZylYolvModuleIsEnabled(void);
uint32_t _ZylYolvModuleGetSignature(void);
uint32_t _ZylYolvModuleHook(void *opaque, uint64_t value);
ZYL_STATUS _ZylYolvModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);

extern const ZylAdapterNameEntry ZylYolvNameTable[];
extern const uint32_t ZylYolvNameTableRows;
