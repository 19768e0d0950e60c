// The engine's address and port tables, each change one control command
// posted and waited for. The routines keep no state: the caller records
// which entries it made.
#include "adapters/fortygig/yolv_iwarp_tables.h"

#include <string.h>

#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/yolv_osdep.h"

namespace {

// Turns table changes into RDMA engine commands and the engine's answers into driver statuses. A
// routine checks that the control queue exists, then its arguments, and posts through one of the
// device's operation tables. Issue receives the result of that post and, if it succeeded, has Wait
// poll for the completion with the matching opcode. Allocation calls Wait directly because it
// needs a value from the completion, and protection domain setup finishes without a wait. Engine
// failures all come back as the initialization-failed status, while the engine's own code goes to
// the debug print.
constexpr uint8_t kIpTableEntries = 64;
constexpr ZYL_STATUS kRefused = 1;
constexpr ZYL_STATUS kSuccess = 0;

ZYL_STATUS InitFailed() { return ZylStatus(kZylWordInitializationFailed); }
ZYL_STATUS NoQueue() { return ZylStatus(kZylWordQueueEnableFailed); }

void Entering(const char *name) { ZylMaskedDebugPrint(kYolvDebugEntry, "Entering %s", name); }

yolviw_device *Dev(ZYL_ADAPTER *adapter) { return &ZylYolvInterface(adapter)->rdma; }

// A null control queue pair means there is nowhere to post a command, so the public routines test
// this before they touch the operation tables.
bool EngineUp(ZYL_ADAPTER *adapter) { return Dev(adapter)->cqp != nullptr; }

ZYL_STATUS Failed(const char *what, int32_t code) {
  ZylMaskedDebugPrint(kYolvDebugEngine, "%s returned error 0x%x ", what, (uint32_t)code);
  return InitFailed();
}

// Waits for the command just posted; info receives its completion.
ZYL_STATUS Wait(ZYL_ADAPTER *adapter, uint8_t opcode, yolviw_ccq_cqe_info *info) {
  yolviw_device *dev = Dev(adapter);
  int32_t code = dev->cqp_ops->poll_for_cqp_op_done(dev->cqp, opcode, info);
  return code == kIwOk ? kSuccess : Failed("poll_for_cqp_op_done", code);
}

// The post has already happened when this runs, since code is its result. A failed post returns at
// once, because waiting would be for a completion that is not coming.
ZYL_STATUS Issue(ZYL_ADAPTER *adapter, int32_t code, const char *what, uint8_t opcode) {
  if (code != kIwOk) return Failed(what, code);
  yolviw_ccq_cqe_info info = {};
  return Wait(adapter, opcode, &info);
}

}  // namespace

ZYL_STATUS _ZylYolvManagePeArpTable(ZYL_ADAPTER *adapter, uint64_t mac, uint16_t arp_index) {
  Entering("_ZylYolvManagePeArpTable");
  if (!EngineUp(adapter)) return NoQueue();
  yolviw_device *dev = Dev(adapter);
  // mac is a pointer carried as an integer, so zero is the null pointer and selects deletion of
  // the entry at arp_index.
  if (mac == 0)
    return Issue(adapter, dev->cqp_cmd_ops->delete_arp_cache_entry(dev->cqp, 0, arp_index, 1), "delete_arp_cache_entry",
                 kIwOpArpCache);
  yolviw_arp_entry_info info = {(const uint8_t *)(uintptr_t)mac, 0xFFFFFFFF, arp_index, 1};
  return Issue(adapter, dev->cqp_cmd_ops->add_arp_cache_entry(dev->cqp, &info, 0, 1), "add_arp_cache_entry",
               kIwOpArpCache);
}

ZYL_STATUS _ZylYolvAllocatePeIpTableEntry(ZYL_ADAPTER *adapter, uint8_t *entry_index) {
  Entering("_ZylYolvAllocatePeIpTableEntry");
  if (!EngineUp(adapter)) return NoQueue();
  // Checked before the command is posted, because an entry allocated without a place to store its
  // index could not be named again.
  if (entry_index == nullptr) return kRefused;
  yolviw_device *dev = Dev(adapter);
  int32_t code = dev->cqp_cmd_ops->alloc_local_mac_ipaddr_entry(dev->cqp, 0, 1);
  if (code != kIwOk) return Failed("alloc_local_mac_ipaddr_entry", code);
  yolviw_ccq_cqe_info info = {};
  // The new index arrives in the completion's op_ret_val, so info must outlive the wait; on
  // failure *entry_index keeps its old value.
  ZYL_STATUS status = Wait(adapter, kIwOpAllocLocalMacIp, &info);
  if (status != kSuccess) return status;
  *entry_index = (uint8_t)info.op_ret_val;
  return kSuccess;
}

