// The simulated board: the machine behind the firmware services of the host
// build. Devices register themselves with a DeviceRegistrar; the board core
// owns the configuration, the memory and I/O maps, the PCI bus, the virtual
// clock, the persistent state and the event log.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/uefi/uefi.h"

namespace sim {

// ------------------------------------------------------------ configuration
enum class KeyType { Number, Flag, Text };

// Declares a board.ini key with its default and meaning (for docs/board.md).
// Devices declare their keys from their Device::declare hook, before
// board.ini is read; an undeclared key in board.ini stops the run.
void DeclareKey(const char *key, KeyType type, const char *defaultValue, const char *meaning);
std::string KeyText(const char *key);
uint64_t KeyNumber(const char *key);
bool KeyFlag(const char *key);
// Parses a number the way board.ini does (decimal or 0x hexadecimal).
bool ParseNumber(const std::string &text, uint64_t *value);
// Narrows a Number key to [minimum, maximum]; a value outside is a bad value
// of board.ini. Call it right after DeclareKey.
void LimitKey(const char *key, uint64_t minimum, uint64_t maximum);
// Adds a check of a key's value beyond its type: the function answers null
// for a good value, else the reason, which the board.ini message shows.
void CheckKey(const char *key, std::function<const char *(const std::string &value)> check);
// For keys whose values cannot fit together, or with the device that uses
// them (a check of one value cannot see the others): called while the board
// powers on, it fails the power-on as a bad board.ini line does, naming the
// one of keys set on the latest line (its default when none is set), its
// value and why. The first refusal or collision of a power-on stands.
// False outside a power-on.
bool RefuseKeys(const std::vector<std::string> &keys, const std::string &why);
struct KeyInfo {
  std::string key;
  KeyType type;
  std::string defaultValue, meaning;
};
// Every declared key, in declaration order (docs/board.md lists them all).
std::vector<KeyInfo> DeclaredKeys();

// Declares a state.ini key (every key that starts with it, when it ends
// with '.') and the check of its values: the function answers null for a
// good value, else the reason. A state.ini line whose key nothing declared,
// that repeats a key, or whose value its check refuses, stops the run with
// the file and line, as a bad board.ini line does.
using StateCheck = std::function<const char *(const std::string &key, const std::string &value)>;
void DeclareState(const char *key, StateCheck check);
// Checks for DeclareState: 0 or 1; a number up to maximum; hexadecimal
// bytes, from minimum to maximum of them.
StateCheck StateFlag();
StateCheck StateUpTo(uint64_t maximum);
StateCheck StateBytes(size_t minimum, size_t maximum);

// ------------------------------------------------------------ devices
struct Device {
  const char *name;
  void (*declare)();   // declare keys
  void (*powerOn)();   // after board.ini and state.ini are loaded
  void (*powerOff)();  // at the end of the run: save state
  void (*ready)();     // after every device powered on: the bus is complete
  // Devices power on by stage, then by name (and off in reverse), whatever
  // the link order; a device that builds on another's PCI function or
  // windows takes a later stage than it (the core's engine function is 0).
  int stage = 0;
};
struct DeviceRegistrar {
  explicit DeviceRegistrar(const Device &device);
};

// ------------------------------------------------------------ placement
// Names what places the windows and PCI functions a device makes while it
// lives: a board.ini key ("spi.bar"), or a description of a fixed place
// ("the host bridge"). Where two collide at power-on, the power-on fails
// naming the key set on the later board.ini line, as a bad line does.
class PlacedBy {
 public:
  explicit PlacedBy(std::string what);
  ~PlacedBy();
  PlacedBy(const PlacedBy &) = delete;
  PlacedBy &operator=(const PlacedBy &) = delete;

