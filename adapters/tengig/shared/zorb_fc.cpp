// Pause-frame flow control: advertising the requested pause abilities,
// resolving the mode in effect from both ends' advertisements, and
// programming the MAC's pause enables, thresholds and timers.
#include "adapters/tengig/shared/zorb_api.h"

namespace {

constexpr uint32_t kHighThresholdReserveBytes = 32;
constexpr uint32_t kPauseTimerRegisters = 4;
// The copper devices that negotiate flow control.
constexpr uint16_t kCopperAutonegDevices[] = {0x10FA, 0x1512, 0x151C, 0x1528, 0x155C, 0x1560};

// Bit 1 of the mode: this port sends pause frames.
bool SendsPause(uint32_t mode) { return (mode & zorb_fc_tx_pause) != 0; }

bool IsFiber(uint32_t media) { return media == zorb_media_type_fiber || media == zorb_media_type_fiber_fixed; }

}  // namespace

// Works on register images: the media type picks which advertisement is read, the requested mode
// edits the pause bits in all the images alike, and the writes at the end send out those that
// apply. Bits outside the pause pair keep the value that was read. The result is only an offer to
// the link partner; zorb_fc_autoneg later works out the mode in effect.
int32_t zorb_setup_fc(zorb_hw *hw) {
  ZORB_ENTER("zorb_setup_fc");
  // Receive-only pause cannot be expressed in the two pause bits; below it is advertised exactly
  // like full. Strict mode refuses it rather than offer more than was requested.
  if (hw->fc.strict_ieee && hw->fc.requested_mode == zorb_fc_rx_pause) {
    ZORB_NOTE("zorb_fc_rx_pause not valid in strict IEEE mode\n");
    return ZORB_ERR_INVALID_LINK_SETTINGS;
  }
  // The replacement is stored in hw, not in a local, because zorb_negotiate_fc compares
  // requested_mode with zorb_fc_full and zorb_fc_autoneg copies it to current_mode when
  // negotiation fails. zorb_fc_enable_generic has no case for zorb_fc_default.
  if (hw->fc.requested_mode == zorb_fc_default) hw->fc.requested_mode = zorb_fc_full;

  const uint32_t media = hw->phy.media_type;
  uint32_t pcs = 0, autoc = 0;
  uint16_t phy = 0;
  if (IsFiber(media) || media == zorb_media_type_backplane) {
    pcs = ZORB_READ_REG(hw, ZORB_PCS1GANA);
    autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  } else if (media == zorb_media_type_copper) {
    (void)zorb_read_phy_reg(hw, ZORB_MDIO_AUTO_NEG_ADVT, ZORB_MDIO_AUTO_NEG_DEV_TYPE, &phy);
  }

  const uint32_t pcs_both = ZORB_PCS1GAN_SYM_PAUSE | ZORB_PCS1GAN_ASM_PAUSE;
  const uint32_t autoc_both = ZORB_AUTOC_SYM_PAUSE | ZORB_AUTOC_ASM_PAUSE;
  const uint16_t phy_both = ZORB_TAF_SYM_PAUSE | ZORB_TAF_ASM_PAUSE;
  switch (hw->fc.requested_mode) {
    case zorb_fc_none:
      pcs &= ~pcs_both;
      autoc &= ~autoc_both;
      phy = (uint16_t)(phy & ~phy_both);
      break;
    case zorb_fc_rx_pause:
    case zorb_fc_full:
      pcs |= pcs_both;
      autoc |= autoc_both;
      phy |= phy_both;
      break;
    // Asymmetric without symmetric offers to send pause frames but not to obey them. The symmetric
    // bit must be cleared explicitly, since an earlier setup may have left it set in the register.
    case zorb_fc_tx_pause:
      pcs = (pcs | ZORB_PCS1GAN_ASM_PAUSE) & ~ZORB_PCS1GAN_SYM_PAUSE;
      autoc = (autoc | ZORB_AUTOC_ASM_PAUSE) & ~ZORB_AUTOC_SYM_PAUSE;
      phy = (uint16_t)((phy | ZORB_TAF_ASM_PAUSE) & ~ZORB_TAF_SYM_PAUSE);
      break;
    // Leaves before any register write, so an unknown mode keeps the old advertisement in place.
    default:
      ZORB_NOTE("Flow control param set incorrectly\n");
      return ZORB_ERR_CONFIG;
  }

  if (hw->mac.type != zorb_mac_bolsk && hw->mac.type != zorb_mac_cundo) {
    ZORB_WRITE_REG(hw, ZORB_PCS1GANA, pcs);
    uint32_t pcs_ctl = ZORB_READ_REG(hw, ZORB_PCS1GLCTL);
    // The timeout enable is only ever cleared here; going back to non-strict mode does not set it
    // again.
    if (hw->fc.strict_ieee) pcs_ctl &= ~ZORB_PCS1GLCTL_AN_1G_TIMEOUT_EN;
    ZORB_WRITE_REG(hw, ZORB_PCS1GLCTL, pcs_ctl);
    ZORB_NOTE("Set up FC; PCS1GLCTL = 0x%08X\n", pcs_ctl);
  }

  if (media == zorb_media_type_backplane) {
    // The new pause bits reach the partner only through a fresh negotiation, so the restart goes
    // out in the same write.
    autoc |= ZORB_AUTOC_AN_RESTART;
    bool locked = false;
    // With that firmware enabled, AUTOC is shared with it, so the semaphore is held across both
    // the write and the pipeline reset. If it cannot be taken, AUTOC stays unchanged, though the
    // PCS registers above may already have been written.
    if (hw->mac.type == zorb_mac_hamli && zorb_verify_lesm_fw_enabled_hamli(hw)) {
      if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
      locked = true;
    }
    ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc);
    if (hw->mac.type == zorb_mac_hamli) (void)zorb_reset_pipeline_hamli(hw);
    if (locked) zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
  } else if (media == zorb_media_type_copper && zorb_device_supports_autoneg_fc(hw)) {
    (void)zorb_write_phy_reg(hw, ZORB_MDIO_AUTO_NEG_ADVT, ZORB_MDIO_AUTO_NEG_DEV_TYPE, phy);
  }
  return ZORB_SUCCESS;
}

