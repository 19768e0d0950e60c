// PCI discovery: PCI I/O instances as locations, device information records,
// the device-id override table and the bus scans over configuration space.
#include "src/hwbus_i.h"

#include <string.h>

#include "src/efi/zylos.h"
#include "src/zylpci.h"

namespace {

// Finds PCI functions in two ways and turns them into device records. The listing functions ask
// the firmware for PCI I/O handles and produce locations that carry a protocol pointer, while the
// bus scans probe configuration space and produce packed numbers. ZylGetDeviceInformation reads a
// location's header, decodes it into a record, and then applies any entry from the shared override
// table. The BAR lookups work on such a record, so it has to be built first.
constexpr uint16_t kMakerVendorId = 0x8086;
constexpr uint16_t kKeepVendorId = 0x1678;  // this family keeps its own vendor id
// A configuration read from a function that does not exist returns all ones.
constexpr uint32_t kAbsent = 0xFFFFFFFF;
constexpr uint32_t kDevicesPerBus = 32;
constexpr uint32_t kFunctionsPerDevice = 8;
constexpr uint32_t kScanAttempts = 5;
constexpr uint16_t kVirtualModuleCorla = 0;
constexpr uint16_t kVirtualModuleZorb = 3;
// Bits 23:16 of a packed number are zero in every location.
constexpr uint32_t kPackedReservedMask = 0x00FF0000;

// Cells fill from the front and are emptied together, so a search for a place can stop at the
// first free cell: no entry for the same function lies behind it.
struct ZylDeviceIdOverride {
  uint16_t DeviceId;  // 0: free
  ZylDeviceLocation Location;
};
ZylDeviceIdOverride DeviceIdOverrides[kZylDeviceIdOverrideCells];

// Leaves out the segment, so functions with equal numbers in two segments count as the same.
// SameFunctionAndSegment is the strict form.
bool SameFunction(const ZylDeviceLocation *a, const ZylDeviceLocation *b) {
  return ZylLocationBus(a) == ZylLocationBus(b) && ZylLocationDevice(a) == ZylLocationDevice(b) &&
         ZylLocationFunction(a) == ZylLocationFunction(b);
}
bool SameFunctionAndSegment(const ZylDeviceLocation *a, const ZylDeviceLocation *b) {
  return SameFunction(a, b) && ZylLocationSegment(a) == ZylLocationSegment(b);
}

// Bytes 12-15 of a real PCI I/O location are the top of a canonical
// pointer, never the virtual-function kind.
bool IsVirtualLocation(const ZylDeviceLocation *l) { return l->Virtual.Kind == kZylVirtualKind; }

// Lists the PCI I/O instances into a freshly allocated array; returns the
// number of entries written (0 when none or on failure).
uint32_t ListLocations(ZylDeviceLocation **list) {
  *list = nullptr;
  uint32_t count = ZylGetPciDeviceCount();
  if (count == 0) return 0;
  // The array belongs to the caller, who releases it with ZylFreeMemory. It starts out zeroed, so
  // an entry that the listing skips has no signature and fails ZylIsPciIoLocation.
  ZylDeviceLocation *array =
      (ZylDeviceLocation *)ZylAllocateMemory((uint32_t)(count * sizeof(ZylDeviceLocation)), __FILE__, __LINE__);
  if (array == nullptr) return 0;
  uint32_t found = count;
  if (ZylGetPciDeviceLocations(array, &found) != 0) {
    ZylFreeMemory(array, __FILE__, __LINE__);
    return 0;
  }
  *list = array;
  // The listing reports how many handles exist, which can exceed the earlier count if one appeared
  // in between. With 12 counted and 13 found, the array holds 12.
  return found < count ? found : count;
}

uint32_t ReadFunctionId(uint8_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  ZylDeviceLocation l = ZylMakePlainLocation(segment, bus, device, function);
  uint32_t dword = kAbsent;
  // A failed read counts as an absent function.
  if (_ZylReadPciConfig32Os(&l, kZylPciIdDword, &dword) != 0) return kAbsent;
  return dword;
}

// Function 0 carries the multi-function bit for the whole device. A failed read counts as a
// single-function device.
bool IsMultiFunction(uint8_t segment, uint32_t bus, uint32_t device) {
  ZylDeviceLocation l = ZylMakePlainLocation(segment, bus, device, 0);
  uint32_t dword = 0;
  return _ZylReadPciConfig32Os(&l, kZylPciHeaderTypeDword, &dword) == 0 &&
         (dword & kZylPciHeaderDwordMultiFunction) != 0;
}

// Walks every root bridge's buses; visit() returns false to stop the walk.
template <typename Visit>
void WalkFunctions(Visit visit) {
  uint64_t bridges = ZylGetRootBridgeCount();
  bool go = true;
  for (uint16_t i = 0; go && i < bridges; ++i) {
    // The selection follows the walk and is set to 0 at the end. The loops stop through the go
    // flag instead of returning, so an early stop reaches that reset too.
    ZylSetCurrentRootBridge(i);
    const ZylRootBridgeEntry *bridge = ZylGetRootBridge(i);
    // The segment number comes from the protocol, so a bridge without one cannot be walked.
    if (bridge == nullptr || bridge->Protocol == nullptr) continue;
    uint8_t segment = (uint8_t)bridge->Protocol->SegmentNumber;
    // The counter is wider than a bus number, so a range that ends at bus 255 terminates instead
    // of wrapping to 0.
    for (uint32_t bus = bridge->LowestBus; go && bus <= bridge->HighestBus && bus < 256; ++bus) {
      for (uint32_t device = 0; go && device < kDevicesPerBus; ++device) {
        // A PCI device must implement function 0, so when that is absent the other seven are not
        // probed.
        if (ReadFunctionId(segment, bus, device, 0) == kAbsent) continue;
        go = visit(segment, bus, device, 0u);
        // Some single-function devices answer on all eight function numbers; without this test
        // they would be visited more than once.
        if (!go || !IsMultiFunction(segment, bus, device)) continue;
        for (uint32_t function = 1; go && function < kFunctionsPerDevice; ++function)
          if (ReadFunctionId(segment, bus, device, function) != kAbsent) go = visit(segment, bus, device, function);
      }
    }
  }
  ZylSetCurrentRootBridge(0);
}

}  // namespace

