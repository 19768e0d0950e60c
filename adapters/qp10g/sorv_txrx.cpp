// Test traffic over the data queue pair: send and receive work-queue
// entries, the data completion queue, the layer's shared transmit buffers
// and the queue pair's own receive buffers.
#include <string.h>

#include "adapters/qp10g/sorv_i.h"

using namespace sorv;

static const char kFile[] = "..\\adapters\\module4\\sorv_txrx";

constexpr uint32_t kReceiveAttempts = 500;
constexpr uint32_t kTransmitAttempts = 10000;
constexpr uint32_t kPollMicroseconds = 10;
constexpr uint32_t kTransmitWait = 500;
// The buffer index of a send slot loaded and not handed over yet: no
// transmit wait cleans it, so a slot written again gives that buffer back.
// The hand-over takes the mark off.
constexpr uint32_t kLoadedBuffer = 0x80000000u;

static bool IsDefaultCount(uint32_t count) { return count == 0 || count == 0xFFFFFFFF; }

static ZylSorvQueuePair *QueuePair(ZylSorvAdapterInterface *p, uint32_t queue) {
  return p->QueuePairs == nullptr || queue != 0 ? nullptr : &p->QueuePairs[queue];
}

// ------------------------------------------------------------ data completions
static uint32_t CqeFlags(const ZylSorvCompletionQueue *cq, uint32_t i) {
  return _ZylSorvGet32(cq->Ring + i * kDataCqeSize + kDataCqeFlags);
}

static bool IsGood(uint32_t flags) {
  return (flags & kCqeValid) != 0 && ((flags >> kDataCqeErrorShift) & kDataCqeErrorMask) == 0;
}

static ZylSorvCompletionQueue *DataCq(ZYL_ADAPTER *adapter, uint32_t index) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  if (p->CompletionQueues == nullptr || index > 1) return nullptr;
  ZylSorvCompletionQueue *cq = &p->CompletionQueues[index];
  return cq->Ring == nullptr ? nullptr : cq;
}

// The hardware writes every completion, of either kind, round the ring in
// order from the slot after the last it wrote, and writes over whatever is
// there a lap later. Each look takes every completion in the ring out of
// it, in ring order from the slot after the last taken (one written
// elsewhere is taken all the same), and hands their entries back: a receive completion left behind while the transmit waits
// took the ones around it was written over by the next lap, and every
// frame after it took the buffer before its own. A completion with an
// error carries nothing to take.
static void TakeCompletions(ZYL_ADAPTER *adapter, ZylSorvCompletionQueue *cq) {
  const uint32_t from = cq->Written;
  for (uint32_t n = 0; n < cq->Size; ++n) {
    const uint32_t i = (from + n) % cq->Size;
    uint8_t *cqe = cq->Ring + i * kDataCqeSize;
    uint32_t flags = _ZylSorvGet32(cqe + kDataCqeFlags);
    if ((flags & kCqeValid) == 0) continue;
    if ((flags & kDataCqeTransmit) != 0) {
      // A send completed with an error is done all the same: the engine
      // lets go of its slot and buffer, but it did not go out.
      cq->SendsDone += 1;
      cq->LastSendFailed = !IsGood(flags);
    } else if (IsGood(flags)) {
      // No more frames come in than receive entries were handed out.
      if (cq->ReceivedCount == kRingEntries) return;
      cq->Received[(cq->ReceivedFirst + cq->ReceivedCount) % kRingEntries] = flags & kDataCqeLengthMask;
      cq->ReceivedCount += 1;
    }
    memset(cqe, 0, kDataCqeSize);
    _ZylSorvRingCqDoorbell(adapter, cq->Id, 1);
    cq->Written = (i + 1) % cq->Size;
  }
}

// The engine sends in ring order, so each send completion taken is the
// oldest send's in flight: its slot is cleaned and its buffer goes back. A
// send whose completion has not come is still the engine's, slot and
// buffer, until it comes or the queue pair goes.
static void CleanCompletedSends(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp, ZylSorvCompletionQueue *cq) {
  for (; cq->SendsDone != 0; cq->SendsDone -= 1) {
    if (qp == nullptr || qp->InFlight == 0 || qp->SendRingSize == 0) continue;
    if (qp->TransmitBufferIndexes != nullptr)
      _ZylReleaseTransmitBuffer(adapter, &qp->TransmitBufferIndexes[qp->NextToClean], 0);
    qp->InFlight -= 1;
    qp->NextToClean = (qp->NextToClean + 1) % qp->SendRingSize;
  }
}

// Cleans the sends of the queue pair whose completions have come.
static void TakeSendCompletions(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp, uint32_t queue) {
  ZylSorvCompletionQueue *cq = DataCq(adapter, queue + 1);
  if (cq == nullptr) return;
  TakeCompletions(adapter, cq);
  CleanCompletedSends(adapter, qp, cq);
}

