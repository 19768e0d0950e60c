// The 10/100 rings: the command-block ring the command unit executes and the
// receive-frame ring the receive unit fills, both in simplified mode (the
// frame inside the block). Allocation, preparation at start, reclaim,
// transmit, receive, the unit switches, packet loading and queue queries.
#include <string.h>

#include "adapters/fastether/demby_i.h"
#include "adapters/fastether/demby_le.h"

namespace {

constexpr uint32_t kDefaultReceiveCount = 256;
constexpr uint32_t kDefaultCbCount = 64;
constexpr uint32_t kReceiveUnitWaitMs = 10;
constexpr uint32_t kTransmitPollUs = 1;
constexpr uint32_t kCuStopPollUs = 100;
constexpr uint64_t kDeviceAddressLimit = 0x100000000ull;  // the controller's links are 32 bits

ZYL_STATUS NoReceive() { return ZylStatus(kZylWordNoReceivePending); }
ZYL_STATUS HardwareFailure() { return ZylStatus(kZylWordHardwareFailure); }
ZYL_STATUS TransmitTimeout() { return ZylStatus(kZylWordTransmitTimeout); }

uint32_t DefaultCount(uint32_t count, uint32_t fallback) {
  return count == 0 || count == UINT32_MAX ? fallback : count;
}

// A DMA block the controller can reach, cleared; null when there is none.
uint8_t *DeviceBlock(ZYL_ADAPTER *adapter, uint32_t size, uint64_t *physical) {
  uint8_t *block = static_cast<uint8_t *>(
      ZylAllocateDeviceDmaMemory(adapter, size, kDembyCbAlignment, physical, __FILE__, __LINE__));
  if (block == nullptr) return nullptr;
  if (*physical + size > kDeviceAddressLimit) {
    ZylFreeDeviceDmaMemory(adapter, block, __FILE__, __LINE__);
    return nullptr;
  }
  memset(block, 0, size);
  return block;
}

template <typename Node>
void LinkCircle(Node *nodes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    nodes[i].Next = &nodes[(i + 1) % count];
    nodes[i].Previous = &nodes[(i + count - 1) % count];
  }
}

void FreeCbArray(ZYL_ADAPTER *adapter, ZylDembyCbNode *nodes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (nodes[i].Block != nullptr) ZylFreeDeviceDmaMemory(adapter, nodes[i].Block, __FILE__, __LINE__);
    ZylFreeMemory(nodes[i].PacketBuffer, __FILE__, __LINE__);
  }
  ZylFreeMemory(nodes, __FILE__, __LINE__);
}

void FreeRfdArray(ZYL_ADAPTER *adapter, ZylDembyRfdNode *nodes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (nodes[i].Descriptor != nullptr) ZylFreeDeviceDmaMemory(adapter, nodes[i].Descriptor, __FILE__, __LINE__);
  ZylFreeMemory(nodes, __FILE__, __LINE__);
}

template <typename Node>
uint32_t RingLength(const Node *first) {
  uint32_t n = 0;
  const Node *node = first;
  do {
    ++n;
    node = node->Next;
  } while (node != nullptr && node != first);
  return n;
}

void *NodeArray(uint32_t count, uint32_t size) {
  uint64_t bytes = (uint64_t)count * size;
  if (bytes > UINT32_MAX) return nullptr;
  return ZylAllocateMemory((uint32_t)bytes, __FILE__, __LINE__);
}

// The receive descriptor handed back to the controller.
void WriteIdleRfd(uint8_t *scratch, uint32_t link, bool last) {
  memset(scratch, 0, kDembyRfdSize);
  DembyPut16(scratch, kDembyRfdCommandOffset, last ? kDembyRfdEndOfList : 0);
  DembyPut32(scratch, kDembyRfdLinkOffset, link);
  DembyPut32(scratch, kDembyRfdBufferOffset, kDembyTxNoArray);
  DembyPut16(scratch, kDembyRfdSizeOffset, kDembyRfdDataSize);
}

// An idle command block: no operation, its link, no buffer array.
void WriteIdleCb(uint8_t *scratch, uint32_t link) {
  memset(scratch, 0, kDembyCbSize);
  DembyPut32(scratch, kDembyCbLinkOffset, link);
  DembyPut32(scratch, kDembyTxArrayOffset, kDembyTxNoArray);
  DembyPut16(scratch, kDembyTxCountOffset, kDembyTxEndOfFrame);
}

