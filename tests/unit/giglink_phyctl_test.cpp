// PHY control against the PHY model: the master/slave role, a refused
// flow-control mode, the reset a firmware blocks, the D3 low-power link-up,
// and the page rules of the paged PHY families.
#include "giglink_fixture.h"
#include "gigsrv_support.h"

namespace {

using gigtest::Adapter;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

using namespace giglink;  // the MDI frames

// In PHY register 9, bit 12 turns manual master/slave choice on and bit 11 then picks master. With
// bit 12 clear, bit 11 has no say in the role found.
constexpr uint16_t kMsManual = 1u << 12, kMsMaster = 1u << 11;

// The role found is decoded from register 9 before the mode changes it: manual with bit 11 is 1,
// manual without it is 2, no manual bit is 3. Mode 1 then forces master, 2 forces slave, 3 drops
// only the manual bit, and 0 and 7 leave the value alone. In the second row 0x1000 is found as 2,
// and mode 1 turns it into 0x1800.
TEST(GigLinkPhyControl, MasterSlaveRoleFoundAndApplied) {
  struct {
    uint16_t before;
    uint8_t mode;
    uint8_t found;
    uint16_t after;
  } cases[] = {
      {kMsManual | kMsMaster | 0x0200, 0, 1, kMsManual | kMsMaster | 0x0200},  // 0: rewritten unchanged
      {kMsManual, 1, 2, kMsManual | kMsMaster},
      {kMsManual | kMsMaster, 2, 1, kMsManual},
      {kMsManual | kMsMaster, 3, 1, kMsMaster},
      {0, 7, 3, 0},
  };
  for (auto &c : cases) {
    Adapter a;
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    auto &phy = gigtest::gb::StateOf(a.f()).phy;
    phy.regs[9] = c.before;
    hw->phy.master_slave_mode = c.mode;
    ASSERT_EQ(quon_apply_ms_type(hw), 0);
    // This follows the value before the call: the third row reports 1 although the register ends
    // up as manual slave.
    EXPECT_EQ(hw->phy.master_slave_found, c.found) << (int)c.mode;
    EXPECT_EQ(phy.regs[9], c.after) << (int)c.mode;
  }
}

// The mode has to be judged before either advertisement register is written, or a refused call
// would leave the PHY half configured. Registers 4 and 9 therefore start with known values that
// must survive the error.
TEST(GigLinkPhyControl, ABadFlowControlModeWritesNoAdvertisement) {
  Adapter a;
  quon_hw *hw = a.hw();
  giglink::UseCopperM88(hw);
  auto &phy = gigtest::gb::StateOf(a.f()).phy;
  phy.regs[4] = 0x0C01;
  phy.regs[9] = 0x0300;
  hw->fc.current_mode = (quon_fc_mode)255;
  hw->phy.autoneg_advertised = 0x2F;
  EXPECT_EQ(quon_phy_setup_autoneg(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(phy.regs[4], 0x0C01);
  EXPECT_EQ(phy.regs[9], 0x0300);
  // Transmit pause alone advertises the asymmetric bit only.
  hw->fc.current_mode = quon_fc_tx_pause;
  // Register 4 still holds 0x0C01 from the refused call, so ending at 0x0800 shows that bit 10 is
  // actively cleared and not merely left unset.
  ASSERT_EQ(quon_phy_setup_autoneg(hw), 0);
  EXPECT_EQ(phy.regs[4] & 0x0C00, 0x0800);
}

// A blocked reset returns 0 just like a completed one, so a caller cannot tell from the status
// that the PHY was skipped. Only the missing writes show it.
TEST(GigLinkPhyControl, ABlockedResetTouchesNothing) {
  Adapter a;
  quon_hw *hw = a.hw();
  giglink::UseCopperM88(hw);
  // The real block check reads the management register poked below, while the lock slots do
  // nothing. That keeps lock traffic out of the trace, so the first writes recorded are those of
  // the reset itself.
  hw->phy.ops.check_reset_block = quon_check_reset_block_generic;
  hw->phy.ops.acquire = quon_null_ops_generic;
  hw->phy.ops.release = quon_null_phy_generic;
  a.f().Poke(QUON_MANC, a.f().Peek(QUON_MANC) | QUON_MANC_BLK_PHY_RST_ON_IDE);
  a.f().StartRecording();
  EXPECT_EQ(quon_phy_hw_reset_generic(hw), 0);
  EXPECT_TRUE(Writes(a.f().StopRecording()).empty());
  // Unblocked, the reset pulses the PHY reset bit of device control.
  a.f().Poke(QUON_MANC, 0);
  hw->phy.reset_hold_us = 100;
  a.f().StartRecording();
  EXPECT_EQ(quon_phy_hw_reset_generic(hw), 0);
  auto writes = Writes(a.f().StopRecording());
  // Later writes are allowed, but the first two must exist before they are indexed: one to set bit
  // 31 and one to clear it again.
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, QUON_CTRL);
  EXPECT_NE(writes[0].value & 1u << 31, 0u);
  EXPECT_EQ(writes[1].offset, QUON_CTRL);
  EXPECT_EQ(writes[1].value & 1u << 31, 0u);
}

// Going active sets bit 2 of register 25 and clears the downshift bit in register 16, as low-power
// link-up and downshift exclude each other here. Going inactive clears bit 2 and lets the
// downshift setting decide: 1 sets the bit, 2 clears it. The mask 0x2F contains the gigabit bit
// 0x20 too and still goes active, so it is gigabit with no lower speed that holds the change off.
TEST(GigLinkPhyControl, D3LowPowerLinkUpFollowsTheAdvertisement) {
  constexpr uint16_t kLplu = 1u << 2, kDownshift = 1u << 7;
  struct {
    bool active;
    uint16_t advertised;
    uint8_t downshift;
    uint16_t reg25, reg16;
  } cases[] = {
      {true, 0x2F, 0, kLplu, 0},
      {true, 0x03, 0, kLplu, 0},
      {true, 0x20, 0, 0, kDownshift},  // gigabit advertised: left alone
      {false, 0x2F, 1, 0, kDownshift},
      {false, 0x2F, 2, 0, 0},
  };
  for (auto &c : cases) {
    Adapter a;
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    auto &phy = gigtest::gb::StateOf(a.f()).phy;
    // Register 25 starts opposite to the requested state, so a changed value proves a write. In
    // the row with 0x20 alone both registers must keep these starting values.
    phy.regs[25] = c.active ? 0 : kLplu;
    phy.regs[16] = c.downshift == 1 ? 0 : kDownshift;
    hw->phy.autoneg_advertised = c.advertised;
    hw->phy.downshift_setting = c.downshift;
    ASSERT_EQ(quon_set_d3_lplu_state_generic(hw, c.active), 0);
    EXPECT_EQ(phy.regs[25] & kLplu, c.reg25) << c.active << " " << c.advertised;
    EXPECT_EQ(phy.regs[16] & kDownshift, c.reg16) << c.active << " " << c.advertised;
  }
}

// Both families move from address 2 to address 1 at page 768. The ozm lookup also takes the
// offset: on page 0, registers 25 and 31 are at address 1, but register 5 is not. The exception
// does not carry over to page 3, where offset 3 * 32 + 25 = 121 stays at address 2.
TEST(GigLinkPages, AddressesByPage) {
  struct {
    uint32_t page, offset, ozm, svt;
  } cases[] = {
      {0, 5, 2, 2}, {0, 25, 1, 2}, {0, 31, 1, 2}, {3, 3u << 5 | 25, 2, 2}, {767, 0, 2, 2}, {768, 0, 1, 1}, {800, 0, 1, 1},
  };
  for (auto &c : cases) {
    EXPECT_EQ(quon_ozm_page_address(c.page, c.offset), c.ozm) << c.page << " " << c.offset;
    EXPECT_EQ(quon_svt_page_address(c.page), c.svt) << c.page;
  }
}

TEST(GigLinkPages, SvtPage768AndTheZelpPageRegister) {
  {
    // Page 768 is page 0 at address 1, selected through register 31.
    Adapter a("gigabit.phy_id = 0x004DD041\ngigabit.phy_addr = 1\n");
    quon_hw *hw = a.hw();
    hw->phy.type = quon_phy_svt;
    uint16_t value = 0;
    a.f().StartRecording();
    // The offset packs the page above five register bits: 768 * 32 + 20 = 0x6014. The page select
    // must go out first, since the read of register 20 acts on whichever page is current.
    EXPECT_EQ(quon_read_phy_reg_svt(hw, 768u << 5 | 20, &value), 0);
    EXPECT_TRUE(SameTrace({W(kMdic, Command(31, 1, kWrite, 0)), W(kMdic, Command(20, 1, kRead))},
                          Writes(a.f().StopRecording())));
    EXPECT_EQ(hw->phy.addr, 1u);
  }
  {
    // The zelp PHY takes its page in the upper half of the offset.
    Adapter a("gigabit.phy_id = 0x01410C00\n");
    quon_hw *hw = a.hw();
    hw->phy.addr = 1;
    a.f().StartRecording();
    // Here the page sits above bit 16, so 0x70015 means page 7, register 21. The page goes to
    // register 22, not 31, and the exact trace shows that it is not put back afterwards.
    EXPECT_EQ(quon_write_phy_reg_zelp(hw, 7u << 16 | 21, 0x1234), 0);
    EXPECT_TRUE(SameTrace({W(kMdic, Command(22, 1, kWrite, 7)), W(kMdic, Command(21, 1, kWrite, 0x1234))},
                          Writes(a.f().StopRecording())));
  }
}

// All ones is still returned with status 0 after the retry, split into the identifier and the low
// four revision bits. A caller must check the identifier itself, for instance through the type
// lookup, which has no type for 0xFFFFFFF0.
TEST(GigLinkPhyControl, AnIdentifierOfAllOnesIsLeftToTheCaller) {
  Adapter a("gigabit.phy_id = 0xFFFFFFFF\n");
  quon_hw *hw = a.hw();
  hw->phy.addr = 1;
  hw->phy.ops.read_reg = quon_read_phy_reg_m88;
  a.f().StartRecording();
  ASSERT_EQ(quon_get_phy_id(hw), 0);
  EXPECT_EQ(Writes(a.f().StopRecording()).size(), 4u);  // two tries of two reads
  EXPECT_EQ(hw->phy.id, 0xFFFFFFF0u);
  EXPECT_EQ(hw->phy.revision, 0xFu);
}

// Duplex is 2 for full and 1 for half. On quon_yamsi_e, bit 12 without bit 13 gives 2500 and full
// duplex even with the duplex bit 0 clear. With both bits set, the ordinary speed bits decide: bit
// 7 gives 1000.
TEST(GigLinkMacLink, SpeedAndDuplexFromStatus) {
  struct {
    quon_mac_type type;
    uint32_t status;
    uint16_t speed, duplex;
  } cases[] = {
      {quon_yamsi_e, 1u << 12, 2500, 2},
      {quon_yamsi_e, 3u << 12 | 1u << 7 | 1, 1000, 2},  // both bits: the speed bits hold
      {quon_yamsi_e, 0, 10, 1},
      {quon_tobri_a, 1u << 12 | 1u << 6, 100, 1},       // other MACs have no 2,500
  };
  for (auto &c : cases) {
    Adapter a;
    quon_hw *hw = a.hw();
    hw->mac.type = c.type;
    a.f().Poke(QUON_STATUS, c.status);
    uint16_t speed = 0, duplex = 0;
    ASSERT_EQ(quon_get_speed_and_duplex_copper_generic(hw, &speed, &duplex), 0);
    EXPECT_EQ(speed, c.speed) << std::hex << c.status;
    EXPECT_EQ(duplex, c.duplex) << std::hex << c.status;
  }
}

// The copper set-ups of the other PHY families, on the plain PHY model:
// what each leaves in its special registers.
TEST(GigLinkPhyControl, CopperSetUpsOfTheOtherFamilies) {
  using Setup = int32_t (*)(quon_hw *);
  struct {
    const char *name;
    Setup setup;
    uint32_t type, id;
    // Mode 1 is MDI, 2 is MDI-X and 0 is automatic. The meaning of 3 depends on the PHY
    // identifier: bits 6:5 become 10 on 0x01410CB0 and 11 on 0x01410C90.
    uint8_t mdi;
    uint16_t advertised;
    uint32_t reg;
    uint16_t mask, value;
  } cases[] = {
      // vrek: MDI-X by bit 13 of register 18, automatic crossover by bit 12.
      {"vrek mdix", quon_copper_link_setup_vrek, quon_phy_vrek_2, 0x02A80380, 2, 0x2F, 18, 0x3000, 0x2000},
      {"vrek mdi", quon_copper_link_setup_vrek, quon_phy_vrek_2, 0x02A80380, 1, 0x2F, 18, 0x3000, 0x0000},
      {"vrek auto", quon_copper_link_setup_vrek, quon_phy_vrek_2, 0x02A80380, 0, 0x2F, 18, 0x1000, 0x1000},
      // Gigabit full only: register 16 bit 7 and the manual master/slave bit go.
      {"vrek 1000", quon_copper_link_setup_vrek, quon_phy_vrek_2, 0x02A80380, 0, 0x20, 16, 0x0080, 0x0000},
      {"vrek 1000 ms", quon_copper_link_setup_vrek, quon_phy_vrek_2, 0x02A80380, 0, 0x20, 9, 0x1000, 0x0000},
      // abrun: register 22 bits 15, 11 and 10 (15 not on types 11 and 12),
      // crossover in register 18 bits 10:9.
      {"abrun 22", quon_copper_link_setup_abrun, quon_phy_abrun_a, 0x01540050, 0, 0x2F, 22, 0x8C00, 0x8C00},
      {"abrun b 22", quon_copper_link_setup_abrun, quon_phy_abrun_b, 0x01540090, 0, 0x2F, 22, 0x8C00, 0x0C00},
      {"abrun mdix", quon_copper_link_setup_abrun, quon_phy_abrun_a, 0x01540050, 2, 0x2F, 18, 0x0600, 0x0200},
      {"abrun mdi", quon_copper_link_setup_abrun, quon_phy_abrun_a, 0x01540050, 1, 0x2F, 18, 0x0600, 0x0000},
      {"abrun auto", quon_copper_link_setup_abrun, quon_phy_abrun_a, 0x01540050, 0, 0x2F, 18, 0x0600, 0x0400},
      // m88 second generation: bits 14:12 = 101, bit 11, crossover in 6:5
      // (3 is automatic on the 0x01410C90 PHY).
      {"gen2 3", quon_copper_link_setup_m88_gen2, quon_phy_m88_gen2, 0x01410CB0, 3, 0x2F, 16, 0x7860, 0x5840},
      {"gen2 3 c90", quon_copper_link_setup_m88_gen2, quon_phy_m88_gen2, 0x01410C90, 3, 0x2F, 16, 0x7860, 0x5860},
      {"gen2 mdi", quon_copper_link_setup_m88_gen2, quon_phy_m88_gen2, 0x01410CB0, 1, 0x2F, 16, 0x7860, 0x5800},
  };
  for (auto &c : cases) {
    Adapter a;
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    hw->phy.ops.phy_hw_reset = quon_null_ops_generic;
    auto &phy = gigtest::gb::StateOf(a.f()).phy;
    // These starting values make the rows tell. Register 18 has the crossover bits of both vrek
    // and abrun set, so an expected zero needs a real clear, while register 22 starts empty, so
    // its bits must really be set.
    phy.regs[16] = 0x0080;
    phy.regs[9] = 0x1000;
    phy.regs[18] = 0x3600;
    phy.regs[22] = 0;
    hw->phy.type = c.type;
    hw->phy.id = c.id;
    hw->phy.mdi_setting = c.mdi;
    hw->phy.autoneg_advertised = c.advertised;
    ASSERT_EQ(c.setup(hw), 0) << c.name;
    EXPECT_EQ(phy.regs[c.reg] & c.mask, c.value) << c.name;
  }
  // A PHY whose resets are blocked is left as it is.
  Adapter a;
  quon_hw *hw = a.hw();
  giglink::UseCopperM88(hw);
  // The set-ups go by this stored flag and return 0 when it is set. Even an MDI read begins with a
  // write to the control register, so an empty write list also rules out PHY reads.
  hw->phy.reset_blocked = true;
  a.f().StartRecording();
  EXPECT_EQ(quon_copper_link_setup_vrek(hw), 0);
  EXPECT_EQ(quon_copper_link_setup_abrun(hw), 0);
  EXPECT_EQ(quon_copper_link_setup_m88_gen2(hw), 0);
  EXPECT_TRUE(Writes(a.f().StopRecording()).empty());
}

TEST(GigLinkPhyControl, SpeedDownshiftByPhyType) {
  struct {
    uint32_t type;
    uint32_t reg;
    uint16_t bit;
  } cases[] = {
      {quon_phy_m88, 17, 1u << 5},     {quon_phy_oxu, 17, 1u << 5},  {quon_phy_svt, 17, 1u << 5},
      {quon_phy_zelp, 17, 1u << 5},    {quon_phy_vrek_2, 19, 0x8000}, {quon_phy_vrek_3, 19, 0x8000},
      {quon_phy_abrun_a, 0, 0},  // no downshift to read
  };
  for (auto &c : cases) {
    Adapter a;
    quon_hw *hw = a.hw();
    giglink::UseCopperM88(hw);
    auto &phy = gigtest::gb::StateOf(a.f()).phy;
    hw->phy.type = c.type;
    phy.regs[17] = phy.regs[19] = 0;
    // The row without a downshift register must not get here, or it would overwrite register 0,
    // the PHY's control register.
    if (c.bit != 0) phy.regs[c.reg] = c.bit;
    // Starting from true shows that a type with nothing to read clears the flag instead of keeping
    // a stale one.
    hw->phy.speed_fell_back = true;
    ASSERT_EQ(quon_check_downshift_generic(hw), 0);
    EXPECT_EQ(hw->phy.speed_fell_back, c.bit != 0) << c.type;
  }
}

TEST(GigLinkMacLink, FibreSetUpWithoutALinkForcesIt) {
  constexpr uint32_t kTxcw = 0x178, kSlu = 1u << 6, kFd = 1u, kFlowControl = 3u << 27;
  {
    // Internal SerDes: half a second of polling, then the link is forced
    // with the mode in force.
    Adapter a("gigabit.partner = 0\n");
    quon_hw *hw = a.hw();
    hw->phy.media_type = quon_media_type_internal_serdes;
    hw->mac.ops.check_for_link = quon_check_for_serdes_link_generic;
    hw->fc.current_mode = quon_fc_full;
    uint64_t start = gigtest::NowUs();
    ASSERT_EQ(quon_setup_fiber_serdes_link_generic(hw), 0);
    EXPECT_GE(gigtest::NowUs() - start, 500000u);
    EXPECT_EQ(a.f().Peek(QUON_CTRL) & (kSlu | kFd), kSlu | kFd);
    EXPECT_EQ(a.f().Peek(QUON_CTRL) & kFlowControl, kFlowControl);
    // Bits 8 and 7 advertise both pause kinds and bit 5 full duplex. Bit 31 is clear because the
    // link was forced; the fibre case below keeps it set.
    EXPECT_EQ(a.f().Peek(kTxcw), 0x000001A0u);
    EXPECT_FALSE(hw->mac.fiber_autoneg_gave_up);
  }
  {
    // Fibre without a signal: nothing to wait for.
    Adapter a("gigabit.partner = 0\n");
    quon_hw *hw = a.hw();
    hw->phy.media_type = quon_media_type_fiber;
    hw->mac.ops.check_for_link = quon_check_for_fiber_link_generic;
    hw->fc.current_mode = quon_fc_tx_pause;
    // Bit 19 of device control low is how the fibre path sees that there is no signal.
    a.f().Poke(QUON_CTRL, a.f().Peek(QUON_CTRL) & ~(1u << 19));
    uint64_t start = gigtest::NowUs();
    ASSERT_EQ(quon_setup_fiber_serdes_link_generic(hw), 0);
    // The limit lies far below the 500,000 us poll of the SerDes case, so passing it means that
    // the wait was skipped.
    EXPECT_LT(gigtest::NowUs() - start, 100000u);
    EXPECT_EQ(a.f().Peek(QUON_CTRL) & kSlu, 0u);
    EXPECT_EQ(a.f().Peek(kTxcw), 0x80000120u);  // the asymmetric pause advertised
  }
}

TEST(GigLinkPhyControl, ModuleOffsetsReachNineBits) {
  Adapter a("gigabit.sfp = 1000base-lx\n", 0x1521);
  quon_hw *hw = a.hw();
  a.f().Poke(0x0018, a.f().Peek(0x0018) | 1u << 25);  // the two-wire interface on
  uint8_t byte = 0;
  a.f().StartRecording();
  // 0x1FF is the highest offset accepted; 0x200 is refused. Shifted by 16 it fills bits 24:16,
  // which makes the command 0x09FF0000.
  EXPECT_EQ(quon_read_sfp_data_byte(hw, 0x1FF, &byte), 0);
  EXPECT_TRUE(SameTrace({W(0x1028, 0x1FFu << 16 | 0x08000000)}, Writes(a.f().StopRecording())));
  // The SGMII PHY read does not check the address; a bus that never answers
  // gives up after 200 polls.
  a.f().Poke(0x0018, a.f().Peek(0x0018) & ~(1u << 25));
  // The write primitive refuses address 0 with a configuration error, so the PHY error here has to
  // come from the polling: 200 polls of 50 us, or 10,000 us.
  hw->phy.addr = 0;
  uint16_t value = 0x1234;
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_read_phy_reg_i2c(hw, 2, &value), QUON_ERR_PHY);
  EXPECT_GE(gigtest::NowUs() - start, 200u * 50);
  EXPECT_EQ(value, 0x1234);
}

// A completed frame is accepted only if it names the register that was asked for. The model
// answers with the next one, and within the five-bit field 31 wraps to 0, which is why the write
// message reports 0.
TEST(GigLinkPhyControl, AFrameForAnotherRegisterIsRefused) {
  Adapter a("fault.gigabit.mdi_wrong_register = 1\n");
  quon_hw *hw = a.hw();
  hw->phy.addr = 1;
  uint16_t data = 0x1234;
  std::string log = gigtest::Messages([&] { EXPECT_EQ(quon_read_phy_reg_mdic(hw, 2, &data), QUON_ERR_PHY); });
  EXPECT_EQ(data, 0x1234);
  EXPECT_NE(log.find("quon_read_phy_reg_mdic: MDI Read offset error - requested 2, returned 3\n"), std::string::npos)
      << log;
  log = gigtest::Messages([&] { EXPECT_EQ(quon_write_phy_reg_mdic(hw, 31, 0), QUON_ERR_PHY); });
  EXPECT_NE(log.find("MDI Write offset error - requested 31, returned 0\n"), std::string::npos) << log;
}

}  // namespace
