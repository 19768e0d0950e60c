// The hamli generation's reset, start and device operations on its model:
// reset passes and the saved link control, identification falling back to
// the module, EEPROM reads by reach, protected blocks, the shared I2C bus
// and the analog window.
#include <gtest/gtest.h>

#include "adapters/tengig/shared/zorb_hamli.h"
#include "platform/sim/nic/tengig/analog.h"
#include "tenphy_fixture.h"

namespace {

using namespace tenphytest;
using sim::nic::tengig::SetEepromWord;

constexpr uint32_t kCtrl = 0x0;
constexpr uint32_t kAutoc = 0x42A0;

class TenHamli : public Phy {};

// The reset bits the software wrote to the control register.
std::vector<uint64_t> ResetWrites(const std::vector<sim::nic::Traced> &trace) {
  std::vector<uint64_t> bits;
  for (const sim::nic::Traced &t : trace)
    if (t.write && t.offset == kCtrl && (t.value & 0x04000008u) != 0) bits.push_back(t.value & 0x04000008u);
  return bits;
}

TEST_F(TenHamli, ResetPassesAndTheSavedLinkControl) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  hw->mac.flags |= ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
  hw->mac.orig_link_settings_stored = false;
  f.Poke(kAutoc, 0xC000C000u);
  f.StartRecording();
  EXPECT_EQ(zorb_reset_hw_hamli(hw), 0);
  EXPECT_EQ(ResetWrites(f.StopRecording()).size(), 2u);
  EXPECT_EQ(hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED, 0);
  EXPECT_TRUE(hw->mac.orig_link_settings_stored);
  EXPECT_EQ(hw->mac.orig_autoc, 0xC000C000u);
  EXPECT_EQ(hw->mac.num_rar_entries, 128u);  // the SAN address (all ones here) is refused

  // A changed link control comes back at the next reset; the full reset
  // flag uses the link reset and never asks for the link.
  f.Poke(kAutoc, 0x2000);
  hw->force_full_reset = true;
  f.StartRecording();
  EXPECT_EQ(zorb_reset_hw_hamli(hw), 0);
  std::vector<sim::nic::Traced> trace = f.StopRecording();
  EXPECT_EQ(ResetWrites(trace), std::vector<uint64_t>{0x8});
  for (const sim::nic::Traced &t : trace) EXPECT_FALSE(!t.write && t.offset == 0x42A4);
  EXPECT_EQ(f.Peek(kAutoc) & ~0x1000u, 0xC000C000u);
}

TEST_F(TenHamli, IdentificationFallsBackToTheModule) {
  zorb_hw *hw = Hw(kGenerations[1]);
  hw->phy.type = 0;
  EXPECT_EQ(zorb_identify_phy_hamli(hw), 0);  // no PHY on the bus, an own optic in the cage
  EXPECT_EQ(hw->phy.type, (uint32_t)zorb_phy_sfp_own);
  EXPECT_EQ(hw->phy.sfp_type, (uint32_t)zorb_sfp_type_srlr_core0);
  // An unsupported module: -19.
  Bus(1).module[39] = 0x99;
  SetEepromWord(Model(1), 0x2C, 0);
  hw->phy.type = 0;
  EXPECT_EQ(zorb_identify_phy_hamli(hw), ZORB_ERR_SFP_NOT_SUPPORTED);
  // No PHY and no module: type 1, no PHY.
  Bus(1).module[0] = 0x0D;
  hw->phy.type = 0;
  hw->device_id = 0x10F8;  // backplane: no module identification
  EXPECT_EQ(zorb_identify_phy_hamli(hw), 0);
  EXPECT_EQ(hw->phy.type, (uint32_t)zorb_phy_none);
}

TEST_F(TenHamli, EepromReadsUseTheRegisterWithinItsReach) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  hw->eeprom.type = zorb_eeprom_spi;
  hw->eeprom.word_size = 0x8000;
  uint16_t words[2] = {};
  f.StartRecording();
  (void)zorb_read_eeprom_buffer_hamli(hw, 0x3FFE, 2, words);
  std::vector<sim::nic::Traced> inReach = f.StopRecording();
  f.StartRecording();
  (void)zorb_read_eeprom_buffer_hamli(hw, 0x3FFF, 2, words);
  std::vector<sim::nic::Traced> beyond = f.StopRecording();
  auto touches = [](const std::vector<sim::nic::Traced> &trace, uint32_t offset) {
    for (const sim::nic::Traced &t : trace)
      if (t.write && t.offset == offset) return true;
    return false;
  };
  EXPECT_TRUE(touches(inReach, 0x10014));
  EXPECT_FALSE(touches(beyond, 0x10014));
  EXPECT_TRUE(touches(beyond, 0x10010));  // the pins
}

TEST_F(TenHamli, ProtectedBlocksCountTheFirmwareSections) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  SetEepromWord(f, 0x09, 0x100);
  SetEepromWord(f, 0x100, 4);
  SetEepromWord(f, 0x0A, 0x110);
  SetEepromWord(f, 0x110, 4);
  uint16_t count = 0;
  EXPECT_EQ(zorb_get_protected_blocks_hamli(hw, nullptr, &count, 0x200, nullptr, 0), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zorb_get_protected_blocks_hamli(hw, nullptr, nullptr, 0x200, nullptr, 0), ZORB_ERR_INVALID_ARGUMENT);
}

class TenHamliSharedBus : public Phy {
 protected:
  TenHamliSharedBus() : Phy("fault.tengig.i2c_bus_busy = yes\n") {}
};

TEST_F(TenHamliSharedBus, ABusNeverGrantedFailsAndLetsGo) {
  zorb_hw *hw = Hw(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  hw->device_id = 0x1558;
  hw->phy.type = zorb_phy_none;
  EXPECT_EQ(zorb_init_phy_ops_hamli(hw), 0);
  ASSERT_TRUE(hw->phy.qsfp_shared_i2c_bus);
  uint8_t value = 0;
  const uint64_t start = f.NowUs();
  EXPECT_EQ(zorb_read_i2c_eeprom(hw, 0, &value), ZORB_ERR_I2C);
  EXPECT_GE(f.NowUs() - start, 1'000'000u);
  EXPECT_EQ(f.Peek(0x20) & 1u, 0u);
}

TEST_F(TenHamli, TheSharedBusWorksWhenGranted) {
  zorb_hw *hw = Hw(kGenerations[1]);
  hw->device_id = 0x1558;
  hw->phy.type = zorb_phy_none;
  EXPECT_EQ(zorb_init_phy_ops_hamli(hw), 0);
  uint8_t value = 0;
  EXPECT_EQ(zorb_read_i2c_eeprom(hw, 0, &value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(Model(1).Peek(0x20) & 1u, 0u);
  // The analog window of this generation.
  EXPECT_EQ(zorb_write_analog_reg8_hamli(hw, 0x33, 0x5A), 0);
  EXPECT_EQ(zorb_read_analog_reg8_hamli(hw, 0x33, &value), 0);
  EXPECT_EQ(value, 0x5A);
}

}  // namespace
