// The 10-gigabit adapter's NVM flash: the bit-banged pins of FLA and their
// request/grant, detection and identification of the part (through the
// pins, or on cundo through the flash software interface), the size the
// NVM settings allow, write enable, whole-flash erase, the access mode and
// the flash slots of the adapter record.
#include <stdio.h>
#include <string.h>

#include "adapters/tengig/zorb_flash.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/zylflash_detect.h"
#include "src/zylflash_ops.h"

namespace {

// EEPROM/flash control: the flash write-enable field and the NVM bit.
// FLA: bit-bang pins, request and grant, cundo's interface bit and size,
// busy and whole-flash erase.
constexpr uint32_t kNvmCundoCut = 0x40000;
// AllowedSize takes this off when the whole-flash bit of the register is clear: two units of 64 KB
// here, four for cundo.
constexpr uint32_t kNvmHamliCut = 0x20000;
// The size fields are shift counts on this unit, not multiples of it: a field of 3 means 0x10000
// << 3 = 0x80000 bytes.
constexpr uint32_t kNvmUnit = 0x10000;  // 64 KB

// Bytes mapped for the identification alone, before the size of the part is known; the real window
// replaces it afterwards.
constexpr uint32_t kIdentifyWindow = 0x5555;
// With the delay below this bounds the wait for the grant: 10000 polls of 100 microseconds make
// one second.
constexpr uint32_t kGrantPolls = 10000;
constexpr uint32_t kGrantPollUs = 100;
constexpr uint16_t kNoFlashId = 0xFFFF;
// Looked up in the part table like a real id; _ZylCundoIdentifyFlash takes its entry when the
// table gives it no size.
constexpr uint16_t kProtectedFlashId = 0xFAFA;

constexpr uint32_t kTraceDetect = kZylDebugFlash | kZylDebugInit;
constexpr uint32_t kTraceVersion = kZylDebugPhyType | kZylDebugEeprom;
constexpr uint32_t kTraceVersionFlash = kZylDebugPhyType | kZylDebugFlash;

// The status of the read is dropped; value starts at 0, so the result is defined even if the read
// stores nothing.
uint32_t Register(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, offset, &value);
  return value;
}

// A lower bound, not an equality: every MacType numbered above cundo takes the cundo paths too.
bool IsCundo(ZYL_ADAPTER *adapter) { return adapter->MacType >= kZylZorbMacCundo; }

// Physical and Mapped stay as they are. The zero FlashSize matters: _ZylZorbDetectFlash takes a
// nonzero one on cundo as a sign that detection is done.
void ClearFlashFields(ZYL_ADAPTER *adapter) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  flash.PartSize = 0;
  flash.FlashSize = 0;
  flash.FlashId = kNoFlashId;
  memset(flash.FamilyParameters, 0, sizeof(uint32_t));
  flash.Part.Id = kNoFlashId;
}

// The size in bytes the NVM settings allow.
uint32_t AllowedSize(ZYL_ADAPTER *adapter) {
  // On this generation the size field sits in an EEPROM section, not in a register. The checksum
  // is tested before the pointer to that section is followed, and a failure at any of the three
  // steps falls back to the smallest size, 64 KB.
  if (adapter->MacType == kZylZorbMacGorsi) {
    zorb_hw *hw = ZylZorbHw(adapter);
    uint16_t section = 0, word = 0;
    if (zorb_validate_eeprom_checksum(hw, nullptr) != ZORB_SUCCESS ||
        zorb_read_eeprom(hw, ZORB_EEPROM_PCIE_GENERAL_PTR, &section) != ZORB_SUCCESS ||
        zorb_read_eeprom(hw, (uint16_t)(section + ZORB_EEPROM_PCIE_FLASH_SIZE_GORSI), &word) != ZORB_SUCCESS)
      return kNvmUnit;
    return kNvmUnit << ((word >> ZORB_EEPROM_PCIE_FLASH_SIZE_SHIFT_GORSI) & ZORB_FLA_SIZE_MASK);
  }
  if (IsCundo(adapter)) {
    uint32_t value = Register(adapter, ZORB_FLA_CUNDO);
    // A field of 4 gives 0x100000 bytes, less the cut 0xC0000. A field of 2 gives 0x40000, which
    // is no more than the cut, so nothing is left.
    uint32_t allowed = kNvmUnit << ((value >> ZORB_FLA_CUNDO_SIZE_SHIFT) & ZORB_FLA_SIZE_MASK);
    // An allowance below the cut leaves nothing usable rather than wrapping.
    if ((value & ZORB_FLA_CUNDO_WHOLE) == 0) allowed = allowed > kNvmCundoCut ? allowed - kNvmCundoCut : 0;
    return allowed;
  }
  uint32_t value = Register(adapter, ZORB_FLA_HAMLI);
  uint32_t allowed = kNvmUnit << ((value >> ZORB_FLA_HAMLI_SIZE_SHIFT) & ZORB_FLA_SIZE_MASK);
  // The cut applies only to an allowance larger than itself: a field of 3 gives 0x80000 and then
  // 0x60000, while a field of 1 gives 0x20000 and stays there.
  if ((value & ZORB_FLA_HAMLI_WHOLE) == 0 && allowed > kNvmHamliCut) allowed -= kNvmHamliCut;
  return allowed;
}

