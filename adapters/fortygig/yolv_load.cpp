// Transmit offloads and the VSI loopback context of the 40-gigabit module,
// the transmit waits, and packets loaded into a ring's host copy and handed
// to the hardware in one tail write.
#include <string.h>

#include "adapters/fortygig/yolv_osdep.h"
#include "adapters/fortygig/yolv_queue.h"
#include "adapters/fortygig/yolv_txrx.h"
#include "src/devicegen_i.h"

// Builds transmit descriptors and moves them to the hardware in two stages. Loading copies packets
// into pool buffers and writes descriptors to the queue's shadow ring, starting at the hardware
// tail; transmitting copies them from the same tail into the real ring and then advances it. The
// records in q->buffers tie a slot to its pool buffer, with a flag for loaded but not yet handed
// over. The wait routines look at the slot just before next-to-use, so transmitting must update
// that position. The offload helpers add fields to descriptor words by OR and expect the caller to
// supply words without stale bits.
static const char kSource[] = "..\\adapters\\module5\\yolv_load";

namespace {

// Offloads the caller asks for.
constexpr uint16_t kRequestSegmentation = 0x10, kRequestTcp = 0x20, kRequestSctp = 0x30;
constexpr uint16_t kRequestIpv4 = 0x1, kRequestIpv6 = 0x2;
// Data descriptor offload fields.
constexpr uint64_t kIpTypeV4 = 0x200, kIpTypeV4Checksum = 0x600, kIpTypeV6 = 0x400;
constexpr uint64_t kL4TypeUdp = 0x3000, kL4TypeTcp = 0x1000;
// Bit positions in the descriptor's second word. kFieldEnd is the first bit past the lengths and
// limits how wide they may be.
constexpr uint32_t kIpLengthShift = 23, kL4LengthShift = 30, kFieldEnd = 34;
// Context descriptor fields.
constexpr uint64_t kContextSegmentation = 1ull << 4;
constexpr uint32_t kContextSegmentShift = 30;
constexpr uint64_t kContextSegmentMask = 0x3FFFF;
constexpr uint64_t kContextSegmentFlag = 1ull << 60;
constexpr uint64_t kContextLoopback = 0x300;
constexpr uint32_t kContextVsiShift = 50;
constexpr uint32_t kTailReads = 20;

// Joins two configuration bytes with the low one first: 0x34 followed by 0x12 reads as 0x1234.
uint16_t Request(ZYL_ADAPTER *adapter, uint32_t at) {
  return (uint16_t)(adapter->ConfigurationBlock[at] | adapter->ConfigurationBlock[at + 1] << 8);
}

ZYL_STATUS NotImplemented() { return ZylStatus(kZylWordNotImplemented); }
ZYL_STATUS Unavailable() { return ZylStatus(kZylWordResourceUnavailable); }

// Null covers a missing queue array, an index past the count and a queue without a ring, so
// callers need this one test before using the queue.
ZylYolvQueue *TxQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  if (ai->tx_queues == nullptr || queue >= ai->tx_queue_count || ai->tx_queues[queue].ring == nullptr) return nullptr;
  return &ai->tx_queues[queue];
}