void _ZylSorvRingSendDoorbell(ZYL_ADAPTER *adapter, uint32_t id, uint32_t count) {
  _ZylSorvWrite(adapter, kQpDoorbell, (id & kQpIdMask) | kQpSendQueue | count << kQpCountShift);
}

void _ZylSorvRingReceiveDoorbell(ZYL_ADAPTER *adapter, uint32_t id, uint32_t count) {
  _ZylSorvWrite(adapter, kQpDoorbell, (id & kQpIdMask) | count << kQpCountShift);
}

// ------------------------------------------------------------ resources
ZYL_STATUS ZylSorvAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t count, void *) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZYL_STATUS status = 0;
  if (adapter->TransmitBufferPool.Count == 0)
    status =
        _ZylAllocateTransmitBuffers(adapter, IsDefaultCount(count) ? kRingEntries : count, _ZylSorvBufferSize(), 0);
  ZylSorvQueuePair *qp = QueuePair(p, p->CurrentTransmitQueue);
  if (qp != nullptr && qp->TransmitBufferIndexes == nullptr) {
    // The array is indexed by send-ring slot, so it never has fewer.
    uint32_t entries = IsDefaultCount(count) ? 64 : count;
    if (entries < kRingEntries) entries = kRingEntries;
    // A count whose array would not fit 32 bits of bytes counts as none.
    if (entries <= UINT32_MAX / sizeof(uint32_t))
      qp->TransmitBufferIndexes =
          static_cast<uint32_t *>(ZylAllocateMemory(entries * (uint32_t)sizeof(uint32_t), kFile, __LINE__));
    // No slot names a buffer yet (0 would name the first).
    if (qp->TransmitBufferIndexes != nullptr) memset(qp->TransmitBufferIndexes, 0xFF, entries * sizeof(uint32_t));
    if (qp->TransmitBufferIndexes == nullptr && status == 0) status = ZylStatusAllocationFailed();
  }
  return status;
}

ZYL_STATUS ZylSorvFreeTransmitResources(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  // The engine reads a send's buffer until the send completes, and holds
  // the sends announced while its transmit unit is off. While the queue
  // pair is up, the free waits as long as a transmit wait for the sends in
  // flight to complete; buffers and array of sends the engine still holds
  // then stay, and the free is refused: the teardown drops the sends, and a
  // free after it goes through.
  if (p != nullptr && p->QueuePairs != nullptr && adapter->Started) {
    ZylSorvQueuePair *qp = &p->QueuePairs[0];
    for (uint32_t attempt = 0; qp->InFlight != 0 && attempt <= kTransmitAttempts; ++attempt) {
      if (attempt != 0) ZylDelayMicroseconds(kPollMicroseconds);
      TakeSendCompletions(adapter, qp, 0);
    }
    if (qp->InFlight != 0) return ZylStatus(kZylWordQueueDisableFailed);
  }
  if (p != nullptr && p->QueuePairs != nullptr) {
    ZylSorvQueuePair *qp = &p->QueuePairs[0];
    ZylFreeMemory(qp->TransmitBufferIndexes, kFile, __LINE__);
    qp->TransmitBufferIndexes = nullptr;
    // Loaded entries, and sent ones round the ring, name the buffers going
    // back: a later hand-over would give the hardware memory no longer ours.
    if (qp->SendRing != nullptr) memset(qp->SendRing, 0, (size_t)kRingEntries * kWqeSize);
  }
  return _ZylFreeTransmitBuffers(adapter);
}

ZYL_STATUS _ZylSorvFreeReceiveBuffers(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylSorvQueuePair *qp = QueuePair(_ZylSorvPrivate(adapter), queue);
  if (qp == nullptr) return ZylStatusResourceUnavailable();
  if (qp->ReceiveBuffers != nullptr) {
    ZylMaskedDebugPrint(kSorvDebugAllocation, "Freeing RX buffers.\n");
    for (uint32_t i = 0; i < qp->ReceiveBufferCount; ++i) {
      if (qp->ReceiveBuffers[i] != nullptr) ZylFreeDeviceDmaMemory(adapter, qp->ReceiveBuffers[i], kFile, __LINE__);
      qp->ReceiveBuffers[i] = nullptr;
      if (qp->ReceiveBufferBus != nullptr) qp->ReceiveBufferBus[i] = 0;
    }
    ZylFreeMemory(qp->ReceiveBuffers, kFile, __LINE__);
    qp->ReceiveBuffers = nullptr;
  }
  ZylFreeMemory(qp->ReceiveBufferBus, kFile, __LINE__);
  qp->ReceiveBufferBus = nullptr;
  qp->ReceiveBufferCount = 0;
  return 0;
}

