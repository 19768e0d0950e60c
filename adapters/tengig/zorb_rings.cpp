// Transmit and receive rings in host memory: their allocation and release,
// the queue registers, the descriptor layout and the current queues.
#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_virt.h"

namespace {

const char *const kFile = "adapters/tengig/zorb_rings";

constexpr uint32_t kTraceSetup = kZylDebugFeature | kZylDebugHardware;
constexpr uint32_t kRingAlignment = 4096;
constexpr uint32_t kHeadWbAlignment = 16;
constexpr uint32_t kHeadWbBytes = 4;
constexpr uint32_t kBufferAlignment = 4096;
constexpr uint32_t kMaxTestBuffer = 0x4000;
constexpr uint32_t kTxDefaultFirst = 32;
constexpr uint32_t kTxDefaultOthers = 8;
constexpr uint32_t kTxDefaultAlone = 64;
constexpr uint32_t kTxBuffersAtLeast = 64;
constexpr uint32_t kRxDefaultFirst = 64;
constexpr uint32_t kRxDefaultOthers = 8;
constexpr uint32_t kHeadWriteBackMethod = 4;
constexpr uint32_t kNoPhyEnableSettleUs = 100;
constexpr uint32_t kQueueInfoBytes = 72;
constexpr uint32_t kKilobyte = 1024;
// A queue's disable is awaited as long as a virtual function's enable.
constexpr uint32_t kDisablePolls = 500;

bool IsDefault(uint32_t amount) { return amount == 0 || amount == kZorbDefaultAmount; }

// Counts are multiples of 8; an amount that cannot be rounded gives none.
// The most descriptors whose ring's size in bytes fits in 32 bits.
constexpr uint32_t kMaxDescriptors = (UINT32_MAX / kZorbDescriptorBytes) & ~7u;

// Counts round up to eight; one whose ring (or any per-descriptor array)
// would not fit in 32 bits of bytes counts as none, so nothing is allocated
// short of what the loops then fill.
uint32_t Rounded(uint32_t amount) { return amount > kMaxDescriptors ? 0 : (amount + 7) & ~7u; }

ZYL_STATUS Failed() { return ZylStatusAllocationFailed(); }
ZYL_STATUS Unavailable() { return ZylStatusResourceUnavailable(); }

void *AllocateDma(ZYL_ADAPTER *adapter, uint32_t bytes, uint32_t alignment, uint64_t *physical) {
  return ZylAllocateDeviceDmaMemory(adapter, bytes, alignment, physical, kFile, __LINE__);
}

// A register of the queue's block, in a virtual function's own offset space
// on a virtual function.
uint32_t QueueRegister(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit, uint32_t reg) {
  if (ZylZorbVirt(adapter)->IsVirtual) return transmit ? ZORB_VFTXQ(reg, queue) : ZORB_VFRXQ(reg, queue);
  return (transmit ? ZORB_TX_QUEUE(queue) : ZORB_RX_QUEUE(queue)) + reg;
}

uint32_t QueueControl(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  return QueueRegister(adapter, queue, transmit, ZORB_QUEUE_DCTL);
}

// Once a queue's memory goes its registers name no ring (and no head
// write-back word): the units and the queue selection turn a queue on
// without programming it, and it would then walk memory given back.
void ForgetRing(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  static constexpr uint32_t kRing[] = {ZORB_QUEUE_LEN, ZORB_QUEUE_BAL, ZORB_QUEUE_BAH, ZORB_QUEUE_HEAD,
                                       ZORB_QUEUE_TAIL};
  for (uint32_t reg : kRing) (void)ZylWriteMacRegister32(adapter, QueueRegister(adapter, queue, transmit, reg), 0);
  if (!transmit) return;
  (void)ZylWriteMacRegister32(adapter, QueueRegister(adapter, queue, true, ZORB_QUEUE_WB_LOW), 0);
  (void)ZylWriteMacRegister32(adapter, QueueRegister(adapter, queue, true, ZORB_QUEUE_WB_HIGH), 0);
}

uint64_t &TurnedOnWord(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  return ZylZorbInterface(adapter)->QueuesTurnedOn[transmit ? 1 : 0][queue / 64];
}
uint64_t TurnedOnBit(uint32_t queue) { return 1ull << (queue % 64); }
bool TurnedOnHere(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  return queue < kZylZorbMaxQueues && (TurnedOnWord(adapter, queue, transmit) & TurnedOnBit(queue)) != 0;
}

// The controller goes on reading and writing what an enabled queue points
// at, so a queue is turned off, and seen off, before its memory goes. False
// when it stays on: the memory must then be kept.
bool QueueOff(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  const uint32_t control = QueueControl(adapter, queue, transmit);
  uint32_t value = ZylGetMacRegister32(adapter, control);
  bool off = (value & ZORB_XDCTL_ENABLE) == 0;
  if (!off) (void)ZylWriteMacRegister32(adapter, control, value & ~ZORB_XDCTL_ENABLE);
  for (uint32_t i = 0; i < kDisablePolls && !off; ++i) {
    off = (ZylGetMacRegister32(adapter, control) & ZORB_XDCTL_ENABLE) == 0;
    if (!off) ZylDelayMilliseconds(1);
  }
  if (!off) {
    ZylMaskedDebugPrint(kZylDebugDma, "Queue %d stays enabled - keeping its memory.\n", (int)queue);
    return false;
  }
  ZylZorbNoteQueueTurnedOff(adapter, queue, transmit);
  return true;
}

// A queue whose registers name a ring other than this record's was
// reprogrammed by another function (a virtual function runs on its
// parent's queues) and is that function's, whoever turned it on before.
// The ring a queue's base registers name now (0: none).
uint64_t NamedRing(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  return (uint64_t)ZylGetMacRegister32(adapter, QueueRegister(adapter, queue, transmit, ZORB_QUEUE_BAH)) << 32 |
         ZylGetMacRegister32(adapter, QueueRegister(adapter, queue, transmit, ZORB_QUEUE_BAL));
}

bool NamesAnotherRing(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit, uint64_t ours) {
  const uint64_t named = NamedRing(adapter, queue, transmit);
  return named != 0 && named != ours;
}

// Turned on by this handle and still its own. A transmit queue is named
// before it goes on, so one since reprogrammed with another function's ring
// took that ring. A receive queue goes on before its ring is named, and one
// turned on again over this handle's registers took this handle's ring too.
bool StillOwn(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit, uint64_t ours) {
  return TurnedOnHere(adapter, queue, transmit) && (!transmit || !NamesAnotherRing(adapter, queue, transmit, ours));
}

bool NamesRing(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit, uint64_t ours) {
  return NamedRing(adapter, queue, transmit) == ours;
}

bool HoldsMemory(const ZylZorbTxQueue *q) { return q->Ring != nullptr || q->HeadWriteBack != nullptr; }

// Whether the controller may reach this record's memory through the queue:
// its registers name the ring or the head write-back word, or this handle
// turned it on. A queue another function reprogrammed with its own ring
// (a virtual function runs on its parent's queues) is that function's.
bool MayReach(ZYL_ADAPTER *adapter, const ZylZorbTxQueue *q, uint32_t queue) {
  if (StillOwn(adapter, queue, true, q->RingPhysical)) return true;
  auto reg = [&](uint32_t at) { return ZylGetMacRegister32(adapter, QueueRegister(adapter, queue, true, at)); };
  const bool ring = q->Ring != nullptr && NamesRing(adapter, queue, true, q->RingPhysical);
  const uint32_t wbLow = reg(ZORB_QUEUE_WB_LOW);
  const bool word = q->HeadWriteBack != nullptr && (wbLow & ZORB_QUEUE_WB_ENABLE) != 0 &&
                    (wbLow & ~ZORB_QUEUE_WB_ENABLE) == (uint32_t)q->HeadWriteBackPhysical &&
                    reg(ZORB_QUEUE_WB_HIGH) == (uint32_t)(q->HeadWriteBackPhysical >> 32);
  return ring || word;
}

void FreeTransmitQueue(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q) {
  if (q->Ring != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing TX descriptors.\n");
    ZylFreeDeviceDmaMemory(adapter, q->Ring, kFile, __LINE__);
  }
  if (q->HeadWriteBack != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing TX Head write-back memory.\n");
    ZylFreeDeviceDmaMemory(adapter, q->HeadWriteBack, kFile, __LINE__);
  }
  if (q->BufferIndex != nullptr) ZylFreeMemory(q->BufferIndex, kFile, __LINE__);
  q->Ring = nullptr;
  q->RingPhysical = 0;
  q->HeadWriteBack = nullptr;
  q->HeadWriteBackPhysical = 0;
  q->BufferIndex = nullptr;
  // A ring allocated again, perhaps smaller, is filled from its first
  // descriptor, never from a place past its end.
  q->Next = 0;
}

void FreeReceiveQueue(ZYL_ADAPTER *adapter, ZylZorbRxQueue *q) {
  if (q->Ring != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing RX descriptors.\n");
    ZylFreeDeviceDmaMemory(adapter, q->Ring, kFile, __LINE__);
  }
  if (q->Buffers != nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "Freeing RX buffers.\n");
    for (uint32_t i = 0; i < q->BufferCount; ++i)
      if (q->Buffers[i] != nullptr) ZylFreeDeviceDmaMemory(adapter, q->Buffers[i], kFile, __LINE__);
    ZylFreeMemory(q->Buffers, kFile, __LINE__);
  }
  if (q->BufferPhysical != nullptr) ZylFreeMemory(q->BufferPhysical, kFile, __LINE__);
  if (q->History != nullptr) ZylFreeMemory(q->History, kFile, __LINE__);
  q->Ring = nullptr;
  q->RingPhysical = 0;
  q->Buffers = nullptr;
  q->BufferPhysical = nullptr;
  q->History = nullptr;
  q->BufferCount = 0;
  q->Next = 0;  // as a transmit queue's
}