// The masks are parameters because each medium keeps the same two pause bits at its own positions,
// and the partner's word may be laid out differently from the local one.
int32_t zorb_negotiate_fc(zorb_hw *hw, uint32_t adv_reg, uint32_t lp_reg, uint32_t adv_sym, uint32_t adv_asm,
                          uint32_t lp_sym, uint32_t lp_asm) {
  ZORB_ENTER("zorb_negotiate_fc");
  // A word of zero counts as no advertisement at all. current_mode is left alone here, and
  // zorb_fc_autoneg then falls back to the requested mode.
  if (adv_reg == 0 || lp_reg == 0) {
    ZORB_NOTE("Local or link partner's advertised flow control settings are NULL. Local: %x, link partner: %x\n",
              adv_reg, lp_reg);
    return ZORB_ERR_FC_NOT_NEGOTIATED;
  }
  const bool l_sym = (adv_reg & adv_sym) != 0, l_asm = (adv_reg & adv_asm) != 0;
  const bool p_sym = (lp_reg & lp_sym) != 0, p_asm = (lp_reg & lp_asm) != 0;
  if (l_sym && p_sym) {
    // Both ends symmetric would allow full, but a receive-only request was advertised with the
    // same bits. Example: rx_pause requested and a partner offering both bits land here and are
    // narrowed to rx_pause.
    if (hw->fc.requested_mode == zorb_fc_full) {
      hw->fc.current_mode = zorb_fc_full;
      ZORB_NOTE("Flow Control = FULL.\n");
    } else {
      hw->fc.current_mode = zorb_fc_rx_pause;
      ZORB_NOTE("Flow Control=RX PAUSE frames only\n");
    }
  } else if (!l_sym && l_asm && p_sym && p_asm) {
    // This end offered only asymmetric and the partner offered both, so the partner obeys pause
    // frames and this end sends them. The next branch is the mirror image.
    hw->fc.current_mode = zorb_fc_tx_pause;
    ZORB_NOTE("Flow Control = TX PAUSE frames only.\n");
  } else if (l_sym && l_asm && !p_sym && p_asm) {
    hw->fc.current_mode = zorb_fc_rx_pause;
    ZORB_NOTE("Flow Control = RX PAUSE frames only.\n");
  } else {
    // No common ability is still a successful negotiation: the success returned keeps
    // zorb_fc_autoneg from replacing none with the requested mode.
    hw->fc.current_mode = zorb_fc_none;
    ZORB_NOTE("Flow Control = NONE.\n");
  }
  return ZORB_SUCCESS;
}

