// The harness's own check: a board whose events.log holds a software fault
// the test did not claim fails that test, and a claimed one does not.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace {

TEST(TempBoardFaults, ALineLeftUnclaimedFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        e2e::TempBoard board;
        e2e::WriteFile(board.BoardFile("events.log"),
                       "software fault: nic.9 instrument: a line the test claims\n"
                       "software fault: nic.9 instrument: a line nobody claims\n");
        EXPECT_EQ(board.ClaimSoftwareFaults("the test claims").size(), 1u);
      },
      "the board saw software fault: nic.9 instrument: a line nobody claims");
}

}  // namespace
