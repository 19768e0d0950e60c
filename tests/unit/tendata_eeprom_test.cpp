// The 10-gigabit EEPROM's contents through the layer: the size field of
// word 0, the manageability blocks' CRCs, the LAN function the EEPROM maps
// and the MAC addresses behind the port sections.
#include <string>
#include <vector>

#include "ten_fixture.h"

namespace {

using sim::nic::tengig::EepromWord;
using sim::nic::tengig::SetEepromWord;
using tentest::kGenerations;

// A bit-banged SPI part of 256 words on the hamli function.
class TenSizeWord : public tentest::Board {
 protected:
  TenSizeWord()
      : tentest::Board("tengig.eeprom_registers = no\ntengig.eeprom_words = 256\n"
                       "tengig.eeprom_address_bits = 8\ntengig.eeprom_page_words = 32\n") {}
  sim::nic::Function &f_ = Model(1);
};

TEST_F(TenSizeWord, TheFieldSaysTheSizeAndTheOtherBitsStay) {
  SetEepromWord(f_, 0, 0x1F34);
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  uint16_t word = 0;
  EXPECT_EQ(ZylCalculateEepromSizeWord(adapter, &word), 0u);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(ZylVerifyEepromSizeWord(adapter), 0xC86A201Bu);

  // An image gets the field in its own word 0; the device is left alone.
  std::vector<uint16_t> image(64, 0);
  image[0] = 0x0FFF;
  uint8_t changed = 7;
  EXPECT_EQ(ZylUpdateEepromSizeWord(adapter, image.data(), (uint32_t)image.size(), &changed), 0u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(image[0], 0x02FF);
  EXPECT_EQ(EepromWord(f_, 0), 0x1F34);

  EXPECT_EQ(ZylUpdateEepromSizeWord(adapter, nullptr, 0, &changed), 0u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(EepromWord(f_, 0), 0x1234);
  EXPECT_EQ(ZylVerifyEepromSizeWord(adapter), 0u);
  // Already right: nothing changes.
  EXPECT_EQ(ZylUpdateEepromSizeWord(adapter, nullptr, 0, &changed), 0u);
  EXPECT_EQ(changed, 0);
}

class TenContents : public tentest::Board {
 protected:
  TenContents() : tentest::Board("nic.7 = a:0.0 8086 10c7\n") {}
};

TEST_F(TenContents, SizeWordSlotsAreAbsentOnLaterGenerations) {
  ZYL_ADAPTER *adapter = Open(kGenerations[2]);
  uint16_t before = EepromWord(Model(2), 0);
  uint8_t changed = 7;
  EXPECT_EQ(ZylUpdateEepromSizeWord(adapter, nullptr, 0, &changed), ZylStatusNotImplemented());
  EXPECT_EQ(changed, 7);
  EXPECT_EQ(EepromWord(Model(2), 0), before);
}

TEST_F(TenContents, TheSwapBitExchangesTheLanFunctionsExceptOnTheSinglePortParts) {
  struct Case {
    int nic;
    uint8_t bus;
    uint16_t swapWord;
    uint32_t expected;
  };
  const Case cases[] = {
      {1, 4, 0x0000, 0},  // hamli, no swap
      {1, 4, 0x0008, 1},  // hamli, bit 3
      {0, 3, 0x0008, 0},  // gorsi reads bit 10, not bit 3
      {0, 3, 0x0400, 1},
      {7, 0xA, 0x0408, 0},  // this device id always reports the PCI function
  };
  for (const Case &c : cases) {
    sim::nic::Function &f = Model(c.nic);
    SetEepromWord(f, 6, 0x50);
    SetEepromWord(f, 0x55, c.swapWord);
    ZYL_ADAPTER *adapter = Open(c.bus);
    EXPECT_EQ(ZylGetLanFunctionId(adapter), c.expected) << "nic " << c.nic << " swap " << c.swapWord;
    Release(adapter);
  }
}

TEST_F(TenContents, MacAddressesFollowTheLanFunctionAndAreCopied) {
  sim::nic::Function &f = Model(1);
  SetEepromWord(f, 6, 0x50);
  SetEepromWord(f, 0x55, 0x0008);  // function 0 is LAN 1
  SetEepromWord(f, 9, 0x60);
  SetEepromWord(f, 10, 0x70);
  SetEepromWord(f, 0x71, 0x2200);
  SetEepromWord(f, 0x72, 0x4433);
  SetEepromWord(f, 0x73, 0x6655);
  SetEepromWord(f, 55, 0x80);  // two address slots
  const uint16_t before[2] = {EepromWord(f, 0x61), EepromWord(f, 0x50 + 17)};
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  uint8_t mac[6] = {};
  EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter, 0, mac), 0u);
  const uint8_t expected[6] = {0x00, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(expected, expected + 6));

  uint8_t next[6] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05};
  EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter, 0, next), 0u);
  for (uint32_t i = 0; i < 3; ++i) {
    uint16_t w = (uint16_t)(next[2 * i] | next[2 * i + 1] << 8);
    EXPECT_EQ(EepromWord(f, 0x71 + i), w);
    EXPECT_EQ(EepromWord(f, 0x80 + i), w) << "LAN 1 with the swap bit writes slot 0";
    EXPECT_EQ(EepromWord(f, 0x61 + i), before[0]) << "the other port is untouched";
    EXPECT_EQ(EepromWord(f, 0x50 + 17 + i), before[1]) << "only LAN 0 has the copy in the swap section";
  }
  EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter, 2, mac), 0xC86A2026u);
  EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter, 2, next), 0xC86A2026u);
}