ZYL_STATUS ZylSorvAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t count, uint32_t queue) {
  ZylSorvQueuePair *qp = QueuePair(_ZylSorvPrivate(adapter), queue);
  if (qp == nullptr) return ZylStatusResourceUnavailable();
  if (IsDefaultCount(count)) count = kRingEntries;
  // The receive ring hands out one buffer per slot.
  if (count < kRingEntries) count = kRingEntries;
  if (qp->ReceiveBuffers != nullptr) return 0;
  ZYL_STATUS failed = ZylStatusAllocationFailed();
  // A count whose arrays would not fit 32 bits of bytes counts as none.
  if (count > UINT32_MAX / 8) {
    ZylMaskedDebugPrint(kSorvDebugAllocation, "RX buffers count is zero - skipping allocation.\n");
    return failed;
  }
  qp->ReceiveBufferBus = static_cast<uint64_t *>(ZylAllocateMemory(count * 8, kFile, __LINE__));
  qp->ReceiveBuffers = static_cast<uint8_t **>(ZylAllocateMemory(count * 8, kFile, __LINE__));
  qp->ReceiveBufferCount = count;
  if (qp->ReceiveBufferBus == nullptr || qp->ReceiveBuffers == nullptr) {
    ZylMaskedDebugPrint(kSorvDebugAllocation, "RX buffers count is zero - skipping allocation.\n");
    _ZylSorvFreeReceiveBuffers(adapter, queue);
    return failed;
  }
  uint32_t size = _ZylSorvBufferSize();
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t bus = 0;
    uint8_t *buffer =
        static_cast<uint8_t *>(ZylAllocateDeviceDmaMemory(adapter, size, kDmaAlignment, &bus, kFile, __LINE__));
    if (buffer == nullptr) {
      ZylMaskedDebugPrint(kSorvDebugAllocation, "ZylSorvAllocateReceiveResources: Rx Buffer Alloc Failed\n");
      _ZylSorvFreeReceiveBuffers(adapter, queue);
      return failed;
    }
    memset(buffer, 0, size);
    qp->ReceiveBuffers[i] = buffer;
    qp->ReceiveBufferBus[i] = bus;
  }
  return 0;
}

ZYL_STATUS _ZylSorvAllocateReceiveResourcesOnQueuePair(ZYL_ADAPTER *adapter, uint32_t count, void *) {
  if (_ZylSorvPrivate(adapter)->QueuePairs == nullptr) return 0;
  return ZylSorvAllocateReceiveResources(adapter, count, 0);
}

ZYL_STATUS ZylSorvFreeReceiveResources(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  if (p == nullptr || p->QueuePairs == nullptr) return 0;
  // While the adapter is started its queue pair holds receive entries that
  // name these buffers, and only its teardown takes them back: the buffers
  // stay.
  if (adapter->Started && p->QueuePairs[0].ReceiveBuffers != nullptr) return ZylStatus(kZylWordQueueDisableFailed);
  return _ZylSorvFreeReceiveBuffers(adapter, 0);
}

// ------------------------------------------------------------ units and queues
ZYL_STATUS ZylSorvSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  _ZylSorvWriteIndirect(adapter, FunctionBlock(_ZylSorvFunction(adapter)) + kTransmitEnable, enable ? 1 : 0);
  return 0;
}

ZYL_STATUS ZylSorvSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  _ZylSorvWriteIndirect(adapter, FunctionBlock(_ZylSorvFunction(adapter)) + kReceiveEnable, enable ? 1 : 0);
  return 0;
}

uint32_t ZylSorvGetTransmitQueueCount(ZYL_ADAPTER *adapter) { return _ZylSorvPrivate(adapter)->TransmitQueueCount; }
uint32_t ZylSorvGetReceiveQueueCount(ZYL_ADAPTER *adapter) { return _ZylSorvPrivate(adapter)->ReceiveQueueCount; }
uint32_t _ZylSorvGetCurrentTransmitQueue(ZYL_ADAPTER *adapter) {
  return _ZylSorvPrivate(adapter)->CurrentTransmitQueue;
}
uint32_t _ZylSorvGetCurrentReceiveQueue(ZYL_ADAPTER *adapter) { return _ZylSorvPrivate(adapter)->CurrentReceiveQueue; }

ZYL_STATUS ZylSorvGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *size) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvQueuePair *qp = QueuePair(p, p->CurrentTransmitQueue);
  if (size == nullptr) return kZylInvalidParameter;
  *size = qp == nullptr ? 0 : qp->SendRingSize;
  return 0;
}

