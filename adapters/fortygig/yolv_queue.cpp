// Queue resources of the 40-gigabit module: a queue goes from no ring to
// allocated, programmed (context and tail) and enabled, and back.
#include "adapters/fortygig/yolv_queue.h"

#include <stddef.h>
#include <string.h>

#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "adapters/fortygig/yolv_txrx.h"
#include "src/devicegen_i.h"

// Keeps one ZylYolvQueue record per queue in tx_queues and rx_queues and tells its state from its
// pointers: a null ring means that it has to be allocated. Allocation gets the ring and its side
// arrays; set-up fills the descriptors, writes the queue context and then enables the queue.
// Freeing refuses while the status bit is up, so a disable has to come first. Queue 0 gets its
// memory through the allocation slots, other queues when a caller first selects them. Registers
// are addressed by the function's own queue number, contexts by the global one.
static const char kSource[] = "..\\adapters\\module5\\yolv_queue";

namespace {

constexpr uint32_t kPollStepMs = 5;
constexpr uint32_t kPollLimitMs = 500;
constexpr uint32_t kRingAlignment = 4096;
constexpr uint32_t kTxDefaultCount = 32;
constexpr uint32_t kRxDefaultFirst = 64, kRxDefault = 32;
// Contexts hold ring bases and buffer sizes in units of 128 bytes. The 4096-byte ring alignment
// makes the division of a base exact: 0x10000 becomes 0x200.
constexpr uint32_t kContextUnit = 128;
constexpr uint32_t kVsiQueueSetWord = 112;  // the VSI's queue-set handle, from the record's start

ZYL_STATUS AllocationFailed() { return ZylStatus(kZylWordAllocationFailed); }
ZYL_STATUS Unavailable() { return ZylStatus(kZylWordResourceUnavailable); }
ZYL_STATUS DisableFailed() { return ZylStatus(kZylWordQueueDisableFailed); }

// With first_queue 64, queue 3 is global queue 67. Context calls and messages need this number;
// the enable and tail registers take the plain 3.
uint32_t Global(ZylYolvAdapterInterface *ai, uint32_t queue) { return queue + ai->first_queue; }

// The receive record keeps the last tail value and the descriptor type in
// its head write-back word.
uint32_t RxLastTail(const ZylYolvQueue *q) { return (uint32_t)q->head_writeback; }
// Replaces the low half only, as the high half holds the descriptor type. These helpers must not
// be used on a transmit queue, whose head_writeback is the address of the head word.
void SetRxLastTail(ZylYolvQueue *q, uint32_t v) { q->head_writeback = (q->head_writeback & ~0xFFFFFFFFull) | v; }

// Writes the lowest byte first, whatever the host's byte order, and needs no alignment of the
// target.
void Put64(uint8_t *at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = (uint8_t)(v >> (8 * i));
}

// Polls a queue's status bit until it reads as wanted, 5 ms apart, 500 ms at most.
bool PollStatus(yolv_hw *hw, uint32_t reg, bool want, uint32_t *waited) {
  // The wait comes before the read, so even a queue that answers at once costs 5 ms, and a queue
  // that never answers is read 100 times. The time spent goes back through waited for the caller's
  // message.
  for (*waited = 0; *waited < kPollLimitMs;) {
    yolv_msec_delay(kPollStepMs);
    *waited += kPollStepMs;
    if (((yolv_rd32(hw, reg) & kYolvQueueStatus) != 0) == want) return true;
  }
  return false;
}

// Takes the address of the pointer to leave null behind. The free functions rely on this: they can
// run on a half-allocated queue, or twice, without freeing a block again.
void FreeDma(ZYL_ADAPTER *adapter, void **va) {
  if (*va != nullptr) ZylFreeDeviceDmaMemory(adapter, *va, kSource, __LINE__);
  *va = nullptr;
}

void FreeHost(void **p) {
  if (*p != nullptr) ZylFreeMemory(*p, kSource, __LINE__);
  *p = nullptr;
}

}  // namespace

uint32_t ZylYolvRxDescriptorType(const ZylYolvQueue *queue) { return (uint32_t)(queue->head_writeback >> 32); }

