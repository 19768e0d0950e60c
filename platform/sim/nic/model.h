// The common base of the network adapter models: one Function per network
// function on the board, with a register file whose registers a family
// model declares as a table (reset value, read-only, write-1-to-clear,
// self-clearing and clear-on-read bits, read and write hooks), its BARs,
// configuration registers of its own, DMA into host memory, busy times on
// the virtual clock and a recorder of register accesses for golden traces.
// docs/nic-models.md shows how a family model is written.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/board.h"

namespace sim {
namespace nic {

class Function;

// Host memory that an enabled unit of a function points at: a descriptor
// ring, a write-back or head address, a context, a buffer the device may
// still read or write. what names it for the log ("receive ring of queue
// 0"); length is in bytes.
struct DmaUse {
  uint64_t base;
  uint64_t length;
  std::string what;
};

// Where the board puts each nic.N function's BARs: memory windows in a
// 32 MiB slot from 0xD0000000 + N * 32 MiB (the largest BAR 0 a family
// maps, and eight slots end at the configuration window's default base),
// I/O windows in 0x100 ports from 0x6000 + N * 0x100.
constexpr uint64_t kFunctionMemoryBase = 0xD0000000ull;
constexpr uint64_t kFunctionMemorySlot = 0x02000000ull;
constexpr uint32_t kFunctionIoBase = 0x6000;
constexpr uint32_t kFunctionIoSlot = 0x100;

// How the software reached a register: the memory BAR, the I/O BAR's
// address/data pair, or a window in configuration space.
enum class Path : uint8_t { Memory, Io, Config };

// One access to a register as its hooks see it. Registers are 32 bits;
// an access of 1 or 2 bytes covers some of its bytes (mask), one of 8
// bytes is two register accesses, low dword first.
struct Access {
  uint32_t offset;  // the register's offset (4-byte aligned)
  int width;        // bytes the software accessed: 1, 2, 4 or 8
  uint32_t value;   // write: what was written, merged over the old value
                    // where the access did not reach; read: stored value
  uint32_t mask;    // the bits the access covered
  uint32_t old;     // write: the stored value before the write
  Path path;
};

// Answers a read: the value the software sees (the stored value when the
// register has no read hook).
using ReadHook = std::function<uint32_t(Function &f, const Access &a)>;
// Runs after a write was stored (read-only and write-1-to-clear bits
// applied), before self-clearing bits clear.
using WriteHook = std::function<void(Function &f, const Access &a)>;

// One row of a register table. A row with count > 1 declares an array
// of count registers, stride bytes apart, that share the row.
struct Register {
  uint32_t offset = 0;
  const char *name = "";
  uint32_t reset = 0;
  uint32_t readOnly = 0;         // writes leave these bits alone
  uint32_t writeOneToClear = 0;  // a 1 written clears the bit, a 0 keeps it
  uint32_t selfClearing = 0;     // clear once the write hook returned,
                                 // unless the hook holds them (HoldBits)
  uint32_t clearOnRead = 0;      // clear after the software read them
  ReadHook onRead;
  WriteHook onWrite;
  uint32_t count = 1;
  uint32_t stride = 4;
};

// BARs a family gives its function. Without any, the function has one
// 32-bit memory BAR 0: the register file.
enum class BarKind : uint8_t { Memory32, Memory64, Io, Rom };
struct Bar {
  int index = 0;  // 0-5 (a 64-bit BAR takes index and index + 1); ignored for Rom
  BarKind kind = BarKind::Memory32;
  uint64_t size = 0;  // a power of two; 0: the register file's size
  bool prefetchable = false;
  // Without a handler a memory BAR decodes the register file and an I/O
  // BAR the address/data pair (IOADDR at 0, IODATA at 4); a ROM without
  // one reads as all ones.
  AccessHandler handler;
};

// A function's identity, from its nic.N line.
struct Ids {
  int index;  // N of nic.N; -1 for a virtual function
  uint8_t bus, device, function;
  uint16_t vendor, deviceId, subsystemVendor, subsystem;
  uint8_t revision;
};

// A family's claim: vendor and device id, and the revision when >= 0.
struct Match {
  uint16_t vendor;
  uint16_t device;
  int revision = -1;
};

// A VF BAR of the SR-IOV capability: 32-bit memory, one window of size
// bytes (rounded up to the system page size) per VF. VF BAR 0 without a
// handler is the VF's register file; another without one is plain memory.
struct VfBar {
  int index = 0;
  uint64_t size = 0x4000;
  AccessHandler handler;
};

// The SR-IOV capability a physical function carries at 0x160 (an ARI
// capability at 0x100 leads to it). VF Enable puts NumVFs virtual
// functions on the bus at routing id PF + firstOffset + i * stride, with
// the PF's vendor and subsystem ids and vfDevice; VF memory space enable
// maps their VF BARs where the software put them.
struct Sriov {
  uint16_t totalVfs = 0;
  uint16_t vfDevice = 0;
  uint16_t firstOffset = 0x80;
  uint16_t stride = 2;
  std::vector<VfBar> bars = {VfBar{}};
  // Builds the family's model of a VF (registers, state); optional.
  void (*attachVf)(Function &vf) = nullptr;
};
constexpr uint16_t kSriovAt = 0x160;
constexpr uint16_t kAriAt = 0x100;

struct Family {
  const char *name;
  std::vector<Match> ids;
  // Declares the family's board keys ("<family>.*", "fault.<family>.*");
  // optional.
  void (*declare)() = nullptr;
  // Builds the model on a function it matched: registers, BARs,
  // configuration registers, state.
  void (*attach)(Function &f) = nullptr;
  // After the slot's power came back and the registers were reset to their
  // reset values: what else the hardware does at power-up; optional.
  void (*powerUp)(Function &f) = nullptr;
};
struct FamilyRegistrar {
  explicit FamilyRegistrar(const Family &family);
};

// One entry of a golden trace.
struct Traced {
  uint32_t offset;
  int width;
  uint64_t value;
  bool write;
  bool operator==(const Traced &o) const {
    return offset == o.offset && width == o.width && value == o.value && write == o.write;
  }
};
// "W 0x00010 = 0x00000001 (4)" lines, one per entry; with a function, each
// declared register's name follows.
std::string FormatTrace(const std::vector<Traced> &trace, const Function *names = nullptr);
// Empty when equal, else a readable listing of where the two part.
std::string TraceDiff(const std::vector<Traced> &expected, const std::vector<Traced> &actual,
                      const Function *names = nullptr);

class Function {
 public:
  Function(const Ids &ids, PciFunction *pci, uint64_t memorySlot, uint32_t ioSlot);
  ~Function();
  Function(const Function &) = delete;
  Function &operator=(const Function &) = delete;

