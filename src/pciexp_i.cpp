// PCI Express services of the adapter layer, all through the extended
// configuration window.
#include "src/pciexp_i.h"

#include <string.h>

#include "src/device_i.h"
#include "src/zylpci.h"

// Saved configuration images, one function to a cell. A cell counts as free while the first dword
// of its image is 0, so the zeroed array starts out empty.
ZylPciExpConfigCell PciExpConfigStore[kZylPciExpConfigCells];
// Bridges saved on the climb from a function to its hot-plug slot, nearest first.
// ZylFindHotplugSlot appends to the list and ZylPowerOnSlot takes bridges off its end, so the
// order of entries matters.
ZylStoredBridges ZylStoredBridgeList;

namespace {

constexpr uint32_t kTrace = kZylDebugPci;
constexpr uint32_t kStandardDwords = 64;
constexpr uint8_t kBridgeClass = 0x06;
// A capability list cannot hold more entries than fit in the standard
// space; a longer walk is going round in circles.
constexpr uint32_t kMaxCapabilityHops = 48;
// Bridges stacked above a function: no real topology comes near this.
constexpr uint32_t kMaxBridgeClimb = 32;

// The one status for a missing capability. ZylInitializePciExpress compares against it to tell a
// function without the capability from a failed read.
ZYL_STATUS CapabilityNotFound(void) { return ZylStatus(kZylWordCapabilityNotFound); }

// These helpers copy bytes instead of casting the pointer, because register offsets inside an
// image need not be aligned for the wider type.
uint16_t Read16(const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
uint32_t Read32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
void Write16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }

// The part of a location that names the function: a PCI I/O location's
// protocol is dropped so that accesses go through the window.
ZylDeviceLocation PlainOf(const ZylDeviceLocation *location) {
  // For a PCI I/O location only Packed is carried over and the other fields stay zero; any other
  // location is copied whole.
  ZylDeviceLocation plain = {};
  plain.Packed = location->Packed;
  if (!ZylIsPciIoLocation(location)) plain = *location;
  return plain;
}

bool SameFunction(const ZylDeviceLocation *a, const ZylDeviceLocation *b) {
  // Only the low 16 bits, which hold bus, device and function, are compared. Locations that differ
  // in the bits above them still match.
  return (a->Packed & 0xFFFF) == (b->Packed & 0xFFFF);
}

ZylDeviceLocation Located(uint8_t bus, uint8_t device, uint8_t function) {
  return ZylMakePlainLocation(0, bus, device, function);
}

}  // namespace

// ------------------------------------------------------------ extended space
ZYL_STATUS ZylReadPciExConfigDword(const ZylDeviceLocation *location, uint32_t index, uint32_t *value) {
  // The index counts dwords, not bytes: index 1 is byte offset 4.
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
  // Zeroing first gives callers a defined buffer on failure: the loop stops at the first bad read
  // and the dwords after it remain 0.
  memset(dwords, 0, (size_t)count * sizeof(uint32_t));
  ZYL_STATUS status = 0;
  for (uint32_t i = 0; i < count && status == 0; ++i) status = _ZylReadPciExConfig32Os(*location, i, &dwords[i]);
  uint16_t deviceId = 0;
  // A device-id override replaces the whole first dword, vendor included: an override of 0x1234
  // yields 0x12348086. ZylReadPciExConfigDword does not apply it, so the two can report different
  // ids for the same function.
  if (ZylGetDeviceIdOverride(location, &deviceId) == 0) dwords[0] = (uint32_t)deviceId << 16 | 0x8086;
  return status;
}

ZYL_STATUS ZylReadPciExConfigBlock(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                   void *buffer) {
  // Only the location is checked here; offset, length and buffer go on to the operating-system
  // routine as given.
  if (location == nullptr) return kZylInvalidParameter;
  return _ZylReadPciExConfigSpaceOs(*location, offset, length, buffer);
}

ZYL_STATUS ZylWritePciExConfigBlock(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                    const void *buffer) {
  if (location == nullptr) return kZylInvalidParameter;
  return _ZylWritePciExConfigSpaceOs(*location, offset, length, buffer);
}

ZYL_STATUS ZylWritePciExConfig16(const ZylDeviceLocation *location, uint32_t offset, uint16_t value) {
  // The limit is one byte tighter than for an 8-bit write, so that the second byte of the value
  // also falls inside the extended space.
  if (location == nullptr || offset >= kZylExtendedConfigBytes - 1) return kZylInvalidParameter;
  return ZylWritePciExConfigBlock(location, offset, sizeof(value), &value);
}

ZYL_STATUS ZylWritePciExConfig8(const ZylDeviceLocation *location, uint32_t offset, uint8_t value) {
  if (location == nullptr || offset >= kZylExtendedConfigBytes) return kZylInvalidParameter;
  return ZylWritePciExConfigBlock(location, offset, sizeof(value), &value);
}

ZYL_STATUS ZylGetPciExBaseAddressDefault(uint32_t *base) {
  ZylDeviceLocation zero = {};
  return _ZylGetPciExBaseAddress(&zero, base);
}

ZYL_STATUS ZylReadPciExConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                          uint32_t *value) {
  if (value == nullptr || index >= kZylExtendedConfigDwords) return kZylInvalidParameter;
  uint32_t dword = 0;
  ZYL_STATUS status = ZylReadPciExConfigDword(location, index, &dword);
  uint32_t kept = 0;
  // Each set mask bit keeps the byte of the same number, in its place and not shifted down. With
  // mask 0x2, 0x11223344 becomes 0x00003300.
  for (uint32_t i = 0; i < 4; ++i)
    if (mask & (1u << i)) kept |= dword & (0xFFu << (8 * i));
  *value = kept;
  return status;
}

