// A connection's engine objects: its completion queue and queue pair with
// their DMA memory, and registered memory regions. Every object made is
// given back by its destroy, and a failed set-up frees what it took.
#include "adapters/fortygig/yolv_iwarp_conn.h"

#include <string.h>

#include "adapters/fortygig/yolv_osdep.h"

// Pairs host-side memory with commands on the adapter's control queue pair. Each command's return
// code goes through Posted, which waits for a completion of the same opcode, so a routine moves on
// only after the engine has answered. Queue memory is taken before the create command and freed
// only after a successful destroy, while a region's buffer goes even if giving back its tag fails.
// The caller owns the queue and region records, and their address fields tell what is still held.
// The queue routines refuse to run while the device has no control queue pair.
static const char kSource[] = "..\\adapters\\module5\\yolv_iwarp_conn";

namespace {

constexpr ZYL_STATUS kRefused = 1, kSuccess = 0;
constexpr uint32_t kAlign = 128;
constexpr uint32_t kShadowBytes = 64, kQpExtraBytes = 248, kQpContextBytes = 256;
// The ring takes 32 * 64 = 2048 bytes, but cq_size is given the entry count, 32.
constexpr uint32_t kCqEntries = 32, kCqEntryBytes = 64;
// The region registration fills its flag-46 field with the page size; bit 0,
// the one the element carries, is clear.
constexpr uint32_t kRegionFlag46 = 0x1000;
// Each of the two work rings takes 32 * 128 = 4096 bytes, and each request id array takes 32 * 8 =
// 256.
constexpr uint32_t kQpSize = 32, kQpWqeBytes = 128, kQpFragments = 4;

ZYL_STATUS InitFailed() { return ZylStatus(kZylWordInitializationFailed); }
ZYL_STATUS NoQueue() { return ZylStatus(kZylWordQueueEnableFailed); }
ZYL_STATUS NoSpace() { return ZylStatus(kZylWordNotEnoughSpace); }
void Entering(const char *name) { ZylMaskedDebugPrint(kYolvDebugEntry, "Entering %s", name); }
// This points into the adapter's own interface record, not at a copy, so changes made through it
// last.
yolviw_device *Dev(ZYL_ADAPTER *adapter) { return &ZylYolvInterface(adapter)->rdma; }

// Prints an engine failure (unless the step is a silent one, what null) and
// gives the module's status for it.
ZYL_STATUS Failed(const char *what, int32_t code) {
  // The cast prints a negative code as its 32-bit pattern: -5 shows as 0xfffffffb. Callers get one
  // common status, so this line is the only trace of the engine's own code.
  if (what != nullptr) ZylMaskedDebugPrint(kYolvDebugEngine, "%s returned error 0x%x ", what, (uint32_t)code);
  return InitFailed();
}

// Runs a posted command's status and waits for its completion.
ZYL_STATUS Posted(ZYL_ADAPTER *adapter, int32_t code, const char *what, uint8_t opcode) {
  // The caller's argument has already done the posting. If that failed, waiting would be for a
  // completion that this command will not produce.
  if (code != kIwOk) return Failed(what, code);
  yolviw_device *dev = Dev(adapter);
  yolviw_ccq_cqe_info info = {};
  // The opcode must be that of the command just posted, because the wait is matched on it.
  code = dev->cqp_ops->poll_for_cqp_op_done(dev->cqp, opcode, &info);
  if (code != kIwOk) return Failed(what != nullptr ? "poll_for_cqp_op_done" : nullptr, code);
  // A command can complete and still carry an error of its own. That case is turned into a failure
  // without a print.
  return info.error ? InitFailed() : kSuccess;
}

// Returns the host address and passes the device address back through pa. The block is zeroed, and
// null is handed on for the caller to check.
uint8_t *DmaAlloc(ZYL_ADAPTER *adapter, uint32_t size, uint32_t align, uint64_t *pa) {
  uint8_t *va = (uint8_t *)ZylAllocateDeviceDmaMemory(adapter, size, align, pa, kSource, __LINE__);
  if (va != nullptr) memset(va, 0, size);
  return va;
}

// Takes the address as an integer because the queue records store it that way. Zero is skipped, so
// clean-up can run over a set of blocks of which only some were obtained.
void DmaFree(ZYL_ADAPTER *adapter, uint64_t va) {
  if (va != 0) ZylFreeDeviceDmaMemory(adapter, (void *)(uintptr_t)va, kSource, __LINE__);
}

void HostFree(void *p) {
  if (p != nullptr) ZylFreeMemory(p, kSource, __LINE__);
}

// Gives a steering tag back to the engine; a failure is only printed.
void FreeStag(ZYL_ADAPTER *adapter, uint32_t stag_index, const yolviw_pd *pd) {
  yolviw_device *dev = Dev(adapter);
  // The tag is named together with the id of the domain it was allocated under.
  yolviw_dealloc_stag_info info = {stag_index, pd->pd_id, 0};
  Posted(adapter, dev->mr_ops->dealloc_stag(dev, &info, 0, 1), "dealloc_stag", kIwOpDeallocStag);
}

// The queue pair's memory, as its record names it.
void FreeQpMemory(ZYL_ADAPTER *adapter, yolviw_qp *qp) {
  DmaFree(adapter, qp->shadow_area);
  DmaFree(adapter, (uint64_t)(uintptr_t)qp->back_qp);
  DmaFree(adapter, (uint64_t)(uintptr_t)qp->hw_host_ctx);
  DmaFree(adapter, qp->sq_base);
  DmaFree(adapter, qp->rq_base);
  HostFree(qp->sq_wrid_array);
  HostFree(qp->rq_wrid_array);
  // Wiping the record last makes a second call harmless, and it leaves sq_base at zero, which the
  // session code reads as "no queue pair".
  memset(qp, 0, sizeof *qp);
}

}  // namespace