// The EEPROM read operation, failing for the port-0 pointer word alone.
ZYL_STATUS (*gRead)(ZYL_ADAPTER *, uint32_t, uint16_t *) = nullptr;
ZYL_STATUS ReadFailingWord9(ZYL_ADAPTER *a, uint32_t word, uint16_t *value) {
  return word == 9 ? 0xC86A2029u : gRead(a, word, value);
}

// Without the port pointer the address is not written (it would land on
// words 1 to 3) and the failed read is the answer; the two copies read their
// own pointers and are still written.
TEST_F(TenContents, TheCopiesGoEvenWhenThePortPointerCannotBeRead) {
  sim::nic::Function &f = Model(1);
  SetEepromWord(f, 6, 0x40);
  SetEepromWord(f, 0x45, 0);  // no swap: function 0 is LAN 0
  SetEepromWord(f, 9, 0x60);
  SetEepromWord(f, 55, 0x80);
  const uint16_t before[2] = {EepromWord(f, 1), EepromWord(f, 0x61)};
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  gRead = adapter->Operations.ReadEeprom16;
  adapter->Operations.ReadEeprom16 = ReadFailingWord9;
  uint8_t next[6] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05};
  EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter, 0, next), 0xC86A2029u);
  adapter->Operations.ReadEeprom16 = gRead;
  EXPECT_EQ(EepromWord(f, 1), before[0]);
  EXPECT_EQ(EepromWord(f, 0x61), before[1]);
  for (uint32_t i = 0; i < 3; ++i) {
    uint16_t w = (uint16_t)(next[2 * i] | next[2 * i + 1] << 8);
    EXPECT_EQ(EepromWord(f, 0x40 + 17 + i), w) << "the copy in the word-6 section";
    EXPECT_EQ(EepromWord(f, 0x80 + i), w) << "slot 0 of the word-55 block";
  }
}

TEST_F(TenContents, PointerWords) {
  ZYL_ADAPTER *adapter = Open(kGenerations[0]);
  for (uint32_t w : {3u, 9u, 15u, 0x2Bu}) EXPECT_TRUE(ZylIsEepromWordAPointer(adapter, w)) << w;
  for (uint32_t w : {2u, 16u, 0x2Au}) EXPECT_FALSE(ZylIsEepromWordAPointer(adapter, w)) << w;
}

