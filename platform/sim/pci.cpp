// The PCI bus: configuration space per function, the host bridge, the PCI
// Express configuration window, and the firmware's ways in: one root bridge
// I/O protocol per root bridge and, on EFI 1.x firmware, Device I/O.
#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/internal.h"

namespace sim {
namespace {

// Keeps PCI functions in a map keyed by segment, bus, device and function, and gives software
// several routes to them. The memory-mapped window (EcamAccess), the root bridge protocol and
// Device I/O all bring configuration accesses to PciConfigRead and PciConfigWrite, which use a
// function's own handlers or its plain byte array. The protocol services share Transfer and Poll,
// which take an accessor for memory, ports or configuration space. PciDeclare registers the keys
// that PciPowerOn reads; PciPowerOn maps the window before it adds the host bridge, whose
// registers report that window. PciClear empties the shared state.
constexpr int kMaxRootBridges = 4;
constexpr uint16_t kConfigSize = 4096;
constexpr uint64_t kBusWindow = 1ULL << 20;  // configuration window bytes per bus
constexpr uint64_t kPollStepNs = 10 * 1000;
constexpr uint32_t kOldFirmwareRevision = 0x00020000;  // below: EFI 1.x with Device I/O

// Host bridge registers.
constexpr uint16_t kPciExBarLow = 0x60;
constexpr uint16_t kPciExBarHigh = 0x64;
constexpr uint32_t kPciExBarEnable = 0x1;
constexpr int kPciExBarLengthShift = 1;

// Standard header fields that software cannot change.
constexpr uint16_t kVendorId = 0x00, kDeviceId = 0x02, kCommand = 0x04, kRevisionId = 0x08, kClassCode = 0x09,
                   kHeaderType = 0x0E;

// Packs the address the way PCI numbers functions: segment 0, bus 2, device 3, function 1 gives
// 0x0219. The masks fold a device above 31 onto a valid one, so lookups check the range first.
uint32_t FunctionKey(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
  return (uint32_t)segment << 16 | (uint32_t)bus << 8 | (uint32_t)(device & 0x1F) << 3 | (function & 7);
}

// A static inside the function is built on first use, so it does not depend on the order in which
// globals of different source files are initialised.
std::map<uint32_t, std::unique_ptr<PciFunction>> &Functions() {
  static std::map<uint32_t, std::unique_ptr<PciFunction>> functions;
  return functions;
}
// Functions taken off the bus (virtual functions disabled) stay allocated
// until power-on: a PCI I/O instance may still point at one.
std::vector<std::unique_ptr<PciFunction>> &Removed() {
  static std::vector<std::unique_ptr<PciFunction>> removed;
  return removed;
}

// The function of the last lookup: software reaches one function many times
// in a row. Whatever adds or removes functions calls ForgetLastFunction().
struct LastFunction {
  uint32_t key = UINT32_MAX;
  PciFunction *function = nullptr;
} gLast;

void ForgetLastFunction() { gLast = LastFunction{}; }

// The all-ones value of an access: 0xFF, 0xFFFF or 0xFFFFFFFF. Four bytes are a case of their own
// because shifting a 32-bit value by 32 is undefined.
uint32_t Ones(int size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1; }

// ------------------------------------------------------------ the window
uint64_t gEcamBase;
uint64_t gEcamBuses;
bool gEcamMapped;

// A null write pointer means read. A split access calls this again with pieces that are naturally
// aligned and at most 4 bytes, so the recursion is one level deep.
uint64_t EcamAccess(uint64_t offset, int size, const uint64_t *write) {
  // A naturally aligned access stays in one function's space; anything
  // else is taken apart into bytes.
  if (size == 8 || offset % (uint64_t)size != 0) {
    // An 8-byte access on a 4-byte boundary becomes two dwords; other split accesses go byte by
    // byte. A 4-byte read at offset 2 makes four one-byte reads, joined low byte first.
    int part = size == 8 && offset % 4 == 0 ? 4 : 1;
    uint64_t value = 0;
    for (int i = 0; i < size; i += part) {
      uint64_t piece = write ? (*write >> (8 * i)) & Ones(part) : 0;
      uint64_t got = EcamAccess(offset + (uint64_t)i, part, write ? &piece : nullptr);
      value |= got << (8 * i);
    }
    return value;
  }
  // Each function has 4 KiB, each device 32 KiB and each bus 1 MiB. Offset 0x1FB004 is bus 1,
  // device 31, function 3, register 4.
  uint8_t bus = (uint8_t)(offset >> 20), device = (uint8_t)((offset >> 15) & 0x1F),
          function = (uint8_t)((offset >> 12) & 7);
  uint16_t reg = (uint16_t)(offset & 0xFFF);
  if (write) {
    PciConfigWrite(0, bus, device, function, reg, size, (uint32_t)*write);
    return 0;
  }
  return PciConfigRead(0, bus, device, function, reg, size);
}

AccessHandler EcamHandler() {
  return AccessHandler{[](uint64_t offset, int size) { return EcamAccess(offset, size, nullptr); },
                       [](uint64_t offset, int size, uint64_t value) { EcamAccess(offset, size, &value); }};
}

void MapEcam(uint64_t base, uint64_t buses) {
  // The old range must be unmapped while gEcamBase still holds its address, so this comes before
  // the new base is stored.
  if (gEcamMapped) UnmapMemory(gEcamBase);
  gEcamBase = base;
  gEcamBuses = buses;
  PlacedBy placed("pci.ecam_base");
  MapMemory(base, buses * kBusWindow, EcamHandler());
  gEcamMapped = true;
}

uint32_t PciExBarValue() {
  // The length code is 0 for 256 buses, 1 for 128 and 2 for 64. A mapped 64-bus window at
  // 0xE0000000 reads as 0xE0000005: the base, code 2 shifted left by one, and the enable bit.
  uint32_t length = gEcamBuses == 256 ? 0 : gEcamBuses == 128 ? 1 : 2;
  return (uint32_t)gEcamBase | length << kPciExBarLengthShift | (gEcamMapped ? kPciExBarEnable : 0);
}

// ------------------------------------------------------------ host bridge
void AddHostBridge() {
  PciFunction *f = AddPciFunction(0, 0, 0);
  PutConfig16(f, kVendorId, 0x8086);
  PutConfig16(f, kDeviceId, (uint16_t)KeyNumber("pci.host_bridge.device_id"));
  f->config[kRevisionId] = 0x01;
  f->config[kClassCode + 2] = 0x06;  // bridge, host
  // These two registers reflect the window as mapped now, so MapEcam has to run before this
  // function.
  PutConfig32(f, kPciExBarLow, PciExBarValue());
  PutConfig32(f, kPciExBarHigh, (uint32_t)(gEcamBase >> 32));
  // With this handler set, PciConfigWrite stores nothing itself, so the handler must put the bytes
  // into config. The captured pointer stays valid because the handler belongs to the function it
  // points to.
  f->onWrite = [f](uint16_t offset, int size, uint32_t value) {
    // A write that starts in the vendor or device id, in the revision and class bytes (8 to 11),
    // or at the header type is ignored whole.
    if (offset < kCommand || (offset >= kRevisionId && offset < kRevisionId + 4) || offset == kHeaderType) return;
    for (int i = 0; i < size && offset + i < kConfigSize; ++i) f->config[offset + i] = (uint8_t)(value >> (8 * i));
    // Overlap with bytes 0x60 to 0x67 is enough: one byte written at 0x67 evaluates the window
    // again, a write at 0x68 does not. Software that sets the two halves separately sees each half
    // take effect at once.
    if (offset + size <= kPciExBarLow || offset >= kPciExBarHigh + 4) return;
    // Software moved or switched the configuration window.
    uint64_t bar = (uint64_t)f->config[kPciExBarLow] | (uint64_t)f->config[kPciExBarLow + 1] << 8 |
                   (uint64_t)f->config[kPciExBarLow + 2] << 16 | (uint64_t)f->config[kPciExBarLow + 3] << 24 |
                   (uint64_t)f->config[kPciExBarHigh] << 32;
    uint64_t buses = ((bar >> kPciExBarLengthShift) & 3) == 0 ? 256 : ((bar >> kPciExBarLengthShift) & 3) == 1 ? 128 : 64;
    // Aligns the base to the window's own size and cuts it to 39 bits, which also strips the
    // enable and length bits. 0xE4000005 selects 64 buses (64 MiB) and gives base 0xE4000000.
    uint64_t base = bar & ~(buses * kBusWindow - 1) & ((1ULL << 39) - 1);
    // The flag stays false unless the new mapping succeeds, so a later change does not unmap a
    // range that this window does not hold.
    if (gEcamMapped) UnmapMemory(gEcamBase);
    gEcamMapped = false;
    gEcamBase = base;
    gEcamBuses = buses;
    // A window moved over another device's decodes nothing.
    if ((bar & kPciExBarEnable) && TryMapMemory(base, buses * kBusWindow, EcamHandler())) gEcamMapped = true;
  };
}

// ------------------------------------------------------------ root bridges
#pragma pack(push, 1)
struct QwordDescriptor {
  uint8_t tag;
  uint16_t length;
  uint8_t resourceType, generalFlags, specificFlags;
  uint64_t granularity, minimum, maximum, translation, rangeLength;
};
// An ACPI node with its end node right behind it. Packing matters because software walks from one
// node to the next by the length in each header.
struct AcpiDevicePath {
  EFI_DEVICE_PATH_PROTOCOL header;
  uint32_t hid, uid;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack(pop)
// Software reads these descriptors as raw bytes, so padding would shift the fields: tag, length,
// three type bytes and granularity take 14 bytes before minimum.
static_assert(sizeof(QwordDescriptor) == 46, "QWORD address-space descriptor");
static_assert(offsetof(QwordDescriptor, minimum) == 14 && offsetof(QwordDescriptor, maximum) == 22,
              "QWORD address-space descriptor");

struct RootBridge {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL protocol;  // first: This points here
  uint16_t segment;
  uint8_t busMin, busMax;
  // The bytes that Configuration hands out. They are filled once in AddRootBridge and must not be
  // resized afterwards, since callers hold a pointer into them.
  std::vector<uint8_t> descriptors;
  AcpiDevicePath path;
  EFI_HANDLE handle;
};

std::vector<std::unique_ptr<RootBridge>> &Bridges() {
  static std::vector<std::unique_ptr<RootBridge>> bridges;
  return bridges;
}

// Read from the fault keys at power-on; changing a key later has no effect until the next
// PciPowerOn.
bool gFaultConfiguration, gFaultConfigAccess;

QwordDescriptor Descriptor(uint8_t type, uint64_t minimum, uint64_t maximum) {
  QwordDescriptor d{};
  d.tag = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR;
  // The length field leaves out the tag and the length itself: 46 - 3 = 43.
  d.length = sizeof(QwordDescriptor) - 3;
  d.resourceType = type;
  d.minimum = minimum;
  d.maximum = maximum;
  // Both ends are inclusive, so buses 0 to 255 give a range length of 256.
  d.rangeLength = maximum - minimum + 1;
  return d;
}

// Valid only because protocol is the first member of RootBridge; moving it would break each
// service that starts from This.
RootBridge *AsBridge(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *p) { return (RootBridge *)p; }

// Width to element size and stepping; false for a width outside the list.
bool DecodeWidth(int width, int *size, bool *stepAddress, bool *stepBuffer) {
  if (width < 0 || width >= EfiPciWidthMaximum) return false;
  *size = 1 << (width & 3);
  // The widths come in groups of four, and the low two bits give the element size. Width 6 is 4
  // bytes wide and FIFO: the address stays put while the buffer advances. Fill is the reverse, one
  // buffer element repeated over rising addresses.
  int kind = width / 4;  // 0 normal, 1 FIFO, 2 fill
  *stepAddress = kind != 1;
  *stepBuffer = kind != 2;
  return true;
}

void Store(void *buffer, int size, uint64_t value) { memcpy(buffer, &value, (size_t)size); }
uint64_t Load(const void *buffer, int size) {
  // Starts from zero because only size bytes are copied into the low end of the value. memcpy also
  // allows an unaligned caller's buffer.
  uint64_t v = 0;
  memcpy(&v, buffer, (size_t)size);
  return v;
}

// The element accessor of one address space.
using Access = uint64_t (*)(RootBridge *, uint64_t address, int size, const uint64_t *write, EFI_STATUS *status);

// Moves count elements one at a time through the accessor and stops at the first failure; elements
// before it stay transferred. A null buffer is refused even when count is 0.
EFI_STATUS Transfer(RootBridge *b, int width, uint64_t address, UINTN count, void *buffer, bool write, Access access) {
  int size;
  bool stepAddress, stepBuffer;
  if (buffer == nullptr || !DecodeWidth(width, &size, &stepAddress, &stepBuffer)) return EFI_INVALID_PARAMETER;
  uint8_t *p = (uint8_t *)buffer;
  for (UINTN i = 0; i < count; ++i) {
    EFI_STATUS status = EFI_SUCCESS;
    if (write) {
      uint64_t value = Load(p, size);
      access(b, address, size, &value, &status);
    } else {
      uint64_t value = access(b, address, size, nullptr, &status);
      // A failed read leaves the caller's element as it was.
      if (status == EFI_SUCCESS) Store(p, size, value);
    }
    if (status != EFI_SUCCESS) return status;
    if (stepAddress) address += (uint64_t)size;
    if (stepBuffer) p += size;
  }
  return EFI_SUCCESS;
}

// Memory accesses report no failure, so the status parameter goes unused and callers see success.
uint64_t MemAccess(RootBridge *, uint64_t address, int size, const uint64_t *write, EFI_STATUS *) {
  if (write) {
    MemoryWrite(address, size, *write);
    return 0;
  }
  return MemoryRead(address, size);
}

uint64_t IoAccess(RootBridge *, uint64_t address, int size, const uint64_t *write, EFI_STATUS *status) {
  // An access must end within the 64 KiB port space: two bytes at 0xFFFE pass, four bytes there
  // are refused.
  if (address + (uint64_t)size > 0x10000) {
    *status = EFI_INVALID_PARAMETER;
    return 0;
  }
  if (write) {
    IoWrite((uint32_t)address, size, *write);
    return 0;
  }
  return IoRead((uint32_t)address, size);
}

// Root-bridge configuration addresses: register in bits 7:0, or the
// extended register in bits 63:32 when that is non-zero.
uint64_t PciAccess(RootBridge *b, uint64_t address, int size, const uint64_t *write, EFI_STATUS *status) {
  // Address 0x01020310 means bus 1, device 2, function 3, register 0x10. If the upper half is
  // non-zero, it replaces the low 8 bits as the register.
  uint32_t reg = (uint32_t)(address >> 32) != 0 ? (uint32_t)(address >> 32) : (uint32_t)(address & 0xFF);
  uint8_t function = (uint8_t)(address >> 8), device = (uint8_t)(address >> 16), bus = (uint8_t)(address >> 24);
  // An 8-byte element needs only dword alignment, because it is carried out as two dwords. A
  // bridge answers only for buses in its own range.
  if (function > 7 || device > 31 || reg % (uint32_t)(size > 4 ? 4 : size) != 0 || reg + (uint32_t)size > kConfigSize ||
      bus < b->busMin || bus > b->busMax) {
    *status = EFI_INVALID_PARAMETER;
    return 0;
  }
  // Tested after the parameters, so a malformed address still reports an invalid parameter while
  // the fault is on.
  if (gFaultConfigAccess) {
    *status = EFI_DEVICE_ERROR;
    return 0;
  }
  uint64_t value = 0;
  // Runs once for up to 4 bytes and twice for 8, low dword first. A function that is not there
  // reads as all ones with a success status, so scanning empty slots raises no error.
  for (int done = 0; done < size; done += 4) {
    int part = size > 4 ? 4 : size;
    if (write)
      PciConfigWrite(b->segment, bus, device, function, (uint16_t)(reg + (uint32_t)done), part,
                     (uint32_t)(*write >> (8 * done)));
    else
      value |= (uint64_t)PciConfigRead(b->segment, bus, device, function, (uint16_t)(reg + (uint32_t)done), part)
               << (8 * done);
  }
  return value;
}

EFI_STATUS EFIAPI MemRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w, UINT64 a,
                          UINTN n, VOID *buf) {
  return Transfer(AsBridge(This), w, a, n, buf, false, MemAccess);
}
EFI_STATUS EFIAPI MemWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w, UINT64 a,
                           UINTN n, VOID *buf) {
  return Transfer(AsBridge(This), w, a, n, buf, true, MemAccess);
}
EFI_STATUS EFIAPI IoReadService(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w,
                                UINT64 a, UINTN n, VOID *buf) {
  return Transfer(AsBridge(This), w, a, n, buf, false, IoAccess);
}
EFI_STATUS EFIAPI IoWriteService(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w,
                                 UINT64 a, UINTN n, VOID *buf) {
  return Transfer(AsBridge(This), w, a, n, buf, true, IoAccess);
}
EFI_STATUS EFIAPI PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w, UINT64 a,
                          UINTN n, VOID *buf) {
  return Transfer(AsBridge(This), w, a, n, buf, false, PciAccess);
}
EFI_STATUS EFIAPI PciWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w, UINT64 a,
                           UINTN n, VOID *buf) {
  return Transfer(AsBridge(This), w, a, n, buf, true, PciAccess);
}

