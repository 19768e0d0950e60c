// The chipset-integrated LAN generations: the family record, the registers
// only they use, their set-up, locks, PHY configuration and the power
// management the link check runs.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "adapters/gigabit/shared/quon_regs.h"

// The family's own record, overlaying the family area of quon_hw.
struct quon_pelk8lan_info {
  // Only the quon_pelk8lan_a paths honour this switch: the setter ignores other MAC types and the
  // getter answers false for them, whatever is stored here.
  bool ilvr_lock_loss_workaround_enabled;
  quon_shadow_ram_entry shadow_ram[kQuonShadowRamWords];
  // Filled from the NVM word that quon_reset_hw_pelk8lan reads on quon_pelk8lan_d before it issues
  // the reset. quon_k1_gig_workaround_svt starts from this value at each link change and overrides
  // it only in a local copy, so the configured setting survives a gigabit link.
  bool k1_enabled;
  // Zeroed by the link check before it looks at whether the link is up, so an ability learned from
  // one partner does not carry over to the next. The suspend work-arounds test its QUON_EEE_100_TX
  // bit before they change the low-power settings.
  uint16_t eee_partner_ability;
};
// The record is reached through a cast of a fixed byte area, so a field added beyond that area
// would overwrite whatever follows it. This turns such growth into a build error.
static_assert(sizeof(quon_pelk8lan_info) <= sizeof(quon_family_area), "fits the family area");

// The result points into hw itself: it is valid as long as hw is, and is not to be freed.
inline quon_pelk8lan_info *quon_pelk8lan_of(quon_hw *hw) { return (quon_pelk8lan_info *)hw->family.bytes; }

// Set-up of the family.
void quon_init_function_pointers_pelk8lan(quon_hw *hw);
int32_t quon_init_mac_params_pelk8lan(quon_hw *hw);
int32_t quon_init_phy_params_pelk8lan(quon_hw *hw);
int32_t quon_init_phy_params_neskolan(quon_hw *hw);
int32_t quon_init_phy_workarounds_neskolan(quon_hw *hw);
// *lock is the status of retaking the PHY lock after the slow-mode read,
// so the caller knows whether it still holds it.
bool quon_check_phy_reachable_neskolan(quon_hw *hw, int32_t *lock);
void quon_toggle_lanphypc_nesko_pym(quon_hw *hw);
int32_t __quon_access_emi_reg_locked(quon_hw *hw, uint16_t address, uint16_t *data, bool read);
// The caller holds the PHY lock around both of these accessors, and still has to release it when
// they fail.
int32_t quon_read_emi_reg_locked(quon_hw *hw, uint16_t address, uint16_t *data);
int32_t quon_write_emi_reg_locked(quon_hw *hw, uint16_t address, uint16_t data);
int32_t quon_set_eee_neskolan(quon_hw *hw);
int32_t quon_platform_pm_nesko_pym(quon_hw *hw, bool link);
int32_t quon_set_obff_timer_nesko_pym(quon_hw *hw, uint32_t value);
uint32_t quon_decode_ltr_latency(uint16_t ltr);

// Locks and PHY configuration.
int32_t quon_acquire_swflag_pelk8lan(quon_hw *hw);
void quon_release_swflag_pelk8lan(quon_hw *hw);
bool quon_check_mng_mode_pelk8lan(quon_hw *hw);
bool quon_check_mng_mode_neskolan(quon_hw *hw);
void quon_rar_set_nesko2lan(quon_hw *hw, uint8_t *address, uint32_t index);
void quon_rar_set_nesko_pym(quon_hw *hw, uint8_t *address, uint32_t index);
void quon_update_mc_addr_list_nesko2lan(quon_hw *hw, uint8_t *list, uint32_t count);
void quon_copy_rx_addrs_to_phy_pelk8lan(quon_hw *hw);
int32_t quon_check_reset_block_pelk8lan(quon_hw *hw);
int32_t quon_write_smbus_addr(quon_hw *hw);
int32_t quon_sw_lcd_config_pelk8lan(quon_hw *hw);
int32_t quon_oem_bits_config_pelk8lan(quon_hw *hw, bool d0_state);
void quon_gate_hw_phy_config_pelk8lan(quon_hw *hw, bool gate);
void quon_lan_init_done_pelk8lan(quon_hw *hw);
int32_t quon_post_phy_reset_pelk8lan(quon_hw *hw);
int32_t quon_phy_hw_reset_pelk8lan(quon_hw *hw);
int32_t quon_set_mdio_slow_mode_svt(quon_hw *hw);
int32_t quon_set_d0_lplu_state_pelk8lan(quon_hw *hw, bool active);
int32_t quon_set_d3_lplu_state_pelk8lan(quon_hw *hw, bool active);
int32_t quon_set_lplu_state_neskolan(quon_hw *hw, bool active);

