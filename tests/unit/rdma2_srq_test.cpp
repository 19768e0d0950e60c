// Shared receive queues: commands against the engine's model, posting with
// shadow slots, and the completion that finds its way back to the request.
#include <functional>
#include <vector>

#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

// The valid bit of an element or completion entry on a ring's first lap. Headers taken from the
// control ring have it masked off before they are compared, so those checks don't depend on the
// lap.
constexpr uint64_t kPolarity = 1ull << 63;
const yolviw_sge kTwo[] = {{0x1000, 0x10, 1}, {0x2000, 0x20, 2}};

// Keeps a shared queue's record, its init info and all the memory they refer to together. The info
// holds raw addresses of pd and of the vectors' storage, so a Srq must stay where it was built: a
// copy's info would still point into the original.
struct Srq {
  yolviw_pd pd = {};
  // The ring and the shadow area take 8 words (64 bytes) per element; ids and in_use have one
  // entry per element.
  std::vector<uint64_t> ring, shadow, ids, in_use;
  yolviw_srq srq = {};
  yolviw_srq_init_info info = {};
  // size elements of up to limit fragments (64 bytes for 2 or 3).
  Srq(Rdma &t, uint32_t size, uint8_t limit = 3) : ring(8 * size), shadow(8 * size), ids(size), in_use(size) {
    // Only the low 15 bits of the domain's id reach the create element: 0x8005 appears there as 5.
    EXPECT_EQ(yolviw_pd_init(t.Dev(), &pd, 0x8005), 0);
    info.ring_pa = t.Pages();
    info.value_w5 = 0x55;
    info.value_w1 = 0x11;
    info.pd = &pd;
    info.srq_id = 12;
    info.limit = 1;
    info.word7 = 0x77;
    info.flag60 = 1;
    info.flag61 = 1;
    // Filled by position, so the order matters: ring address, request ids, shadow address, in-use
    // marks, a zero, the size and the fragment limit.
    info.uk = {(uint64_t)(uintptr_t)ring.data(), ids.data(), (uint64_t)(uintptr_t)shadow.data(), in_use.data(), 0,
               size, limit};
  }
  // The address that a ring element carries in word 2 and that a completion hands back in word 1.
  // Slots lie 64 bytes apart, so slot 1 is at the start of shadow plus 64.
  uint64_t SlotAddress(uint32_t slot) const { return (uint64_t)(uintptr_t)&shadow[8 * slot]; }
};

// Waits for the control command with this opcode and returns its error value. The words come from
// the last element the engine took, so it has to be called straight after the command it checks,
// before another is posted.
uint64_t Took(Rdma &t, uint8_t opcode, std::vector<uint64_t> *words = nullptr) {
  yolviw_ccq_cqe_info done = {};
  EXPECT_EQ(yolviw_poll_for_cqp_op_done(t.Cqp(), opcode, &done), 0);
  if (words != nullptr) *words = t.Engine().elements.back();
  return done.error;
}