// Reads once before waiting, and result holds the latest value read even on a timeout. FIFO and
// fill widths are refused, since a poll reads a single element.
EFI_STATUS Poll(RootBridge *b, int width, uint64_t address, uint64_t mask, uint64_t value, uint64_t delay,
                uint64_t *result, Access access) {
  if (result == nullptr || width < 0 || width > EfiPciWidthUint64) return EFI_INVALID_PARAMETER;
  int size = 1 << width;
  EFI_STATUS status = EFI_SUCCESS;
  *result = access(b, address, size, nullptr, &status);
  if (status != EFI_SUCCESS) return status;
  // A delay of 0 means one read and success, whether or not the value matches.
  if (delay == 0 || (*result & mask) == value) return EFI_SUCCESS;
  // Delay is in units of 100 ns; the clock runs while the bridge polls.
  uint64_t waitNs = delay > UINT64_MAX / 100 ? UINT64_MAX : delay * 100;
  // The clock moves in 10 us steps, with one read after each. A delay of 1 (100 ns) therefore
  // still gets one further read, and a delay of 1000 (100 us) gets up to ten.
  for (uint64_t waited = 0; waited < waitNs; waited += kPollStepNs) {
    AdvanceNanoseconds(kPollStepNs);
    *result = access(b, address, size, nullptr, &status);
    if (status != EFI_SUCCESS) return status;
    if ((*result & mask) == value) return EFI_SUCCESS;
  }
  return EFI_TIMEOUT;
}

