// The 10/100 flash ROM: a parallel part behind the second memory BAR, on
// Mini PCI boards behind the expansion ROM BAR the module enables, on
// LAN-on-motherboard designs only where the expansion ROM BAR is set. It is
// found, identified and mapped here; the layer's generic flash operations
// read and write it through the window.
#include <string.h>

#include "adapters/fastether/demby_i.h"

namespace {

constexpr uint16_t kMiniPciBoards[] = {0x2010, 0x2012, 0x2013, 0x2014, 0x2017, 0x2019, 0x2200, 0x2201,
                                       0x2202, 0x2205, 0x2206, 0x2207, 0x2208, 0x3013, 0x3014, 0x3016};
constexpr uint32_t kExpansionRomWaitMs = 100;
// The identification cycles write offset 0x5555: the window holds that
// byte, as every access must lie inside the window.
constexpr uint32_t kIdWindow = 0x5556;
constexpr uint32_t kMaxWindow = 0x10000;

// Bytes of FlashInfo.FamilyParameters: the 32-bit field after the window,
// then what the module keeps of the expansion ROM BAR.
constexpr uint32_t kFieldAfterWindow = 0;
constexpr uint32_t kExpansionRomFlag = 4;
constexpr uint32_t kSavedExpansionRom = 8;

uint8_t &ExpansionRomEnabled(ZYL_ADAPTER *adapter) { return adapter->FlashInfo.FamilyParameters[kExpansionRomFlag]; }

void SetWord(ZYL_ADAPTER *adapter, uint32_t at, uint32_t value) {
  memcpy(adapter->FlashInfo.FamilyParameters + at, &value, sizeof(value));
}
uint32_t Word(const ZYL_ADAPTER *adapter, uint32_t at) {
  uint32_t value = 0;
  memcpy(&value, adapter->FlashInfo.FamilyParameters + at, sizeof(value));
  return value;
}

ZYL_STATUS FlashMissing() { return ZylStatusFlashMissing(); }

}  // namespace

bool _ZylDembyIsMiniPciDevice(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr) return false;
  for (uint16_t id : kMiniPciBoards)
    if (adapter->SubsystemId == id) return true;
  return false;
}

ZYL_STATUS _ZylDembyDetectFlash(ZYL_ADAPTER *adapter, ZYL_DEVICE *device) {
  ZYL_STATUS status = FlashMissing();
  if (adapter == nullptr) return status;
  ExpansionRomEnabled(adapter) = 0;
  if (_ZylDembyIsMiniPciDevice(adapter)) {
    ZylMaskedDebugPrint(kDembyTraceInit, "_ZylDembyDetectFlash - Mini PCI Flash ROM detection\n");
    if ((adapter->InitFlags & kDembyInitPciCommand) != 0) {
      ZylMaskedDebugPrint(kDembyTraceInit, "Reading PCI expansion BAR\n");
      uint32_t rom = 0;
      ZylReadPciConfig32(&adapter->Location, kDembyPciExpansionRom, &rom);
      SetWord(adapter, kSavedExpansionRom, rom);
      if ((rom & kDembyExpansionRomEnable) == 0) {
        uint32_t third = 0;
        ZylReadPciConfig32(&adapter->Location, kDembyPciThirdBar, &third);
        // A third BAR the firmware left unassigned has no address to give
        // the ROM: its decode would start at bus address 0.
        if ((third & kDembyExpansionRomAddressMask) != 0) {
          ExpansionRomEnabled(adapter) = 1;
          ZylMaskedDebugPrint(kDembyTraceInit, "Writing PCI expansion BAR\n");
          ZylWritePciConfig32(&adapter->Location, kDembyPciExpansionRom, third | kDembyExpansionRomEnable);
          ZylDelayMilliseconds(kExpansionRomWaitMs);
        }
      }
    }
  }
  // The flash BAR from its own register: the device record skips one that
  // reads 0, and its second memory entry would then be a later BAR.
  uint64_t flashBar = ZylGetMemoryBarAddress(&adapter->Location, device, kDembyFlashBar);
  ZylMaskedDebugPrint(kDembyTraceInit, "Reading EEPROM for LOM mode\n");
  uint16_t word = 0;
  ZylReadEeprom16(adapter, kDembyEeWordConfig, &word);
  if ((word & kDembyEeConfigLom) != 0) {
    ZylMaskedDebugPrint(kDembyTraceInit, "_ZylDembyDetectFlash - Flash LOM detection\n");
    uint32_t rom = 0;
    ZylReadPciConfig32(&adapter->Location, kDembyPciExpansionRom, &rom);
    adapter->FlashInfo.Physical = flashBar == 0 || (rom & ~kDembyExpansionRomEnable) == 0 ? 0 : flashBar;
  } else {
    adapter->FlashInfo.Physical = flashBar;
  }
  if (adapter->FlashInfo.Physical != 0) status = kZylSuccess;
  return status;
}

