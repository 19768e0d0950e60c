// The server generations' link and reset: the two MAC reset sequences
// with the first generation's analog init script, hardware
// initialisation, copper, SGMII and SerDes link set-up through the PCS,
// the link checks (with the media-swap variant), the counters and the
// receive FIFO flush.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_yamsi.h"

namespace {

// Device control forced to 1000 Mb/s full duplex.
constexpr uint32_t kCtrlForced1000Full = QUON_CTRL_FD | QUON_CTRL_SPEED_1000 | QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX;
// The three waits serve different steps: after interrupts, receiver and transmitter are stopped,
// before the SGMII PHY reset, and after the SerDes power is switched either way.
constexpr uint32_t kResetWaitMs = 10, kSgmiiResetWaitMs = 300, kSerdesPowerMs = 1;
constexpr uint32_t kFlushPolls = 10, kFlushSettleMs = 2;
// Read and discarded at the end of the receive FIFO flush. Reading clears them, so frames dropped
// by the flush do not turn up later as receive errors.
constexpr uint32_t kFifoCounters[] = {0x040AC, 0x040A0, 0x04010};

// One entry of the first generation's analog init script.
struct ScriptEntry {
  uint32_t reg;
  uint8_t index, data;
};
// Entries are written in array order. The same register appears with several index values, so an
// entry is identified by reg and index together, not by reg alone.
constexpr ScriptEntry kInitScript[] = {
    {0x00024, 0x00, 0x0C}, {0x00024, 0x01, 0x78}, {0x00024, 0x1B, 0x23}, {0x00024, 0x23, 0x15},
    {0x05B48, 0x14, 0x00}, {0x05B48, 0x10, 0x00}, {0x05B44, 0x00, 0xEC}, {0x05B44, 0x61, 0xDF},
    {0x05B44, 0x34, 0x05}, {0x05B44, 0x2F, 0x81}, {0x05B4C, 0x02, 0x47}, {0x05B4C, 0x14, 0x00},
    {0x05B4C, 0x10, 0x00},
};

// Statistics that are cleared by reading them. An offset may be listed twice, as 0x0403C is; the
// second read only picks up what was counted since the first.
constexpr uint32_t kCounters[] = {
    0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070, 0x040D8, 0x040DC, 0x040E0, 0x040E4, 0x040E8, 0x040EC,
    0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC, 0x040B4, 0x040B8, 0x040BC, 0x04100, 0x04124, 0x04104,
    0x04108, 0x0410C, 0x04110, 0x04118, 0x0411C, 0x04120, 0x0402C, 0x0403C, 0x040FC, 0x04104, 0x04108, 0x0410C,
    0x04110, 0x0411C, 0x04118, 0x04124, 0x04128, 0x0412C, 0x04130, 0x04134, 0x04138,
};

// True when the link runs through the PCS. It depends on media_type and the SGMII state, so media
// detection has to come before the set-up, power and counter code that branches on it.
bool SerdesOrSgmii(quon_hw *hw) {
  return hw->phy.media_type == quon_media_type_internal_serdes || quon_sgmii_active_yamsi(hw);
}

// What both resets begin with: bus mastering off, every interrupt masked,
// receiver and transmitter stopped.
void QuiesceForReset(quon_hw *hw, const char *caller) {
  // A timeout is only logged, because the reset has to go ahead whether or not outstanding bus
  // requests have drained.
  if (quon_disable_pcie_master_generic(hw) != QUON_SUCCESS)
    ZylMaskedDebugPrint(kQuonDebugError, "%s: PCI-E Master disable polling has failed.\n", caller);
}
void MaskAndStop(quon_hw *hw, const char *caller) {
  ZylMaskedDebugPrint(kQuonDebugError, "%s: Masking off all interrupts\n", caller);
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  quon_write_reg(hw, QUON_RCTL, 0);
  // Only the pad-short-packets bit is written, so the transmit enable bit goes to zero and the
  // transmitter stops.
  quon_write_reg(hw, QUON_TCTL, QUON_TCTL_PSP);
  // Register writes are posted on the bus. The flush makes them reach the device before the 10 ms
  // wait starts, otherwise part of the wait could pass with the receiver still running.
  quon_write_flush(hw);
  ZylDelayMilliseconds(kResetWaitMs);
}
// A missing auto-read completion does not fail the reset, so a board without an EEPROM can still
// get through and be brought up.
void WaitAutoRead(quon_hw *hw, const char *caller) {
  if (quon_get_auto_rd_done_generic(hw) != QUON_SUCCESS)
    ZylMaskedDebugPrint(kQuonDebugError, "%s: Auto Read Done did not complete\n", caller);
}

}  // namespace

