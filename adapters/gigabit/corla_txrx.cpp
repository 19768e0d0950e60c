// The test-traffic engine's queue resources: rings, receive buffers and
// head write-back areas in device memory, each queue's ring registers, the
// receive control and the transmit defaults; and the slots of the data path.
#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/corla_macids.h"

#include <string.h>

#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_virt.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"

namespace {

// Each transmit or receive queue goes through the same cycle: allocate its memory, write its rings
// and registers, then stop it and free it. Allocation fills only what a queue still lacks and on
// failure empties the whole queue, so the set-up functions take a non-null Ring to mean that its
// companion arrays exist too. Freeing runs in a fixed order: switch off the queue or unit, clear
// the ring registers, then return the memory. Behaviour per controller generation comes from the
// row that ZylCorlaMacRowOf returns, and virtual functions are treated apart because they do not
// own the shared registers.
constexpr const char *kFile = "adapters/gigabit/corla_txrx";
constexpr uint32_t kDebugReceive = kZylDebugFeature | kZylDebugHardware;
// Default sizes when the caller names no amount: transmit queue 0 gets 32 descriptors, every other
// transmit queue 8, and the shared pool 64 buffers. With four queues that is 32 + 8 + 8 + 8 = 56
// descriptors, so the default pool can still back every slot.
constexpr uint32_t kQueueZeroDescriptors = 32, kOtherQueueDescriptors = 8, kPoolBuffers = 64;
// Fallbacks of the per-queue allocators, used when they are called directly without an amount. The
// adapter-wide transmit allocator passes its own counts and does not reach the 64 here.
constexpr uint32_t kQueueDefault = 64, kRxOtherQueueDefault = 16;
// The 16-byte alignment of the write-back word keeps the low four bits of its address zero, which
// leaves room to OR the enable flag into the low address register.
constexpr uint32_t kRingAlignment = 4096, kWriteBackAlignment = 16, kBufferAlignment = 256;
constexpr uint32_t kBufferCap = 16384;

// Head write-back is switched on in the transmit set-up only when the adapter's resource
// calculation method equals this value; the word itself is allocated whenever the generation
// supports it.
constexpr uint32_t kMethodHeadWriteBack = 4;

ZYL_STATUS AllocationFailed() { return ZylStatusAllocationFailed(); }
ZYL_STATUS Unavailable() { return ZylStatusResourceUnavailable(); }

quon_hw *Hw(ZYL_ADAPTER *adapter) { return _ZylCorlaHw(adapter); }
uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return quon_read_reg(Hw(adapter), offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { quon_write_reg(Hw(adapter), offset, value); }
void SetBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) { Write(adapter, offset, Read(adapter, offset) | bits); }
// The register is written only if at least one of the bits is set, so stopping something already
// stopped costs a read and leaves the register alone. All other bits keep their value.
void ClearBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) {
  uint32_t value = Read(adapter, offset);
  if (value & bits) Write(adapter, offset, value & ~bits);
}

bool IsVf(ZYL_ADAPTER *adapter) { return _ZylCorlaIsVfDeviceId(adapter->DeviceId); }
// A virtual function counts as having queue enables whatever its generation's row says. This keeps
// the free paths below from touching the shared unit enables on its behalf.
bool QueueEnables(ZYL_ADAPTER *adapter) { return IsVf(adapter) || ZylCorlaMacRowOf(adapter->MacType).queueEnableBits; }

// Receive queues past 0 of a generation without queue enables take frames
// while the multiple-queue mode (either of its two low bits) spreads them.
constexpr uint32_t kMrqcQueues = 3;

// Whether the device may be walking receive queue `number` now. A queue
// with an enable of its own answers by it; otherwise queue 0 runs with the
// unit, and the others while the multiple-queue mode is on, whatever the
// enable query reports for them.
bool ReceiveQueueRunning(ZYL_ADAPTER *adapter, uint32_t number) {
  if (QueueEnables(adapter)) return ZylIsQueueEnabled(adapter, number, 0);
  if ((Read(adapter, QUON_RCTL) & QUON_RCTL_EN) == 0) return false;
  return number == 0 || (Read(adapter, QUON_MRQC) & kMrqcQueues) != 0;
}

// The device must be off a queue's memory before it goes back, or it goes
// on reading descriptors and writing frames and heads into memory the
// firmware hands out again. A queue with an enable of its own is turned off
// by it (the unit stays: a VF's queues run under its PF's units); otherwise
// the unit is the only switch.
void StopReceiveQueue(ZYL_ADAPTER *adapter, uint32_t number) {
  // The early return matters most without queue enables: the switch below is then the whole
  // receive unit, and freeing an idle queue 1 must not stop queue 0, which may still be running.
  if (!ReceiveQueueRunning(adapter, number)) return;
  if (QueueEnables(adapter))
    ClearBits(adapter, _ZylCorlaRxBase(number) + QUON_QUEUE_CONTROL, QUON_TXDCTL_QUEUE_ENABLE);
  else
    ClearBits(adapter, QUON_RCTL, QUON_RCTL_EN);
}

// A transmit queue with its own enable, by it; and the head write-back,
// which would still name the freed word when the queue is set up again
// without it.
void StopTransmitQueue(ZYL_ADAPTER *adapter, uint32_t number, const ZylCorlaTxQueue *q) {
  // This leaves the transmit unit alone. On generations without queue enables the caller has to
  // clear the unit's enable first, as _ZylCorlaFreeTransmitResources does before its loop.
  uint32_t base = _ZylCorlaTxBase(number);
  if (QueueEnables(adapter)) ClearBits(adapter, base + QUON_QUEUE_CONTROL, QUON_TXDCTL_QUEUE_ENABLE);
  if (q->WriteBack != nullptr) ClearBits(adapter, base + QUON_QUEUE_WB_LOW, QUON_QUEUE_WB_ENABLE);
}

