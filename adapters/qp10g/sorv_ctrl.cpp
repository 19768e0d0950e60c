// The control path: control work-queue entries on the function's control
// queue pair create and destroy the event queue, the completion queues and
// the data queue pair; their completions come back on the control
// completion queue and are announced on the event queue.
#include <string.h>

#include "adapters/qp10g/sorv_i.h"

using namespace sorv;

// Brings the function's queues up and down by posting entries to a control ring, ringing a
// doorbell and reading the answer from the control completion queue, usually after a matching
// event. ZylSorvStartAdapter runs the chain: records, control queue pair, control completion
// queue, event queue, data completion queue, data queue pair. Later steps rely on earlier ones, so
// teardown destroys the data queues first and frees the control ring last. The records live in the
// adapter's private block and outlast a teardown, as does the event ring; the other rings and the
// contexts go with their queues.
static const char kFile[] = "..\\adapters\\module4\\sorv_ctrl";

// Polls of a control status bit, 10 ms apart.
constexpr uint32_t kStatusPolls = 10;
constexpr uint32_t kStatusPollMs = 10;

// Zeroes the bus address first, so a failed allocation does not leave an older block's address
// behind. Callers clear the memory themselves before use. The line is the caller's own, passed on
// with kFile to name the allocation site.
static uint8_t *AllocateDma(ZYL_ADAPTER *adapter, uint32_t size, uint64_t *bus, uint32_t line) {
  *bus = 0;
  return static_cast<uint8_t *>(ZylAllocateDeviceDmaMemory(adapter, size, kDmaAlignment, bus, kFile, line));
}

// Nulls the caller's pointer, so a second call on the same record frees nothing. The error paths
// and FreeLeftovers rely on this when they pass blocks that may already be gone.
static void FreeDma(ZYL_ADAPTER *adapter, uint8_t **block, uint64_t *bus, uint32_t line) {
  if (*block != nullptr) ZylFreeDeviceDmaMemory(adapter, *block, kFile, line);
  *block = nullptr;
  if (bus != nullptr) *bus = 0;
}

// Ids below the queue base map to record 0, the control completion queue, and the base id maps to
// record 1, the data queue. With a base of 16, id 2 gives 0, id 16 gives 1 and id 17 gives 2,
// which CqOf turns away because there are only two records.
uint32_t _ZylSorvGetCqIndex(ZYL_ADAPTER *adapter, uint32_t id) {
  uint32_t base = _ZylSorvQueueBase(adapter);
  return id < base ? 0 : id - base + 1;
}

// The completion-queue record of an id; null when there is none.
static ZylSorvCompletionQueue *CqOf(ZylSorvAdapterInterface *p, ZYL_ADAPTER *adapter, uint32_t id) {
  uint32_t index = _ZylSorvGetCqIndex(adapter, id);
  if (p->CompletionQueues == nullptr || index > 1) return nullptr;
  return &p->CompletionQueues[index];
}

// The count tells the device how many entries it is given: ZylSorvStartAdapter passes a queue's
// full size once it is created, and a consumed control completion passes 1. The id is masked so
// that it cannot spill into the count bits.
void _ZylSorvRingCqDoorbell(ZYL_ADAPTER *adapter, uint32_t id, uint32_t count) {
  _ZylSorvWrite(adapter, kCqDoorbell, (id & kCqIdMask) | count << kCqCountShift | kCqDoorbellAlways);
}

// Host-side values of one control entry, not its layout in the ring: PostControlWqe places each
// field at its own offset. Word0 carries the opcode and flags. Word1 carries the queue id, with
// the owner in the upper half for completion queues, or the entry count for the event queue.
struct ControlWqe {
  uint32_t Word0, Word1;
  uint64_t CompletionContext, Object, Extra;
};

