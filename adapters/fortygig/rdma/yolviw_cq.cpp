// Completion queues: the control commands that create, modify and destroy
// one in the engine, and the ring side that arms, polls (with the flush of
// a failed queue's outstanding work), hands entries back and clears a dead
// queue pair's entries.
#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

constexpr uint32_t kMaxCqSize = 0x3FFFF;
constexpr uint32_t kMaxCqId = 0x20000;
constexpr uint32_t kResizeShift = 43;
constexpr uint32_t kFlag51 = 51, kSrqBit = 52, kImmBit = 53, kSendOpShift = 56, kSqBit = 62;
constexpr uint64_t kSendOpMask = 0x3F;
constexpr uint32_t kSendFragShift = 38;
constexpr uint64_t kSendFragMask = 0x7;
constexpr uint8_t kOpReceive = 7;
constexpr uint32_t kUnit = 32;

// The control commands go out through the device's control queue pair, so the whole chain is
// checked, each test guarding the pointer the next one follows. The ring side works on the queue's
// own memory and makes do with RingOk.
bool ChainOk(const yolviw_cq *cq) {
  return cq != nullptr && cq->signature == kIwSigCq && yolviw_device_ok(cq->dev) && yolviw_cqp_ok(cq->dev->cqp);
}

bool RingOk(const yolviw_cq *cq) { return cq != nullptr && cq->signature == kIwSigCq && cq->cq_base != 0; }

// avoid_mem_cflct sets the stride here and bit 61 of the command header, so that host and engine
// step through the ring by the same size; it must not change while the queue exists.
uint32_t CqeSize(const yolviw_cq *cq) { return cq->avoid_mem_cflct ? kIwCqeSize64 : kIwCqeSize32; }
uint8_t *CqeAt(const yolviw_cq *cq, uint32_t index) {
  return (uint8_t *)(uintptr_t)(cq->cq_base + (uint64_t)index * CqeSize(cq));
}

// Words not written here keep the zeros from yolviw_cqp_start_wqe. Destroy passes ring_fields as
// false and so leaves offsets 32 and 56 zero.
void PutElement(uint8_t *wqe, const yolviw_cq *cq, uint32_t size, uint64_t word2, bool ring_fields) {
  yolviw_put_wqe_word(wqe, 0, size);
  // The address is stored halved, so its lowest bit is lost; the record must sit at an even
  // address.
  yolviw_put_wqe_word(wqe, 8, (uint64_t)(uintptr_t)cq >> 1);
  yolviw_put_wqe_word(wqe, 16, word2);
  if (ring_fields) yolviw_put_wqe_word(wqe, 32, cq->virtual_map ? 0 : cq->cq_pa);
  yolviw_put_wqe_word(wqe, 40, cq->shadow_area_pa);
  yolviw_put_wqe_word(wqe, 48, cq->virtual_map ? cq->first_pm_pbl_idx : 0);
  if (ring_fields) yolviw_put_wqe_word(wqe, 56, cq->word7_value);
}

}  // namespace

// ------------------------------------------------------------ control side
int32_t yolviw_cq_uk_init(yolviw_cq *cq, const yolviw_cq_uk_init_info *info) {
  if (cq == nullptr) {
    yolviw_msg("%s: yolviw_cq_uk_init: bad cq ptr\n", "yolviw_cq_uk_init");
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_cq_uk_init: bad info ptr\n", "yolviw_cq_uk_init");
    return kIwErrBadPointer;
  }
  // Zero is refused because the ring arithmetic takes remainders by the size. Nothing has been
  // written to the record yet at this point.
  if (info->cq_size == 0 || info->cq_size > kMaxCqSize) return kIwErrSize;
  cq->signature = kIwSigCq;
  cq->cq_base = info->cq_base;
  cq->cq_doorbell = info->cq_doorbell;
  cq->shadow_area = info->shadow_area;
  cq->cq_id = info->cq_id;
  cq->cq_size = info->cq_size;
  cq->avoid_mem_cflct = info->avoid_mem_cflct;
  cq->cq_ring = {0, 0, info->cq_size};
  // Entries of the first lap are recognised by polarity 1. The ring memory has to start out
  // zeroed, or leftover bytes could pass for new entries.
  cq->polarity = 1;
  cq->ops = &yolviw_cq_poll_ops;
  return kIwOk;
}

