// The 10/100 PHY over the management bus, and the link: auto-negotiation,
// forced speed, loopback, the fiber board, link state, LED, link-change
// indication and the MAC address from the EEPROM.
#include <string.h>

#include "adapters/fastether/demby_i.h"

namespace {

// Both limits together bound a bus operation: 100 polls of 20 microseconds wait about 2 ms before
// the operation is given up.
constexpr uint32_t kMdioPolls = 100;
constexpr uint32_t kMdioPollUs = 20;
// A status wait takes up to 55 rounds of 100 ms, so about 5.5 seconds when the bit never comes.
constexpr uint32_t kLinkRounds = 55;
constexpr uint32_t kLinkRoundMs = 100;
constexpr uint32_t kForcedSettleMs = 100;
constexpr uint32_t kExternalSettleMs = 500;
constexpr uint32_t kFiberIsolateWrites = 31;
constexpr uint32_t kFiberStepUs = 100;
constexpr uint32_t kFiberToggles = 200;
constexpr uint32_t kFiberLinkRounds = 15;
constexpr uint16_t kFiberRestart = kDembyPhyControlReset | kDembyPhyControlSpeed100 | kDembyPhyControlAutoNeg;

// Drops the status of the read. A refused read yields 0, which callers cannot tell from a register
// that holds 0.
uint16_t Phy(ZYL_ADAPTER *adapter, uint32_t reg) {
  uint16_t value = 0;
  ZylDembyReadPhyRegister16(adapter, reg, &value);
  return value;
}
void SetPhy(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) { ZylDembyWritePhyRegister16(adapter, reg, value); }

uint32_t PhyId(ZYL_ADAPTER *adapter) {
  uint32_t id = 0;
  ZylDembyGetPhyId(adapter, &id);
  return id;
}

// The status register latches a lost link: the second read is the present.
bool StatusBit(ZYL_ADAPTER *adapter, uint16_t bit) {
  Phy(adapter, kDembyPhyStatus);
  return (Phy(adapter, kDembyPhyStatus) & bit) != 0;
}

// Tests before it sleeps, so a bit that is already set costs no delay. When the rounds run out,
// the result is the no-link status, also when the awaited bit is the end of auto-negotiation.
ZYL_STATUS WaitForStatus(ZYL_ADAPTER *adapter, uint16_t bit) {
  for (uint32_t round = 0; round < kLinkRounds; ++round) {
    if (StatusBit(adapter, bit)) return kZylSuccess;
    ZylDelayMilliseconds(kLinkRoundMs);
  }
  return _ZylDembyNoLink();
}
ZYL_STATUS WaitLinkUp(ZYL_ADAPTER *adapter) { return WaitForStatus(adapter, kDembyPhyStatusLink); }
ZYL_STATUS WaitAutoNegDone(ZYL_ADAPTER *adapter) { return WaitForStatus(adapter, kDembyPhyStatusAutoNegDone); }

// The map lives in the adapter's private block, which must exist by now: the pointer is not
// checked. Edits change memory only, which is why ZylDembyResetLink issues a configure command
// after the link step.
uint8_t *Map(ZYL_ADAPTER *adapter) { return _ZylDembyPrivate(adapter)->ConfigByteMap; }

// Clearing comes before setting, so a bit named in both masks ends up set. With 0x1C in the map,
// set 0x04 and clear 0x18, the byte becomes 0x04. Bits in neither mask keep their value.
void SetMapBits(ZYL_ADAPTER *adapter, uint32_t byte, uint8_t set, uint8_t clear) {
  uint8_t *map = Map(adapter);
  map[byte] = (uint8_t)((map[byte] & ~clear) | set);
}

// Runs a link step with the link category of the debug print switched on
// when the caller asked for link traces.
struct LinkTrace {
  uint32_t level = UINT32_MAX;
  // The push gets the address of level and the destructor hands level back to the pop, so the two
  // stay paired on each way out of the scope that holds the object.
  LinkTrace() { ZylPushDebugMaskIfSet(kDembyTraceLink, 0x100, &level, 1); }
  ~LinkTrace() { ZylPopDebugMaskIfSet(kDembyTraceLink, level); }
};

// Replaces the advertised speeds with those requested, then sets the reset and auto-negotiation
// bits in the control register. It does not wait for a result; SetupCopperLink does that if asked.
ZYL_STATUS SetAutoNegSpeedDuplex(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (settings == nullptr) return kZylInvalidParameter;
  struct Ability {
    uint32_t speed;
    uint16_t bit;
    const char *text;
  };
  // Pairs each speed flag of the settings with its bit in the PHY's advertisement register. The
  // flags are tested one by one, so a request may combine several.
  static constexpr Ability kAbilities[] = {
      {kDembySpeed10Half, kDembyPhyAdvertise10Half, "_ZylDembySetAutoNegSpeedDuplex Setting 10 half\n"},
      {kDembySpeed10Full, kDembyPhyAdvertise10Full, "_ZylDembySetAutoNegSpeedDuplex Setting 10 full\n"},
      {kDembySpeed100Half, kDembyPhyAdvertise100Half, "_ZylDembySetAutoNegSpeedDuplex Setting 100 half\n"},
      {kDembySpeed100Full, kDembyPhyAdvertise100Full, "_ZylDembySetAutoNegSpeedDuplex Setting 100 full\n"},
  };
  // The old ability bits go first, or a speed offered earlier would stay on offer. The other bits,
  // such as pause, are kept. A request for 10 full and 100 full leaves just those two abilities
  // set.
  uint16_t advertise = (uint16_t)(Phy(adapter, kDembyPhyAdvertise) & ~kDembyPhyAdvertiseAbilities);
  for (const Ability &a : kAbilities) {
    if ((settings->AutoNegAdvertisedSpeedDuplex & a.speed) == 0) continue;
    advertise |= a.bit;
    ZylMaskedDebugPrint(kDembyTraceLink, "%s", a.text);
  }
  // The abilities must be in the register before the control write below, so that the negotiation
  // it brings about offers the new set.
  SetPhy(adapter, kDembyPhyAdvertise, advertise);
  SetPhy(adapter, kDembyPhyControl,
         (uint16_t)(Phy(adapter, kDembyPhyControl) | kDembyPhyControlReset | kDembyPhyControlAutoNeg));
  return kZylSuccess;
}

// Returns success on every path, even if a step is refused or the wait runs out. ZylDembyResetLink
// therefore judges the outcome by the link state it reads afterwards.
ZYL_STATUS SetupCopperLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (settings == nullptr) settings = &adapter->LinkSettings;
  // Any value other than 1 selects the forced path. That path settles twice, 100 ms inside the
  // called method and 100 ms here.
  if (settings->AutoNegEnabled != 1) {
    _ZylDembySetForcedSpeedDuplex(adapter, settings);
    ZylDelayMilliseconds(kForcedSettleMs);
    return kZylSuccess;
  }
  if (SetAutoNegSpeedDuplex(adapter, settings) != kZylSuccess) return kZylSuccess;
  // Flow control comes from the adapter's stored settings, not from the parameter;
  // ZylDembyResetLink copies the caller's block there first. A refused flow control value ends the
  // set-up before negotiation is restarted.
  if (_ZylDembySetFlowControl(adapter, &adapter->LinkSettings) != kZylSuccess) return kZylSuccess;
  // Read afresh, because SetAutoNegSpeedDuplex has just written this register. The restart bit
  // goes in last, once both speeds and pause are in the advertisement register.
  uint16_t control = Phy(adapter, kDembyPhyControl);
  control = (uint16_t)((control & ~kDembyPhyControlLoopback) | kDembyPhyControlAutoNeg | kDembyPhyControlRestart);
  SetPhy(adapter, kDembyPhyControl, control);
  if (settings->WaitForLink != 0) WaitAutoNegDone(adapter);
  return kZylSuccess;
}

