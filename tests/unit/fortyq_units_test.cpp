// Every unit in every state, under the board: the receive and transmit unit
// switches (the family fills neither slot: the layer answers Not
// Implemented), a start or not, sending and loopback as the adapter test
// driver does them, and release, after each state a caller can leave a
// 40-gigabit adapter in. Whatever each call answers, the board notes
// nothing, the sanitizers report nothing and the layer holds nothing after
// the release; a start at the hardware level sends and loops frames back.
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
// no admin queue), EEPROM and flash (both become the tools level, so the
// flash level is opened alone), hardware with bus mastering, and all of
// them as the family's tests open it.
const std::vector<uint32_t> kLevels = {0, 0x20000000u, 0x88000000u, fortytest::kAllFlags};
const std::vector<uint32_t> kOpenOnly = {0x40000000u};

// The function at 3:0.0; the test driver's `send 2 60` and
// `loopback 1 2 64`.
class FortyLife : public LayerLife {
 public:
  FortyLife() : LayerLife({.sends = 2, .loops = 2, .loopBytes = 64, .polls = 1000}) {
    board.Start(fortytest::Nic() + kSmallFlash);
    location = ZylMakePlainLocation(0, 3, 0, 0);
  }
};

// The switches change nothing: at the hardware level a start sets queue 0
// up each way and on, and the loopback's MAC loopback loops frames back. A
// start of an adapter started already does nothing, so a ring it freed
// stays gone.
Through FortyThrough(const Left &left, const Switched &) {
  const bool send = (left.flags & kHardwareLevel) != 0 && !(left.started && left.lacksTx);
  return {send, send && !(left.started && left.lacksRx)};
}

class FortyUnits : public ::testing::TestWithParam<int> {};

// Every switch in turn, then the traffic; each switch, and both units
// switched on, followed by a start.
TEST_P(FortyUnits, EveryUnitUnderTheBoard) {
  EveryUnitInEveryState(kOpenOnly, kLevels, {kEveryState[GetParam()]}, Join({AllUnitsInTurn(), EachUnitThenStart(), BothUnitsThenStart()}),
                        [] { return std::unique_ptr<Life>(new FortyLife); }, FortyThrough);
}

INSTANTIATE_TEST_SUITE_P(EveryState, FortyUnits, EachState(kEveryState), StateName(kEveryState));

}  // namespace
