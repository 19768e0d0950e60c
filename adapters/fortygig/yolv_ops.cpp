// Small operations of the 40-gigabit module's slots: fixed answers, the
// wake-up and FCoE filter registers, queue state, buffer sizes, moving
// receive resources; and the filler of the slots added after the first.
#include "adapters/fortygig/yolv_ops.h"

#include <string.h>

#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "adapters/fortygig/yolv_queue.h"
#include "adapters/fortygig/yolv_time.h"
#include "adapters/fortygig/yolv_txrx.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"

namespace {

// Subtracted from the main VSI's SEID to get its index in the per-VSI registers: SEID 514 gives
// index 2.
constexpr uint32_t kVsiBase = 512;

constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;

// Read, change, write back; the read's status, or the write's.
ZYL_STATUS Modify(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t set, uint32_t clear) {
  // Bits in neither mask keep their value, and a failed read leaves the register unwritten. The
  // clear mask is applied last, so a bit in both masks ends up clear. Value 5 with set 2 and clear
  // 4 becomes 7, then 3.
  uint32_t value = 0;
  ZYL_STATUS status = ZylReadMacRegister32(adapter, offset, &value);
  if (status != 0) return status;
  ZylWriteMacRegister32(adapter, offset, (value | set) & ~clear);
  return 0;
}

ZYL_STATUS NotImplemented() { return ZylStatus(kZylWordNotImplemented); }
ZYL_STATUS AllocationFailed() { return ZylStatus(kZylWordAllocationFailed); }

}  // namespace

uint32_t _ZylYolvGetFilterCount(ZYL_ADAPTER *, uint32_t) { return 0; }
// The arguments are ignored and no register is touched; the caller gets the not-implemented
// status.
ZYL_STATUS _ZylYolvConfigureBcnQueueFilter(ZYL_ADAPTER *, uint8_t, uint8_t, uint16_t, uint8_t) {
  return NotImplemented();
}
ZYL_STATUS _ZylYolvSetFifoSize(ZYL_ADAPTER *, uint8_t, void *) { return NotImplemented(); }
// All ones is the answer whatever the adapter's state, so a caller must not take it for a register
// value.
uint32_t _ZylYolvGetUnsupportedValue(ZYL_ADAPTER *) { return 0xFFFFFFFFu; }
// The MAC type is asked for but its result is dropped: the answer is 0 for every adapter.
uint32_t _ZylYolvQueryMacType(ZYL_ADAPTER *adapter) {
  ZylGetMacType(adapter);
  return 0;
}
ZYL_STATUS _ZylYolvNotImplemented(ZYL_ADAPTER *, uint32_t) { return NotImplemented(); }

// Without a PF number the answer is all ones and the port register is not read.
uint32_t _ZylYolvGetPortNumber(ZYL_ADAPTER *adapter) {
  if (_ZylYolvGetPfNumber(adapter) == -1) return 0xFFFFFFFFu;
  return yolv_rd32(ZylYolvHw(adapter), kYolvPortNumber);
}

// Only the value 1 enables; 0, 2 and the rest disable. Disabling clears just the bits in
// kYolvFcoeRxA, while the filter enable bit and the VSI's own bit stay as they were.
ZYL_STATUS _ZylYolvEnableRxFcoeFiltering(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (enable != 1) return Modify(adapter, kYolvFcoeRxA, 0, kYolvFcoeRxABits);
  // The arithmetic is unsigned: a SEID of 0 gives 0xFFFFFE00, which the range check refuses before
  // any register has been changed.
  uint32_t vsi = ZylYolvInterface(adapter)->main_vsi_seid - kVsiBase;
  // Without a main VSI (no admin queue at open) the number underflows and
  // its register would lie outside the VSI table.
  if (vsi >= kYolvVsiCount) return kZylInvalidParameter;
  Modify(adapter, kYolvPfqfCtl0, kYolvFilterEnable18, 0);
  Modify(adapter, kYolvFcoeRxA, kYolvFcoeRxABits, 0);
  Modify(adapter, kYolvFcoeRxB, 0, kYolvFcoeRxBBits);
  Modify(adapter, kYolvFcoeRxC, 0, kYolvFcoeRxCBits);
  // The per-VSI registers are 4 bytes apart, so index 2 lies 8 bytes past kYolvVsiFcoe.
  return Modify(adapter, kYolvVsiFcoe + 4 * vsi, kYolvVsiFcoeEnable, 0);
}

