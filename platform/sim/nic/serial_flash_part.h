// A serial NVM flash part as a controller's bit-banged pins reach it:
// JEDEC id, status, read and fast read, page program, 4/32/64 KB sector
// erase and chip erase, with the part's busy times. The family model that
// holds it says where its bytes live and drives its pins.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

namespace sim::nic {

struct SerialFlashPart {
  static constexpr uint32_t kPageBytes = 256;
  static constexpr uint64_t kPageProgramNs = 700'000;
  static constexpr uint64_t kSectorEraseNs = 50'000'000;
  static constexpr uint64_t kChipEraseNs = 1'000'000'000;

  uint32_t jedecId = 0;  // manufacturer, type and capacity bytes
  // The bus as the part sees it; `line` is the level it drives.
  bool selected = false, clock = false, line = true, wel = false, answering = false;
  uint32_t bits = 0;
  uint8_t shift = 0, outByte = 0;
  int outBit = -1;
  std::vector<uint8_t> command;
  uint32_t address = 0;
  uint64_t answerIndex = 0;
  uint64_t busyUntilNs = 0;
  // Counts a test can read.
  uint32_t chipErases = 0, sectorErases = 0;
  uint64_t programmedBytes = 0;
  // Some parts keep their id to themselves, and some take erase opcodes
  // of their own in place of the common ones (the hook answers what one
  // erases, 0 for none).
  bool answersId = true;
  std::function<uint32_t(uint8_t)> eraseBytes;
  // Where the part's bytes are.
  std::function<uint32_t()> size;
  std::function<uint8_t(uint32_t)> get;
  std::function<void(uint32_t, uint8_t)> set;

  // What one of the common sector-erase opcodes erases (0: none of them).
  static uint32_t SectorEraseBytes(uint8_t opcode);

  bool Busy(uint64_t nowNs) const { return nowNs < busyUntilNs; }
  // The pins at one register write: chip select (true: selected), clock and
  // the data line to the part.
  void Pins(uint64_t nowNs, bool select, bool clockLevel, bool dataIn);
  void EraseRange(uint32_t start, uint32_t length);
  // The whole part, as a chip erase command or the controller does it.
  void EraseChip(uint64_t nowNs, uint64_t busyNs = kChipEraseNs);

 private:
  uint8_t Answer(uint64_t nowNs);
  uint32_t EraseBytes(uint8_t opcode) const { return eraseBytes ? eraseBytes(opcode) : SectorEraseBytes(opcode); }
  void ByteIn(uint64_t nowNs, uint8_t byte);
  void Deselected(uint64_t nowNs);
};

}  // namespace sim::nic
