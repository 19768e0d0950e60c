// The 10-gigabit shared code's entry points: initialisation and the
// fillers, the call layer over the operation slots, and the generic
// operations the fillers install.
#pragma once

#include "adapters/tengig/shared/zorb_type.h"

// ------------------------------------------------------------ initialisation and fillers
int32_t zorb_init_shared_code(zorb_hw *hw);
int32_t zorb_set_mac_type(zorb_hw *hw);
int32_t zorb_init_ops_generic(zorb_hw *hw);
int32_t zorb_init_phy_ops_generic(zorb_hw *hw);
int32_t zorb_init_ops_gorsi(zorb_hw *hw);
int32_t zorb_init_ops_hamli(zorb_hw *hw);
int32_t zorb_init_ops_Bolsk(zorb_hw *hw);
int32_t zorb_init_ops_Cundo(zorb_hw *hw);
int32_t zorb_init_ops_vf(zorb_hw *hw);

// ------------------------------------------------------------ call layer
int32_t zorb_init_hw(zorb_hw *hw);
// This and the other wrappers need a record whose slots have been filled or zeroed; a slot holding
// garbage passes the null check and is called.
int32_t zorb_reset_hw(zorb_hw *hw);
int32_t zorb_start_hw(zorb_hw *hw);
int32_t zorb_clear_hw_cntrs(zorb_hw *hw);
int32_t zorb_get_bus_info(zorb_hw *hw);
int32_t zorb_stop_adapter(zorb_hw *hw);
int32_t zorb_init_rx_addrs(zorb_hw *hw);
int32_t zorb_enable_mc(zorb_hw *hw);
int32_t zorb_disable_mc(zorb_hw *hw);
int32_t zorb_clear_vfta(zorb_hw *hw);
int32_t zorb_fc_enable(zorb_hw *hw);
int32_t zorb_get_thermal_sensor_data(zorb_hw *hw);
int32_t zorb_init_thermal_sensor_thresh(zorb_hw *hw);
int32_t zorb_dmac_config(zorb_hw *hw);
int32_t zorb_dmac_update_tcs(zorb_hw *hw);
int32_t zorb_dmac_config_tcs(zorb_hw *hw);
int32_t zorb_init_uta_tables(zorb_hw *hw);
int32_t zorb_disable_sec_rx_path(zorb_hw *hw);
int32_t zorb_enable_sec_rx_path(zorb_hw *hw);
int32_t zorb_get_mac_addr(zorb_hw *hw, uint8_t *addr);
int32_t zorb_get_san_mac_addr(zorb_hw *hw, uint8_t *addr);
// addr is not const, so a constant address cannot be passed without a copy, even though this is
// the setting side.
int32_t zorb_set_san_mac_addr(zorb_hw *hw, uint8_t *addr);
int32_t zorb_get_device_caps(zorb_hw *hw, uint16_t *caps);
int32_t zorb_get_fcoe_boot_status(zorb_hw *hw, uint16_t *status);
int32_t zorb_get_wwn_prefix(zorb_hw *hw, uint16_t *wwnn, uint16_t *wwpn);
// up and speed are outputs and wait is an input. Test the returned status first, then up, and only
// then use speed.
int32_t zorb_check_link(zorb_hw *hw, zorb_link_speed *speed, bool *up, bool wait);
int32_t zorb_setup_link(zorb_hw *hw, zorb_link_speed speed, bool wait);
int32_t zorb_get_link_capabilities(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg);
int32_t zorb_led_on(zorb_hw *hw, uint32_t index);
int32_t zorb_led_off(zorb_hw *hw, uint32_t index);
int32_t zorb_blink_led_start(zorb_hw *hw, uint32_t index);
int32_t zorb_blink_led_stop(zorb_hw *hw, uint32_t index);
// Takes no index, in contrast to zorb_set_rar, where the caller names the entry.
int32_t zorb_insert_mac_addr(zorb_hw *hw, uint8_t *addr, uint32_t pool);
// index, pool and enable are all uint32_t, so the compiler does not catch a wrong order.
int32_t zorb_set_rar(zorb_hw *hw, uint32_t index, uint8_t *addr, uint32_t pool, uint32_t enable);
int32_t zorb_clear_rar(zorb_hw *hw, uint32_t index);
int32_t zorb_set_tresk(zorb_hw *hw, uint32_t index, uint32_t pool);
int32_t zorb_clear_tresk(zorb_hw *hw, uint32_t index, uint32_t pool);
int32_t zorb_set_tresk_san_mac(zorb_hw *hw, uint32_t pool);
int32_t zorb_update_uc_addr_list(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next);
// Has a clear flag that the unicast version lacks, so the two cannot share a slot type.
int32_t zorb_update_mc_addr_list(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next, bool clear);
int32_t zorb_set_vfta(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on);
int32_t zorb_set_vlvf(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on, bool *changed);
int32_t zorb_set_fw_drv_ver(zorb_hw *hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub);
int32_t zorb_bypass_rw(zorb_hw *hw, uint32_t command, uint32_t *status);
int32_t zorb_bypass_set(zorb_hw *hw, uint32_t command, uint32_t field, uint32_t value);
// address is wider than what the operation receives: only its low eight bits are passed on.
int32_t zorb_bypass_rd_eep(zorb_hw *hw, uint32_t address, uint8_t *value);
int32_t zorb_read_analog_reg8(zorb_hw *hw, uint32_t reg, uint8_t *value);
int32_t zorb_write_analog_reg8(zorb_hw *hw, uint32_t reg, uint8_t value);
int32_t zorb_enable_rx_dma(zorb_hw *hw, uint32_t rxctrl);
// Pairs with zorb_release_swfw_semaphore. Release only after this has returned ZORB_SUCCESS, and
// with the same mask.
int32_t zorb_acquire_swfw_semaphore(zorb_hw *hw, uint16_t mask);
void zorb_enable_relaxed_ordering(zorb_hw *hw);
// Direct calls of the generic part-number readers, whatever the slots hold.
int32_t zorb_read_pba_string(zorb_hw *hw, uint8_t *pba, uint32_t size);
int32_t zorb_read_pba_num(zorb_hw *hw, uint32_t *pba_num);
void zorb_disable_tx_laser(zorb_hw *hw);
void zorb_enable_tx_laser(zorb_hw *hw);
void zorb_flap_tx_laser(zorb_hw *hw);
void zorb_release_swfw_semaphore(zorb_hw *hw, uint16_t mask);
void zorb_get_rx_up_to_tc_map(zorb_hw *hw, uint8_t *map);
uint32_t zorb_get_media_type(zorb_hw *hw);
uint32_t zorb_get_supported_physical_layer(zorb_hw *hw);
// Not a bool: 0xFF means that the generation has no such check.
uint8_t zorb_bypass_valid_rd(zorb_hw *hw, uint32_t command, uint32_t status);

