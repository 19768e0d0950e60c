// The gigabit module's test-traffic engine: queue resources, transmit
// descriptors and offloads, transmit operations, the receive path, queue
// selection, unit control and receive filtering.
#pragma once

#include "adapters/module0/corla_init.h"

// Fills the EEPROM and traffic slots of the module's data path.
void _ZylCorlaFillDataSlots(ZYL_ADAPTER *adapter, uint32_t flags);
