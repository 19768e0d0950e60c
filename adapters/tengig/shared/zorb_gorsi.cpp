// The gorsi generation: its analog block, resets, link control, medium,
// pool bits of its 16 receive addresses, the VLAN pool index table, module
// EEPROM reads through a PHY of type 7, physical layers, LAN id, relaxed
// ordering, completion timeout, flow control and packet-buffer split.
#include "adapters/tengig/shared/zorb_gorsi.h"

#include "adapters/tengig/shared/zorb_bolsk.h"
#include "adapters/tengig/shared/zorb_phy.h"

namespace {

constexpr uint32_t kCtrlReset = 1u << 26;
constexpr uint32_t kResetPolls = 10;
constexpr uint32_t kResetSettleMs = 50;
constexpr uint32_t kRev0ResetPasses = 10;
constexpr uint32_t kResetClearReg = 0x110B0;
constexpr uint32_t kResetClearBits = (1u << 6) | (1u << 9) | (1u << 18) | (1u << 21);

constexpr uint32_t kAnalogWindow = 0x04800;
constexpr uint32_t kAnalogRegShift = 8;
constexpr uint32_t kAnalogReadCommand = 1u << 16;
constexpr uint32_t kAnalogSettleUs = 10;
constexpr uint32_t kAnalogPower = 0x24;
constexpr uint8_t kAnalogPowerDown = 1u << 4;
constexpr uint32_t kAnalogLanes[] = {0x0B, 0x0C, 0x0D};
constexpr uint8_t kAnalogLaneHighBits = 0xF0;

constexpr uint32_t kAutocLmsMask = 0x7u << 13;
constexpr uint32_t kLms1GNoAn = 0x0000;
constexpr uint32_t kLms10GNoAn = 0x2000;
constexpr uint32_t kLms1GAn = 0x4000;
constexpr uint32_t kLmsKx4An = 0x8000;
constexpr uint32_t kLmsKx4An1GAn = 0xC000;
constexpr uint32_t kAutocOffer10G = 1u << 31;
constexpr uint32_t kAutocOffer1G = 1u << 30;
constexpr uint32_t kAutocKxSelect = 1u << 9;
constexpr uint32_t kAutoc10GPmaMask = 0x3u << 7;
constexpr uint32_t kLinksSpeed10G = 1u << 29;
constexpr uint32_t kAnPolls = 45;
constexpr uint32_t kAnPollMs = 100;
constexpr uint32_t kLinkSettleMs = 50;
constexpr uint32_t kLinkPolls = 90;
constexpr uint32_t kReadyPolls = 50;

constexpr uint32_t kRahPoolShift = 18;
constexpr uint32_t kRahPoolMask = 0xFu << kRahPoolShift;
constexpr uint32_t kVlanMax = 4095;
inline uint32_t VftAvArray(uint32_t j, uint32_t i) { return 0x0A200 + 0x200 * j + 4 * i; }

constexpr uint32_t kPhyI2cCommand = 0xC30A;
constexpr uint32_t kPhyI2cData = 0xC30B;
constexpr uint32_t kPhyI2cStatus = 0xC30C;
constexpr uint16_t kPhyI2cRead = 0x100;
constexpr uint16_t kPhyI2cStatusMask = 0x3;
constexpr uint16_t kPhyI2cBusy = 0x3;
constexpr uint16_t kPhyI2cPassed = 0x1;
constexpr uint32_t kPhyI2cPolls = 100;
constexpr uint32_t kPhyI2cPollMs = 10;
constexpr uint32_t kNlLinkA = 0xC79F;
constexpr uint32_t kNlLinkB = 0xC00C;
constexpr uint16_t kReadyDevice = 0x150B;
constexpr uint16_t kAnStatusReady = (1u << 5) | (1u << 2);

inline uint32_t RxQueueCtrl(uint32_t i) { return 0x02200 + 4 * i; }
inline uint32_t TxQueueCtrl(uint32_t i) { return 0x07200 + 4 * i; }
constexpr uint32_t kRxRelaxed = (1u << 13) | (1u << 15);
constexpr uint32_t kTxRelaxed = 1u << 11;
constexpr uint32_t kRelaxedQueues = 16;

constexpr uint32_t kPcieControl = 0x11000;
constexpr uint32_t kPcieTimeoutMask = 0xFu << 12;
constexpr uint32_t kPcieTimeoutDefault = 1u << 12;
constexpr uint32_t kPcieTimeoutResend = 1u << 16;
constexpr uint32_t kPcieTimeoutInConfig = 1u << 18;
constexpr uint32_t kConfigTimeout = 0xC8;
constexpr uint16_t kConfigTimeoutBits = (1u << 0) | (1u << 2);

inline uint32_t RxPbSize(uint32_t i) { return 0x03C00 + 4 * i; }
constexpr uint32_t kRxPbEqual = 0x10000;
constexpr uint32_t kRxPbWeightedHigh = 0x14000;
constexpr uint32_t kRxPbWeightedLow = 0xC000;
constexpr uint32_t kTxPbSize = 0xA000;

inline uint32_t Fcttv(uint32_t i) { return 0x03200 + 4 * i; }
inline uint32_t Fcrtl(uint32_t i) { return 0x03220 + 8 * i; }
inline uint32_t Fcrth(uint32_t i) { return 0x03260 + 8 * i; }
constexpr uint32_t kFcrtv = 0x032A0;
constexpr uint32_t kRmcs = 0x03D00;
constexpr uint32_t kRmcsTfceMask = 0x3u << 3;
constexpr uint32_t kRmcsTfce = 1u << 3;
constexpr uint32_t kFctrlRfce = 1u << 15;
constexpr uint32_t kFctrlRpfce = 1u << 14;
constexpr uint32_t kFctrlDpf = 1u << 13;
constexpr uint32_t kFcWaterEnable = 0x80000000u;

constexpr uint16_t kLanIdPointer = 6;
constexpr uint16_t kLanIdControl = 5;

uint32_t Min16(uint32_t n) { return n < kRelaxedQueues ? n : kRelaxedQueues; }

uint32_t SavedOrCurrentAutoc(zorb_hw *hw) {
  return hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : ZORB_READ_REG(hw, ZORB_AUTOC);
}

// One device reset; false when the reset bit never clears.
bool DeviceReset(zorb_hw *hw) {
  ZORB_WRITE_REG(hw, ZORB_CTRL, ZORB_READ_REG(hw, ZORB_CTRL) | kCtrlReset);
  ZORB_WRITE_FLUSH(hw);
  for (uint32_t i = 0; i < kResetPolls; ++i) {
    ZylDelayMicroseconds(1);
    if ((ZORB_READ_REG(hw, ZORB_CTRL) & kCtrlReset) == 0) return true;
  }
  ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Reset polling failed to complete.\n", "zorb_reset_hw_gorsi");
  return false;
}

// After a reset: the link control the first reset saw comes back.
void KeepLinkControl(zorb_hw *hw) {
  ZORB_WRITE_REG(hw, kResetClearReg, ZORB_READ_REG(hw, kResetClearReg) & ~kResetClearBits);
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  if (!hw->mac.orig_link_settings_stored) {
    hw->mac.orig_autoc = autoc;
    hw->mac.orig_link_settings_stored = true;
  } else if (autoc != hw->mac.orig_autoc) {
    ZORB_WRITE_REG(hw, ZORB_AUTOC, hw->mac.orig_autoc);
  }
}

uint32_t CopperLayers(zorb_hw *hw) {
  uint16_t ext = 0;
  (void)zorb_read_phy_reg(hw, 0xB, ZORB_MDIO_PMA_PMD_DEV_TYPE, &ext);
  uint32_t layers = 0;
  if ((ext & (1u << 2)) != 0) layers |= ZORB_PHYSICAL_LAYER_10GBASE_T;
  if ((ext & (1u << 5)) != 0) layers |= ZORB_PHYSICAL_LAYER_1000BASE_T;
  if ((ext & (1u << 7)) != 0) layers |= ZORB_PHYSICAL_LAYER_100BASE_TX;
  return layers;
}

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
  ZORB_WRITE_REG(hw, kAnalogWindow, (reg << kAnalogRegShift) | kAnalogReadCommand);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kAnalogSettleUs);
  *value = (uint8_t)ZORB_READ_REG(hw, kAnalogWindow);
  return ZORB_SUCCESS;
}

