// The gigabit shared code's hardware record: one per controller, with the
// MAC, PHY, NVM and mailbox member records, their operation tables, the
// numberings the shared code uses and its status codes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Defines the state and the call tables through which the shared code drives any of the controller
// generations. A generation's set-up function fills the operation tables inside quon_hw, and
// shared code then calls through those slots without knowing the chip. Each operation takes the
// quon_hw pointer, so the MAC, PHY, NVM, bus and mailbox records act as state shared by all of
// them. The set-up entries must run before the slots they fill are used, and the MAC entry before
// the PHY entry where the latter depends on the media type. Data private to one generation lives
// in the family area.
struct ZYL_ADAPTER;
struct quon_hw;

// ------------------------------------------------------------ status codes
// Operations return a signed status: 0 success, negative failures, and a
// few positive codes of the I2C, thermal and part-number operations.
enum quon_status : int32_t {
  QUON_SUCCESS = 0,
  QUON_ERR_NVM = -1,
  QUON_ERR_PHY = -2,
  QUON_ERR_CONFIG = -3,
  QUON_ERR_PARAM = -4,
  QUON_ERR_MAC_INIT = -5,
  QUON_ERR_PHY_TYPE = -6,
  QUON_ERR_FIFO = -8,
  QUON_ERR_RESET = -9,
  QUON_ERR_MASTER_REQUESTS_PENDING = -10,
  QUON_ERR_HOST_INTERFACE_COMMAND = -11,
  QUON_ERR_SWFW_SYNC = -13,
  QUON_NOT_IMPLEMENTED = -14,
  QUON_ERR_MBX = -15,
  QUON_ERR_INVALID_ARGUMENT = -16,
  QUON_ERR_NO_SPACE = -17,
  QUON_ERR_NVM_PBA_SECTION = -18,
  QUON_ERR_INVM_VALUE_NOT_FOUND = -20,
  // The codes from here on are positive, so a test for values below zero misses them; compare with
  // QUON_SUCCESS instead. The sign matters: 14 is QUON_NOT_SUPPORTED, while -14 is
  // QUON_NOT_IMPLEMENTED.
  QUON_BLK_PHY_RESET = 12,
  QUON_ERR_I2C_SEMAPHORE = 13,
  QUON_NOT_SUPPORTED = 14,
  QUON_ERR_PBA_TEXT_TOO_SMALL = 17,
  QUON_ERR_I2C = 19,
};

// ------------------------------------------------------------ number spaces
// Controller generation and variant, from the PCI device id.
enum quon_mac_type : uint32_t {
  // Zero, so a cleared record names no controller until its type is set.
  quon_undefined = 0,
  quon_dunsa = 1,
  quon_felko_a = 2,
  quon_felko_b = 3,
  quon_tirvo_a = 4,
  quon_tirvo_b = 5,
  quon_tirvo_c = 6,
  quon_tirvo_d = 7,
  quon_tirvo_e = 8,
  quon_bemla_a = 9,
  quon_bemla_b = 10,
  quon_bemla_c = 11,
  quon_bemla_d = 12,
  quon_tobri_a = 13,
  quon_tobri_b = 14,
  quon_tobri_c = 15,
  quon_tobri_d = 16,
  quon_tobri_e = 17,
  quon_ivtor = 18,
  quon_pelk8lan_a = 19,
  quon_pelk8lan_b = 20,
  quon_pelk8lan_c = 21,
  quon_pelk8lan_d = 22,
  quon_pelk8lan_e = 23,
  quon_pelk8lan_f = 24,
  quon_yamsi_a = 25,
  quon_yamsi_b = 26,
  quon_yamsi_c = 27,
  quon_yamsi_d = 28,
  quon_yamsi_e = 29,
  quon_sabro_a = 30,
  quon_sabro_b = 31,
  quon_vf_a = 32,
  quon_vf_b = 33,
  // One past the last type, not a type itself; a new entry goes before it and raises it.
  quon_num_macs = 34,
};

