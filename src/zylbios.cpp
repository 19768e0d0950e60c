// Firmware tables in legacy memory. Checksums are not weighed: firmware
// ships stale ones. A length is checked only where it bounds what is read.
#include "src/zylbios.h"

#include <string.h>

#include "platform/runtime/runtime.h"
#include "src/efi/zylos.h"

namespace {

// Every signature scan here advances by 16 bytes, so a structure that starts off a 16-byte
// boundary, counted from the start of the scan, is not seen.
constexpr uint32_t kSearchStep = 16;
constexpr uint64_t kFourGigabytes = 0x100000000ull;
constexpr uint64_t kLegacyTop = 0x100000;

// ACPI
const char kRsdpSignature[] = "RSD PTR ";
constexpr uint32_t kRsdpRsdtOffset = 16;
constexpr uint32_t kAcpiHeaderSize = 36;
constexpr uint32_t kAcpiLengthOffset = 4;
// The 64-bit base of the first allocation fills bytes 44 to 51, so an MCFG must claim a length of
// at least 52 before it is read.
constexpr uint32_t kMcfgBaseOffset = 44;

// SMBIOS
constexpr uint32_t kSmbiosAnchor = 0x5F4D535F;  // "_SM_"
// Both offsets count from the "_SM_" anchor: a 16-bit table length at 22, then a 32-bit physical
// table address at 24.
constexpr uint32_t kSmbiosTableLengthOffset = 22;
constexpr uint32_t kSmbiosTableAddressOffset = 24;

// Interrupt routing
const char kPirSignature[] = "$PIR";
constexpr uint32_t kPirSizeOffset = 6;

// iBFT
const char kIbftSignature[] = "iBFT";
constexpr uint64_t kIbftScanStart = 0xA0000;
constexpr uint32_t kIbftFirstChunk = 0x60000;
constexpr uint32_t kIbftHeaderSize = 48;
constexpr uint32_t kIbftOemIdOffset = 10;
constexpr uint32_t kIbftOemTableIdOffset = 16;
constexpr uint32_t kIbftOemTableIdLength = 8;
// Offsets from the start of the table to each NIC's 16-bit bus/device/function word. They must
// stay in ascending order, because the adapter check stops at the first one that lies past the
// table's length.
constexpr uint32_t kIbftNicOffset[2] = {248, 408};

// McfgBase means something only while McfgCached is true. Only a successful search sets the pair,
// so a failed one is repeated on the next call.
bool McfgCached;
uint64_t McfgBase;

// Copies byte by byte through PhysRead8, so neither the address nor the length needs alignment.
// Callers pass physical addresses as well as addresses returned by ZylMapPhysicalMemory.
void ReadPhys(uint64_t address, void *buffer, uint32_t length) {
  uint8_t *out = (uint8_t *)buffer;
  for (uint32_t i = 0; i < length; ++i) out[i] = PhysRead8(address + i);
}
// The wider reads are built from single bytes, low byte first, so they work at odd addresses:
// bytes 34 12 give 0x1234.
uint16_t Phys16(uint64_t a) { return (uint16_t)(PhysRead8(a) | PhysRead8(a + 1) << 8); }
uint32_t Phys32(uint64_t a) { return (uint32_t)Phys16(a) | (uint32_t)Phys16(a + 2) << 16; }
uint64_t Phys64(uint64_t a) { return (uint64_t)Phys32(a) | (uint64_t)Phys32(a + 4) << 32; }

// Stops at the first differing byte, so a mismatch reads nothing beyond it. The length is explicit
// because signatures in memory carry no terminating zero.
bool PhysMatches(uint64_t address, const char *text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (PhysRead8(address + i) != (uint8_t)text[i]) return false;
  return true;
}


// The RSDT of a found RSDP, copied; returns the entry count (0 when the
// table is missing or refused). The caller frees *entries.
uint32_t CopyRsdtEntries(uint64_t rsdp, uint32_t **entries, bool asfTraces) {
  *entries = nullptr;
  uint64_t rsdt = Phys32(rsdp + kRsdpRsdtOffset);
  ZylMaskedDebugPrint(kZylDebugPci, "the physical addres for RSD table is 0x%x\n", (unsigned)rsdt);
  // Address 0 is no table (firmware with only an XSDT leaves it so), and
  // reading there faults where firmware guards the null page.
  if (rsdt == 0 || !PhysMatches(rsdt, "RSDT", 4)) {
    // asfTraces selects the trace wording and silences this message; the result is the same for
    // both callers.
    if (!asfTraces) ZylMaskedDebugPrint(kZylDebugPci, "RSDT signature does not match\n");
    return 0;
  }
  // A length shorter than the header would count entries without end.
  uint32_t length = Phys32(rsdt + kAcpiLengthOffset);
  if (length < kAcpiHeaderSize) return 0;
  // The entries are 32-bit addresses packed directly behind the header. A length of 56 gives (56 -
  // 36) / 4 = 5 entries; a remainder of one to three bytes is dropped.
  uint32_t count = (length - kAcpiHeaderSize) / 4;
  ZylMaskedDebugPrint(kZylDebugPci, asfTraces ? "max entries 0x%x\n" : "max entries in hex %x\n", (unsigned)count);
  if (count == 0) return 0;
  uint32_t *copy = (uint32_t *)ZylAllocateMemory(count * 4, __FILE__, __LINE__);
  if (copy == nullptr) return 0;
  // The index is widened before the multiplication, so the offset is computed in 64 bits. The copy
  // lets callers walk the entries without going back to the RSDT.
  for (uint32_t i = 0; i < count; ++i) copy[i] = Phys32(rsdt + kAcpiHeaderSize + 4 * (uint64_t)i);
  *entries = copy;
  return count;
}

// The table is copied whole out of the searched area: it must end inside it.
bool PirValid(uint64_t address, uint64_t top) {
  // The size must exceed the header, so that at least some routing data follows, and be a multiple
  // of 16: 40 is refused for its remainder.
  uint16_t size = Phys16(address + kPirSizeOffset);
  if (size <= kZylIrqRoutingHeaderSize || size % 16 != 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "IRQ table size of %d bytes not valid.\n", (int)size);
    return false;
  }
  // Comparing with the space left avoids adding to the address, and needs address <= top, which
  // the scan loop guarantees. With 0x20 bytes left, a table of 48 bytes is refused.
  return size <= top - address;
}

}  // namespace

