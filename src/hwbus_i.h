// PCI functions as the adapter layer sees them: location records, device
// information records, the device-id override table and the bus scans.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/efi/zylos.h"

// The first 64 bytes of a function's configuration space, as read.
struct PCI_DEVICE {
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t Command;
  uint16_t Status;
  uint8_t RevisionId;
  uint8_t ProgrammingInterface;
  uint8_t SubClass;
  uint8_t BaseClass;
  uint8_t CacheLineSize;
  uint8_t LatencyTimer;
  uint8_t HeaderType;
  uint8_t Bist;
  uint32_t Bar[6];
  uint32_t CardbusCis;
  uint16_t SubsystemVendorId;
  uint16_t SubsystemId;
  uint32_t ExpansionRom;
  uint8_t CapabilityPointer;
  uint8_t Reserved[7];
  uint8_t InterruptLine;
  uint8_t InterruptPin;
  uint8_t MinGrant;
  uint8_t MaxLatency;
};
static_assert(sizeof(PCI_DEVICE) == 64, "the header image is 64 bytes");
static_assert(offsetof(PCI_DEVICE, SubsystemVendorId) == 0x2C, "header layout");
static_assert(offsetof(PCI_DEVICE, InterruptLine) == 0x3C, "header layout");

constexpr uint32_t kZylBarTypeIo = 1;
constexpr uint32_t kZylBarTypeMemory = 2;
constexpr uint32_t kZylMaxBars = 6;

struct __attribute__((packed)) ZylDeviceBar {
  uint32_t Type;
  uint64_t Address;
};

// The device-information record.
struct __attribute__((packed)) ZYL_DEVICE {
  uint32_t Signature;  // kZylLocationSignature
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemId;
  uint16_t SubsystemVendorId;
  uint8_t RevisionId;
  uint32_t Class;  // base class
  uint8_t SubClass;
  uint32_t BarCount;
  ZylDeviceBar Bars[kZylMaxBars];
  uint8_t Flag;
  uint32_t InterruptLine;
  uint8_t Reserved[24];
  ZylDeviceLocation Location;
};
static_assert(sizeof(ZYL_DEVICE) == 139, "device record layout");
static_assert(offsetof(ZYL_DEVICE, Location) == 123, "device record layout");

constexpr uint32_t kZylDeviceIdOverrideCells = 128;
constexpr uint16_t kZylVirtualKind = 1;

// Listing and resolving PCI I/O instances. With an array, *count holds its
// capacity on entry; on return it holds the number of instances found, and
// at most the capacity was written.
ZYL_STATUS ZylGetPciIoLocations(ZylDeviceLocation *locations, uint32_t *count);
ZYL_STATUS ZylGetPciDeviceLocations(ZylDeviceLocation *locations, uint32_t *count);
ZYL_STATUS ZylGetPciDeviceLocationList(ZylDeviceLocation *locations, uint32_t *count);
uint32_t ZylGetPciDeviceCount(void);
ZYL_STATUS ZylResolvePciLocation(const ZylDeviceLocation *location, ZylDeviceLocation *resolved);
ZYL_STATUS ZylFindDeviceLocationByIds(const PCI_DEVICE *header, ZylDeviceLocation *location);
ZYL_STATUS ZylGetDeviceLocationFromPciExpressSlot(uint32_t packed, ZylDeviceLocation *location);
bool ZylIsPciIoLocation(const ZylDeviceLocation *location);
bool ZylIsSameLocation(const void *first, const void *second);

// Device information.
ZYL_STATUS ZylGetDeviceInformation(const ZylDeviceLocation *location, ZYL_DEVICE *device);
ZYL_STATUS ZylBuildDeviceInformation(const ZylDeviceLocation *location, ZYL_DEVICE *device);
ZYL_STATUS ZylBuildDeviceInformationFromConfig(const ZylDeviceLocation *location, ZYL_DEVICE *device);
ZYL_STATUS ZylReadDeviceConfigHeader(const ZYL_DEVICE *device, PCI_DEVICE *header);
ZYL_STATUS _ZylReadDeviceConfigHeader(const ZYL_DEVICE *device, PCI_DEVICE *header);
ZYL_STATUS ZylGetLocationFromDeviceInformation(const ZYL_DEVICE *device, ZylDeviceLocation *location);
bool ZylIsValidDeviceInformation(const void *record);
uint64_t ZylGetDeviceBarAddress(const ZYL_DEVICE *device, uint32_t index, uint32_t type);
// The address of the memory BAR that the function's BAR register `index`
// (0 to 5) holds: the record's entry for it, or 0 where that register reads
// 0 (a BAR the firmware left unassigned), holds an I/O BAR or the high half
// of a 64-bit one. A device record skips a register that reads 0, so its
// Nth memory entry alone may be a later BAR. A virtual function's record is
// its only source: its entries are its windows in order.
uint64_t ZylGetMemoryBarAddress(const ZylDeviceLocation *location, const ZYL_DEVICE *device, uint32_t index);
// The register BAR's address: the memory BAR of BAR register 0.
uint64_t ZylGetRegisterBarAddress(const ZylDeviceLocation *location, const ZYL_DEVICE *device);
// Fills a device record from a 16-dword header image.
void ZylDecodeDeviceInformation(const uint32_t *header, const ZylDeviceLocation *location, ZYL_DEVICE *device);

// Device-id override: record is a ZYL_DEVICE (told by its signature) or a
// PCI_DEVICE, and may be null.
ZYL_STATUS ZylSetDeviceIdOverride(const ZylDeviceLocation *location, uint16_t deviceId, void *record);
ZYL_STATUS ZylGetDeviceIdOverride(const ZylDeviceLocation *location, uint16_t *deviceId);
void ZylClearDeviceIdOverrides(void);

// Bus scans through the firmware configuration path. The scan writes at most
// the capacity given in *count and returns the number found there.
ZYL_STATUS ZylScanPciBus(ZylDeviceLocation *locations, uint32_t *count);
uint16_t ZylCountPciFunctions(void);
ZYL_STATUS ZylEnumeratePciFunctions(ZylDeviceLocation *locations, uint16_t *count);

// Virtual-function device records of the two families that have them
// (module registry).
ZYL_STATUS _ZylCorlaModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);
ZYL_STATUS _ZylZorbModuleGetVirtualDeviceInfo(ZylDeviceLocation location, ZYL_DEVICE *device);
