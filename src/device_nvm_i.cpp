// The generic adapter API's members for the adapter's non-volatile stores:
// EEPROM, flash, OTP, alternate RAM, firmware version and thermal data.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "src/device_i.h"
#include "src/strings.h"
#include "src/zyleeprom.h"

// ------------------------------------------------------------ EEPROM
ZYL_STATUS ZylGetEepromSize(ZYL_ADAPTER *handle, uint32_t *size) {
  // The handle is tested before the pointer, so a call with both wrong reports the handle. This
  // check must also come before ZylCallSlot, which reads the slot straight out of the adapter and
  // assumes the handle is valid. The members below that test arguments keep this order; those with
  // nothing to test use ZylDispatch, which does the handle check itself.
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (size == nullptr) return kZylInvalidParameter;
  // A slot the module left empty still yields a defined answer: ZylCallSlot returns the table's
  // empty-slot value for this position instead of calling through null.
  return ZylCallSlot<kZylSlotGetEepromSize>(handle, size);
}

ZYL_STATUS ZylCalculateEepromSizeWord(ZYL_ADAPTER *handle, uint16_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotCalculateEepromSizeWord>(handle, value);
}

// Neither pointer is tested here. image, words and changed reach the module as given, so what null
// or zero means is decided by the slot.
ZYL_STATUS ZylUpdateEepromSizeWord(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t *changed) {
  return ZylDispatch<kZylSlotUpdateEepromSizeWord>(handle, image, words, changed);
}

ZYL_STATUS ZylVerifyEepromSizeWord(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotVerifyEepromSizeWord>(handle); }

// With no status to return, a closed handle and an empty slot both have to be expressed as a bool;
// ZylDispatch takes both from the table of positions, cast to the slot's return type.
bool ZylIsEepromPresent(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotIsEepromPresent>(handle); }

// Makes a status text fit for a %s argument. A status may have no text, and handing a null pointer
// to a printf-style %s is undefined, so null is replaced by a real string.
static const char *TextOf(ZYL_STATUS status) {
  const char *text = ZylGetStatusText(status);
  return text != nullptr ? text : "";
}

// A count of zero is refused along with a null buffer, so the module is not asked for an empty
// transfer. Only calls that got as far as the slot are traced; refusals return before the trace.
ZYL_STATUS ZylReadEepromBuffer16(ZYL_ADAPTER *handle, uint32_t offset, uint32_t count, uint16_t *buffer) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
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
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadEeprom16>(handle, word, value);
  // The value is dereferenced for the trace only on success, since a failed read need not have
  // stored anything there.
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceEeprom, "Read 0x%04x from word 0x%04x\n", *value, word);
  else
    ZylMaskedDebugPrint(kZylTraceEeprom, "Read from word %d failed code %08x %s", (int)word, status, TextOf(status));
  return status;
}

ZYL_STATUS ZylWriteEepromBuffer16(ZYL_ADAPTER *handle, uint32_t offset, uint32_t count, uint16_t *buffer) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (buffer == nullptr || count == 0) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotWriteEepromBuffer16>(handle, offset, count, buffer);
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceEeprom, "Writen buffer of %04d words from offset 0x%04x\n", (int)count, offset);
  else
    ZylMaskedDebugPrint(kZylTraceEeprom, "Write buffer from offset 0x%04x failed code %08x %s", offset, status,
                        TextOf(status));
  return status;
}

// The value is passed by itself, so there is no pointer to test, and the range of word is left to
// the module. ZylEraseEeprom relies on this member for its word-by-word fallback, so a change here
// also changes the generic erase.
ZYL_STATUS ZylWriteEeprom16(ZYL_ADAPTER *handle, uint32_t word, uint16_t value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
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
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (checksum == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotCalculateEepromChecksum>(handle, checksum);
}

// Returns a plain uint32_t instead of a ZYL_STATUS typedef name, so the table's answers for a
// closed handle and an empty slot are cast to that type by the dispatch.
uint32_t ZylUpdateManageabilityCrcs(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words) {
  return ZylDispatch<kZylSlotUpdateManageabilityCrcs>(handle, image, words);
}

// Only image is tested. The word count, flag and current pointer go through untouched, so a null
// current or a count of 0 is for the module to judge.
ZYL_STATUS ZylWriteEepromImage(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t flag,
                               uint16_t *current) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteEepromImage>(handle, image, words, flag, current);
}

ZYL_STATUS ZylWriteEepromImageKeepConfig(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t flag,
                                         uint16_t *current, uint32_t value, void *pointer, uint16_t word) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteEepromImageKeepConfig>(handle, image, words, flag, current, value, pointer, word);
}

ZYL_STATUS ZylWriteSharedEepromImage(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t first,
                                     uint8_t second, void *pointer) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteSharedEepromImage>(handle, image, words, first, second, pointer);
}

