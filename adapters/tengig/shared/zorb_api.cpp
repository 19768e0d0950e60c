// The call layer: one small function per operation slot, so that the
// module and the shared code reach the generation's operation through the
// record and get a fixed answer when the slot is empty.
#include "adapters/tengig/shared/zorb_api.h"
#include "adapters/tengig/shared/zorb_board.h"

// Status wrappers: the slot's answer, or ZORB_NOT_IMPLEMENTED when empty.
#define ZORB_CALL(table, op, ...) \
  return hw->table.ops.op != nullptr ? hw->table.ops.op(hw __VA_OPT__(, ) __VA_ARGS__) : ZORB_NOT_IMPLEMENTED
// Wrappers without a result do nothing for an empty slot.
#define ZORB_CALL_VOID(table, op, ...) \
  if (hw->table.ops.op != nullptr) hw->table.ops.op(hw __VA_OPT__(, ) __VA_ARGS__)

// ------------------------------------------------------------ MAC operations
int32_t zorb_init_hw(zorb_hw *hw) { ZORB_CALL(mac, init_hw); }
// Like every wrapper here, this reads hw before anything else, so hw must not be null; only the
// slot is checked. A slot that itself returns ZORB_NOT_IMPLEMENTED cannot be told apart from an
// empty one.
int32_t zorb_reset_hw(zorb_hw *hw) { ZORB_CALL(mac, reset_hw); }
int32_t zorb_start_hw(zorb_hw *hw) { ZORB_CALL(mac, start_hw); }
int32_t zorb_clear_hw_cntrs(zorb_hw *hw) { ZORB_CALL(mac, clear_hw_cntrs); }
int32_t zorb_get_bus_info(zorb_hw *hw) { ZORB_CALL(mac, get_bus_info); }
int32_t zorb_stop_adapter(zorb_hw *hw) { ZORB_CALL(mac, stop_adapter); }
int32_t zorb_init_rx_addrs(zorb_hw *hw) { ZORB_CALL(mac, init_rx_addrs); }
int32_t zorb_enable_mc(zorb_hw *hw) { ZORB_CALL(mac, enable_mc); }
int32_t zorb_disable_mc(zorb_hw *hw) { ZORB_CALL(mac, disable_mc); }
int32_t zorb_clear_vfta(zorb_hw *hw) { ZORB_CALL(mac, clear_vfta); }
int32_t zorb_fc_enable(zorb_hw *hw) { ZORB_CALL(mac, fc_enable); }
int32_t zorb_get_thermal_sensor_data(zorb_hw *hw) { ZORB_CALL(mac, get_thermal_sensor_data); }
int32_t zorb_init_thermal_sensor_thresh(zorb_hw *hw) { ZORB_CALL(mac, init_thermal_sensor_thresh); }
int32_t zorb_dmac_config(zorb_hw *hw) { ZORB_CALL(mac, dmac_config); }
int32_t zorb_dmac_update_tcs(zorb_hw *hw) { ZORB_CALL(mac, dmac_update_tcs); }
int32_t zorb_dmac_config_tcs(zorb_hw *hw) { ZORB_CALL(mac, dmac_config_tcs); }
int32_t zorb_init_uta_tables(zorb_hw *hw) { ZORB_CALL(mac, init_uta_tables); }
int32_t zorb_disable_sec_rx_path(zorb_hw *hw) { ZORB_CALL(mac, disable_sec_rx_path); }
int32_t zorb_enable_sec_rx_path(zorb_hw *hw) { ZORB_CALL(mac, enable_sec_rx_path); }
// With an empty slot addr is not written, so the caller must check the status before using the
// bytes. The same goes for the other wrappers that answer through a pointer.
int32_t zorb_get_mac_addr(zorb_hw *hw, uint8_t *addr) { ZORB_CALL(mac, get_mac_addr, addr); }
int32_t zorb_get_san_mac_addr(zorb_hw *hw, uint8_t *addr) { ZORB_CALL(mac, get_san_mac_addr, addr); }
int32_t zorb_set_san_mac_addr(zorb_hw *hw, uint8_t *addr) { ZORB_CALL(mac, set_san_mac_addr, addr); }
int32_t zorb_get_device_caps(zorb_hw *hw, uint16_t *caps) { ZORB_CALL(mac, get_device_caps, caps); }
int32_t zorb_get_fcoe_boot_status(zorb_hw *hw, uint16_t *status) { ZORB_CALL(mac, get_fcoe_boot_status, status); }
int32_t zorb_get_wwn_prefix(zorb_hw *hw, uint16_t *wwnn, uint16_t *wwpn) {
  ZORB_CALL(mac, get_wwn_prefix, wwnn, wwpn);
}
// speed and up stay as the caller left them when the slot is empty; an uninitialised up must not
// be read as a link state unless the call succeeded.
int32_t zorb_check_link(zorb_hw *hw, zorb_link_speed *speed, bool *up, bool wait) {
  ZORB_CALL(mac, check_link, speed, up, wait);
}
int32_t zorb_setup_link(zorb_hw *hw, zorb_link_speed speed, bool wait) { ZORB_CALL(mac, setup_link, speed, wait); }
int32_t zorb_get_link_capabilities(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg) {
  ZORB_CALL(mac, get_link_capabilities, speed, autoneg);
}
int32_t zorb_led_on(zorb_hw *hw, uint32_t index) { ZORB_CALL(mac, led_on, index); }
int32_t zorb_led_off(zorb_hw *hw, uint32_t index) { ZORB_CALL(mac, led_off, index); }
int32_t zorb_blink_led_start(zorb_hw *hw, uint32_t index) { ZORB_CALL(mac, blink_led_start, index); }
int32_t zorb_blink_led_stop(zorb_hw *hw, uint32_t index) { ZORB_CALL(mac, blink_led_stop, index); }
int32_t zorb_insert_mac_addr(zorb_hw *hw, uint8_t *addr, uint32_t pool) { ZORB_CALL(mac, insert_mac_addr, addr, pool); }
int32_t zorb_set_rar(zorb_hw *hw, uint32_t index, uint8_t *addr, uint32_t pool, uint32_t enable) {
  ZORB_CALL(mac, set_rar, index, addr, pool, enable);
}
int32_t zorb_clear_rar(zorb_hw *hw, uint32_t index) { ZORB_CALL(mac, clear_rar, index); }
int32_t zorb_set_tresk(zorb_hw *hw, uint32_t index, uint32_t pool) { ZORB_CALL(mac, set_tresk, index, pool); }
int32_t zorb_clear_tresk(zorb_hw *hw, uint32_t index, uint32_t pool) { ZORB_CALL(mac, clear_tresk, index, pool); }
int32_t zorb_set_tresk_san_mac(zorb_hw *hw, uint32_t pool) { ZORB_CALL(mac, set_tresk_san_mac, pool); }
// list and next go through to the operation untouched, and nothing here checks them or walks the
// list.
int32_t zorb_update_uc_addr_list(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next) {
  ZORB_CALL(mac, update_uc_addr_list, list, count, next);
}
int32_t zorb_update_mc_addr_list(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next, bool clear) {
  ZORB_CALL(mac, update_mc_addr_list, list, count, next, clear);
}
int32_t zorb_set_vfta(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on) { ZORB_CALL(mac, set_vfta, vlan, pool, on); }
// changed is not set to false here for an empty slot, so the caller should give it a value first.
int32_t zorb_set_vlvf(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on, bool *changed) {
  ZORB_CALL(mac, set_vlvf, vlan, pool, on, changed);
}
int32_t zorb_set_fw_drv_ver(zorb_hw *hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub) {
  ZORB_CALL(mac, set_fw_drv_ver, major, minor, build, sub);
}
int32_t zorb_bypass_rw(zorb_hw *hw, uint32_t command, uint32_t *status) { ZORB_CALL(mac, bypass_rw, command, status); }
int32_t zorb_bypass_set(zorb_hw *hw, uint32_t command, uint32_t field, uint32_t value) {
  ZORB_CALL(mac, bypass_set, command, field, value);
}
// The controller's EEPROM takes 8-bit byte addresses: a wider one wraps.
int32_t zorb_bypass_rd_eep(zorb_hw *hw, uint32_t address, uint8_t *value) {
  // For example, address 0x1A5 reaches the operation as 0xA5, with no error to show that the high
  // bits were dropped.
  ZORB_CALL(mac, bypass_rd_eep, (uint8_t)(address & 0xFF), value);
}
int32_t zorb_read_analog_reg8(zorb_hw *hw, uint32_t reg, uint8_t *value) { ZORB_CALL(mac, read_analog_reg8, reg, value); }
int32_t zorb_write_analog_reg8(zorb_hw *hw, uint32_t reg, uint8_t value) {
  ZORB_CALL(mac, write_analog_reg8, reg, value);
}
int32_t zorb_enable_rx_dma(zorb_hw *hw, uint32_t rxctrl) { ZORB_CALL(mac, enable_rx_dma, rxctrl); }
// The slot is called acquire_swfw_sync, unlike the wrapper. A caller must check this status before
// going on: an empty slot means no lock was taken.
int32_t zorb_acquire_swfw_semaphore(zorb_hw *hw, uint16_t mask) { ZORB_CALL(mac, acquire_swfw_sync, mask); }

