// Steering-tag commands against the engine's model: each element word by
// word, the engine's own record of tags, and the refusals.
#include <functional>
#include <vector>

#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "rdma_fixture.h"

namespace {

using rdmatest::Rdma;

// Cleared from word 3 before the comparison, so a golden header holds just the bits that the
// command itself sets.
constexpr uint64_t kPolarity = 1ull << 63;
uint64_t B(int bit) { return 1ull << bit; }

// One command and the element it must produce. The test calls post, waits for a completion of
// opcode, then compares words with the element the engine took last.
struct Golden {
  const char *what;
  std::function<int32_t(yolviw_device *)> post;
  uint8_t opcode;
  std::vector<uint64_t> words;  // all eight; the header without polarity
};

// A page-list pool of 64 entries for the device.
struct Pool {
  // info points into rows and the device points at info, so the pool must stay alive while
  // commands are posted. One row has a count; the others stay zero.
  yolv_hmc_obj rows[kIwHmcTypes] = {};
  yolv_hmc_info info = {};
  yolv_hmc_info *saved;
  yolviw_device *dev;
  explicit Pool(yolviw_device *d) : saved(d->hmc_info), dev(d) {
    rows[kIwHmcPble].count = 64;
    info.hmc_obj = rows;
    // Swaps the device's own record out until the destructor puts the saved pointer back, so the
    // fixture's release sees the device as it was.
    dev->hmc_info = &info;
  }
  ~Pool() { dev->hmc_info = saved; }
};

TEST_F(Rdma, StagElementsMatchTheirGoldenWordsAndTheEngineKeepsTrack) {
  OpenControlPath();
  Pool pool(Dev());
  // The order matters, as later cases use earlier tags: 0x10 is allocated, registered and then
  // shared as 0x30, while window 0x40 is made and removed within the list.
  const Golden cases[] = {
      {"allocate a region: length beyond 45 bits cut, index beyond 24 bits cut",
       [](yolviw_device *d) {
         // Bits 45 and up of the length go, leaving 0x1000; index 0x1000010 loses bit 24 and
         // becomes 0x10. Likewise 0xFFFF is cut to 15 bits (0x7FFF) and 0x7F to 6 bits (0x3F).
         yolviw_alloc_stag_info i = {0xFFFF200000001000, 3, 0x1000010, 1, 0xFFFF, 1, 1, 0x7F, 1};
         return yolviw_alloc_stag(d, &i, 0, 1);
       },
       0x09,
       {0, 0x1000 | 0x7FFFull << 48, 0x10ull << 8,
        0x09ull << 32 | B(43) | 3ull << 44 | B(46) | B(53) | B(60) | B(61), 0, 0x3F, 0, 0}},
      {"register the allocated region from a page list, remote rights",
       [](yolviw_device *d) {
         // With a page list, word 5 carries the list index 3 and word 4 stays 0: the physical
         // address 0xAAAA000 is not sent. Index 3 passes because the pool has 64 entries.
         yolviw_reg_ns_info i = {0xAAAA000, 0xA000, 0xB000, 0x10000, 0, 1, 0, 1, 0x10, 0x04, 2, 0x5C, 0, 3, 0};
         return yolviw_mr_reg_non_shared(d, &i, 0, 1);
       },
       0x0A,
       {0xB000, 0x10000 | 2ull << 48, 0x5C | 0x10ull << 8, 0x0Aull << 32 | B(43) | 1ull << 44 | 0x04ull << 48 | B(53) | B(59),
        0, 3, 0, 0}},
      {"register a new region by its physical address, local rights",
       [](yolviw_device *d) {
         // The reverse of the case before: word 4 carries the physical address and word 5 is 0.
         // Local rights 0x13 leave bit 53 clear, where the remote rights 0x04 set it.
         yolviw_reg_ns_info i = {0xAAAA000, 0xA000, 0xB000, 0x2000, 1, 0, 7, 0, 0x20, 0x13, 2, 0x01, 1, 0, 1};
         return yolviw_mr_reg_non_shared(d, &i, 0, 1);
       },
       0x0A,
       {0xA000, 0x2000 | 2ull << 48, 0x01 | 0x20ull << 8,
        0x0Aull << 32 | B(43) | B(46) | 0x13ull << 48 | B(60) | B(61), 0xAAAA000, 0, 0, 0}},
      {"share the first region",
       [](yolviw_device *d) {
         // Only the low 12 bits of 0x12345 reach word 0, as 0x345. Word 2 holds the new index 0x30
         // at bit 8 and the parent's 0x10 at bit 32.
         yolviw_reg_shared_info i = {0x12345, 0, 0x30, 0x10, 0x08, 2, 0x77};
         return yolviw_mr_reg_shared(d, &i, 0, 1);
       },
       0x0C,
       {0x345, 2ull << 48, 0x77 | 0x30ull << 8 | 0x10ull << 32, 0x0Cull << 32 | B(43) | 0x08ull << 48 | B(53), 0, 0, 0,
        0}},
      {"query it", [](yolviw_device *d) { return yolviw_query_stag(d, 0, 0x30, 1); }, 0x0B,
       {0, 0, 0x30ull << 8, 0x0Bull << 32, 0, 0, 0, 0}},
      {"allocate a window: same opcode, bit 43 clear",
       [](yolviw_device *d) { return yolviw_mw_alloc(d, 0, 0x40, 0x8003, 1); }, 0x09,
       {0, 3ull << 48, 0x40ull << 8, 0x09ull << 32, 0, 0, 0, 0}},
      {"deallocate the window",
       [](yolviw_device *d) {
         yolviw_dealloc_stag_info i = {0x40, 3, 0};
         return yolviw_dealloc_stag(d, &i, 0, 1);
       },
       0x0D, {0, 3ull << 48, 0x40ull << 8, 0x0Dull << 32, 0, 0, 0, 0}},
  };
  for (const Golden &c : cases) {
    ASSERT_EQ(c.post(Dev()), 0) << c.what;
    yolviw_ccq_cqe_info done = {};
    // A zero return from post means only that the element was queued. The engine's verdict comes
    // with the completion, and waiting for it also makes elements.back() this command's element.
    ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), c.opcode, &done), 0) << c.what;
    EXPECT_EQ(done.error, 0) << c.what << ": the engine refused it";
    std::vector<uint64_t> e = Engine().elements.back();
    e[3] &= ~kPolarity;
    for (size_t w = 0; w < 8; ++w)
      EXPECT_EQ(e[w], c.words[w]) << c.what << ", word " << w << std::hex << " got 0x" << e[w];
  }
  // Every tag made goes again: the regions, the shared one and the window.
  for (uint32_t index : {0x30u, 0x20u, 0x10u}) {
    // 0x30 goes first because it was shared from 0x10, which is removed last.
    yolviw_dealloc_stag_info i = {index, 2, 1};
    ASSERT_EQ(Dev()->mr_ops->dealloc_stag(Dev(), &i, 0, 1), 0);
    yolviw_ccq_cqe_info done = {};
    ASSERT_EQ(yolviw_poll_for_cqp_op_done(Cqp(), 0x0D, &done), 0);
    EXPECT_EQ(done.error, 0) << index;
  }
  EXPECT_TRUE(Engine().stags.empty());
}