// The destination buffer and its capacity in bufferWords are not compared with words here; the
// slot receives both sizes and has to do any bounding itself.
ZYL_STATUS ZylWriteEepromImageToBuffer(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words, uint8_t flag,
                                       uint16_t *buffer, uint32_t bufferWords) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteEepromImageToBuffer>(handle, image, words, flag, buffer, bufferWords);
}

ZYL_STATUS ZylManuallyDetectEeprom(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotManuallyDetectEeprom>(handle); }

// The text pointer is tested but length is not, so a null length reaches the module's slot.
ZYL_STATUS ZylReadPbaString(ZYL_ADAPTER *handle, uint8_t *text, uint32_t *length) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (text == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadPbaString>(handle, text, length);
}

ZYL_STATUS ZylGetEepromVersion(ZYL_ADAPTER *handle, char *text, uint32_t textSize) {
  return ZylDispatch<kZylSlotGetEepromVersion>(handle, text, textSize);
}

ZYL_STATUS ZylGetInvmVersion(ZYL_ADAPTER *handle, char *text, uint32_t textSize) {
  return ZylDispatch<kZylSlotGetInvmVersion>(handle, text, textSize);
}

// Formats into a caller's buffer and succeeds only if the whole text and its terminator fit.
// vsnprintf returns the length the full text needs without the terminator: with textSize 5, "1.23"
// gives 4 and succeeds, while "12.34" gives 5 and answers not enough space. On that failure the
// buffer still holds the shortened, terminated text, so callers must look at the status before
// using it.
ZYL_STATUS ZylFormatVersionText(char *text, uint32_t textSize, const char *format, ...) {
  if (text == nullptr || textSize == 0) return kZylInvalidParameter;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(text, textSize, format, args);
  // va_end has to run on every path after va_start, which is why the result is kept in written and
  // judged only afterwards.
  va_end(args);
  // A text cut short would read as another version.
  return written >= 0 && (uint32_t)written < textSize ? kZylSuccess : ZylStatusNotEnoughSpace();
}

bool ZylIsEepromWordAPointer(ZYL_ADAPTER *handle, uint32_t word) {
  return ZylDispatch<kZylSlotIsEepromWordAPointer>(handle, word);
}

// ------------------------------------------------------------ flash
// Flash images hold modules 0 to 16.
constexpr uint32_t kZylLastFlashModule = 16;

ZYL_STATUS ZylGetFlashAddress(ZYL_ADAPTER *handle, uint64_t *mapped, uint64_t *physical) {
  return ZylDispatch<kZylSlotGetFlashAddress>(handle, mapped, physical);
}

uint32_t ZylGetFlashAccessMode(ZYL_ADAPTER *handle) { return ZylDispatch<kZylSlotGetFlashAccessMode>(handle); }

// A closed handle and a module number past the last one both answer false directly, without
// consulting the table's invalid-handle answer. Module 16 still reaches the slot; 17 does not.
bool ZylIsFlashModuleSupported(ZYL_ADAPTER *handle, uint32_t module) {
  if (!ZYL_OPEN(handle) || module > kZylLastFlashModule) return false;
  return ZylCallSlot<kZylSlotIsFlashModuleSupported>(handle, module);
}

// Module numbers are unsigned, so the single upper comparison covers the whole range. The size
// pointer is passed on untested.
ZYL_STATUS ZylGetFlashModuleSize(ZYL_ADAPTER *handle, uint32_t module, uint32_t *size) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (module > kZylLastFlashModule) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetFlashModuleSize>(handle, module, size);
}

ZYL_STATUS ZylGetModuleOffsetInImage(ZYL_ADAPTER *handle, uint32_t module, const void *image, uint32_t size,
                                     uint32_t *offset) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (module > kZylLastFlashModule) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetModuleOffsetInImage>(handle, module, image, size, offset);
}

// Tests the image but, unlike its neighbours, passes the module number to the slot unchecked,
// along with both output pointers.
ZYL_STATUS ZylGetModuleFromComboImage(ZYL_ADAPTER *handle, uint32_t module, const void *image, uint32_t size,
                                      void **moduleImage, uint32_t *moduleSize) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotGetModuleFromComboImage>(handle, module, image, size, moduleImage, moduleSize);
}

ZYL_STATUS ZylReadFlash32(ZYL_ADAPTER *handle, uint32_t offset, uint32_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadFlash32>(handle, offset, value);
}

ZYL_STATUS ZylReadFlash16(ZYL_ADAPTER *handle, uint32_t offset, uint16_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadFlash16>(handle, offset, value);
}

ZYL_STATUS ZylReadFlash8(ZYL_ADAPTER *handle, uint32_t offset, uint8_t *value) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadFlash8>(handle, offset, value);
}

// The three pointers are handed over without a test, so any of them may arrive at the slot as
// null.
ZYL_STATUS ZylReadFlashImage(ZYL_ADAPTER *handle, void *first, void *second, void *third) {
  return ZylDispatch<kZylSlotReadFlashImage>(handle, first, second, third);
}

