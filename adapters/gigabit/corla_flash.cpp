// The gigabit adapter's NVM flash: where each generation's flash sits (a
// flash BAR, inside the register BAR, or the chipset's GbE region behind
// the LAN flash-controller block), its identification on first use, the
// size the NVM settings allow, the erase opcodes the controller uses, the
// bit-banged pins, and the address, size, id and information slots.
#include <string.h>

#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_flash.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/hwbus_i.h"
#include "src/strings.h"
#include "src/zylflash.h"
#include "src/zylflash_detect.h"

namespace {

// The record's entry of a third memory BAR.
constexpr uint32_t kThirdEntry = 2;

// The chipset LAN's flash-controller block: its register 0 holds the GbE
// region's base and limit in 4 KB units.
constexpr uint32_t kGbeBlockBytes = 160;
constexpr uint32_t kRegionUnit = 4096;
constexpr uint32_t kSharedFlashSize = 512 * 1024;

// The parallel parts' identification writes its unlock cycle at 0x5555:
// the window holds that byte, as every access must lie inside the window.
constexpr uint32_t kIdentifyWindow = 0x5556;
constexpr uint32_t kNvmUnit = 64 * 1024;
constexpr uint32_t kGrantPolls = 10000, kGrantPollUs = 100;

constexpr uint32_t kTraceEntry = kZylDebugEntry | kZylDebugInit;
constexpr uint32_t kTraceDetect = kZylDebugFlash | kZylDebugInit;
constexpr uint32_t kTraceOpcodes = kZylDebugFlash | kZylDebugEntry | kZylDebugInit;

uint32_t Register(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, offset, &value);
  return value;
}

uint64_t Id(ZYL_ADAPTER *adapter) { return adapter->MacType; }
quon_hw *Hw(ZYL_ADAPTER *adapter) { return &((ZylCorlaAdapterInterface *)adapter->ModuleHardware)->hw; }

bool IsSerialGeneration(uint64_t id) { return id == kZylCorlaMacTirvoA || id >= kZylCorlaMacBemlaA; }
bool IsParallelGeneration(uint64_t id) { return ZylCorlaMacRowOf(id).parallelFlash; }
bool IsSharedFlashGeneration(uint64_t id) { return id == kZylCorlaMacTobriB || id == kZylCorlaMacTobriC; }

// No flash: what the layer's writers must see.
void ClearFlashFields(ZYL_ADAPTER *adapter) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  flash.PartSize = 0;
  flash.FlashSize = 0;
  flash.FlashId = kZylCorlaFlashIdNone;
  memset(flash.FamilyParameters, 0, sizeof(uint32_t));
  flash.Part.Id = kZylCorlaFlashIdNone;
}

// The GbE region: its block stays mapped for the shared code.
ZYL_STATUS MapGbeRegion(ZYL_ADAPTER *adapter) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  ZylMaskedDebugPrint(kTraceDetect, "Flash Address: %08X'%08X\n", (uint32_t)(flash.Physical >> 32),
                      (uint32_t)flash.Physical);
  if (flash.Physical == 0) return ZylStatusFlashMissing();
  ZylMaskedDebugPrint(kTraceDetect, "Mapping PELK8 Flash Controller\n");
  uint64_t mapped = 0;
  uint32_t length = kGbeBlockBytes;
  ZYL_STATUS status = ZylMapPhysicalMemory(&mapped, flash.Physical, &length);
  if (status != kZylSuccess) return status;
  flash.Mapped = mapped;
  Hw(adapter)->flash_reg_base = (uint8_t *)(uintptr_t)mapped;
  ZylMaskedDebugPrint(kTraceDetect, "PELK8 Flash Controller Registers Mapped to: %8.8x", (uint32_t)mapped);
  ZylMaskedDebugPrint(kTraceDetect, "Reading flash size from PELK8 flash controller register 0\n");
  uint32_t region = ZylReadAdapterMemory32(adapter, mapped + QUON_GFPREG);
  uint32_t base = region & QUON_GFPREG_BASE_MASK,
           limit = (region >> QUON_GFPREG_LIMIT_SHIFT) & QUON_GFPREG_BASE_MASK;
  // A limit below the base is no region, not a huge one.
  uint32_t size = limit >= base ? (limit - base + 1) * kRegionUnit : 0;
  // The flash slots' offsets start at the region at every open level, not
  // only where the NVM set-up ran: from 0 they would reach the descriptor.
  Hw(adapter)->nvm.region_base = base * kRegionUnit;
  ZylMaskedDebugPrint(kTraceDetect, "Flash Size = 0x%08x\n", size);
  flash.PartSize = size;
  flash.FlashSize = size;
  flash.FlashId = kZylCorlaFlashIdGbe;
  memset(flash.FamilyParameters, 0, sizeof(uint32_t));
  flash.Part.Id = kZylCorlaFlashIdNone;
  return kZylSuccess;
}

