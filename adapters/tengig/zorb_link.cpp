// Bringing a 10-gigabit physical function up and down, and its link: start,
// stop, adapter and PHY reset, link reset and state, pause time and the
// media queries.
#include <string.h>

#include "adapters/tengig/zorb_data.h"

namespace {

constexpr uint32_t kTraceLinkEntry = kZylDebugEntry | kZylDebugLink;
constexpr uint32_t kTraceLinkError = kZylDebugFeature | kZylDebugLink;

// At most ten polls, 1 us apart, follow the first 1 ms wait. A link reset bit that is still set
// after them does not stop the adapter reset, which goes on to the settle delay.
constexpr uint32_t kResetPolls = 10;
constexpr uint32_t kResetSettleMs = 50;
constexpr uint32_t kNoPhySettleMs = 1000;
constexpr uint32_t kGorsiLinkSettleMs = 150;

// Speeds that _ZylZorbGetLinkCapabilities may report. Any other bit the shared code returns is
// masked off there, so ZylZorbResetLink cannot accept a speed outside these three through it.
constexpr uint32_t kSpeedBits = kZylSpeed100Full | kZylSpeed1GFull | kZylSpeed10GFull;

constexpr uint32_t kOffloadDefaults = 0x50;
constexpr uint32_t kPauseTimeRegisters = 4;
// Bits 28 to 30. One of them in the offload capabilities is enough for _ZylZorbResetAdapter to
// switch double VLAN off.
constexpr uint32_t kOffloadDoubleVlanBits = 0x70000000;
constexpr uint32_t kReceiveFifoEarly = 0x80000;

// These values are compared directly with LoopbackMode in ZylLinkSettings and are stored in
// ZylLinkState, so they must keep the numbering the callers use.
constexpr uint32_t kModeNone = 0;
constexpr uint32_t kModeMac = 1;
constexpr uint32_t kModePhy = 2;
constexpr uint32_t kModeTransceiver = 3;
constexpr uint32_t kModeExternal = 4;

constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kMediaQsfp = 2;
constexpr uint32_t kMediaSerdes = 3;
constexpr uint32_t kMediaNone = 0xFFFF;

constexpr uint32_t kPhyTypeTn = 2;
constexpr uint32_t kPhyTypeCopper = 3;

bool Valid(ZYL_ADAPTER *adapter) { return ZYL_VALID(adapter); }

// The first generation's analog set-up for MAC loopback: register 36 bit 4
// and the high nibbles of registers 11 to 13.
constexpr uint32_t kAnalogLanes[] = {ZORB_ANALOG_GORSI_LANE_10G, ZORB_ANALOG_GORSI_LANE_1G, ZORB_ANALOG_GORSI_LANE_AN};

// Sets the power-down bit first and then the high nibble of each lane register. The low nibbles
// survive, because each write is a read-modify-write with nothing to clear.
ZYL_STATUS _ZylZorbSetGorsiMacLoopbackAnalog(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status =
      _ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_GORSI_LOOPBACK_POWER, 0, ZORB_ANALOG_GORSI_POWER_DOWN);
  for (uint32_t lane : kAnalogLanes)
    status = _ZylZorbModifyAnalogRegister8(adapter, lane, 0, ZORB_ANALOG_GORSI_LANE_HIGH);
  return status;
}

// Undoes the analog MAC-loopback set-up before any mode change.
void _ZylZorbPrepareGorsiLoopback(ZYL_ADAPTER *adapter) {
  uint8_t value = 0;
  (void)_ZylZorbReadAnalogRegister8(adapter, ZORB_ANALOG_GORSI_LOOPBACK_POWER, &value);
  // The power-down bit serves as the mark that the set-up is in place. With the bit off, the lane
  // registers are left as they are.
  if ((value & ZORB_ANALOG_GORSI_POWER_DOWN) == 0) return;
  (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_GORSI_LOOPBACK_POWER, ZORB_ANALOG_GORSI_POWER_DOWN, 0);
  for (uint32_t lane : kAnalogLanes) (void)_ZylZorbModifyAnalogRegister8(adapter, lane, ZORB_ANALOG_GORSI_LANE_HIGH, 0);
}

