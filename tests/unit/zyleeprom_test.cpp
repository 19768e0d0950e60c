// EEPROM helpers: size detection on wrapping and non-wrapping parts, word
// access to images and devices, and the manageability checksums on
// synthetic images.
#include "nic_flash_fixture.h"

namespace {

using namespace flashtest;

// CRC-8 bit by bit, as the polynomial defines it.
uint8_t Crc8(const std::vector<uint8_t> &bytes) {
  uint8_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (uint8_t)((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

std::vector<uint16_t> Words(size_t count, uint32_t seed = 7) {
  std::vector<uint8_t> bytes = Pattern(count * 2, seed);
  std::vector<uint16_t> words(count);
  for (size_t i = 0; i < count; ++i) words[i] = (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return words;
}

TEST(EepromSize, DetectionRestoresTheMarkedWord) {
  struct Case {
    uint32_t words;
    bool wrap;
  } cases[] = {{256, true}, {256, false}, {1024, true}, {128, false}, {0x8000, false}, {0x8000, true}};
  for (const Case &c : cases) {
    Adapter t("nicflash.eeprom.size = " + std::to_string(c.words) + "\nnicflash.eeprom.wrap = " + (c.wrap ? "1" : "0"));
    std::vector<uint16_t> before = Words(c.words);
    EepromWords() = before;
    uint32_t size = 0;
    EXPECT_EQ(_ZylGenericDetectEepromSize(t.a, &size), 0u);
    EXPECT_EQ(size, c.words) << c.words << (c.wrap ? " wrapping" : "");
    EXPECT_EQ(t.a->EepromInfo.SizeInWords, c.words);
    EXPECT_EQ(EepromWords(), before) << c.words << (c.wrap ? " wrapping" : "");
  }
}

// A word that happens to hold the marker makes the size come out smaller;
// still only the word the marker went to is touched, and it is put back.
TEST(EepromSize, MarkerLookalikeTouchesNothingElse) {
  Adapter t("nicflash.eeprom.size = 256\n");
  std::vector<uint16_t> before = Words(256);
  before[127] = 0xA5A5;
  EepromWords() = before;
  uint32_t size = 0;
  EXPECT_EQ(_ZylGenericDetectEepromSize(t.a, &size), 0u);
  EXPECT_EQ(size, 128u);
  EXPECT_EQ(EepromWords(), before);
}

// An access path that reaches 16,384 words: the trial starts at that
// candidate; every size below it is measured, while a part that fills it or
// never shows the marker is left unmeasured. Only the marked word changes,
// and it is put back.
TEST(EepromSize, PathThatReachesFewerWords) {
  for (bool wrap : {true, false}) {
    for (uint32_t words = 64; words <= 0x8000; words *= 2) {
      Adapter t("nicflash.eeprom.size = " + std::to_string(words) + "\nnicflash.eeprom.wrap = " + (wrap ? "1" : "0"));
      std::vector<uint16_t> before = Words(words);
      EepromWords() = before;
      const bool measured = words < 0x4000 && (wrap || words > 64);
      uint32_t size = 0;
      std::string where = std::to_string(words) + (wrap ? " wrapping" : "");
      EXPECT_EQ(_ZylGenericDetectEepromSize(t.a, &size, 0x4000), measured ? 0u : kEepromIndexBad) << where;
      if (measured) EXPECT_EQ(size, words) << where;
      EXPECT_EQ(EepromWords(), before) << where;
    }
  }
}

TEST(EepromSize, FailedAccessesLeaveTheEepromAlone) {
  for (const char *fault : {"fault.nicflash.eeprom.read_fails = 1\n", "fault.nicflash.eeprom.write_fails = 1\n"}) {
    Adapter t(fault);
    std::vector<uint16_t> before = Words(256);
    EepromWords() = before;
    uint32_t size = 0;
    ZYL_STATUS status = 0;
    std::string log = paltest::Logged(kZylTraceEepromWords, [&] { status = _ZylGenericDetectEepromSize(t.a, &size); });
    EXPECT_EQ(status, kTimeout) << fault;
    EXPECT_EQ(size, 0x8000u) << "the candidate in force";
    EXPECT_EQ(paltest::Count(log, "Testing for a"), 1u) << fault << ": the first failure ends the trial";
    EXPECT_EQ(EepromWords(), before) << fault;
  }
  Adapter t;
  EXPECT_EQ(_ZylGenericDetectEepromSize(t.a, nullptr), 1u);
}

TEST(EepromWords, ImageOrDevice) {
  Adapter t;
  EepromWords()[5] = 0x1234;
  uint16_t image[4] = {1, 2, 3, 4};
  uint16_t value = 0;
  EXPECT_EQ(_ZylReadImageOrEepromWord(t.a, 3, image, 4, &value), 0u);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(_ZylReadImageOrEepromWord(t.a, 4, image, 4, &value), kEepromIndexBad);
  EXPECT_EQ(_ZylReadImageOrEepromWord(t.a, 0, image, 4, nullptr), 1u);
  EXPECT_EQ(_ZylWriteImageOrEepromWord(t.a, 1, image, 4, 9), 0u);
  EXPECT_EQ(image[1], 9);
  EXPECT_EQ(_ZylWriteImageOrEepromWord(t.a, 4, image, 4, 9), kEepromIndexBad);
  EXPECT_EQ(_ZylReadImageOrEepromWord(t.a, 5, nullptr, 0, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(_ZylWriteImageOrEepromWord(t.a, 6, nullptr, 0, 0x4321), 0u);
  EXPECT_EQ(EepromWords()[6], 0x4321);
}

TEST(EepromChecksums, Crc8) {
  EXPECT_EQ(ZylCrc8Update(0, 0x01), 0x07);
  EXPECT_EQ(ZylCrc8Update(ZylCrc8Update(0, 0x01), 0x02), 0x1B);
}

TEST(EepromChecksums, Asf1) {
  std::vector<uint16_t> image = Words(512);
  // 367 bytes from byte 0x20: words 0x10 to 0xC7, the last one's low byte only.
  std::vector<uint8_t> covered;
  for (uint32_t i = 0x20; i < 0x20 + 367; ++i) covered.push_back((uint8_t)(image[i / 2] >> (8 * (i % 2))));
  uint8_t crc = 0;
  EXPECT_EQ(_ZylCalculateAsf1Crc(nullptr, image.data(), 512, 0x20, &crc), 0u);
  EXPECT_EQ(crc, Crc8(covered));
  image[0x1F0] = 0x00AB;
  EXPECT_EQ(_ZylValidateAsf1Crc(nullptr, image.data(), 512, 0x1F0, 0x20, 0), kAsf1Bad);
  EXPECT_EQ(_ZylValidateAsf1Crc(nullptr, image.data(), 512, 0x1F0, 0x20, 1), 0u);
  EXPECT_EQ(image[0x1F0], crc << 8 | 0xAB) << "the low byte stays";
  EXPECT_EQ(_ZylValidateAsf1Crc(nullptr, image.data(), 512, 0x1F0, 0x20, 0), 0u);
  EXPECT_EQ(_ZylCalculateAsf1Crc(nullptr, image.data(), 255, 0, &crc), 1u) << "too small";
  EXPECT_EQ(_ZylCalculateAsf1Crc(nullptr, image.data(), 256, 0x180, &crc), kEepromIndexBad) << "runs off the image";
}

TEST(EepromChecksums, Asf2) {
  std::vector<uint16_t> image = Words(600);
  image[248] = 0;
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 0), 0u) << "no ASF2 area";
  image[248] = 0xA001;  // block at 0x1A0, byte-swapped
  uint16_t sum = 0;
  for (int i = 256; i <= 400; ++i) sum = (uint16_t)(sum + (uint16_t)(image[i] << 8 | image[i] >> 8));
  for (int i = 0x1A0; i < 0x1A0 + 92; ++i) sum = (uint16_t)(sum + (uint16_t)(image[i] << 8 | image[i] >> 8));
  uint16_t checksum = 0;
  EXPECT_EQ(_ZylCalculateAsf2Checksum(nullptr, image.data(), 600, 0x1A0, &checksum), 0u);
  EXPECT_EQ(checksum, (uint16_t)-sum);
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 1), 0u);
  EXPECT_EQ(image[0x1A0 + 92], (uint16_t)(checksum << 8 | checksum >> 8));
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 0), 0u);
  image[300] ^= 1;
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 0), kAsf2Bad);
  image[248] = 0xFFFF;  // erased: unreadable, in check and update alike
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 0), kReadFailed);
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 1), kReadFailed);
  image[248] = 0;  // no ASF2 area: nothing computed
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 0), 0u);
  image[248] = 0x2002;  // block at 0x220: its checksum word would be past the image
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 0), kEepromIndexBad);
  // A block that ends with the image is computed; its checksum word past the
  // image then cannot be written or read.
  image[248] = 0xFC01;  // block at 0x1FC, ending at word 599
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 1), kEepromIndexBad);
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 600, 0, 0, 0), kReadFailed);
  EXPECT_EQ(_ZylValidateAsf2Checksum(nullptr, image.data(), 200, 0, 0, 0), kReadFailed);
}