// ------------------------------------------------------------ ACPI
uint64_t _ZylFindRsdp(uint64_t start) {
  // Returns the lowest match in the window, or 0, which callers treat as not found.
  for (uint64_t a = start; a < start + kZylBiosSearchLength; a += kSearchStep)
    if (PhysMatches(a, kRsdpSignature, 8)) return a;
  return 0;
}

// Walks from RSDP to RSDT to MCFG and returns the base of the first allocation only. A result of 0
// covers a missing RSDP, RSDT or MCFG, an MCFG that is too short, and a stored base of 0.
uint64_t _ZylFindMcfgBaseAddress64(uint64_t start) {
  uint64_t rsdp = _ZylFindRsdp(start);
  if (rsdp == 0) return 0;
  ZylMaskedDebugPrint(kZylDebugPci, "Rsdp entry found in SMBIOS table!!\n");
  uint32_t *entries = nullptr;
  uint32_t count = CopyRsdtEntries(rsdp, &entries, false);
  uint64_t base = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t table = entries[i];
    ZylMaskedDebugPrint(kZylDebugPci, "The physical address of Entry no. %d is 0x%08x\n", (int)i, (unsigned)table);
    // Empty slots and entries that point at a zero byte are skipped before the signature is
    // compared; the walk goes on with the next entry.
    if (table == 0 || PhysRead8(table) == 0) continue;
    ZylMaskedDebugPrint(kZylDebugPci, "Some signature found\n");
    if (!PhysMatches(table, "MCFG", 4)) continue;
    // The first MCFG ends the search. A table too short to hold the first
    // allocation's base has none: the bytes after it are another table's.
    if (Phys32(table + kAcpiLengthOffset) >= kMcfgBaseOffset + 8) base = Phys64(table + kMcfgBaseOffset);
    break;
  }
  // entries is still null here if CopyRsdtEntries refused the table, so ZylFreeMemory has to
  // accept null.
  ZylFreeMemory(entries, __FILE__, __LINE__);
  return base;
}

