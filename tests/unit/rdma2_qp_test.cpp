// A queue pair's control side against the engine's model: the record
// (doorbell, encoded ring sizes, checks), the commands the engine takes,
// and the context it reads at creation.
#include <string.h>

#include <vector>

#include "adapters/fortygig/yolv_osdep.h"
#include "rdma2_fixture.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

constexpr uint64_t kPolarity = 1ull << 63;

// A queue pair ready for yolviw_qp_init, with its own domain, rings and context block. Tests alter
// info before the init call, post commands on qp, and use Took to wait for each one and get its
// element.
struct QpRig {
  Rdma &t;
  yolviw_pd pd = {};
  yolv_dma_block ctx = {};
  std::vector<uint64_t> sq = std::vector<uint64_t>(4 * 128), rq = std::vector<uint64_t>(4 * 64);
  std::vector<uint64_t> sq_ids = std::vector<uint64_t>(128), rq_ids = std::vector<uint64_t>(64);
  uint64_t shadow[8] = {};
  yolviw_qp qp = {};
  yolviw_qp_init_info info = {};
  // The checks here are EXPECT because googletest's ASSERT returns from the function, which a
  // constructor does not allow.
  explicit QpRig(Rdma &rig, uint32_t qp_id = 5) : t(rig) {
    EXPECT_EQ(yolviw_pd_init(t.Dev(), &pd, 1), 0);
    EXPECT_EQ(yolv_alloc_dma_memory(t.Hw(), &ctx, 0, 4096, 4096), 0);
    yolviw_qp_uk_init_info &uk = info.qp_uk_init_info;
    // These are the addresses the software side works through. The engine is given the physical
    // addresses set further down, which lie in another page and not in these vectors.
    uk.sq = (uint64_t)(uintptr_t)sq.data();
    uk.rq = (uint64_t)(uintptr_t)rq.data();
    uk.shadow_area = (uint64_t)(uintptr_t)shadow;
    uk.sq_wrtrk_array = sq_ids.data();
    uk.rq_wrid_array = rq_ids.data();
    uk.qp_id = qp_id;
    uk.sq_size = 32;
    uk.rq_size = 8;
    // Three fragments make a 64-byte element, so the 32 send elements take 2048 bytes and the 8
    // receive elements 512.
    uk.max_sq_frag_cnt = 3;
    uk.max_rq_frag_cnt = 3;
    info.pd = &pd;
    info.host_ctx = (uint8_t *)ctx.va;
    info.host_ctx_pa = ctx.pa;
    // One held page is split between the four parts: the send ring fills 0x000 to 0x7FF exactly,
    // the receive ring needs 0x200 bytes from 0x800, and the other two follow at 0xC00 and 0xE00.
    // A larger sq_size would run into the receive ring.
    uint64_t held = t.Pages();
    info.sq_pa = held;
    info.rq_pa = held + 0x800;
    info.shadow_area_pa = held + 0xC00;
    info.fourth_pa = held + 0xE00;
  }
  // The block came from the fixture's hardware record, so the rig has to go before the fixture
  // does. Declaring it inside the test body ensures that.
  ~QpRig() { yolv_free_dma_memory(t.Hw(), &ctx); }
  uint64_t Ctx(uint32_t word) const { return ((const uint64_t *)ctx.va)[word]; }
  // Posts nothing itself: waits for the last posted command's completion.
  std::vector<uint64_t> Took(uint8_t opcode) {
    // Call it once after each posted command. With a second command outstanding, elements.back()
    // could belong to the other one.
    yolviw_ccq_cqe_info done = {};
    EXPECT_EQ(yolviw_poll_for_cqp_op_done(t.Cqp(), opcode, &done), 0);
    EXPECT_EQ(done.error, 0) << "major 0x" << std::hex << done.maj_err_code;
    return t.Engine().elements.back();
  }
};