// Builds the entry on the stack and copies it whole into its slot before the doorbell, because the
// doorbell makes the device read the ring. The index wraps to 0 after the last slot. Without a
// control ring nothing is posted, so a destroy call made that late still reaches its memory
// cleanup.
static void PostControlWqe(ZYL_ADAPTER *adapter, const ControlWqe &w) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  if (p->ControlRing == nullptr) return;
  uint8_t wqe[kWqeSize];
  memset(wqe, 0, sizeof(wqe));
  _ZylSorvPut32(wqe + kWqeWord0, w.Word0);
  _ZylSorvPut32(wqe + kWqeWord1, w.Word1);
  _ZylSorvPut64(wqe + kWqeCompletionContext, w.CompletionContext);
  _ZylSorvPut64(wqe + kWqeObject, w.Object);
  _ZylSorvPut64(wqe + kWqeExtra, w.Extra);
  memcpy(p->ControlRing + p->ControlIndex * kWqeSize, wqe, sizeof(wqe));
  p->ControlIndex = (p->ControlIndex + 1) % kRingEntries;
  _ZylSorvWrite(adapter, kQpDoorbell, p->Function | kControlDoorbell);
}

// Reads before it sleeps, so a bit that is already set costs no delay. Otherwise it gives up after
// 10 polls of 10 ms, about 100 ms in all. The register read depends on the function number.
static bool WaitStatus(ZYL_ADAPTER *adapter, uint32_t bit) {
  uint32_t reg = ControlStatus(_ZylSorvFunction(adapter));
  for (uint32_t i = 0; i < kStatusPolls; ++i) {
    if ((_ZylSorvReadIndirect(adapter, reg) & bit) != 0) return true;
    ZylDelayMilliseconds(kStatusPollMs);
  }
  return false;
}

// Peeks at the next entry without moving on, so that a caller can leave in place an event that is
// not its own.
static uint64_t EventEntry(ZylSorvEventQueue *eq) {
  return _ZylSorvGet64(reinterpret_cast<uint8_t *>(&eq->Ring[eq->Next]));
}

// Writes the entry back without its valid bit before moving on; with the bit left set, the same
// entry would look new once Next wraps round to it.
static void ConsumeEvent(ZylSorvEventQueue *eq, uint64_t cleared) {
  _ZylSorvPut64(reinterpret_cast<uint8_t *>(&eq->Ring[eq->Next]), cleared);
  eq->Next = (eq->Next + 1) % kRingEntries;
}

// Takes the next event whichever queue it names, and returns false when none is pending or there
// is no ring. The value is handed over without its valid bit; a null value pointer discards the
// event.
bool _ZylSorvTakeEvent(ZYL_ADAPTER *adapter, uint64_t *value) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvEventQueue *eq = p->EventQueues;
  if (eq == nullptr || eq->Ring == nullptr) return false;
  uint64_t entry = EventEntry(eq);
  if ((entry & kEventValid) == 0) return false;
  entry &= ~kEventValid;
  ConsumeEvent(eq, entry);
  if (value != nullptr) *value = entry;
  return true;
}

// Looks once, after 1 ms, for the answer to a control entry; it does not keep polling. Unless
// events are skipped, the head of the event ring must name this completion queue. The next
// completion entry must then be valid, free of error, marked done and carry the expected opcode.
// Only such an entry moves Next and is given back through the doorbell. The context pointer may be
// null.
ZYL_STATUS _ZylSorvCheckControlCompletion(ZYL_ADAPTER *adapter, uint32_t id, uint32_t opcode, bool skipEvents,
                                          uint64_t *context) {
  ZYL_STATUS failed = _ZylSorvInitializationFailed();
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvCompletionQueue *cq = CqOf(p, adapter, id);
  ZylDelayMilliseconds(1);
  if (cq == nullptr || cq->Ring == nullptr) return failed;
  if (!skipEvents) {
    ZylSorvEventQueue *eq = p->EventQueues;
    if (eq == nullptr || eq->Ring == nullptr) return failed;
    uint64_t entry = EventEntry(eq);
    if ((entry & kEventValid) == 0) return failed;
    // What remains is the queue's context address shifted right by one, the same value that was
    // stored in the context when the queue was created. A context at bus address 0x12340 is
    // announced as 0x91A0.
    entry &= ~kEventValid;
    // An event for another completion queue stays for its owner.
    if (entry != cq->ContextBus >> 1) return failed;
    ConsumeEvent(eq, entry);
  }
  uint8_t *cqe = cq->Ring + cq->Next * kControlCqeSize;
  uint32_t flags = _ZylSorvGet32(cqe + kCqeFlags);
  if ((flags & kCqeValid) == 0 || _ZylSorvGet32(cqe + kCqeError) != 0 || (flags & kCqeControlDone) == 0 ||
      (flags & kCqeOpcodeMask) != opcode)
    return failed;
  cq->Next = (cq->Next + 1) % kRingEntries;
  uint64_t completion = _ZylSorvGet64(cqe + kCqeContext);
  ZylMaskedDebugPrint(kSorvDebugControl, "QP ID in check completion for Control WQE %d\n",
                      (int)_ZylSorvGet32(cqe + kCqeQpId));
  ZylMaskedDebugPrint(kSorvDebugControl,
                      "Completion context in the CQE for Create Completion NIC QP  HIGH %x  LOW %x\n",
                      (uint32_t)(completion >> 32), (uint32_t)completion);
  if (context != nullptr) *context = completion;
  _ZylSorvRingCqDoorbell(adapter, id, 1);
  return 0;
}

