// Bringing a 10-gigabit physical function up and down, and its link: start,
// stop, adapter and PHY reset, link reset and state, pause time and the
// media queries.
#include <string.h>

#include "adapters/tengig/zorb_data.h"

namespace {

constexpr uint32_t kTraceStart = 0x800;
constexpr uint32_t kTraceLink = 0x1000;
constexpr uint32_t kTraceLinkState = 0x2000;
constexpr uint32_t kTraceLinkEntry = 0x11000;
constexpr uint32_t kTraceLinkError = 0x101000;
constexpr uint32_t kTracePhyMask = 0x40;

constexpr uint32_t kCtrl = 0x0000;
constexpr uint32_t kCtrlReset = 1u << 3;
constexpr uint32_t kResetPolls = 10;
constexpr uint32_t kResetSettleMs = 50;
constexpr uint32_t kNoPhySettleMs = 1000;
constexpr uint32_t kGorsiLinkSettleMs = 150;
constexpr uint32_t kLinks = 0x42A4;
constexpr uint32_t kLinksUp = 1u << 30;
constexpr uint32_t kAutoc2 = 0x42A8;
constexpr uint32_t kAutoc2SerialMask = 3u << 16;
constexpr uint32_t kAutoc2Sfi = 2u << 16;
constexpr uint32_t kEicr = 0x800;
constexpr uint32_t kEicrLinkChange = 1u << 20;
constexpr uint32_t kEsdp = 0x20;
constexpr uint32_t kEsdpSdp0 = 1u << 0;
constexpr uint32_t kPauseTimeBase = 0x3200;
constexpr uint32_t kAutocHamli = 0x42A0;
constexpr uint32_t kMacc = 0x4330;  // bolsk on: MAC and PHY loopback enable in bit 0

constexpr uint32_t kSpeed100Full = 0x08;
constexpr uint32_t kSpeed1GFull = 0x20;
constexpr uint32_t kSpeed10GFull = 0x80;
constexpr uint32_t kSpeedBits = kSpeed100Full | kSpeed1GFull | kSpeed10GFull;

constexpr uint32_t kOffloadDefaults = 0x50;
constexpr uint32_t kOffloadDoubleVlanBits = 0x70000000;
constexpr uint32_t kTransmitFifoGorsi = 0x50000;
constexpr uint32_t kTransmitFifo = 0x28000;
constexpr uint32_t kReceiveFifoEarly = 0x80000;
constexpr uint32_t kReceiveFifo = 0x60000;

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

constexpr uint16_t kSemaphoreAnalog = 8;
constexpr uint32_t kAnalogPage = 1;
constexpr uint32_t kAnalogGorsiLoop = 0x24;
constexpr uint32_t kAnalogHamliLoop = 0x86;
constexpr uint32_t kAnalogHamliExternal = 3;
constexpr uint8_t kAnalogExternalValue = 0x40;
constexpr uint16_t kDevice10FB = 0x10FB;
constexpr uint32_t kPhyTypeTn = 2;
constexpr uint32_t kPhyTypeCopper = 3;
constexpr uint32_t kPhyDevicePma = 1;
constexpr uint32_t kPhyDevicePcs = 3;
constexpr uint32_t kPhyExternalLoop = 0xE400;
constexpr uint16_t kPhyExternalLoopBit = 0x8000;
constexpr uint16_t kPhyPcsLoopBit = 1u << 14;

bool Valid(ZYL_ADAPTER *adapter) { return ZYL_VALID(adapter); }

// The first generation's analog set-up for MAC loopback: register 36 bit 4
// and the high nibbles of registers 11 to 13.
constexpr uint32_t kAnalogMacLoop = 36;
constexpr uint8_t kAnalogMacLoopBit = 0x10;
constexpr uint32_t kAnalogLanes[] = {11, 12, 13};
constexpr uint8_t kAnalogLaneHigh = 0xF0;

ZYL_STATUS _ZylZorbSetGorsiMacLoopbackAnalog(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = _ZylZorbModifyAnalogRegister8(adapter, kAnalogMacLoop, 0, kAnalogMacLoopBit);
  for (uint32_t lane : kAnalogLanes) status = _ZylZorbModifyAnalogRegister8(adapter, lane, 0, kAnalogLaneHigh);
  return status;
}

// Undoes the analog MAC-loopback set-up before any mode change.
void _ZylZorbPrepareGorsiLoopback(ZYL_ADAPTER *adapter) {
  uint8_t value = 0;
  (void)_ZylZorbReadAnalogRegister8(adapter, kAnalogMacLoop, &value);
  if ((value & kAnalogMacLoopBit) == 0) return;
  (void)_ZylZorbModifyAnalogRegister8(adapter, kAnalogMacLoop, kAnalogMacLoopBit, 0);
  for (uint32_t lane : kAnalogLanes) (void)_ZylZorbModifyAnalogRegister8(adapter, lane, kAnalogLaneHigh, 0);
}

void PrintSettings(const ZylLinkSettings *s) {
  ZylMaskedDebugPrint(kTraceLink, "ZylZorbResetLink - New specified settings:\n");
  ZylMaskedDebugPrint(kTraceLink, " AutoNegEnabled               = %d\n", s->AutoNegEnabled);
  ZylMaskedDebugPrint(kTraceLink, " AutoNegAdvertisedFlowControl = 0x%X\n", s->AutoNegAdvertisedFlowControl);
  ZylMaskedDebugPrint(kTraceLink, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", s->AutoNegAdvertisedSpeedDuplex);
  ZylMaskedDebugPrint(kTraceLink, " ForcedSpeedDuplex            = 0x%X\n", s->ForcedSpeedDuplex);
  ZylMaskedDebugPrint(kTraceLink, " LoopbackMode                 = 0x%X\n", s->LoopbackMode);
}


// One analog register behind the SW/FW semaphore (the firmware shares the
// analog block).
ZYL_STATUS ReadAnalogLocked(ZYL_ADAPTER *adapter, uint8_t page, uint32_t reg, uint8_t *value) {
  zorb_hw *hw = ZylZorbHw(adapter);
  if (zorb_acquire_swfw_sync(hw, kSemaphoreAnalog) != 0) return ZylZorbStatus(kZylZorbCodeHardwareFailure);
  (void)_ZylZorbWriteAnalogRegister8(adapter, kAnalogPage, page);
  ZYL_STATUS status = _ZylZorbReadAnalogRegister8(adapter, reg, value);
  zorb_release_swfw_sync(hw, kSemaphoreAnalog);
  return status;
}

}  // namespace

// Read-modify-write of one analog register: bits of `clear` off, `set` on.
ZYL_STATUS _ZylZorbModifyAnalogRegister8(ZYL_ADAPTER *adapter, uint32_t reg, uint8_t clear, uint8_t set) {
  uint8_t value = 0;
  (void)_ZylZorbReadAnalogRegister8(adapter, reg, &value);
  return _ZylZorbWriteAnalogRegister8(adapter, reg, (uint8_t)((value & ~clear) | set));
}

ZYL_STATUS _ZylZorbStopAdapter(ZYL_ADAPTER *adapter) {
  (void)zorb_stop_adapter(ZylZorbHw(adapter));
  return 0;
}

void _ZylZorbIdentifyAndInitPhy(ZYL_ADAPTER *adapter) {
  zorb_hw *hw = ZylZorbHw(adapter);
  (void)zorb_identify_phy(hw);
  if (hw->phy.ops.init != nullptr) (void)hw->phy.ops.init(hw);
}

ZYL_STATUS ZylZorbStartAdapter(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return ZylStatusAdapterHandleInvalid();
  zorb_hw *hw = ZylZorbHw(adapter);
  if (!hw->adapter_stopped) return 0;
  int32_t s = zorb_start_hw(hw);
  const bool hardware = (adapter->InitFlags & kZylZorbInitHardware) != 0;
  if (hardware) {
    ZYL_STATUS status = _ZylZorbTransmitResources(adapter, kZorbDefaultAmount, nullptr);
    if (status != 0) {
      ZylMaskedDebugPrint(kTraceStart, "ZylZorbStartAdapter failed to allocate TX resources\n");
      return status;
    }
    status = _ZylZorbAllocateDefaultReceiveResources(adapter, kZorbDefaultAmount, nullptr);
    if (status != 0) {
      ZylMaskedDebugPrint(kTraceStart, "ZylZorbStartAdapter failed to allocate RX resources\n");
      return status;
    }
    ZylMaskedDebugPrint(kTraceStart, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    status = _ZylZorbSetupTransmitAndReceiveQueues(adapter);
    if (status != 0) {
      ZylMaskedDebugPrint(kTraceStart, "ZylZorbStartAdapter setup TX and RX resources failed\n");
      return status;
    }
  }
  if (s != 0 || !hardware) {
    ZylMaskedDebugPrint(kTraceStart, "Skipping TX/RX register setup.\n");
    return 0;
  }
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  (void)_ZylZorbSetTxFifoSize(adapter, module->TransmitFifoMode);
  (void)_ZylZorbSetRxFifoSize(adapter, module->ReceiveFifoMode);
  ZylMaskedDebugPrint(kTraceStart, "Setup tx and rx defaults\n");
  ZYL_STATUS status = ZylZorbSetupTxDefaults(adapter);
  if (status != 0) {
    ZylMaskedDebugPrint(kTraceStart, "ZylZorbSetupTxDefaults failed\n");
    return status;
  }
  status = ZylZorbSetupRxDefaults(adapter);
  if (status != 0) ZylMaskedDebugPrint(kTraceStart, "ZylZorbSetupRxDefaults failed\n");
  return status;
}

ZYL_STATUS _ZylZorbResetTransmitBufferIndexes(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  if (module->TransmitQueues == nullptr) return 0;
  (void)_ZylResetTransmitBuffers(adapter);
  uint32_t count = ZylGetTransmitQueueCount(adapter);
  if (count > module->TransmitQueueCount) count = module->TransmitQueueCount;
  for (uint32_t q = 0; q < count; ++q) {
    ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, q);
    if (tx->BufferIndex == nullptr) continue;
    for (uint32_t i = 0; i < tx->DescriptorCount; ++i) tx->BufferIndex[i] = kZorbNoBuffer;
  }
  return 0;
}

ZYL_STATUS _ZylZorbResetAdapter(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return ZylStatusAdapterHandleInvalid();
  zorb_hw *hw = ZylZorbHw(adapter);
  if (adapter->MacType < kZylZorbMacBolsk) {
    (void)ZylWriteMacRegister32(adapter, kCtrl, ZylGetMacRegister32(adapter, kCtrl) | kCtrlReset);
    ZylDelayMilliseconds(1);
    for (uint32_t i = 0; i < kResetPolls; ++i) {
      if ((ZylGetMacRegister32(adapter, kCtrl) & kCtrlReset) == 0) break;
      ZylDelayMicroseconds(1);
    }
    ZylDelayMilliseconds(kResetSettleMs);
    _ZylZorbIdentifyAndInitPhy(adapter);
  }
  hw->phy.reset_if_overtemp = true;
  hw->force_full_reset = !ZylIsManageabilityActive(adapter);
  (void)zorb_reset_hw(hw);
  hw->phy.reset_if_overtemp = false;
  if (hw->mac.no_phy) ZylDelayMilliseconds(kNoPhySettleMs);
  (void)_ZylZorbResetTransmitBufferIndexes(adapter);

  adapter->OffloadFlags = kOffloadDefaults;
  (void)ZylSetCurrentTransmitQueue(adapter, 0);
  (void)ZylSetCurrentReceiveQueue(adapter, 0);
  if ((adapter->InitFlags & kZylZorbInitHardware) != 0) (void)_ZylZorbSetControlBit28(adapter, 1);

  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  module->CurrentTransmitQueue = 0;
  module->CurrentReceiveQueue = 0;
  module->TransmitFifoMode = 0;
  module->ReceiveFifoMode = 0;
  module->TransmitFifoSize = adapter->MacType == kZylZorbMacGorsi ? kTransmitFifoGorsi : kTransmitFifo;
  module->ReceiveFifoSize = adapter->MacType < kZylZorbMacBolsk ? kReceiveFifoEarly : kReceiveFifo;

  adapter->Started = 0;
  ZYL_STATUS s = ZylStartAdapter(adapter);
  _ZylZorbFillLinkSettings(adapter, ZylZorbHw(adapter));
  (void)_ZylZorbUpdateLoopbackMode(adapter, &adapter->LinkSettings);
  if ((ZylGetOffloadCapabilities(adapter) & kOffloadDoubleVlanBits) != 0) (void)ZylSetDoubleVlan(adapter, 0);
  return s;
}

ZYL_STATUS _ZylZorbResetPhy(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylMaskedDebugPrint(kTraceStart, "Calling into shared code to reset the PHY\n");
  uint32_t level = 0;
  (void)ZylPushDebugMaskIfSet(kTraceStart, kTracePhyMask, &level, 1);
  zorb_hw *hw = ZylZorbHw(adapter);
  hw->phy.reset_if_overtemp = true;
  int32_t r = zorb_reset_phy(hw);
  hw->phy.reset_if_overtemp = false;
  ZYL_STATUS status = 0;
  if (r == ZORB_NOT_IMPLEMENTED)
    status = ZylStatusNotImplemented();
  else if (r != 0)
    status = ZylStatusOf(0x2005, "Adapter reset failed");
  (void)ZylPopDebugMaskIfSet(kTraceStart, level);
  return status;
}

ZYL_STATUS _ZylZorbGetLoopbackMode(ZYL_ADAPTER *adapter, uint32_t *mode) {
  *mode = kModeNone;
  zorb_hw *hw = ZylZorbHw(adapter);
  if ((ZylGetMacRegister32(adapter, kZorbHlreg0) & kZorbHlreg0Loopback) != 0) {
    *mode = kModeMac;
    return 0;
  }
  if (hw->mac.no_phy) return 0;
  if (ZylGetMediaType(adapter) != kMediaCopper) {
    uint8_t value = 0;
    if (adapter->MacType == kZylZorbMacGorsi) {
      (void)_ZylZorbReadAnalogRegister8(adapter, kAnalogGorsiLoop, &value);
      if ((value & 1) != 0) *mode = kModeTransceiver;
    } else if (adapter->MacType == kZylZorbMacHamli) {
      ZYL_STATUS status = ReadAnalogLocked(adapter, 4, kAnalogHamliLoop, &value);
      if (status != 0) return status;
      if ((value & 2) != 0) *mode = kModeTransceiver;
      if (adapter->DeviceId == kDevice10FB &&
          (ZylGetMacRegister32(adapter, kAutoc2) & kAutoc2SerialMask) == kAutoc2Sfi) {
        status = ReadAnalogLocked(adapter, 7, kAnalogHamliExternal, &value);
        if (status != 0) return status;
        if (value == kAnalogExternalValue) *mode = kModeExternal;
      }
    }
    return 0;
  }
  if (hw->phy.type != kPhyTypeTn && hw->phy.type != kPhyTypeCopper) return ZylStatusNotImplemented();
  uint16_t value = 0;
  if (adapter->MacType == kZylZorbMacBolsk) {
    (void)ZylReadPhyRegister16Ex(adapter, kPhyDevicePma, kPhyExternalLoop, &value);
    if ((value & kPhyExternalLoopBit) != 0) {
      *mode = kModeExternal;
      return 0;
    }
  }
  (void)ZylReadPhyRegister16Ex(adapter, kPhyDevicePcs, 0, &value);
  if ((value & kPhyPcsLoopBit) != 0) *mode = kModePhy;
  return 0;
}

// MAC loopback here; the other modes in the loopback file.
ZYL_STATUS _ZylZorbApplyMacLoopback(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  ZylMaskedDebugPrint(kTraceLink, "Entering MAC loopback\n");
  if (adapter->MacType < kZylZorbMacBolsk) {
    uint32_t linkMode = adapter->LinkSettings.ForcedSpeedDuplex == kSpeed1GFull ? 0 : 0x2000;
    uint32_t before = ZylGetMacRegister32(adapter, kAutocHamli);
    // The revert restores the original link mode; before the shared code
    // has stored one, the one in force now is it.
    if (!module->hw.mac.orig_link_settings_stored) module->hw.mac.orig_autoc = before;
    uint32_t autoc = (before & ~0xE000u) | linkMode | 0x1001;
    (void)ZylWriteMacRegister32(adapter, kAutocHamli, autoc);
    module->hw.mac.cached_autoc = autoc;
    if (adapter->MacType == kZylZorbMacHamli) (void)zorb_reset_pipeline_hamli(&module->hw);
  } else {
    (void)ZylWriteMacRegister32(adapter, kMacc, ZylGetMacRegister32(adapter, kMacc) | 1);
  }
  (void)ZylWriteMacRegister32(adapter, kZorbHlreg0, ZylGetMacRegister32(adapter, kZorbHlreg0) | kZorbHlreg0Loopback);
  if (adapter->MacType == kZylZorbMacGorsi) (void)_ZylZorbSetGorsiMacLoopbackAnalog(adapter);
  ZylMaskedDebugPrint(kTraceLinkError, "Applied MAC loopback mode.\n");
  module->LoopbackMode = kModeMac;
  return 0;
}

ZYL_STATUS _ZylZorbApplyLoopbackMode(ZYL_ADAPTER *adapter, uint32_t mode) {
  if (mode == kModeNone) return 0;
  if (mode != kModeMac) return _ZylZorbApplyOtherLoopback(adapter, mode);
  return _ZylZorbApplyMacLoopback(adapter);
}

ZYL_STATUS _ZylZorbClearMacLoopback(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  (void)ZylWriteMacRegister32(adapter, kZorbHlreg0, ZylGetMacRegister32(adapter, kZorbHlreg0) & ~kZorbHlreg0Loopback);
  if (adapter->MacType < kZylZorbMacBolsk) {
    uint32_t autoc = (ZylGetMacRegister32(adapter, kAutocHamli) & ~0xE001u) | (module->hw.mac.orig_autoc & 0xE000u) |
                     0x1000;
    (void)ZylWriteMacRegister32(adapter, kAutocHamli, autoc);
    module->hw.mac.cached_autoc = autoc;
    if (adapter->MacType == kZylZorbMacHamli) (void)zorb_reset_pipeline_hamli(&module->hw);
  } else {
    (void)ZylWriteMacRegister32(adapter, kMacc, ZylGetMacRegister32(adapter, kMacc) & ~1u);
  }
  ZylMaskedDebugPrint(kTraceLinkError, "Cleared MAC loopback mode.\n");
  return 0;
}

ZYL_STATUS _ZylZorbRevertLoopbackMode(ZYL_ADAPTER *adapter, uint32_t mode) {
  ZylZorbInterface(adapter)->LoopbackMode = kModeNone;
  if (mode == kModeNone) return 0;
  if (mode != kModeMac) return _ZylZorbClearOtherLoopback(adapter, mode);
  return _ZylZorbClearMacLoopback(adapter);
}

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
    module->LoopbackMode = current;
    return 0;
  }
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
  if (current.LoopbackMode != kModeNone) {
    result = 0;
  } else {
    ZylMaskedDebugPrint(kTraceLink, "ZYL_LOOPBACK_MODE_NONE is set\n");
    // A loopback mode fixes the link mode, so the capabilities it leaves
    // would refuse the normal speeds: leave it before asking for them.
    uint32_t now = kModeNone;
    if (_ZylZorbGetLoopbackMode(adapter, &now) == 0 && now != kModeNone)
      (void)_ZylZorbUpdateLoopbackMode(adapter, &current);
    uint32_t capabilities = 0;
    (void)ZylGetLinkCapabilities(adapter, &capabilities);
    if (current.AutoNegEnabled == 1) {
      ZylMaskedDebugPrint(kTraceLink, "Autoneg link reset\n");
      if ((current.AutoNegAdvertisedSpeedDuplex & ~capabilities) == 0) {
        speed = current.AutoNegAdvertisedSpeedDuplex;
        result = 0;
      } else {
        ZylMaskedDebugPrint(kTraceLink, "Unsupported autoneg speed settings 0x%X, adapter capabilities 0x%X\n",
                            current.AutoNegAdvertisedSpeedDuplex, capabilities);
      }
    } else if ((current.ForcedSpeedDuplex & ~capabilities) == 0) {
      ZylMaskedDebugPrint(kTraceLink, "Forced link reset\n");
      speed = current.ForcedSpeedDuplex;
      result = 0;
    } else {
      ZylMaskedDebugPrint(kTraceLink, "Forcing an unsupported speed\n");
    }
  }
  if (result == 0) {
    adapter->LinkSettings = current;
    (void)_ZylZorbUpdateLoopbackMode(adapter, &current);
    if (current.LoopbackMode == kModeNone) {
      ZylMaskedDebugPrint(kTraceLink, "Calling zorb_setup_link\n");
      (void)zorb_setup_link(ZylZorbHw(adapter), speed, false);
    } else if (adapter->MacType == kZylZorbMacHamli && current.LoopbackMode == kModeTransceiver) {
      (void)zorb_reset_pipeline_hamli(ZylZorbHw(adapter));
    }
  }
  if (state != nullptr) (void)ZylGetLinkState(adapter, state);
  if (adapter->MacType == kZylZorbMacGorsi) ZylDelayMilliseconds(kGorsiLinkSettleMs);
  return result;
}

