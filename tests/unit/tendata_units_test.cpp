// Every unit switch of the 10-gigabit module in every state of an adapter's
// life, each followed by test traffic, then the release; every case on a
// board of its own. Whatever the commands answer, the board notes no
// software fault and nothing stays outstanding. The generations whose
// queues are set up or switched differently each have their rows: the first
// generation's revision 0 (complemented descriptors, no transmit DMA
// switch), the second (receive enabled through the shared code), the third
// (the receive control written directly; the fourth sets its queues up and
// switches them as the third does) and a virtual function (its own queue
// registers and unit switches).
#include <stdio.h>

#include <string>
#include <tuple>
#include <vector>

#include "ten_fixture.h"
#include "unit_states.h"

namespace {

using namespace unitstates;
using tentest::kGenerations;

// A started or reset adapter that keeps its rings and its handle: some case
// of it sends, and a physical function's loops a frame back.
bool Runs(const State &s) {
  for (Step step : s.steps)
    if (step != Step::Start && step != Step::Stop && step != Step::Reset) return false;
  return !s.steps.empty();
}

// A physical function's start programs the rings and leaves the units as
// they were switched, and its transmit switch sets the current queue up
// (over a ring of its own where the state freed it) and turns it on: at
// the hardware level a send gets through after `unit tx on` whatever the
// state, and a frame loops back where the receive unit is switched on too,
// over a receive ring (a start of an adapter started already sets none up
// again where the state freed it).
Through PhysicalThrough(const Left &left, const Switched &switched) {
  const bool send = (left.flags & kHardwareLevel) != 0 && switched.TxOn();
  return {send, send && switched.RxOn() && !(left.started && left.lacksRx)};
}

struct Device {
  const char *key;
  const char *name;
  int generation;  // of kGenerations
  bool virtualFunction;
  std::vector<uint32_t> levels;  // the init-flag levels it is opened at
};

// No flags, the EEPROM and flash levels, the hardware level as the
// family's scripts open it; a function takes its hardware initialisation
// from the top byte as well (0x80 alone sets its rings up without it).
const Device kDevices[] = {
    {"FirstRevision0", "first generation, revision 0", 0, false, {0, 0x20000000u, 0x40000000u, 0xE0000000u}},
    {"Second", "second generation", 1, false, {0, 0x20000000u, 0x40000000u, 0xE0000000u}},
    {"Third", "third generation", 2, false, {0, 0x20000000u, 0x40000000u, 0xE0000000u}},
    {"Function", "second generation's virtual function", 1, true,
     {0, 0x20000000u, 0x40000000u, 0x80000000u, 0x81000000u}},
};

// The device's function alone, with the smallest platform and adapter
// flashes: a board of its own for every case costs little. The test
// driver's `send 1 60` and `loopback 1 1 60`; the board loops a frame back
// as it goes out, so a few polls see what the driver's second of them
// would.
class TenLife : public LayerLife {
 public:
  explicit TenLife(const Device &d) : LayerLife({.sends = 1, .loops = 1, .loopBytes = 60, .polls = 10}), device_(d) {
    const tentest::Generation &g = kGenerations[d.generation];
    char line[64];
    snprintf(line, sizeof line, "nic.0 = %d:0.0 8086 %04x\n", g.bus, g.device);
    board.Start(std::string(kSmallFlash) + "tengig.flash_jedec = 0xC22410\ntengig.flash_nvm_size = 0\n" + line +
                (d.virtualFunction ? "nic.0.sriov = 40 10ed 180 2\n" : ""));
  }

  ZYL_STATUS Open(uint32_t flags) override {
    location = adaptertest::PciIo(kGenerations[device_.generation].bus, 0, 0);
    if (device_.virtualFunction) {
      // The physical function enables its functions and is released, as
      // the test driver's `vf open` does; the function opens its own
      // handle on it.
      if (!listed_) {
        ZYL_ADAPTER *pf = nullptr;
        EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &pf, 0), 0u);
        EXPECT_EQ(ZylEnableVirtualDevices(pf, 4, 1), 0u);
        uint32_t count = 4;
        std::vector<ZylDeviceLocation> list(count);
        EXPECT_EQ(ZylGetVirtualFunctionList(pf, list.data(), &count), 0u);
        function_ = list[1];
        EXPECT_EQ(ZylReleaseAdapter(pf), 0u);
        listed_ = true;
      }
      location = function_;
    }
    return LayerLife::Open(flags);
  }

 private:
  const Device &device_;
  bool listed_ = false;
  ZylDeviceLocation function_ = {};
};

class TenUnitsEveryState : public ::testing::TestWithParam<RowState> {};

TEST_P(TenUnitsEveryState, TheBoardNotesNothing) {
  const Device &d = kDevices[std::get<0>(GetParam())];
  const State &s = kEveryState[std::get<1>(GetParam())];
  SCOPED_TRACE(d.name);
  Tally tally = EveryUnitInEveryState(d.levels, {s}, Join({EachUnitFirst(), EachUnitThenStart(), BothUnitsThenStart(),
                                            d.virtualFunction ? StartThenBothUnits() : std::vector<Script>{}}),
                                      [&d] { return std::unique_ptr<Life>(new TenLife(d)); },
                                      d.virtualFunction ? Expect(VfSwitchedOnWhileStarted) : Expect(PhysicalThrough));
  // The table reaches the wire, and back where the function loops frames.
  if (!Runs(s)) return;
  EXPECT_GT(tally.sent, 0);
  if (!d.virtualFunction) EXPECT_GT(tally.looped, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, TenUnitsEveryState, RowsInStates(kDevices, kEveryState),
                         RowStateName(kDevices, kEveryState));

}  // namespace
