// Start, reset and link of the 10-gigabit module on the register models.
#include <string.h>

#include <vector>

#include "ten_fixture.h"

namespace {

using tentest::kGenerations;
constexpr uint32_t kHardware = 0x80000000u | tentest::kEepromAccess;

ZylLinkState State(ZYL_ADAPTER *adapter) {
  ZylLinkState state;
  memset(&state, 0, sizeof(state));
  state.Size = sizeof(state);
  EXPECT_EQ(ZylGetLinkState(adapter, &state), 0u);
  return state;
}

ZylLinkSettings Settings(ZYL_ADAPTER *adapter) {
  ZylLinkSettings settings;
  memset(&settings, 0, sizeof(settings));
  EXPECT_EQ(ZylGetLinkSettings(adapter, &settings), 0u);
  return settings;
}

class TenLink : public tentest::Board {};

TEST_F(TenLink, ASecondStartTouchesNoRegister) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  sim::nic::Function &f = Model(kGenerations[1]);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  // The rings are programmed: transmit queue 0 with 32 descriptors, receive
  // queue 0 with 64, its tail one short of the end.
  EXPECT_EQ(f.Peek(0x6008), 32u * 16);
  EXPECT_EQ(f.Peek(0x1008), 64u * 16);
  EXPECT_EQ(f.Peek(0x1018), 63u);
  EXPECT_EQ(f.Peek(0x4268) >> 16, 0x4004u);
  f.StartRecording();
  EXPECT_EQ(ZylStartAdapter(adapter), 0u);
  EXPECT_TRUE(f.StopRecording().empty());
}

TEST_F(TenLink, AutonegotiationAdvertisesOnlyWhatTheLinkOffers) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  uint32_t capabilities = 0;
  ASSERT_EQ(ZylGetLinkCapabilities(adapter, &capabilities), 0u);
  ASSERT_EQ(capabilities, 0xA0u);
  // In order: a link set up at one speed offers only that one afterwards.
  struct Case {
    uint8_t autoneg;
    uint32_t speeds;
    ZYL_STATUS answer;
  } cases[] = {{1, 0x08, 1}, {1, 0x88, 1}, {0, 0x08, 1}, {1, 0xA0, 0}, {0, 0x20, 0}};
  for (const Case &c : cases) {
    ZylLinkSettings settings = Settings(adapter);
    settings.AutoNegEnabled = c.autoneg;
    if (c.autoneg == 1)
      settings.AutoNegAdvertisedSpeedDuplex = c.speeds;
    else
      settings.ForcedSpeedDuplex = c.speeds;
    settings.LoopbackMode = 0;
    ZylLinkState state;
    memset(&state, 0, sizeof(state));
    EXPECT_EQ(ZylResetLink(adapter, &settings, &state), c.answer) << std::hex << c.speeds;
    // The settings are kept even when refused.
    EXPECT_EQ(c.autoneg == 1 ? Settings(adapter).AutoNegAdvertisedSpeedDuplex : Settings(adapter).ForcedSpeedDuplex, c.speeds);
    EXPECT_EQ(state.LinkEstablished, 1);
    EXPECT_EQ(state.LinkSpeedDuplex, 0x80u);
  }
}

TEST_F(TenLink, MacLoopbackIsAppliedReportedAndLeft) {
  for (int g : {0, 1}) {
    ZYL_ADAPTER *adapter = Open(kGenerations[g], kHardware);
    sim::nic::Function &f = Model(kGenerations[g]);
    const uint32_t autoc = f.Peek(0x42A0);
    ZylLinkSettings settings = Settings(adapter);
    settings.LoopbackMode = 1;
    EXPECT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
    EXPECT_NE(f.Peek(0x4240) & 0x8000, 0u);
    EXPECT_EQ(f.Peek(0x42A0) & 0xE001, 0x2001u);
    EXPECT_EQ(State(adapter).LoopbackMode, 1u);
    if (g == 0) {
      // The first generation also loops in its analog block.
      uint8_t analog = 0;
      EXPECT_EQ(_ZylZorbReadAnalogRegister8(adapter, 36, &analog), 0u);
      EXPECT_NE(analog & 0x10, 0);
    }
    settings.LoopbackMode = 0;
    EXPECT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u) << kGenerations[g].name;
    EXPECT_EQ(f.Peek(0x4240) & 0x8000, 0u);
    EXPECT_EQ(f.Peek(0x42A0) & 0xE001, autoc & 0xE000);
    EXPECT_EQ(State(adapter).LoopbackMode, 0u);
    if (g == 0) {
      uint8_t analog = 0xFF;
      EXPECT_EQ(_ZylZorbReadAnalogRegister8(adapter, 36, &analog), 0u);
      EXPECT_EQ(analog & 0x10, 0);
    }
    // Transceiver loopback is reported as such and left the same way.
    settings.LoopbackMode = 3;
    EXPECT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
    EXPECT_EQ(State(adapter).LoopbackMode, 3u);
    settings.LoopbackMode = 0;
    EXPECT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
    EXPECT_EQ(State(adapter).LoopbackMode, 0u);
  }
}

