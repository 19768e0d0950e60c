// Traffic bursts: many frames loaded into descriptors at once and handed to
// the hardware together, and the blast mode that packs frames into slots of
// the shared transmit buffers.
#include <string.h>

#include "adapters/tengig/zorb_data.h"

namespace {

const char *const kFile = "adapters/tengig/zorb_blast";

constexpr uint32_t kWholeRing = 0xFFFFFFFF;
constexpr uint32_t kTailRereads = 20;
constexpr uint32_t kSlotUnit = 64;
constexpr uint32_t kQueueLimitGorsi = 0x10000;
constexpr uint32_t kQueueLimit = 0x2000;
constexpr uint32_t kBufferAlignment = 4096;
constexpr uint32_t kVirtualSentDescriptors = 61;
constexpr uint32_t kVirtualSentBytes = 63;
// The most frames whose index table's size in bytes fits in 32 bits.
constexpr uint32_t kMaxFrames = UINT32_MAX / sizeof(uint32_t);

// The blast record: the slot in use within the current buffer, slots per
// buffer and slot size; the current buffer is the pool's cursor.
struct Blast {
  uint32_t Slot;
  uint32_t PerBuffer;
  uint32_t SlotSize;
};

uint32_t Command(const ZylZorbTxQueue *q, uint32_t length) {
  return (q->DescriptorType == kZorbDescriptorAdvanced ? kZorbTxAdvancedCommand : kZorbTxLegacyCommand) |
         kZorbTxEndOfPacket | (length & kZorbLengthMask);
}

// A load of the whole ring: every slot but those the device holds, from the
// tail round to the head. A frame handed over while the transmit unit is
// off stays the device's until it is sent; a load written over its slot
// would have the device send the load's bytes in its place. With nothing
// held (head at the tail) it is the whole ring.
uint32_t RingLessHeld(uint32_t n, uint32_t head, uint32_t tail) {
  if (head >= n) return n;
  return n - (tail % n + n - head) % n;
}
uint32_t WholeRingLoad(ZYL_ADAPTER *adapter, const ZylZorbTxQueue *q) {
  const uint32_t head = ZylGetMacRegister32(adapter, q->HeadRegister);
  return RingLessHeld(q->DescriptorCount, head, ZylGetMacRegister32(adapter, q->TailRegister));
}

ZYL_STATUS Load(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total, uint32_t frameSize,
                uint32_t *count, bool rev0) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr || frameSize == 0 || count == nullptr) return 1;
  // Each frame goes into one transmit buffer.
  if (frameSize > ZylZorbBufferSize()) return ZylStatusNotEnoughSpace();
  const uint32_t frames = total / frameSize;
  uint32_t free = 0;
  (void)ZylGetTransmitResourceCountOnQueue(adapter, queue, &free);
  if (frames == 0) return 1;
  if (free == 0) return ZylStatusResourceUnavailable();
  // A frame count whose index table would not fit in 32 bits of bytes
  // cannot be had, so no short table is filled past its end.
  uint32_t *indexes = frames > kMaxFrames ? nullptr
                                          : static_cast<uint32_t *>(ZylAllocateMemory(
                                                frames * (uint32_t)sizeof(uint32_t), kFile, __LINE__));
  if (indexes == nullptr) return ZylStatusAllocationFailed();
  uint32_t n = *count == kWholeRing ? WholeRingLoad(adapter, q) : (*count < free ? *count : free);
  *count = n;
  uint32_t loaded = frames;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  for (uint32_t k = 0; k < frames; ++k) {
    uint32_t index = _ZylAcquireTransmitBuffer(adapter, queue);
    if (index == kZorbNoBuffer) {
      if (k == 0) {
        ZylMaskedDebugPrint(kZylDebugPacket, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                            (int)k, (int)frames);
        ZylFreeMemory(indexes, kFile, __LINE__);
        return ZylStatusResourceUnavailable();
      }
      ZylMaskedDebugPrint(kZylDebugPacket,
                          "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer "
                          "will be transmited\n",
                          (int)k, (int)frames);
      loaded = k;
      break;
    }
    indexes[k] = index;
    memcpy(adapter->TransmitBufferPool.Entries[index].Buffer, bytes + (size_t)k * frameSize, frameSize);
  }
  // Loaded descriptors carry the done bit until they are handed over, so
  // they count as free.
  ZylZorbDescriptor d = {};
  d.Dword[2] = Command(q, frameSize);
  d.Dword[3] = kZorbDone;
  uint32_t at = ZylGetMacRegister32(adapter, q->TailRegister) % q->DescriptorCount;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t frame = k % loaded;
    ZylMaskedDebugPrint(kZylDebugPacket, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                        (int)frame, (int)at, (int)frameSize);
    if (k >= loaded) (void)_ZylReferenceTransmitBuffer(adapter, indexes[frame], queue);
    ZylZorbReplaceLoaded(adapter, q, at, queue);
    q->BufferIndex[at] = indexes[frame] | kZorbLoadedBuffer;
    ZylZorbDescriptor put = d;
    ZylZorbSetQword0(&put, adapter->TransmitBufferPool.Entries[indexes[frame]].Physical);
    if (rev0) ZylZorbComplement(&put);
    ZylZorbWriteDescriptor(q->Ring, at, &put);
    at = at + 1 == q->DescriptorCount ? 0 : at + 1;
  }
  // Fewer descriptors than frames: no descriptor names the later frames'
  // buffers, so nothing would ever give them back.
  for (uint32_t k = n; k < loaded; ++k) (void)_ZylReleaseTransmitBuffer(adapter, &indexes[k], queue);
  ZylFreeMemory(indexes, kFile, __LINE__);
  return 0;
}