int32_t zorb_write_analog_reg8_gorsi(zorb_hw *hw, uint32_t reg, uint8_t value) {
  ZORB_ENTER("zorb_write_analog_reg8_gorsi");
  ZORB_WRITE_REG(hw, kAnalogWindow, (reg << kAnalogRegShift) | value);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kAnalogSettleUs);
  return ZORB_SUCCESS;
}

// ------------------------------------------------------------ resets
int32_t zorb_reset_hw_rev_0_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_hw_rev_0_gorsi");
  int32_t status = zorb_stop_adapter(hw);
  if (status != ZORB_SUCCESS) return status;
  if (hw->phy.ops.reset != nullptr) (void)hw->phy.ops.reset(hw);
  for (uint32_t pass = 0; pass < kRev0ResetPasses; ++pass) {
    (void)zorb_disable_pcie_master(hw);
    if (!DeviceReset(hw)) status = ZORB_ERR_RESET_FAILED;
  }
  ZylDelayMilliseconds(kResetSettleMs);
  if ((hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED) != 0) {
    hw->mac.flags &= (uint8_t)~ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
    if (!DeviceReset(hw)) status = ZORB_ERR_RESET_FAILED;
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
  (void)zorb_read_analog_reg8_gorsi(hw, kAnalogPower, &analog);
  if ((analog & kAnalogPowerDown) != 0) {
    (void)zorb_read_analog_reg8_gorsi(hw, kAnalogPower, &analog);
    (void)zorb_write_analog_reg8_gorsi(hw, kAnalogPower, (uint8_t)(analog & ~kAnalogPowerDown));
  }
  for (uint32_t lane : kAnalogLanes) {
    (void)zorb_read_analog_reg8_gorsi(hw, lane, &analog);
    (void)zorb_write_analog_reg8_gorsi(hw, lane, (uint8_t)(analog & ~kAnalogLaneHighBits));
  }
  if (!hw->phy.reset_disable) {
    if (hw->phy.ops.init != nullptr) (void)hw->phy.ops.init(hw);
    if (hw->phy.ops.reset != nullptr) (void)hw->phy.ops.reset(hw);
  }
  do {
    if (!DeviceReset(hw)) status = ZORB_ERR_RESET_FAILED;
    ZylDelayMilliseconds(kResetSettleMs);
    if ((hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED) == 0) break;
    hw->mac.flags &= (uint8_t)~ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
  } while (true);
  KeepLinkControl(hw);
  (void)zorb_get_mac_addr(hw, hw->mac.perm_addr);
  (void)zorb_init_rx_addrs(hw);
  return status;
}

