// The control queue pair (the engine's command channel) and its control
// completion queue: creation through the host context, slot reservation
// with the polarity rule, posting, the waits, and reading completions.
#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "src/zyl.h"

namespace {

constexpr uint32_t kPolls = 1001;
constexpr uint32_t kPollUs = 10;
constexpr uint32_t kMinSqSize = 4, kMaxSqSize = 2048;
constexpr uint32_t kHostCtxFlagMask = 0x1;
constexpr uint32_t kHostCtxSqSizeShift = 8;
constexpr uint32_t kHostCtxByteHiShift = 24;
constexpr uint32_t kCcqMaxElements = 0x40000;
constexpr uint32_t kCcqCeqIdLimit = 256;
constexpr uint64_t kCeqIdMask = 0x7F;
constexpr uint32_t kCeqIdShift = 24;

uint32_t Rd(const yolviw_device *dev, uint32_t offset) { return yolv_rd32(dev->hw, offset); }
void Wr(const yolviw_device *dev, uint32_t offset, uint32_t value) { yolv_wr32(dev->hw, offset, value); }

// Polls the status register until it is (non-)zero: 1001 x 10 us.
bool WaitStatus(const yolviw_device *dev, bool nonzero) {
  // Each round sleeps before it reads, so even an immediate change costs 10 us; a full wait takes
  // about 10 ms.
  uint32_t reg = yolviw_reg(dev, kYolvIwPfCqpStatus, kYolvIwVfCqpStatus);
  for (uint32_t i = 0; i < kPolls; ++i) {
    yolv_usec_delay(kPollUs);
    if ((Rd(dev, reg) != 0) == nonzero) return true;
  }
  return false;
}

bool CcqOk(const yolviw_cq *ccq) {
  return ccq != nullptr && ccq->signature == kIwSigCq && yolviw_device_ok(ccq->dev) && yolviw_cqp_ok(ccq->dev->cqp);
}

uint64_t CeqTerm(const yolviw_cq *cq) {
  return cq->ceq_id_valid ? (uint64_t)(cq->ceq_id & kCeqIdMask) << kCeqIdShift : 0;
}

}  // namespace

