// The engine's HMC objects (created and deleted in two steps on the
// segment and page tables) and its page-list pool, against the model's
// segment descriptors.
#include <string>
#include <vector>

#include "adapters/fortygig/yolv_osdep.h"
#include "rdma_fixture.h"
#include "testbed_accounting.h"
#include "testbed_trace.h"

namespace {

using rdmatest::Rdma;
using testbed::W;

// Each test runs on an adapter with only the device step done, so there is no control queue pair
// here. Tests describe an object by writing its table row, then build create and delete requests
// from that row and run each request in two steps: the call itself and a finishing step that works
// from the request's segment list.
class RdmaHmc : public Rdma {
 protected:
  // OpenDevice() uses fatal assertions. One that fails here, inside SetUp(), makes GoogleTest skip
  // the test body, so no test runs on a half-opened device.
  void SetUp() override { OpenDevice(); }
  yolv_hmc_info *Info() { return Dev()->hmc_info; }
  // Returns a reference so that tests can overwrite the row in place. Set the row before calling
  // Create() or Delete(), because both copy its count at that moment.
  yolv_hmc_obj &Row(uint32_t type) { return Info()->hmc_obj[type]; }
  // The request covers the whole object: start_index stays 0 and the count comes from the row.
  // Segments are paged by default; tests that need a direct segment, a part of the range or a bad
  // argument change the returned copy.
  yolv_iw_hmc_create_info Create(uint32_t type) {
    yolv_iw_hmc_create_info c = {};
    c.hmc_info = Info();
    c.object_type = type;
    c.count = Row(type).count;
    c.segment_type = kYolvSdPaged;
    c.is_pf = 1;
    return c;
  }
  // Mirrors Create() for the same row. It names no segment kind. If the row changed since the
  // create, the two requests would cover different ranges.
  yolv_iw_hmc_delete_info Delete(uint32_t type) {
    yolv_iw_hmc_delete_info d = {};
    d.hmc_info = Info();
    d.object_type = type;
    d.count = Row(type).count;
    d.is_pf = 1;
    return d;
  }
  // Reads the list as 32-bit segment indices. It is only usable between the first step and the
  // finishing step, because finishing frees the block.
  uint32_t List(const yolv_host_block &b, uint32_t i) { return ((const uint32_t *)b.ptr)[i]; }
};

TEST_F(RdmaHmc, ObjectsShareTheSegmentsTheyLieIn) {
  Row(kIwHmcHte) = {.base = 0, .max_count = 512, .count = 512, .size = 64};      // pages 0-7
  Row(kIwHmcArp) = {.base = 0x8000, .max_count = 512, .count = 512, .size = 64};  // pages 8-15
  yolv_iw_hmc_create_info hte = Create(kIwHmcHte);
  ASSERT_EQ(yolv_create_iw_hmc_obj(Hw(), &hte), 0);
  // Both objects together span 0x10000 bytes, well inside the first 2 MB segment, so the first
  // create has just segment 0 to hand to its finishing step.
  ASSERT_EQ(hte.sd_list_count, 1u);
  EXPECT_EQ(List(hte.sd_list_block, 0), 0u);
  // Recording starts after the create, so the trace holds the finishing step alone: high address
  // word, low address word, then the command that carries the segment index, here 0.
  Fn().StartRecording();
  ASSERT_EQ(yolv_hmc_iw_finish_add_sd_reg(Hw(), &hte), 0);
  uint64_t pd_page = Info()->sd_table.sd_entry[0].u.pd_table.pd_page.pa;
  EXPECT_TRUE(testbed::SameTrace({W(kYolvPfSdDataHigh, pd_page >> 32), W(kYolvPfSdDataLow, (uint32_t)pd_page | 0x801),
                                  W(kYolvPfSdCmd, 0x80000000u)},
                                 Fn().StopRecording()));
  EXPECT_EQ(hte.sd_list_block.ptr, nullptr) << "the list is freed";

  // The second object finds its segment valid: no list, no register.
  yolv_iw_hmc_create_info arp = Create(kIwHmcArp);
  ASSERT_EQ(yolv_create_iw_hmc_obj(Hw(), &arp), 0);
  EXPECT_EQ(arp.sd_list_block.ptr, nullptr);
  Fn().StartRecording();
  EXPECT_EQ(yolv_hmc_iw_finish_add_sd_reg(Hw(), &arp), 0);
  EXPECT_TRUE(Fn().StopRecording().empty());
  // Eight pages from each object. This count is what lets the two deletes below tell a segment
  // still in use from an empty one.
  EXPECT_EQ(Info()->sd_table.sd_entry[0].u.pd_table.pd_used, 16u);
  uint64_t physical = 0;
  EXPECT_TRUE(sim::nic::fortygig::ObjectAddress(Fn(), 0x8000 + 100, &physical)) << "the engine reaches it";

  // Deleting one keeps the segment for the other; deleting both frees it.
  yolv_iw_hmc_delete_info del = Delete(kIwHmcHte);
  // Takes away eight of the sixteen pages. The segment still has eight in use, so the list comes
  // back empty, and finishing with an empty list succeeds and changes nothing.
  ASSERT_EQ(yolv_del_iw_hmc_obj(Hw(), &del), 0);
  EXPECT_EQ(del.sd_list_count, 0u) << "still in use";
  ASSERT_EQ(yolv_iw_finish_del_sd_reg(Hw(), &del), 0);
  EXPECT_TRUE(Model().segments[0].valid);
  del = Delete(kIwHmcArp);
  ASSERT_EQ(yolv_del_iw_hmc_obj(Hw(), &del), 0);
  // The last pages are gone, so the segment is now listed. Its descriptor is cleared by the
  // finishing step, which is why the model is checked after that call.
  ASSERT_EQ(del.sd_list_count, 1u);
  ASSERT_EQ(yolv_iw_finish_del_sd_reg(Hw(), &del), 0);
  EXPECT_FALSE(Model().segments[0].valid);
  EXPECT_EQ(Info()->sd_table.sd_used, 0u);
}

TEST_F(RdmaHmc, DeletingTwoPagedSegmentsFreesTheirPagesAtOnce) {
  testbed::NoLeaks guard;
  Row(kIwHmcQ1) = {.base = 0x200000, .max_count = 1024, .count = 1024, .size = 4096};  // segments 1 and 2
  yolv_iw_hmc_create_info c = Create(kIwHmcQ1);
  ASSERT_EQ(yolv_create_iw_hmc_obj(Hw(), &c), 0);
  // 1024 objects of 4096 bytes are 4 MB, from 0x200000 up to 0x600000, which fills segments 1 and
  // 2 with 512 pages each.
  ASSERT_EQ(c.sd_list_count, 2u);
  ASSERT_EQ(yolv_hmc_iw_finish_add_sd_reg(Hw(), &c), 0);
  EXPECT_TRUE(Model().segments[1].valid && Model().segments[2].valid);

  // The counts bracket only the first delete step. The backing pages must be returned there, 2 *
  // 512 = 1024 of them, before the finishing step has written any segment descriptor.
  ZylResourceCounts before = {};
  ZylGetResourceCounts(&before);
  yolv_iw_hmc_delete_info d = Delete(kIwHmcQ1);
  ASSERT_EQ(yolv_del_iw_hmc_obj(Hw(), &d), 0);
  ZylResourceCounts after = {};
  ZylGetResourceCounts(&after);
  EXPECT_EQ(before.DmaBuffers - after.DmaBuffers, 1024) << "every backing page at once";
  ASSERT_EQ(d.sd_list_count, 2u);
  EXPECT_EQ(List(d.sd_list_block, 0), 1u);
  EXPECT_EQ(List(d.sd_list_block, 1), 2u);
  Fn().StartRecording();
  ASSERT_EQ(yolv_iw_finish_del_sd_reg(Hw(), &d), 0);
  // One group of three writes for each listed segment, in list order. Address words without a page
  // address go first, then the command with index 1 and later 2.
  EXPECT_TRUE(testbed::SameTrace({W(kYolvPfSdDataHigh, 0), W(kYolvPfSdDataLow, 0x800), W(kYolvPfSdCmd, 0x80000001u),
                                  W(kYolvPfSdDataHigh, 0), W(kYolvPfSdDataLow, 0x800), W(kYolvPfSdCmd, 0x80000002u)},
                                 testbed::Writes(Fn().StopRecording())));
  EXPECT_FALSE(Model().segments[1].valid || Model().segments[2].valid);
}

TEST_F(RdmaHmc, TheNoRegisterFormsTouchNoRegister) {
  testbed::NoLeaks guard;
  Row(kIwHmcQ1) = {.base = 0x200000, .max_count = 16, .count = 16, .size = 4096};
  yolv_iw_hmc_create_info c = Create(kIwHmcQ1);
  ASSERT_EQ(yolv_create_iw_hmc_obj(Hw(), &c), 0);
  // Sixteen pages fill only a small part of segment 1, but a segment is listed as soon as the
  // object touches it.
  ASSERT_EQ(c.sd_list_count, 1u);
  // The recording runs from the create's finishing step through both delete steps, so one trace
  // covers all of the calls that must leave the segment registers alone.
  Fn().StartRecording();
  EXPECT_EQ(yolv_hmc_iw_finish_add_sd_noreg(Hw(), &c), 0);
  EXPECT_EQ(c.sd_list_block.ptr, nullptr);
  yolv_iw_hmc_delete_info d = Delete(kIwHmcQ1);
  ASSERT_EQ(yolv_del_iw_hmc_obj(Hw(), &d), 0);
  ASSERT_EQ(d.sd_list_count, 1u);
  EXPECT_EQ(yolv_iw_finish_del_sd_noreg(Hw(), &d), 0);
  // Releasing the pages invalidates them; no segment descriptor is written.
  for (const testbed::Traced &t : Fn().StopRecording()) EXPECT_EQ(t.offset, kYolvPfPdInvalidate);
  // The software's table entry is reset even without a register write. The model's segment was
  // never valid, as the create was finished without registers too.
  EXPECT_EQ(Info()->sd_table.sd_entry[1].type, (uint32_t)kYolvSdNone);
  EXPECT_FALSE(Model().segments[1].valid) << "never written";
}

// An object created again between its delete and the delete's finishing
// step gets its segment back, whatever its kind: the new object's pages
// are reachable, and the late finishing step leaves the segment in use.
TEST_F(RdmaHmc, AnObjectCreatedAgainBeforeItsDeleteIsFinishedKeepsItsSegment) {
  for (uint32_t kind : {(uint32_t)kYolvSdPaged, (uint32_t)kYolvSdDirect}) {
    // Declared inside the loop so that each segment kind is checked for leaks separately.
    testbed::NoLeaks guard;
    Row(kIwHmcQ1) = {.base = 0x200000, .max_count = 16, .count = 16, .size = 4096};  // segment 1
    yolv_iw_hmc_create_info c = Create(kIwHmcQ1);
    c.segment_type = kind;
    ASSERT_EQ(yolv_create_iw_hmc_obj(Hw(), &c), 0) << kind;
    ASSERT_EQ(yolv_hmc_iw_finish_add_sd_reg(Hw(), &c), 0) << kind;
    yolv_iw_hmc_delete_info d = Delete(kIwHmcQ1);
    ASSERT_EQ(yolv_del_iw_hmc_obj(Hw(), &d), 0) << kind;
    // The delete is now half done: its list names segment 1, but the finishing step has not run.
    // The second create has to work in this window.
    ASSERT_EQ(d.sd_list_count, 1u) << kind;

    yolv_iw_hmc_create_info again = Create(kIwHmcQ1);
    again.segment_type = kind;
    ASSERT_EQ(yolv_create_iw_hmc_obj(Hw(), &again), 0) << kind;
    ASSERT_EQ(yolv_hmc_iw_finish_add_sd_reg(Hw(), &again), 0) << kind;
    // The list in d is out of date by now. The finishing step must look at the segment's present
    // state and not just clear what the list names, or the new object would lose its backing.
    ASSERT_EQ(yolv_iw_finish_del_sd_reg(Hw(), &d), 0) << kind;
    // A reference to the table entry, not a copy, so the check after the final delete sees the
    // entry as that delete left it.
    const yolv_hmc_sd_entry &sd = Info()->sd_table.sd_entry[1];
    EXPECT_TRUE(sd.valid) << kind;
    EXPECT_EQ(sd.type, kind);
    EXPECT_TRUE(Model().segments[1].valid) << kind;
    uint64_t physical = 0;
    // Byte 8 of page 15, the object's last page, so a segment that was only partly backed again
    // would be caught.
    EXPECT_TRUE(sim::nic::fortygig::ObjectAddress(Fn(), 0x200000 + 15 * 4096 + 8, &physical)) << kind;

    d = Delete(kIwHmcQ1);
    ASSERT_EQ(yolv_del_iw_hmc_obj(Hw(), &d), 0) << kind;
    ASSERT_EQ(yolv_iw_finish_del_sd_reg(Hw(), &d), 0) << kind;
    EXPECT_FALSE(Model().segments[1].valid) << kind;
    EXPECT_EQ(sd.type, (uint32_t)kYolvSdNone) << kind;
  }
}

TEST_F(RdmaHmc, RequestsOutsideTheTableChangeNothing) {
  testbed::NoLeaks guard;
  Row(kIwHmcXf) = {.base = 0xF00000, .max_count = 0x10000, .count = 0x8000, .size = 64};  // ends at 17 MB
  yolv_iw_hmc_create_info c = Create(kIwHmcXf);
  // The range runs from 15 to 17 MB, across segments 7 and 8. It is refused as a whole: segment 7
  // is not taken either, as the used count of 0 shows.
  EXPECT_EQ(yolv_create_iw_hmc_obj(Hw(), &c), -45);
  EXPECT_EQ(Info()->sd_table.sd_used, 0u);
  yolv_iw_hmc_delete_info d = Delete(kIwHmcXf);
  EXPECT_EQ(yolv_del_iw_hmc_obj(Hw(), &d), -45);
  // The limit is the row's count, 0x8000, not its max_count of 0x10000. Index 0x8000 is one past
  // the end and gives -49; starting at 0x7FFF with two objects ends at 0x8001 and gives -50. Both
  // ranges also lie beyond the table, so these checks come before the one that returns -45.
  c.start_index = 0x8000;
  c.count = 1;
  EXPECT_EQ(yolv_create_iw_hmc_obj(Hw(), &c), -49);
  c.start_index = 0x7FFF;
  c.count = 2;
  EXPECT_EQ(yolv_create_iw_hmc_obj(Hw(), &c), -50);
  EXPECT_EQ(yolv_create_iw_hmc_obj(Hw(), nullptr), -19);
  c.hmc_info = nullptr;
  EXPECT_EQ(yolv_create_iw_hmc_obj(Hw(), &c), -19);
  // An empty range at address 0 (no objects, or objects of no size) has a
  // limit minus one that wraps: it lies beyond the table and is refused
  // without a change; elsewhere the range is the one its first byte gives.
  struct Empty {
    uint64_t size;
    uint32_t count;
  } empties[] = {{0, 1}, {64, 0}};
  for (const Empty &z : empties) {
    Row(kIwHmcApbvt) = {.base = 0, .max_count = 1, .count = 1, .size = z.size};
    yolv_iw_hmc_create_info none = Create(kIwHmcApbvt);
    // Only the request's count changes. The row still has one object, so index 0 passes the start
    // check and the refusal comes from the wrapped limit.
    none.count = z.count;
    EXPECT_EQ(yolv_create_iw_hmc_obj(Hw(), &none), -45) << z.size;
    EXPECT_EQ(none.sd_list_block.ptr, nullptr) << z.size;
    EXPECT_EQ(Info()->sd_table.sd_used, 0u) << z.size;
    yolv_iw_hmc_delete_info gone = Delete(kIwHmcApbvt);
    gone.count = z.count;
    EXPECT_EQ(yolv_del_iw_hmc_obj(Hw(), &gone), -45) << z.size;
    EXPECT_EQ(gone.sd_list_block.ptr, nullptr) << z.size;
  }
  // With size 0 the last address is the base minus one. For 0x200000 that is 0x1FFFFF, in the
  // segment before, so nothing is covered. For 0x201000 it is 0x200FFF: same segment, previous
  // page, so one segment and no page. For 0x200200 it is 0x2001FF: same segment and page, so one
  // of each.
  struct Case {
    uint64_t base;
    uint32_t segments, pages;
  } cases[] = {{0x200000, 0, 0}, {0x201000, 1, 0}, {0x200200, 1, 1}};
  for (const Case &z : cases) {
    Row(kIwHmcApbvt) = {.base = z.base, .max_count = 1, .count = 1, .size = 0};
    yolv_iw_hmc_create_info e = Create(kIwHmcApbvt);
    ASSERT_EQ(yolv_create_iw_hmc_obj(Hw(), &e), 0) << std::hex << z.base;
    EXPECT_EQ(e.sd_list_count, z.segments) << std::hex << z.base;
    EXPECT_EQ(Info()->sd_table.sd_entry[1].u.pd_table.pd_used, z.pages) << std::hex << z.base;
    ASSERT_EQ(yolv_hmc_iw_finish_add_sd_noreg(Hw(), &e), 0);
    yolv_iw_hmc_delete_info d0 = Delete(kIwHmcApbvt);
    // A range with no valid segment asks for an empty list, which the
    // allocator refuses.
    EXPECT_EQ(yolv_del_iw_hmc_obj(Hw(), &d0), z.segments != 0 ? 0 : -5) << std::hex << z.base;
    EXPECT_EQ(d0.sd_list_count, z.segments) << std::hex << z.base;
    // Also run when the delete returned -5. The request then has a count of 0, and finishing it is
    // still accepted.
    ASSERT_EQ(yolv_iw_finish_del_sd_noreg(Hw(), &d0), 0);
  }
}

// ------------------------------------------------------------ page-list pool
class RdmaPble : public RdmaHmc {
 protected:
  yolviw_pble_pool pool = {};
  // Storage for the chunk records. The pool keeps raw pointers into these vectors, so resizing one
  // without setting the pointer again would leave the pool with a dangling pointer.
  std::vector<yolviw_pble_chunk> level0, level1;
  // Describes a pool of the given number of 8-byte PBLEs at an object-space address; call it
  // before yolviw_hmc_init_pble(). Each level gets half the space, in chunks of 32 PBLEs at level
  // 0 and 512 at level 1. For 2048 PBLEs that makes 1024 / 32 = 32 and 1024 / 512 = 2 records.
  void Pool(uint32_t pbles, uint64_t base) {
    Row(kIwHmcPble) = {.base = base, .max_count = 0x80000, .count = pbles, .size = 8};
    level0.assign(pbles / 64, {});
    level1.assign(pbles / 1024, {});
    pool = {};
    pool.level[0].chunks = level0.data();
    pool.level[1].chunks = level1.data();
    Dev()->pble_pool = &pool;
  }
  // A VF's HMC info in the PF's slot 0: function 16, eight segments, its
  // page-list space over segments 0 and 1. The test detaches it.
  std::vector<yolv_hmc_obj> vf_rows;
  std::vector<yolv_hmc_sd_entry> vf_entries;
  yolv_hmc_info vf = {};
  // The slot is the function number less 16, so function 16 uses slot 0. The space is 0x80000 * 8
  // bytes = 4 MB, two segments. The returned reference lets a test watch the entries change.
  std::vector<yolv_hmc_sd_entry> &AttachVf() {
    vf_rows.assign(15, {});
    vf_entries.assign(8, {});
    vf.signature = kYolvHmcSignature;
    vf.hmc_fn_id = 16;
    vf.hmc_obj = vf_rows.data();
    vf.sd_table.sd_entry = vf_entries.data();
    vf.sd_table.sd_count = 8;
    vf_rows[kIwHmcPble] = {.base = 0, .max_count = 0x80000, .count = 0x80000, .size = 8};
    Dev()->vf_hmc_info[0] = &vf;
    return vf_entries;
  }
  // Runs before any destructor. The pool is a member of this class and is destroyed before the
  // base class releases the adapter, so the device must not still point to it then.
  void TearDown() override {
    // The test owns the pool; the release deletes the segments behind it.
    if (Dev() != nullptr) Dev()->pble_pool = nullptr;
  }
};

TEST_F(RdmaPble, LevelsSplitTheSpace) {
  Pool(2048, 0);
  // Before initialisation the pool holds no chunk: the lookups say so.
  uint32_t chunk = 0;
  uint8_t *va = nullptr;
  // The chunk counts are still zero, so allocation finds nothing free (-43) and even index 0 is
  // out of range for the lookups and the free (-44).
  EXPECT_EQ(yolviw_pf_hmc_allocate_pble(Dev(), 1, &chunk), -43);
  EXPECT_EQ(yolviw_pf_hmc_pble_get_va(Dev(), 0, 0, &va), -44);
  EXPECT_EQ(yolviw_pf_hmc_pble_get_first_fpm_index(Dev(), 0, 0, &chunk), -44);
  EXPECT_EQ(yolviw_pfvf_hmc_free_pble(Dev(), 1, 0), -44);
  ASSERT_EQ(yolviw_hmc_init_pble(Dev()), 0);
  EXPECT_EQ(pool.signature, 0x50495347u);
  // Level 1 takes PBLEs 0 to 1023 as two chunks of 512, and level 0 takes 1024 to 2047 as 32
  // chunks of 32. A last_backed of -1 means that no chunk has memory yet.
  EXPECT_EQ(pool.level[1].first_index, 0u);
  EXPECT_EQ(pool.level[1].chunk_count, 2u);
  EXPECT_EQ(pool.level[1].chunk_size, 512u);
  EXPECT_EQ(pool.level[0].first_index, 1024u);
  EXPECT_EQ(pool.level[0].chunk_count, 32u);
  EXPECT_EQ(pool.level[0].last_backed, -1);
  // 1536 is no power of two, and its half, 768, would be one and a half level-1 chunks. The
  // signature stays at the zero Pool() set, so a refused pool is not marked as initialised.
  Pool(1536, 0);
  EXPECT_EQ(yolviw_hmc_init_pble(Dev()), -26);
  EXPECT_EQ(pool.signature, 0u);
}

TEST_F(RdmaPble, FirstLevelOneChunkBacksADirectSegment) {
  // The space is 4 MB, so level 1 is its first 2 MB: 512 chunks of 4096 bytes that fill segment 2
  // exactly. That is why one allocation backs all 512 chunks with a single direct segment.
  Pool(0x80000, 0x400000);  // 2 MB aligned, segment 2 empty
  ASSERT_EQ(yolviw_hmc_init_pble(Dev()), 0);
  uint32_t chunk = 99;
  ASSERT_EQ(yolviw_pf_hmc_allocate_pble(Dev(), 1, &chunk), 0);
  EXPECT_EQ(chunk, 0u);
  EXPECT_EQ(pool.level[1].last_backed, 511);
  EXPECT_TRUE(Model().segments[2].valid);
  EXPECT_TRUE(Model().segments[2].direct);
  const yolv_hmc_sd_entry &sd = Info()->sd_table.sd_entry[2];
  uint8_t *va = nullptr;
  uint32_t first = 0;
  ASSERT_EQ(yolviw_pf_hmc_pble_get_va(Dev(), 1, 3, &va), 0);
  EXPECT_EQ(va, (uint8_t *)sd.u.bp.page.va + 3 * 4096);
  ASSERT_EQ(yolviw_pf_hmc_pble_get_first_fpm_index(Dev(), 1, 3, &first), 0);
  // The index counts PBLEs from the start of the pool's space, not bytes: chunk 3 begins at PBLE
  // 1536.
  EXPECT_EQ(first, 3u * 512);
  EXPECT_EQ(yolviw_pf_hmc_pble_get_va(Dev(), 1, 512, &va), -44);
  EXPECT_EQ(yolviw_pfvf_hmc_free_pble(Dev(), 1, 512), -44);

  // Every chunk of the level, then one more; a freed one comes back.
  for (uint32_t i = 1; i < 512; ++i) ASSERT_EQ(yolviw_pf_hmc_allocate_pble(Dev(), 1, &chunk), 0) << i;
  EXPECT_EQ(yolviw_pf_hmc_allocate_pble(Dev(), 1, &chunk), -43);
  ASSERT_EQ(yolviw_pfvf_hmc_free_pble(Dev(), 1, 77), 0);
  ASSERT_EQ(yolviw_pf_hmc_allocate_pble(Dev(), 1, &chunk), 0);
  EXPECT_EQ(chunk, 77u);

  Fn().StartRecording();
  ASSERT_EQ(yolviw_pf_hmc_delete_pble_objects(Dev()), 0);
  // The space reaches into segment 3, but level 0 was never used, so segment 2 is the only one to
  // clear.
  EXPECT_TRUE(testbed::SameTrace({W(kYolvPfSdDataHigh, 0), W(kYolvPfSdDataLow, 0x802), W(kYolvPfSdCmd, 0x80000002u)},
                                 Fn().StopRecording()));
  EXPECT_FALSE(Model().segments[2].valid);
}

TEST_F(RdmaPble, ALevelWithFewerChunksThanTheSegmentIsRefused) {
  // Level 1 has two chunks here, 8 KB in all, which cannot fill a 2 MB direct segment.
  Pool(2048, 0x200000);
  ASSERT_EQ(yolviw_hmc_init_pble(Dev()), 0);
  uint32_t chunk = 0;
  EXPECT_EQ(yolviw_pf_hmc_allocate_pble(Dev(), 1, &chunk), -42);
  EXPECT_EQ(pool.level[1].last_backed, -1) << "a failed backing leaves the level as it was";
  // Level 0 takes what is left of the segment.
  ASSERT_EQ(yolviw_pf_hmc_allocate_pble(Dev(), 0, &chunk), 0);
  // Level 0 begins 8 KB into the segment, and its 32 chunks of 256 bytes need another 8 KB. One
  // allocation backs them all.
  EXPECT_EQ(pool.level[0].last_backed, 31);
  ASSERT_EQ(yolviw_pf_hmc_pble_get_first_fpm_index(Dev(), 0, 1, &chunk), 0);
  EXPECT_EQ(chunk, 1024u + 32);
  ASSERT_EQ(yolviw_pf_hmc_delete_pble_objects(Dev()), 0);
}

TEST_F(RdmaPble, AVfPoolLivesOnPagesThePfProvided) {
  Pool(2048, 0x200000);
  ASSERT_EQ(yolviw_hmc_init_pble(Dev()), 0);
  yolv_dma_block page = {};
  ASSERT_EQ(yolv_alloc_dma_memory(Hw(), &page, 0, 4096, 4096), 0);
  uint32_t index = 0;
  EXPECT_EQ(yolviw_vf_hmc_add_bp(Dev(), &page, kYolvSdPaged, 0, nullptr), -19);
  EXPECT_EQ(yolviw_vf_hmc_add_bp(Dev(), nullptr, kYolvSdPaged, 0, &index), -19);
  // Level 0 starts at PBLE 1024: 8 KB into the space, page 514.
  ASSERT_EQ(yolviw_vf_hmc_add_bp(Dev(), &page, kYolvSdPaged, 0, &index), 0);
  EXPECT_EQ(index, 514u);
  EXPECT_EQ(pool.level[0].last_backed, 15) << "sixteen 256-byte chunks in the page";
  uint32_t first = 0, chunk = 0;
  uint8_t *va = nullptr;
  // The VF call returns the chunk number, its first PBLE and its host address together, where the
  // PF side uses separate lookups.
  ASSERT_EQ(yolviw_vf_hmc_allocate_pble(Dev(), 0, &first, &va, &chunk), 0);
  EXPECT_EQ(chunk, 0u);
  EXPECT_EQ(first, 1024u);
  EXPECT_EQ(va, (uint8_t *)page.va);
  ASSERT_EQ(yolviw_vf_hmc_allocate_pble(Dev(), 0, &first, &va, &chunk), 0);
  EXPECT_EQ(chunk, 1u) << "the cursor moved; the chunk is not marked";
  EXPECT_EQ(va, (uint8_t *)page.va + 256);
  // The VF allocator leaves marking to its caller, so the test marks the sixteen backed chunks
  // itself. The search then reaches chunk 16, which is free but lies beyond last_backed (-42).
  // With all 32 marked, nothing is free at all (-43).
  for (uint32_t i = 0; i < 16; ++i) level0[i].allocated = 1;
  EXPECT_EQ(yolviw_vf_hmc_allocate_pble(Dev(), 0, &first, &va, &chunk), -42) << "chunk 16 has no page";
  for (auto &c : level0) c.allocated = 1;
  EXPECT_EQ(yolviw_vf_hmc_allocate_pble(Dev(), 0, &first, &va, &chunk), -43);
  // A direct page for a segment already valid is refused.
  EXPECT_EQ(yolviw_vf_hmc_add_bp(Dev(), &page, kYolvSdDirect, 0, &index), -44);
  yolviw_vf_free_pble_bp(Dev());
  EXPECT_FALSE(Info()->sd_table.sd_entry[1].valid);
}

TEST_F(RdmaPble, ThePfDescribesAVfsPages) {
  testbed::NoLeaks guard;
  std::vector<yolv_hmc_sd_entry> &entries = AttachVf();
  // VF function numbers start at 16, so 15 belongs to no VF.
  EXPECT_EQ(yolviw_pf_configure_vf_bp_for_pbles(Dev(), 15, kYolvSdPaged, 1, 0xABC000), -41);
  ASSERT_EQ(yolviw_pf_configure_vf_bp_for_pbles(Dev(), 16, kYolvSdPaged, 1, 0xABC000), 0);
  EXPECT_TRUE(Model().segments[0].valid);
  EXPECT_FALSE(Model().segments[0].direct);
  uint64_t physical = 0;
  // For a paged entry the index counts pages: index 1 covers addresses 4096 to 8191 of the VF's
  // space, so address 4096 + 8 must come out as 0xABC000 + 8.
  ASSERT_TRUE(sim::nic::fortygig::ObjectAddress(Fn(), 4096 + 8, &physical)) << "walked to the VF's page";
  EXPECT_EQ(physical, 0xABC008u);
  EXPECT_EQ(yolviw_pf_configure_vf_bp_for_pbles(Dev(), 16, kYolvSdPaged, 1, 0xABC000), -46);
  EFI_PHYSICAL_ADDRESS block = 0;  // the VF's block
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &block), EFI_SUCCESS);
  // For a direct entry the same index counts segments, so index 1 now means the VF's second 2 MB.
  // Describing either kind a second time is refused, with its own status.
  ASSERT_EQ(yolviw_pf_configure_vf_bp_for_pbles(Dev(), 16, kYolvSdDirect, 1, block), 0);
  EXPECT_TRUE(Model().segments[1].direct);
  EXPECT_EQ(yolviw_pf_configure_vf_bp_for_pbles(Dev(), 16, kYolvSdDirect, 1, block), -45);
  uint32_t invalidations = Model().pdInvalidations;
  EXPECT_EQ(yolviw_pf_unconfigure_vf_pble_bp(Dev(), 47), -41);
  ASSERT_EQ(yolviw_pf_unconfigure_vf_pble_bp(Dev(), 16), 0);
  // One invalidation for the single paged entry; the direct segment adds none.
  EXPECT_EQ(Model().pdInvalidations, invalidations + 1);
  EXPECT_FALSE(Model().segments[1].valid);
  EXPECT_TRUE(entries[1].valid) << "a direct segment's flag is left as it is";
  EXPECT_FALSE(entries[0].valid) << "a paged one went with its page of descriptors";
  // The VF's info belongs to the fixture, so it is detached before the fixture is destroyed and
  // the adapter released.
  Dev()->vf_hmc_info[0] = nullptr;
  gBS->FreePages(block, 1);
}

