// PCI configuration space: the standard 256 bytes through the firmware's
// configuration services, the extended 4 KB through the PCI Express window,
// and the tool's classic-address routines and memory-mapped copies.
#include <string.h>

#include "platform/runtime/runtime.h"
#include "src/efi/zylos.h"
#include "src/hwbus_i.h"
#include "src/zylpci.h"

namespace {

constexpr uint8_t kPciXCapability = 7;
// 48 capabilities fill the 192 bytes after the header; a longer walk loops.
constexpr uint32_t kMaxCapabilityHops = 48;
constexpr uint32_t kHeaderBytes = 256;
// Low half of the ID dword that _ZylReadPciConfigSpace builds when a device ID override applies.
constexpr uint16_t kMakerVendorId = 0x8086;

// GetPciBusCount reads this register at bus 0, device 0, function 0 and takes the window length
// from bits 2:1.
constexpr uint32_t kWindowBaseRegister = 0x60;
constexpr uint32_t kWindowLengthShift = 1;
constexpr uint32_t kWindowLengthMask = 0x3;
constexpr uint32_t kDeviceScanBuses = 64;

// Packs the address the firmware's PCI services take: bus 31:24, device 23:16, function 15:8,
// register 7:0. Bus 2, device 3, function 1, register 0x10 gives 0x02030110. The segment has no
// field here, and a register above 0xFF wraps, so callers must bound it first.
uint64_t FirmwareAddress(const ZylDeviceLocation *l, uint32_t reg) {
  return (uint64_t)ZylLocationBus(l) << 24 | (uint64_t)ZylLocationDevice(l) << 16 |
         (uint64_t)ZylLocationFunction(l) << 8 | (uint64_t)(reg & 0xFF);
}

// Folds firmware errors into the layer's words. Anything not named here, including the
// EFI_NOT_READY that ConfigAccess starts with, becomes the "PCI Config is not available" word.
ZYL_STATUS MapFirmwareStatus(EFI_STATUS status) {
  if (status == EFI_SUCCESS) return 0;
  if (status == EFI_INVALID_PARAMETER) return kZylInvalidParameter;
  if (status == EFI_UNSUPPORTED) return ZylStatusInvalidPciSlot();
  return ZylStatusPciConfigUnavailable();
}

// One configuration access of 1, 2 or 4 bytes at a byte register.
ZYL_STATUS ConfigAccess(const ZylDeviceLocation *l, uint32_t reg, uint32_t size, bool write, void *buffer) {
  uint64_t address = FirmwareAddress(l, reg);
  // Stays in place when the needed protocol is missing, so that case returns an error instead of a
  // success with no access made.
  EFI_STATUS status = EFI_NOT_READY;
  // Older firmware is reached through the single Device I/O protocol, where the location's segment
  // plays no part.
  if (ZylGetFirmwareRevision() < kZylFirmwareRevision110) {
    EFI_DEVICE_IO_PROTOCOL *io = ZylGetDeviceIoProtocol();
    EFI_IO_WIDTH width = size == 1 ? IO_UINT8 : size == 2 ? IO_UINT16 : IO_UINT32;
    if (io != nullptr) status = write ? io->Pci.Write(io, width, address, 1, buffer) : io->Pci.Read(io, width, address, 1, buffer);
  } else {
    // The segment is expressed by the choice of root bridge. A segment that no bridge reports
    // yields index 0, so the access then goes to the first bridge.
    const ZylRootBridgeEntry *entry = ZylGetRootBridge(ZylFindRootBridgeBySegment(ZylLocationSegment(l)));
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *rb = entry != nullptr ? entry->Protocol : nullptr;
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width =
        size == 1 ? EfiPciWidthUint8 : size == 2 ? EfiPciWidthUint16 : EfiPciWidthUint32;
    if (rb != nullptr) status = write ? rb->Pci.Write(rb, width, address, 1, buffer) : rb->Pci.Read(rb, width, address, 1, buffer);
  }
  return MapFirmwareStatus(status);
}

// The value is a by-value parameter, so ConfigAccess gets the address of a local copy that lives
// for the whole call.
ZYL_STATUS WriteHalf(const ZylDeviceLocation *l, uint32_t reg, uint16_t value) {
  return ConfigAccess(l, reg, 2, true, &value);
}
ZYL_STATUS WriteByte(const ZylDeviceLocation *l, uint32_t reg, uint8_t value) {
  return ConfigAccess(l, reg, 1, true, &value);
}

uint16_t Get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// The window of one function, mapped for 4,096 bytes.
ZYL_STATUS MapWindow(const ZylDeviceLocation *l, uint64_t *window) {
  // The 64-bit form of the base lookup is used so that a window above 4 GB is reachable. A caller
  // that gets 0 back must pair it with UnmapWindow.
  uint64_t base = 0;
  ZYL_STATUS status = _ZylGetPciExBaseAddress64(l, &base);
  if (status != 0) return status;
  uint32_t length = kZylExtendedConfigBytes;
  return ZylMapPhysicalMemory(window, base, &length);
}
// Passes the window as both virtual and physical address, which holds because firmware runs
// identity-mapped. The length must match the one MapWindow asked for.
void UnmapWindow(uint64_t window) { ZylUnmapPhysicalMemory(window, window, kZylExtendedConfigBytes); }

void CopyIn(uint64_t address, uint8_t *buffer, uint32_t length) {
  // Dword accesses are used only if both the address and the length are multiples of 4; otherwise
  // the entire range goes byte by byte. At an aligned address, 8 bytes take two dword reads, but 6
  // bytes take six byte reads.
  bool whole = (address % 4) == 0 && (length % 4) == 0;
  for (uint32_t i = 0; i < length; i += whole ? 4 : 1) {
    if (whole) {
      uint32_t v = PhysRead32(address + i);
      // memcpy rather than a cast, because the caller's buffer need not be aligned for a dword.
      memcpy(buffer + i, &v, 4);
    } else {
      buffer[i] = PhysRead8(address + i);
    }
  }
}

// Chooses the access width as CopyIn does. The width matters more here, since an unaligned range
// reaches a register as up to four separate byte writes.
void CopyOut(uint64_t address, const uint8_t *buffer, uint32_t length) {
  bool whole = (address % 4) == 0 && (length % 4) == 0;
  for (uint32_t i = 0; i < length; i += whole ? 4 : 1) {
    if (whole) {
      uint32_t v;
      memcpy(&v, buffer + i, 4);
      PhysWrite32(address + i, v);
    } else {
      PhysWrite8(address + i, buffer[i]);
    }
  }
}

// Memory-mapped copy in units of 1, 2 or 4 bytes.
int32_t CopyUnits(uint32_t direction, uint64_t physical, uint64_t byteCount, uint32_t unit, void *buffer) {
  // A null buffer is refused only where something would be copied.
  if (direction > 1 || (buffer == nullptr && byteCount != 0) || byteCount > UINT32_MAX)
    return (int32_t)kZylInvalidParameter;
  // A zero byte count still goes through map and unmap, so its result is whatever the mapping
  // returns; the loop then does nothing.
  uint64_t mapped = 0;
  uint32_t length = (uint32_t)byteCount;
  ZYL_STATUS status = ZylMapPhysicalMemory(&mapped, physical, &length);
  if (status != 0) return (int32_t)status;
  uint8_t *bytes = (uint8_t *)buffer;
  // A unit is copied only if it fits whole, so the loop never passes byteCount. The Mmio routines
  // pass exact multiples of their unit, which leaves no tail.
  for (uint64_t i = 0; i + unit <= byteCount; i += unit) {
    uint64_t a = mapped + i;
    if (direction == 0) {
      if (unit == 4) {
        uint32_t v = PhysRead32(a);
        memcpy(bytes + i, &v, 4);
      } else if (unit == 2) {
        uint16_t v = PhysRead16(a);
        memcpy(bytes + i, &v, 2);
      } else {
        bytes[i] = PhysRead8(a);
      }
    } else {
      if (unit == 4) {
        uint32_t v;
        memcpy(&v, bytes + i, 4);
        PhysWrite32(a, v);
      } else if (unit == 2) {
        uint16_t v;
        memcpy(&v, bytes + i, 2);
        PhysWrite16(a, v);
      } else {
        PhysWrite8(a, bytes[i]);
      }
    }
  }
  ZylUnmapPhysicalMemory(mapped, physical, length);
  return 0;
}

// Splits a classic address into bus 23:16, device 15:11 and function 10:8: 0x80021910 is bus 2,
// device 3, function 1. The enable bit is dropped and the segment is 0, as the classic form cannot
// name another.
ZylDeviceLocation ClassicToLocation(uint32_t address) {
  return ZylMakePlainLocation(0, (address >> 16) & 0xFF, (address >> 11) & 0x1F, (address >> 8) & 0x7);
}

// Inverse of ClassicToLocation, with the register in 7:2. Each argument is cut to its field, so
// device 33 becomes 1, and register 0x12 is rounded down to 0x10.
uint32_t ClassicAddress(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg) {
  return kPciClassicEnable | (bus & 0xFF) << 16 | (device & 0x1F) << 11 | (function & 0x7) << 8 | (reg & 0xFC);
}

}  // namespace

