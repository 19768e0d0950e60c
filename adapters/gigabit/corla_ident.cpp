// The gigabit module's identification slots: the identification word of the
// server-class controllers, the caller's configuration record, the
// firmware version text of the flashless family (kept in its flash), and
// what the SR-IOV server controller offers its virtual functions.
#include "adapters/gigabit/corla_ident.h"

#include <stdio.h>
#include <string.h>

#include "adapters/gigabit/corla.h"
#include "src/device_i.h"
#include "src/ident_i.h"
#include "src/pciexp_i.h"

namespace {

constexpr uint32_t kFlashNotAccessible = 2;
constexpr uint32_t kFirmwareVersionAt = 0x290;  // bytes into the firmware module
constexpr uint32_t kDebugVersion = kZylDebugPhyType | kZylDebugEeprom, kDebugVersionFlash = kZylDebugPhyType | kZylDebugFlash;
// The parts of the record a caller may change without marking it changed.
constexpr uint32_t kConfigHeadBytes = 2, kConfigMidBytes = 2;
// The SR-IOV capability's dwords the VF slots read: total VFs in the upper
// half of the first, the VF count and link of the second.
constexpr uint32_t kSriovTotalsDword = QUON_PCI_SRIOV_TOTAL_VFS / 4, kSriovCountDword = QUON_PCI_SRIOV_NUM_VFS / 4;
// Each virtual function needs 64 KB of the flash, which NVM word 0x0F sizes.
constexpr uint32_t kFlashPerVf = 64 * 1024, kFlashPerVfShift = 16;

}  // namespace

void _ZylCorlaWideText(char16_t *out, const char *text) {
  for (uint32_t i = 0;; ++i) {
    out[i] = (char16_t)(unsigned char)text[i];
    if (text[i] == '\0') break;
  }
}

ZYL_STATUS _ZylCorlaDecodeIdWord(ZYL_ADAPTER *adapter, void *record, uint32_t size) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->MacType < kZylCorlaMacYamsiA) return ZylStatusNotImplemented();
  uint64_t word = ZylGetMacRegister32(adapter, QUON_ID_WORD_LOW);
  word |= (uint64_t)ZylGetMacRegister32(adapter, QUON_ID_WORD_HIGH) << 32;
  if (word == 0) return ZylStatusNotImplemented();
  if (record == nullptr || size < sizeof(ZylDecodedIdWord)) return 1;
  ZylDecodedIdWord decoded;
  bool valid = ZylDecodeSignedIdWord(word, &decoded);
  memcpy(record, &decoded, sizeof(decoded));
  return valid ? 0 : ZylStatusNotImplemented();
}

ZYL_STATUS _ZylCorlaSetConfigRecord(ZYL_ADAPTER *adapter, void *record) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (record == nullptr) return 1;
  ZylStoreConfigRecord(adapter, record, kConfigHeadBytes, adapter->MacType >= kZylCorlaMacYamsiA ? kConfigMidBytes : 0);
  return 0;
}

// The firmware's revision word sits at a fixed place of the flash sector
// that NVM word 0x10 names.
ZYL_STATUS _ZylCorlaGetFirmwareVersion(ZYL_ADAPTER *adapter, void *text) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (text == nullptr) return 1;
  // Only noted: the version is still looked for through the EEPROM and the flash slot.
  if (ZylGetFlashAccessMode(adapter) == kFlashNotAccessible) ZylMaskedDebugPrint(kDebugVersion, "Flash not present");
  uint16_t pointer = 0, version = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, QUON_NVM_FIRMWARE_PTR_SABRO, &pointer);
  if (status != 0) {
    ZylMaskedDebugPrint(kDebugVersion, "Error reading EEPROM");
    return status;
  }
  uint32_t address =
      ((uint32_t)(pointer & QUON_NVM_MODULE_PTR_MASK) << QUON_NVM_MODULE_SECTOR_SHIFT) + kFirmwareVersionAt;
  status = ZylReadFlash16(adapter, address, &version);
  if (status != 0) {
    ZylMaskedDebugPrint(kDebugVersionFlash, "Error reading FLASH");
    return status;
  }
  char narrow[kZylCorlaVersionTextChars];
  snprintf(narrow, sizeof(narrow), "REV:%d.%d", version >> 8, version & 0xFF);
  _ZylCorlaWideText((char16_t *)text, narrow);
  return 0;
}

ZYL_STATUS _ZylCorlaReadConfigDword92(ZYL_ADAPTER *adapter, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->MacType != kZylCorlaMacYamsiB) return 1;
  return ZylReadPciExConfigDword(&adapter->Location, kSriovCountDword, value);
}

uint32_t _ZylCorlaGetNumOfSupportedVfs(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter) || adapter->MacType != kZylCorlaMacYamsiB) return 0;
  uint32_t totals = 0;
  if (ZylReadPciExConfigDword(&adapter->Location, kSriovTotalsDword, &totals) != 0) return 0;
  uint32_t v = totals >> QUON_PCI_SRIOV_TOTAL_VFS_SHIFT;
  // Without the size word the module assumes the smallest flash.
  uint16_t word = 0;
  uint32_t size = kFlashPerVf;
  if (ZylReadEeprom16(adapter, QUON_NVM_INIT_CONTROL2, &word) == 0)
    size = kFlashPerVf << ((word >> QUON_NVM_INIT_CONTROL2_FLASH_SIZE_SHIFT) & QUON_NVM_INIT_CONTROL2_FLASH_SIZE_MASK);
  uint32_t m = size >> kFlashPerVfShift;
  if (size < kFlashPerVf) {
    m = 0;
    ZylMaskedDebugPrint(kZylDebugFeature, " _ZylCorlaGetNumOfSupportedVfs: Flash did not have any memory for VFs.");
  }
  return m < v ? m : v;
}

void _ZylCorlaFillIdentSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  if (adapter->MacType == kZylCorlaMacYamsiB) {
    op.ReadExtendedConfigValue = _ZylCorlaReadConfigDword92;
    op.GetNumOfSupportedVfs = _ZylCorlaGetNumOfSupportedVfs;
  }
  op.GetDecodedHardwareInfo = _ZylCorlaDecodeIdWord;
  op.SetConfigurationBlock = _ZylCorlaSetConfigRecord;
  if (adapter->MacType >= kZylCorlaMacSabroA) op.GetFirmwareVersion = _ZylCorlaGetFirmwareVersion;
}