// The PF takes a VF's pages back and describes them again: the segment
// whose page of descriptors went with the unconfigure gets a new one.
TEST_F(RdmaPble, AVfsPagesCanBeDescribedAgainAfterAnUnconfigure) {
  testbed::NoLeaks guard;
  std::vector<yolv_hmc_sd_entry> &entries = AttachVf();
  ASSERT_EQ(yolviw_pf_configure_vf_bp_for_pbles(Dev(), 16, kYolvSdPaged, 1, 0xABC000), 0);
  ASSERT_EQ(yolviw_pf_unconfigure_vf_pble_bp(Dev(), 16), 0);
  // Two more rounds, each with a page address not used before, so a descriptor left over from an
  // earlier round would show up as a wrong physical address.
  for (uint64_t pa : {0xDEF000ull, 0x123000ull}) {
    ASSERT_EQ(yolviw_pf_configure_vf_bp_for_pbles(Dev(), 16, kYolvSdPaged, 1, pa), 0) << std::hex << pa;
    ASSERT_NE(entries[0].u.pd_table.pd_page.va, nullptr);
    uint64_t physical = 0;
    ASSERT_TRUE(sim::nic::fortygig::ObjectAddress(Fn(), 4096 + 8, &physical)) << std::hex << pa;
    EXPECT_EQ(physical, pa + 8);
    ASSERT_EQ(yolviw_pf_unconfigure_vf_pble_bp(Dev(), 16), 0);
  }
  Dev()->vf_hmc_info[0] = nullptr;
}

