// Writing a whole EEPROM image without losing what belongs to this adapter:
// its MAC addresses and, on flash-backed EEPROMs, the flash module pointers
// are copied from the device into the image first.
#include <string.h>

#include "adapters/tengig/zorb_flash.h"
#include "adapters/tengig/zorb_i.h"
#include "src/zyleeprom.h"

namespace {

constexpr uint32_t kTraceEepromFailure = kZylDebugPhyType | kZylDebugEeprom;
constexpr uint32_t kEepromKindFlash = 2;
// The most words whose size in bytes fits in 32 bits.
constexpr uint32_t kMaxBlockWords = UINT32_MAX / sizeof(uint16_t);

bool IsValidPointer(uint16_t p) { return p != 0 && p != ZORB_EEPROM_BLANK_WORD; }

uint16_t DeviceWord(ZYL_ADAPTER *adapter, uint32_t index) {
  // A failed read leaves the word as 0, as the image then receives.
  uint16_t w = 0;
  (void)ZylReadEeprom16(adapter, index, &w);
  return w;
}

// Copies count device words from source into the image at target, as far
// as the image reaches.
void CopyDeviceWords(ZYL_ADAPTER *adapter, uint32_t source, uint16_t *image, uint32_t words, uint32_t target,
                     uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if ((uint64_t)target + i < words) image[target + i] = DeviceWord(adapter, source + i);
}

// An image word's value as a pointer, or 0 where the image is too short.
uint16_t ImagePointer(const uint16_t *image, uint32_t words, uint32_t index) {
  return index < words ? image[index] : 0;
}

void _ZylZorbKeepMacAddresses(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words) {
  static const uint32_t kPortWords[] = {ZORB_EEPROM_PORT0_PTR, ZORB_EEPROM_PORT1_PTR};
  for (uint32_t word : kPortWords) {
    uint16_t device = DeviceWord(adapter, word), own = ImagePointer(image, words, word);
    if (IsValidPointer(device) && IsValidPointer(own)) CopyDeviceWords(adapter, device + ZORB_EEPROM_PORT_MAC, image, words, own + ZORB_EEPROM_PORT_MAC, 3);
  }
  if (adapter->MacType < kZylZorbMacHamli) return;
  uint16_t slots = ImagePointer(image, words, ZORB_EEPROM_MAC_SLOTS_PTR);
  if (IsValidPointer(slots))
    for (uint32_t i = 0; i < 6; ++i)
      if ((uint64_t)slots + i < words) image[slots + i] = ZORB_EEPROM_BLANK_WORD;
  if (adapter->MacType == kZylZorbMacHamli) {
    uint16_t device = DeviceWord(adapter, ZORB_EEPROM_PORT0_PTR);
    uint16_t section = ImagePointer(image, words, ZORB_EEPROM_PCIE_GENERAL_PTR);
    if (IsValidPointer(device) && IsValidPointer(section))
      CopyDeviceWords(adapter, device + ZORB_EEPROM_PORT_MAC, image, words, section + ZORB_EEPROM_PCIE_PORT0_MAC_HAMLI,
                      3);
  }
  uint16_t deviceSan = DeviceWord(adapter, ZORB_EEPROM_SAN_MAC_PTR);
  uint16_t ownSan = ImagePointer(image, words, ZORB_EEPROM_SAN_MAC_PTR);
  if (IsValidPointer(deviceSan) && IsValidPointer(ownSan)) CopyDeviceWords(adapter, deviceSan, image, words, ownSan, 6);
}

void _ZylZorbKeepPointerWords(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words) {
  if (adapter->EepromInfo.Type != kEepromKindFlash) return;
  auto keep = [&](uint32_t source, uint32_t target) {
    uint16_t w = DeviceWord(adapter, source);
    if (IsValidPointer(w) && words > target) image[target] = w;
  };
  keep(ZORB_EEPROM_FREE_AREA_PTR_BOLSK, ZORB_EEPROM_FREE_AREA_PTR_BOLSK);
  if (adapter->MacType < kZylZorbMacCundo) keep(ZORB_EEPROM_FW_PTR, ZORB_EEPROM_FW_PTR);
  keep(ZORB_EEPROM_MODULE4_PTR, ZORB_EEPROM_MODULE4_PTR);
  keep(ZORB_EEPROM_OPTION_ROM_PTR, ZORB_EEPROM_OPTION_ROM_PTR);
  if (words >= 1)
    image[ZORB_EEPROM_CONTROL_WORD] =
        (uint16_t)((image[ZORB_EEPROM_CONTROL_WORD] & ~ZORB_EEPROM_CONTROL_FLASH_SIZE_MASK) |
                   (DeviceWord(adapter, ZORB_EEPROM_CONTROL_WORD) & ZORB_EEPROM_CONTROL_FLASH_SIZE_MASK));
}

// The image in one buffer write, else word by word; the checksums close
// either way and their status is the answer. A word refused past the end
// of the EEPROM only ends the loop (an image may be longer than the part),
// but a word refused inside it is the answer: the checksums' success must
// not hide a word that never landed.
ZYL_STATUS WriteImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t skipMacKeep,
                      uint8_t skipPointerKeep, const uint16_t *compare) {
  const uint32_t accessMode = ZylGetFlashAccessMode(adapter);
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return ZylStatus(kZylWordEepromImageBad);
  // Without word access the image would be cut to nothing and no word written.
  if (ZYL_STATUS access = _ZylEepromWordAccess(adapter)) return access;
  uint32_t size = 0;
  (void)ZylGetEepromSize(adapter, &size);
  if (skipMacKeep == 0) _ZylZorbKeepMacAddresses(adapter, image, words);
  ZYL_STATUS status;
  // The last generation cannot take a buffer write while its flash is
  // reached through the software interface.
  if (adapter->MacType == kZylZorbMacCundo && accessMode == kZylZorbFlashThroughInterface) {
    status = ZylStatus(kZylWordFeatureNotEnabled);
  } else {
    if (skipPointerKeep == 0) _ZylZorbKeepPointerWords(adapter, image, words);
    if (words > size) words = size;
    (void)ZylUpdateEepromSizeWord(adapter, image, words, nullptr);
    status = ZylWriteEepromBuffer16(adapter, 0, words, image);
  }
  ZYL_STATUS wordStatus = 0;
  if (status != 0) {
    ZylMaskedDebugPrint(kZylDebugEeprom, "Writing EEPOM buffer did ont succeed, trying write by word");
    for (uint32_t i = 0; i < words; ++i) {
      if (compare != nullptr && compare[i] == image[i]) continue;
      ZYL_STATUS written = ZylWriteEeprom16(adapter, i, image[i]);
      if (written != 0) {
        ZylMaskedDebugPrint(kTraceEepromFailure, "Writing EEPOM word failed, terminating the loop.");
        if (i < size) wordStatus = written;
        break;
      }
    }
  }
  status = ZylUpdateAllEepromChecksums(adapter);
  return wordStatus != 0 ? wordStatus : status;
}

}  // namespace