// ------------------------------------------------------------ listing
ZYL_STATUS ZylGetPciIoLocations(ZylDeviceLocation *locations, uint32_t *count) {
  // Works in two calls: with null locations it stores the number of handles and reports not enough
  // space, then the caller passes an array with its capacity in count. On return count holds the
  // number of handles, which may be more than the entries written.
  if (count == nullptr) return kZylInvalidParameter;
  EFI_BOOT_SERVICES *bs = ZylGetBootServices();
  if (bs == nullptr) return ZylStatusInitializationFailed();
  UINTN handleCount = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status = bs->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &handleCount, &handles);
  // Just the low 32 bits are kept, which on 64-bit systems drops the firmware's error bit:
  // EFI_NOT_FOUND, 0x800000000000000E, becomes 0xE. The count is not changed.
  if (EFI_ERROR(status)) return (ZYL_STATUS)(status & 0xFFFFFFFF);
  if (locations == nullptr) {
    *count = (uint32_t)handleCount;
    bs->FreePool(handles);
    return ZylStatusNotEnoughSpace();
  }
  uint32_t capacity = *count;
  for (UINTN i = 0; i < handleCount && i < capacity; ++i) {
    void *interface = nullptr;
    // Opening with GET_PROTOCOL needs no matching CloseProtocol call.
    if (EFI_ERROR(bs->OpenProtocol(handles[i], &gEfiPciIoProtocolGuid, &interface, ZylGetImageHandle(), nullptr,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
        interface == nullptr)
      continue;
    EFI_PCI_IO_PROTOCOL *pciIo = (EFI_PCI_IO_PROTOCOL *)interface;
    UINTN segment = 0, bus = 0, device = 0, function = 0;
    // A handle that fails here leaves its array element as the caller had it, and later handles
    // keep their own index. Gaps are told apart by the missing signature.
    if (EFI_ERROR(pciIo->GetLocation(pciIo, &segment, &bus, &device, &function))) continue;
    ZylDeviceLocation &entry = locations[i];
    entry = ZylDeviceLocation{};
    entry.Packed = ZylPackLocation((uint32_t)segment, (uint32_t)bus, (uint32_t)device, (uint32_t)function);
    entry.Signature = kZylLocationSignature;
    entry.PciIo = pciIo;
  }
  *count = (uint32_t)handleCount;
  // LocateHandleBuffer allocates the handle array and leaves it to the caller to free.
  bs->FreePool(handles);
  // A list cut at the capacity says so.
  return handleCount > capacity ? ZylStatusNotEnoughSpace() : 0;
}

ZYL_STATUS ZylGetPciDeviceLocations(ZylDeviceLocation *locations, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylGetPciIoLocations(locations, count);
  // A nonzero count turns the status into success, so a size query or a list cut at the capacity
  // returns 0 here. To notice a cut list, compare the returned count with the capacity.
  if (status == 0 || *count != 0) return 0;
  return status;
}

ZYL_STATUS ZylGetPciDeviceLocationList(ZylDeviceLocation *locations, uint32_t *count) {
  return ZylGetPciDeviceLocations(locations, count);
}

uint32_t ZylGetPciDeviceCount(void) {
  EFI_BOOT_SERVICES *bs = ZylGetBootServices();
  if (bs == nullptr) return 0;
  // Counts handles, including those whose location cannot be read, so it is an upper limit for the
  // usable entries.
  UINTN handleCount = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &handleCount, &handles))) return 0;
  bs->FreePool(handles);
  return (uint32_t)handleCount;
}