// Shared and protected flash whose part the controller hides. The answer
// is what a part behind the protected interface was found by, so that a
// trial that failed can say why.
ZYL_STATUS IdentifySharedFlash(ZYL_ADAPTER *adapter, ZYL_STATUS identified) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  if (identified == kZylSuccess) {
    if (!_ZylCorlaIsEepromValid(adapter)) (void)_ZylCorlaSetFlashOpcodesInRegisterSet(adapter);
    return identified;
  }
  if ((Register(adapter, QUON_EECD) & QUON_EECD_BLOCKED) != 0) {
    flash.Part.Unprotect = 1;
    _ZylUnprotectSerialFlash(adapter);
    if (_ZylCorlaIsEepromValid(adapter)) return _ZylCorlaGetConfiguredXandroFlashIdAndSize(adapter);
    uint32_t size = 0;
    uint16_t id = 0;
    return _ZylCorlaGetXandroFlashIdAndSize(adapter, &size, &id);
  }
  flash.FlashId = kZylCorlaFlashIdShared;
  flash.PartSize = kSharedFlashSize;
  flash.FlashSize = 0;
  flash.PartIdentified = 0;
  ZylMaskedDebugPrint(kTraceDetect, "Shared and protected flash. Reading configuration data from register set\n");
  (void)_ZylCorlaIdFlashFromRegisterSet(adapter);
  uint32_t words = 0;
  (void)ZylGetEepromSize(adapter, &words);
  ZylMaskedDebugPrint(kTraceDetect, "Validating and correcting EEPROM checksum\n");
  (void)quon_validate_nvm_checksum(Hw(adapter));
  return identified;
}

// The parallel identification hands its answer back rather than storing
// it: the record takes it here.
ZYL_STATUS IdentifyParallel(ZYL_ADAPTER *adapter) {
  uint32_t size = 0;
  uint16_t part = 0;
  ZYL_STATUS status = _ZylGetFlashIdAndSize(adapter, &size, &part);
  if (status != kZylSuccess) return status;
  adapter->FlashInfo.FlashId = part;
  adapter->FlashInfo.PartSize = size;
  return kZylSuccess;
}

ZYL_STATUS Identify(ZYL_ADAPTER *adapter) {
  uint64_t id = Id(adapter);
  ZYL_STATUS status = ZylStatusFlashMissing();
  // Tevin's flash is its controller's alone: the module has no flash slots
  // for it and does not drive its pins.
  if (id == kZylCorlaMacSabroB) return status;
  if (IsSerialGeneration(id)) {
    status = _ZylIdentifySerialFlash(adapter);
    if (status != kZylSuccess && id == kZylCorlaMacIvtor) status = IdentifyParallel(adapter);
    if (IsSharedFlashGeneration(id)) status = IdentifySharedFlash(adapter, status);
    if (status == kZylSuccess && id >= kZylCorlaMacYamsiA) (void)_ZylCorlaSetFlashOpcodesInRegisterSet(adapter);
  } else if (IsParallelGeneration(id)) {
    status = IdentifyParallel(adapter);
  }
  return status;
}

}  // namespace

