// A queue pair in host memory with the record chain its commands check (a
// protection domain, a device and the device's control queue pair).
#pragma once

#include <stdint.h>

#include <vector>

#include "adapters/fortygig/rdma/yolviw_qp.h"

namespace rdma2test {

struct Chain {
  uint8_t cqp_ring[64] = {};
  yolviw_device dev = {};
  yolviw_cqp cqp = {};
  yolviw_pd pd = {};
  Chain() {
    dev.signature = kIwSigDevice;
    dev.cqp = &cqp;
    cqp.signature = kIwSigQp;
    cqp.sq_base = cqp_ring;
    cqp.dev = &dev;
    pd.signature = kIwSigPd;
    pd.dev = &dev;
  }
};

struct Queue : Chain {
  std::vector<uint64_t> sq = std::vector<uint64_t>(4 * 64), rq = std::vector<uint64_t>(512);
  std::vector<uint64_t> sq_ids = std::vector<uint64_t>(64), rq_ids = std::vector<uint64_t>(64);
  uint64_t shadow[8] = {};
  uint64_t push[16] = {};
  yolviw_qp qp = {};
  // An SQ of 8 with up to 7 fragments (32 units), an RQ of 8 with rq_limit.
  explicit Queue(uint8_t rq_limit = 3, uint64_t doorbell = 0, uint64_t push_db = 0) {
    yolviw_qp_uk_init_info info = {};
    info.sq = (uint64_t)(uintptr_t)sq.data();
    info.rq = (uint64_t)(uintptr_t)rq.data();
    info.shadow_area = (uint64_t)(uintptr_t)shadow;
    info.sq_wrtrk_array = sq_ids.data();
    info.rq_wrid_array = rq_ids.data();
    info.wqe_alloc_reg = doorbell;
    info.push_db = push_db;
    info.push_wqe = (uint64_t)(uintptr_t)push;
    info.sq_size = 8;
    info.rq_size = 8;
    info.max_sq_frag_cnt = 7;
    info.max_rq_frag_cnt = rq_limit;
    info.qp_id = 9;
    (void)yolviw_qp_uk_init(&qp, &info);
    qp.pd = &pd;
  }
  // Word i of the send ring.
  uint64_t Sq(uint32_t i) const { return sq[i]; }
};

}  // namespace rdma2test
