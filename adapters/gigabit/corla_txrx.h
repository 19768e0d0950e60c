// The gigabit module's test-traffic engine: queue resources, transmit
// descriptors and offloads, transmit operations, the receive path, queue
// selection, unit control and receive filtering.
#pragma once

#include <string.h>

#include "adapters/gigabit/corla_init.h"

// The amount a caller passes to ask for a queue's default size.
constexpr uint32_t kZylCorlaDefaultAmount = 0xFFFFFFFFu;

// A transmit queue as the layer's queue record holds it.
struct ZylCorlaTxQueue {
  uint64_t RingPhysical;
  uint8_t *Ring;              // null while unallocated
  uint32_t Count;             // descriptors, a multiple of 8
  uint32_t NextToUse;
  uint32_t FreeCount;
  uint32_t HeadRegister;
  uint32_t TailRegister;
  uint64_t WriteBackPhysical;
  uint32_t *WriteBack;        // where the controller writes its head
  uint32_t DescriptorType;    // 0 legacy, 1 extended or advanced
  uint32_t *BufferIndex;      // pool entry per descriptor, 0xFFFFFFFF for none
};
static_assert(sizeof(ZylCorlaTxQueue) == sizeof(ZylQueueInfo), "the layer's queue record");
static_assert(offsetof(ZylCorlaTxQueue, WriteBackPhysical) == 40, "transmit record layout");
static_assert(offsetof(ZylCorlaTxQueue, BufferIndex) == 64, "transmit record layout");

// A receive queue as the layer's queue record holds it.
struct ZylCorlaRxQueue {
  uint64_t RingPhysical;
  uint8_t *Ring;
  uint8_t *History;           // each descriptor as last written back, 16 bytes
  uint32_t Count;
  uint32_t NextToClean;
  uint32_t ReadyCount;
  uint64_t *BufferPhysical;
  uint8_t **Buffers;
  uint32_t BufferCount;
  uint32_t HeadRegister;
  uint32_t TailRegister;
  uint32_t DescriptorType;
};
static_assert(sizeof(ZylCorlaRxQueue) == sizeof(ZylQueueInfo), "the layer's queue record");
static_assert(offsetof(ZylCorlaRxQueue, BufferPhysical) == 40, "receive record layout");
static_assert(offsetof(ZylCorlaRxQueue, DescriptorType) == 68, "receive record layout");

constexpr uint32_t kZylCorlaDescriptorBytes = 16;
constexpr uint32_t kZylCorlaNoBuffer = 0xFFFFFFFFu;
// The buffer index of a descriptor loaded but not handed over yet: its done
// bit is the load's, not the device's, so its buffer still holds a frame to
// send. The hand-over takes the mark off.
constexpr uint32_t kZylCorlaLoadedBuffer = 0x80000000u;
constexpr uint32_t kZylCorlaAllQueues = 0xFFFFFFFFu;

// The module's offload flags: bits of the adapter's offload word and of its
// capability mask (the base set every offload-capable MAC id reports).
constexpr uint32_t kZylCorlaOffloadBase = 0x2055;
constexpr uint32_t kZylCorlaOffloadSegmentation = 0x2000;
constexpr uint32_t kZylCorlaOffloadVantrel = 0x4000;
constexpr uint32_t kZylCorlaOffloadIpsec = 0x8000;
constexpr uint32_t kZylCorlaOffloadTimeSync = 0x10000;
constexpr uint32_t kZylCorlaOffloadTupleFiltersA = 0x40000;
constexpr uint32_t kZylCorlaOffloadBcn = 0x80000;
constexpr uint32_t kZylCorlaOffloadChecksumKind = 0x200000;
constexpr uint32_t kZylCorlaOffloadChecksumMode = 0x400000;
constexpr uint32_t kZylCorlaOffloadRss = 0x1000000;
constexpr uint32_t kZylCorlaOffloadTupleFilters = 0x4000000;

