// The oldest gigabit controller's register map: its receive addresses,
// multicast table and VLAN filter sit low in the window, where later
// controllers keep other registers.
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {
constexpr uint16_t kOldestDevice = 0x1000;
constexpr uint32_t kOldestRal0 = 0x0040;
}  // namespace

bool IsOldest(const Function &f) { return f.ids().deviceId == kOldestDevice; }

uint32_t StationAddressRegister(const Function &f) { return IsOldest(f) ? kOldestRal0 : kRal0; }

}  // namespace sim::nic::gigabit
