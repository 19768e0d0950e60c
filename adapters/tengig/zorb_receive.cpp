// Taking received frames out of a receive ring: the descriptor's status and
// errors turned into the layer's receive flags, the frame copied out, the
// descriptor given back, and the count of completed descriptors.
#include <string.h>

#include "adapters/tengig/zorb_data.h"

namespace {

constexpr uint32_t kTraceRev0 = kZylDebugErrors | kZylDebugSetup;
constexpr uint32_t kTraceSecurity = kZylDebugFeature | kZylDebugPacket;
// Any other method makes CheckCompletions walk the done bits from q->Next instead of reading the
// head and tail registers.
constexpr uint32_t kMethodHeadTail = 2;

// Legacy write-back: status in dword 3 bits 7:0, errors in bits 15:8.
constexpr uint32_t kLegacyEndOfPacket = 1u << 1;
constexpr uint32_t kLegacyVlan = 1u << 3;
// Advanced write-back: status and errors in dword 2, length in dword 3.
constexpr uint32_t kAdvancedEndOfPacket = 1u << 1;
constexpr uint32_t kAdvancedFilterMatch = 1u << 2;
constexpr uint32_t kAdvancedSecurityDone = 1u << 17;
constexpr uint32_t kAdvancedSecurityErrorShift = 27;
// Tested in dword 0. A secured frame with neither bit set falls through to
// _ZylZorbGetSecurityReceiveStatus.
constexpr uint32_t kAdvancedIpsecKinds = (1u << 12) | (1u << 13);
constexpr uint32_t kAdvancedRssTypeMask = 0xF;
constexpr uint32_t kAdvancedEtherTypeValid = 1u << 15;
constexpr uint32_t kAdvancedEtherTypeShift = 4;

constexpr uint32_t kFlagEndOfPacket = 1u << 0;
// Shifted left by the two-bit error code, so codes 0 to 3 give 0x10000, 0x20000, 0x40000 and
// 0x80000. Code 0 sets a bit too, which tells a checked frame from one never checked.
constexpr uint32_t kFlagIpsecBase = 0x10000;
constexpr uint32_t kFlagSecurityBase = 0x1000;
// The four-bit RSS type lands in flag bits 26:23, just above the three EtherType bits at 22:20.
constexpr uint32_t kFlagRssShift = 23;
constexpr uint32_t kFlagEtherTypeShift = 20;
constexpr uint32_t kVirtualReceivedDescriptors = 58;
constexpr uint32_t kVirtualReceivedBytes = 62;
constexpr uint32_t kVirtualReceivedBytesCopy = 79;

// Error bit n of the descriptor gives flag bit kErrorFlag[n] (0: not reported).
constexpr uint32_t kErrorFlag[8] = {1u << 1, 1u << 8, 0, 1u << 9, 1u << 10, 1u << 11, 1u << 5, 1u << 6};

// A range test: it depends on the order of the MAC type values, so a type numbered between these
// two gets the offload decoding as well.
bool HasSecurityOffloads(ZYL_ADAPTER *adapter) {
  return adapter->MacType >= kZylZorbMacHamli && adapter->MacType <= kZylZorbMacCundo;
}

// The descriptor's raw words, then its status word.
void PrintRaw(const ZylZorbDescriptor *d) {
  ZylMaskedDebugPrint(kTraceSecurity, "RxDescriptor: \n");
  ZylMaskedDebugPrint(kTraceSecurity, "LowPart: %08X, %08X\n", d->Dword[1], d->Dword[0]);
  ZylMaskedDebugPrint(kTraceSecurity, "HighPart: %08X, %08X\n", d->Dword[3], d->Dword[2]);
  ZylMaskedDebugPrint(kZylDebugFeature, "StatusError = %08X\n", d->Dword[2]);
}

// Bits 28:27 of dword 2 are also bits 4:3 of the error byte passed to ZylZorbReceiveFlags. Code 1
// therefore sets flag bit 9 there as well, and code 2 sets flag bit 10.
uint32_t SecurityErrorCode(const ZylZorbDescriptor *d) { return (d->Dword[2] >> kAdvancedSecurityErrorShift) & 3; }
bool Secured(const ZylZorbDescriptor *d) { return (d->Dword[2] & kAdvancedSecurityDone) != 0; }

// An IPsec frame the controller checked: its error code; false for any other.
bool _ZylZorbGetIpsecReceiveStatus(const ZylZorbDescriptor *d, uint32_t *flags) {
  // On false the flags are untouched, which lets AdvancedFlags try the other security decoding
  // next.
  if (!Secured(d) || (d->Dword[0] & kAdvancedIpsecKinds) == 0) return false;
  *flags |= kFlagIpsecBase << SecurityErrorCode(d);
  return true;
}

void _ZylZorbGetSecurityReceiveStatus(const ZylZorbDescriptor *d, uint32_t *flags) {
  if (!Secured(d)) return;
  PrintRaw(d);
  *flags |= kFlagSecurityBase << SecurityErrorCode(d);
}

void _ZylZorbGetRssReceiveStatus(ZYL_ADAPTER *adapter, const ZylZorbDescriptor *d, uint32_t *flags) {
  // Type 0 means no hash was reported: the flags and the hash stored for an earlier frame both
  // stay as they are.
  if ((d->Dword[0] & kAdvancedRssTypeMask) == 0) return;
  *flags |= (d->Dword[0] & kAdvancedRssTypeMask) << kFlagRssShift;
  ZylZorbSetLastReceiveHash(adapter, d->Dword[1]);
}

// Adds to the flags already worked out from status and errors. A secured frame gets either the
// IPsec bits or the other security bits, not both.
uint32_t AdvancedFlags(ZYL_ADAPTER *adapter, const ZylZorbDescriptor *d, uint32_t flags) {
  if (HasSecurityOffloads(adapter)) {
    if (!_ZylZorbGetIpsecReceiveStatus(d, &flags)) _ZylZorbGetSecurityReceiveStatus(d, &flags);
    _ZylZorbGetRssReceiveStatus(adapter, d, &flags);
  }
  // A frame the flow filters let through unmatched is shown whole.
  if ((adapter->OffloadFlags & kZylZorbOffloadFlowFilters) != 0 && (d->Dword[2] & kAdvancedFilterMatch) == 0) PrintRaw(d);
  return flags;
}

// The descriptor as the revision-0 receive took it, complemented back.
void PrintRev0Descriptor(uint32_t queue, const ZylZorbDescriptor *d) {
  // Expects the receive's working copy, which is already plain. Passing the ring's own words would
  // print them inverted.
  ZylMaskedDebugPrint(kZylDebugPacket, "Receive Descriptor (Queue %X):\n", queue);
  ZylMaskedDebugPrint(kZylDebugPacket, "  Lower (Buffer Address): %08X'%08X\n", d->Dword[1], d->Dword[0]);
  ZylMaskedDebugPrint(kZylDebugPacket, "  Upper: %08X'%08X\n", d->Dword[3], d->Dword[2]);
}

// Gives descriptor i back to the hardware in read form; the tail then trails
// the next descriptor to clean by one.
void Recycle(ZYL_ADAPTER *adapter, ZylZorbRxQueue *q, uint32_t i, bool rev0) {
  ZylZorbDescriptor local;
  const ZylZorbDescriptor *d = ZylZorbReadDescriptor(q->Ring, i, &local);
  // Saved before the write-back is overwritten, in the form the ring holds: on revision 0 that can
  // still be the complement.
  q->History[i] = *d;
  ZylZorbDescriptor back = *d;
  // Clears the old status and length. A legacy descriptor left with its done bit would be taken as
  // a new frame on the next lap.
  back.Dword[2] = 0;
  back.Dword[3] = 0;
  if (q->DescriptorType == kZorbDescriptorAdvanced) {
    // The advanced write-back replaces the address in dwords 0 and 1 with packet type and hash, so
    // it is restored from BufferPhysical. The legacy layout relies on the address still being
    // there.
    ZylZorbSetQword0(&back, q->BufferPhysical[i]);
    back.Dword[2] = (uint32_t)q->BufferPhysical[i];
    back.Dword[3] = (uint32_t)(q->BufferPhysical[i] >> 32);
  }
  if (rev0) {
    // The stored address is already inverted: rebuild it from the buffer,
    // or inverting the whole descriptor would hand the hardware a plain one.
    ZylZorbSetQword0(&back, q->BufferPhysical[i]);
    ZylZorbComplement(&back);
  }
  // The descriptor must be complete in the ring before the tail write below, which hands it to the
  // controller.
  ZylZorbWriteDescriptor(q->Ring, i, &back);
  (void)ZylWriteMacRegister32(adapter, q->TailRegister, i);
  // Wraps at the end of the ring: with 8 descriptors, recycling number 7 writes tail 7 and sets
  // Next to 0.
  q->Next = i + 1 == q->DescriptorCount ? 0 : i + 1;
}

void _ZylZorbRecycleReceiveDescriptor(ZYL_ADAPTER *adapter, ZylZorbRxQueue *q, uint32_t i) {
  Recycle(adapter, q, i, false);
}

// A virtual function's ring is recycled as the physical function's is.
void _ZylZorbVirtRecycleReceiveDescriptor(ZYL_ADAPTER *adapter, ZylZorbRxQueue *q, uint32_t i) {
  Recycle(adapter, q, i, false);
}

void _ZylZorbGorsiRev0RecycleReceiveDescriptor(ZYL_ADAPTER *adapter, ZylZorbRxQueue *q, uint32_t i) {
  Recycle(adapter, q, i, true);
}

ZYL_STATUS _ZylZorbReceiveData(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length, void *flags) {
  return ZylReceiveDataAndDescriptorOnQueue(adapter, queue, buffer, length, nullptr, flags);
}

}  // namespace

