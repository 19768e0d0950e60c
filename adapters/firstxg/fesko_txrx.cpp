// The first 10-gigabit module's test traffic: one transmit and one receive
// ring of 16-byte descriptors in DMA memory, each descriptor with its own
// buffer; the start of the adapter, polled transmit and receive, and the
// queue information slots.
#include <string.h>

#include "adapters/firstxg/fesko_i.h"
#include "src/devicegen_i.h"

using namespace wimba;

namespace {

// Moves test frames by polling two rings held in the adapter's private record.
// ZylFeskoStartAdapter allocates both rings with their buffers, points the ring registers at them
// and then writes the control registers, so it comes before any traffic. To send, a frame is
// copied into the buffer at the transmit cursor, its descriptor is written, and only then does the
// tail register hand it to the device. To receive, the descriptor at clean_index is checked for
// its done bit, copied out, cleared and given back through the receive tail. Freeing a queue
// switches its unit off first.
constexpr uint32_t kDescriptorClass = 3;  // the layer's 16-byte descriptor class
constexpr uint32_t kMinimumFree = 3;      // a transmit needs more than two free descriptors
// Compared with the adapter's TransmitCalculationMethod: this value counts free descriptors from
// their contents, any other value from the head and tail registers.
constexpr uint32_t kCountByWriteBack = 1;
constexpr uint32_t kTxControlWord = 8;    // bytes 8-11 of a transmit descriptor
// The done bit is looked for in this byte in transmit and receive descriptors alike.
constexpr uint32_t kStatusByte = 12;
constexpr uint32_t kRxLengthWord = 8;

// Plain bytes, filled through Put32 and Put64, keep the layout the device reads independent of
// compiler padding and host byte order.
struct Descriptor {
  uint8_t bytes[kDescriptorSize];
};

// The casts come before the shifts because a uint8_t promotes to signed int, where a top byte of
// 0x80 or more shifted by 24 would not fit.
uint32_t Get32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
// Stores the lowest byte first on any host: 0x12345678 becomes 78 56 34 12, which Get32 turns back
// into the same value.
void Put32(uint8_t *p, uint32_t v) {
  for (uint32_t i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void Put64(uint8_t *p, uint64_t v) {
  for (uint32_t i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// Sizes the buffers when they are allocated and bounds frame lengths later, by asking the layer
// anew each time. The layer's limit must therefore not rise while buffers exist, or the checks
// would allow more than they hold.
uint32_t BufferSize() {
  uint32_t max = ZylGetMaxDmaBufferSize();
  return max < kFeskoBufferSize ? max : kFeskoBufferSize;
}

// The index is not checked here; callers keep it below descriptor_count. The cast makes the byte
// offset a size_t product.
uint8_t *Slot(ZylFeskoQueue *q, uint32_t index) { return q->ring + (size_t)index * kDescriptorSize; }

// A view of the descriptor at index (in place where the layer allows it).
const uint8_t *ReadAt(ZylFeskoQueue *q, uint32_t index, Descriptor *local) {
  // The result may point at local or into the ring itself, so local must outlive it, and a view in
  // place can change as the device writes back.
  return static_cast<const uint8_t *>(_ZylReadDescriptor(Slot(q, index), local->bytes, kDescriptorClass, 1));
}

// Replaces all 16 bytes of the slot, so callers prepare a complete descriptor first. The device is
// not told; that takes a write to the tail register.
void WriteAt(ZylFeskoQueue *q, uint32_t index, const Descriptor &d) {
  _ZylWriteDescriptor(Slot(q, index), d.bytes, kDescriptorClass, 0);
}

// Steps round the ring: with 8 descriptors 6 gives 7 and 7 gives 0. An index already past the end,
// or an empty ring, also gives 0.
uint32_t Next(const ZylFeskoQueue *q, uint32_t index) { return index + 1 >= q->descriptor_count ? 0 : index + 1; }

// The most descriptors whose ring fits 32 bits of bytes (the per-descriptor
// arrays, at 8 bytes an entry, fit then too).
constexpr uint32_t kMaxDescriptors = (UINT32_MAX / kDescriptorSize) & ~7u;

// Counts round up to eight; one whose ring would not fit 32 bits of bytes
// counts as none, so nothing is allocated short of what the loops fill.
uint32_t Rounded(uint32_t count) {
  if (count == 0 || count == 0xFFFFFFFFu) count = kFeskoDefaultDescriptors;
  // Tested before rounding, so adding 7 below cannot overflow. The limit is itself a multiple of
  // eight, so rounding cannot carry a count past it either.
  if (count > kMaxDescriptors) return 0;
  // 1 becomes 8, 8 stays 8 and 9 becomes 16.
  return (count + 7) & ~7u;
}

// Builds what the queue still lacks: ring first, then the two per-descriptor arrays, then a zeroed
// DMA buffer for each descriptor. A ring that exists is kept with its size, so a new count takes
// effect only after the queue has been freed.
ZYL_STATUS Allocate(ZYL_ADAPTER *adapter, ZylFeskoQueue *q, uint32_t count, bool transmit) {
  ZYL_STATUS failed = ZylStatus(kZylWordAllocationFailed);
  count = count == 0 || count == 0xFFFFFFFFu ? kFeskoDefaultDescriptors : count;
  if (transmit) ZylMaskedDebugPrint(kFeskoTraceDma, "Allocating %d TX resources\n", (int)count);
  ZYL_STATUS status = kZylSuccess;
  if (q->ring == nullptr) {
    q->descriptor_count = Rounded(count);
    if (transmit) {
      ZylMaskedDebugPrint(kFeskoTraceDma, "Adjusted TxDescCount %d\n", (int)q->descriptor_count);
    } else {
      ZylMaskedDebugPrint(kFeskoTraceDma, "Allocating rx descriptor ring\n");
    }
    if (q->descriptor_count != 0)
      q->ring = static_cast<uint8_t *>(ZylAllocateDeviceDmaMemory(adapter, q->descriptor_count * kDescriptorSize,
                                                                  kFeskoRingAlignment, &q->ring_physical, __FILE__,
                                                                  __LINE__));
    if (q->ring == nullptr) status = failed;
  }
  // Leaves in two cases: the buffers are already there, which is success, or the ring could not be
  // made, which passes the failure on.
  if (q->buffers != nullptr || status != kZylSuccess) return status;
  q->buffer_physical =
      static_cast<uint64_t *>(ZylAllocateMemory(q->descriptor_count * sizeof(uint64_t), __FILE__, __LINE__));
  q->buffers = static_cast<uint8_t **>(ZylAllocateMemory(q->descriptor_count * sizeof(uint8_t *), __FILE__, __LINE__));
  // One of the two arrays may have been allocated. Both are given back and cleared, so a later
  // call sees no buffers and tries again with the ring it already has.
  if (q->buffer_physical == nullptr || q->buffers == nullptr) {
    ZylFreeMemory(q->buffer_physical, __FILE__, __LINE__);
    ZylFreeMemory(q->buffers, __FILE__, __LINE__);
    q->buffer_physical = nullptr;
    q->buffers = nullptr;
    return failed;
  }
  q->buffer_count = q->descriptor_count;
  if (transmit) {
    ZylMaskedDebugPrint(kFeskoTraceDma, "Allocating TX Buffers\n");
  } else {
    ZylMaskedDebugPrint(kFeskoTraceDma, "Allocating %d receive resources\n", (int)q->buffer_count);
  }
  uint32_t size = BufferSize();
  for (uint32_t i = 0; i < q->buffer_count; ++i) {
    q->buffers[i] =
        static_cast<uint8_t *>(ZylAllocateDeviceDmaMemory(adapter, size, 0, &q->buffer_physical[i], __FILE__, __LINE__));
    if (q->buffers[i] == nullptr) {
      if (transmit) {
        ZylFeskoFreeTransmitResources(adapter);
      } else {
        ZylFeskoFreeReceiveResources(adapter);
      }
      return failed;
    }
    memset(q->buffers[i], 0, size);
  }
  return kZylSuccess;
}

// Returns the queue to the state Allocate starts from: null pointers and zero counts. The cursor,
// clean_index and free_count are left alone, because the ring set-up functions reset those they
// use.
void Free(ZYL_ADAPTER *adapter, ZylFeskoQueue *q) {
  ZylFreeDeviceDmaMemory(adapter, q->ring, __FILE__, __LINE__);
  q->ring = nullptr;
  q->ring_physical = 0;
  if (q->buffers != nullptr) {
    // The buffers go before the array that holds their addresses; after that nothing could find
    // them.
    for (uint32_t i = 0; i < q->buffer_count; ++i) {
      if (q->buffers[i] != nullptr) ZylFreeDeviceDmaMemory(adapter, q->buffers[i], __FILE__, __LINE__);
      q->buffers[i] = nullptr;
      if (q->buffer_physical != nullptr) q->buffer_physical[i] = 0;
    }
  }
  ZylFreeMemory(q->buffers, __FILE__, __LINE__);
  ZylFreeMemory(q->buffer_physical, __FILE__, __LINE__);
  q->buffers = nullptr;
  q->buffer_physical = nullptr;
  q->buffer_count = 0;
  q->descriptor_count = 0;
}

// Gives the device the ring's physical address in two halves and its length in bytes, so 64
// descriptors are written as 1024. The head starts at 0 and the caller picks the tail, which
// decides how many descriptors the device owns at once.
void ProgramRing(ZYL_ADAPTER *adapter, const ZylFeskoQueue *q, uint32_t base, uint32_t tail) {
  ZylWriteMacRegister32(adapter, base, (uint32_t)q->ring_physical);
  ZylWriteMacRegister32(adapter, base + kRingBaseHigh, (uint32_t)(q->ring_physical >> 32));
  ZylWriteMacRegister32(adapter, base + kRingLength, q->descriptor_count * kDescriptorSize);
  ZylWriteMacRegister32(adapter, base + kRingHead, 0);
  ZylWriteMacRegister32(adapter, base + kRingTail, tail);
}

void SetupReceiveRing(ZYL_ADAPTER *adapter, ZylFeskoQueue *q) {
  // Without a ring and buffers the registers are left untouched, as there is no address to give
  // the device.
  if (q->ring == nullptr || q->buffers == nullptr) return;
  q->clean_index = 0;
  q->cursor = 0;
  // Each descriptor carries only its buffer's address. The rest is zero, so the done bit is clear
  // until the device sets it.
  for (uint32_t i = 0; i < q->descriptor_count; ++i) {
    Descriptor d = {};
    Put64(d.bytes, q->buffer_physical[i]);
    WriteAt(q, i, d);
  }
  // The tail goes to the last descriptor, not round to the head, since equal head and tail mean an
  // empty ring. With 8 descriptors the tail is 7 and the device may fill 0 to 6.
  ProgramRing(adapter, q, kRdbal, q->descriptor_count - 1);
}

void SetupTransmitRing(ZYL_ADAPTER *adapter, ZylFeskoQueue *q) {
  if (q->ring == nullptr) return;
  // An all-zero descriptor is what the write-back count takes as never used, so the whole ring has
  // to be cleared for it to count as free.
  memset(q->ring, 0, (size_t)q->descriptor_count * kDescriptorSize);
  q->cursor = 0;
  q->free_count = q->descriptor_count;
  q->clean_index = 0;
  // Head and tail are both 0, so the device has nothing to send until a transmit moves the tail.
  ProgramRing(adapter, q, kTdbal, 0);
}

// Reads the register and writes it back so that its other bits survive; bit may be a mask of
// several. The two steps are separate, so two callers must not change the same register at once.
void SetBit(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bit, bool on) {
  uint32_t value = ZylGetMacRegister32(adapter, offset);
  ZylWriteMacRegister32(adapter, offset, on ? value | bit : value & ~bit);
}

// The unit goes off before its ring and buffers are given back: an enabled
// unit goes on reading and writing them. Then the ring registers name no
// ring: the unit switch only sets the enable bit, so a unit switched on
// before the next set-up would walk the memory given back. The writes go
// through the mapped window, which an open adapter always has: the register
// slots may be the I/O pair, which an adapter without an I/O BAR refuses.
void Release(ZYL_ADAPTER *adapter, ZylFeskoQueue *q, uint32_t control, uint32_t enable, uint32_t base) {
  uint32_t value = 0;
  if (q->ring != nullptr && adapter->RegisterBase != 0) {
    // If the control register cannot be read, its other bits are unknown and it is not written.
    // The ring registers are still cleared and the memory is still freed.
    if (ZylFeskoReadMacRegister32(adapter, control, &value) == kZylSuccess)
      ZylFeskoWriteMacRegister32(adapter, control, value & ~enable);
    // The entry 0 is the low half of the ring address, which sits at the base offset itself.
    static constexpr uint32_t kRing[] = {kRingLength, 0, kRingBaseHigh, kRingHead, kRingTail};
    for (uint32_t offset : kRing) ZylFeskoWriteMacRegister32(adapter, base + offset, 0);
  }
  Free(adapter, q);
}

bool InitializeHardware(ZYL_ADAPTER *adapter, ZylFeskoAdapterInterface *fesko) {
  // Started is set only when the hardware comes up, so a failed attempt is repeated on the next
  // start and a successful one is not.
  if (adapter->Started) return true;
  uint32_t level = 0;
  ZylPushDebugMaskIfSet(kFeskoTraceStart, wimba_trace, &level, 1);
  uint8_t scratch[6] = {};
  // The address itself is dropped. The call matters because it loads and checks the cached EEPROM
  // image in hw before the hardware is initialised; a failure here is left for wimba_init_hw to
  // deal with.
  wimba_get_ee_mac_addr(&fesko->hw, scratch);
  adapter->Started = wimba_init_hw(&fesko->hw) ? 1 : 0;
  ZylPopDebugMaskIfSet(kFeskoTraceStart, level);
  return adapter->Started != 0;
}

// Each call hands over one whole frame in one buffer, so it always ends the
// packet. The last argument of the transmit slots is the layer's output
// area, not an options word: callers pass it zeroed, and a frame left open
// would be reported sent while the device waits for its end.
void BuildDescriptor(Descriptor *d) {
  // Address and length stay zero here; ZylFeskoTransmitDataAndDescriptor fills them in once it
  // knows which buffer the frame goes into.
  memset(d, 0, sizeof(*d));
  Put32(d->bytes + kTxControlWord, kTxCommandAlways | kTxTypeData | kTxCommandEop);
}

}  // namespace

// Hands out a pointer to the live record in the adapter's private data, not a copy. The caller
// must not free it, and sees each later change to the queue.
ZYL_STATUS _ZylFeskoGetTransmitQueueRecord(ZYL_ADAPTER *adapter, ZylFeskoQueue **queue) {
  if (queue == nullptr) return kZylInvalidParameter;
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  *queue = &_ZylFeskoPrivate(adapter)->transmit;
  return kZylSuccess;
}

ZYL_STATUS _ZylFeskoGetReceiveQueueRecord(ZYL_ADAPTER *adapter, ZylFeskoQueue **queue) {
  if (queue == nullptr) return kZylInvalidParameter;
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  *queue = &_ZylFeskoPrivate(adapter)->receive;
  return kZylSuccess;
}

// Does its work only while hw.stopped is set, otherwise it succeeds at once. The hardware flag in
// InitFlags decides whether anything is initialised or allocated. A hardware start that fails does
// not fail this call: the rings are still made and programmed, and only the control registers are
// skipped.
ZYL_STATUS ZylFeskoStartAdapter(ZYL_ADAPTER *adapter) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  ZylFeskoAdapterInterface *fesko = _ZylFeskoPrivate(adapter);
  if (!fesko->hw.stopped) return kZylSuccess;
  bool full = (adapter->InitFlags & kFeskoInitHardware) != 0;
  bool ready = full && InitializeHardware(adapter, fesko);
  if (full) {
    // A count of 0 asks for the default size. Resources left from an earlier call are kept, so a
    // repeated start does not allocate them twice.
    ZYL_STATUS status = ZylFeskoAllocateTransmitResources(adapter, 0, nullptr);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kFeskoTraceStart, "ZylFeskoStartAdapter failed to allocate TX resources\n");
      return status;
    }
    status = ZylFeskoAllocateReceiveResources(adapter, 0, nullptr);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kFeskoTraceStart, "ZylFeskoStartAdapter failed to allocate RX resources\n");
      return status;
    }
    ZylMaskedDebugPrint(kFeskoTraceStart, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    // Both rings are filled and programmed before the control registers are written below, so the
    // units have valid descriptors to work from.
    SetupReceiveRing(adapter, &fesko->receive);
    SetupTransmitRing(adapter, &fesko->transmit);
  }
  if (ready) {
    ZylMaskedDebugPrint(kFeskoTraceStart, "Setup tctl and rctl registers\n");
    // This register is overwritten as a whole, while the next two keep the bits they already have.
    ZylWriteMacRegister32(adapter, kTctl, kTctlSetup);
    SetBit(adapter, kRctl, kRctlSetup, true);
    SetBit(adapter, kCtrl, kCtrlRingSetup, true);
    ZylWriteMacRegister32(adapter, kRegister20, kRegister20Setup);
  } else {
    ZylMaskedDebugPrint(kFeskoTraceStart, "Skipping TX/RX register setup.\n");
  }
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t count, void *) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  return Allocate(adapter, &_ZylFeskoPrivate(adapter)->transmit, count, true);
}