// A freed ring leaves no trace in the registers: a unit or queue switched
// on again before the next set-up finds an empty ring rather than the old
// address, length and the tail that handed the device every descriptor.
void ForgetRing(ZYL_ADAPTER *adapter, uint32_t base, uint32_t head, uint32_t tail) {
  // Head and tail come in as full register offsets, not relative to the base, because the oldest
  // generation keeps its transmit head and tail outside the queue's register block.
  static constexpr uint32_t kRing[] = {QUON_QUEUE_LENGTH, QUON_QUEUE_BASE_LOW, QUON_QUEUE_BASE_HIGH};
  for (uint32_t offset : kRing) Write(adapter, base + offset, 0);
  Write(adapter, head, 0);
  Write(adapter, tail, 0);
}

// Rounds up to a multiple of 8: 33 becomes 40, 64 stays 64 and 0 stays 0. Counts above 0xFFFFFFF8
// would wrap to 0 when 7 is added, so they are clamped to 0xFFFFFFF8 and then fail the callers'
// byte limit instead of passing as a tiny ring.
uint32_t RoundUp8(uint32_t count) { return count > ~7u ? ~7u : (count + 7) & ~7u; }

// Touches memory and bookkeeping only, no registers, so it also serves an allocation that failed
// part-way. For a queue the device knows about, StopTransmitQueue and ForgetRing must have run
// first. Count keeps its old value, so code that walks the ring has to test Ring or BufferIndex
// rather than Count.
void FreeTransmitQueue(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *q) {
  if (q == nullptr) return;
  if (q->Ring != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing TX descriptors.\n");
    ZylFreeDeviceDmaMemory(adapter, q->Ring, kFile, __LINE__);
  }
  if (q->WriteBack != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing TX Head write-back memory.\n");
    ZylFreeDeviceDmaMemory(adapter, q->WriteBack, kFile, __LINE__);
  }
  ZylFreeMemory(q->BufferIndex, kFile, __LINE__);
  q->Ring = nullptr;
  q->RingPhysical = 0;
  q->WriteBack = nullptr;
  q->WriteBackPhysical = 0;
  q->BufferIndex = nullptr;
  // A ring allocated again, perhaps smaller, is filled from its first
  // descriptor, never from a place past its end.
  q->NextToUse = 0;
}

// One receive queue's ring, buffers and history; what an allocation that
// failed part-way gives back too (memory the device was never told of).
void FreeReceiveQueue(ZYL_ADAPTER *adapter, ZylCorlaRxQueue *q) {
  if (q->Ring != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing RX descriptors.\n");
    ZylFreeDeviceDmaMemory(adapter, q->Ring, kFile, __LINE__);
    q->Ring = nullptr;
    q->RingPhysical = 0;
  }
  if (q->Buffers != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing RX buffers.\n");
    // The loop runs over BufferCount, which must therefore still hold the size of the Buffers
    // array at this point; it is zeroed only after the arrays are gone.
    for (uint32_t i = 0; i < q->BufferCount; ++i) {
      ZylFreeDeviceDmaMemory(adapter, q->Buffers[i], kFile, __LINE__);
      q->Buffers[i] = nullptr;
      if (q->BufferPhysical != nullptr) q->BufferPhysical[i] = 0;
    }
  }
  ZylFreeMemory(q->Buffers, kFile, __LINE__);
  ZylFreeMemory(q->BufferPhysical, kFile, __LINE__);
  ZylFreeMemory(q->History, kFile, __LINE__);
  q->Buffers = nullptr;
  q->BufferPhysical = nullptr;
  q->History = nullptr;
  q->BufferCount = 0;
  q->Count = 0;
}

}  // namespace

// Receive allocation and the receive control both take the buffer size from here, and they must
// agree: a larger size in the registers would let the device write past the end of a buffer. A DMA
// limit of 65536 gives 16384, a limit of 4096 gives 4096.
uint32_t _ZylCorlaBufferBytes(void) {
  uint32_t most = ZylGetMaxDmaBufferSize();
  return most < kBufferCap ? most : kBufferCap;
}

uint32_t _ZylCorlaTxBase(uint32_t queue) { return QUON_TX_QUEUE(queue); }
uint32_t _ZylCorlaRxBase(uint32_t queue) { return QUON_RX_QUEUE(queue); }

