// The adapter models' common base: register files with declared bits and
// hooks, BARs, configuration registers, DMA, busy times and the recorder.
#include "platform/sim/nic/model.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace sim {
namespace nic {
namespace {

// Runs the simulated adapter functions: accesses from a BAR window, the I/O address and data pair
// or configuration space are cut into 32-bit registers, merged according to declared bits and
// handed to hooks. CreateFunction builds a function and sizes its register file; Attach then finds
// the family, lets it declare registers and BARs, and maps the BARs last. PowerUp reloads the
// reset values before the family's own power-up step. Register values live in words_ and
// configuration values in the PCI function's byte array, while the declared rows hold behaviour
// only. Delayed work is tied to the function's lifetime, and an optional recorder logs register
// accesses.
constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kCommandBusMaster = 0x4;
constexpr uint16_t kBar0 = 0x10;
constexpr uint16_t kRomBar = 0x30;
constexpr uint32_t kRomEnable = 0x1;
constexpr int kBarCount = 6;
constexpr uint32_t kIoAddress = 0x0, kIoData = 0x4;
constexpr uint32_t kIoBarSize = 0x20;
constexpr uint16_t kConfigSize = 4096;

// Four bytes are handled apart because shifting a 32-bit one by 32 is undefined; Ones(2) is
// 0xFFFF, and widths above four also give 32 ones.
uint32_t Ones(int bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

// A static inside a function is built on first use, so a FamilyRegistrar in another source file
// can add to the list during static initialisation, whatever the order of the files.
std::vector<Family> &Families() {
  static std::vector<Family> families;
  return families;
}

// Holding the functions through unique_ptr keeps a Function pointer valid when the vector grows.
std::vector<std::unique_ptr<Function>> &Owned() {
  static std::vector<std::unique_ptr<Function>> functions;
  return functions;
}
// Functions taken off the board but not yet destroyed, so raw pointers to them stay valid until
// ClearFunctions.
std::vector<std::unique_ptr<Function>> &Retired() {
  static std::vector<std::unique_ptr<Function>> functions;
  return functions;
}

// The first match in registration order wins, and a negative revision in a Match accepts every
// revision. The result points into the Families vector, so register all families before keeping
// one.
const Family *FamilyFor(const Ids &ids) {
  for (const Family &family : Families())
    for (const Match &m : family.ids)
      if (m.vendor == ids.vendor && m.device == ids.deviceId && (m.revision < 0 || m.revision == ids.revision))
        return &family;
  return nullptr;
}

// Splits an access of width bytes at offset into its parts inside 4-byte
// registers: a naturally placed access is one part (two for 8 bytes).
template <typename Fn>
void ForEachPart(uint32_t offset, int width, Fn fn) {
  // The low half is handled first; the third argument is where the part sits in the whole value,
  // so the upper half lands at bit 32.
  if (width == 8 && offset % 4 == 0) {
    fn(offset, 4, 0);
    fn(offset + 4, 4, 32);
    return;
  }
  if (offset % 4 + (uint32_t)width <= 4) {
    fn(offset, width, 0);
    return;
  }
  // An access that crosses a register boundary goes byte by byte, so hooks run once per byte. Four
  // bytes at 0x102 touch register 0x100 twice and then 0x104 twice.
  for (int i = 0; i < width; ++i) fn(offset + (uint32_t)i, 1, 8 * i);
}

// What a write leaves in a register with declared bits.
uint32_t Merge(const Register *row, uint32_t old, uint32_t value, uint32_t mask) {
  if (row == nullptr) return (old & ~mask) | (value & mask);
  // With a mask of 0xFF, read-only bits 0x0F and write-one-to-clear bits 0xF0, nothing is plainly
  // writable: writing 0x3A over 0xF5 keeps 0xF5 here, and the last step clears 0x30 to leave 0xC5.
  uint32_t writable = mask & ~row->readOnly & ~row->writeOneToClear;
  uint32_t stored = (old & ~writable) | (value & writable);
  return stored & ~(value & mask & row->writeOneToClear);
}

}  // namespace

FamilyRegistrar::FamilyRegistrar(const Family &family) { Families().push_back(family); }

// ------------------------------------------------------------ Function
Function::Function(const Ids &ids, PciFunction *pci, uint64_t memorySlot, uint32_t ioSlot)
    : ids_(ids), pci_(pci), memorySlot_(memorySlot), ioSlot_(ioSlot), alive_(std::make_shared<bool>(true)) {}

// The board clears its memory map at power-on, before the functions go.
Function::~Function() { *alive_ = false; }

// A function the board owns until power-on (sriov.cpp makes VFs with it).
Function *MakeOwned(const Ids &ids, PciFunction *pci, uint64_t memorySlot, uint32_t ioSlot) {
  auto owned = std::make_unique<Function>(ids, pci, memorySlot, ioSlot);
  // The raw pointer is taken before the move, which leaves the local unique_ptr null.
  Function *f = owned.get();
  Owned().push_back(std::move(owned));
  return f;
}

// Drops every declaration along with the values, so it must come before Declare and must not be
// called from a register hook, whose row it would destroy.
void Function::SetRegisterFileSize(uint32_t bytes) {
  words_.assign(bytes / 4, 0);
  file_.cells.clear();
  file_.declared.clear();
  file_.rows.clear();
}

// Each table row is copied once and shared by its count cells, placed stride bytes apart.
// Declaring an offset again replaces its cell, but the old row stays in space.rows, so a hook that
// redeclares its own register keeps running on a live row.
void Function::DeclareIn(Space &space, const std::vector<Register> &table, uint32_t limit) {
  for (const Register &r : table) {
    auto row = std::make_unique<Register>(r);
    for (uint32_t i = 0; i < r.count; ++i) {
      uint32_t at = r.offset + i * r.stride;
      if (at % 4 != 0 || at >= limit) {
        fprintf(stderr, "board: register %s at 0x%X is outside the space or unaligned\n", r.name, at);
        abort();
      }
      space.cells[at] = Cell{row.get(), 0};
      // One 64-bit word of the bitmap covers 64 registers, or 256 bytes. Offset 0x5404 is word 84,
      // bit 1.
      if (space.declared.size() <= at / 256) space.declared.resize(at / 256 + 1, 0);
      space.declared[at / 256] |= 1ull << (at / 4 % 64);
    }
    space.rows.push_back(std::move(row));
  }
}

// Reset values are stored at once, so a register declared after power-up also starts out right.
// Poke runs no hooks.
void Function::Declare(const std::vector<Register> &table) {
  DeclareIn(file_, table, RegisterFileSize());
  for (const Register &r : table)
    for (uint32_t i = 0; i < r.count; ++i) Poke(r.offset + i * r.stride, r.reset);
}

// Reads the stored word without hooks, clear-on-read or recording, which makes it the call for
// model code. Past the end it gives all ones.
uint32_t Function::Peek(uint32_t offset) const {
  offset /= 4;
  return offset < words_.size() ? words_[offset] : 0xFFFFFFFFu;
}

void Function::Poke(uint32_t offset, uint32_t value) {
  offset /= 4;
  if (offset < words_.size()) words_[offset] = value;
}

const Register *Function::Row(uint32_t offset) const {
  auto it = file_.cells.find(offset & ~3u);
  return it == file_.cells.end() ? nullptr : it->second.row;
}

// Expects an offset aligned to four, with the mask already in the accessed byte lanes; width is
// the original access's width even when this is only one part of it.
uint32_t Function::ReadRegister(uint32_t offset, int width, uint32_t mask, Path path) {
  if (offset / 4 >= words_.size()) return 0xFFFFFFFFu;
  // The bitmap spares plain storage registers the lookup in cells.
  if (!file_.IsDeclared(offset)) return words_[offset / 4];
  auto cell = file_.cells.find(offset);
  const Register *row = cell == file_.cells.end() ? nullptr : cell->second.row;
  uint32_t stored = words_[offset / 4];
  uint32_t value = stored;
  if (row != nullptr && row->onRead) value = row->onRead(*this, Access{offset, width, stored, mask, stored, path});
  // Clearing comes after the value is taken, so the reader still sees the bits it clears. Only the
  // lanes read are cleared: a one-byte read leaves the other three bytes' bits pending.
  if (row != nullptr && row->clearOnRead != 0) words_[offset / 4] &= ~(row->clearOnRead & mask);
  return value;
}

void Function::WriteRegister(uint32_t offset, int width, uint32_t value, uint32_t mask, Path path) {
  if (offset / 4 >= words_.size()) return;
  if (!file_.IsDeclared(offset)) {
    words_[offset / 4] = (words_[offset / 4] & ~mask) | (value & mask);
    return;
  }
  auto cell = file_.cells.find(offset);
  const Register *row = cell == file_.cells.end() ? nullptr : cell->second.row;
  uint32_t old = words_[offset / 4];
  words_[offset / 4] = Merge(row, old, value, mask);
  if (row == nullptr) return;
  // A new write ends earlier holds; the hook that follows may call HoldBits to set up a fresh one.
  cell->second.held = 0;
  // The hook gets the value as software wrote it, including read-only and write-one-to-clear bits
  // that Merge did not store; the merged result is available through Peek.
  if (row->onWrite) row->onWrite(*this, Access{offset, width, (old & ~mask) | (value & mask), mask, old, path});
  // The hook may have declared more registers: look the cell up again.
  cell = file_.cells.find(offset);
  // Self-clearing bits fall only after the hook has seen them. Bits the hook has held stay set,
  // and the HoldBits timer clears them later.
  if (cell != file_.cells.end() && row->selfClearing != 0)
    words_[offset / 4] &= ~(row->selfClearing & ~cell->second.held);
}

uint64_t Function::Read(uint32_t offset, int width, Path path) {
  CheckAccessWithin("register file", offset, width, RegisterFileSize());
  uint64_t result = 0;
  ForEachPart(offset, width, [&](uint32_t at, int bytes, int shift) {
    // The lane is the part's bit position in its register: two bytes at 0x106 use register 0x104,
    // lane 16 and mask 0xFFFF0000.
    uint32_t lane = 8 * (at % 4);
    uint32_t mask = Ones(bytes) << lane;
    uint32_t v = ReadRegister(at & ~3u, width, mask, path);
    result |= (uint64_t)((v & mask) >> lane) << shift;
  });
  if (recording_) trace_.push_back(Traced{offset, width, result, false});
  return result;
}

void Function::Write(uint32_t offset, int width, uint64_t value, Path path) {
  CheckAccessWithin("register file", offset, width, RegisterFileSize());
  // Recorded before the write takes effect, so accesses a hook makes through Read or Write follow
  // it in the trace. Read records afterwards, since it needs the result.
  if (recording_) trace_.push_back(Traced{offset, width, width >= 8 ? value : value & Ones(width), true});
  ForEachPart(offset, width, [&](uint32_t at, int bytes, int shift) {
    uint32_t lane = 8 * (at % 4);
    uint32_t mask = Ones(bytes) << lane;
    uint32_t part = (uint32_t)((value >> shift) & Ones(bytes));
    WriteRegister(at & ~3u, width, part << lane, mask, path);
  });
}

// ------------------------------------------------------------ time
void Function::After(uint64_t ns, std::function<void()> fire) {
  // The event holds only a weak reference, so destroying the function turns its pending events
  // into no-ops. That is what lets callbacks capture this or a Function reference.
  std::weak_ptr<bool> alive = alive_;
  uint64_t now = NowNanoseconds();
  // A delay that would pass the end of the clock saturates instead of wrapping round to a time in
  // the past.
  uint64_t at = ns > UINT64_MAX - now ? UINT64_MAX : now + ns;
  ScheduleAt(at, [alive, fire = std::move(fire)] {
    auto live = alive.lock();
    if (live && *live && fire) fire();
  });
}

// Keeps bits set for ns and then clears them and calls done. Called from a write hook, it makes a
// self-clearing bit read as busy for a while, because marking the bits held stops WriteRegister
// from clearing them on return.
void Function::HoldBits(uint32_t offset, uint32_t bits, uint64_t ns, std::function<void()> done) {
  offset &= ~3u;
  SetBits(offset, bits);
  auto cell = file_.cells.find(offset);
  if (cell != file_.cells.end()) cell->second.held |= bits;
  After(ns, [this, offset, bits, done = std::move(done)] {
    ClearBits(offset, bits);
    if (done) done();
  });
}

// ------------------------------------------------------------ DMA
bool Function::DmaRead(uint64_t address, void *data, size_t length) {
  if (length == 0) return true;
  // The address is used directly as a pointer in this process, so this test has to come before the
  // copy.
  if (!HostMemoryReachable(address, length)) return false;
  memcpy(data, (const void *)(uintptr_t)address, length);
  return true;
}

bool Function::DmaWrite(uint64_t address, const void *data, size_t length) {
  if (length == 0) return true;
  if (!HostMemoryReachable(address, length)) return false;
  memcpy((void *)(uintptr_t)address, data, length);
  return true;
}

void CheckAccessWithin(const std::string &who, const char *set, uint64_t offset, int width, uint64_t size) {
  // Only an access that starts inside and runs past the end is reported, such as four bytes at
  // 0x1FFFE of 0x20000. One that starts beyond the end passes silently.
  if (offset >= size || width <= 0 || offset + (uint64_t)width <= size) return;
  NoteSoftwareFault("%s: a %d-byte access at 0x%llx runs past the %s's 0x%llx bytes", who.c_str(), width,
                    (unsigned long long)offset, set, (unsigned long long)size);
}

void Function::CheckAccessWithin(const char *set, uint64_t offset, int width, uint64_t size) const {
  // Repeats the test of the free function so that the function's name is formatted only when there
  // is something to report.
  if (offset >= size || width <= 0 || offset + (uint64_t)width <= size) return;
  char who[64];
  snprintf(who, sizeof(who), "nic.%d %02x:%02x.%x %s", ids_.index, ids_.bus, ids_.device, ids_.function,
           family_ != nullptr ? family_ : "function");
  nic::CheckAccessWithin(who, set, offset, width, size);
}

bool Function::CheckDmaTarget(const char *what, uint64_t base, uint64_t length) const {
  if (length == 0 || HostMemoryReachable(base, length)) return true;
  NoteSoftwareFault("nic.%d %02x:%02x.%x %s: the %s is on over memory 0x%llx-0x%llx that is not DMA memory of the software's",
                    ids_.index, ids_.bus, ids_.device, ids_.function, family_ != nullptr ? family_ : "function", what,
                    (unsigned long long)base, (unsigned long long)(base + length - 1));
  return false;
}

// Bus mastering is bit 2 of the command register, which lies in its low byte, so reading one byte
// is enough.
bool Function::BusMaster() const { return (pci_->config[kCommand] & kCommandBusMaster) != 0; }

// ------------------------------------------------------------ BARs
void Function::AddBar(const Bar &bar) {
  Bar b = bar;
  // The default size is taken at this moment, so the register file must have its final size before
  // a BAR is added.
  if (b.size == 0) b.size = b.kind == BarKind::Io ? kIoBarSize : RegisterFileSize();
  // MapBars aligns with size - 1 as a mask and therefore needs powers of two. A 64-bit BAR takes
  // two consecutive registers, so index 5 is refused; a ROM has its own register and its index is
  // not checked.
  if ((b.size & (b.size - 1)) != 0 || (b.kind != BarKind::Rom && (b.index < 0 || b.index >= kBarCount)) ||
      (b.kind == BarKind::Memory64 && b.index + 1 >= kBarCount)) {
    fprintf(stderr, "board: bad BAR %d of %s\n", b.index, family_ != nullptr ? family_ : "a network function");
    abort();
  }
  bars_.push_back(std::move(b));
}

AccessHandler Function::DirectRegisters(Path path) {
  return AccessHandler{[this, path](uint64_t o, int s) { return Read((uint32_t)o, s, path); },
                       [this, path](uint64_t o, int s, uint64_t v) { Write((uint32_t)o, s, v, path); }};
}

// Zero means that no such BAR was mapped. The ROM's base is kept in romBase_ and is not found
// here.
uint64_t Function::BarBase(int index) const {
  auto it = barBases_.find(index);
  return it == barBases_.end() ? 0 : it->second;
}

void Function::PowerOff() {
  if (sriov_) DestroyVfs();
}

void Function::PowerUp() {
  // Undeclared registers start at zero and declared ones at their reset value, with no hooks run.
  // The family's step comes last so that it can override resets, as PowerUpServer does with the
  // link mode.
  std::fill(words_.begin(), words_.end(), 0);
  for (auto &cell : file_.cells) {
    words_[cell.first / 4] = cell.second.row->reset;
    cell.second.held = 0;
  }
  ioAddress_ = 0;
  if (sriov_) UpdateVfs();
  if (familyInfo_ != nullptr && familyInfo_->powerUp) familyInfo_->powerUp(*this);
}

// Software first writes a register's offset to the address port and then uses the data port: after
// 0x5400 goes to port 0, port 4 reads register 0x5400. Only four-byte accesses work; others read
// as ones and their writes are dropped.
uint32_t Function::IoPairRead(uint64_t offset, int size) {
  if (offset == kIoAddress && size == 4) return ioAddress_;
  if (offset == kIoData && size == 4) return (uint32_t)Read(ioAddress_, 4, Path::Io);
  return Ones(size);
}

void Function::IoPairWrite(uint64_t offset, int size, uint64_t value) {
  if (offset == kIoAddress && size == 4) ioAddress_ = (uint32_t)value;
  if (offset == kIoData && size == 4) Write(ioAddress_, 4, value, Path::Io);
}

// A window that answers only while the function is reachable.
AccessHandler Function::WhileReachable(AccessHandler inner, uint64_t size) {
  AccessHandler outer{[this, read = inner.read](uint64_t o, int s) -> uint64_t {
                        // Reachability is checked on each access, not when the window is mapped.
                        // Eight bytes are handled apart because a shift by 64 is undefined.
                        if (!Reachable() || !read) return s >= 8 ? UINT64_MAX : (1ULL << (8 * s)) - 1;
                        return read(o, s);
                      },
                      [this, write = inner.write](uint64_t o, int s, uint64_t v) {
                        if (Reachable() && write) write(o, s, v);
                      }};
  outer.overrun = [this, size](uint64_t o, int s) { CheckAccessWithin("BAR", o, s, size); };
  return outer;
}

// Lays the BARs out in the function's slots: memory windows aligned to
// their size, I/O windows one after the other.
void Function::MapBars() {
  // A function whose family added no BAR still gets its register file as a 32-bit memory window at
  // BAR 0.
  if (bars_.empty()) bars_.push_back(Bar{0, BarKind::Memory32, RegisterFileSize()});
  uint64_t memory = memorySlot_;
  uint32_t io = ioSlot_;
  for (const Bar &b : bars_) {
    AccessHandler handler = b.handler;
    uint64_t base;
    if (b.kind == BarKind::Io) {
      base = io;
      io += (uint32_t)b.size;
      if (!handler.read && !handler.write)
        handler = AccessHandler{[this](uint64_t o, int s) -> uint64_t { return IoPairRead(o, s); },
                                [this](uint64_t o, int s, uint64_t v) { IoPairWrite(o, s, v); }};
      MapIo((uint32_t)base, (uint32_t)b.size, WhileReachable(handler, b.size));
      // Bit 0 marks an I/O BAR.
      PutConfigDword((uint16_t)(kBar0 + 4 * b.index), (uint32_t)base | 1u);
      // Making the low size bits read-only is what answers the usual sizing probe: for 0x20 bytes,
      // writing all ones leaves 0xFFFFFFE1, and software masks the flag, inverts and adds one to
      // get 0x20. DeclareIn is used because DeclareConfig would store the reset value over the
      // base.
      DeclareIn(config_, {{.offset = (uint32_t)(kBar0 + 4 * b.index), .name = "BAR", .readOnly = (uint32_t)b.size - 1}},
                kConfigSize);
      barBases_[b.index] = base;
      continue;
    }
    // Rounds up to a multiple of the size: 0x10001000 with a 0x20000-byte window becomes
    // 0x10020000.
    memory = (memory + b.size - 1) & ~(b.size - 1);
    base = memory;
    memory += b.size;
    if (!handler.read && !handler.write) {
      if (b.kind == BarKind::Rom)
        handler = AccessHandler{[](uint64_t, int s) -> uint64_t { return s >= 8 ? UINT64_MAX : (1ULL << (8 * s)) - 1; },
                                nullptr};
      else
        handler = DirectRegisters(Path::Memory);
    }
    MapMemory(base, b.size, WhileReachable(handler, b.size));
    if (b.kind == BarKind::Rom) {
      romBase_ = base;
      PutConfigDword(kRomBar, (uint32_t)base);
      // The enable bit is left out of the read-only mask so that software can switch the ROM on
      // and off.
      DeclareIn(config_, {{.offset = kRomBar, .name = "ROM BAR", .readOnly = ((uint32_t)b.size - 1) & ~kRomEnable}},
                kConfigSize);
      continue;
    }
    // These are the PCI flag bits of a memory BAR: 0x4 for a 64-bit address and 0x8 for
    // prefetchable.
    uint32_t flags = (b.kind == BarKind::Memory64 ? 0x4u : 0u) | (b.prefetchable ? 0x8u : 0u);
    uint16_t at = (uint16_t)(kBar0 + 4 * b.index);
    PutConfigDword(at, (uint32_t)base | flags);
    DeclareIn(config_, {{.offset = at, .name = "BAR", .readOnly = ((uint32_t)b.size - 1) | 0xFu}}, kConfigSize);
    if (b.kind == BarKind::Memory64) {
      PutConfigDword((uint16_t)(at + 4), (uint32_t)(base >> 32));
      DeclareIn(config_, {{.offset = (uint32_t)(at + 4), .name = "BAR high"}}, kConfigSize);
    }
    // The BAR rows declared here have no write hook, so a later write to the BAR changes the
    // configuration dword but neither this record nor the mapping.
    barBases_[b.index] = base;
  }
  // The next function's memory slot starts right behind this one, so running over would overlap
  // its windows.
  if (memory > memorySlot_ + kFunctionMemorySlot) {
    fprintf(stderr, "board: the BARs of %s need more than its %llu MiB\n", family_ != nullptr ? family_ : "nic",
            (unsigned long long)(kFunctionMemorySlot >> 20));
    abort();
  }
}

// ------------------------------------------------------------ configuration
uint32_t Function::ConfigDword(uint16_t offset) const {
  // Configuration bytes are little-endian, and assembling them by shifts gives the same result on
  // any host.
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= (uint32_t)pci_->config[offset + i] << (8 * i);
  return v;
}

void Function::PutConfigDword(uint16_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) pci_->config[offset + i] = (uint8_t)(value >> (8 * i));
}

// Unlike a bare DeclareIn, this also stores each reset value, overwriting what the configuration
// bytes held.
void Function::DeclareConfig(const std::vector<Register> &table) {
  DeclareIn(config_, table, kConfigSize);
  for (const Register &r : table)
    for (uint32_t i = 0; i < r.count; ++i) PutConfigDword((uint16_t)(r.offset + i * r.stride), r.reset);
}

uint32_t Function::ReadConfigDword(uint16_t offset, int width, uint32_t mask) {
  auto cell = config_.cells.find(offset);
  uint32_t stored = ConfigDword(offset);
  if (cell == config_.cells.end()) return stored;
  const Register *row = cell->second.row;
  uint32_t value = stored;
  if (row->onRead) value = row->onRead(*this, Access{offset, width, stored, mask, stored, Path::Config});
  if (row->clearOnRead != 0) PutConfigDword(offset, stored & ~(row->clearOnRead & mask));
  return value;
}

void Function::WriteConfigDword(uint16_t offset, int width, uint32_t value, uint32_t mask) {
  auto cell = config_.cells.find(offset);
  const Register *row = cell == config_.cells.end() ? nullptr : cell->second.row;
  uint32_t old = ConfigDword(offset);
  PutConfigDword(offset, Merge(row, old, value, mask));
  if (row == nullptr) return;
  if (row->onWrite) row->onWrite(*this, Access{offset, width, (old & ~mask) | (value & mask), mask, old, Path::Config});
  // The dword is fetched again because the hook may have changed it. There is no hold here:
  // self-clearing bits drop as soon as the hook returns.
  if (row->selfClearing != 0) PutConfigDword(offset, ConfigDword(offset) & ~row->selfClearing);
}

uint32_t Function::ConfigRead(uint16_t offset, int size) {
  if (offset + size > kConfigSize) return Ones(size);
  uint32_t lane = 8 * (offset % 4), mask = Ones(size) << lane;
  // A crossing access is redone as single bytes, which can never cross a dword, so the recursion
  // is one level deep.
  if (offset % 4 + size > 4) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= ConfigRead((uint16_t)(offset + i), 1) << (8 * i);
    return v;
  }
  return (ReadConfigDword((uint16_t)(offset & ~3u), size, mask) & mask) >> lane;
}

