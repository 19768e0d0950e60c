// The binding of an adapter record to the firmware: the per-adapter
// operating-system record and the protocol through which the adapter's
// registers, DMA buffers and attributes are reached.
#pragma once

#include <stdint.h>

#include "src/efi/zylos.h"
#include "src/hwbus_i.h"

#include "src/device_i.h"
#include "src/devicegen_i.h"

struct ZylOsAdapterRecord {
  uint64_t MacType;
  ZylDeviceLocation Location;
  uint64_t RegisterPhysical;
  uint64_t RegisterBase;
  uint16_t IoPortBase;
  EFI_PCI_IO_PROTOCOL *PciIo;           // firmware 1.10 and later
  EFI_DEVICE_IO_PROTOCOL *DeviceIo;     // older firmware
  EFI_DEVICE_PATH_PROTOCOL *DevicePath; // older firmware
  uint64_t PciAddress;                  // older firmware: bus << 24 | device << 16 | function << 8
  uint8_t InterruptVector;
};


ZYL_STATUS _ZylInitializeAdapterOs(const ZylDeviceLocation *location, ZYL_DEVICE *device, ZYL_ADAPTER *adapter,
                                   uint32_t initFlags);
ZYL_STATUS _ZylReleaseAdapterOs(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylBindPciIoProtocolOs(const ZylDeviceLocation *location, ZylOsAdapterRecord *record);
ZYL_STATUS _ZylBindDeviceIoProtocolOs(const ZylDeviceLocation *location, ZylOsAdapterRecord *record);
bool _ZylMarkAdapterInUseOs(ZYL_ADAPTER *adapter, const ZylDeviceLocation *location, uint8_t flag);
bool _ZylIsDriverUnavailableOs(void);
// A request hook of the interface that this platform does not implement.
ZYL_STATUS _ZylAdapterRequestOs(ZYL_ADAPTER *adapter, void *request, void *reply);

// The adapter record's binding record (null when unbound).
ZylOsAdapterRecord *ZylGetOsAdapterRecord(ZYL_ADAPTER *adapter);

// Direct register access, installed by no binding: loads and stores at the
// address itself.
extern const ZylAdapterAccessSet ZylDirectAdapterAccessFunctions;
