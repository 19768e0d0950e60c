// The bypass controller's serial exchange over three software-definable
// pins, and the register and EEPROM operations built on it.
#pragma once

#include "adapters/tengig/shared/zorb_api.h"

int32_t zorb_bypass_rw_generic(zorb_hw *hw, uint32_t command, uint32_t *status);
bool zorb_bypass_valid_rd_generic(uint32_t command, uint32_t status);
int32_t zorb_bypass_set_generic(zorb_hw *hw, uint32_t command, uint32_t field, uint32_t value);
int32_t zorb_bypass_rd_eep_generic(zorb_hw *hw, uint8_t address, uint8_t *value);
