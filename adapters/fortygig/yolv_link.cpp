// Link of the 40-gigabit module: kept by the firmware, reached through its
// admin commands; MAC loopback is a register of the MAC.
#include "adapters/fortygig/yolv_link.h"

#include <string.h>

#include "adapters/fortygig/shared/yolv_aq_cmd.h"
#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"

// Reads and restarts the link by way of the firmware and keeps the last requested settings in the
// adapter. A reset drains waiting firmware events, stores new settings if given, sends the speed
// request, restarts the link, sets loopback if asked and then reads the state back. State reads
// mark the cached status in hw->link stale, let yolv_link_is_up refresh it, and decode speed and
// media from that cache. One device id has no firmware link: it gets fixed state values, and a
// reset of it is just a delay.
static const char kSource[] = "..\\adapters\\module5\\yolv_link";

namespace {

constexpr uint8_t kRequestAutoNeg = 1u << 1;

ZYL_STATUS AdminFailed() { return ZylYolvStatusAdminQueueFailed(); }

// A speed code outside 1 to 4 gives 0, meaning no known speed.
uint32_t SpeedFlags(uint32_t code) {
  switch (code) {
    case 1: return kZylSpeed100Full;
    case 2: return kZylSpeed1GFull;
    case 3: return kZylSpeed10GFull;
    case 4: return kZylSpeed40GFull;
    default: return 0;
  }
}

// The firmware's link request takes one speed bit: the lowest speed the
// layer advertises.
uint8_t SpeedRequest(uint32_t speeds) {
  // Row order decides the result, because the first match wins. Advertising 1G and 40G together
  // yields kYolvLinkSpeed1G, so a new speed must be placed by its rank.
  static const struct {
    uint32_t layer;
    uint8_t request;
  } kRequests[] = {{kZylSpeed100Half | kZylSpeed100Full, kYolvLinkSpeed100M},
                   {kZylSpeed1GFull, kYolvLinkSpeed1G},
                   {kZylSpeed10GFull, kYolvLinkSpeed10G},
                   {kZylSpeed40GFull, kYolvLinkSpeed40G}};
  for (const auto &r : kRequests)
    if (speeds & r.layer) return r.request;
  // None of the listed speeds was named, and the request then carries no speed bit.
  return 0;
}

}  // namespace

// The link call is made for its effect on hw->link.current, which supplies phy_type. The classes
// returned are 1 for fiber, 2 for copper and 3 for SerDes, with 0 for types not listed.
uint32_t yolv_get_media_type_from_phy(yolv_hw *hw) {
  yolv_link_is_up(hw);
  uint32_t type = hw->link.current.phy_type;
  if (type >= 1 && type <= 4) return 3;
  if (type == 10 || type == 11 || (type >= 17 && type <= 19) || (type >= 22 && type <= 24)) return 2;
  if (type == 20 || type == 21 || type == 25 || type == 26) return 1;
  return 0;
}

// Renumbers the classes for the layer above: phy type 18 is class 2, which is reported as 0 for
// copper. An invalid handle and an unknown type both give 0xFFFF.
uint32_t _ZylYolvGetMediaType(ZYL_ADAPTER *adapter) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0xFFFF;
  switch (yolv_get_media_type_from_phy(ZylYolvHw(adapter))) {
    case 1:
    case 4:
      ZylMaskedDebugPrint(kZylDebugLinkState, "Media type is fiber.\n");
      return 1;
    case 2:
      ZylMaskedDebugPrint(kZylDebugLinkState, "Media type is copper.\n");
      return 0;
    case 3:
      ZylMaskedDebugPrint(kZylDebugLinkState, "Media type is SerDes.\n");
      return 3;
    default:
      ZylMaskedDebugPrint(kZylDebugLinkState, "Media type unknown.\n");
      return 0xFFFF;
  }
}