// ZORB_CALL_VOID expands to an if without braces, so it should stay the only statement of its
// function; an else written after it would attach to the hidden if. Callers of these void wrappers
// get no sign that the slot was empty.
void zorb_enable_relaxed_ordering(zorb_hw *hw) { ZORB_CALL_VOID(mac, enable_relaxed_ordering); }
void zorb_disable_tx_laser(zorb_hw *hw) { ZORB_CALL_VOID(mac, disable_tx_laser); }
void zorb_enable_tx_laser(zorb_hw *hw) { ZORB_CALL_VOID(mac, enable_tx_laser); }
void zorb_flap_tx_laser(zorb_hw *hw) { ZORB_CALL_VOID(mac, flap_tx_laser); }
// Pass the same mask that was given to zorb_acquire_swfw_semaphore. Nothing is reported if the
// slot is empty.
void zorb_release_swfw_semaphore(zorb_hw *hw, uint16_t mask) { ZORB_CALL_VOID(mac, release_swfw_sync, mask); }
// map keeps its old contents when the slot is empty, and no status says so; a caller that needs a
// defined map should fill it beforehand.
void zorb_get_rx_up_to_tc_map(zorb_hw *hw, uint8_t *map) { ZORB_CALL_VOID(mac, get_rx_up_to_tc_map, map); }

