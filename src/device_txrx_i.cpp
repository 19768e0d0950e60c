// The generic adapter API's members for test traffic and the data path:
// resources, units, queues, packet buffers, offloads, filters, virtual
// functions and the mailbox.
#include <string.h>

#include "src/device_i.h"

// ------------------------------------------------------------ resources and units
ZYL_STATUS ZylAllocateTransmitResources(ZYL_ADAPTER *handle, uint32_t count, void *pointer) {
  // The slot constant given as template argument picks the module function to run, and the
  // arguments follow in order. Members with no test of their own forward through ZylDispatch,
  // while each direct ZylCallSlot here comes after a ZYL_OPEN test in the same member. Keep that
  // pairing when adding a member.
  return ZylDispatch<kZylSlotAllocateTransmitResources>(handle, count, pointer);
}

ZYL_STATUS ZylAllocateTxBlastResources(ZYL_ADAPTER *handle, uint32_t count, void *pointer) {
  // The refusal status is fetched before the tests, so a null pointer on an open adapter returns
  // the same status as a handle that is not open. A caller can't tell the two apart from the
  // result.
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle) || pointer == nullptr) return invalid;
  return ZylCallSlot<kZylSlotAllocateTxBlastResources>(handle, count, pointer);
}

ZYL_STATUS ZylAllocateReceiveResources(ZYL_ADAPTER *handle, uint32_t count, void *pointer) {
  return ZylDispatch<kZylSlotAllocateReceiveResources>(handle, count, pointer);
}

ZYL_STATUS ZylFreeTransmitResources(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotFreeTransmitResources>(handle); }
ZYL_STATUS ZylFreeReceiveResources(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotFreeReceiveResources>(handle); }

ZYL_STATUS ZylFreeReceiveResourcesPerQueue(ZYL_ADAPTER *handle, uint32_t queue) {
  return ZylDispatch<kZylSlotFreeReceiveResourcesPerQueue>(handle, queue);
}

ZYL_STATUS ZylAllocateReceiveResourcesOnQueue(ZYL_ADAPTER *handle, uint32_t queue, uint32_t count) {
  return ZylDispatch<kZylSlotAllocateReceiveResourcesOnQueue>(handle, queue, count);
}

ZYL_STATUS ZylDisableQueue(ZYL_ADAPTER *handle, uint32_t queue) {
  return ZylDispatch<kZylSlotDisableQueue>(handle, queue);
}

// Runs the callback stored under the given event index, on the caller's thread and before the unit
// setter returns. An entry without a callback is skipped silently, so registration is optional.
// The index is not range checked; both callers pass a constant.
static void RunUnitCallback(ZYL_ADAPTER *adapter, uint32_t index) {
  const ZylEventCallback &entry = adapter->EventCallbacks[index];
  if (entry.Callback == nullptr) return;
  ZylMaskedDebugPrint(kZylTraceAdapterReset, "Calling user-registered start event callback.\n");
  entry.Callback(entry.Context);
}

// The callback fires after the module has reported success, so it sees the unit already switched.
// It runs for disable as well as enable, because the enable value is neither tested here nor
// passed on to it.
ZYL_STATUS ZylSetTransmitUnit(ZYL_ADAPTER *handle, uint8_t enable) {
  ZYL_STATUS status = ZylDispatch<kZylSlotSetTransmitUnit>(handle, enable);
  // The record is touched only after a zero status, so this relies on the dispatch returning
  // nonzero for a handle that is not usable. The callback has no result, so it can't change the
  // status returned.
  if (status == 0) RunUnitCallback(handle, kZylEventTransmitUnit);
  return status;
}

ZYL_STATUS ZylSetReceiveUnit(ZYL_ADAPTER *handle, uint8_t enable) {
  ZYL_STATUS status = ZylDispatch<kZylSlotSetReceiveUnit>(handle, enable);
  // Same order as the transmit side, with the receive entry of the callback table: a failed switch
  // leaves the callback uncalled.
  if (status == 0) RunUnitCallback(handle, kZylEventReceiveUnit);
  return status;
}

ZYL_STATUS ZylConfigureBcnQueueFilter(ZYL_ADAPTER *handle, uint8_t first, uint8_t second, uint16_t value,
                                      uint8_t third) {
  return ZylDispatch<kZylSlotConfigureBcnQueueFilter>(handle, first, second, value, third);
}

// ------------------------------------------------------------ packets and queues
ZYL_STATUS ZylLoadPacketIntoBuffer(ZYL_ADAPTER *handle, const void *buffer, uint32_t length) {
  return ZylDispatch<kZylSlotLoadPacketIntoBuffer>(handle, buffer, length);
}

