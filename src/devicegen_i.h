// Private to the adapter layer: the handle table's allocator and the
// firmware network drivers that are stopped around an open adapter.
#pragma once

#include "src/efi/efidevice_i.h"
#include "src/zyl.h"

// Takes the first free handle-table entry for a new zeroed record with its
// module block; on failure nothing is kept and the handle is null.
ZYL_STATUS _ZylAllocateAdapter(const ZylDeviceLocation *location, ZYL_ADAPTER **handle);
// Frees a record and its module block and clears its handle-table entry.
void _ZylFreeAdapter(ZYL_ADAPTER *adapter);
void _ZylClearFunctionTable(ZYL_ADAPTER *adapter);
// A record whose open was refused answers no call but its release.
void _ZylSetOpenRefused(const ZYL_ADAPTER *adapter, bool refused);
bool _ZylIsOpenRefused(const void *handle);
// Whether a record in the table, open or refused, names this function.
bool _ZylIsFunctionHeld(const ZylDeviceLocation *location);

// What the layer keeps about a record beside it: the room of the arrays it
// allocated for the record, which grow with their counts.
struct ZylAdapterArrays {
  uint32_t IpsecEntries;
  uint32_t PortPairEntries;
  uint32_t FlowPortPairEntries;
};
ZylAdapterArrays *_ZylGetAdapterArrays(const ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylFillOsRecord(ZYL_ADAPTER *adapter);

// The driver stop protocol of the firmware's network drivers.
ZYL_STATUS _ZylCallDriverStopProtocol(EFI_HANDLE agent, uint8_t stop);
// Stop and start are balanced across adapters: the drivers are stopped by
// the first adapter that asks and started again when the last one that
// stopped them lets go.
ZYL_STATUS _ZylStopUefiNetworkDrivers(ZYL_ADAPTER *adapter);
bool _ZylStartUefiNetworkDrivers(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ for the family modules
// The shared transmit-buffer pool.
ZYL_STATUS _ZylAllocateTransmitBuffers(ZYL_ADAPTER *adapter, uint32_t count, uint32_t size, uint32_t alignment);
ZYL_STATUS _ZylFreeTransmitBuffers(ZYL_ADAPTER *adapter);
uint32_t _ZylAcquireTransmitBuffer(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylReferenceTransmitBuffer(ZYL_ADAPTER *adapter, uint32_t index, uint32_t queue);
ZYL_STATUS _ZylReleaseTransmitBuffer(ZYL_ADAPTER *adapter, uint32_t *index, uint32_t queue);
ZYL_STATUS _ZylResetTransmitBuffers(ZYL_ADAPTER *adapter);
uint32_t _ZylGetFreeTransmitBufferCount(ZYL_ADAPTER *adapter);

// Descriptors.
void *_ZylReadDescriptor(void *descriptor, void *local, uint32_t type, uint8_t inPlace);
void _ZylWriteDescriptor(void *descriptor, const void *source, uint32_t type, uint8_t inPlace);
void *_ZylMapDescriptorMemory(void *address, uint32_t type);
void _ZylPrintDescriptor(const void *descriptor, uint32_t type);

// Generic operations a module may place in its slots.
ZYL_STATUS _ZylReadMacRegisterViaConfigSpace(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylWriteMacRegisterViaConfigSpace(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylGetTransmitResourceCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count);
ZYL_STATUS _ZylWriteEepromImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t imageWords, uint8_t copyAll,
                                        uint16_t *buffer, uint32_t bufferWords);
ZYL_STATUS _ZylGenericVerifyFlash(ZYL_ADAPTER *adapter, uint32_t start, const void *image, uint32_t length,
                                  uint32_t *mismatch, ZylProgressCallback progress);
ZYL_STATUS _ZylGenericGetMsiCapability(ZYL_ADAPTER *adapter, uint32_t *offset, uint8_t *found);
ZYL_STATUS _ZylGenericGetMsixCapability(ZYL_ADAPTER *adapter, uint32_t *mask, uint64_t *tableBar,
                                        uint32_t *tableOffset, uint32_t *offset, uint8_t *found);
ZYL_STATUS _ZylGetOtpSize(ZYL_ADAPTER *adapter, uint32_t *size);
ZYL_STATUS _ZylReadOtp(ZYL_ADAPTER *adapter, uint8_t *bytes, uint32_t *done, uint8_t *locks, uint32_t *lockCount);
ZYL_STATUS _ZylWriteOtp(ZYL_ADAPTER *adapter, uint8_t *bytes, uint32_t *done, uint8_t *locks, uint32_t *lockCount);
ZYL_STATUS _ZylGetAvailableOtpSize(ZYL_ADAPTER *adapter, uint32_t *available);

// Defaults the modules apply at initialisation.
ZYL_STATUS _ZylSetDefaultParameterWord(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSetDefaultIpsecSaTable(ZYL_ADAPTER *adapter);
// Gives back the port-pair and flow filter arrays the layer built for a record.
void _ZylFreeFilterTables(ZYL_ADAPTER *adapter);
// Gives back the record's IPsec security-association table; false when it had none.
bool _ZylFreeIpsecSaTable(ZYL_ADAPTER *adapter);
uint32_t _ZylGetCurrentIpsecSa(ZYL_ADAPTER *adapter, void *entry);
ZYL_STATUS _ZylSelectIpsecSa(ZYL_ADAPTER *adapter, uint32_t index, uint8_t flag);
ZYL_STATUS _ZylDeriveVirtualFunctionMacAddress(const uint8_t *base, uint32_t number, uint8_t *out);