// The device reads the ring that the context block names at every control
// doorbell: the context-address registers are left naming nothing before
// the block and the ring go.
static void FreeControlQueuePair(ZYL_ADAPTER *adapter, uint32_t function) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  if (p->ControlContext != nullptr) {
    _ZylSorvWriteIndirect(adapter, ControlContextHigh(function), 0);
    _ZylSorvWriteIndirect(adapter, ControlContextLow(function), 0);
  }
  FreeDma(adapter, &p->ControlRing, &p->ControlRingBus, __LINE__);
  p->ControlIndex = 0;
  FreeDma(adapter, &p->ControlContext, &p->ControlContextBus, __LINE__);
}

// The context block must name the ring before the two registers name the context, since the device
// can follow them from then on. When an allocation fails the registers are still unwritten, so
// freeing the blocks is enough. After a timeout they are written, so FreeControlQueuePair clears
// them before it frees.
ZYL_STATUS _ZylSorvSetupControlQueuePair(ZYL_ADAPTER *adapter, uint32_t function) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  p->ControlContext = AllocateDma(adapter, kControlContextSize, &p->ControlContextBus, __LINE__);
  p->ControlRing = AllocateDma(adapter, kRingEntries * kWqeSize, &p->ControlRingBus, __LINE__);
  if (p->ControlContext == nullptr || p->ControlRing == nullptr) {
    FreeDma(adapter, &p->ControlContext, &p->ControlContextBus, __LINE__);
    FreeDma(adapter, &p->ControlRing, &p->ControlRingBus, __LINE__);
    return ZylStatusAllocationFailed();
  }
  memset(p->ControlRing, 0, kRingEntries * kWqeSize);
  memset(p->ControlContext, 0, kControlContextSize);
  _ZylSorvPut32(p->ControlContext, kControlContextWord);
  _ZylSorvPut64(p->ControlContext + 8, p->ControlRingBus);
  _ZylSorvWriteIndirect(adapter, ControlContextHigh(function), (uint32_t)(p->ControlContextBus >> 32));
  _ZylSorvWriteIndirect(adapter, ControlContextLow(function), (uint32_t)p->ControlContextBus);
  if (!WaitStatus(adapter, kStatusControlQpReady)) {
    FreeControlQueuePair(adapter, function);
    return _ZylSorvTimeout();
  }
  return 0;
}

static void FreeCq(ZYL_ADAPTER *adapter, ZylSorvCompletionQueue *cq) {
  FreeDma(adapter, &cq->Ring, &cq->RingBus, __LINE__);
  FreeDma(adapter, &cq->Context, &cq->ContextBus, __LINE__);
}

