// The second PCI generation against the model: the PHY init script and
// reset (golden traces), the cable-length estimate, low-power link-up,
// the DSP undo on link loss and the kept work-arounds.
#include "adapters/gigabit/shared/quon_old.h"
#include "gig_fixture.h"
#include "gigold_trace.h"

namespace {

using gigtest::Adapter;
using testbed::W;
namespace gb = sim::nic::gigabit;

constexpr uint16_t kBemla = 0x1076;  // type 10
const char *const kBoard = "gigabit.phy_id = 0x02A80380\n";

using gigold::Frames;
using gigold::MdicWrites;

// EXPECT is used here because the ASSERT macros return without a value and cannot stand in a
// function that returns a pointer. A failed setup is therefore reported, but the calling test
// carries on.
quon_hw *Ready(Adapter &a) {
  EXPECT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  EXPECT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
  return hw;
}

// The management frames a list of PHY register writes makes, after the
// read of the script guard: registers above 15 are reached through the
// page select (31) first.
Frames Expected(const Frames &writes) {
  // Reading the guard 0x2F5B leaves one write in the trace, its page select; the read frame itself
  // is not a write. After that {0x1F73, 0x0099} becomes {31, 0x1F73}, {0x13, 0x0099}, because
  // 0x1F73 & 0x1F is 0x13, while {0, 0x0140} stays a single frame.
  Frames out = {{31, 0x2F5B}};
  for (auto [reg, value] : writes) {
    if (reg > 15) out.push_back({31, reg});
    out.push_back({reg & 0x1F, value});
  }
  return out;
}


TEST(GigoldBemla, InitScriptPerType) {
  Adapter a(kBoard, kBemla);
  quon_hw *hw = Ready(a);
  quon_init_script_state_bemla(hw, true);
  // The guard register starts at 7, so the final {0x2F5B, 7} in the trace is the value read at the
  // start being written back after the script had set it to 3.
  ASSERT_EQ(quon_write_phy_reg(hw, 0x2F5B, 0x0007), QUON_SUCCESS);
  a.f().StartRecording();
  EXPECT_EQ(quon_phy_init_script_bemla(hw), QUON_SUCCESS);
  EXPECT_EQ(MdicWrites(a.f().StopRecording()),
            Expected({{0x2F5B, 3}, {0, 0x0140}, {0x1F73, 0x0099}, {0, 0x3300}, {0x2F5B, 7}}));

  // Only the driver's idea of the MAC type changes; the model stays the same device. The guard and
  // the two writes to register 0 frame both scripts, and the type decides what is written between
  // them.
  hw->mac.type = quon_bemla_a;
  a.f().StartRecording();
  EXPECT_EQ(quon_phy_init_script_bemla(hw), QUON_SUCCESS);
  EXPECT_EQ(MdicWrites(a.f().StopRecording()),
            Expected({{0x2F5B, 3}, {0, 0x0140}, {0x1F95, 0x0001}, {0x1F71, 0xBD21}, {0x1F79, 0x0018},
                      {0x1F30, 0x1600}, {0x1F31, 0x0014}, {0x1F32, 0x161C}, {0x1F94, 0x0003}, {0x1F96, 0x003F},
                      {0x2010, 0x0008}, {0, 0x3300}, {0x2F5B, 7}}));

  // Switched off: nothing reaches the PHY.
  quon_init_script_state_bemla(hw, false);
  a.f().StartRecording();
  EXPECT_EQ(quon_phy_init_script_bemla(hw), QUON_SUCCESS);
  // Not even the page select for the guard read may appear, so the switch has to be tested before
  // the first PHY access.
  EXPECT_TRUE(MdicWrites(a.f().StopRecording()).empty());
}

TEST(GigoldBemla, ResetWritesInOrder) {
  Adapter a(kBoard, kBemla);
  quon_hw *hw = Ready(a);
  // The seeded bits show which writes are read-modify-write. CTRL 0x40 must come back as
  // 0x04000040, with only bit 26 added, and MANC 0x2001 as 0x00000001, with only bit 13 removed.
  a.f().Poke(QUON_CTRL, 0x00000040);
  a.f().Poke(QUON_MANC, 0x00002001);
  a.f().StartRecording();
  EXPECT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  EXPECT_TRUE(testbed::SameTrace({W(0x000D8, 0xFFFFFFFF), W(0x00100, 0), W(0x00400, 8), W(0x00000, 0x04000040),
                                  W(0x05820, 0x00000001), W(0x000D8, 0xFFFFFFFF)},
                                 testbed::Writes(a.f().StopRecording())));
  // The early types reset their PHY first and set the LEDs after the script.
  hw->mac.type = quon_bemla_c;
  a.f().Poke(QUON_CTRL, 0x00000040);
  // All ones make the cleared bits visible: the expected 0xFFFFF3FF has lost bits 10 and 11 and
  // kept the rest.
  a.f().Poke(QUON_LEDCTL, 0xFFFFFFFF);
  a.f().StartRecording();
  EXPECT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  std::vector<sim::nic::Traced> writes;
  // On this type the reset also talks to the PHY, so the MDIO frames are filtered out and the
  // trace compares only the MAC registers. The PHY reset, bit 31 of CTRL, must come before the MAC
  // reset, bit 26.
  for (const auto &t : testbed::Writes(a.f().StopRecording()))
    if (t.offset != gb::kMdic) writes.push_back(t);
  EXPECT_TRUE(testbed::SameTrace({W(0x000D8, 0xFFFFFFFF), W(0x00100, 0), W(0x00400, 8), W(0x00000, 0x80000040),
                                  W(0x00000, 0x04000040), W(0x05820, 0x00000001), W(0x00E00, 0xFFFFF3FF),
                                  W(0x000D8, 0xFFFFFFFF)},
                                 writes));
}

TEST(GigoldBemla, CableLengthFromTheAgcChannels) {
  // The table index of a channel is its register value shifted right by 7. The bounds lie 10
  // either side of the average: 60 gives 50 to 70. 0x0800 is index 16, whose bounds are 0 to 15
  // because the lower one stops at 0, and the length is the midpoint, 15 / 2 = 7. Index 127 and
  // index 0, which is what 0x007F gives, make the whole estimate fail.
  struct Case {
    uint16_t agc[4];
    int32_t status;
    uint16_t min, max, length;
  } cases[] = {
      {{0x0800, 0x0800, 0x0800, 0x0800}, QUON_SUCCESS, 0, 15, 7},
      {{60 << 7, 60 << 7, 60 << 7, 60 << 7}, QUON_SUCCESS, 50, 70, 60},
      {{10 << 7, 60 << 7, 60 << 7, 60 << 7}, QUON_SUCCESS, 50, 70, 60},  // the short channel is left out
      {{127 << 7, 60 << 7, 60 << 7, 60 << 7}, QUON_ERR_PHY, 1, 2, 3},
      {{60 << 7, 60 << 7, 0x007F, 60 << 7}, QUON_ERR_PHY, 1, 2, 3},
  };
  Adapter a(kBoard, kBemla);
  quon_hw *hw = Ready(a);
  const uint32_t regs[] = {0x1172, 0x1272, 0x1472, 0x1872};
  for (const Case &c : cases) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(quon_write_phy_reg(hw, regs[i], c.agc[i]), QUON_SUCCESS);
    // The values 1, 2 and 3 match no successful result, so finding them afterwards proves that a
    // failed estimate changes none of the three fields.
    hw->phy.cable_length_min = 1, hw->phy.cable_length_max = 2, hw->phy.cable_length = 3;
    EXPECT_EQ(quon_get_cable_length(hw), c.status) << c.agc[0];
    EXPECT_EQ(hw->phy.cable_length_min, c.min) << c.agc[0];
    EXPECT_EQ(hw->phy.cable_length_max, c.max) << c.agc[0];
    EXPECT_EQ(hw->phy.cable_length, c.length) << c.agc[0];
  }
  // The lookup alone accepts 0 and 127 and returns a length for both; rejecting such channels is
  // the job of quon_get_cable_length.
  EXPECT_EQ(quon_cable_length_bemla(0), 5);
  EXPECT_EQ(quon_cable_length_bemla(17), 10);
  EXPECT_EQ(quon_cable_length_bemla(99), 100);
  EXPECT_EQ(quon_cable_length_bemla(127), 120);
}

