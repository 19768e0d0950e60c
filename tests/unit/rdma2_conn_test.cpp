// A connection's engine objects against the engine's model: each create
// has its destroy, and a cycle leaves nothing in the engine and no memory
// behind (the fixture's accounting checks the latter at release).
#include <string.h>

#include "adapters/fortygig/yolv_iwarp_conn.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

TEST_F(Rdma, ConnectionObjectsComeAndGo) {
  OpenControlPath();
  yolviw_pd pd = {};
  ASSERT_EQ(yolviw_pd_init(Dev(), &pd, 4), 0);
  yolviw_cq cq = {};
  ASSERT_EQ(_ZylYolvInitializePeCompletionQueue(adapter, 6, &cq), 0u);
  EXPECT_EQ(Engine().cqs.count(6), 1u);
  yolviw_qp_ctx_info ctx = {};
  ctx.cq_value_s = ctx.cq_value_r = 6;
  yolviw_qp qp = {};
  ASSERT_EQ(_ZylYolvInitializePeQueuePair(adapter, &pd, &ctx, 21, &qp), 0u);
  ASSERT_EQ(Engine().qps.count(21), 1u) << "created and waited for";
  EXPECT_EQ(Engine().qps[21][17], 6ull << 32 | 6) << "the engine read the context";
  EXPECT_EQ(Engine().elements.back()[3] >> 47 & 1, 1u) << "C3 set";
  EXPECT_EQ(qp.hw_sq_size, 5) << "32 elements of 128 bytes";
  ZylYolvIwarpRegion region = {};
  ASSERT_EQ(_ZylYolvRegisterPeSteeringTag(adapter, &pd, 0x77, 4096, 0x1F, &region), 0u);
  EXPECT_EQ(Engine().stags.count(0x77), 1u);
  EXPECT_EQ(region.length, 4096u);
  EXPECT_NE(region.va, nullptr);

  ASSERT_EQ(_ZylYolvFreePeSteeringTag(adapter, &region), 0u);
  ASSERT_EQ(_ZylYolvDestroyPeQueuePair(adapter, &qp), 0u);
  ASSERT_EQ(_ZylYolvDestroyPeCompletionQueue(adapter, &cq), 0u);
  EXPECT_TRUE(Engine().stags.empty());
  EXPECT_TRUE(Engine().qps.empty());
  EXPECT_TRUE(Engine().cqs.empty());
  EXPECT_EQ(Dev()->qp_list, nullptr);
  EXPECT_EQ(region.va, nullptr);
}

TEST_F(Rdma, ConnectionObjectFailuresGiveTheirMemoryBack) {
  OpenControlPath();
  yolviw_pd pd = {};
  ASSERT_EQ(yolviw_pd_init(Dev(), &pd, 4), 0);
  yolviw_qp_ctx_info ctx = {};
  yolviw_qp qp = {};
  // An id the engine cannot hold: the set-up fails quietly and frees its blocks.
  std::string log = rdmatest::Logged(0x2000000, [&] {
    EXPECT_EQ(_ZylYolvInitializePeQueuePair(adapter, &pd, &ctx, 0x40000, &qp), fortytest::Status(0x8001));
  });
  EXPECT_FALSE(rdmatest::Has(log, "returned error")) << log;
  EXPECT_EQ(qp.sq_base, 0u);
  EXPECT_EQ(Dev()->qp_list, nullptr);
  // A tag the engine already holds: no buffer is kept.
  ZylYolvIwarpRegion region = {};
  ASSERT_EQ(_ZylYolvRegisterPeSteeringTag(adapter, &pd, 5, 64, 0, &region), 0u);
  ZylYolvIwarpRegion second = {};
  EXPECT_EQ(_ZylYolvRegisterPeSteeringTag(adapter, &pd, 5, 64, 0, &second), fortytest::Status(0x8001));
  EXPECT_EQ(second.va, nullptr);
  ASSERT_EQ(_ZylYolvFreePeSteeringTag(adapter, &region), 0u);
  // A release whose deallocation the engine refuses still frees the buffer.
  ASSERT_EQ(_ZylYolvRegisterPeSteeringTag(adapter, &pd, 6, 64, 0, &region), 0u);
  Engine().stags.clear();
  EXPECT_EQ(_ZylYolvFreePeSteeringTag(adapter, &region), 0u);
  EXPECT_EQ(region.va, nullptr);
  EXPECT_EQ(_ZylYolvDestroyPeQueuePair(adapter, nullptr), 1u);
}

