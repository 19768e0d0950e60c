// The 10-gigabit shared code's hardware record and its four operation
// tables, the number spaces the shared code uses, and the helpers every
// shared-code file shares (register access through the adapter record,
// traces, delays).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "adapters/tengig/shared/zorb_regs.h"
#include "src/zyl.h"

// Gathers one adapter's state and behaviour in a single record: zorb_hw embeds MAC, PHY, EEPROM
// and mailbox records, each opening with a table of function pointers. An init routine such as
// zorb_init_ops_vf fills the slots its device supports, and calls then go through the tables with
// the zorb_hw as first argument, apart from one slot that takes none. Routines hand results to
// each other through the record's fields, so a reset that stores an address must run before a call
// that reads it. The tables must be filled before the first call through them, and back must be
// set before the first register access.
struct zorb_hw;

// ------------------------------------------------------------ number spaces
// Shared-code MAC type, from the PCI device id.
enum zorb_mac_type : uint32_t {
  // Zero stands for unknown, so a zero-filled record names no device until its type is set.
  zorb_mac_unknown = 0,
  zorb_mac_gorsi = 1,
  zorb_mac_hamli = 2,
  // Each _vf value is its base type plus one: 2 and 3, 4 and 5, 6 and 7. Gorsi has no such
  // partner, so the value's parity alone does not tell the two kinds apart.
  zorb_mac_hamli_vf = 3,
  zorb_mac_bolsk = 4,
  zorb_mac_bolsk_vf = 5,
  zorb_mac_cundo = 6,
  zorb_mac_cundo_vf = 7,
};

// Shared-code statuses: 0 success, negative failures.
enum zorb_err : int32_t {
  // The numbers below have gaps (-6, -7, -9, -28 and -29 are unnamed), so a status must not serve
  // as a table index.
  ZORB_SUCCESS = 0,
  ZORB_ERR_EEPROM = -1,
  ZORB_ERR_EEPROM_CHECKSUM = -2,
  ZORB_ERR_PHY = -3,
  ZORB_ERR_CONFIG = -4,
  ZORB_ERR_PARAM = -5,
  ZORB_ERR_LINK_SETUP = -8,
  ZORB_ERR_INVALID_MAC_ADDR = -10,
  ZORB_ERR_DEVICE_NOT_SUPPORTED = -11,
  ZORB_ERR_MASTER_REQUESTS_PENDING = -12,
  ZORB_ERR_INVALID_LINK_SETTINGS = -13,
  ZORB_ERR_AUTONEG_NOT_COMPLETE = -14,
  ZORB_ERR_RESET_FAILED = -15,
  ZORB_ERR_SWFW_SYNC = -16,
  ZORB_ERR_PHY_ADDR_INVALID = -17,
  ZORB_ERR_I2C = -18,
  ZORB_ERR_SFP_NOT_SUPPORTED = -19,
  ZORB_ERR_SFP_NOT_PRESENT = -20,
  ZORB_ERR_SFP_NO_INIT_SEQ_PRESENT = -21,
  ZORB_ERR_NO_SAN_ADDR_PTR = -22,
  ZORB_ERR_FDIR_REINIT_FAILED = -23,
  ZORB_ERR_EEPROM_VERSION = -24,
  ZORB_ERR_NO_SPACE = -25,
  ZORB_ERR_OVERTEMP = -26,
  ZORB_ERR_FC_NOT_NEGOTIATED = -27,
  ZORB_ERR_SFP_SETUP_NOT_COMPLETE = -30,
  ZORB_ERR_PBA_SECTION = -31,
  ZORB_ERR_INVALID_ARGUMENT = -32,
  ZORB_ERR_HOST_INTERFACE_COMMAND = -33,
  ZORB_ERR_OUT_OF_MEM = -34,
  ZORB_ERR_BYPASS = -35,
  ZORB_ERR_FEATURE_NOT_SUPPORTED = -36,
  ZORB_ERR_EEPROM_PROTECTED_REGION = -37,
  ZORB_ERR_MBX = -100,
};
// The call layer's answer for an empty operation slot.
constexpr int32_t ZORB_NOT_IMPLEMENTED = 0x7FFFFFFF;

