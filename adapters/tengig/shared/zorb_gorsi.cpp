// The gorsi generation: its analog block, resets, link control, medium,
// pool bits of its 16 receive addresses, the VLAN pool index table, module
// EEPROM reads through a PHY of type 7, physical layers, LAN id, relaxed
// ordering, completion timeout, flow control and packet-buffer split.
#include "adapters/tengig/shared/zorb_gorsi.h"

#include "adapters/tengig/shared/zorb_bolsk.h"
#include "adapters/tengig/shared/zorb_phy.h"

namespace {

// Ten polls, each after 1 microsecond, so a reset is given up after roughly 10 microseconds.
constexpr uint32_t kResetPolls = 10;
constexpr uint32_t kResetSettleMs = 50;
constexpr uint32_t kRev0ResetPasses = 10;

constexpr uint32_t kAnalogSettleUs = 10;
constexpr uint32_t kAnalogLanes[] = {ZORB_ANALOG_GORSI_LANE_10G, ZORB_ANALOG_GORSI_LANE_1G, ZORB_ANALOG_GORSI_LANE_AN};

// 45 polls at 100 ms allow about 4.5 seconds for autonegotiation.
constexpr uint32_t kAnPolls = 45;
constexpr uint32_t kAnPollMs = 100;
constexpr uint32_t kLinkSettleMs = 50;
// 90 polls at kAnPollMs make a waiting link check last up to about 9 seconds for each link test.
constexpr uint32_t kLinkPolls = 90;
constexpr uint32_t kReadyPolls = 50;

constexpr uint32_t kVlanMax = 4095;

// 100 polls at 10 ms limit a module read to about one second, during which the semaphore stays
// held.
constexpr uint32_t kPhyI2cPolls = 100;
constexpr uint32_t kPhyI2cPollMs = 10;
constexpr uint16_t kReadyDevice = 0x150B;

constexpr uint32_t kRelaxedQueues = 16;

// The weighted sizes average to the equal one: (0x14000 + 0xC000) / 2 = 0x10000. Four large and
// four small buffers therefore take the same total as eight equal ones, which must still hold if a
// size is changed.
constexpr uint32_t kRxPbEqual = 0x10000;
constexpr uint32_t kRxPbWeightedHigh = 0x14000;
constexpr uint32_t kRxPbWeightedLow = 0xC000;
constexpr uint32_t kTxPbSize = 0xA000;


// Caps the queue loops at 16, even if the configured queue maximum is larger.
uint32_t Min16(uint32_t n) { return n < kRelaxedQueues ? n : kRelaxedQueues; }

// Prefers the value kept by KeepLinkControl, since zorb_setup_mac_link_gorsi may since have
// removed speeds from the live register. Before the first reset has stored one, the live register
// is used.
uint32_t SavedOrCurrentAutoc(zorb_hw *hw) {
  return hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : ZORB_READ_REG(hw, ZORB_AUTOC);
}

// One device reset; false when the reset bit never clears.
bool DeviceReset(zorb_hw *hw, const char *caller) {
  ZORB_WRITE_REG(hw, ZORB_CTRL, ZORB_READ_REG(hw, ZORB_CTRL) | ZORB_CTRL_RST);
  // The flush pushes the posted write out to the device, so the polling delay starts after the
  // reset request has gone out.
  ZORB_WRITE_FLUSH(hw);
  for (uint32_t i = 0; i < kResetPolls; ++i) {
    ZylDelayMicroseconds(1);
    if ((ZORB_READ_REG(hw, ZORB_CTRL) & ZORB_CTRL_RST) == 0) return true;
  }
  ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Reset polling failed to complete.\n", caller);
  return false;
}

// After a reset: the link control the first reset saw comes back.
void KeepLinkControl(zorb_hw *hw) {
  ZORB_WRITE_REG(hw, ZORB_RESET_CLEAR_GORSI, ZORB_READ_REG(hw, ZORB_RESET_CLEAR_GORSI) & ~ZORB_RESET_CLEAR_GORSI_BITS);
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  // The first call records the register and later calls put it back. This undoes speed limits set
  // between resets, and the saved value also feeds the link capability lookup.
  if (!hw->mac.orig_link_settings_stored) {
    hw->mac.orig_autoc = autoc;
    hw->mac.orig_link_settings_stored = true;
  } else if (autoc != hw->mac.orig_autoc) {
    ZORB_WRITE_REG(hw, ZORB_AUTOC, hw->mac.orig_autoc);
  }
}

uint32_t CopperLayers(zorb_hw *hw) {
  // Starting at zero means that a read which stores nothing reports no layers.
  uint16_t ext = 0;
  (void)zorb_read_phy_reg(hw, ZORB_MDIO_PHY_EXT_ABILITY, ZORB_MDIO_PMA_PMD_DEV_TYPE, &ext);
  uint32_t layers = 0;
  if ((ext & ZORB_MDIO_PHY_10GBASET_ABILITY) != 0) layers |= ZORB_PHYSICAL_LAYER_10GBASE_T;
  if ((ext & ZORB_MDIO_PHY_1000BASET_ABILITY) != 0) layers |= ZORB_PHYSICAL_LAYER_1000BASE_T;
  if ((ext & ZORB_MDIO_PHY_100BASETX_ABILITY) != 0) layers |= ZORB_PHYSICAL_LAYER_100BASE_TX;
  return layers;
}

// Maps a PCI device id to its medium; an id without a row is reported as unknown.
struct MediaRow {
  uint16_t device_id;
  zorb_media_type media;
};
constexpr MediaRow kMedia[] = {
    {.device_id = 0x10B6, .media = zorb_media_type_backplane}, {.device_id = 0x1508, .media = zorb_media_type_backplane},
    {.device_id = 0x10C6, .media = zorb_media_type_fiber},     {.device_id = 0x10C7, .media = zorb_media_type_fiber},
    {.device_id = 0x10DB, .media = zorb_media_type_fiber},     {.device_id = 0x10E1, .media = zorb_media_type_fiber},
    {.device_id = 0x10F1, .media = zorb_media_type_fiber},     {.device_id = 0x10F4, .media = zorb_media_type_fiber},
    {.device_id = 0x10C8, .media = zorb_media_type_copper},    {.device_id = 0x150B, .media = zorb_media_type_copper},
    {.device_id = 0x10DD, .media = zorb_media_type_cx4},       {.device_id = 0x10EC, .media = zorb_media_type_cx4},
};

// Fixed physical layer for certain device ids. A match replaces whatever the link mode or the
// module type suggested.
struct LayerRow {
  uint16_t device_id;
  uint32_t layers;
};
constexpr LayerRow kDeviceLayers[] = {
    {.device_id = 0x10C6, .layers = ZORB_PHYSICAL_LAYER_10GBASE_SR},
    {.device_id = 0x10C7, .layers = ZORB_PHYSICAL_LAYER_10GBASE_SR},
    {.device_id = 0x10E1, .layers = ZORB_PHYSICAL_LAYER_10GBASE_SR},
    {.device_id = 0x10F1, .layers = ZORB_PHYSICAL_LAYER_SFP_PLUS_CU},
    {.device_id = 0x10F4, .layers = ZORB_PHYSICAL_LAYER_10GBASE_LR},
};

}  // namespace