TEST(GigoldBemla, LowPowerLinkUpInD3OnTheLateTypes) {
  Adapter a(kBoard, kBemla);
  quon_hw *hw = Ready(a);
  ASSERT_EQ(quon_write_phy_reg(hw, 16, 0x00FF), QUON_SUCCESS);
  ASSERT_EQ(quon_write_phy_reg(hw, 20, 0x0000), QUON_SUCCESS);
  hw->phy.autoneg_advertised = 0x2F;
  // Switching on sets bit 4 of register 20 and clears bit 7 of register 16 (0x00FF becomes
  // 0x007F). The other seeded bits must survive.
  ASSERT_EQ(quon_set_d3_lplu_state(hw, true), QUON_SUCCESS);
  uint16_t v20 = 0, v16 = 0;
  quon_read_phy_reg(hw, 20, &v20);
  quon_read_phy_reg(hw, 16, &v16);
  EXPECT_EQ(v20, 0x0010);
  EXPECT_EQ(v16, 0x007F);
  // With this setting at 1, switching off sets bit 7 of register 16 again, so both registers end
  // at their starting values.
  hw->phy.downshift_setting = 1;
  ASSERT_EQ(quon_set_d3_lplu_state(hw, false), QUON_SUCCESS);
  quon_read_phy_reg(hw, 20, &v20);
  quon_read_phy_reg(hw, 16, &v16);
  EXPECT_EQ(v20, 0);
  EXPECT_EQ(v16, 0x00FF);
}