// The get_media_type slot and the PHY record's media_type are plain uint32_t, so the compiler does
// not check that a value comes from this list.
enum zorb_media_type : uint32_t {
  zorb_media_type_unknown = 0,
  zorb_media_type_fiber = 1,
  zorb_media_type_fiber_fixed = 2,
  zorb_media_type_fiber_qsfp = 3,
  zorb_media_type_fiber_lco = 4,
  zorb_media_type_copper = 5,
  zorb_media_type_backplane = 6,
  zorb_media_type_cx4 = 7,
};

// Uninitialized (0) and none (3) are different answers: the first is what a zero-filled record
// holds, the second is a finding.
enum zorb_eeprom_type : uint32_t {
  zorb_eeprom_uninitialized = 0,
  zorb_eeprom_spi = 1,
  zorb_flash = 2,
  zorb_eeprom_none = 3,
};

// The first values combine as bits: receive 1 and transmit 2 give full, 3. Default (4) lies
// outside that pair, so it must be handled before the value is tested bit by bit.
enum zorb_fc_mode : uint32_t {
  zorb_fc_none = 0,
  zorb_fc_rx_pause = 1,
  zorb_fc_tx_pause = 2,
  zorb_fc_full = 3,
  zorb_fc_default = 4,
};

// The values are not consecutive; 1 and 2 have no name here.
enum zorb_bus_type : uint32_t { zorb_bus_type_unknown = 0, zorb_bus_type_pci_express = 3 };

// Link speeds of the shared code: the layer's speed codes.
typedef uint32_t zorb_link_speed;
// Zero is no speed at all, so it can be the starting value of a speed that a link check may leave
// unwritten.
constexpr zorb_link_speed ZORB_LINK_SPEED_UNKNOWN = 0;
// These take their values from the layer's own constants, so a speed can cross between the layer
// and the shared code without conversion.
constexpr zorb_link_speed ZORB_LINK_SPEED_100_FULL = kZylSpeed100Full;
constexpr zorb_link_speed ZORB_LINK_SPEED_1GB_FULL = kZylSpeed1GFull;
constexpr zorb_link_speed ZORB_LINK_SPEED_10GB_FULL = kZylSpeed10GFull;

// Debug masks of the shared code.
constexpr uint32_t ZORB_TRACE_ENTRY = 0x10000;
// This and the entry mask are different single bits, so a mask can select notes without the entry
// traces or the reverse.
constexpr uint32_t ZORB_TRACE_NOTE = 0x40;

constexpr uint16_t ZORB_VENDOR_ID = 0x8086;
// Sizes the water mark arrays in zorb_fc_info; a traffic class index must stay within 0 to 7.
constexpr uint32_t ZORB_MAX_TRAFFIC_CLASS = 8;
// Sizes mta_shadow: 128 words of 32 bits are 4096 bits, one for each value of a 12-bit number.
constexpr uint32_t ZORB_MTA_REGISTERS = 128;

// ------------------------------------------------------------ operation tables
// The next-address routine of the address-list operations: returns the next
// 6-byte address at *cursor, advances the cursor and gives the pool.
typedef uint8_t *(*zorb_mc_addr_itr)(zorb_hw *hw, uint8_t **cursor, uint32_t *pool);

