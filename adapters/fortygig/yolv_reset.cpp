// Resets of the 40-gigabit controller around a stopped adapter, and the
// station filters that start adds and stop removes.
#include <string.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_ops.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "src/devicegen_i.h"

namespace {

// Takes the controller through a reset between a stop and a start of the adapter, and builds the
// station filter requests. _ZylYolvResetAdapterByType runs the sequence: stop, admin queue
// shutdown, reset, delay, admin queue set-up, start. Global and core resets go through PollReset
// and the PF reset through yolv_pf_reset; both trigger the reset, poll a register until its bits
// clear, then wait for the hardware to settle. The aq_ready field carries the state of the admin
// queue across these steps.
constexpr uint32_t kResetPolls = 600;
constexpr uint32_t kResetPollMs = 100;
constexpr uint32_t kResetSettleMs = 2500;
constexpr uint32_t kPfResetPolls = 10;
constexpr uint32_t kPfResetPollMs = 500;
constexpr uint32_t kPfResetSettleMs = 2000;
constexpr uint32_t kAfterResetMs = 500;

// Station filter elements: the address, then a flag word at byte 8.
constexpr uint32_t kFilterFlagsAt = 8;
constexpr uint16_t kFilterAddFlags = 5;
constexpr uint8_t kFilterRemoveFlags = 0x19;

ZYL_STATUS ResetFailed() { return ZylStatus(kZylWordAdapterResetFailed); }

// Reads the status up to 600 times with 100 ms between reads, so a reset that never clears the
// masked bits is given up after about 60 seconds. The settle delay is spent only after success,
// and both waits hold up the caller.
ZYL_STATUS PollReset(yolv_hw *hw, uint32_t trigger, const char *failure) {
  yolv_wr32(hw, kYolvResetTrigger, trigger);
  uint32_t value = 0;
  for (uint32_t i = 0; i < kResetPolls; ++i) {
    value = yolv_rd32(hw, kYolvResetStatus);
    if ((value & kYolvResetStatusMask) == 0) {
      ZylDelayMilliseconds(kResetSettleMs);
      return 0;
    }
    ZylDelayMilliseconds(kResetPollMs);
  }
  ZylMaskedDebugPrint(kYolvDebugInit, "%s", failure);
  return ResetFailed();
}

}  // namespace

// Queues are disabled and the PF level is selected before the start bit is set; the reset counts
// as done once that bit reads back clear. Ten polls 500 ms apart allow about 5 seconds. A timeout
// returns before the settle delay and before the done flag is written.
yolv_status yolv_pf_reset(yolv_hw *hw) {
  yolv_wr32(hw, kYolvPfQueueControl, yolv_rd32(hw, kYolvPfQueueControl) | kYolvPfQueueDisable);
  yolv_wr32(hw, kYolvResetControl, (yolv_rd32(hw, kYolvResetControl) & ~kYolvResetControlMask) | kYolvResetControlPf);
  hw->pf_id = (uint8_t)hw->bus_function;
  yolv_wr32(hw, kYolvPfSoftwareReset, yolv_rd32(hw, kYolvPfSoftwareReset) | kYolvPfSoftwareResetStart);
  bool done = false;
  for (uint32_t i = 0; i < kPfResetPolls && !done; ++i) {
    if ((yolv_rd32(hw, kYolvPfSoftwareReset) & kYolvPfSoftwareResetStart) == 0) {
      done = true;
    } else {
      yolv_msec_delay(kPfResetPollMs);
      yolv_usec_delay(1);
    }
  }
  if (!done) {
    yolv_debug(hw, kYolvDebugShared, "%s: PF reset polling failed to complete.\n", "yolv_pf_reset");
    return kYolvErrResetFailed;
  }
  yolv_msec_delay(kPfResetSettleMs);
  yolv_wr32(hw, kYolvPfResetDone, yolv_rd32(hw, kYolvPfResetDone) | kYolvPfResetDoneFlag);
  return kYolvSuccess;
}

