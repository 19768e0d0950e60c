// What the 10-gigabit EEPROM's words mean to the layer: the size field in
// word 0, the manageability blocks' CRCs, the LAN and SAN MAC addresses,
// the LAN function as the EEPROM maps it, and which words are pointers.
#include "adapters/tengig/zorb_i.h"
#include "src/zyleeprom.h"

namespace {

constexpr uint32_t kTraceSizeWord = kZylDebugEeprom | kZylDebugEntry;
constexpr uint32_t kEepromKindSpi = 1;

constexpr uint32_t kWordsPerUnit = 2048;
// Bolsk's manageability region in a flash image, in words, by the flash size
// field of the bank's control word.
constexpr uint32_t kRegionWordsSmall = 0x10000;
constexpr uint32_t kRegionWordsLarge = 0x20000;
// The devices whose EEPROM swap bit does not move the LAN function.
constexpr uint16_t kDeviceNoSwapA = 0x10C7;
constexpr uint16_t kDeviceNoSwapB = 0x10C8;


constexpr uint32_t kBlockOffsets[] = {0, 5, 6, 7, 8, 10};
constexpr uint32_t kCundoBlocks = 8;

bool IsAbsent(uint16_t pointer) { return pointer == 0 || pointer == ZORB_EEPROM_BLANK_WORD; }

// Word 0 with the size field for the EEPROM's size; word 0 itself comes
// from the image when there is one.
ZYL_STATUS _ZylZorbComputeEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *out, const uint16_t *image, uint32_t imageWords) {
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetEepromSize(adapter, &size);
  if (status != 0) return status;
  uint32_t log2 = 0;
  for (uint32_t s = size; s > 1; s >>= 1) ++log2;
  // Below 64 words the field cannot say the size.
  if (log2 < ZORB_EEPROM_CONTROL_SIZE_BIAS) return ZylStatus(kZylWordEepromSizeIncorrect);
  uint16_t word0 = 0;
  if (image != nullptr && imageWords >= 1) {
    word0 = image[0];
  } else {
    status = ZylReadEeprom16(adapter, ZORB_EEPROM_CONTROL_WORD, &word0);
    if (status != 0) return status;
  }
  *out = (uint16_t)((word0 & ~ZORB_EEPROM_CONTROL_SIZE_MASK) | ((log2 - ZORB_EEPROM_CONTROL_SIZE_BIAS) << ZORB_EEPROM_CONTROL_SIZE_SHIFT & ZORB_EEPROM_CONTROL_SIZE_MASK));
  return 0;
}

// The port-0 or port-1 section, by the LAN function the EEPROM maps.
uint32_t LanPointerWord(ZYL_ADAPTER *adapter) {
  return ZylGetLanFunctionId(adapter) != 0 ? ZORB_EEPROM_PORT1_PTR : ZORB_EEPROM_PORT0_PTR;
}

}  // namespace

ZYL_STATUS _ZylZorbCalculateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *word) {
  ZylMaskedDebugPrint(kTraceSizeWord, "Entering _ZylZorbCalculateEepromSizeWord to calculate the EEPROM size value to "
                                      "be written to the EEPROM\n");
  if (word == nullptr) return kZylInvalidParameter;
  return _ZylZorbComputeEepromSizeWord(adapter, word, nullptr, 0);
}

ZYL_STATUS _ZylZorbUpdateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t imageWords,
                                        uint8_t *changed) {
  if (adapter->EepromInfo.Type != kEepromKindSpi) return 0;
  ZylMaskedDebugPrint(kTraceSizeWord, "Entering _ZylZorbUpdateEepromSizeWord to update the EEPROM size in the EEPROM\n");
  bool fromImage = image != nullptr && imageWords >= 1;
  uint16_t wanted = 0, current = 0;
  ZYL_STATUS status = _ZylZorbComputeEepromSizeWord(adapter, &wanted, image, imageWords);
  if (status == 0) {
    if (fromImage)
      current = image[0];
    else
      status = ZylReadEeprom16(adapter, ZORB_EEPROM_CONTROL_WORD, &current);
  }
  bool differs = status == 0 && wanted != current;
  if (differs) {
    if (fromImage)
      image[0] = wanted;
    else
      status = ZylWriteEeprom16(adapter, ZORB_EEPROM_CONTROL_WORD, wanted);
  }
  if (changed != nullptr) *changed = differs && status == 0 ? 1 : 0;
  return status;
}

