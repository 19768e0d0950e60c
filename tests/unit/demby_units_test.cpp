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
// the family's allocation slots allow, and a release and new open of an
// adapter never started.
const std::vector<State> kAllocated = {
    {"free tx, allocate tx", {Step::FreeTx, Step::AllocateTx}},
    {"free rx, allocate rx", {Step::FreeRx, Step::AllocateRx}},
    {"start, free both, allocate both",
     {Step::Start, Step::FreeTx, Step::FreeRx, Step::AllocateTx, Step::AllocateRx}},
};

// The device at 5:0.0; the test driver's `send 2 60` and `loopback 1 2 60`.
class DembyLife : public LayerLife {
 public:
  explicit DembyLife(const std::string &faults)
      : LayerLife({.sends = 2, .loops = 2, .loopBytes = 60, .polls = 1000}) {
    board.Start(Nic(0x1229) + kSmallFlash + faults);
    location = ZylMakePlainLocation(0, 5, 0, 0);
  }
};

}  // namespace

// One device: every generation sets its rings up alike (the generation
// changes only the MAC type, and with it the configure command's length).
// Also on a controller that takes its resumes up late, which leaves a
// stopping unit reading suspended for a while.
TEST(DembyUnits, EveryUnitInEveryStateReachesOnlyMemoryTheSoftwareHolds) {
  for (const std::string faults : {"", "fault.fastether.resume_late = 1\n"}) {
    SCOPED_TRACE(faults.empty() ? "the board's controller" : faults);
    EveryUnitInEveryState({0, kEepromLevel, kFlashLevel, kPciCommand, kFull},
                          Join({&kCommonStates, &kAllocated, &kReopened}), EachUnit(),
                          [&faults] { return std::unique_ptr<Life>(new DembyLife(faults)); });
  }
}
