// A whole iWARP connection on a brought-up engine: its table entries,
// protection domain, completion queue, queue pair and quad-hash steering;
// their release; and posting or completing one work request.
#include <string.h>

#include "adapters/fortygig/yolv_iwarp_conn.h"
#include "adapters/fortygig/yolv_iwarp_tables.h"
#include "adapters/fortygig/yolv_osdep.h"

// Chains the table managers and the queue routines into one ordered set-up under a running status,
// where a step runs only if those before it succeeded. Results are recorded in the connection as
// they are made. Set-up frees only its temporary blocks, so after a failure the caller must run
// the release. Release takes the steps in reverse, stops at the first failure and can be called
// again to go on from there. Posting and polling use the same record and first check that its
// queues exist.
static const char kSource[] = "..\\adapters\\module5\\yolv_iwarp_session";

namespace {

constexpr ZYL_STATUS kRefused = 1, kSuccess = 0;
constexpr uint8_t kOpSend = 3;
constexpr uint32_t kMss = 1482;

void Entering(const char *name) { ZylMaskedDebugPrint(kYolvDebugEntry, "Entering %s", name); }

// Hands the status straight through, so a call can be wrapped, reported on and tested in one
// expression.
ZYL_STATUS Step(ZYL_STATUS status, const char *failure) {
  if (status != kSuccess) ZylMaskedDebugPrint(kYolvDebugEngineStep, "%s", failure);
  return status;
}

void DefaultTcp(yolviw_qp_tcp_info *t) {
  memset(t, 0, sizeof *t);
  t->t[1] = t->t[2] = t->t[7] = 1;  // T2, T3, T8
  t->t[10] = 255;                   // T11
  t->t21 = kMss;
  // The array begins at field 34, so the subtraction turns a field number into an index: 37
  // becomes 3, 39 becomes 5 and 45 becomes 11.
  t->t34_47[37 - 34] = t->t34_47[39 - 34] = t->t34_47[45 - 34] = kMss;
  t->t34_47[43 - 34] = 50;
  t->t48 = kMss;
  t->t49 = 50;
}

void DefaultIwarp(yolviw_qp_iwarp_info *w) {
  memset(w, 0, sizeof *w);
  // This array begins at field 4, so field 6 is i[2]. In the list below, 8 becomes i[4] and 19
  // becomes i[15].
  w->i[6 - 4] = 4;
  static const int kOn[] = {8, 9, 10, 11, 12, 13, 14, 17, 19};
  for (int n : kOn) w->i[n - 4] = 1;
}

}  // namespace

