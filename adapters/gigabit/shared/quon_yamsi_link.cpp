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

constexpr uint32_t kCtrlSetLinkUp = 1u << 6, kCtrlForcedPattern = 0x1A01;
constexpr uint32_t kCtrlForceSpeed = 1u << 11, kCtrlForceDuplex = 1u << 12;
constexpr uint32_t kCtrlSwdpin0 = 1u << 18, kCtrlSwdpin1 = 1u << 19, kCtrlGlobalReset = 1u << 26;
constexpr uint32_t kStatus2500 = 1u << 12, kStatus2500Off = 1u << 13, kStatusDevRstSet = 1u << 20;
constexpr uint32_t kSerdesCtl = 0x00024, kSerdesCtlValue = 0x400;
constexpr uint32_t kIcr = 0x000C0, kImc = 0x000D8, kTctl = 0x00400, kTctlReset = 8, kTipg = 0x00404;
constexpr uint32_t kColdMask = 0x000FFC00u, kColdValue = 0x3Fu << 10;
constexpr uint32_t kPhpm = 0x00E14, kPhpmGoLinkDisconnect = 1u << 5;
constexpr uint32_t kRxdctl = 0x02828, kRxdctlStride = 0x100, kRxdctlEnable = 1u << 25;
constexpr uint32_t kPcsCfg = 0x04200, kPcsCfgEnable = 1u << 3;
constexpr uint32_t kPcsLctl = 0x04208;
constexpr uint32_t kPcsLctlForceSpeed1000 = 1u << 2, kPcsLctlForceFullDuplex = 1u << 3;
constexpr uint32_t kPcsLctlFlv = 1u << 0, kPcsLctlForceLink = 1u << 4, kPcsLctlFdvFull = 1u << 5;
constexpr uint32_t kPcsLctlForceFc = 1u << 7, kPcsLctlAnEnable = 1u << 16, kPcsLctlAnRestart = 1u << 17,
                   kPcsLctlAnTimeout = 1u << 18;
constexpr uint32_t kPcsLstat = 0x0420C, kPcsLinkOk = 1u << 0, kPcsSpeed100 = 1u << 1, kPcsSpeed1000 = 1u << 2,
                   kPcsFullDuplex = 1u << 3;
constexpr uint32_t kPcsAnadv = 0x04218, kPcsAnadvSym = 1u << 7, kPcsAnadvAsym = 1u << 8;
constexpr uint32_t kRlpml = 0x05004, kRfctl = 0x05008, kRfctlLefEnable = 1u << 18;
constexpr uint32_t kMancPassThrough = 1u << 17;
constexpr uint32_t kGcr = 0x05B00, kGcrTimeoutMask = 0xFu << 12, kGcrTimeout10ms = 1u << 12,
                   kGcrResendDisable = 1u << 16, kGcrCapVer2 = 1u << 18;
constexpr uint32_t kMdicnfgExtMdio = 1u << 31, kMdicnfgComMdio = 1u << 30;
constexpr uint16_t kMdicnfgWordExt = 1u << 2, kMdicnfgWordCom = 1u << 3;
constexpr uint16_t kNvmMdicnfgWord = 0x24, kNvmInitCtrl3 = 0x0003, kInitCtrl3NoAutoneg = 1u << 14;
constexpr uint32_t kPcsCounter = 0x04228;
constexpr uint32_t kMta = 0x05200, kUta = 0x0A000;
constexpr uint32_t kResetWaitMs = 10, kSgmiiResetWaitMs = 300, kSerdesPowerMs = 1;
constexpr uint32_t kFlushPolls = 10, kFlushSettleMs = 2;
constexpr uint32_t kRctlEnable = 1u << 1, kRctlStoreBad = 1u << 2, kRctlLongPackets = 1u << 5;
constexpr uint32_t kFifoCounters[] = {0x040AC, 0x040A0, 0x04010};
constexpr uint32_t kM88Page = 22, kStatusRegister = 1;
constexpr uint16_t kLinkStatus = 1u << 2;

