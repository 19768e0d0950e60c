// The bolsk and cundo generations on their models: the checksum that
// leaves the firmware sections out, the update that commits the shadow RAM
// to flash, the bolsk SW/FW semaphore, the thermal sensor's refusals,
// cundo's DMA coalescing (thresholds and golden traces) and its writes
// through the flash software interface.
#include <gtest/gtest.h>

#include <memory>

#include "adapters/tengig/shared/zorb_bolsk.h"
#include "platform/sim/nic/tengig/shadow.h"
#include "tenphy_fixture.h"

namespace {

using namespace tenphytest;
using sim::nic::tengig::EepromWord;
using sim::nic::tengig::SetEepromWord;
using sim::nic::tengig::ShadowOf;
using testbed::R;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

constexpr uint32_t kEec = 0x10010;
constexpr uint32_t kSwFwSync = 0x10160;

class TenBolsk : public Phy {};

TEST_F(TenBolsk, ChecksumLeavesOutTheFirmwareSectionsAndTheLastWord) {
  sim::nic::Function &f = Model(2);
  auto section = [&f](uint16_t pointer_word, uint16_t at, std::vector<uint16_t> words) {
    SetEepromWord(f, pointer_word, at);
    SetEepromWord(f, at, (uint16_t)words.size());
    for (size_t i = 0; i < words.size(); ++i) SetEepromWord(f, (uint32_t)(at + 1 + i), words[i]);
  };
  section(3, 0x40, {0x1111, 0x2222});
  section(4, 0x50, {0x0100, 0x0200});  // firmware's: not covered
  section(5, 0x60, {0x0400});          // firmware's: not covered
  SetEepromWord(f, 6, 0x1FE);  // its last word would be past the end: left out
  SetEepromWord(f, 0x1FE, 2);
  SetEepromWord(f, 0x1FF, 0x0800);
  zorb_hw *hw = Hw(kGenerations[2]);
  uint16_t sum = 0;
  for (uint32_t w = 0; w < 0x3F; ++w) sum = (uint16_t)(sum + EepromWord(f, w));
  const uint16_t expected = (uint16_t)(0xBABA - sum - 0x3333);
  EXPECT_EQ(zorb_calc_eeprom_checksum_Bolsk(hw), expected);

  // The update writes it and commits the shadow RAM to flash.
  uint16_t computed = 0;
  EXPECT_EQ(hw->eeprom.ops.validate_checksum(hw, &computed), ZORB_ERR_EEPROM_CHECKSUM);
  EXPECT_EQ(computed, expected);
  EXPECT_EQ(hw->eeprom.ops.update_checksum(hw), 0);
  EXPECT_EQ(EepromWord(f, 0x3F), expected);
  EXPECT_EQ(ShadowOf(f).flashUpdates, 1u);
  EXPECT_EQ(ShadowOf(f).flash, sim::nic::tengig::StateOf(f).eeprom);
  EXPECT_EQ(hw->eeprom.ops.validate_checksum(hw, nullptr), 0);
  // Through the layer: the image checks out.
  EXPECT_TRUE(tentest::ChecksumHolds(Open(kGenerations[2])));
}

TEST_F(TenBolsk, TheFirstRevisionCommitsTheSecondSectorToo) {
  zorb_hw *hw = Hw(kGenerations[2]);
  Model(2).SetBits(kEec, 1u << 25);
  hw->revision_id = 1;
  EXPECT_EQ(zorb_update_flash_Bolsk(hw), 0);
  EXPECT_EQ(ShadowOf(Model(2)).flashUpdates, 1u);
  hw->revision_id = 0;
  EXPECT_EQ(zorb_update_flash_Bolsk(hw), 0);
  EXPECT_EQ(ShadowOf(Model(2)).flashUpdates, 3u);
  // An update that never ends: a time-out, and no second request.
  Model(2).ClearBits(kEec, 1u << 26);
  ShadowOf(Model(2)).updating = true;
  EXPECT_EQ(zorb_update_flash_Bolsk(hw), ZORB_ERR_EEPROM);
}

TEST_F(TenBolsk, AResetWhoseFirstPassHangsFailsEvenWhenTheSecondCompletes) {
  zorb_hw *hw = Hw(kGenerations[2]);
  sim::nic::Function &f = Model(2);
  // The device reset of the first pass stays set past the poll.
  sim::nic::Register row = *f.Row(0x0);
  sim::nic::WriteHook inner = row.onWrite;
  auto first = std::make_shared<bool>(true);
  row.onWrite = [inner, first](sim::nic::Function &fn, const sim::nic::Access &a) {
    if (inner) inner(fn, a);
    if ((a.value & (1u << 26)) != 0 && *first) {
      *first = false;
      fn.HoldBits(0x0, 1u << 26, 50000);
    }
  };
  f.Declare({row});
  hw->mac.flags |= ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
  EXPECT_EQ(zorb_reset_hw_Bolsk(hw), ZORB_ERR_RESET_FAILED);
  EXPECT_FALSE(*first);
  EXPECT_EQ(hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED, 0);
  EXPECT_EQ(f.Peek(0x0) & (1u << 26), 0u);
}

TEST_F(TenBolsk, SemaphoreTakesOverFromFirmwareButNotFromSoftware) {
  zorb_hw *hw = Hw(kGenerations[2]);
  sim::nic::Function &f = Model(2);
  // The firmware keeps the EEPROM for the whole wait: software takes over.
  f.Poke(kSwFwSync, ZORB_GSSR_EEP_SM << 5);
  EXPECT_EQ(zorb_acquire_swfw_sync_Bolsk(hw, ZORB_GSSR_EEP_SM), 0);
  EXPECT_NE(f.Peek(kSwFwSync) & ZORB_GSSR_EEP_SM, 0u);
  zorb_release_swfw_sync_Bolsk(hw, ZORB_GSSR_EEP_SM);
  EXPECT_EQ(f.Peek(kSwFwSync) & (ZORB_GSSR_EEP_SM | 0x80000000u), 0u);
  // The software-only resource ignores firmware bits, and fails when another driver holds it.
  f.Poke(kSwFwSync, 0);
  EXPECT_EQ(zorb_acquire_swfw_sync_Bolsk(hw, ZORB_GSSR_SW_MNG_SM), 0);
  EXPECT_EQ(zorb_acquire_swfw_sync_Bolsk(hw, ZORB_GSSR_SW_MNG_SM), ZORB_ERR_SWFW_SYNC);
  // Another driver holds the PHY: refused, and the software bits are dropped.
  f.Poke(kSwFwSync, ZORB_GSSR_PHY0_SM);
  EXPECT_EQ(zorb_acquire_swfw_sync_Bolsk(hw, ZORB_GSSR_PHY0_SM), ZORB_ERR_SWFW_SYNC);
  EXPECT_EQ(f.Peek(kSwFwSync) & 0xF, 0u);
}

TEST_F(TenBolsk, ThermalSensorAnswersOnlyOnTheFirstPortWhenEnabled) {
  zorb_hw *hw = Hw(kGenerations[2]);
  PhyModel &bus = Bus(2);
  bus.address = 0;
  hw->phy.type = zorb_phy_generic;
  hw->mac.thermal_sensor_enabled = false;
  EXPECT_EQ(zorb_get_thermal_sensor_data_Bolsk(hw), ZORB_ERR_FEATURE_NOT_SUPPORTED);
  hw->mac.thermal_sensor_enabled = true;
  SetPhyRegister(Model(2), 30, 0xC421, 0x5A00);
  SetPhyRegister(Model(2), 30, 0xC423, 0x6E00);
  SetPhyRegister(Model(2), 30, 0xC820, 0x3112);
  EXPECT_EQ(zorb_init_thermal_sensor_thresh_Bolsk(hw), 0);
  EXPECT_EQ(hw->mac.thermal_sensors[0].location, 1);
  EXPECT_EQ(hw->mac.thermal_sensors[0].caution_thresh, 0x5A);
  EXPECT_EQ(hw->mac.thermal_sensors[0].max_op_thresh, 0x6E);
  EXPECT_EQ(zorb_get_thermal_sensor_data_Bolsk(hw), 0);
  EXPECT_EQ(hw->mac.thermal_sensors[0].temp, 0x31);
  // The second port: no PHY cycle at all.
  Model(2).SetBits(ZORB_STATUS, ZORB_STATUS_LAN_ID_1);
  uint32_t cycles = bus.mdioCycles;
  EXPECT_EQ(zorb_get_thermal_sensor_data_Bolsk(hw), ZORB_NOT_IMPLEMENTED);
  EXPECT_EQ(bus.mdioCycles, cycles);
}

TEST_F(TenBolsk, CopperMediumAndPhysicalLayers) {
  zorb_hw *hw = Hw(kGenerations[2]);
  Bus(2).address = 3;
  EXPECT_EQ(zorb_get_media_type(hw), (uint32_t)zorb_media_type_copper);
  SetPhyRegister(Model(2), 1, 11, 0x00A4);
  EXPECT_EQ(zorb_get_supported_physical_layer(hw), 0x7u);
  zorb_link_speed speed = 0;
  bool autoneg = false;
  EXPECT_EQ(zorb_get_link_capabilities(hw, &speed, &autoneg), 0);
  EXPECT_EQ(speed, 0xA8u);
  hw->mac.no_phy = true;
  EXPECT_EQ(zorb_get_link_capabilities(hw, &speed, &autoneg), 0);
  EXPECT_EQ(speed, 0x20u);
  EXPECT_FALSE(autoneg);
}

// ------------------------------------------------------------ cundo
constexpr uint32_t kDmacr = 0x2400;
constexpr uint32_t kDmacCtrl = 0x15F20;
uint32_t DmcTh(uint32_t n) { return 0x3300 + 4 * n; }
uint32_t RxPb(uint32_t n) { return 0x3C00 + 4 * n; }

class TenCundo : public Phy {};

TEST_F(TenCundo, CoalescingThresholdsFollowSpeedAndClassCount) {
  zorb_hw *hw = Hw(kGenerations[3]);
  sim::nic::Function &f = Model(3);
  struct Case {
    zorb_link_speed speed;
    uint32_t pbKb[8];
    uint8_t classes;
    uint32_t thresholds[8];
  } cases[] = {
      // 81 KB of headroom at 10 Gb/s: 80 KB leaves none, 160 KB leaves 79.
      {0x80, {80, 160, 160, 0, 0, 0, 0, 0}, 2, {0, 79, 0, 0, 0, 0, 0, 0}},
      {0x20, {80, 160, 10, 9, 0, 0, 0, 0}, 8, {71, 151, 1, 0, 0, 0, 0, 0}},
      {0x08, {2, 1, 0, 0, 0, 0, 0, 0}, 8, {1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    for (uint32_t n = 0; n < 8; ++n) {
      f.Poke(RxPb(n), c.pbKb[n] << 10);
      f.Poke(DmcTh(n), 0xFFFFFE00u | 0x1FF);  // bits above the threshold stay
    }
    hw->mac.dmac.link_speed = c.speed;
    hw->mac.dmac.num_tcs = c.classes;
    EXPECT_EQ(zorb_dmac_config_tcs(hw), 0);
    for (uint32_t n = 0; n < 8; ++n)
      EXPECT_EQ(f.Peek(DmcTh(n)), 0xFFFFFE00u | c.thresholds[n]) << c.speed << " class " << n;
  }
}

TEST_F(TenCundo, CoalescingSetUpGoldenTraces) {
  zorb_hw *hw = Hw(kGenerations[3]);
  sim::nic::Function &f = Model(3);
  // Off: only the enable bit goes.
  f.Poke(kDmacr, 0x80000000u | 0x1F);
  hw->mac.dmac.watchdog_timer = 0;
  f.StartRecording();
  EXPECT_EQ(zorb_dmac_config(hw), 0);
  EXPECT_TRUE(SameTrace({R(kDmacr, 0x8000001F), W(kDmacr, 0x1F)}, f.StopRecording(), &f));

  // 1000 us with FCoE on class 3, one class with a 160 KB buffer at 10 Gb/s.
  f.Poke(kDmacr, 0x0500FFFF);
  f.Poke(kDmacCtrl, 0xFFFFFFFF);
  for (uint32_t n = 0; n < 8; ++n) f.Poke(RxPb(n), n == 0 ? 160u << 10 : 0);
  for (uint32_t n = 0; n < 8; ++n) f.Poke(DmcTh(n), 0);
  hw->mac.dmac = {.watchdog_timer = 1000, .fcoe_en = true, .link_speed = 0x80, .fcoe_tc = 3, .num_tcs = 1};
  f.StartRecording();
  EXPECT_EQ(zorb_dmac_config(hw), 0);
  std::vector<sim::nic::Traced> expected = {W(kDmacr, 0x0500FFFF), W(DmcTh(0), 79)};
  for (uint32_t n = 1; n < 8; ++n) expected.push_back(W(DmcTh(n), 0));
  expected.push_back(W(kDmacCtrl, 0xFFF0000F));
  expected.push_back(W(kDmacr, 0x9508001F));
  EXPECT_TRUE(SameTrace(expected, Writes(f.StopRecording()), &f));

  // An update of the thresholds brackets them with the enable bit.
  f.StartRecording();
  EXPECT_EQ(zorb_dmac_update_tcs(hw), 0);
  std::vector<sim::nic::Traced> update = {W(kDmacr, 0x1508001F), W(DmcTh(0), 79)};
  for (uint32_t n = 1; n < 8; ++n) update.push_back(W(DmcTh(n), 0));
  update.push_back(W(kDmacr, 0x9508001F));
  EXPECT_TRUE(SameTrace(update, Writes(f.StopRecording()), &f));
  // A class past the field's eight sets no high-priority bit (class 8 is
  // not class 0).
  f.Poke(kDmacr, 0x0500FFFF);
  hw->mac.dmac.fcoe_tc = 8;
  EXPECT_EQ(zorb_dmac_config(hw), 0);
  EXPECT_EQ(f.Peek(kDmacr), 0x9500001Fu);
}

TEST_F(TenCundo, WordsGoThroughTheFlashSoftwareInterface) {
  ZYL_ADAPTER *adapter = Open(kGenerations[3]);
  zorb_hw *hw = ZylZorbHw(adapter);
  sim::nic::Function &f = Model(3);
  // The first access settles the parameters, which install the path.
  EXPECT_EQ(zorb_init_eeprom_params(hw), 0);
  EXPECT_EQ(hw->eeprom.ops.write, zorb_write_flsw_Cundo);
  uint16_t words[] = {0xBEEF, 0xCAFE};
  EXPECT_EQ(zorb_write_eeprom_buffer(hw, 0x20, 2, words), 0);
  EXPECT_EQ(EepromWord(f, 0x20), 0xBEEF);
  EXPECT_EQ(EepromWord(f, 0x21), 0xCAFE);
  std::vector<std::pair<uint32_t, uint16_t>> flsw = {{0x20, 0xBEEF}, {0x21, 0xCAFE}};
  EXPECT_EQ(ShadowOf(f).flswWords, flsw);
  // The checksum update writes its word the same way and commits to flash.
  EXPECT_EQ(hw->eeprom.ops.update_checksum(hw), 0);
  EXPECT_EQ(ShadowOf(f).flswWords.back().first, 0x3Fu);
  EXPECT_EQ(ShadowOf(f).flashUpdates, 1u);
  EXPECT_EQ(hw->eeprom.ops.validate_checksum(hw, nullptr), 0);

  // A count of 0 and a range past the end touch nothing.
  f.StartRecording();
  EXPECT_EQ(zorb_write_eeprom_buffer_flsw_generic(hw, 0, 0, words), ZORB_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorb_write_eeprom_buffer_flsw_generic(hw, 511, 2, words), ZORB_ERR_EEPROM);
  EXPECT_TRUE(Writes(f.StopRecording()).empty());
  EXPECT_EQ(zorb_flsw_set_length(hw, 4096), ZORB_ERR_PARAM);
  EXPECT_EQ(zorb_flsw_issue_command(hw, 0x10000000, 0), ZORB_ERR_PARAM);
  EXPECT_EQ(zorb_flsw_issue_command(hw, 0x01000000, 0x1000000), ZORB_ERR_PARAM);
  ShadowOf(f).flswRefuse = true;
  EXPECT_EQ(zorb_write_flsw_word(hw, 0x22, 1), ZORB_ERR_EEPROM_PROTECTED_REGION);
}

class TenCundoWithoutFlsw : public Phy {
 protected:
  TenCundoWithoutFlsw() : Phy("tengig.flash_software_writes = no\n") {}
};

TEST_F(TenCundoWithoutFlsw, TheBolskWritesStay) {
  zorb_hw *hw = Hw(kGenerations[3]);
  EXPECT_EQ(zorb_init_eeprom_params(hw), 0);
  EXPECT_EQ(zorb_write_eeprom(hw, 0x20, 0x1234), 0);
  EXPECT_EQ(hw->eeprom.ops.write, zorb_write_eewr_Bolsk);
  EXPECT_EQ(hw->eeprom.ops.update_checksum, zorb_update_eeprom_checksum_Bolsk);
  EXPECT_EQ(EepromWord(Model(3), 0x20), 0x1234);
  EXPECT_TRUE(ShadowOf(Model(3)).flswWords.empty());
}

}  // namespace
