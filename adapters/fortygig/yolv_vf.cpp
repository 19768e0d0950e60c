// The PF side of a virtual function: its handle and its admin queue, set
// up and shut down through the PF's register window.
#include "adapters/fortygig/yolv_vf.h"

#include <string.h>

#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"

// Lets a PF adapter create a handle for one of its virtual functions and run that function's admin
// queue. The handle owns a separate hardware record that borrows the PF's register mapping and
// picks the VF's registers by its number. Callers reach the four operations through a function
// table in the adapter's module block, whose remaining slots answer "not implemented". Bringing
// the queue up sets the register numbers, then allocates and enables the send ring and the receive
// ring. A ready flag and the ring counts record what is up, and release shuts the queue down
// before it frees the memory.
static const char kSource[] = "..\\adapters\\module5\\yolv_vf";

namespace {

constexpr uint16_t kVfBufferSize = 4096;
constexpr uint16_t kVfDefaultEntries = 100;

ZYL_STATUS AdminQueueFailed() { return ZylStatus(kZylWordAdminQueueInitFailed); }
ZYL_STATUS InitializationFailed() { return ZylStatus(kZylWordInitializationFailed); }

// Fills the unused slots, so that calling one returns a status instead of jumping through an empty
// pointer.
ZYL_STATUS _ZylYolvVfNotImplemented(void *, uintptr_t, uintptr_t, uintptr_t) { return ZylStatusNotImplemented(); }

// The four operations take fewer arguments than a slot carries; these
// adapters let one table type hold them all.
ZYL_STATUS SlotInitialize(void *adapter, uintptr_t vf, uintptr_t out, uintptr_t start) {
  return _ZylYolv_VfInitializeAdapter((ZYL_ADAPTER *)adapter, (uint32_t)vf, (ZylYolvVfAdapter **)out,
                                      (uint32_t)start);
}
ZYL_STATUS SlotRelease(void *vf, uintptr_t, uintptr_t, uintptr_t) {
  return _ZylYolvVfReleaseAdapter((ZylYolvVfAdapter *)vf);
}
ZYL_STATUS SlotInitializeAdminQ(void *vf, uintptr_t entries, uintptr_t, uintptr_t) {
  return _ZylYolvVfInitializeAdminQ((ZylYolvVfAdapter *)vf, (uint16_t)entries);
}
ZYL_STATUS SlotShutdownAdminQ(void *vf, uintptr_t, uintptr_t, uintptr_t) {
  return _ZylYolvVfShutdownAdminQ((ZylYolvVfAdapter *)vf);
}

// The capacity of one VF register array is taken from the distance between two arrays at four
// bytes per entry. A distance of 0x200 bytes would give 128 entries.
constexpr uint32_t kVfRegisterSlots = (kYolvVfReceiveBal - kYolvVfSendBal) / 4;

// The registers of one kind lie side by side, one 32-bit register per VF: VF 3 is at base + 12.
// The handle's VF number must therefore be set before any ring work.
uint32_t At(const ZylYolvVfAdapter *vf, uint32_t base) { return base + 4u * vf->hw->vf_number; }

}  // namespace

ZylYolvVfFunctionTable *ZylYolvVfTable(ZYL_ADAPTER *adapter) {
  return static_cast<ZylYolvVfFunctionTable *>(adapter->ModuleBlock);
}

void ZylYolvFillVfTable(ZYL_ADAPTER *adapter) {
  ZylYolvVfFunctionTable *table = ZylYolvVfTable(adapter);
  if (table == nullptr) return;
  table->slot[0] = SlotInitialize;
  table->slot[1] = SlotRelease;
  table->slot[2] = SlotInitializeAdminQ;
  table->slot[3] = SlotShutdownAdminQ;
  for (uint32_t i = 4; i < kZylYolvVfSlots; ++i) table->slot[i] = _ZylYolvVfNotImplemented;
}