ZYL_STATUS ZylWritePciExConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                           uint32_t value) {
  if (index >= kZylExtendedConfigDwords) return kZylInvalidParameter;
  // A full dword or an aligned half goes out as a single access. Other masks, such as 0x6, are
  // written byte by byte from the low end, each byte taken from its own position in value. Mask 0
  // writes nothing and answers 0.
  if (mask == 0xF) return ZylWritePciExConfigDword(location, index, value);
  if (mask == 0x3) return ZylWritePciExConfig16(location, 4 * index, (uint16_t)value);
  if (mask == 0xC) return ZylWritePciExConfig16(location, 4 * index + 2, (uint16_t)(value >> 16));
  ZYL_STATUS status = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (mask & (1u << i)) status = ZylWritePciExConfig8(location, 4 * index + i, (uint8_t)(value >> (8 * i)));
  return status;
}

// ------------------------------------------------------------ capabilities
ZYL_STATUS ZylWalkPciCapabilityList(const ZylDeviceLocation *location, uint8_t id, uint32_t *offset) {
  if (location == nullptr) return kZylInvalidParameter;
  ZylDeviceLocation plain = PlainOf(location);
  // `at` is the offset of the byte that holds the next pointer. It starts at the header's
  // capability pointer and afterwards is the byte following a capability's id, so one loop body
  // serves both cases.
  uint32_t at = kZylPciCapabilityPointer;
  for (uint32_t hop = 0; hop < kMaxCapabilityHops; ++hop) {
    uint32_t dword = 0;
    ZYL_STATUS status = ZylReadPciExConfigDword(&plain, at / 4, &dword);
    if (status != 0) return status;
    // Only dwords can be read, so the byte is shifted out: for offset 0x41 that is dword 0x10,
    // shifted right by 8.
    uint8_t pointer = (uint8_t)(dword >> (8 * (at % 4)));
    // 0 ends the list, and 0xFF is what a function that does not answer reads as.
    if (pointer == 0 || pointer == 0xFF) return CapabilityNotFound();
    status = ZylReadPciExConfigDword(&plain, pointer / 4, &dword);
    if (status != 0) return status;
    if ((uint8_t)(dword >> (8 * (pointer % 4))) == id) {
      // The offset is written only on a match, and callers that just test for presence pass null.
      if (offset != nullptr) *offset = pointer;
      return 0;
    }
    at = pointer + 1u;
  }
  return CapabilityNotFound();
}

const uint8_t *_ZylFindCapabilityInConfigImage(const uint8_t *image, uint8_t id, uint32_t *offset) {
  // The image must hold at least 256 bytes, since a pointer byte may lead anywhere in that range.
  // Unlike the walk over the window, this search first requires the status register to announce a
  // capability list.
  if (image == nullptr || id == 0 || (Read16(image + kZylPciStatus) & kZylPciStatusCapabilityList) == 0) return nullptr;
  uint8_t pointer = image[kZylPciCapabilityPointer];
  for (uint32_t hop = 0; hop < kMaxCapabilityHops && pointer != 0 && pointer != 0xFF; ++hop) {
    if (image[pointer] == id) {
      if (offset != nullptr) *offset = pointer;
      return image + pointer;
    }
    // The byte after the id is the next pointer; the mask keeps the index within the 256 bytes.
    pointer = image[(pointer + 1) & 0xFF];
  }
  return nullptr;
}

bool ZylIsMultiFunctionDevice(const ZylDeviceLocation *location) {
  // A function whose header cannot be read is reported as single-function.
  uint32_t dword = 0;
  return ZylReadPciExConfigDword(location, kZylPciHeaderTypeDword, &dword) == 0 &&
         (dword & kZylPciHeaderDwordMultiFunction) != 0;
}

ZYL_STATUS ZylCheckPciExpressCapability(const ZylDeviceLocation *location) {
  return ZylWalkPciCapabilityList(location, kZylPciExpressCapability, nullptr);
}

// ------------------------------------------------------------ bridges
ZYL_STATUS ZylFindVirtualBridgeAssociatedWithTheSlot(const ZylDeviceLocation *location, uint32_t *packed) {
  // Finds the bridge whose secondary bus is the bus of the location, searching from that bus down
  // to bus 0 and taking the first match. The packed argument is both input and output: its top
  // byte survives and the bits below are replaced with the bridge's position, so the caller must
  // set it beforehand.
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylFindVirtualBridgeAssociatedWithTheSlot \n");
  ZYL_STATUS missing = ZylStatusNotValidPciSlot();
  if (location == nullptr || packed == nullptr) return kZylInvalidParameter;
  uint8_t slotBus = ZylLocationBus(location);
  for (int bus = slotBus; bus >= 0; --bus)
    for (uint8_t device = 0; device < 32; ++device)
      for (uint8_t function = 0; function < 8; ++function) {
        ZylDeviceLocation candidate = Located((uint8_t)bus, device, function);
        // A failed read leaves zeros, which name no bridge.
        uint32_t header[kZylPciHeaderDwords];
        ZylReadPciExConfigDwords(&candidate, header, kZylPciHeaderDwords);
        // All ones in either half of the id dword means that nothing answers at this position. All
        // eight functions are probed whatever function 0 reports.
        if ((header[0] & 0xFFFF) == 0xFFFF || (header[0] >> 16) == 0xFFFF) continue;
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(header);
        // The mask drops the multi-function flag, which shares the header type byte, so a bridge
        // in a multi-function device is recognised too. The secondary bus is read only once the
        // header is known to have the bridge layout, as other layouts use that byte differently.
        if ((bytes[kZylPciHeaderType] & kZylPciHeaderLayoutMask) != kZylPciHeaderLayoutBridge ||
            bytes[kZylPciSecondaryBus] != slotBus)
          continue;
        ZylMaskedDebugPrint(kTrace, "The Viryual Bridge  Bus %x, Dev %x and Function %x\n", bus, device, function);
        *packed = (*packed & 0xFF000000u) | ZylPackLocation(0, (uint32_t)bus, device, function);
        return 0;
      }
  return missing;
}

