// The simulated board seen from outside: what it does before and around
// the tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(SimBoardRun, ValuesTheBoardCannotHoldAreRefusedWithTheirLine) {
  const std::string longVersion(5000, 'V');
  for (const std::string &ini : std::vector<std::string>{
           "smbios.bios_version = " + longVersion + "\n",
           "engine.mgmt.files = /home/policy/cfgmgr/cfg_rules@4294967295=00\n",
           "engine.mgmt.files = /fpf/orvane/Quib=01,/home/policy/cfgmgr/cfg_rules@529=00\n"}) {
    TempBoard board("# a comment\n" + ini);
    e2e::RunResult r = board.Run({"-B"});
    EXPECT_EQ(r.exitCode, 1) << ini.substr(0, 60);
    EXPECT_EQ(r.out, "") << ini.substr(0, 60);
    EXPECT_NE(r.err.find("board.ini"), std::string::npos) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find("2"), std::string::npos) << "names line 2: " << r.err.substr(0, 200);
    EXPECT_FALSE(e2e::FileExists(board.WorkFile("error.log"))) << "the tool never ran";
  }
  // Up to the end of the stored file an offset is still taken.
  TempBoard atEnd("engine.mgmt.files = /home/policy/cfgmgr/cfg_rules@528=00\n"
                  "smbios.bios_version = " + std::string(4096, 'V') + "\n");
  EXPECT_EQ(atEnd.Run({"-B"}).err, "");
}
