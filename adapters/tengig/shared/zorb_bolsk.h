// The bolsk and cundo generations' own operations.
#pragma once

#include "adapters/tengig/shared/zorb_api.h"

// Physical-layer bits of the supported-physical-layer operations.
constexpr uint32_t ZORB_PHYSICAL_LAYER_10GBASE_T = 0x0001;
// Each value is its own bit, so one mask can report several layers: 0x0003 means both 10GBASE-T
// and 1000BASE-T.
constexpr uint32_t ZORB_PHYSICAL_LAYER_1000BASE_T = 0x0002;
constexpr uint32_t ZORB_PHYSICAL_LAYER_100BASE_TX = 0x0004;

// ------------------------------------------------------------ bolsk
int32_t zorb_reset_hw_Bolsk(zorb_hw *hw);
int32_t zorb_start_hw_Bolsk(zorb_hw *hw);
int32_t zorb_get_link_capabilities_Bolsk(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg);
uint32_t zorb_get_media_type_Bolsk(zorb_hw *hw);
int32_t zorb_setup_mac_link_Bolsk(zorb_hw *hw, zorb_link_speed speed, bool wait);
// The result is a mask, not a status code, so the return value has no separate way to report an
// error.
uint32_t zorb_get_supported_physical_layer_Bolsk(zorb_hw *hw);
int32_t zorb_init_eeprom_params_Bolsk(zorb_hw *hw);
int32_t zorb_read_eerd_Bolsk(zorb_hw *hw, uint16_t offset, uint16_t *data);
// The count is 16 bits wide, so one call can ask for at most 65535 words, and data must have room
// for that many 16-bit entries.
int32_t zorb_read_eerd_buffer_Bolsk(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_write_eewr_Bolsk(zorb_hw *hw, uint16_t offset, uint16_t data);
int32_t zorb_write_eewr_buffer_Bolsk(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
// The checksum itself is the return value, so unlike the validate and update calls below this one
// has no status to report a failed read with.
uint16_t zorb_calc_eeprom_checksum_Bolsk(zorb_hw *hw);
int32_t zorb_validate_eeprom_checksum_Bolsk(zorb_hw *hw, uint16_t *checksum);
int32_t zorb_update_eeprom_checksum_Bolsk(zorb_hw *hw);
int32_t zorb_update_flash_Bolsk(zorb_hw *hw);
int32_t zorb_poll_flash_update_done_Bolsk(zorb_hw *hw);
// This pair takes no resource mask, unlike the acquire and release pair below. The get returns a
// status that must be checked before relying on the semaphore; the release returns nothing.
int32_t zorb_get_swfw_sync_semaphore(zorb_hw *hw);
void zorb_release_swfw_sync_semaphore(zorb_hw *hw);
// Acquiring can fail, so check the status, and release with the same mask that was acquired.
int32_t zorb_acquire_swfw_sync_Bolsk(zorb_hw *hw, uint16_t mask);
void zorb_release_swfw_sync_Bolsk(zorb_hw *hw, uint16_t mask);
int32_t zorb_blink_led_start_Bolsk(zorb_hw *hw, uint32_t index);
int32_t zorb_blink_led_stop_Bolsk(zorb_hw *hw, uint32_t index);
int32_t zorb_get_protected_blocks_Bolsk(zorb_hw *hw, zorb_protected_block *blocks, uint16_t *count,
                                        uint32_t selector, uint16_t *image, uint32_t size);
int32_t zorb_init_thermal_sensor_thresh_Bolsk(zorb_hw *hw);
int32_t zorb_get_thermal_sensor_data_Bolsk(zorb_hw *hw);
// Installs the operations above; run by the bolsk filler.
void zorb_install_ops_Bolsk(zorb_hw *hw);

// ------------------------------------------------------------ cundo
int32_t zorb_dmac_config_Cundo(zorb_hw *hw);
int32_t zorb_dmac_config_tcs_Cundo(zorb_hw *hw);
int32_t zorb_dmac_update_tcs_Cundo(zorb_hw *hw);
int32_t zorb_init_eeprom_params_Cundo(zorb_hw *hw);
int32_t zorb_write_flsw_Cundo(zorb_hw *hw, uint16_t offset, uint16_t data);
int32_t zorb_write_flsw_buffer_Cundo(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_update_eeprom_checksum_Cundo(zorb_hw *hw);
int32_t zorb_write_eeprom_buffer_flsw_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_write_flsw_word(zorb_hw *hw, uint16_t offset, uint16_t data);
// Command and address are both 32-bit values, while the word writes above take 16-bit offsets.
int32_t zorb_flsw_issue_command(zorb_hw *hw, uint32_t command, uint32_t address);
int32_t zorb_flsw_set_length(zorb_hw *hw, uint32_t length);
int32_t zorb_flsw_poll_done(zorb_hw *hw);
// Installs the operations above; run by the cundo filler.
void zorb_install_ops_Cundo(zorb_hw *hw);
