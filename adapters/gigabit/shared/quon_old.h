// The older controller generations: the oldest MAC with its own register
// map, the first and second PCI generations, the TBI generation, the
// client PCI Express generations and the server interconnect generation.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"

// phy.type of a MAC without a PHY of its own.
constexpr uint32_t kQuonPhyNone = 1;

// The older generations' statistics beyond the base set, read (and so
// cleared) in this order; the oldest generation reads the first 12, the TBI
// generation the first 18, the PCI generations all of them.
inline constexpr uint32_t kQuonOlderCounters[] = {0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070, 0x040D8,
                                                  0x040DC, 0x040E0, 0x040E4, 0x040E8, 0x040EC, 0x04004, 0x0400C,
                                                  0x04034, 0x0403C, 0x040F8, 0x040FC, 0x040B4, 0x040B8, 0x040BC};
// These are prefix lengths of the 21-entry table above: 12 ends with 0x040EC and 18 with 0x040FC.
// Inserting or reordering entries changes which registers the smaller generations read.
constexpr uint32_t kQuonOlderCountersDunsa = 12, kQuonOlderCountersFelko = 18;
// count is taken from the start of the table and must not exceed its 21 entries.
void quon_clear_older_counters(quon_hw *hw, uint32_t count);

// ------------------------------------------------------------ oldest generation
uint32_t quon_dunsa_rar_offset(uint32_t index);
// A 64-word Microwire EEPROM with the generic word access and checksum.
void quon_microwire64_nvm_params(quon_hw *hw);
// The same trio of MAC, NVM and PHY setup functions, with the same signature, recurs below for the
// tobri, ivtor, bemla, tirvo and felko generations.
int32_t quon_init_mac_params_dunsa(quon_hw *hw);
int32_t quon_init_nvm_params_dunsa(quon_hw *hw);
int32_t quon_init_phy_params_dunsa(quon_hw *hw);
int32_t quon_get_bus_info_dunsa(quon_hw *hw);
int32_t quon_reset_hw_dunsa(quon_hw *hw);
int32_t quon_init_hw_dunsa(quon_hw *hw);
int32_t quon_setup_link_dunsa(quon_hw *hw);
int32_t quon_led_on_dunsa(quon_hw *hw);
int32_t quon_led_off_dunsa(quon_hw *hw);
// Returns the status of the second write; the rar_set slot has no result,
// so the slot runs it through quon_rar_set_dunsa_slot.
uint32_t quon_rar_set_dunsa(quon_hw *hw, uint8_t *address, uint32_t index);
void quon_rar_set_dunsa_slot(quon_hw *hw, uint8_t *address, uint32_t index);
void quon_clear_hw_cntrs_dunsa(quon_hw *hw);
int32_t quon_read_mac_addr_dunsa(quon_hw *hw);

// ------------------------------------------------------------ client PCI Express generations
// The family record of MAC types 13-17, in the family area.
struct quon_tobri_family {
  bool laa_active;              // type 13: the last receive address holds a copy of the station address
  uint32_t smbi_timeout_count;  // takes that found SMBI stuck
};
// The record is laid over a fixed byte area inside quon_hw. If it outgrew that area, writes to its
// last fields would land in whatever follows, so the build stops instead.
static_assert(sizeof(quon_tobri_family) <= sizeof(quon_family_area), "fits the family area");
// Only reinterprets the bytes; nothing is allocated or checked. The same area serves every family,
// so call this only for an adapter of MAC types 13-17, or another family's fields will be read or
// overwritten.
inline quon_tobri_family *quon_tobri_of(quon_hw *hw) { return (quon_tobri_family *)hw->family.bytes; }

// SerDes link states of mac.serdes_state.
enum quon_serdes_state : uint32_t {
  // Down is zero, so a cleared state field already means no link.
  quon_serdes_down = 0,
  quon_serdes_an_prog = 1,
  quon_serdes_an_up = 2,
  quon_serdes_forced_up = 3,
};