ZYL_STATUS _ZylYolvEnableQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  uint32_t reg = (transmit ? kYolvTxEnable : kYolvRxEnable) + 4 * queue;
  // Software sets the request bit and the hardware answers in a separate status bit; the other
  // bits of the register are kept.
  yolv_wr32(hw, reg, yolv_rd32(hw, reg) | kYolvQueueRequest);
  uint32_t waited = 0;
  if (!PollStatus(hw, reg, true, &waited)) {
    ZylMaskedDebugPrint(kYolvDebugErrors,
                        "Error in the _ZylYolvEnableQueue: Could not enable the %s queue no %d, (global queue index "
                        "%d), although tried for %d milliseconds\n",
                        transmit ? "Tx" : "Rx", queue, Global(ai, queue), waited);
    return ZylStatus(kZylWordQueueEnableFailed);
  }
  // These steps are for receive queues and run only after the status bit has come up. The writes
  // put in fixed values and merge nothing of what was read.
  if (!transmit) {
    yolv_rd32(hw, kYolvRxEnableFollowUp);
    yolv_wr32(hw, kYolvRxEnableFollowUp, kYolvRxEnableFollowUpValue);
    yolv_rd32(hw, kYolvRxQueueTuning + 4 * queue);
    yolv_wr32(hw, kYolvRxQueueTuning + 4 * queue, kYolvRxQueueTuningValue);
  }
  return 0;
}

ZYL_STATUS _ZylYolvDisableQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  uint32_t reg = (transmit ? kYolvTxEnable : kYolvRxEnable) + 4 * queue;
  uint32_t value = yolv_rd32(hw, reg);
  // A queue that is already off returns here and is spared the 5 ms of the first poll.
  if ((value & kYolvQueueStatus) == 0) return 0;
  yolv_wr32(hw, reg, value & ~kYolvQueueRequest);
  uint32_t waited = 0;
  // On a timeout the request stays withdrawn, but the queue must still be treated as running: its
  // memory may be in use by the hardware.
  if (!PollStatus(hw, reg, false, &waited)) {
    ZylMaskedDebugPrint(kYolvDebugErrors,
                        "Error in the _ZylYolvDisableQueue: Could not disable the %s queue no %d, (global queue "
                        "index %d), although tried for %d milliseconds\n",
                        transmit ? "Tx" : "Rx", queue, Global(ai, queue), waited);
    return DisableFailed();
  }
  return 0;
}

ZYL_STATUS _ZylYolvAllocateTransmitResourcesPerQueue(ZYL_ADAPTER *adapter, int32_t count, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  ZylYolvQueue *q = &ai->tx_queues[queue];
  // Both -1 and 0 ask for the default of 32 descriptors.
  if (count == -1 || count == 0) count = kTxDefaultCount;
  if (q->ring == nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "_ZylYolvAllocateTransmitResourcesPerQueue: AllocationAmount is %d", count);
    // Rounds up to a multiple of 8: 33 becomes 40, while 32 stays.
    q->descriptor_count = ((uint32_t)count + 7) & ~7u;
    uint32_t bytes = q->descriptor_count * kZylYolvDescriptorBytes;
    // Refuses negative counts, and finds a byte size that wrapped at 32 bits by dividing it back:
    // a wrapped product no longer gives the descriptor count.
    if (count < 0 || q->descriptor_count == 0 || bytes / kZylYolvDescriptorBytes != q->descriptor_count) {
      ZylMaskedDebugPrint(kZylDebugDma, "TX descriptor count is zero - skipping allocation.\n");
      _ZylYolvFreeTransmitResourcesPerQueue(adapter, queue);
      return AllocationFailed();
    }
    q->ring = ZylAllocateDeviceDmaMemory(adapter, bytes, kRingAlignment, &q->ring_physical, kSource, __LINE__);
    if (q->ring != nullptr)
      ZylMaskedDebugPrint(kZylDebugDma, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                          (uint32_t)(q->ring_physical >> 32), (uint32_t)q->ring_physical);
    // The three allocations are all tried before a single check, since the free function copes
    // with any of them being null.
    q->shadow = ZylAllocateMemory(bytes, kSource, __LINE__);
    // A transmit slot holds a 4-byte record naming a buffer of the shared pool, not a pointer as
    // on the receive side.
    q->buffers = ZylAllocateMemory(q->descriptor_count * 4, kSource, __LINE__);
    if (q->ring == nullptr || q->shadow == nullptr || q->buffers == nullptr) {
      _ZylYolvFreeTransmitResourcesPerQueue(adapter, queue);
      return AllocationFailed();
    }
    // No slot names a buffer yet: the set-up gives back only what one names.
    memset(q->buffers, 0xFF, q->descriptor_count * 4);
  }
  // Tested apart from the ring, so a queue that has a ring but no head word still gets one.
  if (q->head_writeback == 0) {
    uint64_t physical = 0;
    void *word = ZylAllocateDeviceDmaMemory(adapter, 4, 16, &physical, kSource, __LINE__);
    if (word == nullptr) {
      _ZylYolvFreeTransmitResourcesPerQueue(adapter, queue);
      return AllocationFailed();
    }
    // The processor reads the word through this virtual address, kept as an integer; the physical
    // address below is the one for the queue context.
    q->head_writeback = (uint64_t)(uintptr_t)word;
    q->head_writeback_physical = physical;
    ZylMaskedDebugPrint(kZylDebugDma, "TX head writeback at physical addr: 0x%08X'%08X\n", (uint32_t)(physical >> 32),
                        (uint32_t)physical);
  }
  return 0;
}

