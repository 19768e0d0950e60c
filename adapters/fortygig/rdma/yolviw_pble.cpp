// The physical-buffer-list pool: the page-list space of the engine's host
// memory cache handed out in chunks of two sizes, backed with segment or
// page memory only when first needed.
#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// The sizes fit together: a level 0 chunk of 256 bytes holds 32 entries of 8 bytes and a level 1
// chunk of 4096 holds 512. Both 8192 * 256 and 512 * 4096 make a 2 MB segment.
constexpr uint32_t kPbleBytes = 8;
constexpr uint32_t kLevel0PerPage = 16;     // 256-byte chunks in a page
constexpr uint32_t kLevel0PerSegment = 8192;
constexpr uint32_t kLevel1PerSegment = 512;  // 4 KB chunks in a segment
constexpr uint32_t kLevel0Bytes = 256, kLevel1Bytes = 4096;

// A pool not initialised yet has no chunks: its lookups answer as for a
// chunk it does not hold. Only a level with chunks and no array is refused.
yolviw_pble_level *LevelOf(yolviw_device *dev, uint32_t level, const char *name, const char *format) {
  // format must take exactly one string, the name. A level with no array and no chunks is returned
  // as valid, so a caller has to compare its index with chunk_count before it touches chunks.
  yolviw_pble_pool *pool = dev->pble_pool;
  if (pool == nullptr || level > 1 || (pool->level[level].chunks == nullptr && pool->level[level].chunk_count != 0)) {
    yolviw_msg(format, name);
    return nullptr;
  }
  return &pool->level[level];
}

}  // namespace

int32_t yolviw_hmc_init_pble(yolviw_device *dev) {
  static const char kName[] = "yolviw_hmc_init_pble";
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_hmc_init_pble: bad dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolv_hmc_info *info = yolviw_own_hmc_info(dev);
  if (info == nullptr || info->signature != kYolvHmcSignature || info->hmc_obj == nullptr) {
    yolviw_msg("%s: yolviw_hmc_init_pble: bad hmc_info->signature\n", kName);
    return kIwErrBadPointer;
  }
  if (dev->pble_pool == nullptr) {
    yolviw_msg("%s: yolviw_hmc_init_pble: bad type_info ptr\n", kName);
    return kIwErrBadPointer;
  }
  uint32_t n = info->hmc_obj[kIwHmcPble].count;
  // Half of the entries go to each level, and this holds only for multiples of 1024. 2048 gives 2
  // * 512 + 32 * 32 = 2048 and passes; 1088 gives 512 + 17 * 32 = 1056 and is refused. Zero passes
  // and yields two empty levels.
  if ((n / 1024) * 512 + (n / 64) * 32 != n) {
    yolviw_msg("%s: yolviw_hmc_init_pble: wrong chunk cnt calculation\n", kName);
    return kIwErrSize;
  }
  yolviw_pble_pool *pool = dev->pble_pool;
  // yolviw_pf_hmc_add_bp_for_pble refuses a pool without this signature, so this function has to
  // run before chunks can be backed.
  pool->signature = kIwSigPblePool;
  yolviw_pble_level &l1 = pool->level[1];
  // Level 1 takes the front of the space and level 0 starts where it ends. With 2048 entries,
  // level 1 has 2 chunks over entries 0 to 1023 and level 0 has 32 chunks over 1024 to 2047.
  l1.first_index = 0;
  l1.chunk_count = n / 1024;
  l1.chunk_size = kIwPbleLevel1ChunkSize;
  yolviw_pble_level &l0 = pool->level[0];
  l0.first_index = (n / 1024) * 512;
  l0.chunk_count = n / 64;
  l0.chunk_size = kIwPbleLevel0ChunkSize;
  l0.cursor = l1.cursor = 0;
  // Backing goes on at last_backed + 1, so -1 makes chunk 0 the first. The value is signed for
  // this reason.
  l0.last_backed = l1.last_backed = -1;
  return kIwOk;
}

