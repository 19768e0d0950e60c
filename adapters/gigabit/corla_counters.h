// The gigabit module's statistics, host commands, and the small PHY,
// pluggable-module, LED, media and part-number slots.
#pragma once

#include "adapters/gigabit/corla_init.h"

// Statistics.
ZYL_STATUS _ZylCorlaGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size);
ZYL_STATUS _ZylCorlaClearStatistics(ZYL_ADAPTER *adapter);

// Host commands to the manageability firmware.
uint8_t _ZylCorlaHostCommandChecksum(const uint8_t *bytes, uint32_t length);
ZYL_STATUS _ZylCorlaSendHostCommand(ZYL_ADAPTER *adapter, uint8_t command);
ZYL_STATUS _ZylCorlaSendHostCommandSequence(ZYL_ADAPTER *adapter);

// PHY value filter, pluggable module, LED, media and part number.
ZYL_STATUS _ZylCorlaFilterPhyRegisterValue(ZYL_ADAPTER *adapter, uint16_t reg, uint64_t valueAddress);
bool CorlaFilterPhyValue(const quon_hw *hw, uint32_t reg, uint16_t *value);
ZYL_STATUS _ZylCorlaReadSfpModuleByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t *value);
ZYL_STATUS _ZylCorlaWriteSfpModuleByte(ZYL_ADAPTER *adapter, uint8_t offset, uint8_t value);
ZYL_STATUS _ZylCorlaSetLed(ZYL_ADAPTER *adapter, uint8_t on);
uint32_t _ZylCorlaGetPhyMediaType(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaReadPbaString(ZYL_ADAPTER *adapter, uint8_t *text, uint32_t *size);
ZYL_STATUS _ZylCorlaReadPbaNumber(ZYL_ADAPTER *adapter, uint32_t *number);

// Installs the slots above.
void CorlaFillServiceSlots(ZYL_ADAPTER *adapter);