TEST(GigoldBemla, LinkLossUndoesTheDspAdjustment) {
  Adapter a(kBoard, kBemla);
  quon_hw *hw = Ready(a);
  const uint32_t dsp[] = {0x1171, 0x1271, 0x1471, 0x1871};
  for (uint32_t reg : dsp) ASSERT_EQ(quon_write_phy_reg(hw, reg, 0x4123), QUON_SUCCESS);
  // The state must be applied before the call, since the link-loss path is tested as the undoing
  // of an earlier adjustment. The same variable then receives the new state.
  uint32_t state = quon_dsp_applied;
  quon_set_dsp_config_bemla(hw, state);
  ASSERT_EQ(quon_config_dsp_after_link_change_bemla(hw, false), QUON_SUCCESS);
  quon_get_dsp_config_bemla(hw, &state);
  EXPECT_EQ(state, (uint32_t)quon_dsp_armed);
  for (uint32_t reg : dsp) {
    uint16_t value = 0;
    quon_read_phy_reg(hw, reg, &value);
    // Only the top two bits move, from 01 to 10; the low 14 bits (0x0123) are kept.
    EXPECT_EQ(value, 0x8123) << std::hex << reg;
  }
}

TEST(GigoldBemla, KeptWorkarounds) {
  Adapter a(kBoard, kBemla);
  quon_hw *hw = Ready(a);
  quon_bemla_family *family = quon_bemla_of(hw);
  // The TTL work-around belongs to the early types only.
  quon_set_ttl_workaround_state_bemla(hw, true);
  a.f().StartRecording();
  EXPECT_EQ(quon_vrek_ttl_workaround_kesma(hw), QUON_SUCCESS);
  EXPECT_TRUE(MdicWrites(a.f().StopRecording()).empty());

  // The FIFO work-around belongs to type 11.
  hw->mac.type = quon_bemla_c;
  // A packet of 1000 bytes counts as 1024, because space is taken in steps of 32. Starting at
  // 0x1000 it ends at 0x1400, below the limit 0x2000 + 992 = 0x23E0. Starting at 0x1FF0 it ends at
  // 0x23F0 and needs the FIFO reset first.
  family->tx_fifo_size = 0x2000;
  family->tx_fifo_start = 0x100;
  family->tx_fifo_head = 0x1000;
  EXPECT_EQ(quon_fifo_workaround_kesma(hw, 1000), QUON_SUCCESS);  // 0x1000 + 1024 < 0x2000 + 992
  EXPECT_EQ(family->tx_fifo_head, 0x1000u);
  family->tx_fifo_head = 0x1FF0;  // 0x1FF0 + 1024 reaches 0x2000 + 992
  a.f().Poke(0x03818, 5);  // descriptors still queued
  EXPECT_EQ(quon_fifo_workaround_kesma(hw, 1000), QUON_ERR_FIFO);
  // With descriptors queued the call must fail before it touches the FIFO pointers, as moving them
  // would disturb packets still on their way out.
  EXPECT_EQ(a.f().Peek(0x03410), 0u);
  a.f().Poke(0x03818, 0);
  a.f().Poke(0x00400, 0x2);
  EXPECT_EQ(quon_fifo_workaround_kesma(hw, 1000), QUON_SUCCESS);
  // Once the queue is empty, all four pointer registers go back to tx_fifo_start. The driver's own
  // tx_fifo_head is relative to that start and so returns to 0, not 0x100.
  for (uint32_t reg : {0x03410u, 0x03418u, 0x03420u, 0x03428u}) EXPECT_EQ(a.f().Peek(reg), 0x100u);
  EXPECT_EQ(a.f().Peek(0x00400), 0x2u) << "transmitter back on";
  EXPECT_EQ(family->tx_fifo_head, 0u);
  family->tx_fifo_head = 0x2000 - 0x20;
  quon_update_tx_fifo_head_kesma(hw, 1);  // adds 0x20: equal to the size stays
  EXPECT_EQ(family->tx_fifo_head, 0x2000u);
  // The head now passes the size: 0x2000 + 0x20 wraps to 0x20. Only a value above the size wraps,
  // which is why the step before could stay at 0x2000.
  quon_update_tx_fifo_head_kesma(hw, 1);
  EXPECT_EQ(family->tx_fifo_head, 0x20u);
}