// Buffer, length and module number share one refusal, so the caller cannot tell from the status
// which was wrong. The offset and its sum with length are not checked against the module's size
// here.
ZYL_STATUS ZylReadFlashModule(ZYL_ADAPTER *handle, uint32_t module, uint32_t offset, void *buffer, uint32_t length) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (buffer == nullptr || length == 0 || module > kZylLastFlashModule) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReadFlashModule>(handle, module, offset, buffer, length);
}

// This layer keeps no record of whether writes are enabled: the write and erase members below do
// not consult one and go directly to their slots.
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

// The progress callback is forwarded without a test or a call from here, so whether it may be null
// and how often it runs depends on the slot.
ZYL_STATUS ZylWriteFlashImage(ZYL_ADAPTER *handle, const void *image, uint32_t size, ZylProgressCallback progress) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteFlashImage>(handle, image, size, progress);
}

ZYL_STATUS ZylWriteFlashRegion(ZYL_ADAPTER *handle, const void *image, uint32_t length, uint32_t offset,
                               ZylProgressCallback progress) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteFlashRegion>(handle, image, length, offset, progress);
}

ZYL_STATUS ZylWriteSharedFlashImage(ZYL_ADAPTER *handle, void *image, uint32_t size,
                                    ZylProgressCallback progress) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotWriteSharedFlashImage>(handle, image, size, progress);
}

ZYL_STATUS ZylReservedFlashOperationA(ZYL_ADAPTER *handle, void *pointer) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (pointer == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotReservedFlashOperationA>(handle, pointer);
}

ZYL_STATUS ZylReservedFlashOperationB(ZYL_ADAPTER *handle, uint32_t value) {
  return ZylDispatch<kZylSlotReservedFlashOperationB>(handle, value);
}

ZYL_STATUS ZylVerifyFlash(ZYL_ADAPTER *handle, uint32_t start, const void *image, uint32_t size, uint32_t *mismatch,
                          ZylProgressCallback progress) {
  // Traced ahead of the checks, so a call refused for its handle or its image still leaves an
  // entry in the trace. The OTP and alternate RAM members do the same.
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylVerifyFlash function\n");
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  return ZylCallSlot<kZylSlotVerifyFlash>(handle, start, image, size, mismatch, progress);
}

// ------------------------------------------------------------ OTP
// An OTP member's non-zero answer is traced with its text.
static ZYL_STATUS OtpResult(ZYL_STATUS status) {
  // Passes the status through unchanged, so it can wrap any return expression. Where one OTP
  // member calls another, both wrap their result, and a single failure can therefore appear in the
  // trace more than once.
  if (status != 0) ZylMaskedDebugPrint(kZylTraceEeprom, "%08x - %s\n", status, TextOf(status));
  return status;
}

ZYL_STATUS ZylDetectOtp(ZYL_ADAPTER *handle) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylDetectOtp function\n");
  return OtpResult(ZylDispatch<kZylSlotDetectOtp>(handle));
}

ZYL_STATUS ZylIsOtpAvailable(ZYL_ADAPTER *handle, uint8_t *available) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylIsOtpAvailable function\n");
  // A closed handle and a null pointer leave through the same exit, so ZylNotOpen supplies the
  // answer for both. This differs from the EEPROM and flash members, which separate the two cases.
  if (!ZYL_OPEN(handle) || available == nullptr) return OtpResult(ZylNotOpen(handle));
  return OtpResult(ZylCallSlot<kZylSlotIsOtpAvailable>(handle, available));
}

ZYL_STATUS ZylGetOtpSize(ZYL_ADAPTER *handle, uint32_t *size) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylGetOtpSize function\n");
  if (!ZYL_OPEN(handle) || size == nullptr) return OtpResult(ZylNotOpen(handle));
  return OtpResult(ZylCallSlot<kZylSlotGetOtpSize>(handle, size));
}

// ------------------------------------------------------------ thermal, firmware, alternate RAM
ZYL_STATUS ZylReadThermalData(ZYL_ADAPTER *handle, void *data) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylReadThermalData function\n");
  if (!ZYL_OPEN(handle) || data == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotReadThermalData>(handle, data);
}

// Traces the outcome of a firmware query and returns the status untouched. Failures use a wider
// set of debug categories than successes, so they can show up when the entry category alone is
// off. The word in what completes the message, as in "Firmware version read successfully."
static ZYL_STATUS FirmwareReadResult(ZYL_STATUS status, const char *what) {
  if (status == 0)
    ZylMaskedDebugPrint(kZylTraceEntry, "Firmware %s read successfully.", what);
  else
    ZylMaskedDebugPrint(kZylTraceFirmwareFailure, "Firmware %s read failed with status code %d: %s", what,
                        (int)status, TextOf(status));
  return status;
}