// The receive unit's stop command; a unit still ready after it has not
// stopped.
ZYL_STATUS StopReceiveUnit(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kDembyTraceStart, "Stopping the receive unit\n");
  _ZylDembyIssueScbCommand(adapter, kDembyRuAbort, 0);
  ZylDelayMilliseconds(kReceiveUnitWaitMs);
  if (_ZylDembyGetRuStatus(adapter) == kDembyRuStatusReady) {
    ZylMaskedDebugPrint(kDembyTraceStart, "RU did not stop\n");
    return _ZylDembyStartRequired();
  }
  return kZylSuccess;
}

// The first descriptor from the next one to read that holds no frame, and
// how many before it hold frames not read yet; null when every one does.
ZylDembyRfdNode *FirstUnfilledRfd(ZylDembyAdapterInterface *priv, uint8_t *scratch, uint32_t *filled) {
  *filled = 0;
  ZylDembyRfdNode *node = priv->RxToProcess;
  do {
    memcpy(scratch, node->Descriptor, kDembyRfdSize);
    if ((DembyGet16(scratch, kDembyRfdStatusOffset) & kDembyRfdComplete) == 0) return node;
    ++*filled;
    node = node->Next;
  } while (node != priv->RxToProcess);
  return nullptr;
}

// Whether the last block queued (the one that carries the suspend bit) is
// complete: the unit suspends only once it has done that block.
bool LastQueuedBlockDone(ZylDembyAdapterInterface *priv) {
  if (priv->CbToSend == nullptr) return true;
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return false;
  memcpy(scratch, priv->CbToSend->Previous->Block, kDembyCbSize);
  bool done = (DembyGet16(scratch, kDembyCbStatusOffset) & kDembyCbComplete) != 0;
  _ZylDembyFreeScratch(scratch);
  return done;
}

}  // namespace

// A command unit that goes idle within the receive unit's wait has come to
// the stop block (or never ran); one still active goes on through the ring.
// One suspended stays there when the stop block did not fit: it goes on only
// at a resume, and this module resumes only a unit it has started since on a
// block of the ring it holds then. A suspended status before the last block
// queued is done may be a resume not yet taken up, which the wait lets in.
bool _ZylDembyCommandUnitStopped(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  for (uint32_t waited = 0;; waited += kCuStopPollUs) {
    uint8_t cu = _ZylDembyGetCuStatus(adapter);
    if (cu == 0) return true;
    if ((cu & kDembyCuStatusActive) == 0 && LastQueuedBlockDone(priv)) return true;
    if (waited >= kReceiveUnitWaitMs * 1000) return (cu & kDembyCuStatusActive) == 0;
    ZylDelayMicroseconds(kCuStopPollUs);
  }
}

// ------------------------------------------------------------ allocation and release
ZYL_STATUS ZylDembyAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t count, void *) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  // A ring whose unit would not stop is kept, and no new ring replaces it.
  ZYL_STATUS freed = ZylDembyFreeReceiveResources(adapter);
  if (freed != kZylSuccess) return freed;
  priv->RxToProcess = nullptr;
  count = DefaultCount(count, kDefaultReceiveCount);
  ZylDembyRfdNode *nodes = static_cast<ZylDembyRfdNode *>(NodeArray(count, sizeof(ZylDembyRfdNode)));
  if (nodes == nullptr) return ZylStatusAllocationFailed();
  memset(nodes, 0, (size_t)count * sizeof(ZylDembyRfdNode));
  ZylMaskedDebugPrint(kDembyTraceResources, "Allocating %d receive resources\n", (int)count);
  LinkCircle(nodes, count);
  for (uint32_t i = 0; i < count; ++i) {
    nodes[i].Descriptor = DeviceBlock(adapter, kDembyRfdSize, &nodes[i].Physical);
    if (nodes[i].Descriptor == nullptr) {
      FreeRfdArray(adapter, nodes, count);
      ZylMaskedDebugPrint(kDembyTraceResources, "RX resource allocation failed.\n");
      return ZylStatusAllocationFailed();
    }
  }
  // Linked with the end of the list on the last, as a start prepares them
  // (in place: no unit knows them yet): a receive unit switched on before
  // the start fills only the ring.
  for (uint32_t i = 0; i < count; ++i)
    WriteIdleRfd(nodes[i].Descriptor, (uint32_t)nodes[i].Next->Physical, i + 1 == count);
  priv->ReceiveRing = nodes;
  priv->RxToProcess = nodes;
  ZylMaskedDebugPrint(kDembyTraceResources, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                      (uint32_t)(nodes[0].Physical >> 32), (uint32_t)nodes[0].Physical);
  return kZylSuccess;
}

