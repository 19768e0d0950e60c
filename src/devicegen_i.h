// Private to the adapter layer: the handle table's allocator and the
// firmware network drivers that are stopped around an open adapter.
#pragma once

#include "src/zyl.h"

// Takes the first free handle-table entry for a new zeroed record with its
// module block; on failure nothing is kept and the handle is null.
ZYL_STATUS _ZylAllocateAdapter(const ZylDeviceLocation *location, ZYL_ADAPTER **handle);
// Frees a record and its module block and clears its handle-table entry.
void _ZylFreeAdapter(ZYL_ADAPTER *adapter);
void _ZylClearFunctionTable(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylFillOsRecord(ZYL_ADAPTER *adapter);

// The driver stop protocol of the firmware's network drivers.
ZYL_STATUS _ZylCallDriverStopProtocol(EFI_HANDLE agent, uint8_t stop);
// Stop and start are balanced across adapters: the drivers are stopped by
// the first adapter that asks and started again when the last one that
// stopped them lets go.
ZYL_STATUS _ZylStopUefiNetworkDrivers(ZYL_ADAPTER *adapter);
bool _ZylStartUefiNetworkDrivers(ZYL_ADAPTER *adapter);

// The firmware binding of an adapter record (platform access layer).
ZYL_STATUS _ZylInitializeAdapterOs(const ZylDeviceLocation *location, ZYL_DEVICE *device, ZYL_ADAPTER *adapter,
                                   uint32_t flags);
ZYL_STATUS _ZylReleaseAdapterOs(ZYL_ADAPTER *adapter);
bool _ZylMarkAdapterInUseOs(ZYL_ADAPTER *adapter, const ZylDeviceLocation *location, uint8_t flag);
bool _ZylIsDriverUnavailableOs(void);
