// PCI Express services over the 4 KB extended configuration space: the
// public extended accesses, capability walks, the bridge above a function and
// its slot registers, slot power with the configurations saved around it, and
// maximum payload equalisation.
#include "src/pciexp_i.h"

#include <string.h>

#include "src/efi/zylos.h"
#include "src/hwbus_i.h"

ZylPciExpConfigCell PciExpConfigStore[kZylPciExpConfigCells];
ZylStoredBridges ZylStoredBridgeList;

namespace {

constexpr uint16_t kMakerVendorId = 0x8086;
constexpr uint32_t kAbsent = 0xFFFFFFFF;
constexpr uint16_t kAbsentId = 0xFFFF;
constexpr uint32_t kFunctionsPerDevice = 8;
constexpr uint32_t kDevicesPerBus = 32;
constexpr uint32_t kBuses = 256;
constexpr uint32_t kScanAttempts = 5;

// Standard header.
constexpr uint32_t kCapabilityPointerOffset = 0x34;
constexpr uint32_t kClassDword = 2;
constexpr uint32_t kHeaderTypeDword = 3;
constexpr uint32_t kMultiFunctionBit = 1u << 23;
constexpr uint32_t kHeaderTypeOffset = 0x0E;
constexpr uint8_t kHeaderLayoutMask = 0x0F;
constexpr uint8_t kHeaderLayoutBridge = 0x01;
constexpr uint32_t kSecondaryBusOffset = 0x19;
constexpr uint32_t kBridgeClassFirst = 0x06000000;
constexpr uint32_t kBridgeClassLast = 0x06FFFFFF;
constexpr uint32_t kBridgeSearchDwords = 16;
constexpr uint32_t kHeaderDwords = 64;
// 48 capabilities fill the 192 bytes after the header; a longer walk loops.
constexpr uint32_t kMaxCapabilityHops = 48;
// Every level of a bridge chain takes a bus number of its own.
constexpr uint32_t kMaxBridgeLevels = 256;

// The slot register block: the start of the PCI Express capability.
constexpr uint32_t kDeviceControl = 0x08;
constexpr uint16_t kMaxPayloadMask = 0xE0;
constexpr uint32_t kSlotCapabilities = 0x14;
constexpr uint32_t kSlotCapPowerController = 1u << 1;
constexpr uint32_t kSlotCapPowerIndicator = 1u << 4;
constexpr uint32_t kSlotCapHotPlugCapable = 1u << 6;
constexpr uint32_t kSlotNumberShift = 19;
constexpr uint32_t kSlotControl = 0x18;
constexpr uint16_t kSlotCtlHotPlugInterrupt = 1u << 5;
constexpr uint16_t kSlotCtlPowerIndicatorMask = 3u << 8;
constexpr uint16_t kSlotCtlPowerIndicatorBlink = 2u << 8;
constexpr uint16_t kSlotCtlPowerIndicatorOff = 3u << 8;
constexpr uint16_t kSlotCtlPowerOff = 1u << 10;
constexpr uint32_t kSlotStatus = 0x1A;
constexpr uint16_t kSlotStatusPresence = 1u << 6;

constexpr uint32_t kIndicatorBlinkMs = 10000;
constexpr uint32_t kHotPlugSettleMs = 500;
constexpr uint32_t kPowerOffSettleMs = 200;
constexpr uint32_t kPowerOnSettleMs = 1000;
constexpr uint32_t kRestoreSettleMs = 1000;

typedef uint8_t SlotBlock[kZylSlotRegisterBlockSize];

uint16_t Get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void Put16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
uint8_t ByteOf(uint32_t dword, uint32_t offset) { return (uint8_t)(dword >> (8 * (offset % 4))); }

ZYL_STATUS CapabilityNotFound() {
  return ZylMakeStatus(kZylSeverityError, kZylModuleLayer, kZylCodeCapabilityNotFound, "PCI Capability not found");
}

bool SameFunction(const ZylDeviceLocation *a, const ZylDeviceLocation *b) {
  return ZylLocationBus(a) == ZylLocationBus(b) && ZylLocationDevice(a) == ZylLocationDevice(b) &&
         ZylLocationFunction(a) == ZylLocationFunction(b);
}

// The location with another function number; the rest stays.
ZylDeviceLocation WithFunction(const ZylDeviceLocation *l, uint32_t function) {
  ZylDeviceLocation other = *l;
  other.Packed = (other.Packed & ~(0x7u << 13)) | (function & 0x7) << 13;
  return other;
}

ZylDeviceLocation FromPacked(uint32_t packed) {
  return ZylMakePlainLocation(0, packed & 0xFF, (packed >> 8) & 0x1F, (packed >> 13) & 0x7);
}

bool CellInUse(const ZylPciExpConfigCell &cell) { return Get32(cell.Image) != 0; }

uint16_t SlotControl(const SlotBlock block) { return Get16(block + kSlotControl); }
void SetSlotControl(SlotBlock block, uint16_t value) { Put16(block + kSlotControl, value); }
uint32_t SlotCapabilities(const SlotBlock block) { return Get32(block + kSlotCapabilities); }

ZYL_STATUS ReadBlock(const ZylDeviceLocation *bridge, uint32_t offset, SlotBlock block) {
  return ZylReadPciExConfigBlock(bridge, offset, kZylSlotRegisterBlockSize, block);
}
ZYL_STATUS WriteBlock(const ZylDeviceLocation *bridge, uint32_t offset, const SlotBlock block) {
  return ZylWritePciExConfigBlock(bridge, offset, kZylSlotRegisterBlockSize, block);
}

// The block of the function's virtual bridge and where it came from.
struct VirtualBridgeSlot {
  ZylDeviceLocation Bridge;
  uint32_t Offset;
  SlotBlock Block;
};
ZYL_STATUS ReadVirtualBridgeSlot(const ZylDeviceLocation *location, VirtualBridgeSlot *slot) {
  uint32_t packed = 0;
  ZYL_STATUS status = ZylGetPciExpCapRegSetOfVBridge(location, 0, slot->Block, &packed, &slot->Offset);
  slot->Bridge = FromPacked(packed);
  return status;
}

}  // namespace