void Function::ConfigWrite(uint16_t offset, int size, uint32_t value) {
  if (offset + size > kConfigSize) return;
  if (offset % 4 + size > 4) {
    for (int i = 0; i < size; ++i) ConfigWrite((uint16_t)(offset + i), 1, (value >> (8 * i)) & 0xFF);
    return;
  }
  uint32_t lane = 8 * (offset % 4), mask = Ones(size) << lane;
  WriteConfigDword((uint16_t)(offset & ~3u), size, (value << lane) & mask, mask);
}

// Declares an address and data pair in configuration space that reaches the register file, each
// access costing cycleNs of simulated time. With an enable bit of 1 << 31, an address of
// 0x80005400 makes the data dword stand for register 0x5400.
void Function::CsrConfigWindow(uint16_t addressOffset, uint16_t dataOffset, uint32_t enableBit, uint64_t cycleNs) {
  auto cycle = [cycleNs] {
    if (cycleNs != 0) AdvanceNanoseconds(cycleNs);
  };
  DeclareConfig({
      {.offset = addressOffset,
       .name = "CSR window address",
       .onRead = [cycle](Function &, const Access &a) -> uint32_t {
         cycle();
         return a.value;
       },
       .onWrite = [cycle](Function &, const Access &) { cycle(); }},
      {.offset = dataOffset,
       .name = "CSR window data",
       // A data access with the enable bit set reaches the register the
       // address names; without it the window answers all ones.
       .onRead = [addressOffset, enableBit, cycle](Function &f, const Access &) -> uint32_t {
         cycle();
         uint32_t address = f.ConfigDword(addressOffset);
         if ((address & enableBit) == 0) return 0xFFFFFFFFu;
         return (uint32_t)f.Read(address & ~enableBit, 4, Path::Config);
       },
       .onWrite = [addressOffset, enableBit, cycle](Function &f, const Access &a) {
         cycle();
         uint32_t address = f.ConfigDword(addressOffset);
         // Always a full four-byte register write: for a narrower access, a.value takes the
         // remaining bytes from the stored data dword.
         if ((address & enableBit) != 0) f.Write(address & ~enableBit, 4, a.value, Path::Config);
       }},
  });
}