 private:
  std::string previous_;
};

// ------------------------------------------------------------ memory and I/O
struct AccessHandler {
  // offset is relative to the mapped base; size is 1, 2, 4 or 8 bytes
  std::function<uint64_t(uint64_t offset, int size)> read;
  std::function<void(uint64_t offset, int size, uint64_t value)> write;
  // Optional fast path for a register file: an aligned 32-bit read of dword
  // i (below plainCount) whose bit is set in plainReads returns words[i]
  // without calling read. Set the bits only of registers that read back as
  // stored, with no read side effect; the bits are taken when the window is
  // mapped.
  const uint32_t *words = nullptr;
  const uint64_t *plainReads = nullptr;
  uint32_t plainCount = 0;
  // Optional: told of an access that starts inside the window and runs past
  // its end (the bus then answers it byte by byte, each byte from whatever
  // decodes it).
  std::function<void(uint64_t offset, int size)> overrun;
};
// Maps a device window into the physical address space. One that overlaps
// another is left out, and the power-on fails (PlacedBy).
void MapMemory(uint64_t base, uint64_t size, AccessHandler handler);
// The same for a window whose place the software chose: false (nothing
// mapped) where it would overlap another window.
bool TryMapMemory(uint64_t base, uint64_t size, AccessHandler handler);
void UnmapMemory(uint64_t base);
// Maps plain RAM (zero-filled) and returns its host storage.
uint8_t *MapRam(uint64_t base, uint64_t size);
// Whether [address, address + length) lies in host memory that the
// firmware handed out as pages (DMA buffers) or that a PCI I/O mapping
// made visible to devices: what a bus master may read and write directly.
bool HostMemoryReachable(uint64_t address, uint64_t length);
// Pages handed out by AllocatePages and PCI I/O mappings made, minus those
// given back, since the process started (power-on does not reset them):
// a test compares them before and after to catch a leak.
int64_t PageBalance();
int64_t MappingBalance();
// Physical accesses: device windows, then host memory a bus master could
// reach (HostMemoryReachable); an address nothing answers reads as all ones.
uint64_t MemoryRead(uint64_t address, int size);
void MemoryWrite(uint64_t address, int size, uint64_t value);

void MapIo(uint32_t base, uint32_t count, AccessHandler handler);
uint64_t IoRead(uint32_t port, int size);
void IoWrite(uint32_t port, int size, uint64_t value);

// ------------------------------------------------------------ PCI
struct PciFunction {
  uint16_t segment = 0;
  uint8_t bus = 0, device = 0, function = 0;
  uint8_t config[4096] = {};
  // Optional hooks; without them reads and writes go to config directly.
  std::function<uint32_t(uint16_t offset, int size)> onRead;
  std::function<void(uint16_t offset, int size, uint32_t value)> onWrite;
};
PciFunction *AddPciFunction(uint8_t bus, uint8_t device, uint8_t function, uint16_t segment = 0);
PciFunction *FindPciFunction(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function);
// Takes a function off the bus (it reads as absent from then on).
void RemovePciFunction(PciFunction *f);
// Absent functions read as all ones; writes to them are dropped.
uint32_t PciConfigRead(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int size);
void PciConfigWrite(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int size,
                    uint32_t value);
// Little-endian helpers on a configuration image.
void PutConfig16(PciFunction *f, uint16_t offset, uint16_t value);
void PutConfig32(PciFunction *f, uint16_t offset, uint32_t value);

// ------------------------------------------------------------ clock
uint64_t NowNanoseconds();
void AdvanceNanoseconds(uint64_t ns);
// Time-stamp counter frequency in ticks per microsecond.
uint64_t TimeStampTicksPerMicrosecond();
// Runs fire when the virtual clock reaches ns (at once on the next advance
// when ns is past); the clock reads ns while it runs. Returns an id for
// CancelScheduled. Power-on drops every pending one.
uint64_t ScheduleAt(uint64_t ns, std::function<void()> fire);
void CancelScheduled(uint64_t id);

// ------------------------------------------------------------ firmware
EFI_SYSTEM_TABLE *SystemTable();
// Creates a handle (or adds to *handle) carrying the protocol.
EFI_STATUS InstallProtocol(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface);
// The handle of the running image (the tool), with its loaded-image protocol
// once the host entry installed it.
EFI_HANDLE ImageHandle();
// Adds, replaces or (with a null table) removes a configuration table entry.
EFI_STATUS InstallConfigurationTable(const EFI_GUID &guid, void *table);
// Connect and disconnect requests seen by the firmware, in order.
struct ControllerRequest {
  bool connect;
  EFI_HANDLE controller;
};
std::vector<ControllerRequest> ControllerRequests();

// ------------------------------------------------------------ board files
// Path of a file in the board directory (empty for a board in memory).
std::string BoardPath(const char *name);
// Whether path names one of the board's own files (board.ini, state.ini,
// events.log, the lock and the state being written): a device must keep
// its data elsewhere. A relative path is taken in the board directory.
bool IsBoardFile(const std::string &path);
// Names a file a device keeps its data in (the flash chips' file, a wire
// log), set by a board.ini key: the software may not write it
// (RefusesSoftwareWrite), and a file another key claimed already refuses
// this key (RefuseKeys), so that two devices never share one file. Claims
// last until the next power-on. False when it refused the key.
bool ClaimDeviceFile(const char *key, const std::string &path);
// Whether the software on the board may not open path for writing: one of
// the board's own files (IsBoardFile) or a device's claimed file, by any
// name that reaches it. A relative path is taken from the current
// directory, as the software's own opens take it.
bool RefusesSoftwareWrite(const char *path);
// Persistent state kept in state.ini between runs.
std::string StateGet(const std::string &key, const std::string &fallback);
void StateSet(const std::string &key, const std::string &value);
void StateErase(const std::string &key);
// One line appended to events.log.
void LogEvent(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The events of this power-on, in order (for tests).
std::vector<std::string> Events();
// A fault of the software that real hardware would suffer silently and the
// board can see: DMA memory given back while an enabled unit of an adapter
// still points into it, a register access that starts inside a model's
// register set and runs past it. Logged to events.log as one line that
// starts with kSoftwareFault, and kept for the test fixtures, which fail a
// test that leaves one unclaimed.
constexpr const char *kSoftwareFault = "software fault: ";
void NoteSoftwareFault(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The faults noted since the last call, oldest first (process-wide: a
// power-off keeps them, so that a fixture reads them after its board went).
std::vector<std::string> TakeSoftwareFaults();
// Takes only the noted faults that contain content, oldest first, and leaves
// every other one for the fixture: a test claims just the line it expects.
std::vector<std::string> ClaimSoftwareFaults(const std::string &content);

// ------------------------------------------------------------ board life
// Powers the board on from a board directory (created with the default board
// when missing): declares every key, reads board.ini and state.ini, builds
// the firmware and the devices. On a bad board.ini or state.ini it returns
// false with a one-line message naming the file and line in *error.
bool PowerOn(const std::string &boardDir, std::string *error);
// A board held in memory, for tests and fuzz targets that do not test the
// files: board.ini and state.ini as text and the flash contents (empty: the
// default image of the configured chips). Nothing is read from or written
// to disk; the flash is used in place, the state is written back at power
// off, and events go only to Events().
struct MemoryBoard {
  std::string ini;
  std::string state;
  std::vector<uint8_t> flash;
};
// Powers the board on from *board, which must outlive the power-on.
bool PowerOn(MemoryBoard *board, std::string *error);
// The flash of a board in memory; null for a board directory.
std::vector<uint8_t> *MemoryFlash();
// Every device saves its state and state.ini is written; once per power-on.
// False, with a message on stderr naming the file, when the state could not
// be saved: the old state.ini is then left whole.
bool PowerOff();
// The board directory given by VEXA_BOARD, else vexa-board/ here.
std::string DefaultBoardDir();

// Process entry of a host image: powers the board on, starts main as the
// firmware starts an image (argv[1..] joined into the loaded image's load
// options), powers off when the run ends and returns the process exit code.
// program names the image in messages on stderr; a board that cannot be
// powered on (a bad board.ini or state.ini, a board directory that cannot be
// made, a board another run holds) ends the run with boardFailure as the
// exit code; a state that cannot be saved ends it as a failure (1, or the
// tool's own failure).
int RunImage(int argc, char **argv, const char *program, int (*entry)(int argc, CHAR16 **argv),
             int boardFailure = 1);

// A platform reset: recorded as an event; the run ends there, as on a real
// machine, after the devices saved their state and the tool's output was
// flushed. The process exits with status 0: a reset is how a successful
// reset request ends; events.log tells it apart from a normal exit. A
// state that cannot be saved makes it 1.
[[noreturn]] void PlatformReset(const char *kind);

}  // namespace sim