int32_t quon_set_pcie_completion_timeout_yamsi(quon_hw *hw) {
  QUON_TRACE();
  uint32_t gcr = quon_read_reg(hw, QUON_GCR);
  // The 10 ms value is a default only: it goes in when the timeout field is zero and the version 2
  // capability bit is clear. A nonzero field is kept, and in every case the resend bit is cleared
  // below.
  if ((gcr & QUON_GCR_CMPL_TIMEOUT_MASK) == 0 && !(gcr & QUON_GCR_CAP_VER2)) gcr |= QUON_GCR_CMPL_TIMEOUT_10MS;
  gcr &= ~QUON_GCR_CMPL_TIMEOUT_RESEND;
  quon_write_reg(hw, QUON_GCR, gcr);
  return QUON_SUCCESS;
}

int32_t quon_reset_init_script_yamsi(quon_hw *hw) {
  QUON_TRACE();
  // The script belongs to one MAC type; for the others the call succeeds without touching a
  // register.
  if (hw->mac.type != quon_yamsi_a) return QUON_SUCCESS;
  QUON_DEBUG("Running reset init script for yamsi\n");
  for (const ScriptEntry &e : kInitScript) (void)quon_write_8bit_ctrl_reg_generic(hw, e.reg, e.index, e.data);
  return QUON_SUCCESS;
}

int32_t quon_reset_hw_yamsi(quon_hw *hw) {
  QUON_TRACE();
  // Bus mastering goes off before anything else so that the device is not in the middle of a DMA
  // transfer when the reset bit is written.
  QuiesceForReset(hw, __func__);
  (void)quon_set_pcie_completion_timeout_yamsi(hw);
  MaskAndStop(hw, __func__);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QUON_DEBUG("Issuing a global reset to MAC\n");
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_RST);
  WaitAutoRead(hw, __func__);
  // With no EEPROM present, the hardware has nothing to load its analog settings from, so the
  // driver writes them. This must follow the reset, which would otherwise undo the writes.
  if (!(quon_read_reg(hw, QUON_EECD) & QUON_EECD_PRES)) (void)quon_reset_init_script_yamsi(hw);
  // The interrupts are masked a second time because the reset can put the mask back to its
  // default. Reading ICR then clears causes latched meanwhile, so no stale interrupt fires once
  // they are enabled.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  // This is the only step whose status reaches the caller; the earlier ones log their failures or
  // drop them.
  return quon_check_alt_mac_addr_generic(hw);
}

int32_t quon_reset_hw_dovra(quon_hw *hw) {
  QUON_TRACE();
  // CTRL is sampled before quiescing, so the value written back with the reset bit holds the
  // settings as they stood on entry.
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QuiesceForReset(hw, __func__);
  MaskAndStop(hw, __func__);
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_RST);
  quon_write_flush(hw);
  WaitAutoRead(hw, __func__);
  quon_write_reg(hw, QUON_STATUS, QUON_STATUS_DEV_RST_SET);
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  // The reset can lose the MDIO routing, so it is rebuilt from the NVM here, before any later PHY
  // access depends on it. A failure is logged and the reset still completes.
  if (quon_reset_mdicnfg_dovra(hw) != QUON_SUCCESS) QUON_DEBUG("Could not reset MDICNFG based on EEPROM\n");
  return quon_check_alt_mac_addr_generic(hw);
}

int32_t quon_reset_mdicnfg_dovra(quon_hw *hw) {
  QUON_TRACE();
  // Only one MAC type, and only while SGMII is active, needs the routing restored; otherwise
  // success is returned without reading the NVM.
  if (hw->mac.type != quon_yamsi_c || !quon_sgmii_active_yamsi(hw)) return QUON_SUCCESS;
  // Each PCI function has its own NVM section, so the control word is looked up relative to this
  // port's section and not at a fixed address.
  uint16_t section = QUON_NVM_LAN_SECTION(hw->bus.func);
  uint16_t word = 0;
  int32_t status = hw->nvm.ops.read(hw, (uint16_t)(section + QUON_NVM_INIT_CONTROL3), 1, &word);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  uint32_t mdicnfg = quon_read_reg(hw, QUON_MDICNFG);
  // The two NVM bits are independent and can only set their register bits. A clear NVM bit leaves
  // the register as it was.
  if (word & QUON_NVM_INIT_CONTROL3_EXT_MDIO) mdicnfg |= QUON_MDIC_DEST;
  if (word & QUON_NVM_INIT_CONTROL3_COM_MDIO) mdicnfg |= QUON_MDICNFG_COM_MDIO;
  quon_write_reg(hw, QUON_MDICNFG, mdicnfg);
  return QUON_SUCCESS;
}