TEST(EepromChecksums, BlockWithItsCrcInItsFirstWord) {
  Adapter t;  // the pointer word is below the device's EEPROM
  std::vector<uint16_t> image = Words(600);
  image[0x40] = 0x0120;     // pointer
  image[0x120] = 0x5505;    // five words, CRC byte 0x55
  std::vector<uint8_t> covered = {0x05, 0x00};
  for (int i = 1; i < 5; ++i) {
    covered.push_back((uint8_t)image[0x120 + i]);
    covered.push_back((uint8_t)(image[0x120 + i] >> 8));
  }
  uint8_t crc = 0;
  uint32_t start = 0;
  EXPECT_EQ(_ZylCalculateFlashBlockCrc(t.a, image.data(), 600, 0x40, &crc, &start), 0u);
  EXPECT_EQ(crc, Crc8(covered));
  EXPECT_EQ(start, 0x120u);
  EXPECT_EQ(_ZylValidateFlashBlockCrc(t.a, image.data(), 600, 0x40, 0), crc == 0x55 ? 0u : kBlockCrcBad);
  EXPECT_EQ(_ZylValidateFlashBlockCrc(t.a, image.data(), 600, 0x40, 1), 0u);
  EXPECT_EQ(image[0x120], crc << 8 | 0x05);
  EXPECT_EQ(_ZylValidateFlashBlockCrc(t.a, image.data(), 600, 0x40, 0), 0u);

  image[0x40] = 0xFFFF;
  crc = 0x99;
  EXPECT_EQ(_ZylCalculateFlashBlockCrc(t.a, image.data(), 600, 0x40, &crc, &start), 0u);
  EXPECT_EQ(crc, 0x99) << "nothing computed";
  EXPECT_EQ(_ZylValidateFlashBlockCrc(t.a, image.data(), 600, 0x40, 0), kReadFailed) << "an erased pointer";
  EXPECT_EQ(_ZylValidateFlashBlockCrc(t.a, image.data(), 600, 0x40, 1), kReadFailed);
  image[0x40] = 0;
  EXPECT_EQ(_ZylValidateFlashBlockCrc(t.a, image.data(), 600, 0x40, 0), 0u) << "no block";
  image[0x40] = 0x0250;  // a block running off the image
  image[0x250] = 0x0020;
  EXPECT_EQ(_ZylValidateFlashBlockCrc(t.a, image.data(), 600, 0x40, 0), kCalculateFailed);
  EXPECT_EQ(_ZylCalculateFlashBlockCrc(t.a, image.data(), 510, 0x40, &crc, &start), 1u) << "too small";
}