// Makes either the control queue (record 0) or the data queue (record 1), which differ in entry
// count and entry size. The ring pointer is overwritten, so the record must hold no ring on entry.
// _ZylSorvResetQueueRecords sees to that during a start, and also puts Next back to 0, which is
// not done here.
ZYL_STATUS _ZylSorvCreateCompletionQueue(ZYL_ADAPTER *adapter, uint32_t id, uint32_t owner) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvCompletionQueue *cq = CqOf(p, adapter, id);
  if (cq == nullptr) return _ZylSorvInitializationFailed();
  bool control = _ZylSorvGetCqIndex(adapter, id) == 0;
  uint32_t entries = control ? kRingEntries : kDataCqEntries;
  uint32_t ringBytes = entries * (control ? kControlCqeSize : kDataCqeSize);
  cq->Ring = AllocateDma(adapter, ringBytes, &cq->RingBus, __LINE__);
  if (cq->Ring == nullptr) return ZylStatusAllocationFailed();
  memset(cq->Ring, 0, ringBytes);
  cq->Size = entries;
  cq->Written = 0;
  cq->ReceivedFirst = cq->ReceivedCount = cq->SendsDone = 0;
  cq->LastSendFailed = false;
  cq->EventQueue = p->EventQueues;
  cq->Id = id;
  if (cq->Context == nullptr) cq->Context = AllocateDma(adapter, kCqContextSize, &cq->ContextBus, __LINE__);
  if (cq->Context == nullptr) {
    FreeCq(adapter, cq);
    return ZylStatusAllocationFailed();
  }
  memset(cq->Context, 0, kCqContextSize);
  // The id word and the entry count are stored low byte first. Id 3 makes 0x0301, stored as 0x01
  // and then 0x03. The cast to 16 bits keeps only the low 8 bits of the id.
  uint16_t idWord = (uint16_t)(id << 8 | 1);
  cq->Context[4] = (uint8_t)idWord;
  cq->Context[5] = (uint8_t)(idWord >> 8);
  cq->Context[8] = (uint8_t)entries;
  cq->Context[9] = (uint8_t)(entries >> 8);
  _ZylSorvPut64(cq->Context + 16, cq->RingBus);
  // _ZylSorvCheckControlCompletion compares events with this value, so the shift must be the same
  // in both places.
  _ZylSorvPut64(cq->Context + 24, cq->ContextBus >> 1);

  PostControlWqe(adapter, ControlWqe{kOpCreateCq | kCqWord0Flags | entries << 16, id | owner << 16, cq->ContextBus,
                                     cq->RingBus, cq->ContextBus >> 1});
  ZYL_STATUS status;
  // The control completion queue is made before the event queue, so its own creation cannot be
  // announced by an event and a status bit is polled instead. After a timeout the memory stays in
  // the record, where UndoFailedStart finds the ring and destroys the queue.
  if (id == p->Function) {
    if (!WaitStatus(adapter, kStatusControlCqCreated)) return _ZylSorvTimeout();
    status = 0;
  } else {
    status = _ZylSorvCheckControlCompletion(adapter, p->Function, kOpCreateCq, false, nullptr);
  }
  // The engine may hold a queue whose completion went astray: it is
  // destroyed before its memory goes.
  if (status != 0) _ZylSorvDestroyCompletionQueue(adapter, id, owner);
  return status;
}

// Frees the memory whatever the completion says; the status only reports it. For the control queue
// no completion is read, because the answer would have to arrive on the very queue being
// destroyed. An id without a record counts as already destroyed.
ZYL_STATUS _ZylSorvDestroyCompletionQueue(ZYL_ADAPTER *adapter, uint32_t id, uint32_t owner) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvCompletionQueue *cq = CqOf(p, adapter, id);
  if (cq == nullptr) return 0;
  PostControlWqe(adapter,
                 ControlWqe{kDestroyCqWord0, id | owner << 16, cq->ContextBus, cq->RingBus, cq->ContextBus >> 1});
  ZYL_STATUS status = 0;
  if (id != p->Function) status = _ZylSorvCheckControlCompletion(adapter, p->Function, kOpDestroyCq, false, nullptr);
  FreeCq(adapter, cq);
  return status;
}

static uint64_t ControlCqContext(ZylSorvAdapterInterface *p) {
  return p->CompletionQueues == nullptr ? 0 : p->CompletionQueues[0].ContextBus;
}

// Makes only the context block; the ring was allocated with the records and is reused from start
// to start. The control completion queue must already be up, because the answer is read from it.
// The event check is skipped, since the queue that would carry the event is the one being created.
ZYL_STATUS _ZylSorvCreateEventQueue(ZYL_ADAPTER *adapter, uint32_t function) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvEventQueue *eq = p->EventQueues;
  if (eq == nullptr) return _ZylSorvInitializationFailed();
  if (eq->Context == nullptr) eq->Context = AllocateDma(adapter, kEqContextSize, &eq->ContextBus, __LINE__);
  if (eq->Context == nullptr) return ZylStatusAllocationFailed();
  memset(eq->Context, 0, kEqContextSize);
  _ZylSorvPut32(eq->Context, kEqContextWord);
  _ZylSorvPut64(eq->Context + 8, eq->RingBus);
  PostControlWqe(adapter, ControlWqe{kOpCreateEq | kCreateEqFlags | function << 8, kEqEntries, ControlCqContext(p),
                                     eq->RingBus, 0});
  // The completion check decides; the status bit only paces it.
  WaitStatus(adapter, kStatusEventQueueCreated);
  ZYL_STATUS status = _ZylSorvCheckControlCompletion(adapter, function, kOpCreateEq, true, nullptr);
  // The event queue may be up whatever its completion said.
  if (status != 0) _ZylSorvDestroyEventQueue(adapter, function);
  return status;
}