// The result is a plain value and not a status, so ZORB_CALL does not fit: its
// ZORB_NOT_IMPLEMENTED would look like a media type. Zero stands for an empty slot instead.
uint32_t zorb_get_media_type(zorb_hw *hw) {
  return hw->mac.ops.get_media_type != nullptr ? hw->mac.ops.get_media_type(hw) : 0;
}
// Zero answers for an empty slot, for the same reason as in zorb_get_media_type.
uint32_t zorb_get_supported_physical_layer(zorb_hw *hw) {
  return hw->mac.ops.get_supported_physical_layer != nullptr ? hw->mac.ops.get_supported_physical_layer(hw) : 0;
}

// The bypass check looks at the two words only; 0xFF answers an empty slot.
constexpr uint8_t kNoBypassCheck = 0xFF;
// Written out by hand because this operation takes no hw, which ZORB_CALL would pass first. The
// answer has three values: 1 for a match, 0 for none and 0xFF for no check available. As 0xFF is
// not zero, a caller must compare with 1 and not just test for truth.
uint8_t zorb_bypass_valid_rd(zorb_hw *hw, uint32_t command, uint32_t status) {
  if (hw->mac.ops.bypass_valid_rd == nullptr) return kNoBypassCheck;
  return hw->mac.ops.bypass_valid_rd(command, status) ? 1 : 0;
}

// ------------------------------------------------------------ PHY operations
// A PHY counts as identified once its type is known.
int32_t zorb_identify_phy(zorb_hw *hw) {
  // Makes repeated calls cheap: once type is set, the identify slot is not called again, even if
  // it is empty.
  if (hw->phy.type != 0) return ZORB_SUCCESS;
  ZORB_CALL(phy, identify);
}

int32_t zorb_reset_phy(zorb_hw *hw) {
  // Any failure to identify, an empty identify slot included, comes back as ZORB_ERR_PHY. A
  // ZORB_NOT_IMPLEMENTED from this function therefore comes from the reset step.
  if (hw->phy.type == 0 && zorb_identify_phy(hw) != ZORB_SUCCESS) return ZORB_ERR_PHY;
  ZORB_CALL(phy, reset);
}

// Tests id, whereas zorb_identify_phy tests type. If type is already set while id is still 0, the
// identify call returns at once and id stays 0. The result is dropped on purpose with the void
// cast, so the register access is tried whether or not identification worked.
int32_t zorb_read_phy_reg(zorb_hw *hw, uint32_t reg, uint32_t device_type, uint16_t *value) {
  if (hw->phy.id == 0) (void)zorb_identify_phy(hw);
  // ZORB_CALL contains the return statement, so it has to come last; code placed after it would
  // never run.
  ZORB_CALL(phy, read_reg, reg, device_type, value);
}

int32_t zorb_write_phy_reg(zorb_hw *hw, uint32_t reg, uint32_t device_type, uint16_t value) {
  // Same rule as for reads: identification is attempted first, but its failure does not stop the
  // write.
  if (hw->phy.id == 0) (void)zorb_identify_phy(hw);
  ZORB_CALL(phy, write_reg, reg, device_type, value);
}