ZYL_STATUS _ZylYolvInitializeIwarpResources(ZYL_ADAPTER *adapter, const ZylYolvIwarpConnectionParams *params,
                                            ZylYolvIwarpConnection *conn) {
  Entering("_ZylYolvInitializeIwarpResources");
  if (params == nullptr || conn == nullptr) return kRefused;
  // The context is needed only until the queue pair has been created, so it is a temporary block.
  yolviw_qp_ctx_info *ctx = (yolviw_qp_ctx_info *)ZylAllocateMemory(sizeof *ctx, kSource, __LINE__);
  yolviw_qp_tcp_info *own_tcp = nullptr;
  yolviw_qp_iwarp_info *own_iwarp = nullptr;
  yolviw_qp_tcp_info *tcp = params->tcp;
  yolviw_qp_iwarp_info *iwarp = params->iwarp;
  // The own_ pointers remember which blocks were allocated here, so that the caller's are neither
  // given defaults nor freed.
  if (tcp == nullptr) tcp = own_tcp = (yolviw_qp_tcp_info *)ZylAllocateMemory(sizeof *tcp, kSource, __LINE__);
  if (iwarp == nullptr)
    iwarp = own_iwarp = (yolviw_qp_iwarp_info *)ZylAllocateMemory(sizeof *iwarp, kSource, __LINE__);
  ZYL_STATUS status = kSuccess;
  if (ctx == nullptr || tcp == nullptr || iwarp == nullptr) {
    status = Step(ZylStatus(kZylWordNotEnoughSpace), "Not enough space");
  } else {
    if (own_tcp != nullptr) DefaultTcp(own_tcp);
    if (own_iwarp != nullptr) DefaultIwarp(own_iwarp);
    memset(ctx, 0, sizeof *ctx);
  }
  if (status == kSuccess) {
    // The address goes in as an integer pointer value. Release passes 0 in the same place to
    // delete the entry.
    status = Step(_ZylYolvManagePeArpTable(adapter, (uint64_t)(uintptr_t)params->mac, params->arp_index),
                  "Failed to initialize ARP Table entry");
    if (status == kSuccess) {
      conn->arp_index = params->arp_index;
      if (params->mac != nullptr) memcpy(conn->mac, params->mac, sizeof conn->mac);
    }
  }
  if (status == kSuccess) {
    status = _ZylYolvManagePeIpTable(adapter, params->mac, params->local_addr, 0, 0, 1, &conn->ip_index);
    // The index is an output of the call, so it is reset on failure rather than left with whatever
    // was written.
    if (status != kSuccess) conn->ip_index = 0;
    // The address is stored only on success, because release takes a nonzero value to mean there
    // is an entry to delete.
    if (Step(status, "Failed to initialize IP Table entry") == kSuccess) conn->local_addr = params->local_addr;
  }
  if (status == kSuccess) {
    // The last argument is 1 to add the port and 0 to remove it.
    status = Step(_ZylYolvManageAcceleratedPortBitVectorTable(adapter, params->local_port, 1),
                  "Failed to initialize APBVT entry");
    if (status == kSuccess) conn->apbvt_port = params->local_port;
  }
  if (status == kSuccess) {
    status = _ZylYolvCreateProtectionDomain(adapter, params->pd_id, &conn->pd);
    // A failed creation must not leave a partly filled domain, since posting compares its id with
    // the region's.
    if (status != kSuccess) memset(&conn->pd, 0, sizeof conn->pd);
    Step(status, "Failed to initialize Protection Domain");
  }
  // The completion queue has to exist before the queue pair, whose context names it.
  if (status == kSuccess)
    status = Step(_ZylYolvInitializePeCompletionQueue(adapter, params->cq_id, &conn->cq),
                  "Failed to initialize Completion Queue");
  if (status == kSuccess) {
    tcp->t15 = conn->apbvt_port;
    tcp->t16 = conn->remote_port;
    tcp->t20 = conn->remote_addr;
    tcp->t25 = conn->arp_index;
    tcp->t29 = 0;
    // Fields 36 to 47 listed here map to indexes 2, 4, 6, 7, 12 and 13. The defaults already hold
    // zero there, so this matters for a block the caller supplied.
    static const int kCleared[] = {36, 38, 40, 41, 46, 47};
    for (int n : kCleared) tcp->t34_47[n - 34] = 0;
    // Puts the queue pair in the domain made above, overriding any id in a supplied block.
    iwarp->i3 = conn->pd.pd_id;
    *ctx = {0, tcp, iwarp, (uint16_t)conn->cq.cq_id, (uint16_t)conn->cq.cq_id, 0, 0, 1, 1};
    // The context names the same completion queue in both of its queue id fields, so one queue is
    // polled for this connection.
    status = Step(_ZylYolvInitializePeQueuePair(adapter, &conn->pd, ctx, params->qp_id, &conn->qp),
                  "Failed to initialize Queue Pair");
  }
  if (status == kSuccess) {
    // Steering comes last because it refers to the queue pair by id. The final 1 adds the entry,
    // and release passes 0 to remove it.
    status = Step(_ZylYolvManageQuadHashTable(adapter, 1, conn->qp.qp_id, 0, params->local_addr, params->remote_addr,
                                              params->local_port, params->remote_port, 1),
                  "Failed to initialize Quad Hash entry");
    if (status == kSuccess) {
      // The remote address is the mark for the quad-hash entry, so it is set only once that entry
      // exists.
      conn->remote_addr = params->remote_addr;
      conn->remote_port = params->remote_port;
    }
  }
  // Reached on success and failure alike, as the steps above never return early.
  if (ctx != nullptr) ZylFreeMemory(ctx, kSource, __LINE__);
  if (own_tcp != nullptr) ZylFreeMemory(own_tcp, kSource, __LINE__);
  if (own_iwarp != nullptr) ZylFreeMemory(own_iwarp, kSource, __LINE__);
  return status;
}

ZYL_STATUS _ZylYolvFreeIwarpResources(ZYL_ADAPTER *adapter, ZylYolvIwarpConnection *conn) {
  Entering("_ZylYolvFreeIwarpResources");
  if (conn == nullptr) return kRefused;
  ZYL_STATUS status = kSuccess;
  // Steering goes first, while the queue pair id it refers to is still in the record.
  if (conn->remote_addr != 0) {
    status = Step(_ZylYolvManageQuadHashTable(adapter, 1, conn->qp.qp_id, 0, conn->local_addr, conn->remote_addr,
                                              conn->apbvt_port, conn->remote_port, 0),
                  "Failed to free Quad Hash entry");
    if (status != kSuccess) return status;
    // Clearing the mark lets a repeated call skip this step if a later one fails.
    conn->remote_addr = 0;
    conn->remote_port = 0;
  }
  // No mark is cleared here because the destroy wipes the whole record, sq_base included.
  if (conn->qp.sq_base != 0) {
    status = Step(_ZylYolvDestroyPeQueuePair(adapter, &conn->qp), "Failed to free Queue Pair");
    if (status != kSuccess) return status;
  }
  // The queue pair must be gone by now, since its context names this completion queue.
  if (conn->cq.cq_base != 0) {
    status = _ZylYolvDestroyPeCompletionQueue(adapter, &conn->cq);
    if (status != kSuccess) return status;
  }
  if (conn->apbvt_port != 0) {
    status = Step(_ZylYolvManageAcceleratedPortBitVectorTable(adapter, conn->apbvt_port, 0),
                  "Failed to delete APBVT entry");
    if (status != kSuccess) return status;
    conn->apbvt_port = 0;
  }
  if (conn->local_addr != 0) {
    // Operation 2 deletes by the stored index, so the addresses are left empty. Set-up used
    // operation 1 to add.
    status = Step(_ZylYolvManagePeIpTable(adapter, nullptr, 0, 0, 0, 2, &conn->ip_index),
                  "Failed to delete IP Table entry");
    if (status != kSuccess) return status;
    conn->local_addr = 0;
    conn->ip_index = 0;
  }
  // The ARP entry has no presence mark, so the delete is issued by index whenever the earlier
  // steps have passed.
  status = Step(_ZylYolvManagePeArpTable(adapter, 0, conn->arp_index), "Failed to delete ARP Table entry");
  if (status == kSuccess) {
    memset(conn->mac, 0, sizeof conn->mac);
    conn->arp_index = 0;
  }
  return status;
}

