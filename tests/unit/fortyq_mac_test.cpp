// VLAN tagging and promiscuous mode through the firmware's filter commands.
#include "forty_fixture.h"

namespace {

using fortytest::Forty;

TEST_F(Forty, VlanTaggingReplacesTheFilterList) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // Empties the record of the commands sent while opening, so the count below covers the VLAN call
  // alone.
  Taken();
  ASSERT_EQ(ZylSetVlanTagging(adapter, 1), 0u);
  std::vector<sim::nic::fortygig::Command> commands = Taken();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].opcode, 0x0253) << "the old list goes first";
  EXPECT_EQ(commands[1].opcode, 0x0252);
  ASSERT_EQ(commands[1].buffer.size(), 1016u);
  // 127 entries of 8 bytes make the 1016: ID 127 starts at byte 1008. Each ID is stored low byte
  // first.
  for (uint16_t id = 1; id <= 127; ++id) {
    const uint8_t *e = commands[1].buffer.data() + 8 * (id - 1);
    EXPECT_EQ(e[0] | e[1] << 8, id);
    EXPECT_EQ(e[2], 1);
  }
  EXPECT_EQ(Ai().vlan_flag, 1);
  ASSERT_EQ(ZylSetVlanTagging(adapter, 0), 0u);
  // Turning tagging off sends a single command; the pair from turning it on was already taken
  // above.
  EXPECT_EQ(Taken().size(), 1u);
  EXPECT_EQ(Ai().vlan_flag, 0);
}

TEST_F(Forty, FailedVlanRemovalKeepsTheFlag) {
  ASSERT_EQ(Open(fortytest::kAllFlags, "fault.fortygig.error_opcode = 0x253\nfault.fortygig.error_code = 1\n"), 0u);
  // Set by hand because turning tagging on sends 0x0253 too and would meet the injected error
  // first.
  Ai().vlan_flag = 1;
  EXPECT_EQ(ZylSetVlanTagging(adapter, 0), fortytest::Status(7));
  EXPECT_EQ(Ai().vlan_flag, 1);
}

TEST_F(Forty, PromiscuousModeSendsBothCommands) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  Taken();
  ASSERT_EQ(ZylSetPromiscuousMode(adapter, 0x7), 0u);
  EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{0x0254, 0x0254}));
}

TEST_F(Forty, PromiscuousModeSendsTheSecondCommandAfterARefusedFirst) {
  ASSERT_EQ(Open(fortytest::kAllFlags, "fault.fortygig.error_opcode = 0x0254\nfault.fortygig.error_code = 1\n"), 0u);
  Taken();
  EXPECT_EQ(ZylSetPromiscuousMode(adapter, 0x7), fortytest::Status(7));
  // Both opcodes must appear although the call reports failure, so an early return after the first
  // error would fail here.
  EXPECT_EQ(Opcodes(), (std::vector<uint16_t>{0x0254, 0x0254}));
}

}  // namespace
