// Link reset, state, settings and capabilities, link-change detection, the
// loopback modes and the statistics counters.
#include <string.h>

#include "adapters/qp10g/sorv_i.h"

using namespace sorv;

// Reports and changes the link of an adapter, applies loopback modes and gathers traffic counters.
// LinkTest decides whether the link is up, asking an external PHY or else the MAC registers, and
// both the state query and the change detection build on its answer. ZylSorvResetLink checks
// requested settings against the capabilities, stores them and passes them to
// _ZylSorvSetLoopbackMode. The last seen link state and the mark for applied PHY loopback are
// file-wide, while the counters sit in each private record and grow by what the registers hold at
// each read.
static const char kFile[] = "..\\adapters\\module4\\sorv_link";

constexpr uint32_t kMediaFiber = 3, kMediaCopper = 1, kMediaUnknown = 0xFFFF;

// Shared by every adapter of the module.
static uint8_t gLastLinkState;
// 1 after a type-9 PHY has been reset with loopback on. It spares a second reset when loopback is
// requested again, and tells the way back to none that a reset is needed.
static uint8_t gPhyLoopbackApplied;

// After this, a link that is up counts as a change at the next check, and the next loopback
// request on a type-9 PHY goes through the reset again.
void _ZylSorvResetModuleState(void) {
  gLastLinkState = 0;
  gPhyLoopbackApplied = 0;
}

static ZylSorvPhyInfo *Phy(ZYL_ADAPTER *adapter) { return &_ZylSorvPrivate(adapter)->Phy; }

ZYL_STATUS ZylSorvGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities) {
  if (adapter == nullptr || capabilities == nullptr) return kZylInvalidParameter;
  int32_t type = Phy(adapter)->Type;
  // Type 1 and types 4 to 9 qualify. Types 2 and 3 get 0, and with no capabilities
  // ZylSorvResetLink accepts only a request that names no speed at all.
  bool tenGig = type == kSorvPhy10gSerdes || (type >= kSorvPhyExternalA && type <= kSorvPhyExternalSequenced);
  *capabilities = tenGig ? kZylSpeed10GFull : 0;
  return 0;
}

// Type 1 gives fiber, 4 and 8 give copper, and the rest, type 9 included, give 0xFFFF for unknown.
uint32_t _ZylSorvGetMediaType(ZYL_ADAPTER *adapter) {
  int32_t type = Phy(adapter)->Type;
  if (type == kSorvPhy10gSerdes) return kMediaFiber;
  if (type == kSorvPhyExternalA || type == kSorvPhyExternalB) return kMediaCopper;
  return kMediaUnknown;
}

static bool LinkTest(ZYL_ADAPTER *adapter) {
  uint32_t f = _ZylSorvFunction(adapter);
  if (Phy(adapter)->External) {
    // Two conditions in turn: the firmware state must equal kPhyLinkUp exactly, then the status
    // bit must be set. The own-port number matters here; port 1 with MMD 3, for example, gives
    // device 35.
    if (_ZylSorvPhyRead(adapter, _ZylSorvOwnPort(adapter, kMmdPcs), kPhyFirmwareState) != kPhyLinkUp) return false;
    // A failed PHY read comes back as 0, which leaves the bit clear and so counts as link down.
    return (_ZylSorvPhyRead(adapter, _ZylSorvOwnPort(adapter, kMmdPcs), kPhyLinkStatus) & kPhyLinkStatusUp) != 0;
  }
  uint32_t control = _ZylSorvReadIndirect(adapter, f == 0 ? kMacLinkControl0 : kMacLinkControl1);
  // Every bit of the mask has to be set, not just one: with a mask of 0x3, a reading of 0x1 would
  // mean down. The status register is read only after this test passes.
  if ((control & kMacLinkControlMask) != kMacLinkControlMask) return false;
  uint32_t status = _ZylSorvReadIndirect(adapter, f == 0 ? kMacLinkStatus0 : kMacLinkStatus1);
  return (status & kMacLinkStatusMask) == kMacLinkStatusMask;
}