ZYL_STATUS _ZylDembyMapAndIdFlash(ZYL_ADAPTER *adapter) {
  ZYL_STATUS status = FlashMissing();
  if (adapter == nullptr) return status;
  ZylFlashInfo *flash = &adapter->FlashInfo;
  ZylMaskedDebugPrint(kDembyTraceInit, "_ZylDembyMapAndIdFlash: FlashAddress = %x\n", (uint32_t)flash->Physical);
  if (flash->Physical == 0) return status;
  ZylMaskedDebugPrint(kDembyTraceInit, "_ZylDembyMapAndIdFlash: Mapping Flash\n");
  uint32_t length = kIdWindow;
  if (ZylMapPhysicalMemory(&flash->Mapped, flash->Physical, &length) != kZylSuccess) {
    flash->Mapped = 0;
    flash->FlashId = 0;
    flash->FlashSize = 0;
    flash->PartSize = 0;
    return ZylStatusMemoryMappingFailed();
  }
  flash->FlashSize = kIdWindow;
  ZylMaskedDebugPrint(kDembyTraceInit, "_ZylDembyMapAndIdFlash: Get Flash ID & Size\n");
  uint32_t size = 0;
  uint16_t id = 0;
  _ZylGetFlashIdAndSize(adapter, &size, &id);
  ZylMaskedDebugPrint(kDembyTraceInit, "_ZylDembyMapAndIdFlash: UnMapping Flash\n");
  ZylUnmapPhysicalMemory(flash->Mapped, flash->Physical, kIdWindow);
  flash->Mapped = 0;
  flash->PartSize = size;
  if (size > kMaxWindow) size = kMaxWindow;
  ZylMaskedDebugPrint(kDembyTraceInit, "_ZylDembyMapAndIdFlash: ReMapping Flash for size %d\n", (int)size);
  length = size;
  bool mapped = size != 0 && ZylMapPhysicalMemory(&flash->Mapped, flash->Physical, &length) == kZylSuccess;
  if (mapped) {
    flash->FlashId = id;
    flash->FlashSize = size;
    SetWord(adapter, kFieldAfterWindow, 0);
  } else {
    flash->Mapped = 0;
    flash->FlashId = 0;
    flash->FlashSize = 0;
  }
  return kZylSuccess;
}

void _ZylDembyUnmapFlash(ZYL_ADAPTER *adapter) {
  ZylFlashInfo *flash = &adapter->FlashInfo;
  if (flash->Mapped != 0) {
    ZylUnmapPhysicalMemory(flash->Mapped, flash->Physical, flash->FlashSize);
    flash->Mapped = 0;
  }
  if (ExpansionRomEnabled(adapter) == 1) {
    ZylWritePciConfig32(&adapter->Location, kDembyPciExpansionRom,
                        Word(adapter, kSavedExpansionRom) & ~kDembyExpansionRomEnable);
    ExpansionRomEnabled(adapter) = 0;
  }
}

ZYL_STATUS ZylDembyEnableFlashWrites(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr) return kZylInvalidParameter;
  uint8_t control = _ZylDembyRead8(adapter, kDembyFlashControl);
  _ZylDembyWrite8(adapter, kDembyFlashControl,
                  (uint8_t)((control | kDembyFlashWriteEnable) & ~kDembyFlashWriteDisable));
  return kZylSuccess;
}

ZYL_STATUS ZylDembyDisableFlashWrites(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr) return kZylInvalidParameter;
  uint8_t control = _ZylDembyRead8(adapter, kDembyFlashControl);
  _ZylDembyWrite8(adapter, kDembyFlashControl,
                  (uint8_t)((control | kDembyFlashWriteDisable) & ~kDembyFlashWriteEnable));
  return kZylSuccess;
}
