// The gigabit lifecycle's flash and offload steps (see corla_life.h).
#include "adapters/gigabit/corla_life.h"

#include <string.h>

#include "adapters/gigabit/corla_flash.h"
#include "src/devicegen_i.h"

namespace {

constexpr uint32_t kDebugInit = 0x200, kDebugRelease = 0x400;

// Chipset LANs whose NVM is not in the platform flash.
constexpr uint16_t kFlashlessChipsetIds[] = {0xF0FC, 0xF0FD};

// NVM words of the flash-backed image.
constexpr uint32_t kWordFlashSize = 0x0F, kWordSectorErase = 0x11, kWordFlashSetup = 0x12, kWordChipErase = 0x4A;
constexpr uint16_t kFlashSizeField = 0x0F00;
constexpr uint32_t kFlashSizeShift = 8, kFlashSizeUnitShift = 7;  // the field counts 128-byte doublings
constexpr uint16_t kSetupBase = 0x7E00, kSetupKept = 0x0013, kSetupSector4K = 0x0004;
constexpr uint16_t kSetupWexlo = 0x0090;  // opcodes loaded from the NVM, flash-backed part
constexpr uint32_t kSmallSector4K = 4096;

}  // namespace

void CorlaSetupFlashRegisters(ZYL_ADAPTER *adapter, uint32_t flags) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  if (flags & kZylCorlaFlagFlash) {
    ZylMaskedDebugPrint(kDebugInit, "FLASH init specified. Detecting FLASH registers\n");
    (void)_ZylCorlaSetupFlashBitBang(adapter);
    (void)_ZylSabroSetupFlswRegisters(adapter);
    if (adapter->MacType == kZylCorlaMacSabroA) (void)_ZylSabroSetFlashFunctions(adapter);
    return;
  }
  ZylMaskedDebugPrint(kDebugInit, "Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n",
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
  // Without an identified part the image keeps its own opcodes: zeros
  // would leave the controller unable to erase its flash.
  if (status != kZylSuccess || !flash.PartIdentified) return true;
  const ZylFlashPart &part = flash.Part;
  if (words > kWordSectorErase)
    image[kWordSectorErase] = (uint16_t)((image[kWordSectorErase] & 0xFF) | part.SmallErase << 8);
  if (words > kWordFlashSetup) {
    uint16_t setup = (uint16_t)(kSetupBase | (image[kWordFlashSetup] & kSetupKept));
    if (part.SmallSector == kSmallSector4K) setup |= kSetupSector4K;
    if (id == kZylCorlaMacTobriC) setup |= kSetupWexlo;
    image[kWordFlashSetup] = setup;
  }
  uint32_t units = flash.FlashSize >> kFlashSizeUnitShift;
  if (id == kZylCorlaMacTobriC && words > kWordFlashSize && units != 0) {
    uint32_t exponent = 0;
    while ((units & 1) == 0) units >>= 1, ++exponent;
    // A size the 4-bit field cannot say is left as the image has it.
    if (exponent <= kFlashSizeField >> kFlashSizeShift)
      image[kWordFlashSize] =
          (uint16_t)((image[kWordFlashSize] & ~kFlashSizeField) | exponent << kFlashSizeShift);
  }
  if (words > kWordChipErase) image[kWordChipErase] = (uint16_t)(part.ChipErase << 8);
  return true;
}

void CorlaFreeIpsecTable(ZYL_ADAPTER *adapter) {
  if (_ZylFreeIpsecSaTable(adapter)) ZylMaskedDebugPrint(kDebugRelease, "Freed up IpSec SA Info structures.\n");
}