// Searches the listed PCI I/O instances for a PCI Express bridge whose secondary bus is the bus of
// the location. The result is the PCI I/O location from the list, so callers that need the window
// apply PlainOf to it. It is written only on success.
ZYL_STATUS ZylFindUpstreamBridge(const ZylDeviceLocation *location, ZylDeviceLocation *bridge) {
  ZYL_STATUS status = ZylStatusInvalidPciSlot();
  if (location == nullptr || bridge == nullptr) return kZylInvalidParameter;
  uint32_t count = ZylGetPciDeviceCount();
  if (count == 0) return status;
  ZylDeviceLocation *list =
      static_cast<ZylDeviceLocation *>(ZylAllocateMemory(count * sizeof(ZylDeviceLocation), __FILE__, __LINE__));
  if (list == nullptr) return ZylStatusAllocationFailed();
  uint32_t listed = count;
  // A failed listing counts as an empty one, so the loop is skipped and the invalid-slot status is
  // returned after the list is freed.
  if (ZylGetPciDeviceLocations(list, &listed) != 0) listed = 0;
  // More functions may have appeared since they were counted; the list
  // holds only as many as there was room for.
  if (listed < count) count = listed;
  uint32_t header[kStandardDwords];
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(header);
  for (uint32_t i = 0; i < count; ++i) {
    // A function is not its own bridge.
    if (!ZylIsPciIoLocation(&list[i]) || SameFunction(&list[i], location)) continue;
    // The whole standard space is read in one go, because both the class in dword 2 and the
    // secondary bus below come from it. A bridge that cannot be read is passed over and does not
    // end the search.
    if (ZylReadPciConfigSpace(&list[i], header, kStandardDwords) != 0) continue;
    // The base class is the top byte of dword 2: a dword of 0x06040001 gives 0x06, a bridge.
    if (ZylWalkPciCapabilityList(&list[i], kZylPciExpressCapability, nullptr) != 0 ||
        (header[2] >> 24) != kBridgeClass)
      continue;
    ZylMaskedDebugPrint(kTrace, "%d.%d.%d has PCI Express Capability\n", ZylLocationBus(&list[i]),
                        ZylLocationDevice(&list[i]), ZylLocationFunction(&list[i]));
    // Only the bridge directly above the bus matches. Callers that need one further up call again
    // with the bridge they were given.
    if (bytes[kZylPciSecondaryBus] == ZylLocationBus(location)) {
      *bridge = list[i];
      status = 0;
      break;
    }
  }
  ZylFreeMemory(list, __FILE__, __LINE__);
  return status;
}

ZYL_STATUS ZylGetPciExpCapRegSetOfVBridge(const ZylDeviceLocation *location, uint8_t skipCheck, uint8_t *block,
                                          uint32_t *bridge, uint32_t *capability) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylGetPciExpCapRegSetOfVBridge \n");
  if (location == nullptr || block == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = 0;
  // A non-zero skipCheck leaves out the test of the function itself, so the slot can be queried
  // even when no card answers in it.
  if (skipCheck == 0) {
    status = ZylWalkPciCapabilityList(location, kZylPciExpressCapability, nullptr);
    if (status != 0) {
      ZylMaskedDebugPrint(kTrace, "Adapter at %d.%d.%d not PCI Express Capable\n", ZylLocationBus(location),
                          ZylLocationDevice(location), ZylLocationFunction(location));
      return status;
    }
  }
  uint32_t packed = location->Packed;
  status = ZylFindVirtualBridgeAssociatedWithTheSlot(location, &packed);
  if (status != 0) {
    ZylMaskedDebugPrint(kTrace, "Could not find Virtual Bridge associated with slot\n");
    return status;
  }
  // The bridge is reported before its capability is looked up, so this output may be set although
  // the call goes on to fail.
  if (bridge != nullptr) *bridge = packed;
  ZylDeviceLocation bridgeLocation = {};
  bridgeLocation.Packed = packed & 0xFFFF;
  uint32_t offset = 0;
  // Without the capability there is no slot block: the header would be taken
  // for it, and slot control written over the bridge's bus numbers.
  status = ZylWalkPciCapabilityList(&bridgeLocation, kZylPciExpressCapability, &offset);
  if (status != 0) return status;
  // The block starts at the capability, so the kZylSlotBlock offsets count from there. To reach
  // the same register in configuration space, add the capability's offset.
  status = ZylReadPciExConfigBlock(&bridgeLocation, offset, kZylSlotBlockSize, block);
  if (capability != nullptr) *capability = offset;
  return status;
}