ZYL_STATUS ZylZorbGetLinkState(ZYL_ADAPTER *adapter, void *out) {
  ZylLinkState *state = static_cast<ZylLinkState *>(out);
  ZylMaskedDebugPrint(kTraceLinkState, "Checking for loopback mode\n");
  uint32_t mode = 0;
  (void)_ZylZorbGetLoopbackMode(adapter, &mode);
  state->LoopbackMode = mode;
  ZylMaskedDebugPrint(kTraceLinkState, "No loopback mode. reading the LINKS register 0x42A4.\n");
  _ZylZorbIdentifyAndInitPhy(adapter);
  zorb_hw *hw = ZylZorbHw(adapter);
  zorb_link_speed speed = 0;
  bool up = false;
  (void)zorb_check_link(hw, &speed, &up, false);
  if (!up && hw->phy.multispeed_fiber) {
    (void)ZylResetLink(adapter, nullptr, nullptr);
    (void)zorb_check_link(hw, &speed, &up, false);
  }
  state->Size = sizeof(ZylLinkState);
  if (up) {
    ZylMaskedDebugPrint(kTraceLinkState, "Links up bit Bit 30 indicates adapter has link.\n");
    state->LinkEstablished = 1;
    state->MediaPresent = 1;  // full duplex
    const char *text = nullptr;
    if (speed == kSpeed10GFull) text = "10gb full link found.\n";
    if (speed == kSpeed1GFull) text = "1gb full link found.\n";
    if (speed == kSpeed100Full) text = "100mb full link found.\n";
    if (text != nullptr) {
      ZylMaskedDebugPrint(kTraceLinkState, "%s", text);
      state->LinkSpeedDuplex = speed;
    }
  } else {
    ZylMaskedDebugPrint(kTraceLinkState, "No Link according to bit 30 of LINKS register.\n");
    state->LinkEstablished = 0;
    state->LinkSpeedDuplex = 0;
    state->MediaPresent = 0;
  }
  state->LinkFlowControl = adapter->LinkSettings.AutoNegAdvertisedFlowControl;
  state->MediaType = _ZylZorbGetMediaType(adapter);
  ZylMaskedDebugPrint(kTraceLinkState, "ZylZorbGetLinkState: returning(%08X)\n", 0u);
  ZylMaskedDebugPrint(kTraceLinkState, " LinkEstablished = %d\n", state->LinkEstablished);
  ZylMaskedDebugPrint(kTraceLinkState, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
  ZylMaskedDebugPrint(kTraceLinkState, " MediaType       = %d\n", state->MediaType);
  ZylMaskedDebugPrint(kTraceLinkState, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  return 0;
}

ZYL_STATUS _ZylZorbGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (settings == nullptr) return 1;
  if (!Valid(adapter)) return ZylStatusAdapterHandleInvalid();
  *settings = adapter->LinkSettings;
  return 0;
}

// Two pause times per register, the odd queue's in the high half.
ZYL_STATUS _ZylZorbGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *value) {
  if (value == nullptr) return 1;
  uint32_t q = ZylZorbInterface(adapter)->CurrentTransmitQueue;
  uint32_t reg = ZylGetMacRegister32(adapter, kPauseTimeBase + 4 * (q / 2));
  *value = (q & 1) != 0 ? reg >> 16 : reg & 0xFFFF;
  return 0;
}