ZYL_STATUS _ZylZorbLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total, uint32_t frameSize,
                       uint32_t *count) {
  return Load(adapter, queue, data, total, frameSize, count, false);
}
ZYL_STATUS _ZylZorbGorsiRev0LoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total, uint32_t frameSize,
                           uint32_t *count) {
  return Load(adapter, queue, data, total, frameSize, count, true);
}

// The caller's count is in/out: descriptors to hand over in, handed over
// out; with data the frames (total bytes, frameSize each) are loaded first.
ZYL_STATUS LoadAndTransmit(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total, uint32_t frameSize,
                           void *count, bool rev0) {
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  if (q == nullptr || q->Ring == nullptr) return ZylStatusResourceUnavailable();
  if (count == nullptr) return kZylInvalidParameter;
  const uint32_t n = q->DescriptorCount;
  uint32_t wanted = 0;
  memcpy(&wanted, count, sizeof(wanted));
  if (data != nullptr) {
    ZYL_STATUS status = ZylLoadPackets(adapter, queue, data, total, frameSize, &wanted);
    if (status != 0) return status;
    ZylMaskedDebugPrint(kZylDebugPacket, "Packet Count from ZylLoadPackets = %d\n", (int)wanted);
  } else {
    uint32_t free = 0;
    if (rev0)
      (void)ZylGetTransmitResourceCountOnQueue(adapter, queue, &free);
    else
      (void)ZylCallSlot<kZylSlotGetTransmitDescriptorCountOnQueue>(adapter, queue, &free);
    if (wanted > free) wanted = free;
    ZylMaskedDebugPrint(kZylDebugPacket, "Packet Count = %d\n", (int)wanted);
  }
  uint32_t j = ZylGetMacRegister32(adapter, q->TailRegister);
  for (uint32_t i = 0; !rev0 && i < kTailRereads && j >= n; ++i) {
    ZylMaskedDebugPrint(kZylDebugPhyType, "Index was invalid at %d re-reading Tail Offset\n", (int)j);
    j = ZylGetMacRegister32(adapter, q->TailRegister);
  }
  // A tail the ring cannot have is not a place to write.
  if (j >= n) return ZylStatusResourceUnavailable();
  // One slot stays back, or the tail would land on the head and the device
  // see an empty ring: of the whole ring, or of what the device does not
  // hold (a whole-ring load stops short of the frames it holds).
  const uint32_t room = RingLessHeld(n, ZylGetMacRegister32(adapter, q->HeadRegister), j);
  if (wanted >= room) wanted = room - 1;
  for (uint32_t k = 0; k < wanted; ++k) {
    ZylZorbDescriptor local;
    ZylZorbDescriptor d = *ZylZorbReadDescriptor(q->Ring, j, &local);
    if (rev0) {
      if ((d.Dword[1] >> 24) == 0) ZylZorbComplement(&d);
      d.Dword[3] |= kZorbDone;
    } else {
      d.Dword[3] &= ~kZorbDone;
      if (adapter->MacType == kZylZorbMacVirtual) {
        ZylZorbInterface(adapter)->Statistics[kVirtualSentBytes] += d.Dword[2] & kZorbLengthMask;
        ZylZorbInterface(adapter)->Statistics[kVirtualSentDescriptors] += 1;
      }
    }
    ZylZorbWriteDescriptor(q->Ring, j, &d);
    // Handed over: from now on its done bit is the controller's.
    if (q->BufferIndex[j] != kZorbNoBuffer) q->BufferIndex[j] &= ~kZorbLoadedBuffer;
    j = j + 1 == n ? 0 : j + 1;
  }
  (void)ZylWriteMacRegister32(adapter, q->TailRegister, j);
  q->Next = j;
  memcpy(count, &wanted, sizeof(wanted));
  return 0;
}

