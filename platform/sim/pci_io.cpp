// One PCI I/O protocol instance per PCI function, as the firmware's PCI bus
// driver makes them: configuration access, BAR-relative memory and I/O
// access, DMA buffers, attributes and the function's location.
#include <string.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/sim/board.h"
#include "platform/sim/internal.h"
#include "platform/sim/nic/model.h"

namespace sim {
namespace {

// Config refuses a span that runs past this many bytes, and its check makes the cast of the offset
// to 16 bits lossless.
constexpr uint16_t kConfigSize = 4096;
constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kBar0 = 0x10;
constexpr int kBarCount = 6;
constexpr uint16_t kCommandIo = 0x1, kCommandMemory = 0x2, kCommandBusMaster = 0x4;
// Simulated time that passes between two reads in Poll, so its timeouts round up to a multiple of
// 10 microseconds.
constexpr uint64_t kPollStepNs = 10 * 1000;
constexpr uint64_t kSupportedAttributes =
    EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER |
    EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;

// The protocol interface and the device path are installed by address, so an instance must stay at
// one address for as long as its handle is in use.
struct PciIo {
  EFI_PCI_IO_PROTOCOL protocol;  // first: This points here
  PciFunction *function;
  // Shadow of what callers enabled through Attributes. It starts at zero and is not loaded from
  // the command register, so Get reports nothing enabled until a caller sets something.
  uint64_t attributes = 0;
  PciPath path;
  EFI_HANDLE handle = nullptr;
};

// PciIoClear leaves this alone, so a buffer that was never unmapped still shows up here after its
// entry is gone.
int64_t gMappingBalance;  // mappings minus unmappings, across power-ons

// Live mappings: device address, bytes.
std::multimap<uint64_t, uint64_t> &Mappings() {
  // A multimap because one buffer may be mapped more than once. Each mapping needs its own entry
  // so that each unmap removes just one.
  static std::multimap<uint64_t, uint64_t> mappings;
  return mappings;
}

// Owns the instances through pointers, so growth of the vector moves the pointers and not the
// objects whose addresses were installed.
std::vector<std::unique_ptr<PciIo>> &Instances() {
  static std::vector<std::unique_ptr<PciIo>> instances;
  return instances;
}

// Valid only while protocol is the first member of PciIo and This comes from an instance made by
// PciIoAdd.
PciIo *AsIo(EFI_PCI_IO_PROTOCOL *p) { return (PciIo *)p; }

uint32_t Config32(PciFunction *f, uint16_t offset) {
  return PciConfigRead(f->segment, f->bus, f->device, f->function, offset, 4);
}

// The base of a BAR and whether it decodes I/O; false for no such BAR.
bool Bar(PciFunction *f, uint8_t index, uint64_t *base, bool *io) {
  if (index >= kBarCount) return false;
  uint32_t low = Config32(f, (uint16_t)(kBar0 + 4 * index));
  // A register that reads zero counts as no BAR. A 64-bit BAR whose low base bits are zero still
  // passes, because its type bits are not zero.
  if (low == 0) return false;
  *io = (low & 1) != 0;
  // The low bits are flags, two for I/O and four for memory, and are masked off. An I/O BAR
  // reading 0xE001 gives base 0xE000.
  if (*io) {
    *base = low & ~3u;
    return true;
  }
  *base = low & ~0xFu;
  // Type 2 marks a 64-bit BAR whose upper half is in the next register. Low 0x0000000C followed by
  // 0x00000008 gives base 0x800000000. The last BAR has no next register, so it can't be 64-bit.
  if (((low >> 1) & 3) == 2) {
    if (index + 1 >= kBarCount) return false;
    *base |= (uint64_t)Config32(f, (uint16_t)(kBar0 + 4 * (index + 1))) << 32;
  }
  return true;
}

// Splits a protocol width into an element size and two stepping rules. The widths come in three
// groups of four, each ordered 1, 2, 4, 8 bytes. Width 6 has low bits 2, so 4 bytes, and group 1,
// FIFO: the buffer advances while the device address stays put.
bool DecodeWidth(int width, int *size, bool *stepAddress, bool *stepBuffer) {
  if (width < 0 || width >= EfiPciIoWidthMaximum) return false;
  *size = 1 << (width & 3);
  int kind = width / 4;  // 0 normal, 1 FIFO, 2 fill
  *stepAddress = kind != 1;
  *stepBuffer = kind != 2;
  return true;
}

// Where a BAR-relative access lands: a memory address or an I/O port.
EFI_STATUS Target(PciIo *p, uint8_t barIndex, uint64_t offset, bool wantIo, uint64_t *address) {
  // A pass-through offset is already absolute, so no BAR is read and the wantIo check does not
  // apply.
  if (barIndex == EFI_PCI_IO_PASS_THROUGH_BAR) {
    *address = offset;
    return EFI_SUCCESS;
  }
  uint64_t base;
  bool io;
  // The kind of BAR must match the kind of access: a memory service on an I/O BAR is refused, and
  // the reverse too.
  if (!Bar(p->function, barIndex, &base, &io) || io != wantIo) return EFI_UNSUPPORTED;
  *address = base + offset;
  return EFI_SUCCESS;
}

// A null write pointer selects a read. Writes return 0, which callers ignore.
uint64_t Access(bool io, uint64_t address, int size, const uint64_t *write) {
  if (io) {
    if (write)
      IoWrite((uint32_t)address, size, *write);
    else
      return IoRead((uint32_t)address, size);
    return 0;
  }
  if (write)
    MemoryWrite(address, size, *write);
  else
    return MemoryRead(address, size);
  return 0;
}

// Shared body of the four memory and I/O services. Parameters and target are settled before the
// loop, so a refused call touches no register. A count of zero then succeeds without any access.
EFI_STATUS Transfer(PciIo *p, bool io, int width, uint8_t barIndex, uint64_t offset, UINTN count, void *buffer,
                    bool write) {
  int size;
  bool stepAddress, stepBuffer;
  if (buffer == nullptr || !DecodeWidth(width, &size, &stepAddress, &stepBuffer)) return EFI_INVALID_PARAMETER;
  uint64_t address;
  EFI_STATUS status = Target(p, barIndex, offset, io, &address);
  if (status != EFI_SUCCESS) return status;
  // Port space ends at 0x10000. Two 4-byte ports from 0xFFF8 end exactly there and pass, while
  // three are refused. A FIFO transfer stays on one port, so only a single element counts.
  if (io && address + (stepAddress ? (uint64_t)size * count : (uint64_t)size) > 0x10000) return EFI_INVALID_PARAMETER;
  uint8_t *b = (uint8_t *)buffer;
  for (UINTN i = 0; i < count; ++i) {
    // Zeroed first because memcpy fills only the low size bytes on a little-endian host; the upper
    // bytes must not hold leftovers.
    uint64_t value = 0;
    if (write) {
      memcpy(&value, b, (size_t)size);
      Access(io, address, size, &value);
    } else {
      value = Access(io, address, size, nullptr);
      memcpy(b, &value, (size_t)size);
    }
    if (stepAddress) address += (uint64_t)size;
    if (stepBuffer) b += size;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset, UINTN n,
                          VOID *buf) {
  return Transfer(AsIo(This), false, w, bar, offset, n, buf, false);
}
EFI_STATUS EFIAPI MemWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset, UINTN n,
                           VOID *buf) {
  return Transfer(AsIo(This), false, w, bar, offset, n, buf, true);
}
EFI_STATUS EFIAPI IoReadService(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset,
                                UINTN n, VOID *buf) {
  return Transfer(AsIo(This), true, w, bar, offset, n, buf, false);
}
EFI_STATUS EFIAPI IoWriteService(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset,
                                 UINTN n, VOID *buf) {
  return Transfer(AsIo(This), true, w, bar, offset, n, buf, true);
}

EFI_STATUS Config(PciIo *p, int width, UINT32 offset, UINTN count, void *buffer, bool write) {
  int size;
  bool stepAddress, stepBuffer;
  // Configuration registers are reached in at most 4 bytes, so the 64-bit widths are refused here
  // although DecodeWidth accepts them.
  if (buffer == nullptr || !DecodeWidth(width, &size, &stepAddress, &stepBuffer) || size > 4)
    return EFI_INVALID_PARAMETER;
  uint64_t span = stepAddress ? (uint64_t)size * count : (uint64_t)size;
  // The start must be aligned to the element size and the span must end within configuration
  // space. With 4-byte elements, offset 0xFFC takes one element but not two, and 0xFFE fails on
  // alignment.
  if (offset % (uint32_t)size != 0 || offset + span > kConfigSize) return EFI_UNSUPPORTED;
  PciFunction *f = p->function;
  uint8_t *b = (uint8_t *)buffer;
  for (UINTN i = 0; i < count; ++i) {
    if (write) {
      uint32_t value = 0;
      memcpy(&value, b, (size_t)size);
      PciConfigWrite(f->segment, f->bus, f->device, f->function, (uint16_t)offset, size, value);
    } else {
      uint32_t value = PciConfigRead(f->segment, f->bus, f->device, f->function, (uint16_t)offset, size);
      memcpy(b, &value, (size_t)size);
    }
    if (stepAddress) offset += (uint32_t)size;
    if (stepBuffer) b += size;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT32 offset, UINTN n, VOID *buf) {
  return Config(AsIo(This), w, offset, n, buf, false);
}
EFI_STATUS EFIAPI PciWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT32 offset, UINTN n, VOID *buf) {
  return Config(AsIo(This), w, offset, n, buf, true);
}

// Reads once, then alternates a step of simulated time with another read until the masked value
// matches or the delay runs out. The result holds the last value read, also on timeout.
EFI_STATUS Poll(PciIo *p, bool io, int width, uint8_t bar, uint64_t offset, uint64_t mask, uint64_t value,
                uint64_t delay, uint64_t *result) {
  // Only the four normal widths make sense for a single register, so FIFO and fill widths are
  // refused.
  if (result == nullptr || width < 0 || width > EfiPciIoWidthUint64) return EFI_INVALID_PARAMETER;
  int size = 1 << width;
  uint64_t address;
  EFI_STATUS status = Target(p, bar, offset, io, &address);
  if (status != EFI_SUCCESS) return status;
  *result = Access(io, address, size, nullptr);
  // With a delay of zero the one read is the whole job, and it succeeds whether or not the value
  // matches.
  if (delay == 0 || (*result & mask) == value) return EFI_SUCCESS;
  // The delay counts units of 100 ns and saturates rather than wrapping. A delay of 250 is 25,000
  // ns, which gives three steps of 10,000 ns.
  uint64_t waitNs = delay > UINT64_MAX / 100 ? UINT64_MAX : delay * 100;
  for (uint64_t waited = 0; waited < waitNs; waited += kPollStepNs) {
    // Time moves before the read so that the device model can change state; reading again without
    // it would not let any time pass.
    AdvanceNanoseconds(kPollStepNs);
    *result = Access(io, address, size, nullptr);
    if ((*result & mask) == value) return EFI_SUCCESS;
  }
  return EFI_TIMEOUT;
}

EFI_STATUS EFIAPI PollMem(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset,
                          UINT64 mask, UINT64 value, UINT64 delay, UINT64 *result) {
  return Poll(AsIo(This), false, w, bar, offset, mask, value, delay, result);
}
EFI_STATUS EFIAPI PollIo(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset, UINT64 mask,
                         UINT64 value, UINT64 delay, UINT64 *result) {
  return Poll(AsIo(This), true, w, bar, offset, mask, value, delay, result);
}

// Copies element by element between two memory targets. Either side may be a memory BAR or a
// pass-through address, and an I/O BAR on either side is refused.
EFI_STATUS EFIAPI CopyMemService(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 destBar,
                                 UINT64 destOffset, UINT8 srcBar, UINT64 srcOffset, UINTN count) {
  if (w < 0 || w > EfiPciIoWidthUint64) return EFI_INVALID_PARAMETER;
  PciIo *p = AsIo(This);
  uint64_t dest, src;
  if (Target(p, destBar, destOffset, false, &dest) != EFI_SUCCESS || Target(p, srcBar, srcOffset, false, &src) != EFI_SUCCESS)
    return EFI_UNSUPPORTED;
  int size = 1 << w;
  // When the destination starts inside the source range, a forward copy would overwrite elements
  // not yet read. With src 0x1000, dest 0x1004 and four 4-byte elements, the copy runs from index
  // 3 down to 0.
  bool backwards = dest > src && dest < src + count * (uint64_t)size;
  for (UINTN i = 0; i < count; ++i) {
    uint64_t k = backwards ? count - 1 - i : i;
    uint64_t v = MemoryRead(src + k * (uint64_t)size, size);
    MemoryWrite(dest + k * (uint64_t)size, size, v);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MapService(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_OPERATION operation, VOID *host,
                             UINTN *bytes, EFI_PHYSICAL_ADDRESS *device, VOID **mapping) {
  if (operation < 0 || operation >= EfiPciIoOperationMaximum || host == nullptr || bytes == nullptr ||
      device == nullptr || mapping == nullptr)
    return EFI_INVALID_PARAMETER;
  // Devices see host memory where it is: no bounce buffers.
  *device = (EFI_PHYSICAL_ADDRESS)(uintptr_t)host;
  *mapping = host;
  // The host address doubles as the mapping token, and this entry is what UnmapService and
  // PciIoMappingCovers look up. The byte count is left as the caller gave it: the whole range is
  // always mapped.
  Mappings().emplace(*device, *bytes);
  ++gMappingBalance;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI UnmapService(EFI_PCI_IO_PROTOCOL *, VOID *mapping) {
  // An unknown or already unmapped token finds no entry and changes nothing.
  auto it = Mappings().find((uint64_t)(uintptr_t)mapping);
  if (it == Mappings().end()) return EFI_INVALID_PARAMETER;
  // Must come before the erase, since it reads the address and length from the entry.
  nic::ReleasedDma(it->first, it->second);
  Mappings().erase(it);
  --gMappingBalance;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_IO_PROTOCOL *, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                 VOID **host, UINT64 attributes) {
  // The allocation type is not used: buffers come from below 4 GiB.
  if (host == nullptr) return EFI_INVALID_PARAMETER;
  if (memoryType != EfiBootServicesData && memoryType != EfiRuntimeServicesData) return EFI_INVALID_PARAMETER;
  // Bits outside this mask are refused. Accepted bits do not influence the allocation.
  if (attributes & ~(uint64_t)(EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE | 0x0800 | 0x1000 | 0x4000))
    return EFI_UNSUPPORTED;
  // In and out value: on entry the highest address allowed, on success the address of the pages.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  EFI_STATUS status = SystemTable()->BootServices->AllocatePages(AllocateMaxAddress, memoryType, pages, &address);
  if (status == EFI_SUCCESS) *host = (VOID *)(uintptr_t)address;
  return status;
}
EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_IO_PROTOCOL *, UINTN pages, VOID *host) {
  return SystemTable()->BootServices->FreePages((EFI_PHYSICAL_ADDRESS)(uintptr_t)host, pages);
}
// There is nothing to flush, because mappings use host memory directly.
EFI_STATUS EFIAPI Flush(EFI_PCI_IO_PROTOCOL *) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL *This, UINTN *segment, UINTN *bus, UINTN *device, UINTN *function) {
  // All four outputs are required, so a failed call writes none of them.
  if (segment == nullptr || bus == nullptr || device == nullptr || function == nullptr) return EFI_INVALID_PARAMETER;
  PciFunction *f = AsIo(This)->function;
  *segment = f->segment;
  *bus = f->bus;
  *device = f->device;
  *function = f->function;
  return EFI_SUCCESS;
}

// Mirrors the decoding attributes into the command register.
void ApplyCommand(PciIo *p) {
  PciFunction *f = p->function;
  // Read, modify, write: command bits outside the three in the table keep their value. With memory
  // and bus master enabled, a command of 0x0001 becomes 0x0006. The dual address cycle attribute
  // has no bit here and lives only in the shadow.
  uint16_t command = (uint16_t)PciConfigRead(f->segment, f->bus, f->device, f->function, kCommand, 2);
  const struct {
    uint64_t attribute;
    uint16_t bit;
  } map[] = {{EFI_PCI_IO_ATTRIBUTE_IO, kCommandIo},
             {EFI_PCI_IO_ATTRIBUTE_MEMORY, kCommandMemory},
             {EFI_PCI_IO_ATTRIBUTE_BUS_MASTER, kCommandBusMaster}};
  for (const auto &m : map) command = (uint16_t)((p->attributes & m.attribute) ? command | m.bit : command & ~m.bit);
  PciConfigWrite(f->segment, f->bus, f->device, f->function, kCommand, 2, command);
}

EFI_STATUS EFIAPI Attributes(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION operation,
                             UINT64 attributes, UINT64 *result) {
  PciIo *p = AsIo(This);
  switch (operation) {
    case EfiPciIoAttributeOperationGet:
    case EfiPciIoAttributeOperationSupported:
      if (result == nullptr) return EFI_INVALID_PARAMETER;
      *result = operation == EfiPciIoAttributeOperationGet ? p->attributes : kSupportedAttributes;
      return EFI_SUCCESS;
    case EfiPciIoAttributeOperationSet:
    case EfiPciIoAttributeOperationEnable:
    case EfiPciIoAttributeOperationDisable:
      // One unsupported bit refuses the whole request, also for Disable, before the shadow or the
      // register changes.
      if (attributes & ~kSupportedAttributes) return EFI_UNSUPPORTED;
      // Set replaces the shadow, so attributes not named are switched off. Enable and Disable
      // touch only the bits named.
      if (operation == EfiPciIoAttributeOperationSet)
        p->attributes = attributes;
      else if (operation == EfiPciIoAttributeOperationEnable)
        p->attributes |= attributes;
      else
        p->attributes &= ~attributes;
      ApplyCommand(p);
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS EFIAPI GetBarAttributes(EFI_PCI_IO_PROTOCOL *This, UINT8 barIndex, UINT64 *supports, VOID **resources) {
  if (supports == nullptr && resources == nullptr) return EFI_INVALID_PARAMETER;
  uint64_t base;
  bool io;
  if (!Bar(AsIo(This)->function, barIndex, &base, &io)) return EFI_UNSUPPORTED;
  // Written before the pool allocation, so it is set even when the call ends with out of
  // resources.
  if (supports != nullptr) *supports = 0;
  if (resources != nullptr) {
    // One QWORD descriptor for the BAR, then the end tag. The BAR's size is
    // not probed; the descriptor gives its base.
    uint8_t list[48] = {};
    list[0] = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR;
    // Descriptor length without its 3-byte header: 3 + 43 = 46, which is where the end tag goes.
    list[1] = 43;
    list[3] = io ? ACPI_ADDRESS_SPACE_TYPE_IO : ACPI_ADDRESS_SPACE_TYPE_MEM;
    // Offset 14 is the minimum address field, after the header, the type and flag bytes and the
    // 8-byte granularity.
    memcpy(list + 14, &base, 8);
    list[46] = ACPI_END_TAG_DESCRIPTOR;
    void *copy = nullptr;
    // The caller gets a pool copy that it must free, as the local list dies with this call.
    if (SystemTable()->BootServices->AllocatePool(EfiBootServicesData, sizeof list, &copy) != EFI_SUCCESS)
      return EFI_OUT_OF_RESOURCES;
    memcpy(copy, list, sizeof list);
    *resources = copy;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetBarAttributes(EFI_PCI_IO_PROTOCOL *, UINT64, UINT8, UINT64 *, UINT64 *) { return EFI_UNSUPPORTED; }

}  // namespace

// Destroys the instances without uninstalling their protocols, so interface pointers handed out
// earlier must not be used afterwards.
void PciIoClear() {
  Instances().clear();
  Mappings().clear();
}

int64_t MappingBalance() { return gMappingBalance; }

// Tells whether one live mapping holds the whole range; two adjacent mappings do not add up.
// Entries are sorted by start, so the scan stops at the first one beyond the address. It can't
// just test the nearest: with 0x1000 bytes at 0x1000 and 0x100 bytes at 0x1800, a range of 0x100
// at 0x1900 is covered only by the first.
bool PciIoMappingCovers(uint64_t address, uint64_t length) {
  for (auto it = Mappings().begin(); it != Mappings().end() && it->first <= address; ++it)
    if (address + length <= it->first + it->second) return true;
  return false;
}

void PciIoAdd(PciFunction *f) {
  auto owned = std::make_unique<PciIo>();
  PciIo *p = owned.get();
  p->function = f;
  EFI_PCI_IO_PROTOCOL &io = p->protocol;
  io.PollMem = PollMem;
  io.PollIo = PollIo;
  io.Mem = {MemRead, MemWrite};
  io.Io = {IoReadService, IoWriteService};
  io.Pci = {PciRead, PciWrite};
  io.CopyMem = CopyMemService;
  io.Map = MapService;
  io.Unmap = UnmapService;
  io.AllocateBuffer = AllocateBuffer;
  io.FreeBuffer = FreeBuffer;
  io.Flush = Flush;
  io.GetLocation = GetLocation;
  io.Attributes = Attributes;
  io.GetBarAttributes = GetBarAttributes;
  io.SetBarAttributes = SetBarAttributes;
  p->path = MakePciDevicePath(f->segment, f->device, f->function);
  // Both installs share the handle variable, which starts null, so the protocol and the device
  // path belong to one handle.
  InstallProtocol(&p->handle, gEfiPciIoProtocolGuid, &p->protocol);
  InstallProtocol(&p->handle, gEfiDevicePathProtocolGuid, &p->path);
  Instances().push_back(std::move(owned));
}

// The instance stays allocated (a caller may still hold it); its handle
// goes unless a driver still has it open.
void PciIoRemove(PciFunction *f) {
  EFI_BOOT_SERVICES *bs = SystemTable()->BootServices;
  for (auto &p : Instances()) {
    // Instances outlive their function's removal, so the list is searched in full and those of
    // other functions are passed over.
    if (p->function != f || p->handle == nullptr) continue;
    // The device path goes only once the I/O protocol is gone. If that uninstall is refused, the
    // handle keeps both.
    if (bs->UninstallProtocolInterface(p->handle, &gEfiPciIoProtocolGuid, &p->protocol) == EFI_SUCCESS)
      bs->UninstallProtocolInterface(p->handle, &gEfiDevicePathProtocolGuid, &p->path);
  }
}

void PciIoPowerOn() {
  for (PciFunction *f : AllPciFunctions()) PciIoAdd(f);
}

}  // namespace sim
