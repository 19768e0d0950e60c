// The simulated network adapter's non-volatile stores: a serial flash behind
// bit-banged lines and behind software-sequencing registers, a parallel (or
// serial, read-only) flash in a memory window, and a word EEPROM, all behind
// one register window. Tests and benchmarks reach the models' contents and
// bus counters here; product code reaches them only through the windows.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <vector>

namespace sim {
namespace nicflash {

// Fixed registers of the register window (offsets from its base). The
// bit-banged lines sit where board.ini puts them (nicflash.spi.*).
constexpr uint32_t kRegisterWindowSize = 0x20000;
constexpr uint32_t kEepromControl = 0x14;  // bit 0 read, bit 1 write, bit 4 done
constexpr uint32_t kEepromAddress = 0x18;  // word index, 16 bits
constexpr uint32_t kEepromData = 0x1C;     // word, 16 bits
constexpr uint32_t kEepromStartRead = 0x1;
constexpr uint32_t kEepromStartWrite = 0x2;
constexpr uint32_t kEepromDone = 0x10;
constexpr uint32_t kFlswControl = 0x1000;
constexpr uint32_t kFlswData = 0x1004;
constexpr uint32_t kFlswCount = 0x1008;

// Bus operations seen since power-on (or the last ResetCounters).
struct Counters {
  uint64_t spiReads = 0, spiWrites = 0;            // accesses to the bit-banged registers
  uint64_t parallelReads = 0, parallelWrites = 0;  // accesses to the flash window (any width)
  uint64_t flswReads = 0, flswWrites = 0;          // accesses to the software-sequencing registers
  uint64_t spiCommands = 0;                        // chip selects of the serial flash
  uint64_t programmedBytes = 0, erases = 0;        // array changes of either flash
};
Counters &Count();
void ResetCounters();

// Whether the adapter is on the board (nicflash.present).
bool Present();
uint64_t RegisterBase();
uint64_t WindowBase();

// Contents, changeable in place by a test before or between accesses.
std::vector<uint8_t> &SerialArray();
std::vector<uint8_t> &ParallelArray();
std::vector<uint16_t> &EepromWords();
// Changes the serial flash's identification answers (nicflash.spi.jedec_id,
// legacy_id, id15), for tests that walk through many parts.
void SetSerialIds(uint32_t jedec, uint16_t legacy, uint16_t id15);
// The serial flash's status register (block protection bits; busy and
// write-enable as the chip reports them now).
uint8_t SerialStatus();

}  // namespace nicflash
}  // namespace sim