namespace {
// The checks both posting routines make before building their one fragment.
ZYL_STATUS CheckPost(const ZylYolvIwarpRegion *region, const ZylYolvIwarpConnection *conn) {
  if (region == nullptr || conn == nullptr) return kRefused;
  // A region that was freed has a null domain, so it is refused here before its id would be read.
  if (conn->qp.sq_base == 0 || conn->cq.cq_base == 0 || region->pd == nullptr)
    return ZylStatus(kZylWordFeatureNotEnabled);
  // Ids are compared, not pointers, so two domain records with the same id count as a match.
  if (conn->pd.pd_id != region->pd->pd_id) return ZylStatus(kZylWordProtectionDomainMismatch);
  return kSuccess;
}

// The one fragment a request covers: the whole region, by its tag.
yolviw_sge *OneFragment(const ZylYolvIwarpRegion *region) {
  yolviw_sge *sge = (yolviw_sge *)ZylAllocateMemory(sizeof *sge, kSource, __LINE__);
  // For a region of 4096 bytes with tag index 7 this gives {0, 4096, 7}. The caller must free the
  // fragment.
  if (sge != nullptr) *sge = {0, region->length, region->stag_index};
  return sge;
}
}  // namespace

ZYL_STATUS _ZylYolvPostWorkRequestToIwarpSendQueue(const ZylYolvIwarpRegion *region, ZylYolvIwarpConnection *conn,
                                                   uint64_t wr_id) {
  Entering("_ZylYolvPostWorkRequestToIwarpSendQueue");
  ZYL_STATUS status = CheckPost(region, conn);
  if (status != kSuccess) return status;
  yolviw_sge *sge = OneFragment(region);
  if (sge == nullptr) return ZylStatus(kZylWordNotEnoughSpace);
  yolviw_post_sq_info info = {};
  info.wr_id = wr_id;
  info.op_type = kOpSend;
  info.flag62 = 1;
  // The count of 1 matches the single fragment allocated above.
  info.op.send = {sge, 1};
  conn->qp.wr_ops->send(&conn->qp, &info, 0, 1);
  // The fragment lives only for the length of the call, so send must not need it after returning.
  // The region's buffer, in contrast, has to stay registered until the request completes.
  ZylFreeMemory(sge, kSource, __LINE__);
  return kSuccess;
}

ZYL_STATUS _ZylYolvPostWorkRequestToIwarpReceiveQueue(const ZylYolvIwarpRegion *region, ZylYolvIwarpConnection *conn,
                                                      uintptr_t wr_id) {
  Entering("_ZylYolvPostWorkRequestToIwarpReceiveQueue");
  ZYL_STATUS status = CheckPost(region, conn);
  if (status != kSuccess) return status;
  yolviw_sge *sge = OneFragment(region);
  if (sge == nullptr) return ZylStatus(kZylWordNotEnoughSpace);
  yolviw_post_rq_info info = {wr_id, sge, 1};
  conn->qp.wr_ops->post_receive(&conn->qp, &info);
  // As with a send, only the fragment is temporary. The buffer that will receive the data stays
  // with the region.
  ZylFreeMemory(sge, kSource, __LINE__);
  return kSuccess;
}

ZYL_STATUS _ZylYolvGetWorkQueueCompletion(ZylYolvIwarpConnection *conn, yolviw_cq_poll_info *info) {
  Entering("_ZylYolvGetWorkQueueCompletion");
  if (conn == nullptr || info == nullptr) return kRefused;
  // A zero base means the queue was never made or has been destroyed, so there is no ring to read.
  if (conn->cq.cq_base == 0) return ZylStatus(kZylWordFeatureNotEnabled);
  int32_t code = yolviw_cq_poll_completion(&conn->cq, info, 1);
  // Codes other than kIwOk all become one status, so only the debug print tells them apart.
  if (code == kIwOk) return kSuccess;
  ZylMaskedDebugPrint(kYolvDebugEngine, "iw_cq_poll_completion returned error 0x%x ", (uint32_t)code);
  return ZylStatus(kZylWordInitializationFailed);
}