// Works back from Next to the tail Recycle last wrote: with 8 descriptors, Next 3 gives 2 and Next
// 0 gives 7. The same holds after set-up, where Next is 0 and the tail is the last descriptor.
uint32_t ZylZorbReceiveTail(const ZylZorbRxQueue *q) { return (q->Next == 0 ? q->DescriptorCount : q->Next) - 1; }

uint32_t ZylZorbReceiveFlags(uint32_t status, uint32_t errors, bool endOfPacket) {
  (void)status;
  // Errors count only on a frame's last descriptor; on earlier ones the result is 0 whatever the
  // error bits say.
  if (!endOfPacket) return 0;
  uint32_t flags = kFlagEndOfPacket;
  // Errors 0x81 set flag bits 1 and 6, which with end-of-packet gives 0x43. Error bit 2 maps to 0
  // and adds nothing.
  for (uint32_t bit = 0; bit < 8; ++bit)
    if ((errors & (1u << bit)) != 0) flags |= kErrorFlag[bit];
  return flags;
}

ZYL_STATUS ZylZorbReceiveDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                           void *descriptor, void *flagsOut) {
  ZylMaskedDebugPrint(kZylDebugPacket, "In ZylReceiveDataAndDescriptorOnQueue function (RX Queue = %X)\n", queue);
  return ZylZorbReceive(adapter, queue, buffer, length, descriptor, flagsOut, false);
}