  const Ids &ids() const { return ids_; }
  PciFunction *pci() const { return pci_; }
  const char *family() const { return family_; }

  // ---------------------------------------------------------- registers
  // Size of the register file (before any register is declared).
  void SetRegisterFileSize(uint32_t bytes);
  uint32_t RegisterFileSize() const { return (uint32_t)words_.size() * 4; }
  void Declare(const std::vector<Register> &table);
  // The stored value: no hooks, no masks (the hardware's own side).
  uint32_t Peek(uint32_t offset) const;
  void Poke(uint32_t offset, uint32_t value);
  void SetBits(uint32_t offset, uint32_t bits) { Poke(offset, Peek(offset) | bits); }
  void ClearBits(uint32_t offset, uint32_t bits) { Poke(offset, Peek(offset) & ~bits); }
  // The declared row of a register, or null for a plain one.
  const Register *Row(uint32_t offset) const;
  // An access as the software makes it, through hooks and masks; what the
  // BARs and configuration windows call. Offsets outside the file read as
  // all ones and drop writes.
  uint64_t Read(uint32_t offset, int width, Path path = Path::Memory);
  void Write(uint32_t offset, int width, uint64_t value, Path path = Path::Memory);

  // ---------------------------------------------------------- power
  // The BARs answer only while reachable says so (the slot has power and
  // the bridges above forward); otherwise reads are all ones.
  void SetReachable(std::function<bool()> reachable) { reachable_ = std::move(reachable); }
  bool Reachable() const { return !reachable_ || reachable_(); }
  // The slot's power went off: the VFs go. Power back: the registers take
  // their reset values and the family's powerUp runs.
  void PowerOff();
  void PowerUp();

  // ---------------------------------------------------------- time
  uint64_t NowNs() const { return NowNanoseconds(); }
  uint64_t NowUs() const { return NowNanoseconds() / 1000; }
  // Runs fire after ns of virtual time (dropped if the function goes away).
  void After(uint64_t ns, std::function<void()> fire);
  // From a write hook: keeps bits of the register set (self-clearing ones
  // too) for ns of virtual time, then clears them and runs done.
  void HoldBits(uint32_t offset, uint32_t bits, uint64_t ns, std::function<void()> done = nullptr);