// ------------------------------------------------------------ analog block
int32_t zorb_read_analog_reg8_gorsi(zorb_hw *hw, uint32_t reg, uint8_t *value) {
  ZORB_ENTER("zorb_read_analog_reg8_gorsi");
  // One register serves as command and result: the register number goes in with the read flag, and
  // after the settle time the value is in the low eight bits. Nothing else may use the register in
  // between.
  ZORB_WRITE_REG(hw, ZORB_ANALOG_GORSI, (reg << ZORB_ANALOG_REG_SHIFT) | ZORB_ANALOG_READ);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kAnalogSettleUs);
  *value = (uint8_t)ZORB_READ_REG(hw, ZORB_ANALOG_GORSI);
  return ZORB_SUCCESS;
}

int32_t zorb_write_analog_reg8_gorsi(zorb_hw *hw, uint32_t reg, uint8_t value) {
  ZORB_ENTER("zorb_write_analog_reg8_gorsi");
  // The same command layout as a read, with the data in the low byte and no read flag.
  ZORB_WRITE_REG(hw, ZORB_ANALOG_GORSI, (reg << ZORB_ANALOG_REG_SHIFT) | value);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kAnalogSettleUs);
  return ZORB_SUCCESS;
}

// ------------------------------------------------------------ resets
int32_t zorb_reset_hw_rev_0_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_hw_rev_0_gorsi");
  // The adapter must be stopped before a reset; if that fails, nothing further is touched.
  int32_t status = zorb_stop_adapter(hw);
  if (status != ZORB_SUCCESS) return status;
  if (hw->phy.ops.reset != nullptr) (void)hw->phy.ops.reset(hw);
  // All ten passes run even if one fails. A failure is remembered in status, and a later good pass
  // does not clear it.
  for (uint32_t pass = 0; pass < kRev0ResetPasses; ++pass) {
    (void)zorb_disable_pcie_master(hw);
    if (!DeviceReset(hw, "zorb_reset_hw_rev_0_gorsi")) status = ZORB_ERR_RESET_FAILED;
  }
  ZylDelayMilliseconds(kResetSettleMs);
  // The flag asks for one extra reset and is cleared here, so the next call does not repeat it.
  if ((hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED) != 0) {
    hw->mac.flags &= (uint8_t)~ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
    if (!DeviceReset(hw, "zorb_reset_hw_rev_0_gorsi")) status = ZORB_ERR_RESET_FAILED;
    ZylDelayMilliseconds(kResetSettleMs);
  }
  KeepLinkControl(hw);
  (void)zorb_get_mac_addr(hw, hw->mac.perm_addr);
  return status;
}

int32_t zorb_reset_hw_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_hw_gorsi");
  int32_t status = zorb_stop_adapter(hw);
  if (status != ZORB_SUCCESS) return status;
  // Power the analog block up: the power-down bit, then the lanes.
  uint8_t analog = 0;
  (void)zorb_read_analog_reg8_gorsi(hw, ZORB_ANALOG_GORSI_LOOPBACK_POWER, &analog);
  // The power-down bit is cleared by read, modify and write, so the other bits of the analog
  // register survive.
  if ((analog & ZORB_ANALOG_GORSI_POWER_DOWN) != 0) {
    (void)zorb_read_analog_reg8_gorsi(hw, ZORB_ANALOG_GORSI_LOOPBACK_POWER, &analog);
    (void)zorb_write_analog_reg8_gorsi(hw, ZORB_ANALOG_GORSI_LOOPBACK_POWER,
                                       (uint8_t)(analog & ~ZORB_ANALOG_GORSI_POWER_DOWN));
  }
  for (uint32_t lane : kAnalogLanes) {
    (void)zorb_read_analog_reg8_gorsi(hw, lane, &analog);
    (void)zorb_write_analog_reg8_gorsi(hw, lane, (uint8_t)(analog & ~ZORB_ANALOG_GORSI_LANE_HIGH));
  }
  // init has to run before reset, because zorb_init_phy_ops_gorsi can install a different reset
  // routine for the PHY. That is why the pointer is tested only after init returns.
  if (!hw->phy.reset_disable) {
    if (hw->phy.ops.init != nullptr) (void)hw->phy.ops.init(hw);
    if (hw->phy.ops.reset != nullptr) (void)hw->phy.ops.reset(hw);
  }
  // Runs once, or twice when a double reset is requested. The flag is cleared before the second
  // pass, so the loop always ends.
  do {
    if (!DeviceReset(hw, "zorb_reset_hw_gorsi")) status = ZORB_ERR_RESET_FAILED;
    ZylDelayMilliseconds(kResetSettleMs);
    if ((hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED) == 0) break;
    hw->mac.flags &= (uint8_t)~ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
  } while (true);
  // Follows the last reset, which may have changed the link register. The permanent address is
  // read next, before zorb_init_rx_addrs can write an override into entry 0. A failed reset does
  // not skip these steps; it only shows in the returned status.
  KeepLinkControl(hw);
  (void)zorb_get_mac_addr(hw, hw->mac.perm_addr);
  (void)zorb_init_rx_addrs(hw);
  return status;
}

