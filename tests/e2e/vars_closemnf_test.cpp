// -CLOSEMNF end to end, and what the engine refuses after the end of
// manufacturing.
#include <gtest/gtest.h>

#include <string>

#include "e2e/spi_e2e.h"
#include "e2e/vars_scenario.h"

using varse2e::Error;
using varse2e::kFailed;
using varse2e::kSuccess;
using varse2e::Scenario;

namespace {

// A platform that boots from another medium: only the bit is handled.
const std::string kOtherMedium = "engine.boot_medium = 1\n";
// Presets the end of manufacturing without running -CLOSEMNF. This string and kOtherMedium end in
// a newline because rows join them; without it two ini settings would run together on one line.
const std::string kAfterEom = "engine.mgmt.files = /home/mca/eom=01\nengine.mgmt.eom = 1\n";
const char *const kBitSet = "Setting the Varn Manufacturing Mode Done bit was successful.\n";
const char *const kBitWasSet = "The Varn Manufacturing Mode Done bit had already been set.  No updated needed.\n";

class CloseMnf : public ::testing::TestWithParam<Scenario> {};
TEST_P(CloseMnf, Runs) { varse2e::RunScenario(GetParam()); }

// The store proves the success: 01 among the committed bytes and no pending file, so the write was
// also committed. A refused write or a failed commit must leave out both the end-of-manufacturing
// request and the reset. A stored 01 counts as set and ends in success without a write or a reset,
// while 02 is an error. The event texts are searched separately, so a row does not check their
// order.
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

// Variable writes, fuse writes and the commit share error 516, and the refused fuse write must
// leave no pending file. The read row shows that the engine still answers and refuses the changes
// themselves.
INSTANTIATE_TEST_SUITE_P(
    Vars, AfterEom,
    ::testing::Values(
        Scenario{"VariableWrite", kAfterEom, {"-U", "-N", "OEM_TAG", "-V", "0x11223344"}, 1, {Error(516), kFailed}},
        Scenario{"FuseWrite", kAfterEom, {"-U", "-N", "QUIB", "-V", "1"}, 1, {Error(516), kFailed}, {}, {}, {},
                 {{"/fpf/orvane/Quib", true, 0, ""}}},
        Scenario{"Commit", kAfterEom, {"-COMMIT"}, 1, {Error(516), "\nCommit Operation: Failed \n"}},
        Scenario{"ReadsStillWork", kAfterEom, {"-R", "JovManufacturingModeDone"}, 0, {"Value: Yes / 01\n"}}),
    [](const auto &param) { return std::string(param.param.name); });

// All three runs use one board, whose state lasts from run to run. Unlike the rows above, which
// preset the end of manufacturing in the ini, this test reaches it through -CLOSEMNF itself.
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

// On a platform that boots from the SPI flash the descriptor's master words
// are locked too: the host and the engine words at the master base (0x80).
constexpr uint32_t kMasterBase = 0x80;

// Two digits per byte, high half first: 0x2A gives "2A". The loop variable is unsigned because a
// plain char from 0x80 up may be negative, and the shift would then give a negative index.
std::string Hex(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// A master word takes 4 bytes, so the default count covers 8 bytes, or 16 digits. The digits
// follow the order of the bytes in the flash, not the numeric value of the word; substr throws if
// the image is shorter than the base.
std::string Masters(const spie2e::Board &board, uint32_t count = 2) {
  return Hex(board.Flash().substr(kMasterBase, 4 * count));
}

TEST(CloseMnfSpi, LocksTheMastersVerifiesThemAndResets) {
  struct Case {
    const char *name;
    std::string ini;
    std::vector<std::string> args;
    uint32_t count;
    // Expected words in flash byte order, 8 digits per word, so the length must be 8 times count.
    // PDR turns the host's 00032000 into 00132001, adding 0x10 to the second byte and 0x01 to the
    // fourth. The spi_access setting changes the engine's word and leaves the host's alone.
    std::string masters;
    bool reset;
  } cases[] = {
      {"Default", "", {"-CLOSEMNF", "-Y"}, 2, "00032000" "00274002", true},
      {"PlatformDataRegion", "", {"-CLOSEMNF", "PDR", "NO", "-Y"}, 2, "00132001" "00274002", false},
      {"EngineWriteOverride", "engine.mgmt.files = /home/mca/spi_access=01\n", {"-CLOSEMNF", "NO", "-Y"}, 2,
       "00032000" "00376003", false},
      // Generation 17 takes its words from the table: PDR and EC choose row 4.
      {"Generation17", "engine.device_id = 0x319A\n", {"-CLOSEMNF", "PDR", "EC", "NO", "-Y"}, 5,
       "00132111" "00274002" "00000000" "00000000" "00030110", false},
  };
  for (const Case &c : cases) {
    spie2e::Board board(std::string(spie2e::kSmallBoard) + c.ini);
    e2e::RunResult r = board.Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.name << r.out;
    // The order is part of the check: the bit is reported before the region permissions.
    varse2e::CheckOutput(r, {kBitSet, "Region Access Permissions were set successfully.\n"}, {"Error"});
    EXPECT_EQ(Masters(board, c.count), c.masters) << c.name;
    EXPECT_EQ(board.Events().find("reset cf9") != std::string::npos, c.reset) << c.name << board.Events();
  }
}

// A stored 255 reads as set, but setting the bit does not stick: the close
// fails with that, and neither locks the masters nor resets.
TEST(CloseMnfSpi, AStoredValueOf255DoesNotStick) {
  // 255 is handled differently from 02, which ends with error 392 in the table above; here the run
  // reports the bit as set and then fails with error 360.
  spie2e::Board board(std::string(spie2e::kSmallBoard) + "engine.mgmt.files = /home/mca/eom=FF\n");
  std::string before = Masters(board);
  e2e::RunResult r = board.Run({"-CLOSEMNF", "-Y", "-VERBOSE"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  varse2e::CheckOutput(r, {"Unable to update Varn Manufacturing Mode Done in flash.\n", kBitWasSet, Error(360), kFailed},
                       {"Region Access Permissions"});
  EXPECT_EQ(Masters(board), before);
  EXPECT_EQ(board.Events().find("reset cf9"), std::string::npos) << board.Events();
}

TEST(CloseMnfSpi, SecondRunFindsEverythingSet) {
  spie2e::Board board;
  ASSERT_EQ(board.Run({"-CLOSEMNF", "NO", "-Y"}).exitCode, 0);
  e2e::RunResult r = board.Run({"-CLOSEMNF"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // This run has neither -Y nor an answer on stdin. With the masters already locked there is
  // nothing to confirm, so the question must not appear.
  varse2e::CheckOutput(r, {kBitWasSet, "Region Access Permissions were already set.  No update needed. \n", kSuccess},
                       {"<Y/N>"});
  EXPECT_EQ(board.LastCounts()["write"], 0u);
  EXPECT_EQ(board.Events().rfind("reset cf9"), std::string::npos);
}

// Only the master words are compared, so the test makes no statement on whether the bit was set
// before the question.
TEST(CloseMnfSpi, OperatorDeclinesTheLock) {
  spie2e::Board board;
  std::string before = Masters(board);
  e2e::RunResult r = board.Run({"-CLOSEMNF"}, "n\n");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  varse2e::CheckOutput(r,
                       {"Are you sure you want to lock the flash regions? <Y/N> :",
                        "\nThe user declined to set the Region Access Permissions!\n\n", Error(392), kFailed},
                       {});
  EXPECT_EQ(Masters(board), before);
}

TEST(CloseMnfSpi, DescriptorThatCannotBeTrusted) {
  struct Case {
    const char *name;
    uint32_t offset;
    // The rows give the length explicitly because the bytes may contain zeros: built from the
    // pointer alone, the first one would stop after FF 7F.
    std::string bytes;
  } cases[] = {
      // The engine region's word says the region is absent.
      {"EngineRegionMissing", 0x48, std::string("\xFF\x7F\x00\x00", 4)},
      // A master base that points past the descriptor copy.
      {"MasterBaseOutside", 0x18, std::string("\xFF", 1)},
  };
  for (const Case &c : cases) {
    spie2e::Board board;
    std::string image = board.Flash();
    // Replaces as many bytes as it inserts, so the image keeps its size and nothing behind the
    // change shifts.
    image.replace(c.offset, c.bytes.size(), c.bytes);
    board.SetFlash(image);
    e2e::RunResult r = board.Run({"-CLOSEMNF", "-Y"});
    EXPECT_EQ(r.exitCode, 1) << c.name << r.out;
    varse2e::CheckOutput(r, {"\nSetting the Regional Access permissions failed.\n\n", Error(392), kFailed}, {});
    EXPECT_EQ(board.LastCounts()["write"], 0u) << c.name;
    // The image already holds the changed bytes, so equality means that the run neither locked nor
    // repaired anything.
    EXPECT_EQ(board.Flash(), image) << c.name;
  }
}

}  // namespace