TEST_F(Rdma, QpInitSetsTheDoorbellAndTheEncodedSizes) {
  OpenControlPath();
  QpRig r(*this);
  r.info.f1 = 1;
  r.info.ctx_value_e = 0x1234;
  ASSERT_EQ(Dev()->qp_ops->qp_init(&r.qp, &r.info), 0);
  // The doorbell is an address in the mapped registers: their base plus a fixed offset.
  EXPECT_EQ(r.qp.wqe_alloc_reg, (uint64_t)(uintptr_t)Hw()->regs + 0x4E3000);
  EXPECT_EQ(r.qp.hw_sq_size, 4) << "32 elements of 64 bytes are 64 units";
  // 8 elements of 64 bytes are 16 units of 32 bytes. The code is the base-2 logarithm less 2, so
  // 16 gives 2 and the send ring's 64 gives 4.
  EXPECT_EQ(r.qp.hw_rq_size, 2) << "8 receive elements of 64 bytes";
  EXPECT_EQ(r.qp.qp_type, 1);
  EXPECT_EQ(r.qp.pd, &r.pd);
  EXPECT_EQ(r.qp.dev_value_a, Dev()->qp_value_a);
  EXPECT_EQ(yolviw_qp_encoded_size(4), 0);
  // Sizes between powers of two round down: 4 to 7 give 0, and 8 is the first to give 1. At the
  // top, 16384 is 2 to the 14th and gives 12.
  EXPECT_EQ(yolviw_qp_encoded_size(7), 0);
  EXPECT_EQ(yolviw_qp_encoded_size(8), 1);
  EXPECT_EQ(yolviw_qp_encoded_size(16384), 12);
}

TEST_F(Rdma, QpInitRefusesBrokenRecords) {
  OpenControlPath();
  // Its signature is right and its device pointer null, so it gets past the domain check and fails
  // at the next one.
  yolviw_pd orphan = {kIwSigPd, 0, nullptr, 0};
  // Left zeroed, so the signature check is what refuses it.
  yolviw_srq srq = {};
  struct Case {
    const char *what;
    std::function<void(yolviw_qp_init_info &)> spoil;
    int32_t status;
    const char *message;
  } cases[] = {
      {"no domain", [](yolviw_qp_init_info &i) { i.pd = nullptr; }, -19, "bad info->pd ptr"},
      {"domain without a device", [&](yolviw_qp_init_info &i) { i.pd = &orphan; }, -19, "bad info->pd->dev ptr"},
      {"shared queue without its signature",
       [&](yolviw_qp_init_info &i) {
         i.uses_srq = 1;
         i.srq = &srq;
       },
       -19, "yolviw_qp_init: bad srq ptr"},
      {"ring sizes the work side refuses", [](yolviw_qp_init_info &i) { i.qp_uk_init_info.sq_size = 6; }, -26,
       "yolviw_qp_uk_init failed status 0xffffffe6"},
      {"page-list index beyond the pool",
       [](yolviw_qp_init_info &i) {
         // With pbl_mapped set, sq_pa is taken as an index into the page list instead of an
         // address. This test sets up no pool, so even index 0 is out of range.
         i.pbl_mapped = 1;
         i.sq_pa = 0;
       },
       -44, "Invalid sq first_pm_pbl_idx 0x0"},
  };
  for (const Case &c : cases) {
    // A new rig for each case, so that one case's damage does not reach the next.
    QpRig r(*this);
    c.spoil(r.info);
    int32_t status = 0;
    std::string log = rdmatest::Logged(0x40, [&] { status = yolviw_qp_init(&r.qp, &r.info); });
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_TRUE(rdmatest::Has(log, c.message)) << c.what << ": " << log;
  }
}

