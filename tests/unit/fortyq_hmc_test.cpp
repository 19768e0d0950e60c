// The host memory cache against the model: the LAN space sized and backed,
// the segment descriptors the controller latches, queue contexts it finds
// through them, and the segment and page bookkeeping.
#include <vector>

#include "adapters/fortygig/shared/yolv_hmc.h"
#include "forty_fixture.h"
#include "testbed_trace.h"

namespace {

using fortytest::Forty;
using testbed::SameTrace;
using testbed::W;
namespace fg = sim::nic::fortygig;

// Writes the value low byte first. At most 8 bytes may be asked for, since a shift by 64 or more
// is undefined.
void PutField(uint8_t *host, uint32_t offset, uint64_t value, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) host[offset + i] = (uint8_t)(value >> (8 * i));
}

// Follows one direct segment through its life: sizing, the register writes that announce it, a
// context reached through it, and its release.
TEST_F(Forty, LanSpaceOf32QueuePairsIsOneDirectSegment) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  yolv_hw *hw = Hw();
  ASSERT_EQ(yolv_init_lan_hmc(hw, 32, 32, 0, 0), 0);
  const yolv_hmc_obj *rows = hw->hmc.hmc_obj;
  // 32 transmit contexts of 128 bytes make 4096, and 32 receive contexts of 32 bytes add 1024. The
  // receive base is therefore 4096 and the total 5120, which fits one segment.
  EXPECT_EQ(rows[kYolvHmcLanFull].size, 5120u);
  EXPECT_EQ(rows[kYolvHmcLanFull].count, 64u);
  EXPECT_EQ(rows[kYolvHmcLanRx].base, 4096u);
  EXPECT_EQ(rows[kYolvHmcLanTx].size, 128u);
  EXPECT_EQ(rows[kYolvHmcLanRx].size, 32u);
  EXPECT_EQ(hw->hmc.sd_table.sd_count, 1u);

  Fn().StartRecording();
  ASSERT_EQ(yolv_configure_lan_hmc(hw, kYolvHmcModelDirectOnly), 0);
  const yolv_hmc_sd_entry &sd = hw->hmc.sd_table.sd_entry[0];
  ASSERT_TRUE(sd.valid);
  ASSERT_EQ(sd.type, (uint32_t)kYolvSdDirect);
  uint64_t pa = sd.u.bp.page.pa;
  // The per-function registers lie 4 bytes apart.
  uint32_t fn = 4u * hw->hmc.hmc_fn_id;
  // The data words come before the command that names the segment, here 0. Bases are written in
  // units of 512 bytes: receive at 4096 gives 8, and both empty FCoE tables start at 5120, which
  // gives 10.
  EXPECT_TRUE(SameTrace({W(kYolvPfSdDataHigh, pa >> 32), W(kYolvPfSdDataLow, (uint32_t)pa | 0x803),
                         W(kYolvPfSdCmd, 0x80000000u), W(kYolvLanTxBase + fn, 0), W(kYolvLanTxCount + fn, 32),
                         W(kYolvLanRxBase + fn, 8), W(kYolvLanRxCount + fn, 32), W(kYolvFcoeContextBase + fn, 10),
                         W(kYolvFcoeContextCount + fn, 0), W(kYolvFcoeFilterBase + fn, 10),
                         W(kYolvFcoeFilterCount + fn, 0)},
                        Fn().StopRecording()));
  EXPECT_EQ(Model().segments[0].address, pa);
  EXPECT_TRUE(Model().segments[0].direct);

  // The controller finds the last receive context through the descriptor.
  yolv_rxq_context rx = {};
  rx.ring_base = 0x123456789ull;
  rx.queue_length = 512;
  rx.buffer_size = 16;
  ASSERT_EQ(yolv_write_rxq_context(hw, 31, &rx), 0);
  std::vector<uint8_t> object;
  // The model starts from the base and size registers and goes through the latched descriptor, so
  // this does not rely on the driver's own pointers.
  ASSERT_TRUE(fg::ReadObject(Fn(), kYolvLanRxBase + fn, kYolvLanRxSize, 31, &object));
  ASSERT_EQ(object.size(), 32u);
  uint64_t base = 0;
  // Bit 32 is byte 4 of the object. The eight bytes read here also take in bits above the ring
  // base, which the 57-bit mask drops.
  for (int i = 0; i < 8; ++i) base |= (uint64_t)object[4 + i] << (8 * i);
  EXPECT_EQ(base & ((1ull << 57) - 1), 0x123456789ull) << "ring base at bit 32";
  yolv_rxq_context back = {};
  ASSERT_EQ(yolv_read_rxq_context(hw, 31, &back), 0);
  EXPECT_EQ(memcmp(&back, &rx, sizeof rx), 0);
  uint8_t *va = nullptr;
  // Valid indexes are 0 to 31, so 32 is the first one refused.
  EXPECT_EQ(yolv_hmc_get_object_va(&hw->hmc, &va, kYolvHmcLanRx, 32), -49);

  Fn().StartRecording();
  EXPECT_EQ(yolv_release_lan_hmc(hw), 0);
  // The same sequence as for adding, with address 0 and the lowest bit of the low word clear:
  // 0x802 where it was 0x803.
  EXPECT_TRUE(SameTrace({W(kYolvPfSdDataHigh, 0), W(kYolvPfSdDataLow, 0x802), W(kYolvPfSdCmd, 0x80000000u)},
                        Fn().StopRecording()));
  EXPECT_FALSE(Model().segments[0].valid);
  EXPECT_EQ(hw->hmc.hmc_obj, nullptr);
  EXPECT_EQ(hw->hmc.sd_table.sd_entry, nullptr);
}