// The slot gets an untyped pointer and no size, so the caller must supply storage large enough for
// what the module writes. Calls refused for handle or pointer return before FirmwareReadResult and
// are not traced.
ZYL_STATUS ZylGetFirmwareVersion(ZYL_ADAPTER *handle, void *version) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (version == nullptr) return kZylInvalidParameter;
  return FirmwareReadResult(ZylCallSlot<kZylSlotGetFirmwareVersion>(handle, version), "version");
}

ZYL_STATUS ZylGetFirmwareStatus(ZYL_ADAPTER *handle, uint32_t *status) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (status == nullptr) return kZylInvalidParameter;
  return FirmwareReadResult(ZylCallSlot<kZylSlotGetFirmwareStatus>(handle, status), "status");
}

ZYL_STATUS ZylGetAltRamSize(ZYL_ADAPTER *handle, uint32_t *size) {
  if (!ZYL_OPEN(handle) || size == nullptr) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotGetAltRamSize>(handle, size);
}

// ------------------------------------------------------------ flash identity
ZYL_STATUS ZylGetFlashId(ZYL_ADAPTER *handle, uint16_t *id) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (id == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetFlashId>(handle, id);
  // The fallback runs only on a not-implemented status. Any other answer, success or failure, is
  // the module's own and is returned as it is, so a real hardware error is not covered up by the
  // generic record. The other fallbacks below follow the same rule.
  if (!ZylIsNotImplemented(status)) return status;
  // The module left the flash to the generic support: report what it found.
  *id = handle->FlashInfo.FlashId;
  // The status comes from looking up the id, with no name requested. The caller's id has been
  // stored by then, so it is set even when the lookup fails.
  return _ZylGetFlashNameFromId(*id, nullptr);
}

// ------------------------------------------------------------ generic fallbacks
// The part number's words in an EEPROM that keeps it at the front.
constexpr uint32_t kZylPbaWordHigh = 8;
// These two words are read only by the fallback in ZylReadPbaNumber, when the module has no answer
// of its own.
constexpr uint32_t kZylPbaWordLow = 9;

// Asks the module first and falls back only if it does not implement the read. Then index 0 is
// read from the front of the EEPROM, index 1 answers not supported, and any higher index returns
// the module's not-implemented status.
ZYL_STATUS ZylReadMacAddressFromEeprom(ZYL_ADAPTER *handle, uint32_t index, uint8_t *address) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (address == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadMacAddressFromEeprom>(handle, index, address);
  if (!ZylIsNotImplemented(status)) return status;
  if (index == 1) return ZylStatus(kZylWordNotSupported);
  if (index != 0) return status;
  // The first three EEPROM words hold the address, low byte first.
  return _ZylReadAddressWords(handle, 0, address);
}

ZYL_STATUS ZylWriteMacAddressToEeprom(ZYL_ADAPTER *handle, uint32_t index, uint8_t *address) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (address == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotWriteMacAddressToEeprom>(handle, index, address);
  // The generic write exists for index 0 only. Any other index keeps the module's not-implemented
  // status; there is no separate answer for index 1 as there is in the read.
  if (!ZylIsNotImplemented(status) || index != 0) return status;
  return _ZylWriteAddressWords(handle, 0, address);
}

// The fallback joins two EEPROM words into one number, with word 8 as the upper half: 0x1234 in
// word 8 and 0x5678 in word 9 give 0x12345678. The upper word is widened to 32 unsigned bits
// before the shift, because shifting a promoted signed int could run into its sign bit. The
// caller's number is written by the fallback only after both reads succeed.
ZYL_STATUS ZylReadPbaNumber(ZYL_ADAPTER *handle, uint32_t *number) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (number == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotReadPbaNumber>(handle, number);
  if (!ZylIsNotImplemented(status)) return status;
  // Either read failing fails the number: half a number is no number.
  uint16_t high = 0, low = 0;
  status = ZylReadEeprom16(handle, kZylPbaWordHigh, &high);
  if (status != 0) return status;
  status = ZylReadEeprom16(handle, kZylPbaWordLow, &low);
  if (status != 0) return status;
  *number = (uint32_t)high << 16 | low;
  return 0;
}

// Without a module erase, fills the EEPROM with 0xFFFF one word at a time through the public
// write, so each word is traced and subject to the same checks as a single write.
ZYL_STATUS ZylEraseEeprom(ZYL_ADAPTER *handle) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylCallSlot<kZylSlotEraseEeprom>(handle);
  if (!ZylIsNotImplemented(status)) return status;
  uint32_t size = 0;
  // Size is forced back to 0 on failure because the slot may have stored something before failing,
  // and the loop must not run on such a value.
  if (ZylGetEepromSize(handle, &size) != 0) size = 0;
  ZylMaskedDebugPrint(kZylTraceEeprom, "Erasing EEPROM generically\n");
  // Every word is attempted; the first failure is the answer, so that a
  // successful last write cannot hide an earlier one that failed.
  ZYL_STATUS first = 0;
  for (uint32_t word = 0; word < size; ++word) {
    // The loop carries on after a failure, so an error answer does not mean the erase stopped
    // there: if word 3 fails and the rest succeed, words 4 onwards are erased and word 3's status
    // is returned.
    ZYL_STATUS written = ZylWriteEeprom16(handle, word, 0xFFFF);
    if (written != 0 && first == 0) first = written;
  }
  // With no size nothing was written, so the module's not-implemented status is returned; first
  // would still be 0 and would claim success.
  return size == 0 ? status : first;
}

