// The first 10-gigabit controller's byte-wide parallel flash behind BAR 2:
// JEDEC unlock cycles, software identification, byte program and chip
// erase, with the toggle bit while the part is busy. Commands need flash
// writes enabled in the EEPROM/flash control register.
#include "platform/sim/board.h"
#include "platform/sim/nic/firstxg/firstxg.h"

namespace sim {
namespace nic {
namespace firstxg {
namespace {

using namespace wimba;

constexpr uint32_t kUnlock1 = 0x5555, kUnlock2 = 0x2AAA, kUnlockMask = 0x7FFF;
constexpr uint8_t kUnlockValue1 = 0xAA, kUnlockValue2 = 0x55;
constexpr uint8_t kProgram = 0xA0, kIdEntry = 0x90, kIdExit = 0xF0, kEraseSetup = 0x80, kChipErase = 0x10;
constexpr uint8_t kToggleBit = 0x40;
constexpr uint64_t kProgramNs = 20'000;      // a byte takes 20 us
constexpr uint64_t kEraseNs = 100'000'000;  // the whole part takes 100 ms
constexpr int kFlashBar = 2;

bool Busy(Function &f) { return f.NowNs() < StateOf(f).flash.busyUntil; }

uint8_t ReadByte(Function &f, uint32_t offset) {
  Flash &p = StateOf(f).flash;
  if (Busy(f)) {
    // Bit 6 toggles on every read while an operation runs.
    p.toggle = !p.toggle;
    return p.toggle ? kToggleBit : 0;
  }
  if (p.mode == Flash::Mode::Id) return (uint8_t)(offset % 2 == 0 ? p.id >> 8 : p.id);
  return offset < p.array.size() ? p.array[offset] : 0xFF;
}

void WriteByte(Function &f, uint32_t offset, uint8_t value) {
  Flash &p = StateOf(f).flash;
  // With writes switched off in the control register the part sees nothing.
  if ((f.Peek(kEecd) & kEecdFlashEnable) == 0 || Busy(f)) return;
  if (p.mode == Flash::Mode::ProgramArmed) {
    p.mode = Flash::Mode::Array;
    if (offset < p.array.size()) p.array[offset] &= value;  // programming only clears bits
    ++p.programs;
    p.busyUntil = f.NowNs() + kProgramNs;
    return;
  }
  uint32_t a = offset & kUnlockMask;
  if (p.unlock == 0 && a == kUnlock1 && value == kUnlockValue1) {
    p.unlock = 1;
    return;
  }
  if (p.unlock == 1 && a == kUnlock2 && value == kUnlockValue2) {
    p.unlock = 2;
    return;
  }
  int unlocked = p.unlock;
  p.unlock = 0;
  if (value == kIdExit) {
    p.mode = Flash::Mode::Array;
    return;
  }
  if (unlocked != 2 || a != kUnlock1) return;
  if (p.mode == Flash::Mode::EraseArmed) {
    p.mode = Flash::Mode::Array;
    if (value == kChipErase) {
      for (uint8_t &b : p.array) b = 0xFF;
      ++p.erases;
      p.busyUntil = f.NowNs() + kEraseNs;
    }
    return;
  }
  if (value == kProgram) p.mode = Flash::Mode::ProgramArmed;
  if (value == kIdEntry) p.mode = Flash::Mode::Id;
  if (value == kEraseSetup) p.mode = Flash::Mode::EraseArmed;
}

}  // namespace

void AttachFlash(Function &f) {
  Flash &p = StateOf(f).flash;
  p.id = (uint16_t)KeyNumber("firstxg.flash_id");
  p.array.assign(KeyNumber("firstxg.flash_size"), 0xFF);
  Function *fp = &f;
  AccessHandler handler;
  handler.read = [fp](uint64_t offset, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= (uint64_t)ReadByte(*fp, (uint32_t)(offset + i)) << (8 * i);
    return v;
  };
  handler.write = [fp](uint64_t offset, int size, uint64_t value) {
    for (int i = 0; i < size; ++i) WriteByte(*fp, (uint32_t)(offset + i), (uint8_t)(value >> (8 * i)));
  };
  f.AddBar({.index = kFlashBar, .kind = BarKind::Memory32, .size = p.array.size(), .handler = handler});
}

}  // namespace firstxg
}  // namespace nic
}  // namespace sim