// ------------------------------------------------------------ extended accesses
ZYL_STATUS ZylReadPciExConfigDword(const ZylDeviceLocation *location, uint32_t index, uint32_t *value) {
  if (location == nullptr || value == nullptr || index >= kZylExtendedConfigDwords) return kZylInvalidParameter;
  return _ZylReadPciExConfig32Os(*location, index, value);
}

ZYL_STATUS ZylWritePciExConfigDword(const ZylDeviceLocation *location, uint32_t index, uint32_t value) {
  if (location == nullptr || index >= kZylExtendedConfigDwords) return kZylInvalidParameter;
  return _ZylWritePciExConfig32Os(*location, index, value);
}

ZYL_STATUS ZylReadPciExConfigDwords(const ZylDeviceLocation *location, uint32_t *dwords, uint32_t count) {
  if (location == nullptr || dwords == nullptr || count == 0 || count > kZylExtendedConfigDwords)
    return kZylInvalidParameter;
  memset(dwords, 0, (size_t)count * sizeof(uint32_t));
  for (uint32_t i = 0; i < count; ++i) {
    ZYL_STATUS status = _ZylReadPciExConfig32Os(*location, i, &dwords[i]);
    if (status != 0) return status;
  }
  uint16_t id = 0;
  if (ZylGetDeviceIdOverride(location, &id) == 0) dwords[0] = (uint32_t)id << 16 | kMakerVendorId;
  return 0;
}

ZYL_STATUS ZylWritePciExConfig16(const ZylDeviceLocation *location, uint32_t offset, uint16_t value) {
  if (location == nullptr || offset >= kZylExtendedConfigBytes - 1) return kZylInvalidParameter;
  uint8_t bytes[2];
  Put16(bytes, value);
  return ZylWritePciExConfigBlock(location, offset, sizeof bytes, bytes);
}

ZYL_STATUS ZylWritePciExConfig8(const ZylDeviceLocation *location, uint32_t offset, uint8_t value) {
  if (location == nullptr || offset >= kZylExtendedConfigBytes) return kZylInvalidParameter;
  return ZylWritePciExConfigBlock(location, offset, 1, &value);
}

ZYL_STATUS ZylReadPciExConfigBlock(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                   void *buffer) {
  if (location == nullptr) return kZylInvalidParameter;
  return _ZylReadPciExConfigSpaceOs(*location, offset, length, buffer);
}

ZYL_STATUS ZylWritePciExConfigBlock(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                    const void *buffer) {
  if (location == nullptr) return kZylInvalidParameter;
  return _ZylWritePciExConfigSpaceOs(*location, offset, length, buffer);
}

ZYL_STATUS ZylGetPciExBaseAddressDefault(uint32_t *base) {
  ZylDeviceLocation zero = {};
  return _ZylGetPciExBaseAddress(&zero, base);
}

ZYL_STATUS ZylReadPciExConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                          uint32_t *value) {
  if (location == nullptr || value == nullptr || index >= kZylExtendedConfigDwords) return kZylInvalidParameter;
  uint32_t dword = 0;
  ZYL_STATUS status = ZylReadPciExConfigDword(location, index, &dword);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (mask & (1u << i)) kept |= dword & (0xFFu << (8 * i));
  *value = kept;
  return status;
}