// The fallback stores the size from the adapter's flash record first and then looks up the id, so
// the caller's size is overwritten even if the returned status reports an unknown id.
ZYL_STATUS ZylGetFlashSize(ZYL_ADAPTER *handle, uint32_t *size) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (size == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetFlashSize>(handle, size);
  if (!ZylIsNotImplemented(status)) return status;
  *size = handle->FlashInfo.FlashSize;
  return _ZylGetFlashNameFromId(handle->FlashInfo.FlashId, nullptr);
}

ZYL_STATUS ZylGetFlashInfo(ZYL_ADAPTER *handle, ZylFlashInfo *info) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (info == nullptr) return kZylInvalidParameter;
  ZYL_STATUS status = ZylCallSlot<kZylSlotGetFlashInfo>(handle, info);
  if (!ZylIsNotImplemented(status)) return status;
  status = _ZylGetFlashNameFromId(handle->FlashInfo.FlashId, nullptr);
  // Here the copy waits for the lookup to succeed, so on a fallback failure this code leaves the
  // caller's record alone, unlike the size and id fallbacks. The caller receives a copy, and
  // changing it does not touch the adapter.
  if (status == 0) memcpy(info, &handle->FlashInfo, sizeof(*info));
  return status;
}

ZYL_STATUS ZylUpdateFlashModule(ZYL_ADAPTER *handle, uint32_t module, const void *image, uint32_t size) {
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr || size == 0 || module > kZylLastFlashModule) return kZylInvalidParameter;
  // The slot takes one argument more than this function offers; it is fixed at 0 between the
  // module number and the image.
  return ZylCallSlot<kZylSlotUpdateFlashModule>(handle, module, 0u, image, size);
}

// Shares one slot with ZylEvaluateManageabilityCrcsEx; the two differ only in the final argument,
// true here and false there.
ZYL_STATUS ZylEvaluateManageabilityCrcs(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words) {
  return ZylDispatch<kZylSlotEvaluateManageabilityCrcs>(handle, image, words, true);
}

ZYL_STATUS ZylEvaluateManageabilityCrcsEx(ZYL_ADAPTER *handle, uint16_t *image, uint32_t words) {
  return ZylDispatch<kZylSlotEvaluateManageabilityCrcs>(handle, image, words, false);
}

ZYL_STATUS ZylUpdateAllEepromChecksums(ZYL_ADAPTER *handle) {
  // The CRC step goes first so that the checksum update, which comes last, sees any words the CRC
  // step changes. The status returned is that of the checksum update alone.
  ZylEvaluateManageabilityCrcs(handle, nullptr, 0);
  return ZylUpdateEepromChecksum(handle);
}

// Returns a pointer into the adapter itself, not a copy: it is valid only as long as the adapter
// is, and writes through it change the adapter's state. A closed handle gives null, which callers
// must test for.
ZylEepromInfo *ZylGetEepromInfo(ZYL_ADAPTER *handle) {
  if (!ZYL_OPEN(handle)) return nullptr;
  // A Type of 0 is taken as a record not filled in yet and prompts a size query. Both the size and
  // the status are dropped, so the record returned may still have Type 0.
  if (handle->EepromInfo.Type == 0) {
    uint32_t size = 0;
    ZylGetEepromSize(handle, &size);
  }
  return &handle->EepromInfo;
}

// ------------------------------------------------------------ flash ownership
static void ReleaseOwnership(ZYL_ADAPTER *handle) {
  // The handle must already have been checked. The ownership flags are cleared only when the
  // module confirms the release, so they keep describing what is believed to be held; the caller
  // gets no status.
  if (ZylCallSlot<kZylSlotReleaseFlashOwnership>(handle) == 0) {
    handle->FlashInfo.ReadOwnership = 0;
    handle->FlashInfo.WriteOwnership = 0;
  }
}

