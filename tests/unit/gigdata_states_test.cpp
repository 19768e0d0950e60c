// Every unit, in every state, under the board: each unit switch, then a
// send and a loopback as the adapter test driver makes them (also with a
// start between), then the release, after each step of an adapter's life
// at each init-flag level. Whatever each call answers, the board sees no
// DMA memory given back under an enabled unit and no unit on over memory
// the software does not hold; a started adapter sends once its transmit
// unit is switched on, and loops frames back once both units are.
// One adapter of each ring set-up: the oldest controller (its own register
// map, a second receive ring cleared), a PCI generation (ring registers
// only), a client PCI Express generation (extended receive control, no
// queue enables), the two server set-ups (queue enables with the receive
// unit first; the ring before the enable and the receive unit last) and a
// VF (its units are its PF's, its receive set-up leaves the tail alone).
#include <gtest/gtest.h>

#include <string>

#include "gigdata_fixture.h"
#include "unit_states.h"

namespace {

using namespace unitstates;

struct Device {
  const char *name;
  const char *key;  // the test's name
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

// No flags, the NVM, the data path without the hardware's initialisation,
// and the family's full open (the hardware initialised at start, PHY resets
// allowed, NVM and flash). The flash level is opened alone: after the open
// it runs what the NVM level runs.
const std::vector<uint32_t> kLevels = {0, 0x20000000, 0x80000000, 0xF0000000};
const std::vector<uint32_t> kOpenOnly = {0x40000000};

// The device at 3:0.0, or VF 0 of it beside its PF (opened without flags,
// its VFs enabled); the test driver's `send 1 60` and `loopback 1 1 60`.
constexpr uint32_t kEverySpeed = 0x2F;

class GigLife : public LayerLife {
 public:
  explicit GigLife(const Device &d) : LayerLife({.sends = 1, .loops = 1, .loopBytes = 60, .polls = 1000}) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x\n", d.device);
    board.Start(line + std::string(kSmallFlash));
    location = adaptertest::Plain(3, 0, 0);
    if (!d.vf) return;
    EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &pf_, 0), 0u);
    sim::nic::FunctionOf(0)->PokeConfig(0x14, 0xB0000000);
    EXPECT_EQ(ZylEnableVirtualDevices(pf_, 1, 1), 0u);
    uint32_t count = 1;
    EXPECT_EQ(ZylGetVirtualFunctionList(pf_, &location, &count), 0u);
  }
  // The family's scripts reset the link advertising every speed before
  // MAC loopback: the open's settings bring no link up on every controller.
  ZYL_STATUS Loopback() override {
    ZylLinkSettings settings = {};
    settings.Size = sizeof(settings);
    if (ZylGetLinkSettings(adapter, &settings) == 0) {
      settings.AutoNegEnabled = 1;
      settings.AutoNegAdvertisedSpeedDuplex = kEverySpeed;
      settings.AutoNegAdvertisedFlowControl = 0;
      settings.LoopbackMode = 0;
      settings.WaitForLink = 1;
      ZylLinkState state = {};
      state.Size = sizeof(state);
      (void)ZylResetLink(adapter, &settings, &state);
    }
    return LayerLife::Loopback();
  }
  ~GigLife() override {
    (void)Release();
    if (pf_ != nullptr) (void)ZylReleaseAdapter(pf_);
  }

 private:
  ZYL_ADAPTER *pf_ = nullptr;
};

class GigdataStates : public ::testing::TestWithParam<RowState> {};

TEST_P(GigdataStates, EveryUnitLeavesTheBoardNothingToSee) {
  const Device &d = kDevices[std::get<0>(GetParam())];
  SCOPED_TRACE(d.name);
  EveryUnitInEveryState(kOpenOnly, kLevels, {kEveryState[std::get<1>(GetParam())]},
                        Join({EachUnit(), EachUnitThenStart(), BothUnitsThenStart(), StartThenBothUnits()}),
                        [&d] { return std::unique_ptr<Life>(new GigLife(d)); },
                        d.vf ? Expect(VfSwitchedOnWhileStarted) : Expect(SwitchedOnWhileStarted));
}

INSTANTIATE_TEST_SUITE_P(EveryRingSetUp, GigdataStates, RowsInStates(kDevices, kEveryState),
                         RowStateName(kDevices, kEveryState));

}  // namespace
