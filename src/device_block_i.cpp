// The generic adapter API's time-synchronisation members and the blocks
// that callers keep in the adapter record.
#include <string.h>

#include "src/device_i.h"

ZYL_STATUS ZylGetSystemTime(ZYL_ADAPTER *handle, uint64_t *time) {
  return ZylDispatch<kZylSlotGetSystemTime>(handle, time);
}
ZYL_STATUS ZylGetTransmitTimestamp(ZYL_ADAPTER *handle, uint64_t *stamp) {
  return ZylDispatch<kZylSlotGetTransmitTimestamp>(handle, stamp);
}
ZYL_STATUS ZylGetReceiveTimestamp(ZYL_ADAPTER *handle, uint64_t *stamp) {
  return ZylDispatch<kZylSlotGetReceiveTimestamp>(handle, stamp);
}
ZYL_STATUS ZylClearTransmitTimestamp(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotClearTransmitTimestamp>(handle); }
ZYL_STATUS ZylClearReceiveTimestamp(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotClearReceiveTimestamp>(handle); }
ZYL_STATUS ZylReadTimeSyncStatusWord(ZYL_ADAPTER *handle, uint16_t *word) {
  return ZylDispatch<kZylSlotReadTimeSyncStatusWord>(handle, word);
}
ZYL_STATUS ZylSetTimeIncrement(ZYL_ADAPTER *handle, void *first, void *second) {
  return ZylDispatch<kZylSlotSetTimeIncrement>(handle, first, second);
}
ZYL_STATUS ZylPrintTimeSyncState(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotPrintTimeSyncState>(handle); }
ZYL_STATUS ZylGetTimeIncrement(ZYL_ADAPTER *handle, ZylScaledValue value) {
  return ZylDispatch<kZylSlotGetTimeIncrement>(handle, value);
}
ZYL_STATUS ZylAdjustSystemTime(ZYL_ADAPTER *handle, void *adjustment) {
  return ZylDispatch<kZylSlotAdjustSystemTime>(handle, adjustment);
}
ZYL_STATUS ZylGetTimeSyncPinConfiguration(ZYL_ADAPTER *handle, uint32_t selector, uint32_t *a, uint32_t *b,
                                          uint32_t *c, uint32_t *d, uint32_t *e) {
  return ZylDispatch<kZylSlotGetTimeSyncPinConfiguration>(handle, selector, a, b, c, d, e);
}
ZYL_STATUS ZylSetTimeSyncPinConfiguration(ZYL_ADAPTER *handle, uint32_t first, uint32_t second) {
  return ZylDispatch<kZylSlotSetTimeSyncPinConfiguration>(handle, first, second);
}

// ------------------------------------------------------------ caller-owned values
ZYL_STATUS ZylSetAdapterUserData(ZYL_ADAPTER *handle, uint64_t value) {
  if (!ZYL_VALID(handle)) return kZylInvalidParameter;
  handle->UserData = value;
  return 0;
}

uint64_t ZylGetAdapterUserData(ZYL_ADAPTER *handle) { return ZYL_VALID(handle) ? handle->UserData : 0; }

ZYL_ADAPTER *ZylSetAdapterOptionByte(ZYL_ADAPTER *handle, uint8_t value) {
  if (ZYL_VALID(handle)) handle->OptionByte = value;
  return handle;
}