ZYL_STATUS _ZylYolvAllocateReceiveResourcesPerQueue(ZYL_ADAPTER *adapter, int32_t count, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  ZylYolvQueue *q = &ai->rx_queues[queue];
  // The first receive queue gets 64 descriptors by default, any other 32.
  if (count == -1 || count == 0) count = queue == 0 ? kRxDefaultFirst : kRxDefault;
  ZYL_STATUS status = 0;
  if (q->ring == nullptr) {
    uint32_t n = (uint32_t)count;
    // Only counts above 32 are rounded, to a multiple of 32: 33 becomes 64, while 20 stays 20.
    if (n > 32) n = (n + 31) & ~31u;
    q->descriptor_count = n;
    uint32_t bytes = n * kZylYolvDescriptorBytes;
    if (count < 0 || n == 0 || bytes / kZylYolvDescriptorBytes != n) {
      ZylMaskedDebugPrint(kZylDebugDma, "RX buffers count is zero - skipping allocation.\n");
      _ZylYolvFreeReceiveResourcesPerQueue(adapter, queue);
      return AllocationFailed();
    }
    q->ring = ZylAllocateDeviceDmaMemory(adapter, bytes, kRingAlignment, &q->ring_physical, kSource, __LINE__);
    if (q->ring != nullptr)
      ZylMaskedDebugPrint(kZylDebugDma, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                          (uint32_t)(q->ring_physical >> 32), (uint32_t)q->ring_physical);
    q->shadow = ZylAllocateMemory(bytes, kSource, __LINE__);
    if (q->ring == nullptr || q->shadow == nullptr) status = AllocationFailed();
  }
  // Buffers are checked apart from the ring, so a queue with a ring but no buffers is completed
  // here, using the descriptor_count already in its record.
  if (status == 0 && q->buffers == nullptr) {
    // Two parallel arrays describe the buffers: physical addresses for the descriptors and virtual
    // ones for the processor. Slot i of both belongs to the same buffer.
    q->buffer_physical = ZylAllocateMemory(q->descriptor_count * 8, kSource, __LINE__);
    q->buffers = ZylAllocateMemory(q->descriptor_count * (uint32_t)sizeof(void *), kSource, __LINE__);
    if (q->buffer_physical == nullptr || q->buffers == nullptr) {
      status = AllocationFailed();
    } else {
      // The arrays must be zero before the loop. If a buffer cannot be had, the free function
      // walks all the slots and frees those that are not null.
      memset(q->buffer_physical, 0, q->descriptor_count * 8);
      memset(q->buffers, 0, q->descriptor_count * sizeof(void *));
      // Set before the buffers exist, because the free function takes its bound from here; with 0
      // it would leave the buffers of a broken-off loop behind.
      q->buffer_count = q->descriptor_count;
      uint64_t *physical = (uint64_t *)q->buffer_physical;
      void **virt = (void **)q->buffers;
      for (uint32_t i = 0; i < q->buffer_count; ++i) {
        virt[i] = ZylAllocateDeviceDmaMemory(adapter, kZylYolvBufferSize, kRingAlignment, &physical[i], kSource,
                                             __LINE__);
        if (virt[i] == nullptr) {
          ZylMaskedDebugPrint(kZylDebugDma, "_ZylYolvAllocateReceiveResourcesPerQueue: Rx Buffer Alloc Failed\n");
          status = AllocationFailed();
          break;
        }
        memset(virt[i], 0, kZylYolvBufferSize);
      }
    }
  }
  // The one exit for failures after the size check: the queue gives back its ring too and returns
  // to the unallocated state.
  if (status != 0) _ZylYolvFreeReceiveResourcesPerQueue(adapter, queue);
  return status;
}