ZYL_STATUS ZylDembyAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t count, void *) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  ZYL_STATUS freed = ZylDembyFreeTransmitResources(adapter);
  if (freed != kZylSuccess) return freed;
  priv->CbToCleanUp = priv->CbToSend = nullptr;
  count = DefaultCount(count, kDefaultCbCount);
  ZylDembyCbNode *nodes = static_cast<ZylDembyCbNode *>(NodeArray(count, sizeof(ZylDembyCbNode)));
  if (nodes == nullptr) return ZylStatusAllocationFailed();
  memset(nodes, 0, (size_t)count * sizeof(ZylDembyCbNode));
  ZylMaskedDebugPrint(kDembyTraceResources, "Allocating %d command block descriptors\n", (int)count);
  LinkCircle(nodes, count);
  for (uint32_t i = 0; i < count; ++i) {
    nodes[i].Block = DeviceBlock(adapter, kDembyCbSize, &nodes[i].Physical);
    // Packet loading copies into this buffer: a node without one is no node.
    nodes[i].PacketBuffer = nodes[i].Block == nullptr
                                ? nullptr
                                : static_cast<uint8_t *>(ZylAllocateMemory(kDembyCbSize, __FILE__, __LINE__));
    if (nodes[i].Block == nullptr || nodes[i].PacketBuffer == nullptr) {
      FreeCbArray(adapter, nodes, count);
      ZylMaskedDebugPrint(kDembyTraceResources, "CB resource allocation failed.\n");
      return ZylStatusAllocationFailed();
    }
  }
  // Idle and linked in ring order, as a start prepares them (in place: no
  // unit knows them yet): a command unit switched on before the start runs
  // only on the ring.
  for (uint32_t i = 0; i < count; ++i) WriteIdleCb(nodes[i].Block, (uint32_t)nodes[i].Next->Physical);
  priv->CbRing = nodes;
  priv->CbToCleanUp = priv->CbToSend = nodes;
  ZylMaskedDebugPrint(kDembyTraceResources, "CB descriptor ring at physical addr: 0x%08X'%08X\n",
                      (uint32_t)(nodes[0].Physical >> 32), (uint32_t)nodes[0].Physical);
  return kZylSuccess;
}

ZYL_STATUS ZylDembyFreeTransmitResources(ZYL_ADAPTER *adapter) {
  if (!_ZylDembyValid(adapter)) {
    ZylMaskedDebugPrint(kDembyTraceRelease, "ZylDembyFreeTransmitResources: Handle is not valid\n");
    return ZylStatusAdapterHandleInvalid();
  }
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv->CbRing != nullptr) {
    // The command unit must not go on into blocks that are given back: one
    // still active after its stop keeps them.
    ZYL_STATUS status = kZylSuccess;
    if (priv->CommandUnitRunning == 1) status = ZylDembySetTransmitUnit(adapter, 0);
    if (!_ZylDembyCommandUnitStopped(adapter)) {
      ZylMaskedDebugPrint(kDembyTraceStart, "CU did not stop\n");
      return status != kZylSuccess ? status : _ZylDembyStartRequired();
    }
    uint32_t count = RingLength(priv->CbRing);
    ZylMaskedDebugPrint(kDembyTraceRelease, "ZylDembyFreeTransmitResources: freeing virtual memory.\n");
    FreeCbArray(adapter, priv->CbRing, count);
  }
  priv->CbRing = priv->CbToSend = priv->CbToCleanUp = nullptr;
  return kZylSuccess;
}