// Takes the shadow area and the ring, lets cq_init fill the caller's record, then posts the create
// and waits for it. On success the record is the only holder of both addresses, and the destroy
// frees from it.
ZYL_STATUS _ZylYolvInitializePeCompletionQueue(ZYL_ADAPTER *adapter, uint32_t cq_id, yolviw_cq *cq) {
  Entering("_ZylYolvInitializePeCompletionQueue");
  yolviw_device *dev = Dev(adapter);
  if (dev->cqp == nullptr) return NoQueue();
  if (cq == nullptr) return kRefused;
  yolviw_cq_init_info info = {};
  uint8_t *shadow = DmaAlloc(adapter, kShadowBytes, kAlign, &info.shadow_area_pa);
  uint8_t *ring = DmaAlloc(adapter, kCqEntries * kCqEntryBytes, kAlign, &info.cq_pa);
  // Both allocations are tried before either is checked. Whichever one succeeded is freed, and the
  // null one is skipped.
  if (shadow == nullptr || ring == nullptr) {
    DmaFree(adapter, (uint64_t)(uintptr_t)shadow);
    DmaFree(adapter, (uint64_t)(uintptr_t)ring);
    return NoSpace();
  }
  info.dev = dev;
  info.pbl_chunk_size = 1;
  info.cq_uk_init_info.cq_base = (uint64_t)(uintptr_t)ring;
  info.cq_uk_init_info.shadow_area = (uint64_t)(uintptr_t)shadow;
  info.cq_uk_init_info.cq_size = kCqEntries;
  info.cq_uk_init_info.cq_id = cq_id;
  int32_t code = dev->cq_ops->cq_init(cq, &info);
  // A failed cq_init posts nothing, yet it ends in the same clean-up as a create that failed.
  ZYL_STATUS status = code != kIwOk
                          ? Failed("iwarp_cq_init", code)
                          : Posted(adapter, dev->cq_ops->cq_create(cq, 0, 1, 1), "iwarp_cq_create", kIwOpCreateCq);
  if (status != kSuccess) {
    // The create tracked the queue before the engine answered; a queue that
    // was not made must not stay on the device's list.
    yolviw_untrack_cq(dev, cq);
    DmaFree(adapter, (uint64_t)(uintptr_t)shadow);
    DmaFree(adapter, (uint64_t)(uintptr_t)ring);
    // Zeroed addresses keep a later release from destroying or freeing this queue again.
    cq->cq_base = cq->shadow_area = 0;
  }
  return status;
}

