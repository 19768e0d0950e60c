// The flashless gigabit controllers' one-time-programmable memory: its
// geometry, dword reads and writes, lock bits and protection status. A
// write opens programming with the controller's unlock value and closes
// it on every path; programmed bits can only be set, so a write retries
// until the dword reads back as asked.
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"

namespace {

// Both waits in a write round poll at this spacing, and a round is repeated at most kOtpRounds
// times.
constexpr uint32_t kOtpStepUs = 5;
constexpr uint32_t kOtpRounds = 10;
// One lock bit covers 4 * 2 = 8 bytes, so the 64 units (256 bytes) need 32 lock bits.
constexpr uint8_t kUnitBytes = 4, kUnitsPerLock = 2;
constexpr uint16_t kUnits = 64;
constexpr uint32_t kOneBitTimeoutUs = 10;

// The value starts at 0, so a register read that stores nothing counts as all bits clear.
uint32_t Register(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, offset, &value);
  return value;
}

ZYL_STATUS OtpFailed() { return ZylStatus(kZylWordOtpAccessFailed); }
// ModuleOwned holds the time to program one bit, in microseconds, as stored by
// _ZylSabroInitializeOtp. With 0 there the waits fail at once, so that routine has to run before a
// write.
uint32_t OneBitTimeout(ZYL_ADAPTER *adapter) { return adapter->OtpInfo.ModuleOwned; }
// Turns a byte offset into a lock number: offsets 0-7 give 0, 8-15 give 1, and the last dword at
// 252 gives 31.
uint32_t LockIndex(uint32_t offset) { return offset / (kUnitBytes * kUnitsPerLock); }

// The result goes to a %s in the traces, so a missing text becomes an empty string instead of a
// null pointer.
const char *Text(ZYL_STATUS status) {
  const char *text = ZylGetStatusText(status);
  return text != nullptr ? text : "";
}

}  // namespace

// Polls until the masked control bits equal the expected value. Time is counted in requested
// delays alone, so register access comes on top. A zero timeout fails without reading the
// register, and stepUs must not be 0 or the count never advances. With 384 and 5 the register is
// read at most 77 times.
ZYL_STATUS _ZylSabroWaitOtpAccess(ZYL_ADAPTER *adapter, uint32_t mask, uint32_t expected, uint32_t timeoutUs,
                                  uint32_t stepUs) {
  uint32_t elapsed = 0;
  while (elapsed < timeoutUs) {
    if ((Register(adapter, QUON_OTP_CONTROL) & mask) == expected) break;
    ZylDelayMicroseconds(stepUs);
    elapsed += stepUs;
  }
  // A match leaves the loop with elapsed still below the timeout, so this one comparison tells
  // success from expiry.
  return elapsed >= timeoutUs ? OtpFailed() : kZylSuccess;
}

// Stores the geometry in the adapter without touching the hardware. The write and lock routines
// later take their timeouts from the value put into ModuleOwned here.
ZYL_STATUS _ZylSabroInitializeOtp(ZYL_ADAPTER *adapter) {
  ZylOtpInfo &otp = adapter->OtpInfo;
  otp.BytesPerWord = kUnitBytes;
  otp.SizeInWords = kUnits;
  otp.WordsPerLockUnit = kUnitsPerLock;
  otp.ModuleOwned = kOneBitTimeoutUs;
  ZylMaskedDebugPrint(kZylDebugEeprom,
                      "_ZylSabroInitializeOtp:\n\tAccessUnitSizeInBytes\t\t= %08X\n\tAccessUnitsPerLockBit\t\t=%08X\n\t"
                      "SizeInAccessUnits\t\t= %08X\n\tOneBitWriteTimeoutUs\t\t=%08X\n\n",
                      kUnitBytes, kUnitsPerLock, kUnits, kOneBitTimeoutUs);
  return kZylSuccess;
}

