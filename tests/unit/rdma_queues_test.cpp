// Completion queues (ring side on host memory, control side through the
// engine's model) and the completion and asynchronous event queues.
#include <vector>

#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

// A completion queue of 32-byte entries over host memory, and a queue pair
// whose work the entries complete.
struct Ring {
  // Queue and queue pair keep raw addresses into these members, and entries carry the address of
  // qp, so a Ring must stay where it was built: a copy would still point at the first one's
  // memory.
  std::vector<uint64_t> cqes;
  // Word 0 takes the head when entries are handed back, word 4 the arming word.
  uint64_t shadow[8] = {};
  yolviw_cq cq = {};
  std::vector<uint64_t> sq = std::vector<uint64_t>(64), sq_ids = std::vector<uint64_t>(16);
  std::vector<uint64_t> rq = std::vector<uint64_t>(64), rq_ids = std::vector<uint64_t>(16);
  yolviw_qp qp = {};
  yolviw_device dev = {};  // knows the queue pair

  // Four 64-bit words make one entry. They start zeroed, so their valid bits differ from the
  // polarity of 1 that a new queue expects.
  explicit Ring(uint32_t size) : cqes(4 * size) {
    yolviw_cq_uk_init_info info = {};
    info.cq_base = (uint64_t)(uintptr_t)cqes.data();
    info.shadow_area = (uint64_t)(uintptr_t)shadow;
    info.cq_size = size;
    info.cq_id = 5;
    EXPECT_EQ(yolviw_cq_uk_init(&cq, &info), 0);
    yolviw_qp_uk_init_info q = {};
    q.sq = (uint64_t)(uintptr_t)sq.data();
    q.rq = (uint64_t)(uintptr_t)rq.data();
    q.sq_wrtrk_array = sq_ids.data();
    q.rq_wrid_array = rq_ids.data();
    q.sq_size = 8;
    q.rq_size = 8;
    q.max_sq_frag_cnt = 1;
    q.max_rq_frag_cnt = 1;
    EXPECT_EQ(yolviw_qp_uk_init(&qp, &q), 0);
    EXPECT_EQ(yolviw_device_init_uk(&dev), 0);
    // A poll looks up an entry's context among the queue pairs of cq.dev. Without this link and
    // the tracking below, the entries naming qp could not be resolved.
    cq.dev = &dev;
    yolviw_track_qp(&dev, &qp);
  }
  // The engine's side: a completion at entry index.
  void Put(uint32_t index, uint8_t valid, bool send, uint32_t wqe, bool error = false, uint64_t context = 0) {
    uint64_t *e = &cqes[4 * index];
    // Low half the byte count, 60, high half the tag; a receive's poll reports the 60 as
    // bytes_xfered.
    e[0] = 60 | 0x7Bull << 32;
    e[1] = context != 0 ? context : (uint64_t)(uintptr_t)&qp;
    e[2] = 0;
    // From the top: bit 63 valid, bit 62 send, the WQE index from bit 32, and for a send operation
    // 8 from bit 56. An error sets bit 55, with the major code in bits 16 to 31 and the minor code
    // below it.
    e[3] = (uint64_t)valid << 63 | (uint64_t)(send ? 1 : 0) << 62 | (uint64_t)wqe << 32 | (send ? 0x08ull << 56 : 0) |
           (error ? 1ull << 55 | 0x0203ull << 16 | 0x0405 : 0);
  }
  // The software's side: n NOPs on the send queue (one unit each).
  void Post(uint32_t n, uint64_t first_id) {
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(yolviw_nop(&qp, first_id + i, 0, 0), 0);
  }
};

