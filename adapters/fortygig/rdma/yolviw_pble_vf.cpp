// The page-list pool of a virtual function, and the physical function's
// side of a virtual function's page-list memory: a VF's chunks come from
// pages the PF provided and described to the hardware.
#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// Room for 512 descriptors of 8 bytes, the page of descriptors of one segment.
constexpr uint32_t kPdPageBytes = 4096;

yolviw_pble_level *VfLevel(yolviw_device *dev, uint32_t level) {
  yolviw_pble_pool *pool = dev->pble_pool;
  // Stricter than the physical function's lookup: a level without a chunk array is refused even
  // when its count is 0. Nothing is printed, that is left to the callers.
  if (pool == nullptr || level > 1 || pool->level[level].chunks == nullptr) return nullptr;
  return &pool->level[level];
}

// The description of a function by the sizing rule: the own one or a VF's.
yolv_hmc_info *FunctionInfo(yolviw_device *dev, uint8_t id, const char *name, const char *format, int32_t *status) {
  // Accepted are the device's own id and the ids from kIwFirstVfHmcFnId up to, but not including,
  // the limit.
  if (id >= kIwHmcFnIdLimit || (id != dev->hmc_fn_id && id < kIwFirstVfHmcFnId)) {
    yolviw_msg(format, name, id);
    *status = kIwErrHmcFnId;
    return nullptr;
  }
  // The own id is tested first, so a device whose id lies in the virtual function range still gets
  // hmc_info and not a slot of vf_hmc_info.
  yolv_hmc_info *info = id == dev->hmc_fn_id ? dev->hmc_info
                        : id >= kIwFirstVfHmcFnId ? dev->vf_hmc_info[id - kIwFirstVfHmcFnId]
                                                   : nullptr;
  *status = info == nullptr || info->sd_table.sd_entry == nullptr || info->hmc_obj == nullptr ? kIwErrBadPointer
                                                                                               : kIwOk;
  return *status == kIwOk ? info : nullptr;
}

// The segments of the page-list row, bounded by the table.
void PbleSegments(const yolv_hmc_info *info, uint32_t *first, uint32_t *end) {
  const yolv_hmc_obj &row = info->hmc_obj[kIwHmcPble];
  uint64_t bytes = (uint64_t)row.count * row.size;
  *first = *end = 0;
  // An empty row leaves both ends at 0, so the callers' loops do not run. Otherwise end is one
  // past the last segment: base 0x400000 with 0x2000 bytes gives first 2 and end 3.
  if (bytes == 0) return;
  *first = (uint32_t)(row.base >> kYolvHmcSdShift);
  *end = (uint32_t)(((row.base + bytes - 1) >> kYolvHmcSdShift) + 1);
  if (*end > info->sd_table.sd_count) *end = info->sd_table.sd_count;
}

// Page entries of a paged segment that has none yet.
yolv_status EnsurePdEntries(yolv_hw *hw, yolv_hmc_sd_entry *sd) {
  // Can be called for every page added, since entries that exist are kept.
  return sd->u.pd_table.pd_entries != nullptr ? kYolvSuccess : yolv_alloc_pd_entries(hw, sd);
}

void FreePdEntries(yolv_hw *hw, yolv_hmc_sd_entry *sd) {
  if (sd->u.pd_table.pd_entries_block.ptr != nullptr) yolv_free_virtual_memory(hw, &sd->u.pd_table.pd_entries_block.ptr);
  // The null pointer is what makes EnsurePdEntries allocate afresh when the segment is used again.
  sd->u.pd_table.pd_entries = nullptr;
}

}  // namespace

