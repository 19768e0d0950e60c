// The control queue pair and its completion queue against the engine's
// model: creation through the host context, the ring and polarity rules,
// completions with the echoed context, errors and time-outs.
#include <vector>

#include "rdma_fixture.h"
#include "testbed_trace.h"

namespace {

using rdmatest::Rdma;
using testbed::W;

// The encoded size is the base-2 logarithm less one: 4 gives 1, 8 gives 2 and 2048 gives 10. The
// refused sizes cover both rules: 3, 5 and 2049 are no powers of two, and 4096 is one but too
// large.
TEST_F(Rdma, RingSizesArePowersOfTwoFrom4To2048) {
  OpenDevice();
  struct Case {
    uint32_t size;
    int32_t status;
    uint32_t encoded;
  } cases[] = {{3, -26, 0}, {5, -26, 0}, {2049, -26, 0}, {4096, -26, 0}, {4, 0, 1}, {8, 0, 2}, {2048, 0, 10}};
  for (const Case &c : cases) {
    yolviw_cqp cqp = {};
    yolviw_cqp_init_info info = {};
    info.dev = Dev();
    info.sq = (uint8_t *)&cqp;  // never touched here
    info.sq_size = c.size;
    EXPECT_EQ(yolviw_cqp_init(&cqp, &info), c.status) << c.size;
    EXPECT_EQ(cqp.hw_sq_size, c.encoded) << c.size;
    EXPECT_EQ(cqp.signature, c.status == 0 ? 0x51505347u : 0u) << "a refused size leaves the record untouched";
  }
  // The records were locals of the loop, so no pointer to them may stay in the device for the
  // fixture's clean-up.
  Dev()->cqp = nullptr;
}

TEST_F(Rdma, CreationHandsTheHostContextOver) {
  OpenDevice();
  Fn().StartRecording();
  ASSERT_EQ(_ZylYolvInitializePeControlQueuePair(adapter), 0u);
  std::vector<testbed::Traced> writes = testbed::Writes(Fn().StopRecording());
  yolviw_cqp *cqp = Cqp();
  ASSERT_NE(cqp, nullptr);
  ASSERT_GE(writes.size(), 2u);
  // The order is part of the check: the high half of the context's address goes out first, the low
  // half second.
  EXPECT_TRUE(testbed::SameTrace({W(0x8200, cqp->host_ctx_pa >> 32), W(0x8180, (uint32_t)cqp->host_ctx_pa)},
                                 {writes[0], writes[1]}));
  uint64_t ctx[4] = {};
  for (int i = 0; i < 4; ++i) yolviw_get_wqe_word(cqp->host_ctx, 8 * i, &ctx[i]);
  EXPECT_EQ(ctx[0], 1u << 8) << "encoded ring size in bits 11:8";
  EXPECT_EQ(ctx[1], cqp->sq_pa);
  EXPECT_EQ(ctx[2], Dev()->fpm_query_buf_pa);
  // The pair's own address is stored so that completions can echo it. The poll hands it back as
  // info.cqp and refuses an entry that carries another value.
  EXPECT_EQ(ctx[3], (uint64_t)(uintptr_t)cqp);
  EXPECT_TRUE(Engine().created);
  EXPECT_EQ(Engine().sqSize, 4u);
}

TEST_F(Rdma, AStalledEngineTimesTheCreationOut) {
  OpenDevice("fault.fortygig.pe_stall = 1\n");
  uint64_t start = Fn().NowUs();
  std::string log = rdmatest::Logged(0x40 | 0x10000, [&] {
    EXPECT_EQ(_ZylYolvInitializePeControlQueuePair(adapter), fortytest::Status(0x8001));
  });
  EXPECT_TRUE(rdmatest::Has(log, "yolviw_cqp_create: cqp create timeout")) << log;
  EXPECT_GE(Fn().NowUs() - start, 10010u) << "1001 polls of 10 us";
  // A creation that timed out must leave no pair behind, because a pair still on record makes the
  // next attempt refuse with this same status.
  EXPECT_EQ(Dev()->cqp, nullptr);
}

TEST_F(Rdma, ThreeOfFourSlotsBeforeTheRingIsFull) {
  OpenDevice();
  ASSERT_EQ(_ZylYolvInitializePeControlQueuePair(adapter), 0u);
  yolviw_cqp *cqp = Cqp();
  uint32_t index = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_NE(yolviw_cqp_get_next_send_wqe(cqp, &index), nullptr);
    EXPECT_EQ(index, i);
  }
  // One slot stays empty so that a full ring differs from an empty one, where head equals tail.
  // Nothing was posted, so the tail is still 0, and advancing head 3 would give (3 + 1) % 4 = 0.
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_cqp_get_next_send_wqe(cqp, &index), nullptr); });
  EXPECT_TRUE(rdmatest::Has(log, "ring is full head 3 tail 0 size 4")) << log;
  EXPECT_EQ(yolviw_cqp_nop(cqp, 1, 0), -20);
  EXPECT_EQ(cqp->polarity, 1) << "slot 0 of the first lap";
}