// ------------------------------------------------------------ control queue pair
int32_t yolviw_cqp_init(yolviw_cqp *cqp, const yolviw_cqp_init_info *info) {
  static const char kName[] = "yolviw_cqp_init";
  if (cqp == nullptr) {
    yolviw_msg("%s: yolviw_cqp_init: bad cqp ptr", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_cqp_init: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  if (!yolviw_device_ok(info->dev)) {
    yolviw_msg("%s: yolviw_cqp_init: bad info->dev ptr", kName);
    return kIwErrBadPointer;
  }
  uint32_t size = info->sq_size;
  // A power of two has a single bit set, so size & (size - 1) is zero for it; 6 & 5 is 4, so 6 is
  // refused.
  if (size < kMinSqSize || size > kMaxSqSize || (size & (size - 1)) != 0) return kIwErrSize;
  // encoded ends as log2(size) - 1: size 4 gives 1 and 2048 gives 10. This is the form that goes
  // into the host context.
  uint32_t encoded = 0;
  while ((2u << encoded) < size) ++encoded;
  cqp->signature = kIwSigQp;
  cqp->length = (uint32_t)sizeof(*cqp);
  cqp->sq_pa = info->sq_pa;
  cqp->host_ctx_pa = info->host_ctx_pa;
  cqp->dev = info->dev;
  cqp->sq_base = info->sq;
  cqp->host_ctx = info->host_ctx;
  cqp->scratch = info->scratch;
  cqp->sq_size = size;
  cqp->hw_sq_size = encoded;
  cqp->ctx_byte_hi = info->ctx_byte_hi;
  cqp->ctx_flag = info->ctx_flag;
  // Starts at 0 because reserving slot 0 flips it, so the first lap goes out with 1.
  cqp->polarity = 0;
  cqp->sq_ring = {0, 0, size};
  // The device points to this record from now on, and yolviw_ccq_get_cqe_info accepts only
  // completions that name it.
  info->dev->cqp = cqp;
  return kIwOk;
}

int32_t yolviw_cqp_create(yolviw_cqp *cqp, uint16_t *maj_err, uint16_t *min_err) {
  static const char kName[] = "yolviw_cqp_create";
  if (cqp == nullptr || cqp->signature != kIwSigQp || cqp->sq_base == nullptr || cqp->host_ctx == nullptr) {
    yolviw_msg("%s: yolviw_cqp_create: bad cqp ptr", kName);
    return kIwErrBadPointer;
  }
  if (!yolviw_device_ok(cqp->dev)) {
    yolviw_msg("%s: yolviw_cqp_create: bad cqp->dev ptr", kName);
    return kIwErrBadPointer;
  }
  yolviw_device *dev = cqp->dev;
  // A ring of 128 is encoded as 6 and lands as 6 << 8 = 0x600, between the flag in bit 0 and
  // ctx_byte_hi from bit 24 up.
  uint64_t word0 = (uint64_t)(cqp->ctx_flag & kHostCtxFlagMask) | (uint64_t)cqp->hw_sq_size << kHostCtxSqSizeShift |
                   (uint64_t)cqp->ctx_byte_hi << kHostCtxByteHiShift;
  yolviw_put_wqe_word(cqp->host_ctx, 0, word0);
  yolviw_put_wqe_word(cqp->host_ctx, 8, cqp->sq_pa);
  yolviw_put_wqe_word(cqp->host_ctx, 16, dev->fpm_query_buf_pa);
  // The record's own address goes into the context; yolviw_ccq_get_cqe_info later compares the
  // address in a completion entry with the device's control queue pair.
  yolviw_put_wqe_word(cqp->host_ctx, 24, (uint64_t)(uintptr_t)cqp);
  for (uint32_t at = 32; at < 64; at += 8) yolviw_put_wqe_word(cqp->host_ctx, at, 0);
  // The context must be complete in memory before its address is handed over, since the engine
  // reads it from there. Success shows as a nonzero status register.
  Wr(dev, yolviw_reg(dev, kYolvIwPfCqpHostCtxHigh, kYolvIwVfCqpHostCtxHigh), (uint32_t)(cqp->host_ctx_pa >> 32));
  Wr(dev, yolviw_reg(dev, kYolvIwPfCqpHostCtxLow, kYolvIwVfCqpHostCtxLow), (uint32_t)cqp->host_ctx_pa);
  if (WaitStatus(dev, true)) return kIwOk;
  // The codes are read only after a timeout, and either output pointer may be null. 0x00020005
  // gives major 2 and minor 5.
  uint32_t codes = Rd(dev, kYolvIwCqpErrorCodes);
  if (maj_err != nullptr) *maj_err = (uint16_t)(codes >> 16);
  if (min_err != nullptr) *min_err = (uint16_t)codes;
  yolviw_msg("%s: yolviw_cqp_create: cqp create timeout", kName);
  return kIwErrTimeout;
}

int32_t yolviw_cqp_post_sq(yolviw_cqp *cqp) {
  static const char kName[] = "yolviw_cqp_post_sq";
  if (cqp == nullptr || cqp->signature != kIwSigQp || cqp->sq_base == nullptr) {
    yolviw_msg("%s: yolviw_cqp_post_sq: bad cqp ptr", kName);
    return kIwErrBadPointer;
  }
  if (!yolviw_device_ok(cqp->dev)) {
    yolviw_msg("%s: yolviw_cqp_post_sq: bad cqp->dev ptr", kName);
    return kIwErrBadPointer;
  }
  // The head is the index after the last reserved slot, so one doorbell also sends the commands
  // that were prepared earlier with post zero.
  Wr(cqp->dev, yolviw_reg(cqp->dev, kYolvIwPfCqpDoorbell, kYolvIwVfCqpDoorbell), cqp->sq_ring.head);
  return kIwOk;
}

uint8_t *yolviw_cqp_get_next_send_wqe(yolviw_cqp *cqp, uint32_t *wqe_idx) {
  yolviw_ring *ring = &cqp->sq_ring;
  // One slot stays empty so that a full ring differs from an empty one: with size 4, head 3 and
  // tail 0, 3 used plus 1 equals 4 and the ring counts as full. A zero size is caught first,
  // before the remainder is taken.
  if (ring->size == 0 || ring->size == (ring->head + ring->size - ring->tail) % ring->size + 1) {
    yolviw_msg("%s: yolviw_cqp_get_next_send_wqe: ring is full head %x tail %x size %x",
               "yolviw_cqp_get_next_send_wqe", ring->head, ring->tail, ring->size);
    return nullptr;
  }
  uint32_t index = ring->head;
  ring->head = (ring->head + 1) % ring->size;
  // Flips on entering slot 0, before the header is written, so the elements of one lap carry the
  // same valid bit and those left from the lap before carry the other one.
  if (index == 0) cqp->polarity ^= 1;
  *wqe_idx = index;
  return cqp->sq_base + (uint64_t)index * kIwWqeSize;
}

uint8_t *yolviw_cqp_start_wqe(yolviw_cqp *cqp, uint64_t scratch) {
  uint32_t index = 0;
  uint8_t *wqe = yolviw_cqp_get_next_send_wqe(cqp, &index);
  if (wqe == nullptr) return nullptr;
  // The scratch value is kept under the slot's index, where yolviw_ccq_get_cqe_info picks it up so
  // that the caller can tell which request has finished.
  if (cqp->scratch != nullptr) cqp->scratch[index] = scratch;
  // Slots are reused and the commands write only the words they need; without the clearing, values
  // of an older command would go out with the new one.
  for (uint32_t at = 0; at < kIwWqeSize; at += 8) yolviw_put_wqe_word(wqe, at, 0);
  return wqe;
}

int32_t yolviw_cqp_finish_wqe(yolviw_cqp *cqp, uint8_t *wqe, uint8_t opcode, uint64_t header_bits, uint8_t post) {
  // The header goes in last: it carries the valid bit, and once that matches the engine may take
  // the element, so the payload words must already be there. A kIwOk from here means at most that
  // the doorbell was rung, not that the command succeeded.
  uint64_t header = header_bits | (uint64_t)(opcode & kIwOpcodeMask) << kIwOpcodeShift |
                    (uint64_t)cqp->polarity << kIwValidShift;
  yolviw_put_wqe_word(wqe, kIwHeaderWord, header);
  return post ? yolviw_cqp_post_sq(cqp) : kIwOk;
}

int32_t yolviw_cqp_destroy(yolviw_cqp *cqp) {
  if (!yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: yolviw_cqp_destroy: bad cqp ptr", "yolviw_cqp_destroy");
    return kIwErrBadPointer;
  }
  yolviw_device *dev = cqp->dev;
  // Clearing the context address takes the queue pair down, and the status register returning to
  // zero shows that this is finished. Commands still in the ring are not waited for.
  Wr(dev, yolviw_reg(dev, kYolvIwPfCqpHostCtxHigh, kYolvIwVfCqpHostCtxHigh), 0);
  Wr(dev, yolviw_reg(dev, kYolvIwPfCqpHostCtxLow, kYolvIwVfCqpHostCtxLow), 0);
  return WaitStatus(dev, false) ? kIwOk : kIwErrTimeout;
}

int32_t yolviw_cqp_create_done(yolviw_cqp *cqp) {
  if (!yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: yolviw_cqp_create_done: bad cqp ptr", "yolviw_cqp_create_done");
    return kIwErrBadPointer;
  }
  // Writes no register, so it can be called after yolviw_cqp_create has timed out to give the
  // engine another wait of the same length.
  if (WaitStatus(cqp->dev, true)) return kIwOk;
  yolviw_msg("%s: yolviw_cqp_create_done: timeout", "yolviw_cqp_create_done");
  return kIwErrTimeout;
}

int32_t yolviw_cqp_destroy_done(yolviw_cqp *cqp) {
  if (!yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: yolviw_cqp_destroy_done: bad cqp ptr", "yolviw_cqp_destroy_done");
    return kIwErrBadPointer;
  }
  // Waits again for the status to reach zero after a destroy that timed out, without repeating the
  // register writes.
  if (WaitStatus(cqp->dev, false)) return kIwOk;
  yolviw_msg("%s: yolviw_cqp_destroy_done: timeout", "yolviw_cqp_destroy_done");
  return kIwErrTimeout;
}

int32_t yolviw_poll_for_cqp_op_done(yolviw_cqp *cqp, uint8_t opcode, yolviw_ccq_cqe_info *out) {
  static const char kName[] = "yolviw_poll_for_cqp_op_done";
  if (!yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: yolviw_poll_for_cqp_op_done: bad cqp ptr", kName);
    return kIwErrBadPointer;
  }
  yolviw_ccq_cqe_info info = {};
  // Takes whichever completion comes next, so no other command should be outstanding while it
  // waits, or that command's completion is consumed here.
  for (uint32_t attempts = 0;; ++attempts) {
    if (attempts == kPolls) {
      yolviw_msg("%s: yolviw_poll_for_cqp_op_done: timeout", kName);
      return kIwErrTimeout;
    }
    if (yolviw_ccq_get_cqe_info(cqp->dev->ccq, &info) == kIwOk) break;
    yolv_usec_delay(kPollUs);
  }
  int32_t result = kIwOk;
  if (info.error) {
    yolviw_msg("%s: yolviw_poll_for_cqp_op_done: hw returned cqp error", kName);
    result = kIwErrHardware;
  } else if (info.op_code != opcode) {
    yolviw_msg("%s: yolviw_poll_for_cqp_op_done: opcode mismatch for my op code 0x%x, returned opcode %x", kName,
               opcode, info.op_code);
  }
  // Filled on an engine error too, so that the caller can read the error codes, but not on a
  // timeout.
  if (out != nullptr) *out = info;
  return result;
}

// ------------------------------------------------------------ control completion queue
int32_t yolviw_ccq_get_cqe_info(yolviw_cq *ccq, yolviw_ccq_cqe_info *info) {
  static const char kName[] = "yolviw_ccq_get_cqe_info";
  if (!CcqOk(ccq) || info == nullptr) {
    yolviw_msg("%s: yolviw_ccq_get_cqe_info: bad ccq ptr", kName);
    return kIwErrBadPointer;
  }
  uint32_t entry_size = ccq->avoid_mem_cflct ? kIwCqeSize64 : kIwCqeSize32;
  const uint8_t *cqe = (const uint8_t *)(uintptr_t)(ccq->cq_base + (uint64_t)ccq->cq_ring.head * entry_size);
  uint64_t header = 0;
  yolviw_get_wqe_word(cqe, kIwHeaderWord, &header);
  // No failure in itself: the loop in yolviw_poll_for_cqp_op_done just tries again after its
  // delay.
  if ((uint8_t)(header >> kIwValidShift) != ccq->polarity) return kIwErrNoEntry;
  uint64_t context = 0, ret = 0;
  yolviw_get_wqe_word(cqe, 8, &context);
  // The entry names its control queue pair; only the device's own is accepted,
  // so that a corrupt entry is never followed as a pointer.
  yolviw_cqp *cqp = (yolviw_cqp *)(uintptr_t)context;
  if (cqp != ccq->dev->cqp || !yolviw_cqp_ok(cqp)) {
    yolviw_msg("%s: yolviw_ccq_get_cqe_info: bad cqp ptr", kName);
    return kIwErrBadPointer;
  }
  yolviw_get_wqe_word(cqe, 16, &ret);
  *info = {};
  info->error = (uint8_t)((header >> kIwCqeErrorShift) & 1);
  if (info->error) {
    info->maj_err_code = (uint16_t)(header >> 16);
    info->min_err_code = (uint16_t)header;
  }
  uint32_t index = (uint32_t)((header >> kIwCqeWqeIndexShift) & kIwCqeWqeIndexMask);
  // An index outside the ring names no command of ours.
  if (index < cqp->sq_ring.size) {
    if (cqp->scratch != nullptr) info->scratch = cqp->scratch[index];
    uint64_t posted = 0;
    // The opcode is read back from the posted element, not from the entry. The element is still
    // intact, because its slot cannot be reserved again until the send ring's tail moves at the
    // end.
    yolviw_get_wqe_word(cqp->sq_base + (uint64_t)index * kIwWqeSize, kIwHeaderWord, &posted);
    info->op_code = (uint8_t)((posted >> kIwOpcodeShift) & kIwOpcodeMask);
  }
  info->op_ret_val = (uint32_t)ret;
  info->cqp = cqp;
  int32_t result = kIwOk;
  yolviw_ring *ring = &ccq->cq_ring;
  if (ring->size == (ring->head + ring->size - ring->tail) % ring->size + 1) {
    result = kIwErrRingFull;
  } else {
    ring->head = (ring->head + 1) % ring->size;
    if (ring->head == 0) ccq->polarity ^= 1;
  }
  // The tail advances in the same call, so the entry is handed back as soon as it has been read,
  // and the head is then published in the shadow area.
  ring->tail = (ring->tail + 1) % ring->size;
  yolviw_put_wqe_word((void *)(uintptr_t)ccq->shadow_area, 0, ring->head);
  // One completion frees one slot of the send ring. Commands that watched the tail register are
  // released in PostAndPollTail instead, and a slot must be released by only one of the two.
  cqp->sq_ring.tail = (cqp->sq_ring.tail + 1) % cqp->sq_ring.size;
  return result;
}

int32_t yolviw_ccq_init(yolviw_cq *ccq, const yolviw_ccq_init_info *info) {
  static const char kName[] = "yolviw_ccq_init";
  if (ccq == nullptr) {
    yolviw_msg("%s: yolviw_ccq_init: bad cq ptr", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_ccq_init: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  if (info->cq_base == nullptr) {
    yolviw_msg("%s: yolviw_ccq_init: bad info->cq_base ptr", kName);
    return kIwErrBadPointer;
  }
  if (!yolviw_device_ok(info->dev)) {
    yolviw_msg("%s: yolviw_ccq_init: bad info->dev ptr", kName);
    return kIwErrBadPointer;
  }
  if (info->num_elem == 0 || info->num_elem >= kCcqMaxElements) {
    yolviw_msg("%s: yolviw_ccq_init: invalid num_elem 0x%x", kName, info->num_elem);
    return kIwErrSize;
  }
  if (!yolviw_ceq_id_ok(info->ceq_id)) {
    yolviw_msg("%s: yolviw_ccq_init: invalid ceq_id 0x%x", kName, info->ceq_id);
    return kIwErrCeqId;
  }
  if (info->virtual_map && info->first_pm_pbl_idx >= yolviw_pble_count(info->dev)) {
    yolviw_msg("%s: yolviw_ccq_init: Invalid first_pm_pbl_idx 0x%x", kName, info->first_pm_pbl_idx);
    return kIwErrPblIndex;
  }
  ccq->signature = kIwSigCq;
  ccq->cq_base = (uint64_t)(uintptr_t)info->cq_base;
  // No doorbell address is kept, since yolviw_ccq_arm goes through an adapter register.
  ccq->cq_doorbell = 0;
  ccq->shadow_area = (uint64_t)(uintptr_t)info->shadow_area;
  ccq->cq_id = 0;
  ccq->cq_size = info->num_elem;
  ccq->cq_ring = {0, 0, info->num_elem};
  ccq->polarity = 1;
  ccq->avoid_mem_cflct = info->avoid_mem_cflct;
  ccq->cq_pa = info->cq_pa;
  ccq->shadow_area_pa = info->shadow_area_pa;
  ccq->dev = info->dev;
  ccq->ceq_id = info->ceq_id;
  ccq->word2_param = info->word2_param;
  ccq->flag_48 = info->flag_48;
  ccq->virtual_map = info->virtual_map;
  ccq->pbl_chunk_size = info->pbl_chunk_size;
  ccq->ceq_id_valid = info->ceq_id_valid;
  ccq->flag_60 = info->flag_60;
  ccq->word7_value = info->word7_value;
  ccq->first_pm_pbl_idx = info->first_pm_pbl_idx;
  info->dev->ccq = ccq;
  return kIwOk;
}

namespace {
// The create or destroy element of a completion queue (shared by the
// control completion queue and the ordinary ones).
constexpr uint32_t kHdrPblModeShift = 44, kHdrCheckShift = 46, kHdrPblShift = 47, kHdrFlag48Shift = 48,
                   kHdrCeqValidShift = 49, kHdrFlag60Shift = 60, kHdrLargeCqeShift = 61;
}  // namespace

// Ids up to 256 pass, valid or not; the header keeps their low 7 bits.
bool yolviw_ceq_id_ok(uint32_t ceq_id) { return ceq_id <= kCcqCeqIdLimit; }

// Id 0x20 with a valid ceq_id of 5 gives 0x05000020 in the low half plus bit 49; without
// ceq_id_valid that field stays zero. create adds the page-list bits 44, 45 and 47 and the
// overflow check in bit 46. Bit 43 is left free for the resize flag of yolviw_cq_modify.
uint64_t yolviw_cq_header_bits(const yolviw_cq *cq, bool create, uint8_t check_overflow) {
  uint64_t bits = (uint64_t)cq->cq_id | CeqTerm(cq) | (uint64_t)(cq->flag_48 ? 1 : 0) << kHdrFlag48Shift |
                  (uint64_t)(cq->ceq_id_valid ? 1 : 0) << kHdrCeqValidShift |
                  (uint64_t)(cq->flag_60 ? 1 : 0) << kHdrFlag60Shift |
                  (uint64_t)(cq->avoid_mem_cflct ? 1 : 0) << kHdrLargeCqeShift;
  if (create)
    bits |= (uint64_t)(cq->pbl_chunk_size & 3) << kHdrPblModeShift |
            (uint64_t)(check_overflow ? 1 : 0) << kHdrCheckShift | (uint64_t)(cq->virtual_map ? 1 : 0) << kHdrPblShift;
  return bits;
}

int32_t yolviw_ccq_create(yolviw_cq *ccq, uint64_t scratch, uint8_t check_overflow, uint8_t post) {
  static const char kName[] = "yolviw_ccq_create";
  if (!CcqOk(ccq)) {
    yolviw_msg("%s: yolviw_ccq_create: bad ccq ptr", kName);
    return kIwErrBadPointer;
  }
  yolviw_cqp *cqp = ccq->dev->cqp;
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_ccq_create: cqp sq ring full", kName);
    return kIwErrRingFull;
  }
  yolviw_put_wqe_word(wqe, 0, ccq->cq_size);
  yolviw_put_wqe_word(wqe, 8, (uint64_t)(uintptr_t)ccq >> 1);
  yolviw_put_wqe_word(wqe, 16, ccq->word2_param & kIwCqWord2Mask);
  yolviw_put_wqe_word(wqe, 32, ccq->virtual_map ? 0 : ccq->cq_pa);
  yolviw_put_wqe_word(wqe, 40, ccq->shadow_area_pa);
  yolviw_put_wqe_word(wqe, 48, ccq->virtual_map ? ccq->first_pm_pbl_idx : 0);
  yolviw_put_wqe_word(wqe, 56, ccq->word7_value);
  int32_t status = yolviw_cqp_finish_wqe(cqp, wqe, kIwOpCreateCq, yolviw_cq_header_bits(ccq, true, check_overflow),
                                         post);
  // The wait reads the device's control completion queue, the one being created, so success also
  // shows that entries reach it. With post zero the caller posts later and calls
  // yolviw_ccq_create_done itself.
  if (!post || status != kIwOk) return status;
  return yolviw_ccq_create_done(ccq);
}

int32_t yolviw_ccq_destroy(yolviw_cq *ccq, uint64_t scratch, uint8_t post) {
  static const char kName[] = "yolviw_ccq_destroy";
  if (!CcqOk(ccq)) {
    yolviw_msg("%s: yolviw_ccq_destroy: bad ccq ptr", kName);
    return kIwErrBadPointer;
  }
  yolviw_cqp *cqp = ccq->dev->cqp;
  uint8_t *wqe = yolviw_cqp_start_wqe(cqp, scratch);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_ccq_destroy: cqp sq ring full", kName);
    return kIwErrRingFull;
  }
  // The remaining ring and page-list words stay zero, and passing create as false drops their
  // header bits too. Unlike create, this does not wait for the completion, even with post set.
  yolviw_put_wqe_word(wqe, 0, ccq->cq_size);
  yolviw_put_wqe_word(wqe, 8, (uint64_t)(uintptr_t)ccq >> 1);
  yolviw_put_wqe_word(wqe, 40, ccq->shadow_area_pa);
  return yolviw_cqp_finish_wqe(cqp, wqe, kIwOpDestroyCq, yolviw_cq_header_bits(ccq, false, 0), post);
}

int32_t yolviw_ccq_create_done(yolviw_cq *ccq) {
  if (!CcqOk(ccq)) {
    yolviw_msg("%s: yolviw_ccq_create_done: bad ccq ptr", "yolviw_ccq_create_done");
    return kIwErrBadPointer;
  }
  return yolviw_poll_for_cqp_op_done(ccq->dev->cqp, kIwOpCreateCq, nullptr);
}

// Accepts any pointer, null included, since it is not looked at.
int32_t yolviw_ccq_null_op(yolviw_cq *) { return kIwOk; }

// Makes no checks of its own: the queue must be initialised, with its shadow area and dev->hw set.
// The sticky bit is kept as found, while the two-bit sequence advances and wraps from 3 to 0.
int32_t yolviw_ccq_arm(yolviw_cq *ccq) {
  uint64_t arm = 0;
  yolviw_get_wqe_word((const void *)(uintptr_t)ccq->shadow_area, kIwShadowArmWord, &arm);
  uint64_t sequence = (((arm >> kIwArmSeqShift) & 3) + 1) & 3;
  arm = (arm & (kIwArmKeepMask | kIwArmSticky)) | kIwArmBit | sequence << kIwArmSeqShift;
  yolviw_put_wqe_word((void *)(uintptr_t)ccq->shadow_area, kIwShadowArmWord, arm);
  // The register write comes after the shadow word so that the new arm state is in place when the
  // engine is notified. The caller gets the status of this write, not a kIw code.
  ZYL_STATUS status =
      ZylWriteMacRegister32(ccq->dev->hw->adapter, yolviw_reg(ccq->dev, kYolvIwPfCcqArm, kYolvIwVfCcqArm), ccq->cq_id);
  return (int32_t)status;
}