// On success the caller owns the handle and ends it with the release operation. If only the admin
// queue start fails, the failure status is returned while the output still holds a valid handle,
// which the caller must release too.
ZYL_STATUS _ZylYolv_VfInitializeAdapter(ZYL_ADAPTER *adapter, uint32_t vf_number, ZylYolvVfAdapter **out,
                                        uint32_t start) {
  if (adapter == nullptr || out == nullptr) return 1;
  // Each VF register array holds kVfRegisterSlots entries: a number past
  // it would reach the next array (another VF's or another ring's).
  if (vf_number >= kVfRegisterSlots) return kZylInvalidParameter;
  ZylYolvVfAdapter *vf = (ZylYolvVfAdapter *)ZylAllocateMemory(sizeof(ZylYolvVfAdapter), kSource, __LINE__);
  if (vf == nullptr) {
    ZylMaskedDebugPrint(kYolvDebugInit, "_ZylYolv_VfInitializeAdapter: Unable to allocate memory for VF adapter");
    return ZylStatus(kZylWordNotEnoughSpace);
  }
  memset(vf, 0, sizeof *vf);
  *out = vf;
  vf->adapter = adapter;
  ZylYolvVfHw *hw = (ZylYolvVfHw *)ZylAllocateMemory(sizeof(ZylYolvVfHw), kSource, __LINE__);
  if (hw == nullptr) {
    ZylMaskedDebugPrint(kYolvDebugInit, "_ZylYolv_VfInitializeAdapter: Unable to allocate memory for VF interface");
    // Nothing can use a handle without its record: give it back.
    ZylFreeMemory(vf, kSource, __LINE__);
    *out = nullptr;
    return ZylStatus(kZylWordNotEnoughSpace);
  }
  // The zeroed record gives both rings a count of 0 and a clear ready flag, the state the ring
  // set-up requires.
  memset(hw, 0, sizeof *hw);
  vf->hw = hw;
  const yolv_hw *pf = ZylYolvHw(adapter);
  // The register mapping is shared with the PF and not owned here, so the handle must not be used
  // after the PF's mapping has gone.
  hw->hw.regs = pf->regs;
  hw->hw.adapter = adapter;
  hw->hw.stopped = 1;
  hw->hw.device_id = kYolvDeviceVf;
  hw->hw.vendor_id = pf->vendor_id;
  hw->hw.link_stale = 1;
  hw->hw.debug_mask = 0xFFFFFFFFu;
  hw->hw.mac_type = kYolvMacVf;
  hw->hw.receive_buffer_size = hw->hw.send_buffer_size = kVfBufferSize;
  hw->vf_number = vf_number;
  // The queue starts only if the caller asks for it and the PF's own admin queue is usable.
  // Otherwise the call still succeeds and the queue can be brought up later through its own
  // operation.
  if (start != 0 && ZylYolvInterface(adapter)->aq_usable == 1) return _ZylYolvVfInitializeAdminQ(vf, kVfDefaultEntries);
  return 0;
}

ZYL_STATUS _ZylYolvVfInitSendRing(ZylYolvVfAdapter *vf) {
  yolv_hw *hw = &vf->hw->hw;
  // A nonzero count means the ring is already set up; allocating again would lose its memory. The
  // entry count and buffer size must be chosen beforehand.
  if (hw->send_ring.count != 0 || hw->send_entries == 0 || hw->send_buffer_size == 0) return InitializationFailed();
  hw->send_ring.next_to_use = hw->send_ring.next_to_clean = 0;
  hw->send_ring.count = hw->send_entries;
  yolv_status status = yolv_alloc_send_ring(hw);
  if (status == kYolvSuccess) {
    status = yolv_alloc_send_buffers(hw);
    // A failure in the second allocation frees the first, and the count goes back to 0 below so
    // that a later attempt passes the check at the top.
    if (status != kYolvSuccess) yolv_free_send_ring(hw);
  }
  if (status != kYolvSuccess) {
    hw->send_ring.count = 0;
    return InitializationFailed();
  }
  yolv_wr32(hw, At(vf, kYolvVfSendBah), (uint32_t)(hw->send_ring.desc_physical >> 32));
  yolv_wr32(hw, At(vf, kYolvVfSendBal), (uint32_t)hw->send_ring.desc_physical);
  // The length register carries the enable bit, so it is written last, once the base address is
  // complete. Otherwise the device could start on a half-written address.
  yolv_wr32(hw, At(vf, kYolvVfSendLen), hw->send_ring.count | kYolvAdminLenEnable);
  return 0;
}