// One entry of the first generation's analog init script.
struct ScriptEntry {
  uint32_t reg;
  uint8_t index, data;
};
constexpr ScriptEntry kInitScript[] = {
    {0x00024, 0x00, 0x0C}, {0x00024, 0x01, 0x78}, {0x00024, 0x1B, 0x23}, {0x00024, 0x23, 0x15},
    {0x05B48, 0x14, 0x00}, {0x05B48, 0x10, 0x00}, {0x05B44, 0x00, 0xEC}, {0x05B44, 0x61, 0xDF},
    {0x05B44, 0x34, 0x05}, {0x05B44, 0x2F, 0x81}, {0x05B4C, 0x02, 0x47}, {0x05B4C, 0x14, 0x00},
    {0x05B4C, 0x10, 0x00},
};

constexpr uint32_t kCounters[] = {
    0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070, 0x040D8, 0x040DC, 0x040E0, 0x040E4, 0x040E8, 0x040EC,
    0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC, 0x040B4, 0x040B8, 0x040BC, 0x04100, 0x04124, 0x04104,
    0x04108, 0x0410C, 0x04110, 0x04118, 0x0411C, 0x04120, 0x0402C, 0x0403C, 0x040FC, 0x04104, 0x04108, 0x0410C,
    0x04110, 0x0411C, 0x04118, 0x04124, 0x04128, 0x0412C, 0x04130, 0x04134, 0x04138,
};

bool SerdesOrSgmii(quon_hw *hw) {
  return hw->phy.media_type == quon_media_type_internal_serdes || quon_sgmii_active_yamsi(hw);
}

// What both resets begin with: bus mastering off, every interrupt masked,
// receiver and transmitter stopped.
void QuiesceForReset(quon_hw *hw, const char *caller) {
  if (quon_disable_pcie_master_generic(hw) != QUON_SUCCESS)
    ZylMaskedDebugPrint(kQuonDebugError, "%s: PCI-E Master disable polling has failed.\n", caller);
}
void MaskAndStop(quon_hw *hw, const char *caller) {
  ZylMaskedDebugPrint(kQuonDebugError, "%s: Masking off all interrupts\n", caller);
  quon_write_reg(hw, kImc, 0xFFFFFFFFu);
  quon_write_reg(hw, QUON_RCTL, 0);
  quon_write_reg(hw, kTctl, kTctlReset);
  quon_write_flush(hw);
  ZylDelayMilliseconds(kResetWaitMs);
}
void WaitAutoRead(quon_hw *hw, const char *caller) {
  if (quon_get_auto_rd_done_generic(hw) != QUON_SUCCESS)
    ZylMaskedDebugPrint(kQuonDebugError, "%s: Auto Read Done did not complete\n", caller);
}

}  // namespace

int32_t quon_set_pcie_completion_timeout_yamsi(quon_hw *hw) {
  QUON_TRACE();
  uint32_t gcr = quon_read_reg(hw, kGcr);
  if ((gcr & kGcrTimeoutMask) == 0 && !(gcr & kGcrCapVer2)) gcr |= kGcrTimeout10ms;
  gcr &= ~kGcrResendDisable;
  quon_write_reg(hw, kGcr, gcr);
  return QUON_SUCCESS;
}

int32_t quon_reset_init_script_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.type != quon_yamsi_a) return QUON_SUCCESS;
  QUON_DEBUG("Running reset init script for yamsi\n");
  for (const ScriptEntry &e : kInitScript) (void)quon_write_8bit_ctrl_reg_generic(hw, e.reg, e.index, e.data);
  return QUON_SUCCESS;
}

int32_t quon_reset_hw_yamsi(quon_hw *hw) {
  QUON_TRACE();
  QuiesceForReset(hw, __func__);
  (void)quon_set_pcie_completion_timeout_yamsi(hw);
  MaskAndStop(hw, __func__);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QUON_DEBUG("Issuing a global reset to MAC\n");
  quon_write_reg(hw, QUON_CTRL, ctrl | kCtrlGlobalReset);
  WaitAutoRead(hw, __func__);
  if (!(quon_read_reg(hw, QUON_EECD) & QUON_EECD_PRES)) (void)quon_reset_init_script_yamsi(hw);
  quon_write_reg(hw, kImc, 0xFFFFFFFFu);
  (void)quon_read_reg(hw, kIcr);
  return quon_check_alt_mac_addr_generic(hw);
}