ZYL_STATUS ZylDembyFreeReceiveResources(ZYL_ADAPTER *adapter) {
  if (!_ZylDembyValid(adapter)) {
    ZylMaskedDebugPrint(kDembyTraceRelease, "ZylDembyFreeReceiveResources: Handle is not valid\n");
    return ZylStatusAdapterHandleInvalid();
  }
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv->ReceiveRing != nullptr) {
    // The receive unit must not go on writing frames into descriptors that
    // are given back: one that does not stop keeps them. A stop of the
    // adapter forgets the unit whatever its command did, so the unit's own
    // status is asked as well.
    if (priv->ReceiveUnitEnabled != 0 || _ZylDembyGetRuStatus(adapter) == kDembyRuStatusReady) {
      ZYL_STATUS status = StopReceiveUnit(adapter);
      if (status != kZylSuccess) return status;
    }
    priv->ReceiveUnitEnabled = 0;
    uint32_t count = RingLength(priv->ReceiveRing);
    ZylMaskedDebugPrint(kDembyTraceRelease, "ZylDembyFreeReceiveResources: freeing virtual memory.\n");
    FreeRfdArray(adapter, priv->ReceiveRing, count);
  }
  priv->ReceiveRing = priv->RxToProcess = nullptr;
  return kZylSuccess;
}

// ------------------------------------------------------------ preparation at start
void _ZylDembySetupTransmitStructures(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || priv->CbRing == nullptr) return;
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return;
  ZylDembyCbNode *node = priv->CbRing;
  do {
    WriteIdleCb(scratch, (uint32_t)node->Next->Physical);
    memcpy(node->Block, scratch, kDembyCbSize);
    node->ByteCount = 0;
    node = node->Next;
  } while (node != priv->CbRing);
  _ZylDembyFreeScratch(scratch);
  _ZylDembyDumpTransmitRing(adapter);
  priv->CbToSend = priv->CbToCleanUp = priv->CbRing;
}

void _ZylDembySetupReceiveStructures(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kDembyTraceEntry, "Entering _ZylDembySetupReceiveStructures\n");
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || priv->ReceiveRing == nullptr) return;
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return;
  ZylDembyRfdNode *node = priv->ReceiveRing;
  do {
    WriteIdleRfd(scratch, (uint32_t)node->Next->Physical, node->Next == priv->ReceiveRing);
    memcpy(node->Descriptor, scratch, kDembyRfdSize);
    node = node->Next;
  } while (node != priv->ReceiveRing);
  _ZylDembyFreeScratch(scratch);
  priv->RxToProcess = priv->ReceiveRing;
}

// ------------------------------------------------------------ reclaim and free count
ZYL_STATUS ZylDembyGetTransmitResourceCount(ZYL_ADAPTER *adapter, uint32_t, uint32_t *count) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || count == nullptr) return kZylInvalidParameter;
  *count = 0;
  if (priv->CbToSend == nullptr || priv->CbToCleanUp == nullptr) return kZylSuccess;
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return ZylStatusAllocationFailed();
  // The newest completed block: everything before it is done too. Only the
  // blocks queued count: the unit may have run the next one idle.
  ZylDembyCbNode *newest = priv->CbToCleanUp;
  for (ZylDembyCbNode *node = priv->CbToSend; node != priv->CbToCleanUp;) {
    node = node->Previous;
    memcpy(scratch, node->Block, kDembyCbSize);
    if ((DembyGet16(scratch, kDembyCbStatusOffset) & kDembyCbComplete) != 0) {
      newest = node;
      break;
    }
  }
  // The newest stays: the controller's list still runs through it.
  while (priv->CbToCleanUp != newest) {
    ZylDembyCbNode *node = priv->CbToCleanUp;
    memcpy(scratch, node->Block, kDembyCbSize);
    if ((DembyGet16(scratch, kDembyCbStatusOffset) & kDembyCbComplete) != 0)
      priv->Statistics[kDembyTotalTxBytes] += node->ByteCount;
    node->ByteCount = 0;
    WriteIdleCb(scratch, DembyGet32(scratch, kDembyCbLinkOffset));
    DembyPut16(scratch, kDembyTxCountOffset, 0);
    memcpy(node->Block, scratch, kDembyCbSize);
    priv->CbToCleanUp = node->Next;
  }
  _ZylDembyFreeScratch(scratch);
  uint32_t distance = 0;
  ZylDembyCbNode *node = priv->CbToSend;
  do {
    ++distance;
    node = node->Next;
  } while (node != priv->CbToCleanUp);
  *count = distance - 1;
  return kZylSuccess;
}