ZYL_STATUS _ZylZorbLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total,
                                  uint32_t frameSize, void *count) {
  return LoadAndTransmit(adapter, queue, data, total, frameSize, count, false);
}
ZYL_STATUS _ZylZorbGorsiRev0LoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total,
                                      uint32_t frameSize, void *count) {
  return LoadAndTransmit(adapter, queue, data, total, frameSize, count, true);
}

// The default rings again, programmed, for the queues the free emptied
// (whose registers it cleared); a queue that stayed on keeps its ring as
// the controller sees it.
void RestoreDefaultRings(ZYL_ADAPTER *adapter, uint32_t queues) {
  (void)_ZylZorbTransmitResources(adapter, kZorbDefaultAmount, nullptr);
  for (uint32_t q = 0; q < queues; ++q) {
    ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, q);
    if (tx->Ring != nullptr && !ZylZorbTxRegistersNameRing(adapter, tx, q))
      (void)_ZylZorbResetTransmitQueue(adapter, tx, q);
  }
}

ZYL_STATUS _ZylZorbAllocateTxBlastResources(ZYL_ADAPTER *adapter, uint32_t slotSize, void *totalInOut) {
  if (totalInOut == nullptr) return 1;
  uint32_t total = 0;
  memcpy(&total, totalInOut, sizeof(total));
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  // Without the queue array (an open that could not allocate it) there is
  // no queue to give a ring, nor a default one to give back.
  if (module->TransmitQueues == nullptr) return ZylStatusResourceUnavailable();
  const uint32_t queues = module->TransmitQueueCount;
  const uint32_t buffer = ZylZorbBufferSize();
  // A queue that stays on keeps its ring; the queues that went off lost
  // theirs and get the default ones back.
  ZYL_STATUS freed = ZylFreeTransmitResources(adapter);
  if (freed != 0) {
    RestoreDefaultRings(adapter, queues);
    return freed;
  }
  const uint32_t slot = (slotSize + kSlotUnit - 1) / kSlotUnit * kSlotUnit;
  // A slot larger than a buffer fits nowhere.
  if (queues == 0 || slot == 0 || slot > buffer) {
    RestoreDefaultRings(adapter, queues);
    return ZylStatusNotEnoughSpace();
  }
  const uint32_t perBuffer = buffer / slot;
  const uint64_t perQueue = (((uint64_t)total + queues - 1) / queues + 7) / 8 * 8;
  const uint64_t buffers = (uint64_t)queues * ((perQueue + perBuffer - 1) / perBuffer);
  ZylMaskedDebugPrint(kZylDebugDma,
                      "In _ZylZorbAllocateTxBlastResources: Going to allocate (%d) Buffers for (%d) Descriptor Per "
                      "(%d)for custom Blasting Q\n",
                      (int)buffers, (int)perQueue, (int)queues);
  const uint32_t limit = adapter->MacType == kZylZorbMacGorsi ? kQueueLimitGorsi : kQueueLimit;
  ZYL_STATUS status = 0;
  if (perQueue == 0 || perQueue > limit || perQueue * kZorbDescriptorBytes > ZylGetMaxDmaBufferSize()) {
    ZylMaskedDebugPrint(kZylDebugDma,
                        "Error in _ZylZorbAllocateTxBlastResources: Cannot allocate so many desriptors (%d) in a Q\n",
                        (int)perQueue);
    status = ZylStatusNotEnoughSpace();
  }
  for (uint32_t q = 0; status == 0 && q < queues; ++q) {
    status = ZylZorbAllocateTransmitResources(adapter, (uint32_t)perQueue, ZylZorbTxQueueOf(adapter, q));
    if (status != 0)
      ZylMaskedDebugPrint(kZylDebugDma,
                          "Error in _ZylZorbAllocateTxBlastResources: Cannot allocate so many queus stopped at Q %i\n",
                          (int)q);
  }
  if (status == 0) status = _ZylAllocateTransmitBuffers(adapter, (uint32_t)buffers, buffer, kBufferAlignment);
  Blast *blast = nullptr;
  if (status == 0) {
    blast = static_cast<Blast *>(ZylAllocateMemory(sizeof(Blast), kFile, __LINE__));
    if (blast == nullptr) status = ZylStatusAllocationFailed();
  }
  if (status != 0) {
    (void)ZylFreeTransmitResources(adapter);
    RestoreDefaultRings(adapter, queues);
    return status;
  }
  for (uint32_t q = 0; q < queues; ++q) (void)_ZylZorbResetTransmitQueue(adapter, ZylZorbTxQueueOf(adapter, q), q);
  *blast = Blast{0, perBuffer, slot};
  adapter->TransmitBufferPool.ModuleOwned = blast;
  module->CurrentTransmitQueue = 0;
  uint32_t out = queues * (uint32_t)perQueue;
  memcpy(totalInOut, &out, sizeof(out));
  return 0;
}