ZYL_STATUS ZylZorbReceive(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length, void *descriptor,
                          void *flagsOut, bool rev0) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || q->Buffers == nullptr) return ZylStatusResourceUnavailable();
  const uint32_t i = q->Next;
  ZylZorbDescriptor local;
  // Work goes on in a private copy, so inverting it leaves the ring as it was; Recycle reads the
  // ring again for itself.
  ZylZorbDescriptor copy = *ZylZorbReadDescriptor(q->Ring, i, &local);
  // Tested rather than assumed, because inverting a descriptor that is already plain would spoil
  // it.
  if (rev0 && ZylZorbIsComplemented(&copy)) {
    ZylMaskedDebugPrint(kTraceRev0, "Inverting RX descriptor because buffer address starting in FF detected.");
    ZylZorbComplement(&copy);
  }
  const ZylZorbDescriptor *d = &copy;
  bool done = false;
  uint32_t frame = 0, flags = 0;
  if (q->DescriptorType == kZorbDescriptorLegacy) {
    done = (d->Dword[3] & kZorbDone) != 0;
    frame = d->Dword[2] & kZorbLengthMask;
    // Dword 3 of 0x102 has status 0x02 and errors 0x01, giving flags 0x3: end of packet plus error
    // flag bit 1.
    flags = ZylZorbReceiveFlags(d->Dword[3] & 0xFF, (d->Dword[3] >> 8) & 0xFF, (d->Dword[3] & kLegacyEndOfPacket) != 0);
    if ((d->Dword[3] & kLegacyVlan) != 0) {
      flags |= d->Dword[3] & kZorbLegacyVlanTagMask;
      ZylMaskedDebugPrint(kZylDebugPacket, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", d->Dword[3] >> 16);
    }
  } else {
    done = (d->Dword[2] & kZorbDone) != 0;
    frame = d->Dword[3] & kZorbLengthMask;
    flags = ZylZorbReceiveFlags(d->Dword[2] & 0xFF, d->Dword[2] >> 24, (d->Dword[2] & kAdvancedEndOfPacket) != 0);
    // Skipped when the caller wants no flags, and then the last receive hash is not updated
    // either.
    if (!rev0 && flagsOut != nullptr && (flags & kFlagEndOfPacket) != 0)
      flags = AdvancedFlags(adapter, d, flags);
    // Does not wait for end of packet, unlike the step above. Dword 0 of 0x8030 carries the number
    // 3 and adds 0x300000.
    if (!rev0 && flagsOut != nullptr && HasSecurityOffloads(adapter) && (d->Dword[0] & kAdvancedEtherTypeValid) != 0)
      flags |= ((d->Dword[0] >> kAdvancedEtherTypeShift) & 7) << kFlagEtherTypeShift;
  }
  // Written before the done test, so the caller's flags change even when the call reports that no
  // frame is available.
  if (flagsOut != nullptr) memcpy(flagsOut, &flags, sizeof(flags));
  // Nothing is recycled and Next stays put, so the next call looks at the same descriptor again.
  if (!done) {
    ZylMaskedDebugPrint(kZylDebugPacket, "ZylZorbReceiveDataAndDescriptor: Resource not available.  Queue = %X\n", queue);
    if (rev0) {
      ZylMaskedDebugPrint(kZylDebugPacket, "Descriptor V-Address: %08X\n", (uint32_t)(uintptr_t)q->Ring);
      ZylMaskedDebugPrint(kZylDebugPacket, "Descriptor Physical:  %08X\n", (uint32_t)q->RingPhysical);
      PrintRev0Descriptor(queue, d);
    } else {
      ZylMaskedDebugPrint(kZylDebugPacket, "Descriptor Physical:  %08X'%08X\n", (uint32_t)(q->RingPhysical >> 32),
                          (uint32_t)q->RingPhysical);
    }
    return ZylStatusResourceUnavailable();
  }
  // Without a buffer or a length the frame is dropped: its descriptor is still recycled below and
  // *length is not changed.
  if (buffer != nullptr && length != nullptr && *length != 0) {
    // A short buffer truncates: a 1500-byte frame with *length 64 copies 64 bytes, and the rest is
    // lost once the descriptor goes back.
    uint32_t bytes = *length < frame ? *length : frame;
    if (!rev0 && bytes > adapter->PacketBufferSize) bytes = adapter->PacketBufferSize;
    // Never more than the buffer holds, whatever the descriptor says.
    uint32_t largest = ZylZorbBufferSize();
    if (bytes > largest) bytes = largest;
    // Must come before the recycle, after which the controller may write a new frame into this
    // buffer.
    memcpy(buffer, q->Buffers[i], bytes);
    *length = bytes;
    ZylMaskedDebugPrint(kZylDebugPacket, "%d) Length of packet = %d\n", (int)i, (int)frame);
    ZylMaskedDebugPrint(kZylDebugPacket, "%d) Buffer Address: %08X'%08X\n", (int)i, d->Dword[1], d->Dword[0]);
    if (!rev0) ZylMaskedDebugPrint(kZylDebugPacket, "%d) Raw Fields: %08X'%08X\n", (int)i, d->Dword[3], d->Dword[2]);
  }
  // The caller gets the plain form, on revision 0 too, and must provide room for a whole
  // descriptor.
  if (descriptor != nullptr) memcpy(descriptor, d, sizeof(*d));
  if (rev0)
    _ZylZorbGorsiRev0RecycleReceiveDescriptor(adapter, q, i);
  else if (adapter->MacType == kZylZorbMacVirtual)
    _ZylZorbVirtRecycleReceiveDescriptor(adapter, q, i);
  else
    _ZylZorbRecycleReceiveDescriptor(adapter, q, i);
  // A virtual function's receive totals are kept here in software. They add the full frame length,
  // even when less was copied, and count descriptors, so a frame spread over three counts three.
  if (!rev0 && adapter->MacType == kZylZorbMacVirtual) {
    uint64_t *sums = ZylZorbInterface(adapter)->Statistics;
    sums[kVirtualReceivedBytes] += frame;
    sums[kVirtualReceivedBytesCopy] = sums[kVirtualReceivedBytes];
    sums[kVirtualReceivedDescriptors] += 1;
  }
  if (rev0) PrintRev0Descriptor(queue, d);
  return 0;
}