// A request for speeds the adapter lacks is refused and leaves any loopback
// as it was, also before the first reset, while the loopbacks that take over
// the link mode hold it in the link-control register.
TEST_F(TenLink, AnUnsupportedRequestLeavesTheLoopbackInPlace) {
  for (int g : {0, 1}) {
    for (uint32_t mode : {1u, 3u}) {
      for (bool resetFirst : {false, true}) {
        SCOPED_TRACE(testing::Message() << kGenerations[g].name << " mode " << mode << " reset " << resetFirst);
        ZYL_ADAPTER *adapter = Open(kGenerations[g], kHardware);
        sim::nic::Function &f = Model(kGenerations[g]);
        if (resetFirst) ASSERT_EQ(ZylResetAdapter(adapter), 0u);
        ZylLinkSettings settings = Settings(adapter);
        settings.LoopbackMode = mode;
        ASSERT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
        const uint32_t hlreg0 = f.Peek(0x4240);
        const uint32_t autoc = f.Peek(0x42A0);
        settings.LoopbackMode = 0;
        settings.AutoNegEnabled = 0;
        settings.ForcedSpeedDuplex = 0x08;
        EXPECT_EQ(ZylResetLink(adapter, &settings, nullptr), 1u);
        EXPECT_EQ(f.Peek(0x4240), hlreg0);
        EXPECT_EQ(f.Peek(0x42A0), autoc);
        EXPECT_EQ(State(adapter).LoopbackMode, mode);
        const ZylLinkSettings stored = Settings(adapter);
        EXPECT_EQ(stored.LoopbackMode, 0u);
        EXPECT_EQ(stored.ForcedSpeedDuplex, 0x08u);
      }
    }
  }
}

// A loopback found set in the register was not applied by the module, so
// nothing of the adapter's own link mode was saved: the check reads the
// link-control register, which still holds that mode.
TEST_F(TenLink, ALoopbackFoundSetIsLeftByTheAdaptersOwnSpeeds) {
  ZYL_ADAPTER *adapter = Open(kGenerations[0], kHardware);
  sim::nic::Function &f = Model(kGenerations[0]);
  const uint32_t autoc = f.Peek(0x42A0);
  f.Poke(0x4240, f.Peek(0x4240) | 0x8000);
  ZylLinkSettings settings = Settings(adapter);
  settings.LoopbackMode = 1;
  ASSERT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
  EXPECT_EQ(f.Peek(0x42A0), autoc) << "adopted, not applied";
  settings.LoopbackMode = 0;
  settings.AutoNegEnabled = 0;
  settings.ForcedSpeedDuplex = 0x80;
  EXPECT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
  EXPECT_EQ(f.Peek(0x4240) & 0x8000, 0u);
}

TEST_F(TenLink, TheLinkStateFollowsTheLinksRegisterAndTheMedia) {
  for (const auto &g : kGenerations) {
    ZylLinkState state = State(Open(g));
    EXPECT_EQ(state.LinkEstablished, 1) << g.name;
    EXPECT_EQ(state.LinkSpeedDuplex, 0x80u) << g.name;
    EXPECT_EQ(state.Size, 28u);
  }
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  EXPECT_EQ(ZylGetMediaType(adapter), 1u);
  EXPECT_EQ(ZylGetMediaType(Open(kGenerations[2])), 0u);
  EXPECT_EQ(ZylGetLinkSettings(adapter, nullptr), 1u);
}

