// The control side of a queue pair: its record, and the control-queue
// commands that create, change, flush, upload, suspend and remove it in
// the engine. A created pair is tracked by the device so that addresses
// the hardware hands back may name it; its destruction untracks it.
#include "adapters/fortygig/rdma/yolviw_qp.h"

namespace {

// Accepted ids are 1 to 0x3FFFF, which is 18 bits; yolviw_qp_create refuses 0 and 0x40000.
constexpr uint32_t kQpIdLimit = 0x40000;
constexpr uint8_t kQpTypeRc = 1;
// The next_state value for which yolviw_qp_modify also fills in the termination bits.
constexpr uint8_t kTerminateState = 5;
// Byte offsets into an element: word n lies at 8 * n.
constexpr uint32_t kWord1 = 8, kWord2 = 16, kWord5 = 40;

// Only the lowest bit of the flag counts: Bit(1, 43) sets bit 43, Bit(2, 43) gives 0. The cast
// comes before the shift because most positions used lie beyond an int's 32 bits.
uint64_t Bit(uint8_t flag, int at) { return (uint64_t)(flag & 1) << at; }

int32_t BadQp(const char *name) {
  yolviw_msg("%s: %s: bad qp ptr\n", name, name);
  return kIwErrBadPointer;
}

// Reserves the pair's next control element, or says the ring is full.
uint8_t *Start(yolviw_cqp *cqp, uint64_t scratch, const char *name) {
  // A null result is logged here, so callers merely turn it into kIwErrRingFull.
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) yolviw_msg("%s: %s: cqp sq ring full\n", name, name);
  return wqe;
}

// Words 2 and 5 of create, modify and destroy.
void PutAddresses(uint8_t *wqe, const yolviw_qp *qp) {
  yolviw_put_wqe_word(wqe, kWord2, qp->hw_host_ctx_pa);
  yolviw_put_wqe_word(wqe, kWord5, qp->shadow_area_pa);
}

// Two bits, 48 and 49. yolviw_qp_init sets type 1, which gives 1 << 48.
uint64_t TypeBits(const yolviw_qp *qp) { return (uint64_t)(qp->qp_type & 3) << 48; }

}  // namespace

// Counts how often units / 4 can be halved before reaching 1. For 128 units: 32, 16, 8, 4, 2 make
// five steps, so the result is 5. Sizes that are not a power of two round down (24 gives 2, as 16
// does), and anything below 8 gives 0.
uint8_t yolviw_qp_encoded_size(uint32_t units) {
  uint8_t count = 0;
  for (uint32_t v = units / 4; v > 1; v /= 2) ++count;
  return count;
}