ZYL_STATUS ZylWritePciExConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                           uint32_t value) {
  if (location == nullptr || index >= kZylExtendedConfigDwords) return kZylInvalidParameter;
  uint32_t offset = 4 * index;
  if (mask == 0xF) return ZylWritePciExConfigDword(location, index, value);
  if (mask == 0x3) return ZylWritePciExConfig16(location, offset, (uint16_t)value);
  if (mask == 0xC) return ZylWritePciExConfig16(location, offset + 2, (uint16_t)(value >> 16));
  ZYL_STATUS status = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (mask & (1u << i)) status = ZylWritePciExConfig8(location, offset + i, (uint8_t)(value >> (8 * i)));
  return status;
}

// ------------------------------------------------------------ capabilities and bridges
ZYL_STATUS ZylWalkPciCapabilityList(const ZylDeviceLocation *location, uint8_t id, uint32_t *offset) {
  if (location == nullptr) return kZylInvalidParameter;
  ZYL_STATUS notFound = CapabilityNotFound();
  ZylDeviceLocation l = {};
  if (ZylIsPciIoLocation(location))
    l.Packed = location->Packed;
  else
    l = *location;
  uint32_t at = kCapabilityPointerOffset;
  for (uint32_t hops = 0; hops < kMaxCapabilityHops; ++hops) {
    uint32_t dword = 0;
    ZYL_STATUS status = ZylReadPciExConfigDword(&l, at / 4, &dword);
    if (status != 0) return status;
    uint8_t pointer = ByteOf(dword, at);
    if (pointer == 0 || pointer == 0xFF) return notFound;
    status = ZylReadPciExConfigDword(&l, pointer / 4u, &dword);
    if (status != 0) return status;
    if (ByteOf(dword, pointer) == id) {
      if (offset != nullptr) *offset = pointer;
      return 0;
    }
    at = pointer + 1u;
  }
  return notFound;
}

const uint8_t *_ZylFindCapabilityInConfigImage(const uint8_t *image, uint8_t id, uint32_t *offset) {
  return ZylFindCapabilityInHeader(image, id, offset);
}

bool ZylIsMultiFunctionDevice(const ZylDeviceLocation *location) {
  uint32_t dword = 0;
  return ZylReadPciExConfigDword(location, kHeaderTypeDword, &dword) == 0 && (dword & kMultiFunctionBit) != 0;
}

ZYL_STATUS ZylCheckPciExpressCapability(const ZylDeviceLocation *location) {
  return ZylWalkPciCapabilityList(location, kZylPciExpressCapabilityId, nullptr);
}

