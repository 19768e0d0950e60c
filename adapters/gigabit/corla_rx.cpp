// Receive: frames taken out of a queue's ring, the written-back descriptor
// decoded into the caller's flags, the descriptor given back to the device,
// and completed descriptors counted.
#include <string.h>

#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"

namespace {

// Takes received frames out of a ring one descriptor at a time. NextToClean in the queue record is
// the shared cursor: receiving decodes the descriptor there, copies the frame and then recycles
// the descriptor, which rewrites it, moves the tail register and advances the cursor. Counting
// walks forward from the same cursor without moving it. Recycling has to come last, since it gives
// the buffer back to the device.
constexpr uint32_t kMethodHeadTail = 2;
constexpr uint32_t kFlagEndOfPacket = 1u << 0;
constexpr uint32_t kCodeNotEnabled = 0x2033;
// The caller's flags: the decoded checksum and packet kinds, and where the
// packet information values land.
constexpr uint32_t kFlagChecksumA = 0x10000, kFlagChecksumB = 0x20000, kFlagChecksumC = 0x40000;
constexpr uint32_t kFlagKindA = 0x1000, kFlagKindB = 0x2000, kFlagKindC = 0x4000;
constexpr uint32_t kFlagInfoYamsiBShift = 20, kFlagInfoLaterShift = 23;

ZYL_STATUS Unavailable() { return ZylStatusResourceUnavailable(); }
ZYL_STATUS NotEnabled() { return ZylStatusOf(kCodeNotEnabled, "Feature not enabled in HW"); }

// Goes through memcpy because the descriptor is a byte array with no promised alignment for a
// 32-bit read.
uint32_t Word(const uint8_t *d, int i) {
  uint32_t w = 0;
  memcpy(&w, d + 4 * i, 4);
  return w;
}

// The legacy error byte and the typed descriptors' error bits land in the
// same flag bits.
uint32_t LegacyErrors(uint32_t errors) { return (errors & QUON_RXD_ERR_LOW) << 1 | (errors & QUON_RXD_ERR_HIGH); }
// The shift up by one keeps bit 0 free, which the caller's flags use for end of packet.
uint32_t TypedErrors(uint32_t d2) {
  return ((d2 >> QUON_RXD_EXT_ERRORS_SHIFT) & QUON_RXD_ERR_LOW) << 1 |
         ((d2 >> QUON_RXD_EXT_ERR_HIGH_SHIFT) & QUON_RXD_EXT_ERR_HIGH_MASK) << 4;
}

// Adds one checksum flag when the descriptor says the check was made. Kind A is tested before kind
// B, and neither gives the default flag. Otherwise flags stays untouched and the not-enabled
// status tells the caller to try PacketTypeDecode.
ZYL_STATUS ChecksumDecode(const ZylCorlaMacRow &row, const uint8_t *d, uint32_t *flags) {
  uint32_t d0 = Word(d, 0), d2 = Word(d, 2);
  if (row.rxCheckedKind && (d2 & QUON_RXD_EXT_CHECKED_YAMSI_B) && (d0 & QUON_RXD_INFO_CSUM_YAMSI_B)) {
    *flags |= (d2 & QUON_RXD_EXT_KIND_A) ? kFlagChecksumB : (d2 & QUON_RXD_EXT_KIND_B) ? kFlagChecksumC : kFlagChecksumA;
    return 0;
  }
  return NotEnabled();
}

ZYL_STATUS PacketTypeDecode(const ZylCorlaMacRow &row, const uint8_t *d, uint32_t *flags) {
  uint32_t d0 = Word(d, 0), d2 = Word(d, 2);
  if (row.rxCheckedKind && (d2 & QUON_RXD_EXT_CHECKED_YAMSI_B)) {
    *flags |= (d2 & QUON_RXD_EXT_KIND_A) ? kFlagKindB : (d2 & QUON_RXD_EXT_KIND_B) ? kFlagKindC : kFlagKindA;
    return 0;
  }
  // The second source is a value field: zero gives kind A, a value with the low bits set gives
  // kind B, and the rest give kind C.
  if (row.rxPacketKindField && (d0 & QUON_RXD_INFO_VALID_PELK8)) {
    *flags |= (d0 & QUON_RXD_INFO_VALUE_PELK8_MASK) == 0 ? kFlagKindA
              : (d0 & QUON_RXD_INFO_VALUE_PELK8_LOW)     ? kFlagKindB
                                                         : kFlagKindC;
    return 0;
  }
  return NotEnabled();
}

}  // namespace