TEST_F(TenLink, PauseTimeTakesTheCurrentQueuesHalfOfTheRegister) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  sim::nic::Function &f = Model(kGenerations[1]);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(ZylSetCurrentTransmitQueue(adapter, 3), 1u);  // its ring exists already
  f.Poke(0x3204, 0x5555);
  EXPECT_EQ(ZylSetFlowControlPauseTime(adapter, 0x1234), 0u);
  EXPECT_EQ(f.Peek(0x3204), 0x12345555u);
  uint32_t value = 0;
  EXPECT_EQ(ZylGetFlowControlPauseTime(adapter, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  ASSERT_EQ(ZylSetCurrentTransmitQueue(adapter, 2), 1u);
  EXPECT_EQ(ZylGetFlowControlPauseTime(adapter, &value), 0u);
  EXPECT_EQ(value, 0x5555u);
  EXPECT_EQ(ZylGetFlowControlPauseTime(adapter, nullptr), 1u);
}

// Four pause-time registers hold two queues each: every current queue past
// the eighth is refused, and the receive thresholds after the block keep
// their values. Over every transmit queue of every generation.
TEST_F(TenLink, PauseTimeEndsWithItsRegisterBlock) {
  for (const tentest::Generation &g : kGenerations) {
    ZYL_ADAPTER *adapter = Open(g, kHardware);
    sim::nic::Function &f = Model(g);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    std::vector<uint32_t> after;
    for (uint32_t at = 0x3210; at < 0x3300; at += 4) {
      f.Poke(at, 0xA5A50000u | at);
      after.push_back(f.Peek(at));
    }
    const uint32_t queues = ZylGetTransmitQueueCount(adapter);
    for (uint32_t q = 0; q < queues; ++q) {
      (void)ZylSetCurrentTransmitQueue(adapter, q);
      const ZYL_STATUS expected = q < 8 ? 0 : 1;
      uint32_t value = 0;
      EXPECT_EQ(ZylSetFlowControlPauseTime(adapter, 0x100 + q), expected) << g.name << " queue " << q;
      EXPECT_EQ(ZylGetFlowControlPauseTime(adapter, &value), expected) << g.name << " queue " << q;
      if (expected == 0) EXPECT_EQ(value, 0x100 + q) << g.name << " queue " << q;
    }
    for (uint32_t i = 0, at = 0x3210; at < 0x3300; ++i, at += 4)
      EXPECT_EQ(f.Peek(at), after[i]) << g.name << std::hex << " register " << at;
    Release(adapter);
  }
}

TEST_F(TenLink, AResetLeavesARunningAdapterWithTheDefaultSettings) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  sim::nic::Function &f = Model(kGenerations[1]);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ZylLinkSettings settings = Settings(adapter);
  settings.LoopbackMode = 1;
  ASSERT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
  EXPECT_EQ(ZylResetAdapter(adapter), 0u);
  EXPECT_EQ(Settings(adapter).LoopbackMode, 0u);
  EXPECT_EQ(f.Peek(0x4240) & 0x8000, 0u);
  EXPECT_EQ(ZylGetCurrentTransmitQueue(adapter), 0u);
  EXPECT_EQ(f.Peek(0x6008), 32u * 16);
}

}  // namespace

namespace {

// A PHY that never leaves reset makes the PHY reset fail with the module's
// reset status; one that does succeeds; without a reset of its own the
// answer is "Not Implemented".
TEST(TenLinkPhy, APhyResetAnswersByThePhy) {
  struct Case {
    const char *fault;
    ZYL_STATUS answer;
  } cases[] = {{"no", 0}, {"yes", 0xC86A2005u}};
  for (const Case &c : cases) {
    adaptertest::Board board(tentest::BoardIni(std::string("tengig.phy_address = 0\nfault.tengig.phy_reset_stuck = ") +
                                               c.fault + "\n"));
    for (const tentest::Generation &g : kGenerations) {
      ZylDeviceLocation location = adaptertest::PciIo(g.bus, 0, 0);
      ZYL_ADAPTER *adapter = nullptr;
      ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, tentest::kEepromAccess), 0u);
      // The later two generations' shared code has no PHY reset of its own.
      ZYL_STATUS expected = g.macType >= 0x30003 ? adaptertest::kNotImplemented : c.answer;
      EXPECT_EQ(ZylResetPhy(adapter), expected) << g.name << " " << c.fault;
      EXPECT_EQ(ZylReleaseAdapter(adapter), 0u);
    }
  }
}

}  // namespace