TEST_F(Rdma, NopsCompleteAndThePolarityFlipsOnEveryWrap) {
  OpenControlPath();
  yolviw_cqp *cqp = Cqp();
  yolviw_cq *ccq = Dev()->ccq;
  // The creation of the completion queue took CQP slot 0 and CCQ entry 0.
  EXPECT_EQ(cqp->sq_ring.head, 1u);
  EXPECT_EQ(ccq->cq_ring.head, 1u);
  std::vector<uint8_t> seen_cqp, seen_ccq;
  for (uint64_t n = 0; n < 9; ++n) {
    // The slot has to be noted before the post, which moves the head on; the completion entry
    // below is noted before the poll for the same reason.
    uint32_t slot = cqp->sq_ring.head;
    ASSERT_EQ(Dev()->cqp_cmd_ops->cqp_nop(cqp, 0x1000 + n, 1), 0) << n;
    seen_cqp.push_back((uint8_t)(SlotWord(slot, 3) >> 63));
    EXPECT_EQ(SlotWord(slot, 3) >> 32 & 0x3F, 0x24u);
    uint32_t entry = ccq->cq_ring.head;
    yolviw_ccq_cqe_info info = {};
    ASSERT_EQ(yolviw_poll_for_cqp_op_done(cqp, 0x24, &info), 0) << n;
    uint64_t header = 0;
    // Entries are 64 bytes apart, and the valid bit is the top bit of the word at byte 24, as in
    // the command elements.
    yolviw_get_wqe_word((const void *)(uintptr_t)(ccq->cq_base + 64 * entry), 24, &header);
    seen_ccq.push_back((uint8_t)(header >> 63));
    EXPECT_EQ(info.scratch, 0x1000 + n);
    EXPECT_EQ(info.op_code, 0x24);
    EXPECT_EQ(info.cqp, cqp);
    EXPECT_EQ(info.error, 0);
  }
  // Slots 1-3 of lap one, then 0-3 of lap two (valid 0), then 0-1 of lap three.
  EXPECT_EQ(seen_cqp, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(seen_ccq, seen_cqp) << "the engine writes each lap with its own valid bit";
  uint64_t shadow = 0;
  yolviw_get_wqe_word((const void *)(uintptr_t)ccq->shadow_area, 0, &shadow);
  EXPECT_EQ(shadow, ccq->cq_ring.head) << "the head is handed back";
  // Ten commands went through, the queue's creation and nine no-ops, so the tail wraps to 2.
  // Comparing the whole register also shows that its error bit is clear.
  EXPECT_EQ(Fn().Peek(kYolvIwPfCqpTail), 10u % 4);
}

TEST_F(Rdma, AnErrorCompletionStillFillsTheRecord) {
  // The fault names the no-op's opcode, so the completion queue's creation, opcode 0x03, still
  // succeeds and can carry the failing completion.
  OpenControlPath("fault.fortygig.pe_error_opcode = 0x24\n");
  yolviw_ccq_cqe_info info = {};
  ASSERT_EQ(yolviw_cqp_nop(Cqp(), 77, 1), 0);
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x24, &info), -39); });
  EXPECT_TRUE(rdmatest::Has(log, "hw returned cqp error")) << log;
  EXPECT_EQ(info.error, 1);
  EXPECT_EQ(info.maj_err_code, Engine().errorMajor);
  EXPECT_EQ(info.min_err_code, Engine().errorMinor);
  EXPECT_EQ(info.scratch, 77u);
  // The error also stays in the tail register after the completion is consumed. Commands that poll
  // this register refuse to start while the bit is set.
  EXPECT_EQ(Fn().Peek(kYolvIwPfCqpTail) & kYolvIwCqpTailError, kYolvIwCqpTailError);
}