// ------------------------------------------------------------ start, PHY
int32_t zorb_init_phy_ops_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_phy_ops_gorsi");
  // Identification comes first, as the PHY type drives every choice below, including the media
  // type.
  if (hw->phy.ops.identify != nullptr) (void)hw->phy.ops.identify(hw);
  if (zorb_get_media_type(hw) == zorb_media_type_copper) {
    // Replaces the backplane link routines set by zorb_install_ops_gorsi, so that call has to come
    // before this one.
    hw->mac.ops.setup_link = zorb_setup_copper_link_gorsi;
    hw->mac.ops.get_link_capabilities = zorb_get_copper_link_capabilities_generic;
  }
  if (hw->phy.type == zorb_phy_tnx) {
    hw->phy.ops.setup_link = zorb_setup_phy_link_tnx;
    hw->phy.ops.check_link = zorb_check_phy_link_tnx;
    hw->phy.ops.get_firmware_version = zorb_get_phy_firmware_version_tnx;
    return ZORB_SUCCESS;
  }
  if (hw->phy.type != zorb_phy_nl) return ZORB_SUCCESS;
  // The reset routine is installed before the module is examined and therefore stays in place when
  // the checks below fail.
  hw->phy.ops.reset = zorb_reset_phy_nl;
  int32_t status = hw->phy.ops.identify_sfp != nullptr ? hw->phy.ops.identify_sfp(hw) : ZORB_NOT_IMPLEMENTED;
  if (status != ZORB_SUCCESS) return status;
  if (hw->phy.sfp_type == zorb_sfp_type_unknown) return ZORB_ERR_SFP_NOT_SUPPORTED;
  // The offsets themselves are not used. The lookup only shows whether an init sequence exists for
  // this module, and without one the module is refused.
  uint16_t list = 0, data = 0;
  if (zorb_get_sfp_init_sequence_offsets(hw, &list, &data) != ZORB_SUCCESS) return ZORB_ERR_SFP_NOT_SUPPORTED;
  return ZORB_SUCCESS;
}

void zorb_pcie_timeout_setup_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_pcie_timeout_setup_gorsi");
  uint32_t control = ZORB_READ_REG(hw, ZORB_GCR);
  // A timeout that is already set is kept. Otherwise it is chosen by capability: version 2 devices
  // take 16 ms through PCI configuration space, older ones 10 ms in this register.
  if ((control & ZORB_GCR_CMPL_TMOUT_MASK) == 0) {
    if ((control & ZORB_GCR_CAP_VER2) != 0) {
      uint16_t word = ZylReadAdapterPciConfig16(hw->back, ZORB_PCIE_DEVICE_CONTROL2);
      (void)ZylWriteAdapterPciConfig16(hw->back, ZORB_PCIE_DEVICE_CONTROL2,
                                       (uint16_t)(word | ZORB_PCIE_DEVICE_CONTROL2_16MS));
    } else {
      control |= ZORB_GCR_CMPL_TMOUT_10MS;
    }
  }
  // Resend is switched off on every path, also when the timeout itself was left alone.
  ZORB_WRITE_REG(hw, ZORB_GCR, control & ~ZORB_GCR_CMPL_TMOUT_RESEND);
}

int32_t zorb_start_hw_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_start_hw_gorsi");
  int32_t status = zorb_start_hw_generic(hw);
  // Relaxed ordering is turned off for the first 16 queues at most, whatever status the generic
  // start returned. Only the completion timeout depends on success.
  for (uint32_t i = 0; i < Min16(hw->mac.max_tx_queues); ++i)
    ZORB_WRITE_REG(hw, ZORB_DCA_TXCTRL_GORSI(i), ZORB_READ_REG(hw, ZORB_DCA_TXCTRL_GORSI(i)) & ~ZORB_DCA_TXCTRL_RO);
  for (uint32_t i = 0; i < Min16(hw->mac.max_rx_queues); ++i)
    ZORB_WRITE_REG(hw, ZORB_DCA_RXCTRL(i), ZORB_READ_REG(hw, ZORB_DCA_RXCTRL(i)) & ~ZORB_DCA_RXCTRL_RO);
  if (status == ZORB_SUCCESS) zorb_pcie_timeout_setup_gorsi(hw);
  return status;
}

void zorb_enable_relaxed_ordering_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_enable_relaxed_ordering_gorsi");
  // Sets the bits that zorb_start_hw_gorsi clears, so it has an effect only when called after the
  // start.
  for (uint32_t i = 0; i < Min16(hw->mac.max_tx_queues); ++i)
    ZORB_WRITE_REG(hw, ZORB_DCA_TXCTRL_GORSI(i), ZORB_READ_REG(hw, ZORB_DCA_TXCTRL_GORSI(i)) | ZORB_DCA_TXCTRL_RO);
  for (uint32_t i = 0; i < Min16(hw->mac.max_rx_queues); ++i)
    ZORB_WRITE_REG(hw, ZORB_DCA_RXCTRL(i), ZORB_READ_REG(hw, ZORB_DCA_RXCTRL(i)) | ZORB_DCA_RXCTRL_RO);
}

