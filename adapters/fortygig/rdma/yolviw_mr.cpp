// Steering tags: the control-queue commands that allocate, register,
// deallocate and query them, and allocate memory windows.
#include "adapters/fortygig/rdma/yolviw_qp.h"

namespace {

// Byte offsets of the 64-bit words in a command entry, so word n sits at 8 * n. No command here
// fills the word at 24. The header bits are not put either: they go to yolviw_cqp_finish_wqe
// together with the opcode.
constexpr uint32_t kWord0 = 0, kWord1 = 8, kWord2 = 16, kWord4 = 32, kWord5 = 40, kWord6 = 48;
constexpr uint64_t kRegion = 1ull << 43;  // a region; clear for a window

// The id is masked before the shift, so stray high bits are dropped. An id of 5 gives
// 0x0005000000000000.
uint64_t PdWord(uint16_t pd_id) { return (uint64_t)(pd_id & kIwPdIdMask) << 48; }
// The index starts at bit 8, which leaves the low byte of the word to the key: index 0x12 with key
// 0x34 reads 0x1234.
uint64_t IndexWord(uint32_t index) { return (uint64_t)(index & kIwStagIndexMask) << 8; }
// Only the lowest bit of v counts, so a flag of 2 comes out clear. The widening comes before the
// shift, as the positions used here lie beyond 32 bits.
uint64_t Bit(uint32_t v, int at) { return (uint64_t)(v & 1) << at; }
// Rights bits 2-3 ask for remote access, which bit 53 announces.
uint64_t RightsBits(uint32_t rights) {
  return (uint64_t)(rights & kIwAccessRightsMask) << 48 | (uint64_t)((rights & kIwRemoteAccessRights) != 0) << 53;
}

// The device checks every command starts with; info is left out by the
// commands that have none.
int32_t Check(const yolviw_device *dev, bool has_info, const void *info, const char *name) {
  // The device is checked before dev->cqp is read through it.
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: %s: bad dev ptr\n", name, name);
    return kIwErrBadPointer;
  }
  if (!yolviw_cqp_ok(dev->cqp)) {
    yolviw_msg("%s: %s: bad dev->cqp ptr\n", name, name);
    return kIwErrBadPointer;
  }
  // has_info tells a command that takes no info from a caller that passed a null one.
  if (has_info && info == nullptr) {
    yolviw_msg("%s: %s: bad info ptr\n", name, name);
    return kIwErrBadPointer;
  }
  return kIwOk;
}

// Starts the queue entry that the command then fills. status is written only when the ring is
// full, so on success it keeps the kIwOk left by Check. Callers refuse bad arguments before this
// call: once an entry is started, no path here returns without yolviw_cqp_finish_wqe.
uint8_t *Take(yolviw_device *dev, uint64_t scratch, const char *name, int32_t *status) {
  uint8_t *wqe = yolviw_cqp_start_wqe(dev->cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg("%s: %s: cqp sq ring full\n", name, name);
    *status = kIwErrRingFull;
  }
  return wqe;
}

}  // namespace

int32_t yolviw_alloc_stag(yolviw_device *dev, const yolviw_alloc_stag_info *info, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_alloc_stag";
  int32_t status = Check(dev, true, info, kName);
  if (status != kIwOk) return status;
  uint8_t *wqe = Take(dev, scratch, kName, &status);
  if (wqe == nullptr) return status;
  // The length shares its word with the protection domain id, which starts at bit 48.
  yolviw_put_wqe_word(wqe, kWord1, (info->total_len & kIwTotalLengthMask) | PdWord(info->pd_id));
  yolviw_put_wqe_word(wqe, kWord2, IndexWord(info->stag_idx));
  yolviw_put_wqe_word(wqe, kWord5, info->hmc_fn_id & kIwHmcFnIdMask);
  // A pbl_mode of 1 with the four flags clear gives bits 43 and 44, 0x180000000000. Bit 53 comes
  // straight from the caller here, while the registrations derive it from the access rights.
  uint64_t header = kRegion | (uint64_t)(info->pbl_mode & 3) << 44 | Bit(info->flag46, 46) | Bit(info->flag53, 53) |
                    Bit(info->flag60, 60) | Bit(info->flag61, 61);
  return yolviw_cqp_finish_wqe(dev->cqp, wqe, kIwOpAllocStag, header, post);
}