// A registration that fails after its tag was allocated gives the tag back:
// the engine holds none, and the same index registers afterwards.
TEST_F(Rdma, AFailedRegistrationFreesItsSteeringTag) {
  OpenControlPath();
  yolviw_pd pd = {};
  ASSERT_EQ(yolviw_pd_init(Dev(), &pd, 4), 0);
  struct Case {
    const char *what;
    uint8_t errorOpcode;  // the engine fails this command
    uint32_t length;
    ZYL_STATUS status;
  };
  uint32_t index = 0x31;
  for (const Case &c : {Case{"the engine refuses the registration", 0x0A, 64, fortytest::Status(0x8001)},
                        Case{"no buffer of the length", 0, 0xFFFFF000u, fortytest::Status(0x2)}}) {
    SCOPED_TRACE(c.what);
    Engine().errorOpcode = c.errorOpcode;
    ZylYolvIwarpRegion region = {};
    EXPECT_EQ(_ZylYolvRegisterPeSteeringTag(adapter, &pd, index, c.length, 0, &region), c.status);
    EXPECT_EQ(region.va, nullptr);
    EXPECT_EQ(Engine().stags.count(index), 0u);
    EXPECT_EQ(Engine().opcodes.back(), 0x0D) << "the tag deallocated last";
    Engine().errorOpcode = 0;
    EXPECT_EQ(_ZylYolvRegisterPeSteeringTag(adapter, &pd, index, 64, 0, &region), 0u);
    EXPECT_EQ(_ZylYolvFreePeSteeringTag(adapter, &region), 0u);
    ++index;
  }
  EXPECT_TRUE(Engine().stags.empty());
}

// A completion queue whose creation the engine answered with an error is
// not left on the device's list: its record goes with the failed set-up.
TEST_F(Rdma, ACompletionQueueTheEngineRefusedIsNotTracked) {
  OpenControlPath();
  Engine().errorOpcode = 0x03;
  yolviw_cq *cq = new yolviw_cq();
  EXPECT_EQ(_ZylYolvInitializePeCompletionQueue(adapter, 6, cq), fortytest::Status(0x8001));
  EXPECT_EQ(cq->cq_base, 0u);
  EXPECT_FALSE(yolviw_cq_known(Dev(), cq));
  delete cq;
  EXPECT_EQ(Dev()->cq_list, nullptr);
  Engine().errorOpcode = 0;
  yolviw_cq next = {};
  ASSERT_EQ(_ZylYolvInitializePeCompletionQueue(adapter, 7, &next), 0u);
  EXPECT_TRUE(yolviw_cq_known(Dev(), &next));
  ASSERT_EQ(_ZylYolvDestroyPeCompletionQueue(adapter, &next), 0u);
  EXPECT_EQ(Dev()->cq_list, nullptr);
}

TEST_F(Rdma, ConnectionObjectsNeedTheControlQueuePair) {
  OpenDevice();
  yolviw_cq cq = {};
  yolviw_qp qp = {};
  yolviw_pd pd = {};
  yolviw_qp_ctx_info ctx = {};
  ZylYolvIwarpRegion region = {};
  EXPECT_EQ(_ZylYolvInitializePeCompletionQueue(adapter, 1, &cq), fortytest::Status(0x1005));
  EXPECT_EQ(_ZylYolvInitializePeQueuePair(adapter, &pd, &ctx, 1, &qp), fortytest::Status(0x1005));
  // The registration has no such check: its first command fails.
  EXPECT_EQ(_ZylYolvRegisterPeSteeringTag(adapter, &pd, 1, 64, 0, &region), fortytest::Status(0x8001));
  EXPECT_EQ(_ZylYolvDestroyPeCompletionQueue(adapter, &cq), fortytest::Status(0x1005));
  EXPECT_TRUE(Engine().opcodes.empty());
}

}  // namespace
