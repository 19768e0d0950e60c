// Cable length of the newer m88 PHYs and the PHY information read of the
// vrek and oxu kinds, against the PHY model.
#include <memory>

#include "giglink_fixture.h"

namespace {

using gigtest::Adapter;

// A register on a page of the model's m88-style PHY.
uint16_t &Reg(Adapter &a, uint32_t page, uint32_t reg) { return gigtest::gb::StateOf(a.f()).phy.regs[page << 5 | reg]; }

Adapter *OpenWithPhy(uint32_t id) {
  char ini[48];
  snprintf(ini, sizeof(ini), "gigabit.phy_id = 0x%08X\n", id);
  return new Adapter(ini);
}

TEST(GigLinkCableGen2, TheRangeCodeOnPage5) {
  std::unique_ptr<Adapter> a(OpenWithPhy(0x01410C90));
  quon_hw *hw = a->hw();
  giglink::UseCopperM88(hw);
  auto &phy = gigtest::gb::StateOf(a->f()).phy;
  Reg(*a, 5, 26) = 3 << 7;
  ASSERT_EQ(quon_get_cable_length_m88_gen2(hw), 0);
  EXPECT_EQ(hw->phy.cable_length_min, 110);
  EXPECT_EQ(hw->phy.cable_length_max, 140);
  EXPECT_EQ(hw->phy.cable_length, 125);
  EXPECT_EQ(phy.page, 0u);  // the page is put back
  // A code past the table fails and leaves the page where it was.
  Reg(*a, 5, 26) = 6 << 7;
  EXPECT_EQ(quon_get_cable_length_m88_gen2(hw), QUON_ERR_PHY);
  EXPECT_EQ(phy.page, 5u);
}

TEST(GigLinkCableGen2, MeasuredLengthsInCentimetresOrMetres) {
  struct {
    uint32_t id;
    bool zelp;
    uint16_t length, control;
    uint16_t metres;
  } cases[] = {
      {0x01410DC0, false, 1234, 0x0000, 12},   // centimetres
      {0x01410DF0, false, 87, 0x0400, 87},     // metres
      {0x01410EA0, false, 99, 0x0000, 0},
      {0x01410C00, true, 2500, 0x0000, 25},    // page in the offset's upper half
  };
  for (auto &c : cases) {
    std::unique_ptr<Adapter> a(OpenWithPhy(c.id));
    quon_hw *hw = a->hw();
    giglink::UseCopperM88(hw);
    if (c.zelp) {
      hw->phy.ops.read_reg = quon_read_phy_reg_zelp;
      hw->phy.ops.write_reg = quon_write_phy_reg_zelp;
    }
    Reg(*a, 7, 16 + hw->phy.addr) = c.length;
    Reg(*a, 7, 21) = c.control;
    ASSERT_EQ(quon_get_cable_length_m88_gen2(hw), 0) << std::hex << c.id;
    EXPECT_EQ(hw->phy.cable_length, c.metres) << std::hex << c.id;
    EXPECT_EQ(hw->phy.cable_length_min, c.metres);
    EXPECT_EQ(hw->phy.cable_length_max, c.metres);
    if (!c.zelp) {
      EXPECT_EQ(gigtest::gb::StateOf(a->f()).phy.page, 0u) << std::hex << c.id;
    }
  }
  std::unique_ptr<Adapter> other(OpenWithPhy(0x01410CC0));
  giglink::UseCopperM88(other->hw());
  EXPECT_EQ(quon_get_cable_length_m88_gen2(other->hw()), QUON_ERR_PHY);
}

void LinkUp(Adapter &a) {
  auto &phy = gigtest::gb::StateOf(a.f()).phy;
  phy.link = true;
  phy.linkLatchedDown = false;
}

TEST(GigLinkPhyInfo, VrekAtGigabit) {
  Adapter a("gigabit.phy_id = 0x02A80390\n");
  quon_hw *hw = a.hw();
  hw->phy.addr = 1;
  hw->phy.media_type = quon_media_type_copper;
  hw->phy.ops.read_reg = quon_read_phy_reg_vrek;
  hw->phy.ops.write_reg = quon_write_phy_reg_vrek;
  hw->phy.ops.get_cable_length = quon_get_cable_length_vrek_2;
  // No link: nothing to report.
  EXPECT_EQ(quon_get_phy_info_vrek(hw), QUON_ERR_CONFIG);
  LinkUp(a);
  for (uint32_t reg : {0x11B1u, 0x12B1u, 0x14B1u, 0x18B1u}) ASSERT_EQ(quon_write_phy_reg_vrek(hw, reg, 0x0800), 0);
  // The PHY's own status: 1000 Mb/s with crossover, only the local
  // receiver ok.
  Reg(a, 0, 17) = 0xC800;
  Reg(a, 0, 10) = 0x2000;
  ASSERT_EQ(quon_get_phy_info_vrek(hw), 0);
  EXPECT_TRUE(hw->phy.polarity_fix_on);
  EXPECT_TRUE(hw->phy.crossover_found);
  EXPECT_EQ(hw->phy.cable_length, 7);
  EXPECT_EQ(hw->phy.local_receiver_ok, 1);
  EXPECT_EQ(hw->phy.remote_receiver_ok, 0);
  // At 100 Mb/s nothing is measured.
  Reg(a, 0, 17) = 0x4000;
  ASSERT_EQ(quon_get_phy_info_vrek(hw), 0);
  EXPECT_FALSE(hw->phy.crossover_found);
  EXPECT_EQ(hw->phy.cable_length, 255);
  EXPECT_EQ(hw->phy.local_receiver_ok, 255);
}

TEST(GigLinkPhyInfo, OxuPolarityWithAndWithoutCorrection) {
  Adapter a("gigabit.phy_id = 0x02A80320\n");
  quon_hw *hw = a.hw();
  giglink::UseCopperM88(hw);
  LinkUp(a);
  struct {
    uint16_t r17, r16, r28;
    bool correction;
    uint8_t polarity;
    bool crossover;
  } cases[] = {
      {0x0000, 0x0100, 0x0020, true, 1, true},    // correction on: register 16 bit 8
      {0x0000, 0x0000, 0x0000, true, 0, false},
      {0x0030, 0x0000, 0x0000, false, 1, false},  // correction off: register 17 bit 5
      {0x8010, 0x0100, 0x0000, false, 0, false},
  };
  for (auto &c : cases) {
    Reg(a, 0, 17) = c.r17;
    Reg(a, 0, 16) = c.r16;
    Reg(a, 0, 28) = c.r28;
    ASSERT_EQ(quon_get_phy_info_oxu(hw), 0);
    EXPECT_EQ(hw->phy.polarity_fix_on, c.correction) << c.r17;
    EXPECT_EQ(hw->phy.polarity_found, c.polarity) << c.r17;
    EXPECT_EQ(hw->phy.crossover_found, c.crossover) << c.r17;
    EXPECT_EQ(hw->phy.cable_length, 255);  // never measured
  }
}

}  // namespace
