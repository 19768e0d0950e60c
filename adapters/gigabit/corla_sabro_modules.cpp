// The sabro controller's flash modules. Its NVM keeps two 4 KB Shadow RAM
// banks at the flash's start; pointer words of the Shadow RAM locate the
// firmware and the free provisioning area (both as large as word 0x41
// says), and the option ROM fills the room between the banks and the lower
// of the two. A new firmware goes into the free area and the controller
// authenticates it; the free area then moves.
#include <string.h>

#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_sabro.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/zylchecksum.h"
#include "src/zylflash.h"

namespace {

constexpr const char *kFile = "adapters/gigabit/corla_sabro_modules";
constexpr uint32_t kTraceSharedEeprom = kZylDebugFlash | kZylDebugEeprom;
constexpr uint32_t kBankSize = 4096;
constexpr uint32_t kBanksEnd = 2 * kBankSize;  // the option ROM's place, behind both banks
constexpr uint32_t kLargeFlash = 1024 * 1024;  // an option ROM needs more flash than this
constexpr uint32_t kSectorShift = QUON_NVM_MODULE_SECTOR_SHIFT;
// The shift binds tighter than the OR, so this is the sector number of offset 0x2000 with the
// sector flag added. An image with this firmware pointer leaves no room between the banks and the
// firmware, and so carries no option ROM.
constexpr uint16_t kFirmwareRightBehindBanks = (uint16_t)(QUON_NVM_MODULE_PTR_IN_SECTORS | kBanksEnd >> kSectorShift);
// Words are stored low byte first, so the high byte of word w lies at 2 * w + 1; for word 0x12
// that is byte 0x25.
constexpr uint32_t kBankSignatureByte = 2 * QUON_NVM_EEPROM_SIZE + 1;  // high byte of word 0x12
constexpr uint32_t kMdnsSizeWord = 0x29;                               // inside the firmware module

ZYL_STATUS Status(uint32_t code) { return ZylFlashModuleStatus(code); }
ZYL_STATUS Protected() { return ZylStatus(kZylWordFlashRegionProtected); }
// Used for pointer words and size words alike: neither an offset nor a length can be taken from
// these two values.
bool Corrupt(uint16_t word) { return word == 0 || word == kZylModulePointerEmpty; }
// The bits below a sector are dropped, so the offset must lie on a sector boundary or the pointer
// names an earlier place. The flag marks the value as counted in sectors.
uint16_t SectorPointer(uint32_t offset) {
  return (uint16_t)((offset >> kSectorShift) | QUON_NVM_MODULE_PTR_IN_SECTORS);
}

// A flash of exactly 1 MB does not count as large, and neither does one whose size cannot be read.
bool LargeFlash(ZYL_ADAPTER *adapter) {
  uint32_t size = 0;
  return ZylGetFlashSize(adapter, &size) == kZylSuccess && size > kLargeFlash;
}

// The option ROM runs up to the lower of the firmware and the free area;
// an area placed inside the banks leaves it no room at all.
ZYL_STATUS OptionRomSize(uint16_t firmware, uint16_t freeArea, uint32_t *size) {
  // Both words are checked before either is decoded, because a blank one would otherwise decode to
  // an offset that looks real and gives a wrong size.
  if (Corrupt(firmware)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Could not read correct FW pointer!\n");
    return Status(kZylCodeShadowRamPointers);
  }
  if (Corrupt(freeArea)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Could not read correct Free Area pointer!\n");
    return Status(kZylCodeShadowRamPointers);
  }
  uint32_t low = ZylDecodeModulePointer(firmware);
  uint32_t area = ZylDecodeModulePointer(freeArea);
  if (area < low) low = area;
  // With the firmware at 0x40000 and the free area at 0x80000, the option ROM gets 0x40000 -
  // 0x2000 = 0x3E000 bytes. An area starting exactly at 0x2000 gives size 0 and is no error; a
  // lower one would make the subtraction wrap.
  if (low < kBanksEnd) return Status(kZylCodeShadowRamPointers);
  *size = low - kBanksEnd;
  return kZylSuccess;
}

// Serves as the postpone test of the firmware write: true while the done bit is clear, which puts
// the update off rather than failing it.
bool ControllerBusyDumping(ZYL_ADAPTER *adapter) {
  uint32_t eecd = 0;
  ZylReadMacRegister32(adapter, QUON_EECD, &eecd);
  if ((eecd & QUON_EECD_FLUDONE_SABRO) == 0) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Previous EEPROM dump not succeeded.\n");
    return true;
  }
  ZylMaskedDebugPrint(kZylDebugFlash, "Previous EEPROM dump succeeded.\n");
  return false;
}