ZYL_STATUS ZylFindVirtualBridgeAssociatedWithTheSlot(const ZylDeviceLocation *location, uint32_t *packed) {
  if (location == nullptr || packed == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylStatusNotValidPciSlot();
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylFindVirtualBridgeAssociatedWithTheSlot \n");
  uint8_t bus = ZylLocationBus(location);
  for (int32_t b = bus; b >= 0; --b) {
    for (uint32_t d = 0; d < kDevicesPerBus; ++d) {
      for (uint32_t f = 0; f < kFunctionsPerDevice; ++f) {
        ZylDeviceLocation l = ZylMakePlainLocation(0, (uint32_t)b, d, f);
        // An absent function is told by its first dword alone.
        uint32_t id = 0;
        ZYL_STATUS read = ZylReadPciExConfigDword(&l, 0, &id);
        if (read != 0) return read;
        if (id == kAbsent) continue;
        uint32_t header[kBridgeSearchDwords];
        read = ZylReadPciExConfigDwords(&l, header, kBridgeSearchDwords);
        if (read != 0) return read;
        const uint8_t *bytes = (const uint8_t *)header;
        if (Get16(bytes) == kAbsentId || Get16(bytes + 2) == kAbsentId) continue;
        if ((bytes[kHeaderTypeOffset] & kHeaderLayoutMask) != kHeaderLayoutBridge) continue;
        if (bytes[kSecondaryBusOffset] != bus) continue;
        ZylMaskedDebugPrint(kZylDebugPci, "The Viryual Bridge  Bus %x, Dev %x and Function %x\n", (unsigned)b,
                            (unsigned)d, (unsigned)f);
        *packed = (*packed & ~0xFFFFu) | (ZylPackLocation(0, (uint32_t)b, d, f) & 0xFFFFu);
        return 0;
      }
    }
  }
  return status;
}

ZYL_STATUS ZylFindUpstreamBridge(const ZylDeviceLocation *location, ZylDeviceLocation *bridge) {
  if (location == nullptr || bridge == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylStatusInvalidPciSlot();
  uint32_t count = ZylGetPciDeviceCount();
  if (count == 0) return status;
  ZylDeviceLocation *list =
      (ZylDeviceLocation *)ZylAllocateMemory((uint32_t)(count * sizeof(ZylDeviceLocation)), __FILE__, __LINE__);
  if (list == nullptr) return status;
  uint32_t listed = count;
  if (ZylGetPciDeviceLocations(list, &listed) != 0) listed = 0;
  // The list may have grown since it was counted; only the entries made count.
  if (listed > count) listed = count;
  for (uint32_t i = 0; i < listed; ++i) {
    uint32_t header[kHeaderDwords];
    if (ZylReadPciConfigSpace(&list[i], header, kHeaderDwords) != 0) continue;
    if (ZylWalkPciCapabilityList(&list[i], kZylPciExpressCapabilityId, nullptr) != 0) continue;
    if (header[kClassDword] < kBridgeClassFirst || header[kClassDword] > kBridgeClassLast) continue;
    ZylMaskedDebugPrint(kZylDebugPci, "%d.%d.%d has PCI Express Capability\n", ZylLocationBus(&list[i]),
                        ZylLocationDevice(&list[i]), ZylLocationFunction(&list[i]));
    if (((const uint8_t *)header)[kSecondaryBusOffset] == ZylLocationBus(location)) {
      *bridge = list[i];
      status = 0;
      break;
    }
  }
  ZylFreeMemory(list, __FILE__, __LINE__);
  return status;
}

ZYL_STATUS ZylGetPciExpCapRegSetOfVBridge(const ZylDeviceLocation *location, uint8_t skipCheck, uint8_t *block,
                                          uint32_t *bridge, uint32_t *capabilityOffset) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylGetPciExpCapRegSetOfVBridge \n");
  if (location == nullptr || block == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status;
  if (skipCheck == 0) {
    status = ZylWalkPciCapabilityList(location, kZylPciExpressCapabilityId, nullptr);
    if (status != 0) {
      ZylMaskedDebugPrint(kZylDebugPci, "Adapter at %d.%d.%d not PCI Express Capable\n", ZylLocationBus(location),
                          ZylLocationDevice(location), ZylLocationFunction(location));
      return status;
    }
  }
  uint32_t packed = location->Packed;
  status = ZylFindVirtualBridgeAssociatedWithTheSlot(location, &packed);
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "Could not find Virtual Bridge associated with slot\n");
    return status;
  }
  if (bridge != nullptr) *bridge = packed;
  ZylDeviceLocation b = FromPacked(packed);
  uint32_t offset = 0;
  // Without the capability there is no slot block: the header in its place
  // would be taken for slot registers and written back over.
  status = ZylWalkPciCapabilityList(&b, kZylPciExpressCapabilityId, &offset);
  if (status != 0) return status;
  status = ReadBlock(&b, offset, block);
  if (capabilityOffset != nullptr) *capabilityOffset = offset;
  return status;
}

// ------------------------------------------------------------ slots
bool ZylIsCardPresent(const ZylDeviceLocation *location) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylIsCardPresent \n");
  if (location == nullptr) return false;
  VirtualBridgeSlot slot;
  if (ReadVirtualBridgeSlot(location, &slot) != 0) return false;
  return (Get16(slot.Block + kSlotStatus) & kSlotStatusPresence) != 0;
}

uint32_t ZylGetPhysicalSlotNumber(const ZylDeviceLocation *location) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylGetPhysicalSlotNumber \n");
  VirtualBridgeSlot slot;
  if (ReadVirtualBridgeSlot(location, &slot) != 0) return 0xFFFFFFFF;
  return SlotCapabilities(slot.Block) >> kSlotNumberShift;
}

bool ZylIsHotplugCapable(const ZylDeviceLocation *location, ZylDeviceLocation *bridge) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylIsHotplugCapable \n");
  if (location == nullptr) return false;
  ZylDeviceLocation current = *location;
  for (uint32_t level = 0; level < kMaxBridgeLevels; ++level) {
    if (ZylLocationBus(&current) == 0) return false;
    ZylDeviceLocation up;
    if (ZylFindUpstreamBridge(&current, &up) != 0) return false;
    if (bridge != nullptr) *bridge = up;
    // Each level asks its own bridge's slot: the slot may sit further up.
    VirtualBridgeSlot slot;
    if (ReadVirtualBridgeSlot(&current, &slot) == 0 && (SlotCapabilities(slot.Block) & kSlotCapHotPlugCapable) != 0)
      return true;
    current = up;
  }
  return false;
}

