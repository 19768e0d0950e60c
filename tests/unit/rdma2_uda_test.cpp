// Unreliable-datagram queue pairs: the record and context, the commands
// through the engine's model, and the datagram send elements.
#include <string.h>

#include <vector>

#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "rdma2_fixture.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

constexpr uint64_t kPolarity = 1ull << 63;
const uint8_t kMac[6] = {2, 0, 0, 0, 0, 9};

TEST_F(Rdma, UdQpLivesThroughTheQueuePairCommands) {
  OpenControlPath();
  yolviw_pd pd = {};
  // The id keeps only its low 15 bits in the context, so 0x8123 shows up there as 0x123 at bit 48.
  ASSERT_EQ(yolviw_pd_init(Dev(), &pd, 0x8123), 0);
  yolv_dma_block ctx = {};
  ASSERT_EQ(yolv_alloc_dma_memory(Hw(), &ctx, 0, 4096, 4096), 0);
  // Fills words 0-24 with a pattern, so that a word the context writer skips can be told from one
  // it sets to zero.
  memset(ctx.va, 0xAA, 200);
  std::vector<uint64_t> sq(4 * 16), rq(4 * 16);
  yolviw_uda_qp_init_info info = {};
  // An alias into the nested info: what is set through uk is seen by the init, and what the init
  // writes back is seen in info.
  yolviw_qp_uk_init_info &uk = info.qp_info.qp_uk_init_info;
  uk.sq = (uint64_t)(uintptr_t)sq.data();
  uk.rq = (uint64_t)(uintptr_t)rq.data();
  uk.sq_size = 16;
  uk.rq_size = 16;
  uk.qp_id = 33;
  info.qp_info.pd = &pd;
  info.qp_info.host_ctx = (uint8_t *)ctx.va;
  info.qp_info.host_ctx_pa = ctx.pa;
  info.qp_info.sq_pa = Pages();
  info.qp_info.f1 = 1;
  yolviw_uda_block &d = info.uda;
  d.d1 = d.d9 = 1;
  d.d3 = 3;  // bit 0 only
  d.d4 = 0x4444;
  d.d5 = 0x7;
  d.d7 = 0x7777;
  d.d8 = 2;
  d.d12 = 0x18001;
  d.d13 = 0xDEAD;  // replaced by the record's address
  d.d14 = 0xFFFFF;
  d.d15 = 0x10015;
  d.d16 = 0x16;
  d.d17 = 0x7FF;
  d.d18 = d.d19 = 1;
  d.d20 = 0x20202020;
  d.d21 = 0xFF;
  yolviw_qp qp = {};
  // The MAC is passed beside the info, not in it. The init also sets the pair's type to 2 and
  // gives it the datagram routine table.
  ASSERT_EQ(Dev()->uda_ops->uda_qp_init(&qp, &info, kMac), 0);
  EXPECT_EQ(qp.qp_type, 2);
  EXPECT_EQ(qp.uda_ops->uda_send, yolviw_uda_send);
  // The generic init fills the doorbell into the caller's embedded info, and
  // the record keeps the whole info with it, D13 replaced.
  EXPECT_EQ(info.qp_info.qp_uk_init_info.wqe_alloc_reg, (uint64_t)(uintptr_t)Hw()->regs + 0x4E3000);
  EXPECT_EQ(info.uda.d13, 0xDEADu) << "the caller's D13 stays";
  EXPECT_EQ(qp.uda_info.qp_info.sq_pa, info.qp_info.sq_pa);
  EXPECT_EQ(qp.uda_info.qp_info.host_ctx, (uint8_t *)ctx.va);
  EXPECT_EQ(qp.uda_info.qp_info.qp_uk_init_info.qp_id, 33u);
  EXPECT_EQ(qp.uda_info.qp_info.qp_uk_init_info.wqe_alloc_reg, (uint64_t)(uintptr_t)Hw()->regs + 0x4E3000);
  EXPECT_EQ(qp.uda_info.uda.d20, 0x20202020u);
  EXPECT_EQ(qp.uda_info.uda.d13, (uint64_t)(uintptr_t)&qp);
  // Takes only the pair, so the context is built from the info kept in the record, and written to
  // the host_ctx address stored there.
  ASSERT_EQ(Dev()->uda_ops->uda_qp_setctx(&qp), 0);
  const uint64_t *w = (const uint64_t *)ctx.va;
  EXPECT_EQ(w[21], (uint64_t)(uintptr_t)&qp) << "the record's own address";
  EXPECT_EQ(w[0], 1ull << 6 | 1ull << 31 | 0x3FFull << 32 | 1ull << 47);
  EXPECT_EQ(w[1], info.qp_info.sq_pa);
  // Both ring sizes are written as a code, 2 for 16 elements, at bits 8 and 12.
  EXPECT_EQ(w[3], 2ull << 8 | 2ull << 12 | 0x7Full << 16) << "16 elements of 32 bytes on each ring";
  EXPECT_EQ(w[6], 0x3FFFull << 16);
  EXPECT_EQ(w[8], 1ull | 1ull << 3 | 1ull << 6 | 2ull << 32 | (0x123ull | 3) << 48);
  EXPECT_EQ(w[9], 0x7777u);
  EXPECT_EQ(w[10], 0x4444u);
  // Values wider than their field are cut: 0x10015 arrives as 0x15.
  EXPECT_EQ(w[17], 0x15ull | 0x16ull << 32);
  EXPECT_EQ(w[19], 0x0001ull << 32);
  EXPECT_EQ(w[24], 0x20202020ull << 32);
  EXPECT_EQ(w[4], 0xAAAAAAAAAAAAAAAAu) << "a word the datagram layout leaves alone";

  yolviw_qp_create_info ci = {};
  ASSERT_EQ(Dev()->uda_ops->uda_qp_create(&qp, &ci, 0, 1), 0);
  yolviw_ccq_cqe_info done = {};
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x00, &done), 0);
  EXPECT_EQ(Engine().elements.back()[3] >> 48 & 3, 2u) << "type 2 in the create";
  // The engine holds its own copy of the context, so word 21 shows that what setctx wrote reached
  // it through the create.
  EXPECT_EQ(Engine().qps[33][21], (uint64_t)(uintptr_t)&qp);
  ASSERT_EQ(Dev()->uda_ops->uda_qp_destroy(&qp, 0, 1), 0);
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x02, &done), 0);
  EXPECT_EQ(Engine().elements.back()[3] >> 54 & 3, 0u) << "both destroy flags clear";
  EXPECT_TRUE(Engine().qps.empty());
  EXPECT_EQ(Dev()->qp_list, nullptr);
  // Done last because it breaks the record. The info argument is null as well, yet the message
  // names the domain, so the pair is checked first.
  qp.pd = nullptr;
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_uda_qp_flush_wqes(&qp, nullptr, 0, 0), -19); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_uda_qp_flush_wqes: yolviw_uda_qp_flush_wqe: bad info->pd ptr")) << log;
  // Released only after the destroy, since the engine was given this memory as the pair's context.
  yolv_free_dma_memory(Hw(), &ctx);
}