uint32_t _ZylFindMcfgBaseAddress(uint64_t start) {
  uint64_t base = _ZylFindMcfgBaseAddress64(start);
  // A base at or above 4 GB becomes 0, the not-found value, instead of being cut: 0x140000000
  // would otherwise come back as 0x40000000, a different address.
  return base < kFourGigabytes ? (uint32_t)base : 0;
}

// Finds the base once, caches it, and adds the adapter's position to it on each call. A null
// location yields the bare base. *base is written only on success.
ZYL_STATUS _ZylGetPciExBaseAddress64(const ZylDeviceLocation *location, uint64_t *base) {
  ZYL_STATUS notFound = ZylStatusAcpiTableNotFound();
  if (base == nullptr) return kZylInvalidParameter;
  if (McfgCached) {
    ZylMaskedDebugPrint(kZylDebugPci, "Mcfg ACPI table Base Address was already found = %X\n", (unsigned)McfgBase);
  } else {
    uint64_t found = _ZylFindMcfgBaseAddress64(kZylBiosSearchStart);
    if (found == 0) {
      ZylMaskedDebugPrint(kZylDebugPci, "Mcfg ACPI table not found\n");
      return notFound;
    }
    ZylMaskedDebugPrint(kZylDebugPci, "Mcfg ACPI table Base Address = %X\n", (unsigned)found);
    McfgBase = found;
    McfgCached = true;
  }
  // Bus, device and function go to bits 20, 15 and 12, giving each function 4 KB. With base
  // 0xE0000000, bus 3, device 2, function 1 this is 0xE0311000. The OR equals an addition only
  // while the base has those bits clear.
  uint64_t window = McfgBase;
  if (location != nullptr)
    window |= (uint64_t)ZylLocationBus(location) << 20 | (uint64_t)ZylLocationDevice(location) << 15 |
              (uint64_t)ZylLocationFunction(location) << 12;
  ZylMaskedDebugPrint(kZylDebugPci, "PCI-E Base Address for current adapter = %X\n", (unsigned)window);
  *base = window;
  return 0;
}

ZYL_STATUS _ZylGetPciExBaseAddress(const ZylDeviceLocation *location, uint32_t *base) {
  if (base == nullptr) return kZylInvalidParameter;
  uint64_t window = 0;
  ZYL_STATUS status = _ZylGetPciExBaseAddress64(location, &window);
  if (status != 0) return status;
  // The end of the window is tested, not just its start, so the whole extended configuration space
  // is reachable with 32-bit addresses. A window ending exactly at 4 GB passes.
  if (window + kZylExtendedConfigBytes > kFourGigabytes) return ZylStatusAcpiTableNotFound();
  *base = (uint32_t)window;
  return 0;
}

// After this the next base address request searches the firmware tables again.
void _ZylForgetPciExBaseAddress(void) {
  McfgCached = false;
  McfgBase = 0;
}

// Same walk as for the MCFG, but returns the table's physical address. *length is optional, is
// written only when a table is found, and holds the length the table itself claims.
uint64_t _ZylFindAsfTable(uint32_t *length, uint64_t start) {
  uint64_t rsdp = _ZylFindRsdp(start);
  if (rsdp == 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "Rsdp entry not found in SMBIOS table\n");
    return 0;
  }
  ZylMaskedDebugPrint(kZylDebugPci, "Rsdp entry found in SMBIOS table\n");
  uint32_t *entries = nullptr;
  uint32_t count = CopyRsdtEntries(rsdp, &entries, true);
  uint64_t found = 0;
  for (uint32_t i = 0; i < count && found == 0; ++i) {
    uint64_t table = entries[i];
    ZylMaskedDebugPrint(kZylDebugPci, "The physical address of Entry no. %d is %08x\n", (int)i, (unsigned)table);
    if (table == 0 || PhysRead8(table) == 0) continue;
    ZylMaskedDebugPrint(kZylDebugPci, "Some signature found\n");
    if (!PhysMatches(table, "ASF!", 4)) {
      ZylMaskedDebugPrint(kZylDebugPci, "ASF signature doesnt match.\n");
      continue;
    }
    found = table;
    if (length != nullptr) *length = Phys32(table + kAcpiLengthOffset);
  }
  ZylFreeMemory(entries, __FILE__, __LINE__);
  return found;
}