TEST_F(Rdma, AnOpcodeMismatchIsOnlyReported) {
  OpenControlPath();
  ASSERT_EQ(yolviw_cqp_nop(Cqp(), 0, 1), 0);
  // The no-op completes as 0x24 while the caller asks for 0x20. The completion is consumed and the
  // result is 0, so a caller that depends on the opcode must compare it itself. A null record is
  // accepted here.
  std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x20, nullptr), 0); });
  EXPECT_TRUE(rdmatest::Has(log, "opcode mismatch for my op code 0x20, returned opcode 24")) << log;
}

TEST_F(Rdma, AStaleEntryIsNeverConsumed) {
  OpenControlPath();
  yolviw_cq *ccq = Dev()->ccq;
  // Built but not posted: no completion comes.
  ASSERT_EQ(yolviw_cqp_nop(Cqp(), 0, 0), 0);
  uint64_t start = Fn().NowUs();
  EXPECT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x24, nullptr), -37);
  EXPECT_GE(Fn().NowUs() - start, 10000u);
  // Head and polarity must survive the time-out unchanged. Otherwise the late completion would be
  // looked for in the wrong entry or with the wrong valid bit.
  EXPECT_EQ(ccq->cq_ring.head, 1u);
  EXPECT_EQ(ccq->polarity, 1);
  // An entry naming another queue pair is refused, not followed.
  yolviw_put_wqe_word((void *)(uintptr_t)(ccq->cq_base + 64), 8, 0x1234);
  // Bit 63 matches the queue's polarity of 1, so the entry looks new and the foreign context
  // 0x1234 is the one thing left to refuse it.
  yolviw_put_wqe_word((void *)(uintptr_t)(ccq->cq_base + 64), 24, 1ull << 63);
  yolviw_ccq_cqe_info info = {};
  EXPECT_EQ(yolviw_ccq_get_cqe_info(ccq, &info), -19);
  // The head stays on the refused entry, which is where the engine will write the real completion.
  EXPECT_EQ(ccq->cq_ring.head, 1u);
  // Now posted: the engine overwrites the entry with the real completion.
  ASSERT_EQ(yolviw_cqp_post_sq(Cqp()), 0);
  EXPECT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x24, nullptr), 0);
}

TEST_F(Rdma, CompletionQueueInitLimits) {
  OpenControlPath();
  struct Case {
    uint32_t elements, ceq_id;
    uint8_t valid;
    int32_t status;
  } cases[] = {
      {0x3FFFF, 0, 0, 0}, {0x40000, 0, 0, -26}, {0, 0, 0, -26},
      {4, 127, 1, 0}, {4, 128, 1, 0}, {4, 256, 1, 0},  // valid or not, up to 256
      {4, 257, 1, -24}, {4, 255, 0, 0}, {4, 256, 0, 0}, {4, 257, 0, -24},
  };
  // The device's own queue is saved and put back at the end, so that the fixture's clean-up finds
  // that one and not a local of the loop.
  yolviw_cq *own = Dev()->ccq;
  // One entry's worth of memory is enough even for 0x3FFFF elements, because init records the
  // address and count without walking the ring.
  uint8_t ring[64] = {};
  for (const Case &c : cases) {
    yolviw_cq cq = {};
    yolviw_ccq_init_info info = {};
    info.dev = Dev();
    info.cq_base = ring;
    info.num_elem = c.elements;
    info.ceq_id = c.ceq_id;
    info.ceq_id_valid = c.valid;
    EXPECT_EQ(yolviw_ccq_init(&cq, &info), c.status) << c.elements << " " << c.ceq_id;
  }
  Dev()->ccq = own;
}