// ------------------------------------------------------------ slot registers
namespace {

// The slot as its bridge sees it: where the bridge is, the offset of its PCI Express capability
// and a copy of the registers from that offset on. The copy is a snapshot and does not follow
// later changes in the hardware.
struct Slot {
  ZylDeviceLocation bridge;
  uint32_t capability;
  uint8_t block[kZylSlotBlockSize];
};

// The slot block of the function's virtual bridge.
ZYL_STATUS ReadSlot(const ZylDeviceLocation *location, Slot *slot) {
  // The check of the function is skipped so that an empty slot can be read. After a failure the
  // other fields hold nothing usable, so callers must test the status first.
  uint32_t packed = 0;
  ZYL_STATUS status = ZylGetPciExpCapRegSetOfVBridge(location, 1, slot->block, &packed, &slot->capability);
  slot->bridge = {};
  slot->bridge.Packed = packed & 0xFFFF;
  return status;
}

uint32_t SlotCapabilities(const uint8_t *block) { return Read32(block + kZylSlotBlockSlotCapabilities); }
uint16_t SlotControl(const uint8_t *block) { return Read16(block + kZylSlotBlockSlotControl); }

// Only the slot control register is written: writing the status registers
// beside it back would clear the events they hold.
ZYL_STATUS WriteSlotControl(const ZylDeviceLocation *bridge, uint32_t capability, uint8_t *block, uint16_t control) {
  // The local copy is updated along with the register. The value replaces all 16 bits, so callers
  // build it from the current control word and change only the bits they mean to.
  Write16(block + kZylSlotBlockSlotControl, control);
  return ZylWritePciExConfig16(bridge, capability + kZylSlotBlockSlotControl, control);
}

}  // namespace

bool ZylIsCardPresent(const ZylDeviceLocation *location) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylIsCardPresent \n");
  Slot slot;
  // Any failure to reach the slot is reported as no card.
  if (location == nullptr || ReadSlot(location, &slot) != 0) return false;
  return (Read16(slot.block + kZylSlotBlockSlotStatus) & kZylSlotPresenceDetect) != 0;
}

uint32_t ZylGetPhysicalSlotNumber(const ZylDeviceLocation *location) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylGetPhysicalSlotNumber \n");
  Slot slot;
  if (location == nullptr || ReadSlot(location, &slot) != 0) return 0xFFFFFFFFu;
  // The slot number is the top 13 bits of the slot capabilities: 0x00280000 gives 5. It cannot
  // exceed 0x1FFF, so the all-ones answer for failure is never mistaken for a slot.
  return SlotCapabilities(slot.block) >> 19;
}

bool ZylIsHotplugCapable(const ZylDeviceLocation *location, ZylDeviceLocation *bridge) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylIsHotplugCapable \n");
  if (location == nullptr) return false;
  ZylDeviceLocation current = *location;
  for (uint32_t climb = 0; climb < kMaxBridgeClimb; ++climb) {
    // Bus 0 has no bridge above it, so the climb ends there.
    if (ZylLocationBus(&current) == 0) return false;
    ZylDeviceLocation upstream = {};
    if (ZylFindUpstreamBridge(&current, &upstream) != 0) return false;
    // The caller's bridge is updated at every step of the climb, so it may have been written even
    // when the answer is false.
    if (bridge != nullptr) *bridge = upstream;
    Slot slot;
    if (ReadSlot(location, &slot) == 0 && (SlotCapabilities(slot.block) & kZylSlotHotPlugCapable) != 0) return true;
    current = upstream;
  }
  return false;
}

ZYL_STATUS ZylFlashSlotLeds(const ZylDeviceLocation *location) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylFlashSlotLeds \n");
  Slot slot;
  if (location == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ReadSlot(location, &slot);
  if (status != 0) return status;
  if ((SlotCapabilities(slot.block) & kZylSlotPowerIndicatorPresent) == 0) return ZylStatusNotImplemented();
  // The indicator field is cleared before a state is set, since OR-ing the blink code onto an old
  // value could select another state. The same cleared word serves for both writes.
  uint16_t control = SlotControl(slot.block) & ~kZylSlotPowerIndicatorMask;
  WriteSlotControl(&slot.bridge, slot.capability, slot.block, control | kZylSlotPowerIndicatorBlink);
  // The call blocks for ten seconds while the indicator blinks. It is then turned off, whatever
  // its state was before.
  ZylDelayMilliseconds(10000);
  WriteSlotControl(&slot.bridge, slot.capability, slot.block, control | kZylSlotPowerIndicatorOff);
  return 0;
}

