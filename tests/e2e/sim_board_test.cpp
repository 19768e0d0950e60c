// The simulated board seen from outside: what it does before and around
// the tool.
#include <gtest/gtest.h>

#include "e2e/harness.h"

using e2e::ReadFile;
using e2e::TempBoard;

TEST(SimBoardRun, FirmwareOlderThan110IsRefusedBeforeTheTool) {
  TempBoard board("uefi.revision = 0x00010009\n");
  e2e::RunResult r = board.Run({"-VER"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "This application requires UEFI firmware of revision 1.10 or later.\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(e2e::FileExists(board.WorkFile("error.log")));  // the tool never ran
  EXPECT_TRUE(e2e::FileExists(board.BoardFile("state.ini")));
}

TEST(SimBoardRun, StdoutIsTheToolsAlone) {
  TempBoard board;
  e2e::RunResult r = board.Run({"-VER"});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Version"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "colours off a terminal";
}