// ------------------------------------------------------------ start, PHY
int32_t zorb_init_phy_ops_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_phy_ops_gorsi");
  if (hw->phy.ops.identify != nullptr) (void)hw->phy.ops.identify(hw);
  if (zorb_get_media_type(hw) == zorb_media_type_copper) {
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
  hw->phy.ops.reset = zorb_reset_phy_nl;
  int32_t status = hw->phy.ops.identify_sfp != nullptr ? hw->phy.ops.identify_sfp(hw) : ZORB_NOT_IMPLEMENTED;
  if (status != ZORB_SUCCESS) return status;
  if (hw->phy.sfp_type == zorb_sfp_type_unknown) return ZORB_ERR_SFP_NOT_SUPPORTED;
  uint16_t list = 0, data = 0;
  if (zorb_get_sfp_init_sequence_offsets(hw, &list, &data) != ZORB_SUCCESS) return ZORB_ERR_SFP_NOT_SUPPORTED;
  return ZORB_SUCCESS;
}

void zorb_pcie_timeout_setup_gorsi(zorb_hw *hw) {
  uint32_t control = ZORB_READ_REG(hw, kPcieControl);
  if ((control & kPcieTimeoutMask) == 0) {
    if ((control & kPcieTimeoutInConfig) != 0) {
      uint16_t word = ZylReadAdapterPciConfig16(hw->back, kConfigTimeout);
      (void)ZylWriteAdapterPciConfig16(hw->back, kConfigTimeout, (uint16_t)(word | kConfigTimeoutBits));
    } else {
      control |= kPcieTimeoutDefault;
    }
  }
  ZORB_WRITE_REG(hw, kPcieControl, control & ~kPcieTimeoutResend);
}