int32_t quon_reset_hw_dovra(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QuiesceForReset(hw, __func__);
  MaskAndStop(hw, __func__);
  quon_write_reg(hw, QUON_CTRL, ctrl | kCtrlGlobalReset);
  quon_write_flush(hw);
  WaitAutoRead(hw, __func__);
  quon_write_reg(hw, QUON_STATUS, kStatusDevRstSet);
  quon_write_reg(hw, kImc, 0xFFFFFFFFu);
  (void)quon_read_reg(hw, kIcr);
  if (quon_reset_mdicnfg_dovra(hw) != QUON_SUCCESS) QUON_DEBUG("Could not reset MDICNFG based on EEPROM\n");
  return quon_check_alt_mac_addr_generic(hw);
}

int32_t quon_reset_mdicnfg_dovra(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.type != quon_yamsi_c || !quon_sgmii_active_yamsi(hw)) return QUON_SUCCESS;
  uint16_t section = hw->bus.func == 0 ? 0 : (uint16_t)(0x40 * (hw->bus.func + 1));
  uint16_t word = 0;
  int32_t status = hw->nvm.ops.read(hw, (uint16_t)(section + kNvmMdicnfgWord), 1, &word);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  uint32_t mdicnfg = quon_read_reg(hw, QUON_MDICNFG);
  if (word & kMdicnfgWordExt) mdicnfg |= kMdicnfgExtMdio;
  if (word & kMdicnfgWordCom) mdicnfg |= kMdicnfgComMdio;
  quon_write_reg(hw, QUON_MDICNFG, mdicnfg);
  return QUON_SUCCESS;
}

int32_t quon_init_hw_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.ops.id_led_init(hw) != QUON_SUCCESS) QUON_DEBUG("Error initializing identification LED\n");
  QUON_DEBUG("Initializing the IEEE VLAN\n");
  hw->mac.ops.clear_vfta(hw);
  quon_init_rx_addrs_generic(hw, hw->mac.rx_addr_count);
  QUON_DEBUG("Zeroing the MTA\n");
  for (uint32_t i = 0; i < hw->mac.mc_table_size; ++i) quon_write_reg_array(hw, kMta, i, 0);
  QUON_DEBUG("Zeroing the UTA\n");
  for (uint32_t i = 0; i < hw->mac.uc_table_size; ++i) quon_write_reg_array(hw, kUta, i, 0);
  int32_t status = hw->mac.ops.setup_link(hw);
  quon_clear_hw_cntrs_yamsi(hw);
  return status;
}