ZYL_STATUS ZylFeskoAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t count, void *) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  return Allocate(adapter, &_ZylFeskoPrivate(adapter)->receive, count, false);
}

// Reports success even for an adapter that is not valid, when nothing is released. Otherwise the
// unit is switched off and its ring registers are cleared before the memory goes.
ZYL_STATUS ZylFeskoFreeTransmitResources(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kFeskoTraceDma, "Freeing TX Resources\n");
  if (FESKO_VALID(adapter) && _ZylFeskoPrivate(adapter) != nullptr)
    Release(adapter, &_ZylFeskoPrivate(adapter)->transmit, kTctl, kTctlEnable, kTdbal);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoFreeReceiveResources(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kFeskoTraceDma, "Freeing RX Resources\n");
  if (FESKO_VALID(adapter) && _ZylFeskoPrivate(adapter) != nullptr)
    Release(adapter, &_ZylFeskoPrivate(adapter)->receive, kRctl, kRctlEnable, kRdbal);
  return kZylSuccess;
}

// Touches only the enable bit. The ring must have been set up before, as nothing here checks that
// the ring registers name one.
ZYL_STATUS ZylFeskoSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  SetBit(adapter, kTctl, kTctlEnable, enable != 0);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  SetBit(adapter, kRctl, kRctlEnable, enable != 0);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoSetStoreBadPackets(ZYL_ADAPTER *adapter, uint8_t flag) {
  // Only a flag of exactly 1 turns the bit on and every other value clears it, unlike the unit
  // switches, which take any nonzero value as on.
  SetBit(adapter, kRctl, kRctlStoreBad, flag == 1);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoSetInterrupts(ZYL_ADAPTER *adapter, uint8_t flag) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  // Enabling and disabling use separate registers, so no read is needed first. A flag other than 0
  // or 1 writes neither and still succeeds.
  if (flag == 1) ZylWriteMacRegister32(adapter, kIms, kAllCauses);
  if (flag == 0) ZylWriteMacRegister32(adapter, kImc, kAllCauses);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoGetTransmitResourceCount(ZYL_ADAPTER *adapter, uint32_t, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  ZylFeskoQueue *q = &_ZylFeskoPrivate(adapter)->transmit;
  uint32_t free = 0;
  // Walks forward from the cursor, where the oldest descriptor still in flight is met last, and
  // stops at the first one that is filled but not done. With 8 descriptors, the cursor at 3 and
  // slots 1 and 2 in flight, it passes 3 to 7 and 0 and counts 6.
  if (adapter->TransmitCalculationMethod == kCountByWriteBack) {
    uint32_t index = q->cursor;
    for (uint32_t seen = 0; q->ring != nullptr && seen < q->descriptor_count; ++seen) {
      Descriptor local;
      const uint8_t *d = ReadAt(q, index, &local);
      static const uint8_t kZero[kDescriptorSize] = {};
      if (memcmp(d, kZero, kDescriptorSize) != 0 && (d[kStatusByte] & kDescriptorDone) == 0) {
        ZylMaskedDebugPrint(kFeskoTraceDetail, "Desc index %d not clean, TX resources available: %d\n", (int)index,
                            (int)free);
        break;
      }
      ++free;
      index = Next(q, index);
    }
  } else {
    // Works out the gap from tail to head. In a ring of 8, head 5 and tail 2 leave 3 free; head 2
    // and tail 5 leave 8 - 3 = 5. Equal values mean nothing is queued, so the whole ring counts as
    // free.
    uint32_t tail = ZylGetMacRegister32(adapter, kTdt);
    uint32_t head = ZylGetMacRegister32(adapter, kTdh);
    free = head > tail ? head - tail : q->descriptor_count - (tail - head);
  }
  *count = free;
  return kZylSuccess;
}

// The descriptor comes where the layer passes it, before its output area,
// as in every family; the area is not used.
ZYL_STATUS ZylFeskoTransmitDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                             void *descriptor, void *) {
  ZYL_STATUS unavailable = ZylStatus(kZylWordResourceUnavailable);
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (descriptor == nullptr) return kZylInvalidParameter;
  ZylFeskoQueue *q = &_ZylFeskoPrivate(adapter)->transmit;
  uint8_t *caller = static_cast<uint8_t *>(descriptor);
  // With type bits of zero the data is ignored and the descriptor goes out just as the caller
  // built it.
  bool carriesBuffer = (Get32(caller + kTxControlWord) & kTxTypeMask) != 0;
  // A frame must fit one buffer; the length field could not say more anyway.
  if (carriesBuffer && data != nullptr && length > BufferSize()) return unavailable;
  ZylFeskoGetTransmitResourceCount(adapter, queue, &q->free_count);
  // One descriptor is used per call, so at least two stay free afterwards and the tail does not
  // reach the head, which would read as an empty ring.
  if (q->free_count < kMinimumFree) return unavailable;
  if (q->ring == nullptr || q->buffers == nullptr || q->cursor >= q->buffer_count || q->buffers[q->cursor] == nullptr)
    return unavailable;
  if (carriesBuffer && data != nullptr) {
    memcpy(q->buffers[q->cursor], data, length);
    // Address and length are written into the caller's own descriptor, so the caller sees them
    // afterwards. The length is ORed in, so its bits must be zero on entry: 64 left there and a
    // length of 60 would give 124.
    Put64(caller, q->buffer_physical[q->cursor]);
    Put32(caller + kTxControlWord, Get32(caller + kTxControlWord) | length);
  }
  Descriptor d;
  memcpy(d.bytes, caller, kDescriptorSize);
  WriteAt(q, q->cursor, d);
  q->cursor = Next(q, q->cursor);
  // Comes last, because moving the tail hands the slot to the device: the frame and its descriptor
  // must be in place by then. The tail names the slot after the last one filled.
  ZylWriteMacRegister32(adapter, kTdt, q->cursor);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoTransmitData(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length, void *) {
  Descriptor d;
  BuildDescriptor(&d);
  return ZylFeskoTransmitDataAndDescriptor(adapter, queue, data, length, d.bytes, nullptr);
}

ZYL_STATUS ZylFeskoTransmitDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *descriptor) {
  // With no data nothing is copied, so a buffer address and length already in the caller's
  // descriptor are used as they stand.
  return ZylFeskoTransmitDataAndDescriptor(adapter, queue, nullptr, 0, descriptor, nullptr);
}