// Searches afresh and neither reads nor fills the cached base. The RSDP is looked up separately so
// that its absence gets its own status.
ZYL_STATUS ZylCheckMcfgTable(void) {
  if (_ZylFindRsdp(kZylBiosSearchStart) == 0) return ZylStatusRsdpNotFound();
  if (_ZylFindMcfgBaseAddress64(kZylBiosSearchStart) == 0) {
    ZylMaskedDebugPrint(kZylDebugPci, "Mcfg table not found\n");
    return ZylStatusAcpiTableNotFound();
  }
  return 0;
}

ZYL_STATUS ZylCheckAsfTable(void) {
  uint64_t rsdp = _ZylFindRsdp(kZylBiosSearchStart);
  if (rsdp == 0) return ZylStatusRsdpNotFound();
  // The search starts at the RSDP just found, so its first step matches and the area is not
  // scanned a second time.
  if (_ZylFindAsfTable(nullptr, rsdp) == 0) return ZylStatusAcpiTableNotFound();
  return 0;
}

// ------------------------------------------------------------ SMBIOS
uint64_t _ZylFindSmbiosEntryPoint(void) {
  uint64_t mapped = 0;
  uint32_t length = kZylBiosSearchLength;
  if (ZylMapPhysicalMemory(&mapped, kZylBiosSearchStart, &length) != 0) return 0;
  uint64_t found = 0;
  // The bound keeps a complete entry point inside the mapped length, so an anchor too close to the
  // end is not accepted.
  for (uint32_t offset = 0; offset + kZylSmbiosEntryPointSize <= length; offset += kSearchStep) {
    if (Phys32(mapped + offset) == kSmbiosAnchor) {
      // The match is turned back into a physical address, because the mapping is released before
      // returning.
      found = kZylBiosSearchStart + offset;
      break;
    }
  }
  ZylUnmapPhysicalMemory(mapped, kZylBiosSearchStart, length);
  return found;
}

// With buffer and length both null, only the entry point is copied. Otherwise *length gives the
// buffer's capacity on entry and receives the table's size. The entry point is already filled in
// when the call ends with the not-enough-space status.
ZYL_STATUS ZylGetSmbiosTable(uint8_t *entryPoint, void *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusNotImplemented();
  uint64_t anchor = _ZylFindSmbiosEntryPoint();
  if (anchor == 0) return status;
  if (entryPoint == nullptr) return kZylInvalidParameter;
  ReadPhys(anchor, entryPoint, kZylSmbiosEntryPointSize);
  if (buffer == nullptr && length == nullptr) return 0;
  if (length == nullptr) return kZylInvalidParameter;
  uint32_t tableLength = Phys16(anchor + kSmbiosTableLengthOffset);
  uint64_t tableAddress = Phys32(anchor + kSmbiosTableAddressOffset);
  // A null buffer works as a size query: the caller gets the needed size, allocates, and calls
  // again.
  if (buffer == nullptr || *length < tableLength) {
    *length = tableLength;
    return ZylStatusNotEnoughSpace();
  }
  // A structure table at address 0 is none: it is not read there.
  if (tableAddress == 0) return status;
  uint64_t mapped = 0;
  // The mapping call takes its length by pointer, so it gets a copy; the unmap uses that copy,
  // while tableLength still governs the bytes copied.
  uint32_t mapLength = tableLength;
  if (ZylMapPhysicalMemory(&mapped, tableAddress, &mapLength) != 0) return status;
  ReadPhys(mapped, buffer, tableLength);
  ZylUnmapPhysicalMemory(mapped, tableAddress, mapLength);
  *length = tableLength;
  return 0;
}

