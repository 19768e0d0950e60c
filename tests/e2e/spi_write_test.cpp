// -F and -VERIFY on the simulated board.
#include <gtest/gtest.h>

#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/spi_e2e.h"

namespace {

using spie2e::Board;
using spie2e::ChangeBlocks;
using spie2e::Counts;
using spie2e::Error;
using spie2e::Fill;
using spie2e::kBiosBase;
using spie2e::kEngineBase;
using spie2e::kFailed;
using spie2e::kIdentical;
using spie2e::kSmallBoard;
using spie2e::kSuccess;

// The image makers take the flash content read before the run and return what goes into image.bin.
// Same gives an equal file, so a write of it has nothing to change.
std::string Same(const std::string &flash) { return flash; }
// Block numbers count 4 KiB steps: 0x80, 0x81 and 0xF0 start at 0x80000, 0x81000 and 0xF0000,
// which puts them in the BIOS region from 0x70000 on. The other regions stay equal to the flash.
std::string ThreeBiosBlocks(const std::string &flash) { return ChangeBlocks(flash, {0x80, 0x81, 0xF0}); }
// The changed byte lies at 0x80 * 4096 + 100 = 0x80064. The fault rows aim at this block (0x80000)
// and this byte (0x80064), so moving the change means moving their addresses too, or the fault is
// no longer met.
std::string OneBiosBlock(const std::string &flash) { return ChangeBlocks(flash, {0x80}); }

// One row of the table below. The rows are filled by position, so a new field belongs at the end
// with a default. A row that sets notOut but has no check must pass nullptr for check.
struct Case {
  const char *name;
  // Appended to kSmallBoard, unless it names flash.jedec_id; see the choice in the test body.
  std::string ini;  // added to the small board's
  // Called once per test with the flash as it is before the run; the result is stored as
  // image.bin, also for the rows that verify instead of write.
  std::function<std::string(const std::string &flash)> image;
  std::vector<std::string> args;
  // Answers to the questions of a run without -Y, one per line. The PDR question comes first and
  // the NoVerify question second: "y\nn\n" accepts the write but declines to skip the verify.
  std::string stdinText;
  int exitCode;
  // A text listed twice must be printed twice, since the search goes on behind the previous match.
  // The row with the failing erase uses this to demand Error 317 three times, with the iteration
  // texts in between.
  std::vector<std::string> out;  // printed, in this order
  // The flash afterwards: unchanged, the image, or checked by the case.
  enum { kUnchanged, kImage, kChecked } after;
  // Gets the counts of the last run that logged SPI cycles. Its lookups use at(), which throws if
  // a count was not logged, so a missing count fails the test rather than passing as zero.
  std::function<void(const std::string &before, const std::string &image, const std::string &after,
                     const Counts &counts)>
      check = nullptr;
  // Texts that must not occur anywhere in the output, whatever their position. For example, a
  // third failed erase gives up, so "(iteration: 3)" must not appear.
  std::vector<std::string> notOut = {};
};

// googletest finds this through the namespace of Case and prints the row's name for the parameter
// instead of a dump of its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Holds no state: each row builds its own Board, so no row sees the flash or the event log of
// another.
class FlashWrite : public ::testing::TestWithParam<Case> {};

TEST_P(FlashWrite, Runs) {
  const Case &c = GetParam();
  // kSmallBoard already sets flash.jedec_id. A row with its own chip ID gets just the size line in
  // front, so that the key stands in the ini once.
  std::string ini = c.ini.find("flash.jedec_id") == std::string::npos ? kSmallBoard + c.ini
                                                                         : "flash.size = 0x100000\n" + c.ini;
  Board board(ini);
  // Board's constructor has already made one run, so flash.bin exists here. It must be read before
  // the run under test, because both the image and the later comparison start from it.
  std::string before = board.Flash();
  std::string image = c.image(before);
  board.PutFile("image.bin", image);
  e2e::RunResult r = board.Run(c.args, c.stdinText);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  // Position behind the last text found. A missing text leaves it where it was, so the texts after
  // it are still looked for and reported on their own.
  size_t at = 0;
  for (const std::string &text : c.out) {
    size_t found = r.out.find(text, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n--- output:\n" << r.out;
    if (found != std::string::npos) at = found + text.size();
  }
  for (const std::string &text : c.notOut) EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  std::string after = board.Flash();
  // Compared as a bool because a failing EXPECT_EQ would print two images of 1 MiB. A kChecked row
  // gets no comparison here and relies on its check.
  if (c.after == Case::kUnchanged) {
    EXPECT_TRUE(after == before) << "the flash changed";
  } else if (c.after == Case::kImage) {
    EXPECT_TRUE(after == image) << "the flash does not hold the image";
  }
  // An empty std::function tests as false, so rows without a check skip this, and the event log is
  // not parsed for them.
  if (c.check) c.check(before, image, after, board.LastCounts());
}

// The usual write. With -Y the run needs no answers, which is why the rows using it leave
// stdinText empty.
const std::vector<std::string> kWrite = {"-F", "image.bin", "-Y"};

// The last argument turns Case::name into the test's name, so names must be unique and made of
// letters, digits and underscores. Rows that expect a refusal before anything is programmed use
// kUnchanged, which also proves that the run stopped in time.
INSTANTIATE_TEST_SUITE_P(
    Spi, FlashWrite,
    ::testing::Values(
        Case{"EqualImageNeedsNoEraseAndNoProgram", "", Same, kWrite, "", 0, {kIdentical, kSuccess}, Case::kImage,
             [](auto &, auto &, auto &, const Counts &n) {
               // The run still logs its cycles, as the data has to be read to be found identical,
               // so both counts exist and are zero.
               EXPECT_EQ(n.at("erase"), 0u);
               EXPECT_EQ(n.at("write"), 0u);
             }},
        Case{"ThreeDifferingBlocksAreErasedAndNothingElse", "", ThreeBiosBlocks, kWrite, "", 0,
             {kIdentical, kSuccess}, Case::kImage,
             [](auto &, auto &, auto &, const Counts &n) {
               // One erase for each changed 4 KiB block, though two of the three are neighbours.
               EXPECT_EQ(n.at("erase"), 3u);
               // The upper limit is three whole blocks, 12288 bytes; programming less than that is
               // fine.
               EXPECT_LE(n.at("bytes_programmed"), 3u * 4096);
             }},
        Case{"WithoutEraseAZeroToOneChangeFailsTheVerify", "",
             [](const std::string &f) { return ChangeBlocks(f, {0x80}, 0xFF); },
             {"-F", "image.bin", "-E", "-Y"}, "", 1, {"\n- Erase Skipped\n", Error(381), kFailed}, Case::kChecked,
             [](const std::string &before, const std::string &image, const std::string &after, const Counts &n) {
               // The zero shows that -E really kept the erase away, so the result below comes from
               // programming alone.
               EXPECT_EQ(n.at("erase"), 0u);
               std::string anded = before;
               // Programming can clear bits but not set them. Mask 0xFF makes the new byte the
               // complement of the old one, and old & ~old is 0x00, which differs from the image
               // unless the old byte was 0xFF. Equal bytes stay as they are, since x & x is x, so
               // the formula holds for the whole flash.
               for (size_t i = 0; i < anded.size(); i++) anded[i] = (char)(before[i] & image[i]);
               EXPECT_TRUE(after == anded) << "programming keeps old AND new";
             }},
        Case{"ABiosWriteTakesTheRegionFromAWholeImage", "",
             [](const std::string &f) { return ChangeBlocks(f, {0x10, 0x80}); }, {"-F", "image.bin", "-BIOS", "-Y"},
             "", 0, {kIdentical, kSuccess}, Case::kChecked,
             [](const std::string &before, const std::string &, const std::string &after, auto &) {
               // The image also differs in block 0x10, at 0x10000 in the engine region. That
               // change must be missing from the flash, while block 0x80 carries the same changed
               // byte as the image.
               EXPECT_TRUE(after == ChangeBlocks(before, {0x80})) << "only the BIOS region changes";
             }},
        Case{"ARegionSizedFileFillsTheRegion", "",
             [](const std::string &) { return Fill(spie2e::kBiosBase - kEngineBase, 9); },
             {"-F", "image.bin", "-VARN", "-Y"}, "", 0, {kIdentical, kSuccess}, Case::kChecked,
             [](const std::string &before, const std::string &image, const std::string &after, auto &) {
               // The file is 0x70000 - 0x8000 = 0x68000 bytes long, exactly the engine region, so
               // its first byte belongs at kEngineBase and not at offset 0 of the flash.
               std::string expected = before;
               expected.replace(kEngineBase, image.size(), image);
               EXPECT_TRUE(after == expected);
             }},
        Case{"AWholeImageWithoutTheRegionEnds554", "", [](const std::string &f) { return f.substr(0, 0x80000); },
             {"-F", "image.bin", "-BIOS", "-Y"}, "", 1,
             {"\nError 554: File \"image.bin\" does not contain region BIOS.\n", kFailed}, Case::kUnchanged, nullptr,
             {Error(554) + "does not contain region\n"}},
        Case{"ADeniedRegionEnds451", "spi.deny_write = 0x4\n", OneBiosBlock, kWrite, "", 1, {Error(451), kFailed},
             Case::kUnchanged},
        Case{"AProtectedRangeEnds316", "spi.protected_range0 = 0x80FF0070\n", OneBiosBlock, kWrite, "", 1,
             {Error(316), kFailed}, Case::kUnchanged},
        Case{"ALockedBiosEnds368", "spi.bios_lock = 1\n", OneBiosBlock, kWrite, "", 1, {Error(368), kFailed},
             Case::kUnchanged},
        Case{"AnUnknownChipEnds338", "flash.jedec_id = 0x7F4014\n", OneBiosBlock, kWrite, "", 1,
             {"\t--- Flash Devices Found ---\n", Error(338), kFailed}, Case::kUnchanged},
        Case{"TwoIncompatibleChipsEnd308", "flash.second_chip = 0x800000,0x5B4017\n", Same, kWrite, "", 1,
             {"\tVXF-1M\tID:0x5A4014", "\tVXB-8M\tID:0x5B4017", Error(308), kFailed}, Case::kUnchanged},
        Case{"AMissingPartsListEnds310", "", OneBiosBlock, {"-F", "image.bin", "-P", "nothere.txt", "-Y"}, "", 1,
             {"\nError 310: \"nothere.txt\" file not found.\n", kFailed}, Case::kUnchanged, nullptr,
             {"Flash Devices Found"}},
        Case{"AnEraseThatFailsOnceIsRetried",
             "fault.spi.error_type = erase\nfault.spi.error_address = 0x80000\nfault.spi.error_times = 1\n",
             OneBiosBlock, kWrite, "", 0,
             {Error(317), "Trying to erase the same block (iteration: 1)\n", kIdentical, kSuccess}, Case::kImage},
        Case{"AnEraseThatKeepsFailingGivesUpAfterThreeAttempts",
             "fault.spi.error_type = erase\nfault.spi.error_address = 0x80000\n", OneBiosBlock, kWrite, "", 1,
             {Error(317), "(iteration: 1)", Error(317), "(iteration: 2)", Error(317),
              "Failed to erase this block 3 times!!\n"},
             Case::kUnchanged, nullptr, {"(iteration: 3)"}},
        Case{"AnEraseThatDoesNotEraseIsCaughtByTheVerify", "fault.spi.erase_ignored = 0x80000\n",
             [](const std::string &f) { return ChangeBlocks(f, {0x80}, 0xFF); }, kWrite, "", 1,
             {Error(381), kFailed}, Case::kChecked,
             [](auto &, auto &image, auto &after, auto &) { EXPECT_FALSE(after == image); }},
        Case{"AWriteThatDoesNotStickIsCaughtByTheVerify", "fault.spi.write_ignored = 0x80064\n", OneBiosBlock, kWrite,
             "", 1, {Error(381), kFailed}, Case::kChecked,
             [](auto &, auto &image, auto &after, auto &) { EXPECT_FALSE(after == image); }},
        Case{"NoVerifyAnsweredYesSkipsTheVerify", "", OneBiosBlock, {"-F", "image.bin", "NoVerify"}, "y\ny\n", 0,
             {"\nWarning: Skipping the verify step after a flash write will fail \n",
              "Do you wish to proceed without verifying the flash write process? <Y/N> :", kSuccess},
             Case::kImage, nullptr, {kIdentical}},
        Case{"NoVerifyAnsweredNoVerifiesAfterAll", "", OneBiosBlock, {"-F", "image.bin", "NoVerify"}, "y\nn\n", 0,
             {"without verifying", kIdentical, kSuccess}, Case::kImage},
        Case{"ThePdrQuestionAnsweredNoEnds454", "", OneBiosBlock, {"-F", "image.bin"}, "n\n", 1,
             {"\nThe PDR region exists in flash. \n", Error(454), kFailed}, Case::kUnchanged},
        Case{"RewriteProgramsEqualBlocksAgain", "", Same, {"-F", "image.bin", "-REWRITE", "-Y"}, "", 0,
             {kIdentical, kSuccess}, Case::kImage,
             [](auto &, auto &, auto &, const Counts &n) {
               // Image and flash are equal, so without -REWRITE this count would be 0. The flash
               // has 256 blocks and 1048576 bytes; both limits are deliberately loose lower
               // bounds.
               EXPECT_GT(n.at("erase"), 100u);
               EXPECT_GT(n.at("bytes_programmed"), 500000u);
             }},
        Case{"AddressAndLengthWriteAPartOfTheFile", "", [](const std::string &) { return Fill(0x3000, 4); },
             {"-F", "image.bin", "-ADDRESS", "0x80800", "-LENGTH", "0x2000", "-Y"}, "", 0,
             {"\nWarning: Not all of the file data will be written to flash because \n", kIdentical, kSuccess},
             Case::kChecked,
             [](const std::string &before, const std::string &image, const std::string &after, auto &) {
               // The range 0x80800-0x827FF starts and ends in the middle of a 4 KiB block. The
               // bytes beside it in blocks 0x80 and 0x82 must survive an erase of those blocks,
               // which the comparison of the whole flash covers. The last 0x1000 bytes of the file
               // stay unused.
               std::string expected = before;
               expected.replace(0x80800, 0x2000, image.substr(0, 0x2000));
               EXPECT_TRUE(after == expected);
             }},
        Case{"AnEmptyImageWritesNothing", "", [](const std::string &) { return std::string(); }, kWrite, "", 0,
             {kSuccess}, Case::kUnchanged},
        Case{"AnAddressBeyondTheFlashEnds379", "", OneBiosBlock, {"-F", "image.bin", "-ADDRESS", "0x100000", "-Y"}, "",
             1, {Error(379), kFailed}, Case::kUnchanged},
        Case{"VerifyOfAnEqualFile", "", Same, {"-VERIFY", "image.bin"}, "", 0, {kIdentical, kSuccess},
             Case::kUnchanged},
        Case{"VerifyOfADifferentFileEnds381", "", OneBiosBlock, {"-VERIFY", "image.bin"}, "", 1,
             {Error(381), kFailed}, Case::kUnchanged},
        Case{"TheConfigurationWindowAboveFourGigabytesEnds62", "fault.spi.pciexbar_high = 1\n", OneBiosBlock,
             {"-F", "image.bin", "-Y", "-VERBOSE"}, "", 1,
             {"\nUnexpected value reading PCI BAR Register (00000001E0000001)\n", Error(62), kFailed},
             Case::kUnchanged},
        Case{"AReservedWindowSizeEnds62", "fault.spi.pciexbar_reserved = 1\n", OneBiosBlock, kWrite, "", 1,
             {Error(62), kFailed}, Case::kUnchanged},
        Case{"TheBarsFlagBitsAreNoAddress", "spi.bar_flags = 0xC\n", OneBiosBlock, kWrite, "", 0,
             {kIdentical, kSuccess}, Case::kImage}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

TEST(FlashWriteRuns, AMalformedPartsListIsNamedInItsError) {
  Board board;
  // The image equals the flash, so the parts list is what makes these runs fail.
  board.PutFile("image.bin", board.Flash());
  struct Row {
    const char *content;
    std::string error;
  } rows[] = {
      {"VXF-1M,0x5A4014,0x800000,8192,0x20,64,0\n", "\nError 321: Invalid Block Erase Size value in \"bad.txt\".\n"},
      {"VXF-1M,0x5A4014,0x800000,4096,0x20,32,0\n", "\nError 322: Invalid Write Granularity value in \"bad.txt\".\n"},
      {"VXF-1M,0x5A4014,0x800000,4096,0x20,64,2\n",
       "\nError 323: Invalid Enable Write Status Register Command value in \"bad.txt\".\n"},
      {"", "\nError 312: An unknown error occurred while opening the file \"bad.txt\"\n"},
  };
  // Each of the first three rows spoils one field: the erase size 8192 instead of 4096, the
  // granularity 32 instead of 64, the last field 2. One board serves all rows, as bad.txt is
  // overwritten each time.
  for (const Row &row : rows) {
    board.PutFile("bad.txt", row.content);
    e2e::RunResult r = board.Run({"-F", "image.bin", "-P", "bad.txt", "-Y"});
    EXPECT_EQ(r.exitCode, 1) << row.content;
    // Exactly one occurrence: the error has to name the file given with -P, and must not be
    // printed again as the run ends.
    EXPECT_EQ(e2e::CountOf(r.out, row.error), 1) << r.out;
  }
}

TEST(FlashWriteRuns, ADirectoryIsNoPartsFile) {
  Board board;
  // Kept for the comparison at the end, which shows that neither failed run touched the flash.
  const std::string image = board.Flash();
  board.PutFile("image.bin", image);
  std::filesystem::create_directory(board.WorkFile("parts.d"));
  // It answers as a file without content would.
  const std::string error = "\nError 312: An unknown error occurred while opening the file \"parts.d\"\n";
  e2e::RunResult r = board.Run({"-F", "image.bin", "-P", "parts.d", "-Y"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(e2e::CountOf(r.out, error), 1) << r.out;
  // The default parts file as a directory answers the same.
  std::filesystem::remove(board.WorkFile("fparts.txt"));
  // The constructor put a regular file of this name here, so it has to be removed first: a
  // directory cannot be created over it.
  std::filesystem::create_directory(board.WorkFile("fparts.txt"));
  // Without -P the run falls back to fparts.txt.
  r = board.Run({"-I"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(e2e::CountOf(r.out, "\nError 312: "), 1) << r.out;
  EXPECT_TRUE(board.Flash() == image);
}

// A verify compares the file from its first byte, also with a region: the
// region's bytes are a file of their own, a whole image is compared as it
// stands.
TEST(FlashWriteRuns, VerifyWithARegionComparesTheFileFromItsStart) {
  Board board;
  // One change in the engine region (0x10000) and one in the BIOS region (0x80000). The -BIOS
  // write takes over the second, so afterwards the flash differs from image.bin in block 0x10.
  std::string image = ChangeBlocks(board.Flash(), {0x10, 0x80});
  board.PutFile("image.bin", image);
  ASSERT_EQ(board.Run({"-F", "image.bin", "-BIOS", "-Y"}).exitCode, 0);
  // From 0x70000 to the end, 0x90000 bytes: as long as the BIOS region and equal to what was just
  // written there.
  board.PutFile("bios.bin", image.substr(kBiosBase));
  e2e::RunResult region = board.Run({"-VERIFY", "bios.bin", "-BIOS"});
  EXPECT_EQ(region.exitCode, 0) << region.out;
  EXPECT_NE(region.out.find(kIdentical), std::string::npos) << region.out;

  // Here byte 0 of the file meets flash address 0x70000, so the contents do not match. The file is
  // also longer than the region, 0x100000 against 0x90000 bytes, which brings the warning; -Y
  // accepts it.
  e2e::RunResult whole = board.Run({"-VERIFY", "image.bin", "-BIOS", "-Y"});
  EXPECT_EQ(whole.exitCode, 1) << whole.out;
  EXPECT_NE(whole.out.find("\nWarning: Not all of the file data will be compared"), std::string::npos) << whole.out;
  EXPECT_NE(whole.out.find(Error(381)), std::string::npos) << whole.out;
}

// An address at the flash's end is not beyond it: the verify goes on, warns
// that the range passes the end and compares what is left (nothing).
TEST(FlashWriteRuns, VerifyAtTheFlashsEnd) {
  Board board;
  board.PutFile("image.bin", std::string(16, 'x'));
  // 0x100000 equals the flash size. A write to this address ends with Error 379, as a row of the
  // table above shows, but a verify accepts it.
  e2e::RunResult atEnd = board.Run({"-VERIFY", "image.bin", "-ADDRESS", "0x100000", "-Y"});
  EXPECT_EQ(atEnd.exitCode, 0) << atEnd.out;
  EXPECT_NE(atEnd.out.find("\nWarning: The length of data to compare with flash extends past the \n"),
            std::string::npos)
      << atEnd.out;
  EXPECT_EQ(atEnd.out.find(Error(379)), std::string::npos) << atEnd.out;
  // The same range without -Y: the warning becomes a question, and answering no ends the run with
  // Error 454.
  e2e::RunResult declined = board.Run({"-VERIFY", "image.bin", "-ADDRESS", "0x100000"}, "n\n");
  EXPECT_EQ(declined.exitCode, 1);
  EXPECT_NE(declined.out.find(Error(454)), std::string::npos) << declined.out;
  // One byte further is beyond the end, and then -Y does not help.
  e2e::RunResult beyond = board.Run({"-VERIFY", "image.bin", "-ADDRESS", "0x100001", "-Y"});
  EXPECT_EQ(beyond.exitCode, 1);
  EXPECT_NE(beyond.out.find(Error(379)), std::string::npos) << beyond.out;
}

TEST(FlashWriteRuns, APowerLossMidWriteIsCompletedByTheNextWrite) {
  Board board;
  // 0x40000 bytes are 64 blocks, enough work for the power loss to fall between the first and the
  // last of them.
  std::string image = Fill(0x40000, 3);
  board.PutFile("image.bin", image);
  // The write reads 4096 cycles' worth of the range first; the power goes
  // while blocks are being rewritten.
  board.SetIni(std::string(kSmallBoard) + "fault.spi.power_loss_cycle = 6000\n");
  std::vector<std::string> args = {"-F", "image.bin", "-ADDRESS", "0x80000", "-Y"};
  e2e::RunResult first = board.Run(args);
  // The exit code cannot tell this run from a good one, so the lines below look for the reset
  // event, the missing success message and the incomplete range.
  EXPECT_EQ(first.exitCode, 0) << "a power loss ends the run like a reset";
  EXPECT_NE(board.Events().find("reset power-loss"), std::string::npos);
  EXPECT_EQ(first.out.find(kSuccess), std::string::npos);
  EXPECT_NE(board.Flash().substr(0x80000, image.size()), image);

  // Replaces the whole board.ini and so drops the fault. flash.bin is left alone, and the second
  // run starts from the half-written range.
  board.SetIni(kSmallBoard);
  e2e::RunResult second = board.Run(args);
  EXPECT_EQ(second.exitCode, 0) << second.out;
  EXPECT_NE(second.out.find(kIdentical), std::string::npos);
  // The repeated command must bring the range to the full image whatever state each block was left
  // in.
  EXPECT_EQ(board.Flash().substr(0x80000, image.size()), image);
}

TEST(FlashWriteRuns, TheDataClearRunsOnceAndNotForTheDescriptor) {
  Board board;
  std::string image = ChangeBlocks(board.Flash(), {0x80});
  board.PutFile("image.bin", image);
  ASSERT_EQ(board.Run({"-F", "image.bin", "-Y"}).exitCode, 0);
  std::string events = board.Events();
  // The log is taken after a complete write, so one request and one clear cover the whole run, not
  // one per region or block.
  EXPECT_EQ(e2e::CountOf(events, "engine request fixed prepare"), 1) << events;
  EXPECT_EQ(e2e::CountOf(events, "engine data cleared"), 1) << events;

  // The first 4 KiB of the image are the descriptor region, 0x0-0xFFF.
  board.PutFile("desc.bin", image.substr(0, 0x1000));
  ASSERT_EQ(board.Run({"-F", "desc.bin", "-DESC", "-Y"}).exitCode, 0);
  // The log keeps the events of earlier runs, so a count still at 1 means that the descriptor
  // write added no request.
  EXPECT_EQ(e2e::CountOf(board.Events(), "engine request fixed prepare"), 1);
}

TEST(FlashWriteRuns, TheDefaultBoardTakesAWholeImage) {
  // The README's first command on a fresh board.
  Board board("");
  // Blocks that hold firmware, so that each needs an erase.
  std::string image = ChangeBlocks(board.Flash(), {0x10, 0x20, 0xFFF});
  board.PutFile("image.bin", image);
  e2e::RunResult r = board.Run({"-F", "image.bin", "-Y"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // 16384 KB times 8 gives the 131072 Kb in brackets.
  EXPECT_NE(r.out.find("\tVXF-16M\tID:0x5A4018\tSize: 16384KB (131072Kb)\n"), std::string::npos) << r.out;
  EXPECT_TRUE(board.Flash() == image);
  EXPECT_EQ(board.LastCounts().at("erase"), 3u);
}

}  // namespace