// The checksum fields, when the flags allow what the request asks.
ZYL_STATUS Checksums(ZYL_ADAPTER *adapter, uint32_t flags, uint64_t *w1) {
  uint16_t requested = Request(adapter, kZylYolvOffloadRequested);
  // One matching kind is enough. The value 0x30 is the bits 0x10 and 0x20 together, so the SCTP
  // test compares the whole value while the TCP and UDP tests look at a single bit.
  bool applies = ((flags & kYolvOffloadTcp) && (requested & kRequestSegmentation)) ||
                 ((flags & kYolvOffloadUdp) && (requested & kRequestTcp)) ||
                 ((flags & kYolvOffloadSctp) && (requested & kRequestSctp) == kRequestSctp) ||
                 ((flags & kYolvOffloadIp) && (requested & (kRequestIpv4 | kRequestIpv6)));
  if (!applies) return NotImplemented();
  if (w1 == nullptr) return 1;
  // Work is done on a copy, so a refusal above leaves the caller's word unchanged.
  uint64_t value = *w1 | kZylYolvTxFixed;
  if (Request(adapter, kZylYolvOffloadIpVersion) == 0)
    value |= kIpTypeV4;
  else
    value |= (flags & kYolvOffloadIp) ? kIpTypeV4Checksum : kIpTypeV6;
  uint16_t l4 = Request(adapter, kZylYolvOffloadL4Type);
  if (l4 == 0) value |= kL4TypeUdp;
  if (l4 == 1 || l4 == 2) value |= kL4TypeTcp;
  // Each length keeps only the bits that stay below the buffer size field.
  uint64_t ip = Request(adapter, kZylYolvOffloadIpHeaderLength) & ((1ull << (kFieldEnd - kIpLengthShift)) - 1);
  // Between bits 30 and 34 there is room for four bits: a length of 5 stays 5, and 20 would be cut
  // to 4.
  uint64_t l4len = Request(adapter, kZylYolvOffloadL4HeaderLength) & ((1ull << (kFieldEnd - kL4LengthShift)) - 1);
  value |= ip << kIpLengthShift | l4len << kL4LengthShift;
  *w1 = value;
  return 0;
}

// The last descriptor handed over is done: by the head write-back word
// reaching the tail, or by the descriptor's done type.
bool Done(ZYL_ADAPTER *adapter, ZylYolvQueue *q, uint32_t last, uint32_t tail) {
  // The write-back word is changed by the hardware behind the compiler's back, hence the volatile
  // read on every poll.
  if (ZylGetResourceCalculationMethod(adapter, 1) == kZylYolvHeadWriteback)
    return *(volatile uint32_t *)(uintptr_t)q->head_writeback == tail;
  // The type is in the second 8 bytes of the descriptor, so the address is the slot's start plus
  // 8.
  uint64_t w1 = ZylYolvGet64((uint8_t *)q->ring + last * kZylYolvDescriptorBytes + 8);
  return (w1 & kZylYolvTxTypeMask) == kZylYolvTxTypeDone;
}

}  // namespace

ZYL_STATUS _ZylYolvBuildOffloads(ZYL_ADAPTER *adapter, uint64_t *data_w1, uint8_t *context, bool *context_needed) {
  // What the caller switched on, not all the adapter could do.
  uint32_t flags = adapter->OffloadFlags;
  uint16_t requested = Request(adapter, kZylYolvOffloadRequested);
  // Both the adapter's switch and the packet's request must ask for segmentation; otherwise plain
  // checksums are tried below.
  if ((flags & kYolvOffloadSegmentation) && (requested & kRequestSegmentation)) {
    // Segmentation needs the checksums of the packet's own kinds: allow
    // them for this packet from its IP version and L4 type.
    if (Request(adapter, kZylYolvOffloadIpVersion) == 1) flags |= kYolvOffloadIp;
    // flags is a local copy, so the kinds added here do not change the adapter's own switches.
    switch (Request(adapter, kZylYolvOffloadL4Type)) {
      case 0: flags |= kYolvOffloadUdp; break;
      case 1: flags |= kYolvOffloadTcp; break;
      case 2: flags |= kYolvOffloadSctp; break;
      default: break;
    }
    // The data word is settled before the context is touched, so a refused checksum leaves both
    // descriptors as they were. Its reason is folded into status 1.
    if (context == nullptr || Checksums(adapter, flags, data_w1) != 0) return 1;
    uint64_t w1 = ZylYolvGet64(context + 8);
    // The segment size lands in bits 30 to 47 of the context word. It is held in 64 bits because
    // the shift would overflow 32.
    uint64_t segment = Request(adapter, kZylYolvOffloadSegmentation) & kContextSegmentMask;
    // The hardware tells a context descriptor by its type.
    w1 |= kZylYolvTxTypeContext | kContextSegmentation | segment << kContextSegmentShift | kContextSegmentFlag;
    ZylYolvPut64(context + 8, w1);
    *context_needed = true;
    return 0;
  }
  // context_needed is not written on this path, so the caller must set it to false beforehand.
  if ((flags & kYolvOffloadChecksums) == 0) return NotImplemented();
  return Checksums(adapter, flags, data_w1);
}

