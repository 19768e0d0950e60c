// The flash address, size, id and information slots of the family modules
// that settle their flash lazily: each runs the family's detection first,
// then answers from the adapter record. And the whole-flash erase that a
// controller runs itself behind its FLA register.
#pragma once

#include <stdint.h>

#include "src/zyl.h"

typedef ZYL_STATUS (*ZylFlashDetect)(ZYL_ADAPTER *adapter);

ZYL_STATUS ZylDetectedFlashAddress(ZYL_ADAPTER *adapter, ZylFlashDetect detect, uint64_t *mapped, uint64_t *physical);
ZYL_STATUS ZylDetectedFlashSize(ZYL_ADAPTER *adapter, ZylFlashDetect detect, uint32_t *size);
ZYL_STATUS ZylDetectedFlashId(ZYL_ADAPTER *adapter, ZylFlashDetect detect, uint16_t *id);
ZYL_STATUS ZylDetectedFlashInfo(ZYL_ADAPTER *adapter, ZylFlashDetect detect, ZylFlashInfo *info);

// Clears the flash write field of the EEPROM/flash control register for
// the erase, starts it with FLA bit 31 and polls busy (bit 30) for up to
// 100 s; the control register is restored whatever the outcome.
ZYL_STATUS ZylEraseFlashThroughFla(ZYL_ADAPTER *adapter, uint32_t eec, uint32_t fla, uint32_t traceMask);
