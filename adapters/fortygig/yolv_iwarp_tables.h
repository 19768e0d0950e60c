// The module's address and port tables of the RDMA engine: ARP cache, local
// MAC/IP table, protection domains, accelerated ports and quad-hash
// steering, each one engine command issued and waited for.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/rdma/yolviw_type.h"
#include "adapters/fortygig/yolv_i.h"
#include "src/zyl.h"

ZYL_STATUS _ZylYolvManagePeArpTable(ZYL_ADAPTER *adapter, uint64_t mac, uint16_t arp_index);
ZYL_STATUS _ZylYolvAllocatePeIpTableEntry(ZYL_ADAPTER *adapter, uint8_t *entry_index);
ZYL_STATUS _ZylYolvManagePeIpTable(ZYL_ADAPTER *adapter, const uint8_t *mac, uint32_t ipv4, uint64_t ipv6_a,
                                   uint64_t ipv6_b, uint32_t action, uint8_t *entry_index);
ZYL_STATUS _ZylYolvCreateProtectionDomain(ZYL_ADAPTER *adapter, uint16_t pd_id, yolviw_pd *pd);
ZYL_STATUS _ZylYolvManageAcceleratedPortBitVectorTable(ZYL_ADAPTER *adapter, uint16_t port, uint8_t add);
ZYL_STATUS _ZylYolvManageQuadHashTable(ZYL_ADAPTER *adapter, uint32_t entry_type, uint32_t qp_id, uint32_t group,
                                       uint32_t addr_a, uint32_t addr_b, uint16_t port_a, uint16_t port_b,
                                       uint8_t add);
