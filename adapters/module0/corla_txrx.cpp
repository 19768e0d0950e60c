// The test-traffic engine's queue resources.
#include "adapters/module0/corla_txrx.h"

#include "adapters/module0/corla_eeprom.h"

void _ZylCorlaFillDataSlots(ZYL_ADAPTER *adapter, uint32_t) { _ZylCorlaFillEepromSlots(adapter); }