ZYL_STATUS _ZylSorvGetReceiveDescriptorCount(ZYL_ADAPTER *adapter, uint32_t *count) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvQueuePair *qp = QueuePair(p, p->CurrentReceiveQueue);
  if (count == nullptr) return kZylInvalidParameter;
  *count = qp == nullptr ? 0 : qp->ReceiveRingSize;
  return 0;
}

ZYL_STATUS ZylSorvGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *, uint32_t, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  *count = kRingEntries;
  return 0;
}

ZYL_STATUS ZylSorvSetCurrentTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  if (queue >= p->TransmitQueueCount || p->QueuePairs == nullptr) return kZylInvalidParameter;
  p->CurrentTransmitQueue = queue;
  ZYL_STATUS status = ZylSorvAllocateTransmitResources(adapter, 0, nullptr);
  if (p->QueuePairs[queue].Context != nullptr) status = 0;
  return status;
}

ZYL_STATUS ZylSorvSetCurrentReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  if (queue >= p->ReceiveQueueCount || p->QueuePairs == nullptr) return ZylStatusAdapterHandleInvalid();
  p->CurrentReceiveQueue = queue;
  return ZylSorvAllocateReceiveResources(adapter, 0, queue);
}

// ------------------------------------------------------------ receive
ZYL_STATUS _ZylSorvSetupTransmitReceive(ZYL_ADAPTER *adapter) {
  ZylSorvQueuePair *qp = QueuePair(_ZylSorvPrivate(adapter), 0);
  if (qp == nullptr || qp->ReceiveRing == nullptr || qp->ReceiveBuffers == nullptr) return 0;
  uint32_t size = _ZylSorvBufferSize();
  for (uint32_t slot = 0; slot < kRingEntries && slot < qp->ReceiveBufferCount; ++slot) {
    uint8_t wqe[kWqeSize];
    memset(wqe, 0, sizeof(wqe));
    _ZylSorvPut32(wqe + kReceiveSize, size);
    _ZylSorvPut64(wqe + kReceiveBuffer, qp->ReceiveBufferBus[slot]);
    memcpy(qp->ReceiveRing + slot * kWqeSize, wqe, sizeof(wqe));
  }
  qp->ReceiveNext = 0;
  _ZylSorvRingReceiveDoorbell(adapter, _ZylSorvQueueBase(adapter), kReceiveHandedOut);
  return 0;
}

static ZYL_STATUS _ZylSorvWaitReceiveCompletion(ZYL_ADAPTER *adapter, uint32_t id, uint32_t *length) {
  ZYL_STATUS failed = _ZylSorvInitializationFailed();
  ZylSorvCompletionQueue *cq = DataCq(adapter, _ZylSorvGetCqIndex(adapter, id));
  if (cq == nullptr) return failed;
  for (uint32_t attempt = 0; attempt < kReceiveAttempts; ++attempt) {
    _ZylSorvTakeEvent(adapter, nullptr);
    TakeCompletions(adapter, cq);
    // Send completions stay for the next transmit wait.
    for (uint32_t n = 0; n < cq->SendsDone; ++n) ZylMaskedDebugPrint(kSorvDebugSpeedDetail, "Transmit CQE found\n");
    // Frames fill the receive buffers in order: the oldest receive
    // completion is the next buffer's.
    if (cq->ReceivedCount != 0) {
      ZylMaskedDebugPrint(kSorvDebugReceive, "receive CQE found\n");
      *length = cq->Received[cq->ReceivedFirst];
      cq->ReceivedFirst = (cq->ReceivedFirst + 1) % kRingEntries;
      cq->ReceivedCount -= 1;
      return 0;
    }
    ZylDelayMicroseconds(kPollMicroseconds);
  }
  return failed;
}

ZYL_STATUS ZylSorvReceiveDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                           void *) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylMaskedDebugPrint(kSorvDebugReceive, "In ZylReceiveDataAndDescriptorOnQueue function\n");
  ZylSorvQueuePair *qp = QueuePair(p, queue);
  if (qp == nullptr || qp->ReceiveBuffers == nullptr || qp->ReceiveRingSize == 0) return _ZylSorvInitializationFailed();
  uint32_t base = _ZylSorvQueueBase(adapter);
  uint32_t frame = 0;
  ZYL_STATUS status = _ZylSorvWaitReceiveCompletion(adapter, base, &frame);
  if (status != 0) return status;
  uint32_t slot = qp->ReceiveNext;
  qp->ReceiveNext = (qp->ReceiveNext + 1) % qp->ReceiveRingSize;
  if (buffer != nullptr && length != nullptr && *length != 0) {
    uint32_t n = *length;
    if (frame < n) n = frame;
    if (p->MaxFrameSize < n) n = p->MaxFrameSize;
    memcpy(buffer, qp->ReceiveBuffers[slot], n);
    *length = n;
    memset(qp->ReceiveBuffers[slot], 0, _ZylSorvBufferSize());
    ZylMaskedDebugPrint(kSorvDebugReceive, "%d) Length of packet = %d\n", (int)slot, (int)frame);
  }
  _ZylSorvRingReceiveDoorbell(adapter, base, 1);
  return 0;
}