// The device's EEPROM size decides where the pointer word lies, even when an
// image is checked: below it the image's word, at or past it the flash, whose
// size counts bytes; a pointer from the flash names a block of the device's
// EEPROM.
TEST(EepromChecksums, BlockPointerInTheFlash) {
  struct Case {
    uint32_t deviceWords;
    uint32_t index;
    uint16_t flashPointer;
    ZYL_STATUS status;
    uint32_t start;
  } cases[] = {
      {0x400, 0x040, 0x0C0, 0, 0x120},                  // below the image and the device: the image's word
      {0x100, 0x0FF, 0x0C0, 0, 0x120},                  // the device's last word
      {0x400, 0x3FF, 0x0C0, kCalculateFailed, 0xDEAD},  // the device's word, which the image lacks
      {0x100, 0x100, 0x0C0, 0, 0x0C0},                  // the device's size itself: the flash
      {0x100, 0x200, 0x0C0, 0, 0x0C0},                  // inside the image, past the device
      {0x400, 0x400, 0x0C0, 0, 0x0C0},
      {0x100, 0x7FF, 0x0C0, 0, 0x0C0},                  // the flash's last word
      {0x100, 0x200, 0x100, 0, 0},                      // a pointer past the device's EEPROM: no block
      {0x400, 0x400, 0x270, kCalculateFailed, 0x270},   // a block the device has, the image does not
      {0x100, 0x800, 0x0C0, 1, 0xDEAD},                 // past 4 KiB of flash
  };
  for (const Case &c : cases) {
    Adapter t("nicflash.spi.size = 0x1000\nnicflash.eeprom.size = " + std::to_string(c.deviceWords) + "\n");
    t.BitBanged();
    std::vector<uint16_t> image = Words(600);
    image[0x120] = 0x0003;
    image[0x0C0] = 0x0002;
    if (c.index < image.size()) image[c.index] = 0x0120;
    if (c.index * 2 + 1 < SerialArray().size()) {
      SerialArray()[c.index * 2] = (uint8_t)c.flashPointer;
      SerialArray()[c.index * 2 + 1] = (uint8_t)(c.flashPointer >> 8);
    }
    uint8_t crc = 0;
    uint32_t start = 0xDEAD;
    EXPECT_EQ(_ZylCalculateFlashBlockCrc(t.a, image.data(), 600, c.index, &crc, &start), c.status)
        << std::hex << "word " << c.index << " of " << c.deviceWords;
    EXPECT_EQ(start, c.start) << std::hex << "word " << c.index << " of " << c.deviceWords;
  }
}