TEST_F(Rdma, SrqCommandsAndTheirLimits) {
  OpenControlPath();
  Srq s(*this, 32);
  ASSERT_EQ(Dev()->srq_ops->srq_init(&s.srq, &s.info), 0);
  EXPECT_EQ(s.srq.hw_size, 3) << "32 entries";
  EXPECT_EQ(s.srq.wqe_words, 8);
  ASSERT_EQ(Dev()->srq_ops->srq_create(&s.srq, 0, 1), 0);
  std::vector<uint64_t> e;
  EXPECT_EQ(Took(*this, 0x06, &e), 0u);
  // The rest of the header is compared exactly, without the lap-dependent bit.
  e[3] &= ~kPolarity;
  // Word 0 joins the size code 3 in its low bits with the limit of 1 at bit 32. The header joins
  // the queue's id 12, opcode 0x06 at bit 32 and the two flags at bits 60 and 61.
  EXPECT_EQ(e, (std::vector<uint64_t>{3 | 1 << 4 | 1ull << 32, 0x11, 5ull << 16, 12 | 0x06ull << 32 | 1ull << 60 |
                                                                                     1ull << 61,
                                      s.info.ring_pa, 0x55, 0, 0x77}));
  EXPECT_EQ(Engine().srqs.count(12), 1u);

  // The rows run in order on one queue and build on each other: the third row asks for limit 5
  // with change 0, so the 31 set by the second row is what its element still carries.
  struct Case {
    uint32_t limit;
    uint8_t change, flag61;
    int32_t status;
    uint64_t word0, header;
  } cases[] = {
      {32, 1, 1, -51, 0, 0},  // equal to the size
      {31, 1, 1, 0, 31ull << 32, 12 | 0x07ull << 32 | 1ull << 61},
      {5, 0, 0, 0, 31ull << 32, 12 | 0x07ull << 32},  // limit kept, flag follows the info
      {0, 1, 1, 0, 0, 12 | 0x07ull << 32},            // a zero limit clears the flag
  };
  for (const Case &c : cases) {
    yolviw_srq_modify_info m = {c.limit, c.change, c.flag61};
    ASSERT_EQ(Dev()->srq_ops->srq_modify(&s.srq, &m, 0, 1), c.status) << c.limit;
    // Only an accepted change has a completion to wait for and an element to compare.
    if (c.status != 0) continue;
    EXPECT_EQ(Took(*this, 0x07, &e), 0u);
    EXPECT_EQ(e[0], c.word0) << c.limit;
    EXPECT_EQ(e[3] & ~kPolarity, c.header) << c.limit;
  }
  // The limit and the flag are updated before the element is taken: a full
  // control ring leaves them changed.
  yolviw_ring ring = Cqp()->sq_ring;
  // Makes the ring look full without posting: one entry stays unused, so full means the head is
  // one behind the tail. With size 8 and tail 5 the head becomes (5 + 7) % 8 = 4.
  Cqp()->sq_ring.head = (ring.tail + ring.size - 1) % ring.size;
  yolviw_srq_modify_info full = {7, 1, 1};
  EXPECT_EQ(yolviw_srq_modify(&s.srq, &full, 0, 0), -20);
  EXPECT_EQ(s.srq.limit, 7u);
  EXPECT_EQ(s.srq.flag61, 1);
  // The saved ring goes back before the destroy, which needs a free entry on it.
  Cqp()->sq_ring = ring;
  ASSERT_EQ(Dev()->srq_ops->srq_destroy(&s.srq, 0, 1), 0);
  EXPECT_EQ(Took(*this, 0x08, &e), 0u);
  EXPECT_EQ(e[3] & ~kPolarity, 12 | 0x08ull << 32);
  EXPECT_TRUE(Engine().srqs.empty());
  EXPECT_EQ(Dev()->srq_list, nullptr);
}

TEST_F(Rdma, SrqRecordChecks) {
  OpenControlPath();
  // The signature is valid and only the device pointer is null, so the refusal comes from the
  // missing device and not from an unsigned record.
  yolviw_pd orphan = {kIwSigPd, 0, nullptr, 0};
  // Each row spoils one otherwise good init info, then names the status and the log text expected
  // for it.
  struct Case {
    const char *what;
    std::function<void(yolviw_srq_init_info &)> spoil;
    int32_t status;
    const char *message;
  } cases[] = {
      {"domain without a device", [&](yolviw_srq_init_info &i) { i.pd = &orphan; }, -21, "invalid info->pd"},
      {"size not a power of two", [](yolviw_srq_init_info &i) { i.uk.srq_size = 12; }, -26, ""},
      {"8 fragments", [](yolviw_srq_init_info &i) { i.uk.max_frag_cnt = 8; }, -31, "rq frag count 0x8 more than max 0x7"},
      {"bad size and 8 fragments: the size is checked first",
       [](yolviw_srq_init_info &i) {
         i.uk.srq_size = 12;
         i.uk.max_frag_cnt = 8;
       },
       -26, ""},
      {"page-list index beyond the pool",
       [](yolviw_srq_init_info &i) {
         i.pbl_mapped = 1;
         i.first_pm_pbl_idx = 0;
       },
       -44, "yolviw_srq_init: Invalid first_pm_pbl_idx 0x0"},
  };
  for (const Case &c : cases) {
    // A new queue for each row, so one row's damage can't carry over into the next.
    Srq s(*this, 16);
    c.spoil(s.info);
    int32_t status = 0;
    // Logged returns the text, so the status is brought out through the captured variable.
    std::string log = rdmatest::Logged(0x40, [&] { status = yolviw_srq_init(&s.srq, &s.info); });
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_TRUE(rdmatest::Has(log, c.message)) << c.what << ": " << log;
  }
  Srq s(*this, 16);
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_srq_create(&s.srq, 0, 0), -19); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_srq_create: bad srq ptr")) << "not initialised";
}