int32_t zorb_get_phy_firmware_version(zorb_hw *hw, uint16_t *version) {
  ZORB_CALL(phy, get_firmware_version, version);
}
int32_t zorb_setup_phy_link(zorb_hw *hw) { ZORB_CALL(phy, setup_link); }
int32_t zorb_check_phy_link(zorb_hw *hw, zorb_link_speed *speed, bool *up) { ZORB_CALL(phy, check_link, speed, up); }
int32_t zorb_setup_phy_link_speed(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_CALL(phy, setup_link_speed, speed, wait);
}
// The order is offset, then address. Both are uint8_t, so swapping them compiles without a
// warning.
int32_t zorb_read_i2c_byte(zorb_hw *hw, uint8_t offset, uint8_t address, uint8_t *value) {
  ZORB_CALL(phy, read_i2c_byte, offset, address, value);
}
int32_t zorb_write_i2c_byte(zorb_hw *hw, uint8_t offset, uint8_t address, uint8_t value) {
  ZORB_CALL(phy, write_i2c_byte, offset, address, value);
}
// Takes no device address, unlike zorb_read_i2c_byte; choosing one is left to the operation in the
// slot.
int32_t zorb_read_i2c_eeprom(zorb_hw *hw, uint8_t offset, uint8_t *value) {
  ZORB_CALL(phy, read_i2c_eeprom, offset, value);
}
int32_t zorb_write_i2c_eeprom(zorb_hw *hw, uint8_t offset, uint8_t value) {
  ZORB_CALL(phy, write_i2c_eeprom, offset, value);
}

// ------------------------------------------------------------ EEPROM operations
int32_t zorb_init_eeprom_params(zorb_hw *hw) { ZORB_CALL(eeprom, init_params); }
int32_t zorb_update_eeprom_checksum(zorb_hw *hw) { ZORB_CALL(eeprom, update_checksum); }
int32_t zorb_read_eeprom(zorb_hw *hw, uint16_t offset, uint16_t *data) { ZORB_CALL(eeprom, read, offset, data); }
// The range is passed on unchecked: whether offset + words fits the part, and whether data has
// room for that many 16-bit words, is up to the caller and the operation.
int32_t zorb_read_eeprom_buffer(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_CALL(eeprom, read_buffer, offset, words, data);
}
int32_t zorb_write_eeprom(zorb_hw *hw, uint16_t offset, uint16_t data) { ZORB_CALL(eeprom, write, offset, data); }
int32_t zorb_write_eeprom_buffer(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_CALL(eeprom, write_buffer, offset, words, data);
}
int32_t zorb_validate_eeprom_checksum(zorb_hw *hw, uint16_t *checksum) {
  ZORB_CALL(eeprom, validate_checksum, checksum);
}
// image and size travel together through all the protected-block calls and are not checked against
// each other here.
int32_t zorb_get_protected_block_size(zorb_hw *hw, zorb_protected_block *block, uint16_t *image, uint32_t size) {
  ZORB_CALL(eeprom, get_protected_block_size, block, image, size);
}
// count goes by address here but by value in the read and write calls below, where it is only an
// input.
int32_t zorb_get_protected_blocks(zorb_hw *hw, zorb_protected_block *blocks, uint16_t *count, uint32_t selector,
                                  uint16_t *image, uint32_t size) {
  ZORB_CALL(eeprom, get_protected_blocks, blocks, count, selector, image, size);
}
int32_t zorb_read_protected_blocks(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count, uint16_t *image,
                                   uint32_t size) {
  ZORB_CALL(eeprom, read_protected_blocks, blocks, count, image, size);
}
int32_t zorb_write_protected_blocks(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count, uint16_t *image,
                                    uint32_t size) {
  ZORB_CALL(eeprom, write_protected_blocks, blocks, count, image, size);
}

// ------------------------------------------------------------ direct calls
int32_t zorb_read_pba_string(zorb_hw *hw, uint8_t *pba, uint32_t size) {
  // Skips the slots and calls the generic reader, so it never answers ZORB_NOT_IMPLEMENTED on its
  // own account, and a generation cannot replace it by filling a slot.
  return zorb_read_pba_string_generic(hw, pba, size);
}
int32_t zorb_read_pba_num(zorb_hw *hw, uint32_t *pba_num) { return zorb_read_pba_num_generic(hw, pba_num); }

// ------------------------------------------------------------ record fields
uint32_t zorb_get_num_of_tx_queues(zorb_hw *hw) { return hw->mac.max_tx_queues; }
// These three read the record as it stands and touch no register, so they mean something only once
// initialisation has stored the limits.
uint32_t zorb_get_num_of_rx_queues(zorb_hw *hw) { return hw->mac.max_rx_queues; }
uint32_t zorb_get_num_rx_addrs(zorb_hw *hw) { return hw->mac.num_rar_entries; }
