// The first PCI generations against the model: media by device id, the
// two reset paths, the PHY adjustments from the NVM and the second port's
// station address.
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
using testbed::W;
namespace gb = sim::nic::gigabit;

constexpr uint16_t kTirvo = 0x100E;  // type 4
constexpr uint16_t kJorva = 0x1010;  // type 7
const char *const kBoard = "gigabit.eeprom = microwire8\n";

// The checks here don't stop the test, so the pointer comes back even after a failed set-up. It
// comes from the adapter passed in, which each test keeps alive for as long as it uses the
// pointer.
quon_hw *Ready(Adapter &a) {
  EXPECT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  EXPECT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
  return hw;
}

// A failed read is reported and then yields 0, because the value starts at 0 and is returned
// either way.
uint16_t Phy(quon_hw *hw, uint32_t reg) {
  uint16_t v = 0;
  EXPECT_EQ(quon_read_phy_reg(hw, reg, &v), QUON_SUCCESS);
  return v;
}

TEST(GigoldTirvo, MediaAndNvmGeometry) {
  Adapter a(kBoard, kTirvo);
  quon_hw *hw = Ready(a);
  EXPECT_EQ(hw->nvm.type, quon_nvm_eeprom_microwire);
  EXPECT_EQ(hw->phy.type, (uint32_t)quon_phy_m88);
  // The override has to be in place before the parameters are worked out again. The large part
  // then has 256 words, which is what 8 address bits can reach.
  hw->nvm.size_override = quon_nvm_override_microwire_large;
  quon_init_nvm_params_tirvo(hw);
  EXPECT_EQ(hw->nvm.word_size, 256);
  EXPECT_EQ(hw->nvm.address_bits, 8);
  struct Case {
    uint16_t device;
    quon_media_type media;
    int32_t (*check)(quon_hw *);
  } cases[] = {{0x1027, quon_media_type_fiber, quon_check_for_fiber_link_generic},
               {0x107B, quon_media_type_internal_serdes, quon_check_for_serdes_link_generic},
               {0x100E, quon_media_type_copper, quon_check_for_copper_link_generic}};
  // One adapter serves all three cases: rewriting the device id and repeating the MAC set-up must
  // replace both the media type and the link check left by the case before.
  for (const Case &c : cases) {
    hw->device_id = c.device;
    quon_init_mac_params_tirvo(hw);
    EXPECT_EQ(hw->phy.media_type, c.media) << std::hex << c.device;
    EXPECT_EQ(hw->mac.ops.check_for_link, c.check) << std::hex << c.device;
  }
}

TEST(GigoldTirvo, ResetPaths) {
  Adapter a(kBoard, kJorva);
  quon_hw *hw = Ready(a);
  // A bit already set in device control must survive the reset write: 0x40 with bit 26 added gives
  // the 0x04000040 expected below.
  a.f().Poke(QUON_CTRL, 0x40);
  a.f().StartRecording();
  ASSERT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  // Type 7: through the I/O window to device control.
  auto writes = testbed::Writes(a.f().StopRecording());
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(writes[3].offset, QUON_CTRL);
  EXPECT_EQ(writes[3].value, 0x04000040u);
  // Changing the type on the live structure selects the other reset path. Device control is seeded
  // again so that the expected value doesn't depend on what the first reset left there.
  hw->mac.type = quon_tirvo_e;
  a.f().Poke(QUON_CTRL, 0x40);
  a.f().Poke(QUON_MANC, 0x2001);
  a.f().StartRecording();
  ASSERT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  EXPECT_TRUE(testbed::SameTrace({W(0x000D8, 0xFFFFFFFF), W(0x00100, 0), W(0x00400, 8), W(0x00004, 0x04000040),
                                  W(0x05820, 0x1), W(0x000D8, 0xFFFFFFFF)},
                                 testbed::Writes(a.f().StopRecording())));
}