ZYL_STATUS ZylFeskoTransmitDataAndWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                       uint32_t waits, void *options) {
  ZYL_STATUS status = ZylFeskoTransmitData(adapter, queue, data, length, options);
  if (status != kZylSuccess) return status;
  ZylFeskoQueue *q = &_ZylFeskoPrivate(adapter)->transmit;
  // The cursor has already moved on, so the frame's slot is the one before it; a cursor of 0 means
  // the last slot of the ring.
  uint32_t placed = q->cursor == 0 ? q->descriptor_count - 1 : q->cursor - 1;
  // Each wait is one look and a delay of one microsecond. With waits at 0 the call times out
  // without looking, although the frame was handed over. A timeout does not take the frame back.
  for (uint32_t i = 0; i < waits; ++i) {
    Descriptor local;
    if (ReadAt(q, placed, &local)[kStatusByte] & kDescriptorDone) return kZylSuccess;
    ZylDelayMicroseconds(1);
  }
  return ZylStatus(kZylWordTransmitTimeout);
}

// The descriptor copy goes where the layer passes it and the end-of-packet
// byte into its output area after it, as in every family.
ZYL_STATUS ZylFeskoReceiveDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t, void *buffer, uint32_t *length,
                                            void *descriptor, void *endOfPacket) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  ZylFeskoQueue *q = &_ZylFeskoPrivate(adapter)->receive;
  if (q->ring == nullptr || q->buffers == nullptr) return ZylStatus(kZylWordResourceUnavailable);
  Descriptor local, copy;
  // Everything below works from this one snapshot, since a view in place could change between two
  // looks.
  memcpy(copy.bytes, ReadAt(q, q->clean_index, &local), kDescriptorSize);
  uint8_t status = copy.bytes[kStatusByte];
  // Written even when no descriptor is done, so it means something only when the call succeeds.
  if (endOfPacket != nullptr) *static_cast<uint8_t *>(endOfPacket) = (status & kRxEndOfPacket) ? 1 : 0;
  ZYL_STATUS result = ZylStatus(kZylWordResourceUnavailable);
  if (status & kDescriptorDone) {
    // Without a buffer or any room the packet is dropped, but its descriptor is still given back
    // and the call succeeds.
    if (buffer != nullptr && length != nullptr && *length != 0) {
      uint32_t packet = (uint32_t)copy.bytes[kRxLengthWord] | (uint32_t)copy.bytes[kRxLengthWord + 1] << 8;
      // The device's length is bounded by the buffer it could have filled.
      if (packet > BufferSize()) packet = BufferSize();
      ZylMaskedDebugPrint(kFeskoTraceDetail, "Packet length: %d\n", (int)packet);
      // On entry length is the caller's room, on return the bytes copied. A 60-byte packet with
      // room for 1514 gives 60; with room for 32 it gives 32, and the rest is lost when the
      // descriptor goes back.
      if (*length > packet) *length = packet;
      memcpy(buffer, q->buffers[q->clean_index], *length);
    }
    Descriptor back = copy;
    // Clears bytes 8 to 15, and with them the length and the done bit, so the old packet is not
    // taken again. Bytes 0 to 7 keep the buffer address for the next one.
    memset(back.bytes + kRxLengthWord, 0, kDescriptorSize - kRxLengthWord);
    WriteAt(q, q->clean_index, back);
    // The tail is set to the slot just cleaned, before clean_index moves on, and so stays one
    // behind it. After slot 0 the tail is 0 and the next slot read is 1.
    ZylWriteMacRegister32(adapter, kRdt, q->clean_index);
    q->clean_index = Next(q, q->clean_index);
    result = kZylSuccess;
  }
  // The caller gets the descriptor as the device left it, not the cleared one, and gets it even
  // when nothing has arrived.
  if (descriptor != nullptr) memcpy(descriptor, copy.bytes, kDescriptorSize);
  return result;
}

