// The elements software places in a queue pair's send and receive rings.
// Every element is built in its slot with the header written last, so the
// engine never sees a half-built element carrying the valid bit.
#include <stddef.h>

#include "adapters/fortygig/rdma/yolviw_qp.h"

namespace {

// Turns work requests into hardware queue elements. A send-queue operation checks its queue pair
// and request, takes a slot from the ring, stores the caller's id under the slot's index, fills
// the data words and ends with a header that joins opcode, flags and the ring's current polarity.
// Requests that fail a check are refused before a slot is taken, so they use up no ring space.
// Fragment-list, plain 32-byte and inline elements have shared builders, and most public functions
// only work out the words for one of them. Receives follow the same path on their own ring.
constexpr uint32_t kUnit = 32;
constexpr uint32_t kWord2 = 16;
constexpr uint32_t kLsmmBits = 58;  // 58 and 59
constexpr uint32_t kFlag60 = 60, kFlag61 = 61, kFlag62 = 62;
constexpr uint32_t kMaxPushData = 96;
constexpr uint32_t kMaxInlineData = 112;
// Fragment lengths of one RDMA write must add up to less than this.
constexpr uint64_t kMaxMessage = 0x7FC00001u;

// Masking before the shift keeps an oversized opcode from spilling into the neighbouring header
// fields.
uint64_t Op(uint8_t opcode) { return (uint64_t)(opcode & kIwOpcodeMask) << kIwOpcodeShift; }

// Only bit 0 of each argument counts, so a flag of 2 is the same as clear. Arguments 1, 0, 1 set
// bits 60 and 62.
uint64_t Flags(uint8_t f60, uint8_t f61, uint8_t f62) {
  return (uint64_t)(f60 & 1) << kFlag60 | (uint64_t)(f61 & 1) << kFlag61 | (uint64_t)(f62 & 1) << kFlag62;
}

uint64_t SqFlags(const yolviw_post_sq_info *info) { return Flags(info->flag60, info->flag61, info->flag62); }

// The field holds the count less one, except that 0 stays 0 instead of wrapping to a huge value:
// counts 0 and 1 both give 0, and 3 gives 2.
uint64_t FragField(uint32_t count) {
  return (uint64_t)((count < 2 ? 0 : count - 1) & kIwFragCountMask) << kIwFragCountShift;
}

// Inline data: bytes 0-15 at 0-15, byte k >= 16 at k + 16 (words 2 and 3
// are the element's own). Whole words are written, padded with zeroes.
}  // namespace

// A length of 0 writes nothing and does not read data, which lets callers pass a null pointer with
// it.
void yolviw_put_inline(uint8_t *dst, const uint8_t *data, uint32_t len) {
  for (uint32_t word = 0; word * 8 < len; ++word) {
    uint64_t v = 0;
    // Bytes are joined low byte first. The second bound stops at the end of the data: with len 20,
    // word 2 takes bytes 16 to 19 in its low half and keeps zeroes in its high half.
    for (uint32_t b = 0; b < 8 && word * 8 + b < len; ++b) v |= (uint64_t)data[word * 8 + b] << (8 * b);
    // Word 1 goes to byte 8, word 2 to byte 32, and word 13, the last one for 112 bytes of data,
    // to byte 120.
    uint32_t at = word * 8 < 16 ? word * 8 : word * 8 + 16;
    yolviw_put_wqe_word(dst, at, v);
  }
}

