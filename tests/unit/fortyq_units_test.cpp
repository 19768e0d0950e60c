// Every unit in every state, under the board: the receive and transmit unit
// switches (the family fills neither slot: the layer answers Not
// Implemented), sending and loopback as the adapter test driver does them,
// and release, after each state a caller can leave a 40-gigabit adapter in.
// Whatever each call answers, the board notes nothing, the sanitizers
// report nothing and the layer holds nothing after the release.
//
// One device: every physical function of the family sets its LAN queues up
// the same way (the device id changes only the admin queue's poll step and,
// on the device without a firmware link, the link answers). The RDMA
// engine has no unit switches and is not in the table.
#include "forty_fixture.h"
#include "unit_states.h"

namespace {

using namespace unitstates;

// The init levels the family honours: none (the tools admin register set,
// no admin queue), EEPROM and flash (both become the tools level), hardware
// with bus mastering, and all of them as the family's tests open it.
const std::vector<uint32_t> kLevels = {0, 0x20000000u, 0x40000000u, 0x88000000u, fortytest::kAllFlags};

// The function at 3:0.0; the test driver's `send 2 60` and
// `loopback 1 2 64`.
class FortyLife : public LayerLife {
 public:
  FortyLife() : LayerLife({.sends = 2, .loops = 2, .loopBytes = 64, .polls = 1000}) {
    board.Start(fortytest::Nic());
    location = ZylMakePlainLocation(0, 3, 0, 0);
  }
};

// Each state once: every switch in turn, then the traffic.
TEST(FortyUnits, EveryUnitInEveryStateUnderTheBoard) {
  EveryUnitInEveryState(kLevels, Join({&kCommonStates, &kReopened, &kReopenedAfterStart}), AllUnitsInTurn(),
                        [] { return std::unique_ptr<Life>(new FortyLife); });
}

}  // namespace