ZYL_STATUS ZylUpdateQueueTail(ZYL_ADAPTER *handle, uint32_t queue, void *pointer) {
  return ZylDispatch<kZylSlotUpdateQueueTail>(handle, queue, pointer);
}

// The handle is tested before the pointer, so a closed handle with a null record reports the
// handle. ZylGetReceiveQueueInfoOnQueue also falls back to this member for queue 0.
ZYL_STATUS ZylGetReceiveQueueInfo(ZYL_ADAPTER *handle, ZylQueueInfo *info) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (info == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetReceiveQueueInfo>(handle, info);
}

// Keeps the handle and pointer failures apart in the same order as the receive variant, and serves
// as the queue 0 fallback of ZylGetTransmitQueueInfoOnQueue.
ZYL_STATUS ZylGetTransmitQueueInfo(ZYL_ADAPTER *handle, ZylQueueInfo *info) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (info == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetTransmitQueueInfo>(handle, info);
}

// Unlike the queue info members, a null output here gives the invalid-handle status, not
// kZylInvalidParameter.
ZYL_STATUS ZylGetReceiveQueueState(ZYL_ADAPTER *handle, uint32_t *state) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle) || state == nullptr) return invalid;
  return ZylCallSlot<kZylSlotGetReceiveQueueState>(handle, state);
}

ZYL_STATUS ZylGetTransmitQueueState(ZYL_ADAPTER *handle, uint32_t *state) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle) || state == nullptr) return invalid;
  return ZylCallSlot<kZylSlotGetTransmitQueueState>(handle, state);
}

// The range checks of the transmit members with an explicit queue compare against this value,
// which is asked of the module on each call and not cached here.
uint32_t ZylGetTransmitQueueCount(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetTransmitQueueCount>(handle); }
uint32_t ZylGetReceiveQueueCount(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetReceiveQueueCount>(handle); }
// The transmit members without a queue parameter call this on every send, so a change through
// ZylSetCurrentTransmitQueue takes effect with the next packet.
uint32_t ZylGetCurrentTransmitQueue(ZYL_ADAPTER *handle) {
  return ZylDispatch<kZylSlotGetCurrentTransmitQueue>(handle);
}
uint32_t ZylGetCurrentReceiveQueue(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetCurrentReceiveQueue>(handle); }
ZYL_STATUS ZylResetQueueControl(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotResetQueueControl>(handle); }

uint32_t ZylGetFilterCount(ZYL_ADAPTER *handle, uint32_t type) {
  return ZylDispatch<kZylSlotGetFilterCount>(handle, type);
}

bool ZylIsQueueEnabled(ZYL_ADAPTER *handle, uint32_t queue, uint8_t transmit) {
  return ZylDispatch<kZylSlotIsQueueEnabled>(handle, queue, transmit);
}

void *ZylGetTransmitBufferAddress(ZYL_ADAPTER *handle, uint32_t index) {
  return ZylDispatch<kZylSlotGetTransmitBufferAddress>(handle, index);
}

void *ZylGetReceiveBufferAddress(ZYL_ADAPTER *handle, uint32_t index) {
  return ZylDispatch<kZylSlotGetReceiveBufferAddress>(handle, index);
}

ZYL_STATUS ZylRecycleReceiveDescriptor(ZYL_ADAPTER *handle, uint32_t index) {
  return ZylDispatch<kZylSlotRecycleReceiveDescriptor>(handle, index);
}

ZYL_STATUS ZylSetRxDescriptorType(ZYL_ADAPTER *handle, uint32_t type) {
  return ZylDispatch<kZylSlotSetRxDescriptorType>(handle, type);
}
ZYL_STATUS ZylSetTxDescriptorType(ZYL_ADAPTER *handle, uint32_t type) {
  return ZylDispatch<kZylSlotSetTxDescriptorType>(handle, type);
}
uint32_t ZylGetRxDescriptorType(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetRxDescriptorType>(handle); }
uint32_t ZylGetTxDescriptorType(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetTxDescriptorType>(handle); }

uint32_t ZylReadStatisticsCounters(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotReadStatisticsCounters>(handle); }

ZYL_STATUS ZylSetResourceCalculationMethod(ZYL_ADAPTER *handle, uint32_t method, uint8_t transmit) {
  return ZylDispatch<kZylSlotSetResourceCalculationMethod>(handle, method, transmit);
}

uint32_t ZylGetSupportedResourceCalculationMethods(ZYL_ADAPTER *handle, uint8_t transmit) {
  return ZylDispatch<kZylSlotGetSupportedResourceCalculationMethods>(handle, transmit);
}

