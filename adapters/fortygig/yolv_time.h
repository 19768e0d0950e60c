// Offload switches and time synchronisation of the 40-gigabit module.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/yolv_i.h"

ZYL_STATUS _ZylYolvInitializeOffloadCapabilities(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvSetChecksumOffload(ZYL_ADAPTER *adapter, uint32_t flags);
ZYL_STATUS _ZylYolvSetDefaultTimeSyncParameters(ZYL_ADAPTER *adapter);
// The offload defaults the adapter's open sets.
ZYL_STATUS _ZylYolvApplyOffloadDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvEnableTimeSync(ZYL_ADAPTER *adapter, bool defaults, bool on);
ZYL_STATUS _ZylYolvGetSystemTime(ZYL_ADAPTER *adapter, uint64_t *out);
ZYL_STATUS _ZylYolvGetTransmitTimestamp(ZYL_ADAPTER *adapter, uint64_t *out);
ZYL_STATUS _ZylYolvClearTransmitTimestamp(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvGetReceiveTimestamp(ZYL_ADAPTER *adapter, uint64_t *out);
ZYL_STATUS _ZylYolvClearReceiveTimestamp(ZYL_ADAPTER *adapter);
// The delta: a signed 64-bit value.
ZYL_STATUS _ZylYolvAdjustSystemTime(ZYL_ADAPTER *adapter, void *adjustment);
// Divisor and amount: unsigned 64-bit values.
ZYL_STATUS _ZylYolvSetTimeIncrement(ZYL_ADAPTER *adapter, void *divisor, void *amount);
ZYL_STATUS _ZylYolvGetTimeIncrement(ZYL_ADAPTER *adapter, ZylScaledValue period);
