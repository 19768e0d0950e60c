// PCI Express services over the 4 KB extended configuration space: extended
// accesses, capability walks, bridges and slots, hot-plug power, stored
// configurations and maximum payload equalisation.
#pragma once

#include <stdint.h>

#include "src/efi/zylos.h"

constexpr uint8_t kZylPciExpressCapabilityId = 0x10;
constexpr uint32_t kZylSlotRegisterBlockSize = 28;
constexpr uint32_t kZylStoredBridgeCells = 32;

// Bridges whose configuration a storing slot search saved, in search order.
struct ZylStoredBridges {
  ZylDeviceLocation Locations[kZylStoredBridgeCells];
  uint32_t Count;
};
extern ZylStoredBridges ZylStoredBridgeList;

// Extended-space accesses (1 means a bad argument).
ZYL_STATUS ZylReadPciExConfigDword(const ZylDeviceLocation *location, uint32_t index, uint32_t *value);
ZYL_STATUS ZylWritePciExConfigDword(const ZylDeviceLocation *location, uint32_t index, uint32_t value);
ZYL_STATUS ZylReadPciExConfigDwords(const ZylDeviceLocation *location, uint32_t *dwords, uint32_t count);
ZYL_STATUS ZylWritePciExConfig16(const ZylDeviceLocation *location, uint32_t offset, uint16_t value);
ZYL_STATUS ZylWritePciExConfig8(const ZylDeviceLocation *location, uint32_t offset, uint8_t value);
ZYL_STATUS ZylReadPciExConfigBlock(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                   void *buffer);
ZYL_STATUS ZylWritePciExConfigBlock(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                    const void *buffer);
ZYL_STATUS ZylGetPciExBaseAddressDefault(uint32_t *base);
ZYL_STATUS ZylReadPciExConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                          uint32_t *value);
ZYL_STATUS ZylWritePciExConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                           uint32_t value);

// Capabilities and bridges.
ZYL_STATUS ZylWalkPciCapabilityList(const ZylDeviceLocation *location, uint8_t id, uint32_t *offset);
const uint8_t *_ZylFindCapabilityInConfigImage(const uint8_t *image, uint8_t id, uint32_t *offset);
bool ZylIsMultiFunctionDevice(const ZylDeviceLocation *location);
ZYL_STATUS ZylCheckPciExpressCapability(const ZylDeviceLocation *location);
ZYL_STATUS ZylFindVirtualBridgeAssociatedWithTheSlot(const ZylDeviceLocation *location, uint32_t *packed);
ZYL_STATUS ZylFindUpstreamBridge(const ZylDeviceLocation *location, ZylDeviceLocation *bridge);
ZYL_STATUS ZylGetPciExpCapRegSetOfVBridge(const ZylDeviceLocation *location, uint8_t skipCheck, uint8_t *block,
                                          uint32_t *bridge, uint32_t *capabilityOffset);

// Slots.
bool ZylIsCardPresent(const ZylDeviceLocation *location);
bool ZylIsHotplugCapable(const ZylDeviceLocation *location, ZylDeviceLocation *bridge);
uint32_t ZylGetPhysicalSlotNumber(const ZylDeviceLocation *location);
ZYL_STATUS ZylFlashSlotLeds(const ZylDeviceLocation *location);
ZYL_STATUS ZylInitHotPlug(const ZylDeviceLocation *bridge);
ZYL_STATUS ZylPowerOffSlot(const ZylDeviceLocation *location, uint8_t store);
ZYL_STATUS ZylPowerOnSlot(const ZylDeviceLocation *location, uint8_t restore);
ZYL_STATUS ZylFindHotplugSlot(const ZylDeviceLocation *location, ZylDeviceLocation *bridge, uint8_t *block,
                              uint32_t *capabilityOffset, uint8_t store);

// Stored configurations.
int32_t ZylFindStorageForConfigSpace(const ZylDeviceLocation *location, uint8_t *isNew);
ZYL_STATUS _ZylStoreConfigSpace(const ZylDeviceLocation *location);
ZYL_STATUS _ZylRestoreConfigSpace(const ZylDeviceLocation *location);

// Maximum payload size equalisation with the bridge above.
ZYL_STATUS ZylInitializePciExpress(const ZylDeviceLocation *location);

// Bus scans over the extended space.
ZYL_STATUS ZylScanPciBusExpress(ZylDeviceLocation *locations, uint32_t *count);
uint16_t ZylCountPciFunctionsExpress(void);
ZYL_STATUS ZylEnumeratePciFunctionsExpress(ZylDeviceLocation *locations, uint16_t *count);
