// The chipset LAN's hardware control: reset and initialisation with the
// family's register fix-ups, link set-up and the copper link check with
// its per-generation link-change work, the interconnect lock-loss
// work-around, configuration done, the LEDs of both groups, PHY
// power-down, the counters, and the suspend and resume work-arounds.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "adapters/gigabit/shared/quon_pelk8lan_nvm.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {

constexpr uint32_t kResetSettleMs = 20, kQuiesceMs = 10;
constexpr uint32_t kLedCount = 4, kLedAdjusted = 3;  // LEDs of the default word; LEDs the no-link adjustment covers
// Ten tries with a 5 ms pause after each reset give at least 50 ms before the work-around gives
// up, not counting the resets themselves.
constexpr uint32_t kLockLossTries = 10, kLockLossPauseMs = 5;
// These two are matched by device id and not by MAC type. The link check and the suspend path both
// test for them, so an id added to one place belongs in the other too.
constexpr uint16_t kPym1559 = 0x1559, kPym155A = 0x155A;
// Statistics read to clear them at the end of initialisation.
constexpr uint32_t kCounters[] = {0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC,
                                  0x40B4, 0x40B8, 0x40BC, 0x4100, 0x4124};
// The PHY's statistics counters on their page, in register pairs.
constexpr uint32_t Stat(uint32_t reg) { return QUON_SVT_PHY_REG(QUON_SVT_STATS_PAGE, reg); }
// Each pair is read in full, first register then second, with the statistics page already selected
// and the PHY lock held.
constexpr uint32_t kPhyStatsPairs[][2] = {{Stat(16), Stat(17)}, {Stat(18), Stat(19)}, {Stat(20), Stat(21)},
                                          {Stat(23), Stat(24)}, {Stat(25), Stat(26)}, {Stat(27), Stat(28)},
                                          {Stat(29), Stat(30)}};

// Anything but success from the PHY's check counts as blocked, so an error in the check also keeps
// the PHY from being reset or powered down.
bool Blocked(quon_hw *hw) { return hw->phy.ops.check_reset_block(hw) != QUON_SUCCESS; }

// The newer group's LED value with the "on" modes blinking the other way
// while there is no link.
uint32_t AdjustedLed(quon_hw *hw, uint32_t value) {
  // With link up the value is used as it stands; the inversion is meant for the no-link case only.
  if (quon_read_reg(hw, QUON_STATUS) & QUON_STATUS_LU) return value;
  for (uint32_t i = 0; i < kLedAdjusted; ++i) {
    uint32_t shift = i * QUON_SVT_LED_FIELD_BITS;
    // The mode bits alone are compared, so a field matches whether or not its invert bit is set.
    // The exclusive-or then flips that bit, and a field that was already inverted becomes normal.
    if (((value >> shift) & QUON_SVT_LED_MODE_MASK) == QUON_SVT_LED_ON) value ^= QUON_SVT_LED_INVERT << shift;
  }
  return value;
}

void SetField(uint32_t *reg, uint32_t i, uint32_t mode) {
  // The old field is cleared before the new mode is put in, since two modes merged by "or" would
  // make a third. The mode is not masked, so it must fit within the field.
  uint32_t shift = i * QUON_SVT_LED_FIELD_BITS;
  *reg = (*reg & ~(QUON_SVT_LED_FIELD_MASK << shift)) | mode << shift;
}

// Clearing comes before setting, so a bit given in both masks ends up set. The read and the write
// are separate accesses with no lock taken here.
void Modify(quon_hw *hw, uint32_t offset, uint32_t clear, uint32_t set) {
  quon_write_reg(hw, offset, (quon_read_reg(hw, offset) & ~clear) | set);
}

}  // namespace

int32_t quon_valid_led_default_pelk8lan(quon_hw *hw, uint16_t *data) {
  QUON_TRACE();
  // A failed read is treated like a blank word, so the caller gets the family default instead of
  // an error and LED set-up can go on.
  if (hw->nvm.ops.read(hw, QUON_NVM_ID_LED_SETTINGS, 1, data) != QUON_SUCCESS) *data = QUON_NVM_BLANK_WORD;
  if (*data == 0 || *data == QUON_NVM_BLANK_WORD) *data = QUON_ID_LED_DEFAULT_PELK8;
  return QUON_SUCCESS;
}

