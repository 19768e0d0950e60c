// The chipset LAN's fixed sequences around its PHY and the MAC-PHY
// interconnect: the interconnect's K1 power state as the link changes,
// the per-PHY settings the post-reset sequence applies, and the jumbo
// frame preparation of MAC and PHY. Order and values are what the
// hardware needs.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {

constexpr uint32_t kK1SettleUs = 20;
constexpr uint32_t kPhyK1Reg = QUON_SVT_PHY_REG(770, 19);
constexpr uint16_t kPhyK1LinkUp = 0x0100, kPhyK1LinkDown = 0x4100;
constexpr uint16_t kQmbLinkMask = (1u << 12) | (1u << 6), kQmbSpeed1000 = 1u << 9;
constexpr uint32_t kFextnvm4BeaconMask = 0x7, kFextnvm4Beacon8 = 0x7, kFextnvm4Beacon16 = 0x3;
constexpr uint32_t kPhyPllClock = QUON_SVT_PHY_REG(770, 17);
constexpr uint16_t kLpiPllShutdown = 1u << 7, kPllGate = 1u << 8;
constexpr uint32_t kPhyInbandCtrl = QUON_SVT_PHY_REG(770, 18);
constexpr uint16_t kInbandLinkMask = 0x3Fu << 8;
constexpr uint16_t kInband100 = 5u << 8, kInband10 = 0x32u << 8;
constexpr uint32_t kK1PymSettleUs = 10;
constexpr uint16_t kSvtRegRev = 2;
constexpr uint16_t kSvtEmiPairs[][2] = {{0x8823, 0x0018}, {0x8824, 0x0016}, {0x8825, 0x001A}, {0x888C, 0x0007},
                                        {0x888D, 0x0007}, {0x888E, 0x0007}, {0x8827, 0x0001}, {0x8835, 0x0001},
                                        {0x8834, 0x0001}, {0x8833, 0x0002}};
constexpr uint32_t kSvtMseThreshold = QUON_SVT_PHY_REG(769, 25), kSvtMseLinkDown = QUON_SVT_PHY_REG(770, 16);
constexpr uint16_t kSvtMseThresholdValue = 0x4431, kSvtMseLinkDownValue = 0xA204;
constexpr uint32_t kSvtPreamble = QUON_SVT_PHY_REG(3, 9), kSvtDspConfig = QUON_SVT_PHY_REG(2, 30);
constexpr uint16_t kSvtPreambleValue = 0x66C0, kSvtDspValue = 0xFFFF;
constexpr uint16_t kSvtOemValue = 0x0400, kSvtResetControl = 0x3140, kSvtPowerdownValue = 0x0444;
constexpr uint16_t kEmiSvtLinkTiming = 0x0887, kEmiQmbPhyConfig = 0x084F, kEmiQmbTiming = 0x2411;
constexpr uint16_t kEmiSvtLinkTimingValue = 0x0034, kEmiQmbPhyConfigValue = 0x0034, kEmiQmbTimingValue = 0x0005;
constexpr uint32_t kJumboTxDelay = QUON_SVT_PHY_REG(769, 20);
constexpr uint16_t kJumboTxDelayBit = 1u << 14;
constexpr uint32_t kExtraEntries = 4;
constexpr uint32_t kPhyRxConfig = QUON_SVT_PHY_REG(769, 23),
                   kPhyFifoControl = QUON_SVT_PHY_REG(776, 20), kPhyTxPtrGap = QUON_SVT_PHY_REG(776, 23);

int32_t Modify(quon_hw *hw, uint32_t offset, uint16_t clear, uint16_t set) {
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, offset, &value);
  if (status != QUON_SUCCESS) return status;
  return hw->phy.ops.write_reg(hw, offset, (uint16_t)((value & ~clear) | set));
}

int32_t ModifyIlvr(quon_hw *hw, uint32_t offset, uint16_t clear, uint16_t set) {
  uint16_t value = 0;
  int32_t status = quon_read_ilvr_reg_generic(hw, offset, &value);
  if (status != QUON_SUCCESS) return status;
  return quon_write_ilvr_reg_generic(hw, offset, (uint16_t)((value & ~clear) | set));
}

}  // namespace

