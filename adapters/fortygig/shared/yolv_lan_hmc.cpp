// The LAN object space of the host memory cache: sized from the queue
// counts, backed by segments, and the queue contexts packed into it.
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// Lays out four kinds of object one after another in a single address space, backs that space with
// segments and tells the hardware where each kind begins. Initialisation fills the object table
// and allocates an empty segment table; configuration then backs the whole space and writes the
// base and count registers; release undoes both. Create, delete and address lookup all turn an
// object index into a byte offset through the same table, and from there into a segment and, for
// paged segments, a page. The state lives in the hmc member of the hardware structure, and its
// signature, set by initialisation, is checked before a range is used.
constexpr uint32_t kTxObjectBytes = 128;
constexpr uint32_t kRxObjectBytes = 32;
constexpr uint32_t kFcoeContextBytes = 128;
constexpr uint32_t kFcoeFilterBytes = 32;

// The max and size registers are read at their plain address, while base and count are written at
// an offset of 4 bytes per function. The Tx and Rx rows take their limit from the same max
// register.
struct LanRow {
  uint32_t max_register, size_register, base_register, count_register;
  const char *label;
};
// Indexed by object type; row 0 is the whole space.
constexpr LanRow kLanRows[kYolvHmcLanRows] = {
    {0, 0, 0, 0, ""},
    {kYolvLanTxMax, kYolvLanTxSize, kYolvLanTxBase, kYolvLanTxCount, "Tx context"},
    {kYolvLanTxMax, kYolvLanRxSize, kYolvLanRxBase, kYolvLanRxCount, "Rx context"},
    {kYolvFcoeContextMax, kYolvFcoeContextSize, kYolvFcoeContextBase, kYolvFcoeContextCount, "FCoE context"},
    {kYolvFcoeFilterMax, kYolvFcoeFilterSize, kYolvFcoeFilterBase, kYolvFcoeFilterCount, "FCoE filter"},
};

// Removes the pages of [pd_first, pd_limit) that lie in segment j, last first.
void RemovePagesOf(yolv_hw *hw, yolv_hmc_info *info, uint32_t j, uint32_t pd_first, uint32_t pd_limit) {
  // Clamp the range to the pages of segment j, since a range may begin or end in the middle of a
  // segment.
  uint32_t low = j * kYolvHmcPdPerSd > pd_first ? j * kYolvHmcPdPerSd : pd_first;
  uint32_t high = (j + 1) * kYolvHmcPdPerSd < pd_limit ? (j + 1) * kYolvHmcPdPerSd : pd_limit;
  // Counting with pd one above the page being removed lets the unsigned loop stop at low even when
  // low is 0. If the clamped range is empty, nothing is removed.
  for (uint32_t pd = high; pd > low; --pd) yolv_remove_pd_bp(hw, info, pd - 1, true);
}

// Checks an object range against its row and yields its segment and page
// ranges.
yolv_status RangeOf(yolv_hmc_info *info, uint32_t type, uint32_t start, uint32_t count, uint32_t *sd_first,
                    uint32_t *sd_limit, uint32_t *pd_first, uint32_t *pd_limit) {
  // Row 0 has base 0 and the size of the whole space, so start 0 with count 1 there covers
  // everything.
  const yolv_hmc_obj *row = &info->hmc_obj[type];
  if (start >= row->count) return kYolvErrBadObjectIndex;
  // Subtracting start, already known to be below row->count, avoids the overflow that start +
  // count could have. With 16 objects and start 10, a count of 6 passes and 7 fails.
  if (count > row->count - start) return kYolvErrBadObjectCount;
  uint64_t first = row->base + start * row->size;
  uint64_t limit = first + count * row->size;
  // The limits are exclusive but derived from the last byte, so a range that ends exactly on a
  // segment boundary does not pull in the next segment.
  uint64_t sd_lo = first >> kYolvHmcSdShift, sd_hi = ((limit - 1) >> kYolvHmcSdShift) + 1;
  // Checking the 64-bit values here comes before they are narrowed to 32 bits. A table with no
  // segments has sd_count 0 and fails for any range.
  if (sd_lo >= info->sd_table.sd_count || sd_hi > info->sd_table.sd_count) return kYolvErrBadSdIndex;
  *sd_first = (uint32_t)sd_lo;
  *sd_limit = (uint32_t)sd_hi;
  *pd_first = (uint32_t)(first >> kYolvHmcPageShift);
  *pd_limit = (uint32_t)(((limit - 1) >> kYolvHmcPageShift) + 1);
  return kYolvSuccess;
}

}  // namespace

