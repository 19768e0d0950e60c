// Whole images on sabro: written module by module in the protected view
// (the option ROM before or after the firmware), the shared image write in
// both views, and verify against the protected view.
#include <gtest/gtest.h>

#include <vector>

#include "gigsabro_fixture.h"

namespace {

using namespace gigsabro;

std::vector<uint32_t> g_progress;
void Record(uint32_t percent, uint32_t) { g_progress.push_back(percent); }

TEST(GigSabroImages, ByModulesTheOptionRomGoesWhereItFits) {
  struct Case {
    const char *name, *board;
    uint16_t firmware, freeArea;
    std::vector<uint32_t> progress;
    uint16_t runningAfter;
    uint32_t romEnd;  // 0: no option ROM written
  } cases[] = {
      {"same size", "", 0x8010, 0x8030, {0, 30, 70}, 0x8020, 0x10000},
      // An option ROM that grows needs the room the old firmware leaves.
      {"grows", "", 0x8012, 0x8030, {0, 40, 70}, 0x8022, 0x12000},
      {"1 MB flash", "gigabit.nvm_flash = 0xC22414\ngigabit.flash_protected_view = 1\ngigabit.sabro_modules = 2,40,10\n",
       0x8002, 0x8040, {0, 30, 70}, 0x8012, 0},
  };
  for (const Case &c : cases) {
    giglink::Open o(kSabro, kFlashLevel, *c.board != 0 ? c.board : kBoard);
    ASSERT_EQ(o.status, 0u) << c.name;
    const std::vector<uint8_t> &flash = gb::NvmFlashOf(o.f())->array;
    auto word = [&o](uint32_t w) { return gb::EepromWord(gb::StateOf(o.f()).eeprom, w); };
    std::vector<uint8_t> image = Image(c.firmware, c.freeArea);
    g_progress.clear();
    ASSERT_EQ(ZylWriteFlashImage(o.handle, image.data(), (uint32_t)image.size(), Record), 0u) << c.name;
    EXPECT_EQ(g_progress, c.progress) << c.name;
    EXPECT_EQ(word(0x10), c.runningAfter) << c.name;
    const uint32_t at = (c.runningAfter & 0x7FFF) * 4096u, from = (c.firmware & 0x7FFF) * 4096u;
    EXPECT_EQ(flash[at + 0x99], image[from + 0x99]) << c.name;
    if (c.romEnd != 0) {
      EXPECT_EQ(flash[0x2000], image[0x2000]) << c.name;
      EXPECT_EQ(flash[c.romEnd - 0x101], image[c.romEnd - 0x101]) << c.name;
    }
  }
}

TEST(GigSabroImages, SharedImageInTheProtectedViewKeepsTheDevicesPointers) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  ASSERT_EQ(o.handle->Operations.WriteSharedFlashImage, _ZylSabroWriteSharedFlashImage);
  std::vector<uint8_t> image = Image();
  PutWord(image, 0, 0xAAAA);
  PutWord(image, 0x300, 0x5678);  // past the block that verify leaves out
  ASSERT_EQ(ZylWriteSharedFlashImage(o.handle, image.data(), (uint32_t)image.size(), nullptr), 0u);
  EXPECT_EQ(o.word(0x300), 0x5678);  // the image's bank reached the Shadow RAM
  EXPECT_EQ(o.word(0x10), 0x8020);  // where the new firmware runs, not the image's 0x8010
  EXPECT_EQ(o.word(0x40), 0x8010);
  EXPECT_EQ(o.word(0x41), 0x10);
  EXPECT_EQ(o.word(0), 0x0002);  // the adapter's own address
  // The controller dumped the Shadow RAM into the flash: the image verifies.
  uint32_t failedAt = 0;
  EXPECT_EQ(ZylVerifyFlash(o.handle, 0, image.data(), (uint32_t)image.size(), &failedAt, nullptr), 0u) << failedAt;
}

TEST(GigSabroImages, SharedImageOnTheWholeFlashCarriesTheAdaptersAddress) {
  giglink::Open o(kSabro, kFlashLevel, "gigabit.nvm_flash = 0xC22415\n");
  ASSERT_EQ(o.status, 0u);
  ASSERT_EQ(ZylGetFlashAccessMode(o.handle), 1u);
  std::vector<uint8_t> image(0x2000, 0);
  PutWord(image, 0x37, 0x100);  // the MAC block
  for (uint32_t w = 0x100; w < 0x103; ++w) PutWord(image, w, 0x1111);
  PutWord(image, 0x05, 0x4321);
  ASSERT_EQ(ZylWriteSharedFlashImage(o.handle, image.data(), (uint32_t)image.size(), nullptr), 0u);
  const std::vector<uint8_t> &flash = gb::NvmFlashOf(o.f())->array;
  const uint8_t mac[] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(flash[i], mac[i]) << i;
  EXPECT_EQ(flash[0x200], 0xFF);  // the MAC block blanked
  EXPECT_EQ(flash[0x205], 0xFF);
  uint16_t sum = 0;
  for (uint32_t w = 0; w <= 0x3F; ++w) sum = (uint16_t)(sum + (flash[2 * w] | flash[2 * w + 1] << 8));
  EXPECT_EQ(sum, 0xBABA);
  // The caller's image carries what was written: the address, the blank block and the checksum.
  for (uint32_t i = 0; i < 0x80; ++i) EXPECT_EQ(image[i], flash[i]) << i;
  EXPECT_EQ(image[0x200], 0xFF);
}

