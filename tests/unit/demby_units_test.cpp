// Every unit of a 10/100 adapter switched in every state under the board's
// checks of DMA memory: a unit sent onto memory the software does not hold,
// or memory given back under a unit, is a line the listener fails the test
// on. Whatever each operation answers, the board notes nothing.
#include "demby_fixture.h"
#include "unit_states.h"

using namespace dembytest;
using namespace unitstates;

namespace {

// Besides every family's states: rings given back and set up again, which
// the family's allocation slots allow.
const std::vector<State> kAllocated = {
    {"free tx, allocate tx", {Step::FreeTx, Step::AllocateTx}},
    {"free rx, allocate rx", {Step::FreeRx, Step::AllocateRx}},
    {"start, free both, allocate both",
     {Step::Start, Step::FreeTx, Step::FreeRx, Step::AllocateTx, Step::AllocateRx}},
};

// The device at 5:0.0; the test driver's `send 3 60` and `loopback 1 2 60`.
// Three frames: after a stop and `unit tx on`, a start sets the ring up
// again under the command unit suspended on its fifth block, and the unit
// runs the blocks past that one idle; the start's two blocks and three
// frames bring the release's stop block onto the first of those.
class DembyLife : public LayerLife {
 public:
  explicit DembyLife(const std::string &faults)
      : LayerLife({.sends = 3, .loops = 2, .loopBytes = 60, .polls = 1000}) {
    board.Start(Nic(0x1229) + kSmallFlash + faults);
    location = ZylMakePlainLocation(0, 5, 0, 0);
  }
};

// The rings are there only at the hardware level with bus mastering.
// Transmit: a start of an adapter not started starts the command unit on
// its ring; one of an adapter started already does nothing, and the unit is
// as the switch left it, or off after a free (which stops it over the ring
// it gives back). Receive: the unit runs only when switched on, and the
// hardware reset of an adapter's first start idles it, so it is on after
// `unit rx on` once the adapter was started or reset before.
Through DembyThrough(const Left &left, const Switched &switched) {
  if ((left.flags & (kHardware | kPciCommand)) != (kHardware | kPciCommand) || left.lacksTx) return {};
  const bool txOn = switched.tx == Switched::kOn, txOff = switched.tx == Switched::kOff;
  const bool commandUnit = !left.started || txOn || (!txOff && !left.freedTx);
  const bool receiveUnit = switched.RxOn() && left.everStarted && !left.lacksRx;
  return {commandUnit, commandUnit && receiveUnit};
}

// The board's own controller, and one that takes its resumes up late,
// which leaves a stopping unit reading suspended for a while.
struct Controller {
  const char *key;
  const char *faults;  // its board.ini lines
};
constexpr Controller kControllers[] = {{"BoardsOwn", ""}, {"ResumeLate", "fault.fastether.resume_late = 1\n"}};

const std::vector<State> kStates = Join({&kEveryState, &kAllocated});

class DembyUnits : public ::testing::TestWithParam<RowState> {};

}  // namespace

// One device: every generation sets its rings up alike (the generation
// changes only the MAC type, and with it the configure command's length).
TEST_P(DembyUnits, EveryUnitReachesOnlyMemoryTheSoftwareHolds) {
  const std::string faults = kControllers[std::get<0>(GetParam())].faults;
  EveryUnitInEveryState({0, kEepromLevel, kFlashLevel, kPciCommand, kFull}, {kStates[std::get<1>(GetParam())]},
                        Join({EachUnit(), EachUnitThenStart(), BothUnitsThenStart(), StartThenBothUnits()}),
                        [&faults] { return std::unique_ptr<Life>(new DembyLife(faults)); }, DembyThrough);
}

INSTANTIATE_TEST_SUITE_P(EveryState, DembyUnits, RowsInStates(kControllers, kStates),
                         RowStateName(kControllers, kStates));