// The generation is tested first, so the older ones are never asked for an access mode and always
// use the pins.
bool SoftwareInterfaceOnly(ZYL_ADAPTER *adapter) {
  return IsCundo(adapter) && _ZylZorbGetFlashAccessMode(adapter) == kZylZorbFlashThroughInterface;
}

// The flash window for length bytes, where the flash has an address.
bool MapFlash(ZylFlashInfo &flash, uint32_t *length) {
  // No address is a success, not a failure: Mapped and length keep their values, and cundo's
  // interface path goes on without a window.
  if (flash.Physical == 0) return true;
  uint64_t mapped = 0;
  if (ZylMapPhysicalMemory(&mapped, flash.Physical, length) != kZylSuccess) return false;
  // Stored only after the mapping worked, so a failure leaves the old value in place.
  flash.Mapped = mapped;
  return true;
}

// The length has to be the one the window was mapped with. Mapped goes back to 0, which makes a
// second call harmless and lets _ZylZorbDetectFlash run again.
void UnmapFlash(ZylFlashInfo &flash, uint32_t length) {
  if (flash.Mapped != 0) (void)ZylUnmapPhysicalMemory(flash.Mapped, flash.Physical, length);
  flash.Mapped = 0;
}

}  // namespace

// The NVM size register gives cundo a flash.
bool _ZylCundoFlashPresent(ZYL_ADAPTER *adapter) {
  return (ZylGetMacRegister32(adapter, ZORB_FLA_CUNDO) & ZORB_FLA_CUNDO_PRESENT) != 0;
}

// ------------------------------------------------------------ set-up
ZYL_STATUS _ZylZorbSetupFlashBitBang(ZYL_ADAPTER *adapter) {
  // All four SPI lines are bits of the one FLA register, so it serves as both control and data
  // register. Fields not named here stay zero through the memset.
  ZylBitBangSpi lines;
  memset(&lines, 0, sizeof(lines));
  lines.ControlRegister = ZORB_FLA;
  lines.ClockMask = ZORB_FLA_SCK;
  lines.ChipSelectMask = ZORB_FLA_CE;
  lines.DataRegister = ZORB_FLA;
  lines.DataOutMask = ZORB_FLA_SI;
  lines.DataInMask = ZORB_FLA_SO;
  lines.DataInShift = ZORB_FLA_SO_SHIFT;
  ZylSetBitBangSpi(adapter, &lines);
  // The hooks belong together: the first raises the request bit in FLA and the second drops it, so
  // whoever calls one must call the other.
  adapter->FlashInfo.BeforeAccess = _ZylZorbAcquireFlashBitBang;
  adapter->FlashInfo.AfterAccess = _ZylZorbReleaseFlashBitBang;
  return kZylSuccess;
}

