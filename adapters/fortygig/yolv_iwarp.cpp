// The module's glue to the RDMA engine: bringing the protocol engine of an
// adapter into service in nine steps and taking it down again. The engine
// is reached only through the device record's operation tables.
#include "adapters/fortygig/yolv_iwarp.h"

#include <string.h>

#include "adapters/fortygig/rdma/yolviw.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "src/zyl.h"

// Goes with the line number to the allocator on each allocation and release made by the helpers
// below.
static const char kSource[] = "..\\adapters\\module5\\yolv_iwarp";

namespace {

// Length of the object array in the HMC description and of kRowCounts. Both are indexed by object
// type, so the valid types are 0 to 14.
constexpr uint32_t kHmcRows = 15;
constexpr uint32_t kHmcSegments = 8;
// The scratch array has one 64-bit word per ring element, 4 * 8 = 32 bytes, so it grows with this
// constant, while the ring's byte size below is a constant of its own and must be changed along
// with it.
constexpr uint32_t kCqpRingSize = 4;
constexpr uint32_t kCqpRingBytes = 512, kCqpContextBytes = 64, kCqpAlignment = 128;
constexpr uint32_t kCcqElements = 4, kCcqEntryBytes = 64, kCcqShadowBytes = 64, kCcqAlignment = 128;
constexpr uint32_t kCeqEntryBytes = 64, kAeqEntryBytes = 128, kEqAlignment = 256;
// These limits also keep the ring sizes within 32 bits: 0x1FFFF * 64 = 8388544 bytes for the
// completion events and 0x7FFFF * 128 = 67108736 for the asynchronous ones.
constexpr uint32_t kMaxCeqCount = 0x1FFFF, kMaxAeqCount = 0x7FFFF;
constexpr uint32_t kFpmAlignment = 4;

ZYL_STATUS NotEnoughSpace() { return ZylStatus(kZylWordNotEnoughSpace); }
ZYL_STATUS InitFailed() { return ZylStatus(kZylWordInitializationFailed); }
ZYL_STATUS DisableFailed() { return ZylStatus(kZylWordQueueDisableFailed); }
// The answer of the two event queue destroy functions when their queue pointer is null.
ZYL_STATUS NoQueue() { return ZylStatus(kZylWordQueueEnableFailed); }

// Yields the address of a member, so a missing private record does not show up as null here. The
// outer entry points test ZylYolvInterface before they call this.
yolviw_device *Dev(ZYL_ADAPTER *adapter) { return &ZylYolvInterface(adapter)->rdma; }

// A bring-up over one that was not torn down would replace its buffers and
// queues and lose them: each step refuses while its objects are there.
bool DeviceSetUp(const yolviw_device *dev) {
  // One of the three is enough to refuse. The HMC description is left out on purpose of this
  // test's callers: the first step takes over one that is already there and does not replace it.
  return dev->fpm_commit_buf != nullptr || dev->fpm_query_buf != nullptr || dev->cqp != nullptr;
}

void Entering(const char *name) { ZylMaskedDebugPrint(kYolvDebugEntry, "Entering %s", name); }

// Clears the block, so rings, contexts and shadow areas start from zero. Returns null on failure,
// and the caller must then not use the physical address.
uint8_t *DmaAlloc(ZYL_ADAPTER *adapter, uint32_t size, uint32_t alignment, uint64_t *pa) {
  uint8_t *va = (uint8_t *)ZylAllocateDeviceDmaMemory(adapter, size, alignment, pa, kSource, __LINE__);
  if (va != nullptr) memset(va, 0, size);
  return va;
}

// Null is accepted, so a failure path can release both buffers of a pair without knowing which of
// them was obtained.
void DmaFree(ZYL_ADAPTER *adapter, void *va) {
  if (va != nullptr) ZylFreeDeviceDmaMemory(adapter, va, kSource, __LINE__);
}

// Unlike DmaAlloc this does not clear the memory; each caller runs memset before the block is used
// as a record.
void *HostAlloc(uint32_t size) { return ZylAllocateMemory(size, kSource, __LINE__); }
void HostFree(void *p) {
  if (p != nullptr) ZylFreeMemory(p, kSource, __LINE__);
}

// The rows the bring-up sizes and creates, with the names its messages use.
struct HmcRow {
  uint32_t type;
  uint32_t count;
  const char *name;
};
// Messages look names up as kRowCounts[type].name, so each row has to stand at the index equal to
// its type, as the rows 11, 12 and 13 do. The bring-up gives a count to all fifteen rows but
// creates just those listed in kCreateOrder.
constexpr HmcRow kRowCounts[kHmcRows] = {
    {kIwHmcQp, 512, ""},      {kIwHmcCq, 512, "CQ"},       {kIwHmcSrq, 512, ""},     {kIwHmcHte, 512, "HTE"},
    {kIwHmcArp, 512, "ARP Table"}, {kIwHmcApbvt, 1, "APBVT"}, {kIwHmcMr, 512, ""},    {kIwHmcXf, 0xC580, "XF"},
    {kIwHmcXffl, 512, "XFFL"}, {kIwHmcQ1, 512, "Q1"},      {kIwHmcQ1fl, 512, "Q1FL"}, {11, 512, ""},
    {12, 512, ""},             {13, 512, ""},              {kIwHmcPble, 0x80000, ""},
};
// Created in this order; deleted in it too, the completion-queue row last.
constexpr uint32_t kCreateOrder[] = {kIwHmcHte, kIwHmcArp, kIwHmcApbvt, kIwHmcXf, kIwHmcXffl,
                                     kIwHmcQ1,  kIwHmcQ1fl, kIwHmcCq};
constexpr uint32_t kCqRowSize = 64, kPbleRowSize = 8;

}  // namespace

