// The gigabit module's own flash operations: write enable, the erases of
// the generations whose flash the controller shares or protects, the
// image write that keeps the NVM banks in the flash's first 8 KB, the
// flash data window of the I/O BAR, and the flash slots by MAC id.
#include <string.h>

#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_sabro.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/hwbus_i.h"
#include "src/zylflash_detect.h"
#include "src/zylflash_ops.h"

namespace {

constexpr uint32_t kProtectedEraseMs = 3000;
constexpr uint32_t kNvmBanksBytes = 8192;  // the two NVM banks at the flash's start
constexpr char kFile[] = "adapters/gigabit/corla_flash";

uint32_t Register(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, offset, &value);
  return value;
}

void SetFlashWrite(ZYL_ADAPTER *adapter, uint32_t field) {
  ZylWriteMacRegister32(adapter, QUON_EECD, (Register(adapter, QUON_EECD) & ~QUON_EECD_FWE_MASK) | field);
}

// Selects the flash byte the I/O BAR's data window shows from then on.
// The window's address is the flash offset above the registers: an offset
// whose address would run past 32 bits wraps onto the registers below the
// flash, and is refused. Any other offset goes to the part as it is (the
// window reaches the whole physical part, identified or not). Without a
// port base (no I/O BAR was read) the select and the data would go to the
// ports from 0: refused, as the register pair of the I/O BAR refuses.
ZYL_STATUS SelectIoFlash(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t width) {
  (void)ZylCorlaMapAndIdFlash(adapter);
  if (adapter->IoPortBase == 0) return ZylStatus(kZylWordIoFailure);
  if ((uint64_t)QUON_IO_FLASH_BASE + offset + width > (uint64_t)UINT32_MAX + 1) return kZylInvalidParameter;
  ZylWriteAdapterPort32(adapter, adapter->IoPortBase, QUON_IO_FLASH_BASE + offset);
  return kZylSuccess;
}
uint16_t DataPort(ZYL_ADAPTER *adapter, uint32_t lane) { return (uint16_t)(adapter->IoPortBase + QUON_IO_DATA + lane); }

}  // namespace