// ------------------------------------------------------------ standard space
ZYL_STATUS _ZylReadPciConfig32Os(const ZylDeviceLocation *location, uint32_t index, uint32_t *value) {
  // A failed read hands back all ones, whatever the firmware left in v. Callers need the status to
  // tell a failure from a register that really holds that value.
  uint32_t v = 0xFFFFFFFF;
  ZYL_STATUS status = ConfigAccess(location, 4 * index, 4, false, &v);
  *value = status == 0 ? v : 0xFFFFFFFF;
  return status;
}

// The index is not checked here: 64 would make register 256, which FirmwareAddress wraps to 0.
// ZylWritePciConfig32 applies the bound.
ZYL_STATUS _ZylWritePciConfig32Os(const ZylDeviceLocation *location, uint32_t index, uint32_t value) {
  return ConfigAccess(location, 4 * index, 4, true, &value);
}

ZYL_STATUS _ZylWritePciConfigByteEnableOs(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                          uint32_t value) {
  // Mask bit i enables byte i of the dword. Full dwords and aligned halves go out as one access,
  // other masks byte by byte: mask 0x6 with value 0x11223344 writes 0x33 at reg + 1, then 0x22 at
  // reg + 2. Mask 0 writes nothing and returns 0.
  uint32_t reg = 4 * index;
  switch (mask & 0xF) {
    case 0xF:
      return _ZylWritePciConfig32Os(location, index, value);
    case 0x3:
      return WriteHalf(location, reg, (uint16_t)value);
    case 0xC:
      return WriteHalf(location, reg + 2, (uint16_t)(value >> 16));
    default: {
      ZYL_STATUS status = 0;
      for (uint32_t i = 0; i < 4; ++i)
        if (mask & (1u << i)) status = WriteByte(location, reg + i, (uint8_t)(value >> (8 * i)));
      return status;
    }
  }
}

