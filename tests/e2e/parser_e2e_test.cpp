// The command line as the operator meets it: help, examples and refused
// lines through the real binary.
#include <gtest/gtest.h>

#include <ostream>

#include "e2e/harness.h"

using e2e::CountOf;
using e2e::TempBoard;

namespace {

const std::string kUsageStart = "Vexa.efi [-H|?] [-VER] [-EXP] [-VERBOSE] [-Y] [-P] [-LIST] [-I] [-F] [-ERASE] \n";
const std::string kBanner = "Vexa Flash and Engine Firmware Tool  Version: 4.0.0.1235\n";
const std::string kInvalid = "\nError 365: Invalid parameter value specified by user. Use -? option to see help.\n";

struct LineCase {
  const char *name;
  std::vector<std::string> args;
  int exitCode;
  bool help;                       // the help menu comes first
  std::vector<std::string> texts;  // printed, in this order
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, PrintAndExit) {
  const LineCase &c = GetParam();
  TempBoard board;
  e2e::RunResult r = board.Run(c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  EXPECT_EQ(r.out.rfind(kUsageStart, 0) == 0, c.help) << r.out;
  EXPECT_EQ(CountOf(r.out, kBanner), 1) << r.out;
  size_t at = 0;
  for (const std::string &text : c.texts) {
    size_t found = r.out.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << text << "\n" << r.out;
    at = found + text.size();
  }
  // One report of 365 for a refused line; the examples' own report of an
  // unknown word comes before it.
  int reports = c.exitCode == 0 ? 0 : 1 + CountOf(r.out, "\nError 47: ");
  EXPECT_EQ(CountOf(r.out, "\nError "), reports) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Parser, CommandLines,
    ::testing::Values(
        LineCase{"Help", {"/?"}, 0, true, {"-DATACLEAR                                 Mark the data area", kBanner}},
        LineCase{"Examples", {"-exp"}, 0, false, {" Below are examples", "vexa.exe -greset NO", kBanner}},
        LineCase{"ExamplesOfWrite", {"-EXP", "F"}, 0, false, {"  1. -F <file> [NoVerify] [-E]", " 10. -F", kBanner}},
        LineCase{"ExamplesOfNothing",
                 {"-EXP", "F", "ERASE"},
                 1,
                 false,
                 {" There are no valid command-line sequences with the parameters provided.\n", kBanner, kInvalid}},
        LineCase{"ExamplesOfUnknown",
                 {"-EXP", "NOSUCH"},
                 1,
                 false,
                 {"\nError 47: The following Parameter is not a valid option: NOSUCH \n", kBanner, kInvalid}},
        LineCase{"Version", {"-VER", "-PAGE"}, 0, false, {kBanner}},
        LineCase{"ForbiddenCombination", {"-F", "a.bin", "-ERASE"}, 1, true, {kBanner, kInvalid}},
        LineCase{"AddressOutOfRange", {"-D", "d.bin", "-A", "0x100000000"}, 1, true, {kBanner, kInvalid}},
        LineCase{"FileNameOf129", {"-F", std::string(129, 'f')}, 1, true, {kBanner, kInvalid}},
        // A part file name too long for its field stops without the menu.
        LineCase{"PartFileTooLong", {"-LIST", "-P", std::string(255, 'p')}, 1, false, {kBanner, kInvalid}}),
    [](const ::testing::TestParamInfo<LineCase> &param) { return std::string(param.param.name); });

}  // namespace
