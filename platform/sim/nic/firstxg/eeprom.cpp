// The first 10-gigabit controller's 64-word Microwire EEPROM, seen bit by
// bit through the EEPROM/flash control register: the part samples DI on a
// rising clock with chip select high, shifts data out MSB first, and shows
// ready or busy on DO while selected and idle.
#include "platform/sim/board.h"
#include "platform/sim/nic/firstxg/firstxg.h"

namespace sim {
namespace nic {
namespace firstxg {
namespace {

constexpr uint64_t kProgramNs = 2'000'000;  // a word takes 2 ms to program
constexpr uint32_t kCommandBits = 3 + kEepromAddressBits;  // start bit, opcode, address
constexpr uint32_t kOpRead = 2, kOpWrite = 1, kOpOther = 0;
constexpr uint32_t kEnableMarker = 3, kDisableMarker = 0;  // top address bits of the "other" opcode

bool Busy(const Function &f, const Eeprom &e) { return f.NowNs() < e.busyUntil; }
// What DO says while the part is selected and idle; a stuck part never says ready.
bool Ready(const Function &f, const Eeprom &e) { return !e.stuck && !e.failedWrite && !Busy(f, e); }

void Restart(Eeprom &e) {
  e.started = false;
  e.shift = 0;
  e.bits = 0;
  e.phase = Eeprom::Phase::Command;
}

void Command(Function &f, Eeprom &e) {
  uint32_t opcode = (e.shift >> kEepromAddressBits) & 3;
  e.address = e.shift & (kEepromWords - 1);
  if (opcode == kOpRead) {
    // The word follows the address, most significant bit first.
    e.phase = Eeprom::Phase::Reading;
    e.out = e.address == e.failingWord ? 0xFFFF : e.words[e.address];
    e.outBits = 0;
  } else if (opcode == kOpWrite) {
    e.phase = Eeprom::Phase::Writing;
    e.shift = 0;
    e.bits = 0;
  } else if (opcode == kOpOther) {
    uint32_t marker = e.address >> (kEepromAddressBits - 2);
    if (marker == kEnableMarker) e.writeEnabled = true;
    if (marker == kDisableMarker) e.writeEnabled = false;
    Restart(e);
  } else {
    Restart(e);
  }
  (void)f;
}

void RisingClock(Function &f, Eeprom &e, bool dataIn) {
  if (e.phase == Eeprom::Phase::Reading) {
    e.dataOut = e.outBits < 16 && ((e.out >> (15 - e.outBits)) & 1) != 0;
    ++e.outBits;
    return;
  }
  if (!e.started) {
    // Leading zeros before the start bit are ignored.
    if (!dataIn) return;
    e.started = true;
    e.shift = 0;
    e.bits = 0;
    return;
  }
  e.shift = e.shift << 1 | (dataIn ? 1 : 0);
  ++e.bits;
  if (e.phase == Eeprom::Phase::Command && e.bits == kCommandBits - 1) Command(f, e);
}

// Chip select falling ends a command; a complete write starts programming.
// It also ends a failed word's cycle, which changed nothing.
void Deselect(Function &f, Eeprom &e) {
  bool busy = Busy(f, e) || e.failedWrite;
  e.failedWrite = false;
  if (e.phase == Eeprom::Phase::Writing && e.bits == 16 && e.writeEnabled && !busy) {
    if (e.address == e.failingWord) {
      e.failedWrite = true;
    } else {
      e.words[e.address] = (uint16_t)e.shift;
      ++e.writes;
      e.busyUntil = f.NowNs() + kProgramNs;
    }
  }
  Restart(e);
}

}  // namespace

void EecdWrite(Function &f, const Access &a) {
  Eeprom &e = StateOf(f).eeprom;
  bool select = (a.value & kEecdChipSelect) != 0, clock = (a.value & kEecdClock) != 0;
  bool dataIn = (a.value & kEecdDataIn) != 0;
  if (e.selected && !select) Deselect(f, e);
  if (!e.selected && select) Restart(e);
  if (select && clock && !e.clock) RisingClock(f, e, dataIn);
  e.selected = select;
  e.clock = clock;
}

uint32_t EecdRead(Function &f, const Access &a) {
  Eeprom &e = StateOf(f).eeprom;
  bool out = false;
  if (e.selected) {
    // Reading shows the data bit; otherwise DO says whether the part is ready.
    out = e.phase == Eeprom::Phase::Reading ? e.dataOut : Ready(f, e);
  }
  return (a.value & ~kEecdDataOut) | (out ? kEecdDataOut : 0);
}

void LoadEeprom(Function &f, uint16_t deviceId) {
  Eeprom &e = StateOf(f).eeprom;
  std::vector<uint16_t> &w = e.words;
  w.assign(kEepromWords, 0);
  uint64_t mac = KeyNumber("firstxg.mac");
  for (uint32_t i = 0; i < 6; ++i) {
    uint8_t byte = (uint8_t)(mac >> (40 - 8 * i));
    w[i / 2] = (uint16_t)(i % 2 == 0 ? (w[i / 2] & 0xFF00) | byte : (w[i / 2] & 0x00FF) | byte << 8);
  }
  w[kEepromWordSignature] = (uint16_t)KeyNumber("firstxg.eeprom_word10");
  uint16_t id = (uint16_t)KeyNumber("firstxg.eeprom_device_id");
  w[kEepromWordDeviceId] = id != 0 ? id : deviceId;
  w[kEepromWordFlash] = (uint16_t)KeyNumber("firstxg.eeprom_word15");
  uint16_t sum = 0;
  for (uint32_t i = 0; i < kEepromWordChecksum; ++i) sum = (uint16_t)(sum + w[i]);
  w[kEepromWordChecksum] = (uint16_t)(kEepromChecksumSum - sum);
  if (KeyFlag("firstxg.eeprom_bad_checksum")) w[kEepromWordChecksum] ^= 1;
  e.stuck = KeyFlag("fault.firstxg.eeprom_stuck");
  e.failingWord = (uint32_t)KeyNumber("fault.firstxg.eeprom_word");
}

}  // namespace firstxg
}  // namespace nic
}  // namespace sim