ZYL_STATUS ZylSorvCheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *out) {
  uint32_t *count = static_cast<uint32_t *>(out);
  ZylSorvCompletionQueue *cq = DataCq(adapter, queue + 1);
  if (cq == nullptr || count == nullptr) return 0;
  // Those taken out of the ring and not yet claimed count as those in it.
  for (uint32_t n = 0; n < cq->ReceivedCount; ++n) {
    ZylMaskedDebugPrint(kSorvDebugReceive, "Receive CQE found\n");
    *count += 1;
  }
  for (uint32_t n = 0; n < cq->SendsDone; ++n) ZylMaskedDebugPrint(kSorvDebugControl, "Transmit CQE found\n");
  for (uint32_t i = 0; i < cq->Size; ++i) {
    uint32_t flags = CqeFlags(cq, i);
    if (!IsGood(flags)) continue;
    if ((flags & kDataCqeTransmit) == 0) {
      ZylMaskedDebugPrint(kSorvDebugReceive, "Receive CQE found\n");
      *count += 1;
    } else {
      ZylMaskedDebugPrint(kSorvDebugControl, "Transmit CQE found\n");
    }
  }
  return 0;
}

ZYL_STATUS _ZylSorvClearCompletions(ZYL_ADAPTER *adapter, uint32_t id) {
  ZylSorvCompletionQueue *cq = DataCq(adapter, _ZylSorvGetCqIndex(adapter, id));
  if (cq == nullptr) return 0;
  uint32_t cqeSize = _ZylSorvGetCqIndex(adapter, id) == 0 ? kControlCqeSize : kDataCqeSize;
  uint32_t flagsAt = cqeSize == kControlCqeSize ? kCqeFlags : kDataCqeFlags;
  // Those already taken out of the ring go with the rest; the sends whose
  // completions go are done, and are cleaned, or they would stay in flight.
  if (cqeSize == kDataCqeSize) {
    TakeCompletions(adapter, cq);
    CleanCompletedSends(adapter, QueuePair(_ZylSorvPrivate(adapter), _ZylSorvGetCqIndex(adapter, id) - 1), cq);
    cq->ReceivedFirst = cq->ReceivedCount = cq->SendsDone = 0;
  }
  for (uint32_t i = 0; i < cq->Size; ++i) {
    uint8_t *cqe = cq->Ring + i * cqeSize;
    if ((_ZylSorvGet32(cqe + flagsAt) & kCqeValid) == 0) continue;
    memset(cqe, 0, cqeSize);
    _ZylSorvRingCqDoorbell(adapter, id, 1);
  }
  return 0;
}

// ------------------------------------------------------------ transmit
// Slot written again before it was handed over: that frame is not sent,
// and its buffer goes back.
static void ReplaceLoaded(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp, uint32_t slot) {
  uint32_t &index = qp->TransmitBufferIndexes[slot];
  if (index == 0xFFFFFFFFu || (index & kLoadedBuffer) == 0) return;
  index &= ~kLoadedBuffer;
  _ZylReleaseTransmitBuffer(adapter, &index, 0);
}

void _ZylSorvDropSendBuffers(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp) {
  if (qp->TransmitBufferIndexes == nullptr) return;
  for (uint32_t slot = 0; slot < kRingEntries; ++slot) {
    uint32_t &index = qp->TransmitBufferIndexes[slot];
    if (index == 0xFFFFFFFFu) continue;
    index &= ~kLoadedBuffer;
    _ZylReleaseTransmitBuffer(adapter, &index, 0);
    index = 0xFFFFFFFFu;
  }
}

// One send entry handed to the hardware, which takes them in ring order
// from the oldest not yet cleaned.
static void HandOverSend(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp) {
  if (qp->TransmitBufferIndexes != nullptr && qp->SendRingSize != 0) {
    uint32_t &index = qp->TransmitBufferIndexes[(qp->NextToClean + qp->InFlight) % qp->SendRingSize];
    if (index != 0xFFFFFFFFu) index &= ~kLoadedBuffer;
  }
  _ZylSorvRingSendDoorbell(adapter, _ZylSorvQueueBase(adapter), 1);
  qp->InFlight += 1;
}

// The engine reads the send entries in ring order from its own next slot,
// the one after those in flight, whatever an earlier load left the send
// next index at: a send or a load is written there, over loaded entries the
// engine does not hold, or the doorbell would have the engine read an older
// loaded entry in its place.
static void StartAtEngineNext(ZylSorvQueuePair *qp) {
  qp->SendNext = (qp->NextToClean + qp->InFlight) % qp->SendRingSize;
}