// Writes forced 100 full into the settings block it works on, whatever was requested. The block
// may be the caller's own, so the caller sees the change.
ZYL_STATUS SetupFiberLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  ZylMaskedDebugPrint(kDembyTraceLink, "Setting up link for fiber adapter\n");
  if (settings == nullptr) settings = &adapter->LinkSettings;
  settings->AutoNegEnabled = 0;
  settings->ForcedSpeedDuplex = kDembySpeed100Full;
  // Holds the PHY isolated for at least 3.1 ms, 31 writes with 100 microseconds after each. The
  // writes carry the isolate bit alone, so the other control bits are dropped.
  for (uint32_t i = 0; i < kFiberIsolateWrites; ++i) {
    SetPhy(adapter, kDembyPhyControl, kDembyPhyControlIsolate);
    ZylDelayMicroseconds(kFiberStepUs);
  }
  uint16_t control = Phy(adapter, kDembyPhyControl);
  SetPhy(adapter, kDembyPhyControl,
         (uint16_t)(control & ~(kDembyPhyControlLoopback | kDembyPhyControlAutoNeg | kDembyPhyControlIsolate)));
  ZylDelayMicroseconds(kFiberStepUs);
  uint16_t fiber = Phy(adapter, kDembyPhyFiber);
  SetPhy(adapter, kDembyPhyFiber, (uint16_t)((fiber & ~kDembyPhyFiberModeMask) | kDembyPhyFiberMode));

  bool link = StatusBit(adapter, kDembyPhyStatusLink);
  // The partner register is read only when the link is up. If both conditions hold, the set-up is
  // finished and the toggling and restart below are skipped.
  if (link && (Phy(adapter, kDembyPhyPartner) & kDembyPhyPartnerBit14) != 0) return kZylSuccess;
  // Makes 400 control writes. Each one waits at least one 20 microsecond poll on the bus, so the
  // loop takes 8 ms or more.
  for (uint32_t i = 0; i < kFiberToggles; ++i) {
    SetPhy(adapter, kDembyPhyControl, 0);
    SetPhy(adapter, kDembyPhyControl, kDembyPhyControlSpeed100);
  }
  SetPhy(adapter, kDembyPhyControl, kFiberRestart);
  // The wait ends early once the link is up. Success is returned either way, so the caller has to
  // read the link state.
  for (uint32_t round = 0; round < kFiberLinkRounds; ++round) {
    if (StatusBit(adapter, kDembyPhyStatusLink)) break;
    ZylDelayMilliseconds(kLinkRoundMs);
  }
  return kZylSuccess;
}

}  // namespace

