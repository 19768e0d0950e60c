// The first 10-gigabit controller's model: a 128 KB register window (BAR 0)
// with its I/O address/data pair (BAR 1), a 64-word Microwire EEPROM on the
// EEPROM/flash control register, optics on the clause-45 management bus,
// clear-on-read statistics, a packet buffer behind two paged windows, one
// transmit and one receive ring that MAC loopback joins, and a byte-wide
// parallel flash behind BAR 2.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sim/nic/firstxg/registers.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic/parallel_flash_part.h"

namespace sim {
namespace nic {
namespace firstxg {

// The Microwire part's side of the bus.
struct Eeprom {
  std::vector<uint16_t> words = std::vector<uint16_t>(kEepromWords, 0xFFFF);
  bool selected = false, clock = false;
  bool writeEnabled = false;
  uint32_t shift = 0, bits = 0;  // bits taken in since the start bit
  bool started = false;
  enum class Phase { Command, Reading, Writing } phase = Phase::Command;
  uint16_t out = 0;
  uint32_t outBits = 0;
  uint32_t address = 0;
  bool dataOut = true;          // what DO shows now
  uint64_t busyUntil = 0;       // a programming cycle runs until then
  bool stuck = false;           // fault: never reports ready
  // Fault: this word's cell fails (0x10000: none). A read of it clocks out
  // all ones; a write of it never reports ready while the part stays
  // selected, and chip select falling drops it with the word unchanged.
  uint32_t failingWord = 0x10000;
  bool failedWrite = false;  // that write's cycle is running now
  uint32_t writes = 0;          // words programmed
};

using Flash = ParallelFlashPart;

// A ring a unit took from its registers, when it was switched on or when a
// tail write handed it descriptors: while the unit stays on the hardware may
// still reach that ring, whatever the registers are made to say since, so
// the board counts it beside the ring they name now.
struct UnitLatch {
  uint64_t base = 0;
  uint32_t length = 0;  // bytes
  bool operator==(const UnitLatch &) const = default;
};

struct State {
  Eeprom eeprom;
  Flash flash;
  std::map<uint32_t, uint16_t> optics;  // device << 16 | register
  uint32_t mdioAddress[32][32] = {};    // latched register per PHY and device
  bool mdioStuck = false;
  bool link = true, aligned = true;
  uint32_t linkResets = 0, opticsResets = 0, globalResets = 0;
  std::vector<uint8_t> packetBuffer = std::vector<uint8_t>(kPacketBufferSize, 0);
  std::vector<std::vector<uint8_t>> sent;  // frames that left the port
  uint32_t looped = 0, dropped = 0;
  std::vector<UnitLatch> rxTaken, txTaken;  // while the unit is on
};

State &StateOf(Function &f);

// The parts of the model, each in its own file.
void EecdWrite(Function &f, const Access &a);
uint32_t EecdRead(Function &f, const Access &a);
void LoadEeprom(Function &f, uint16_t deviceId);
void TransmitTail(Function &f, const Access &a);
void ReceiveTail(Function &f, const Access &a);
void UnitControl(Function &f, const Access &a);
void DmaUses(Function &f, std::vector<DmaUse> &uses);
void AttachFlash(Function &f);

}  // namespace firstxg
}  // namespace nic
}  // namespace sim