ZYL_STATUS _ZylSorvGetLoopbackState(ZYL_ADAPTER *adapter, uint32_t *mode) {
  *mode = kSorvLoopbackNone;
  if (Phy(adapter)->External) {
    // Asks the PHY itself, so the answer follows the hardware and not the mode last requested. A
    // failed read gives 0 and thus reports no loopback.
    if ((_ZylSorvPhyRead(adapter, kMmdPhyXs, kPhyLoopback) & kPhyLoopbackBit) != 0) *mode = kSorvLoopbackPhy;
  } else if (Phy(adapter)->Type == kSorvPhy10gSerdes &&
             _ZylSorvPrivate(adapter)->LoopbackMode == kSorvLoopbackExternal) {
    *mode = kSorvLoopbackExternal;
  }
  return 0;
}

ZYL_STATUS ZylSorvGetLinkState(ZYL_ADAPTER *adapter, void *out) {
  ZylLinkState *state = static_cast<ZylLinkState *>(out);
  if (state == nullptr) return kZylInvalidParameter;
  // Filled in before the link test, so the loopback mode is reported even while the link is down.
  _ZylSorvGetLoopbackState(adapter, &state->LoopbackMode);
  // A link that is down is not an error: 0 is returned and the remaining fields keep what the
  // caller put in them, so the record should be cleared before the call.
  if (!LinkTest(adapter)) return 0;
  uint32_t f = _ZylSorvFunction(adapter);
  if (Phy(adapter)->External) {
    uint16_t speed = _ZylSorvPhyRead(adapter, _ZylSorvOwnPort(adapter, kMmdAutoNeg), kPhySpeed);
    bool tenGigCode = speed == kPhySpeed10G || speed == kPhySpeed10GAlt;
    // A speed code that matches none of the three known ones gives 0, although the link is still
    // reported as established.
    state->LinkSpeedDuplex = tenGigCode ? kZylSpeed10GFull : speed == kPhySpeed1G ? kZylSpeed1GFull : 0;
    // A query can change hardware here: with the interrupt pending, the function's enable bit is
    // set in the reset register and the call then waits half a second.
    if ((_ZylSorvReadIndirect(adapter, FunctionBlock(f) + kLinkInterrupt) & kLinkInterruptPending) != 0) {
      uint32_t value = _ZylSorvRead(adapter, kResetRegister);
      // The value just read is written back with one more bit, so the bits belonging to the other
      // function survive.
      _ZylSorvWrite(adapter, kResetRegister, value | (f == 0 ? kResetEnableFunction0 : kResetEnableOther));
      ZylDelayMilliseconds(500);
    }
  } else {
    state->LinkSpeedDuplex = kZylSpeed10GFull;
  }
  state->LinkEstablished = 1;
  state->MediaPresent = 1;
  state->MediaType = _ZylSorvGetMediaType(adapter);
  return 0;
}

ZYL_STATUS ZylSorvGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  if (settings == nullptr) return kZylInvalidParameter;
  // Copies the stored settings without asking the hardware; the caller may change its copy freely.
  memcpy(settings, &adapter->LinkSettings, sizeof(*settings));
  return 0;
}

// Reports each change once. From a stored state of 0, readings of 0, 1, 1, 0 answer false, true,
// false, true. Calling it uses up the change, so a second caller would not see it.
bool ZylSorvCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  uint8_t link = LinkTest(adapter) ? 1 : 0;
  if (link == gLastLinkState) return false;
  gLastLinkState = link;
  return true;
}