// Works out, without touching the hardware, the three LED values the other LED methods write
// later: saved, off and on. Each LED has a four-bit code in the NVM word. For the word 0x0298, LED
// 0 has code 8 (forced off in the off value, on in the on value), LED 1 has code 9 (off in both),
// LED 2 has code 2 (untouched in the off value, on in the on value), and LED 3 has code 0 and
// keeps its current setting in both.
int32_t quon_id_led_init_neskolan(quon_hw *hw) {
  QUON_TRACE();
  uint16_t word = 0;
  int32_t status = hw->nvm.ops.valid_led_default(hw, &word);
  if (status != QUON_SUCCESS) return status;
  quon_mac_info &mac = hw->mac;
  // All three start from the live register, so bits and LEDs that no code changes keep their
  // present setting in the on and off values as well.
  mac.led_ctl_saved = mac.led_ctl_off = mac.led_ctl_on = quon_read_reg(hw, QUON_LEDCTL);
  for (uint32_t i = 0; i < kLedCount; ++i) {
    uint32_t code = (word >> (4 * i)) & 0xF;
    if (code >= 4 && code <= 6) SetField(&mac.led_ctl_off, i, QUON_SVT_LED_ON);
    if (code >= 7 && code <= 9) SetField(&mac.led_ctl_off, i, QUON_SVT_LED_OFF);
    if (code == 2 || code == 5 || code == 8) SetField(&mac.led_ctl_on, i, QUON_SVT_LED_ON);
    if (code == 3 || code == 6 || code == 9) SetField(&mac.led_ctl_on, i, QUON_SVT_LED_OFF);
  }
  return QUON_SUCCESS;
}

int32_t quon_setup_led_neskolan(quon_hw *hw) {
  QUON_TRACE();
  // This group drives its LEDs through a 16-bit PHY register, so only the low half of the stored
  // value is written.
  return hw->phy.ops.write_reg(hw, QUON_SVT_LED_CONFIG, (uint16_t)hw->mac.led_ctl_off);
}
int32_t quon_cleanup_led_neskolan(quon_hw *hw) {
  QUON_TRACE();
  return hw->phy.ops.write_reg(hw, QUON_SVT_LED_CONFIG, (uint16_t)hw->mac.led_ctl_saved);
}
int32_t quon_led_on_neskolan(quon_hw *hw) {
  QUON_TRACE();
  return hw->phy.ops.write_reg(hw, QUON_SVT_LED_CONFIG, (uint16_t)AdjustedLed(hw, hw->mac.led_ctl_on));
}
int32_t quon_led_off_neskolan(quon_hw *hw) {
  QUON_TRACE();
  return hw->phy.ops.write_reg(hw, QUON_SVT_LED_CONFIG, (uint16_t)AdjustedLed(hw, hw->mac.led_ctl_off));
}

namespace {
int32_t OlderLed(quon_hw *hw, uint16_t ozm, uint32_t value) {
  // The quon_phy_ozm PHY takes the LED mode in a register of its own, and the stored MAC value is
  // ignored for it. Other PHY types are driven through the MAC's LED register, where the write has
  // no status to report.
  if (hw->phy.type == quon_phy_ozm) return hw->phy.ops.write_reg(hw, QUON_OZM_LED_CTRL, ozm);
  quon_write_reg(hw, QUON_LEDCTL, value);
  return QUON_SUCCESS;
}
}  // namespace

int32_t quon_cleanup_led_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  (void)OlderLed(hw, QUON_OZM_LED_DEFAULT, hw->mac.led_ctl_saved);
  // The restore is best effort: a failed PHY write is dropped and the caller still sees success.
  return QUON_SUCCESS;
}
int32_t quon_led_on_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  return OlderLed(hw, QUON_OZM_LED_FORCE_ON, hw->mac.led_ctl_on);
}
int32_t quon_led_off_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  return OlderLed(hw, QUON_OZM_LED_FORCE_OFF, hw->mac.led_ctl_off);
}

int32_t quon_get_bus_info_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_get_bus_info_pcie_generic(hw);
  // A width of zero means the generic code found none, so one lane is reported. The generic status
  // is passed on unchanged.
  if (hw->bus.width == 0) hw->bus.width = 1;
  return status;
}