// ------------------------------------------------------------ where the flash is
ZYL_STATUS _ZylCorlaGetFlashBar(ZYL_ADAPTER *adapter, ZYL_DEVICE *device) {
  uint64_t id = Id(adapter);
  ZYL_STATUS status = ZylStatusFlashMissing();
  // The flash BAR from its own register: where it reads 0 there is none,
  // not the next memory BAR of the device record, which skips it. The
  // record's memory entries start one earlier where the register BAR does.
  const ZylDeviceLocation *at = &adapter->Location;
  uint64_t candidate = ZylGetMemoryBarAddress(at, device, kZylCorlaFlashBar);
  const uint32_t skipped = ZylGetRegisterBarAddress(at, device) != 0 ? 0 : 1;
  uint64_t address = 0;
  // Registers reached through configuration space have no BAR address, so
  // neither has the flash inside that BAR: an offset from 0 is host memory.
  const bool registerBar = adapter->RegisterPhysical != 0;
  if (id >= kZylCorlaMacSabroA) {
    uint32_t jedec = Register(adapter, QUON_FLASH_JEDEC_ID);
    if ((jedec & QUON_FLASH_JEDEC_ID_LOW_MASK) == QUON_FLASH_JEDEC_ID_LOW_MASK || jedec >= QUON_FLASH_JEDEC_ID_NONE) {
      adapter->FlashInfo.FlashId = kZylCorlaFlashIdNone;
    } else {
      status = kZylSuccess;
      uint32_t maker = (jedec >> QUON_FLASH_JEDEC_ID_MAKER_SHIFT) & 0xFF;
      uint32_t low = maker == kZylCorlaFlashMakerTopId ? jedec >> QUON_FLASH_JEDEC_ID_TOP_SHIFT
                                                       : (jedec >> QUON_FLASH_JEDEC_ID_DEVICE_SHIFT) & 0xFF;
      adapter->FlashInfo.FlashId = (uint16_t)(maker << 8 | low);
      uint32_t present = Register(adapter, QUON_FLASH_IN_BAR_HIGH);
      if (((present & QUON_FLASH_IN_BAR_SIZE_MASK) != 0 || (present & QUON_FLASH_IN_BAR_PRESENT) != 0) && registerBar)
        address = adapter->RegisterPhysical + QUON_FLASH_IN_BAR_WINDOW;
      else
        status = ZylStatusFlashMissing();
    }
  } else if (id == kZylCorlaMacTobriC || (id >= kZylCorlaMacYamsiA && id <= kZylCorlaMacVfA)) {
    if (ZylGetDeviceBarAddress(device, kThirdEntry - skipped, kZylBarTypeMemory) != 0) address = candidate;
  } else if (id >= kZylCorlaMacYamsiC && id <= kZylCorlaMacYamsiE) {
    uint32_t present = Register(adapter, id == kZylCorlaMacYamsiC ? QUON_FLASH_IN_BAR_LOW : QUON_FLASH_IN_BAR_HIGH);
    if (((present & QUON_FLASH_IN_BAR_SIZE_MASK) != 0 || (present & QUON_FLASH_IN_BAR_PRESENT) != 0) && registerBar)
      address = adapter->RegisterPhysical + QUON_FLASH_IN_BAR_WINDOW;
  } else {
    address = candidate;
  }
  adapter->FlashInfo.Physical = address;
  return address != 0 ? kZylSuccess : status;
}

