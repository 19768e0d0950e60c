// The server controllers' extras against the gigabit model: checksums per
// LAN section, the bit-banged two-wire bus with the module and a thermal
// sensor on it, the thermal thresholds, EEE and the small tables.
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "gig_fixture.h"
#include "gigsrv_support.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

std::string Capture(const std::function<void()> &run) { return gigtest::Messages(run); }

// An NVM in memory, for the checksum rules.
uint16_t gWords[0x200];
// Offsets wrap at 0x200, the size of gWords, so a read that runs past the end stays inside the
// array.
int32_t ReadWords(quon_hw *, uint16_t offset, uint16_t words, uint16_t *data) {
  for (uint16_t i = 0; i < words; ++i) data[i] = gWords[(offset + i) % 0x200];
  return QUON_SUCCESS;
}
int32_t WriteWords(quon_hw *, uint16_t offset, uint16_t words, uint16_t *data) {
  for (uint16_t i = 0; i < words; ++i) gWords[(offset + i) % 0x200] = data[i];
  return QUON_SUCCESS;
}

// A section is 0x40 words whose sum, modulo 0x10000, has to be 0xBABA; its last word is the
// checksum that makes it so. The test takes one NVM from a wrong first section to a right one,
// then through an update that corrects the others.
TEST(GigsrvChecksum, SectionsPerLanFunction) {
  Adapter a("", 0x150E);
  quon_hw *hw = a.hw();
  hw->nvm.ops.read = ReadWords;
  hw->nvm.ops.write = WriteWords;
  for (uint16_t &w : gWords) w = 0;
  gWords[0x10] = 0xBABA;  // the section's words already sum to 0xBABA: its checksum word is 0
  gWords[0x3F] = 0x1234;
  gWords[0x090] = 7;      // the second section is wrong until updated
  // Word 3 bit 15 clear: only the first section counts.
  EXPECT_EQ(quon_validate_nvm_checksum_dovra(hw), QUON_ERR_NVM);
  gWords[0x3F] = 0;
  EXPECT_EQ(quon_validate_nvm_checksum_dovra(hw), QUON_SUCCESS);
  // The update sets the bit, so every section is written and then checked.
  ASSERT_EQ(quon_update_nvm_checksum_dovra(hw), QUON_SUCCESS);
  // Bit 15 of word 3 counts in the first section's own sum, so that checksum has to be worked out
  // with the bit set: 0xBABA + 0x8000 + 0x8000 wraps back to 0xBABA, which makes word 0x3F 0x8000.
  EXPECT_NE(gWords[3] & 0x8000, 0);
  // The second section starts at 0x080 and holds just the 7 at 0x090, so its checksum word, at
  // 0x0BF, becomes 0xBABA - 7 = 0xBAB3.
  EXPECT_EQ(gWords[0x0BF], (uint16_t)(0xBABA - 7));
  EXPECT_EQ(quon_validate_nvm_checksum_dovra(hw), QUON_SUCCESS);
  // Word 0x100 lies beyond the first two sections. One flipped bit puts its sum off by one, which
  // is noticed only if the later sections are checked too.
  gWords[0x100] ^= 1;
  std::string log = Capture([&] { EXPECT_EQ(quon_validate_nvm_checksum_xerno(hw), QUON_ERR_NVM); });
  EXPECT_NE(log.find("quon_validate_nvm_checksum_with_offset: NVM Checksum Invalid\n"), std::string::npos);
}