ZYL_STATUS _ZylYolvFreeReceiveResourcesPerQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  // The slot takes the caller's queue: one past the array has no record,
  // and its enable register lies outside the queue block.
  if (ai->rx_queues == nullptr || queue >= ai->rx_queue_count) return 1;
  // The hardware could go on writing received frames into memory that has been freed, so an
  // enabled queue keeps everything.
  if (yolv_rd32(hw, kYolvRxEnable + 4 * queue) & kYolvQueueStatus) {
    ZylMaskedDebugPrint(kZylDebugDma,
                        "Error in _ZylYolvFreeReceiveResourcesPerQueue: Rx queue no %d (global queue index: %d) is "
                        "still enabled. Disable queue prior to freeing its resources. \n",
                        queue, Global(ai, queue));
    return DisableFailed();
  }
  ZylYolvQueue *q = &ai->rx_queues[queue];
  // Without hmc_obj there is no context memory to clear. Where there is, the context goes before
  // the ring it points to.
  if (hw->hmc.hmc_obj != nullptr) yolv_clear_rxq_context(hw, (uint16_t)Global(ai, queue));
  if (q->ring != nullptr) ZylMaskedDebugPrint(kZylDebugDma, "Freeing RX descriptors.\n");
  FreeDma(adapter, &q->ring);
  q->ring_physical = 0;
  if (q->buffers != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing RX buffers.\n");
    void **virt = (void **)q->buffers;
    uint64_t *physical = (uint64_t *)q->buffer_physical;
    // Bounded by the number of buffer slots, not by the descriptor count, which a failed
    // allocation may have changed. Slots that were never filled are null and are skipped.
    for (uint32_t i = 0; i < q->buffer_count; ++i) {
      FreeDma(adapter, &virt[i]);
      if (physical != nullptr) physical[i] = 0;
    }
  }
  // The arrays go after the loop, which still reads the buffer pointers from them.
  FreeHost(&q->buffers);
  FreeHost(&q->buffer_physical);
  FreeHost(&q->shadow);
  // head_writeback is left alone on purpose of its high half: the descriptor type chosen for the
  // queue outlives the ring and applies to the next one.
  q->buffer_count = 0;
  q->positions[kZylYolvNextToClean] = 0;  // as a transmit queue's
  return 0;
}

ZYL_STATUS _ZylYolvFreeTransmitResourcesPerQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  // The hardware of a queue still enabled goes on reading its ring and
  // writing its head word: they stay, as on the receive side.
  if (yolv_rd32(hw, kYolvTxEnable + 4 * queue) & kYolvQueueStatus) {
    ZylMaskedDebugPrint(kZylDebugDma,
                        "Error in _ZylYolvFreeTransmitResourcesPerQueue: Tx queue no %d (global queue index: %d) is "
                        "still enabled. Disable queue prior to freeing its resources. \n",
                        queue, Global(ai, queue));
    return DisableFailed();
  }
  ZylYolvQueue *q = &ai->tx_queues[queue];
  if (hw->hmc.hmc_obj != nullptr) yolv_clear_txq_context(hw, (uint16_t)Global(ai, queue));
  if (q->ring != nullptr) ZylMaskedDebugPrint(kZylDebugDma, "Freeing TX descriptors.\n");
  FreeDma(adapter, &q->ring);
  q->ring_physical = 0;
  FreeHost(&q->shadow);
  if (q->head_writeback != 0) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing TX Head write-back memory.\n");
    // FreeDma wants the address of a pointer, while the field is an integer, so a local copy is
    // freed and the field cleared by hand.
    void *word = (void *)(uintptr_t)q->head_writeback;
    FreeDma(adapter, &word);
    q->head_writeback = 0;
    q->head_writeback_physical = 0;
  }
  FreeHost(&q->buffers);
  // A ring allocated again, perhaps smaller, is filled from its first
  // slot, never from a place past its end.
  q->positions[kZylYolvNextToUse] = 0;
  return 0;
}

