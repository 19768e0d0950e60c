// The bypass controller of the bypass boards, on three software-definable
// pins: what tests see of it.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/sim/nic/model.h"

namespace sim::nic::tengig {

struct BypassState {
  uint32_t clock = 0, dataFromHost = 0, dataToHost = 0;  // pin bits
  uint32_t page[2] = {0x00000004, 0};                   // control pages 0 and 1
  uint8_t eeprom[256] = {};
  uint8_t eepromAddress = 0;
  uint8_t logIndex = 0;  // the event log's current entry, reported in bits 27:20 of page 2
  bool dropPage0Writes = false;
  // The exchange in progress.
  bool lastClock = true, lastData = true, active = false;
  int bit = 31;
  uint32_t command = 0;
  bool out = false;
  std::vector<uint32_t> commands;  // every complete command, in order
};

BypassState *BypassOf(Function &f);  // null without a bypass controller
void DeclareBypassKeys();
void AttachBypass(Function &f, bool hamli);
void BypassPinsWritten(Function &f, uint32_t pins);

}  // namespace sim::nic::tengig
