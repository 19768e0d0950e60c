// The engine's device record and its operation tables, the protection
// domain, and the work-request side of a queue pair: word access, WQE
// sizes, slot taking with NOP padding, doorbells and the NOP.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/rdma/yolviw_tracked.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "platform/runtime/runtime.h"
#include "src/zyl.h"

// Brings a device record to the point where its operation tables can be called, and hands out
// slots in a queue pair's work rings. yolviw_device_init fills the record, reads the doorbell mode
// through the mapped registers and only then installs the tables. yolviw_qp_uk_init must run
// before a slot is taken, since it sets the ring sizes and the starting polarity. A send takes its
// slot from yolviw_qp_next_sq_wqe, which moves the head and may flip the polarity; the caller
// writes the element with that polarity and then rings through yolviw_qp_post_doorbell. The ring
// and polarity fields change without a lock, so callers sharing a queue pair must serialize
// themselves.
void yolviw_msg(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes through "%s" so that a percent sign in it is not read as a format
  // again. Text beyond 511 characters has been cut by vsnprintf.
  ZylMaskedDebugPrint(kYolvDebugShared, "%s", text);
}

// ------------------------------------------------------------ word access
// Every element the engine shares is little-endian 64-bit words.
void yolviw_put_wqe_word(void *base, uint32_t byte_offset, uint64_t value) {
  // The offset is rounded down to a multiple of 8, so 13 addresses the word at 8.
  uint8_t *at = (uint8_t *)base + (byte_offset & ~7u);
  // Storing byte by byte gives the same layout on any host byte order and needs no alignment:
  // 0x0102 puts 0x02 at byte 0 and 0x01 at byte 1.
  for (int i = 0; i < 8; ++i) at[i] = (uint8_t)(value >> (8 * i));
}

void yolviw_get_wqe_word(const void *base, uint32_t byte_offset, uint64_t *value) {
  const uint8_t *at = (const uint8_t *)base + (byte_offset & ~7u);
  uint64_t v = 0;
  // Each byte is widened before the shift; left as an int, it could not be moved into the upper
  // half of the word.
  for (int i = 0; i < 8; ++i) v |= (uint64_t)at[i] << (8 * i);
  *value = v;
}

// Doorbells live in the mapped register window: reached through the
// platform's physical-memory primitive, never by a plain pointer.
void yolviw_write_doorbell(uint64_t address, uint32_t byte_offset, uint32_t value) {
  // A queue set up without a register window has no doorbell to ring.
  if (address == 0) return;
  // The offset is rounded down to a 4-byte boundary, because the register is written as one 32-bit
  // value.
  PhysWrite32(address + (byte_offset & ~3u), value);
}

// A fragment takes 16 bytes: the tagged offset, then a word with the stag in its upper 32 bits and
// the length in its lower 32. byte_offset should be a multiple of 8, since the word writer drops
// the low three bits.
void yolviw_put_fragment(void *wqe, uint32_t byte_offset, const yolviw_sge *sge) {
  yolviw_put_wqe_word(wqe, byte_offset, sge->tag_off);
  yolviw_put_wqe_word(wqe, byte_offset + 8, (uint64_t)sge->stag << 32 | sge->len);
}

// The first byte of the address ends up most significant, so 02:00:00:00:00:01 becomes
// 0x020000000001. The top 16 bits stay zero.
uint64_t yolviw_mac_word(const uint8_t *mac) {
  uint64_t word = 0;
  for (int i = 0; i < 6; ++i) word = word << 8 | mac[i];
  return word;
}

// Adding the size before subtracting keeps the unsigned result from wrapping once head has passed
// the end: head 2, tail 14, size 16 gives 18 - 14 = 4. The size must not be zero here;
// yolviw_ring_full tests that first.
uint32_t yolviw_ring_used(const yolviw_ring *ring) { return (ring->head + ring->size - ring->tail) % ring->size; }

// One unit is kept free, because head equal to tail already means empty. A ring of 16 is therefore
// full at 15, and a ring of size zero counts as full so that nothing is taken from it.
bool yolviw_ring_full(const yolviw_ring *ring) {
  if (ring->size == 0) return true;
  return yolviw_ring_used(ring) == ring->size - 1;
}