// A space that starts a page past a segment boundary skips to the next
// page; the chunks the host fills are the ones the engine reads.
TEST_F(RdmaPble, ASkippedStartHandsOutThePageTheEngineReads) {
  // One base is page-aligned but a page into its segment, one is not page-aligned, and one is the
  // last page of its segment. For 0x200200 the first page boundary is 0x201000, which is PBLE
  // 0xE00 / 8 = 448.
  for (uint64_t base : {0x201000ull, 0x200200ull, 0x3FF000ull}) {
    Pool(0x80000, base);
    ASSERT_EQ(yolviw_hmc_init_pble(Dev()), 0);
    uint32_t chunk = 0, first = 0;
    uint8_t *va = nullptr;
    ASSERT_EQ(yolviw_pf_hmc_allocate_pble(Dev(), 1, &chunk), 0) << std::hex << base;
    ASSERT_EQ(yolviw_pf_hmc_pble_get_va(Dev(), 1, chunk, &va), 0);
    ASSERT_EQ(yolviw_pf_hmc_pble_get_first_fpm_index(Dev(), 1, chunk, &first), 0);
    uint64_t object = base + (uint64_t)first * 8;
    EXPECT_EQ(object % 4096, 0u) << std::hex << base;
    uint64_t physical = 0;
    ASSERT_TRUE(sim::nic::fortygig::ObjectAddress(Fn(), object, &physical)) << std::hex << base;
    // Splits the object address as the tables do: bits 21 and up choose the segment, the next nine
    // bits the page within it, and the low twelve the byte. A direct segment is one block, so all
    // 21 low bits are its offset.
    const yolv_hmc_sd_entry &sd = Info()->sd_table.sd_entry[object >> 21];
    const yolv_dma_block *block = &sd.u.bp.page;
    uint64_t offset = object & 0x1FFFFF;
    if (sd.type == kYolvSdPaged) {
      const yolv_hmc_pd_entry &pd = sd.u.pd_table.pd_entries[(object >> 12) & 0x1FF];
      ASSERT_TRUE(pd.valid) << std::hex << base;
      block = &pd.bp.page;
      offset = object & 0xFFF;
    }
    // The host address and the engine's physical address must name the same byte of the same
    // block. If they differed, the host would fill one page and the engine read another.
    EXPECT_EQ(va, (uint8_t *)block->va + offset) << std::hex << base;
    EXPECT_EQ(physical, block->pa + offset) << std::hex << base;
    // Undoes this round's backing before Pool() replaces the chunk records the pool points to.
    ASSERT_EQ(yolviw_pf_hmc_delete_pble_objects(Dev()), 0);
  }
}