ZYL_STATUS ZylFeskoReceiveData(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                               void *endOfPacket) {
  return ZylFeskoReceiveDataAndDescriptor(adapter, queue, buffer, length, nullptr, endOfPacket);
}

ZYL_STATUS ZylFeskoCheckCompletions(ZYL_ADAPTER *adapter, uint32_t, void *out) {
  if (out == nullptr) return kZylInvalidParameter;
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  ZylFeskoQueue *q = &_ZylFeskoPrivate(adapter)->receive;
  uint32_t done = 0, index = q->clean_index;
  // Counts finished descriptors in a row from clean_index without consuming them, so asking again
  // gives at least the same number. The bound ends the walk when the whole ring is done.
  while (q->ring != nullptr && done < q->descriptor_count) {
    Descriptor local;
    if ((ReadAt(q, index, &local)[kStatusByte] & kDescriptorDone) == 0) break;
    ++done;
    index = Next(q, index);
  }
  // In the receive queue the cursor holds this count, not a ring index; the receive path goes by
  // clean_index.
  q->cursor = done;
  *static_cast<uint32_t *>(out) = done;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *area, uint32_t areaSize,
                               uint32_t packetSize, uint32_t *count) {
  ZylFeskoQueue *q = &_ZylFeskoPrivate(adapter)->transmit;
  uint32_t free = 0;
  ZylFeskoGetTransmitResourceCount(adapter, queue, &free);
  // count is the number wanted on entry and the number loaded on return, cut to what is free.
  if (*count > free) *count = free;
  if (q->ring == nullptr || q->buffers == nullptr) {
    *count = 0;
    return kZylSuccess;
  }
  // Filling starts at the hardware tail and leaves it where it is, so the device does not see
  // these frames until ZylFeskoLoadAndTransmitPackets moves it. A tail outside the ring falls back
  // to 0 so it cannot index past the arrays.
  uint32_t index = ZylGetMacRegister32(adapter, kTdt);
  if (index >= q->descriptor_count) index = 0;
  uint32_t offset = 0;
  const uint8_t *bytes = static_cast<const uint8_t *>(area);
  for (uint32_t loaded = 0; loaded < *count && loaded < q->descriptor_count; ++loaded) {
    // The area is used over again when more frames are asked for than it holds: 3000 bytes in
    // frames of 1500 are read from 0, 1500, 0 and so on.
    if (offset >= areaSize) offset = 0;
    memcpy(q->buffers[index], bytes + offset, packetSize);
    Descriptor d = {};
    Put64(d.bytes, q->buffer_physical[index]);
    Put32(d.bytes + kTxControlWord, kTxCommandAlways | kTxCommandEop | kTxTypeData | packetSize);
    WriteAt(q, index, d);
    index = Next(q, index);
    offset += packetSize;
  }
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *area, uint32_t areaSize,
                                          uint32_t packetSize, void *out) {
  uint32_t *count = static_cast<uint32_t *>(out);
  ZylFeskoQueue *q = &_ZylFeskoPrivate(adapter)->transmit;
  ZYL_STATUS status = kZylSuccess;
  // A null area sends again what earlier loads left in the ring, so only the count is checked
  // against the free descriptors.
  if (area != nullptr) {
    status = ZylLoadPackets(adapter, queue, area, areaSize, packetSize, count);
    ZylMaskedDebugPrint(kFeskoTraceDetail, "Packet Count from ZylLoadPackets = %d\n", (int)*count);
  } else {
    uint32_t free = 0;
    ZylGetTransmitResourceCount(adapter, &free);
    if (*count > free) *count = free;
  }
  // Without a ring the count is 0, and the remainders below would divide by zero.
  if (status != kZylSuccess || q->descriptor_count == 0) return status;
  // The tail must not catch up with the head, nor go round the ring (a head
  // read outside the ring gives a larger free count); the caller learns how
  // many went.
  if (*count >= q->descriptor_count) *count = q->descriptor_count - 1;
  uint32_t tail = ZylGetMacRegister32(adapter, kTdt);
  // Frames still in flight leave fewer free than the ring: a hand-over of
  // all of them would put the tail on the head, where the device sees an
  // empty ring and every frame it was handed is lost.
  if (*count != 0 && ((uint64_t)tail + *count) % q->descriptor_count == ZylGetMacRegister32(adapter, kTdh)) --*count;
  // The sum is taken in 64 bits so it cannot wrap before the remainder. In a ring of 8 with tail 6
  // and head 2, a count of 4 would land on 2, the head, so it became 3 above and the new tail is
  // 1.
  tail = (uint32_t)(((uint64_t)tail + *count) % q->descriptor_count);
  ZylWriteMacRegister32(adapter, kTdt, tail);
  // Keeps the cursor level with the tail, so single transmits and the write-back count go on from
  // the right slot.
  q->cursor = tail;
  return status;
}

