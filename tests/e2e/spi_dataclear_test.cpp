// The data clear before a flash change, and -DATACLEAR, on the simulated
// board: the engine's image preparation and clear requests, or on an
// unsecured engine the start of the device expansion region.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/spi_e2e.h"

namespace {

using spie2e::Board;
using spie2e::Error;
using spie2e::kFailed;
using spie2e::kSmallBoard;
using spie2e::kSuccess;

struct Case {
  const char *name;
  std::string ini;
  int exitCode;
  std::vector<std::string> out;
  int prepareRequests;  // -1: not counted
  bool cleared;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class DataClear : public ::testing::TestWithParam<Case> {};

TEST_P(DataClear, Runs) {
  const Case &c = GetParam();
  Board board(kSmallBoard + c.ini);
  e2e::RunResult r = board.Run({"-DATACLEAR"});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
  size_t at = 0;
  for (const std::string &text : c.out) {
    size_t found = r.out.find(text, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n--- output:\n" << r.out;
    if (found != std::string::npos) at = found + text.size();
  }
  std::string events = board.Events();
  if (c.prepareRequests >= 0) {
    EXPECT_EQ(e2e::CountOf(events, "engine request fixed prepare"), c.prepareRequests);
  }
  EXPECT_EQ(e2e::CountOf(events, "engine data cleared"), c.cleared ? 1 : 0) << events;
}

INSTANTIATE_TEST_SUITE_P(
    Spi, DataClear,
    ::testing::Values(Case{"PreparedAtOnce", "", 0, {kSuccess}, 1, true},
                      Case{"PreparedAfterTwoPolls", "engine.prepare_flags = 1,1,2\n", 0, {kSuccess}, 3, true},
                      // About a second apart for 30 s, then the clear is sent anyway.
                      Case{"StillInProgressAtTheTimeLimit", "engine.prepare_flags = 1\n", 0, {kSuccess}, -1, true},
                      Case{"NeverStarted", "engine.prepare_flags = 0\n", 1, {Error(555), kFailed}, -1, false},
                      Case{"PreparationRefused", "engine.prepare_result = 137\n", 1, {Error(559), kFailed}, 1, false},
                      Case{"ClearRefused", "engine.data_clear_result = 5\n", 1, {Error(558), kFailed}, 1, false}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

TEST(DataClearRuns, ThePreparationIsPolledForThirtySeconds) {
  Board board(std::string(kSmallBoard) + "engine.prepare_flags = 1\n");
  ASSERT_EQ(board.Run({"-DATACLEAR"}).exitCode, 0);
  int requests = e2e::CountOf(board.Events(), "engine request fixed prepare");
  EXPECT_GE(requests, 30);
  EXPECT_LE(requests, 31);
}

// An engine unsecured by jumper (FWSTS1 mode 4) has the tool clear the
// first 4 bytes of the device expansion region instead.
const char *kUnsecured = "engine.fwsts1 = 0x00040245\n";

TEST(DataClearRuns, AnUnsecuredEngineHasTheDeviceExpansionRegionCleared) {
  // The region sits just below the BIOS region at 0x70000.
  Board board(std::string(kSmallBoard) + kUnsecured + "flash.devexp_size = 0x10000\n");
  board.PutFile("data.bin", spie2e::Fill(0x20, 5));
  ASSERT_EQ(board.Run({"-F", "data.bin", "-ADDRESS", "0x60000", "-Y"}).exitCode, 0);
  std::string before = board.Flash();

  e2e::RunResult r = board.Run({"-DATACLEAR"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string after = board.Flash();
  std::string expected = before;
  expected.replace(0x60000, 4, std::string(4, '\xFF'));
  EXPECT_TRUE(after == expected) << "only the first 4 bytes of the region are erased";
  EXPECT_EQ(board.Events().find("engine request fixed prepare"), std::string::npos);
}

TEST(DataClearRuns, AnUnsecuredEngineWithoutDeviceExpansionRegion) {
  Board board(std::string(kSmallBoard) + kUnsecured);
  e2e::RunResult r = board.Run({"-DATACLEAR", "-VERBOSE"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("DEVICE EXPANSION Region does not exist.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Device expansion region not found "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(Error(329)), std::string::npos) << r.out;
}

// The engine's own result byte is passed up as the status, and some of the
// texts of such codes name a file or a value the run does not have: the
// closing message leaves those conversions out.
TEST(DataClearRuns, AnEngineResultWhoseTextTakesArgumentsIsShownWithout) {
  const struct {
    int result;
    const char *text;
  } cases[] = {
      {10, "Error occurred while reading the file \"\""},
      {7, "The function \"GetSystemFirmwareTable\" failed with Windows Error Code:  \n"},
      {116, "Unsupported Varn Firmware Version ... "},
      {91, " actual value is - .\n"},
  };
  for (const auto &c : cases) {
    Board board(std::string(kSmallBoard) + "engine.prepare_result = " + std::to_string(c.result) + "\n");
    e2e::RunResult r = board.Run({"-DATACLEAR"});
    EXPECT_EQ(r.exitCode, 1) << c.result;
    EXPECT_NE(r.out.find(Error(c.result) + c.text + kFailed), std::string::npos) << c.result << "\n" << r.out;
    EXPECT_EQ(r.out.find('%'), std::string::npos) << c.result << "\n" << r.out;
  }
}

}  // namespace