// ------------------------------------------------------------ management bus
uint16_t _ZylDembyMdioCtrl(ZYL_ADAPTER *adapter, uint32_t phy, uint32_t opcode, uint32_t reg, uint16_t data) {
  // This write starts the operation. PHY and register numbers are masked before the shift, so an
  // oversized number cannot spill into a neighbouring field. The opcode is merged unshifted and
  // must already be in position.
  _ZylDembyWrite32(adapter, kDembyMdiControl,
                   data | (reg & kDembyMdiRegisterMask) << kDembyMdiRegisterShift |
                       (phy & kDembyMdiPhyMask) << kDembyMdiPhyShift | opcode);
  uint32_t value = 0;
  for (uint32_t poll = 0; poll < kMdioPolls; ++poll) {
    // The delay comes before the read, so the ready bit is first looked at 20 microseconds after
    // the command was written.
    ZylDelayMicroseconds(kMdioPollUs);
    value = _ZylDembyRead32(adapter, kDembyMdiControl);
    if ((value & kDembyMdiReady) != 0) return (uint16_t)(value & kDembyMdiDataMask);
  }
  ZylMaskedDebugPrint(kDembyTracePhyFailure, "_ZylDembyMdioCtrl: PHY operation timed out!!!\n");
  // A timeout shows only in the trace: the caller gets the data bits of the last poll, in the same
  // form as a completed read.
  return (uint16_t)(value & kDembyMdiDataMask);
}

// The result doubles as the PHY's address on the management bus: the register methods pass it
// straight to _ZylDembyMdioCtrl. A fiber board uses address 0; other boards, and a null adapter,
// give 1.
int32_t ZylDembyGetPhyType(ZYL_ADAPTER *adapter) {
  return adapter != nullptr && _ZylDembyIsFiberBoard(adapter) ? 0 : 1;
}

