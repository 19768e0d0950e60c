// Test traffic of the 40-gigabit module: data descriptors placed on a
// transmit ring with a shared transmit buffer, free descriptors counted by
// head or descriptor write-back, and packets received with their slots
// re-armed.
#include <string.h>

#include "adapters/fortygig/yolv_queue.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "adapters/fortygig/yolv_txrx.h"
#include "src/devicegen_i.h"

namespace {

// Moves test packets over the module's transmit and receive rings by polling. A send first counts
// free descriptors, which also returns the buffers of finished frames to the shared pool, then
// copies the data into a pool buffer, writes the descriptor and moves the tail register. A receive
// looks at the slot next to clean, copies the packet out, rebuilds the descriptor from the saved
// buffer address and moves the receive tail. Each queue record carries the shared state: the ring,
// a buffer record per slot and the position counters. The position updates take no lock here, so
// calls on one queue must not overlap.
constexpr uint64_t kTypeMask = kZylYolvTxTypeMask;
constexpr uint64_t kTypeContext = kZylYolvTxTypeContext;
constexpr uint64_t kTypeDone = kZylYolvTxTypeDone;
constexpr uint64_t kEndOfPacket = kZylYolvTxEndOfPacket;
constexpr uint64_t kReportStatus = kZylYolvTxReportStatus;
constexpr uint64_t kFixed = kZylYolvTxFixed;
constexpr uint64_t kInsertTag = 1ull << 7;
constexpr uint32_t kSizeShift = kZylYolvTxSizeShift;
constexpr uint64_t kSizeMask = kZylYolvTxSizeMask;
constexpr uint32_t kTagShift = 48;
constexpr uint32_t kNoBuffer = kZylYolvNoBuffer;
constexpr uint64_t kRxDone = 1ull << 0;
constexpr uint64_t kRxEndOfPacket = 1ull << 1;
constexpr uint32_t kRxStatusShift = 19;
constexpr uint32_t kRxStatusMask = 0xFF;
constexpr uint32_t kRxLengthShift = 38;
constexpr uint32_t kCallerTag = 1u << 2;

uint64_t Get64(const uint8_t *p) { return ZylYolvGet64(p); }
void Put64(uint8_t *p, uint64_t v) { ZylYolvPut64(p, v); }

ZYL_STATUS Unavailable() { return ZylStatus(kZylWordResourceUnavailable); }

// Null stands for a queue that cannot be used: no queue table, an index past the count, or a queue
// whose ring was not allocated. The callers turn it into the resource-unavailable status before
// they touch the ring.
ZylYolvQueue *TxQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (ai->tx_queues == nullptr || queue >= ai->tx_queue_count || ai->tx_queues[queue].ring == nullptr) return nullptr;
  return &ai->tx_queues[queue];
}
ZylYolvQueue *RxQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (ai->rx_queues == nullptr || queue >= ai->rx_queue_count || ai->rx_queues[queue].ring == nullptr) return nullptr;
  return &ai->rx_queues[queue];
}

// A slot the hardware is done with gives its buffer back; a loaded one
// has not been sent yet.
void HandBack(ZYL_ADAPTER *adapter, ZylYolvQueue *q, uint32_t slot, uint32_t queue) {
  uint32_t *buffers = (uint32_t *)q->buffers;
  // Clearing the record after the release makes a second call on the same slot do nothing. The
  // count relies on this, since a done descriptor stays in the ring and is met again by later
  // scans.
  if (buffers[slot] == kNoBuffer || ZylYolvIsLoaded(buffers[slot])) return;
  uint32_t index = buffers[slot];
  _ZylReleaseTransmitBuffer(adapter, &index, queue);
  buffers[slot] = kNoBuffer;
}

}  // namespace

void ZylYolvGiveBackRecord(ZYL_ADAPTER *adapter, uint32_t *record, uint32_t queue) {
  // The test for no buffer must come before the mark is taken off. The no-buffer value also has
  // the top bit set, so masking it would give 0x7FFFFFFF and release an index that was never
  // acquired. A loaded record of 0x80000005 gives index 5.
  if (*record != kNoBuffer) {
    uint32_t index = *record & ~kZylYolvLoadedBuffer;
    (void)_ZylReleaseTransmitBuffer(adapter, &index, queue);
  }
  *record = kNoBuffer;
}

void ZylYolvReplaceLoaded(ZYL_ADAPTER *adapter, uint32_t *record, uint32_t queue) {
  if (ZylYolvIsLoaded(*record)) ZylYolvGiveBackRecord(adapter, record, queue);
}