ZYL_STATUS _ZylYolvManagePeIpTable(ZYL_ADAPTER *adapter, const uint8_t *mac, uint32_t ipv4, uint64_t ipv6_a,
                                   uint64_t ipv6_b, uint32_t action, uint8_t *entry_index) {
  Entering("_ZylYolvManagePeIpTable");
  if (!EngineUp(adapter)) return NoQueue();
  if (entry_index == nullptr) return kRefused;
  yolviw_device *dev = Dev(adapter);
  // Action 0 reserves an entry, 1 reserves and fills one, and 2 deletes the one named by
  // *entry_index.
  switch (action) {
    case 0:
      return _ZylYolvAllocatePeIpTableEntry(adapter, entry_index);
    case 1: {
      // An IPv6 address counts as given when both 64-bit halves are nonzero. Either family is
      // enough, and both may be set in one entry.
      bool v4 = ipv4 != 0, v6 = ipv6_a != 0 && ipv6_b != 0;
      // Refusing here, ahead of the allocation, means bad arguments use up no table entry.
      if (mac == nullptr || (!v4 && !v6)) return kRefused;
      ZYL_STATUS status = _ZylYolvAllocatePeIpTableEntry(adapter, entry_index);
      if (status != kSuccess) return status;
      yolviw_local_mac_ip_info info = {ipv6_b, ipv6_a, ipv4, (uint8_t)v4, (uint8_t)v6, mac, *entry_index};
      return Issue(adapter, dev->cqp_cmd_ops->add_local_mac_ipaddr_entry(dev->cqp, &info, 0, 1),
                   "add_local_mac_ipaddr_entry", kIwOpLocalMacIp);
    }
    case 2:
      // Valid indexes are 0 to 63; 64 is refused before anything is posted.
      if (*entry_index >= kIpTableEntries) return kRefused;
      return Issue(adapter, dev->cqp_cmd_ops->delete_local_mac_ipaddr_entry(dev->cqp, 0, *entry_index, 1),
                   "delete_local_ipaddr_entry", kIwOpLocalMacIp);
    default:
      return kRefused;
  }
}

ZYL_STATUS _ZylYolvCreateProtectionDomain(ZYL_ADAPTER *adapter, uint16_t pd_id, yolviw_pd *pd) {
  Entering("_ZylYolvCreateProtectionDomain");
  if (!EngineUp(adapter)) return NoQueue();
  if (pd == nullptr) return kRefused;
  yolviw_device *dev = Dev(adapter);
  // The result of pd_init is final, so it is judged directly and does not pass through Issue.
  int32_t code = dev->pd_ops->pd_init(dev, pd, pd_id);
  return code == kIwOk ? kSuccess : Failed("iwarp_pd_init", code);
}

ZYL_STATUS _ZylYolvManageAcceleratedPortBitVectorTable(ZYL_ADAPTER *adapter, uint16_t port, uint8_t add) {
  Entering("_ZylYolvManageAcceleratedPortBitVectorTable");
  if (!EngineUp(adapter)) return NoQueue();
  yolviw_device *dev = Dev(adapter);
  yolviw_apbvt_info info = {port, add};
  return Issue(adapter, dev->cqp_cmd_ops->manage_apbvt_entry(dev->cqp, &info, 0, 1), "manage_apbvt_entry", kIwOpApbvt);
}

ZYL_STATUS _ZylYolvManageQuadHashTable(ZYL_ADAPTER *adapter, uint32_t entry_type, uint32_t qp_id, uint32_t group,
                                       uint32_t addr_a, uint32_t addr_b, uint16_t port_a, uint16_t port_b,
                                       uint8_t add) {
  Entering("_ZylYolvManageQuadHashTable");
  if (!EngineUp(adapter)) return NoQueue();
  // The type decides which body layout is filled below, so values outside 1 to 4 stop here.
  if (entry_type < 1 || entry_type > 4) return kRefused;
  yolviw_qhash_info q;
  memset(&q, 0, sizeof q);
  // Exactly 1 adds; any other value, 2 for instance, becomes 0.
  q.manage = add == 1 ? 1 : 0;
  q.entry_type = entry_type;
  q.ipv4 = 1;
  // IPv4 addresses sit in the first 32 bits of the address fields.
  if (entry_type == 1) {
    // Type 1 matches on both ends, so it takes two ports and two addresses.
    q.id = qp_id;
    q.body.t1.p1 = port_a;
    q.body.t1.p2 = port_b;
    memcpy(q.body.t1.addr_x, &addr_a, 4);
    memcpy(q.body.t1.addr_y, &addr_b, 4);
  } else if (entry_type == 4) {
    // Type 4 is keyed by group instead of the queue pair and uses one address with no port.
    q.id = group;
    memcpy(q.body.t4.addr_x, &addr_b, 4);
  } else {
    // Types 2 and 3 share a layout holding just the b side's port and address.
    q.id = qp_id;
    q.body.t23.p1 = port_b;
    memcpy(q.body.t23.addr_x, &addr_b, 4);
  }
  yolviw_device *dev = Dev(adapter);
  return Issue(adapter, dev->av_mcast_ops->manage_quad_hash_table_entry(dev->cqp, &q, 0, 1),
               "manage_quad_hash_table_entry", kIwOpQuadHash);
}