TEST_F(TenContents, ManageabilityBlocksGetTheirCrcsOnTheDevice) {
  sim::nic::Function &f = Model(1);
  SetEepromWord(f, 15, 0x100);
  for (uint32_t w : {0x100u, 0x106u, 0x107u, 0x108u, 0x10Au}) SetEepromWord(f, w, 0);  // no block
  SetEepromWord(f, 0x105, 0x180);  // the second block's pointer
  SetEepromWord(f, 0x180, 0x0003);  // three words, CRC byte still 0
  SetEepromWord(f, 0x181, 0x1234);
  SetEepromWord(f, 0x182, 0x5678);
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(adapter, nullptr, 0), 0xC86A202Du);
  EXPECT_EQ(ZylEvaluateManageabilityCrcs(adapter, nullptr, 0), 0u);
  EXPECT_NE(EepromWord(f, 0x180) >> 8, 0);
  EXPECT_EQ(EepromWord(f, 0x180) & 0xFF, 3);
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(adapter, nullptr, 0), 0u);
  SetEepromWord(f, 0x182, 0x5679);
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(adapter, nullptr, 0), 0xC86A202Du);
}

TEST_F(TenContents, NoManageabilityBlockTouchesNothing) {
  sim::nic::Function &f = Model(1);
  SetEepromWord(f, 15, 0xFFFF);
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  std::vector<uint16_t> before, after;
  for (uint32_t w = 0; w < 0x800; ++w) before.push_back(EepromWord(f, w));
  EXPECT_EQ(ZylEvaluateManageabilityCrcs(adapter, nullptr, 0), 0u);
  for (uint32_t w = 0; w < 0x800; ++w) after.push_back(EepromWord(f, w));
  EXPECT_EQ(before, after);
}

TEST_F(TenContents, AFlashImageIsCheckedInTheRegionItsValidBankNames) {
  ZYL_ADAPTER *adapter = Open(kGenerations[2]);
  // Pointer 0x8020: 0x20 units of 2048 words, word 0x10000, which a 16-bit
  // product would wrap to 0; the region is 0x10000 words.
  const uint32_t offset = 0x20 * 2048, region = 0x10000;
  std::vector<uint16_t> image(offset + region, 0);
  image[2048] = 0x0440;  // bank 1 valid, small region
  image[2048 + 15] = 0x8020;
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(adapter, image.data(), (uint32_t)image.size()), 0u);
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(adapter, image.data(), (uint32_t)image.size() - 1), 0xC86A2010u);
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(adapter, image.data(), 3000), 0xC86A200Bu);
  image[2048] = 0x0480;  // no valid bank
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(adapter, image.data(), (uint32_t)image.size()), 0xC86A200Bu);
  image[2048] = 0x0440;
  image[2048 + 15] = 0x0020;  // a plain word index is not a region pointer
  EXPECT_EQ(ZylEvaluateManageabilityCrcsEx(adapter, image.data(), (uint32_t)image.size()), 0xC86A200Bu);
}

}  // namespace

namespace {

class TenImage : public tentest::Board {
 protected:
  sim::nic::Function &f_ = Model(1);
  // A device whose port-0 section at 0x60 holds the adapter's own address.
  void OwnAddress() {
    SetEepromWord(f_, 9, 0x60);
    SetEepromWord(f_, 0x61, 0x1100);
    SetEepromWord(f_, 0x62, 0x3322);
    SetEepromWord(f_, 0x63, 0x5544);
  }
};

TEST_F(TenImage, TheAdaptersOwnAddressSurvivesAnImageAndTheChecksumsAreMade) {
  OwnAddress();
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  std::vector<uint16_t> image(512);
  for (uint32_t i = 0; i < image.size(); ++i) image[i] = (uint16_t)(0x4000 + i);
  image[9] = 0x70;  // the image's port-0 section lies elsewhere
  image[6] = 0;     // no swap section
  image[15] = 0;    // no manageability block
  image[40] = 0;    // no SAN block
  image[55] = 0x90;
  for (uint32_t w = 3; w <= 8; ++w) image[w] = 0;  // the checksum's pointer sections
  image[10] = image[11] = image[12] = image[13] = image[14] = 0;
  EXPECT_EQ(ZylWriteEepromImage(adapter, image.data(), (uint32_t)image.size(), 0, nullptr), 0u);
  EXPECT_EQ(EepromWord(f_, 0x71), 0x1100);
  EXPECT_EQ(EepromWord(f_, 0x72), 0x3322);
  EXPECT_EQ(EepromWord(f_, 0x73), 0x5544);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(EepromWord(f_, 0x90 + i), 0xFFFF) << "address slots blanked";
  EXPECT_EQ(EepromWord(f_, 0x100), 0x4100);
  uint16_t checksum = 0;
  EXPECT_EQ(ZylCalculateEepromChecksum(adapter, &checksum), 0u);
}

TEST_F(TenImage, AShortImageKeepsNothingAndTheBufferGetsWhatFits) {
  OwnAddress();
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  // Nine words: word 9 is not in the image, so no address is kept.
  std::vector<uint16_t> image(9, 0x0101);
  std::vector<uint16_t> target(4, 0);
  EXPECT_EQ(ZylWriteEepromImageToBuffer(adapter, image.data(), 9, 0, target.data(), 4), 0u);
  // Word 0 gets the size field of a 512-word part.
  EXPECT_EQ(target, (std::vector<uint16_t>{0x0301, 0x0101, 0x0101, 0x0101}));
  EXPECT_EQ(std::vector<uint16_t>(image.begin() + 1, image.end()), std::vector<uint16_t>(8, 0x0101));
  EXPECT_EQ(ZylWriteEepromImageToBuffer(adapter, image.data(), 9, 0, nullptr, 4), 0xC86A200Bu);
}

}  // namespace