void ProgramRing(ZYL_ADAPTER *adapter, uint64_t physical, uint32_t count, uint32_t block) {
  (void)ZylWriteMacRegister32(adapter, block + ZORB_QUEUE_BAL, (uint32_t)physical);
  (void)ZylWriteMacRegister32(adapter, block + ZORB_QUEUE_BAH, (uint32_t)(physical >> 32));
  (void)ZylWriteMacRegister32(adapter, block + ZORB_QUEUE_LEN, count * kZorbDescriptorBytes);
}

// The receive descriptors in read form: the buffer, and for the advanced
// layout the same buffer as header buffer.
void WriteReceiveDescriptors(ZylZorbRxQueue *q) {
  for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
    ZylZorbDescriptor d = {};
    ZylZorbSetQword0(&d, q->BufferPhysical[i]);
    if (q->DescriptorType == kZorbDescriptorAdvanced) {
      d.Dword[2] = (uint32_t)q->BufferPhysical[i];
      d.Dword[3] = (uint32_t)(q->BufferPhysical[i] >> 32);
    }
    ZylZorbWriteDescriptor(q->Ring, i, &d);
    memset(&q->History[i], 0, sizeof(q->History[i]));
  }
}

ZYL_STATUS CopyQueueInfo(const void *record, ZylQueueInfo *out) {
  if (out == nullptr) return 1;
  memcpy(out, record, kQueueInfoBytes);
  return 0;
}

}  // namespace

