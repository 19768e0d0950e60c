// The gigabit family's virtual functions: SR-IOV on the physical function
// and the VF adapter.
#pragma once

#include "adapters/module0/corla.h"
#include "src/zyl.h"

// SR-IOV on the PF: create or remove the VFs, and list where they are.
ZYL_STATUS _ZylCorlaEnableVirtualDevices(ZYL_ADAPTER *adapter, uint32_t count, uint8_t enable);
ZYL_STATUS _ZylCorlaGetVirtualDeviceLocations(ZYL_ADAPTER *adapter, ZylDeviceLocation *locations, uint32_t *count);
uint32_t _ZylCorlaVirtGetVirtualFunctionNumber(const ZylDeviceLocation *location);