// ------------------------------------------------------------ interrupt routing
uint64_t _ZylFindIrqRoutingTable(uint64_t start) {
  uint64_t top = start + kZylBiosSearchLength;
  // A "$PIR" match with an unusable size does not end the scan; a later candidate can still be
  // returned.
  for (uint64_t a = start; a < top; a += kSearchStep)
    if (PhysMatches(a, kPirSignature, 4) && PirValid(a, top)) return a;
  return 0;
}

// To learn the size, pass *length as 0: an accepted table is never empty, so the call stores its
// size and returns the not-enough-space status. A null buffer with sufficient *length also stores
// the size but returns kZylInvalidParameter.
ZYL_STATUS ZylGetIrqRoutingTable(void *buffer, uint32_t *length) {
  ZYL_STATUS status = ZylStatusAllocationFailed();
  uint8_t *header = (uint8_t *)ZylAllocateMemory(kZylIrqRoutingHeaderSize, __FILE__, __LINE__);
  if (header == nullptr) return status;
  uint64_t mapped = 0;
  uint32_t mapLength = kZylBiosSearchLength;
  if (ZylMapPhysicalMemory(&mapped, kZylBiosSearchStart, &mapLength) != 0) {
    ZylFreeMemory(header, __FILE__, __LINE__);
    return ZylStatusMemoryMappingFailed();
  }
  // The search runs on the mapped address, so the table it returns is valid only until the unmap
  // below; both copies must come before it.
  uint64_t table = _ZylFindIrqRoutingTable(mapped);
  if (table == 0) {
    status = ZylStatusNotImplemented();
  } else {
    ReadPhys(table, header, kZylIrqRoutingHeaderSize);
    uint32_t size = (uint32_t)(header[kPirSizeOffset] | header[kPirSizeOffset + 1] << 8);
    if (length == nullptr) {
      status = kZylInvalidParameter;
    } else if (*length < size) {
      *length = size;
      status = ZylStatusNotEnoughSpace();
    } else {
      *length = size;
      if (buffer != nullptr) {
        ReadPhys(table, buffer, size);
        status = 0;
      } else {
        status = kZylInvalidParameter;
      }
    }
  }
  ZylFreeMemory(header, __FILE__, __LINE__);
  ZylUnmapPhysicalMemory(mapped, kZylBiosSearchStart, mapLength);
  return status;
}

// ------------------------------------------------------------ iBFT
uint64_t _ZylFindIbftInChunk(uint64_t chunkAddress, uint32_t chunkSize) {
  // Also keeps the unsigned subtraction in the loop bound from wrapping around.
  if (chunkSize <= kZylIbftReadSize) return 0;
  uint64_t mapped = 0;
  uint32_t mapLength = chunkSize;
  if (ZylMapPhysicalMemory(&mapped, chunkAddress, &mapLength) != 0) return 0;
  uint64_t found = 0;
  for (uint32_t offset = 0; offset < chunkSize - kZylIbftReadSize; offset += kSearchStep) {
    uint64_t a = mapped + offset;
    if (!PhysMatches(a, kIbftSignature, 4)) continue;
    ZylMaskedDebugPrint(kZylDebugInit, "Found a match for the table's signature. Checking for ORVANE OEM ID\n");
    uint8_t header[kIbftHeaderSize];
    ReadPhys(a, header, sizeof header);
    // Only the first five bytes of the six-byte OEM ID field are compared. A table from another
    // OEM is traced and the scan continues.
    if (memcmp(header + kIbftOemIdOffset, kZylIbftOemId, 5) == 0) {
      ZylMaskedDebugPrint(kZylDebugInit, "OEM ID Matched. Returning address of the table.\n");
      found = chunkAddress + offset;
      break;
    }
    // The field is eight bytes with no guaranteed terminator; the extra zeroed byte ends the
    // string for the trace.
    char tableId[kIbftOemTableIdLength + 1] = {};
    memcpy(tableId, header + kIbftOemTableIdOffset, kIbftOemTableIdLength);
    ZylMaskedDebugPrint(kZylDebugInit, "OEM ID did not match (%s)\n", tableId);
  }
  ZylUnmapPhysicalMemory(mapped, chunkAddress, mapLength);
  return found;
}