TEST_F(Rdma, QpIdLimitsOfCreation) {
  OpenControlPath();
  // The ids on either side of the accepted range, 1 to 0x3FFFF (18 bits). Initialisation takes
  // both; creation is what refuses them, before it uses a ring element or tracks the pair.
  for (uint32_t id : {0u, 0x40000u}) {
    QpRig r(*this, id);
    ASSERT_EQ(yolviw_qp_init(&r.qp, &r.info), 0);
    yolviw_qp_create_info ci = {};
    uint32_t head = Cqp()->sq_ring.head;
    std::string log = rdmatest::Logged(0x40, [&] { EXPECT_EQ(yolviw_qp_create(&r.qp, &ci, 0, 1), -22); });
    char text[64];
    snprintf(text, sizeof text, "yolviw_qp_create: invalid qp id 0x%x", id);
    EXPECT_TRUE(rdmatest::Has(log, text)) << log;
    EXPECT_EQ(Cqp()->sq_ring.head, head) << "no element for " << id;
    EXPECT_FALSE(yolviw_qp_known(Dev(), &r.qp));
  }
  // The highest id that fits in 18 bits must go through creation and destruction.
  QpRig r(*this, 0x3FFFF);
  ASSERT_EQ(yolviw_qp_init(&r.qp, &r.info), 0);
  yolviw_qp_create_info ci = {};
  ASSERT_EQ(yolviw_qp_create(&r.qp, &ci, 0, 1), 0);
  r.Took(0x00);
  EXPECT_EQ(Engine().qps.count(0x3FFFF), 1u);
  ASSERT_EQ(yolviw_qp_destroy(&r.qp, 0, 0, 0, 1), 0);
  r.Took(0x02);
  EXPECT_TRUE(Engine().qps.empty());
}