// ------------------------------------------------------------ shared helpers
ZylZorbTxQueue *ZylZorbTxQueueOf(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  if (module->TransmitQueues == nullptr || queue >= module->TransmitQueueCount) return nullptr;
  return reinterpret_cast<ZylZorbTxQueue *>(&module->TransmitQueues[queue]);
}

ZylZorbRxQueue *ZylZorbRxQueueOf(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  if (module->ReceiveQueues == nullptr || queue >= module->ReceiveQueueCount) return nullptr;
  return reinterpret_cast<ZylZorbRxQueue *>(&module->ReceiveQueues[queue]);
}

uint32_t ZylZorbBufferSize(void) {
  uint32_t largest = ZylGetMaxDmaBufferSize();
  return largest < kMaxTestBuffer ? largest : kMaxTestBuffer;
}

bool ZylZorbIsRev0(ZYL_ADAPTER *adapter) { return adapter->MacType == kZylZorbMacGorsi && adapter->RevisionId == 0; }

const ZylZorbDescriptor *ZylZorbReadDescriptor(uint8_t *ring, uint32_t index, ZylZorbDescriptor *local) {
  void *at = ring + (size_t)index * kZorbDescriptorBytes;
  return static_cast<const ZylZorbDescriptor *>(_ZylReadDescriptor(at, local, kZorbDescriptorClass, 1));
}

void ZylZorbWriteDescriptor(uint8_t *ring, uint32_t index, const ZylZorbDescriptor *d) {
  _ZylWriteDescriptor(ring + (size_t)index * kZorbDescriptorBytes, d, kZorbDescriptorClass, 0);
}

// ------------------------------------------------------------ allocation
ZYL_STATUS ZylZorbAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t amount, ZylZorbTxQueue *q) {
  if (IsDefault(amount)) amount = kTxDefaultAlone;
  ZYL_STATUS status = 0;
  if (q->Ring == nullptr) {
    ZylMaskedDebugPrint(kZylDebugDma, "ZylZorbAllocateTransmitResources: AllocationAmount is %d", (int)amount);
    q->DescriptorCount = Rounded(amount);
    if (q->DescriptorCount != 0) {
      q->Ring = static_cast<uint8_t *>(
          AllocateDma(adapter, q->DescriptorCount * kZorbDescriptorBytes, kRingAlignment, &q->RingPhysical));
      // A ring that cannot be had is a failed allocation like any other.
      if (q->Ring == nullptr) status = Failed();
      else
        ZylMaskedDebugPrint(kZylDebugDma, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                            (uint32_t)(q->RingPhysical >> 32), (uint32_t)q->RingPhysical);
    } else {
      ZylMaskedDebugPrint(kZylDebugDma, "TX descriptor count is zero - skipping allocation.\n");
      status = Failed();
    }
    if (status == 0) {
      q->BufferIndex =
          static_cast<uint32_t *>(ZylAllocateMemory(q->DescriptorCount * (uint32_t)sizeof(uint32_t), kFile, __LINE__));
      if (q->BufferIndex == nullptr) status = Failed();
      else
        for (uint32_t i = 0; i < q->DescriptorCount; ++i) q->BufferIndex[i] = kZorbNoBuffer;
    }
  }
  if (status == 0 && q->HeadWriteBack == nullptr) {
    q->HeadWriteBack =
        static_cast<uint32_t *>(AllocateDma(adapter, kHeadWbBytes, kHeadWbAlignment, &q->HeadWriteBackPhysical));
    if (q->HeadWriteBack == nullptr) status = Failed();
    else
      ZylMaskedDebugPrint(kZylDebugDma, "TX head writeback at physical addr: 0x%08X'%08X\n",
                          (uint32_t)(q->HeadWriteBackPhysical >> 32), (uint32_t)q->HeadWriteBackPhysical);
  }
  if (status != 0) {
    FreeTransmitQueue(adapter, q);
    q->DescriptorCount = 0;
  }
  return status;
}

ZYL_STATUS _ZylZorbTransmitResources(ZYL_ADAPTER *adapter, uint32_t amount, void *) {
  uint32_t queues = ZylGetTransmitQueueCount(adapter);
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  if (queues > module->TransmitQueueCount) queues = module->TransmitQueueCount;
  const bool byDefault = IsDefault(amount);
  uint32_t buffers = byDefault ? (queues > kTxBuffersAtLeast ? queues : kTxBuffersAtLeast) : amount;
  ZYL_STATUS status = 0;
  if (adapter->TransmitBufferPool.Entries == nullptr) {
    status = _ZylAllocateTransmitBuffers(adapter, buffers, ZylZorbBufferSize(), kBufferAlignment);
    if (status != 0 && status != ZylStatus(kZylWordAllocatedLess)) return status;
  }
  if (module->TransmitQueues == nullptr) return Unavailable();
  for (uint32_t q = 0; q < queues; ++q) {
    uint32_t count = byDefault ? (q == 0 ? kTxDefaultFirst : kTxDefaultOthers) : amount;
    status = ZylZorbAllocateTransmitResources(adapter, count, ZylZorbTxQueueOf(adapter, q));
    if (status != 0) {
      ZylMaskedDebugPrint(kZylDebugDma,
                          "Error in _ZylZorbTransmitResources: Cannot allocate so many queus stopped at Q %i\n", (int)q);
      return status;
    }
  }
  return status;
}