// Ownership is tracked by two flags in the adapter, not by a count: acquiring twice in the same
// mode succeeds at once, and a single release ends it. Switching mode releases the held one first.
// For example, with ReadOwnership 1 and write 1, the read ownership is released, the module is
// asked for write ownership, and WriteOwnership becomes 1 if it agrees.
ZYL_STATUS ZylAcquireFlashOwnership(ZYL_ADAPTER *handle, uint8_t write) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Entering ZylAcquireFlashOwnership\n");
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  // Both names are references into the adapter, so setting wanted later updates the record itself;
  // they can be bound only after the handle check. Only the value 1 selects the write flag.
  uint8_t &wanted = write == 1 ? handle->FlashInfo.WriteOwnership : handle->FlashInfo.ReadOwnership;
  uint8_t &other = write == 1 ? handle->FlashInfo.ReadOwnership : handle->FlashInfo.WriteOwnership;
  if (wanted != 0) {
    ZylMaskedDebugPrint(kZylTraceFlash, "Warning! Trying to reacquire flash ownership!\n");
    return 0;
  }
  if (other != 0) {
    ZylMaskedDebugPrint(kZylTraceFlash, "Warning! Trying to reacquire flash ownership!\n");
    ReleaseOwnership(handle);
  }
  ZYL_STATUS status = ZylCallSlot<kZylSlotAcquireFlashOwnership>(handle, write);
  // The flag is set after the module agrees, so a failed acquire is not mistaken for a held
  // ownership by the next call.
  if (status == 0) wanted = 1;
  return status;
}

ZYL_STATUS ZylReleaseFlashOwnership(ZYL_ADAPTER *handle) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Entering ZylReleaseFlashOwnership\n");
  if (!ZYL_OPEN(handle)) return ZylStatusAdapterHandleInvalid();
  // Releasing what is not held counts as success and does not reach the module, so cleanup paths
  // may call this without knowing whether an acquire succeeded.
  if (handle->FlashInfo.ReadOwnership == 0 && handle->FlashInfo.WriteOwnership == 0) {
    ZylMaskedDebugPrint(kZylTraceFlash, "Warning! Trying to release flash ownership that was not acquired!\n");
    return 0;
  }
  ZYL_STATUS status = ZylCallSlot<kZylSlotReleaseFlashOwnership>(handle);
  // On failure both flags stay set, which lets a later call try the release again instead of being
  // turned away by the check above.
  if (status == 0) {
    handle->FlashInfo.ReadOwnership = 0;
    handle->FlashInfo.WriteOwnership = 0;
  }
  return status;
}

// ------------------------------------------------------------ OTP rules
static ZYL_STATUS FeatureNotEnabled(void) { return ZylStatus(kZylWordFeatureNotEnabled); }
static ZYL_STATUS OtpCannotBeUpdated(void) { return ZylStatus(kZylWordOtpCannotBeUpdated); }

// OTP must be there before anything else is asked of it.
static ZYL_STATUS OtpAvailable(ZYL_ADAPTER *handle) {
  // Starts at 0, so a module that reports success without storing a value counts as having no OTP.
  // Only exactly 1 means available; a failed query returns its own status instead of the
  // feature-not-enabled answer.
  uint8_t available = 0;
  ZYL_STATUS status = ZylIsOtpAvailable(handle, &available);
  if (status != 0) return status;
  return available == 1 ? 0 : FeatureNotEnabled();
}

ZYL_STATUS ZylGetOtpInfoStructure(ZYL_ADAPTER *handle, ZylOtpInfo *info) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylGetOtpInfoStructure function\n");
  if (!ZYL_OPEN(handle) || info == nullptr) return OtpResult(ZylNotOpen(handle));
  ZYL_STATUS status = OtpAvailable(handle);
  // The copy comes from the record kept in the adapter; the module is asked only about
  // availability, not for fresh details. The caller's structure is left untouched when OTP is not
  // available.
  if (status == 0) memcpy(info, &handle->OtpInfo, sizeof(*info));
  return OtpResult(status);
}

ZYL_STATUS ZylReadOtp32(ZYL_ADAPTER *handle, uint32_t address, uint32_t *value) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylReadOtp32 function\n");
  // Addresses must be multiples of 4: 8 passes, while 6 leaves a remainder of 2 and is refused
  // with the same answer as a closed handle.
  if (!ZYL_OPEN(handle) || value == nullptr || address % 4 != 0) return OtpResult(ZylNotOpen(handle));
  ZYL_STATUS status = OtpAvailable(handle);
  if (status != 0) return OtpResult(status);
  // The status of the size query is not looked at. If it fails without storing a size, size stays
  // 0 and every address is refused by the comparison below.
  uint32_t size = 0;
  ZylGetOtpSize(handle, &size);
  if (address >= size) return OtpResult(kZylInvalidParameter);
  return OtpResult(ZylCallSlot<kZylSlotReadOtp32>(handle, address, value));
}