// A slot may be null: zorb_init_ops_vf clears eight of them. Code that calls through the table
// directly must know that the slot is filled. Most slots return a zorb_err status; those that
// return void have no way to report a failure.
struct zorb_mac_ops {
  int32_t (*init_hw)(zorb_hw *);
  int32_t (*reset_hw)(zorb_hw *);
  int32_t (*start_hw)(zorb_hw *);
  int32_t (*clear_hw_cntrs)(zorb_hw *);
  void (*enable_relaxed_ordering)(zorb_hw *);
  // Returns the value itself, not a status, so the result must not be compared with ZORB_SUCCESS.
  uint32_t (*get_media_type)(zorb_hw *);
  uint32_t (*get_supported_physical_layer)(zorb_hw *);
  int32_t (*get_mac_addr)(zorb_hw *, uint8_t *);
  int32_t (*get_san_mac_addr)(zorb_hw *, uint8_t *);
  int32_t (*set_san_mac_addr)(zorb_hw *, uint8_t *);
  int32_t (*get_device_caps)(zorb_hw *, uint16_t *);
  int32_t (*get_wwn_prefix)(zorb_hw *, uint16_t *, uint16_t *);
  int32_t (*get_fcoe_boot_status)(zorb_hw *, uint16_t *);
  int32_t (*stop_adapter)(zorb_hw *);
  int32_t (*get_bus_info)(zorb_hw *);
  void (*set_lan_id)(zorb_hw *);
  int32_t (*read_analog_reg8)(zorb_hw *, uint32_t, uint8_t *);
  int32_t (*write_analog_reg8)(zorb_hw *, uint32_t, uint8_t);
  int32_t (*setup_sfp)(zorb_hw *);
  int32_t (*enable_rx_dma)(zorb_hw *, uint32_t);
  int32_t (*disable_sec_rx_path)(zorb_hw *);
  int32_t (*enable_sec_rx_path)(zorb_hw *);
  int32_t (*acquire_swfw_sync)(zorb_hw *, uint16_t);
  void (*release_swfw_sync)(zorb_hw *, uint16_t);
  void (*disable_tx_laser)(zorb_hw *);
  void (*enable_tx_laser)(zorb_hw *);
  void (*flap_tx_laser)(zorb_hw *);
  int32_t (*setup_link)(zorb_hw *, zorb_link_speed, bool);
  // The results come back through the speed and up pointers, while the return value is the status.
  // An implementation may leave the speed unwritten, as zorb_check_link_vf does when the link is
  // down.
  int32_t (*check_link)(zorb_hw *, zorb_link_speed *, bool *, bool);
  int32_t (*get_link_capabilities)(zorb_hw *, zorb_link_speed *, bool *);
  void (*setup_pba)(zorb_hw *, int32_t, uint32_t, int32_t);
  int32_t (*led_on)(zorb_hw *, uint32_t);
  int32_t (*led_off)(zorb_hw *, uint32_t);
  int32_t (*blink_led_start)(zorb_hw *, uint32_t);
  int32_t (*blink_led_stop)(zorb_hw *, uint32_t);
  // The virtual function's version uses the address and ignores the three numbers, so a caller
  // cannot count on the index being honoured by each device.
  int32_t (*set_rar)(zorb_hw *, uint32_t, uint8_t *, uint32_t, uint32_t);
  int32_t (*set_uc_addr)(zorb_hw *, uint32_t, uint8_t *);
  int32_t (*clear_rar)(zorb_hw *, uint32_t);
  int32_t (*insert_mac_addr)(zorb_hw *, uint8_t *, uint32_t);
  int32_t (*set_tresk)(zorb_hw *, uint32_t, uint32_t);
  int32_t (*set_tresk_san_mac)(zorb_hw *, uint32_t);
  int32_t (*clear_tresk)(zorb_hw *, uint32_t, uint32_t);
  int32_t (*init_rx_addrs)(zorb_hw *);
  int32_t (*update_uc_addr_list)(zorb_hw *, uint8_t *, uint32_t, zorb_mc_addr_itr);
  // The list is walked through the zorb_mc_addr_itr routine, so its layout is known to the caller
  // and the routine, not to the implementation.
  int32_t (*update_mc_addr_list)(zorb_hw *, uint8_t *, uint32_t, zorb_mc_addr_itr, bool);
  int32_t (*enable_mc)(zorb_hw *);
  int32_t (*disable_mc)(zorb_hw *);
  int32_t (*clear_vfta)(zorb_hw *);
  int32_t (*set_vfta)(zorb_hw *, uint32_t, uint32_t, bool);
  int32_t (*set_vlvf)(zorb_hw *, uint32_t, uint32_t, bool, bool *);
  int32_t (*init_uta_tables)(zorb_hw *);
  void (*set_mac_anti_spoofing)(zorb_hw *, bool, int32_t);
  void (*set_vlan_anti_spoofing)(zorb_hw *, bool, int32_t);
  int32_t (*fc_enable)(zorb_hw *);
  int32_t (*set_fw_drv_ver)(zorb_hw *, uint8_t, uint8_t, uint8_t, uint8_t);
  int32_t (*get_thermal_sensor_data)(zorb_hw *);
  int32_t (*init_thermal_sensor_thresh)(zorb_hw *);
  int32_t (*bypass_rw)(zorb_hw *, uint32_t, uint32_t *);
  // The one slot in this table without a zorb_hw: it can judge nothing but the two values passed
  // to it.
  bool (*bypass_valid_rd)(uint32_t, uint32_t);
  int32_t (*bypass_set)(zorb_hw *, uint32_t, uint32_t, uint32_t);
  int32_t (*bypass_rd_eep)(zorb_hw *, uint8_t, uint8_t *);
  int32_t (*dmac_config)(zorb_hw *);
  int32_t (*dmac_update_tcs)(zorb_hw *);
  int32_t (*dmac_config_tcs)(zorb_hw *);
  void (*get_rx_up_to_tc_map)(zorb_hw *, uint8_t *);
};
// The table holds nothing but pointers, so its size counts the slots: 65 of 8 bytes are 520 on a
// 64-bit build. Adding or removing a slot stops the build until the count is changed; swapping two
// slots goes unnoticed.
static_assert(sizeof(zorb_mac_ops) == 65 * sizeof(void *), "65 MAC operation slots");

