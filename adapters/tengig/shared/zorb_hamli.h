// The hamli generation's reset, start and device operations.
#pragma once

#include "adapters/tengig/shared/zorb_api.h"

// May clear phy.ops.reset and replace link operations, so callers must test the slots for null
// after it has run.
int32_t zorb_init_phy_ops_hamli(zorb_hw *hw);
bool zorb_check_mng_fw_hamli(zorb_hw *hw);
// Can return an error even though the whole sequence ran, because a later success does not clear a
// recorded failure.
int32_t zorb_reset_hw_hamli(zorb_hw *hw);
int32_t zorb_start_hw_rev0_hamli(zorb_hw *hw);
int32_t zorb_start_hw_hamli(zorb_hw *hw);
// Returns ZORB_ERR_SFP_NOT_SUPPORTED for a module typed as unsupported, whatever status the
// detection gave.
int32_t zorb_identify_phy_hamli(zorb_hw *hw);
int32_t zorb_enable_rx_dma_hamli(zorb_hw *hw, uint32_t rxctrl);
int32_t zorb_read_analog_reg8_hamli(zorb_hw *hw, uint32_t reg, uint8_t *value);
int32_t zorb_write_analog_reg8_hamli(zorb_hw *hw, uint32_t reg, uint8_t value);
int32_t zorb_read_eeprom_hamli(zorb_hw *hw, uint16_t offset, uint16_t *data);
int32_t zorb_read_eeprom_buffer_hamli(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
// count must not be null, or the call returns ZORB_ERR_INVALID_ARGUMENT.
int32_t zorb_get_protected_blocks_hamli(zorb_hw *hw, zorb_protected_block *blocks, uint16_t *count,
                                        uint32_t selector, uint16_t *image, uint32_t size);
// The byte offset comes before the device address, and both are uint8_t, so a swap compiles. On a
// shared bus the call can block for about a second.
int32_t zorb_read_i2c_byte_hamli(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data);
int32_t zorb_write_i2c_byte_hamli(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data);
// Read failures, missing pointers and old versions all give the same ZORB_ERR_EEPROM_VERSION.
int32_t zorb_verify_fw_version_hamli(zorb_hw *hw);
// Link operations.
int32_t zorb_get_link_capabilities_hamli(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg);
uint32_t zorb_get_supported_physical_layer_hamli(zorb_hw *hw);
int32_t zorb_setup_mac_link_hamli(zorb_hw *hw, zorb_link_speed speed, bool wait);
int32_t zorb_start_mac_link_hamli(zorb_hw *hw, bool wait);
// Becomes the setup_link operation when the media type is copper.
int32_t zorb_setup_copper_link_hamli(zorb_hw *hw, zorb_link_speed speed, bool wait);
void zorb_laser_off_hamli(zorb_hw *hw);
void zorb_laser_on_hamli(zorb_hw *hw);
void zorb_flap_tx_laser_multispeed_fiber(zorb_hw *hw);
void zorb_set_fiber_fixed_speed(zorb_hw *hw, zorb_link_speed speed);
int32_t zorb_setup_mac_link_multispeed_fiber(zorb_hw *hw, zorb_link_speed speed, bool wait);
int32_t zorb_setup_mac_link_kelbrin(zorb_hw *hw, zorb_link_speed speed, bool wait);
// Present for the power-down path; nothing calls it.
void zorb_stop_mac_link_on_d3_hamli(zorb_hw *hw);
int32_t zorb_setup_sfp_modules_hamli(zorb_hw *hw);
// Called both at installation and from the PHY init on each reset, so it has to stay repeatable.
void zorb_init_mac_link_ops_hamli(zorb_hw *hw);
// Installs the operations above; run by the hamli filler.
void zorb_install_ops_hamli(zorb_hw *hw);
