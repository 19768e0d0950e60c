// The serial flash part: commands in on the rising clock, answers out at
// the falling one; a program or erase starts when the part is deselected,
// only after write enable, and keeps the part busy for its time.
#include "platform/sim/nic/serial_flash_part.h"

namespace sim::nic {
namespace {

constexpr uint8_t kWriteStatus = 0x01, kProgram = 0x02, kRead = 0x03, kWriteDisable = 0x04, kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06, kFastRead = 0x0B, kErase4K = 0x20, kErase32K = 0x52, kErase64K = 0xD8;
constexpr uint8_t kEraseChip = 0xC7, kEraseChipAlt = 0x60, kJedecId = 0x9F;
constexpr uint8_t kStatusBusy = 0x01, kStatusWel = 0x02;

}  // namespace

uint32_t SerialFlashPart::SectorEraseBytes(uint8_t op) {
  switch (op) {
    case kErase4K: return 0x1000;
    case kErase32K: return 0x8000;
    case kErase64K: return 0x10000;
  }
  return 0;
}

// Erased flash reads as all ones. The second bound stops the loop at the part's end when the range
// runs past it.
void SerialFlashPart::EraseRange(uint32_t start, uint32_t length) {
  const uint32_t total = size();
  for (uint32_t i = start; i < start + length && i < total; ++i) set(i, 0xFF);
}

void SerialFlashPart::EraseChip(uint64_t nowNs, uint64_t busyNs) {
  EraseRange(0, size());
  ++chipErases;
  // UINT64_MAX keeps the part busy for good; adding a nonzero nowNs to it would wrap to a time
  // already past and leave the part ready at once.
  busyUntilNs = busyNs == UINT64_MAX ? UINT64_MAX : nowNs + busyNs;
}

// Each call moves answerIndex on, so Pins calls it once per eight bits sent.
uint8_t SerialFlashPart::Answer(uint64_t nowNs) {
  const uint64_t i = answerIndex++;
  switch (command[0]) {
    // High byte first: an id of 0x123456 goes out as 0x12, 0x34, 0x56, then 0xFF.
    case kJedecId: return answersId && i < 3 ? (uint8_t)(jedecId >> (16 - 8 * i)) : 0xFF;
    // Worked out afresh for each byte, so a master can hold select and poll until busy clears.
    case kReadStatus: return (uint8_t)((Busy(nowNs) ? kStatusBusy : 0) | (wel ? kStatusWel : 0));
    case kRead:
    case kFastRead: return get((uint32_t)((address + i) % size()));
  }
  return 0xFF;
}

void SerialFlashPart::ByteIn(uint64_t nowNs, uint8_t byte) {
  command.push_back(byte);
  const uint8_t op = command[0];
  const size_t n = command.size();
  if (n == 1) {
    if (op == kWriteEnable && !Busy(nowNs)) wel = true;
    if (op == kWriteDisable) wel = false;
    answering = op == kJedecId || op == kReadStatus;
  }
  if (n == 4) address = (uint32_t)command[1] << 16 | (uint32_t)command[2] << 8 | command[3];
  // Fast read takes one dummy byte after the address, so its answer starts a byte later than a
  // plain read's.
  if ((n == 4 && op == kRead) || (n == 5 && op == kFastRead)) answering = true;
}

void SerialFlashPart::Deselected(uint64_t nowNs) {
  if (command.empty()) return;
  const uint8_t op = command[0];
  const bool acts =
      op == kProgram || op == kWriteStatus || op == kEraseChip || op == kEraseChipAlt || EraseBytes(op) != 0;
  if (!acts) return;
  const bool enabled = wel && !Busy(nowNs);
  // The latch drops even when a busy part refuses the command, so every program or erase needs its
  // own write enable.
  wel = false;
  if (!enabled) return;
  const uint32_t total = size();
  if (op == kProgram && command.size() > 4) {
    // Bytes past the page's end wrap to its start; programming only clears bits.
    const uint32_t page = address / kPageBytes * kPageBytes;
    for (size_t k = 4; k < command.size(); ++k) {
      // With address 0x1FE, three data bytes land at 0x1FE, 0x1FF and 0x100.
      const uint32_t at = (page + (address + (uint32_t)(k - 4)) % kPageBytes) % total;
      set(at, get(at) & command[k]);
      ++programmedBytes;
    }
    busyUntilNs = nowNs + kPageProgramNs;
  } else if (op == kEraseChip || op == kEraseChipAlt) {
    EraseChip(nowNs);
  } else if (EraseBytes(op) != 0 && command.size() >= 4) {
    const uint32_t sector = EraseBytes(op);
    // Any address inside a sector picks the whole of it: 0x12345 with a 64 KB erase clears 0x10000
    // to 0x1FFFF.
    EraseRange(address / sector * sector, sector);
    ++sectorErases;
    busyUntilNs = nowNs + kSectorEraseNs;
  }
}

void SerialFlashPart::Pins(uint64_t nowNs, bool select, bool clockLevel, bool dataIn) {
  if (select && !selected) {
    selected = true;
    bits = 0;
    command.clear();
    answering = false;
    answerIndex = 0;
    outBit = -1;
    line = true;
  }
  if (selected && clockLevel != clock) {
    if (clockLevel) {
      shift = (uint8_t)(shift << 1 | (dataIn ? 1 : 0));
      if (++bits == 8) {
        bits = 0;
        ByteIn(nowNs, shift);
      }
    } else if (answering) {
      // A negative outBit asks for a fresh byte. The first falling edge after the command fetches
      // it, so its top bit is on the line before the next rising edge.
      if (outBit < 0) {
        outByte = Answer(nowNs);
        outBit = 7;
      }
      line = ((outByte >> outBit--) & 1) != 0;
    }
  }
  // Followed even while deselected, so selecting with the clock already high is not taken for an
  // edge.
  clock = clockLevel;
  if (!select && selected) {
    selected = false;
    line = true;
    Deselected(nowNs);
  }
}

}  // namespace sim::nic