// Besides counting, this returns finished buffers to the pool, so a send that counts first may
// find a buffer it would otherwise lack. The result is recomputed from the ring or the head value
// on each call and does not depend on the stored free count.
ZYL_STATUS ZylYolvGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *out) {
  if (out == nullptr) return 1;
  ZylYolvQueue *q = TxQueue(adapter, queue);
  if (q == nullptr) return Unavailable();
  uint32_t count = q->descriptor_count;
  uint32_t free = 0;
  if (ZylGetResourceCalculationMethod(adapter, 1) == kZylYolvHeadWriteback) {
    ZylMaskedDebugPrint(kYolvDebugTraffic, "Using Head-Writeback to calculate TX resource count\n");
    // The device updates this word in memory by itself, so the volatile read makes each call fetch
    // it afresh.
    uint32_t head = *(volatile uint32_t *)(uintptr_t)q->head_writeback;
    // A head outside the ring cannot be used in the arithmetic below, so the caller gets zero free
    // descriptors together with a failure status.
    if (head >= count) {
      ZylMaskedDebugPrint(kYolvDebugTraffic,
                          "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n", head,
                          count);
      *out = 0;
      return ZylStatus(kZylWordHeadWritebackFailed);
    }
    uint32_t tail = yolv_rd32(ZylYolvHw(adapter), kYolvTxTail + 4 * queue) % count;
    // One slot is kept empty so that a full ring is not mistaken for an empty one. With 512
    // descriptors, head 100 and tail 90 leave 9 free; head 10 and tail 500 leave 512 + 10 - 500 -
    // 1 = 21. Equal head and tail mean nothing is pending and give count - 1.
    if (head > tail) {
      free = head - tail - 1;
      ZylMaskedDebugPrint(kYolvDebugTraffic, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                          tail, head, count, free);
    } else {
      free = count + head - tail - 1;
      ZylMaskedDebugPrint(kYolvDebugTraffic, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                          tail, head, count, free);
    }
    // The walk goes backwards from the slot just before the head, the most recently finished one,
    // and wraps from slot 0 to the last. It covers at most the free slots and ends at the first
    // record that names no buffer or a loaded one.
    uint32_t slot = head;
    for (uint32_t i = 0; i < free; ++i) {
      slot = slot == 0 ? count - 1 : slot - 1;
      uint32_t record = ((uint32_t *)q->buffers)[slot];
      if (record == kNoBuffer || ZylYolvIsLoaded(record)) break;
      HandBack(adapter, q, slot, queue);
    }
  } else {
    ZylMaskedDebugPrint(kYolvDebugTraffic, "Using Writeback for TX resource count\n");
    // The scan starts at the next slot to write and runs forward, so it meets the oldest
    // descriptors first. The first one still pending ends the count, because slots beyond it
    // cannot be used before it.
    uint32_t start = q->positions[kZylYolvNextToUse];
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t slot = (start + i) % count;
      uint8_t *d = (uint8_t *)q->ring + slot * kZylYolvDescriptorBytes;
      uint64_t w0 = Get64(d), w1 = Get64(d + 8);
      uint64_t type = w1 & kTypeMask;
      // An all-zero descriptor was never used. A context descriptor is counted on its type alone,
      // without waiting for a done mark, and has no buffer to return.
      if ((w0 == 0 && w1 == 0) || type == kTypeContext) {
        ++free;
      } else if (type == kTypeDone) {
        ++free;
        HandBack(adapter, q, slot, queue);
      } else {
        ZylMaskedDebugPrint(kYolvDebugTraffic,
                            "Desc index %d not clean,                                                 TX resources "
                            "available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n",
                            slot, free, (uint32_t)(w1 >> 32), (uint32_t)w1, (uint32_t)(w0 >> 32), (uint32_t)w0);
        break;
      }
    }
    // As in the head method, one slot stays unused: a ring of 512 clean descriptors reports 511.
    // The test keeps a count of zero from wrapping around.
    if (free != 0) --free;
  }
  ZylMaskedDebugPrint(kYolvDebugTraffic, "%d TX resources available\n", free);
  *out = free;
  return 0;
}

