// The first 10-gigabit module's register access (memory window or I/O
// port pair), PHY registers over the management bus, LED, link reset, link
// state and settings, and the pause time.
#include "adapters/firstxg/fesko_i.h"

using namespace wimba;

namespace {

constexpr uint16_t kIoData = 4;  // the I/O pair's data port, after the address port
constexpr uint32_t kMaxPhyRegister = 0xFFFF;

// A 32-bit access, mapped or through the port pair, must lie wholly inside
// the register window.
bool InWindow(uint32_t offset) { return (uint64_t)offset + sizeof(uint32_t) <= kRegisterWindowSize; }

// Only two answers are possible, MAC loopback or none, and they come from the control register as
// it stands now, not from the settings kept in the adapter.
uint32_t LoopbackState(ZYL_ADAPTER *adapter) {
  return (ZylGetMacRegister32(adapter, kCtrl) & kCtrlMacLoopback) ? wimba_lbm_mac : wimba_lbm_none;
}

// The shared code's messages of a link reset show when link resets are traced.
struct SharedTrace {
  // Receives the value that the push hands back through its pointer; Pop passes the same value on,
  // so one object serves one Push and Pop pair.
  uint32_t level = 0;
  bool pushed = false;
  // A push that returns anything but 0 leaves pushed false, and Pop then does nothing, so a mask
  // that was not pushed is not popped.
  void Push() { pushed = ZylPushDebugMaskIfSet(kFeskoTraceLink, kFeskoLinkSharedMask, &level, 1) == 0; }
  void Pop() {
    if (pushed) ZylPopDebugMaskIfSet(kFeskoTraceLink, level);
  }
};

}  // namespace

ZYL_STATUS ZylFeskoReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (value == nullptr) return kZylInvalidParameter;
  // The sum is made in 64 bits so that a huge offset cannot wrap round: 0xFFFFFFFF plus 4 gives
  // 0x100000003 and is refused, where 32 bits would give 3. The last offset accepted is the window
  // size less 4.
  if (!InWindow(offset)) return ZylStatus(kZylWordInvalidMacRegister);
  *value = ZylReadAdapterMemory32(adapter, adapter->RegisterBase + offset);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (!InWindow(offset)) return ZylStatus(kZylWordInvalidMacRegister);
  ZylWriteAdapterMemory32(adapter, adapter->RegisterBase + offset, value);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoReadMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (value == nullptr) return kZylInvalidParameter;
  // A port base of 0 means the adapter has no I/O pair. This is tested before the offset, so with
  // no ports even a bad offset reports the I/O failure.
  if (adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
  if (!InWindow(offset)) return ZylStatus(kZylWordInvalidMacRegister);
  // The address port selects the register that the data port then shows, so this write has to come
  // before the read, with no other use of the pair in between.
  ZylWriteAdapterPort32(adapter, adapter->IoPortBase, offset);
  *value = ZylReadAdapterPort32(adapter, (uint16_t)(adapter->IoPortBase + kIoData));
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoWriteMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
  if (!InWindow(offset)) return ZylStatus(kZylWordInvalidMacRegister);
  // Same order as in the read: select the register first, then send the value through the data
  // port. Swapped, the value would land in whichever register was selected before.
  ZylWriteAdapterPort32(adapter, adapter->IoPortBase, offset);
  ZylWriteAdapterPort32(adapter, (uint16_t)(adapter->IoPortBase + kIoData), value);
  return kZylSuccess;
}

uint64_t ZylFeskoGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical) {
  bool valid = FESKO_VALID(adapter);
  // The physical address is optional, but when asked for it is written even for an invalid
  // adapter, as 0, so the caller is not left with an old value.
  if (physical != nullptr) *physical = valid ? adapter->RegisterPhysical : 0;
  return valid ? adapter->RegisterBase : 0;
}

uint16_t ZylFeskoGetIoBase(ZYL_ADAPTER *adapter) { return FESKO_VALID(adapter) ? adapter->IoPortBase : 0; }

// Returns the device selected for management bus accesses, the field that ZylFeskoSetPhyDeviceType
// changes; -1 stands for an invalid adapter.
int32_t ZylFeskoGetPhyType(ZYL_ADAPTER *adapter) {
  if (!FESKO_VALID(adapter)) return -1;
  return (int32_t)_ZylFeskoHw(adapter)->mdio_device;
}

