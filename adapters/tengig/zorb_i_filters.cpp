// Test filters the module programs for test traffic: the filter counts,
// the BCN ethertype filter and its queue, and the FCoE receive filtering.
#include "adapters/tengig/zorb_i.h"

namespace {

// Programs receive filter registers through small read and write helpers, using read-modify-write
// where other bits must survive. The last function puts the filter count, the BCN queue filter and
// the two FCoE functions into the adapter's function table; the BCN set-up is run by the offload
// switch instead. The BCN functions test the controller generation themselves, while the FCoE ones
// do not and rely on their slots being filled for later generations only. BCN and FCoE draw on the
// same bank of EtherType filters.
constexpr uint16_t kBcnType = 0x8886;
// The widening keeps the shift in unsigned arithmetic; a plain uint16_t would be promoted to
// signed int first.
constexpr uint32_t kBcnEtherType = uint32_t{kBcnType} << ZORB_BCN_CTL_ETYPE_SHIFT;
constexpr uint32_t kEtherTypeFcoe = 0x8906;
constexpr uint32_t kFcoeFilter = 2;  // the EtherType filter FCoE takes
constexpr uint32_t kFcoeFilterValue = ZORB_ETQF_FILTER_EN | ZORB_ETQF_FCOE | kEtherTypeFcoe;
constexpr uint32_t kFcoeRedirections = 8;

bool Gen2OrLater(ZYL_ADAPTER *adapter) { return adapter->MacType > kZylZorbMacGorsi; }

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZORB_READ_REG(ZylZorbHw(adapter), offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { ZORB_WRITE_REG(ZylZorbHw(adapter), offset, value); }

// Pause frames of the rate limiter: every class, the limiter itself off.
void OpenRateLimiter(ZYL_ADAPTER *adapter) {
  Write(adapter, ZORB_BCN_RATE, (Read(adapter, ZORB_BCN_RATE) & ZORB_BCN_RATE_KEEP) | ZORB_BCN_RATE_OPEN);
}

}  // namespace

uint32_t _ZylZorbGetFilterCount(ZYL_ADAPTER *adapter, uint32_t type) {
  if (!Gen2OrLater(adapter)) return 0;
  switch (type) {
    case 0: return 8;     // ethertype filters
    case 1: return 128;   // five-tuple filters
    case 2: return 8191;  // flow filters
    default: return 0;
  }
}

ZYL_STATUS _ZylZorbConfigureBcnQueueFilter(ZYL_ADAPTER *adapter, uint8_t queue, uint8_t filter, uint16_t etherType,
                                           uint8_t enable) {
  if (!Gen2OrLater(adapter)) return ZylStatus(kZylWordNotImplemented);
  // A module that reports no queues still has queue 0.
  uint32_t queues = ZylGetReceiveQueueCount(adapter);
  // Out-of-range queues wrap instead of failing: with 8 queues, queue 9 becomes 1.
  uint32_t q = queues == 0 ? 0 : queue % queues;
  // The count is 8 here because the first generation, whose count is 0, has already returned;
  // without that check this would divide by zero. Filter 10 becomes 2, which is also the filter
  // FCoE uses.
  uint32_t f = filter % _ZylZorbGetFilterCount(adapter, 0);
  // Every value but 1 means off, and off clears the whole BCN control and rate registers, not just
  // filter f.
  if (enable != 1) {
    Write(adapter, ZORB_BCN_CTL, 0);
    Write(adapter, ZORB_BCN_RATE, 0);
    Write(adapter, ZORB_ETQF(f), 0);
    return 0;
  }
  uint32_t value = ZORB_ETQF_FILTER_EN | kBcnType;
  if (etherType == kBcnType) {
    Write(adapter, ZORB_BCN_CTL, Read(adapter, ZORB_BCN_CTL) | kBcnEtherType);
    OpenRateLimiter(adapter);
    ZylMaskedDebugPrint(kZylDebugFeature, "Queue %d and filter %d for BCN\n", (int)q, (int)f);
    value = ZORB_ETQF_FILTER_EN | ZORB_ETQF_BCN | kBcnType;
  }
  Write(adapter, ZORB_ETQF(f), value);
  uint32_t at = ZORB_ETQS(f);
  // Clearing the queue field first keeps an earlier queue number from being ORed into the new one.
  Write(adapter, at, (Read(adapter, at) & ~ZORB_ETQS_QUEUE_MASK) | ZORB_ETQS_QUEUE_EN | q << ZORB_ETQS_QUEUE_SHIFT);
  return 0;
}

ZYL_STATUS _ZylZorbSetupBcn(ZYL_ADAPTER *adapter, uint8_t enable) {
  // Turning BCN off where it does not exist succeeds, since there is nothing to undo.
  if (!Gen2OrLater(adapter)) return enable ? ZylStatus(kZylWordNotSupported) : 0;
  if (enable == 1) {
    OpenRateLimiter(adapter);
    Write(adapter, ZORB_BCN_CTL, Read(adapter, ZORB_BCN_CTL) | kBcnEtherType);
  } else {
    Write(adapter, ZORB_BCN_RATE, Read(adapter, ZORB_BCN_RATE) & ZORB_BCN_RATE_KEEP);
  }
  return 0;
}

ZYL_STATUS ZylZorbEnableRxFcoeFiltering(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 1;
  ZylMaskedDebugPrint(kZylDebugFeature, "Entering ZylZorbEnableRxFcoeFiltering\n");
  if (enable == 1) {
    // Entry i gets queue i, 0 to 7; the table and filter are written before redirection is
    // enabled.
    for (uint32_t i = 0; i < kFcoeRedirections; ++i) Write(adapter, ZORB_FCRETA(i), i);
    Write(adapter, ZORB_ETQF(kFcoeFilter), kFcoeFilterValue);
    Write(adapter, ZORB_ETQS(kFcoeFilter), Read(adapter, ZORB_ETQS(kFcoeFilter)) & ~ZORB_ETQS_FCOE_OFF);
    Write(adapter, ZORB_FCRECTL, ZORB_FCRECTL_ENA);
  } else {
    for (uint32_t i = 0; i < kFcoeRedirections; ++i) Write(adapter, ZORB_FCRETA(i), 0);
    Write(adapter, ZORB_ETQF(kFcoeFilter), Read(adapter, ZORB_ETQF(kFcoeFilter)) & ~kFcoeFilterValue);
    Write(adapter, ZORB_FCRECTL, Read(adapter, ZORB_FCRECTL) & ~ZORB_FCRECTL_ENA);
  }
  return 0;
}

ZYL_STATUS _ZylZorbTestFcoe(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (enable == 1) ZylMaskedDebugPrint(kZylDebugFeature, "Testing FCoE in LEGACY mode.");
  // Writes the whole register, so leaving legacy mode still leaves redirection enabled.
  Write(adapter, ZORB_FCRECTL, enable == 1 ? ZORB_FCRECTL_ENA | ZORB_FCRECTL_LEGACY : ZORB_FCRECTL_ENA);
  return 0;
}

void _ZylZorbSetFilterSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->GetFilterCount = _ZylZorbGetFilterCount;
  t->ConfigureBcnQueueFilter = _ZylZorbConfigureBcnQueueFilter;
  if (Gen2OrLater(adapter)) {
    t->EnableRxFcoeFiltering = ZylZorbEnableRxFcoeFiltering;
    t->TestFcoe = _ZylZorbTestFcoe;
  }
}