static void WriteSendWqe(ZylSorvQueuePair *qp, uint32_t header, uint32_t length, uint64_t bus) {
  uint8_t wqe[kWqeSize];
  memset(wqe, 0, sizeof(wqe));
  _ZylSorvPut32(wqe, header);
  _ZylSorvPut32(wqe + kSendLength, length);
  _ZylSorvPut32(wqe + kSendLengthHigh, length << 16);
  _ZylSorvPut64(wqe + kSendBuffer, bus);
  memcpy(qp->SendRing + qp->SendNext * kWqeSize, wqe, sizeof(wqe));
  qp->SendNext = (qp->SendNext + 1) % qp->SendRingSize;
}

// Slots from the send next index on that the hardware does not hold: a send
// entry is its own from the doorbell until a transmit wait cleans it.
static uint32_t SlotsBeforeInFlight(const ZylSorvQueuePair *qp) {
  if (qp->InFlight == 0) return qp->SendRingSize;
  if (qp->InFlight >= qp->SendRingSize) return 0;
  uint32_t past = (qp->SendNext + qp->SendRingSize - qp->NextToClean) % qp->SendRingSize;
  return past < qp->InFlight ? 0 : qp->SendRingSize - past;
}

static bool CanSend(ZylSorvQueuePair *qp) {
  return qp != nullptr && qp->SendRing != nullptr && qp->SendRingSize != 0 && qp->TransmitBufferIndexes != nullptr;
}

// A free transmit buffer and a slot the engine does not hold.
static bool HasRoom(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp, uint32_t queue) {
  uint32_t free = 0;
  return _ZylGetTransmitResourceCountOnQueue(adapter, queue, &free) == 0 && free != 0 && SlotsBeforeInFlight(qp) != 0;
}

// Room for one send, waiting as long as a transmit wait for the oldest
// send in flight to complete (the engine holds sends while its transmit
// unit is off): false when none comes.
static bool MakeRoom(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp, uint32_t queue) {
  for (uint32_t attempt = 0;; ++attempt) {
    if (HasRoom(adapter, qp, queue)) return true;
    if (qp->InFlight == 0 || attempt > kTransmitAttempts) return false;
    if (attempt != 0) ZylDelayMicroseconds(kPollMicroseconds);
    TakeSendCompletions(adapter, qp, queue);
  }
}

// Posts one frame; *posted tells whether it did.
static ZYL_STATUS _ZylSorvPostSendWqe(ZYL_ADAPTER *adapter, uint32_t queue, const void *frame, uint32_t length,
                                      uint32_t flags, bool *posted) {
  *posted = false;
  ZylSorvQueuePair *qp = QueuePair(_ZylSorvPrivate(adapter), queue);
  if (!CanSend(qp)) return 0;
  // A frame is copied whole into one transmit buffer.
  if (frame == nullptr || length > adapter->TransmitBufferPool.BufferSize) return kZylInvalidParameter;
  // The room is counted from the slot the send goes to (cleaning sends
  // does not move it).
  StartAtEngineNext(qp);
  if (!MakeRoom(adapter, qp, queue)) return 0;
  uint32_t index = _ZylAcquireTransmitBuffer(adapter, queue);
  ZylTransmitBufferEntry *entry = ZylGetTransmitBufferEntry(adapter, index);
  if (index == 0xFFFFFFFF || entry == nullptr) return 0;
  memcpy(entry->Buffer, frame, length);
  ReplaceLoaded(adapter, qp, qp->SendNext);
  qp->TransmitBufferIndexes[qp->SendNext] = index;
  WriteSendWqe(qp, (flags & kSendFlagSignal) != 0 ? kSendSignalled : 0, length, entry->Physical);
  HandOverSend(adapter, qp);
  *posted = true;
  return 0;
}

