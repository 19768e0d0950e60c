// Flash modules behind Shadow RAM pointer words: what the module families
// share of locating, reading and authenticating them.
#include "src/zylflash_module.h"

#include <string.h>

namespace {

constexpr uint32_t kSectorBytes = 4096;
constexpr uint16_t kPointerInSectors = 0x8000;
constexpr uint16_t kPointerValueMask = 0x7FFF;
constexpr uint8_t kSignatureMask = 0xC0;
constexpr uint8_t kSignature = 0x40;
constexpr uint32_t kAuthenticationStepMs = 200;
constexpr uint32_t kAuthenticationBudgetMs = 5000;

}  // namespace

// Codes without a case fall out of the switch to the final return, which passes the number on, so
// a caller may hand in any value.
ZYL_STATUS ZylFlashModuleStatus(uint32_t code) {
  switch (code) {
    case kZylCodeFlashImageBad: return ZylStatus(kZylWordFlashImageBad);
    case kZylCodeFlashReadFailed: return ZylStatus(kZylWordFlashReadFailed);
    case kZylCodeAllocationFailed: return ZylStatusAllocationFailed();
    case kZylCodeFlashRegionEmpty: return ZylStatus(kZylWordFlashRegionEmpty);
    case kZylCodeShadowRamPointers: return ZylStatus(kZylWordShadowRamPointers);
    case kZylCodeFlashAuthFailed: return ZylStatus(kZylWordFlashAuthFailed);
    case kZylCodeFirmwareAuthFailed:
      return ZylStatusOf(code, "Current firmware authentication failed - try performing full power cycle");
    case kZylCodeFirmwareAuthTimeout: return ZylStatus(kZylWordFirmwareAuthTimeout);
    case kZylCodeFlashTooSmall: return ZylStatus(kZylWordFlashTooSmall);
  }
  return ZylStatusOf(code, "");
}

// Computed in 32 bits: 0x7FFF sectors lie far past 16 bits.
uint32_t ZylDecodeModulePointer(uint16_t word) {
  // 0x8003 gives 3 * 4096 = 0x3000, while 0x3000 with bit 15 clear is returned as it is. The empty
  // marker 0xFFFF is not special here and decodes to 0x7FFF000, so compare the raw word with
  // kZylModulePointerEmpty before decoding.
  if ((word & kPointerInSectors) != 0) return (uint32_t)(word & kPointerValueMask) * kSectorBytes;
  return word;
}

// Bytes 0x40 to 0x7F pass. Erased flash (0xFF) and zeroed bytes both fail, so a blank bank is not
// taken for a valid one.
bool ZylIsShadowRamSignature(uint8_t byte) { return (byte & kSignatureMask) == kSignature; }

bool ZylFindShadowRamBank(const uint8_t *image, uint32_t length, uint32_t bankSize, uint32_t *offset,
                          uint32_t signatureAt) {
  if (image == nullptr || offset == nullptr) return false;
  // The bank at 0 wins when both carry the signature. *offset is written only on a match, so it
  // keeps the caller's value when the result is false.
  if (length > signatureAt && ZylIsShadowRamSignature(image[signatureAt])) {
    *offset = 0;
    return true;
  }
  // The sum is taken in 64 bits so that a large bankSize cannot wrap and pass the length check;
  // once it passes, the 32-bit index below it cannot wrap either.
  if ((uint64_t)bankSize + signatureAt < length && ZylIsShadowRamSignature(image[bankSize + signatureAt])) {
    *offset = bankSize;
    return true;
  }
  return false;
}

ZYL_STATUS ZylMergeIntoDeviceModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t size, uint32_t offset,
                                    const uint8_t *data, uint32_t length, uint8_t **buffer) {
  uint8_t *merged = static_cast<uint8_t *>(ZylAllocateMemory(size, "src/zylflash_module", __LINE__));
  if (merged == nullptr) return ZylFlashModuleStatus(kZylCodeAllocationFailed);
  memset(merged, 0xFF, size);
  // The device's contents go in first and the caller's data over them, so bytes outside
  // offset..offset + length keep what the device holds. *buffer is set only on success; on a
  // failed read the allocation is freed here.
  ZYL_STATUS status = ZylReadFlashModule(adapter, module, 0, merged, size);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error reading module %d.\n", module);
    ZylFreeMemory(merged, "src/zylflash_module", __LINE__);
    return status;
  }
  memcpy(merged + offset, data, length);
  *buffer = merged;
  return kZylSuccess;
}