TEST(GigoldBemla, NvmOverrideWins) {
  Adapter a(kBoard, kBemla);
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  // The override is read when the parameters are initialised, so it has to be set before each
  // call. The second call must replace all that the first one stored.
  hw->nvm.size_override = quon_nvm_override_microwire_large;
  ASSERT_EQ(quon_init_nvm_params_bemla(hw), QUON_SUCCESS);
  EXPECT_EQ(hw->nvm.type, quon_nvm_eeprom_microwire);
  EXPECT_EQ(hw->nvm.address_bits, 8);
  EXPECT_EQ(hw->nvm.word_size, 256);
  hw->nvm.size_override = quon_nvm_override_spi_large;
  ASSERT_EQ(quon_init_nvm_params_bemla(hw), QUON_SUCCESS);
  EXPECT_EQ(hw->nvm.type, quon_nvm_eeprom_spi);
  EXPECT_EQ(hw->nvm.address_bits, 16);
  // The override fixes the type and the address width only. The SPI size does not follow from the
  // 16 address bits.
  EXPECT_EQ(hw->nvm.word_size, 64);  // size word 0x12 is blank in the factory image
}

TEST(GigoldBemla, GigabitLinkUpAdjustsTheDspForLongCablesAndTheFfeForIdleErrors) {
  Adapter a(kBoard, kBemla);
  quon_hw *hw = Ready(a);
  ZylDelayMilliseconds(400);  // the link comes up at 1000 full
  const uint32_t agc[] = {0x1172, 0x1272, 0x1472, 0x1872}, dsp[] = {0x1171, 0x1271, 0x1471, 0x1871};
  auto cable = [&](uint16_t value) {
    for (uint32_t reg : agc) ASSERT_EQ(quon_write_phy_reg(hw, reg, value), QUON_SUCCESS);
  };
  // This helper returns a value, so it can only use EXPECT; after a failed read it returns the
  // value's initial 0.
  auto phy = [&](uint32_t reg) {
    uint16_t value = 0;
    EXPECT_EQ(quon_read_phy_reg(hw, reg, &value), QUON_SUCCESS);
    return value;
  };
  // Both top bits are set so that their clearing shows: 0xC123 must become 0x0123. The adjustment
  // also needs the armed state set below.
  for (uint32_t reg : dsp) ASSERT_EQ(quon_write_phy_reg(hw, reg, 0xC123), QUON_SUCCESS);
  ASSERT_EQ(quon_write_phy_reg(hw, 0x1F35, 0x002A), QUON_SUCCESS);
  quon_set_dsp_config_bemla(hw, quon_dsp_armed);

  // 60 m: the DSP bits go, the FFE stays.
  cable(60 << 7);
  ASSERT_EQ(quon_config_dsp_after_link_change_bemla(hw, true), QUON_SUCCESS);
  for (uint32_t reg : dsp) EXPECT_EQ(phy(reg), 0x0123) << std::hex << reg;
  uint32_t state = 0;
  quon_get_dsp_config_bemla(hw, &state);
  EXPECT_EQ(state, (uint32_t)quon_dsp_applied);
  EXPECT_EQ(phy(0x1F35), 0x002A);

  // A short cable without idle errors leaves the FFE alone; with them it is applied.
  cable(0x0800);
  ASSERT_EQ(quon_config_dsp_after_link_change_bemla(hw, true), QUON_SUCCESS);
  EXPECT_EQ(phy(0x1F35), 0x002A);
  // The count is placed straight into the model's register, because a write through the driver
  // would not act as errors seen by the PHY. The OR keeps the other status bits.
  gb::PhyOf(a.f()).regs[10] |= 3;  // idle errors counted by the PHY
  ASSERT_EQ(quon_config_dsp_after_link_change_bemla(hw, true), QUON_SUCCESS);
  EXPECT_EQ(phy(0x1F35), 0x0069);
  quon_get_ffe_config_bemla(hw, &state);
  EXPECT_EQ(state, (uint32_t)quon_ffe_applied);

  // An estimate that fails (a channel reads 127) keeps the last one, 60 m, and the DSP step runs on it.
  for (uint32_t reg : dsp) ASSERT_EQ(quon_write_phy_reg(hw, reg, 0xC123), QUON_SUCCESS);
  cable(60 << 7);
  ASSERT_EQ(quon_get_cable_length(hw), QUON_SUCCESS);
  quon_set_dsp_config_bemla(hw, quon_dsp_armed);
  cable(127 << 7);
  ASSERT_EQ(quon_config_dsp_after_link_change_bemla(hw, true), QUON_SUCCESS);
  EXPECT_EQ(hw->phy.cable_length, 60);
  for (uint32_t reg : dsp) EXPECT_EQ(phy(reg), 0x0123) << std::hex << reg;
}