ZYL_STATUS ZylDembyReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__) || value == nullptr) return kZylInvalidParameter;
  *value = _ZylDembyMdioCtrl(adapter, (uint32_t)ZylDembyGetPhyType(adapter), kDembyMdiOpRead, reg, 0);
  return kZylSuccess;
}

ZYL_STATUS ZylDembyWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return kZylInvalidParameter;
  // The returned data is ignored, so success means that the handle was valid and the write was
  // issued, not that the PHY reported ready.
  _ZylDembyMdioCtrl(adapter, (uint32_t)ZylDembyGetPhyType(adapter), kDembyMdiOpWrite, reg, value);
  return kZylSuccess;
}

// Joins two 16-bit registers, the first as the upper half: 0x1234 and 0x5678 give 0x12345678.
ZYL_STATUS ZylDembyGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__) || id == nullptr) return kZylInvalidParameter;
  *id = (uint32_t)Phy(adapter, kDembyPhyId1) << 16 | Phy(adapter, kDembyPhyId2);
  return kZylSuccess;
}

// ------------------------------------------------------------ link set-up
ZYL_STATUS _ZylDembySetFlowControl(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (adapter == nullptr || settings == nullptr) return kZylInvalidParameter;
  // The setting acts in two places: the pause bit the PHY advertises and the flow bits in the
  // config byte map. The PHY register is read once and written once after the switch.
  uint16_t advertise = Phy(adapter, kDembyPhyAdvertise);
  ZYL_STATUS status = kZylSuccess;
  switch (settings->AutoNegAdvertisedFlowControl) {
    case 0:
      advertise &= (uint16_t)~kDembyPhyAdvertisePause;
      ZylMaskedDebugPrint(kDembyTraceLink, "Setting flow control to none\n");
      // Bits not named in a case keep their earlier value: case 1 leaves kDembyConfigFlow10 alone,
      // and case 2 leaves both kDembyConfigFlow08 and kDembyConfigFlow10.
      SetMapBits(adapter, kDembyConfigFlowByte, kDembyConfigFlow04, kDembyConfigFlow08 | kDembyConfigFlow10);
      break;
    case 1:
      advertise |= kDembyPhyAdvertisePause;
      SetMapBits(adapter, kDembyConfigFlowByte, kDembyConfigFlow04 | kDembyConfigFlow08, 0);
      break;
    case 2:
      advertise |= kDembyPhyAdvertisePause;
      SetMapBits(adapter, kDembyConfigFlowByte, 0, kDembyConfigFlow04);
      break;
    case 3:
      advertise |= kDembyPhyAdvertisePause;
      SetMapBits(adapter, kDembyConfigFlowByte, kDembyConfigFlow10 | kDembyConfigFlow08, kDembyConfigFlow04);
      break;
    // An unknown value still advertises pause but leaves the map alone. The error makes
    // SetupCopperLink stop before it restarts negotiation.
    default:
      advertise |= kDembyPhyAdvertisePause;
      status = kZylInvalidParameter;
      break;
  }
  SetPhy(adapter, kDembyPhyAdvertise, advertise);
  return status;
}

