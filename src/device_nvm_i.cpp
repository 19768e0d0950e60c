// The generic adapter API's members for the adapter's non-volatile stores:
// EEPROM, flash, OTP, alternate RAM, firmware version and thermal data.
#include <string.h>

#include "src/device_i.h"
#include "src/strings.h"

// ------------------------------------------------------------ EEPROM
ZYL_STATUS ZylGetEepromSize(ZYL_ADAPTER *handle, uint32_t *size) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (size == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetEepromSize>(handle, size);
}

ZYL_STATUS ZylCalculateEepromSizeWord(ZYL_ADAPTER *handle, uint16_t *value) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotCalculateEepromSizeWord>(handle, value);
}

ZYL_STATUS ZylUpdateEepromSizeWord(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t *changed) {
  return ZylDispatch<kZylSlotUpdateEepromSizeWord>(handle, image, words, changed);
}

ZYL_STATUS ZylVerifyEepromSizeWord(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotVerifyEepromSizeWord>(handle); }

bool ZylIsEepromPresent(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotIsEepromPresent>(handle); }

static const char *TextOf(ZYL_STATUS status) {
  const char *text = ZylGetStatusText(status);
  return text != nullptr ? text : "";
}

ZYL_STATUS ZylReadEepromBuffer16(ZYL_ADAPTER *handle, uint32_t offset, uint32_t count, uint16_t *buffer) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (buffer == nullptr || count == 0) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadEepromBuffer16>(handle, offset, count, buffer);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceEeprom, "Read %04d words from offset 0x%04x\n", (int)count, offset);
  else
    ZylMaskedDebugPrint(kZylTraceEeprom, "Read from offset 0x%04x failed code %08x %s", offset, status,
                        TextOf(status));
  return status;
}

ZYL_STATUS ZylReadEeprom16(ZYL_ADAPTER *handle, uint32_t word, uint16_t *value) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadEeprom16>(handle, word, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceEeprom, "Read 0x%04x from word 0x%04x\n", *value, word);
  else
    ZylMaskedDebugPrint(kZylTraceEeprom, "Read from word %d failed code %08x %s", (int)word, status, TextOf(status));
  return status;
}

ZYL_STATUS ZylWriteEepromBuffer16(ZYL_ADAPTER *handle, uint32_t offset, uint32_t count, uint16_t *buffer) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (buffer == nullptr || count == 0) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotWriteEepromBuffer16>(handle, offset, count, buffer);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceEeprom, "Writen buffer of %04d words from offset 0x%04x\n", (int)count, offset);
  else
    ZylMaskedDebugPrint(kZylTraceEeprom, "Write buffer from offset 0x%04x failed code %08x %s", offset, status,
                        TextOf(status));
  return status;
}

ZYL_STATUS ZylWriteEeprom16(ZYL_ADAPTER *handle, uint32_t word, uint16_t value) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylCallSlot<kZylSlotWriteEeprom16>(handle, word, value);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceEeprom, "Wrote 0x%04x to word %d\n", value, (int)word);
  else
    ZylMaskedDebugPrint(kZylTraceEeprom, "Write to word %d failed code %08x %s", (int)word, status, TextOf(status));
  return status;
}

ZYL_STATUS ZylUpdateEepromChecksum(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotUpdateEepromChecksum>(handle); }

ZYL_STATUS ZylValidateEepromChecksum(ZYL_ADAPTER *handle) {
  return ZylDispatch<kZylSlotValidateEepromChecksum>(handle);
}

ZYL_STATUS ZylCalculateEepromChecksum(ZYL_ADAPTER *handle, uint16_t *checksum) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (checksum == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotCalculateEepromChecksum>(handle, checksum);
}

uint32_t ZylUpdateManageabilityCrcs(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words) {
  return ZylDispatch<kZylSlotUpdateManageabilityCrcs>(handle, image, words);
}

ZYL_STATUS ZylWriteEepromImage(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t flag,
                               uint16_t *current) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteEepromImage>(handle, image, words, flag, current);
}

ZYL_STATUS ZylWriteEepromImageKeepConfig(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t flag,
                                         uint16_t *current, uint32_t value, void *pointer, uint16_t word) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteEepromImageKeepConfig>(handle, image, words, flag, current, value, pointer, word);
}

ZYL_STATUS ZylWriteSharedEepromImage(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t first,
                                     uint8_t second, void *pointer) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteSharedEepromImage>(handle, image, words, first, second, pointer);
}

ZYL_STATUS ZylWriteEepromImageToBuffer(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t flag,
                                       uint16_t *buffer, uint32_t bufferWords) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteEepromImageToBuffer>(handle, image, words, flag, buffer, bufferWords);
}