int32_t quon_reset_hw_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_type type = hw->mac.type;
  // A timeout here is only logged, and the reset goes ahead without waiting further for
  // outstanding requests to finish.
  if (quon_disable_pcie_master_generic(hw) != QUON_SUCCESS) QUON_DEBUG("PCI-E Master disable polling has failed.\n");
  QUON_DEBUG("Masking off all interrupts\n");
  // Interrupts, receive and transmit are stopped in this order, then flushed so that the writes
  // have reached the device before the pause begins. The pause lets traffic already under way
  // drain before the reset.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  quon_write_reg(hw, QUON_RCTL, 0);
  quon_write_reg(hw, QUON_TCTL, QUON_TCTL_PSP);
  quon_write_flush(hw);
  ZylDelayMilliseconds(kQuiesceMs);
  if (type == quon_pelk8lan_a) {
    quon_write_reg(hw, QUON_PBA, QUON_PBA_PELK8_A);
    quon_write_reg(hw, QUON_PBS, QUON_PBS_PELK8_A);
  }
  if (type == quon_pelk8lan_d) {
    uint16_t word = 0;
    // The K1 setting is fetched before the reset is issued, so a failed read returns with
    // interrupts masked and both directions stopped but the device not yet reset.
    int32_t status = hw->nvm.ops.read(hw, QUON_NVM_K1_CONFIG, 1, &word);
    if (status != QUON_SUCCESS) return status;
    quon_pelk8lan_of(hw)->k1_enabled = (word & QUON_NVM_K1_CONFIG_ENABLE) != 0;
  }
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  // The PHY is reset together with the MAC only if nothing blocks it. The bit stays in the local
  // copy and is tested again further down to decide whether the PHY has to be configured afresh.
  if (!Blocked(hw)) {
    ctrl |= QUON_CTRL_PHY_RST;
    // Without valid firmware the automatic PHY configuration is gated before the reset, so that it
    // does not run alongside the configuration the driver does afterwards.
    if (type == quon_pelk8lan_e && !(quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_FW_VALID))
      quon_gate_hw_phy_config_pelk8lan(hw, true);
  }
  // Failure to get the flag does not stop the reset; the result only selects the message below.
  bool flag = quon_acquire_swflag_pelk8lan(hw) == QUON_SUCCESS;
  QUON_DEBUG("Issuing a global reset to pelk8lan\n");
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_RST);
  // No flush follows the reset write: the device is given a fixed time before any register is
  // touched again.
  ZylDelayMilliseconds(kResetSettleMs);
  if (type == quon_pelk8lan_e)
    Modify(hw, QUON_LANPHYPC_CTRL, QUON_LANPHYPC_TIMEOUT_CLEAR, QUON_LANPHYPC_TIMEOUT_SET);
  // The reset has cleared the flag.
  if (flag) ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex release, we ignore");
  // Runs only if the PHY was reset too. The configuration must have finished loading before the
  // post-reset sequence writes the PHY, and a failure in either ends the reset with that status.
  if (ctrl & QUON_CTRL_PHY_RST) {
    int32_t status = hw->phy.ops.get_cfg_done(hw);
    if (status == QUON_SUCCESS) status = quon_post_phy_reset_pelk8lan(hw);
    if (status != QUON_SUCCESS) return status;
  }
  if (type == quon_pelk8lan_d) quon_write_reg(hw, QUON_RA_CRC_PELK8, QUON_RA_CRC_PELK8_RESET_VALUE);
  // The mask is written a second time because the global reset does not preserve the one written
  // at the start. Reading the cause register then clears causes left pending.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  if (!hw->mac.special_device_id) Modify(hw, QUON_KABGTXD, 0, QUON_KABGTXD_PELK8_SET);
  return QUON_SUCCESS;
}

void quon_initialize_hw_bits_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.skip_family_fixups) return;
  quon_mac_type type = hw->mac.type;
  // The type comparisons here and elsewhere rely on the MAC types being declared in order of
  // generation; a new type has to take its proper place in that order.
  Modify(hw, QUON_CTRL_EXT, 0, QUON_CTRL_EXT_INIT_SET_22 | (type >= quon_pelk8lan_d ? QUON_CTRL_EXT_PHYPDEN : 0));
  Modify(hw, QUON_TXDCTL0, 0, QUON_TXDCTL_COUNT_DESC);
  Modify(hw, QUON_TXDCTL1, 0, QUON_TXDCTL_COUNT_DESC);
  Modify(hw, QUON_TARC0, 0, QUON_TARC0_INIT_SET_PELK8 | (type == quon_pelk8lan_a ? QUON_TARC0_INIT_SET_PELK8_A : 0));
  // One TARC1 bit must be the opposite of the multiple-request bit in TCTL: set while that bit is
  // clear and cleared while it is set. Code that changes the TCTL bit later has to bring this one
  // along.
  uint32_t tarc1 = quon_read_reg(hw, QUON_TARC1);
  tarc1 = (quon_read_reg(hw, QUON_TCTL) & QUON_TCTL_MULR) ? tarc1 & ~QUON_TARC1_MULR_INVERSE
                                                          : tarc1 | QUON_TARC1_MULR_INVERSE;
  quon_write_reg(hw, QUON_TARC1, tarc1 | QUON_TARC1_INIT_SET_PELK8);
  if (type == quon_pelk8lan_a) Modify(hw, QUON_STATUS, QUON_STATUS_PELK8_A_CLEAR, 0);
  Modify(hw, QUON_RFCTL, 0, QUON_RFCTL_INIT_SET_7_6 | (type == quon_pelk8lan_a ? QUON_RFCTL_INIT_SET_17_16 : 0));
  if (type == quon_pelk8lan_f) {
    Modify(hw, QUON_PBECCSTS, 0, QUON_PBECCSTS_ECC_ENABLE);
    Modify(hw, QUON_CTRL, 0, QUON_CTRL_SWDPIN1);
  }
}