void PrintSettings(const ZylLinkSettings *s) {
  ZylMaskedDebugPrint(kZylDebugLink, "ZylZorbResetLink - New specified settings:\n");
  ZylMaskedDebugPrint(kZylDebugLink, " AutoNegEnabled               = %d\n", s->AutoNegEnabled);
  ZylMaskedDebugPrint(kZylDebugLink, " AutoNegAdvertisedFlowControl = 0x%X\n", s->AutoNegAdvertisedFlowControl);
  ZylMaskedDebugPrint(kZylDebugLink, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", s->AutoNegAdvertisedSpeedDuplex);
  ZylMaskedDebugPrint(kZylDebugLink, " ForcedSpeedDuplex            = 0x%X\n", s->ForcedSpeedDuplex);
  ZylMaskedDebugPrint(kZylDebugLink, " LoopbackMode                 = 0x%X\n", s->LoopbackMode);
}


// MAC loopback before the third generation and the second generation's
// transceiver loopback put their own fixed mode into the link-control
// register; until the first reset has saved the adapter's own mode, the
// capabilities are read from that register.
bool LoopbackHoldsTheLinkMode(ZYL_ADAPTER *adapter) {
  if (ZylZorbHw(adapter)->mac.orig_link_settings_stored) return false;
  // A loopback found already set was not applied here: nothing was saved.
  if (!ZylZorbInterface(adapter)->LinkModeSaved) return false;
  // This is the mode recorded by the last apply or update, not one read from the hardware. It has
  // to be kept current, or the capabilities would be taken from the wrong source.
  const uint32_t mode = ZylZorbInterface(adapter)->LoopbackMode;
  if (mode == kModeMac) return adapter->MacType < kZylZorbMacBolsk;
  return mode == kModeTransceiver && adapter->MacType == kZylZorbMacHamli;
}

// The capabilities of the adapter's own link mode. While a loopback holds
// the link-control register, they come from the mode its apply saved, so
// that the loopback stays in place until a request has passed the check.
uint32_t OwnLinkCapabilities(ZYL_ADAPTER *adapter) {
  zorb_hw *hw = ZylZorbHw(adapter);
  const bool borrowed = LoopbackHoldsTheLinkMode(adapter);
  // Raising the flag for this one call makes the shared code use the saved orig_autoc instead of
  // the live register. It must come down again afterwards: left set, it would make
  // _ZylZorbSaveOwnLinkMode return early and LoopbackHoldsTheLinkMode answer false from then on.
  if (borrowed) hw->mac.orig_link_settings_stored = true;
  uint32_t capabilities = 0;
  (void)ZylGetLinkCapabilities(adapter, &capabilities);
  if (borrowed) hw->mac.orig_link_settings_stored = false;
  return capabilities;
}

// One analog register behind the SW/FW semaphore (the firmware shares the
// analog block).
ZYL_STATUS ReadAnalogLocked(ZYL_ADAPTER *adapter, uint8_t page, uint32_t reg, uint8_t *value) {
  zorb_hw *hw = ZylZorbHw(adapter);
  // The page selection and the read belong together under one hold of the semaphore, since another
  // user of the block could otherwise change the page between them. If the semaphore is not
  // obtained, nothing is written to *value and there is nothing to release.
  if (zorb_acquire_swfw_sync(hw, ZORB_GSSR_MAC_CSR_SM) != 0) return ZylStatus(kZylWordHardwareFailure);
  (void)_ZylZorbWriteAnalogRegister8(adapter, ZORB_ANALOG_HAMLI_PAGE, page);
  ZYL_STATUS status = _ZylZorbReadAnalogRegister8(adapter, reg, value);
  zorb_release_swfw_sync(hw, ZORB_GSSR_MAC_CSR_SM);
  return status;
}

}  // namespace

// Read-modify-write of one analog register: bits of `clear` off, `set` on.
ZYL_STATUS _ZylZorbModifyAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t reg, uint8_t clear, uint8_t set) {
  // A bit given in both masks ends up set, because `set` is applied last. With 0x3C in the
  // register, clear 0xF0 and set 0x10, the value written is 0x0C | 0x10 = 0x1C. No semaphore is
  // taken here; a caller that needs one must already hold it.
  uint8_t value = 0;
  (void)_ZylZorbReadAnalogRegister8(adapter, reg, &value);
  return _ZylZorbWriteAnalogRegister8(adapter, reg, (uint8_t)((value & ~clear) | set));
}

// Reports success whatever the shared code returns, and records the queues as off so that the
// driver's own notes follow the hardware.
ZYL_STATUS _ZylZorbStopAdapter(ZYL_ADAPTER *adapter) {
  (void)zorb_stop_adapter(ZylZorbHw(adapter));
  ZylZorbNoteQueuesOff(adapter);
  return 0;
}

void _ZylZorbIdentifyAndInitPhy(ZYL_ADAPTER *adapter) {
  zorb_hw *hw = ZylZorbHw(adapter);
  (void)zorb_identify_phy(hw);
  // The init operation is optional, so a PHY without one is only identified. The order matters, as
  // identification comes before the init pointer is looked at.
  if (hw->phy.ops.init != nullptr) (void)hw->phy.ops.init(hw);
}