static void SetPhyLoopbackBit(ZYL_ADAPTER *adapter, bool on) {
  // Read first so that the other bits of the register are kept. Switching off writes only when the
  // bit is set, but the 10 ms wait follows in every case.
  uint16_t value = _ZylSorvPhyRead(adapter, kMmdPhyXs, kPhyLoopback);
  if (on)
    ZylWritePhyRegister16Ex(adapter, kMmdPhyXs, kPhyLoopback, (uint16_t)(value | kPhyLoopbackBit));
  else if ((value & kPhyLoopbackBit) != 0)
    ZylWritePhyRegister16Ex(adapter, kMmdPhyXs, kPhyLoopback, (uint16_t)(value & ~kPhyLoopbackBit));
  ZylDelayMilliseconds(10);
}

// The type-9 PHY takes loopback through its reset sequence.
static void ReprogramSequencedPhy(ZYL_ADAPTER *adapter) {
  // Must come before the reset, which is where the mark is meant to be seen.
  Phy(adapter)->Reinitialize = 1;
  ZylSorvResetAdapter(adapter);
}

void _ZylSorvSetLoopbackMode(ZYL_ADAPTER *adapter, ZylLinkSettings *settings) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvPhyInfo *phy = Phy(adapter);
  uint32_t level = 0;
  // Whatever is kept in level has to reach the matching pop at the end, so the function has a
  // single way out; an early return would skip the pop.
  ZylPushDebugMaskIfSet(kSorvDebugLink, 4, &level, 1);
  ZylMaskedDebugPrint(kSorvDebugLoopback, "Entering function _ZylSorvSetLoopbackMode.\n");
  uint32_t mode = settings->LoopbackMode;
  bool valid = true;
  if (mode == kSorvLoopbackNone) {
    ZylMaskedDebugPrint(kSorvDebugLink, "Ensuring loopback mode is not set.\n");
    if (phy->External) {
      // Only a PHY that was put into loopback through the reset is taken out the same way;
      // otherwise clearing the register bit below is enough.
      if (phy->Type == kSorvPhyExternalSequenced && gPhyLoopbackApplied == 1) {
        // Cleared before the reset, so the PHY is not brought up in loopback again.
        phy->TenGigLoopback = 0;
        ReprogramSequencedPhy(adapter);
        gPhyLoopbackApplied = 0;
        ZylDelayMilliseconds(10);
      }
      SetPhyLoopbackBit(adapter, false);
    }
    p->LoopbackMode = kSorvLoopbackNone;
  } else if (mode == kSorvLoopbackPhy || mode == kSorvLoopbackPhyAlt) {
    ZylMaskedDebugPrint(kSorvDebugLink, "Setting PHY loopback mode.\n");
    if (phy->External) {
      if (phy->Type == kSorvPhyExternalSequenced) {
        phy->TenGigLoopback = 1;
        // A repeated request finds the mark at 1 and skips the reset, but still sets the register
        // bit below.
        if (gPhyLoopbackApplied == 0) {
          gPhyLoopbackApplied = 1;
          ReprogramSequencedPhy(adapter);
          ZylDelayMilliseconds(10);
        }
      }
      SetPhyLoopbackBit(adapter, true);
      p->LoopbackMode = kSorvLoopbackPhy;
    }
  } else if (mode == kSorvLoopbackExternal && phy->Type == kSorvPhy10gSerdes) {
    // Nothing is written to hardware here; the recorded mode is what _ZylSorvGetLoopbackState
    // later reports.
    p->LoopbackMode = kSorvLoopbackExternal;
  } else {
    valid = false;
  }
  if (!valid) {
    ZylMaskedDebugPrint(kSorvDebugLink, "Invalid Loopback Mode %x specified - not setting loopback.\n", mode);
    p->LoopbackMode = kSorvLoopbackNone;
    settings->LoopbackMode = kSorvLoopbackNone;
  }
  ZylPopDebugMaskIfSet(kSorvDebugLink, level);
}

// True when no bit lies outside the capabilities: bits 0x3 against caps 0x1 leave 0x2 and fail,
// while bits of 0 pass against anything.
static bool AllIn(uint32_t bits, uint32_t caps) { return (bits & ~caps) == 0; }

