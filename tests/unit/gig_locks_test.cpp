// The locks the gigabit controller shares with its firmware and other
// drivers, against the model: the software semaphore's two bits, the
// chipset LAN's software flag, and the automatic NVM read after reset.
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

TEST(GigSemaphore, TakeAndGiveBack) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  a.hw()->nvm.word_size = 64;
  ASSERT_EQ(quon_get_hw_semaphore_generic(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(gb::kSwsm) & (gb::kSwsmSmbi | gb::kSwsmSwesmbi), gb::kSwsmSmbi | gb::kSwsmSwesmbi);
  // Held, it cannot be taken a second time.
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_get_hw_semaphore_generic(a.hw()), QUON_ERR_NVM);
  EXPECT_GE(gigtest::NowUs() - start, 65u * 50) << "65 polls 50 us apart for a 64-word NVM";
  quon_put_hw_semaphore_generic(a.hw());
  EXPECT_EQ(a.f().Peek(gb::kSwsm), 0u);
  EXPECT_EQ(quon_get_hw_semaphore_generic(a.hw()), QUON_SUCCESS);
}

TEST(GigSemaphore, AFailedClaimLeavesBothBitsClear) {
  // The firmware holds a shared resource: software's claim never sticks.
  Adapter a("gigabit.fw_sync = 1\n");
  ASSERT_EQ(a.status(), 0u);
  a.hw()->nvm.word_size = 64;
  EXPECT_EQ(quon_get_hw_semaphore_generic(a.hw()), QUON_ERR_NVM);
  EXPECT_EQ(a.f().Peek(gb::kSwsm) & (gb::kSwsmSmbi | gb::kSwsmSwesmbi), 0u);
}

TEST(GigSemaphore, AnotherDriverHoldingItIsWaitedForWithABound) {
  Adapter a("fault.gigabit.smbi_held = true\n");
  ASSERT_EQ(a.status(), 0u);
  a.hw()->nvm.word_size = 0;  // before the NVM is known: one poll
  a.f().StartRecording();
  EXPECT_EQ(quon_get_hw_semaphore_generic(a.hw()), QUON_ERR_NVM);
  EXPECT_TRUE(testbed::SameTrace({testbed::R(gb::kSwsm, gb::kSwsmSmbi)}, a.f().StopRecording()));
}

TEST(GigSoftwareFlag, TakenWhenFreeAndIgnoredWhenHeldTooLong) {
  {
    Adapter a;
    ASSERT_EQ(a.status(), 0u);
    EXPECT_EQ(quon_acquire_swflag_pelk8lan_zupt(a.hw()), QUON_SUCCESS);
    EXPECT_NE(a.f().Peek(gb::kExtcnfCtrl) & gb::kExtcnfSwFlag, 0u);
    EXPECT_EQ(quon_release_swflag_pelk8lan_zupt(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(a.f().Peek(gb::kExtcnfCtrl) & gb::kExtcnfSwFlag, 0u);
  }
  Adapter a("fault.gigabit.swflag_held = true\n");
  ASSERT_EQ(a.status(), 0u);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_acquire_swflag_pelk8lan_zupt(a.hw()), QUON_SUCCESS);
  uint64_t waited = gigtest::NowUs() - start;
  EXPECT_GE(waited, 100'000u);
  EXPECT_LT(waited, 150'000u);
  EXPECT_NE(a.f().Peek(gb::kExtcnfCtrl) & gb::kExtcnfSwFlag, 0u) << "still the other agent's";
}

TEST(GigAutoRead, DoneAfterPowerOn) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  EXPECT_EQ(quon_get_auto_rd_done_generic(a.hw()), QUON_SUCCESS);
  a.f().ClearBits(gb::kEecd, gb::kEecdAutoReadDone);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_get_auto_rd_done_generic(a.hw()), QUON_ERR_RESET);
  EXPECT_GE(gigtest::NowUs() - start, 10'000u);
}

}  // namespace
