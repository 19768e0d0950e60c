// The RDMA engine's routines and the operation tables that the device
// record points at. The bring-up and glue reach the engine only through
// those tables.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/rdma/yolviw_type.h"

// The queue pair's own records (see yolviw_qp.h).
struct yolviw_post_sq_info;
// Names alone are enough here because the prototypes and table slots only pass these records by
// pointer. Code that reads or writes a member has to include yolviw_qp.h, as yolviw_av.cpp does.
struct yolviw_post_rq_info;
struct yolviw_fast_reg_info;
struct yolviw_qp_init_info;
struct yolviw_qp_create_info;
struct yolviw_qp_modify_info;
struct yolviw_qp_flush_info;
struct yolviw_qp_upload_info;
struct yolviw_qp_ctx_info;
struct yolviw_alloc_stag_info;
struct yolviw_reg_ns_info;
struct yolviw_reg_shared_info;
struct yolviw_dealloc_stag_info;
struct yolviw_srq_init_info;
struct yolviw_srq_uk_init_info;
struct yolviw_srq_modify_info;
struct yolviw_av_info;
struct yolviw_qhash_info;
struct yolviw_mcast_grp_info;
struct yolviw_mcast_grp_entry;
struct yolviw_uda_qp_init_info;

// ------------------------------------------------------------ word access and small helpers
void yolviw_put_wqe_word(void *base, uint32_t byte_offset, uint64_t value);
// The offset counts bytes, not words, in the reader as in the writer: the third 64-bit word of an
// element is at 16, not 2. The value comes back through the pointer, since nothing is returned.
void yolviw_get_wqe_word(const void *base, uint32_t byte_offset, uint64_t *value);
// Unlike the element helpers, this one takes its address as an integer and its value as 32 bits,
// so a 64-bit value passed here loses its upper half.
void yolviw_write_doorbell(uint64_t address, uint32_t byte_offset, uint32_t value);
void yolviw_put_fragment(void *wqe, uint32_t byte_offset, const yolviw_sge *sge);
// Places a MAC address into a word, first byte in bits 47:40.
uint64_t yolviw_mac_word(const uint8_t *mac);
// Entries taken and not yet given back (head ahead of tail); size > 0.
uint32_t yolviw_ring_used(const yolviw_ring *ring);
// The ring rule of the whole engine: full when size - 1 entries are out.
bool yolviw_ring_full(const yolviw_ring *ring);
// Debug print of the engine (mask 0x40).
void yolviw_msg(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ------------------------------------------------------------ device and work-request side
int32_t yolviw_device_init(yolviw_device *dev, const yolviw_device_setup_args *args);
int32_t yolviw_device_init_uk(yolviw_device *dev);
// The id parameter is 16 bits wide, so a larger number is cut before the routine can check it:
// 65536 arrives as 0. Range checks on wider ids belong in the caller.
int32_t yolviw_pd_init(yolviw_device *dev, yolviw_pd *pd, uint16_t pd_id);
bool yolviw_device_ok(const yolviw_device *dev);
// The command builders in yolviw_av.cpp ask this before they take an element and answer
// kIwErrBadPointer on false. Keep that order in new commands, so that a bad queue is refused
// before anything is reserved on it.
bool yolviw_cqp_ok(const yolviw_cqp *cqp);
// The HMC description of the device's own function (PF: its own, VF: by id).
yolv_hmc_info *yolviw_own_hmc_info(const yolviw_device *dev);
uint32_t yolviw_pble_count(const yolviw_device *dev);
uint32_t yolviw_reg(const yolviw_device *dev, uint32_t pf_offset, uint32_t vf_base);
// The device's records that hardware-written addresses may name: a
// completion queue is tracked by its creation (the control completion queue
// always counts), a queue pair by the layer that creates it.
void yolviw_track_cq(yolviw_device *dev, yolviw_cq *cq);
void yolviw_untrack_cq(yolviw_device *dev, yolviw_cq *cq);
bool yolviw_cq_known(const yolviw_device *dev, const yolviw_cq *cq);
void yolviw_track_qp(yolviw_device *dev, yolviw_qp *qp);
// The layer that tracked a queue pair has to untrack it too, and before the record's memory is
// released. Otherwise an address written by the hardware could still be matched to a record that
// is gone.
void yolviw_untrack_qp(yolviw_device *dev, yolviw_qp *qp);
bool yolviw_qp_known(const yolviw_device *dev, const yolviw_qp *qp);

// This and the two size helpers below hand their answer back through the last pointer and return a
// status. Test the status before using the answer.
int32_t yolviw_wqe_shift_for(uint32_t size, uint8_t frag_limit, uint8_t *shift);
int32_t yolviw_fragcnt_to_wqesize(uint32_t frag_cnt, uint32_t *size);
int32_t yolviw_imm_data_size_to_wqesize(uint32_t data_size, uint32_t *size);
int32_t yolviw_qp_uk_init(yolviw_qp *qp, const yolviw_qp_uk_init_info *info);
// Both element getters return the element itself and write its index through the pointer, so there
// is no status code to tell the caller why an element could not be had.
uint8_t *yolviw_qp_next_sq_wqe(yolviw_qp *qp, uint32_t *index, uint32_t wqe_size);
uint8_t *yolviw_qp_next_rq_wqe(yolviw_qp *qp, uint32_t *index);
int32_t yolviw_qp_post_doorbell(yolviw_qp *qp);
int32_t yolviw_qp_push_doorbell(yolviw_qp *qp);
// The last two arguments have the same type, so swapping flag and post still compiles. Check the
// order at each call.
int32_t yolviw_nop(yolviw_qp *qp, uint64_t wr_id, uint8_t flag, uint8_t post);

// ------------------------------------------------------------ control queue pair and its completion queue
int32_t yolviw_cqp_init(yolviw_cqp *cqp, const yolviw_cqp_init_info *info);
int32_t yolviw_cqp_create(yolviw_cqp *cqp, uint16_t *maj_err, uint16_t *min_err);
int32_t yolviw_cqp_post_sq(yolviw_cqp *cqp);
// This is the getter that reports the element's index. The builders in yolviw_av.cpp use
// yolviw_cqp_start_wqe instead, which also records the scratch value and hands over a zeroed
// element, so they write only the words they need.
uint8_t *yolviw_cqp_get_next_send_wqe(yolviw_cqp *cqp, uint32_t *wqe_idx);
int32_t yolviw_cqp_destroy(yolviw_cqp *cqp);
int32_t yolviw_cqp_create_done(yolviw_cqp *cqp);
int32_t yolviw_cqp_destroy_done(yolviw_cqp *cqp);
// The opcode names the command being waited for, and the completion's details are delivered
// through info, separately from the returned status.
int32_t yolviw_poll_for_cqp_op_done(yolviw_cqp *cqp, uint8_t opcode, yolviw_ccq_cqe_info *info);
// Reserves and zeroes the next element, records the scratch value; null
// (after the caller's ring-full message) when the ring is full.
uint8_t *yolviw_cqp_start_wqe(yolviw_cqp *cqp, uint64_t scratch);
// Writes the header (opcode, polarity, the command's bits) last and posts
// when asked.
int32_t yolviw_cqp_finish_wqe(yolviw_cqp *cqp, uint8_t *wqe, uint8_t opcode, uint64_t header_bits, uint8_t post);

// The header bits of a completion-queue create (or destroy) element besides
// the opcode and the polarity.
uint64_t yolviw_cq_header_bits(const yolviw_cq *cq, bool create, uint8_t check_overflow);
// A completion-event-queue id the commands accept: up to 256.
bool yolviw_ceq_id_ok(uint32_t ceq_id);
int32_t yolviw_ccq_init(yolviw_cq *ccq, const yolviw_ccq_init_info *info);
// The scratch and post pair recurs through the commands. In the builders of yolviw_av.cpp, scratch
// is recorded when the element is taken, and post goes to yolviw_cqp_finish_wqe. With post zero
// the element is complete but not yet announced, and the caller still has to post the queue.
int32_t yolviw_ccq_create(yolviw_cq *ccq, uint64_t scratch, uint8_t check_overflow, uint8_t post);
int32_t yolviw_ccq_destroy(yolviw_cq *ccq, uint64_t scratch, uint8_t post);
int32_t yolviw_ccq_create_done(yolviw_cq *ccq);
int32_t yolviw_ccq_null_op(yolviw_cq *ccq);
int32_t yolviw_ccq_get_cqe_info(yolviw_cq *ccq, yolviw_ccq_cqe_info *info);
int32_t yolviw_ccq_arm(yolviw_cq *ccq);

// ------------------------------------------------------------ device commands
int32_t yolviw_manage_push_page(yolviw_cqp *cqp, const yolviw_push_page_info *info, uint64_t scratch, uint8_t post);
// Three 8-bit arguments follow scratch, so the compiler cannot catch a wrong order. The two FPM
// commands below have the same shape but a different meaning: function id, post, then
// poll_registers.
int32_t yolviw_manage_hmc_pm_func_table(yolviw_cqp *cqp, uint64_t scratch, uint8_t vf_index, uint8_t flag,
                                        uint8_t post);
int32_t yolviw_commit_fpm_values(yolviw_cqp *cqp, uint64_t scratch, uint8_t hmc_fn_id, uint8_t post,
                                 uint8_t poll_registers);
int32_t yolviw_query_fpm_values(yolviw_cqp *cqp, uint64_t scratch, uint8_t hmc_fn_id, uint8_t post,
                                uint8_t poll_registers);
int32_t yolviw_add_arp_cache_entry(yolviw_cqp *cqp, const yolviw_arp_entry_info *info, uint64_t scratch,
                                   uint8_t post);
// Scratch comes before the index here. If the two are swapped the call still compiles, and the
// scratch value is cut to 16 bits and taken as the index.
int32_t yolviw_delete_arp_cache_entry(yolviw_cqp *cqp, uint64_t scratch, uint16_t arp_index, uint8_t post);
int32_t yolviw_query_arp_cache_entry(yolviw_cqp *cqp, uint64_t scratch, uint16_t arp_index, uint8_t post);
int32_t yolviw_manage_apbvt_entry(yolviw_cqp *cqp, const yolviw_apbvt_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_alloc_local_mac_ipaddr_entry(yolviw_cqp *cqp, uint64_t scratch, uint8_t post);
int32_t yolviw_add_local_mac_ipaddr_entry(yolviw_cqp *cqp, const yolviw_local_mac_ip_info *info, uint64_t scratch,
                                          uint8_t post);
// The entry index is 8 bits wide, so 256 would arrive as entry 0. Check a wider index before the
// call.
int32_t yolviw_delete_local_mac_ipaddr_entry(yolviw_cqp *cqp, uint64_t scratch, uint8_t entry_idx, uint8_t post);
int32_t yolviw_cqp_nop(yolviw_cqp *cqp, uint64_t scratch, uint8_t post);
int32_t yolviw_commit_fpm_values_done(yolviw_cqp *cqp);
int32_t yolviw_query_fpm_values_done(yolviw_cqp *cqp);
int32_t yolviw_manage_hmc_pm_func_table_done(yolviw_cqp *cqp);
// Two 64-bit values are followed by two 32-bit ones, so each pair can be swapped unnoticed:
// scratch goes before sd_pa, and count before hmc_fn_id. The function id is 32 bits here but 8
// bits in the FPM commands.
int32_t yolviw_update_pe_sds(yolviw_cqp *cqp, uint64_t scratch, uint64_t sd_pa, uint32_t count, uint32_t hmc_fn_id,
                             uint8_t post);
int32_t yolviw_static_hmc_pages_allocated(yolviw_cqp *cqp, uint64_t scratch, uint8_t hmc_fn_id, uint8_t post,
                                          uint8_t poll_registers);

// ------------------------------------------------------------ FPM buffers, HMC objects and the page-list pool
int32_t yolviw_init_iw_hmc(yolviw_device *dev, uint8_t hmc_fn_id);
// No length is passed with the buffer, so the caller must supply one that holds the whole query
// layout. Results go to two places, info and function_byte, and both must be valid to write.
int32_t yolviw_parse_fpm_qry_buf(const uint8_t *buf, yolv_hmc_info *info, uint8_t *function_byte);
int32_t yolviw_configure_iw_fpm(yolviw_device *dev, uint8_t hmc_fn_id);
// The number of rows is not passed either: the caller's array has to be large enough for every
// object row the parser fills.
int32_t yolviw_parse_fpm_cmt_buf(const uint8_t *buf, yolv_hmc_obj *rows);

// This group takes the yolv_hw record and returns yolv_status, unlike the int32_t routines around
// it. Do not compare its results with the kIw codes without converting them.
yolv_status yolv_create_iw_hmc_obj(yolv_hw *hw, yolv_iw_hmc_create_info *info);
// The finish step takes the same info block type as the create step. Of the reg and noreg
// variants, only the reg ones have slots in yolviw_hmc_op_table; the delete side below follows the
// same pattern.
yolv_status yolv_hmc_iw_finish_add_sd_reg(yolv_hw *hw, yolv_iw_hmc_create_info *info);
yolv_status yolv_hmc_iw_finish_add_sd_noreg(yolv_hw *hw, yolv_iw_hmc_create_info *info);
yolv_status yolv_del_iw_hmc_obj(yolv_hw *hw, yolv_iw_hmc_delete_info *info);
yolv_status yolv_iw_finish_del_sd_reg(yolv_hw *hw, yolv_iw_hmc_delete_info *info);
yolv_status yolv_iw_finish_del_sd_noreg(yolv_hw *hw, yolv_iw_hmc_delete_info *info);

int32_t yolviw_hmc_init_pble(yolviw_device *dev);
int32_t yolviw_back_pble_chunks(yolviw_pble_level *l, uint32_t level, uint32_t n, uint8_t *address);
// A chunk is named by its level and the index returned here, together. Keep both: the address
// lookup, the first-index lookup and the free routine all ask for the pair, and none of them can
// find the level from the index alone.
int32_t yolviw_pf_hmc_allocate_pble(yolviw_device *dev, uint32_t level, uint32_t *chunk_index);
int32_t yolviw_pf_hmc_add_bp_for_pble(yolviw_device *dev, uint32_t level);
int32_t yolviw_pf_hmc_pble_get_va(yolviw_device *dev, uint32_t level, uint32_t chunk_index, uint8_t **address);
int32_t yolviw_pf_hmc_pble_get_first_fpm_index(yolviw_device *dev, uint32_t level, uint32_t chunk_index,
                                               uint32_t *index);
int32_t yolviw_pfvf_hmc_free_pble(yolviw_device *dev, uint32_t level, uint32_t chunk_index);
int32_t yolviw_pf_hmc_delete_pble_objects(yolviw_device *dev);
// A virtual function's pool, and the PF's side of a VF's page-list memory.
int32_t yolviw_vf_hmc_allocate_pble(yolviw_device *dev, uint32_t level, uint32_t *first_index, uint8_t **address,
                                    uint32_t *chunk_index);
// The virtual function's routines here have no slots in yolviw_hmc_op_table, so they are called
// directly. The page block is read-only to this one, and its result comes back through pd_sd_idx.
int32_t yolviw_vf_hmc_add_bp(yolviw_device *dev, const yolv_dma_block *page, uint32_t type, uint32_t level,
                             uint32_t *pd_sd_idx);
int32_t yolviw_pf_configure_vf_bp_for_pbles(yolviw_device *dev, uint8_t hmc_fn_id, uint32_t type, uint32_t index,
                                            uint64_t pa);
// Only the function id is given, with no type or index, so a caller cannot use this to withdraw a
// single page.
int32_t yolviw_pf_unconfigure_vf_pble_bp(yolviw_device *dev, uint8_t hmc_fn_id);
void yolviw_vf_free_pble_bp(yolviw_device *dev);
// The counts, like the bases in the next routine, come as a bare pointer with no length. The
// caller has to provide as many elements as the routine reads.
int32_t yolviw_pf_init_vfhmc(yolviw_device *dev, uint8_t vf_hmc_fn_id, const uint32_t *counts);
int32_t yolviw_vf_configure_vffpm(yolviw_device *dev, const uint32_t *bases);

// ------------------------------------------------------------ completion queues
int32_t yolviw_cq_init(yolviw_cq *cq, yolviw_cq_init_info *info);
// The two trailing flags are check_overflow and then post. Destroy has only post, so the fourth
// argument of a create call is the one that posts.
int32_t yolviw_cq_create(yolviw_cq *cq, uint64_t scratch, uint8_t check_overflow, uint8_t post);
int32_t yolviw_cq_destroy(yolviw_cq *cq, uint64_t scratch, uint8_t post);
int32_t yolviw_cq_modify(yolviw_cq *cq, const yolviw_cq_modify_info *info, uint64_t scratch, uint8_t post);
int32_t yolviw_cq_uk_init(yolviw_cq *cq, const yolviw_cq_uk_init_info *info);
int32_t yolviw_cq_arm(yolviw_cq *cq, uint32_t kind);
int32_t yolviw_cq_poll_completion(yolviw_cq *cq, yolviw_cq_poll_info *info, uint8_t hand_back);
// The count is 8 bits wide, so one call can give back 255 entries at most; 256 would arrive as 0.
// A larger number has to be split over several calls.
int32_t yolviw_cq_release_entries(yolviw_cq *cq, uint8_t count);
// The arguments run the other way round from the neighbouring routines: the queue pair comes
// first, as an integer address, and the completion queue second.
int32_t yolviw_cq_clear_qp_entries(uint64_t qp_address, yolviw_cq *cq);

// ------------------------------------------------------------ event queues
int32_t yolviw_ceq_init(yolviw_ceq *ceq, const yolviw_ceq_init_info *info);
int32_t yolviw_ceq_create(yolviw_ceq *ceq, uint64_t scratch, uint8_t post);
int32_t yolviw_cceq_create_done(yolviw_ceq *ceq);
int32_t yolviw_cceq_destroy_done(yolviw_ceq *ceq);
// There is no post argument here, unlike yolviw_ceq_create, so the caller cannot ask for this
// element to be held back.
int32_t yolviw_cceq_create(yolviw_ceq *ceq, uint64_t scratch);
int32_t yolviw_ceq_destroy(yolviw_ceq *ceq, uint64_t scratch, uint8_t post);
// The return value is a completion queue record and not a status. The known-address rule stated
// with yolviw_cq_known matters here, because event entries are written by the hardware.
yolviw_cq *yolviw_process_ceq(yolviw_device *dev, yolviw_ceq *ceq);
int32_t yolviw_aeq_init(yolviw_aeq *aeq, const yolviw_aeq_init_info *info);
int32_t yolviw_aeq_create(yolviw_aeq *aeq, uint64_t scratch, uint8_t post);
int32_t yolviw_aeq_destroy(yolviw_aeq *aeq, uint64_t scratch, uint8_t post);
int32_t yolviw_get_next_aeqe(yolviw_aeq *aeq, yolviw_aeqe_info *info);
// This takes the device where its neighbours take the event queue, and its table slot has the same
// exception.
int32_t yolviw_repost_aeq_entries(yolviw_device *dev, uint32_t count);
int32_t yolviw_aeq_create_done(yolviw_aeq *aeq);
int32_t yolviw_aeq_destroy_done(yolviw_aeq *aeq);

// ------------------------------------------------------------ the operation tables, slots in order
struct yolviw_queue_init_op_table {
  // The slots have to be filled in the order declared. With a positional initializer, any slots
  // left off the end become null pointers, and a call through one of them is undefined.
  int32_t (*cq_uk_init)(yolviw_cq *, const yolviw_cq_uk_init_info *);
  int32_t (*qp_uk_init)(yolviw_qp *, const yolviw_qp_uk_init_info *);
  int32_t (*srq_uk_init)(yolviw_srq *, const yolviw_srq_uk_init_info *);
  // This is the one slot in the table without an info block, so its caller has only the queue pair
  // in which to hand over settings.
  int32_t (*uda_uk_init)(yolviw_qp *);
};

// Order matters most where neighbours share a type. The two doorbell slots are interchangeable to
// the compiler, and so are rdma_write, imm_rdma_write, stag_local_invalidate and mw_bind. A mix-up
// among them builds cleanly and posts the wrong operation.
struct yolviw_qp_wr_op_table {
  int32_t (*post_doorbell)(yolviw_qp *);
  int32_t (*push_doorbell)(yolviw_qp *);
  int32_t (*rdma_write)(yolviw_qp *, const yolviw_post_sq_info *, uint8_t);
  int32_t (*rdma_read)(yolviw_qp *, const yolviw_post_sq_info *, uint8_t, uint8_t);
  // The send slots carry a 32-bit argument ahead of the 8-bit flags, which the write slots lack.
  // The immediate form has one flag more than the plain one.
  int32_t (*send)(yolviw_qp *, const yolviw_post_sq_info *, uint32_t, uint8_t);
  int32_t (*imm_rdma_write)(yolviw_qp *, const yolviw_post_sq_info *, uint8_t);
  int32_t (*imm_send)(yolviw_qp *, const yolviw_post_sq_info *, uint32_t, uint8_t, uint8_t);
  int32_t (*stag_local_invalidate)(yolviw_qp *, const yolviw_post_sq_info *, uint8_t);
  int32_t (*mw_bind)(yolviw_qp *, const yolviw_post_sq_info *, uint8_t);
  // The receive slots take no flag after the request, unlike the send side. The shared form
  // differs only in its first argument, a yolviw_srq in place of a queue pair.
  int32_t (*post_receive)(yolviw_qp *, const yolviw_post_rq_info *);
  int32_t (*post_receive_srq)(yolviw_srq *, const yolviw_post_rq_info *);
  int32_t (*nop)(yolviw_qp *, uint64_t, uint8_t, uint8_t);
};

// Four slots share one type: cqp_post_sq, cqp_destroy, cqp_create_done and cqp_destroy_done. The
// compiler cannot tell them apart, so check these by eye when the table is filled.
struct yolviw_cqp_op_table {
  int32_t (*cqp_init)(yolviw_cqp *, const yolviw_cqp_init_info *);
  int32_t (*cqp_create)(yolviw_cqp *, uint16_t *, uint16_t *);
  int32_t (*cqp_post_sq)(yolviw_cqp *);
  uint8_t *(*cqp_get_next_send_wqe)(yolviw_cqp *, uint32_t *);
  int32_t (*cqp_destroy)(yolviw_cqp *);
  int32_t (*cqp_create_done)(yolviw_cqp *);
  int32_t (*cqp_destroy_done)(yolviw_cqp *);
  int32_t (*poll_for_cqp_op_done)(yolviw_cqp *, uint8_t, yolviw_ccq_cqe_info *);
};

struct yolviw_ccq_op_table {
  int32_t (*ccq_init)(yolviw_cq *, const yolviw_ccq_init_info *);
  int32_t (*ccq_create)(yolviw_cq *, uint64_t, uint8_t, uint8_t);
  // Destroy has one flag where create has two, so a create call copied for a destroy has to drop
  // check_overflow and keep post.
  int32_t (*ccq_destroy)(yolviw_cq *, uint64_t, uint8_t);
  int32_t (*ccq_create_done)(yolviw_cq *);
  int32_t (*ccq_null_op)(yolviw_cq *);
  int32_t (*ccq_get_cqe_info)(yolviw_cq *, yolviw_ccq_cqe_info *);
  int32_t (*ccq_arm)(yolviw_cq *);
};

struct yolviw_ceq_op_table {
  int32_t (*ceq_init)(yolviw_ceq *, const yolviw_ceq_init_info *);
  // Create and destroy have the same signature, here and in the asynchronous event table below, so
  // only their position keeps them apart.
  int32_t (*ceq_create)(yolviw_ceq *, uint64_t, uint8_t);
  int32_t (*cceq_create_done)(yolviw_ceq *);
  int32_t (*cceq_destroy_done)(yolviw_ceq *);
  int32_t (*cceq_create)(yolviw_ceq *, uint64_t);
  int32_t (*ceq_destroy)(yolviw_ceq *, uint64_t, uint8_t);
  yolviw_cq *(*process_ceq)(yolviw_device *, yolviw_ceq *);
};

struct yolviw_aeq_op_table {
  int32_t (*aeq_init)(yolviw_aeq *, const yolviw_aeq_init_info *);
  int32_t (*aeq_create)(yolviw_aeq *, uint64_t, uint8_t);
  int32_t (*aeq_destroy)(yolviw_aeq *, uint64_t, uint8_t);
  int32_t (*get_next_aeqe)(yolviw_aeq *, yolviw_aeqe_info *);
  int32_t (*repost_aeq_entries)(yolviw_device *, uint32_t);
  int32_t (*aeq_create_done)(yolviw_aeq *);
  int32_t (*aeq_destroy_done)(yolviw_aeq *);
};

struct yolviw_pd_op_table {
  int32_t (*pd_init)(yolviw_device *, yolviw_pd *, uint16_t);
};

// Most slots act on a queue pair, but only those with a 64-bit scratch and a final flag follow the
// command pattern of the control queue. The rest, such as qp_setctx and the lsmm and rtr sends,
// have no scratch value.
struct yolviw_qp_op_table {
  int32_t (*qp_init)(yolviw_qp *, yolviw_qp_init_info *);
  int32_t (*qp_create)(yolviw_qp *, const yolviw_qp_create_info *, uint64_t, uint8_t);
  int32_t (*qp_modify)(yolviw_qp *, const yolviw_qp_modify_info *, uint64_t, uint8_t);
  // Three 8-bit arguments end this call, against one in the uda_qp_destroy slot, so the two are
  // not interchangeable.
  int32_t (*qp_destroy)(yolviw_qp *, uint64_t, uint8_t, uint8_t, uint8_t);
  int32_t (*qp_flush_wqes)(yolviw_qp *, const yolviw_qp_flush_info *, uint64_t, uint8_t);
  // The first argument is the device, not a queue pair. The queue pair to upload has to be named
  // by the info block.
  int32_t (*qp_upload_context)(yolviw_device *, const yolviw_qp_upload_info *, uint64_t, uint8_t);
  // The byte pointer is the context to be written, in memory the caller provides, and no length
  // goes with it. The const info block is the source.
  int32_t (*qp_setctx)(yolviw_qp *, uint8_t *, const yolviw_qp_ctx_info *);
  int32_t (*qp_send_lsmm)(yolviw_qp *, uint64_t, uint32_t, uint32_t);
  int32_t (*qp_send_lsmm_nostag)(yolviw_qp *, uint64_t, uint32_t);
  int32_t (*qp_send_rtr)(yolviw_qp *, uint8_t);
  // Registration through this slot works on a queue pair. The slots in yolviw_mr_op_table take the
  // device and a scratch value instead.
  int32_t (*mr_fast_register)(yolviw_qp *, const yolviw_fast_reg_info *, uint8_t);
};

struct yolviw_cq_op_table {
  int32_t (*cq_init)(yolviw_cq *, yolviw_cq_init_info *);
  int32_t (*cq_create)(yolviw_cq *, uint64_t, uint8_t, uint8_t);
  int32_t (*cq_destroy)(yolviw_cq *, uint64_t, uint8_t);
  int32_t (*cq_modify)(yolviw_cq *, const yolviw_cq_modify_info *, uint64_t, uint8_t);
};

// The routines that run per completion are kept apart from the create, modify and destroy commands
// above: none of these slots has a scratch value.
struct yolviw_cq_poll_op_table {
  int32_t (*cq_arm)(yolviw_cq *, uint32_t);
  int32_t (*cq_poll_completion)(yolviw_cq *, yolviw_cq_poll_info *, uint8_t);
  int32_t (*cq_release_entries)(yolviw_cq *, uint8_t);
  int32_t (*cq_clear_qp_entries)(uint64_t, yolviw_cq *);
};

struct yolviw_mr_op_table {
  int32_t (*alloc_stag)(yolviw_device *, const yolviw_alloc_stag_info *, uint64_t, uint8_t);
  int32_t (*mr_reg_non_shared)(yolviw_device *, const yolviw_reg_ns_info *, uint64_t, uint8_t);
  int32_t (*mr_reg_shared)(yolviw_device *, const yolviw_reg_shared_info *, uint64_t, uint8_t);
  int32_t (*dealloc_stag)(yolviw_device *, const yolviw_dealloc_stag_info *, uint64_t, uint8_t);
  int32_t (*query_stag)(yolviw_device *, uint64_t, uint32_t, uint8_t);
  // Four integers of shrinking width follow the device. Any order compiles, and a value put too
  // far to the right is cut without an error.
  int32_t (*mw_alloc)(yolviw_device *, uint64_t, uint32_t, uint16_t, uint8_t);
};

// The slot order is not the order of the prototypes above: static_hmc_pages_allocated is fifth
// here but declared last there. Fill the table from this list. The second to fifth slots share one
// type, so a shift by one place would go unnoticed.
struct yolviw_cqp_cmd_op_table {
  int32_t (*manage_push_page)(yolviw_cqp *, const yolviw_push_page_info *, uint64_t, uint8_t);
  int32_t (*manage_hmc_pm_func_table)(yolviw_cqp *, uint64_t, uint8_t, uint8_t, uint8_t);
  int32_t (*commit_fpm_values)(yolviw_cqp *, uint64_t, uint8_t, uint8_t, uint8_t);
  int32_t (*query_fpm_values)(yolviw_cqp *, uint64_t, uint8_t, uint8_t, uint8_t);
  int32_t (*static_hmc_pages_allocated)(yolviw_cqp *, uint64_t, uint8_t, uint8_t, uint8_t);
  int32_t (*add_arp_cache_entry)(yolviw_cqp *, const yolviw_arp_entry_info *, uint64_t, uint8_t);
  int32_t (*delete_arp_cache_entry)(yolviw_cqp *, uint64_t, uint16_t, uint8_t);
  int32_t (*query_arp_cache_entry)(yolviw_cqp *, uint64_t, uint16_t, uint8_t);
  int32_t (*manage_apbvt_entry)(yolviw_cqp *, const yolviw_apbvt_info *, uint64_t, uint8_t);
  int32_t (*alloc_local_mac_ipaddr_entry)(yolviw_cqp *, uint64_t, uint8_t);
  int32_t (*add_local_mac_ipaddr_entry)(yolviw_cqp *, const yolviw_local_mac_ip_info *, uint64_t, uint8_t);
  int32_t (*delete_local_mac_ipaddr_entry)(yolviw_cqp *, uint64_t, uint8_t, uint8_t);
  int32_t (*cqp_nop)(yolviw_cqp *, uint64_t, uint8_t);
  int32_t (*commit_fpm_values_done)(yolviw_cqp *);
  int32_t (*query_fpm_values_done)(yolviw_cqp *);
  int32_t (*manage_hmc_pm_func_table_done)(yolviw_cqp *);
  int32_t (*update_pe_sds)(yolviw_cqp *, uint64_t, uint64_t, uint32_t, uint32_t, uint8_t);
  int32_t (*suspend_qp)(yolviw_cqp *, uint64_t, uint32_t, uint8_t);
  // Resume has a 16-bit argument between the 32-bit one and the final flag that suspend lacks, so
  // a suspend call cannot simply be pointed at this slot.
  int32_t (*resume_qp)(yolviw_cqp *, uint64_t, uint32_t, uint16_t, uint8_t);
};

// Two status types meet in this table: the create, delete and finish slots in the middle return
// yolv_status, the others int32_t. A caller that goes through several slots needs a separate check
// for each type.
struct yolviw_hmc_op_table {
  int32_t (*init_iw_hmc)(yolviw_device *, uint8_t);
  int32_t (*parse_fpm_qry_buf)(const uint8_t *, yolv_hmc_info *, uint8_t *);
  int32_t (*configure_iw_fpm)(yolviw_device *, uint8_t);
  int32_t (*parse_fpm_cmt_buf)(const uint8_t *, yolv_hmc_obj *);
  int32_t (*hmc_init_pble)(yolviw_device *);
  int32_t (*pf_hmc_allocate_pble)(yolviw_device *, uint32_t, uint32_t *);
  int32_t (*pfvf_hmc_free_pble)(yolviw_device *, uint32_t, uint32_t);
  int32_t (*pf_hmc_delete_pble_objects)(yolviw_device *);
  yolv_status (*create_iw_hmc_obj)(yolv_hw *, yolv_iw_hmc_create_info *);
  yolv_status (*hmc_iw_finish_add_sd_reg)(yolv_hw *, yolv_iw_hmc_create_info *);
  yolv_status (*del_iw_hmc_obj)(yolv_hw *, yolv_iw_hmc_delete_info *);
  yolv_status (*iw_finish_del_sd_reg)(yolv_hw *, yolv_iw_hmc_delete_info *);
  int32_t (*pf_hmc_pble_get_va)(yolviw_device *, uint32_t, uint32_t, uint8_t **);
  int32_t (*pf_hmc_pble_get_first_fpm_index)(yolviw_device *, uint32_t, uint32_t, uint32_t *);
};

struct yolviw_srq_op_table {
  int32_t (*srq_init)(yolviw_srq *, yolviw_srq_init_info *);
  int32_t (*srq_create)(yolviw_srq *, uint64_t, uint8_t);
  int32_t (*srq_modify)(yolviw_srq *, const yolviw_srq_modify_info *, uint64_t, uint8_t);
  int32_t (*srq_destroy)(yolviw_srq *, uint64_t, uint8_t);
};

// The routines in yolviw_av.cpp have these signatures. The three address-vector slots share a
// type, as do the three multicast commands, so the order decides which opcode is sent.
struct yolviw_av_mcast_op_table {
  int32_t (*av_create)(yolviw_cqp *, const yolviw_av_info *, uint64_t, uint8_t);
  int32_t (*av_modify)(yolviw_cqp *, const yolviw_av_info *, uint64_t, uint8_t);
  int32_t (*av_destroy)(yolviw_cqp *, const yolviw_av_info *, uint64_t, uint8_t);
  int32_t (*manage_quad_hash_table_entry)(yolviw_cqp *, const yolviw_qhash_info *, uint64_t, uint8_t);
  int32_t (*mcast_create)(yolviw_cqp *, yolviw_mcast_grp_info *, uint64_t, uint8_t);
  int32_t (*mcast_modify)(yolviw_cqp *, yolviw_mcast_grp_info *, uint64_t, uint8_t);
  int32_t (*mcast_destroy)(yolviw_cqp *, yolviw_mcast_grp_info *, uint64_t, uint8_t);
  // Adding or deleting a member changes only the list in memory. The context that the engine reads
  // is rebuilt by the create, modify and destroy commands, so a change to a live group needs a
  // modify after it.
  int32_t (*add_mcast_grp)(yolviw_mcast_grp_info *, const yolviw_mcast_grp_entry *);
  int32_t (*del_mcast_grp)(yolviw_mcast_grp_info *, const yolviw_mcast_grp_entry *);
};

struct yolviw_uda_op_table {
  int32_t (*uda_qp_init)(yolviw_qp *, yolviw_uda_qp_init_info *, const uint8_t *);
  int32_t (*uda_qp_create)(yolviw_qp *, const yolviw_qp_create_info *, uint64_t, uint8_t);
  int32_t (*uda_qp_modify)(yolviw_qp *, const yolviw_qp_modify_info *, uint64_t, uint8_t);
  int32_t (*uda_qp_destroy)(yolviw_qp *, uint64_t, uint8_t);
  int32_t (*uda_qp_flush_wqes)(yolviw_qp *, const yolviw_qp_flush_info *, uint64_t, uint8_t);
  // Only the queue pair is passed, while qp_setctx also takes the context memory and an info
  // block. Everything this call needs from its caller must be in the record beforehand.
  int32_t (*uda_qp_setctx)(yolviw_qp *);
};

// The extern is needed: a const object at namespace scope has internal linkage in C++ by default.
// The defining file should see this declaration, or its tables stay private to it and the link
// fails.
extern const yolviw_queue_init_op_table yolviw_queue_init_ops;
extern const yolviw_qp_wr_op_table yolviw_qp_wr_ops;
extern const yolviw_cq_poll_op_table yolviw_cq_poll_ops;