// An invalid adapter or null settings is a silent no-op that reports success. Otherwise
// auto-negotiation and loopback are switched off in the PHY, even if the requested speed turns out
// to be unknown.
ZYL_STATUS _ZylDembySetForcedSpeedDuplex(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (!_ZylDembyValid(adapter) || settings == nullptr) return kZylSuccess;
  uint16_t control = (uint16_t)(Phy(adapter, kDembyPhyControl) & ~(kDembyPhyControlAutoNeg | kDembyPhyControlLoopback));
  ZYL_STATUS status = kZylSuccess;
  uint32_t forced = settings->ForcedSpeedDuplex;
  // The value must equal exactly one speed. A combination of flags, which is fine for advertising,
  // counts as unknown here and gives kZylInvalidParameter.
  bool known = forced == kDembySpeed10Half || forced == kDembySpeed10Full || forced == kDembySpeed100Half ||
               forced == kDembySpeed100Full;
  if (known) {
    bool fast = forced == kDembySpeed100Half || forced == kDembySpeed100Full;
    bool full = forced == kDembySpeed10Full || forced == kDembySpeed100Full;
    control = (uint16_t)((control & ~(kDembyPhyControlSpeed100 | kDembyPhyControlFullDuplex)) |
                         (fast ? kDembyPhyControlSpeed100 : 0) | (full ? kDembyPhyControlFullDuplex : 0));
    // The duplex bit in the map has to follow the PHY's, or the two sides would disagree. For 100
    // half, the PHY gets the speed bit without full duplex and the map bit is cleared.
    SetMapBits(adapter, kDembyConfigFlowByte, full ? kDembyConfigFullDuplex : 0, full ? 0 : kDembyConfigFullDuplex);
  } else if (forced != 0 && forced != kDembySpeedNone) {
    // Zero and kDembySpeedNone are accepted and keep the speed and duplex bits the PHY already
    // has.
    status = kZylInvalidParameter;
  }
  SetPhy(adapter, kDembyPhyControl, control);
  ZylDelayMilliseconds(kForcedSettleMs);
  return status;
}

ZYL_STATUS _ZylDembySetLoopbackMode(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || settings == nullptr) return kZylSuccess;
  LinkTrace trace;
  uint32_t mode = settings->LoopbackMode;
  // Recorded before any hardware step and also for modes the switch does not handle.
  // ZylDembyGetLinkState reports this value and uses it to decide whether a speed can be given.
  priv->LoopbackMode = mode;
  ZYL_STATUS status = kZylSuccess;
  switch (mode) {
    case kDembyLoopbackNone:
      ZylMaskedDebugPrint(kDembyTraceLink, "_ZylDembySetLoopbackMode: NONE\n");
      SetPhy(adapter, kDembyPhyControl, (uint16_t)(Phy(adapter, kDembyPhyControl) & ~kDembyPhyControlLoopback));
      SetMapBits(adapter, kDembyConfigLoopbackByte, 0, kDembyConfigLoopbackMask);
      // Undoes the full duplex bit that PHY loopback sets. A forced full duplex speed sets it
      // again in the link set-up that ZylDembyResetLink runs next.
      SetMapBits(adapter, kDembyConfigFlowByte, 0, kDembyConfigFullDuplex);
      break;
    case kDembyLoopbackMac:
      ZylMaskedDebugPrint(kDembyTraceLink, "_ZylDembySetLoopbackMode: MAC in config byte map\n");
      // Only the map changes for this mode and the PHY is left alone, so it needs the configure
      // command that follows in ZylDembyResetLink.
      SetMapBits(adapter, kDembyConfigLoopbackByte, kDembyConfigLoopbackMac, kDembyConfigLoopbackMask);
      break;
    case kDembyLoopbackPhy:
      ZylMaskedDebugPrint(kDembyTraceLink, "_ZylDembySetLoopbackMode: PHY\n");
      // Writes the loopback bit alone rather than merging it, which also drops the
      // auto-negotiation, speed and duplex bits.
      SetPhy(adapter, kDembyPhyControl, kDembyPhyControlLoopback);
      SetMapBits(adapter, kDembyConfigLoopbackByte, kDembyConfigLoopbackPhy, kDembyConfigLoopbackMask);
      SetMapBits(adapter, kDembyConfigFlowByte, kDembyConfigFullDuplex, 0);
      break;
    case kDembyLoopbackExternal: {
      ZylMaskedDebugPrint(kDembyTraceLink, "_ZylDembySetLoopbackMode: LOOPBACK_MODE_EXTERNAL_10_100\n");
      bool special = _ZylDembyIsSpecialPhy(PhyId(adapter));
      uint16_t control = Phy(adapter, kDembyPhyControl);
      if (special) {
        // The forced speed stands: writing back the value read before it
        // would undo the step.
        _ZylDembySetForcedSpeedDuplex(adapter, settings);
      } else {
        SetPhy(adapter, kDembyPhyControl,
               (uint16_t)((control & ~kDembyPhyControlLoopback) | kDembyPhyControlReset | kDembyPhyControlAutoNeg |
                          kDembyPhyControlRestart));
      }
      ZylDelayMilliseconds(kExternalSettleMs);
      // Only the other PHYs were told to negotiate, so only they wait for its end. In the worst
      // case that path takes 0.5 + 5.5 + 5.5 seconds. The link wait alone decides the returned
      // status.
      if (!special) WaitAutoNegDone(adapter);
      status = WaitLinkUp(adapter);
      break;
    }
    default:
      break;
  }
  return status;
}