// The whole life of a pair: context, create, modify, flush, upload,
// suspend, resume, destroy; each element checked word by word, and nothing
// left behind in the engine or the device.
TEST_F(Rdma, QpLifeCycleElementsAndNothingLeftBehind) {
  OpenControlPath();
  QpRig r(*this);
  r.info.pbl_mapped = 0;
  ASSERT_EQ(yolviw_qp_init(&r.qp, &r.info), 0);
  yolviw_qp_ctx_info cx = {};
  // A marker: it lands in context word 21 and is looked for there after creation and again after
  // the upload.
  cx.value_v = 0xABCDEF;
  // The context must be filled before the create command, since the engine reads it from host
  // memory while it carries that command out.
  ASSERT_EQ(Dev()->qp_ops->qp_setctx(&r.qp, (uint8_t *)r.ctx.va, &cx), 0);

  yolviw_qp_create_info ci = {5, 2, 1, 0, 1, 1};
  ASSERT_EQ(Dev()->qp_ops->qp_create(&r.qp, &ci, 77, 1), 0);
  std::vector<uint64_t> e = r.Took(0x00);
  EXPECT_EQ(e[2], r.ctx.pa);
  EXPECT_EQ(e[5], r.info.shadow_area_pa);
  // The low 5 is the queue pair's id and the 5 at bit 60 is the first value in ci. Create has
  // opcode 0, so nothing shows from bit 32 up to bit 41.
  EXPECT_EQ(e[3] & ~kPolarity, 5ull | 1ull << 42 | 1ull << 43 | 1ull << 48 | 1ull << 53 | 1ull << 59 | 5ull << 60);
  EXPECT_TRUE(yolviw_qp_known(Dev(), &r.qp)) << "tracked once created";
  ASSERT_EQ(Engine().qps.count(5), 1u);
  EXPECT_EQ(Engine().qps[5][21], 0xABCDEFu) << "the engine read the context";

  yolviw_qp_modify_info mi = {};
  mi.value_m = 0xFFFF;
  mi.value_n = 0x1F;
  mi.next_state = 5;
  mi.m6 = mi.m7 = mi.m8 = mi.m9 = 1;
  ASSERT_EQ(Dev()->qp_ops->qp_modify(&r.qp, &mi, 0, 1), 0);
  e = r.Took(0x01);
  // 0xFFFF is cut to 14 bits and 0x1F to 4 bits, so neither can spill into a neighbouring field.
  EXPECT_EQ(e[1], 0x3FFFull << 32 | 0xFull << 48);
  EXPECT_EQ(e[3] & ~kPolarity, 5ull | 0x01ull << 32 | 1ull << 48 | 1ull << 55 | 3ull << 56 | 1ull << 58 | 5ull << 60);
  // m8 and m9 are still set here, so the zero in bits 56-57 comes from the state alone.
  mi.next_state = 4;
  ASSERT_EQ(yolviw_qp_modify(&r.qp, &mi, 0, 1), 0);
  e = r.Took(0x01);
  EXPECT_EQ(e[3] >> 56 & 3, 0u) << "the termination value needs state 5";
  // The termination value comes from M9 and M8 alone; M6 and M7 have bits of their own.
  mi.next_state = 5;
  mi.m6 = mi.m7 = 1;
  mi.m8 = mi.m9 = 0;
  ASSERT_EQ(yolviw_qp_modify(&r.qp, &mi, 0, 1), 0);
  e = r.Took(0x01);
  EXPECT_EQ(e[3] >> 56 & 3, 0u);
  EXPECT_EQ(e[3] & (1ull << 55 | 1ull << 58), 1ull << 55 | 1ull << 58);
  // The opposite setting: bits 56-57 are filled while 55 and 58 stay clear, which shows that the
  // two pairs of flags do not mix.
  mi.m6 = mi.m7 = 0;
  mi.m8 = mi.m9 = 1;
  ASSERT_EQ(yolviw_qp_modify(&r.qp, &mi, 0, 1), 0);
  e = r.Took(0x01);
  EXPECT_EQ(e[3] >> 56 & 3, 3u);
  EXPECT_EQ(e[3] & (1ull << 55 | 1ull << 58), 0u);

  // The send of 0x15 shows its mask: 4 bits are kept, so word 1 has 5 at bit 16. Only one of the
  // two queues is asked for, so bit 62 stays clear and 0x33333333 is not sent.
  yolviw_qp_flush_info fi = {0x1111, 0x2222, 0x33333333, 0x44, 0x15, 1, 0, 1, 1};
  ASSERT_EQ(Dev()->qp_ops->qp_flush_wqes(&r.qp, &fi, 0, 1), 0);
  e = r.Took(0x22);
  EXPECT_EQ(e[1], 0x44u | 5u << 16);
  EXPECT_EQ(e[2], 0x2222ull << 48 | 0x1111ull << 32);
  EXPECT_EQ(e[3] & ~kPolarity, 5ull | 0x22ull << 32 | 1ull << 59 | 1ull << 60 | 1ull << 61);
  size_t taken = Engine().elements.size();
  // The queue pair remembers which queues were flushed. A repeat returns 0 without an element, so
  // there is no completion to wait for and Took must not be called.
  EXPECT_EQ(yolviw_qp_flush_wqes(&r.qp, &fi, 0, 1), 0);
  EXPECT_EQ(Engine().elements.size(), taken) << "a second flush of the same queue issues nothing";
  // Both queues are now asked for, but the first is already done and drops out: bits 61-62 read 2,
  // which is bit 62 alone, and word 2 loses the first queue's codes.
  fi.flush62 = 1;
  ASSERT_EQ(yolviw_qp_flush_wqes(&r.qp, &fi, 0, 1), 0);
  e = r.Took(0x22);
  EXPECT_EQ(e[2], 0x33333333u) << "only the other queue's code";
  EXPECT_EQ(e[3] >> 61 & 3, 2u);

  yolv_dma_block up = {};
  ASSERT_EQ(yolv_alloc_dma_memory(Hw(), &up, 0, 4096, 4096), 0);
  // 0xC0005 keeps its low 18 bits, giving id 5, and 0x11 keeps its low 4 bits, giving type 1.
  yolviw_qp_upload_info ui = {up.pa, 1, 0, 0xC0005, 0x11};
  ASSERT_EQ(Dev()->qp_ops->qp_upload_context(Dev(), &ui, 0, 1), 0);
  e = r.Took(0x13);
  EXPECT_EQ(e[2], up.pa);
  EXPECT_EQ(e[3] & ~kPolarity, 5ull | 0x13ull << 32 | 1ull << 48 | 1ull << 62) << "18 id bits, 4 type bits";
  EXPECT_EQ(((uint64_t *)up.va)[21], 0xABCDEFu) << "the context came back";
  // Freed only after Took has seen the completion, because the engine writes the context into this
  // block until then.
  yolv_free_dma_memory(Hw(), &up);

  // The id is cut to 18 bits here too, so the engine records queue pair 5 as suspended.
  ASSERT_EQ(Dev()->cqp_cmd_ops->suspend_qp(Cqp(), 0, 0xC0005, 1), 0);
  e = r.Took(0x29);
  EXPECT_EQ(e[3] & ~kPolarity, 5ull | 0x29ull << 32);
  EXPECT_EQ(Engine().suspended, std::vector<uint32_t>{5});
  ASSERT_EQ(Dev()->cqp_cmd_ops->resume_qp(Cqp(), 0, 5, 0xBEEF, 1), 0);
  e = r.Took(0x2A);
  EXPECT_EQ(e[2], 0xBEEFu);
  EXPECT_TRUE(Engine().suspended.empty());

  ASSERT_EQ(Dev()->qp_ops->qp_destroy(&r.qp, 0, 1, 0, 1), 0);
  e = r.Took(0x02);
  EXPECT_EQ(e[2], r.ctx.pa);
  EXPECT_EQ(e[3] & ~kPolarity, 5ull | 0x02ull << 32 | 1ull << 48 | 1ull << 55);
  EXPECT_TRUE(Engine().qps.empty());
  // The pair lives inside the rig on the stack, so an entry left on the device's list would point
  // at dead memory once the test returns.
  EXPECT_EQ(Dev()->qp_list, nullptr);
  EXPECT_EQ(Cqp()->sq_ring.tail, Cqp()->sq_ring.head) << "every command retired";
}