// ------------------------------------------------------------ record checks
bool yolviw_device_ok(const yolviw_device *dev) { return dev != nullptr && dev->signature == kIwSigDevice; }

// The tests run left to right, so the null check has to stay ahead of the field reads.
bool yolviw_cqp_ok(const yolviw_cqp *cqp) {
  return cqp != nullptr && cqp->signature == kIwSigQp && cqp->sq_base != nullptr && yolviw_device_ok(cqp->dev);
}

// Returns the record of the function this device runs as: its own for a PF, or the matching slot
// of vf_hmc_info for a VF. The result can be null, either for an id outside the VF range or for an
// empty slot, so callers must test it.
yolv_hmc_info *yolviw_own_hmc_info(const yolviw_device *dev) {
  if (dev->is_pf) return dev->hmc_info;
  // The lower bound is tested first so that the subtraction cannot go below zero and pass as an
  // index.
  if (dev->hmc_fn_id < kIwFirstVfHmcFnId || dev->hmc_fn_id - kIwFirstVfHmcFnId >= kIwMaxVfHmc) return nullptr;
  return dev->vf_hmc_info[dev->hmc_fn_id - kIwFirstVfHmcFnId];
}

// Reports zero when the object table is not there yet, so a caller sees no PBLEs rather than an
// error.
uint32_t yolviw_pble_count(const yolviw_device *dev) {
  const yolv_hmc_info *info = yolviw_own_hmc_info(dev);
  if (info == nullptr || info->hmc_obj == nullptr) return 0;
  return info->hmc_obj[kIwHmcPble].count;
}

// A PF uses its offset as given, while VF registers form an array of 32-bit entries: vf_index 3
// reads vf_base + 12.
uint32_t yolviw_reg(const yolviw_device *dev, uint32_t pf_offset, uint32_t vf_base) {
  return dev->is_pf ? pf_offset : vf_base + 4u * dev->vf_index;
}

// ------------------------------------------------------------ tracked records
bool yolviw_cq_known(const yolviw_device *dev, const yolviw_cq *cq) {
  if (dev == nullptr || cq == nullptr) return false;
  // yolviw_track_cq keeps the device's ccq out of the list, so it has to be matched by pointer
  // here.
  return cq == dev->ccq || yolviw_list_has(dev->cq_list, cq);
}

void yolviw_track_cq(yolviw_device *dev, yolviw_cq *cq) {
  if (dev == nullptr || cq == nullptr || cq == dev->ccq) return;
  yolviw_list_push(&dev->cq_list, cq);
}

void yolviw_untrack_cq(yolviw_device *dev, yolviw_cq *cq) {
  if (dev != nullptr) yolviw_list_remove(&dev->cq_list, cq);
}

bool yolviw_qp_known(const yolviw_device *dev, const yolviw_qp *qp) {
  return dev != nullptr && qp != nullptr && yolviw_list_has(dev->qp_list, qp);
}

void yolviw_track_qp(yolviw_device *dev, yolviw_qp *qp) {
  if (dev != nullptr && qp != nullptr) yolviw_list_push(&dev->qp_list, qp);
}

void yolviw_untrack_qp(yolviw_device *dev, yolviw_qp *qp) {
  if (dev != nullptr) yolviw_list_remove(&dev->qp_list, qp);
}

// ------------------------------------------------------------ operation tables
const yolviw_queue_init_op_table yolviw_queue_init_ops = {
    .cq_uk_init = yolviw_cq_uk_init,
    .qp_uk_init = yolviw_qp_uk_init,
    .srq_uk_init = yolviw_srq_uk_init,
    .uda_uk_init = yolviw_uda_uk_init,
};

// yolviw_qp_uk_init puts this table into each queue pair it sets up, so work requests are reached
// through the queue pair and not the device.
const yolviw_qp_wr_op_table yolviw_qp_wr_ops = {
    .post_doorbell = yolviw_qp_post_doorbell,
    .push_doorbell = yolviw_qp_push_doorbell,
    .rdma_write = yolviw_rdma_write,
    .rdma_read = yolviw_rdma_read,
    .send = yolviw_send,
    .imm_rdma_write = yolviw_imm_rdma_write,
    .imm_send = yolviw_imm_send,
    .stag_local_invalidate = yolviw_stag_local_invalidate,
    .mw_bind = yolviw_mw_bind,
    .post_receive = yolviw_post_receive,
    .post_receive_srq = yolviw_post_receive_srq,
    .nop = yolviw_nop,
};