EFI_STATUS EFIAPI PollMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w, UINT64 a,
                          UINT64 mask, UINT64 value, UINT64 delay, UINT64 *result) {
  return Poll(AsBridge(This), w, a, mask, value, delay, result, MemAccess);
}
EFI_STATUS EFIAPI PollIo(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w, UINT64 a,
                         UINT64 mask, UINT64 value, UINT64 delay, UINT64 *result) {
  return Poll(AsBridge(This), w, a, mask, value, delay, result, IoAccess);
}

EFI_STATUS EFIAPI CopyMemService(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH w,
                                 UINT64 destination, UINT64 source, UINTN count) {
  if (w < 0 || w > EfiPciWidthUint64) return EFI_INVALID_PARAMETER;
  uint64_t size = 1ULL << w;
  // When the destination starts inside the source range, copying forwards would overwrite elements
  // before they are read. Four dwords from 0x100 to 0x104 are copied last to first.
  bool backwards = destination > source && destination < source + count * size;
  for (UINTN i = 0; i < count; ++i) {
    uint64_t k = backwards ? count - 1 - i : i;
    EFI_STATUS status = EFI_SUCCESS;
    // The status needs no check here, because MemAccess does not set one.
    uint64_t v = MemAccess(AsBridge(This), source + k * size, (int)size, nullptr, &status);
    MemAccess(AsBridge(This), destination + k * size, (int)size, &v, &status);
  }
  return EFI_SUCCESS;
}