ZYL_STATUS _ZylDembySetupLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  LinkTrace trace;
  return _ZylDembyIsFiberBoard(adapter) ? SetupFiberLink(adapter, settings) : SetupCopperLink(adapter, settings);
}

ZYL_STATUS ZylDembyResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  // The steps below end in a command to the device, so an adapter that is not running is started
  // first.
  if (_ZylDembyPrivate(adapter)->AdapterStarted == 0) {
    ZylMaskedDebugPrint(kDembyTraceLink,
                        "ZylDembyResetLink - WARNING: Resetting link before calling ZylStartAdapter!!!\nStarting "
                        "adapter\n");
    ZylDembyStartAdapter(adapter);
  }
  ZylLinkSettings *work = &adapter->LinkSettings;
  if (settings != nullptr) {
    // Stored first because flow control set-up and ZylDembyGetLinkState read the adapter's copy,
    // not the caller's block.
    memcpy(&adapter->LinkSettings, settings, sizeof(ZylLinkSettings));
    ZylMaskedDebugPrint(kDembyTraceLink, "ZylDembyResetLink - New specified settings:\n");
    ZylMaskedDebugPrint(kDembyTraceLink, " AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
    ZylMaskedDebugPrint(kDembyTraceLink, " AutoNegAdvertisedFlowControl = 0x%X\n",
                        settings->AutoNegAdvertisedFlowControl);
    ZylMaskedDebugPrint(kDembyTraceLink, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                        settings->AutoNegAdvertisedSpeedDuplex);
    ZylMaskedDebugPrint(kDembyTraceLink, " ForcedSpeedDuplex            = 0x%X\n", settings->ForcedSpeedDuplex);
    ZylMaskedDebugPrint(kDembyTraceLink, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
    // From here on the caller's own block is worked on, so changes to the loopback mode and the
    // fiber set-up's overrides show up there.
    work = settings;
  }
  if (work->LoopbackMode == kDembyLoopbackNone) {
    ZylMaskedDebugPrint(kDembyTraceLink, "Removing loopback mode\n");
    _ZylDembySetLoopbackMode(adapter, work);
    // Without this change the test below would take the loopback branch again and the link would
    // never be set up. The private block still records kDembyLoopbackNone.
    work->LoopbackMode = kDembyLoopbackUnchanged;
  }
  if (work->LoopbackMode == kDembyLoopbackUnchanged)
    _ZylDembySetupLink(adapter, work);
  else
    _ZylDembySetLoopbackMode(adapter, work);
  ZylMaskedDebugPrint(kDembyTraceLink, "Issuing new configure command\n");
  _ZylDembyPrintConfigByteMap(adapter);
  // Sent after the link step, since that step edits the config byte map. Its status is the one
  // returned, unless the link turns out to be down.
  ZYL_STATUS result = _ZylDembyExecuteCb(adapter, nullptr, 0, _ZylDembyFillConfigureCb);
  ZylLinkState local = {};
  local.Size = sizeof(ZylLinkState);
  ZylLinkState *out = state != nullptr ? static_cast<ZylLinkState *>(state) : &local;
  ZylDembyGetLinkState(adapter, out);
  // Only the link flag counts here. The status of ZylDembyGetLinkState is not used; it is the
  // no-link status whenever a loopback mode is active, even with the flag set.
  if (out->LinkEstablished == 0) result = _ZylDembyNoLink();
  ZylMaskedDebugPrint(kDembyTraceLink, "Returning from ZylDembyResetLink w/ 0x%08X\n", result);
  return result;
}

// ------------------------------------------------------------ link state and settings
ZYL_STATUS ZylDembyGetLinkState(ZYL_ADAPTER *adapter, void *out) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || out == nullptr) return kZylInvalidParameter;
  ZylLinkState *state = static_cast<ZylLinkState *>(out);
  // Neutral values go in first, so the early outcomes below, such as loopback or a failed register
  // read, leave no stale speed in the caller's block.
  state->LinkEstablished = 0;
  state->LinkSpeedDuplex = kDembySpeedNone;
  state->LinkFlowControl = kDembySpeedNone;
  state->MediaPresent = 0;
  state->MediaType = kDembySpeedNone;
  state->LoopbackMode = kDembyLoopbackUnchanged;
  bool special = _ZylDembyIsSpecialPhy(PhyId(adapter));
  uint16_t specialStatus = 0;
  if (special) {
    // One read serves both the link flag here and the speed code further down, so the two belong
    // to the same moment.
    specialStatus = Phy(adapter, kDembyPhySpecialStatus);
    state->LinkEstablished = (specialStatus & kDembyPhySpecialLink) != 0;
  } else {
    state->LinkEstablished = StatusBit(adapter, kDembyPhyStatusLink);
  }
  state->MediaPresent = state->LinkEstablished;
  state->MediaType = ZylGetMediaType(adapter);
  state->LoopbackMode = priv->LoopbackMode;
  ZYL_STATUS result = kZylSuccess;
  // In loopback the speed stays kDembySpeedNone and the no-link status is returned, but the link
  // flag found above is kept.
  if (priv->LoopbackMode != kDembyLoopbackNone && priv->LoopbackMode != kDembyLoopbackUnchanged) {
    ZylMaskedDebugPrint(kDembyTraceLinkState, "ZylDembyGetLinkState: Unknown link status\n");
    result = _ZylDembyNoLink();
  } else if (adapter->LinkSettings.AutoNegEnabled == 0) {
    state->LinkSpeedDuplex = adapter->LinkSettings.ForcedSpeedDuplex;
    // This query also changes the adapter: with auto-negotiation off, the stored advertised speed
    // is overwritten by the forced one. The speed reported is the configured one, not one read
    // from the PHY.
    adapter->LinkSettings.AutoNegAdvertisedSpeedDuplex = adapter->LinkSettings.ForcedSpeedDuplex;
  } else {
    uint16_t code = 0;
    if (special) {
      code = (uint16_t)((specialStatus >> kDembyPhySpecialSpeedShift) & kDembyPhyLinkSpeedMask);
    } else {
      // Uses the call that returns a status, unlike Phy, so a failed read skips the table lookup
      // and is passed to the caller.
      result = ZylReadPhyRegister16(adapter, kDembyPhyLinkSpeed, &code);
      code &= kDembyPhyLinkSpeedMask;
    }
    if (result == kZylSuccess) {
      static constexpr uint32_t kSpeeds[] = {kDembySpeed10Half, kDembySpeed10Full, kDembySpeed100Half,
                                             kDembySpeed100Full};
      static constexpr const char *kTexts[] = {
          "ZylDembyGetLinkState: 10_HALF\n", "ZylDembyGetLinkState: 10_FULL\n", "ZylDembyGetLinkState: 100_HALF\n",
          "ZylDembyGetLinkState: 100_FULL\n"};
      // The code indexes a table of four, so kDembyPhyLinkSpeedMask must not let through more than
      // 3. Code 2 gives 100 half and code 3 gives 100 full.
      state->LinkSpeedDuplex = kSpeeds[code];
      ZylMaskedDebugPrint(kDembyTraceLinkState, "%s", kTexts[code]);
      state->LinkFlowControl = kDembySpeedNone;
    }
  }
  if (result == kZylSuccess) {
    ZylMaskedDebugPrint(kDembyTraceLinkState, " LinkEstablished = %d\n", state->LinkEstablished);
    ZylMaskedDebugPrint(kDembyTraceLinkState, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
    ZylMaskedDebugPrint(kDembyTraceLinkState, " LinkFlowControl = 0x%x\n", state->LinkFlowControl);
    ZylMaskedDebugPrint(kDembyTraceLinkState, " MediaPresent    = %d\n", state->MediaPresent);
    ZylMaskedDebugPrint(kDembyTraceLinkState, " MediaType       = %d\n", state->MediaType);
    ZylMaskedDebugPrint(kDembyTraceLinkState, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  }
  ZylMaskedDebugPrint(kDembyTraceLinkState, "ZylDembyGetLinkState: returning(%08X)\n", result);
  return result;
}

ZYL_STATUS ZylDembyGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (settings == nullptr) return kZylInvalidParameter;
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  memcpy(settings, &adapter->LinkSettings, sizeof(ZylLinkSettings));
  return kZylSuccess;
}

