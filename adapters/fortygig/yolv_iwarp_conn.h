// Per-connection engine objects of the module: a connection's completion
// queue and queue pair, and registered memory regions with their tags.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/rdma/yolviw_qp.h"
#include "adapters/fortygig/yolv_i.h"
#include "src/zyl.h"

// Carries the data that links a connection's set-up, use and release. The caller describes the
// connection in ZylYolvIwarpConnectionParams, set-up records what it made in
// ZylYolvIwarpConnection, and posting pairs that record with a ZylYolvIwarpRegion of the same
// domain id. A region refers to its domain by pointer, so the domain record must outlive it.
struct ZylYolvIwarpRegion {
  uint8_t *va;
  uint64_t pa;
  uint32_t length;
  yolviw_pd *pd;
  uint32_t stag_index;
  uint16_t access_rights;
  uint32_t reserved;
};

ZYL_STATUS _ZylYolvInitializePeCompletionQueue(ZYL_ADAPTER *adapter, uint32_t cq_id, yolviw_cq *cq);
ZYL_STATUS _ZylYolvDestroyPeCompletionQueue(ZYL_ADAPTER *adapter, yolviw_cq *cq);
ZYL_STATUS _ZylYolvInitializePeQueuePair(ZYL_ADAPTER *adapter, yolviw_pd *pd, const yolviw_qp_ctx_info *ctx_info,
                                         uint32_t qp_id, yolviw_qp *qp);
ZYL_STATUS _ZylYolvDestroyPeQueuePair(ZYL_ADAPTER *adapter, yolviw_qp *qp);
ZYL_STATUS _ZylYolvRegisterPeSteeringTag(ZYL_ADAPTER *adapter, yolviw_pd *pd, uint32_t stag_index, uint32_t length,
                                         uint16_t access_rights, ZylYolvIwarpRegion *region);
ZYL_STATUS _ZylYolvFreePeSteeringTag(ZYL_ADAPTER *adapter, ZylYolvIwarpRegion *region);

// tcp and iwarp may be null, in which case set-up uses temporary defaults. Blocks that are
// supplied get some of their fields overwritten.
struct ZylYolvIwarpConnectionParams {
  const uint8_t *mac;
  uint16_t arp_index;
  uint32_t local_addr;
  uint32_t remote_addr;
  uint16_t local_port;
  uint16_t remote_port;
  uint16_t pd_id;
  uint32_t qp_id;
  uint32_t cq_id;
  yolviw_qp_tcp_info *tcp;
  yolviw_qp_iwarp_info *iwarp;
};

// What a connection holds; each table entry is marked present only once
// made, so a set-up that stopped part-way can be released.
struct ZylYolvIwarpConnection {
  uint8_t mac[6];
  // Nonzero marks the IP table entry as present.
  uint32_t local_addr;
  // Nonzero marks the quad-hash entry as present.
  uint32_t remote_addr;
  // Nonzero marks the port entry as present.
  uint16_t apbvt_port;
  uint16_t remote_port;
  uint16_t arp_index;
  uint8_t ip_index;
  yolviw_pd pd;
  yolviw_qp qp;
  yolviw_cq cq;
};

// Set-up does not clear conn, so it must arrive zeroed, or release would act on stale marks.
ZYL_STATUS _ZylYolvInitializeIwarpResources(ZYL_ADAPTER *adapter, const ZylYolvIwarpConnectionParams *params,
                                            ZylYolvIwarpConnection *conn);
ZYL_STATUS _ZylYolvFreeIwarpResources(ZYL_ADAPTER *adapter, ZylYolvIwarpConnection *conn);
ZYL_STATUS _ZylYolvPostWorkRequestToIwarpSendQueue(const ZylYolvIwarpRegion *region, ZylYolvIwarpConnection *conn,
                                                   uint64_t wr_id);
ZYL_STATUS _ZylYolvPostWorkRequestToIwarpReceiveQueue(const ZylYolvIwarpRegion *region, ZylYolvIwarpConnection *conn,
                                                      uintptr_t wr_id);
ZYL_STATUS _ZylYolvGetWorkQueueCompletion(ZylYolvIwarpConnection *conn, yolviw_cq_poll_info *info);