// Answers yes without a probe, because _ZylCorlaFillOtpSlots has already tested the MAC type and
// the flag before installing this slot.
ZYL_STATUS _ZylSabroIsOtpAvailable(ZYL_ADAPTER *, uint8_t *available) {
  if (available != nullptr) *available = 1;
  return kZylSuccess;
}

// An offset inside a dword is rounded down, so 6 reads the dword at 4. The trace prints *value, so
// value must not be null.
ZYL_STATUS _ZylSabroReadOtp32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  ZYL_STATUS status = ZylReadMacRegister32(adapter, QUON_OTP_DATA + offset / 4 * 4, value);
  ZylMaskedDebugPrint(kZylDebugEeprom, "_ZylSabroReadOtp32:\n\tByteOffset\t\t= %08X\n\t*Buffer\t\t=%08X\n\n", offset, *value);
  return status;
}

ZYL_STATUS _ZylSabroWriteOtp32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  // Allows 32 bits at 1.2 times the one-bit time: 10 * 384 / 10 = 384 us. Multiplying first keeps
  // the fraction that integer division would drop.
  uint32_t timeout = OneBitTimeout(adapter) * 384 / 10;
  uint32_t readBack = 0;
  ZYL_STATUS status = OtpFailed();
  ZylWriteMacRegister32(adapter, QUON_OTP_CONTROL, QUON_OTP_CONTROL_UNLOCK);
  for (uint32_t round = 0; round < kOtpRounds; ++round) {
    // The check comes before the write, so a dword that already holds the value is not programmed
    // again, and success is reported only from a matching read-back.
    if (ZylReadOtp32(adapter, offset, &readBack) == kZylSuccess && readBack == value) {
      status = kZylSuccess;
      break;
    }
    // The previous operation must have completed before new data is written; if it does not in
    // time, the loop ends with the wait's failure.
    status =
        _ZylSabroWaitOtpAccess(adapter, QUON_OTP_CONTROL_STATUS_MASK, QUON_OTP_CONTROL_COMPLETE, timeout, kOtpStepUs);
    if (status != kZylSuccess) break;
    ZylWriteMacRegister32(adapter, QUON_OTP_DATA + offset / 4 * 4, value);
    (void)_ZylSabroWaitOtpAccess(adapter, QUON_OTP_CONTROL_STATUS_MASK, QUON_OTP_CONTROL_COMPLETE, timeout, kOtpStepUs);
    // The wait before the write left success in status. It is put back to failure so that running
    // out of rounds is not reported as a good write.
    status = OtpFailed();
  }
  // The loop is left through break or its end, not through return, so programming is closed here
  // on success and failure alike.
  ZylWriteMacRegister32(adapter, QUON_OTP_CONTROL, 0);
  if (status != kZylSuccess)
    ZylMaskedDebugPrint(kZylDebugEeprom,
                        "_ZylSabroWriteOtp32:\t%s\n\tByteOffset\t\t= %08X\n\tBuffer\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
                        Text(status), offset, value, readBack);
  return status;
}

// Takes the byte offset of the data, not a lock number. The lock registers lie four bytes apart,
// one for each 8-byte unit. A null bit pointer is allowed and leaves just the trace.
ZYL_STATUS _ZylSabroGetOtpLockBit(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *bit) {
  uint32_t j = LockIndex(offset);
  uint8_t value = (uint8_t)(Register(adapter, QUON_OTP_LOCK + 4 * j) & QUON_OTP_LOCK_SET);
  if (bit != nullptr) *bit = value;
  ZylMaskedDebugPrint(kZylDebugEeprom, "_ZylSabroGetOtpLockBit:\n\tLockBitIndex\t\t= %08X\n\t*LockBit\t\t=%08X\n", j, value);
  return kZylSuccess;
}

