// The 10/100 EEPROM over its Microwire lines: sizes, word access, the
// checksum word, image writes, the manageability CRC and the version.
#include <string.h>

#include "demby_fixture.h"

using namespace dembytest;
using sim::nic::fastether::Eeprom;

namespace {

// The value that makes all words, the last one included, add up to 0xBABA modulo 65536. The last
// word is left out of the sum because it is where the checksum goes: with 64 words, 0 to 62 are
// added and 63 receives the result. Writing the bound as i + 1 keeps an empty vector from wrapping
// around.
uint16_t Checksum(const std::vector<uint16_t> &words) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < words.size(); ++i) sum = (uint16_t)(sum + words[i]);
  return (uint16_t)(0xBABA - sum);
}

}  // namespace

TEST(DembyEeprom, ReadsWritesAndChecksumForBothSizes) {
  for (uint32_t words : {64u, 256u}) {
    Adapter ad(Nic(0x1229) + "fastether.eeprom_words = " + std::to_string(words) + "\n", kEepromLevel);
    ASSERT_EQ(ad.status, 0u);
    // A reference into the simulated part: what the test writes here the adapter reads, and the
    // adapter's writes show up here.
    std::vector<uint16_t> &e = Eeprom(ad.F());
    // Gives every word a different value, so that a read from the wrong index cannot pass by
    // chance.
    for (uint32_t i = 0; i < words; ++i) e[i] = (uint16_t)(0x1111 * (i % 15) + i);
    uint16_t word = 0;
    for (uint32_t i : {0u, 1u, words / 2, words - 1}) {
      EXPECT_EQ(ZylReadEeprom16(ad.a, i, &word), 0u);
      EXPECT_EQ(word, e[i]) << words << " words, word " << i;
    }
    // Indexes start at 0, so the word count itself is the first index refused, for reads and
    // writes alike.
    EXPECT_EQ(ZylReadEeprom16(ad.a, words, &word), kIndexBad);
    EXPECT_EQ(ZylWriteEeprom16(ad.a, words, 1), kIndexBad);

    EXPECT_EQ(ZylWriteEeprom16(ad.a, 5, 0xBEEF), 0u);
    EXPECT_EQ(e[5], 0xBEEF);
    EXPECT_EQ(e[4], (uint16_t)(0x1111 * 4 + 4)) << "the neighbours stay";
    EXPECT_EQ(e[6], (uint16_t)(0x1111 * 6 + 6));

    uint16_t checksum = 0;
    EXPECT_EQ(ZylCalculateEepromChecksum(ad.a, &checksum), 0u);
    EXPECT_EQ(checksum, Checksum(e));
    // The calculation before this only returns the value; this call stores it.
    EXPECT_EQ(ZylUpdateEepromChecksum(ad.a), 0u);
    EXPECT_EQ(e[words - 1], Checksum(e)) << "checksum in the last word";
  }
}

