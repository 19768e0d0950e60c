// The serial EEPROMs on the EECD lines, bit by bit: a Microwire part
// (chip select active high, start bit, two opcode bits, word address) and
// an SPI part (chip select active low, 8-bit opcodes, byte address of 8 or
// 16 bits, status register, write latch, page writes).
#include "platform/sim/log.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kSpiWriteNs = 3'000'000;        // a page write cycle takes 3 ms
constexpr uint64_t kMicrowireWriteNs = 1'000'000;  // a word write cycle takes 1 ms

constexpr uint8_t kSpiRead = 0x03, kSpiWrite = 0x02, kSpiWriteEnable = 0x06, kSpiWriteDisable = 0x04;
constexpr uint8_t kSpiReadStatus = 0x05;
constexpr uint8_t kSpiA8 = 0x08;  // the ninth address bit of 8-bit parts rides in the opcode
constexpr uint8_t kSpiStatusBusy = 0x01, kSpiStatusLatch = 0x02;

constexpr uint8_t kMicrowireRead = 2, kMicrowireWrite = 1, kMicrowireExtended = 0;

bool IsSpi(const Eeprom &e) { return e.kind == EepromKind::Spi8 || e.kind == EepromKind::Spi16; }

uint32_t AddressBits(const Eeprom &e) {
  switch (e.kind) {
    case EepromKind::Spi8: return 8;
    case EepromKind::Spi16: return 16;
    case EepromKind::Microwire6: return 6;
    case EepromKind::Microwire8: return 8;
  }
  return 8;
}

uint32_t PageBytes(const Eeprom &e) { return e.kind == EepromKind::Spi8 ? 8 : 32; }

void Output(Eeprom &e, uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) e.outBits.push_back(((value >> i) & 1) != 0);
}

void ResetShift(Eeprom &e) {
  e.in = 0;
  e.inCount = 0;
  e.command = 0;
  e.address = 0;
  e.outBits.clear();
  e.outAt = 0;
  e.page.clear();
  e.microwireWritePending = false;
}

uint8_t ByteAt(const Eeprom &e, uint32_t address) {
  return e.bytes.empty() ? 0xFF : e.bytes[address % e.bytes.size()];
}

// ------------------------------------------------------------ SPI
// The opcode without the ninth address bit of 8-bit parts.
uint8_t SpiBase(const Eeprom &e) { return e.kind == EepromKind::Spi8 ? (uint8_t)(e.command & ~kSpiA8) : e.command; }

uint8_t SpiStatus(const Eeprom &e) {
  return (uint8_t)(((e.busy || e.stuckBusy) ? kSpiStatusBusy : 0) | (e.writeEnabled ? kSpiStatusLatch : 0));
}

void SpiSelect(Eeprom &e) { ResetShift(e); }

void SpiDeselect(Function &f, Eeprom &e) {
  // Write enable takes effect when the command ends.
  if (e.command == kSpiWriteEnable && e.inCount >= 8) e.writeEnabled = true;
  // A write command programs its bytes once the part is deselected.
  bool write = SpiBase(e) == kSpiWrite && e.inCount >= 8;
  if (write && !e.page.empty() && e.writeEnabled && !e.busy) {
    e.busy = true;
    e.writeEnabled = false;
    std::vector<uint8_t> bytes = e.page;
    uint32_t start = e.pageAddress, pageBytes = PageBytes(e);
    f.After(kSpiWriteNs, [&e, bytes, start, pageBytes] {
      uint32_t pageBase = start - start % pageBytes;
      for (size_t i = 0; i < bytes.size(); ++i) {
        // Bytes past the page's end wrap to its start.
        uint32_t at = pageBase + (uint32_t)((start % pageBytes + i) % pageBytes);
        // Address bits beyond the part's are not decoded: the write lands
        // where a read of the same address looks.
        if (!e.bytes.empty()) e.bytes[at % e.bytes.size()] = bytes[i];
      }
      e.busy = false;
    });
  }
  ResetShift(e);
  e.dataOut = false;
}