// ------------------------------------------------------------ steps
uint8_t _ZylYolvIsProtocolEngineEnabled(ZYL_ADAPTER *adapter, uint8_t is_pf) {
  Entering("_ZylYolvIsProtocolEngineEnabled");
  // For anything but the physical function the answer is 0 and the register is not read.
  if (is_pf != 1) return 0;
  return (uint8_t)(ZylGetMacRegister32(adapter, kYolvPeEnable) & kYolvPeEnabled);
}

// First step of the bring-up: gets the two FPM buffers, completes the HMC description with its
// object and segment arrays, and hands it all to yolviw_device_init. Each stage runs only while
// status is 0, so the first failure falls through to the cleanup at the end.
ZYL_STATUS _ZylYolvInitializeProtocolEngineSharedCodeDevice(ZYL_ADAPTER *adapter, uint8_t is_pf) {
  Entering("_ZylYolvInitializeProtocolEngineSharedCodeDevice");
  ZylYolvAdapterInterface *ai = ZylYolvInterface(adapter);
  yolviw_device *dev = &ai->rdma;
  if (DeviceSetUp(dev)) return InitFailed();
  ZYL_STATUS status = 0;
  dev->fpm_commit_buf = DmaAlloc(adapter, kIwFpmBufferSize, kFpmAlignment, &dev->fpm_commit_buf_pa);
  if (dev->fpm_commit_buf != nullptr)
    dev->fpm_query_buf = DmaAlloc(adapter, kIwFpmBufferSize, kFpmAlignment, &dev->fpm_query_buf_pa);
  if (dev->fpm_commit_buf == nullptr || dev->fpm_query_buf == nullptr) status = NotEnoughSpace();
  // A description left by an earlier failed attempt is reused, and so are its two arrays below,
  // which are allocated only where their pointer is null. A retry thus neither leaks nor replaces
  // them.
  if (status == 0 && dev->hmc_info == nullptr) {
    yolv_hmc_info *info = (yolv_hmc_info *)HostAlloc((uint32_t)sizeof(yolv_hmc_info));
    if (info != nullptr) {
      memset(info, 0, sizeof *info);
      info->signature = kYolvHmcSignature;
      dev->hmc_info = info;
    }
  }
  yolv_hmc_info *info = dev->hmc_info;
  if (status == 0 && info == nullptr) status = NotEnoughSpace();
  if (status == 0 && info->hmc_obj == nullptr) {
    uint32_t bytes = kHmcRows * (uint32_t)sizeof(yolv_hmc_obj);
    info->hmc_obj = (yolv_hmc_obj *)HostAlloc(bytes);
    if (info->hmc_obj == nullptr) status = NotEnoughSpace();
    else {
      memset(info->hmc_obj, 0, bytes);
      info->hmc_obj_block = {info->hmc_obj, bytes};
    }
  }
  if (status == 0 && info->sd_table.sd_entry == nullptr) {
    uint32_t bytes = kHmcSegments * (uint32_t)sizeof(yolv_hmc_sd_entry);
    info->sd_table.sd_entry = (yolv_hmc_sd_entry *)HostAlloc(bytes);
    if (info->sd_table.sd_entry == nullptr) status = NotEnoughSpace();
    else {
      memset(info->sd_table.sd_entry, 0, bytes);
      info->sd_table.sd_entry_block = {info->sd_table.sd_entry, bytes};
      // The count has to match the entries just allocated, 8, since it is what describes the
      // array's length to users of the table.
      info->sd_table.sd_count = kHmcSegments;
    }
  }
  if (status == 0) {
    yolviw_device_setup_args args = {};
    args.fpm_query_buf_pa = dev->fpm_query_buf_pa;
    args.fpm_commit_buf_pa = dev->fpm_commit_buf_pa;
    args.fpm_query_buf = dev->fpm_query_buf;
    args.fpm_commit_buf = dev->fpm_commit_buf;
    args.hw = &ai->hw;
    args.bar0 = (uint8_t *)(uintptr_t)adapter->RegisterBase;
    args.hmc_fn_id = 0;
    args.is_pf = is_pf;
    if (yolviw_device_init(dev, &args) != kIwOk) status = InitFailed();
  }
  // Only the FPM buffers go back. With their pointers null again DeviceSetUp lets a new attempt
  // through, while the HMC description stays attached to the device for that attempt or for
  // _ZylYolvFreeProtocolEngineSharedCodeDevice.
  if (status != 0) {
    DmaFree(adapter, dev->fpm_commit_buf);
    DmaFree(adapter, dev->fpm_query_buf);
    dev->fpm_commit_buf = dev->fpm_query_buf = nullptr;
    dev->fpm_commit_buf_pa = dev->fpm_query_buf_pa = 0;
  }
  return status;
}