// Fills the record only; nothing reaches the engine until yolviw_qp_create. Pointers are checked
// before the first write, but later failures (ring layout, table index) return with the record
// partly filled, so a pair whose init failed must not be used. info is not const because the
// doorbell address is written into it.
int32_t yolviw_qp_init(yolviw_qp *qp, yolviw_qp_init_info *info) {
  static const char kName[] = "yolviw_qp_init";
  if (qp == nullptr) return BadQp(kName);
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_qp_init: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->pd == nullptr) {
    yolviw_msg("%s: yolviw_qp_init: bad info->pd ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolviw_device *dev = info->pd->dev;
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_qp_init: bad info->pd->dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  // The shared queue is looked at only when it will be used. It must already have passed
  // yolviw_srq_init, since that is what gives it a protection domain.
  if (info->uses_srq) {
    const yolviw_srq *srq = info->srq;
    if (srq == nullptr || srq->signature != kIwSigSrq || srq->srq_base == 0 || srq->pd == nullptr ||
        srq->pd->signature != kIwSigPd || !yolviw_device_ok(srq->pd->dev)) {
      yolviw_msg("%s: yolviw_qp_init: bad srq ptr\n", kName);
      return kIwErrBadPointer;
    }
  }
  qp->sq_pa = info->sq_pa;
  qp->rq_pa = info->rq_pa;
  qp->hw_host_ctx_pa = info->host_ctx_pa;
  qp->shadow_area_pa = info->shadow_area_pa;
  qp->fourth_pa = info->fourth_pa;
  qp->pd = info->pd;
  qp->hw_host_ctx = info->host_ctx;
  qp->back_qp = info->back_qp;
  uint64_t base = dev->hw != nullptr ? (uint64_t)(uintptr_t)dev->hw->regs : 0;
  // Each virtual function has its own doorbell 16 bytes after the previous one: vf_index 3 adds
  // 48.
  uint64_t doorbell = dev->is_pf ? kYolvIwPfQpDoorbell : kYolvIwVfQpDoorbell + 16ull * dev->vf_index;
  // With no mapped registers the address stays 0 instead of becoming a bare offset that looks like
  // a pointer.
  info->qp_uk_init_info.wqe_alloc_reg = base == 0 ? 0 : base + doorbell;
  // The rings are laid out by whether receives come from a shared queue,
  // so that is settled before they are.
  qp->use_srq = info->uses_srq;
  int32_t status = yolviw_qp_uk_init(qp, &info->qp_uk_init_info);
  if (status != kIwOk) {
    yolviw_msg("%s: yolviw_qp_init:yolviw_qp_uk_init failed status 0x%x\n", kName, (uint32_t)status);
    return status;
  }
  qp->pbl_mapped = info->pbl_mapped;
  // When pbl_mapped is set, sq_pa and rq_pa hold table indexes rather than addresses, and each
  // must lie below the device's entry count: with 512 entries, 511 passes and 512 fails.
  if (qp->pbl_mapped) {
    uint32_t count = yolviw_pble_count(dev);
    if (qp->sq_pa >= count) {
      yolviw_msg("%s: yolviw_qp_init: Invalid sq first_pm_pbl_idx 0x%llx\n", kName, (unsigned long long)qp->sq_pa);
      return kIwErrPblIndex;
    }
    if (qp->rq_pa >= count) {
      yolviw_msg("%s: yolviw_qp_init: Invalid rq first_pm_pbl_idx 0x%llx\n", kName, (unsigned long long)qp->rq_pa);
      return kIwErrPblIndex;
    }
  }
  qp->qp_type = kQpTypeRc;
  // The send ring's size is already in 32-byte units, so it is encoded without scaling.
  qp->hw_sq_size = yolviw_qp_encoded_size(qp->sq_ring.size);
  if (!info->uses_srq) {
    qp->srq = nullptr;
    uint32_t wqe_size = 0;
    status = yolviw_fragcnt_to_wqesize(qp->max_rq_frag_cnt, &wqe_size);
    if (status != kIwOk) return status;
    // Receive elements are converted to 32-byte units first. With 128 elements of 64 bytes that is
    // 128 * 64 / 32 = 256 units, encoded as 6.
    qp->hw_rq_size = yolviw_qp_encoded_size(qp->rq_size * wqe_size / 32);
  } else {
    qp->srq = info->srq;
    // A pair fed by a shared queue has no receive ring of its own, and yolviw_qp_setctx then
    // writes 0 as its size.
    qp->hw_rq_size = 0;
  }
  qp->ctx_value_e = info->ctx_value_e;
  qp->ctx_f1 = info->f1;
  qp->ctx_f2 = info->f2;
  qp->ctx_f3 = info->f3;
  qp->ctx_f4 = info->f4;
  // Copied from the device so that yolviw_qp_setctx can build the context from the pair's record
  // alone.
  qp->dev_value_a = dev->qp_value_a;
  qp->dev_value_b = dev->qp_value_b;
  return kIwOk;
}

int32_t yolviw_qp_create(yolviw_qp *qp, const yolviw_qp_create_info *info, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_qp_create";
  if (!yolviw_qp_chain_ok(qp)) return BadQp(kName);
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_qp_create: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (qp->qp_id == 0 || qp->qp_id >= kQpIdLimit) {
    yolviw_msg("%s: yolviw_qp_create: invalid qp id 0x%x\n", kName, qp->qp_id);
    return kIwErrQpId;
  }
  yolviw_cqp *cqp = qp->pd->dev->cqp;
  // Reserved only after the arguments have passed, so a refused call takes no place in the control
  // ring.
  uint8_t *wqe = Start(cqp, scratch, kName);
  if (wqe == nullptr) return kIwErrRingFull;
  PutAddresses(wqe, qp);
  uint64_t header = qp->qp_id | (uint64_t)(info->c1 != 0 ? 1 : 0) << 42 | Bit(info->c2, 43) |
                    Bit(qp->pbl_mapped, 45) | Bit(info->c3, 47) | TypeBits(qp) | Bit(info->c4, 53) |
                    Bit(info->c5, 59) | (uint64_t)(info->c0 & 7) << 60;
  // Done once an element is in hand: a create that finds the ring full leaves the device's list as
  // it was.
  yolviw_track_qp(qp->pd->dev, qp);
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpCreateQp, header, post);
}