// Builds a request with every option in use, some of them wider than their field so that the cut
// shows: u1 0x44 becomes opcode 4 and u3 0x3FF becomes 0x1FF. The data pointer is read as a
// fragment list by yolviw_uda_send, with count as the number of fragments, and as raw bytes by the
// inline forms, with count as their number.
yolviw_uda_post_info Post(const void *data, uint32_t count) {
  yolviw_uda_post_info i = {};
  i.u1 = 0x44;  // 6 bits kept
  i.u2 = i.u9 = i.u6 = i.u19 = 1;
  i.u3 = 0x3FF;
  i.u4 = 0x1AB;
  i.u5 = 0x1CDEF;
  i.u8 = 2;
  i.u13 = 0x7F;
  i.u14 = 0x11;
  i.u15 = 1;
  i.u16 = 2;
  i.u17 = 0xF;
  i.wr_id = 0x99;
  i.data = data;
  i.count = count;
  return i;
}

// The bits of word 2 that both forms share for a request from Post. The fragment form adds more
// bits below 24 and at 32-40.
constexpr uint64_t kAddress = 0xFull << 24 | 2ull << 28 | 1ull << 30 | 0x11ull << 48 | 0x7Full << 56;
// The shared part of the header: opcode, options and valid bit. Each test adds the fragment or
// length bits of its own form.
constexpr uint64_t kHeader = 0x04ull << 32 | 1ull << 41 | 2ull << 42 | 1ull << 46 | 1ull << 61 | 1ull << 62 | kPolarity;