// A queue pair created over memory the software gave back is noted once, by
// the part that lies there; a context there is not taken and the create
// completes with an error.
TEST_F(Rdma, QpCreatedOverMemoryNotHeldIsNoted) {
  OpenControlPath();
  struct Case {
    const char *what;
    // A pointer to member lets one loop body redirect a different address in each case.
    uint64_t yolviw_qp_init_info::*field;
  } cases[] = {{"send queue", &yolviw_qp_init_info::sq_pa},
               {"receive queue", &yolviw_qp_init_info::rq_pa},
               {"shadow area", &yolviw_qp_init_info::shadow_area_pa},
               {"context", &yolviw_qp_init_info::host_ctx_pa}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QpRig r(*this);
    EFI_PHYSICAL_ADDRESS gone = 0;
    // Allocating a page and freeing it at once gives a real address that the software no longer
    // holds.
    ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &gone), EFI_SUCCESS);
    ASSERT_EQ(gBS->FreePages(gone, 1), EFI_SUCCESS);
    r.info.pbl_mapped = 0;
    r.info.*c.field = gone;
    ASSERT_EQ(yolviw_qp_init(&r.qp, &r.info), 0);
    yolviw_qp_ctx_info cx = {};
    // The write goes through the block's virtual address, which stays valid in the context case as
    // well; only the physical address given to the engine is wrong.
    ASSERT_EQ(Dev()->qp_ops->qp_setctx(&r.qp, (uint8_t *)r.ctx.va, &cx), 0);
    yolviw_qp_create_info ci = {};
    ASSERT_EQ(Dev()->qp_ops->qp_create(&r.qp, &ci, 0, 1), 0);
    const bool context = c.field == &yolviw_qp_init_info::host_ctx_pa;
    yolviw_ccq_cqe_info done = {};
    // The context is the one part the engine must read to create the pair, so only that case
    // fails, and the poll returns -39 for the completion's error. The other three are created and
    // just noted.
    EXPECT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x00, &done), context ? -39 : 0);
    EXPECT_EQ(sim::ClaimSoftwareFaults(std::string("the ") + c.what + " of queue pair 5 is on over memory").size(), 1u);
    if (context) {
      EXPECT_TRUE(Engine().qps.empty()) << "nothing taken";
      continue;
    }
    // Each rig uses id 5, so the pair must leave the engine before the next case creates it again.
    ASSERT_EQ(Dev()->qp_ops->qp_destroy(&r.qp, 0, 1, 0, 1), 0);
    r.Took(0x02);
  }
}