// Waits for the completion of the newest send, which has older sends in
// flight ahead of it: the engine completes in ring order, so it is done
// once older + 1 sends are cleaned. An older send's completion alone does
// not answer for it (the engine may hold it while its transmit unit is off).
static ZYL_STATUS _ZylSorvWaitTransmitCompletion(ZYL_ADAPTER *adapter, uint32_t id, bool consultEvents,
                                                 uint32_t older) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  uint32_t cqIndex = _ZylSorvGetCqIndex(adapter, id);
  ZylSorvCompletionQueue *cq = DataCq(adapter, cqIndex);
  ZylSorvQueuePair *qp = cqIndex >= 1 ? QueuePair(p, cqIndex - 1) : nullptr;
  bool found = false;
  uint32_t attempts = 0, cleaned = 0;
  while (cq != nullptr && attempts < kTransmitAttempts && !found) {
    ++attempts;
    ZylDelayMicroseconds(kPollMicroseconds);
    if (consultEvents) {
      ZylSorvEventQueue *eq = p->EventQueues;
      uint64_t entry =
          eq == nullptr || eq->Ring == nullptr ? 0 : _ZylSorvGet64(reinterpret_cast<uint8_t *>(&eq->Ring[eq->Next]));
      if ((entry & kEventValid) == 0) continue;
      // An event for another completion queue ends the wait.
      if ((entry & ~kEventValid) != cq->ContextBus >> 1) break;
      _ZylSorvTakeEvent(adapter, nullptr);
    }
    TakeCompletions(adapter, cq);
    // Only sends whose completions came are cleaned: one that failed its
    // wait is still the engine's (it holds the sends announced while its
    // transmit unit is off), and its buffer and slot stay with it.
    cleaned += cq->SendsDone;
    CleanCompletedSends(adapter, qp, cq);
    // The newest send's completion is the last taken: one with an error is
    // not the good completion the wait looks for.
    found = cleaned > older && !cq->LastSendFailed;
  }
  if (found) return 0;
  ZylMaskedDebugPrint(kSorvDebugControl, "Failed to recieve CQE after Attempt %d in check for NIC completion WQE \n",
                      (int)attempts);
  return _ZylSorvInitializationFailed();
}

ZYL_STATUS ZylSorvTransmitDataAndWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *frame, uint32_t length,
                                      uint32_t, void *flags) {
  uint32_t f = kSendFlagSignal;
  if (flags != nullptr) f |= *static_cast<uint32_t *>(flags);
  bool posted = false;
  ZYL_STATUS status = _ZylSorvPostSendWqe(adapter, queue, frame, length, f, &posted);
  if (status != 0) return status;
  // A frame not posted is not sent: an older send's completion must not
  // answer for it.
  if (!posted) return _ZylSorvInitializationFailed();
  ZylSorvQueuePair *qp = QueuePair(_ZylSorvPrivate(adapter), queue);
  return _ZylSorvWaitTransmitCompletion(adapter, _ZylSorvQueueBase(adapter), true, qp->InFlight - 1);
}

ZYL_STATUS ZylSorvTransmitData(ZYL_ADAPTER *adapter, uint32_t queue, const void *frame, uint32_t length, void *flags) {
  return ZylTransmitDataAndWaitOnQueue(adapter, queue, frame, length, kTransmitWait, flags);
}

// Fills send entries without announcing them; the count comes back as the
// number loaded, 0 when nothing could be (a count left standing would have
// the next hand-over announce frames never loaded).
ZYL_STATUS ZylSorvLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t dataLength,
                              uint32_t frameLength, uint32_t *count) {
  ZylSorvQueuePair *qp = QueuePair(_ZylSorvPrivate(adapter), queue);
  if (data == nullptr || count == nullptr || frameLength > dataLength ||
      frameLength > adapter->TransmitBufferPool.BufferSize)
    return kZylInvalidParameter;
  const uint32_t asked = *count;
  *count = 0;
  if (!CanSend(qp)) return 0;
  // Sends in flight hold their slots and buffers until their completions
  // come: those whose completions came give theirs back before the room is
  // counted, or their slots would count as the engine's.
  TakeSendCompletions(adapter, qp, queue);
  uint32_t free = 0;
  if (_ZylGetTransmitResourceCountOnQueue(adapter, queue, &free) != 0 || free == 0) return 0;
  uint32_t index = _ZylAcquireTransmitBuffer(adapter, queue);
  ZylTransmitBufferEntry *entry = ZylGetTransmitBufferEntry(adapter, index);
  if (index == 0xFFFFFFFF || entry == nullptr) return 0;
  uint32_t n = asked == 0xFFFFFFFF ? qp->SendRingSize : (asked < free ? asked : free);
  StartAtEngineNext(qp);
  // Slots still in flight are the hardware's: the load stops before them.
  const uint32_t room = SlotsBeforeInFlight(qp);
  if (n > room) n = room;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  uint32_t offset = 0;
  for (uint32_t i = 0; i < n && i < kRingEntries; ++i) {
    // A frame that would run past the data starts again at its beginning.
    if (offset >= dataLength || dataLength - offset < frameLength) offset = 0;
    ZylMaskedDebugPrint(kSorvDebugReceive, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                        (int)offset, (int)qp->SendNext, (int)frameLength);
    memcpy(entry->Buffer, bytes + offset, frameLength);
    if (i > 0) _ZylReferenceTransmitBuffer(adapter, index, queue);
    ReplaceLoaded(adapter, qp, qp->SendNext);
    qp->TransmitBufferIndexes[qp->SendNext] = index | kLoadedBuffer;
    WriteSendWqe(qp, kSendSignalled, frameLength, entry->Physical);
    offset += frameLength;
    ++*count;
  }
  // No slot names the buffer: it goes back rather than stay taken.
  if (*count == 0) _ZylReleaseTransmitBuffer(adapter, &index, queue);
  return 0;
}