ZYL_STATUS ZylZorbStartAdapter(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return ZylStatusAdapterHandleInvalid();
  zorb_hw *hw = ZylZorbHw(adapter);
  // An adapter that is already running is left alone and counts as success, so repeated starts do
  // not allocate or program the queues again.
  if (!hw->adapter_stopped) return 0;
  // The result is kept until the queue resources have been set up. A nonzero value then skips the
  // FIFO sizes and the transmit and receive defaults, and the function returns 0 by the same path
  // as an adapter opened without hardware initialization.
  int32_t s = zorb_start_hw(hw);
  const bool hardware = (adapter->InitFlags & kZylZorbInitHardware) != 0;
  if (hardware) {
    ZYL_STATUS status = _ZylZorbTransmitResources(adapter, kZorbDefaultAmount, nullptr);
    if (status != 0) {
      ZylMaskedDebugPrint(kZylDebugHardware, "ZylZorbStartAdapter failed to allocate TX resources\n");
      return status;
    }
    status = _ZylZorbAllocateDefaultReceiveResources(adapter, kZorbDefaultAmount, nullptr);
    if (status != 0) {
      ZylMaskedDebugPrint(kZylDebugHardware, "ZylZorbStartAdapter failed to allocate RX resources\n");
      return status;
    }
    ZylMaskedDebugPrint(kZylDebugHardware, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    // Both allocations must have succeeded by now, because this step programs the ring locations
    // into the hardware.
    status = _ZylZorbSetupTransmitAndReceiveQueues(adapter);
    if (status != 0) {
      ZylMaskedDebugPrint(kZylDebugHardware, "ZylZorbStartAdapter setup TX and RX resources failed\n");
      return status;
    }
  }
  if (s != 0 || !hardware) {
    ZylMaskedDebugPrint(kZylDebugHardware, "Skipping TX/RX register setup.\n");
    return 0;
  }
  // The FIFO modes come from the interface block. _ZylZorbResetAdapter puts both to 0 before it
  // starts the adapter, so a mode chosen earlier does not outlive a reset.
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  (void)_ZylZorbSetTxFifoSize(adapter, module->TransmitFifoMode);
  (void)_ZylZorbSetRxFifoSize(adapter, module->ReceiveFifoMode);
  ZylMaskedDebugPrint(kZylDebugHardware, "Setup tx and rx defaults\n");
  ZYL_STATUS status = ZylZorbSetupTxDefaults(adapter);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugHardware, "ZylZorbSetupTxDefaults failed\n");
    return status;
  }
  status = ZylZorbSetupRxDefaults(adapter);
  if (status != 0) ZylMaskedDebugPrint(kZylDebugHardware, "ZylZorbSetupRxDefaults failed\n");
  return status;
}

ZYL_STATUS _ZylZorbResetTransmitBufferIndexes(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  // Without a queue array there are no indexes to reset, which counts as success. This lets the
  // adapter reset call the function before any queues exist.
  if (module->TransmitQueues == nullptr) return 0;
  (void)_ZylResetTransmitBuffers(adapter);
  uint32_t count = ZylGetTransmitQueueCount(adapter);
  // The reported queue count may be larger than the array that was allocated. With 64 reported and
  // 8 allocated, the loop covers queues 0 to 7 and stays inside the array.
  if (count > module->TransmitQueueCount) count = module->TransmitQueueCount;
  for (uint32_t q = 0; q < count; ++q) {
    ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, q);
    if (tx->BufferIndex == nullptr) continue;
    // After the buffers have been reset, no descriptor may still name one from before, so each
    // entry goes back to the no-buffer mark. Queues without an index array were skipped above.
    for (uint32_t i = 0; i < tx->DescriptorCount; ++i) tx->BufferIndex[i] = kZorbNoBuffer;
  }
  return 0;
}

// The order carries the work: link reset on the early MAC types, the shared hardware reset, the
// software state back to defaults, the start, and last the link settings and loopback, which need
// a started adapter's registers and the fresh settings. The value returned is the status of the
// start; later steps do not change it.
ZYL_STATUS _ZylZorbResetAdapter(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return ZylStatusAdapterHandleInvalid();
  zorb_hw *hw = ZylZorbHw(adapter);
  // MAC types below Bolsk get a separate link reset before the shared one. The bit clears itself
  // when the reset is done, and the PHY is identified again after the 50 ms settle time, so that
  // zorb_reset_hw works with current PHY data.
  if (adapter->MacType < kZylZorbMacBolsk) {
    (void)ZylWriteMacRegister32(adapter, ZORB_CTRL, ZylGetMacRegister32(adapter, ZORB_CTRL) | ZORB_CTRL_LNK_RST);
    ZylDelayMilliseconds(1);
    for (uint32_t i = 0; i < kResetPolls; ++i) {
      if ((ZylGetMacRegister32(adapter, ZORB_CTRL) & ZORB_CTRL_LNK_RST) == 0) break;
      ZylDelayMicroseconds(1);
    }
    ZylDelayMilliseconds(kResetSettleMs);
    _ZylZorbIdentifyAndInitPhy(adapter);
  }
  // Raised only around zorb_reset_hw and lowered right after it, so that no other shared code call
  // sees the overtemperature override. _ZylZorbResetPhy brackets its call in the same way.
  hw->phy.reset_if_overtemp = true;
  // The full reset is forced only while manageability is inactive. The flag is computed anew on
  // each reset, so an earlier value does not carry over.
  hw->force_full_reset = !ZylIsManageabilityActive(adapter);
  (void)zorb_reset_hw(hw);
  ZylZorbNoteQueuesOff(adapter);
  hw->phy.reset_if_overtemp = false;
  if (hw->mac.no_phy) ZylDelayMilliseconds(kNoPhySettleMs);
  (void)_ZylZorbResetTransmitBufferIndexes(adapter);

  adapter->OffloadFlags = kOffloadDefaults;
  (void)ZylSetCurrentTransmitQueue(adapter, 0);
  (void)ZylSetCurrentReceiveQueue(adapter, 0);
  if ((adapter->InitFlags & kZylZorbInitHardware) != 0) (void)_ZylZorbSetControlBit28(adapter, 1);

  // These fields must be back at their defaults before ZylStartAdapter below, as the start path
  // reads the FIFO modes from here.
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  module->CurrentTransmitQueue = 0;
  module->CurrentReceiveQueue = 0;
  module->TransmitFifoMode = 0;
  module->ReceiveFifoMode = 0;
  // The two sizes split at different generations: only Gorsi has its own transmit size, while the
  // early receive size holds for every type below Bolsk. Hamli therefore pairs the common transmit
  // size with the early receive size.
  module->TransmitFifoSize = adapter->MacType == kZylZorbMacGorsi ? kZylZorbTransmitFifoGorsi : kZylZorbTransmitFifo;
  module->ReceiveFifoSize = adapter->MacType < kZylZorbMacBolsk ? kReceiveFifoEarly : kZylZorbReceiveFifo;

  adapter->Started = 0;
  ZYL_STATUS s = ZylStartAdapter(adapter);
  // Filling comes first because the loopback update compares LinkSettings.LoopbackMode with what
  // the hardware holds. In the other order it would work from the settings of before the reset.
  _ZylZorbFillLinkSettings(adapter, ZylZorbHw(adapter));
  (void)_ZylZorbUpdateLoopbackMode(adapter, &adapter->LinkSettings);
  if ((ZylGetOffloadCapabilities(adapter) & kOffloadDoubleVlanBits) != 0) (void)ZylSetDoubleVlan(adapter, 0);
  return s;
}