int32_t quon_init_hw_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // The register fix-ups come first, ahead of the link set-up.
  quon_initialize_hw_bits_pelk8lan(hw);
  // A failed LED set-up is only logged, since the adapter can work without its identification LED.
  if (!hw->mac.special_device_id && hw->mac.ops.id_led_init(hw) != QUON_SUCCESS)
    QUON_DEBUG("Error initializing identification LED\n");
  quon_init_rx_addrs_generic(hw, hw->mac.rx_addr_count);
  QUON_DEBUG("Zeroing the MTA\n");
  // The multicast table is emptied entry by entry so that no old filter bits let frames through.
  for (uint32_t i = 0; i < hw->mac.mc_table_size; ++i) quon_write_reg_array(hw, QUON_MTA, i, 0);
  if (hw->phy.type == quon_phy_svt) {
    (void)quon_modify_phy_reg(hw, QUON_SVT_PORT_GEN_CFG, QUON_PORT_GEN_CFG_PELK8_CLEAR, 0);
    // The svt PHY is reset here once more, after its port configuration bits are cleared, and
    // before the link is set up so that the reset does not undo link settings.
    int32_t status = quon_phy_hw_reset_pelk8lan(hw);
    if (status != QUON_SUCCESS) return status;
  }
  // The status is kept and not returned at once: descriptor thresholds, snoop control and counters
  // are set up even when the link set-up fails, and the caller gets the link's status at the end.
  int32_t status = hw->mac.ops.setup_link(hw);
  const uint32_t txdctls[] = {QUON_TXDCTL0, QUON_TXDCTL1};
  for (uint32_t reg : txdctls) {
    uint32_t value = quon_read_reg(hw, reg);
    // Both transmit queues get the same thresholds. The old write-back and prefetch fields are
    // cleared first so that the new numbers do not mix with earlier bits.
    value = (value & ~(QUON_TXDCTL_WTHRESH_MASK | QUON_TXDCTL_PTHRESH_MASK)) | QUON_TXDCTL_WTHRESH_1 |
            QUON_TXDCTL_PTHRESH_PELK8 | QUON_TXDCTL_GRAN;
    quon_write_reg(hw, reg, value);
  }
  // quon_pelk8lan_a passes the mask itself and the later types its complement, so the two cases
  // hand opposite bits to the generic method.
  quon_set_pcie_no_snoop_generic(hw, hw->mac.type == quon_pelk8lan_a ? QUON_GCR_NO_SNOOP_ALL : ~QUON_GCR_NO_SNOOP_ALL);
  Modify(hw, QUON_CTRL_EXT, 0, QUON_CTRL_EXT_RO_DIS);
  // Comes last so that whatever was counted during the set-up is cleared as well. The counters
  // clear when they are read.
  quon_clear_hw_cntrs_pelk8lan(hw);
  return status;
}

int32_t quon_setup_link_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // A blocked PHY is not an error: the link is left as it is, and flow control is not programmed
  // either.
  if (Blocked(hw)) return QUON_SUCCESS;
  if (hw->fc.wanted_mode == quon_fc_default) hw->fc.wanted_mode = quon_fc_full;
  // The working mode starts as the requested one. After link-up the link check calls the generic
  // method that settles flow control.
  hw->fc.current_mode = hw->fc.wanted_mode;
  QUON_DEBUG("After fix-ups FlowControl is now = %x\n", hw->fc.current_mode);
  int32_t status = hw->mac.ops.setup_media_link(hw);
  if (status != QUON_SUCCESS) return status;
  quon_write_reg(hw, QUON_FCTTV, hw->fc.pause_quanta);
  uint32_t type = hw->phy.type;
  // PHY types in this range keep the pause time in a register of their own too, so the same quanta
  // are written to both MAC and PHY. The test depends on the order in which the PHY types are
  // declared.
  if (type >= quon_phy_svt && type <= quon_phy_abrun_c) {
    quon_write_reg(hw, QUON_FCRTV_PELK8, hw->fc.pause_refresh);
    status = hw->phy.ops.write_reg(hw, QUON_SVT_PAUSE_QUANTA, hw->fc.pause_quanta);
    if (status != QUON_SUCCESS) return status;
  }
  return quon_set_fc_watermarks_generic(hw);
}

int32_t quon_setup_copper_link_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // Sets link up on the MAC side and drops forced speed and duplex, so that the MAC takes both
  // from the PHY.
  Modify(hw, QUON_CTRL, QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX, QUON_CTRL_SLU);
  int32_t status = quon_write_ilvr_reg_generic(hw, QUON_ILVR_TIMEOUTS, QUON_ILVR_TIMEOUTS_DEFAULT);
  if (status != QUON_SUCCESS) return status;
  uint16_t inband = 0;
  // The in-band parameter is read first because only some of its bits are added; the others keep
  // their value.
  status = quon_read_ilvr_reg_generic(hw, QUON_ILVR_INB_PARAM, &inband);
  if (status != QUON_SUCCESS) return status;
  status = quon_write_ilvr_reg_generic(hw, QUON_ILVR_INB_PARAM, (uint16_t)(inband | QUON_ILVR_INB_PARAM_DEFAULT));
  if (status != QUON_SUCCESS) return status;
  switch (hw->phy.type) {
    case quon_phy_vrek_3: status = quon_copper_link_setup_vrek(hw); break;
    case quon_phy_ozm: {
      uint16_t value = 0;
      status = hw->phy.ops.read_reg(hw, QUON_OXU_PMC, &value);
      if (status != QUON_SUCCESS) return status;
      // Automatic crossover is cleared first and set again only in the last branch. Setting 1
      // therefore clears the force bit, setting 2 sets it, and any other setting turns automatic
      // selection on.
      value &= (uint16_t)~QUON_OXU_PMC_AUTO_MDIX;
      if (hw->phy.mdi_setting == 1)
        value &= (uint16_t)~QUON_OXU_PMC_FORCE_MDIX;
      else if (hw->phy.mdi_setting == 2)
        value |= QUON_OXU_PMC_FORCE_MDIX;
      else
        value |= QUON_OXU_PMC_AUTO_MDIX;
      status = hw->phy.ops.write_reg(hw, QUON_OXU_PMC, value);
      break;
    }
    case quon_phy_m88_gen2:
    case quon_phy_svt: status = quon_copper_link_setup_m88(hw); break;
    case quon_phy_abrun_a:
    case quon_phy_abrun_b: status = quon_copper_link_setup_abrun(hw); break;
    // Other PHY types need no set-up of their own and go straight on to the generic link set-up.
    default: break;
  }
  if (status != QUON_SUCCESS) return status;
  return quon_setup_copper_link_generic(hw);
}