namespace {
ZYL_STATUS VsiReadModifyWrite(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits, bool set) {
  // Reading first keeps the other bits of the register as they were; the write replaces the whole
  // word.
  uint32_t value = ZylGetMacRegister32(adapter, offset);
  value = set ? value | bits : value & ~bits;
  return ZylWriteMacRegister32(adapter, offset, value);
}
}  // namespace

// Sets or clears the two enables of one VSI. An argument other than 1 counts as off, so calling
// this for one of the features also decides the other.
ZYL_STATUS _ZylYolvEnableProtocolEngineForVsi(ZYL_ADAPTER *adapter, uint16_t vsi, uint8_t rdma, uint8_t datagram) {
  Entering("_ZylYolvEnableProtocolEngineForVsi");
  // The index selects a register, so one past the last VSI would address something else. The
  // answer is a bare 1, nonzero and therefore a failure to the callers.
  if (vsi >= kYolvVsiCount) return 1;
  // One 32-bit register per VSI: VSI 3 lies 12 bytes after the base.
  uint32_t offset = kYolvIwVsiConfig + 4u * vsi;
  uint32_t value = ZylGetMacRegister32(adapter, offset);
  // Both bits are changed in the value read once and go out in a single write, so the register
  // never holds one new and one old setting.
  value = rdma == 1 ? value | kYolvIwVsiRdma : value & ~kYolvIwVsiRdma;
  value = datagram == 1 ? value | kYolvIwVsiDatagram : value & ~kYolvIwVsiDatagram;
  return ZylWriteMacRegister32(adapter, offset, value);
}

ZYL_STATUS _ZylYolvEnableVsiLoopback(ZYL_ADAPTER *adapter, uint16_t vsi, uint8_t enable, uint8_t) {
  Entering("_ZylYolvEnableVsiLoopback");
  if (vsi >= kYolvVsiCount) return 1;
  return VsiReadModifyWrite(adapter, kYolvIwVsiLoopback + 4u * vsi, kYolvIwVsiLoopbackEnable, enable == 1);
}

// Builds the control queue pair from four blocks: two host blocks for the record and its scratch
// words, two DMA blocks for the ring and the host context. On success they belong to the device's
// cqp record, and _ZylYolvDestroyPeControlQueuePair frees them through its fields.
ZYL_STATUS _ZylYolvInitializePeControlQueuePair(ZYL_ADAPTER *adapter) {
  Entering("_ZylYolvInitializePeControlQueuePair");
  yolviw_device *dev = Dev(adapter);
  if (dev->cqp != nullptr) return InitFailed();
  uint64_t *scratch = (uint64_t *)HostAlloc(kCqpRingSize * (uint32_t)sizeof(uint64_t));
  yolviw_cqp *cqp = (yolviw_cqp *)HostAlloc((uint32_t)sizeof(yolviw_cqp));
  uint64_t ring_pa = 0, ctx_pa = 0;
  uint8_t *ring = nullptr, *ctx = nullptr;
  ZYL_STATUS status = 0;
  if (scratch == nullptr || cqp == nullptr) status = NotEnoughSpace();
  if (status == 0) {
    ring = DmaAlloc(adapter, kCqpRingBytes, kCqpAlignment, &ring_pa);
    ctx = DmaAlloc(adapter, kCqpContextBytes, kCqpAlignment, &ctx_pa);
    if (ring == nullptr || ctx == nullptr) status = NotEnoughSpace();
  }
  if (status == 0) {
    // Clearing waits until here because either host pointer may be null before the check above.
    memset(scratch, 0, kCqpRingSize * sizeof(uint64_t));
    memset(cqp, 0, sizeof *cqp);
    yolviw_cqp_init_info info = {};
    info.host_ctx_pa = ctx_pa;
    info.sq_pa = ring_pa;
    info.dev = dev;
    info.sq = ring;
    info.host_ctx = ctx;
    info.scratch = scratch;
    info.sq_size = kCqpRingSize;
    uint16_t major = 0, minor = 0;
    // The three calls depend on each other and the OR stops at the first that fails, so creation
    // is not awaited for a pair that was not initialised.
    if (dev->cqp_ops->cqp_init(cqp, &info) != kIwOk || dev->cqp_ops->cqp_create(cqp, &major, &minor) != kIwOk ||
        dev->cqp_ops->cqp_create_done(cqp) != kIwOk)
      status = InitFailed();
  }
  // All four releases accept null, so this one path serves a failure at any point. The device
  // pointer is cleared as well, or the next attempt would be refused and a teardown would use
  // freed memory.
  if (status != 0) {
    HostFree(cqp);
    HostFree(scratch);
    DmaFree(adapter, ring);
    DmaFree(adapter, ctx);
    dev->cqp = nullptr;
  }
  return status;
}

