// The MAC's link checks for copper, fibre and SerDes, the link set-up with
// its pause-frame registers, and flow control: the default from the NVM,
// the advertisement of fibre links, and its resolution after link-up.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {




// Brings a link up and keeps the MAC's pause settings in step with it. Set-up copies
// fc.wanted_mode to fc.current_mode, starts the medium through the installed operation, then
// writes the pause registers and watermarks. The link checks later notice a change and call
// quon_config_fc_after_link_up_generic, which may replace current_mode with the negotiated result
// before quon_force_mac_fc_generic puts it into CTRL. Fibre and SerDes share two more pieces of
// state: tx_config_word, the last advertisement written, and fiber_autoneg_gave_up, which decides
// whether a silent link is merely noted or forced.
constexpr uint32_t kLinkPolls = 50, kLinkPollMs = 10;
constexpr uint32_t kSerdesSettleUs = 10;
constexpr uint16_t kSpeed10 = 10, kSpeed100 = 100, kSpeed1000 = 1000, kSpeed2500 = 2500;
constexpr uint16_t kHalfDuplex = 1, kFullDuplex = 2;

// The pause resolution shared by copper and SerDes: the local and partner
// symmetric (p) and asymmetric (a) bits give the mode in force.
quon_fc_mode Resolve(quon_hw *hw, bool lp, bool la, bool pp, bool pa) {
  // Both sides offering symmetric pause does not by itself mean full: an Rx-only wish is
  // advertised with the same bits as full, so wanted_mode tells them apart here. A local wish for
  // Rx pause with a symmetric partner thus ends as Rx only.
  if (lp && pp) {
    if (hw->fc.wanted_mode == quon_fc_full) {
      QUON_DEBUG("Flow Control = FULL.\n");
      return quon_fc_full;
    }
    QUON_DEBUG("Flow Control = Rx PAUSE frames only.\n");
    return quon_fc_rx_pause;
  }
  // The local side offers only the asymmetric bit and the partner offers both, so pause frames
  // flow one way, from here to the partner. The next test is the mirror image with the roles
  // swapped.
  if (!lp && la && pp && pa) {
    QUON_DEBUG("Flow Control = Tx PAUSE frames only.\n");
    return quon_fc_tx_pause;
  }
  if (lp && la && !pp && pa) {
    QUON_DEBUG("Flow Control = Rx PAUSE frames only.\n");
    return quon_fc_rx_pause;
  }
  QUON_DEBUG("Flow Control = NONE.\n");
  return quon_fc_none;
}

// Gives up autonegotiation on a link that stays down without /C/: the
// first time only notes it, the next time forces the link.
int32_t ForceWithoutConfig(quon_hw *hw, uint32_t ctrl, const char *caller) {
  // Returning success here gives the partner until the next check to start negotiating. The flag
  // must stay set while the link is forced below, because quon_config_fc_after_link_up_generic
  // forces fibre pause settings only when it is set.
  if (!hw->mac.fiber_autoneg_gave_up) {
    hw->mac.fiber_autoneg_gave_up = true;
    return QUON_SUCCESS;
  }
  ZylMaskedDebugPrint(kQuonDebugError, "%s: NOT Rx'ing /C/, disable AutoNeg and force link.\n", caller);
  // Negotiation is switched off before the link is forced up at full duplex. The saved word itself
  // keeps its ANE bit, so StopForcing can restore the advertisement unchanged.
  quon_write_reg(hw, QUON_TXCW, hw->mac.tx_config_word & ~QUON_TXCW_ANE);
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_SLU | QUON_CTRL_FD);
  int32_t status = quon_config_fc_after_link_up_generic(hw);
  if (status != QUON_SUCCESS) ZylMaskedDebugPrint(kQuonDebugError, "%s: Error configuring flow control\n", caller);
  return status;
}

void StopForcing(quon_hw *hw, uint32_t ctrl, const char *caller) {
  ZylMaskedDebugPrint(kQuonDebugError, "%s: Rx'ing /C/, enable AutoNeg and stop forcing link.\n", caller);
  quon_write_reg(hw, QUON_TXCW, hw->mac.tx_config_word);
  quon_write_reg(hw, QUON_CTRL, ctrl & ~QUON_CTRL_SLU);
  hw->mac.serdes_link_up = true;
}

