// What the board core's units share among themselves; devices use board.h.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/board.h"

namespace sim {

// Each core unit clears its state at power-on (so that a process, such as
// the unit tests, can power the board on more than once), declares its keys,
// and builds itself once the configuration is known.
void MemoryClear();
void MemoryPowerOn();
void ClockClear();
void ClockDeclare();
void ClockPowerOn();
void FirmwareClear();
void FirmwareDeclare();
void FirmwarePowerOn();
void FirmwarePowerOff();
void PciClear();
void PciDeclare();
void PciPowerOn();

// PCI I/O instances for every function present once the devices are on.
void PciIoClear();
void PciIoPowerOn();
std::vector<PciFunction *> AllPciFunctions();
// A PCI I/O instance for a function that comes onto the bus later (a
// virtual function), and its removal when it goes.
void PciIoAdd(PciFunction *f);
void PciIoRemove(PciFunction *f);
// Whether a live PCI I/O mapping covers the host range.
bool PciIoMappingCovers(uint64_t address, uint64_t length);

// A function's device path: its root bridge, then device and function.
#pragma pack(push, 1)
struct PciPath {
  EFI_DEVICE_PATH_PROTOCOL acpi;
  uint32_t hid, uid;
  EFI_DEVICE_PATH_PROTOCOL pci;
  uint8_t function, device;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack(pop)
PciPath MakePciDevicePath(uint16_t segment, uint8_t device, uint8_t function);

// The firmware pool's size: pool blocks and the tool's heap draw on it
// together. PoolTake answers false, taking nothing, when size bytes more
// would pass it; PoolGive returns bytes taken.
bool PoolTake(uint64_t size);
void PoolGive(uint64_t size);
uint64_t PoolInUse();
void PoolSetSize(uint64_t size);

// The virtual clock's timer list, run by AdvanceNanoseconds; it moves the
// clock to each expiry (never backwards) before it signals.
void FirmwareRunTimers(uint64_t until);
void SetNowNanoseconds(uint64_t ns);

// What places windows and functions now (PlacedBy), for a collision's
// message.
std::string Placer();
// Records a collision at power-on of what newer places (newerWhat: "the
// memory window 0x...") with what older placed; the power-on then fails.
// False outside the power-on, where a collision is a bug of the board.
bool RefusePlacement(const std::string &newer, const std::string &newerWhat, const std::string &older,
                     const std::string &olderWhat);

// The state.ini keys that start with prefix, in order.
std::vector<std::string> StateKeys(const std::string &prefix);

// The runtime services' functions and state.
void RuntimeServicesClear();
void RuntimeServicesPowerOn(EFI_RUNTIME_SERVICES *rt);
void RuntimeServicesPowerOff();
// Why a state.ini line of a firmware variable is none (null: it is one, or
// the key is not a variable's).
const char *VariableStateProblem(const std::string &key, const std::string &value);

// The consoles of the system table.
void ConsoleClear();
void ConsolePowerOn(EFI_SYSTEM_TABLE *st, bool withInput, bool withOutput);

// Keeps a handle listed with the protocol but makes getting its interface
// fail (HandleProtocol, OpenProtocol), for fault injection.
void RefuseInterface(EFI_HANDLE handle, const EFI_GUID &guid);

// A wait event whose signalled state a device answers (the key event);
// with wait, the device may block until it can answer for good.
EFI_EVENT CreateReadyEvent(std::function<bool(bool wait)> ready);

// UTF-8 to UTF-16 and back, for the console and the command line.
std::u16string Utf8ToUtf16(const std::string &text);
std::string Utf16ToUtf8(const char16_t *text, size_t length);

}  // namespace sim
