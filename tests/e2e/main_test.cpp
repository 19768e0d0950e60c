// The tool's fixed run sequence seen from outside: exit codes, closing
// reports, error.log and the board's own refusals.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/spi_e2e.h"

using e2e::CountOf;
using e2e::ReadFile;
using e2e::TempBoard;

namespace {

struct FailureCase {
  const char *name;
  std::string boardIni;
  std::vector<std::string> args;
  int code;
  std::string errorLog;  // what error.log holds afterwards
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class MainFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MainFailures, ReportsOnceAndWritesErrorLog) {
  const FailureCase &c = GetParam();
  TempBoard board(c.boardIni);
  e2e::RunResult r = board.Run(c.args);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  std::string prefix = "\nError " + std::to_string(c.code) + ": ";
  EXPECT_EQ(CountOf(r.out, prefix), 1) << r.out;
  EXPECT_EQ(ReadFile(board.WorkFile("error.log")), c.errorLog);
  EXPECT_EQ(CountOf(r.out, "Vexa Operation Successful"), 0);
}

const std::string kInvalid = "Invalid parameter value specified by user. Use -? option to see help.\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, MainFailures,
    ::testing::Values(
        FailureCase{"NoArguments", "", {}, 365, kInvalid},
        FailureCase{"UnknownOption", "", {"-NOSUCHOPTION"}, 365, kInvalid},
        // Only the low byte of a unit is kept: U+012D would read as '-'.
        FailureCase{"UnitAboveOneByte", "", {"-D", "\xc4\xad" "F"}, 365, kInvalid},
        FailureCase{"UnknownPlatform", "engine.device_id = 0x1234\n", {"-B"}, 367,
                    "[VexaEfi.efi] cannot be run on the current platform.\nPlease contact your vendor.\n"},
        FailureCase{"NoEngineFunction", "engine.present = 0\n", {"-B"}, 367,
                    "[VexaEfi.efi] cannot be run on the current platform.\nPlease contact your vendor.\n"},
        FailureCase{"NoRootBridge", "pci.root_bridges = 0\n", {"-B"}, 402,
                    "Fail to load driver (PCI access for Windows)\n"}),
    [](const ::testing::TestParamInfo<FailureCase> &p) { return std::string(p.param.name); });

TEST(Main, WordsPast256AreIgnored) {
  TempBoard board;
  // 256 words with the image name; the word after them, no option at all, is
  // never looked at.
  std::vector<std::string> args = {"-EXP"};
  while (args.size() < 255) args.push_back("F");
  args.push_back("NOSUCHOPTION");
  e2e::RunResult r = board.Run(args);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(CountOf(r.out, "\nError "), 0) << r.out;
  EXPECT_NE(r.out.find(" 1. "), std::string::npos) << r.out;

  args.pop_back();
  args.back() = "NOSUCHOPTION";
  r = board.Run(args);
  EXPECT_EQ(r.exitCode, 1) << "the 256th word is still read";
  EXPECT_EQ(CountOf(r.out, "\nError 365: "), 1) << r.out;
}