ZYL_STATUS _ZylZorbWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t skipMacKeep,
                                    uint16_t *compare) {
  return WriteImage(adapter, image, words, skipMacKeep, 0, compare);
}

ZYL_STATUS _ZylZorbWriteEepromImageEx(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t skipMacKeep,
                                      uint8_t skipPointerKeep, void *compare) {
  return WriteImage(adapter, image, words, skipMacKeep, skipPointerKeep, static_cast<const uint16_t *>(compare));
}

ZYL_STATUS _ZylZorbWriteEepromImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words,
                                            uint8_t skipMacKeep, uint16_t *target, uint32_t targetWords) {
  if (adapter == nullptr) return kZylInvalidParameter;
  if (image == nullptr || target == nullptr) return ZylStatus(kZylWordEepromImageBad);
  // Without word access neither the addresses nor the size word could be
  // taken from the device; a merge that takes neither needs none.
  const bool readsDevice = skipMacKeep == 0 || adapter->Operations.UpdateEepromSizeWord != nullptr;
  if (readsDevice) {
    if (ZYL_STATUS access = _ZylEepromWordAccess(adapter)) return access;
  }
  if (skipMacKeep == 0) _ZylZorbKeepMacAddresses(adapter, image, words);
  uint32_t n = words < targetWords ? words : targetWords;
  (void)ZylUpdateEepromSizeWord(adapter, image, n, nullptr);
  for (uint32_t i = 0; i < n; ++i) target[i] = image[i];
  return 0;
}

// ------------------------------------------------------------ keeping the configuration
namespace {


zorb_protected_block *AllocateBlocks(uint16_t count) {
  uint32_t bytes = (uint32_t)count * (uint32_t)sizeof(zorb_protected_block);
  auto *blocks = static_cast<zorb_protected_block *>(ZylAllocateMemory(bytes, __FILE__, __LINE__));
  if (blocks != nullptr) memset(blocks, 0, bytes);
  return blocks;
}

// The family's protected blocks of one image (null: the device), into a
// new array; 0 or the status that stopped it.
ZYL_STATUS ListBlocks(zorb_hw *hw, uint32_t selector, uint16_t *image, uint32_t words, zorb_protected_block **out,
                      uint16_t *count, const char *failure) {
  if (zorb_get_protected_blocks(hw, nullptr, count, selector, image, words) != ZORB_SUCCESS)
    return ZylStatus(kZylWordNotImplemented);
  *out = AllocateBlocks(*count);
  if (*out == nullptr && *count != 0) return ZylStatus(kZylWordNotEnoughSpace);
  if (zorb_get_protected_blocks(hw, *out, count, selector, image, words) != ZORB_SUCCESS) {
    ZylMaskedDebugPrint(kZylDebugEeprom, "%s", failure);
    return ZylStatus(kZylWordEepromReadFailed);
  }
  return 0;
}

// Blocks whose size the list leaves open are measured in their own image,
// so a block that grew or shrank between the two is seen.
void SizeBlocks(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count, uint16_t *image, uint32_t words) {
  for (uint16_t i = 0; i < count; ++i)
    if (blocks[i].size == 0) (void)zorb_get_protected_block_size(hw, &blocks[i], image, words);
}

}  // namespace