// Rounds up to a multiple of kYolvObjectBaseUnit, which must be a power of two for the mask to
// work. An aligned offset, 0 included, is unchanged. The base registers hold offsets in this unit,
// so an unaligned base would lose its remainder.
uint64_t yolv_hmc_object_align(uint64_t offset) { return (offset + kYolvObjectBaseUnit - 1) & ~(uint64_t)(kYolvObjectBaseUnit - 1); }

// Adds the kinds in the same order as yolv_init_lan_hmc places them, rounding after each. The
// casts make the products 64 bits wide. For example, 16 Tx queues take 16 * 128 = 2048 bytes and
// 16 Rx queues 16 * 32 = 512, before rounding.
uint64_t yolv_lan_hmc_size(uint32_t txq_num, uint32_t rxq_num, uint32_t fcoe_cntx_num, uint32_t fcoe_filt_num) {
  uint64_t size = yolv_hmc_object_align((uint64_t)txq_num * kTxObjectBytes);
  size = yolv_hmc_object_align(size + (uint64_t)rxq_num * kRxObjectBytes);
  size = yolv_hmc_object_align(size + (uint64_t)fcoe_cntx_num * kFcoeContextBytes);
  return yolv_hmc_object_align(size + (uint64_t)fcoe_filt_num * kFcoeFilterBytes);
}

// Must run before the other functions here that work on this table. It can be called again: an
// object array or segment table that already exists is reused, and a reused segment table keeps
// its old sd_count. What was allocated before a failure stays in place for yolv_release_lan_hmc to
// free.
yolv_status yolv_init_lan_hmc(yolv_hw *hw, uint32_t txq_num, uint32_t rxq_num, uint32_t fcoe_cntx_num,
                              uint32_t fcoe_filt_num) {
  yolv_hmc_info *info = &hw->hmc;
  info->signature = kYolvHmcSignature;
  info->hmc_fn_id = hw->pf_id;
  if (info->hmc_obj == nullptr) {
    yolv_status status =
        yolv_alloc_virtual_memory(hw, &info->hmc_obj_block, kYolvHmcLanRows * (uint32_t)sizeof(yolv_hmc_obj));
    if (status != kYolvSuccess) return status;
    info->hmc_obj = (yolv_hmc_obj *)info->hmc_obj_block.ptr;
  }
  // Clear the array even when it is reused, because the totals in the full row are built up by
  // addition.
  yolv_set_memory(info->hmc_obj, 0, kYolvHmcLanRows * (uint32_t)sizeof(yolv_hmc_obj), kYolvSetHost);
  const uint32_t asked[kYolvHmcLanRows] = {0, txq_num, rxq_num, fcoe_cntx_num, fcoe_filt_num};
  yolv_hmc_obj *full = &info->hmc_obj[kYolvHmcLanFull];
  for (uint32_t r = kYolvHmcLanTx; r < kYolvHmcLanRows; ++r) {
    yolv_hmc_obj *row = &info->hmc_obj[r];
    const yolv_hmc_obj *prev = &info->hmc_obj[r - 1];
    row->max_count = yolv_rd32(hw, kLanRows[r].max_register);
    row->count = asked[r];
    // Tx starts at 0 explicitly because the row before it is the full row, not a neighbour in the
    // space. Each later kind starts at the aligned end of the one before: after 16 objects of 128
    // bytes at base 0, that is 2048 rounded up.
    row->base = r == kYolvHmcLanTx ? 0 : yolv_hmc_object_align(prev->base + prev->count * prev->size);
    // The register holds the exponent; one beyond 63 is no size at all.
    uint32_t exponent = yolv_rd32(hw, kLanRows[r].size_register);
    // An exponent of 7 gives 128 bytes and 5 gives 32. The test is needed because shifting a
    // 64-bit value by 64 or more is undefined.
    row->size = exponent < 64 ? 1ull << exponent : 0;
    if (row->count > row->max_count) {
      yolv_debug(hw, kYolvDebugShared, "%s: yolv_init_lan_hmc: %s: asks for 0x%x but max allowed is 0x%x, returns error %d\n",
                 "yolv_init_lan_hmc", kLanRows[r].label, row->count, row->max_count, kYolvErrBadObjectCount);
      return kYolvErrBadObjectCount;
    }
    full->max_count += row->max_count;
    full->count += row->count;
  }
  info->first_sd = 0;
  info->sd_table.sd_used = 0;
  uint64_t size = yolv_lan_hmc_size(txq_num, rxq_num, fcoe_cntx_num, fcoe_filt_num);
  if (info->sd_table.sd_entry == nullptr) {
    // Round up so that a partly used last segment still gets an entry: one byte more than a full
    // segment needs two.
    uint64_t count = (size + kYolvHmcSdSize - 1) / kYolvHmcSdSize;
    // The count is 0 when no objects were asked for. The upper bound keeps the byte size within
    // the 32-bit argument of the allocation.
    if (count == 0 || count * sizeof(yolv_hmc_sd_entry) > 0xFFFFFFFFull) return kYolvErrParam;
    yolv_status status =
        yolv_alloc_virtual_memory(hw, &info->sd_table.sd_entry_block, (uint32_t)(count * sizeof(yolv_hmc_sd_entry)));
    if (status != kYolvSuccess) return status;
    // Zeroed entries read as not valid, which is how create and delete tell that a segment has not
    // been set up.
    yolv_set_memory(info->sd_table.sd_entry_block.ptr, 0, info->sd_table.sd_entry_block.size, kYolvSetHost);
    info->sd_table.sd_entry = (yolv_hmc_sd_entry *)info->sd_table.sd_entry_block.ptr;
    info->sd_table.sd_count = (uint32_t)count;
  }
  // Set only at the end, so after a failed call the full row still has size 0 from the clearing
  // above.
  full->size = size;
  return kYolvSuccess;
}