int32_t ForceMacFc(quon_hw *hw) {
  int32_t status = quon_force_mac_fc_generic(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("Error forcing flow control settings\n");
  return status;
}

}  // namespace

int32_t quon_check_for_copper_link_generic(quon_hw *hw) {
  QUON_TRACE();
  // The flag limits the PHY reads to times when a link change is expected. It stays set while the
  // link is down, so each later call looks again, and it is cleared once a link is seen.
  if (!hw->mac.link_check_pending) return QUON_SUCCESS;
  bool link = false;
  int32_t status = quon_phy_has_link_generic(hw, 1, 0, &link);
  if (status != QUON_SUCCESS) return status;
  if (!link) return QUON_SUCCESS;
  hw->mac.link_check_pending = false;
  (void)quon_check_downshift_generic(hw);
  // With forced speed and duplex there is nothing to resolve; the error code tells the caller that
  // the flow control step was not run.
  if (!hw->mac.autoneg) return QUON_ERR_CONFIG;
  // The collision distance is set up again now that a link exists, ahead of the pause resolution.
  hw->mac.ops.config_collision_dist(hw);
  status = quon_config_fc_after_link_up_generic(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("Error configuring flow control\n");
  return status;
}

int32_t quon_check_for_fiber_link_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  uint32_t rxcw = quon_read_reg(hw, QUON_RXCW);
  // Forcing needs three things together: a signal on software pin 1, no link, and no configuration
  // words from the partner. The SerDes check omits the signal test.
  if ((ctrl & QUON_CTRL_SWDPIN1) && !(status & QUON_STATUS_LU) && !(rxcw & QUON_RXCW_C))
    return ForceWithoutConfig(hw, ctrl, __func__);
  if ((ctrl & QUON_CTRL_SLU) && (rxcw & QUON_RXCW_C)) StopForcing(hw, ctrl, __func__);
  return QUON_SUCCESS;
}

int32_t quon_check_for_serdes_link_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  uint32_t rxcw = quon_read_reg(hw, QUON_RXCW);
  if (!(status & QUON_STATUS_LU) && !(rxcw & QUON_RXCW_C)) return ForceWithoutConfig(hw, ctrl, __func__);
  if ((ctrl & QUON_CTRL_SLU) && (rxcw & QUON_RXCW_C)) {
    StopForcing(hw, ctrl, __func__);
  } else if (!(quon_read_reg(hw, QUON_TXCW) & QUON_TXCW_ANE)) {
    ZylDelayMicroseconds(kSerdesSettleUs);
    rxcw = quon_read_reg(hw, QUON_RXCW);
    if (rxcw & QUON_RXCW_SYNCH) {
      if (!(rxcw & QUON_RXCW_IV)) {
        hw->mac.serdes_link_up = true;
        QUON_DEBUG("SERDES: Link up - forced.\n");
      }
    } else {
      hw->mac.serdes_link_up = false;
      QUON_DEBUG("SERDES: Link down - force failed.\n");
    }
  }
  // TXCW is read afresh because StopForcing may just have turned negotiation back on, in which
  // case this block has the last word on serdes_link_up. Up requires link, sync and no invalid
  // codewords; anything else counts as down.
  if (quon_read_reg(hw, QUON_TXCW) & QUON_TXCW_ANE) {
    status = quon_read_reg(hw, QUON_STATUS);
    if (status & QUON_STATUS_LU) {
      ZylDelayMicroseconds(kSerdesSettleUs);
      rxcw = quon_read_reg(hw, QUON_RXCW);
      if (rxcw & QUON_RXCW_SYNCH) {
        if (!(rxcw & QUON_RXCW_IV)) {
          hw->mac.serdes_link_up = true;
          QUON_DEBUG("SERDES: Link up - autoneg completed successfully.\n");
        } else {
          hw->mac.serdes_link_up = false;
          QUON_DEBUG("SERDES: Link down - invalid codewords detected in autoneg.\n");
        }
      } else {
        hw->mac.serdes_link_up = false;
        QUON_DEBUG("SERDES: Link down - no sync.\n");
      }
    } else {
      hw->mac.serdes_link_up = false;
      QUON_DEBUG("SERDES: Link down - autoneg failed\n");
    }
  }
  return QUON_SUCCESS;
}