// Gives the size of the ring, not how full it is; it is 0 once the resources have been freed.
ZYL_STATUS ZylFeskoGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  *count = _ZylFeskoPrivate(adapter)->transmit.descriptor_count;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoGetReceiveQueueState(ZYL_ADAPTER *adapter, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  *count = _ZylFeskoPrivate(adapter)->receive.descriptor_count;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoGetTransmitQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (info == nullptr) return kZylInvalidParameter;
  // A snapshot of the whole record, so ZylQueueInfo must be at least as large as ZylFeskoQueue and
  // laid out the same way. The pointers in it still belong to the adapter and go stale when the
  // queue is freed.
  memcpy(info, &_ZylFeskoPrivate(adapter)->transmit, sizeof(ZylFeskoQueue));
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoGetReceiveQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (info == nullptr) return kZylInvalidParameter;
  memcpy(info, &_ZylFeskoPrivate(adapter)->receive, sizeof(ZylFeskoQueue));
  return kZylSuccess;
}

// ------------------------------------------------------------ forms without a slot: queue 0
ZYL_STATUS _ZylFeskoValidateTransmitQueue(ZYL_ADAPTER *adapter) {
  return FESKO_VALID(adapter) ? kZylSuccess : ZylStatus(kZylWordAdapterHandleInvalid);
}
ZYL_STATUS _ZylFeskoValidateReceiveQueue(ZYL_ADAPTER *adapter) { return _ZylFeskoValidateTransmitQueue(adapter); }

