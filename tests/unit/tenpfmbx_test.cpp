// The physical function's virtual-function count, its mailbox slots and
// interrupt throttling, on the 10-gigabit models.
#include <gtest/gtest.h>

#include <vector>

#include "ten_fixture.h"

namespace {

using tentest::kGenerations;

struct Message {
  uint16_t vf, length;
  uint32_t words[16];
};

class TenPfMailbox : public tentest::Board {
 protected:
  TenPfMailbox() : Board("nic.1.sriov = 40 10ed\n") {}
  sim::nic::Function &F() { return Model(kGenerations[1]); }
};

TEST_F(TenPfMailbox, CountsTheVirtualFunctionsTheCapabilityOffers) {
  EXPECT_EQ(ZylGetNumOfSupportedVfs(Open(kGenerations[1])), 0x40u);
  EXPECT_EQ(ZylGetNumOfSupportedVfs(Open(kGenerations[0])), 0u);  // no capability on this one
  EXPECT_EQ(ZylGetNumOfSupportedVfs(Open(kGenerations[2])), 64u);  // the generation's own capability
}

TEST_F(TenPfMailbox, WritesAndReadsEachVirtualFunctionsMailbox) {
  ZYL_ADAPTER *a = Open(kGenerations[1]);
  Message out = {3, 2, {0x11, 0x22}};
  ASSERT_EQ(ZylWriteMailbox(a, &out), 0u);
  auto &posted = sim::nic::tengig::StateOf(F()).toVf[3];
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0][0], 0x11u);
  EXPECT_EQ(posted[0][1], 0x22u);

  // Virtual functions 3 and 18: each waits for its own request bit.
  for (uint16_t vf : {3, 18}) {
    sim::nic::tengig::PostFromVf(F(), vf, {0xA0u + vf, 0xB0});
    Message in = {vf, 2, {}};
    ASSERT_EQ(ZylReadMailbox(a, &in), 0u) << vf;
    EXPECT_EQ(in.words[0], 0xA0u + vf);
    EXPECT_EQ(in.words[1], 0xB0u);
  }
  // Nothing posted: about five seconds, then a time-out.
  Message none = {5, 1, {}};
  uint64_t start = F().NowNs();
  EXPECT_EQ(ZylReadMailbox(a, &none), 0xC86A0004u);
  EXPECT_GE(F().NowNs() - start, 5'000'000'000u);
}

// A message is read once: the read takes the function's request up, so
// the next read waits for a new message and, with none posted, times out
// instead of answering with the old words.
TEST_F(TenPfMailbox, EachMessageIsReadOnce) {
  ZYL_ADAPTER *a = Open(kGenerations[1]);
  for (uint16_t vf : {3, 18}) {
    sim::nic::tengig::PostFromVf(F(), vf, {0xC0u + vf});
    Message in = {vf, 1, {}};
    ASSERT_EQ(ZylReadMailbox(a, &in), 0u) << vf;
    EXPECT_EQ(in.words[0], 0xC0u + vf);
    EXPECT_EQ(ZylReadMailbox(a, &in), 0xC86A0004u) << vf;
    sim::nic::tengig::PostFromVf(F(), vf, {0xD0u + vf});
    ASSERT_EQ(ZylReadMailbox(a, &in), 0u) << vf;
    EXPECT_EQ(in.words[0], 0xD0u + vf);
  }
}

// The per-function registers end with VF 63: VF 64 would reach 0x4C00 and
// 0x14000, which belong to other blocks.
TEST_F(TenPfMailbox, AFunctionPastTheBanksIsRefusedUntouched) {
  ZYL_ADAPTER *a = Open(kGenerations[1]);
  for (uint16_t vf : {64, 65, 0xFFFF}) {
    Message m = {vf, 2, {0x11, 0x22}};
    F().StartRecording();
    uint64_t start = F().NowNs();
    EXPECT_EQ(ZylWriteMailbox(a, &m), 1u) << vf;
    EXPECT_EQ(ZylReadMailbox(a, &m), 1u) << vf;
    EXPECT_TRUE(testbed::Writes(F().StopRecording()).empty()) << vf;
    EXPECT_LT(F().NowNs() - start, 1'000'000u) << vf;
  }
  Message last = {63, 1, {0x33}};
  EXPECT_EQ(ZylWriteMailbox(a, &last), 0u);
}

TEST_F(TenPfMailbox, ThrottleRegistersByVector) {
  ZYL_ADAPTER *a = Open(kGenerations[1]);
  ASSERT_EQ(ZylSetInterruptThrottleRate(a, 2, 100), 0u);
  EXPECT_EQ(F().Peek(0x828), 100u << 3);
  ASSERT_EQ(ZylSetInterruptThrottleRate(a, 24, 0x3FFF), 0u);
  EXPECT_EQ(F().Peek(0x12300), (0x3FFFu << 3) & 0xFFFF0FF8);
  EXPECT_EQ(ZylSetInterruptThrottleRate(a, 128, 1), kZylInvalidParameter);
}

}  // namespace