ZYL_STATUS ZylReadPciConfig32(const ZylDeviceLocation *location, uint32_t index, uint32_t *value) {
  if (location == nullptr || value == nullptr || index >= kZylStandardConfigDwords) return kZylInvalidParameter;
  return _ZylReadPciConfig32Os(location, index, value);
}

ZYL_STATUS ZylReadPciConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                        uint32_t *value) {
  if (location == nullptr || value == nullptr || index >= kZylStandardConfigDwords) return kZylInvalidParameter;
  // The device sees a full dword read whatever the mask; the mask only clears bytes of the result.
  // Mask 0x3 turns 0x12348086 into 0x00008086. After a failed read the enabled bytes are 0xFF.
  uint32_t v = 0;
  ZYL_STATUS status = _ZylReadPciConfig32Os(location, index, &v);
  uint32_t keep = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (mask & (1u << i)) keep |= 0xFFu << (8 * i);
  *value = v & keep;
  return status;
}

ZYL_STATUS ZylWritePciConfig32(const ZylDeviceLocation *location, uint32_t index, uint32_t value) {
  if (location == nullptr || index >= kZylStandardConfigDwords) return kZylInvalidParameter;
  return _ZylWritePciConfig32Os(location, index, value);
}

ZYL_STATUS ZylWritePciConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                         uint32_t value) {
  if (location == nullptr || index >= kZylStandardConfigDwords) return kZylInvalidParameter;
  return _ZylWritePciConfigByteEnableOs(location, index, mask, value);
}