// ------------------------------------------------------------ link
uint32_t zorb_get_media_type_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_media_type_gorsi");
  // The PHY type outranks the device id, so the answer can change once the PHY has been
  // identified.
  if (hw->phy.type == zorb_phy_tnx || hw->phy.type == zorb_phy_copper_unknown) return zorb_media_type_copper;
  for (const MediaRow &row : kMedia)
    if (row.device_id == hw->device_id) return row.media;
  return zorb_media_type_unknown;
}

int32_t zorb_get_link_capabilities_gorsi(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg) {
  ZORB_ENTER("zorb_get_link_capabilities_gorsi");
  // The saved value shows what the port could do originally. With the live register, a link once
  // limited to 1G could never be raised to 10G again.
  const uint32_t autoc = SavedOrCurrentAutoc(hw);
  switch (autoc & ZORB_AUTOC_LMS_MASK) {
    case ZORB_AUTOC_LMS_1G_LINK_NO_AN:
      *speed = ZORB_LINK_SPEED_1GB_FULL;
      *autoneg = false;
      return ZORB_SUCCESS;
    case ZORB_AUTOC_LMS_10G_LINK_NO_AN:
      *speed = ZORB_LINK_SPEED_10GB_FULL;
      *autoneg = false;
      return ZORB_SUCCESS;
    case ZORB_AUTOC_LMS_1G_AN:
      *speed = ZORB_LINK_SPEED_1GB_FULL;
      *autoneg = true;
      return ZORB_SUCCESS;
    // Here the speeds come from the two support bits. If neither is set, speed is 0 although the
    // call succeeds, and zorb_setup_mac_link_gorsi then rejects the request.
    case ZORB_AUTOC_LMS_KX4_AN_GORSI:
    case ZORB_AUTOC_LMS_KX4_AN_1G_AN_GORSI:
      *speed = 0;
      if ((autoc & ZORB_AUTOC_KX4_SUPP) != 0) *speed |= ZORB_LINK_SPEED_10GB_FULL;
      if ((autoc & ZORB_AUTOC_KX_SUPP) != 0) *speed |= ZORB_LINK_SPEED_1GB_FULL;
      *autoneg = true;
      return ZORB_SUCCESS;
    default:
      // Neither output is written for an unknown mode, so callers have to check the status first.
      return ZORB_ERR_LINK_SETUP;
  }
}

int32_t zorb_start_mac_link_gorsi(zorb_hw *hw, bool wait) {
  ZORB_ENTER("zorb_start_mac_link_gorsi");
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  // Setting the restart bit on the otherwise unchanged value starts the link in every mode,
  // including those without autonegotiation.
  ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc | ZORB_AUTOC_AN_RESTART);
  const uint32_t mode = autoc & ZORB_AUTOC_LMS_MASK;
  // Only the two KX4 modes are polled. In the other modes, wait has no effect beyond the short
  // settle delay that everyone gets.
  if (wait && (mode == ZORB_AUTOC_LMS_KX4_AN_GORSI || mode == ZORB_AUTOC_LMS_KX4_AN_1G_AN_GORSI)) {
    bool complete = false;
    for (uint32_t i = 0; i < kAnPolls && !complete; ++i) {
      complete = (ZORB_READ_REG(hw, ZORB_LINKS) & ZORB_LINKS_AN_COMPLETE) != 0;
      if (!complete) ZylDelayMilliseconds(kAnPollMs);
    }
    if (!complete) {
      ZORB_NOTE("Autonegotiation did not complete.\n");
      ZylDelayMilliseconds(kLinkSettleMs);
      return ZORB_ERR_AUTONEG_NOT_COMPLETE;
    }
  }
  ZylDelayMilliseconds(kLinkSettleMs);
  return ZORB_SUCCESS;
}

int32_t zorb_setup_mac_link_gorsi(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_ENTER("zorb_setup_mac_link_gorsi");
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  zorb_link_speed capable = 0;
  bool autoneg = false;
  int32_t status = zorb_get_link_capabilities_gorsi(hw, &capable, &autoneg);
  if (status != ZORB_SUCCESS) return status;
  // Keeps only speeds the port can do: a request for 1G and 10G on a port limited to 10G becomes
  // 10G. An empty result is an error, and the link is not restarted.
  speed &= capable;
  if (speed == 0) return ZORB_ERR_LINK_SETUP;
  const uint32_t mode = autoc & ZORB_AUTOC_LMS_MASK;
  if (mode == ZORB_AUTOC_LMS_KX4_AN_GORSI || mode == ZORB_AUTOC_LMS_KX4_AN_1G_AN_GORSI) {
    // Both support bits are removed and only the requested ones return, so the port no longer
    // advertises the other speed. The base is the live register, which keeps its remaining bits.
    uint32_t value = autoc & ~(ZORB_AUTOC_KX4_SUPP | ZORB_AUTOC_KX_SUPP);
    if ((speed & ZORB_LINK_SPEED_10GB_FULL) != 0) value |= ZORB_AUTOC_KX4_SUPP;
    if ((speed & ZORB_LINK_SPEED_1GB_FULL) != 0) value |= ZORB_AUTOC_KX_SUPP;
    if (value != autoc) ZORB_WRITE_REG(hw, ZORB_AUTOC, value);
  }
  return zorb_start_mac_link_gorsi(hw, wait);
}