TEST(GigsrvI2c, ReadsAndWritesThroughTheBitBangedBus) {
  Adapter a("gigabit.sfp = 1000base-t\ngigabit.sensor = 1\n", 0x1521);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  quon_hw *hw = a.hw();
  ASSERT_EQ(quon_set_i2c_bb(hw), QUON_SUCCESS);
  uint8_t byte = 0;
  // Byte 6 holds an SFP's Ethernet compliance codes, where bit 3 stands for 1000BASE-T, the module
  // named in the ini text. Byte 0 below is the identifier, 3 for SFP.
  EXPECT_EQ(quon_read_i2c_byte_generic(hw, 6, 0xA0, &byte), QUON_SUCCESS);
  EXPECT_EQ(byte, 0x08) << "the module's compliance codes";
  EXPECT_EQ(quon_read_i2c_byte_generic(hw, 0, 0xA0, &byte), QUON_SUCCESS);
  EXPECT_EQ(byte, 0x03);
  EXPECT_EQ(quon_write_i2c_byte_generic(hw, 0x20, 0xF8, 0x5A), QUON_SUCCESS);
  EXPECT_EQ(a.model().i2c.sensor[0x20], 0x5A);
  EXPECT_EQ(quon_read_i2c_byte_generic(hw, 0x20, 0xF8, &byte), QUON_SUCCESS);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(a.f().Peek(QUON_SW_FW_SYNC) & 0xFFFF, 0u) << "the bus lock is given back";
}

TEST(GigsrvI2c, NoAcknowledgementRetriesNineTimesThenFails) {
  uint8_t byte = 0;
  {
  Adapter a("", 0x1521);  // no module: nothing answers at 0xA0
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  uint64_t start = gigtest::NowUs();
  std::string log = Capture([&] { EXPECT_EQ(quon_read_i2c_byte_generic(a.hw(), 0, 0xA0, &byte), QUON_ERR_I2C); });
  EXPECT_GE(gigtest::NowUs() - start, 900000u);
  size_t retries = 0;
  for (size_t at = log.find("I2C byte read error - Retrying."); at != std::string::npos;
       at = log.find("I2C byte read error - Retrying.", at + 1))
    ++retries;
  // The first eight failures announce a retry and the ninth gives the final error, so nine
  // attempts leave eight such lines. The 900 ms above are 100 ms for each attempt.
  EXPECT_EQ(retries, 8u);
  EXPECT_NE(log.find("quon_read_i2c_byte_generic: I2C byte read error.\n"), std::string::npos);
  log = Capture([&] { EXPECT_EQ(quon_write_i2c_byte_generic(a.hw(), 0, 0xF8, 1), QUON_ERR_I2C); });
  EXPECT_NE(log.find("I2C byte write error.\n"), std::string::npos);
  }
  // A firmware holding the bus: 13 without touching it.
  Adapter held("gigabit.fw_sync = 0x0002\n", 0x1521);
  ASSERT_EQ(quon_init_mac_params(held.hw()), QUON_SUCCESS);
  // Recording starts after the set-up, so the trace holds the refused read alone. Driving the bus
  // without the lock would disturb the holder's transfer.
  held.f().StartRecording();
  EXPECT_EQ(quon_read_i2c_byte_generic(held.hw(), 0, 0xA0, &byte), QUON_ERR_I2C_SEMAPHORE);
  for (const auto &t : held.f().StopRecording()) EXPECT_NE(t.offset, QUON_I2C_BB);
}

