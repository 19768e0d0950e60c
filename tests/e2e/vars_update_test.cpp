// -U with -N and -V, and -COMMIT, end to end: what reaches the engine's
// file store, and what is refused before anything is sent.
#include <gtest/gtest.h>

#include "e2e/vars_scenario.h"

using varse2e::Error;
using varse2e::kFailed;
using varse2e::kRules;
using varse2e::kSuccess;
using varse2e::Scenario;
using varse2e::StoreCheck;

namespace {

// Runs the tool's variable update and commit commands on temporary boards and checks the exit
// code, the printed text and the bytes left in the store. Each row of the table is one update run,
// handed as a whole to varse2e::RunScenario. The Commit tests drive their boards by hand, because
// a commit takes up what an earlier run on the same board left pending. Store checks name a path,
// whether the pending (true) or the committed (false) copy is meant, an offset and the expected
// bytes in hexadecimal.
class UpdateOne : public ::testing::TestWithParam<Scenario> {};
TEST_P(UpdateOne, Runs) { varse2e::RunScenario(GetParam()); }

// The rule record of OEMSkuRule: rule 28, three zero bytes, length 4.
const std::string kSkuRuleHeader = "1C00000000000004";

// Offsets into kRules follow from the rule number: a record is 8 bytes of header and 4 of value,
// so rule 28 starts at 28 * 12 = 336, rule 33 at 396 and rule 43 at 516. In RuleWord the text
// 00301000 becomes the bytes 00 10 30 00 in the pending copy, while the committed copy keeps 00 10
// 20 00. The lambda at the end turns the row's name into the test name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Vars, UpdateOne,
    ::testing::Values(
        // A 32-bit word given most significant byte first is stored
        // little-endian behind its rule header; nothing is committed.
        Scenario{"RuleWord", "", {"-U", "-N", "OEMSkuRule", "-V", "00301000"}, 0,
                 {"Some of the bits in \"OEMSkuRule\" are reserved.", kSuccess}, {}, {"nvar_attribute", "nvar_set"},
                 {"nvar_commit"},
                 {{kRules, true, 336, kSkuRuleHeader + "00103000"}, {kRules, false, 336, kSkuRuleHeader + "00102000"},
                  {kRules, true, 396, "2100000000000004" "00040020"}}},
        Scenario{"TagByItsAlias", "", {"-U", "-N", "OEM_TAG", "-V", "0x11223344"}, 0, {kSuccess}, {}, {}, {},
                 {{kRules, true, 516, "2B00000000000004" "44332211"}}},
        Scenario{"FuseNamedAsTheTableNamesIt", "", {"-U", "-N", "WIX", "-V", "0"}, 0, {kSuccess}, {}, {}, {},
                 {{"/fpf/orvane/FtpmEnabled", true, 0, "00"}, {"/fpf/orvane/FtpmEnabled", false, 0, "01"}}},
        // Names compare as written.
        Scenario{"FuseNamedInAnotherCase", "", {"-U", "-N", "wix", "-V", "0"}, 1,
                 {Error(347), "Invalid Manufacturing Line Configurable variable name \"wix\"."}, {}, {},
                 {"nvar_set"}},
        Scenario{"ProfileNamesThePolicy", "", {"-U", "-N", "KeelGate", "-V", "Profile 2 - VM"}, 0, {kSuccess}, {}, {},
                 {}, {{"/fpf/orvane/SbPolicies", true, 0, "0F01"}}},
        // A leading part of a profile name selects the profile.
        Scenario{"ProfileNamedInPart", "", {"-U", "-N", "KeelGate", "-V", "Profile 2"}, 0, {kSuccess}, {}, {}, {},
                 {{"/fpf/orvane/SbPolicies", true, 0, "0F01"}}},
        Scenario{"ProfileUnknown", "", {"-U", "-N", "KeelGate", "-V", "Profile 3"}, 1,
                 {"Could not update [KeelGate]..\n", "Invalid Policy Profile string input.\n", Error(540), kFailed},
                 {}, {}, {"nvar_set"}},
        Scenario{"NumberWhereATextIsWanted", "", {"-U", "-N", "KeelGate", "-V", "0x12"}, 1,
                 {"Could not update [KeelGate]..\n", "\"0x12\" is an invalid value for this CVAR. \n", Error(540),
                  kFailed},
                 {"Invalid Policy Profile"}, {}, {"nvar_set"}},
        Scenario{"PortConfigurationAccepted", "", {"-U", "-N", "EDP_PORT_CFG", "-V", "0xC"}, 0, {kSuccess}, {}, {},
                 {}, {{"/home/ruzo/hdcp_ports", true, 0, "0C"}}},
        Scenario{"PortConfigurationRefused", "", {"-U", "-N", "EDP_PORT_CFG", "-V", "7"}, 1,
                 {"Could not update [EDP_PORT_CFG]..\n", "7 is an invalid value for this CVAR. \n", Error(357),
                  kFailed},
                 {}, {}, {"nvar_set"}},
        Scenario{"ShortWord", "", {"-U", "-N", "OEMSkuRule", "-V", "0x1234"}, 1,
                 {"The value entered is too short.  It needs to be 4 bytes.\n", Error(356), kFailed}, {}, {},
                 {"nvar_set"}},
        Scenario{"LongerThanTheVariable", "", {"-U", "-N", "OEM_TAG", "-V", "1122334455"}, 1,
                 {Error(566), "Unexpected size found in the file \"OEM_TAG\". Expected: 0x4. Received: 0x5.", kFailed},
                 {}, {}, {"engine request"}},
        Scenario{"UnknownName", "", {"-U", "-N", "NoSuchCvar", "-V", "1"}, 1,
                 {Error(347), "Invalid Manufacturing Line Configurable variable name \"NoSuchCvar\".", kFailed},
                 {"too short"}, {}, {"engine request"}},
        Scenario{"ZeroId", "", {"-U", "-N", "ODM_ID", "-V", "0"}, 1, {Error(357)}, {}, {}, {"nvar_set"}},
        Scenario{"NoCoinCellWhenTheFuseSaysOtherwise", "", {"-U", "-N", "NCC", "-V", "0"}, 1, {Error(570)}, {}, {},
                 {"nvar_set"}},
        Scenario{"NoCoinCellFuseNotWritten", "engine.mgmt.absent = /fpf/orvane/NCC\n", {"-U", "-N", "NCC", "-V", "0"},
                 1, {Error(74)}, {}, {}, {"nvar_set"}},
        Scenario{"WriteOnceVariable", "engine.mgmt.absent = /home/policy/hci/sysintid3\n",
                 {"-U", "-N", "ReservedID", "-V", "0x11223344"}, 0,
                 {"NVAR's value can only be programmed into FW once", kSuccess}, {}, {}, {},
                 {{"/home/policy/hci/sysintid3", true, 0, "44332211"}}},
        Scenario{"EngineRefusesTheWrite", "fault.engine.result = nvar_set=10\n", {"-U", "-N", "QUIB", "-V", "1"}, 1,
                 {Error(516), kFailed}, {}, {}, {}, {{"/fpf/orvane/Quib", true, 0, ""}}},
        Scenario{"EngineLacksTheFile", "fault.engine.result = nvar_attribute=3\n", {"-U", "-N", "QUIB", "-V", "1"}, 1,
                 {Error(509), kFailed}, {}, {}, {"nvar_set"}},
        Scenario{"EmptyReplyToTheWrite", "fault.engine.short_reply = nvar_set:0\n", {"-U", "-N", "QUIB", "-V", "1"},
                 1, {Error(529), kFailed}},
        // The empty reply is reported and the write goes on.
        Scenario{"EmptyReplyToTheAttributeRequest", "fault.engine.short_reply = nvar_attribute:0\n",
                 {"-U", "-N", "QUIB", "-V", "1"}, 0, {Error(397), kSuccess}, {}, {"nvar_set"}}),
    [](const auto &param) { return std::string(param.param.name); });