ZYL_STATUS ZylFeskoGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id) {
  // Unlike the register calls around it, this one reports an invalid adapter as an invalid
  // parameter. The identifier comes from the shared code's structure, without a bus access.
  if (!FESKO_VALID(adapter) || id == nullptr) return kZylInvalidParameter;
  *id = _ZylFeskoHw(adapter)->phy_identifier;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  // Register numbers on the bus have 16 bits, so 0xFFFF is the last one accepted and 0x10000 is
  // refused before the bus is touched.
  if (value == nullptr || reg > kMaxPhyRegister) return kZylInvalidParameter;
  wimba_hw *hw = _ZylFeskoHw(adapter);
  *value = wimba_mdio_read(hw, reg, 0, hw->mdio_device);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (reg > kMaxPhyRegister) return kZylInvalidParameter;
  wimba_hw *hw = _ZylFeskoHw(adapter);
  // The write goes to the device held in mdio_device, so a caller that wants another device must
  // select it with ZylFeskoSetPhyDeviceType first; the choice stays for later reads and writes
  // too.
  wimba_mdio_write(hw, reg, 0, hw->mdio_device, value);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoSetPhyDeviceType(ZYL_ADAPTER *adapter, uint32_t device) {
  // The device is checked before anything is stored, so a refused value leaves the earlier
  // selection in force.
  if (device != kFeskoMdioPma && device != kFeskoMdioPhyXs && device != kFeskoMdioDteXs) return kZylInvalidParameter;
  wimba_hw *hw = _ZylFeskoHw(adapter);
  if (hw == nullptr) return kZylInvalidParameter;
  hw->mdio_device = device;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoSetLed(ZYL_ADAPTER *adapter, uint8_t on) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (on) {
    wimba_set_led_active(_ZylFeskoHw(adapter));
  } else {
    wimba_set_led_inactive(_ZylFeskoHw(adapter));
  }
  return kZylSuccess;
}

bool ZylFeskoCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  if (!FESKO_VALID(adapter)) return false;
  // Starts at 0 so that a read which stores nothing counts as no link change, since its status is
  // not looked at.
  uint32_t cause = 0;
  ZylReadMacRegister32(adapter, kIcr, &cause);
  return (cause & kIcrLinkChange) != 0;
}