struct zorb_phy_ops {
  int32_t (*identify)(zorb_hw *);
  int32_t (*identify_sfp)(zorb_hw *);
  int32_t (*init)(zorb_hw *);
  int32_t (*reset)(zorb_hw *);
  int32_t (*read_reg)(zorb_hw *, uint32_t, uint32_t, uint16_t *);
  int32_t (*write_reg)(zorb_hw *, uint32_t, uint32_t, uint16_t);
  int32_t (*read_reg_mdi)(zorb_hw *, uint32_t, uint32_t, uint16_t *);
  int32_t (*write_reg_mdi)(zorb_hw *, uint32_t, uint32_t, uint16_t);
  int32_t (*setup_link)(zorb_hw *);
  int32_t (*setup_link_speed)(zorb_hw *, zorb_link_speed, bool);
  int32_t (*check_link)(zorb_hw *, zorb_link_speed *, bool *);
  int32_t (*get_firmware_version)(zorb_hw *, uint16_t *);
  int32_t (*read_i2c_byte)(zorb_hw *, uint8_t, uint8_t, uint8_t *);
  int32_t (*write_i2c_byte)(zorb_hw *, uint8_t, uint8_t, uint8_t);
  int32_t (*read_i2c_sff8472)(zorb_hw *, uint8_t, uint8_t *);
  int32_t (*read_i2c_eeprom)(zorb_hw *, uint8_t, uint8_t *);
  int32_t (*write_i2c_eeprom)(zorb_hw *, uint8_t, uint8_t);
  void (*i2c_bus_clear)(zorb_hw *);
  int32_t (*check_overtemp)(zorb_hw *);
};
static_assert(sizeof(zorb_phy_ops) == 19 * sizeof(void *), "19 PHY operation slots");

// Declared early because the EEPROM table takes pointers to it; the full record comes after
// zorb_hw.
struct zorb_protected_block;

struct zorb_eeprom_ops {
  int32_t (*init_params)(zorb_hw *);
  int32_t (*read)(zorb_hw *, uint16_t, uint16_t *);
  int32_t (*read_buffer)(zorb_hw *, uint16_t, uint16_t, uint16_t *);
  int32_t (*write)(zorb_hw *, uint16_t, uint16_t);
  int32_t (*write_buffer)(zorb_hw *, uint16_t, uint16_t, uint16_t *);
  int32_t (*validate_checksum)(zorb_hw *, uint16_t *);
  int32_t (*update_checksum)(zorb_hw *);
  // Returns the checksum itself in 16 bits, which leaves no room for an error code.
  uint16_t (*calc_checksum)(zorb_hw *);
  int32_t (*get_protected_block_size)(zorb_hw *, zorb_protected_block *, uint16_t *, uint32_t);
  int32_t (*get_protected_blocks)(zorb_hw *, zorb_protected_block *, uint16_t *, uint32_t, uint16_t *, uint32_t);
  int32_t (*read_protected_blocks)(zorb_hw *, zorb_protected_block *, uint16_t, uint16_t *, uint32_t);
  int32_t (*write_protected_blocks)(zorb_hw *, zorb_protected_block *, uint16_t, uint16_t *, uint32_t);
};
static_assert(sizeof(zorb_eeprom_ops) == 12 * sizeof(void *), "12 EEPROM operation slots");