TEST_F(Rdma, SrqPostsThroughShadowSlotsAndCompletesBack) {
  OpenControlPath();
  Srq s(*this, 4);
  ASSERT_EQ(yolviw_srq_init(&s.srq, &s.info), 0);
  ASSERT_EQ(yolviw_srq_create(&s.srq, 0, 1), 0);
  ASSERT_EQ(Took(*this, 0x06), 0u);
  // Three posts fill a ring of 4, since one entry is kept free to tell full from empty.
  for (uint32_t n = 0; n < 3; ++n) {
    yolviw_post_rq_info rq = {0x500 + n, kTwo, 2};
    ASSERT_EQ(yolviw_qp_wr_ops.post_receive_srq(&s.srq, &rq), 0) << n;
    // Bits 38 and up count the fragments beyond the first, so two fragments give 1 there. The
    // valid bit is set because the ring is on its first lap.
    const uint64_t header = 1ull << 38 | kPolarity;
    const uint64_t *wqe = &s.ring[8 * n], *slot = &s.shadow[8 * n];
    // Fragments take words 0-1 and 4-5 around the header in word 3. Word 2 of the ring element
    // holds the shadow slot's address, which the engine returns on completion.
    EXPECT_EQ(std::vector<uint64_t>(wqe, wqe + 6),
              (std::vector<uint64_t>{0x1000, 1ull << 32 | 0x10, s.SlotAddress(n), header, 0x2000, 2ull << 32 | 0x20}));
    // The slot mirrors the element except for word 2, which holds the address of the queue's
    // record. The way back from a completion is therefore context, slot, record, and then the
    // request id for that slot.
    EXPECT_EQ(std::vector<uint64_t>(slot, slot + 6),
              (std::vector<uint64_t>{0x1000, 1ull << 32 | 0x10, (uint64_t)(uintptr_t)&s.srq, header, 0x2000,
                                     2ull << 32 | 0x20}));
    EXPECT_EQ(s.ids[n], 0x500 + n);
    EXPECT_EQ(s.in_use[n], 1u);
  }
  yolviw_post_rq_info rq = {0x600, kTwo, 2};
  EXPECT_EQ(yolviw_post_receive_srq(&s.srq, &rq), -30) << "a ring of 4 holds 3";
  rq.num_sges = 4;
  // The ring is still full here, yet the answer is -31 and not -30: the fragment count is checked
  // before room is looked for.
  EXPECT_EQ(yolviw_post_receive_srq(&s.srq, &rq), -31);

  // The engine completes the second request: its shadow slot comes back.
  std::vector<uint64_t> cqes(4 * 8);
  uint64_t cq_shadow[8] = {};
  yolviw_cq cq = {};
  yolviw_cq_uk_init_info ci = {};
  ci.cq_base = (uint64_t)(uintptr_t)cqes.data();
  ci.shadow_area = (uint64_t)(uintptr_t)cq_shadow;
  ci.cq_size = 8;
  ci.cq_id = 5;
  ASSERT_EQ(yolviw_cq_uk_init(&cq, &ci), 0);
  // The init info used above names no device, so the record's device is set by hand.
  cq.dev = Dev();
  struct Case {
    const char *what;
    // The value the engine would return in word 1. Only the exact start of a slot is accepted: 8
    // bytes into slot 1, or one slot past the end, is refused just like zero.
    uint64_t context;
    int32_t status;
  } cases[] = {
      {"between two slots", s.SlotAddress(1) + 8, -58},
      {"beyond the last slot", s.SlotAddress(4), -58},
      {"no slot", 0, -58},
      {"the second request", s.SlotAddress(1), 0},
  };
  uint32_t at = 0;
  for (const Case &c : cases) {
    // A completion entry is 4 words. The index moves on after a refused context as well, so a
    // refused entry is used up and the next poll reads the one after it.
    uint64_t *e = &cqes[4 * at];
    e[0] = 60;
    e[1] = c.context;
    e[2] = 0xABC;
    // Bit 63 marks the entry valid for the first lap. Bit 52 is set in each shared-queue entry
    // built in this test.
    e[3] = kPolarity | 1ull << 52 | 1ull << 53;
    yolviw_cq_poll_info info = {};
    EXPECT_EQ(yolviw_cq_poll_completion(&cq, &info, 1), c.status) << c.what;
    at = (at + 1) % 8;
    if (c.status != 0) continue;
    EXPECT_EQ(info.wr_id, 0x501u);
    EXPECT_EQ(info.op_type, 7);
    EXPECT_EQ(info.bytes_xfered, 60u);
    EXPECT_EQ(info.imm_data, 0xABCu);
    EXPECT_EQ(info.is_srq, 1);
    EXPECT_EQ(s.in_use[1], 0u) << "the slot is free again";
    // Slot 1 completed while slot 0 is still outstanding, yet the tail moves by one. The tail only
    // counts completions; which slot is free is told by the in-use marks.
    EXPECT_EQ(s.srq.ring.tail, 1u);
  }
  // A failed completion with work still outstanding stays for the next
  // poll; a shared queue's entry keeps its own header.
  {
    uint64_t *e = &cqes[4 * at];
    e[0] = 0;
    e[1] = s.SlotAddress(2);
    // Bit 55 is what sets this entry apart as failed. Slot 0 has not completed yet, so work is
    // still outstanding when it is polled.
    e[3] = kPolarity | 1ull << 52 | 1ull << 55 | 9ull << 32 | 0x00020003;
    const uint64_t failed = e[3];
    uint32_t cq_head = cq.cq_ring.head;
    yolviw_cq_poll_info info = {};
    // The poll itself succeeds; the failure is reported in comp_status, with the request's id
    // still found through the slot.
    EXPECT_EQ(yolviw_cq_poll_completion(&cq, &info, 1), 0);
    EXPECT_EQ(info.comp_status, 1u);
    EXPECT_EQ(info.wr_id, 0x502u);
    EXPECT_EQ(cq.cq_ring.head, cq_head) << "kept";
    EXPECT_EQ(e[3], failed) << "not rewritten";
  }
  // With every slot taken the post fails and its ring entry stays taken.
  for (uint64_t &w : s.in_use) w = 1;
  uint32_t head = s.srq.ring.head;
  rq.num_sges = 2;
  EXPECT_EQ(yolviw_post_receive_srq(&s.srq, &rq), -30);
  // The ring had room here, so the -30 comes from the search for a slot, made after the ring entry
  // was taken. Three posts had brought the head to 3, so it wraps to 0.
  EXPECT_EQ(s.srq.ring.head, (head + 1) % 4);
  // Once destroyed, the device no longer follows its slots.
  ASSERT_EQ(yolviw_srq_destroy(&s.srq, 0, 1), 0);
  ASSERT_EQ(Took(*this, 0x08), 0u);
  // The index has not moved since the failed entry, which the last poll kept. The same entry is
  // overwritten here and read again.
  uint64_t *e = &cqes[4 * at];
  e[1] = s.SlotAddress(0);
  e[3] = kPolarity | 1ull << 52;
  yolviw_cq_poll_info info = {};
  EXPECT_EQ(yolviw_cq_poll_completion(&cq, &info, 1), -58);
  EXPECT_TRUE(Engine().srqs.empty());
}