// Events taken here are consumed: a link event is remembered in the result, and events with other
// opcodes are dropped.
bool _ZylYolvCheckLinkStatusChange(ZYL_ADAPTER *adapter) {
  yolv_hw *hw = ZylYolvHw(adapter);
  if (hw->device_id == kYolvDeviceNoFirmwareLink) return false;
  bool changed = false;
  // The bound is one more than the receive queue's entries, so a steady stream of new events
  // cannot hold the caller here.
  for (uint32_t n = 0; n <= hw->receive_entries; ++n) {
    yolv_admin_event event = {};
    uint16_t pending = 0;
    // A failed read ends the loop but keeps a change already seen.
    if (yolv_receive_admin_event(hw, &event, &pending) != kYolvSuccess) break;
    if (yolv_desc_get16(&event.desc, kYolvDescOpcode) == kYolvOpGetLinkStatus) changed = true;
    if (pending == 0) break;
  }
  return changed;
}

ZYL_STATUS _ZylYolvGetLinkState(ZYL_ADAPTER *adapter, void *out) {
  if (out == nullptr) return 1;
  ZylLinkState *state = (ZylLinkState *)out;
  yolv_hw *hw = ZylYolvHw(adapter);
  if (hw->device_id == kYolvDeviceNoFirmwareLink) {
    // These values are constants, not readings. Fields not assigned here, Size among them, keep
    // what the caller had.
    state->LinkEstablished = 1;
    state->MediaPresent = 1;
    state->LinkSpeedDuplex = kZylSpeed1GFull;
    state->LoopbackMode = 1;
    state->MediaType = 1;
    ZylDelayMilliseconds(100);
    return 0;
  }
  state->Size = sizeof(ZylLinkState);
  // Setting the flag forces a new query, and finding it still set after the call is how a failed
  // query is recognised.
  hw->link_stale = 1;
  state->LinkEstablished = yolv_link_is_up(hw);
  // A status the firmware did not give (no admin queue at this level, or a
  // refused command) leaves the link unknown, not down.
  if (hw->link_stale) return ZylStatus(kZylWordAdminQueueFailed);
  uint8_t flags = hw->link.current.link_info;
  state->MediaPresent = (flags >> 6) & 1;
  state->LinkSpeedDuplex = SpeedFlags(hw->link.current.speed);
  state->MediaType = _ZylYolvGetMediaType(adapter);
  bool tx = (flags & (1u << 5)) != 0, rx = (flags & (1u << 6)) != 0;
  state->LinkFlowControl = tx && rx ? 3 : tx ? 2 : rx ? 1 : 0;
  return 0;
}

// Copies what the last reset stored in the adapter; the firmware is not asked.
ZYL_STATUS _ZylYolvGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *out) {
  if (out == nullptr) return 1;
  memcpy(out, &adapter->LinkSettings, sizeof *out);
  return 0;
}

// True means failure. A mode other than 1 returns false without touching the register.
bool _ZylYolvSetMacLoopback(ZYL_ADAPTER *adapter, const ZylLinkSettings *settings) {
  if (settings->LoopbackMode != 1) return false;
  uint32_t value = 0;
  if (ZylReadMacRegister32(adapter, kYolvMacControl, &value) != 0) return true;
  // The on bit is set and the off bit cleared in one write, and the register's other bits are
  // preserved.
  value = (value | kYolvMacLoopbackOn) & ~kYolvMacLoopbackOff;
  return ZylWriteMacRegister32(adapter, kYolvMacControl, value) != 0;
}