int32_t yolviw_cq_init(yolviw_cq *cq, yolviw_cq_init_info *info) {
  static const char kName[] = "yolviw_cq_init";
  if (cq == nullptr) {
    yolviw_msg("%s: yolviw_cq_init: bad cq ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_cq_init: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolviw_device *dev = info->dev;
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_cq_init: bad info->dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->virtual_map && info->first_pm_pbl_idx >= yolviw_pble_count(dev)) {
    yolviw_msg("%s: yolviw_cq_init: Invalid first_pm_pbl_idx 0x%x\n", kName, info->first_pm_pbl_idx);
    return kIwErrPblIndex;
  }
  cq->cq_pa = info->cq_pa;
  cq->dev = dev;
  cq->ceq_id = info->ceq_id;
  uint64_t base = dev->hw != nullptr ? (uint64_t)(uintptr_t)dev->hw->regs : 0;
  uint64_t offset = dev->is_pf ? kYolvIwPfCqDoorbell : kYolvIwVfCqDoorbell + 16ull * dev->vf_index;
  // The doorbell address is worked out here and written into the caller's info, from which the
  // ring-side init copies it. VF doorbells lie 16 bytes apart, so VF 3 uses the VF offset plus 48.
  // Without mapped registers the address is 0.
  info->cq_uk_init_info.cq_doorbell = base == 0 ? 0 : base + offset;
  int32_t status = yolviw_cq_uk_init(cq, &info->cq_uk_init_info);
  if (status != kIwOk) {
    yolviw_msg("%s: yolviw_cq_init: yolviw_cq_uk_init failed status x%x\n", kName, (uint32_t)status);
    return status;
  }
  cq->virtual_map = info->virtual_map;
  cq->flag_48 = info->flag_48;
  cq->pbl_chunk_size = info->pbl_chunk_size;
  cq->shadow_area_pa = info->shadow_area_pa;
  cq->word2_param = info->word2_param;
  cq->ceq_id_valid = info->ceq_id_valid;
  cq->flag_60 = info->flag_60;
  cq->word7_value = info->word7_value;
  cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
  cq->new_cq_base = 0;
  return kIwOk;
}

int32_t yolviw_cq_create(yolviw_cq *cq, uint64_t scratch, uint8_t check_overflow, uint8_t post) {
  static const char kName[] = "yolviw_cq_create";
  if (!ChainOk(cq)) {
    yolviw_msg("%s: yolviw_cq_create: bad cq ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (cq->cq_id >= kMaxCqId) {
    yolviw_msg("%s: yolviw_cq_create: invalid cq_id 0x%x\n", kName, cq->cq_id);
    return kIwErrCqId;
  }
  if (!yolviw_ceq_id_ok(cq->ceq_id)) {
    yolviw_msg("%s: yolviw_cq_create: invalid ceq_id 0x%x\n", kName, cq->ceq_id);
    return kIwErrCeqId;
  }
  yolviw_cqp *cqp = cq->dev->cqp;
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_cq_create: cqp sq ring full\n", kName);
    return kIwErrRingFull;
  }
  PutElement(wqe, cq, cq->cq_size, cq->word2_param & kIwCqWord2Mask, true);
  // The queue is tracked only once a slot has been reserved, so a full command ring ends the call
  // before the device's bookkeeping is touched.
  yolviw_track_cq(cq->dev, cq);
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpCreateCq, yolviw_cq_header_bits(cq, true, check_overflow), post);
}

int32_t yolviw_cq_destroy(yolviw_cq *cq, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_cq_destroy";
  if (!ChainOk(cq)) {
    yolviw_msg("%s: yolviw_cq_destroy: bad cq ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolviw_cqp *cqp = cq->dev->cqp;
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_cq_destroy: cqp sq ring full\n", kName);
    return kIwErrRingFull;
  }
  PutElement(wqe, cq, cq->cq_size, 0, false);
  yolviw_untrack_cq(cq->dev, cq);
  // The page-list fields come from the record as for create; no overflow check.
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpDestroyCq, yolviw_cq_header_bits(cq, true, 0), post);
}