ZYL_STATUS ZylFindHotplugSlot(const ZylDeviceLocation *location, ZylDeviceLocation *bridge, uint8_t *block,
                              uint32_t *capability, uint8_t store) {
  if (location == nullptr || bridge == nullptr || block == nullptr || capability == nullptr)
    return kZylInvalidParameter;
  // Climbs bridge by bridge until one has a hot-plug capable slot. With store set to 1, each
  // bridge passed is saved along with its configuration, the slot's own included, because those
  // behind the slot lose their registers with the power.
  ZYL_STATUS status = 0;
  ZylDeviceLocation current = *location;
  for (uint32_t climb = 0; climb < kMaxBridgeClimb; ++climb) {
    ZylDeviceLocation upstream = {};
    status = ZylFindUpstreamBridge(&current, &upstream);
    if (status != 0) break;
    if (store == 1) {
      // Room in the list is checked before the bridge is saved, so a climb that is too long fails
      // without writing past the array.
      if (ZylStoredBridgeList.Count >= kZylStoredBridges) {
        status = ZylStatusNotEnoughSpace();
        break;
      }
      // A bridge whose configuration could not be kept could not be brought
      // back after the power cycle.
      status = _ZylStoreConfigSpace(&upstream);
      if (status != 0) break;
      // The bridge nearest the function is appended first and the slot's own last. For a function
      // behind B, itself behind slot bridge A, the list reads B, A.
      ZylStoredBridgeList.Locations[ZylStoredBridgeList.Count++] = upstream;
    }
    // The climb moves on before the capability is examined, so the `continue` below resumes from
    // this bridge and does not find it again.
    current = upstream;
    uint32_t offset = 0;
    if (ZylWalkPciCapabilityList(&upstream, kZylPciExpressCapability, &offset) != 0) continue;
    status = ZylReadPciExConfigBlock(&upstream, offset, kZylSlotBlockSize, block);
    if (status != 0) break;
    if ((SlotCapabilities(block) & kZylSlotHotPlugCapable) != 0) {
      *bridge = upstream;
      *capability = offset;
      return 0;
    }
  }
  // A failed search empties the list even when nothing was to be stored, so a partial climb is
  // never restored later. ZylPowerOnSlot has to preserve the count around its own search for this
  // reason.
  ZylStoredBridgeList.Count = 0;
  // The status can still be 0 here if the climb limit was reached without a hot-plug slot; that is
  // reported as a missing capability.
  return status != 0 ? status : CapabilityNotFound();
}

ZYL_STATUS ZylInitHotPlug(const ZylDeviceLocation *bridge) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylInitHotPlug \n");
  if (bridge == nullptr) return kZylInvalidParameter;
  uint32_t offset = 0;
  ZYL_STATUS status = ZylWalkPciCapabilityList(bridge, kZylPciExpressCapability, &offset);
  if (status != 0) return status;
  uint8_t block[kZylSlotBlockSize];
  status = ZylReadPciExConfigBlock(bridge, offset, kZylSlotBlockSize, block);
  if (status != 0) return status;
  // Masks the slot's hot-plug interrupt, so that the power change that follows does not raise one.
  // The half second gives the bridge time to take the new setting.
  WriteSlotControl(bridge, offset, block, SlotControl(block) & ~kZylSlotHotPlugInterruptEnable);
  ZylDelayMilliseconds(500);
  return 0;
}

ZYL_STATUS ZylPowerOffSlot(const ZylDeviceLocation *location, uint8_t store) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylPowerOffSlot \n");
  ZylDeviceLocation bridge = {};
  uint8_t block[kZylSlotBlockSize];
  uint32_t offset = 0;
  // The search comes first because, with store set to 1, it also saves the bridges, and that is
  // possible only while the slot still has power.
  ZYL_STATUS status = ZylFindHotplugSlot(location, &bridge, block, &offset, store);
  if (status != 0) return status;
  ZylMaskedDebugPrint(kTrace, "we need to turn off hotplug interrupt, since the card is hotplug capable\n");
  status = ZylInitHotPlug(&bridge);
  if (status != 0) return status;
  ZylMaskedDebugPrint(kTrace, "Found Virtual bridge\n");
  // Without a power controller the power bit would switch nothing, so the call stops before
  // writing it. The hot-plug interrupt is already masked by then and remains so.
  if ((SlotCapabilities(block) & kZylSlotPowerControllerPresent) == 0) {
    ZylMaskedDebugPrint(kTrace, "The slot doesnot have Power controller present, cannot switch off power\n");
    return ZylStatusNotImplemented();
  }
  // The block as the hot-plug set-up left it.
  ZylReadPciExConfigBlock(&bridge, offset, kZylSlotBlockSize, block);
  uint16_t control = SlotControl(block);
  ZylMaskedDebugPrint(kTrace, (control & kZylSlotPowerOff) ? "power is already off\n" : "power is on!!!!!\n");
  // The bit has inverted sense: set removes power, clear applies it. It is written even if the
  // slot was already off.
  WriteSlotControl(&bridge, offset, block, control | kZylSlotPowerOff);
  ZylMaskedDebugPrint(kTrace, "Wrote 1 to turn off power\n");
  ZylDelayMilliseconds(200);
  // The register is read back after the wait, and success is reported only if the bit is seen set.
  status = ZylReadPciExConfigBlock(&bridge, offset, kZylSlotBlockSize, block);
  if (status != 0) return status;
  if ((SlotControl(block) & kZylSlotPowerOff) == 0) {
    ZylMaskedDebugPrint(kTrace, "power is still on!!!!!\n");
    return ZylStatusNotImplemented();
  }
  return 0;
}