// Where a new firmware of length bytes goes: the lower of the image's two
// areas, or behind the running firmware when that would overlap it; there
// the flash must hold it (and the mDNS area the firmware says it needs).
ZYL_STATUS FirmwareTarget(ZYL_ADAPTER *adapter, const uint8_t *image, uint32_t imageLength, const uint8_t *module,
                          uint32_t length, uint32_t running, uint32_t *low, uint32_t *target) {
  // The two results differ only when the write had to move away from the running firmware. The
  // caller compares them afterwards to decide where the next free area lies, so low must be
  // reported as well as target.
  uint32_t firmware = 0, freeArea = 0;
  if (_ZylSabroGetModuleOffsetInImage(adapter, kZylModuleFirmware, image, imageLength, &firmware) != kZylSuccess ||
      _ZylSabroGetModuleOffsetInImage(adapter, kZylModuleFreeArea, image, imageLength, &freeArea) != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Could not get flash module offset from buffer.\n");
    return Status(kZylCodeFlashImageBad);
  }
  *low = firmware < freeArea ? firmware : freeArea;
  // Inside the banks is no place for a firmware, whatever the image says.
  if (*low < kBanksEnd) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Could not get flash module offset from buffer.\n");
    return Status(kZylCodeFlashImageBad);
  }
  uint32_t size = 0, flashSize = 0;
  // This is the size of the firmware on the device, which may differ from the length of the new
  // one; the overlap test needs both.
  ZYL_STATUS status = _ZylSabroGetFlashModuleSize(adapter, kZylModuleFirmware, &size);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Could not get flash module size.\n");
    return status;
  }
  // Any overlap with the running firmware counts, not only its start.
  bool overlaps = (uint64_t)*low < (uint64_t)running + size && running < (uint64_t)*low + length;
  // Touching areas do not overlap. A new firmware of 0x40000 bytes at 0x40000 ends at 0x80000, so
  // with the running one at 0x80000 it goes to the low area. With the running one at 0x40000 it
  // has to move.
  if (!overlaps) {
    *target = *low;
    return kZylSuccess;
  }
  // The later of two ends is taken: that of the running firmware and that of the low area, which
  // becomes the free area afterwards. With low and running both at 0x40000 and both lengths
  // 0x40000, each end is 0x80000, and that is the target.
  uint64_t at = (uint64_t)running + size;
  if ((uint64_t)*low + length > at) at = (uint64_t)*low + length;
  status = ZylGetFlashSize(adapter, &flashSize);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Could not get correct flash size\n");
    return status;
  }
  // Summed in 64 bits, so that a large offset and length cannot wrap and pass the size check
  // below.
  uint64_t needed = at + length;
  uint16_t mdns = 0;
  // The word is read from the new firmware itself. A missing or blank one is only logged; the
  // check then goes on without room for that area.
  if (ZylImageWord(module, length, kMdnsSizeWord, &mdns) && !Corrupt(mdns))
    needed += mdns;
  else
    ZylMaskedDebugPrint(kZylDebugFlash, "mDNS size is incorrect\n");
  if (needed > flashSize) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Flash device too small\n");
    return Status(kZylCodeFlashTooSmall);
  }
  *target = (uint32_t)at;
  return kZylSuccess;
}

// The buffer to write: the image's module alone, or merged at an offset
// into the device's module. The merged write must stay inside the module:
// whatever lies behind it belongs to the next one.
ZYL_STATUS ModuleBuffer(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, const uint8_t *data,
                        uint32_t length, uint8_t **buffer, uint32_t *bufferLength) {
  // On success the buffer passes to the caller, who must free it. At offset 0 it is exactly as
  // long as the image's module; at any other offset it has the size of the device's whole module.
  uint32_t size = length;
  if (offset > 0) {
    ZYL_STATUS status = _ZylSabroGetFlashModuleSize(adapter, module, &size);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error reading module size.\n");
      return status;
    }
    if (offset >= length) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error: Requested Offset is bigger than BufferSize.\n");
      return kZylInvalidParameter;
    }
    if ((uint64_t)offset + length > size) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error: Requested Offset+BufferSize overlaps module size.\n");
      return kZylInvalidParameter;
    }
  }
  *bufferLength = size;
  if (offset > 0) return ZylMergeIntoDeviceModule(adapter, module, size, offset, data, length, buffer);
  uint8_t *copy = static_cast<uint8_t *>(ZylAllocateMemory(size, kFile, __LINE__));
  if (copy == nullptr) return Status(kZylCodeAllocationFailed);
  memcpy(copy, data, length);
  *buffer = copy;
  return kZylSuccess;
}