// A length whose words and the spare one do not fit 32 bits of bytes gets
// no word buffer: the write fails as a failed allocation before it reads
// the address, touches the image or erases anything.
TEST(GigSabroImages, SharedImageOnTheWholeFlashRefusesALengthWhoseWordsDoNotFit) {
  giglink::Open o(kSabro, kFlashLevel, "gigabit.nvm_flash = 0xC22415\n");
  ASSERT_EQ(o.status, 0u);
  ASSERT_EQ(ZylGetFlashAccessMode(o.handle), 1u);
  const std::vector<uint8_t> flash = gb::NvmFlashOf(o.f())->array;
  for (uint32_t length : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> image(0x2000, 0x5A);
    EXPECT_EQ(ZylWriteSharedFlashImage(o.handle, image.data(), length, nullptr), 0xC86A2013u);
    EXPECT_EQ(image, std::vector<uint8_t>(0x2000, 0x5A));
    EXPECT_EQ(gb::NvmFlashOf(o.f())->array, flash);
  }
}

TEST(GigSabroImages, VerifyFindsTheBadByteButNotTheControllersOwnWords) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  ASSERT_EQ(o.handle->Operations.VerifyFlash, _ZylSabroVerifyFlash);
  const std::vector<uint8_t> flash = o.flash().array;
  std::vector<uint8_t> image(flash.begin(), flash.begin() + 0x30000);
  uint32_t failedAt = 0;
  // Words the controller rewrites itself: the address and the checksum.
  image[0] ^= 0xFF;
  image[2 * 0x3F] ^= 0xFF;
  EXPECT_EQ(ZylVerifyFlash(o.handle, 0, image.data(), (uint32_t)image.size(), &failedAt, nullptr), 0u);
  struct Case {
    uint32_t at, status;
  } cases[] = {
      {0x900, 0xC86A2011},           // the bank, past the block word 0x2F points to
      {0x2345, 1},                   // the option ROM
      {kFirmware + 0x123, 1},        // the firmware
  };
  for (const Case &c : cases) {
    image[c.at] ^= 0x01;
    EXPECT_EQ(ZylVerifyFlash(o.handle, 0, image.data(), (uint32_t)image.size(), &failedAt, nullptr), c.status)
        << std::hex << c.at;
    EXPECT_EQ(failedAt, c.at);
    image[c.at] ^= 0x01;
  }
  // An option ROM of another size is refused at its start; an image too
  // short for the firmware is bad, never read past.
  PutWord(image, 0x10, 0x8012);
  EXPECT_EQ(ZylVerifyFlash(o.handle, 0, image.data(), (uint32_t)image.size(), &failedAt, nullptr), 1u);
  EXPECT_EQ(failedAt, 0x2000u);
  PutWord(image, 0x10, 0x8010);
  EXPECT_EQ(ZylVerifyFlash(o.handle, 0, image.data(), kFirmware + 0x100, &failedAt, nullptr), 0xC86A2010u);
}

// Each byte's transfer asks for the flash size; within one verify the
// access mode behind it is not read again per byte, and after the verify
// the size is found afresh.
TEST(GigSabroImages, VerifyFindsTheFlashSizeOncePerCall) {
  Sabro o;
  ASSERT_EQ(o.status, 0u);
  const std::vector<uint8_t> flash = o.flash().array;
  std::vector<uint8_t> image(flash.begin(), flash.begin() + 0x30000);
  image[0x900] ^= 0x01;
  auto modeReads = [&] {
    size_t n = 0;
    for (const sim::nic::Traced &t : o.f().StopRecording()) n += !t.write && t.offset == kFla;
    return n;
  };
  uint32_t failedAt = 0, size = 0;
  o.f().StartRecording();
  EXPECT_EQ(ZylVerifyFlash(o.handle, 0, image.data(), (uint32_t)image.size(), &failedAt, nullptr), 0xC86A2011u);
  EXPECT_EQ(failedAt, 0x900u);
  EXPECT_LT(modeReads(), 8u) << "0x900 bytes read, the mode a few times";
  o.f().StartRecording();
  EXPECT_EQ(ZylGetFlashSize(o.handle, &size), 0u);
  EXPECT_EQ(size, (uint32_t)flash.size());
  EXPECT_EQ(modeReads(), 1u) << "the size is found again after the verify";
}

}  // namespace

namespace {

// A block of the whole 64K-word space cannot be read in one count of 16
// bits: it is refused before anything is merged into the caller's image
// (sabro's chunked read would otherwise read no chunk and answer success).
TEST(GigSabroImages, KeepConfigRefusesABlockOfTheWholeWordSpace) {
  gigsabro::Sabro o;
  ASSERT_EQ(o.status, 0u);
  const uint32_t words = 0x10000;
  std::vector<uint16_t> image(words, 0x1111);
  quon_nvm_block block = {0, 0, false, 0, 0x10000, 0xFFFF, nullptr};
  EXPECT_EQ(ZylWriteEepromImageKeepConfig(o.handle, image.data(), words, 1, nullptr, 0, &block, 1), 0xC86A2029u)
      << "Failed to read EEPROM or EEPROM image.";
  EXPECT_EQ(image, std::vector<uint16_t>(words, 0x1111));
  ZylFreeMemory(block.data, "test", __LINE__);
}

}  // namespace
