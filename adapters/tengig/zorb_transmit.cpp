// Sending test frames: descriptors built from the caller's data and flags,
// buffers from the adapter's shared transmit-buffer pool, the wait for
// completion and the three ways of counting free descriptors.
#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_i_offload.h"

namespace {

constexpr uint32_t kTraceMethod = kZylDebugErrors | kZylDebugSetup;
constexpr uint32_t kMethodDefault = 0;
constexpr uint32_t kMethodWriteBack = 1;
constexpr uint32_t kMethodHeadTail = 2;
constexpr uint32_t kMethodHeadWriteBack = 4;
// The supported sets are the method values ORed together: 7 is 1 | 2 | 4 for transmit and 3 is 1 |
// 2 for receive. A method added to the setter below has to be added here as well.
constexpr uint32_t kSupportedTransmit = 7;
constexpr uint32_t kSupportedReceive = 3;
constexpr uint32_t kFlagVlan = 1u << 2;
constexpr uint32_t kVlanShift = 16;
constexpr uint32_t kNeededFree = 3;       // above this a descriptor may go
constexpr uint32_t kNeededFreeLast = 2;   // above this one that ends a packet may
// Indexes into the module's statistics words. The virtual function's statistics call uses the same
// words 61 and 63, so the numbers have to change together.
constexpr uint32_t kVirtualSentDescriptors = 61;
constexpr uint32_t kVirtualSentBytes = 63;

ZYL_STATUS Unavailable() { return ZylStatusResourceUnavailable(); }

bool IsVirtual(ZYL_ADAPTER *adapter) { return adapter->MacType == kZylZorbMacVirtual; }

// The caller's pointer has to reach four readable bytes. The copy puts no alignment demand on it,
// and null counts as no flags.
uint32_t Flags(const void *flags) {
  uint32_t value = 0;
  if (flags != nullptr) memcpy(&value, flags, sizeof(value));
  return value;
}

void PrintTransmitDescriptor(uint32_t queue, const ZylZorbDescriptor *d) {
  ZylMaskedDebugPrint(kZylDebugPacket, "Transmit Descriptor (Queue = %X):\n", queue);
  ZylMaskedDebugPrint(kZylDebugPacket, "  Lower: %08X'%08X\n", d->Dword[1], d->Dword[0]);
  ZylMaskedDebugPrint(kZylDebugPacket, "  Upper: %08X'%08X\n", d->Dword[3], d->Dword[2]);
}

bool AllZero(const ZylZorbDescriptor *d) { return (d->Dword[0] | d->Dword[1] | d->Dword[2] | d->Dword[3]) == 0; }

// Only a descriptor handed over gives its buffer back once done: a loaded
// one reads done before it was sent.
void DropReference(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t index, uint32_t queue) {
  if ((q->BufferIndex[index] & kZorbLoadedBuffer) == 0)
    (void)_ZylReleaseTransmitBuffer(adapter, &q->BufferIndex[index], queue);
}

// Only the command, offload and VLAN bits are set here. The buffer address and the length are
// filled in by ZylZorbSendDescriptor, which knows the buffer. The queue's DescriptorType picks the
// layout, so it has to be settled before the first send.
ZYL_STATUS _ZylZorbTransmitData(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length, void *flags) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr) return Unavailable();
  const uint32_t caller = Flags(flags);
  ZylZorbDescriptor d = {};
  // Each call hands over one whole frame in one buffer, so it always ends
  // the packet: the layer's callers pass a zeroed word here, and a frame
  // left open would be reported sent while the device waits for its end.
  if (q->DescriptorType == kZorbDescriptorAdvanced) {
    d.Dword[2] = kZorbTxAdvancedCommand | kZorbTxEndOfPacket;
    // Offloads mark the frame and may need a context descriptor ahead of
    // it; the frame goes even when their set-up fails. Without a packet kind
    // there is nothing to offload, and no context may go out.
    if (adapter->OffloadFlags != 0 && _ZylZorbHasPacketKind(adapter)) {
      ZylZorbDescriptor context = {};
      uint8_t send = 0;
      // The context travels as a descriptor without data and takes a ring slot of its own ahead of
      // the frame, so an offloaded frame can use two descriptors.
      if (_ZylZorbSetupOffloadInDescriptors(adapter, queue, &d, &context, &send) == 0 && send != 0)
        (void)ZylTransmitDataAndDescriptorOnQueue(adapter, queue, nullptr, 0, &context, flags);
    }
  } else {
    d.Dword[2] = kZorbTxLegacyCommand | kZorbTxEndOfPacket;
    if ((caller & kFlagVlan) != 0) {
      d.Dword[2] |= kZorbTxVlan;
      // One flags word carries both the VLAN request in bit 2 and the tag: the tag bits are masked
      // out and copied in place, without a shift.
      d.Dword[3] = caller & kZorbLegacyVlanTagMask;
    }
  }
  return ZylTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, &d, flags);
}