int32_t zorb_start_hw_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_start_hw_gorsi");
  int32_t status = zorb_start_hw_generic(hw);
  for (uint32_t i = 0; i < Min16(hw->mac.max_tx_queues); ++i)
    ZORB_WRITE_REG(hw, TxQueueCtrl(i), ZORB_READ_REG(hw, TxQueueCtrl(i)) & ~kTxRelaxed);
  for (uint32_t i = 0; i < Min16(hw->mac.max_rx_queues); ++i)
    ZORB_WRITE_REG(hw, RxQueueCtrl(i), ZORB_READ_REG(hw, RxQueueCtrl(i)) & ~kRxRelaxed);
  if (status == ZORB_SUCCESS) zorb_pcie_timeout_setup_gorsi(hw);
  return status;
}

void zorb_enable_relaxed_ordering_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_enable_relaxed_ordering_gorsi");
  for (uint32_t i = 0; i < Min16(hw->mac.max_tx_queues); ++i)
    ZORB_WRITE_REG(hw, TxQueueCtrl(i), ZORB_READ_REG(hw, TxQueueCtrl(i)) | kTxRelaxed);
  for (uint32_t i = 0; i < Min16(hw->mac.max_rx_queues); ++i)
    ZORB_WRITE_REG(hw, RxQueueCtrl(i), ZORB_READ_REG(hw, RxQueueCtrl(i)) | kRxRelaxed);
}

// ------------------------------------------------------------ link
uint32_t zorb_get_media_type_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_media_type_gorsi");
  if (hw->phy.type == zorb_phy_tnx || hw->phy.type == zorb_phy_copper_unknown) return zorb_media_type_copper;
  for (const MediaRow &row : kMedia)
    if (row.device_id == hw->device_id) return row.media;
  return zorb_media_type_unknown;
}

int32_t zorb_get_link_capabilities_gorsi(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg) {
  ZORB_ENTER("zorb_get_link_capabilities_gorsi");
  const uint32_t autoc = SavedOrCurrentAutoc(hw);
  switch (autoc & kAutocLmsMask) {
    case kLms1GNoAn:
      *speed = ZORB_LINK_SPEED_1GB_FULL;
      *autoneg = false;
      return ZORB_SUCCESS;
    case kLms10GNoAn:
      *speed = ZORB_LINK_SPEED_10GB_FULL;
      *autoneg = false;
      return ZORB_SUCCESS;
    case kLms1GAn:
      *speed = ZORB_LINK_SPEED_1GB_FULL;
      *autoneg = true;
      return ZORB_SUCCESS;
    case kLmsKx4An:
    case kLmsKx4An1GAn:
      *speed = 0;
      if ((autoc & kAutocOffer10G) != 0) *speed |= ZORB_LINK_SPEED_10GB_FULL;
      if ((autoc & kAutocOffer1G) != 0) *speed |= ZORB_LINK_SPEED_1GB_FULL;
      *autoneg = true;
      return ZORB_SUCCESS;
    default:
      return ZORB_ERR_LINK_SETUP;
  }
}

