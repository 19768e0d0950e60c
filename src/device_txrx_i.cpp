// The generic adapter API's members for test traffic and the data path:
// resources, units, queues, packet buffers, offloads, filters, virtual
// functions and the mailbox.
#include <string.h>

#include "src/device_i.h"

// ------------------------------------------------------------ resources and units
ZYL_STATUS ZylAllocateTransmitResources(ZYL_ADAPTER *handle, uint32_t count, void *pointer) {
  return ZylDispatch<kZylSlotAllocateTransmitResources>(handle, count, pointer);
}

ZYL_STATUS ZylAllocateTxBlastResources(ZYL_ADAPTER *handle, uint32_t count, void *pointer) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_VALID(handle) || pointer == nullptr) return invalid;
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

static void RunUnitCallback(ZYL_ADAPTER *adapter, uint32_t index) {
  const ZylEventCallback &entry = adapter->EventCallbacks[index];
  if (entry.Callback == nullptr) return;
  ZylMaskedDebugPrint(kZylTraceAdapterReset, "Calling user-registered start event callback.\n");
  entry.Callback(entry.Context);
}

ZYL_STATUS ZylSetTransmitUnit(ZYL_ADAPTER *handle, uint8_t enable) {
  ZYL_STATUS status = ZylDispatch<kZylSlotSetTransmitUnit>(handle, enable);
  if (status == 0) RunUnitCallback(handle, kZylEventTransmitUnit);
  return status;
}

ZYL_STATUS ZylSetReceiveUnit(ZYL_ADAPTER *handle, uint8_t enable) {
  ZYL_STATUS status = ZylDispatch<kZylSlotSetReceiveUnit>(handle, enable);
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

ZYL_STATUS ZylGetReceiveQueueInfo(ZYL_ADAPTER *handle, ZylQueueInfo *info) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (info == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetReceiveQueueInfo>(handle, info);
}

ZYL_STATUS ZylGetTransmitQueueInfo(ZYL_ADAPTER *handle, ZylQueueInfo *info) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (info == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetTransmitQueueInfo>(handle, info);
}

ZYL_STATUS ZylGetReceiveQueueState(ZYL_ADAPTER *handle, uint32_t *state) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_VALID(handle) || state == nullptr) return invalid;
  return ZylCallSlot<kZylSlotGetReceiveQueueState>(handle, state);
}

ZYL_STATUS ZylGetTransmitQueueState(ZYL_ADAPTER *handle, uint32_t *state) {
  ZYL_STATUS invalid = ZylStatusAdapterHandleInvalid();
  if (!ZYL_VALID(handle) || state == nullptr) return invalid;
  return ZylCallSlot<kZylSlotGetTransmitQueueState>(handle, state);
}

uint32_t ZylGetTransmitQueueCount(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetTransmitQueueCount>(handle); }
uint32_t ZylGetReceiveQueueCount(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetReceiveQueueCount>(handle); }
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

ZYL_STATUS ZylReadPacketBufferMemory32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t *value) {
  if (!ZYL_VALID(handle) || value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadPacketBufferMemory32>(handle, offset, value);
}

ZYL_STATUS ZylWritePacketBufferMemory32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t value) {
  return ZylDispatch<kZylSlotWritePacketBufferMemory32>(handle, offset, value);
}

ZYL_STATUS ZylReadPacketBufferIndirect(ZYL_ADAPTER *handle, uint32_t offset, uint32_t count, void *buffer) {
  if (!ZYL_VALID(handle) || buffer == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadPacketBufferIndirect>(handle, offset, count, buffer);
}

ZYL_STATUS ZylGetPacketBufferLayout(ZYL_ADAPTER *handle, uint32_t selector, uint32_t *first, uint32_t *second) {
  if (!ZYL_VALID(handle) || first == nullptr || second == nullptr) return kZylInvalidParameter;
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
  if (!ZYL_VALID(handle) || address == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotSetReceiveAddress>(handle, address, index);
}

ZYL_STATUS ZylGetReceiveAddress(ZYL_ADAPTER *handle, uint32_t index, uint8_t *address, uint32_t *pool,
                                uint8_t *valid) {
  if (!ZYL_VALID(handle) || address == nullptr) return kZylInvalidParameter;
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
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (start == nullptr || end == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetQueueRange>(handle, queue, start, end);
}

ZYL_STATUS ZylReadQueueTableEntry(ZYL_ADAPTER *handle, uint32_t index, uint32_t *value) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadQueueTableEntry>(handle, index, value);
}

ZYL_STATUS ZylGetQueueCapabilities(ZYL_ADAPTER *handle, uint32_t *first, uint32_t *second, uint8_t *third) {
  // Outputs the module does not fill read 1.
  if (first != nullptr) *first = 1;
  if (second != nullptr) *second = 1;
  if (third != nullptr) *third = 1;
  return ZylDispatch<kZylSlotGetQueueCapabilities>(handle, first, second, third);
}

uint32_t ZylGetNumOfSupportedVfs(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetNumOfSupportedVfs>(handle); }

// ------------------------------------------------------------ virtual functions and mailbox
ZYL_STATUS ZylEnableVirtualDevices(ZYL_ADAPTER *handle, uint32_t count, uint8_t enable) {
  return ZylDispatch<kZylSlotEnableVirtualDevices>(handle, count, enable);
}

ZYL_STATUS ZylGetVirtualFunctionList(ZYL_ADAPTER *handle, ZylDeviceLocation *list, uint32_t *count) {
  if (!ZYL_VALID(handle) || count == nullptr) return kZylInvalidParameter;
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
  if (!ZYL_VALID(handle)) return kZylInvalidParameter;
  if ((handle->OffloadCapabilities == 0 && bits == 0) || bits == handle->OffloadFlags) return 0;
  if ((bits & ~handle->OffloadCapabilities) != 0) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotSetChecksumOffload>(handle, bits);
  handle->OffloadFlags = status == 0 ? bits : 0;
  return status;
}

constexpr uint32_t kZylOffloadFifo = 0x100000;

ZYL_STATUS ZylSetFifoSize(ZYL_ADAPTER *handle, uint8_t mode, void *sizes) {
  if (!ZYL_VALID(handle) || sizes == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotSetFifoSize>(handle, mode, sizes);
  if (status == 0) ZylSetChecksumOffload(handle, mode == 1 ? kZylOffloadFifo : 0);
  return status;
}
