// Promiscuous mode and VLAN tagging of the 40-gigabit module.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/yolv_i.h"

ZYL_STATUS ZylYolvSetPromiscuousMode(ZYL_ADAPTER *adapter, uint32_t flags);
ZYL_STATUS ZylYolvSetVlanTagging(ZYL_ADAPTER *adapter, uint8_t on);
bool ZylYolvSetVlanFilter(ZYL_ADAPTER *adapter, uint32_t id);