// The same path through page descriptors, with a context that is not in the first page, so that a
// walk which ignored the page index would fail.
TEST_F(Forty, PagedSpaceIsWalkedThroughItsPageDescriptors) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  yolv_hw *hw = Hw();
  ASSERT_EQ(yolv_init_lan_hmc(hw, 64, 64, 0, 0), 0);  // 8 KB of transmit contexts: two pages and a half
  ASSERT_EQ(yolv_configure_lan_hmc(hw, kYolvHmcModelPagedOnly), 0);
  const yolv_hmc_sd_entry &sd = hw->hmc.sd_table.sd_entry[0];
  ASSERT_EQ(sd.type, (uint32_t)kYolvSdPaged);
  // 64 contexts of 128 bytes and 64 of 32 bytes make 10240 bytes, which round up to three pages of
  // 4096.
  EXPECT_EQ(sd.u.pd_table.pd_used, 3u);
  EXPECT_FALSE(Model().segments[0].direct);
  // For a paged segment the controller is given the page that holds the page descriptors, not a
  // page of contexts.
  EXPECT_EQ(Model().segments[0].address, sd.u.pd_table.pd_page.pa);

  // Queue 40's context lies in the second page.
  yolv_txq_context tx = {};
  // Ring base and length are runs of ones, so a field packed too narrow would show up when it is
  // read back.
  tx.ring_base = 0x1FFFFFFFFFFFFFFull;
  tx.queue_length = 0x1FFF;
  tx.head_wb_address = 0xFEDCBA9876543210ull;
  // Queue 40 starts at 40 * 128 = 5120, which is 1024 bytes into the second page.
  ASSERT_EQ(yolv_write_txq_context(hw, 40, &tx), 0);
  std::vector<uint8_t> object;
  ASSERT_TRUE(fg::ReadObject(Fn(), kYolvLanTxBase + 4u * hw->hmc.hmc_fn_id, kYolvLanTxSize, 40, &object));
  uint8_t *va = nullptr;
  ASSERT_EQ(yolv_hmc_get_object_va(&hw->hmc, &va, kYolvHmcLanTx, 40), 0);
  // Compares what the model found by its walk with the memory the driver wrote.
  EXPECT_EQ(memcmp(object.data(), va, 128), 0);
  yolv_txq_context back = {};
  ASSERT_EQ(yolv_read_txq_context(hw, 40, &back), 0);
  EXPECT_EQ(memcmp(&back, &tx, sizeof tx), 0);

  uint32_t before = Model().pdInvalidations;
  EXPECT_EQ(yolv_release_lan_hmc(hw), 0);
  // One invalidation for each of the three backed pages.
  EXPECT_EQ(Model().pdInvalidations - before, 3u);
  EXPECT_FALSE(Model().segments[0].valid);
}