// Does nothing without a context, so it may follow a create that failed early or has already
// undone itself. Both teardown paths destroy the control completion queue before this call, so no
// completion is read, and a fixed 10 ms passes before the context is freed. The ring stays with
// the record.
ZYL_STATUS _ZylSorvDestroyEventQueue(ZYL_ADAPTER *adapter, uint32_t function) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  ZylSorvEventQueue *eq = p->EventQueues;
  if (eq == nullptr || eq->Context == nullptr) return 0;
  PostControlWqe(adapter, ControlWqe{function << 8 | kOpDestroyEq, kEqEntries, ControlCqContext(p), 0, 0});
  ZylDelayMilliseconds(10);
  FreeDma(adapter, &eq->Context, &eq->ContextBus, __LINE__);
  return 0;
}

static void FreeQpRings(ZYL_ADAPTER *adapter, ZylSorvQueuePair *qp) {
  FreeDma(adapter, &qp->SendRing, &qp->SendRingBus, __LINE__);
  FreeDma(adapter, &qp->ReceiveRing, &qp->ReceiveRingBus, __LINE__);
  FreeDma(adapter, &qp->Context, &qp->ContextBus, __LINE__);
}

// Sends and receives both complete on record 1, the data completion queue, which must exist first
// because its context address goes into the control entry. As id must equal base, i is 0 and i + 1
// is 1. If one allocation fails, all three blocks are freed. If the completion fails,
// _ZylSorvDestroyQueuePair posts a destroy before freeing them.
ZYL_STATUS _ZylSorvCreateQueuePair(ZYL_ADAPTER *adapter, uint32_t id) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  uint32_t base = _ZylSorvQueueBase(adapter);
  // The module keeps one data queue pair: only the base id has a record.
  if (id != base || p->QueuePairs == nullptr || p->CompletionQueues == nullptr) {
    ZylMaskedDebugPrint(kSorvDebugQueue, "Bad QP id %d\n", (int)id);
    return _ZylSorvInitializationFailed();
  }
  uint32_t i = id - base;
  ZylSorvQueuePair *qp = &p->QueuePairs[i];
  ZylSorvCompletionQueue *cq = &p->CompletionQueues[i + 1];
  uint32_t ringBytes = kRingEntries * kWqeSize;
  qp->SendRing = AllocateDma(adapter, ringBytes, &qp->SendRingBus, __LINE__);
  qp->ReceiveRing = AllocateDma(adapter, ringBytes, &qp->ReceiveRingBus, __LINE__);
  if (qp->Context == nullptr) qp->Context = AllocateDma(adapter, kQpContextSize, &qp->ContextBus, __LINE__);
  if (qp->SendRing == nullptr || qp->ReceiveRing == nullptr || qp->Context == nullptr) {
    FreeQpRings(adapter, qp);
    return ZylStatusAllocationFailed();
  }
  memset(qp->SendRing, 0, ringBytes);
  memset(qp->ReceiveRing, 0, ringBytes);
  qp->SendRingSize = kRingEntries;
  qp->SendCq = cq;
  qp->ReceiveRingSize = kRingEntries;
  qp->ReceiveCq = cq;
  qp->Function = p->Function;
  qp->Id = id;
  memset(qp->Context, 0, kQpContextSize);
  _ZylSorvPut32(qp->Context, kQpContextWord | (uint32_t)p->Function << kQpContextFunctionShift);
  _ZylSorvPut64(qp->Context + 8, qp->SendRingBus);
  _ZylSorvPut64(qp->Context + 16, qp->ReceiveRingBus);
  PostControlWqe(adapter, ControlWqe{kCreateQpWord0, id, cq->ContextBus, qp->ContextBus, 0});
  ZYL_STATUS status = _ZylSorvCheckControlCompletion(adapter, p->Function, kOpCreateQp, false, nullptr);
  if (status != 0) _ZylSorvDestroyQueuePair(adapter, id);
  return status;
}