// K1 and the PHY work-arounds.
int32_t quon_configure_k1_pelk8lan(quon_hw *hw, bool enable);
// Takes the PHY lock itself, so a caller must release its own hold first. MAC types other than
// quon_pelk8lan_d get success with nothing touched.
int32_t quon_k1_gig_workaround_svt(quon_hw *hw, bool link);
int32_t quon_k1_workaround_qmb(quon_hw *hw);
int32_t quon_k1_workaround_nesko_pym(quon_hw *hw, bool link);
int32_t quon_svt_phy_workarounds_pelk8lan(quon_hw *hw);
int32_t quon_qmb_phy_workarounds_pelk8lan(quon_hw *hw);
int32_t quon_svt_phy_tuning_workaround_pelk8lan(quon_hw *hw);
int32_t quon_svt_phy_powerdown_workaround_pelk8lan(quon_hw *hw);
uint32_t quon_calc_rx_da_crc(const uint8_t address[6]);
// Has to be called with enable false as well when leaving jumbo frames, because that call writes
// the standard values back.
int32_t quon_qmb_jumbo_workaround_pelk8lan(quon_hw *hw, bool enable);

// Hardware control.
int32_t quon_valid_led_default_pelk8lan(quon_hw *hw, uint16_t *data);
int32_t quon_id_led_init_neskolan(quon_hw *hw);
int32_t quon_setup_led_neskolan(quon_hw *hw);
int32_t quon_cleanup_led_neskolan(quon_hw *hw);
int32_t quon_led_on_neskolan(quon_hw *hw);
int32_t quon_led_off_neskolan(quon_hw *hw);
int32_t quon_cleanup_led_pelk8lan(quon_hw *hw);
int32_t quon_led_on_pelk8lan(quon_hw *hw);
int32_t quon_led_off_pelk8lan(quon_hw *hw);
int32_t quon_get_bus_info_pelk8lan(quon_hw *hw);
int32_t quon_reset_hw_pelk8lan(quon_hw *hw);
void quon_initialize_hw_bits_pelk8lan(quon_hw *hw);
int32_t quon_init_hw_pelk8lan(quon_hw *hw);
int32_t quon_setup_link_pelk8lan(quon_hw *hw);
int32_t quon_setup_copper_link_pelk8lan(quon_hw *hw);
int32_t quon_setup_copper_link_nesko_pym(quon_hw *hw);
int32_t quon_get_link_up_info_pelk8lan(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
// Success does not mean that the link is up: it is also returned when no check is pending and when
// the PHY reports no link.
int32_t quon_check_for_copper_link_pelk8lan(quon_hw *hw);
// QUON_ERR_PHY means that the retries ran out and gigabit has been disabled. With the switch off
// or no link it returns success at once.
int32_t quon_ilvr_lock_loss_workaround_pelk8lan(quon_hw *hw);
bool quon_get_ilvr_lock_loss_workaround_pelk8lan(quon_hw *hw);
void quon_set_ilvr_lock_loss_workaround_pelk8lan(quon_hw *hw, bool enable);
void quon_gig_downshift_workaround_pelk8lan(quon_hw *hw);
void quon_vrek3_phy_powerdown_workaround_pelk8lan(quon_hw *hw);
void quon_suspend_workarounds_pelk8lan(quon_hw *hw);
void quon_resume_workarounds_neskolan(quon_hw *hw);
int32_t quon_get_cfg_done_pelk8lan(quon_hw *hw);
void quon_power_down_phy_pelk8lan(quon_hw *hw);
void quon_clear_hw_cntrs_pelk8lan(quon_hw *hw);