TEST(Main, LatinOneWordsNameTheirFile) {
  spie2e::Board board("");
  // U+00E9 reaches the file system as the one byte 0xE9.
  e2e::RunResult r = board.Run({"-D", "caf\xc3\xa9.bin"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  bool exists = false;
  EXPECT_FALSE(ReadFile(board.WorkFile("caf\xE9.bin"), &exists).empty());
  EXPECT_TRUE(exists);
}

TEST(Main, MissingConsoleInputEndsWith63Then402) {
  TempBoard board("uefi.console_in = 0\n");
  e2e::RunResult r = board.Run({"-B"});
  EXPECT_EQ(r.exitCode, 1);
  size_t p63 = r.out.find("\nError 63: ");
  size_t p402 = r.out.find("\nError 402: ");
  ASSERT_NE(p63, std::string::npos) << r.out;
  ASSERT_NE(p402, std::string::npos) << r.out;
  EXPECT_LT(p63, p402);
}

TEST(Main, HelpSucceedsAndCreatesAnEmptyErrorLog) {
  TempBoard board;
  e2e::RunResult r = board.Run({"-?"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  bool exists = false;
  EXPECT_EQ(ReadFile(board.WorkFile("error.log"), &exists), "");
  EXPECT_TRUE(exists);
  EXPECT_NE(r.out.find("4.0.0.1235"), std::string::npos);
}

TEST(Main, SuccessKeepsAnExistingErrorLog) {
  TempBoard board;
  e2e::WriteFile(board.WorkFile("error.log"), "earlier failure\n");
  EXPECT_EQ(board.Run({"-VER"}).exitCode, 0);
  EXPECT_EQ(ReadFile(board.WorkFile("error.log")), "earlier failure\n");
}

TEST(Main, VerboseLogHoldsTheConsoleText) {
  TempBoard board("engine.device_id = 0x1234\n");
  e2e::RunResult r = board.Run({"-VERBOSE", "v.log", "-B"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFile(board.WorkFile("v.log")), r.out);
}

TEST(Main, VerboseLogThatCannotBeCreatedEndsWith80BeforeTheBanner) {
  TempBoard board;
  e2e::RunResult r = board.Run({"-VERBOSE", "no-such-dir/v.log", "-B"});
  EXPECT_EQ(r.exitCode, 1);
  size_t p80 = r.out.find("\nError 80: ");
  ASSERT_NE(p80, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("4.0.0.1235"), std::string::npos) << "banner printed: " << r.out;
}

// The log is created empty before the command runs: under the name of a
// file the command reads or writes it would destroy that file (and the flash
// written from it).
TEST(Main, AVerboseLogNamedLikeTheCommandsFileIsRefused) {
  spie2e::Board board;
  const std::string flash = board.Flash();
  board.PutFile("image.bin", flash);
  board.PutFile("Vexa.cfg", "OEM_TAG = 0x1\n");
  board.PutFile("dump.bin", "dump");
  const std::string parts = e2e::ReadFile(board.WorkFile("fparts.txt"));
  struct Case {
    std::vector<std::string> args;
    std::string file, content;
  } cases[] = {
      {{"-F", "image.bin", "-Y", "-VERBOSE", "image.bin"}, "image.bin", flash},
      {{"-VERIFY", "image.bin", "-VERBOSE", "image.bin"}, "image.bin", flash},
      {{"-F", "image.bin", "-Y", "-VERBOSE", "IMAGE.BIN"}, "image.bin", flash},
      {{"-LIST", "-P", "fparts.txt", "-VERBOSE", "fparts.txt"}, "fparts.txt", parts},
      // Without -P the flash commands read the parts list by its default name.
      {{"-I", "-VERBOSE", "fparts.txt"}, "fparts.txt", parts},
      {{"-F", "image.bin", "-Y", "-VERBOSE", "Fparts.txt"}, "fparts.txt", parts},
      // A file the command writes: the dump would hold the log's text.
      {{"-D", "dump.bin", "-Y", "-VERBOSE", "dump.bin"}, "dump.bin", "dump"},
      {{"-U", "-IN", "Vexa.cfg", "-VERBOSE", "Vexa.cfg"}, "Vexa.cfg", "OEM_TAG = 0x1\n"},
      // Without -O the variable file is written under its default name.
      {{"-CFGGEN", "-VERBOSE", "Vexa.cfg"}, "Vexa.cfg", "OEM_TAG = 0x1\n"},
  };
  for (const Case &c : cases) {
    e2e::RunResult r = board.Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0] << r.out;
    EXPECT_EQ(CountOf(r.out, "\nError 80: Fail to create verbose log file " + c.args.back()), 1) << r.out;
    EXPECT_EQ(r.out.find("4.0.0.1235"), std::string::npos) << "banner printed: " << r.out;
    EXPECT_TRUE(ReadFile(board.WorkFile(c.file)) == c.content) << c.args[0];
    EXPECT_TRUE(board.Flash() == flash) << c.args[0];
  }
  // Another name is the log.
  e2e::RunResult r = board.Run({"-VERIFY", "image.bin", "-VERBOSE", "v.log"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(ReadFile(board.WorkFile("v.log")), r.out);
}

// A log name that fills its field stops the parse but is whole, and the log
// opens; only a log name that was cut short opens nothing.
TEST(Main, AStoppedParseOpensALogWhoseNameFitted) {
  TempBoard board;
  const std::string fits(127, 'v'), cut(128, 'w');
  e2e::RunResult r = board.Run({"-B", "-VERBOSE", fits});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\nError 365: "), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(board.WorkFile(fits)), r.out);

  r = board.Run({"-B", "-VERBOSE", cut});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\nError 365: "), std::string::npos) << r.out;
  EXPECT_FALSE(e2e::FileExists(board.WorkFile(cut)));
  EXPECT_FALSE(e2e::FileExists(board.WorkFile(cut.substr(0, 127))));
}

TEST(Main, BadBoardIniStopsBeforeTheTool) {
  for (std::string ini : {"no.such.key = 1\n", "engine.device_id = banana\n", "just some words\n"}) {
    TempBoard board("# a comment\n" + ini);
    e2e::RunResult r = board.Run({"-B"});
    EXPECT_EQ(r.exitCode, 1) << ini;
    EXPECT_EQ(r.out, "") << ini;
    EXPECT_NE(r.err.find("2"), std::string::npos) << "names line 2: " << r.err;
    EXPECT_EQ(CountOf(r.err, "\n"), 1) << r.err;
  }
}

}  // namespace