int32_t quon_setup_copper_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  ctrl = (ctrl | kCtrlSetLinkUp) & ~(kCtrlForceSpeed | kCtrlForceDuplex);
  quon_write_reg(hw, QUON_CTRL, ctrl);
  if (hw->mac.type >= quon_yamsi_c) quon_write_reg(hw, kPhpm, quon_read_reg(hw, kPhpm) & ~kPhpmGoLinkDisconnect);
  int32_t status = quon_setup_serdes_link_yamsi(hw);
  if (status != QUON_SUCCESS) return status;
  if (quon_sgmii_active_yamsi(hw) && !hw->phy.reset_blocked) {
    ZylDelayMilliseconds(kSgmiiResetWaitMs);
    status = hw->phy.ops.phy_hw_reset(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error resetting the PHY.\n");
      return status;
    }
  }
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
  quon_write_reg(hw, kSerdesCtl, kSerdesCtlValue);
  uint32_t ctrl_ext = quon_read_reg(hw, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_SDP3_DATA;
  quon_write_reg(hw, QUON_CTRL_EXT, ctrl_ext);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL) | kCtrlSetLinkUp;
  if (hw->mac.type == quon_yamsi_a || hw->mac.type == quon_yamsi_b) ctrl |= kCtrlSwdpin0 | kCtrlSwdpin1;
  uint32_t pcs = quon_read_reg(hw, kPcsLctl);
  bool autoneg = hw->mac.autoneg;
  uint32_t mode = (ctrl_ext & QUON_CTRL_EXT_LINK_MODE_MASK) >> QUON_CTRL_EXT_LINK_MODE_SHIFT;
  if (mode == quon_link_mode_sgmii) {
    autoneg = true;
    pcs &= ~kPcsLctlAnTimeout;
  } else {
    if (mode == quon_link_mode_1000basekx) {
      autoneg = false;
    } else if (hw->mac.type == quon_yamsi_a || hw->mac.type == quon_yamsi_b) {
      uint16_t word = 0;
      int32_t status = hw->nvm.ops.read(hw, kNvmInitCtrl3, 1, &word);
      if (status != QUON_SUCCESS) {
        QUON_DEBUG("NVM Read Error\n");
        return status;
      }
      if (word & kInitCtrl3NoAutoneg) autoneg = false;
    }
    ctrl |= kCtrlForcedPattern;
    pcs |= kPcsLctlForceSpeed1000 | kPcsLctlForceFullDuplex;
  }
  quon_write_reg(hw, QUON_CTRL, ctrl);
  pcs &= ~(kPcsLctlFlv | kPcsLctlForceLink | kPcsLctlFdvFull | kPcsLctlAnEnable);
  if (autoneg) {
    pcs = (pcs | kPcsLctlAnEnable | kPcsLctlAnRestart) & ~kPcsLctlForceFc;
    uint32_t adv = quon_read_reg(hw, kPcsAnadv) & ~(kPcsAnadvSym | kPcsAnadvAsym);
    switch (hw->fc.wanted_mode) {
      case quon_fc_rx_pause:
      case quon_fc_full: adv |= kPcsAnadvSym | kPcsAnadvAsym; break;
      case quon_fc_tx_pause: adv |= kPcsAnadvAsym; break;
      default: break;
    }
    quon_write_reg(hw, kPcsAnadv, adv);
    QUON_DEBUG("Configuring Autoneg:PCS_LCTL=0x%08X\n", pcs);
  } else {
    pcs |= kPcsLctlForceLink | kPcsLctlForceFc;
    QUON_DEBUG("Configuring Forced Link:PCS_LCTL=0x%08X\n", pcs);
  }
  quon_write_reg(hw, kPcsLctl, pcs);
  if (!autoneg && !quon_sgmii_active_yamsi(hw)) (void)quon_force_mac_fc_generic(hw);
  return QUON_SUCCESS;
}

void quon_power_up_serdes_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (!SerdesOrSgmii(hw)) return;
  quon_write_reg(hw, kPcsCfg, quon_read_reg(hw, kPcsCfg) | kPcsCfgEnable);
  quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_SDP3_DATA);
  quon_write_flush(hw);
  ZylDelayMilliseconds(kSerdesPowerMs);
}

void quon_shutdown_serdes_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (!SerdesOrSgmii(hw) || quon_enable_mng_pass_thru(hw)) return;
  quon_write_reg(hw, kPcsCfg, quon_read_reg(hw, kPcsCfg) & ~kPcsCfgEnable);
  quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | QUON_CTRL_EXT_SDP3_DATA);
  quon_write_flush(hw);
  ZylDelayMilliseconds(kSerdesPowerMs);
}

int32_t quon_get_pcs_speed_and_duplex_yamsi(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  uint32_t pcs = quon_read_reg(hw, kPcsLstat);
  if (!(pcs & kPcsLinkOk)) {
    hw->mac.serdes_link_up = false;
    *speed = 0;
    *duplex = 0;
    return QUON_SUCCESS;
  }
  hw->mac.serdes_link_up = true;
  *speed = (pcs & kPcsSpeed1000) ? 1000 : (pcs & kPcsSpeed100) ? 100 : 10;
  *duplex = (pcs & kPcsFullDuplex) ? 2 : 1;
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  if (hw->mac.type == quon_yamsi_e && (status & kStatus2500) && !(status & kStatus2500Off)) {
    *speed = 2500;
    *duplex = 2;
    QUON_DEBUG("2500 Mbs, ");
    QUON_DEBUG("Full Duplex\n");
  }
  return QUON_SUCCESS;
}

