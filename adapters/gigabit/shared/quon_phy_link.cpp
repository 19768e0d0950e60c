// Copper link control on the PHY: the m88 options, the advertisement and
// its restart, forcing speed and duplex, the link poll, the downshift and
// polarity checks, the PHY resets and the copper power switch.
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"

namespace {

// m88 PHY-specific control (16) and status (17) registers.
constexpr uint32_t kM88OldRevision = 4, kM88RevisionC = 2;
// These repeat the values of kQuonPhyIdVorda and kQuonPhyIdWexloGen2 in quon_phy_ids.h and must
// stay equal to them.
constexpr uint32_t kM88RevCId = 0x01410CC0, kM88Gen2B1Id = 0x01410CB1;

// 45 tries of 100 ms bound the auto-negotiation wait at about 4.5 s.
constexpr uint32_t kAutonegWaitTries = 45, kAutonegWaitMs = 100;
// 20 polls of 100000 us make one forced-link wait last up to about 2 s.
constexpr uint32_t kForcedPolls = 20, kForcedPollUs = 100000;
// 10 polls of 10 us only look for a link that is already there, with about 100 us of delay in all.
constexpr uint32_t kSetupPolls = 10, kSetupPollUs = 10;
constexpr uint32_t kCfgDoneMs = 10, kHwResetSettleUs = 150;
// This repeats the value of kQuonPhyIdWexlo.
constexpr uint32_t kSpecialPhyId = 0x01410CD0;

// Register access here goes through the ops table, so each PHY family applies its own paging and
// locking.
int32_t ReadReg(quon_hw *hw, uint32_t reg, uint16_t *value) { return hw->phy.ops.read_reg(hw, reg, value); }
int32_t WriteReg(quon_hw *hw, uint32_t reg, uint16_t value) { return hw->phy.ops.write_reg(hw, reg, value); }

// Ids missing from the table get an empty row and so count as not newer. For example, 0x01410DC0
// gives true and 0x01410C20 gives false.
bool IsNewerM88(uint32_t id) { return quon_phy_id_properties(id).m88_gen2; }

}  // namespace