TEST_F(Forty, LanSpaceSizingAndLimits) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  yolv_hw *hw = Hw();
  // More queues than the hardware takes.
  EXPECT_EQ(yolv_init_lan_hmc(hw, 0x801, 1, 0, 0), -50);
  // The limits are filled in even though the call was refused.
  EXPECT_EQ(hw->hmc.hmc_obj[kYolvHmcLanTx].max_count, 0x800u);
  // A receive base is rounded up to 512 bytes.
  ASSERT_EQ(yolv_init_lan_hmc(hw, 3, 1, 0, 0), 0);
  // Three transmit contexts take 384 bytes, which round up to 512.
  EXPECT_EQ(hw->hmc.hmc_obj[kYolvHmcLanRx].base, 512u);
  // One receive context after 512 ends at 544, and the total is rounded up to 1024.
  EXPECT_EQ(yolv_lan_hmc_size(3, 1, 0, 0), 1024u);
  EXPECT_EQ(yolv_configure_lan_hmc(hw, 3), -47);
  yolv_hmc_create_info create = {.hmc_info = &hw->hmc, .rsrc_type = kYolvHmcLanRx, .start_idx = 1, .count = 1};
  // There is a single receive object, so index 1 is already outside. Starting at 0 with a count of
  // 2 runs over the end and gives a different code.
  EXPECT_EQ(yolv_create_lan_hmc_object(hw, &create), -49);
  create.start_idx = 0;
  create.count = 2;
  EXPECT_EQ(yolv_create_lan_hmc_object(hw, &create), -50);
  create.count = 1;
  EXPECT_EQ(yolv_create_lan_hmc_object(hw, &create), -47) << "no segment kind";
  EXPECT_EQ(yolv_create_lan_hmc_object(hw, nullptr), -19);
  // A count of 0 is a range like any other: past a segment's start it lies
  // in that segment; at address 0 its limit minus one wraps past the table.
  create.entry_type = kYolvSdDirect;
  create.count = 0;
  // The limit is 512 and the last byte 511, which falls in segment 0, so that segment is created
  // although no object was asked for.
  EXPECT_EQ(yolv_create_lan_hmc_object(hw, &create), 0) << "receive object 0 at 512";
  EXPECT_EQ(hw->hmc.sd_table.sd_entry[0].type, (uint32_t)kYolvSdDirect);
  yolv_hmc_delete_info none = {.hmc_info = &hw->hmc, .rsrc_type = kYolvHmcLanRx, .start_idx = 0, .count = 0};
  EXPECT_EQ(yolv_delete_lan_hmc_object(hw, &none), 0);
  create.rsrc_type = kYolvHmcLanTx;
  EXPECT_EQ(yolv_create_lan_hmc_object(hw, &create), -45);
  // So does a table without its segment array.
  yolv_hmc_sd_entry *entries = hw->hmc.sd_table.sd_entry;
  uint32_t count = hw->hmc.sd_table.sd_count;
  hw->hmc.sd_table.sd_entry = nullptr;
  hw->hmc.sd_table.sd_count = 0;
  create.count = 1;
  EXPECT_EQ(yolv_create_lan_hmc_object(hw, &create), -45);
  hw->hmc.sd_table.sd_entry = entries;
  hw->hmc.sd_table.sd_count = count;
  yolv_hmc_delete_info del = {.hmc_info = &hw->hmc, .rsrc_type = kYolvHmcLanFull, .start_idx = 0, .count = 1};
  uint32_t saved = hw->hmc.signature;
  hw->hmc.signature = 0;
  // Without the signature the call is refused before it does any work. The saved value is restored
  // for the release that follows.
  EXPECT_EQ(yolv_delete_lan_hmc_object(hw, &del), -19);
  hw->hmc.signature = saved;
  EXPECT_EQ(yolv_release_lan_hmc(hw), 0);
}