ZYL_STATUS _ZylZorbSetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t value) {
  uint32_t q = ZylZorbInterface(adapter)->CurrentTransmitQueue;
  uint32_t offset = kPauseTimeBase + 4 * (q / 2);
  uint32_t reg = ZylGetMacRegister32(adapter, offset);
  reg = (q & 1) != 0 ? (reg & 0xFFFF) | (value & 0xFFFF) << 16 : (reg & 0xFFFF0000u) | (value & 0xFFFF);
  (void)ZylWriteMacRegister32(adapter, offset, reg);
  return 0;
}

ZYL_STATUS _ZylZorbGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities) {
  if (adapter == nullptr || capabilities == nullptr) return 1;
  _ZylZorbIdentifyAndInitPhy(adapter);
  zorb_link_speed speed = 0;
  bool autoneg = false;
  (void)zorb_get_link_capabilities(ZylZorbHw(adapter), &speed, &autoneg);
  *capabilities = speed & kSpeedBits;
  return 0;
}

bool _ZylZorbCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return false;
  if ((ZylGetMacRegister32(adapter, kEicr) & kEicrLinkChange) != 0) return true;
  if (ZylZorbHw(adapter)->phy.multispeed_fiber)
    return (ZylGetMacRegister32(adapter, kEsdp) & kEsdpSdp0) == 0 &&
           (ZylGetMacRegister32(adapter, kLinks) & kLinksUp) == 0;
  return false;
}