// Sends one descriptor, with a pool buffer when there is data and the descriptor is not a context
// one. Otherwise the caller's descriptor goes to the ring as given, address included, and any data
// is ignored. The checks that can fail come before the slot, its record or the tail is changed.
ZYL_STATUS ZylYolvTransmitDataAndDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                   uint32_t length, void *descriptor, void *) {
  if (descriptor == nullptr) return 1;
  ZylYolvQueue *q = TxQueue(adapter, queue);
  if (q == nullptr) return Unavailable();
  uint8_t d[kZylYolvDescriptorBytes];
  // Work is done on a local copy, so the caller's descriptor is never modified and the ring
  // receives a finished one.
  memcpy(d, descriptor, sizeof d);
  uint64_t w1 = Get64(d + 8);
  bool context = (w1 & kTypeMask) == kTypeContext;
  bool withBuffer = data != nullptr && !context;
  uint32_t free = 0;
  ZYL_STATUS status = withBuffer ? _ZylGetTransmitResourceCountOnQueue(adapter, queue, &free)
                                 : ZylYolvGetTransmitDescriptorCountOnQueue(adapter, queue, &free);
  // A count that could not be had leaves nothing free.
  if (status != 0) free = 0;
  q->positions[kZylYolvFreeCount] = free;
  // More than three free descriptors are enough for any descriptor, while exactly three are enough
  // only for one that ends its packet. With 3 free, a middle descriptor is refused and a final one
  // goes out.
  if (!(free > 3 || (free > 2 && (w1 & kEndOfPacket)))) return Unavailable();
  uint32_t slot = q->positions[kZylYolvNextToUse];
  uint32_t index = kNoBuffer;
  if (withBuffer) {
    // The length is checked before a buffer is acquired, so this refusal has nothing to give back.
    if (length > kZylYolvBufferSize) return 1;
    index = _ZylAcquireTransmitBuffer(adapter, queue);
    if (index == kNoBuffer) return Unavailable();
  }
  // Only a send that writes the slot gives back the buffer of a frame
  // loaded there and not handed over: a failed one leaves that frame whole.
  // A descriptor without a buffer names none.
  ZylYolvReplaceLoaded(adapter, &((uint32_t *)q->buffers)[slot], queue);
  ((uint32_t *)q->buffers)[slot] = index;
  if (withBuffer) {
    ZylTransmitBufferEntry &entry = adapter->TransmitBufferPool.Entries[index];
    memcpy(entry.Buffer, data, length);
    Put64(d, entry.Physical);
    // The size field is cleared first, so whatever length the caller's descriptor held is replaced
    // by the real one. A length of 1500 (0x5DC) shifted by 34 adds 0x177000000000 to the word.
    w1 = (w1 & ~(kSizeMask << kSizeShift)) | ((uint64_t)(length & kSizeMask) << kSizeShift);
    Put64(d + 8, w1);
  }
  memcpy((uint8_t *)q->ring + slot * kZylYolvDescriptorBytes, d, sizeof d);
  uint32_t next = slot + 1 == q->descriptor_count ? 0 : slot + 1;
  q->positions[kZylYolvNextToUse] = next;
  // The tail write hands the slot to the device, so it must come after the data, the buffer record
  // and the descriptor are in place. The tail names the slot after the last one written.
  yolv_wr32(ZylYolvHw(adapter), kYolvTxTail + 4 * queue, next);
  return 0;
}

// Builds word 1 of a data descriptor, sends a context descriptor ahead of it when one is needed,
// and leaves the address and length to the data-and-descriptor send.
ZYL_STATUS ZylYolvTransmitDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                      void *flags) {
  uint64_t w1 = kFixed;
  uint32_t method = ZylGetResourceCalculationMethod(adapter, 1);
  // The descriptor scan recognises a finished slot by the done type the device writes back, and
  // the device does that only where a status report is asked for. The head method reads the head
  // value instead and does not need the bit.
  if (method == 0 || method == 1) w1 |= kReportStatus;
  uint32_t caller = 0;
  if (flags != nullptr) memcpy(&caller, flags, sizeof caller);
  // Each call hands over one whole packet in one buffer: it always ends
  // the packet, or a caller whose flags lack the end bit would be told the
  // frame went out while the device waits for the rest of it.
  w1 |= kEndOfPacket;
  // The upper half of the caller's flags is the tag and moves to the top 16 bits of the word.
  // Flags of 0x00640004 have bit 2 set, so tag 0x0064 is inserted.
  if (caller & kCallerTag) w1 |= kInsertTag | (uint64_t)(caller >> 16) << kTagShift;
  uint8_t context[kZylYolvDescriptorBytes] = {};
  bool contextNeeded = false;
  // The two bytes form one 16-bit request field, so a value in either half counts as a request.
  if (adapter->OffloadFlags != 0 && (adapter->ConfigurationBlock[kZylYolvOffloadRequested] |
                                     adapter->ConfigurationBlock[kZylYolvOffloadRequested + 1]) != 0) {
    adapter->ConfigurationBlock[kZylYolvOffloadClearedByte] = 0;
    ZYL_STATUS status = _ZylYolvBuildOffloads(adapter, &w1, context, &contextNeeded);
    if (status != 0) {
      ZylMaskedDebugPrint(0x8, "ERROR: Failed to configure offloads.\n");
      return status;
    }
  }
  bool loopback = ZylYolvInterface(adapter)->tx_flag == 1;
  if (loopback) {
    // Segmentation and loopback would each fill the same context descriptor, and only one is sent
    // per packet, so the two cannot be combined.
    if (contextNeeded) {
      ZylMaskedDebugPrint(0, "ERROR: TSO Offload is mutually exclusive with VSI Loopback.\n");
      return 1;
    }
    _ZylYolvLoopbackContext(adapter, context);
  }
  // The context descriptor has to sit in the ring before the data descriptor it applies to. It
  // takes a slot of its own and moves the tail, so the data descriptor lands in the following
  // slot.
  if (contextNeeded || loopback) {
    ZYL_STATUS status = ZylTransmitDescriptorOnQueue(adapter, queue, context);
    if (status != 0) {
      ZylMaskedDebugPrint(0x8, "ERROR: Failed to trensmit context descriptor.\n");
      return status;
    }
  }
  uint8_t d[kZylYolvDescriptorBytes] = {};
  Put64(d + 8, w1);
  return ZylTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, d, flags);
}