TEST(GigoldTirvo, PhyAdjustmentsFromTheNvm) {
  Adapter a(kBoard, kTirvo);
  quon_hw *hw = Ready(a);
  // SerDes amplitude on type 8 internal SerDes.
  hw->mac.type = quon_tirvo_e;
  // The board is a copper one, so both the type and the media are set by hand to meet the
  // conditions of the amplitude step.
  hw->phy.media_type = quon_media_type_internal_serdes;
  // Only the low bits of the word reach PHY register 26: 0x0035 becomes 0x0005.
  gb::SetEepromWord(a.model().eeprom, 0x06, 0x0035);
  EXPECT_EQ(quon_adjust_serdes_amplitude_tirvo(hw), QUON_SUCCESS);
  EXPECT_EQ(Phy(hw, 26), 0x0005);
  // A word of 0xFFFF means nothing was programmed, so the register must be left alone. The 0x00AA
  // written beforehand would show any stray write.
  gb::SetEepromWord(a.model().eeprom, 0x06, 0xFFFF);
  quon_write_phy_reg(hw, 26, 0x00AA);
  EXPECT_EQ(quon_adjust_serdes_amplitude_tirvo(hw), QUON_SUCCESS);
  EXPECT_EQ(Phy(hw, 26), 0x00AA);
  // VCO speed: page 5 bit 8 cleared, page 4 bit 11 set, the page put back.
  quon_write_phy_reg(hw, 29, 0x0003);
  quon_write_phy_reg(hw, 30, 0xFFFF);
  EXPECT_EQ(quon_set_vco_speed_tirvo(hw), QUON_SUCCESS);
  EXPECT_EQ(Phy(hw, 29), 0x0003);
  EXPECT_EQ(Phy(hw, 30), 0xFEFF);  // the model's pages share one data register
  // PHY mode on type 6 only with bit 15 of word 7.
  hw->mac.type = quon_tirvo_c;
  // Bit 15 asks for the mode, but 0xFFFF has it set and is still ignored as an unprogrammed word.
  // So 0x7FFF and 0xFFFF write nothing, and 0x8000 does.
  struct Case {
    uint16_t word;
    bool written;
  } cases[] = {{0x7FFF, false}, {0xFFFF, false}, {0x8000, true}};
  for (const Case &c : cases) {
    // Both registers are zeroed and the blocked flag is set before each case, so neither result
    // can be left over from the previous one. The flag is cleared only when the mode was written.
    quon_write_phy_reg(hw, 29, 0);
    quon_write_phy_reg(hw, 30, 0);
    hw->phy.reset_blocked = true;
    gb::SetEepromWord(a.model().eeprom, 0x07, c.word);
    EXPECT_EQ(quon_set_phy_mode_tirvo(hw), QUON_SUCCESS);
    EXPECT_EQ(Phy(hw, 29), c.written ? 0x000B : 0) << c.word;
    EXPECT_EQ(Phy(hw, 30), c.written ? 0x8104 : 0) << c.word;
    EXPECT_EQ(hw->phy.reset_blocked, !c.written) << c.word;
  }
}

TEST(GigoldTirvo, SecondPortAnswersToTheNextAddress) {
  Adapter a(kBoard, kTirvo);
  quon_hw *hw = Ready(a);
  // Each word holds two address bytes, low byte first, so 0x0201 gives 1 then 2. The three words
  // spell 1, 2, 3, 4, 5, 6.
  gb::SetEepromWord(a.model().eeprom, 0, 0x0201);
  gb::SetEepromWord(a.model().eeprom, 1, 0x0403);
  gb::SetEepromWord(a.model().eeprom, 2, 0x0605);
  hw->bus.func = 1;
  ASSERT_EQ(quon_read_mac_addr(hw), QUON_SUCCESS);
  const uint8_t want[6] = {1, 2, 3, 4, 5, 7};
  EXPECT_EQ(memcmp(hw->mac.addr, want, 6), 0);
  // Reading again as function 0 must give the stored 6, which shows that the second port's 7 is
  // worked out on each read and never written back.
  hw->bus.func = 0;
  ASSERT_EQ(quon_read_mac_addr(hw), QUON_SUCCESS);
  EXPECT_EQ(hw->mac.addr[5], 6);
}

TEST(GigoldTirvo, InitialisationOnTypeSixSkipsTheEarlySteps) {
  Adapter a(kBoard, kTirvo);
  quon_hw *hw = Ready(a);
  hw->mac.type = quon_tirvo_c;
  // The value is a marker: type 6 must leave this register as it is, while the other type, run on
  // the same adapter, writes it to 0.
  a.f().Poke(0x00038, 0x1234);
  hw->fc.wanted_mode = quon_fc_full;
  (void)quon_init_hw(hw);
  EXPECT_EQ(a.f().Peek(0x00038), 0x1234u);
  EXPECT_EQ(a.f().Peek(0x03828), 0x01010000u);
  hw->mac.type = quon_tirvo_a;
  (void)quon_init_hw(hw);
  EXPECT_EQ(a.f().Peek(0x00038), 0u);
}

// The older generations keep the PHY powered while manageability uses it:
// by the manageability control register on the PCI generations, by the
// manageability mode on the client ones.
TEST(GigoldTirvo, PhyPowerDownWaitsForManageability) {
  struct Case {
    uint16_t device;
    const char *ini;
    bool manageability;
    bool down;
  } cases[] = {
      {kTirvo, kBoard, false, true},
      {kTirvo, kBoard, true, false},
      {0x1076, "gigabit.phy_id = 0x02A80380\n", false, true},
      {0x1076, "gigabit.phy_id = 0x02A80380\n", true, false},
      {0x105E, "", false, true},
      {0x105E, "", true, false},
  };
  for (const Case &c : cases) {
    Adapter a(c.ini, c.device);
    quon_hw *hw = Ready(a);
    // The client generation is asked through a replaceable function pointer, the others through a
    // register, so each needs its own way of faking manageability.
    bool client = c.device == 0x105E;
    if (client)
      hw->mac.ops.check_mng_mode = c.manageability ? [](quon_hw *) { return true; } : [](quon_hw *) { return false; };
    else
      a.f().Poke(QUON_MANC, c.manageability ? 1u : 0u);
    // 0x1140 has bit 11, the power-down bit, clear. If it reads as set afterwards, the power-down
    // call did it.
    ASSERT_EQ(quon_write_phy_reg(hw, 0, 0x1140), QUON_SUCCESS);
    quon_power_down_phy(hw);
    EXPECT_EQ((Phy(hw, 0) & 0x0800) != 0, c.down) << std::hex << c.device << " " << c.manageability;
  }
}

}  // namespace
