// The gigabit lifecycle's flash and offload steps (see corla_life.h).
#include "adapters/gigabit/corla_life.h"

#include <string.h>

#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/devicegen_i.h"

namespace {


// Chipset LANs whose NVM is not in the platform flash.
constexpr uint16_t kFlashlessChipsetIds[] = {0xF0FC, 0xF0FD};

constexpr uint32_t kFlashSizeUnitShift = 7;  // the size field counts 128-byte doublings
constexpr uint32_t kSmallSector4K = 4096;

}  // namespace

void CorlaSetupFlashRegisters(ZYL_ADAPTER *adapter, uint32_t flags) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  if (flags & kZylCorlaFlagFlash) {
    ZylMaskedDebugPrint(kZylDebugInit, "FLASH init specified. Detecting FLASH registers\n");
    (void)_ZylCorlaSetupFlashBitBang(adapter);
    (void)_ZylSabroSetupFlswRegisters(adapter);
    if (adapter->MacType == kZylCorlaMacSabroA) (void)_ZylSabroSetFlashFunctions(adapter);
    return;
  }
  ZylMaskedDebugPrint(kZylDebugInit, "Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n",
                      (uint32_t)(flash.Physical >> 32), (uint32_t)flash.Physical);
  // A window still mapped goes back rather than being forgotten.
  _ZylCorlaUnmapFlash(adapter);
  flash.FlashId = 0;
  flash.FlashSize = 0;
  flash.PartSize = 0;
  flash.Mapped = 0;
  memset(flash.FamilyParameters, 0, sizeof(uint32_t));
}

void CorlaMapFlashBeforeEepromDetection(ZYL_ADAPTER *adapter) {
  if (!_ZylCorlaIsChipsetLan(adapter->MacType)) return;
  for (uint16_t id : kFlashlessChipsetIds)
    if (adapter->DeviceId == id) return;
  (void)ZylCorlaMapAndIdFlash(adapter);
}

bool CorlaFixFlashImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words) {
  uint64_t id = adapter->MacType;
  if ((id != kZylCorlaMacTobriB && id != kZylCorlaMacTobriC) || !_ZylCorlaIsFlashThroughHardware(adapter))
    return false;
  ZYL_STATUS status = ZylCorlaMapAndIdFlash(adapter);
  const ZylFlashInfo &flash = adapter->FlashInfo;
  // Without an identified part the image keeps its own opcodes and sector
  // bit: zeros would leave the controller unable to erase its flash.
  bool identified = status == kZylSuccess && flash.PartIdentified;
  const ZylFlashPart &part = flash.Part;
  if (identified && words > QUON_NVM_SECTOR_ERASE_OPCODE_WEXLO) {
    uint16_t &erase = image[QUON_NVM_SECTOR_ERASE_OPCODE_WEXLO];
    erase = (uint16_t)((erase & QUON_NVM_FLASH_OPCODE_KEPT) | part.SmallErase << QUON_NVM_OPCODE_SHIFT);
  }
  if (words > QUON_NVM_EEPROM_SIZE) {
    uint16_t old = image[QUON_NVM_EEPROM_SIZE];
    uint16_t setup = (uint16_t)(QUON_NVM_FLASH_SETUP_BASE | (old & QUON_NVM_FLASH_SETUP_KEPT));
    if (identified ? part.SmallSector == kSmallSector4K : (old & QUON_NVM_FLASH_SECTOR_4K_WEXLO) != 0)
      setup |= QUON_NVM_FLASH_SECTOR_4K_WEXLO;
    if (id == kZylCorlaMacTobriC) setup |= QUON_NVM_FLASH_SETUP_WEXLO;
    image[QUON_NVM_EEPROM_SIZE] = setup;
  }
  uint32_t units = flash.FlashSize >> kFlashSizeUnitShift;
  if (id == kZylCorlaMacTobriC && words > QUON_NVM_INIT_CONTROL2 && units != 0) {
    uint32_t exponent = 0;
    while ((units & 1) == 0) units >>= 1, ++exponent;
    // A size the 4-bit field cannot say is left as the image has it.
    constexpr uint32_t kSizeField = (uint32_t)QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_MASK_TOBRI
                                    << QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_SHIFT_TOBRI;
    if (exponent <= QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_MASK_TOBRI)
      image[QUON_NVM_INIT_CONTROL2] = (uint16_t)((image[QUON_NVM_INIT_CONTROL2] & ~kSizeField) |
                                                 exponent << QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_SHIFT_TOBRI);
  }
  if (identified && words > QUON_NVM_FLASH_CHIP_ERASE)
    image[QUON_NVM_FLASH_CHIP_ERASE] = (uint16_t)(part.ChipErase << QUON_NVM_OPCODE_SHIFT);
  return true;
}

void CorlaFreeIpsecTable(ZYL_ADAPTER *adapter) {
  if (_ZylFreeIpsecSaTable(adapter)) ZylMaskedDebugPrint(kZylDebugRelease, "Freed up IpSec SA Info structures.\n");
}