inline ZylCorlaTxQueue *_ZylCorlaTxQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  if (m == nullptr || m->tx_queues == nullptr || queue >= m->tx_queue_count) return nullptr;
  return reinterpret_cast<ZylCorlaTxQueue *>(&m->tx_queues[queue]);
}
inline ZylCorlaRxQueue *_ZylCorlaRxQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  if (m == nullptr || m->rx_queues == nullptr || queue >= m->rx_queue_count) return nullptr;
  return reinterpret_cast<ZylCorlaRxQueue *>(&m->rx_queues[queue]);
}
uint32_t _ZylCorlaBufferBytes(void);
// Descriptor i written again before its load was handed over: that frame is
// not sent, and its buffer goes back.
void _ZylCorlaReplaceLoaded(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *q, uint32_t i, uint32_t queue);
uint32_t _ZylCorlaTxBase(uint32_t queue);
uint32_t _ZylCorlaRxBase(uint32_t queue);

// Resources.
ZYL_STATUS _ZylCorlaAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t amount, void *unused);
ZYL_STATUS _ZylCorlaAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t amount, void *unused);
ZYL_STATUS ZylCorlaAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t amount, uint64_t unused,
                                             ZylCorlaTxQueue *queue);
ZYL_STATUS ZylCorlaAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t amount, uint64_t unused, uint32_t queue);
ZYL_STATUS _ZylCorlaFreeTransmitResources(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaFreeReceiveResources(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaFreeReceiveResourcesPerQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylCorlaSetupTransmitAndReceiveStructures(ZYL_ADAPTER *adapter);
void _ZylCorlaSetupReceiveStructuresPerQueue(ZYL_ADAPTER *adapter, ZylCorlaRxQueue *queue, uint32_t number);
void _ZylCorlaSetupTransmitStructuresPerQueue(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *queue, uint32_t number);
ZYL_STATUS _ZylCorlaSetupReceiveControl(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS ZylCorlaSetupRxDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylCorlaSetupTxDefaults(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaResetTransmitBufferState(ZYL_ADAPTER *adapter);
// The start's and release's share of the engine.
ZYL_STATUS _ZylCorlaStartDataPath(ZYL_ADAPTER *adapter, bool initialised);
void _ZylCorlaFreeDataPath(ZYL_ADAPTER *adapter);

// The per-packet offload request and its parameters, as the caller keeps
// them in the adapter record's parameter block.
struct ZylCorlaOffloadParameters {
  uint16_t Request;
  uint8_t MacHeaderLength;
  uint8_t IpHeaderLength;
  uint8_t Ipv4;
  uint8_t L4HeaderLength;
  uint8_t L4Type;
  uint8_t SegmentationFlag;
  uint8_t L4ChecksumOffset;
  uint8_t L4ChecksumStart;
  uint8_t IpChecksumOffset;
  uint8_t IpsecTrailer;
  uint32_t MaximumSegment;
  uint32_t PayloadLength;
  uint32_t VantrelWord;
};
static_assert(sizeof(ZylCorlaOffloadParameters) <= sizeof(ZYL_ADAPTER::ParameterBlock), "fits the parameter block");
inline ZylCorlaOffloadParameters _ZylCorlaOffloadParametersOf(ZYL_ADAPTER *adapter) {
  ZylCorlaOffloadParameters p;
  memcpy(&p, adapter->ParameterBlock, sizeof(p));
  return p;
}
// An advanced context's D0: the IP header length in bits 8:0, the MAC
// header length in bits 15:9.
inline uint32_t _ZylCorlaAdvancedContextLengths(const ZylCorlaOffloadParameters &p) {
  return (p.IpHeaderLength & 0x1FFu) | (uint32_t)(p.MacHeaderLength & 0x7F) << 9;
}

// Transmit descriptors, offloads and operations.
ZYL_STATUS ZylCorlaSetChecksumOffload(ZYL_ADAPTER *adapter, uint32_t requested);
ZYL_STATUS ZylCorlaTransmitDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                       void *flags);
ZYL_STATUS _ZylCorlaSetupOffloadDescriptors(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *data, uint32_t *context,
                                            bool *contextNeeded);
ZYL_STATUS _ZylCorlaSetupChecksumContext(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *data, uint32_t *context,
                                         bool *contextNeeded);
ZYL_STATUS _ZylCorlaSetupIpsecContext(ZYL_ADAPTER *adapter, uint32_t *data, uint32_t *context);
ZYL_STATUS ZylCorlaTransmitDataAndDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                    uint32_t length, void *descriptor, void *flags);
ZYL_STATUS ZylCorlaTransmitDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *descriptor);
ZYL_STATUS _ZylCorlaTransmitDataAndWaitOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                               uint32_t length, uint32_t polls, void *flags);
ZYL_STATUS _ZylCorlaTransmitDataAndDescriptorWaitOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                         uint32_t length, uint32_t polls, void *descriptor,
                                                         void *flags);
