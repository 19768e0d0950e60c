// -CLOSEMNF end to end, and what the engine refuses after the end of
// manufacturing.
#include <gtest/gtest.h>

#include "e2e/vars_scenario.h"

using varse2e::Error;
using varse2e::kFailed;
using varse2e::kSuccess;
using varse2e::Scenario;

namespace {

// A platform that boots from another medium: only the bit is handled.
const std::string kOtherMedium = "engine.boot_medium = 1\n";
const std::string kAfterEom = "engine.mgmt.files = /home/mca/eom=01\nengine.mgmt.eom = 1\n";
const char *const kBitSet = "Setting the Varn Manufacturing Mode Done bit was successful.\n";
const char *const kBitWasSet = "The Varn Manufacturing Mode Done bit had already been set.  No updated needed.\n";

class CloseMnf : public ::testing::TestWithParam<Scenario> {};
TEST_P(CloseMnf, Runs) { varse2e::RunScenario(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Vars, CloseMnf,
    ::testing::Values(
        Scenario{"SetsTheBitAndResets", kOtherMedium, {"-CLOSEMNF"}, 0, {kBitSet}, {"Vexa Operation"},
                 {"engine variable /home/mca/eom written at 0, 1 bytes", "engine end of manufacturing",
                  "reset cf9 hard"},
                 {}, {{"/home/mca/eom", false, 0, "01"}, {"/home/mca/eom", true, 0, ""}}},
        Scenario{"NoResetWithNo", kOtherMedium, {"-CLOSEMNF", "NO", "-VERBOSE"}, 0,
                 {kBitSet, "No reset was done, but is needed.\n", kSuccess}, {}, {"engine end of manufacturing"},
                 {"reset cf9"}},
        Scenario{"BitAlreadySet", kOtherMedium + kAfterEom, {"-CLOSEMNF"}, 0, {kBitWasSet, kSuccess}, {}, {},
                 {"nvar_set", "reset cf9"}},
        Scenario{"StoredValueOfTwoIsInvalid", kOtherMedium + "engine.mgmt.files = /home/mca/eom=02\n",
                 {"-CLOSEMNF"}, 1, {"\nUnable to read Varn Manufacturing Mode Done Bit.\n", Error(392), kFailed}, {},
                 {}, {"nvar_set", "reset cf9"}},
        Scenario{"EngineRefusesTheWrite", kOtherMedium + "fault.engine.result = nvar_set=10\n", {"-CLOSEMNF"}, 1,
                 {"\nThe Varn Manufacturing Mode Done Bit was not set successfully.\n\n", Error(392), kFailed}, {}, {},
                 {"reset cf9", "end of manufacturing"}},
        Scenario{"CommitFails", kOtherMedium + "fault.engine.result = nvar_commit=6\n", {"-CLOSEMNF"}, 1,
                 {Error(392)}, {}, {}, {"reset cf9", "end of manufacturing"}},
        Scenario{"EngineNotFunctional", kOtherMedium + "engine.fwsts1 = 0x00020245\n", {"-CLOSEMNF"}, 1,
                 {"The Varn is not in a functional state.  Cannot execute Close Manufacturing.\n"}, {}, {},
                 {"nvar_"}}),
    [](const auto &param) { return std::string(param.param.name); });

class AfterEom : public ::testing::TestWithParam<Scenario> {};
TEST_P(AfterEom, Runs) { varse2e::RunScenario(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Vars, AfterEom,
    ::testing::Values(
        Scenario{"VariableWrite", kAfterEom, {"-U", "-N", "OEM_TAG", "-V", "0x11223344"}, 1, {Error(516), kFailed}},
        Scenario{"FuseWrite", kAfterEom, {"-U", "-N", "QUIB", "-V", "1"}, 1, {Error(516), kFailed}, {}, {}, {},
                 {{"/fpf/orvane/Quib", true, 0, ""}}},
        Scenario{"Commit", kAfterEom, {"-COMMIT"}, 1, {Error(516), "\nCommit Operation: Failed \n"}},
        Scenario{"ReadsStillWork", kAfterEom, {"-R", "JovManufacturingModeDone"}, 0, {"Value: Yes / 01\n"}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(CloseMnfThenWrite, TheEngineRefusesWhatCloseManufacturingLocked) {
  e2e::TempBoard board(kOtherMedium);
  ASSERT_EQ(board.Run({"-CLOSEMNF", "NO"}).exitCode, 0);
  e2e::RunResult again = board.Run({"-CLOSEMNF"});
  EXPECT_EQ(again.exitCode, 0) << again.out;
  varse2e::CheckOutput(again, {kBitWasSet}, {});
  e2e::RunResult write = board.Run({"-U", "-N", "LED", "-V", "1"});
  EXPECT_EQ(write.exitCode, 1);
  varse2e::CheckOutput(write, {Error(516)}, {});
}

}  // namespace