namespace {

ZYL_STATUS CheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *out, bool rev0) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr) return ZylStatusResourceUnavailable();
  const uint32_t n = q->DescriptorCount;
  uint32_t ready = 0;
  if (ZylGetResourceCalculationMethod(adapter, 0) == kMethodHeadTail) {
    uint32_t head = ZylGetMacRegister32(adapter, ZORB_RX_QUEUE(queue) + ZORB_QUEUE_HEAD);
    uint32_t tail = ZylGetMacRegister32(adapter, ZORB_RX_QUEUE(queue) + ZORB_QUEUE_TAIL);
    ready = tail < head ? head - tail : n + head - tail;
  } else {
    // A local cursor: counting consumes nothing and leaves Next for the receive. The walk ends at
    // the first descriptor not done, or after n steps when the whole ring is complete.
    uint32_t at = q->Next;
    for (; ready < n; ++ready) {
      ZylZorbDescriptor local;
      ZylZorbDescriptor d = *ZylZorbReadDescriptor(q->Ring, at, &local);
      if (rev0 && ZylZorbIsComplemented(&d)) ZylZorbComplement(&d);
      uint32_t status = q->DescriptorType == kZorbDescriptorAdvanced ? d.Dword[2] : d.Dword[3];
      if ((status & kZorbDone) == 0) break;
      at = at + 1 == n ? 0 : at + 1;
    }
  }
  // Kept in the record even when the caller passes no output and gets 1 back.
  q->Count = ready;
  if (out == nullptr) return 1;
  memcpy(out, &ready, sizeof(ready));
  return 0;
}

}  // namespace

ZYL_STATUS _ZylZorbCheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *out) {
  return CheckCompletions(adapter, queue, out, false);
}

ZYL_STATUS _ZylZorbGorsiRev0CheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *out) {
  return CheckCompletions(adapter, queue, out, true);
}

// On revision 0, _ZylZorbSetRev0Slots must run after this, since it replaces the last two of these
// slots.
void _ZylZorbSetReceiveSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->ReceiveData = _ZylZorbReceiveData;
  t->ReceiveDataAndDescriptor = ZylZorbReceiveDataAndDescriptor;
  t->CheckCompletions = _ZylZorbCheckCompletions;
}
