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
#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/sim/board.h"
#include "src/efi/zylos.h"
#include "ten_fixture.h"
#include "testbed_accounting.h"

namespace {

using tentest::kGenerations;

enum Step { kStart, kStop, kReset, kFreeTransmit, kFreeReceive, kReopenPlain, kReopenWithFlags };

struct State {
  const char *key;  // the test's name
  const char *name;
  std::vector<Step> steps;
  bool runs;  // some row of it sends, and a physical function's loops a frame back
};

const State kStates[] = {
    {"Opened", "opened", {}, false},
    {"Started", "started", {kStart}, true},
    {"Stopped", "started and stopped", {kStart, kStop}, true},
    {"ResetAfterStart", "reset after the start", {kStart, kReset}, true},
    {"ResetBeforeStart", "reset before any start", {kReset}, true},
    {"StartedTransmitFreed", "started, transmit freed", {kStart, kFreeTransmit}, false},
    {"StartedReceiveFreed", "started, receive freed", {kStart, kFreeReceive}, false},
    {"StartedBothFreed", "started, both freed", {kStart, kFreeTransmit, kFreeReceive}, false},
    {"TransmitFreed", "transmit freed", {kFreeTransmit}, false},
    {"ReceiveFreed", "receive freed", {kFreeReceive}, false},
    {"BothFreed", "both freed", {kFreeTransmit, kFreeReceive}, false},
    {"ReopenedPlain", "started, released, opened without flags", {kStart, kReopenPlain}, false},
    {"ReopenedWithFlags", "started, released, opened with the flags", {kStart, kReopenWithFlags}, false},
};

struct Command {
  const char *name;
  bool receive;
  uint8_t on;
};
// A case starts with one of them and goes on round the list, each followed
// by a frame sent and one looped: every command comes first once, and every
// pair of units on and off is passed through.
const Command kCommands[] = {
    {"unit rx on", true, 1}, {"unit tx on", false, 1}, {"unit rx off", true, 0}, {"unit tx off", false, 0}};
constexpr size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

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

constexpr uint32_t kFrame = 60;
constexpr uint32_t kLoopbackMac = 1;
// The driver polls for a second; the board loops a frame back as it goes
// out, so a few polls see what a second of them would.
constexpr uint32_t kReceivePolls = 10;
constexpr uint32_t kReceivePollMicroseconds = 1000;

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// The device's function alone, with the smallest platform and adapter
// flashes: a board of its own for every case costs little.
std::string BoardOf(const Device &d) {
  const tentest::Generation &g = kGenerations[d.generation];
  char line[64];
  snprintf(line, sizeof line, "nic.0 = %d:0.0 8086 %04x\n", g.bus, g.device);
  return std::string("flash.size = 0x80000\ntengig.flash_jedec = 0xC22410\ntengig.flash_nvm_size = 0\n") + line + (d.virtualFunction ? "nic.0.sriov = 40 10ed 180 2\n" : "");
}

// One adapter's life on one board: opened at a level, taken to a state,
// switched, made to send and loop frames, released.
class Life {
 public:
  Life(const Device &d, uint32_t flags) : device_(d), flags_(flags) {}

  ZYL_ADAPTER *Open(uint32_t flags) {
    ZylDeviceLocation location = adaptertest::PciIo(kGenerations[device_.generation].bus, 0, 0);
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
    ZYL_ADAPTER *adapter = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, flags), 0u) << "open at " << Hex(flags);
    return adapter;
  }

  void Take(ZYL_ADAPTER *&adapter, Step step) {
    switch (step) {
      case kStart: (void)ZylStartAdapter(adapter); break;
      case kStop: (void)ZylStopAdapter(adapter); break;
      case kReset: (void)ZylResetAdapter(adapter); break;
      case kFreeTransmit: (void)ZylFreeTransmitResources(adapter); break;
      case kFreeReceive: (void)ZylFreeReceiveResources(adapter); break;
      case kReopenPlain:
      case kReopenWithFlags:
        (void)ZylReleaseAdapter(adapter);
        adapter = Open(step == kReopenPlain ? 0 : flags_);
        break;
    }
  }

 private:
  const Device &device_;
  uint32_t flags_;
  bool listed_ = false;
  ZylDeviceLocation function_ = {};
};