ZYL_STATUS _ZylYolvDestroyPeCompletionQueue(ZYL_ADAPTER *adapter, yolviw_cq *cq) {
  Entering("_ZylYolvDestroyPeCompletionQueue");
  yolviw_device *dev = Dev(adapter);
  if (dev->cqp == nullptr) return NoQueue();
  if (cq == nullptr) return kRefused;
  ZYL_STATUS status = Posted(adapter, dev->cq_ops->cq_destroy(cq, 0, 1), "iwarp_cq_destroy", kIwOpDestroyCq);
  // While the engine has not confirmed the destroy it may still use the ring, so the memory and
  // the record stay as they are and the call can be repeated.
  if (status != kSuccess) return status;
  DmaFree(adapter, cq->cq_base);
  DmaFree(adapter, cq->shadow_area);
  cq->cq_base = cq->shadow_area = 0;
  return kSuccess;
}

// Gathers seven blocks, five for DMA and two host arrays for request ids, then initializes the
// record, writes the context and creates the queue pair. ctx_info is read only during the call, so
// the caller may free it afterwards.
ZYL_STATUS _ZylYolvInitializePeQueuePair(ZYL_ADAPTER *adapter, yolviw_pd *pd, const yolviw_qp_ctx_info *ctx_info,
                                         uint32_t qp_id, yolviw_qp *qp) {
  Entering("_ZylYolvInitializePeQueuePair");
  yolviw_device *dev = Dev(adapter);
  if (dev->cqp == nullptr) return NoQueue();
  if (qp == nullptr || pd == nullptr || ctx_info == nullptr) return kRefused;
  yolviw_qp_init_info info = {};
  yolviw_qp_uk_init_info &uk = info.qp_uk_init_info;
  uint8_t *shadow = DmaAlloc(adapter, kShadowBytes, kAlign, &info.shadow_area_pa);
  uint8_t *extra = DmaAlloc(adapter, kQpExtraBytes, kAlign, &info.fourth_pa);
  uint8_t *ctx = DmaAlloc(adapter, kQpContextBytes, kAlign, &info.host_ctx_pa);
  uint8_t *sq = DmaAlloc(adapter, kQpSize * kQpWqeBytes, kAlign, &info.sq_pa);
  uint8_t *rq = DmaAlloc(adapter, kQpSize * kQpWqeBytes, kAlign, &info.rq_pa);
  uint64_t *sq_ids = (uint64_t *)ZylAllocateMemory(kQpSize * 8, kSource, __LINE__);
  uint64_t *rq_ids = (uint64_t *)ZylAllocateMemory(kQpSize * 8, kSource, __LINE__);
  // The record names every block from here on, so one routine frees them.
  memset(qp, 0, sizeof *qp);
  qp->shadow_area = (uint64_t)(uintptr_t)shadow;
  qp->back_qp = extra;
  qp->hw_host_ctx = ctx;
  qp->sq_base = (uint64_t)(uintptr_t)sq;
  qp->rq_base = (uint64_t)(uintptr_t)rq;
  qp->sq_wrid_array = sq_ids;
  qp->rq_wrid_array = rq_ids;
  // All seven allocations have been tried by now, so one check covers them, and FreeQpMemory skips
  // the null ones.
  if (shadow == nullptr || extra == nullptr || ctx == nullptr || sq == nullptr || rq == nullptr ||
      sq_ids == nullptr || rq_ids == nullptr) {
    FreeQpMemory(adapter, qp);
    return NoSpace();
  }
  uk.sq = (uint64_t)(uintptr_t)sq;
  uk.rq = (uint64_t)(uintptr_t)rq;
  uk.shadow_area = (uint64_t)(uintptr_t)shadow;
  uk.sq_wrtrk_array = sq_ids;
  uk.rq_wrid_array = rq_ids;
  uk.qp_id = qp_id;
  // Sizes count entries, not bytes, and must agree with the kQpSize used for the rings and id
  // arrays above.
  uk.sq_size = kQpSize;
  uk.rq_size = kQpSize;
  uk.max_sq_frag_cnt = kQpFragments;
  uk.max_rq_frag_cnt = kQpFragments;
  info.pd = pd;
  info.host_ctx = ctx;
  info.back_qp = extra;
  yolviw_qp_create_info create = {0, 0, 0, 1, 0, 0};
  // Starting from failure covers qp_init and qp_setctx: if either fails, the create is never
  // posted and the clean-up below still runs.
  ZYL_STATUS status = InitFailed();
  // The creation is posted and awaited: left unposted, its completion
  // would answer the next command's wait instead.
  if (dev->qp_ops->qp_init(qp, &info) == kIwOk && dev->qp_ops->qp_setctx(qp, ctx, ctx_info) == kIwOk)
    status = Posted(adapter, dev->qp_ops->qp_create(qp, &create, 0, 1), nullptr, kIwOpCreateQp);
  if (status != kSuccess) {
    // Untracking must come before FreeQpMemory, which zeroes the record that the untracking is
    // given.
    yolviw_untrack_qp(dev, qp);
    FreeQpMemory(adapter, qp);
  }
  return status;
}