enum quon_nvm_type : uint32_t {
  quon_nvm_unknown = 0,
  quon_nvm_none = 1,
  quon_nvm_eeprom_spi = 2,
  quon_nvm_eeprom_microwire = 3,
  quon_nvm_flash_hw = 4,
  quon_nvm_invm = 5,
  quon_nvm_flash_sw = 6,
};

enum quon_nvm_override : uint32_t {
  quon_nvm_override_none = 0,
  quon_nvm_override_spi_small = 1,
  quon_nvm_override_spi_large = 2,
  quon_nvm_override_microwire_small = 3,
  quon_nvm_override_microwire_large = 4,
};

enum quon_media_type : uint32_t {
  quon_media_type_unknown = 0,
  quon_media_type_copper = 1,
  quon_media_type_fiber = 2,
  quon_media_type_internal_serdes = 3,
};

// The first four values work as two bits: receive pause (1) and transmit pause (2) together give
// full (3). The default, 0xFF, lies outside that pattern and has to be resolved before the bits
// are used.
enum quon_fc_mode : uint32_t {
  quon_fc_none = 0,
  quon_fc_rx_pause = 1,
  quon_fc_tx_pause = 2,
  quon_fc_full = 3,
  quon_fc_default = 0xFF,
};

enum quon_bus_type : uint32_t {
  quon_bus_type_unknown = 0,
  quon_bus_type_pci = 1,
  quon_bus_type_pcix = 2,
  quon_bus_type_pci_express = 3,
};

enum quon_bus_speed : uint32_t {
  quon_bus_speed_unknown = 0,
  quon_bus_speed_33 = 1,
  quon_bus_speed_66 = 2,
  quon_bus_speed_100 = 3,
  quon_bus_speed_133 = 5,
  quon_bus_speed_2500 = 6,
  quon_bus_speed_5000 = 7,
  quon_bus_speed_reserved = 8,
};

enum quon_bus_width : uint32_t {
  quon_bus_width_unknown = 0,
  // 9 and 10 are not PCI Express lane counts, so quon_bus_info can keep either kind in its one
  // width field without a clash.
  quon_bus_width_32 = 9,
  quon_bus_width_64 = 10,
};

// ------------------------------------------------------------ operation tables
struct quon_mac_ops {
  int32_t (*init_mac_params)(quon_hw *);
  int32_t (*id_led_init)(quon_hw *);
  int32_t (*blink_led)(quon_hw *);
  bool (*check_mng_mode)(quon_hw *);
  // May return QUON_ERR_CONFIG on a working link with forced speed, as the TBI copper version
  // does.
  int32_t (*check_for_link)(quon_hw *);
  int32_t (*cleanup_led)(quon_hw *);
  void (*clear_hw_cntrs)(quon_hw *);
  void (*clear_vfta)(quon_hw *);
  int32_t (*get_bus_info)(quon_hw *);
  void (*set_lan_id)(quon_hw *);
  int32_t (*get_link_up_info)(quon_hw *, uint16_t *speed, uint16_t *duplex);
  int32_t (*led_on)(quon_hw *);
  int32_t (*led_off)(quon_hw *);
  void (*update_mc_addr_list)(quon_hw *, uint8_t *list, uint32_t count);
  int32_t (*reset_hw)(quon_hw *);
  int32_t (*init_hw)(quon_hw *);
  void (*shutdown_serdes)(quon_hw *);
  void (*power_up_serdes)(quon_hw *);
  int32_t (*setup_link)(quon_hw *);
  int32_t (*setup_media_link)(quon_hw *);
  int32_t (*setup_led)(quon_hw *);
  // Here offset counts 32-bit table words, not bytes: the TBI version tests its low bit and steps
  // back by one to reach the neighbouring word.
  void (*write_vfta)(quon_hw *, uint32_t offset, uint32_t value);
  void (*config_collision_dist)(quon_hw *);
  void (*rar_set)(quon_hw *, uint8_t *address, uint32_t index);
  int32_t (*read_mac_addr)(quon_hw *);
  int32_t (*validate_mdi_setting)(quon_hw *);
  void (*get_mac_addr)(quon_hw *, uint8_t *address);
  int32_t (*set_obff_timer)(quon_hw *, uint32_t timer);
  int32_t (*get_thermal_sensor_data)(quon_hw *);
  int32_t (*init_thermal_sensor_thresh)(quon_hw *);
  int32_t (*acquire_swfw_sync)(quon_hw *, uint16_t mask);
  void (*release_swfw_sync)(quon_hw *, uint16_t mask);
};
// Adding or removing a slot means changing this number as well, which makes a change of the
// table's layout a deliberate act.
static_assert(sizeof(quon_mac_ops) == 32 * sizeof(void *), "32 MAC slots");