// ------------------------------------------------------------ recorder
void Function::StartRecording() {
  trace_.clear();
  recording_ = true;
}

std::vector<Traced> Function::StopRecording() {
  recording_ = false;
  std::vector<Traced> out;
  // The swap hands the entries over without copying and leaves the recorder empty.
  out.swap(trace_);
  return out;
}

// Values are padded to the access width, so a four-byte write of 0x41 at 0x14 prints as W 0x00014
// = 0x00000041 (4), followed by the register's name if one is declared.
std::string FormatTrace(const std::vector<Traced> &trace, const Function *names) {
  std::string out;
  char line[96];
  for (const Traced &t : trace) {
    snprintf(line, sizeof line, "%c 0x%05X %s0x%0*llX (%d)", t.write ? 'W' : 'R', t.offset, t.write ? "= " : "-> ",
             t.width * 2, (unsigned long long)t.value, t.width);
    out += line;
    const Register *row = names != nullptr ? names->Row(t.offset) : nullptr;
    if (row != nullptr && row->name[0] != 0) out += std::string(" ") + row->name;
    out += "\n";
  }
  return out;
}

std::string TraceDiff(const std::vector<Traced> &expected, const std::vector<Traced> &actual,
                      const Function *names) {
  if (expected == actual) return "";
  // If one trace is a prefix of the other, this ends at the shorter one's length.
  size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) ++first;
  std::string out = "traces differ from entry " + std::to_string(first) + " (expected " +
                    std::to_string(expected.size()) + " entries, got " + std::to_string(actual.size()) + ")\n";
  size_t from = first >= 3 ? first - 3 : 0;
  auto slice = [&](const std::vector<Traced> &t) {
    // Shows three entries before the difference and six from it on: a first difference at 10 gives
    // entries 7 to 15. Clamping to the size keeps the iterators valid when one trace is shorter.
    return std::vector<Traced>(t.begin() + (long)std::min(from, t.size()),
                               t.begin() + (long)std::min(first + 6, t.size()));
  };
  out += "expected (from entry " + std::to_string(from) + "):\n" + FormatTrace(slice(expected), names);
  out += "actual:\n" + FormatTrace(slice(actual), names);
  return out;
}

