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

// Applied three times in quon_configure_k1_pelk8lan: after the K1 write, while the speed is
// forced, and after it is restored, 60 microseconds in all.
constexpr uint32_t kK1SettleUs = 20;
constexpr uint32_t kK1PymSettleUs = 10;
constexpr uint16_t kSvtRegRev = 2;
// EMI settings of the early abrun PHYs, written as address and data through
// the EMI pair without checking each write.
constexpr uint16_t kSvtEmiPairs[][2] = {
    {0x8823, 0x0018},
    {0x8824, 0x0016},
    {0x8825, 0x001A},
    {0x888C, 0x0007},
    {0x888D, 0x0007},
    {0x888E, 0x0007},
    {0x8827, 0x0001},
    {0x8835, 0x0001},
    {0x8834, 0x0001},
    {0x8833, 0x0002},
};
// The svt PHY's PHY control after its software reset: autonegotiation,
// full duplex, the gigabit speed bits.
constexpr uint16_t kSvtResetControl =
    QUON_MII_CR_SPEED_100 | QUON_MII_CR_AUTO_NEG_EN | QUON_MII_CR_FULL_DUPLEX | QUON_MII_CR_SPEED_1000;
// Receive address entries beyond rx_addr_count that the jumbo preparation goes through as well;
// entries without the valid bit are skipped there.
constexpr uint32_t kExtraEntries = 4;
constexpr uint32_t kCrcInitial = 0xFFFFFFFFu, kCrcPolynomial = 0xEDB88320u;  // reflected CRC-32

// The write is skipped when the read fails, so a made-up value never reaches the interconnect. As
// in the MAC helper, set bits win over clear bits.
int32_t ModifyIlvr(quon_hw *hw, uint32_t offset, uint16_t clear, uint16_t set) {
  uint16_t value = 0;
  int32_t status = quon_read_ilvr_reg_generic(hw, offset, &value);
  if (status != QUON_SUCCESS) return status;
  return quon_write_ilvr_reg_generic(hw, offset, (uint16_t)((value & ~clear) | set));
}

}  // namespace