ZYL_STATUS ZylFlashSlotLeds(const ZylDeviceLocation *location) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylFlashSlotLeds \n");
  ZYL_STATUS notImplemented = ZylStatusNotImplemented();
  if (location == nullptr) return kZylInvalidParameter;
  VirtualBridgeSlot slot;
  ZYL_STATUS status = ReadVirtualBridgeSlot(location, &slot);
  if (status != 0) return status;
  if ((SlotCapabilities(slot.Block) & kSlotCapPowerIndicator) == 0) return notImplemented;
  uint16_t control = SlotControl(slot.Block) & ~kSlotCtlPowerIndicatorMask;
  SetSlotControl(slot.Block, control | kSlotCtlPowerIndicatorBlink);
  status = WriteBlock(&slot.Bridge, slot.Offset, slot.Block);
  if (status != 0) return status;
  ZylDelayMilliseconds(kIndicatorBlinkMs);
  SetSlotControl(slot.Block, control | kSlotCtlPowerIndicatorOff);
  return WriteBlock(&slot.Bridge, slot.Offset, slot.Block);
}

ZYL_STATUS ZylInitHotPlug(const ZylDeviceLocation *bridge) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylInitHotPlug \n");
  uint32_t offset = 0;
  ZYL_STATUS status = ZylWalkPciCapabilityList(bridge, kZylPciExpressCapabilityId, &offset);
  if (status != 0) return status;
  SlotBlock block;
  status = ReadBlock(bridge, offset, block);
  if (status != 0) return status;
  SetSlotControl(block, SlotControl(block) & ~kSlotCtlHotPlugInterrupt);
  WriteBlock(bridge, offset, block);
  ZylDelayMilliseconds(kHotPlugSettleMs);
  return 0;
}

ZYL_STATUS ZylFindHotplugSlot(const ZylDeviceLocation *location, ZylDeviceLocation *bridge, uint8_t *block,
                              uint32_t *capabilityOffset, uint8_t store) {
  if (location == nullptr || bridge == nullptr || block == nullptr || capabilityOffset == nullptr)
    return kZylInvalidParameter;
  ZYL_STATUS status = 0;
  ZylDeviceLocation current = *location;
  for (uint32_t level = 0; level < kMaxBridgeLevels; ++level) {
    ZylDeviceLocation up;
    status = ZylFindUpstreamBridge(&current, &up);
    if (status != 0) break;
    if (store == 1) {
      // A bridge that cannot be saved could not be brought back after the
      // power cycle: the search ends here.
      if (ZylStoredBridgeList.Count >= kZylStoredBridgeCells) {
        status = ZylStatusNotEnoughSpace();
        break;
      }
      status = _ZylStoreConfigSpace(&up);
      if (status != 0) break;
      ZylStoredBridgeList.Locations[ZylStoredBridgeList.Count++] = up;
    }
    uint32_t offset = 0;
    if (ZylWalkPciCapabilityList(&up, kZylPciExpressCapabilityId, &offset) != 0) {
      current = up;
      continue;
    }
    SlotBlock read;
    status = ReadBlock(&up, offset, read);
    if (status != 0) break;
    if (SlotCapabilities(read) & kSlotCapHotPlugCapable) {
      *bridge = up;
      memcpy(block, read, sizeof read);
      *capabilityOffset = offset;
      return 0;
    }
    current = up;
  }
  ZylStoredBridgeList.Count = 0;
  if (status == 0) status = CapabilityNotFound();
  return status;
}

ZYL_STATUS ZylPowerOffSlot(const ZylDeviceLocation *location, uint8_t store) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylPowerOffSlot \n");
  ZYL_STATUS notImplemented = ZylStatusNotImplemented();
  ZylDeviceLocation bridge;
  SlotBlock block;
  uint32_t offset = 0;
  ZYL_STATUS status = ZylFindHotplugSlot(location, &bridge, block, &offset, store);
  if (status != 0) return status;
  ZylMaskedDebugPrint(kZylDebugPci, "we need to turn off hotplug interrupt, since the card is hotplug capable\n");
  status = ZylInitHotPlug(&bridge);
  if (status != 0) return status;
  // The block was read before the interrupt was turned off: writing it back
  // as read would turn it on again.
  SetSlotControl(block, SlotControl(block) & ~kSlotCtlHotPlugInterrupt);
  ZylMaskedDebugPrint(kZylDebugPci, "Found Virtual bridge\n");
  if ((SlotCapabilities(block) & kSlotCapPowerController) == 0) {
    ZylMaskedDebugPrint(kZylDebugPci,
                        "The slot doesnot have Power controller present, cannot switch off power\n");
    return notImplemented;
  }
  if (SlotControl(block) & kSlotCtlPowerOff)
    ZylMaskedDebugPrint(kZylDebugPci, "power is already off\n");
  else
    ZylMaskedDebugPrint(kZylDebugPci, "power is on!!!!!\n");
  SetSlotControl(block, SlotControl(block) | kSlotCtlPowerOff);
  status = WriteBlock(&bridge, offset, block);
  if (status != 0) return status;
  ZylMaskedDebugPrint(kZylDebugPci, "Wrote 1 to turn off power\n");
  ZylDelayMilliseconds(kPowerOffSettleMs);
  status = ReadBlock(&bridge, offset, block);
  if (status != 0) return status;
  if ((SlotControl(block) & kSlotCtlPowerOff) == 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "power is still on!!!!!\n");
    return notImplemented;
  }
  return 0;
}