// The failure text is printed through %s, so it is not read as a format. The word index is 8 bits
// wide, as the pointer word lookup gives it.
ZYL_STATUS WriteWord(ZYL_ADAPTER *adapter, uint8_t word, uint16_t value, const char *failure) {
  ZYL_STATUS status = ZylWriteEeprom16(adapter, word, value);
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, "%s", failure);
  return status;
}

// Runs in a fixed order: find the module in the image, build the buffer, choose the place, write,
// then move the free area. For firmware the free area pointer is written twice, before the write
// to name the target and after it to name the area that is free next.
ZYL_STATUS UpdateModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, const void *image,
                        uint32_t imageLength) {
  void *located = nullptr;
  uint32_t length = 0;
  ZYL_STATUS status = _ZylSabroGetModuleFromComboImage(adapter, module, image, imageLength, &located, &length);
  // A module that the image does not carry is skipped with success, so an image without an option
  // ROM can still update the firmware.
  if (status == Status(kZylCodeFlashRegionEmpty)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Warning: Empty module pointer %x\n", module);
    return kZylSuccess;
  }
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error: Problem getting module %x from combo image\n", module);
    return status;
  }
  const uint8_t *data = static_cast<const uint8_t *>(located);
  uint8_t *buffer = nullptr;
  uint32_t bufferLength = 0;
  status = ModuleBuffer(adapter, module, offset, data, length, &buffer, &bufferLength);
  // From here on nothing returns early: later steps are guarded by status, so that control reaches
  // the one place where the buffer is freed.
  if (status != kZylSuccess) return status;
  uint32_t at = 0, low = 0;
  uint16_t oldFreeArea = 0;
  bool oldFreeAreaKnown = false;
  // For modules other than the firmware this device offset is where the data goes; for the
  // firmware it is where the running one lies, and the target replaces it below.
  status = _ZylSabroGetModuleOffset(adapter, module, &at);
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, "Could not get flash module offset.\n");
  bool firmware = module == kZylModuleFirmware;
  if (status == kZylSuccess && firmware) {
    uint32_t running = at;
    status = FirmwareTarget(adapter, static_cast<const uint8_t *>(image), imageLength, data, bufferLength, running,
                            &low, &at);
    // Kept only to put back should the write be put off; its failure is no
    // reason to stop the update.
    if (status == kZylSuccess)
      oldFreeAreaKnown = ZylReadEeprom16(adapter, QUON_NVM_FREE_AREA_PTR_SABRO, &oldFreeArea) == kZylSuccess;
    // Must come before the write: the pointer has to name the place where the new firmware is
    // about to go.
    if (status == kZylSuccess)
      status = WriteWord(adapter, QUON_NVM_FREE_AREA_PTR_SABRO, SectorPointer(at), "New FPA pointer write failed.\n");
  }
  // Remembers that the free area pointer now names the target, which has to be undone if the write
  // is put off.
  bool pointed = firmware && status == kZylSuccess, written = false;
  if (status == kZylSuccess) {
    status = _ZylSabroWriteFlashModule(adapter, module, at, buffer, bufferLength, &written);
    if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, "Error writing module %d.\n", module);
  }
  if (pointed && !written && status == kZylSuccess) {
    // Put off while the controller dumps its EEPROM: nothing went to the
    // flash, so the free area is not moved as if it had (which, behind an
    // overlapping image, would put it onto the running firmware).
    if (oldFreeAreaKnown)
      status = WriteWord(adapter, QUON_NVM_FREE_AREA_PTR_SABRO, oldFreeArea, "Writing FPA pointer failed.\n");
  } else if (status == kZylSuccess && firmware) {
    // Written at low, the new firmware leaves the room behind it free: low 0x40000 and length
    // 0x40000 give 0x80000. Written further up, it leaves low itself free. Either way the pointer
    // no longer names the new firmware.
    uint32_t freeArea = at == low ? low + bufferLength : low;
    status = WriteWord(adapter, QUON_NVM_FREE_AREA_PTR_SABRO, SectorPointer(freeArea), "Writing FPA pointer failed.\n");
    // The size word follows only once the pointer has been stored. Firmware and free area share
    // this word, so it takes the length of the firmware just written, counted in sectors.
    if (status == kZylSuccess)
      status = WriteWord(adapter, QUON_NVM_FREE_AREA_SIZE_SABRO, (uint16_t)(bufferLength >> kSectorShift),
                         "Writing new FPA size failed.\n");
  }
  ZylFreeMemory(buffer, kFile, __LINE__);
  return status;
}

