// Loopback changes on the last server type with its mPHY, leaving
// loopback on the interconnect generation, and PHY loopback turned into
// external loopback on the special devices, against the model.
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_loopback.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/corla_steps.h"
#include "gigold_fixture.h"

namespace {

namespace gb = sim::nic::gigabit;

constexpr uint16_t kMphyServer = 0x1F40;  // MAC id 67
constexpr uint16_t kInterconnect = 0x1096;  // MAC id 40
constexpr uint32_t kMphyControl = 0x0024, kMphyModeSelect = 0x0E0C, kPcsLink = 0x4208;
constexpr uint32_t kLaneControl = 0x0004;
constexpr uint32_t kLaneGigabit = 0x00600060, kLaneLoopback = 0x00600770;

// The gigabit loopback fixture with the mPHY slots of MAC id 67.
struct Looped : gigold::Looped {
  explicit Looped(uint16_t device, const std::string &ini = "gigabit.phy_id = 0x01410CC0\n")
      : gigold::Looped(device, ini) {
    _ZylCorlaFillAccessSlots(a.handle());
  }
  uint32_t Mphy(uint32_t address) { return a.model().mphy[address]; }
};

TEST(GigloopMphy, MphyLoopbackLoopsTheLaneAndLeavingPutsItBack) {
  Looped l(kMphyServer);
  ASSERT_EQ(l.a.handle()->MacType, (uint64_t)kZylCorlaMacYamsiE);
  l.a.f().Poke(QUON_CTRL, 0x300);
  l.a.f().Poke(kPcsLink, 0x10000 | 0x2);
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackMphy));
  EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackMphy);
  // Forced 1000 full with the link set, and the PCS forced up without
  // autonegotiation.
  EXPECT_EQ(l.a.f().Peek(QUON_CTRL), 0x1A41u);
  EXPECT_EQ(l.a.f().Peek(kPcsLink), 0x39u | 0x2);
  // The alternative mode first, then the lane's loopback.
  EXPECT_EQ(l.a.f().Peek(kMphyModeSelect), 0x00830000u);
  EXPECT_EQ(l.Mphy(0x15), 0x13061A20u);
  EXPECT_EQ(l.Mphy(0x24), 0x1E00001Cu);
  EXPECT_EQ(l.Mphy(kLaneControl), kLaneLoopback);
  EXPECT_TRUE(gb::MphyLoops(l.a.f()));

  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackNone));
  EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackNone);
  EXPECT_EQ(l.a.f().Peek(kMphyModeSelect), 0x00820000u);
  EXPECT_EQ(l.Mphy(0x0000), 0x000100C0u);
  EXPECT_EQ(l.Mphy(0x000A), 0x00000800u);
  EXPECT_EQ(l.Mphy(kLaneControl), kLaneGigabit);
  EXPECT_FALSE(gb::MphyLoops(l.a.f()));
}

TEST(GigloopMphy, EveryOtherLoopbackChangeResetsTheMphyFirst) {
  for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u}) {
    Looped l(kMphyServer);
    l.a.model().mphy[kLaneControl] = kLaneLoopback;
    l.Apply(mode);
    EXPECT_EQ(l.Mphy(kLaneControl), kLaneGigabit) << mode;
    EXPECT_EQ(l.a.f().Peek(kMphyModeSelect), 0x00820000u) << mode;
  }
  // Other MAC ids have no mPHY to reset.
  Looped other(0x10C9);
  other.a.f().StartRecording();
  other.Apply(kZylCorlaLoopbackNone);
  for (const auto &t : testbed::Writes(other.a.f().StopRecording()))
    EXPECT_NE(t.offset, kMphyModeSelect);
}

TEST(GigloopMphy, AFailedMphyStepRefusesTheMode) {
  {
    // The mPHY control stays busy: the first mPHY step fails.
    Looped l(kMphyServer);
    ASSERT_TRUE(l.Apply(kZylCorlaLoopbackMac));
    l.a.f().Poke(kMphyControl, 1u << 16);
    EXPECT_FALSE(l.Apply(kZylCorlaLoopbackMphy));
    EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackNone);
    EXPECT_FALSE(gb::MphyLoops(l.a.f()));
  }
  {
    // Without mPHY slots the mode is refused and no mPHY register moves.
    Looped l(0x10C9);
    EXPECT_FALSE(l.Apply(kZylCorlaLoopbackMphy));
    EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackNone);
    EXPECT_TRUE(l.a.model().mphy.empty());
  }
}

TEST(GigloopCtrlExt, LeavingLoopbackOnFibrePutsBackTheSavedValue) {
  Looped l(kInterconnect, "gigabit.phy_id = 0x01410CA0\n");
  ASSERT_EQ(l.a.handle()->MacType, (uint64_t)kZylCorlaMacIvtor);
  l.a.hw()->phy.media_type = quon_media_type_fiber;
  // Leaving without a saved value leaves the register alone.
  l.a.f().Poke(QUON_CTRL_EXT, 0x00C01000);
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackNone));
  EXPECT_EQ(l.a.f().Peek(QUON_CTRL_EXT), 0x00C01000u);

  ASSERT_EQ(CorlaSaveIvtorCtrlExt(l.a.handle()), 0u);
  // MAC loopback on this fibre port clears the link-mode bits.
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackMac));
  EXPECT_EQ(l.a.f().Peek(QUON_CTRL_EXT) & 0x00C00000u, 0u);
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackNone));
  EXPECT_EQ(l.a.f().Peek(QUON_CTRL_EXT), 0x00C01000u);
  // A copper port keeps what it has.
  l.a.hw()->phy.media_type = quon_media_type_copper;
  l.a.f().Poke(QUON_CTRL_EXT, 0x1000);
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackNone));
  EXPECT_EQ(l.a.f().Peek(QUON_CTRL_EXT), 0x1000u);
  CorlaFreeIvtorCtrlExt(l.a.handle());
}

TEST(GigloopModes, PhyLoopbackOnASpecialDeviceIsExternalLoopback) {
  struct Case {
    uint16_t device;
    uint32_t forced, mode;  // afterwards
  } cases[] = {{0x100E, 0x02, kZylCorlaLoopbackExternal},
               {0xF0E2, 0x08, kZylCorlaLoopbackExternal},
               {0xF0FD, 0x20, kZylCorlaLoopbackPhy}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    gigold::Looped l;
    l.a.hw()->mac.special_device_id = true;
    l.a.handle()->DeviceId = c.device;
    ZylLinkSettings settings = {};
    settings.Size = sizeof(settings);
    settings.AutoNegEnabled = 1;
    settings.LoopbackMode = kZylCorlaLoopbackPhy;
    settings.ForcedSpeedDuplex = 0x20;
    ASSERT_TRUE(_ZylCorlaApplyLoopbackMode(l.a.handle(), &settings));
    EXPECT_EQ(settings.ForcedSpeedDuplex, c.forced);
    EXPECT_EQ(settings.LoopbackMode, c.mode);
    EXPECT_EQ(settings.AutoNegEnabled, c.mode == kZylCorlaLoopbackPhy ? 1 : 0);
    EXPECT_EQ(l.Mode(), c.mode);
  }
}

}  // namespace