// Runs with the PHY lock already held, since it uses the locked interconnect accessors. The new K1
// setting is written first; then the MAC's speed is forced for a moment and put back so that the
// change takes effect.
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
  // Both registers are changed from the values saved just above, so the originals can be put back
  // exactly. The flush makes sure that the forced state has reached the device before its time is
  // counted.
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
  // A local copy: it is turned off below for a gigabit link, while the record keeps the configured
  // value for the next change.
  bool k1 = quon_pelk8lan_of(hw)->k1_enabled;
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  if (link) {
    uint16_t value = 0;
    // The two PHY types report their speed in different registers. If the type is neither of them,
    // K1 keeps the configured setting even with the link up.
    if (hw->phy.type == quon_phy_svt) {
      status = hw->phy.ops.read_reg_locked(hw, QUON_PHY_SPEC_STATUS, &value);
      if (status == QUON_SUCCESS && (value & QUON_SVT_PSSR_LINK_SPEED_MASK) == QUON_SVT_PSSR_LINK_1000) k1 = false;
    } else if (hw->phy.type == quon_phy_abrun_a) {
      status = hw->phy.ops.read_reg_locked(hw, QUON_ABRUN_STATUS2, &value);
      if (status == QUON_SUCCESS && (value & QUON_ABRUN_STATUS2_LINK_SPEED_MASK) == QUON_ABRUN_STATUS2_LINK_1000)
        k1 = false;
    }
    if (status == QUON_SUCCESS)
      status = hw->phy.ops.write_reg_locked(hw, QUON_PHY_ILVR_DIAG, QUON_PHY_ILVR_DIAG_K1_LINK_UP);
  } else {
    status = hw->phy.ops.write_reg_locked(hw, QUON_PHY_ILVR_DIAG, QUON_PHY_ILVR_DIAG_K1_LINK_DOWN);
  }
  // Reached for both link states but skipped after a failed access, so K1 is not switched on a
  // speed that could not be read.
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
  constexpr uint16_t kLinkResolved = QUON_ABRUN_STATUS2_RESOLVED | QUON_ABRUN_STATUS2_LINK_UP;
  // Both bits are required, since the speed is not meaningful until it is resolved. Otherwise the
  // method leaves with the old settings in place.
  if ((status2 & kLinkResolved) != kLinkResolved) return QUON_SUCCESS;
  // The MAC value is prepared here but written only once the PHY accesses before it have
  // succeeded, so an early error leaves the MAC register as it was.
  uint32_t mac = quon_read_reg(hw, QUON_FEXTNVM4) & ~QUON_FEXTNVM4_BEACON_MASK;
  uint16_t lpi = 0;
  status = hw->phy.ops.read_reg(hw, QUON_SVT_LPI_CTRL, &lpi);
  if (status != QUON_SUCCESS) return status;
  // At 1000 Mb/s the short beacon goes with PLL shutdown off and the clock gate bit cleared; at
  // lower speeds the long beacon goes with PLL shutdown on.
  if (status2 & QUON_ABRUN_STATUS2_SPEED_1000) {
    mac |= QUON_FEXTNVM4_BEACON_8;
    lpi &= (uint16_t)~QUON_LPI_CTRL_PLL_SHUTDOWN;
    status = quon_modify_phy_reg(hw, QUON_SVT_PLL_CLOCK, QUON_SVT_PLL_CLOCK_GATE, 0);
    if (status != QUON_SUCCESS) return status;
  } else {
    mac |= QUON_FEXTNVM4_BEACON_16;
    lpi |= QUON_LPI_CTRL_PLL_SHUTDOWN;
  }
  quon_write_reg(hw, QUON_FEXTNVM4, mac);
  return hw->phy.ops.write_reg(hw, QUON_SVT_LPI_CTRL, lpi);
}