ZYL_STATUS ZylPowerOnSlot(const ZylDeviceLocation *location, uint8_t restore) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylPowerOnSlot \n");
  ZylDeviceLocation bridge = {};
  uint8_t block[kZylSlotBlockSize];
  uint32_t offset = 0;
  // The search must not touch the list of bridges stored at power-off.
  uint32_t stored = ZylStoredBridgeList.Count;
  ZYL_STATUS status = ZylFindHotplugSlot(location, &bridge, block, &offset, 0);
  // A failed search has just emptied the list. Putting the count back makes the stored entries
  // valid again, since the entries themselves were not erased.
  ZylStoredBridgeList.Count = stored;
  if (status != 0 && stored > 0) {
    // Bridges inside the slot are gone while it has no power; the last one
    // stored at power-off is the slot's own.
    bridge = ZylStoredBridgeList.Locations[stored - 1];
    // The failed search did not supply the capability's offset, so it is looked up again on the
    // stored bridge before the slot block is read.
    status = ZylWalkPciCapabilityList(&bridge, kZylPciExpressCapability, &offset);
    if (status == 0) status = ZylReadPciExConfigBlock(&bridge, offset, kZylSlotBlockSize, block);
  }
  if (status != 0) return status;
  WriteSlotControl(&bridge, offset, block, SlotControl(block) & ~kZylSlotPowerOff);
  // A full second passes before the slot is read again, and before anything behind it is written.
  ZylDelayMilliseconds(1000);
  ZylMaskedDebugPrint(kTrace, "Wrote 0 to turn on power\n");
  status = ZylReadPciExConfigBlock(&bridge, offset, kZylSlotBlockSize, block);
  if (status != 0) return status;
  if (SlotControl(block) & kZylSlotPowerOff) {
    ZylMaskedDebugPrint(kTrace, "power is still off!!!!!\n");
    return ZylStatusNotImplemented();
  }
  ZylMaskedDebugPrint(kTrace, "power is back and on\n");
  // With any other value the stored bridges and their images stay in place.
  if (restore != 1) return 0;
  // Bridges are restored from the end of the list, the slot's own first, because a bridge must
  // have its bus numbers back before the one behind it can be reached. With B, A stored, A is
  // written before B.
  while (ZylStoredBridgeList.Count > 0) {
    const ZylDeviceLocation &last = ZylStoredBridgeList.Locations[ZylStoredBridgeList.Count - 1];
    status = _ZylRestoreConfigSpace(&last);
    ZylMaskedDebugPrint(kTrace, "Status from restore config space %d\n", (int)status);
    if (status != 0) break;
    ZylDelayMilliseconds(1000);
    // An entry is dropped only after it was restored, so on failure this bridge and those still
    // waiting behind it stay in the list.
    --ZylStoredBridgeList.Count;
  }
  return status;
}

// ------------------------------------------------------------ configuration store
static bool CellFree(const ZylPciExpConfigCell &cell) { return Read32(cell.Image) == 0; }

// The cell that holds the function's image; -1 when none does.
static int32_t FindStored(const ZylDeviceLocation *location) {
  // Free cells must be skipped before the comparison: their zeroed location would otherwise match
  // bus 0, device 0, function 0.
  for (uint32_t i = 0; i < kZylPciExpConfigCells; ++i)
    if (!CellFree(PciExpConfigStore[i]) && SameFunction(&PciExpConfigStore[i].Location, location)) return (int32_t)i;
  return -1;
}

int32_t ZylFindStorageForConfigSpace(const ZylDeviceLocation *location, uint8_t *isNew) {
  ZylMaskedDebugPrint(kTrace, " FUNC: ZylFindStorageForConfigSpace \n");
  if (location == nullptr) return -1;
  // An existing cell is preferred, so storing a function again replaces its image and does not use
  // up a second cell.
  int32_t index = FindStored(location);
  if (index >= 0) {
    ZylMaskedDebugPrint(kTrace, "found a match in PciExpConfigStore\n");
    if (isNew != nullptr) *isNew = 0;
  } else {
    ZylMaskedDebugPrint(kTrace, "Now we will try to find an empty spot in PciExpConfigStore\n");
    // Takes the first free cell but does not reserve it: it stays free until an image is written
    // there. When the store is full the answer is -1 and isNew is left untouched.
    for (uint32_t i = 0; i < kZylPciExpConfigCells && index < 0; ++i)
      if (CellFree(PciExpConfigStore[i])) index = (int32_t)i;
    if (index >= 0 && isNew != nullptr) *isNew = 1;
  }
  ZylMaskedDebugPrint(kTrace, "Index at the end of ZylfindStorageForConfigSpace %d\n", (int)index);
  return index;
}

static ZYL_STATUS StoreFunction(const ZylDeviceLocation *location) {
  int32_t index = ZylFindStorageForConfigSpace(location, nullptr);
  ZylMaskedDebugPrint(kTrace, "Index returned from ZylFindStorageForConfigSpace %d\n", (int)index);
  if (index < 0) return ZylStatusNotEnoughSpace();
  // Read aside first: a failed read leaves an earlier good copy in place.
  static uint32_t image[kZylExtendedConfigDwords];
  // The image buffer is static and shared by all calls, so two stores must not overlap.
  ZYL_STATUS status = ZylReadPciExConfigDwords(location, image, kZylExtendedConfigDwords);
  if (status == 0) {
    ZylPciExpConfigCell &cell = PciExpConfigStore[index];
    memcpy(cell.Image, image, sizeof cell.Image);
    // The location is recorded together with the image, so FindStored can match the cell from here
    // on.
    cell.Location = *location;
  }
  ZylMaskedDebugPrint(kTrace, "Status returned from zylgetPciExdevInfo %d\n", (int)status);
  return status;
}