// The link request, the restart of auto-negotiation and the MAC loopback:
// a refused request ends it, a refused restart does not.
static ZYL_STATUS RequestLink(ZYL_ADAPTER *adapter, yolv_hw *hw, const ZylLinkSettings *current) {
  // Byte 4 carries the speed and byte 5 the auto-negotiation flag. The rest stay zero, as does
  // byte 5 for a forced speed.
  uint8_t request[16] = {};
  uint32_t speeds;
  if (current->AutoNegEnabled == 1) {
    request[5] |= kRequestAutoNeg;
    ZylMaskedDebugPrint(kZylDebugLink, "Autoneg link reset\n");
    speeds = current->AutoNegAdvertisedSpeedDuplex;
  } else {
    ZylMaskedDebugPrint(kZylDebugLink, "Forced link reset\n");
    speeds = current->ForcedSpeedDuplex;
  }
  request[4] = SpeedRequest(speeds);
  if (yolv_aq_set_link_settings(hw, request, nullptr) != kYolvSuccess) {
    ZylMaskedDebugPrint(kZylDebugLink, "AQ set link setings failed\n");
    return AdminFailed();
  }
  // From here on a failure is recorded and the next step still runs, so loopback is applied even
  // after a refused restart.
  ZYL_STATUS result = 0;
  if (yolv_aq_reset_link(hw, nullptr) != kYolvSuccess) {
    ZylMaskedDebugPrint(kZylDebugLink, "AQ Link reset failed\n");
    result = AdminFailed();
  }
  if (current->LoopbackMode != 0 && _ZylYolvSetMacLoopback(adapter, current)) {
    ZylMaskedDebugPrint(kZylDebugLink, "Cannot set Loopback = 0x%X\n", current->LoopbackMode);
    result = AdminFailed();
  }
  return result;
}

ZYL_STATUS _ZylYolvResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state) {
  yolv_hw *hw = ZylYolvHw(adapter);
  ZYL_STATUS result = 0;
  ZylLinkSettings *fetched = nullptr;
  if (hw->device_id == kYolvDeviceNoFirmwareLink) {
    ZylDelayMilliseconds(100);
  } else {
    ZylMaskedDebugPrint(0x11000, "Entering %s\n", "_ZylYolvResetLink");
    _ZylYolvCheckLinkStatusChange(adapter);
    ZylLinkState local = {};
    _ZylYolvGetLinkState(adapter, &local);
    const ZylLinkSettings *current = settings;
    if (settings != nullptr) {
      // Stored before the firmware is asked, so _ZylYolvGetLinkSettings reports the new settings
      // even if the request is then refused.
      memcpy(&adapter->LinkSettings, settings, sizeof *settings);
      ZylMaskedDebugPrint(kZylDebugLink, "ZylZorbResetLink - New specified settings:\n");
      ZylMaskedDebugPrint(kZylDebugLink, " AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
      ZylMaskedDebugPrint(kZylDebugLink, " AutoNegAdvertisedFlowControl = 0x%X\n",
                          settings->AutoNegAdvertisedFlowControl);
      ZylMaskedDebugPrint(kZylDebugLink, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                          settings->AutoNegAdvertisedSpeedDuplex);
      ZylMaskedDebugPrint(kZylDebugLink, " ForcedSpeedDuplex            = 0x%X\n", settings->ForcedSpeedDuplex);
      ZylMaskedDebugPrint(kZylDebugLink, " LoopbackMode                 = 0x%X\n", settings->LoopbackMode);
    } else {
      // This copy is freed at the end of the routine, so paths after this point must not return
      // early.
      fetched = (ZylLinkSettings *)ZylAllocateMemory(sizeof(ZylLinkSettings), kSource, __LINE__);
      if (fetched == nullptr) {
        result = ZylStatus(kZylWordAllocationFailed);
      } else {
        fetched->Size = sizeof *fetched;
        ZylGetLinkSettings(adapter, fetched);
      }
      current = fetched;
    }
    // Without memory for the settings there is nothing to send, but the state below is still read
    // and the allocation status is kept.
    if (current != nullptr) result = RequestLink(adapter, hw, current);
  }
  if (state != nullptr) {
    // A state asked for and not obtained is the answer where the request went.
    ZYL_STATUS read = ZylGetLinkState(adapter, (ZylLinkState *)state);
    // An earlier failure takes precedence over a failed state read.
    if (result == 0) result = read;
  }
  if (fetched != nullptr) ZylFreeMemory(fetched, kSource, __LINE__);
  return result;
}
