// The shared code's published interface: the set-up, the wrappers over
// the operation tables, and the generic operations the generations install
// or call.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"
#include "adapters/gigabit/shared/quon_nvm.h"

// ------------------------------------------------------------ set-up
int32_t quon_set_mac_type(quon_hw *hw);
// Call this before any wrapper, since it fills the tables they read. hw->device_id must be set,
// and the registers must be reachable either through hw->reg_base or through the configuration
// window. Pass init_device as false to install the operations without running the parameter
// routines.
int32_t quon_setup_init_funcs(quon_hw *hw, bool init_device);
// The four parameter calls need the tables from quon_setup_init_funcs, which runs them itself when
// init_device is true. If you call them separately, keep the declared order of MAC, NVM, PHY and
// mailbox, and stop at the first failure.
int32_t quon_init_mac_params(quon_hw *hw);
int32_t quon_init_nvm_params(quon_hw *hw);
int32_t quon_init_phy_params(quon_hw *hw);
int32_t quon_init_mbx_params(quon_hw *hw);

// One row of the device-id table.
struct quon_device_entry {
  // This is the search key, compared with hw->device_id. It should be unique in the table, because
  // only the first matching row is used.
  uint16_t device_id;
  // The type is copied to hw->mac.type on a match, and from there it decides which family filler
  // runs.
  quon_mac_type type;
};
// The extern declaration gives the const table external linkage, so the defining file must see it.
// Other files can't take sizeof of the unbounded array and have to stop at quon_device_table_rows.
extern const quon_device_entry quon_device_table[];
extern const uint32_t quon_device_table_rows;

// The generations' fillers: each stores its init_*_params operations.
typedef void (*quon_family_filler)(quon_hw *hw);
// A new family needs its filler declared here, a branch in quon_family_filler_of and rows in the
// device-id table. If the branch is missing, its types fall into a neighbouring family's range or
// into the vf case.
void quon_init_function_pointers_dunsa(quon_hw *hw);
void quon_init_function_pointers_felko(quon_hw *hw);
void quon_init_function_pointers_tirvo(quon_hw *hw);
void quon_init_function_pointers_bemla(quon_hw *hw);
void quon_init_function_pointers_tobri(quon_hw *hw);
void quon_init_function_pointers_ivtor(quon_hw *hw);
void quon_init_function_pointers_pelk8lan(quon_hw *hw);
void quon_init_function_pointers_yamsi(quon_hw *hw);
void quon_init_function_pointers_sabro(quon_hw *hw);
void quon_init_function_pointers_vf(quon_hw *hw);
// Never returns null, so the result can be called at once, but only for a type already known to
// lie between quon_dunsa and quon_vf_b.
quon_family_filler quon_family_filler_of(quon_mac_type type);

// ------------------------------------------------------------ generic fillers and null operations
void quon_init_mac_ops_generic(quon_hw *hw);
// The generic fillers are meant to run ahead of the family filler, so that what the family stores
// takes the place of the generic entry.
void quon_init_phy_ops_generic(quon_hw *hw);
void quon_init_nvm_ops_generic(quon_hw *hw);
void quon_init_mbx_ops_generic(quon_hw *hw);

