// Module 4 of the registry: the queue-pair 10-gigabit family's entry points.
#pragma once

#include "src/registry.h"
#include "src/strings.h"

// The family code the entry points call.
#include "adapters/qp10g/sorv_i.h"

// The registry entries.
bool _ZylSorvModuleIsDeviceSupported(const ZylDeviceLocation *location);
ZYL_STATUS _ZylSorvModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                           uint32_t flags);
ZYL_STATUS _ZylSorvModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
bool _ZylSorvModuleIsEnabled(void);
uint32_t _ZylSorvModuleGetSignature(void);
uint32_t _ZylSorvModuleHook(void *opaque, uint64_t value);
ZYL_STATUS _ZylSorvModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);

extern const ZylAdapterNameEntry ZylSorvNameTable[];
extern const uint32_t ZylSorvNameTableRows;
