// Port statistics: counters are readings less the base taken at the last
// clear; the hardware is never written.
#include "forty_fixture.h"

namespace {

using fortytest::Forty;

TEST_F(Forty, StatisticsCountFromTheLastClear) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  Fn().Poke(0x3005A0, 0x10);      // counter 1, low half
  Fn().Poke(0x3005A4, 0x2);       // and high half
  Fn().Poke(0x300380 + 32, 40);   // counter 58
  ASSERT_EQ(ZylClearStatistics(adapter), 0u);
  uint64_t counters[83];
  ASSERT_EQ(ZylGetStatistics(adapter, counters, sizeof counters), 0u);
  for (uint64_t c : counters) EXPECT_EQ(c, 0u);

  Fn().Poke(0x3005A0, 0x15);
  Fn().Poke(0x300380 + 32, 47);
  ASSERT_EQ(ZylGetStatistics(adapter, counters, sizeof counters), 0u);
  EXPECT_EQ(counters[1], 5u);
  EXPECT_EQ(counters[58], 7u);
  EXPECT_EQ(ZylGetStatistics(adapter, counters, 663), fortytest::Status(2)) << "Not enough space";

  // The transmit counter accumulates its readings.
  uint32_t before = ZylReadStatisticsCounters(adapter);
  Fn().Poke(0x300080, 5);
  uint32_t once = ZylReadStatisticsCounters(adapter);
  Fn().Poke(0x300080, 7);
  EXPECT_EQ(ZylReadStatisticsCounters(adapter), once + 7);
  EXPECT_EQ(once, before + 5);
}

}  // namespace