TEST_F(Forty, ObjectSizesFromTheHardwareStayInsideTheSpace) {
  // A transmit object size of 256 bytes would put queue 31's context past
  // the 5120 bytes the space was sized for.
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // The register holds a power of two: 8 stands for 256 bytes.
  Fn().Poke(kYolvLanTxSize, 8);
  yolv_hw *hw = Hw();
  ASSERT_EQ(yolv_init_lan_hmc(hw, 32, 32, 0, 0), 0);
  ASSERT_EQ(yolv_configure_lan_hmc(hw, kYolvHmcModelDirectOnly), 0);
  yolv_txq_context tx = {};
  EXPECT_EQ(yolv_write_txq_context(hw, 0, &tx), 0);
  // At 256 bytes each, queue 31 would start at 7936, while queue 0 still fits.
  EXPECT_EQ(yolv_write_txq_context(hw, 31, &tx), -49);
  // And one too small for the context is refused rather than spilling over.
  Fn().Poke(kYolvLanTxSize, 7);
  // 4 stands for 16 bytes, half of what a receive context needs.
  Fn().Poke(kYolvLanRxSize, 4);
  ASSERT_EQ(yolv_init_lan_hmc(hw, 32, 32, 0, 0), 0);
  yolv_rxq_context rx = {};
  EXPECT_EQ(yolv_write_rxq_context(hw, 0, &rx), -4);
  // A clear zeroes the object whatever its size: only its 16 bytes.
  uint8_t *object = nullptr;
  ASSERT_EQ(yolv_hmc_get_object_va(&hw->hmc, &object, kYolvHmcLanRx, 0), 0);
  memset(object, 0xAA, 32);
  EXPECT_EQ(yolv_clear_rxq_context(hw, 0), 0);
  // Bytes 16 to 31 belong to receive object 1 and must keep their 0xAA.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(object[i], i < 16 ? 0 : 0xAA) << i;
  EXPECT_EQ(yolv_release_lan_hmc(hw), 0);
}

// A table of two segments for the primitives, on the opened adapter.
struct Table {
  // The info below points into this array, so a Table must stay where it was built; a copy would
  // still refer to the first one's entries.
  yolv_hmc_sd_entry entries[2] = {};
  yolv_hmc_info info = {};
  // Each segment spans 512 pages, so two segments cover page indexes 0 to 1023.
  Table() {
    info.signature = kYolvHmcSignature;
    info.sd_table.sd_count = 2;
    info.sd_table.sd_entry = entries;
  }
};

