// The RDMA engine's readers of rings the hardware writes: control
// completions, completion-queue entries (with the flush of a failed queue),
// completion and asynchronous events, and the FPM query buffer. Whatever
// the rings hold, every reader must stay inside its rings and records.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/yolv_i.h"
#include "adapters/fortygig/yolv_iwarp.h"
#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "src/efi/zylos.h"
#include "fuzz_board.h"

namespace {

ZYL_ADAPTER *gAdapter;
yolviw_device *gDev;

// A completion queue over exactly the bytes it is given, and a queue pair
// whose rings it completes.
struct Queues {
  std::vector<uint64_t> sq = std::vector<uint64_t>(64), rq = std::vector<uint64_t>(64);
  std::vector<uint64_t> sq_ids = std::vector<uint64_t>(16), rq_ids = std::vector<uint64_t>(16);
  uint64_t shadow[8] = {};
  yolviw_qp qp = {};
  yolviw_cq cq = {};
  yolviw_device dev = {};
  // A shared receive queue of 4 with 64-byte shadow slots.
  std::vector<uint64_t> srq_ring = std::vector<uint64_t>(32), slots = std::vector<uint64_t>(32);
  std::vector<uint64_t> srq_ids = std::vector<uint64_t>(4), in_use = std::vector<uint64_t>(4);
  yolviw_srq srq = {};
};

uint64_t Word(const uint8_t *data, size_t size, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= (uint64_t)(at + i < size ? data[at + i] : 0) << (8 * i);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static sim::MemoryBoard board;
  board.ini = "nic.0 = 3:0.0 8086 1572\n";
  gAdapter = FuzzOpenAdapter(&board);
  if (_ZylYolvInitializeProtocolEngine(gAdapter, 0, 1) != 0) abort();
  gDev = &ZylYolvInterface(gAdapter)->rdma;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  uint8_t flags = data[0];
  const uint8_t *body = data + 8;
  size_t body_size = size - 8;

  // Control completions: the ring holds the input; entries may name the
  // device's own control queue pair so that the decoding goes on.
  yolviw_cqp cqp_saved = *gDev->cqp;
  yolviw_cq ccq_saved = *gDev->ccq;
  uint8_t *ccq_ring = (uint8_t *)(uintptr_t)gDev->ccq->cq_base;
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t w = 0; w < 8; ++w) {
      uint64_t v = Word(body, body_size, 64 * i + 8 * w);
      if (w == 1 && (flags & 1)) v = (uint64_t)(uintptr_t)gDev->cqp;
      yolviw_put_wqe_word(ccq_ring, 64 * i + 8 * w, v);
    }
  }
  yolviw_ccq_cqe_info info = {};
  for (int i = 0; i < 6; ++i) yolviw_ccq_get_cqe_info(gDev->ccq, &info);
  memset(ccq_ring, 0, 256);
  *gDev->cqp = cqp_saved;
  *gDev->ccq = ccq_saved;

  // A completion queue whose size and entries come from the input.
  Queues q;
  uint32_t entries = 1 + data[1] % 16;
  std::vector<uint64_t> cqes(4 * entries);
  for (size_t i = 0; i < cqes.size(); ++i) {
    cqes[i] = Word(body, body_size, 8 * i);
    if (i % 4 == 1 && (flags & 2)) cqes[i] = (uint64_t)(uintptr_t)&q.qp;
    // Or a shadow slot: aligned or not, inside the area or just past it.
    if (i % 4 == 1 && (flags & 64))
      cqes[i] = (uint64_t)(uintptr_t)q.slots.data() + 64 * (data[6] % 5) + (data[6] & 0x80 ? 8 : 0);
  }
  yolviw_srq_uk_init_info srq_info = {(uint64_t)(uintptr_t)q.srq_ring.data(), q.srq_ids.data(),
                                      (uint64_t)(uintptr_t)q.slots.data(), q.in_use.data(), 0, 4, 3};
  yolviw_srq_uk_init(&q.srq, &srq_info);
  yolviw_sge sge = {0, 1, 1};
  yolviw_post_rq_info rq = {7, &sge, 1};
  for (uint32_t i = 0; i < data[7] % 4; ++i) yolviw_post_receive_srq(&q.srq, &rq);
  if (flags & 32) q.dev.srq_list = &q.srq;
  yolviw_cq_uk_init_info cq_info = {0, (uint64_t)(uintptr_t)cqes.data(), (uint64_t)(uintptr_t)q.shadow, entries, 1, 0};
  yolviw_qp_uk_init_info qp_info = {};
  qp_info.sq = (uint64_t)(uintptr_t)q.sq.data();
  qp_info.rq = (uint64_t)(uintptr_t)q.rq.data();
  qp_info.sq_wrtrk_array = q.sq_ids.data();
  qp_info.rq_wrid_array = q.rq_ids.data();
  qp_info.sq_size = 4;
  qp_info.rq_size = 4;
  qp_info.max_sq_frag_cnt = (uint8_t)(data[2] % 8);
  qp_info.max_rq_frag_cnt = (uint8_t)(data[3] % 8);
  yolviw_device_init_uk(&q.dev);
  if (yolviw_cq_uk_init(&q.cq, &cq_info) == 0 && yolviw_qp_uk_init(&q.qp, &qp_info) == 0) {
    q.cq.dev = &q.dev;
    if (flags & 16) yolviw_track_qp(&q.dev, &q.qp);
    for (uint32_t i = 0; i < data[4] % 4; ++i) yolviw_nop(&q.qp, i, 0, 0);
    yolviw_cq_poll_info poll = {};
    for (int i = 0; i < 24; ++i) yolviw_cq_poll_completion(&q.cq, &poll, (uint8_t)(flags >> 2 & 1));
    yolviw_cq_clear_qp_entries((uint64_t)(uintptr_t)&q.qp, &q.cq);
    yolviw_cq_arm(&q.cq, data[5]);
  }

  // Event queues: the CEQ may name the device's control completion queue.
  yolviw_ceq ceq_saved = *gDev->ceq[0];
  yolviw_aeq aeq_saved = *gDev->aeq;
  uint64_t ceqe = Word(body, body_size, 0);
  if (flags & 8) ceqe = (ceqe & (1ull << 63)) | (uint64_t)(uintptr_t)gDev->ccq >> 1;
  yolviw_put_wqe_word(gDev->ceq[0]->ceqe_base, 0, ceqe);
  yolviw_process_ceq(gDev, gDev->ceq[0]);
  yolviw_put_wqe_word(gDev->aeq->aeqe_base, 0, Word(body, body_size, 8));
  yolviw_put_wqe_word(gDev->aeq->aeqe_base, 8, Word(body, body_size, 16));
  yolviw_aeqe_info ae = {};
  yolviw_get_next_aeqe(gDev->aeq, &ae);
  yolviw_get_next_aeqe(gDev->aeq, &ae);
  memset(gDev->ceq[0]->ceqe_base, 0, 64);
  memset(gDev->aeq->aeqe_base, 0, 128);
  *gDev->ceq[0] = ceq_saved;
  *gDev->aeq = aeq_saved;

  // The FPM query buffer as the engine might leave it.
  uint8_t query[128] = {};
  memcpy(query, body, body_size < sizeof query ? body_size : sizeof query);
  yolv_hmc_obj rows[15] = {};
  yolv_hmc_info hmc = {};
  hmc.hmc_obj = rows;
  uint8_t function_byte = 0;
  yolviw_parse_fpm_qry_buf(query, &hmc, &function_byte);
  yolviw_parse_fpm_cmt_buf(query, rows);
  return 0;
}