// Gives descriptor i back to the device and makes the one after it the next to read. An unknown
// queue, a missing ring or an index past the end is ignored without a report.
void _ZylCorlaRecycleReceiveDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t i) {
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || i >= q->Count) return;
  uint8_t *d = q->Ring + i * kZylCorlaDescriptorBytes;
  // The written-back descriptor is saved first, because the lines below overwrite it.
  memcpy(q->History + i * kZylCorlaDescriptorBytes, d, kZylCorlaDescriptorBytes);
  uint64_t address = q->Buffers != nullptr && i < q->BufferCount ? q->BufferPhysical[i] : 0;
  uint64_t zero = 0;
  if (ZylCorlaMacRowOf(adapter->MacType).advancedDescriptors && q->DescriptorType != 0) {
    ZylMaskedDebugPrint(kZylDebugPacket, "Setting desc %d buffer address to 0x%08x'%08x\n", (int)i,
                        (uint32_t)(address >> 32), (uint32_t)address);
    // The address goes into both halves, which also replaces the status words the device wrote.
    memcpy(d, &address, 8);
    memcpy(d + 8, &address, 8);
  } else {
    // The second half holds the done bit, so it must be cleared or the descriptor would look
    // complete on the next pass. Type 1 also needs its address restored, because the device writes
    // its results over the first half.
    memcpy(d + 8, &zero, 8);
    if (q->DescriptorType == 1) memcpy(d, &address, 8);
  }
  // The tail write hands the descriptor over, so its memory has to be complete before this line.
  quon_write_reg(_ZylCorlaHw(adapter), q->TailRegister, i);
  // With 256 descriptors, index 255 is followed by 0.
  q->NextToClean = i + 1 == q->Count ? 0 : i + 1;
}