ZYL_STATUS ZylZorbWriteEepromImageKeepConfig(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words,
                                             uint8_t writeAfterwards, uint16_t *current, uint32_t selector,
                                             void *callerBlocks, uint16_t callerCount) {
  ZylMaskedDebugPrint(kZylDebugEntry, "Entering ZylZorbWriteEepromImageKeepConfig\n");
  zorb_hw *hw = ZylZorbHw(adapter);
  auto *supplied = static_cast<zorb_protected_block *>(callerBlocks);
  zorb_protected_block *fresh = nullptr, *kept = nullptr;
  uint16_t freshCount = 0, keptCount = 0;
  ZYL_STATUS status = 0;
  do {
    if (supplied != nullptr) {
      freshCount = callerCount;
      fresh = AllocateBlocks(freshCount);
      if (fresh == nullptr && freshCount != 0) {
        status = ZylStatus(kZylWordNotEnoughSpace);
        break;
      }
      for (uint16_t i = 0; i < freshCount; ++i) fresh[i] = supplied[i];
      kept = supplied;
      keptCount = callerCount;
    } else {
      status = ListBlocks(hw, selector, image, words, &fresh, &freshCount, "Error: Cannot read new EEPROM blocks!\n");
      if (status != 0) break;
      status = ListBlocks(hw, selector, current, words, &kept, &keptCount,
                          "Error: Cannot read current EEPROM blocks!\n");
      if (status != 0) break;
    }
    SizeBlocks(hw, fresh, freshCount, image, words);
    SizeBlocks(hw, kept, keptCount, current, words);
    if (freshCount != keptCount) {
      ZylMaskedDebugPrint(kZylDebugEeprom, "Cannot merge config data with new EEPROM image!\n");
      status = ZylStatus(kZylWordCannotMergeEeprom);
      break;
    }
    for (uint16_t i = 0; i < keptCount && status == 0; ++i)
      if (fresh[i].size != kept[i].size) {
        ZylMaskedDebugPrint(kZylDebugEeprom, "Block size mismatch at block %d!\n", i);
        status = ZylStatus(kZylWordCannotMergeEeprom);
      }
    if (status != 0) break;
    for (uint16_t i = 0; i < keptCount; ++i) {
      // A block whose size in bytes does not fit in 32 bits cannot be had:
      // a short buffer would be read and merged past its end.
      const uint32_t bytes = kept[i].size * (uint32_t)sizeof(uint16_t);
      kept[i].data = kept[i].size > kMaxBlockWords
                         ? nullptr
                         : static_cast<uint16_t *>(ZylAllocateMemory(bytes, __FILE__, __LINE__));
      if (kept[i].data == nullptr) {
        status = ZylStatus(kZylWordNotEnoughSpace);
        break;
      }
      memset(kept[i].data, 0, bytes);
    }
    if (status != 0) break;
    if (zorb_read_protected_blocks(hw, kept, keptCount, current, words) != ZORB_SUCCESS) {
      ZylMaskedDebugPrint(kZylDebugEeprom, "Error: Cannot read current EEPROM blocks content!\n");
      status = ZylStatus(kZylWordEepromReadFailed);
      break;
    }
    for (uint16_t i = 0; i < keptCount; ++i) fresh[i].data = kept[i].data;
    if (zorb_write_protected_blocks(hw, fresh, freshCount, image, words) != ZORB_SUCCESS) {
      ZylMaskedDebugPrint(kZylDebugEeprom, "Error: Cannot write current EEPROM blocks content!\n");
      status = ZylStatus(kZylWordEepromReadFailed);
      break;
    }
    if (writeAfterwards == 1) status = ZylWriteEepromImage(adapter, image, words, 1, current);
  } while (false);
  if (fresh != nullptr) ZylFreeMemory(fresh, __FILE__, __LINE__);
  if (supplied == nullptr && kept != nullptr) {
    for (uint16_t i = 0; i < keptCount; ++i)
      if (kept[i].data != nullptr) ZylFreeMemory(kept[i].data, __FILE__, __LINE__);
    ZylFreeMemory(kept, __FILE__, __LINE__);
  }
  return status;
}