int32_t quon_k1_workaround_nesko_pym(quon_hw *hw, bool link) {
  uint32_t m = quon_read_reg(hw, QUON_FEXTNVM6);
  uint32_t s = quon_read_reg(hw, QUON_STATUS);
  // The gigabit case turns K1 off, waits, sets the MAC bit and then restores the K1 value read
  // before, so the MAC bit changes only while K1 is off. It ends here and does not reach the code
  // for slower links.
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
  // Cleared for every state except a gigabit link, including no link at all.
  m &= ~QUON_FEXTNVM6_K1_OFF_ENABLE;
  // True for a link that is anything but 100 Mb/s full duplex. For example, 100 half and 10 full
  // both enter, while 100 full and no link go straight to the final write with the in-band
  // register unchanged.
  if (link && (!(s & QUON_STATUS_SPEED_100) || !(s & QUON_STATUS_FD))) {
    uint16_t inband = 0;
    int32_t status = hw->phy.ops.read_reg(hw, QUON_SVT_INBAND_CTRL, &inband);
    if (status != QUON_SUCCESS) return status;
    inband &= (uint16_t)~QUON_SVT_INBAND_LINK_MASK;
    if (s & QUON_STATUS_SPEED_100) {
      inband |= QUON_SVT_INBAND_LINK_100;
      m &= ~QUON_FEXTNVM6_REQ_PLL_CLK;
    } else {
      inband |= QUON_SVT_INBAND_LINK_10;
      m |= QUON_FEXTNVM6_REQ_PLL_CLK;
    }
    status = hw->phy.ops.write_reg(hw, QUON_SVT_INBAND_CTRL, inband);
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
    // Slow mode is set before any other access to this PHY, so the writes that follow already run
    // with it.
    status = quon_set_mdio_slow_mode_svt(hw);
    if (status != QUON_SUCCESS) return status;
  }
  // Both the MAC's and the PHY's revision must match. The result is used twice: for the table
  // here, and for the restart of autonegotiation near the end.
  bool early_abrun = hw->revision_id == kSvtRegRev && phy.type == quon_phy_abrun_a &&
                     (phy.revision == 2 || phy.revision == 3);
  if (early_abrun) {
    for (const auto &pair : kSvtEmiPairs) {
      (void)phy.ops.write_reg(hw, QUON_ABRUN_EMI_ADDR, pair[0]);
      (void)phy.ops.write_reg(hw, QUON_ABRUN_EMI_DATA, pair[1]);
    }
  }
  // Revision 3 of quon_phy_abrun_a belongs to the early group above but not to this one, so the
  // two conditions cannot be merged.
  if ((phy.type == quon_phy_abrun_a && (phy.revision == 1 || phy.revision == 2)) ||
      (phy.type == quon_phy_svt && phy.revision == 1)) {
    status = phy.ops.write_reg(hw, QUON_SVT_MSE_THRESHOLD, QUON_SVT_MSE_THRESHOLD_VALUE);
    if (status != QUON_SUCCESS) return status;
    status = phy.ops.write_reg(hw, QUON_SVT_LINK_CTRL, QUON_SVT_LINK_CTRL_TUNING);
    if (status != QUON_SUCCESS) return status;
  }
  if (phy.type == quon_phy_svt) {
    if (hw->revision_id < 3) {
      status = phy.ops.write_reg(hw, QUON_SVT_PREAMBLE, QUON_SVT_PREAMBLE_VALUE);
      if (status != QUON_SUCCESS) return status;
      status = phy.ops.write_reg(hw, QUON_SVT_DSP_CONFIG, QUON_SVT_DSP_CONFIG_VALUE);
      if (status != QUON_SUCCESS) return status;
    }
    // The software reset drops the PHY's control settings, so the control register is written
    // again directly after it.
    if (phy.revision < 2) {
      (void)quon_phy_sw_reset_generic(hw);
      (void)phy.ops.write_reg(hw, QUON_PHY_CONTROL, kSvtResetControl);
    }
  }
  if (early_abrun) {
    // The restart is written twice in a row on purpose; the pair is to be kept together.
    status = phy.ops.write_reg(hw, QUON_SVT_OEM_BITS, QUON_OEM_BITS_RESTART_AN);
    if (status != QUON_SUCCESS) return status;
    status = phy.ops.write_reg(hw, QUON_SVT_OEM_BITS, QUON_OEM_BITS_RESTART_AN);
    if (status != QUON_SUCCESS) return status;
  }
  status = phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  // The address is set and page 0 selected with the lock held, so that no other access falls
  // between the two.
  phy.addr = 1;
  status = quon_write_phy_reg_mdic(hw, QUON_PHY_PAGE_SELECT, 0);
  phy.ops.release(hw);
  if (status != QUON_SUCCESS) return status;
  // Told that the link is up, it looks at the PHY's speed and turns K1 off only at 1000 Mb/s. It
  // takes the lock itself, hence the release before the call and the new acquire after it.
  status = quon_k1_gig_workaround_svt(hw, true);
  if (status != QUON_SUCCESS) return status;
  status = phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  uint16_t value = 0;
  status = phy.ops.read_reg_locked(hw, QUON_SVT_PORT_GEN_CFG, &value);
  if (status == QUON_SUCCESS)
    status = phy.ops.write_reg_locked(hw, QUON_SVT_PORT_GEN_CFG, (uint16_t)(value & ~QUON_PORT_GEN_CFG_SVT_CLEAR));
  if (status == QUON_SUCCESS)
    status = quon_write_emi_reg_locked(hw, QUON_EMI_SVT_LINK_TIMING, QUON_EMI_SVT_LINK_TIMING_VALUE);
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
  // Both writes share one hold of the lock. The second is skipped if the first fails, and the lock
  // is released either way.
  status = quon_write_emi_reg_locked(hw, QUON_EMI_QMB_PHY_CONFIG, QUON_EMI_QMB_PHY_CONFIG_VALUE);
  if (status == QUON_SUCCESS) status = quon_write_emi_reg_locked(hw, QUON_EMI_QMB_TIMING, QUON_EMI_QMB_TIMING_VALUE);
  hw->phy.ops.release(hw);
  return status;
}