// Updates the firmware and, where the flash is large enough, the option ROM, in an order set by
// their sizes. The first failure ends the run, and modules already written stay written.
ZYL_STATUS WriteByModules(ZYL_ADAPTER *adapter, const void *image, uint32_t length, ZylProgressCallback progress) {
  if (progress != nullptr) progress(0, 0);
  bool optionRomDone = false;
  uint32_t deviceSize = 0, imageSize = 0;
  if (_ZylSabroIsFlashModuleSupported(adapter, kZylModuleOptionRom)) {
    // The room on the device and the size in the image are both settled before anything is
    // written, so unreadable pointers on either side stop the update with the flash unchanged.
    ZYL_STATUS status = _ZylSabroGetFlashModuleSize(adapter, kZylModuleOptionRom, &deviceSize);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error: Could not get module size: %x\n", status);
      return status;
    }
    status = _ZylSabroGetModuleSizeInImage(adapter, kZylModuleOptionRom, image, length, &imageSize);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error: Could not get module size from buffer: %x\n", status);
      return status;
    }
  } else {
    // Without option ROM support its share of the progress is reported at once, and the firmware
    // is the only step.
    optionRomDone = true;
    if (progress != nullptr) progress(30, 0);
  }
  bool before = optionRomDone;
  // An option ROM that grows needs the room the firmware leaves behind.
  struct Step {
    uint32_t module, percent;
  } steps[3] = {};
  uint32_t count = 0;
  // Equal sizes count as fitting. With 0x3E000 bytes of room, an option ROM of 0x2E000 goes first;
  // one of 0x5E000 must wait until the firmware has been written.
  if (!optionRomDone && deviceSize >= imageSize) {
    steps[count++] = {kZylModuleOptionRom, 30};
    optionRomDone = before = true;
  }
  // The percentages follow the order: 30 then 70 with the option ROM first or not supported, 40
  // then 70 with the firmware first.
  steps[count++] = {kZylModuleFirmware, before ? 70u : 40u};
  if (!optionRomDone) steps[count++] = {kZylModuleOptionRom, 70};
  for (uint32_t i = 0; i < count; ++i) {
    // Offset 0 makes each module be replaced from its start with the image's data, without merging
    // in the device's content.
    ZYL_STATUS status = _ZylSabroUpdateFlashModule(adapter, steps[i].module, 0, image, length);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error: Problem updating module %x\n", steps[i].module);
      return status;
    }
    if (progress != nullptr) progress(steps[i].percent, 0);
  }
  return kZylSuccess;
}

// The whole-flash view takes the adapter's MAC address into the caller's
// image, without the MAC block, and with a checksum to match.
ZYL_STATUS PrepareWholeImage(ZYL_ADAPTER *adapter, uint8_t *bytes, uint32_t length) {
  // An odd last byte belongs to no word; it is neither copied out nor changed.
  uint32_t count = length / 2;
  // Words whose bytes (and the spare word) do not fit 32 bits get no buffer.
  uint64_t size = (uint64_t)count * 2 + 2;
  // Reached only at the very top of the range: a length of 0xFFFFFFFE gives 0x7FFFFFFF words,
  // which need 0x100000000 bytes with the spare one.
  if (size > UINT32_MAX) return Status(kZylCodeAllocationFailed);
  uint16_t *words = static_cast<uint16_t *>(ZylAllocateMemory((uint32_t)size, kFile, __LINE__));
  if (words == nullptr) return Status(kZylCodeAllocationFailed);
  uint8_t mac[6] = {};
  ZYL_STATUS status = ZylReadMacAddressFromEeprom(adapter, 0, mac);
  if (status == kZylSuccess) {
    // Must happen before the words are built from the bytes, or the copy back below would restore
    // the image's old address.
    if (length >= sizeof(mac)) memcpy(bytes, mac, sizeof(mac));
    for (uint32_t i = 0; i < count; ++i) words[i] = (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    _ZylCorlaClearAltMacBlocksInImage(adapter, words, count);
    // Comes after the address and the cleared blocks are in place, so that the checksum matches
    // the words as they will be written. An image too short to hold the checksum word gets none.
    if (count > QUON_NVM_CHECKSUM_REG) _ZylCorlaSetImageChecksum(words);
    for (uint32_t i = 0; i < count; ++i) {
      // Written back low byte first, the order in which the words were read. The caller's buffer
      // is changed in place, and that is what goes to the flash.
      bytes[2 * i] = (uint8_t)words[i];
      bytes[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
  }
  ZylFreeMemory(words, kFile, __LINE__);
  return status;
}

// The image's Shadow RAM bank into the EEPROM, keeping the words the
// controller and the module writes keep up to date: where the firmware
// runs, and the free area with its size.
ZYL_STATUS WriteShadowRamFromImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length) {
  void *bank = nullptr;
  uint32_t bankLength = 0;
  ZYL_STATUS status = _ZylSabroGetModuleFromComboImage(adapter, kZylModuleShadowRam, image, length, &bank, &bankLength);
  // An image without the bank leaves the EEPROM alone and still counts as a success.
  if (status == Status(kZylCodeFlashRegionEmpty)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Warning: Empty module pointer %x\n", kZylModuleShadowRam);
    return kZylSuccess;
  }
  static constexpr uint32_t kKept[] = {QUON_NVM_FIRMWARE_PTR_SABRO, QUON_NVM_FREE_AREA_PTR_SABRO,
                                       QUON_NVM_FREE_AREA_SIZE_SABRO};
  uint16_t *words = nullptr;
  uint32_t count = 0;
  // Copying these words from the image would point the controller at the image's layout instead of
  // the places the module writes have just chosen.
  if (status == kZylSuccess) status = ZylBankWordsKeepingDevice(adapter, bank, bankLength, kKept, 3, &words, &count);
  if (status == kZylSuccess) {
    ZylMaskedDebugPrint(kTraceSharedEeprom, "Writing EEPROM portion of shared flash image.\n");
    status = ZylWriteEepromImage(adapter, words, count, 0, nullptr);
    // The word buffer exists only when the step before succeeded, so it is freed inside this
    // branch, whatever the EEPROM write returned.
    ZylFreeMemory(words, kFile, __LINE__);
  }
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, "Error: Problem updating module %x\n", kZylModuleShadowRam);
  return status;
}

// The text is used as the format itself and must hold exactly one conversion, for the status. The
// status is passed through, so a return statement can wrap its result in this call.
ZYL_STATUS Reported(const char *text, ZYL_STATUS status) {
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, text, status);
  return status;
}

}  // namespace