TEST(RdmaCq, PollsFollowTheValidBitAcrossTheWrap) {
  Ring r(4);
  yolviw_cq_poll_info info = {};
  EXPECT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 1), -32) << "a zeroed ring holds nothing new";
  // Six are posted for a ring of four, so that the second lap still has work to complete: WQE 4
  // carries id 104.
  r.Post(6, 100);
  for (uint32_t i = 0; i < 4; ++i) r.Put(i, 1, true, i);
  for (uint32_t i = 0; i < 4; ++i) {
    info = {};
    ASSERT_EQ(r.cq.ops->cq_poll_completion(&r.cq, &info, 1), 0) << i;
    EXPECT_EQ(info.wr_id, 100u + i);
    EXPECT_EQ(info.op_type, 8);
    EXPECT_EQ(info.tag, 0x7Bu);
    EXPECT_EQ(info.qp_handle, &r.qp);
  }
  EXPECT_EQ(r.cq.polarity, 0) << "flipped at the wrap";
  EXPECT_EQ(r.shadow[0], 0u);
  EXPECT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 1), -32) << "the old lap's entry is stale";
  // On the second lap a new entry is one whose valid bit is 0, to match the flipped polarity.
  r.Put(0, 0, true, 4);
  ASSERT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 1), 0);
  EXPECT_EQ(info.wr_id, 104u);
  // The tail goes one past the completed WQE: 4 + 1 = 5.
  EXPECT_EQ(r.qp.sq_ring.tail, 5u);
  // A receive completion names the receive WQE in 32-byte units.
  uint32_t index = 0;
  ASSERT_NE(yolviw_qp_next_rq_wqe(&r.qp, &index), nullptr);
  // The id goes straight into the array in place of a posted receive; the poll must find it there
  // by the WQE index.
  r.rq_ids[0] = 900;
  r.Put(1, 0, false, 0);
  ASSERT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 1), 0);
  EXPECT_EQ(info.wr_id, 900u);
  EXPECT_EQ(info.op_type, 7);
  EXPECT_EQ(info.bytes_xfered, 60u);
  EXPECT_EQ(r.qp.rq_ring.tail, 1u);
  // A context that names no queue pair of the device is refused, and a
  // queue pair the device no longer knows likewise.
  r.Put(2, 0, true, 0, false, 0xDEAD0000);
  EXPECT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 1), -58);
  // The next entry carries the real address of qp, so only the untracking can make the poll refuse
  // it.
  yolviw_untrack_qp(&r.dev, &r.qp);
  r.Put(3, 0, true, 0);
  EXPECT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 1), -58);
}

TEST(RdmaCq, AnErrorFlushesEveryOutstandingWqeBeforeTheHeadMoves) {
  Ring r(8);
  r.Post(3, 200);
  r.Put(0, 1, true, 0, true);
  // One error entry for WQE 0 answers three polls, one for each posted id, all with the same error
  // codes.
  for (uint64_t id : {200u, 201u, 202u}) {
    yolviw_cq_poll_info info = {};
    ASSERT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 1), 0);
    EXPECT_EQ(info.wr_id, id);
    EXPECT_EQ(info.comp_status, 1u);
    EXPECT_EQ(info.major_err, 0x0203);
    EXPECT_EQ(info.minor_err, 0x0405);
    // The head stays on the entry while WQEs are left to flush, and moves to 1 only with the last,
    // id 202.
    EXPECT_EQ(r.cq.cq_ring.head, id == 202u ? 1u : 0u);
  }
}

TEST(RdmaCq, AQueueThatIsNotHandedBackFillsUp) {
  Ring r(11);
  // The send ring has 8 units, so 7 NOPs are posted and the 11 entries reuse their indexes: entry
  // 7 names WQE 0 again.
  r.Post(7, 0);
  for (uint32_t i = 0; i < 11; ++i) r.Put(i, 1, true, i % 7);
  yolviw_cq_poll_info info = {};
  // A last argument of 0 consumes the entry without handing it back. A ring of 11 holds at most 10
  // such entries, so the eleventh poll answers -20 although a valid entry waits.
  for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 0), 0) << i;
  EXPECT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 0), -20);
  EXPECT_EQ(r.cq.cq_ring.head, 10u);
  // Handing one entry back makes room for one more poll and writes the current head, 10, to the
  // shadow area.
  ASSERT_EQ(yolviw_cq_release_entries(&r.cq, 1), 0);
  EXPECT_EQ(r.shadow[0], 10u);
  EXPECT_EQ(yolviw_cq_poll_completion(&r.cq, &info, 0), 0) << "the same entry again";
  // 10 + 1 wraps to 0 at the ring's size of 11.
  EXPECT_EQ(r.cq.cq_ring.head, 0u);
}