int32_t yolviw_mr_reg_non_shared(yolviw_device *dev, const yolviw_reg_ns_info *info, uint64_t scratch,
                                 uint8_t post) {
  static const char kName[] = "yolviw_mr_reg_non_shared";
  int32_t status = Check(dev, true, info, kName);
  if (status != kIwOk) return status;
  // Masked once, so that the index check, the choice of word and the header work from the same
  // value: a mode of 4 counts as 0.
  uint32_t pbl_mode = info->pbl_mode & 3;
  // Mode 0 uses no page list, so first_pm_pbl_idx is ignored then. In the other modes it must lie
  // below the pool's entry count, and this is settled before a queue entry is started.
  if (pbl_mode != 0 && info->first_pm_pbl_idx >= yolviw_pble_count(dev)) {
    yolviw_msg("%s: yolviw_mr_reg_non_shared:Invalid first_pm_pbl_idx 0x%x\n", kName, info->first_pm_pbl_idx);
    return kIwErrPblIndex;
  }
  uint8_t *wqe = Take(dev, scratch, kName, &status);
  if (wqe == nullptr) return status;
  // An addr_mode of 1 selects addr_b and sets header bit 59 below. Other values select addr_a and
  // leave that bit clear.
  yolviw_put_wqe_word(wqe, kWord0, info->addr_mode == 1 ? info->addr_b : info->addr_a);
  yolviw_put_wqe_word(wqe, kWord1, info->total_len | PdWord(info->pd_id));
  yolviw_put_wqe_word(wqe, kWord2, info->stag_key | IndexWord(info->stag_idx));
  // Word 4 carries the physical address of a region without a page list. Word 6 carries the list's
  // first index instead. One call writes just one of the two.
  if (pbl_mode == 0)
    yolviw_put_wqe_word(wqe, kWord4, info->reg_addr_pa);
  else
    yolviw_put_wqe_word(wqe, kWord6, info->first_pm_pbl_idx);
  yolviw_put_wqe_word(wqe, kWord5, info->hmc_fn_id);
  uint64_t header = kRegion | (uint64_t)pbl_mode << 44 | Bit(info->flag46, 46) | RightsBits(info->access_rights) |
                    (uint64_t)(info->addr_mode == 1) << 59 | Bit(info->flag60, 60) | Bit(info->flag61, 61);
  return yolviw_cqp_finish_wqe(dev->cqp, wqe, kIwOpRegNonShared, header, post);
}

int32_t yolviw_mr_reg_shared(yolviw_device *dev, const yolviw_reg_shared_info *info, uint64_t scratch,
                             uint8_t post) {
  static const char kName[] = "yolviw_mr_reg_shared";
  int32_t status = Check(dev, true, info, kName);
  if (status != kIwOk) return status;
  uint8_t *wqe = Take(dev, scratch, kName, &status);
  if (wqe == nullptr) return status;
  // The mask applies to the second choice only, as & binds tighter than ?:. Outside mode 1 just
  // the offset within the page is passed on.
  yolviw_put_wqe_word(wqe, kWord0, info->addr_mode == 1 ? info->addr : info->addr & kIwPageOffsetMask);
  yolviw_put_wqe_word(wqe, kWord1, PdWord(info->pd_id));
  // Two tags in one word: the new key at the bottom, the new index from bit 8, the parent's index
  // from bit 32. Key 5, index 0x12 and parent 0x34 give 0x3400001205.
  yolviw_put_wqe_word(wqe, kWord2,
                      info->new_stag_key | IndexWord(info->new_stag_idx) |
                          (uint64_t)(info->parent_stag_idx & kIwStagIndexMask) << 32);
  uint64_t header = kRegion | RightsBits(info->access_rights) | (uint64_t)(info->addr_mode == 1) << 59;
  return yolviw_cqp_finish_wqe(dev->cqp, wqe, kIwOpRegShared, header, post);
}

int32_t yolviw_dealloc_stag(yolviw_device *dev, const yolviw_dealloc_stag_info *info, uint64_t scratch,
                            uint8_t post) {
  static const char kName[] = "yolviw_dealloc_stag";
  int32_t status = Check(dev, true, info, kName);
  if (status != kIwOk) return status;
  uint8_t *wqe = Take(dev, scratch, kName, &status);
  if (wqe == nullptr) return status;
  yolviw_put_wqe_word(wqe, kWord1, PdWord(info->pd_id));
  yolviw_put_wqe_word(wqe, kWord2, IndexWord(info->stag_idx));
  // Bit 43 tells the device which kind of tag goes away, so info->mr must match how the tag was
  // made: set for a region, zero for a window.
  return yolviw_cqp_finish_wqe(dev->cqp, wqe, kIwOpDeallocStag, info->mr ? kRegion : 0, post);
}

int32_t yolviw_query_stag(yolviw_device *dev, uint64_t scratch, uint32_t stag_idx, uint8_t post) {
  static const char kName[] = "yolviw_query_stag";
  int32_t status = Check(dev, false, nullptr, kName);
  if (status != kIwOk) return status;
  uint8_t *wqe = Take(dev, scratch, kName, &status);
  if (wqe == nullptr) return status;
  yolviw_put_wqe_word(wqe, kWord2, IndexWord(stag_idx));
  // The return value covers only the queueing of the command. Nothing about the tag itself is
  // handed back here.
  return yolviw_cqp_finish_wqe(dev->cqp, wqe, kIwOpQueryStag, 0, post);
}

int32_t yolviw_mw_alloc(yolviw_device *dev, uint64_t scratch, uint32_t stag_idx, uint16_t pd_id, uint8_t post) {
  static const char kName[] = "yolviw_mw_alloc";
  int32_t status = Check(dev, false, nullptr, kName);
  if (status != kIwOk) return status;
  uint8_t *wqe = Take(dev, scratch, kName, &status);
  if (wqe == nullptr) return status;
  yolviw_put_wqe_word(wqe, kWord1, PdWord(pd_id));
  yolviw_put_wqe_word(wqe, kWord2, IndexWord(stag_idx));
  // A window uses the same opcode as yolviw_alloc_stag. The clear region bit in the zero header is
  // what makes the tag a window.
  return yolviw_cqp_finish_wqe(dev->cqp, wqe, kIwOpAllocStag, 0, post);
}