TEST_F(Rdma, ThePfSizesAVfsObjects) {
  // Needs the control path, unlike the other tests here, because sizing a VF's objects sends a
  // query through the control queue.
  OpenControlPath();
  std::vector<yolv_hmc_obj> rows(15);
  yolv_hmc_info vf = {};
  vf.hmc_obj = rows.data();
  // Slot 4 is function 20 less 16.
  Dev()->vf_hmc_info[4] = &vf;
  uint32_t counts[15];
  // Each type gets a different count, so a shifted row would show: type 7 must end up with 107.
  for (uint32_t t = 0; t < 15; ++t) counts[t] = 100 + t;
  EXPECT_EQ(yolviw_pf_init_vfhmc(Dev(), 20, nullptr), -19);
  // 15 and 48 lie just outside the VF function numbers, 16 to 47.
  EXPECT_EQ(yolviw_pf_init_vfhmc(Dev(), 15, counts), -41);
  EXPECT_EQ(yolviw_pf_init_vfhmc(Dev(), 48, counts), -41);
  ASSERT_EQ(yolviw_pf_init_vfhmc(Dev(), 20, counts), 0);
  EXPECT_EQ(vf.hmc_fn_id, 20);
  EXPECT_EQ(rows[7].count, 107u);
  EXPECT_EQ(rows[kIwHmcPble].size, 8u);
  EXPECT_EQ(Engine().elements.back()[2], 20u) << "the query named the VF";
  // The info and its rows are locals of this test, so the device must drop its pointer before they
  // go out of scope.
  Dev()->vf_hmc_info[4] = nullptr;
  uint32_t bases[15];
  for (uint32_t t = 0; t < 15; ++t) bases[t] = 0x1000 * t;
  // This call takes no function number: it writes the bases into the device's own HMC info. Type 3
  // therefore gets 0x1000 * 3.
  ASSERT_EQ(yolviw_vf_configure_vffpm(Dev(), bases), 0);
  EXPECT_EQ(Dev()->hmc_info->hmc_obj[3].base, 0x3000u);
  EXPECT_EQ(yolviw_vf_configure_vffpm(Dev(), nullptr), -19);
}