ZYL_STATUS _ZylZorbResetPhy(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylMaskedDebugPrint(kZylDebugHardware, "Calling into shared code to reset the PHY\n");
  // Holds the debug level to put back. The pop at the end must run on every path after the push,
  // which is why the result is gathered in `status` instead of being returned early.
  uint32_t level = 0;
  (void)ZylPushDebugMaskIfSet(kZylDebugHardware, kZylDebugShared, &level, 1);
  zorb_hw *hw = ZylZorbHw(adapter);
  hw->phy.reset_if_overtemp = true;
  int32_t r = zorb_reset_phy(hw);
  hw->phy.reset_if_overtemp = false;
  ZYL_STATUS status = 0;
  if (r == ZORB_NOT_IMPLEMENTED)
    status = ZylStatusNotImplemented();
  else if (r != 0)
    status = ZylStatus(kZylWordAdapterResetFailed);
  (void)ZylPopDebugMaskIfSet(kZylDebugHardware, level);
  return status;
}

// Reads the loopback from the hardware rather than from the recorded mode, so one set by other
// software is found too. MAC loopback is tested first and hides the others; after that the media
// type decides between the analog registers and the PHY's MDIO registers.
ZYL_STATUS _ZylZorbGetLoopbackMode(ZYL_ADAPTER *adapter, uint32_t *mode) {
  *mode = kModeNone;
  zorb_hw *hw = ZylZorbHw(adapter);
  if ((ZylGetMacRegister32(adapter, ZORB_HLREG0) & ZORB_HLREG0_LPBK) != 0) {
    *mode = kModeMac;
    return 0;
  }
  // With no PHY there is nothing beyond the MAC that could loop back, so the answer stays at none.
  if (hw->mac.no_phy) return 0;
  if (ZylGetMediaType(adapter) != kMediaCopper) {
    uint8_t value = 0;
    if (adapter->MacType == kZylZorbMacGorsi) {
      (void)_ZylZorbReadAnalogRegister8(adapter, ZORB_ANALOG_GORSI_LOOPBACK_POWER, &value);
      if ((value & ZORB_ANALOG_GORSI_LOOPBACK) != 0) *mode = kModeTransceiver;
    } else if (adapter->MacType == kZylZorbMacHamli) {
      ZYL_STATUS status =
          ReadAnalogLocked(adapter, ZORB_ANALOG_HAMLI_PAGE_LOOPBACK, ZORB_ANALOG_HAMLI_LOOPBACK, &value);
      if (status != 0) return status;
      if ((value & ZORB_ANALOG_HAMLI_LOOPBACK_EN) != 0) *mode = kModeTransceiver;
      // This second test applies to one device with its 10G serial interface set to SFI. It runs
      // after the transceiver test, so an external loopback replaces a transceiver result. The
      // whole register must equal the expected value here; a single bit is not enough.
      if (adapter->DeviceId == kZylZorbDevice10FB &&
          (ZylGetMacRegister32(adapter, ZORB_AUTOC2) & ZORB_AUTOC2_10G_SERIAL_PMA_PMD_MASK) == ZORB_AUTOC2_10G_SFI) {
        status = ReadAnalogLocked(adapter, ZORB_ANALOG_HAMLI_PAGE_EXTERNAL, ZORB_ANALOG_HAMLI_EXTERNAL, &value);
        if (status != 0) return status;
        if (value == ZORB_ANALOG_HAMLI_EXTERNAL_LOOPBACK) *mode = kModeExternal;
      }
    }
    return 0;
  }
  // Only these two PHY types have a loopback state that can be read here. For others the error
  // makes _ZylZorbUpdateLoopbackMode stop before it reverts or applies anything.
  if (hw->phy.type != kPhyTypeTn && hw->phy.type != kPhyTypeCopper) return ZylStatusNotImplemented();
  uint16_t value = 0;
  // External loopback is looked for first and returns at once, so it takes precedence when the PCS
  // loopback bit is set as well.
  if (adapter->MacType == kZylZorbMacBolsk) {
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PMA_PMD_DEV_TYPE, ZORB_MDIO_BOLSK_EXT_LOOPBACK, &value);
    if ((value & ZORB_MDIO_BOLSK_EXT_LOOPBACK_EN) != 0) {
      *mode = kModeExternal;
      return 0;
    }
  }
  (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_CONTROL, &value);
  if ((value & ZORB_MDIO_CONTROL_LOOPBACK) != 0) *mode = kModePhy;
  return 0;
}