// The control completion queue created over memory the software gave back,
// its ring or its shadow area, is noted once by what lies there.
TEST(RdmaControlCompletionQueue, CreatedOverMemoryNotHeldIsNoted) {
  for (bool ring_gone : {true, false}) {
    SCOPED_TRACE(ring_gone ? "ring" : "shadow area");
    rdmatest::Rig rig;
    rig.OpenDevice();
    ASSERT_EQ(_ZylYolvInitializePeControlQueuePair(rig.adapter), 0u);
    // Host memory, as the module's own: its release destroys and frees it.
    yolviw_cq &ccq = *(yolviw_cq *)ZylAllocateMemory(sizeof(yolviw_cq), __FILE__, __LINE__);
    uint64_t ring_pa = 0, shadow_pa = 0;
    uint8_t *ring = (uint8_t *)ZylAllocateDeviceDmaMemory(rig.adapter, 256, 128, &ring_pa, __FILE__, __LINE__);
    uint8_t *shadow = (uint8_t *)ZylAllocateDeviceDmaMemory(rig.adapter, 64, 128, &shadow_pa, __FILE__, __LINE__);
    memset(ring, 0, 256);
    memset(shadow, 0, 64);
    EFI_PHYSICAL_ADDRESS gone = 0;
    // Allocating a page and freeing it gives an address that is real memory but no longer held by
    // the software.
    ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &gone), EFI_SUCCESS);
    ASSERT_EQ(gBS->FreePages(gone, 1), EFI_SUCCESS);
    yolviw_ccq_init_info info = {};
    info.dev = rig.Dev();
    info.cq_base = ring;
    info.shadow_area = shadow;
    info.cq_pa = ring_gone ? gone : ring_pa;
    info.shadow_area_pa = ring_gone ? shadow_pa : gone;
    info.num_elem = 4;
    ASSERT_EQ(yolviw_ccq_init(&ccq, &info), 0);
    // A completion written where the software does not look never arrives.
    EXPECT_EQ(yolviw_ccq_create(&ccq, 0, 1, 1), ring_gone ? -37 : 0);
    const std::string what =
        ring_gone ? "the control completion queue is" : "the control completion queue's shadow area is";
    EXPECT_EQ(sim::ClaimSoftwareFaults(what + " on over memory").size(), 1u);
    // The fault is noted but does not stop the engine: the queue is up in both cases.
    EXPECT_TRUE(rig.Engine().ccqUp);
  }
}