// The false says that this ring holds descriptors in plain form. A ring of inverted descriptors
// has to call the wait itself with true.
ZYL_STATUS WaitDone(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t polls) {
  return _ZylZorbWaitForTransmit(adapter, queue, polls, false);
}

// The send goes through the adapter's table, so an adapter with another TransmitData entry uses
// that one. A failed send returns at once without waiting. With polls at 0 the answer is a timeout
// even though the frame was handed over.
ZYL_STATUS _ZylZorbTransmitDataAndWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                               uint32_t polls, void *flags) {
  ZYL_STATUS status = ZylCallSlot<kZylSlotTransmitData>(adapter, queue, data, length, flags);
  return status != 0 ? status : WaitDone(adapter, queue, polls);
}

ZYL_STATUS _ZylZorbTransmitDataAndDescriptorWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                         uint32_t polls, void *descriptor, void *flags) {
  ZYL_STATUS status = ZylCallSlot<kZylSlotTransmitDataAndDescriptor>(adapter, queue, data, length, descriptor, flags);
  return status != 0 ? status : WaitDone(adapter, queue, polls);
}

// Null data with length 0 makes the send path take no transmit buffer, so any address in the
// descriptor stays the caller's own.
ZYL_STATUS _ZylZorbTransmitDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *descriptor) {
  return ZylTransmitDataAndDescriptorOnQueue(adapter, queue, nullptr, 0, descriptor, nullptr);
}

ZYL_STATUS _ZylZorbSetResourceCalculationMethod(ZYL_ADAPTER *adapter, uint32_t method, uint8_t transmit) {
  // Exactly 1 means transmit; any other value selects the receive side.
  const bool tx = transmit == 1;
  const char *which = tx ? "transmit" : "receive";
  switch (method) {
    case kMethodDefault:
      ZylMaskedDebugPrint(kTraceMethod, "Setting %s resource calculation method to default\n", which);
      break;
    case kMethodWriteBack:
      ZylMaskedDebugPrint(kTraceMethod, "Setting %s resource calculation method to descriptor writeback\n", which);
      break;
    case kMethodHeadTail:
      ZylMaskedDebugPrint(kTraceMethod, "Setting %s resource calculation method to head/tail math\n", which);
      break;
    case kMethodHeadWriteBack:
      // Head write-back exists for transmit alone, in step with the supported set for receive,
      // which lacks the value 4.
      if (!tx) return 1;
      ZylMaskedDebugPrint(kTraceMethod, "Setting %s resource calculation method to head writeback\n", which);
      break;
    default: return 1;
  }
  // Reached only with an accepted method, so a refused one leaves the earlier setting in force.
  if (tx)
    adapter->TransmitCalculationMethod = method;
  else
    adapter->ReceiveCalculationMethod = method;
  return 0;
}

