// The server generations (yamsi and its successors, and the flashless
// ones that borrow their MAC and PHY set-up): the family record, the
// registers only this family uses, and its operations.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "adapters/gigabit/shared/quon_regs.h"

// The family's own record, overlaying the family area of quon_hw.
struct quon_yamsi_family {
  // The value quon_sgmii_active_yamsi returns.
  bool sgmii_in_use;
  // Inverted sense: true switches EEE off. The MAC set-up clears it from quon_yamsi_d on, so EEE
  // starts enabled there.
  bool eee_off;
  bool sfp_present;
  // Set by the MAC set-up for quon_sabro_a and later types.
  bool clear_semaphore_once;
  uint8_t sfp_compliance;
  uint8_t media_select;
  bool media_changed;
};
// The record is laid over raw bytes, so a field that made it outgrow the area would write into
// whatever follows in quon_hw. This stops the build instead.
static_assert(sizeof(quon_yamsi_family) <= sizeof(quon_family_area), "fits the family area");

// Gives a view of the bytes inside hw, not a copy: changes are seen by everyone using the same hw,
// and the pointer lives as long as hw does.
inline quon_yamsi_family *quon_yamsi_of(quon_hw *hw) { return (quon_yamsi_family *)hw->family.bytes; }

// The link modes of CTRL_EXT bits 23:22.
enum quon_yamsi_link_mode : uint32_t {
  // The values are the field before shifting, so they must be moved to bit 22 before they are
  // compared with or merged into the register.
  quon_link_mode_phy = 0,
  quon_link_mode_1000basekx = 1,
  // In the register this is 2 << 22 = 0x00800000.
  quon_link_mode_sgmii = 2,
  quon_link_mode_pcie_serdes = 3,
};

int32_t quon_init_mac_params_yamsi(quon_hw *hw);
int32_t quon_init_nvm_params_yamsi(quon_hw *hw);
int32_t quon_init_phy_params_yamsi(quon_hw *hw);
bool quon_sgmii_uses_mdio_yamsi(quon_hw *hw);
bool quon_sgmii_active_yamsi(quon_hw *hw);
// The software/firmware semaphore under a given hardware semaphore.
typedef int32_t (*quon_hw_semaphore_get)(quon_hw *hw);
// On success the resource bits are set and the hardware semaphore is free again; on failure
// nothing is held. The caller's name is used only in the timeout message.
int32_t quon_take_swfw_sync(quon_hw *hw, uint16_t mask, quon_hw_semaphore_get get, uint32_t rounds,
                            const char *caller);
// Reports no failure to the caller: if the hardware semaphore stays busy, the bits remain set and
// only a message is printed. Pass the same mask and the same kind of hardware semaphore as for the
// take.
void quon_give_swfw_sync(quon_hw *hw, uint16_t mask, quon_hw_semaphore_get get);
int32_t quon_acquire_swfw_sync_yamsi(quon_hw *hw, uint16_t mask);
void quon_release_swfw_sync_yamsi(quon_hw *hw, uint16_t mask);
int32_t quon_acquire_phy_yamsi(quon_hw *hw);
void quon_release_phy_yamsi(quon_hw *hw);
int32_t quon_acquire_nvm_yamsi(quon_hw *hw);
// Call only after a successful quon_acquire_nvm_yamsi, as it gives back both locks taken there.
void quon_release_nvm_yamsi(quon_hw *hw);
// Returns success even when the configuration did not finish in time.
int32_t quon_get_cfg_done_yamsi(quon_hw *hw);
int32_t quon_valid_led_default_yamsi(quon_hw *hw, uint16_t *data);
int32_t quon_set_d0_lplu_state_dovra(quon_hw *hw, bool active);
// When activating, the advertised speeds decide whether the bit is set at all, unlike in the D0
// version.
int32_t quon_set_d3_lplu_state_dovra(quon_hw *hw, bool active);

// Media detection and the pluggable module.
int32_t quon_get_media_type_yamsi(quon_hw *hw);
int32_t quon_set_sfp_media_type_yamsi(quon_hw *hw);

// The PHY: set-up, address, register paths, reset and power.
int32_t quon_get_phy_id_yamsi(quon_hw *hw);
int32_t quon_read_phy_reg_sgmii_yamsi(quon_hw *hw, uint32_t reg, uint16_t *value);
int32_t quon_write_phy_reg_sgmii_yamsi(quon_hw *hw, uint32_t reg, uint16_t value);
int32_t quon_read_phy_reg_dovra(quon_hw *hw, uint32_t reg, uint16_t *value);
int32_t quon_write_phy_reg_dovra(quon_hw *hw, uint32_t reg, uint16_t value);
int32_t quon_phy_hw_reset_sgmii_yamsi(quon_hw *hw);
int32_t quon_set_d0_lplu_state_yamsi(quon_hw *hw, bool active);
void quon_power_down_phy_copper_yamsi(quon_hw *hw);