TEST_F(Rdma, QpCommandsRefuseBrokenChains) {
  OpenControlPath();
  QpRig r(*this);
  ASSERT_EQ(yolviw_qp_init(&r.qp, &r.info), 0);
  yolviw_qp_create_info ci = {};
  yolviw_qp_flush_info fi = {};
  // A flush with no queue left to send returns 0 early; asking for one makes the full-ring case
  // get as far as the ring.
  fi.flush61 = 1;
  yolviw_qp_upload_info ui = {};
  yolviw_cqp bad_cqp = {};
  // This chain has valid signatures and a ring of size zero, so its commands pass the pointer
  // checks and fail only when they ask for an element.
  rdma2test::Queue full;
  struct Case {
    const char *what;
    std::function<int32_t()> run;
    int32_t status;
    const char *message;
  } cases[] = {
      {"create, no qp", [&] { return yolviw_qp_create(nullptr, &ci, 0, 0); }, -19, "yolviw_qp_create: bad qp ptr"},
      {"create, no info", [&] { return yolviw_qp_create(&r.qp, nullptr, 0, 0); }, -19, "yolviw_qp_create: bad info ptr"},
      {"modify, no info", [&] { return yolviw_qp_modify(&r.qp, nullptr, 0, 0); }, -19, "yolviw_qp_modify: bad info ptr"},
      {"destroy, domain gone",
       [&] {
         // Put back right after the call, as later cases and the rig share this queue pair.
         r.qp.pd = nullptr;
         int32_t s = yolviw_qp_destroy(&r.qp, 0, 0, 0, 0);
         r.qp.pd = &r.pd;
         return s;
       },
       -19, "yolviw_qp_destroy: bad qp ptr"},
      {"flush, no info", [&] { return yolviw_qp_flush_wqes(&r.qp, nullptr, 0, 0); }, -19,
       "yolviw_qp_flush_wqes: bad info ptr"},
      {"upload, no device", [&] { return yolviw_qp_upload_context(nullptr, &ui, 0, 0); }, -19,
       "yolviw_qp_upload_context: yolviw_device_init: bad dev ptr"},
      {"suspend, bad cqp", [&] { return yolviw_suspend_qp(&bad_cqp, 0, 1, 0); }, -19,
       "yolviw_suspend_qp: bad cqp ptr"},
      {"resume, bad cqp", [&] { return yolviw_resume_qp(nullptr, 0, 1, 0, 0); }, -19, "yolviw_resume_qp: bad cqp ptr"},
      // A control queue pair without room (its ring has no slots).
      {"flush, ring full", [&] { return yolviw_qp_flush_wqes(&full.qp, &fi, 0, 0); }, -20,
       "yolviw_qp_flush_wqes: cqp sq ring full"},
      {"create, ring full", [&] { return yolviw_qp_create(&full.qp, &ci, 0, 0); }, -20,
       "yolviw_qp_create: cqp sq ring full"},
  };
  for (const Case &c : cases) {
    int32_t status = 0;
    std::string log = rdmatest::Logged(0x40, [&] { status = c.run(); });
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_TRUE(rdmatest::Has(log, c.message)) << c.what << ": " << log;
  }
  EXPECT_FALSE(yolviw_qp_known(&full.dev, &full.qp)) << "a refused create tracks nothing";
}

// A flush the control ring had no room for is not counted as done: the
// retry sends it.
TEST(Rdma2Qp, AFlushRefusedForAFullRingIsSentOnTheRetry) {
  rdma2test::Queue q;
  uint64_t ring[16] = {};  // two control elements
  q.cqp.sq_base = (uint8_t *)ring;
  // Head 1, tail 0, size 2: a ring of two holds one outstanding element at most, because equal
  // head and tail mean empty.
  q.cqp.sq_ring = {1, 0, 2};  // one outstanding: full
  yolviw_qp_flush_info fi = {};
  fi.flush61 = fi.flush62 = 1;
  // The refusal must leave both queues unmarked; otherwise the retry would count them as flushed
  // and return 0 without sending anything.
  EXPECT_EQ(yolviw_qp_flush_wqes(&q.qp, &fi, 0, 0), -20);
  q.cqp.sq_ring.tail = 1;  // the engine took the element
  ASSERT_EQ(yolviw_qp_flush_wqes(&q.qp, &fi, 0, 0), 0);
  // The head stood at 1, so the retry fills element 1 and the head wraps to 0. That element starts
  // at ring word 8, which puts its header in ring[11].
  EXPECT_EQ(q.cqp.sq_ring.head, 0u) << "element 1 taken";
  EXPECT_EQ(ring[8 + 3] >> 32 & 0x3F, 0x22u);
  EXPECT_EQ(ring[8 + 3] >> 61 & 3, 3u) << "both queues flushed";
  EXPECT_EQ(yolviw_qp_flush_wqes(&q.qp, &fi, 0, 0), 0);
  EXPECT_EQ(q.cqp.sq_ring.head, 0u) << "then done: nothing more is sent";
}

