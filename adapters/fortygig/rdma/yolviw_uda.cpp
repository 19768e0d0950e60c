// Unreliable-datagram queue pairs: an ordinary queue pair of type 2 with a
// block of datagram parameters, its own context layout, and send elements
// that carry the per-datagram addressing in word 2.
#include <string.h>

#include "adapters/fortygig/rdma/yolviw_qp.h"

namespace {

constexpr uint8_t kQpTypeUd = 2;
constexpr uint32_t kUnit = 32;
constexpr uint32_t kWord2 = 16;
constexpr uint32_t kMaxInline = 112;
constexpr uint32_t kMaxPush = 96;

// Masks before shifting, so an oversized value loses its high bits instead of spilling into
// neighbouring fields. For example, F(0x13, 0xF, 24) keeps 3 and gives 0x3000000. The 64-bit
// parameter also lets 8- and 16-bit fields be shifted past bit 31.
uint64_t F(uint64_t v, uint64_t mask, int at) { return (v & mask) << at; }
// Takes a 64-bit word index, not a byte offset: word 22 lands at byte 176.
void Put(uint8_t *ctx, uint32_t word, uint64_t value) { yolviw_put_wqe_word(ctx, 8 * word, value); }

// One constant table serves all datagram pairs; yolviw_uda_uk_init stores its address in the pair.
const yolviw_uda_wr_op_table kUdaWrOps = {
    .uda_send = yolviw_uda_send,
    .uda_imm_send = yolviw_uda_imm_send,
    .uda_imm_send_push = yolviw_uda_imm_send_push,
    .uda_post_recv = yolviw_uda_post_recv,
};

// The addressing bits every datagram element carries in word 2.
uint64_t AddressBits(const yolviw_uda_post_info *i) {
  // Bits 23-0 and 40-32 stay clear here. yolviw_uda_send ORs u5, u4 and u3 into them, while the
  // inline forms send them as zero.
  return F(i->u17, kIwUdaU17Mask, 24) | F(i->u16, kIwUdaU16Mask, 28) | F(i->u15, kIwUdaU15Mask, 30) |
         F(i->u14, kIwUdaU14Mask, 48) | F(i->u13, kIwUdaU13Mask, 56);
}

// Header bits shared by the datagram send forms.
uint64_t HeaderBits(const yolviw_qp *qp, const yolviw_uda_post_info *i) {
  // Bits 40-38 and 54-48 are left for the caller, which adds its fragment count or inline length.
  // The valid bit takes the ring's current polarity, so both senders build the header after
  // claiming their element.
  return F(i->u1, kIwUdaU1Mask, 32) | F(i->u19, 1, 41) | F(i->u8, kIwUdaU8Mask, 42) | F(i->u18, 1, 44) |
         F(i->u7, 1, 45) | F(i->u6, 1, 46) | F(i->u2, 1, 61) | F(i->u9, 1, 62) |
         (uint64_t)qp->swqe_polarity << kIwValidShift;
}

// Null data is accepted only with a count of zero. The caller's name in arg is printed first and
// the operation name second.
int32_t CheckSend(const yolviw_qp *qp, const yolviw_uda_post_info *info, const char *name, const char *arg) {
  if (qp == nullptr || qp->signature != kIwSigQp) {
    yolviw_msg("%s: %s: bad qp ptr\n", arg, name);
    return kIwErrBadPointer;
  }
  if (info == nullptr || (info->count > 0 && info->data == nullptr)) {
    yolviw_msg("%s: %s: bad info ptr\n", arg, name);
    return kIwErrBadPointer;
  }
  return kIwOk;
}

// The inline forms: push set and at most 96 bytes also fills the push
// buffer and rings the push doorbell instead of the post doorbell.
int32_t InlineSend(yolviw_qp *qp, const yolviw_uda_post_info *info, bool push, uint8_t post, const char *arg) {
  // Both inline entry points share this operation name in messages; arg tells them apart.
  static const char kOp[] = "yolviw_uda_imm_send";
  int32_t status = CheckSend(qp, info, kOp, arg);
  if (status != kIwOk) return status;
  // For the inline forms count is a length in bytes, not a number of fragments. It is checked
  // before an element is claimed, so a rejected request leaves the ring as it was.
  if (info->count > kMaxInline) {
    yolviw_msg("%s: yolviw_uda_imm_send: invalid imm data size 0x%x\n", arg, info->count);
    return kIwErrInline;
  }
  uint32_t size = 0, index = 0;
  status = yolviw_imm_data_size_to_wqesize(info->count, &size);
  if (status != kIwOk) return status;
  uint8_t *wqe = yolviw_qp_next_sq_wqe(qp, &index, size);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_uda_imm_send: sq is full\n", arg);
    return kIwErrQueueFull;
  }
  // A QP without a push buffer has nowhere to push to: it posts instead.
  bool pushed = push && info->count <= kMaxPush && qp->push_wqe != 0;
  // The request id is stored under the claimed element's index; a pair set up without the array
  // skips this.
  if (qp->sq_wrid_array != nullptr) qp->sq_wrid_array[index] = info->wr_id;
  const uint8_t *data = (const uint8_t *)info->data;
  uint64_t word2 = AddressBits(info);
  // The length goes into two places: a count of 100 (0x64) puts 6 in bits 40-38 and 0x64 in bits
  // 54-48.
  uint64_t header =
      HeaderBits(qp, info) | F(info->count >> kIwInlineLengthHighShift, kIwInlineLengthHighMask, kIwFragCountShift) |
      F(info->count, kIwInlineLengthMask, kIwInlineLengthShift) | kIwHeaderInline | (push ? kIwHeaderPushed : 0);
  yolviw_put_inline(wqe, data, info->count);
  yolviw_put_wqe_word(wqe, kWord2, word2);
  // The header goes in after the data and word 2 because it carries the valid bit; written
  // earlier, it could mark a half-filled element as ready.
  yolviw_put_wqe_word(wqe, kIwHeaderWord, header);
  // A 100-byte request with push set exceeds the 96-byte push limit, so it ends here and post
  // decides whether the doorbell rings. A pushed send ignores post and rings the push doorbell.
  if (!pushed) return post ? yolviw_qp_post_doorbell(qp) : kIwOk;
  uint8_t *buf = (uint8_t *)(uintptr_t)qp->push_wqe;
  yolviw_put_wqe_word(buf, 0, index);
  yolviw_put_inline(buf, data, info->count);
  yolviw_put_wqe_word(buf, kWord2, word2);
  yolviw_put_wqe_word(buf, kIwHeaderWord, header);
  return yolviw_qp_push_doorbell(qp);
}