ZYL_STATUS _ZylZorbSetupFlswRegisters(ZYL_ADAPTER *adapter) {
  // The array holds register offsets, not register contents. Generations before cundo get zeros in
  // the three places.
  uint32_t *registers = adapter->FlashInfo.SoftwareSequencing;
  registers[kZylFlswControlIndex] = 0;
  registers[kZylFlswDataIndex] = 0;
  registers[kZylFlswCountIndex] = 0;
  if (IsCundo(adapter)) {
    registers[kZylFlswControlIndex] = ZORB_FLSWCTL;
    registers[kZylFlswDataIndex] = ZORB_FLSWDATA;
    registers[kZylFlswCountIndex] = ZORB_FLSWCNT;
  }
  return kZylSuccess;
}

// A missing grant is not reported: the access goes ahead with idle pins.
void _ZylZorbAcquireFlashBitBang(ZYL_ADAPTER *adapter) {
  // The other bits of FLA are read and written back, since the pins and the request share the
  // register.
  ZylWriteMacRegister32(adapter, ZORB_FLA, Register(adapter, ZORB_FLA) | ZORB_FLA_REQ);
  // The register is read before the delay, so even a grant seen on the first poll costs 100
  // microseconds.
  for (uint32_t i = 0; i < kGrantPolls; ++i) {
    uint32_t value = Register(adapter, ZORB_FLA);
    ZylDelayMicroseconds(kGrantPollUs);
    if ((value & ZORB_FLA_GNT) != 0) break;
  }
  // Done after the request and the wait, so that each access starts from the same pin levels
  // whatever the last one left behind.
  _ZylSpiSetChipSelect(adapter, 1);
  _ZylSpiSetDataOut(adapter, 0);
  _ZylSpiLowerClock(adapter);
}

void _ZylZorbReleaseFlashBitBang(ZYL_ADAPTER *adapter) {
  ZylWriteMacRegister32(adapter, ZORB_FLA, Register(adapter, ZORB_FLA) & ~ZORB_FLA_REQ);
}

ZYL_STATUS _ZylZorbSetFlashOpcodes(ZYL_ADAPTER *adapter) {
  const ZylFlashPart &part = adapter->FlashInfo.Part;
  // The sector opcode follows the generation: the small erase from bolsk on, the large one before
  // it.
  uint8_t sector = adapter->MacType >= kZylZorbMacBolsk ? part.SmallErase : part.LargeErase;
  // The chip erase opcode goes in bits 15:8 and the sector erase opcode in 7:0; 0xC7 and 0x20, for
  // example, make 0xC720. The register is written only when it differs.
  uint32_t value = (uint32_t)part.ChipErase << 8 | sector;
  if (Register(adapter, ZORB_FLOP) != value) {
    ZylWriteMacRegister32(adapter, ZORB_FLOP, value);
    ZylMaskedDebugPrint(kZylZorbTraceFlash, "Wrote %X to FLOP register\n", value);
  }
  return kZylSuccess;
}

// The pins are not used here. The id already in FlashInfo picks a table entry, which the protected
// entry replaces if that one exists with size 0. The result is always success, so the failure
// branch of _ZylZorbDetectFlash is reached through the serial identification alone.
ZYL_STATUS _ZylCundoIdentifyFlash(ZYL_ADAPTER *adapter) {
  uint16_t id = adapter->FlashInfo.FlashId;
  const ZylFlashPart *part = nullptr;
  (void)_ZylLookupFlashPart(&id, &part);
  uint16_t protectedId = kProtectedFlashId;
  const ZylFlashPart *protectedPart = nullptr;
  uint32_t size = part->Size;
  if (_ZylLookupFlashPart(&protectedId, &protectedPart) && protectedPart->Size == 0) {
    part = protectedPart;
    adapter->FlashInfo.FlashId = kProtectedFlashId;
    uint32_t fla = Register(adapter, ZORB_FLA);
    // The high size field wins, and the low one counts only when the high one is 0. A field of 5
    // gives 0x10000 << 5 = 0x200000 bytes; with both at 0 the size is 64 KB.
    uint32_t n = (fla >> ZORB_FLA_SIZE_HIGH_SHIFT) & ZORB_FLA_SIZE_MASK;
    if (n == 0) n = (fla >> ZORB_FLA_SIZE_LOW_SHIFT) & ZORB_FLA_SIZE_MASK;
    size = kNvmUnit << n;
  }
  (void)_ZylSetFlashPart(adapter, part, size);
  return kZylSuccess;
}

