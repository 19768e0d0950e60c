// The fixed client's commands that the flash path uses: image preparation,
// data clear and the boot medium, against the simulated engine.
#include "engine_fixture.h"
#include "tool/engine/commands.h"
#include "tool/state.h"

namespace {

using enginetest::EngineTest;
using sim::engine::kFixed;

class FixedClientTest : public EngineTest {};

TEST_F(FixedClientTest, PreparationAnswersItsStatesInTurn) {
  settings.prepareFlags = {0, 1, 2};
  Start();
  for (uint8_t expected : {0, 1, 2, 2}) {
    uint8_t flags = 0xEE;
    EXPECT_EQ(PrepareFrulo(&flags), 0);
    EXPECT_EQ(flags, expected);
  }
  EXPECT_EQ(Fw().Requests("prepare"), 4u);
  Fw().Finish();
  EXPECT_TRUE(Fw().Violations().empty());
}

TEST_F(FixedClientTest, PreparationAndDataClearResults) {
  struct Case {
    const char *what;
    void (*apply)(sim::engine::Settings &);
    int32_t prepare;
    int flags;  // -1: not written
    int32_t clear;
  } cases[] = {
      {"engine result", [](auto &s) { s.prepareResult = 137; s.dataClearResult = 5; }, 137, 2, 5},
      // The missing flags byte reads as zero: preparation not started.
      {"short replies",
       [](auto &s) {
         s.prepareResult = 137;
         s.prepareFlags = {2};
         s.faults.shortReply["prepare"] = 4;
         s.faults.shortReply["data_clear"] = 2;
       },
       137, 0, kVoskEngineComm},
      // The response bit is not looked at: the result byte is passed up.
      {"no response bit",
       [](auto &s) {
         s.prepareResult = 137;
         s.dataClearResult = 5;
         s.faults.noResponseBit = {"prepare", "data_clear"};
       },
       137, 2, 5},
      {"unanswered", [](auto &s) { s.faults.noAnswer = {"prepare", "data_clear"}; }, kVoskEngineComm, -1,
       kVoskEngineComm},
      {"client missing", [](auto &s) { s.faults.absent = {kFixed}; }, kVoskEngineUnreachable, -1,
       kVoskEngineUnreachable},
  };
  for (const Case &c : cases) {
    settings = sim::engine::Settings{};
    c.apply(settings);
    Start();
    uint8_t flags = 0xEE;
    EXPECT_EQ(PrepareFrulo(&flags), c.prepare) << c.what;
    EXPECT_EQ(flags, c.flags < 0 ? 0xEE : c.flags) << c.what;
    EXPECT_EQ(SendDataClear(), c.clear) << c.what;
  }
}

TEST_F(FixedClientTest, BootMediumOfAnUnsecuredEngineIsNotAsked) {
  settings.bootMedium = 1;
  Start();
  uint8_t medium = 0xFF;
  JovUnsecuredMode = 1;
  EXPECT_EQ(GetBootMedia(&medium), 0);
  EXPECT_EQ(medium, kBootMediumSpi);
  EXPECT_EQ(Fw().Requests("boot_medium"), 0u);
  JovUnsecuredMode = 0;
  EXPECT_EQ(GetBootMedia(&medium), 0);
  EXPECT_EQ(medium, 1);
  int32_t spi = -1;
  EXPECT_EQ(IsSpiBootMedia(&spi), 0);
  EXPECT_EQ(spi, 0);
}

}  // namespace
