// Address vectors, multicast groups and quad-hash entries against the
// engine's model: elements word by word, member bookkeeping, the context
// the engine reads, and the range checks.
#include <string.h>

#include <functional>
#include <vector>

#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

// Bit 63 of element word 3. Took clears it, so the expected words below leave it out.
constexpr uint64_t kPolarity = 1ull << 63;
uint64_t B(int bit) { return 1ull << bit; }

// Waits for the completion of the given opcode, then returns a copy of the newest element the
// engine model recorded. Call it once after each posted operation: it looks only at the last
// element, so an earlier one would go unchecked.
std::vector<uint64_t> Took(Rdma &t, uint8_t opcode) {
  yolviw_ccq_cqe_info done = {};
  EXPECT_EQ(yolviw_poll_for_cqp_op_done(t.Cqp(), opcode, &done), 0);
  EXPECT_EQ(done.error, 0) << "opcode 0x" << std::hex << (int)opcode;
  std::vector<uint64_t> e = t.Engine().elements.back();
  e[3] &= ~kPolarity;
  return e;
}

TEST_F(Rdma, AddressVectorElements) {
  OpenControlPath();
  // Several values are wider than their place in the element, to show that the excess is cut off
  // and does not spill into a neighbour: 0x1AAAA becomes 0xAAAA, 0xFBBB becomes 0xBBB, 0x1CC
  // becomes 0xCC, 0xFFF12345 becomes 0x12345 and 0x10007 becomes 7.
  yolviw_av_info v6 = {0x1AAAA, 0xFBBB, 0x1CC, 0x1DD, 0xFFF12345, 0, {0x11, 0x22, 0x33, 0x44}, 0, 1, 0x10007,
                       1, 0, 0xEEEE, 0xFFFF, 0x100001};
  ASSERT_EQ(Dev()->av_mcast_ops->av_create(Cqp(), &v6, 0, 1), 0);
  EXPECT_EQ(Took(*this, 0x1C),
            (std::vector<uint64_t>{0, 0xAAAAull << 48 | 0xCCull << 32, 0xBBBull << 48 | 0xDDull << 32 | 0x12345,
                                   0x1Cull << 32 | 7 | B(61) | B(62), 0x33ull << 32 | 0x44, 0x11ull << 32 | 0x22,
                                   0xEEEEull << 16 | 0xFFFF, 0}));
  // With ipv4 set, word 4 carries 0xFFF12345 uncut and word 5 is zero. The low 20 bits of word 2
  // now come from 0x100001, which leaves 1.
  yolviw_av_info v4 = v6;
  v4.ipv4 = 1;
  v4.flag60 = 1;
  ASSERT_EQ(Dev()->av_mcast_ops->av_modify(Cqp(), &v4, 0, 1), 0);
  EXPECT_EQ(Took(*this, 0x1D),
            (std::vector<uint64_t>{0, 0xAAAAull << 48 | 0xCCull << 32, 0xBBBull << 48 | 0xDDull << 32 | 0x00001,
                                   0x1Dull << 32 | 7 | B(59) | B(60) | B(61) | B(62), 0xFFF12345, 0,
                                   0xEEEEull << 16 | 0xFFFF, 0}));
  // Any non-zero flag sets its bit, not only one with bit 0 set.
  yolviw_av_info wide = v4;
  wide.ipv4 = 2;
  wide.flag60 = 0x80;
  wide.flag61 = 2;
  wide.flag62 = 4;
  ASSERT_EQ(Dev()->av_mcast_ops->av_modify(Cqp(), &wide, 0, 1), 0);
  EXPECT_EQ(Took(*this, 0x1D)[3], 0x1Dull << 32 | 7 | B(59) | B(60) | B(61) | B(62));
  ASSERT_EQ(Dev()->av_mcast_ops->av_destroy(Cqp(), &v4, 0, 1), 0);
  Took(*this, 0x1E);
  EXPECT_TRUE(Engine().avs.empty());
  // The message names both the shared routine and the entry point that called it.
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_create_addr_vect(nullptr, &v4, 0, 0), -19); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_access_addr_vect: yolviw_create_addr_vect: bad cqp ptr")) << log;
}