int32_t yolviw_cq_modify(yolviw_cq *cq, const yolviw_cq_modify_info *info, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_cq_modify";
  if (!ChainOk(cq)) {
    yolviw_msg("%s: yolviw_cq_modify: bad cq ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_cq_modify: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->ceq_valid && !yolviw_ceq_id_ok(info->ceq_id)) {
    yolviw_msg("%s: yolviw_cq_modify: invalid ceq_id 0x%x\n", kName, info->ceq_id);
    return kIwErrCeqId;
  }
  if (info->cq_resize && info->virtual_map && info->first_pm_pbl_idx >= yolviw_pble_count(cq->dev)) {
    yolviw_msg("%s: yolviw_cq_modify: Invalid first_pm_pbl_idx 0x%x\n", kName, info->first_pm_pbl_idx);
    return kIwErrPblIndex;
  }
  yolviw_cqp *cqp = cq->dev->cqp;
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_cq_modify: cqp sq ring full\n", kName);
    return kIwErrRingFull;
  }
  // The record changes only after the slot is reserved, so a refused call leaves it intact. cq_pa
  // and new_cq_base are taken from info even when nothing is resized, so the caller must fill them
  // in either way. cq_base and cq_ring are not touched: polling goes on in the old ring.
  cq->cq_pa = info->cq_pa;
  cq->new_cq_base = info->cq_base;
  cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
  if (info->cq_resize) cq->cq_size = info->cq_size;
  if (info->ceq_change) {
    cq->ceq_id_valid = 1;
    cq->ceq_id = info->ceq_id;
  } else if (!cq->ceq_id_valid) {
    cq->ceq_id = 0;
  }
  // The old mapping is saved because the next line may replace it. On a resize the page-list
  // fields come from info if the new ring is mapped and are zeroed if not; without one they stay
  // nonzero only if the old ring was mapped.
  uint8_t old_map = cq->virtual_map;
  if (info->cq_resize) cq->virtual_map = info->virtual_map;
  cq->first_pm_pbl_idx = info->cq_resize ? (info->virtual_map ? info->first_pm_pbl_idx : 0)
                                         : (old_map ? cq->first_pm_pbl_idx : 0);
  cq->pbl_chunk_size = info->cq_resize ? (info->virtual_map ? info->pbl_chunk_size : 0)
                                       : (old_map ? cq->pbl_chunk_size : 0);
  if (info->check_overflow_change) cq->check_overflow = info->check_overflow;
  PutElement(wqe, cq, cq->cq_size, info->word2_param & kIwCqWord2Mask, true);
  uint64_t header = yolviw_cq_header_bits(cq, true, cq->check_overflow) |
                    (uint64_t)(info->cq_resize ? 1 : 0) << kResizeShift;
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpModifyCq, header, post);
}

// ------------------------------------------------------------ ring side
const yolviw_cq_poll_op_table yolviw_cq_poll_ops = {
    .cq_arm = yolviw_cq_arm,
    .cq_poll_completion = yolviw_cq_poll_completion,
    .cq_release_entries = yolviw_cq_release_entries,
    .cq_clear_qp_entries = yolviw_cq_clear_qp_entries,
};

int32_t yolviw_cq_arm(yolviw_cq *cq, uint32_t kind) {
  if (!RingOk(cq)) return kIwErrBadPointer;
  uint64_t arm = 0;
  yolviw_get_wqe_word((const void *)(uintptr_t)cq->shadow_area, kIwShadowArmWord, &arm);
  // The two-bit sequence goes up by one on each arm and wraps, so 3 is followed by 0. A new
  // request thus differs from the one before it.
  uint64_t sequence = (((arm >> kIwArmSeqShift) & 3) + 1) & 3;
  // Kind 1 sets the sticky bit and other kinds keep it as it was, so a later arm does not cancel
  // an earlier kind 1 request.
  uint64_t sticky = kind == 1 ? 1 : (arm & kIwArmSticky) >> kIwArmStickyShift;
  arm = sequence << kIwArmSeqShift | (arm & kIwArmKeepMask) | sticky << kIwArmStickyShift | kIwArmBit;
  // The shadow word is written before the doorbell is rung, so the engine finds the new state when
  // it is told to look.
  yolviw_put_wqe_word((void *)(uintptr_t)cq->shadow_area, kIwShadowArmWord, arm);
  yolviw_write_doorbell(cq->cq_doorbell, 0, cq->cq_id);
  return kIwOk;
}

int32_t yolviw_cq_release_entries(yolviw_cq *cq, uint8_t count) {
  if (!RingOk(cq)) return kIwErrBadPointer;
  // count is the number of entries taken with hand_back zero. In a ring of 16, tail 14 and count 5
  // give 19 % 16 = 3. What the shadow area receives is the head, as in the poll.
  cq->cq_ring.tail = (cq->cq_ring.tail + count) % cq->cq_ring.size;
  yolviw_put_wqe_word((void *)(uintptr_t)cq->shadow_area, 0, cq->cq_ring.head);
  return kIwOk;
}