int32_t yolviw_qp_modify(yolviw_qp *qp, const yolviw_qp_modify_info *info, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_qp_modify";
  if (!yolviw_qp_chain_ok(qp)) return BadQp(kName);
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_qp_modify: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolviw_cqp *cqp = qp->pd->dev->cqp;
  uint8_t *wqe = Start(cqp, scratch, kName);
  if (wqe == nullptr) return kIwErrRingFull;
  // Masked before the comparison below, so 13 becomes 5 and is treated as the terminate state too.
  // The three bits fill header bits 60 to 62.
  uint8_t next_state = info->next_state & 7;
  uint64_t term = 0;
  // The termination value comes from M9 and M8 only; M6 and M7 keep their
  // own bits (58 and 55), so they never add to it.
  if (next_state == kTerminateState) term = (info->m9 ? 1 : 0) + (info->m8 ? 2 : 0);
  yolviw_put_wqe_word(
      wqe, kWord1, (uint64_t)(info->value_m & kIwModifyMMask) << 32 | (uint64_t)(info->value_n & kIwModifyNMask) << 48);
  PutAddresses(wqe, qp);
  uint64_t header = qp->qp_id | Bit(info->m1, 42) | Bit(info->m2, 43) | Bit(info->m10, 44) |
                    Bit(qp->pbl_mapped, 45) | Bit(info->m3, 47) | TypeBits(qp) | Bit(info->m11, 52) |
                    Bit(info->m4, 53) | Bit(info->m7, 55) | term << 56 | Bit(info->m6, 58) | Bit(info->m5, 59) |
                    (uint64_t)next_state << 60;
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpModifyQp, header, post);
}

int32_t yolviw_qp_destroy(yolviw_qp *qp, uint64_t scratch, uint8_t first_flag, uint8_t second_flag, uint8_t post) {
  static const char kName[] = "yolviw_qp_destroy";
  if (!yolviw_qp_chain_ok(qp)) return BadQp(kName);
  yolviw_cqp *cqp = qp->pd->dev->cqp;
  uint8_t *wqe = Start(cqp, scratch, kName);
  if (wqe == nullptr) return kIwErrRingFull;
  PutAddresses(wqe, qp);
  // The pair stays tracked if the ring was full, so the destroy can be retried with the record
  // still known to the device.
  yolviw_untrack_qp(qp->pd->dev, qp);
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpDestroyQp,
                               qp->qp_id | TypeBits(qp) | Bit(second_flag, 54) | Bit(first_flag, 55), post);
}