// The command wrappers reach the queue-pair table of the pair's device.
const yolviw_qp_op_table *Ops(const yolviw_qp *qp, const char *name, const char *arg) {
  // Each link from pair to domain to device is tested before it is followed, with its own message
  // on failure.
  if (qp == nullptr) {
    yolviw_msg("%s: %s: bad qp ptr\n", arg, name);
    return nullptr;
  }
  if (qp->pd == nullptr) {
    yolviw_msg("%s: %s: bad info->pd ptr\n", arg, name);
    return nullptr;
  }
  if (qp->pd->dev == nullptr) {
    yolviw_msg("%s: %s: bad info dev ptr\n", arg, name);
    return nullptr;
  }
  // A missing table is reported here and then returned as null, so callers need only one test for
  // every failure.
  if (qp->pd->dev->qp_ops == nullptr) yolviw_msg("%s: %s: bad dev ops ptr\n", arg, name);
  return qp->pd->dev->qp_ops;
}

}  // namespace

// Does not check the pair itself; yolviw_uda_qp_init has done so before calling it through the
// device's table.
int32_t yolviw_uda_uk_init(yolviw_qp *qp) {
  qp->uda_ops = &kUdaWrOps;
  return kIwOk;
}

// The generic init must come first, since the datagram fields are added to the record it prepares.
// A failure there returns before the type, parameters or address are touched. The mac argument
// must point to at least six readable bytes.
int32_t yolviw_uda_qp_init(yolviw_qp *qp, yolviw_uda_qp_init_info *info, const uint8_t *mac) {
  static const char kName[] = "yolviw_uda_qp_init";
  if (qp == nullptr) {
    yolviw_msg("%s: yolviw_uda_qp_init: bad qp ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr || mac == nullptr || info->qp_info.pd == nullptr || info->qp_info.pd->dev == nullptr) {
    yolviw_msg("%s: yolviw_uda_qp_init: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  yolviw_device *dev = info->qp_info.pd->dev;
  if (dev->qp_ops == nullptr || dev->qp_ops->qp_init == nullptr) {
    yolviw_msg("%s: yolviw_uda_qp_init: bad dev ops ptr\n", kName);
    return kIwErrBadPointer;
  }
  // The generic init fills the doorbell address into the caller's embedded
  // info, so the copy the record keeps carries it too.
  int32_t status = dev->qp_ops->qp_init(qp, &info->qp_info);
  if (status != kIwOk) return status;
  qp->qp_type = kQpTypeUd;
  // This is a shallow copy: pointers inside the info still refer to the caller's objects.
  qp->uda_info = *info;
  // The caller's d13 is replaced by the record's own address, which yolviw_uda_qp_setctx writes
  // into context word 21. The record must therefore stay at this address while that context is in
  // use.
  qp->uda_info.uda.d13 = (uint64_t)(uintptr_t)qp;
  memcpy(qp->uda_mac, mac, sizeof qp->uda_mac);
  if (dev->queue_init_ops == nullptr || dev->queue_init_ops->uda_uk_init == nullptr) {
    yolviw_msg("%s: yolviw_uda_qp_init: bad dev_uk ops_uk  ptr\n", kName);
    return kIwErrBadPointer;
  }
  status = dev->queue_init_ops->uda_uk_init(qp);
  if (status != kIwOk) yolviw_msg("%s: yolviw_uda_qp_init uda_qp_uk_init err %d\n", kName, status);
  return status;
}

// Relies on yolviw_uda_qp_init having filled the pair and its uda_info. The buffer is not cleared
// first, so words not written below keep their earlier contents.
int32_t yolviw_uda_qp_setctx(yolviw_qp *qp) {
  static const char kName[] = "yolviw_uda_qp_setctx";
  if (qp == nullptr) {
    yolviw_msg("%s: yolviw_uda_qp_setctx: bad qp ptr\n", kName);
    return kIwErrBadPointer;
  }
  uint8_t *ctx = qp->hw_host_ctx;
  if (ctx == nullptr) {
    yolviw_msg("%s: yolviw_uda_qp_setctx: bad qp_ctx ptr\n", kName);
    return kIwErrBadPointer;
  }
  const yolviw_uda_block &d = qp->uda_info.uda;
  // A pair without a protection domain is given id 0 rather than refused.
  uint16_t pd_id = qp->pd != nullptr ? qp->pd->pd_id : 0;
  Put(ctx, 1, qp->sq_pa);
  Put(ctx, 2, qp->rq_pa);
  Put(ctx, 9, d.d7);
  Put(ctx, 10, d.d4);
  Put(ctx, 6, F(d.d14, kIwUdaCtxD14Mask, 16));
  Put(ctx, 21, d.d13);
  Put(ctx, 17, F(d.d15, 0xFFFF, 0) | F(d.d16, 0xFFFF, 32));
  // ctx_value_e needs no mask: it is 16 bits wide and so ends just below the field at bit 16.
  Put(ctx, 22, qp->ctx_value_e | F(qp->dev_value_a, kIwCtxDevValueAMask, 16));
  Put(ctx, 0,
      F(d.d19, 1, 6) | F(qp->rq_wqe_size, kIwCtxRqShiftMask, 8) | F(qp->ctx_f3, 1, 28) | F(qp->ctx_f4, 1, 29) |
          F(qp->ctx_f2, 1, 30) | F(qp->ctx_f1, 1, 31) | F(d.d17, kIwUdaCtxD17Mask, 32) | F(d.d18, 1, 47));
  // The sizes are the encoded four-bit values, not element counts: a receive code of 5 and a send
  // code of 6 give 0x6500.
  Put(ctx, 3,
      F(qp->hw_rq_size, kIwCtxQueueSizeMask, 8) | F(qp->hw_sq_size, kIwCtxQueueSizeMask, 12) |
          F(d.d21, kIwUdaCtxD21Mask, 16));
  Put(ctx, 8,
      F(d.d1, 1, 0) | F(d.d11, 1, 1) | F(d.d6, 1, 2) | F(d.d3, 1, 3) | F(d.d2, 1, 4) | F(d.d10, 1, 5) | F(d.d9, 1, 6) |
          F(d.d8, kIwUdaCtxD8Mask, 32) | F(pd_id, kIwPdIdMask, 48) | F(d.d5, kIwUdaCtxD5Mask, 48));
  Put(ctx, 19, F(d.d12, kIwUdaCtxD12Mask, 32));
  // The cast comes before the shift because moving a 32-bit value by 32 is undefined.
  Put(ctx, 24, (uint64_t)d.d20 << 32);
  return kIwOk;
}

// Adds only the pointer checks in Ops; the command itself is the device's ordinary create, whose
// status is returned unchanged.
int32_t yolviw_uda_qp_create(yolviw_qp *qp, const yolviw_qp_create_info *info, uint64_t scratch, uint8_t post) {
  const yolviw_qp_op_table *ops = Ops(qp, "yolviw_uda_qp_create", "yolviw_uda_qp_create");
  return ops == nullptr ? kIwErrBadPointer : ops->qp_create(qp, info, scratch, post);
}

int32_t yolviw_uda_qp_modify(yolviw_qp *qp, const yolviw_qp_modify_info *info, uint64_t scratch, uint8_t post) {
  const yolviw_qp_op_table *ops = Ops(qp, "yolviw_uda_qp_modify", "yolviw_uda_qp_modify");
  return ops == nullptr ? kIwErrBadPointer : ops->qp_modify(qp, info, scratch, post);
}

// The generic destroy takes two more arguments, which are fixed at zero here, so datagram callers
// cannot choose them.
int32_t yolviw_uda_qp_destroy(yolviw_qp *qp, uint64_t scratch, uint8_t post) {
  const yolviw_qp_op_table *ops = Ops(qp, "yolviw_uda_qp_destroy", "yolviw_uda_qp_destroy");
  return ops == nullptr ? kIwErrBadPointer : ops->qp_destroy(qp, scratch, 0, 0, post);
}

int32_t yolviw_uda_qp_flush_wqes(yolviw_qp *qp, const yolviw_qp_flush_info *info, uint64_t scratch, uint8_t post) {
  const yolviw_qp_op_table *ops = Ops(qp, "yolviw_uda_qp_flush_wqe", "yolviw_uda_qp_flush_wqes");
  return ops == nullptr ? kIwErrBadPointer : ops->qp_flush_wqes(qp, info, scratch, post);
}

// Here count is a number of fragments and data points to an array of yolviw_sge, unlike the inline
// forms, where they are a byte length and raw bytes.
int32_t yolviw_uda_send(yolviw_qp *qp, const yolviw_uda_post_info *info, uint8_t post) {
  static const char kName[] = "yolviw_uda_send";
  int32_t status = CheckSend(qp, info, kName, kName);
  if (status != kIwOk) return status;
  if (info->count > qp->max_sq_frag_cnt) {
    yolviw_msg("%s: yolviw_uda_send: frag cnt (0x%x) more than max  (0x%x)\n", kName, info->count,
               qp->max_sq_frag_cnt);
    return kIwErrFragments;
  }
  uint32_t size = 0, index = 0;
  status = yolviw_fragcnt_to_wqesize(info->count, &size);
  if (status != kIwOk) return status;
  uint8_t *wqe = yolviw_qp_next_sq_wqe(qp, &index, size);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_send: sq is full\n", kName);
    return kIwErrQueueFull;
  }
  if (qp->sq_wrid_array != nullptr) qp->sq_wrid_array[index] = info->wr_id;
  yolviw_put_sge_list(wqe, (const yolviw_sge *)info->data, info->count);
  yolviw_put_wqe_word(
      wqe, kWord2, AddressBits(info) | F(info->u5, 0xFFFF, 0) | F(info->u4, 0xFF, 16) | F(info->u3, kIwUdaU3Mask, 32));
  uint32_t count = info->count;
  // Fragments are stored less one, with 0 and 1 both encoded as 0, which avoids wrapping below
  // zero. Three fragments put 2 in bits 40-38.
  yolviw_put_wqe_word(wqe, kIwHeaderWord,
                      HeaderBits(qp, info) | F(count < 2 ? 0 : count - 1, kIwFragCountMask, kIwFragCountShift));
  // With post zero the element is written but no doorbell is rung, so the caller can queue several
  // sends before announcing them.
  return post ? yolviw_qp_post_doorbell(qp) : kIwOk;
}

int32_t yolviw_uda_imm_send(yolviw_qp *qp, const yolviw_uda_post_info *info, uint8_t post) {
  return InlineSend(qp, info, false, post, "yolviw_uda_imm_send");
}

// A nonzero push is a request, not a guarantee: InlineSend falls back to the ring when the data is
// too long or the pair has no push buffer.
int32_t yolviw_uda_imm_send_push(yolviw_qp *qp, const yolviw_uda_post_info *info, uint8_t push, uint8_t post) {
  return InlineSend(qp, info, push != 0, post, "yolviw_uda_imm_send_push");
}

// Receives carry no datagram addressing, so they use the shared receive path; the name passed
// identifies this entry point.
int32_t yolviw_uda_post_recv(yolviw_qp *qp, const yolviw_post_rq_info *info) {
  return yolviw_put_receive(qp, info, "yolviw_uda_post_recv");
}