// The buffers that loaded slots hold, each once (one load names its buffer
// from every slot it loads).
static uint32_t LoadedBuffers(const ZylSorvQueuePair *qp) {
  if (qp == nullptr || qp->TransmitBufferIndexes == nullptr) return 0;
  uint32_t held = 0;
  for (uint32_t slot = 0; slot < kRingEntries; ++slot) {
    uint32_t index = qp->TransmitBufferIndexes[slot];
    if (index == 0xFFFFFFFFu || (index & kLoadedBuffer) == 0) continue;
    uint32_t before = 0;
    while (before < slot && qp->TransmitBufferIndexes[before] != index) ++before;
    if (before == slot) ++held;
  }
  return held;
}

ZYL_STATUS ZylSorvLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t dataLength,
                                         uint32_t frameLength, void *out) {
  ZylSorvQueuePair *qp = QueuePair(_ZylSorvPrivate(adapter), queue);
  uint32_t *count = static_cast<uint32_t *>(out);
  if (count == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = 0;
  if (data != nullptr) {
    status = ZylSorvLoadPackets(adapter, queue, data, dataLength, frameLength, count);
    ZylMaskedDebugPrint(kSorvDebugReceive, "Packet Count from ZylLoadPackets = %d\n", (int)*count);
  } else {
    // The sends whose completions came are cleaned first: the cap below
    // counts every send not cleaned as the engine's.
    if (CanSend(qp)) TakeSendCompletions(adapter, qp, queue);
    // Loaded slots hold their buffers already and take none: the buffers
    // they hold count as free here, or loads holding the whole pool could
    // never be handed over.
    uint32_t descriptors = 0, free = 0;
    ZylSorvGetTransmitDescriptorCountOnQueue(adapter, queue, &descriptors);
    uint32_t buffers = _ZylGetFreeTransmitBufferCount(adapter) + LoadedBuffers(qp);
    free = descriptors < buffers ? descriptors : buffers;
    if (free < *count) *count = free;
    // Slots in flight are the engine's until their completions come: a
    // hand-over announces only the others.
    if (qp != nullptr && qp->SendRingSize != 0) {
      uint32_t idle = qp->InFlight < qp->SendRingSize ? qp->SendRingSize - qp->InFlight : 0;
      if (idle < *count) *count = idle;
    }
    ZylMaskedDebugPrint(kSorvDebugReceive, "Packet Count = %d\n", (int)*count);
  }
  if (status != 0 || qp == nullptr) return status;
  // A whole ring would let the tail catch the head: one slot stays back.
  // A queue pair without a send ring (a failed start) has nothing to hold back.
  if (qp->SendRingSize != 0 && *count == qp->SendRingSize) *count = qp->SendRingSize - 1;
  for (uint32_t i = 0; i < *count && i < kRingEntries; ++i) HandOverSend(adapter, qp);
  return status;
}

// ------------------------------------------------------------ filter groups
static const uint32_t kFilterGroup[] = {kFilterMulticastA, kFilterMulticastB, kFilterUnicast, kFilterBroadcast};

void _ZylSorvEnableFilterGroup(ZYL_ADAPTER *adapter) {
  for (uint32_t reg : kFilterGroup) _ZylSorvWriteIndirect(adapter, reg, 1);
  _ZylSorvWriteIndirect(adapter, kFilterPulse, kFilterPulseGroup);
}

void _ZylSorvPulseRegister5800(ZYL_ADAPTER *adapter, bool flag) {
  if (flag) _ZylSorvWriteIndirect(adapter, kFilterPulse, 1);
  _ZylSorvWriteIndirect(adapter, kFilterPulse, 0);
}

void _ZylSorvSetFilterMask(ZYL_ADAPTER *adapter, uint32_t mask) {
  for (uint32_t reg : kFilterGroup) _ZylSorvWriteIndirect(adapter, reg, 0);
  if ((mask & 4) != 0) _ZylSorvWriteIndirect(adapter, kFilterBroadcast, 1);
  if ((mask & 2) != 0) {
    _ZylSorvWriteIndirect(adapter, kFilterMulticastA, 1);
    _ZylSorvWriteIndirect(adapter, kFilterMulticastB, 1);
  }
  if ((mask & 1) != 0) _ZylSorvWriteIndirect(adapter, kFilterUnicast, 1);
}