void SpiClock(Eeprom &e, bool di) {
  uint32_t addressBits = AddressBits(e);
  bool streaming = e.inCount >= 8 && (e.command == kSpiReadStatus ||
                                      (SpiBase(e) == kSpiRead && e.inCount >= 8 + addressBits));
  if (streaming) {
    // The status repeats while selected; a read streams bytes from the address on.
    if (e.outAt == e.outBits.size()) {
      if (e.command == kSpiReadStatus) {
        Output(e, SpiStatus(e), 8);
      } else {
        Output(e, ByteAt(e, e.address), 8);
        ++e.address;
      }
    }
    e.dataOut = e.outBits[e.outAt++];
    return;
  }
  e.in = e.in << 1 | (di ? 1 : 0);
  ++e.inCount;
  if (e.inCount == 8) {
    e.command = (uint8_t)e.in;
    AppendToLog(e.opcodes, e.command);
    ++e.commandsSeen;
    // A busy part answers only its status.
    if ((e.busy || e.stuckBusy) && e.command != kSpiReadStatus) e.command = 0xFF;
    if (e.command == kSpiWriteDisable) e.writeEnabled = false;
    e.in = 0;
    return;
  }
  uint8_t base = SpiBase(e);
  if (base != kSpiRead && base != kSpiWrite) return;
  if (e.inCount == 8 + addressBits) {
    e.address = e.in & ((1u << addressBits) - 1);
    if (e.kind == EepromKind::Spi8 && (e.command & kSpiA8)) e.address |= 1u << 8;
    e.pageAddress = e.address;
    e.in = 0;
    return;
  }
  if (base == kSpiWrite && e.inCount > 8 + addressBits && (e.inCount - 8 - addressBits) % 8 == 0) {
    e.page.push_back((uint8_t)e.in);
    e.in = 0;
  }
}

// ------------------------------------------------------------ Microwire
void MicrowireSelect(Eeprom &e) { ResetShift(e); }

void MicrowireDeselect(Function &f, Eeprom &e) {
  if (e.microwireWritePending && e.writeEnabled && !e.busy) {
    e.busy = true;
    if (e.stuckBusy) {
      ResetShift(e);
      return;
    }
    uint32_t word = e.address;
    uint16_t value = e.microwireData;
    f.After(kMicrowireWriteNs, [&e, word, value] {
      SetEepromWord(e, word, value);
      e.busy = false;
    });
  }
  ResetShift(e);
}

void MicrowireClock(Eeprom &e, bool di) {
  if (e.outAt < e.outBits.size()) {
    e.dataOut = e.outBits[e.outAt++];
    return;
  }
  // Leading zeros before the start bit are ignored.
  if (e.inCount == 0 && !di) return;
  e.in = e.in << 1 | (di ? 1 : 0);
  ++e.inCount;
  uint32_t addressBits = AddressBits(e);
  uint32_t header = 3 + addressBits;
  if (e.inCount == header) {
    uint8_t op = (uint8_t)((e.in >> addressBits) & 3);
    e.command = op;
    e.address = e.in & ((1u << addressBits) - 1);
    ++e.commandsSeen;
    if (op == kMicrowireRead) {
      Output(e, EepromWord(e, e.address), 16);
    } else if (op == kMicrowireExtended) {
      // The top two address bits say which: 11 enables writes, 00 disables them.
      uint32_t which = e.address >> (addressBits - 2);
      if (which == 3) e.writeEnabled = true;
      if (which == 0) e.writeEnabled = false;
    }
    e.in = 0;
    return;
  }
  if (e.inCount == header + 16 && e.command == kMicrowireWrite) {
    e.microwireData = (uint16_t)e.in;
    e.microwireWritePending = true;
  }
}

}  // namespace

bool EepromDataOut(const Eeprom &e) {
  // A selected Microwire part between commands shows ready (1) or busy (0).
  if (!IsSpi(e) && e.selected && e.inCount == 0 && e.outAt >= e.outBits.size()) return !e.busy;
  return e.dataOut;
}

uint32_t EepromWords(const Eeprom &e) { return (uint32_t)e.bytes.size() / 2; }

uint16_t EepromWord(const Eeprom &e, uint32_t word) {
  if (word >= EepromWords(e)) return 0xFFFF;
  return (uint16_t)(e.bytes[2 * word] | e.bytes[2 * word + 1] << 8);
}

void SetEepromWord(Eeprom &e, uint32_t word, uint16_t value) {
  if (word >= EepromWords(e)) return;
  e.bytes[2 * word] = (uint8_t)value;
  e.bytes[2 * word + 1] = (uint8_t)(value >> 8);
}

void EepromLines(Function &f, Eeprom &e, bool sk, bool cs, bool di) {
  bool selected = IsSpi(e) ? !cs : cs;
  if (selected != e.selected) {
    e.selected = selected;
    if (IsSpi(e)) {
      if (selected)
        SpiSelect(e);
      else
        SpiDeselect(f, e);
    } else {
      if (selected)
        MicrowireSelect(e);
      else
        MicrowireDeselect(f, e);
    }
  }
  bool rising = sk && !e.clock;
  e.clock = sk;
  if (!rising || !e.selected) return;
  if (IsSpi(e))
    SpiClock(e, di);
  else
    MicrowireClock(e, di);
}

}  // namespace sim::nic::gigabit