int32_t yolviw_qp_flush_wqes(yolviw_qp *qp, const yolviw_qp_flush_info *info, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_qp_flush_wqes";
  if (!yolviw_qp_chain_ok(qp)) return BadQp(kName);
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_qp_flush_wqes: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // Each queue is flushed once: a request already issued is dropped.
  bool issue61 = info->flush61 && !qp->flush61_done;
  bool issue62 = info->flush62 && !qp->flush62_done;
  // Nothing left to issue counts as success and uses no control element.
  if (!issue61 && !issue62) return kIwOk;
  yolviw_cqp *cqp = qp->pd->dev->cqp;
  uint8_t *wqe = Start(cqp, scratch, kName);
  // A flush the ring had no room for is not done yet: the retry sends it.
  if (wqe == nullptr) return kIwErrRingFull;
  // Example: after a call with flush61 alone, a call asking for both issues only flush62, so the
  // header carries bit 62 without 61 and only code_c can go into the codes word.
  if (info->flush61) qp->flush61_done = 1;
  if (info->flush62) qp->flush62_done = 1;
  if (info->word1_valid)
    yolviw_put_wqe_word(wqe, kWord1, info->value_d | (uint64_t)(info->value_e & kIwFlushEMask) << 16);
  uint64_t codes = 0;
  if (info->user_codes) {
    if (issue62) codes |= info->code_c;
    // code_a 1 and code_b 2 give 0x0002000100000000; the low 32 bits are left for code_c.
    if (issue61) codes |= (uint64_t)info->code_a << 32 | (uint64_t)info->code_b << 48;
  }
  // Written even when zero, so a flush without user codes sends a zero word here.
  yolviw_put_wqe_word(wqe, kWord2, codes);
  uint64_t header = qp->qp_id | Bit(info->word1_valid, 59) | Bit(info->user_codes, 60) |
                    (uint64_t)(issue61 ? 1 : 0) << 61 | (uint64_t)(issue62 ? 1 : 0) << 62;
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpFlushWqes, header, post);
}

int32_t yolviw_qp_upload_context(yolviw_device *dev, const yolviw_qp_upload_info *info, uint64_t scratch,
                                 uint8_t post) {
  static const char kName[] = "yolviw_qp_upload_context";
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_device_init: bad dev ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_qp_upload_context: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // A device whose control queue pair is not up cannot take a command.
  if (!yolviw_cqp_ok(dev->cqp)) {
    yolviw_msg("%s: yolviw_qp_upload_context: bad cqp ptr\n", kName);
    return kIwErrBadPointer;
  }
  uint8_t *wqe = Start(dev->cqp, scratch, kName);
  if (wqe == nullptr) return kIwErrRingFull;
  yolviw_put_wqe_word(wqe, kWord2, info->buf_pa);
  // The id and type come straight from the caller, so both are masked to keep them out of
  // neighbouring header fields.
  uint64_t header = (info->qp_id & kIwQpIdMask) | (uint64_t)(info->qp_type & kIwUploadQpTypeMask) << 48 |
                    Bit(info->flag61, 61) | Bit(info->flag62, 62);
  return yolviw_cqp_finish_wqe(dev->cqp, wqe, kIwOpUploadContext, header, post);
}

namespace {
// The two commands differ only in opcode and word 2. They act on a pair by number, with no record
// to check, so the caller answers for qp_id; bits beyond the mask are dropped.
int32_t SuspendOrResume(yolviw_cqp *cqp, uint64_t scratch, uint32_t qp_id, uint64_t word2, uint8_t opcode,
                        uint8_t post, const char *name) {
  if (!yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: %s: bad cqp ptr\n", name, name);
    return kIwErrBadPointer;
  }
  uint8_t *wqe = Start(cqp, scratch, name);
  if (wqe == nullptr) return kIwErrRingFull;
  yolviw_put_wqe_word(wqe, kWord2, word2);
  return yolviw_cqp_finish_wqe(cqp, wqe, opcode, qp_id & kIwQpIdMask, post);
}
}  // namespace

int32_t yolviw_suspend_qp(yolviw_cqp *cqp, uint64_t scratch, uint32_t qp_id, uint8_t post) {
  return SuspendOrResume(cqp, scratch, qp_id, 0, kIwOpSuspendQp, post, "yolviw_suspend_qp");
}

// value is 16 bits wide and goes into word 2, where a suspend sends 0.
int32_t yolviw_resume_qp(yolviw_cqp *cqp, uint64_t scratch, uint32_t qp_id, uint16_t value, uint8_t post) {
  return SuspendOrResume(cqp, scratch, qp_id, value, kIwOpResumeQp, post, "yolviw_resume_qp");
}
