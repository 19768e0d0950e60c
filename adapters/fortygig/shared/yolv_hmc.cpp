// Segment and page descriptor tables of the host memory cache: the
// bookkeeping of the backing memory and the descriptor registers.
#include "adapters/fortygig/shared/yolv_hmc.h"

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// Memory kinds: PD page, backing page, direct block (the allocator ignores them).
constexpr uint32_t kMemPdPage = 5;
constexpr uint32_t kMemBackingPage = 6;
constexpr uint32_t kMemDirect = 7;

// Addresses of the four registers that serve one function, so that the code writing descriptors
// need not tell PF from VF.
struct SdRegisters {
  uint32_t cmd, low, high, invalidate;
};

// The PF has one fixed set. The VF registers are arrays of 32-bit words indexed by hmc_fn_id, so
// function 3 lies 12 bytes past each base.
SdRegisters RegistersFor(const yolv_hmc_info *info, bool is_pf) {
  if (is_pf) return {kYolvPfSdCmd, kYolvPfSdDataLow, kYolvPfSdDataHigh, kYolvPfPdInvalidate};
  uint32_t fn = 4u * info->hmc_fn_id;
  return {kYolvVfSdCmd + fn, kYolvVfSdDataLow + fn, kYolvVfSdDataHigh + fn, kYolvVfPdInvalidate + fn};
}

// Page descriptors are stored lowest byte first whatever the host's byte order, and the
// destination needs no alignment.
void PutLe64(uint8_t *at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = (uint8_t)(value >> (8 * i));
}

}  // namespace

// Only writes the registers; sd->valid is left to the caller. The memory at pa must already be
// allocated, since the descriptor is marked valid.
void yolv_set_sd_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, uint64_t pa, uint32_t type,
                       bool is_pf) {
  SdRegisters r = RegistersFor(hmc_info, is_pf);
  // The flags share the low word with the address, so address bits outside the mask are dropped
  // and pa has to be suitably aligned.
  uint32_t low = ((uint32_t)pa & kYolvSdDataAddressMask) | kYolvSdDataBpCount | kYolvSdDataValid |
                 (type == kYolvSdDirect ? kYolvSdDataDirect : 0);
  yolv_wr32(hw, r.high, (uint32_t)(pa >> 32));
  yolv_wr32(hw, r.low, low);
  // The command carries the index and the write bit and goes last, when both data halves are
  // already in place.
  yolv_wr32(hw, r.cmd, sd_index | kYolvSdCmdWrite);
}

// Follows the same register order as setting an entry, but with a zero address and without the
// valid bit.
void yolv_clear_sd_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, uint32_t type, bool is_pf) {
  SdRegisters r = RegistersFor(hmc_info, is_pf);
  yolv_wr32(hw, r.high, 0);
  yolv_wr32(hw, r.low, kYolvSdDataBpCount | (type == kYolvSdDirect ? kYolvSdDataDirect : 0));
  yolv_wr32(hw, r.cmd, sd_index | kYolvSdCmdWrite);
}

// The segment is changed only once the allocation has succeeded, so a failure leaves it as it was.
yolv_status yolv_alloc_pd_entries(yolv_hw *hw, yolv_hmc_sd_entry *sd) {
  yolv_host_block entries = {};
  yolv_status status = yolv_alloc_virtual_memory(hw, &entries, kYolvHmcPdPerSd * (uint32_t)sizeof(yolv_hmc_pd_entry));
  if (status != kYolvSuccess) return status;
  // Zeroing makes every entry start as not valid with no references, which is what adding and
  // removing pages test for.
  yolv_set_memory(entries.ptr, 0, entries.size, kYolvSetHost);
  sd->u.pd_table.pd_entries_block = entries;
  sd->u.pd_table.pd_entries = (yolv_hmc_pd_entry *)entries.ptr;
  return kYolvSuccess;
}