ZYL_STATUS ZylWritePciConfig16(const ZylDeviceLocation *location, uint32_t offset, uint16_t value) {
  // Offset 256 would carry into the function number of the address.
  if (location == nullptr || offset >= kHeaderBytes) return kZylInvalidParameter;
  uint32_t index = offset / 4;
  // For the upper half the value moves to bits 31:16, where the byte-enable writer expects it.
  // Offset 6 becomes index 1 with mask 0xC and ends as one 16-bit write at register 6.
  if (offset & 3) return _ZylWritePciConfigByteEnableOs(location, index, 0xC, (uint32_t)value << 16);
  return _ZylWritePciConfigByteEnableOs(location, index, 0x3, value);
}

ZYL_STATUS _ZylReadPciConfigSpace(const ZylDeviceLocation *location, uint32_t *dwords, uint32_t count) {
  // Clearing first gives a defined buffer when a read fails midway: the failing dword holds all
  // ones and those after it hold 0.
  memset(dwords, 0, (size_t)count * sizeof(uint32_t));
  for (uint32_t i = 0; i < count; ++i) {
    ZYL_STATUS status = _ZylReadPciConfig32Os(location, i, &dwords[i]);
    if (status != 0) return status;
  }
  // The override is applied after the reads, since reading dword 0 would overwrite it. An ID of
  // 0x1234 makes the dword 0x12348086. This writes dwords[0] whatever the count, so count must be
  // at least 1.
  uint16_t id = 0;
  if (ZylGetDeviceIdOverride(location, &id) == 0) dwords[0] = (uint32_t)id << 16 | kMakerVendorId;
  return 0;
}

ZYL_STATUS ZylReadPciConfigSpace(const ZylDeviceLocation *location, uint32_t *dwords, uint32_t count) {
  if (location == nullptr || dwords == nullptr || count == 0 || count > kZylStandardConfigDwords)
    return kZylInvalidParameter;
  return _ZylReadPciConfigSpace(location, dwords, count);
}

// Walks the capability list in a header image, which must hold the full 256 bytes because pointers
// can lead anywhere in it. The result points into the caller's buffer and lives as long as it
// does. When nothing is found, offset is left untouched.
const uint8_t *ZylFindCapabilityInHeader(const uint8_t *header, uint8_t id, uint32_t *offset) {
  if (header == nullptr || id == 0) return nullptr;
  // Without this status bit the capability pointer has no meaning, so the byte there must not be
  // followed.
  if ((Get16(header + kZylPciStatus) & kZylPciStatusCapabilityList) == 0) return nullptr;
  uint32_t pointer = header[kZylPciCapabilityPointer];
  // A pointer of 0 ends the list and 0xFF is what an unreadable byte looks like. With the first
  // pointer 0x40, ID 1 at 0x40, 0x50 at 0x41 and ID 7 at 0x50, a search for 7 takes one hop and
  // reports 0x50.
  for (uint32_t hops = 0; pointer != 0 && pointer != 0xFF && hops < kMaxCapabilityHops; ++hops) {
    if (header[pointer] == id) {
      if (offset != nullptr) *offset = pointer;
      return header + pointer;
    }
    pointer = header[(pointer + 1) & 0xFF];
  }
  return nullptr;
}

bool ZylFindPciCapability(const ZylDeviceLocation *location, uint8_t id, uint32_t *offset) {
  if (location == nullptr) return false;
  // For a PCI I/O location only the packed number is carried over; the signature and the interface
  // pointer stay zero.
  ZylDeviceLocation plain = {};
  if (ZylIsPciIoLocation(location))
    plain.Packed = location->Packed;  // read through the root bridge
  else
    plain = *location;
  uint32_t header[kZylStandardConfigDwords];
  if (ZylReadPciConfigSpace(&plain, header, kZylStandardConfigDwords) != 0) return false;
  // Only the yes or no leaves this function, as the returned pointer refers to the local header. A
  // failed header read also gives false, so false does not prove that the capability is absent.
  return ZylFindCapabilityInHeader((const uint8_t *)header, id, offset) != nullptr;
}

bool ZylIsPciXDevice(const ZylDeviceLocation *location) {
  return ZylFindPciCapability(location, kPciXCapability, nullptr);
}