int32_t quon_configure_k1_pelk8lan(quon_hw *hw, bool enable) {
  QUON_TRACE();
  uint16_t k1 = 0;
  int32_t status = quon_read_ilvr_reg_locked(hw, QUON_ILVR_K1_CONFIG, &k1);
  if (status != QUON_SUCCESS) return status;
  k1 = enable ? (uint16_t)(k1 | QUON_ILVR_K1_ENABLE) : (uint16_t)(k1 & ~QUON_ILVR_K1_ENABLE);
  status = quon_write_ilvr_reg_locked(hw, QUON_ILVR_K1_CONFIG, k1);
  if (status != QUON_SUCCESS) return status;
  ZylDelayMicroseconds(kK1SettleUs);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL), ctrl_ext = quon_read_reg(hw, QUON_CTRL_EXT);
  quon_write_reg(hw, QUON_CTRL, (ctrl & ~QUON_CTRL_SPEED_MASK) | QUON_CTRL_FRCSPD);
  quon_write_reg(hw, QUON_CTRL_EXT, ctrl_ext | QUON_CTRL_EXT_SPD_BYPS);
  quon_write_flush(hw);
  ZylDelayMicroseconds(kK1SettleUs);
  quon_write_reg(hw, QUON_CTRL, ctrl);
  quon_write_reg(hw, QUON_CTRL_EXT, ctrl_ext);
  quon_write_flush(hw);
  ZylDelayMicroseconds(kK1SettleUs);
  return QUON_SUCCESS;
}

int32_t quon_k1_gig_workaround_svt(quon_hw *hw, bool link) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_d) return QUON_SUCCESS;
  bool k1 = quon_pelk8lan_of(hw)->k1_enabled;
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  if (link) {
    uint16_t value = 0;
    if (hw->phy.type == quon_phy_svt) {
      status = hw->phy.ops.read_reg_locked(hw, QUON_PHY_SPEC_STATUS, &value);
      if (status == QUON_SUCCESS && (value & QUON_SVT_PSSR_LINK_SPEED_MASK) == QUON_SVT_PSSR_LINK_1000) k1 = false;
    } else if (hw->phy.type == quon_phy_abrun_a) {
      status = hw->phy.ops.read_reg_locked(hw, QUON_ABRUN_STATUS2, &value);
      if (status == QUON_SUCCESS && (value & QUON_ABRUN_STATUS2_LINK_SPEED_MASK) == QUON_ABRUN_STATUS2_LINK_1000) k1 = false;
    }
    if (status == QUON_SUCCESS) status = hw->phy.ops.write_reg_locked(hw, kPhyK1Reg, kPhyK1LinkUp);
  } else {
    status = hw->phy.ops.write_reg_locked(hw, kPhyK1Reg, kPhyK1LinkDown);
  }
  if (status == QUON_SUCCESS) status = quon_configure_k1_pelk8lan(hw, k1);
  hw->phy.ops.release(hw);
  return status;
}

int32_t quon_k1_workaround_qmb(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_e) return QUON_SUCCESS;
  uint16_t status2 = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_ABRUN_STATUS2, &status2);
  if (status != QUON_SUCCESS) return status;
  if ((status2 & kQmbLinkMask) != kQmbLinkMask) return QUON_SUCCESS;
  uint32_t mac = quon_read_reg(hw, QUON_FEXTNVM4) & ~kFextnvm4BeaconMask;
  uint16_t lpi = 0;
  status = hw->phy.ops.read_reg(hw, QUON_SVT_LPI_CTRL, &lpi);
  if (status != QUON_SUCCESS) return status;
  if (status2 & kQmbSpeed1000) {
    mac |= kFextnvm4Beacon8;
    lpi &= (uint16_t)~kLpiPllShutdown;
    status = Modify(hw, kPhyPllClock, kPllGate, 0);
    if (status != QUON_SUCCESS) return status;
  } else {
    mac |= kFextnvm4Beacon16;
    lpi |= kLpiPllShutdown;
  }
  quon_write_reg(hw, QUON_FEXTNVM4, mac);
  return hw->phy.ops.write_reg(hw, QUON_SVT_LPI_CTRL, lpi);
}

int32_t quon_k1_workaround_nesko_pym(quon_hw *hw, bool link) {
  uint32_t m = quon_read_reg(hw, QUON_FEXTNVM6);
  uint32_t s = quon_read_reg(hw, QUON_STATUS);
  if (link && (s & QUON_STATUS_SPEED_1000)) {
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != QUON_SUCCESS) return status;
    uint16_t k1 = 0;
    status = quon_read_ilvr_reg_locked(hw, QUON_ILVR_K1_CONFIG, &k1);
    if (status == QUON_SUCCESS)
      status = quon_write_ilvr_reg_locked(hw, QUON_ILVR_K1_CONFIG, (uint16_t)(k1 & ~QUON_ILVR_K1_ENABLE));
    if (status == QUON_SUCCESS) {
      ZylDelayMicroseconds(kK1PymSettleUs);
      quon_write_reg(hw, QUON_FEXTNVM6, m | QUON_FEXTNVM6_K1_OFF_ENABLE);
      status = quon_write_ilvr_reg_locked(hw, QUON_ILVR_K1_CONFIG, k1);
    }
    hw->phy.ops.release(hw);
    return status;
  }
  m &= ~QUON_FEXTNVM6_K1_OFF_ENABLE;
  if (link && (!(s & QUON_STATUS_SPEED_100) || !(s & QUON_STATUS_FD))) {
    uint16_t inband = 0;
    int32_t status = hw->phy.ops.read_reg(hw, kPhyInbandCtrl, &inband);
    if (status != QUON_SUCCESS) return status;
    inband &= (uint16_t)~kInbandLinkMask;
    if (s & QUON_STATUS_SPEED_100) {
      inband |= kInband100;
      m &= ~QUON_FEXTNVM6_REQ_PLL_CLK;
    } else {
      inband |= kInband10;
      m |= QUON_FEXTNVM6_REQ_PLL_CLK;
    }
    status = hw->phy.ops.write_reg(hw, kPhyInbandCtrl, inband);
    if (status != QUON_SUCCESS) return status;
  }
  quon_write_reg(hw, QUON_FEXTNVM6, m);
  return QUON_SUCCESS;
}

