// The MSI-X table BAR of the controllers that carry one beside the
// register and flash BARs: their third memory BAR.
#include "platform/sim/nic/gigabit/generations.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {

constexpr int kMsixBar = 3;
constexpr uint64_t kMsixBarSize = 0x4000;

}  // namespace

void AttachMsixBar(Function &f) {
  {
    if (!MacTypeIn(f, kTypeClientMsixFirst, kTypeClientLast)) return;
    AccessHandler table;
    // The table itself is not modelled: it reads as zeros, writes vanish.
    table.read = [](uint64_t, int) -> uint64_t { return 0; };
    table.write = [](uint64_t, int, uint64_t) {};
    f.AddBar({.index = kMsixBar, .kind = BarKind::Memory32, .size = kMsixBarSize, .handler = table});
    return;
  }
}

}  // namespace sim::nic::gigabit