// Without the EEPROM level the size is found at the first access, so that
// the address width fits the part: on the default 64-word part 8 address
// bits would garble every word read and put every write in the wrong place.
TEST(DembyEeprom, UnsizedEepromIsSizedOnFirstUse) {
  {
    Adapter ad(Nic(0x1229), 0);
    ASSERT_EQ(ad.status, 0u);
    // Size 0 means not sized yet; the address read below has to find the size before its words can
    // be right.
    ASSERT_EQ(ad.P()->EepromSize, 0);
    std::vector<uint16_t> &e = Eeprom(ad.F());
    ASSERT_EQ(e.size(), 64u);
    uint8_t mac[6];
    EXPECT_EQ(ZylReadAdapterMacAddress(ad.a, mac), 0u);
    const uint8_t expected[6] = {0x00, 0xAA, 0x00, 0x12, 0x34, 0x56};
    EXPECT_EQ(memcmp(mac, expected, 6), 0);
    EXPECT_EQ(ad.P()->EepromSize, 64);
    uint16_t word = 0;
    EXPECT_EQ(ZylReadEeprom16(ad.a, 64, &word), kIndexBad);
  }
  {
    Adapter ad(Nic(0x1229), 0);
    ASSERT_EQ(ad.status, 0u);
    std::vector<uint16_t> &e = Eeprom(ad.F());
    std::vector<uint16_t> before = e;
    // Here the first access is a write, so sizing has to come before the word goes out.
    EXPECT_EQ(ZylWriteEeprom16(ad.a, 2, 0x1234), 0u);
    EXPECT_EQ(e[2], 0x1234);
    EXPECT_EQ(e[0], before[0]) << "word 0 stays";
  }
  {
    // An image write with keep flag 0 leaves the MAC address words alone.
    Adapter ad(Nic(0x1229), 0);
    ASSERT_EQ(ad.status, 0u);
    std::vector<uint16_t> &e = Eeprom(ad.F());
    std::vector<uint16_t> original = e;
    std::vector<uint16_t> image(64);
    for (uint32_t i = 0; i < 64; ++i) image[i] = (uint16_t)(0xA000 + i);
    EXPECT_EQ(ZylWriteEepromImage(ad.a, image.data(), 64, 0, nullptr), 0u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(e[i], original[i]) << i;
    // Word 63 is left out because the image's own value there, 0xA03F, gives way to the calculated
    // checksum.
    for (uint32_t i = 3; i < 63; ++i) EXPECT_EQ(e[i], image[i]) << i;
    EXPECT_EQ(e[63], Checksum(e)) << "checksum in word 63";
  }
}

TEST(DembyEeprom, ImageWrites) {
  Adapter ad(Nic(0x1229) + "fastether.eeprom_words = 256\n", kEepromLevel);
  ASSERT_EQ(ad.status, 0u);
  std::vector<uint16_t> &e = Eeprom(ad.F());
  std::vector<uint16_t> original = e;
  std::vector<uint16_t> image(256);
  for (uint32_t i = 0; i < 256; ++i) image[i] = (uint16_t)(0xA000 + i);

  // Keep flag 0: the MAC address words stay.
  EXPECT_EQ(ZylWriteEepromImage(ad.a, image.data(), 300, 0, nullptr), 0u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(e[i], original[i]);
  for (uint32_t i = 3; i < 255; ++i) EXPECT_EQ(e[i], image[i]) << i;
  EXPECT_EQ(e[255], Checksum(e));

  // An image equal to the previous one writes no word, yet the checksum is kept.
  e[100] = 0x1234;
  std::vector<uint16_t> before = e;
  EXPECT_EQ(ZylWriteEepromImage(ad.a, image.data(), 256, 1, image.data()), 0u);
  EXPECT_EQ(e[100], 0x1234);
  EXPECT_EQ(e[0], before[0]);
  EXPECT_EQ(e[255], Checksum(e));

  EXPECT_EQ(ZylDembyWriteEepromImage(ad.a, nullptr, 256, 1, nullptr), kImageBad);
}

TEST(DembyEeprom, ManageabilityCrcFromGeneration5) {
  for (uint16_t device : {0x1039, 0x1050}) {
    Adapter ad(Nic(device) + "fastether.eeprom_words = 256\n", kEepromLevel);
    ASSERT_EQ(ad.status, 0u);
    std::vector<uint16_t> &e = Eeprom(ad.F());
    // Fills words 0x40 to 0xF7, the range the CRC covers and the word that holds it, with known
    // values; the last becomes 0xF7F7.
    for (uint32_t i = 0x40; i < 0xF8; ++i) e[i] = (uint16_t)(i * 0x0101);
    bool hasCrc = device == 0x1050;
    EXPECT_EQ(ZylUpdateManageabilityCrcs(ad.a, nullptr, 0), hasCrc ? 1u : 0u);
    // Has to follow the CRC update: the CRC lies in a word that the checksum adds up, so the other
    // order would leave the checksum stale.
    EXPECT_EQ(ZylUpdateAllEepromChecksums(ad.a), 0u);
    // CRC-8 (0x07) over bytes 0x80 to 0x1EE, low byte of each word first.
    uint8_t crc = 0;
    // 0x80 + 367 is 0x1EF, so the last byte read is 0x1EE, the low half of word 0xF7. The high
    // half, byte 0x1EF, holds the CRC itself and stays out.
    for (uint32_t byte = 0x80; byte < 0x80 + 367; ++byte) {
      crc ^= (uint8_t)(e[byte / 2] >> (8 * (byte % 2)));
      // The shift binds tighter than the exclusive or, and the cast drops the bit shifted out at
      // the top.
      for (int k = 0; k < 8; ++k) crc = (uint8_t)(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
    }
    EXPECT_EQ(e[255], Checksum(e));
    if (hasCrc) {
      EXPECT_EQ(e[0xF7] >> 8, crc);
      EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(ad.a, nullptr, 0), 0u);
      // One flipped bit in word 0x90, inside the covered range, must be enough to fail the
      // evaluation.
      e[0x90] ^= 1;
      EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(ad.a, nullptr, 0), kAsf1Bad);
    } else {
      EXPECT_EQ(e[0xF7], 0xF7F7) << "no CRC on this generation";
    }
  }
}

TEST(DembyEeprom, Version) {
  struct Case {
    uint16_t device;
    const char *word8;
    ZYL_STATUS status;
  } cases[] = {{0x1064, "0x1234", 0}, {0x1050, "0x1234", kNotImplemented}, {0x1064, "0xFFFF", kNotImplemented}};
  // 0x1234 reads as 1.35.4: the top four bits give 1, the middle eight are 0x23, which is 35, and
  // the low four give 4. A word of 0xFFFF counts as no version, and device 0x1050 gives none even
  // with a good word.
  for (const Case &c : cases) {
    Adapter ad(Nic(c.device) + "fastether.eeprom_version = " + c.word8 + "\n", kEepromLevel);
    ASSERT_EQ(ad.status, 0u);
    char text[16] = {};
    EXPECT_EQ(ZylGetEepromVersion(ad.a, text, sizeof(text)), c.status) << std::hex << c.device << " " << c.word8;
    if (c.status == 0) {
      EXPECT_STREQ(text, "1.35.4");
      // The text needs seven bytes with its terminator, so four are too few.
      EXPECT_NE(ZylGetEepromVersion(ad.a, text, 4), 0u) << "a short buffer is refused";
    }
  }
}

TEST(DembyEeprom, CompatibilityWord) {
  Adapter ad(Nic(0x1229), kEepromLevel);
  ASSERT_EQ(ad.status, 0u);
  // The four words run through every setting of the top two bits of word 13: the answer is true
  // only with bit 15 set and bit 14 clear.
  struct Case {
    uint16_t word;
    bool answer;
  } cases[] = {{0x8000, true}, {0xC000, false}, {0x4000, false}, {0x0000, false}};
  for (const Case &c : cases) {
    // The word changes under an adapter that is already open, so the answer has to come from the
    // part on each call.
    Eeprom(ad.F())[13] = c.word;
    EXPECT_EQ(_ZylDembyEepromCompatibilityBit(ad.a), c.answer) << std::hex << c.word;
  }
}