// Follows the same order as the send ring: allocate the ring and its buffers, undo everything on
// failure, and write the length with its enable bit after both address halves.
ZYL_STATUS _ZylYolvVfInitReceiveRing(ZylYolvVfAdapter *vf) {
  yolv_hw *hw = &vf->hw->hw;
  if (hw->receive_ring.count != 0 || hw->receive_entries == 0 || hw->receive_buffer_size == 0)
    return InitializationFailed();
  hw->receive_ring.next_to_use = hw->receive_ring.next_to_clean = 0;
  hw->receive_ring.count = hw->receive_entries;
  yolv_status status = yolv_alloc_receive_ring(hw);
  if (status == kYolvSuccess) {
    status = yolv_alloc_receive_buffers(hw);
    if (status != kYolvSuccess) yolv_free_receive_ring(hw);
  }
  if (status != kYolvSuccess) {
    hw->receive_ring.count = 0;
    return InitializationFailed();
  }
  yolv_wr32(hw, At(vf, kYolvVfReceiveBah), (uint32_t)(hw->receive_ring.desc_physical >> 32));
  yolv_wr32(hw, At(vf, kYolvVfReceiveBal), (uint32_t)hw->receive_ring.desc_physical);
  yolv_wr32(hw, At(vf, kYolvVfReceiveLen), hw->receive_ring.count | kYolvAdminLenEnable);
  return 0;
}

// The VF's rings go down by the VF's own LEN registers: the shared ring
// shutdowns would take the PF's.
ZYL_STATUS _ZylYolvVfShutdownAdminQ(ZylYolvVfAdapter *vf) {
  yolv_hw *hw = &vf->hw->hw;
  yolv_shutdown_admin_ring(hw, &hw->send_ring, At(vf, kYolvVfSendLen));
  yolv_shutdown_admin_ring(hw, &hw->receive_ring, At(vf, kYolvVfReceiveLen));
  vf->hw->vf_aq_ready = 0;
  return 0;
}

// Resizing goes through a full shutdown, because each ring set-up refuses a ring whose count is
// not 0. A queue running with 100 entries and asked for 50 is taken down and rebuilt with 50.
ZYL_STATUS _ZylYolvVfInitializeAdminQ(ZylYolvVfAdapter *vf, uint16_t entries) {
  yolv_hw *hw = &vf->hw->hw;
  ZYL_STATUS result = AdminQueueFailed();
  if (vf->hw->vf_aq_ready == 1) {
    // A running queue of the size asked is left alone.
    if (entries == hw->send_entries) return result;
    _ZylYolvVfShutdownAdminQ(vf);
    if (vf->hw->vf_aq_ready == 1) return result;
  }
  hw->receive_entries = hw->send_entries = entries;
  if (hw->receive_entries == 0 || hw->send_entries == 0 || hw->receive_buffer_size == 0 || hw->send_buffer_size == 0)
    return result;
  // Both rings need their head and tail register numbers before they are used, since the shared
  // ring code works from these fields and they must name this VF's registers.
  hw->send_ring.head_register = At(vf, kYolvVfSendHead);
  hw->send_ring.tail_register = At(vf, kYolvVfSendTail);
  hw->receive_ring.head_register = At(vf, kYolvVfReceiveHead);
  hw->receive_ring.tail_register = At(vf, kYolvVfReceiveTail);
  if (_ZylYolvVfInitSendRing(vf) != 0) return result;
  if (_ZylYolvVfInitReceiveRing(vf) != 0) {
    // The send ring is already enabled at this point, so it is shut down again. The queue comes up
    // with both rings or with neither, and the ready flag is set only after both.
    yolv_shutdown_admin_ring(hw, &hw->send_ring, At(vf, kYolvVfSendLen));
    return result;
  }
  vf->hw->vf_aq_ready = 1;
  return 0;
}

// Shuts the queue down while the hardware record still exists, then frees the record before the
// handle that points to it. The caller's pointer is invalid afterwards.
ZYL_STATUS _ZylYolvVfReleaseAdapter(ZylYolvVfAdapter *vf) {
  if (vf == nullptr) return 1;
  vf->hw->hw.stopped = 1;
  ZYL_STATUS status = _ZylYolvVfShutdownAdminQ(vf);
  if (status != 0) ZylMaskedDebugPrint(kYolvDebugInit, "Failed to shutdown admin queue for Virtual Function\n");
  ZylFreeMemory(vf->hw, kSource, __LINE__);
  ZylFreeMemory(vf, kSource, __LINE__);
  return status;
}