// Wake-up is switched off in the control register before the filters change, and it is left off:
// this method doesn't set the enable bit again. If reading or writing the control register fails,
// the filters keep their old value.
ZYL_STATUS _ZylYolvSetWakeUpFilters(ZYL_ADAPTER *adapter, uint32_t filters) {
  uint32_t value = 0;
  ZYL_STATUS status = ZylReadMacRegister32(adapter, kYolvWakeUpControl, &value);
  if (status != 0) return status;
  status = ZylWriteMacRegister32(adapter, kYolvWakeUpControl, value & ~kYolvWakeUpControlEnable);
  if (status != 0) return status;
  return ZylWriteMacRegister32(adapter, kYolvWakeUpFilters, filters);
}

ZYL_STATUS _ZylYolvClearWakeUpStatus(ZYL_ADAPTER *adapter) {
  return ZylWriteMacRegister32(adapter, kYolvWakeUpStatus, kYolvWakeUpStatusAll);
}

ZYL_STATUS _ZylYolvGetWakeUpStatus(ZYL_ADAPTER *adapter, uint32_t *status) {
  if (status == nullptr) return kZylInvalidParameter;
  return ZylReadMacRegister32(adapter, kYolvWakeUpStatus, status);
}

// The count is the size of the current queue's descriptor ring, not how many descriptors are free
// or in use. Before the queue array exists the resource is reported unavailable.
ZYL_STATUS ZylYolvGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *count) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (count == nullptr) return kZylInvalidParameter;
  if (ai->tx_queues == nullptr) return ZylStatus(kZylWordResourceUnavailable);
  *count = ai->tx_queues[ai->current_tx_queue].descriptor_count;
  return 0;
}

// Follows current_rx_queue, which ZylYolvAllocateReceiveResources moves to its target on success.
ZYL_STATUS ZylYolvGetReceiveQueueState(ZYL_ADAPTER *adapter, uint32_t *count) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (count == nullptr) return kZylInvalidParameter;
  if (ai->rx_queues == nullptr) return ZylStatus(kZylWordResourceUnavailable);
  *count = ai->rx_queues[ai->current_rx_queue].descriptor_count;
  return 0;
}

ZYL_STATUS ZylYolvGetPacketBufferSizes(ZYL_ADAPTER *adapter) {
  adapter->PacketBufferSize = kZylYolvBufferSize;
  return 0;
}

// Nothing new is allocated: the source's ring and buffers change owner. A missing queue array or a
// target out of range counts as success with nothing done, while an unusable source is a failure.
// With 4 queues, target 4 returns 0 but source 4 returns the allocation error.
ZYL_STATUS ZylYolvAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t target, uint32_t source) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (ai->rx_queues == nullptr || target >= ai->rx_queue_count) return 0;
  // A source beyond the array has nothing to move.
  if (source >= ai->rx_queue_count || source == target) return AllocationFailed();
  ZylYolvQueue *to = &ai->rx_queues[target], *from = &ai->rx_queues[source];
  if (from->buffers == nullptr) return AllocationFailed();
  // Only a target without its own ring takes the source's record: one that
  // has a ring keeps it, so nothing is left without an owner.
  if (to->ring != nullptr) return AllocationFailed();
  // The source's hardware queue lets go of the ring before the target's
  // takes it; one that cannot keeps the ring and its buffers.
  ZYL_STATUS disabled = _ZylYolvDisableQueue(adapter, source, 0);
  // Neither record has changed yet, so the source still owns everything.
  if (disabled != 0) return disabled;
  *to = *from;
  // From here both records point at the same ring and buffers. Each way out must clear one of
  // them, or the same memory could be freed twice.
  ZYL_STATUS status = 0;
  if (to->buffer_count == 0) {
    ZylMaskedDebugPrint(0x200000, "RX buffers count is zero - skipping allocation.\n");
    status = AllocationFailed();
  }
  void **buffers = (void **)to->buffers;
  // A count of zero has already set the status, so the loop is then skipped. Each buffer must hold
  // at least kZylYolvBufferSize bytes, as that much is zeroed.
  for (uint64_t i = 0; status == 0 && i < to->buffer_count; ++i) {
    if (buffers[i] == nullptr) {
      ZylMaskedDebugPrint(0x200000, "ZylYolvAllocateReceiveResources: Rx Buffer Alloc Failed\n");
      status = AllocationFailed();
      break;
    }
    memset(buffers[i], 0, kZylYolvBufferSize);
  }
  if (status != 0) {
    // The target's resources are the source's: once freed, the source may
    // not free them again.
    if (_ZylYolvFreeReceiveResourcesPerQueue(adapter, target) == 0) memset(from, 0, sizeof *from);
    // Cleared even when the free failed; the source's record then still holds the resources.
    memset(to, 0, sizeof *to);
    return status;
  }
  // The target becomes the sole owner before its hardware queue is set up and made current.
  memset(from, 0, sizeof *from);
  _ZylYolvSetupReceiveQueue(adapter, target);
  ai->current_rx_queue = target;
  return 0;
}