// ------------------------------------------------------------ packet buffer memory
ZYL_STATUS ZylGetConfigurationByteMap(ZYL_ADAPTER *handle, void *first, void *second) {
  return ZylDispatch<kZylSlotGetConfigurationByteMap>(handle, first, second);
}
ZYL_STATUS ZylSetConfigurationByteMap(ZYL_ADAPTER *handle, void *first, void *second) {
  return ZylDispatch<kZylSlotSetConfigurationByteMap>(handle, first, second);
}

uint32_t ZylGetPacketBufferMemorySize(ZYL_ADAPTER *handle) {
  return ZylDispatch<kZylSlotGetPacketBufferMemorySize>(handle);
}

// A null output is refused before the module is called, with the status ZylNotOpen yields for the
// handle. The offset goes through unchecked, so its range and alignment are the module's concern.
ZYL_STATUS ZylReadPacketBufferMemory32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t *value) {
  if (!ZYL_OPEN(handle) || value == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotReadPacketBufferMemory32>(handle, offset, value);
}

ZYL_STATUS ZylWritePacketBufferMemory32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t value) {
  return ZylDispatch<kZylSlotWritePacketBufferMemory32>(handle, offset, value);
}

// Only the buffer pointer is tested. The caller must provide room for the count it asks for, since
// neither count nor offset is examined here.
ZYL_STATUS ZylReadPacketBufferIndirect(ZYL_ADAPTER *handle, uint32_t offset, uint32_t count, void *buffer) {
  if (!ZYL_OPEN(handle) || buffer == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotReadPacketBufferIndirect>(handle, offset, count, buffer);
}

// Both outputs are required; with either one null the module is not called at all, so the other
// stays as it was.
ZYL_STATUS ZylGetPacketBufferLayout(ZYL_ADAPTER *handle, uint32_t selector, uint32_t *first, uint32_t *second) {
  if (!ZYL_OPEN(handle) || first == nullptr || second == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotGetPacketBufferLayout>(handle, selector, first, second);
}

// ------------------------------------------------------------ offloads and filters
ZYL_STATUS ZylInitializeOffloadCapabilities(ZYL_ADAPTER *handle) {
  return ZylDispatch<kZylSlotInitializeOffloadCapabilities>(handle);
}

ZYL_STATUS ZylSetConfigurationBlock(ZYL_ADAPTER *handle, void *block) {
  return ZylDispatch<kZylSlotSetConfigurationBlock>(handle, block);
}

bool ZylSetVlanFilter(ZYL_ADAPTER *handle, uint32_t vlan) { return ZylDispatch<kZylSlotSetVlanFilter>(handle, vlan); }

ZYL_STATUS ZylSetVlanTagging(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotSetVlanTagging>(handle, enable);
}

ZYL_STATUS ZylSetMultipleQueueMode(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotSetMultipleQueueMode>(handle, enable);
}

ZYL_STATUS ZylSetReceiveAddress(ZYL_ADAPTER *handle, uint8_t *address, uint32_t index) {
  if (!ZYL_OPEN(handle) || address == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotSetReceiveAddress>(handle, address, index);
}

ZYL_STATUS ZylGetReceiveAddress(ZYL_ADAPTER *handle, uint32_t index, uint8_t *address, uint64_t *pool,
                                uint8_t *valid) {
  // Only the address buffer is required. The pool and valid pointers go to the module as given,
  // null included.
  if (!ZYL_OPEN(handle) || address == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotGetReceiveAddress>(handle, index, address, pool, valid);
}

uint32_t ZylGetReceiveAddressCount(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetReceiveAddressCount>(handle); }

ZYL_STATUS ZylSetStoreBadPackets(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotSetStoreBadPackets>(handle, enable);
}

uint32_t ZylGetIpsecSaCount(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetIpsecSaCount>(handle); }

ZYL_STATUS ZylSetPromiscuousMode(ZYL_ADAPTER *handle, uint32_t mode) {
  return ZylDispatch<kZylSlotSetPromiscuousMode>(handle, mode);
}

ZYL_STATUS ZylSetReceiveAddressEntry(ZYL_ADAPTER *handle, uint32_t index, uint8_t *address) {
  return ZylDispatch<kZylSlotSetReceiveAddressEntry>(handle, index, address);
}

bool ZylFindReceiveAddress(ZYL_ADAPTER *handle, uint8_t *address, uint32_t count) {
  return ZylDispatch<kZylSlotFindReceiveAddress>(handle, address, count);
}

ZYL_STATUS ZylTestFcoe(ZYL_ADAPTER *handle, uint8_t enable) { return ZylDispatch<kZylSlotTestFcoe>(handle, enable); }

ZYL_STATUS ZylEnableRxFcoeFiltering(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotEnableRxFcoeFiltering>(handle, enable);
}

ZYL_STATUS ZylSetDoubleVlan(ZYL_ADAPTER *handle, uint8_t enable) {
  return ZylDispatch<kZylSlotSetDoubleVlan>(handle, enable);
}

// ------------------------------------------------------------ queue layout
uint32_t ZylGetMaxQueueCount(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetMaxQueueCount>(handle); }

ZYL_STATUS ZylGetQueueRange(ZYL_ADAPTER *handle, uint32_t queue, uint32_t *start, uint32_t *end) {
  // Handle first, then outputs: a closed handle wins over a null pointer, and kZylInvalidParameter
  // therefore means that the adapter was open.
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (start == nullptr || end == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetQueueRange>(handle, queue, start, end);
}

ZYL_STATUS ZylReadQueueTableEntry(ZYL_ADAPTER *handle, uint32_t index, uint32_t *value) {
  // The handle test must stay ahead of the null test, or a closed adapter with a null value would
  // be reported as success.
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  // Nothing is asked for when there is nowhere to put it.
  if (value == nullptr) return 0;
  return ZylCallSlot<kZylSlotReadQueueTableEntry>(handle, index, value);
}

ZYL_STATUS ZylGetQueueCapabilities(ZYL_ADAPTER *handle, uint32_t *first, uint32_t *second, uint8_t *third) {
  // Outputs the module does not fill read 1.
  if (first != nullptr) *first = 1;
  // The defaults are written before the dispatch, so they also hold when the call fails or the
  // module lacks the slot. Each output may be null on its own and is then skipped here.
  if (second != nullptr) *second = 1;
  if (third != nullptr) *third = 1;
  // The pointers are forwarded unchanged, so the module receives null for an output the caller
  // left out.
  return ZylDispatch<kZylSlotGetQueueCapabilities>(handle, first, second, third);
}

uint32_t ZylGetNumOfSupportedVfs(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetNumOfSupportedVfs>(handle); }

// ------------------------------------------------------------ virtual functions and mailbox
ZYL_STATUS ZylEnableVirtualDevices(ZYL_ADAPTER *handle, uint32_t count, uint8_t enable) {
  return ZylDispatch<kZylSlotEnableVirtualDevices>(handle, count, enable);
}

// Only the count is required; the list may be null as far as this member is concerned and is
// passed on as it is.
ZYL_STATUS ZylGetVirtualFunctionList(ZYL_ADAPTER *handle, ZylDeviceLocation *list, uint32_t *count) {
  if (!ZYL_OPEN(handle) || count == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotGetVirtualFunctionList>(handle, list, count);
}

ZYL_STATUS ZylWriteMailbox(ZYL_ADAPTER *handle, void *message) {
  return ZylDispatch<kZylSlotWriteMailbox>(handle, message);
}

ZYL_STATUS ZylReadMailbox(ZYL_ADAPTER *handle, void *message) {
  return ZylDispatch<kZylSlotReadMailbox>(handle, message);
}

// ------------------------------------------------------------ offload switches
ZYL_STATUS ZylSetChecksumOffload(ZYL_ADAPTER *handle, uint32_t bits) {
  if (!ZYL_OPEN(handle)) return ZylNotOpen(handle);
  // Two requests succeed without reaching the module: clearing everything on an adapter that has
  // no offloads, and asking for the set already recorded. The second also means that the same word
  // can't be used to force the hardware to be programmed again.
  if ((handle->OffloadCapabilities == 0 && bits == 0) || bits == handle->OffloadFlags) return 0;
  // One unsupported bit refuses the whole request and leaves the flags alone. With capabilities
  // 0x5, a request of 0x4 passes, while 0x6 leaves 0x2 after masking and is rejected.
  if ((bits & ~handle->OffloadCapabilities) != 0) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotSetChecksumOffload>(handle, bits);
  // A failure records 0 and not the earlier flags, so the record claims no offload after a failed
  // switch. A retry with the same nonzero bits then differs from the record and reaches the module
  // again.
  handle->OffloadFlags = status == 0 ? bits : 0;
  return status;
}

// A single bit, number 20, of the offload word; it must be present in OffloadCapabilities for
// ZylSetChecksumOffload to accept it.
constexpr uint32_t kZylOffloadFifo = 0x100000;

// Sets the sizes first and then brings the offload word in line with the mode. Mode 1 requests the
// FIFO bit; any other value requests 0. If the module refuses the sizes, the offloads are left
// untouched.
ZYL_STATUS ZylSetFifoSize(ZYL_ADAPTER *handle, uint8_t mode, void *sizes) {
  if (!ZYL_OPEN(handle) || sizes == nullptr) return ZylNotOpen(handle);
  ZYL_STATUS status = ZylCallSlot<kZylSlotSetFifoSize>(handle, mode, sizes);
  // The word replaces the current one, so other enabled offloads are dropped in both cases: flags
  // 0x3 become 0x100000 in mode 1 and 0 otherwise, if the module accepts. The result of this step
  // is not reported; the caller sees the status of the size change and can read ZylGetOffloadFlags
  // for the outcome.
  if (status == 0) ZylSetChecksumOffload(handle, mode == 1 ? kZylOffloadFifo : 0);
  return status;
}

// ------------------------------------------------------------ queues
ZYL_STATUS ZylSetCurrentTransmitQueue(ZYL_ADAPTER *handle, uint32_t queue) {
  // The condition below groups as (not implemented and queue 0) ? 0 : status. Selecting queue 0 on
  // such a module thus succeeds, while queue 3 still returns the not-implemented status, and other
  // errors pass through for any queue.
  ZYL_STATUS status = ZylDispatch<kZylSlotSetCurrentTransmitQueue>(handle, queue);
  // A module without queues is always on queue 0.
  return ZylIsNotImplemented(status) && queue == 0 ? 0 : status;
}

ZYL_STATUS ZylSetCurrentReceiveQueue(ZYL_ADAPTER *handle, uint32_t queue) {
  ZYL_STATUS status = ZylDispatch<kZylSlotSetCurrentReceiveQueue>(handle, queue);
  // Same rule as for transmit: only a missing slot is forgiven, and only for queue 0. A module
  // that has the slot and fails keeps its error.
  return ZylIsNotImplemented(status) && queue == 0 ? 0 : status;
}

// Prefers the per-queue slot and falls back to the slot without a queue number when the module
// lacks it.
ZYL_STATUS ZylGetReceiveQueueInfoOnQueue(ZYL_ADAPTER *handle, uint32_t queue, ZylQueueInfo *info) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (info == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetReceiveQueueInfoOnQueue>(handle, queue, info);
  // The fallback is limited to queue 0, since the plain query takes no queue number and would
  // answer for the wrong queue otherwise. Its own status is returned, and it repeats the handle
  // and pointer tests harmlessly.
  if (ZylIsNotImplemented(status) && queue == 0) return ZylGetReceiveQueueInfo(handle, info);
  return status;
}

ZYL_STATUS ZylGetTransmitQueueInfoOnQueue(ZYL_ADAPTER *handle, uint32_t queue, ZylQueueInfo *info) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (info == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetTransmitQueueInfoOnQueue>(handle, queue, info);
  // As on the receive side, a missing per-queue slot is bridged for queue 0 alone; a higher queue
  // returns the not-implemented status.
  if (ZylIsNotImplemented(status) && queue == 0) return ZylGetTransmitQueueInfo(handle, info);
  return status;
}

// Queues are numbered from 0, so a count of 4 admits 0 to 3, and a count of 0 admits none. Callers
// test ZYL_OPEN first, and the short circuit keeps the module from being asked through a closed
// handle.
static bool TransmitQueueValid(ZYL_ADAPTER *handle, uint32_t queue) {
  return queue < ZylGetTransmitQueueCount(handle);
}
static bool ReceiveQueueValid(ZYL_ADAPTER *handle, uint32_t queue) { return queue < ZylGetReceiveQueueCount(handle); }

// A transmit-and-wait without a timeout waits this long.
constexpr uint32_t kZylDefaultWaitMs = 500;
// Zero can't be used to ask for no waiting: 0 becomes 500, while 20 stays 20. The wait members all
// pass their timeout through here, so the module is never handed 0.
static uint32_t WaitOf(uint32_t timeoutMs) { return timeoutMs == 0 ? kZylDefaultWaitMs : timeoutMs; }

// A queue beyond the module's count gives the same status as a closed handle. Data, length and the
// last pointer are not examined here and reach the module as given.
ZYL_STATUS ZylTransmitDataOnQueue(ZYL_ADAPTER *handle, uint32_t queue, const void *data, uint32_t length, void *out) {
  if (!ZYL_OPEN(handle) || !TransmitQueueValid(handle, queue)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotTransmitData>(handle, queue, data, length, out);
}

// Shares the slot of the explicit-queue member and fills in the current transmit queue. That
// number comes from the module itself and is not compared with the queue count.
ZYL_STATUS ZylTransmitData(ZYL_ADAPTER *handle, const void *data, uint32_t length, void *out) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotTransmitData>(handle, ZylGetCurrentTransmitQueue(handle), data, length, out);
}

// Range check first, then the timeout is normalized on the way into the slot, so the module sees a
// wait in milliseconds that is at least 1.
ZYL_STATUS ZylTransmitDataAndWaitOnQueue(ZYL_ADAPTER *handle, uint32_t queue, const void *data, uint32_t length,
                                         uint32_t timeoutMs, void *out) {
  if (!ZYL_OPEN(handle) || !TransmitQueueValid(handle, queue)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotTransmitDataAndWait>(handle, queue, data, length, WaitOf(timeoutMs), out);
}

ZYL_STATUS ZylTransmitDataAndWait(ZYL_ADAPTER *handle, const void *data, uint32_t length, uint32_t timeoutMs,
                                  void *out) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  // The current queue is read as part of this call, so the wait concerns the queue that was
  // current at the start, even if another one is selected later.
  return ZylCallSlot<kZylSlotTransmitDataAndWait>(handle, ZylGetCurrentTransmitQueue(handle), data, length,
                                                  WaitOf(timeoutMs), out);
}

// This goes to a slot of its own, not the one used by the plain wait members, and there is no
// variant here that picks the current queue. A caller without a queue number has to get it from
// ZylGetCurrentTransmitQueue.
ZYL_STATUS ZylTransmitDataAndDescriptorWaitOnQueue(ZYL_ADAPTER *handle, uint32_t queue, const void *data,
                                                   uint32_t length, uint32_t timeoutMs, void *descriptor, void *out) {
  if (!ZYL_OPEN(handle) || !TransmitQueueValid(handle, queue)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotTransmitDataAndDescriptorWaitOnQueue>(handle, queue, data, length, WaitOf(timeoutMs),
                                                                   descriptor, out);
}

// Sends a descriptor without a data buffer. The descriptor pointer is passed on untested, so a
// null one is left to the module.
ZYL_STATUS ZylTransmitDescriptorOnQueue(ZYL_ADAPTER *handle, uint32_t queue, void *descriptor) {
  if (!ZYL_OPEN(handle) || !TransmitQueueValid(handle, queue)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotTransmitDescriptor>(handle, queue, descriptor);
}

ZYL_STATUS ZylTransmitDescriptor(ZYL_ADAPTER *handle, void *descriptor) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotTransmitDescriptor>(handle, ZylGetCurrentTransmitQueue(handle), descriptor);
}

// Data and descriptor travel in one slot call. The queue is bounded here, whereas the length and
// both pointers are not.
ZYL_STATUS ZylTransmitDataAndDescriptorOnQueue(ZYL_ADAPTER *handle, uint32_t queue, const void *data,
                                               uint32_t length, void *descriptor, void *out) {
  if (!ZYL_OPEN(handle) || !TransmitQueueValid(handle, queue)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotTransmitDataAndDescriptor>(handle, queue, data, length, descriptor, out);
}

ZYL_STATUS ZylTransmitDataAndDescriptor(ZYL_ADAPTER *handle, const void *data, uint32_t length, void *descriptor,
                                        void *out) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotTransmitDataAndDescriptor>(handle, ZylGetCurrentTransmitQueue(handle), data, length,
                                                        descriptor, out);
}

// Bounded by the receive queue count, which may differ from the transmit count, so a queue number
// valid for sending is not necessarily valid here. The length is a pointer and is forwarded
// without a null test.
ZYL_STATUS ZylReceiveDataOnQueue(ZYL_ADAPTER *handle, uint32_t queue, void *buffer, uint32_t *length, void *out) {
  if (!ZYL_OPEN(handle) || !ReceiveQueueValid(handle, queue)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotReceiveData>(handle, queue, buffer, length, out);
}

ZYL_STATUS ZylReceiveData(ZYL_ADAPTER *handle, void *buffer, uint32_t *length, void *out) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  // Uses the current receive queue, which is selected separately from the transmit one; changing
  // the transmit queue doesn't move it.
  return ZylCallSlot<kZylSlotReceiveData>(handle, ZylGetCurrentReceiveQueue(handle), buffer, length, out);
}

ZYL_STATUS ZylReceiveDataAndDescriptorOnQueue(ZYL_ADAPTER *handle, uint32_t queue, void *buffer, uint32_t *length,
                                              void *descriptor, void *out) {
  if (!ZYL_OPEN(handle) || !ReceiveQueueValid(handle, queue)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotReceiveDataAndDescriptor>(handle, queue, buffer, length, descriptor, out);
}

ZYL_STATUS ZylReceiveDataAndDescriptor(ZYL_ADAPTER *handle, void *buffer, uint32_t *length, void *descriptor,
                                       void *out) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotReceiveDataAndDescriptor>(handle, ZylGetCurrentReceiveQueue(handle), buffer, length,
                                                       descriptor, out);
}

ZYL_STATUS ZylGetTransmitResourceCountOnQueue(ZYL_ADAPTER *handle, uint32_t queue, uint32_t *count) {
  // The count pointer isn't tested, so a caller must not rely on a null one being refused at this
  // level.
  if (!ZYL_OPEN(handle) || !TransmitQueueValid(handle, queue)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotGetTransmitResourceCount>(handle, queue, count);
}

ZYL_STATUS ZylGetTransmitResourceCount(ZYL_ADAPTER *handle, uint32_t *count) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  return ZylCallSlot<kZylSlotGetTransmitResourceCount>(handle, ZylGetCurrentTransmitQueue(handle), count);
}

ZYL_STATUS ZylCheckCompletionsOnQueue(ZYL_ADAPTER *handle, uint32_t queue, void *out) {
  // Completions are checked against the receive queues, not the transmit ones. A closed handle, a
  // null output and a queue out of range share one return path, and the null test comes before the
  // module is asked for its count.
  if (!ZYL_OPEN(handle) || out == nullptr || !ReceiveQueueValid(handle, queue)) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotCheckCompletions>(handle, queue, out);
}

ZYL_STATUS ZylCheckCompletions(ZYL_ADAPTER *handle, void *out) {
  if (!ZYL_OPEN(handle) || out == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotCheckCompletions>(handle, ZylGetCurrentReceiveQueue(handle), out);
}

// ------------------------------------------------------------ packet loading
ZYL_STATUS ZylGetPacketBufferSizes(ZYL_ADAPTER *handle, uint32_t *size) {
  // Fetched up front so that both refusals return the same status. On refusal the size is not
  // written, so callers should initialize it, as ZylLoadPackets does.
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_OPEN(handle) || size == nullptr) return invalid;
  // The module refreshes the record's size; the record is the answer.
  ZylCallSlot<kZylSlotGetPacketBufferSizes>(handle);
  *size = handle->PacketBufferSize;
  // The slot's own status is dropped: with an open adapter and a valid pointer the result is 0
  // even if the refresh failed, and the size is then whatever the record held.
  return 0;
}

// Checks a buffer of equally sized packets before handing it to the module. A bad handle or queue
// is reported first; faults in the buffer description come afterwards as kZylInvalidParameter.
ZYL_STATUS ZylLoadPackets(ZYL_ADAPTER *handle, uint32_t queue, const void *buffer, uint32_t total,
                          uint32_t packetSize, uint32_t *count) {
  if (!ZYL_OPEN(handle) || !TransmitQueueValid(handle, queue)) return ZylNotOpen(handle);
  // Starting at 0 means that without an answer every nonzero packet size would count as too large
  // and be refused.
  uint32_t bufferSize = 0;
  ZylGetPacketBufferSizes(handle, &bufferSize);
  // With a packet buffer of 2048, a total of 4096 and a size of 1024 pass as four whole packets,
  // while a total of 1500 and a size of 1000 fail on the remainder of 500. The zero test on
  // packetSize must stay ahead of the modulo, which would otherwise divide by zero.
  if (buffer == nullptr || count == nullptr || total == 0 || packetSize == 0 || total < packetSize ||
      packetSize > bufferSize || total % packetSize != 0)
    return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotLoadPackets>(handle, queue, buffer, total, packetSize, count);
}

ZYL_STATUS ZylLoadAndTransmitPackets(ZYL_ADAPTER *handle, uint32_t queue, const void *buffer, uint32_t total,
                                     uint32_t packetSize, void *count) {
  // Only the handle, the count pointer and the queue are tested. The size rules of ZylLoadPackets
  // are not applied here, so the module receives buffer, total and packet size as given.
  if (!ZYL_OPEN(handle) || count == nullptr || !TransmitQueueValid(handle, queue)) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotLoadAndTransmitPackets>(handle, queue, buffer, total, packetSize, count);
}

// ------------------------------------------------------------ record accessors
uint32_t ZylGetResourceCalculationMethod(ZYL_ADAPTER *handle, uint8_t transmit) {
  // Zero stands for a closed adapter as well as for a recorded method of 0, and the module isn't
  // asked.
  if (!ZYL_OPEN(handle)) return 0;
  // Only the exact value 1 selects transmit; any other value, 2 for example, reads the receive
  // method.
  return transmit == 1 ? handle->TransmitCalculationMethod : handle->ReceiveCalculationMethod;
}

uint32_t ZylGetOffloadCapabilities(ZYL_ADAPTER *handle) { return ZYL_OPEN(handle) ? handle->OffloadCapabilities : 0; }
uint32_t ZylGetOffloadFlags(ZYL_ADAPTER *handle) { return ZYL_OPEN(handle) ? handle->OffloadFlags : 0; }

// Every requested bit must be present: with capabilities 0x5, asking for 0x5 is true and 0x6 is
// false. Asking for 0 is true on an open adapter and false on a closed one.
bool ZylIsOffloadSupported(ZYL_ADAPTER *handle, uint32_t bits) {
  return ZYL_OPEN(handle) && (handle->OffloadCapabilities & bits) == bits;
}

// Tests the flags last recorded by ZylSetChecksumOffload in the same all-bits way, so it turns
// false after a failed switch for any nonzero bits.
bool ZylIsOffloadEnabled(ZYL_ADAPTER *handle, uint32_t bits) {
  return ZYL_OPEN(handle) && (handle->OffloadFlags & bits) == bits;
}

// Returns a pointer into the adapter's own pool, not a copy, so writes through it change the pool
// and the caller must not free it.
ZylTransmitBufferEntry *ZylGetTransmitBufferEntry(ZYL_ADAPTER *handle, uint32_t index) {
  if (!ZYL_OPEN(handle)) return nullptr;
  ZylTransmitBufferPool &pool = handle->TransmitBufferPool;
  // Covers a pool that has not been set up and an index past the end; with a count of 8 the last
  // valid index is 7.
  if (pool.Entries == nullptr || index >= pool.Count) return nullptr;
  return &pool.Entries[index];
}

// The result points inside the adapter record and so lives no longer than the record. Its entries
// may still be null, which the entry accessor tests for.
ZylTransmitBufferPool *ZylGetTransmitBufferPool(ZYL_ADAPTER *handle) {
  return ZYL_OPEN(handle) ? &handle->TransmitBufferPool : nullptr;
}

// ------------------------------------------------------------ DMA memory
static uint32_t gLastDmaLine;

// Returns the virtual address and stores the physical one through the pointer. On an allocation
// failure both read as nothing: null and 0. With a closed handle the physical output isn't
// written. The file and line serve the trace output only.
void *ZylAllocateDeviceDmaMemory(ZYL_ADAPTER *handle, uint32_t size, uint32_t alignment, uint64_t *physical,
                                 const char *file, uint32_t line) {
  if (!ZYL_OPEN(handle)) return nullptr;
  uint64_t local = 0;
  // Callers who don't need the physical address may pass null; the local stands in so that the
  // allocator and the trace below have somewhere to write and read.
  if (physical == nullptr) physical = &local;
  // Keeps a loop that allocates from one place from flooding the trace. Only the line number is
  // compared, so two files calling from the same line in succession print once. The variable
  // starts at 0 and is shared by all adapters.
  if (line != gLastDmaLine) {
    ZylMaskedDebugPrint(kZylTraceDma, "Device DMA memory allocation called from file %s line %d\n",
                        file != nullptr ? file : "", (int)line);
    gLastDmaLine = line;
  }
  // The allocator hands back the virtual address as a 64-bit integer, which lets the refusal
  // values be compared before it is turned into a pointer.
  uint64_t address = _ZylAllocateDmaMemoryOs(handle, size, alignment, physical);
  // The allocator's refusal for a missing adapter or a full table is no
  // buffer either.
  if (address == 0 || address == 0xFFFFFFFFu) {
    ZylMaskedDebugPrint(kZylTraceDma, "Allocation failed\n");
    *physical = 0;
    return nullptr;
  }
  void *buffer = reinterpret_cast<void *>((uintptr_t)address);
  // The physical address is printed as two 32-bit halves, so 0x123456780 appears as
  // 0x00000001'23456780.
  ZylMaskedDebugPrint(kZylTraceDma, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d",
                      (uint32_t)(*physical >> 32), (uint32_t)*physical, buffer, (int)size, (int)alignment);
  return buffer;
}

// A null address is ignored, so cleanup code may call this for a buffer that was never obtained.
// It must run while the adapter is still open; with a closed handle it returns without freeing.
void ZylFreeDeviceDmaMemory(ZYL_ADAPTER *handle, void *address, const char *file, uint32_t line) {
  if (!ZYL_OPEN(handle) || address == nullptr) return;
  ZylMaskedDebugPrint(kZylTraceDma, "File %s, Line %d, Freeing virtual address %p\n", file != nullptr ? file : "",
                      (int)line, address);
  // The pointer goes back to the integer form that the allocator returned, since the virtual
  // address is what identifies the buffer; no size or physical address is needed.
  _ZylFreeDmaMemoryOs(handle, (uint64_t)(uintptr_t)address);
}