int32_t zorb_setup_copper_link_gorsi(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_ENTER("zorb_setup_copper_link_gorsi");
  // The PHY is set up before the MAC link restarts. The MAC side restarts even if the PHY failed,
  // and only the PHY status is returned.
  int32_t status = zorb_setup_phy_link_speed(hw, speed, wait);
  (void)zorb_start_mac_link_gorsi(hw, wait);
  return status;
}

int32_t zorb_validate_link_ready(zorb_hw *hw) {
  ZORB_ENTER("zorb_validate_link_ready");
  if (hw->device_id != kReadyDevice) return ZORB_SUCCESS;
  // Up to 50 polls at 100 ms, about 5 seconds. Autonegotiation complete and link status must both
  // appear in the same reading.
  for (uint32_t i = 0; i < kReadyPolls; ++i) {
    uint16_t an = 0;
    (void)zorb_read_phy_reg(hw, ZORB_MDIO_STATUS, ZORB_MDIO_AUTO_NEG_DEV_TYPE, &an);
    if ((an & (ZORB_MDIO_AUTO_NEG_COMPLETE | ZORB_MDIO_AUTO_NEG_LINK_STATUS)) ==
        (ZORB_MDIO_AUTO_NEG_COMPLETE | ZORB_MDIO_AUTO_NEG_LINK_STATUS))
      return ZORB_SUCCESS;
    ZylDelayMilliseconds(kAnPollMs);
  }
  ZORB_NOTE("Link was indicated but link is down\n");
  return ZORB_ERR_LINK_SETUP;
}

namespace {

// Tests a link reading up to kLinkPolls times; each test that finds no link
// is followed by a pause and a fresh reading, and the reading after the last
// pause is not tested.
template <typename Reading>
bool TestLink(bool up, Reading next) {
  for (uint32_t i = 0; i < kLinkPolls; ++i) {
    if (up) return true;
    ZylDelayMilliseconds(kAnPollMs);
    up = next();
  }
  return false;
}

}  // namespace

int32_t zorb_check_mac_link_gorsi(zorb_hw *hw, zorb_link_speed *speed, bool *link_up, bool wait) {
  ZORB_ENTER("zorb_check_mac_link_gorsi");
  // This PHY has its own link state, and both it and the MAC must report a link. Up needs bit 0 of
  // A set and bit 0 of B clear. If that fails, the method returns success with link_up false and
  // speed unwritten.
  if (hw->phy.type == zorb_phy_nl) {
    uint16_t a = 0, b = 0;
    auto read = [hw, &a, &b] {
      (void)zorb_read_phy_reg(hw, ZORB_MDIO_NL_LINK_A, ZORB_MDIO_PMA_PMD_DEV_TYPE, &a);  // clears a latched value
      (void)zorb_read_phy_reg(hw, ZORB_MDIO_NL_LINK_A, ZORB_MDIO_PMA_PMD_DEV_TYPE, &a);
      (void)zorb_read_phy_reg(hw, ZORB_MDIO_NL_LINK_B, ZORB_MDIO_PMA_PMD_DEV_TYPE, &b);
      return (a & 1) != 0 && (b & 1) == 0;
    };
    bool up = read();
    if (wait) up = TestLink(up, read);
    if (!up) {
      *link_up = false;
      return ZORB_SUCCESS;
    }
  }
  uint32_t links = ZORB_READ_REG(hw, ZORB_LINKS);
  bool up = (links & ZORB_LINKS_UP) != 0;
  // The lambda updates links by reference, so the speed below is decoded from the last register
  // reading and not from the one before the wait.
  if (wait) up = TestLink(up, [hw, &links] {
    links = ZORB_READ_REG(hw, ZORB_LINKS);
    return (links & ZORB_LINKS_UP) != 0;
  });
  *link_up = up;
  *speed = (links & ZORB_LINKS_SPEED_10G_GORSI) != 0 ? ZORB_LINK_SPEED_10GB_FULL : ZORB_LINK_SPEED_1GB_FULL;
  // This check can take about 5 seconds on its own device id even when wait is false. It runs last
  // and can only turn an up link into a down one.
  if (*link_up && hw->device_id == kReadyDevice && zorb_validate_link_ready(hw) != ZORB_SUCCESS) *link_up = false;
  return ZORB_SUCCESS;
}

uint32_t zorb_get_supported_physical_layer_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_supported_physical_layer_gorsi");
  if (hw->phy.ops.identify != nullptr) (void)hw->phy.ops.identify(hw);
  // Copper PHYs report their abilities themselves, so the link mode register and both tables are
  // bypassed.
  if (hw->phy.type == zorb_phy_tnx || hw->phy.type == zorb_phy_copper_unknown) return CopperLayers(hw);
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  uint32_t layers = 0;
  switch (autoc & ZORB_AUTOC_LMS_MASK) {
    case ZORB_AUTOC_LMS_1G_LINK_NO_AN:
    case ZORB_AUTOC_LMS_1G_AN:
      layers = (autoc & ZORB_AUTOC_1G_PMA_PMD) != 0 ? ZORB_PHYSICAL_LAYER_1000BASE_KX : ZORB_PHYSICAL_LAYER_1000BASE_BX;
      break;
    case ZORB_AUTOC_LMS_10G_LINK_NO_AN:
      // Any other 10G attachment leaves layers at 0.
      if ((autoc & ZORB_AUTOC_10G_PMA_PMD_MASK) == ZORB_AUTOC_10G_XAUI) layers = ZORB_PHYSICAL_LAYER_10GBASE_XAUI;
      if ((autoc & ZORB_AUTOC_10G_PMA_PMD_MASK) == ZORB_AUTOC_10G_KX4) layers = ZORB_PHYSICAL_LAYER_10GBASE_KX4;
      break;
    case ZORB_AUTOC_LMS_KX4_AN_GORSI:
    case ZORB_AUTOC_LMS_KX4_AN_1G_AN_GORSI:
      if ((autoc & ZORB_AUTOC_KX_SUPP) != 0) layers |= ZORB_PHYSICAL_LAYER_1000BASE_KX;
      if ((autoc & ZORB_AUTOC_KX4_SUPP) != 0) layers |= ZORB_PHYSICAL_LAYER_10GBASE_KX4;
      break;
    default:
      break;
  }
  // For this PHY the plugged module decides, and what was derived from the link mode is discarded.
  // A module type not listed here gives 0.
  if (hw->phy.type == zorb_phy_nl) {
    if (hw->phy.ops.identify_sfp != nullptr) (void)hw->phy.ops.identify_sfp(hw);
    layers = hw->phy.sfp_type == zorb_sfp_type_da_cu ? ZORB_PHYSICAL_LAYER_SFP_PLUS_CU
             : hw->phy.sfp_type == zorb_sfp_type_sr  ? ZORB_PHYSICAL_LAYER_10GBASE_SR
             : hw->phy.sfp_type == zorb_sfp_type_lr  ? ZORB_PHYSICAL_LAYER_10GBASE_LR
                                                     : 0;
  }
  // Runs last so that the device table has the final word: device 0x10F1 reports SFP+ copper
  // whatever the steps above found.
  for (const LayerRow &row : kDeviceLayers)
    if (row.device_id == hw->device_id) layers = row.layers;
  return layers;
}