ZYL_STATUS _ZylZorbVerifyEepromSizeWord(ZYL_ADAPTER *adapter) {
  if (adapter->EepromInfo.Type != kEepromKindSpi) return 0;
  ZylMaskedDebugPrint(kTraceSizeWord, "Entering _ZylZorbVerifyEepromSizeWord to verify the EEPROM size is set "
                                      "correctly in the EEPROM\n");
  uint16_t wanted = 0, current = 0;
  ZYL_STATUS status = ZylCalculateEepromSizeWord(adapter, &wanted);
  if (status == 0) status = ZylReadEeprom16(adapter, ZORB_EEPROM_CONTROL_WORD, &current);
  if (status == 0 && wanted != current) return ZylStatus(kZylWordEepromSizeIncorrect);
  return status;
}

ZYL_STATUS _ZylZorbEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  uint32_t base = 0;
  if (image != nullptr && adapter->MacType == kZylZorbMacBolsk && words > kWordsPerUnit) {
    // A whole flash image: the valid shadow-RAM bank tells where the
    // manageability region lies in it.
    if (words < 2 * kWordsPerUnit) return ZylStatus(kZylWordEepromImageBad);
    uint16_t *bank = nullptr;
    if ((image[ZORB_EEPROM_CONTROL_WORD] & ZORB_EEPROM_CONTROL_SIGNATURE_MASK) == ZORB_EEPROM_CONTROL_SIGNATURE_VALID)
      bank = image;
    else if ((image[kWordsPerUnit + ZORB_EEPROM_CONTROL_WORD] & ZORB_EEPROM_CONTROL_SIGNATURE_MASK) ==
             ZORB_EEPROM_CONTROL_SIGNATURE_VALID)
      bank = image + kWordsPerUnit;
    else
      return ZylStatus(kZylWordEepromImageBad);
    uint16_t p = bank[ZORB_EEPROM_FW_PTR];
    if (IsAbsent(p) || (p & ZORB_EEPROM_PTR_IN_SECTORS) == 0) return ZylStatus(kZylWordEepromImageBad);
    // In 32 bits: a 15-bit unit count times 2048 does not fit 16.
    uint32_t offset = (uint32_t)(p & ZORB_EEPROM_PTR_SECTORS_MASK) * kWordsPerUnit;
    uint32_t region = (bank[ZORB_EEPROM_CONTROL_WORD] & ZORB_EEPROM_CONTROL_FLASH_SIZE_MASK) ==
                              ZORB_EEPROM_CONTROL_FLASH_SIZE_64K_WORDS
                          ? kRegionWordsSmall
                          : kRegionWordsLarge;
    if (offset > words || words - offset < region) return ZylStatus(kZylWordFlashImageBad);
    image += offset;
    words = region;
  } else {
    uint16_t p = 0;
    ZYL_STATUS status = _ZylReadImageOrEepromWord(adapter, ZORB_EEPROM_FW_PTR, image, words, &p);
    if (status != 0) return status;
    if (IsAbsent(p)) return 0;
    base = (p & ZORB_EEPROM_PTR_IN_SECTORS) != 0 ? (uint32_t)(p & ZORB_EEPROM_PTR_SECTORS_MASK) * kWordsPerUnit : p;
  }
  ZYL_STATUS status = 0;
  if (adapter->MacType <= kZylZorbMacBolsk) {
    for (uint32_t offset : kBlockOffsets) {
      status = _ZylValidateFlashBlockCrc(adapter, image, words, base + offset, update ? 1 : 0);
      if (status != 0) break;
    }
    return status;
  }
  uint32_t offsets[kCundoBlocks] = {0};
  for (uint32_t i = 1; i < kCundoBlocks; ++i) {
    uint16_t w = 0;
    status = ZylReadEeprom16(adapter, base + i, &w);
    if (status != 0) return status;
    offsets[i] = i + w;
  }
  for (uint32_t offset : offsets) {
    status = _ZylValidateOffsetBlockCrc(adapter, image, words, base + offset, update ? 1 : 0);
    if (status != 0) break;
  }
  return status;
}

uint32_t _ZylZorbUpdateManageabilityCrcs(ZYL_ADAPTER *, uint16_t *, uint32_t) { return 2; }

uint32_t _ZylZorbGetLanFunctionId(ZYL_ADAPTER *adapter) {
  uint32_t function = ZylZorbPciFunction(adapter);
  uint16_t p = 0, w = 0;
  (void)ZylReadEeprom16(adapter, ZORB_EEPROM_PCIE_GENERAL_PTR, &p);
  (void)ZylReadEeprom16(adapter, (uint32_t)p + ZORB_EEPROM_PCIE_FUNC_CTL, &w);
  uint16_t swapBit = adapter->MacType == kZylZorbMacGorsi ? ZORB_EEPROM_PCIE_FUNC_CTL_LAN_SWAP_GORSI
                                                          : ZORB_EEPROM_PCIE_FUNC_CTL_LAN_SWAP;
  if (adapter->DeviceId == kDeviceNoSwapA || adapter->DeviceId == kDeviceNoSwapB) return function;
  if ((w & swapBit) == 0) return function;
  return function == 0 ? 1 : 0;
}