// Frees the rings and the context even when the completion reports an error, and passes that
// status on. An id other than the base, or missing records, returns 0 because there is nothing to
// take down.
ZYL_STATUS _ZylSorvDestroyQueuePair(ZYL_ADAPTER *adapter, uint32_t id) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  uint32_t base = _ZylSorvQueueBase(adapter);
  if (id != base) {
    ZylMaskedDebugPrint(kSorvDebugQueue, "Bad QP id %d\n", (int)id);
    return 0;
  }
  if (p->QueuePairs == nullptr || p->CompletionQueues == nullptr) return 0;
  ZylSorvQueuePair *qp = &p->QueuePairs[id - base];
  PostControlWqe(adapter,
                 ControlWqe{kDestroyQpWord0, id, p->CompletionQueues[id - base].ContextBus, qp->ContextBus, 0});
  ZYL_STATUS status = _ZylSorvCheckControlCompletion(adapter, p->Function, kOpDestroyQp, false, nullptr);
  if (status != 0) ZylMaskedDebugPrint(kSorvDebugStart, "Completion for Destroy QP WQE errored out\n");
  FreeQpRings(adapter, qp);
  return status;
}

// An event left at the head of the ring that names another queue makes the next control completion
// check fail, so a start ends by discarding whatever is pending.
void _ZylSorvDrainEventQueue(ZYL_ADAPTER *adapter) {
  // Every entry taken is cleared, so one lap of the ring at most.
  do {
    ZylDelayMilliseconds(1);
  } while (_ZylSorvTakeEvent(adapter, nullptr));
}

// Frees the records and the event ring, but not the rings and contexts of the completion queues
// and the queue pair. Those must be freed first, or their pointers are lost with the records.
static void FreeRecordArrays(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  if (p->EventQueues != nullptr) {
    // FreeDma nulls only this byte-pointer copy, so the record's own Ring is nulled separately
    // below.
    uint8_t *ring = reinterpret_cast<uint8_t *>(p->EventQueues->Ring);
    FreeDma(adapter, &ring, &p->EventQueues->RingBus, __LINE__);
    p->EventQueues->Ring = nullptr;
  }
  ZylFreeMemory(p->EventQueues, kFile, __LINE__);
  ZylFreeMemory(p->CompletionQueues, kFile, __LINE__);
  ZylFreeMemory(p->QueuePairs, kFile, __LINE__);
  p->EventQueues = nullptr;
  p->CompletionQueues = nullptr;
  p->QueuePairs = nullptr;
}

// A non-null QueuePairs marks the records as present, which is why a failure among the records
// frees all of them. The completion array holds two: control at 0 and data at 1. Transmit and
// receive resources are both attempted even if the first fails; when both fail, the transmit
// status is returned.
ZYL_STATUS _ZylSorvAllocateQueueResources(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  if (p->QueuePairs != nullptr) return 0;
  p->EventQueues = static_cast<ZylSorvEventQueue *>(ZylAllocateMemory(sizeof(ZylSorvEventQueue), kFile, __LINE__));
  if (p->EventQueues != nullptr) {
    memset(p->EventQueues, 0, sizeof(ZylSorvEventQueue));
    uint8_t *ring = AllocateDma(adapter, kRingEntries * kEventEntrySize, &p->EventQueues->RingBus, __LINE__);
    if (ring != nullptr) memset(ring, 0, kRingEntries * kEventEntrySize);
    p->EventQueues->Ring = reinterpret_cast<uint64_t *>(ring);
    p->EventQueues->Size = kRingEntries;
  }
  p->CompletionQueues =
      static_cast<ZylSorvCompletionQueue *>(ZylAllocateMemory(2 * sizeof(ZylSorvCompletionQueue), kFile, __LINE__));
  if (p->CompletionQueues != nullptr) memset(p->CompletionQueues, 0, 2 * sizeof(ZylSorvCompletionQueue));
  p->QueuePairs = static_cast<ZylSorvQueuePair *>(ZylAllocateMemory(sizeof(ZylSorvQueuePair), kFile, __LINE__));
  if (p->QueuePairs != nullptr) memset(p->QueuePairs, 0, sizeof(ZylSorvQueuePair));
  if (p->EventQueues == nullptr || p->EventQueues->Ring == nullptr || p->CompletionQueues == nullptr ||
      p->QueuePairs == nullptr) {
    FreeRecordArrays(adapter);
    return _ZylSorvInitializationFailed();
  }
  ZYL_STATUS status = ZylSorvAllocateTransmitResources(adapter, 0, nullptr);
  if (status != 0) ZylMaskedDebugPrint(kSorvDebugStart, "ZylSorvStartAdapter failed to allocate TX resources\n");
  ZYL_STATUS receive = _ZylSorvAllocateReceiveResourcesOnQueuePair(adapter, 0, nullptr);
  if (receive != 0) ZylMaskedDebugPrint(kSorvDebugStart, "ZylSorvStartAdapter failed to allocate RX resources\n");
  return status != 0 ? status : receive;
}