int32_t quon_set_default_fc_generic(quon_hw *hw) {
  QUON_TRACE();
  uint16_t word = 0;
  int32_t status = quon_read_nvm(hw, QUON_NVM_INIT_CONTROL2, 1, &word);
  // A mode is still chosen from the substitute word after a failed read, but the read error is
  // returned and makes quon_setup_link_generic stop.
  if (status != QUON_SUCCESS) word = QUON_NVM_INIT_CONTROL2_UNREAD;
  if ((word & QUON_NVM_INIT_CONTROL2_PAUSE_MASK) == 0)
    hw->fc.wanted_mode = quon_fc_none;
  else if ((word & QUON_NVM_INIT_CONTROL2_PAUSE_MASK) == QUON_NVM_INIT_CONTROL2_ASM_DIR)
    hw->fc.wanted_mode = quon_fc_tx_pause;
  else
    hw->fc.wanted_mode = quon_fc_full;
  return status;
}

int32_t quon_setup_link_generic(quon_hw *hw) {
  QUON_TRACE();
  // If the PHY reports that resets are blocked, the existing link is left alone and that counts as
  // success; no pause register is written.
  if (hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != QUON_SUCCESS)
    return QUON_SUCCESS;
  int32_t status;
  if (hw->fc.wanted_mode == quon_fc_default) {
    status = quon_set_default_fc_generic(hw);
    if (status != QUON_SUCCESS) return status;
  }
  // Must precede setup_media_link, since quon_commit_fc_settings_generic builds the fibre
  // advertisement from current_mode.
  hw->fc.current_mode = hw->fc.wanted_mode;
  QUON_DEBUG("After fix-ups FlowControl is now = %x\n", hw->fc.current_mode);
  status = hw->mac.ops.setup_media_link(hw);
  if (status != QUON_SUCCESS) return status;
  QUON_DEBUG("Initializing the Flow Control address, type and timer regs\n");
  quon_write_reg(hw, QUON_FCT, QUON_FLOW_CONTROL_TYPE);
  quon_write_reg(hw, QUON_FCAH, QUON_FLOW_CONTROL_ADDRESS_HIGH);
  quon_write_reg(hw, QUON_FCAL, QUON_FLOW_CONTROL_ADDRESS_LOW);
  quon_write_reg(hw, QUON_FCTTV, hw->fc.pause_quanta);
  return quon_set_fc_watermarks_generic(hw);
}

int32_t quon_set_fc_watermarks_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t low = 0, high = 0;
  // The marks matter only when this side may send pause frames. The mode is tested as a bit mask,
  // so a combined mode that includes Tx pause qualifies too; otherwise both registers are written
  // as zero.
  if (hw->fc.current_mode & quon_fc_tx_pause) {
    low = hw->fc.rx_low_mark;
    if (hw->fc.xon_enabled) low |= QUON_FCRTL_XONE;
    high = hw->fc.rx_high_mark;
  }
  quon_write_reg(hw, QUON_FCRTL, low);
  quon_write_reg(hw, QUON_FCRTH, high);
  return QUON_SUCCESS;
}

int32_t quon_commit_fc_settings_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t txcw;
  switch (hw->fc.current_mode) {
    case quon_fc_none: txcw = QUON_TXCW_ANE | QUON_TXCW_FD; break;
    // Receive-only pause cannot be advertised by itself, so it is offered as full and Resolve
    // narrows the result later.
    case quon_fc_rx_pause:
    case quon_fc_full: txcw = QUON_TXCW_ANE | QUON_TXCW_FD | QUON_TXCW_PAUSE | QUON_TXCW_ASM_DIR; break;
    case quon_fc_tx_pause: txcw = QUON_TXCW_ANE | QUON_TXCW_FD | QUON_TXCW_ASM_DIR; break;
    default: QUON_DEBUG("Flow control param set incorrectly\n"); return QUON_ERR_CONFIG;
  }
  quon_write_reg(hw, QUON_TXCW, txcw);
  // Remembered only after a valid mode was written; the link checks rebuild TXCW from this copy.
  hw->mac.tx_config_word = txcw;
  return QUON_SUCCESS;
}