namespace {

// Reads the polarity as it stands now, so it has to run after the slot was taken and after the
// other words are in place.
void PutHeader(yolviw_qp *qp, uint8_t *wqe, uint64_t bits) {
  yolviw_put_wqe_word(wqe, kIwHeaderWord, bits | (uint64_t)qp->swqe_polarity << kIwValidShift);
}

// The id array is optional. The index must be the one handed out with the slot, as it ties the
// element to the caller's id.
void StoreSqId(yolviw_qp *qp, uint32_t index, uint64_t wr_id) {
  if (qp->sq_wrid_array != nullptr) qp->sq_wrid_array[index] = wr_id;
}

// With post clear it reports success without touching the doorbell, so a caller can queue several
// elements before ringing it.
int32_t Finish(yolviw_qp *qp, uint8_t post) { return post ? yolviw_qp_post_doorbell(qp) : kIwOk; }

// The null test has to come first, since the signature is read through the pointer.
bool QpOk(const yolviw_qp *qp) { return qp != nullptr && qp->signature == kIwSigQp; }

// The pointer checks every send-queue operation starts with.
int32_t CheckQpInfo(const yolviw_qp *qp, const void *info, const char *name) {
  if (!QpOk(qp)) {
    yolviw_msg("%s: %s: bad qp ptr\n", name, name);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: %s: bad info ptr\n", name, name);
    return kIwErrBadPointer;
  }
  return kIwOk;
}

// A null name keeps a full ring quiet. yolviw_rdma_read passes one because it prints its own
// message with the ring positions, and SetupElement reports the condition by status alone.
uint8_t *TakeSlot(yolviw_qp *qp, uint32_t size, uint32_t *index, const char *name) {
  uint8_t *wqe = yolviw_qp_next_sq_wqe(qp, index, size);
  if (wqe == nullptr && name != nullptr) yolviw_msg("%s: %s: sq is full\n", name, name);
  return wqe;
}

// Fragment-list elements (RDMA write and send): frags, word 2, header.
int32_t PutSgElement(yolviw_qp *qp, const yolviw_post_sq_info *info, const yolviw_sge *list, uint8_t count,
                     uint64_t word2, uint64_t header, uint8_t post, const char *name) {
  // The element's size follows from the fragment count. A count that yields no size is refused
  // here, while the ring is still untouched.
  uint32_t size = 0;
  int32_t status = yolviw_fragcnt_to_wqesize(count, &size);
  if (status != kIwOk) return status;
  uint32_t index = 0;
  uint8_t *wqe = TakeSlot(qp, size, &index, name);
  if (wqe == nullptr) return kIwErrQueueFull;
  StoreSqId(qp, index, info->wr_id);
  yolviw_put_sge_list(wqe, list, count);
  yolviw_put_wqe_word(wqe, kWord2, word2);
  PutHeader(qp, wqe, header | FragField(count) | SqFlags(info));
  return Finish(qp, post);
}

// A 32-byte element of three words and a header.
int32_t PutPlain(yolviw_qp *qp, uint64_t wr_id, uint64_t w0, uint64_t w1, uint64_t w2, uint64_t header,
                 const char *full_name, uint8_t post) {
  uint32_t index = 0;
  uint8_t *wqe = TakeSlot(qp, kUnit, &index, full_name);
  if (wqe == nullptr) return kIwErrQueueFull;
  StoreSqId(qp, index, wr_id);
  // All three words are written even when they are zero, because the slot may still hold values
  // from an earlier element.
  yolviw_put_wqe_word(wqe, 0, w0);
  yolviw_put_wqe_word(wqe, 8, w1);
  yolviw_put_wqe_word(wqe, kWord2, w2);
  PutHeader(qp, wqe, header);
  return Finish(qp, post);
}

int32_t CheckInline(uint32_t len, const char *name) {
  // With the 16 bytes of words 2 and 3 between its parts, a full 112 bytes of data ends exactly at
  // byte 128.
  if (len <= kMaxInlineData) return kIwOk;
  yolviw_msg("%s: %s: invalid imm data size 0x%x\n", name, name, len);
  return kIwErrInline;
}

// Callers have passed the length through CheckInline by now; the mask keeps it inside its field in
// any case.
uint64_t InlineBits(uint32_t len) {
  return (uint64_t)(len & kIwInlineLengthMask) << kIwInlineLengthShift | kIwHeaderInline;
}

// Checks inline data, takes its slot and places the data and the id.
int32_t TakeInlineSlot(yolviw_qp *qp, uint64_t wr_id, const uint8_t *data, uint32_t len, const char *name,
                       uint8_t **wqe, uint32_t *index) {
  int32_t status = CheckInline(len, name);
  if (status != kIwOk) return status;
  // Null data is accepted with length 0, since nothing is then read from it.
  if (len > 0 && data == nullptr) {
    yolviw_msg("%s: %s: bad info ptr\n", name, name);
    return kIwErrBadPointer;
  }
  uint32_t size = 0;
  status = yolviw_imm_data_size_to_wqesize(len, &size);
  if (status != kIwOk) return status;
  *wqe = TakeSlot(qp, size, index, name);
  if (*wqe == nullptr) return kIwErrQueueFull;
  StoreSqId(qp, *index, wr_id);
  // The header is left to the caller, which gets the slot and its index back through wqe and
  // index.
  yolviw_put_inline(*wqe, data, len);
  return kIwOk;
}

}  // namespace