int32_t quon_setup_copper_link_nesko_pym(quon_hw *hw) {
  QUON_TRACE();
  Modify(hw, QUON_CTRL, QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX, QUON_CTRL_SLU);
  int32_t status = quon_copper_link_setup_abrun(hw);
  if (status != QUON_SUCCESS) return status;
  return quon_setup_copper_link_generic(hw);
}

void quon_gig_downshift_workaround_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_a || hw->phy.type == quon_phy_ozm) return;
  uint16_t value = 0;
  // The loopback bit is pulsed: set by one write and cleared by the next, both built from the
  // value read here. If the read or the first write fails, the method gives up without a second
  // write.
  if (quon_read_ilvr_reg_generic(hw, QUON_ILVR_INB_DIAG, &value) != QUON_SUCCESS) return;
  if (quon_write_ilvr_reg_generic(hw, QUON_ILVR_INB_DIAG, (uint16_t)(value | QUON_ILVR_INB_DIAG_NELPBK)) !=
      QUON_SUCCESS)
    return;
  (void)quon_write_ilvr_reg_generic(hw, QUON_ILVR_INB_DIAG, (uint16_t)(value & ~QUON_ILVR_INB_DIAG_NELPBK));
}

int32_t quon_ilvr_lock_loss_workaround_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (!quon_pelk8lan_of(hw)->ilvr_lock_loss_workaround_enabled) return QUON_SUCCESS;
  bool link = false;
  int32_t status = quon_phy_has_link_generic(hw, 1, 0, &link);
  // Without a link there is no lock to judge, and a failed link query is treated the same way, so
  // neither leads to a PHY reset.
  if (status != QUON_SUCCESS || !link) return QUON_SUCCESS;
  for (uint32_t i = 0; i < kLockLossTries; ++i) {
    uint16_t value = 0;
    // The register is read twice and the first result thrown away: the first read clears an old
    // lock-loss indication, and the second shows the present state.
    status = hw->phy.ops.read_reg(hw, QUON_PHY_ILVR_DIAG, &value);
    if (status != QUON_SUCCESS) return status;
    status = hw->phy.ops.read_reg(hw, QUON_PHY_ILVR_DIAG, &value);
    if (status != QUON_SUCCESS) return status;
    if (!(value & QUON_PHY_ILVR_DIAG_LOCK_LOSS)) return QUON_SUCCESS;
    (void)hw->phy.ops.phy_hw_reset(hw);
    ZylDelayMilliseconds(kLockLossPauseMs);
  }
  // Reached only when ten checks in a row have shown lock loss. Gigabit is switched off in every
  // power state, then the downshift pulse is sent, and the error tells the caller that the link
  // was not recovered.
  Modify(hw, QUON_PHY_CTRL, 0, QUON_PHY_CTRL_GBE_DISABLE | QUON_PHY_CTRL_NOND0A_GBE_DISABLE);
  quon_gig_downshift_workaround_pelk8lan(hw);
  return QUON_ERR_PHY;
}

bool quon_get_ilvr_lock_loss_workaround_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_a) {
    QUON_DEBUG("Workaround applies to PELK8 only.\n");
    return false;
  }
  return quon_pelk8lan_of(hw)->ilvr_lock_loss_workaround_enabled;
}

void quon_set_ilvr_lock_loss_workaround_pelk8lan(quon_hw *hw, bool enable) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_a) {
    QUON_DEBUG("Workaround applies to PELK8 only.\n");
    return;
  }
  quon_pelk8lan_of(hw)->ilvr_lock_loss_workaround_enabled = enable;
}