ZYL_STATUS ZylWriteOtp32(ZYL_ADAPTER *handle, uint32_t address, uint32_t value) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylWriteOtp32 function\n");
  if (!ZYL_OPEN(handle) || address % 4 != 0) return OtpResult(ZylNotOpen(handle));
  ZYL_STATUS status = OtpAvailable(handle);
  if (status != 0) return OtpResult(status);
  uint32_t current = 0;
  // Reading the present value first does two jobs: it feeds the bit comparison below, and through
  // ZylReadOtp32 it brings the only range check on address in this member. Removing it would let
  // addresses past the end reach the write slot.
  status = ZylReadOtp32(handle, address, &current);
  if (status != 0) return OtpResult(status);
  // Nothing to change is a success without a write. Otherwise each bit now 1 must be 1 in the new
  // value too: from 0x5, writing 0x7 is allowed, as 0x5 & ~0x7 is 0, but 0x4 is refused because
  // 0x5 & ~0x4 leaves 0x1.
  if (current == value) return 0;
  // OTP bits only ever go from 0 to 1.
  if ((current & ~value) != 0) return OtpResult(OtpCannotBeUpdated());
  return OtpResult(ZylCallSlot<kZylSlotWriteOtp32>(handle, address, value));
}

ZYL_STATUS ZylGetOtpLockBit(ZYL_ADAPTER *handle, uint32_t index, uint8_t *value) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylGetOtpLockBit function\n");
  if (!ZYL_OPEN(handle) || value == nullptr) return OtpResult(ZylNotOpen(handle));
  // A failed size query leaves no room: the index is refused.
  uint32_t size = 0;
  ZylGetOtpSize(handle, &size);
  if (index >= size) return OtpResult(kZylInvalidParameter);
  return OtpResult(ZylCallSlot<kZylSlotGetOtpLockBit>(handle, index, value));
}

ZYL_STATUS ZylSetOtpLockBit(ZYL_ADAPTER *handle, uint32_t index, uint8_t value) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylSetOtpLockBit function\n");
  if (!ZYL_OPEN(handle)) return OtpResult(ZylNotOpen(handle));
  // Taken as set until read: a lock is never cleared. Setting a lock whose
  // read failed answers the failure, so that a lock never written is not
  // reported as set.
  uint8_t current = 1;
  ZYL_STATUS status = ZylGetOtpLockBit(handle, index, &current);
  if (status != 0 && value == 1) return OtpResult(status);
  // A lock already in the wanted state needs no write. Because current began as 1, asking for 0
  // after a read that failed without storing anything is not a match here and ends in the
  // cannot-be-updated answer below.
  if (current == value) return 0;
  if (current == 1 && value == 0) return OtpResult(OtpCannotBeUpdated());
  // The slot is reached only for the one permitted change, from a lock read as 0 to 1.
  if (current == 0 && value == 1) return OtpResult(ZylCallSlot<kZylSlotSetOtpLockBit>(handle, index, value));
  return 0;
}

// The checks ZylReadOtp and ZylWriteOtp share. An OTP description without
// lock units is refused before the unit count is divided out of it.
static ZYL_STATUS CheckOtpTransfer(ZYL_ADAPTER *handle, const uint8_t *data, const uint32_t *length,
                                   const uint8_t *locks, const uint32_t *lockLength, bool write) {
  if (!ZYL_OPEN(handle) || data == nullptr || length == nullptr) return ZylNotOpen(handle);
  // The lock buffer and its length come as a pair: both given, or both null to leave the locks
  // out. One without the other is refused, so later code may test either one alone.
  if ((locks == nullptr) != (lockLength == nullptr)) return kZylInvalidParameter;
  const ZylOtpInfo &otp = handle->OtpInfo;
  if (otp.WordsPerLockUnit == 0) return FeatureNotEnabled();
  uint32_t units = otp.SizeInWords / otp.WordsPerLockUnit;
  // The lock buffer needs one entry for each lock unit. With 16 words and 4 words to a unit there
  // are 4 units, so a lock length of 3 is refused and 4 is accepted. The same minimum applies to
  // reads and writes.
  if (lockLength != nullptr && *lockLength < units) return ZylStatusNotEnoughSpace();
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetOtpSize(handle, &size);
  if (status != 0) return status;
  // The two directions bound length differently. A read needs room for the whole OTP, while a
  // write may be shorter but must stop 8 bytes before the end: for a size of 64, a read needs at
  // least 64 and a write may have at most 56. Sizes under 8 are refused before the subtraction,
  // because an unsigned 4 - 8 would wrap to a huge limit.
  if (write) {
    // The last 8 bytes are not the caller's to write.
    if (size < 8 || *length > size - 8) return ZylStatusNotEnoughSpace();
  } else if (*length < size) {
    return ZylStatusNotEnoughSpace();
  }
  return 0;
}

ZYL_STATUS ZylReadOtp(ZYL_ADAPTER *handle, uint8_t *data, uint32_t *length, uint8_t *locks, uint32_t *lockLength) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylReadOtp function\n");
  ZYL_STATUS status = CheckOtpTransfer(handle, data, length, locks, lockLength, false);
  if (status != 0) return OtpResult(status);
  return OtpResult(ZylCallSlot<kZylSlotReadOtp>(handle, data, length, locks, lockLength));
}