// Takes one finished descriptor off the ring. On entry the length is the room in the caller's
// buffer, on return the number of bytes copied. Without a buffer, a length or any room the packet
// is dropped, but the slot is still re-armed and the position still advances.
ZYL_STATUS ZylYolvReceiveDataAndDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer,
                                                  uint32_t *length, void *descriptor, void *flags) {
  ZylMaskedDebugPrint(kYolvDebugTraffic, "In _ZylYolvReceiveDataAndDescriptorOnQueue function (RX Queue = %d)\n",
                      queue);
  ZylYolvQueue *q = RxQueue(adapter, queue);
  if (q == nullptr) return Unavailable();
  bool wide = ZylYolvRxDescriptorType(q) == 1;
  // A wide descriptor fills two ring entries, so slot numbers count whole descriptors and the
  // per-entry tables are read at index * step. Slot 3 of a wide ring uses table entry 6, and 512
  // entries make 256 slots.
  uint32_t step = wide ? 2 : 1, size = step * kZylYolvDescriptorBytes;
  uint32_t index = q->positions[kZylYolvNextToClean];
  uint8_t *d = (uint8_t *)q->ring + index * size;
  uint64_t w1 = Get64(d + 8);
  if ((w1 & kRxDone) == 0) {
    ZylMaskedDebugPrint(kYolvDebugTraffic,
                        "_ZylYolvReceiveDataAndDescriptorOnQueue: Resource not available.  Queue = %X\n", queue);
    ZylMaskedDebugPrint(kYolvDebugTraffic, "Descriptor Physical:  %08X'%08X\n", (uint32_t)(q->ring_physical >> 32),
                        (uint32_t)q->ring_physical);
    return Unavailable();
  }
  uint32_t result = 0;
  if (w1 & kRxEndOfPacket) {
    // Status bits 0 to 5 map to these caller flags in order, and bit 0 of the result marks the end
    // of a packet. Status bits 0 and 3 give 0x100000 | 0x40 | 1 = 0x100041. A descriptor that does
    // not end its packet reports 0.
    static const uint32_t kStatusFlags[6] = {0x100000, 0x200000, 0x400000, 0x40, 0x800000, 0x1000000};
    result = 1;
    uint32_t bits = (uint32_t)(w1 >> kRxStatusShift) & kRxStatusMask;
    for (int i = 0; i < 6; ++i)
      if (bits & (1u << i)) result |= kStatusFlags[i];
  }
  if (flags != nullptr) memcpy(flags, &result, sizeof result);
  if (buffer != nullptr && length != nullptr && *length > 0) {
    uint32_t packet = (uint32_t)(w1 >> kRxLengthShift);
    uint32_t n = *length;
    // The copy is held to the smallest of the caller's room, the packet length and the size of a
    // ring buffer, so it overruns neither side.
    if (packet < n) n = packet;
    if (kZylYolvBufferSize < n) n = kZylYolvBufferSize;
    memcpy(buffer, ((void **)q->buffers)[index * step], n);
    *length = n;
    ZylMaskedDebugPrint(kYolvDebugTraffic, "%d) Length of packet = %d\n", index, packet);
    uint64_t w0 = Get64(d);
    ZylMaskedDebugPrint(kYolvDebugTraffic, "%d) Buffer Address: %08X'%08X\n", index, (uint32_t)(w0 >> 32),
                        (uint32_t)w0);
    ZylMaskedDebugPrint(kYolvDebugTraffic, "%d) Raw Fields: %08X'%08X\n", index, (uint32_t)(w1 >> 32), (uint32_t)w1);
  }
  // The caller's descriptor space must hold a full descriptor of the ring's type, which is twice
  // as large for a wide ring.
  if (descriptor != nullptr) memcpy(descriptor, d, size);
  // Re-arm the slot with its buffer and hand it back to the hardware.
  memcpy((uint8_t *)q->shadow + index * size, d, size);
  // The device has written its results over the address the descriptor held, so the address comes
  // from the table kept beside the ring.
  uint64_t physical = ((const uint64_t *)q->buffer_physical)[index * step];
  memset(d, 0, size);
  Put64(d, physical);
  // Word 1 also carries the done flag in bit 0. An even buffer address leaves that bit clear, so
  // the slot does not look finished until the device writes it again.
  Put64(d + 8, physical);
  // The tail is set to the slot just re-armed. It moves only after the packet has been copied out,
  // because the device may then fill the buffer again.
  yolv_wr32(ZylYolvHw(adapter), kYolvRxTail + 4 * queue, index);
  uint32_t descriptors = q->descriptor_count / step;
  q->positions[kZylYolvNextToClean] = index + 1 == descriptors ? 0 : index + 1;
  return 0;
}