ZYL_STATUS _ZylStoreConfigSpace(const ZylDeviceLocation *location) {
  ZYL_STATUS status = ZylStatusNotEnoughSpace();
  ZylMaskedDebugPrint(kTrace, " FUNC: _ZylStoreConfigSpace \n");
  if (location == nullptr) return kZylInvalidParameter;
  ZylDeviceLocation plain = PlainOf(location);
  // A single-function device needs one image. Otherwise all functions of the device are stored,
  // whichever one was named, since they lose their registers together.
  if (!ZylIsMultiFunctionDevice(&plain)) return StoreFunction(&plain);
  ZylMaskedDebugPrint(kTrace, "Multiport adapter\n");
  // A function that could not be kept fails the device, whatever the
  // functions after it do.
  ZYL_STATUS failure = 0;
  bool stored = false;
  for (uint8_t function = 0; function < 8; ++function) {
    ZylDeviceLocation each = Located(ZylLocationBus(&plain), ZylLocationDevice(&plain), function);
    uint32_t id = 0;
    ZYL_STATUS read = ZylReadPciExConfigDword(&each, kZylPciIdDword, &id);
    if (read != 0) {
      if (failure == 0) failure = read;
      continue;
    }
    // All ones means that the function is not implemented; that is normal and not an error.
    if (id == 0xFFFFFFFFu) continue;
    ZylMaskedDebugPrint(kTrace, "Function %d is implemented\n", function);
    ZYL_STATUS one = StoreFunction(&each);
    if (one != 0 && failure == 0) failure = one;
    stored = true;
  }
  // The first failure wins, and success needs at least one function stored. If none was found, the
  // not-enough-space status set at the start is returned.
  return failure != 0 || stored ? failure : status;
}

static ZYL_STATUS WriteBack(const ZylPciExpConfigCell &cell) {
  ZylMaskedDebugPrint(kTrace, "about to write vendor id %x%x, device id %x%x\n", cell.Image[0], cell.Image[1],
                      cell.Image[2], cell.Image[3]);
  // The whole extended space is written from offset 0 to the location kept in the cell, not to one
  // given by the caller.
  return ZylWritePciExConfigBlock(&cell.Location, 0, kZylExtendedConfigBytes, cell.Image);
}

ZYL_STATUS _ZylRestoreConfigSpace(const ZylDeviceLocation *location) {
  ZylMaskedDebugPrint(kTrace, " FUNC: _ZylRestoreConfigSpace \n");
  if (location == nullptr) return kZylInvalidParameter;
  ZylDeviceLocation plain = PlainOf(location);
  // Only the named function must have an image. For the others in the device a missing one is
  // tolerated below.
  int32_t index = FindStored(&plain);
  if (index < 0) {
    ZylMaskedDebugPrint(kTrace, "The Config space is missing in the store, cannot be restored\n");
    return ZylStatusAdapterHandleInvalid();
  }
  ZYL_STATUS status = WriteBack(PciExpConfigStore[index]);
  // The image just written back tells whether the device has other functions.
  if ((Read32(PciExpConfigStore[index].Image + kZylPciHeaderTypeDword * 4) & kZylPciHeaderDwordMultiFunction) == 0)
    return status;
  ZylMaskedDebugPrint(kTrace, "Multiport device, need to write back config for all other functions !!\n");
  for (uint8_t function = 0; function < 8; ++function) {
    if (function == ZylLocationFunction(&plain)) {
      ZylMaskedDebugPrint(kTrace, "skipping the original function this time");
      continue;
    }
    ZylDeviceLocation each = Located(ZylLocationBus(&plain), ZylLocationDevice(&plain), function);
    int32_t other = FindStored(&each);
    // A function without a stored image was not present when the device was saved, or was never
    // saved, so it is passed over without an error.
    if (other < 0) continue;
    // The first failure stands: a later good write does not hide it.
    ZYL_STATUS written = WriteBack(PciExpConfigStore[other]);
    if (status == 0) status = written;
  }
  return status;
}

// ------------------------------------------------------------ maximum payload
// The device control register and where it is, from a function's header.
static ZYL_STATUS DeviceControlOf(const ZylDeviceLocation *location, uint32_t *offset, uint16_t *control,
                                  const char *readError, const char *capabilityError) {
  static uint8_t image[kZylExtendedConfigBytes];
  // The buffer is static and only its first 256 bytes are read below. Clearing it means that a
  // register lying past them, behind a capability near the end, reads as 0 and not as data from an
  // earlier call.
  memset(image, 0, sizeof(image));
  ZYL_STATUS status = ZylReadPciExConfigDwords(location, reinterpret_cast<uint32_t *>(image), kStandardDwords);
  if (status != 0) {
    ZylMaskedDebugPrint(kTrace, "%s", readError);
    return status;
  }
  uint32_t capability = 0;
  // The capability is searched for in the image just read, so the register value and its offset
  // come from the same snapshot.
  if (_ZylFindCapabilityInConfigImage(image, kZylPciExpressCapability, &capability) == nullptr) {
    ZylMaskedDebugPrint(kTrace, "%s", capabilityError);
    return CapabilityNotFound();
  }
  *offset = capability + kZylSlotBlockDeviceControl;
  *control = Read16(image + *offset);
  return 0;
}