// ------------------------------------------------------------ the module map
bool _ZylSabroIsFlashModuleSupported(ZYL_ADAPTER *adapter, uint32_t module) {
  // The first three modules need no look at the device. For the option ROM the flash size is
  // queried on each call.
  if (module == kZylModuleShadowRam || module == kZylModuleFirmware || module == kZylModuleFreeArea) return true;
  if (module == kZylModuleOptionRom && LargeFlash(adapter)) return true;
  ZylMaskedDebugPrint(kZylDebugFlash, "Flash module not supported: %d\n", module);
  return false;
}

// Only the firmware and the free area are found through a pointer word. The banks and the option
// ROM have places that follow from the layout, so asking for their word is an invalid parameter.
ZYL_STATUS _ZylSabroGetModulePointerWord(ZYL_ADAPTER *, uint32_t module, uint8_t *word) {
  if (word == nullptr) return kZylInvalidParameter;
  if (module == kZylModuleFirmware)
    *word = QUON_NVM_FIRMWARE_PTR_SABRO;
  else if (module == kZylModuleFreeArea)
    *word = QUON_NVM_FREE_AREA_PTR_SABRO;
  else return kZylInvalidParameter;
  return kZylSuccess;
}

ZYL_STATUS _ZylSabroGetModuleOffset(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *offset) {
  if (offset == nullptr) return kZylInvalidParameter;
  // Tested before the general support check, which would also refuse the module but report an
  // invalid parameter instead of an empty region.
  if (module == kZylModuleOptionRom && !LargeFlash(adapter)) return Status(kZylCodeFlashRegionEmpty);
  if (!_ZylSabroIsFlashModuleSupported(adapter, module)) return kZylInvalidParameter;
  if (module == kZylModuleShadowRam) {
    // The controller's bit says which bank is in use: set means the second one, at offset 4096,
    // clear means the first one, at 0. The answer can therefore change between calls.
    uint32_t eecd = 0;
    ZylReadMacRegister32(adapter, QUON_EECD, &eecd);
    *offset = (eecd & QUON_EECD_SEC1VAL_SABRO) != 0 ? kBankSize : 0;
    return kZylSuccess;
  }
  if (module == kZylModuleOptionRom) {
    *offset = kBanksEnd;
    return kZylSuccess;
  }
  // Only the firmware and the free area get this far, and both have a pointer word, so the lookup
  // cannot fail and its result is dropped.
  uint8_t word = 0;
  uint16_t pointer = 0;
  (void)_ZylSabroGetModulePointerWord(adapter, module, &word);
  ZYL_STATUS status = ZylReadEeprom16(adapter, word, &pointer);
  if (status != kZylSuccess) return status;
  if (pointer == kZylModulePointerEmpty) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Shadow RAM FPA pointer corrupted!\n");
    return Status(kZylCodeShadowRamPointers);
  }
  *offset = ZylDecodeModulePointer(pointer);
  return kZylSuccess;
}