ZYL_STATUS _ZylCorlaWaitForTransmitCompletion(ZYL_ADAPTER *adapter, ZylCorlaTxQueue *record, uint32_t polls,
                                              uint32_t queue);
ZYL_STATUS ZylCorlaGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count);
ZYL_STATUS ZylCorlaLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total,
                               uint32_t packetLength, uint32_t *count);
ZYL_STATUS ZylCorlaLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t total,
                                          uint32_t packetLength, void *count);
ZYL_STATUS ZylCorlaSetResourceCalculationMethod(ZYL_ADAPTER *adapter, uint32_t method, uint8_t transmit);
uint32_t _ZylCorlaGetSupportedResourceCalculationMethods(ZYL_ADAPTER *adapter, uint8_t transmit);
void *_ZylCorlaGetTransmitBufferAddress(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS ZylCorlaGetTransmitResourceCount(ZYL_ADAPTER *adapter, uint32_t *count);

// Receive.
ZYL_STATUS ZylCorlaReceiveDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                            void *descriptor, void *flags);
ZYL_STATUS _ZylCorlaReceiveDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                       void *flags);
ZYL_STATUS ZylCorlaCheckCompletionsOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *count);
ZYL_STATUS ZylCorlaCheckCompletions(ZYL_ADAPTER *adapter, uint32_t *count);
void *_ZylCorlaGetReceiveBufferAddress(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylCorlaRecycleNextReceiveDescriptor(ZYL_ADAPTER *adapter, uint32_t queue);
void _ZylCorlaRecycleReceiveDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t index);
// The descriptors from next-to-clean on that the device has written back and
// the software not yet read (at most limit).
uint32_t _ZylCorlaCountDoneReceiveDescriptors(const ZylCorlaRxQueue *queue, uint32_t limit);
// The descriptor before next-to-clean: the last one given back to the
// device, the tail that hands it every descriptor the software does not hold.
uint32_t _ZylCorlaLastGivenReceiveDescriptor(const ZylCorlaRxQueue *queue);

// Queue selection, units and filters.
ZYL_STATUS ZylCorlaSetCurrentTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS ZylCorlaSetCurrentReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS ZylCorlaSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylCorlaSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylCorlaSetRxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type);
ZYL_STATUS ZylCorlaSetTxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type);
bool _ZylCorlaIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit);
ZYL_STATUS ZylCorlaSetMultipleQueueMode(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylCorlaSetFifoSize(ZYL_ADAPTER *adapter, uint8_t enable, void *count);
ZYL_STATUS ZylCorlaGetQueueCapabilities(ZYL_ADAPTER *adapter, uint32_t *pools, uint32_t *second, uint8_t *flag);
ZYL_STATUS _ZylCorlaGetCurrentTransmitQueueRecord(ZYL_ADAPTER *adapter, ZylCorlaTxQueue **record);
ZYL_STATUS _ZylCorlaSetReceiveAddressEntry(ZYL_ADAPTER *adapter, uint8_t *address, uint32_t index);
uint32_t _ZylCorlaGetReceiveErrorCount(ZYL_ADAPTER *adapter);
void _ZylCorlaFillQueueSlots(ZYL_ADAPTER *adapter);
// The queue getters alone, which a virtual function shares.
void _ZylCorlaFillQueueInfoSlots(ZYL_ADAPTER *adapter);

// Fills the EEPROM and traffic slots of the module's data path.
void _ZylCorlaFillDataSlots(ZYL_ADAPTER *adapter, uint32_t flags);
