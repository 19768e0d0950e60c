// The first 10-gigabit family's shared hardware code: the hardware record
// every operation takes first, and the operations on the controller (reset
// and initialisation, optics, receive addresses and filter tables, flow
// control, the management bus, link checks, statistics clearing, LEDs,
// loopback) and on its Microwire EEPROM with the cached copy of it.
#pragma once

#include <stdint.h>

#include "adapters/firstxg/shared/wimba_regs.h"
#include "src/zyl.h"

// The shared code's own MAC kind (not the layer's MAC type).
enum wimba_mac_kind : uint32_t {
  wimba_mac_unknown = 0,
  wimba_mac_first = 1,
};

// The optics module behind the 10-gigabit interface.
enum wimba_optics_kind : uint32_t {
  wimba_optics_none = 0,
  wimba_optics_halvek = 1,
  wimba_optics_dormis = 2,
  wimba_optics_gantrel = 3,
  wimba_optics_gantrix = 4,
};

// Flow-control modes: bit 0 honours pause frames, bit 1 sends them.
enum wimba_flow_mode : uint32_t {
  wimba_fc_none = 0,
  wimba_fc_rx_pause = 1,
  wimba_fc_tx_pause = 2,
  wimba_fc_full = 3,
};
constexpr uint32_t wimba_fc_sends_pause = 2;

enum wimba_bus_kind : uint32_t {
  wimba_bus_unknown = 0,
  wimba_bus_pci = 1,
  wimba_bus_pcix = 2,
};

enum wimba_loopback_mode : uint32_t {
  wimba_lbm_none = 0,
  wimba_lbm_mac = 1,
  wimba_lbm_invalid = 0xFF,
};

struct wimba_hw {
  uint64_t register_base;
  ZYL_ADAPTER *adapter;
  uint32_t flow_high_threshold;
  uint32_t flow_low_threshold;
  uint16_t flow_pause_time;
  uint8_t flow_low_flag;
  uint32_t flow_mode;
  uint32_t bus_speed;
  uint32_t bus_width;
  uint32_t bus_kind;
  uint32_t phy_identifier;
  uint32_t mdio_device;
  uint32_t mac_kind;
  uint32_t optics_kind;
  uint32_t multicast_filter_kind;
  uint32_t multicast_count;
  uint8_t mac_address[6];
  uint8_t link_is_up;
  uint8_t stopped;
  uint16_t eeprom_device_id;
  uint16_t eeprom_image[wimba::kEepromWords];
  uint32_t lfc_at_last_check;
  uint32_t rfc_at_last_check;
};

// The debug categories of the shared code.
constexpr uint32_t wimba_trace_entry = 0x10000;
constexpr uint32_t wimba_trace = 0x40;

// The 60 statistics registers, in the order the module totals them.
constexpr uint32_t wimba_statistics_count = 60;
extern const uint32_t wimba_statistics_registers[wimba_statistics_count];

// ------------------------------------------------------------ controller
bool wimba_init_hw(wimba_hw *hw);
uint32_t wimba_global_reset(wimba_hw *hw);
void wimba_reset_optics(wimba_hw *hw);
bool wimba_adapter_stop(wimba_hw *hw);
uint32_t wimba_identify_phy(wimba_hw *hw);
uint32_t wimba_identify_xpak_vendor(wimba_hw *hw);
void wimba_init_rx_addrs(wimba_hw *hw);
void wimba_mc_addr_list_update(wimba_hw *hw, const uint8_t *list, uint32_t count, uint32_t gap);
uint32_t wimba_hash_mc_addr(wimba_hw *hw, const uint8_t *address);
void wimba_set_multicast_bit(wimba_hw *hw, uint32_t index);
void wimba_rar_set(wimba_hw *hw, const uint8_t *address, uint32_t entry);
void wimba_write_vlan_filter(wimba_hw *hw, uint32_t index, uint32_t value);
void wimba_clear_vlan_filter(wimba_hw *hw);
bool wimba_setup_fc(wimba_hw *hw);
uint16_t wimba_mdio_read(wimba_hw *hw, uint32_t reg, uint32_t phy, uint32_t device);
void wimba_mdio_write(wimba_hw *hw, uint32_t reg, uint32_t phy, uint32_t device, uint16_t value);
void wimba_check_for_link(wimba_hw *hw);
bool wimba_retrain_link(wimba_hw *hw);
bool wimba_check_for_bad_link(wimba_hw *hw);
void wimba_clear_hw_cntrs(wimba_hw *hw);
void wimba_set_led_active(wimba_hw *hw);
void wimba_set_led_inactive(wimba_hw *hw);
void wimba_read_bus_info(wimba_hw *hw);
bool mac_addr_valid(const uint8_t *address);
bool wimba_set_mac_loopback(wimba_hw *hw);
bool wimba_set_loopback_mode(wimba_hw *hw, uint32_t mode);

// Register access through the module's register slots.
uint32_t wimba_read_reg(wimba_hw *hw, uint32_t offset);
void wimba_write_reg(wimba_hw *hw, uint32_t offset, uint32_t value);

// ------------------------------------------------------------ EEPROM
uint16_t wimba_eeprom_read_word(wimba_hw *hw, uint32_t index);
void wimba_eeprom_write_word(wimba_hw *hw, uint32_t index, uint16_t value);
bool wimba_get_eeprom_data(wimba_hw *hw);
bool wimba_ensure_eeprom_data(wimba_hw *hw);
uint16_t wimba_get_cached_eeprom_word(wimba_hw *hw, uint32_t index);
// Whether the image held an address: an image that does not load leaves
// the output as it was.
bool wimba_get_ee_mac_addr(wimba_hw *hw, uint8_t *address);
bool wimba_check_eeprom_checksum(wimba_hw *hw);
void wimba_store_eeprom_checksum(wimba_hw *hw);
uint16_t wimba_cached_word3(wimba_hw *hw);
uint32_t wimba_cached_words8_9(wimba_hw *hw);
uint16_t wimba_cached_word10(wimba_hw *hw);
uint16_t wimba_cached_word11(wimba_hw *hw);
uint16_t wimba_cached_word12(wimba_hw *hw);
uint16_t wimba_cached_word13(wimba_hw *hw);
uint16_t wimba_cached_word14(wimba_hw *hw);
uint16_t wimba_cached_word15(wimba_hw *hw);
uint16_t wimba_cached_word32(wimba_hw *hw);
uint8_t wimba_cached_byte68(wimba_hw *hw);
uint8_t wimba_cached_byte69(wimba_hw *hw);