ZYL_STATUS ZylZorbAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t amount, uint32_t queue) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  if (q == nullptr) return Unavailable();
  if (IsDefault(amount)) amount = queue == 0 ? kRxDefaultFirst : kRxDefaultOthers;
  ZYL_STATUS status = 0;
  if (q->Ring == nullptr) {
    q->DescriptorCount = Rounded(amount);
    if (q->DescriptorCount != 0) {
      q->Ring = static_cast<uint8_t *>(
          AllocateDma(adapter, q->DescriptorCount * kZorbDescriptorBytes, kRingAlignment, &q->RingPhysical));
      q->History = static_cast<ZylZorbDescriptor *>(
          ZylAllocateMemory(q->DescriptorCount * kZorbDescriptorBytes, kFile, __LINE__));
      if (q->Ring == nullptr || q->History == nullptr) status = Failed();
      else
        ZylMaskedDebugPrint(kZylDebugDma, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                            (uint32_t)(q->RingPhysical >> 32), (uint32_t)q->RingPhysical);
    } else {
      ZylMaskedDebugPrint(kZylDebugDma, "RX descriptor count is zero - skipping allocation.\n");
      status = Failed();
    }
  }
  if (status == 0 && q->Buffers == nullptr) {
    const uint32_t n = q->DescriptorCount;
    q->BufferPhysical = static_cast<uint64_t *>(ZylAllocateMemory(n * (uint32_t)sizeof(uint64_t), kFile, __LINE__));
    q->Buffers = static_cast<uint8_t **>(ZylAllocateMemory(n * (uint32_t)sizeof(uint8_t *), kFile, __LINE__));
    if (q->BufferPhysical == nullptr || q->Buffers == nullptr) status = Failed();
    q->BufferCount = status == 0 ? n : 0;
    if (status == 0 && n == 0) {
      ZylMaskedDebugPrint(kZylDebugDma, "RX buffers count is zero - skipping allocation.\n");
      status = Failed();
    }
    const uint32_t size = ZylZorbBufferSize();
    for (uint32_t i = 0; status == 0 && i < n; ++i) {
      q->Buffers[i] = static_cast<uint8_t *>(AllocateDma(adapter, size, kBufferAlignment, &q->BufferPhysical[i]));
      if (q->Buffers[i] == nullptr) {
        ZylMaskedDebugPrint(kZylDebugDma, "ZylZorbAllocateReceiveResources: Rx Buffer Alloc Failed\n");
        status = Failed();
      } else {
        memset(q->Buffers[i], 0, size);
      }
    }
  }
  if (status != 0) (void)_ZylZorbFreeReceiveResourcesPerQueue(adapter, queue);
  return status;
}

ZYL_STATUS _ZylZorbAllocateDefaultReceiveResources(ZYL_ADAPTER *adapter, uint32_t amount, void *) {
  if (ZylZorbInterface(adapter)->ReceiveQueues == nullptr) return 0;
  return ZylZorbAllocateReceiveResources(adapter, amount, 0);
}

void ZylZorbNoteQueueTurnedOn(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit, bool wasOn) {
  if (!wasOn && queue < kZylZorbMaxQueues) TurnedOnWord(adapter, queue, transmit) |= TurnedOnBit(queue);
}

// Once off, a queue is no longer this handle's: whoever turns it on next
// runs it.
void ZylZorbNoteQueueTurnedOff(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  if (queue < kZylZorbMaxQueues) TurnedOnWord(adapter, queue, transmit) &= ~TurnedOnBit(queue);
}

void ZylZorbNoteQueuesOff(ZYL_ADAPTER *adapter) {
  memset(ZylZorbInterface(adapter)->QueuesTurnedOn, 0, sizeof(ZylZorbInterface(adapter)->QueuesTurnedOn));
}

// A queue about to take a new ring: off, and seen off, first, so the
// controller never walks a ring its registers no longer name; then its old
// ring is forgotten, since a queue latches what its registers name when it
// goes on. False, with the registers untouched, when it stays on.
bool ZylZorbReadyQueueForRing(ZYL_ADAPTER *adapter, uint32_t queue, bool transmit) {
  if (!QueueOff(adapter, queue, transmit)) return false;
  ForgetRing(adapter, queue, transmit);
  return true;
}

// Release: what this handle turned on goes off, whatever the init flags;
// the frees see to every queue that reaches memory the handle holds. A
// queue another driver runs is left alone.
void _ZylZorbTurnOwnQueuesOff(ZYL_ADAPTER *adapter) {
  for (uint32_t q = 0; q < kZylZorbMaxQueues; ++q) {
    const ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, q);
    const ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, q);
    if (StillOwn(adapter, q, true, tx != nullptr ? tx->RingPhysical : 0)) (void)QueueOff(adapter, q, true);
    if (StillOwn(adapter, q, false, rx != nullptr ? rx->RingPhysical : 0)) (void)QueueOff(adapter, q, false);
  }
}

// A queue that will not go off keeps its ring, and the shared buffers its
// descriptors may name stay too; the others are freed, and the caller hears
// that not everything went.
ZYL_STATUS _ZylZorbFreeTransmitResources(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  ZYL_STATUS status = 0;
  for (uint32_t q = 0; module->TransmitQueues != nullptr && q < module->TransmitQueueCount; ++q) {
    ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, q);
    if (HoldsMemory(tx) && MayReach(adapter, tx, q)) {
      if (!QueueOff(adapter, q, true)) {
        status = Unavailable();
        continue;
      }
      ForgetRing(adapter, q, true);
    }
    FreeTransmitQueue(adapter, tx);
  }
  if (status != 0) return status;
  (void)_ZylFreeTransmitBuffers(adapter);
  return 0;
}