int32_t quon_get_link_up_info_pelk8lan(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  int32_t status = quon_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  // Lock loss is checked for this one combination of MAC, PHY and speed only. Elsewhere the
  // generic result is returned directly, so the hardware is not polled needlessly.
  if (status == QUON_SUCCESS && hw->mac.type == quon_pelk8lan_a && hw->phy.type == quon_phy_vrek_3 && *speed == 1000)
    return quon_ilvr_lock_loss_workaround_pelk8lan(hw);
  return status;
}

void quon_vrek3_phy_powerdown_workaround_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.type != quon_phy_vrek_3) return;
  // At most two passes. Each disables gigabit and writes the shutdown mode, then reads it back. If
  // the mode did not stick the first time, the PHY is reset and the sequence repeated; the second
  // pass returns whatever the read shows.
  for (int pass = 0; pass < 2; ++pass) {
    Modify(hw, QUON_PHY_CTRL, 0, QUON_PHY_CTRL_GBE_DISABLE | QUON_PHY_CTRL_NOND0A_GBE_DISABLE);
    if (hw->mac.type == quon_pelk8lan_a) quon_gig_downshift_workaround_pelk8lan(hw);
    uint16_t value = 0;
    (void)hw->phy.ops.read_reg(hw, QUON_VREK3_POWERDOWN, &value);
    value = (uint16_t)((value & ~QUON_VREK3_POWERDOWN_MASK) | QUON_VREK3_POWERDOWN_SHUTDOWN);
    (void)hw->phy.ops.write_reg(hw, QUON_VREK3_POWERDOWN, value);
    (void)hw->phy.ops.read_reg(hw, QUON_VREK3_POWERDOWN, &value);
    if ((value & QUON_VREK3_POWERDOWN_MASK) == QUON_VREK3_POWERDOWN_SHUTDOWN || pass == 1) return;
    Modify(hw, QUON_CTRL, 0, QUON_CTRL_PHY_RST);
  }
}

int32_t quon_check_for_copper_link_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // The pending flag is the gate to the whole check. While it stays clear, calls return success
  // without reading the PHY.
  if (!hw->mac.link_check_pending) return QUON_SUCCESS;
  bool link = false;
  int32_t status = quon_phy_has_link_generic(hw, 1, 0, &link);
  if (status != QUON_SUCCESS) return status;
  quon_mac_type type = hw->mac.type;
  if (type == quon_pelk8lan_d) {
    // Called for link down as well as link up, because K1 has to return to its configured state
    // when a gigabit link goes away.
    status = quon_k1_gig_workaround_svt(hw, link);
    if (status != QUON_SUCCESS) return status;
  }
  // With both speed bits and the duplex bit clear the link runs at 10 Mb/s half duplex. Only then
  // are the packet gap changed and the PHY setting zeroed.
  if (type == quon_pelk8lan_e && link &&
      !(quon_read_reg(hw, QUON_STATUS) & (QUON_STATUS_SPEED_1000 | QUON_STATUS_SPEED_100 | QUON_STATUS_FD))) {
    Modify(hw, QUON_TIPG, QUON_TIPG_IPGT_MASK, QUON_TIPG_IPGT_10_HALF_PELK8);
    status = hw->phy.ops.acquire(hw);
    if (status != QUON_SUCCESS) return status;
    status = quon_write_emi_reg_locked(hw, QUON_EMI_QMB_10_HALF, 0);
    hw->phy.ops.release(hw);
    if (status != QUON_SUCCESS) return status;
  }
  // Like the quon_pelk8lan_d step, this one needs both link states, so it stands ahead of the
  // return for a missing link.
  if (hw->device_id == kPym1559 || hw->device_id == kPym155A) {
    status = quon_k1_workaround_nesko_pym(hw, link);
    if (status != QUON_SUCCESS) return status;
  }
  if (type == quon_pelk8lan_f) {
    status = quon_platform_pm_nesko_pym(hw, link);
    if (status != QUON_SUCCESS) return status;
  }
  quon_pelk8lan_of(hw)->eee_partner_ability = 0;
  // The pending flag is left set here, so the next call looks at the link again.
  if (!link) return QUON_SUCCESS;
  // Cleared before the link-up work, so that work runs once per link change. A failure below is
  // returned by this call, and the next call does not repeat the steps unless the flag has been
  // set again.
  hw->mac.link_check_pending = false;
  if (type == quon_pelk8lan_e) {
    status = quon_k1_workaround_qmb(hw);
    if (status != QUON_SUCCESS) return status;
  }
  if (type == quon_pelk8lan_d || type == quon_pelk8lan_e) {
    if (hw->phy.type == quon_phy_svt) {
      status = quon_link_stall_workaround_svt(hw);
      if (status != QUON_SUCCESS) return status;
    }
    // Only a value that was read is modified and written back.
    uint16_t value = 0;
    if (hw->phy.ops.read_reg(hw, QUON_SVT_LINK_CTRL, &value) == QUON_SUCCESS) {
      value &= (uint16_t)~QUON_SVT_LINK_CTRL_PREAMBLE_MASK;
      // The field is cleared first and filled only for half duplex, so a change to full duplex
      // also removes the earlier setting.
      if (!(quon_read_reg(hw, QUON_STATUS) & QUON_STATUS_FD)) value |= QUON_SVT_LINK_CTRL_PREAMBLE_HALF;
      (void)hw->phy.ops.write_reg(hw, QUON_SVT_LINK_CTRL, value);
    }
  }
  (void)quon_check_downshift_generic(hw);
  status = quon_set_eee_neskolan(hw);
  if (status != QUON_SUCCESS) return status;
  // The steps from here on use the result of autonegotiation. With forced speed and duplex there
  // is none, so QUON_ERR_CONFIG is returned although the link is up.
  if (!hw->mac.autoneg) return QUON_ERR_CONFIG;
  // The collision distance is set before flow control is settled, now that the link's duplex is
  // known.
  hw->mac.ops.config_collision_dist(hw);
  status = quon_config_fc_after_link_up_generic(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("Error configuring flow control\n");
  return status;
}

