// Flash slots answered from the adapter record after the family's
// detection, and the controller-run whole-flash erase.
#include "src/zylflash_detect.h"

#include <string.h>

#include "src/device_i.h"
#include "src/strings.h"
#include "src/zylflash_ops.h"

namespace {
constexpr uint32_t kEecFlashWriteMask = 3u << 4;
constexpr uint32_t kFlaBusy = 1u << 30;
constexpr uint32_t kFlaErase = 1u << 31;
// 100,000 polls with 1 ms between them give the 100 s limit.
constexpr uint32_t kErasePolls = 100000, kErasePollMs = 1;

// The final status of the size, id and information calls. The result is stored before this lookup,
// so a caller can get a value together with a failure for an id the lookup rejects.
ZYL_STATUS NameStatus(ZYL_ADAPTER *adapter) { return _ZylGetFlashNameFromId(adapter->FlashInfo.FlashId, nullptr); }
}  // namespace

ZYL_STATUS ZylDetectedFlashAddress(ZYL_ADAPTER *adapter, ZylFlashDetect detect, uint64_t *mapped, uint64_t *physical) {
  if (!ZYL_OPEN(adapter)) return ZylStatusAdapterHandleInvalid();
  (void)detect(adapter);
  // Tested after detection, which therefore runs even for a call that is then refused.
  if (mapped == nullptr) return kZylInvalidParameter;
  const ZylFlashInfo &flash = adapter->FlashInfo;
  // The record, not the detection's status, decides: an id and both addresses must be nonzero. The
  // physical address is optional for the caller but still required here.
  if (flash.FlashId == 0 || flash.Physical == 0 || flash.Mapped == 0) return ZylStatusFlashMissing();
  *mapped = flash.Mapped;
  if (physical != nullptr) *physical = flash.Physical;
  return kZylSuccess;
}

ZYL_STATUS ZylDetectedFlashSize(ZYL_ADAPTER *adapter, ZylFlashDetect detect, uint32_t *size) {
  (void)detect(adapter);
  if (size == nullptr) return kZylInvalidParameter;
  *size = adapter->FlashInfo.FlashSize;
  return NameStatus(adapter);
}

ZYL_STATUS ZylDetectedFlashId(ZYL_ADAPTER *adapter, ZylFlashDetect detect, uint16_t *id) {
  (void)detect(adapter);
  if (id == nullptr) return kZylInvalidParameter;
  *id = adapter->FlashInfo.FlashId;
  return NameStatus(adapter);
}

ZYL_STATUS ZylDetectedFlashInfo(ZYL_ADAPTER *adapter, ZylFlashDetect detect, ZylFlashInfo *info) {
  (void)detect(adapter);
  if (info == nullptr) return kZylInvalidParameter;
  // The fields from the id through the part copy, in record order.
  const size_t first = offsetof(ZylFlashInfo, FlashId);
  // Members of info outside this range keep what the caller had in them.
  const size_t end = offsetof(ZylFlashInfo, Part) + sizeof(ZylFlashPart);
  memcpy(reinterpret_cast<uint8_t *>(info) + first, reinterpret_cast<const uint8_t *>(&adapter->FlashInfo) + first,
         end - first);
  return NameStatus(adapter);
}

ZYL_STATUS ZylEraseFlashThroughFla(ZYL_ADAPTER *adapter, uint32_t eec, uint32_t fla, uint32_t traceMask) {
  uint32_t saved = 0, value = 0;
  ZylReadMacRegister32(adapter, eec, &saved);
  // The field is cleared before the erase starts and must stay so until it ends, so the saved
  // value goes back only after the polling.
  ZylWriteMacRegister32(adapter, eec, saved & ~kEecFlashWriteMask);
  ZylWriteMacRegister32(adapter, fla, kFlaErase);
  // Stands as the result unless a poll finds the busy bit clear.
  ZYL_STATUS status = ZylStatusFlashWriteFailed();
  for (uint32_t i = 0; i < kErasePolls; ++i) {
    ZylReadMacRegister32(adapter, fla, &value);
    if ((value & kFlaBusy) == 0) {
      status = kZylSuccess;
      break;
    }
    ZylDelayMilliseconds(kErasePollMs);
  }
  if (status != kZylSuccess)
    ZylMaskedDebugPrint(traceMask, "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
  ZylWriteMacRegister32(adapter, eec, saved);
  return status;
}