// Each case takes two runs on one board: the update leaves a value pending, then -COMMIT must move
// it to the committed copy.
TEST(Commit, CommitsWhatIsPendingAndResetsWhenTheEngineAsks) {
  struct Case {
    const char *name;
    std::vector<std::string> update;
    std::string path;
    // The value's place in the file, past the 8 header bytes for a rule: 516 + 8 = 524. The fuse
    // file here has no such header, so its value is at 0.
    size_t offset;
    std::string committed;
    // True when the commit must end in a board reset; the success line of the operation is then
    // not asked for.
    bool reset;
    std::string commitIni = "";  // the board of the commit run
  } cases[] = {
      {"VariableFile", {"-U", "-N", "OEM_TAG", "-V", "0x11223344"}, kRules, 516 + 8, "44332211", false},
      {"Fuse", {"-U", "-N", "QUIB", "-V", "1"}, "/fpf/orvane/Quib", 0, "01", true},
      // The engine committed: a disconnect it then refuses changes nothing.
      {"FuseWithARefusedDisconnect", {"-U", "-N", "QUIB", "-V", "1"}, "/fpf/orvane/Quib", 0, "01", true,
       "fault.engine.result = disconnect=1\n"},
      // A reply that delivers no bytes is no failure.
      {"EmptyReply", {"-U", "-N", "OEM_TAG", "-V", "0x11223344"}, kRules, 516 + 8, "44332211", false,
       "fault.engine.short_reply = nvar_commit:0\n"},
  };
  for (const Case &c : cases) {
    e2e::TempBoard board;
    // A failed update leaves nothing to commit, so the assertion ends the whole test here, the
    // remaining cases included.
    ASSERT_EQ(board.Run(c.update).exitCode, 0) << c.name;
    // Written only now, so that the fault hits the commit and not the update before it. The
    // pending value is kept outside board.ini and survives the rewrite.
    e2e::WriteFile(board.BoardFile("board.ini"), c.commitIni);
    e2e::RunResult r = board.Run({"-COMMIT"});
    EXPECT_EQ(r.exitCode, 0) << c.name << r.out;
    varse2e::CheckOutput(r, {"Variables committed successfully.\n"}, {});
    std::string events = e2e::ReadFile(board.BoardFile("events.log"));
    EXPECT_NE(events.find("engine variables committed, 1 files"), std::string::npos) << events;
    // Compares both ways: a missing reset fails, and so does one that was not expected.
    EXPECT_EQ(events.find("reset cf9") != std::string::npos, c.reset) << c.name << events;
    if (!c.reset) varse2e::CheckOutput(r, {"\nCommit Operation: Successful \n"}, {});
    // The value must have arrived in the committed copy, and nothing may be left pending.
    varse2e::CheckStore(board, {{c.path, false, c.offset, c.committed}, {c.path, true, 0, ""}});
  }
}

// No update runs first, so a plain board has nothing to commit and gives 514. The other rows make
// the engine answer with a fault or not at all: result 10 becomes error 516, result 6 becomes 529,
// and silence becomes 41.
TEST(Commit, NothingPendingOrRefused) {
  struct Case {
    std::string boardIni;
    // The number in the expected error text; the process itself exits with 1 in each case.
    int code;
  } cases[] = {
      {"", 514},
      {"fault.engine.result = nvar_commit=10\n", 516},
      {"fault.engine.result = nvar_commit=6\n", 529},
      {"fault.engine.no_response_bit = nvar_commit\n", 41},
  };
  for (const Case &c : cases) {
    e2e::TempBoard board(c.boardIni);
    e2e::RunResult r = board.Run({"-COMMIT"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    varse2e::CheckOutput(r, {Error(c.code), "\nCommit Operation: Failed \n"}, {"committed successfully"});
  }
}

}  // namespace