// Takes the next finished frame, or returns the unavailable status when the device has not
// completed the descriptor. In that case nothing is consumed and the call can be repeated. The
// buffer, descriptor and flags outputs may each be null.
ZYL_STATUS ZylCorlaReceiveDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                            void *descriptor, void *flagsOut) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || q->Count == 0) return Unavailable();
  uint32_t i = q->NextToClean % q->Count;
  uint8_t d[kZylCorlaDescriptorBytes];
  // All decoding works on this one copy, as the device may still be writing to the ring.
  memcpy(d, q->Ring + i * kZylCorlaDescriptorBytes, sizeof(d));
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  uint32_t flags = 0;
  // The flags go in as well as out: the caller's bits stay when the descriptor is not the last of
  // its packet and nothing below resets them.
  if (flagsOut != nullptr) memcpy(&flags, flagsOut, sizeof(flags));
  bool done;
  uint32_t packet;
  uint32_t d2 = Word(d, 2), d3 = Word(d, 3);
  // Types other than 1 use the legacy layout, with length in word 2 and status in word 3; type 1
  // has status in word 2 and length in word 3.
  if (q->DescriptorType != 1) {
    uint32_t status = d3 & QUON_RXD_STATUS_MASK, errors = (d3 >> QUON_RXD_ERRORS_SHIFT) & QUON_RXD_STATUS_MASK;
    packet = d2 & QUON_RXD_LENGTH_MASK;
    done = (status & QUON_RXD_STAT_DD) != 0;
    if (done && flagsOut != nullptr) {
      if (status & QUON_RXD_STAT_EOP) {
        flags = kFlagEndOfPacket | LegacyErrors(errors);
        ZylMaskedDebugPrint(kZylDebugPacket, "Legacy Descriptor Rx Error byte = 0x%08x\n", errors);
      }
      if (status & QUON_RXD_STAT_VP) {
        flags |= d3 & QUON_RXD_VLAN_MASK;
        ZylMaskedDebugPrint(kZylDebugPacket, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", d3 >> QUON_RXD_VLAN_SHIFT);
      }
    }
  } else {
    done = (d2 & QUON_RXD_STAT_DD) != 0;
    packet = d3 & QUON_RXD_LENGTH_MASK;
    if (done && flagsOut != nullptr) {
      // The last descriptor of a packet starts the flags afresh. On an earlier one the advanced
      // controllers keep the caller's flags and the others reset them to zero.
      if (d2 & QUON_RXD_STAT_EOP)
        flags = kFlagEndOfPacket | TypedErrors(d2);
      else if (!row.advancedDescriptors)
        flags = 0;
      if (flags & kFlagEndOfPacket) {
        // The packet kind is a fallback for when no checksum result was decoded. If both fail, the
        // flags simply carry no kind.
        if (ChecksumDecode(row, d, &flags) != 0) PacketTypeDecode(row, d, &flags);
      }
      uint32_t d0 = Word(d, 0);
      if (row.rxInfoField && (d0 & QUON_RXD_INFO_VALID_YAMSI_B))
        flags |= ((d0 >> QUON_RXD_INFO_VALUE_YAMSI_B_SHIFT) & QUON_RXD_INFO_VALUE_YAMSI_B_MASK) << kFlagInfoYamsiBShift;
      if (row.rxLaterInfo && (d0 & QUON_RXD_INFO_VALUE_LATER_MASK) != 0)
        flags |= (d0 & QUON_RXD_INFO_VALUE_LATER_MASK) << kFlagInfoLaterShift;
    }
    if (done && row.rxLaterInfo) memcpy(adapter->ReceiveParameters, d + 4, 4);
  }
  if (!done) {
    ZylMaskedDebugPrint(kZylDebugPacket, "ZylCorlaReceiveDataAndDescriptor: Resource not available\n");
    ZylMaskedDebugPrint(kZylDebugPacket, "Descriptor:\n");
    ZylMaskedDebugPrint(kZylDebugPacket, "  Buffer Address: %08X'%08X\n", Word(d, 1), Word(d, 0));
    ZylMaskedDebugPrint(kZylDebugPacket, "  Length: 0x%X\n", packet);
    bool legacy = q->DescriptorType != 1;
    ZylMaskedDebugPrint(kZylDebugPacket, "  Status: 0x%X\n", legacy ? d3 & QUON_RXD_STATUS_MASK : d2 & QUON_RXD_STATUS_MASK);
    ZylMaskedDebugPrint(kZylDebugPacket, "  Errors: 0x%X\n",
                        legacy ? (d3 >> QUON_RXD_ERRORS_SHIFT) & QUON_RXD_STATUS_MASK : d2 >> QUON_RXD_EXT_ERRORS_SHIFT);
    uint64_t physical = q->RingPhysical + (uint64_t)i * kZylCorlaDescriptorBytes;
    ZylMaskedDebugPrint(kZylDebugPacket, "Descriptor V-Address: %08X\n",
                        (uint32_t)(uintptr_t)(q->Ring + i * kZylCorlaDescriptorBytes));
    ZylMaskedDebugPrint(kZylDebugPacket, "Descriptor Physical:  %08X\n", (uint32_t)physical);
    return Unavailable();
  }
  if (flagsOut != nullptr) memcpy(flagsOut, &flags, sizeof(flags));
  // Without a buffer or with a length of 0 the frame is dropped: nothing is copied, yet the
  // descriptor is still recycled below.
  if (buffer != nullptr && length != nullptr && *length != 0) {
    // The descriptor's length is the device's word: never copy past the
    // receive buffer, whatever it says.
    uint32_t copy = *length < packet ? *length : packet;
    // The smallest of three sizes wins: room for 1514 bytes and a frame of 60 copies 60. What does
    // not fit is lost, because the descriptor is given back.
    uint32_t room = _ZylCorlaBufferBytes();
    if (copy > room) copy = room;
    *length = copy;
    const uint8_t *from = q->Buffers != nullptr && i < q->BufferCount ? q->Buffers[i] : nullptr;
    if (from != nullptr)
      memcpy(buffer, from, copy);
    else
      *length = 0;
    uint64_t physical = q->BufferPhysical != nullptr && i < q->BufferCount ? q->BufferPhysical[i] : 0;
    ZylMaskedDebugPrint(kZylDebugPacket, "%d) Length of packet = %d\n", (int)i, (int)packet);
    ZylMaskedDebugPrint(kZylDebugPacket, "%d) Buffer Address: %08X'%08X\n", (int)i, Word(d, 1), Word(d, 0));
    ZylMaskedDebugPrint(kZylDebugPacket, "%d) RX Ctrls Buffer Address: %08X'%08X\n", (int)i, (uint32_t)(physical >> 32),
                        (uint32_t)physical);
  }
  if (descriptor != nullptr) memcpy(descriptor, d, sizeof(d));
  _ZylCorlaRecycleReceiveDescriptor(adapter, queue, i);
  return 0;
}

