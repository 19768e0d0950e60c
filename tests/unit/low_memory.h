// Adapter memory the software reaches below a limit, where no device's BAR
// is: what a window that was never mapped, or an offset added to an
// address of 0, would be reached at.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/uefi/uefi.h"
#include "src/efi/zylos.h"

namespace lowmemory {

inline std::vector<uint64_t> gReached;
inline ZylAdapterAccessSet gPlain;
inline uint64_t gLimit = 0;

inline void Note(uint64_t address) {
  if (address < gLimit) gReached.push_back(address);
}
inline uint8_t Read8(ZYL_ADAPTER *a, uint64_t address) { return Note(address), gPlain.MemoryRead8(a, address); }
inline uint16_t Read16(ZYL_ADAPTER *a, uint64_t address) { return Note(address), gPlain.MemoryRead16(a, address); }
inline uint32_t Read32(ZYL_ADAPTER *a, uint64_t address) { return Note(address), gPlain.MemoryRead32(a, address); }
inline bool Write8(ZYL_ADAPTER *a, uint64_t address, uint8_t v) {
  return Note(address), gPlain.MemoryWrite8(a, address, v);
}
inline bool Write16(ZYL_ADAPTER *a, uint64_t address, uint16_t v) {
  return Note(address), gPlain.MemoryWrite16(a, address, v);
}
inline bool Write32(ZYL_ADAPTER *a, uint64_t address, uint32_t v) {
  return Note(address), gPlain.MemoryWrite32(a, address, v);
}

// While one lives, every adapter memory access below the limit is noted,
// in order, and goes on as before; what it noted stays in Reached() until
// the next recorder starts. Install it after the open, which installs the
// access functions itself.
class Recorder {
 public:
  explicit Recorder(uint64_t limit) {
    gPlain = ZylAdapterAccessFunctions;
    gLimit = limit;
    gReached.clear();
    ZylAdapterAccessFunctions.MemoryRead8 = Read8;
    ZylAdapterAccessFunctions.MemoryRead16 = Read16;
    ZylAdapterAccessFunctions.MemoryRead32 = Read32;
    ZylAdapterAccessFunctions.MemoryWrite8 = Write8;
    ZylAdapterAccessFunctions.MemoryWrite16 = Write16;
    ZylAdapterAccessFunctions.MemoryWrite32 = Write32;
  }
  ~Recorder() { ZylAdapterAccessFunctions = gPlain; }
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;
};

inline const std::vector<uint64_t> &Reached() { return gReached; }

// The same for adapter I/O ports below a limit, where no I/O BAR is: what a
// port pair over a base of 0 reaches.
inline std::vector<uint16_t> gPortsReached;
inline ZylAdapterAccessSet gPortPlain;
inline uint32_t gPortLimit = 0;

inline void NotePort(uint16_t port) {
  if (port < gPortLimit) gPortsReached.push_back(port);
}
inline uint8_t PortRead8(ZYL_ADAPTER *a, uint16_t p) { return NotePort(p), gPortPlain.PortRead8(a, p); }
inline uint16_t PortRead16(ZYL_ADAPTER *a, uint16_t p) { return NotePort(p), gPortPlain.PortRead16(a, p); }
inline uint32_t PortRead32(ZYL_ADAPTER *a, uint16_t p) { return NotePort(p), gPortPlain.PortRead32(a, p); }
inline bool PortWrite8(ZYL_ADAPTER *a, uint16_t p, uint8_t v) { return NotePort(p), gPortPlain.PortWrite8(a, p, v); }
inline bool PortWrite16(ZYL_ADAPTER *a, uint16_t p, uint16_t v) {
  return NotePort(p), gPortPlain.PortWrite16(a, p, v);
}
inline bool PortWrite32(ZYL_ADAPTER *a, uint16_t p, uint32_t v) {
  return NotePort(p), gPortPlain.PortWrite32(a, p, v);
}

// While one lives, every adapter port access below the limit is noted, in
// order; installed after the open, as the memory recorder is (and may sit
// inside one).
class PortRecorder {
 public:
  explicit PortRecorder(uint32_t limit) {
    gPortPlain = ZylAdapterAccessFunctions;
    gPortLimit = limit;
    gPortsReached.clear();
    ZylAdapterAccessFunctions.PortRead8 = PortRead8;
    ZylAdapterAccessFunctions.PortRead16 = PortRead16;
    ZylAdapterAccessFunctions.PortRead32 = PortRead32;
    ZylAdapterAccessFunctions.PortWrite8 = PortWrite8;
    ZylAdapterAccessFunctions.PortWrite16 = PortWrite16;
    ZylAdapterAccessFunctions.PortWrite32 = PortWrite32;
  }
  ~PortRecorder() { ZylAdapterAccessFunctions = gPortPlain; }
  PortRecorder(const PortRecorder &) = delete;
  PortRecorder &operator=(const PortRecorder &) = delete;
};

inline const std::vector<uint16_t> &PortsReached() { return gPortsReached; }

// The same for memory and I/O ports, from the open on: the access set is
// installed by the open itself, so this recorder sits one step lower, in
// every PCI I/O instance's memory, I/O and poll services. An access the
// layer makes by absolute address (the pass-through BAR) below the memory
// limit, or to a port below the port limit, is counted with the lowest and
// highest address of its kind (a poll of host memory may run a million
// times).
enum BusKind { kMemoryReads, kMemoryWrites, kPortReads, kPortWrites, kBusKinds };
struct BusReach {
  uint64_t low = ~0ull, high = 0, count = 0;
};
inline BusReach gBusReached[kBusKinds];
inline uint64_t gBusMemoryLimit = 0;
inline uint64_t gBusPortLimit = 0;
// The services the instances had (one set: the firmware's PCI bus driver
// gives every instance the same), and the instances patched.
inline EFI_PCI_IO_PROTOCOL gBusPlain;
inline std::vector<EFI_PCI_IO_PROTOCOL *> gBusPatched;

inline void NoteBus(bool io, bool write, UINT8 bar, UINT64 offset) {
  if (bar != EFI_PCI_IO_PASS_THROUGH_BAR || offset >= (io ? gBusPortLimit : gBusMemoryLimit)) return;
  BusReach &r = gBusReached[(io ? kPortReads : kMemoryReads) + (write ? 1 : 0)];
  r.low = offset < r.low ? offset : r.low;
  r.high = offset > r.high ? offset : r.high;
  ++r.count;
}
template <bool kIo>
EFI_STATUS EFIAPI BusRead(EFI_PCI_IO_PROTOCOL *p, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset, UINTN n,
                          VOID *buffer) {
  NoteBus(kIo, false, bar, offset);
  return (kIo ? gBusPlain.Io : gBusPlain.Mem).Read(p, w, bar, offset, n, buffer);
}
template <bool kIo>
EFI_STATUS EFIAPI BusWrite(EFI_PCI_IO_PROTOCOL *p, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset, UINTN n,
                           VOID *buffer) {
  NoteBus(kIo, true, bar, offset);
  return (kIo ? gBusPlain.Io : gBusPlain.Mem).Write(p, w, bar, offset, n, buffer);
}
template <bool kIo>
EFI_STATUS EFIAPI BusPoll(EFI_PCI_IO_PROTOCOL *p, EFI_PCI_IO_PROTOCOL_WIDTH w, UINT8 bar, UINT64 offset, UINT64 mask,
                          UINT64 value, UINT64 delay, UINT64 *result) {
  NoteBus(kIo, false, bar, offset);
  return (kIo ? gBusPlain.PollIo : gBusPlain.PollMem)(p, w, bar, offset, mask, value, delay, result);
}

// While one lives, the PCI I/O instances the firmware has when it starts
// note what they reach below the limits (functions that appear later, such
// as virtual functions, are not watched). Start it after the board.
class BusRecorder {
 public:
  BusRecorder(uint64_t memoryLimit, uint64_t portLimit) {
    gBusMemoryLimit = memoryLimit;
    gBusPortLimit = portLimit;
    for (BusReach &r : gBusReached) r = BusReach{};
    gBusPatched.clear();
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    if (gBS->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles) != EFI_SUCCESS)
      return;
    for (UINTN i = 0; i < count; ++i) {
      void *interface = nullptr;
      if (gBS->HandleProtocol(handles[i], &gEfiPciIoProtocolGuid, &interface) != EFI_SUCCESS || interface == nullptr)
        continue;
      auto *io = (EFI_PCI_IO_PROTOCOL *)interface;
      if (gBusPatched.empty()) gBusPlain = *io;
      if (io->Mem.Read != gBusPlain.Mem.Read || io->Mem.Write != gBusPlain.Mem.Write ||
          io->Io.Read != gBusPlain.Io.Read || io->Io.Write != gBusPlain.Io.Write ||
          io->PollMem != gBusPlain.PollMem || io->PollIo != gBusPlain.PollIo)
        continue;  // not one of the bus driver's own
      gBusPatched.push_back(io);
      io->Mem = {BusRead<false>, BusWrite<false>};
      io->Io = {BusRead<true>, BusWrite<true>};
      io->PollMem = BusPoll<false>;
      io->PollIo = BusPoll<true>;
    }
    gBS->FreePool(handles);
  }
  ~BusRecorder() {
    for (EFI_PCI_IO_PROTOCOL *io : gBusPatched) {
      io->Mem = gBusPlain.Mem;
      io->Io = gBusPlain.Io;
      io->PollMem = gBusPlain.PollMem;
      io->PollIo = gBusPlain.PollIo;
    }
    gBusPatched.clear();
  }
  BusRecorder(const BusRecorder &) = delete;
  BusRecorder &operator=(const BusRecorder &) = delete;
};

// What was noted since the last call, by kind, and forgets it.
inline std::vector<BusReach> TakeBusReached() {
  std::vector<BusReach> taken(gBusReached, gBusReached + kBusKinds);
  for (BusReach &r : gBusReached) r = BusReach{};
  return taken;
}

}  // namespace lowmemory