TEST(Rdma2Ctx, WithNoBlockOnlyTheRecordsWordsAreWritten) {
  rdma2test::Queue q;
  q.qp.sq_pa = 0x1111;
  q.qp.rq_pa = 0x2222;
  q.qp.ctx_f1 = q.qp.ctx_f3 = 1;
  q.qp.hw_sq_size = 4;
  q.qp.hw_rq_size = 2;
  q.qp.ctx_value_e = 0xE;
  q.qp.dev_value_a = 0xFFFF;
  q.qp.dev_value_b = 0xFFFF;
  uint64_t ctx[25];
  // The fill pattern tells words that were written, even with 0, from words left alone. Eight of
  // the 25 are written without a block; word 7 is one of them and becomes 0.
  memset(ctx, 0xAA, sizeof ctx);
  yolviw_qp_ctx_info cx = {0x77, nullptr, nullptr, 0x5, 0x6, 0x9, 1, 0, 0};
  ASSERT_EQ(yolviw_qp_setctx(&q.qp, (uint8_t *)ctx, &cx), 0);
  for (uint32_t w = 0; w < 25; ++w) {
    switch (w) {
      case 0:
        EXPECT_EQ(ctx[0], 1ull << 8 | 1ull << 28 | 1ull << 31 | 0x9ull << 32 | 1ull << 47) << "RQ shift 1";
        break;
      case 1: EXPECT_EQ(ctx[1], 0x1111u); break;
      case 2: EXPECT_EQ(ctx[2], 0x2222u); break;
      // The encoded receive size 2 goes to bit 8 and the encoded send size 4 to bit 12.
      case 3: EXPECT_EQ(ctx[3], 2ull << 8 | 4ull << 12); break;
      case 7: EXPECT_EQ(ctx[7], 0u); break;
      case 17: EXPECT_EQ(ctx[17], 6ull << 32 | 5); break;
      case 21: EXPECT_EQ(ctx[21], 0x77u); break;
      // Both device values are given as 0xFFFF and cut to their fields: 10 bits at bit 16 and 12
      // bits at bit 32.
      case 22: EXPECT_EQ(ctx[22], 0xEull | 0x3FFull << 16 | 0xFFFull << 32); break;
      default: EXPECT_EQ(ctx[w], 0xAAAAAAAAAAAAAAAAu) << "word " << w << " untouched";
    }
  }
  // The flag promises a block while the pointer is null, so the call is refused instead of reading
  // through it.
  cx.tcp_info_valid = 1;
  EXPECT_EQ(yolviw_qp_setctx(&q.qp, (uint8_t *)ctx, &cx), -19) << "valid block that is missing";
  EXPECT_EQ(yolviw_qp_setctx(&q.qp, nullptr, &cx), -19);
  // The context is built from the record's fields alone: a record not yet
  // initialised is written all the same.
  yolviw_qp blank = {};
  cx.tcp_info_valid = 0;
  EXPECT_EQ(yolviw_qp_setctx(&blank, (uint8_t *)ctx, &cx), 0);
  EXPECT_EQ(ctx[1], 0u);
}