ZYL_STATUS ZylPowerOnSlot(const ZylDeviceLocation *location, uint8_t restore) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylPowerOnSlot \n");
  ZYL_STATUS notImplemented = ZylStatusNotImplemented();
  ZylDeviceLocation bridge;
  SlotBlock block;
  uint32_t offset = 0;
  ZYL_STATUS status = ZylFindHotplugSlot(location, &bridge, block, &offset, 0);
  if (status != 0) return status;
  SetSlotControl(block, SlotControl(block) & ~kSlotCtlPowerOff);
  status = WriteBlock(&bridge, offset, block);
  if (status != 0) return status;
  ZylDelayMilliseconds(kPowerOnSettleMs);
  ZylMaskedDebugPrint(kZylDebugPci, "Wrote 0 to turn on power\n");
  status = ReadBlock(&bridge, offset, block);
  if (status != 0) return status;
  if (SlotControl(block) & kSlotCtlPowerOff) {
    ZylMaskedDebugPrint(kZylDebugPci, "power is still off!!!!!\n");
    return notImplemented;
  }
  ZylMaskedDebugPrint(kZylDebugPci, "power is back and on\n");
  if (restore == 1) {
    // The slot's own bridge first, then down the chain it feeds.
    while (ZylStoredBridgeList.Count > 0) {
      status = _ZylRestoreConfigSpace(&ZylStoredBridgeList.Locations[ZylStoredBridgeList.Count - 1]);
      ZylMaskedDebugPrint(kZylDebugPci, "Status from restore config space %d\n", (int)status);
      if (status != 0) break;
      ZylDelayMilliseconds(kRestoreSettleMs);
      --ZylStoredBridgeList.Count;
    }
  }
  return status;
}

// ------------------------------------------------------------ stored configurations
int32_t ZylFindStorageForConfigSpace(const ZylDeviceLocation *location, uint8_t *isNew) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylFindStorageForConfigSpace \n");
  if (location == nullptr) return -1;
  int32_t index = -1;
  // Only a cell in use names a function: a free cell's zero location would
  // otherwise pass for 0:0.0.
  for (uint32_t i = 0; i < kZylPciExpConfigCells; ++i) {
    if (CellInUse(PciExpConfigStore[i]) && SameFunction(&PciExpConfigStore[i].Location, location)) {
      ZylMaskedDebugPrint(kZylDebugPci, "found a match in PciExpConfigStore\n");
      index = (int32_t)i;
      if (isNew != nullptr) *isNew = 0;
      break;
    }
  }
  if (index < 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "Now we will try to find an empty spot in PciExpConfigStore\n");
    for (uint32_t i = 0; i < kZylPciExpConfigCells; ++i) {
      if (!CellInUse(PciExpConfigStore[i])) {
        index = (int32_t)i;
        if (isNew != nullptr) *isNew = 1;
        break;
      }
    }
  }
  ZylMaskedDebugPrint(kZylDebugPci, "Index at the end of ZylfindStorageForConfigSpace %d\n", (int)index);
  return index;
}