int32_t zorb_start_mac_link_gorsi(zorb_hw *hw, bool wait) {
  ZORB_ENTER("zorb_start_mac_link_gorsi");
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc | ZORB_AUTOC_AN_RESTART);
  const uint32_t mode = autoc & kAutocLmsMask;
  if (wait && (mode == kLmsKx4An || mode == kLmsKx4An1GAn)) {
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
  speed &= capable;
  if (speed == 0) return ZORB_ERR_LINK_SETUP;
  const uint32_t mode = autoc & kAutocLmsMask;
  if (mode == kLmsKx4An || mode == kLmsKx4An1GAn) {
    uint32_t value = autoc & ~(kAutocOffer10G | kAutocOffer1G);
    if ((speed & ZORB_LINK_SPEED_10GB_FULL) != 0) value |= kAutocOffer10G;
    if ((speed & ZORB_LINK_SPEED_1GB_FULL) != 0) value |= kAutocOffer1G;
    if (value != autoc) ZORB_WRITE_REG(hw, ZORB_AUTOC, value);
  }
  return zorb_start_mac_link_gorsi(hw, wait);
}

int32_t zorb_setup_copper_link_gorsi(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_ENTER("zorb_setup_copper_link_gorsi");
  int32_t status = zorb_setup_phy_link_speed(hw, speed, wait);
  (void)zorb_start_mac_link_gorsi(hw, wait);
  return status;
}

int32_t zorb_validate_link_ready(zorb_hw *hw) {
  ZORB_ENTER("zorb_validate_link_ready");
  if (hw->device_id != kReadyDevice) return ZORB_SUCCESS;
  for (uint32_t i = 0; i < kReadyPolls; ++i) {
    uint16_t an = 0;
    (void)zorb_read_phy_reg(hw, 1, ZORB_MDIO_AUTO_NEG_DEV_TYPE, &an);
    if ((an & kAnStatusReady) == kAnStatusReady) return ZORB_SUCCESS;
    ZylDelayMilliseconds(kAnPollMs);
  }
  ZORB_NOTE("Link was indicated but link is down\n");
  return ZORB_ERR_LINK_SETUP;
}

int32_t zorb_check_mac_link_gorsi(zorb_hw *hw, zorb_link_speed *speed, bool *link_up, bool wait) {
  ZORB_ENTER("zorb_check_mac_link_gorsi");
  if (hw->phy.type == zorb_phy_nl) {
    uint16_t a = 0, b = 0;
    auto read = [hw, &a, &b] {
      (void)zorb_read_phy_reg(hw, kNlLinkA, ZORB_MDIO_PMA_PMD_DEV_TYPE, &a);  // clears a latched value
      (void)zorb_read_phy_reg(hw, kNlLinkA, ZORB_MDIO_PMA_PMD_DEV_TYPE, &a);
      (void)zorb_read_phy_reg(hw, kNlLinkB, ZORB_MDIO_PMA_PMD_DEV_TYPE, &b);
      return (a & 1) != 0 && (b & 1) == 0;
    };
    bool up = read();
    for (uint32_t i = 0; wait && !up && i < kLinkPolls; ++i) {
      ZylDelayMilliseconds(kAnPollMs);
      up = read();
    }
    if (!up) {
      *link_up = false;
      return ZORB_SUCCESS;
    }
  }
  uint32_t links = ZORB_READ_REG(hw, ZORB_LINKS);
  for (uint32_t i = 0; wait && (links & ZORB_LINKS_UP) == 0 && i < kLinkPolls; ++i) {
    ZylDelayMilliseconds(kAnPollMs);
    links = ZORB_READ_REG(hw, ZORB_LINKS);
  }
  *link_up = (links & ZORB_LINKS_UP) != 0;
  *speed = (links & kLinksSpeed10G) != 0 ? ZORB_LINK_SPEED_10GB_FULL : ZORB_LINK_SPEED_1GB_FULL;
  if (*link_up && zorb_validate_link_ready(hw) != ZORB_SUCCESS) *link_up = false;
  return ZORB_SUCCESS;
}