struct quon_phy_ops {
  int32_t (*init_phy_params)(quon_hw *);
  int32_t (*acquire)(quon_hw *);
  int32_t (*cfg_on_link_up)(quon_hw *);
  int32_t (*check_polarity)(quon_hw *);
  int32_t (*check_reset_block)(quon_hw *);
  int32_t (*phy_sw_reset)(quon_hw *);
  int32_t (*force_speed_duplex)(quon_hw *);
  // Optional: the TBI PHY reset treats a null entry as success.
  int32_t (*get_cfg_done)(quon_hw *);
  int32_t (*get_cable_length)(quon_hw *);
  int32_t (*get_phy_info)(quon_hw *);
  int32_t (*set_page)(quon_hw *, uint16_t page);
  // On failure *data may be left unwritten, as in the TBI version for registers from 32 up, so
  // callers should set it beforehand and test the status.
  int32_t (*read_reg)(quon_hw *, uint32_t offset, uint16_t *data);
  int32_t (*read_reg_locked)(quon_hw *, uint32_t offset, uint16_t *data);
  int32_t (*read_reg_page)(quon_hw *, uint32_t offset, uint16_t *data);
  void (*release)(quon_hw *);
  int32_t (*phy_hw_reset)(quon_hw *);
  int32_t (*set_d0_lplu_state)(quon_hw *, bool active);
  int32_t (*set_d3_lplu_state)(quon_hw *, bool active);
  int32_t (*write_reg)(quon_hw *, uint32_t offset, uint16_t data);
  int32_t (*write_reg_locked)(quon_hw *, uint32_t offset, uint16_t data);
  int32_t (*write_reg_page)(quon_hw *, uint32_t offset, uint16_t data);
  void (*power_up)(quon_hw *);
  void (*power_down)(quon_hw *);
  int32_t (*read_i2c_byte)(quon_hw *, uint8_t offset, uint8_t device, uint8_t *data);
  int32_t (*write_i2c_byte)(quon_hw *, uint8_t offset, uint8_t device, uint8_t data);
};
static_assert(sizeof(quon_phy_ops) == 25 * sizeof(void *), "25 PHY slots");

// Only pointers to it are used here, so this declaration is enough for the table below.
struct quon_nvm_block;

struct quon_nvm_ops {
  int32_t (*init_nvm_params)(quon_hw *);
  int32_t (*acquire)(quon_hw *);
  int32_t (*read)(quon_hw *, uint16_t offset, uint16_t words, uint16_t *data);
  void (*release)(quon_hw *);
  void (*reload)(quon_hw *);
  int32_t (*update)(quon_hw *);
  int32_t (*valid_led_default)(quon_hw *, uint16_t *data);
  int32_t (*validate)(quon_hw *);
  int32_t (*write)(quon_hw *, uint16_t offset, uint16_t words, uint16_t *data);
  int32_t (*get_protected_block_size)(quon_hw *, quon_nvm_block *block, uint16_t *image, uint32_t image_words);
  int32_t (*get_protected_blocks)(quon_hw *, quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                  uint16_t *image, uint32_t image_words);
  int32_t (*read_protected_blocks)(quon_hw *, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                   uint32_t image_words);
  int32_t (*write_protected_blocks)(quon_hw *, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                    uint32_t image_words);
};
static_assert(sizeof(quon_nvm_ops) == 13 * sizeof(void *), "13 NVM slots");