namespace {
// Deletes one object row and finishes the deletion at once, so that each
// request's list and the segments it released are freed.
void DeleteRow(yolviw_device *dev, uint32_t type) {
  yolv_iw_hmc_delete_info del = {};
  del.hmc_info = dev->hmc_info;
  del.object_type = type;
  del.start_index = 0;
  // The range runs from index 0 over the count kept in the row, so that count must still be the
  // one the row was created with. Without an object array it is 0.
  del.count = dev->hmc_info->hmc_obj != nullptr ? dev->hmc_info->hmc_obj[type].count : 0;
  del.is_pf = 1;
  yolv_status status = dev->hmc_ops->del_iw_hmc_obj(dev->hw, &del);
  // An error is logged and not returned, so that one row that fails does not stop the release of
  // the others.
  if (status != kYolvSuccess)
    ZylMaskedDebugPrint(kYolvDebugEngine, "delete_hmc_object returned error 0x%x for %s", (uint32_t)status,
                        kRowCounts[type].name);
  dev->hmc_ops->iw_finish_del_sd_reg(dev->hw, &del);
}
}  // namespace

// Gives back the object rows, then the PBLE objects, then the host-side pool. It serves both the
// teardown and the failure path of _ZylYolvAllocateHmcForProtocolEngine, so it has to cope with a
// half-built state.
ZYL_STATUS _ZylYolvFreeHmcForProtocolEngine(ZYL_ADAPTER *adapter) {
  Entering("_ZylYolvFreeHmcForProtocolEngine");
  yolviw_device *dev = Dev(adapter);
  // The result 1 means there was no description to work from; the teardown logs it and carries on.
  if (dev->hmc_info == nullptr) return 1;
  if (dev->hmc_ops != nullptr && dev->hw != nullptr) {
    // The completion-queue row is the one the bring-up created last.
    for (uint32_t type : kCreateOrder) DeleteRow(dev, type);
    dev->hmc_ops->pf_hmc_delete_pble_objects(dev);
  }
  // The pool is filled level by level, so a chunk array may still be null here; HostFree accepts
  // that. Both arrays go before the pool that holds their pointers.
  if (dev->pble_pool != nullptr) {
    HostFree(dev->pble_pool->level[0].chunks);
    HostFree(dev->pble_pool->level[1].chunks);
    HostFree(dev->pble_pool);
    dev->pble_pool = nullptr;
  }
  return 0;
}

