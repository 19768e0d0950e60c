// -VARS, -CVARS, -FPFS and -R end to end.
#include <gtest/gtest.h>

#include "e2e/vars_scenario.h"

using varse2e::Error;
using varse2e::kFailed;
using varse2e::kSuccess;
using varse2e::Scenario;

namespace {

const char *const kRetrieveOk = "\nRetrieve Operation: Successful\n";
const char *const kRetrieveFailed = "\nRetrieve Operation: Failed\n";

TEST(VarsLists, ListTheSupportedVariablesAndFuses) {
  struct Case {
    const char *option;
    int lines;
    std::vector<std::string> shown;
    // Names that belong elsewhere: Enable Quib is a fuse, and Ruzo Supported is a bit within
    // OEMSkuRule. Both values can still be read with -R.
    std::vector<std::string> hidden;
  } cases[] = {
      {"-VARS",
       18,
       {"\nSupported Variables:\n====================\n\n \"Automatic Built in Self Test\" \n",
        " \"ODM ID used by Orvane(R) Services\" (same as \"ODM_ID\") \n", " \"eDP Port Configuration\" (same as "},
       {"Manufacturing Lock", "Enable Quib", "JovManufacturingModeDone", "Zephor"}},
      {"-CVARS",
       9,
       {" \"FeatureShipState\" \n", " \"ODM ID used by Orvane(R) Services\" (same as \"ODM_ID\") \n"},
       {"Crypto HW Support", "Ruzo Supported"}},
  };
  for (const Case &c : cases) {
    e2e::TempBoard board;
    e2e::RunResult r = board.Run({c.option});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Counts the starts of list lines: a newline, one space and a quote. The fuse list below
    // indents by three spaces and needs its own pattern.
    EXPECT_EQ(e2e::CountOf(r.out, "\n \""), c.lines) << r.out;
    varse2e::CheckOutput(r, c.shown, c.hidden);
  }

  e2e::TempBoard board;
  e2e::RunResult r = board.Run({"-FPFS"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(e2e::CountOf(r.out, "\n   \""), 9) << r.out;
  varse2e::CheckOutput(r,
                       {"    FPF Name   \n   --------------------------------- \n",
                        "   \"Enable Orvane (R) Quarnix Technology\" (\"WIX\")\n",
                        "   \"Persistent PRTC Backup Power\" (\"NCC\")\n", kSuccess},
                       {"\"All\""});
}

class Retrieve : public ::testing::TestWithParam<Scenario> {};
TEST_P(Retrieve, Runs) { varse2e::RunScenario(GetParam()); }

// Text of 32 bytes with a space after each one, the last included, since the file row compares the
// whole content. It is a std::string so that the row can join literals to it with +.
const std::string kManufacturingLockDigest =
    "6E 34 0B 9C FF B3 7A 98 9C A5 44 E6 BB 78 0A 2C 78 90 1D 3F B3 37 38 76 85 11 A3 06 17 AF A0 1D ";

// Bytes are shown as stored, lowest first, with the number in brackets: 34 12 is 0x1234. The
// screen repeats the name that was typed, QUIB, while the file uses Enable Quib and drops the raw
// value. An unknown name and a declined overwrite end before a read is sent. Overwriting is
// settled before the read, so a read that fails after -Y leaves the file empty. A reply that is
// empty or lacks the response bit must not be shown as a value. A record headed by another rule
// shows no value either, yet that run succeeds.
INSTANTIATE_TEST_SUITE_P(
    Vars, Retrieve,
    ::testing::Values(
        Scenario{"Plain", "", {"-R", "OEM Platform ID"}, 0,
                 {"Variable: \"OEM Platform ID\" \nValue: 34 12 (0x1234)\n\n", kRetrieveOk},
                 {},
                 {"engine request management nvar_read"}},
        Scenario{"RuleValue", "", {"-R", "OEMSkuRule"}, 0, {"Value: 00 10 20 00 (0x00201000)\n\n", kRetrieveOk}},
        Scenario{"BitOfARuleWord", "", {"-R", "Ruzo Supported"}, 0, {"Value: Yes / 01\n\n", kRetrieveOk}},
        Scenario{"Labelled", "", {"-R", "QUIB"}, 0, {"Variable: \"QUIB\" \nValue: Enabled / 00\n\n", kRetrieveOk}},
        Scenario{"Hashed", "", {"-R", "Manufacturing Lock", "-HASHED"}, 0,
                 {"Value: \n\n  0x0000 : 6E 34 0B 9C", kRetrieveOk}},
        Scenario{"ToAFile", "", {"-R", "OEMSkuRule", "-O", "out.txt"}, 0, {kRetrieveOk}, {}, {}, {}, {}, {},
                 {{"out.txt", "\"OEMSkuRule\" = 00 10 20 00 \n"}}},
        Scenario{"LabelledToAFile", "", {"-R", "QUIB", "-O", "out.txt"}, 0, {kRetrieveOk}, {}, {}, {}, {}, {},
                 {{"out.txt", "\"Enable Quib\" = Enabled\n"}}},
        Scenario{"HashedToAFile", "", {"-R", "Manufacturing Lock", "-HASHED", "-O", "out.txt"}, 0, {kRetrieveOk},
                 {}, {}, {}, {}, {},
                 {{"out.txt", "\"Manufacturing Lock\" (HASHED) = " + kManufacturingLockDigest + "\n"}}},
        Scenario{"UnknownName", "", {"-R", "No Such Variable"}, 1,
                 {Error(16), "NVAR not found", kRetrieveFailed}, {}, {}, {"nvar_read"}},
        Scenario{"ExistingFileKeptWhenTheOperatorSaysNo", "", {"-R", "QUIB", "-O", "out.txt"}, 1,
                 {"[out.txt] file already exists\n", "Do you want to overwrite the file? <Y/N> :", Error(454)},
                 {}, {}, {"nvar_read"}, {}, {{"out.txt", "keep me"}}, {{"out.txt", "keep me"}}, "n\n"},
        // The operator agreed to replace the file: it holds what was read.
        Scenario{"FailedReadLeavesTheFileAsWritten", "fault.engine.result = nvar_read=3\n",
                 {"-R", "QUIB", "-O", "out.txt", "-Y"}, 1,
                 {Error(57), "Failed getting variable \"Enable Quib\" value", kRetrieveFailed}, {}, {}, {}, {},
                 {{"out.txt", "keep me"}}, {{"out.txt", ""}}},
        // Lines that never reach the file are no success.
        Scenario{"FileOnAFullVolume", "", {"-R", "QUIB", "-O", "/dev/full", "-Y"}, 1,
                 {Error(362), "Not able to open the file \"/dev/full\".", kRetrieveFailed}},
        Scenario{"EngineRefusesTheRead", "fault.engine.result = nvar_read=22\n", {"-R", "OEMSkuRule"}, 1,
                 {Error(57), kRetrieveFailed}},
        Scenario{"EmptyReplyIsAFailure", "fault.engine.short_reply = nvar_read:0\n", {"-R", "OEMSkuRule"}, 1,
                 {Error(57), kRetrieveFailed}, {"Value:"}},
        Scenario{"ReplyWithoutResponseBit", "fault.engine.no_response_bit = nvar_read\n", {"-R", "OEMSkuRule"}, 1,
                 {Error(57), kRetrieveFailed}, {"Value:"}},
        // The rule record at the variable's offset belongs to another rule.
        // A value behind another rule's header is not this variable's: nothing is shown.
        Scenario{"RuleOfAnotherVariable", "engine.mgmt.files = /home/policy/cfgmgr/cfg_rules@336=1D\n",
                 {"-R", "OEMSkuRule"}, 0, {"Variable: \"OEMSkuRule\"", "Retrieve Operation: Successful"},
                 {"Value:", "Error"}},
        // The engine took the connect but sent no credit: the connection it
        // keeps is closed.
        Scenario{"ConnectWithoutCreditIsClosed", "fault.engine.missing_flow_control = connect\n",
                 {"-R", "OEMSkuRule"}, 1, {Error(57), kRetrieveFailed}, {"Value:"},
                 {"engine connect management", "engine disconnect management"}, {"engine request management"}},
        Scenario{"FileTheEngineLacks", "engine.mgmt.absent = /home/policy/hci/sysintid3\n", {"-R", "ReservedID"}, 1,
                 {Error(57), kRetrieveFailed}}),
    [](const auto &param) { return std::string(param.param.name); });

// Reads the same list twice on one board, first to the screen and then to a file; all.txt does not
// exist yet, so no overwrite question is expected.
TEST(RetrieveAll, ReadsEveryListedVariableOnScreenAndIntoAFile) {
  e2e::TempBoard board;
  e2e::RunResult screen = board.Run({"-R", "ALL"});
  EXPECT_EQ(screen.exitCode, 0) << screen.out;
  // 27 equals the 18 names of -VARS plus the 9 fuses of -FPFS, so check this number when either
  // list changes.
  EXPECT_EQ(e2e::CountOf(screen.out, "Variable: \""), 27) << screen.out;
  // Manufacturing Lock and JovManufacturingModeDone can be read by name, but ALL leaves them out.
  varse2e::CheckOutput(screen, {"Variable: \"OEMSkuRule\" \n", "Variable: \"Persistent PRTC Backup Power\" \n"},
                       {"Manufacturing Lock", "JovManufacturingModeDone", "GPIO Select"});

  e2e::RunResult file = board.Run({"-R", "ALL", "-O", "all.txt"});
  EXPECT_EQ(file.exitCode, 0) << file.out;
  std::string content = e2e::ReadFile(board.WorkFile("all.txt"));
  // The file has one line per variable, so counting newlines counts variables.
  EXPECT_EQ(e2e::CountOf(content, "\n"), 27) << content;
  EXPECT_NE(content.find("\"OEM Secure Boot Policy\" = Profile 1 - V\n"), std::string::npos) << content;
}

TEST(RetrieveAll, GoesOnPastAFailureAndEndsWithIt) {
  e2e::TempBoard board("engine.mgmt.absent = /home/policy/hci/sysintid2\n");
  e2e::RunResult r = board.Run({"-R", "ALL"});
  EXPECT_EQ(r.exitCode, 1);
  // The heading is printed even for the variable that fails, so the number stays at 27; the
  // failure shows in the exit code and the closing line.
  EXPECT_EQ(e2e::CountOf(r.out, "Variable: \""), 27) << r.out;
  // A fuse still shows its value although a variable failed, and the successful reads do not turn
  // the closing line into a success.
  varse2e::CheckOutput(r, {"Variable: \"Persistent PRTC Backup Power\" \nValue: None / 01", kRetrieveFailed}, {});

  // Into a file that was there: it ends up with every variable read.
  e2e::WriteFile(board.WorkFile("all.txt"), "old content\n");
  e2e::RunResult file = board.Run({"-R", "ALL", "-O", "all.txt", "-Y"});
  EXPECT_EQ(file.exitCode, 1) << file.out;
  std::string content = e2e::ReadFile(board.WorkFile("all.txt"));
  // One less than the 27 above: a variable that cannot be read gets no line in the file.
  EXPECT_EQ(e2e::CountOf(content, "\n"), 26) << content;
  // With -Y the file is replaced and not appended to; the old line left in front would also raise
  // the count to 27 and hide the missing variable.
  EXPECT_EQ(content.find("old content"), std::string::npos) << content;
  EXPECT_NE(content.find("\"Enable Quib\" = Enabled\n"), std::string::npos) << content;
}

}  // namespace