// Turns a location that may hold nothing but a packed number into the listed one with its protocol
// pointer. Segment, bus, device and function must all match.
ZYL_STATUS ZylResolvePciLocation(const ZylDeviceLocation *location, ZylDeviceLocation *resolved) {
  if (location == nullptr || resolved == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylStatusNotValidPciSlot();
  // A device record (or anything else) whose first dword is no packed number
  // names no function.
  if (location->Packed & kPackedReservedMask) return status;
  ZylDeviceLocation *list = nullptr;
  uint32_t n = ListLocations(&list);
  for (uint32_t i = 0; i < n; ++i) {
    if (ZylIsPciIoLocation(&list[i]) && SameFunctionAndSegment(&list[i], location)) {
      *resolved = list[i];
      status = 0;
      break;
    }
  }
  // The list is null when nothing was found, which ZylFreeMemory accepts.
  ZylFreeMemory(list, __FILE__, __LINE__);
  return status;
}

ZYL_STATUS ZylFindDeviceLocationByIds(const PCI_DEVICE *header, ZylDeviceLocation *location) {
  if (header == nullptr || location == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylStatusNotValidPciSlot();
  ZylDeviceLocation *list = nullptr;
  uint32_t n = ListLocations(&list);
  for (uint32_t i = 0; i < n; ++i) {
    ZYL_DEVICE device;
    // The record already includes any override, so a function overridden to device id 0x1234 is
    // found under 0x1234 and not under its hardware id.
    if (ZylGetDeviceInformation(&list[i], &device) != 0) break;
    // All five ids must agree. Two identical cards cannot be told apart, and the first in the list
    // is returned.
    if (device.VendorId == header->VendorId && device.DeviceId == header->DeviceId &&
        device.SubsystemVendorId == header->SubsystemVendorId && device.SubsystemId == header->SubsystemId &&
        device.RevisionId == header->RevisionId) {
      *location = list[i];
      status = 0;
      break;
    }
  }
  ZylFreeMemory(list, __FILE__, __LINE__);
  return status;
}

ZYL_STATUS ZylGetDeviceLocationFromPciExpressSlot(uint32_t packed, ZylDeviceLocation *location) {
  if (location == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylStatusNotValidPciSlot();
  ZylDeviceLocation wanted = {};
  wanted.Packed = packed;
  ZylDeviceLocation *list = nullptr;
  uint32_t n = ListLocations(&list);
  for (uint32_t i = 0; i < n; ++i) {
    // The segment in the packed number is not compared; with equal numbers in several segments,
    // the first listed function wins.
    if (ZylIsPciIoLocation(&list[i]) && SameFunction(&list[i], &wanted)) {
      *location = list[i];
      status = 0;
      break;
    }
  }
  ZylFreeMemory(list, __FILE__, __LINE__);
  return status;
}

bool ZylIsPciIoLocation(const ZylDeviceLocation *location) {
  return location != nullptr && location->Signature == kZylLocationSignature;
}

// Compares the first eight bytes and ignores the protocol pointer behind them. Both arguments must
// point to at least that many bytes.
bool ZylIsSameLocation(const void *first, const void *second) {
  return first != nullptr && second != nullptr && memcmp(first, second, 8) == 0;
}

// ------------------------------------------------------------ device information
void ZylDecodeDeviceInformation(const uint32_t *header, const ZylDeviceLocation *location, ZYL_DEVICE *device) {
  PCI_DEVICE h;
  memcpy(&h, header, sizeof h);
  memset(device, 0, sizeof *device);
  // This first dword is what ZylIsValidDeviceInformation tests to recognize a record.
  device->Signature = kZylLocationSignature;
  device->VendorId = h.VendorId;
  device->DeviceId = h.DeviceId;
  device->SubsystemId = h.SubsystemId;
  device->SubsystemVendorId = h.SubsystemVendorId;
  device->RevisionId = h.RevisionId;
  device->Class = h.BaseClass;
  device->SubClass = h.SubClass;
  device->InterruptLine = h.InterruptLine;
  device->Flag = 1;
  memcpy(&device->Location, location, sizeof(ZylDeviceLocation));
  uint32_t used = 0;
  for (uint32_t i = 0; i < kZylMaxBars; ++i) {
    uint32_t bar = h.Bar[i];
    if (bar == 0) continue;
    ZylDeviceBar entry = {};
    // An I/O address starts at bit 2: clearing four bits would move a small
    // I/O window.
    if (bar & kZylPciBarIo) {
      entry.Type = kZylBarTypeIo;
      entry.Address = bar & kZylPciBarIoAddressMask;
    } else {
      entry.Type = kZylBarTypeMemory;
      entry.Address = bar & kZylPciBarMemoryAddressMask;
      bool wide = ((bar >> kZylPciBarMemoryTypeShift) & kZylPciBarMemoryTypeMask) == kZylPciBarMemoryType64;
      // A 64-bit BAR is joined with the next register when it starts at an even one. Skipping that
      // register keeps the high half from being decoded as a BAR of its own.
      // ZylGetMemoryBarAddress repeats this condition, and the two must stay the same.
      if (wide && i % 2 == 0 && i + 1 < kZylMaxBars) {
        entry.Address |= (uint64_t)h.Bar[i + 1] << 32;
        ++i;
      }
    }
    memcpy(&device->Bars[used++], &entry, sizeof entry);
  }
  device->BarCount = used;
}

// Reads through the location's protocol pointer, so a plain location without one is refused. A
// failed read is reported as an invalid parameter too.
ZYL_STATUS ZylBuildDeviceInformation(const ZylDeviceLocation *location, ZYL_DEVICE *device) {
  if (location == nullptr || device == nullptr || location->PciIo == nullptr) return kZylInvalidParameter;
  uint32_t header[kZylPciHeaderDwords] = {};
  EFI_PCI_IO_PROTOCOL *pciIo = location->PciIo;
  if (EFI_ERROR(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint32, 0, kZylPciHeaderDwords, header)))
    return kZylInvalidParameter;
  ZylDecodeDeviceInformation(header, location, device);
  return 0;
}

// Does not itself need a protocol pointer, and passes a read error on unchanged.
ZYL_STATUS ZylBuildDeviceInformationFromConfig(const ZylDeviceLocation *location, ZYL_DEVICE *device) {
  if (location == nullptr || device == nullptr) return kZylInvalidParameter;
  uint32_t header[kZylPciHeaderDwords] = {};
  ZYL_STATUS status = _ZylReadPciConfigSpace(location, header, kZylPciHeaderDwords);
  if (status != 0) return status;
  ZylDecodeDeviceInformation(header, location, device);
  return 0;
}

ZYL_STATUS ZylGetDeviceInformation(const ZylDeviceLocation *location, ZYL_DEVICE *device) {
  if (location == nullptr || device == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status;
  // Virtual functions have no PCI I/O instance behind them; the module named in the location fills
  // the record instead.
  if (IsVirtualLocation(location)) {
    if (location->Virtual.ModuleIndex == kVirtualModuleCorla)
      status = _ZylCorlaModuleGetVirtualDeviceInfo(*location, device);
    else if (location->Virtual.ModuleIndex == kVirtualModuleZorb)
      status = _ZylZorbModuleGetVirtualDeviceInfo(*location, device);
    else
      return kZylInvalidParameter;
  } else {
    status = ZylBuildDeviceInformation(location, device);
  }
  uint16_t id = 0;
  // Having no override is the normal case, so the lookup's own status is dropped and that of the
  // build is returned. Virtual functions can be overridden as well.
  if (ZylGetDeviceIdOverride(location, &id) == 0) {
    device->DeviceId = id;
    // The override replaces the vendor id too, except for the one family that keeps its own.
    if (device->VendorId != kKeepVendorId) device->VendorId = kMakerVendorId;
  }
  return status;
}

ZYL_STATUS _ZylReadDeviceConfigHeader(const ZYL_DEVICE *device, PCI_DEVICE *header) {
  ZylDeviceLocation location;
  memcpy(&location, &device->Location, sizeof location);
  uint32_t dwords[kZylPciHeaderDwords];
  ZYL_STATUS status = _ZylReadPciConfigSpace(&location, dwords, kZylPciHeaderDwords);
  memcpy(header, dwords, sizeof dwords);
  return status;
}

ZYL_STATUS ZylReadDeviceConfigHeader(const ZYL_DEVICE *device, PCI_DEVICE *header) {
  if (device == nullptr || header == nullptr || !ZylIsValidDeviceInformation(device)) return kZylInvalidParameter;
  return _ZylReadDeviceConfigHeader(device, header);
}

ZYL_STATUS ZylGetLocationFromDeviceInformation(const ZYL_DEVICE *device, ZylDeviceLocation *location) {
  if (device == nullptr || location == nullptr) return kZylInvalidParameter;
  if (!ZylIsValidDeviceInformation(device)) return ZylStatusNotValidPciSlot();
  memcpy(location, &device->Location, sizeof *location);
  return 0;
}

// Tests the first dword alone. This separates a record from a raw header, which starts with its
// vendor and device ids.
bool ZylIsValidDeviceInformation(const void *record) {
  if (record == nullptr) return false;
  uint32_t signature;
  memcpy(&signature, record, sizeof signature);
  return signature == kZylLocationSignature;
}

// The index counts entries of the wanted type: in a record with memory, I/O, memory, index 1 of
// the memory type picks the third entry. The result is 0 when there is no such entry.
uint64_t ZylGetDeviceBarAddress(const ZYL_DEVICE *device, uint32_t index, uint32_t type) {
  if (device == nullptr || !ZylIsValidDeviceInformation(device)) return 0;
  // The count is read from a record supplied by the caller, so it is capped at the size of the
  // array.
  uint32_t bars = device->BarCount < kZylMaxBars ? device->BarCount : kZylMaxBars;
  uint32_t seen = 0;
  for (uint32_t i = 0; i < bars; ++i) {
    ZylDeviceBar bar;
    memcpy(&bar, &device->Bars[i], sizeof bar);
    if (bar.Type != type) continue;
    if (seen == index) return bar.Address;
    ++seen;
  }
  return 0;
}

// Here index is a BAR register number, which the walk converts to a position among the record's
// memory entries. With a 64-bit memory BAR in registers 0 and 1, I/O in 2 and memory in 3, index 3
// becomes memory entry 1. Index 1 is a high half, so the walk steps over it and returns 0.
uint64_t ZylGetMemoryBarAddress(const ZylDeviceLocation *location, const ZYL_DEVICE *device, uint32_t index) {
  if (location == nullptr || index >= kZylMaxBars) return 0;
  // A virtual function takes its BARs from the record alone, so index counts its memory entries
  // directly.
  if (IsVirtualLocation(location)) return ZylGetDeviceBarAddress(device, index, kZylBarTypeMemory);
  // The registers before this one, read now, tell which memory entry of
  // the record is its: the record skipped those that read 0, as here.
  uint32_t entry = 0;
  for (uint32_t i = 0; i <= index; ++i) {
    uint32_t bar = 0;
    if (ZylReadPciConfig32(location, kZylPciBar0 / 4 + i, &bar) != 0) return 0;
    if (bar == 0 || (bar & kZylPciBarIo) != 0) {
      if (i == index) return 0;
      continue;
    }
    // The registers serve to find the entry; the address itself comes from the record, which must
    // therefore describe the same function.
    if (i == index) return ZylGetDeviceBarAddress(device, entry, kZylBarTypeMemory);
    ++entry;
    // A 64-bit BAR takes the next register as its high half: no BAR there.
    bool wide = ((bar >> kZylPciBarMemoryTypeShift) & kZylPciBarMemoryTypeMask) == kZylPciBarMemoryType64;
    if (wide && i % 2 == 0 && i + 1 < kZylMaxBars) ++i;
  }
  return 0;
}

uint64_t ZylGetRegisterBarAddress(const ZylDeviceLocation *location, const ZYL_DEVICE *device) {
  return ZylGetMemoryBarAddress(location, device, 0);
}

// ------------------------------------------------------------ device-id override
ZYL_STATUS ZylSetDeviceIdOverride(const ZylDeviceLocation *location, uint16_t deviceId, void *record) {
  // A device id of 0 marks a free cell and so cannot be stored as an override.
  if (location == nullptr || deviceId == 0) return kZylInvalidParameter;
  ZYL_STATUS status = ZylStatusNotEnoughSpace();
  ZylDeviceIdOverride *cell = nullptr;
  for (ZylDeviceIdOverride &c : DeviceIdOverrides) {
    // A second override for the same function replaces the first instead of taking another cell.
    if (c.DeviceId == 0 || SameFunctionAndSegment(&c.Location, location)) {
      cell = &c;
      break;
    }
  }
  if (cell == nullptr) return status;
  cell->DeviceId = deviceId;
  cell->Location = *location;
  // The optional record is changed along with the table, so a copy that the caller already holds
  // shows the new ids at once. It may be a device record or a raw header, told apart by the
  // signature.
  if (record != nullptr) {
    if (ZylIsValidDeviceInformation(record)) {
      ZYL_DEVICE *device = (ZYL_DEVICE *)record;
      device->DeviceId = deviceId;
      if (device->VendorId != kKeepVendorId) device->VendorId = kMakerVendorId;
    } else {
      PCI_DEVICE *header = (PCI_DEVICE *)record;
      header->DeviceId = deviceId;
      header->VendorId = kMakerVendorId;
    }
  }
  return 0;
}

ZYL_STATUS ZylGetDeviceIdOverride(const ZylDeviceLocation *location, uint16_t *deviceId) {
  if (location == nullptr || deviceId == nullptr) return kZylInvalidParameter;
  for (const ZylDeviceIdOverride &c : DeviceIdOverrides) {
    // The id is tested first because a free cell is all zeros and would match a location whose
    // first eight bytes are zero.
    if (c.DeviceId != 0 && ZylIsSameLocation(&c.Location, location)) {
      *deviceId = c.DeviceId;
      return 0;
    }
  }
  return ZylStatusNotValidPciSlot();
}

// Clearing the whole table keeps the cells free of holes, which ZylSetDeviceIdOverride relies on.
void ZylClearDeviceIdOverrides(void) { memset(DeviceIdOverrides, 0, sizeof DeviceIdOverrides); }

// ------------------------------------------------------------ bus scans
uint16_t ZylCountPciFunctions(void) {
  uint16_t count = 0;
  WalkFunctions([&](uint8_t, uint32_t, uint32_t, uint32_t) {
    ++count;
    return true;
  });
  return count;
}

ZYL_STATUS ZylEnumeratePciFunctions(ZylDeviceLocation *locations, uint16_t *count) {
  if (locations == nullptr || count == nullptr) return kZylInvalidParameter;
  uint16_t capacity = *count;
  uint16_t written = 0;
  // The visitor writes before it compares with the capacity, so an array without room must not
  // reach the walk.
  if (capacity == 0) return 0;
  WalkFunctions([&](uint8_t segment, uint32_t bus, uint32_t device, uint32_t function) {
    // Only the packed number is written; the other fields of the entry keep what the caller had in
    // them.
    locations[written++].Packed = ZylPackLocation(segment, bus, device, function);
    // Stops the walk as soon as the array is full, so a count equal to the capacity can mean that
    // more functions exist.
    return written < capacity;
  });
  *count = written;
  return 0;
}

// With null locations this is a size query: it stores the count and returns not enough space.
// Otherwise it fills the array. Either way an empty result is tried up to five times.
ZYL_STATUS ZylScanPciBus(ZylDeviceLocation *locations, uint32_t *count) {
  if (count == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = 0;
  for (uint32_t attempt = 0; attempt < kScanAttempts; ++attempt) {
    uint32_t found;
    if (locations != nullptr) {
      // The caller's count stays the capacity it gave.
      uint16_t capacity = (uint16_t)*count;
      status = ZylEnumeratePciFunctions(locations, &capacity);
      found = capacity;
    } else {
      found = ZylCountPciFunctions();
      *count = found;
      status = ZylStatusNotEnoughSpace();
    }
    // One function is enough to end the retries. After five empty passes the last status is
    // returned, so a result of 0 from a fill does not prove that a function was found.
    if (found != 0) break;
    ZylMaskedDebugPrint(kZylDebugPci, "Reattempting scan of PCI bus - no devices were located.\n");
  }
  return status;
}