// Backs a range of objects, segment by segment. When adding a segment or a page fails, the
// segments already passed are undone and the first error is normally returned.
yolv_status yolv_create_lan_hmc_object(yolv_hw *hw, yolv_hmc_create_info *info) {
  if (info == nullptr) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_create_lan_hmc_object: bad info ptr\n", "yolv_create_lan_hmc_object");
    return kYolvErrBadPointer;
  }
  yolv_hmc_info *hmc = info->hmc_info;
  if (hmc == nullptr) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_create_lan_hmc_object: bad hmc_info ptr\n", "yolv_create_lan_hmc_object");
    return kYolvErrBadPointer;
  }
  // A table without its segment array has no segment to give: the range
  // check answers for it.
  if (hmc->signature != kYolvHmcSignature || hmc->hmc_obj == nullptr || info->rsrc_type >= kYolvHmcLanRows) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_create_lan_hmc_object: bad signature\n", "yolv_create_lan_hmc_object");
    return kYolvErrBadPointer;
  }
  uint32_t sd_first, sd_limit, pd_first, pd_limit;
  yolv_status status =
      RangeOf(hmc, info->rsrc_type, info->start_idx, info->count, &sd_first, &sd_limit, &pd_first, &pd_limit);
  if (status == kYolvErrBadObjectIndex || status == kYolvErrBadObjectCount)
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_create_lan_hmc_object: returns error %d\n", "yolv_create_lan_hmc_object",
               status);
  if (status != kYolvSuccess) return status;
  // Only the two segment kinds can back a range; refuse others before
  // anything is allocated for them.
  if (info->entry_type != kYolvSdPaged && info->entry_type != kYolvSdDirect) return kYolvErrBadSdType;
  // A size of 0 in the request selects the standard segment size.
  uint64_t sd_size = info->direct_mode_sz != 0 ? info->direct_mode_sz : kYolvHmcSdSize;

  // The index outlives the loop because the undo below starts from where it stopped.
  uint32_t j = sd_first;
  for (; j < sd_limit; ++j) {
    status = yolv_add_sd_table_entry(hw, hmc, j, info->entry_type, sd_size);
    if (status != kYolvSuccess) break;
    yolv_hmc_sd_entry *sd = &hmc->sd_table.sd_entry[j];
    if (sd->type == kYolvSdPaged) {
      // Back only those pages of this segment that fall inside the range; the first and last
      // segments may be covered in part.
      uint32_t low = j * kYolvHmcPdPerSd > pd_first ? j * kYolvHmcPdPerSd : pd_first;
      uint32_t high = (j + 1) * kYolvHmcPdPerSd < pd_limit ? (j + 1) * kYolvHmcPdPerSd : pd_limit;
      for (uint32_t pd = low; pd < high; ++pd) {
        status = yolv_add_pd_table_entry(hw, hmc, pd);
        if (status != kYolvSuccess) {
          // Page pd itself failed, so only the pages from low up to pd - 1 are taken back.
          RemovePagesOf(hw, hmc, j, low, pd);
          break;
        }
      }
      // A page that could not be backed leaves the range unusable: stop here
      // and undo what came before rather than hand out a hole.
      if (status != kYolvSuccess) {
        // This segment has to be released here, since the undo loop starts with the one before it.
        yolv_release_paged_sd(hw, hmc, j);
        break;
      }
    }
    // The hardware entry is written only the first time a segment is used; a later range that
    // shares the segment finds it valid and skips this.
    if (!sd->valid) {
      if (sd->type != kYolvSdPaged && sd->type != kYolvSdDirect) return kYolvErrBadSdType;
      sd->valid = true;
      // A paged segment is described by the address of the page holding its page table, a direct
      // one by the address of its memory.
      uint64_t pa = sd->type == kYolvSdPaged ? sd->u.pd_table.pd_page.pa : sd->u.bp.page.pa;
      yolv_set_sd_entry(hw, hmc, j, pa, sd->type, true);
    }
  }
  if (status == kYolvSuccess) return status;
  // Undo the segments this call went through, last first.
  while (j-- > sd_first) {
    // The loop test decrements j before the body runs, so the failed segment is skipped. With
    // sd_first 2 and a failure at 5, the body sees 4, 3 and 2; a failure at 2 leaves nothing to
    // undo.
    yolv_hmc_sd_entry *sd = &hmc->sd_table.sd_entry[j];
    if (sd->type == kYolvSdPaged) {
      RemovePagesOf(hw, hmc, j, pd_first, pd_limit);
      yolv_release_paged_sd(hw, hmc, j);
    } else if (sd->type == kYolvSdDirect) {
      yolv_release_direct_sd(hw, hmc, j);
    } else {
      // This replaces the original error, but the remaining segments are still undone.
      status = kYolvErrBadSdType;
    }
  }
  return status;
}