ZYL_STATUS _ZylYolvResetAdapterByType(ZYL_ADAPTER *adapter, uint32_t kind) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  // A stop that leaves the adapter started (a queue would not go down)
  // is answered as it is: the start after the reset would find the adapter
  // started and report success without programming anything.
  ZYL_STATUS stop = ZylStopAdapter(adapter);
  // A failed stop does not end the reset when hw->stopped is 1: its status is dropped and the
  // later steps decide the result.
  if (stop != 0 && hw->stopped != 1) return stop;
  if (ai->aq_ready == 1) {
    // Cleared before the shutdown is tried, so a failed shutdown also leaves the queue marked as
    // down and the next reset does not shut it down again.
    ai->aq_ready = 0;
    if (yolv_shutdown_admin_queue(hw) != kYolvSuccess) {
      ZylMaskedDebugPrint(kYolvDebugInit, "Failed to stop Admin Queue\n");
      return ZylYolvStatusAdminQueueFailed();
    }
  }
  ZYL_STATUS result = 0;
  switch (kind) {
    case kZylYolvResetGlobal:
      result = PollReset(hw, kYolvResetTriggerGlobal, "Global reset polling failed to complete.\n");
      break;
    case kZylYolvResetCore:
      result = PollReset(hw, kYolvResetTriggerCore, "Core reset polling failed to complete.\n");
      break;
    case kZylYolvResetPf:
      yolv_wr32(hw, kYolvPeEnable, 0);
      if (yolv_pf_reset(hw) != kYolvSuccess) {
        ZylMaskedDebugPrint(kYolvDebugInit, "PF reset failed\n");
        result = ResetFailed();
      }
      break;
    case kZylYolvResetVf:
      ZylMaskedDebugPrint(kYolvDebugInit, "VF reset currently not supported.\n");
      result = ZylStatus(kZylWordNotImplemented);
      break;
    default:
      result = kZylInvalidParameter;
      break;
  }
  // A failed reset, like an unsupported or unknown kind, leaves here after the stop and before the
  // start, so the caller has to start the adapter itself.
  if (result != 0) return result;
  ZylDelayMilliseconds(kAfterResetMs);
  if (adapter->InitFlags != 0 && ai->aq_ready == 0 && ai->aq_usable == 1) {
    if (yolv_setup_admin_queue(hw) != kYolvSuccess) {
      ZylMaskedDebugPrint(kYolvDebugInit, "Failed to initialize Admin Queue\n");
      return ZylStatus(kZylWordAdminQueueInitFailed);
    }
    // Set only once the set-up has succeeded; after a failure it stays 0, and the next reset goes
    // past the shutdown and tries the set-up again.
    ai->aq_ready = 1;
  }
  ai->current_tx_queue = ai->current_rx_queue = 0;
  _ZylResetTransmitBuffers(adapter);
  return ZylStartAdapter(adapter);
}

ZYL_STATUS _ZylYolvResetAdapter(ZYL_ADAPTER *adapter) { return _ZylYolvResetAdapterByType(adapter, kZylYolvResetPf); }

// Sends two elements in one request, the adapter's own address and the broadcast address. The
// array starts as zeros, so bytes not written here go out as zero.
yolv_status _ZylYolvSetStationFilters(ZYL_ADAPTER *adapter, bool add) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  uint8_t elements[2 * kYolvMacVlanElementSize] = {};
  uint8_t *own = elements, *broadcast = elements + kYolvMacVlanElementSize;
  // The module's own read: the address slot is filled only at the EEPROM
  // level. A failed read leaves the own element zero.
  yolv_read_mac_address(&ai->hw, own);
  memset(broadcast, 0xFF, 6);
  for (uint32_t i = 0; i < 2; ++i) {
    uint8_t *e = elements + i * kYolvMacVlanElementSize;
    if (add) {
      // The flag word is stored low byte first: 5 becomes 05 at byte 8 and 00 at byte 9. Removal
      // writes byte 8 alone.
      e[kFilterFlagsAt] = (uint8_t)kFilterAddFlags;
      e[kFilterFlagsAt + 1] = (uint8_t)(kFilterAddFlags >> 8);
    } else {
      e[kFilterFlagsAt] = kFilterRemoveFlags;
    }
  }
  uint16_t vsi = (uint16_t)ai->main_vsi_seid;
  return add ? yolv_aq_add_mac_vlan_filters(&ai->hw, vsi, elements, 2, nullptr)
             : yolv_aq_remove_mac_vlan_filters(&ai->hw, vsi, elements, 2, nullptr);
}