int32_t quon_init_mac_params_tobri(quon_hw *hw);
int32_t quon_init_nvm_params_tobri(quon_hw *hw);
int32_t quon_init_phy_params_tobri(quon_hw *hw);
int32_t quon_get_phy_id_tobri(quon_hw *hw);
int32_t quon_get_cfg_done_tobri(quon_hw *hw);
// The take returns a status and the put does not, so the caller has to test the take and put back
// only what it obtained. The vorda and wexlo pairs below follow the same pattern, and a take
// belongs with the put of the same suffix.
int32_t quon_get_hw_semaphore_tobri(quon_hw *hw);
void quon_put_hw_semaphore_tobri(quon_hw *hw);
int32_t quon_get_hw_semaphore_vorda(quon_hw *hw);
void quon_put_hw_semaphore_vorda(quon_hw *hw);
int32_t quon_get_hw_semaphore_wexlo(quon_hw *hw);
void quon_put_hw_semaphore_wexlo(quon_hw *hw);
// The true or false in active requests the state; the result only tells whether the change
// succeeded.
int32_t quon_set_d0_lplu_state_tobri(quon_hw *hw, bool active);
int32_t quon_set_d0_lplu_state_wexlo(quon_hw *hw, bool active);
int32_t quon_set_d3_lplu_state_wexlo(quon_hw *hw, bool active);
// An SPI EEPROM's opcode, page and address widths and size from EECD.
void quon_spi_geometry_from_eecd(quon_hw *hw, uint32_t eecd);
int32_t quon_acquire_nvm_tobri(quon_hw *hw);
void quon_release_nvm_tobri(quon_hw *hw);
int32_t quon_write_nvm_tobri(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_write_nvm_eewr_tobri(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_update_nvm_checksum_tobri(quon_hw *hw);
int32_t quon_validate_nvm_checksum_tobri(quon_hw *hw);
int32_t quon_fix_nvm_checksum_tobri(quon_hw *hw);
void quon_validate_nvm_bits_tobri(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_valid_led_default_tobri(quon_hw *hw, uint16_t *data);
bool quon_check_mng_mode_wexlo(quon_hw *hw);
bool quon_check_phy_wexlo(quon_hw *hw);
void quon_power_down_phy_copper_tobri(quon_hw *hw);

int32_t quon_reset_hw_tobri(quon_hw *hw);
int32_t quon_init_hw_tobri(quon_hw *hw);
void quon_initialize_hw_bits_tobri(quon_hw *hw);
void quon_clear_vfta_tobri(quon_hw *hw);
int32_t quon_led_on_wexlo(quon_hw *hw);
int32_t quon_setup_link_tobri(quon_hw *hw);
int32_t quon_setup_copper_link_tobri(quon_hw *hw);
int32_t quon_setup_fiber_serdes_link_tobri(quon_hw *hw);
int32_t quon_check_for_serdes_link_tobri(quon_hw *hw);
// Works together with the setter below. Use the pair rather than the raw family bytes, whose
// meaning depends on the controller family.
bool quon_get_laa_state_tobri(quon_hw *hw);
void quon_set_laa_state_tobri(quon_hw *hw, bool state);
int32_t quon_read_mac_addr_tobri(quon_hw *hw);
void quon_clear_hw_cntrs_tobri(quon_hw *hw);

// ------------------------------------------------------------ server interconnect generation
// The resource claims of SW_FW_SYNC under the hardware semaphore, shared
// with the server generations.
typedef int32_t (*quon_hw_semaphore_get)(quon_hw *hw);
// The semaphore take is a parameter so that each generation can supply its own; the
// quon_get_hw_semaphore functions above have the required signature. mask names the resources to
// claim, and rounds is the limit on attempts.
int32_t quon_take_swfw_sync(quon_hw *hw, uint16_t mask, quon_hw_semaphore_get get, uint32_t rounds,
                            const char *caller);
// Giving up a claim also changes the shared register and so needs the semaphore again, which is
// why get is passed here too. Use the mask that was taken, or another holder's claim could be
// dropped.
void quon_give_swfw_sync(quon_hw *hw, uint16_t mask, quon_hw_semaphore_get get);

// Uses the same bytes as the other family records, so it is meaningful only on this generation.
struct quon_ivtor_family {
  bool page_select_check;  // read the PHY's page select back around each access
};
// A cast without a check of the MAC type; the pointer is valid as long as hw is.
inline quon_ivtor_family *quon_ivtor_of(quon_hw *hw) { return (quon_ivtor_family *)hw->family.bytes; }

int32_t quon_init_mac_params_ivtor(quon_hw *hw);
int32_t quon_init_nvm_params_ivtor(quon_hw *hw);
int32_t quon_init_phy_params_ivtor(quon_hw *hw);
// A claim can fail and returns a status; the release cannot report anything. Each successful
// acquire needs one release with the same mask. The PHY, MAC CSR and NVM pairs below have the same
// shape without a mask, since each stands for one resource.
int32_t quon_acquire_swfw_sync_ivtor(quon_hw *hw, uint16_t mask);
void quon_release_swfw_sync_ivtor(quon_hw *hw, uint16_t mask);
int32_t quon_acquire_phy_ivtor(quon_hw *hw);
void quon_release_phy_ivtor(quon_hw *hw);
int32_t quon_acquire_mac_csr_ivtor(quon_hw *hw);
void quon_release_mac_csr_ivtor(quon_hw *hw);
int32_t quon_acquire_nvm_ivtor(quon_hw *hw);
void quon_release_nvm_ivtor(quon_hw *hw);
// The value comes back through data, because the return value carries the status. Test the status
// before using the value.
int32_t quon_read_phy_reg_pormel_ivtor(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_pormel_ivtor(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_ilvr_reg_ivtor(quon_hw *hw, uint32_t reg, uint16_t *data);
int32_t quon_write_ilvr_reg_ivtor(quon_hw *hw, uint32_t reg, uint16_t data);
int32_t quon_cfg_on_link_up_ivtor(quon_hw *hw);
int32_t quon_cfg_ilvr_10_100_ivtor(quon_hw *hw, uint16_t duplex);
int32_t quon_cfg_ilvr_1000_ivtor(quon_hw *hw);
int32_t quon_setup_copper_link_ivtor(quon_hw *hw);
int32_t quon_copper_link_setup_pormel_ivtor(quon_hw *hw);
int32_t quon_phy_force_speed_duplex_ivtor(quon_hw *hw);
int32_t quon_get_cable_length_ivtor(quon_hw *hw);
int32_t quon_get_link_up_info_ivtor(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t quon_get_cfg_done_ivtor(quon_hw *hw);
void quon_validate_nvm_bits_ivtor(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_write_nvm_ivtor(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_reset_hw_ivtor(quon_hw *hw);
void quon_initialize_hw_bits_ivtor(quon_hw *hw);
int32_t quon_init_hw_ivtor(quon_hw *hw);
int32_t quon_read_mac_addr_ivtor(quon_hw *hw);
void quon_power_down_phy_copper_ivtor(quon_hw *hw);
void quon_clear_hw_cntrs_ivtor(quon_hw *hw);

// ------------------------------------------------------------ second PCI generation
enum quon_bemla_dsp : uint32_t { quon_dsp_off = 0, quon_dsp_armed = 1, quon_dsp_applied = 2 };
// Unlike the DSP states above, there is no off state here: zero already means armed. A cleared
// family record therefore reads as DSP off but FFE armed.
enum quon_bemla_ffe : uint32_t { quon_ffe_armed = 0, quon_ffe_applied = 1 };

// State this generation keeps between calls, held in the adapter's family area, so each adapter
// has its own copy.
struct quon_bemla_family {
  // Takes the quon_bemla_dsp values. The get and set functions below pass it as a plain uint32_t,
  // so the compiler will not catch an FFE value stored here.
  uint32_t dsp_config;
  // Takes the quon_bemla_ffe values, whose numbering differs from the DSP ones: 1 is applied here
  // but only armed there.
  uint32_t ffe_config;
  // Head, start and size describe one FIFO together, so they have to be kept in the same unit and
  // changed consistently.
  uint32_t tx_fifo_head;
  uint32_t tx_fifo_start;
  uint32_t tx_fifo_size;
  uint16_t ttl_workaround_count;
  uint16_t saved_phy_reg20;
  bool phy_init_script;
  bool ttl_workaround;
};
// Keeps the cast below within bounds; a field added to the record can make this fail when the
// shared area is too small.
static_assert(sizeof(quon_bemla_family) <= sizeof(quon_family_area), "fits the family area");
// Call only for an adapter of this generation, since the bytes have no tag that says which family
// record they hold.
inline quon_bemla_family *quon_bemla_of(quon_hw *hw) { return (quon_bemla_family *)hw->family.bytes; }

// Takes an index and no adapter, so the answer depends on nothing but the index.
uint16_t quon_cable_length_bemla(uint32_t index);
int32_t quon_init_mac_params_bemla(quon_hw *hw);
int32_t quon_init_nvm_params_bemla(quon_hw *hw);
int32_t quon_init_phy_params_bemla(quon_hw *hw);
int32_t quon_reset_hw_bemla(quon_hw *hw);
int32_t quon_init_hw_bemla(quon_hw *hw);
int32_t quon_setup_copper_link_bemla(quon_hw *hw);
int32_t quon_check_for_link_bemla(quon_hw *hw);
int32_t quon_get_link_up_info_bemla(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t quon_setup_led_bemla(quon_hw *hw);
int32_t quon_cleanup_led_bemla(quon_hw *hw);
void quon_clear_hw_cntrs_bemla(quon_hw *hw);
int32_t quon_phy_hw_reset_bemla(quon_hw *hw);
int32_t quon_get_cable_length_vrek_bemla(quon_hw *hw);
int32_t quon_set_d3_lplu_state_bemla(quon_hw *hw, bool active);
void quon_power_down_phy_copper_bemla(quon_hw *hw);
int32_t quon_config_dsp_after_link_change_bemla(quon_hw *hw, bool link_up);
int32_t quon_phy_init_script_bemla(quon_hw *hw);
void quon_init_script_state_bemla(quon_hw *hw, bool state);
// The state is returned through the pointer, as there is no status to report; the caller must
// supply storage for it.
void quon_get_ffe_config_bemla(quon_hw *hw, uint32_t *state);
void quon_set_ffe_config_bemla(quon_hw *hw, uint32_t state);
void quon_get_dsp_config_bemla(quon_hw *hw, uint32_t *state);
void quon_set_dsp_config_bemla(quon_hw *hw, uint32_t state);
// length is 16 bits, as in the head update below, so larger values are cut off when they are
// passed.
int32_t quon_fifo_workaround_kesma(quon_hw *hw, uint16_t length);
void quon_update_tx_fifo_head_kesma(quon_hw *hw, uint16_t length);
void quon_set_ttl_workaround_state_bemla(quon_hw *hw, bool state);
bool quon_ttl_workaround_enabled_bemla(quon_hw *hw);
int32_t quon_vrek_ttl_workaround_kesma(quon_hw *hw);

// ------------------------------------------------------------ first PCI generations
// Station address words 0-2 into mac.permanent_addr; a failure is reported
// under the caller's name.
int32_t quon_read_permanent_addr_words(quon_hw *hw, const char *caller);
int32_t quon_init_mac_params_tirvo(quon_hw *hw);
int32_t quon_init_nvm_params_tirvo(quon_hw *hw);
int32_t quon_init_phy_params_tirvo(quon_hw *hw);
int32_t quon_reset_hw_tirvo(quon_hw *hw);
int32_t quon_init_hw_tirvo(quon_hw *hw);
int32_t quon_setup_copper_link_tirvo(quon_hw *hw);
int32_t quon_setup_fiber_serdes_link_tirvo(quon_hw *hw);
int32_t quon_adjust_serdes_amplitude_tirvo(quon_hw *hw);
int32_t quon_set_vco_speed_tirvo(quon_hw *hw);
int32_t quon_set_phy_mode_tirvo(quon_hw *hw);
int32_t quon_read_mac_addr_tirvo(quon_hw *hw);
void quon_power_down_phy_copper_tirvo(quon_hw *hw);
void quon_clear_hw_cntrs_tirvo(quon_hw *hw);

// ------------------------------------------------------------ TBI generation
struct quon_felko_family {
  // Two independent switches share this word: 0x1 is compatibility alone and 0x3 is both. Changing
  // one must preserve the other, so set and clear single bits rather than assigning the whole
  // word.
  uint32_t tbi_compatibility;  // bit 0 compatibility on, bit 1 store-bad-packets on
  bool ctrl_bit2_at_init;
  bool init_phy_disabled;
};
static_assert(sizeof(quon_felko_family) <= sizeof(quon_family_area), "fits the family area");
// As with the other family accessors, the MAC type is not checked here, so the caller must know it
// has a TBI generation adapter.
inline quon_felko_family *quon_felko_of(quon_hw *hw) { return (quon_felko_family *)hw->family.bytes; }

// The receive counters the TBI compatibility mode corrects.
struct quon_felko_stats {
  // These are 64-bit totals kept by software, wider than the 32-bit registers, and the caller owns
  // them.
  uint64_t crcerrs, gprc, gorc, bprc, mprc, roc;
  // Counts split by frame length, so a frame whose length is corrected may belong in a different
  // one of these than where it was first counted.
  uint64_t prc64, prc127, prc255, prc511, prc1023, prc1522;
};

int32_t quon_init_mac_params_felko(quon_hw *hw);
int32_t quon_init_nvm_params_felko(quon_hw *hw);
int32_t quon_init_phy_params_felko(quon_hw *hw);
void quon_set_tbi_compatibility_felko(quon_hw *hw, bool on);
bool quon_tbi_compatibility_enabled_felko(quon_hw *hw);
void quon_set_tbi_sbp_felko(quon_hw *hw, bool on);
bool quon_tbi_sbp_enabled_felko(quon_hw *hw);
bool quon_init_phy_disabled_felko(quon_hw *hw);
void quon_disable_init_phy_felko(quon_hw *hw, bool value);
// Changes the caller's totals in place and returns nothing. The address is only read, as its const
// pointer shows.
void quon_tbi_adjust_stats_felko(quon_hw *hw, quon_felko_stats *stats, uint32_t frame_len, const uint8_t *mac_addr,
                                 uint32_t max_frame_size);
// control is the caller's copy of the register value, passed by pointer so that both clock
// functions can work on the same value through a whole transfer.
void quon_mdio_clock_high_felko(quon_hw *hw, uint32_t *control);
void quon_mdio_clock_low_felko(quon_hw *hw, uint32_t *control);
// value is 32 bits wide, so count must not exceed 32.
void quon_mdio_send_bits_felko(quon_hw *hw, uint32_t value, uint16_t count);
// The return value is the received word itself, which leaves no way to report a failure.
uint16_t quon_mdio_receive_word_felko(quon_hw *hw);
int32_t quon_read_phy_reg_felko(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_felko(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_phy_hw_reset_felko(quon_hw *hw);
int32_t quon_phy_force_speed_duplex_felko(quon_hw *hw);
int32_t quon_polarity_reversal_fix_felko(quon_hw *hw);
int32_t quon_reset_hw_felko(quon_hw *hw);
int32_t quon_init_hw_felko(quon_hw *hw);
int32_t quon_setup_link_felko(quon_hw *hw);
int32_t quon_setup_copper_link_felko(quon_hw *hw);
int32_t quon_setup_fiber_link_felko(quon_hw *hw);
int32_t quon_check_for_copper_link_felko(quon_hw *hw);
int32_t quon_check_for_fiber_link_felko(quon_hw *hw);
int32_t quon_config_mac_to_phy_felko(quon_hw *hw);
// index selects the table entry and value replaces it whole, so changing a single bit requires the
// entry's other bits to be supplied as well.
void quon_write_vfta_felko(quon_hw *hw, uint32_t index, uint32_t value);
int32_t quon_led_on_felko(quon_hw *hw);
int32_t quon_led_off_felko(quon_hw *hw);
void quon_clear_hw_cntrs_felko(quon_hw *hw);
