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
constexpr uint8_t kSpiWrite = 0x02;
constexpr uint8_t kSpiNinthAddressBit = 0x08;  // with 8 address bits, the ninth rides in the opcode

bool IsSpi(EepromKind kind) { return kind == EepromKind::Spi8 || kind == EepromKind::Spi16; }
bool IsSpi(const Eeprom &e) { return IsSpi(e.kind); }

uint32_t AddressBits(EepromKind kind) {
  switch (kind) {
    case EepromKind::Spi8: return 8;
    case EepromKind::Spi16: return 16;
    case EepromKind::Microwire6: return 6;
    case EepromKind::Microwire8: return 8;
  }
  return 8;
}
uint32_t AddressBits(const Eeprom &e) { return AddressBits(e.kind); }

uint32_t PageBytes(EepromKind kind) { return kind == EepromKind::Spi8 ? 8 : 32; }
uint32_t PageBytes(const Eeprom &e) { return PageBytes(e.kind); }

}  // namespace

// An SPI part's address counts bytes (with 8 address bits the ninth is in
// the opcode); a Microwire part's counts words.
uint32_t EepromMostWords(EepromKind kind) {
  switch (kind) {
    case EepromKind::Spi8: return 256;
    case EepromKind::Spi16: return 32768;
    case EepromKind::Microwire6: return 64;
    case EepromKind::Microwire8: return 256;
  }
  return 256;
}

uint32_t EepromPageWords(EepromKind kind) { return IsSpi(kind) ? PageBytes(kind) / 2 : 0; }

namespace {

// ------------------------------------------------------------ SPI
// The shared SPI part over the EEPROM's bytes; its data output changes as
// the clock rises, and every opcode goes to the log as it arrives.
SpiEeprom &SpiPart(Eeprom &e) {
  if (!e.spi || e.partKind != e.kind) {
    e.spi = std::make_shared<SpiEeprom>(&e.bytes, (int)AddressBits(e), PageBytes(e), kSpiWriteNs);
    e.partKind = e.kind;
    e.spi->OutputOnRising(true);
    Eeprom *part = &e;
    e.spi->OnOpcode([part](uint8_t opcode) {
      AppendToLog(part->opcodes, opcode);
      ++part->commandsSeen;
    });
    // Told before the part takes a write's bytes: one that reaches the
    // failing word is undone after it (see EepromLines).
    e.spi->OnCommand([part](const SpiEeprom::Command &c) {
      for (uint32_t byte : c.written)
        if (FailsWord(*part, byte / 2)) part->failedWrite = true;
    });
  }
  e.spi->StuckBusy(e.stuckBusy);
  return *e.spi;
}

// ------------------------------------------------------------ Microwire
// The shared Microwire part over the EEPROM's bytes; its data out holds
// the last bit driven outside the ready window, and it counts commands.
MicrowireEeprom &MicrowirePart(Eeprom &e) {
  if (!e.microwire || e.partKind != e.kind) {
    e.microwire = std::make_shared<MicrowireEeprom>(&e.bytes, (int)AddressBits(e), kMicrowireWriteNs);
    e.partKind = e.kind;
    e.microwire->HoldDataOut(true);
    Eeprom *part = &e;
    e.microwire->OnCommand([part](uint32_t, uint32_t) { ++part->commandsSeen; });
  }
  e.microwire->WriteNeverEnds(e.stuckBusy);
  return *e.microwire;
}

}  // namespace

bool EepromBusy(const Eeprom &e) { return IsSpi(e) ? e.spi && e.spi->Busy() : e.microwire && e.microwire->Busy(); }

bool EepromDataOut(const Eeprom &e) {
  if (IsSpi(e)) return e.spi && e.spi->DataOut();
  return e.microwire && e.microwire->DataOut();
}

uint32_t EepromWords(const Eeprom &e) { return (uint32_t)e.bytes.size() / 2; }

bool FailsWord(const Eeprom &e, uint32_t word) { return word < EepromWords(e) && word == e.failingWord; }

uint16_t EepromWord(const Eeprom &e, uint32_t word) {
  if (word >= EepromWords(e)) return 0xFFFF;
  return (uint16_t)(e.bytes[2 * word] | e.bytes[2 * word + 1] << 8);
}

void SetEepromWord(Eeprom &e, uint32_t word, uint16_t value) {
  if (word >= EepromWords(e)) return;
  e.bytes[2 * word] = (uint8_t)value;
  e.bytes[2 * word + 1] = (uint8_t)(value >> 8);
}

void EepromLines(Function &, Eeprom &e, bool sk, bool cs, bool di) {
  // SPI parts select with the line low, Microwire parts with it high.
  if (IsSpi(e)) {
    SpiEeprom &part = SpiPart(e);
    std::vector<uint8_t> before;
    if (e.failingWord < EepromWords(e) && cs) before = e.bytes;
    const uint64_t writes = part.Writes();
    part.Drive(!cs, sk, di);
    if (e.failedWrite) {
      // A write that reaches the failing word never ends and changes
      // nothing: the part stays busy, as the driver finds before its next
      // command. One the part did not take (not enabled, or busy) acted on
      // no word.
      e.failedWrite = false;
      if (part.Writes() != writes) {
        if (!before.empty()) e.bytes = before;
        e.stuckBusy = true;
        part.StuckBusy(true);
      }
    }
    e.selected = !cs;
    e.writeEnabled = part.WriteEnabled();
    return;
  }
  MicrowireEeprom &part = MicrowirePart(e);
  part.Drive(cs, sk, di);
  e.selected = cs;
  e.writeEnabled = part.WriteEnabled();
}

}  // namespace sim::nic::gigabit
