// Every unit test fails on a software fault the board noted and the test did
// not claim (sim::TakeSoftwareFaults): DMA memory given back under an
// enabled unit, a register access past its set. Real hardware shows neither
// at once, so only the board can catch them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