// ------------------------------------------------------------ allocation
ZYL_STATUS ZylCorlaAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t amount, uint64_t, ZylCorlaTxQueue *q) {
  if (q == nullptr) return kZylInvalidParameter;
  if (amount == kZylCorlaDefaultAmount || amount == 0) amount = kQueueDefault;
  ZYL_STATUS status = 0;
  // A ring that exists is kept at its present size whatever amount is asked for. To resize a
  // queue, free it first.
  if (q->Ring == nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "ZylCorlaAllocateTransmitResources: AllocationAmount is %d", (int)amount);
    uint32_t count = RoundUp8(amount);
    // The product is formed in 64 bits because the allocator takes a 32-bit size; in 32 bits a
    // huge count could wrap to a small ring while Count still claimed the large one.
    uint64_t bytes = (uint64_t)count * kZylCorlaDescriptorBytes;
    // A ring past what one DMA buffer can be is no ring.
    if (count == 0 || bytes > UINT32_MAX) {
      ZylMaskedDebugPrint(kZylDebugDma, "TX descriptor count is zero - skipping allocation.\n");
      status = AllocationFailed();
    } else {
      q->Ring = (uint8_t *)ZylAllocateDeviceDmaMemory(adapter, (uint32_t)bytes, kRingAlignment, &q->RingPhysical,
                                                      kFile, __LINE__);
      if (q->Ring == nullptr) {
        status = AllocationFailed();
      } else {
        q->Count = count;
        ZylMaskedDebugPrint(kZylDebugDma, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                            (uint32_t)(q->RingPhysical >> 32), (uint32_t)q->RingPhysical);
        // One entry per descriptor, naming the pool buffer that the descriptor carries. All start
        // as kZylCorlaNoBuffer, since index 0 could not be told apart from a real buffer.
        q->BufferIndex = (uint32_t *)ZylAllocateMemory(count * 4, kFile, __LINE__);
        if (q->BufferIndex == nullptr) status = AllocationFailed();
        for (uint32_t i = 0; q->BufferIndex != nullptr && i < count; ++i) q->BufferIndex[i] = kZylCorlaNoBuffer;
      }
    }
  }
  // Checked apart from the ring, so a queue that already has its ring can still gain the
  // write-back word on a later call. It is a single 32-bit word per queue.
  if (status == 0 && q->WriteBack == nullptr && ZylCorlaMacRowOf(adapter->MacType).txHeadWriteBack) {
    q->WriteBack = (uint32_t *)ZylAllocateDeviceDmaMemory(adapter, 4, kWriteBackAlignment, &q->WriteBackPhysical,
                                                          kFile, __LINE__);
    if (q->WriteBack == nullptr)
      status = AllocationFailed();
    else
      ZylMaskedDebugPrint(kZylDebugDma, "TX head writeback at physical addr: 0x%08X'%08X\n",
                          (uint32_t)(q->WriteBackPhysical >> 32), (uint32_t)q->WriteBackPhysical);
  }
  // Any failure gives back everything the queue holds, including a ring from an earlier call.
  // Afterwards either Ring and BufferIndex both exist or neither does, and the transmit set-up
  // relies on that when it walks BufferIndex unchecked.
  if (status != 0) FreeTransmitQueue(adapter, q);
  return status;
}

// An explicit amount is used twice: as the number of buffers in the shared pool and as the
// descriptor count of each queue. With the default, pool and queues get separate sizes.
ZYL_STATUS _ZylCorlaAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t amount, void *) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  bool defaults = amount == kZylCorlaDefaultAmount || amount == 0;
  uint32_t buffers = defaults ? kPoolBuffers : amount;
  // The pool belongs to the adapter, not to a queue, and is filled only while empty. A pool that
  // came out smaller than asked is accepted, because transmits can work with fewer buffers; any
  // other non-zero status stops before a ring is allocated.
  if (adapter->TransmitBufferPool.Count == 0) {
    ZYL_STATUS status = _ZylAllocateTransmitBuffers(adapter, buffers, _ZylCorlaBufferBytes(), kBufferAlignment);
    if (status != 0 && status != ZylStatus(kZylWordAllocatedLess))
      return status;
  }
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  ZYL_STATUS status = 0;
  for (uint32_t q = 0; m->tx_queues != nullptr && q < m->tx_queue_count; ++q) {
    uint32_t count = defaults ? (q == 0 ? kQueueZeroDescriptors : kOtherQueueDescriptors) : amount;
    status = ZylCorlaAllocateTransmitResources(adapter, count, 0, _ZylCorlaTxQueue(adapter, q));
  }
  return status;
}

// Unlike the transmit side, each receive descriptor gets a DMA buffer of its own that stays with
// the queue, so this allocates ring, history and buffers together. Without an amount, queue 0 gets
// 64 descriptors and the others 16.
ZYL_STATUS ZylCorlaAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t amount, uint64_t, uint32_t number) {
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, number);
  if (q == nullptr) return Unavailable();
  if (amount == kZylCorlaDefaultAmount || amount == 0) amount = number == 0 ? kQueueDefault : kRxOtherQueueDefault;
  ZYL_STATUS status = 0;
  if (q->Ring == nullptr) {
    uint32_t count = RoundUp8(amount);
    uint64_t bytes = (uint64_t)count * kZylCorlaDescriptorBytes;
    if (count == 0 || bytes > UINT32_MAX) {
      ZylMaskedDebugPrint(kZylDebugDma, "RX descriptor count is zero - skipping allocation.\n");
      status = AllocationFailed();
    } else {
      q->Ring = (uint8_t *)ZylAllocateDeviceDmaMemory(adapter, (uint32_t)bytes, kRingAlignment, &q->RingPhysical,
                                                      kFile, __LINE__);
      // The history has the same size as the ring, one descriptor-sized slot per entry, but is
      // ordinary memory that the device is not given.
      q->History = (uint8_t *)ZylAllocateMemory((uint32_t)bytes, kFile, __LINE__);
      if (q->Ring == nullptr || q->History == nullptr) {
        status = AllocationFailed();
      } else {
        q->Count = count;
        ZylMaskedDebugPrint(kZylDebugDma, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                            (uint32_t)(q->RingPhysical >> 32), (uint32_t)q->RingPhysical);
      }
    }
  }
  if (status == 0 && q->Buffers == nullptr) {
    q->BufferPhysical = (uint64_t *)ZylAllocateMemory(q->Count * 8, kFile, __LINE__);
    q->Buffers = (uint8_t **)ZylAllocateMemory(q->Count * (uint32_t)sizeof(uint8_t *), kFile, __LINE__);
    if (q->BufferPhysical == nullptr || q->Buffers == nullptr) status = AllocationFailed();
    // BufferCount is set before the first buffer is allocated, so that the clean-up after a
    // failure in the middle of the loop also reaches the buffers already obtained.
    q->BufferCount = q->Count;
    if (status != 0 || q->BufferCount == 0) {
      ZylMaskedDebugPrint(kZylDebugDma, "RX buffers count is zero - skipping allocation.\n");
      status = AllocationFailed();
    }
    uint32_t size = _ZylCorlaBufferBytes();
    for (uint32_t i = 0; status == 0 && i < q->BufferCount; ++i) {
      q->Buffers[i] = (uint8_t *)ZylAllocateDeviceDmaMemory(adapter, size, kBufferAlignment, &q->BufferPhysical[i],
                                                            kFile, __LINE__);
      if (q->Buffers[i] == nullptr) {
        ZylMaskedDebugPrint(kZylDebugDma, "ZylCorlaAllocateReceiveResources: Rx Buffer Alloc Failed\n");
        status = AllocationFailed();
      } else {
        memset(q->Buffers[i], 0, size);
      }
    }
  }
  // As on the transmit side, a failure empties the whole queue. A non-null Ring therefore means
  // that History exists as well, and the receive set-up clears History without testing it.
  if (status != 0) FreeReceiveQueue(adapter, q);
  return status;
}