// Records the setting found in the register before changing it: 1 or 2 when manual mode is on with
// the value bit set or clear, 3 when it is off. The wanted mode uses the same numbers, and another
// mode writes the register back unchanged.
int32_t quon_apply_ms_type(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  int32_t status = ReadReg(hw, QUON_PHY_1000T_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  if (value & QUON_CR_1000T_MS_ENABLE)
    hw->phy.master_slave_found = (value & QUON_CR_1000T_MS_VALUE) ? 1 : 2;
  else
    hw->phy.master_slave_found = 3;
  switch (hw->phy.master_slave_mode) {
    case 1: value |= QUON_CR_1000T_MS_ENABLE | QUON_CR_1000T_MS_VALUE; break;
    case 2: value = (uint16_t)((value | QUON_CR_1000T_MS_ENABLE) & ~QUON_CR_1000T_MS_VALUE); break;
    case 3: value &= (uint16_t)~QUON_CR_1000T_MS_ENABLE; break;
    default: break;
  }
  return WriteReg(hw, QUON_PHY_1000T_CTRL, value);
}

// Collects the crossover, polarity and carrier options in one value, writes it, and then resets
// the PHY so that the options take effect. The order matters: registers written before the soft
// reset are committed by it.
int32_t quon_copper_link_setup_m88(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_info &phy = hw->phy;
  // The options need a PHY reset to take effect, so with resets blocked nothing is written and the
  // call still succeeds.
  if (phy.reset_blocked) return QUON_SUCCESS;
  uint16_t value = 0;
  int32_t status = ReadReg(hw, QUON_PHY_SPEC_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  // The gen2 type gets this bit further down, because one of its ids must first be reset with the
  // bit clear.
  if (phy.type != quon_phy_m88_gen2) value |= QUON_M88_PSCR_ASSERT_CRS_ON_TX;
  // The whole crossover field is cleared first, so bits of an earlier mode cannot mix with the new
  // one.
  value &= (uint16_t)~QUON_M88_PSCR_AUTO_X_MODE;
  switch (phy.mdi_setting) {
    case 1: value |= QUON_M88_PSCR_MDI_MANUAL_MODE; break;
    case 2: value |= QUON_M88_PSCR_MDIX_MANUAL_MODE; break;
    case 3: value |= QUON_M88_PSCR_AUTO_X_1000T; break;
    // Zero and unknown settings select full automatic crossover.
    default: value |= QUON_M88_PSCR_AUTO_X_MODE; break;
  }
  value &= (uint16_t)~QUON_M88_PSCR_POLARITY_REVERSAL;
  // The bit switches polarity correction off, so it is set only on request.
  if (phy.polarity_fix_off) value |= QUON_M88_PSCR_POLARITY_REVERSAL;
  if (phy.type == quon_phy_m88_gen2) {
    // This id needs two passes: write with the carrier bit clear and reset, then set the bit and
    // go through the common write and reset below.
    if (phy.id == kM88Gen2B1Id) {
      status = WriteReg(hw, QUON_PHY_SPEC_CTRL, (uint16_t)(value & ~QUON_M88_PSCR_ASSERT_CRS_ON_TX));
      if (status != QUON_SUCCESS) return status;
      status = hw->phy.ops.phy_sw_reset(hw);
      if (status != QUON_SUCCESS) {
        QUON_DEBUG("Error committing the PHY changes\n");
        return status;
      }
    }
    value |= QUON_M88_PSCR_ASSERT_CRS_ON_TX;
  }
  status = WriteReg(hw, QUON_PHY_SPEC_CTRL, value);
  if (status != QUON_SUCCESS) return status;
  // Only m88 parts below revision 4 have their downshift counters set here.
  if (phy.type == quon_phy_m88 && phy.revision < kM88OldRevision && phy.id != kM88Gen2B1Id) {
    status = ReadReg(hw, QUON_M88_EXT_PHY_SPEC_CTRL, &value);
    if (status != QUON_SUCCESS) return status;
    value |= QUON_M88_EPSCR_DOWNSHIFT_COUNTER;
    // Revision 2 with id 0x01410CC0 uses a different field for the counter. Revision 2 with
    // another id takes the master downshift setting instead.
    if (phy.revision == kM88RevisionC && phy.id == kM88RevCId)
      value = (uint16_t)((value & ~QUON_M88_EPSCR_REV_C_MASK) | QUON_M88_EPSCR_REV_C_VALUE);
    else
      value = (uint16_t)((value & ~QUON_M88_EPSCR_MASTER_DOWNSHIFT_MASK) | QUON_M88_EPSCR_MASTER_DOWNSHIFT_1X);
    status = WriteReg(hw, QUON_M88_EXT_PHY_SPEC_CTRL, value);
    if (status != QUON_SUCCESS) return status;
  }
  if (phy.type == quon_phy_m88_gen2 && phy.id == kM88Gen2B1Id) {
    // The page must be written before the data, and the data write is skipped if the page write
    // fails.
    status = WriteReg(hw, QUON_M88_EXT_PAGE, QUON_M88_EXT_PAGE_GEN2_B1_FIX);
    if (status == QUON_SUCCESS) status = WriteReg(hw, QUON_M88_EXT_DATA, QUON_M88_EXT_GEN2_B1_FIX_VALUE);
    if (status != QUON_SUCCESS) return status;
  }
  status = hw->phy.ops.phy_sw_reset(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Error committing the PHY changes\n");
    return status;
  }
  // The svt PHY shares this set-up and gets its extra control bits after the reset.
  if (phy.type == quon_phy_svt) {
    status = quon_modify_phy_reg(hw, QUON_SVT_EXT_CTRL, QUON_SVT_EXT_CTRL_CLEAR, QUON_SVT_EXT_CTRL_SET);
    if (status != QUON_SUCCESS) return status;
  }
  return QUON_SUCCESS;
}

// Turns autoneg_advertised and the flow-control mode into the two advertisement registers. It does
// not restart negotiation; quon_copper_link_autoneg does that afterwards. With 10 full, 1000 full
// and full flow control wanted, adv gets the 10T full and both pause bits, and ctrl1000 gets its
// full-duplex bit.
int32_t quon_phy_setup_autoneg(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_info &phy = hw->phy;
  // The masked value is stored, so speeds that are not allowed are dropped for later calls too.
  phy.autoneg_advertised &= phy.advertise_allowed;
  uint16_t adv = 0, ctrl1000 = 0;
  int32_t status = ReadReg(hw, QUON_PHY_AUTONEG_ADV, &adv);
  if (status != QUON_SUCCESS) return status;
  // If 1000 full is not allowed, the 1000T control register is neither read nor written.
  bool gigabit = (phy.advertise_allowed & QUON_ADVERTISE_1000_FULL) != 0;
  if (gigabit) {
    status = ReadReg(hw, QUON_PHY_1000T_CTRL, &ctrl1000);
    if (status != QUON_SUCCESS) return status;
  }
  // Only the speed bits are cleared; the remaining bits of the register are carried over from the
  // read.
  adv &= (uint16_t)~(QUON_NWAY_AR_100TX_FD | QUON_NWAY_AR_100TX_HD | QUON_NWAY_AR_10T_FD | QUON_NWAY_AR_10T_HD);
  ctrl1000 &= (uint16_t)~(QUON_CR_1000T_HD | QUON_CR_1000T_FD);
  QUON_DEBUG("autoneg_advertised %x\n", phy.autoneg_advertised);
  if (phy.autoneg_advertised & QUON_ADVERTISE_10_HALF) {
    QUON_DEBUG("Advertise 10mb Half duplex\n");
    adv |= QUON_NWAY_AR_10T_HD;
  }
  if (phy.autoneg_advertised & QUON_ADVERTISE_10_FULL) {
    QUON_DEBUG("Advertise 10mb Full duplex\n");
    adv |= QUON_NWAY_AR_10T_FD;
  }
  if (phy.autoneg_advertised & QUON_ADVERTISE_100_HALF) {
    QUON_DEBUG("Advertise 100mb Half duplex\n");
    adv |= QUON_NWAY_AR_100TX_HD;
  }
  if (phy.autoneg_advertised & QUON_ADVERTISE_100_FULL) {
    QUON_DEBUG("Advertise 100mb Full duplex\n");
    adv |= QUON_NWAY_AR_100TX_FD;
  }
  // A request for 1000 half is only logged. Its bit was cleared above and stays clear.
  if (phy.autoneg_advertised & QUON_ADVERTISE_1000_HALF) QUON_DEBUG("Advertise 1000mb Half duplex request denied!\n");
  if (phy.autoneg_advertised & QUON_ADVERTISE_1000_FULL) {
    QUON_DEBUG("Advertise 1000mb Full duplex\n");
    ctrl1000 |= QUON_CR_1000T_FD;
  }
  switch (hw->fc.current_mode) {
    case quon_fc_none: adv &= (uint16_t)~(QUON_NWAY_AR_ASM_DIR | QUON_NWAY_AR_PAUSE); break;
    // Receive-only pause cannot be advertised by itself, so it sends the same two bits as full
    // flow control.
    case quon_fc_rx_pause:
    case quon_fc_full: adv |= QUON_NWAY_AR_ASM_DIR | QUON_NWAY_AR_PAUSE; break;
    case quon_fc_tx_pause:
      adv |= QUON_NWAY_AR_ASM_DIR;
      adv &= (uint16_t)~QUON_NWAY_AR_PAUSE;
      break;
    // An unknown mode returns before either register has been written.
    default: QUON_DEBUG("Flow control param set incorrectly\n"); return QUON_ERR_CONFIG;
  }
  status = WriteReg(hw, QUON_PHY_AUTONEG_ADV, adv);
  if (status != QUON_SUCCESS) return status;
  QUON_DEBUG("Auto-Neg Advertising %x\n", adv);
  if (gigabit) status = WriteReg(hw, QUON_PHY_1000T_CTRL, ctrl1000);
  return status;
}

// Waits for the complete bit, but running out of tries also returns QUON_SUCCESS. A caller that
// needs a link must check for it separately.
int32_t quon_wait_autoneg(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  int32_t status = QUON_SUCCESS;
  for (uint32_t i = 0; i < kAutonegWaitTries; ++i) {
    uint16_t value = 0;
    // The first reading is thrown away and only the second one decides, as in
    // quon_phy_has_link_generic.
    status = ReadReg(hw, QUON_PHY_STATUS, &value);
    if (status != QUON_SUCCESS) break;
    status = ReadReg(hw, QUON_PHY_STATUS, &value);
    if (status != QUON_SUCCESS || (value & QUON_MII_SR_AUTONEG_COMPLETE)) break;
    ZylDelayMilliseconds(kAutonegWaitMs);
  }
  return status;
}

// Writes the advertisement and then restarts negotiation, in that order, so that the new round
// offers the new values.
int32_t quon_copper_link_autoneg(quon_hw *hw) {
  QUON_TRACE();
  hw->phy.autoneg_advertised &= hw->phy.advertise_allowed;
  // An empty choice, or one with no allowed speed in it, falls back to everything the PHY may
  // advertise.
  if (hw->phy.autoneg_advertised == 0) hw->phy.autoneg_advertised = hw->phy.advertise_allowed;
  QUON_DEBUG("Reconfiguring auto-neg advertisement params\n");
  int32_t status = quon_phy_setup_autoneg(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Error Setting up Auto-Negotiation\n");
    return status;
  }
  QUON_DEBUG("Restarting Auto-Neg\n");
  // Nothing is cleared and two bits are set, so the rest of the control register is kept.
  status = quon_modify_phy_reg(hw, QUON_PHY_CONTROL, 0, QUON_MII_CR_AUTO_NEG_EN | QUON_MII_CR_RESTART_AUTO_NEG);
  if (status != QUON_SUCCESS) return status;
  if (hw->phy.wait_for_autoneg) {
    status = quon_wait_autoneg(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error while waiting for autoneg to complete\n");
      return status;
    }
  }
  // Reached only when every step above succeeded; after a failure the flag keeps its old value.
  hw->mac.link_check_pending = true;
  return QUON_SUCCESS;
}

// Starts the link by negotiation or by force, then looks for it briefly. Success does not mean the
// link is up.
int32_t quon_setup_copper_link_generic(quon_hw *hw) {
  QUON_TRACE();
  int32_t status;
  if (hw->mac.autoneg) {
    status = quon_copper_link_autoneg(hw);
    if (status != QUON_SUCCESS) return status;
  } else {
    QUON_DEBUG("Forcing Speed and Duplex\n");
    status = hw->phy.ops.force_speed_duplex(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error Forcing Speed and Duplex\n");
      return status;
    }
  }
  bool link = false;
  status = quon_phy_has_link_generic(hw, kSetupPolls, kSetupPollUs, &link);
  if (status != QUON_SUCCESS) return status;
  // Without a link, the collision distance and flow control are left alone, because they depend on
  // the speed and duplex of a live link.
  if (!link) {
    QUON_DEBUG("Unable to establish link!!!\n");
    return QUON_SUCCESS;
  }
  QUON_DEBUG("Valid link established!!!\n");
  hw->mac.ops.config_collision_dist(hw);
  return quon_config_fc_after_link_up_generic(hw);
}

// Check the returned status before *success: a failed second read leaves the loop early and sets
// *success as well. Without a read op *success is not written, so callers start it at false. Zero
// iterations give false.
int32_t quon_phy_has_link_generic(quon_hw *hw, uint32_t iterations, uint32_t usec_interval, bool *success) {
  QUON_TRACE();
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  int32_t status = QUON_SUCCESS;
  uint32_t i = 0;
  for (; i < iterations; ++i) {
    uint16_t value = 0;
    // The link bit latches low: the second read gives the present state.
    status = ReadReg(hw, QUON_PHY_STATUS, &value);
    // A failed first read only adds a delay; the second read decides whether polling stops.
    if (status != QUON_SUCCESS) ZylDelayMicroseconds(usec_interval);
    status = ReadReg(hw, QUON_PHY_STATUS, &value);
    if (status != QUON_SUCCESS || (value & QUON_MII_SR_LINK_STATUS)) break;
    // Long intervals use the millisecond delay and lose the remainder: 100000 us waits 100 ms, and
    // 1500 us would wait 1 ms.
    if (usec_interval >= 1000)
      ZylDelayMilliseconds(usec_interval / 1000);
    else
      ZylDelayMicroseconds(usec_interval);
  }
  *success = i < iterations;
  return status;
}

// Sets the MAC and the PHY value to the same forced speed and duplex. The MAC register is written
// here, but *phy_ctrl is only edited, so the caller must write it to the PHY.
void quon_phy_force_speed_duplex_setup(quon_hw *hw, uint16_t *phy_ctrl) {
  QUON_TRACE();
  // Pause is agreed through auto-negotiation, which forced mode turns off, so flow control is set
  // to none.
  hw->fc.current_mode = quon_fc_none;
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  ctrl |= QUON_CTRL_FRCDPX | QUON_CTRL_FRCSPD;
  // The old speed bits and automatic speed detection are cleared, so the MAC uses the speed forced
  // below.
  ctrl &= ~(uint32_t)(QUON_CTRL_SPEED_MASK | QUON_CTRL_ASDE);
  *phy_ctrl &= (uint16_t)~QUON_MII_CR_AUTO_NEG_EN;
  // The mode uses the advertisement bits. 100 full sets full duplex and speed 100 on both sides; a
  // mode with none of the tested bits ends as 10 full.
  uint8_t forced = hw->mac.forced_link_mode;
  if (forced & (QUON_ADVERTISE_10_HALF | QUON_ADVERTISE_100_HALF)) {
    ctrl &= ~QUON_CTRL_FD;
    *phy_ctrl &= (uint16_t)~QUON_MII_CR_FULL_DUPLEX;
    QUON_DEBUG("Half Duplex\n");
  } else {
    ctrl |= QUON_CTRL_FD;
    *phy_ctrl |= QUON_MII_CR_FULL_DUPLEX;
    QUON_DEBUG("Full Duplex\n");
  }
  if (forced & (QUON_ADVERTISE_100_HALF | QUON_ADVERTISE_100_FULL)) {
    ctrl |= QUON_CTRL_SPEED_100;
    *phy_ctrl |= QUON_MII_CR_SPEED_100;
    *phy_ctrl &= (uint16_t)~QUON_MII_CR_SPEED_1000;
    QUON_DEBUG("Forcing 100mb\n");
  } else {
    ctrl &= ~(uint32_t)QUON_CTRL_SPEED_MASK;
    *phy_ctrl &= (uint16_t)~(QUON_MII_CR_SPEED_1000 | QUON_MII_CR_SPEED_100);
    QUON_DEBUG("Forcing 10mb\n");
  }
  hw->mac.ops.config_collision_dist(hw);
  quon_write_reg(hw, QUON_CTRL, ctrl);
}

// Writes the forced settings, resets the PHY to apply them and, if asked, waits for the link.
// Older m88 parts get a DSP reset when the link stays down, and two more register updates at the
// end.
int32_t quon_phy_force_speed_duplex_m88(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_info &phy = hw->phy;
  int32_t status;
  // Automatic crossover is turned off before forcing, except on the zelp PHY, which skips this
  // register.
  if (phy.type != quon_phy_zelp) {
    status = quon_modify_phy_reg(hw, QUON_PHY_SPEC_CTRL, QUON_M88_PSCR_AUTO_X_MODE, 0);
    if (status != QUON_SUCCESS) return status;
  }
  uint16_t control = 0;
  status = ReadReg(hw, QUON_PHY_CONTROL, &control);
  QUON_DEBUG("M88QUON PSCR: %X\n", control);
  if (status != QUON_SUCCESS) return status;
  quon_phy_force_speed_duplex_setup(hw, &control);
  status = WriteReg(hw, QUON_PHY_CONTROL, control);
  if (status != QUON_SUCCESS) return status;
  status = phy.ops.phy_sw_reset(hw);
  if (status != QUON_SUCCESS) return status;
  // True only for type m88 without the m88_gen2 mark: 0x01410C50 counts as older, 0x01410EA0 does
  // not.
  bool older = phy.type == quon_phy_m88 && !IsNewerM88(phy.id);
  if (phy.wait_for_autoneg) {
    QUON_DEBUG("Waiting for forced speed/duplex link on M88 phy.\n");
    bool link = false;
    status = quon_phy_has_link_generic(hw, kForcedPolls, kForcedPollUs, &link);
    if (status != QUON_SUCCESS) return status;
    if (!link) {
      if (older) {
        status = WriteReg(hw, QUON_M88_EXT_PAGE, QUON_M88_EXT_PAGE_FORCED_LINK);
        // The DSP reset runs only if the page register was written.
        if (status == QUON_SUCCESS) status = quon_phy_reset_dsp_generic(hw);
        if (status != QUON_SUCCESS) return status;
      } else {
        QUON_DEBUG("Link taking longer than expected.\n");
      }
    }
    // The second wait gives the link up to another 2 s. Its link result is not used; only a failed
    // read ends the call.
    status = quon_phy_has_link_generic(hw, kForcedPolls, kForcedPollUs, &link);
    if (status != QUON_SUCCESS) return status;
  }
  // This runs after the soft reset, and also when no wait was asked for.
  if (older) {
    status = quon_modify_phy_reg(hw, QUON_M88_EXT_PHY_SPEC_CTRL, 0, QUON_M88_EPSCR_DOWNSHIFT_COUNTER);
    if (status == QUON_SUCCESS) status = quon_modify_phy_reg(hw, QUON_PHY_SPEC_CTRL, 0, QUON_M88_PSCR_ASSERT_CRS_ON_TX);
  }
  return status;
}

// The downshift bit sits in a different register for the m88-like and vrek types. Other types
// record no downshift and succeed, while a failed read keeps the old flag.
int32_t quon_check_downshift_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t reg;
  uint16_t mask;
  switch (hw->phy.type) {
    case quon_phy_m88: case quon_phy_oxu: case quon_phy_m88_gen2: case quon_phy_svt: case quon_phy_zelp:
      reg = QUON_PHY_SPEC_STATUS;
      mask = QUON_M88_PSSR_DOWNSHIFT;
      break;
    case quon_phy_vrek: case quon_phy_vrek_2: case quon_phy_vrek_3:
      reg = QUON_VREK_LINK_HEALTH;
      mask = QUON_VREK_LINK_HEALTH_DOWNSHIFT;
      break;
    default: hw->phy.speed_fell_back = false; return QUON_SUCCESS;
  }
  uint16_t value = 0;
  int32_t status = ReadReg(hw, reg, &value);
  if (status == QUON_SUCCESS) hw->phy.speed_fell_back = (value & mask) != 0;
  return status;
}

int32_t quon_check_polarity_m88(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  int32_t status = ReadReg(hw, QUON_PHY_SPEC_STATUS, &value);
  // Stored as 1 for reversed and 0 for normal; a failed read keeps the earlier value.
  if (status == QUON_SUCCESS) hw->phy.polarity_found = (value & QUON_M88_PSSR_REV_POLARITY) ? 1 : 0;
  return status;
}

// Sets the reset bit and keeps the other control bits, so forced speed and duplex settings are
// written back with it. It waits 1 us and does not poll for the end of the reset.
int32_t quon_phy_sw_reset_generic(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  int32_t status = quon_modify_phy_reg(hw, QUON_PHY_CONTROL, 0, QUON_MII_CR_RESET);
  if (status != QUON_SUCCESS) return status;
  ZylDelayMicroseconds(1);
  return QUON_SUCCESS;
}

// Pulses the reset bit in the MAC control register under the PHY lock, then waits for the PHY
// configuration. A blocked reset returns QUON_SUCCESS with nothing done.
int32_t quon_phy_hw_reset_generic(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != QUON_SUCCESS)
    return QUON_SUCCESS;
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_PHY_RST);
  // The flush pushes the write out to the device, so the hold time is counted from a reset that
  // has really begun.
  quon_write_flush(hw);
  ZylDelayMicroseconds(hw->phy.reset_hold_us);
  // Writing back the value read earlier ends the reset and leaves the other control bits as they
  // were.
  quon_write_reg(hw, QUON_CTRL, ctrl);
  quon_write_flush(hw);
  ZylDelayMicroseconds(kHwResetSettleUs);
  // The lock must be given up before the steps below, since register ops such as
  // quon_write_phy_reg_svt take it themselves.
  hw->phy.ops.release(hw);
  status = hw->phy.ops.get_cfg_done(hw);
  // The result of this write is dropped; the caller gets the status of get_cfg_done.
  if (hw->mac.special_device_id && hw->phy.id == kSpecialPhyId)
    (void)WriteReg(hw, QUON_M88_SPECIAL_DEVICE_REG, QUON_M88_SPECIAL_DEVICE_VALUE);
  return status;
}

