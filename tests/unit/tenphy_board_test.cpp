// Part number, LEDs and the hamli thermal sensors on the 10-gigabit models.
#include <gtest/gtest.h>
#include <string.h>

#include "adapters/tengig/shared/zorb_board.h"
#include "tenphy_fixture.h"

namespace {

using namespace tenphytest;
using sim::nic::tengig::SetEepromWord;

constexpr uint32_t kLedCtl = 0x200;

class TenBoard : public Phy {};

TEST_F(TenBoard, PartNumberAsNumberOrString) {
  sim::nic::Function &f = Model(1);
  zorb_hw *hw = Hw(kGenerations[1]);
  // Two words that hold no string marker are the number itself. 0x1234 and 0x56AB give the digits
  // 123456, then "-0", then the last byte AB.
  SetEepromWord(f, 0x15, 0x1234);
  SetEepromWord(f, 0x16, 0x56AB);
  uint8_t text[32];
  EXPECT_EQ(zorb_read_pba_string_generic(hw, text, sizeof(text)), 0);
  EXPECT_STREQ((const char *)text, "123456-0AB");
  // The text has 10 characters and needs an eleventh byte for its terminator, so a 10-byte buffer
  // is refused.
  EXPECT_EQ(zorb_read_pba_string_generic(hw, text, 10), ZORB_ERR_NO_SPACE);
  EXPECT_EQ(zorb_read_pba_string_generic(hw, nullptr, 10), ZORB_ERR_INVALID_ARGUMENT);
  uint32_t number = 0;
  EXPECT_EQ(zorb_read_pba_num_generic(hw, &number), 0);
  EXPECT_EQ(number, 0x123456ABu);

  // The string form: a block of 6 words holds 10 characters.
  SetEepromWord(f, 0x15, 0xFAFA);
  // With 0xFAFA in word 0x15, word 0x16 is no longer digits but the word address of the block.
  SetEepromWord(f, 0x16, 0x80);
  // The first word is the block's length and counts itself, which leaves 5 words of two
  // characters, high byte first: 0x4731 is "G1".
  const uint16_t block[] = {6, 0x4731, 0x3233, 0x3435, 0x2D30, 0x3041};
  for (uint32_t i = 0; i < 6; ++i) SetEepromWord(f, 0x80 + i, block[i]);
  // The earlier part number was also 10 characters long, so its terminator sits where the new one
  // belongs. Overwriting it makes the comparison below depend on a terminator written by this
  // call.
  memset(text, 0x55, sizeof(text));
  EXPECT_EQ(zorb_read_pba_string_generic(hw, text, 11), 0);
  EXPECT_STREQ((const char *)text, "G12345-00A");
  EXPECT_EQ(zorb_read_pba_string_generic(hw, text, 10), ZORB_ERR_NO_SPACE);
  EXPECT_EQ(zorb_read_pba_num_generic(hw, &number), ZORB_NOT_IMPLEMENTED);
  uint16_t length = 0;
  // With a null image the length comes from the EEPROM.
  EXPECT_EQ(zorb_get_pba_block_size(hw, nullptr, 0, &length), 0);
  EXPECT_EQ(length, 6);
  SetEepromWord(f, 0x80, 0xFFFF);
  EXPECT_EQ(zorb_read_pba_string_generic(hw, text, sizeof(text)), ZORB_ERR_PBA_SECTION);
  EXPECT_EQ(zorb_get_pba_block_size(hw, nullptr, 0, &length), ZORB_ERR_PBA_SECTION);
}

TEST_F(TenBoard, PartNumberBlockMovesBetweenImageAndEeprom) {
  sim::nic::Function &f = Model(1);
  zorb_hw *hw = Hw(kGenerations[1]);
  uint16_t image[0x40] = {};
  image[0x15] = 0xFAFA;
  image[0x16] = 0x30;
  image[0x30] = 3;
  image[0x31] = 0x4142;
  image[0x32] = 0x4344;
  uint16_t block[8] = {};
  // The two pointer words start at zero. Reading the image fills them, and the write further down
  // takes the block's address, 0x30, from them.
  zorb_pba_info info = {{0, 0}, block};
  EXPECT_EQ(zorb_read_pba_block_image(hw, image, 0x40, 8, &info), 0);
  EXPECT_EQ(block[2], 0x4344);
  EXPECT_EQ(zorb_read_pba_block_image(hw, image, 0x40, 2, &info), ZORB_ERR_PARAM);  // larger than accepted
  // The block covers words 0x30 to 0x32, but an image of 0x32 words ends at word 0x31.
  EXPECT_EQ(zorb_read_pba_block_image(hw, image, 0x32, 8, &info), ZORB_ERR_PARAM);  // runs off the image
  // 22 is 0x16, so the image ends just before the word that holds the block's address.
  EXPECT_EQ(zorb_read_pba_block_image(hw, image, 22, 8, &info), ZORB_ERR_PARAM);
  // Written to the EEPROM, it reads back as the string.
  EXPECT_EQ(zorb_write_pba_block_image(hw, nullptr, 0, &info), 0);
  EXPECT_EQ(sim::nic::tengig::EepromWord(f, 0x32), 0x4344);
  uint8_t text[8];
  EXPECT_EQ(zorb_read_pba_string_generic(hw, text, sizeof(text)), 0);
  EXPECT_STREQ((const char *)text, "ABCD");
}

TEST_F(TenBoard, LedsTurnOnOffAndBlink) {
  sim::nic::Function &f = Model(1);
  zorb_hw *hw = Hw(kGenerations[1]);
  f.Poke(kLedCtl, 0);
  EXPECT_EQ(zorb_led_on(hw, 1), 0);
  // Each LED has one byte of the register, so LED 1 is bits 15:8. On is mode 0xE in the low half
  // of that byte.
  EXPECT_EQ(f.Peek(kLedCtl), 0x0E00u);
  EXPECT_EQ(zorb_blink_led_start(hw, 1), 0);
  // Blinking sets the byte's top bit and drops the earlier mode: 0x0E00 becomes 0x8000, not
  // 0x8E00.
  EXPECT_EQ(f.Peek(kLedCtl), 0x8000u);
  EXPECT_EQ(zorb_blink_led_stop(hw, 1), 0);
  EXPECT_EQ(f.Peek(kLedCtl), 0x0400u);
  EXPECT_EQ(zorb_led_off(hw, 0), 0);
  // LED 0 goes to mode 0xF in its own byte, and LED 1 keeps the mode 4 that the blink stop left.
  EXPECT_EQ(f.Peek(kLedCtl), 0x040Fu);
}

TEST_F(TenBoard, ThermalSensorsFromTheirEepromBlock) {
  sim::nic::Function &f = Model(1);
  zorb_hw *hw = Hw(kGenerations[1]);
  PhyModel &bus = Bus(1);
  // Five sensors with a delta of 2; only the first three fill the record.
  SetEepromWord(f, 0x26, 0x90);
  SetEepromWord(f, 0x90, 0x0005 | 2u << 6);
  // Each word holds the location from bit 10 up, the sensor index in bits 9:8 and the limit in the
  // low byte. Indexes 0 to 3 belong to the sensor registers 0x20, 0x19, 0x1A and 0x30 checked
  // below.
  const uint16_t sensors[] = {
      (uint16_t)(1u << 10 | 0u << 8 | 100), (uint16_t)(0u << 10 | 1u << 8 | 101), (uint16_t)(3u << 10 | 2u << 8 | 102),
      (uint16_t)(1u << 10 | 3u << 8 | 103), (uint16_t)(1u << 10 | 1u << 8 | 104)};
  for (uint32_t i = 0; i < 5; ++i) SetEepromWord(f, 0x91 + i, sensors[i]);
  EXPECT_EQ(zorb_init_thermal_sensor_thresh(hw), 0);
  EXPECT_EQ(bus.sensor[0x20], 100);
  EXPECT_EQ(bus.sensor[0x1A], 102);
  EXPECT_EQ(bus.sensor[0x30], 103);
  // The second and fifth sensors share index 1, so the register ends up with the later limit, 104,
  // and not 101.
  EXPECT_EQ(bus.sensor[0x19], 104);  // the fifth sensor's limit is written too
  EXPECT_EQ(hw->mac.thermal_sensors[0].location, 1);
  EXPECT_EQ(hw->mac.thermal_sensors[0].caution_thresh, 100);
  // The caution limit less the delta: 100 - 2.
  EXPECT_EQ(hw->mac.thermal_sensors[0].max_op_thresh, 98);
  EXPECT_EQ(hw->mac.thermal_sensors[1].location, 0);  // no location: not recorded
  EXPECT_EQ(hw->mac.thermal_sensors[2].location, 3);

  EXPECT_EQ(zorb_get_thermal_sensor_data(hw), 0);
  EXPECT_EQ(hw->mac.thermal_sensors[0].temp, 40);
  // A sensor without a location is not read, so its temperature stays zero.
  EXPECT_EQ(hw->mac.thermal_sensors[1].temp, 0);
  EXPECT_EQ(hw->mac.thermal_sensors[2].temp, 42);

  // Another block type, no block, or the second port: not supported.
  SetEepromWord(f, 0x90, 0x0005 | 1u << 3);
  // The record is still filled from before, so this refusal shows that each reading looks at the
  // EEPROM block again.
  EXPECT_EQ(zorb_get_thermal_sensor_data(hw), ZORB_NOT_IMPLEMENTED);
  SetEepromWord(f, 0x26, 0xFFFF);
  EXPECT_EQ(zorb_init_thermal_sensor_thresh(hw), ZORB_NOT_IMPLEMENTED);
  zorb_hw *second = HwAt(4, 1);
  EXPECT_EQ(zorb_get_thermal_sensor_data(second), ZORB_NOT_IMPLEMENTED);
  EXPECT_EQ(zorb_init_thermal_sensor_thresh(second), ZORB_NOT_IMPLEMENTED);
}

}  // namespace
