// -D, -ERASE, -B, -LIST, -I and -SPIBAR on the simulated board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/spi_e2e.h"

namespace {

using spie2e::Board;
using spie2e::ChangeBlocks;
using spie2e::Error;
using spie2e::kBiosBase;
using spie2e::kFailed;
using spie2e::kSmallBoard;
using spie2e::kSuccess;

// An empty string counts as erased too, since no byte other than 0xFF is found in it, so callers
// must pass a range that holds bytes.
bool AllErased(const std::string &s) { return s.find_first_not_of('\xFF') == std::string::npos; }

TEST(FlashDump, AWholeDumpEqualsTheFlash) {
  Board board;
  e2e::RunResult r = board.Run({"-D", "dump.bin"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\nWriting flash contents to file \"dump.bin\"...\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nMemory Dump Complete"), std::string::npos);
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary images on a mismatch.
  // The other whole-flash checks below do the same.
  EXPECT_TRUE(e2e::ReadFile(board.WorkFile("dump.bin")) == board.Flash());
}

TEST(FlashDump, TheConsoleListing) {
  Board board;
  // A length of 0x20 is 32 bytes, which gives two rows of 16.
  e2e::RunResult r = board.Run({"-D", "STDOUT", "-ADDRESS", "0", "-LENGTH", "0x20"});
  EXPECT_EQ(r.exitCode, 0);
  // One search string holds the end of the progress text, both rows and the closing line, so
  // nothing may be printed between them. A dash parts the eighth byte from the ninth, and the text
  // column shows 5A as Z and the unprintable bytes as dots.
  EXPECT_NE(r.out.find("complete.\r"
                       "\n0x000000 | FF FF FF FF FF FF FF FF-FF FF FF FF FF FF FF FF | ................"
                       "\n0x000010 | 5A A5 F0 0F 03 00 04 05-08 02 00 00 00 00 00 00 | Z..............."
                       "\nMemory Dump Complete"),
            std::string::npos)
      << r.out;
}

TEST(FlashDump, TheListingPagesEverySixteenLines) {
  Board board;
  // 300 bytes: 18 full lines and one of 12 bytes.
  e2e::RunResult all = board.Run({"-D", "STDOUT", "-ADDRESS", "0x70000", "-LENGTH", "300"}, "\n");
  EXPECT_EQ(all.exitCode, 0);
  const std::string prompt = "\nPress ENTER to view next page (or 'q' to exit): ";
  // 300 = 18 * 16 + 12, so there are 19 rows, at 0x070000 to 0x070120. Each of them starts with
  // 0x07, which is what the count relies on.
  EXPECT_EQ(e2e::CountOf(all.out, "\n0x07"), 19) << all.out;
  // The second page has just 3 rows, so no second prompt follows, and the single newline on stdin
  // is enough.
  EXPECT_EQ(e2e::CountOf(all.out, prompt), 1);
  size_t page = all.out.find(prompt);
  EXPECT_EQ(e2e::CountOf(all.out.substr(0, page), "\n0x07"), 16);
  // The last row starts at offset 18 * 16 = 288 = 0x120.
  size_t last = all.out.find("\n0x070120 |");
  ASSERT_NE(last, std::string::npos);
  std::string line = all.out.substr(last + 1, all.out.find('\n', last + 1) - last - 1);
  // A short row is not padded: 10 characters of address and bar, 12 bytes of 3 characters with
  // their separator, 3 for the bar between the columns, and 12 text characters make 61.
  EXPECT_EQ(line.size(), std::string("0x070120 |").size() + 12 * 3 + 3 + 12) << line;

  e2e::RunResult quit = board.Run({"-D", "STDOUT", "-ADDRESS", "0x70000", "-LENGTH", "300"}, "q\n");
  EXPECT_EQ(e2e::CountOf(quit.out, "\n0x07"), 16);
  // Leaving at the prompt still prints the closing line of a finished dump.
  EXPECT_NE(quit.out.find("\nMemory Dump Complete"), std::string::npos);
}

TEST(FlashDump, AnExistingFileIsKeptUnlessTheOperatorAgrees) {
  Board board;
  board.PutFile("dump.bin", "old content");
  // Without -Y the tool asks before it overwrites, and stdin answers no.
  e2e::RunResult no = board.Run({"-D", "dump.bin", "-LENGTH", "0x100"}, "n\n");
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_NE(no.out.find("[dump.bin] file already exists\n"), std::string::npos) << no.out;
  EXPECT_NE(no.out.find(Error(454)), std::string::npos);
  EXPECT_EQ(e2e::ReadFile(board.WorkFile("dump.bin")), "old content");

  // A failing read never truncates the file.
  board.SetIni(std::string(kSmallBoard) + "fault.spi.error_type = read\nfault.spi.error_address = 0x80\n");
  // The fault at 0x80 lies inside the 0x100 bytes asked for. With -Y the overwrite is already
  // agreed to, so the old content can survive only if the file is left alone until the read has
  // succeeded.
  e2e::RunResult failed = board.Run({"-D", "dump.bin", "-LENGTH", "0x100", "-Y"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(e2e::ReadFile(board.WorkFile("dump.bin")), "old content");

  // The fault lines go away again, so that the same command can now succeed.
  board.SetIni(kSmallBoard);
  e2e::RunResult yes = board.Run({"-D", "dump.bin", "-LENGTH", "0x100", "-Y"});
  EXPECT_EQ(yes.exitCode, 0) << yes.out;
  EXPECT_EQ(e2e::ReadFile(board.WorkFile("dump.bin")), board.Flash().substr(0, 0x100));
}

TEST(FlashErase, EraseAllThenBlankCheck) {
  Board board;
  e2e::RunResult written = board.Run({"-B"});
  EXPECT_EQ(written.exitCode, 1);
  EXPECT_NE(written.out.find(Error(391)), std::string::npos) << written.out;

  e2e::RunResult erase = board.Run({"-ERASE", "-Y"});
  EXPECT_EQ(erase.exitCode, 0) << erase.out;
  // The full erase does not print this line, while the erase of an address range or a region
  // further down does.
  EXPECT_EQ(erase.out.find("Erase Successful"), std::string::npos);
  EXPECT_TRUE(AllErased(board.Flash()));

  e2e::RunResult blank = board.Run({"-B"});
  EXPECT_EQ(blank.exitCode, 0);
  EXPECT_NE(blank.out.find("\nRESULT: The flash is blank.\n"), std::string::npos) << blank.out;

  // Already blank: nothing left to erase.
  ASSERT_EQ(board.Run({"-ERASE", "-Y"}).exitCode, 0);
  // A count of zero shows that blank blocks are skipped; the flash content could not tell that
  // from erasing them again.
  EXPECT_EQ(board.LastCounts().at("erase"), 0u);
}

// The first 64 bytes are read first, then the rest in one read: a flash
// blank at its start and written at its end is no blank flash.
TEST(FlashErase, BlankCheckReadsToTheLastByte) {
  Board board;
  ASSERT_EQ(board.Run({"-ERASE", "-Y"}).exitCode, 0);
  std::string flash = board.Flash();
  // A single zero byte at the very end is the hardest place to notice: a check that stops one byte
  // early would call this flash blank.
  flash.back() = '\0';
  board.SetFlash(flash);
  e2e::RunResult r = board.Run({"-B"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(Error(391)), std::string::npos) << r.out;
  // At least the flash size, not exactly, so that other reads in the same run do not break the
  // check.
  EXPECT_GE(board.LastCounts().at("bytes_read"), (uint64_t)spie2e::kFlashSize);
}

// The erase goes block by block from the start: the blocks before a locked
// region are erased, the first locked block ends it after three attempts.
TEST(FlashErase, ALockedRegionStopsTheEraseAtItsFirstBlock) {
  Board board(std::string(kSmallBoard) + "spi.deny_write = 0x4\n");
  std::string before = board.Flash();
  e2e::RunResult r = board.Run({"-ERASE", "-Y"});
  EXPECT_EQ(r.exitCode, 1);
  // One report of the error for each of the three attempts on the same block.
  EXPECT_EQ(e2e::CountOf(r.out, Error(334)), 3) << r.out;
  EXPECT_NE(r.out.find("Failed to erase this block 3 times!!\n"), std::string::npos) << r.out;
  std::string after = board.Flash();
  EXPECT_TRUE(AllErased(after.substr(0, spie2e::kEngineBase)));
  // The comparison runs to the end of the flash, so it also covers the BIOS region behind the
  // locked one: the erase gives up and does not skip ahead.
  EXPECT_TRUE(after.substr(spie2e::kEngineBase) == before.substr(spie2e::kEngineBase));
}

TEST(FlashErase, PartialRangesAndRegions) {
  Board board;
  std::string before = board.Flash();
  // The range 0x71100 to 0x712FF starts and ends inside one 4 KB block, so the bytes around it in
  // that block must come through unchanged.
  e2e::RunResult small = board.Run({"-ERASE", "-ADDRESS", "0x71100", "-LENGTH", "0x200", "-Y"});
  EXPECT_EQ(small.exitCode, 0) << small.out;
  EXPECT_NE(small.out.find("\nErase Successful\n"), std::string::npos);
  std::string expected = before;
  expected.replace(0x71100, 0x200, std::string(0x200, '\xFF'));
  EXPECT_TRUE(board.Flash() == expected);

  e2e::RunResult varn = board.Run({"-ERASE", "-VARN", "-Y"});
  EXPECT_EQ(varn.exitCode, 0) << varn.out;
  std::string after = board.Flash();
  // The region ends at the byte before kBiosBase, so the difference of the two bases is its
  // length.
  EXPECT_TRUE(AllErased(after.substr(spie2e::kEngineBase, kBiosBase - spie2e::kEngineBase)));
  EXPECT_TRUE(after.substr(0, spie2e::kEngineBase) == expected.substr(0, spie2e::kEngineBase));
}

// An address without a length is a range of no bytes: nothing is erased,
// whatever block offset the address has.
TEST(FlashErase, AnAddressWithoutALengthErasesNothing) {
  Board board;
  const std::string before = board.Flash();
  // A block's first byte, its middle and its last byte, then the start of the flash's last block
  // and the last byte of the flash.
  for (const char *address : {"0x80000", "0x80800", "0x80FFF", "0xFF000", "0xFFFFF"}) {
    e2e::RunResult r = board.Run({"-ERASE", "-ADDRESS", address, "-Y"});
    EXPECT_EQ(r.exitCode, 0) << address << r.out;
    EXPECT_NE(r.out.find("\nErase Successful\n"), std::string::npos) << address << r.out;
    // The count is needed beside the content check, since a block erased and then written back
    // would leave the flash looking the same.
    EXPECT_EQ(board.LastCounts().at("erase"), 0u) << address;
    EXPECT_TRUE(board.Flash() == before) << address;
  }
}

// An empty range still asks before the PDR when its first byte, or the
// byte before it, lies in the PDR (0x3000-0x7FFF); no erases nothing.
TEST(FlashErase, AnAddressWithoutALengthAsksAtThePdr) {
  Board board;
  const std::string before = board.Flash();
  // At 0x2FFF both the address and the byte before it lie below the PDR, so nothing is asked. At
  // 0x8000 the address is already past the PDR, but the byte before it, 0x7FFF, is its last one,
  // so the question comes.
  const struct {
    const char *address;
    bool asks;
  } cases[] = {{"0x2FFF", false}, {"0x3000", true}, {"0x7FFF", true}, {"0x8000", true}, {"0x80000", false}};
  for (const auto &c : cases) {
    // There is no -Y here, so the question can appear; where it does not, the answer on stdin goes
    // unused and the run succeeds.
    e2e::RunResult r = board.Run({"-ERASE", "-ADDRESS", c.address}, "n\n");
    EXPECT_EQ(r.out.find("Do you wish to continue?") != std::string::npos, c.asks) << c.address << r.out;
    EXPECT_EQ(r.out.find(Error(454)) != std::string::npos, c.asks) << c.address << r.out;
    EXPECT_EQ(r.exitCode, c.asks ? 1 : 0) << c.address;
    EXPECT_EQ(board.LastCounts().at("erase"), 0u) << c.address;
    EXPECT_TRUE(board.Flash() == before) << c.address;
  }
}

TEST(FlashInfo, TheDescriptorLayout) {
  struct Case {
    std::string ini;
    // Ends with the word Total because the check below joins it directly to the rest of the totals
    // line.
    std::string masters;
  } cases[] = {
      {"", "\tMaster Region Access:\n"
           "\t\tCPU/BIOS - ID: 0x00, Read: 0xFFF, Write: 0xFFF\n"
           "\t\tVarn     - ID: 0x00, Read: 0xFFF, Write: 0xFFF\n"
           "\nTotal"},
      // Generation 17 shows the embedded controller's master too.
      {"engine.device_id = 0x319A\n", "\tMaster Region Access:\n"
                                      "\t\tCPU/BIOS - ID: 0x00, Read: 0xFFF, Write: 0xFFF\n"
                                      "\t\tVarn     - ID: 0x00, Read: 0xFFF, Write: 0xFFF\n"
                                      "\t\tEC       - ID: 0x00, Read: 0xFFF, Write: 0xFFF\n"
                                      "\nTotal"},
  };
  for (const Case &c : cases) {
    Board board(kSmallBoard + c.ini);
    e2e::RunResult r = board.Run({"-I"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Limits are inclusive: the PDR ends at 0x007FFF and the next region starts at 0x008000. The
    // text is matched as one piece, so the order of the regions and the absence of extra lines
    // between them are checked too.
    EXPECT_NE(r.out.find("\t--- Flash Image Information --\n"
                         "\tSignature: VALID\n"
                         "\tNumber of Flash Components: 1\n"
                         "\t\tComponent 1 - 1024KB (8192Kb)\n"
                         "\tRegions:\n"
                         "\t\tDescriptor        - Base: 0x000000, Limit: 0x000FFF\n"
                         "\t\tBIOS              - Base: 0x070000, Limit: 0x0FFFFF\n"
                         "\t\tVarn              - Base: 0x008000, Limit: 0x06FFFF\n"
                         "\t\tPDR               - Base: 0x003000, Limit: 0x007FFF\n"
                         "\t\tDEVICE EXPANSION  - Not present\n" +
                         c.masters + " Accessable SPI Memory: 1024KB, Total Installed SPI Memory : 1024KB\n"),
              std::string::npos)
        << r.out;
  }
}

TEST(FlashInfo, TwoComponents) {
  // The second chip's 0x80000 bytes are 512KB, which with the first chip's 1024KB gives the 1536KB
  // total expected below.
  Board board("flash.size = 0x100000\nflash.jedec_id = 0x5A4014\nflash.second_chip = 0x80000,0x5A4013\n");
  e2e::RunResult r = board.Run({"-I"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("\tNumber of Flash Components: 2\n\t\tComponent 1 - 1024KB (8192Kb)\n"
                       "\t\tComponent 2 - 512KB (4096Kb)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Total Accessable SPI Memory: 1536KB, Total Installed SPI Memory : 1536KB\n"),
            std::string::npos);
}

TEST(FlashInfo, AnErasedDescriptorHasNoSignature) {
  Board board;
  ASSERT_EQ(board.Run({"-ERASE", "-DESC", "-Y"}).exitCode, 0);
  // The controller keeps the descriptor it read at the last reset.
  e2e::RunResult r = board.Run({"-I"});
  EXPECT_EQ(r.exitCode, 1);
  // The erase itself succeeds; it is this later run that fails, printing the invalid signature and
  // then the error.
  EXPECT_NE(r.out.find("\tSignature: INVALID! No more information can be displayed.\n\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(Error(372)), std::string::npos);
}

TEST(FlashList, ThePartsInColumns) {
  Board board;
  e2e::RunResult r = board.Run({"-LIST"});
  EXPECT_EQ(r.exitCode, 0);
  // The id column puts E0 in front of the six digits of the JEDEC id, so 0x5A4014 shows as
  // E05A4014.
  EXPECT_NE(r.out.find(" Device Name    JEDEC Id\n"
                       " ===============================\n"
                       " VXF-512K       E05A4013\n"
                       " VXF-1M         E05A4014\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" VXB-8M         E05B4017\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Press ENTER"), std::string::npos);
}

TEST(FlashList, FortyPartsPauseAfterFifteenAndThirty) {
  Board board;
  std::string list = "VXF-1M,0x5A4014,0x800000,4096,0x20,64,0\n";
  // Starts at 1 because the list already holds one part, which makes forty. The decimal digits of
  // 100000 + i are used as the hex id, so part 39 has id 0x100039 and is listed as E0100039.
  for (int i = 1; i < 40; i++)
    list += "A-PART-WITH-A-LONG-NAME-" + std::to_string(i) + ",0x" + std::to_string(100000 + i) +
            ",0x800000,4096,0x20,64,0\n";
  board.PutFile("forty.txt", list);
  const std::string pause = "Press ENTER key to continue.. Type 'Q' to quit..\n";
  // Two newlines answer the two pauses, after rows 15 and 30; the last ten rows need none.
  e2e::RunResult r = board.Run({"-LIST", "-P", "forty.txt"}, "\n\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(e2e::CountOf(r.out, pause), 2) << r.out;
  // The column heading is printed again on each of the three pages.
  EXPECT_EQ(e2e::CountOf(r.out, " Device Name"), 3);
  EXPECT_NE(r.out.find(" A-PART-WITH-A-LONG-NAME-39   E0100039\n"), std::string::npos) << r.out;
  size_t second = r.out.find(pause, r.out.find(pause) + 1);
  // Counting E0 counts rows, because neither the part names nor the id digits in this list contain
  // it.
  EXPECT_EQ(e2e::CountOf(r.out.substr(0, second), "E0"), 30);

  e2e::RunResult quit = board.Run({"-LIST", "-P", "forty.txt"}, "Q\n");
  EXPECT_EQ(e2e::CountOf(quit.out, "E0"), 15);
}

TEST(FlashSpiBar, ShowsTheControllersBase) {
  Board board(std::string(kSmallBoard) + "spi.bar = 0xFD000000\nspi.bar_flags = 4\n");
  e2e::RunResult r = board.Run({"-SPIBAR"});
  EXPECT_EQ(r.exitCode, 0);
  // The flags value 4 does not show in the printed base, which is FD000000 and not FD000004.
  EXPECT_NE(r.out.find("SPI BAR: FD000000\n"), std::string::npos) << r.out;
}

}  // namespace