int32_t zorb_fc_autoneg_fiber(zorb_hw *hw) {
  ZORB_ENTER("zorb_fc_autoneg_fiber");
  uint32_t status = ZORB_READ_REG(hw, ZORB_PCS1GLSTA);
  // One read supplies both bits, so they describe the same moment. A timeout counts as failure
  // even when the complete bit is set.
  if ((status & ZORB_PCS1GLSTA_AN_COMPLETE) == 0 || (status & ZORB_PCS1GLSTA_AN_TIMED_OUT) != 0) {
    ZORB_NOTE("Auto-Negotiation did not complete or timed out");
    return ZORB_ERR_FC_NOT_NEGOTIATED;
  }
  return zorb_negotiate_fc(hw, ZORB_READ_REG(hw, ZORB_PCS1GANA), ZORB_READ_REG(hw, ZORB_PCS1GANLP),
                           ZORB_PCS1GAN_SYM_PAUSE, ZORB_PCS1GAN_ASM_PAUSE, ZORB_PCS1GAN_SYM_PAUSE,
                           ZORB_PCS1GAN_ASM_PAUSE);
}

int32_t zorb_fc_autoneg_backplane(zorb_hw *hw) {
  ZORB_ENTER("zorb_fc_autoneg_backplane");
  if ((ZORB_READ_REG(hw, ZORB_LINKS) & ZORB_LINKS_AN_COMPLETE) == 0) {
    ZORB_NOTE("Auto-Negotiation did not complete");
    return ZORB_ERR_FC_NOT_NEGOTIATED;
  }
  if (hw->mac.type == zorb_mac_hamli && (ZORB_READ_REG(hw, ZORB_LINKS2) & ZORB_LINKS2_AN_SUPPORTED) == 0) {
    ZORB_NOTE("Link partner is not AN enabled");
    return ZORB_ERR_FC_NOT_NEGOTIATED;
  }
  return zorb_negotiate_fc(hw, ZORB_READ_REG(hw, ZORB_AUTOC), ZORB_READ_REG(hw, ZORB_ANLP1), ZORB_AUTOC_SYM_PAUSE,
                           ZORB_AUTOC_ASM_PAUSE, ZORB_ANLP1_SYM_PAUSE, ZORB_ANLP1_ASM_PAUSE);
}

int32_t zorb_fc_autoneg_mdio(zorb_hw *hw) {
  ZORB_ENTER("zorb_fc_autoneg_mdio");
  // Zero is the starting value so that a read which stores nothing ends as not negotiated in
  // zorb_negotiate_fc.
  uint16_t local = 0, partner = 0;
  (void)zorb_read_phy_reg(hw, ZORB_MDIO_AUTO_NEG_ADVT, ZORB_MDIO_AUTO_NEG_DEV_TYPE, &local);
  (void)zorb_read_phy_reg(hw, ZORB_MDIO_AUTO_NEG_LP, ZORB_MDIO_AUTO_NEG_DEV_TYPE, &partner);
  return zorb_negotiate_fc(hw, local, partner, ZORB_TAF_SYM_PAUSE, ZORB_TAF_ASM_PAUSE, ZORB_TAF_SYM_PAUSE,
                           ZORB_TAF_ASM_PAUSE);
}

bool zorb_device_supports_autoneg_fc(zorb_hw *hw) {
  ZORB_ENTER("zorb_device_supports_autoneg_fc");
  bool supported = false;
  switch (hw->phy.media_type) {
    case zorb_media_type_fiber:
    case zorb_media_type_fiber_fixed: {
      zorb_link_speed speed = 0;
      bool up = false;
      (void)zorb_check_link(hw, &speed, &up, false);
      // With the link down the speed is not yet known, so fiber counts as supported; once up, only
      // 1 Gb/s full duplex does.
      supported = !up || speed == ZORB_LINK_SPEED_1GB_FULL;
      break;
    }
    case zorb_media_type_copper:
      for (uint16_t device : kCopperAutonegDevices)
        if (hw->device_id == device) supported = true;
      break;
    case zorb_media_type_backplane:
      supported = true;
      break;
    default:
      break;
  }
  if (!supported) ZORB_NOTE("Device %x does not support flow control autoneg", hw->device_id);
  return supported;
}

void zorb_fc_autoneg(zorb_hw *hw) {
  ZORB_ENTER("zorb_fc_autoneg");
  // Every path that skips negotiation keeps this status, so a disabled setting, a down link or an
  // unsupported device all end in the forced requested mode below.
  int32_t status = ZORB_ERR_FC_NOT_NEGOTIATED;
  if (hw->fc.disable_fc_autoneg) {
    ZORB_NOTE("Flow control autoneg is disabled");
  } else {
    zorb_link_speed speed = 0;
    bool up = false;
    (void)zorb_check_link(hw, &speed, &up, false);
    if (!up) {
      ZORB_NOTE("The link is down");
    } else {
      switch (hw->phy.media_type) {
        case zorb_media_type_fiber:
        case zorb_media_type_fiber_fixed:
          if (speed == ZORB_LINK_SPEED_1GB_FULL) status = zorb_fc_autoneg_fiber(hw);
          break;
        case zorb_media_type_copper:
          if (zorb_device_supports_autoneg_fc(hw)) status = zorb_fc_autoneg_mdio(hw);
          break;
        case zorb_media_type_backplane:
          status = zorb_fc_autoneg_backplane(hw);
          break;
        default:
          break;
      }
    }
  }
  if (status == ZORB_SUCCESS) {
    hw->fc.fc_was_autonegged = true;
  } else {
    hw->fc.fc_was_autonegged = false;
    hw->fc.current_mode = hw->fc.requested_mode;
  }
}