// Takes back a range in two passes, pages first and segments second, because page entries are
// reached through the segment that holds them.
yolv_status yolv_delete_lan_hmc_object(yolv_hw *hw, yolv_hmc_delete_info *info) {
  const char *name = "yolv_delete_hmc_object";
  if (info == nullptr) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_delete_hmc_object: bad info ptr\n", name);
    return kYolvErrBadPointer;
  }
  yolv_hmc_info *hmc = info->hmc_info;
  if (hmc == nullptr) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_delete_hmc_object: bad info->hmc_info ptr\n", name);
    return kYolvErrBadPointer;
  }
  if (hmc->signature != kYolvHmcSignature) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_delete_hmc_object: bad hmc_info->signature\n", name);
    return kYolvErrBadPointer;
  }
  if (hmc->sd_table.sd_entry == nullptr) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_delete_hmc_object: bad sd_entry\n", name);
    return kYolvErrBadPointer;
  }
  if (hmc->hmc_obj == nullptr || info->rsrc_type >= kYolvHmcLanRows) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_delete_hmc_object: bad hmc_info->hmc_obj\n", name);
    return kYolvErrBadPointer;
  }
  uint32_t sd_first, sd_limit, pd_first, pd_limit;
  yolv_status status =
      RangeOf(hmc, info->rsrc_type, info->start_idx, info->count, &sd_first, &sd_limit, &pd_first, &pd_limit);
  if (status == kYolvErrBadObjectIndex || status == kYolvErrBadObjectCount)
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_delete_hmc_object: returns error %d\n", name, status);
  if (status != kYolvSuccess) return status;
  for (uint32_t pd = pd_first; pd < pd_limit; ++pd) {
    yolv_hmc_sd_entry *sd = &hmc->sd_table.sd_entry[pd / kYolvHmcPdPerSd];
    // Direct segments have no page entries; they are handled whole in the second pass.
    if (sd->type != kYolvSdPaged || sd->u.pd_table.pd_entries == nullptr) continue;
    if (!sd->u.pd_table.pd_entries[pd & kYolvHmcPdSlotMask].valid) continue;
    status = yolv_remove_pd_bp(hw, hmc, pd, true);
    // An error here ends the call before any segment is released.
    if (status != kYolvSuccess) return status;
  }
  for (uint32_t j = sd_first; j < sd_limit; ++j) {
    yolv_hmc_sd_entry *sd = &hmc->sd_table.sd_entry[j];
    // Segments that were never set up are skipped, so a range that is only partly backed can be
    // deleted.
    if (!sd->valid) continue;
    if (sd->type == kYolvSdPaged)
      status = yolv_release_paged_sd(hw, hmc, j);
    else if (sd->type == kYolvSdDirect)
      status = yolv_release_direct_sd(hw, hmc, j);
    if (status != kYolvSuccess) break;
  }
  return status;
}