namespace {

// This table and the ones after it in this namespace have internal linkage and are reached through
// the device record, where yolviw_device_init stores their addresses. They are constant and shared
// by all devices, so nothing is ever freed or changed per device. An entry left out of an
// initializer would be a null pointer.
const yolviw_cqp_op_table kCqpOps = {
    .cqp_init = yolviw_cqp_init,
    .cqp_create = yolviw_cqp_create,
    .cqp_post_sq = yolviw_cqp_post_sq,
    .cqp_get_next_send_wqe = yolviw_cqp_get_next_send_wqe,
    .cqp_destroy = yolviw_cqp_destroy,
    .cqp_create_done = yolviw_cqp_create_done,
    .cqp_destroy_done = yolviw_cqp_destroy_done,
    .poll_for_cqp_op_done = yolviw_poll_for_cqp_op_done,
};

const yolviw_ccq_op_table kCcqOps = {
    .ccq_init = yolviw_ccq_init,
    .ccq_create = yolviw_ccq_create,
    .ccq_destroy = yolviw_ccq_destroy,
    .ccq_create_done = yolviw_ccq_create_done,
    .ccq_null_op = yolviw_ccq_null_op,
    .ccq_get_cqe_info = yolviw_ccq_get_cqe_info,
    .ccq_arm = yolviw_ccq_arm,
};

const yolviw_ceq_op_table kCeqOps = {
    .ceq_init = yolviw_ceq_init,
    .ceq_create = yolviw_ceq_create,
    .cceq_create_done = yolviw_cceq_create_done,
    .cceq_destroy_done = yolviw_cceq_destroy_done,
    .cceq_create = yolviw_cceq_create,
    .ceq_destroy = yolviw_ceq_destroy,
    .process_ceq = yolviw_process_ceq,
};

const yolviw_aeq_op_table kAeqOps = {
    .aeq_init = yolviw_aeq_init,
    .aeq_create = yolviw_aeq_create,
    .aeq_destroy = yolviw_aeq_destroy,
    .get_next_aeqe = yolviw_get_next_aeqe,
    .repost_aeq_entries = yolviw_repost_aeq_entries,
    .aeq_create_done = yolviw_aeq_create_done,
    .aeq_destroy_done = yolviw_aeq_destroy_done,
};

const yolviw_pd_op_table kPdOps = {.pd_init = yolviw_pd_init};

const yolviw_qp_op_table kQpOps = {
    .qp_init = yolviw_qp_init,
    .qp_create = yolviw_qp_create,
    .qp_modify = yolviw_qp_modify,
    .qp_destroy = yolviw_qp_destroy,
    .qp_flush_wqes = yolviw_qp_flush_wqes,
    .qp_upload_context = yolviw_qp_upload_context,
    .qp_setctx = yolviw_qp_setctx,
    .qp_send_lsmm = yolviw_qp_send_lsmm,
    .qp_send_lsmm_nostag = yolviw_qp_send_lsmm_nostag,
    .qp_send_rtr = yolviw_qp_send_rtr,
    .mr_fast_register = yolviw_mr_fast_register,
};

const yolviw_cq_op_table kCqOps = {
    .cq_init = yolviw_cq_init,
    .cq_create = yolviw_cq_create,
    .cq_destroy = yolviw_cq_destroy,
    .cq_modify = yolviw_cq_modify,
};

const yolviw_mr_op_table kMrOps = {
    .alloc_stag = yolviw_alloc_stag,
    .mr_reg_non_shared = yolviw_mr_reg_non_shared,
    .mr_reg_shared = yolviw_mr_reg_shared,
    .dealloc_stag = yolviw_dealloc_stag,
    .query_stag = yolviw_query_stag,
    .mw_alloc = yolviw_mw_alloc,
};

const yolviw_cqp_cmd_op_table kCqpCmdOps = {
    .manage_push_page = yolviw_manage_push_page,
    .manage_hmc_pm_func_table = yolviw_manage_hmc_pm_func_table,
    .commit_fpm_values = yolviw_commit_fpm_values,
    .query_fpm_values = yolviw_query_fpm_values,
    .static_hmc_pages_allocated = yolviw_static_hmc_pages_allocated,
    .add_arp_cache_entry = yolviw_add_arp_cache_entry,
    .delete_arp_cache_entry = yolviw_delete_arp_cache_entry,
    .query_arp_cache_entry = yolviw_query_arp_cache_entry,
    .manage_apbvt_entry = yolviw_manage_apbvt_entry,
    .alloc_local_mac_ipaddr_entry = yolviw_alloc_local_mac_ipaddr_entry,
    .add_local_mac_ipaddr_entry = yolviw_add_local_mac_ipaddr_entry,
    .delete_local_mac_ipaddr_entry = yolviw_delete_local_mac_ipaddr_entry,
    .cqp_nop = yolviw_cqp_nop,
    .commit_fpm_values_done = yolviw_commit_fpm_values_done,
    .query_fpm_values_done = yolviw_query_fpm_values_done,
    .manage_hmc_pm_func_table_done = yolviw_manage_hmc_pm_func_table_done,
    .update_pe_sds = yolviw_update_pe_sds,
    .suspend_qp = yolviw_suspend_qp,
    .resume_qp = yolviw_resume_qp,
};

// Four of these entries point at yolv_ functions rather than yolviw_ ones, so a change to those
// signatures has to fit this table too.
const yolviw_hmc_op_table kHmcOps = {
    .init_iw_hmc = yolviw_init_iw_hmc,
    .parse_fpm_qry_buf = yolviw_parse_fpm_qry_buf,
    .configure_iw_fpm = yolviw_configure_iw_fpm,
    .parse_fpm_cmt_buf = yolviw_parse_fpm_cmt_buf,
    .hmc_init_pble = yolviw_hmc_init_pble,
    .pf_hmc_allocate_pble = yolviw_pf_hmc_allocate_pble,
    .pfvf_hmc_free_pble = yolviw_pfvf_hmc_free_pble,
    .pf_hmc_delete_pble_objects = yolviw_pf_hmc_delete_pble_objects,
    .create_iw_hmc_obj = yolv_create_iw_hmc_obj,
    .hmc_iw_finish_add_sd_reg = yolv_hmc_iw_finish_add_sd_reg,
    .del_iw_hmc_obj = yolv_del_iw_hmc_obj,
    .iw_finish_del_sd_reg = yolv_iw_finish_del_sd_reg,
    .pf_hmc_pble_get_va = yolviw_pf_hmc_pble_get_va,
    .pf_hmc_pble_get_first_fpm_index = yolviw_pf_hmc_pble_get_first_fpm_index,
};

const yolviw_srq_op_table kSrqOps = {
    .srq_init = yolviw_srq_init,
    .srq_create = yolviw_srq_create,
    .srq_modify = yolviw_srq_modify,
    .srq_destroy = yolviw_srq_destroy,
};
const yolviw_av_mcast_op_table kAvMcastOps = {
    .av_create = yolviw_create_addr_vect,
    .av_modify = yolviw_modify_addr_vect,
    .av_destroy = yolviw_destroy_addr_vect,
    .manage_quad_hash_table_entry = yolviw_manage_quad_hash_table_entry,
    .mcast_create = yolviw_create_mcast_grp,
    .mcast_modify = yolviw_modify_mcast_grp,
    .mcast_destroy = yolviw_destroy_mcast_grp,
    .add_mcast_grp = yolviw_add_mcast_grp,
    .del_mcast_grp = yolviw_del_mcast_grp,
};
const yolviw_uda_op_table kUdaOps = {
    .uda_qp_init = yolviw_uda_qp_init,
    .uda_qp_create = yolviw_uda_qp_create,
    .uda_qp_modify = yolviw_uda_qp_modify,
    .uda_qp_destroy = yolviw_uda_qp_destroy,
    .uda_qp_flush_wqes = yolviw_uda_qp_flush_wqes,
    .uda_qp_setctx = yolviw_uda_qp_setctx,
};

}  // namespace