TEST_F(Rdma, QpDrawsReceivesFromACreatedSrq) {
  OpenControlPath();
  Srq s(*this, 16);
  yolviw_qp_init_info qi = {};
  std::vector<uint64_t> sq(4 * 16);
  qi.qp_uk_init_info.sq = (uint64_t)(uintptr_t)sq.data();
  qi.qp_uk_init_info.sq_size = 16;
  // Four receives are asked for, but with uses_srq set the pair ends up with no receive ring, and
  // no receive buffer is given.
  qi.qp_uk_init_info.rq_size = 4;
  qi.qp_uk_init_info.qp_id = 3;
  qi.pd = &s.pd;
  qi.uses_srq = 1;
  qi.srq = &s.srq;
  yolviw_qp qp = {};
  // The same info is used again below, so the only thing that changes between refusal and success
  // is yolviw_srq_init on the shared queue. No create command is issued for it.
  EXPECT_EQ(yolviw_qp_init(&qp, &qi), -19) << "not yet initialised";
  ASSERT_EQ(yolviw_srq_init(&s.srq, &s.info), 0);
  ASSERT_EQ(yolviw_qp_init(&qp, &qi), 0);
  EXPECT_EQ(qp.srq, &s.srq);
  EXPECT_EQ(qp.rq_ring.size, 0u) << "no receive ring of its own";
  yolviw_post_rq_info rq = {1, kTwo, 0};
  // With a shared queue attached, receives have to go through yolviw_post_receive_srq, so the
  // pair's own routine refuses.
  EXPECT_EQ(yolviw_post_receive(&qp, &rq), -52);
}

}  // namespace
