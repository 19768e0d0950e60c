// The first 10-gigabit EEPROM over Microwire, its cached copy and checksum,
// and the module's EEPROM slots, against the model's bit-level part.
#include "fesko_fixture.h"

namespace {

using namespace feskotest;
using sim::nic::firstxg::Eeprom;

using FeskoEeprom = Fesko;

// Sets the part's words and fixes the checksum word.
void Fill(Eeprom &e, uint16_t word10, bool goodChecksum = true) {
  // The signature goes in first because word 10 is itself part of the sum below.
  e.words[wimba::kEepromWordSignature] = word10;
  uint16_t sum = 0;
  for (uint32_t i = 0; i < 63; ++i) sum = (uint16_t)(sum + e.words[i]);
  // Word 63 makes all 64 words add up to 0xBABA modulo 0x10000. For a bad checksum it is one too
  // high, so the total becomes 0xBABB.
  e.words[63] = (uint16_t)(0xBABA - sum + (goodChecksum ? 0 : 1));
}

TEST_F(FeskoEeprom, ReadsWordsAndMacAddress) {
  ASSERT_EQ(Open(), 0u);
  uint32_t words = 0;
  EXPECT_EQ(ZylGetEepromSize(adapter_, &words), 0u);
  EXPECT_EQ(words, 64u);
  uint16_t word = 0;
  for (uint32_t i : {0u, 13u, 63u}) {
    EXPECT_EQ(ZylReadEeprom16(adapter_, i, &word), 0u);
    EXPECT_EQ(word, State().eeprom.words[i]) << i;
  }
  // Indexes run from 0 to 63, so 64 is the first one refused, for reads and writes alike.
  EXPECT_EQ(ZylReadEeprom16(adapter_, 64, &word), kEepromIndexBad);
  EXPECT_EQ(ZylWriteEeprom16(adapter_, 64, 0), kEepromIndexBad);
  EXPECT_EQ(ZylReadEeprom16(adapter_, 0, nullptr), 1u);
  uint8_t mac[6] = {};
  EXPECT_EQ(ZylReadAdapterMacAddress(adapter_, mac), 0u);
  const uint8_t expected[6] = {0x00, 0x1B, 0x21, 0xF0, 0x0D, 0x00};
  EXPECT_EQ(memcmp(mac, expected, 6), 0);
  EXPECT_EQ(ZylFeskoReadAdapterMacAddress(adapter_, nullptr), 1u);
}

TEST_F(FeskoEeprom, ChecksumAndSignatureDecideTheCachedCopy) {
  // The valid signatures here have 01 in the top two bits of word 10: 0x4000 and 0x7FFF are the
  // two ends of that range, while 0x3FFF has 00 and 0xC000 has 11. The last case has a good
  // signature and fails by its checksum alone.
  struct Case {
    uint16_t word10;
    bool goodChecksum, valid;
  } cases[] = {{0x7FFF, true, true}, {0x4000, true, true}, {0xC000, true, false},
               {0x3FFF, true, false}, {0x4000, false, false}};
  ASSERT_EQ(Open(), 0u);
  for (const Case &c : cases) {
    Fill(State().eeprom, c.word10, c.goodChecksum);
    // Cleared so that a nonzero signature seen below comes from this case's read and not from the
    // case before.
    Hw()->eeprom_image[10] = 0;
    EXPECT_EQ(wimba_get_eeprom_data(Hw()), c.valid) << std::hex << c.word10;
    EXPECT_EQ(wimba_check_eeprom_checksum(Hw()), c.goodChecksum);
    // A bad checksum clears the cached signature; a bad signature keeps what was read.
    EXPECT_EQ(Hw()->eeprom_image[10], c.goodChecksum ? c.word10 : 0) << std::hex << c.word10;
    EXPECT_EQ(wimba_cached_word13(Hw()), c.valid ? State().eeprom.words[13] : 0);
  }
}

TEST_F(FeskoEeprom, TheCachedCopyIsReadOnceUntilAWrite) {
  ASSERT_EQ(Open(), 0u);
  // Fills the cached copy before recording starts, so the trace shows only what a later lookup
  // costs.
  ASSERT_TRUE(wimba_get_eeprom_data(Hw()));
  Model().StartRecording();
  EXPECT_EQ(wimba_cached_word15(Hw()), State().eeprom.words[15]);
  EXPECT_TRUE(Model().StopRecording().empty()) << "a valid copy costs no device access";
  ASSERT_EQ(ZylWriteEeprom16(adapter_, 20, 0x1234), 0u);
  EXPECT_EQ(State().eeprom.words[20], 0x1234);
  EXPECT_EQ(Hw()->eeprom_image[10], 0) << "a write invalidates the copy";
  Model().StartRecording();
  uint8_t mac[6];
  wimba_get_ee_mac_addr(Hw(), mac);
  // The part is read bit by bit, so 64 words must cost more than 576 accesses, over nine a word on
  // average.
  EXPECT_GT(Model().StopRecording().size(), 64u * 9) << "the whole EEPROM is read again";
}

// No address was read, and the caller hears so.
TEST_F(FeskoEeprom, ABadChecksumLeavesTheCallersAddressAlone) {
  Board("firstxg.eeprom_bad_checksum = true\n");
  ASSERT_EQ(Open(), 0u);
  // A pattern that is neither zero nor the board's address shows up a buffer that was cleared as
  // well as one that was filled.
  uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ZylReadAdapterMacAddress(adapter_, mac), kEepromImageBad);
  const uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(memcmp(mac, untouched, 6), 0);
}