uint32_t _ZylZorbGetSupportedResourceCalculationMethods(ZYL_ADAPTER *, uint8_t transmit) {
  return transmit == 1 ? kSupportedTransmit : kSupportedReceive;
}

// Moves the tail one behind the head write-back position: every descriptor
// but one goes back to the hardware.
ZYL_STATUS _ZylZorbUpdateQueueTail(ZYL_ADAPTER *adapter, uint32_t queue, void *out) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || q->HeadWriteBack == nullptr) return Unavailable();
  const uint32_t n = q->DescriptorCount;
  // The modulo keeps a write-back word beyond the ring from giving a tail outside it.
  // DescriptorCount must not be 0 here.
  uint32_t head = *q->HeadWriteBack % n;
  // With 8 descriptors and the head at 3 the tail becomes 2; with the head at 0 it wraps to 7.
  // Adding n before subtracting keeps the unsigned value from going below zero.
  uint32_t tail = (head + n - 1) % n;
  (void)ZylWriteMacRegister32(adapter, q->TailRegister, tail);
  // The software position has to follow the register, because the next send fills slot Next and
  // then moves the tail past it.
  q->Next = tail;
  // This comes to n - 1 for any head: with n = 8, head 3 and tail 2 it is (2 + 8 - 3) % 8 = 7. The
  // result is written as four bytes, and null skips it.
  uint32_t left = (tail + n - head) % n;
  if (out != nullptr) memcpy(out, &left, sizeof(left));
  return 0;
}

}  // namespace

// Gives back a buffer that was loaded into slot i but not handed over, just before the slot is
// used for something else. Empty slots and slots already handed over are left alone; the latter
// are released by the counting or the wait.
void ZylZorbReplaceLoaded(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t i, uint32_t queue) {
  if (q->BufferIndex[i] == kZorbNoBuffer || (q->BufferIndex[i] & kZorbLoadedBuffer) == 0) return;
  // The mark shares the word with the pool index, so it is cleared first and the release sees the
  // bare index.
  q->BufferIndex[i] &= ~kZorbLoadedBuffer;
  (void)_ZylReleaseTransmitBuffer(adapter, &q->BufferIndex[i], queue);
}

// Free descriptors by the head (register or write-back word) and the tail.
uint32_t ZylZorbHeadTailFree(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t queue, uint32_t method,
                             ZYL_STATUS *status) {
  const uint32_t n = q->DescriptorCount;
  uint32_t head = 0;
  if (method == kMethodHeadTail) {
    ZylMaskedDebugPrint(kZylDebugPacket, "Using Head/Tail position for TX resource count\n");
    head = ZylGetMacRegister32(adapter, q->HeadRegister);
  } else {
    ZylMaskedDebugPrint(kZylDebugPacket, "Using Head-Writeback to calculate TX resource count\n");
    head = *q->HeadWriteBack;
  }
  // A head outside the ring would give a false count and send the walk below past the end of
  // BufferIndex, so the answer is no free descriptor plus a status.
  if (head >= n) {
    if (method == kMethodHeadWriteBack)
      ZylMaskedDebugPrint(kZylDebugPacket, "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n",
                          head, n);
    *status = ZylStatus(kZylWordHeadWritebackFailed);
    return 0;
  }
  uint32_t tail = ZylGetMacRegister32(adapter, q->TailRegister) % n;
  uint32_t free = 0;
  if (tail < head) {
    // One slot stays unused so that a full ring differs from an empty one. With 8 descriptors,
    // head 5 and tail 2 give 5 - 2 - 1 = 2 free.
    free = head - tail - 1;
    ZylMaskedDebugPrint(kZylDebugPacket, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                        (int)tail, (int)head, (int)n, (int)free);
  } else {
    // The free part wraps past the end of the ring. With 8 descriptors, head 2 and tail 5 give 8 +
    // 2 - 5 - 1 = 4, and head equal to tail gives 7, the empty ring.
    free = n + head - tail - 1;
    ZylMaskedDebugPrint(kZylDebugPacket, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                        (int)tail, (int)head, (int)n, (int)free);
  }
  // The descriptors behind the head are done: their buffers go back.
  uint32_t at = head;
  // Walks backwards from the slot before the head, wrapping from 0 to n - 1. With head 5, tail 2
  // and 8 descriptors it visits 4 and 3 and stops short of the tail. The first slot without a
  // buffer ends the walk.
  for (uint32_t step = 0; step < free; ++step) {
    at = at == 0 ? n - 1 : at - 1;
    if (q->BufferIndex[at] == kZorbNoBuffer) break;
    DropReference(adapter, q, at, queue);
  }
  return free;
}

