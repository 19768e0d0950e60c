// The 200-byte queue-pair context the engine reads when the pair is
// created, written from the record and the two optional blocks of
// connection parameters. Words no valid block fills are left alone; the
// words several sources share are written once, last.
#include "adapters/fortygig/rdma/yolviw_qp.h"

namespace {

uint64_t B1(uint8_t v, int at) { return (uint64_t)(v & 1) << at; }
// Masks before shifting, so an oversized value loses its high bits rather than reaching the next
// field: F(0x1F, 0xF, 8) is 0xF00.
uint64_t F(uint64_t v, uint64_t mask, int at) { return (v & mask) << at; }
// Takes a word number, not a byte offset: word 17 is written at byte 136.
void Put(uint8_t *ctx, uint32_t word, uint64_t value) { yolviw_put_wqe_word(ctx, 8 * word, value); }
// Low half first: Pair(1, 2) is 0x0000000200000001.
uint64_t Pair(uint32_t low, uint32_t high) { return (uint64_t)high << 32 | low; }

}  // namespace

int32_t yolviw_qp_setctx(yolviw_qp *qp, uint8_t *qp_ctx, const yolviw_qp_ctx_info *info) {
  static const char kName[] = "yolviw_qp_setctx";
  if (qp == nullptr) {
    yolviw_msg("%s: yolviw_qp_setctx: bad qp ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (qp_ctx == nullptr) {
    yolviw_msg("%s: yolviw_qp_setctx: bad qp_ctx ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_qp_setctx: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  // The pointer is taken only if its flag is set, so below a null iw or tcp simply means no block.
  // All checks finish before the first Put, so a refused call leaves the context untouched.
  const yolviw_qp_iwarp_info *iw = info->iwarp_info_valid ? info->iwarp_info : nullptr;
  const yolviw_qp_tcp_info *tcp = info->tcp_info_valid ? info->tcp_info : nullptr;
  if (info->iwarp_info_valid && iw == nullptr) {
    yolviw_msg("%s: yolviw_qp_setctx: bad iwarp_info ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->tcp_info_valid && tcp == nullptr) {
    yolviw_msg("%s: yolviw_qp_setctx: bad tcp_info ptr\n", kName);
    return kIwErrBadPointer;
  }
  Put(qp_ctx, 1, qp->sq_pa);
  Put(qp_ctx, 2, qp->rq_pa);
  Put(qp_ctx, 17, Pair(info->cq_value_s, info->cq_value_r));
  Put(qp_ctx, 21, info->value_v);
  Put(qp_ctx, 22,
      qp->ctx_value_e | F(qp->dev_value_a, kIwCtxDevValueAMask, 16) | F(qp->dev_value_b, kIwCtxDevValueBMask, 32));

  // w0, w3 and w7 gather bits from the record and from either block. Each source ORs in its own
  // positions, so the order of the blocks does not matter.
  uint64_t w0 = F(qp->rq_wqe_size, kIwCtxRqShiftMask, 8) | B1(qp->ctx_f3, 28) | B1(qp->ctx_f4, 29) |
                B1(qp->ctx_f2, 30) | B1(qp->ctx_f1, 31) | (uint64_t)info->value_g << 32 | B1(info->flag_h, 47);
  uint64_t w3 = F(qp->hw_rq_size, kIwCtxQueueSizeMask, 8) | F(qp->hw_sq_size, kIwCtxQueueSizeMask, 12);
  uint64_t w7 = 0;
  if (iw != nullptr) {
    // The 8-bit fields I4-I21 sit at i[n - 4].
    auto I = [iw](int n) { return iw->i[n - 4]; };
    w0 |= F(I(4), kIwCtxI4Mask, 0) | B1(I(20), 6) | F(I(5), kIwCtxI5Mask, 62);
    w7 |= F(iw->i3, kIwCtxI3Mask, 48);
    Put(qp_ctx, 18, qp->fourth_pa);
    // With I21 3, I20 1 and i22 0x1234 the word is 0x0000003400000003; with I20 0 the upper half
    // is 0.
    Put(qp_ctx, 19, I(21) | (uint64_t)(I(20) ? (iw->i22 & 0xFF) : 0) << 32);
    Put(qp_ctx, 20,
        F(I(6), kIwCtxI6Mask, 0) | F(I(7), kIwCtxI7Mask, 16) | B1(I(8), 20) | B1(I(9), 21) | B1(I(10), 22) |
            B1(I(12), 23) | B1(I(13), 24) | B1(I(14), 25) | B1(I(16), 26) | B1(I(15), 27) | B1(I(17), 28) |
            B1(I(11), 29) | B1(I(18), 30) | B1(I(19), 31) | F(iw->i1, kIwCtxI1Mask, 33) | F(iw->i2, kIwCtxI2Mask, 48));
  }
  if (tcp != nullptr) {
    // T1-T14 sit at t[n - 1].
    auto T = [tcp](int n) { return tcp->t[n - 1]; };
    w0 |= B1(T(1), 2) | B1(T(2), 3) | B1(T(3), 4) | B1(T(4), 5) | B1(T(6), 7) | B1(T(5), 11) |
          F(T(7), kIwCtxT7Mask, 12) | B1(T(8), 15) | F(T(9), kIwCtxT9Mask, 16) | F(T(10), kIwCtxT10Mask, 19);
    // T11 takes bits 0 to 7, just below the two queue sizes already placed at bits 8 and 12.
    w3 |= T(11) | F(T(12), kIwCtxT12Mask, 16) | B1(T(13), 23) | (uint64_t)T(14) << 24 | (uint64_t)tcp->t15 << 32 |
          (uint64_t)tcp->t16 << 48;
    w7 |= F(tcp->t26, kIwCtxT26Mask, 0) | B1(tcp->t27, 20) | B1(tcp->t28, 21) | B1(tcp->t54, 22) | B1(tcp->t55, 23) |
          F(tcp->t29, kIwCtxT29Mask, 28) | F(tcp->t31, kIwCtxT31Mask, 32) | F(tcp->t30, kIwCtxT30Mask, 40);
    Put(qp_ctx, 4, Pair(tcp->t20, tcp->t19));
    Put(qp_ctx, 5, Pair(tcp->t18, tcp->t17));
    Put(qp_ctx, 6, F(tcp->t21, kIwCtxT21Mask, 16) | (uint64_t)tcp->t22 << 32 | F(tcp->t25, kIwCtxT25Mask, 48));
    Put(qp_ctx, 8, (uint64_t)tcp->t32 << 16 | (uint64_t)tcp->t33 << 24);
    // Seven rounds use up all 14 values; at j = 1, entries 2 and 3 go into word 10.
    for (uint32_t j = 0; j < 7; ++j) Put(qp_ctx, 9 + j, Pair(tcp->t34_47[2 * j], tcp->t34_47[2 * j + 1]));
    Put(qp_ctx, 16, tcp->t48 | F(tcp->t49, kIwCtxT49Mask, 48));
    Put(qp_ctx, 23, Pair(tcp->t53, tcp->t52));
    Put(qp_ctx, 24, Pair(tcp->t51, tcp->t50));
  }
  Put(qp_ctx, 0, w0);
  Put(qp_ctx, 3, w3);
  // Words 0, 3 and 7 are written on each successful call. With neither block valid word 7 becomes
  // 0, while words such as 4 or 18 keep what they held.
  Put(qp_ctx, 7, w7);
  return kIwOk;
}