TEST(EepromChecksums, BlockWithALengthWord) {
  std::vector<uint16_t> image = Words(600);
  image[0x41] = 0x0130;
  image[0x130] = 3;
  std::vector<uint8_t> covered;
  for (int i = 0; i < 3; ++i) {
    covered.push_back((uint8_t)image[0x132 + i]);
    covered.push_back((uint8_t)(image[0x132 + i] >> 8));
  }
  uint8_t crc = 0;
  uint32_t start = 0;
  EXPECT_EQ(_ZylCalculatePointerBlockCrc(nullptr, image.data(), 600, 0x41, &crc, &start), 0u);
  EXPECT_EQ(crc, Crc8(covered));
  EXPECT_EQ(_ZylValidatePointerBlockCrc(nullptr, image.data(), 600, 0x41, 1), 0u);
  EXPECT_EQ(image[0x131], crc);
  EXPECT_EQ(_ZylValidatePointerBlockCrc(nullptr, image.data(), 600, 0x41, 0), 0u);
  image[0x133] ^= 0x100;
  EXPECT_EQ(_ZylValidatePointerBlockCrc(nullptr, image.data(), 600, 0x41, 0), kBlockCrcBad);
  image[0x41] = 0;
  EXPECT_EQ(_ZylValidatePointerBlockCrc(nullptr, image.data(), 600, 0x41, 0), 0u);
  image[0x41] = 0xFFFF;
  crc = 0x99;
  EXPECT_EQ(_ZylCalculatePointerBlockCrc(nullptr, image.data(), 600, 0x41, &crc, &start), 0u);
  EXPECT_EQ(crc, 0x99) << "nothing computed";
  EXPECT_EQ(_ZylValidatePointerBlockCrc(nullptr, image.data(), 600, 0x41, 0), kReadFailed);
  EXPECT_EQ(_ZylValidatePointerBlockCrc(nullptr, image.data(), 600, 0x41, 1), kReadFailed);
  image[0x41] = 0x0250;
  image[0x250] = 0xFFFF;
  EXPECT_EQ(_ZylValidatePointerBlockCrc(nullptr, image.data(), 600, 0x41, 0), kCalculateFailed);
}

TEST(EepromChecksums, OffsetBlock) {
  std::vector<uint16_t> image = Words(600);
  image[0x150] = 4;  // the length word and three more
  std::vector<uint8_t> covered;
  for (int i = 0; i < 4; ++i) {
    covered.push_back((uint8_t)image[0x150 + i]);
    covered.push_back((uint8_t)(image[0x150 + i] >> 8));
  }
  uint8_t crc = 0;
  uint32_t crcWord = 0;
  EXPECT_EQ(_ZylCalculateOffsetBlockCrc(nullptr, image.data(), 600, 0x150, &crc, &crcWord), 0u);
  EXPECT_EQ(crc, Crc8(covered));
  EXPECT_EQ(crcWord, 0x154u);
  EXPECT_EQ(_ZylValidateOffsetBlockCrc(nullptr, image.data(), 600, 0x150, 1), 0u);
  EXPECT_EQ(image[0x154], crc << 8);
  EXPECT_EQ(_ZylValidateOffsetBlockCrc(nullptr, image.data(), 600, 0x150, 0), 0u);
  image[0x152] ^= 1;
  EXPECT_EQ(_ZylValidateOffsetBlockCrc(nullptr, image.data(), 600, 0x150, 0), kBlockCrcBad);
  image[0x150] = 0xFFFF;
  EXPECT_EQ(_ZylValidateOffsetBlockCrc(nullptr, image.data(), 600, 0x150, 0), kCalculateFailed);
  EXPECT_EQ(_ZylCalculateOffsetBlockCrc(nullptr, image.data(), 600, 601, &crc, &crcWord), 1u);
}

// The same checks on the device, through the adapter's EEPROM words.
TEST(EepromChecksums, OnTheDevice) {
  Adapter t("nicflash.eeprom.size = 512\n");
  EepromWords() = Words(512);
  EXPECT_EQ(_ZylValidateAsf1Crc(t.a, nullptr, 0, 0x1F0, 0x20, 1), 0u);
  EXPECT_EQ(_ZylValidateAsf1Crc(t.a, nullptr, 0, 0x1F0, 0x20, 0), 0u);
  std::vector<uint16_t> image = EepromWords();
  uint8_t device = 0, fromImage = 0;
  EXPECT_EQ(_ZylCalculateAsf1Crc(t.a, nullptr, 0, 0x20, &device), 0u);
  EXPECT_EQ(_ZylCalculateAsf1Crc(nullptr, image.data(), 512, 0x20, &fromImage), 0u);
  EXPECT_EQ(device, fromImage);
}

}  // namespace