// ------------------------------------------------------------ transmit
namespace {
// A frame above the largest one goes out cut to it; the transmit
// operations tell their caller so, here and only here.
ZYL_STATUS QueueFrame(ZYL_ADAPTER *adapter, const void *frame, uint32_t length) {
  ZYL_STATUS status = _ZylDembyExecuteCb(adapter, frame, length, _ZylDembyFillTransmitCb);
  if (status == kZylSuccess && frame != nullptr && length > kDembyMaxFrame) return _ZylDembyFrameTooLarge();
  return status;
}
}  // namespace

ZYL_STATUS ZylDembyTransmitData(ZYL_ADAPTER *adapter, uint32_t, const void *frame, uint32_t length, void *) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr) return kZylInvalidParameter;
  if (priv->CommandUnitRunning != 1) {
    ZylMaskedDebugPrint(kDembyTraceDetail, "ZylDembyTransmitData: ZYL_ADAPTER_START_REQUIRED!!!\n");
    return _ZylDembyStartRequired();
  }
  return QueueFrame(adapter, frame, length);
}

ZYL_STATUS ZylDembyTransmitDataAndWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *frame, uint32_t length,
                                       uint32_t polls, void *) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr) return kZylInvalidParameter;
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return ZylStatusAllocationFailed();
  ZYL_STATUS queued = ZylDembyTransmitData(adapter, queue, frame, length, nullptr);
  ZYL_STATUS status = queued;
  if (queued == kZylSuccess || queued == _ZylDembyFrameTooLarge()) {
    status = TransmitTimeout();
    ZylDembyCbNode *node = priv->CbToSend->Previous;
    for (uint32_t poll = 0; poll < polls; ++poll) {
      memcpy(scratch, node->Block, kDembyCbSize);
      if ((DembyGet16(scratch, kDembyCbStatusOffset) & kDembyCbComplete) != 0) {
        status = queued;
        break;
      }
      ZylDelayMicroseconds(kTransmitPollUs);
    }
  }
  _ZylDembyFreeScratch(scratch);
  return status;
}

// ------------------------------------------------------------ units
ZYL_STATUS ZylDembySetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!_ZylDembyValid(adapter)) return kZylSuccess;
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (enable == 1 && priv->CommandUnitRunning != 1) {
    if (priv->AdapterStarted == 0)
      ZylMaskedDebugPrint(kDembyTraceStart, "ZylDembySetTransmitUnit: WARNING!!! AdapterStarted is FALSE!\n");
    ZylMaskedDebugPrint(kDembyTraceStart, "Enabling the command unit!\n");
    return _ZylDembyIssueFirstCb(adapter);
  }
  if (enable == 0) {
    ZylMaskedDebugPrint(kDembyTraceStart, "Disabling the command unit!\n");
    ZYL_STATUS status = _ZylDembyExecuteCb(adapter, nullptr, 0, _ZylDembyFillSuspendCb);
    priv->CommandUnitRunning = 0;
    return status;
  }
  return kZylSuccess;
}

ZYL_STATUS ZylDembySetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (enable == 1 && priv->ReceiveUnitEnabled == 0) {
    if (priv->ReceiveRing == nullptr) return _ZylDembyStartRequired();
    ZylMaskedDebugPrint(kDembyTraceStart, "Enabling the receive unit\n");
    // The unit goes on where it left off: started on the ring's first
    // descriptor it would fill those behind the next one to read, or over
    // frames not read yet. With none free it is not started.
    uint8_t *scratch = _ZylDembyScratch();
    if (scratch == nullptr) return ZylStatusAllocationFailed();
    uint32_t filled = 0;
    ZylDembyRfdNode *start = FirstUnfilledRfd(priv, scratch, &filled);
    _ZylDembyFreeScratch(scratch);
    if (start != nullptr) _ZylDembyIssueScbCommand(adapter, kDembyRuStart, (uint32_t)start->Physical);
    ZylDelayMilliseconds(kReceiveUnitWaitMs);
    uint16_t ru = _ZylDembyGetRuStatus(adapter);
    if (ru != kDembyRuStatusReady) {
      ZylMaskedDebugPrint(kDembyTraceStart, "RU did not start RuStatus = %02X\n", ru);
      return _ZylDembyStartRequired();
    }
    priv->ReceiveUnitEnabled = 1;
  } else if (enable == 0 && priv->ReceiveUnitEnabled != 0) {
    ZYL_STATUS status = StopReceiveUnit(adapter);
    if (status != kZylSuccess) return status;
    priv->ReceiveUnitEnabled = 0;
  }
  return kZylSuccess;
}