// Marks up to n chunks behind the last backed one as backed, the first at
// address; a second-level chunk must get all n or none.
int32_t yolviw_back_pble_chunks(yolviw_pble_level *l, uint32_t level, uint32_t n, uint8_t *address) {
  // The sums are done in signed 64 bits, since last_backed may be -1 and would turn huge next to
  // the unsigned chunk_count. With 32 chunks, last_backed 27 and n 16, the room is 4 and k becomes
  // 4.
  int64_t room = (int64_t)l->chunk_count - l->last_backed - 1;
  uint32_t k = (int64_t)l->last_backed + n < (int64_t)l->chunk_count ? n : (uint32_t)(room > 0 ? room : 0);
  // Returns before any chunk is marked, so a refusal leaves the level as it was.
  if (level == 1 && k != n) return kIwErrBackingPage;
  for (uint32_t i = 1; i <= k; ++i) {
    yolviw_pble_chunk &chunk = l->chunks[l->last_backed + i];
    // The address counts from the first chunk of this call, but the entry index below counts from
    // the start of the level. In a level that starts at entry 1024 with chunks of 32, chunk 3 gets
    // index 3 * 32 + 1024 = 1120.
    chunk.address = address + (uint64_t)(i - 1) * kPbleBytes * l->chunk_size;
    chunk.first_fpm_index = (uint32_t)(l->last_backed + i) * l->chunk_size + l->first_index;
    chunk.backed = 1;
    chunk.allocated = 0;
  }
  l->last_backed += (int32_t)k;
  return kIwOk;
}