ZYL_STATUS _ZylYolvFreeReceiveResources(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  ZYL_STATUS result = 0;
  for (uint32_t i = 0; ai->rx_queues != nullptr && i < ai->rx_queue_count; ++i) {
    // Disabling comes first because the per-queue free refuses a running queue. A queue that will
    // not stop keeps its memory, and the loop still goes on to the others.
    if (_ZylYolvDisableQueue(adapter, i, 0) != 0) {
      ZylMaskedDebugPrint(kZylDebugDma, "Error in _ZylYolvFreeReceiveResources: Could not disable Rx queue no %d\n", i);
      result = DisableFailed();
    } else {
      _ZylYolvFreeReceiveResourcesPerQueue(adapter, i);
    }
  }
  return result;
}

ZYL_STATUS _ZylYolvFreeTransmitResources(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  ZYL_STATUS result = 0;
  for (uint32_t i = 0; ai->tx_queues != nullptr && i < ai->tx_queue_count; ++i) {
    if (_ZylYolvDisableQueue(adapter, i, 1) != 0) {
      ZylMaskedDebugPrint(kZylDebugDma, "Error in _ZylYolvFreeTransmitResources: Could not disable Tx queue no %d\n", i);
      result = DisableFailed();
    } else {
      _ZylYolvFreeTransmitResourcesPerQueue(adapter, i);
    }
  }
  // A queue still enabled may still read the shared buffers its
  // descriptors name: they stay with it.
  if (result != 0) return result;
  // The pool is shared by the transmit queues, so it is released after the last of them has
  // stopped.
  return _ZylFreeTransmitBuffers(adapter);
}

ZYL_STATUS ZylYolvAllocateTransmitResources(ZYL_ADAPTER *adapter, int32_t count) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  uint32_t buffers = (uint32_t)count;
  // The default is one buffer per transmit queue but at least 32: 48 queues give 48 buffers, 16
  // queues give 32.
  if (count == -1 || count == 0) buffers = ai->tx_queue_count > 32 ? ai->tx_queue_count : 32;
  // An existing pool is kept as it is, even if this call asks for another count.
  if (adapter->TransmitBufferPool.Entries == nullptr) {
    ZYL_STATUS status = _ZylAllocateTransmitBuffers(adapter, buffers, kZylYolvBufferSize, kRingAlignment);
    // Getting fewer buffers than asked for is accepted, and the queue works with the smaller pool.
    if (status != 0 && status != ZylStatus(kZylWordAllocatedLess)) return status;
  }
  if (ai->tx_queues == nullptr) return 0;
  // Only queue 0 gets its ring here; ZylYolvSetCurrentTransmitQueue allocates another queue's ring
  // when it is selected.
  return _ZylYolvAllocateTransmitResourcesPerQueue(adapter, count, 0);
}

ZYL_STATUS ZylYolvAllocateReceiveResources(ZYL_ADAPTER *adapter, int32_t count) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (ai->rx_queues == nullptr) return 0;
  return _ZylYolvAllocateReceiveResourcesPerQueue(adapter, count, 0);
}

