// The offload capabilities each generation offers.
#include "adapters/tengig/zorb_i.h"

namespace {

// 0x10 and 0x40 are of the offloads that need no register; 0x400000 and
// 0x8000000 are offered without a set-up of their own.
constexpr uint32_t kOffloadsBase = kZylZorbOffloadQueueControl | kZylZorbOffloadSegmentation | 0x40 | 0x10 |
                                   kZylZorbOffloadUdpChecksum | kZylZorbOffloadTcpChecksum | kZylZorbOffloadIpChecksum;
constexpr uint32_t kOffloadsGen2[] = {kZylZorbOffloadBcn | kZylZorbOffloadReceive,
                                      kZylZorbOffloadVantrel,
                                      0x400000,
                                      kZylZorbOffloadSctpCrc,
                                      kZylZorbOffloadFcoeCrc,
                                      0x8000000 | kZylZorbOffloadTimeSync,
                                      kZylZorbOffloadRss,
                                      kZylZorbOffloadTuples,
                                      kZylZorbOffloadTupleFilters,
                                      kZylZorbOffloadFlowFilters};
constexpr uint32_t kOffloadsLatest = kZylZorbOffloadTagTestA | kZylZorbOffloadTagTestB | kZylZorbOffloadTagTestC;
constexpr uint32_t kOffloadsGen2Tail = kZylZorbOffloadIpsec;
constexpr uint8_t kHamliRevisionWithLatest = 2;

}  // namespace

ZYL_STATUS _ZylZorbInitializeOffloadCapabilities(ZYL_ADAPTER *adapter) {
  uint32_t bits = kOffloadsBase;
  const uint64_t mac = adapter->MacType;
  if (mac >= kZylZorbMacHamli && mac < kZylZorbMacVirtual) {
    for (uint32_t extra : kOffloadsGen2) bits |= extra;
    if ((mac == kZylZorbMacHamli && adapter->RevisionId == kHamliRevisionWithLatest) || mac == kZylZorbMacCundo)
      bits |= kOffloadsLatest;
    // Inside this branch, so that gorsi and the virtual function keep the
    // base set.
    bits |= kOffloadsGen2Tail;
  }
  adapter->OffloadCapabilities = bits;
  return 0;
}