// The order matters: settings are checked first, then zorb_fc_autoneg settles current_mode, and
// only then are registers programmed from it.
int32_t zorb_fc_enable_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_fc_enable_generic");
  if (hw->fc.pause_time == 0) return ZORB_ERR_INVALID_LINK_SETTINGS;
  // Checked against the mode in effect before negotiation.
  for (uint32_t n = 0; n < ZORB_MAX_TRAFFIC_CLASS; ++n) {
    // A high mark of zero means the class sends no pause, so its low mark is not checked; the
    // programming loop below uses the same test.
    if (!SendsPause(hw->fc.current_mode) || hw->fc.high_water[n] == 0) continue;
    // The low mark must lie strictly between zero and the high mark: with high 96, a low of 64
    // passes while 0 and 96 are refused.
    if (hw->fc.low_water[n] == 0 || hw->fc.low_water[n] >= hw->fc.high_water[n]) {
      ZORB_NOTE("Invalid water mark configuration\n");
      return ZORB_ERR_INVALID_LINK_SETTINGS;
    }
  }
  zorb_fc_autoneg(hw);

  // The old enables are cleared first, so that a change from full to none, for instance, does not
  // leave pausing switched on.
  uint32_t mflcn = ZORB_READ_REG(hw, ZORB_MFLCN) & ~ZORB_MFLCN_CLEAR;
  uint32_t fccfg = ZORB_READ_REG(hw, ZORB_FCCFG) & ~ZORB_FCCFG_TFCE_MASK;
  switch (hw->fc.current_mode) {
    case zorb_fc_none:
      break;
    case zorb_fc_rx_pause:
      mflcn |= ZORB_MFLCN_RFCE;
      break;
    case zorb_fc_tx_pause:
      fccfg |= ZORB_FCCFG_TFCE_802_3X;
      break;
    case zorb_fc_full:
      mflcn |= ZORB_MFLCN_RFCE;
      fccfg |= ZORB_FCCFG_TFCE_802_3X;
      break;
    default:
      ZORB_NOTE("Flow control param set incorrectly\n");
      return ZORB_ERR_CONFIG;
  }
  // Set in every mode, including none.
  mflcn |= ZORB_MFLCN_DPF;
  ZORB_WRITE_REG(hw, ZORB_MFLCN, mflcn);
  ZORB_WRITE_REG(hw, ZORB_FCCFG, fccfg);

  for (uint32_t n = 0; n < ZORB_MAX_TRAFFIC_CLASS; ++n) {
    if (SendsPause(hw->fc.current_mode) && hw->fc.high_water[n] != 0) {
      // Water marks are in units of 1024 bytes and the shift turns them into bytes: 96 becomes
      // 98304. It also leaves the low ten bits zero.
      ZORB_WRITE_REG(hw, ZORB_FCRTL(n), hw->fc.low_water[n] << 10 | ZORB_FCRT_ENABLE);
      ZORB_WRITE_REG(hw, ZORB_FCRTH(n), hw->fc.high_water[n] << 10 | ZORB_FCRT_ENABLE);
    } else {
      // No pause for this class: the high threshold sits just below the
      // whole packet buffer so it never triggers.
      ZORB_WRITE_REG(hw, ZORB_FCRTL(n), 0);
      ZORB_WRITE_REG(hw, ZORB_FCRTH(n), ZORB_READ_REG(hw, ZORB_RXPBSIZE(n)) - kHighThresholdReserveBytes);
    }
  }
  uint32_t timer = (uint32_t)hw->fc.pause_time * ZORB_FCTTV_BOTH;
  for (uint32_t n = 0; n < kPauseTimerRegisters; ++n) ZORB_WRITE_REG(hw, ZORB_FCTTV(n), timer);
  // Half the pause time as the refresh point renews a pause before the partner's timer runs out.
  // The division rounds down, so 5 gives 2.
  ZORB_WRITE_REG(hw, ZORB_FCRTV, hw->fc.pause_time / 2u);
  return ZORB_SUCCESS;
}