ZYL_STATUS _ZylYolvSetupTransmitQueue(ZYL_ADAPTER *adapter, ZylYolvQueue *q, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  if (q->ring == nullptr) return Unavailable();
  // Descriptors of an earlier run must not be there when the hardware starts on the ring again.
  memset(q->ring, 0, q->descriptor_count * kZylYolvDescriptorBytes);
  // Assigns the queue to this physical function, ahead of the context and the enable.
  yolv_wr32(hw, kYolvTxSetup + 4 * queue, kYolvTxSetupPf | (uint32_t)ai->pf_number << kYolvTxSetupPfShift);
  q->positions[kZylYolvNextToUse] = 0;
  q->positions[kZylYolvFreeCount] = q->descriptor_count;
  // Frames still recorded in the ring, loaded or sent, give their buffers
  // back, or each restart would shrink the pool for good.
  uint32_t *records = (uint32_t *)q->buffers;
  // Needs the records array, which the allocation fills with 0xFF so that a new ring gives nothing
  // back.
  for (uint32_t i = 0; i < q->descriptor_count; ++i) ZylYolvGiveBackRecord(adapter, &records[i], queue);
  q->positions[kZylYolvNextToClean] = 0;
  bool head_wb = ZylGetResourceCalculationMethod(adapter, 1) == kZylYolvHeadWriteback;
  if (head_wb) {
    ZylMaskedDebugPrint(kZylDebugSetup, "Turning on head write-back feature.\n");
    // The hardware starts again at descriptor 0, while the word still holds
    // the last run's head and the tail register its last tail: the wait
    // and the free count compare the two, so both start at 0 too.
    *(volatile uint32_t *)(uintptr_t)q->head_writeback = 0;
    yolv_wr32(hw, kYolvTxTail + 4 * queue, 0);
  }
  // Starts from zero, so a field not set below is written as 0.
  yolv_txq_context ctx = {};
  ctx.ring_base = q->ring_physical / kContextUnit;
  ctx.queue_length = (uint16_t)q->descriptor_count;
  ctx.tx_30 = ctx.tx_28 = ctx.tx_29 = 1;
  if (head_wb) {
    ctx.head_wb_enable = 1;
    // The hardware gets the physical address of the same word that was zeroed above through its
    // virtual address.
    ctx.head_wb_address = q->head_writeback_physical;
  }
  if (adapter->OffloadFlags & kYolvFeatureFlag90) ctx.tx_90 = 1;
  // The offset counts from the record's start: the word lies inside the
  // parameter block, behind the record's header fields.
  constexpr uint32_t kInBlock = kVsiQueueSetWord - offsetof(yolv_vsi_record, block);
  static_assert(kInBlock + 2 <= kYolvVsiBlockSize, "the word lies inside the parameter block");
  // The handle lies in the block as two bytes, low byte first: 0x34 and 0x12 give 0x1234. The VSI
  // context must have been filled before this point.
  ctx.tx_980 = (uint16_t)(ai->vsi_context.block[kInBlock] | ai->vsi_context.block[kInBlock + 1] << 8);
  ZYL_STATUS status = 0;
  uint16_t global = (uint16_t)Global(ai, queue);
  // The old context is cleared before the new one is written. A failure of either call stays in
  // status; success of the second does not wipe out failure of the first.
  if (yolv_clear_txq_context(hw, global) != kYolvSuccess) status = ZylStatus(kZylWordConfigurationFailed);
  if (yolv_write_txq_context(hw, global, &ctx) != kYolvSuccess) status = ZylStatus(kZylWordConfigurationFailed);
  // Enabling comes last, as the hardware then works from the context and ring prepared above.
  _ZylYolvEnableQueue(adapter, queue, 1);
  return status;
}

ZYL_STATUS _ZylYolvSetupReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolv_hw *hw = &ai->hw;
  ZylYolvQueue *q = &ai->rx_queues[queue];
  // A queue without memory counts as done here, whereas the transmit set-up reports it as
  // unavailable.
  if (q->ring == nullptr || q->buffer_physical == nullptr) return 0;
  q->positions[kZylYolvNextToUse] = 0;
  // Type 1 descriptors take two basic slots. A ring of 64 slots then holds 32 descriptors, and
  // descriptor 3 starts at slot 6 and uses buffer 6; the odd-numbered buffers stay unused.
  bool wide = ZylYolvRxDescriptorType(q) == 1;
  uint32_t step = wide ? 2 : 1;
  uint32_t descriptors = q->descriptor_count / step;
  const uint64_t *physical = (const uint64_t *)q->buffer_physical;
  for (uint32_t i = 0; i < descriptors; ++i) {
    uint8_t *slot = (uint8_t *)q->ring + i * step * kZylYolvDescriptorBytes;
    memset(slot, 0, step * kZylYolvDescriptorBytes);
    // The buffer's physical address goes into the first 8 bytes, after the clearing, which would
    // otherwise erase it.
    Put64(slot, physical[i * step]);
    memset((uint8_t *)q->shadow + i * step * kZylYolvDescriptorBytes, 0, step * kZylYolvDescriptorBytes);
  }
  yolv_rxq_context ctx = {};
  ctx.ring_base = q->ring_physical / kContextUnit;
  // The length counts descriptors of the chosen size, not basic slots: 32 in the example of 64
  // slots with type 1.
  ctx.queue_length = (uint16_t)descriptors;
  ctx.buffer_size = (uint8_t)(kZylYolvBufferSize / kContextUnit);
  ctx.long_descriptors = wide ? 1 : 0;
  ctx.rx_117 = 1;
  ctx.rx_174 = (uint16_t)(5 * kZylYolvBufferSize);  // the field keeps the low 14 bits
  uint16_t global = (uint16_t)Global(ai, queue);
  yolv_clear_rxq_context(hw, global);
  yolv_write_rxq_context(hw, global, &ctx);
  // The tail names the last descriptor: 63 for a ring of 64. Storing it leaves the descriptor type
  // in the high half untouched.
  SetRxLastTail(q, descriptors - 1);
  yolv_wr32(hw, kYolvRxTail + 4 * queue, 0);
  // The descriptors must be filled in before this write, which makes them available to the
  // hardware.
  yolv_wr32(hw, kYolvRxTail + 4 * queue, RxLastTail(q));
  _ZylYolvEnableQueue(adapter, queue, 0);
  q->positions[kZylYolvNextToClean] = 0;
  return 0;
}