TEST(Rdma2Mcast, MemberBookkeeping) {
  yolviw_mcast_grp_info g = {};
  yolviw_mcast_grp_entry a = {7, 0, 0x00005, 0};
  // Members are compared on the low 18 bits of this value: 0xC0005 & 0x3FFFF is 5, the same as a.
  // The second add therefore raises the use count and takes no new slot, and two deletes are
  // needed to remove the member.
  yolviw_mcast_grp_entry a_high = {7, 0, 0xC0005, 0};  // differs only above bit 17
  ASSERT_EQ(yolviw_add_mcast_grp(&g, &a), 0);
  ASSERT_EQ(yolviw_add_mcast_grp(&g, &a_high), 0);
  EXPECT_EQ(g.member_count, 1u);
  EXPECT_EQ(g.entries[0].use_cnt, 2u);
  EXPECT_EQ(g.entries[0].flags & 1, 1);
  ASSERT_EQ(yolviw_del_mcast_grp(&g, &a), 0);
  EXPECT_EQ(g.member_count, 1u) << "still used once";
  ASSERT_EQ(yolviw_del_mcast_grp(&g, &a), 0);
  EXPECT_EQ(g.member_count, 0u);
  EXPECT_EQ(g.entries[0].flags & 1, 0);
  EXPECT_EQ(yolviw_del_mcast_grp(&g, &a), -5) << "not a member any more";
  // All eight adds succeed only if the slot released above can be used again. The ninth distinct
  // member then finds the group full.
  for (uint32_t n = 0; n < 8; ++n) {
    yolviw_mcast_grp_entry m = {(uint16_t)n, 0, 100 + n, 0};
    ASSERT_EQ(yolviw_add_mcast_grp(&g, &m), 0);
  }
  yolviw_mcast_grp_entry ninth = {9, 0, 200, 0};
  EXPECT_EQ(yolviw_add_mcast_grp(&g, &ninth), -18);
  EXPECT_EQ(yolviw_add_mcast_grp(nullptr, &ninth), -19);
  EXPECT_EQ(yolviw_del_mcast_grp(&g, nullptr), -19);
}

TEST_F(Rdma, McastGroupContextAndLimits) {
  OpenControlPath();
  yolv_dma_block ctx = {};
  ASSERT_EQ(yolv_alloc_dma_memory(Hw(), &ctx, 0, 4096, 4096), 0);
  // The fill pattern shows whether the context is cleared: unused words must reach the engine as
  // zero, not as 0xAA bytes.
  memset(ctx.va, 0xAA, 64);
  yolviw_mcast_grp_info g = {};
  g.mg_id = 4096;
  g.ctx_va = (uint8_t *)ctx.va;
  g.ctx_pa = ctx.pa;
  // The used slots 2 and 5 are packed into words 0 and 1 of the context, without gaps. 0xC0011 is
  // cut to 18 bits and appears as 0x11.
  g.entries[2] = {0x1234, 1, 0xC0011, 1};
  g.entries[5] = {0x5678, 1, 0x22, 1};
  g.entries[6] = {0x9999, 0, 0x33, 0};  // not in use
  ASSERT_EQ(Dev()->av_mcast_ops->mcast_create(Cqp(), &g, 0, 1), 0);
  std::vector<uint64_t> e = Took(*this, 0x26);
  EXPECT_EQ(e, (std::vector<uint64_t>{0, 0, ctx.pa, 0x26ull << 32 | 4096, 0, 0, 0, 0}));
  std::vector<uint64_t> expect = {0x1234ull << 32 | B(31) | 0x11, 0x5678ull << 32 | B(31) | 0x22, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Engine().mcast[4096], expect) << "the engine read the members";
  ASSERT_EQ(Dev()->av_mcast_ops->mcast_destroy(Cqp(), &g, 0, 1), 0);
  Took(*this, 0x28);
  EXPECT_TRUE(Engine().mcast.empty());
  // A refused request must leave the ring head where it was. 4096 was accepted above, so 4097 is
  // the first group number out of range. The number is set back to 1 before the null context test,
  // so that only the missing context can cause the -19.
  uint32_t head = Cqp()->sq_ring.head;
  g.mg_id = 4097;
  EXPECT_EQ(yolviw_create_mcast_grp(Cqp(), &g, 0, 1), -5);
  g.mg_id = 1;
  g.ctx_va = nullptr;
  EXPECT_EQ(yolviw_modify_mcast_grp(Cqp(), &g, 0, 1), -19);
  EXPECT_EQ(Cqp()->sq_ring.head, head) << "no element taken for a refused group";
  yolv_free_dma_memory(Hw(), &ctx);
}