void _ZylYolvLoopbackContext(ZYL_ADAPTER *adapter, uint8_t *context) {
  uint64_t w1 = ZylYolvGet64(context + 8);
  // The VSI id is widened before the shift, since moving a 32-bit value by 50 is undefined. The OR
  // keeps existing bits, so the context should start out cleared.
  w1 |= kZylYolvTxTypeContext | kContextLoopback | (uint64_t)ZylYolvInterface(adapter)->main_vsi_seid << kContextVsiShift;
  ZylYolvPut64(context + 8, w1);
}

ZYL_STATUS ZylYolvTransmitDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *descriptor) {
  return ZylTransmitDataAndDescriptorOnQueue(adapter, queue, nullptr, 0, descriptor, nullptr);
}

// Polls about once a microsecond, up to waits times. With waits at 0 nothing is checked and the
// timeout status is returned.
ZYL_STATUS _ZylYolvWaitForCompletion(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t waits) {
  ZylYolvQueue *q = TxQueue(adapter, queue);
  if (q == nullptr) return Unavailable();
  uint32_t next = q->positions[kZylYolvNextToUse];
  // The slot before next-to-use is the last one handed over. In a ring of 512, next 0 wraps back
  // to 511.
  uint32_t last = next == 0 ? q->descriptor_count - 1 : next - 1;
  // Read once ahead of the loop, so in write-back mode the target stays fixed while polling.
  uint32_t tail = yolv_rd32(ZylYolvHw(adapter), kYolvTxTail + 4 * queue);
  for (uint32_t i = 0; i < waits; ++i) {
    if (Done(adapter, q, last, tail)) {
      uint32_t *buffers = (uint32_t *)q->buffers;
      // The packet's buffer goes back to the pool with its descriptor; a
      // loaded one has not been handed over.
      uint32_t index = buffers[last];
      // The record is cleared only if the release succeeds, so a buffer not given back stays on
      // record. Completion is reported either way.
      if (index != kZylYolvNoBuffer && !ZylYolvIsLoaded(index) &&
          _ZylReleaseTransmitBuffer(adapter, &index, queue) == 0)
        buffers[last] = kZylYolvNoBuffer;
      return 0;
    }
    ZylDelayMicroseconds(1);
  }
  return ZylStatus(kZylWordTransmitTimeout);
}

// A failed send returns its own status without waiting, since there would be no new descriptor to
// complete.
ZYL_STATUS ZylYolvTransmitDataAndWaitOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                             uint32_t waits, void *flags) {
  ZYL_STATUS status = ZylTransmitDataOnQueue(adapter, queue, data, length, flags);
  if (status != 0) return status;
  return _ZylYolvWaitForCompletion(adapter, queue, waits);
}

ZYL_STATUS ZylYolvTransmitDataAndDescriptorWaitOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                       uint32_t length, uint32_t waits, void *descriptor, void *flags) {
  ZYL_STATUS status = ZylTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, descriptor, flags);
  if (status != 0) return status;
  return _ZylYolvWaitForCompletion(adapter, queue, waits);
}