int32_t quon_get_cfg_done_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  (void)quon_get_cfg_done_generic(hw);
  quon_mac_type type = hw->mac.type;
  // The older types wait for the automatic NVM load, the newer ones for the LAN initialisation to
  // finish. A timeout of the former is only logged.
  if (type <= quon_pelk8lan_b) {
    if (quon_get_auto_rd_done_generic(hw) != QUON_SUCCESS) QUON_DEBUG("Auto Read Done did not complete\n");
  } else {
    quon_lan_init_done_pelk8lan(hw);
  }
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  // The reset indication is cleared once seen, so that the next wait does not take an old one for
  // its own.
  if (status & QUON_STATUS_PHYRA)
    quon_write_reg(hw, QUON_STATUS, status & ~QUON_STATUS_PHYRA);
  else
    QUON_DEBUG("PHY Reset Asserted not set - needs delay\n");
  if (type <= quon_pelk8lan_b) {
    // Without an NVM nothing has loaded the PHY's settings, so for this PHY they are written by a
    // script instead.
    if (!(quon_read_reg(hw, QUON_EECD) & QUON_EECD_PRES) && hw->phy.type == quon_phy_vrek_3)
      (void)quon_phy_init_script_vrek3(hw);
  } else {
    uint32_t bank = 0;
    // The bank number is not used: the call only shows whether a valid NVM bank exists, and its
    // absence is the one failure this method reports.
    if (quon_valid_nvm_bank_detect_pelk8lan(hw, &bank) != QUON_SUCCESS) {
      QUON_DEBUG("EEPROM not present\n");
      return QUON_ERR_CONFIG;
    }
  }
  return QUON_SUCCESS;
}

void quon_power_down_phy_pelk8lan(quon_hw *hw) {
  // The PHY stays powered while management firmware uses it or while resets are blocked, since
  // powering it down would cut off that traffic.
  if (hw->mac.ops.check_mng_mode(hw) || Blocked(hw)) return;
  quon_power_down_phy_copper(hw);
}

void quon_clear_hw_cntrs_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  quon_clear_hw_cntrs_base_generic(hw);
  for (uint32_t offset : kCounters) (void)quon_read_reg(hw, offset);
  uint32_t type = hw->phy.type;
  // The extra PHY counters are read only for the same range of PHY types that has its own pause
  // register.
  if (type < quon_phy_svt || type > quon_phy_abrun_c) return;
  if (hw->phy.ops.acquire(hw) != QUON_SUCCESS) return;
  // The page is selected once for all the reads, which is why the lock is held across the whole
  // loop. If the selection fails the reads are skipped, but the lock is still released.
  if (hw->phy.ops.set_page(hw, (uint16_t)Stat(0)) == QUON_SUCCESS) {
    for (const auto &pair : kPhyStatsPairs) {
      uint16_t value = 0;
      (void)hw->phy.ops.read_reg_page(hw, pair[0], &value);
      (void)hw->phy.ops.read_reg_page(hw, pair[1], &value);
    }
  }
  hw->phy.ops.release(hw);
}

