// The hamli generation's reset, start and device operations.
#pragma once

#include "adapters/module3/shared/zorb_api.h"

// Declares one generation's hardware operations, from PHY set-up, reset and start to analog,
// EEPROM and I2C access. Values read come back through pointer arguments, while the int32_t result
// is left for the status.
int32_t zorb_init_phy_ops_hamli(zorb_hw *hw);
// Answers with a bool, so its result must not be tested like the neighbours' status codes.
bool zorb_check_mng_fw_hamli(zorb_hw *hw);
int32_t zorb_reset_hw_hamli(zorb_hw *hw);
int32_t zorb_start_hw_rev0_hamli(zorb_hw *hw);
int32_t zorb_start_hw_hamli(zorb_hw *hw);
int32_t zorb_identify_phy_hamli(zorb_hw *hw);
int32_t zorb_enable_rx_dma_hamli(zorb_hw *hw, uint32_t rxctrl);
int32_t zorb_read_analog_reg8_hamli(zorb_hw *hw, uint32_t reg, uint8_t *value);
int32_t zorb_write_analog_reg8_hamli(zorb_hw *hw, uint32_t reg, uint8_t value);
int32_t zorb_read_eeprom_hamli(zorb_hw *hw, uint16_t offset, uint16_t *data);
int32_t zorb_read_eeprom_buffer_hamli(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_get_protected_blocks_hamli(zorb_hw *hw, zorb_protected_block *blocks, uint16_t *count,
                                        uint32_t selector, uint16_t *image, uint32_t size);
// Offset comes before device address; both are uint8_t, so swapped arguments still compile.
int32_t zorb_read_i2c_byte_hamli(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data);
int32_t zorb_write_i2c_byte_hamli(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data);
int32_t zorb_verify_fw_version_hamli(zorb_hw *hw);
// Installs the operations above; run by the hamli filler.
void zorb_install_ops_hamli(zorb_hw *hw);