int32_t quon_setup_fiber_serdes_link_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  hw->mac.ops.config_collision_dist(hw);
  int32_t status = quon_commit_fc_settings_generic(hw);
  if (status != QUON_SUCCESS) return status;
  QUON_DEBUG("Auto-negotiation enabled\n");
  quon_write_reg(hw, QUON_CTRL, ctrl & ~QUON_CTRL_LRST);
  // The flush pushes the release from link reset out to the device, so that the 1 ms wait really
  // starts after it.
  quon_write_flush(hw);
  ZylDelayMilliseconds(1);
  // A missing signal is not an error: the cable may be plugged in later, and the link check
  // handles that. Internal SerDes skips the pin test and always polls.
  if (hw->phy.media_type != quon_media_type_internal_serdes && !(quon_read_reg(hw, QUON_CTRL) & QUON_CTRL_SWDPIN1)) {
    QUON_DEBUG("No signal detected\n");
    return QUON_SUCCESS;
  }
  return quon_poll_fiber_serdes_link_generic(hw);
}

int32_t quon_poll_fiber_serdes_link_generic(quon_hw *hw) {
  QUON_TRACE();
  bool up = false;
  // Up to 50 waits of 10 ms, so half a second at most, ending early on link.
  for (uint32_t i = 0; i < kLinkPolls && !up; ++i) {
    ZylDelayMilliseconds(kLinkPollMs);
    up = (quon_read_reg(hw, QUON_STATUS) & QUON_STATUS_LU) != 0;
  }
  if (up) {
    QUON_DEBUG("Valid Link Found\n");
    hw->mac.fiber_autoneg_gave_up = false;
    return QUON_SUCCESS;
  }
  QUON_DEBUG("Never got a valid link from auto-neg!!!\n");
  // Set before the check so that ForceWithoutConfig forces the link at once instead of only noting
  // the failure. It is cleared after a successful check, but remains set if the check returns an
  // error.
  hw->mac.fiber_autoneg_gave_up = true;
  int32_t status = hw->mac.ops.check_for_link(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Error while checking for link\n");
    return status;
  }
  hw->mac.fiber_autoneg_gave_up = false;
  return QUON_SUCCESS;
}

int32_t quon_force_mac_fc_generic(quon_hw *hw) {
  QUON_TRACE();
  QUON_DEBUG("hw->fc.current_mode = %u\n", hw->fc.current_mode);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  // Each case sets both enable bits explicitly, so nothing is left over from an earlier mode. An
  // unknown mode returns before CTRL is written.
  switch (hw->fc.current_mode) {
    case quon_fc_none: ctrl &= ~(QUON_CTRL_TFCE | QUON_CTRL_RFCE); break;
    case quon_fc_rx_pause: ctrl = (ctrl & ~QUON_CTRL_TFCE) | QUON_CTRL_RFCE; break;
    case quon_fc_tx_pause: ctrl = (ctrl & ~QUON_CTRL_RFCE) | QUON_CTRL_TFCE; break;
    case quon_fc_full: ctrl |= QUON_CTRL_TFCE | QUON_CTRL_RFCE; break;
    default: QUON_DEBUG("Flow control param set incorrectly\n"); return QUON_ERR_CONFIG;
  }
  quon_write_reg(hw, QUON_CTRL, ctrl);
  return QUON_SUCCESS;
}

