// The loopback modes beyond MAC loopback: PHY (the PHY's PCS loops the
// frame back), transceiver (the serial interface's analog block) and
// external (the fiber's analog set-up, or the copper PHY's external loop).
#include "adapters/tengig/zorb_data.h"

namespace {

constexpr uint32_t kTrace = kZylDebugFeature | kZylDebugLink;
// The same numbers serve as the argument of the two dispatchers at the end and as the value kept
// in LoopbackMode, so they must agree with what callers pass. A mode without a case there is
// answered with not implemented.
constexpr uint32_t kModeNone = 0, kModePhy = 2, kModeTransceiver = 3, kModeExternal = 4;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kPhyTypeTn = 2, kPhyTypeCopper = 3;
constexpr uint16_t kDevice10FC = 0x10FC;
constexpr uint32_t kTnSettleMs = 4000;
// Neither 16 nor 64, so a capability that was never filled in cannot pass the test that lets the
// external analog sequence run.
constexpr uint32_t kCapabilityUnknown = 0xFFFF;
constexpr uint32_t kAutonegSettleMs = 2000;

// One register write in a sequence. Order counts: register 1 is written three times with different
// values, and numbers such as 11 and 35 come back later with another value, so a table must not be
// sorted or have its duplicates merged.
struct AnalogWrite {
  uint8_t reg, value;
};
// The hamli fiber analog block for external loopback, and its defaults.
constexpr AnalogWrite kExternalAnalog[] = {
    {1, 4},   {121, 0}, {130, 252}, {1, 7},   {3, 64},  {7, 0},   {11, 32}, {15, 32}, {19, 32}, {23, 32}, {27, 0},
    {31, 32}, {35, 32}, {39, 0},    {43, 32}, {47, 32}, {51, 32}, {55, 32}, {59, 32}, {1, 13},  {2, 8},   {5, 8},
    {8, 8},   {11, 8},  {14, 8},    {17, 8},  {20, 8},  {23, 8},  {26, 8},  {29, 8},  {32, 16}, {35, 24}, {38, 24},
    {41, 24},
};
// Names the same registers in the same order as kExternalAnalog, so playing it overwrites every
// value the external sequence left. An entry added to one table needs its partner in the other.
constexpr AnalogWrite kDefaultAnalog[] = {
    {1, 4},    {121, 52}, {130, 24},  {1, 7},     {3, 192},   {7, 128},   {11, 160},  {15, 160},  {19, 160},
    {23, 160}, {27, 128}, {31, 160},  {35, 160},  {39, 128},  {43, 160},  {47, 160},  {51, 160},  {55, 160},
    {59, 160}, {1, 13},   {2, 136},   {5, 136},   {8, 136},   {11, 136},  {14, 136},  {17, 136},  {20, 136},
    {23, 136}, {26, 136}, {29, 136},  {32, 144},  {35, 152},  {38, 152},  {41, 152},
};

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }
// Drops the status of the write, so the callers here go on as if it had succeeded.
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { (void)ZylWriteMacRegister32(adapter, offset, value); }

// Reads, changes and writes back one PHY register. The clear mask is applied before the set mask,
// so a bit in both ends up set: 0x0005 with clear 0x0004 and set 0x0002 becomes 0x0003.
void ModifyPhy(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t clear, uint16_t set) {
  uint16_t value = 0;
  (void)ZylReadPhyRegister16Ex(adapter, device, reg, &value);
  (void)ZylWritePhyRegister16Ex(adapter, device, reg, (uint16_t)((value & ~clear) | set));
}