ZYL_STATUS ZylManuallyDetectEeprom(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotManuallyDetectEeprom>(handle); }

ZYL_STATUS ZylReadPbaString(ZYL_ADAPTER *handle, uint8_t *text, uint32_t *length) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (text == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadPbaString>(handle, text, length);
}

ZYL_STATUS ZylGetEepromVersion(ZYL_ADAPTER *handle, uint32_t *version) {
  return ZylDispatch<kZylSlotGetEepromVersion>(handle, version);
}

ZYL_STATUS ZylGetInvmVersion(ZYL_ADAPTER *handle, uint32_t *version) {
  return ZylDispatch<kZylSlotGetInvmVersion>(handle, version);
}

bool ZylIsEepromWordAPointer(ZYL_ADAPTER *handle, uint32_t word) {
  return ZylDispatch<kZylSlotIsEepromWordAPointer>(handle, word);
}

// ------------------------------------------------------------ flash
// Flash images hold modules 0 to 16.
constexpr uint32_t kZylLastFlashModule = 16;

ZYL_STATUS ZylGetFlashAddress(ZYL_ADAPTER *handle, uint64_t *physical, uint64_t *mapped) {
  return ZylDispatch<kZylSlotGetFlashAddress>(handle, physical, mapped);
}

uint32_t ZylGetFlashAccessMode(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetFlashAccessMode>(handle); }

bool ZylIsFlashModuleSupported(ZYL_ADAPTER *handle, uint32_t module) {
  if (!ZYL_VALID(handle) || module > kZylLastFlashModule) return false;
  return ZylCallSlot<kZylSlotIsFlashModuleSupported>(handle, module);
}

ZYL_STATUS ZylGetFlashModuleSize(ZYL_ADAPTER *handle, uint32_t module, uint32_t *size) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (module > kZylLastFlashModule) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetFlashModuleSize>(handle, module, size);
}

ZYL_STATUS ZylGetModuleOffsetInImage(ZYL_ADAPTER *handle, uint32_t module, const void *image, uint32_t size,
                                     uint32_t *offset) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (module > kZylLastFlashModule) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetModuleOffsetInImage>(handle, module, image, size, offset);
}

ZYL_STATUS ZylGetModuleFromComboImage(ZYL_ADAPTER *handle, uint32_t module, const void *image, uint32_t size,
                                      void **moduleImage, uint32_t *moduleSize) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetModuleFromComboImage>(handle, module, image, size, moduleImage, moduleSize);
}

ZYL_STATUS ZylReadFlash32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t *value) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadFlash32>(handle, offset, value);
}

ZYL_STATUS ZylReadFlash16(ZYL_ADAPTER *handle, uint32_t offset, uint16_t *value) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadFlash16>(handle, offset, value);
}

ZYL_STATUS ZylReadFlash8(ZYL_ADAPTER *handle, uint32_t offset, uint8_t *value) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadFlash8>(handle, offset, value);
}

ZYL_STATUS ZylReadFlashImage(ZYL_ADAPTER *handle, void *first, void *second, void *third) {
  return ZylDispatch<kZylSlotReadFlashImage>(handle, first, second, third);
}

ZYL_STATUS ZylReadFlashModule(ZYL_ADAPTER *handle, uint32_t module, uint32_t offset, void *buffer, uint32_t length) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (buffer == nullptr || length == 0 || module > kZylLastFlashModule) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadFlashModule>(handle, module, offset, buffer, length);
}

ZYL_STATUS ZylEnableFlashWrites(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotEnableFlashWrites>(handle); }
ZYL_STATUS ZylDisableFlashWrites(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotDisableFlashWrites>(handle); }

ZYL_STATUS ZylWriteFlash32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t value) {
  return ZylDispatch<kZylSlotWriteFlash32>(handle, offset, value);
}
ZYL_STATUS ZylWriteFlash16(ZYL_ADAPTER *handle, uint32_t offset, uint16_t value) {
  return ZylDispatch<kZylSlotWriteFlash16>(handle, offset, value);
}
ZYL_STATUS ZylWriteFlash8(ZYL_ADAPTER *handle, uint32_t offset, uint8_t value) {
  return ZylDispatch<kZylSlotWriteFlash8>(handle, offset, value);
}

ZYL_STATUS ZylEraseFlashImage(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotEraseFlashImage>(handle); }

ZYL_STATUS ZylEraseFlashSector(ZYL_ADAPTER *handle, uint32_t offset, uint32_t size) {
  return ZylDispatch<kZylSlotEraseFlashSector>(handle, offset, size);
}