// ------------------------------------------------------------ extended space
ZYL_STATUS ZylReadPciExConfig32(const ZylDeviceLocation *location, uint32_t index, uint32_t *value) {
  // The highest index, 1023, lands at byte 4092, the last dword of the mapped window. On any error
  // *value is left as it was, unlike in the standard-space read.
  if (location == nullptr || value == nullptr || index >= kZylExtendedConfigDwords) return kZylInvalidParameter;
  uint64_t window = 0;
  ZYL_STATUS status = MapWindow(location, &window);
  if (status != 0) return status;
  ZylMaskedDebugPrint(kZylDebugPci, "ZylReadPciExConfig32\n");
  *value = PhysRead32(window + 4 * (uint64_t)index);
  UnmapWindow(window);
  return 0;
}

ZYL_STATUS ZylReadPciExConfigspace(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                   void *buffer) {
  // The range check adds in 64 bits so that a huge length cannot wrap past it. Offset 0xFFC with
  // length 4 ends exactly at 4096 and is accepted; length 5 is refused.
  ZylMaskedDebugPrint(kZylDebugPci, " FUNC: ZylReadPciExConfigspace\n");
  if (location == nullptr || buffer == nullptr || offset >= kZylExtendedConfigBytes ||
      (uint64_t)offset + length > kZylExtendedConfigBytes)
    return kZylInvalidParameter;
  uint64_t window = 0;
  ZYL_STATUS status = MapWindow(location, &window);
  if (status != 0) return status;
  CopyIn(window + offset, (uint8_t *)buffer, length);
  UnmapWindow(window);
  return 0;
}

ZYL_STATUS ZylWritePciExConfig32(const ZylDeviceLocation *location, uint32_t index, uint32_t value) {
  if (location == nullptr || index >= kZylExtendedConfigDwords) return kZylInvalidParameter;
  uint64_t window = 0;
  ZYL_STATUS status = MapWindow(location, &window);
  if (status != 0) return status;
  uint64_t byteOffset = 4 * (uint64_t)index;
  // Printed before the write, so the line is out even if the write disturbs the machine. It shows
  // the low 32 bits of the addresses, while the write uses all 64.
  ZylMaskedDebugPrint(kZylDebugPci,
                      "PCI-E write 0x%08x to DWORD 0x%04x, Phys: 0x%08x - PCI-E Base: 0x%08x, PCI-E Byte Offset: "
                      "0x%08x\n",
                      (unsigned)value, (unsigned)index, (unsigned)(window + byteOffset), (unsigned)window,
                      (unsigned)byteOffset);
  PhysWrite32(window + byteOffset, value);
  UnmapWindow(window);
  return 0;
}

ZYL_STATUS ZylWritePCiExConfigSpace(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                    const void *buffer) {
  // A null buffer is refused only where something would be copied.
  if (location == nullptr || (buffer == nullptr && length != 0) || offset >= kZylExtendedConfigBytes ||
      (uint64_t)offset + length > kZylExtendedConfigBytes)
    return kZylInvalidParameter;
  uint64_t window = 0;
  ZYL_STATUS status = MapWindow(location, &window);
  if (status != 0) return status;
  ZylMaskedDebugPrint(kZylDebugPci, "ZylWritePCiExConfigSpace\n");
  CopyOut(window + offset, (const uint8_t *)buffer, length);
  UnmapWindow(window);
  return 0;
}

// The Os forms take the location by value and pass on the address of their copy. The argument
// checks are those of the function called.
ZYL_STATUS _ZylReadPciExConfig32Os(ZylDeviceLocation location, uint32_t index, uint32_t *value) {
  return ZylReadPciExConfig32(&location, index, value);
}
ZYL_STATUS _ZylWritePciExConfig32Os(ZylDeviceLocation location, uint32_t index, uint32_t value) {
  return ZylWritePciExConfig32(&location, index, value);
}
ZYL_STATUS _ZylReadPciExConfigSpaceOs(ZylDeviceLocation location, uint32_t offset, uint32_t length, void *buffer) {
  return ZylReadPciExConfigspace(&location, offset, length, buffer);
}
ZYL_STATUS _ZylWritePciExConfigSpaceOs(ZylDeviceLocation location, uint32_t offset, uint32_t length,
                                       const void *buffer) {
  return ZylWritePCiExConfigSpace(&location, offset, length, buffer);
}

// ------------------------------------------------------------ the tool's routines
int32_t PciConfigRead32ByAddress(uint32_t address, uint32_t *value) {
  ZylDeviceLocation l = ClassicToLocation(address);
  // Bits 7:2 are the dword index, so it is below 64 by construction. The low two bits are ignored:
  // 0x80021910 and 0x80021913 both read index 4.
  return (int32_t)ZylReadPciConfig32(&l, (address >> 2) & 0x3F, value);
}