namespace {

// Reads one function's whole space into its cell. A failed read leaves the
// cell as it was, so an earlier good copy is not lost.
ZYL_STATUS StoreFunction(const ZylDeviceLocation *location) {
  int32_t index = ZylFindStorageForConfigSpace(location, nullptr);
  ZylMaskedDebugPrint(kZylDebugPci, "Index returned from ZylFindStorageForConfigSpace %d\n", (int)index);
  if (index < 0) return ZylStatusNotEnoughSpace();
  uint32_t image[kZylExtendedConfigDwords];
  ZYL_STATUS status = ZylReadPciExConfigDwords(location, image, kZylExtendedConfigDwords);
  if (status == 0) {
    ZylPciExpConfigCell &cell = PciExpConfigStore[index];
    memcpy(cell.Image, image, sizeof cell.Image);
    cell.Location = *location;
  }
  ZylMaskedDebugPrint(kZylDebugPci, "Status returned from zylgetPciExdevInfo %d\n", (int)status);
  return status;
}

// Writes a stored image back; false when the store has none for the function.
bool FindStoredImage(const ZylDeviceLocation *location, const ZylPciExpConfigCell **cell) {
  uint8_t isNew = 1;
  int32_t index = ZylFindStorageForConfigSpace(location, &isNew);
  if (index < 0 || isNew != 0) return false;
  *cell = &PciExpConfigStore[index];
  return true;
}

ZYL_STATUS WriteStoredImage(const ZylDeviceLocation *location, const ZylPciExpConfigCell *cell) {
  ZylMaskedDebugPrint(kZylDebugPci, "about to write vendor id %x%x, device id %x%x\n", cell->Image[0], cell->Image[1],
                      cell->Image[2], cell->Image[3]);
  return ZylWritePciExConfigBlock(location, 0, kZylPciExpConfigImageSize, cell->Image);
}

}  // namespace

ZYL_STATUS _ZylStoreConfigSpace(const ZylDeviceLocation *location) {
  ZYL_STATUS status = ZylStatusNotEnoughSpace();
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: _ZylStoreConfigSpace \n");
  if (location == nullptr) return kZylInvalidParameter;
  if (!ZylIsMultiFunctionDevice(location)) return StoreFunction(location);
  ZylMaskedDebugPrint(kZylDebugPci, "Multiport adapter\n");
  // A function that cannot be saved fails the whole device, whatever the
  // functions after it do.
  ZYL_STATUS failure = 0;
  bool handled = false;
  for (uint32_t f = 0; f < kFunctionsPerDevice; ++f) {
    ZylDeviceLocation l = WithFunction(location, f);
    uint32_t id = kAbsent;
    ZYL_STATUS read = ZylReadPciExConfigDword(&l, 0, &id);
    if (read != 0) {
      if (failure == 0) failure = read;
      continue;
    }
    if (id == kAbsent) continue;
    ZylMaskedDebugPrint(kZylDebugPci, "Function %d is implemented\n", (int)f);
    handled = true;
    ZYL_STATUS stored = StoreFunction(&l);
    if (stored != 0 && failure == 0) failure = stored;
  }
  return handled || failure != 0 ? failure : status;
}

ZYL_STATUS _ZylRestoreConfigSpace(const ZylDeviceLocation *location) {
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: _ZylRestoreConfigSpace \n");
  if (location == nullptr) return kZylInvalidParameter;
  const ZylPciExpConfigCell *cell = nullptr;
  if (!FindStoredImage(location, &cell)) {
    ZylMaskedDebugPrint(kZylDebugPci, "The Config space is missing in the store, cannot be restored\n");
    return ZylStatusAdapterHandleInvalid();
  }
  ZYL_STATUS status = WriteStoredImage(location, cell);
  if (!ZylIsMultiFunctionDevice(location)) return status;
  ZylMaskedDebugPrint(kZylDebugPci, "Multiport device, need to write back config for all other functions !!\n");
  // The first failure stands: a later good write does not hide it.
  uint32_t own = ZylLocationFunction(location);
  for (uint32_t f = 0; f < kFunctionsPerDevice; ++f) {
    if (f == own) {
      ZylMaskedDebugPrint(kZylDebugPci, "skipping the original function this time");
      continue;
    }
    ZylDeviceLocation l = WithFunction(location, f);
    if (!FindStoredImage(&l, &cell)) continue;
    ZYL_STATUS written = WriteStoredImage(&l, cell);
    if (status == 0) status = written;
  }
  return status;
}

// ------------------------------------------------------------ maximum payload
namespace {

// The device control register of a function's PCI Express capability.
ZYL_STATUS ReadDeviceControl(const ZylDeviceLocation *location, const char *readError, const char *capabilityError,
                             uint32_t *offset, uint16_t *control, bool *found) {
  uint32_t header[kHeaderDwords];
  ZYL_STATUS status = ZylReadPciExConfigDwords(location, header, kHeaderDwords);
  *found = false;
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "%s", readError);
    return status;
  }
  uint32_t capability = 0;
  if (_ZylFindCapabilityInConfigImage((const uint8_t *)header, kZylPciExpressCapabilityId, &capability) == nullptr) {
    ZylMaskedDebugPrint(kZylDebugPci, "%s", capabilityError);
    return 0;
  }
  *found = true;
  *offset = capability + kDeviceControl;
  *control = Get16((const uint8_t *)header + *offset);
  return 0;
}

}  // namespace

