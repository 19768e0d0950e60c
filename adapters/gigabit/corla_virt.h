// The gigabit family's virtual functions: SR-IOV on the physical function
// and the VF adapter.
#pragma once

#include "adapters/gigabit/corla.h"
#include "src/zyl.h"

// SR-IOV on the PF: create or remove the VFs, and list where they are.
ZYL_STATUS _ZylCorlaEnableVirtualDevices(ZYL_ADAPTER *adapter, uint32_t count, uint8_t enable);
ZYL_STATUS _ZylCorlaGetVirtualDeviceLocations(ZYL_ADAPTER *adapter, ZylDeviceLocation *locations, uint32_t *count);
uint32_t _ZylCorlaVirtGetVirtualFunctionNumber(const ZylDeviceLocation *location);
// The VF windows' spacing from the System Page Size field: at least 16 KB.
uint32_t _ZylCorlaVirtPageSize(uint32_t systemPageSize);

// Each window a VF adapter maps (registers, second window).
constexpr uint32_t kZylCorlaVirtWindow = 0x4000;

// What a VF adapter keeps in the adapter record's virtual-function area.
struct ZylCorlaVirtRecord {
  uint8_t HasParent;
  uint8_t HardwareInitialized;
  uint16_t Spare;
  uint32_t WrapCounts[4];  // receive packets, transmit packets, octets in, octets out
  ZylDeviceLocation ParentLocation;
  ZYL_ADAPTER *Parent;
};
static_assert(sizeof(ZylCorlaVirtRecord) <= sizeof(ZYL_ADAPTER::ModuleVirtualFunction), "fits its area");
inline ZylCorlaVirtRecord *_ZylCorlaVirt(ZYL_ADAPTER *adapter) {
  return reinterpret_cast<ZylCorlaVirtRecord *>(adapter->ModuleVirtualFunction);
}

// The VF adapter's operation slots.
bool _ZylCorlaVirtIsRegisterAllowed(uint32_t offset);
ZYL_STATUS _ZylCorlaVirtReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylCorlaVirtWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylCorlaVirtSetInterrupts(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylCorlaVirtResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state);
ZYL_STATUS _ZylCorlaVirtGetLinkState(ZYL_ADAPTER *adapter, void *state);
ZYL_STATUS _ZylCorlaVirtGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities);
bool _ZylCorlaVirtCheckLinkStatusChange(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaVirtReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address);
ZYL_STATUS _ZylCorlaVirtGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t length);
ZYL_STATUS _ZylCorlaVirtUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t first, uint8_t second);
uint32_t _ZylCorlaVirtGetMediaType(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaVirtInitializeOffloadCapabilities(ZYL_ADAPTER *adapter);
uint32_t _ZylCorlaVirtGetCapabilityMask(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaVirtSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylCorlaVirtSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable);
bool _ZylCorlaVirtIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit);
ZYL_STATUS _ZylCorlaVirtSetTxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type);
ZYL_STATUS _ZylCorlaVirtSetRxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type);
ZYL_STATUS _ZylCorlaVirtWriteMailbox(ZYL_ADAPTER *adapter, void *message);
ZYL_STATUS _ZylCorlaVirtReadMailbox(ZYL_ADAPTER *adapter, void *message);
int32_t _ZylCorlaVirtGetAdapterModule(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaVirtSetupReceiveDefaults(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylCorlaVirtWriteIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value);
ZYL_STATUS _ZylCorlaVirtReadIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t *value);
// Extends a free-running 32-bit counter into 64 bits.
void _ZylCorlaExtendCounter(uint64_t *value, uint32_t reading, uint32_t *wraps);

// The VF adapter's recognition, description, open and lifecycle.
bool _ZylCorlaVirtIsVirtualDevice(const ZylDeviceLocation *location);
ZYL_STATUS _ZylCorlaVirtGetDeviceInformation(ZylDeviceLocation location, ZYL_DEVICE *device);
ZYL_STATUS _ZylCorlaVirtInitializeAdapter(ZylDeviceLocation location, ZYL_DEVICE *device, ZYL_ADAPTER **handle,
                                          uint32_t flags);
bool _ZylCorlaIsVirtualizationCapable(const ZYL_DEVICE *device);
void _ZylCorlaVirtSetFunctionTable(ZYL_ADAPTER *adapter);
bool _ZylCorlaVirtInitHardware(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaVirtStartAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaVirtStopAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaVirtResetAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaVirtReleaseAdapter(ZYL_ADAPTER *adapter);