// Needs a successful yolv_init_lan_hmc first. The registers are written only after the whole space
// has been backed, so the hardware is not pointed at missing memory.
yolv_status yolv_configure_lan_hmc(yolv_hw *hw, uint32_t model) {
  yolv_hmc_info *hmc = &hw->hmc;
  if (hmc->hmc_obj == nullptr) return kYolvErrBadPointer;
  // A single object of the full row stands for the whole space, so one request covers all four
  // kinds.
  yolv_hmc_create_info request = {.hmc_info = hmc, .rsrc_type = kYolvHmcLanFull, .start_idx = 0, .count = 1,
                                  .entry_type = kYolvSdDirect, .direct_mode_sz = hmc->hmc_obj[kYolvHmcLanFull].size};
  yolv_status status;
  switch (model) {
    case kYolvHmcModelDirectPreferred:
      status = yolv_create_lan_hmc_object(hw, &request);
      if (status != kYolvSuccess) {
        // The failed direct attempt has undone its earlier segments, so the same request is
        // repeated with only the entry type changed.
        request.entry_type = kYolvSdPaged;
        status = yolv_create_lan_hmc_object(hw, &request);
      }
      break;
    case kYolvHmcModelDirectOnly:
      status = yolv_create_lan_hmc_object(hw, &request);
      break;
    case kYolvHmcModelPagedOnly:
      request.entry_type = kYolvSdPaged;
      status = yolv_create_lan_hmc_object(hw, &request);
      break;
    default:
      yolv_debug(hw, kYolvDebugShared, "%s: yolv_configure_lan_hmc: Unknown SD type: %d\n", "yolv_configure_lan_hmc",
                 kYolvErrBadSdType);
      return kYolvErrBadSdType;
  }
  if (status != kYolvSuccess) return status;
  // Each function has its own 4-byte register: function 2 writes at offset 8.
  uint32_t fn = 4u * hmc->hmc_fn_id;
  for (uint32_t r = kYolvHmcLanTx; r < kYolvHmcLanRows; ++r) {
    const yolv_hmc_obj *row = &hmc->hmc_obj[r];
    // The register takes the base in units of kYolvObjectBaseUnit, not in bytes.
    yolv_wr32(hw, kLanRows[r].base_register + fn, (uint32_t)((row->base & kYolvObjectBaseMask) / kYolvObjectBaseUnit));
    yolv_wr32(hw, kLanRows[r].count_register + fn, row->count);
  }
  return kYolvSuccess;
}