// A fiber board offers 100 full alone, which matches the speed SetupFiberLink forces.
ZYL_STATUS ZylDembyGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities) {
  if (adapter == nullptr || capabilities == nullptr) return kZylInvalidParameter;
  *capabilities = _ZylDembyIsFiberBoard(adapter) ? (uint32_t)kDembySpeed100Full : (uint32_t)kDembySpeedAll;
  return kZylSuccess;
}

uint32_t ZylDembyGetMediaType(ZYL_ADAPTER *adapter) {
  return adapter != nullptr && _ZylDembyIsFiberBoard(adapter) ? kDembyMediaFiber : kDembyMediaCopper;
}

bool ZylDembyCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return false;
  uint32_t value = _ZylDembyRead32(adapter, kDembyLinkChange);
  if ((value & kDembyLinkChanged) == 0) return false;
  // The value read is written back unchanged, other bits included. When the change bit is clear,
  // the method returns before this and the register is not written.
  _ZylDembyWrite32(adapter, kDembyLinkChange, value);
  return true;
}

ZYL_STATUS ZylDembySetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t time) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  // Stored low byte first: 0x1234 becomes 0x34, 0x12. Bits above the lower 16 are dropped. No
  // command is issued here, so this alone only changes the private block.
  priv->PauseTimeSetting[0] = (uint8_t)time;
  priv->PauseTimeSetting[1] = (uint8_t)(time >> 8);
  return kZylSuccess;
}