// Counting has a side effect that sending relies on: buffers of finished descriptors go back to
// the pool on the way. The default method and descriptor write-back both take the ring walk; the
// two head methods share ZylZorbHeadTailFree.
ZYL_STATUS ZylZorbCountFreeDescriptors(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count, bool rev0) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr) return Unavailable();
  const uint32_t method = ZylGetResourceCalculationMethod(adapter, 1);
  ZYL_STATUS status = 0;
  uint32_t free = 0;
  if (method == kMethodHeadTail || method == kMethodHeadWriteBack) {
    free = ZylZorbHeadTailFree(adapter, q, queue, method, &status);
  } else {
    ZylMaskedDebugPrint(kZylDebugPacket, "Using Writeback for TX resource count\n");
    // Next is the slot to be filled next, so going forward from it meets the oldest descriptors
    // first. The first one still unfinished ends the count.
    uint32_t at = q->Next;
    for (uint32_t visited = 0; visited < q->DescriptorCount; ++visited) {
      ZylZorbDescriptor local;
      // The inversion below works on this copy, so the descriptor in the ring keeps the form the
      // device expects.
      ZylZorbDescriptor copy = *ZylZorbReadDescriptor(q->Ring, at, &local);
      if (rev0 && ZylZorbIsComplemented(&copy)) ZylZorbComplement(&copy);
      const ZylZorbDescriptor *d = &copy;
      // An unused, all-zero slot and a context descriptor count as free without a look at the done
      // bit. Requiring the bit from them would stop the walk there.
      if (!AllZero(d) && ((d->Dword[2] >> kZorbTxTypeShift) & kZorbTxTypeMask) != kZorbTxTypeContext) {
        if ((d->Dword[3] & kZorbDone) == 0) {
          ZylMaskedDebugPrint(kZylDebugPacket,
                              rev0 ? "Desc index %d not clean,\n TX resources available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n"
                                   : "Desc index %d not clean,                                             TX resources "
                                     "available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n",
                              (int)at, (int)free, d->Dword[3], d->Dword[2], d->Dword[1], d->Dword[0]);
          break;
        }
        DropReference(adapter, q, at, queue);
      }
      ++free;
      at = at + 1 == q->DescriptorCount ? 0 : at + 1;
    }
    // Holds one slot back, as the head and tail arithmetic does: a ring of 8 with nothing pending
    // counts 8 and reports 7.
    if (free > 0) --free;
  }
  // Tested after the walk, so a call without a count still gives finished buffers back before it
  // answers 1.
  if (count == nullptr) return 1;
  ZylMaskedDebugPrint(kZylDebugPacket, "%d TX resources available\n", (int)free);
  // A failed head write-back was printed and counts as no free descriptor.
  (void)status;
  *count = free;
  return 0;
}

ZYL_STATUS _ZylZorbGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count) {
  ZylMaskedDebugPrint(kZylDebugPacket, "In _ZylZorbGetTransmitDescriptorCountOnQueue function (TX Queue = %X)\n", queue);
  return ZylZorbCountFreeDescriptors(adapter, queue, count, false);
}