int32_t quon_init_hw_yamsi(quon_hw *hw) {
  QUON_TRACE();
  // Identification LED trouble is not a reason to leave the port down, so initialisation carries
  // on.
  if (hw->mac.ops.id_led_init(hw) != QUON_SUCCESS) QUON_DEBUG("Error initializing identification LED\n");
  QUON_DEBUG("Initializing the IEEE VLAN\n");
  hw->mac.ops.clear_vfta(hw);
  quon_init_rx_addrs_generic(hw, hw->mac.rx_addr_count);
  QUON_DEBUG("Zeroing the MTA\n");
  // The VLAN, multicast and unicast tables are emptied before link set-up, so that no leftover
  // entry lets frames in when the link comes up.
  for (uint32_t i = 0; i < hw->mac.mc_table_size; ++i) quon_write_reg_array(hw, QUON_MTA, i, 0);
  QUON_DEBUG("Zeroing the UTA\n");
  for (uint32_t i = 0; i < hw->mac.uc_table_size; ++i) quon_write_reg_array(hw, QUON_UTA, i, 0);
  int32_t status = hw->mac.ops.setup_link(hw);
  // The counters are cleared last, so events from link bring-up are not counted. This happens even
  // if set-up failed, and the status returned is still that of setup_link.
  quon_clear_hw_cntrs_yamsi(hw);
  return status;
}

int32_t quon_setup_copper_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  // Set-link-up is asserted while both force bits are dropped, so the MAC follows the speed and
  // duplex that are negotiated instead of fixed ones.
  ctrl = (ctrl | QUON_CTRL_SLU) & ~(QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX);
  quon_write_reg(hw, QUON_CTRL, ctrl);
  // This comparison relies on the order of the MAC type enumeration; a new type must be placed
  // with that in mind.
  if (hw->mac.type >= quon_yamsi_c)
    quon_write_reg(hw, QUON_PHPM, quon_read_reg(hw, QUON_PHPM) & ~QUON_PHPM_GO_LINK_DISCONNECT);
  // For plain copper this returns success at once. For SGMII it programs the PCS, which has to be
  // ready before the PHY behind it is reset.
  int32_t status = quon_setup_serdes_link_yamsi(hw);
  if (status != QUON_SUCCESS) return status;
  // The PHY is left alone when reset_blocked is set. Otherwise the PCS gets 300 ms to settle
  // before the PHY reset.
  if (quon_sgmii_active_yamsi(hw) && !hw->phy.reset_blocked) {
    ZylDelayMilliseconds(kSgmiiResetWaitMs);
    status = hw->phy.ops.phy_hw_reset(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error resetting the PHY.\n");
      return status;
    }
  }
  // The PHY type selects the set-up routine, and within the first group the PHY id decides between
  // the two m88 variants. An unlisted type returns QUON_ERR_PHY, by which time CTRL and the PCS
  // have already been written.
  switch (hw->phy.type) {
    case quon_phy_m88:
    case quon_phy_zelp:
      status = quon_phy_id_properties(hw->phy.id).m88_gen2 ? quon_copper_link_setup_m88_gen2(hw)
                                                            : quon_copper_link_setup_m88(hw);
      break;
    case quon_phy_vrek_3: status = quon_copper_link_setup_vrek(hw); break;
    case quon_phy_abrun_d: status = quon_copper_link_setup_abrun(hw); break;
    default: return QUON_ERR_PHY;
  }
  if (status != QUON_SUCCESS) return status;
  return quon_setup_copper_link_generic(hw);
}