TEST(RdmaCq, ArmingAndClearingAQueuePair) {
  Ring r(4);
  ASSERT_EQ(yolviw_cq_arm(&r.cq, 1), 0);
  ASSERT_EQ(yolviw_cq_arm(&r.cq, 0), 0);
  // The word is 0x2C000: the sequence from bit 16 counts both calls, and bits 14 and 15 are both
  // set although the second call passed 0.
  EXPECT_EQ(r.shadow[4], 2ull << 16 | 0xC000) << "sticky kept, sequence up by two";
  // Entries of two laps around the wrap: the head is at 2, the polarity 1.
  r.cq.cq_ring = {2, 2, 4};
  uint64_t other = 0x5000;
  r.Put(2, 1, true, 0);
  r.Put(3, 1, true, 0, false, other);
  r.Put(0, 0, true, 0);  // next lap
  r.Put(1, 1, true, 0);  // stale: not new
  // The walk starts at the head and visits 2, 3, 0, 1, expecting valid bits 1, 1, 0, 0. Entry 1
  // holds a 1 and ends it.
  ASSERT_EQ(yolviw_cq_clear_qp_entries((uint64_t)(uintptr_t)&r.qp, &r.cq), 0);
  EXPECT_EQ(r.cqes[4 * 2 + 1], 0u);
  EXPECT_EQ(r.cqes[4 * 3 + 1], other);
  EXPECT_EQ(r.cqes[4 * 0 + 1], 0u);
  EXPECT_EQ(r.cqes[4 * 1 + 1], (uint64_t)(uintptr_t)&r.qp) << "stopped at the first entry not new";
  // Clearing only zeroes the context of matching entries; they stay in the ring to be polled, so
  // the head must not move.
  EXPECT_EQ(r.cq.cq_ring.head, 2u);
  EXPECT_EQ(yolviw_cq_arm(nullptr, 0), -19);
}