int32_t PciConfigRead32(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg, uint32_t *value) {
  return PciConfigRead32ByAddress(ClassicAddress(bus, device, function, reg), value);
}

int32_t PciConfigWrite32ByAddress(uint32_t address, uint32_t value) {
  ZylDeviceLocation l = ClassicToLocation(address);
  return (int32_t)ZylWritePciConfig32(&l, (address >> 2) & 0x3F, value);
}

int32_t PciConfigWrite32(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg, uint32_t value) {
  return PciConfigWrite32ByAddress(ClassicAddress(bus, device, function, reg), value);
}

int32_t PciConfigReadHeader(uint32_t bus, uint32_t device, uint32_t function, uint32_t *header) {
  if (header == nullptr) return (int32_t)kZylInvalidParameter;
  // Stops at the first failing dword and leaves the later ones unwritten. Unlike
  // ZylReadPciConfigSpace, it applies no device ID override.
  for (uint32_t i = 0; i < kZylStandardConfigDwords; ++i) {
    int32_t status = PciConfigRead32(bus, device, function, 4 * i, &header[i]);
    if (status != 0) return status;
  }
  return 0;
}

uint32_t FindPciDeviceByIds(uint16_t vendorId, uint16_t deviceId) {
  // Dword 0 of a header holds the device ID above the vendor ID, so one compare checks both. Only
  // device 0, function 0 of buses 0 to 63 is probed. A match on bus 5 returns 0x80050000; the
  // enable bit keeps every match distinct from the 0 for none.
  uint32_t wanted = (uint32_t)deviceId << 16 | vendorId;
  for (uint32_t bus = 0; bus < kDeviceScanBuses; ++bus) {
    uint32_t dword = 0;
    if (PciConfigRead32(bus, 0, 0, 0, &dword) == 0 && dword == wanted) return ClassicAddress(bus, 0, 0, 0);
  }
  return 0;
}

uint32_t GetPciBusCount(void) {
  uint32_t value = 0;
  if (PciConfigRead32(0, 0, 0, kWindowBaseRegister, &value) != 0) return 0;
  // A register value of 0xE0000003 has 1 in bits 2:1 and gives 128 buses. Codes 2 and 3 both give
  // 64, and the 0 returned above means that the register could not be read.
  switch ((value >> kWindowLengthShift) & kWindowLengthMask) {
    case 0:
      return 256;
    case 1:
      return 128;
    default:
      return 64;
  }
}

int32_t MmioCopy(uint32_t direction, uint64_t physicalAddress, uint32_t byteCount, void *buffer) {
  return CopyUnits(direction, physicalAddress, byteCount, 1, buffer);
}
int32_t MmioRead8(uint64_t physicalAddress, uint32_t count, void *buffer) {
  return CopyUnits(0, physicalAddress, count, 1, buffer);
}
int32_t MmioRead16(uint64_t physicalAddress, uint32_t count, void *buffer) {
  return CopyUnits(0, physicalAddress, (uint64_t)count * 2, 2, buffer);
}
// The count is widened before multiplying: 0x40000000 dwords make 0x100000000 bytes, which
// CopyUnits refuses, where 32-bit arithmetic would wrap to 0 and report success without copying.
int32_t MmioRead32(uint64_t physicalAddress, uint32_t count, void *buffer) {
  return CopyUnits(0, physicalAddress, (uint64_t)count * 4, 4, buffer);
}
// The cast drops const only to fit the shared signature; with direction 1 CopyUnits just reads
// from the buffer.
int32_t MmioWrite8(uint64_t physicalAddress, uint32_t count, const void *buffer) {
  return CopyUnits(1, physicalAddress, count, 1, (void *)buffer);
}
int32_t MmioWrite16(uint64_t physicalAddress, uint32_t count, const void *buffer) {
  return CopyUnits(1, physicalAddress, (uint64_t)count * 2, 2, (void *)buffer);
}
int32_t MmioWrite32(uint64_t physicalAddress, uint32_t count, const void *buffer) {
  return CopyUnits(1, physicalAddress, (uint64_t)count * 4, 4, (void *)buffer);
}

const char *GetZylStatusText(ZYL_STATUS status) { return ZylGetStatusText(status); }