ZYL_STATUS _ZylZorbFreeReceiveResourcesPerQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  if (q == nullptr) return Unavailable();
  // A queue this handle turned off, and another driver turned on again over
  // its own ring, is left to that driver.
  if (q->Ring != nullptr &&
      (StillOwn(adapter, queue, false, q->RingPhysical) || NamesRing(adapter, queue, false, q->RingPhysical))) {
    if (!QueueOff(adapter, queue, false)) return Unavailable();
    ForgetRing(adapter, queue, false);
  }
  FreeReceiveQueue(adapter, q);
  return 0;
}

ZYL_STATUS _ZylZorbFreeReceiveResources(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  ZYL_STATUS status = 0;
  for (uint32_t q = 0; module->ReceiveQueues != nullptr && q < module->ReceiveQueueCount; ++q) {
    ZYL_STATUS one = _ZylZorbFreeReceiveResourcesPerQueue(adapter, q);
    if (status == 0) status = one;
  }
  return status;
}

// Both directions' frees, as a release runs them: the first refusal is the
// answer (a queue that stays on keeps its memory).
ZYL_STATUS _ZylZorbFreeMemoryTheQueuesReach(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = _ZylZorbFreeTransmitResources(adapter);
  ZYL_STATUS receive = _ZylZorbFreeReceiveResources(adapter);
  return status != 0 ? status : receive;
}

namespace {

// Moves the source queue's ring and buffers into the target's record; the
// source is left empty, or the target when the buffers are not whole.
ZYL_STATUS _ZylZorbMoveReceiveResources(ZylZorbRxQueue *target, ZylZorbRxQueue *from) {
  *target = *from;
  ZYL_STATUS status = 0;
  if (target->Buffers == nullptr || target->BufferPhysical == nullptr) {
    status = Failed();
  } else if (target->BufferCount == 0) {
    ZylMaskedDebugPrint(kZylDebugDma, "RX buffers count is zero - skipping allocation.\n");
    status = Failed();
  } else {
    const uint32_t size = ZylZorbBufferSize();
    for (uint32_t i = 0; i < target->BufferCount; ++i) {
      if (target->Buffers[i] == nullptr) {
        ZylMaskedDebugPrint(kZylDebugDma, "ZylZorbAllocateReceiveResources: Rx Buffer Alloc Failed\n");
        status = Failed();
        break;
      }
      memset(target->Buffers[i], 0, size);
    }
  }
  if (status != 0) {
    memset(target, 0, sizeof(*target));
    return status;
  }
  memset(from, 0, sizeof(*from));
  return 0;
}

}  // namespace

// Hands a source queue's ring and buffers to another queue. The source must
// be a real queue: a copy from beyond the array would read foreign memory.
ZYL_STATUS _ZylZorbAllocateReceiveResourcesOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t source) {
  ZylZorbRxQueue *target = ZylZorbRxQueueOf(adapter, queue);
  if (target == nullptr || target->Ring != nullptr) return ZylStatusAdapterHandleInvalid();
  ZylZorbRxQueue *from = ZylZorbRxQueueOf(adapter, source);
  if (from == nullptr) return Unavailable();
  // The source queue must not go on writing into the ring it hands over.
  if (from->Ring != nullptr && !QueueOff(adapter, source, false)) return Unavailable();
  ZYL_STATUS status = _ZylZorbMoveReceiveResources(target, from);
  if (status != 0) return status;
  // The ring is the target's now, and is given back through it.
  ForgetRing(adapter, source, false);
  status = _ZylZorbSetupReceiveQueue(adapter, queue);
  ZylZorbInterface(adapter)->CurrentReceiveQueue = queue;
  return status;
}

// ------------------------------------------------------------ set-up
ZYL_STATUS _ZylZorbResetTransmitQueue(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t queue) {
  if (q == nullptr || q->Ring == nullptr) return Unavailable();
  memset(q->Ring, 0, (size_t)q->DescriptorCount * kZorbDescriptorBytes);
  q->Next = 0;
  q->Count = q->DescriptorCount;
  // Frames loaded or in flight give their buffers back: the emptied ring no
  // longer names them, and kept they would shrink the pool at every restart.
  for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
    if (q->BufferIndex[i] != kZorbNoBuffer) {
      q->BufferIndex[i] &= ~kZorbLoadedBuffer;
      (void)_ZylReleaseTransmitBuffer(adapter, &q->BufferIndex[i], queue);
    }
    q->BufferIndex[i] = kZorbNoBuffer;
  }
  // A virtual function's queue registers lie in its own offset space.
  if (ZylZorbVirt(adapter)->IsVirtual) return _ZylZorbVirtSetupTransmitQueue(adapter, queue);
  _ZylZorbProgramTransmitQueue(adapter, q, queue);
  return 0;
}

bool ZylZorbTxRegistersNameRing(ZYL_ADAPTER *adapter, const ZylZorbTxQueue *q, uint32_t queue) {
  auto reg = [&](uint32_t at) { return ZylGetMacRegister32(adapter, QueueRegister(adapter, queue, true, at)); };
  return reg(ZORB_QUEUE_BAL) == (uint32_t)q->RingPhysical && reg(ZORB_QUEUE_BAH) == (uint32_t)(q->RingPhysical >> 32) &&
         reg(ZORB_QUEUE_LEN) == q->DescriptorCount * kZorbDescriptorBytes;
}