// Operations that can be stored in a slot in place of a null pointer, so code that calls the slot
// directly needs no check. A filled slot also switches off the wrapper's fallback: with one of
// these in check_for_link, quon_check_for_link returns this function's status instead of
// QUON_ERR_CONFIG.
int32_t quon_null_ops_generic(quon_hw *hw);
void quon_null_mac_generic(quon_hw *hw);
// The parameter list has to match the slot's exactly, which is why there are separate functions
// for the different shapes; this one fits the call made by quon_get_speed_and_duplex.
int32_t quon_null_link_info(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
bool quon_null_mng_mode(quon_hw *hw);
void quon_null_update_mc(quon_hw *hw, uint8_t *list, uint32_t count);
void quon_null_write_vfta(quon_hw *hw, uint32_t offset, uint32_t value);
void quon_null_rar_set(quon_hw *hw, uint8_t *address, uint32_t index);
int32_t quon_null_set_obff_timer(quon_hw *hw, uint32_t timer);
void quon_null_mac_addr(quon_hw *hw, uint8_t *address);
int32_t quon_null_set_page(quon_hw *hw, uint16_t page);
int32_t quon_null_read_reg(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_null_write_reg(quon_hw *hw, uint32_t offset, uint16_t data);
void quon_null_phy_generic(quon_hw *hw);
// One function can fill both the D0 and the D3 slot, as the two wrappers pass the same arguments.
int32_t quon_null_lplu_state(quon_hw *hw, bool active);
int32_t quon_read_i2c_byte_null(quon_hw *hw, uint8_t offset, uint8_t device, uint8_t *data);
int32_t quon_write_i2c_byte_null(quon_hw *hw, uint8_t offset, uint8_t device, uint8_t data);
int32_t quon_null_read_nvm(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_null_write_nvm(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
void quon_null_nvm_generic(quon_hw *hw);
int32_t quon_null_led_default(quon_hw *hw, uint16_t *data);
// It has the same parameter list as quon_read_posted_mbx and quon_write_posted_mbx, so the real
// and the null operation can share a slot type.
int32_t quon_null_mbx_transact(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);
int32_t quon_null_mbx_check_for_flag(quon_hw *hw, uint16_t id);

// ------------------------------------------------------------ wrappers
int32_t quon_get_bus_info(quon_hw *hw);
// The wrappers that return void give no sign of an empty slot; the call is simply skipped.
void quon_clear_vfta(quon_hw *hw);
void quon_write_vfta(quon_hw *hw, uint32_t offset, uint32_t value);
void quon_update_mc_addr_list(quon_hw *hw, uint8_t *list, uint32_t count);
int32_t quon_check_for_link(quon_hw *hw);
bool quon_check_mng_mode(quon_hw *hw);
int32_t quon_mng_write_dhcp_info(quon_hw *hw, uint8_t *buffer, uint16_t length);
// For wrappers that return a status, the result of an empty slot depends on the operation:
// QUON_ERR_CONFIG for this one and QUON_SUCCESS for optional ones such as the LED calls. Check the
// wrapper before reading QUON_SUCCESS as proof that something was done.
int32_t quon_reset_hw(quon_hw *hw);
int32_t quon_init_hw(quon_hw *hw);
int32_t quon_setup_link(quon_hw *hw);
int32_t quon_get_speed_and_duplex(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t quon_setup_led(quon_hw *hw);
int32_t quon_cleanup_led(quon_hw *hw);
int32_t quon_blink_led(quon_hw *hw);
int32_t quon_id_led_init(quon_hw *hw);
int32_t quon_led_on(quon_hw *hw);
int32_t quon_led_off(quon_hw *hw);
void quon_reset_adaptive(quon_hw *hw);
void quon_update_adaptive(quon_hw *hw);
int32_t quon_disable_pcie_master(quon_hw *hw);
void quon_config_collision_dist(quon_hw *hw);
void quon_rar_set(quon_hw *hw, uint8_t *address, uint32_t index);
int32_t quon_validate_mdi_setting(quon_hw *hw);
uint32_t quon_hash_mc_addr(quon_hw *hw, uint8_t *address);
void quon_get_mac_addr(quon_hw *hw, uint8_t *address);
void quon_clear_hw_cntrs(quon_hw *hw);
int32_t quon_check_polarity(quon_hw *hw);
int32_t quon_force_mac_fc(quon_hw *hw);
int32_t quon_check_downshift(quon_hw *hw);
int32_t quon_read_ilvr_reg(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_ilvr_reg(quon_hw *hw, uint32_t offset, uint16_t data);
bool quon_enable_tx_pkt_filtering(quon_hw *hw);
int32_t quon_mng_host_if_write(quon_hw *hw, uint8_t *buffer, uint16_t length, uint16_t offset, uint8_t *sum);
int32_t quon_mng_write_cmd_header(quon_hw *hw, uint8_t *header);
int32_t quon_mng_enable_host_if(quon_hw *hw);
int32_t quon_set_obff_timer(quon_hw *hw, uint32_t timer);
int32_t quon_check_reset_block(quon_hw *hw);
// *data is written only if the slot is filled, and an empty slot still returns QUON_SUCCESS, so
// give *data a starting value.
int32_t quon_read_phy_reg(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg(quon_hw *hw, uint32_t offset, uint16_t data);
void quon_release_phy(quon_hw *hw);
// Take the PHY before work that needs it and give it back with quon_release_phy on each path out,
// error paths included.
int32_t quon_acquire_phy(quon_hw *hw);
int32_t quon_cfg_on_link_up(quon_hw *hw);
int32_t quon_get_cable_length(quon_hw *hw);
int32_t quon_get_phy_info(quon_hw *hw);
int32_t quon_phy_hw_reset(quon_hw *hw);
int32_t quon_phy_sw_reset(quon_hw *hw);
int32_t quon_set_d0_lplu_state(quon_hw *hw, bool active);
int32_t quon_set_d3_lplu_state(quon_hw *hw, bool active);
// Uses the family's reader if there is one and otherwise the generic one, so it has no empty-slot
// status of its own.
int32_t quon_read_mac_addr(quon_hw *hw);
int32_t quon_read_pba_string(quon_hw *hw, uint8_t *buffer, uint32_t size);
int32_t quon_read_pba_length(quon_hw *hw, uint32_t *length);
int32_t quon_read_pba_num(quon_hw *hw, uint32_t *number);
int32_t quon_validate_nvm_checksum(quon_hw *hw);
int32_t quon_update_nvm_checksum(quon_hw *hw);
void quon_reload_nvm(quon_hw *hw);
// offset and words are passed to the family's operation unchecked, so data must have room for the
// number of words asked for.
int32_t quon_read_nvm(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_write_nvm(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_get_protected_block_size(quon_hw *hw, quon_nvm_block *block, uint16_t *image, uint32_t image_words);
// The count goes by pointer here but by value in the read and write calls below, which take the
// same kind of block array. image_words gives the length of image in words, not bytes.
int32_t quon_get_protected_blocks(quon_hw *hw, quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                  uint16_t *image, uint32_t image_words);
int32_t quon_read_protected_blocks(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                   uint32_t image_words);
int32_t quon_write_protected_blocks(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                    uint32_t image_words);
// data is 32 bits wide here but is cut to its low byte before the generic function gets it.
int32_t quon_write_8bit_ctrl_reg(quon_hw *hw, uint32_t reg, uint32_t offset, uint32_t data);
// Also sets up the link, so callers don't need a separate quon_setup_link afterwards; the status
// returned is the one from that step.
int32_t quon_power_up_phy(quon_hw *hw);
void quon_power_down_phy(quon_hw *hw);
void quon_power_up_serdes_link(quon_hw *hw);
void quon_shutdown_serdes_link(quon_hw *hw);
int32_t quon_get_thermal_sensor_data(quon_hw *hw);
int32_t quon_init_thermal_sensor_thresh(quon_hw *hw);

// ------------------------------------------------------------ generic MAC operations
void quon_stop_adapter(quon_hw *hw, bool *stopped);
// The PCI and PCIe versions have the same signature, so a family can store whichever suits its bus
// in get_bus_info.
int32_t quon_get_bus_info_pci_generic(quon_hw *hw);
int32_t quon_get_bus_info_pcie_generic(quon_hw *hw);
void quon_set_lan_id_multi_port_pcie(quon_hw *hw);
void quon_set_lan_id_multi_port_pci(quon_hw *hw);
void quon_set_lan_id_single_port(quon_hw *hw);
void quon_clear_vfta_generic(quon_hw *hw);
void quon_write_vfta_generic(quon_hw *hw, uint32_t offset, uint32_t value);
void quon_init_rx_addrs_generic(quon_hw *hw, uint16_t rar_count);
int32_t quon_check_alt_mac_addr_generic(quon_hw *hw);
void quon_rar_set_generic(quon_hw *hw, uint8_t *address, uint32_t index);
void quon_get_mac_addr_generic(quon_hw *hw, uint8_t *address);
// quon_hash_mc_addr calls this directly, so the hash is the same function for all callers of that
// wrapper, whatever the family.
uint32_t quon_hash_mc_addr_generic(quon_hw *hw, uint8_t *address);
void quon_update_mc_addr_list_generic(quon_hw *hw, uint8_t *list, uint32_t count);
void quon_pcix_mmrbc_workaround_generic(quon_hw *hw);
void quon_clear_hw_cntrs_base_generic(quon_hw *hw);
void quon_config_collision_dist_generic(quon_hw *hw);

// ------------------------------------------------------------ posted mailbox operations
int32_t quon_poll_for_msg(quon_hw *hw, uint16_t id);
int32_t quon_poll_for_ack(quon_hw *hw, uint16_t id);
int32_t quon_read_posted_mbx(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);
int32_t quon_write_posted_mbx(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);

// ------------------------------------------------------------ semaphores, LEDs and bus control
int32_t quon_get_hw_semaphore_generic(quon_hw *hw);
// The two halves of the take: wait for SMBI to read clear (true when it
// did), then claim SWESMBI, giving both back when the claim never sticks.
bool quon_poll_smbi(quon_hw *hw, uint32_t polls);
int32_t quon_claim_swesmbi(quon_hw *hw, const char *caller);
// Call this only after a take that returned QUON_SUCCESS. According to the note above, a failed
// claim has already given both bits back.
void quon_put_hw_semaphore_generic(quon_hw *hw);
int32_t quon_get_auto_rd_done_generic(quon_hw *hw);
int32_t quon_valid_led_default_generic(quon_hw *hw, uint16_t *data);
int32_t quon_id_led_init_generic(quon_hw *hw);
int32_t quon_setup_led_generic(quon_hw *hw);
int32_t quon_cleanup_led_generic(quon_hw *hw);
int32_t quon_blink_led_generic(quon_hw *hw);
int32_t quon_led_on_generic(quon_hw *hw);
int32_t quon_led_off_generic(quon_hw *hw);
void quon_set_pcie_no_snoop_generic(quon_hw *hw, uint32_t no_snoop);
int32_t quon_enable_pcie_master_generic(quon_hw *hw);
// quon_disable_pcie_master leads straight here without a slot, while the enabling function above
// has no such wrapper and is called by this name.
int32_t quon_disable_pcie_master_generic(quon_hw *hw);
void quon_reset_adaptive_generic(quon_hw *hw);
void quon_update_adaptive_generic(quon_hw *hw);
// Both MDI checks share one signature, so a family chooses between them by storing one in
// validate_mdi_setting; an empty slot makes the wrapper accept the setting.
int32_t quon_validate_mdi_setting_generic(quon_hw *hw);
int32_t quon_validate_mdi_setting_crossover_generic(quon_hw *hw);
// Takes data as a single byte; the wrapper quon_write_8bit_ctrl_reg does the narrowing from 32
// bits.
int32_t quon_write_8bit_ctrl_reg_generic(quon_hw *hw, uint32_t reg, uint32_t offset, uint8_t data);