ZYL_STATUS _ZylZorbReadMacAddressFromEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address) {
  if (address == nullptr) return kZylInvalidParameter;
  if (index == 1)
    return zorb_get_san_mac_addr(ZylZorbHw(adapter), address) == 0 ? 0 : ZylStatus(kZylWordNotSupported);
  if (index != 0) return ZylStatus(kZylWordNotSupported);
  uint16_t p = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, LanPointerWord(adapter), &p);
  if (status != 0) return status;
  return _ZylReadAddressWords(adapter, (uint32_t)p + ZORB_EEPROM_PORT_MAC, address);
}

ZYL_STATUS _ZylZorbWriteMacAddressToEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address) {
  if (address == nullptr) return kZylInvalidParameter;
  if (index == 1) {
    if (zorb_set_san_mac_addr(ZylZorbHw(adapter), address) == 0) return 0;
    // Refused by the shared code: the alternate SAN block still gets it.
    uint16_t b = 0;
    if (ZylReadEeprom16(adapter, ZORB_EEPROM_ALT_SAN_MAC_PTR, &b) == 0 && !IsAbsent(b))
      (void)_ZylWriteAddressWords(adapter,
                             (uint32_t)b + (ZylZorbPciFunction(adapter) == 1 ? ZORB_EEPROM_ALT_SAN_PORT1_MAC
                                                                      : ZORB_EEPROM_ALT_SAN_PORT0_MAC),
                             address);
    return ZylStatus(kZylWordNotSupported);
  }
  if (index != 0) return ZylStatus(kZylWordNotSupported);
  uint32_t lan = ZylGetLanFunctionId(adapter);
  uint16_t p = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, lan != 0 ? ZORB_EEPROM_PORT1_PTR : ZORB_EEPROM_PORT0_PTR, &p);
  // Without its pointer the address would land on the words after word 0;
  // the copies read their own pointers and still go.
  if (status == 0) status = _ZylWriteAddressWords(adapter, (uint32_t)p + ZORB_EEPROM_PORT_MAC, address);
  // The copies below are best effort: the status is the main write's.
  uint16_t q = 0;
  if (adapter->MacType == kZylZorbMacHamli && lan == 0 && ZylReadEeprom16(adapter, ZORB_EEPROM_PCIE_GENERAL_PTR, &q) == 0)
    (void)_ZylWriteAddressWords(adapter, (uint32_t)q + ZORB_EEPROM_PCIE_PORT0_MAC_HAMLI, address);
  uint16_t a = 0, w = 0;
  if (adapter->MacType >= kZylZorbMacHamli && ZylReadEeprom16(adapter, ZORB_EEPROM_MAC_SLOTS_PTR, &a) == 0 && !IsAbsent(a) &&
      ZylReadEeprom16(adapter, ZORB_EEPROM_PCIE_GENERAL_PTR, &q) == 0 && ZylReadEeprom16(adapter, (uint32_t)q + ZORB_EEPROM_PCIE_FUNC_CTL, &w) == 0) {
    uint32_t slot = (w & ZORB_EEPROM_PCIE_FUNC_CTL_LAN_SWAP) == 0 ? lan : (lan == 1 ? 0 : 1);
    (void)_ZylWriteAddressWords(adapter, (uint32_t)a + 3 * slot, address);
  }
  return status;
}

bool _ZylZorbIsEepromWordAPointer(ZYL_ADAPTER *adapter, uint32_t word) {
  if (adapter->MacType < kZylZorbMacGorsi) return false;
  return (word >= ZORB_EEPROM_PTR_FIRST && word <= ZORB_EEPROM_FW_PTR) || word == ZORB_EEPROM_SFP_INIT_PTR;
}

// The module block's NVM-id hooks: the id is the pair of NVM id words.
// Reached through the module block rather than a slot, so they check the
// handle themselves.
ZYL_STATUS _ZylZorbGetNvmId32(ZYL_ADAPTER *adapter, uint32_t *id) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  if (id == nullptr) return 0;
  zorb_nvm_version version;
  zorb_get_nvm_version(ZylZorbHw(adapter), &version);
  *id = version.nvm_id;
  return 0;
}

ZYL_STATUS _ZylZorbSetNvmId32(ZYL_ADAPTER *adapter, uint32_t id) {
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS status = ZylWriteEeprom16(adapter, ZORB_EEPROM_NVM_ID_LOW, (uint16_t)id);
  if (status == 0) status = ZylWriteEeprom16(adapter, ZORB_EEPROM_NVM_ID_HIGH, (uint16_t)(id >> 16));
  return status;
}