// Lengths count 32-bit words, not bytes: the virtual function sends a three-word request as
// write_posted(hw, msg, 3, 0). The final argument is 0 in its calls.
struct zorb_mbx_ops {
  int32_t (*init_params)(zorb_hw *);
  // The virtual function uses this plain form to look at the mailbox during a link check, and the
  // posted form to collect the reply to a request.
  int32_t (*read)(zorb_hw *, uint32_t *, uint16_t, uint16_t);
  int32_t (*write)(zorb_hw *, uint32_t *, uint16_t, uint16_t);
  int32_t (*read_posted)(zorb_hw *, uint32_t *, uint16_t, uint16_t);
  int32_t (*write_posted)(zorb_hw *, uint32_t *, uint16_t, uint16_t);
  int32_t (*check_for_msg)(zorb_hw *, uint16_t);
  int32_t (*check_for_ack)(zorb_hw *, uint16_t);
  // ZORB_SUCCESS here is a finding, not just a completed call: zorb_check_link_vf answers it by
  // examining the link again.
  int32_t (*check_for_rst)(zorb_hw *, uint16_t);
};
static_assert(sizeof(zorb_mbx_ops) == 8 * sizeof(void *), "8 mailbox operation slots");

// ------------------------------------------------------------ member records
struct zorb_thermal_sensor {
  uint8_t location;
  uint8_t temp;
  uint8_t caution_thresh;
  uint8_t max_op_thresh;
};

struct zorb_dmac_config {
  uint16_t watchdog_timer;
  uint8_t fcoe_en;
  uint32_t link_speed;
  uint8_t fcoe_tc;
  uint8_t num_tcs;
};

struct zorb_mac_info {
  zorb_mac_ops ops;
  uint32_t type;  // zorb_mac_type
  // The address in use. On a virtual function it is copied from perm_addr at init and again when
  // the physical function refuses a new one.
  uint8_t addr[6];
  // On a virtual function this is filled from the reply to the reset message, so it means nothing
  // before a successful reset.
  uint8_t perm_addr[6];
  uint8_t san_addr[6];
  uint16_t wwnn_prefix;
  uint16_t wwpn_prefix;
  uint32_t mta_shadow[ZORB_MTA_REGISTERS];
  // On a virtual function this comes from the fourth word of the reset reply rather than from a
  // local choice.
  int32_t mc_filter_type;
  uint32_t mcft_size;
  uint32_t vft_size;
  uint32_t num_rar_entries;
  uint32_t rar_highwater;
  uint32_t rx_pb_size;
  // Bounds the queue loops in zorb_stop_adapter_vf, so it must be set before the first stop.
  uint32_t max_tx_queues;
  uint32_t max_rx_queues;
  uint32_t orig_autoc;
  uint32_t cached_autoc;
  uint8_t san_mac_rar_index;
  // True means the link still has to be examined. zorb_check_link_vf reports the link as up
  // exactly when this is false.
  bool get_link_status;
  uint32_t orig_autoc2;
  uint16_t max_msix_vectors;
  bool arc_subsystem_valid;
  bool orig_link_settings_stored;
  bool autotry_restart;
  uint8_t flags;
  zorb_thermal_sensor thermal_sensors[3];
  bool thermal_sensor_enabled;
  bool skip_semaphores;
  // When true, zorb_reset_hw_vf leaves out its VFCTRL write.
  bool no_phy;
  zorb_dmac_config dmac;
};
// Bit of the flags byte: a second reset is needed.
constexpr uint8_t ZORB_FLAGS_DOUBLE_RESET_REQUIRED = 0x01;

struct zorb_addr_filter_info {
  uint32_t num_mc_addrs;
  uint32_t rar_used_count;
  uint32_t mta_in_use;
  uint32_t overflow_promisc;
  bool user_set_promisc;
};

struct zorb_fc_info {
  uint32_t high_water[ZORB_MAX_TRAFFIC_CLASS];
  uint32_t low_water[ZORB_MAX_TRAFFIC_CLASS];
  uint16_t pause_time;
  bool send_xon;
  bool strict_ieee;
  bool disable_fc_autoneg;
  bool fc_was_autonegged;
  uint32_t current_mode;    // zorb_fc_mode
  uint32_t requested_mode;  // zorb_fc_mode
};

struct zorb_phy_info {
  zorb_phy_ops ops;
  uint32_t type;  // 0 = not yet identified
  uint32_t addr;
  uint32_t id;
  uint32_t sfp_type;
  bool sfp_setup_needed;
  uint32_t revision;
  uint32_t media_type;
  bool reset_disable;
  uint32_t autoneg_advertised;
  uint32_t kelbrin_mode;
  bool kelbrin_active;
  bool multispeed_fiber;
  bool reset_if_overtemp;
  bool qsfp_shared_i2c_bus;
};
// This and the next value sit at the top of the 16-bit range, apart from small type numbers, and
// share the sfp_type field with them.
constexpr uint32_t ZORB_SFP_TYPE_NOT_IDENTIFIED = 0xFFFF;
constexpr uint32_t ZORB_SFP_TYPE_NOT_PRESENT = 0xFFFE;
constexpr uint32_t ZORB_KELBRIN_OFF = 2;