int32_t quon_setup_serdes_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (!SerdesOrSgmii(hw)) return QUON_SUCCESS;
  // Loopback is switched off first, since a SerDes left in it would never reach the link partner.
  quon_write_reg(hw, QUON_SCTL, QUON_SCTL_DISABLE_SERDES_LOOPBACK);
  // Clearing SDP3 powers the optics or module; the shutdown routine sets the same bit to cut the
  // power.
  uint32_t ctrl_ext = quon_read_reg(hw, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_SDP3_DATA;
  quon_write_reg(hw, QUON_CTRL_EXT, ctrl_ext);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_SLU;
  if (hw->mac.type == quon_yamsi_a || hw->mac.type == quon_yamsi_b) ctrl |= QUON_CTRL_SWDPIN0 | QUON_CTRL_SWDPIN1;
  uint32_t pcs = quon_read_reg(hw, QUON_PCS_LCTL);
  // This starts from the configured setting, but the link mode can override it: SGMII turns it on,
  // 1000BASE-KX turns it off, and on the two oldest MAC types an NVM bit can turn it off.
  bool autoneg = hw->mac.autoneg;
  uint32_t mode = (ctrl_ext & QUON_CTRL_EXT_LINK_MODE_MASK) >> QUON_CTRL_EXT_LINK_MODE_SHIFT;
  if (mode == quon_link_mode_sgmii) {
    autoneg = true;
    // SGMII depends on the exchange with the PHY, so the PCS must not give up on autonegotiation
    // after a timeout.
    pcs &= ~QUON_PCS_LCTL_AN_TIMEOUT;
  } else {
    if (mode == quon_link_mode_1000basekx) {
      autoneg = false;
    } else if (hw->mac.type == quon_yamsi_a || hw->mac.type == quon_yamsi_b) {
      uint16_t word = 0;
      int32_t status = hw->nvm.ops.read(hw, QUON_NVM_COMPAT, 1, &word);
      // A failed read leaves before CTRL and PCS_LCTL are written, though the loopback and SDP3
      // changes above remain in effect.
      if (status != QUON_SUCCESS) {
        QUON_DEBUG("NVM Read Error\n");
        return status;
      }
      if (word & QUON_NVM_COMPAT_NO_AUTONEG_YAMSI) autoneg = false;
    }
    // Outside SGMII the MAC is fixed at 1000 Mb/s full duplex even when autonegotiation stays on,
    // which then settles link and pause only.
    ctrl |= kCtrlForced1000Full;
    pcs |= QUON_PCS_LCTL_FSV_1000 | QUON_PCS_LCTL_FDV_FULL;
  }
  quon_write_reg(hw, QUON_CTRL, ctrl);
  // All link control bits are cleared first so that bits from an earlier set-up cannot mix with
  // the new choice. In KX mode, for example, autoneg is false, so AN_ENABLE stays clear and
  // FORCE_LINK is added below.
  pcs &= ~(QUON_PCS_LCTL_FLV_LINK_UP | QUON_PCS_LCTL_FORCE_LINK | QUON_PCS_LCTL_FSD | QUON_PCS_LCTL_AN_ENABLE);
  if (autoneg) {
    pcs = (pcs | QUON_PCS_LCTL_AN_ENABLE | QUON_PCS_LCTL_AN_RESTART) & ~QUON_PCS_LCTL_FORCE_FCTRL;
    uint32_t adv = quon_read_reg(hw, QUON_PCS_ANADV) & ~(QUON_PCS_ANADV_SYM_PAUSE | QUON_PCS_ANADV_ASM_PAUSE);
    // The pause bits cannot express receive-only, so rx_pause advertises the same two bits as
    // full. Transmit-only advertises the asymmetric bit alone, and any other mode advertises
    // neither.
    switch (hw->fc.wanted_mode) {
      case quon_fc_rx_pause:
      case quon_fc_full: adv |= QUON_PCS_ANADV_SYM_PAUSE | QUON_PCS_ANADV_ASM_PAUSE; break;
      case quon_fc_tx_pause: adv |= QUON_PCS_ANADV_ASM_PAUSE; break;
      default: break;
    }
    quon_write_reg(hw, QUON_PCS_ANADV, adv);
    QUON_DEBUG("Configuring Autoneg:PCS_LCTL=0x%08X\n", pcs);
  } else {
    pcs |= QUON_PCS_LCTL_FORCE_LINK | QUON_PCS_LCTL_FORCE_FCTRL;
    QUON_DEBUG("Configuring Forced Link:PCS_LCTL=0x%08X\n", pcs);
  }
  quon_write_reg(hw, QUON_PCS_LCTL, pcs);
  // Without negotiation nobody agrees on pause, so the configured mode is forced into the MAC.
  if (!autoneg && !quon_sgmii_active_yamsi(hw)) (void)quon_force_mac_fc_generic(hw);
  return QUON_SUCCESS;
}