TEST(Rdma2Ctx, BlockFieldsLandInTheirPlaces) {
  rdma2test::Queue q;
  q.qp.fourth_pa = 0x4444;
  yolviw_qp_tcp_info tcp = {};
  for (int n = 0; n < 14; ++n) tcp.t[n] = 0xFF;  // every T1-T14 bit set: masks show
  tcp.t15 = 0x1515;
  tcp.t16 = 0x1616;
  tcp.t17 = 17, tcp.t18 = 18, tcp.t19 = 19, tcp.t20 = 20, tcp.t21 = 0xFFFFFFFF;
  // 0xDEAD marks the two values that are not copied: it would show up in a word if they were.
  tcp.t22 = 0x2222, tcp.t23 = 0xDEAD, tcp.t24 = 0xDEAD, tcp.t25 = 0xFFFF, tcp.t26 = 0xFFFFFFFF;
  tcp.t27 = tcp.t28 = tcp.t54 = tcp.t55 = 1;
  tcp.t29 = 0xF1, tcp.t30 = 0xF3, tcp.t31 = 0xF2, tcp.t32 = 0x32, tcp.t33 = 0x33;
  // Each value equals its field's number, so a swapped pair is visible: word 9 must hold 35 above
  // 34, and word 15 must hold 47 above 46.
  for (uint32_t j = 0; j < 14; ++j) tcp.t34_47[j] = 34 + j;
  tcp.t48 = 48, tcp.t49 = 0xFF, tcp.t50 = 50, tcp.t51 = 51, tcp.t52 = 52, tcp.t53 = 53;
  yolviw_qp_iwarp_info iw = {};
  iw.i1 = 0xFFFF, iw.i2 = 0x1FF, iw.i3 = 0xFFFF, iw.i22 = 0x1234;
  for (int n = 0; n < 18; ++n) iw.i[n] = 1;  // I4-I21
  // The array starts at I4, so field n is at index n - 4. These five get values wider than one
  // bit, and the rest stay 1.
  iw.i[4 - 4] = 3, iw.i[5 - 4] = 2, iw.i[6 - 4] = 0x3F, iw.i[7 - 4] = 3, iw.i[21 - 4] = 0x21;
  // Starts zeroed, unlike the pattern in the test above, so the expected words can be written as
  // the sum of their fields.
  uint64_t ctx[25] = {};
  yolviw_qp_ctx_info cx = {0, &tcp, &iw, 0, 0, 0, 0, 1, 1};
  ASSERT_EQ(yolviw_qp_setctx(&q.qp, (uint8_t *)ctx, &cx), 0);
  // Word 0: I4 in 0-1, T1-T4 in 2-5, I20 in 6, T6 in 7, T5 in 11, T7 in
  // 12-13, T8 in 15, T9 and T10 in 16-21, I5 in 62-63, RQ shift 1 in 8-9.
  EXPECT_EQ(ctx[0], 3ull | 0xFull << 2 | 1ull << 6 | 1ull << 7 | 1ull << 8 | 1ull << 11 | 3ull << 12 | 1ull << 15 |
                        0x3Full << 16 | 2ull << 62);
  EXPECT_EQ(ctx[3], 0xFFull | 0x7Full << 16 | 1ull << 23 | 0xFFull << 24 | 0x1515ull << 32 | 0x1616ull << 48);
  EXPECT_EQ(ctx[4], 19ull << 32 | 20);
  EXPECT_EQ(ctx[5], 17ull << 32 | 18);
  EXPECT_EQ(ctx[6], 0x3FFFull << 16 | 0x2222ull << 32 | 0xFFFull << 48) << "T23 and T24 have no place";
  EXPECT_EQ(ctx[7], 0xFFFFFull | 0xFull << 20 | 1ull << 28 | 2ull << 32 | 3ull << 40 | 0x7FFFull << 48);
  EXPECT_EQ(ctx[8], 0x33ull << 24 | 0x32ull << 16);
  for (uint32_t j = 0; j < 7; ++j) EXPECT_EQ(ctx[9 + j], (uint64_t)(35 + 2 * j) << 32 | (34 + 2 * j)) << j;
  // 0xFF in t49 is cut to 6 bits, giving 0x3F at bit 48.
  EXPECT_EQ(ctx[16], 48ull | 0x3Full << 48);
  EXPECT_EQ(ctx[18], 0x4444u);
  // The 0x34 is the low byte of i22 (0x1234), not t52, whose value 52 happens to be the same
  // number and belongs in word 23.
  EXPECT_EQ(ctx[19], 0x21ull | 0x34ull << 32);
  EXPECT_EQ(ctx[20], 0x3Full | 3ull << 16 | 0xFFFull << 20 | 0x1FFull << 33 | 0x1FFull << 48);
  EXPECT_EQ(ctx[23], 52ull << 32 | 53);
  EXPECT_EQ(ctx[24], 50ull << 32 | 51);
}

}  // namespace