int32_t quon_get_link_up_info_yamsi(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  if (hw->phy.media_type == quon_media_type_copper)
    return quon_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  return quon_get_pcs_speed_and_duplex_yamsi(hw, speed, duplex);
}

int32_t quon_check_for_link_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.media_type == quon_media_type_copper) return quon_check_for_copper_link_generic(hw);
  uint16_t speed = 0, duplex = 0;
  (void)quon_get_pcs_speed_and_duplex_yamsi(hw, &speed, &duplex);
  hw->mac.link_check_pending = !hw->mac.serdes_link_up;
  int32_t status = quon_config_fc_after_link_up_generic(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("Error configuring flow control\n");
  return status;
}

int32_t quon_check_for_link_media_swap(quon_hw *hw) {
  QUON_TRACE();
  uint8_t port = 0;
  for (uint16_t page = 0; page < 2; ++page) {
    int32_t status = hw->phy.ops.write_reg(hw, kM88Page, page);
    if (status != QUON_SUCCESS) return status;
    uint16_t value = 0;
    status = hw->phy.ops.read_reg(hw, kStatusRegister, &value);
    if (status != QUON_SUCCESS) return status;
    if (value & kLinkStatus) port = (uint8_t)(page + 1);
  }
  quon_yamsi_family *family = quon_yamsi_of(hw);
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
  int32_t status = quon_check_alt_mac_addr_generic(hw);
  if (status != QUON_SUCCESS) return status;
  return quon_read_mac_addr_generic(hw);
}

void quon_config_collision_dist_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_write_reg(hw, kTipg, (quon_read_reg(hw, kTipg) & ~kColdMask) | kColdValue);
  quon_write_flush(hw);
}

void quon_clear_hw_cntrs_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_clear_hw_cntrs_base_generic(hw);
  for (uint32_t offset : kCounters) (void)quon_read_reg(hw, offset);
  if (SerdesOrSgmii(hw)) (void)quon_read_reg(hw, kPcsCounter);
}

void quon_rx_fifo_flush_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.type != quon_yamsi_a || !(quon_read_reg(hw, QUON_MANC) & kMancPassThrough)) return;
  uint32_t saved[4];
  for (uint32_t q = 0; q < 4; ++q) {
    saved[q] = quon_read_reg(hw, kRxdctl + kRxdctlStride * q);
    quon_write_reg(hw, kRxdctl + kRxdctlStride * q, saved[q] & ~kRxdctlEnable);
  }
  bool stopped = false;
  for (uint32_t i = 0; i < kFlushPolls && !stopped; ++i) {
    ZylDelayMilliseconds(1);
    stopped = true;
    for (uint32_t q = 0; q < 4; ++q)
      if (quon_read_reg(hw, kRxdctl + kRxdctlStride * q) & kRxdctlEnable) stopped = false;
  }
  if (!stopped) QUON_DEBUG("Queue disable timed out after 10ms\n");
  uint32_t rfctl = quon_read_reg(hw, kRfctl);
  quon_write_reg(hw, kRfctl, rfctl & ~kRfctlLefEnable);
  uint32_t rlpml = quon_read_reg(hw, kRlpml);
  quon_write_reg(hw, kRlpml, 0);
  uint32_t rctl = quon_read_reg(hw, QUON_RCTL);
  uint32_t temp = (rctl & ~(kRctlEnable | kRctlStoreBad)) | kRctlLongPackets;
  quon_write_reg(hw, QUON_RCTL, temp);
  quon_write_reg(hw, QUON_RCTL, temp | kRctlEnable);
  quon_write_flush(hw);
  ZylDelayMilliseconds(kFlushSettleMs);
  for (uint32_t q = 0; q < 4; ++q) quon_write_reg(hw, kRxdctl + kRxdctlStride * q, saved[q]);
  quon_write_reg(hw, QUON_RCTL, rctl);
  quon_write_flush(hw);
  quon_write_reg(hw, kRlpml, rlpml);
  quon_write_reg(hw, kRfctl, rfctl);
  for (uint32_t offset : kFifoCounters) (void)quon_read_reg(hw, offset);
}
