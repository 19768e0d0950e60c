// The engine's function-private memory: the FPM query and commit buffers
// that size its host memory cache, and its HMC objects, created and deleted
// in two steps on the segment and page tables.
#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

constexpr uint32_t kFpmWords = 16;
// The first segment takes the low 14 bits of the word and the segment count another 14 bits from
// bit 32 up.
constexpr uint64_t kFirstSdMask = 0x3FFF;
constexpr uint32_t kSdCountShift = 32;
constexpr uint64_t kSdCountMask = 0x3FFF;
constexpr uint32_t kSizeShift = 32;
// Six bits keep the exponent at 63 or less, so the 64-bit shift that turns it into a size stays
// defined.
constexpr uint64_t kSizeMask = 0x3F;
constexpr uint32_t kFunctionByteWord = 15;
constexpr uint64_t kFpmUnit = 512;

// Takes a word index, not a byte offset: index 3 reads the eight bytes from offset 24.
uint64_t Word(const uint8_t *buf, uint32_t index) {
  uint64_t v = 0;
  yolviw_get_wqe_word(buf, 8 * index, &v);
  return v;
}

// The function-id rule of sizing: below 47, and the device's own or a VF's.
yolv_hmc_info *HmcInfoFor(yolviw_device *dev, uint8_t id, const char *name, const char *format, int32_t *status) {
  // Ids from 16 up pass this test even when they are not the device's own; a lower id must be the
  // device's own. The upper limit also bounds the index into vf_hmc_info below.
  if (id >= kIwHmcFnIdLimit || (id != dev->hmc_fn_id && id < kIwFirstVfHmcFnId)) {
    yolviw_msg(format, name, id);
    *status = kIwErrHmcFnId;
    return nullptr;
  }
  yolv_hmc_info *info = nullptr;
  // The physical function's own id is tested first, so its private table wins over the virtual
  // function slots. Otherwise id 20 selects slot 4, that is 20 - 16.
  if (dev->is_pf && id == dev->hmc_fn_id)
    info = dev->hmc_info;
  else if (id >= kIwFirstVfHmcFnId)
    info = dev->vf_hmc_info[id - kIwFirstVfHmcFnId];
  // A VF whose own id is below 16 has no table entry to use.
  *status = info == nullptr || info->hmc_obj == nullptr ? kIwErrBadPointer : kIwOk;
  // A null return comes with the reason in status, which the callers pass straight on.
  return *status == kIwOk ? info : nullptr;
}

}  // namespace