// ------------------------------------------------------------ module EEPROM through the PHY
int32_t zorb_read_i2c_phy_gorsi(zorb_hw *hw, uint8_t dev_addr, uint8_t byte_offset, uint8_t *data) {
  ZORB_ENTER("zorb_read_i2c_phy_gorsi");
  const uint16_t mask = zorb_phy_semaphore_mask(hw);
  // The semaphore covers command, polling and data read, because another user in between could
  // replace the command or its result. Every path after this point reaches the release at the end.
  if (zorb_acquire_swfw_semaphore(hw, mask) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = ZORB_ERR_PHY;
  // The device address goes in the high byte of the command and the offset in the low byte: 0x12
  // and 0x34 give 0x1234, ORed with the read flag.
  if (hw->phy.type == zorb_phy_nl && hw->phy.ops.write_reg_mdi != nullptr && hw->phy.ops.read_reg_mdi != nullptr) {
    (void)hw->phy.ops.write_reg_mdi(hw, ZORB_MDIO_NL_I2C_CMD, ZORB_MDIO_PMA_PMD_DEV_TYPE,
                                    (uint16_t)(dev_addr << 8 | byte_offset | ZORB_MDIO_NL_I2C_READ));
    // Starting as busy means a status read that stores nothing counts as unfinished, not as a
    // pass.
    uint16_t state = ZORB_MDIO_NL_I2C_STAT_BUSY;
    for (uint32_t i = 0; i < kPhyI2cPolls; ++i) {
      (void)hw->phy.ops.read_reg_mdi(hw, ZORB_MDIO_NL_I2C_STAT, ZORB_MDIO_PMA_PMD_DEV_TYPE, &state);
      if ((state & ZORB_MDIO_NL_I2C_STAT_MASK) != ZORB_MDIO_NL_I2C_STAT_BUSY) break;
      ZylDelayMilliseconds(kPhyI2cPollMs);
    }
    // A read that is still busy after the last poll is treated like a failed one: the module is
    // reported as not present and data is left unwritten.
    if ((state & ZORB_MDIO_NL_I2C_STAT_MASK) == ZORB_MDIO_NL_I2C_STAT_PASS) {
      // The byte comes back in the upper half of the word: 0x0300 yields 0x03.
      uint16_t value = 0;
      (void)hw->phy.ops.read_reg_mdi(hw, ZORB_MDIO_NL_I2C_DATA, ZORB_MDIO_PMA_PMD_DEV_TYPE, &value);
      *data = (uint8_t)(value >> 8);
      status = ZORB_SUCCESS;
    } else {
      ZORB_NOTE("EEPROM read did not pass.\n");
      status = ZORB_ERR_SFP_NOT_PRESENT;
    }
  }
  zorb_release_swfw_semaphore(hw, mask);
  return status;
}

int32_t zorb_read_i2c_eeprom_gorsi(zorb_hw *hw, uint8_t byte_offset, uint8_t *data) {
  return zorb_read_i2c_phy_gorsi(hw, ZORB_I2C_EEPROM_DEV_ADDR, byte_offset, data);
}

int32_t zorb_read_i2c_sff8472_gorsi(zorb_hw *hw, uint8_t byte_offset, uint8_t *data) {
  return zorb_read_i2c_phy_gorsi(hw, ZORB_I2C_EEPROM_DEV_ADDR2, byte_offset, data);
}

// ------------------------------------------------------------ filters, LAN id, buffers
int32_t zorb_set_tresk_gorsi(zorb_hw *hw, uint32_t index, uint32_t pool) {
  ZORB_ENTER("zorb_set_tresk_gorsi");
  if (index >= hw->mac.num_rar_entries) {
    ZORB_NOTE("RAR index %d is out of range.\n", (int)index);
    return ZORB_ERR_INVALID_ARGUMENT;
  }
  // The entry holds a single pool number here, not one bit per pool as in the generic version, so
  // a new pool replaces the old one. A number too large for the field is cut off by the mask.
  uint32_t rah = ZORB_READ_REG(hw, ZORB_RAH(index)) & ~ZORB_RAH_VIND_MASK_GORSI;
  rah |= (pool << ZORB_RAH_VIND_SHIFT_GORSI) & ZORB_RAH_VIND_MASK_GORSI;
  ZORB_WRITE_REG(hw, ZORB_RAH(index), rah);
  return ZORB_SUCCESS;
}

// The pool argument is ignored because an entry has only one pool field. Unlike the generic
// version, the address entry itself stays in place when its pool is cleared.
int32_t zorb_clear_tresk_gorsi(zorb_hw *hw, uint32_t index, uint32_t) {
  ZORB_ENTER("zorb_clear_tresk_gorsi");
  if (index >= hw->mac.num_rar_entries) {
    ZORB_NOTE("RAR index %d is out of range.\n", (int)index);
    return ZORB_ERR_INVALID_ARGUMENT;
  }
  const uint32_t rah = ZORB_READ_REG(hw, ZORB_RAH(index));
  if ((rah & ZORB_RAH_VIND_MASK_GORSI) != 0) ZORB_WRITE_REG(hw, ZORB_RAH(index), rah & ~ZORB_RAH_VIND_MASK_GORSI);
  return ZORB_SUCCESS;
}

int32_t zorb_set_vfta_gorsi(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on) {
  ZORB_ENTER("zorb_set_vfta_gorsi");
  if (vlan > kVlanMax) return ZORB_ERR_PARAM;
  const uint32_t r = (vlan >> ZORB_TABLE_REG_SHIFT) & ZORB_TABLE_REG_MASK;
  // Each VLAN has a four-bit pool number, eight to a register, spread over four tables. VLAN 45
  // uses table (45 >> 3) & 3 = 1, shift 4 * 5 = 20, and filter bit 45 & 31 = 13.
  const uint32_t table = ZORB_VFTAVIND_GORSI((vlan >> 3) & 3, r);
  const uint32_t shift = 4 * (vlan & 7);
  uint32_t pools = ZORB_READ_REG(hw, table) & ~(ZORB_VFTAVIND_POOL_MASK_GORSI << shift);
  // Callers keep the pool to 0-15; it is not masked.
  pools |= pool << shift;
  ZORB_WRITE_REG(hw, table, pools);
  uint32_t filter = ZORB_READ_REG(hw, ZORB_VFTA(r));
  if (on)
    filter |= 1u << (vlan & 31);
  else
    filter &= ~(1u << (vlan & 31));
  // The filter bit is written after the pool number, so a newly enabled VLAN is not accepted while
  // it still points to an old pool.
  ZORB_WRITE_REG(hw, ZORB_VFTA(r), filter);
  return ZORB_SUCCESS;
}

int32_t zorb_clear_vfta_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_clear_vfta_gorsi");
  for (uint32_t i = 0; i < hw->mac.vft_size; ++i) ZORB_WRITE_REG(hw, ZORB_VFTA(i), 0);
  // The four pool number tables have the same length as the VLAN filter table and are cleared with
  // it, so no old pool assignment remains.
  for (uint32_t j = 0; j < 4; ++j)
    for (uint32_t i = 0; i < hw->mac.vft_size; ++i) ZORB_WRITE_REG(hw, ZORB_VFTAVIND_GORSI(j, i), 0);
  return ZORB_SUCCESS;
}