int32_t yolviw_cq_poll_completion(yolviw_cq *cq, yolviw_cq_poll_info *info, uint8_t hand_back) {
  static const char kName[] = "yolviw_cq_poll_completion";
  if (!RingOk(cq)) return kIwErrBadPointer;
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_cq_poll_completion: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  uint8_t *cqe = CqeAt(cq, cq->cq_ring.head);
  uint64_t header = 0, word0 = 0, word2 = 0, context = 0;
  yolviw_get_wqe_word(cqe, kIwHeaderWord, &header);
  // Nothing else in the entry may be used until its valid bit matches the polarity, because the
  // engine may not have written it yet. info is left untouched in that case.
  if ((uint8_t)(header >> kIwValidShift) != cq->polarity) return kIwErrNoEntry;
  info->error = (uint8_t)((header >> kIwCqeErrorShift) & 1);
  info->flag_51 = (uint8_t)((header >> kFlag51) & 1);
  // The codes are filled in only on error, and wr_id and imm_data only where they apply. info is
  // not cleared first, so the caller must look at the flags before reading them.
  if (info->error) {
    info->comp_status = 1;
    info->major_err = (uint16_t)(header >> 16);
    info->minor_err = (uint16_t)header;
  } else {
    info->comp_status = 0;
  }
  yolviw_get_wqe_word(cqe, 0, &word0);
  yolviw_get_wqe_word(cqe, 16, &word2);
  yolviw_get_wqe_word(cqe, 8, &context);
  info->tag = (uint32_t)((word0 >> 32) & 0xFF);
  info->is_srq = (uint8_t)((header >> kSrqBit) & 1);
  int32_t result = kIwOk;
  yolviw_ring *governing = nullptr;
  if (info->is_srq) {
    // The context names a shadow slot; followed only into a shared queue
    // the device created, whose slot points back at it.
    uint32_t slot = 0;
    yolviw_srq *srq = context == 0 ? nullptr : yolviw_srq_for_slot(cq->dev, context, &slot);
    uint64_t owner = 0;
    if (srq != nullptr) yolviw_get_wqe_word((const void *)(uintptr_t)context, 16, &owner);
    if (context == 0) {
      yolviw_msg("%s: yolviw_cq_poll_completion: bad sw_wqe ptr\n", kName);
      result = kIwErrBadContext;
    } else if (srq == nullptr || srq->signature != kIwSigSrq || owner != (uint64_t)(uintptr_t)srq ||
               srq->ring.size == 0) {
      yolviw_msg("%s: yolviw_cq_poll_completion: bad srq ptr\n", kName);
      result = kIwErrBadContext;
    } else {
      if (srq->wrid_array != nullptr) info->wr_id = srq->wrid_array[slot];
      if (srq->slot_in_use != nullptr) srq->slot_in_use[slot] = 0;
      info->op_type = kOpReceive;
      info->imm_valid = (uint8_t)((header >> kImmBit) & 1);
      if (info->imm_valid) info->imm_data = (uint32_t)word2;
      info->bytes_xfered = (uint32_t)word0;
      governing = &srq->ring;
      governing->tail = (governing->tail + 1) % governing->size;
    }
  } else {
    // Followed only when it names a queue pair of the queue's device.
    yolviw_qp *qp = (yolviw_qp *)(uintptr_t)context;
    // yolviw_qp_known is asked first, so the signature is read only from an address the device
    // knows and not through a stale or corrupt one.
    if (!yolviw_qp_known(cq->dev, qp) || qp->signature != kIwSigQp) {
      yolviw_msg("%s: yolviw_cq_poll_completion: bad qp ptr\n", kName);
      result = kIwErrBadContext;
    } else {
      uint32_t index = (uint32_t)((header >> kIwCqeWqeIndexShift) & kIwCqeWqeIndexMask);
      info->qp_handle = qp;
      if ((header >> kSqBit) & 1) {
        governing = &qp->sq_ring;
        if (governing->size == 0 || index >= governing->size) {
          result = kIwErrBadContext;
          // Clearing governing skips the flush step, so the bad entry is consumed below and
          // reported once instead of blocking the queue.
          governing = nullptr;
        } else {
          if (qp->sq_wrid_array != nullptr) info->wr_id = qp->sq_wrid_array[index];
          info->op_type = (uint8_t)((header >> kSendOpShift) & kSendOpMask);
          uint64_t sq_header = 0;
          yolviw_get_wqe_word((const void *)(uintptr_t)(qp->sq_base + (uint64_t)index * kUnit), kIwHeaderWord,
                              &sq_header);
          // A send element may span several 32-byte units, so its size is derived from the
          // fragment count in its own posted header. Index 5 and a size of 64 move the tail to 7.
          uint32_t size = kUnit;
          yolviw_fragcnt_to_wqesize((uint32_t)((sq_header >> kSendFragShift) & kSendFragMask), &size);
          governing->tail = (index + size / kUnit) % governing->size;
        }
      } else {
        governing = &qp->rq_ring;
        // Converts the entry's index, counted in units of four words, to a receive element: 6 with
        // eight-word elements gives 6 * 4 / 8 = 3. The test avoids a division by zero.
        uint32_t rq_index = qp->rq_wqe_words != 0 ? index * 4 / qp->rq_wqe_words : 0;
        if (governing->size == 0 || rq_index >= governing->size) {
          result = kIwErrBadContext;
          governing = nullptr;
        } else {
          if (qp->rq_wrid_array != nullptr) info->wr_id = qp->rq_wrid_array[rq_index];
          info->op_type = kOpReceive;
          info->imm_valid = (uint8_t)((header >> kImmBit) & 1);
          if (info->imm_valid) info->imm_data = (uint32_t)word2;
          info->bytes_xfered = (uint32_t)word0;
          governing->tail = (rq_index + 1) % governing->size;
        }
      }
    }
  }
  // A failed queue's outstanding work is flushed one WQE per poll: the entry
  // stays and, for a queue pair, names the next outstanding WQE.
  if (result == kIwOk && info->comp_status == 1 && governing != nullptr &&
      (governing->head + governing->size - governing->tail) % governing->size != 0) {
    if (!info->is_srq) {
      header = (header & ~(kIwCqeWqeIndexMask << kIwCqeWqeIndexShift)) |
               (uint64_t)(governing->tail & kIwCqeWqeIndexMask) << kIwCqeWqeIndexShift;
      yolviw_put_wqe_word(cqe, kIwHeaderWord, header);
    }
    return result;
  }
  yolviw_ring *ring = &cq->cq_ring;
  // With hand_back zero the tail lags behind, and at size - 1 unreleased entries the head may not
  // advance until yolviw_cq_release_entries is called.
  if ((ring->head + ring->size - ring->tail) % ring->size == ring->size - 1) return kIwErrRingFull;
  ring->head = (ring->head + 1) % ring->size;
  // The engine writes the next lap with the opposite valid bit, so the expected polarity flips at
  // the wrap; otherwise entries of the old lap would look new.
  if (ring->head == 0) cq->polarity ^= 1;
  if (hand_back) {
    ring->tail = (ring->tail + 1) % ring->size;
    yolviw_put_wqe_word((void *)(uintptr_t)cq->shadow_area, 0, ring->head);
  }
  return result;
}

int32_t yolviw_cq_clear_qp_entries(uint64_t qp_address, yolviw_cq *cq) {
  if (!RingOk(cq)) return kIwErrBadPointer;
  // Head and polarity are copied, so the walk over the entries not yet polled consumes none of
  // them.
  uint32_t index = cq->cq_ring.head;
  uint8_t polarity = cq->polarity;
  // Bounded by one lap: a ring whose every entry is new ends there.
  for (uint32_t seen = 0; seen < cq->cq_ring.size; ++seen) {
    uint8_t *cqe = CqeAt(cq, index);
    uint64_t header = 0, context = 0;
    yolviw_get_wqe_word(cqe, kIwHeaderWord, &header);
    if ((uint8_t)(header >> kIwValidShift) != polarity) break;
    yolviw_get_wqe_word(cqe, 8, &context);
    // The entry stays in its place in the ring; zeroing the context only removes the queue pair's
    // address, so that a later poll cannot follow it. Shared-queue entries hold a slot address
    // there.
    if (context == qp_address) yolviw_put_wqe_word(cqe, 8, 0);
    index = (index + 1) % cq->cq_ring.size;
    if (index == 0) polarity ^= 1;
  }
  return kIwOk;
}