int32_t zorb_identify_phy(zorb_hw *hw);
// Identifies the PHY first if its type is unknown, so no separate zorb_identify_phy call is needed
// before it.
int32_t zorb_reset_phy(zorb_hw *hw);
// May start an identification as a side effect when the PHY id is still 0, so it can change the
// record as well as read a register.
int32_t zorb_read_phy_reg(zorb_hw *hw, uint32_t reg, uint32_t device_type, uint16_t *value);
int32_t zorb_write_phy_reg(zorb_hw *hw, uint32_t reg, uint32_t device_type, uint16_t value);
int32_t zorb_get_phy_firmware_version(zorb_hw *hw, uint16_t *version);
int32_t zorb_setup_phy_link(zorb_hw *hw);
int32_t zorb_check_phy_link(zorb_hw *hw, zorb_link_speed *speed, bool *up);
int32_t zorb_setup_phy_link_speed(zorb_hw *hw, zorb_link_speed speed, bool wait);
int32_t zorb_read_i2c_byte(zorb_hw *hw, uint8_t offset, uint8_t address, uint8_t *value);
int32_t zorb_write_i2c_byte(zorb_hw *hw, uint8_t offset, uint8_t address, uint8_t value);
int32_t zorb_read_i2c_eeprom(zorb_hw *hw, uint8_t offset, uint8_t *value);
int32_t zorb_write_i2c_eeprom(zorb_hw *hw, uint8_t offset, uint8_t value);