// Reads the function's limits through the control queue pair, sets the row counts, creates the
// rows in kCreateOrder and finally prepares the PBLE pool. It needs the FPM query buffer, the HMC
// description and a working cqp, so it must follow the steps that make them.
ZYL_STATUS _ZylYolvAllocateHmcForProtocolEngine(ZYL_ADAPTER *adapter) {
  Entering("_ZylYolvAllocateHmcForProtocolEngine");
  yolviw_device *dev = Dev(adapter);
  yolv_hmc_info *info = dev->hmc_info;
  ZYL_STATUS status = 0;
  // The query comes first because the parser reads its answer out of fpm_query_buf.
  if (dev->cqp_cmd_ops->query_fpm_values(dev->cqp, 0, info->hmc_fn_id, 1, 1) != kIwOk ||
      dev->hmc_ops->parse_fpm_qry_buf(dev->fpm_query_buf, info, &dev->fpm_function_byte) != kIwOk)
    status = InitFailed();
  if (status == 0) {
    // The counts stored here drive everything after them: the creation loop, the size of the PBLE
    // pool and later the ranges that DeleteRow releases.
    for (const HmcRow &row : kRowCounts) info->hmc_obj[row.type].count = row.count;
    info->hmc_obj[kIwHmcCq].size = kCqRowSize;
    info->hmc_obj[kIwHmcPble].size = kPbleRowSize;
    if (dev->hmc_ops->configure_iw_fpm(dev, 0) != kIwOk) status = InitFailed();
  }
  for (uint32_t i = 0; status == 0 && i < sizeof kCreateOrder / sizeof kCreateOrder[0]; ++i) {
    uint32_t type = kCreateOrder[i];
    yolv_iw_hmc_create_info create = {};
    create.hmc_info = info;
    create.object_type = type;
    create.start_index = 0;
    create.count = info->hmc_obj[type].count;
    create.segment_type = kYolvSdPaged;
    create.is_pf = 1;
    yolv_status made = dev->hmc_ops->create_iw_hmc_obj(dev->hw, &create);
    if (made != kYolvSuccess) {
      ZylMaskedDebugPrint(kYolvDebugEngine, "Create_hmc_object returned error 0x%x for %s", (uint32_t)made,
                          kRowCounts[type].name);
      // With the table's count of 0xC580, which is 50560, the second attempt asks for 25280
      // objects. A failure of another row ends the bring-up at once.
      if (type == kIwHmcXf) {
        // The transfer row alone is tried once more with half its count.
        create.count = info->hmc_obj[type].count / 2;
        made = dev->hmc_ops->create_iw_hmc_obj(dev->hw, &create);
        // The row keeps the count it was made with, so that its deletion
        // releases exactly that range.
        if (made == kYolvSuccess) info->hmc_obj[type].count = create.count;
        if (made != kYolvSuccess)
          ZylMaskedDebugPrint(kYolvDebugEngine, "Create_hmc_object returned error 0x%x for %s", (uint32_t)made,
                              kRowCounts[type].name);
      }
    }
    // Reached with the result of the second attempt for the transfer row and of the first for the
    // others.
    if (made != kYolvSuccess) {
      status = InitFailed();
      break;
    }
    // Runs for each row right after its creation succeeded, with the same request record, before
    // the next row is begun.
    dev->hmc_ops->hmc_iw_finish_add_sd_reg(dev->hw, &create);
  }
  if (status == 0) {
    ZylMaskedDebugPrint(kYolvDebugEngine, "PBLE hmc initialization ");
    uint32_t n = info->hmc_obj[kIwHmcPble].count;
    yolviw_pble_pool *pool = (yolviw_pble_pool *)HostAlloc((uint32_t)sizeof(yolviw_pble_pool));
    if (pool == nullptr) {
      status = NotEnoughSpace();
    } else {
      memset(pool, 0, sizeof *pool);
      // Attached to the device before its arrays exist, so that the release function finds and
      // frees the pool if one of the allocations below fails.
      dev->pble_pool = pool;
      // A count of 0x80000, or 524288, gives 8192 chunks on the first level and 512 on the second.
      // With fewer than 1024 entries the second level has none, with fewer than 64 neither has.
      uint32_t counts[2] = {n / 64, n / 1024};
      for (uint32_t level = 0; level < 2 && status == 0; ++level) {
        uint32_t bytes = counts[level] * (uint32_t)sizeof(yolviw_pble_chunk);
        // A level without chunks has no array to allocate.
        if (bytes == 0) continue;
        pool->level[level].chunks = (yolviw_pble_chunk *)HostAlloc(bytes);
        if (pool->level[level].chunks == nullptr) status = NotEnoughSpace();
        else memset(pool->level[level].chunks, 0, bytes);
      }
    }
  }
  if (status == 0) {
    // Must come after the pool and its chunk arrays are in place on the device, and before the
    // first allocation from it.
    int32_t result = dev->hmc_ops->hmc_init_pble(dev);
    if (result != kIwOk) {
      ZylMaskedDebugPrint(kYolvDebugEngine, "pf_hmc_init_pble returned error 0x%x ", (uint32_t)result);
      status = InitFailed();
    } else {
      // Receives the index of the allocated chunk; it is not kept, as the call is made here for
      // its status.
      uint32_t chunk = 0;
      result = dev->hmc_ops->pf_hmc_allocate_pble(dev, 1, &chunk);
      if (result != kIwOk) {
        ZylMaskedDebugPrint(kYolvDebugEngine, "pf_hmc_allocate_pble returned error 0x%x ", (uint32_t)result);
        status = InitFailed();
      }
    }
  }
  // Undoes whatever this function got done, whichever stage failed. The control queue pair and the
  // FPM buffers belong to earlier steps and stay.
  if (status != 0) _ZylYolvFreeHmcForProtocolEngine(adapter);
  return status;
}

// Makes the control completion queue from a host record, a ring of 4 * 64 = 256 bytes and a
// separate 64-byte shadow area. The teardown later finds the ring and the shadow area through the
// record's cq_base and shadow_area.
ZYL_STATUS _ZylYolvInitializePeControlCompletionQueue(ZYL_ADAPTER *adapter) {
  Entering("_ZylYolvInitializePeControlCompletionQueue");
  yolviw_device *dev = Dev(adapter);
  if (dev->ccq != nullptr) return InitFailed();
  yolviw_cq *ccq = (yolviw_cq *)HostAlloc((uint32_t)sizeof(yolviw_cq));
  if (ccq == nullptr) return NotEnoughSpace();
  memset(ccq, 0, sizeof *ccq);
  uint64_t ring_pa = 0, shadow_pa = 0;
  uint8_t *ring = DmaAlloc(adapter, kCcqElements * kCcqEntryBytes, kCcqAlignment, &ring_pa);
  uint8_t *shadow = DmaAlloc(adapter, kCcqShadowBytes, kCcqAlignment, &shadow_pa);
  ZYL_STATUS status = 0;
  if (ring == nullptr || shadow == nullptr) status = NotEnoughSpace();
  if (status == 0) {
    yolviw_ccq_init_info info = {};
    info.cq_pa = ring_pa;
    info.shadow_area_pa = shadow_pa;
    info.dev = dev;
    info.cq_base = ring;
    info.shadow_area = shadow;
    info.num_elem = kCcqElements;
    info.avoid_mem_cflct = 1;
    info.pbl_chunk_size = 1;
    if (dev->ccq_ops->ccq_init(ccq, &info) != kIwOk || dev->ccq_ops->ccq_create(ccq, 0, 1, 1) != kIwOk)
      status = InitFailed();
  }
  // Covers a failed allocation as well as a refused creation. The device pointer is reset too, so
  // that neither a retry nor the teardown takes the freed record for a live queue.
  if (status != 0) {
    HostFree(ccq);
    DmaFree(adapter, ring);
    DmaFree(adapter, shadow);
    dev->ccq = nullptr;
  }
  return status;
}