// The transmit queue's registers: ring, head and tail, and the head
// write-back area when that method counts the free descriptors.
void _ZylZorbProgramTransmitQueue(ZYL_ADAPTER *adapter, ZylZorbTxQueue *q, uint32_t queue) {
  const uint32_t block = ZORB_TX_QUEUE(queue);
  ProgramRing(adapter, q->RingPhysical, q->DescriptorCount, block);
  q->HeadRegister = block + ZORB_QUEUE_HEAD;
  q->TailRegister = block + ZORB_QUEUE_TAIL;
  (void)ZylWriteMacRegister32(adapter, q->HeadRegister, 0);
  (void)ZylWriteMacRegister32(adapter, q->TailRegister, 0);
  if (ZylGetResourceCalculationMethod(adapter, 1) == kHeadWriteBackMethod) {
    ZylMaskedDebugPrint(kZylDebugSetup, "Turning on head write-back feature.\n");
    *q->HeadWriteBack = 0;
    uint32_t low = (uint32_t)q->HeadWriteBackPhysical | ZORB_QUEUE_WB_ENABLE;
    uint32_t high = (uint32_t)(q->HeadWriteBackPhysical >> 32);
    (void)ZylWriteMacRegister32(adapter, block + ZORB_QUEUE_WB_LOW, low);
    (void)ZylWriteMacRegister32(adapter, block + ZORB_QUEUE_WB_HIGH, high);
    ZylMaskedDebugPrint(kZylDebugSetup, "Wrote 0x%X'0x%X to TDWBAH'TDWBAL \n", low, high);
  }
}

ZYL_STATUS _ZylZorbSetupReceiveBufferControl(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  (void)ZylWriteMacRegister32(
      adapter, ZORB_FCTRL,
      ZylGetMacRegister32(adapter, ZORB_FCTRL) | (ZORB_FCTRL_SBP | ZORB_FCTRL_MPE | ZORB_FCTRL_UPE | ZORB_FCTRL_BAM));
  uint32_t offset = ZORB_SRRCTL(queue);
  uint32_t size = ZylZorbBufferSize();
  uint32_t kb = size % kKilobyte == 0 ? size / kKilobyte : 2;
  uint32_t type = q != nullptr ? q->DescriptorType : 0;
  uint32_t value = ZylGetMacRegister32(adapter, offset);
  value = (value & ~(ZORB_SRRCTL_BSIZEPKT_MASK | ZORB_SRRCTL_BSIZEHDR_MASK | ZORB_SRRCTL_DESCTYPE_LOW_MASK)) |
          (kb & ZORB_SRRCTL_BSIZEPKT_MASK) | (type << ZORB_SRRCTL_DESCTYPE_SHIFT & ZORB_SRRCTL_DESCTYPE_LOW_MASK);
  (void)ZylWriteMacRegister32(adapter, offset, value);
  ZylMaskedDebugPrint(kTraceSetup, "Wrote 0x%08x to the SRRCTL%d\n", value, (int)queue);
  if (adapter->MacType > kZylZorbMacGorsi) {
    uint32_t vmolr =
        ZylGetMacRegister32(adapter, ZORB_VMOLR(queue)) | (ZORB_VMOLR_AUPE | ZORB_VMOLR_BAM | ZORB_VMOLR_MPE);
    (void)ZylWriteMacRegister32(adapter, ZORB_VMOLR(queue), vmolr);
    ZylMaskedDebugPrint(kZylDebugHardware, "Wrote 0x%08x to the VMOLR\n", vmolr);
  }
  return 0;
}

ZylZorbRxQueue *ZylZorbStartReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || q->Buffers == nullptr) return nullptr;
  const uint32_t block = ZORB_RX_QUEUE(queue);
  q->TailRegister = block + ZORB_QUEUE_TAIL;
  q->HeadRegister = block + ZORB_QUEUE_HEAD;
  q->Count = 0;
  return q;
}

ZYL_STATUS _ZylZorbSetupReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  if (ZylZorbIsRev0(adapter)) return _ZylZorbGorsiRev0SetupReceiveQueue(adapter, queue);
  if (ZylZorbVirt(adapter)->IsVirtual) return _ZylZorbVirtSetupReceiveQueue(adapter, queue);
  ZylZorbRxQueue *q = ZylZorbStartReceiveQueue(adapter, queue);
  if (q == nullptr) return Unavailable();
  WriteReceiveDescriptors(q);
  _ZylZorbProgramReceiveQueue(adapter, q, queue);
  return 0;
}

// The receive queue's registers: enable, buffer control, ring, head and tail.
void _ZylZorbProgramReceiveQueue(ZYL_ADAPTER *adapter, ZylZorbRxQueue *q, uint32_t queue) {
  const uint32_t block = ZORB_RX_QUEUE(queue);
  const uint32_t control = ZylGetMacRegister32(adapter, block + ZORB_QUEUE_DCTL);
  (void)ZylWriteMacRegister32(adapter, block + ZORB_QUEUE_DCTL, control | ZORB_XDCTL_ENABLE);
  ZylZorbNoteQueueTurnedOn(adapter, queue, false, (control & ZORB_XDCTL_ENABLE) != 0);
  (void)_ZylZorbSetupReceiveBufferControl(adapter, queue);
  ProgramRing(adapter, q->RingPhysical, q->DescriptorCount, block);
  (void)ZylWriteMacRegister32(adapter, q->HeadRegister, 0);
  (void)ZylWriteMacRegister32(adapter, q->TailRegister, q->DescriptorCount - 1);
  q->Next = 0;
}

