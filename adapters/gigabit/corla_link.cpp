// The gigabit module's link slots: renegotiating with new settings, the
// link state record with its loopback query, and the link-change cause.
#include <string.h>

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_loopback.h"
#include "adapters/gigabit/corla_k1.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/device_i.h"

namespace {

constexpr const char *kFile = "corla_link.cpp";
constexpr uint32_t kLoopbackNone = 0, kLoopbackMac = 1, kLoopbackPhy = 2, kLoopbackSerdes = 3;
// An internal marker carried in LoopbackMode that sends ZylCorlaResetLink through link set-up. It
// is turned back to kLoopbackNone before that function returns.
constexpr uint32_t kRenegotiate = 0xFFFF;
constexpr uint32_t kSlowLinkWaitMs = 100;
constexpr uint32_t kSpeed1GHalf = 0x10;  // the layer's code for 1000 Mb/s half duplex

// Duplex 2 means full and 1 means half. Any other pairing gives kZylLinkNone, so 1000 with 2 maps
// to kZylSpeed1GFull, while 0 with 0 or an unlisted speed maps to none.
uint32_t SpeedBit(uint16_t speed, uint16_t duplex) {
  if (duplex == 2)
    return speed == 1000 ? kZylSpeed1GFull : speed == 100 ? kZylSpeed100Full : speed == 10 ? kZylSpeed10Full : kZylLinkNone;
  if (duplex == 1)
    return speed == 1000 ? kSpeed1GHalf : speed == 100 ? kZylSpeed100Half : speed == 10 ? kZylSpeed10Half : kZylLinkNone;
  return kZylLinkNone;
}

}  // namespace

bool _ZylCorlaCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return false;
  return (quon_read_reg(_ZylCorlaHw(adapter), QUON_ICR) & QUON_ICR_LSC) != 0;
}

// Looks for loopback in the hardware first and falls back to the module's recorded mode. The
// result is always 0, so callers have only *mode to go by.
ZYL_STATUS _ZylCorlaGetLoopbackMode(ZYL_ADAPTER *adapter, uint32_t *mode, uint32_t mediaHint) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  uint32_t found = kLoopbackNone;
  if (!_ZylCorlaIsChipsetLan(adapter->MacType)) {
    uint32_t rctl = quon_read_reg(hw, QUON_RCTL) & QUON_RCTL_LBM_MASK;
    if (rctl == QUON_RCTL_LBM_MAC) found = kLoopbackMac;
    if (rctl == QUON_RCTL_LBM_TCVR) found = kLoopbackSerdes;
    // The PHY is asked only when the receive control register shows no loopback.
    // ZylCorlaGetLinkState passes the MediaType already in its caller's record as the hint, since
    // it refreshes that field only later.
    if (found == kLoopbackNone && (mediaHint == 0 || adapter->MacType >= kZylCorlaMacTirvoB)) {
      uint16_t control = 0;
      if (quon_read_phy_reg(hw, QUON_PHY_CONTROL, &control) == QUON_SUCCESS && (control & QUON_MII_CR_LOOPBACK))
        found = kLoopbackPhy;
    }
  } else if (hw->phy.type != quon_phy_ozm) {
    uint16_t value = 0;
    quon_read_ilvr_reg_generic(hw, QUON_ILVR_INB_DIAG, &value);
    uint16_t bits = value & QUON_ILVR_INB_DIAG_LPBK_MASK;
    // Two patterns count as MAC loopback: the NELPBK value and all mask bits set. FELPBK alone
    // counts as PHY loopback.
    if (bits == QUON_ILVR_INB_DIAG_NELPBK || bits == QUON_ILVR_INB_DIAG_LPBK_MASK) found = kLoopbackMac;
    if (bits == QUON_ILVR_INB_DIAG_FELPBK) found = kLoopbackPhy;
  }
  // Also the only source for a chipset LAN whose PHY type is quon_phy_ozm, as neither branch above
  // reads a register for it.
  if (found == kLoopbackNone || found == kZylLinkNone) found = _ZylCorlaModule(adapter)->loopback_mode;
  *mode = found;
  return 0;
}