namespace {

class TenImageByWord : public tentest::Board {
 protected:
  explicit TenImageByWord(const std::string &extra = "") : tentest::Board(extra) {}
  // The cundo function opened at the flash level, and its EEPROM's size.
  ZYL_ADAPTER *OpenCundo(uint32_t *size) {
    ZYL_ADAPTER *adapter = Open(kGenerations[3], tentest::kEepromAccess | tentest::kFlashAccess);
    *size = 0;
    EXPECT_EQ(ZylGetEepromSize(adapter, size), 0u);
    EXPECT_GT(*size, 0u);
    return adapter;
  }
  // An image of the given length: the filler word, and no MAC sections.
  static std::vector<uint16_t> Image(uint32_t words, uint16_t fill) {
    std::vector<uint16_t> image(words, fill);
    image[9] = image[10] = image[15] = 0;
    return image;
  }
  std::vector<uint16_t> Current(sim::nic::Function &f, uint32_t size) {
    std::vector<uint16_t> words;
    for (uint32_t w = 0; w < size; ++w) words.push_back(EepromWord(f, w));
    return words;
  }
};

// The last generation reaching its flash through the software interface
// (access mode 0, the board's default) writes word by word, whatever its
// init flags: words its compare image already holds are skipped. A word
// refused past the end of the EEPROM only ends the loop; the checksums'
// status is the answer.
TEST_F(TenImageByWord, AccessModeZeroWritesWordByWordUpToTheEnd) {
  uint32_t size = 0;
  ZYL_ADAPTER *adapter = OpenCundo(&size);
  ASSERT_EQ(ZylGetFlashAccessMode(adapter), 0u);
  sim::nic::Function &f = Model(3);
  std::vector<uint16_t> current = Current(f, size);

  std::vector<uint16_t> image = Image(size, 0x2222);
  std::vector<uint16_t> compare = image;  // claims every word is there already
  EXPECT_EQ(ZylWriteSharedEepromImage(adapter, image.data(), size, 1, 1, compare.data()), 0u);
  for (uint32_t w = 0x40; w < size; ++w) ASSERT_EQ(EepromWord(f, w), current[w]) << w;

  adapter->InitFlags &= ~tentest::kFlashAccess;  // changes nothing
  std::vector<uint16_t> longer = Image(size + 1, 0x2222);
  EXPECT_EQ(ZylWriteEepromImage(adapter, longer.data(), size + 1, 1, nullptr), 0u);
  EXPECT_EQ(EepromWord(f, size - 1), 0x2222);
  EXPECT_TRUE(tentest::ChecksumHolds(adapter));
}

class TenImageDirect : public TenImageByWord {
 protected:
  TenImageDirect() : TenImageByWord("tengig.flash_software_writes = no\n") {}
};

// With the flash reached directly the image goes in one buffer write,
// clamped to the EEPROM; a compare image does not thin it out.
TEST_F(TenImageDirect, AccessModeOneWritesTheWholeBuffer) {
  uint32_t size = 0;
  ZYL_ADAPTER *adapter = OpenCundo(&size);
  ASSERT_EQ(ZylGetFlashAccessMode(adapter), 1u);
  sim::nic::Function &f = Model(3);
  std::vector<uint16_t> longer = Image(size + 1, 0x2222);
  std::vector<uint16_t> compare = longer;
  EXPECT_EQ(ZylWriteSharedEepromImage(adapter, longer.data(), size + 1, 1, 0, compare.data()), 0u);
  EXPECT_EQ(EepromWord(f, size - 1), 0x2222);
  EXPECT_TRUE(tentest::ChecksumHolds(adapter));
}

class TenImageRefused : public TenImageByWord {
 protected:
  TenImageRefused() : TenImageByWord("fault.tengig.flash_software_refuses = yes\n") {}
};

// A word refused inside the EEPROM is a failure, whatever the checksums say.
TEST_F(TenImageRefused, AWordRefusedInsideTheEepromIsTheAnswer) {
  uint32_t size = 0;
  ZYL_ADAPTER *adapter = OpenCundo(&size);
  std::vector<uint16_t> image = Image(size, 0x3333);
  EXPECT_NE(ZylWriteEepromImage(adapter, image.data(), size, 1, nullptr), 0u);
}

}  // namespace

