// The 10-gigabit test filters: filter counts, the BCN ethertype filter with
// its queue, BCN set-up, and FCoE receive filtering, on the register model.
#include <gtest/gtest.h>

#include <string.h>

#include "adapters/tengig/shared/zorb_dvt.h"
#include "adapters/tengig/shared/zorb_hamli.h"
#include "ten_fixture.h"

namespace {

using testbed::W;

// Checks the 10-gigabit filter calls by the registers they leave on a modelled board. Hamli()
// opens an adapter and F() is the model of the same generation, so a test calls the module through
// one and pokes or reads registers through the other. Some registers are filled with old bits
// before a call, to tell the bits it keeps from those it replaces. Where a test enables and then
// disables, the second step works on what the first one left.
class TenFilter : public tentest::Board {
 protected:
  ZYL_ADAPTER *Hamli() { return Open(tentest::kGenerations[1]); }
  sim::nic::Function &F() { return Model(tentest::kGenerations[1]); }
};

// The flow-hash helpers and the manageability check trace their entry like
// every other shared-code operation.
TEST_F(TenFilter, HashHelpersAndTheManageabilityCheckTraceTheirEntry) {
  zorb_hw *hw = ZylZorbHw(Hamli());
  zorb_dvt_input input, mask;
  memset(&input, 0, sizeof(input));
  memset(&mask, 0xFF, sizeof(mask));
  std::string log = tentest::Logged(0x10000, [&] {
    (void)zorb_dvt_compute_sig_hash_hamli(1, 2);
    zorb_dvt_compute_bucket_hash_hamli(&input, &mask);
    (void)zorb_dvt_port_mask_hamli(&mask);
    (void)zorb_check_mng_fw_hamli(hw);
  });
  // The newline in the pattern makes the whole name match, so a longer name with the same
  // beginning does not count.
  for (const char *entered : {"zorb_dvt_compute_sig_hash_hamli", "zorb_dvt_compute_bucket_hash_hamli",
                              "zorb_dvt_port_mask_hamli", "zorb_check_mng_fw_hamli"})
    EXPECT_NE(log.find(std::string("Entering ") + entered + "\n"), std::string::npos) << entered;
}

TEST_F(TenFilter, CountsPerGeneration) {
  ZYL_ADAPTER *gorsi = Open(tentest::kGenerations[0]);
  ZYL_ADAPTER *hamli = Hamli();
  for (uint32_t type = 0; type < 4; ++type) EXPECT_EQ(ZylGetFilterCount(gorsi, type), 0u);
  EXPECT_EQ(ZylGetFilterCount(hamli, 0), 8u);
  EXPECT_EQ(ZylGetFilterCount(hamli, 1), 128u);
  EXPECT_EQ(ZylGetFilterCount(hamli, 2), 8191u);
  EXPECT_EQ(ZylGetFilterCount(hamli, 3), 0u);
  EXPECT_EQ(ZylConfigureBcnQueueFilter(gorsi, 1, 1, 0x8886, 1), 0xC86A0003u);
  EXPECT_EQ(ZylEnableRxFcoeFiltering(gorsi, 1), 0xC86A0003u);
}

TEST_F(TenFilter, BcnFilterByEtherType) {
  ZYL_ADAPTER *a = Hamli();
  // The old value shows what each call touches: the first leaves it alone, and the BCN one turns
  // 0x80001234 into 0x000012FF, clearing the top bit, filling the low byte and keeping 0x1200.
  F().Poke(0x4A90, 0x80001234);
  // Another ethertype programs only the filter and its queue.
  F().StartRecording();
  ASSERT_EQ(ZylConfigureBcnQueueFilter(a, 0, 9, 0x0800, 1), 0u);  // filter 9 is filter 1
  auto writes = testbed::Writes(F().StopRecording());
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_TRUE(testbed::SameTrace({W(0x512C, 0x80008886)}, {writes[0]}, &F()));
  EXPECT_EQ(writes[1].offset, 0xEC04u);
  EXPECT_EQ(F().Peek(0xEC04) & 0x807F0000, 0x80000000u);
  EXPECT_EQ(F().Peek(0x8B00), 0u);
  EXPECT_EQ(F().Peek(0x4A90), 0x80001234u);
  // BCN's own ethertype also opens the rate limiter and marks the control.
  ASSERT_EQ(ZylConfigureBcnQueueFilter(a, 3, 2, 0x8886, 1), 0u);
  EXPECT_EQ(F().Peek(0x5130), 0x90008886u);
  EXPECT_EQ(F().Peek(0x8B00), 0x88860000u);
  EXPECT_EQ(F().Peek(0x4A90), 0x000012FFu);
  // The queue asked for wraps at the number of receive queues: with two queues, 3 would become 1.
  EXPECT_EQ((F().Peek(0xEC08) >> 16) & 0x7F, 3u % ZylGetReceiveQueueCount(a));
  // Disabling clears the filter and the BCN registers; the queue register stays.
  uint32_t queueRegister = F().Peek(0xEC08);
  ASSERT_EQ(ZylConfigureBcnQueueFilter(a, 3, 2, 0x8886, 0), 0u);
  EXPECT_EQ(F().Peek(0x5130), 0u);
  EXPECT_EQ(F().Peek(0x8B00), 0u);
  EXPECT_EQ(F().Peek(0x4A90), 0u);
  EXPECT_EQ(F().Peek(0xEC08), queueRegister);
}

TEST_F(TenFilter, BcnSetUp) {
  ZYL_ADAPTER *a = Hamli();
  EXPECT_EQ(_ZylZorbSetupBcn(Open(tentest::kGenerations[0]), 1), 0xC86A2026u);
  // Switching BCN off succeeds even on the generation that refuses to switch it on.
  EXPECT_EQ(_ZylZorbSetupBcn(Open(tentest::kGenerations[0]), 0), 0u);
  F().Poke(0x4A90, 0x80000000);
  ASSERT_EQ(_ZylZorbSetupBcn(a, 1), 0u);
  EXPECT_EQ(F().Peek(0x4A90), 0xFFu);
  EXPECT_EQ(F().Peek(0x8B00), 0x88860000u);
  ASSERT_EQ(_ZylZorbSetupBcn(a, 0), 0u);
  EXPECT_EQ(F().Peek(0x4A90), 0u);
}

TEST_F(TenFilter, FcoeFiltering) {
  ZYL_ADAPTER *a = Hamli();
  F().Poke(0xEC08, 0xFFFFFFFF);
  ASSERT_EQ(ZylEnableRxFcoeFiltering(a, 1), 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(F().Peek(0xED10 + 4 * i), i);
  EXPECT_EQ(F().Peek(0x5130), 0x88008906u);
  // Bits 31 and 26 are cleared and the others kept: 0xFFFFFFFF without 0x84000000.
  EXPECT_EQ(F().Peek(0xEC08), 0x7BFFFFFFu);
  EXPECT_EQ(F().Peek(0xED00), 1u);
  ASSERT_EQ(ZylEnableRxFcoeFiltering(a, 0), 0u);
  // Entry 7 is the one read because entry 0 holds zero whether or not the table was cleared.
  EXPECT_EQ(F().Peek(0xED10 + 4 * 7), 0u);
  // The mask is the complement of the enabled value, so the expected result is 0.
  EXPECT_EQ(F().Peek(0x5130), 0x88008906u & 0x77FF76F9u);
  EXPECT_EQ(F().Peek(0xED00), 0u);
  ASSERT_EQ(ZylTestFcoe(a, 1), 0u);
  EXPECT_EQ(F().Peek(0xED00), 3u);
  ASSERT_EQ(ZylTestFcoe(a, 0), 0u);
  // Only bit 1 goes. Bit 0, which the enabling call above set along with it, stays on.
  EXPECT_EQ(F().Peek(0xED00), 1u);
}

}  // namespace