// ------------------------------------------------------------ FPM buffers
int32_t yolviw_parse_fpm_qry_buf(const uint8_t *buf, yolv_hmc_info *info, uint8_t *function_byte) {
  static const char kName[] = "yolviw_parse_fpm_qry_buf";
  if (buf == nullptr) {
    yolviw_msg("%s: yolviw_parse_fpm_qry_buf: bad buf ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr || info->hmc_obj == nullptr) {
    yolviw_msg("%s: yolviw_parse_fpm_qry_buf: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  uint64_t word0 = Word(buf, 0);
  // The limit is one past the last segment. A word of 0x0000000800000010 gives first segment 16,
  // count 8 and limit 24.
  info->first_sd = (uint16_t)(word0 & kFirstSdMask);
  info->sd_limit = info->first_sd + (uint32_t)((word0 >> kSdCountShift) & kSdCountMask);
  for (uint32_t type = 0; type < kIwHmcTypes; ++type) {
    if (type == kIwHmcApbvt) continue;  // it has no word of its own
    // Word 0 is taken by the segment numbers, so types before the gap sit one word later than
    // their index. The skipped type closes that offset, and types after it sit at their own index.
    uint64_t w = Word(buf, type < kIwHmcApbvt ? type + 1 : type);
    info->hmc_obj[type].max_count = (uint32_t)w;
    // The word holds the power of two, not the size: an exponent of 6 gives 64 bytes.
    info->hmc_obj[type].size = 1ull << ((w >> kSizeShift) & kSizeMask);
  }
  // The caller may pass null when it has no use for this byte.
  if (function_byte != nullptr) *function_byte = (uint8_t)Word(buf, kFunctionByteWord);
  return kIwOk;
}

// Fills in only the base of each row. Here the word index equals the type with no gap, unlike in
// the query buffer.
int32_t yolviw_parse_fpm_cmt_buf(const uint8_t *buf, yolv_hmc_obj *rows) {
  static const char kName[] = "yolviw_parse_fpm_cmt_buf";
  if (buf == nullptr) {
    yolviw_msg("%s: yolviw_parse_fpm_cmt_buf: bad buf ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (rows == nullptr) {
    yolviw_msg("%s: yolviw_parse_fpm_cmt_buf: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // The upper half of a word counts units of 512 bytes, so a value of 3 there becomes base 1536.
  for (uint32_t type = 0; type < kIwHmcTypes; ++type) rows[type].base = (Word(buf, type) >> 32) * kFpmUnit;
  return kIwOk;
}

// First step of sizing: it learns max_count and size for the object types but sets no count. The
// caller fills in the counts before yolviw_configure_iw_fpm, which turns them into base addresses.
int32_t yolviw_init_iw_hmc(yolviw_device *dev, uint8_t hmc_fn_id) {
  static const char kName[] = "yolviw_init_iw_hmc";
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_init_iw_hmc: bad dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  int32_t status = kIwOk;
  yolv_hmc_info *info = HmcInfoFor(dev, hmc_fn_id, kName, "%s: yolviw_init_iw_hmc: invalid hmc_fn_id 0x%x\n", &status);
  if (info == nullptr) return status;
  info->hmc_fn_id = hmc_fn_id;
  info->signature = kYolvHmcSignature;
  // A PF asking for another function's values waits through the completion
  // queue; its own, before that queue exists, by the tail register.
  uint8_t poll = dev->is_pf && hmc_fn_id != dev->hmc_fn_id ? 0 : 1;
  status = yolviw_query_fpm_values(dev->cqp, 0, hmc_fn_id, 1, poll);
  if (status != kIwOk) return status;
  uint8_t function_byte = 0;
  status = yolviw_parse_fpm_qry_buf(dev->fpm_query_buf, info, &function_byte);
  if (status != kIwOk) return status;
  // These sizes must be set after the parse, which would otherwise overwrite the first three with
  // values from the buffer. The last type gets both size and max_count here because the parse
  // skips it.
  info->hmc_obj[kIwHmcXffl].size = 4;
  info->hmc_obj[kIwHmcQ1fl].size = 4;
  info->hmc_obj[kIwHmcPble].size = 8;
  info->hmc_obj[kIwHmcApbvt].size = 8192;
  info->hmc_obj[kIwHmcApbvt].max_count = 1;
  dev->fpm_function_byte = function_byte;
  return kIwOk;
}

// Second step of sizing: sends the chosen counts and reads back where each object type starts.
// Object creation depends on these bases, since RangeOf adds them to the object offsets.
int32_t yolviw_configure_iw_fpm(yolviw_device *dev, uint8_t hmc_fn_id) {
  static const char kName[] = "yolviw_configure_iw_fpm";
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_configure_iw_fpm: bad dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  int32_t status = kIwOk;
  yolv_hmc_info *info =
      HmcInfoFor(dev, hmc_fn_id, kName, "%s: yolviw_configure_iw_fpm:invalid hmc_fn_id 0x%x\n", &status);
  if (info == nullptr) return status;
  // yolviw_init_iw_hmc writes this signature, so the check catches a table that has not been
  // through it.
  if (info->signature != kYolvHmcSignature) {
    yolviw_msg("%s: yolviw_configure_iw_fpm: bad hmc_info->signature\n", kName);
    return kIwErrBadPointer;
  }
  for (uint32_t type = 0; type < kIwHmcTypes; ++type)
    yolviw_put_wqe_word(dev->fpm_commit_buf, 8 * type, info->hmc_obj[type].count);
  // The loop has just written this type's count as well, so the zero has to come after it.
  yolviw_put_wqe_word(dev->fpm_commit_buf, 8 * kIwHmcApbvt, 0);
  status = yolviw_commit_fpm_values(dev->cqp, 0, info->hmc_fn_id, 1, 1);
  if (status != kIwOk) return status;
  // The same buffer carries the counts out and the bases back, so two calls on one device must not
  // overlap.
  return yolviw_parse_fpm_cmt_buf(dev->fpm_commit_buf, info->hmc_obj);
}

// ------------------------------------------------------------ HMC objects
namespace {

// Both ends are exclusive. Pages are numbered through the whole address space from 0, not from the
// start of their segment.
struct Range {
  uint32_t sd_first, sd_end, pd_first, pd_end;
};

// The segments and pages an object range covers; false when it reaches
// beyond the segment table. The end is compared in 64 bits before it is
// narrowed, so an empty range at address 0, whose limit minus one wraps,
// is refused instead of passing as a small index.
bool RangeOf(const yolv_hmc_obj &row, uint32_t start, uint32_t count, uint32_t sd_count, Range *r) {
  uint64_t first = row.base + (uint64_t)start * row.size;
  // The last byte is used rather than the end, so a range that stops exactly on a segment boundary
  // does not claim the following segment.
  uint64_t last = first + (uint64_t)count * row.size - 1;
  uint64_t sd_end = (last >> kYolvHmcSdShift) + 1;
  if (sd_end > sd_count) return false;
  *r = {(uint32_t)(first >> kYolvHmcSdShift), (uint32_t)sd_end, (uint32_t)(first >> kYolvHmcPageShift),
        (uint32_t)((last >> kYolvHmcPageShift) + 1)};
  return true;
}

// The common checks; the name fills the messages' "%s".
yolv_status CheckRequest(yolv_hmc_info *info, uint32_t type, uint32_t start, uint32_t count, const char *name,
                         const char *op) {
  if (info == nullptr) {
    yolviw_msg("%s: %s: bad info->hmc_info ptr\n", name, op);
    return kYolvErrBadPointer;
  }
  // The type is tested here because the next step uses it as an index into the object rows.
  if (info->signature != kYolvHmcSignature || info->hmc_obj == nullptr || type >= kIwHmcTypes) {
    yolviw_msg("%s: %s: bad hmc_info->signature\n", name, op);
    return kYolvErrBadPointer;
  }
  const yolv_hmc_obj &row = info->hmc_obj[type];
  // A type whose count is still 0 refuses any start index, so the counts must be set before
  // objects are created or deleted.
  if (start >= row.count) {
    yolviw_msg("%s: %s: returns error %d\n", name, op, kYolvErrBadObjectIndex);
    return kYolvErrBadObjectIndex;
  }
  // The sum is taken in 64 bits so that it cannot wrap: start 1 with count 0xFFFFFFFF gives
  // 0x100000000 and is refused. With 10 objects, start 5 allows a count of up to 5.
  if ((uint64_t)start + count > row.count) {
    yolviw_msg("%s: %s: returns error %d\n", name, op, kYolvErrBadObjectCount);
    return kYolvErrBadObjectCount;
  }
  return kYolvSuccess;
}

uint32_t *List(yolv_host_block *block) { return (uint32_t *)block->ptr; }

// A null list counts as already freed, and the block is cleared only after a successful free, so a
// repeated call on a freed list does nothing.
yolv_status FreeList(yolv_hw *hw, yolv_host_block *block) {
  if (block->ptr == nullptr) return kYolvSuccess;
  yolv_status status = yolv_free_virtual_memory(hw, &block->ptr);
  if (status == kYolvSuccess) *block = {};
  return status;
}

// Frees a segment's memory that no descriptor register knows of.
yolv_status FreeUnwrittenSd(yolv_hw *hw, yolv_hmc_info *info, uint32_t sd_index) {
  yolv_hmc_sd_entry *sd = &info->sd_table.sd_entry[sd_index];
  yolv_status status = kYolvSuccess;
  if (sd->type == kYolvSdPaged) {
    status = yolv_free_dma_memory(hw, &sd->u.pd_table.pd_page);
    if (sd->u.pd_table.pd_entries_block.ptr != nullptr) {
      yolv_free_virtual_memory(hw, &sd->u.pd_table.pd_entries_block.ptr);
      // RemovePages and the delete path test this pointer to see whether the page entries still
      // exist, so it must not outlast their memory.
      sd->u.pd_table.pd_entries = nullptr;
    }
  } else if (sd->type == kYolvSdDirect) {
    status = yolv_free_dma_memory(hw, &sd->u.bp.page);
  } else {
    return kYolvSuccess;
  }
  sd->type = kYolvSdNone;
  sd->valid = false;
  // The test for zero keeps the unsigned counter from wrapping.
  if (info->sd_table.sd_used != 0) info->sd_table.sd_used--;
  return status;
}

// Releases the pages of [pd_first, pd_end) that lie in one segment.
void RemovePages(yolv_hw *hw, yolv_hmc_info *info, uint32_t sd_index, uint32_t pd_first, uint32_t pd_end, bool is_pf) {
  // Cuts the range down to this segment. With P pages per segment, the range [P - 2, P + 3) yields
  // two pages for segment 0 and three for segment 1.
  uint32_t lo = pd_first > sd_index * kYolvHmcPdPerSd ? pd_first : sd_index * kYolvHmcPdPerSd;
  uint32_t hi = pd_end < (sd_index + 1) * kYolvHmcPdPerSd ? pd_end : (sd_index + 1) * kYolvHmcPdPerSd;
  // Counting down with pd - 1 lets the loop reach page 0 without the unsigned index wrapping below
  // it.
  for (uint32_t pd = hi; pd > lo; --pd) {
    // The page entries go with the segment's last page.
    if (info->sd_table.sd_entry[sd_index].u.pd_table.pd_entries == nullptr) return;
    yolv_remove_pd_bp(hw, info, pd - 1, is_pf);
  }
}

}  // namespace

// Backs an object range with memory, adding segments and pages, and lists the segments that became
// valid. Descriptors are not written here: the caller goes on with yolv_hmc_iw_finish_add_sd_reg,
// which writes them from the list, or with the noreg variant, which only drops the list.
yolv_status yolv_create_iw_hmc_obj(yolv_hw *hw, yolv_iw_hmc_create_info *info) {
  static const char kOp[] = "yolv_create_iw_hmc_obj";
  if (info == nullptr) {
    yolviw_msg("%s: yolv_create_iw_hmc_obj: bad info ptr\n", kOp);
    return kYolvErrBadPointer;
  }
  yolv_hmc_info *hmc = info->hmc_info;
  yolv_status status = CheckRequest(hmc, info->object_type, info->start_index, info->count, kOp, kOp);
  if (status != kYolvSuccess) return status;
  if (hmc->sd_table.sd_entry == nullptr) {
    yolviw_msg("%s: yolv_create_iw_hmc_obj: bad hmc_info->signature\n", kOp);
    return kYolvErrBadPointer;
  }
  info->sd_list_count = 0;
  Range r;
  if (!RangeOf(hmc->hmc_obj[info->object_type], info->start_index, info->count, hmc->sd_table.sd_count, &r))
    return kYolvErrBadSdIndex;
  // Counting first gives the list its exact upper bound, because a segment is added to it at most
  // once and only if it was not valid before.
  uint32_t missing = 0;
  for (uint32_t sd = r.sd_first; sd < r.sd_end; ++sd)
    if (!hmc->sd_table.sd_entry[sd].valid) ++missing;
  if (missing != 0) {
    status = yolv_alloc_virtual_memory(hw, &info->sd_list_block, missing * (uint32_t)sizeof(uint32_t));
    if (status != kYolvSuccess) return status;
  }
  for (uint32_t sd = r.sd_first; sd < r.sd_end && status == kYolvSuccess; ++sd) {
    yolv_hmc_sd_entry *entry = &hmc->sd_table.sd_entry[sd];
    // Must be read before the next call, which may give the segment its memory; the undo step
    // needs to know who brought it in.
    bool had_memory = entry->type != kYolvSdNone;
    status = yolv_add_sd_table_entry(hw, hmc, sd, info->segment_type, kYolvHmcSdSize);
    if (status != kYolvSuccess) break;
    // Only paged segments need page entries. A direct segment is backed by one block, so it goes
    // straight to the listing step.
    if (entry->type == kYolvSdPaged) {
      uint32_t lo = r.pd_first > sd * kYolvHmcPdPerSd ? r.pd_first : sd * kYolvHmcPdPerSd;
      uint32_t hi = r.pd_end < (sd + 1) * kYolvHmcPdPerSd ? r.pd_end : (sd + 1) * kYolvHmcPdPerSd;
      for (uint32_t pd = lo; pd < hi; ++pd) {
        status = yolv_add_pd_table_entry(hw, hmc, pd);
        if (status != kYolvSuccess) {
          // The range stops before pd, the page that failed, so only pages added by this loop are
          // released.
          RemovePages(hw, hmc, sd, lo, pd, info->is_pf);
          break;
        }
      }
      if (status != kYolvSuccess) {
        // A segment this call brought in is not kept half backed.
        if (!had_memory && !entry->valid) FreeUnwrittenSd(hw, hmc, sd);
        break;
      }
    }
    if (!entry->valid) {
      // A segment is listed only after its pages are in place. One that failed above is therefore
      // not in the list, and the undo loop does not free it a second time.
      List(&info->sd_list_block)[info->sd_list_count++] = sd;
      entry->valid = true;
    }
  }
  if (status != kYolvSuccess) {
    // Undo the segments this call made valid: nothing was written for them.
    for (uint32_t i = info->sd_list_count; i > 0; --i) {
      uint32_t sd = List(&info->sd_list_block)[i - 1];
      // Pages go before the segment's own memory, and the type has to be read before
      // FreeUnwrittenSd resets it.
      if (hmc->sd_table.sd_entry[sd].type == kYolvSdPaged) RemovePages(hw, hmc, sd, r.pd_first, r.pd_end, info->is_pf);
      FreeUnwrittenSd(hw, hmc, sd);
    }
    info->sd_list_count = 0;
    FreeList(hw, &info->sd_list_block);
  }
  return status;
}

// Second step of a create, called with the same info, whose type and range are checked again. It
// writes a descriptor for each listed segment and then gives the list up.
yolv_status yolv_hmc_iw_finish_add_sd_reg(yolv_hw *hw, yolv_iw_hmc_create_info *info) {
  static const char kName[] = "yolv_hmc_iw_finish_add_sd_reg";
  if (info == nullptr) {
    yolviw_msg("%s: yolv_create_iw_hmc_obj: bad info ptr\n", kName);
    return kYolvErrBadPointer;
  }
  yolv_hmc_info *hmc = info->hmc_info;
  yolv_status status =
      CheckRequest(hmc, info->object_type, info->start_index, info->count, kName, "yolv_create_iw_hmc_obj");
  if (status != kYolvSuccess) return status;
  // The create found its segments already valid, so there are no descriptors to write.
  if (info->sd_list_block.ptr == nullptr || info->sd_list_count == 0) return FreeList(hw, &info->sd_list_block);
  for (uint32_t i = 0; i < info->sd_list_count; ++i) {
    uint32_t sd = List(&info->sd_list_block)[i];
    if (sd >= hmc->sd_table.sd_count) continue;
    const yolv_hmc_sd_entry &entry = hmc->sd_table.sd_entry[sd];
    // A paged segment's descriptor points at the page that holds its page table, a direct one's at
    // the backing memory itself.
    if (entry.type == kYolvSdPaged)
      yolv_set_sd_entry(hw, hmc, sd, entry.u.pd_table.pd_page.pa, kYolvSdPaged, info->is_pf);
    else if (entry.type == kYolvSdDirect)
      yolv_set_sd_entry(hw, hmc, sd, entry.u.bp.page.pa, kYolvSdDirect, info->is_pf);
  }
  info->sd_list_count = 0;
  return FreeList(hw, &info->sd_list_block);
}

yolv_status yolv_hmc_iw_finish_add_sd_noreg(yolv_hw *hw, yolv_iw_hmc_create_info *info) {
  if (info == nullptr) {
    yolviw_msg("%s: yolv_hmc_iw_finish_add_sd_noreg: bad info ptr\n", "yolv_hmc_iw_finish_add_sd_noreg");
    return kYolvErrBadPointer;
  }
  // The segments stay valid and keep their memory. A caller that still needs their numbers must
  // read the list before this call.
  info->sd_list_count = 0;
  return FreeList(hw, &info->sd_list_block);
}

// First step of a delete: releases the pages, then lists the segments that are ready to go. Their
// memory is freed by one of the finishing functions, which take the list from the same info.
yolv_status yolv_del_iw_hmc_obj(yolv_hw *hw, yolv_iw_hmc_delete_info *info) {
  static const char kOp[] = "yolv_del_iw_hmc_obj";
  if (info == nullptr) {
    yolviw_msg("%s: yolv_del_iw_hmc_obj: bad info ptr\n", kOp);
    return kYolvErrBadPointer;
  }
  yolv_hmc_info *hmc = info->hmc_info;
  // Only a table that is otherwise good gets this message; a null or unsigned one falls through to
  // CheckRequest.
  if (hmc != nullptr && hmc->signature == kYolvHmcSignature && hmc->sd_table.sd_entry == nullptr) {
    yolviw_msg("%s: yolv_del_iw_hmc_obj: bad sd_entry\n", kOp);
    return kYolvErrBadPointer;
  }
  yolv_status status = CheckRequest(hmc, info->object_type, info->start_index, info->count, kOp, kOp);
  if (status != kYolvSuccess) return status;
  info->sd_list_count = 0;
  Range r;
  if (!RangeOf(hmc->hmc_obj[info->object_type], info->start_index, info->count, hmc->sd_table.sd_count, &r))
    return kYolvErrBadSdIndex;
  for (uint32_t pd = r.pd_first; pd < r.pd_end; ++pd) {
    const yolv_hmc_sd_entry &entry = hmc->sd_table.sd_entry[pd / kYolvHmcPdPerSd];
    // The page entries go with the segment's last page.
    if (entry.type != kYolvSdPaged || entry.u.pd_table.pd_entries == nullptr) continue;
    // The page number runs over the whole address space, so dividing finds the segment and masking
    // finds the slot inside it. Pages that were not backed are passed over.
    if (!entry.u.pd_table.pd_entries[pd & kYolvHmcPdSlotMask].valid) continue;
    // A failure ends the delete before any segment is listed, so the finishing step then has
    // nothing to remove.
    status = yolv_remove_pd_bp(hw, hmc, pd, info->is_pf);
    if (status != kYolvSuccess) return status;
  }
  uint32_t valid = 0;
  for (uint32_t sd = r.sd_first; sd < r.sd_end; ++sd)
    if (hmc->sd_table.sd_entry[sd].valid) ++valid;
  status = yolv_alloc_virtual_memory(hw, &info->sd_list_block, valid * (uint32_t)sizeof(uint32_t));
  if (status != kYolvSuccess) return status;
  for (uint32_t sd = r.sd_first; sd < r.sd_end; ++sd) {
    yolv_hmc_sd_entry &entry = hmc->sd_table.sd_entry[sd];
    if (!entry.valid) continue;
    yolv_status prepared = entry.type == kYolvSdPaged ? yolv_prepare_remove_paged_sd(hmc, sd)
                                                       : yolv_prepare_remove_direct_sd(hmc, sd);
    // A segment that could not be prepared is left out and the delete still succeeds, so the
    // finishing step does not touch it.
    if (prepared == kYolvSuccess) List(&info->sd_list_block)[info->sd_list_count++] = sd;
  }
  return kYolvSuccess;
}

namespace {
// A listed segment that an object was created on again since its delete is
// in use once more: the late finishing step leaves it as it is.
bool Released(const yolv_hmc_info *hmc, uint32_t sd) { return !hmc->sd_table.sd_entry[sd].valid; }

// Checks only what the list walk needs. The object type and range are not looked at again, because
// the list already names the segments.
yolv_status CheckFinishDelete(yolv_iw_hmc_delete_info *info, const char *name, const char *info_format,
                              const char *hmc_format, const char *signature_format, const char *sd_format) {
  if (info == nullptr) {
    yolviw_msg(info_format, name);
    return kYolvErrBadPointer;
  }
  if (info->hmc_info == nullptr) {
    yolviw_msg(hmc_format, name);
    return kYolvErrBadPointer;
  }
  if (info->hmc_info->signature != kYolvHmcSignature) {
    yolviw_msg(signature_format, name);
    return kYolvErrBadPointer;
  }
  if (info->hmc_info->sd_table.sd_entry == nullptr) {
    yolviw_msg(sd_format, name);
    return kYolvErrBadPointer;
  }
  return kYolvSuccess;
}
}  // namespace

// Removes the listed segments through the shared table functions, which get is_pf to tell physical
// from virtual functions. A failure is logged and the walk goes on to the remaining segments.
yolv_status yolv_iw_finish_del_sd_reg(yolv_hw *hw, yolv_iw_hmc_delete_info *info) {
  static const char kName[] = "yolv_iw_finish_del_sd_reg";
  yolv_status status = CheckFinishDelete(info, kName, "%s: yolv_iw_finish_del_sd_reg: bad info ptr\n",
                                         "%s: yolv_iw_finish_del_sd_reg: bad hmc_info ptr\n",
                                         "%s: yolv_iw_finish_del_sd_reg: bad signature\n",
                                         "%s: yolv_iw_finish_del_sd_reg: bad sd_entry\n");
  if (status != kYolvSuccess) return status;
  yolv_hmc_info *hmc = info->hmc_info;
  for (uint32_t i = 0; i < info->sd_list_count && info->sd_list_block.ptr != nullptr; ++i) {
    uint32_t sd = List(&info->sd_list_block)[i];
    // The bounds test must come first, since Released indexes the table with this number.
    if (sd >= hmc->sd_table.sd_count || !Released(hmc, sd)) continue;
    yolv_status one = hmc->sd_table.sd_entry[sd].type == kYolvSdPaged
                          ? yolv_remove_paged_sd(hw, hmc, sd, info->is_pf)
                          : yolv_remove_direct_sd(hw, hmc, sd, info->is_pf);
    if (one != kYolvSuccess) {
      yolviw_msg("%s: yolv_iw_finish_del_sd_reg: failure\n", kName);
      status = one;
    }
  }
  info->sd_list_count = 0;
  if (info->sd_list_block.ptr != nullptr) status = FreeList(hw, &info->sd_list_block);
  return status;
}

// Frees the listed segments' memory directly and writes no descriptor registers itself.
yolv_status yolv_iw_finish_del_sd_noreg(yolv_hw *hw, yolv_iw_hmc_delete_info *info) {
  static const char kName[] = "yolv_iw_finish_del_sd_noreg";
  yolv_status status = CheckFinishDelete(info, kName, "%s: yolv_iw_finish_del_sd_noreg: bad info ptr\n",
                                         "%s: yolv_iw_finish_del_sd_noreg: bad hmc_info ptr\n",
                                         "%s: yolv_iw_finish_del_sd_noreg: bad signature\n",
                                         "%s: yolv_iw_finish_del_sd_noreg: bad sd_entry\n");
  if (status != kYolvSuccess) return status;
  yolv_hmc_info *hmc = info->hmc_info;
  for (uint32_t i = 0; i < info->sd_list_count && info->sd_list_block.ptr != nullptr; ++i) {
    uint32_t sd = List(&info->sd_list_block)[i];
    if (sd >= hmc->sd_table.sd_count || !Released(hmc, sd)) continue;
    yolv_hmc_sd_entry &entry = hmc->sd_table.sd_entry[sd];
    // The type decides which member of the union holds the memory, so it must stay unchanged until
    // both frees are done.
    yolv_status one = entry.type == kYolvSdPaged ? yolv_free_dma_memory(hw, &entry.u.pd_table.pd_page)
                                                 : yolv_free_dma_memory(hw, &entry.u.bp.page);
    if (entry.type == kYolvSdPaged && entry.u.pd_table.pd_entries_block.ptr != nullptr) {
      yolv_free_virtual_memory(hw, &entry.u.pd_table.pd_entries_block.ptr);
      entry.u.pd_table.pd_entries = nullptr;
    }
    // Clearing the type tells a later create that this slot has no memory. After a failed free the
    // type is kept, because the memory is still there.
    if (one == kYolvSuccess) entry.type = kYolvSdNone;
    else yolviw_msg("%s: yolv_iw_finish_del_sd_noreg: free dma mem failed\n", kName);
    status = one;
  }
  info->sd_list_count = 0;
  if (info->sd_list_block.ptr != nullptr) status = FreeList(hw, &info->sd_list_block);
  return status;
}
