// The RDMA engine's device record against the model (doorbell mode, the
// tables installed), the protection domain, and the work-request side of a
// queue pair: WQE sizes, ring sizing, NOP padding and the post doorbell.
#include <vector>

#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

TEST_F(Rdma, DoorbellModeDecidesTheDoorbellArea) {
  struct Case {
    uint32_t mode;
    int32_t status;
    uint32_t size;
  } cases[] = {{0, -61, 0}, {1, 0, 0x3FF000}, {2, 0, 0x7FF000}, {3, -61, 0}};
  ASSERT_EQ(Open(), 0u);
  uint32_t window = Fn().Peek(kYolvGlgenFlashWindow) & ~0x30u;
  for (const Case &c : cases) {
    Fn().Poke(kYolvGlgenFlashWindow, window | c.mode << 4);
    yolviw_device dev = {};
    yolviw_device_setup_args args = {};
    args.hw = Hw();
    args.bar0 = Hw()->regs;
    args.is_pf = 1;
    std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_device_init(&dev, &args), c.status) << c.mode; });
    EXPECT_EQ(dev.doorbell_area_size, c.size) << c.mode;
    if (c.status == 0) {
      EXPECT_EQ(dev.doorbell_area_a, (uint64_t)(uintptr_t)args.bar0 + 0x3F0000);
      ASSERT_NE(dev.cqp_cmd_ops, nullptr);
      EXPECT_EQ(dev.cqp_cmd_ops->cqp_nop, yolviw_cqp_nop);
      EXPECT_EQ(dev.hmc_ops->create_iw_hmc_obj, yolv_create_iw_hmc_obj);
      EXPECT_EQ(dev.uda_ops->uda_qp_init, yolviw_uda_qp_init);
    } else {
      // The register value is reported whole; the tables stay unset.
      char text[80];
      snprintf(text, sizeof text, "PE doorbell is not enabled in CSR val 0x%x", window | c.mode << 4);
      EXPECT_TRUE(rdmatest::Has(log, text)) << log;
      EXPECT_EQ(dev.cqp_ops, nullptr);
    }
  }
}

TEST_F(Rdma, DeviceChecksComeFirst) {
  ASSERT_EQ(Open(), 0u);
  yolviw_device dev = {};
  yolviw_device_setup_args args = {};
  args.hw = Hw();
  EXPECT_EQ(yolviw_device_init(&dev, &args), -19) << "no register window";
  EXPECT_EQ(dev.signature, 0u) << "refused before the shared-code initialiser";
  EXPECT_EQ(yolviw_device_init(nullptr, &args), -19);

  yolviw_pd pd = {};
  EXPECT_EQ(yolviw_pd_init(&dev, &pd, 7), -19) << "device without its signature";
  ASSERT_EQ(yolviw_device_init_uk(&dev), 0);
  EXPECT_EQ(yolviw_pd_init(&dev, nullptr, 7), -19);
  ASSERT_EQ(yolviw_pd_init(&dev, &pd, 7), 0);
  EXPECT_EQ(pd.signature, 0x50445347u);
  EXPECT_EQ(pd.dev, &dev);
  EXPECT_EQ(pd.pd_id, 7);
}

TEST(RdmaWqe, SizeRules) {
  struct Frag {
    uint32_t count;
    int32_t status;
    uint32_t size;
  } frags[] = {{0, 0, 32}, {1, 0, 32}, {2, 0, 64}, {3, 0, 64}, {4, 0, 128}, {7, 0, 128}, {8, -31, 0}, {255, -31, 0},
               {0x100, 0, 32}};  // the count is taken as 8 bits
  for (const Frag &f : frags) {
    uint32_t size = 0;
    EXPECT_EQ(yolviw_fragcnt_to_wqesize(f.count, &size), f.status) << f.count;
    if (f.status == 0) {
      EXPECT_EQ(size, f.size) << f.count;
    }
  }
  struct Inline {
    uint32_t bytes;
    int32_t status;
    uint32_t size;
  } inlines[] = {{16, 0, 32}, {17, 0, 64}, {48, 0, 64}, {49, 0, 128}, {112, 0, 128}, {113, -36, 0}};
  for (const Inline &i : inlines) {
    uint32_t size = 0;
    EXPECT_EQ(yolviw_imm_data_size_to_wqesize(i.bytes, &size), i.status) << i.bytes;
    if (i.status == 0) {
      EXPECT_EQ(size, i.size) << i.bytes;
    }
  }
}