// Only queue 0 gets memory here. Other receive queues stay without a ring, and are skipped by the
// set-up, until ZylCorlaAllocateReceiveResources is called with their number. An adapter with no
// receive queues counts as success.
ZYL_STATUS _ZylCorlaAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t amount, void *) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (_ZylCorlaModule(adapter)->rx_queues == nullptr) return 0;
  return ZylCorlaAllocateReceiveResources(adapter, amount, 0, 0);
}

// ------------------------------------------------------------ freeing
ZYL_STATUS _ZylCorlaFreeTransmitResources(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  // First find out whether anything is held at all. If not, the transmit unit stays as it is, so a
  // free without a preceding allocation does not stop the hardware.
  bool held = adapter->TransmitBufferPool.Count != 0;
  for (uint32_t q = 0; m->tx_queues != nullptr && q < m->tx_queue_count; ++q) {
    ZylCorlaTxQueue *t = _ZylCorlaTxQueue(adapter, q);
    held = held || (t != nullptr && (t->Ring != nullptr || t->WriteBack != nullptr));
  }
  // The unit goes off before any ring is released, since on these generations it is the only
  // switch and every queue depends on it.
  if (held && !QueueEnables(adapter)) ClearBits(adapter, QUON_TCTL, QUON_TCTL_EN);
  for (uint32_t q = 0; m->tx_queues != nullptr && q < m->tx_queue_count; ++q) {
    ZylCorlaTxQueue *t = _ZylCorlaTxQueue(adapter, q);
    if (t != nullptr && (t->Ring != nullptr || t->WriteBack != nullptr)) StopTransmitQueue(adapter, q, t);
    if (t != nullptr && t->Ring != nullptr) {
      uint32_t base = _ZylCorlaTxBase(q);
      bool oldest = ZylCorlaMacRowOf(adapter->MacType).oldestTransmitRegisters;
      ForgetRing(adapter, base, oldest ? QUON_TDH_OLDEST : base + QUON_QUEUE_HEAD,
                 oldest ? QUON_TDT_OLDEST : base + QUON_QUEUE_TAIL);
    }
    FreeTransmitQueue(adapter, t);
  }
  // The pool goes last, once the queues that could still be reading its buffers are stopped.
  return _ZylFreeTransmitBuffers(adapter);
}

// Frees one queue. Without queue enables, stopping a running queue means turning off the whole
// receive unit, so the other receive queues stop taking frames too and nothing here turns the unit
// back on.
ZYL_STATUS _ZylCorlaFreeReceiveResourcesPerQueue(ZYL_ADAPTER *adapter, uint32_t number) {
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, number);
  if (q == nullptr) return Unavailable();
  if (q->Ring != nullptr || q->Buffers != nullptr) StopReceiveQueue(adapter, number);
  if (q->Ring != nullptr) {
    uint32_t base = _ZylCorlaRxBase(number);
    ForgetRing(adapter, base, base + QUON_QUEUE_HEAD, base + QUON_QUEUE_TAIL);
  }
  FreeReceiveQueue(adapter, q);
  return 0;
}

ZYL_STATUS _ZylCorlaFreeReceiveResources(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  if (m->rx_queues == nullptr) return ZylStatusAdapterHandleInvalid();
  bool held = false;
  for (uint32_t q = 0; q < m->rx_queue_count; ++q) {
    ZylCorlaRxQueue *r = _ZylCorlaRxQueue(adapter, q);
    held = held || (r != nullptr && (r->Ring != nullptr || r->Buffers != nullptr));
  }
  // Without queue enables the receive unit goes off with all the rings, as
  // the transmit unit does with the transmit side. Where each queue has its
  // own enable the queues are turned off one by one and the unit stays: a
  // VF's queues run under the PF's units.
  if (held && !QueueEnables(adapter)) ClearBits(adapter, QUON_RCTL, QUON_RCTL_EN);
  ZYL_STATUS status = 0;
  for (uint32_t q = 0; q < m->rx_queue_count; ++q) status = _ZylCorlaFreeReceiveResourcesPerQueue(adapter, q);
  return status;
}

