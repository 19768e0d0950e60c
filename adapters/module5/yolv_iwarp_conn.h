// Per-connection engine objects of the module: a connection's completion
// queue and queue pair, and registered memory regions with their tags.
#pragma once

#include <stdint.h>

#include "adapters/module5/rdma/yolviw_qp.h"
#include "adapters/module5/yolv_i.h"
#include "src/zyl.h"

// Declares the paired calls that make and unmake a connection's engine objects, with the caller
// supplying the completion queue, queue pair and region records. A region is registered under a
// given tag index, length and access rights. Freeing takes only the region record, so the caller
// must keep that record from registration until the free.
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