ZYL_STATUS _ZylZorbTransmitDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                             void *descriptor, void *) {
  return ZylZorbSendDescriptor(adapter, queue, data, length, descriptor, false);
}

// Shared by the plain and the complemented variant, which differ by rev0. The checks come before
// any slot is touched, so a refused send leaves the ring and the tail as they were.
ZYL_STATUS ZylZorbSendDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                 void *descriptor, bool rev0) {
  if (descriptor == nullptr) return 1;
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr) return Unavailable();
  // The frame goes into one transmit buffer: longer data would run past it.
  if (data != nullptr && length > ZylZorbBufferSize()) return ZylStatusNotEnoughSpace();
  // The address, length and inversion go into a private copy, so the caller can use its descriptor
  // again.
  ZylZorbDescriptor d;
  memcpy(&d, descriptor, sizeof(d));
  const uint32_t kind = d.Dword[2] & kZorbTxClassMask;
  const bool context = kind == kZorbTxClassContext;
  const bool advanced = kind == kZorbTxClassAdvanced;
  // Starts at 0 so that a count call that fails without writing an answer makes the send refuse.
  uint32_t free = 0;
  if (data != nullptr)
    (void)ZylGetTransmitResourceCountOnQueue(adapter, queue, &free);
  else
    (void)ZylCallSlot<kZylSlotGetTransmitDescriptorCountOnQueue>(adapter, queue, &free);
  q->Count = free;
  const bool last = (d.Dword[2] & kZorbTxEndOfPacket) != 0;
  // With 4 free either kind may go, with 3 only a descriptor that ends a packet, and with 2 none.
  // The stricter limit leaves room for the end of a packet already begun.
  if (!(free > kNeededFree || (last && free > kNeededFreeLast))) return Unavailable();

  const uint32_t i = q->Next;
  // A context descriptor holds offload settings instead of a buffer address, so it takes the other
  // branch even when data came with it.
  if (data != nullptr && !context) {
    // Taken before slot i changes: if the pool is empty, the call ends with the slot still holding
    // what it held.
    uint32_t index = _ZylAcquireTransmitBuffer(adapter, queue);
    if (index == kZorbNoBuffer) return Unavailable();
    // Has to come before BufferIndex is overwritten, or the loaded buffer's index would be lost
    // and the buffer would not return to the pool.
    ZylZorbReplaceLoaded(adapter, q, i, queue);
    ZylTransmitBufferEntry *entry = &adapter->TransmitBufferPool.Entries[index];
    q->BufferIndex[i] = index;
    memcpy(entry->Buffer, data, length);
    ZylZorbSetQword0(&d, entry->Physical);
    if (advanced) {
      // The length field is replaced here, whereas the legacy branch ORs the length in and so
      // needs those bits to arrive as zero.
      d.Dword[2] = (d.Dword[2] & ~kZorbLengthMask) | (length & kZorbLengthMask);
      // The complemented variant carries no payload length; a segmented
      // frame carries the payload length its set-up gave, not the frame's.
      if (!rev0 && !_ZylZorbIsSegmenting(adapter) && !_ZylZorbIsFcoeWithoutLength(adapter))
        d.Dword[3] = (d.Dword[3] & ((1u << kZorbTxPayloadShift) - 1)) | length << kZorbTxPayloadShift;
      // Status bits that came with the caller's copy are cleared, because the counting and the
      // wait look for the done bit in this same word.
      d.Dword[3] &= ~kZorbTxAdvancedStatusMask;
    } else {
      d.Dword[2] |= length & kZorbLengthMask;
      d.Dword[3] &= ~kZorbTxLegacyStatusMask;
    }
    if (rev0) {
      PrintTransmitDescriptor(queue, &d);
      // Inverting comes last: the fields above are set in plain form and would be wrong if written
      // into an inverted descriptor.
      ZylZorbComplement(&d);
      PrintTransmitDescriptor(queue, &d);
    }
  } else {
    ZylZorbReplaceLoaded(adapter, q, i, queue);
    if (rev0) ZylZorbComplement(&d);
  }
  // The descriptor has to be in the ring before the tail moves, because the tail write is what
  // lets the device fetch it.
  ZylZorbWriteDescriptor(q->Ring, i, &d);
  q->Next = i + 1 == q->DescriptorCount ? 0 : i + 1;
  (void)ZylWriteMacRegister32(adapter, q->TailRegister, q->Next);
  // Counts kept in software for a virtual function. They go up per descriptor, so a context
  // descriptor adds one too. Statistics reads use word 61 as the packet count when no_phy is set.
  if (!rev0 && IsVirtual(adapter)) {
    ZylZorbInterface(adapter)->Statistics[kVirtualSentBytes] += length;
    ZylZorbInterface(adapter)->Statistics[kVirtualSentDescriptors] += 1;
  }
  return 0;
}