ZYL_STATUS _ZylSabroGetFlashModuleSize(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *size) {
  if (size == nullptr) return kZylInvalidParameter;
  uint16_t a = 0, b = 0;
  switch (module) {
    case kZylModuleShadowRam:
      *size = kBankSize;
      return kZylSuccess;
    case kZylModuleOptionRom:
      // A failed read becomes 0, which OptionRomSize refuses as a corrupt pointer; the caller then
      // sees a pointer error rather than the read's own status.
      if (ZylReadEeprom16(adapter, QUON_NVM_FIRMWARE_PTR_SABRO, &a) != kZylSuccess) a = 0;
      if (ZylReadEeprom16(adapter, QUON_NVM_FREE_AREA_PTR_SABRO, &b) != kZylSuccess) b = 0;
      return OptionRomSize(a, b, size);
    case kZylModuleFirmware:
    case kZylModuleFreeArea: {
      // One size word serves both areas. It counts sectors and is widened to 32 bits before the
      // shift, so that its high bits are not lost.
      ZYL_STATUS status = ZylReadEeprom16(adapter, QUON_NVM_FREE_AREA_SIZE_SABRO, &a);
      if (status != kZylSuccess) return status;
      if (Corrupt(a)) {
        ZylMaskedDebugPrint(kZylDebugFlash, "Shadow RAM FPA size corrupted!\n");
        return Status(kZylCodeShadowRamPointers);
      }
      *size = (uint32_t)a << kSectorShift;
      return kZylSuccess;
    }
  }
  return kZylInvalidParameter;
}

// The counterpart of the device's size lookup, taken from the image's own words. The adapter is
// not used, so the answer describes the image alone and may differ from the device.
ZYL_STATUS _ZylSabroGetModuleSizeInImage(ZYL_ADAPTER *, uint32_t module, const void *image, uint32_t length,
                                         uint32_t *size) {
  const uint8_t *bytes = static_cast<const uint8_t *>(image);
  if (bytes == nullptr || size == nullptr) return kZylInvalidParameter;
  uint16_t a = 0, b = 0;
  switch (module) {
    case kZylModuleShadowRam:
      *size = kBankSize;
      return kZylSuccess;
    case kZylModuleOptionRom:
      // A word lying beyond the end of the image makes the image bad, which is kept apart from a
      // word that is there but blank.
      if (!ZylImageWord(bytes, length, QUON_NVM_FIRMWARE_PTR_SABRO, &a) ||
          !ZylImageWord(bytes, length, QUON_NVM_FREE_AREA_PTR_SABRO, &b))
        return Status(kZylCodeFlashImageBad);
      return OptionRomSize(a, b, size);
    case kZylModuleFirmware:
    case kZylModuleFreeArea:
      if (!ZylImageWord(bytes, length, QUON_NVM_FREE_AREA_SIZE_SABRO, &a)) return Status(kZylCodeFlashImageBad);
      if (Corrupt(a)) {
        ZylMaskedDebugPrint(kZylDebugFlash, "Shadow RAM FPA size offset corrupted!\n");
        return Status(kZylCodeShadowRamPointers);
      }
      *size = (uint32_t)a << kSectorShift;
      return kZylSuccess;
  }
  return kZylInvalidParameter;
}

ZYL_STATUS _ZylSabroGetModuleOffsetInImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image,
                                           uint32_t length, uint32_t *offset) {
  const uint8_t *bytes = static_cast<const uint8_t *>(image);
  if (bytes == nullptr || offset == nullptr) return kZylInvalidParameter;
  // The option ROM's offset comes from the layout, not from the image, yet the device still
  // decides: on a small flash the region counts as empty.
  if (module == kZylModuleOptionRom) {
    if (!LargeFlash(adapter)) return Status(kZylCodeFlashRegionEmpty);
    *offset = kBanksEnd;
    return kZylSuccess;
  }
  if (module == kZylModuleShadowRam) {
    // The bank is searched for by its signature byte, because either of the two in the image may
    // be the valid one.
    if (!ZylFindShadowRamBank(bytes, length, kBankSize, offset, kBankSignatureByte)) {
      ZylMaskedDebugPrint(kZylDebugFlash, "No valid Shadow RAM bank found in image!\n");
      return Status(kZylCodeFlashImageBad);
    }
    return kZylSuccess;
  }
  uint8_t word = 0;
  if (_ZylSabroGetModulePointerWord(adapter, module, &word) != kZylSuccess) return kZylInvalidParameter;
  uint16_t pointer = 0;
  if (!ZylImageWord(bytes, length, word, &pointer)) return Status(kZylCodeFlashImageBad);
  // A blank pointer is reported as an empty region, not as a bad image, so that UpdateModule can
  // skip the module.
  if (Corrupt(pointer)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Pointer for module %d is empty\n", module);
    return Status(kZylCodeFlashRegionEmpty);
  }
  *offset = ZylDecodeModulePointer(pointer);
  return kZylSuccess;
}