// The revert restores the original link mode; before the shared code has
// stored one, the one in force now is it.
void _ZylZorbSaveOwnLinkMode(ZYL_ADAPTER *adapter, uint32_t before) {
  zorb_hw *hw = ZylZorbHw(adapter);
  // Once the shared code has stored the original mode, orig_autoc belongs to it and must not be
  // overwritten with a later register value. LinkModeSaved then stays unset, as there is no
  // borrowed value to keep track of.
  if (hw->mac.orig_link_settings_stored) return;
  hw->mac.orig_autoc = before;
  ZylZorbInterface(adapter)->LinkModeSaved = 1;
}

// MAC loopback here; the other modes in the loopback file.
ZYL_STATUS _ZylZorbApplyMacLoopback(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  ZylMaskedDebugPrint(kZylDebugLink, "Entering MAC loopback\n");
  if (adapter->MacType < kZylZorbMacBolsk) {
    // Loopback has no partner to negotiate with, so the link mode is a fixed one. Only a forced
    // speed of exactly 1G selects 1G; 100M, 0 or a combination of speeds gives 10G.
    uint32_t linkMode = adapter->LinkSettings.ForcedSpeedDuplex == kZylSpeed1GFull ? ZORB_AUTOC_LMS_1G_LINK_NO_AN
                                                                                   : ZORB_AUTOC_LMS_10G_LINK_NO_AN;
    // The register has to be read and saved before the write below, because the write replaces the
    // link mode field that the revert later restores.
    uint32_t before = ZylGetMacRegister32(adapter, ZORB_AUTOC);
    _ZylZorbSaveOwnLinkMode(adapter, before);
    uint32_t autoc = (before & ~ZORB_AUTOC_LMS_MASK) | linkMode | ZORB_AUTOC_AN_RESTART | ZORB_AUTOC_FLU;
    (void)ZylWriteMacRegister32(adapter, ZORB_AUTOC, autoc);
    // The cached copy must follow each direct write to the register, here and in the clear, so
    // that shared code working from the cache does not bring back the old mode. On Hamli a
    // pipeline reset follows the change.
    module->hw.mac.cached_autoc = autoc;
    if (adapter->MacType == kZylZorbMacHamli) (void)zorb_reset_pipeline_hamli(&module->hw);
  } else {
    (void)ZylWriteMacRegister32(adapter, ZORB_MACC, ZylGetMacRegister32(adapter, ZORB_MACC) | ZORB_MACC_FLU);
  }
  (void)ZylWriteMacRegister32(adapter, ZORB_HLREG0, ZylGetMacRegister32(adapter, ZORB_HLREG0) | ZORB_HLREG0_LPBK);
  if (adapter->MacType == kZylZorbMacGorsi) (void)_ZylZorbSetGorsiMacLoopbackAnalog(adapter);
  ZylMaskedDebugPrint(kTraceLinkError, "Applied MAC loopback mode.\n");
  module->LoopbackMode = kModeMac;
  return 0;
}

ZYL_STATUS _ZylZorbApplyLoopbackMode(ZYL_ADAPTER *adapter, uint32_t mode) {
  // Nothing needs doing for none, since _ZylZorbUpdateLoopbackMode has already reverted the old
  // mode by the time it calls this.
  if (mode == kModeNone) return 0;
  if (mode != kModeMac) return _ZylZorbApplyOtherLoopback(adapter, mode);
  return _ZylZorbApplyMacLoopback(adapter);
}

ZYL_STATUS _ZylZorbClearMacLoopback(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  (void)ZylWriteMacRegister32(adapter, ZORB_HLREG0, ZylGetMacRegister32(adapter, ZORB_HLREG0) & ~ZORB_HLREG0_LPBK);
  if (adapter->MacType < kZylZorbMacBolsk) {
    // Only the link mode field comes from the saved value; the remaining bits keep what the
    // register holds now, apart from the forced link-up, which goes off. The restart makes the
    // restored mode take effect.
    uint32_t autoc = (ZylGetMacRegister32(adapter, ZORB_AUTOC) & ~(ZORB_AUTOC_LMS_MASK | ZORB_AUTOC_FLU)) |
                     (module->hw.mac.orig_autoc & ZORB_AUTOC_LMS_MASK) | ZORB_AUTOC_AN_RESTART;
    (void)ZylWriteMacRegister32(adapter, ZORB_AUTOC, autoc);
    module->hw.mac.cached_autoc = autoc;
    // The register holds the adapter's own mode again, so capabilities may be read from it
    // directly and the next loopback has to save afresh.
    module->LinkModeSaved = 0;
    if (adapter->MacType == kZylZorbMacHamli) (void)zorb_reset_pipeline_hamli(&module->hw);
  } else {
    (void)ZylWriteMacRegister32(adapter, ZORB_MACC, ZylGetMacRegister32(adapter, ZORB_MACC) & ~ZORB_MACC_FLU);
  }
  ZylMaskedDebugPrint(kTraceLinkError, "Cleared MAC loopback mode.\n");
  return 0;
}

