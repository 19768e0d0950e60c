// Time synchronisation for test traffic: the time-stamp logic, the clock
// increment and system time, the latched stamps, plus the wake-up filter
// registers, double VLAN and the tag test registers that share the group.
#include <stdlib.h>

#include "adapters/tengig/zorb_i.h"

namespace {

constexpr uint32_t kTxStampControl = 0x8C00;
constexpr uint32_t kTxStampLow = 0x8C04;
constexpr uint32_t kTxStampHigh = 0x8C08;
constexpr uint32_t kSystemTimeLow = 0x8C0C;
constexpr uint32_t kSystemTimeHigh = 0x8C10;
constexpr uint32_t kIncrement = 0x8C14;
constexpr uint32_t kAdjustLow = 0x8C18;
constexpr uint32_t kAdjustHigh = 0x8C1C;
constexpr uint32_t kTimeControl = 0x8C20;
constexpr uint32_t kRxStampControl = 0x5188;
constexpr uint32_t kRxStampLow = 0x51E8;
constexpr uint32_t kRxStampHigh = 0x51A4;
constexpr uint32_t kRxStampAttributes = 0x51A8;
constexpr uint32_t kEtherTypeFilter0 = 0x5128;
constexpr uint32_t kRxMessageType = 0x5120;
constexpr uint32_t kWakeUpControl = 0x5808;
constexpr uint32_t kWakeUpStatus = 0x5810;
constexpr uint32_t kDmaTxControl = 0x4A80;
constexpr uint32_t kExtendedControl = 0x18;
constexpr uint32_t kLatched = 1u << 0;
constexpr uint32_t kStampEnable = 1u << 4;
constexpr uint32_t kIncrementPeriod = 0x1000000;
constexpr uint32_t kIncrementMask = 0xFFFFFF;
constexpr uint32_t kWriting = 0x80000000;
constexpr uint64_t kLargeAdjustment = 0x8000000;
constexpr uint32_t kCodeNotSupported = 0x2026;
constexpr uint32_t kCodeRegisterTest = 0x202F;
constexpr uint32_t kCodeNoTimestamp = 0x2030;

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZORB_READ_REG(ZylZorbHw(adapter), offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { ZORB_WRITE_REG(ZylZorbHw(adapter), offset, value); }

bool Gen2OrLater(ZYL_ADAPTER *adapter) { return adapter->MacType > kZylZorbMacGorsi; }

// v × 1000^steps, saturating: a value too large to scale stays the largest.
uint64_t ScaleUp(uint64_t v, int32_t steps) {
  for (int32_t i = 0; i < steps; ++i) {
    if (v > UINT64_MAX / 1000) return UINT64_MAX;
    v *= 1000;
  }
  return v;
}

// Brings two time values to the smaller exponent.
void CommonExponent(ZylScaledValue *a, ZylScaledValue *b) {
  if (a->Exponent > b->Exponent) {
    a->Value = ScaleUp(a->Value, a->Exponent - b->Exponent);
    a->Exponent = b->Exponent;
  } else if (b->Exponent > a->Exponent) {
    b->Value = ScaleUp(b->Value, b->Exponent - a->Exponent);
    b->Exponent = a->Exponent;
  }
}

// A latched stamp: low then high (reading the high word releases the latch).
ZYL_STATUS Stamp(ZYL_ADAPTER *adapter, uint32_t control, uint32_t low, uint32_t high, uint64_t *out) {
  uint64_t value = 0;
  ZYL_STATUS status = ZylZorbStatus(kCodeNoTimestamp);
  if (Read(adapter, control) & kLatched) {
    uint32_t l = Read(adapter, low);
    value = (uint64_t)Read(adapter, high) << 32 | l;
    status = 0;
  }
  if (out != nullptr) *out = value;
  return status;
}

}  // namespace

ZYL_STATUS _ZylZorbSetDefaultTimeSyncParameters(ZYL_ADAPTER *adapter) {
  ZylTimeSyncParameters p = {};
  p.Clock.Value = 1;
  p.Clock.Exponent = 0;
  return ZylSetTimeSyncParameters(adapter, &p);
}

ZYL_STATUS _ZylZorbSetClockPeriod(ZYL_ADAPTER *adapter, ZylScaledValue period) {
  ZylScaledValue t = {16, 2, 0};
  CommonExponent(&t, &period);
  if (t.Value >= period.Value && period.Value != 0) {
    uint64_t increment = t.Value / period.Value;
    // The increment field has 24 bits.
    if (increment > kIncrementMask) increment = kIncrementMask;
    Write(adapter, kIncrement, (uint32_t)increment | kIncrementPeriod);
  } else {
    adapter->TimeSync.Clock = t;
    Write(adapter, kIncrement, kIncrementPeriod | 1);
  }
  return 0;
}

ZYL_STATUS _ZylZorbSetupTimeSync(ZYL_ADAPTER *adapter, uint8_t loadDefaults, uint8_t enable) {
  if (!Gen2OrLater(adapter)) return ZylZorbStatus(kCodeNotSupported);
  if (loadDefaults == 1) (void)_ZylZorbSetDefaultTimeSyncParameters(adapter);
  const bool cundo = adapter->MacType == kZylZorbMacCundo;
  if (enable != 0) {
    Write(adapter, kTxStampControl, kStampEnable);
    Write(adapter, kRxStampControl, kStampEnable);
    (void)_ZylZorbSetClockPeriod(adapter, adapter->TimeSync.Clock);
    if (cundo) Write(adapter, kTimeControl, Read(adapter, kTimeControl) & ~kWriting);
    Write(adapter, kEtherTypeFilter0, 0xC00088F7);
    Write(adapter, kRxMessageType, adapter->TimeSync.Word == 0 ? 0x100 : 0);
    // Release whatever stamps are latched.
    (void)Read(adapter, kRxStampHigh);
    (void)Read(adapter, kTxStampHigh);
    (void)Read(adapter, kTxStampControl);
    (void)Read(adapter, kRxStampControl);
    (void)Read(adapter, kRxStampControl);
  } else {
    Write(adapter, kTxStampControl, Read(adapter, kTxStampControl) & ~kStampEnable);
    Write(adapter, kRxStampControl, Read(adapter, kRxStampControl) & ~kStampEnable);
    (void)Read(adapter, kRxStampHigh);
    (void)Read(adapter, kTxStampHigh);
    if (cundo) Write(adapter, kTimeControl, Read(adapter, kTimeControl) | kWriting);
  }
  return 0;
}

ZYL_STATUS _ZylZorbSetSystemTime(ZYL_ADAPTER *adapter, uint64_t time) {
  uint32_t v = Read(adapter, kTimeControl);
  Write(adapter, kTimeControl, v | kWriting);
  Write(adapter, kSystemTimeLow, (uint32_t)time);
  Write(adapter, kSystemTimeHigh, (uint32_t)(time >> 32));
  Write(adapter, kTimeControl, v);
  return 0;
}

ZYL_STATUS _ZylZorbTestTimeSync(ZYL_ADAPTER *adapter) {
  uint32_t rx = Read(adapter, kRxStampControl), tx = Read(adapter, kTxStampControl);
  if (!(rx & kLatched)) {
    ZylMaskedDebugPrint(0x100000, "Valid Bit not set for Rx: %08X\n", rx);
    return ZylZorbStatus(kCodeRegisterTest);
  }
  if (!(tx & kLatched)) {
    ZylMaskedDebugPrint(0x100000, "Valid Bit not set for Tx: %08X\n", tx);
    return ZylZorbStatus(kCodeRegisterTest);
  }
  uint32_t high = Read(adapter, kRxStampHigh), low = Read(adapter, kRxStampLow);
  if (high == 0 && low == 0) {
    ZylMaskedDebugPrint(0x100000, "Timestamp is 0 for Rx: %08X'%08X\n", high, low);
    return ZylZorbStatus(kCodeRegisterTest);
  }
  high = Read(adapter, kTxStampHigh);
  low = Read(adapter, kTxStampLow);
  if (high == 0 && low == 0) {
    ZylMaskedDebugPrint(0x100000, "Timestamp is 0 for Tx: %08X'%08X\n", high, low);
    return ZylZorbStatus(kCodeRegisterTest);
  }
  return 0;
}

ZYL_STATUS _ZylZorbGetSystemTime(ZYL_ADAPTER *adapter, uint64_t *time) {
  if (time == nullptr) return kZylInvalidParameter;
  uint32_t low = Read(adapter, kSystemTimeLow);
  *time = (uint64_t)Read(adapter, kSystemTimeHigh) << 32 | low;
  return 0;
}

ZYL_STATUS _ZylZorbGetTransmitTimestamp(ZYL_ADAPTER *adapter, uint64_t *stamp) {
  return Stamp(adapter, kTxStampControl, kTxStampLow, kTxStampHigh, stamp);
}
ZYL_STATUS _ZylZorbGetReceiveTimestamp(ZYL_ADAPTER *adapter, uint64_t *stamp) {
  return Stamp(adapter, kRxStampControl, kRxStampLow, kRxStampHigh, stamp);
}
ZYL_STATUS _ZylZorbClearTransmitTimestamp(ZYL_ADAPTER *adapter) {
  return Stamp(adapter, kTxStampControl, kTxStampLow, kTxStampHigh, nullptr);
}
ZYL_STATUS _ZylZorbClearReceiveTimestamp(ZYL_ADAPTER *adapter) {
  return Stamp(adapter, kRxStampControl, kRxStampLow, kRxStampHigh, nullptr);
}

ZYL_STATUS _ZylZorbGetReceiveTimestampAttributes(ZYL_ADAPTER *adapter, uint16_t *attributes) {
  if (attributes == nullptr) return kZylInvalidParameter;
  *attributes = (uint16_t)(Read(adapter, kRxStampAttributes) >> 16);
  return 0;
}

ZYL_STATUS _ZylZorbSetTimeIncrement(ZYL_ADAPTER *adapter, void *basePointer, void *adjustmentPointer) {
  if (basePointer == nullptr || adjustmentPointer == nullptr) return 1;
  uint64_t base = *static_cast<const uint64_t *>(basePointer);
  int64_t adjustment = *static_cast<const int64_t *>(adjustmentPointer);
  if (base == 0) return 1;
  uint64_t increment = Read(adapter, kIncrement) & kIncrementMask;
  uint64_t magnitude = adjustment < 0 ? 0 - (uint64_t)adjustment : (uint64_t)adjustment;
  // 24 bits times the magnitude: divide first when the product would not fit.
  uint64_t delta = magnitude <= UINT64_MAX / kIncrementMask ? increment * magnitude / base
                                                            : increment * (magnitude / base);
  int64_t next = adjustment <= 0 ? (int64_t)increment - (int64_t)(delta > kIncrementMask ? kIncrementMask + 1 : delta)
                                 : (int64_t)increment + (int64_t)(delta > kIncrementMask ? kIncrementMask : delta);
  if (next < 1) next = 1;
  if (next > (int64_t)kIncrementMask) next = kIncrementMask;
  Write(adapter, kIncrement, (uint32_t)next | kIncrementPeriod);
  return 0;
}

ZYL_STATUS _ZylZorbAdjustSystemTime(ZYL_ADAPTER *adapter, void *deltaPointer) {
  if (deltaPointer == nullptr) return 1;
  int64_t delta = *static_cast<const int64_t *>(deltaPointer);
  uint64_t magnitude = delta < 0 ? 0 - (uint64_t)delta : (uint64_t)delta;
  if (adapter->MacType != kZylZorbMacCundo) {
    Write(adapter, kAdjustLow, (uint32_t)magnitude);
    Write(adapter, kAdjustHigh, (uint32_t)(magnitude >> 32 & 0x7FFFFFFF) | (delta < 0 ? 0x80000000u : 0));
    return 0;
  }
  if (magnitude >= kLargeAdjustment) {
    uint64_t now = 0;
    (void)_ZylZorbGetSystemTime(adapter, &now);
    return _ZylZorbSetSystemTime(adapter, now + (uint64_t)delta);
  }
  uint32_t v = (uint32_t)(magnitude & 0x3FFFFFFF);
  if (v != 0) Write(adapter, kAdjustLow, v | (delta < 0 ? 0x80000000u : 0));
  return 0;
}

ZYL_STATUS _ZylZorbSetWakeUpFilters(ZYL_ADAPTER *adapter, uint32_t value) {
  Write(adapter, kWakeUpControl, value);
  return 0;
}
ZYL_STATUS _ZylZorbClearWakeUpStatus(ZYL_ADAPTER *adapter) {
  Write(adapter, kWakeUpStatus, 0xFFFFFFFF);
  return 0;
}
ZYL_STATUS _ZylZorbGetWakeUpStatus(ZYL_ADAPTER *adapter, uint32_t *status) {
  if (status == nullptr) return 1;
  *status = Read(adapter, kWakeUpStatus);
  return 0;
}

ZYL_STATUS _ZylZorbSetDoubleVlan(ZYL_ADAPTER *adapter, uint8_t enable) {
  uint32_t dma = Read(adapter, kDmaTxControl), ext = Read(adapter, kExtendedControl);
  const bool dmaOn = (dma & (1u << 3)) != 0, extOn = (ext & (1u << 26)) != 0;
  if (enable == 1) {
    if (dmaOn && extOn) return 0;
    Write(adapter, kDmaTxControl, dma | 1u << 3);
    Write(adapter, kExtendedControl, ext | 1u << 26);
  } else {
    if (!dmaOn && !extOn) return 0;
    Write(adapter, kDmaTxControl, dma & ~(1u << 3));
    Write(adapter, kExtendedControl, ext & ~(1u << 26));
  }
  return 0;
}

ZYL_STATUS _ZylZorbSetupTagTest(ZYL_ADAPTER *adapter, uint32_t flags, uint8_t enable) {
  Write(adapter, 0x5B84, 0x7FFFFFFF);
  Write(adapter, 0x5B8C, 0x7FFFFFFF);
  Write(adapter, 0x5B04, 0x7FFFFFFF);
  if (enable != 1) return 0;
  if (flags & 0x10000000) {
    Write(adapter, 0x5B80, (uint32_t)(rand() % 30 + 2) << 18);
    Write(adapter, 0x5B84, 0x80008909);
  } else if (flags & 0x20000000) {
    Write(adapter, 0x5B88, 1);
    Write(adapter, 0x5B8C, 0x80003263 | (uint32_t)(rand() % 15 + 1) << 19);
  } else if (flags & 0x40000000) {
    uint32_t r1 = (uint32_t)rand(), r2 = (uint32_t)rand(), r3 = (uint32_t)rand();
    Write(adapter, 0x5B00, (r1 % 28 + 2) << 18 | (r2 % 2) << 16 | (r3 % 2) << 17);
    Write(adapter, 0x5B04, 0x80000000);
  }
  return 0;
}

ZYL_STATUS _ZylZorbGetTagTestRegisters(ZYL_ADAPTER *adapter, uint32_t kind, uint32_t *value1, uint32_t *value2,
                                       uint32_t *shift1, uint32_t *shift2, uint32_t *shift3) {
  uint32_t a = 0, b = 0, s1 = 0, s2 = 0, s3 = 0;
  switch (kind) {
    case 0x10000000: a = Read(adapter, 0x5B80), b = Read(adapter, 0x5B84), s1 = 18; break;
    case 0x20000000: a = Read(adapter, 0x5B88), b = Read(adapter, 0x5B8C), s1 = 19; break;
    case 0x40000000: a = Read(adapter, 0x5B00), b = Read(adapter, 0x5B04), s1 = 18, s2 = 16, s3 = 17; break;
    default: break;
  }
  if (value1 != nullptr) *value1 = a;
  if (value2 != nullptr) *value2 = b;
  if (shift1 != nullptr) *shift1 = s1;
  if (shift2 != nullptr) *shift2 = s2;
  if (shift3 != nullptr) *shift3 = s3;
  return 0;
}

ZYL_STATUS _ZylZorbSetTagTestRegisters(ZYL_ADAPTER *adapter, uint32_t value1, uint32_t value2) {
  if (Read(adapter, 0x5B00) != value1) Write(adapter, 0x5B00, value1);
  if (Read(adapter, 0x5B04) != value2) Write(adapter, 0x5B04, value2);
  return 0;
}

void _ZylZorbSetTimeSyncSlots(ZYL_ADAPTER *adapter) {
  if (!Gen2OrLater(adapter)) return;
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->TestRegisters = _ZylZorbTestTimeSync;
  t->GetSystemTime = _ZylZorbGetSystemTime;
  t->GetTransmitTimestamp = _ZylZorbGetTransmitTimestamp;
  t->GetReceiveTimestamp = _ZylZorbGetReceiveTimestamp;
  t->ClearTransmitTimestamp = _ZylZorbClearTransmitTimestamp;
  t->ClearReceiveTimestamp = _ZylZorbClearReceiveTimestamp;
  t->ReadTimeSyncStatusWord = _ZylZorbGetReceiveTimestampAttributes;
  t->SetTimeIncrement = _ZylZorbSetTimeIncrement;
  t->AdjustSystemTime = _ZylZorbAdjustSystemTime;
  t->SetWakeUpFilters = _ZylZorbSetWakeUpFilters;
  t->ClearWakeUpStatus = _ZylZorbClearWakeUpStatus;
  t->GetWakeUpStatus = _ZylZorbGetWakeUpStatus;
  t->GetTimeSyncPinConfiguration = _ZylZorbGetTagTestRegisters;
  t->SetDoubleVlan = _ZylZorbSetDoubleVlan;
  t->SetTimeSyncPinConfiguration = _ZylZorbSetTagTestRegisters;
}