ZYL_STATUS ZylBankWordsKeepingDevice(ZYL_ADAPTER *adapter, const void *bank, uint32_t bankLength,
                                     const uint32_t *deviceWords, uint32_t deviceWordCount, uint16_t **words,
                                     uint32_t *count) {
  uint32_t n = bankLength / 2;
  // The spare word keeps the request above zero bytes even for a bank shorter than one word. An
  // odd last byte of the bank is dropped by the division above.
  uint16_t *copy = static_cast<uint16_t *>(ZylAllocateMemory(n * 2 + 2, "src/zylflash_module", __LINE__));
  if (copy == nullptr) return ZylFlashModuleStatus(kZylCodeAllocationFailed);
  const uint8_t *bytes = static_cast<const uint8_t *>(bank);
  for (uint32_t i = 0; i < n; ++i) copy[i] = (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
  ZYL_STATUS status = kZylSuccess;
  // Listed words at or past n are skipped, since the copy has no slot for them. The first failed
  // read ends the loop, and the copy is then freed with *words and *count left unset.
  for (uint32_t i = 0; i < deviceWordCount && status == kZylSuccess; ++i)
    if (deviceWords[i] < n) status = ZylReadEeprom16(adapter, deviceWords[i], &copy[deviceWords[i]]);
  if (status != kZylSuccess) {
    ZylFreeMemory(copy, "src/zylflash_module", __LINE__);
    return status;
  }
  *words = copy;
  *count = n;
  return kZylSuccess;
}

ZYL_STATUS ZylAuthenticatedFlashWrite(ZYL_ADAPTER *adapter, const ZylFirmwareUpdate *update, const uint8_t *data,
                                      uint32_t length, uint32_t flashOffset, bool *triggered) {
  *triggered = false;
  ZylMaskedDebugPrint(kZylDebugFlash, "%s", update->banner);
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, update->updateRegister, &value);
  // Done must already be set from the update before this one; otherwise nothing is written and
  // *triggered stays false.
  if ((value & kZylFirmwareUpdateDone) == 0) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Previous FW update not succeeded.\n");
    return ZylFlashModuleStatus(kZylCodeFirmwareAuthFailed);
  }
  ZylMaskedDebugPrint(kZylDebugFlash, "Previous FW update succeeded.\n");
  // Success with *triggered still false is how a caller tells a postponed update from a completed
  // one.
  if (update->Postpone != nullptr && update->Postpone(adapter)) return kZylSuccess;
  ZylMaskedDebugPrint(kZylDebugFlash, "Storing current MAC address.\n");
  uint8_t mac[6] = {};
  // Read before the flash is touched, so a failure here leaves the device unchanged and the
  // address is in hand for the restore at the end.
  ZYL_STATUS status = ZylReadMacAddressFromEeprom(adapter, 0, mac);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error: Cannot read MAC address!\n");
    return status;
  }
  ZylMaskedDebugPrint(kZylDebugFlash, "Writing new image to free area\n");
  status = ZylWriteFlashRegion(adapter, data, length, flashOffset, nullptr);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Writing flash region failed.\n");
    return status;
  }
  // Read again because the flash write came in between: the bits kept by keepMask should be the
  // current ones, not those from the first check.
  ZylReadMacRegister32(adapter, update->updateRegister, &value);
  ZylMaskedDebugPrint(kZylDebugFlash, "Triggering the update\n");
  *triggered = true;
  // Bits outside keepMask, code and start are written as 0. *triggered is set before this write
  // and stays true through a later timeout, rejection or failed MAC restore.
  ZylWriteMacRegister32(adapter, update->updateRegister,
                        (value & update->keepMask) | update->code | kZylFirmwareUpdateStart);
  status = ZylWaitFirmwareAuthentication(adapter, update->updateRegister);
  if (status != kZylSuccess) return status;
  ZylMaskedDebugPrint(kZylDebugFlash, "Reverting MAC Address\n");
  status = ZylWriteMacAddressToEeprom(adapter, 0, mac);
  // The checksums come after the address because they have to cover the words just written; a
  // failed address write skips them.
  if (status == kZylSuccess) status = ZylUpdateAllEepromChecksums(adapter);
  return status;
}

bool ZylImageWord(const uint8_t *image, uint32_t length, uint32_t word, uint16_t *value) {
  // In 64 bits, word 0x80000000 cannot double to 0 and pass. With a length of 512 the last word
  // accepted is 255, as 255 * 2 + 2 = 512.
  if (image == nullptr || value == nullptr || (uint64_t)word * 2 + 2 > length) return false;
  *value = (uint16_t)(image[2 * word] | image[2 * word + 1] << 8);
  return true;
}