  // ---------------------------------------------------------- DMA
  // Host memory by bus address: DMA buffers and mapped ranges only; false
  // (nothing moved) for anything else, as a master abort.
  bool DmaRead(uint64_t address, void *data, size_t length);
  bool DmaWrite(uint64_t address, const void *data, size_t length);
  // One little-endian field (uint8_t to uint64_t) of a structure in host
  // memory: a descriptor word, a completion's status.
  template <typename T>
  bool DmaGet(uint64_t address, T *value) {
    return DmaRead(address, value, sizeof(T));
  }
  template <typename T>
  bool DmaPut(uint64_t address, T value) {
    return DmaWrite(address, &value, sizeof(T));
  }
  bool BusMaster() const;
  // What the family's enabled units point at now; the board asks when the
  // software gives DMA memory back (ReleasedDma). A family whose hardware
  // masters the bus sets it in attach (and for its VFs in attachVf).
  using DmaUses = std::function<void(Function &f, std::vector<DmaUse> &uses)>;
  void SetDmaUses(DmaUses uses) { dmaUses_ = std::move(uses); }
  void AddDmaUses(std::vector<DmaUse> &uses) {
    if (dmaUses_) dmaUses_(*this, uses);
  }
  // An access of width bytes at offset to a set of size bytes that the
  // model decodes (a BAR, a port range, the register file): one that starts
  // inside and ends past it is noted as a software fault.
  void CheckAccessWithin(const char *set, uint64_t offset, int width, uint64_t size) const;
  // A unit turned on (or a ring it walks) over length bytes at base that
  // are not DMA memory the software holds, such as a ring given back while
  // the registers still name it: noted as a software fault; false then.
  bool CheckDmaTarget(const char *what, uint64_t base, uint64_t length) const;

  // ---------------------------------------------------------- BARs
  void AddBar(const Bar &bar);
  // A window straight onto the register file (offset = register offset),
  // for BARs that map the registers directly, such as an I/O BAR that is
  // not an address/data pair.
  AccessHandler DirectRegisters(Path path);
  // The base the board assigned (0 when there is no such BAR).
  uint64_t BarBase(int index) const;
  uint64_t RomBase() const { return romBase_; }

  // ---------------------------------------------------------- configuration
  // Registers of the configuration space, same rules as the file's; the
  // rest of the space stays plain bytes.
  void DeclareConfig(const std::vector<Register> &table);
  // The usual CSR window in configuration space: the software writes a
  // register offset with the enable bit to addressOffset, then reads or
  // writes dataOffset. With cycleNs, each access to either dword is a bus
  // cycle that takes that long on the virtual clock, and lands at its end.
  void CsrConfigWindow(uint16_t addressOffset, uint16_t dataOffset, uint32_t enableBit, uint64_t cycleNs = 0);
  // Configuration access as the bus makes it; plain bytes where nothing
  // is declared.
  uint32_t ConfigRead(uint16_t offset, int size);
  void ConfigWrite(uint16_t offset, int size, uint32_t value);
  // The model's own view of a configuration dword (offset 4-aligned): no
  // masks, no hooks, as Peek and Poke are for the register file.
  uint32_t PeekConfig(uint16_t offset) const { return ConfigDword((uint16_t)(offset & ~3u)); }
  void PokeConfig(uint16_t offset, uint32_t value) { PutConfigDword((uint16_t)(offset & ~3u), value); }

  // ---------------------------------------------------------- SR-IOV
  // Gives a physical function the SR-IOV capability (again: replaces it).
  void AddSriov(const Sriov &sriov);
  const Sriov *SriovConfig() const { return sriov_ ? &sriov_->config : nullptr; }
  // A VF's physical function and number (0 up); null and -1 on a PF.
  Function *parent() const { return parent_; }
  int vfNumber() const { return vfNumber_; }
  // The PF's enabled VFs, in order.
  std::vector<Function *> Vfs() const;

  // ---------------------------------------------------------- recorder
  // Records the software's register accesses (every path) until stopped.
  void StartRecording();
  std::vector<Traced> StopRecording();
  bool Recording() const { return recording_; }

  // ---------------------------------------------------------- state
  // The family's own state, made on first use.
  template <typename T>
  T &State() {
    if (!state_) state_ = std::shared_ptr<void>(new T(), [](void *p) { delete static_cast<T *>(p); });
    return *static_cast<T *>(state_.get());
  }