// Reports PauseTime, a separate field from the PauseTimeSetting bytes that the setter fills.
ZYL_STATUS ZylDembyGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *time) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (time == nullptr) return kZylInvalidParameter;
  *time = _ZylDembyPrivate(adapter)->PauseTime;
  return kZylSuccess;
}

ZYL_STATUS ZylDembySetLed(ZYL_ADAPTER *adapter, uint8_t mode) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  // The mode is read differently by PHY: a special one lights for any nonzero value, the others
  // look at bit 0 only. Mode 2 is therefore on for the first and off for the second.
  if (_ZylDembyIsSpecialPhy(PhyId(adapter)))
    SetPhy(adapter, kDembyPhySpecialLed, mode != 0 ? kDembyPhySpecialLedOn : 0);
  else
    SetPhy(adapter, kDembyPhyLed, (mode & 1) != 0 ? kDembyPhyLedOn : kDembyPhyLedOff);
  return kZylSuccess;
}

ZYL_STATUS ZylDembyReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address) {
  if (adapter == nullptr || address == nullptr) return kZylInvalidParameter;
  // Three EEPROM words, 0 to 2, fill the six bytes, low byte first: a word of 0x2211 gives 0x11,
  // 0x22. The caller's buffer must hold six bytes.
  for (uint32_t i = 0; i < 6; i += 2) {
    uint16_t word = 0;
    // The read's status is not looked at. Since word starts at 0 in each round, a read that stores
    // nothing leaves two zero bytes in the address.
    ZylDembyReadEeprom16(adapter, i / 2, &word);
    ZylMaskedDebugPrint(kDembyTraceStart, "%d) offset = %d, EepromWord = %04X\n", (int)i, (int)(i / 2), word);
    address[i] = (uint8_t)word;
    address[i + 1] = (uint8_t)(word >> 8);
  }
  ZylMaskedDebugPrint(kDembyTraceStart, "ZylDembyReadAdapterMacAddress: MacAddress = %02X-%02X-%02X-%02X-%02X-%02X\n",
                      address[0], address[1], address[2], address[3], address[4], address[5]);
  return kZylSuccess;
}