// Queue 3 with a first_queue of 64 gives 67. The last argument has no effect.
uint32_t _ZylYolvGetGlobalQueueIndex(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t) {
  return queue + ZylYolvInterface(adapter)->first_queue;
}

yolv_status yolv_read_mac_address(yolv_hw *hw, uint8_t *address) {
  return yolv_aq_mac_address_read_write(hw, false, address, nullptr);
}

ZYL_STATUS _ZylYolvDumpHmcPage(ZYL_ADAPTER *adapter, ZylYolvHmcPageRequest *request) {
  constexpr uint32_t kDebugHmc = kZylDebugHmc;
  if (request == nullptr || request->buffer == nullptr) return kZylInvalidParameter;
  yolv_hmc_sd_table &table = ZylYolvHw(adapter)->hmc.sd_table;
  if (table.sd_entry == nullptr) {
    ZylMaskedDebugPrint(kDebugHmc, "HMC is not allocated");
    return ZylStatus(kZylWordHmcNotInitialized);
  }
  ZYL_STATUS notValid = ZylStatus(kZylWordHmcPageNotValid);
  // Set before the index checks, so a caller with an index out of range still learns the limit.
  request->sd_count = table.sd_count;
  if (request->sd_index >= table.sd_count) {
    ZylMaskedDebugPrint(kDebugHmc, "Asked SdIndex %d is greater than limit %d", request->sd_index, table.sd_count);
    return notValid;
  }
  if (request->pd_index >= kYolvHmcPdPerSd) {
    ZylMaskedDebugPrint(kDebugHmc, "Asked PdIndex %d is greater than limit %d", request->pd_index, kYolvHmcPdPerSd);
    return notValid;
  }
  // The whole capacity is zeroed and the results reset, so no path below leaves stale data from an
  // earlier request.
  memset(request->buffer, 0, request->capacity);
  request->page_kind = kZylYolvHmcPageNone;
  request->page_size = 0;
  request->ref_count = 0;
  request->valid = 0;
  yolv_hmc_sd_entry &sd = table.sd_entry[request->sd_index];
  const yolv_hmc_backing_page *page = nullptr;
  switch (sd.type) {
    case kYolvSdNone:
      break;
    // A paged descriptor needs its table of page entries; a missing table is an error, but an
    // entry that isn't valid is merely an empty result.
    case kYolvSdPaged: {
      yolv_hmc_pd_entry *pd = sd.u.pd_table.pd_entries;
      if (pd == nullptr) return ZylStatus(kZylWordHmcPageNotAllocated);
      if (pd[request->pd_index].valid) {
        page = &pd[request->pd_index].bp;
        request->page_kind = kZylYolvHmcPagePaged;
      }
      break;
    }
    case kYolvSdDirect:
      if (sd.valid) {
        page = &sd.u.bp;
        request->page_kind = kZylYolvHmcPageDirect;
      }
      break;
    default:
      return NotImplemented();
  }
  // An empty page is a success: the status is 0, and valid stays 0 to tell it from a copied page.
  if (page == nullptr) return 0;
  // Filled in before the capacity check so the caller can retry with a larger buffer. A 4096-byte
  // page with a capacity of 2048 returns the space error with page_size 4096, valid 1 and the
  // buffer all zero.
  request->valid = 1;
  request->ref_count = page->ref_count;
  request->page_size = page->page.size;
  // A buffer exactly the page's size holds it.
  if (page->page.size > request->capacity) return ZylStatus(kZylWordNotEnoughSpace);
  memcpy(request->buffer, page->page.va, (size_t)page->page.size);
  return 0;
}