void quon_power_up_serdes_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (!SerdesOrSgmii(hw)) return;
  quon_write_reg(hw, QUON_PCS_CFG, quon_read_reg(hw, QUON_PCS_CFG) | QUON_PCS_CFG_PCS_EN);
  quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_SDP3_DATA);
  quon_write_flush(hw);
  ZylDelayMilliseconds(kSerdesPowerMs);
}

void quon_shutdown_serdes_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  // With management pass-through enabled the link stays powered, because management traffic still
  // needs the port.
  if (!SerdesOrSgmii(hw) || quon_enable_mng_pass_thru(hw)) return;
  quon_write_reg(hw, QUON_PCS_CFG, quon_read_reg(hw, QUON_PCS_CFG) & ~QUON_PCS_CFG_PCS_EN);
  quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | QUON_CTRL_EXT_SDP3_DATA);
  quon_write_flush(hw);
  ZylDelayMilliseconds(kSerdesPowerMs);
}

int32_t quon_get_pcs_speed_and_duplex_yamsi(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  uint32_t pcs = quon_read_reg(hw, QUON_PCS_LSTAT);
  // A link that is down is not an error: the status is success with speed and duplex 0, so callers
  // must look at those or at serdes_link_up.
  if (!(pcs & QUON_PCS_LSTAT_LINK_OK)) {
    hw->mac.serdes_link_up = false;
    *speed = 0;
    *duplex = 0;
    return QUON_SUCCESS;
  }
  // Speed is decoded from the highest bit down, and 10 is what remains when neither speed bit is
  // set. Duplex is 2 for full and 1 for half.
  hw->mac.serdes_link_up = true;
  *speed = (pcs & QUON_PCS_LSTAT_SPEED_1000) ? 1000 : (pcs & QUON_PCS_LSTAT_SPEED_100) ? 100 : 10;
  *duplex = (pcs & QUON_PCS_LSTAT_DUPLEX_FULL) ? 2 : 1;
  // The PCS bits have no 2500 case, so on this MAC type STATUS overrides the result when the 2.5G
  // indication is set and its off bit is clear.
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  if (hw->mac.type == quon_yamsi_e && (status & QUON_STATUS_2P5_IND) && !(status & QUON_STATUS_2P5_OFF)) {
    *speed = 2500;
    *duplex = 2;
    QUON_DEBUG("2500 Mbs, ");
    QUON_DEBUG("Full Duplex\n");
  }
  return QUON_SUCCESS;
}

int32_t quon_get_link_up_info_yamsi(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  // The choice goes by media type alone, so copper behind SGMII also takes the generic copper
  // path.
  if (hw->phy.media_type == quon_media_type_copper)
    return quon_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  return quon_get_pcs_speed_and_duplex_yamsi(hw, speed, duplex);
}

int32_t quon_check_for_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.media_type == quon_media_type_copper) return quon_check_for_copper_link_generic(hw);
  uint16_t speed = 0, duplex = 0;
  (void)quon_get_pcs_speed_and_duplex_yamsi(hw, &speed, &duplex);
  // The speed and duplex just read are discarded; the call matters for updating serdes_link_up.
  // While the link is down the check stays pending.
  hw->mac.link_check_pending = !hw->mac.serdes_link_up;
  int32_t status = quon_config_fc_after_link_up_generic(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("Error configuring flow control\n");
  return status;
}

int32_t quon_check_for_link_media_swap(quon_hw *hw) {
  QUON_TRACE();
  // Zero means no link on either page; otherwise it is the page number plus one.
  uint8_t port = 0;
  for (uint16_t page = 0; page < 2; ++page) {
    int32_t status = hw->phy.ops.write_reg(hw, QUON_M88_PAGE_SELECT, page);
    if (status != QUON_SUCCESS) return status;
    uint16_t value = 0;
    status = hw->phy.ops.read_reg(hw, QUON_PHY_STATUS, &value);
    if (status != QUON_SUCCESS) return status;
    // If both pages report link, the later one wins: page 0 sets 1, then page 1 replaces it with
    // 2.
    if (value & QUON_MII_SR_LINK_STATUS) port = (uint8_t)(page + 1);
  }
  quon_yamsi_family *family = quon_yamsi_of(hw);
  // With media_select at 1 and link only on page 1, port is 2, so the selection moves to 2 and
  // media_changed is raised. The ordinary link check is skipped on that pass. With no link
  // anywhere, the current selection stands.
  if (port != 0 && port != family->media_select) {
    family->media_select = port;
    family->media_changed = true;
    return QUON_SUCCESS;
  }
  (void)quon_check_for_link_yamsi(hw);
  return QUON_SUCCESS;
}