TEST_F(Rdma, CompletionQueueCommands) {
  OpenControlPath();
  uint64_t cqes[8] = {}, shadow[8] = {};
  yolviw_cq cq = {};
  yolviw_cq_init_info info = {};
  info.dev = Dev();
  info.cq_pa = Pages();
  info.shadow_area_pa = Pages();
  info.ceq_id = 3;
  info.ceq_id_valid = 1;
  // Two entries fill the eight words of cqes, and 0x1FFFF is the highest queue id accepted: the
  // first case below has 0x20000 refused.
  info.cq_uk_init_info = {0, (uint64_t)(uintptr_t)cqes, (uint64_t)(uintptr_t)shadow, 2, 0x1FFFF, 0};
  ASSERT_EQ(yolviw_cq_init(&cq, &info), 0);
  EXPECT_EQ(cq.cq_doorbell, (uint64_t)(uintptr_t)Hw()->regs + 0x4C4200);
  // The last argument of 1 hands the command to the engine; with 0, as in the cases below, it is
  // only built in its slot.
  ASSERT_EQ(Dev()->cq_ops->cq_create(&cq, 7, 0, 1), 0);
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x03, nullptr), 0);
  // The engine holds the queue's address shifted right by one, the same form in which a completion
  // event names the queue.
  EXPECT_EQ(Engine().cqs.at(0x1FFFF), (uint64_t)(uintptr_t)&cq >> 1);
  EXPECT_TRUE(yolviw_cq_known(Dev(), &cq)) << "its events may name it now";
  std::vector<uint64_t> e = Engine().elements.back();
  EXPECT_EQ(e[3] & 0xFFFFFFFF, 0x1FFFFu | 3u << 24);
  EXPECT_EQ(e[4], info.cq_pa);

  // Ids up to 256 pass, valid or not; a valid one puts its low 7 bits in
  // the header.
  struct Case {
    uint32_t cq_id, ceq_id;
    uint8_t valid;
    int32_t status;
  } cases[] = {{0x20000, 0, 0, -23}, {1, 127, 1, 0}, {1, 128, 1, 0},   {1, 0x85, 1, 0},
               {1, 256, 1, 0},       {1, 257, 1, -24}, {1, 255, 0, 0}, {1, 256, 0, 0}, {1, 257, 0, -24}};
  for (const Case &c : cases) {
    cq.cq_id = c.cq_id;
    cq.ceq_id = c.ceq_id;
    cq.ceq_id_valid = c.valid;
    // Building a command moves the head and may flip the polarity at a wrap, so both are saved and
    // put back together; otherwise the next posted command would follow slots that were never
    // handed over.
    uint32_t head = Cqp()->sq_ring.head;
    uint8_t polarity = Cqp()->polarity;
    EXPECT_EQ(yolviw_cq_create(&cq, 0, 0, 0), c.status) << c.cq_id << " " << c.ceq_id;
    if (c.status == 0) {
      uint64_t header = SlotWord(head, 3);
      // Only 7 bits survive: 0x85 becomes 5, while 128 and 256 both become 0.
      EXPECT_EQ(header >> 24 & 0x7F, c.valid ? c.ceq_id & 0x7F : 0u) << c.ceq_id;
      EXPECT_EQ(header >> 49 & 1, c.valid) << c.ceq_id;
      Cqp()->sq_ring.head = head;  // built only: take the slot back
      Cqp()->polarity = polarity;
    } else {
      // A refusal comes before a slot is taken.
      EXPECT_EQ(Cqp()->sq_ring.head, head);
    }
  }
  // The last case left the refused id 257 in the queue, so a valid set goes back in for the
  // commands below.
  cq.cq_id = 9;
  cq.ceq_id = 3;
  cq.ceq_id_valid = 1;

  // A resize moves the ring; header bit 43 tells it.
  yolviw_cq_modify_info m = {};
  m.cq_pa = 0x9990000;
  m.cq_size = 64;
  m.cq_resize = 1;
  m.word2_param = 0x40001;
  ASSERT_EQ(yolviw_cq_modify(&cq, &m, 0, 1), 0);
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x04, nullptr), 0);
  e = Engine().elements.back();
  EXPECT_EQ(e[0], 64u);
  // Only the low part of word2_param reaches the element: bit 18 of 0x40001 is dropped.
  EXPECT_EQ(e[2], 1u);
  EXPECT_EQ(e[4], 0x9990000u);
  EXPECT_EQ(e[3] >> 43 & 1, 1u);
  EXPECT_EQ(cq.cq_size, 64u);

  // A modify checks the id against 256 only when asked to.
  struct ModifyCase {
    uint32_t ceq_id;
    uint8_t check, change;
    int32_t status;
  } modifies[] = {{257, 1, 0, -24}, {200, 1, 0, 0}, {128, 0, 1, 0}, {300, 0, 1, 0}, {127, 1, 1, 0}, {257, 1, 1, -24}};
  for (const ModifyCase &c : modifies) {
    yolviw_cq_modify_info mi = {};
    mi.ceq_id = c.ceq_id;
    mi.ceq_valid = c.check;
    mi.ceq_change = c.change;
    // A modify can write to the queue itself, as the resize did with cq_size, so each case works
    // on a state that is put back afterwards.
    yolviw_cq saved = cq;
    uint32_t head = Cqp()->sq_ring.head;
    uint8_t polarity = Cqp()->polarity;
    EXPECT_EQ(yolviw_cq_modify(&cq, &mi, 0, 0), c.status) << c.ceq_id;
    // The unchecked 300 passes and is cut to 300 & 0x7F = 44.
    if (c.status == 0 && c.change) EXPECT_EQ(SlotWord(head, 3) >> 24 & 0x7F, c.ceq_id & 0x7F) << c.ceq_id;
    Cqp()->sq_ring.head = head;  // built only: take the slot back
    Cqp()->polarity = polarity;
    cq = saved;
  }
  ASSERT_EQ(yolviw_cq_destroy(&cq, 0, 1), 0);
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x05, nullptr), 0);
  EXPECT_EQ(Engine().elements.back()[4], 0u) << "no ring address in a destroy";
  EXPECT_FALSE(yolviw_cq_known(Dev(), &cq));
}