ZYL_STATUS _ZylYolvDestroyPeQueuePair(ZYL_ADAPTER *adapter, yolviw_qp *qp) {
  Entering("_ZylYolvDestroyPeQueuePair");
  yolviw_device *dev = Dev(adapter);
  if (dev->cqp == nullptr) return NoQueue();
  if (qp == nullptr) return kRefused;
  ZYL_STATUS status = Posted(adapter, dev->qp_ops->qp_destroy(qp, 0, 0, 0, 1), "iwarp_qp_destroy", kIwOpDestroyQp);
  // On failure the record keeps its addresses, since the engine may still be using the rings and
  // the context.
  if (status != kSuccess) return status;
  FreeQpMemory(adapter, qp);
  return kSuccess;
}

// Works in three stages: allocate the tag, take a buffer, then register the buffer under the tag.
// Each later failure undoes the stages before it.
ZYL_STATUS _ZylYolvRegisterPeSteeringTag(ZYL_ADAPTER *adapter, yolviw_pd *pd, uint32_t stag_index, uint32_t length,
                                         uint16_t access_rights, ZylYolvIwarpRegion *region) {
  Entering("_ZylYolvRegisterPeSteeringTag");
  yolviw_device *dev = Dev(adapter);
  if (pd == nullptr || region == nullptr) return kRefused;
  yolviw_alloc_stag_info alloc = {};
  alloc.total_len = length;
  alloc.stag_idx = stag_index;
  alloc.pd_id = pd->pd_id;
  alloc.flag53 = 1;
  alloc.flag61 = 1;
  ZYL_STATUS status = Posted(adapter, dev->mr_ops->alloc_stag(dev, &alloc, 0, 1), "alloc_stag", kIwOpAllocStag);
  if (status != kSuccess) return status;
  uint64_t pa = 0;
  uint8_t *buffer = DmaAlloc(adapter, length, 0, &pa);
  if (buffer == nullptr) {
    FreeStag(adapter, stag_index, pd);
    return NoSpace();
  }
  // The registration ties the tag to real memory, so length, tag index and domain id must repeat
  // those of the allocation above.
  yolviw_reg_ns_info reg = {};
  reg.reg_addr_pa = pa;
  reg.addr_b = (uint64_t)(uintptr_t)buffer;
  reg.total_len = length;
  reg.flag46 = kRegionFlag46;
  reg.stag_idx = stag_index;
  reg.access_rights = access_rights;
  reg.pd_id = pd->pd_id;
  reg.flag61 = 1;
  status = Posted(adapter, dev->mr_ops->mr_reg_non_shared(dev, &reg, 0, 1), "mr_reg_non_shared", kIwOpRegNonShared);
  if (status != kSuccess) {
    // The engine is asked to drop the tag before the buffer it may name is freed.
    FreeStag(adapter, stag_index, pd);
    DmaFree(adapter, (uint64_t)(uintptr_t)buffer);
    return status;
  }
  *region = {buffer, pa, length, pd, stag_index, access_rights, 0};
  // The region is written only on this path, so after a failure the caller's record is as it was.
  return kSuccess;
}

ZYL_STATUS _ZylYolvFreePeSteeringTag(ZYL_ADAPTER *adapter, ZylYolvIwarpRegion *region) {
  Entering("_ZylYolvFreePeSteeringTag");
  if (region == nullptr) return kRefused;
  // A failure is only reported: the buffer is the host's and goes anyway.
  if (region->pd != nullptr) FreeStag(adapter, region->stag_index, region->pd);
  DmaFree(adapter, (uint64_t)(uintptr_t)region->va);
  memset(region, 0, sizeof *region);
  return kSuccess;
}