ZYL_STATUS _ZylZorbRevertLoopbackMode(ZYL_ADAPTER *adapter, uint32_t mode) {
  // The record is cleared before the hardware is touched, so it reads none even if the clearing
  // fails. A following apply sets it again.
  ZylZorbInterface(adapter)->LoopbackMode = kModeNone;
  if (mode == kModeNone) return 0;
  if (mode != kModeMac) return _ZylZorbClearOtherLoopback(adapter, mode);
  return _ZylZorbClearMacLoopback(adapter);
}

// A change always passes through none. Going from MAC loopback (1) to PHY loopback (2), the
// current mode reads 1, MAC loopback is cleared, and mode 2 is then handed to
// _ZylZorbApplyOtherLoopback.
ZYL_STATUS _ZylZorbUpdateLoopbackMode(ZYL_ADAPTER *adapter, const ZylLinkSettings *settings) {
  if (adapter->MacType == kZylZorbMacGorsi) _ZylZorbPrepareGorsiLoopback(adapter);
  uint32_t current = 0;
  ZYL_STATUS status = _ZylZorbGetLoopbackMode(adapter, &current);
  if (status != 0) {
    ZylMaskedDebugPrint(kTraceLinkError, "_ZylZorbGetLoopbackMode failed!\n");
    return status;
  }
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  if (settings->LoopbackMode == current) {
    // A loopback already in place is only recorded, with no register written. LinkModeSaved stays
    // as it was, which is how LoopbackHoldsTheLinkMode tells a loopback found from one applied
    // here.
    module->LoopbackMode = current;
    return 0;
  }
  // The revert must come before the apply. Otherwise the apply would read the old loopback's link
  // mode from the register and save it as the adapter's own.
  status = _ZylZorbRevertLoopbackMode(adapter, current);
  if (status != 0) {
    ZylMaskedDebugPrint(kTraceLinkError, "_ZylZorbRevertLoopbackMode failed!\n");
    return status;
  }
  status = _ZylZorbApplyLoopbackMode(adapter, settings->LoopbackMode);
  if (status != 0) ZylMaskedDebugPrint(kTraceLinkError, "_ZylZorbApplyLoopbackMode failed!\n");
  return status;
}

ZYL_STATUS ZylZorbResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state) {
  ZylLinkSettings current;
  // Stands for refusal until one of the branches below accepts the request. With 1 left in place,
  // neither the loopback nor the link set-up is touched.
  ZYL_STATUS result = 1;
  zorb_link_speed speed = 0;
  ZylMaskedDebugPrint(kTraceLinkEntry, "Entering ZylZorbResetLink ....\n");
  if (settings != nullptr) {
    adapter->LinkSettings = *settings;
    PrintSettings(settings);
    current = *settings;
  } else {
    memset(&current, 0, sizeof(current));
    current.Size = sizeof(current);
    (void)ZylGetLinkSettings(adapter, &current);
  }
  // A loopback request skips the capability check, since no speed is passed to zorb_setup_link in
  // that case.
  if (current.LoopbackMode != kModeNone) {
    result = 0;
  } else {
    ZylMaskedDebugPrint(kZylDebugLink, "ZYL_LOOPBACK_MODE_NONE is set\n");
    const uint32_t capabilities = OwnLinkCapabilities(adapter);
    if (current.AutoNegEnabled == 1) {
      ZylMaskedDebugPrint(kZylDebugLink, "Autoneg link reset\n");
      // Each requested speed must be among the capabilities. If the adapter offers 1G and 10G, a
      // request for 100M and 10G leaves the 100M bit over and is refused as a whole, not trimmed
      // to 10G. The forced speed below is tested in the same way.
      if ((current.AutoNegAdvertisedSpeedDuplex & ~capabilities) == 0) {
        speed = current.AutoNegAdvertisedSpeedDuplex;
        result = 0;
      } else {
        ZylMaskedDebugPrint(kZylDebugLink, "Unsupported autoneg speed settings 0x%X, adapter capabilities 0x%X\n",
                            current.AutoNegAdvertisedSpeedDuplex, capabilities);
      }
    } else if ((current.ForcedSpeedDuplex & ~capabilities) == 0) {
      ZylMaskedDebugPrint(kZylDebugLink, "Forced link reset\n");
      speed = current.ForcedSpeedDuplex;
      result = 0;
    } else {
      ZylMaskedDebugPrint(kZylDebugLink, "Forcing an unsupported speed\n");
    }
  }
  if (result == 0) {
    adapter->LinkSettings = current;
    (void)_ZylZorbUpdateLoopbackMode(adapter, &current);
    // The link is set up only after the loopback update, because reverting a loopback rewrites the
    // link mode that zorb_setup_link builds on.
    if (current.LoopbackMode == kModeNone) {
      ZylMaskedDebugPrint(kZylDebugLink, "Calling zorb_setup_link\n");
      (void)zorb_setup_link(ZylZorbHw(adapter), speed, false);
    } else if (adapter->MacType == kZylZorbMacHamli && current.LoopbackMode == kModeTransceiver) {
      (void)zorb_reset_pipeline_hamli(ZylZorbHw(adapter));
    }
  }
  // The state pointer is optional. ZylZorbGetLinkState passes null when it resets the link, which
  // keeps the two functions from calling each other endlessly.
  if (state != nullptr) (void)ZylGetLinkState(adapter, state);
  if (adapter->MacType == kZylZorbMacGorsi) ZylDelayMilliseconds(kGorsiLinkSettleMs);
  return result;
}

