// The serial EEPROMs on the EECD lines, bit by bit: a Microwire part
// (chip select active high, start bit, two opcode bits, word address) and
// an SPI part (chip select active low, 8-bit opcodes, byte address of 8 or
// 16 bits, status register, write latch, page writes).
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kSpiWriteNs = 3'000'000;        // a page write cycle takes 3 ms
constexpr uint64_t kMicrowireWriteNs = 1'000'000;  // a word write cycle takes 1 ms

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

// ------------------------------------------------------------ SPI
// The shared SPI part over the EEPROM's bytes; its data output changes as
// the clock rises, and every opcode goes to the log as it arrives.
SpiEeprom &SpiPart(Eeprom &e) {
  if (!e.spi || e.spiKind != e.kind) {
    e.spi = std::make_shared<SpiEeprom>(&e.bytes, (int)AddressBits(e), PageBytes(e), kSpiWriteNs);
    e.spiKind = e.kind;
    e.spi->OutputOnRising(true);
    Eeprom *part = &e;
    e.spi->OnOpcode([part](uint8_t opcode) {
      part->opcodes.push_back(opcode);
      ++part->commandsSeen;
    });
  }
  e.spi->StuckBusy(e.stuckBusy);
  return *e.spi;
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

bool EepromBusy(const Eeprom &e) { return IsSpi(e) ? e.spi && e.spi->Busy() : e.busy; }

bool EepromDataOut(const Eeprom &e) {
  if (IsSpi(e)) return e.spi && e.spi->DataOut();
  // A selected Microwire part between commands shows ready (1) or busy (0).
  if (e.selected && e.inCount == 0 && e.outAt >= e.outBits.size()) return !e.busy;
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
  if (IsSpi(e)) {
    SpiEeprom &part = SpiPart(e);
    part.Drive(!cs, sk, di);
    e.selected = !cs;
    e.writeEnabled = part.WriteEnabled();
    return;
  }
  bool selected = cs;
  if (selected != e.selected) {
    e.selected = selected;
    if (selected)
      MicrowireSelect(e);
    else
      MicrowireDeselect(f, e);
  }
  bool rising = sk && !e.clock;
  e.clock = sk;
  if (!rising || !e.selected) return;
  MicrowireClock(e, di);
}

}  // namespace sim::nic::gigabit