// Adding the same segment twice raises its reference count and keeps the first block, while
// sd_used counts segments and not references.
TEST_F(Forty, DirectSegmentIsSharedByReference) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  Table t;
  ASSERT_EQ(yolv_add_sd_table_entry(Hw(), &t.info, 1, kYolvSdDirect, 0x10000), 0);
  void *block = t.entries[1].u.bp.page.va;
  ASSERT_EQ(yolv_add_sd_table_entry(Hw(), &t.info, 1, kYolvSdDirect, 0x10000), 0);
  EXPECT_EQ(t.entries[1].u.bp.page.va, block) << "allocated once";
  EXPECT_EQ(t.entries[1].u.bp.ref_count, 2u);
  EXPECT_EQ(t.info.sd_table.sd_used, 1u);
  // Page 512 is the first page of segment 1. Adding it succeeds without doing anything, but
  // removing it is an error.
  EXPECT_EQ(yolv_add_pd_table_entry(Hw(), &t.info, 512), 0) << "a direct segment has no pages";
  EXPECT_EQ(yolv_remove_pd_bp(Hw(), &t.info, 512, true), -47);
  EXPECT_EQ(yolv_prepare_remove_direct_sd(&t.info, 1), -63);
  EXPECT_EQ(yolv_release_direct_sd(Hw(), &t.info, 1), 0);
  EXPECT_EQ(t.info.sd_table.sd_used, 0u);
  EXPECT_EQ(yolv_prepare_remove_direct_sd(&t.info, 1), -63) << "released already";
  // A repeated removal must not take the count below 0, where it would wrap.
  EXPECT_EQ(t.info.sd_table.sd_used, 0u);

  // The calls run while the array is being initialised, in the order written. Page 1024 belongs to
  // segment 2, which the table does not have.
  struct Case {
    yolv_status status;
    const char *what;
  } cases[] = {
      {yolv_add_sd_table_entry(Hw(), &t.info, 2, kYolvSdPaged, 0), "segment beyond the table"},
      {yolv_add_pd_table_entry(Hw(), &t.info, 1024), "page beyond the table"},
      {yolv_remove_pd_bp(Hw(), &t.info, 1024, true), "removing a page beyond the table"},
  };
  EXPECT_EQ(cases[0].status, -45) << cases[0].what;
  EXPECT_EQ(cases[1].status, -46) << cases[1].what;
  EXPECT_EQ(cases[2].status, -46) << cases[2].what;
  Table none;
  none.info.sd_table.sd_entry = nullptr;
  // A table without its segment array is an invalid argument, a different answer from a segment
  // out of range.
  EXPECT_EQ(yolv_add_sd_table_entry(Hw(), &none.info, 0, kYolvSdPaged, 0), -19);
}

TEST_F(Forty, PageIsReleasedAtItsLastUser) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  Table t;
  // Function 3 moves the per-function registers by 12 bytes, which is the offset in the traces
  // below.
  t.info.hmc_fn_id = 3;
  ASSERT_EQ(yolv_add_sd_table_entry(Hw(), &t.info, 1, kYolvSdPaged, 0), 0);
  yolv_hmc_sd_entry &sd = t.entries[1];
  // Page 515 is 512 + 3, so it is entry 3 of segment 1, and its descriptor lies at byte 24 of the
  // descriptor page.
  ASSERT_EQ(yolv_add_pd_table_entry(Hw(), &t.info, 515), 0);
  ASSERT_EQ(yolv_add_pd_table_entry(Hw(), &t.info, 515), 0);
  EXPECT_EQ(sd.u.pd_table.pd_used, 1u);
  uint64_t word = 0;
  memcpy(&word, (uint8_t *)sd.u.pd_table.pd_page.va + 8 * 3, 8);
  // The descriptor is the page's address with bit 0 set.
  EXPECT_EQ(word, sd.u.pd_table.pd_entries[3].bp.page.pa | 1);

  Fn().StartRecording();
  EXPECT_EQ(yolv_remove_pd_bp(Hw(), &t.info, 515, false), 0);
  EXPECT_TRUE(Fn().StopRecording().empty()) << "a user remains";
  EXPECT_EQ(yolv_prepare_remove_paged_sd(&t.info, 1), -63);
  Fn().StartRecording();
  EXPECT_EQ(yolv_remove_pd_bp(Hw(), &t.info, 515, false), 0);
  // The second removal is the one that reaches the hardware. The word has the segment, 1, in its
  // low bits and the page index, 515, from bit 16. Passing false selects the Vf registers.
  EXPECT_TRUE(SameTrace({W(kYolvVfPdInvalidate + 12, 1 | 515u << 16)}, Fn().StopRecording()));
  memcpy(&word, (uint8_t *)sd.u.pd_table.pd_page.va + 8 * 3, 8);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(sd.u.pd_table.pd_entries, nullptr) << "the last page takes the entry block with it";
  Fn().StartRecording();
  EXPECT_EQ(yolv_prepare_remove_paged_sd(&t.info, 1), 0);
  EXPECT_EQ(yolv_remove_paged_sd(Hw(), &t.info, 1, false), 0);
  // 0x800 lacks the bit 0x2 that a direct segment carries in its release, and the command names
  // segment 1.
  EXPECT_TRUE(SameTrace({W(kYolvVfSdDataHigh + 12, 0), W(kYolvVfSdDataLow + 12, 0x800), W(kYolvVfSdCmd + 12, 0x80000001u)},
                        Fn().StopRecording()));
}