void zorb_set_lan_id_multi_port_pcie_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_set_lan_id_multi_port_pcie_gorsi");
  // The common routine sets the function number first; the EEPROM can only override it with 0.
  zorb_set_lan_id_multi_port_pcie(hw);
  uint16_t pointer = 0, control = 0;
  (void)zorb_read_eeprom(hw, ZORB_EEPROM_PCIE_GENERAL_PTR, &pointer);
  // A zero or blank pointer means the EEPROM has no such section, and following it would read
  // unrelated words.
  if (pointer == 0 || pointer == ZORB_EEPROM_BLANK_WORD) return;
  (void)zorb_read_eeprom(hw, (uint16_t)(pointer + ZORB_EEPROM_PCIE_FUNC_CTL), &control);
  // Port swap in force with the first port's function disabled: function 0.
  if ((control & ZORB_EEPROM_PCIE_FUNC_CTL_LAN_DIS_GORSI) != 0 && (control & ZORB_EEPROM_PCIE_FUNC_CTL_KEEP_GORSI) == 0)
    hw->bus.func = 0;
}

void zorb_setup_pba_gorsi(zorb_hw *hw, int32_t num_pb, uint32_t, int32_t strategy) {
  ZORB_ENTER("zorb_setup_pba_gorsi");
  // Zero leaves all sizes as they are. Any other count has the same effect, since every buffer is
  // programmed regardless of num_pb.
  if (num_pb == 0) return;
  for (uint32_t i = 0; i < ZORB_MAX_PACKET_BUFFERS; ++i) {
    uint32_t size = kRxPbEqual;
    // Any strategy other than weighted falls back to the equal split.
    if (strategy == ZORB_PBA_STRATEGY_WEIGHTED) size = i < 4 ? kRxPbWeightedHigh : kRxPbWeightedLow;
    ZORB_WRITE_REG(hw, ZORB_RXPBSIZE(i), size);
  }
  for (uint32_t i = 0; i < ZORB_MAX_PACKET_BUFFERS; ++i) ZORB_WRITE_REG(hw, ZORB_TXPBSIZE(i), kTxPbSize);
}