// ------------------------------------------------------------ ring registers
namespace {

// The queue's split receive control: buffer size, descriptor type, drop
// when no descriptor is free.
void SetupSplitReceiveControl(ZYL_ADAPTER *adapter, uint32_t number, uint32_t size) {
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, number);
  uint32_t offset = _ZylCorlaRxBase(number) + QUON_QUEUE_SRRCTL;
  uint32_t srrctl = Read(adapter, offset);
  // The size field counts in units of 1024 bytes: a 16384-byte buffer is written as 16, a
  // 4096-byte one as 4. At 2048 or less the field keeps what it held.
  if (size > 2048) srrctl = (srrctl & ~QUON_SRRCTL_BSIZEPKT_MASK) | ((size / 1024) & QUON_SRRCTL_BSIZEPKT_MASK);
  srrctl &= ~(QUON_SRRCTL_BSIZEHDR_MASK | QUON_SRRCTL_DESCTYPE_MASK);
  // The shift binds tighter than the OR, so the descriptor type is moved into its field first and
  // the drop flag added after. A queue that does not exist counts as type 0.
  srrctl |= (q != nullptr ? q->DescriptorType : 0) << QUON_SRRCTL_DESCTYPE_SHIFT | QUON_SRRCTL_DROP_EN;
  Write(adapter, offset, srrctl);
  ZylMaskedDebugPrint(kDebugReceive, "Wrote 0x%08x to the SRRCTL%d\n", srrctl, (int)number);
}

}  // namespace

// Sets up how frames are received but does not set the unit's enable bit, so it can run before or
// after the unit is started. A virtual function leaves before any shared register is read or
// written.
ZYL_STATUS _ZylCorlaSetupReceiveControl(ZYL_ADAPTER *adapter, uint32_t number) {
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  uint32_t size = _ZylCorlaBufferBytes();
  // A virtual function owns only its queue's registers.
  if (_ZylCorlaIsVfDeviceId(adapter->DeviceId)) return _ZylCorlaVirtSetupReceiveDefaults(adapter, number);
  uint32_t rctl = Read(adapter, QUON_RCTL) | QUON_RCTL_SECRC | QUON_RCTL_LPE;
  // Where split receive control exists, buffers of 4096 bytes and up are described per queue in
  // SRRCTL, so the size bits here are left alone. Otherwise the size is coded in two bits plus the
  // extension bit: 8192 is the 512 code with the extension, 16384 the 1024 code with it. A size
  // not listed takes both size bits without the extension.
  if (!(row.splitReceiveControl && size >= 4096)) {
    rctl &= ~QUON_RCTL_BSEX;
    switch (size) {
      case 512: rctl |= QUON_RCTL_SZ_512; break;
      case 1024: rctl |= QUON_RCTL_SZ_1024; break;
      case 2048: break;
      case 4096: rctl |= QUON_RCTL_BSEX | QUON_RCTL_SZ_512 | QUON_RCTL_SZ_1024; break;
      case 8192: rctl |= QUON_RCTL_BSEX | QUON_RCTL_SZ_512; break;
      case 16384: rctl |= QUON_RCTL_BSEX | QUON_RCTL_SZ_1024; break;
      default: rctl |= QUON_RCTL_SZ_512 | QUON_RCTL_SZ_1024; break;
    }
  }
  Write(adapter, QUON_RCTL, rctl);
  if (row.poolOffloadDefaults) {
    // One 4-byte register per pool, indexed by the queue number: queue 3 uses QUON_VMOLR0 + 12.
    SetBits(adapter, QUON_VMOLR0 + 4 * number, QUON_VMOLR_DEFAULTS);
    ZylMaskedDebugPrint(kZylDebugHardware, "Wrote 0x%08x to the VMOLR\n", Read(adapter, QUON_VMOLR0 + 4 * number));
  }
  if (row.clientPciExpress) {
    Write(adapter, QUON_RCTL, Read(adapter, QUON_RCTL) & ~QUON_RCTL_DTYP_MASK);
    ZylMaskedDebugPrint(kZylDebugHardware, "Wrote 0x%08x to the RCTL\n", Read(adapter, QUON_RCTL));
    // The extended-descriptor bit has to follow the adapter's descriptor type, or the device would
    // write back a layout that the receive path does not expect.
    uint32_t rfctl = Read(adapter, QUON_RFCTL);
    Write(adapter, QUON_RFCTL,
          ZylGetRxDescriptorType(adapter) == 1 ? rfctl | QUON_RFCTL_EXTEN : rfctl & ~QUON_RFCTL_EXTEN);
  }
  if (row.splitReceiveControl) SetupSplitReceiveControl(adapter, number, size);
  return 0;
}

// Covers queue 0 only; the shared receive control register is the same for every queue.
ZYL_STATUS ZylCorlaSetupRxDefaults(ZYL_ADAPTER *adapter) { return _ZylCorlaSetupReceiveControl(adapter, 0); }