ZYL_STATUS ZylSorvResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state) {
  ZylLinkSettings *temporary =
      static_cast<ZylLinkSettings *>(ZylAllocateMemory(sizeof(ZylLinkSettings), kFile, __LINE__));
  ZYL_STATUS result = kZylInvalidParameter;
  ZylMaskedDebugPrint(kSorvDebugLinkReset, "Entering ZylSorvResetLink ....\n");
  ZylLinkSettings *used = settings;
  if (settings != nullptr) {
    memcpy(&adapter->LinkSettings, settings, sizeof(*settings));
    ZylMaskedDebugPrint(kSorvDebugLink, "ZylSorvResetLink - New specified settings:\n");
    ZylMaskedDebugPrint(kSorvDebugLink, " AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
    ZylMaskedDebugPrint(kSorvDebugLink, " AutoNegAdvertisedFlowControl = 0x%X\n", settings->AutoNegAdvertisedFlowControl);
    ZylMaskedDebugPrint(kSorvDebugLink, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", settings->AutoNegAdvertisedSpeedDuplex);
    ZylMaskedDebugPrint(kSorvDebugLink, " ForcedSpeedDuplex            = 0x%X\n", settings->ForcedSpeedDuplex);
    ZylMaskedDebugPrint(kSorvDebugLink, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
  } else {
    // Without a record of its own the reset has nothing to work on.
    if (temporary == nullptr) return ZylStatusAllocationFailed();
    // Null settings mean the adapter's current ones are applied again, worked on in a separate
    // copy.
    ZylGetLinkSettings(adapter, temporary);
    used = temporary;
  }
  // With a loopback mode requested, speeds are not compared with the capabilities.
  if (used->LoopbackMode != kSorvLoopbackNone) {
    result = 0;
  } else {
    ZylMaskedDebugPrint(kSorvDebugLink, "ZYL_LOOPBACK_MODE_NONE is set\n");
    uint32_t caps = 0;
    ZylGetLinkCapabilities(adapter, &caps);
    if (used->AutoNegEnabled == 1) {
      ZylMaskedDebugPrint(kSorvDebugLink, "Autoneg link reset\n");
      // A single advertised speed outside the capabilities is enough to leave the result at
      // kZylInvalidParameter.
      if (AllIn(used->AutoNegAdvertisedSpeedDuplex, caps)) result = 0;
    } else if (AllIn(used->ForcedSpeedDuplex, caps)) {
      ZylMaskedDebugPrint(kSorvDebugLink, "Forced link reset\n");
      result = 0;
    } else {
      ZylMaskedDebugPrint(kSorvDebugLink, "Forcing an unsupported speed\n");
    }
  }
  memcpy(&adapter->LinkSettings, used, sizeof(*used));
  _ZylSorvSetLoopbackMode(adapter, used);
  // Read after the loopback step, so the state returned reflects the mode just applied.
  if (state != nullptr) ZylGetLinkState(adapter, state);
  ZylFreeMemory(temporary, kFile, __LINE__);
  ZylDelayMilliseconds(10);
  return result;
}

// ------------------------------------------------------------ statistics
static uint32_t Block(ZYL_ADAPTER *adapter) { return FunctionBlock(_ZylSorvFunction(adapter)); }

// The counter offset is taken within the function's own register block. Widening to 64 bits here
// is what lets Count64 shift the high half without losing it.
static uint64_t Count32(ZYL_ADAPTER *adapter, uint32_t reg) {
  return _ZylSorvReadIndirect(adapter, Block(adapter) + reg);
}

// A 64-bit count: low register first, then high.
static uint64_t Count64(ZYL_ADAPTER *adapter, uint32_t high, uint32_t low) {
  // A statement of its own, because C++ does not fix which operand of | is evaluated first. A high
  // half of 2 with a low half of 5 gives 0x200000005.
  uint64_t l = Count32(adapter, low);
  return l | Count32(adapter, high) << 32;
}

ZYL_STATUS ZylSorvUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t transmit, uint8_t receive) {
  uint64_t *c = _ZylSorvPrivate(adapter)->Statistics;
  // Only the value 1 selects a direction; another nonzero value leaves it out.
  if (transmit == 1) {
    uint64_t v14 = Count64(adapter, stat::kTxBytesHigh, stat::kTxBytesLow);
    uint64_t v15 = Count32(adapter, stat::kTx138);
    uint64_t v18 = Count32(adapter, stat::kTx118);
    c[14] += v14;
    c[15] += v15;
    c[18] += v18;
    // Adds the fresh readings, not the running totals, which would count earlier traffic again.
    // Readings of 100, 5 and 1 raise slot 12 by 106.
    c[12] += v14 + v15 + v18;
  }
  if (receive == 1) {
    uint64_t v1 = Count32(adapter, stat::kRx184);
    uint64_t v2 = Count64(adapter, stat::kRxHigh148, stat::kRxLow144);
    uint64_t v7 = Count32(adapter, stat::kRx17C);
    uint64_t v9 = Count32(adapter, stat::kRx154);
    uint64_t v10 = Count32(adapter, stat::kRx188);
    // Goes only into the receive total in slot 11; it has no slot of its own.
    uint64_t extra = Count32(adapter, stat::kRx180);
    c[1] += v1;
    c[2] += v2;
    c[7] += v7;
    c[9] += v9;
    c[10] += v10;
    c[11] += v1 + v2 + v7 + v9 + v10 + extra;
  }
  return 0;
}

ZYL_STATUS ZylSorvGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size) {
  ZYL_STATUS result = ZylStatusAdapterHandleInvalid();
  // When the handle is invalid and the buffer is also too small, the size error is the one
  // returned.
  if (size < kSorvStatisticsBytes) result = ZylStatusNotEnoughSpace();
  if (!ZylIsAdapterHandleValid(adapter, kFile, __LINE__) || size < kSorvStatisticsBytes) return result;
  if (buffer == nullptr) return kZylInvalidParameter;
  uint64_t *c = _ZylSorvPrivate(adapter)->Statistics;
  // Brings both directions up to date first. The slots added to below are not touched by that
  // call, so they advance only when statistics are fetched.
  ZylSorvUpdateStatistics(adapter, 1, 1);
  c[3] += Count32(adapter, stat::kRx14C);
  c[4] += Count32(adapter, stat::kRx150);
  c[5] += Count64(adapter, stat::kRxHigh140, stat::kRxLow13C);
  c[6] += Count32(adapter, stat::kRx174);
  c[8] += Count32(adapter, stat::kRx178);
  c[13] += Count64(adapter, stat::kTxGoodHigh, stat::kTxGoodLow);
  c[16] += Count32(adapter, stat::kTx114);
  c[17] += Count32(adapter, stat::kTx110);
  // Hands out running totals and does not reset them; two calls in a row give growing numbers, not
  // differences.
  memcpy(buffer, c, kSorvStatisticsBytes);
  return 0;
}

ZYL_STATUS ZylSorvClearStatistics(ZYL_ADAPTER *adapter) {
  static const uint32_t kClearOrder[] = {
      stat::kTx110,     stat::kTx114,     stat::kRx14C,      stat::kRx150,      stat::kRxLow13C,
      stat::kRxHigh140, stat::kTxGoodLow, stat::kTxGoodHigh, stat::kTxBytesLow, stat::kTxBytesHigh,
      stat::kTx118,     stat::kTx138,     stat::kRxLow144,   stat::kRxHigh148,  stat::kRx154,
      stat::kRx17C,     stat::kRx180,     stat::kRx184,      stat::kRx188,
  };
  // The values are dropped on purpose, as the read itself restarts a counter. The list keeps the
  // low register ahead of the high one in each 64-bit pair, as Count64 does.
  for (uint32_t reg : kClearOrder) Count32(adapter, reg);
  memset(_ZylSorvPrivate(adapter)->Statistics, 0, kSorvStatisticsBytes);
  return 0;
}