ZYL_STATUS ZylLocateModuleInImage(const uint8_t *image, uint32_t length, uint32_t offset, uint32_t size,
                                  void **module, uint32_t *moduleLength) {
  // A module ending exactly at the image's end is accepted. On success *module points into the
  // image itself, so it lives only as long as the image and must not be freed on its own.
  if ((uint64_t)offset + size > length) {
    *moduleLength = 0;
    ZylMaskedDebugPrint(kZylDebugFlash, "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
    return ZylFlashModuleStatus(kZylCodeFlashImageBad);
  }
  *module = (void *)(image + offset);
  return kZylSuccess;
}

ZYL_STATUS ZylReadFlashModuleByMap(ZYL_ADAPTER *adapter, const ZylFlashModuleMap *map, uint32_t module,
                                   uint32_t offset, void *buffer, uint32_t length) {
  uint32_t size = 0;
  // The order matters: map is tested before its callbacks are used, and size is filled before
  // offset is compared with it. Refusing offset >= size also keeps size - offset below from
  // wrapping.
  if (map == nullptr || buffer == nullptr || !map->IsSupported(adapter, module) ||
      map->GetSize(adapter, module, &size) != kZylSuccess || offset >= size) {
    ZylMaskedDebugPrint(kZylDebugFlash, map != nullptr ? map->ReadFailureText : "%x", kZylInvalidParameter);
    return kZylInvalidParameter;
  }
  uint8_t *bytes = (uint8_t *)buffer;
  // Filled with the length asked for, before it is shortened. For size 0x1000, offset 0xFF0 and
  // length 0x20, 0x10 bytes are read, the other 0x10 stay 0xFF, and the result is still success.
  memset(bytes, 0xFF, length);
  if (size - offset < length) {
    length = size - offset;
    ZylMaskedDebugPrint(kZylDebugFlash, "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d",
                        length);
  }
  uint32_t moduleOffset = 0;
  ZYL_STATUS status = map->GetOffset(adapter, module, &moduleOffset);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, map->ReadFailureText, status);
    return status;
  }
  ZylMaskedDebugPrint(kZylDebugFlash, "Requested to read Module=%d of size=0x%X from offset=0x%X", module, size,
                      moduleOffset);
  uint32_t flashSize = 0;
  if (ZylGetFlashSize(adapter, &flashSize) != kZylSuccess ||
      (uint64_t)offset + moduleOffset + length >= flashSize) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error: Requested read region overlaps flash size!");
    ZylMaskedDebugPrint(kZylDebugFlash, map->ReadFailureText, kZylInvalidParameter);
    return kZylInvalidParameter;
  }
  // Taken only after the last early return, so the one release after the loops covers every path
  // that gets here.
  ZylAcquireFlashOwnership(adapter, 0);
  uint32_t at = moduleOffset + offset, done = 0;
  status = kZylSuccess;
  // Whole dwords first, then single bytes: a length of 10 takes two 32-bit reads and two 8-bit
  // ones. done never passes length, so the subtraction cannot wrap.
  for (; length - done >= 4 && status == kZylSuccess; done += 4) {
    uint32_t value = 0;
    if (ZylReadFlash32(adapter, at + done, &value) != kZylSuccess) status = ZylFlashModuleStatus(kZylCodeFlashReadFailed);
    // Unpacked low byte first by shifting, so the buffer's byte order does not depend on the
    // host's.
    for (uint32_t i = 0; i < 4; ++i) bytes[done + i] = (uint8_t)(value >> (8 * i));
  }
  for (; done < length && status == kZylSuccess; ++done)
    if (ZylReadFlash8(adapter, at + done, &bytes[done]) != kZylSuccess)
      status = ZylFlashModuleStatus(kZylCodeFlashReadFailed);
  ZylReleaseFlashOwnership(adapter);
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, map->ReadFailureText, status);
  return status;
}

ZYL_STATUS ZylWaitFirmwareAuthentication(ZYL_ADAPTER *adapter, uint32_t updateRegister) {
  ZylDelayMilliseconds(kAuthenticationStepMs);
  ZylMaskedDebugPrint(kZylDebugFlash, "Waiting for authentication\n");
  uint32_t value = 0;
  // 5000 / 200 allows 25 polls. Leaving the loop through break keeps the budget above 0, which is
  // how the check after it tells a verdict from a timeout.
  int32_t budget = (int32_t)kAuthenticationBudgetMs;
  while (budget > 0) {
    ZylReadMacRegister32(adapter, updateRegister, &value);
    if ((value & kZylFirmwareUpdateDone) != 0) {
      ZylMaskedDebugPrint(kZylDebugFlash, "FW Image authentication finished.\n");
      break;
    }
    ZylDelayMilliseconds(kAuthenticationStepMs);
    budget -= (int32_t)kAuthenticationStepMs;
  }
  if (budget <= 0) {
    ZylMaskedDebugPrint(kZylDebugFlash, "FW authentication timeout.\n");
    return ZylFlashModuleStatus(kZylCodeFirmwareAuthTimeout);
  }
  // Tested on the same read that showed done, so the bad-image bit is not looked at while the
  // firmware is still working.
  if ((value & kZylFirmwareUpdateBad) != 0) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Bad FW image!\n");
    return ZylFlashModuleStatus(kZylCodeFlashAuthFailed);
  }
  ZylMaskedDebugPrint(kZylDebugFlash, "FW image authenticated.\n");
  return kZylSuccess;
}