// Works in two rounds: a small window to identify the part, then a window of the usable size, the
// smaller of the part's size and the NVM allowance. On the direct path the second window stays
// mapped; on the interface path nothing does. The getters further down all pass this function to
// their helpers.
ZYL_STATUS _ZylZorbDetectFlash(ZYL_ADAPTER *adapter) {
  ZylFlashInfo &flash = adapter->FlashInfo;
  if ((adapter->InitFlags & kZylZorbInitFlashAccess) == 0) {
    ClearFlashFields(adapter);
    return ZylStatusFlashMissing();
  }
  // A live window means an earlier call went through to the end, so repeated calls cost nothing.
  if (flash.Mapped != 0) return kZylSuccess;
  // The interface path leaves no window behind, so there the nonzero FlashSize is what marks a
  // finished detection.
  if (IsCundo(adapter) && ZylGetFlashAccessMode(adapter) != kZylZorbFlashNone && flash.FlashSize != 0)
    return kZylSuccess;
  ZylMaskedDebugPrint(kTraceDetect, "Flash Address: %08X'%08X\n", (uint32_t)(flash.Physical >> 32),
                      (uint32_t)flash.Physical);
  // Without the register window the flash has no address; the software
  // interface reaches it all the same, and then nothing is mapped.
  if (flash.Physical == 0 && !(SoftwareInterfaceOnly(adapter) && _ZylCundoFlashPresent(adapter)))
    return ZylStatusFlashMissing();

  uint32_t length = kIdentifyWindow;
  if (!MapFlash(flash, &length)) return ZylStatusMemoryMappingFailed();
  // FlashSize holds the length of the small window for now; the unmapping below reads it back from
  // here.
  flash.FlashSize = length;
  // Asked once and kept, so that identification and the final set-up follow the same path.
  bool throughInterface = SoftwareInterfaceOnly(adapter);
  ZYL_STATUS status = throughInterface ? _ZylCundoIdentifyFlash(adapter) : _ZylIdentifySerialFlash(adapter);
  ZylMaskedDebugPrint(kTraceDetect, "Flash ID: %04X Size: %08X\n", flash.FlashId, flash.PartSize);
  // Must follow the identification, which fills in the Part whose erase opcodes are written.
  if (status == kZylSuccess) (void)_ZylZorbSetFlashOpcodes(adapter);
  // FlashInfo has room for one window, so the small one has to go before the large one is mapped
  // over its address.
  UnmapFlash(flash, flash.FlashSize);
  // Nothing answered: no size to map, and no window to hand out.
  if (status != kZylSuccess) {
    // ClearFlashFields sets the id to 0xFFFF, so the id found is put aside and restored; the
    // caller can then still see which part answered.
    uint16_t answered = flash.FlashId;
    ClearFlashFields(adapter);
    flash.FlashId = answered;
    return status;
  }

  uint32_t physicalSize = flash.PartSize;
  uint32_t size = physicalSize;
  uint32_t allowed = AllowedSize(adapter);
  // A part of 0x200000 bytes with an allowance of 0xC0000 is used as 0xC0000 bytes.
  if (allowed < size) {
    ZylMaskedDebugPrint(kTraceDetect, "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                        allowed);
    size = allowed;
  }
  length = size;
  if (!MapFlash(flash, &length)) return ZylStatusMemoryMappingFailed();
  flash.FlashSize = size;
  memset(flash.FamilyParameters, 0, sizeof(uint32_t));
  if (throughInterface) {
    (void)_ZylCundoSetupFlswFlashFunctions(adapter);
    // The interface needs no window. FlashSize then takes the size of the whole part rather than
    // the allowance, and being nonzero it ends the next detection early.
    UnmapFlash(flash, size);
    flash.FlashSize = physicalSize;
  }
  return kZylSuccess;
}

// ------------------------------------------------------------ access mode and slot sets
namespace {
// The layer's image read takes its buffer, length and progress untyped.
ZYL_STATUS FlswReadImageSlot(ZYL_ADAPTER *adapter, void *buffer, void *length, void *progress) {
  // Neither cast is checked: the caller has to pass a real uint32_t pointer and a real
  // ZylProgressCallback.
  return _ZylFlswReadFlashImage(adapter, buffer, static_cast<uint32_t *>(length),
                                reinterpret_cast<ZylProgressCallback>(progress));
}
}  // namespace

uint32_t _ZylZorbGetFlashAccessMode(ZYL_ADAPTER *adapter) {
  // Presence comes first, so the interface bit of FLA counts only when there is a flash at all.
  if ((Register(adapter, ZORB_EEC) & ZORB_EEC_PRES) == 0) return kZylZorbFlashNone;
  if ((Register(adapter, ZORB_FLA) & ZORB_FLA_FLSW) == 0) return kZylZorbFlashDirect;
  return kZylZorbFlashThroughInterface;
}

ZYL_STATUS _ZylCundoSetupFlswFlashFunctions(ZYL_ADAPTER *adapter) {
  // Without the interface the mapped-access slots stay as they are, and that counts as success.
  if (!IsCundo(adapter) || _ZylZorbGetFlashAccessMode(adapter) != kZylZorbFlashThroughInterface) return kZylSuccess;
  ZylAdapterFunctionTable *t = &adapter->Operations;
  // These replace slots that _ZylZorbSetFlashSlots filled, so calling that function again
  // afterwards would bring the mapped versions back. The slots for address, size, id and
  // whole-flash erase are not touched.
  t->ReadFlash32 = _ZylFlswReadFlash32;
  t->ReadFlash16 = _ZylFlswReadFlash16;
  t->ReadFlash8 = _ZylFlswReadFlash8;
  t->WriteFlash32 = _ZylFlswWriteFlash32;
  t->WriteFlash16 = _ZylFlswWriteFlash16;
  t->WriteFlash8 = _ZylFlswWriteFlash8;
  t->EnableFlashWrites = _ZylFlswEnableFlashWrites;
  t->DisableFlashWrites = _ZylFlswDisableFlashWrites;
  t->EraseFlashSector = ZylFlswEraseFlashRegion;
  t->ReadFlashImage = FlswReadImageSlot;
  t->WriteFlashRegion = _ZylFlswWriteFlashRegion;
  t->VerifyFlash = _ZylGenericVerifyFlash;
  _ZylCundoSetFlashModuleSlots(adapter);
  return kZylSuccess;
}

// ------------------------------------------------------------ write enable and erase
ZYL_STATUS _ZylZorbEnableFlashWrites(ZYL_ADAPTER *adapter) {
  // The write-enable field is cleared before the new value goes in, because OR alone would mix it
  // with the old one. The rest of EEC is kept.
  ZylWriteMacRegister32(adapter, ZORB_EEC, (Register(adapter, ZORB_EEC) & ~ZORB_EEC_FWE_MASK) | ZORB_EEC_FWE_EN);
  return kZylSuccess;
}

ZYL_STATUS _ZylZorbDisableFlashWrites(ZYL_ADAPTER *adapter) {
  ZylWriteMacRegister32(adapter, ZORB_EEC, (Register(adapter, ZORB_EEC) & ~ZORB_EEC_FWE_MASK) | ZORB_EEC_FWE_DIS);
  return kZylSuccess;
}

ZYL_STATUS _ZylZorbEraseFlashImage(ZYL_ADAPTER *adapter) {
  return ZylEraseFlashThroughFla(adapter, ZORB_EEC, ZORB_FLA, kZylZorbTraceFlash);
}

// ------------------------------------------------------------ address, size, id, information
ZYL_STATUS _ZylZorbGetFlashAddress(ZYL_ADAPTER *adapter, uint64_t *mapped, uint64_t *physical) {
  return ZylDetectedFlashAddress(adapter, _ZylZorbDetectFlash, mapped, physical);
}

ZYL_STATUS _ZylZorbGetFlashSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  return ZylDetectedFlashSize(adapter, _ZylZorbDetectFlash, size);
}