TEST_F(Rdma, StagCommandsRefuseBadRecords) {
  OpenControlPath();
  Pool pool(Dev());
  yolviw_device bare = *Dev();
  // Cleared in a copy, so the fixture's device keeps its control queue pair for the other cases
  // and for release.
  bare.cqp = nullptr;
  yolviw_reg_ns_info paged = {};
  paged.pbl_mode = 1;
  // The count is the first index outside the pool: with 64 entries, 0 to 63 are accepted and 64 is
  // refused.
  paged.first_pm_pbl_idx = yolviw_pble_count(Dev());
  struct Case {
    const char *what;
    std::function<int32_t()> run;
    int32_t status;
    const char *message;
  } cases[] = {
      {"no device", [] { return yolviw_alloc_stag(nullptr, nullptr, 0, 0); }, -19, "yolviw_alloc_stag: bad dev ptr"},
      {"no control pair", [&] { return yolviw_query_stag(&bare, 0, 1, 0); }, -19, "yolviw_query_stag: bad dev->cqp ptr"},
      {"window, no control pair", [&] { return yolviw_mw_alloc(&bare, 0, 1, 1, 0); }, -19,
       "yolviw_mw_alloc: bad dev->cqp ptr"},
      {"no info", [&] { return yolviw_mr_reg_shared(Dev(), nullptr, 0, 0); }, -19, "yolviw_mr_reg_shared: bad info ptr"},
      {"dealloc, no info", [&] { return yolviw_dealloc_stag(Dev(), nullptr, 0, 0); }, -19,
       "yolviw_dealloc_stag: bad info ptr"},
      {"page-list index at the pool's end", [&] { return yolviw_mr_reg_non_shared(Dev(), &paged, 0, 0); }, -44,
       "yolviw_mr_reg_non_shared:Invalid first_pm_pbl_idx"},
  };
  // Checked again after the loop: a refused command must not have moved the head, or the ring
  // would hold an element nobody filled.
  uint32_t head = Cqp()->sq_ring.head;
  for (const Case &c : cases) {
    int32_t status = 0;
    std::string log = rdmatest::Logged(0x40, [&] { status = c.run(); });
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_TRUE(rdmatest::Has(log, c.message)) << c.what << ": " << log;
  }
  EXPECT_EQ(Cqp()->sq_ring.head, head) << "no element taken";
  // A deallocation of a tag the engine never made comes back as an error.
  yolviw_dealloc_stag_info i = {0x99, 1, 1};
  // The software keeps no check of its own for an unknown tag, so posting succeeds and the refusal
  // shows in the completion's error field.
  ASSERT_EQ(yolviw_dealloc_stag(Dev(), &i, 0, 1), 0);
  yolviw_ccq_cqe_info done = {};
  yolviw_poll_for_cqp_op_done(Cqp(), 0x0D, &done);
  EXPECT_EQ(done.error, 1);
}

}  // namespace