uint64_t _ZylFindIbftTable(void) {
  ZylStatusMemoryMappingFailed();
  uint32_t chunk = kIbftFirstChunk;
  bool mapped = false;
  // Probes for a chunk size that can be mapped, halving on failure: 0x60000, 0x30000, 0x18000 and
  // so on. It gives up at kZylIbftReadSize, since the chunk search refuses chunks that small. The
  // probe mapping is released at once, as each chunk is mapped anew.
  while (chunk > kZylIbftReadSize) {
    uint64_t virtualAddress = 0;
    uint32_t length = chunk;
    if (ZylMapPhysicalMemory(&virtualAddress, kIbftScanStart, &length) == 0) {
      ZylUnmapPhysicalMemory(virtualAddress, kIbftScanStart, length);
      mapped = true;
      break;
    }
    chunk /= 2;
  }
  ZylMaskedDebugPrint(kZylDebugInit, "Scanning low mem for iBFT table in %d byte chunks\n", (int)chunk);
  if (!mapped) {
    ZylMaskedDebugPrint(kZylDebugInit, "ZylMmapFailed, cannot look for iSCSI table\n");
    return 0;
  }
  // At the first size, 0xA0000 + 0x60000 is exactly 0x100000, so one pass covers the range.
  // Smaller chunks take several passes, and the size is clipped so none goes beyond the top.
  for (uint64_t a = kIbftScanStart; a < kLegacyTop - kZylIbftReadSize; a += chunk) {
    uint32_t size = (uint32_t)(a + chunk <= kLegacyTop ? chunk : kLegacyTop - a);
    uint64_t found = _ZylFindIbftInChunk(a, size);
    if (found != 0) {
      ZylMaskedDebugPrint(kZylDebugInit, "Found iSCSI table at address 0x%08x\n", (unsigned)found);
      return found;
    }
  }
  return 0;
}

// True when either NIC word in the iBFT names this adapter. A null location, a failed allocation
// and a missing table all answer false.
bool ZylIsIscsiBootAdapter(const ZylDeviceLocation *location) {
  if (location == nullptr) return false;
  uint8_t *table = (uint8_t *)ZylAllocateMemory(kZylIbftReadSize, __FILE__, __LINE__);
  if (table == nullptr) return false;
  ZylMaskedDebugPrint(kZylDebugInit, "Testing adapter for iSCSI boot\n");
  bool found = false;
  uint64_t address = _ZylFindIbftTable();
  if (address != 0) {
    ZylMaskedDebugPrint(kZylDebugInit, "Table was found. Comparing bus/dev/funcs.\n");
    // kZylIbftReadSize has to be at least 410, because the second NIC word occupies bytes 408 and
    // 409 of this copy.
    ReadPhys(address, table, kZylIbftReadSize);
    uint32_t length = Phys32(address + 4);
    for (int nic = 0; nic < 2 && !found; ++nic) {
      uint32_t at = kIbftNicOffset[nic];
      // A NIC field outside the table names nothing.
      if (at + 2 > length) break;
      uint16_t bdf = (uint16_t)(table[at] | table[at + 1] << 8);
      // The high byte is the bus, the next five bits the device, the low three the function:
      // 0x0311 is bus 3, device 2, function 1.
      uint32_t bus = bdf >> 8, device = (bdf >> 3) & 0x1F, function = bdf & 0x7;
      ZylMaskedDebugPrint(kZylDebugInit,
                          nic == 0 ? "Testing against nic 1 @ b/d/f = %d/%d/%d\n"
                                   : "Testing against nic 2 @ b/d/f = %d/%d/%d\n",
                          (int)bus, (int)device, (int)function);
      found = bus == ZylLocationBus(location) && device == ZylLocationDevice(location) &&
              function == ZylLocationFunction(location);
    }
  }
  ZylMaskedDebugPrint(kZylDebugInit, "iSCSI table was %s\n", found ? "Found" : "Not Found");
  ZylFreeMemory(table, __FILE__, __LINE__);
  return found;
}
