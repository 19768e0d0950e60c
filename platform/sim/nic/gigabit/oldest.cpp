// The oldest gigabit controller's register map: its receive addresses,
// multicast table, VLAN filter and the registers of its one transmit and
// one receive ring sit low in the window, where later controllers keep
// other registers.
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/gigabit/registers.h"
#include "platform/sim/nic/model.h"

namespace sim::nic::gigabit {
namespace {
constexpr uint16_t kOldestDevice = 0x1000;
constexpr uint32_t kOldestRal0 = 0x0040;
// Base, length, head and tail of each ring; it has no buffer-size or
// head write-back registers.
constexpr RingRegisters kOldestRx = {0x0110, 0x0114, 0x0118, 0, 0x0120, 0x0128, 0, 0};
constexpr RingRegisters kOldestTx = {0x0420, 0x0424, 0x0428, 0, 0x0430, 0x0438, 0, 0};
}  // namespace

bool IsOldest(const Function &f) { return f.ids().deviceId == kOldestDevice; }

uint32_t StationAddressRegister(const Function &f) { return IsOldest(f) ? kOldestRal0 : kRal0; }

RingRegisters OldestRing(bool transmit) { return transmit ? kOldestTx : kOldestRx; }

}  // namespace sim::nic::gigabit