namespace {

class TenKeepConfig : public tentest::Board {
 protected:
  sim::nic::Function &f_ = Model(1);
  void FreeContents(zorb_protected_block *blocks, int count) {
    for (int i = 0; i < count; ++i)
      if (blocks[i].data != nullptr) ZylFreeMemory(blocks[i].data, __FILE__, __LINE__);
  }
};

TEST_F(TenKeepConfig, TheDevicesBlocksAreMergedIntoTheImageUnderTheirMask) {
  SetEepromWord(f_, 0x20, 0xAAAA);
  SetEepromWord(f_, 0x21, 0xBBBB);
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  std::vector<uint16_t> image(512, 0x1111);
  zorb_protected_block blocks[1] = {};
  blocks[0].word = 0x20;
  blocks[0].size = 2;
  blocks[0].mask = 0xFF00;
  EXPECT_EQ(ZylWriteEepromImageKeepConfig(adapter, image.data(), 512, 0, nullptr, 0, blocks, 1), 0u);
  EXPECT_EQ(image[0x20], 0xAA11);
  EXPECT_EQ(image[0x21], 0xBB11);
  EXPECT_EQ(image[0x22], 0x1111);
  EXPECT_EQ(EepromWord(f_, 0x22), 0xFFFF) << "nothing written without the write flag";
  FreeContents(blocks, 1);
}

TEST_F(TenKeepConfig, ABlockThatChangedSizeStopsTheMerge) {
  // The second block's size is the word its pointer names: 4 on the device,
  // 3 in the new image.
  SetEepromWord(f_, 0x30, 0x50);
  SetEepromWord(f_, 0x50, 4);
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  std::vector<uint16_t> image(512, 0);
  image[0x30] = 0x40;
  image[0x40] = 3;
  std::vector<uint16_t> before = image;
  zorb_protected_block blocks[2] = {};
  blocks[0].word = 0x20;
  blocks[0].size = 2;
  blocks[0].mask = 0xFFFF;
  blocks[1].word = 0x30;
  blocks[1].by_pointer = true;
  blocks[1].attribute = ZORB_BLOCK_SIZE_IN_WORDS_AT;
  blocks[1].mask = 0xFFFF;
  EXPECT_EQ(ZylWriteEepromImageKeepConfig(adapter, image.data(), 512, 1, nullptr, 0, blocks, 2), 0xC86A2037u);
  EXPECT_EQ(image, before);
  EXPECT_EQ(EepromWord(f_, 0x20), 0xFFFF);
  FreeContents(blocks, 2);
}

// A caller's block whose size in bytes does not fit in 32 bits cannot be
// given a buffer: none is made (a short one would be read and merged past
// its end), and nothing is read or merged. The block's content comes from
// the EEPROM or from a current image; the images are small, as nothing may
// reach past their first words.
TEST_F(TenKeepConfig, ABlockWhoseSizeWrapsIsRefused) {
  constexpr uint32_t kWords = 0x100;
  std::vector<uint16_t> image(kWords, 0), current(kWords, 0x2222);
  for (uint32_t w = 0x20; w < 0x28; ++w) SetEepromWord(f_, w, (uint16_t)(0xA000 + w));
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  for (uint32_t size : {0x80000000u, 0x80000001u, 0x80000800u, 0xFFFFFFFFu}) {
    for (uint16_t *from : {(uint16_t *)nullptr, current.data()}) {
      SCOPED_TRACE(std::to_string(size) + (from == nullptr ? " from the EEPROM" : " from the current image"));
      zorb_protected_block blocks[1] = {};
      blocks[0].word = 0x20;
      blocks[0].size = size;
      blocks[0].mask = 0xFFFF;
      EXPECT_EQ(ZylWriteEepromImageKeepConfig(adapter, image.data(), kWords, 0, from, 0, blocks, 1), 0xC86A0002u);
      EXPECT_EQ(blocks[0].data, nullptr);
      EXPECT_EQ(image, std::vector<uint16_t>(kWords, 0));
      FreeContents(blocks, 1);
    }
  }
}

// Read from the EEPROM, a caller's block is addressed in 16-bit words: one
// that starts or ends past that space is refused, not cut down to a block
// of other words (or of none) that is then merged into the image.
TEST_F(TenKeepConfig, ABlockPastTheEepromsWordSpaceIsRefused) {
  constexpr uint32_t kWords = 0x20000;
  const std::vector<uint16_t> before(kWords, 0x1111);
  std::vector<uint16_t> image = before;
  for (uint32_t w = 0x20; w < 0x28; ++w) SetEepromWord(f_, w, (uint16_t)(0xA000 + w));
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  struct Case {
    uint32_t word, size;
  } cases[] = {{0x10020, 1}, {0x20, 0x10001}, {0, 0x10000}, {0xFFFF, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.word) + " " + std::to_string(c.size));
    zorb_protected_block blocks[1] = {};
    blocks[0].word = c.word;
    blocks[0].size = c.size;
    blocks[0].mask = 0xFFFF;
    EXPECT_NE(ZylWriteEepromImageKeepConfig(adapter, image.data(), kWords, 0, nullptr, 0, blocks, 1), 0u);
    EXPECT_TRUE(image == before);
    image = before;
    FreeContents(blocks, 1);
  }
}

