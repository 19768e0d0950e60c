// The modules' waits run on the virtual clock: long time-outs cost no CPU,
// and a model's busy times end at their virtual moment within them.
#include <gtest/gtest.h>
#include <time.h>

#include "adapter_fixture.h"
#include "platform/sim/nic/model.h"
#include "src/efi/zylos.h"

namespace {

double CpuMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

TEST(TestbedTime, ASixtySecondWaitIsVirtual) {
  adaptertest::Board board;
  sim::nic::Function *f = sim::nic::FunctionOf(0);
  ASSERT_NE(f, nullptr);
  // A reply that arrives 30 s into the wait, at its own time.
  uint64_t start = sim::NowNanoseconds();
  uint64_t firedAt = 0;
  f->After(30'000'000'000ull, [&] { firedAt = sim::NowNanoseconds(); });
  uint64_t ticks = ZylReadTimeStampCounter();
  double cpu = CpuMilliseconds();
  ZylDelayMilliseconds(60'000);
  cpu = CpuMilliseconds() - cpu;
  EXPECT_LT(cpu, 50.0);
  EXPECT_GE(sim::NowNanoseconds() - start, 60'000'000'000ull);
  EXPECT_EQ(firedAt - start, 30'000'000'000ull);
  EXPECT_GE(ZylReadTimeStampCounter() - ticks, 60'000'000ull * sim::TimeStampTicksPerMicrosecond())
      << "the time-stamp counter runs on the same clock";
}

TEST(TestbedTime, ManyShortWaitsAddUp) {
  adaptertest::Board board;
  uint64_t start = sim::NowNanoseconds();
  double cpu = CpuMilliseconds();
  for (int i = 0; i < 100'000; ++i) ZylDelayMicroseconds(100);  // 10 s of polls
  EXPECT_LT(CpuMilliseconds() - cpu, 500.0);
  EXPECT_EQ(sim::NowNanoseconds() - start, 10'000'000'000ull);
}

}  // namespace