// Writes the transmit control and the gap between frames. The unit's enable bit is read and
// written back unchanged, so this does not start transmission.
ZYL_STATUS ZylCorlaSetupTxDefaults(ZYL_ADAPTER *adapter) {
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  uint32_t tctl = Read(adapter, QUON_TCTL);
  if (row.multipleRequests) tctl |= QUON_TCTL_MULR;
  Write(adapter, QUON_TCTL, tctl | QUON_TCTL_PSP | QUON_TCTL_CT_DEFAULT | QUON_TCTL_COLD_DEFAULT);
  // The generation decides first: the oldest one gets its own gap whatever the medium. Only the
  // others distinguish, with media type 0 taking the copper value and any other the fibre value.
  uint32_t gap = row.oldestTipg ? QUON_TIPG_DEFAULT_OLDEST
                 : ZylGetMediaType(adapter) != 0 ? QUON_TIPG_DEFAULT_FIBRE
                                                 : QUON_TIPG_DEFAULT_COPPER;
  Write(adapter, QUON_TIPG, gap);
  return 0;
}

// Refills the ring from the queue's own buffers and hands it to the device, so it serves a restart
// as well as a first start. What was received but not yet read is lost, since descriptors, history
// and ready count are all reset. A queue without a ring is skipped.
void _ZylCorlaSetupReceiveStructuresPerQueue(ZYL_ADAPTER *adapter, ZylCorlaRxQueue *q, uint32_t number) {
  if (q == nullptr || q->Ring == nullptr) return;
  ZylMaskedDebugPrint(kZylDebugHardware, "_ZylCorlaSetupReceiveStructuresPerQueue: Queue Number is %d\n", (int)number);
  ZylMaskedDebugPrint(kZylDebugHardware, "_ZylCorlaSetupReceiveStructuresPerQueue: RxControl is %p\n", (void *)q);
  ZylMaskedDebugPrint(kZylDebugHardware, "_ZylCorlaSetupReceiveStructuresPerQueue: Desc Type is %d\n",
                      (int)q->DescriptorType);
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  uint32_t base = _ZylCorlaRxBase(number);
  q->TailRegister = base + QUON_QUEUE_TAIL;
  q->HeadRegister = base + QUON_QUEUE_HEAD;
  q->ReadyCount = 0;
  // Both must hold: the generation knows advanced descriptors and this queue is set to use them.
  // If either fails, the descriptor gets the plain layout.
  bool advanced = row.advancedDescriptors && q->DescriptorType == 1;
  for (uint32_t i = 0; i < q->Count; ++i) {
    uint64_t address = q->Buffers != nullptr && i < q->BufferCount ? q->BufferPhysical[i] : 0;
    uint8_t d[kZylCorlaDescriptorBytes];
    memcpy(d, &address, 8);
    // The advanced layout takes an address in the second half too, and gets the same buffer
    // address. In the plain layout the second half is where the device reports, so it starts as
    // zero and no stale completion can be seen.
    uint64_t second = advanced ? address : 0;
    memcpy(d + 8, &second, 8);
    ZylMaskedDebugPrint(kZylDebugPacket, "Setup: setting desc %d buffer address to 0x%08x'%08x\n", (int)i,
                        (uint32_t)(address >> 32), (uint32_t)address);
    _ZylWriteDescriptor(q->Ring + i * kZylCorlaDescriptorBytes, d, 0, 0);
    memset(q->History + i * kZylCorlaDescriptorBytes, 0, kZylCorlaDescriptorBytes);
  }
  bool vf = _ZylCorlaIsVfDeviceId(adapter->DeviceId);
  auto ring = [&] {
    Write(adapter, base + QUON_QUEUE_BASE_LOW, (uint32_t)q->RingPhysical);
    Write(adapter, base + QUON_QUEUE_BASE_HIGH, (uint32_t)(q->RingPhysical >> 32));
    Write(adapter, base + QUON_QUEUE_LENGTH, q->Count * kZylCorlaDescriptorBytes);
  };
  // This generation gets its ring address and length before the queue is enabled. The next branch
  // enables first and programs the ring afterwards.
  if (row.rxRingBeforeEnable) {
    ring();
    if (!ZylIsQueueEnabled(adapter, number, 0)) SetBits(adapter, base + QUON_QUEUE_CONTROL, QUON_TXDCTL_QUEUE_ENABLE);
    _ZylCorlaSetupReceiveControl(adapter, number);
    if ((Read(adapter, QUON_RCTL) & QUON_RCTL_EN) == 0) SetBits(adapter, QUON_RCTL, QUON_RCTL_EN);
    Write(adapter, base + QUON_QUEUE_HEAD, 0);
    // Head 0 and tail Count - 1 hand over all descriptors but one: with 64, the tail is 63. Moving
    // the tail on by one would wrap it to 0, equal to the head, and the ring would look empty. It
    // comes last because writing it releases the descriptors.
    Write(adapter, base + QUON_QUEUE_TAIL, q->Count - 1);
  } else if (row.queueEnableBits) {
    // For a virtual function this branch leaves the receive unit, the queue's enable and its tail
    // alone; only receive control, ring registers and head are written.
    if (!vf && (Read(adapter, QUON_RCTL) & QUON_RCTL_EN) == 0) SetBits(adapter, QUON_RCTL, QUON_RCTL_EN);
    if (!vf && !ZylIsQueueEnabled(adapter, number, 0))
      SetBits(adapter, base + QUON_QUEUE_CONTROL, QUON_TXDCTL_QUEUE_ENABLE);
    _ZylCorlaSetupReceiveControl(adapter, number);
    ring();
    Write(adapter, base + QUON_QUEUE_HEAD, 0);
    if (!vf) Write(adapter, base + QUON_QUEUE_TAIL, q->Count - 1);
  } else if (row.pciExpress) {
    // No queue enables on this path, and the receive unit is not turned on here either: its enable
    // bit stays as it was found. The descriptor format is settled before the ring is handed over.
    uint32_t rfctl = Read(adapter, QUON_RFCTL);
    Write(adapter, QUON_RFCTL,
          ZylGetRxDescriptorType(adapter) == 1 ? rfctl | QUON_RFCTL_EXTEN : rfctl & ~QUON_RFCTL_EXTEN);
    Write(adapter, QUON_RCTL, Read(adapter, QUON_RCTL) & ~QUON_RCTL_DTYP_MASK);
    _ZylCorlaSetupReceiveControl(adapter, number);
    ring();
    Write(adapter, base + QUON_QUEUE_HEAD, 0);
    if (!vf) Write(adapter, base + QUON_QUEUE_TAIL, q->Count - 1);
  } else {
    // The receive control is not set on this path; queue 0 gets it from ZylCorlaSetupRxDefaults
    // when the data path is started.
    ring();
    Write(adapter, base + QUON_QUEUE_HEAD, 0);
    if (!vf) Write(adapter, base + QUON_QUEUE_TAIL, q->Count - 1);
    // The oldest controller's second receive ring stays empty.
    static constexpr uint32_t kSecondRing[] = {QUON_QUEUE_BASE_LOW, QUON_QUEUE_BASE_HIGH, QUON_QUEUE_LENGTH,
                                               QUON_QUEUE_HEAD, QUON_QUEUE_TAIL};
    if (row.secondReceiveRing)
      for (uint32_t offset : kSecondRing) Write(adapter, QUON_RX_QUEUE(1) + offset, 0);
  }
  // Software starts reading at descriptor 0, matching the head just written.
  q->NextToClean = 0;
}