TEST_F(TenKeepConfig, WithoutAListTheFamilysBlocksForTheSelectorAreUsed) {
  // Selector 0 picks none of the family's blocks: the image is written as it
  // stands, with its checksum.
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  std::vector<uint16_t> image(512, 0);
  image[0x100] = 0x1234;
  EXPECT_EQ(ZylWriteEepromImageKeepConfig(adapter, image.data(), 512, 1, nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(EepromWord(f_, 0x100), 0x1234);
  uint16_t checksum = 0;
  EXPECT_EQ(ZylCalculateEepromChecksum(adapter, &checksum), 0u);
}

}  // namespace

namespace {

class TenBufferWrite : public tentest::Board {};

// A buffer write the shared code refuses as a protected region has not
// landed: the caller must hear of it.
TEST_F(TenBufferWrite, AProtectedRegionRefusalIsAFailure) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  zorb_eeprom_ops &ops = ZylZorbHw(adapter)->eeprom.ops;
  auto saved = ops.write_buffer;
  ops.write_buffer = [](zorb_hw *, uint16_t, uint16_t, uint16_t *) -> int32_t {
    return ZORB_ERR_EEPROM_PROTECTED_REGION;
  };
  uint16_t words[2] = {1, 2};
  EXPECT_EQ(ZylWriteEepromBuffer16(adapter, 0x20, 2, words), 0xC86A200Cu);
  ops.write_buffer = saved;
  EXPECT_EQ(ZylWriteEepromBuffer16(adapter, 0x20, 2, words), 0u);
  EXPECT_EQ(EepromWord(Model(1), 0x21), 2);
}

}  // namespace
