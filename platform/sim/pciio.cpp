// The firmware's PCI bus driver as the board shows it: one PCI I/O protocol
// instance per PCI function, extra functions from board.ini, the engine's
// function hidden on request, and the network drivers' stop protocol.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/board.h"

namespace sim {
namespace {

constexpr int kExtraDevices = 16;
constexpr int kMaxNetworkDrivers = 8;
constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kCommandIo = 0x1, kCommandMemory = 0x2, kCommandBusMaster = 0x4;
constexpr uint64_t kSupportedAttributes = EFI_PCI_DEVICE_ENABLE | EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;
constexpr uint64_t kPageSize = 4096;

#pragma pack(push, 1)
struct PciPath {
  EFI_DEVICE_PATH_PROTOCOL acpi;
  uint32_t hid, uid;
  EFI_DEVICE_PATH_PROTOCOL pci;
  uint8_t function, device;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack(pop)

struct PciIo {
  EFI_PCI_IO_PROTOCOL protocol;  // first: This points here
  uint16_t segment;
  uint8_t bus, device, function;
  uint64_t attributes;
  PciPath path;
  EFI_HANDLE handle;
};

std::vector<std::unique_ptr<PciIo>> &Instances() {
  static std::vector<std::unique_ptr<PciIo>> instances;
  return instances;
}

struct NetworkDriver {
  EFI_DRIVER_STOP_PROTOCOL protocol;  // first
  int index;
  bool stopped;
};
NetworkDriver gDrivers[kMaxNetworkDrivers];

bool gFaultConfig, gFaultAccess, gFaultAllocate;

PciIo *AsPciIo(EFI_PCI_IO_PROTOCOL *p) { return (PciIo *)p; }

uint32_t Ones(int size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1; }

bool WidthSize(int width, int *size, bool *stepAddress, bool *stepBuffer) {
  if (width < 0 || width >= EfiPciIoWidthMaximum) return false;
  *size = 1 << (width & 3);
  int kind = width / 4;  // 0 normal, 1 FIFO, 2 fill
  *stepAddress = kind != 1;
  *stepBuffer = kind != 2;
  return true;
}

// The base of a BAR, or the offset itself for the pass-through index.
bool Resolve(PciIo *p, uint8_t barIndex, uint64_t offset, bool io, uint64_t *address) {
  if (barIndex == EFI_PCI_IO_PASS_THROUGH_BAR) {
    *address = offset;
    return true;
  }
  if (barIndex > 5) return false;
  uint16_t reg = (uint16_t)(0x10 + 4 * barIndex);
  uint32_t bar = PciConfigRead(p->segment, p->bus, p->device, p->function, reg, 4);
  if (bar == 0 || bar == 0xFFFFFFFF || ((bar & 1) != 0) != io) return false;
  uint64_t base = io ? (bar & ~3u) : (bar & ~0xFu);
  if (!io && ((bar >> 1) & 3) == 2 && barIndex < 5)
    base |= (uint64_t)PciConfigRead(p->segment, p->bus, p->device, p->function, (uint16_t)(reg + 4), 4) << 32;
  *address = base + offset;
  return true;
}

EFI_STATUS Transfer(EFI_PCI_IO_PROTOCOL *This, int width, uint8_t barIndex, uint64_t offset, UINTN count, void *buffer,
                    bool write, bool io) {
  int size;
  bool stepAddress, stepBuffer;
  if (buffer == nullptr || !WidthSize(width, &size, &stepAddress, &stepBuffer)) return EFI_INVALID_PARAMETER;
  if (gFaultAccess) return EFI_DEVICE_ERROR;
  uint64_t address;
  if (!Resolve(AsPciIo(This), barIndex, offset, io, &address)) return EFI_UNSUPPORTED;
  uint8_t *b = (uint8_t *)buffer;
  for (UINTN i = 0; i < count; ++i) {
    if (io && address + (uint64_t)size > 0x10000) return EFI_UNSUPPORTED;
    uint64_t value = 0;
    if (write) {
      memcpy(&value, b, (size_t)size);
      if (io)
        IoWrite((uint32_t)address, size, value);
      else
        MemoryWrite(address, size, value);
    } else {
      value = io ? IoRead((uint32_t)address, size) : MemoryRead(address, size);
      memcpy(b, &value, (size_t)size);
    }
    if (stepAddress) address += (uint64_t)size;
    if (stepBuffer) b += size;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 o, UINTN n,
                          VOID *b) {
  return Transfer(This, w, bar, o, n, b, false, false);
}
EFI_STATUS EFIAPI MemWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 o, UINTN n,
                           VOID *b) {
  return Transfer(This, w, bar, o, n, b, true, false);
}
EFI_STATUS EFIAPI IoRead_(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 o, UINTN n,
                          VOID *b) {
  return Transfer(This, w, bar, o, n, b, false, true);
}
EFI_STATUS EFIAPI IoWrite_(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 o, UINTN n,
                           VOID *b) {
  return Transfer(This, w, bar, o, n, b, true, true);
}

EFI_STATUS Poll(EFI_PCI_IO_PROTOCOL *This, int width, uint8_t bar, uint64_t offset, uint64_t mask, uint64_t value,
                uint64_t delay, uint64_t *result, bool io) {
  if (result == nullptr || width < 0 || width > EfiPciIoWidthUint64) return EFI_INVALID_PARAMETER;
  for (uint64_t waited = 0;; waited += 100) {
    *result = 0;
    EFI_STATUS status = Transfer(This, width, bar, offset, 1, result, false, io);
    if (status != EFI_SUCCESS) return status;
    if ((*result & mask) == value || delay == 0) return EFI_SUCCESS;
    if (waited >= delay * 100) return EFI_TIMEOUT;  // delay is in 100 ns units
    AdvanceNanoseconds(100 * 100);
  }
}
EFI_STATUS EFIAPI PollMem(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 o, UINT64 mask,
                          UINT64 value, UINT64 delay, UINT64 *result) {
  return Poll(This, w, bar, o, mask, value, delay, result, false);
}
EFI_STATUS EFIAPI PollIo(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 o, UINT64 mask,
                         UINT64 value, UINT64 delay, UINT64 *result) {
  return Poll(This, w, bar, o, mask, value, delay, result, true);
}

EFI_STATUS ConfigTransfer(EFI_PCI_IO_PROTOCOL *This, int width, uint32_t offset, UINTN count, void *buffer,
                          bool write) {
  int size;
  bool stepAddress, stepBuffer;
  if (buffer == nullptr || !WidthSize(width, &size, &stepAddress, &stepBuffer) || size == 8)
    return EFI_INVALID_PARAMETER;
  if (gFaultConfig) return EFI_DEVICE_ERROR;
  PciIo *p = AsPciIo(This);
  uint8_t *b = (uint8_t *)buffer;
  for (UINTN i = 0; i < count; ++i) {
    if (offset % (uint32_t)size != 0 || offset + (uint32_t)size > 4096) return EFI_UNSUPPORTED;
    if (write) {
      uint32_t v = 0;
      memcpy(&v, b, (size_t)size);
      PciConfigWrite(p->segment, p->bus, p->device, p->function, (uint16_t)offset, size, v);
    } else {
      uint32_t v = PciConfigRead(p->segment, p->bus, p->device, p->function, (uint16_t)offset, size) & Ones(size);
      memcpy(b, &v, (size_t)size);
    }
    if (stepAddress) offset += (uint32_t)size;
    if (stepBuffer) b += size;
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ConfigRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT32 o, UINTN n, VOID *b) {
  return ConfigTransfer(This, w, o, n, b, false);
}
EFI_STATUS EFIAPI ConfigWrite(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT32 o, UINTN n, VOID *b) {
  return ConfigTransfer(This, w, o, n, b, true);
}

EFI_STATUS EFIAPI CopyMem(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINT8, UINT64, UINTN) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Map(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_OPERATION operation, VOID *host, UINTN *bytes,
                      EFI_PHYSICAL_ADDRESS *device, VOID **mapping) {
  if (operation < 0 || operation >= EfiPciIoOperationMaximum || host == nullptr || bytes == nullptr ||
      device == nullptr || mapping == nullptr)
    return EFI_INVALID_PARAMETER;
  *device = (EFI_PHYSICAL_ADDRESS)(uintptr_t)host;
  *mapping = host;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Unmap(EFI_PCI_IO_PROTOCOL *, VOID *) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_IO_PROTOCOL *, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                 VOID **host, UINT64 attributes) {
  if (host == nullptr) return EFI_INVALID_PARAMETER;
  if (memoryType != EfiBootServicesData && memoryType != EfiRuntimeServicesData) return EFI_INVALID_PARAMETER;
  if ((attributes & ~(uint64_t)0x1800) != 0) return EFI_UNSUPPORTED;  // only write-combine and cached
  if (gFaultAllocate) return EFI_OUT_OF_RESOURCES;
  // Devices address 32 bits unless dual-address cycles are on.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  EFI_STATUS status = SystemTable()->BootServices->AllocatePages(AllocateMaxAddress, memoryType, pages, &address);
  if (status == EFI_SUCCESS) {
    *host = (VOID *)(uintptr_t)address;
    LogEvent("pci-io allocate %llu pages", (unsigned long long)pages);
  }
  return status;
}
EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_IO_PROTOCOL *, UINTN pages, VOID *host) {
  EFI_STATUS status = SystemTable()->BootServices->FreePages((EFI_PHYSICAL_ADDRESS)(uintptr_t)host, pages);
  if (status == EFI_SUCCESS) LogEvent("pci-io free %llu pages", (unsigned long long)pages);
  return status;
}
EFI_STATUS EFIAPI Flush(EFI_PCI_IO_PROTOCOL *) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL *This, UINTN *segment, UINTN *bus, UINTN *device,
                              UINTN *function) {
  if (segment == nullptr || bus == nullptr || device == nullptr || function == nullptr) return EFI_INVALID_PARAMETER;
  PciIo *p = AsPciIo(This);
  *segment = p->segment;
  *bus = p->bus;
  *device = p->device;
  *function = p->function;
  return EFI_SUCCESS;
}

// The decoding attributes mirror the command register.
void ApplyAttributes(PciIo *p) {
  uint16_t command = (uint16_t)PciConfigRead(p->segment, p->bus, p->device, p->function, kCommand, 2);
  command = (uint16_t)(command & ~(kCommandIo | kCommandMemory | kCommandBusMaster));
  if (p->attributes & EFI_PCI_IO_ATTRIBUTE_IO) command |= kCommandIo;
  if (p->attributes & EFI_PCI_IO_ATTRIBUTE_MEMORY) command |= kCommandMemory;
  if (p->attributes & EFI_PCI_IO_ATTRIBUTE_BUS_MASTER) command |= kCommandBusMaster;
  PciConfigWrite(p->segment, p->bus, p->device, p->function, kCommand, 2, command);
}

EFI_STATUS EFIAPI Attributes(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION operation,
                             UINT64 attributes, UINT64 *result) {
  PciIo *p = AsPciIo(This);
  switch (operation) {
    case EfiPciIoAttributeOperationGet:
    case EfiPciIoAttributeOperationSupported:
      if (result == nullptr) return EFI_INVALID_PARAMETER;
      *result = operation == EfiPciIoAttributeOperationGet ? p->attributes : kSupportedAttributes;
      return EFI_SUCCESS;
    case EfiPciIoAttributeOperationSet:
    case EfiPciIoAttributeOperationEnable:
    case EfiPciIoAttributeOperationDisable:
      if (attributes & ~kSupportedAttributes) return EFI_UNSUPPORTED;
      if (operation == EfiPciIoAttributeOperationSet)
        p->attributes = attributes;
      else if (operation == EfiPciIoAttributeOperationEnable)
        p->attributes |= attributes;
      else
        p->attributes &= ~attributes;
      ApplyAttributes(p);
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS EFIAPI GetBarAttributes(EFI_PCI_IO_PROTOCOL *, UINT8, UINT64 *, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetBarAttributes(EFI_PCI_IO_PROTOCOL *, UINT64, UINT8, UINT64 *, UINT64 *) {
  return EFI_UNSUPPORTED;
}

void AddInstance(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
  auto owned = std::make_unique<PciIo>();
  PciIo *p = owned.get();
  p->segment = segment;
  p->bus = bus;
  p->device = device;
  p->function = function;
  EFI_PCI_IO_PROTOCOL &io = p->protocol;
  io.PollMem = PollMem;
  io.PollIo = PollIo;
  io.Mem = {MemRead, MemWrite};
  io.Io = {IoRead_, IoWrite_};
  io.Pci = {ConfigRead, ConfigWrite};
  io.CopyMem = CopyMem;
  io.Map = Map;
  io.Unmap = Unmap;
  io.AllocateBuffer = AllocateBuffer;
  io.FreeBuffer = FreeBuffer;
  io.Flush = Flush;
  io.GetLocation = GetLocation;
  io.Attributes = Attributes;
  io.GetBarAttributes = GetBarAttributes;
  io.SetBarAttributes = SetBarAttributes;
  uint16_t command = (uint16_t)PciConfigRead(segment, bus, device, function, kCommand, 2);
  if (command & kCommandIo) p->attributes |= EFI_PCI_IO_ATTRIBUTE_IO;
  if (command & kCommandMemory) p->attributes |= EFI_PCI_IO_ATTRIBUTE_MEMORY;
  if (command & kCommandBusMaster) p->attributes |= EFI_PCI_IO_ATTRIBUTE_BUS_MASTER;

  p->path.acpi = EFI_DEVICE_PATH_PROTOCOL{2, 1, {12, 0}};
  p->path.hid = 0x0A0341D0;  // PNP0A03
  p->path.uid = segment;
  p->path.pci = EFI_DEVICE_PATH_PROTOCOL{1, 1, {6, 0}};
  p->path.function = function;
  p->path.device = device;
  p->path.end = EFI_DEVICE_PATH_PROTOCOL{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  p->handle = nullptr;
  InstallProtocol(&p->handle, gEfiPciIoProtocolGuid, &p->protocol);
  InstallProtocol(&p->handle, gEfiDevicePathProtocolGuid, &p->path);
  Instances().push_back(std::move(owned));
}

EFI_STATUS EFIAPI StopDriver(EFI_DRIVER_STOP_PROTOCOL *This) {
  NetworkDriver *d = (NetworkDriver *)This;
  d->stopped = true;
  LogEvent("network driver %d stopped", d->index);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI StartDriver(EFI_DRIVER_STOP_PROTOCOL *This) {
  NetworkDriver *d = (NetworkDriver *)This;
  d->stopped = false;
  LogEvent("network driver %d started", d->index);
  return EFI_SUCCESS;
}

// "bus:device.function vendor device class", numbers in hexadecimal.
bool ParseDevice(const std::string &text, unsigned v[6]) {
  char tail = 0;
  return sscanf(text.c_str(), "%x:%x.%x %x %x %x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) == 6 &&
         v[0] <= 255 && v[1] <= 31 && v[2] <= 7 && v[3] <= 0xFFFF && v[4] <= 0xFFFF && v[5] <= 0xFFFFFF;
}

const char *CheckDevice(const std::string &value) {
  unsigned v[6];
  if (value.empty() || ParseDevice(value, v)) return nullptr;
  return "is not \"bus:device.function vendor device class\" (hexadecimal)";
}

void Declare() {
  static std::string names[kExtraDevices];
  for (int i = 0; i < kExtraDevices; ++i) {
    names[i] = "pci.device." + std::to_string(i);
    DeclareKey(names[i].c_str(), KeyType::Text, "",
               "an extra PCI function on segment 0: \"bus:device.function vendor device class\" in hexadecimal, "
               "for example \"3:0.1 8086 1533 020000\"; empty: none");
    CheckKey(names[i].c_str(), CheckDevice);
  }
  DeclareKey("engine.hidden", KeyType::Flag, "0",
             "1: the engine's function at 0:15.0 is hidden (reads all ones, no PCI I/O instance); its status "
             "copy in SMBIOS stays");
  DeclareKey("uefi.network_drivers", KeyType::Number, "1",
             "number of the firmware's network drivers, each with a driver stop protocol instance");
  LimitKey("uefi.network_drivers", 0, kMaxNetworkDrivers);
  DeclareKey("fault.pciio.config", KeyType::Flag, "0", "1: the PCI I/O instances' configuration reads and writes fail");
  DeclareKey("fault.pciio.access", KeyType::Flag, "0", "1: the PCI I/O instances' memory and I/O accesses fail");
  DeclareKey("fault.pciio.allocate", KeyType::Flag, "0", "1: the PCI I/O instances' buffer allocation fails");
}

void PowerOn() {
  Instances().clear();
  gFaultConfig = KeyFlag("fault.pciio.config");
  gFaultAccess = KeyFlag("fault.pciio.access");
  gFaultAllocate = KeyFlag("fault.pciio.allocate");
  for (int i = 0; i < kExtraDevices; ++i) {
    std::string key = "pci.device." + std::to_string(i);
    unsigned v[6];
    if (!ParseDevice(KeyText(key.c_str()), v)) continue;
    PciFunction *f = AddPciFunction((uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2]);
    PutConfig16(f, 0x00, (uint16_t)v[3]);
    PutConfig16(f, 0x02, (uint16_t)v[4]);
    f->config[0x09] = (uint8_t)v[5];
    f->config[0x0A] = (uint8_t)(v[5] >> 8);
    f->config[0x0B] = (uint8_t)(v[5] >> 16);
    PutConfig16(f, 0x2C, (uint16_t)v[3]);
    PutConfig16(f, 0x2E, (uint16_t)v[4]);
    if (v[2] != 0) {
      // A function above 0 makes function 0 of its device multi-function.
      if (PciFunction *zero = FindPciFunction(0, (uint8_t)v[0], (uint8_t)v[1], 0)) zero->config[0x0E] |= 0x80;
    }
  }
  int drivers = (int)KeyNumber("uefi.network_drivers");
  for (int i = 0; i < drivers; ++i) {
    gDrivers[i] = NetworkDriver{{StopDriver, StartDriver}, i, false};
    EFI_HANDLE h = nullptr;
    InstallProtocol(&h, gEfiDriverStopProtocolGuid, &gDrivers[i].protocol);
  }
}

// Once every device added its functions: hide the engine when asked and
// give every answering function its PCI I/O instance.
void Ready() {
  if (KeyFlag("engine.hidden")) {
    if (PciFunction *engine = FindPciFunction(0, 0, 15, 0)) {
      engine->onRead = [](uint16_t, int size) { return Ones(size); };
      engine->onWrite = [](uint16_t, int, uint32_t) {};
    }
  }
  std::set<uint16_t> segments = {0};
  int bridges = (int)KeyNumber("pci.root_bridges");
  for (int i = 0; i < bridges; ++i) {
    std::string key = "pci.root_bridge" + std::to_string(i) + ".segment";
    segments.insert((uint16_t)KeyNumber(key.c_str()));
  }
  for (uint16_t segment : segments)
    for (int bus = 0; bus < 256; ++bus)
      for (int device = 0; device < 32; ++device)
        for (int function = 0; function < 8; ++function) {
          if (FindPciFunction(segment, (uint8_t)bus, (uint8_t)device, (uint8_t)function) == nullptr) continue;
          if (PciConfigRead(segment, (uint8_t)bus, (uint8_t)device, (uint8_t)function, 0, 2) == 0xFFFF) continue;
          AddInstance(segment, (uint8_t)bus, (uint8_t)device, (uint8_t)function);
        }
}

DeviceRegistrar registrar(Device{"pci-io", Declare, PowerOn, nullptr, Ready});

}  // namespace
}  // namespace sim