// Backs the next unbacked chunks of a level. It finds the segment and page behind them, allocates
// what is not there yet, describes a new segment to the hardware and marks as many chunks as the
// page or segment can still hold. Backing proceeds strictly upwards from last_backed, so the
// backed chunks form an unbroken run from chunk 0.
int32_t yolviw_pf_hmc_add_bp_for_pble(yolviw_device *dev, uint32_t level) {
  static const char kName[] = "yolviw_pf_hmc_add_bp_for_pble";
  if (!yolviw_device_ok(dev)) return kIwErrBadPointer;
  if (dev->pble_pool != nullptr && dev->pble_pool->signature != kIwSigPblePool) {
    yolviw_msg("%s: pf_hmc_add_bp_for_pble: bad type_info ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolviw_pble_level *l = LevelOf(dev, level, kName, "%s: pf_hmc_add_bp_for_pble: bad type_info ptr\n");
  yolv_hmc_info *info = yolviw_own_hmc_info(dev);
  // LevelOf lets an empty level without an array through. There is nothing to back in it, so it is
  // refused here.
  if (l == nullptr || l->chunks == nullptr || info == nullptr || info->sd_table.sd_entry == nullptr)
    return kIwErrBadPointer;
  const yolv_hmc_obj &row = info->hmc_obj[kIwHmcPble];
  // c is the entry number where the next chunk starts and a is its address in the cache space.
  // With first_index 1024, last_backed 15 and chunks of 32, c is 1024 + 16 * 32 = 1536.
  uint64_t c = l->first_index + (uint64_t)(l->last_backed + 1) * l->chunk_size;
  uint64_t a = row.base + c * row.size;
  // The first chunk's page decides the segment's kind.
  uint32_t kind = ((a >> kYolvHmcPageShift) & kYolvHmcPdSlotMask) == 0 ? kYolvSdDirect : kYolvSdPaged;
  // A space that starts off a segment boundary begins on the next page.
  // The chunks are handed out from there, so the page backed and described
  // is that one, not the page the space starts in.
  bool skipping = c == 0 && row.base % kYolvHmcSdSize != 0;
  // A base ending in 0x200 gives 4096 - 512 = 3584 bytes, so the level starts at entry 3584 / 8 =
  // 448. An aligned page gives a full 4096, not 0.
  uint64_t skip = 4096 - row.base % 4096;
  const uint64_t first_after_skip = l->first_index + skip / kPbleBytes;
  if (skipping) a = row.base + first_after_skip * row.size;
  // Both numbers count from the start of the whole cache space, not from the start of this row.
  // With 4 KB pages and 2 MB segments, a = 0x203000 is segment 1, page 0x203, slot 3.
  uint32_t sd_index = (uint32_t)(a >> kYolvHmcSdShift);
  uint32_t pd_index = (uint32_t)(a >> kYolvHmcPageShift);
  uint32_t slot = pd_index & kYolvHmcPdSlotMask;
  if (sd_index >= info->sd_table.sd_count) return kIwErrPblIndex;
  yolv_hmc_sd_entry *sd = &info->sd_table.sd_entry[sd_index];
  if (!sd->valid) {
    yolv_status status = yolv_add_sd_table_entry(dev->hw, info, sd_index, kind, kYolvHmcSdSize);
    // If the first attempt fails, the segment is tried again as a paged one. The code below
    // therefore goes by sd->type and not by kind.
    if (status != kYolvSuccess) status = yolv_add_sd_table_entry(dev->hw, info, sd_index, kYolvSdPaged, kYolvHmcSdSize);
    if (status != kYolvSuccess) {
      yolviw_msg("%s: pf_hmc_add_bp_for_pble: error\n", kName);
      return status;
    }
  }
  // The level is moved only once its segment is there, so a failed allocation leaves first_index
  // and chunk_count unchanged. From then on first_index is not 0, which keeps a later call from
  // skipping again. The count shrinks because the shifted chunks would otherwise run past the
  // level's end.
  if (skipping) {
    uint32_t lost = (uint32_t)(skip / 4096 + 1);
    l->first_index = (uint32_t)first_after_skip;
    c = l->first_index;
    l->chunk_count = l->chunk_count > lost ? l->chunk_count - lost : 0;
  }
  uint8_t *address = nullptr;
  uint64_t descriptor = 0;
  uint32_t n = 0;
  if (sd->type == kYolvSdPaged) {
    yolv_hmc_pd_entry *pd = sd->u.pd_table.pd_entries != nullptr ? &sd->u.pd_table.pd_entries[slot] : nullptr;
    if (pd == nullptr) return kIwErrBackingPage;
    // The page may already be valid, for example when the other level's chunks lie in it. It is
    // then shared and not allocated again.
    if (!pd->valid) {
      yolv_status status = yolv_add_pd_table_entry(dev->hw, info, pd_index);
      if (status != kYolvSuccess) return status;
    }
    uint64_t off = (row.base + c * kPbleBytes) % 4096;
    address = (uint8_t *)pd->bp.page.va + off;
    // Counts the chunks from off to the end of the page: at off 0x300 there are 16 - 3 = 13 left.
    // A level 1 chunk is as large as a page, so it is one at a time.
    n = level == 0 ? kLevel0PerPage - (uint32_t)(off / kLevel0Bytes) : 1;
    descriptor = sd->u.pd_table.pd_page.pa;
  } else {
    // A direct segment is one block of memory, so the offset is taken within the segment. At off
    // 0x1000 there remain 8192 - 16 = 8176 level 0 chunks or 512 - 1 = 511 level 1 chunks.
    uint64_t off = (row.base + c * kPbleBytes) % kYolvHmcSdSize;
    address = (uint8_t *)sd->u.bp.page.va + off;
    n = level == 0 ? kLevel0PerSegment - (uint32_t)(off / kLevel0Bytes)
                   : kLevel1PerSegment - (uint32_t)(off / kLevel1Bytes);
    descriptor = sd->u.bp.page.pa;
  }
  // The descriptor is written only after the memory it points to exists. A segment that is already
  // valid needs none. A device that is not the physical function sends no descriptor from here but
  // still records the segment as valid.
  if (!sd->valid) {
    if (dev->is_pf) yolv_set_sd_entry(dev->hw, info, sd_index, descriptor, sd->type, true);
    sd->valid = true;
  }
  return yolviw_back_pble_chunks(l, level, n, address);
}

int32_t yolviw_pf_hmc_allocate_pble(yolviw_device *dev, uint32_t level, uint32_t *chunk_index) {
  static const char kName[] = "yolviw_pf_hmc_allocate_pble";
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_pf_hmc_allocate_pble: bad dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolviw_pble_level *l = LevelOf(dev, level, kName, "%s: yolviw_pf_hmc_allocate_pble: bad type_info ptr\n");
  if (l == nullptr) return kIwErrBadPointer;
  // First fit from chunk 0. Backed chunks form a run from the bottom, so meeting an unbacked one
  // means that every backed chunk is in use.
  uint32_t i = 0;
  while (i < l->chunk_count && l->chunks[i].allocated) ++i;
  if (i >= l->chunk_count) return kIwErrNoChunk;
  if (!l->chunks[i].backed) {
    int32_t status = yolviw_pf_hmc_add_bp_for_pble(dev, level);
    if (status != kIwOk) return status;
    // Backing may have moved the level's start: take the lowest free chunk again.
    i = 0;
    while (i < l->chunk_count && l->chunks[i].allocated) ++i;
    if (i >= l->chunk_count) return kIwErrNoChunk;
    // Backing can succeed without marking a chunk, when level 0 has no room left, so success alone
    // does not prove that this one is usable.
    if (!l->chunks[i].backed) return kIwErrBackingPage;
  }
  l->chunks[i].allocated = 1;
  if (chunk_index != nullptr) *chunk_index = i;
  return kIwOk;
}

int32_t yolviw_pf_hmc_pble_get_va(yolviw_device *dev, uint32_t level, uint32_t chunk_index, uint8_t **address) {
  static const char kName[] = "yolviw_pf_hmc_pble_get_va";
  if (!yolviw_device_ok(dev)) return kIwErrBadPointer;
  yolviw_pble_level *l = LevelOf(dev, level, kName, "%s: yolviw_pf_hmc_pble_get_va: bad type_info ptr\n");
  if (l == nullptr) return kIwErrBadPointer;
  // Being inside the level is the only test. Whether the chunk is backed or allocated is not
  // looked at, so the index should come from an earlier allocation.
  if (chunk_index >= l->chunk_count) {
    yolviw_msg("%s: yolviw_pf_hmc_pble_get_va: invalid pble index 0x%x\n", kName, chunk_index);
    return kIwErrPblIndex;
  }
  *address = l->chunks[chunk_index].address;
  return kIwOk;
}

int32_t yolviw_pf_hmc_pble_get_first_fpm_index(yolviw_device *dev, uint32_t level, uint32_t chunk_index,
                                               uint32_t *index) {
  static const char kName[] = "yolviw_pf_hmc_pble_get_first_fpm_index";
  if (!yolviw_device_ok(dev)) return kIwErrBadPointer;
  yolviw_pble_level *l = LevelOf(dev, level, kName, "%s: pble_get_first_fpm_index: bad type_info ptr\n");
  if (l == nullptr) return kIwErrBadPointer;
  // The result counts entries from the start of the whole page-list space, not bytes and not
  // entries within the level.
  if (chunk_index >= l->chunk_count) {
    yolviw_msg("%s: pble_get_first_fpm_index: invalid pble index 0x%x\n", kName, chunk_index);
    return kIwErrPblIndex;
  }
  *index = l->chunks[chunk_index].first_fpm_index;
  return kIwOk;
}

int32_t yolviw_pfvf_hmc_free_pble(yolviw_device *dev, uint32_t level, uint32_t chunk_index) {
  static const char kName[] = "yolviw_pfvf_hmc_free_pble";
  if (!yolviw_device_ok(dev)) return kIwErrBadPointer;
  yolviw_pble_level *l = LevelOf(dev, level, kName, "%s: yolviw_pfvf_hmc_free_pble: bad type_info ptr\n");
  if (l == nullptr) return kIwErrBadPointer;
  if (chunk_index >= l->chunk_count) {
    yolviw_msg("%s: yolviw_pfvf_hmc_free_pble: invalid pble index 0x%x\n", kName, chunk_index);
    return kIwErrPblIndex;
  }
  // Only the mark is cleared. Backing, address and entry index stay, so the chunk can be taken
  // again without new memory. A second free has no effect while the chunk is still free, but it
  // would take the chunk from a new holder.
  l->chunks[chunk_index].allocated = 0;
  return kIwOk;
}

// Releases the memory behind the page-list row, segment by segment. The pool's chunks keep their
// marks and addresses, so an address fetched earlier must not be used after this call.
int32_t yolviw_pf_hmc_delete_pble_objects(yolviw_device *dev) {
  static const char kName[] = "yolviw_pf_hmc_delete_pble_objects";
  if (!yolviw_device_ok(dev)) return kIwErrBadPointer;
  yolv_hmc_info *info = yolviw_own_hmc_info(dev);
  if (info == nullptr || info->sd_table.sd_entry == nullptr || info->hmc_obj == nullptr) {
    yolviw_msg("%s: yolviw_pf_hmc_delete_pble_objects: bad hmc_info->sd_table.sd_entry\n", kName);
    return kIwErrBadPointer;
  }
  const yolv_hmc_obj &row = info->hmc_obj[kIwHmcPble];
  uint64_t bytes = (uint64_t)row.count * row.size;
  // An empty row has no last byte, and the bytes - 1 below would wrap.
  if (bytes == 0) return kIwOk;
  uint32_t first = (uint32_t)(row.base >> kYolvHmcSdShift);
  // One past the segment of the last byte. With base 0x1ff000 and 0x2000 bytes, the last byte is
  // 0x200fff in segment 1, so the loop covers segments 0 and 1.
  uint32_t end = (uint32_t)(((row.base + bytes - 1) >> kYolvHmcSdShift) + 1);
  if (end > info->sd_table.sd_count) end = info->sd_table.sd_count;
  // A virtual function has its own invalidate register, 4 bytes apart for each function id.
  uint32_t invalidate = dev->is_pf ? kYolvPfPdInvalidate : kYolvVfPdInvalidate + 4u * info->hmc_fn_id;
  for (uint32_t s = first; s < end; ++s) {
    yolv_hmc_sd_entry *sd = &info->sd_table.sd_entry[s];
    if (!sd->valid) continue;
    if (sd->type == kYolvSdPaged) {
      for (uint32_t slot = 0; slot < kYolvHmcPdPerSd && sd->u.pd_table.pd_entries != nullptr; ++slot) {
        yolv_hmc_pd_entry *pd = &sd->u.pd_table.pd_entries[slot];
        if (!pd->valid) continue;
        // The descriptor goes before its page: the hardware walks the
        // page of descriptors, not the software's entries.
        if (sd->u.pd_table.pd_page.va != nullptr) yolviw_put_wqe_word(sd->u.pd_table.pd_page.va, 8 * slot, 0);
        yolv_wr32(dev->hw, invalidate, s | slot << kYolvPdInvalidatePdShift);
        yolv_free_dma_memory(dev->hw, &pd->bp.page);
        pd->valid = false;
        // The test keeps the unsigned counter from wrapping below zero.
        if (sd->u.pd_table.pd_used != 0) sd->u.pd_table.pd_used--;
      }
      // And the segment's descriptor before its page of descriptors.
      yolv_clear_sd_entry(dev->hw, info, s, kYolvSdPaged, dev->is_pf);
      yolv_free_dma_memory(dev->hw, &sd->u.pd_table.pd_page);
      // Every page is gone with the segment: its entries go too.
      if (sd->u.pd_table.pd_entries_block.ptr != nullptr)
        yolv_free_virtual_memory(dev->hw, &sd->u.pd_table.pd_entries_block.ptr);
      sd->u.pd_table.pd_entries = nullptr;
      sd->u.pd_table.pd_used = 0;
    } else {
      yolv_clear_sd_entry(dev->hw, info, s, kYolvSdDirect, dev->is_pf);
      yolv_free_dma_memory(dev->hw, &sd->u.bp.page);
    }
    sd->valid = false;
    sd->type = kYolvSdNone;
    if (info->sd_table.sd_used != 0) info->sd_table.sd_used--;
  }
  return kIwOk;
}