// ------------------------------------------------------------ rings
bool Ring::Read(uint32_t index, void *descriptor) const {
  if (index >= count) return false;
  return f->DmaRead(base + (uint64_t)index * descriptorSize, descriptor, descriptorSize);
}

bool Ring::Write(uint32_t index, const void *descriptor) const {
  if (index >= count) return false;
  return f->DmaWrite(base + (uint64_t)index * descriptorSize, descriptor, descriptorSize);
}

uint32_t Ring::Walk(uint32_t head, uint32_t tail,
                    const std::function<bool(uint32_t index, uint8_t *descriptor)> &visit) const {
  // Indexes outside the ring would never meet in the loop below, so they end the walk with the
  // head unchanged.
  if (count == 0 || head >= count || tail >= count) return head;
  std::vector<uint8_t> descriptor(descriptorSize);
  // Equal head and tail mean an empty ring, so at most count - 1 descriptors can be waiting.
  while (head != tail) {
    if (!Read(head, descriptor.data())) break;
    // A refused visit stops before the write-back, so changes made to the local copy are lost and
    // the returned head still names this descriptor.
    if (!visit(head, descriptor.data())) break;
    if (!Write(head, descriptor.data())) break;
    head = head + 1 == count ? 0 : head + 1;
  }
  return head;
}