ZYL_STATUS _ZylCorlaReceiveDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                       void *flags) {
  return ZylCorlaReceiveDataAndDescriptor(adapter, queue, buffer, length, nullptr, flags);
}

// Counts finished descriptors from the cursor up to the first unfinished one. The limit ends the
// loop when the whole ring is done, so a limit of Count visits each descriptor once.
uint32_t _ZylCorlaCountDoneReceiveDescriptors(const ZylCorlaRxQueue *q, uint32_t limit) {
  if (q == nullptr || q->Ring == nullptr || q->Count == 0) return 0;
  uint32_t count = 0;
  for (uint32_t i = q->NextToClean % q->Count; count < limit; i = (i + 1) % q->Count) {
    const uint8_t *d = q->Ring + i * kZylCorlaDescriptorBytes;
    uint32_t status = q->DescriptorType == 1 ? Word(d, 2) : Word(d, 3);
    if ((status & QUON_RXD_STAT_DD) == 0) break;
    ++count;
  }
  return count;
}

// The descriptor just behind the cursor, wrapping at the start: with 8 descriptors and the cursor
// at 0 it is 7. A missing or empty queue gives 0.
uint32_t _ZylCorlaLastGivenReceiveDescriptor(const ZylCorlaRxQueue *q) {
  if (q == nullptr || q->Count == 0) return 0;
  uint32_t next = q->NextToClean % q->Count;
  return next == 0 ? q->Count - 1 : next - 1;
}

ZYL_STATUS ZylCorlaCheckCompletionsOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *countOut) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || q->Count == 0) return Unavailable();
  uint32_t count = 0;
  if (adapter->ReceiveCalculationMethod == kMethodHeadTail) {
    uint32_t head = quon_read_reg(_ZylCorlaHw(adapter), q->HeadRegister) % q->Count;
    uint32_t tail = quon_read_reg(_ZylCorlaHw(adapter), q->TailRegister) % q->Count;
    count = tail < head ? head - tail : q->Count - (tail - head);
  } else {
    count = _ZylCorlaCountDoneReceiveDescriptors(q, q->Count);
  }
  // The count is kept in the record even when countOut is null and the call then reports an
  // invalid parameter.
  q->ReadyCount = count;
  if (countOut == nullptr) return kZylInvalidParameter;
  memcpy(countOut, &count, sizeof(count));
  return 0;
}

ZYL_STATUS ZylCorlaCheckCompletions(ZYL_ADAPTER *adapter, uint32_t *count) {
  return ZylCorlaCheckCompletionsOnQueue(adapter, ZylGetCurrentReceiveQueue(adapter), count);
}

// Returns the buffer of the next descriptor without checking that a frame has arrived. Once that
// descriptor is recycled, the device may write to the buffer again.
void *_ZylCorlaGetReceiveBufferAddress(ZYL_ADAPTER *adapter, uint32_t queue) {
  if (queue == kZylCorlaAllQueues) queue = ZylGetCurrentReceiveQueue(adapter);
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, queue);
  if (q == nullptr || q->Buffers == nullptr || q->Count == 0) return nullptr;
  return q->Buffers[q->NextToClean % q->Count];
}

// Skips the next descriptor without copying its frame or looking at its done bit. The all-queues
// value stands for the current queue here.
ZYL_STATUS _ZylCorlaRecycleNextReceiveDescriptor(ZYL_ADAPTER *adapter, uint32_t queue) {
  if (queue == kZylCorlaAllQueues) queue = ZylGetCurrentReceiveQueue(adapter);
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, queue);
  if (q == nullptr) return kZylInvalidParameter;
  // An empty ring is left alone and still reports success; the test also keeps the remainder from
  // dividing by zero.
  if (q->Count != 0) _ZylCorlaRecycleReceiveDescriptor(adapter, queue, q->NextToClean % q->Count);
  return 0;
}