TEST_F(Rdma, CreateWithoutPostBuildsTheElementOnly) {
  OpenDevice();
  ASSERT_EQ(_ZylYolvInitializePeControlQueuePair(adapter), 0u);
  uint64_t ring_pa = 0, shadow_pa = 0;
  uint8_t *ring = (uint8_t *)ZylAllocateDeviceDmaMemory(adapter, 256, 128, &ring_pa, __FILE__, __LINE__);
  uint8_t *shadow = (uint8_t *)ZylAllocateDeviceDmaMemory(adapter, 64, 128, &shadow_pa, __FILE__, __LINE__);
  // The ring must start zeroed. In the first lap a valid bit of 1 means a new completion, so
  // leftover data could be taken for one.
  memset(ring, 0, 256);
  memset(shadow, 0, 64);
  yolviw_cq ccq = {};
  yolviw_ccq_init_info info = {};
  info.dev = Dev();
  info.cq_base = ring;
  info.shadow_area = shadow;
  info.cq_pa = ring_pa;
  info.shadow_area_pa = shadow_pa;
  info.num_elem = 4;
  // The values are chosen to show up in the element: each lands in its own word or bit field, and
  // word2_param is wider than its field.
  info.ceq_id = 0x45;
  info.ceq_id_valid = 1;
  info.word2_param = 0x7FFFF;
  info.avoid_mem_cflct = 1;
  info.pbl_chunk_size = 1;
  info.word7_value = 9;
  ASSERT_EQ(yolviw_ccq_init(&ccq, &info), 0);
  ASSERT_EQ(yolviw_ccq_create(&ccq, 0, 1, 0), 0);
  EXPECT_TRUE(Engine().opcodes.empty()) << "nothing posted";
  EXPECT_EQ(SlotWord(0, 0), 4u);
  // The record's address is stored shifted right by one. This is the value by which an event later
  // leads back to the queue.
  EXPECT_EQ(SlotWord(0, 1), (uint64_t)(uintptr_t)&ccq >> 1);
  // 0x7FFFF has 19 bits and the field 18, so the top bit is dropped.
  EXPECT_EQ(SlotWord(0, 2), 0x3FFFFu);
  EXPECT_EQ(SlotWord(0, 4), ring_pa);
  EXPECT_EQ(SlotWord(0, 5), shadow_pa);
  EXPECT_EQ(SlotWord(0, 7), 9u);
  // The event queue id 0x45 starts at bit 24 and opcode 0x03 at bit 32; bit 63 is 1 because slot 0
  // belongs to the ring's first lap.
  EXPECT_EQ(SlotWord(0, 3), 0x45ull << 24 | 0x03ull << 32 | 1ull << 44 | 1ull << 46 | 1ull << 49 | 1ull << 61 |
                                1ull << 63);
  // Posted now, the creation completes on the queue it creates.
  ASSERT_EQ(yolviw_cqp_post_sq(Cqp()), 0);
  EXPECT_EQ(yolviw_ccq_create_done(&ccq), 0);
  EXPECT_TRUE(Engine().ccqUp);
  EXPECT_EQ(Engine().ccqCeqId, 0x45u);

  // Arming moves the sequence 0 -> 1 -> 2 with bit 14 set, and names queue 0.
  for (uint64_t expect : {0x14000ull, 0x24000ull}) {
    // The sequence sits above bit 16: 1 << 16 | 1 << 14 is 0x14000, and the second arming gives 2
    // << 16 | 1 << 14, 0x24000. The word lies at byte 32 of the shadow area, apart from the head
    // at byte 0.
    ASSERT_EQ(yolviw_ccq_arm(&ccq), 0);
    uint64_t arm = 0;
    yolviw_get_wqe_word(shadow, 32, &arm);
    EXPECT_EQ(arm, expect);
  }
  EXPECT_TRUE(Engine().ccqArmed);

  // Armed and naming event queue 0x45, the queue raises one event on its
  // next completion, and the event names it.
  uint64_t ceq_pa = 0;
  uint8_t *ceq_ring = (uint8_t *)ZylAllocateDeviceDmaMemory(adapter, 64, 256, &ceq_pa, __FILE__, __LINE__);
  memset(ceq_ring, 0, 64);
  yolviw_ceq ceq = {};
  yolviw_ceq_init_info ceq_info = {};
  ceq_info.dev = Dev();
  ceq_info.ceqe_base = ceq_ring;
  ceq_info.ceqe_pa = ceq_pa;
  // Event entries are 8 bytes each, so eight of them fill the 64 bytes allocated above.
  ceq_info.elem_cnt = 8;
  ceq_info.ceq_id = 0x45;
  ASSERT_EQ(yolviw_ceq_init(&ceq, &ceq_info), 0);
  ASSERT_EQ(yolviw_ceq_create(&ceq, 0, 1), 0);
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x16, nullptr), 0);
  // The completion queue was armed before the event queue existed, so the completion of opcode
  // 0x16 is the first to raise an event. Processing it turns the stored context back into the
  // queue's address.
  EXPECT_EQ(yolviw_process_ceq(Dev(), &ceq), &ccq) << "the creation's completion raised it";
  // An event uses up the arming, so the no-op below completes without raising another until the
  // queue is armed again.
  EXPECT_FALSE(Engine().ccqArmed);
  ASSERT_EQ(yolviw_cqp_nop(Cqp(), 0, 1), 0);
  ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x24, nullptr), 0);
  EXPECT_EQ(yolviw_process_ceq(Dev(), &ceq), nullptr) << "disarmed: no second event";
  // The event queue's record is a local, so its slot in the device is cleared.
  Dev()->ceq[0x45] = nullptr;
  // Each queue goes down before its ring is given back.
  ASSERT_EQ(yolviw_ceq_destroy(&ceq, 0, 1), 0);
  // The event queue goes first because its destruction is confirmed by a completion, which needs
  // the completion queue still running. The completion queue goes last and has nothing left to
  // report on, hence the fixed delay before its memory is freed.
  ASSERT_EQ(yolviw_cceq_destroy_done(&ceq), 0);
  ZylFreeDeviceDmaMemory(adapter, ceq_ring, __FILE__, __LINE__);
  ASSERT_EQ(yolviw_ccq_destroy(&ccq, 0, 1), 0);
  ZylDelayMilliseconds(1);  // the engine reports no completion of its own destruction
  Dev()->ccq = nullptr;
  ZylFreeDeviceDmaMemory(adapter, ring, __FILE__, __LINE__);
  ZylFreeDeviceDmaMemory(adapter, shadow, __FILE__, __LINE__);
}

}  // namespace