TEST(Rdma2Uda, SendElements) {
  rdma2test::Queue q;
  const yolviw_sge frags[] = {{0x1000, 0x10, 1}, {0x2000, 0x20, 2}};
  auto send = Post(frags, 2);
  ASSERT_EQ(yolviw_uda_send(&q.qp, &send, 0), 0);
  // u5 0x1CDEF is cut to 16 bits, u4 0x1AB to 8 and u3 0x3FF to 9.
  EXPECT_EQ(q.sq[2], kAddress | 0xCDEF | 0xABull << 16 | 0x1FFull << 32);
  // One fragment beyond the first. The second fragment then starts at word 4, after the header.
  EXPECT_EQ(q.sq[3], kHeader | 1ull << 38);
  EXPECT_EQ(q.sq[4], 0x2000u);
  EXPECT_EQ(q.sq_ids[0], 0x99u);

  uint8_t data[40];
  // Each byte holds its own offset, so a word's value tells which bytes were copied there.
  for (int i = 0; i < 40; ++i) data[i] = (uint8_t)i;
  rdma2test::Queue r;
  auto inl = Post(data, 40);
  ASSERT_EQ(yolviw_uda_imm_send(&r.qp, &inl, 0), 0);
  EXPECT_EQ(r.sq[2], kAddress) << "no bits 0-23 or 32-40 in the inline form";
  // The byte length sits at bit 48 and bit 57 marks inline data.
  EXPECT_EQ(r.sq[3], kHeader | 2ull << 38 | 40ull << 48 | 1ull << 57);
  // Words 2 and 3 belong to the address and the header, so the data skips from word 1 to word 4.
  EXPECT_EQ(r.sq[4], 0x1716151413121110u) << "byte 16 at byte 32";

  // One above the longest inline data. The buffer has only 40 bytes, so the length must be refused
  // before anything is copied; the same holds for the 8 fragments below, whose list has two.
  inl.count = 113;
  EXPECT_EQ(yolviw_uda_imm_send(&r.qp, &inl, 0), -36);
  send.count = 8;
  EXPECT_EQ(yolviw_uda_send(&q.qp, &send, 0), -31);
  EXPECT_EQ(yolviw_uda_send(&q.qp, nullptr, 0), -19);
  yolviw_post_rq_info rq = {5, frags, 1};
  q.qp.use_srq = 1;
  EXPECT_EQ(yolviw_uda_post_recv(&q.qp, &rq), -52);
  q.qp.use_srq = 0;
  // The record has no routine table here; the functions work when called directly, without it.
  EXPECT_EQ(q.qp.uda_ops, nullptr);
  ASSERT_EQ(yolviw_uda_post_recv(&q.qp, &rq), 0);
  EXPECT_EQ(q.rq_ids[0], 5u);
}