int32_t yolviw_vf_hmc_allocate_pble(yolviw_device *dev, uint32_t level, uint32_t *first_index, uint8_t **address,
                                    uint32_t *chunk_index) {
  static const char kName[] = "yolviw_vf_hmc_allocate_pble";
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_vf_hmc_allocate_pble: bad dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolviw_pble_level *l = VfLevel(dev, level);
  if (l == nullptr) {
    yolviw_msg("%s: yolviw_vf_hmc_allocate_pble: bad type_info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // The remainders below divide by chunk_count, so an empty level has to leave here.
  if (l->chunk_count == 0) return kIwErrNoChunk;
  // The search starts at the cursor and wraps, ending when it is back at its start. With 4 chunks,
  // cursor 3 and chunk 3 taken, chunk 0 is looked at next.
  uint32_t start = l->cursor % l->chunk_count, i = start;
  while (l->chunks[i].allocated) {
    i = (i + 1) % l->chunk_count;
    if (i == start) return kIwErrNoChunk;
  }
  // A virtual function gets no backing here by itself: the caller has to supply a page through
  // yolviw_vf_hmc_add_bp and ask again. The cursor has not moved, so the next search starts at the
  // same place.
  if (!l->chunks[i].backed) {
    yolviw_msg("%s: yolviw_vf_hmc_allocate_pble: backing page no valid\n", kName);
    return kIwErrBackingPage;
  }
  if (first_index != nullptr) *first_index = l->chunks[i].first_fpm_index;
  if (address != nullptr) *address = l->chunks[i].address;
  if (chunk_index != nullptr) *chunk_index = i;
  // The next search begins behind this chunk, and behind the last chunk it begins at 0.
  l->cursor = (i + 1) % l->chunk_count;
  return kIwOk;
}

// Records a page or segment block supplied by the caller as backing for the next unbacked chunks,
// without touching the hardware. The number stored in pd_sd_idx is a segment number for a direct
// block and a page number for a paged one, the same two meanings that index has in
// yolviw_pf_configure_vf_bp_for_pbles.
int32_t yolviw_vf_hmc_add_bp(yolviw_device *dev, const yolv_dma_block *page, uint32_t type, uint32_t level,
                             uint32_t *pd_sd_idx) {
  static const char kName[] = "yolviw_vf_hmc_add_bp";
  if (pd_sd_idx == nullptr) {
    yolviw_msg("%s: yolviw_vf_hmc_add_bp: invalid pd_sd_idx 0x%x\n", kName, 0u);
    return kIwErrBadPointer;
  }
  if (page == nullptr) {
    yolviw_msg("%s: yolviw_vf_hmc_add_bp: bad bp ptr\n", kName);
    return kIwErrBadPointer;
  }
  // A bad device leaves info null and therefore l null, so the test of l below also guards the
  // reads through info.
  yolv_hmc_info *info = yolviw_device_ok(dev) ? dev->hmc_info : nullptr;
  yolviw_pble_level *l = info != nullptr ? VfLevel(dev, level) : nullptr;
  if (l == nullptr || info->hmc_obj == nullptr || info->sd_table.sd_entry == nullptr) return kIwErrBadPointer;
  const yolv_hmc_obj &row = info->hmc_obj[kIwHmcPble];
  // The caller cannot choose the place: it follows from last_backed, so blocks must be added in
  // the order of the space. At level 1 with first_index 0, last_backed 4 and chunks of 512, c is 5
  // * 512 = 2560.
  uint64_t c = l->first_index + (uint64_t)(l->last_backed + 1) * l->chunk_size;
  uint64_t a = row.base + c * row.size;
  uint32_t sd_index = (uint32_t)(a >> kYolvHmcSdShift);
  if (sd_index >= info->sd_table.sd_count) return kIwErrPblIndex;
  yolv_hmc_sd_entry *sd = &info->sd_table.sd_entry[sd_index];
  uint32_t n = 0;
  if (type != kYolvSdPaged) {
    // A direct block covers the whole segment, so the segment must not be in use yet.
    if (sd->valid) {
      yolviw_msg("%s: yolviw_vf_hmc_add_bp: invalid pble idx sd\n", kName);
      return kIwErrPblIndex;
    }
    sd->type = kYolvSdDirect;
    sd->u.bp = {};
    sd->u.bp.page = *page;
    sd->u.bp.type = kYolvSdDirect;
    sd->u.bp.index = sd_index;
    *pd_sd_idx = sd_index;
    // Chunks in a 2 MB segment: 2 MB / 4096 = 512 or 2 MB / 256 = 8192.
    n = level == 1 ? 512 : 8192;
  } else {
    if (sd->type != kYolvSdPaged) {
      sd->type = kYolvSdPaged;
      // Clears what the union held before, so that EnsurePdEntries sees no entries and allocates
      // them.
      sd->u.pd_table = {};
    }
    if (EnsurePdEntries(dev->hw, sd) != kYolvSuccess) return kIwErrBadPointer;
    uint32_t slot = (uint32_t)(a >> kYolvHmcPageShift) & kYolvHmcPdSlotMask;
    yolv_hmc_pd_entry *pd = &sd->u.pd_table.pd_entries[slot];
    if (pd->valid) {
      yolviw_msg("%s: yolviw_vf_hmc_add_bp: invalid pble idx pd\n", kName);
      return kIwErrPblIndex;
    }
    pd->bp = {};
    // The block's description is copied into the entry, and yolviw_vf_free_pble_bp later frees the
    // memory from that copy.
    pd->bp.page = *page;
    pd->bp.type = kYolvSdPaged;
    pd->bp.index = (uint32_t)(a >> kYolvHmcPageShift);
    pd->sd_index = sd_index;
    pd->valid = true;
    sd->u.pd_table.pd_used++;
    *pd_sd_idx = (uint32_t)(a >> kYolvHmcPageShift);
    n = level == 1 ? 1 : 16;
  }
  // Set before the chunks are marked, so the block stays recorded, and is freed with the rest,
  // even if the marking is refused.
  sd->valid = true;
  return yolviw_back_pble_chunks(l, level, n, (uint8_t *)page->va);
}

// Points the hardware at one block of a function's page-list memory, given by its physical
// address. A direct block fills a segment descriptor. A paged one fills a slot in the segment's
// page of descriptors, which is created with the first page of that segment.
int32_t yolviw_pf_configure_vf_bp_for_pbles(yolviw_device *dev, uint8_t hmc_fn_id, uint32_t type, uint32_t index,
                                            uint64_t pa) {
  static const char kName[] = "yolviw_pf_configure_vf_bp_for_pbles";
  if (!yolviw_device_ok(dev)) return kIwErrBadPointer;
  int32_t status = kIwOk;
  yolv_hmc_info *info =
      FunctionInfo(dev, hmc_fn_id, kName, "%s: yolviw_pf_configure_vf_bp_for_pbles: invalid hmc_fn_id 0x%x\n", &status);
  if (info == nullptr) return status;
  bool pf_form = dev->is_pf != 0;
  if (type != kYolvSdPaged) {
    // A segment already described is refused rather than overwritten.
    if (index >= info->sd_table.sd_count || info->sd_table.sd_entry[index].valid) {
      yolviw_msg("%s: yolviw_pf_configure_vf_bp_for_pbles: invalid sd index 0x%x\n", kName, index);
      return kYolvErrBadSdIndex;
    }
    yolv_hmc_sd_entry *sd = &info->sd_table.sd_entry[index];
    sd->type = kYolvSdDirect;
    sd->u.bp = {};
    sd->u.bp.page.pa = pa;  // the VF's own memory: recorded, never freed here
    sd->u.bp.type = kYolvSdDirect;
    sd->valid = true;
    yolv_set_sd_entry(dev->hw, info, index, pa, kYolvSdDirect, pf_form);
    info->sd_table.sd_used++;
    return kIwOk;
  }
  // index counts pages over the whole space. With 512 pages in a segment, page 1030 is segment 2,
  // slot 6.
  uint32_t sd_index = index / kYolvHmcPdPerSd;
  if (sd_index >= info->sd_table.sd_count) return kYolvErrBadSdIndex;
  yolv_hmc_sd_entry *sd = &info->sd_table.sd_entry[sd_index];
  if (!sd->valid) {
    yolv_dma_block pd_page = {};
    yolv_status made = yolv_alloc_dma_memory(dev->hw, &pd_page, 0, kPdPageBytes, kPdPageBytes);
    if (made != kYolvSuccess) return made;
    // A descriptor counts as present through its kYolvPdValid bit, so a zeroed page starts with no
    // slot valid.
    yolv_set_memory(pd_page.va, 0, kPdPageBytes, kYolvSetDma);
    sd->type = kYolvSdPaged;
    sd->u.pd_table = {};
    sd->u.pd_table.pd_page = pd_page;
    // The page entries come with the page of descriptors.
    if (EnsurePdEntries(dev->hw, sd) != kYolvSuccess) {
      // Undoes the allocation just made. The segment was not marked valid yet, so a later call can
      // start over.
      yolv_free_dma_memory(dev->hw, &sd->u.pd_table.pd_page);
      sd->type = kYolvSdNone;
      return kYolvErrNoMemory;
    }
    sd->valid = true;
    yolv_set_sd_entry(dev->hw, info, sd_index, pd_page.pa, kYolvSdPaged, pf_form);
    info->sd_table.sd_used++;
  }
  uint32_t slot = index & kYolvHmcPdSlotMask;
  yolv_hmc_pd_entry *pd = &sd->u.pd_table.pd_entries[slot];
  if (pd->valid) return kYolvErrBadPdIndex;
  pd->bp = {};
  // Only the physical address is known on this side. As with a direct segment, the page stays the
  // virtual function's and is not freed here.
  pd->bp.page.pa = pa;
  pd->bp.type = kYolvSdPaged;
  pd->bp.index = index;
  pd->sd_index = sd_index;
  pd->valid = true;
  sd->u.pd_table.pd_used++;
  // The hardware walks the page of descriptors to the VF's page.
  yolviw_put_wqe_word(sd->u.pd_table.pd_page.va, 8 * slot, pa | kYolvPdValid);
  return kIwOk;
}

// Withdraws what yolviw_pf_configure_vf_bp_for_pbles told the hardware for a function. The data
// pages are left alone because they belong to the virtual function, while the pages of descriptors
// were allocated on this side and are freed.
int32_t yolviw_pf_unconfigure_vf_pble_bp(yolviw_device *dev, uint8_t hmc_fn_id) {
  static const char kName[] = "yolviw_pf_unconfigure_vf_pble_bp";
  if (!yolviw_device_ok(dev)) return kIwErrBadPointer;
  int32_t status = kIwOk;
  yolv_hmc_info *info =
      FunctionInfo(dev, hmc_fn_id, kName, "%s: yolviw_pf_unconfigure_vf_pble_bp: invalid hmc_fn_id 0x%x\n", &status);
  if (info == nullptr) return status;
  bool pf_form = dev->is_pf != 0;
  // The register is chosen by the kind of this device, but its offset follows the function being
  // torn down.
  uint32_t invalidate = pf_form ? kYolvPfPdInvalidate : kYolvVfPdInvalidate + 4u * hmc_fn_id;
  uint32_t first = 0, end = 0;
  PbleSegments(info, &first, &end);
  for (uint32_t s = first; s < end; ++s) {
    yolv_hmc_sd_entry *sd = &info->sd_table.sd_entry[s];
    if (!sd->valid) continue;
    if (sd->type == kYolvSdPaged) {
      for (uint32_t slot = 0; slot < kYolvHmcPdPerSd && sd->u.pd_table.pd_entries != nullptr; ++slot)
        if (sd->u.pd_table.pd_entries[slot].valid) yolv_wr32(dev->hw, invalidate, s | slot << kYolvPdInvalidatePdShift);
      // The segment's descriptor lets go of the page of descriptors first.
      yolv_clear_sd_entry(dev->hw, info, s, kYolvSdPaged, pf_form);
      if (sd->u.pd_table.pd_page.va != nullptr) yolv_free_dma_memory(dev->hw, &sd->u.pd_table.pd_page);
      FreePdEntries(dev->hw, sd);
      // Its page of descriptors is gone: the next configure builds a new one
      // rather than writing to the freed page.
      sd->u.pd_table.pd_used = 0;
      sd->valid = false;
      sd->type = kYolvSdNone;
      if (info->sd_table.sd_used != 0) info->sd_table.sd_used--;
    } else {
      yolv_clear_sd_entry(dev->hw, info, s, kYolvSdDirect, pf_form);
    }
  }
  return kIwOk;
}

// Frees the virtual function's own blocks and writes no register or descriptor. The descriptors
// are dropped by yolviw_pf_unconfigure_vf_pble_bp, which has to come first, or the hardware would
// still point at freed memory.
void yolviw_vf_free_pble_bp(yolviw_device *dev) {
  if (!yolviw_device_ok(dev) || dev->hmc_info == nullptr || dev->hmc_info->sd_table.sd_entry == nullptr ||
      dev->hmc_info->hmc_obj == nullptr)
    return;
  yolv_hmc_info *info = dev->hmc_info;
  uint32_t first = 0, end = 0;
  PbleSegments(info, &first, &end);
  for (uint32_t s = first; s < end; ++s) {
    yolv_hmc_sd_entry *sd = &info->sd_table.sd_entry[s];
    if (!sd->valid) continue;
    if (sd->type == kYolvSdPaged) {
      for (uint32_t slot = 0; slot < kYolvHmcPdPerSd && sd->u.pd_table.pd_entries != nullptr; ++slot) {
        yolv_hmc_pd_entry *pd = &sd->u.pd_table.pd_entries[slot];
        if (!pd->valid) continue;
        // Uses the description that yolviw_vf_hmc_add_bp stored in the entry.
        yolv_free_dma_memory(dev->hw, &pd->bp.page);
        pd->valid = false;
      }
      FreePdEntries(dev->hw, sd);
      sd->u.pd_table.pd_used = 0;
    } else {
      yolv_free_dma_memory(dev->hw, &sd->u.bp.page);
    }
    // sd_used is not lowered, matching yolviw_vf_hmc_add_bp, which does not raise it.
    sd->valid = false;
    sd->type = kYolvSdNone;
  }
}

int32_t yolviw_pf_init_vfhmc(yolviw_device *dev, uint8_t vf_hmc_fn_id, const uint32_t *counts) {
  static const char kName[] = "yolviw_pf_init_vfhmc";
  if (counts == nullptr) {
    yolviw_msg("%s: yolviw_pf_init_vfhmc: invalid vf_cnt_array  0x%x\n", kName, 0u);
    return kIwErrBadPointer;
  }
  if (vf_hmc_fn_id < kIwFirstVfHmcFnId || vf_hmc_fn_id > kIwHmcFnIdLimit) {
    yolviw_msg("%s: yolviw_pf_init_vfhmc: invalid vf_hmc_fn_id  0x%x\n", kName, vf_hmc_fn_id);
    return kIwErrHmcFnId;
  }
  int32_t status = yolviw_init_iw_hmc(dev, vf_hmc_fn_id);
  if (status != kIwOk) return status;
  // Read only after yolviw_init_iw_hmc has succeeded, and still checked, because the counts go
  // straight into its rows.
  yolv_hmc_info *info = dev->vf_hmc_info[vf_hmc_fn_id - kIwFirstVfHmcFnId];
  if (info == nullptr || info->hmc_obj == nullptr) return kIwErrBadPointer;
  // counts must hold kIwHmcTypes values in the order of the object types. Only the counts are
  // replaced, the bases stay as the initialisation left them.
  for (uint32_t type = 0; type < kIwHmcTypes; ++type) info->hmc_obj[type].count = counts[type];
  return kIwOk;
}

int32_t yolviw_vf_configure_vffpm(yolviw_device *dev, const uint32_t *bases) {
  static const char kName[] = "yolviw_vf_configure_vffpm";
  if (!yolviw_device_ok(dev) || dev->hmc_info == nullptr || dev->hmc_info->hmc_obj == nullptr) {
    yolviw_msg("%s: yolviw_vf_configure_vffpm: bad dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (bases == nullptr) {
    yolviw_msg("%s: yolviw_vf_configure_vffpm: bad base_addr_array ptr\n", kName);
    return kIwErrBadPointer;
  }
  // The counterpart on the virtual function's side: it takes over the bases and leaves the counts
  // alone. bases must likewise hold kIwHmcTypes values.
  for (uint32_t type = 0; type < kIwHmcTypes; ++type) dev->hmc_info->hmc_obj[type].base = bases[type];
  return kIwOk;
}