// Writes a sequence under the analog semaphore; a refused semaphore writes
// nothing and is the answer.
ZYL_STATUS AnalogSequence(ZYL_ADAPTER *adapter, const AnalogWrite *writes, size_t count) {
  zorb_hw *hw = ZylZorbHw(adapter);
  // Taken once around the whole loop, not per write, so that no other holder of the semaphore can
  // change the block between two entries.
  const int32_t granted = zorb_acquire_swfw_sync(hw, ZORB_GSSR_MAC_CSR_SM);
  if (granted != ZORB_SUCCESS) return (ZYL_STATUS)granted;
  for (size_t i = 0; i < count; ++i) (void)_ZylZorbWriteAnalogRegister8(adapter, writes[i].reg, writes[i].value);
  zorb_release_swfw_sync(hw, ZORB_GSSR_MAC_CSR_SM);
  return 0;
}

// The link mode the adapter had before a loopback took it over.
void RestoreLinkMode(ZYL_ADAPTER *adapter) {
  zorb_hw *hw = ZylZorbHw(adapter);
  // Only the bits under the LMS mask come from orig_autoc; the others keep what the register holds
  // now. The restart bit asks for a new negotiation with the restored mode.
  uint32_t autoc = (Read(adapter, ZORB_AUTOC) & ~ZORB_AUTOC_LMS_MASK) | (hw->mac.orig_autoc & ZORB_AUTOC_LMS_MASK) |
                   ZORB_AUTOC_AN_RESTART;
  Write(adapter, ZORB_AUTOC, autoc);
  // The cached copy must follow the register, or code that starts from the cache would bring the
  // loopback's link mode back.
  hw->mac.cached_autoc = autoc;
  ZylZorbInterface(adapter)->LinkModeSaved = 0;
  (void)zorb_reset_pipeline_hamli(hw);
}

// Apply and clear both ask this before touching a register, so on another PHY type neither the
// hardware nor LoopbackMode changes.
bool PhyLoopbackPhy(ZYL_ADAPTER *adapter) {
  uint32_t type = ZylZorbHw(adapter)->phy.type;
  return type == kPhyTypeTn || type == kPhyTypeCopper;
}

// Returns a reference into the adapter's interface, so assigning to the call changes the stored
// mode. Only the apply functions assign it here.
uint32_t &Mode(ZYL_ADAPTER *adapter) { return ZylZorbInterface(adapter)->LoopbackMode; }

ZYL_STATUS _ZylZorbApplyPhyLoopback(ZYL_ADAPTER *adapter) {
  if (!PhyLoopbackPhy(adapter)) return ZylStatusNotImplemented();
  ZylMaskedDebugPrint(kTrace, "Setting up PHY 10G PCS DSQ System Loopback\n");
  ModifyPhy(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_CONTROL, 0, ZORB_MDIO_CONTROL_LOOPBACK);
  // On bolsk the MAC's FLU bit accompanies the PHY's loopback bit; the clear function drops it
  // under the same test, so the two conditions must stay alike.
  if (adapter->MacType == kZylZorbMacBolsk) Write(adapter, ZORB_MACC, Read(adapter, ZORB_MACC) | ZORB_MACC_FLU);
  // Blocks the caller for four seconds on this PHY type only. The mode is recorded after the wait,
  // so LoopbackMode does not show PHY loopback while the PHY is still settling.
  if (ZylZorbHw(adapter)->phy.type == kPhyTypeTn) ZylDelayMilliseconds(kTnSettleMs);
  ZylMaskedDebugPrint(kTrace, "Applied PHY loopback mode.\n");
  Mode(adapter) = kModePhy;
  return 0;
}

ZYL_STATUS _ZylZorbClearPhyLoopback(ZYL_ADAPTER *adapter) {
  if (!PhyLoopbackPhy(adapter)) return ZylStatusNotImplemented();
  ZylMaskedDebugPrint(kTrace, "Undo PHY 10G PCS DSQ System Loopback\n");
  // Undoes the set-up in reverse order: first the MAC's FLU bit, then the loopback bit in the PHY.
  if (adapter->MacType == kZylZorbMacBolsk) Write(adapter, ZORB_MACC, Read(adapter, ZORB_MACC) & ~ZORB_MACC_FLU);
  ModifyPhy(adapter, ZORB_MDIO_PCS_DEV_TYPE, ZORB_MDIO_CONTROL, ZORB_MDIO_CONTROL_LOOPBACK, 0);
  ZylMaskedDebugPrint(kTrace, "Cleared PHY loopback mode.\n");
  return 0;
}

