// The serial EEPROM behind the EEPROM control register's pins: a standard
// SPI part with READ, WRITE, WREN and RDSR, 8 or 16 address bits (an 8-bit
// part takes the ninth address bit in opcode bit 3), a write page within
// which a burst wraps, and a busy time after each write.
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint8_t kRead = 0x03, kWrite = 0x02, kWren = 0x06, kRdsr = 0x05;
constexpr uint8_t kA8 = 0x08;
constexpr uint8_t kStatusBusy = 0x01, kStatusWel = 0x02;
constexpr uint64_t kWriteCycleNs = 5'000'000;  // the part programs for 5 ms

bool Busy(Function &f) { return f.NowNs() < f.State<State>().spi.busyUntilNs; }

uint8_t BaseOpcode(uint8_t opcode, uint32_t addressBits) {
  return addressBits == 8 ? (uint8_t)(opcode & ~kA8) : opcode;
}

// Deselect ends the command; a write programs its page now.
void EndCommand(Function &f) {
  State &s = f.State<State>();
  SpiBus &b = s.spi;
  if (b.bitsIn >= 8) {
    uint8_t op = BaseOpcode(b.opcode, s.addressBits);
    s.spiLog.push_back({b.opcode, b.sentAddress, b.dataBits / 8});
    if (op == kWren && !Busy(f)) b.writeEnabled = true;
    if (op == kWrite && b.writeEnabled && !b.page.empty() && !Busy(f)) {
      // The address counter wraps within the page.
      uint32_t pageStart = b.address / s.pageBytes * s.pageBytes;
      uint32_t offset = b.address - pageStart;
      for (uint8_t byte : b.page) {
        s.eeprom[(pageStart + offset) % s.eeprom.size()] = byte;
        offset = (offset + 1) % s.pageBytes;
      }
      b.writeEnabled = false;
      b.busyUntilNs = f.NowNs() + kWriteCycleNs;
    }
  }
  b = SpiBus{.writeEnabled = b.writeEnabled, .busyUntilNs = b.busyUntilNs};
}

uint8_t NextOutputByte(Function &f) {
  State &s = f.State<State>();
  SpiBus &b = s.spi;
  uint8_t op = BaseOpcode(b.opcode, s.addressBits);
  if (op == kRdsr) return (uint8_t)((Busy(f) ? kStatusBusy : 0) | (b.writeEnabled ? kStatusWel : 0));
  if (op == kRead && !Busy(f)) {
    uint8_t byte = s.eeprom[b.address % s.eeprom.size()];
    b.address = (b.address + 1) % (uint32_t)s.eeprom.size();
    return byte;
  }
  return 0xFF;
}

// Rising edge: the part samples DI.
void ClockIn(Function &f, bool di) {
  State &s = f.State<State>();
  SpiBus &b = s.spi;
  uint32_t addressEnd = 8 + s.addressBits;
  if (b.bitsIn < 8) {
    b.shift = b.shift << 1 | (di ? 1 : 0);
    if (++b.bitsIn == 8) {
      b.opcode = (uint8_t)b.shift;
      b.shift = 0;
    }
    return;
  }
  uint8_t op = BaseOpcode(b.opcode, s.addressBits);
  bool addressed = op == kRead || op == kWrite;
  if (addressed && b.bitsIn < addressEnd) {
    b.shift = b.shift << 1 | (di ? 1 : 0);
    if (++b.bitsIn == addressEnd) {
      b.sentAddress = b.shift;
      b.address = b.shift;
      if (s.addressBits == 8 && (b.opcode & kA8) != 0) b.address |= 0x100;
      b.shift = 0;
    }
    return;
  }
  ++b.bitsIn;
  ++b.dataBits;
  if (op == kWrite) {
    b.shift = b.shift << 1 | (di ? 1 : 0);
    if (b.dataBits % 8 == 0) {
      b.page.push_back((uint8_t)b.shift);
      b.shift = 0;
    }
  }
}

// Falling edge: the part drives the next output bit on DO.
void ClockOut(Function &f) {
  State &s = f.State<State>();
  SpiBus &b = s.spi;
  uint8_t op = BaseOpcode(b.opcode, s.addressBits);
  bool reading = op == kRdsr ? b.bitsIn >= 8 : op == kRead && b.bitsIn >= 8 + s.addressBits;
  if (!reading) return;
  if (b.outBit < 0) {
    b.outByte = NextOutputByte(f);
    b.outBit = 7;
  }
  if ((b.outByte >> b.outBit & 1) != 0)
    f.SetBits(kEec, kEecDo);
  else
    f.ClearBits(kEec, kEecDo);
  --b.outBit;
}

}  // namespace

void SpiPinsWritten(Function &f, uint32_t eec) {
  SpiBus &b = f.State<State>().spi;
  const bool selected = (eec & kEecCs) == 0;
  const bool clock = (eec & kEecSk) != 0;
  if (!selected) {
    if (b.selected) EndCommand(f);
    b.selected = false;
    b.clock = clock;
    return;
  }
  if (!b.selected) {
    b = SpiBus{.selected = true, .clock = clock, .writeEnabled = b.writeEnabled, .busyUntilNs = b.busyUntilNs};
    return;
  }
  if (clock && !b.clock) ClockIn(f, (eec & kEecDi) != 0);
  if (!clock && b.clock) ClockOut(f);
  b.clock = clock;
}

}  // namespace sim::nic::tengig
