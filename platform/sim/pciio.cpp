// What the board adds around the firmware's PCI I/O instances: extra PCI
// functions from board.ini, the engine's function hidden on request, faults
// of the PCI I/O services, and the network drivers' stop protocol.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/sim/board.h"

namespace sim {
namespace {

// Adds and alters PCI functions in two steps. PowerOn works on configuration space and installs
// the stop protocols; Ready later works on the PCI I/O instances, which must exist by then. Hiding
// the engine takes both: PowerOn makes its registers read all ones and Ready removes its instance.
// The other faults only swap service pointers in the instances, so direct configuration access
// does not notice them.
constexpr int kExtraDevices = 16;
constexpr int kMaxNetworkDrivers = 8;
// The device number is decimal: in the hexadecimal form of the pci.device keys this location is
// 0:f.0.
constexpr uint8_t kEngineBus = 0, kEngineDevice = 15, kEngineFunction = 0;

struct NetworkDriver {
  EFI_DRIVER_STOP_PROTOCOL protocol;  // first: This points here
  int index;
};
// Static storage, because the installed protocol pointers lead into this array long after PowerOn
// has returned.
NetworkDriver gDrivers[kMaxNetworkDrivers];

uint32_t Ones(int size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1; }

EFI_STATUS EFIAPI StopDriver(EFI_DRIVER_STOP_PROTOCOL *This) {
  // The cast back holds only while protocol is the first member. Apart from the log nothing
  // changes, so a repeated stop succeeds as well.
  LogEvent("network driver %d stopped", ((NetworkDriver *)This)->index);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI StartDriver(EFI_DRIVER_STOP_PROTOCOL *This) {
  LogEvent("network driver %d started", ((NetworkDriver *)This)->index);
  return EFI_SUCCESS;
}

// Failing stand-ins for the PCI I/O services.
EFI_STATUS EFIAPI FailedConfig(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT32, UINTN, VOID *) {
  // Fails before touching the buffer, which keeps whatever the caller had in it.
  return EFI_DEVICE_ERROR;
}
EFI_STATUS EFIAPI FailedAccess(EFI_PCI_IO_PROTOCOL *, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINTN, VOID *) {
  return EFI_DEVICE_ERROR;
}
EFI_STATUS EFIAPI FailedAllocate(EFI_PCI_IO_PROTOCOL *, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN, VOID **, UINT64) {
  // The caller's address pointer is not written.
  return EFI_OUT_OF_RESOURCES;
}

// "bus:device.function vendor device class", numbers in hexadecimal.
bool ParseDevice(const std::string &text, unsigned v[6]) {
  char tail = 0;
  // Fills v in the order of the text: bus, device, function, vendor, device, class. Six
  // conversions are wanted; a seventh means something follows the class, and even a trailing blank
  // is refused.
  return sscanf(text.c_str(), "%x:%x.%x %x %x %x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) == 6 &&
         v[0] <= 255 && v[1] <= 31 && v[2] <= 7 && v[3] <= 0xFFFF && v[4] <= 0xFFFF && v[5] <= 0xFFFFFF;
}

const char *CheckDevice(const std::string &value) {
  unsigned v[6];
  // Empty is a valid value, meaning no extra function.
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
             "1: the engine's function at 0:15.0 is hidden (reads all ones, no PCI I/O instance); its status copy "
             "in SMBIOS stays");
  DeclareKey("uefi.network_drivers", KeyType::Number, "1",
             "number of the firmware's network drivers, each with a driver stop protocol instance");
  // Keeps the count within gDrivers, which PowerOn indexes without a check of its own.
  LimitKey("uefi.network_drivers", 0, kMaxNetworkDrivers);
  DeclareKey("fault.pciio.config", KeyType::Flag, "0",
             "1: the PCI I/O instances' configuration reads and writes fail with a device error");
  DeclareKey("fault.pciio.access", KeyType::Flag, "0",
             "1: the PCI I/O instances' memory and I/O reads and writes fail with a device error");
  DeclareKey("fault.pciio.allocate", KeyType::Flag, "0", "1: the PCI I/O instances' AllocateBuffer fails");
}

void PowerOn() {
  for (int i = 0; i < kExtraDevices; ++i) {
    std::string key = "pci.device." + std::to_string(i);
    unsigned v[6];
    // An empty text fails the parse too, so unused numbers need no test of their own.
    if (!ParseDevice(KeyText(key.c_str()), v)) continue;
    PlacedBy placed(key);
    PciFunction *f = AddPciFunction((uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2]);
    PutConfig16(f, 0x00, (uint16_t)v[3]);
    PutConfig16(f, 0x02, (uint16_t)v[4]);
    // The class goes in low byte first: 020000 puts 00 at 0x09, 00 at 0x0A and 02 at 0x0B.
    f->config[0x09] = (uint8_t)v[5];
    f->config[0x0A] = (uint8_t)(v[5] >> 8);
    f->config[0x0B] = (uint8_t)(v[5] >> 16);
    // The subsystem IDs repeat the vendor and device IDs.
    PutConfig16(f, 0x2C, (uint16_t)v[3]);
    PutConfig16(f, 0x2E, (uint16_t)v[4]);
    // A function above 0 makes function 0 of its device multi-function.
    if (v[2] != 0)
      if (PciFunction *zero = FindPciFunction(0, (uint8_t)v[0], (uint8_t)v[1], 0)) zero->config[0x0E] |= 0x80;
  }
  if (KeyFlag("engine.hidden")) {
    if (PciFunction *engine = FindPciFunction(0, kEngineBus, kEngineDevice, kEngineFunction)) {
      // The function stays in the board's list, but its vendor ID now reads 0xFFFF, which software
      // takes for an empty place.
      engine->onRead = [](uint16_t, int size) { return Ones(size); };
      engine->onWrite = [](uint16_t, int, uint32_t) {};
    }
  }
  int drivers = (int)KeyNumber("uefi.network_drivers");
  for (int i = 0; i < drivers; ++i) {
    gDrivers[i] = NetworkDriver{{StopDriver, StartDriver}, i};
    // Null again for each driver, so that none is put on the handle of the one before.
    EFI_HANDLE h = nullptr;
    InstallProtocol(&h, gEfiDriverStopProtocolGuid, &gDrivers[i].protocol);
  }
}

// After the bus driver made its instances: the hidden engine loses its
// instance, and the faults replace the services they name.
void Ready() {
  bool hidden = KeyFlag("engine.hidden");
  bool config = KeyFlag("fault.pciio.config"), access = KeyFlag("fault.pciio.access"),
       allocate = KeyFlag("fault.pciio.allocate");
  // With no key set the instances stay exactly as the bus driver made them.
  if (!hidden && !config && !access && !allocate) return;
  EFI_BOOT_SERVICES *bs = SystemTable()->BootServices;
  // LocateHandle rather than LocateHandleBuffer: the board takes nothing
  // from the pool that the tool's pool faults count.
  UINTN size = 0;
  // Asks for the size only. When handles exist the answer is "buffer too small"; with another
  // answer there is nothing to change.
  if (bs->LocateHandle(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return;
  // The size is in bytes: 24 bytes are three handles of 8 bytes.
  std::vector<EFI_HANDLE> handles(size / sizeof(EFI_HANDLE));
  if (bs->LocateHandle(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &size, handles.data()) != EFI_SUCCESS) return;
  for (EFI_HANDLE handle : handles) {
    EFI_PCI_IO_PROTOCOL *io = nullptr;
    // A handle that does not yield the protocol is skipped and the others still get their faults.
    if (bs->HandleProtocol(handle, &gEfiPciIoProtocolGuid, (void **)&io) != EFI_SUCCESS) continue;
    UINTN s, b, d, f;
    // The instance is asked for its location, since the registers of the hidden engine no longer
    // identify it.
    if (hidden && io->GetLocation(io, &s, &b, &d, &f) == EFI_SUCCESS && s == 0 && b == kEngineBus &&
        d == kEngineDevice && f == kEngineFunction) {
      // Does not disturb the loop, which walks a copy of the handle list. The instance is gone
      // afterwards, so the faults are skipped for it.
      bs->UninstallProtocolInterface(handle, &gEfiPciIoProtocolGuid, io);
      continue;
    }
    // Replaces both read and write. The three faults are independent and may be combined.
    if (config) io->Pci = {FailedConfig, FailedConfig};
    if (access) {
      io->Mem = {FailedAccess, FailedAccess};
      io->Io = {FailedAccess, FailedAccess};
    }
    if (allocate) io->AllocateBuffer = FailedAllocate;
  }
}

// After the engine's function (stage 0), so that it can be hidden.
DeviceRegistrar registrar(Device{"pci-extras", Declare, PowerOn, nullptr, Ready, 1});

}  // namespace
}  // namespace sim
