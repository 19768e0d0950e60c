// Hamli link operations on the model: capabilities, the plain set-up's
// refusals and shortcuts, the multispeed-fiber search without a partner,
// the fixed-speed module's rate select and the SFP set-up.
#include <gtest/gtest.h>

#include "adapters/tengig/shared/zorb_hamli.h"
#include "tenphy_fixture.h"

namespace {

using namespace tenphytest;
using sim::nic::tengig::SetEepromWord;

constexpr uint32_t kAutoc = 0x42A0;
constexpr uint32_t kLinks = 0x42A4;
constexpr uint32_t kAnlp1 = 0x42B0;

class TenHamliLink : public Phy {};

TEST_F(TenHamliLink, CapabilitiesAndSetUpRefusals) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  hw->mac.orig_link_settings_stored = false;
  hw->phy.sfp_type = zorb_sfp_type_srlr_core0;
  f.Poke(kAutoc, 0x6000);
  hw->phy.multispeed_fiber = true;
  zorb_link_speed speed = 0;
  bool autoneg = false;
  EXPECT_EQ(zorb_get_link_capabilities_hamli(hw, &speed, &autoneg), 0);
  EXPECT_EQ(speed, 0xA0u);
  EXPECT_TRUE(autoneg);
  // Nothing in common: -8 and no write.
  f.StartRecording();
  EXPECT_EQ(zorb_setup_mac_link_hamli(hw, 0x08, false), ZORB_ERR_LINK_SETUP);
  EXPECT_TRUE(testbed::Writes(f.StopRecording()).empty());
  // The value already written: no pipeline reset, no wait.
  hw->mac.cached_autoc = 0x6000;
  const uint64_t before = f.NowUs();
  f.StartRecording();
  EXPECT_EQ(zorb_setup_mac_link_hamli(hw, 0x80, false), 0);
  EXPECT_TRUE(testbed::Writes(f.StopRecording()).empty());
  EXPECT_LT(f.NowUs() - before, 50'000u);
  // A 1 Gb/s module: 1 Gb/s with negotiation.
  hw->phy.sfp_type = zorb_sfp_type_1g_sx_core0;
  EXPECT_EQ(zorb_get_link_capabilities_hamli(hw, &speed, &autoneg), 0);
  EXPECT_EQ(speed, 0x20u);
}

TEST_F(TenHamliLink, PhysicalLayersFollowTheLinkMode) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  f.Poke(0x42A8, 0);
  struct Case {
    uint32_t autoc;
    uint32_t layers;
  } cases[] = {
      {0x2000 | 0x100, 0x100}, {0x2000 | 0x080, 0x080}, {0x2000, 0x1000},
      {0x2000 | 0x180, 0},  // both selects: no layer of its own
      {0x4000 | 1u << 9, 0x600}, {0x6000, 0x800},
      {0x8000 | 1u << 31 | 1u << 30 | 1u << 16, 0xA80}, {0xA000, 0}, {0xE000 | 1u << 31, 0},
  };
  for (const Case &c : cases) {
    f.Poke(kAutoc, c.autoc);
    EXPECT_EQ(zorb_get_supported_physical_layer_hamli(hw), c.layers) << std::hex << c.autoc;
  }
}

TEST_F(TenHamliLink, MultispeedFiberWithoutPartnerSettlesOnTheFastest) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  f.Poke(kLinks, 0);  // no partner
  f.Poke(kAnlp1, 1u << 16);
  f.Poke(kAutoc, 0x6000);
  hw->mac.orig_link_settings_stored = false;
  hw->phy.multispeed_fiber = true;
  hw->phy.sfp_type = zorb_sfp_type_srlr_core0;
  hw->mac.cached_autoc = 0;
  const uint64_t before = f.NowUs();
  EXPECT_EQ(zorb_setup_mac_link_multispeed_fiber(hw, 0xA0, false), 0);
  EXPECT_EQ(hw->phy.autoneg_advertised, 0xA0u);
  // 10 Gb/s (5 polls), 1 Gb/s (1 poll), then 10 Gb/s once more.
  EXPECT_GE(f.NowUs() - before, 1'000'000u);
  EXPECT_NE(f.Peek(0x20) & (1u << 5), 0u);  // rate select back at 10 Gb/s
  // One speed asked: one pass, no second set-up.
  const uint64_t one = f.NowUs();
  EXPECT_EQ(zorb_setup_mac_link_multispeed_fiber(hw, 0x20, false), 0);
  EXPECT_LT(f.NowUs() - one, 400'000u);
  EXPECT_EQ(f.Peek(0x20) & (1u << 5), 0u);
  // The pipeline reset leaves the restart bit set.
  EXPECT_NE(f.Peek(kAutoc) & (1u << 12), 0u);
}

TEST_F(TenHamliLink, FixedSpeedRateSelectTouchesOnlyItsBit) {
  zorb_hw *hw = Hw(kGenerations[1]);
  PhyModel &bus = Bus(1);
  bus.diag[0x6E] = 0xF0;
  bus.diag[0x76] = 0x07;
  zorb_set_fiber_fixed_speed(hw, 0x80);
  EXPECT_EQ(bus.diag[0x6E], 0xF8);
  EXPECT_EQ(bus.diag[0x76], 0x0F);
  zorb_set_fiber_fixed_speed(hw, 0x20);
  EXPECT_EQ(bus.diag[0x6E], 0xF0);
  EXPECT_EQ(bus.diag[0x76], 0x07);
  zorb_set_fiber_fixed_speed(hw, 0x08);  // refused, nothing written
  EXPECT_EQ(bus.diag[0x6E], 0xF0);
}

TEST_F(TenHamliLink, SfpSetUpRunsTheScriptIntoTheAnalogCore) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  hw->phy.sfp_type = zorb_sfp_type_unknown;
  f.StartRecording();
  EXPECT_EQ(zorb_setup_sfp_modules_hamli(hw), 0);
  EXPECT_TRUE(testbed::Writes(f.StopRecording()).empty());

  SetEepromWord(f, 0x2B, 0x100);
  SetEepromWord(f, 0x101, 5);
  SetEepromWord(f, 0x102, 0x110);
  SetEepromWord(f, 0x103, 0xFFFF);
  SetEepromWord(f, 0x111, 0x1234);
  SetEepromWord(f, 0x112, 0x5678);
  SetEepromWord(f, 0x113, 0xFFFF);
  f.Poke(kAnlp1, 1u << 16);
  hw->phy.sfp_type = zorb_sfp_type_srlr_core0;
  hw->mac.orig_autoc = 0xC000C000u;
  f.StartRecording();
  EXPECT_EQ(zorb_setup_sfp_modules_hamli(hw), 0);
  std::vector<uint64_t> core;
  for (const sim::nic::Traced &t : testbed::Writes(f.StopRecording()))
    if (t.offset == 0x14F00) core.push_back(t.value);
  EXPECT_EQ(core, (std::vector<uint64_t>{0x1234, 0x5678}));
  EXPECT_EQ(f.Peek(kAutoc) & 0xE000u, 0x6000u);
  // No list in the EEPROM: nothing to run, and no failure.
  SetEepromWord(f, 0x2B, 0xFFFF);
  EXPECT_EQ(zorb_setup_sfp_modules_hamli(hw), 0);
}

}  // namespace
