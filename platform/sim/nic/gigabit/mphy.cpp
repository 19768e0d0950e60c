// The serial mPHY between the last server type's MAC and its media: its
// registers are reached through the mPHY control register (the register
// address in bits 15:0) and the data register, and its lane control can
// turn the MAC's transmit lane back into its receive lane.
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint32_t kMphyControl = 0x00024, kMphyData = 0x00E10, kMphyAddressMask = 0xFFFF;
// Lane control: the gigabit mode leaves the loopback bits clear; the
// loopback mode sets them.
constexpr uint32_t kLaneControl = 0x0004, kLaneLoopback = 0x0710;

uint32_t Addressed(Function &f) { return f.Peek(kMphyControl) & kMphyAddressMask; }

}  // namespace

void AttachMphy(Function &f) {
  StateOf(f).mphy.clear();
  if (MacTypeOf(f) != kTypeMphy) return;
  f.Declare({
      // The data register reads and writes the mPHY register that the
      // control register addresses.
      {.offset = kMphyData,
       .name = "mPHY data",
       .onRead = [](Function &fn, const Access &) { return StateOf(fn).mphy[Addressed(fn)]; },
       .onWrite = [](Function &fn, const Access &a) { StateOf(fn).mphy[Addressed(fn)] = a.value; }},
  });
}

bool MphyLoops(Function &f) {
  const auto &regs = StateOf(f).mphy;
  auto lane = regs.find(kLaneControl);
  return lane != regs.end() && (lane->second & kLaneLoopback) == kLaneLoopback;
}

}  // namespace sim::nic::gigabit