struct zorb_eeprom_info {
  zorb_eeprom_ops ops;
  uint32_t type;  // zorb_eeprom_type
  uint32_t semaphore_delay;
  uint16_t word_size;
  uint16_t address_bits;
  uint16_t word_page_size;
};

struct zorb_bus_info {
  uint32_t speed;
  uint32_t width;
  uint32_t type;  // zorb_bus_type
  uint16_t func;
  uint16_t lan_id;
};

struct zorb_mbx_stats {
  uint32_t msgs_tx;
  uint32_t msgs_rx;
  uint32_t acks;
  uint32_t reqs;
  uint32_t rsts;
};

struct zorb_mbx_info {
  zorb_mbx_ops ops;
  zorb_mbx_stats stats;
  // Zero has a meaning of its own: zorb_check_link_vf then does not report the link as up. A
  // virtual function's reset sets it to a nonzero value once the reset indication is gone.
  int32_t timeout;
  uint32_t usec_delay;
  uint32_t v2p_mailbox;
  uint16_t size;
};
// Counted in 32-bit words, so the buffer is 64 bytes.
constexpr uint16_t ZORB_VFMAILBOX_SIZE = 16;

// The hardware record, one per adapter.
struct zorb_hw {
  // The register helpers below do not use this address; they go through back.
  uint64_t hw_addr;
  // Must be set before ZORB_READ_REG or ZORB_WRITE_REG is called, since both pass it on as the
  // adapter.
  ZYL_ADAPTER *back;
  zorb_mac_info mac;
  zorb_addr_filter_info addr_ctrl;
  zorb_fc_info fc;
  zorb_phy_info phy;
  zorb_eeprom_info eeprom;
  zorb_bus_info bus;
  zorb_mbx_info mbx;
  uint16_t device_id;
  uint16_t vendor_id;
  uint16_t subsystem_device_id;
  uint16_t subsystem_vendor_id;
  uint8_t revision_id;
  // On a virtual function the stop routine sets this before it touches any register, and the start
  // routine clears it.
  bool adapter_stopped;
  // zorb_negotiate_api_version_vf writes this after the physical function has agreed, so a refused
  // version leaves the former one in place.
  int32_t api_version;
  bool force_full_reset;
  bool allow_unsupported_sfp;
  bool mng_fw_enabled;
  bool wol_enabled;
};

// One protected block of the EEPROM (kept across an image update).
struct zorb_protected_block {
  uint32_t word;
  uint32_t attribute;
  bool by_pointer;
  uint32_t offset;
  uint32_t size;
  uint16_t mask;
  uint16_t *data;
};
constexpr uint32_t ZORB_BLOCK_SIZE_IN_BYTES_AFTER = 0x80;
constexpr uint32_t ZORB_BLOCK_SIZE_IN_WORDS_AT = 0x200;

// ------------------------------------------------------------ helpers
inline uint32_t ZORB_READ_REG(zorb_hw *hw, uint32_t reg) { return ZylGetMacRegister32(hw->back, reg); }
// Drops the layer's status, so a caller cannot learn from this helper that a write failed.
inline void ZORB_WRITE_REG(zorb_hw *hw, uint32_t reg, uint32_t value) {
  (void)ZylWriteMacRegister32(hw->back, reg, value);
}
// PCI writes are posted and may still be on their way when the call returns. A read from the same
// device completes after them, so flush before a delay that is meant to start when the write has
// arrived.
inline void ZORB_WRITE_FLUSH(zorb_hw *hw) { (void)ZORB_READ_REG(hw, ZORB_STATUS); }

// "Entering <name>" at the entry mask; notes at the shared code's mask.
#define ZORB_ENTER(name) ZylMaskedDebugPrint(ZORB_TRACE_ENTRY, "Entering %s\n", name)
// The format must be a string literal, since it is joined to the "%s: " prefix at compile time.
// __VA_OPT__ drops the comma when there are no arguments. A count of 3 in
// zorb_update_mc_addr_list_vf prints "zorb_update_mc_addr_list_vf: MC Addr Count = 3".
#define ZORB_NOTE(format, ...) ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: " format, __func__ __VA_OPT__(, ) __VA_ARGS__)