// ------------------------------------------------------------ receive
void _ZylDembyCheckReceiveUnit(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || priv->RxToProcess == nullptr) return;
  if (_ZylDembyGetRuStatus(adapter) != kDembyRuStatusNoResources) return;
  ZylMaskedDebugPrint(kDembyTraceDetail, "RNR at Rx pointers: RxToProcess=%p\n", (void *)priv->RxToProcess);
  _ZylDembyIssueScbCommand(adapter, kDembyRuStart, (uint32_t)priv->RxToProcess->Physical);
}

// The descriptor goes back to the controller as the new end of the list.
static void RecycleRfd(ZylDembyRfdNode *node, uint8_t *scratch) {
  memcpy(scratch, node->Descriptor, kDembyRfdSize);
  DembyPut16(scratch, kDembyRfdCommandOffset, kDembyRfdEndOfList);
  DembyPut16(scratch, kDembyRfdStatusOffset, 0);
  DembyPut16(scratch, kDembyRfdCountOffset, 0);
  DembyPut32(scratch, kDembyRfdBufferOffset, kDembyTxNoArray);
  DembyPut16(scratch, kDembyRfdSizeOffset, kDembyRfdDataSize);
  memcpy(node->Descriptor, scratch, kDembyRfdSize);
  memcpy(scratch, node->Previous->Descriptor, kDembyRfdSize);
  DembyPut16(scratch, kDembyRfdCommandOffset, 0);
  memcpy(node->Previous->Descriptor, scratch, kDembyRfdSize);
}

ZYL_STATUS ZylDembyReceiveData(ZYL_ADAPTER *adapter, uint32_t, void *buffer, uint32_t *length, void *endOfFrame) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv->RxToProcess == nullptr) return _ZylDembyStartRequired();
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return ZylStatusAllocationFailed();
  ZylDembyRfdNode *node = priv->RxToProcess;
  memcpy(scratch, node->Descriptor, kDembyRfdSize);
  if ((DembyGet16(scratch, kDembyRfdStatusOffset) & kDembyRfdComplete) == 0) {
    _ZylDembyFreeScratch(scratch);
    _ZylDembyCheckReceiveUnit(adapter);
    return NoReceive();
  }
  uint16_t actual = DembyGet16(scratch, kDembyRfdCountOffset);
  ZYL_STATUS status = (actual & (kDembyRfdEndOfFrame | kDembyRfdCountValid)) ==
                              (kDembyRfdEndOfFrame | kDembyRfdCountValid)
                          ? kZylSuccess
                          : HardwareFailure();
  if (endOfFrame != nullptr) *static_cast<uint8_t *>(endOfFrame) = (actual & kDembyRfdEndOfFrame) != 0;
  const uint32_t received = actual & kDembyRfdCountMask;
  if (buffer != nullptr && length != nullptr && *length != 0) {
    if (*length > received) *length = received;
    // A count beyond the descriptor's buffer is a controller fault: never read past it.
    if (*length > kDembyRfdDataSize) *length = kDembyRfdDataSize;
    memcpy(buffer, scratch + kDembyRfdDataOffset, *length);
  }
  priv->Statistics[kDembyTotalRxBytes] += received;
  RecycleRfd(node, scratch);
  _ZylDembyFreeScratch(scratch);
  _ZylDembyCheckReceiveUnit(adapter);
  priv->RxToProcess = node->Next;
  return status;
}