uint32_t zorb_get_supported_physical_layer_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_supported_physical_layer_gorsi");
  if (hw->phy.ops.identify != nullptr) (void)hw->phy.ops.identify(hw);
  if (hw->phy.type == zorb_phy_tnx || hw->phy.type == zorb_phy_copper_unknown) return CopperLayers(hw);
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  uint32_t layers = 0;
  switch (autoc & kAutocLmsMask) {
    case kLms1GNoAn:
    case kLms1GAn:
      layers = (autoc & kAutocKxSelect) != 0 ? ZORB_PHYSICAL_LAYER_1000BASE_KX : ZORB_PHYSICAL_LAYER_1000BASE_BX;
      break;
    case kLms10GNoAn:
      if ((autoc & kAutoc10GPmaMask) == 0x100) layers = ZORB_PHYSICAL_LAYER_10GBASE_XAUI;
      if ((autoc & kAutoc10GPmaMask) == 0x080) layers = ZORB_PHYSICAL_LAYER_10GBASE_KX4;
      break;
    case kLmsKx4An:
    case kLmsKx4An1GAn:
      if ((autoc & kAutocOffer1G) != 0) layers |= ZORB_PHYSICAL_LAYER_1000BASE_KX;
      if ((autoc & kAutocOffer10G) != 0) layers |= ZORB_PHYSICAL_LAYER_10GBASE_KX4;
      break;
    default:
      break;
  }
  if (hw->phy.type == zorb_phy_nl) {
    if (hw->phy.ops.identify_sfp != nullptr) (void)hw->phy.ops.identify_sfp(hw);
    layers = hw->phy.sfp_type == zorb_sfp_type_da_cu ? ZORB_PHYSICAL_LAYER_SFP_PLUS_CU
             : hw->phy.sfp_type == zorb_sfp_type_sr  ? ZORB_PHYSICAL_LAYER_10GBASE_SR
             : hw->phy.sfp_type == zorb_sfp_type_lr  ? ZORB_PHYSICAL_LAYER_10GBASE_LR
                                                     : 0;
  }
  for (const LayerRow &row : kDeviceLayers)
    if (row.device_id == hw->device_id) layers = row.layers;
  return layers;
}