// ------------------------------------------------------------ event queues
TEST_F(Rdma, EventQueueLimits) {
  OpenControlPath();
  // Counts up to 0x7FFFF are claimed over these 64 bytes, which works only as long as the inits
  // leave the entries untouched.
  uint8_t ring[64] = {};
  struct Case {
    uint32_t count, id;
    // An event queue's own id ends at 255, one below the 256 that a completion queue's commands
    // let through.
    int32_t status;
  } ceqs[] = {{0x1FFFF, 1, 0}, {0x20000, 1, -26}, {0, 1, -26}, {4, 255, 0}, {4, 256, -24}};
  for (const Case &c : ceqs) {
    yolviw_ceq ceq = {};
    yolviw_ceq_init_info info = {};
    info.dev = Dev();
    info.ceqe_base = ring;
    info.elem_cnt = c.count;
    info.ceq_id = c.id;
    EXPECT_EQ(yolviw_ceq_init(&ceq, &info), c.status) << c.count << " " << c.id;
    // An accepted init registers the queue with the device; ceq dies with this pass of the loop,
    // so its slot is emptied.
    if (c.status == 0) Dev()->ceq[c.id] = nullptr;
  }
  struct Aeq {
    uint32_t count;
    int32_t status;
  } aeqs[] = {{0x7FFFF, 0}, {0x80000, -26}};
  for (const Aeq &c : aeqs) {
    yolviw_aeq aeq = {};
    yolviw_aeq_init_info info = {};
    info.dev = Dev();
    info.aeqe_base = ring;
    info.elem_cnt = c.count;
    EXPECT_EQ(yolviw_aeq_init(&aeq, &info), c.status) << c.count;
  }
  Dev()->aeq = nullptr;
  // One call hands back at most 255 entries, and a refused call must add nothing to the engine's
  // count.
  EXPECT_EQ(yolviw_repost_aeq_entries(Dev(), 256), -26);
  ASSERT_EQ(yolviw_repost_aeq_entries(Dev(), 255), 0);
  EXPECT_EQ(Engine().aeq.returned, 255u);
}