// Makes sure the segment has memory behind it and, for a direct one, counts one more user. It
// neither writes the descriptor registers nor sets sd->valid. The type and direct_size arguments
// matter only when the entry is still unused; otherwise the existing type stands.
yolv_status yolv_add_sd_table_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, uint32_t type,
                                    uint64_t direct_size) {
  if (hmc_info == nullptr || hmc_info->sd_table.sd_entry == nullptr) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_add_sd_table_entry: bad sd_entry\n", "yolv_add_sd_table_entry");
    return kYolvErrBadPointer;
  }
  if (sd_index >= hmc_info->sd_table.sd_count) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_add_sd_table_entry: bad sd_index\n", "yolv_add_sd_table_entry");
    return kYolvErrBadSdIndex;
  }
  yolv_hmc_sd_entry *sd = &hmc_info->sd_table.sd_entry[sd_index];
  // A paged segment whose last page went before its own removal finished
  // kept its page of descriptors but not its page entries: give them back.
  if (!sd->valid && sd->type == kYolvSdPaged && sd->u.pd_table.pd_entries == nullptr) {
    yolv_status status = yolv_alloc_pd_entries(hw, sd);
    if (status != kYolvSuccess) return status;
  }
  // An entry that holds its memory but has no descriptor written yet is not
  // backed a second time: that would lose the first block.
  if (!sd->valid && sd->type == kYolvSdNone) {
    bool paged = type == kYolvSdPaged;
    yolv_dma_block block = {};
    // A paged segment needs just one page here, to hold its page descriptors; the backing pages
    // come later, one at a time. A direct segment gets its whole block at once.
    yolv_status status = yolv_alloc_dma_memory(hw, &block, paged ? kMemPdPage : kMemDirect,
                                               paged ? kYolvHmcPageSize : direct_size, kYolvHmcAlignment);
    if (status != kYolvSuccess) return status;
    if (paged) {
      status = yolv_alloc_pd_entries(hw, sd);
      if (status != kYolvSuccess) {
        // The block is still known only to this local variable, so it must be freed here or it
        // would be lost.
        yolv_free_dma_memory(hw, &block);
        return status;
      }
      // The page of descriptors starts with no page present.
      yolv_set_memory(block.va, 0, (uint32_t)block.size, kYolvSetDma);
      sd->u.pd_table.pd_page = block;
      sd->u.pd_table.pd_used = 0;
    } else {
      sd->u.bp = {};
      sd->u.bp.page = block;
      sd->u.bp.index = sd_index;
      sd->u.bp.type = kYolvSdDirect;
    }
    sd->type = type;
    // Counted only when an unused entry gets its memory, not for each further user, to match the
    // single decrement on removal.
    hmc_info->sd_table.sd_used++;
  }
  // Each successful add of a direct segment takes one reference, which a later prepare-remove call
  // drops. Paged segments count references on their pages instead.
  if (sd->type == kYolvSdDirect) sd->u.bp.ref_count++;
  return kYolvSuccess;
}

// Backs one page on first use and takes a reference on each call. The segment must have been added
// before, because its page entries and descriptor page are used here.
yolv_status yolv_add_pd_table_entry(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t pd_index) {
  uint32_t sd_index = pd_index / kYolvHmcPdPerSd;
  if (hmc_info == nullptr || hmc_info->sd_table.sd_entry == nullptr || sd_index >= hmc_info->sd_table.sd_count) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_add_pd_table_entry: bad pd_index\n", "yolv_add_pd_table_entry");
    return kYolvErrBadPdIndex;
  }
  yolv_hmc_sd_entry *sd = &hmc_info->sd_table.sd_entry[sd_index];
  // A direct segment has no page level, so there is nothing to add and this is not an error.
  if (sd->type != kYolvSdPaged) return kYolvSuccess;
  // The mask gives the remainder of the division above, which holds only while kYolvHmcPdPerSd is
  // a power of two and the mask is one less.
  uint32_t slot = pd_index & kYolvHmcPdSlotMask;
  yolv_hmc_pd_entry *pd = &sd->u.pd_table.pd_entries[slot];
  if (!pd->valid) {
    yolv_dma_block page = {};
    yolv_status status = yolv_alloc_dma_memory(hw, &page, kMemBackingPage, kYolvHmcPageSize, kYolvHmcAlignment);
    if (status != kYolvSuccess) return status;
    yolv_set_memory(page.va, 0, (uint32_t)page.size, kYolvSetDma);
    pd->bp.page = page;
    pd->bp.index = pd_index;
    pd->bp.type = kYolvSdPaged;
    pd->bp.ref_count = 0;
    // Descriptors are 8 bytes each, so slot 3 is written at byte 24. The valid flag is merged into
    // the low address bits, which the page's alignment must leave clear.
    PutLe64((uint8_t *)sd->u.pd_table.pd_page.va + 8 * slot, page.pa | kYolvPdValid);
    pd->sd_index = sd_index;
    pd->valid = true;
    sd->u.pd_table.pd_used++;
  }
  pd->bp.ref_count++;
  return kYolvSuccess;
}