ZYL_STATUS ZylZorbGetLinkState(ZYL_ADAPTER *adapter, void *out) {
  ZylLinkState *state = static_cast<ZylLinkState *>(out);
  ZylMaskedDebugPrint(kZylDebugLinkState, "Checking for loopback mode\n");
  // The status of the loopback query is not passed on. For a copper PHY whose loopback cannot be
  // read, the mode stays none and the rest of the state is still filled in.
  uint32_t mode = 0;
  (void)_ZylZorbGetLoopbackMode(adapter, &mode);
  state->LoopbackMode = mode;
  ZylMaskedDebugPrint(kZylDebugLinkState, "No loopback mode. reading the LINKS register 0x42A4.\n");
  _ZylZorbIdentifyAndInitPhy(adapter);
  zorb_hw *hw = ZylZorbHw(adapter);
  zorb_link_speed speed = 0;
  bool up = false;
  (void)zorb_check_link(hw, &speed, &up, false);
  // Multispeed fiber gets one link reset with the stored settings and one more check, since the
  // link may be down only because the other speed is needed. Whatever the second check says is
  // reported; there is no further retry.
  if (!up && hw->phy.multispeed_fiber) {
    (void)ZylResetLink(adapter, nullptr, nullptr);
    (void)zorb_check_link(hw, &speed, &up, false);
  }
  state->Size = sizeof(ZylLinkState);
  if (up) {
    ZylMaskedDebugPrint(kZylDebugLinkState, "Links up bit Bit 30 indicates adapter has link.\n");
    state->LinkEstablished = 1;
    state->MediaPresent = 1;  // full duplex
    const char *text = nullptr;
    if (speed == kZylSpeed10GFull) text = "10gb full link found.\n";
    if (speed == kZylSpeed1GFull) text = "1gb full link found.\n";
    if (speed == kZylSpeed100Full) text = "100mb full link found.\n";
    if (text != nullptr) {
      ZylMaskedDebugPrint(kZylDebugLinkState, "%s", text);
      state->LinkSpeedDuplex = speed;
    }
  } else {
    ZylMaskedDebugPrint(kZylDebugLinkState, "No Link according to bit 30 of LINKS register.\n");
    state->LinkEstablished = 0;
    state->LinkSpeedDuplex = 0;
    state->MediaPresent = 0;
  }
  // This is the flow control the adapter advertises according to its stored settings, not a result
  // negotiated with the link partner.
  state->LinkFlowControl = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
  state->MediaType = _ZylZorbGetMediaType(adapter);
  ZylMaskedDebugPrint(kZylDebugLinkState, "ZylZorbGetLinkState: returning(%08X)\n", 0u);
  ZylMaskedDebugPrint(kZylDebugLinkState, " LinkEstablished = %d\n", state->LinkEstablished);
  ZylMaskedDebugPrint(kZylDebugLinkState, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
  ZylMaskedDebugPrint(kZylDebugLinkState, " MediaType       = %d\n", state->MediaType);
  ZylMaskedDebugPrint(kZylDebugLinkState, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  return 0;
}

// Returns the stored settings without reading the hardware. They are the ones last put there by a
// reset of the adapter or the link.
ZYL_STATUS _ZylZorbGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (settings == nullptr) return 1;
  if (!Valid(adapter)) return ZylStatusAdapterHandleInvalid();
  *settings = adapter->LinkSettings;
  return 0;
}

// Two pause times per register, the odd queue's in the high half.
// Four pause-time registers hold the eight traffic classes; a current
// queue past them would reach the receive thresholds that follow.
ZYL_STATUS _ZylZorbGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *value) {
  if (value == nullptr) return 1;
  uint32_t q = ZylZorbInterface(adapter)->CurrentTransmitQueue;
  // Queue 5 gives register 2 and its high half. Queue 8 would give register 4, one past the last,
  // and is refused before any register is read.
  if (q / 2 >= kPauseTimeRegisters) return 1;
  uint32_t reg = ZylGetMacRegister32(adapter, ZORB_FCTTV(q / 2));
  *value = (q & 1) != 0 ? reg >> ZORB_FCTTV_HIGH_SHIFT : reg & ZORB_FCTTV_LOW_MASK;
  return 0;
}

ZYL_STATUS _ZylZorbSetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t value) {
  uint32_t q = ZylZorbInterface(adapter)->CurrentTransmitQueue;
  if (q / 2 >= kPauseTimeRegisters) return 1;
  uint32_t offset = ZORB_FCTTV(q / 2);
  uint32_t reg = ZylGetMacRegister32(adapter, offset);
  // Extra high bits are dropped without an error. Unmasked, they would spill into the odd queue's
  // half when an even queue is written.
  value &= ZORB_FCTTV_LOW_MASK;
  // The neighbour's half is kept in both cases. For queue 3 the value goes into the high half of
  // register 1 and queue 2's time in the low half is preserved.
  reg = (q & 1) != 0 ? (reg & ZORB_FCTTV_LOW_MASK) | value << ZORB_FCTTV_HIGH_SHIFT
                     : (reg & ~ZORB_FCTTV_LOW_MASK) | value;
  (void)ZylWriteMacRegister32(adapter, offset, reg);
  return 0;
}

