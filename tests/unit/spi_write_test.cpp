/*
 * Checks that flash writes and erases change the requested bytes and keep their neighbours, on a
 * simulated chip that is erased in 4 KiB blocks. The usual path is to start the board, copy part
 * of its flash, make one call, and compare the flash with an expected image built from that copy.
 * The board's counters show how many erases and programmed bytes a call cost, and ini lines make
 * chosen erases fail. Options in GlobalContext are set after Start. The last test needs no board,
 * as it picks regions out of images in memory.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/spi_board.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/write.h"

namespace {

using spitest::kBiosBase;
using spitest::Pattern;

class SpiWrite_ : public spitest::SpiBoard {};

TEST_F(SpiWrite_, EqualDataNeedsNoEraseAndNoProgram) {
  ASSERT_EQ(Start(), 0);
  std::vector<uint8_t> same = Flash(kBiosBase, 0x10000);
  StartCapture();
  // The range starts and ends inside a block: a head of 0xF00 bytes, thirteen whole blocks and a
  // tail of 0x100. So the equal-data shortcut is tried on partial blocks as well as on whole ones.
  int32_t written = WriteBufferToFlash(same.data() + 0x100, kBiosBase + 0x100, 0xE000, 1);
  int32_t compared = CompareFlashWithBuffer(same.data() + 0x100, kBiosBase + 0x100, 0xE000);
  std::string out = Captured();
  EXPECT_EQ(written, 0) << out;
  EXPECT_EQ(compared, 0) << out;
  EXPECT_NE(out.find("\nRESULT: The data is identical.\n"), std::string::npos);
  EXPECT_EQ(Since().erase, 0u);
  EXPECT_EQ(Since().write, 0u);
}

TEST_F(SpiWrite_, OnlyDifferingBlocksAreErasedAndProgrammed) {
  ASSERT_EQ(Start(), 0);
  std::vector<uint8_t> data = Flash(kBiosBase, 0x10000);
  // One changed byte makes its whole block differ. Blocks 1 and 2 are neighbours and 9 stands
  // alone, and the expected three erases are one for each block.
  for (uint32_t block : {1u, 2u, 9u}) data[block * 4096 + 77] ^= 0x5A;
  ASSERT_EQ(WriteBufferToFlash(data.data(), kBiosBase, 0x10000, 0), 0);
  EXPECT_EQ(Flash(kBiosBase, 0x10000), data);
  EXPECT_EQ(Since().erase, 3u);
  // Three blocks are 12288 bytes. The count may fall short of that by fewer than 64, so each block
  // is programmed nearly whole and not just at its changed byte.
  EXPECT_LE(Since().bytesProgrammed, 3u * 4096);
  EXPECT_GT(Since().bytesProgrammed, 3u * 4096 - 64) << "leading erased bytes are skipped";
}

TEST_F(SpiWrite_, HeadsWholeBlocksAndTailsLandWhereTheyBelong) {
  struct Case {
    uint32_t offset, length;
  } cases[] = {
      {0x800, 0x1800},  // head of 0x800, one whole block
      {0x000, 0x1800},  // one whole block, tail of 0x800
      {0x000, 0x2000},  // two whole blocks
      {0x800, 0x2800},  // head, one whole block, tail
      {0x000, 0x2800},  // two whole blocks and a tail
      {0x100, 0x100},   // inside one block
      {0x000, 0x100},   // shorter than a block
  };
  ASSERT_EQ(Start(), 0);
  uint32_t seed = 0;
  // Both settings of Rewrite must leave the same bytes in the flash.
  for (int rewrite : {0, 1}) {
    GlobalContext.Rewrite = rewrite;
    for (const Case &c : cases) {
      uint32_t at = kBiosBase + 0x10000 + c.offset;
      // The window reaches past the longest case, which ends at 0x800 + 0x2800 = 0x3000, so a
      // write that runs too far shows up in the last block.
      std::vector<uint8_t> before = Flash(kBiosBase + 0x10000, 0x4000);
      // A new seed for each write keeps a case from passing on data that an earlier one left at
      // the same place.
      std::vector<uint8_t> data = Pattern(c.length, ++seed);
      ASSERT_EQ(WriteBufferToFlash(data.data(), at, c.length, 0), 0) << std::hex << c.offset;
      std::vector<uint8_t> expected = before;
      memcpy(expected.data() + c.offset, data.data(), c.length);
      EXPECT_EQ(Flash(kBiosBase + 0x10000, 0x4000), expected)
          << "rewrite " << rewrite << " offset 0x" << std::hex << c.offset << " length 0x" << c.length;
    }
  }
}

TEST_F(SpiWrite_, AFailedEraseLeavesNoBlockErasedAndUnwritten) {
  // Blocks 0 to 2 differ; block 1 refuses to erase.
  ASSERT_EQ(Start("fault.spi.error_address = 0x71000\nfault.spi.error_type = erase\n"), 0);
  std::vector<uint8_t> old = Flash(kBiosBase, 0x3000);
  std::vector<uint8_t> data = Pattern(0x3000, 7);
  StartCapture();
  EXPECT_EQ(WriteBufferToFlash(data.data(), kBiosBase, 0x3000, 0), 317);
  std::string out = Captured();
  // Block 0 is already new when block 1 fails, and block 2 is still old. That holds because a
  // block is programmed before the next one is erased; erasing the whole range first would leave
  // block 0 empty.
  EXPECT_EQ(Flash(kBiosBase, 0x1000), std::vector<uint8_t>(data.begin(), data.begin() + 0x1000));
  EXPECT_EQ(Flash(kBiosBase + 0x1000, 0x2000), std::vector<uint8_t>(old.begin() + 0x1000, old.end()));
  // Three attempts, two retries announced, then the give-up line.
  EXPECT_NE(out.find("Trying to erase the same block (iteration: 1)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Trying to erase the same block (iteration: 2)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to erase this block 3 times!!\n"), std::string::npos) << out;
}

TEST_F(SpiWrite_, AnEraseThatFailsOnceIsRetried) {
  ASSERT_EQ(Start("fault.spi.error_type = erase\nfault.spi.error_address = 0x70000\nfault.spi.error_times = 1\n"), 0);
  std::vector<uint8_t> data = Pattern(0x1000, 3);
  StartCapture();
  // The fault is used up by the first attempt, so the second erase succeeds and the write reports
  // no error.
  EXPECT_EQ(WriteBufferToFlash(data.data(), kBiosBase, 0x1000, 0), 0);
  std::string out = Captured();
  EXPECT_NE(out.find("Trying to erase the same block (iteration: 1)\n"), std::string::npos) << out;
  EXPECT_EQ(Flash(kBiosBase, 0x1000), data);
}

TEST_F(SpiWrite_, ASmallEraseBlockStillErasesWhatTheControllerErases) {
  // The part claims 256-byte erase blocks; the controller erases 4 KiB.
  ASSERT_EQ(Start("", "VXF-1M,0x5A4014,0x800000,256,0x20,64,0\n"), 0);
  std::vector<uint8_t> before = Flash(kBiosBase, 0x1000);
  std::vector<uint8_t> data = Pattern(0x100, 8);
  // The write covers exactly one erase block of the claimed size. Erasing it wipes the 4 KiB
  // around it, so the other 0xF00 bytes have to be saved and programmed again.
  ASSERT_EQ(WriteBufferToFlash(data.data(), kBiosBase + 0x100, 0x100, 0), 0);
  std::vector<uint8_t> expected = before;
  memcpy(expected.data() + 0x100, data.data(), data.size());
  EXPECT_EQ(Flash(kBiosBase, 0x1000), expected) << "the rest of the 4 KiB block is kept";
  // The address is a multiple of 256 but not of 4 KiB. A direct erase is refused, since it would
  // also wipe bytes below the address.
  EXPECT_EQ(SpiErase(kBiosBase + 0x100), 332);
}

TEST_F(SpiWrite_, APartialBlockShowsItsEraseAndProgrammingSteps) {
  struct Case {
    int32_t erase;
    const char *eraseLine;
  } cases[] = {{1, "- Erasing Flash Block [0x"}, {0, "\n- Erase Skipped\n"}};
  for (const Case &c : cases) {
    ASSERT_EQ(Start(), 0);
    GlobalContext.EraseBeforeWrite = c.erase;
    // A new pattern each time: the board keeps its flash across power cycles.
    std::vector<uint8_t> data = Pattern(0x100, 9 + c.erase);
    StartCapture();
    EXPECT_EQ(WriteBufferToFlash(data.data(), kBiosBase + 0x100, 0x100, 1), 0);
    std::string out = Captured();
    EXPECT_NE(out.find(c.eraseLine), std::string::npos) << out;
    EXPECT_NE(out.find("- Programming Flash [0x"), std::string::npos) << out;
    Stop();
  }
}

TEST_F(SpiWrite_, EachRunOfDifferingBlocksShowsItsEraseAndProgrammingProgress) {
  // Blocks 0 and 2 of four differ: two runs of one block each.
  struct Case {
    int32_t erase;
    // The first text is a format that takes an address. The second has no conversion, so snprintf
    // ignores the extra argument and the same loop serves both cases.
    const char *eraseLine;
  } cases[] = {{1, "- Erasing Flash Block [0x%06X] - 100 percent complete.\r"}, {0, "\n- Erase Skipped\n"}};
  for (const Case &c : cases) {
    ASSERT_EQ(Start(), 0);
    GlobalContext.EraseBeforeWrite = c.erase;
    std::vector<uint8_t> data = Flash(kBiosBase, 0x4000);
    // The mask can clear bits but not set them, so the new data can be programmed over the old
    // without an erase. That is why the final comparison holds in both cases.
    for (uint32_t block : {0u, 2u})
      for (uint32_t i = 0; i < 0x1000; i++) data[block * 0x1000 + i] &= (uint8_t)(0x5A + c.erase + i);
    StartCapture();
    ASSERT_EQ(WriteBufferToFlash(data.data(), kBiosBase, 0x4000, 1), 0);
    std::string out = Captured();
    char line[128];
    // The progress line names the address after the finished block, so blocks 0 and 2 show up as
    // base + 0x1000 and base + 0x3000.
    for (uint32_t next : {kBiosBase + 0x1000, kBiosBase + 0x3000}) {
      snprintf(line, sizeof line, c.eraseLine, next);
      EXPECT_NE(out.find(line), std::string::npos) << line << out;
      snprintf(line, sizeof line, "- Programming Flash [0x%07X]     4KB of     4KB - 100 percent complete.\r", next);
      EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    const std::string each = c.erase ? "- Erasing Flash Block [" : "- Erase Skipped";
    size_t lines = 0;
    // The search goes on one character past each hit and so counts every occurrence. A line for
    // one of the unchanged blocks would raise the count above 2.
    for (size_t at = out.find(each); at != std::string::npos; at = out.find(each, at + 1)) lines++;
    EXPECT_EQ(lines, 2u) << "one line per block of each run" << out;
    EXPECT_EQ(Flash(kBiosBase, 0x4000), data);
    Stop();
  }
}

TEST_F(SpiWrite_, WithoutEraseOldBitsStayAndVerifyFails) {
  ASSERT_EQ(Start(), 0);
  GlobalContext.EraseBeforeWrite = 0;
  std::vector<uint8_t> old = Flash(kBiosBase, 0x2000);
  std::vector<uint8_t> data = Pattern(0x2000, 5);
  StartCapture();
  // The write returns 0 although the flash will not hold the data; it takes the comparison below
  // to report the difference.
  EXPECT_EQ(WriteBufferToFlash(data.data(), kBiosBase, 0x2000, 1), 0);
  EXPECT_NE(Captured().find("\n- Erase Skipped\n"), std::string::npos);
  EXPECT_EQ(Since().erase, 0u);
  std::vector<uint8_t> anded(0x2000);
  // Programming turns ones into zeros and not back: an old byte 0xF0 written with 0x3C becomes
  // 0x30.
  for (size_t i = 0; i < anded.size(); i++) anded[i] = old[i] & data[i];
  EXPECT_EQ(Flash(kBiosBase, 0x2000), anded);
  StartCapture();
  EXPECT_EQ(CompareFlashWithBuffer(data.data(), kBiosBase, 0x2000), 381);
  // The text is not checked; the call just collects what the comparison printed.
  Captured();
}

TEST_F(SpiWrite_, EraseAddressKeepsTheRestOfPartialBlocks) {
  ASSERT_EQ(Start(), 0);
  std::vector<uint8_t> before = Flash(kBiosBase, 0x3000);
  StartCapture();
  // The range lies inside one block, 0x1100 to 0x12FF. The erase takes the whole block, so the
  // bytes on both sides must be put back.
  EXPECT_EQ(EraseAddress(kBiosBase + 0x1100, 0x200), 0);
  EXPECT_NE(Captured().find("\nErase Successful\n"), std::string::npos);
  std::vector<uint8_t> expected = before;
  memset(expected.data() + 0x1100, 0xFF, 0x200);
  EXPECT_EQ(Flash(kBiosBase, 0x3000), expected);

  // Head, two whole blocks, tail.
  StartCapture();
  // The range ends at 0x13100: 0x800 bytes of the first block, two whole blocks, and 0x100 bytes
  // of the last.
  EXPECT_EQ(EraseAddress(kBiosBase + 0x10800, 0x2900), 0);
  EXPECT_EQ(Captured().find("Erase Successful"), std::string::npos) << "only an erase of partial blocks says so";
  EXPECT_EQ(Flash(kBiosBase + 0x10800, 0x2900), std::vector<uint8_t>(0x2900, 0xFF));
  // The neighbours of head and tail need not be compared byte by byte: an erase that failed to
  // restore them would leave them all 0xFF.
  EXPECT_NE(Flash(kBiosBase + 0x10000, 0x800), std::vector<uint8_t>(0x800, 0xFF));
  EXPECT_NE(Flash(kBiosBase + 0x13100, 0x100), std::vector<uint8_t>(0x100, 0xFF));
}

// A whole-flash image with a descriptor whose BIOS region covers
// [0x2000, 0x3FFF], and the region words of two more.
std::vector<uint8_t> ImageWithDescriptor(uint32_t size) {
  // The size must be at least 0x50, because the last region word fills bytes 0x4C to 0x4F and put
  // does not check the bounds.
  std::vector<uint8_t> image(size, 0xEE);
  auto put = [&](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) image[at + i] = (uint8_t)(v >> (8 * i));
  };
  put(0x10, kDescriptorSignature);
  put(0x14, 0x00040003);     // regions at 0x40
  // The low half is the first 4 KiB block and the high half the last: 2 and 3 give 0x2000 to
  // 0x3FFF. A first block above the last, as in the next word, marks a region as absent.
  put(0x40 + 4, 0x00030002);  // BIOS
  put(0x40 + 8, 0x00007FFF);  // engine region absent
  put(0x40 + 12, 0x00040004); // GbE
  return image;
}

TEST_F(SpiWrite_, ARegionCutFromAnImageIsCheckedAgainstTheFile) {
  struct Case {
    const char *what;
    uint32_t size;
    int32_t region;
    int32_t status;
    uint32_t offset, length;
  } cases[] = {
      {"whole image, BIOS region", 0x8000, kRegionBios, 0, 0x2000, 0x2000},
      {"image ends inside the region", 0x3000, kRegionBios, 554, 0, 0},
      {"region-sized file is the region", 0x2000, kRegionBios, 0, 0, 0x2000},
      {"region absent from the image", 0x8000, kRegionVarn, 554, 0, 0},
      {"image ends at the region's end", 0x5000, kRegionGbe, 0, 0x4000, 0x1000},
      {"region word beyond the image", 0x44, kRegionGbe, 554, 0, 0},
      {"no region selected", 0x8000, 0, 0, 0, 0x8000},
      {"not a region bit", 0x8000, 3, 2, 0, 0},
  };
  for (const Case &c : cases) {
    // The image is built with at least 0x100 bytes and then cut, so the 0x44 case has a signature
    // but ends before the GbE region word.
    std::vector<uint8_t> image = ImageWithDescriptor(c.size < 0x100 ? 0x100 : c.size);
    image.resize(c.size);
    uint32_t offset = 0, length = 0;
    // The error code is global and would carry over from a case that failed, so each case starts
    // from the same value.
    GlobalContext.LastErrorCode = -1;
    StartCapture();
    EXPECT_EQ(SelectImageRegion("image.bin", image.data(), c.size, c.region, &offset, &length), c.status) << c.what;
    std::string out = Captured();
    if (c.status == 554) {
      EXPECT_NE(out.find("\nError 554: File \"image.bin\" does not contain region"), std::string::npos) << out;
      continue;
    }
    if (c.status != 0) continue;
    // Offsets count from the start of the file. The 0x2000-byte file is as long as its BIOS region
    // and is taken as the region itself, so its offset is 0 and not 0x2000.
    EXPECT_EQ(offset, c.offset) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
  }
  // A file without the descriptor is taken whole for any region.
  std::vector<uint8_t> plain(0x3000, 0x11);
  // The offset starts at 1 so that the expected 0 proves it was written.
  uint32_t offset = 1, length = 0;
  EXPECT_EQ(SelectImageRegion("plain.bin", plain.data(), 0x3000, kRegionBios, &offset, &length), 0);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(length, 0x3000u);
}

}  // namespace