// Drops one reference to a page. Only the last one takes the page down, and when that was the
// segment's last page its array of page entries goes as well.
yolv_status yolv_remove_pd_bp(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t pd_index, bool is_pf) {
  uint32_t sd_index = pd_index / kYolvHmcPdPerSd;
  if (hmc_info == nullptr || hmc_info->sd_table.sd_entry == nullptr || sd_index >= hmc_info->sd_table.sd_count) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_remove_pd_bp: bad idx\n", "yolv_remove_pd_bp");
    return kYolvErrBadPdIndex;
  }
  yolv_hmc_sd_entry *sd = &hmc_info->sd_table.sd_entry[sd_index];
  if (sd->type != kYolvSdPaged) {
    yolv_debug(hw, kYolvDebugShared, "%s: yolv_remove_pd_bp: wrong sd_entry type\n", "yolv_remove_pd_bp");
    return kYolvErrBadSdType;
  }
  uint32_t slot = pd_index & kYolvHmcPdSlotMask;
  yolv_hmc_pd_entry *pd = &sd->u.pd_table.pd_entries[slot];
  // A page nobody holds has nothing to release.
  if (!pd->valid || pd->bp.ref_count == 0) return kYolvSuccess;
  if (--pd->bp.ref_count != 0) return kYolvSuccess;
  pd->valid = false;
  sd->u.pd_table.pd_used--;
  // The descriptor is cleared and the hardware told to invalidate it before the page is freed, so
  // that the device is not left pointing at memory that has been given back.
  PutLe64((uint8_t *)sd->u.pd_table.pd_page.va + 8 * slot, 0);
  yolv_wr32(hw, RegistersFor(hmc_info, is_pf).invalidate, sd_index | pd_index << kYolvPdInvalidatePdShift);
  yolv_status status = yolv_free_dma_memory(hw, &pd->bp.page);
  // pd points into this array, so the page has to be freed first. Clearing pd_entries lets a later
  // add see that a new array is needed.
  if (status == kYolvSuccess && sd->u.pd_table.pd_used == 0) {
    status = yolv_free_virtual_memory(hw, &sd->u.pd_table.pd_entries_block.ptr);
    sd->u.pd_table.pd_entries = nullptr;
  }
  return status;
}

// Drops one user and succeeds only for the last. With ref_count 2 the first call returns
// kYolvErrInUse and the second returns success and takes the segment out of sd_used. The caller
// must pass a valid index of a direct segment.
yolv_status yolv_prepare_remove_direct_sd(yolv_hmc_info *hmc_info, uint32_t sd_index) {
  yolv_hmc_sd_entry *sd = &hmc_info->sd_table.sd_entry[sd_index];
  // A segment with no user left was released already: nothing to drop, and
  // counting it out of the table a second time would wrap sd_used.
  if (sd->u.bp.ref_count == 0) return kYolvErrInUse;
  if (--sd->u.bp.ref_count != 0) return kYolvErrInUse;
  hmc_info->sd_table.sd_used--;
  sd->valid = false;
  return kYolvSuccess;
}

// Second half of the removal, to be called only after the prepare step succeeded. The descriptor
// is cleared before its memory is freed.
yolv_status yolv_remove_direct_sd(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, bool is_pf) {
  yolv_hmc_sd_entry *sd = &hmc_info->sd_table.sd_entry[sd_index];
  yolv_clear_sd_entry(hw, hmc_info, sd_index, kYolvSdDirect, is_pf);
  yolv_status status = yolv_free_dma_memory(hw, &sd->u.bp.page);
  // The type is reset only after the block is really gone. If the free fails, the entry still
  // counts as holding memory and is not backed again.
  if (status == kYolvSuccess) sd->type = kYolvSdNone;
  return status;
}

// A paged segment has no user count of its own; it can go once pd_used, the number of pages
// present, is down to 0.
yolv_status yolv_prepare_remove_paged_sd(yolv_hmc_info *hmc_info, uint32_t sd_index) {
  yolv_hmc_sd_entry *sd = &hmc_info->sd_table.sd_entry[sd_index];
  if (sd->u.pd_table.pd_used != 0) return kYolvErrInUse;
  sd->valid = false;
  hmc_info->sd_table.sd_used--;
  return kYolvSuccess;
}

// Frees the page of descriptors and then any page entries left over. As with a direct segment, the
// type returns to kYolvSdNone only if the first free succeeded.
yolv_status yolv_remove_paged_sd(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index, bool is_pf) {
  yolv_hmc_sd_entry *sd = &hmc_info->sd_table.sd_entry[sd_index];
  yolv_clear_sd_entry(hw, hmc_info, sd_index, kYolvSdPaged, is_pf);
  yolv_status status = yolv_free_dma_memory(hw, &sd->u.pd_table.pd_page);
  // A segment whose pages were never all released still holds its entries.
  if (status == kYolvSuccess && sd->u.pd_table.pd_entries_block.ptr != nullptr) {
    yolv_free_virtual_memory(hw, &sd->u.pd_table.pd_entries_block.ptr);
    sd->u.pd_table.pd_entries = nullptr;
  }
  if (status == kYolvSuccess) sd->type = kYolvSdNone;
  return status;
}

// Runs both removal steps with the PF registers. A segment that still has pages is left alone and
// reported as success, so callers can try after each page they drop.
yolv_status yolv_release_paged_sd(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index) {
  if (yolv_prepare_remove_paged_sd(hmc_info, sd_index) != kYolvSuccess) return kYolvSuccess;
  return yolv_remove_paged_sd(hw, hmc_info, sd_index, true);
}

// Success here may mean only that one user was dropped while others remain; the block is freed
// with the last one.
yolv_status yolv_release_direct_sd(yolv_hw *hw, yolv_hmc_info *hmc_info, uint32_t sd_index) {
  if (yolv_prepare_remove_direct_sd(hmc_info, sd_index) != kYolvSuccess) return kYolvSuccess;
  return yolv_remove_direct_sd(hw, hmc_info, sd_index, true);
}