ZYL_STATUS ZylCorlaMapAndIdFlash(ZYL_ADAPTER *adapter) {
  uint64_t id = Id(adapter);
  ZylFlashInfo &flash = adapter->FlashInfo;
  ZylMaskedDebugPrint(kTraceEntry, "Entering ZylCorlaMapAndIdFlash, MacType: %x\n", (uint32_t)id);
  if (id == kZylCorlaMacYamsiE || (adapter->InitFlags & kZylCorlaFlagFlash) == 0) {
    ClearFlashFields(adapter);
    return ZylStatusFlashMissing();
  }
  if (flash.Mapped != 0) return kZylSuccess;
  bool sabro = id == kZylCorlaMacSabroA;
  uint32_t mode = sabro ? ZylGetFlashAccessMode(adapter) : 0;
  if (sabro && mode != 2 && flash.FlashSize != 0) return kZylSuccess;
  if (sabro && mode == 2) {
    ClearFlashFields(adapter);
    return kZylSuccess;
  }
  if (IsSharedFlashGeneration(id) && !_ZylCorlaIsFlashThroughHardware(adapter)) {
    flash.PartSize = 0;
    flash.FlashId = 0;
    flash.FlashSize = 0;
    return kZylSuccess;
  }
  if (_ZylCorlaIsChipsetLan(id)) return MapGbeRegion(adapter);
  // Once identified, an adapter without a window keeps its answer.
  if (flash.FlashSize != 0) return kZylSuccess;

  ZylMaskedDebugPrint(kTraceDetect, "Flash Address: %08X'%08X\n", (uint32_t)(flash.Physical >> 32),
                      (uint32_t)flash.Physical);
  // Sabro goes on without a window: its flash answers through the
  // software interface or its own pins.
  if (flash.Physical == 0 && !sabro) return ZylStatusFlashMissing();
  uint64_t mapped = 0;
  uint32_t length = 0;
  if (flash.Physical != 0) {
    length = kIdentifyWindow;
    if (ZylMapPhysicalMemory(&mapped, flash.Physical, &length) != kZylSuccess) return ZylStatusMemoryMappingFailed();
    flash.Mapped = mapped;
    flash.FlashSize = length;
  }
  // A failed identification is not the caller's failure: the adapter keeps
  // whatever id and size it left.
  if (sabro && mode == 0) {
    if (_ZylSabroIdentifyFlash(adapter) == kZylSuccess) (void)_ZylCorlaSetFlashOpcodesInRegisterSet(adapter);
  } else {
    (void)Identify(adapter);
  }
  flash.Part.Size = flash.PartSize;
  if (flash.Mapped != 0) {
    ZylMaskedDebugPrint(kTraceDetect, "Flash ID: %04X Size: %08X\n", flash.FlashId, flash.PartSize);
    (void)ZylUnmapPhysicalMemory(flash.Mapped, flash.Physical, length);
  }
  flash.Mapped = 0;

  uint32_t size = flash.PartSize;
  uint32_t allowed = IsSharedFlashGeneration(id) ? size : _ZylCorlaGetFlashSizeFromEeprom(adapter);
  if (allowed < size) {
    ZylMaskedDebugPrint(kTraceDetect, "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                        allowed);
    size = allowed;
  }
  // Even an empty window is kept: it marks the flash as settled, so later
  // calls do not run the identification (and its trial commits) again.
  length = size;
  if (flash.Physical != 0 && ZylMapPhysicalMemory(&mapped, flash.Physical, &length) == kZylSuccess)
    flash.Mapped = mapped;
  flash.FlashSize = size;
  memset(flash.FamilyParameters, 0, sizeof(uint32_t));
  if (sabro) {
    // Everything goes through the software interface from here on.
    (void)_ZylSabroSetFlashFunctions(adapter);
    _ZylCorlaUnmapFlash(adapter);
    flash.FlashSize = flash.PartSize;
  }
  if (id == kZylCorlaMacYamsiC) {
    uint8_t first = 0;
    ZYL_STATUS read = ZylReadFlash8(adapter, 0, &first);
    ZylMaskedDebugPrint(kTraceDetect, "Workaround for first FLASH read: value 0x%02X (0x%08x)\n", first, read);
  }
  return kZylSuccess;
}

void _ZylCorlaUnmapFlash(ZYL_ADAPTER *adapter) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  if (flash.Mapped == 0) return;
  bool chipset = _ZylCorlaIsChipsetLan(adapter->MacType);
  (void)ZylUnmapPhysicalMemory(flash.Mapped, flash.Physical, chipset ? kGbeBlockBytes : flash.FlashSize);
  flash.Mapped = 0;
  if (chipset && adapter->ModuleHardware != nullptr) Hw(adapter)->flash_reg_base = nullptr;
}

// ------------------------------------------------------------ NVM settings
bool _ZylCorlaIsFlashThroughHardware(ZYL_ADAPTER *adapter) {
  return IsSharedFlashGeneration(Id(adapter)) && Hw(adapter)->nvm.type == quon_nvm_flash_hw;
}

bool _ZylCorlaIsEepromValid(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kTraceEntry, "Entering _ZylCorlaIsEepromValid\n");
  if (_ZylCorlaIsFlashThroughHardware(adapter)) return (Register(adapter, QUON_EECD) & QUON_EECD_PRES) != 0;
  ZylMaskedDebugPrint(kZylDebugInit, "Validating EEPROM checksum\n");
  uint16_t expected = 0, stored = 0;
  if (_ZylCorlaCalculateEepromChecksum(adapter, &expected) != kZylSuccess) return false;
  if (ZylReadEeprom16(adapter, QUON_NVM_CHECKSUM_REG, &stored) != kZylSuccess) return false;
  return expected == stored;
}