TEST(GigoldBemla, TtlWorkaroundAlternatesWhileTheLinkIsDown) {
  Adapter a("gigabit.phy_id = 0x02A80380\ngigabit.partner = 0\n", kBemla);
  quon_hw *hw = Ready(a);
  hw->mac.type = quon_bemla_a;
  quon_set_ttl_workaround_state_bemla(hw, true);
  ASSERT_EQ(quon_write_phy_reg(hw, 6, 0x0010), QUON_SUCCESS);
  std::vector<uint16_t> written;
  for (int i = 0; i < 12; ++i) {
    // The marker 0x5555 is written before each call, so a call that skipped the register would
    // show up in the list.
    ASSERT_EQ(quon_write_phy_reg(hw, 0x1F33, 0x5555), QUON_SUCCESS);
    ASSERT_EQ(quon_vrek_ttl_workaround_kesma(hw), QUON_SUCCESS);
    uint16_t value = 0;
    quon_read_phy_reg(hw, 0x1F33, &value);
    written.push_back(value);
  }
  // Ten calls alternate between 2 and 0, then the order is reversed: the eleventh writes 0 again
  // and the twelfth 2.
  EXPECT_EQ(written, (std::vector<uint16_t>{2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 0, 2}));
  // The link comes back: the register is cleared once.
  gb::PhyOf(a.f()).partner = 0x2F;
  // Changing the partner alone brings no link. This write restarts autonegotiation (bits 12 and
  // 9), and the delay gives the model time to finish it.
  ASSERT_EQ(quon_write_phy_reg(hw, 0, 0x3300), QUON_SUCCESS);
  ZylDelayMilliseconds(400);
  ASSERT_EQ(quon_write_phy_reg(hw, 0x1F33, 0x5555), QUON_SUCCESS);
  ASSERT_EQ(quon_vrek_ttl_workaround_kesma(hw), QUON_SUCCESS);
  uint16_t value = 1;
  quon_read_phy_reg(hw, 0x1F33, &value);
  EXPECT_EQ(value, 0);
  // The driver remembers that it has cleared the register, so a second call with the link up makes
  // no PHY write.
  a.f().StartRecording();
  ASSERT_EQ(quon_vrek_ttl_workaround_kesma(hw), QUON_SUCCESS);
  EXPECT_TRUE(MdicWrites(a.f().StopRecording()).empty()) << "nothing more to undo";
}

}  // namespace