TEST_F(Rdma, AsynchronousEventsByTheirSource) {
  OpenControlPath();
  // Three entries, so the three events below make exactly one lap.
  ASSERT_EQ(_ZylYolvInitializePeAsynchronousEventQueue(adapter, 3), 0u);
  yolviw_aeq *aeq = Dev()->aeq;
  auto word1 = [](uint64_t source) {
    // Queue id from bit 0, WQE index from 18, a flag at 33, event id from 34, source from 50, the
    // two states from 54 and 57, and a value from 61. Bit 63 stays clear.
    return 0x123ull | 0x2AAull << 18 | 1ull << 33 | 0x77ull << 34 | source << 50 | 5ull << 54 | 9ull << 57 | 2ull << 61;
  };
  ASSERT_TRUE(sim::nic::fortygig::RdmaAsyncEvent(Fn(), 0xC0FFEE, word1(1)));
  ASSERT_TRUE(sim::nic::fortygig::RdmaAsyncEvent(Fn(), 0xBEEF, word1(2)));
  ASSERT_TRUE(sim::nic::fortygig::RdmaAsyncEvent(Fn(), 0xDEAD, word1(7)));
  EXPECT_FALSE(sim::nic::fortygig::RdmaAsyncEvent(Fn(), 0, word1(1))) << "no room until entries are handed back";
  yolviw_aeqe_info info = {};
  ASSERT_EQ(Dev()->aeq_ops->get_next_aeqe(aeq, &info), 0);
  EXPECT_EQ(info.compl_ctx, 0xC0FFEEu);
  EXPECT_EQ(info.qp_cq_id, 0x123u);
  EXPECT_EQ(info.wqe_idx, 0x2AA);
  EXPECT_EQ(info.ae_id, 0x77);
  EXPECT_EQ(info.state_a, 5);
  EXPECT_EQ(info.state_b, 9);
  EXPECT_EQ(info.value_61, 2);
  EXPECT_EQ(info.flag_33, 1);
  EXPECT_EQ(info.flag_a, 1);
  // Source 2 leaves the WQE index as it was; source 7 writes no flag, no
  // context and no index.
  info.wqe_idx = 0x1111;
  ASSERT_EQ(yolviw_get_next_aeqe(aeq, &info), 0);
  EXPECT_EQ(info.wqe_idx, 0x1111);
  EXPECT_EQ(info.flag_a, 0);
  EXPECT_EQ(info.flag_b, 1);
  EXPECT_EQ(info.compl_ctx, 0xBEEFu);
  info = {};
  // A set flag reads 1 and a cleared one 0, so a 4 that survives proves the field was not written
  // at all.
  info.flag_b = 4;
  ASSERT_EQ(yolviw_get_next_aeqe(aeq, &info), 0);
  EXPECT_EQ(info.flag_b, 4);
  EXPECT_EQ(info.compl_ctx, 0u);
  EXPECT_EQ(info.ae_id, 0x77);
  // A full lap inverts the expected polarity; the old lap's entry is stale.
  EXPECT_EQ(aeq->polarity, 0);
  EXPECT_EQ(yolviw_get_next_aeqe(aeq, &info), -32);
  ASSERT_EQ(yolviw_repost_aeq_entries(Dev(), 3), 0);
  ASSERT_TRUE(sim::nic::fortygig::RdmaAsyncEvent(Fn(), 1, word1(12)));
  ASSERT_EQ(yolviw_get_next_aeqe(aeq, &info), 0);
  EXPECT_EQ(info.flag_e, 1);
  // info was zeroed before the previous event, so 0 here means source 12 does not write the index
  // either.
  EXPECT_EQ(info.wqe_idx, 0);
}

TEST_F(Rdma, CompletionEventsNameTheirQueue) {
  OpenControlPath();
  ASSERT_EQ(_ZylYolvInitializePeControlCompletionEventQueue(adapter, 2), 0u);
  yolviw_ceq *ceq = Dev()->ceq[0];
  yolviw_cq *ccq = Dev()->ccq;
  EXPECT_EQ(yolviw_process_ceq(Dev(), ceq), nullptr) << "nothing yet";
  // Two events fill the ring of two, and the second brings the wrap that flips the polarity.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(sim::nic::fortygig::RdmaCqEvent(Fn(), 0, (uint64_t)(uintptr_t)ccq >> 1));
    EXPECT_EQ(Dev()->ceq_ops->process_ceq(Dev(), ceq), ccq) << i;
  }
  EXPECT_EQ(Engine().ceqProcessed, (std::vector<uint32_t>{0, 0})) << "the queue's id handed back";
  EXPECT_EQ(ceq->polarity, 0);
  EXPECT_EQ(yolviw_process_ceq(Dev(), ceq), nullptr) << "the old lap's entry";
  // An entry naming no completion queue of the device is printed and left
  // in place, never followed.
  ASSERT_TRUE(sim::nic::fortygig::RdmaCqEvent(Fn(), 0, 0xDEAD0000ull >> 1));
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_process_ceq(Dev(), ceq), nullptr); });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_process_ceq: bad cq ptr")) << log;
  // Two consumed events had already wrapped the tail to 0, and the refused one does not advance
  // it.
  EXPECT_EQ(ceq->ceq_ring.tail, 0u);
}

}  // namespace