int32_t quon_config_fc_after_link_up_generic(quon_hw *hw) {
  QUON_TRACE();
  quon_media_type media = hw->phy.media_type;
  bool copper = media == quon_media_type_copper;
  bool fibre = media == quon_media_type_fiber || media == quon_media_type_internal_serdes;
  int32_t status;
  // Fibre is forced only after negotiation was given up; copper takes this path while the flag is
  // clear. For copper with autonegotiation this is a first setting, replaced below once the result
  // is known.
  if ((hw->mac.fiber_autoneg_gave_up && fibre) || (!hw->mac.fiber_autoneg_gave_up && copper)) {
    status = ForceMacFc(hw);
    if (status != QUON_SUCCESS) return status;
  }
  if (copper && hw->mac.autoneg) {
    uint16_t value = 0, local = 0, partner = 0;
    status = hw->phy.ops.read_reg(hw, QUON_PHY_STATUS, &value);
    // The MII status register latches some bits, so the first read clears old events and the
    // second shows the present state.
    if (status == QUON_SUCCESS) status = hw->phy.ops.read_reg(hw, QUON_PHY_STATUS, &value);
    if (status != QUON_SUCCESS) return status;
    if (!(value & QUON_MII_SR_AUTONEG_COMPLETE)) {
      QUON_DEBUG("Copper PHY and Auto Neg has not completed.\n");
      // Not an error: the setting forced above stays in the MAC.
      return QUON_SUCCESS;
    }
    status = hw->phy.ops.read_reg(hw, QUON_PHY_AUTONEG_ADV, &local);
    if (status == QUON_SUCCESS) status = hw->phy.ops.read_reg(hw, QUON_PHY_LP_ABILITY, &partner);
    if (status != QUON_SUCCESS) return status;
    hw->fc.current_mode = Resolve(hw, local & QUON_NWAY_AR_PAUSE, local & QUON_NWAY_AR_ASM_DIR,
                                  partner & QUON_NWAY_AR_PAUSE, partner & QUON_NWAY_AR_ASM_DIR);
    uint16_t speed = 0, duplex = 0;
    status = hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error getting link speed and duplex\n");
      return status;
    }
    // PAUSE frames are defined for full duplex only, so half duplex overrides whatever Resolve
    // found.
    if (duplex == kHalfDuplex) hw->fc.current_mode = quon_fc_none;
    return ForceMacFc(hw);
  }
  if (media == quon_media_type_internal_serdes && hw->mac.autoneg) {
    if (!(quon_read_reg(hw, QUON_PCS_LSTAT) & QUON_PCS_LSTAT_AN_COMPLETE)) {
      QUON_DEBUG("PCS Auto Neg has not completed.\n");
      return QUON_SUCCESS;
    }
    uint32_t local = quon_read_reg(hw, QUON_PCS_ANADV), partner = quon_read_reg(hw, QUON_PCS_LPAB);
    hw->fc.current_mode = Resolve(hw, local & QUON_PCS_ANADV_SYM_PAUSE, local & QUON_PCS_ANADV_ASM_PAUSE,
                                  partner & QUON_PCS_ANADV_SYM_PAUSE, partner & QUON_PCS_ANADV_ASM_PAUSE);
    // Hands pause control to the MAC's own bits, which ForceMacFc then sets from the resolved
    // mode.
    quon_write_reg(hw, QUON_PCS_LCTL, quon_read_reg(hw, QUON_PCS_LCTL) | QUON_PCS_LCTL_FORCE_FCTRL);
    return ForceMacFc(hw);
  }
  return QUON_SUCCESS;
}

int32_t quon_get_speed_and_duplex_copper_generic(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  if (status & QUON_STATUS_SPEED_1000) {
    *speed = kSpeed1000;
    QUON_DEBUG("1000 Mbs, ");
  } else if (status & QUON_STATUS_SPEED_100) {
    *speed = kSpeed100;
    QUON_DEBUG("100 Mbs, ");
  } else {
    *speed = kSpeed10;
    QUON_DEBUG("10 Mbs, ");
  }
  if (status & QUON_STATUS_FD) {
    *duplex = kFullDuplex;
    QUON_DEBUG("Full Duplex\n");
  } else {
    *duplex = kHalfDuplex;
    QUON_DEBUG("Half Duplex\n");
  }
  // The 2.5 Gb/s indication is checked last because it overrides both the speed and the duplex
  // found above, and only on this MAC type.
  if (hw->mac.type == quon_yamsi_e && (status & QUON_STATUS_2P5_MASK) == QUON_STATUS_2P5_IND) {
    *speed = kSpeed2500;
    *duplex = kFullDuplex;
    QUON_DEBUG("2500 Mbs, ");
    QUON_DEBUG("Full Duplex\n");
  }
  return QUON_SUCCESS;
}

// Reports fixed values without reading the device, so the result says nothing about whether a link
// is up.
int32_t quon_get_speed_and_duplex_fiber_serdes_generic(quon_hw *, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  *speed = kSpeed1000;
  *duplex = kFullDuplex;
  return QUON_SUCCESS;
}
