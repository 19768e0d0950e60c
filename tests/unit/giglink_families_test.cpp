// The paged PHY families, cable length and the fixed vrek script against
// the PHY model.
#include "giglink_fixture.h"

namespace {

using gigtest::Adapter;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

using giglink::Command;
using giglink::kMdic;
using giglink::kRead;
using giglink::kWrite;

// The low five bits of an offset are the register and the bits above them the page, so 3 << 5 | 17
// (113) is register 17 on page 3. Registers up to 15 need no page frame, as the first case shows.
// Address 1 selects its page through register 31, address 2 through register 22, where the page
// number goes in unshifted.
TEST(GigLinkOzm, AddressAndPageSelectByOffset) {
  struct {
    uint32_t phyAddr, offset;
    std::vector<sim::nic::Traced> writes;
  } cases[] = {
      {2, 5, {W(kMdic, Command(5, 2, kRead))}},
      {1, 25, {W(kMdic, Command(31, 1, kWrite, 0)), W(kMdic, Command(25, 1, kRead))}},
      {2, 16, {W(kMdic, Command(22, 2, kWrite, 0)), W(kMdic, Command(16, 2, kRead))}},
      {2, 3u << 5 | 17, {W(kMdic, Command(22, 2, kWrite, 3)), W(kMdic, Command(17, 2, kRead))}},
  };
  for (auto &c : cases) {
    char ini[64];
    snprintf(ini, sizeof(ini), "gigabit.phy_id = 0x02A80310\ngigabit.phy_addr = %u\n", c.phyAddr);
    Adapter a(ini);
    uint16_t value = 0;
    a.f().StartRecording();
    EXPECT_EQ(quon_read_phy_reg_ozm(a.hw(), c.offset, &value), 0) << c.offset;
    EXPECT_TRUE(SameTrace(c.writes, Writes(a.f().StopRecording()))) << c.offset;
    // The access must leave the stored PHY address as it was, since later frames are built from
    // it.
    EXPECT_EQ(a.hw()->phy.addr, c.phyAddr);
  }
}

TEST(GigLinkOzm, WakeupRegistersBehindThePortControlPage) {
  Adapter a("gigabit.phy_id = 0x02A80310\n");
  uint16_t value = 0xABCD;
  a.f().StartRecording();
  ASSERT_EQ(quon_write_phy_reg_ozm(a.hw(), QUON_WAKEUP_PAGE << 5 | 1, value), 0);
  // A read counts here too, because its command is itself a write to the MDI control register.
  // That is why the read of register 17 takes index 1.
  auto writes = Writes(a.f().StopRecording());
  // Port-control page, its register 17 read and written with the wakeup
  // access bit, the wakeup page, the address opcode, the data, then the
  // port-control page again and register 17 restored.
  ASSERT_EQ(writes.size(), 8u);
  // Register 17 held 0 before the call, so the restore writes 0, and index 2 carries nothing but
  // the access bit, 0x0004.
  EXPECT_EQ(writes[7].value, Command(17, 1, kWrite, 0));
  // At address 1 the page sits above the five register bits: 769 << 5 is 0x6020.
  EXPECT_EQ(writes[0].value, Command(31, 1, kWrite, 769 << 5));
  EXPECT_EQ(writes[2].value, Command(17, 1, kWrite, 0x0004));
  EXPECT_EQ(writes[3].value, Command(31, 1, kWrite, 800 << 5));
  EXPECT_EQ(writes[4].value, Command(17, 1, kWrite, 1));
  EXPECT_EQ(writes[5].value, Command(18, 1, kWrite, 0xABCD));
  // A null saved value is refused.
  EXPECT_EQ(quon_enable_phy_wakeup_reg_access_ozm(a.hw(), nullptr), QUON_ERR_PARAM);
  EXPECT_EQ(quon_disable_phy_wakeup_reg_access_ozm(a.hw(), nullptr), QUON_ERR_PARAM);
}

TEST(GigLinkSvt, DebugPortAndPowerDownWorkaround) {
  Adapter a("gigabit.phy_id = 0x004DD041\ngigabit.phy_addr = 2\n");
  quon_hw *hw = a.hw();
  hw->phy.type = quon_phy_svt;
  hw->phy.revision = 1;
  uint16_t value = 0;
  a.f().StartRecording();
  EXPECT_EQ(quon_read_phy_reg_svt(hw, 0xA3, &value), 0);
  // Offset 0xA3 is 0x80 plus 0x23: register 29 takes the debug register's number, 0x23, and
  // register 30 then carries its data.
  EXPECT_TRUE(SameTrace({W(kMdic, Command(29, 2, kWrite, 0x23)), W(kMdic, Command(30, 2, kRead))},
                        Writes(a.f().StopRecording())));
  EXPECT_EQ(hw->phy.addr, 2u);
  a.f().StartRecording();
  // Writing 0x0800, the power-down bit, to the control register at revision 1 must first put
  // 0x7EFF in debug register 3; the order matters, so the whole trace is compared.
  EXPECT_EQ(quon_write_phy_reg_svt(hw, 0, 0x0800), 0);
  EXPECT_TRUE(SameTrace({W(kMdic, Command(29, 2, kWrite, 0x03)), W(kMdic, Command(30, 2, kWrite, 0x7EFF)),
                         W(kMdic, Command(0, 2, kWrite, 0x0800))},
                        Writes(a.f().StopRecording())));
}

TEST(GigLinkCable, LengthEstimates) {
  {
    Adapter a;
    giglink::UseCopperM88(a.hw());
    auto &phy = gigtest::gb::StateOf(a.f()).phy;
    // Bits 9:7 index the length table. Entry 5 spans 140 to 255, and the estimate is the truncated
    // midpoint: 395 / 2 = 197. Index 6 is past the last usable entry and fails.
    phy.regs[17] = 5 << 7;
    ASSERT_EQ(quon_get_cable_length_m88(a.hw()), 0);
    EXPECT_EQ(a.hw()->phy.cable_length_min, 140);
    EXPECT_EQ(a.hw()->phy.cable_length_max, 255);
    EXPECT_EQ(a.hw()->phy.cable_length, 197);
    phy.regs[17] = 6 << 7;
    EXPECT_EQ(quon_get_cable_length_m88(a.hw()), QUON_ERR_PHY);
  }
  {
    Adapter a("gigabit.phy_id = 0x02A80380\n");
    quon_hw *hw = a.hw();
    hw->phy.addr = 1;
    hw->phy.ops.read_reg = quon_read_phy_reg_vrek;
    hw->phy.ops.write_reg = quon_write_phy_reg_vrek;
    // All four registers need a usable gain, as zeroing just one of them below fails the whole
    // query. The midpoint is again truncated: (0 + 15) / 2 = 7.
    for (uint32_t reg : {0x11B1u, 0x12B1u, 0x14B1u, 0x18B1u}) ASSERT_EQ(quon_write_phy_reg_vrek(hw, reg, 0x0800), 0);
    ASSERT_EQ(quon_get_cable_length_vrek_2(hw), 0);
    EXPECT_EQ(hw->phy.cable_length_min, 0);
    EXPECT_EQ(hw->phy.cable_length_max, 15);
    EXPECT_EQ(hw->phy.cable_length, 7);
    ASSERT_EQ(quon_write_phy_reg_vrek(hw, 0x12B1, 0), 0);  // gain 0 is no measurement
    EXPECT_EQ(quon_get_cable_length_vrek_2(hw), QUON_ERR_PHY);
  }
  {
    Adapter a("gigabit.phy_id = 0x015403A0\n");
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    // The length is in bits 9:2, so 0x0190 (400) gives 400 >> 2 = 100. With all eight bits set,
    // 0x03FC gives 255, which is refused as no length.
    ASSERT_EQ(quon_write_phy_reg(hw, 31, 0x0190), 0);
    ASSERT_EQ(quon_get_cable_length_abrun(hw), 0);
    EXPECT_EQ(hw->phy.cable_length, 100);
    ASSERT_EQ(quon_write_phy_reg(hw, 31, 0x03FC), 0);
    EXPECT_EQ(quon_get_cable_length_abrun(hw), QUON_ERR_PHY);
  }
}

TEST(GigLinkVrek3, TheScriptRunsToTheEndWithoutAPhy) {
  Adapter a("gigabit.phy_id = 0\n");
  quon_hw *hw = a.hw();
  hw->phy.addr = 1;
  hw->phy.ops.write_reg = quon_write_phy_reg_vrek;
  a.f().StartRecording();
  // The result is 0 although each write fails, so the script does not pass on write errors. With
  // one frame per failed write, the count of 32 is also the number of register writes in the
  // script.
  EXPECT_EQ(quon_phy_init_script_vrek3(hw), 0);
  EXPECT_EQ(Writes(a.f().StopRecording()).size(), 32u);  // each write stops at its failing first frame
}

TEST(GigLinkMphy, BusyControlFailsAfterTwoPolls) {
  Adapter a;
  // Nothing clears this busy bit during the call, so the polling has to run out.
  a.f().Poke(0x24, 1u << 16);
  uint32_t data = 0;
  a.f().StartRecording();
  EXPECT_EQ(quon_read_phy_reg_mphy(a.hw(), 0x10, &data), QUON_ERR_PHY);
  // The whole recording is counted, not just the writes, so two entries leave room for the two
  // polls and no address write.
  EXPECT_EQ(a.f().StopRecording().size(), 2u);
  // Ready: the address goes out with the control value, the data is read,
  // and the control register is left in its idle state.
  a.f().Poke(0x24, 0);
  a.f().Poke(0xE10, 0x12345678);
  EXPECT_EQ(quon_read_phy_reg_mphy(a.hw(), 0x10, &data), 0);
  EXPECT_EQ(data, 0x12345678u);
  // Only bit 31 may remain, so the address 0x10 is no longer in the register.
  EXPECT_EQ(a.f().Peek(0x24), 0x80000000u);
}

}  // namespace
