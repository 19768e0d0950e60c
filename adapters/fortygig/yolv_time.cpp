// Offload switches and time synchronisation of the 40-gigabit module: the
// capability bits it reports, the MAC's checksum and time-stamp switches,
// the system time, latched time stamps, the clock increment and time
// adjustment.
#include "adapters/fortygig/yolv_time.h"

#include <string.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "src/devicegen_i.h"

namespace {

// Switches the MAC's offloads through read-modify-write of control registers and runs the hardware
// clock used for time synchronisation. _ZylYolvInitializeOffloadCapabilities has to come before
// _ZylYolvApplyOffloadDefaults, which picks the defaults to set from the capability bits. The
// clock and time stamp functions keep no state of their own: they work on the registers through Rd
// and Wr and take the nominal period from adapter->TimeSync. A latched time stamp is cleared by
// reading both its halves, so fetching one also uses it up.
constexpr uint32_t kCapabilities = 0x08E120DD;

constexpr uint32_t kSwitchDelayMs = 100;
constexpr uint64_t kNominalPeriod = 1600;
constexpr int32_t kNominalExponent = 1;
constexpr uint64_t kIncrementScale = 0x200000000ull;

ZYL_STATUS NoTimestamp() { return ZylStatus(kZylWordNoTimestamp); }

uint32_t Rd(ZYL_ADAPTER *adapter, uint32_t offset) { return yolv_rd32(ZylYolvHw(adapter), offset); }
void Wr(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { yolv_wr32(ZylYolvHw(adapter), offset, value); }
// Clearing is applied after setting, so a bit given in both masks ends up clear. Bits in neither
// mask keep their value.
void Modify(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t set, uint32_t clear) {
  Wr(adapter, offset, (Rd(adapter, offset) | set) & ~clear);
}

// The low half is written first, then the high half cut to kYolvIncrementHighMask; increment bits
// above that mask are lost.
void WriteIncrement(ZYL_ADAPTER *adapter, uint64_t increment) {
  Wr(adapter, kYolvIncrementLow, (uint32_t)increment);
  Wr(adapter, kYolvIncrementHigh, (uint32_t)(increment >> 32) & kYolvIncrementHighMask);
}

}  // namespace

ZYL_STATUS _ZylYolvInitializeOffloadCapabilities(ZYL_ADAPTER *adapter) {
  adapter->OffloadCapabilities = kCapabilities;
  return 0;
}

ZYL_STATUS _ZylYolvSetDefaultTimeSyncParameters(ZYL_ADAPTER *adapter) {
  ZylTimeSyncParameters parameters;
  // Everything but the clock value and exponent is handed over as zero.
  memset(&parameters, 0, sizeof parameters);
  parameters.Clock.Value = kNominalPeriod;
  parameters.Clock.Exponent = kNominalExponent;
  return ZylSetTimeSyncParameters(adapter, &parameters);
}

ZYL_STATUS _ZylYolvApplyOffloadDefaults(ZYL_ADAPTER *adapter) {
  if (adapter->OffloadCapabilities & kYolvOffloadSegmentation) _ZylSetDefaultParameterWord(adapter);
  if (adapter->OffloadCapabilities & kYolvOffloadTimeSync) return _ZylYolvSetDefaultTimeSyncParameters(adapter);
  return 0;
}

ZYL_STATUS _ZylYolvEnableTimeSync(ZYL_ADAPTER *adapter, bool defaults, bool on) {
  if (defaults) _ZylYolvSetDefaultTimeSyncParameters(adapter);
  if (on) {
    Modify(adapter, kYolvTimeSyncControl, kYolvTimeSyncEnable, 0);
    Modify(adapter, kYolvRxTimeSyncControl, kYolvTimeSyncEnable, 0);
  } else {
    Modify(adapter, kYolvTimeSyncControl, 0, kYolvTimeSyncEnable);
    Modify(adapter, kYolvRxTimeSyncControl, 0, kYolvTimeSyncEnable);
    // Stamps latched before the switch are dropped, so they are not taken for new ones later. The
    // answer that no stamp was waiting is normal here and is ignored.
    ZylClearTransmitTimestamp(adapter);
    ZylClearReceiveTimestamp(adapter);
  }
  return 0;
}

ZYL_STATUS _ZylYolvSetChecksumOffload(ZYL_ADAPTER *adapter, uint32_t flags) {
  uint32_t current = ZylGetOffloadFlags(adapter);
  // Only bits that differ are acted on: with current flags 3 and requested flags 6, on is 4 and
  // off is 1, while bit 2 is left alone. The signed type makes a set containing bit 31 negative,
  // and the tests below then pass over it.
  int32_t on = (int32_t)(flags & ~current), off = (int32_t)(current & ~flags);
  // This answer stands when no branch below takes a switch, which includes a request that changes
  // nothing and one that only turns segmentation off. One accepted switch is enough to return 0.
  ZYL_STATUS result = ZylStatus(kZylWordNotSupported);
  // A switch the MAC took is a success: the layer keeps the flags only then.
  if (on > 0) {
    if (on & kYolvOffloadSegmentation) {
      Modify(adapter, kYolvMacControl, kYolvMacSegmentation, 0);
      ZylDelayMilliseconds(kSwitchDelayMs);
      result = 0;
    }
    if (on & kYolvOffloadChecksums) {
      Modify(adapter, kYolvMacControl, kYolvMacChecksum, 0);
      ZylDelayMilliseconds(kSwitchDelayMs);
      result = 0;
    }
    if (on & kYolvOffloadTimeSync) result = _ZylYolvEnableTimeSync(adapter, false, true);
  }
  if (off > 0) {
    if (off & kYolvOffloadChecksums) {
      Modify(adapter, kYolvMacControl, 0, kYolvMacChecksum);
      ZylDelayMilliseconds(kSwitchDelayMs);
      result = 0;
    }
    if (off & kYolvOffloadTimeSync) result = _ZylYolvEnableTimeSync(adapter, false, false);
  }
  return result;
}

ZYL_STATUS _ZylYolvGetSystemTime(ZYL_ADAPTER *adapter, uint64_t *out) {
  if (out == nullptr) return kZylInvalidParameter;
  uint32_t low = Rd(adapter, kYolvTimeLow);
  *out = (uint64_t)Rd(adapter, kYolvTimeHigh) << 32 | low;
  return 0;
}

// The null check comes before any register read, so a bad call leaves the stamp latched. The
// output is zeroed before the status test, so a caller that gets no stamp sees 0.
ZYL_STATUS _ZylYolvGetTransmitTimestamp(ZYL_ADAPTER *adapter, uint64_t *out) {
  if (out == nullptr) return kZylInvalidParameter;
  *out = 0;
  if ((Rd(adapter, kYolvTxStampStatus) & kYolvTxStampLatched) == 0) return NoTimestamp();
  uint32_t low = Rd(adapter, kYolvTxStampLow);
  *out = (uint64_t)Rd(adapter, kYolvTxStampHigh) << 32 | low;
  return 0;
}

ZYL_STATUS _ZylYolvClearTransmitTimestamp(ZYL_ADAPTER *adapter) {
  if ((Rd(adapter, kYolvTxStampStatus) & kYolvTxStampLatched) == 0) return NoTimestamp();
  // The values are thrown away on purpose: these two reads are the whole of the clearing, and
  // removing them would leave the stamp in place.
  Rd(adapter, kYolvTxStampLow);
  Rd(adapter, kYolvTxStampHigh);
  return 0;
}

ZYL_STATUS _ZylYolvGetReceiveTimestamp(ZYL_ADAPTER *adapter, uint64_t *out) {
  if (out == nullptr) return kZylInvalidParameter;
  *out = 0;
  ZYL_STATUS result = NoTimestamp();
  uint32_t status = Rd(adapter, kYolvRxStampStatus);
  // The loop does not stop at the first stamp. With slots 0 and 1 both latched, both are read and
  // the caller receives the one from slot 1.
  for (uint32_t i = 0; i < kYolvRxStampSlots; ++i) {
    if ((status & (1u << i)) == 0) continue;
    uint32_t low = Rd(adapter, kYolvRxStampLow + kYolvRxStampStride * i);
    *out = (uint64_t)Rd(adapter, kYolvRxStampHigh + kYolvRxStampStride * i) << 32 | low;
    result = 0;
  }
  return result;
}

ZYL_STATUS _ZylYolvClearReceiveTimestamp(ZYL_ADAPTER *adapter) {
  ZYL_STATUS result = NoTimestamp();
  // The status is read once, so a stamp latched while the loop runs may be left for the next call.
  uint32_t status = Rd(adapter, kYolvRxStampStatus);
  for (uint32_t i = 0; i < kYolvRxStampSlots; ++i) {
    if ((status & (1u << i)) == 0) continue;
    Rd(adapter, kYolvRxStampLow + kYolvRxStampStride * i);
    Rd(adapter, kYolvRxStampHigh + kYolvRxStampStride * i);
    result = 0;
  }
  return result;
}

ZYL_STATUS _ZylYolvAdjustSystemTime(ZYL_ADAPTER *adapter, void *adjustment) {
  if (adjustment == nullptr) return kZylInvalidParameter;
  int64_t delta = 0;
  // Copied bytewise because the untyped pointer need not be aligned for a 64-bit value.
  memcpy(&delta, adjustment, sizeof delta);
  // Negating in unsigned arithmetic also covers the smallest int64_t, whose negation would
  // overflow as a signed value.
  uint64_t magnitude = delta < 0 ? 0 - (uint64_t)delta : (uint64_t)delta;
  // A shift too large for the adjust register is made by reading the clock, adding the delta and
  // writing the time back.
  if (magnitude > kYolvTimeAdjustAmountMask) {
    uint64_t now = 0;
    ZylGetSystemTime(adapter, &now);
    // Unsigned addition wraps, so a negative delta subtracts: 1000 with a delta of -1 gives 999.
    now += (uint64_t)delta;
    Wr(adapter, kYolvTimeLow, (uint32_t)now);
    Wr(adapter, kYolvTimeHigh, (uint32_t)(now >> 32));
    return 0;
  }
  uint32_t value = (uint32_t)magnitude & kYolvTimeAdjustAmountMask;
  // The register takes a magnitude and a direction bit: -5 is written as 5 with
  // kYolvTimeAdjustSubtract set. A delta of 0 writes nothing.
  if (delta < 0) value |= kYolvTimeAdjustSubtract;
  if (value != 0) Wr(adapter, kYolvTimeAdjust, value);
  return 0;
}

// Works from the increment now in the registers and adds the whole part of amount / divisor to it,
// so 1000 over 300 contributes 3. A divisor of 0 returns success before any register is touched.
ZYL_STATUS _ZylYolvSetTimeIncrement(ZYL_ADAPTER *adapter, void *divisor, void *amount) {
  if (divisor == nullptr || amount == nullptr) return kZylInvalidParameter;
  uint64_t d = 0, a = 0;
  memcpy(&d, divisor, sizeof d);
  memcpy(&a, amount, sizeof a);
  if (d == 0) return 0;
  uint64_t increment =
      (uint64_t)(Rd(adapter, kYolvIncrementHigh) & kYolvIncrementHighMask) << 32 | Rd(adapter, kYolvIncrementLow);
  uint64_t nominal = adapter->TimeSync.Clock.Value;
  uint64_t value = a / d + increment, limit = nominal + nominal / 2;
  if (value > limit) value = limit;
  WriteIncrement(adapter, value);
  return 0;
}

// Turns a period into a clock increment and writes it to the registers. The period must align to
// the exponent of the nominal clock, otherwise the two values could not be compared; that exponent
// is saved first because the alignment receives both values by address.
ZYL_STATUS _ZylYolvGetTimeIncrement(ZYL_ADAPTER *adapter, ZylScaledValue period) {
  ZylScaledValue nominal = adapter->TimeSync.Clock;
  int32_t stored = nominal.Exponent;
  if (ZylAlignScaledValues(&period, &nominal) != 0 || period.Exponent != stored) return kZylInvalidParameter;
  // Half the nominal value is allowed either way, ends included: a nominal 1600 accepts 800 to
  // 2400.
  uint64_t low = nominal.Value - nominal.Value / 2, high = nominal.Value + nominal.Value / 2;
  if (period.Value < low || period.Value > high) return kZylInvalidParameter;
  // value x 2^33 / 1000, without losing the high bits of the product.
  uint64_t increment = period.Value / 1000 * kIncrementScale + period.Value % 1000 * kIncrementScale / 1000;
  // For a period of 1600 the thousands give 8589934592 and the remaining 600 give 5153960755,
  // together 0x333333333: low half 0x33333333, high half 3.
  WriteIncrement(adapter, increment);
  return 0;
}