ZYL_STATUS _ZylZorbGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities) {
  if (adapter == nullptr || capabilities == nullptr) return 1;
  _ZylZorbIdentifyAndInitPhy(adapter);
  // Starting from 0 means that a shared code call which leaves the speed untouched is reported as
  // no supported speed, as its status is not passed on.
  zorb_link_speed speed = 0;
  bool autoneg = false;
  (void)zorb_get_link_capabilities(ZylZorbHw(adapter), &speed, &autoneg);
  *capabilities = speed & kSpeedBits;
  return 0;
}

bool _ZylZorbCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return false;
  if ((ZylGetMacRegister32(adapter, ZORB_EICR) & ZORB_EICR_LSC) != 0) return true;
  // Multispeed fiber also counts as changed while SDP0 is low and the link is down. This is a
  // level and not an event: it stays true on each poll until the link comes up or the pin goes
  // high.
  if (ZylZorbHw(adapter)->phy.multispeed_fiber)
    return (ZylGetMacRegister32(adapter, ZORB_ESDP) & ZORB_ESDP_SDP0) == 0 &&
           (ZylGetMacRegister32(adapter, ZORB_LINKS) & ZORB_LINKS_UP) == 0;
  return false;
}

uint32_t _ZylZorbGetMediaType(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return kMediaNone;
  // CX4 is grouped with fiber although it is a cable. Unknown media give kMediaNone, which differs
  // from kMediaCopper, so code that tests only for copper treats them like fiber.
  switch (zorb_get_media_type(ZylZorbHw(adapter))) {
    case zorb_media_type_fiber:
    case zorb_media_type_fiber_fixed:
    case zorb_media_type_fiber_lco:
    case zorb_media_type_cx4:
      ZylMaskedDebugPrint(kZylDebugLinkState, "Media type is fiber.\n");
      return kMediaFiber;
    case zorb_media_type_fiber_qsfp:
      ZylMaskedDebugPrint(kZylDebugLinkState, "Media type is QSFP.\n");
      return kMediaQsfp;
    case zorb_media_type_copper:
      ZylMaskedDebugPrint(kZylDebugLinkState, "Media type is copper.\n");
      return kMediaCopper;
    case zorb_media_type_backplane:
      ZylMaskedDebugPrint(kZylDebugLinkState, "Media type is SerDes.\n");
      return kMediaSerdes;
    default: return kMediaNone;
  }
}

uint32_t _ZylZorbGetPhyMediaType(ZYL_ADAPTER *adapter) {
  uint32_t sfp = ZylZorbHw(adapter)->phy.sfp_type;
  // The result is 0 for cable and copper modules, 1 for optical ones, 2 for an empty cage and 3
  // for a type not listed. A new module type in the shared code falls under 3 until its number is
  // added here.
  switch (sfp) {
    case 0: case 3: case 4: case 7: case 8: case 9: case 10: return 0;  // cable and copper
    case 1: case 2: case 5: case 6: case 11: case 12: case 13: case 14: case 15: case 16: return 1;  // optical
    case ZORB_SFP_TYPE_NOT_PRESENT: return 2;
    default: return 3;
  }
}

ZYL_STATUS _ZylZorbGetPhyCapabilityFlags(ZYL_ADAPTER *adapter, uint32_t *flags) {
  if (flags == nullptr) return 1;
  // With no module present the flags are 0 and the shared code is not asked for the physical
  // layer.
  zorb_hw *hw = ZylZorbHw(adapter);
  *flags = hw->phy.sfp_type == ZORB_SFP_TYPE_NOT_PRESENT ? 0 : zorb_get_supported_physical_layer(hw);
  return 0;
}

// Only the entries named here are written. The loopback functions have no slot among them and are
// reached through the adapter and link resets instead.
void _ZylZorbSetLinkSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->StartAdapter = ZylZorbStartAdapter;
  t->StopAdapter = _ZylZorbStopAdapter;
  t->ResetAdapter = _ZylZorbResetAdapter;
  t->ResetPhy = _ZylZorbResetPhy;
  t->ResetLink = ZylZorbResetLink;
  t->GetLinkState = ZylZorbGetLinkState;
  t->GetLinkSettings = _ZylZorbGetLinkSettings;
  t->GetFlowControlPauseTime = _ZylZorbGetFlowControlPauseTime;
  t->SetFlowControlPauseTime = _ZylZorbSetFlowControlPauseTime;
  t->GetLinkCapabilities = _ZylZorbGetLinkCapabilities;
  t->CheckLinkStatusChange = _ZylZorbCheckLinkStatusChange;
  t->GetMediaType = _ZylZorbGetMediaType;
  t->GetPhyMediaType = _ZylZorbGetPhyMediaType;
  t->GetPhyCapabilityFlags = _ZylZorbGetPhyCapabilityFlags;
}
