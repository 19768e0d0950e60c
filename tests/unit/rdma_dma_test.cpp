// The host memory the RDMA engine holds for the queues it created: each
// completion queue's ring and shadow area, each queue pair's send and
// receive queues and shadow area, each shared receive queue's ring. The
// board names each while the engine holds the queue, and notes a queue
// created over memory the software does not hold.
#include <string>
#include <vector>

#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/yolv_iwarp_conn.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

constexpr uint8_t kCreateSrq = 0x06, kDestroySrq = 0x08, kCreateCq = 0x03;

// A shared receive queue of 16 elements of 64 bytes on the ring at pa.
struct Srq {
  std::vector<uint64_t> ring = std::vector<uint64_t>(8 * 16), shadow = std::vector<uint64_t>(8 * 16);
  std::vector<uint64_t> ids = std::vector<uint64_t>(16), in_use = std::vector<uint64_t>(16);
  yolviw_srq srq = {};
  yolviw_srq_init_info info = {};
  Srq(Rdma &t, yolviw_pd *pd, uint32_t id, uint64_t pa) {
    info.ring_pa = pa;
    info.pd = pd;
    info.srq_id = id;
    info.uk = {(uint64_t)(uintptr_t)ring.data(), ids.data(), (uint64_t)(uintptr_t)shadow.data(), in_use.data(), 0, 16,
               3};
    EXPECT_EQ(t.Dev()->srq_ops->srq_init(&srq, &info), 0);
    EXPECT_EQ(t.Dev()->srq_ops->srq_create(&srq, 0, 1), 0);
    EXPECT_EQ(yolviw_poll_for_cqp_op_done(t.Cqp(), kCreateSrq, nullptr), 0);
  }
};

TEST_F(Rdma, EngineNamesTheMemoryOfEachQueueItHoldsUntilItsDestruction) {
  OpenControlPath();
  yolviw_pd pd = {};
  ASSERT_EQ(yolviw_pd_init(Dev(), &pd, 4), 0);
  yolviw_cq cq = {};
  ASSERT_EQ(_ZylYolvInitializePeCompletionQueue(adapter, 6, &cq), 0u);
  const std::vector<uint64_t> cqCreate = Engine().elements.back();
  yolviw_qp_ctx_info ctx = {};
  ctx.cq_value_s = ctx.cq_value_r = 6;
  yolviw_qp qp = {};
  ASSERT_EQ(_ZylYolvInitializePeQueuePair(adapter, &pd, &ctx, 21, &qp), 0u);
  const std::vector<uint64_t> qpCreate = Engine().elements.back();
  const std::vector<uint64_t> qpContext = Engine().qps.at(21);
  Srq s(*this, &pd, 12, Pages());
  struct Case {
    uint64_t base, length;
    std::string what;
  } cases[] = {
      {cqCreate[4], 1, "ring of completion queue 6"},
      {cqCreate[5] + 32, 8, "shadow area of completion queue 6"},    // the arm word
      {qpContext[1] + 4095, 1, "send queue of queue pair 21"},       // 32 elements of 128 bytes
      {qpContext[2], 4096, "receive queue of queue pair 21"},
      {qpCreate[5], 8, "shadow area of queue pair 21"},
      {s.info.ring_pa + 16 * 64 - 1, 1, "ring of shared receive queue 12"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sim::nic::ReleasedDma(c.base, c.length);
    EXPECT_EQ(sim::ClaimSoftwareFaults("while the " + c.what + " (").size(), 1u);
  }
  ASSERT_EQ(Dev()->srq_ops->srq_destroy(&s.srq, 0, 1), 0);
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), kDestroySrq, nullptr), 0);
  ASSERT_EQ(_ZylYolvDestroyPeQueuePair(adapter, &qp), 0u);
  ASSERT_EQ(_ZylYolvDestroyPeCompletionQueue(adapter, &cq), 0u);
  sim::nic::ReleasedDma(s.info.ring_pa, 4096);  // destroyed: nothing is named
}

// A queue created over memory the software gave back is noted once, by what
// it is; the parts of it that lie in held memory are not.
TEST_F(Rdma, EngineNotesAQueueCreatedOverMemoryNotHeld) {
  OpenControlPath();
  // The shadow page is taken before the other is given back: taken after,
  // it may be that very page, held again.
  const uint64_t shadowPage = Pages();
  EFI_PHYSICAL_ADDRESS gone = 0;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &gone), EFI_SUCCESS);
  ASSERT_EQ(gBS->FreePages(gone, 1), EFI_SUCCESS);
  yolviw_pd pd = {};
  ASSERT_EQ(yolviw_pd_init(Dev(), &pd, 4), 0);

  uint64_t cqes[8] = {}, shadow[8] = {};
  yolviw_cq cq = {};
  yolviw_cq_init_info info = {};
  info.dev = Dev();
  info.cq_pa = gone;
  info.shadow_area_pa = shadowPage;
  info.cq_uk_init_info = {0, (uint64_t)(uintptr_t)cqes, (uint64_t)(uintptr_t)shadow, 2, 9, 0};
  ASSERT_EQ(yolviw_cq_init(&cq, &info), 0);
  ASSERT_EQ(Dev()->cq_ops->cq_create(&cq, 0, 0, 1), 0);
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), kCreateCq, nullptr), 0);
  EXPECT_EQ(sim::ClaimSoftwareFaults("the ring of completion queue 9 is on over memory").size(), 1u);

  Srq s(*this, &pd, 13, gone);
  EXPECT_EQ(sim::ClaimSoftwareFaults("the ring of shared receive queue 13 is on over memory").size(), 1u);
}

}  // namespace