// ------------------------------------------------------------ write enable and erase
ZYL_STATUS _ZylCorlaEnableFlashWrites(ZYL_ADAPTER *adapter) {
  SetFlashWrite(adapter, QUON_EECD_FWE_EN);
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaDisableFlashWrites(ZYL_ADAPTER *adapter) {
  SetFlashWrite(adapter, QUON_EECD_FWE_DIS);
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaEraseFlashImage(ZYL_ADAPTER *adapter) {
  // This generation reaches its flash only through the software interface
  // that the flash level sets up; below it the flash-access register's
  // erase reaches nothing and would pass for done.
  if (adapter->MacType == kZylCorlaMacSabroA) return ZylStatusFlashMissing();
  (void)ZylCorlaMapAndIdFlash(adapter);
  return ZylEraseFlashThroughFla(adapter, QUON_EECD, QUON_FLA, kZylDebugFlash);
}

ZYL_STATUS _ZylCorlaEraseProtectedFlashImage(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return kZylInvalidParameter;
  (void)ZylCorlaMapAndIdFlash(adapter);
  uint32_t eecd = Register(adapter, QUON_EECD);
  uint16_t id = adapter->FlashInfo.FlashId;
  if (id == kZylCorlaFlashIdShared || (eecd & QUON_EECD_BLOCKED) == 0) return ZylStatusFlashWriteFailed();
  // The protected parts whose whole erase the controller runs itself.
  static constexpr uint16_t kControllerErased[] = {0x9D86, 0xBF86, 0x1F86};
  bool controllerErased = false;
  for (uint16_t part : kControllerErased) controllerErased = controllerErased || id == part;
  if (controllerErased) {
    // The controller runs this erase itself and reports no end to wait for.
    ZylWriteMacRegister32(adapter, QUON_EECD, eecd & ~QUON_EECD_FWE_MASK);
    ZylWriteMacRegister32(adapter, QUON_FLA, Register(adapter, QUON_FLA) | QUON_FLA_ERASE);
    ZylDelayMilliseconds(kProtectedEraseMs);
    (void)ZylDisableFlashWrites(adapter);
    return kZylSuccess;
  }
  return _ZylSerialFlashEraseChip(adapter);
}

ZYL_STATUS _ZylCorlaEraseFlashAbove8K(ZYL_ADAPTER *adapter) {
  ZylFlashInfo info;
  memset(&info, 0, sizeof(info));
  (void)ZylGetFlashInfo(adapter, &info);
  if (info.PartSize <= kNvmBanksBytes) return ZylStatusFlashMissing();
  return _ZylSerialFlashEraseSector(adapter, kNvmBanksBytes, info.PartSize - kNvmBanksBytes);
}

ZYL_STATUS _ZylCorlaWriteFlashImageKeepHeader(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                              ZylProgressCallback progress) {
  (void)ZylCorlaMapAndIdFlash(adapter);
  uint32_t physical = adapter->FlashInfo.PartSize;
  // Compared without the sum, which could wrap for a huge length.
  if (image == nullptr || physical < kNvmBanksBytes || length > physical - kNvmBanksBytes)
    return ZylStatusFlashImageBad();
  uint32_t total = length + kNvmBanksBytes;
  auto *buffer = (uint8_t *)ZylAllocateMemory(total, kFile, __LINE__);
  if (buffer == nullptr) return ZylStatus(kZylWordAllocationFailed);
  ZYL_STATUS status = kZylSuccess;
  for (uint32_t i = 0; i < kNvmBanksBytes && status == kZylSuccess; ++i) status = ZylReadFlash8(adapter, i, &buffer[i]);
  // Writing banks that could not be read back would lose them.
  if (status == kZylSuccess) {
    memcpy(buffer + kNvmBanksBytes, image, length);
    status = _ZylGenericWriteFlashImage(adapter, buffer, total, progress);
  }
  ZylFreeMemory(buffer, kFile, __LINE__);
  return status;
}

// ------------------------------------------------------------ the I/O BAR's flash window
ZYL_STATUS _ZylCorlaIoReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS selected = SelectIoFlash(adapter, offset, sizeof(*value));
  if (selected != kZylSuccess) return selected;
  *value = ZylReadAdapterPort32(adapter, DataPort(adapter, 0));
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaIoReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS selected = SelectIoFlash(adapter, offset, sizeof(*value));
  if (selected != kZylSuccess) return selected;
  *value = ZylReadAdapterPort16(adapter, DataPort(adapter, offset & 1));
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaIoReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (value == nullptr) return kZylInvalidParameter;
  ZYL_STATUS selected = SelectIoFlash(adapter, offset, sizeof(*value));
  if (selected != kZylSuccess) return selected;
  *value = ZylReadAdapterPort8(adapter, DataPort(adapter, offset & 3));
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaIoWriteFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS selected = SelectIoFlash(adapter, offset, sizeof(value));
  if (selected != kZylSuccess) return selected;
  ZylWriteAdapterPort32(adapter, DataPort(adapter, 0), value);
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaIoWriteFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS selected = SelectIoFlash(adapter, offset, sizeof(value));
  if (selected != kZylSuccess) return selected;
  ZylWriteAdapterPort16(adapter, DataPort(adapter, offset & 1), value);
  return kZylSuccess;
}

ZYL_STATUS _ZylCorlaIoWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZYL_STATUS selected = SelectIoFlash(adapter, offset, sizeof(value));
  if (selected != kZylSuccess) return selected;
  ZylWriteAdapterPort8(adapter, DataPort(adapter, offset & 3), value);
  return kZylSuccess;
}

// The generic verify asks where to start comparing: this module's flash
// images are compared from their first byte, so the base stays as given.
ZYL_STATUS _ZylCorlaGenericVerifyFlash(ZYL_ADAPTER *, uint32_t *) { return kZylSuccess; }

// ------------------------------------------------------------ slots
namespace {

constexpr uint32_t kNoFlashAccessMode = 2;

// Controllers without a flash (the flashless one, MAC id 67, and MAC id 68
// whose flash access mode says none) have no flash slots; an OTP write
// loads the image into the shadow RAM instead.
void CorlaEmptyFlashSlotsWithoutFlash(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  uint64_t id = adapter->MacType;
  bool none = id == kZylCorlaMacSabroB || id == kZylCorlaMacYamsiE ||
              (id == kZylCorlaMacSabroA && _ZylSabroGetFlashAccessMode(adapter) == kNoFlashAccessMode);
  t->FinishOtpWrite = none ? _ZylCorlaLoadOtpImageToShadowRam : nullptr;
  if (!none) return;
  t->IsFlashModuleSupported = nullptr;
  t->GetFlashModuleSize = nullptr;
  t->ReadFlash32 = nullptr;
  t->ReadFlash16 = nullptr;
  t->ReadFlash8 = nullptr;
  t->ReadFlashModule = nullptr;
  t->EnableFlashWrites = nullptr;
  t->DisableFlashWrites = nullptr;
  t->WriteFlash32 = nullptr;
  t->WriteFlash16 = nullptr;
  t->WriteFlash8 = nullptr;
  t->EraseFlashImage = nullptr;
  t->EraseFlashSector = nullptr;
  t->UpdateFlashModule = nullptr;
  t->WriteFlashImage = nullptr;
  t->WriteFlashRegion = nullptr;
  t->WriteSharedFlashImage = nullptr;
  t->VerifyFlash = nullptr;
  if (id != kZylCorlaMacYamsiE) t->GetEepromVersion = nullptr;
}

}  // namespace

