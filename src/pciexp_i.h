// PCI Express services over the 4 KB extended configuration space: reads
// and writes, capability walks, the bridge above a function and its slot
// registers, configuration save and restore around a slot power cycle, and
// the maximum payload size.
#pragma once

#include "src/zyl.h"

// Standard PCI capability ID of the PCI Express structure, one byte wide like the id parameter of
// the capability walks below.
constexpr uint8_t kZylPciExpressCapability = 0x10;
// Ends right after Slot Status: offset 0x1A plus its 2 bytes is 0x1C, or 28.
constexpr uint32_t kZylSlotBlockSize = 28;

// The first 28 bytes of a PCI Express capability structure.
constexpr uint32_t kZylSlotBlockDeviceControl = 0x08;
// Offsets here count from the start of the capability, not of configuration space. With the
// capability at 0x40, Slot Control is at 0x40 + 0x18 = 0x58.
constexpr uint32_t kZylSlotBlockSlotCapabilities = 0x14;
// Slot Control and Slot Status are 16-bit halves of one dword. Status has event bits that clear
// when 1 is written, so writing back a whole dword read from 0x18 can drop pending events.
constexpr uint32_t kZylSlotBlockSlotControl = 0x18;
constexpr uint32_t kZylSlotBlockSlotStatus = 0x1A;
// The three 32-bit masks apply to Slot Capabilities.
constexpr uint32_t kZylSlotPowerControllerPresent = 1u << 1;
constexpr uint32_t kZylSlotPowerIndicatorPresent = 1u << 4;
constexpr uint32_t kZylSlotHotPlugCapable = 1u << 6;
// From here to the power bit, the masks apply to Slot Control.
constexpr uint16_t kZylSlotHotPlugInterruptEnable = 1u << 5;
// A two-bit field, so clear it before setting a new state: ORing blink (0x200) into off (0x300)
// leaves 0x300. Test it by comparing the masked value, since blink and off share bit 9.
constexpr uint16_t kZylSlotPowerIndicatorMask = 3u << 8;
constexpr uint16_t kZylSlotPowerIndicatorBlink = 2u << 8;
constexpr uint16_t kZylSlotPowerIndicatorOff = 3u << 8;
// Inverted sense: setting the bit removes power and clearing it applies power.
constexpr uint16_t kZylSlotPowerOff = 1u << 10;
// Belongs to Slot Status. It has the same value, 0x40, as the hot-plug capable bit of Slot
// Capabilities, so the register read decides the meaning.
constexpr uint16_t kZylSlotPresenceDetect = 1u << 6;
// Bits 7:5 of Device Control, encoding 128 << n bytes. A masked value of 0x20 gives n = 1, or 256
// bytes.
constexpr uint16_t kZylMaxPayloadMask = 0xE0;

// Extended-space access.
ZYL_STATUS ZylReadPciExConfigDword(const ZylDeviceLocation *location, uint32_t index, uint32_t *value);
ZYL_STATUS ZylWritePciExConfigDword(const ZylDeviceLocation *location, uint32_t index, uint32_t value);
ZYL_STATUS ZylReadPciExConfigDwords(const ZylDeviceLocation *location, uint32_t *dwords, uint32_t count);
ZYL_STATUS ZylWritePciExConfig16(const ZylDeviceLocation *location, uint32_t offset, uint16_t value);
ZYL_STATUS ZylWritePciExConfig8(const ZylDeviceLocation *location, uint32_t offset, uint8_t value);
ZYL_STATUS ZylReadPciExConfigBlock(const ZylDeviceLocation *location, uint32_t offset, uint32_t length, void *buffer);
ZYL_STATUS ZylWritePciExConfigBlock(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                    const void *buffer);
ZYL_STATUS ZylGetPciExBaseAddressDefault(uint32_t *base);
ZYL_STATUS ZylReadPciExConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                          uint32_t *value);
ZYL_STATUS ZylWritePciExConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                           uint32_t value);

// Capabilities and bridges.
ZYL_STATUS ZylWalkPciCapabilityList(const ZylDeviceLocation *location, uint8_t id, uint32_t *offset);
// Takes no device location, so the search is confined to the image the caller supplies.
const uint8_t *_ZylFindCapabilityInConfigImage(const uint8_t *image, uint8_t id, uint32_t *offset);
bool ZylIsMultiFunctionDevice(const ZylDeviceLocation *location);
ZYL_STATUS ZylCheckPciExpressCapability(const ZylDeviceLocation *location);
ZYL_STATUS ZylFindVirtualBridgeAssociatedWithTheSlot(const ZylDeviceLocation *location, uint32_t *packed);
ZYL_STATUS ZylFindUpstreamBridge(const ZylDeviceLocation *location, ZylDeviceLocation *bridge);
ZYL_STATUS ZylGetPciExpCapRegSetOfVBridge(const ZylDeviceLocation *location, uint8_t skipCheck, uint8_t *block,
                                          uint32_t *bridge, uint32_t *capability);

// Slots.
bool ZylIsCardPresent(const ZylDeviceLocation *location);
bool ZylIsHotplugCapable(const ZylDeviceLocation *location, ZylDeviceLocation *bridge);
uint32_t ZylGetPhysicalSlotNumber(const ZylDeviceLocation *location);
ZYL_STATUS ZylFlashSlotLeds(const ZylDeviceLocation *location);
ZYL_STATUS ZylInitHotPlug(const ZylDeviceLocation *bridge);
// Losing power resets a function's configuration registers, so they must be saved before this and
// written back only after the slot is powered again.
ZYL_STATUS ZylPowerOffSlot(const ZylDeviceLocation *location, uint8_t store);
ZYL_STATUS ZylPowerOnSlot(const ZylDeviceLocation *location, uint8_t restore);
ZYL_STATUS ZylFindHotplugSlot(const ZylDeviceLocation *location, ZylDeviceLocation *bridge, uint8_t *block,
                              uint32_t *capability, uint8_t store);

// The configuration store.
int32_t ZylFindStorageForConfigSpace(const ZylDeviceLocation *location, uint8_t *isNew);
ZYL_STATUS _ZylStoreConfigSpace(const ZylDeviceLocation *location);
ZYL_STATUS _ZylRestoreConfigSpace(const ZylDeviceLocation *location);
// Valid indexes are 0 to 31, so an entry can be appended only while Count is below 32.
constexpr uint32_t kZylStoredBridges = 32;
struct ZylStoredBridges {
  ZylDeviceLocation Locations[kZylStoredBridges];
  uint32_t Count;
};
extern ZylStoredBridges ZylStoredBridgeList;

// Maximum payload size.
ZYL_STATUS ZylInitializePciExpress(const ZylDeviceLocation *location);

// Bus scans over the extended space.
ZYL_STATUS ZylScanPciBusExpress(ZylDeviceLocation *locations, uint32_t *count);
uint16_t ZylCountPciFunctionsExpress(void);
// The pointer carries no capacity, so the caller must provide enough room. Count is 16 bits wide
// here but 32 bits in ZylScanPciBusExpress, so one variable cannot serve both.
ZYL_STATUS ZylEnumeratePciFunctionsExpress(ZylDeviceLocation *locations, uint16_t *count);
