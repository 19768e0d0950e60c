// The gorsi generation on its model: the analog power-up of the reset as a
// golden trace, the revision-0 reset passes, link control, the pool and
// VLAN pool tables, flow-control water marks and the packet-buffer split.
#include <gtest/gtest.h>

#include "adapters/tengig/shared/zorb_gorsi.h"
#include "platform/sim/nic/tengig/analog.h"
#include "tenphy_fixture.h"

namespace {

using namespace tenphytest;
using sim::nic::Traced;
using sim::nic::tengig::AnalogOf;
using testbed::R;
using testbed::SameTrace;
using testbed::W;

// Exercises the gorsi routines directly on the hardware record of an opened adapter, with a
// simulated function behind it. A test pokes registers or sets fields of that record, calls a
// routine, and judges it by status, register contents, simulated time or the recorded order of
// accesses. Recording covers just the span between its start and stop calls, and reset counts are
// compared with a value taken beforehand, so what opening the adapter did does not disturb the
// result.
constexpr uint32_t kWindow = 0x4800;
constexpr uint32_t kAutoc = 0x42A0;

// Reads and writes of one register stay in their recorded order, so a golden trace can ignore the
// other accesses a reset makes.
std::vector<Traced> Only(uint32_t offset, const std::vector<Traced> &trace) {
  std::vector<Traced> out;
  for (const Traced &t : trace)
    if (t.offset == offset) out.push_back(t);
  return out;
}

class TenGorsi : public Phy {};

TEST_F(TenGorsi, ResetPowersTheAnalogBlockUp) {
  zorb_hw *hw = Hw(kGenerations[0]);
  sim::nic::Function &f = Model(0);
  uint32_t resets = AnalogOf(f).deviceResets;
  hw->phy.reset_disable = true;
  f.StartRecording();
  EXPECT_EQ(zorb_reset_hw_gorsi(hw), 0);
  // Bit 16 of a window write asks for a read, bits 15:8 pick the analog register and bits 7:0
  // carry data. So 0x12400 selects register 0x24, 0x12410 returns 0x10 from it, and 0x2400 writes
  // 0 back.
  std::vector<Traced> expected = {
      // Power-down bit of register 0x24: seen, read again, cleared.
      W(kWindow, 0x12400), R(kWindow, 0x12410), W(kWindow, 0x12400), R(kWindow, 0x12410), W(kWindow, 0x2400),
      // The three lanes lose bits 7:4.
      W(kWindow, 0x10B00), R(kWindow, 0x10BF0), W(kWindow, 0x0B00),
      W(kWindow, 0x10C00), R(kWindow, 0x10CF0), W(kWindow, 0x0C00),
      W(kWindow, 0x10D00), R(kWindow, 0x10DF0), W(kWindow, 0x0D00),
  };
  EXPECT_TRUE(SameTrace(expected, Only(kWindow, f.StopRecording()), &f));
  EXPECT_EQ(AnalogOf(f).deviceResets, resets + 1);
  EXPECT_EQ(AnalogOf(f).regs[0x24], 0);
  // A powered-up block is left alone: one read of 0x24, then the lanes.
  f.StartRecording();
  EXPECT_EQ(zorb_reset_hw_gorsi(hw), 0);
  std::vector<Traced> again = Only(kWindow, f.StopRecording());
  // Two accesses read register 0x24, and three lanes take three each: 2 + 9 = 11. The size must
  // hold before the third entry is indexed.
  ASSERT_EQ(again.size(), 11u);
  EXPECT_EQ(again[2], W(kWindow, 0x10B00));
}

TEST_F(TenGorsi, RevisionZeroResetsTenTimesAndKeepsTheLinkControl) {
  zorb_hw *hw = Hw(kGenerations[0]);
  sim::nic::Function &f = Model(0);
  uint32_t resets = AnalogOf(f).deviceResets;
  f.Poke(kAutoc, 0x2000);
  EXPECT_EQ(zorb_reset_hw_rev_0_gorsi(hw), 0);
  EXPECT_EQ(AnalogOf(f).deviceResets, resets + 10);
  EXPECT_TRUE(hw->mac.orig_link_settings_stored);
  EXPECT_EQ(hw->mac.orig_autoc, 0x2000u);
  // A later reset puts the saved link control back.
  f.Poke(kAutoc, 0x4000);
  hw->mac.flags |= ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
  EXPECT_EQ(zorb_reset_hw_rev_0_gorsi(hw), 0);
  // The flag adds one reset to this call, not one to each of its ten passes: 10 + 11 = 21.
  EXPECT_EQ(AnalogOf(f).deviceResets, resets + 21);
  EXPECT_EQ(f.Peek(kAutoc), 0x2000u);
}

TEST_F(TenGorsi, LinkControlModesGiveCapabilitiesAndOffers) {
  zorb_hw *hw = Hw(kGenerations[0]);
  sim::nic::Function &f = Model(0);
  struct Case {
    uint32_t autoc;
    int32_t status;
    zorb_link_speed speed;
    bool autoneg;
  } cases[] = {{0x0000, 0, 0x20, false},      {0x2000, 0, 0x80, false},      {0x4000, 0, 0x20, true},
               {0x8000 | 1u << 31, 0, 0x80, true}, {0xC000 | 3u << 30, 0, 0xA0, true}, {0x6000, ZORB_ERR_LINK_SETUP, 0, false}};
  // With no saved settings the capabilities have to come from the register, which each case pokes
  // anew.
  hw->mac.orig_link_settings_stored = false;
  for (const Case &c : cases) {
    f.Poke(kAutoc, c.autoc);
    zorb_link_speed speed = 0;
    // Starting from the opposite value shows that the call really writes the result.
    bool autoneg = !c.autoneg;
    EXPECT_EQ(zorb_get_link_capabilities_gorsi(hw, &speed, &autoneg), c.status) << std::hex << c.autoc;
    if (c.status != 0) continue;
    EXPECT_EQ(speed, c.speed) << std::hex << c.autoc;
    EXPECT_EQ(autoneg, c.autoneg) << std::hex << c.autoc;
  }
  // Set-up at 1 Gb/s withdraws the 10 Gb/s offer and restarts.
  f.Poke(kAutoc, 0xC000 | 3u << 30);
  EXPECT_EQ(zorb_setup_mac_link_gorsi(hw, 0x20, false), 0);
  // Bit 31, the 10 Gb/s offer, is gone; bit 30, the 1 Gb/s offer, stays; bit 12 is the restart.
  // The result is 0x4000D000.
  EXPECT_EQ(f.Peek(kAutoc), 0xC000u | 1u << 30 | 1u << 12);
  EXPECT_EQ(zorb_setup_mac_link_gorsi(hw, 0x08, false), ZORB_ERR_LINK_SETUP);
  // Waiting for a negotiation that never completes.
  f.Poke(kAutoc, 0xC000 | 3u << 30);
  EXPECT_EQ(zorb_start_mac_link_gorsi(hw, true), ZORB_ERR_AUTONEG_NOT_COMPLETE);
  zorb_link_speed speed = 0;
  bool up = false;
  EXPECT_EQ(zorb_check_mac_link_gorsi(hw, &speed, &up, false), 0);
  EXPECT_TRUE(up);
  EXPECT_EQ(speed, 0x80u);
}

TEST_F(TenGorsi, WaitingLinkCheckTestsTheLinkNinetyTimes) {
  zorb_hw *hw = Hw(kGenerations[0]);
  sim::nic::Function &f = Model(0);
  constexpr uint32_t kLinks = 0x42A4;
  f.Poke(kLinks, 0);
  // Up only in the reading after the ninetieth pause, which is not tested.
  f.After(8'950'000'000ull, [&f] { f.Poke(kLinks, 1u << 30 | 1u << 29); });
  // Tests come 100 ms apart, so the ninetieth falls at 8.9 s and its pause ends at 9.0 s. The link
  // rises at 8.95 s, between the two, and is still reported down.
  const uint64_t before = f.NowUs();
  zorb_link_speed speed = 0;
  bool up = true;
  EXPECT_EQ(zorb_check_mac_link_gorsi(hw, &speed, &up, true), 0);
  EXPECT_FALSE(up);
  EXPECT_GE(f.NowUs() - before, 9'000'000u);
  // A link already up is found by the first test.
  const uint64_t again = f.NowUs();
  EXPECT_EQ(zorb_check_mac_link_gorsi(hw, &speed, &up, true), 0);
  EXPECT_TRUE(up);
  EXPECT_EQ(speed, 0x80u);
  EXPECT_LT(f.NowUs() - again, 100'000u);
}

TEST_F(TenGorsi, PoolAndVlanTablesStayInRange) {
  zorb_hw *hw = Hw(kGenerations[0]);
  sim::nic::Function &f = Model(0);
  EXPECT_EQ(zorb_set_tresk_gorsi(hw, 16, 1), ZORB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorb_set_tresk_gorsi(hw, 3, 5), 0);
  // The pool sits in bits 21:18 of the entry's high word, here at 0x541C; entries are 8 bytes
  // apart.
  EXPECT_EQ(f.Peek(0x5404 + 8 * 3) >> 18 & 0xF, 5u);
  EXPECT_EQ(zorb_clear_tresk_gorsi(hw, 3, 0), 0);
  EXPECT_EQ(f.Peek(0x5404 + 8 * 3) >> 18 & 0xF, 0u);

  EXPECT_EQ(zorb_set_vfta_gorsi(hw, 4096, 1, true), ZORB_ERR_PARAM);
  f.StartRecording();
  EXPECT_EQ(zorb_set_vfta_gorsi(hw, 4095, 9, true), 0);
  std::vector<Traced> writes = testbed::Writes(f.StopRecording());
  ASSERT_EQ(writes.size(), 2u);
  // VLAN 4095 is bit 31 of word 127, byte offset 0x1FC. Its pool nibble lies in the fourth
  // 0x200-byte table, hence 0x600, and in the top four bits of that word, hence the shift by 28.
  EXPECT_EQ(writes[0].offset, 0xA200u + 0x600 + 0x1FC);
  EXPECT_EQ(writes[0].value, 9ull << 28);
  EXPECT_EQ(writes[1].offset, 0xA1FCu);
  EXPECT_EQ(writes[1].value, 1ull << 31);
  EXPECT_EQ(zorb_set_vfta_gorsi(hw, 4095, 9, false), 0);
  EXPECT_EQ(f.Peek(0xA1FC), 0u);
  // The pool goes in as given: callers keep it to 4 bits.
  f.Poke(0xA200, 0);
  EXPECT_EQ(zorb_set_vfta_gorsi(hw, 0, 0x12, true), 0);
  // A pool of 0x12 spills its upper digit into the nibble of VLAN 1.
  EXPECT_EQ(f.Peek(0xA200), 0x12u);
}

TEST_F(TenGorsi, FlowControlChecksWaterMarksAndProgramsThem) {
  zorb_hw *hw = Hw(kGenerations[0]);
  sim::nic::Function &f = Model(0);
  hw->fc = {};
  hw->fc.disable_fc_autoneg = true;
  hw->fc.requested_mode = hw->fc.current_mode = zorb_fc_tx_pause;
  hw->fc.high_water[0] = 10;
  hw->fc.low_water[0] = 10;
  EXPECT_EQ(zorb_fc_enable_gorsi(hw), ZORB_ERR_INVALID_LINK_SETTINGS);  // pause time 0
  hw->fc.pause_time = 0x680;
  // Equal marks are refused: the low one must lie below the high one.
  EXPECT_EQ(zorb_fc_enable_gorsi(hw), ZORB_ERR_INVALID_LINK_SETTINGS);
  hw->fc.low_water[0] = 9;
  EXPECT_EQ(zorb_fc_enable_gorsi(hw), 0);
  // Marks are given in KB and shifted to bytes; bit 31 enables them.
  EXPECT_EQ(f.Peek(0x3220), 0x80000000u | 9u << 10);
  EXPECT_EQ(f.Peek(0x3260), 0x80000000u | 10u << 10);
  // Class 1 has no high water mark, so its register is cleared.
  EXPECT_EQ(f.Peek(0x3228), 0u);
  EXPECT_EQ(f.Peek(0x3D00) & 0x18, 0x8u);
  EXPECT_EQ(f.Peek(0x3200), 0x06800680u);
  // The refresh time is half the pause time: 0x680 / 2 = 0x340.
  EXPECT_EQ(f.Peek(0x32A0), 0x340u);
}

TEST_F(TenGorsi, PacketBufferSplit) {
  zorb_hw *hw = Hw(kGenerations[0]);
  sim::nic::Function &f = Model(0);
  zorb_setup_pba_gorsi(hw, 8, 0, ZORB_PBA_STRATEGY_WEIGHTED);
  for (uint32_t i = 0; i < 8; ++i) {
    // Weighted gives four buffers of 80 KB and four of 48 KB, 512 KB together; the equal split
    // below shares the same total as 64 KB each.
    EXPECT_EQ(f.Peek(0x3C00 + 4 * i), i < 4 ? 0x14000u : 0xC000u);
    EXPECT_EQ(f.Peek(0xCC00 + 4 * i), 0xA000u);
  }
  zorb_setup_pba_gorsi(hw, 8, 0, ZORB_PBA_STRATEGY_EQUAL);
  EXPECT_EQ(f.Peek(0x3C00 + 4 * 7), 0x10000u);
}

}  // namespace