// The byte count is left as the caller gave it: the whole buffer is mapped in one piece. The
// mapping token is just the host address, and UnmapService ignores it.
EFI_STATUS EFIAPI MapService(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION operation,
                             VOID *host, UINTN *bytes, EFI_PHYSICAL_ADDRESS *device, VOID **mapping) {
  if (operation < 0 || operation >= EfiPciOperationMaximum || host == nullptr || bytes == nullptr ||
      device == nullptr || mapping == nullptr)
    return EFI_INVALID_PARAMETER;
  // Devices see host memory where it is: no bounce buffers.
  *device = (EFI_PHYSICAL_ADDRESS)(uintptr_t)host;
  *mapping = host;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI UnmapService(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, VOID *) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType,
                                 UINTN pages, VOID **host, UINT64) {
  if (host == nullptr || (type != AllocateAnyPages && type != AllocateMaxAddress)) return EFI_INVALID_PARAMETER;
  if (memoryType != EfiBootServicesData && memoryType != EfiRuntimeServicesData) return EFI_INVALID_PARAMETER;
  // AllocateMaxAddress takes the highest allowed address as input and returns the chosen one in
  // the same variable. The buffer therefore lies below 4 GiB for AllocateAnyPages too, and the
  // caller's pointer is set only on success.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  EFI_STATUS status = SystemTable()->BootServices->AllocatePages(AllocateMaxAddress, memoryType, pages, &address);
  if (status == EFI_SUCCESS) *host = (VOID *)(uintptr_t)address;
  return status;
}
EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, UINTN pages, VOID *host) {
  return SystemTable()->BootServices->FreePages((EFI_PHYSICAL_ADDRESS)(uintptr_t)host, pages);
}
EFI_STATUS EFIAPI Flush(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI GetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, UINT64 *supports, UINT64 *attributes) {
  // Either pointer may be null, but not both. No attribute is reported as supported, which is why
  // SetAttributes accepts only 0.
  if (supports == nullptr && attributes == nullptr) return EFI_INVALID_PARAMETER;
  if (supports) *supports = 0;
  if (attributes) *attributes = 0;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, UINT64 attributes, UINT64 *, UINT64 *) {
  return attributes == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
// Hands out the bridge's own bytes, not a copy: the caller must not free them, and they last until
// PciClear drops the bridges.
EFI_STATUS EFIAPI Configuration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID **resources) {
  if (resources == nullptr) return EFI_INVALID_PARAMETER;
  if (gFaultConfiguration) {
    *resources = nullptr;
    return EFI_UNSUPPORTED;
  }
  *resources = AsBridge(This)->descriptors.data();
  return EFI_SUCCESS;
}