uint32_t _ZylCorlaGetFlashSizeFromEeprom(ZYL_ADAPTER *adapter) {
  if (!_ZylCorlaIsEepromValid(adapter)) return kNvmUnit;
  uint64_t id = Id(adapter);
  uint16_t word = 0;
  uint32_t n = 0;
  if (id == kZylCorlaMacYamsiD) {
    (void)ZylReadEeprom16(adapter, QUON_NVM_FLASH_SIZE_XERNO, &word);
    n = (word >> QUON_NVM_FLASH_SIZE_XERNO_SHIFT) & QUON_NVM_FLASH_SIZE_XERNO_MASK;
  } else if (id < kZylCorlaMacSabroA) {
    (void)ZylReadEeprom16(adapter, QUON_NVM_INIT_CONTROL2, &word);
    n = id >= kZylCorlaMacTobriA
            ? (word >> QUON_NVM_INIT_CONTROL2_FLASH_SIZE_SHIFT) & QUON_NVM_INIT_CONTROL2_FLASH_SIZE_MASK
            : (word >> QUON_NVM_INIT_CONTROL2_FLASH_SIZE_SHIFT_OLD) & QUON_NVM_INIT_CONTROL2_FLASH_SIZE_MASK_OLD;
  } else {
    (void)ZylReadEeprom16(adapter, QUON_NVM_FLASH_SIZE_SABRO, &word);
    n = word & QUON_NVM_FLASH_SIZE_SABRO_MASK;
    // Settings below 3 mean 32, which the 32-bit shift takes as 0.
    if (n < 3) n = 32;
  }
  uint32_t size = kNvmUnit << (n % 32);
  if (id >= kZylCorlaMacYamsiC) {
    uint16_t full = 0;
    bool whole;
    if (id == kZylCorlaMacYamsiC) {
      (void)ZylReadEeprom16(adapter, QUON_NVM_INIT_CONTROL2, &full);
      whole = (full & QUON_NVM_INIT_CONTROL2_FULL_FLASH_DOVRA) != 0;
    } else {
      (void)ZylReadEeprom16(adapter, QUON_NVM_FLASH_SIZE_XERNO, &full);
      whole = (full & QUON_NVM_FLASH_SIZE_XERNO_FULL) != 0;
    }
    // Without the whole-flash bit the top 128 KB of a larger part is not the NVM's.
    if (!whole && size >= 4 * kNvmUnit) size -= 2 * kNvmUnit;
  }
  return size;
}

ZYL_STATUS _ZylCorlaSetFlashOpcodesInRegisterSet(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kTraceOpcodes, "Entering _ZylCorlaSetFlashOpcodesInRegisterSet - programming FLOP register\n");
  uint64_t id = Id(adapter);
  const ZylFlashPart &part = adapter->FlashInfo.Part;
  uint32_t value = 0;
  if (IsSharedFlashGeneration(id)) {
    value = (uint32_t)((part.Id >> 8) != kZylCorlaFlashMakerTopId) << QUON_FLOP_PART_FLAG_SHIFT |
            (uint32_t)(part.SmallSector == 4096) << QUON_FLOP_4K_SECTORS_SHIFT |
            (uint32_t)part.SmallErase << QUON_FLOP_SECTOR_ERASE_SHIFT | part.ChipErase;
  } else if (id >= kZylCorlaMacYamsiA) {
    value = (uint32_t)part.SmallErase << QUON_FLOP_SECTOR_ERASE_SHIFT | part.ChipErase;
  } else {
    ZylMaskedDebugPrint(kTraceOpcodes, "Wrote 0x%08X to FLOP offset 0x%08X register\n", 0u, QUON_FLOP);
    return kZylSuccess;
  }
  ZylWriteMacRegister32(adapter, QUON_FLOP, value);
  ZylMaskedDebugPrint(kTraceOpcodes, "Wrote 0x%08X to FLOP offset 0x%08X register\n", value, QUON_FLOP);
  return kZylSuccess;
}

