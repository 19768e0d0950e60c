// The gigabit controllers' statistics registers: 32-bit counters that
// clear when software reads them.
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {

namespace {
constexpr uint32_t kFirstCounter = 0x04000, kLastCounter = 0x0413C;
}  // namespace

void AttachCounters(Function &f) {
  f.Declare({{.offset = kFirstCounter,
              .name = "statistics",
              .clearOnRead = 0xFFFFFFFFu,
              .count = (kLastCounter - kFirstCounter) / 4 + 1}});
}

}  // namespace sim::nic::gigabit
