// -CFGGEN and -U -IN end to end: the generated variable input file, its
// round trip, bit-wise entries and refused input files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/vars_scenario.h"

using varse2e::Error;
using varse2e::kFailed;
using varse2e::kRules;
using varse2e::kSuccess;
using varse2e::Scenario;

namespace {

// Reading the values out and sending them back must change nothing: -CFGGEN writes the current
// values to Vexa.cfg, -U -IN feeds the same file in on the same board, and the engine's file store
// is compared around the second run.
TEST(FovFile, GeneratedFileHoldsEveryValueItWritesBack) {
  e2e::TempBoard board;
  e2e::RunResult r = board.Run({"-CFGGEN"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  varse2e::CheckOutput(r, {"Creating FOV base input file [ Vexa.cfg ] ...", kSuccess}, {});
  std::string cfg = e2e::ReadFile(board.WorkFile("Vexa.cfg"));
  // The file text is passed as a run's output so that CheckOutput can search it. Each expected
  // text is searched from the end of the previous one, so this list also fixes the order of the
  // entries in the file.
  varse2e::CheckOutput(e2e::RunResult{0, cfg, ""},
                       {";\t\n;   Skarrow FOV Programming File                             \n",
                        ";   OEMSkuRule:  Entering a value for the complete 32-bit FOV entry  \n",
                        "OEMSkuRule = 0x00201000\n    Ruzo Supported       = \n"
                        "    Transport Layer Security Supported = \n\n",
                        "FeatureShipState = 0x20000400\n    Ambrel Initial Power-up State = \n\n",
                        "OEM_TAG = 0x0000ABCD\n\n", "ODM_ID = 0x00C0FFEE\n\n", "WIX = 0x01\n\n",
                        "KeelGate = Profile 1 - V\n\n", "OEM_PID = 0x1234\n\n", "NCC = 0x01\n\n",
                        "OEM_DID = 0x0001\n\n"},
                       {"EDP_PORT_CFG", "JovManufacturingModeDone", ".new"});

  // Taken after the generation and before the update, so a difference can come only from the
  // update. Store keeps pending files as well as committed ones, so a write left uncommitted would
  // show too.
  auto before = varse2e::Store(board);
  e2e::RunResult update = board.Run({"-U", "-IN", "Vexa.cfg"});
  EXPECT_EQ(update.exitCode, 0) << update.out;
  varse2e::CheckOutput(update, {"Reading FOV Input File [ Vexa.cfg ]..\n", kSuccess}, {"Error"});
  std::string events = e2e::ReadFile(board.BoardFile("events.log"));
  // The store would also stay the same if nothing had been sent, so the log must show at least 14
  // write requests.
  EXPECT_GE(e2e::CountOf(events, "engine request management nvar_set"), 14) << events;
  // Every value went back as it was read: the store holds nothing new.
  EXPECT_EQ(varse2e::Store(board), before);
}

TEST(FovFile, ValuesNotWrittenYetStayEmptyAndAreNotUpdated) {
  // Both paths are missing from the engine's store: the first belongs to ReservedID, the second to
  // QUIB. Generation still exits 0, whereas -R ReservedID without that file fails with error 57.
  e2e::TempBoard board("engine.mgmt.absent = /home/policy/hci/sysintid3,/fpf/orvane/Quib\n");
  ASSERT_EQ(board.Run({"-CFGGEN"}).exitCode, 0);
  std::string cfg = e2e::ReadFile(board.WorkFile("Vexa.cfg"));
  // The newline before the name and the blank line after the equals sign pin the whole entry, so a
  // value, even a zero, would break the match.
  EXPECT_NE(cfg.find("\nReservedID = \n\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("\nQUIB = \n\n"), std::string::npos) << cfg;
  auto before = varse2e::Store(board);
  e2e::RunResult r = board.Run({"-U", "-IN", "Vexa.cfg", "-VERBOSE"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  varse2e::CheckOutput(r, {"\"ReservedID\" not being updated \n"}, {});
  EXPECT_EQ(varse2e::Store(board), before);
}

// A directory has its own answer, error 14, given before the reading message appears; a missing
// file gives error 350 in the table below.
TEST(FovFile, ADirectoryIsRefusedAndNothingIsSent) {
  e2e::TempBoard board;
  ASSERT_EQ(mkdir(board.WorkFile("in.cfg").c_str(), 0755), 0);
  e2e::RunResult r = board.Run({"-U", "-IN", "in.cfg"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  varse2e::CheckOutput(r, {varse2e::Error(14), "\"in.cfg\"", varse2e::kFailed}, {"Reading FOV Input File", "Successful"});
  EXPECT_EQ(e2e::CountOf(e2e::ReadFile(board.BoardFile("events.log")), "nvar_set"), 0);
}

class InputFile : public ::testing::TestWithParam<Scenario> {};
// RunScenario builds a new board per row, so rows cannot affect one another, and it also fails a
// row whose event log holds "engine violation".
TEST_P(InputFile, Runs) { varse2e::RunScenario(GetParam()); }

// The rule record starts at 336 and its value follows 8 header bytes, lowest byte first. The word
// starts as 0x00201000; disabling Transport Layer Security clears 0x00200000 and leaves
// 0x00001000, stored as 00100000. Enabling Ruzo alone changes nothing, so no write is sent. A
// whole value wins: 0x01000000 is stored as 00000001, without Ruzo's 0x1000. These checks look at
// pending bytes, and an empty hex demands that no pending file exists.
INSTANTIATE_TEST_SUITE_P(
    Vars, InputFile,
    ::testing::Values(
        Scenario{"BadLinesAreListedAndNothingIsWritten", "", {"-U", "-IN", "in.cfg"}, 1,
                 {"There  were 2 lines found that were invalid: \n",
                  "     Invalid CVAR  : Line 2 : \"Bogus\" \n",
                  "     Format Error : Line 4 : \"Missing an '=' between the CVAR and the value\" \n", Error(347),
                  "\"Bogus\".", kFailed},
                 {}, {}, {"nvar_set", "nvar_read"}, {}, {{"in.cfg", "; comment\nBogus = 1\nOEM_TAG = 0x1\nQUIB 1\n"}}},
        Scenario{"BitEntriesChangeTheWordReadFromTheEngine", "", {"-U", "-IN", "in.cfg"}, 0, {kSuccess}, {}, {}, {},
                 {{kRules, true, 336 + 8, "00100000"}},
                 {{"in.cfg",
                   "OEMSkuRule = \n    Ruzo Supported = enable\n    Transport Layer Security Supported = disable\n"}}},
        Scenario{"BitEntriesThatChangeNothing", "", {"-U", "-IN", "in.cfg"}, 0,
                 {"Updating the OEM SKU Rule is not needed. \n", kSuccess}, {}, {}, {"nvar_set"}, {},
                 {{"in.cfg", "OEMSkuRule = \n    Ruzo Supported = enable\n"}}},
        Scenario{"BitEntryValuesAreExact", "", {"-U", "-IN", "in.cfg"}, 0,
                 {"Warning: \"Enable\" is not a valid value for \"Ambrel Initial Power-up State\" \n", kSuccess}, {},
                 {}, {"nvar_set"}, {}, {{"in.cfg", "FeatureShipState =\nAmbrel Initial Power-up State = Enable\n"}}},
        Scenario{"WholeWordWinsOverBitEntries", "", {"-U", "-IN", "in.cfg"}, 0, {kSuccess}, {}, {}, {},
                 {{kRules, true, 336 + 8, "00000001"}},
                 {{"in.cfg", "OEMSkuRule = 0x01000000\n    Ruzo Supported = enable\n"}}},
        Scenario{"PortEntryNotInTheGeneratedFile", "", {"-U", "-IN", "in.cfg"}, 0, {kSuccess}, {}, {}, {},
                 {{"/home/ruzo/vga_ports", true, 0, "01"}}, {{"in.cfg", "VGA_PORT = 1\n"}}},
        // The first failure stops the walk: variables after it are not written.
        Scenario{"FirstBadValueStops", "", {"-U", "-IN", "in.cfg"}, 1,
                 {"Could not update [EDP_PORT_CFG]..\n", Error(357)}, {}, {}, {}, {{"/home/ruzo/vga_ports", true, 0, ""}},
                 {{"in.cfg", "EDP_PORT_CFG = 7\nVGA_PORT = 1\n"}}},
        // A refused write does not stop the others, and a later success does
        // not hide it.
        Scenario{"FailedWriteStaysTheResult", "fault.engine.refused_files = /home/policy/cfgmgr/cfg_rules\n",
                 {"-U", "-IN", "in.cfg"}, 1, {Error(508), kFailed}, {}, {}, {},
                 {{kRules, true, 0, ""}, {"/fpf/orvane/Quib", true, 0, "01"}},
                 {{"in.cfg", "OEM_TAG = 0x12\nQUIB = 1\n"}}},
        // A check that stops the walk answers for it, also after a failed
        // write.
        Scenario{"AStopAnswersItsOwnStatus", "fault.engine.refused_files = /home/policy/cfgmgr/cfg_rules\n",
                 {"-U", "-IN", "in.cfg"}, 1, {"Could not update [EDP_PORT_CFG]..\n", Error(357), kFailed},
                 {Error(508)}, {}, {}, {}, {{"in.cfg", "OEM_TAG = 0x12\nEDP_PORT_CFG = 7\n"}}},
        Scenario{"MissingInputFile", "", {"-U", "-IN", "none.cfg"}, 1, {Error(350), "\"none.cfg\" file does not exist."},
                 {}, {}, {"engine request"}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(FovFile, ExistingFileNeedsConsent) {
  struct Case {
    std::vector<std::string> args;
    std::string stdinText;
    int exitCode;
    // Tells whether Vexa.cfg itself changes. It is false for -O mine.cfg although that run
    // succeeds: another name was given, so the waiting "n" has no effect.
    bool replaced;
  } cases[] = {
      {{"-CFGGEN"}, "n\n", 1, false},
      {{"-CFGGEN"}, "y\n", 0, true},
      {{"-CFGGEN", "-Y"}, "", 0, true},
      {{"-CFGGEN", "-O", "mine.cfg"}, "n\n", 0, false},
  };
  for (const Case &c : cases) {
    // A new board per case keeps the result of one case from being the starting point of the next.
    e2e::TempBoard board;
    e2e::WriteFile(board.WorkFile("Vexa.cfg"), "old content\n");
    e2e::RunResult r = board.Run(c.args, c.stdinText);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    std::string content = e2e::ReadFile(board.WorkFile("Vexa.cfg"));
    EXPECT_EQ(content == "old content\n", !c.replaced) << content;
    if (c.exitCode != 0) varse2e::CheckOutput(r, {"The file Vexa.cfg already exists. \n", Error(454)}, {});
  }
}

TEST(FovFile, FailedGenerationLeavesTheOldFile) {
  // Makes the engine's reads fail. With -Y there is no refusal that could explain the kept file.
  // -R with -O behaves differently: there a failed read leaves an empty file.
  e2e::TempBoard board("fault.engine.result = nvar_read=3\n");
  e2e::WriteFile(board.WorkFile("Vexa.cfg"), "old content\n");
  e2e::RunResult r = board.Run({"-CFGGEN", "-Y"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(e2e::ReadFile(board.WorkFile("Vexa.cfg")), "old content\n");
}

}  // namespace