uint32_t _ZylZorbGetMediaType(ZYL_ADAPTER *adapter) {
  if (!Valid(adapter)) return kMediaNone;
  switch (zorb_get_media_type(ZylZorbHw(adapter))) {
    case zorb_media_type_fiber:
    case zorb_media_type_fiber_fixed:
    case zorb_media_type_fiber_lco:
    case zorb_media_type_cx4:
      ZylMaskedDebugPrint(kTraceLinkState, "Media type is fiber.\n");
      return kMediaFiber;
    case zorb_media_type_fiber_qsfp:
      ZylMaskedDebugPrint(kTraceLinkState, "Media type is QSFP.\n");
      return kMediaQsfp;
    case zorb_media_type_copper:
      ZylMaskedDebugPrint(kTraceLinkState, "Media type is copper.\n");
      return kMediaCopper;
    case zorb_media_type_backplane:
      ZylMaskedDebugPrint(kTraceLinkState, "Media type is SerDes.\n");
      return kMediaSerdes;
    default: return kMediaNone;
  }
}

uint32_t _ZylZorbGetPhyMediaType(ZYL_ADAPTER *adapter) {
  uint32_t sfp = ZylZorbHw(adapter)->phy.sfp_type;
  switch (sfp) {
    case 0: case 3: case 4: case 7: case 8: case 9: case 10: return 0;  // cable and copper
    case 1: case 2: case 5: case 6: case 11: case 12: case 13: case 14: case 15: case 16: return 1;  // optical
    case ZORB_SFP_TYPE_NOT_PRESENT: return 2;
    default: return 3;
  }
}

ZYL_STATUS _ZylZorbGetPhyCapabilityFlags(ZYL_ADAPTER *adapter, uint32_t *flags) {
  if (flags == nullptr) return 1;
  zorb_hw *hw = ZylZorbHw(adapter);
  *flags = hw->phy.sfp_type == ZORB_SFP_TYPE_NOT_PRESENT ? 0 : zorb_get_supported_physical_layer(hw);
  return 0;
}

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
