// The parallel part's command cycles: two unlock writes, then the command
// at 0x5555; programming only clears bits.
#include "platform/sim/nic/parallel_flash_part.h"

namespace sim::nic {
namespace {

// Steps a flash part's state machine one byte write at a time, with unlock and mode carrying
// progress between calls. Program and erase change the array at once; only busyUntil, compared
// with the caller's clock, makes them take time. Until then Read gives toggle status and Write
// drops everything.
constexpr uint32_t kUnlock1 = 0x5555, kUnlock2 = 0x2AAA, kUnlockMask = 0x7FFF;
constexpr uint8_t kUnlockValue1 = 0xAA, kUnlockValue2 = 0x55;
constexpr uint8_t kProgram = 0xA0, kIdEntry = 0x90, kIdExit = 0xF0, kEraseSetup = 0x80, kChipErase = 0x10;
constexpr uint8_t kToggleBit = 0x40;

}  // namespace

uint8_t ParallelFlashPart::Read(uint64_t now, uint32_t offset) {
  if (now < busyUntil) {
    // Bit 6 toggles on every read while an operation runs.
    toggle = !toggle;
    return toggle ? kToggleBit : 0;
  }
  if (mode == Mode::Id) return (uint8_t)(offset % 2 == 0 ? id >> 8 : id);
  return offset < array.size() ? array[offset] : 0xFF;
}

void ParallelFlashPart::Write(uint64_t now, uint32_t offset, uint8_t value) {
  if (now < busyUntil) return;
  if (mode == Mode::ProgramArmed) {
    mode = Mode::Array;
    // Programming 0x3C over 0xF0 leaves 0x30; an offset past the array stores nothing but still
    // counts and goes busy.
    if (offset < array.size()) array[offset] &= value;
    ++programs;
    busyUntil = now + kProgramNs;
    return;
  }
  uint32_t a = offset & kUnlockMask;
  if (unlock == 0 && a == kUnlock1 && value == kUnlockValue1) {
    unlock = 1;
    return;
  }
  if (unlock == 1 && a == kUnlock2 && value == kUnlockValue2) {
    unlock = 2;
    return;
  }
  // Any other write ends the unlock sequence, so each command needs both cycles again.
  int unlocked = unlock;
  unlock = 0;
  if (value == kIdExit) {
    mode = Mode::Array;
    return;
  }
  if (unlocked != 2 || a != kUnlock1) return;
  // Erase needs a second unlocked command; anything but chip erase here disarms it.
  if (mode == Mode::EraseArmed) {
    mode = Mode::Array;
    if (value == kChipErase) {
      for (uint8_t &b : array) b = 0xFF;
      ++erases;
      busyUntil = now + kEraseNs;
    }
    return;
  }
  if (value == kProgram) mode = Mode::ProgramArmed;
  if (value == kIdEntry) mode = Mode::Id;
  if (value == kEraseSetup) mode = Mode::EraseArmed;
}

}  // namespace sim::nic