namespace {
ZYL_STATUS InstallPart(ZYL_ADAPTER *adapter, uint16_t id, uint32_t size) {
  const ZylFlashPart *part = nullptr;
  (void)_ZylLookupFlashPart(&id, &part);
  return _ZylSetFlashPart(adapter, part, size);
}
}  // namespace

ZYL_STATUS _ZylCorlaGetConfiguredXandroFlashIdAndSize(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kTraceEntry,
                      "Entering _ZylCorlaGetConfiguredXandroFlashIdAndSize - reading and setting flash ID and size "
                      "from the NVM\n");
  uint32_t size = 128u << ((Register(adapter, QUON_EECD) & QUON_EECD_SIZE_MASK) >> QUON_EECD_SIZE_SHIFT);
  // The protected parts by the chip-erase opcode the controller was given
  // (none for the part without one).
  struct Row {
    uint8_t opcode;
    uint16_t id;
  };
  static constexpr Row kByChipErase[] = {
      {kZylSpiChipErase62, 0x1F86},
      {kZylSpiChipErase60, 0xBF86},
      {kZylSpiChipErase, 0x9D86},
      {0, 0x2086},
  };
  uint32_t opcode = Register(adapter, QUON_FLOP) & QUON_FLOP_CHIP_ERASE_MASK;
  uint16_t id = 0;
  for (const Row &row : kByChipErase)
    if (row.opcode == opcode) id = row.id;
  return InstallPart(adapter, id, size);
}

ZYL_STATUS _ZylCorlaIdFlashFromRegisterSet(ZYL_ADAPTER *adapter) {
  // The protected parts by the sector-erase opcode the controller was given.
  struct Row {
    uint8_t opcode;
    uint16_t id;
  };
  static constexpr Row kBySectorErase[] = {
      {kZylSpiSectorErase, 0xBF00},
      {kZylSpiSectorEraseD7, 0x9D00},
      {kZylSpiPageErase, 0x2000},
  };
  uint32_t opcode = (Register(adapter, QUON_FLOP) & QUON_FLOP_SECTOR_ERASE_MASK) >> QUON_FLOP_SECTOR_ERASE_SHIFT;
  for (const Row &row : kBySectorErase)
    if (row.opcode == opcode) return InstallPart(adapter, row.id, kSharedFlashSize);
  return ZylStatusFlashIdUnknown();
}

// ------------------------------------------------------------ bit-banged pins
ZYL_STATUS _ZylCorlaSetupFlashBitBang(ZYL_ADAPTER *adapter) {
  uint64_t id = Id(adapter);
  ZylBitBangSpi lines;
  memset(&lines, 0, sizeof(lines));
  if (id == kZylCorlaMacTirvoA) {
    lines = {QUON_CTRL_EXT, QUON_CTRL_EXT_SDP2_DATA, QUON_CTRL_EXT_SDP3_DATA, QUON_CTRL,
             QUON_CTRL_SWDPIN1, QUON_CTRL_SWDPIN0, QUON_CTRL_SWDPIN0_SHIFT};
  } else {
    uint32_t reg = id == kZylCorlaMacSabroA ? QUON_FLA_SABRO : QUON_FLA;
    lines = {reg, QUON_FLA_SCK, QUON_FLA_CE, reg, QUON_FLA_SI, QUON_FLA_SO, QUON_FLA_SO_SHIFT};
  }
  ZylSetBitBangSpi(adapter, &lines);
  adapter->FlashInfo.BeforeAccess = _ZylCorlaAcquireFlashBitBang;
  adapter->FlashInfo.AfterAccess = _ZylCorlaReleaseFlashBitBang;
  return kZylSuccess;
}

namespace {
void IdlePins(ZYL_ADAPTER *adapter) {
  _ZylSpiSetChipSelect(adapter, 1);
  _ZylSpiSetDataOut(adapter, 0);
  _ZylSpiLowerClock(adapter);
}
uint32_t PinRegister(ZYL_ADAPTER *adapter) { return Id(adapter) == kZylCorlaMacSabroA ? QUON_FLA_SABRO : QUON_FLA; }
}  // namespace