void _ZylCorlaFillFlashSlots(ZYL_ADAPTER *adapter, uint32_t flags) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  uint64_t id = adapter->MacType;
  t->GetFlashAddress = _ZylCorlaGetFlashAddress;
  if (id != kZylCorlaMacSabroB) {
    t->GetFlashSize = _ZylCorlaGetFlashSize;
    t->GetFlashId = _ZylCorlaGetFlashId;
    t->GetFlashInfo = _ZylCorlaGetFlashInfo;
  }
  t->ReadFlash32 = _ZylReadMappedFlash32;
  t->ReadFlash16 = _ZylReadMappedFlash16;
  t->ReadFlash8 = _ZylReadMappedFlash8;
  t->WriteFlash32 = _ZylWriteMappedFlash32;
  t->WriteFlash16 = _ZylWriteMappedFlash16;
  t->WriteFlash8 = _ZylWriteMappedFlash8;
  t->EnableFlashWrites = _ZylCorlaEnableFlashWrites;
  t->DisableFlashWrites = _ZylCorlaDisableFlashWrites;
  t->EraseFlashImage = _ZylSerialFlashEraseChip;
  t->EraseFlashSector = _ZylGenericEraseFlashSector;
  t->WriteFlashImage = _ZylGenericWriteFlashImage;
  // A verify compares: one that always passed would hide a bad write.
  t->VerifyFlash = _ZylGenericVerifyFlash;
  t->GetFlashVerifyStartOffset = _ZylCorlaGenericVerifyFlash;
  // The parallel parts of the older generations erase whole, by command.
  if (id < kZylCorlaMacBemlaA && id != kZylCorlaMacTirvoA) {
    t->EraseFlashImage = _ZylEraseParallelFlash;
    t->EraseFlashSector = _ZylEraseFlashSectorUnsupported;
  }
  if (id == kZylCorlaMacTobriB) t->EraseFlashImage = _ZylCorlaEraseProtectedFlashImage;
  if (id == kZylCorlaMacTobriC) {
    t->EraseFlashImage = _ZylCorlaEraseFlashAbove8K;
    t->WriteFlashImage = _ZylCorlaWriteFlashImageKeepHeader;
  }
  if (id >= kZylCorlaMacYamsiA) t->EraseFlashImage = _ZylCorlaEraseFlashImage;
  if (id >= kZylCorlaMacSabroA) t->GetFlashAccessMode = _ZylSabroGetFlashAccessMode;
  if (id >= kZylCorlaMacSabroA) t->GetModuleFromComboImage = _ZylSabroGetModuleFromComboImage;
  _ZylCorlaFillOtpSlots(adapter, flags);
  // In PCI-X mode MAC id 6 reaches its flash only through the module.
  bool moduleAccess = (flags & kZylCorlaFlagModuleFlash) != 0 ||
                      (id == kZylCorlaMacFelkoB && ZylIsPciXDevice(&adapter->Location));
  if (moduleAccess) {
    t->ReadFlash32 = _ZylCorlaIoReadFlash32;
    t->ReadFlash16 = _ZylCorlaIoReadFlash16;
    t->ReadFlash8 = _ZylCorlaIoReadFlash8;
    t->WriteFlash32 = _ZylCorlaIoWriteFlash32;
    t->WriteFlash16 = _ZylCorlaIoWriteFlash16;
    t->WriteFlash8 = _ZylCorlaIoWriteFlash8;
  }
  // Its serial flash is written by command, whatever the read path.
  if (id == kZylCorlaMacIvtor) {
    t->WriteFlash32 = _ZylSerialFlashWrite32;
    t->WriteFlash16 = _ZylSerialFlashWrite16;
    t->WriteFlash8 = _ZylSerialFlashWrite8;
  }
  _ZylCorlaFillGbeFlashSlots(adapter);
  CorlaEmptyFlashSlotsWithoutFlash(adapter);
}
