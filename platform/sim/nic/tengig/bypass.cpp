// The bypass controller: it takes a 32-bit command on one pin, bit 31
// first, sampled on the rising clock, and answers on another pin with the
// register of the command's page, one bit per clock. A start is data
// falling while the clock is high, a stop data rising while it is high; a
// command with the write-enable bit takes effect at the stop.
#include "platform/sim/log.h"
#include "platform/sim/nic/tengig/bypass.h"

#include "platform/sim/board.h"
#include "platform/sim/nic/tengig/analog.h"
#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {
namespace {

constexpr uint32_t kWriteEnable = 1u << 29;
constexpr uint32_t kContents = 0x1FFFFFFF;
constexpr uint32_t kEepromWrite = 1u << 16;
constexpr uint32_t kPage0Normal = 0x4;  // state bits 3:2 of a working controller

uint32_t Status(const BypassState &b, uint32_t page) {
  switch (page) {
    case 0: return b.page[0];
    case 1: return b.page[1];
    case 2: return (uint32_t)b.logIndex << 20 | (uint32_t)b.eepromAddress << 8 | b.eeprom[b.eepromAddress];
    default: return 0;
  }
}

void Apply(BypassState &b, uint32_t command) {
  AppendToLog(b.commands, command);
  uint32_t page = command >> 30;
  if (page == 2) {
    // Page 2 with write enable writes the byte of bits 7:0 when bit 16 is
    // set, and otherwise latches the EEPROM address for the next read.
    if (!(command & kWriteEnable)) return;
    if (command & kEepromWrite) b.eeprom[(uint8_t)(command >> 8)] = (uint8_t)command;
    else b.eepromAddress = (uint8_t)(command >> 8);
    return;
  }
  if (!(command & kWriteEnable) || page > 1) return;
  if (page == 0) {
    if (b.dropPage0Writes) return;
    b.page[0] = (command & kContents & ~0xCu) | kPage0Normal;
  } else {
    b.page[1] = command & kContents;
  }
}

}  // namespace

BypassState *BypassOf(Function &f) { return StateOf(f).bypass.get(); }

void DeclareBypassKeys() {
  DeclareKey("fault.tengig.bypass_unconfirmed", KeyType::Flag, "no",
             "bypass boards: the bypass controller drops writes of its control page");
}

void AttachBypass(Function &f, bool hamli) {
  auto b = std::make_shared<BypassState>();
  b->clock = hamli ? 1u << 7 : 1u << 2;
  b->dataFromHost = 1u << 0;
  b->dataToHost = hamli ? 1u << 6 : 1u << 1;
  for (int i = 0; i < 256; ++i) b->eeprom[i] = (uint8_t)(i ^ 0x5A);
  b->dropPage0Writes = KeyFlag("fault.tengig.bypass_unconfirmed");
  StateOf(f).bypass = b;
}

void BypassPinsWritten(Function &f, uint32_t pins) {
  BypassState *bp = BypassOf(f);
  if (bp == nullptr) return;
  BypassState &b = *bp;
  const bool clock = (pins & b.clock) != 0;
  const bool data = (pins & b.dataFromHost) != 0;
  if (clock && b.lastClock && b.lastData && !data) {
    b.active = true;
    b.bit = 31;
    b.command = 0;
    b.out = false;
  } else if (clock && b.lastClock && !b.lastData && data) {
    if (b.active && b.bit < 0) Apply(b, b.command);
    b.active = false;
  } else if (b.active && clock && !b.lastClock && b.bit >= 0) {
    if (data) b.command |= 1u << b.bit;
    // The page is known once bits 31 and 30 are in; before that the
    // answer is 0.
    b.out = b.bit <= 29 && ((Status(b, b.command >> 30) >> b.bit) & 1) != 0;
    --b.bit;
  }
  b.lastClock = clock;
  b.lastData = data;
  uint32_t level = f.Peek(kEsdp);
  f.Poke(kEsdp, b.out ? level | b.dataToHost : level & ~b.dataToHost);
}

}  // namespace sim::nic::tengig