// Gorsi needs two analog bits and nothing else. Hamli first has its link mode forced to 10G serial
// and then gets its analog bits under the semaphore. Another MAC type returns before the mode is
// recorded.
ZYL_STATUS _ZylZorbApplyTransceiverLoopback(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = 0;
  if (adapter->MacType == kZylZorbMacGorsi) {
    ZylMaskedDebugPrint(kTrace, "Setting up Grevmor loopback\n");
    (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_GORSI_LOOPBACK_POWER, 0, ZORB_ANALOG_GORSI_LOOPBACK);
    (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_GORSI_TRANSCEIVER, 0,
                                        ZORB_ANALOG_GORSI_TRANSCEIVER_LOOPBACK);
  } else if (adapter->MacType == kZylZorbMacHamli) {
    ZylMaskedDebugPrint(kTrace, "Setting up Obrel loopback\n");
    zorb_hw *hw = ZylZorbHw(adapter);
    uint32_t before = Read(adapter, ZORB_AUTOC);
    // Must come before the write below and be given the value read before it; afterwards the
    // register holds the loopback's link mode, not the adapter's own.
    _ZylZorbSaveOwnLinkMode(adapter, before);
    uint32_t autoc = (before & ~ZORB_AUTOC_LMS_MASK) | ZORB_AUTOC_LMS_10G_SERIAL_HAMLI | ZORB_AUTOC_AN_RESTART;
    Write(adapter, ZORB_AUTOC, autoc);
    hw->mac.cached_autoc = autoc;
    (void)zorb_reset_pipeline_hamli(hw);
    // Held from the page write until both loopback bits are set, so no other holder can select
    // another page in between.
    const int32_t granted = zorb_acquire_swfw_sync(hw, ZORB_GSSR_MAC_CSR_SM);
    if (granted == ZORB_SUCCESS) {
      (void)_ZylZorbWriteAnalogRegister8(adapter, ZORB_ANALOG_HAMLI_PAGE, ZORB_ANALOG_HAMLI_PAGE_LOOPBACK);
      (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_HAMLI_LOOPBACK, 0, ZORB_ANALOG_HAMLI_LOOPBACK_EN);
      (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_HAMLI_CONTROL, 0, ZORB_ANALOG_HAMLI_CONTROL_LOOPBACK);
      zorb_release_swfw_sync(hw, ZORB_GSSR_MAC_CSR_SM);
    } else {
      // The link mode has already been changed by now, so LoopbackMode is still set below, and the
      // refusal is returned as the status. Clearing this mode puts the link mode back.
      status = (ZYL_STATUS)granted;
    }
    ZylMaskedDebugPrint(kTrace, "Applied transceiver loopback mode.\n");
  } else {
    return ZylStatusNotImplemented();
  }
  Mode(adapter) = kModeTransceiver;
  return status;
}