TEST_F(FeskoEeprom, ChecksumWordIsCalculatedAndStored) {
  ASSERT_EQ(Open(), 0u);
  Eeprom &e = State().eeprom;
  // Words 0 to 62 that sum to 0xBABA give checksum word 0.
  for (uint32_t i = 0; i < 63; ++i) e.words[i] = 0;
  e.words[0] = 0xBABA;
  // A wrong stored checksum shows that word 63 is left out of the calculation and that calculating
  // does not store its result.
  e.words[63] = 0x1111;
  uint16_t checksum = 0xFFFF;
  EXPECT_EQ(ZylCalculateEepromChecksum(adapter_, &checksum), 0u);
  EXPECT_EQ(checksum, 0);
  EXPECT_EQ(e.words[63], 0x1111) << "calculating writes nothing";
  e.words[5] = 0x0102;
  EXPECT_EQ(ZylUpdateEepromChecksum(adapter_), 0u);
  // The sum is now 0xBABA + 0x0102 = 0xBBBC, so the checksum is 0xBABA - 0xBBBC, which wraps to
  // 0xFEFE.
  EXPECT_EQ(e.words[63], (uint16_t)(0 - 0x0102));
  EXPECT_TRUE(wimba_check_eeprom_checksum(Hw()));
  uint16_t word = 0;
  EXPECT_EQ(ZylReadEeprom16(adapter_, 63, &word), 0u);
  EXPECT_EQ(word, e.words[63]);
}

TEST_F(FeskoEeprom, ImageWritesSkipTheAddressAndEqualWords) {
  ASSERT_EQ(Open(), 0u);
  Eeprom &e = State().eeprom;
  // Longer than the part on purpose: only the first 64 of the 100 words can be stored.
  uint16_t image[100];
  for (uint32_t i = 0; i < 100; ++i) image[i] = (uint16_t)(0x100 + i);
  uint16_t mac[3] = {e.words[0], e.words[1], e.words[2]};
  uint32_t writes = e.writes;
  EXPECT_EQ(ZylWriteEepromImage(adapter_, image, 100, 0, nullptr), 0u);
  EXPECT_EQ(e.writes - writes, 61u + 1) << "words 3 to 63, then the checksum";
  EXPECT_EQ(e.words[0], mac[0]);
  EXPECT_EQ(e.words[2], mac[2]);
  EXPECT_EQ(e.words[3], 0x103);
  EXPECT_TRUE(wimba_check_eeprom_checksum(Hw()));

  writes = e.writes;
  // The last argument is the image to compare with. Words 0 to 2 on the part still hold the old
  // address and differ from the new image, yet are not written, so the comparison is with this
  // argument and not with the part.
  EXPECT_EQ(ZylWriteEepromImage(adapter_, image, 64, 1, image), 0u);
  EXPECT_EQ(e.writes - writes, 1u) << "equal words are not written, the checksum is";
  EXPECT_EQ(ZylWriteEepromImage(adapter_, image, 64, 1, nullptr), 0u);
  EXPECT_EQ(e.words[0], 0x100) << "with the flag the address words are written too";
  EXPECT_EQ(ZylFeskoWriteEepromImage(adapter_, nullptr, 64, 1, nullptr), kEepromImageBad);
}

TEST_F(FeskoEeprom, APartThatNeverFinishesAWriteEndsTheSequenceAnyway) {
  Board("fault.firstxg.eeprom_stuck = true\n");
  ASSERT_EQ(Open(), 0u);
  // The wait for the part to finish is bounded, and running out of it is not reported: the status
  // is still 0.
  EXPECT_EQ(ZylWriteEeprom16(adapter_, 7, 0xABCD), 0u);
  EXPECT_EQ(State().eeprom.words[7], 0xABCD);
  EXPECT_FALSE(State().eeprom.selected) << "the sequence released the part";
}

}  // namespace