// ------------------------------------------------------------ the board's functions
std::vector<Function *> Functions() {
  // Returns a copy of the list, so a caller may retire functions while it loops. Retired ones are
  // not included.
  std::vector<Function *> out;
  for (auto &f : Owned()) out.push_back(f.get());
  return out;
}

Function *FindFunction(uint8_t bus, uint8_t device, uint8_t function) {
  for (auto &f : Owned())
    if (f->ids().bus == bus && f->ids().device == device && f->ids().function == function) return f.get();
  return nullptr;
}

Function *FunctionOf(int index) {
  for (auto &f : Owned())
    if (f->ids().index == index) return f.get();
  return nullptr;
}

void Attach(Function &f) {
  const Family *family = FamilyFor(f.ids_);
  if (family != nullptr) {
    // The name is set before the family's attach runs so that messages from AddBar can use it.
    // MapBars must follow, since attach is where BARs are added.
    f.family_ = family->name;
    f.familyInfo_ = family;
    if (family->attach) family->attach(f);
  }
  f.MapBars();
}

Function *CreateFunction(const Ids &ids, PciFunction *pci) {
  // The slots follow from ids.index alone, so indexes must be unique or two functions would share
  // addresses. The caller still has to run Attach to map anything.
  uint64_t memory = kFunctionMemoryBase + (uint64_t)ids.index * kFunctionMemorySlot;
  uint32_t io = kFunctionIoBase + (uint32_t)ids.index * kFunctionIoSlot;
  Function *f = MakeOwned(ids, pci, memory, io);
  f->SetRegisterFileSize((uint32_t)KeyNumber("nic.register_file_size"));
  return f;
}