ZYL_STATUS ZylInitializePciExpress(const ZylDeviceLocation *location) {
  if (location == nullptr) return kZylInvalidParameter;
  ZylDeviceLocation bridge;
  ZYL_STATUS status = ZylFindUpstreamBridge(location, &bridge);
  if (status != 0) return status;
  uint32_t functionOffset = 0, bridgeOffset = 0;
  uint16_t functionControl = 0, bridgeControl = 0;
  bool found = false;
  status = ReadDeviceControl(location, "PCIe Init Error: cannot get PCI device information\n",
                             "PCIe Init Error: cannot get PCI capability structure\n", &functionOffset,
                             &functionControl, &found);
  if (status != 0 || !found) return status;
  status = ReadDeviceControl(&bridge, "PCIe Init Error: cannot get Bridge device information\n",
                             "PCIe Init Error: cannot get Bridge capability structure\n", &bridgeOffset,
                             &bridgeControl, &found);
  if (status != 0 || !found) return status;
  uint16_t functionPayload = functionControl & kMaxPayloadMask, bridgePayload = bridgeControl & kMaxPayloadMask;
  // Only the 16-bit control register is written: the status register beside
  // it clears its error bits on a write of ones.
  if (bridgePayload < functionPayload)
    return ZylWritePciExConfig16(location, functionOffset, (uint16_t)((functionControl & ~kMaxPayloadMask) | bridgePayload));
  if (functionPayload < bridgePayload)
    return ZylWritePciExConfig16(&bridge, bridgeOffset, (uint16_t)((bridgeControl & ~kMaxPayloadMask) | functionPayload));
  return 0;
}

// ------------------------------------------------------------ bus scans
namespace {

// Reads dword 0 of a function; false ends the walk (no window to read).
bool ReadId(uint32_t bus, uint32_t device, uint32_t function, uint32_t *id) {
  ZylDeviceLocation l = ZylMakePlainLocation(0, bus, device, function);
  return ZylReadPciExConfigDword(&l, 0, id) == 0;
}

bool Present(uint32_t id) { return id != kAbsent && id != 0; }

// Visits every function over the extended space; visit() returns false to
// stop. A failing read means the window is missing, and ends the walk.
template <typename Visit>
void WalkExpressFunctions(Visit visit) {
  for (uint32_t bus = 0; bus < kBuses; ++bus) {
    for (uint32_t device = 0; device < kDevicesPerBus; ++device) {
      uint32_t id = 0;
      if (!ReadId(bus, device, 0, &id)) return;
      if (!Present(id)) continue;
      if (!visit(bus, device, 0u)) return;
      ZylDeviceLocation l = ZylMakePlainLocation(0, bus, device, 0);
      uint32_t type = 0;
      if (ZylReadPciExConfigDword(&l, kHeaderTypeDword, &type) != 0) return;
      if ((type & kMultiFunctionBit) == 0) continue;
      for (uint32_t function = 1; function < kFunctionsPerDevice; ++function) {
        if (!ReadId(bus, device, function, &id)) return;
        if (Present(id) && !visit(bus, device, function)) return;
      }
    }
  }
}

}  // namespace

uint16_t ZylCountPciFunctionsExpress(void) {
  uint16_t count = 0;
  WalkExpressFunctions([&](uint32_t, uint32_t, uint32_t) {
    ++count;
    return true;
  });
  return count;
}

ZYL_STATUS ZylEnumeratePciFunctionsExpress(ZylDeviceLocation *locations, uint16_t *count) {
  if (locations == nullptr || count == nullptr) return kZylInvalidParameter;
  uint16_t capacity = *count;
  uint16_t written = 0;
  if (capacity != 0) {
    WalkExpressFunctions([&](uint32_t bus, uint32_t device, uint32_t function) {
      locations[written++].Packed = ZylPackLocation(0, bus, device, function);
      return written < capacity;
    });
  }
  *count = written;
  return 0;
}

ZYL_STATUS ZylScanPciBusExpress(ZylDeviceLocation *locations, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = 0;
  uint16_t capacity = (uint16_t)*count;
  for (uint32_t attempt = 0; attempt < kScanAttempts; ++attempt) {
    uint32_t found;
    if (locations != nullptr) {
      uint16_t n = capacity;
      status = ZylEnumeratePciFunctionsExpress(locations, &n);
      found = n;
    } else {
      found = ZylCountPciFunctionsExpress();
      status = ZylStatusNotEnoughSpace();
    }
    *count = found;
    if (found != 0) break;
    ZylMaskedDebugPrint(kZylDebugPci, "Reattempting scan of PCI bus - no devices were located.\n");
  }
  return status;
}