// Empties the ring and programs it with head and tail both 0, so the device finds nothing to send.
// Every descriptor counts as free afterwards. Frames not yet sent are dropped, and their buffers
// go back to the pool.
void _ZylCorlaSetupTransmitStructuresPerQueue(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *q, uint32_t number) {
  if (q == nullptr || q->Ring == nullptr) return;
  memset(q->Ring, 0, q->Count * kZylCorlaDescriptorBytes);
  q->NextToUse = 0;
  q->FreeCount = q->Count;
  // Frames still in the ring give their buffers back, or each restart
  // with traffic in flight would shrink the pool for good.
  for (uint32_t i = 0; i < q->Count; ++i) {
    _ZylCorlaReplaceLoaded(adapter, q, i, number);
    // The entry is overwritten with kZylCorlaNoBuffer whatever the release returns, so a buffer is
    // not released a second time by a later set-up.
    if (q->BufferIndex[i] != kZylCorlaNoBuffer) (void)_ZylReleaseTransmitBuffer(adapter, &q->BufferIndex[i], number);
    q->BufferIndex[i] = kZylCorlaNoBuffer;
  }
  uint32_t base = _ZylCorlaTxBase(number);
  Write(adapter, base + QUON_QUEUE_BASE_LOW, (uint32_t)q->RingPhysical);
  Write(adapter, base + QUON_QUEUE_BASE_HIGH, (uint32_t)(q->RingPhysical >> 32));
  Write(adapter, base + QUON_QUEUE_LENGTH, q->Count * kZylCorlaDescriptorBytes);
  bool oldest = ZylCorlaMacRowOf(adapter->MacType).oldestTransmitRegisters;
  // The data path reads and writes head and tail through these two stored offsets, so the
  // difference between generations is settled once here.
  q->HeadRegister = oldest ? QUON_TDH_OLDEST : base + QUON_QUEUE_HEAD;
  q->TailRegister = oldest ? QUON_TDT_OLDEST : base + QUON_QUEUE_TAIL;
  Write(adapter, q->HeadRegister, 0);
  Write(adapter, q->TailRegister, 0);
  // Three conditions: the generation can do it, the word was allocated, and the adapter currently
  // uses this method. The method is read only here, so a change of method reaches the registers at
  // the next set-up.
  if (ZylCorlaMacRowOf(adapter->MacType).txHeadWriteBack && q->WriteBack != nullptr &&
      ZylGetResourceCalculationMethod(adapter, 1) == kMethodHeadWriteBack) {
    ZylMaskedDebugPrint(kZylDebugSetup, "Turning on head write-back feature.\n");
    uint32_t low = (uint32_t)q->WriteBackPhysical | QUON_QUEUE_WB_ENABLE, high = (uint32_t)(q->WriteBackPhysical >> 32);
    Write(adapter, base + QUON_QUEUE_WB_LOW, low);
    Write(adapter, base + QUON_QUEUE_WB_HIGH, high);
    ZylMaskedDebugPrint(kZylDebugSetup, "Wrote 0x%X to TDWBAL\n", low);
    ZylMaskedDebugPrint(kZylDebugSetup, "Wrote 0x%X to TDWBAH\n", high);
    *q->WriteBack = 0;
  }
}

ZYL_STATUS _ZylCorlaSetupTransmitAndReceiveStructures(ZYL_ADAPTER *adapter) {
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  // Works on every queue the module lists; those without a ring return at once. All ring contents
  // and indices start over, so traffic has to be stopped before calling this.
  for (uint32_t q = 0; m->rx_queues != nullptr && q < m->rx_queue_count; ++q)
    _ZylCorlaSetupReceiveStructuresPerQueue(adapter, _ZylCorlaRxQueue(adapter, q), q);
  for (uint32_t q = 0; m->tx_queues != nullptr && q < m->tx_queue_count; ++q)
    _ZylCorlaSetupTransmitStructuresPerQueue(adapter, _ZylCorlaTxQueue(adapter, q), q);
  return 0;
}