struct Queue {
  std::vector<uint64_t> sq = std::vector<uint64_t>(4 * 16 * 4), rq = std::vector<uint64_t>(512);
  std::vector<uint64_t> sq_ids = std::vector<uint64_t>(64), rq_ids = std::vector<uint64_t>(64);
  uint64_t shadow[8] = {};
  yolviw_qp qp = {};
  yolviw_qp_uk_init_info Info(uint32_t sq_size, uint8_t sq_limit, uint32_t rq_size = 4, uint8_t rq_limit = 1) {
    yolviw_qp_uk_init_info info = {};
    info.sq = (uint64_t)(uintptr_t)sq.data();
    info.rq = (uint64_t)(uintptr_t)rq.data();
    info.shadow_area = (uint64_t)(uintptr_t)shadow;
    info.sq_wrtrk_array = sq_ids.data();
    info.rq_wrid_array = rq_ids.data();
    info.sq_size = sq_size;
    info.rq_size = rq_size;
    info.max_sq_frag_cnt = sq_limit;
    info.max_rq_frag_cnt = rq_limit;
    info.qp_id = 9;
    return info;
  }
  uint64_t Header(uint32_t unit) { return sq[unit * 4 + 3]; }
};

TEST(RdmaWqe, QueueSizing) {
  struct Case {
    uint32_t sq_size;
    uint8_t limit;
    int32_t status;
    uint32_t units;
  } cases[] = {{4, 7, 0, 16}, {8192, 7, -26, 0}, {4096, 7, 0, 16384}, {8192, 3, 0, 16384}, {6, 1, -26, 0},
               {2, 1, -26, 0}, {4, 8, -31, 0}};
  for (const Case &c : cases) {
    Queue q;
    yolviw_qp_uk_init_info info = q.Info(c.sq_size, c.limit);
    EXPECT_EQ(yolviw_qp_uk_init(&q.qp, &info), c.status) << c.sq_size << "/" << (int)c.limit;
    if (c.status == 0) {
      EXPECT_EQ(q.qp.sq_ring.size, c.units) << c.sq_size << "/" << (int)c.limit;
    }
  }
  // A queue pair that receives from a shared queue has no receive ring, but
  // its receive size is still checked.
  Queue q;
  q.qp.use_srq = 1;
  yolviw_qp_uk_init_info info = q.Info(4, 1, 4, 4);
  ASSERT_EQ(yolviw_qp_uk_init(&q.qp, &info), 0);
  EXPECT_EQ(q.qp.rq_size, 0u);
  EXPECT_EQ(q.qp.rq_ring.size, 0u);
  uint32_t index = 0;
  EXPECT_EQ(yolviw_qp_next_rq_wqe(&q.qp, &index), nullptr);
  info = q.Info(4, 1, 6, 1);
  EXPECT_EQ(yolviw_qp_uk_init(&q.qp, &info), -26);
}

TEST(RdmaWqe, SlotsStartOnTheirOwnSizeWithNopPadding) {
  Queue q;
  yolviw_qp_uk_init_info info = q.Info(8, 7);  // 32 units
  ASSERT_EQ(yolviw_qp_uk_init(&q.qp, &info), 0);
  uint32_t index = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(yolviw_nop(&q.qp, 100 + i, 0, 0), 0);
  EXPECT_EQ(q.qp.swqe_polarity, 1) << "unit 0 flipped it";
  uint8_t *wqe = yolviw_qp_next_sq_wqe(&q.qp, &index, 128);
  ASSERT_NE(wqe, nullptr);
  EXPECT_EQ(index, 8u);
  EXPECT_EQ((void *)wqe, (void *)&q.sq[8 * 4]);
  for (uint32_t unit : {5u, 6u, 7u}) {
    EXPECT_EQ(q.Header(unit), 0x0Cull << 32 | 1ull << 63) << unit;
    EXPECT_EQ(q.sq_ids[unit], 0u) << unit;
  }
  EXPECT_EQ(q.sq_ids[4], 104u);
  EXPECT_EQ(q.qp.sq_ring.head, 12u);
  ASSERT_EQ(yolviw_nop(&q.qp, 0, 1, 0), 0);  // unit 12, flag in bit 62
  EXPECT_EQ(q.Header(12), 0x0Cull << 32 | 3ull << 62);
  ASSERT_EQ(yolviw_nop(&q.qp, 0, 0, 0), 0);
  ASSERT_NE(yolviw_qp_next_sq_wqe(&q.qp, &index, 64), nullptr);  // from 14 at once
  EXPECT_EQ(index, 14u);
  ASSERT_EQ(yolviw_nop(&q.qp, 0, 0, 0), 0);  // 16
  ASSERT_NE(yolviw_qp_next_sq_wqe(&q.qp, &index, 64), nullptr);
  EXPECT_EQ(index, 18u) << "one NOP at 17";
  EXPECT_EQ(q.Header(17) >> 32 & 0x3F, 0x0Cu);

  // With unit 0 reserved the first WQE lands at 1 with polarity 1.
  Queue r;
  info = r.Info(4, 1);
  info.reserve_unit0 = 1;
  ASSERT_EQ(yolviw_qp_uk_init(&r.qp, &info), 0);
  EXPECT_EQ(r.qp.sq_ring.tail, 1u);
  ASSERT_EQ(yolviw_nop(&r.qp, 5, 0, 0), 0);
  EXPECT_EQ(r.Header(1) >> 63, 1u);
  // Four units hold three outstanding: the ring is then full.
  ASSERT_EQ(yolviw_nop(&r.qp, 6, 0, 0), 0);
  EXPECT_EQ(yolviw_nop(&r.qp, 7, 0, 0), 0) << "unit 3";
  EXPECT_EQ(yolviw_nop(&r.qp, 8, 0, 0), -30);
}