TEST_F(Rdma, QuadHashElements) {
  OpenControlPath();
  const uint8_t x[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t y[16] = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30};
  // The same bytes read as little-endian words: the first byte in memory is the lowest, so 1 to 8
  // become 0x0807060504030201.
  const uint64_t x0 = 0x0807060504030201, x1 = 0x100F0E0D0C0B0A09, y0 = 0x2827262524232221, y1 = 0x302F2E2D2C2B2A29;
  // Builds a type 1 entry with both addresses. 0x11111 is cut to 16 bits and 0xC0007 to 18 bits,
  // which gives the 0x1111 and 7 in w1_t1.
  auto type1 = [&](uint8_t ipv4) {
    yolviw_qhash_info q = {};
    q.manage = 1;
    q.entry_type = 1;
    q.ipv4 = ipv4;
    q.id = 0xC0007;
    q.body.t1.p1 = 0x11111;
    q.body.t1.p2 = 0x2222;
    memcpy(q.body.t1.addr_x, x, 16);
    memcpy(q.body.t1.addr_y, y, 16);
    q.flag59 = 1;
    return q;
  };
  yolviw_qhash_info t2 = {};
  t2.manage = 2;
  t2.entry_type = 2;
  t2.id = 9;
  t2.body.t23.p1 = 0x4444;
  memcpy(t2.body.t23.addr_x, x, 16);
  yolviw_qhash_info t4 = {};
  t4.entry_type = 4;
  t4.ipv4 = 1;
  t4.id = 4096;
  memcpy(t4.body.t4.addr_x, x, 16);
  const uint64_t w1_t1 = 0x7ull << 32 | 0x1111ull << 16 | 0x2222;
  // In word 3 the entry type starts at bit 42 and manage at bit 61. Type 1 puts y in words 4 and 5
  // and x in words 6 and 7, while types 2 and 4 put their one address in words 4 and 5. An IPv4
  // address uses only its first four bytes, placed in the upper half of the second word: x gives
  // 0x0403020100000000.
  struct Case {
    const char *what;
    yolviw_qhash_info info;
    std::vector<uint64_t> words;
  } cases[] = {
      {"type 1, IPv6", type1(0), {0, w1_t1, 0, 0x25ull << 32 | 1ull << 42 | B(59) | 1ull << 61, y0, y1, x0, x1}},
      {"type 1, IPv4",
       type1(1),
       {0, w1_t1, 0, 0x25ull << 32 | 1ull << 42 | B(59) | B(60) | 1ull << 61, 0, (y0 & 0xFFFFFFFF) << 32, 0,
        (x0 & 0xFFFFFFFF) << 32}},
      {"type 2, IPv6", t2, {0, 9ull << 32 | 0x4444, 0, 0x25ull << 32 | 2ull << 42 | 2ull << 61, x0, x1, 0, 0}},
      {"type 4, IPv4", t4, {0, 4096ull << 32, 0, 0x25ull << 32 | 4ull << 42 | B(60), 0, (x0 & 0xFFFFFFFF) << 32, 0, 0}},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Dev()->av_mcast_ops->manage_quad_hash_table_entry(Cqp(), &c.info, 0, 1), 0) << c.what;
    EXPECT_EQ(Took(*this, 0x25), c.words) << c.what;
  }
  uint32_t head = Cqp()->sq_ring.head;
  struct Bad {
    const char *what;
    std::function<void(yolviw_qhash_info &)> spoil;
    const char *message;
  } bad[] = {
      {"type 5", [](yolviw_qhash_info &q) { q.entry_type = 5; }, "unknown qhash entry type"},
      {"type 0", [](yolviw_qhash_info &q) { q.entry_type = 0; }, "unknown qhash entry type"},
      {"manage 3", [](yolviw_qhash_info &q) { q.manage = 3; }, "unknown qhash entry manage"},
      {"group 4097", [](yolviw_qhash_info &q) { q.id = 4097; }, "mgn out of range"},
  };
  // Each case changes one field in a fresh copy of t4, which was accepted above, so the refusal
  // can come only from that field.
  for (const Bad &b : bad) {
    yolviw_qhash_info q = t4;
    b.spoil(q);
    std::string log =
        rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_manage_quad_hash_table_entry(Cqp(), &q, 0, 1), -5) << b.what; });
    EXPECT_TRUE(rdmatest::Has(log, b.message)) << b.what << ": " << log;
  }
  EXPECT_EQ(Cqp()->sq_ring.head, head) << "refused before any element";
}

}  // namespace