// Link and reset.
int32_t quon_reset_hw_yamsi(quon_hw *hw);
int32_t quon_reset_hw_dovra(quon_hw *hw);
int32_t quon_reset_init_script_yamsi(quon_hw *hw);
int32_t quon_set_pcie_completion_timeout_yamsi(quon_hw *hw);
int32_t quon_reset_mdicnfg_dovra(quon_hw *hw);
int32_t quon_init_hw_yamsi(quon_hw *hw);
int32_t quon_setup_copper_link_yamsi(quon_hw *hw);
int32_t quon_setup_serdes_link_yamsi(quon_hw *hw);
void quon_power_up_serdes_link_yamsi(quon_hw *hw);
void quon_shutdown_serdes_link_yamsi(quon_hw *hw);
int32_t quon_check_for_link_yamsi(quon_hw *hw);
int32_t quon_check_for_link_media_swap(quon_hw *hw);
int32_t quon_get_link_up_info_yamsi(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t quon_get_pcs_speed_and_duplex_yamsi(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t quon_read_mac_addr_yamsi(quon_hw *hw);
void quon_config_collision_dist_yamsi(quon_hw *hw);
void quon_clear_hw_cntrs_yamsi(quon_hw *hw);
void quon_rx_fifo_flush_yamsi(quon_hw *hw);

// Checksums per LAN section, EMI, EEE, the VLAN filter, the bit-banged
// I2C bus and the thermal sensors on it.
int32_t quon_validate_nvm_checksum_with_offset(quon_hw *hw, uint16_t start);
// Rewrites only the checksum word of the section that begins at start; the section's other words
// must be final by then.
int32_t quon_update_nvm_checksum_with_offset(quon_hw *hw, uint16_t start);
int32_t quon_validate_nvm_checksum_dovra(quon_hw *hw);
// May also write the compatibility word, to mark that all four sections carry checksums.
int32_t quon_update_nvm_checksum_dovra(quon_hw *hw);
int32_t quon_validate_nvm_checksum_xerno(quon_hw *hw);
int32_t quon_update_nvm_checksum_xerno(quon_hw *hw);
// For a write, *data is the input and stays unchanged; for a read it receives the register.
int32_t __quon_access_emi_reg(quon_hw *hw, uint16_t address, uint16_t *data, bool read);
int32_t quon_read_emi_reg(quon_hw *hw, uint16_t address, uint16_t *data);
int32_t quon_set_eee_xerno(quon_hw *hw);
int32_t quon_set_eee_yelta(quon_hw *hw);
// With other media or another PHY it returns success and leaves *status alone, so set a starting
// value before the call.
int32_t quon_get_eee_status_yelta(quon_hw *hw, bool *status);
void quon_clear_vfta_xerno(quon_hw *hw);
// The index must be below 128, the size of the table that quon_clear_vfta_xerno walks.
void quon_write_vfta_xerno(quon_hw *hw, uint32_t index, uint32_t value);
int32_t quon_set_i2c_bb(quon_hw *hw);
int32_t quon_read_i2c_byte_generic(quon_hw *hw, uint8_t offset, uint8_t device, uint8_t *data);
// Makes a single attempt, whereas the read retries.
int32_t quon_write_i2c_byte_generic(quon_hw *hw, uint8_t offset, uint8_t device, uint8_t data);
// Answers QUON_NOT_SUPPORTED on every type and function except function 0 of quon_yamsi_d.
int32_t quon_get_thermal_sensor_data_generic(quon_hw *hw);
int32_t quon_init_thermal_sensor_thresh_generic(quon_hw *hw);
int32_t quon_get_protected_blocks_zelko(quon_hw *hw, quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                        uint16_t *image, uint32_t image_words);
int32_t quon_get_protected_blocks_dovra(quon_hw *hw, quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                        uint16_t *image, uint32_t image_words);
// The pool number matters only when enable is true.
void quon_tresk_set_pool_mask_pf(quon_hw *hw, bool enable, uint32_t pool);
void quon_tresk_set_switch_flag_pf(quon_hw *hw, bool enable);
void quon_tresk_set_filter_flag_pf(quon_hw *hw, bool enable);
uint16_t quon_get_packet_buffer_size_dovra(uint32_t index);
// The bit level of the I2C bus; `bb` is the caller's copy of the register.
void quon_raise_i2c_clk(quon_hw *hw, uint32_t *bb);
void quon_lower_i2c_clk(quon_hw *hw, uint32_t *bb);
// Also replaces *bb with the register as read back after the change.
int32_t quon_set_i2c_data(quon_hw *hw, uint32_t *bb, bool value);
// Looks only at the copy, so the caller must have read the register at the moment of interest.
bool quon_get_i2c_data(uint32_t *bb);
void quon_i2c_start(quon_hw *hw);
void quon_i2c_stop(quon_hw *hw);
void quon_i2c_bus_clear(quon_hw *hw);
int32_t quon_clock_out_i2c_bit(quon_hw *hw, bool bit);
// Always returns success; a silent device simply shows up as the level on the line.
int32_t quon_clock_in_i2c_bit(quon_hw *hw, bool *bit);
// Leaves the data line released, ready for quon_get_i2c_ack.
int32_t quon_clock_out_i2c_byte(quon_hw *hw, uint8_t byte);
int32_t quon_clock_in_i2c_byte(quon_hw *hw, uint8_t *byte);
int32_t quon_get_i2c_ack(quon_hw *hw);