struct quon_mbx_ops {
  int32_t (*init_mbx_params)(quon_hw *);
  int32_t (*read)(quon_hw *, uint32_t *message, uint16_t count, uint16_t id);
  int32_t (*write)(quon_hw *, uint32_t *message, uint16_t count, uint16_t id);
  int32_t (*read_posted)(quon_hw *, uint32_t *message, uint16_t count, uint16_t id);
  int32_t (*write_posted)(quon_hw *, uint32_t *message, uint16_t count, uint16_t id);
  int32_t (*check_for_msg)(quon_hw *, uint16_t id);
  int32_t (*check_for_ack)(quon_hw *, uint16_t id);
  int32_t (*check_for_rst)(quon_hw *, uint16_t id);
};
static_assert(sizeof(quon_mbx_ops) == 8 * sizeof(void *), "8 mailbox slots");

// ------------------------------------------------------------ member records
struct quon_thermal_sensor {
  uint8_t location;
  uint8_t temp;
  uint8_t caution_thresh;
  uint8_t max_op_thresh;
};

struct quon_mac_info {
  quon_mac_ops ops;
  uint8_t addr[6];
  uint8_t permanent_addr[6];
  quon_mac_type type;
  uint32_t collisions_since_update;
  uint32_t led_ctl_saved;
  uint32_t led_ctl_off;
  uint32_t led_ctl_on;
  uint32_t mc_hash_select;
  uint32_t tx_packets_since_update;
  // The software copy of the transmit configuration word. The fibre check writes it back whole to
  // resume negotiation, and with the negotiation bit masked out to force link, so the copy itself
  // must keep that bit.
  uint32_t tx_config_word;
  uint16_t ifs_current;
  uint16_t ifs_upper;
  uint16_t ifs_start;
  uint16_t ifs_trigger_ratio;
  uint16_t ifs_increment;
  // Counted in 32-bit words. The TBI family's 128 words give 4096 filter bits and match the length
  // of mc_table_copy.
  uint16_t mc_table_size;
  uint16_t uc_table_size;
  uint32_t mc_table_copy[128];
  uint16_t rx_addr_count;
  // A mask of speed and duplex bits that has meaning only while autoneg is false.
  uint8_t forced_link_mode;
  bool ifs_adaptive;
  bool fw_semaphore_present;
  bool mng_subsystem_present;
  bool mng_firmware_present;
  bool autoneg;
  // Gives fibre negotiation one extra check: the first check without link sets it, the next one
  // forces link.
  bool fiber_autoneg_gave_up;
  bool skip_family_fixups;
  // Set when link has to be looked at again. The copper check clears it on finding link and does
  // nothing while it is false.
  bool link_check_pending;
  bool ifs_active;
  bool fc_forced_off;
  uint32_t serdes_state;
  bool serdes_link_up;
  bool tx_pkt_filtering;
  bool special_device_id;
  uint32_t max_frame_size;
  quon_thermal_sensor thermal_sensor_data[3];
};

struct quon_fc_info {
  uint32_t rx_high_mark;
  uint32_t rx_low_mark;
  uint16_t pause_quanta;
  uint16_t pause_refresh;
  bool xon_enabled;
  quon_fc_mode current_mode;
  quon_fc_mode wanted_mode;
};

