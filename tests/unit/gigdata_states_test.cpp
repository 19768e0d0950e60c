// Every unit, in every state, under the board: each unit switch, then a
// send and a loopback as the adapter test driver makes them, then the
// release, after each step of an adapter's life at each init-flag level.
// Whatever each call answers, the board sees no DMA memory given back under
// an enabled unit and no unit on over memory the software does not hold.
// One adapter of each ring set-up: the oldest controller (its own register
// map, a second receive ring cleared), a PCI generation (ring registers
// only), a client PCI Express generation (extended receive control, no
// queue enables), the two server set-ups (queue enables with the receive
// unit first; the ring before the enable and the receive unit last) and a
// VF (its units are its PF's, its receive set-up leaves the tail alone).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "gigdata_fixture.h"
#include "platform/sim/board.h"
#include "src/zyl.h"

namespace {

constexpr uint32_t kFrameBytes = 60;
// The test driver's receive wait: 1,000 polls 1 ms apart.
constexpr uint32_t kReceivePolls = 1000, kReceivePollMicroseconds = 1000;
constexpr uint32_t kMacLoopback = 1;
// A small platform flash: the board builds its default image at each
// power-on, and the gigabit adapters here keep their NVM elsewhere.
constexpr const char *kBoardIni = "flash.size = 0x80000\n";

struct Device {
  const char *name;
  const char *label;  // the test's name
  uint16_t device;
  bool vf;  // the adapter is VF 0 of the device
};
constexpr Device kDevices[] = {
    {"oldest 1000", "Oldest", 0x1000, false},
    {"pci 100e", "Pci", 0x100E, false},
    {"client 10d3", "Client", 0x10D3, false},
    {"server 10c9", "Server", 0x10C9, false},
    {"later server 1521", "LaterServer", 0x1521, false},
    {"vf of 10c9", "Vf", 0x10C9, true},
};

// No flags, the NVM, the flash, the data path without the hardware's
// initialisation, and the family's full open (the hardware initialised at
// start, PHY resets allowed, NVM and flash).
constexpr uint32_t kLevels[] = {0, 0x20000000, 0x40000000, 0x80000000, 0xF0000000};

enum class Step { Start, Stop, Reset, FreeTransmit, FreeReceive, ReopenPlain, ReopenWithFlags };
struct State {
  const char *name;
  std::vector<Step> steps;
};
const State kStates[] = {
    {"opened", {}},
    {"started", {Step::Start}},
    {"started and stopped", {Step::Start, Step::Stop}},
    {"started and reset", {Step::Start, Step::Reset}},
    {"reset before a start", {Step::Reset}},
    {"started, transmit freed", {Step::Start, Step::FreeTransmit}},
    {"started, receive freed", {Step::Start, Step::FreeReceive}},
    {"started, both freed", {Step::Start, Step::FreeTransmit, Step::FreeReceive}},
    {"opened, transmit freed", {Step::FreeTransmit}},
    {"opened, receive freed", {Step::FreeReceive}},
    {"opened, both freed", {Step::FreeTransmit, Step::FreeReceive}},
    {"started, released, opened without flags", {Step::Start, Step::ReopenPlain}},
    {"started, released, opened with the flags", {Step::Start, Step::ReopenWithFlags}},
};

struct Command {
  const char *name;
  bool receive;
  uint8_t enable;
};
constexpr Command kCommands[] = {
    {"unit rx on", true, 1}, {"unit tx on", false, 1}, {"unit rx off", true, 0}, {"unit tx off", false, 0}};

std::string Faults() {
  std::string all;
  for (const std::string &f : sim::TakeSoftwareFaults()) all += f + "\n";
  return all;
}

// `send 1 60`: a broadcast frame, waited for.
void Send(ZYL_ADAPTER *adapter) {
  uint8_t frame[kFrameBytes] = {}, flags[64] = {};
  memset(frame, 0xFF, 6);
  (void)ZylReadAdapterMacAddress(adapter, frame + 6);
  (void)ZylTransmitDataAndWait(adapter, frame, kFrameBytes, 0, flags);
}

// `loopback 1 1 60`: MAC loopback through a link reset, a frame sent to
// the adapter's own address and waited for.
void Loopback(ZYL_ADAPTER *adapter) {
  ZylLinkSettings settings{};
  settings.Size = sizeof(settings);
  if (ZylGetLinkSettings(adapter, &settings) != 0) return;
  settings.LoopbackMode = kMacLoopback;
  ZylLinkState state{};
  state.Size = sizeof(state);
  if (ZylResetLink(adapter, &settings, &state) != 0) return;
  uint8_t frame[kFrameBytes] = {}, back[2048], flags[64] = {};
  (void)ZylReadAdapterMacAddress(adapter, frame);
  memcpy(frame + 6, frame, 6);
  if (ZylTransmitData(adapter, frame, kFrameBytes, flags) != 0) return;
  for (uint32_t poll = 0; poll < kReceivePolls; ++poll) {
    uint32_t length = sizeof(back);
    if (ZylReceiveData(adapter, back, &length, flags) == 0) return;
    ZylDelayMicroseconds(kReceivePollMicroseconds);
  }
}

// The adapter of a case: the device itself, or VF 0 of it opened with the
// flags beside its PF (opened without flags, its VFs enabled).
struct Adapter {
  gigdata::Open board;
  ZylDeviceLocation location{};
  ZYL_ADAPTER *handle = nullptr;
  ZYL_STATUS status = 1;
  bool vf;
  Adapter(const Device &d, uint32_t flags) : board(d.device, d.vf ? 0 : flags, kBoardIni), vf(d.vf) {
    location = adaptertest::Plain(3, 0, 0);
    if (!vf) {
      handle = board.handle;
      board.handle = nullptr;
      status = board.status;
      return;
    }
    EXPECT_EQ(board.status, 0u);
    board.f->PokeConfig(0x14, 0xB0000000);
    EXPECT_EQ(ZylEnableVirtualDevices(board.handle, 1, 1), 0u);
    uint32_t count = 1;
    EXPECT_EQ(ZylGetVirtualFunctionList(board.handle, &location, &count), 0u);
    Open(flags);
  }
  ~Adapter() { Release(); }
  void Open(uint32_t flags) { status = ZylInitializeAdapter(&location, nullptr, &handle, flags); }
  void Release() {
    if (handle != nullptr) (void)ZylReleaseAdapter(handle);
    handle = nullptr;
  }
};

// Each case on a board of its own: the open at the level, the state's
// steps, the command, a send, a loopback, the release; the board is asked
// after each.
class GigdataStates : public ::testing::TestWithParam<Device> {};

TEST_P(GigdataStates, EveryUnitInEveryStateLeavesTheBoardNothingToSee) {
  const Device &d = GetParam();
  for (uint32_t level : kLevels)
    for (const State &s : kStates)
      for (const Command &c : kCommands) {
        SCOPED_TRACE(testing::Message() << d.name << ", open 0x" << std::hex << level << ", " << s.name << ", "
                                        << c.name);
        Adapter a(d, level);
        ASSERT_EQ(a.status, 0u);
        EXPECT_EQ(Faults(), "") << "open";
        for (Step step : s.steps) {
          switch (step) {
            case Step::Start: (void)ZylStartAdapter(a.handle); break;
            case Step::Stop: (void)ZylStopAdapter(a.handle); break;
            case Step::Reset: (void)ZylResetAdapter(a.handle); break;
            case Step::FreeTransmit: (void)ZylFreeTransmitResources(a.handle); break;
            case Step::FreeReceive: (void)ZylFreeReceiveResources(a.handle); break;
            case Step::ReopenPlain:
            case Step::ReopenWithFlags:
              a.Release();
              EXPECT_EQ(Faults(), "") << "release";
              a.Open(step == Step::ReopenPlain ? 0 : level);
              ASSERT_EQ(a.status, 0u);
              break;
          }
          EXPECT_EQ(Faults(), "") << "step " << (int)step << " of the state";
        }
        (void)(c.receive ? ZylSetReceiveUnit(a.handle, c.enable) : ZylSetTransmitUnit(a.handle, c.enable));
        EXPECT_EQ(Faults(), "") << c.name;
        Send(a.handle);
        EXPECT_EQ(Faults(), "") << "send";
        Loopback(a.handle);
        EXPECT_EQ(Faults(), "") << "loopback";
        a.Release();
        EXPECT_EQ(Faults(), "") << "release";
      }
}

INSTANTIATE_TEST_SUITE_P(EveryRingSetUp, GigdataStates, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device> &info) { return std::string(info.param.label); });

}  // namespace