ZYL_STATUS _ZylZorbGetFlashId(ZYL_ADAPTER *adapter, uint16_t *id) {
  return ZylDetectedFlashId(adapter, _ZylZorbDetectFlash, id);
}

ZYL_STATUS _ZylZorbGetFlashInfo(ZYL_ADAPTER *adapter, ZylFlashInfo *info) {
  return ZylDetectedFlashInfo(adapter, _ZylZorbDetectFlash, info);
}

// ------------------------------------------------------------ firmware version
ZYL_STATUS _ZylCundoGetFirmwareVersion(ZYL_ADAPTER *adapter, void *text) {
  // The buffer must hold kZylFirmwareVersionBytes; no size is passed in, and snprintf is given
  // that constant.
  if (text == nullptr) return kZylInvalidParameter;
  if (ZylGetFlashAccessMode(adapter) == kZylZorbFlashNone) {
    ZylMaskedDebugPrint(kTraceVersion, "Flash not present");
    return ZylStatusFlashMissing();
  }
  uint32_t offset = 0;
  ZYL_STATUS status = _ZylCundoGetModuleOffset(adapter, kZylModuleFirmware, &offset);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kTraceVersion, "Error reading EEPROM");
    return status;
  }
  uint16_t word = 0;
  // The version word sits at a fixed distance from the start of the firmware module, which is
  // found through its Shadow RAM pointer.
  status = ZylReadFlash16(adapter, offset + ZORB_FLASH_FW_VERSION_CUNDO, &word);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kTraceVersionFlash, "Error reading FLASH");
    return status;
  }
  // High byte, then low byte, both in decimal: a word of 0x0512 reads "REV:5.18".
  snprintf(static_cast<char *>(text), kZylFirmwareVersionBytes, "REV:%d.%d", word >> 8, (uint8_t)word);
  return kZylSuccess;
}