ZYL_STATUS ZylWriteFlashImage(ZYL_ADAPTER *handle, const void *image, uint32_t size, ZylProgressCallback progress) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteFlashImage>(handle, image, size, progress);
}

ZYL_STATUS ZylWriteFlashRegion(ZYL_ADAPTER *handle, const void *image, uint32_t length, uint32_t offset,
                               ZylProgressCallback progress) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteFlashRegion>(handle, image, length, offset, progress);
}

ZYL_STATUS ZylWriteSharedFlashImage(ZYL_ADAPTER *handle, const void *image, uint32_t size,
                                    ZylProgressCallback progress) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteSharedFlashImage>(handle, image, size, progress);
}

ZYL_STATUS ZylReservedFlashOperationA(ZYL_ADAPTER *handle, void *pointer) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (pointer == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReservedFlashOperationA>(handle, pointer);
}

ZYL_STATUS ZylReservedFlashOperationB(ZYL_ADAPTER *handle, uint32_t value) {
  return ZylDispatch<kZylSlotReservedFlashOperationB>(handle, value);
}

ZYL_STATUS ZylVerifyFlash(ZYL_ADAPTER *handle, uint32_t start, const void *image, uint32_t size, uint32_t *mismatch,
                          ZylProgressCallback progress) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylVerifyFlash function\n");
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotVerifyFlash>(handle, start, image, size, mismatch, progress);
}

// ------------------------------------------------------------ OTP
// An OTP member's non-zero answer is traced with its text.
static ZYL_STATUS OtpResult(ZYL_STATUS status) {
  if (status != 0) ZylMaskedDebugPrint(kZylTraceEeprom, "%08x - %s\n", status, TextOf(status));
  return status;
}

ZYL_STATUS ZylDetectOtp(ZYL_ADAPTER *handle) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylDetectOtp function\n");
  return OtpResult(ZylDispatch<kZylSlotDetectOtp>(handle));
}

ZYL_STATUS ZylIsOtpAvailable(ZYL_ADAPTER *handle, uint8_t *available) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylIsOtpAvailable function\n");
  if (!ZYL_VALID(handle) || available == nullptr) return OtpResult(kZylInvalidParameter);
  return OtpResult(ZylCallSlot<kZylSlotIsOtpAvailable>(handle, available));
}

ZYL_STATUS ZylGetOtpSize(ZYL_ADAPTER *handle, uint32_t *size) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylGetOtpSize function\n");
  if (!ZYL_VALID(handle) || size == nullptr) return OtpResult(kZylInvalidParameter);
  return OtpResult(ZylCallSlot<kZylSlotGetOtpSize>(handle, size));
}

// ------------------------------------------------------------ thermal, firmware, alternate RAM
ZYL_STATUS ZylReadThermalData(ZYL_ADAPTER *handle, void *data) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylReadThermalData function\n");
  if (!ZYL_VALID(handle) || data == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadThermalData>(handle, data);
}

static ZYL_STATUS FirmwareReadResult(ZYL_STATUS status, const char *what) {
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceEntry, "Firmware %s read successfully.", what);
  else
    ZylMaskedDebugPrint(kZylTraceFirmwareFailure, "Firmware %s read failed with status code %d: %s", what,
                        (int)status, TextOf(status));
  return status;
}

ZYL_STATUS ZylGetFirmwareVersion(ZYL_ADAPTER *handle, void *version) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (version == nullptr) return kZylInvalidParameter;
  return FirmwareReadResult(ZylCallSlot<kZylSlotGetFirmwareVersion>(handle, version), "version");
}

ZYL_STATUS ZylGetFirmwareStatus(ZYL_ADAPTER *handle, uint32_t *status) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (status == nullptr) return kZylInvalidParameter;
  return FirmwareReadResult(ZylCallSlot<kZylSlotGetFirmwareStatus>(handle, status), "status");
}

ZYL_STATUS ZylGetAltRamSize(ZYL_ADAPTER *handle, uint32_t *size) {
  if (!ZYL_VALID(handle) || size == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetAltRamSize>(handle, size);
}

// ------------------------------------------------------------ flash identity
ZYL_STATUS ZylGetFlashId(ZYL_ADAPTER *handle, uint16_t *id) {
  if (!ZYL_VALID(handle)) return ZylStatusAdapterHandleInvalid();
  if (id == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetFlashId>(handle, id);
  if (!ZylIsNotImplemented(status)) return status;
  // The module left the flash to the generic support: report what it found.
  *id = handle->FlashInfo.FlashId;
  return _ZylGetFlashNameFromId(*id, nullptr);
}
