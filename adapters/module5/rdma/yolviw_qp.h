// A queue pair's work requests and its control side: the elements software
// places in the send and receive rings, and the control-queue commands and
// host context that create, change and remove the pair in the engine.
#pragma once

#include <stdint.h>

#include "adapters/module5/rdma/yolviw.h"

// ------------------------------------------------------------ work requests
struct yolviw_post_sq_info {
  uint64_t wr_id;
  uint8_t op_type;
  uint8_t flag62;
  uint8_t flag60;
  uint8_t flag61;
  union {
    struct {
      const yolviw_sge *lo_sg_list;
      uint8_t num_lo_sges;
      yolviw_sge rem_addr;
    } rdma_write;
    struct {
      yolviw_sge lo_addr;
      yolviw_sge rem_addr;
    } rdma_read;
    struct {
      const yolviw_sge *sg_list;
      uint8_t num_sges;
    } send;
    struct {
      const uint8_t *data;
      uint32_t len;
      yolviw_sge rem_addr;
    } inline_rdma_write;
    struct {
      const uint8_t *data;
      uint32_t len;
    } inline_send;
    struct {
      uint32_t target_stag;
    } inv_local_stag;
    struct {
      uint32_t stag_a;
      uint64_t addr_b;
      uint64_t addr_c;
      uint32_t mode;
      uint8_t rights;
      uint32_t stag_d;
    } bind_window;
  } op;
};

struct yolviw_post_rq_info {
  uint64_t wr_id;
  const yolviw_sge *sg_list;
  uint32_t num_sges;
};

struct yolviw_fast_reg_info {
  uint64_t wr_id;
  uint64_t unused;
  uint64_t addr_a;
  uint64_t addr_b;
  uint64_t addr_c;
  uint32_t value_p;
  uint32_t value_q;
  uint32_t value_l;
  uint32_t addr_mode;
  uint32_t stag_idx;
  uint16_t access_rights;
  uint8_t stag_key;
  uint8_t flag61;
  uint8_t flag60;
  uint8_t flag62;
};

int32_t yolviw_rdma_write(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t post);
int32_t yolviw_rdma_read(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t read_flag, uint8_t post);
int32_t yolviw_send(yolviw_qp *qp, const yolviw_post_sq_info *info, uint32_t stag, uint8_t post);
int32_t yolviw_imm_rdma_write(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t post);
int32_t yolviw_imm_send(yolviw_qp *qp, const yolviw_post_sq_info *info, uint32_t value, uint8_t push, uint8_t post);
int32_t yolviw_stag_local_invalidate(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t post);
int32_t yolviw_mw_bind(yolviw_qp *qp, const yolviw_post_sq_info *info, uint8_t post);
int32_t yolviw_mr_fast_register(yolviw_qp *qp, const yolviw_fast_reg_info *info, uint8_t post);
int32_t yolviw_qp_send_lsmm(yolviw_qp *qp, uint64_t lsmm_buf, uint32_t size, uint32_t stag);
int32_t yolviw_qp_send_lsmm_nostag(yolviw_qp *qp, uint64_t lsmm_buf, uint32_t size);
int32_t yolviw_qp_send_rtr(yolviw_qp *qp, uint8_t flag);
int32_t yolviw_fill_sq_wqe_index0(yolviw_qp *qp);
int32_t yolviw_post_receive(yolviw_qp *qp, const yolviw_post_rq_info *info);

// The record chain every queue-pair command relies on: the pair, its
// protection domain, the device, and the device's control queue pair.
bool yolviw_qp_chain_ok(const yolviw_qp *qp);