// The engine's bring-up backs its page-list pool with a direct segment
// that holds no LAN object: the model still names the block while the
// segment is valid, and the teardown gives it back only after clearing it.
TEST_F(Rdma, ADirectSegmentOfEngineObjectsIsNamedWhileValid) {
  OpenControlPath();
  ASSERT_EQ(_ZylYolvAllocateHmcForProtocolEngine(adapter), 0u);
  uint32_t direct = 0;
  uint64_t block = 0;
  for (const auto &[index, seg] : Model().segments)
    if (seg.valid && seg.direct) direct = index, block = seg.address;
  ASSERT_NE(block, 0u) << "the pool's first level-1 chunk backs a direct segment";
  // Its first bytes, a page in its middle and its last byte.
  for (uint64_t offset : {uint64_t{0}, sim::nic::fortygig::kHmcSdSize / 2, sim::nic::fortygig::kHmcSdSize - 1}) {
    SCOPED_TRACE(offset);
    // Only tells the board that the memory was released; the block itself stays allocated. Taking
    // the faults in each round empties the list, so every offset has to produce its own and none
    // is left to fail the test later.
    sim::nic::ReleasedDma(block + offset, 1);
    std::vector<std::string> faults = sim::TakeSoftwareFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_TRUE(rdmatest::Has(faults[0], "direct backing block of segment " + std::to_string(direct))) << faults[0];
  }
  ASSERT_EQ(_ZylYolvFreeHmcForProtocolEngine(adapter), 0u);
  // An empty list shows the order of the teardown: had the block been given back while its segment
  // was still valid, the board would have noted it.
  EXPECT_EQ(sim::TakeSoftwareFaults(), std::vector<std::string>{});
  EXPECT_FALSE(Model().segments[direct].valid);
}

}  // namespace