ZYL_STATUS _ZylYolvSetupTransmitQueues(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  ZYL_STATUS status = 0;
  for (uint32_t i = 0; ai->tx_queues != nullptr && i < ai->tx_queue_count; ++i)
    if (ai->tx_queues[i].ring != nullptr) status = _ZylYolvSetupTransmitQueue(adapter, &ai->tx_queues[i], i);
  return status;
}

ZYL_STATUS _ZylYolvSetupFirstReceiveQueue(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  // Having no receive queue is not an error here.
  if (ai->rx_queues == nullptr || ai->rx_queue_count == 0) return 0;
  return _ZylYolvSetupReceiveQueue(adapter, 0);
}

ZYL_STATUS _ZylYolvSetupQueues(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = _ZylYolvSetupTransmitQueues(adapter);
  // The receive queue is left untouched if the transmit side reports a failure.
  if (status != 0) return status;
  return _ZylYolvSetupFirstReceiveQueue(adapter);
}

// ------------------------------------------------------------ queue slots
ZYL_STATUS ZylYolvSetCurrentTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (ai->tx_queues == nullptr || queue >= ai->tx_queue_count) return 1;
  // The selection is recorded before memory is sought, so it stays in force even if the allocation
  // below fails.
  ai->current_tx_queue = queue;
  ZYL_STATUS result = 1;
  ZylYolvQueue *q = &ai->tx_queues[queue];
  if (q->ring == nullptr) {
    // The -1 asks for the default descriptor count.
    result = _ZylYolvAllocateTransmitResourcesPerQueue(adapter, -1, queue);
    if (result == 0) result = _ZylYolvSetupTransmitQueue(adapter, q, queue);
    // A queue whose ring could not be had is not enabled: its failure stands.
    if (q->ring == nullptr) return result;
  }
  // A fresh set-up has normally enabled the queue already. A queue that had its ring but was
  // switched off is enabled again without a new set-up, so its positions are kept.
  if (yolv_rd32(&ai->hw, kYolvTxEnable + 4 * queue) & kYolvQueueStatus) return result;
  return _ZylYolvEnableQueue(adapter, queue, 1);
}

ZYL_STATUS ZylYolvSetCurrentReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (ai->rx_queues == nullptr || queue >= ai->rx_queue_count) return 1;
  ai->current_rx_queue = queue;
  ZYL_STATUS result = 1;
  if (ai->rx_queues[queue].ring == nullptr) {
    // As on the transmit side, a first selection allocates with the default count, here including
    // the receive buffers, and then programs the queue.
    result = _ZylYolvAllocateReceiveResourcesPerQueue(adapter, -1, queue);
    if (result == 0) result = _ZylYolvSetupReceiveQueue(adapter, queue);
    if (ai->rx_queues[queue].ring == nullptr) return result;
  }
  if (yolv_rd32(&ai->hw, kYolvRxEnable + 4 * queue) & kYolvQueueStatus) return result;
  return _ZylYolvEnableQueue(adapter, queue, 0);
}

bool ZylYolvIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit) {
  // Past the function's queues the register is another block's.
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  // The bound depends on the direction, as the two queue counts are separate.
  if (queue >= (transmit ? ai->tx_queue_count : ai->rx_queue_count)) return false;
  uint32_t reg = (transmit ? kYolvTxEnable : kYolvRxEnable) + 4 * queue;
  return (yolv_rd32(ZylYolvHw(adapter), reg) & kYolvQueueStatus) != 0;
}