// Fragment 0 at bytes 0-15, the rest from byte 32 on. A list of none is
// written as one empty fragment: the header's count field cannot say
// "none", so the engine must not find a stale fragment in the slot.
void yolviw_put_sge_list(uint8_t *wqe, const yolviw_sge *list, uint32_t count) {
  static const yolviw_sge kEmpty = {0, 0, 0};
  if (count == 0) {
    yolviw_put_fragment(wqe, 0, &kEmpty);
    return;
  }
  // Fragment 1 lands at byte 32, fragment 2 at 48 and fragment 3 at 64, so bytes 16 to 31 stay
  // free for the element's own words.
  for (uint32_t i = 0; i < count; ++i) yolviw_put_fragment(wqe, i == 0 ? 0 : kUnit + 16 * (i - 1), &list[i]);
}

// Walks from qp through pd and dev to cqp and checks each link before reading through it. Setup
// elements and fast registration ask for this fuller check; the other operations here settle for
// QpOk.
bool yolviw_qp_chain_ok(const yolviw_qp *qp) {
  if (!QpOk(qp) || qp->sq_base == 0) return false;
  const yolviw_pd *pd = qp->pd;
  if (pd == nullptr || pd->signature != kIwSigPd || !yolviw_device_ok(pd->dev)) return false;
  return yolviw_cqp_ok(pd->dev->cqp);
}

int32_t yolviw_rdma_write(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t post) {
  static const char kName[] = "yolviw_rdma_write";
  int32_t status = CheckQpInfo(qp, info, kName);
  if (status != kIwOk) return status;
  const auto &op = info->op.rdma_write;
  // Tested before the list is walked, so the sum below covers no more fragments than the queue
  // pair allows.
  if (op.num_lo_sges > qp->max_sq_frag_cnt) {
    yolviw_msg("%s: yolviw_rdma_write: invalid frag count 0x%x\n", kName, op.num_lo_sges);
    return kIwErrFragments;
  }
  if (op.num_lo_sges > 0 && op.lo_sg_list == nullptr) {
    yolviw_msg("%s: yolviw_rdma_write: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // Summed wide: a 32-bit sum would wrap past the limit.
  uint64_t total = 0;
  // Two fragments of 0x80000000 bytes add up to 0x100000000 here and are refused; in 32 bits they
  // would come to 0 and pass.
  for (uint32_t i = 0; i < op.num_lo_sges; ++i) total += op.lo_sg_list[i].len;
  // A total of 0x7FC00000 is the largest one accepted.
  if (total >= kMaxMessage) {
    yolviw_msg("%s: yolviw_rdma_write: invalid message size 0x%x\n", kName, (uint32_t)total);
    return kIwErrMessageSize;
  }
  return PutSgElement(qp, info, op.lo_sg_list, op.num_lo_sges, op.rem_addr.tag_off,
                      op.rem_addr.stag | Op(kIwSqOpRdmaWrite), post, kName);
}

int32_t yolviw_rdma_read(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t read_flag, uint8_t post) {
  static const char kName[] = "yolviw_rdma_read";
  int32_t status = CheckQpInfo(qp, info, kName);
  if (status != kIwOk) return status;
  uint32_t index = 0;
  uint8_t *wqe = TakeSlot(qp, kUnit, &index, nullptr);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_rdma_read: sq is full sq tail 0x%x head 0x%x\n", kName, qp->sq_ring.tail,
               qp->sq_ring.head);
    return kIwErrQueueFull;
  }
  const auto &op = info->op.rdma_read;
  StoreSqId(qp, index, info->wr_id);
  // A 32-byte element has room for one local fragment beside word 2 and the header, so a read
  // takes a single address rather than a list, and its header carries no fragment count.
  yolviw_put_fragment(wqe, 0, &op.lo_addr);
  yolviw_put_wqe_word(wqe, kWord2, op.rem_addr.tag_off);
  PutHeader(qp, wqe, op.rem_addr.stag | Op(read_flag ? kIwSqOpRdmaReadAlt : kIwSqOpRdmaRead) | SqFlags(info));
  return Finish(qp, post);
}