ZYL_STATUS ZylDembyCheckCompletions(ZYL_ADAPTER *adapter, uint32_t, void *out) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (out == nullptr) return kZylInvalidParameter;
  uint32_t *count = static_cast<uint32_t *>(out);
  *count = 0;
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv->RxToProcess == nullptr) return kZylSuccess;
  uint8_t *scratch = _ZylDembyScratch();
  if (scratch == nullptr) return ZylStatusAllocationFailed();
  (void)FirstUnfilledRfd(priv, scratch, count);
  _ZylDembyFreeScratch(scratch);
  if (*count == 0) _ZylDembyCheckReceiveUnit(adapter);
  return kZylSuccess;
}

// ------------------------------------------------------------ packet loading
ZYL_STATUS ZylDembyLoadPackets(ZYL_ADAPTER *adapter, uint32_t, const void *data, uint32_t length, uint32_t packetSize,
                               uint32_t *count) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || data == nullptr || count == nullptr || priv->CbToSend == nullptr) return kZylInvalidParameter;
  if (packetSize > priv->MaxFrameSize || packetSize > length) return kZylInvalidParameter;
  uint32_t free = 0;
  ZylGetTransmitResourceCount(adapter, &free);
  if (*count > free) *count = free;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  uint32_t offset = 0;
  ZylDembyCbNode *node = priv->CbToSend;
  for (uint32_t i = 0; i < *count; ++i, node = node->Next) {
    memcpy(node->PacketBuffer, bytes + offset, packetSize);
    node->PacketLength = packetSize;
    offset += packetSize;
    // Wraps before a packet would reach past the data.
    if (offset >= length || length - offset < packetSize) offset = 0;
  }
  return kZylSuccess;
}

ZYL_STATUS ZylDembyLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                          uint32_t packetSize, void *out) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  uint32_t *count = static_cast<uint32_t *>(out);
  if (priv == nullptr || count == nullptr || priv->CbToSend == nullptr) return kZylInvalidParameter;
  ZylDembyCbNode *node = priv->CbToSend;
  ZYL_STATUS status = kZylSuccess;
  if (data != nullptr) {
    status = ZylLoadPackets(adapter, queue, data, length, packetSize, count);
    ZylMaskedDebugPrint(kDembyTraceDetail, "Packet Count from ZylLoadPackets = %d\n", (int)*count);
    if (status != kZylSuccess) return status;
  } else {
    uint32_t free = 0;
    ZylGetTransmitResourceCount(adapter, &free);
    if (*count > free) *count = free;
    ZylMaskedDebugPrint(kDembyTraceDetail, "Packet Count = %d\n", (int)*count);
  }
  for (uint32_t i = 0; i < *count; ++i, node = node->Next)
    status = ZylTransmitData(adapter, node->PacketBuffer, node->PacketLength, nullptr);
  return status;
}

// ------------------------------------------------------------ queue queries
template <typename Node>
static ZYL_STATUS CopyFirstNode(ZYL_ADAPTER *adapter, const Node *first, ZylQueueInfo *info) {
  if (info == nullptr) return kZylInvalidParameter;
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (first == nullptr) return _ZylDembyStartRequired();
  memset(info, 0, sizeof(*info));
  memcpy(info->Bytes, first, sizeof(Node));
  return kZylSuccess;
}

ZYL_STATUS ZylDembyGetReceiveQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  return CopyFirstNode(adapter, priv == nullptr ? nullptr : priv->ReceiveRing, info);
}

ZYL_STATUS ZylDembyGetTransmitQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  return CopyFirstNode(adapter, priv == nullptr ? nullptr : priv->CbRing, info);
}

ZYL_STATUS ZylDembyGetReceiveQueueState(ZYL_ADAPTER *adapter, uint32_t *count) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || count == nullptr) return kZylInvalidParameter;
  if (priv->ReceiveRing == nullptr) return ZylStatusResourceUnavailable();
  *count = RingLength(priv->ReceiveRing);
  return kZylSuccess;
}

ZYL_STATUS ZylDembyGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *count) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr || count == nullptr) return kZylInvalidParameter;
  if (priv->CbRing == nullptr) return ZylStatusResourceUnavailable();
  *count = RingLength(priv->CbRing);
  return kZylSuccess;
}