int32_t quon_svt_phy_workarounds_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_d) return QUON_SUCCESS;
  quon_phy_info &phy = hw->phy;
  int32_t status;
  if (phy.type == quon_phy_abrun_a) {
    status = quon_set_mdio_slow_mode_svt(hw);
    if (status != QUON_SUCCESS) return status;
  }
  bool early_abrun = hw->revision_id == kSvtRegRev && phy.type == quon_phy_abrun_a &&
                     (phy.revision == 2 || phy.revision == 3);
  if (early_abrun) {
    for (const auto &pair : kSvtEmiPairs) {
      (void)phy.ops.write_reg(hw, QUON_PHY_EMI_ADDR, pair[0]);
      (void)phy.ops.write_reg(hw, QUON_PHY_EMI_DATA, pair[1]);
    }
  }
  if ((phy.type == quon_phy_abrun_a && (phy.revision == 1 || phy.revision == 2)) ||
      (phy.type == quon_phy_svt && phy.revision == 1)) {
    status = phy.ops.write_reg(hw, kSvtMseThreshold, kSvtMseThresholdValue);
    if (status != QUON_SUCCESS) return status;
    status = phy.ops.write_reg(hw, kSvtMseLinkDown, kSvtMseLinkDownValue);
    if (status != QUON_SUCCESS) return status;
  }
  if (phy.type == quon_phy_svt) {
    if (hw->revision_id < 3) {
      status = phy.ops.write_reg(hw, kSvtPreamble, kSvtPreambleValue);
      if (status != QUON_SUCCESS) return status;
      status = phy.ops.write_reg(hw, kSvtDspConfig, kSvtDspValue);
      if (status != QUON_SUCCESS) return status;
    }
    if (phy.revision < 2) {
      (void)quon_phy_sw_reset_generic(hw);
      (void)phy.ops.write_reg(hw, QUON_PHY_CONTROL, kSvtResetControl);
    }
  }
  if (early_abrun) {
    status = phy.ops.write_reg(hw, QUON_SVT_OEM_BITS, kSvtOemValue);
    if (status != QUON_SUCCESS) return status;
    status = phy.ops.write_reg(hw, QUON_SVT_OEM_BITS, kSvtOemValue);
    if (status != QUON_SUCCESS) return status;
  }
  status = phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  phy.addr = 1;
  status = quon_write_phy_reg_mdic(hw, QUON_PHY_PAGE_SELECT, 0);
  phy.ops.release(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_k1_gig_workaround_svt(hw, true);
  if (status != QUON_SUCCESS) return status;
  status = phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  uint16_t value = 0;
  status = phy.ops.read_reg_locked(hw, QUON_SVT_PORT_GEN_CFG, &value);
  if (status == QUON_SUCCESS) status = phy.ops.write_reg_locked(hw, QUON_SVT_PORT_GEN_CFG, (uint16_t)(value & 0x00FF));
  if (status == QUON_SUCCESS) status = quon_write_emi_reg_locked(hw, kEmiSvtLinkTiming, kEmiSvtLinkTimingValue);
  phy.ops.release(hw);
  return status;
}

int32_t quon_qmb_phy_workarounds_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_e) return QUON_SUCCESS;
  int32_t status = quon_set_mdio_slow_mode_svt(hw);
  if (status != QUON_SUCCESS) return status;
  status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_write_emi_reg_locked(hw, kEmiQmbPhyConfig, kEmiQmbPhyConfigValue);
  if (status == QUON_SUCCESS) status = quon_write_emi_reg_locked(hw, kEmiQmbTiming, kEmiQmbTimingValue);
  hw->phy.ops.release(hw);
  return status;
}