 private:
  friend void Attach(Function &f);
  friend Function *CreateFunction(const Ids &ids, PciFunction *pci);
  struct Cell {
    const Register *row;
    uint32_t held;  // bits a write hook holds (HoldBits)
  };
  struct Space {
    std::vector<std::unique_ptr<Register>> rows;
    std::map<uint32_t, Cell> cells;  // by register offset
    // One bit per dword: declared or not. Most accesses reach plain
    // registers, which are answered without looking up a cell.
    std::vector<uint64_t> declared;
    bool IsDeclared(uint32_t offset) const {
      uint32_t i = offset / 4;
      return i / 64 < declared.size() && ((declared[i / 64] >> (i % 64)) & 1) != 0;
    }
  };
  void DeclareIn(Space &space, const std::vector<Register> &table, uint32_t limit);
  uint32_t ReadRegister(uint32_t offset, int width, uint32_t mask, Path path);
  void WriteRegister(uint32_t offset, int width, uint32_t value, uint32_t mask, Path path);
  uint32_t ReadConfigDword(uint16_t offset, int width, uint32_t mask);
  void WriteConfigDword(uint16_t offset, int width, uint32_t value, uint32_t mask);
  uint32_t ConfigDword(uint16_t offset) const;
  void PutConfigDword(uint16_t offset, uint32_t value);
  void MapBars();
  // size: the window's bytes, which an access must not run past.
  AccessHandler WhileReachable(AccessHandler inner, uint64_t size);
  uint32_t IoPairRead(uint64_t offset, int size);
  void IoPairWrite(uint64_t offset, int size, uint64_t value);
  struct SriovState {
    Sriov config;
    std::vector<Function *> vfs;
    std::vector<uint64_t> windows;  // mapped VF BAR windows
    std::map<std::pair<int, int>, std::shared_ptr<std::vector<uint8_t>>> plain;  // by VF, BAR
  };
  void UpdateVfs();
  void CreateVfs(uint16_t count);
  void DestroyVfs();
  void MapVfWindows(bool decode);

  Ids ids_;
  PciFunction *pci_;
  const char *family_ = nullptr;
  const Family *familyInfo_ = nullptr;
  std::function<bool()> reachable_;
  uint64_t memorySlot_;
  uint32_t ioSlot_;
  std::vector<uint32_t> words_;
  Space file_, config_;
  std::vector<Bar> bars_;
  std::map<int, uint64_t> barBases_;
  uint64_t romBase_ = 0;
  uint32_t ioAddress_ = 0;
  bool recording_ = false;
  std::vector<Traced> trace_;
  std::shared_ptr<bool> alive_;
  std::shared_ptr<void> state_;
  std::unique_ptr<SriovState> sriov_;
  DmaUses dmaUses_;
  Function *parent_ = nullptr;
  int vfNumber_ = -1;
};

// A descriptor ring in host memory, as a DMA engine walks it.
struct Ring {
  Function *f;
  uint64_t base;
  uint32_t count;           // descriptors
  uint32_t descriptorSize;  // bytes each
  bool Read(uint32_t index, void *descriptor) const;
  bool Write(uint32_t index, const void *descriptor) const;
  // From head up to tail (wrapping at count): each descriptor is read,
  // handed to visit (which may change it; false stops before it counts)
  // and written back. Returns the new head. A head or tail outside the
  // ring, or memory the device cannot reach, stops the walk.
  uint32_t Walk(uint32_t head, uint32_t tail, const std::function<bool(uint32_t index, uint8_t *descriptor)> &visit) const;
};

// CheckAccessWithin for a window no Function owns; who names the device in
// the line ("nicflash").
void CheckAccessWithin(const std::string &who, const char *set, uint64_t offset, int width, uint64_t size);

// The board's network functions with a model, physical and virtual.
std::vector<Function *> Functions();
Function *FindFunction(uint8_t bus, uint8_t device, uint8_t function);
// The function of nic.N, or null.
Function *FunctionOf(int index);

// For the board's network-function device: makes the Function of a nic.N
// line with the plain register file; Attach then runs its family's model
// (if any) and maps its BARs. ClearFunctions drops them all at power-on.
Function *CreateFunction(const Ids &ids, PciFunction *pci);
void Attach(Function &f);
void ClearFunctions();
// Drops one function (a disabled VF); it stays allocated until power-on.
void RetireFunction(Function *f);
void DeclareFamilies();
// The software gave [base, base + length) back (pages freed, a mapping
// undone): every function is asked what its enabled units point at, and
// each use that overlaps the range is noted as a software fault.
void ReleasedDma(uint64_t base, uint64_t length);

}  // namespace nic
}  // namespace sim