// Mirrors the apply function: the same registers, with the clear and set masks exchanged. On hamli
// the analog bits go off before the link mode returns.
ZYL_STATUS _ZylZorbClearTransceiverLoopback(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = 0;
  if (adapter->MacType == kZylZorbMacGorsi) {
    ZylMaskedDebugPrint(kTrace, "Clearing Grevmor loopback\n");
    (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_GORSI_LOOPBACK_POWER, ZORB_ANALOG_GORSI_LOOPBACK, 0);
    (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_GORSI_TRANSCEIVER, ZORB_ANALOG_GORSI_TRANSCEIVER_LOOPBACK,
                                        0);
  } else if (adapter->MacType == kZylZorbMacHamli) {
    ZylMaskedDebugPrint(kTrace, "Clearing Obrel loopback\n");
    zorb_hw *hw = ZylZorbHw(adapter);
    const int32_t granted = zorb_acquire_swfw_sync(hw, ZORB_GSSR_MAC_CSR_SM);
    if (granted == ZORB_SUCCESS) {
      (void)_ZylZorbWriteAnalogRegister8(adapter, ZORB_ANALOG_HAMLI_PAGE, ZORB_ANALOG_HAMLI_PAGE_LOOPBACK);
      (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_HAMLI_LOOPBACK, ZORB_ANALOG_HAMLI_LOOPBACK_EN, 0);
      (void)_ZylZorbModifyAnalogRegister8(adapter, ZORB_ANALOG_HAMLI_CONTROL, ZORB_ANALOG_HAMLI_CONTROL_LOOPBACK, 0);
      zorb_release_swfw_sync(hw, ZORB_GSSR_MAC_CSR_SM);
    } else {
      status = (ZYL_STATUS)granted;
    }
    // Runs even when the semaphore was refused, so the adapter gets its link mode back while the
    // status still reports the refusal.
    RestoreLinkMode(adapter);
    ZylMaskedDebugPrint(kTrace, "Cleared transceiver loopback mode.\n");
  } else {
    return ZylStatusNotImplemented();
  }
  return status;
}

// Media type is asked first, then the device, then the MAC, so a fiber adapter never reaches the
// copper branch whatever its MAC. Fiber devices other than 10FB, and device 10FC, have no register
// changed: the mode is recorded and 0 returned.
ZYL_STATUS _ZylZorbApplyExternalLoopback(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = 0;
  if (ZylGetMediaType(adapter) == kMediaFiber) {
    ZylMaskedDebugPrint(kTrace, "Setting external loopback for fiber\n");
    if (adapter->DeviceId == kZylZorbDevice10FB) {
      uint32_t autoc2 = Read(adapter, ZORB_AUTOC2);
      uint32_t capability = kCapabilityUnknown;
      // All three must hold: the query succeeds, AUTOC2 selects SFI, and the capability equals 16
      // or 64. It is an equality and not a bit test, so 80 does not match. Without a match the
      // status stays 0 and the mode is still recorded.
      if (ZylGetPhyCapabilityFlags(adapter, &capability) == 0 &&
          (autoc2 & ZORB_AUTOC2_10G_SERIAL_PMA_PMD_MASK) == ZORB_AUTOC2_10G_SFI &&
          (capability == 16 || capability == 64)) {
        ZylMaskedDebugPrint(kTrace, "Applying analog settings for external loopback\n");
        // A refused semaphore is kept in status and returned at the end; the pipeline reset after
        // it runs either way.
        status = AnalogSequence(adapter, kExternalAnalog, sizeof kExternalAnalog / sizeof kExternalAnalog[0]);
        (void)zorb_reset_pipeline_hamli(ZylZorbHw(adapter));
      }
    }
    ZylMaskedDebugPrint(kTrace, "Applied external loopback mode.\n");
  } else if (adapter->DeviceId == kDevice10FC) {
    ZylMaskedDebugPrint(kTrace, "Setting external loopback for XAUI\n");
    ZylMaskedDebugPrint(kTrace, "Applied external loopback mode.\n");
  } else if (adapter->MacType == kZylZorbMacBolsk) {
    ZylMaskedDebugPrint(kTrace, "Setting external loopback for copper\n");
    ModifyPhy(adapter, ZORB_MDIO_PMA_PMD_DEV_TYPE, ZORB_MDIO_BOLSK_EXT_LOOPBACK, 0, ZORB_MDIO_BOLSK_EXT_LOOPBACK_EN);
    ZylMaskedDebugPrint(kTrace, "Applied external loopback mode.\n");
    // The state is read back for the trace only and does not alter the returned status.
    uint16_t state = 0;
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_AUTO_NEG_DEV_TYPE, ZORB_MDIO_BOLSK_PHY_STATE, &state);
    ZylMaskedDebugPrint(
        kTrace, "External loopback mode %s established.\n",
        (state & ZORB_MDIO_BOLSK_PHY_STATE_MASK) == ZORB_MDIO_BOLSK_PHY_STATE_EXT_LOOPBACK ? "" : "NOT");
  } else {
    return ZylStatusNotImplemented();
  }
  Mode(adapter) = kModeExternal;
  return status;
}