// Makes completion event queue 0 with room for count events. The bring-up asks for one, which is a
// ring of 64 bytes.
ZYL_STATUS _ZylYolvInitializePeControlCompletionEventQueue(ZYL_ADAPTER *adapter, uint32_t count) {
  Entering("_ZylYolvInitializePeControlCompletionEventQueue");
  // Zero would mean an empty ring, and the upper bound keeps the size computed below from
  // overflowing.
  if (count < 1 || count > kMaxCeqCount) return 1;
  yolviw_device *dev = Dev(adapter);
  if (dev->ceq[0] != nullptr) return InitFailed();
  yolviw_ceq *ceq = (yolviw_ceq *)HostAlloc((uint32_t)sizeof(yolviw_ceq));
  if (ceq == nullptr) return NotEnoughSpace();
  memset(ceq, 0, sizeof *ceq);
  // The device points to the record before the engine is asked to create the queue, so each
  // failure below has to take the pointer back.
  dev->ceq[0] = ceq;
  uint64_t pa = 0;
  uint8_t *ring = DmaAlloc(adapter, count * kCeqEntryBytes, kEqAlignment, &pa);
  ZYL_STATUS status = ring == nullptr ? NotEnoughSpace() : 0;
  if (status == 0) {
    yolviw_ceq_init_info info = {};
    info.ceqe_pa = pa;
    info.dev = dev;
    info.ceqe_base = ring;
    info.elem_cnt = count;
    info.ceq_id = 0;
    if (dev->ceq_ops->ceq_init(ceq, &info) != kIwOk || dev->ceq_ops->cceq_create(ceq, 0) != kIwOk)
      status = InitFailed();
  }
  if (status != 0) {
    HostFree(ceq);
    DmaFree(adapter, ring);
    dev->ceq[0] = nullptr;
  }
  return status;
}

// Same pattern as the completion event queue, with entries of 128 bytes and one call more:
// aeq_create_done has to succeed before the queue counts as made.
ZYL_STATUS _ZylYolvInitializePeAsynchronousEventQueue(ZYL_ADAPTER *adapter, uint32_t count) {
  Entering("_ZylYolvInitializePeAsynchronousEventQueue");
  if (count < 1 || count > kMaxAeqCount) return 1;
  yolviw_device *dev = Dev(adapter);
  if (dev->aeq != nullptr) return InitFailed();
  yolviw_aeq *aeq = (yolviw_aeq *)HostAlloc((uint32_t)sizeof(yolviw_aeq));
  if (aeq == nullptr) return NotEnoughSpace();
  memset(aeq, 0, sizeof *aeq);
  dev->aeq = aeq;
  uint64_t pa = 0;
  uint8_t *ring = DmaAlloc(adapter, count * kAeqEntryBytes, kEqAlignment, &pa);
  ZYL_STATUS status = ring == nullptr ? NotEnoughSpace() : 0;
  if (status == 0) {
    yolviw_aeq_init_info info = {};
    info.aeq_elem_pa = pa;
    info.dev = dev;
    info.aeqe_base = ring;
    info.elem_cnt = count;
    if (dev->aeq_ops->aeq_init(aeq, &info) != kIwOk || dev->aeq_ops->aeq_create(aeq, 0, 1) != kIwOk ||
        dev->aeq_ops->aeq_create_done(aeq) != kIwOk)
      status = InitFailed();
  }
  // The pointer is cleared along with the memory, because _ZylYolvDestroyPeControlQueuePair
  // decides by it whether there is a queue to destroy.
  if (status != 0) {
    HostFree(aeq);
    DmaFree(adapter, ring);
    dev->aeq = nullptr;
  }
  return status;
}

