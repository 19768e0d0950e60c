// GbE region handling before a write, against the simulated board.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/spi_board.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/gbe.h"
#include "tool/spi/write.h"

namespace {

using spitest::kBiosBase;

class SpiGbe : public spitest::SpiBoard {};

// The checksum word is chosen so that all 64 words of a bank add up to 0xBABA modulo 65536. With
// 0x1234 as the only nonzero word among the first 63, it is 0xBABA - 0x1234 = 0xA886.
TEST_F(SpiGbe, GbeChecksums) {
  uint16_t words[64] = {0x1234};
  uint16_t result = 0;
  EXPECT_EQ(GbeChecksumWord(words, 63, 0xBABA, &result), 0);
  EXPECT_EQ(result, 0xA886);

  ASSERT_EQ(Start(), 0);
  // An image of the GbE region (0x1000-0x2FFF) whose bank 1 changed and
  // whose bank 2 is blank.
  std::vector<uint8_t> image = Flash(0x1000, 0x2000);
  // Changing one byte makes the checksum stored in bank 1 stale.
  image[10] = 0x42;
  GlobalContext.RegionSelector = kRegionGbe;
  SetVerboseMode(1);
  uint8_t *data = image.data();
  uint32_t start = 0x1000, length = 0x2000;
  StartCapture();
  ASSERT_EQ(RecalculateGbeChecksums(&data, &start, &length), 0);
  std::string out = Captured();
  EXPECT_NE(out.find("Need to update the GbE NVM Bank 1 checksum"), std::string::npos);
  EXPECT_EQ(out.find("Bank 2 checksum"), std::string::npos);
  uint16_t sum = 0;
  for (int w = 0; w < 64; w++) sum = (uint16_t)(sum + (data[2 * w] | data[2 * w + 1] << 8));
  EXPECT_EQ(sum, 0xBABA);
  // The call has replaced data with a heap buffer that the caller must free; the vector still owns
  // the original image.
  free(data);

  // A write that ends inside bank 1 is extended to its checksum word.
  GlobalContext.RegionSelector = 0;
  std::vector<uint8_t> head = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  data = head.data();
  start = 0x1000;
  length = 6;
  ASSERT_EQ(RecalculateGbeChecksums(&data, &start, &length), 0);
  EXPECT_EQ(start, 0x1000u);
  // Six bytes become 128, which is 64 words, because the checksum is the last word of the bank and
  // has to be written along with the change.
  EXPECT_EQ(length, 128u);
  sum = 0;
  for (int w = 0; w < 64; w++) sum = (uint16_t)(sum + (data[2 * w] | data[2 * w + 1] << 8));
  EXPECT_EQ(sum, 0xBABA);
  free(data);
}

// With SaveGbeMacAddress set, the first six bytes of the image must come back as they are in
// flash. The image gets 0x10 to 0x15 there first, so a call that did nothing would fail the
// comparison.
TEST_F(SpiGbe, GbeIdentityAndRegionPreparation) {
  ASSERT_EQ(Start(), 0);
  GlobalContext.SaveGbeMacAddress = 1;
  GlobalContext.RegionSelector = kRegionGbe;
  std::vector<uint8_t> image = Flash(0x1000, 0x2000);
  std::vector<uint8_t> flashMac(image.begin(), image.begin() + 6);
  for (int i = 0; i < 6; i++) image[i] = (uint8_t)(0x10 + i);
  EXPECT_EQ(PreserveGbeIdentity(image.data(), 0x1000, 0x2000), 0);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 6), flashMac);

  // An image that stops before the bank's signature byte has no bank.
  std::vector<uint8_t> shortImage(image.begin(), image.begin() + 32);
  StartCapture();
  EXPECT_EQ(PreserveGbeIdentity(shortImage.data(), 0x1000, 32), 398);
  EXPECT_NE(Captured().find("does not contain an Active GbE Region"), std::string::npos);

  // Writes beside the region leave it alone.
  GlobalContext.RegionSelector = 0;
  // The two writes cover 0x0000-0x0FFF and 0x3000-0x3FFF. They touch the region 0x1000-0x2FFF on
  // either side without entering it, so a limit that is off by one would show.
  for (uint32_t start : {0x0000u, 0x3000u}) {
    std::vector<uint8_t> beside(0x1000, 0x5A);
    StartCapture();
    EXPECT_EQ(PreserveGbeIdentity(beside.data(), start, 0x1000), 0) << start;
    EXPECT_EQ(Captured().find("Warning"), std::string::npos) << start;
  }

  SetVerboseMode(1);
  StartCapture();
  EXPECT_EQ(PrepareRegionsForWrite(0x10000, 0x1000), 0);
  EXPECT_NE(Captured().find("Disabling the Varn Region is not necessary. \n"), std::string::npos);
  StartCapture();
  // This write straddles the BIOS base, with 0x800 bytes below it and 0x800 above. A partial
  // overlap must count as an overlap.
  EXPECT_EQ(PrepareRegionsForWrite(kBiosBase - 0x800, 0x1000), 0);
  EXPECT_NE(Captured().find("Need to disable BIOS and DEV_EXP based on Address overlap"), std::string::npos);
}

}  // namespace
