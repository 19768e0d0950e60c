// The 40-gigabit shared code's diagnostics against the model: the register
// test over the controller's registers, the NVM test, the packet-type
// table, the MAC address check and the per-port 4-bit field. No slot
// reaches them; they are called directly on an opened adapter.
#include "adapters/fortygig/shared/yolv_prototype.h"
#include "forty_fixture.h"

namespace {

using fortytest::Forty;
using fortytest::Rig;

TEST_F(Forty, RegisterTestPassesAndRestoresWhatItFound) {
  ASSERT_EQ(Open(fortytest::kToolsFlags), 0u);
  Fn().Poke(0x30004, 0x123);
  EXPECT_EQ(yolv_diag_reg_test(Hw()), 0);
  EXPECT_EQ(Fn().Peek(0x30004), 0x123u);
  // An 8-bit register passes under an 8-bit mask and fails under a wider one.
  EXPECT_EQ(yolv_diag_reg_pattern_test(Hw(), 0x3C010, 0xFF), 0);
  EXPECT_EQ(yolv_diag_reg_pattern_test(Hw(), 0x3C010, 0xFFF), -62);
}

TEST_F(Forty, RegisterTestFindsABrokenRegister) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fault.fortygig.stuck_register = 0x35008\n"), 0u);
  EXPECT_EQ(yolv_diag_reg_test(Hw()), -62);
}

TEST_F(Forty, NvmTestChecksTheControlWordAndTheChecksum) {
  struct Case {
    int word;  // Shadow RAM word 0, or -1 for the image as built
    bool breakChecksum;
    int32_t result;
  } cases[] = {{-1, false, 0}, {0x0040, false, 0}, {0x00C0, false, -62}, {0x0000, false, -62}, {-1, true, -2}};
  for (const Case &c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags), 0u);
    if (c.word >= 0) {
      rig.Model().SetSrWord(0, (uint16_t)c.word);
      rig.Model().SetSrWord(0x3F, sim::nic::fortygig::ExpectedChecksum(rig.Model()));
    }
    if (c.breakChecksum) rig.Model().SetSrWord(0x3F, (uint16_t)(rig.Model().SrWord(0x3F) + 1));
    EXPECT_EQ(yolv_diag_eeprom_test(rig.Hw()), c.result) << c.word;
  }
}

TEST(FortyDiag, MacAddressCheck) {
  struct Case {
    uint8_t address[6];
    int32_t result;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -10},
      {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, -10},
      {{0, 0, 0, 0, 0, 0}, -10},
      {{0x02, 0, 0, 0, 0, 0x01}, 0},
      {{0, 0, 0, 0, 0, 0x01}, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(yolv_validate_mac_addr(c.address), c.result) << (int)c.address[0];
  EXPECT_EQ(yolv_diag_null_test(nullptr), 0);
}

TEST(FortyDiag, PacketTypeTable) {
  EXPECT_EQ(yolv_internally_validate_ptype_table(), 256u);
  const uint32_t *t = yolv_ptype_table();
  EXPECT_EQ(t[0], 0u);
  EXPECT_EQ(t[1], 0x00400101u);
  EXPECT_EQ(t[2], 0x00540102u);
  EXPECT_EQ(t[11], 0x0000010Bu);
  EXPECT_EQ(t[22], 0x00800B16u);
  EXPECT_EQ(t[24], 0x00C40318u);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(t[i] & 0xFF, i);
}

TEST_F(Forty, PortFieldOfThisPortsRegisters) {
  ASSERT_EQ(Open(fortytest::kToolsFlags), 0u);
  yolv_hw *hw = Hw();
  memset(hw->func_caps.flags_0061, 0, sizeof hw->func_caps.flags_0061);
  hw->func_caps.flags_0061[0] = hw->func_caps.flags_0061[1] = hw->func_caps.flags_0061[2] = 1;
  hw->port = 2;
  Fn().Poke(0x88100, 0x1 | 0x3000);  // port 1
  Fn().Poke(0x88104, 0x2 | 0x5000);  // port 2, field 5
  Fn().Poke(0x88108, 0x2 | 0x7000);  // port 2
  Fn().Poke(0x8810C, 0x2 | 0x1000);  // port 2, but not this function's
  EXPECT_EQ(yolv_get_port_field(hw), 5u) << "the first match";
  yolv_set_port_field(hw, 0x19);
  EXPECT_EQ(Fn().Peek(0x88100), 0x3001u);
  EXPECT_EQ(Fn().Peek(0x88104), 0x9002u);
  EXPECT_EQ(Fn().Peek(0x88108), 0x9002u);
  EXPECT_EQ(Fn().Peek(0x8810C), 0x1002u);
  hw->port = 3;
  EXPECT_EQ(yolv_get_port_field(hw), 0u) << "no register of this port";
}

}  // namespace