int32_t quon_svt_phy_tuning_workaround_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  const uint32_t regs[][2] = {{kSvtMseThreshold, kSvtMseThresholdValue},
                              {kSvtMseLinkDown, kSvtMseLinkDownValue},
                              {kSvtPreamble, kSvtPreambleValue},
                              {kSvtDspConfig, kSvtDspValue}};
  for (const auto &r : regs) {
    int32_t status = hw->phy.ops.write_reg(hw, r[0], (uint16_t)r[1]);
    if (status != QUON_SUCCESS) return status;
  }
  return QUON_SUCCESS;
}

int32_t quon_svt_phy_powerdown_workaround_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.type != quon_phy_abrun_a || hw->revision_id >= 3) return QUON_SUCCESS;
  return hw->phy.ops.write_reg(hw, QUON_SVT_OEM_BITS, kSvtPowerdownValue);
}

uint32_t quon_calc_rx_da_crc(const uint8_t address[6]) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < 6; ++i) {
    crc ^= address[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return ~crc;
}

int32_t quon_qmb_jumbo_workaround_pelk8lan(quon_hw *hw, bool enable) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_e && hw->mac.type != quon_pelk8lan_f) return QUON_SUCCESS;
  quon_phy_ops &ops = hw->phy.ops;
  uint16_t v = 0;
  (void)ops.read_reg(hw, kJumboTxDelay, &v);
  int32_t status = ops.write_reg(hw, kJumboTxDelay, (uint16_t)(v | kJumboTxDelayBit));
  if (status != QUON_SUCCESS) return status;
  if (enable) {
    for (uint32_t i = 0; i < (uint32_t)hw->mac.rx_addr_count + kExtraEntries; ++i) {
      bool low_bank = i < QUON_RA_LOW_ENTRIES;
      uint32_t high = quon_read_reg(hw, (low_bank ? QUON_RAH0 : QUON_RAH_HIGH) + QUON_RA_STRIDE * i);
      if (!(high & QUON_RAH_AV)) continue;
      uint32_t low = quon_read_reg(hw, (low_bank ? QUON_RAL_LOW : (QUON_RAL_HIGH-QUON_RA_STRIDE*QUON_RA_LOW_ENTRIES)) + QUON_RA_STRIDE * i);
      uint8_t address[6] = {(uint8_t)low,  (uint8_t)(low >> 8), (uint8_t)(low >> 16), (uint8_t)(low >> 24),
                            (uint8_t)high, (uint8_t)(high >> 8)};
      quon_write_reg_array(hw, QUON_PLL_CLOCK_GATE_PELK8, i, quon_calc_rx_da_crc(address));
    }
    quon_copy_rx_addrs_to_phy_pelk8lan(hw);
  }
  uint32_t ffltcol = quon_read_reg(hw, QUON_FFLT_COL_CTRL);
  ffltcol = enable ? (ffltcol & ~(1u << 14)) | (0x7u << 15) : ffltcol & ~(0xFu << 14);
  quon_write_reg(hw, QUON_FFLT_COL_CTRL, ffltcol);
  uint32_t rctl = quon_read_reg(hw, QUON_RCTL);
  quon_write_reg(hw, QUON_RCTL, enable ? rctl | QUON_RCTL_SECRC : rctl & ~QUON_RCTL_SECRC);
  status = ModifyIlvr(hw, QUON_ILVR_CTRL_OFFSET, QUON_ILVR_CTRL_OFFSET_DIAG, enable ? QUON_ILVR_CTRL_OFFSET_DIAG : 0);
  if (status != QUON_SUCCESS) return status;
  status = ModifyIlvr(hw, QUON_ILVR_HD_CTRL, 0x0F00, 0x0B00);
  if (status != QUON_SUCCESS) return status;
  struct Step {
    uint32_t offset;
    uint16_t clear, on, off;
  };
  const Step steps[] = {
      {kPhyRxConfig, 0x7Fu << 5, 0x37u << 5, 0},
      {QUON_SVT_KMRN_MODE, 1u << 13, 0, 1u << 13},
      {kPhyFifoControl, 0x3FFu << 2, 0x1Au << 2, 0x08u << 2},
      {kPhyTxPtrGap, 0xFFFF, 0xF100, 0x7E00},
      {kPhyPllClock, 1u << 10, 1u << 10, 0},
  };
  for (const Step &s : steps) {
    uint16_t value = 0;
    (void)ops.read_reg(hw, s.offset, &value);
    status = ops.write_reg(hw, s.offset, (uint16_t)((value & ~s.clear) | (enable ? s.on : s.off)));
    if (status != QUON_SUCCESS) return status;
  }
  return ops.write_reg(hw, kJumboTxDelay, (uint16_t)(v & ~kJumboTxDelayBit));
}