struct quon_phy_info {
  quon_phy_ops ops;
  uint32_t type;
  uint32_t local_receiver_ok;
  uint32_t remote_receiver_ok;
  uint32_t master_slave_mode;
  uint32_t master_slave_found;
  uint32_t polarity_found;
  uint32_t downshift_setting;
  // Goes into the five-bit address field of the MDIO frame, so it has to stay within 0 to 31 or it
  // would spill into the operation bits.
  uint32_t addr;
  uint32_t id;
  // In microseconds; the TBI family's 10000 is 10 ms.
  uint32_t reset_hold_us;
  uint32_t revision;
  // Filled during MAC set-up and read by PHY set-up, which leaves the PHY operations empty unless
  // it is copper.
  quon_media_type media_type;
  uint16_t autoneg_advertised;
  uint16_t advertise_allowed;
  uint16_t cable_length;
  uint16_t cable_length_max;
  uint16_t cable_length_min;
  uint8_t mdi_setting;
  bool polarity_fix_off;
  bool crossover_found;
  bool polarity_fix_on;
  bool reset_blocked;
  bool speed_fell_back;
  bool wait_for_autoneg;
};

struct quon_nvm_info {
  quon_nvm_ops ops;
  quon_nvm_type type;
  quon_nvm_override size_override;
  uint32_t bank_size_words;
  uint32_t region_base;
  uint32_t spi_page_delay_ms;
  uint16_t word_size;
  uint16_t bit_delay_us;
  uint16_t address_bits;
  uint16_t opcode_bits;
  uint16_t page_size;
};

struct quon_bus_info {
  quon_bus_type type;
  quon_bus_speed speed;
  uint32_t width;  // a quon_bus_width or a PCI Express lane count
  uint16_t func;
  uint16_t pci_command_copy;
};

struct quon_mbx_info {
  quon_mbx_ops ops;
  uint32_t sent_count;
  uint32_t received_count;
  uint32_t ack_count;
  uint32_t request_count;
  uint32_t reset_count;
  uint32_t timeout;
  uint32_t poll_delay_us;
  uint16_t size;
};

// The manageability firmware's cookie, as 16 bytes of its window.
struct quon_mng_info_block {
  uint32_t signature;
  uint8_t status;
  uint8_t reserved0;
  uint16_t vlan_id;
  uint32_t reserved1;
  uint16_t reserved2;
  uint8_t reserved3;
  uint8_t checksum;
};
static_assert(sizeof(quon_mng_info_block) == 16, "cookie layout");
static_assert(offsetof(quon_mng_info_block, checksum) == 15, "cookie layout");

// One shadow-RAM word of the chipset LAN.
struct quon_shadow_ram_entry {
  uint16_t value;
  bool modified;
};
constexpr uint32_t kQuonShadowRamWords = 2048;

// The area each controller generation keeps for itself; the generations'
// own records overlay it, the largest being the chipset LAN's shadow RAM.
union quon_family_area {
  uint8_t dunsa_flags;
  quon_shadow_ram_entry shadow_ram[kQuonShadowRamWords];
  uint8_t bytes[kQuonShadowRamWords * sizeof(quon_shadow_ram_entry) + 256];
};

struct quon_hw {
  ZYL_ADAPTER *adapter;
  uint8_t *reg_base;
  uint8_t *flash_reg_base;
  uint32_t io_base;
  quon_mac_info mac;
  quon_fc_info fc;
  quon_phy_info phy;
  quon_nvm_info nvm;
  quon_bus_info bus;
  quon_mbx_info mbx;
  quon_mng_info_block mng_info;
  // The union alone asks for only 2-byte alignment, while private records may hold wider members.
  // Following the pointer-aligned mbx and the 16-byte mng_info gives it at least 4, so keep that
  // in mind when moving members.
  quon_family_area family;
  // Must be filled in before MAC set-up, which in the TBI family chooses fibre or copper from it.
  uint16_t device_id;
  uint16_t subsystem_vendor_id;
  uint16_t subsystem_device_id;
  uint16_t vendor_id;
  uint8_t revision_id;
};
static_assert(offsetof(quon_hw, adapter) == 0, "the adapter handle comes first");