ZYL_STATUS ZylYolvLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *buffer, uint32_t total, uint32_t size,
                              uint32_t *count) {
  ZylYolvQueue *q = TxQueue(adapter, queue);
  // The size limit also protects the copy below, because one packet must fit one pool buffer.
  if (q == nullptr || buffer == nullptr || count == nullptr || size == 0 || size > kZylYolvBufferSize) return 1;
  // A trailing part is ignored: 1000 bytes at size 300 make 3 packets.
  uint32_t n = total / size;
  if (n == 0) return 1;
  uint32_t free = 0;
  // A failed count is treated as no room.
  if (ZylGetTransmitResourceCountOnQueue(adapter, queue, &free) != 0) free = 0;
  if (free == 0) return Unavailable();
  bool loopback = ZylYolvInterface(adapter)->tx_flag == 1;
  uint32_t slots = *count;
  // All ones asks for the whole ring to be loaded, whatever is free at the moment.
  if (slots == 0xFFFFFFFFu) {
    slots = q->descriptor_count;
  } else {
    if (slots > free) slots = free;
    // Loopback spends two slots per packet, context then data, so an odd count is rounded down: 7
    // becomes 6 slots and 3 packets.
    if (loopback) slots &= ~1u;
  }
  // Only packets that a data slot will carry take a buffer: a buffer taken
  // for a packet no slot uses would never come back.
  uint32_t dataSlots = loopback ? slots / 2 : slots;
  if (n > dataSlots) n = dataSlots;
  if (n == 0) {
    *count = 0;
    return 0;
  }
  uint32_t wanted = n, taken = 0;
  uint32_t *indexes = static_cast<uint32_t *>(ZylAllocateMemory(n * (uint32_t)sizeof(uint32_t), kSource, __LINE__));
  if (indexes == nullptr) return ZylStatus(kZylWordAllocationFailed);
  const uint8_t *packets = static_cast<const uint8_t *>(buffer);
  // Running out of buffers ends the loop early, and the packets copied so far are still used. The
  // 64-bit product keeps the offset from wrapping for large inputs.
  for (; taken < n; ++taken) {
    uint32_t index = _ZylAcquireTransmitBuffer(adapter, queue);
    if (index == kZylYolvNoBuffer) break;
    indexes[taken] = index;
    memcpy(adapter->TransmitBufferPool.Entries[index].Buffer, packets + (uint64_t)taken * size, size);
  }
  if (taken < wanted) {
    if (taken == 0) {
      ZylMaskedDebugPrint(kYolvDebugTraffic, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                          taken, wanted);
      ZylFreeMemory(indexes, kSource, __LINE__);
      return Unavailable();
    }
    ZylMaskedDebugPrint(kYolvDebugTraffic,
                        "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer "
                        "will be transmited\n",
                        taken, wanted);
  }
  // Loading begins at the slot where the transmit routine will begin copying, so the tail must not
  // move between the two. The modulo keeps an odd reading inside the arrays.
  uint32_t slot = yolv_rd32(ZylYolvHw(adapter), kYolvTxTail + 4 * queue) % q->descriptor_count;
  uint32_t *records = (uint32_t *)q->buffers;
  uint32_t used = 0;
  for (uint32_t i = 0; i < slots; ++i) {
    uint8_t *d = (uint8_t *)q->shadow + slot * kZylYolvDescriptorBytes;
    // Cleared first because the loopback helper merges its bits into what is there.
    memset(d, 0, kZylYolvDescriptorBytes);
    // A slot loaded again gives back the buffer of its earlier load.
    ZylYolvReplaceLoaded(adapter, &records[slot], queue);
    // The pairing follows i, not the slot number, so the first descriptor at the tail is a context
    // wherever the tail stands.
    if (loopback && i % 2 == 0) {
      _ZylYolvLoopbackContext(adapter, d);
      records[slot] = kZylYolvNoBuffer;
    } else {
      // Packets repeat until the slots are full: 3 packets over 8 slots go out as 0, 1, 2, 0, 1,
      // 2, 0, 1.
      uint32_t packet = used % taken;
      uint32_t index = indexes[packet];
      ZylMaskedDebugPrint(kYolvDebugTraffic, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                          packet * size, slot, size);
      ZylYolvPut64(d, adapter->TransmitBufferPool.Entries[index].Physical);
      ZylYolvPut64(d + 8, kZylYolvTxEndOfPacket | kZylYolvTxReportStatus | kZylYolvTxFixed |
                              (uint64_t)(size & kZylYolvTxSizeMask) << kZylYolvTxSizeShift);
      // The first use of a buffer is covered by its acquisition. Repeats take a further reference,
      // so that one slot's release does not free a buffer other slots still point to.
      if (used >= taken) _ZylReferenceTransmitBuffer(adapter, index, queue);
      // The flag keeps the wait routine from releasing this buffer before its descriptor reaches
      // the ring.
      records[slot] = index | kZylYolvLoadedBuffer;
      ++used;
    }
    slot = slot + 1 == q->descriptor_count ? 0 : slot + 1;
  }
  ZylFreeMemory(indexes, kSource, __LINE__);
  *count = slots;
  return 0;
}