TEST(FortyContext, PackingKeepsWidthsAndNeighbours) {
  // A row gives host offset, host size, width and lowest bit. The first value fills bits 3 to 66,
  // the second bits 70 to 83, and a width of 0 ends the table.
  const yolv_ctx_field fields[] = {{0, 8, 64, 3}, {8, 2, 14, 70}, {0, 0, 0, 0}};
  uint8_t host[10] = {};
  PutField(host, 0, 0xFFEEDDCCBBAA9988ull, 8);
  PutField(host, 8, 0xFFFF, 2);
  uint8_t object[16];
  // A background of mixed ones and zeros exposes neighbours that packing sets as well as those it
  // clears.
  memset(object, 0x5A, sizeof object);
  uint8_t before[16];
  memcpy(before, object, sizeof object);
  ASSERT_EQ(yolv_pack_hmc_context(object, fields, host), 0);
  uint8_t back[10] = {};
  ASSERT_EQ(yolv_unpack_hmc_context(object, fields, back), 0);
  uint64_t wide = 0;
  memcpy(&wide, back, 8);
  EXPECT_EQ(wide, 0xFFEEDDCCBBAA9988ull) << "all 64 bits, across nine bytes";
  EXPECT_EQ(back[8] | back[9] << 8, 0x3FFF) << "a 14-bit field keeps 14 bits";
  // Bits 0-2, 67-69 and 84 up are untouched.
  EXPECT_EQ(object[0] & 0x07, before[0] & 0x07);
  // Byte 8 holds bits 64 to 71, so 0x38 picks out 67 to 69, the gap between the two fields.
  EXPECT_EQ(object[8] & 0x38, before[8] & 0x38);
  EXPECT_EQ(object[10] & 0xF0, before[10] & 0xF0);
  EXPECT_EQ(memcmp(object + 11, before + 11, 5), 0);
}

// Checks the real tables row by row against the record on the host side and the object on the
// hardware side, since a wrong row would make packing touch memory outside one of them.
TEST(FortyContext, TablesEndAndFitTheirRecords) {
  struct Case {
    const yolv_ctx_field *fields;
    size_t rows, host, object;
  } cases[] = {{yolv_txq_ctx_fields, 57, sizeof(yolv_txq_context), 128},
               {yolv_rxq_ctx_fields, 24, sizeof(yolv_rxq_context), 32}};
  for (const Case &c : cases) {
    size_t n = 0;
    // Packing relies on the same end mark, a row of width 0.
    for (; c.fields[n].width != 0; ++n) {
      EXPECT_LE(c.fields[n].offset + c.fields[n].size_of, c.host) << n;
      // A field may be narrower than its host variable, but not wider.
      EXPECT_LE(c.fields[n].width, 8u * c.fields[n].size_of) << n;
      EXPECT_LE(c.fields[n].lsb + c.fields[n].width, 8 * c.object) << n;
    }
    // The row count is fixed here, so a field added to either table needs its number changed as
    // well.
    EXPECT_EQ(n, c.rows);
  }
}

}  // namespace