ZYL_STATUS _ZylZorbSetupTransmitAndReceiveQueues(ZYL_ADAPTER *adapter) {
  // Every queue is set up even when one is not; the first failure is answered.
  ZYL_STATUS status = _ZylZorbSetupReceiveQueue(adapter, 0);
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  for (uint32_t q = 0; q < module->TransmitQueueCount; ++q) {
    ZYL_STATUS one = _ZylZorbResetTransmitQueue(adapter, ZylZorbTxQueueOf(adapter, q), q);
    if (status == 0) status = one;
  }
  return status;
}

ZYL_STATUS ZylZorbSetupTxDefaults(ZYL_ADAPTER *adapter) {
  (void)ZylWriteMacRegister32(adapter, ZORB_HLREG0,
                              ZylGetMacRegister32(adapter, ZORB_HLREG0) | (ZORB_HLREG0_JUMBOEN | ZORB_HLREG0_TXPADEN));
  uint32_t mhadd = (ZylGetMacRegister32(adapter, ZORB_MHADD) & ZORB_MHADD_LOW_MASK) | (ZylZorbBufferSize() + 4)
                                                                                          << ZORB_MHADD_MFS_SHIFT;
  (void)ZylWriteMacRegister32(adapter, ZORB_MHADD, mhadd);
  ZylMaskedDebugPrint(kZylDebugHardware, "Wrote 0x%08x to MHADD reg\n", mhadd);
  return 0;
}

ZYL_STATUS ZylZorbSetupRxDefaults(ZYL_ADAPTER *adapter) { return _ZylZorbSetupReceiveBufferControl(adapter, 0); }

// ------------------------------------------------------------ descriptor types and current queues
namespace {

ZYL_STATUS _ZylZorbSetRxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  if (type > kZorbDescriptorAdvanced) return 1;
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  for (uint32_t i = 0; i < module->ReceiveQueueCount; ++i) {
    ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, i);
    if (q == nullptr || q->DescriptorType == type) continue;
    ZylMaskedDebugPrint(kZylDebugHardware, "Setting descriptor type %d in queue %d\n", (int)type, (int)i);
    q->DescriptorType = type;
    if (q->Ring != nullptr) (void)_ZylZorbSetupReceiveQueue(adapter, i);
  }
  return module->ReceiveQueueCount == 0 ? 1 : 0;
}

ZYL_STATUS _ZylZorbSetTxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  if (type > kZorbDescriptorAdvanced) return 1;
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  for (uint32_t i = 0; i < module->TransmitQueueCount; ++i) {
    ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, i);
    if (q == nullptr || q->DescriptorType == type) continue;
    ZylMaskedDebugPrint(kZylDebugHardware, "Setting TX descriptor type %d for queue %d\n", (int)type, (int)i);
    q->DescriptorType = type;
  }
  return 0;
}

uint32_t _ZylZorbGetRxDescriptorType(ZYL_ADAPTER *adapter) {
  uint32_t current = ZylZorbInterface(adapter)->CurrentReceiveQueue;
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, current);
  uint32_t type = q != nullptr ? q->DescriptorType : 0;
  ZylMaskedDebugPrint(kZylDebugHardware, "Getting RX descriptor type %d for queue %d\n", (int)type, (int)current);
  return type;
}

uint32_t _ZylZorbGetTxDescriptorType(ZYL_ADAPTER *adapter) {
  uint32_t current = ZylZorbInterface(adapter)->CurrentTransmitQueue;
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, current);
  uint32_t type = q != nullptr ? q->DescriptorType : 0;
  ZylMaskedDebugPrint(kZylDebugHardware, "Getting TX descriptor type %d for queue %d\n", (int)type, (int)current);
  return type;
}

ZYL_STATUS _ZylZorbSetCurrentTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  ZYL_STATUS result = 1;
  if (q != nullptr) {
    ZylZorbInterface(adapter)->CurrentTransmitQueue = queue;
    if (q->Ring == nullptr) {
      result = _ZylZorbTransmitResources(adapter, kZorbDefaultAmount, nullptr);
      if (result == 0) result = _ZylZorbResetTransmitQueue(adapter, q, queue);
    } else if (!ZylZorbTxRegistersNameRing(adapter, q, queue)) {
      // A ring allocated after a free: the free left the registers naming
      // none, and the queue goes on over this one.
      (void)_ZylZorbResetTransmitQueue(adapter, q, queue);
    }
    if (!ZylIsQueueEnabled(adapter, queue, 1)) {
      uint32_t control = ZORB_TX_QUEUE(queue) + ZORB_QUEUE_DCTL;
      (void)ZylWriteMacRegister32(adapter, control, ZylGetMacRegister32(adapter, control) | ZORB_XDCTL_ENABLE);
      ZylZorbNoteQueueTurnedOn(adapter, queue, true, false);
      if (ZylZorbHw(adapter)->mac.no_phy) ZylDelayMicroseconds(kNoPhyEnableSettleUs);
    }
  }
  if (ZylGetOffloadFlags(adapter) == kZylZorbOffloadQueueControl) (void)ZylResetQueueControl(adapter);
  return result;
}

ZYL_STATUS _ZylZorbSetCurrentReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  if (q == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylZorbInterface(adapter)->CurrentReceiveQueue = queue;
  if (q->Ring != nullptr) return 0;
  ZYL_STATUS status = ZylZorbAllocateReceiveResources(adapter, kZorbDefaultAmount, queue);
  if (status == 0) status = _ZylZorbSetupReceiveQueue(adapter, queue);
  return status;
}

