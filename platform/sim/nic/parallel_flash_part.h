// A byte-wide parallel flash part as a controller's flash window reaches
// it: JEDEC unlock cycles, software identification, byte program and chip
// erase, with the toggle bit while the part is busy. The family model that
// holds it maps the window and says when writes reach the part.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <vector>

namespace sim::nic {

struct ParallelFlashPart {
  static constexpr uint64_t kProgramNs = 20'000;      // a byte takes 20 us
  static constexpr uint64_t kEraseNs = 100'000'000;  // the whole part takes 100 ms

  uint16_t id = 0;  // maker byte, device byte
  std::vector<uint8_t> array;
  enum class Mode { Array, Id, ProgramArmed, EraseArmed } mode = Mode::Array;
  int unlock = 0;  // unlock cycles seen: 0, 1 (0xAA) or 2 (0x55)
  uint64_t busyUntil = 0;
  bool toggle = false;
  uint32_t programs = 0, erases = 0;

  uint8_t Read(uint64_t now, uint32_t offset);
  // A write the controller let through to the part.
  void Write(uint64_t now, uint32_t offset, uint8_t value);
};

}  // namespace sim::nic