int32_t yolviw_send(yolviw_qp *qp, const yolviw_post_sq_info *info, uint32_t stag, uint8_t post) {
  static const char kName[] = "yolviw_send";
  int32_t status = CheckQpInfo(qp, info, kName);
  if (status != kIwOk) return status;
  const auto &op = info->op.send;
  if (op.num_sges > qp->max_sq_frag_cnt) {
    yolviw_msg("%s: yolviw_send: frag cnt (0x%x) more than max  (0x%x)\n", kName, op.num_sges,
               qp->max_sq_frag_cnt);
    return kIwErrFragments;
  }
  if (op.num_sges > 0 && op.sg_list == nullptr) {
    yolviw_msg("%s: yolviw_send: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // Word 2 is zero because a send names no remote offset. The opcode comes from the request, so
  // op_type must already hold the send opcode the caller wants.
  return PutSgElement(qp, info, op.sg_list, op.num_sges, 0, stag | Op(info->op_type), post, kName);
}

int32_t yolviw_imm_rdma_write(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t post) {
  static const char kName[] = "yolviw_imm_rdma_write";
  int32_t status = CheckQpInfo(qp, info, kName);
  if (status != kIwOk) return status;
  const auto &op = info->op.inline_rdma_write;
  uint32_t index = 0;
  uint8_t *wqe = nullptr;
  status = TakeInlineSlot(qp, info->wr_id, op.data, op.len, kName, &wqe, &index);
  if (status != kIwOk) return status;
  yolviw_put_wqe_word(wqe, kWord2, op.rem_addr.tag_off);
  // The opcode is the same as in yolviw_rdma_write; the inline mark and length in the header tell
  // the two forms apart.
  PutHeader(qp, wqe, op.rem_addr.stag | Op(kIwSqOpRdmaWrite) | InlineBits(op.len) | SqFlags(info));
  return Finish(qp, post);
}

int32_t yolviw_imm_send(yolviw_qp *qp, const yolviw_post_sq_info *info, uint32_t value, uint8_t push, uint8_t post) {
  static const char kName[] = "yolviw_imm_send";
  int32_t status = CheckQpInfo(qp, info, kName);
  if (status != kIwOk) return status;
  const auto &op = info->op.inline_send;
  uint32_t index = 0;
  uint8_t *wqe = nullptr;
  status = TakeInlineSlot(qp, info->wr_id, op.data, op.len, kName, &wqe, &index);
  if (status != kIwOk) return status;
  // A QP without a push buffer has nowhere to push to: it posts instead.
  bool pushed = push && op.len <= kMaxPushData && qp->push_wqe != 0;
  uint64_t common = InlineBits(op.len);
  PutHeader(qp, wqe, value | Op(info->op_type) | common | (push ? kIwHeaderPushed : 0) | SqFlags(info));
  if (!pushed) return Finish(qp, post);
  uint8_t *buf = (uint8_t *)(uintptr_t)qp->push_wqe;
  yolviw_put_wqe_word(buf, 0, index);
  yolviw_put_inline(buf, op.data, op.len);
  // The pushed copy has opcodes of its own, chosen by whether value is zero, and passes 0 for bit
  // 61. Its polarity is that of the element just written to the ring.
  yolviw_put_wqe_word(buf, kIwHeaderWord,
                      value | Op(value != 0 ? kIwSqOpPushValue : kIwSqOpPushPlain) | common | kIwHeaderPushed |
                          Flags(info->flag60, 0, info->flag62) | (uint64_t)qp->swqe_polarity << kIwValidShift);
  // On this path post is not consulted: the push doorbell is rung whatever the caller passed.
  return yolviw_qp_push_doorbell(qp);
}

int32_t yolviw_stag_local_invalidate(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t post) {
  static const char kName[] = "yolviw_stag_local_invalidate";
  int32_t status = CheckQpInfo(qp, info, kName);
  if (status != kIwOk) return status;
  // The tag goes in the upper half of word 1, so a target_stag of 0x1234 gives 0x0000123400000000.
  return PutPlain(qp, info->wr_id, 0, (uint64_t)info->op.inv_local_stag.target_stag << 32, 0,
                  Op(kIwSqOpInvalidate) | SqFlags(info), kName, post);
}

int32_t yolviw_mw_bind(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t post) {
  static const char kName[] = "yolviw_mw_bind";
  int32_t status = CheckQpInfo(qp, info, kName);
  if (status != kIwOk) return status;
  const auto &op = info->op.bind_window;
  // The rights move up four places before the mask is applied: rights 1 becomes 16 and, where the
  // mask keeps it, ends up at bit 52. Bit 53 is set for mode 1 and for no other mode.
  uint64_t header = Op(kIwSqOpBind) | (uint64_t)(((uint32_t)op.rights * 16) & kIwAccessRightsMask) << 48 |
                    (uint64_t)(op.mode == 1 ? 1 : 0) << 53 | SqFlags(info);
  return PutPlain(qp, info->wr_id, op.addr_c, (uint64_t)op.stag_d << 32 | op.stag_a, op.addr_b, header, kName,
                  post);
}

int32_t yolviw_mr_fast_register(yolviw_qp *qp, const yolviw_fast_reg_info *info, uint8_t post) {
  static const char kName[] = "yolviw_mr_fast_register";
  if (!yolviw_qp_chain_ok(qp)) {
    yolviw_msg("%s: yolviw_mr_fast_register: bad qp ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_mr_fast_register: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // The key fills the bits below the index, which starts at bit 8: key 0x12 and a masked index of
  // 0x345 give 0x34512. value_q and value_p take two bits each at 44 and 46, directly below the
  // access rights.
  uint64_t header = (uint64_t)info->stag_key | (uint64_t)(info->stag_idx & kIwStagIndexMask) << 8 | Op(kIwSqOpFastReg) |
                    (uint64_t)(info->value_q & 3) << 44 | (uint64_t)(info->value_p & 3) << 46 |
                    (uint64_t)(info->access_rights & kIwAccessRightsMask) << 48 |
                    (uint64_t)(info->addr_mode & 1) << 53 | Flags(info->flag60, info->flag61, info->flag62);
  // value_l is used twice: masked in word 1, and with its low 16 bits at the top of word 2. As
  // that half is joined by OR, the top 16 bits of addr_c must be zero.
  return PutPlain(qp, info->wr_id, info->addr_mode == 1 ? info->addr_b : info->addr_a, info->value_l & kIwFastRegLMask,
                  info->addr_c | (uint64_t)info->value_l << 48, header, kName, post);
}

namespace {
// Setup elements carry id 0 and are queued with post 0, so the doorbell is left to the caller.
int32_t SetupElement(yolviw_qp *qp, const char *name, uint64_t w0, uint64_t w1, uint64_t header) {
  if (!yolviw_qp_chain_ok(qp)) {
    yolviw_msg("%s: %s: bad qp ptr\n", name, name);
    return kIwErrBadPointer;
  }
  return PutPlain(qp, 0, w0, w1, 0, header, nullptr, 0);
}

int32_t Lsmm(yolviw_qp *qp, const char *name, uint64_t buf, uint64_t w1) {
  // Tested here as well as in SetupElement, so a bad queue pair is reported ahead of a bad buffer.
  if (!yolviw_qp_chain_ok(qp)) {
    yolviw_msg("%s: %s: bad qp ptr\n", name, name);
    return kIwErrBadPointer;
  }
  if (buf == 0) {
    yolviw_msg("%s: %s: bad lsmm_buf ptr\n", name, name);
    return kIwErrBadPointer;
  }
  return SetupElement(qp, name, buf, w1, Op(kIwSqOpLsmm) | 3ull << kLsmmBits);
}
}  // namespace

// Word 1 holds the tag above the size: tag 0x10 and size 0x20 give 0x0000001000000020.
int32_t yolviw_qp_send_lsmm(yolviw_qp *qp, uint64_t lsmm_buf, uint32_t size, uint32_t stag) {
  return Lsmm(qp, "yolviw_qp_send_lsmm", lsmm_buf, (uint64_t)stag << 32 | size);
}

// Builds the same element with a zero upper half in word 1.
int32_t yolviw_qp_send_lsmm_nostag(yolviw_qp *qp, uint64_t lsmm_buf, uint32_t size) {
  return Lsmm(qp, "yolviw_qp_send_lsmm_nostag", lsmm_buf, size);
}

// With flag clear this is an RDMA write whose three data words are zero, so it names neither local
// data nor a remote tag.
int32_t yolviw_qp_send_rtr(yolviw_qp *qp, uint8_t flag) {
  return SetupElement(qp, "yolviw_qp_send_rtr", 0, 0, Op(flag ? kIwSqOpRtrAlt : kIwSqOpRdmaWrite));
}

int32_t yolviw_fill_sq_wqe_index0(yolviw_qp *qp) {
  static const char kName[] = "yolviw_fill_sq_wqe_index0";
  if (!yolviw_qp_chain_ok(qp)) {
    yolviw_msg("%s: yolviw_fill_sq_wqe_index0: bad qp ptr\n", kName);
    return kIwErrBadPointer;
  }
  uint32_t index = 0;
  uint8_t *wqe = yolviw_qp_next_sq_wqe(qp, &index, kUnit);
  if (wqe == nullptr) return kIwOk;
  StoreSqId(qp, index, 0);
  // The header is zeroed with the rest and no polarity is added, so the valid bit is written as 0.
  for (uint32_t at = 0; at < kUnit; at += 8) yolviw_put_wqe_word(wqe, at, 0);
  return kIwOk;
}

int32_t yolviw_put_receive(yolviw_qp *qp, const yolviw_post_rq_info *info, const char *name) {
  if (!QpOk(qp)) {
    yolviw_msg("%s: %s: bad qp ptr\n", name, name);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: %s: bad info ptr\n", name, name);
    return kIwErrBadPointer;
  }
  // Unlike the send side, a receive needs a list pointer even when num_sges is 0.
  if (info->sg_list == nullptr) {
    yolviw_msg("%s: %s: bad info->sg_list ptr\n", name, name);
    return kIwErrBadPointer;
  }
  if (info->num_sges > qp->max_rq_frag_cnt) {
    yolviw_msg("%s: %s: frag count 0x%x more than max 0x%x\n", name, name, info->num_sges, qp->max_rq_frag_cnt);
    return kIwErrFragments;
  }
  // A queue pair with use_srq set must not take receives through its own ring.
  if (qp->use_srq) {
    yolviw_msg("%s: %s: qp has srq assoc. wrong func", name, name);
    return kIwErrSrqAssoc;
  }
  uint32_t index = 0;
  uint8_t *wqe = yolviw_qp_next_rq_wqe(qp, &index);
  if (wqe == nullptr) return kIwErrQueueFull;
  if (qp->rq_wrid_array != nullptr) qp->rq_wrid_array[index] = info->wr_id;
  yolviw_put_wqe_word(wqe, kWord2, 0);
  yolviw_put_sge_list(wqe, info->sg_list, info->num_sges);
  // Receives have no opcode or flags, and their ring keeps a polarity separate from the send
  // ring's. No doorbell is rung here.
  yolviw_put_wqe_word(wqe, kIwHeaderWord, FragField(info->num_sges) | (uint64_t)qp->rwqe_polarity << kIwValidShift);
  return kIwOk;
}

// The name only labels messages, so other callers of yolviw_put_receive can have failures reported
// under their own.
int32_t yolviw_post_receive(yolviw_qp *qp, const yolviw_post_rq_info *info) {
  return yolviw_put_receive(qp, info, "yolviw_post_receive");
}
