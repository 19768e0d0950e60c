// A queue pair's work requests and its control side: the elements software
// places in the send and receive rings, and the control-queue commands and
// host context that create, change and remove the pair in the engine.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/rdma/yolviw.h"

// ------------------------------------------------------------ work requests
struct yolviw_post_sq_info {
  uint64_t wr_id;
  uint8_t op_type;
  uint8_t flag62;
  uint8_t flag60;
  uint8_t flag61;
  // The arms share storage, so fill just the one that belongs to the operation being posted;
  // writing a second arm overwrites the first. rem_addr appears in three arms and its offset
  // depends on what precedes it, so set it through the arm in use.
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

// Used for a pair's own ring and for a shared queue alike. yolviw_post_receive_srq refuses a null
// sg_list even when num_sges is 0, and refuses more fragments than the queue's max_frag_cnt.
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
// read_flag and post are both uint8_t, so swapping them still compiles; check the order at each
// call.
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

// Places a fragment list in an element (the first at byte 0, the rest from
// byte 32 on).
void yolviw_put_sge_list(uint8_t *wqe, const yolviw_sge *list, uint32_t count);
// The record chain every queue-pair command relies on: the pair, its
// protection domain, the device, and the device's control queue pair.
bool yolviw_qp_chain_ok(const yolviw_qp *qp);

// ------------------------------------------------------------ control side
// A shared receive queue: a ring of receive elements several queue pairs
// draw from. Each posted element has a shadow slot the completion names.
struct yolviw_srq {
  // Set by yolviw_srq_uk_init once its checks pass. Posting tests only this mark, while the
  // control commands also need the ring address and the protection domain that yolviw_srq_init
  // fills in.
  uint32_t signature;
  uint64_t srq_base;  // the ring
  // Indexed by shadow slot, not by ring position. May be null, in which case posting records no
  // wr_id.
  uint64_t *wrid_array;
  // Start of srq_size slots, each as large as a ring element, so slot n lies at shadow_base + n *
  // wqe_words * 8.
  uint64_t shadow_base;
  // One 64-bit word per slot, nonzero while the slot is taken. Without this array
  // yolviw_srq_take_slot finds nothing and each post reports a full queue.
  uint64_t *slot_in_use;
  uint64_t kept;
  yolviw_ring ring;
  uint32_t srq_size;
  // An element is 32 << wqe_shift bytes: shift 0 gives 32 bytes, shift 2 gives 128. wqe_words
  // holds the same size counted in 8-byte words.
  uint8_t wqe_shift;
  uint8_t max_frag_cnt;
  uint8_t wqe_words;
  // Where the search for a free slot begins; a value at or past srq_size is taken as 0.
  uint8_t search_start;
  // Flips each time the ring hands out index 0. It starts at 0, so elements of the first pass
  // carry 1 and those of the second pass carry 0.
  uint8_t polarity;
  // Holds the ring's address only when pbl_mapped is clear. Otherwise it is 0 and first_pm_pbl_idx
  // locates the ring, so exactly one of the two is meaningful.
  uint64_t ring_pa;
  uint64_t value_w5;
  uint64_t value_w1;
  yolviw_pd *pd;
  uint32_t srq_id;
  // yolviw_srq_modify keeps a new limit below srq_size. A limit of 0 also forces flag61 to 0
  // there.
  uint32_t limit;
  uint32_t first_pm_pbl_idx;
  uint8_t pbl_mode;
  uint8_t word7;
  // Encoded from srq_size alone, without the element size; a pair's own receive ring is encoded
  // from its size in 32-byte units instead.
  uint8_t hw_size;
  uint8_t pbl_mapped;
  uint8_t flag60;
  uint8_t flag61;
  // The link sits inside the record, so the record must stay at its address from yolviw_srq_create
  // until yolviw_srq_destroy has taken it off the list.
  yolviw_srq *next_tracked;  // the device's list of its shared queues
};

// The ring, the shadow area and both arrays stay the caller's: initialisation stores the pointers
// and clears nothing. slot_in_use must therefore be zeroed beforehand, or its nonzero entries
// count as slots already taken.
struct yolviw_srq_uk_init_info {
  uint64_t srq_base;
  uint64_t *wrid_array;
  uint64_t shadow_base;
  uint64_t *slot_in_use;
  uint64_t kept;
  uint32_t srq_size;
  uint8_t max_frag_cnt;
};

// pbl_mapped decides which location counts: when set, pbl_mode and first_pm_pbl_idx are kept and
// ring_pa is ignored; when clear, the reverse.
struct yolviw_srq_init_info {
  uint64_t ring_pa;
  uint64_t value_w5;
  uint64_t value_w1;
  yolviw_pd *pd;
  uint32_t srq_id;
  uint32_t limit;
  uint32_t first_pm_pbl_idx;
  uint8_t pbl_mode;
  uint8_t word7;
  uint8_t pbl_mapped;
  uint8_t flag60;
  uint8_t flag61;
  yolviw_srq_uk_init_info uk;
};

// With change_limit at 0, new_limit is ignored and the present limit is sent again. flag61 is
// taken either way, but only survives while the resulting limit is nonzero.
struct yolviw_srq_modify_info {
  uint32_t new_limit;
  uint8_t change_limit;
  uint8_t flag61;
};

int32_t yolviw_srq_uk_init(yolviw_srq *srq, const yolviw_srq_uk_init_info *info);
// Runs yolviw_srq_uk_init itself on info->uk, so a caller using this one need not call that first.
// Create, modify and destroy depend on the fields set here.
int32_t yolviw_srq_init(yolviw_srq *srq, yolviw_srq_init_info *info);
int32_t yolviw_srq_create(yolviw_srq *srq, uint64_t scratch, uint8_t post);
int32_t yolviw_srq_modify(yolviw_srq *srq, const yolviw_srq_modify_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_srq_destroy(yolviw_srq *srq, uint64_t scratch, uint8_t post);
uint8_t *yolviw_srq_next_wqe(yolviw_srq *srq, uint32_t *index);
int32_t yolviw_srq_take_slot(yolviw_srq *srq);
// Takes a ring element and a shadow slot, and fills both. It needs no control queue.
int32_t yolviw_post_receive_srq(yolviw_srq *srq, const yolviw_post_rq_info *info);
// The shared queue a completion's context names: a slot of the shadow area
// of a queue the device created; null otherwise.
yolviw_srq *yolviw_srq_for_slot(const yolviw_device *dev, uint64_t slot_address, uint32_t *slot);

// c0 supplies three bits, so 9 is stored as 1. Any nonzero c1 sets its bit, whereas c2 to c5 count
// only by their lowest bit: a 2 there sets nothing.
struct yolviw_qp_create_info {
  uint8_t c0, c1, c2, c3, c4, c5;
};

// Only the low three bits of next_state are used. m8 and m9 matter solely when that state is 5,
// and are then tested for nonzero; the other m fields contribute their lowest bit whatever the
// state.
struct yolviw_qp_modify_info {
  uint8_t unused[16];
  uint16_t value_m;
  uint8_t next_state;
  uint8_t value_n;
  uint8_t m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11;
};

// code_a, code_b and code_c are read only with user_codes set, value_d and value_e only with
// word1_valid set. code_a and code_b go with flush61, code_c with flush62.
struct yolviw_qp_flush_info {
  uint16_t code_a;
  uint16_t code_b;
  uint32_t code_c;
  uint16_t value_d;
  uint8_t value_e;
  uint8_t flush61;
  uint8_t flush62;
  uint8_t user_codes;
  uint8_t word1_valid;
};

// Names the pair by number rather than by record, so an upload needs the device and its control
// queue but no yolviw_qp.
struct yolviw_qp_upload_info {
  uint64_t buf_pa;
  uint8_t flag62;
  uint8_t flag61;
  uint32_t qp_id;
  uint8_t qp_type;
};

struct yolviw_qp_tcp_info {
  uint8_t t[14];          // T1-T14
  uint16_t t15, t16;
  uint32_t t17, t18, t19, t20, t21;
  uint16_t t22, t23, t24, t25;
  uint32_t t26;
  uint8_t t27, t28, t29, t30, t31, t32, t33;
  // Stored as seven low/high pairs for context words 9 to 15: T34 is the low half of word 9, T35
  // its high half, and T36 starts word 10.
  uint32_t t34_47[14];    // T34-T47
  uint32_t t48;
  uint8_t t49;
  uint32_t t50, t51, t52, t53;
  uint8_t t54, t55;
};

// I4 is i[0] and I21 is i[17]. Of i22 only the low 8 bits are used, and only when I20 is nonzero.
struct yolviw_qp_iwarp_info {
  uint16_t i1, i2, i3;
  uint8_t i[18];          // I4-I21
  uint16_t i22;
};

// The valid flags govern the two pointers. A clear flag means its block is ignored even if the
// pointer is set; a set flag with a null pointer fails the whole call.
struct yolviw_qp_ctx_info {
  uint64_t value_v;
  const yolviw_qp_tcp_info *tcp_info;
  const yolviw_qp_iwarp_info *iwarp_info;
  uint16_t cq_value_s;
  uint16_t cq_value_r;
  uint8_t value_g;
  uint8_t flag_h;
  uint8_t tcp_info_valid;
  uint8_t iwarp_info_valid;
};

int32_t yolviw_qp_init(yolviw_qp *qp, yolviw_qp_init_info *info);
// For this and the other control commands, scratch goes to yolviw_cqp_start_wqe and post to
// yolviw_cqp_finish_wqe. Success means the command was placed, not that the engine has carried it
// out.
int32_t yolviw_qp_create(yolviw_qp *qp, const yolviw_qp_create_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_qp_modify(yolviw_qp *qp, const yolviw_qp_modify_info *info, uint64_t scratch, uint8_t post);
// first_flag lands in header bit 55 and second_flag in bit 54, the reverse of what their order
// suggests.
int32_t yolviw_qp_destroy(yolviw_qp *qp, uint64_t scratch, uint8_t first_flag, uint8_t second_flag, uint8_t post);
// Returns success without placing a command when nothing is left to flush, so a caller must not
// count on a completion for scratch in that case.
int32_t yolviw_qp_flush_wqes(yolviw_qp *qp, const yolviw_qp_flush_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_qp_upload_context(yolviw_device *dev, const yolviw_qp_upload_info *info, uint64_t scratch,
                                 uint8_t post);
int32_t yolviw_suspend_qp(yolviw_cqp *cqp, uint64_t scratch, uint32_t qp_id, uint8_t post);
int32_t yolviw_resume_qp(yolviw_cqp *cqp, uint64_t scratch, uint32_t qp_id, uint16_t value, uint8_t post);
// qp_ctx must have room for words 0 to 24, 200 bytes. Clear it first if old contents matter,
// because words belonging to an absent block are not written.
int32_t yolviw_qp_setctx(yolviw_qp *qp, uint8_t *qp_ctx, const yolviw_qp_ctx_info *info);
// Encoded size of a ring of units 32-byte units.
uint8_t yolviw_qp_encoded_size(uint32_t units);

// ------------------------------------------------------------ memory registration
struct yolviw_alloc_stag_info {
  uint64_t total_len;
  uint32_t pbl_mode;
  uint32_t stag_idx;
  uint32_t flag46;
  uint16_t pd_id;
  uint8_t flag53;
  uint8_t flag60;
  uint8_t hmc_fn_id;
  uint8_t flag61;
};

struct yolviw_reg_ns_info {
  uint64_t reg_addr_pa;
  uint64_t addr_a;
  uint64_t addr_b;
  uint32_t total_len;
  uint32_t flag46;
  uint32_t pbl_mode;
  uint32_t first_pm_pbl_idx;
  uint32_t addr_mode;
  uint32_t stag_idx;
  uint16_t access_rights;
  uint16_t pd_id;
  uint8_t stag_key;
  uint8_t flag60;
  uint8_t hmc_fn_id;
  uint8_t flag61;
};

struct yolviw_reg_shared_info {
  uint64_t addr;
  uint32_t addr_mode;
  uint32_t new_stag_idx;
  uint32_t parent_stag_idx;
  uint32_t access_rights;
  uint16_t pd_id;
  uint8_t new_stag_key;
};

struct yolviw_dealloc_stag_info {
  uint32_t stag_idx;
  uint16_t pd_id;
  uint8_t mr;
};

int32_t yolviw_alloc_stag(yolviw_device *dev, const yolviw_alloc_stag_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_mr_reg_non_shared(yolviw_device *dev, const yolviw_reg_ns_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_mr_reg_shared(yolviw_device *dev, const yolviw_reg_shared_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_dealloc_stag(yolviw_device *dev, const yolviw_dealloc_stag_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_query_stag(yolviw_device *dev, uint64_t scratch, uint32_t stag_idx, uint8_t post);
int32_t yolviw_mw_alloc(yolviw_device *dev, uint64_t scratch, uint32_t stag_idx, uint16_t pd_id, uint8_t post);

// ------------------------------------------------------------ address vectors, multicast groups, quad hash
struct yolviw_av_info {
  uint32_t value_a, value_b, value_c, value_d;
  uint32_t addr0;
  uint32_t unused;
  uint32_t addr[4];  // address words 1-4
  uint8_t ipv4;
  uint8_t flag62;
  uint32_t index;
  uint8_t flag61;
  uint8_t flag60;
  uint16_t value_e;
  uint16_t value_f;
  uint32_t value_g;
};

struct yolviw_mcast_grp_entry {
  uint16_t value_p;
  uint8_t flags;  // bit 0: in use
  uint32_t qp_id;
  uint32_t use_cnt;
};
// Sizes the entries array inside yolviw_mcast_grp_info, so a change alters that record's layout
// and the most members one record can hold.
constexpr uint32_t kIwMcastMembers = 8;

struct yolviw_mcast_grp_info {
  uint32_t mg_id;
  uint32_t member_count;
  uint8_t *ctx_va;
  uint64_t ctx_pa;
  uint64_t unused;
  yolviw_mcast_grp_entry entries[kIwMcastMembers];
};

struct yolviw_qhash_info {
  uint32_t manage;
  uint32_t entry_type;
  uint8_t ipv4;
  uint32_t id;
  // The arms place addr_x differently: at byte 8 in t1, byte 4 in t23 and byte 0 in t4. An address
  // written through one arm is therefore misread through another.
  union {
    struct {
      uint32_t p1, p2;
      uint8_t addr_x[16];
      uint8_t unused[4];
      uint8_t addr_y[16];
    } t1;
    struct {
      uint32_t p1;
      uint8_t addr_x[16];
    } t23;
    struct {
      uint8_t addr_x[16];
    } t4;
  } body;
  uint8_t flag59;
};

int32_t yolviw_access_addr_vect(yolviw_cqp *cqp, const yolviw_av_info *info, uint8_t opcode, uint64_t scratch,
                                uint8_t post);
int32_t yolviw_create_addr_vect(yolviw_cqp *cqp, const yolviw_av_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_modify_addr_vect(yolviw_cqp *cqp, const yolviw_av_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_destroy_addr_vect(yolviw_cqp *cqp, const yolviw_av_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_access_mcast_grp(yolviw_cqp *cqp, yolviw_mcast_grp_info *info, uint8_t opcode, uint64_t scratch,
                                uint8_t post);
int32_t yolviw_create_mcast_grp(yolviw_cqp *cqp, yolviw_mcast_grp_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_modify_mcast_grp(yolviw_cqp *cqp, yolviw_mcast_grp_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_destroy_mcast_grp(yolviw_cqp *cqp, yolviw_mcast_grp_info *info, uint64_t scratch, uint8_t post);
// This call and the add and delete calls below take no control queue, scratch or post flag; they
// work from the group record alone, unlike the commands above.
int32_t yolviw_create_mg_ctx(yolviw_mcast_grp_info *info);
int32_t yolviw_add_mcast_grp(yolviw_mcast_grp_info *info, const yolviw_mcast_grp_entry *entry);
int32_t yolviw_del_mcast_grp(yolviw_mcast_grp_info *info, const yolviw_mcast_grp_entry *entry);
bool yolviw_mg_entry_match(const yolviw_mcast_grp_entry *a, const yolviw_mcast_grp_entry *b);
int32_t yolviw_manage_quad_hash_table_entry(yolviw_cqp *cqp, const yolviw_qhash_info *info, uint64_t scratch,
                                            uint8_t post);

// ------------------------------------------------------------ unreliable-datagram queue pairs

struct yolviw_uda_post_info {
  uint64_t u1, u2, u3, u4, u5, u6, u7, u8, u9;
  uint64_t wr_id;
  const void *data;  // a fragment list, or the inline data
  uint32_t count;    // fragments, or inline bytes
  uint64_t u13, u14, u15, u16, u17, u18, u19;
};

// The members have the signatures of the yolviw_uda_* posting functions below. In
// uda_imm_send_push the push flag comes before post, and both are uint8_t, so a swap goes
// unnoticed by the compiler.
struct yolviw_uda_wr_op_table {
  int32_t (*uda_send)(yolviw_qp *, const yolviw_uda_post_info *, uint8_t);
  int32_t (*uda_imm_send)(yolviw_qp *, const yolviw_uda_post_info *, uint8_t);
  int32_t (*uda_imm_send_push)(yolviw_qp *, const yolviw_uda_post_info *, uint8_t, uint8_t);
  int32_t (*uda_post_recv)(yolviw_qp *, const yolviw_post_rq_info *);
};

int32_t yolviw_uda_qp_init(yolviw_qp *qp, yolviw_uda_qp_init_info *info, const uint8_t *mac);
// Unlike yolviw_qp_setctx this gets neither a context pointer nor parameter blocks, only the
// pair's record.
int32_t yolviw_uda_qp_setctx(yolviw_qp *qp);
int32_t yolviw_uda_qp_create(yolviw_qp *qp, const yolviw_qp_create_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_uda_qp_modify(yolviw_qp *qp, const yolviw_qp_modify_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_uda_qp_destroy(yolviw_qp *qp, uint64_t scratch, uint8_t post);
int32_t yolviw_uda_qp_flush_wqes(yolviw_qp *qp, const yolviw_qp_flush_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_uda_uk_init(yolviw_qp *qp);
int32_t yolviw_uda_send(yolviw_qp *qp, const yolviw_uda_post_info *info, uint8_t post);
int32_t yolviw_uda_imm_send(yolviw_qp *qp, const yolviw_uda_post_info *info, uint8_t post);
int32_t yolviw_uda_imm_send_push(yolviw_qp *qp, const yolviw_uda_post_info *info, uint8_t push, uint8_t post);
int32_t yolviw_uda_post_recv(yolviw_qp *qp, const yolviw_post_rq_info *info);
// A receive element on the queue pair's own ring; name is the operation
// its messages carry.
int32_t yolviw_put_receive(yolviw_qp *qp, const yolviw_post_rq_info *info, const char *name);
// Inline data as an element holds it: bytes 0-15, then from byte 32 on.
void yolviw_put_inline(uint8_t *dst, const uint8_t *data, uint32_t len);
