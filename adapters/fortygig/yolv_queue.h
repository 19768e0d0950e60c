// Transmit and receive queues of the 40-gigabit module: rings, buffers,
// their contexts in the host memory cache, enable and disable.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_i.h"

// Declares the work done on the module's transmit and receive queues, with the few numbers that
// work shares. Functions with a queue argument act on one queue, while allocation, release and
// set-up also come in forms that take the adapter without an index. Enable, disable and the
// enabled test serve both directions and take the direction as an argument. Results come back as a
// ZYL_STATUS, apart from the enabled test and the two descriptor type readers.
constexpr uint32_t kZylYolvDescriptorBytes = 16;
constexpr uint32_t kZylYolvBufferSize = 12144;  // every receive and shared transmit buffer
constexpr uint32_t kZylYolvHeadWriteback = 4;   // transmit resource method: head write-back

// Positions of a queue record.
enum : uint32_t { kZylYolvNextToClean = 0, kZylYolvNextToUse = 1, kZylYolvFreeCount = 2 };

ZYL_STATUS _ZylYolvEnableQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit);
ZYL_STATUS _ZylYolvDisableQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit);
// The count is signed in these allocators but unsigned in the two slot forms further down, so a
// value passed between them has to stay within 0 to 2147483647 to keep its meaning.
ZYL_STATUS _ZylYolvAllocateTransmitResourcesPerQueue(ZYL_ADAPTER *adapter, int32_t count, uint32_t queue);
ZYL_STATUS _ZylYolvAllocateReceiveResourcesPerQueue(ZYL_ADAPTER *adapter, int32_t count, uint32_t queue);
ZYL_STATUS _ZylYolvFreeTransmitResourcesPerQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylYolvFreeReceiveResourcesPerQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylYolvFreeTransmitResources(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvFreeReceiveResources(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvSetupTransmitQueue(ZYL_ADAPTER *adapter, ZylYolvQueue *record, uint32_t queue);
ZYL_STATUS _ZylYolvSetupReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylYolvSetupTransmitQueues(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvSetupFirstReceiveQueue(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvSetupQueues(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylYolvAllocateTransmitResources(ZYL_ADAPTER *adapter, int32_t count);
ZYL_STATUS ZylYolvAllocateReceiveResources(ZYL_ADAPTER *adapter, int32_t count);
// Whether a receive queue uses 32-byte descriptors (kept in its record).
uint32_t ZylYolvRxDescriptorType(const ZylYolvQueue *queue);

// Slots of the queue operations.
ZYL_STATUS ZylYolvSetCurrentTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS ZylYolvSetCurrentReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
bool ZylYolvIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit);
ZYL_STATUS ZylYolvDisableReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS ZylYolvGetTransmitQueueInfoOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, ZylQueueInfo *out);
ZYL_STATUS ZylYolvGetReceiveQueueInfoOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, ZylQueueInfo *out);
ZYL_STATUS ZylYolvGetTransmitQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *out);
ZYL_STATUS ZylYolvGetReceiveQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *out);
// The descriptor type decides the size of a receive ring: 512 descriptors take 8192 bytes at 16
// bytes each and 16384 at 32, so a ring sized for one type does not fit the other.
ZYL_STATUS ZylYolvSetRxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type);
uint32_t ZylYolvGetRxDescriptorType(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylYolvAllocateTransmitResourcesSlot(ZYL_ADAPTER *adapter, uint32_t count, void *unused);
ZYL_STATUS ZylYolvAllocateReceiveResourcesSlot(ZYL_ADAPTER *adapter, uint32_t count, void *unused);
ZYL_STATUS ZylYolvSetStoreBadPackets(ZYL_ADAPTER *adapter, uint8_t on);
