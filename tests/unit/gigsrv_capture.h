// The shared code's messages (debug mask 0x40) while `run` runs.
#pragma once

#include <functional>
#include <string>

#include "gig_fixture.h"

namespace gigtest {

inline std::string Messages(const std::function<void()> &run) {
  ZylSetDebugMask(0x40);
  EXPECT_EQ(ZylOpenDebugLogFile("messages.log"), 0u);
  run();
  ZylCloseDebugLogFile();
  ZylSetDebugMask(0);
  return paltest::ReadText("messages.log");
}

}  // namespace gigtest