// Rings and context blocks still held here belong to a start that failed
// part-way; a clean teardown has already freed them.
static void FreeLeftovers(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  FreeControlQueuePair(adapter, p->Function);
  if (p->EventQueues != nullptr) FreeDma(adapter, &p->EventQueues->Context, &p->EventQueues->ContextBus, __LINE__);
  if (p->CompletionQueues != nullptr)
    for (uint32_t i = 0; i < 2; ++i) FreeCq(adapter, &p->CompletionQueues[i]);
  if (p->QueuePairs != nullptr) FreeQpRings(adapter, p->QueuePairs);
}

// Frees first and clears afterwards, because the memset of the completion records would otherwise
// drop pointers to memory still held. The event ring is kept but cleared together with Next, so
// that a valid bit from an earlier run is not taken for a new event.
void _ZylSorvResetQueueRecords(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  FreeLeftovers(adapter);
  ZylSorvEventQueue *eq = p->EventQueues;
  if (eq != nullptr) {
    if (eq->Ring != nullptr) memset(eq->Ring, 0, kRingEntries * kEventEntrySize);
    eq->Next = 0;
    eq->Context = nullptr;
  }
  if (p->CompletionQueues != nullptr) memset(p->CompletionQueues, 0, 2 * sizeof(ZylSorvCompletionQueue));
  ZylSorvQueuePair *qp = p->QueuePairs;
  if (qp != nullptr) {
    // The send ring is made anew: what its slots held is neither sent nor
    // cleaned, and their buffers go back.
    _ZylSorvDropSendBuffers(adapter, qp);
    qp->InFlight = 0;
    qp->NextToClean = 0;
    qp->Context = nullptr;
    qp->ContextBus = 0;
    qp->SendRing = qp->ReceiveRing = nullptr;
    qp->SendRingBus = qp->ReceiveRingBus = 0;
    qp->SendRingSize = qp->ReceiveRingSize = 0;
    qp->SendNext = qp->ReceiveNext = 0;
    qp->SendCq = qp->ReceiveCq = nullptr;
  }
}

// A start that failed part-way takes down, in the teardown's order, each
// queue it made before the control queue pair's memory goes; a queue whose
// record holds no memory was never handed to the engine.
static void UndoFailedStart(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  uint32_t f = p->Function, base = _ZylSorvQueueBase(adapter);
  // Without a control ring no queue can have been posted. The data queue pair is missing from the
  // steps below because creating it is the last step that can fail, and _ZylSorvCreateQueuePair
  // takes it down itself.
  if (p->ControlRing == nullptr) return;
  if (p->CompletionQueues != nullptr && p->CompletionQueues[1].Ring != nullptr)
    _ZylSorvDestroyCompletionQueue(adapter, base, f);
  if (p->CompletionQueues != nullptr && p->CompletionQueues[0].Ring != nullptr)
    _ZylSorvDestroyCompletionQueue(adapter, f, f);
  _ZylSorvDestroyEventQueue(adapter, f);
  FreeControlQueuePair(adapter, f);
}