int32_t zorb_fc_enable_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_fc_enable_gorsi");
  if (hw->fc.pause_time == 0) return ZORB_ERR_INVALID_LINK_SETTINGS;
  // Water marks are checked before any register is written, so a bad set leaves the hardware
  // unchanged. Low must be above 0 and below high; classes with a high mark of 0 are skipped.
  for (uint32_t i = 0; i < ZORB_MAX_TRAFFIC_CLASS; ++i) {
    if ((hw->fc.current_mode & zorb_fc_tx_pause) == 0 || hw->fc.high_water[i] == 0) continue;
    if (hw->fc.low_water[i] == 0 || hw->fc.low_water[i] >= hw->fc.high_water[i]) {
      ZORB_NOTE("Invalid water mark configuration\n");
      return ZORB_ERR_INVALID_LINK_SETTINGS;
    }
  }
  zorb_link_speed speed = 0;
  bool up = false;
  (void)zorb_check_link(hw, &speed, &up, false);
  // At 1G, receive pause is taken out of the request: rx_pause becomes none and full becomes
  // tx_pause. The change is made in hw->fc itself, so it remains for later calls.
  if (up && speed == ZORB_LINK_SPEED_1GB_FULL) {
    if (hw->fc.requested_mode == zorb_fc_rx_pause) hw->fc.requested_mode = zorb_fc_none;
    if (hw->fc.requested_mode == zorb_fc_full) hw->fc.requested_mode = zorb_fc_tx_pause;
  }
  zorb_fc_autoneg(hw);
  // Old mode bits are removed from both values first, because the switch only adds bits. Nothing
  // is written until the mode is known to be valid, so the error path leaves both registers alone.
  uint32_t fctrl = ZORB_READ_REG(hw, ZORB_FCTRL) & ~(ZORB_FCTRL_RFCE_GORSI | ZORB_FCTRL_RPFCE_GORSI);
  uint32_t rmcs = ZORB_READ_REG(hw, ZORB_FCCFG) & ~ZORB_FCCFG_TFCE_MASK;
  switch (hw->fc.current_mode) {
    case zorb_fc_none:
      break;
    case zorb_fc_rx_pause: fctrl |= ZORB_FCTRL_RFCE_GORSI; break;
    case zorb_fc_tx_pause: rmcs |= ZORB_FCCFG_TFCE_802_3X; break;
    case zorb_fc_full:
      fctrl |= ZORB_FCTRL_RFCE_GORSI;
      rmcs |= ZORB_FCCFG_TFCE_802_3X;
      break;
    default:
      ZORB_NOTE("Flow control param set incorrectly\n");
      return ZORB_ERR_CONFIG;
  }
  fctrl |= ZORB_FCTRL_DPF_GORSI;
  ZORB_WRITE_REG(hw, ZORB_FCTRL, fctrl);
  ZORB_WRITE_REG(hw, ZORB_FCCFG, rmcs);
  for (uint32_t i = 0; i < ZORB_MAX_TRAFFIC_CLASS; ++i) {
    // Marks are shifted by 10, that is multiplied by 1024: 0x40 becomes 0x10000. Classes without
    // transmit pause get zeros, which also clears the enable bit left by an earlier setup.
    if ((hw->fc.current_mode & zorb_fc_tx_pause) != 0 && hw->fc.high_water[i] != 0) {
      ZORB_WRITE_REG(hw, ZORB_FCRTL_GORSI(i), hw->fc.low_water[i] << 10 | ZORB_FCRT_ENABLE);
      ZORB_WRITE_REG(hw, ZORB_FCRTH_GORSI(i), hw->fc.high_water[i] << 10 | ZORB_FCRT_ENABLE);
    } else {
      ZORB_WRITE_REG(hw, ZORB_FCRTL_GORSI(i), 0);
      ZORB_WRITE_REG(hw, ZORB_FCRTH_GORSI(i), 0);
    }
  }
  // Each register serves two traffic classes, hence half as many writes as classes.
  for (uint32_t i = 0; i < ZORB_MAX_TRAFFIC_CLASS / 2; ++i)
    ZORB_WRITE_REG(hw, ZORB_FCTTV(i), hw->fc.pause_time * ZORB_FCTTV_BOTH);
  // Half the pause time: 0x680 gives 0x340. A pause time of 0 was already refused at the top.
  ZORB_WRITE_REG(hw, ZORB_FCRTV, hw->fc.pause_time / 2u);
  return ZORB_SUCCESS;
}

void zorb_install_ops_gorsi(zorb_hw *hw) {
  zorb_mac_ops *mac = &hw->mac.ops;
  // Revision 0 gets its own reset with ten passes and without the analog power-up, so revision_id
  // must be filled in before this call.
  mac->reset_hw = hw->revision_id == 0 ? zorb_reset_hw_rev_0_gorsi : zorb_reset_hw_gorsi;
  mac->start_hw = zorb_start_hw_gorsi;
  mac->enable_relaxed_ordering = zorb_enable_relaxed_ordering_gorsi;
  mac->get_media_type = zorb_get_media_type_gorsi;
  mac->get_supported_physical_layer = zorb_get_supported_physical_layer_gorsi;
  mac->set_lan_id = zorb_set_lan_id_multi_port_pcie_gorsi;
  mac->read_analog_reg8 = zorb_read_analog_reg8_gorsi;
  mac->write_analog_reg8 = zorb_write_analog_reg8_gorsi;
  // These are the defaults for non-copper ports. zorb_init_phy_ops_gorsi replaces setup_link and
  // get_link_capabilities on copper, and running this install again afterwards would undo that.
  mac->setup_link = zorb_setup_mac_link_gorsi;
  mac->check_link = zorb_check_mac_link_gorsi;
  mac->get_link_capabilities = zorb_get_link_capabilities_gorsi;
  mac->setup_pba = zorb_setup_pba_gorsi;
  mac->set_tresk = zorb_set_tresk_gorsi;
  mac->clear_tresk = zorb_clear_tresk_gorsi;
  mac->set_vfta = zorb_set_vfta_gorsi;
  mac->clear_vfta = zorb_clear_vfta_gorsi;
  mac->fc_enable = zorb_fc_enable_gorsi;
  hw->phy.ops.init = zorb_init_phy_ops_gorsi;
  hw->phy.ops.read_i2c_eeprom = zorb_read_i2c_eeprom_gorsi;
  hw->phy.ops.read_i2c_sff8472 = zorb_read_i2c_sff8472_gorsi;
}
