// The loopback modes against the model: the register sequences of MAC,
// PHY, transceiver and external loopback, leaving loopback, and the modes
// refused.
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_loopback.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "gigold_fixture.h"
#include "gigold_trace.h"

namespace {

using gigtest::Adapter;
using testbed::W;
namespace gb = sim::nic::gigabit;

using gigold::Looped;
using gigold::MdicWrites;

std::vector<sim::nic::Traced> MacWrites(const std::vector<sim::nic::Traced> &trace) {
  std::vector<sim::nic::Traced> out;
  // PHY accesses go through the kMdic register and would hide the MAC's own sequence; MdicWrites
  // looks at them separately.
  for (const auto &t : testbed::Writes(trace))
    if (t.offset != gb::kMdic) out.push_back(t);
  return out;
}

TEST(GigoldLoopback, MacLoopbackSequence) {
  Looped l;
  // The speed field starts at 3 so that it must be replaced, giving 2 (1000 Mb/s) in 0x1AC1, and
  // not merely added to. Receive control keeps its bit 1 and gains loopback bit 6: 0x2 becomes
  // 0x42.
  l.a.f().Poke(QUON_CTRL, 0x00000300);
  l.a.f().Poke(QUON_RCTL, 0x2);
  l.a.f().StartRecording();
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackMac));
  // The partner is still negotiating: no link, so the loss-of-signal input is forced (0x80).
  EXPECT_TRUE(testbed::SameTrace({W(0x0000, 0x1AC1), W(0x0100, 0x42)}, MacWrites(l.a.f().StopRecording())));
  EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackMac);
  EXPECT_EQ(l.Reported(), (uint32_t)kZylCorlaLoopbackMac);
}

TEST(GigoldLoopback, PhyLoopbackM88ScriptAndSpeeds) {
  struct Case {
    uint32_t forced;
    // In PHY register 0, bit 14 is loopback, bit 8 full duplex, and bits 6 and 13 the speed:
    // 0x4140 is 1000, 0x6100 is 100 and 0x4100 is 10 Mb/s. Device control has the matching speed
    // in bits 9:8. Modes 0x01 and 0x10 end up at 1000 like 0x20.
    uint16_t control;
    uint32_t devctl;
  } cases[] = {{0x20, 0x4140, 0x1A01 | 0x80}, {0x01, 0x4140, 0x1A01 | 0x80}, {0x10, 0x4140, 0x1A01 | 0x80},
               {0x08, 0x6100, 0x19C1},        {0x02, 0x4100, 0x18C1}};
  for (const Case &c : cases) {
    Looped l;
    l.a.f().Poke(QUON_CTRL, 0x300);
    l.a.f().StartRecording();
    ASSERT_TRUE(l.Apply(kZylCorlaLoopbackPhy, c.forced)) << c.forced;
    auto trace = l.a.f().StopRecording();
    auto phy = MdicWrites(trace);
    ASSERT_GE(phy.size(), 4u);
    EXPECT_EQ(phy[0], (std::pair<uint32_t, uint32_t>{0x10, 0x0808}));
    EXPECT_EQ(phy[1], (std::pair<uint32_t, uint32_t>{0, 0x9140}));
    // Register 0 is written more than once, first with the reset bit in 0x9140, so the last write
    // is the one that decides the mode.
    uint32_t lastControl = 0;
    for (auto [reg, value] : phy)
      if (reg == 0) lastControl = value;
    EXPECT_EQ(lastControl, c.control) << c.forced;
    EXPECT_EQ(l.a.f().Peek(QUON_CTRL), c.devctl) << c.forced;
    EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackPhy);
    EXPECT_FALSE(l.a.hw()->mac.autoneg);
  }
}

TEST(GigoldLoopback, LeavingClearsTheLoopbackBitsAndResetsThePhy) {
  Looped l;
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackPhy, 0x20));
  // The receive loopback bits are set by hand, so leaving has to clear them whichever loopback
  // mode was active before.
  l.a.f().SetBits(QUON_RCTL, 0xC0);
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackNone));
  EXPECT_EQ(l.a.f().Peek(QUON_RCTL) & 0xC0, 0u);
  uint16_t control = 0;
  ASSERT_EQ(quon_read_phy_reg(l.a.hw(), 0, &control), QUON_SUCCESS);
  EXPECT_EQ(control & 0x4000, 0);
  EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackNone);
  EXPECT_EQ(l.Reported(), (uint32_t)kZylCorlaLoopbackNone);
}

