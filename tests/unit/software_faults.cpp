// Every unit test fails on a software fault the board noted and the test did
// not claim (sim::TakeSoftwareFaults): DMA memory given back under an
// enabled unit, a register access past its set. Real hardware shows neither
// at once, so only the board can catch them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "platform/sim/board.h"

namespace {

class SoftwareFaults : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo &) override { sim::TakeSoftwareFaults(); }
  // Called while the test is still the current one, ahead of the printer
  // (end events go to the listeners in reverse order): the failure counts
  // for this test.
  void OnTestEnd(const testing::TestInfo &) override {
    for (const std::string &fault : sim::TakeSoftwareFaults()) ADD_FAILURE() << "the board saw " << fault;
  }
};

const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SoftwareFaults);
  return true;
}();

// Run only by the test below, in a process of its own: it leaves a noted
// fault unclaimed and claims another.
TEST(SoftwareFaultsListener, DISABLED_LeavesALineUnclaimed) {
  paltest::Board board;
  board.PowerOn("");
  sim::NoteSoftwareFault("nic.9 instrument: a line the test claims");
  sim::NoteSoftwareFault("nic.9 instrument: a line nobody claims");
  EXPECT_EQ(sim::ClaimSoftwareFaults("the test claims").size(), 1u);
}

// The listener fails a test that leaves a noted fault unclaimed, and names
// only that line.
TEST(SoftwareFaultsListener, ATestThatLeavesALineUnclaimedFails) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = 0;
  std::string command = std::string("env -u GTEST_OUTPUT -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX '") + self +
                        "' --gtest_also_run_disabled_tests "
                        "--gtest_filter=SoftwareFaultsListener.DISABLED_LeavesALineUnclaimed 2>&1";
  FILE *child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string out;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, child)) > 0;) out.append(chunk, n);
  int status = pclose(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  EXPECT_NE(out.find("the board saw nic.9 instrument: a line nobody claims"), std::string::npos) << out;
  EXPECT_EQ(out.find("the board saw nic.9 instrument: a line the test claims"), std::string::npos) << out;
  EXPECT_NE(out.find("[  FAILED  ] SoftwareFaultsListener.DISABLED_LeavesALineUnclaimed"), std::string::npos) << out;
}

}  // namespace
