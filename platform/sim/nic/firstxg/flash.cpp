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

constexpr int kFlashBar = 2;

uint8_t ReadByte(Function &f, uint32_t offset) { return StateOf(f).flash.Read(f.NowNs(), offset); }

void WriteByte(Function &f, uint32_t offset, uint8_t value) {
  // With writes switched off in the control register the part sees nothing.
  if ((f.Peek(kEecd) & kEecdFlashEnable) == 0) return;
  StateOf(f).flash.Write(f.NowNs(), offset, value);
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