// Assigns without looking at the flags or at what a slot held before, so a later filler would
// override these entries. Slots not named here are left alone.
void _ZylYolvSetupMoreSlots(ZYL_ADAPTER *adapter, uint32_t) {
  ZylAdapterFunctionTable &ops = adapter->Operations;
  ops.ResetAdapter = _ZylYolvResetAdapter;
  ops.GetFilterCount = _ZylYolvGetFilterCount;
  ops.ConfigureBcnQueueFilter = _ZylYolvConfigureBcnQueueFilter;
  ops.SetFifoSize = _ZylYolvSetFifoSize;
  ops.EnableRxFcoeFiltering = _ZylYolvEnableRxFcoeFiltering;
  ops.SetWakeUpFilters = _ZylYolvSetWakeUpFilters;
  ops.ClearWakeUpStatus = _ZylYolvClearWakeUpStatus;
  ops.GetWakeUpStatus = _ZylYolvGetWakeUpStatus;
  // The slot after the FIFO size and the first after the flow filter count.
  ops.GetInterruptMask = _ZylYolvGetUnsupportedValue;
  // Callers of this slot get 0, not the MAC type.
  ops.ModuleQuery = _ZylYolvQueryMacType;
  ops.GetTransmitQueueState = ZylYolvGetTransmitQueueState;
  ops.GetReceiveQueueState = ZylYolvGetReceiveQueueState;
  ops.GetPacketBufferSizes = ZylYolvGetPacketBufferSizes;
  ops.AllocateReceiveResourcesOnQueue = ZylYolvAllocateReceiveResources;
  ops.ReadPhyRegister16 = _ZylYolvReadPhyRegister16;
  ops.WritePhyRegister16 = _ZylYolvWritePhyRegister16;
  ops.ReadPhyRegister16Ex = _ZylYolvReadPhyRegister16Ex;
  ops.WritePhyRegister16Ex = _ZylYolvWritePhyRegister16Ex;
  ops.GetLinkCapabilities = _ZylYolvGetLinkCapabilities;
  ops.GetPhyCapabilityFlags = _ZylYolvGetPhyCapabilityFlags;
  ops.TransmitDataAndWait = ZylYolvTransmitDataAndWaitOnQueue;
  ops.TransmitDataAndDescriptorWaitOnQueue = ZylYolvTransmitDataAndDescriptorWaitOnQueue;
  ops.TransmitDescriptor = ZylYolvTransmitDescriptorOnQueue;
  ops.LoadPackets = ZylYolvLoadPackets;
  ops.LoadAndTransmitPackets = ZylYolvLoadAndTransmitPackets;
  ops.InitializeOffloadCapabilities = _ZylYolvInitializeOffloadCapabilities;
  ops.SetChecksumOffload = _ZylYolvSetChecksumOffload;
  ops.GetSystemTime = _ZylYolvGetSystemTime;
  ops.GetTransmitTimestamp = _ZylYolvGetTransmitTimestamp;
  ops.GetReceiveTimestamp = _ZylYolvGetReceiveTimestamp;
  ops.ClearTransmitTimestamp = _ZylYolvClearTransmitTimestamp;
  ops.ClearReceiveTimestamp = _ZylYolvClearReceiveTimestamp;
  ops.SetTimeIncrement = _ZylYolvSetTimeIncrement;
  ops.GetTimeIncrement = _ZylYolvGetTimeIncrement;
  ops.AdjustSystemTime = _ZylYolvAdjustSystemTime;
}