int32_t zorb_init_eeprom_params(zorb_hw *hw);
int32_t zorb_update_eeprom_checksum(zorb_hw *hw);
int32_t zorb_read_eeprom(zorb_hw *hw, uint16_t offset, uint16_t *data);
int32_t zorb_read_eeprom_buffer(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_write_eeprom(zorb_hw *hw, uint16_t offset, uint16_t data);
int32_t zorb_write_eeprom_buffer(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_validate_eeprom_checksum(zorb_hw *hw, uint16_t *checksum);
int32_t zorb_get_protected_block_size(zorb_hw *hw, zorb_protected_block *block, uint16_t *image, uint32_t size);
// count is written through its pointer or read from it by the operation, so it must point to a
// valid variable; the later read and write calls take the plain number.
int32_t zorb_get_protected_blocks(zorb_hw *hw, zorb_protected_block *blocks, uint16_t *count, uint32_t selector,
                                  uint16_t *image, uint32_t size);
int32_t zorb_read_protected_blocks(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count, uint16_t *image,
                                   uint32_t size);
int32_t zorb_write_protected_blocks(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count, uint16_t *image,
                                    uint32_t size);

// Plain record reads with no status: a record that has not been initialised gives whatever it
// holds.
uint32_t zorb_get_num_of_tx_queues(zorb_hw *hw);
uint32_t zorb_get_num_of_rx_queues(zorb_hw *hw);
uint32_t zorb_get_num_rx_addrs(zorb_hw *hw);

// ------------------------------------------------------------ generic MAC operations
int32_t zorb_init_hw_generic(zorb_hw *hw);
int32_t zorb_start_hw_generic(zorb_hw *hw);
int32_t zorb_start_hw_queue_defaults(zorb_hw *hw);
int32_t zorb_clear_hw_cntrs_generic(zorb_hw *hw);
int32_t zorb_get_mac_addr_generic(zorb_hw *hw, uint8_t *addr);
int32_t zorb_get_bus_info_generic(zorb_hw *hw);
// Takes the link status word as a value and returns nothing, so its outcome can only be found in
// the record.
void zorb_decode_pcie_link_status(zorb_hw *hw, uint16_t link_status);
void zorb_set_lan_id_multi_port_pcie(zorb_hw *hw);
int32_t zorb_stop_adapter_generic(zorb_hw *hw);
int32_t zorb_disable_pcie_master(zorb_hw *hw);
uint32_t zorb_pcie_pending_poll_count(zorb_hw *hw);
void zorb_flush_pcie_pending(zorb_hw *hw);
int32_t zorb_disable_sec_rx_path_generic(zorb_hw *hw);
int32_t zorb_enable_sec_rx_path_generic(zorb_hw *hw);
int32_t zorb_enable_rx_dma_generic(zorb_hw *hw, uint32_t rxctrl);
// Takes the same arguments in the same order as zorb_check_link passes to its slot. Operations
// meant for a slot must keep that shape, or the assignment in the filler stops compiling.
int32_t zorb_check_mac_link_generic(zorb_hw *hw, zorb_link_speed *speed, bool *up, bool wait);
// The return type is an unsigned count, so it has no room for a negative error value.
uint16_t zorb_get_pcie_msix_count_generic(zorb_hw *hw);
void zorb_enable_relaxed_ordering_gen2(zorb_hw *hw);
// strategy is a plain int32_t, so the compiler accepts any number; use one of the two constants
// below.
void zorb_size_packet_buffers(zorb_hw *hw, int32_t num_pb, uint32_t headroom, int32_t strategy);
void zorb_get_rx_up_to_tc_map_generic(zorb_hw *hw, uint8_t *map);
// Packet-buffer sizing strategies.
constexpr int32_t ZORB_PBA_STRATEGY_EQUAL = 0;
constexpr int32_t ZORB_PBA_STRATEGY_WEIGHTED = 1;

// ------------------------------------------------------------ EEPROM
int32_t zorb_init_eeprom_params_generic(zorb_hw *hw);
int32_t zorb_read_eerd_buffer_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
// Reads into a single word, where the buffer form above takes a length; data needs room for only
// one uint16_t.
int32_t zorb_read_eerd_single(zorb_hw *hw, uint16_t offset, uint16_t *data);
int32_t zorb_read_eeprom_registers_or_pins(zorb_hw *hw, uint16_t offset, uint16_t *data);
int32_t zorb_read_eeprom_buffer_registers_or_pins(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_read_eeprom_buffer_bit_bang_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_read_eeprom_bit_bang_generic(zorb_hw *hw, uint16_t offset, uint16_t *data);
int32_t zorb_write_eeprom_buffer_bit_bang_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
// Takes the word by value; the buffer writers take a pointer and a count.
int32_t zorb_write_eeprom_generic(zorb_hw *hw, uint16_t offset, uint16_t data);
int32_t zorb_write_eewr_buffer_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_write_eewr_single(zorb_hw *hw, uint16_t offset, uint16_t data);
// which takes one of the ZORB_EERD_WHICH_ constants below, so that one function serves both
// directions.
int32_t zorb_poll_eerd_eewr_done(zorb_hw *hw, uint32_t which);
// Returns the 16-bit checksum itself, so every bit pattern is a possible result and a failed read
// cannot be signalled through it.
uint16_t zorb_calc_eeprom_checksum_generic(zorb_hw *hw);
int32_t zorb_validate_eeprom_checksum_generic(zorb_hw *hw, uint16_t *checksum);
int32_t zorb_update_eeprom_checksum_generic(zorb_hw *hw);
int32_t zorb_get_protected_block_size_generic(zorb_hw *hw, zorb_protected_block *block, uint16_t *image,
                                              uint32_t size);
int32_t zorb_read_protected_blocks_generic(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count,
                                           uint16_t *image, uint32_t size);
int32_t zorb_read_eeprom_protected_block_generic(zorb_hw *hw, zorb_protected_block *block, uint16_t *image,
                                                 uint32_t size);
int32_t zorb_write_protected_blocks_generic(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count,
                                            uint16_t *image, uint32_t size);
int32_t zorb_write_eeprom_protected_block_generic(zorb_hw *hw, zorb_protected_block *block, uint16_t *image,
                                                  uint32_t size);
// The caller supplies the table and its row count, which lets generations with different block
// layouts share this code. The table is const; the matching rows go out through blocks.
int32_t zorb_get_protected_blocks_from_table(zorb_hw *hw, const zorb_protected_block *table, uint32_t rows,
                                             zorb_protected_block *blocks, uint16_t *count, uint32_t selector,
                                             uint16_t *image, uint32_t size);
constexpr uint32_t ZORB_EERD_WHICH_READ = 0;
constexpr uint32_t ZORB_EERD_WHICH_WRITE = 1;
constexpr uint16_t ZORB_EEPROM_CHECKSUM = 0x3F;
// Sums in uint16_t wrap at 65536, which any checksum made to reach this value has to allow for. If
// the other words add up to 0xC000, the missing word is 0xBABA - 0xC000 = 0xFABA, and 0xC000 +
// 0xFABA = 0x1BABA keeps 0xBABA in its low 16 bits.
constexpr uint16_t ZORB_EEPROM_SUM = 0xBABA;

// Bit-banged SPI EEPROM.
int32_t zorb_acquire_eeprom(zorb_hw *hw);
int32_t zorb_ready_eeprom(zorb_hw *hw);
// Returns nothing, so it cannot report a part that does not respond.
void zorb_standby_eeprom(zorb_hw *hw);
// data is 16 bits wide, so count can be at most 16.
void zorb_shift_out_eeprom_bits(zorb_hw *hw, uint16_t data, uint16_t count);
// The result is also 16 bits wide, so longer runs have to be read in several calls.
uint16_t zorb_shift_in_eeprom_bits(zorb_hw *hw, uint16_t count);
// eec goes by pointer in both clock helpers, so the caller's copy of the register word can follow
// the change; pass the same variable to the raise and the lower call.
void zorb_raise_eeprom_clk(zorb_hw *hw, uint32_t *eec);
void zorb_lower_eeprom_clk(zorb_hw *hw, uint32_t *eec);
// Call this on every path after a successful zorb_acquire_eeprom, error paths included, or the
// part stays claimed.
void zorb_release_eeprom(zorb_hw *hw);
int32_t zorb_read_eeprom_buffer_bit_bang(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t zorb_write_eeprom_buffer_bit_bang(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
// Keeps the page size when found exactly; *page is the size the run at
// offset may be written with either way.
int32_t zorb_detect_eeprom_page_size_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *page);
// These four are the usual command bytes of SPI EEPROMs. The command goes out first, before any
// address or data.
constexpr uint8_t ZORB_SPI_READ = 0x03;
constexpr uint8_t ZORB_SPI_WRITE = 0x02;
// SPI EEPROMs ignore a write unless this command came before it, and they drop the permission
// again when a write cycle ends, so it has to be sent afresh for each page.
constexpr uint8_t ZORB_SPI_WREN = 0x06;
constexpr uint8_t ZORB_SPI_RDSR = 0x05;
// Combined with the command byte by OR: to read byte 0x120, the command becomes 0x03 | 0x08 = 0x0B
// and the address byte is 0x20.
constexpr uint8_t ZORB_SPI_A8 = 0x08;  // ninth address bit of an 8-bit-address part
// Bit 0 of the status that ZORB_SPI_RDSR returns; it stays set while a write cycle is running, and
// the part takes no new write until it clears.
constexpr uint8_t ZORB_SPI_STATUS_BUSY = 0x01;

// ------------------------------------------------------------ address filters
int32_t zorb_validate_mac_addr(const uint8_t *addr);
// Same parameter order as zorb_set_rar, so that it fits the slot the wrapper calls.
int32_t zorb_set_rar_generic(zorb_hw *hw, uint32_t index, uint8_t *addr, uint32_t pool, uint32_t enable);
int32_t zorb_clear_rar_generic(zorb_hw *hw, uint32_t index);
int32_t zorb_init_rx_addrs_generic(zorb_hw *hw);
void zorb_add_uc_addr(zorb_hw *hw, uint8_t *addr, uint32_t pool);
int32_t zorb_update_uc_addr_list_generic(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next);
// Computes a value from the address, which it takes as const, while zorb_set_mta returns nothing
// and works on the record or the device.
uint32_t zorb_mta_vector(zorb_hw *hw, const uint8_t *addr);
void zorb_set_mta(zorb_hw *hw, const uint8_t *addr);
int32_t zorb_update_mc_addr_list_generic(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next,
                                         bool clear);
int32_t zorb_enable_mc_generic(zorb_hw *hw);
int32_t zorb_disable_mc_generic(zorb_hw *hw);
int32_t zorb_insert_mac_addr_generic(zorb_hw *hw, uint8_t *addr, uint32_t pool);
int32_t zorb_set_tresk_generic(zorb_hw *hw, uint32_t index, uint32_t pool);
int32_t zorb_clear_tresk_generic(zorb_hw *hw, uint32_t index, uint32_t pool);
int32_t zorb_set_tresk_san_mac_generic(zorb_hw *hw, uint32_t pool);
int32_t zorb_init_uta_tables_generic(zorb_hw *hw);
int32_t zorb_find_vlvf_slot(zorb_hw *hw, uint32_t vlan);
int32_t zorb_set_vfta_generic(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on);
int32_t zorb_set_vlvf_generic(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on, bool *changed);
int32_t zorb_clear_vfta_generic(zorb_hw *hw);
// The number here is a pf, while the next function takes a vf. Both are int32_t, so mixing them up
// compiles silently.
void zorb_set_pool_mac_anti_spoofing(zorb_hw *hw, bool enable, int32_t pf);
void zorb_set_pool_vlan_anti_spoofing(zorb_hw *hw, bool enable, int32_t vf);
// With all 32 bits set, it cannot be mistaken for a real pool number, so one uint32_t parameter
// can carry either.
constexpr uint32_t ZORB_CLEAR_ALL_POOLS = 0xFFFFFFFF;

// ------------------------------------------------------------ flow control
int32_t zorb_setup_fc(zorb_hw *hw);
int32_t zorb_fc_enable_generic(zorb_hw *hw);
// Returns nothing, unlike the three media-specific functions below, so a caller has to look in the
// record for the outcome.
void zorb_fc_autoneg(zorb_hw *hw);
int32_t zorb_fc_autoneg_fiber(zorb_hw *hw);
int32_t zorb_fc_autoneg_backplane(zorb_hw *hw);
int32_t zorb_fc_autoneg_mdio(zorb_hw *hw);
// Both link partners advertise a symmetric and an asymmetric pause bit, and the flow-control mode
// follows from the four together. The masks are separate for each side because the bits may sit in
// different places in the two words. All six numbers are uint32_t, so keep to the order: own word,
// partner's word, own masks, partner's masks.
int32_t zorb_negotiate_fc(zorb_hw *hw, uint32_t adv_reg, uint32_t lp_reg, uint32_t adv_sym, uint32_t adv_asm,
                          uint32_t lp_sym, uint32_t lp_asm);
bool zorb_device_supports_autoneg_fc(zorb_hw *hw);
// Hamli link helpers that flow control uses.
bool zorb_verify_lesm_fw_enabled_hamli(zorb_hw *hw);
int32_t zorb_reset_pipeline_hamli(zorb_hw *hw);

// ------------------------------------------------------------ semaphores, host interface, firmware data
int32_t zorb_get_eeprom_semaphore(zorb_hw *hw);
void zorb_release_eeprom_semaphore(zorb_hw *hw);
// The generic form of the lock behind zorb_acquire_swfw_semaphore. Code outside the shared layer
// should use the wrapper, so that a generation's own version is respected.
int32_t zorb_acquire_swfw_sync(zorb_hw *hw, uint16_t mask);
void zorb_release_swfw_sync(zorb_hw *hw, uint16_t mask);
// The result is 8 bits wide, so the arithmetic is modulo 256. The buffer is const and is not
// changed; storing the checksum is left to the caller.
uint8_t zorb_calculate_checksum(const uint8_t *buffer, uint32_t length);
// buffer is not const, so the caller must not count on its request words still being there after
// the call.
int32_t zorb_host_interface_command(zorb_hw *hw, uint32_t *buffer, uint32_t length);
int32_t zorb_set_fw_drv_ver_generic(zorb_hw *hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub);
// Gives the place of the address and not the address itself, so it must not be confused with
// zorb_get_san_mac_addr_generic.
int32_t zorb_get_san_mac_addr_offset(zorb_hw *hw, uint16_t *offset);
int32_t zorb_get_san_mac_addr_generic(zorb_hw *hw, uint8_t *addr);
int32_t zorb_set_san_mac_addr_generic(zorb_hw *hw, uint8_t *addr);
int32_t zorb_get_wwn_prefix_generic(zorb_hw *hw, uint16_t *wwnn, uint16_t *wwpn);
int32_t zorb_get_fcoe_boot_status_generic(zorb_hw *hw, uint16_t *status);
int32_t zorb_get_device_caps_generic(zorb_hw *hw, uint16_t *caps);

// Decoded version numbers, not an image of the EEPROM: the 8-bit and 16-bit members alternate, so
// the compiler adds padding, and the struct must not be copied over raw words. For example,
// nvm_major is at offset 4 and nvm_minor is aligned to offset 6.
struct zorb_nvm_version {
  uint32_t nvm_id;
  uint8_t nvm_major;
  uint16_t nvm_minor;
  uint8_t nvm_id_low;
  uint8_t oem_major;
  uint16_t oem_minor;
  uint8_t oem_release;
  uint8_t etk_high;
  uint8_t etk_low;
  uint16_t word_2a;
  uint8_t phy_fw_high;
  uint8_t phy_fw_low;
  // Test this before using the three or_ fields that follow; a zero in them does not by itself
  // show whether a version was present.
  uint8_t or_valid;
  uint8_t or_major;
  uint16_t or_build;
  uint8_t or_patch;
};
// Has no status, so anything that could not be found has to be recognised from the contents of
// version.
void zorb_get_nvm_version(zorb_hw *hw, zorb_nvm_version *version);

// ------------------------------------------------------------ mailbox
int32_t zorb_read_mbx(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
int32_t zorb_write_mbx(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
// The check functions return an int32_t status and not a bool, so compare the result with
// ZORB_SUCCESS and do not use it as a truth value.
int32_t zorb_check_for_msg(zorb_hw *hw, uint16_t mbx_id);
int32_t zorb_check_for_ack(zorb_hw *hw, uint16_t mbx_id);
int32_t zorb_check_for_rst(zorb_hw *hw, uint16_t mbx_id);
int32_t zorb_poll_for_msg(zorb_hw *hw, uint16_t mbx_id);
int32_t zorb_poll_for_ack(zorb_hw *hw, uint16_t mbx_id);
int32_t zorb_read_posted_mbx(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
int32_t zorb_write_posted_mbx(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
void zorb_init_mbx_posted_ops(zorb_hw *hw);
int32_t zorb_init_mbx_params_vf(zorb_hw *hw);
int32_t zorb_init_mbx_params_pf(zorb_hw *hw);
int32_t zorb_read_mbx_vf(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
int32_t zorb_write_mbx_vf(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id);
int32_t zorb_check_for_msg_vf(zorb_hw *hw, uint16_t mbx_id);
int32_t zorb_check_for_ack_vf(zorb_hw *hw, uint16_t mbx_id);
int32_t zorb_check_for_rst_vf(zorb_hw *hw, uint16_t mbx_id);
// Needs no number, because a virtual function has just the one mailbox, to its physical function.
int32_t zorb_obtain_mbx_lock_vf(zorb_hw *hw);
// Returns the raw status bits; zorb_vf_test_mailbox_bits is the form that answers for a given mask
// with a status.
uint32_t zorb_vf_mailbox_status(zorb_hw *hw);
int32_t zorb_vf_test_mailbox_bits(zorb_hw *hw, uint32_t mask);
// On the physical side the last argument is the number of the virtual function. It has the same
// type as mbx_id in the virtual-side versions, so both sets fit the same slots.
int32_t zorb_read_mbx_pf(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t vf);
int32_t zorb_write_mbx_pf(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t vf);
int32_t zorb_check_for_msg_pf(zorb_hw *hw, uint16_t vf);
int32_t zorb_check_for_ack_pf(zorb_hw *hw, uint16_t vf);
int32_t zorb_check_for_rst_pf(zorb_hw *hw, uint16_t vf);
// Unlike the virtual side's lock, this takes a vf, as the physical function has a mailbox for each
// virtual function.
int32_t zorb_obtain_mbx_lock_pf(zorb_hw *hw, uint16_t vf);
// mask comes before index, and both are uint32_t, so a swapped call would still compile.
int32_t zorb_pf_test_vf_event(zorb_hw *hw, uint32_t mask, uint32_t index);