ZYL_STATUS ZylYolvReceiveDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                     void *flags) {
  return ZylYolvReceiveDataAndDescriptorOnQueue(adapter, queue, buffer, length, nullptr, flags);
}

// Counts the finished descriptors waiting from the next slot to clean, without taking or re-arming
// them, so a repeated call sees the same ones again. The result is written as four bytes to the
// caller.
ZYL_STATUS ZylYolvCheckCompletionsOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *out) {
  if (out == nullptr) return 1;
  ZylYolvQueue *q = RxQueue(adapter, queue);
  if (q == nullptr) return Unavailable();
  uint32_t step = ZylYolvRxDescriptorType(q) == 1 ? 2 : 1;
  uint32_t descriptors = q->descriptor_count / step;
  uint32_t index = q->positions[kZylYolvNextToClean], done = 0;
  // The bound ends the loop when every slot is finished; without it a completely filled ring would
  // be counted round and round.
  while (done < descriptors &&
         (Get64((uint8_t *)q->ring + index * step * kZylYolvDescriptorBytes + 8) & kRxDone) != 0) {
    ++done;
    index = index + 1 == descriptors ? 0 : index + 1;
  }
  // For a receive queue this position receives the count just made, not a slot number.
  q->positions[kZylYolvNextToUse] = done;
  memcpy(out, &done, sizeof done);
  return 0;
}

uint32_t ZylYolvGetCurrentTransmitQueue(ZYL_ADAPTER *adapter) { return ZylYolvInterface(adapter)->current_tx_queue; }
uint32_t ZylYolvGetCurrentReceiveQueue(ZYL_ADAPTER *adapter) { return ZylYolvInterface(adapter)->current_rx_queue; }
uint32_t ZylYolvGetTransmitQueueCount(ZYL_ADAPTER *adapter) { return ZylYolvInterface(adapter)->tx_queue_count; }
uint32_t ZylYolvGetReceiveQueueCount(ZYL_ADAPTER *adapter) { return ZylYolvInterface(adapter)->rx_queue_count; }

uint32_t ZylYolvGetSupportedResourceCalculationMethods(ZYL_ADAPTER *, uint8_t transmit) {
  return transmit ? 5u : 1u;  // transmit: descriptor and head write-back; receive: descriptor write-back
}

// Only records the choice, which the count and the send look up on each call. Head write-back is
// accepted for transmit alone; an unknown method returns 1 and leaves the earlier choice in place.
ZYL_STATUS ZylYolvSetResourceCalculationMethod(ZYL_ADAPTER *adapter, uint32_t method, uint8_t transmit) {
  const char *direction = transmit ? "transmit" : "receive";
  const char *name;
  if (method == 1)
    name = "descriptor writeback";
  else if (method == 0)
    name = "default";
  else if (method == kZylYolvHeadWriteback && transmit)
    name = "head writeback";
  else
    return 1;
  ZylMaskedDebugPrint(0x18, "Setting %s resource calculation method to %s\n", direction, name);
  if (transmit)
    adapter->TransmitCalculationMethod = method;
  else
    adapter->ReceiveCalculationMethod = method;
  return 0;
}