ZYL_STATUS ZylFeskoGetLinkState(ZYL_ADAPTER *adapter, void *out) {
  if (out == nullptr) return kZylInvalidParameter;
  ZYL_STATUS invalid = ZylStatus(kZylWordAdapterHandleInvalid);
  if (!FESKO_VALID(adapter)) {
    ZylMaskedDebugPrint(kFeskoTraceLinkState, "ZylFeskoGetLinkState: returning(%08X)\n", invalid);
    return invalid;
  }
  ZylLinkState *state = static_cast<ZylLinkState *>(out);
  wimba_hw *hw = _ZylFeskoHw(adapter);
  // The shared code checks the link first, and the status register is read after it, so that the
  // state reported below follows that check.
  wimba_check_for_link(hw);
  bool up = (ZylGetMacRegister32(adapter, kStatus) & kStatusLinkUp) != 0;
  // The structure's Size is left as the caller set it; the other fields written here are derived
  // from the link bit, the flow mode in hw, the control register or constants.
  state->LinkEstablished = up ? 1 : 0;
  state->LinkSpeedDuplex = up ? kFeskoSpeed10GFull : kFeskoSpeedNone;
  state->MediaPresent = state->LinkEstablished;
  state->LinkFlowControl = hw->flow_mode;
  state->MediaType = kFeskoMediaFiber;
  state->LoopbackMode = LoopbackState(adapter);
  ZylMaskedDebugPrint(kFeskoTraceLinkState, "ZylFeskoGetLinkState: returning(%08X)\n", 0u);
  ZylMaskedDebugPrint(kFeskoTraceLinkState, " LinkEstablished = %d\n", state->LinkEstablished);
  ZylMaskedDebugPrint(kFeskoTraceLinkState, " LinkFlowControl = 0x%x\n", state->LinkFlowControl);
  ZylMaskedDebugPrint(kFeskoTraceLinkState, " MediaPresent    = %d\n", state->MediaPresent);
  ZylMaskedDebugPrint(kFeskoTraceLinkState, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (settings == nullptr) return kZylInvalidParameter;
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  settings->Size = sizeof(ZylLinkSettings);
  // Flow control comes from the shared code's structure and loopback from the hardware, so these
  // two show what is in force and can differ from the cached settings.
  settings->AutoNegAdvertisedFlowControl = _ZylFeskoHw(adapter)->flow_mode;
  settings->LoopbackMode = LoopbackState(adapter);
  const ZylLinkSettings &cached = adapter->LinkSettings;
  bool same = settings->Size == cached.Size && settings->AutoNegEnabled == cached.AutoNegEnabled &&
              settings->AutoNegAdvertisedSpeedDuplex == cached.AutoNegAdvertisedSpeedDuplex && settings->AutoNegAdvertisedFlowControl == cached.AutoNegAdvertisedFlowControl &&
              settings->ForcedSpeedDuplex == cached.ForcedSpeedDuplex &&
              settings->LoopbackMode == cached.LoopbackMode && settings->WaitForLink == cached.WaitForLink;
  // A difference is only traced: the cached settings stay as they are and the call still succeeds.
  if (!same) {
    ZylMaskedDebugPrint(kFeskoTraceLinkState,
                        "ZylFeskoGetLinkSettings: Current link settings do no match shared code.\n");
    ZylMaskedDebugPrint(kFeskoTraceLinkState, "              Cached Settings    Current Settings:\n");
    ZylMaskedDebugPrint(kFeskoTraceLinkState, "---------------------------------------------------\n");
    ZylMaskedDebugPrint(kFeskoTraceLinkState, "Size           0x%08X             0x%08X\n", cached.Size, settings->Size);
    ZylMaskedDebugPrint(kFeskoTraceLinkState, "AutoNeg FC     0x%08X             0x%08X\n", cached.AutoNegAdvertisedFlowControl,
                        settings->AutoNegAdvertisedFlowControl);
    ZylMaskedDebugPrint(kFeskoTraceLinkState, "LoopbackMode   0x%08X             0x%08X\n", cached.LoopbackMode,
                        settings->LoopbackMode);
  }
  settings->AutoNegAdvertisedSpeedDuplex = kFeskoSpeed10GFull;
  settings->AutoNegEnabled = 1;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *out) {
  ZylMaskedDebugPrint(kFeskoTraceLinkEntry, "Entering ZylFeskoResetLink ....\n");
  ZYL_STATUS result = ZylStatus(kZylWordAdapterHandleInvalid);
  if (!FESKO_VALID(adapter)) return result;
  wimba_hw *hw = _ZylFeskoHw(adapter);
  // The invalid mode serves as a marker for "no loopback mode left to set". It stays in place when
  // no settings are given, so such a call leaves loopback and flow control alone.
  uint32_t loopback = wimba_lbm_invalid;
  if (settings != nullptr) {
    hw->flow_mode = settings->AutoNegAdvertisedFlowControl;
    loopback = settings->LoopbackMode;
    // The whole structure is kept before the hardware is touched, so the cache holds the settings
    // last asked for, even if the reset then fails. ZylFeskoGetLinkSettings compares against this
    // copy.
    adapter->LinkSettings = *settings;
  }
  SharedTrace trace;
  trace.Push();
  // Turning loopback off is followed by the normal link path: the mode is changed to the marker so
  // that the next test also sets up flow control. Any other loopback mode skips the flow control
  // set-up.
  if (loopback == wimba_lbm_none) {
    wimba_set_loopback_mode(hw, wimba_lbm_none);
    loopback = wimba_lbm_invalid;
  }
  if (loopback == wimba_lbm_invalid) {
    if (settings != nullptr) wimba_setup_fc(hw);
    result = kZylSuccess;
  } else if (wimba_set_loopback_mode(hw, loopback)) {
    result = kZylSuccess;
  }
  // Runs on each path from the push to here, as there is no return in between; a new early return
  // would have to pop the mask as well.
  trace.Pop();
  // Stands in when the caller wants no state back, because the link test and the traces below need
  // one in any case.
  ZylLinkState local = {};
  local.Size = sizeof(ZylLinkState);
  ZylLinkState *state = out != nullptr ? static_cast<ZylLinkState *>(out) : &local;
  ZylFeskoGetLinkState(adapter, state);
  // A link that is down overrides whatever came before, so even a loopback mode that was set
  // successfully returns the no-link status. With the link up, a refused loopback mode returns the
  // status that result started with.
  if (!state->LinkEstablished) result = ZylStatus(kZylWordNoLink);
  ZylMaskedDebugPrint(kFeskoTraceLink, "               Cached Settings    Current Settings:\n");
  ZylMaskedDebugPrint(kFeskoTraceLink, "---------------------------------------------------\n");
  ZylMaskedDebugPrint(kFeskoTraceLink, "AutoNeg FC     0x%08X             0x%08X\n", adapter->LinkSettings.AutoNegAdvertisedFlowControl,
                      hw->flow_mode);
  ZylMaskedDebugPrint(kFeskoTraceLink, "LoopbackMode   0x%08X             0x%08X\n", adapter->LinkSettings.LoopbackMode,
                      state->LoopbackMode);
  return result;
}

ZYL_STATUS ZylFeskoGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *pause) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (pause == nullptr) return kZylInvalidParameter;
  *pause = ZylGetMacRegister32(adapter, kPauseTime);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoSetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t pause) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  // The field takes 16 bits, so only the low half of the argument is kept: 0x12345 is stored as
  // 0x2345.
  _ZylFeskoHw(adapter)->flow_pause_time = (uint16_t)pause;
  return kZylSuccess;
}