// Follows the same check, wait, write and wait rounds as _ZylSabroWriteOtp32. The bit is compared
// with the masked register value, so asking for 0 on an unlocked unit succeeds without
// programming.
ZYL_STATUS _ZylSabroSetOtpLockBit(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t bit) {
  uint32_t j = LockIndex(offset);
  // The first wait may have to sit out a whole dword still being programmed: 10 * 12 / 10 * 32 =
  // 384 us. After the first lock write it drops to 12 us, which is three polls at 5 us.
  uint32_t timeout = OneBitTimeout(adapter) * 12 / 10 * 32;
  uint8_t current = 0;
  ZYL_STATUS status = OtpFailed();
  ZylWriteMacRegister32(adapter, QUON_OTP_CONTROL, QUON_OTP_CONTROL_UNLOCK);
  for (uint32_t round = 0; round < kOtpRounds; ++round) {
    if (ZylGetOtpLockBit(adapter, offset, &current) == kZylSuccess && current == bit) {
      status = kZylSuccess;
      break;
    }
    status =
        _ZylSabroWaitOtpAccess(adapter, QUON_OTP_CONTROL_STATUS_MASK, QUON_OTP_CONTROL_COMPLETE, timeout, kOtpStepUs);
    if (status != kZylSuccess) break;
    ZylWriteMacRegister32(adapter, QUON_OTP_LOCK + 4 * j, bit);
    // One bit takes the one-bit time from here on.
    timeout = OneBitTimeout(adapter) * 12 / 10;
    (void)_ZylSabroWaitOtpAccess(adapter, QUON_OTP_CONTROL_STATUS_MASK, QUON_OTP_CONTROL_COMPLETE, timeout, kOtpStepUs);
    status = OtpFailed();
  }
  ZylWriteMacRegister32(adapter, QUON_OTP_CONTROL, 0);
  if (status != kZylSuccess)
    ZylMaskedDebugPrint(kZylDebugEeprom,
                        "_ZylSabroSetOtpLockBit:\t%s\n\tLockBitIndex\t\t= %08X\n\tLockBit\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
                        Text(status), j, bit, current);
  return status;
}

ZYL_STATUS _ZylSabroGetOtpProtectionStatus(ZYL_ADAPTER *adapter, uint8_t *value) {
  uint8_t enabled = (uint8_t)(Register(adapter, QUON_OTP_PROTECTION) & QUON_OTP_PROTECTION_ENABLED);
  if (value != nullptr) *value = enabled;
  ZylMaskedDebugPrint(kZylDebugEeprom, "_ZylSabroGetOtpProtectionStatus:\n\tProtectingEnabled\t\t= %08X\n", enabled);
  return kZylSuccess;
}

void _ZylCorlaFillOtpSlots(ZYL_ADAPTER *adapter, uint32_t flags) {
  // Both conditions must hold; otherwise the table keeps whatever these slots held before. MacType
  // must therefore be set before this call.
  if (adapter->MacType < kZylCorlaMacSabroA || (flags & kZylCorlaFlagNvm) == 0) return;
  ZylAdapterFunctionTable *t = &adapter->Operations;
  // This slot has to be called before WriteOtp32 or SetOtpLockBit, which depend on the timeout it
  // stores.
  t->DetectOtp = _ZylSabroInitializeOtp;
  t->IsOtpAvailable = _ZylSabroIsOtpAvailable;
  t->GetOtpSize = _ZylGetOtpSize;
  t->ReadOtp = _ZylReadOtp;
  t->WriteOtp = _ZylWriteOtp;
  t->GetAvailableOtpSize = _ZylGetAvailableOtpSize;
  t->ReadOtp32 = _ZylSabroReadOtp32;
  t->WriteOtp32 = _ZylSabroWriteOtp32;
  t->GetOtpLockBit = _ZylSabroGetOtpLockBit;
  t->SetOtpLockBit = _ZylSabroSetOtpLockBit;
  t->GetOtpProtectionStatus = _ZylSabroGetOtpProtectionStatus;
}