// Reads no register and simply waits 10 ms, so it cannot report a failure.
int32_t quon_get_cfg_done_generic(quon_hw *) {
  QUON_TRACE();
  ZylDelayMilliseconds(kCfgDoneMs);
  return QUON_SUCCESS;
}

namespace {
// Changes only the power-down bit and keeps the rest of the control register. Errors are dropped
// because the callers return nothing.
void CopperPower(quon_hw *hw, bool down) {
  uint16_t control = 0;
  (void)ReadReg(hw, QUON_PHY_CONTROL, &control);
  // On the zelp PHY a bit in the specific control register follows the power state: set before
  // power-down, cleared before power-up.
  if (hw->phy.type == quon_phy_zelp) {
    if (down)
      (void)quon_modify_phy_reg(hw, QUON_PHY_SPEC_CTRL, 0, QUON_M88_PSCR_POLARITY_REVERSAL);
    else
      (void)quon_modify_phy_reg(hw, QUON_PHY_SPEC_CTRL, QUON_M88_PSCR_POLARITY_REVERSAL, 0);
  }
  control = down ? (uint16_t)(control | QUON_MII_CR_POWER_DOWN) : (uint16_t)(control & ~QUON_MII_CR_POWER_DOWN);
  (void)WriteReg(hw, QUON_PHY_CONTROL, control);
}
}  // namespace

void quon_power_up_phy_copper(quon_hw *hw) { CopperPower(hw, false); }

void quon_power_down_phy_copper(quon_hw *hw) {
  CopperPower(hw, true);
  // Gives the PHY 1 ms after the power-down write before the caller goes on; power-up has no such
  // wait.
  ZylDelayMilliseconds(1);
}
