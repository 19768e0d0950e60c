// Port statistics of the 40-gigabit module.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/yolv_i.h"

// Fetches, refreshes and clears the port counters; a full fetch needs room for
// kZylYolvStatisticsCount values of eight bytes each.
ZYL_STATUS ZylYolvGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size);
ZYL_STATUS ZylYolvUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t first, uint8_t second);
ZYL_STATUS ZylYolvClearStatistics(ZYL_ADAPTER *adapter);
uint32_t ZylYolvReadStatisticsCounters(ZYL_ADAPTER *adapter);
