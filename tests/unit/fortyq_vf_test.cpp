// The virtual-function table: a VF handle made from the PF and its admin
// queue run through the PF's register window (no slot reaches it).
#include "adapters/fortygig/yolv_vf.h"
#include "forty_fixture.h"
#include "testbed_trace.h"

namespace {

using fortytest::Forty;
using fortytest::Status;

TEST_F(Forty, VfTableIsFilledAtOpen) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ZylYolvVfFunctionTable *table = ZylYolvVfTable(adapter);
  ASSERT_NE(table, nullptr);
  for (uint32_t i = 0; i < kZylYolvVfSlots; ++i) ASSERT_NE(table->slot[i], nullptr) << i;
  for (uint32_t i = 4; i < kZylYolvVfSlots; ++i) EXPECT_EQ(table->slot[i](nullptr, 1, 2, 3), Status(3)) << i;
  // Through the table as through the functions.
  ZylYolvVfAdapter *vf = nullptr;
  ASSERT_EQ(table->slot[0](adapter, 2, (uintptr_t)&vf, 0), 0u);
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(vf->hw->hw.device_id, 0x154C);
  EXPECT_EQ(vf->hw->hw.mac_type, kYolvMacVf);
  EXPECT_EQ(vf->hw->vf_aq_ready, 0) << "start 0 leaves the queue down";
  EXPECT_EQ(table->slot[1](vf, 0, 0, 0), 0u);
}

TEST_F(Forty, VfAdminQueueRunsThroughThePfWindow) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ZylYolvVfAdapter *vf = nullptr;
  ASSERT_EQ(_ZylYolv_VfInitializeAdapter(adapter, 3, &vf, 1), 0u);
  ASSERT_EQ(vf->hw->vf_aq_ready, 1);
  const yolv_hw &hw = vf->hw->hw;
  EXPECT_EQ(Fn().Peek(kYolvVfSendLen + 12), 100u | 0x80000000u);
  EXPECT_EQ(Fn().Peek(kYolvVfReceiveLen + 12), 100u | 0x80000000u);
  EXPECT_EQ(Fn().Peek(kYolvVfSendBal + 12), (uint32_t)hw.send_ring.desc_physical);
  EXPECT_EQ(Fn().Peek(kYolvVfReceiveBah + 12), (uint32_t)(hw.receive_ring.desc_physical >> 32));
  EXPECT_EQ(hw.send_ring.tail_register, kYolvVfSendTail + 12);

  // The same size on a running queue is refused and changes nothing.
  Fn().StartRecording();
  EXPECT_EQ(_ZylYolvVfInitializeAdminQ(vf, 100), Status(0x1006));
  EXPECT_TRUE(Fn().StopRecording().empty());
  // Another size takes the queue down and up again.
  ASSERT_EQ(_ZylYolvVfInitializeAdminQ(vf, 64), 0u);
  EXPECT_EQ(hw.send_ring.count, 64);
  EXPECT_EQ(Fn().Peek(kYolvVfSendLen + 12), 64u | 0x80000000u);
  EXPECT_EQ(_ZylYolvVfInitializeAdminQ(vf, 0), Status(0x1006)) << "no ring of zero entries";
  EXPECT_EQ(vf->hw->vf_aq_ready, 0);

  ASSERT_EQ(_ZylYolvVfInitializeAdminQ(vf, 32), 0u);
  EXPECT_EQ(_ZylYolvVfReleaseAdapter(vf), 0u);
  EXPECT_EQ(Fn().Peek(kYolvVfSendLen + 12), 0u);
  EXPECT_EQ(Fn().Peek(kYolvVfReceiveLen + 12), 0u);
}

// A receive ring that can't be had takes the send ring down again through
// the VF's own registers; the PF's admin registers are not the VF's.
TEST_F(Forty, VfSendRingGoesDownByItsOwnRegistersWhenTheReceiveRingFails) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  Fn().Poke(0x6800, 0x5A5A);
  // The send ring and its 100 buffers, then the receive ring.
  FailDma(102, 102);
  ZylYolvVfAdapter *vf = nullptr;
  EXPECT_EQ(_ZylYolv_VfInitializeAdapter(adapter, 3, &vf, 1), Status(0x1006));
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(Fn().Peek(0x6800), 0x5A5Au);
  EXPECT_EQ(Fn().Peek(kYolvVfSendLen + 12), 0u) << "the send ring's memory is gone";
  EXPECT_EQ(vf->hw->hw.send_ring.count, 0);
  EXPECT_EQ(vf->hw->vf_aq_ready, 0);
  EXPECT_EQ(_ZylYolvVfReleaseAdapter(vf), 0u);
}

}  // namespace