ZYL_STATUS ZylYolvLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *buffer, uint32_t total,
                                         uint32_t size, void *out) {
  ZylYolvQueue *q = TxQueue(adapter, queue);
  if (q == nullptr || out == nullptr) return 1;
  uint32_t count = 0;
  // out is both input and output: the wanted count on entry and the count handed over on success.
  memcpy(&count, out, sizeof count);
  ZYL_STATUS status;
  // With a buffer the packets are loaded first; with null, descriptors loaded by an earlier call
  // are sent, limited to the free count.
  if (buffer != nullptr) {
    status = ZylLoadPackets(adapter, queue, buffer, total, size, &count);
    ZylMaskedDebugPrint(kYolvDebugTraffic, "Packet Count from ZylLoadPackets = %d\n", count);
  } else {
    uint32_t free = 0;
    status = ZylYolvGetTransmitDescriptorCountOnQueue(adapter, queue, &free);
    if (count > free) count = free;
    ZylMaskedDebugPrint(kYolvDebugTraffic, "Packet Count = %d\n", count);
  }
  if (status != 0) return status;
  // One slot is held back. Advancing by all 512 slots of a ring would bring the tail back to its
  // old value, as if nothing had been added.
  if (count >= q->descriptor_count) count = q->descriptor_count - 1;
  yolv_hw *hw = ZylYolvHw(adapter);
  uint32_t tail = yolv_rd32(hw, kYolvTxTail + 4 * queue);
  // An out-of-range tail is read again up to 20 times, and if it stays so the call gives up before
  // copying outside the ring.
  for (uint32_t i = 0; i < kTailReads && tail >= q->descriptor_count; ++i) {
    ZylMaskedDebugPrint(0x800000, "Index was invalid at %d re-reading Tail Offset\n", tail);
    tail = yolv_rd32(hw, kYolvTxTail + 4 * queue);
  }
  if (tail >= q->descriptor_count) return Unavailable();
  uint32_t slot = tail;
  uint32_t *records = (uint32_t *)q->buffers;
  for (uint32_t i = 0; i < count; ++i) {
    memcpy((uint8_t *)q->ring + slot * kZylYolvDescriptorBytes, (uint8_t *)q->shadow + slot * kZylYolvDescriptorBytes,
           kZylYolvDescriptorBytes);
    // Handed over: from now on the ring's descriptor there is this frame's.
    if (records[slot] != kZylYolvNoBuffer) records[slot] &= ~kZylYolvLoadedBuffer;
    slot = slot + 1 == q->descriptor_count ? 0 : slot + 1;
  }
  // The tail moves after the last descriptor is copied, because the hardware may fetch up to it at
  // once. Next-to-use follows so that a wait finds the right slot.
  yolv_wr32(hw, kYolvTxTail + 4 * queue, slot);
  q->positions[kZylYolvNextToUse] = slot;
  memcpy(out, &count, sizeof count);
  return 0;
}