// Waits for the last descriptor handed over (or the head write-back word
// reaching the tail); complemented: the ring holds inverted descriptors.
ZYL_STATUS _ZylZorbWaitForTransmit(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t polls, bool complemented) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr) return Unavailable();
  const uint32_t method = ZylGetResourceCalculationMethod(adapter, 1);
  // Next is one past the newest descriptor: Next 5 means waiting on slot 4, and Next 0 wraps to
  // the ring's last slot.
  const uint32_t last = q->Next == 0 ? q->DescriptorCount - 1 : q->Next - 1;
  // Read once, before the polling, so the head is compared with the tail as it stood when the wait
  // began.
  const uint32_t tail = ZylGetMacRegister32(adapter, q->TailRegister);
  for (uint32_t poll = 0; poll < polls; ++poll) {
    if (method == kMethodHeadWriteBack) {
      uint32_t head = *q->HeadWriteBack;
      if (head == tail) {
        if (head < q->DescriptorCount) DropReference(adapter, q, head, queue);
        return 0;
      }
    } else {
      ZylZorbDescriptor local;
      const ZylZorbDescriptor *d = ZylZorbReadDescriptor(q->Ring, last, &local);
      uint32_t status = d->Dword[3];
      // The form is tested per read, so a descriptor found in plain form is taken as it is.
      if (complemented && ZylZorbIsComplemented(d)) status = ~status;
      if ((status & kZorbDone) != 0) {
        // Only the awaited descriptor's buffer goes back here. Those of earlier descriptors return
        // when free descriptors are next counted.
        DropReference(adapter, q, last, queue);
        return 0;
      }
    }
    // One microsecond between looks makes polls roughly a time limit in microseconds. On a timeout
    // the slot keeps its buffer, since the device may still read it.
    ZylDelayMicroseconds(1);
  }
  return ZylStatus(kZylWordTransmitTimeout);
}

// Fills the transmit entries and leaves the rest of the table alone. The virtual function's table
// set-up calls this first and then replaces some entries, so the order of those calls matters.
void _ZylZorbSetTransmitSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->TransmitData = _ZylZorbTransmitData;
  t->TransmitDataAndWait = _ZylZorbTransmitDataAndWait;
  t->TransmitDataAndDescriptorWaitOnQueue = _ZylZorbTransmitDataAndDescriptorWait;
  t->TransmitDescriptor = _ZylZorbTransmitDescriptor;
  t->TransmitDataAndDescriptor = _ZylZorbTransmitDataAndDescriptor;
  t->SetResourceCalculationMethod = _ZylZorbSetResourceCalculationMethod;
  t->GetSupportedResourceCalculationMethods = _ZylZorbGetSupportedResourceCalculationMethods;
  t->GetTransmitDescriptorCountOnQueue = _ZylZorbGetTransmitDescriptorCountOnQueue;
  t->GetTransmitResourceCount = _ZylGetTransmitResourceCountOnQueue;
  t->UpdateQueueTail = _ZylZorbUpdateQueueTail;
}