ZYL_STATUS ZylWriteOtp(ZYL_ADAPTER *handle, uint8_t *data, uint32_t *length, uint8_t *locks, uint32_t *lockLength) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylWriteOtp function\n");
  ZYL_STATUS status = CheckOtpTransfer(handle, data, length, locks, lockLength, true);
  if (status != 0) return OtpResult(status);
  // Data and locks are written in this one call; the finishing step below runs only if it
  // succeeds.
  status = ZylCallSlot<kZylSlotWriteOtp>(handle, data, length, locks, lockLength);
  if (status != 0) return OtpResult(status);
  // The slot is fetched directly instead of through ZylCallSlot because finishing is optional: an
  // empty slot must count as success here, not produce the table's empty-slot answer. The length
  // is read again after the write, so a module that changed it passes the changed value on.
  ZylFinishOtpWriteOp finish = ZylSlotOf<kZylSlotFinishOtpWrite>::Get(handle);
  return OtpResult(finish != nullptr ? finish(handle, data, *length) : 0);
}

ZYL_STATUS ZylGetOtpProtectionStatus(ZYL_ADAPTER *handle, uint8_t *status) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylGetOtpProtectionStatus function\n");
  if (!ZYL_OPEN(handle) || status == nullptr) return OtpResult(ZylNotOpen(handle));
  ZYL_STATUS available = OtpAvailable(handle);
  // The availability failure is passed on as it came, so the caller can tell a failed query from
  // OTP that is not enabled.
  if (available != 0) return OtpResult(available);
  return OtpResult(ZylCallSlot<kZylSlotGetOtpProtectionStatus>(handle, status));
}

ZYL_STATUS ZylGetAvailableOtpSize(ZYL_ADAPTER *handle, uint32_t *size) {
  ZylMaskedDebugPrint(kZylTraceEntry, "Enter ZylGetAvailableOtpSize function\n");
  if (!ZYL_OPEN(handle) || size == nullptr) return OtpResult(ZylNotOpen(handle));
  // Any availability failure, whatever its cause, is turned into feature not enabled; the original
  // status is seen only in the trace.
  if (OtpAvailable(handle) != 0) return OtpResult(FeatureNotEnabled());
  return OtpResult(ZylCallSlot<kZylSlotGetAvailableOtpSize>(handle, size));
}

// ------------------------------------------------------------ alternate RAM
// Only the start address is checked; the module bounds the rest.
static bool AltRamStartValid(ZYL_ADAPTER *handle, uint32_t address) {
  uint32_t size = 0;
  // A failed size query sets size to 0, which makes every address invalid. With a size of 0x200, a
  // start of 0x1FF passes and 0x200 is refused.
  if (ZylGetAltRamSize(handle, &size) != 0) size = 0;
  return address < size;
}

ZYL_STATUS ZylReadAltRam32(ZYL_ADAPTER *handle, uint32_t address, uint32_t *value) {
  ZylMaskedDebugPrint(kZylTraceRegisterRead, "Enter ZylReadAltRam32 function, Address: %x\n", address);
  // The tests run left to right and stop at the first failure, so the alternate RAM size is
  // queried only for an open adapter and a usable pointer. An address out of range gets the same
  // answer as a closed handle.
  if (!ZYL_OPEN(handle) || value == nullptr || !AltRamStartValid(handle, address)) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotReadAltRam32>(handle, address, value);
}

ZYL_STATUS ZylWriteAltRam32(ZYL_ADAPTER *handle, uint32_t address, uint32_t value) {
  ZylMaskedDebugPrint(kZylTraceRegisterWrite, "Enter ZylWriteAltRam32 function, Address: %x, Value: %x\n", address,
                      value);
  if (!ZYL_OPEN(handle) || !AltRamStartValid(handle, address)) return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotWriteAltRam32>(handle, address, value);
}

ZYL_STATUS ZylReadAltRam(ZYL_ADAPTER *handle, uint32_t address, uint32_t count, void *buffer) {
  ZylMaskedDebugPrint(kZylTraceRegisterRead, "Enter ZylReadAltRam function, Address: %x, BufferSize: %x\n", address,
                      count);
  // count is not compared with the size, nor is zero refused: a start inside the alternate RAM is
  // enough for the call to reach the module, which has to limit the length.
  if (!ZYL_OPEN(handle) || buffer == nullptr || !AltRamStartValid(handle, address))
    return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotReadAltRam>(handle, address, count, buffer);
}

ZYL_STATUS ZylWriteAltRam(ZYL_ADAPTER *handle, uint32_t address, uint32_t count, void *buffer) {
  ZylMaskedDebugPrint(kZylTraceRegisterWrite, "Enter ZylWriteAltRam function, Address: %x, BufferSize: %x\n", address,
                      count);
  if (!ZYL_OPEN(handle) || buffer == nullptr || !AltRamStartValid(handle, address))
    return ZylNotOpen(handle);
  return ZylCallSlot<kZylSlotWriteAltRam>(handle, address, count, buffer);
}
