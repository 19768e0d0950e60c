// The virtual functions' registers in the physical function's window (their
// control, mailbox control and reset), and an agent that answers their
// mailbox requests as the physical function's driver on the host would.
//
// Hosted C++: the standard library is fine here.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "platform/sim/nic/tengig/tengig.h"

namespace sim::nic::tengig {

// The physical function's driver as the virtual functions meet it. The
// tool itself is single-threaded and waits inside a virtual function's
// polls, so the driver that answers runs beside it, in the board.
struct VfAgent {
  bool silent = false;                  // never answers
  std::map<uint32_t, uint32_t> header;  // by message type: the reply's word 0 in place of the usual one
  uint32_t mcFilterType = 0;            // what a reset reply announces
  std::vector<std::vector<uint32_t>> seen[kVfs];  // requests read, per function
};
VfAgent &VfAgentOf(Function &f);

// Wiring: the virtual functions' registers, and what the physical
// function's mailbox control does to their side.
void AttachVirtualFunctions(Function &f);
void PfMailboxWritten(Function &f, uint32_t vf, uint32_t value);

}  // namespace sim::nic::tengig
