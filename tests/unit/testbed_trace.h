// Golden traces of register accesses in tests: record on a model function,
// then EXPECT_TRUE(SameTrace(expected, actual)) prints where they part.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/nic/model.h"

namespace testbed {

using sim::nic::Traced;

// Entry builders that read like the trace: W(0x10, 0x1) is a 32-bit write.
inline Traced W(uint32_t offset, uint64_t value, int width = 4) { return Traced{offset, width, value, true}; }
inline Traced R(uint32_t offset, uint64_t value, int width = 4) { return Traced{offset, width, value, false}; }

// With the function, the listing names its declared registers.
inline ::testing::AssertionResult SameTrace(const std::vector<Traced> &expected, const std::vector<Traced> &actual,
                                            const sim::nic::Function *names = nullptr) {
  std::string diff = sim::nic::TraceDiff(expected, actual, names);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diff;
}

// Only the writes of a trace: most golden traces are write sequences, and
// the reads between them are polls whose count is not the point.
inline std::vector<Traced> Writes(const std::vector<Traced> &trace) {
  std::vector<Traced> out;
  for (const Traced &t : trace)
    if (t.write) out.push_back(t);
  return out;
}

}  // namespace testbed