TEST_F(Rdma, UdPushFillsThePushBufferUpTo96Bytes) {
  ASSERT_EQ(Open(), 0u);
  uint64_t regs = (uint64_t)(uintptr_t)Hw()->regs;
  // One byte more than the push path takes, so the same buffer serves both sides of the limit.
  std::vector<uint8_t> data(97);
  for (size_t k = 0; k < data.size(); ++k) data[k] = (uint8_t)(0x40 + k);
  {
    // The first address is the ordinary doorbell and the second the push doorbell. Both lie in the
    // device's register window, where Peek can read what was written.
    rdma2test::Queue q(3, regs + kYolvIwDoorbellAreaA, regs + kYolvIwDoorbellAreaB);
    // Moves the head to unit 1. A 128-byte element covers four 32-byte units and has to start on a
    // multiple of four, so the send is padded.
    ASSERT_EQ(yolviw_nop(&q.qp, 0, 0, 0), 0);
    auto i = Post(data.data(), 96);
    ASSERT_EQ(yolviw_uda_imm_send_push(&q.qp, &i, 1, 1), 0);
    const uint64_t header = kHeader | 6ull << 38 | 96ull << 48 | 1ull << 56 | 1ull << 57;
    EXPECT_EQ(q.sq[4 * 4 + 3], header) << "padded to unit 4";
    EXPECT_EQ(q.push[0], 0x4746454443424140u);
    EXPECT_EQ(q.push[2], kAddress);
    EXPECT_EQ(q.push[3], header);
    // Bytes 0-15 fill words 0-1 and bytes 16-95 fill words 4-13, so word 13 starts at byte 88:
    // 0x40 + 88 = 0x98 in its lowest byte.
    EXPECT_EQ(q.push[13], 0x9F9E9D9C9B9A9998u) << "the last data bytes";
    EXPECT_EQ(q.push[14], 0u) << "nothing past the data";
    EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaB), 9u);
    EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaA), 0u);
  }
  {
    // The register window outlives the block above, so the old push doorbell value is cleared
    // before the next check.
    Fn().Poke(kYolvIwDoorbellAreaB, 0);
    rdma2test::Queue q(3, regs + kYolvIwDoorbellAreaA, regs + kYolvIwDoorbellAreaB);
    auto i = Post(data.data(), 97);
    ASSERT_EQ(yolviw_uda_imm_send_push(&q.qp, &i, 1, 1), 0);
    EXPECT_EQ(q.sq[3] >> 56 & 1, 1u) << "the push flag as asked";
    // Above 96 bytes the push buffer is not touched and the element goes the ordinary way,
    // although its header keeps the push flag.
    EXPECT_EQ(q.push[3], 0u);
    EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaB), 0u);
    EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaA), 9u) << "only posted";
  }
  {
    // Without data nothing covers word 0, where the unit index goes.
    rdma2test::Queue q(3, regs + kYolvIwDoorbellAreaA, regs + kYolvIwDoorbellAreaB);
    // Puts the send at unit 1: with index 0 the check on word 0 could not be told from an
    // unwritten buffer.
    ASSERT_EQ(yolviw_nop(&q.qp, 0, 0, 0), 0);
    auto i = Post(nullptr, 0);
    ASSERT_EQ(yolviw_uda_imm_send_push(&q.qp, &i, 1, 0), 0);
    EXPECT_EQ(q.push[0], 1u) << "the unit index";
    EXPECT_EQ(q.push[2], kAddress);
  }
}

}  // namespace

namespace {

// The push form names itself as the argument of the inline-send messages.
TEST(Rdma2Uda, PushFormNamesItselfInItsMessages) {
  uint8_t data[8] = {};
  // The request is good, so the null pair is the only thing to refuse.
  auto i = Post(data, sizeof(data));
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_uda_imm_send_push(nullptr, &i, 1, 0), -19); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_uda_imm_send_push: yolviw_uda_imm_send: bad qp ptr")) << log;
  log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_uda_imm_send(nullptr, &i, 0), -19); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_uda_imm_send: yolviw_uda_imm_send: bad qp ptr")) << log;
}

}  // namespace