// Hands out a pointer into the caller's image, as the size and offset steps found it, so
// UpdateModule copies the data before writing and does not free the located module.
ZYL_STATUS _ZylSabroGetModuleFromComboImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image,
                                            uint32_t length, void **out, uint32_t *outLength) {
  const uint8_t *bytes = static_cast<const uint8_t *>(image);
  if (bytes == nullptr || out == nullptr || outLength == nullptr || !_ZylSabroIsFlashModuleSupported(adapter, module))
    return kZylInvalidParameter;
  // The size found here is stored in outLength and serves below as the wanted length, before the
  // located length replaces it.
  ZYL_STATUS status = _ZylSabroGetModuleSizeInImage(adapter, module, image, length, outLength);
  uint32_t offset = 0;
  ZYL_STATUS verdict = kZylSuccess;
  // The image must hold both banks, 8192 bytes, before a bank is looked for. A shorter one fails
  // here and the locating step below is skipped.
  if (status == kZylSuccess && module == kZylModuleShadowRam && length < kBanksEnd) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Given image is too small!\n");
    status = Status(kZylCodeFlashImageBad);
  } else if (status == kZylSuccess && module == kZylModuleOptionRom) {
    // The option ROM keeps its place on the device; the image only says
    // whether it carries one.
    status = _ZylSabroGetModuleOffset(adapter, module, &offset);
    uint16_t firmware = 0;
    if (ZylImageWord(bytes, length, QUON_NVM_FIRMWARE_PTR_SABRO, &firmware) && firmware == kFirmwareRightBehindBanks)
      verdict = Status(kZylCodeFlashRegionEmpty);
  } else if (status == kZylSuccess) {
    status = _ZylSabroGetModuleOffsetInImage(adapter, module, image, length, &offset);
  }
  if (status == kZylSuccess) status = ZylLocateModuleInImage(bytes, length, offset, *outLength, out, outLength);
  // The empty verdict is applied last, so an error in finding the module wins over it and is not
  // mistaken for a module that may be skipped.
  if (status == kZylSuccess) status = verdict;
  return Reported("Error: _ZylSabroGetModuleFromComboImage returned %x\n", status);
}

ZYL_STATUS _ZylSabroReadFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, void *buffer,
                                    uint32_t length) {
  // The read itself is shared code; this map gives it the sabro's support test, sizes and offsets,
  // and the text for its error line.
  const ZylFlashModuleMap map = {_ZylSabroIsFlashModuleSupported, _ZylSabroGetFlashModuleSize,
                                 _ZylSabroGetModuleOffset, "Error: _ZylSabroReadFlashModule returned %x\n"};
  return ZylReadFlashModuleByMap(adapter, &map, module, offset, buffer, length);
}

// ------------------------------------------------------------ writes
bool _ZylSabroIsProtectedRegion(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length) {
  // Both banks are refused outright, without a look at the device, and even for a length of 0.
  if (offset < kBanksEnd) return true;
  uint32_t start = 0, size = 0;
  // When the firmware's place or size cannot be learned, the region counts as protected: refusing
  // a write is preferred to risking the running firmware.
  if (_ZylSabroGetModuleOffset(adapter, kZylModuleFirmware, &start) != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error reading FLASH module offset");
    return true;
  }
  if (_ZylSabroGetFlashModuleSize(adapter, kZylModuleFirmware, &size) != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error reading FLASH module size");
    return true;
  }
  // Inclusive ends, in 64 bits: nothing here may wrap.
  uint64_t end = (uint64_t)start + size - 1;
  // A length of 0 is treated as one byte, so the end does not fall before the start.
  uint64_t writeEnd = (uint64_t)offset + (length > 0 ? length : 1) - 1;
  ZylMaskedDebugPrint(kZylDebugFlash, "Protected module Start 0x%x, End 0x%x\n", start, (uint32_t)end);
  ZylMaskedDebugPrint(kZylDebugFlash, "Tried to write from 0x%x to 0x%x\n", offset, (uint32_t)writeEnd);
  // With the firmware at 0x40000 and 0x40000 bytes long, the protected end is 0x7FFFF: a write
  // starting at 0x80000 is let through, while one ending at 0x40000 is refused.
  if (size > 0 && start <= writeEnd && offset <= end) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Tried to write to protected region!\n");
    return true;
  }
  return false;
}