void quon_suspend_workarounds_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // The new control value is only gathered here and written after the PHY work, because that work
  // may still take the two low-power link-up bits out of it.
  uint32_t p = quon_read_reg(hw, QUON_PHY_CTRL) | QUON_PHY_CTRL_GBE_DISABLE;
  if (hw->phy.type == quon_phy_abrun_c) {
    if (hw->device_id == kPym1559 || hw->device_id == kPym155A)
      Modify(hw, QUON_FEXTNVM6, QUON_FEXTNVM6_K1_OFF_ENABLE, 0);
    if (hw->phy.ops.acquire(hw) == QUON_SUCCESS) {
      uint16_t advertised = 0;
      if (quon_read_emi_reg_locked(hw, QUON_EMI_EEE_ADVERTISE_C, &advertised) == QUON_SUCCESS) {
        quon_phy_ops &ops = hw->phy.ops;
        uint16_t value = 0;
        // All three must hold: this side advertises 100 Mb/s EEE, the partner has shown the same
        // ability, and 100 Mb/s full duplex is among the advertised modes.
        if ((advertised & QUON_EEE_100_TX) && (quon_pelk8lan_of(hw)->eee_partner_ability & QUON_EEE_100_TX) &&
            (hw->phy.autoneg_advertised & QUON_ADVERTISE_100_FULL)) {
          p &= ~(QUON_PHY_CTRL_D0A_LPLU | QUON_PHY_CTRL_NOND0A_LPLU);
          (void)ops.read_reg_locked(hw, QUON_SVT_LPI_TIMER, &value);
          (void)ops.write_reg_locked(hw, QUON_SVT_LPI_TIMER, (uint16_t)(value | QUON_SVT_LPI_TIMER_SUSPEND));
        }
        // These settings are applied only while no valid firmware is present; otherwise they are
        // left alone.
        if (!(quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_FW_VALID)) {
          (void)ops.read_reg_locked(hw, QUON_WAKEUP_PROXY_CTRL, &value);
          (void)ops.write_reg_locked(hw, QUON_WAKEUP_PROXY_CTRL, (uint16_t)(value | QUON_WAKEUP_PROXY_CTRL_SUSPEND));
          (void)ops.read_reg_locked(hw, QUON_SVT_PORT_CTRL, &value);
          (void)ops.write_reg_locked(hw, QUON_SVT_PORT_CTRL, (uint16_t)(value | QUON_SVT_PORT_CTRL_SUSPEND));
          (void)ops.read_reg_locked(hw, QUON_SVT_PM_CTRL, &value);
          (void)ops.write_reg_locked(hw, QUON_SVT_PM_CTRL, (uint16_t)(value & ~QUON_SVT_PM_CTRL_RESUME));
        }
        (void)ops.read_reg_locked(hw, QUON_SVT_PLL_CTRL, &value);
        (void)ops.write_reg_locked(hw, QUON_SVT_PLL_CTRL, (uint16_t)(value | QUON_SVT_PLL_CTRL_SUSPEND));
      }
      hw->phy.ops.release(hw);
    }
  }
  // Written with the PHY lock released, and for PHY types that skipped the block above as well.
  quon_write_reg(hw, QUON_PHY_CTRL, p);
  if (hw->mac.type == quon_pelk8lan_a) quon_gig_downshift_workaround_pelk8lan(hw);
  if (hw->mac.type >= quon_pelk8lan_d) {
    (void)quon_oem_bits_config_pelk8lan(hw, false);
    // The PHY is reset after the OEM bits have been prepared. The lock is taken only afterwards
    // for the SMBus address write.
    if (hw->mac.type == quon_pelk8lan_d) (void)quon_phy_hw_reset_generic(hw);
    if (hw->phy.ops.acquire(hw) == QUON_SUCCESS) {
      (void)quon_write_smbus_addr(hw);
      hw->phy.ops.release(hw);
    }
  }
}

void quon_resume_workarounds_neskolan(quon_hw *hw) {
  QUON_TRACE();
  // Types before quon_pelk8lan_e need nothing on resume.
  if (hw->mac.type < quon_pelk8lan_e) return;
  int32_t status = quon_init_phy_workarounds_neskolan(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Failed to init PHY flow ret_val=%d\n", status);
    return;
  }
  if (hw->phy.type != quon_phy_abrun_c) return;
  if (hw->phy.ops.acquire(hw) != QUON_SUCCESS) {
    QUON_DEBUG("Failed to setup Dolmic\n");
    return;
  }
  quon_phy_ops &ops = hw->phy.ops;
  uint16_t value = 0;
  (void)ops.read_reg_locked(hw, QUON_SVT_LPI_TIMER, &value);
  (void)ops.write_reg_locked(hw, QUON_SVT_LPI_TIMER, (uint16_t)(value & ~QUON_SVT_LPI_TIMER_SUSPEND));
  // Mirrors the suspend path, which touched these registers only without valid firmware. When
  // firmware is valid the status is still the success of the PHY set-up above, so the last step
  // runs in both cases.
  if (!(quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_FW_VALID)) {
    status = ops.read_reg_locked(hw, QUON_SVT_PM_CTRL, &value);
    if (status == QUON_SUCCESS) {
      (void)ops.write_reg_locked(hw, QUON_SVT_PM_CTRL, (uint16_t)(value | QUON_SVT_PM_CTRL_RESUME));
      (void)ops.write_reg_locked(hw, QUON_WAKEUP_PROXY_CTRL, 0);
    }
  }
  if (status == QUON_SUCCESS) {
    status = ops.read_reg_locked(hw, QUON_SVT_PLL_CTRL, &value);
    if (status == QUON_SUCCESS)
      status = ops.write_reg_locked(hw, QUON_SVT_PLL_CTRL, (uint16_t)(value & ~QUON_SVT_PLL_CTRL_SUSPEND));
  }
  if (status != QUON_SUCCESS) QUON_DEBUG("Error %d in resume workarounds\n", status);
  // All paths after the acquire end here, so the lock is released even when a register access
  // failed.
  ops.release(hw);
}