// Chooses by MAC type alone, without the media and device tests of the apply function. Every hamli
// adapter therefore gets the default analog values, even if applying the mode wrote none.
ZYL_STATUS _ZylZorbClearExternalLoopback(ZYL_ADAPTER *adapter) {
  if (adapter->MacType == kZylZorbMacBolsk) {
    ModifyPhy(adapter, ZORB_MDIO_PMA_PMD_DEV_TYPE, ZORB_MDIO_BOLSK_EXT_LOOPBACK, ZORB_MDIO_BOLSK_EXT_LOOPBACK_EN, 0);
    ZylMaskedDebugPrint(kTrace, "Cleared external loopback mode.\n");
    // Gives the PHY two seconds to leave loopback before its state is read. Without the wait the
    // trace below could report a state that is still changing. The result goes to the trace only.
    ZylDelayMilliseconds(kAutonegSettleMs);
    uint16_t state = 0;
    (void)ZylReadPhyRegister16Ex(adapter, ZORB_MDIO_AUTO_NEG_DEV_TYPE, ZORB_MDIO_BOLSK_PHY_STATE, &state);
    ZylMaskedDebugPrint(kTrace, "PHY state %s moved to autonegotiation.\n",
                        (state & ZORB_MDIO_BOLSK_PHY_STATE_MASK) == ZORB_MDIO_BOLSK_PHY_STATE_AUTONEG ? "" : "NOT");
    return 0;
  }
  if (adapter->MacType == kZylZorbMacHamli) {
    ZylMaskedDebugPrint(kTrace, "Applying default analog settings\n");
    // If the semaphore is refused nothing is written, so the block keeps the values it had, and
    // the caller learns this from the returned status.
    ZYL_STATUS status = AnalogSequence(adapter, kDefaultAnalog, sizeof kDefaultAnalog / sizeof kDefaultAnalog[0]);
    (void)zorb_reset_pipeline_hamli(ZylZorbHw(adapter));
    ZylMaskedDebugPrint(kTrace, "Cleared external loopback mode.\n");
    return status;
  }
  return ZylStatusNotImplemented();
}

}  // namespace

// Picks the set-up for a mode and passes its status through unchanged. The chosen function records
// the mode itself.
ZYL_STATUS _ZylZorbApplyOtherLoopback(ZYL_ADAPTER *adapter, uint32_t mode) {
  switch (mode) {
    case kModePhy: return _ZylZorbApplyPhyLoopback(adapter);
    case kModeTransceiver: return _ZylZorbApplyTransceiverLoopback(adapter);
    case kModeExternal: return _ZylZorbApplyExternalLoopback(adapter);
    default: return ZylStatusNotImplemented();
  }
}

// The current mode is already 0 when this runs.
ZYL_STATUS _ZylZorbClearOtherLoopback(ZYL_ADAPTER *adapter, uint32_t mode) {
  // The mode has to come from the caller, because LoopbackMode can no longer tell which set-up is
  // to be undone.
  switch (mode) {
    case kModePhy: return _ZylZorbClearPhyLoopback(adapter);
    case kModeTransceiver: return _ZylZorbClearTransceiverLoopback(adapter);
    case kModeExternal: return _ZylZorbClearExternalLoopback(adapter);
    default: return ZylStatusNotImplemented();
  }
}