ZYL_STATUS _ZylSabroWriteFlashRegion(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t flashOffset,
                                     ZylProgressCallback progress) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (_ZylSabroIsProtectedRegion(adapter, flashOffset, length)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "ERROR: Trying to write to protected region\n");
    return Protected();
  }
  return _ZylFlswWriteFlashRegion(adapter, data, length, flashOffset, progress);
}

ZYL_STATUS _ZylSabroWriteFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t flashOffset,
                                     const uint8_t *data, uint32_t length, bool *written) {
  // Cleared before any check, so the caller finds false on each early return too.
  if (written != nullptr) *written = false;
  if (data == nullptr || length == 0 || !_ZylSabroIsFlashModuleSupported(adapter, module)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Flash module not supported.\n");
    return kZylInvalidParameter;
  }
  ZYL_STATUS status = kZylSuccess;
  // The option ROM, the banks and the free area are written directly as flash regions; the
  // firmware alone goes through the controller's authentication below.
  if (module != kZylModuleFirmware) {
    status = ZylWriteFlashRegion(adapter, data, length, flashOffset, nullptr);
    if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, "Writing flash region failed.\n");
    if (written != nullptr) *written = status == kZylSuccess;
    return Reported("Error: _ZylSabroWriteFlashModule returned %x\n", status);
  }
  // Unlike the 10-gigabit controllers, no module code goes with the start.
  const ZylFirmwareUpdate update = {
      .updateRegister = QUON_FW_UPDATE,
      .keepMask = ~kZylFirmwareUpdateDone,
      .code = 0,
      .banner = "Upgrading EMP Image - redirecting writes to 1st free area\n",
      .Postpone = ControllerBusyDumping,
  };
  // Success with this flag still false means the update was put off. UpdateModule relies on that
  // pair to put the old free area pointer back.
  bool triggered = false;
  status = ZylAuthenticatedFlashWrite(adapter, &update, data, length, flashOffset, &triggered);
  if (written != nullptr) *written = triggered;
  return Reported("Error: _ZylSabroWriteFlashModule returned %x\n", status);
}

ZYL_STATUS _ZylSabroUpdateFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, const void *image,
                                      uint32_t length) {
  // An unsupported module is refused here as an invalid parameter, unlike a supported one that is
  // empty in the image, which ends in success.
  if (!_ZylSabroIsFlashModuleSupported(adapter, module)) return kZylInvalidParameter;
  return Reported("Error: _ZylSabroUpdateFlashModule returned %x\n",
                  UpdateModule(adapter, module, offset, image, length));
}

ZYL_STATUS _ZylSabroWriteFlashImageByModules(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                             ZylProgressCallback progress) {
  return Reported("Error: _ZylSabroWriteSharedFlashImage returned %x\n",
                  WriteByModules(adapter, image, length, progress));
}

void _ZylCorlaSetImageChecksum(uint16_t *words) {
  // The checksum routine reads through a callback; here the source is memory, so the read always
  // reports 0. The caller must supply words up to and including the checksum word, since nothing
  // here checks the count.
  auto read = [words](uint32_t index, uint16_t *word) {
    *word = words[index];
    return 0;
  };
  ZylChecksumWord(read, 0, QUON_NVM_CHECKSUM_REG, QUON_NVM_SUM, &words[QUON_NVM_CHECKSUM_REG]);
}

ZYL_STATUS _ZylSabroWriteSharedFlashImage(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                          ZylProgressCallback progress) {
  if (image == nullptr || length == 0) return ZylStatusFlashImageBad();
  // Asked once and kept, so that the preparation before the write and the bank update after it
  // follow the same view of the flash.
  bool whole = ZylGetFlashAccessMode(adapter) == 1;
  ZYL_STATUS status = whole ? PrepareWholeImage(adapter, static_cast<uint8_t *>(image), length) : kZylSuccess;
  if (status == kZylSuccess) status = ZylWriteFlashImage(adapter, image, length, progress);
  // Done after the image write, so that the pointer and size words kept from the device are those
  // the module updates left behind. In the whole-flash view the bank has gone out with the image,
  // and this step is skipped.
  if (status == kZylSuccess && !whole) status = WriteShadowRamFromImage(adapter, image, length);
  return Reported("Error: _ZylSabroWriteSharedFlashImage returned %x\n", status);
}
