// The 10-gigabit link modes by name, overheating, manageability, thermal
// data and firmware status, on the register models.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "platform/sim/nic/tengig/flash.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;

class TenModes : public tentest::Board {
 protected:
  sim::nic::Function &F(int g) { return Model(kGenerations[g]); }
};

TEST_F(TenModes, EverySupportedModeRoundTripsAndHasItsName) {
  for (int g : {0, 1}) {
    ZYL_ADAPTER *a = Open(kGenerations[g]);
    // The list is handed over to a capacity of exactly its count.
    uint32_t codes[32] = {}, count = 0;
    ASSERT_EQ(ZylGetSupportedLinkModes(a, nullptr, &count), 0xC86A0002u);
    EXPECT_EQ(count, g == 0 ? 8u : 15u);
    ASSERT_EQ(ZylGetSupportedLinkModes(a, codes, &count), 0u);
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_EQ(ZylSetLinkMode(a, codes[i]), 0u) << kGenerations[g].name << " " << codes[i];
      EXPECT_EQ(ZylGetLinkMode(a), codes[i]) << kGenerations[g].name;
      EXPECT_TRUE(F(g).Peek(0x42A0) & (1u << 12));  // every set restarts the link
      EXPECT_NE(ZylGetCustomStatusText(codes[i]), nullptr);
    }
  }
  EXPECT_STREQ(ZylGetCustomStatusText(16), "SFI 10gb Serial No Backplane AN");
  EXPECT_STREQ(ZylGetCustomStatusText(9), "KX/KX4 1g/10g with Clause 37 1gb AN ");
}

TEST_F(TenModes, SettingWritesTheFieldsOfTheMode) {
  ZYL_ADAPTER *hamli = Open(kGenerations[1]);
  F(1).Poke(0x42A0, 0x00000000);
  ASSERT_EQ(ZylSetLinkMode(hamli, 16), 0u);
  EXPECT_EQ(F(1).Peek(0x42A8) & 0x30000, 0x20000u);
  EXPECT_EQ(F(1).Peek(0x42A0) & 0xF000, 0x6000u | 0x1000u);
  // Gorsi has no second link control.
  ZYL_ADAPTER *gorsi = Open(kGenerations[0]);
  F(0).StartRecording();
  ASSERT_EQ(ZylSetLinkMode(gorsi, 13), 0u);
  for (const auto &t : F(0).StopRecording()) EXPECT_FALSE(t.write && t.offset == 0x42A8);
  // Reading decodes what the registers hold.
  F(1).Poke(0x42A0, 0x2100);
  EXPECT_EQ(ZylGetLinkMode(hamli), 7u);
  F(1).Poke(0x42A0, 0xA200);
  EXPECT_EQ(ZylGetLinkMode(hamli), 22u);
  // Bolsk names no link modes.
  uint32_t codes[32], count = 0;
  EXPECT_EQ(ZylGetSupportedLinkModes(Open(kGenerations[2]), codes, &count), 0xC86A2026u);
  EXPECT_EQ(count, 0u);
}

TEST_F(TenModes, OverheatingManageabilityAndFirmwareStatus) {
  ZYL_ADAPTER *bolsk = Open(kGenerations[2]);
  uint32_t value = 9;
  ASSERT_EQ(ZylCheckOverheating(bolsk, &value), 0u);
  EXPECT_EQ(value, 0u);
  F(2).Poke(0x10148, F(2).Peek(0x10148) | 1);
  F(2).Poke(0x8, F(2).Peek(0x8) | 1u << 20);
  ASSERT_EQ(ZylCheckOverheating(bolsk, &value), 0u);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(ZylCheckOverheating(Open(kGenerations[1]), &value), 0xC86A0003u);  // hamli: not offered

  F(2).Poke(0x10148, 1u << 15);
  ASSERT_EQ(ZylGetFirmwareStatus(bolsk, &value), 0u);
  EXPECT_EQ(value, 0u);
  F(2).Poke(0x10148, 0);
  ASSERT_EQ(ZylGetFirmwareStatus(bolsk, &value), 0u);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(ZylGetFirmwareStatus(bolsk, nullptr), 1u);
  // A read that fails is the answer.
  ASSERT_EQ(ZylSetRegisterAccessMode(bolsk, 1, 0), 0u);
  const uint16_t port = bolsk->IoPortBase;
  bolsk->IoPortBase = 0;
  EXPECT_EQ(ZylGetFirmwareStatus(bolsk, &value), ZylStatus(kZylWordIoFailure));
  bolsk->IoPortBase = port;
  ASSERT_EQ(ZylSetRegisterAccessMode(bolsk, 0, 0), 0u);

  EXPECT_FALSE(ZylIsManageabilityActive(bolsk));
  F(2).Poke(0x42D0, 1);
  EXPECT_FALSE(ZylIsManageabilityActive(bolsk));  // opened without the manageability flag
  ZYL_ADAPTER *managed = Open(kGenerations[3], tentest::kEepromAccess | 0x10);
  F(3).Poke(0x42D0, 1);
  EXPECT_TRUE(ZylIsManageabilityActive(managed));
}

TEST_F(TenModes, ThermalDataCopiesTheSensorRecords) {
  ZYL_ADAPTER *hamli = Open(kGenerations[1]);
  uint8_t records[12];
  memset(records, 0xEE, sizeof records);
  // No sensor block in the EEPROM: not supported, nothing copied.
  EXPECT_EQ(ZylReadThermalData(hamli, records), 0xC86A0003u);
  EXPECT_EQ(records[0], 0xEE);
  sim::nic::tengig::SetEepromWord(F(1), 0x26, 0x90);
  sim::nic::tengig::SetEepromWord(F(1), 0x90, 0x0001 | 2u << 6);
  sim::nic::tengig::SetEepromWord(F(1), 0x91, (uint16_t)(1u << 10 | 0u << 8 | 100));
  ASSERT_EQ(zorb_init_thermal_sensor_thresh(ZylZorbHw(hamli)), 0);  // as the start does
  ASSERT_EQ(ZylReadThermalData(hamli, records), 0u);
  EXPECT_EQ(records[0], 1);   // location
  EXPECT_EQ(records[1], 40);  // the model's temperature
  EXPECT_EQ(records[2], 100);  // caution threshold
}

}  // namespace

namespace {

TEST_F(TenModes, BolskFirmwareVersionFromItsFlashSection) {
  ZYL_ADAPTER *bolsk = Open(kGenerations[2], tentest::kEepromAccess | tentest::kFlashAccess);
  sim::nic::tengig::SetEepromWord(F(2), 15, 0x8010);  // section at 16 × 4 KB
  auto word = [&](uint32_t at, uint16_t v) {
    sim::nic::tengig::SetFlashByte(F(2), at, (uint8_t)v);
    sim::nic::tengig::SetFlashByte(F(2), at + 1, (uint8_t)(v >> 8));
  };
  const uint32_t base = 0x10000;
  word(base + 8, 0x20);  // the version block 0x40 bytes in
  word(base + 0x40 + 10, 0x0C1F);
  word(base + 0x40 + 12, 0x0015);
  word(base + 0x40 + 14, 0x0203);
  char text[32] = {};
  ASSERT_EQ(ZylGetFirmwareVersion(bolsk, text), 0u);
  EXPECT_STREQ(text, "DATE:12-31-21 REV:2.3");
  // Hamli has no firmware version slot.
  EXPECT_EQ(ZylGetFirmwareVersion(Open(kGenerations[1]), text), 0xC86A0003u);
}

}  // namespace