// ------------------------------------------------------------ module EEPROM through the PHY
int32_t zorb_read_i2c_phy_gorsi(zorb_hw *hw, uint8_t dev_addr, uint8_t byte_offset, uint8_t *data) {
  ZORB_ENTER("zorb_read_i2c_phy_gorsi");
  const uint16_t mask = zorb_phy_semaphore_mask(hw);
  if (zorb_acquire_swfw_semaphore(hw, mask) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = ZORB_ERR_PHY;
  if (hw->phy.type == zorb_phy_nl && hw->phy.ops.write_reg_mdi != nullptr && hw->phy.ops.read_reg_mdi != nullptr) {
    (void)hw->phy.ops.write_reg_mdi(hw, kPhyI2cCommand, ZORB_MDIO_PMA_PMD_DEV_TYPE,
                                    (uint16_t)(dev_addr << 8 | byte_offset | kPhyI2cRead));
    uint16_t state = kPhyI2cBusy;
    for (uint32_t i = 0; i < kPhyI2cPolls; ++i) {
      (void)hw->phy.ops.read_reg_mdi(hw, kPhyI2cStatus, ZORB_MDIO_PMA_PMD_DEV_TYPE, &state);
      if ((state & kPhyI2cStatusMask) != kPhyI2cBusy) break;
      ZylDelayMilliseconds(kPhyI2cPollMs);
    }
    if ((state & kPhyI2cStatusMask) == kPhyI2cPassed) {
      uint16_t value = 0;
      (void)hw->phy.ops.read_reg_mdi(hw, kPhyI2cData, ZORB_MDIO_PMA_PMD_DEV_TYPE, &value);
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
  uint32_t rah = ZORB_READ_REG(hw, ZORB_RAH(index)) & ~kRahPoolMask;
  rah |= (pool & 0xF) << kRahPoolShift;
  ZORB_WRITE_REG(hw, ZORB_RAH(index), rah);
  return ZORB_SUCCESS;
}

int32_t zorb_clear_tresk_gorsi(zorb_hw *hw, uint32_t index, uint32_t) {
  ZORB_ENTER("zorb_clear_tresk_gorsi");
  if (index >= hw->mac.num_rar_entries) {
    ZORB_NOTE("RAR index %d is out of range.\n", (int)index);
    return ZORB_ERR_INVALID_ARGUMENT;
  }
  const uint32_t rah = ZORB_READ_REG(hw, ZORB_RAH(index));
  if ((rah & kRahPoolMask) != 0) ZORB_WRITE_REG(hw, ZORB_RAH(index), rah & ~kRahPoolMask);
  return ZORB_SUCCESS;
}

int32_t zorb_set_vfta_gorsi(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on) {
  ZORB_ENTER("zorb_set_vfta_gorsi");
  if (vlan > kVlanMax) return ZORB_ERR_PARAM;
  const uint32_t r = (vlan >> 5) & 0x7F;
  const uint32_t table = VftAvArray((vlan >> 3) & 3, r);
  const uint32_t shift = 4 * (vlan & 7);
  uint32_t pools = ZORB_READ_REG(hw, table) & ~(0xFu << shift);
  pools |= (pool & 0xF) << shift;  // pool indexes are 4 bits wide
  ZORB_WRITE_REG(hw, table, pools);
  uint32_t filter = ZORB_READ_REG(hw, ZORB_VFTA(r));
  if (on)
    filter |= 1u << (vlan & 31);
  else
    filter &= ~(1u << (vlan & 31));
  ZORB_WRITE_REG(hw, ZORB_VFTA(r), filter);
  return ZORB_SUCCESS;
}

int32_t zorb_clear_vfta_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_clear_vfta_gorsi");
  for (uint32_t i = 0; i < hw->mac.vft_size; ++i) ZORB_WRITE_REG(hw, ZORB_VFTA(i), 0);
  for (uint32_t j = 0; j < 4; ++j)
    for (uint32_t i = 0; i < hw->mac.vft_size; ++i) ZORB_WRITE_REG(hw, VftAvArray(j, i), 0);
  return ZORB_SUCCESS;
}

void zorb_set_lan_id_multi_port_pcie_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_set_lan_id_multi_port_pcie_gorsi");
  zorb_set_lan_id_multi_port_pcie(hw);
  uint16_t pointer = 0, control = 0;
  (void)zorb_read_eeprom(hw, kLanIdPointer, &pointer);
  if (pointer == 0 || pointer == 0xFFFF) return;
  (void)zorb_read_eeprom(hw, (uint16_t)(pointer + kLanIdControl), &control);
  // Port swap in force with the first port's function disabled: function 0.
  if ((control & 0x2) != 0 && (control & 0x9) == 0) hw->bus.func = 0;
}

void zorb_setup_pba_gorsi(zorb_hw *hw, int32_t num_pb, uint32_t, int32_t strategy) {
  ZORB_ENTER("zorb_setup_pba_gorsi");
  if (num_pb == 0) return;
  for (uint32_t i = 0; i < ZORB_MAX_PACKET_BUFFERS; ++i) {
    uint32_t size = kRxPbEqual;
    if (strategy == ZORB_PBA_STRATEGY_WEIGHTED) size = i < 4 ? kRxPbWeightedHigh : kRxPbWeightedLow;
    ZORB_WRITE_REG(hw, RxPbSize(i), size);
  }
  for (uint32_t i = 0; i < ZORB_MAX_PACKET_BUFFERS; ++i) ZORB_WRITE_REG(hw, ZORB_TXPBSIZE(i), kTxPbSize);
}

int32_t zorb_fc_enable_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_fc_enable_gorsi");
  if (hw->fc.pause_time == 0) return ZORB_ERR_INVALID_LINK_SETTINGS;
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
  if (up && speed == ZORB_LINK_SPEED_1GB_FULL) {
    if (hw->fc.requested_mode == zorb_fc_rx_pause) hw->fc.requested_mode = zorb_fc_none;
    if (hw->fc.requested_mode == zorb_fc_full) hw->fc.requested_mode = zorb_fc_tx_pause;
  }
  zorb_fc_autoneg(hw);
  uint32_t fctrl = ZORB_READ_REG(hw, ZORB_FCTRL) & ~(kFctrlRfce | kFctrlRpfce);
  uint32_t rmcs = ZORB_READ_REG(hw, kRmcs) & ~kRmcsTfceMask;
  switch (hw->fc.current_mode) {
    case zorb_fc_none:
      break;
    case zorb_fc_rx_pause:
      fctrl |= kFctrlRfce;
      break;
    case zorb_fc_tx_pause:
      rmcs |= kRmcsTfce;
      break;
    case zorb_fc_full:
      fctrl |= kFctrlRfce;
      rmcs |= kRmcsTfce;
      break;
    default:
      ZORB_NOTE("Flow control param set incorrectly\n");
      return ZORB_ERR_CONFIG;
  }
  fctrl |= kFctrlDpf;
  ZORB_WRITE_REG(hw, ZORB_FCTRL, fctrl);
  ZORB_WRITE_REG(hw, kRmcs, rmcs);
  for (uint32_t i = 0; i < ZORB_MAX_TRAFFIC_CLASS; ++i) {
    if ((hw->fc.current_mode & zorb_fc_tx_pause) != 0 && hw->fc.high_water[i] != 0) {
      ZORB_WRITE_REG(hw, Fcrtl(i), hw->fc.low_water[i] << 10 | kFcWaterEnable);
      ZORB_WRITE_REG(hw, Fcrth(i), hw->fc.high_water[i] << 10 | kFcWaterEnable);
    } else {
      ZORB_WRITE_REG(hw, Fcrtl(i), 0);
      ZORB_WRITE_REG(hw, Fcrth(i), 0);
    }
  }
  for (uint32_t i = 0; i < ZORB_MAX_TRAFFIC_CLASS / 2; ++i) ZORB_WRITE_REG(hw, Fcttv(i), hw->fc.pause_time * 0x10001u);
  ZORB_WRITE_REG(hw, kFcrtv, hw->fc.pause_time / 2u);
  return ZORB_SUCCESS;
}

void zorb_install_ops_gorsi(zorb_hw *hw) {
  zorb_mac_ops *mac = &hw->mac.ops;
  mac->reset_hw = hw->revision_id == 0 ? zorb_reset_hw_rev_0_gorsi : zorb_reset_hw_gorsi;
  mac->start_hw = zorb_start_hw_gorsi;
  mac->enable_relaxed_ordering = zorb_enable_relaxed_ordering_gorsi;
  mac->get_media_type = zorb_get_media_type_gorsi;
  mac->get_supported_physical_layer = zorb_get_supported_physical_layer_gorsi;
  mac->set_lan_id = zorb_set_lan_id_multi_port_pcie_gorsi;
  mac->read_analog_reg8 = zorb_read_analog_reg8_gorsi;
  mac->write_analog_reg8 = zorb_write_analog_reg8_gorsi;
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