// A missing grant is not reported: the access goes ahead with idle pins.
void _ZylCorlaAcquireFlashBitBang(ZYL_ADAPTER *adapter) {
  if (Id(adapter) == kZylCorlaMacTirvoA) {
    IdlePins(adapter);
    uint32_t control = Register(adapter, QUON_CTRL), pins = Register(adapter, QUON_CTRL_EXT);
    ZylWriteMacRegister32(adapter, QUON_CTRL, (control & ~QUON_CTRL_SWDPIO0) | QUON_CTRL_SWDPIO1);
    ZylWriteMacRegister32(adapter, QUON_CTRL_EXT, pins | QUON_CTRL_EXT_SDP2_DIR | QUON_CTRL_EXT_SDP3_DIR);
    ZylWriteMacRegister32(adapter, QUON_CTRL_EXT, Register(adapter, QUON_CTRL_EXT) | QUON_CTRL_EXT_SDP4_DATA);
    return;
  }
  uint32_t reg = PinRegister(adapter);
  ZylWriteMacRegister32(adapter, reg, Register(adapter, reg) | QUON_FLA_REQ);
  for (uint32_t i = 0; i < kGrantPolls; ++i) {
    uint32_t value = Register(adapter, reg);
    ZylDelayMicroseconds(kGrantPollUs);
    if ((value & QUON_FLA_GNT) != 0) break;
  }
  IdlePins(adapter);
}

void _ZylCorlaReleaseFlashBitBang(ZYL_ADAPTER *adapter) {
  if (Id(adapter) == kZylCorlaMacTirvoA) {
    IdlePins(adapter);
    ZylWriteMacRegister32(adapter, QUON_CTRL_EXT, Register(adapter, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_SDP4_DATA);
    uint32_t control = Register(adapter, QUON_CTRL), pins = Register(adapter, QUON_CTRL_EXT);
    ZylWriteMacRegister32(adapter, QUON_CTRL, control & ~QUON_CTRL_SWDPIO1);
    ZylWriteMacRegister32(adapter, QUON_CTRL_EXT, pins & ~(QUON_CTRL_EXT_SDP2_DIR | QUON_CTRL_EXT_SDP3_DIR));
    return;
  }
  uint32_t reg = PinRegister(adapter);
  ZylWriteMacRegister32(adapter, reg, Register(adapter, reg) & ~QUON_FLA_REQ);
}

// ------------------------------------------------------------ address, size, id, information
ZYL_STATUS _ZylCorlaGetFlashAddress(ZYL_ADAPTER *adapter, uint64_t *mapped, uint64_t *physical) {
  return ZylDetectedFlashAddress(adapter, ZylCorlaMapAndIdFlash, mapped, physical);
}

namespace {

// The size an operation holds: found at its first question, given again
// for every later one until the operation lets it go.
struct FlashSizeHold {
  ZYL_ADAPTER *adapter;
  bool found;
  uint32_t size;
  ZYL_STATUS status;
};
FlashSizeHold gFlashSizeHold;

}  // namespace

void _ZylCorlaHoldFlashSize(ZYL_ADAPTER *adapter) { gFlashSizeHold = {adapter, false, 0, kZylSuccess}; }

void _ZylCorlaReleaseFlashSize(ZYL_ADAPTER *adapter) {
  if (gFlashSizeHold.adapter == adapter) gFlashSizeHold = {};
}

ZYL_STATUS _ZylCorlaGetFlashSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  FlashSizeHold &hold = gFlashSizeHold;
  if (size == nullptr || hold.adapter == nullptr || hold.adapter != adapter)
    return ZylDetectedFlashSize(adapter, ZylCorlaMapAndIdFlash, size);
  if (!hold.found) {
    hold.status = ZylDetectedFlashSize(adapter, ZylCorlaMapAndIdFlash, &hold.size);
    hold.found = true;
  }
  *size = hold.size;
  return hold.status;
}

ZYL_STATUS _ZylCorlaGetFlashId(ZYL_ADAPTER *adapter, uint16_t *id) {
  return ZylDetectedFlashId(adapter, ZylCorlaMapAndIdFlash, id);
}

ZYL_STATUS _ZylCorlaGetFlashInfo(ZYL_ADAPTER *adapter, ZylFlashInfo *info) {
  return ZylDetectedFlashInfo(adapter, ZylCorlaMapAndIdFlash, info);
}
