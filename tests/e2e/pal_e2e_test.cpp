// The platform access layer seen from outside: the debug log that the
// ZUPT_DEBUG_LOG environment variable switches on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "e2e/harness.h"

using e2e::FileExists;
using e2e::ReadFile;
using e2e::TempBoard;

namespace {

const char kOpening[] = "-------------Opening debuglog file-------------\n";
const char kClosing[] = "-------------Closing debuglog file-------------\n";

struct EnvCase {
  const char *value;
  bool logged;
};

TEST(PalDebugLog, EnvironmentVariableSwitchesTheDefaultLogOn) {
  const EnvCase cases[] = {{"0x00400000", true}, {"0X0000001z", true}, {"0x400000", false}, {"0x0000000G", false}};
  for (const EnvCase &c : cases) {
    TempBoard board;
    setenv("ZUPT_DEBUG_LOG", c.value, 1);
    e2e::RunResult r = board.Run({"-VER"});
    unsetenv("ZUPT_DEBUG_LOG");
    EXPECT_EQ(r.exitCode, 0) << c.value << r.out << r.err;
    // The layer's console sink shows nothing, not even the refusal.
    EXPECT_EQ(r.out.find("Env. variable"), std::string::npos) << c.value;
    std::string log = board.WorkFile("ZUPTSDK.LOG");
    EXPECT_EQ(FileExists(log), c.logged) << c.value;
    if (c.logged) {
      EXPECT_EQ(ReadFile(log), std::string(kOpening) + kClosing) << c.value;
    }
  }
}

TEST(PalDebugLog, LogIsAppendedRunAfterRun) {
  TempBoard board;
  setenv("ZUPT_DEBUG_LOG", "0x00000001", 1);
  board.Run({"-VER"});
  board.Run({"-VER"});
  unsetenv("ZUPT_DEBUG_LOG");
  std::string once = std::string(kOpening) + kClosing;
  EXPECT_EQ(ReadFile(board.WorkFile("ZUPTSDK.LOG")), once + once);
}

}  // namespace
