// The offload capabilities each generation offers.
#include "adapters/tengig/zorb_i.h"

namespace {

constexpr uint32_t kOffloadsBase = 0x10205D;
constexpr uint32_t kOffloadsGen2[] = {0xA0000,  0x4000,    0x400000, 0x200000,  0x800000,
                                      0x8010000, 0x1000000, 0x40000,  0x4000000, 0x2000000};
constexpr uint32_t kOffloadsLatest = 0x10000000 | 0x20000000 | 0x40000000;
constexpr uint32_t kOffloadsGen2Tail = 0x8000;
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
