// The first 10-gigabit module's EEPROM slots and its parallel flash behind
// the second memory BAR, which it identifies and maps for the layer's
// generic flash operations.
#include "adapters/firstxg/fesko_i.h"

#include "src/zylchecksum.h"
#include "src/zylflash_ops.h"

using namespace wimba;

namespace {

// The identification cycles write offset 0x5555: the temporary window holds
// that byte, as every access must lie inside the window.
constexpr uint32_t kIdWindow = 0x5556;
constexpr uint32_t kSmallestWindow = 0x10000;
// Bytes of FlashInfo.FamilyParameters: the 32-bit field after the window.
constexpr uint32_t kFieldAfterWindow = 0;

bool ValidIndex(uint32_t index) { return index < kEepromWords; }

}  // namespace

ZYL_STATUS ZylFeskoGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *words) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (words == nullptr) return kZylInvalidParameter;
  *words = kEepromWords;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoReadEeprom16(ZYL_ADAPTER *adapter, uint32_t index, uint16_t *value) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (value == nullptr) return kZylInvalidParameter;
  if (!ValidIndex(index)) return ZylStatus(kZylWordEepromIndexBad);
  *value = wimba_eeprom_read_word(_ZylFeskoHw(adapter), index);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t index, uint16_t value) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (!ValidIndex(index)) return ZylStatus(kZylWordEepromIndexBad);
  wimba_eeprom_write_word(_ZylFeskoHw(adapter), index, value);
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoUpdateEepromChecksum(ZYL_ADAPTER *adapter) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  wimba_store_eeprom_checksum(_ZylFeskoHw(adapter));
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoCalculateEepromChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (checksum == nullptr) return kZylInvalidParameter;
  auto read = [adapter](uint32_t index, uint16_t *word) { return ZylFeskoReadEeprom16(adapter, index, word); };
  return ZylChecksumWord(read, 0, kEepromWordChecksum, kEepromChecksumSum, checksum);
}

ZYL_STATUS ZylFeskoWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t includeMac,
                                    uint16_t *previous) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (image == nullptr) return ZylStatus(kZylWordEepromImageBad);
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  if (count > size) count = size;
  // Words 0 to 2 hold the adapter's own address: kept unless asked.
  for (uint32_t i = includeMac ? 0 : 3; i < count; ++i)
    if (previous == nullptr || previous[i] != image[i]) ZylFeskoWriteEeprom16(adapter, i, image[i]);
  return ZylUpdateAllEepromChecksums(adapter);
}

ZYL_STATUS ZylFeskoReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address) {
  if (address == nullptr) return kZylInvalidParameter;
  wimba_hw *hw = _ZylFeskoHw(adapter);
  // An image that does not load leaves the output as it was: no address
  // was read, and the caller hears so.
  if (hw == nullptr || !wimba_get_ee_mac_addr(hw, address)) return ZylStatus(kZylWordEepromImageBad);
  return kZylSuccess;
}

// ------------------------------------------------------------ flash
ZYL_STATUS _ZylFeskoMapFlash(ZYL_ADAPTER *adapter) {
  ZylFlashInfo *flash = &adapter->FlashInfo;
  if (flash->Physical == 0) return ZylStatus(kZylWordFlashMissing);
  uint32_t length = kIdWindow;
  if (ZylMapPhysicalMemory(&flash->Mapped, flash->Physical, &length) != kZylSuccess) {
    flash->Mapped = 0;
    return kZylSuccess;
  }
  flash->FlashSize = kIdWindow;
  uint32_t partSize = 0;
  uint16_t id = 0;
  _ZylGetFlashIdAndSize(adapter, &partSize, &id);
  ZylUnmapPhysicalMemory(flash->Mapped, flash->Physical, kIdWindow);
  flash->Mapped = 0;
  flash->FlashSize = 0;
  // The EEPROM sets how much of the part the window shows, when it can be trusted.
  uint32_t limit = kSmallestWindow;
  uint16_t calculated = 0, stored = 0;
  ZylCalculateEepromChecksum(adapter, &calculated);
  ZylReadEeprom16(adapter, kEepromWordChecksum, &stored);
  if (calculated == stored) {
    uint16_t word = 0;
    ZylReadEeprom16(adapter, kEepromWordFlash, &word);
    limit = kSmallestWindow << ((word & kEepromFlashSizeMask) >> kEepromFlashSizeShift);
  }
  flash->PartSize = partSize;
  uint32_t window = partSize < limit ? partSize : limit;
  length = window;
  // A part the layer does not know maps with the size the layer reports (0):
  // the generic operations then refuse every offset.
  if (ZylMapPhysicalMemory(&flash->Mapped, flash->Physical, &length) != kZylSuccess) {
    flash->Mapped = 0;
    flash->FlashId = id;
    return kZylSuccess;
  }
  flash->FlashSize = window;
  flash->FlashId = id;
  for (uint32_t i = 0; i < 4; ++i) flash->FamilyParameters[kFieldAfterWindow + i] = 0;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoGetFlashAddress(ZYL_ADAPTER *adapter, uint64_t *mapped, uint64_t *physical) {
  if (!FESKO_VALID(adapter)) return ZylStatus(kZylWordAdapterHandleInvalid);
  if (mapped == nullptr) return kZylInvalidParameter;
  const ZylFlashInfo &flash = adapter->FlashInfo;
  if (flash.FlashId == 0 || flash.Physical == 0 || flash.Mapped == 0) return ZylStatus(kZylWordFlashMissing);
  *mapped = flash.Mapped;
  if (physical != nullptr) *physical = flash.Physical;
  return kZylSuccess;
}

ZYL_STATUS ZylFeskoEnableFlashWrites(ZYL_ADAPTER *adapter) {
  return ZylWriteMacRegister32(adapter, kEecd, kEecdFlashEnable);
}

ZYL_STATUS ZylFeskoDisableFlashWrites(ZYL_ADAPTER *adapter) {
  return ZylWriteMacRegister32(adapter, kEecd, kEecdFlashDisable);
}