// Returns 0 without touching anything when hardware initialization is not requested or the adapter
// is already started. Each step runs only while status is 0, so the first failure skips the rest,
// reaches UndoFailedStart and is returned. Started is set only once the queue pair exists.
ZYL_STATUS ZylSorvStartAdapter(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  uint32_t base = _ZylSorvQueueBase(adapter);
  if ((adapter->InitFlags & kSorvInitHardware) == 0 || adapter->Started) return 0;
  uint32_t f = p->Function;
  ZYL_STATUS status = 0;
  if (p->QueuePairs == nullptr) status = _ZylSorvAllocateQueueResources(adapter);
  if (status == 0) {
    _ZylSorvResetQueueRecords(adapter);
    status = _ZylSorvSetupControlQueuePair(adapter, f);
  }
  if (status == 0) status = _ZylSorvCreateCompletionQueue(adapter, f, f);
  if (status == 0) {
    // The control queue gets its entries before the event queue is created, because that creation
    // is the first whose answer is read from this ring.
    _ZylSorvRingCqDoorbell(adapter, f, kRingEntries);
    status = _ZylSorvCreateEventQueue(adapter, f);
  }
  if (status == 0) status = _ZylSorvCreateCompletionQueue(adapter, base, f);
  if (status == 0) status = _ZylSorvCreateQueuePair(adapter, base);
  if (status == 0) {
    p->TransmitQueueCount = 1;
    p->ReceiveQueueCount = 1;
    adapter->Started = 1;
    _ZylSorvSetupReceiveFilters(adapter);
    ZylMaskedDebugPrint(kSorvDebugStart, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    _ZylSorvSetupTransmitReceive(adapter);
    _ZylSorvDrainEventQueue(adapter);
    _ZylSorvRingCqDoorbell(adapter, base, kDataCqEntries);
  }
  if (status != 0) UndoFailedStart(adapter);
  return status;
}

void _ZylSorvSetupReceiveFilters(ZYL_ADAPTER *adapter) {
  // These registers hold one bit per function: function 2 uses 0x4.
  uint32_t bit = 1u << _ZylSorvFunction(adapter);
  _ZylSorvWriteIndirect(adapter, kFilterControl, kFilterControlValue);
  _ZylSorvSetIndirectBits(adapter, kFilterEnable, bit);
  uint8_t m[6] = {};
  ZylSorvReadAdapterMacAddress(adapter, m);
  // The address is split with its first two bytes in the high register and the other four in the
  // low one. 02:11:22:33:44:55 gives 0x22334455 here and 0x0211, plus the valid bit, in the next
  // write.
  _ZylSorvWriteIndirect(adapter, kFilterAddressLow, (uint32_t)m[2] << 24 | (uint32_t)m[3] << 16 | m[4] << 8 | m[5]);
  _ZylSorvWriteIndirect(adapter, kFilterAddressHigh, (uint32_t)m[0] << 8 | m[1] | kFilterAddressValid);
  _ZylSorvSetIndirectBits(adapter, kFilterBroadcast, bit);
  _ZylSorvWriteIndirect(adapter, kFilterControl, kFilterControlValue);
  _ZylSorvWriteIndirect(adapter, kFilterClearA, 0);
  _ZylSorvWriteIndirect(adapter, kFilterClearB, 0);
  static const uint32_t kEnableOrder[] = {kFilterEnable, kFilterMulticastA, kFilterMulticastB, kFilterUnicast};
  for (uint32_t reg : kEnableOrder) _ZylSorvSetIndirectBits(adapter, reg, bit);
  _ZylSorvWriteIndirect(adapter, kFilterClearA, 0);
  _ZylSorvWriteIndirect(adapter, kFilterClearB, 0);
  _ZylSorvSetIndirectBits(adapter, kFilterEnable, bit);
}

// The order matters: destroying the queue pair and the data completion queue is confirmed on the
// control completion queue, so that one goes after them. The control ring goes last, because every
// destroy is posted through it.
void _ZylSorvTeardownQueues(ZYL_ADAPTER *adapter) {
  ZylSorvAdapterInterface *p = _ZylSorvPrivate(adapter);
  uint32_t f = p->Function, base = _ZylSorvQueueBase(adapter);
  _ZylSorvDestroyQueuePair(adapter, base);
  _ZylSorvDestroyCompletionQueue(adapter, base, f);
  _ZylSorvDestroyCompletionQueue(adapter, f, f);
  _ZylSorvDestroyEventQueue(adapter, f);
  FreeControlQueuePair(adapter, f);
}

// FreeLeftovers reaches the rings and contexts through the records, so it must run before
// FreeRecordArrays.
void _ZylSorvFreeQueueResources(ZYL_ADAPTER *adapter) {
  ZylSorvFreeTransmitResources(adapter);
  ZylSorvFreeReceiveResources(adapter);
  FreeLeftovers(adapter);
  FreeRecordArrays(adapter);
}