// These forms pass queue 0, though the slots they call take the same single ring whatever number
// they are given.
ZYL_STATUS _ZylFeskoTransmitDataDefault(ZYL_ADAPTER *adapter, const void *data, uint32_t length, void *options) {
  return ZylFeskoTransmitData(adapter, 0, data, length, options);
}
ZYL_STATUS _ZylFeskoTransmitDataAndWaitDefault(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t waits,
                                               void *options) {
  return ZylFeskoTransmitDataAndWait(adapter, 0, data, length, waits, options);
}
ZYL_STATUS _ZylFeskoTransmitDataAndDescriptorDefault(ZYL_ADAPTER *adapter, const void *data, uint32_t length,
                                                     void *descriptor) {
  return ZylFeskoTransmitDataAndDescriptor(adapter, 0, data, length, descriptor, nullptr);
}
ZYL_STATUS _ZylFeskoTransmitDescriptorDefault(ZYL_ADAPTER *adapter, void *descriptor) {
  return ZylFeskoTransmitDescriptor(adapter, 0, descriptor);
}
ZYL_STATUS _ZylFeskoReceiveDataDefault(ZYL_ADAPTER *adapter, void *buffer, uint32_t *length, void *endOfPacket) {
  return ZylFeskoReceiveData(adapter, 0, buffer, length, endOfPacket);
}
ZYL_STATUS _ZylFeskoReceiveDataAndDescriptorDefault(ZYL_ADAPTER *adapter, void *buffer, uint32_t *length,
                                                    void *descriptor, void *endOfPacket) {
  return ZylFeskoReceiveDataAndDescriptor(adapter, 0, buffer, length, descriptor, endOfPacket);
}
ZYL_STATUS _ZylFeskoCheckCompletionsDefault(ZYL_ADAPTER *adapter, void *count) {
  return ZylFeskoCheckCompletions(adapter, 0, count);
}
ZYL_STATUS _ZylFeskoGetTransmitResourceCountDefault(ZYL_ADAPTER *adapter, uint32_t *count) {
  // The adapter is checked here because the slot form goes straight to the private record.
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  return ZylFeskoGetTransmitResourceCount(adapter, 0, count);
}
