// Transmit and receive on the 40-gigabit module's rings.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/yolv_i.h"

// Descriptors are little-endian 64-bit words.
inline uint64_t ZylYolvGet64(const void *at) {
  const uint8_t *p = static_cast<const uint8_t *>(at);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= (uint64_t)p[i] << (8 * i);
  return v;
}
inline void ZylYolvPut64(void *at, uint64_t v) {
  uint8_t *p = static_cast<uint8_t *>(at);
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// Transmit descriptor word 1.
constexpr uint64_t kZylYolvTxTypeMask = 0xF;
constexpr uint64_t kZylYolvTxTypeContext = 1;
constexpr uint64_t kZylYolvTxTypeDone = 0xF;
constexpr uint64_t kZylYolvTxEndOfPacket = 1ull << 4;
constexpr uint64_t kZylYolvTxReportStatus = 1ull << 5;
constexpr uint64_t kZylYolvTxFixed = 1ull << 6;
constexpr uint32_t kZylYolvTxSizeShift = 34;
constexpr uint64_t kZylYolvTxSizeMask = 0x3FFF;
constexpr uint32_t kZylYolvNoBuffer = 0xFFFFFFFFu;
// The buffer record of a slot loaded and not handed over yet: the ring
// there still holds an earlier descriptor, whose done type says nothing of
// the loaded frame. The hand-over takes the mark off.
constexpr uint32_t kZylYolvLoadedBuffer = 0x80000000u;
inline bool ZylYolvIsLoaded(uint32_t record) {
  return record != kZylYolvNoBuffer && (record & kZylYolvLoadedBuffer) != 0;
}
// Gives back the buffer a slot's record names, loaded or handed over, and
// leaves the record naming none.
void ZylYolvGiveBackRecord(ZYL_ADAPTER *adapter, uint32_t *record, uint32_t queue);
// The same for a slot loaded and not handed over, before it is loaded or
// written again; a record handed over stays for the count or the wait.
void ZylYolvReplaceLoaded(ZYL_ADAPTER *adapter, uint32_t *record, uint32_t queue);

// The transmit offload request the caller leaves in the adapter record:
// 16-bit fields at these byte offsets, and a byte the transmit path clears.
enum : uint32_t {
  kZylYolvOffloadRequested = 0,
  kZylYolvOffloadIpHeaderLength = 4,
  kZylYolvOffloadIpVersion = 8,
  kZylYolvOffloadL4HeaderLength = 12,
  kZylYolvOffloadL4Type = 16,
  kZylYolvOffloadSegmentation = 20,
  kZylYolvOffloadClearedByte = 29,
};

// Builds the offload fields of a data descriptor's word 1 and, for
// segmentation, the context descriptor (marked needed); 0, 1 or "Not
// Implemented" as the request and the adapter's offload flags allow.
ZYL_STATUS _ZylYolvBuildOffloads(ZYL_ADAPTER *adapter, uint64_t *data_w1, uint8_t *context, bool *context_needed);
// The context descriptor of a VSI loopback.
void _ZylYolvLoopbackContext(ZYL_ADAPTER *adapter, uint8_t *context);
ZYL_STATUS ZylYolvTransmitDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *descriptor);
ZYL_STATUS ZylYolvTransmitDataAndWaitOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                             uint32_t waits, void *flags);
ZYL_STATUS ZylYolvTransmitDataAndDescriptorWaitOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                       uint32_t length, uint32_t waits, void *descriptor, void *flags);
// Waits up to waits microseconds for the queue's last descriptor.
ZYL_STATUS _ZylYolvWaitForCompletion(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t waits);
ZYL_STATUS ZylYolvLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *buffer, uint32_t total, uint32_t size,
                              uint32_t *count);
ZYL_STATUS ZylYolvLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *buffer, uint32_t total,
                                         uint32_t size, void *count);

ZYL_STATUS ZylYolvGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *out);
ZYL_STATUS ZylYolvTransmitDataAndDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                   uint32_t length, void *descriptor, void *flags);
ZYL_STATUS ZylYolvTransmitDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                      void *flags);
ZYL_STATUS ZylYolvReceiveDataAndDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer,
                                                  uint32_t *length, void *descriptor, void *flags);
ZYL_STATUS ZylYolvReceiveDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                     void *flags);
ZYL_STATUS ZylYolvCheckCompletionsOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *out);
uint32_t ZylYolvGetCurrentTransmitQueue(ZYL_ADAPTER *adapter);
uint32_t ZylYolvGetCurrentReceiveQueue(ZYL_ADAPTER *adapter);
uint32_t ZylYolvGetTransmitQueueCount(ZYL_ADAPTER *adapter);
uint32_t ZylYolvGetReceiveQueueCount(ZYL_ADAPTER *adapter);
uint32_t ZylYolvGetSupportedResourceCalculationMethods(ZYL_ADAPTER *adapter, uint8_t transmit);
ZYL_STATUS ZylYolvSetResourceCalculationMethod(ZYL_ADAPTER *adapter, uint32_t method, uint8_t transmit);