TEST(GigsrvThermal, SensorsOnTheFirstPortOfTheXernoGeneration) {
  {
  Adapter a("gigabit.sensor = 1\ngigabit.phy_id = 0x01410CC0\n", 0x1521);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  ASSERT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
  quon_hw *hw = a.hw();
  hw->nvm.ops.read = ReadWords;
  hw->nvm.ops.write = WriteWords;
  for (uint16_t &w : gWords) w = 0;
  // Word 0x3E points to the thermal table, here at 0x100: a header word, then a word per sensor.
  gWords[0x3E] = 0x100;
  gWords[0x100] = 2u << 6 | 5;                // delta 2, five sensors
  gWords[0x101] = 1u << 10 | 1u << 8 | 0x60;  // location 1, index 1, threshold 0x60
  gWords[0x102] = 2u << 10 | 3u << 8 | 0x70;
  gWords[0x103] = 0x50;                        // no location
  a.f().Poke(0x0810C, 0x55);
  a.f().Poke(0x08104, 0x66);
  a.f().Poke(0x08100, 0x2A);
  ASSERT_EQ(hw->mac.ops.init_thermal_sensor_thresh(hw), QUON_SUCCESS);
  const quon_thermal_sensor *t = hw->mac.thermal_sensor_data;
  EXPECT_EQ(t[0].location, 1);
  EXPECT_EQ(t[0].caution_thresh, 0x55);
  EXPECT_EQ(t[0].max_op_thresh, 0x66);
  EXPECT_EQ(t[1].location, 1);
  EXPECT_EQ(t[1].caution_thresh, 0x60);
  // The operating limit is the caution threshold less the header's delta: 0x60 - 2 = 0x5E. Entry 0
  // takes its limits from the registers poked above instead.
  EXPECT_EQ(t[1].max_op_thresh, 0x5E);
  EXPECT_EQ(t[2].location, 2);
  EXPECT_EQ(a.model().i2c.sensor[0x19], 0x60);
  EXPECT_EQ(a.model().i2c.sensor[0x30], 0x70);
  // Word 0x103 has index 0 and threshold 0x50, but the header's count of five runs on to the zero
  // words 0x104 and 0x105, and the last write to index 0 wins.
  EXPECT_EQ(a.model().i2c.sensor[0x20], 0x00) << "sensors 4 and 5 write threshold 0 to index 0";
  // Index 3 reads its temperature at 0x2A of the sensor chip, so the 45 must come back in t[2].
  // The 0x2A expected in t[0] is the value poked at 0x08100 and has nothing to do with this
  // address.
  a.model().i2c.sensor[0x2A] = 45;
  ASSERT_EQ(hw->mac.ops.get_thermal_sensor_data(hw), QUON_SUCCESS);
  EXPECT_EQ(t[0].temp, 0x2A);
  EXPECT_EQ(t[1].temp, 40);
  EXPECT_EQ(t[2].temp, 45);
  // A format it does not know, another port or another generation: 14.
  gWords[0x100] |= 1u << 3;
  EXPECT_EQ(quon_get_thermal_sensor_data_generic(hw), QUON_NOT_SUPPORTED);
  hw->bus.func = 1;
  EXPECT_EQ(quon_init_thermal_sensor_thresh_generic(hw), QUON_NOT_SUPPORTED);
  }
  Adapter later("", 0x1F40);
  EXPECT_EQ(quon_get_thermal_sensor_data_generic(later.hw()), QUON_NOT_SUPPORTED);
}

TEST(GigsrvEee, XernoSwitchesItsEeeBitsTogether) {
  Adapter a("gigabit.phy_id = 0x01410CC0\n", 0x1521);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  ASSERT_EQ(quon_set_eee_xerno(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x00E30) & (7u << 16), 7u << 16);
  EXPECT_EQ(a.f().Peek(0x00E38) & (3u << 2), 3u << 2);
  quon_yamsi_of(a.hw())->eee_off = true;
  ASSERT_EQ(quon_set_eee_xerno(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x00E30) & (7u << 16), 0u);
  EXPECT_EQ(a.f().Peek(0x00E38) & (3u << 2), 0u);
}

TEST(GigsrvTables, ProtectedBlocksPoolMaskAndBufferSizes) {
  Adapter a("", 0x1521);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  ASSERT_EQ(quon_init_nvm_params(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.hw()->nvm.ops.get_protected_blocks, quon_get_protected_blocks_dovra);
  EXPECT_EQ(quon_get_protected_blocks_dovra(a.hw(), nullptr, nullptr, 1, nullptr, 0), QUON_ERR_INVALID_ARGUMENT);
  uint16_t count = 0;
  ASSERT_EQ(quon_get_protected_blocks_dovra(a.hw(), nullptr, &count, 0x001, nullptr, 0), QUON_SUCCESS);
  EXPECT_EQ(count, 4) << "the MAC address words of every section";
  // The upper half gets a pattern to show that it survives. For pool 0 the low half becomes 0xFFFF
  // without bits 0 and 7, which is 0xFF7E.
  a.f().Poke(0x05ACC, 0xABCD0000);
  quon_tresk_set_pool_mask_pf(a.hw(), true, 0);
  EXPECT_EQ(a.f().Peek(0x05ACC), 0xABCDFF7Eu);
  EXPECT_EQ(quon_get_packet_buffer_size_dovra(2), 144);
  EXPECT_EQ(quon_get_packet_buffer_size_dovra(11), 0);
}

}  // namespace