// ------------------------------------------------------------ device
int32_t yolviw_device_init_uk(yolviw_device *dev) {
  if (dev == nullptr) {
    yolviw_msg("%s: yolviw_cq_init: bad dev ptr\n", "yolviw_device_init_uk");
    return kIwErrBadPointer;
  }
  // yolviw_device_ok tests this value, so it passes from here on, before yolviw_device_init has
  // stored the remaining tables. Callers of the full init should go by its return status.
  dev->signature = kIwSigDevice;
  dev->queue_init_ops = &yolviw_queue_init_ops;
  return kIwOk;
}

// The arguments are checked before the record is touched. From then on a failure leaves the fields
// already copied in place, but the tables set at the end are not stored.
int32_t yolviw_device_init(yolviw_device *dev, const yolviw_device_setup_args *args) {
  static const char kName[] = "yolviw_device_init";
  if (dev == nullptr) {
    yolviw_msg("%s: yolviw_device_init: bad dev ptr", kName);
    return kIwErrBadPointer;
  }
  if (args == nullptr) {
    yolviw_msg("%s: yolviw_device_init: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  if (args->bar0 == nullptr) {
    yolviw_msg("%s: yolviw_device_init: bad bar0 ptr", kName);
    return kIwErrBadPointer;
  }
  int32_t status = yolviw_device_init_uk(dev);
  if (status != kIwOk) {
    yolviw_msg("%s: yolviw_device_init: yolviw_device_init_uk failed", kName);
    return status;
  }
  dev->hmc_fn_id = args->hmc_fn_id;
  dev->qp_value_a = args->qp_value_a;
  dev->qp_value_b = args->qp_value_b;
  dev->is_pf = args->is_pf;
  dev->fpm_query_buf_pa = args->fpm_query_buf_pa;
  dev->fpm_commit_buf_pa = args->fpm_commit_buf_pa;
  dev->fpm_query_buf = args->fpm_query_buf;
  dev->fpm_commit_buf = args->fpm_commit_buf;
  dev->hw = args->hw;
  if (dev->hw == nullptr) {
    // Every register access goes through the hardware record.
    yolviw_msg("%s: yolviw_device_init: bad info ptr", kName);
    return kIwErrBadPointer;
  }
  // The register base must be in the hardware record before the read below, which goes through
  // that record.
  dev->hw->regs = args->bar0;
  uint32_t config = yolv_rd32(dev->hw, kYolvGlgenFlashWindow);
  // The mode is a bit field of the register just read. Only 1 and 2 are accepted, and the value
  // picks the size of the doorbell area further down.
  uint32_t mode = (config >> kYolvFlashWindowPosShift) & kYolvFlashWindowPosMask;
  if (mode != 1 && mode != 2) {
    yolviw_msg("%s: yolviw_device_init: PE doorbell is not enabled in CSR val 0x%x", kName, config);
    return kIwErrDoorbell;
  }
  // The base is kept as an integer because the doorbell areas are stored as addresses and not as
  // pointers to be dereferenced.
  uint64_t base = (uint64_t)(uintptr_t)args->bar0;
  dev->doorbell_area_a = base + kYolvIwDoorbellAreaA;
  dev->doorbell_area_b = base + kYolvIwDoorbellAreaB;
  dev->doorbell_area_size = mode == 1 ? kYolvIwDoorbellAreaSizeMode1 : kYolvIwDoorbellAreaSizeMode2;
  dev->cqp_ops = &kCqpOps;
  dev->ccq_ops = &kCcqOps;
  dev->ceq_ops = &kCeqOps;
  dev->aeq_ops = &kAeqOps;
  dev->pd_ops = &kPdOps;
  dev->qp_ops = &kQpOps;
  dev->cq_ops = &kCqOps;
  dev->mr_ops = &kMrOps;
  dev->cqp_cmd_ops = &kCqpCmdOps;
  dev->hmc_ops = &kHmcOps;
  dev->srq_ops = &kSrqOps;
  dev->av_mcast_ops = &kAvMcastOps;
  dev->uda_ops = &kUdaOps;
  return kIwOk;
}

// The device must have been through yolviw_device_init_uk, or its signature check fails. The
// record keeps a pointer to the device, so the device has to outlive it. The id is stored as
// given, and the caller is the one who must keep ids distinct.
int32_t yolviw_pd_init(yolviw_device *dev, yolviw_pd *pd, uint16_t pd_id) {
  if (!yolviw_device_ok(dev)) {
    yolviw_msg("%s: yolviw_pd_init: bad dev ptr", "yolviw_pd_init");
    return kIwErrBadPointer;
  }
  if (pd == nullptr) {
    yolviw_msg("%s: yolviw_pd_init: bad pd ptr", "yolviw_pd_init");
    return kIwErrBadPointer;
  }
  pd->signature = kIwSigPd;
  pd->length = (uint32_t)sizeof(*pd);
  pd->dev = dev;
  pd->pd_id = pd_id;
  return kIwOk;
}

// ------------------------------------------------------------ WQE sizes
namespace {
constexpr uint32_t kUnit = 32;           // work queues count 32-byte units
constexpr uint8_t kMaxFragments = 7;
// The largest ring in units. Its highest index, 16383, is exactly what kShadowSqIndexMask can
// hold, so raising one means widening the other.
constexpr uint32_t kMaxUnits = 16384;
// A 128-byte element less 16 bytes.
constexpr uint32_t kMaxInline = 112;
constexpr uint8_t kOpNop = 0x0C;
constexpr uint32_t kNopFlagShift = 62;
constexpr uint32_t kShadowSqIndexMask = 0x3FFF;

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
// Zero needs its own test, since it would pass the second one.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
}  // namespace

// Finds how far a count of elements is shifted to get 32-byte units: 0, 1 or 2 for elements of 32,
// 64 or 128 bytes. The shift is written even when the size is refused. The fragment limit is not
// checked here, so the caller has to do that first.
int32_t yolviw_wqe_shift_for(uint32_t size, uint8_t frag_limit, uint8_t *shift) {
  *shift = frag_limit <= 1 ? 0 : frag_limit <= 3 ? 1 : 2;
  // The limit applies to units, not elements: 4096 elements with shift 2 make 16384 and pass,
  // while 8192 make 32768 and fail. The 64-bit cast matters, as 0x40000000 shifted by 2 would wrap
  // to zero in 32 bits and slip under the limit.
  if (size < 4 || !PowerOfTwo(size) || ((uint64_t)size << *shift) > kMaxUnits) return kIwErrSize;
  return kIwOk;
}

// The sizes must stay in step with yolviw_wqe_shift_for: one fragment gives 32 bytes, three give
// 64 and seven give 128, that is 16 bytes for each fragment plus 16 more. On an error the output
// is left unwritten.
int32_t yolviw_fragcnt_to_wqesize(uint32_t frag_cnt, uint32_t *size) {
  uint8_t count = (uint8_t)frag_cnt;
  if (count > kMaxFragments) {
    yolviw_msg("%s: yolviw_fragcnt_to_wqesize: invalid frag count 0x%x\n", "yolviw_fragcnt_to_wqesize", count);
    return kIwErrFragments;
  }
  *size = count <= 1 ? 32 : count <= 3 ? 64 : 128;
  return kIwOk;
}

// The steps follow from the 16 bytes of each element not open to data: 16 bytes of data fit in 32,
// 17 already need 64, and 49 need 128. On an error the output is left unwritten.
int32_t yolviw_imm_data_size_to_wqesize(uint32_t data_size, uint32_t *size) {
  if (data_size > kMaxInline) {
    yolviw_msg("%s: yolviw_imm_data_size_to_wqesize: invalid imm data size 0x%x\n",
               "yolviw_imm_data_size_to_wqesize", data_size);
    return kIwErrInline;
  }
  *size = data_size <= 16 ? 32 : data_size <= 48 ? 64 : 128;
  return kIwOk;
}

// ------------------------------------------------------------ queue pair
int32_t yolviw_qp_uk_init(yolviw_qp *qp, const yolviw_qp_uk_init_info *info) {
  static const char kName[] = "yolviw_qp_uk_init";
  if (qp == nullptr) {
    yolviw_msg("%s: yolviw_qp_uk_init: bad qp ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info == nullptr) {
    yolviw_msg("%s: yolviw_qp_uk_init: bad info ptr\n", kName);
    return kIwErrBadPointer;
  }
  if (info->max_sq_frag_cnt > kMaxFragments) {
    yolviw_msg("%s: yolviw_qp_uk_init: sq frag count 0x%x more than max 0x%x\n", kName, info->max_sq_frag_cnt,
               kMaxFragments);
    return kIwErrFragments;
  }
  if (info->max_rq_frag_cnt > kMaxFragments) {
    yolviw_msg("%s: yolviw_qp_uk_init: rq frag count 0x%x more than max 0x%x\n", kName, info->max_rq_frag_cnt,
               kMaxFragments);
    return kIwErrFragments;
  }
  uint8_t sq_shift = 0, rq_shift = 0;
  int32_t status = yolviw_wqe_shift_for(info->sq_size, info->max_sq_frag_cnt, &sq_shift);
  if (status != kIwOk) return status;
  // The receive size is checked even when a shared receive queue is used, so rq_size has to be
  // valid in that case as well.
  status = yolviw_wqe_shift_for(info->rq_size, info->max_rq_frag_cnt, &rq_shift);
  if (status != kIwOk) return status;
  qp->signature = kIwSigQp;
  qp->sq_base = info->sq;
  qp->rq_base = info->rq;
  qp->wqe_alloc_reg = info->wqe_alloc_reg;
  qp->shadow_area = info->shadow_area;
  qp->sq_wrid_array = info->sq_wrtrk_array;
  qp->rq_wrid_array = info->rq_wrid_array;
  qp->push_db = info->push_db;
  qp->push_wqe = info->push_wqe;
  qp->qp_id = info->qp_id;
  qp->sq_size = info->sq_size;
  qp->max_sq_frag_cnt = info->max_sq_frag_cnt;
  // The send ring counts 32-byte units while sq_size counts elements: 64 elements with shift 1
  // make a ring of 128.
  qp->sq_ring = {0, 0, info->sq_size << sq_shift};
  qp->kept[0] = info->kept[0];
  qp->kept[1] = info->kept[1];
  // With unit 0 reserved, head and tail both start at 1, so the ring is still empty. The polarity
  // starts at 1 because the flip that taking unit 0 would have made, from 0 to 1, never happens on
  // this first pass.
  if (info->reserve_unit0) {
    qp->sq_ring.head = 1;
    qp->sq_ring.tail = 1;
    qp->swqe_polarity = 1;
  } else {
    qp->swqe_polarity = 0;
  }
  // The first receive takes index 0 and flips this to 1, so elements of the first pass carry 1.
  qp->rwqe_polarity = 0;
  if (qp->use_srq) {
    qp->rq_size = 0;
    qp->rq_wqe_size = 0;
    qp->rq_wqe_words = 0;
    // A zero-sized ring makes yolviw_qp_next_rq_wqe return null, so nothing can be posted to a
    // private receive queue here.
    qp->rq_ring = {0, 0, 0};
  } else {
    qp->rq_size = info->rq_size;
    qp->max_rq_frag_cnt = info->max_rq_frag_cnt;
    qp->rq_wqe_size = rq_shift;
    // Unlike the send ring, this one counts whole elements, because all receive elements have the
    // same size.
    qp->rq_ring = {0, 0, info->rq_size};
    // The element size in 64-bit words: shift 1 gives 8 words, or 64 bytes.
    qp->rq_wqe_words = (uint8_t)(4u << rq_shift);
  }
  qp->wr_ops = &yolviw_qp_wr_ops;
  return kIwOk;
}

namespace {
// Fills exactly one 32-byte unit. The slot must have been taken first, since taking unit 0 flips
// the polarity that goes into the valid bit. The header comes after the zeroed words because it is
// the part that marks the element valid.
void WriteNop(yolviw_qp *qp, uint8_t *wqe, uint8_t flag) {
  yolviw_put_wqe_word(wqe, 0, 0);
  yolviw_put_wqe_word(wqe, 8, 0);
  yolviw_put_wqe_word(wqe, 16, 0);
  yolviw_put_wqe_word(wqe, kIwHeaderWord,
                      (uint64_t)kOpNop << kIwOpcodeShift | (uint64_t)(flag ? 1 : 0) << kNopFlagShift |
                          (uint64_t)qp->swqe_polarity << kIwValidShift);
}
}  // namespace

// Takes room for one element and returns its address, or null when it does not fit. The memory is
// not cleared, so the caller must write the whole element, its header carrying the current
// swqe_polarity. Sizes are expected to be 32, 64 or 128 bytes; anything under 32 is refused.
// Padding placed before a failed fit check stays in the ring, and a later call goes on from there.
uint8_t *yolviw_qp_next_sq_wqe(yolviw_qp *qp, uint32_t *index, uint32_t wqe_size) {
  uint32_t units = wqe_size / kUnit;
  if (units == 0 || qp->sq_ring.size == 0) return nullptr;
  // A WQE starts on a multiple of its own unit count: pad with NOPs.
  while (qp->sq_ring.head % units != 0)
    if (yolviw_nop(qp, 0, 0, 0) != kIwOk) return nullptr;
  // Units taken and left unwritten would stop the engine there: take them
  // only when all of them fit.
  yolviw_ring &ring = qp->sq_ring;
  // One unit must stay free: in a ring of 16 with 13 used, 2 more make 15 and fit, but 4 make 17
  // and do not.
  if (yolviw_ring_used(&ring) + units > ring.size - 1) return nullptr;
  uint32_t first = ring.head;
  // The ring size is a power of two of at least 4, so an aligned element of up to 4 units ends at
  // or before the last unit and never straddles the wrap.
  ring.head = (ring.head + units) % ring.size;
  // The polarity flips when unit 0 starts a WQE.
  if (first == 0) qp->swqe_polarity ^= 1;
  *index = first;
  // The index counts units whatever the element size, so it is scaled by 32 bytes.
  return (uint8_t *)(uintptr_t)(qp->sq_base + (uint64_t)first * kUnit);
}

// Takes one element from the receive ring. The head has already moved when this returns, so the
// caller must fill the slot, using the current rwqe_polarity.
uint8_t *yolviw_qp_next_rq_wqe(yolviw_qp *qp, uint32_t *index) {
  if (qp->rq_ring.size == 0 || yolviw_ring_full(&qp->rq_ring)) return nullptr;
  *index = qp->rq_ring.head;
  qp->rq_ring.head = (qp->rq_ring.head + 1) % qp->rq_ring.size;
  // Taking index 0 starts a new pass, and the flipped polarity tells its elements from those left
  // by the pass before.
  if (*index == 0) qp->rwqe_polarity ^= 1;
  // Index 3 with 8-word elements lies 3 * 8 * 8 = 192 bytes past the base.
  return (uint8_t *)(uintptr_t)(qp->rq_base + (uint64_t)*index * qp->rq_wqe_words * 8);
}

// Also serves as the padding step of yolviw_qp_next_sq_wqe, which it calls in turn. That ends
// after one level, because a single unit is aligned at any head and needs no padding.
int32_t yolviw_nop(yolviw_qp *qp, uint64_t wr_id, uint8_t flag, uint8_t post) {
  uint32_t index = 0;
  uint8_t *wqe = yolviw_qp_next_sq_wqe(qp, &index, kUnit);
  if (wqe == nullptr) {
    yolviw_msg("%s: yolviw_nop: sq is full\n", "yolviw_nop");
    return kIwErrQueueFull;
  }
  // The array is indexed by unit, so it needs an entry for every unit of the ring and not just one
  // per element. Padding NOPs record a wr_id of 0.
  if (qp->sq_wrid_array != nullptr) qp->sq_wrid_array[index] = wr_id;
  WriteNop(qp, wqe, flag);
  if (post) yolviw_qp_post_doorbell(qp);
  return kIwOk;
}

// The shadow area is read directly, so its address must be valid before the first post. The return
// value is kIwOk whether or not the doorbell was rung.
int32_t yolviw_qp_post_doorbell(yolviw_qp *qp) {
  uint64_t shadow = 0;
  yolviw_get_wqe_word((const void *)(uintptr_t)qp->shadow_area, 0, &shadow);
  // Ring only when the engine has caught up with the completed position.
  if ((shadow & kShadowSqIndexMask) == qp->sq_ring.tail) yolviw_write_doorbell(qp->wqe_alloc_reg, 0, qp->qp_id);
  return kIwOk;
}

// Rings without looking at the shadow area. A push_db of zero does nothing, as
// yolviw_write_doorbell ignores that address.
int32_t yolviw_qp_push_doorbell(yolviw_qp *qp) {
  yolviw_write_doorbell(qp->push_db, 0, qp->qp_id);
  return kIwOk;
}