// Forgets which buffers the rings held without releasing them one by one. The pool is reset as a
// whole first, and releasing an old index after that would give back a buffer that may already be
// in use again. The ring registers are not touched.
ZYL_STATUS _ZylCorlaResetTransmitBufferState(ZYL_ADAPTER *adapter) {
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  if (m == nullptr || m->tx_queues == nullptr) return 0;
  _ZylResetTransmitBuffers(adapter);
  uint32_t count = ZylGetTransmitQueueCount(adapter);
  for (uint32_t q = 0; q < count; ++q) {
    ZylCorlaTxQueue *t = _ZylCorlaTxQueue(adapter, q);
    // BufferIndex is tested because a freed queue keeps its old Count.
    for (uint32_t i = 0; t != nullptr && t->BufferIndex != nullptr && i < t->Count; ++i)
      t->BufferIndex[i] = kZylCorlaNoBuffer;
  }
  return 0;
}

// ------------------------------------------------------------ start and release
ZYL_STATUS _ZylCorlaStartDataPath(ZYL_ADAPTER *adapter, bool initialised) {
  // Without the transmit and receive flag there is no data path to start, and that counts as
  // success.
  if ((adapter->InitFlags & kZylCorlaFlagTxRx) == 0) return 0;
  ZYL_STATUS status = ZylAllocateTransmitResources(adapter, kZylCorlaDefaultAmount, nullptr);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugInit, "ZylCorlaStartAdapter failed to allocate TX resources\n");
    return status;
  }
  status = ZylAllocateReceiveResources(adapter, kZylCorlaDefaultAmount, nullptr);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugInit, "ZylCorlaStartAdapter failed to allocate RX resources\n");
    return status;
  }
  // The rings must exist by now, as the set-up passes over queues without one. The shared defaults
  // follow only when the caller says the hardware was initialised; otherwise the rings are
  // programmed and those registers left alone.
  _ZylCorlaSetupTransmitAndReceiveStructures(adapter);
  if (initialised) {
    ZylMaskedDebugPrint(kZylDebugInit, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
    ZylCorlaSetupTxDefaults(adapter);
    ZylCorlaSetupRxDefaults(adapter);
  }
  return 0;
}

// Callable when the module or its receive queues do not exist. The receive queues are tested here
// because _ZylCorlaFreeReceiveResources reports an error without them, while the transmit side
// must still be freed to return the buffer pool.
void _ZylCorlaFreeDataPath(ZYL_ADAPTER *adapter) {
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  if (m == nullptr) return;
  if (m->rx_queues != nullptr) _ZylCorlaFreeReceiveResources(adapter);
  _ZylCorlaFreeTransmitResources(adapter);
}

// ------------------------------------------------------------ slots
void _ZylCorlaFillDataSlots(ZYL_ADAPTER *adapter, uint32_t) {
  // The EEPROM slots are filled first and the queue slots last. Where two of these steps set the
  // same slot the later one wins, so the order must be kept.
  _ZylCorlaFillEepromSlots(adapter);
  ZylAdapterFunctionTable &op = adapter->Operations;
  op.AllocateTransmitResources = _ZylCorlaAllocateTransmitResources;
  op.AllocateReceiveResources = _ZylCorlaAllocateReceiveResources;
  op.FreeTransmitResources = _ZylCorlaFreeTransmitResources;
  op.FreeReceiveResources = _ZylCorlaFreeReceiveResources;
  op.FreeReceiveResourcesPerQueue = _ZylCorlaFreeReceiveResourcesPerQueue;
  op.TransmitData = ZylCorlaTransmitDataOnQueue;
  op.TransmitDataAndWait = _ZylCorlaTransmitDataAndWaitOnQueue;
  op.TransmitDataAndDescriptorWaitOnQueue = _ZylCorlaTransmitDataAndDescriptorWaitOnQueue;
  op.TransmitDescriptor = ZylCorlaTransmitDescriptorOnQueue;
  op.TransmitDataAndDescriptor = ZylCorlaTransmitDataAndDescriptorOnQueue;
  op.GetTransmitResourceCount = _ZylGetTransmitResourceCountOnQueue;
  op.GetTransmitDescriptorCountOnQueue = ZylCorlaGetTransmitDescriptorCountOnQueue;
  op.SetResourceCalculationMethod = ZylCorlaSetResourceCalculationMethod;
  op.GetSupportedResourceCalculationMethods = _ZylCorlaGetSupportedResourceCalculationMethods;
  op.GetTransmitBufferAddress = _ZylCorlaGetTransmitBufferAddress;
  op.LoadPackets = ZylCorlaLoadPackets;
  op.LoadAndTransmitPackets = ZylCorlaLoadAndTransmitPackets;
  op.ReceiveData = _ZylCorlaReceiveDataOnQueue;
  op.ReceiveDataAndDescriptor = ZylCorlaReceiveDataAndDescriptor;
  op.CheckCompletions = ZylCorlaCheckCompletionsOnQueue;
  op.GetReceiveBufferAddress = _ZylCorlaGetReceiveBufferAddress;
  op.RecycleReceiveDescriptor = _ZylCorlaRecycleNextReceiveDescriptor;
  _ZylCorlaFillQueueSlots(adapter);
}