int32_t quon_read_mac_addr_yamsi(quon_hw *hw) {
  QUON_TRACE();
  // The alternate address is handled first so that the read below returns the address actually in
  // force.
  int32_t status = quon_check_alt_mac_addr_generic(hw);
  if (status != QUON_SUCCESS) return status;
  return quon_read_mac_addr_generic(hw);
}

void quon_config_collision_dist_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_write_reg(hw, QUON_TCTL_EXT,
                 (quon_read_reg(hw, QUON_TCTL_EXT) & ~QUON_TCTL_EXT_COLD_MASK) | QUON_TCTL_EXT_COLD_DEFAULT);
  quon_write_flush(hw);
}

void quon_clear_hw_cntrs_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_clear_hw_cntrs_base_generic(hw);
  for (uint32_t offset : kCounters) (void)quon_read_reg(hw, offset);
  if (SerdesOrSgmii(hw)) (void)quon_read_reg(hw, QUON_PCS_NPTX);
}

void quon_rx_fifo_flush_yamsi(quon_hw *hw) {
  QUON_TRACE();
  // The flush is only needed on this MAC type with management receive enabled, when frames can
  // enter the FIFO before the driver has set up its queues.
  if (hw->mac.type != quon_yamsi_a || !(quon_read_reg(hw, QUON_MANC) & QUON_MANC_RCV_TCO_EN)) return;
  uint32_t saved[4];
  for (uint32_t q = 0; q < 4; ++q) {
    // The whole register is saved, so the restore below also leaves a queue disabled if it was
    // disabled on entry.
    saved[q] = quon_read_reg(hw, QUON_RXDCTL0 + QUON_QUEUE_STRIDE * q);
    quon_write_reg(hw, QUON_RXDCTL0 + QUON_QUEUE_STRIDE * q, saved[q] & ~QUON_TXDCTL_QUEUE_ENABLE);
  }
  bool stopped = false;
  for (uint32_t i = 0; i < kFlushPolls && !stopped; ++i) {
    ZylDelayMilliseconds(1);
    // Each poll starts afresh, so all four queues must read as disabled in the same pass. With 1
    // ms per pass the loop gives up after about 10 ms, and the flush then continues anyway.
    stopped = true;
    for (uint32_t q = 0; q < 4; ++q)
      if (quon_read_reg(hw, QUON_RXDCTL0 + QUON_QUEUE_STRIDE * q) & QUON_TXDCTL_QUEUE_ENABLE) stopped = false;
  }
  if (!stopped) QUON_DEBUG("Queue disable timed out after 10ms\n");
  uint32_t rfctl = quon_read_reg(hw, QUON_RFCTL);
  quon_write_reg(hw, QUON_RFCTL, rfctl & ~QUON_RFCTL_LEF);
  uint32_t rlpml = quon_read_reg(hw, QUON_RLPML);
  // With long packets allowed, RLPML sets the length limit, and zero makes every frame too long.
  // As bad frames are not stored either, everything arriving is dropped while the FIFO drains.
  quon_write_reg(hw, QUON_RLPML, 0);
  uint32_t rctl = quon_read_reg(hw, QUON_RCTL);
  uint32_t temp = (rctl & ~(QUON_RCTL_EN | QUON_RCTL_SBP)) | QUON_RCTL_LPE;
  quon_write_reg(hw, QUON_RCTL, temp);
  // The enable bit is set in a second write so that the receiver sees a real off-to-on step; the 2
  // ms wait then lets a frame caught in the middle drain away.
  quon_write_reg(hw, QUON_RCTL, temp | QUON_RCTL_EN);
  quon_write_flush(hw);
  ZylDelayMilliseconds(kFlushSettleMs);
  for (uint32_t q = 0; q < 4; ++q) quon_write_reg(hw, QUON_RXDCTL0 + QUON_QUEUE_STRIDE * q, saved[q]);
  quon_write_reg(hw, QUON_RCTL, rctl);
  quon_write_flush(hw);
  quon_write_reg(hw, QUON_RLPML, rlpml);
  quon_write_reg(hw, QUON_RFCTL, rfctl);
  for (uint32_t offset : kFifoCounters) (void)quon_read_reg(hw, offset);
}