// A WQE takes all its units or none: on a 16-unit ring, for every size,
// head and fill level, whatever the call took before it gave up is a NOP,
// so the engine never stops at a unit nobody wrote.
TEST(RdmaWqe, AWqeThatDoesNotFitTakesNoUnits) {
  for (uint32_t size : {32u, 64u, 128u}) {
    for (uint32_t head = 0; head < 16; ++head) {
      for (uint32_t outstanding = 0; outstanding < 16; ++outstanding) {
        Queue q;
        yolviw_qp_uk_init_info info = q.Info(4, 7);  // 16 units
        ASSERT_EQ(yolviw_qp_uk_init(&q.qp, &info), 0);
        q.qp.sq_ring.head = head;
        q.qp.sq_ring.tail = (head + 16 - outstanding) % 16;
        uint32_t index = 99;
        uint8_t *wqe = yolviw_qp_next_sq_wqe(&q.qp, &index, size);
        uint32_t units = size / 32;
        uint32_t end = wqe != nullptr ? index : q.qp.sq_ring.head;
        for (uint32_t u = head; u != end; u = (u + 1) % 16)
          ASSERT_EQ(q.Header(u) >> 32 & 0x3F, 0x0Cu) << size << " " << head << " " << outstanding << " unit " << u;
        uint32_t taken = (q.qp.sq_ring.head + 16 - head) % 16;
        uint32_t padding = (units - head % units) % units;
        if (wqe != nullptr) {
          EXPECT_EQ(index % units, 0u);
          EXPECT_EQ(q.qp.sq_ring.head, (index + units) % 16);
          EXPECT_LE(outstanding + padding + units, 15u) << size << " " << head << " " << outstanding;
        } else {
          EXPECT_GT(outstanding + padding + units, 15u) << size << " " << head << " " << outstanding;
          EXPECT_LE(taken, padding) << size << " " << head << " " << outstanding;
        }
      }
    }
  }
  // Three 128-byte WQEs, then a fourth that does not fit: once the engine
  // completes the first, the fourth lands where the third ended.
  Queue q;
  yolviw_qp_uk_init_info info = q.Info(4, 7);
  ASSERT_EQ(yolviw_qp_uk_init(&q.qp, &info), 0);
  uint32_t index = 0;
  for (uint32_t i = 0; i < 3; ++i) ASSERT_NE(yolviw_qp_next_sq_wqe(&q.qp, &index, 128), nullptr);
  EXPECT_EQ(yolviw_qp_next_sq_wqe(&q.qp, &index, 128), nullptr);
  EXPECT_EQ(q.qp.sq_ring.head, 12u);
  q.qp.sq_ring.tail = 4;
  ASSERT_NE(yolviw_qp_next_sq_wqe(&q.qp, &index, 128), nullptr);
  EXPECT_EQ(index, 12u);
  // Padding is a NOP request like any other: a full ring says so.
  q.qp.sq_ring = {13, 14, 16};
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_qp_next_sq_wqe(&q.qp, &index, 64), nullptr); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_nop: yolviw_nop: sq is full")) << log;
}

TEST_F(Rdma, PostDoorbellWaitsForTheEngineToCatchUp) {
  ASSERT_EQ(Open(), 0u);
  Queue q;
  yolviw_qp_uk_init_info info = q.Info(4, 1);
  // A plain register of the window serves as this queue pair's doorbell.
  info.wqe_alloc_reg = (uint64_t)(uintptr_t)Hw()->regs + kYolvIwDoorbellAreaA;
  ASSERT_EQ(yolviw_qp_uk_init(&q.qp, &info), 0);
  q.shadow[0] = 1;  // the engine's index differs from the completed position
  ASSERT_EQ(yolviw_nop(&q.qp, 1, 0, 1), 0);
  EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaA), 0u);
  q.shadow[0] = 0;
  ASSERT_EQ(q.qp.wr_ops->post_doorbell(&q.qp), 0);
  EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaA), 9u) << "the queue pair's id";
}

}  // namespace