TEST(GigoldLoopback, TransceiverLoopbackByMedia) {
  {
    // Copper on a MAC id outside 6-8: nothing, and no loopback.
    Looped l(0x105E, "");
    l.a.f().StartRecording();
    EXPECT_FALSE(l.Apply(kZylCorlaLoopbackSerdes));
    EXPECT_TRUE(MacWrites(l.a.f().StopRecording()).empty());
  }
  {
    // MAC ids 6-8 take PHY loopback instead.
    Looped l;
    EXPECT_TRUE(l.Apply(kZylCorlaLoopbackSerdes, 0x20));
    EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackPhy);
  }
  // The first client generation's SerDes port.
  Looped l(0x105E, "");
  // The media type is changed after the set-up, which makes the copper device take the SerDes
  // path.
  l.a.hw()->phy.media_type = quon_media_type_internal_serdes;
  l.a.f().Poke(QUON_CTRL, 0);
  l.a.f().Poke(QUON_STATUS, 0);
  l.a.f().Poke(0x0178, 0x800001A0);
  l.a.f().StartRecording();
  EXPECT_TRUE(l.Apply(kZylCorlaLoopbackSerdes));
  // Negotiation is turned off by dropping bit 31 of 0x0178 between the two device control writes,
  // and the loopback is switched on last through 0x0024. Leaving writes 0x400 there.
  EXPECT_TRUE(testbed::SameTrace({W(0x0000, 0x40), W(0x0178, 0x1A0), W(0x0000, 0xC0), W(0x0024, 0x410)},
                                 MacWrites(l.a.f().StopRecording())));
  EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackSerdes);
  // Leaving puts the SerDes back.
  EXPECT_TRUE(l.Apply(kZylCorlaLoopbackNone));
  EXPECT_EQ(l.a.f().Peek(0x0024), 0x400u);
}

TEST(GigoldLoopback, ExternalLoopbackBySpeed) {
  struct Case {
    uint32_t forced;
    bool ok;
    uint32_t devctlBits;
  } cases[] = {{0x04, false, 0}, {0x10, false, 0}, {0x02, true, 0x1841}, {0x08, true, 0x1941}, {0x8000, true, 0x1941}};
  for (const Case &c : cases) {
    Looped l;
    l.a.hw()->phy.type = 0;  // a PHY that no 1 Gb/s row names
    l.a.f().Poke(QUON_CTRL, 0x300);
    // The half-duplex mode 0x04 and mode 0x10 are refused. 0x8000 gives the same 100 Mb/s full
    // result as 0x08.
    EXPECT_EQ(l.Apply(kZylCorlaLoopbackExternal, c.forced), c.ok) << c.forced;
    if (c.ok) {
      EXPECT_EQ(l.a.f().Peek(QUON_CTRL), c.devctlBits) << c.forced;
      EXPECT_EQ(l.Mode(), (uint32_t)kZylCorlaLoopbackExternal);
    }
  }
  Looped l;
  l.a.hw()->phy.type = 0;
  // 1000 Mb/s needs settings specific to the PHY type, so with type 0 it fails.
  EXPECT_FALSE(l.Apply(kZylCorlaLoopbackExternal, 0x20));
}

TEST(GigoldLoopback, RefusedModesLeaveNoLoopback) {
  Looped l;
  // A working loopback comes first, so the first refusal has to take it down as well as reject the
  // new mode.
  ASSERT_TRUE(l.Apply(kZylCorlaLoopbackMac));
  for (uint32_t mode : {5u, 7u, 0x100u}) {
    ZylLinkSettings settings = {};
    settings.LoopbackMode = mode;
    EXPECT_FALSE(_ZylCorlaApplyLoopbackMode(l.a.handle(), &settings)) << mode;
    // The caller's structure is written back to mode 0. The settings are built here rather than
    // through Apply, which keeps its own copy.
    EXPECT_EQ(settings.LoopbackMode, 0u);
    EXPECT_EQ(l.Mode(), 0u);
  }
}

}  // namespace