ZYL_STATUS _ZylZorbLoadPacketIntoBuffer(ZYL_ADAPTER *adapter, const void *data, uint32_t length) {
  Blast *blast = static_cast<Blast *>(adapter->TransmitBufferPool.ModuleOwned);
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  const uint32_t queue = module->CurrentTransmitQueue;
  ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, queue);
  ZylTransmitBufferPool *pool = &adapter->TransmitBufferPool;
  if (blast == nullptr || q == nullptr || q->Ring == nullptr || data == nullptr) return 1;
  // A frame fits its slot; past the last buffer there is no slot left.
  if (length > blast->SlotSize) return ZylStatusNotEnoughSpace();
  if (pool->Cursor >= pool->Count) return ZylStatusResourceUnavailable();
  const uint32_t i = q->Next, b = pool->Cursor, k = blast->Slot;
  ZylZorbReplaceLoaded(adapter, q, i, queue);
  q->BufferIndex[i] = i;
  ZylMaskedDebugPrint(kZylDebugPacket, "Reading Packet #%d to Buffer #%d offset #%d packets in the Buffer\n", (int)i,
                      (int)b, (int)k);
  ZylTransmitBufferEntry *entry = &pool->Entries[b];
  const uint32_t offset = blast->SlotSize * k;
  memcpy(static_cast<uint8_t *>(entry->Buffer) + offset, data, length);
  ZylZorbDescriptor d = {};
  ZylZorbSetQword0(&d, entry->Physical + offset);
  d.Dword[2] = Command(q, length);
  d.Dword[3] = kZorbDone;
  ZylZorbWriteDescriptor(q->Ring, i, &d);
  ZylMaskedDebugPrint(kZylDebugDma, "Updating desc #%d Phyaddr  0x%016llX to Buffer #%d in offset #%d Phyadd 0x%016llX\n",
                      (int)i, (unsigned long long)(q->RingPhysical + (uint64_t)i * kZorbDescriptorBytes), (int)b,
                      (int)k, (unsigned long long)(entry->Physical + offset));
  ZylMaskedDebugPrint(kZylDebugDma, "Assigen descriptor #%d from Q #%d Phy addr: 0x%016llX Virt addr: 0x%016llX\n",
                      (int)i, (int)queue, (unsigned long long)(q->RingPhysical + (uint64_t)i * kZorbDescriptorBytes),
                      (unsigned long long)(uintptr_t)(static_cast<uint8_t *>(q->Ring) + (size_t)i * kZorbDescriptorBytes));
  if (k + 1 == blast->PerBuffer) {
    blast->Slot = 0;
    pool->Cursor = b + 1;
  } else {
    blast->Slot = k + 1;
  }
  q->Next = i + 1;
  if (q->Next == q->DescriptorCount) {
    q->Next = 0;
    module->CurrentTransmitQueue = queue + 1;
  }
  return 0;
}

}  // namespace

void _ZylZorbSetLoadSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  const bool rev0 = ZylZorbIsRev0(adapter);
  t->LoadPackets = rev0 ? _ZylZorbGorsiRev0LoadPackets : _ZylZorbLoadPackets;
  t->LoadAndTransmitPackets = rev0 ? _ZylZorbGorsiRev0LoadAndTransmitPackets : _ZylZorbLoadAndTransmitPackets;
}

void _ZylZorbSetBlastSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  _ZylZorbSetLoadSlots(adapter);
  t->AllocateTxBlastResources = _ZylZorbAllocateTxBlastResources;
  t->LoadPacketIntoBuffer = _ZylZorbLoadPacketIntoBuffer;
}
