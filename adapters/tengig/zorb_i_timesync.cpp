// Time synchronisation for test traffic: the time-stamp logic, the clock
// increment and system time, the latched stamps, plus the wake-up filter
// registers, double VLAN and the tag test registers that share the group.
#include <stdlib.h>

#include "adapters/tengig/zorb_i.h"

namespace {

// Adjustments of this size (134,217,728) or more are made by setting the clock anew instead of
// through the adjustment register; see _ZylZorbAdjustSystemTime.
constexpr uint64_t kLargeAdjustment = 0x8000000;
// The EtherType of the Precision Time Protocol (IEEE 1588) when it is carried directly over
// Ethernet.
constexpr uint32_t kEtherTypePtp = 0x88F7;

uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return ZORB_READ_REG(ZylZorbHw(adapter), offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { ZORB_WRITE_REG(ZylZorbHw(adapter), offset, value); }

// Relies on the numeric order of the MAC types: everything above kZylZorbMacGorsi counts as
// capable.
bool Gen2OrLater(ZYL_ADAPTER *adapter) { return adapter->MacType > kZylZorbMacGorsi; }

// v × 1000^steps, saturating: a value too large to scale stays the largest.
uint64_t ScaleUp(uint64_t v, int32_t steps) {
  // ScaleUp(16, 2) goes 16, 16,000, 16,000,000. The test comes before the multiplication, since an
  // unsigned product that wrapped would look like a small valid value.
  for (int32_t i = 0; i < steps; ++i) {
    if (v > UINT64_MAX / 1000) return UINT64_MAX;
    v *= 1000;
  }
  return v;
}

// Brings two time values to the smaller exponent, saturating where the
// layer's alignment would overflow.
void SaturateToCommonExponent(ZylScaledValue *a, ZylScaledValue *b) {
  // The value with the larger exponent is multiplied up and takes the smaller exponent, so no
  // digits are lost unless it saturates. Equal exponents leave both values alone.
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
  ZYL_STATUS status = ZylStatus(kZylWordNoTimestamp);
  // Without the valid bit neither half is read, the caller gets 0 as the value and the status says
  // that there is no stamp.
  if (Read(adapter, control) & ZORB_TSYNC_VALID) {
    uint32_t l = Read(adapter, low);
    value = (uint64_t)Read(adapter, high) << 32 | l;
    status = 0;
  }
  // The pointer may be null: the clear functions want only the side effect of the reads.
  if (out != nullptr) *out = value;
  return status;
}

}  // namespace

// Everything but the clock stays zero in the defaults. _ZylZorbSetupTimeSync ignores the status
// returned here and goes on with whatever adapter->TimeSync holds.
ZYL_STATUS _ZylZorbSetDefaultTimeSyncParameters(ZYL_ADAPTER *adapter) {
  ZylTimeSyncParameters p = {};
  p.Clock.Value = 1;
  p.Clock.Exponent = 0;
  return ZylSetTimeSyncParameters(adapter, &p);
}

// Turns a clock period into the increment register's value: the number of whole periods that fit
// into the reference t once both have the same exponent. Aligned values of 16,000 and 3, for
// example, give 5,333; the remainder is dropped.
ZYL_STATUS _ZylZorbSetClockPeriod(ZYL_ADAPTER *adapter, ZylScaledValue period) {
  ZylScaledValue t = {16, 2, 0};
  // The layer's alignment reports a failure when it cannot scale; the saturating version then
  // takes over, so the comparison below still works on a common exponent.
  if (ZylAlignScaledValues(&t, &period) != 0) SaturateToCommonExponent(&t, &period);
  // The first test guarantees an increment of at least 1, the second keeps a zero period out of
  // the division.
  if (t.Value >= period.Value && period.Value != 0) {
    uint64_t increment = t.Value / period.Value;
    // The increment field has 24 bits.
    if (increment > ZORB_TIMINCA_INCVALUE_MASK) increment = ZORB_TIMINCA_INCVALUE_MASK;
    Write(adapter, ZORB_TIMINCA, (uint32_t)increment | ZORB_TIMINCA_ONE_PERIOD);
  } else {
    // The period is zero or longer than the reference. The reference itself becomes the adapter's
    // clock, which makes the stored period agree with the increment of 1 written next.
    adapter->TimeSync.Clock = t;
    Write(adapter, ZORB_TIMINCA, ZORB_TIMINCA_ONE_PERIOD | 1);
  }
  return 0;
}

// Only a loadDefaults of exactly 1 loads the defaults, while any non-zero enable switches the
// logic on. The defaults have to come first because the clock period and the message-type register
// are derived from adapter->TimeSync.
ZYL_STATUS _ZylZorbSetupTimeSync(ZYL_ADAPTER *adapter, uint8_t loadDefaults, uint8_t enable) {
  if (!Gen2OrLater(adapter)) return ZylStatus(kZylWordNotSupported);
  if (loadDefaults == 1) (void)_ZylZorbSetDefaultTimeSyncParameters(adapter);
  const bool cundo = adapter->MacType == kZylZorbMacCundo;
  if (enable != 0) {
    // Enabling writes the whole control register and so drops its other bits; disabling further
    // down clears the enable bit alone.
    Write(adapter, ZORB_TSYNCTXCTL, ZORB_TSYNC_ENABLE);
    Write(adapter, ZORB_TSYNCRXCTL, ZORB_TSYNC_ENABLE);
    (void)_ZylZorbSetClockPeriod(adapter, adapter->TimeSync.Clock);
    // The bit that _ZylZorbSetSystemTime raises around its writes must be down while the clock is
    // in use. The disable path raises it again.
    if (cundo) Write(adapter, ZORB_TSAUXC, Read(adapter, ZORB_TSAUXC) & ~ZORB_TSAUXC_WRITING);
    // Filter 0 picks out PTP frames by their EtherType. Other code that uses this filter entry
    // would be overwritten here.
    Write(adapter, ZORB_ETQF(0), ZORB_ETQF_FILTER_EN | ZORB_ETQF_1588 | kEtherTypePtp);
    Write(adapter, ZORB_RXMTRL, adapter->TimeSync.Word == 0 ? ZORB_RXMTRL_MESSAGE_TYPE_DEFAULT : 0);
    // Release whatever stamps are latched.
    (void)Read(adapter, ZORB_RXSTMPH);
    (void)Read(adapter, ZORB_TXSTMPH);
    (void)Read(adapter, ZORB_TSYNCTXCTL);
    (void)Read(adapter, ZORB_TSYNCRXCTL);
    (void)Read(adapter, ZORB_TSYNCRXCTL);
  } else {
    Write(adapter, ZORB_TSYNCTXCTL, Read(adapter, ZORB_TSYNCTXCTL) & ~ZORB_TSYNC_ENABLE);
    Write(adapter, ZORB_TSYNCRXCTL, Read(adapter, ZORB_TSYNCRXCTL) & ~ZORB_TSYNC_ENABLE);
    (void)Read(adapter, ZORB_RXSTMPH);
    (void)Read(adapter, ZORB_TXSTMPH);
    if (cundo) Write(adapter, ZORB_TSAUXC, Read(adapter, ZORB_TSAUXC) | ZORB_TSAUXC_WRITING);
  }
  return 0;
}

// Raises the writing bit around the two halves so that the clock is not used half written, then
// puts the old register value back. If the bit was already up, it stays up.
ZYL_STATUS _ZylZorbSetSystemTime(ZYL_ADAPTER *adapter, uint64_t time) {
  uint32_t v = Read(adapter, ZORB_TSAUXC);
  Write(adapter, ZORB_TSAUXC, v | ZORB_TSAUXC_WRITING);
  Write(adapter, ZORB_SYSTIML, (uint32_t)time);
  Write(adapter, ZORB_SYSTIMH, (uint32_t)(time >> 32));
  Write(adapter, ZORB_TSAUXC, v);
  return 0;
}

// Passes only if a receive and a transmit stamp are both latched and neither is zero. The receive
// side is checked first, so its failure hides the state of the transmit side.
ZYL_STATUS _ZylZorbTestTimeSync(ZYL_ADAPTER *adapter) {
  uint32_t rx = Read(adapter, ZORB_TSYNCRXCTL), tx = Read(adapter, ZORB_TSYNCTXCTL);
  if (!(rx & ZORB_TSYNC_VALID)) {
    ZylMaskedDebugPrint(kZylDebugFeature, "Valid Bit not set for Rx: %08X\n", rx);
    return ZylStatus(kZylWordRegisterTestFailed);
  }
  if (!(tx & ZORB_TSYNC_VALID)) {
    ZylMaskedDebugPrint(kZylDebugFeature, "Valid Bit not set for Tx: %08X\n", tx);
    return ZylStatus(kZylWordRegisterTestFailed);
  }
  uint32_t high = Read(adapter, ZORB_RXSTMPH), low = Read(adapter, ZORB_RXSTMPL);
  // One zero half is legitimate, for instance a high word of 0 soon after the clock started; only
  // a stamp that is zero as a whole fails.
  if (high == 0 && low == 0) {
    ZylMaskedDebugPrint(kZylDebugFeature, "Timestamp is 0 for Rx: %08X'%08X\n", high, low);
    return ZylStatus(kZylWordRegisterTestFailed);
  }
  high = Read(adapter, ZORB_TXSTMPH);
  low = Read(adapter, ZORB_TXSTMPL);
  if (high == 0 && low == 0) {
    ZylMaskedDebugPrint(kZylDebugFeature, "Timestamp is 0 for Tx: %08X'%08X\n", high, low);
    return ZylStatus(kZylWordRegisterTestFailed);
  }
  return 0;
}

ZYL_STATUS _ZylZorbGetSystemTime(ZYL_ADAPTER *adapter, uint64_t *time) {
  if (time == nullptr) return kZylInvalidParameter;
  uint32_t low = Read(adapter, ZORB_SYSTIML);
  *time = (uint64_t)Read(adapter, ZORB_SYSTIMH) << 32 | low;
  return 0;
}

ZYL_STATUS _ZylZorbGetTransmitTimestamp(ZYL_ADAPTER *adapter, uint64_t *stamp) {
  return Stamp(adapter, ZORB_TSYNCTXCTL, ZORB_TXSTMPL, ZORB_TXSTMPH, stamp);
}
ZYL_STATUS _ZylZorbGetReceiveTimestamp(ZYL_ADAPTER *adapter, uint64_t *stamp) {
  return Stamp(adapter, ZORB_TSYNCRXCTL, ZORB_RXSTMPL, ZORB_RXSTMPH, stamp);
}
// Clears by reading: the stamp's high word releases the latch and the value is thrown away. With
// nothing latched the no-timestamp status comes back, which a caller need not treat as an error.
ZYL_STATUS _ZylZorbClearTransmitTimestamp(ZYL_ADAPTER *adapter) {
  return Stamp(adapter, ZORB_TSYNCTXCTL, ZORB_TXSTMPL, ZORB_TXSTMPH, nullptr);
}
ZYL_STATUS _ZylZorbClearReceiveTimestamp(ZYL_ADAPTER *adapter) {
  return Stamp(adapter, ZORB_TSYNCRXCTL, ZORB_RXSTMPL, ZORB_RXSTMPH, nullptr);
}

// Hands out the upper 16 bits of the register, so 0x12345678 gives 0x1234. The valid bit is not
// consulted.
ZYL_STATUS _ZylZorbGetReceiveTimestampAttributes(ZYL_ADAPTER *adapter, uint16_t *attributes) {
  if (attributes == nullptr) return kZylInvalidParameter;
  *attributes = (uint16_t)(Read(adapter, ZORB_RXSATRH) >> 16);
  return 0;
}

// Changes the clock rate by adjustment/base of the increment now in the register. With an
// increment of 16,000,000, an adjustment of 100 and a base of 1,000,000, delta is 1,600 and the
// new increment 16,001,600. Repeated calls compound, because each starts from the value the last
// one wrote. Both pointers must refer to 64-bit integers.
ZYL_STATUS _ZylZorbSetTimeIncrement(ZYL_ADAPTER *adapter, void *basePointer, void *adjustmentPointer) {
  if (basePointer == nullptr || adjustmentPointer == nullptr) return 1;
  uint64_t base = *static_cast<const uint64_t *>(basePointer);
  int64_t adjustment = *static_cast<const int64_t *>(adjustmentPointer);
  if (base == 0) return 1;
  uint64_t increment = Read(adapter, ZORB_TIMINCA) & ZORB_TIMINCA_INCVALUE_MASK;
  // Negating in unsigned arithmetic also covers the most negative int64_t, whose magnitude has no
  // signed counterpart.
  uint64_t magnitude = adjustment < 0 ? 0 - (uint64_t)adjustment : (uint64_t)adjustment;
  // 24 bits times the magnitude: divide first when the product would not fit.
  uint64_t delta = magnitude <= UINT64_MAX / ZORB_TIMINCA_INCVALUE_MASK ? increment * magnitude / base
                                                                        : increment * (magnitude / base);
  // Delta is capped before the conversion to a signed type, so neither the conversion nor the sum
  // can overflow. The cap for a reduction is one above the field's maximum, which takes any
  // increment below 1 and into the clamp that follows.
  int64_t next =
      adjustment <= 0
          ? (int64_t)increment - (int64_t)(delta > ZORB_TIMINCA_INCVALUE_MASK ? ZORB_TIMINCA_INCVALUE_MASK + 1 : delta)
          : (int64_t)increment + (int64_t)(delta > ZORB_TIMINCA_INCVALUE_MASK ? ZORB_TIMINCA_INCVALUE_MASK : delta);
  // Zero must not reach the register: every later delta is a share of the current increment and
  // would be zero too.
  if (next < 1) next = 1;
  if (next > (int64_t)ZORB_TIMINCA_INCVALUE_MASK) next = ZORB_TIMINCA_INCVALUE_MASK;
  Write(adapter, ZORB_TIMINCA, (uint32_t)next | ZORB_TIMINCA_ONE_PERIOD);
  return 0;
}

// Shifts the clock by a signed amount, passed as a pointer to an int64_t. The hardware takes a
// magnitude with a separate sign bit, so the two are split first.
ZYL_STATUS _ZylZorbAdjustSystemTime(ZYL_ADAPTER *adapter, void *deltaPointer) {
  if (deltaPointer == nullptr) return 1;
  int64_t delta = *static_cast<const int64_t *>(deltaPointer);
  uint64_t magnitude = delta < 0 ? 0 - (uint64_t)delta : (uint64_t)delta;
  if (adapter->MacType <= kZylZorbMacBolsk) {
    Write(adapter, ZORB_TIMADJL, (uint32_t)magnitude);
    // Magnitude bits above the high register's mask are dropped; the sign shares that register.
    Write(adapter, ZORB_TIMADJH, (uint32_t)(magnitude >> 32 & ZORB_TIMADJH_MASK) | (delta < 0 ? ZORB_TIMADJ_SIGN : 0));
    return 0;
  }
  // The remaining MAC types have no adjustment here: the clock is left as it is and the result is
  // still 0.
  if (adapter->MacType != kZylZorbMacCundo) return 0;
  if (magnitude >= kLargeAdjustment) {
    uint64_t now = 0;
    (void)_ZylZorbGetSystemTime(adapter, &now);
    // Unsigned addition wraps, so a negative delta subtracts correctly: 200,000,000 with a delta
    // of -150,000,000 gives 50,000,000.
    return _ZylZorbSetSystemTime(adapter, now + (uint64_t)delta);
  }
  uint32_t v = (uint32_t)(magnitude & ZORB_TIMADJL_MASK);
  if (v != 0) Write(adapter, ZORB_TIMADJL, v | (delta < 0 ? ZORB_TIMADJ_SIGN : 0));
  return 0;
}

ZYL_STATUS _ZylZorbSetWakeUpFilters(ZYL_ADAPTER *adapter, uint32_t value) {
  Write(adapter, ZORB_WUC, value);
  return 0;
}
ZYL_STATUS _ZylZorbClearWakeUpStatus(ZYL_ADAPTER *adapter) {
  Write(adapter, ZORB_WUS, 0xFFFFFFFF);
  return 0;
}
ZYL_STATUS _ZylZorbGetWakeUpStatus(ZYL_ADAPTER *adapter, uint32_t *status) {
  if (status == nullptr) return 1;
  *status = Read(adapter, ZORB_WUS);
  return 0;
}

ZYL_STATUS _ZylZorbSetDoubleVlan(ZYL_ADAPTER *adapter, uint8_t enable) {
  uint32_t dma = Read(adapter, ZORB_DMATXCTL), ext = Read(adapter, ZORB_CTRL_EXT);
  const bool dmaOn = (dma & ZORB_DMATXCTL_DOUBLE_VLAN) != 0, extOn = (ext & ZORB_CTRL_EXT_DOUBLE_VLAN) != 0;
  if (enable == 1) {
    // Returns early only when both registers already agree with the request. If just one of them
    // has the bit, both are written, which brings them back in step.
    if (dmaOn && extOn) return 0;
    Write(adapter, ZORB_DMATXCTL, dma | ZORB_DMATXCTL_DOUBLE_VLAN);
    Write(adapter, ZORB_CTRL_EXT, ext | ZORB_CTRL_EXT_DOUBLE_VLAN);
  } else {
    if (!dmaOn && !extOn) return 0;
    Write(adapter, ZORB_DMATXCTL, dma & ~ZORB_DMATXCTL_DOUBLE_VLAN);
    Write(adapter, ZORB_CTRL_EXT, ext & ~ZORB_CTRL_EXT_DOUBLE_VLAN);
  }
  return 0;
}

// Sets up at most one tag test per call; if several flags are given, A goes before B and B before
// C.
ZYL_STATUS _ZylZorbSetupTagTest(ZYL_ADAPTER *adapter, uint32_t flags, uint8_t enable) {
  // All three tests are switched off first, so a kind chosen by an earlier call cannot stay active
  // beside the new one. The same writes serve as the disable path.
  Write(adapter, ZORB_TAG_TEST_A_HIGH, ~ZORB_TAG_TEST_EN);
  Write(adapter, ZORB_TAG_TEST_B_HIGH, ~ZORB_TAG_TEST_EN);
  Write(adapter, ZORB_TAG_TEST_C_HIGH, ~ZORB_TAG_TEST_EN);
  if (enable != 1) return 0;
  if (flags & kZylZorbOffloadTagTestA) {
    // The random field lies between 2 and 31. The low register is filled before the high one,
    // which carries the enable bit.
    Write(adapter, ZORB_TAG_TEST_A_LOW, (uint32_t)(rand() % 30 + 2) << ZORB_TAG_TEST_A_SHIFT);
    Write(adapter, ZORB_TAG_TEST_A_HIGH, ZORB_TAG_TEST_EN | ZORB_TAG_TEST_A_TAG);
  } else if (flags & kZylZorbOffloadTagTestB) {
    Write(adapter, ZORB_TAG_TEST_B_LOW, 1);
    Write(adapter, ZORB_TAG_TEST_B_HIGH,
          ZORB_TAG_TEST_EN | ZORB_TAG_TEST_B_TAG | (uint32_t)(rand() % 15 + 1) << ZORB_TAG_TEST_B_SHIFT);
  } else if (flags & kZylZorbOffloadTagTestC) {
    // Drawing the three numbers in separate initialisers fixes their order, so a given seed yields
    // the same register value. The main field then lies between 2 and 29, and each flag is 0 or 1.
    uint32_t r1 = (uint32_t)rand(), r2 = (uint32_t)rand(), r3 = (uint32_t)rand();
    Write(adapter, ZORB_TAG_TEST_C_LOW,
          (r1 % 28 + 2) << ZORB_TAG_TEST_C_SHIFT | (r2 % 2) << ZORB_TAG_TEST_C_FLAG1_SHIFT |
              (r3 % 2) << ZORB_TAG_TEST_C_FLAG2_SHIFT);
    Write(adapter, ZORB_TAG_TEST_C_HIGH, ZORB_TAG_TEST_EN);
  }
  return 0;
}

ZYL_STATUS _ZylZorbGetTagTestRegisters(ZYL_ADAPTER *adapter, uint32_t kind, uint32_t *value1, uint32_t *value2,
                                       uint32_t *shift1, uint32_t *shift2, uint32_t *shift3) {
  uint32_t a = 0, b = 0, s1 = 0, s2 = 0, s3 = 0;
  // Kind is compared as a whole, unlike the flag tests in _ZylZorbSetupTagTest. A combination of
  // flags matches no case and yields zeros with status 0.
  switch (kind) {
    case kZylZorbOffloadTagTestA:
      a = Read(adapter, ZORB_TAG_TEST_A_LOW), b = Read(adapter, ZORB_TAG_TEST_A_HIGH), s1 = ZORB_TAG_TEST_A_SHIFT;
      break;
    case kZylZorbOffloadTagTestB:
      a = Read(adapter, ZORB_TAG_TEST_B_LOW), b = Read(adapter, ZORB_TAG_TEST_B_HIGH), s1 = ZORB_TAG_TEST_B_SHIFT;
      break;
    case kZylZorbOffloadTagTestC:
      a = Read(adapter, ZORB_TAG_TEST_C_LOW), b = Read(adapter, ZORB_TAG_TEST_C_HIGH), s1 = ZORB_TAG_TEST_C_SHIFT,
      s2 = ZORB_TAG_TEST_C_FLAG1_SHIFT, s3 = ZORB_TAG_TEST_C_FLAG2_SHIFT;
      break;
    default: break;
  }
  // Each output is optional; a null pointer skips it.
  if (value1 != nullptr) *value1 = a;
  if (value2 != nullptr) *value2 = b;
  if (shift1 != nullptr) *shift1 = s1;
  if (shift2 != nullptr) *shift2 = s2;
  if (shift3 != nullptr) *shift3 = s3;
  return 0;
}

// Works on the registers of test C alone, and writes a register only if its content differs.
ZYL_STATUS _ZylZorbSetTagTestRegisters(ZYL_ADAPTER *adapter, uint32_t value1, uint32_t value2) {
  if (Read(adapter, ZORB_TAG_TEST_C_LOW) != value1) Write(adapter, ZORB_TAG_TEST_C_LOW, value1);
  if (Read(adapter, ZORB_TAG_TEST_C_HIGH) != value2) Write(adapter, ZORB_TAG_TEST_C_HIGH, value2);
  return 0;
}

void _ZylZorbSetTimeSyncSlots(ZYL_ADAPTER *adapter) {
  // On the first generation these slots stay as earlier setters left them.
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