// Brings the function and the bridge above it to the same maximum payload size by lowering the
// larger setting. One side must not send packets bigger than the other accepts.
ZYL_STATUS ZylInitializePciExpress(const ZylDeviceLocation *location) {
  if (location == nullptr) return kZylInvalidParameter;
  ZylDeviceLocation bridge = {};
  ZYL_STATUS status = ZylFindUpstreamBridge(location, &bridge);
  if (status != 0) return status;
  // Both are reduced to plain locations so that the reads and writes go through the extended
  // window.
  ZylDeviceLocation function = PlainOf(location), above = PlainOf(&bridge);
  uint32_t functionOffset = 0, bridgeOffset = 0;
  uint16_t functionControl = 0, bridgeControl = 0;
  status = DeviceControlOf(&function, &functionOffset, &functionControl,
                           "PCIe Init Error: cannot get PCI device information\n",
                           "PCIe Init Error: cannot get PCI capability structure\n");
  // A side without the PCI Express capability has no payload setting to match, so that counts as
  // success; other failures are passed on.
  if (status != 0) return status == CapabilityNotFound() ? 0 : status;
  status = DeviceControlOf(&above, &bridgeOffset, &bridgeControl, "PCIe Init Error: cannot get Bridge device information\n",
                           "PCIe Init Error: cannot get Bridge capability structure\n");
  if (status != 0) return status == CapabilityNotFound() ? 0 : status;
  // The fields are compared in place, unshifted, which works because both sit at the same bits and
  // a larger code means a larger payload. If the function is set to 512 bytes and the bridge to
  // 256, the function is lowered to 256.
  uint16_t functionPayload = functionControl & kZylMaxPayloadMask, bridgePayload = bridgeControl & kZylMaxPayloadMask;
  // Only the device control register is written; the status register
  // beside it holds write-one-to-clear bits.
  if (bridgePayload < functionPayload)
    return ZylWritePciExConfig16(&function, functionOffset,
                                 (uint16_t)((functionControl & ~kZylMaxPayloadMask) | bridgePayload));
  if (functionPayload < bridgePayload)
    return ZylWritePciExConfig16(&above, bridgeOffset, (uint16_t)((bridgeControl & ~kZylMaxPayloadMask) | functionPayload));
  return 0;
}

// ------------------------------------------------------------ bus scans over the window
namespace {

// Calls visit for every function present, bus 0 to 255; stops when visit
// answers false. A read that fails leaves its dword 0: no function there,
// and the walk goes on.
template <typename Visit>
void WalkFunctions(Visit visit) {
  // The counter is wider than a bus number: an 8-bit one would wrap from 255 to 0 and the loop
  // would not end.
  for (uint32_t bus = 0; bus < 256; ++bus)
    for (uint8_t device = 0; device < 32; ++device) {
      ZylDeviceLocation zero = Located((uint8_t)bus, device, 0);
      uint32_t id = 0;
      ZylReadPciExConfigDword(&zero, kZylPciIdDword, &id);
      // A device that does not answer at function 0 is skipped whole, as PCI requires function 0
      // to exist.
      if (id == 0xFFFFFFFFu || id == 0) continue;
      if (!visit(zero)) return;
      uint32_t dword3 = 0;
      ZylReadPciExConfigDword(&zero, kZylPciHeaderTypeDword, &dword3);
      // Functions 1 to 7 are probed only if function 0 sets the multi-function flag. A
      // single-function device may answer at every function number and would be counted eight
      // times.
      if ((dword3 & kZylPciHeaderDwordMultiFunction) == 0) continue;
      for (uint8_t function = 1; function < 8; ++function) {
        ZylDeviceLocation each = Located((uint8_t)bus, device, function);
        // The id is cleared before each read, so a failed one is not taken for the previous
        // function's id.
        id = 0;
        ZylReadPciExConfigDword(&each, kZylPciIdDword, &id);
        if (id == 0xFFFFFFFFu || id == 0) continue;
        if (!visit(each)) return;
      }
    }
}

}  // namespace

uint16_t ZylCountPciFunctionsExpress(void) {
  uint16_t count = 0;
  WalkFunctions([&](const ZylDeviceLocation &) {
    ++count;
    // Answering true keeps the walk going to the last bus, so the count covers every function
    // found.
    return true;
  });
  return count;
}

ZYL_STATUS ZylEnumeratePciFunctionsExpress(ZylDeviceLocation *locations, uint16_t *count) {
  if (locations == nullptr || count == nullptr) return kZylInvalidParameter;
  uint16_t capacity = *count, written = 0;
  WalkFunctions([&](const ZylDeviceLocation &found) {
    // This matters for a capacity of 0, where the first function found must end the walk without
    // being written.
    if (written >= capacity) return false;
    // Only the packed position is copied; the rest of the entry keeps what the caller had there.
    memcpy(&locations[written++], &found.Packed, sizeof(found.Packed));
    // Stops as soon as the array is full, which spares reading the remaining buses. A returned
    // count equal to the capacity may therefore mean that more functions exist.
    return written < capacity;
  });
  *count = written;
  return 0;
}

ZYL_STATUS ZylScanPciBusExpress(ZylDeviceLocation *locations, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = 0;
  // An empty result is retried up to five times with no delay between; the first scan that finds
  // something ends the loop.
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint32_t found = 0;
    if (locations != nullptr) {
      uint16_t capacity = (uint16_t)*count;
      status = ZylEnumeratePciFunctionsExpress(locations, &capacity);
      found = capacity;
    } else {
      *count = ZylCountPciFunctionsExpress();
      found = *count;
      // Without an array the call only reports how many entries are needed, so it answers
      // not-enough-space even when the count succeeded.
      status = ZylStatusNotEnoughSpace();
    }
    if (found != 0) break;
    ZylMaskedDebugPrint(kTrace, "Reattempting scan of PCI bus - no devices were located.\n");
  }
  return status;
}
