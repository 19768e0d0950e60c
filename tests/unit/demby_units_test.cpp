// Every unit of a 10/100 adapter switched in every state under the board's
// checks of DMA memory: a unit sent onto memory the software does not hold,
// or memory given back under a unit, is a line the listener fails the test
// on. Whatever each operation answers, the board notes nothing.
#include <string.h>

#include <string>
#include <vector>

#include "demby_fixture.h"
#include "platform/sim/board.h"

using namespace dembytest;

namespace {

// The steps that leave an adapter in a state before its units are switched.
enum Step { kStart, kStop, kReset, kFreeTx, kFreeRx, kAllocateTx, kAllocateRx, kReopenBare, kReopen };

// Whatever each step answers: the states are what the steps leave.
void Apply(Adapter &ad, Step step, uint32_t level) {
  switch (step) {
    case kStart: ZylStartAdapter(ad.a); break;
    case kStop: ZylStopAdapter(ad.a); break;
    case kReset: ZylResetAdapter(ad.a); break;
    case kFreeTx: ZylFreeTransmitResources(ad.a); break;
    case kFreeRx: ZylFreeReceiveResources(ad.a); break;
    case kAllocateTx: ZylAllocateTransmitResources(ad.a, 0, nullptr); break;
    case kAllocateRx: ZylAllocateReceiveResources(ad.a, 0, nullptr); break;
    case kReopenBare:
    case kReopen:
      ZylReleaseAdapter(ad.a);
      ad.a = nullptr;
      ZylInitializeAdapter(&ad.location, nullptr, &ad.a, step == kReopen ? level : 0);
      break;
  }
}

// Each state on a fresh board after an open at the case's level.
struct State {
  const char *name;
  std::vector<Step> steps;
};

const State kStates[] = {
    {"open", {}},
    {"start", {kStart}},
    {"start, stop", {kStart, kStop}},
    {"start, reset", {kStart, kReset}},
    {"reset", {kReset}},
    {"free tx", {kFreeTx}},
    {"free rx", {kFreeRx}},
    {"free both", {kFreeTx, kFreeRx}},
    {"start, free tx", {kStart, kFreeTx}},
    {"start, free rx", {kStart, kFreeRx}},
    {"start, free both", {kStart, kFreeTx, kFreeRx}},
    {"free tx, allocate tx", {kFreeTx, kAllocateTx}},
    {"free rx, allocate rx", {kFreeRx, kAllocateRx}},
    {"start, free both, allocate both", {kStart, kFreeTx, kFreeRx, kAllocateTx, kAllocateRx}},
    {"release, open without flags", {kReopenBare}},
    {"release, open with the flags", {kReopen}},
};

struct Command {
  const char *name;
  ZYL_STATUS (*run)(ZYL_ADAPTER *a);
};

const Command kCommands[] = {
    {"unit rx on", [](ZYL_ADAPTER *a) { return ZylSetReceiveUnit(a, 1); }},
    {"unit tx on", [](ZYL_ADAPTER *a) { return ZylSetTransmitUnit(a, 1); }},
    {"unit rx off", [](ZYL_ADAPTER *a) { return ZylSetReceiveUnit(a, 0); }},
    {"unit tx off", [](ZYL_ADAPTER *a) { return ZylSetTransmitUnit(a, 0); }},
};

// The adapter test driver's send: broadcast frames, each waited for.
void Send(ZYL_ADAPTER *a) {
  uint8_t source[6] = {};
  ZylReadAdapterMacAddress(a, source);
  std::vector<uint8_t> frame = Frame(60, 1);
  memset(frame.data(), 0xFF, 6);
  memcpy(frame.data() + 6, source, 6);
  uint8_t flags[64];
  for (int n = 0; n < 2; ++n) {
    memset(flags, 0, sizeof(flags));
    if (ZylTransmitDataAndWait(a, frame.data(), 60, 0, flags) != 0) return;
  }
}

// Its loopback: MAC loopback through a link reset, then each frame sent and
// waited for (1,000 polls 1 ms apart).
void Loopback(ZYL_ADAPTER *a) {
  ZylLinkSettings settings;
  memset(&settings, 0, sizeof(settings));
  settings.Size = sizeof(settings);
  if (ZylGetLinkSettings(a, &settings) != 0) return;
  settings.LoopbackMode = kDembyLoopbackMac;
  ZylLinkState state;
  memset(&state, 0, sizeof(state));
  state.Size = sizeof(state);
  if (ZylResetLink(a, &settings, &state) != 0) return;
  uint8_t address[6];
  if (ZylReadAdapterMacAddress(a, address) != 0) memset(address, 0xFF, sizeof(address));
  std::vector<uint8_t> frame = Frame(60, 2), back(2048);
  memcpy(frame.data(), address, 6);
  memcpy(frame.data() + 6, address, 6);
  uint8_t flags[64];
  for (int n = 0; n < 2; ++n) {
    memset(flags, 0, sizeof(flags));
    if (ZylTransmitData(a, frame.data(), 60, flags) != 0) return;
    ZYL_STATUS received = 1;
    for (int poll = 0; poll < 1000 && received != 0; ++poll) {
      uint32_t length = (uint32_t)back.size();
      received = ZylReceiveData(a, back.data(), &length, flags);
      if (received != 0) ZylDelayMicroseconds(1000);
    }
    if (received != 0) return;
  }
}

}  // namespace

// One device: every generation sets its rings up alike (the generation
// changes only the MAC type, and with it the configure command's length).
TEST(DembyUnits, EveryUnitInEveryStateReachesOnlyMemoryTheSoftwareHolds) {
  const uint32_t levels[] = {0, kEepromLevel, kFlashLevel, kPciCommand, kFull};
  for (uint32_t level : levels) {
    for (const State &state : kStates) {
      for (const Command &command : kCommands) {
        SCOPED_TRACE(testing::Message() << "open 0x" << std::hex << level << ", " << state.name << ", "
                                        << command.name);
        Adapter ad(Nic(0x1229) + "flash.size = 0x80000\n", level);
        ASSERT_EQ(ad.status, 0u);
        for (Step step : state.steps) Apply(ad, step, level);
        ASSERT_NE(ad.a, nullptr);
        (void)command.run(ad.a);
        Send(ad.a);
        Loopback(ad.a);
        EXPECT_EQ(ZylReleaseAdapter(ad.a), 0u);
        ad.a = nullptr;
        std::string noted;
        for (const std::string &line : sim::TakeSoftwareFaults()) noted += line + "\n";
        EXPECT_EQ(noted, "");
      }
    }
  }
}
