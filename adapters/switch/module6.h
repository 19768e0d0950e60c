// Module 6 of the registry: the switch interface family's entry points.
#pragma once

#include "src/registry.h"
#include "src/strings.h"

// The family's registry number.
constexpr int32_t kTesskModuleNumber = 6;

// The family code the entry points call.
bool _ZylTesskIsDeviceSupported(const uint8_t *config);
uint32_t _ZylTesskGetMacTypeFromPci(const uint8_t *config);
ZYL_STATUS _ZylTesskInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle, uint32_t flags);

// Operations the family carries that no slot filler installs.
int32_t _ZylTesskGetAdapterModule(ZYL_ADAPTER *adapter);
uint64_t _ZylTesskGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical);
uint32_t _ZylTesskGetDefaultStatusText(void);
bool _ZylTesskIsOffloadBit17Set(ZYL_ADAPTER *adapter);
// The rest of those operations have no name of their own; each answers
// with a constant and touches nothing (one stores 0 through its output).
constexpr uint32_t kTesskUnusedNothingCount = 3;
constexpr uint32_t kTesskUnusedZeroCount = 34;
constexpr uint32_t kTesskUnusedFalseCount = 5;
extern void (*const ZylTesskUnusedNothing[kTesskUnusedNothingCount])(ZYL_ADAPTER *adapter);
extern ZYL_STATUS (*const ZylTesskUnusedZero[kTesskUnusedZeroCount])(ZYL_ADAPTER *adapter);
extern bool (*const ZylTesskUnusedFalse[kTesskUnusedFalseCount])(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylTesskClearOutput(ZYL_ADAPTER *adapter, uint32_t *output);
uint32_t _ZylTesskAnswer8000(ZYL_ADAPTER *adapter);
uint32_t _ZylTesskAnswerAllOnes(ZYL_ADAPTER *adapter);

// The registry entries.
bool _ZylTesskModuleIsDeviceSupported(const ZylDeviceLocation *location);
ZYL_STATUS _ZylTesskModuleInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags);
ZYL_STATUS _ZylTesskModuleGetAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length);
bool _ZylTesskModuleIsEnabled(void);
uint32_t _ZylTesskModuleGetSignature(void);
uint32_t _ZylTesskModuleHook(void *opaque, uint64_t value);
ZYL_STATUS _ZylTesskModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);

extern const ZylAdapterNameEntry ZylTesskNameTable[];
extern const uint32_t ZylTesskNameTableRows;