int32_t quon_svt_phy_tuning_workaround_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  const uint32_t regs[][2] = {{QUON_SVT_MSE_THRESHOLD, QUON_SVT_MSE_THRESHOLD_VALUE},
                              {QUON_SVT_LINK_CTRL, QUON_SVT_LINK_CTRL_TUNING},
                              {QUON_SVT_PREAMBLE, QUON_SVT_PREAMBLE_VALUE},
                              {QUON_SVT_DSP_CONFIG, QUON_SVT_DSP_CONFIG_VALUE}};
  // Written in table order, stopping at the first failure; earlier writes are not undone.
  for (const auto &r : regs) {
    int32_t status = hw->phy.ops.write_reg(hw, r[0], (uint16_t)r[1]);
    if (status != QUON_SUCCESS) return status;
  }
  return QUON_SUCCESS;
}

int32_t quon_svt_phy_powerdown_workaround_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // Success is returned when the work-around does not apply, so callers need not test the PHY or
  // the revision.
  if (hw->phy.type != quon_phy_abrun_a || hw->revision_id >= 3) return QUON_SUCCESS;
  return hw->phy.ops.write_reg(hw, QUON_SVT_OEM_BITS,
                               QUON_OEM_BITS_RESTART_AN | QUON_OEM_BITS_GBE_DISABLE | QUON_OEM_BITS_LPLU);
}

// Standard reflected CRC-32 over the six address bytes, in the order they go on the wire, with the
// result inverted at the end. If the first byte is 0x01, the start value becomes 0xFFFFFFFE; bit
// one shifts it to 0x7FFFFFFF, and bit two shifts again and applies the polynomial, giving
// 0xD2477CDF.
uint32_t quon_calc_rx_da_crc(const uint8_t address[6]) {
  QUON_TRACE();
  uint32_t crc = kCrcInitial;
  for (int i = 0; i < 6; ++i) {
    crc ^= address[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kCrcPolynomial : 0);
  }
  return ~crc;
}

