// The elements software places in a queue pair's rings, word by word, and
// the checks that keep a bad request out of the ring.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rdma2_fixture.h"
#include "rdma_fixture.h"

namespace {

using rdma2test::Queue;
using rdmatest::Rdma;

constexpr uint64_t V = 1ull << 63;  // valid bit at the first lap
// Takes a 64-bit value because shifting an int by 32 would be undefined.
uint64_t Op(uint64_t op) { return op << 32; }
uint64_t B(int bit) { return 1ull << bit; }

// A fragment is an address, a length and a tag. In an element the address takes one word, and the
// next holds the tag in its upper half and the length in its lower, so this one gives 0xAA << 32 |
// 0x40.
const yolviw_sge kOne[] = {{0x1000, 0x40, 0xAA}};
const yolviw_sge kThree[] = {{0x1000, 0x10, 1}, {0x2000, 0x20, 2}, {0x3000, 0x30, 3}};
// Twenty bytes: longer than the 16 that fit before the header, so the data has to go on in word 4.
const uint8_t kData[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// Builds a send request whose three flags end up in header bits 60, 61 and 62. The opcode stays 0
// and the op member empty until the case fills them.
yolviw_post_sq_info Sq(uint64_t wr_id, uint8_t f60 = 0, uint8_t f61 = 0, uint8_t f62 = 0) {
  yolviw_post_sq_info info = {};
  info.wr_id = wr_id;
  info.flag60 = f60;
  info.flag61 = f61;
  info.flag62 = f62;
  return info;
}

// One request and the exact words it must leave. The list's length matters too: a quarter of it is
// the number of 32-byte units the post must take.
struct Golden {
  const char *name;
  std::function<int32_t(Queue &)> post;
  std::vector<uint64_t> words;  // from the slot's start, header at index 3
  uint64_t wr_id;
};

TEST(Rdma2Wr, EachElementMatchesItsGoldenWords) {
  const Golden cases[] = {
      {"write, one fragment",
       [](Queue &q) {
         // Flags 60 and 62 are set and 61 is not. A write's opcode is 0, so only the remote tag
         // and the flags show in the header.
         auto i = Sq(7, 1, 0, 1);
         i.op.rdma_write = {kOne, 1, {0x2000, 0, 0xBB}};
         return yolviw_rdma_write(&q.qp, &i, 0);
       },
       {0x1000, 0xAAull << 32 | 0x40, 0x2000, 0xBB | B(60) | B(62) | V},
       7},
      {"write, three fragments",
       [](Queue &q) {
         // The first fragment stays in words 0-1 and the others follow the header in words 4-7.
         // The header counts the two extra ones at bit 38.
         auto i = Sq(8);
         i.op.rdma_write = {kThree, 3, {0x9000, 0, 0x77}};
         return yolviw_rdma_write(&q.qp, &i, 0);
       },
       {0x1000, 1ull << 32 | 0x10, 0x9000, 0x77 | 2ull << 38 | V, 0x2000, 2ull << 32 | 0x20, 0x3000,
        3ull << 32 | 0x30},
       8},
      {"read with the read flag",
       [](Queue &q) {
         auto i = Sq(9, 0, 1, 0);
         i.op.rdma_read = {kOne[0], {0x5000, 0, 0xCC}};
         // The third argument chooses between two opcodes, 0x0B here and 0x01 in the next case,
         // with the same data.
         return yolviw_rdma_read(&q.qp, &i, 1, 0);
       },
       {0x1000, 0xAAull << 32 | 0x40, 0x5000, 0xCC | Op(0x0B) | B(61) | V},
       9},
      {"read",
       [](Queue &q) {
         auto i = Sq(9);
         i.op.rdma_read = {kOne[0], {0x5000, 0, 0xCC}};
         return yolviw_rdma_read(&q.qp, &i, 0, 0);
       },
       {0x1000, 0xAAull << 32 | 0x40, 0x5000, 0xCC | Op(0x01) | V},
       9},
      {"send, two fragments, opcode masked",
       [](Queue &q) {
         auto i = Sq(10);
         // Only six bits of the type are kept: 0x46 & 0x3F = 6.
         i.op_type = 0x46;
         i.op.send = {kThree, 2};
         return yolviw_send(&q.qp, &i, 0x1234, 0);
       },
       {0x1000, 1ull << 32 | 0x10, 0, 0x1234 | Op(0x06) | 1ull << 38 | V, 0x2000, 2ull << 32 | 0x20, 0, 0},
       10},
      {"inline send of 20 bytes",
       [](Queue &q) {
         auto i = Sq(11);
         i.op_type = 0x04;
         i.op.inline_send = {kData, 20};
         // Bytes 0-15 take words 0-1. The last four go to word 4 as 0x14131211, the first of them
         // in the lowest byte, and the rest of that word is zero.
         return yolviw_imm_send(&q.qp, &i, 0x55, 0, 0);
       },
       {0x0807060504030201, 0x100F0E0D0C0B0A09, 0, 0x55 | Op(4) | 20ull << 48 | B(57) | V, 0x14131211, 0, 0, 0},
       11},
      {"inline write of 8 bytes",
       [](Queue &q) {
         auto i = Sq(12, 1, 1, 1);
         // Eight bytes fit before the header, so this stays a single unit. Unlike the inline send,
         // word 2 holds the remote address.
         i.op.inline_rdma_write = {kData, 8, {0x7000, 0, 0x99}};
         return yolviw_imm_rdma_write(&q.qp, &i, 0);
       },
       {0x0807060504030201, 0, 0x7000, 0x99 | 8ull << 48 | B(57) | B(60) | B(61) | B(62) | V},
       12},
      {"local invalidate",
       [](Queue &q) {
         auto i = Sq(13, 1);
         // The tag goes in the upper half of word 1, and the lower half stays zero.
         i.op.inv_local_stag = {0xDEAD};
         return yolviw_stag_local_invalidate(&q.qp, &i, 0);
       },
       {0, 0xDEADull << 32, 0, Op(0x0A) | B(60) | V},
       13},
      {"window bind: only rights bit 0 survives, mode 1 sets bit 53",
       [](Queue &q) {
         auto i = Sq(14);
         i.op.bind_window = {0x11, 0xB000, 0xC000, 1, 0x1F, 0x22};
         return yolviw_mw_bind(&q.qp, &i, 0);
       },
       {0xC000, 0x22ull << 32 | 0x11, 0xB000, Op(0x08) | B(52) | B(53) | V},
       14},
      {"window bind, mode 0",
       [](Queue &q) {
         auto i = Sq(14);
         // The fourth and fifth fields, 2 and 0x1E, both have bit 0 clear, so neither bit 53 nor
         // bit 52 is set.
         i.op.bind_window = {0x11, 0xB000, 0xC000, 2, 0x1E, 0x22};
         return yolviw_mw_bind(&q.qp, &i, 0);
       },
       {0xC000, 0x22ull << 32 | 0x11, 0xB000, Op(0x08) | V},
       14},
      {"fast register, address mode 1",
       [](Queue &q) {
         // With address mode 1 word 0 takes 0xB000, the second of the two addresses; with mode 0
         // in the next case it takes 0xA000.
         yolviw_fast_reg_info f = {15, 0, 0xA000, 0xB000, 0xC000, 2, 1, 0x12345, 1, 0x123456, 0x15, 0x9C, 1, 0, 0};
         return yolviw_mr_fast_register(&q.qp, &f, 0);
       },
       {0xB000, 0x345, 0x234500000000C000,
        0x9C | 0x123456ull << 8 | Op(0x09) | 1ull << 44 | 2ull << 46 | 0x15ull << 48 | B(53) | B(61) | V},
       15},
      {"fast register, address mode 0",
       [](Queue &q) {
         // Values too wide for the header are cut: the tag index 0x1123456 to 24 bits, giving
         // 0x123456, and the rights 0x3F to five bits, giving 0x1F.
         yolviw_fast_reg_info f = {16, 0, 0xA000, 0xB000, 0xC000, 0, 0, 0, 0, 0x1123456, 0x3F, 1, 0, 1, 1};
         return yolviw_mr_fast_register(&q.qp, &f, 0);
       },
       {0xA000, 0, 0xC000, 1 | 0x123456ull << 8 | Op(0x09) | 0x1Full << 48 | B(60) | B(62) | V},
       16},
      {"LSMM", [](Queue &q) { return yolviw_qp_send_lsmm(&q.qp, 0x8000, 0x100, 0x33); },
       {0x8000, 0x33ull << 32 | 0x100, 0, Op(0x03) | B(58) | B(59) | V}, 0},
      {"LSMM without STag", [](Queue &q) { return yolviw_qp_send_lsmm_nostag(&q.qp, 0x8000, 0x100); },
       {0x8000, 0x100, 0, Op(0x03) | B(58) | B(59) | V}, 0},
      {"RTR, flag set", [](Queue &q) { return yolviw_qp_send_rtr(&q.qp, 1); }, {0, 0, 0, Op(0x01) | V}, 0},
      {"RTR", [](Queue &q) { return yolviw_qp_send_rtr(&q.qp, 0); }, {0, 0, 0, V}, 0},
      {"index 0 filler", [](Queue &q) { return yolviw_fill_sq_wqe_index0(&q.qp); }, {0, 0, 0, 0}, 0},
  };
  for (const Golden &c : cases) {
    Queue q;
    // A word that an element leaves alone then reads as 0, which is how the table lists it.
    std::fill(q.sq.begin(), q.sq.end(), 0);
    // A marker, so that the cases with a request id of 0 prove that the entry is really
    // overwritten.
    q.sq_ids[0] = 0xFEED;
    ASSERT_EQ(c.post(q), 0) << c.name;
    for (size_t w = 0; w < c.words.size(); ++w)
      EXPECT_EQ(q.Sq(w), c.words[w]) << c.name << ", word " << w << std::hex << " got 0x" << q.Sq(w);
    EXPECT_EQ(q.sq_ids[0], c.wr_id) << c.name;
    // Eight words mean two units and four words one. The ring is new and the head starts at 0, so
    // no padding is counted.
    EXPECT_EQ(q.qp.sq_ring.head, c.words.size() / 4) << c.name << ": units taken";
  }
}

TEST(Rdma2Wr, SecondLapAndPaddingKeepTheHeaderRight) {
  Queue q;
  ASSERT_EQ(yolviw_nop(&q.qp, 1, 0, 0), 0);  // unit 0
  auto i = Sq(2);
  i.op.rdma_write = {kThree, 3, {0x9000, 0, 0x77}};
  // Three fragments need a 64-byte element, which starts on an even unit. The head is at 1, so
  // that unit is filled with a NOP and the write begins at unit 2.
  ASSERT_EQ(yolviw_rdma_write(&q.qp, &i, 0), 0);  // padded to unit 2
  // The request id is kept under the element's own first unit, not under the padding.
  EXPECT_EQ(q.sq_ids[2], 2u);
  EXPECT_EQ(q.Sq(2 * 4 + 3), 0x77 | 2ull << 38 | V);
  EXPECT_EQ(q.Sq(1 * 4 + 3) >> 32 & 0x3F, 0x0Cu) << "unit 1 is a NOP";
}

TEST(Rdma2Wr, ReceiveElements) {
  // Two posts are made for each count: the first is compared word by word, the second shows where
  // the next element starts.
  struct Case {
    uint32_t count;
    std::vector<uint64_t> words;
  } cases[] = {
      {0, {0, 0, 0, V}},  // an empty list still clears the one fragment the header implies
      {1, {0x1000, 0xAAull << 32 | 0x40, 0, V}},
      {3, {0x1000, 1ull << 32 | 0x10, 0, 2ull << 38 | V, 0x2000, 2ull << 32 | 0x20, 0x3000, 3ull << 32 | 0x30}},
  };
  for (const Case &c : cases) {
    // A fragment limit of 3 makes each receive element 64 bytes, whatever number of fragments a
    // request has.
    Queue q(3);
    // A non-zero pattern, so that an expected 0 has to have been written.
    std::fill(q.rq.begin(), q.rq.end(), 0x5A5A);
    // For a count of 0 the list pointer is still given, because a null list is refused even when
    // it is empty.
    yolviw_post_rq_info info = {77, c.count == 1 ? kOne : kThree, c.count};
    ASSERT_EQ(yolviw_post_receive(&q.qp, &info), 0) << c.count;
    for (size_t w = 0; w < c.words.size(); ++w) EXPECT_EQ(q.rq[w], c.words[w]) << c.count << ", word " << w;
    EXPECT_EQ(q.rq_ids[0], 77u);
    ASSERT_EQ(yolviw_post_receive(&q.qp, &info), 0);
    EXPECT_EQ(q.rq_ids[1], 77u);
    // The second element begins at word 8, so its header is word 11.
    EXPECT_EQ(q.rq[8 + 3] >> 63, 1u) << "64-byte receive elements with an RQ limit of 3";
  }
}

TEST(Rdma2Wr, RefusalsLeaveTheRingUntouched) {
  // The two lengths add up to 0x7FC00001, which still fits in 32 bits.
  const yolviw_sge huge[] = {{0, 0x40000000, 0}, {0, 0x3FC00001, 0}};
  // 0xFFFFFFFF + 2 is 1 when kept in 32 bits and would look like a tiny message, so the total has
  // to be summed in a wider type.
  const yolviw_sge wraps[] = {{0, 0xFFFFFFFF, 0}, {0, 2, 0}};
  uint8_t big[113] = {};
  // Each row sets up one fault, posts, and names the status and the log text it must produce.
  struct Case {
    const char *name;
    std::function<int32_t(Queue &)> post;
    int32_t status;
    const char *message;
  } cases[] = {
      {"write, null qp", [](Queue &) { auto i = Sq(1); return yolviw_rdma_write(nullptr, &i, 0); }, -19,
       "yolviw_rdma_write: bad qp ptr"},
      {"send, null info", [](Queue &q) { return yolviw_send(&q.qp, nullptr, 0, 0); }, -19,
       "yolviw_send: bad info ptr"},
      {"write, 8 fragments",
       [](Queue &q) {
         auto i = Sq(1);
         // The list has only three entries, so the count must be refused before the fragments are
         // read.
         i.op.rdma_write = {kThree, 8, {}};
         return yolviw_rdma_write(&q.qp, &i, 0);
       },
       -31, "yolviw_rdma_write: invalid frag count 0x8"},
      {"send above the limit",
       [](Queue &q) {
         // Three fragments are fine for the queue as built; lowering the pair's own limit to 2 is
         // what makes the request fail.
         q.qp.max_sq_frag_cnt = 2;
         auto i = Sq(1);
         i.op.send = {kThree, 3};
         return yolviw_send(&q.qp, &i, 0, 0);
       },
       -31, "yolviw_send: frag cnt (0x3) more than max  (0x2)"},
      {"write of 0x7FC00001 bytes",
       [&](Queue &q) {
         auto i = Sq(1);
         i.op.rdma_write = {huge, 2, {}};
         return yolviw_rdma_write(&q.qp, &i, 0);
       },
       -29, "yolviw_rdma_write: invalid message size 0x7fc00001"},
      {"write whose lengths wrap 32 bits",
       [&](Queue &q) {
         auto i = Sq(1);
         i.op.rdma_write = {wraps, 2, {}};
         return yolviw_rdma_write(&q.qp, &i, 0);
       },
       -29, "invalid message size"},
      {"inline send of 113 bytes",
       [&](Queue &q) {
         auto i = Sq(1);
         i.op.inline_send = {big, 113};
         return yolviw_imm_send(&q.qp, &i, 0, 0, 0);
       },
       -36, "yolviw_imm_send: invalid imm data size 0x71"},
      {"inline write of 113 bytes",
       [&](Queue &q) {
         auto i = Sq(1);
         i.op.inline_rdma_write = {big, 113, {}};
         return yolviw_imm_rdma_write(&q.qp, &i, 0);
       },
       -36, "yolviw_imm_rdma_write: invalid imm data size 0x71"},
      {"fast register without a control queue pair",
       [](Queue &q) {
         // Registration looks through the pair's device for its control queue pair, and reports a
         // missing one as a bad pair.
         q.dev.cqp = nullptr;
         yolviw_fast_reg_info f = {};
         return yolviw_mr_fast_register(&q.qp, &f, 0);
       },
       -19, "yolviw_mr_fast_register: bad qp ptr"},
      {"LSMM without a buffer", [](Queue &q) { return yolviw_qp_send_lsmm(&q.qp, 0, 1, 1); }, -19,
       "yolviw_qp_send_lsmm: bad lsmm_buf ptr"},
      {"RTR on a pair without its domain",
       [](Queue &q) {
         q.qp.pd = nullptr;
         return yolviw_qp_send_rtr(&q.qp, 0);
       },
       -19, "yolviw_qp_send_rtr: bad qp ptr"},
      {"receive without a list",
       [](Queue &q) {
         // The count is 0, so the refusal is for the null pointer alone.
         yolviw_post_rq_info r = {1, nullptr, 0};
         return yolviw_post_receive(&q.qp, &r);
       },
       -19, "yolviw_post_receive: bad info->sg_list ptr"},
      {"receive above the limit",
       [](Queue &q) {
         yolviw_post_rq_info r = {1, kThree, 3};
         q.qp.max_rq_frag_cnt = 1;
         return yolviw_post_receive(&q.qp, &r);
       },
       -31, "yolviw_post_receive: frag count 0x3 more than max 0x1"},
      {"receive on a pair fed by a shared queue",
       [](Queue &q) {
         yolviw_post_rq_info r = {1, kOne, 1};
         // The same flag is what a real pair carries when it draws from a shared queue; setting it
         // directly avoids building one.
         q.qp.use_srq = 1;
         return yolviw_post_receive(&q.qp, &r);
       },
       -52, "qp has srq assoc. wrong func"},
  };
  for (const Case &c : cases) {
    // A new queue per row, since some rows change its limits, device or domain.
    Queue q;
    std::fill(q.sq.begin(), q.sq.end(), 0);
    int32_t status = 0;
    std::string log = rdmatest::Logged(0x40, [&] { status = c.post(q); });
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_TRUE(rdmatest::Has(log, c.message)) << c.name << ": " << log;
    EXPECT_EQ(q.qp.sq_ring.head, 0u) << c.name;
    EXPECT_EQ(q.qp.rq_ring.head, 0u) << c.name;
    // Stops at the first changed word. For the receive ring only the head is compared.
    for (uint64_t w : q.sq) ASSERT_EQ(w, 0u) << c.name;
  }
}

TEST(Rdma2Wr, FullRingRefusesEveryKind) {
  Queue q;
  // Posts NOPs until one is refused. The ring has 32 units and keeps one free, so it stops with
  // the head at 31, the 0x1f in the message below.
  while (yolviw_nop(&q.qp, 0, 0, 0) == 0) {
  }
  auto i = Sq(1);
  i.op.rdma_read = {kOne[0], {}};
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_rdma_read(&q.qp, &i, 0, 0), -30); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_rdma_read: sq is full sq tail 0x0 head 0x1f")) << log;
  EXPECT_EQ(yolviw_qp_send_rtr(&q.qp, 0), -30);
  EXPECT_EQ(yolviw_fill_sq_wqe_index0(&q.qp), 0) << "nothing written, still 0";
  i.op.inv_local_stag = {1};
  EXPECT_EQ(yolviw_stag_local_invalidate(&q.qp, &i, 0), -30);
}

// Inline sends with the push flag, against the register window for both
// doorbells.
TEST_F(Rdma, InlinePushCopiesToThePushBuffer) {
  // Only the register window is needed here, so the control path is not opened.
  ASSERT_EQ(Open(), 0u);
  uint64_t regs = (uint64_t)(uintptr_t)Hw()->regs;
  std::vector<uint8_t> data(100);
  // Each byte is 0x80 plus its offset, so a word in the push buffer shows which part of the data
  // it came from.
  for (size_t k = 0; k < data.size(); ++k) data[k] = (uint8_t)(0x80 + k);
  {
    Queue q(3, regs + kYolvIwDoorbellAreaA, regs + kYolvIwDoorbellAreaB);
    ASSERT_EQ(yolviw_nop(&q.qp, 0, 0, 0), 0);  // the send will pad to unit 4
    auto i = Sq(5, 1, 1, 1);
    i.op.inline_send = {data.data(), 96};
    // The last two arguments ask for the push and for the doorbell.
    ASSERT_EQ(yolviw_imm_send(&q.qp, &i, 0x77, 1, 1), 0);
    // The request's opcode is 0, so nothing shows at bits 32-37 in the ring. The header copied to
    // the push buffer differs from this one: it has 4 in those bits and not bit 61, so the two are
    // compared separately.
    EXPECT_EQ(q.Sq(4 * 4 + 3), 0x77 | 96ull << 48 | B(56) | B(57) | B(60) | B(61) | B(62) | V);
    EXPECT_EQ(q.push[0], 0x8786858483828180u) << "data bytes 0-7";
    EXPECT_EQ(q.push[2], 0u) << "word 2 is not written";
    EXPECT_EQ(q.push[4], 0x9796959493929190u) << "data byte 16 at byte 32";
    // Words 4-13 hold bytes 16-95, so word 13 starts at byte 88 and its lowest byte is 0x80 + 88 =
    // 0xD8.
    EXPECT_EQ(q.push[13], 0xDFDEDDDCDBDAD9D8u) << "data byte 88 at byte 104";
    EXPECT_EQ(q.push[14], 0u) << "nothing past 112 bytes";
    EXPECT_EQ(q.push[3], 0x77 | Op(4) | 96ull << 48 | B(56) | B(57) | B(60) | B(62) | V);
    EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaB), 9u) << "push doorbell";
    // The NOP was posted without ringing, so a value here could only have come from the send.
    EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaA), 0u) << "post doorbell not rung";
  }
  {
    Queue q(3, regs + kYolvIwDoorbellAreaA, regs + kYolvIwDoorbellAreaB);
    // Clears what the push in the block above left in the shared register window.
    Fn().Poke(kYolvIwDoorbellAreaB, 0);
    auto i = Sq(5);
    // Within the 112 bytes an inline send may carry, but above the 96 that can be pushed.
    i.op.inline_send = {data.data(), 100};
    ASSERT_EQ(yolviw_imm_send(&q.qp, &i, 0, 1, 1), 0);
    // The ring is new and the element starts at unit 0, so its four units need no padding.
    EXPECT_EQ(q.qp.sq_ring.head, 4u) << "a 128-byte element";
    EXPECT_EQ(q.Sq(3), 100ull << 48 | B(56) | B(57) | V) << "the push flag as asked";
    EXPECT_EQ(q.push[3], 0u);
    EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaB), 0u);
    EXPECT_EQ(Fn().Peek(kYolvIwDoorbellAreaA), 9u) << "post doorbell rung instead";
  }
  {
    // Without data nothing covers word 0, where the unit index goes.
    Queue q(3, regs + kYolvIwDoorbellAreaA, regs + kYolvIwDoorbellAreaB);
    // Moves the send to unit 1, so that the index in word 0 differs from an untouched zero.
    ASSERT_EQ(yolviw_nop(&q.qp, 0, 0, 0), 0);
    auto i = Sq(5);
    i.op.inline_send = {nullptr, 0};
    // A null pointer is accepted with a length of 0. The last argument is 0, so no doorbell is
    // asked for, yet the push buffer is still filled.
    ASSERT_EQ(yolviw_imm_send(&q.qp, &i, 0, 1, 0), 0);
    EXPECT_EQ(q.push[0], 1u) << "the unit index";
    EXPECT_EQ(q.push[2], 0u);
    EXPECT_EQ(q.push[3], Op(3) | B(56) | B(57) | V);
  }
}

}  // namespace