ZYL_STATUS ZylYolvDisableReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  // The internal disable computes a register address from whatever number it gets, so the range is
  // checked here.
  if (queue >= ZylYolvInterface(adapter)->rx_queue_count) return 1;
  return _ZylYolvDisableQueue(adapter, queue, 0);
}

static ZYL_STATUS QueueInfo(ZylYolvQueue *queues, uint32_t count, uint32_t queue, ZylQueueInfo *out) {
  if (queues == nullptr || out == nullptr || queue >= count) return 1;
  static_assert(sizeof(ZylYolvQueue) == sizeof(ZylQueueInfo), "a queue record is what the layer's queue info holds");
  // The caller gets a raw snapshot of the record. The pointers in it still belong to the queue and
  // go stale once its resources are freed.
  memcpy(out->Bytes, &queues[queue], sizeof(ZylYolvQueue));
  return 0;
}

ZYL_STATUS ZylYolvGetTransmitQueueInfoOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, ZylQueueInfo *out) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  return QueueInfo(ai->tx_queues, ai->tx_queue_count, queue, out);
}
ZYL_STATUS ZylYolvGetReceiveQueueInfoOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, ZylQueueInfo *out) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  return QueueInfo(ai->rx_queues, ai->rx_queue_count, queue, out);
}
ZYL_STATUS ZylYolvGetTransmitQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *out) {
  // An out-of-range selection is caught by the bounds check in QueueInfo.
  return ZylYolvGetTransmitQueueInfoOnQueue(adapter, ZylYolvInterface(adapter)->current_tx_queue, out);
}
ZYL_STATUS ZylYolvGetReceiveQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *out) {
  return ZylYolvGetReceiveQueueInfoOnQueue(adapter, ZylYolvInterface(adapter)->current_rx_queue, out);
}

ZYL_STATUS ZylYolvSetRxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  // Type 0 is the single-slot descriptor and type 1 the double one.
  if (type > 1) return 1;
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  for (uint32_t i = 0; ai->rx_queues != nullptr && i < ai->rx_queue_count; ++i) {
    ZylYolvQueue *q = &ai->rx_queues[i];
    // A queue that already has the type is left running undisturbed.
    if (ZylYolvRxDescriptorType(q) == type) continue;
    ZylMaskedDebugPrint(0x800, "Setting descriptor type %d in queue %d\n", type, i);
    // Swaps the high half and keeps the last tail: type 1 with tail 63 reads 0x000000010000003F.
    q->head_writeback = (q->head_writeback & 0xFFFFFFFFull) | (uint64_t)type << 32;
    // The descriptor size changes the place of each descriptor, so an existing ring is filled and
    // programmed anew. A queue without a ring takes up the type at its later set-up.
    if (q->ring != nullptr) _ZylYolvSetupReceiveQueue(adapter, i);
  }
  // Without a receive queue there was nothing to set, which is reported as a failure.
  return ai->rx_queues != nullptr && ai->rx_queue_count != 0 ? 0 : 1;
}

uint32_t ZylYolvGetRxDescriptorType(ZYL_ADAPTER *adapter) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  // The answer 0 here looks the same as type 0, so a caller cannot tell a missing queue by it.
  if (ai->rx_queues == nullptr || ai->current_rx_queue >= ai->rx_queue_count) return 0;
  uint32_t type = ZylYolvRxDescriptorType(&ai->rx_queues[ai->current_rx_queue]);
  ZylMaskedDebugPrint(0x800, "Getting RX descriptor type %d for queue %d\n", type, ai->current_rx_queue);
  return type;
}

ZYL_STATUS ZylYolvAllocateTransmitResourcesSlot(ZYL_ADAPTER *adapter, uint32_t count, void *) {
  // The cast turns 0xFFFFFFFF into -1, which asks for the default count.
  return ZylYolvAllocateTransmitResources(adapter, (int32_t)count);
}
ZYL_STATUS ZylYolvAllocateReceiveResourcesSlot(ZYL_ADAPTER *adapter, uint32_t count, void *) {
  return ZylYolvAllocateReceiveResources(adapter, (int32_t)count);
}
// Accepts either setting and reports success without changing anything.
ZYL_STATUS ZylYolvSetStoreBadPackets(ZYL_ADAPTER *, uint8_t) { return 0; }