int32_t quon_qmb_jumbo_workaround_pelk8lan(quon_hw *hw, bool enable) {
  QUON_TRACE();
  if (hw->mac.type != quon_pelk8lan_e && hw->mac.type != quon_pelk8lan_f) return QUON_SUCCESS;
  quon_phy_ops &ops = hw->phy.ops;
  uint16_t v = 0;
  (void)ops.read_reg(hw, QUON_SVT_JUMBO_TX_DELAY, &v);
  // The hold bit is set before anything else changes and cleared by the last write of the method,
  // so the transmit path stays held while MAC and PHY disagree about frame size. An error in
  // between returns with the bit still set.
  int32_t status = ops.write_reg(hw, QUON_SVT_JUMBO_TX_DELAY, (uint16_t)(v | QUON_SVT_JUMBO_TX_DELAY_HOLD));
  if (status != QUON_SUCCESS) return status;
  if (enable) {
    for (uint32_t i = 0; i < (uint32_t)hw->mac.rx_addr_count + kExtraEntries; ++i) {
      uint32_t high = quon_read_reg(hw, QUON_RAH(i));
      // Only entries marked valid get a checksum; for the others the CRC register is left as it
      // is.
      if (!(high & QUON_RAH_AV)) continue;
      uint32_t low = quon_read_reg(hw, QUON_RAL(i));
      // The low register holds the first four bytes, lowest byte first, and the high register the
      // last two. A low value of 0x44332211 with 0x6655 in the lower half of the high one gives 11
      // 22 33 44 55 66.
      uint8_t address[6] = {(uint8_t)low,  (uint8_t)(low >> 8), (uint8_t)(low >> 16), (uint8_t)(low >> 24),
                            (uint8_t)high, (uint8_t)(high >> 8)};
      quon_write_reg_array(hw, QUON_RA_CRC_PELK8, i, quon_calc_rx_da_crc(address));
    }
    // The PHY gets its copy of the addresses once the MAC's checksums are in place.
    quon_copy_rx_addrs_to_phy_pelk8lan(hw);
  }
  uint32_t ffltcol = quon_read_reg(hw, QUON_FFLT_COL_CTRL);
  ffltcol &= ~QUON_FFLT_COL_CTRL_JUMBO_MASK;
  if (enable) ffltcol |= QUON_FFLT_COL_CTRL_JUMBO;
  quon_write_reg(hw, QUON_FFLT_COL_CTRL, ffltcol);
  uint32_t rctl = quon_read_reg(hw, QUON_RCTL);
  // CRC stripping follows the jumbo setting in both directions, so disabling jumbo frames also
  // clears the bit if it was set elsewhere.
  quon_write_reg(hw, QUON_RCTL, enable ? rctl | QUON_RCTL_SECRC : rctl & ~QUON_RCTL_SECRC);
  status = ModifyIlvr(hw, QUON_ILVR_CTRL_OFFSET, QUON_ILVR_CTRL_OFFSET_DIAG, enable ? QUON_ILVR_CTRL_OFFSET_DIAG : 0);
  if (status != QUON_SUCCESS) return status;
  // Unlike the step before, this one writes the same value whether jumbo frames are being enabled
  // or disabled.
  status = ModifyIlvr(hw, QUON_ILVR_HD_CTRL, QUON_ILVR_HD_CTRL_JUMBO_MASK, QUON_ILVR_HD_CTRL_JUMBO);
  if (status != QUON_SUCCESS) return status;
  struct Step {
    uint32_t offset;
    uint16_t clear, on, off;
  };
  // One table serves both directions: the clear mask removes the old field, then either the on or
  // the off value goes in. For the transmit pointer gap the mask 0xFFFF replaces the whole
  // register.
  const Step steps[] = {
      {QUON_SVT_CV_SMB_CTRL, QUON_CV_SMB_CTRL_JUMBO_MASK, QUON_CV_SMB_CTRL_JUMBO, 0},
      {QUON_SVT_KMRN_MODE, QUON_KMRN_MODE_JUMBO_OFF, 0, QUON_KMRN_MODE_JUMBO_OFF},
      {QUON_SVT_FIFO_CTRL, QUON_SVT_FIFO_CTRL_JUMBO_MASK, QUON_SVT_FIFO_CTRL_JUMBO, QUON_SVT_FIFO_CTRL_STANDARD},
      {QUON_SVT_TX_PTR_GAP, 0xFFFF, QUON_SVT_TX_PTR_GAP_JUMBO, QUON_SVT_TX_PTR_GAP_STANDARD},
      {QUON_SVT_PLL_CLOCK, QUON_SVT_PLL_CLOCK_JUMBO, QUON_SVT_PLL_CLOCK_JUMBO, 0},
  };
  for (const Step &s : steps) {
    uint16_t value = 0;
    (void)ops.read_reg(hw, s.offset, &value);
    status = ops.write_reg(hw, s.offset, (uint16_t)((value & ~s.clear) | (enable ? s.on : s.off)));
    if (status != QUON_SUCCESS) return status;
  }
  // Uses the value read at the start with the hold bit removed, so the other bits of the register
  // return to what they were.
  return ops.write_reg(hw, QUON_SVT_JUMBO_TX_DELAY, (uint16_t)(v & ~QUON_SVT_JUMBO_TX_DELAY_HOLD));
}