// Destroys the retired functions too, so no Function pointer obtained earlier may be used
// afterwards.
void ClearFunctions() {
  Owned().clear();
  Retired().clear();
}

void RetireFunction(Function *f) {
  for (auto it = Owned().begin(); it != Owned().end(); ++it)
    if (it->get() == f) {
      // Moved first and erased second, since erase would destroy a function still owned there. The
      // return is needed because erase invalidates the iterator; an unknown pointer changes
      // nothing.
      Retired().push_back(std::move(*it));
      Owned().erase(it);
      return;
    }
}

void ReleasedDma(uint64_t base, uint64_t length) {
  if (length == 0) return;
  // Ranges are half-open, and an end that wraps is pinned to the maximum so that the comparisons
  // below still hold.
  uint64_t end = base + length < base ? UINT64_MAX : base + length;
  for (Function *f : Functions()) {
    std::vector<DmaUse> uses;
    f->AddDmaUses(uses);
    for (const DmaUse &use : uses) {
      if (use.length == 0) continue;
      uint64_t useEnd = use.base + use.length < use.base ? UINT64_MAX : use.base + use.length;
      // With 0x1000-0x1FFF released, a use starting at 0x2000 only touches it and is skipped,
      // while 0x20 bytes at 0x1FF0 overlap and are reported.
      if (use.base >= end || useEnd <= base) continue;
      NoteSoftwareFault("nic.%d %02x:%02x.%x %s: DMA memory 0x%llx-0x%llx given back while the %s (0x%llx, 0x%llx bytes) "
                        "points into it",
                        f->ids().index, f->ids().bus, f->ids().device, f->ids().function,
                        f->family() != nullptr ? f->family() : "function", (unsigned long long)base,
                        (unsigned long long)(end - 1), use.what.c_str(), (unsigned long long)use.base,
                        (unsigned long long)use.length);
    }
  }
}

void DeclareFamilies() {
  for (const Family &family : Families())
    if (family.declare) family.declare();
}

}  // namespace nic
}  // namespace sim
