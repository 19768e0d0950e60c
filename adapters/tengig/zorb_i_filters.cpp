// Test filters the module programs for test traffic: the filter counts,
// the BCN ethertype filter and its queue, and the FCoE receive filtering.
#include "adapters/tengig/zorb_i.h"

namespace {

constexpr uint32_t kEtherTypeFilter = 0x5128;  // + 4f
constexpr uint32_t kEtherTypeQueue = 0xEC00;   // + 4f
constexpr uint32_t kBcnControl = 0x8B00;
constexpr uint32_t kBcnRate = 0x4A90;
constexpr uint32_t kBcnEtherType = 0x88860000;
constexpr uint16_t kBcnType = 0x8886;
constexpr uint32_t kFcoeControl = 0xED00;
constexpr uint32_t kFcoeRedirection = 0xED10;  // + 4i, eight entries
constexpr uint32_t kFcoeFilter = 0x5130;       // ethertype filter 2
constexpr uint32_t kFcoeFilterQueue = 0xEC08;
constexpr uint32_t kCodeNotImplemented = 0x0003;
constexpr uint32_t kCodeNotSupported = 0x2026;

bool Gen2OrLater(ZYL_ADAPTER *adapter) { return adapter->MacType > kZylZorbMacGorsi; }

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZORB_READ_REG(ZylZorbHw(adapter), offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { ZORB_WRITE_REG(ZylZorbHw(adapter), offset, value); }

// Pause frames of the rate limiter: every class, the limiter itself off.
void OpenRateLimiter(ZYL_ADAPTER *adapter) { Write(adapter, kBcnRate, (Read(adapter, kBcnRate) & 0x7FFFFF00) | 0xFF); }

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
  if (!Gen2OrLater(adapter)) return ZylZorbStatus(kCodeNotImplemented);
  // A module that reports no queues still has queue 0.
  uint32_t queues = ZylGetReceiveQueueCount(adapter);
  uint32_t q = queues == 0 ? 0 : queue % queues;
  uint32_t f = filter % _ZylZorbGetFilterCount(adapter, 0);
  if (enable != 1) {
    Write(adapter, kBcnControl, 0);
    Write(adapter, kBcnRate, 0);
    Write(adapter, kEtherTypeFilter + 4 * f, 0);
    return 0;
  }
  uint32_t value = 0x80008886;
  if (etherType == kBcnType) {
    Write(adapter, kBcnControl, Read(adapter, kBcnControl) | kBcnEtherType);
    OpenRateLimiter(adapter);
    ZylMaskedDebugPrint(0x100000, "Queue %d and filter %d for BCN\n", (int)q, (int)f);
    value = 0x90008886;
  }
  Write(adapter, kEtherTypeFilter + 4 * f, value);
  uint32_t at = kEtherTypeQueue + 4 * f;
  Write(adapter, at, (Read(adapter, at) & 0xFF80FFFF) | 0x80000000 | q << 16);
  return 0;
}

ZYL_STATUS _ZylZorbSetupBcn(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!Gen2OrLater(adapter)) return enable ? ZylZorbStatus(kCodeNotSupported) : 0;
  if (enable == 1) {
    OpenRateLimiter(adapter);
    Write(adapter, kBcnControl, Read(adapter, kBcnControl) | kBcnEtherType);
  } else {
    Write(adapter, kBcnRate, Read(adapter, kBcnRate) & 0x7FFFFF00);
  }
  return 0;
}

ZYL_STATUS ZylZorbEnableRxFcoeFiltering(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 1;
  ZylMaskedDebugPrint(0x100000, "Entering ZylZorbEnableRxFcoeFiltering\n");
  if (enable == 1) {
    for (uint32_t i = 0; i < 8; ++i) Write(adapter, kFcoeRedirection + 4 * i, i);
    Write(adapter, kFcoeFilter, 0x88008906);
    Write(adapter, kFcoeFilterQueue, Read(adapter, kFcoeFilterQueue) & 0x7BFFFFFF);
    Write(adapter, kFcoeControl, 1);
  } else {
    for (uint32_t i = 0; i < 8; ++i) Write(adapter, kFcoeRedirection + 4 * i, 0);
    Write(adapter, kFcoeFilter, Read(adapter, kFcoeFilter) & 0x77FF76F9);
    Write(adapter, kFcoeControl, Read(adapter, kFcoeControl) & ~1u);
  }
  return 0;
}

ZYL_STATUS _ZylZorbTestFcoe(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (enable == 1) ZylMaskedDebugPrint(0x100000, "Testing FCoE in LEGACY mode.");
  Write(adapter, kFcoeControl, enable == 1 ? 3 : 1);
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