void AddRootBridge(int index) {
  // The bridge lives on the heap because its protocol and device path are installed by address.
  // Moving the owning pointer into the list, or growing the list, does not move the bridge itself.
  auto owned = std::make_unique<RootBridge>();
  RootBridge *b = owned.get();
  char key[64];
  snprintf(key, sizeof key, "pci.root_bridge%d.segment", index);
  b->segment = (uint16_t)KeyNumber(key);
  snprintf(key, sizeof key, "pci.root_bridge%d.bus_min", index);
  b->busMin = (uint8_t)KeyNumber(key);
  snprintf(key, sizeof key, "pci.root_bridge%d.bus_max", index);
  b->busMax = (uint8_t)KeyNumber(key);
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL &p = b->protocol;
  p.PollMem = PollMem;
  p.PollIo = PollIo;
  p.Mem = {MemRead, MemWrite};
  p.Io = {IoReadService, IoWriteService};
  p.Pci = {PciRead, PciWrite};
  p.CopyMem = CopyMemService;
  p.Map = MapService;
  p.Unmap = UnmapService;
  p.AllocateBuffer = AllocateBuffer;
  p.FreeBuffer = FreeBuffer;
  p.Flush = Flush;
  p.GetAttributes = GetAttributes;
  p.SetAttributes = SetAttributes;
  p.Configuration = Configuration;
  p.SegmentNumber = b->segment;

  // What the bridge decodes: memory below the configuration window, the I/O
  // ports above the legacy ones, and its buses.
  QwordDescriptor list[3] = {Descriptor(ACPI_ADDRESS_SPACE_TYPE_MEM, 0x80000000, 0xDFFFFFFF),
                             Descriptor(ACPI_ADDRESS_SPACE_TYPE_IO, 0x1000, 0xFFFF),
                             Descriptor(ACPI_ADDRESS_SPACE_TYPE_BUS, b->busMin, b->busMax)};
  // Three descriptors of 46 bytes and a two-byte end tag make 140 bytes; a reader stops at the end
  // tag.
  b->descriptors.assign((const uint8_t *)list, (const uint8_t *)list + sizeof list);
  b->descriptors.push_back(ACPI_END_TAG_DESCRIPTOR);
  b->descriptors.push_back(0);

  b->path.header = EFI_DEVICE_PATH_PROTOCOL{2, 1, {12, 0}};  // ACPI device path
  b->path.hid = 0x0A0341D0;                                   // PNP0A03, a PCI root bridge
  // The index gives each root bridge a device path of its own, even if two serve the same segment.
  b->path.uid = (uint32_t)index;
  b->path.end = EFI_DEVICE_PATH_PROTOCOL{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  // Starts null so that the first install creates a handle; the second then adds the device path
  // to that same handle.
  b->handle = nullptr;
  InstallProtocol(&b->handle, gEfiPciRootBridgeIoProtocolGuid, &b->protocol);
  InstallProtocol(&b->handle, gEfiDevicePathProtocolGuid, &b->path);
  // Has to follow the installs, since the handle does not exist before them.
  p.ParentHandle = b->handle;
  Bridges().push_back(std::move(owned));
}

// ------------------------------------------------------------ Device I/O (EFI 1.x)
struct DeviceIo {
  EFI_DEVICE_IO_PROTOCOL protocol;
  // Never published as a root bridge. It only supplies the segment and bus range that PciAccess
  // checks, so Device I/O can share the accessors.
  RootBridge bridge;  // segment 0, every bus
  EFI_DEVICE_PATH_PROTOCOL path;
};
DeviceIo gDeviceIo;

EFI_STATUS DeviceIoTransfer(EFI_IO_WIDTH w, UINT64 a, UINTN n, VOID *buf, bool write, Access access) {
  // The four widths allowed here have the same numbers as the plain root bridge widths. Without
  // this test a value of 4 to 7 would be decoded as a FIFO access.
  if (w < IO_UINT8 || w > IO_UINT64) return EFI_INVALID_PARAMETER;
  return Transfer(&gDeviceIo.bridge, w, a, n, buf, write, access);
}
EFI_STATUS EFIAPI DioMemRead(EFI_DEVICE_IO_PROTOCOL *, EFI_IO_WIDTH w, UINT64 a, UINTN n, VOID *b) {
  return DeviceIoTransfer(w, a, n, b, false, MemAccess);
}
EFI_STATUS EFIAPI DioMemWrite(EFI_DEVICE_IO_PROTOCOL *, EFI_IO_WIDTH w, UINT64 a, UINTN n, VOID *b) {
  return DeviceIoTransfer(w, a, n, b, true, MemAccess);
}
EFI_STATUS EFIAPI DioIoRead(EFI_DEVICE_IO_PROTOCOL *, EFI_IO_WIDTH w, UINT64 a, UINTN n, VOID *b) {
  return DeviceIoTransfer(w, a, n, b, false, IoAccess);
}
EFI_STATUS EFIAPI DioIoWrite(EFI_DEVICE_IO_PROTOCOL *, EFI_IO_WIDTH w, UINT64 a, UINTN n, VOID *b) {
  return DeviceIoTransfer(w, a, n, b, true, IoAccess);
}
EFI_STATUS EFIAPI DioPciRead(EFI_DEVICE_IO_PROTOCOL *, EFI_IO_WIDTH w, UINT64 a, UINTN n, VOID *b) {
  return DeviceIoTransfer(w, a, n, b, false, PciAccess);
}
EFI_STATUS EFIAPI DioPciWrite(EFI_DEVICE_IO_PROTOCOL *, EFI_IO_WIDTH w, UINT64 a, UINTN n, VOID *b) {
  return DeviceIoTransfer(w, a, n, b, true, PciAccess);
}
// Devices use host addresses unchanged, so there is nothing to undo later: the mapping token is
// null and DioUnmap ignores it.
EFI_STATUS EFIAPI DioMap(EFI_DEVICE_IO_PROTOCOL *, UINT32, EFI_PHYSICAL_ADDRESS *host, UINTN *bytes,
                         EFI_PHYSICAL_ADDRESS *device, VOID **mapping) {
  if (host == nullptr || bytes == nullptr || device == nullptr || mapping == nullptr) return EFI_INVALID_PARAMETER;
  *device = *host;
  *mapping = nullptr;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI DioPciDevicePath(EFI_DEVICE_IO_PROTOCOL *, UINT64 address, EFI_DEVICE_PATH_PROTOCOL **path) {
  if (path == nullptr) return EFI_INVALID_PARAMETER;
  // Only the device and function are taken from the address.
  uint8_t function = (uint8_t)(address >> 8), device = (uint8_t)(address >> 16);
  if (function > 7 || device > 31) return EFI_INVALID_PARAMETER;
  PciPath made = MakePciDevicePath(0, device, function);
  // The path is built in a local variable, so it is copied to pool memory that outlives the call.
  void *copy = nullptr;
  if (SystemTable()->BootServices->AllocatePool(EfiBootServicesData, sizeof made, &copy) != EFI_SUCCESS)
    return EFI_OUT_OF_RESOURCES;
  memcpy(copy, &made, sizeof made);
  *path = (EFI_DEVICE_PATH_PROTOCOL *)copy;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI DioUnmap(EFI_DEVICE_IO_PROTOCOL *, VOID *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI DioAllocateBuffer(EFI_DEVICE_IO_PROTOCOL *, EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType,
                                    UINTN pages, EFI_PHYSICAL_ADDRESS *host) {
  // Unlike the root bridge's AllocateBuffer, the type and the address pass straight through: host
  // carries the caller's limit or wish in and the result out.
  if (host == nullptr) return EFI_INVALID_PARAMETER;
  return SystemTable()->BootServices->AllocatePages(type, memoryType, pages, host);
}
EFI_STATUS EFIAPI DioFlush(EFI_DEVICE_IO_PROTOCOL *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI DioFreeBuffer(EFI_DEVICE_IO_PROTOCOL *, UINTN pages, EFI_PHYSICAL_ADDRESS host) {
  return SystemTable()->BootServices->FreePages(host, pages);
}

void AddDeviceIo() {
  DeviceIo &d = gDeviceIo;
  // Starts from a fresh bridge, so nothing from an earlier power-on remains. Its service table can
  // stay unset, because DeviceIoTransfer passes the bridge straight to Transfer.
  d.bridge = RootBridge();
  d.bridge.segment = 0;
  d.bridge.busMin = 0;
  d.bridge.busMax = 255;
  d.protocol = EFI_DEVICE_IO_PROTOCOL{{DioMemRead, DioMemWrite}, {DioIoRead, DioIoWrite}, {DioPciRead, DioPciWrite},
                                      DioMap, DioPciDevicePath, DioUnmap, DioAllocateBuffer, DioFlush, DioFreeBuffer};
  // Found through the device path made of the end node alone.
  d.path = EFI_DEVICE_PATH_PROTOCOL{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  // Both protocols must land on one handle, because software finds the handle by the device path
  // and then asks it for Device I/O.
  EFI_HANDLE h = nullptr;
  InstallProtocol(&h, gEfiDeviceIoProtocolGuid, &d.protocol);
  InstallProtocol(&h, gEfiDevicePathProtocolGuid, &d.path);
}

const char *CheckBus(const std::string &value) {
  uint64_t n;
  // The && keeps n from being read when parsing failed and left it unset.
  return ParseNumber(value, &n) && n <= 255 ? nullptr : "is not a bus number (0 to 255)";
}

}  // namespace

// The cached lookup is dropped together with the functions, since it would otherwise point at a
// freed one. No UnmapMemory is called here; clearing the flag means the next MapEcam will not try
// to unmap an old window.
void PciClear() {
  Functions().clear();
  ForgetLastFunction();
  Removed().clear();
  Bridges().clear();
  gEcamMapped = false;
  gEcamBase = 0;
  gEcamBuses = 0;
}

void PciDeclare() {
  DeclareKey("pci.root_bridges", KeyType::Number, "1",
             "number of PCI root bridge I/O handles; 0 leaves the firmware without any");
  LimitKey("pci.root_bridges", 0, kMaxRootBridges);
  for (int i = 0; i < kMaxRootBridges; ++i) {
    // Keys need stable storage: the names live as long as the process.
    static std::string names[kMaxRootBridges][3];
    static std::string defaults[kMaxRootBridges];
    names[i][0] = "pci.root_bridge" + std::to_string(i) + ".segment";
    names[i][1] = "pci.root_bridge" + std::to_string(i) + ".bus_min";
    names[i][2] = "pci.root_bridge" + std::to_string(i) + ".bus_max";
    // By default root bridge i serves segment i, so several bridges do not overlap although each
    // covers buses 0 to 255.
    defaults[i] = std::to_string(i);
    DeclareKey(names[i][0].c_str(), KeyType::Number, defaults[i].c_str(),
               "PCI segment that this root bridge serves (its SegmentNumber)");
    LimitKey(names[i][0].c_str(), 0, 0xFFFF);
    DeclareKey(names[i][1].c_str(), KeyType::Number, "0",
               "first bus of the root bridge, as its Configuration descriptors give it");
    CheckKey(names[i][1].c_str(), CheckBus);
    DeclareKey(names[i][2].c_str(), KeyType::Number, "255",
               "last bus of the root bridge, as its Configuration descriptors give it");
    CheckKey(names[i][2].c_str(), CheckBus);
  }
  DeclareKey("pci.ecam_base", KeyType::Number, "0xE0000000",
             "base of the PCI Express configuration window (segment 0); a multiple of 256 MiB, below 512 GiB");
  CheckKey("pci.ecam_base", [](const std::string &value) -> const char * {
    uint64_t n;
    // The same 39-bit limit applies when software moves the window through the host bridge
    // registers.
    if (!ParseNumber(value, &n) || n >= (1ULL << 39)) return "is not below 512 GiB";
    // The alignment is that of the largest window, 256 buses of 1 MiB, and is asked for smaller
    // windows too. It keeps the low register bits free for the enable and length fields.
    return n % (256 * kBusWindow) != 0 ? "is not a multiple of 256 MiB" : nullptr;
  });
  DeclareKey("pci.ecam_buses", KeyType::Number, "256", "buses the configuration window covers: 64, 128 or 256");
  // Only these three sizes have a length code in the host bridge register.
  CheckKey("pci.ecam_buses", [](const std::string &value) -> const char * {
    uint64_t n;
    return ParseNumber(value, &n) && (n == 64 || n == 128 || n == 256) ? nullptr : "is not 64, 128 or 256";
  });
  DeclareKey("pci.host_bridge.device_id", KeyType::Number, "0x5AF0", "device id of the host bridge at 0:0.0");
  LimitKey("pci.host_bridge.device_id", 0, 0xFFFF);
  DeclareKey("fault.pci.configuration", KeyType::Flag, "0",
             "1: the root bridges' Configuration service fails (no bus-range descriptors)");
  DeclareKey("fault.pci.root_bridge_interface", KeyType::Flag, "0",
             "1: the last root bridge is listed, but getting its interface (HandleProtocol, OpenProtocol) fails");
  DeclareKey("fault.pci.config_access", KeyType::Flag, "0",
             "1: every root-bridge and Device I/O configuration read and write fails with a device error");
}

void PciPowerOn() {
  gFaultConfiguration = KeyFlag("fault.pci.configuration");
  gFaultConfigAccess = KeyFlag("fault.pci.config_access");
  // Comes before the host bridge, which copies the window's base, size and state into its
  // registers.
  MapEcam(KeyNumber("pci.ecam_base"), KeyNumber("pci.ecam_buses"));
  {
    PlacedBy placed("the host bridge");
    AddHostBridge();
  }
  int count = (int)KeyNumber("pci.root_bridges");
  for (int i = 0; i < count; ++i) AddRootBridge(i);
  // The handles must exist before one can refuse its interface, and the count test keeps back()
  // off an empty list.
  if (count > 0 && KeyFlag("fault.pci.root_bridge_interface"))
    RefuseInterface(Bridges().back()->handle, gEfiPciRootBridgeIoProtocolGuid);
  // EFI 1.10 reports revision 0x0001000A, which is below the limit and so gets Device I/O as well.
  if (SystemTable()->Hdr.Revision < kOldFirmwareRevision) AddDeviceIo();
}

// ------------------------------------------------------------ the bus

PciFunction *AddPciFunction(uint8_t bus, uint8_t device, uint8_t function, uint16_t segment) {
  auto f = std::make_unique<PciFunction>();
  f->segment = segment;
  f->bus = bus;
  f->device = device;
  f->function = function;
  PciFunction *p = f.get();
  uint32_t at = FunctionKey(segment, bus, device, function);
  // Remembers who placed the function at each address, for the refusal message. Entries outlive
  // PciClear, but each is written again before its address can count as taken.
  static std::map<uint32_t, std::string> placers;
  if (Functions().count(at) != 0) {
    char where[64];
    snprintf(where, sizeof where, "a function at %x:%x.%x", bus, device, function);
    // If the refusal stands, the new function goes to Removed: the caller still gets a valid
    // pointer, but lookups keep finding the first one. Otherwise the assignment further down
    // replaces the first function and frees it.
    if (RefusePlacement(Placer(), where, placers[at], where)) {
      // Its device still builds it, off the bus.
      Removed().push_back(std::move(f));
      return p;
    }
  }
  placers[at] = Placer();
  Functions()[at] = std::move(f);
  ForgetLastFunction();
  return p;
}

void RemovePciFunction(PciFunction *f) {
  auto it = Functions().find(FunctionKey(f->segment, f->bus, f->device, f->function));
  // The pointer comparison matters for a function that was refused its place: its address belongs
  // to another function, which must stay on the bus. It also makes a second removal do nothing.
  if (it == Functions().end() || it->second.get() != f) return;
  Removed().push_back(std::move(it->second));
  Functions().erase(it);
  ForgetLastFunction();
}

std::vector<PciFunction *> AllPciFunctions() {
  std::vector<PciFunction *> out;
  // The map is ordered by key, so the list runs by segment, then bus, device and function.
  for (auto &kv : Functions()) out.push_back(kv.second.get());
  return out;
}

PciPath MakePciDevicePath(uint16_t segment, uint8_t device, uint8_t function) {
  PciPath p;
  p.acpi = EFI_DEVICE_PATH_PROTOCOL{2, 1, {12, 0}};  // ACPI device path
  p.hid = 0x0A0341D0;                                // PNP0A03, a PCI root bridge
  p.uid = segment;
  p.pci = EFI_DEVICE_PATH_PROTOCOL{1, 1, {6, 0}};  // hardware path, PCI
  p.function = function;
  p.device = device;
  p.end = EFI_DEVICE_PATH_PROTOCOL{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  return p;
}

PciFunction *FindPciFunction(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
  // Checked before the key is built, because FunctionKey would mask device 32 down to device 0 and
  // find the wrong function.
  if (device > 31 || function > 7) return nullptr;
  uint32_t key = FunctionKey(segment, bus, device, function);
  if (key == gLast.key) return gLast.function;
  auto it = Functions().find(key);
  // A miss is cached as null too, so repeated probes of an empty slot skip the search. That is why
  // adding a function must also forget the last lookup.
  gLast = LastFunction{key, it == Functions().end() ? nullptr : it->second.get()};
  return gLast.function;
}

uint32_t PciConfigRead(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int size) {
  PciFunction *f = FindPciFunction(segment, bus, device, function);
  if (size != 1 && size != 2 && size != 4) return 0xFFFFFFFFu;
  // An absent function or a read past 4 KiB gives all ones in the access width; a 2-byte vendor id
  // of 0xFFFF is how software recognises an empty slot.
  if (f == nullptr || offset + size > kConfigSize) return Ones(size);
  // A read handler replaces the byte array completely, and the mask cuts its answer to the
  // requested width.
  if (f->onRead) return f->onRead(offset, size) & Ones(size);
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= (uint32_t)f->config[offset + i] << (8 * i);
  return v;
}

void PciConfigWrite(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int size,
                    uint32_t value) {
  PciFunction *f = FindPciFunction(segment, bus, device, function);
  // Writes that cannot be placed are dropped without an error, as there is no status to return.
  if (f == nullptr || (size != 1 && size != 2 && size != 4) || offset + size > kConfigSize) return;
  // A write handler has to store what it wants kept. Without one, the bytes go into config as they
  // are, identification fields included.
  if (f->onWrite) {
    f->onWrite(offset, size, value & Ones(size));
    return;
  }
  for (int i = 0; i < size; ++i) f->config[offset + i] = (uint8_t)(value >> (8 * i));
}

// Writes the array directly and so bypasses onWrite; this is how AddHostBridge fills fields that
// its own handler refuses to change. Low byte first: 0x8086 is stored as 0x86, 0x80.
void PutConfig16(PciFunction *f, uint16_t offset, uint16_t value) {
  f->config[offset] = (uint8_t)value;
  f->config[offset + 1] = (uint8_t)(value >> 8);
}

void PutConfig32(PciFunction *f, uint16_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) f->config[offset + i] = (uint8_t)(value >> (8 * i));
}

}  // namespace sim