// ------------------------------------------------------------ bring-up
ZYL_STATUS _ZylYolvInitializeProtocolEngine(ZYL_ADAPTER *adapter, uint16_t vsi, uint8_t is_pf) {
  Entering("_ZylYolvInitializeProtocolEngine");
  // Has to come before the first use of Dev, whose result would not be null for a missing private
  // record.
  if (adapter == nullptr || ZylYolvInterface(adapter) == nullptr)
    return ZylStatus(kZylWordAdapterHandleInvalid);
  if (vsi >= kYolvVsiCount) return 1;
  // Refusing here, before a register is written, leaves a running engine and its VSI settings
  // untouched.
  if (DeviceSetUp(Dev(adapter))) {
    ZylMaskedDebugPrint(kYolvDebugEngineStep, "Failed to initialize PE: Protocol Engine is already initialized");
    return InitFailed();
  }
  // A disabled engine is only reported: the steps run all the same.
  if (!_ZylYolvIsProtocolEngineEnabled(adapter, is_pf))
    ZylMaskedDebugPrint(kYolvDebugEngineStep, "Failed to initialize PE: Protocol Engine is disabled");
  ZYL_STATUS status = _ZylYolvInitializeProtocolEngineSharedCodeDevice(adapter, is_pf);
  // Each step sets the message after its call, and once a step fails the later ones are skipped,
  // so the text printed at the end belongs to the step that failed.
  const char *message = "Failed to initialize PE: Protocol Engine is disabled";
  if (status == 0) {
    status = _ZylYolvEnableProtocolEngineForVsi(adapter, vsi, 1, 1);
    message = "Failed to initialize PE: Can't enable RDMA and UDA for corresponding VSI";
  }
  if (status == 0) {
    status = _ZylYolvEnableVsiLoopback(adapter, vsi, 1, 1);
    message = "Failed to initialize PE: Can't enable VSI loopback";
  }
  if (status == 0) {
    // From here on the order is fixed by what each step uses: the HMC step sends its query through
    // this queue pair, and the queues that follow are created after the HMC rows.
    status = _ZylYolvInitializePeControlQueuePair(adapter);
    message = "Failed to initialize PE: Failed to initialize CQP";
  }
  if (status == 0) {
    status = _ZylYolvAllocateHmcForProtocolEngine(adapter);
    message = "Failed to initialize PE: Failed to setup HMC for Protocol Engine";
  }
  if (status == 0) {
    status = _ZylYolvInitializePeControlCompletionQueue(adapter);
    message = "Failed to initialize PE: Failed to initialize CCQ/CQ0";
  }
  if (status == 0) {
    status = _ZylYolvInitializePeControlCompletionEventQueue(adapter, 1);
    message = "Failed to initialize PE: Failed to initialize CCEQ/CEQ0";
  }
  if (status == 0) {
    status = _ZylYolvInitializePeAsynchronousEventQueue(adapter, 1);
    message = "Failed to initialize PE: Failed to initialize AEQ";
  }
  // Earlier steps are not undone. When a step after the first fails, the FPM buffers are still
  // there, so DeviceSetUp refuses another bring-up until _ZylYolvDestroyPeControlQueuePair has
  // run.
  if (status != 0) {
    ZylMaskedDebugPrint(kYolvDebugEngineStep, "%s", message);
    return status;
  }
  ZylMaskedDebugPrint(kYolvDebugEngineStep, "Protocol Engine initialization completed successfully");
  return 0;
}

// ------------------------------------------------------------ teardown
ZYL_STATUS _ZylYolvDestroyPeAsynchronousEventQueue(ZYL_ADAPTER *adapter) {
  Entering("_ZylYolvDestroyPeAsynchronousEventQueue");
  yolviw_device *dev = Dev(adapter);
  yolviw_aeq *aeq = dev->aeq;
  if (aeq == nullptr) return NoQueue();
  // If the engine does not confirm the destruction, nothing is freed and the pointer stays: the
  // ring may still be in use, and the call can be made again.
  if (dev->aeq_ops->aeq_destroy(aeq, 0, 1) != kIwOk || dev->aeq_ops->aeq_destroy_done(aeq) != kIwOk)
    return DisableFailed();
  // The ring's address is kept in the record, so the ring has to be released before the record.
  DmaFree(adapter, aeq->aeqe_base);
  HostFree(aeq);
  dev->aeq = nullptr;
  return 0;
}

// Works like the asynchronous queue's teardown: both engine calls must succeed before the ring,
// the record and the device pointer are given up.
ZYL_STATUS _ZylYolvDestroyPeControlCompletionEventQueue(ZYL_ADAPTER *adapter) {
  Entering("_ZylYolvDestroyPeControlCompletionEventQueue");
  yolviw_device *dev = Dev(adapter);
  yolviw_ceq *ceq = dev->ceq[0];
  if (ceq == nullptr) return NoQueue();
  if (dev->ceq_ops->ceq_destroy(ceq, 0, 1) != kIwOk || dev->ceq_ops->cceq_destroy_done(ceq) != kIwOk)
    return DisableFailed();
  DmaFree(adapter, ceq->ceqe_base);
  HostFree(ceq);
  dev->ceq[0] = nullptr;
  return 0;
}