ZYL_STATUS _ZylZorbGetReceiveQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *out) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, ZylZorbInterface(adapter)->CurrentReceiveQueue);
  return q == nullptr ? 1 : CopyQueueInfo(q, out);
}
ZYL_STATUS _ZylZorbGetTransmitQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *out) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, ZylZorbInterface(adapter)->CurrentTransmitQueue);
  return q == nullptr ? 1 : CopyQueueInfo(q, out);
}
ZYL_STATUS _ZylZorbGetReceiveQueueInfoOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, ZylQueueInfo *out) {
  if (queue >= ZylGetReceiveQueueCount(adapter)) return 1;
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, queue);
  return q == nullptr ? 1 : CopyQueueInfo(q, out);
}
ZYL_STATUS _ZylZorbGetTransmitQueueInfoOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, ZylQueueInfo *out) {
  if (queue >= ZylGetTransmitQueueCount(adapter)) return 1;
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  return q == nullptr ? 1 : CopyQueueInfo(q, out);
}

uint32_t _ZylZorbGetCurrentTransmitQueue(ZYL_ADAPTER *adapter) { return ZylZorbInterface(adapter)->CurrentTransmitQueue; }
uint32_t _ZylZorbGetCurrentReceiveQueue(ZYL_ADAPTER *adapter) { return ZylZorbInterface(adapter)->CurrentReceiveQueue; }
uint32_t _ZylZorbGetTransmitQueueCount(ZYL_ADAPTER *adapter) { return ZylZorbInterface(adapter)->TransmitQueueCount; }
uint32_t _ZylZorbGetReceiveQueueCount(ZYL_ADAPTER *adapter) { return ZylZorbInterface(adapter)->ReceiveQueueCount; }

ZYL_STATUS _ZylZorbGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *out) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, ZylZorbInterface(adapter)->CurrentTransmitQueue);
  if (out == nullptr) return 1;
  *out = q != nullptr ? q->DescriptorCount : 0;
  return 0;
}
ZYL_STATUS _ZylZorbGetReceiveQueueState(ZYL_ADAPTER *adapter, uint32_t *out) {
  ZylZorbRxQueue *q = ZylZorbRxQueueOf(adapter, ZylZorbInterface(adapter)->CurrentReceiveQueue);
  if (out == nullptr) return 1;
  *out = q != nullptr ? q->DescriptorCount : 0;
  return 0;
}

}  // namespace

ZYL_STATUS _ZylZorbGetCurrentTransmitQueueRecord(ZYL_ADAPTER *adapter, ZylZorbTxQueue **record) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  if (record == nullptr) return 1;
  *record = ZylZorbTxQueueOf(adapter, ZylZorbInterface(adapter)->CurrentTransmitQueue);
  return 0;
}

void _ZylZorbSetRingSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->AllocateTransmitResources = _ZylZorbTransmitResources;
  t->AllocateReceiveResources = _ZylZorbAllocateDefaultReceiveResources;
  t->FreeTransmitResources = _ZylZorbFreeTransmitResources;
  t->FreeReceiveResources = _ZylZorbFreeReceiveResources;
  t->FreeReceiveResourcesPerQueue = _ZylZorbFreeReceiveResourcesPerQueue;
  t->AllocateReceiveResourcesOnQueue = _ZylZorbAllocateReceiveResourcesOnQueue;
  t->SetRxDescriptorType = _ZylZorbSetRxDescriptorType;
  t->SetTxDescriptorType = _ZylZorbSetTxDescriptorType;
  t->GetRxDescriptorType = _ZylZorbGetRxDescriptorType;
  t->GetTxDescriptorType = _ZylZorbGetTxDescriptorType;
  t->GetReceiveQueueInfo = _ZylZorbGetReceiveQueueInfo;
  t->GetReceiveQueueInfoOnQueue = _ZylZorbGetReceiveQueueInfoOnQueue;
  t->GetTransmitQueueInfo = _ZylZorbGetTransmitQueueInfo;
  t->GetTransmitQueueInfoOnQueue = _ZylZorbGetTransmitQueueInfoOnQueue;
  t->SetCurrentTransmitQueue = _ZylZorbSetCurrentTransmitQueue;
  t->SetCurrentReceiveQueue = _ZylZorbSetCurrentReceiveQueue;
  t->GetCurrentTransmitQueue = _ZylZorbGetCurrentTransmitQueue;
  t->GetCurrentReceiveQueue = _ZylZorbGetCurrentReceiveQueue;
  t->GetTransmitQueueCount = _ZylZorbGetTransmitQueueCount;
  t->GetReceiveQueueCount = _ZylZorbGetReceiveQueueCount;
  t->GetTransmitQueueState = _ZylZorbGetTransmitQueueState;
  t->GetReceiveQueueState = _ZylZorbGetReceiveQueueState;
}

void _ZylZorbSetDataSlots(ZYL_ADAPTER *adapter) {
  _ZylZorbSetLinkSlots(adapter);
  _ZylZorbSetRingSlots(adapter);
  _ZylZorbSetTransmitSlots(adapter);
  _ZylZorbSetReceiveSlots(adapter);
  _ZylZorbSetQueueSlots(adapter);
  _ZylZorbSetStatisticsSlots(adapter);
  _ZylZorbSetWindowSlots(adapter);
  _ZylZorbSetBlastSlots(adapter);
  if (ZylZorbIsRev0(adapter)) _ZylZorbSetRev0Slots(adapter);
}