// ------------------------------------------------------------ slots
void _ZylZorbSetFlashSlots(ZYL_ADAPTER *adapter) {
  // Fills in the common set first and lets the generations override it. On cundo these are the
  // direct-access slots; the interface versions come in when _ZylZorbDetectFlash finds that mode.
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->GetFlashAddress = _ZylZorbGetFlashAddress;
  t->GetFlashSize = _ZylZorbGetFlashSize;
  t->GetFlashId = _ZylZorbGetFlashId;
  t->GetFlashName = nullptr;
  t->GetFlashInfo = _ZylZorbGetFlashInfo;
  t->ReadFlash32 = _ZylReadMappedFlash32;
  t->ReadFlash16 = _ZylReadMappedFlash16;
  t->ReadFlash8 = _ZylReadMappedFlash8;
  t->EnableFlashWrites = _ZylZorbEnableFlashWrites;
  t->DisableFlashWrites = _ZylZorbDisableFlashWrites;
  t->WriteFlash32 = _ZylWriteMappedFlash32;
  t->WriteFlash16 = _ZylWriteMappedFlash16;
  t->WriteFlash8 = _ZylWriteMappedFlash8;
  t->EraseFlashImage = _ZylSerialFlashEraseChip;
  t->EraseFlashSector = _ZylGenericEraseFlashSector;
  t->WriteFlashImage = _ZylGenericWriteFlashImage;
  t->WriteFlashRegion = _ZylGenericWriteFlashRegion;
  t->VerifyFlash = _ZylGenericVerifyFlash;
  t->WriteSharedFlashImage = nullptr;
  t->GetModuleFromComboImage = nullptr;
  // Has to come after the common set, which would otherwise overwrite its image slots with the
  // generic writer and null pointers.
  if (adapter->MacType == kZylZorbMacBolsk) _ZylBolskSetFlashModuleSlots(adapter);
  if (IsCundo(adapter)) {
    t->GetFlashAccessMode = _ZylZorbGetFlashAccessMode;
    t->EraseFlashImage = _ZylZorbEraseFlashImage;
    t->GetModuleFromComboImage = _ZylCundoGetModuleFromComboImage;
    t->WriteSharedFlashImage = _ZylGenericWriteFlashImageShared;
    t->GetFirmwareVersion = _ZylCundoGetFirmwareVersion;
  }
}