yolv_status yolv_release_lan_hmc(yolv_hw *hw) {
  yolv_hmc_info *hmc = &hw->hmc;
  yolv_hmc_delete_info request = {.hmc_info = hmc, .rsrc_type = kYolvHmcLanFull, .start_idx = 0, .count = 1};
  yolv_status status = yolv_delete_lan_hmc_object(hw, &request);
  // The tables are freed whatever the delete returned, and its status is passed on at the end.
  // Delete must come first because it reads both tables.
  if (hmc->sd_table.sd_entry_block.ptr != nullptr) yolv_free_virtual_memory(hw, &hmc->sd_table.sd_entry_block.ptr);
  hmc->sd_table.sd_count = 0;
  hmc->sd_table.sd_entry = nullptr;
  if (hmc->hmc_obj_block.ptr != nullptr) yolv_free_virtual_memory(hw, &hmc->hmc_obj_block.ptr);
  // A null pointer here and in sd_entry makes the next yolv_init_lan_hmc allocate afresh.
  hmc->hmc_obj = nullptr;
  return status;
}

// Turns an object's type and index into the host address of its memory. The output is written only
// on success. Messages are logged with a null hardware pointer because none is passed in.
yolv_status yolv_hmc_get_object_va(yolv_hmc_info *hmc_info, uint8_t **object_base, uint32_t rsrc_type,
                                   uint32_t obj_idx) {
  const char *name = "yolv_hmc_get_object_va";
  if (hmc_info == nullptr) {
    yolv_debug(nullptr, kYolvDebugShared, "%s: yolv_hmc_get_object_va: bad hmc_info ptr\n", name);
    return kYolvErrBadPointer;
  }
  if (hmc_info->hmc_obj == nullptr) {
    yolv_debug(nullptr, kYolvDebugShared, "%s: yolv_hmc_get_object_va: bad hmc_info->hmc_obj ptr\n", name);
    return kYolvErrBadPointer;
  }
  if (object_base == nullptr) {
    yolv_debug(nullptr, kYolvDebugShared, "%s: yolv_hmc_get_object_va: bad object_base ptr\n", name);
    return kYolvErrBadPointer;
  }
  if (hmc_info->signature != kYolvHmcSignature || rsrc_type >= kYolvHmcLanRows) {
    yolv_debug(nullptr, kYolvDebugShared, "%s: yolv_hmc_get_object_va: bad hmc_info->signature\n", name);
    return kYolvErrBadPointer;
  }
  const yolv_hmc_obj *row = &hmc_info->hmc_obj[rsrc_type];
  if (obj_idx >= row->count) {
    yolv_debug(nullptr, kYolvDebugShared, "%s: yolv_hmc_get_object_va: returns error %d\n", name,
               kYolvErrBadObjectIndex);
    return kYolvErrBadObjectIndex;
  }
  // The offset within the whole space; its high bits choose the segment and its low bits the place
  // inside the segment or page.
  uint64_t a = row->base + obj_idx * row->size;
  // Object sizes come from the hardware, the space from fixed sizes: never
  // hand out an object that runs past the backed space.
  if (a + row->size > hmc_info->hmc_obj[kYolvHmcLanFull].size) return kYolvErrBadObjectIndex;
  uint64_t sd_index = a >> kYolvHmcSdShift;
  // An object whose segment was never backed has no address.
  if (hmc_info->sd_table.sd_entry == nullptr || sd_index >= hmc_info->sd_table.sd_count) return kYolvErrBadSdIndex;
  const yolv_hmc_sd_entry *sd = &hmc_info->sd_table.sd_entry[sd_index];
  if (sd->type == kYolvSdPaged) {
    const yolv_hmc_pd_entry *pd =
        sd->u.pd_table.pd_entries == nullptr ? nullptr : &sd->u.pd_table.pd_entries[(a >> kYolvHmcPageShift) & kYolvHmcPdSlotMask];
    // Pages are backed one by one, so a paged segment can exist while this page does not.
    if (pd == nullptr || !pd->valid) return kYolvErrBadPdIndex;
    *object_base = (uint8_t *)pd->bp.page.va + (a & (kYolvHmcPageSize - 1));
  } else {
    // An entry that was never set up is still zeroed, so its null address is refused here even if
    // its type were to read as direct.
    if (sd->type != kYolvSdDirect || sd->u.bp.page.va == nullptr) return kYolvErrBadSdType;
    *object_base = (uint8_t *)sd->u.bp.page.va + (a & (kYolvHmcSdSize - 1));
  }
  return kYolvSuccess;
}