// Last part of the teardown, the counterpart of the first bring-up step. It must follow
// _ZylYolvFreeHmcForProtocolEngine, which still needs the hw pointer and the HMC description that
// are dropped here.
ZYL_STATUS _ZylYolvFreeProtocolEngineSharedCodeDevice(ZYL_ADAPTER *adapter) {
  Entering("_ZylYolvFreeProtocolEngineSharedCodeDevice");
  yolviw_device *dev = Dev(adapter);
  DmaFree(adapter, dev->fpm_commit_buf);
  DmaFree(adapter, dev->fpm_query_buf);
  dev->fpm_commit_buf = dev->fpm_query_buf = nullptr;
  dev->fpm_commit_buf_pa = dev->fpm_query_buf_pa = 0;
  dev->hw = nullptr;
  if (dev->hmc_info != nullptr) {
    // The two arrays hang on the description, so they go first; either may be null after an
    // incomplete first step.
    HostFree(dev->hmc_info->hmc_obj);
    // The segment entries were allocated with the description: they go too.
    HostFree(dev->hmc_info->sd_table.sd_entry);
    HostFree(dev->hmc_info);
    dev->hmc_info = nullptr;
  }
  return 0;
}

// Takes down the whole engine, not just the queue pair, in reverse order of the bring-up:
// asynchronous events, completion events, completion queue, queue pair, HMC, device record. It
// also cleans up after a bring-up that stopped halfway, since each object is tested before it is
// touched.
ZYL_STATUS _ZylYolvDestroyPeControlQueuePair(ZYL_ADAPTER *adapter) {
  Entering("_ZylYolvDestroyPeControlQueuePair");
  if (adapter == nullptr || ZylYolvInterface(adapter) == nullptr)
    return ZylStatus(kZylWordAdapterHandleInvalid);
  yolviw_device *dev = Dev(adapter);
  // Without a queue pair no later queue was made either, so the teardown goes straight to the
  // memory.
  if (dev->cqp != nullptr) {
    if (dev->ccq != nullptr) {
      ZYL_STATUS status = 0;
      // A refused destruction ends the teardown here, with the queue pair, the HMC and the buffers
      // still in place for whatever the engine goes on using. A later call skips the queues
      // already gone, as their pointers are null.
      if (dev->aeq != nullptr && (status = _ZylYolvDestroyPeAsynchronousEventQueue(adapter)) != 0) {
        ZylMaskedDebugPrint(kYolvDebugEngineStep, "Failed to deinitialize PE: Failed to destroy AEQ");
        return status;
      }
      if (dev->ceq[0] != nullptr && (status = _ZylYolvDestroyPeControlCompletionEventQueue(adapter)) != 0) {
        ZylMaskedDebugPrint(kYolvDebugEngineStep, "Failed to deinitialize PE: Failed to destroy CCEQ");
        return status;
      }
      if (dev->ccq_ops->ccq_destroy(dev->ccq, 0, 1) != kIwOk) {
        ZylMaskedDebugPrint(kYolvDebugEngineStep, "Failed to deinitialize PE: Failed to destroy CCQ");
        return DisableFailed();
      }
    }
    if (dev->cqp_ops->cqp_destroy(dev->cqp) != kIwOk) {
      ZylMaskedDebugPrint(kYolvDebugEngineStep, "Failed to deinitialize PE: Failed to destroy CQP");
      return DisableFailed();
    }
    // The completion queue's destruction is never answered: its ring and
    // shadow area are given back only now that the engine is down, never
    // while it may still write a completion into them.
    if (dev->ccq != nullptr) {
      DmaFree(adapter, (void *)(uintptr_t)dev->ccq->cq_base);
      DmaFree(adapter, (void *)(uintptr_t)dev->ccq->shadow_area);
      HostFree(dev->ccq);
      dev->ccq = nullptr;
    }
    // Ring, context and scratch are reached through the record, which is therefore freed after
    // them.
    DmaFree(adapter, dev->cqp->sq_base);
    DmaFree(adapter, dev->cqp->host_ctx);
    HostFree(dev->cqp->scratch);
    HostFree(dev->cqp);
    dev->cqp = nullptr;
  }
  // A failure is logged and does not change the result. That happens when there is no HMC
  // description, for instance on a second teardown, which then still returns 0.
  if (_ZylYolvFreeHmcForProtocolEngine(adapter) != 0)
    ZylMaskedDebugPrint(kYolvDebugEngineStep, "Failed to free HMC structure");
  ZYL_STATUS status = _ZylYolvFreeProtocolEngineSharedCodeDevice(adapter);
  if (status != 0) ZylMaskedDebugPrint(kYolvDebugEngineStep, "Failed to destroy Shared Code device structure");
  return status;
}

// Tells whether a teardown has something left to release. It looks at the HMC description too,
// which DeviceSetUp does not: after a failed first step that may be all that remains, so this can
// be true while a new bring-up would be accepted.
bool _ZylYolvProtocolEngineHeld(ZYL_ADAPTER *adapter) {
  const yolviw_device *dev = Dev(adapter);
  return dev->cqp != nullptr || dev->hmc_info != nullptr || dev->fpm_commit_buf != nullptr ||
         dev->fpm_query_buf != nullptr;
}