ZYL_STATUS ZylCorlaGetLinkState(ZYL_ADAPTER *adapter, void *record) {
  // A null record gives 1 even when the handle is bad as well; the handle status is returned only
  // for a record that exists.
  ZYL_STATUS result = record == nullptr ? 1 : ZylStatusAdapterHandleInvalid();
  ZylLinkState *state = (ZylLinkState *)record;
  if (!ZYL_VALID(adapter) || state == nullptr) {
    ZylMaskedDebugPrint(kZylDebugLinkState, "ZylCorlaGetLinkState: returning(%08X)\n", result);
    return result;
  }
  quon_hw *hw = _ZylCorlaHw(adapter);
  // Cleared first so that an earlier call's pending mark can't trigger the check below; only a
  // change reported now sets it.
  hw->mac.link_check_pending = false;
  if (ZylCheckLinkStatusChange(adapter)) hw->mac.link_check_pending = true;
  if (hw->mac.link_check_pending && (adapter->InitFlags & kZylCorlaFlagTopByte) != 0) {
    (void)quon_check_for_link(hw);
    CorlaLinkCheckK1(adapter);
  }
  // Must come before the copper branch, which uses the mode to decide whether to query the speed.
  _ZylCorlaGetLoopbackMode(adapter, &state->LoopbackMode, state->MediaType);
  state->LinkEstablished = 0;
  state->LinkSpeedDuplex = kZylLinkNone;
  if (hw->phy.media_type == quon_media_type_copper) {
    uint16_t status = 0;
    // The link bit of the MII status register latches low, so the first read can still report a
    // past drop. The second read gives the present state.
    quon_read_phy_reg(hw, QUON_PHY_STATUS, &status);
    quon_read_phy_reg(hw, QUON_PHY_STATUS, &status);
    state->LinkEstablished = (status & QUON_MII_SR_LINK_STATUS) ? 1 : 0;
    ZylMaskedDebugPrint(kZylDebugLinkState, "Loopback mode %d\n", state->LoopbackMode);
    // In loopback the speed is queried even with the link bit clear, so a record can show a speed
    // with LinkEstablished 0.
    if (state->LinkEstablished || state->LoopbackMode != kLoopbackNone) {
      uint16_t speed = 0, duplex = 0;
      // The returned flag has to reach CorlaLockLossAfter below. An early exit between the two
      // would leave the flag changed on MAC id 50.
      bool lockLoss = CorlaLockLossBefore(adapter, state->LoopbackMode);
      // A failing query may still have set both values; they are mapped as
      // they stand (zeroes map to unknown).
      (void)quon_get_speed_and_duplex(hw, &speed, &duplex);
      state->LinkSpeedDuplex = SpeedBit(speed, duplex);
      CorlaLockLossAfter(adapter, lockLoss);
    }
  } else if (hw->phy.media_type == quon_media_type_internal_serdes) {
    // Cleared beforehand so that a true value afterwards can come only from this check.
    hw->mac.serdes_link_up = false;
    (void)quon_check_for_link(hw);
    state->LinkEstablished = hw->mac.serdes_link_up ? 1 : 0;
    uint32_t caps = 0;
    ZylGetLinkCapabilities(adapter, &caps);
    // The speed is derived from the capabilities, not measured, and is filled in even when the
    // link is down. Without the 1 Gb/s full-duplex capability it is reported as 100 Mb/s full.
    state->LinkSpeedDuplex = (caps & kZylSpeed1GFull) ? kZylSpeed1GFull : kZylSpeed100Full;
  } else {
    bool up = (quon_read_reg(hw, QUON_STATUS) & QUON_STATUS_LU) != 0;
    state->LinkEstablished = up ? 1 : 0;
    state->LinkSpeedDuplex = up ? kZylSpeed1GFull : kZylLinkNone;
  }
  state->MediaPresent = state->LinkEstablished;
  state->LinkFlowControl = hw->fc.current_mode;
  state->MediaType = ZylGetMediaType(adapter);
  result = 0;
  ZylMaskedDebugPrint(kZylDebugLinkState, "ZylCorlaGetLinkState: returning(%08X)\n", result);
  ZylMaskedDebugPrint(kZylDebugLinkState, " LinkEstablished = %d\n", state->LinkEstablished);
  ZylMaskedDebugPrint(kZylDebugLinkState, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
  ZylMaskedDebugPrint(kZylDebugLinkState, " MediaType       = %d\n", state->MediaType);
  ZylMaskedDebugPrint(kZylDebugLinkState, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  return result;
}

ZYL_STATUS ZylCorlaResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *record) {
  // Both buffers are allocated before the handle is tested, so every path has to run down to the
  // two frees at the end. Don't add a return in between.
  auto *tempState = (ZylLinkState *)ZylAllocateMemory(sizeof(ZylLinkState), kFile, __LINE__);
  auto *tempSettings = (ZylLinkSettings *)ZylAllocateMemory(sizeof(ZylLinkSettings), kFile, __LINE__);
  ZYL_STATUS result = ZylStatusAdapterHandleInvalid();
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugLink, "Entering ZylCorlaResetLink ....\n");
  bool valid = ZYL_VALID(adapter);
  if (!valid || tempState == nullptr || tempSettings == nullptr) {
    ZylMaskedDebugPrint(kZylDebugLink, "ZylCorla failed because parameters were invalid\n");
  } else {
    quon_hw *hw = _ZylCorlaHw(adapter);
    ZylLinkSettings *used = settings;
    if (settings != nullptr) {
      _ZylCorlaApplyLinkSettings(settings, hw);
      // The link set-up advertises the requested mode, so new settings' mode
      // must become the request; without settings the stored request stands.
      hw->fc.wanted_mode = hw->fc.current_mode;
      // Copied before LoopbackMode is altered below, so the adapter keeps the caller's settings
      // and not the renegotiate marker.
      adapter->LinkSettings = *settings;
      ZylMaskedDebugPrint(kZylDebugLink, "ZylCorlaResetLink - New specified settings:\n");
      ZylMaskedDebugPrint(kZylDebugLink, " AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
      ZylMaskedDebugPrint(kZylDebugLink, " AutoNegAdvertisedFlowControl = 0x%X\n", settings->AutoNegAdvertisedFlowControl);
      ZylMaskedDebugPrint(kZylDebugLink, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", settings->AutoNegAdvertisedSpeedDuplex);
      ZylMaskedDebugPrint(kZylDebugLink, " ForcedSpeedDuplex            = 0x%X\n", settings->ForcedSpeedDuplex);
      ZylMaskedDebugPrint(kZylDebugLink, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
    } else {
      ZylGetLinkSettings(adapter, tempSettings);
      used = tempSettings;
    }
    // Mode 0 first switches loopback off, then takes the set-up path: the field goes 0, 0xFFFF and
    // back to 0. A caller passing 0xFFFF skips the switch-off and also finds 0 afterwards.
    if (used->LoopbackMode == kLoopbackNone) {
      _ZylCorlaApplyLoopbackMode(adapter, used);
      used->LoopbackMode = kRenegotiate;
    }
    if (used->LoopbackMode == kRenegotiate) {
      int32_t status;
      {
        uint32_t level = 0;
        // Shared-code errors are made visible only for the set-up call, and the pop is made only
        // if the push succeeded.
        bool pushed = ZylPushDebugMaskIfSet(kZylDebugLink, kQuonDebugError, &level, 1) == 0;
        status = quon_setup_link(hw);
        if (pushed) ZylPopDebugMaskIfSet(kZylDebugLink, level);
      }
      if (status == QUON_SUCCESS) {
        result = 0;
        ZylMaskedDebugPrint(kZylDebugLink, "quon_setup_link success\n");
      } else {
        ZylMaskedDebugPrint(kZylDebugLink, "quon_setup_link failed\n");
      }
      // Done whether or not the set-up succeeded.
      if (adapter->MacType == kZylCorlaMacPelk8lanD) CorlaK1Off(adapter, kZylDebugLink, "Reset Link: NESKO disabling K1\n");
      if (adapter->MacType == kZylCorlaMacYamsiA || adapter->MacType == kZylCorlaMacYamsiB) {
        ZylMaskedDebugPrint(kZylDebugLink, "Reset Link: Disabling Kelbrin functionality.\n");
        uint16_t value = 0;
        // The bit is cleared by read, modify and write, so a failed read must skip the write;
        // otherwise the register's other bits would be lost.
        if (ZylReadPhyRegister16(adapter, QUON_PHY_SPEC_CTRL, &value) == 0)
          ZylWritePhyRegister16(adapter, QUON_PHY_SPEC_CTRL, (uint16_t)(value & ~QUON_PSCR_KELBRIN_SERVER));
      }
    } else if (_ZylCorlaApplyLoopbackMode(adapter, used)) {
      result = 0;
    }
    // used may be the caller's own structure, so the marker must not remain in it.
    if (used->LoopbackMode == kRenegotiate) used->LoopbackMode = kLoopbackNone;
    ZylLinkState *state = (ZylLinkState *)record;
    if (state == nullptr) {
      state = tempState;
      state->Size = sizeof(ZylLinkState);
    }
    ZylMaskedDebugPrint(kZylDebugLink, "Calling ZylGetLinkState\n");
    ZylCorlaGetLinkState(adapter, state);
    // The link state has the last word: even after a successful set-up or loopback change, a link
    // that is not up at this moment returns the no-link status.
    if (!state->LinkEstablished) result = ZylStatus(kZylWordNoLink);
  }
  ZylFreeMemory(tempState, kFile, __LINE__);
  ZylFreeMemory(tempSettings, kFile, __LINE__);
  // valid is tested again because this line runs for a bad handle too, and MacType can't be read
  // from one.
  if (valid && adapter->MacType == kZylCorlaMacYamsiE) ZylDelayMilliseconds(kSlowLinkWaitMs);
  return result;
}