// The test driver's `send 1 60`: the adapter's address, then one broadcast
// frame sent and waited for.
ZYL_STATUS Send(ZYL_ADAPTER *adapter) {
  uint8_t frame[kFrame];
  memset(frame, 0xFF, 6);
  if (ZylReadAdapterMacAddress(adapter, frame + 6) != 0) memset(frame + 6, 0, 6);
  for (uint32_t i = 12; i < kFrame; ++i) frame[i] = (uint8_t)i;
  return ZylTransmitDataAndWait(adapter, frame, kFrame, 0, nullptr);
}

// The test driver's `loopback 1 1 60`: MAC loopback through a link reset,
// then one frame sent and polled for.
ZYL_STATUS Loopback(ZYL_ADAPTER *adapter) {
  ZylLinkSettings settings = {};
  settings.Size = sizeof(settings);
  ZYL_STATUS status = ZylGetLinkSettings(adapter, &settings);
  if (status != 0) return status;
  settings.LoopbackMode = kLoopbackMac;
  ZylLinkState state = {};
  state.Size = sizeof(state);
  status = ZylResetLink(adapter, &settings, &state);
  if (status != 0) return status;
  uint8_t frame[kFrame], back[kFrame * 2], flags[64] = {};
  if (ZylReadAdapterMacAddress(adapter, frame) != 0) memset(frame, 0xFF, 6);
  memcpy(frame + 6, frame, 6);
  for (uint32_t i = 12; i < kFrame; ++i) frame[i] = (uint8_t)(i * 3);
  status = ZylTransmitData(adapter, frame, kFrame, flags);
  if (status != 0) return status;
  for (uint32_t poll = 0; poll < kReceivePolls; ++poll) {
    uint32_t length = sizeof(back);
    if (ZylReceiveData(adapter, back, &length, flags) == 0) return 0;
    ZylDelayMicroseconds(kReceivePollMicroseconds);
  }
  return 1;
}

// What the board noted since the last look, a line each.
std::string Noted() {
  std::string out;
  for (const std::string &l : sim::TakeSoftwareFaults()) out += "\n  " + l;
  return out;
}

class TenUnitsEveryState : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(TenUnitsEveryState, TheBoardNotesNothing) {
  const Device &d = kDevices[std::get<0>(GetParam())];
  const State &s = kStates[std::get<1>(GetParam())];
  int sent = 0, looped = 0;
  for (uint32_t flags : d.levels)
    for (size_t first = 0; first < kCommandCount; ++first) {
      SCOPED_TRACE(std::string(d.name) + " at " + Hex(flags) + ", " + s.name + ", from " + kCommands[first].name);
      adaptertest::Board board(BoardOf(d));
      ZylRunResetHooks();
      testbed::NoLeaks nothingLeft;
      Life life(d, flags);
      ZYL_ADAPTER *adapter = life.Open(flags);
      ASSERT_NE(adapter, nullptr);
      for (Step step : s.steps) life.Take(adapter, step);
      ASSERT_NE(adapter, nullptr);
      EXPECT_EQ(Noted(), "") << "in the state";
      for (size_t i = 0; i < kCommandCount; ++i) {
        const Command &c = kCommands[(first + i) % kCommandCount];
        (void)(c.receive ? ZylSetReceiveUnit(adapter, c.on) : ZylSetTransmitUnit(adapter, c.on));
        EXPECT_EQ(Noted(), "") << c.name;
        if (Send(adapter) == 0) ++sent;
        EXPECT_EQ(Noted(), "") << c.name << ", send";
        if (Loopback(adapter) == 0) ++looped;
        EXPECT_EQ(Noted(), "") << c.name << ", loopback";
      }
      (void)ZylReleaseAdapter(adapter);
      EXPECT_EQ(Noted(), "") << "release";
    }
  // The table reaches the wire, and back where the function loops frames.
  if (!s.runs) return;
  EXPECT_GT(sent, 0);
  if (!d.virtualFunction) EXPECT_GT(looped, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, TenUnitsEveryState,
                         ::testing::Combine(::testing::Range(0, (int)(sizeof(kDevices) / sizeof(kDevices[0]))),
                                            ::testing::Range(0, (int)(sizeof(kStates) / sizeof(kStates[0])))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                           return std::string(kDevices[std::get<0>(info.param)].key) + "_" +
                                  kStates[std::get<1>(info.param)].key;
                         });

}  // namespace
