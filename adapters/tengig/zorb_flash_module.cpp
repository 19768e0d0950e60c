// Flash modules of the two 10-gigabit generations whose NVM is a set of
// modules behind Shadow RAM pointer words: which modules there are, where
// and how large, finding them in a combined image, reading them, and
// writing a new one into the free provisioning area (bolsk swaps the two
// pointer words itself; cundo has the firmware authenticate and take over).
#include "adapters/tengig/zorb_flash.h"
#include "src/device_i.h"
#include "src/zylflash_ops.h"

namespace {

constexpr uint32_t kTraceSharedEeprom = kZylDebugFlash | kZylDebugEeprom;
// Has to agree with kSectorBytes: 1 << 12 = 4096.
constexpr uint32_t kSectorShift = 12;
constexpr uint32_t kSectorBytes = 4096;
// A flash of up to 2 MB, this size included, gets the small module size on cundo.
constexpr uint32_t kLargeFlash = 0x200000;
// 125 sectors of 4096 bytes, against 128 sectors for the large size.
constexpr uint32_t kCundoModuleSmall = 512000;
constexpr uint32_t kCundoModuleLarge = 0x80000;
// An upper limit: _ZylBolskGetFlashModuleSize shortens it where the flash ends sooner.
constexpr uint32_t kBolskOptionRomSize = 0x80000;
constexpr uint32_t kBolskModuleSize = 0x40000;
constexpr uint32_t kBolskBankBytes = 0x1000;  // a shadow-RAM bank
// Four sectors, where bolsk has one. An image must hold at least two banks, so 32 KB on cundo and
// 8 KB on bolsk.
constexpr uint32_t kCundoBankBytes = 0x4000;
// An exclusive bound for the loop in WriteImage as well as the divisor of its progress.
constexpr uint32_t kImageModules = 12;  // modules 1 to 11, in twelfths of the progress

// What differs between the two generations.
struct Generation {
  // Numbers of the EEPROM words that hold the pointers, not the pointers themselves.
  uint8_t optionRomWord, firmwareWord, pointer4Word, freeAreaWord;
  uint32_t bankSize;
  // Whether ModuleOffset refuses a pointer of 0 along with the empty value.
  bool zeroIsCorrupt;
  // Format strings with one %x each, for the status.
  const char *comboFailure, *readFailure, *updateFailure, *writeFailure, *imageFailure;
  // Through these the shared helpers reach the functions of the right generation, so one body of
  // code serves both.
  bool (*IsSupported)(ZYL_ADAPTER *, uint32_t);
  ZYL_STATUS (*GetSize)(ZYL_ADAPTER *, uint32_t, uint32_t *);
  ZYL_STATUS (*GetOffset)(ZYL_ADAPTER *, uint32_t, uint32_t *);
  ZYL_STATUS (*WriteModule)(ZYL_ADAPTER *, uint32_t, const uint8_t *, uint32_t);
  ZYL_STATUS (*Locate)(ZYL_ADAPTER *, uint32_t, const void *, uint32_t, void **, uint32_t *);
};

// Declared ahead because helpers such as BolskLocate name the tables, while the tables hold
// pointers to those helpers.
extern const Generation kBolsk;
extern const Generation kCundo;

// Both generations have the same five modules, so the adapter is not looked at.
bool Supported(ZYL_ADAPTER *, uint32_t module) {
  return module == kZylModuleShadowRam || module == kZylModuleOptionRom || module == kZylModuleFirmware ||
         module == kZylModuleBehindPointer4 || module == kZylModuleFreeArea;
}

// Shadow RAM is a supported module but has no pointer word, so it ends in kZylInvalidParameter;
// callers deal with it beforehand.
ZYL_STATUS PointerWord(const Generation &g, uint32_t module, uint8_t *word) {
  if (word == nullptr) return kZylInvalidParameter;
  switch (module) {
    case kZylModuleOptionRom: *word = g.optionRomWord; return kZylSuccess;
    case kZylModuleFirmware: *word = g.firmwareWord; return kZylSuccess;
    case kZylModuleBehindPointer4: *word = g.pointer4Word; return kZylSuccess;
    case kZylModuleFreeArea: *word = g.freeAreaWord; return kZylSuccess;
  }
  return kZylInvalidParameter;
}

ZYL_STATUS ModuleOffset(ZYL_ADAPTER *adapter, const Generation &g, uint32_t module, uint32_t *offset) {
  if (offset == nullptr) return kZylInvalidParameter;
  // Shadow RAM lies at the start of the flash, so no pointer is read for it.
  if (module == kZylModuleShadowRam) {
    *offset = 0;
    return kZylSuccess;
  }
  uint8_t word = 0;
  ZYL_STATUS status = PointerWord(g, module, &word);
  if (status != kZylSuccess) return status;
  uint16_t pointer = 0;
  // Two steps: the table gives the word's number, and the EEPROM gives the pointer stored there.
  // It is read afresh on each call, which matters on bolsk, where a write changes the pointers.
  status = ZylReadEeprom16(adapter, word, &pointer);
  if (status != kZylSuccess) return status;
  // The empty value is refused on both generations, 0 on bolsk alone.
  // _ZylBolskWriteSharedFlashImage relies on this very status to choose its fallback.
  if (pointer == kZylModulePointerEmpty || (g.zeroIsCorrupt && pointer == 0)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Shadow RAM pointer corrupted!\n");
    return ZylFlashModuleStatus(kZylCodeShadowRamPointers);
  }
  *offset = ZylDecodeModulePointer(pointer);
  return kZylSuccess;
}

// Turns a byte offset into a pointer counted in sectors: 0x60000 becomes 0x60 with the flag set.
// The low 12 bits are lost, so the offset has to lie on a 4 KB boundary.
uint16_t SectorPointer(uint32_t offset) { return (uint16_t)((offset >> kSectorShift) | ZORB_EEPROM_PTR_IN_SECTORS); }

// ------------------------------------------------------------ combined images
ZYL_STATUS LocateInImage(ZYL_ADAPTER *adapter, const Generation &g, uint32_t module, const void *image,
                         uint32_t length, void **out, uint32_t *outLength) {
  const uint8_t *bytes = static_cast<const uint8_t *>(image);
  // From here on the module is one of the five supported ones, which the pointer lookup further
  // down depends on.
  if (bytes == nullptr || out == nullptr || outLength == nullptr || !g.IsSupported(adapter, module))
    return kZylInvalidParameter;
  uint32_t size = 0;
  ZYL_STATUS status = g.GetSize(adapter, module, &size);
  if (status != kZylSuccess) return status;
  *outLength = size;
  uint32_t offset = 0;
  // Set aside so that an image without an option ROM still has its place and length worked out,
  // and is reported as empty only at the end.
  ZYL_STATUS verdict = kZylSuccess;
  if (module == kZylModuleShadowRam) {
    // The image has to have room for both banks before either is searched: 0x2000 bytes on bolsk,
    // 0x8000 on cundo.
    if (length < 2 * g.bankSize) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Given image is too small!\n");
      return ZylFlashModuleStatus(kZylCodeFlashImageBad);
    }
    if (!ZylFindShadowRamBank(bytes, length, g.bankSize, &offset)) {
      ZylMaskedDebugPrint(kZylDebugFlash, "No valid Shadow RAM bank found in image!\n");
      return ZylFlashModuleStatus(kZylCodeFlashImageBad);
    }
  } else if (&g == &kCundo && module == kZylModuleOptionRom) {
    // The option ROM keeps its place on the device; the image only says
    // whether it carries one.
    status = _ZylCundoGetModuleOffset(adapter, module, &offset);
    if (status != kZylSuccess) return status;
    // If the image is too short to hold the flags word, nothing speaks against an option ROM and
    // the verdict stays a success.
    uint16_t flags = 0;
    if (ZylImageWord(bytes, length, ZORB_EEPROM_OPTION_ROM_CTL_CUNDO, &flags) && (flags & ZORB_EEPROM_NO_OPTION_ROM_CUNDO) != 0)
      verdict = ZylFlashModuleStatus(kZylCodeFlashRegionEmpty);
  } else {
    // The lookup cannot fail here: unsupported modules and Shadow RAM have already been dealt
    // with, and the other four have a word.
    uint8_t word = 0;
    uint16_t pointer = 0;
    (void)PointerWord(g, module, &word);
    // The pointer comes from the image, not from the device, as the module's place in the image is
    // wanted.
    if (!ZylImageWord(bytes, length, word, &pointer)) return ZylFlashModuleStatus(kZylCodeFlashImageBad);
    // Here 0 counts as empty on both generations, while ModuleOffset lets it pass on cundo. The
    // length is set to 0 so that the caller does not keep the nominal size.
    if (pointer == 0 || pointer == kZylModulePointerEmpty) {
      *outLength = 0;
      ZylMaskedDebugPrint(kZylDebugFlash, "Pointer for module %d is empty\n", module);
      return ZylFlashModuleStatus(kZylCodeFlashRegionEmpty);
    }
    offset = ZylDecodeModulePointer(pointer);
  }
  status = ZylLocateModuleInImage(bytes, length, offset, size, out, outLength);
  // A failure to locate the module outranks the verdict about the option ROM.
  return status != kZylSuccess ? status : verdict;
}

ZYL_STATUS Locate(ZYL_ADAPTER *adapter, const Generation &g, uint32_t module, const void *image, uint32_t length,
                  void **out, uint32_t *outLength) {
  ZYL_STATUS status = LocateInImage(adapter, g, module, image, length, out, outLength);
  // An empty region is logged here as well, although WriteImage then treats it as a module to
  // skip.
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, g.comboFailure, status);
  return status;
}

// ------------------------------------------------------------ updating and writing
ZYL_STATUS UpdateModule(ZYL_ADAPTER *adapter, const Generation &g, uint32_t module, uint32_t offset,
                        const uint8_t *data, uint32_t length) {
  if (!g.IsSupported(adapter, module)) return kZylInvalidParameter;
  uint32_t size = 0;
  ZYL_STATUS status = g.GetSize(adapter, module, &size);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error reading module size.\n");
    return status;
  }
  // Written as a subtraction because offset + length could wrap in 32 bits. With a size of 0x40000
  // and an offset of 0x3F000 there are 0x1000 bytes left, so a length of 0x2000 is refused.
  if (offset >= size || size - offset < length) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error: Requested Offset+BufferSize overlaps module size.\n");
    return kZylInvalidParameter;
  }
  uint8_t *buffer = nullptr;
  // A write goes from the module's start, so a change in the middle needs the whole module put
  // together in a buffer first. At offset 0 the caller's data is written directly, with its own
  // length.
  if (offset != 0) {
    status = ZylMergeIntoDeviceModule(adapter, module, size, offset, data, length, &buffer);
    if (status != kZylSuccess) return status;
  }
  status = buffer == nullptr ? g.WriteModule(adapter, module, data, length) : g.WriteModule(adapter, module, buffer, size);
  // The merged buffer belongs to this function and is freed whether or not the write worked.
  if (buffer != nullptr) ZylFreeMemory(buffer, "adapters/tengig/zorb_flash", __LINE__);
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, "Error writing module %d.\n", module);
  return status;
}

ZYL_STATUS Update(ZYL_ADAPTER *adapter, const Generation &g, uint32_t module, uint32_t offset, const uint8_t *data,
                  uint32_t length) {
  // Adds the generation's failure text in one place, for the public update functions and for
  // WriteImage alike.
  ZYL_STATUS status = UpdateModule(adapter, g, module, offset, data, length);
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, g.updateFailure, status);
  return status;
}

// The free area, as large as the data needs.
ZYL_STATUS TargetArea(ZYL_ADAPTER *adapter, const Generation &g, uint32_t module, uint32_t length, uint32_t *offset) {
  uint32_t size = 0;
  // The offset is stored before the size is checked, so a caller may use it only when the result
  // is a success.
  ZYL_STATUS status = g.GetOffset(adapter, module, offset);
  if (status == kZylSuccess) status = g.GetSize(adapter, module, &size);
  if (status != kZylSuccess) return status;
  // Data that exactly fills the area is accepted.
  if (size < length) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Module too big for provisioning area.\n");
    return ZylFlashModuleStatus(kZylCodeFlashTooSmall);
  }
  return kZylSuccess;
}

ZYL_STATUS BolskWrite(ZYL_ADAPTER *adapter, uint32_t module, const uint8_t *data, uint32_t length) {
  if (!Supported(adapter, module) || data == nullptr) return kZylInvalidParameter;
  // The option ROM is written in place and keeps its pointer; every other module goes to the free
  // area.
  uint32_t target = module == kZylModuleOptionRom ? kZylModuleOptionRom : kZylModuleFreeArea;
  uint32_t targetOffset = 0;
  ZYL_STATUS status = TargetArea(adapter, kBolsk, target, length, &targetOffset);
  if (status != kZylSuccess) return status;
  ZylMaskedDebugPrint(kZylDebugFlash, "Writing new image to free area\n");
  // The data goes in before any pointer changes: if this write fails, the pointers still lead to
  // the old module.
  status = ZylWriteFlashRegion(adapter, data, length, targetOffset, nullptr);
  if (status != kZylSuccess || module == kZylModuleOptionRom) return status;
  // The module moves to the free area; its old place becomes the free area.
  uint32_t old = 0;
  uint8_t word = 0;
  // The old place has to be read before the pointer word is overwritten, since it becomes the new
  // free area. With the module at 0x20000 and the free area at 0x60000, the module's word gets
  // sector 0x60 and the free-area word sector 0x20.
  status = _ZylBolskGetModuleOffset(adapter, module, &old);
  if (status == kZylSuccess) status = PointerWord(kBolsk, module, &word);
  if (status == kZylSuccess) status = ZylWriteEeprom16(adapter, word, SectorPointer(targetOffset));
  if (status == kZylSuccess) status = ZylWriteEeprom16(adapter, kBolsk.freeAreaWord, SectorPointer(old));
  // Comes last because the two pointer words have just changed. The chain stops at the first
  // failure, so the checksums are not updated after a failed pointer write.
  if (status == kZylSuccess) status = ZylUpdateAllEepromChecksums(adapter);
  return status;
}

// The PHY firmware behind pointer 4 leaves its version in the OEM version word and
// needs the PHY restarted; done whatever the authentication said.
void AfterPhyModule(ZYL_ADAPTER *adapter, const uint8_t *data, uint32_t length) {
  // A module too short to carry the version has none to copy.
  if (length > ZORB_FLASH_PHY_FW_VERSION_LOW_CUNDO)
    (void)ZylWriteEeprom16(adapter, ZORB_EEPROM_OEM_VERSION, (uint16_t)(data[ZORB_FLASH_PHY_FW_VERSION_HIGH_CUNDO] << 8 | data[ZORB_FLASH_PHY_FW_VERSION_LOW_CUNDO]));
  uint32_t value = 0;
  ZylReadMacRegister32(adapter, ZORB_PHY_RESTART_CUNDO, &value);
  // Sets the restart bit and clears it again; both writes use the value read before, so the other
  // bits keep their state.
  ZylWriteMacRegister32(adapter, ZORB_PHY_RESTART_CUNDO, value | ZORB_PHY_RESTART_CUNDO_BIT);
  ZylWriteMacRegister32(adapter, ZORB_PHY_RESTART_CUNDO, value & ~ZORB_PHY_RESTART_CUNDO_BIT);
  uint16_t phy = 0;
  ZylReadPhyRegister16(adapter, ZORB_MDIO_CUNDO_RESET, &phy);
  ZylWritePhyRegister16(adapter, ZORB_MDIO_CUNDO_RESET, (uint16_t)(phy & ZORB_MDIO_CUNDO_BIT0));
  ZylReadPhyRegister16(adapter, ZORB_MDIO_CUNDO_START, &phy);
  ZylWritePhyRegister16(adapter, ZORB_MDIO_CUNDO_START, (uint16_t)(phy | ZORB_MDIO_CUNDO_BIT0));
}

ZYL_STATUS CundoAuthenticatedWrite(ZYL_ADAPTER *adapter, uint32_t module, const uint8_t *data, uint32_t length,
                                   bool *triggered) {
  uint32_t freeArea = 0;
  // Every module, the option ROM included, is checked against the free area and written there. No
  // pointer word is changed here, unlike in BolskWrite.
  ZYL_STATUS status = TargetArea(adapter, kCundo, kZylModuleFreeArea, length, &freeArea);
  if (status != kZylSuccess) return status;
  // The code tells the firmware which module the data in the free area is meant for.
  const ZylFirmwareUpdate update = {
      .updateRegister = ZORB_FLUP,
      .keepMask = ZORB_FLUP_KEEP_MASK,
      .code = _ZylCundoGetFwUpdateModuleCode(module),
      .banner = "Upgrading NVM module - redirecting writes to 1st free area\n",
      .Postpone = nullptr,
  };
  return ZylAuthenticatedFlashWrite(adapter, &update, data, length, freeArea, triggered);
}

ZYL_STATUS CundoWrite(ZYL_ADAPTER *adapter, uint32_t module, const uint8_t *data, uint32_t length) {
  if (!Supported(adapter, module) || data == nullptr) return kZylInvalidParameter;
  // Starts out false, so a failure in TargetArea, before the firmware is asked, leaves the PHY
  // alone.
  bool triggered = false;
  ZYL_STATUS status = CundoAuthenticatedWrite(adapter, module, data, length, &triggered);
  // Once the firmware was asked, whatever it answered.
  if (module == kZylModuleBehindPointer4 && triggered) AfterPhyModule(adapter, data, length);
  // The result is that of the authenticated write; the PHY steps do not alter it.
  return status;
}

ZYL_STATUS WriteImage(ZYL_ADAPTER *adapter, const Generation &g, const void *image, uint32_t length,
                      ZylProgressCallback progress) {
  if (progress != nullptr) progress(0, 0);
  ZYL_STATUS status = kZylSuccess;
  // Goes by number and passes over those the generation does not support, so gaps in the numbering
  // do no harm.
  for (uint32_t module = 1; module < kImageModules; ++module) {
    if (!g.IsSupported(adapter, module)) continue;
    void *at = nullptr;
    uint32_t moduleLength = 0;
    // Located anew for each module, just before it is written.
    status = g.Locate(adapter, module, image, length, &at, &moduleLength);
    if (status == ZylFlashModuleStatus(kZylCodeFlashRegionEmpty)) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Warning: Empty module pointer %x\n", module);
      // Without this reset an empty last module would make the whole image write return the empty
      // status.
      status = kZylSuccess;
      continue;
    }
    // Offset 0 avoids the merge: the module from the image replaces the one on the device. On
    // bolsk each such write moves the free area, so the next module goes to the place the previous
    // one has left.
    if (status == kZylSuccess) status = Update(adapter, g, module, 0, static_cast<const uint8_t *>(at), moduleLength);
    if (status != kZylSuccess) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error: Problem updating module %x\n", module);
      // Modules written before the failure stay written; nothing is rolled back.
      break;
    }
    // The percentage and its remainder in twelfths: module 5 gives 500 / 12 = 41 and 8 left over.
    // The last possible call, for module 11, reports 91 and 8, so 100 is not reached here.
    if (progress != nullptr) progress(module * 100 / kImageModules, module * 100 % kImageModules);
  }
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, g.imageFailure, status);
  return status;
}

// The image's Shadow RAM bank goes to the EEPROM once the modules are in;
// cundo keeps the device's own free area.
ZYL_STATUS WriteShadowRamFromImage(ZYL_ADAPTER *adapter, const Generation &g, const void *image, uint32_t length) {
  void *bank = nullptr;
  uint32_t bankLength = 0;
  ZYL_STATUS status = g.Locate(adapter, kZylModuleShadowRam, image, length, &bank, &bankLength);
  // An image without a bank leaves the EEPROM as it is and counts as a success.
  if (status == ZylFlashModuleStatus(kZylCodeFlashRegionEmpty)) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Warning: Empty module pointer %x\n", kZylModuleShadowRam);
    return kZylSuccess;
  }
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error: Problem updating module %x\n", kZylModuleShadowRam);
    return status;
  }
  // The words with the free area's pointer and size. Taken from the image, they would replace the
  // device's own record of where its free area is and how large.
  static constexpr uint32_t kCundoKept[] = {ZORB_EEPROM_FREE_AREA_PTR_CUNDO, ZORB_EEPROM_FREE_AREA_SIZE_CUNDO};
  uint16_t *copy = nullptr;
  uint32_t words = 0;
  // A count of 2 protects both words on cundo; with 0 on bolsk the list goes unused and the bank
  // is taken as it stands in the image.
  status = ZylBankWordsKeepingDevice(adapter, bank, bankLength, kCundoKept, &g == &kCundo ? 2 : 0, &copy, &words);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error: Problem updating module %x\n", kZylModuleShadowRam);
    return status;
  }
  ZylMaskedDebugPrint(kTraceSharedEeprom, "Writing EEPROM portion of shared flash image.\n");
  status = ZylWriteSharedEepromImage(adapter, copy, words, 0, 0, nullptr);
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, "Error: Problem updating module %x\n", kZylModuleShadowRam);
  // Reached after a failed write too, so the copy is freed in both cases.
  ZylFreeMemory(copy, "adapters/tengig/zorb_flash", __LINE__);
  return status;
}

// The Locate member of the table has no parameter for the generation, so these two wrappers supply
// it.
ZYL_STATUS BolskLocate(ZYL_ADAPTER *a, uint32_t m, const void *i, uint32_t l, void **o, uint32_t *ol) {
  return Locate(a, kBolsk, m, i, l, o, ol);
}
ZYL_STATUS CundoLocate(ZYL_ADAPTER *a, uint32_t m, const void *i, uint32_t l, void **o, uint32_t *ol) {
  return Locate(a, kCundo, m, i, l, o, ol);
}

// The members point to the public functions, so a module write made through the table also logs
// its own failure text before Update adds another.
const Generation kBolsk = {
    .optionRomWord = ZORB_EEPROM_OPTION_ROM_PTR, .firmwareWord = ZORB_EEPROM_FW_PTR,
    .pointer4Word = ZORB_EEPROM_MODULE4_PTR, .freeAreaWord = ZORB_EEPROM_FREE_AREA_PTR_BOLSK,
    .bankSize = kBolskBankBytes, .zeroIsCorrupt = true,
    .comboFailure = "Error: _ZylBolskGetModuleFromComboImage returned %x\n",
    .readFailure = "Error: _ZylBolskReadFlashModule returned %x\n",
    .updateFailure = "Error: _ZylBolskUpdateFlashModule returned %x\n",
    .writeFailure = "Error: _ZylBolskWriteFlashModule returned %x\n",
    .imageFailure = "Error: _ZylBolskWriteSharedFlashImage returned %x\n",
    .IsSupported = Supported, .GetSize = _ZylBolskGetFlashModuleSize, .GetOffset = _ZylBolskGetModuleOffset,
    .WriteModule = _ZylBolskWriteFlashModule, .Locate = BolskLocate,
};
// Differs from bolsk in the firmware and free-area words, in the bank size and in accepting a
// pointer of 0; the option ROM and pointer 4 words are the same.
const Generation kCundo = {
    .optionRomWord = ZORB_EEPROM_OPTION_ROM_PTR, .firmwareWord = ZORB_EEPROM_FW_MODULE_PTR_CUNDO,
    .pointer4Word = ZORB_EEPROM_MODULE4_PTR, .freeAreaWord = ZORB_EEPROM_FREE_AREA_PTR_CUNDO,
    .bankSize = kCundoBankBytes, .zeroIsCorrupt = false,
    .comboFailure = "Error: _ZylCundoGetModuleFromComboImage returned %x\n",
    .readFailure = "Error: _ZylCundoReadFlashModule returned %x\n",
    .updateFailure = "Error: _ZylCundoUpdateFlashModule returned %x\n",
    .writeFailure = "Error: _ZylCundoWriteFlashModule returned %x\n",
    .imageFailure = "Error: _ZylCundoWriteSharedFlashImage returned %x\n",
    .IsSupported = Supported, .GetSize = _ZylCundoGetFlashModuleSize, .GetOffset = _ZylCundoGetModuleOffset,
    .WriteModule = _ZylCundoWriteFlashModule, .Locate = CundoLocate,
};

// Picks out the four members that reading a module needs, so the shared reader does not have to
// know the Generation type.
ZylFlashModuleMap MapOf(const Generation &g) {
  return ZylFlashModuleMap{g.IsSupported, g.GetSize, g.GetOffset, g.readFailure};
}

// The pointer to member selects which of the table's texts is printed; the status is handed back
// unchanged.
ZYL_STATUS Reported(const Generation &g, const char *Generation::*text, ZYL_STATUS status) {
  if (status != kZylSuccess) ZylMaskedDebugPrint(kZylDebugFlash, g.*text, status);
  return status;
}

}  // namespace

// ------------------------------------------------------------ support, pointers, offsets, sizes
bool _ZylBolskIsFlashModuleSupported(ZYL_ADAPTER *adapter, uint32_t module) { return Supported(adapter, module); }
bool _ZylCundoIsFlashModuleSupported(ZYL_ADAPTER *adapter, uint32_t module) { return Supported(adapter, module); }

ZYL_STATUS _ZylBolskGetModulePointerWord(ZYL_ADAPTER *, uint32_t module, uint8_t *word) {
  return PointerWord(kBolsk, module, word);
}
ZYL_STATUS _ZylCundoGetModulePointerWord(ZYL_ADAPTER *, uint32_t module, uint8_t *word) {
  return PointerWord(kCundo, module, word);
}

ZYL_STATUS _ZylBolskGetModuleOffset(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *offset) {
  return ModuleOffset(adapter, kBolsk, module, offset);
}
ZYL_STATUS _ZylCundoGetModuleOffset(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *offset) {
  return ModuleOffset(adapter, kCundo, module, offset);
}

ZYL_STATUS _ZylBolskGetFlashModuleSize(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *size) {
  // Checked before anything is stored, so size is untouched when the parameters are refused.
  if (size == nullptr || !Supported(adapter, module)) return kZylInvalidParameter;
  if (module == kZylModuleShadowRam) {
    *size = kSectorBytes;
    return kZylSuccess;
  }
  if (module != kZylModuleOptionRom) {
    *size = kBolskModuleSize;
    return kZylSuccess;
  }
  // The option ROM ends at the flash's end at the latest: at offset 0x3A0000 in a flash of
  // 0x400000 bytes, 0x60000 are left of the 0x80000. The sum is formed in 64 bits so that it
  // cannot wrap. If the flash size cannot be had, the full size stands.
  uint32_t offset = 0, flashSize = 0;
  ZYL_STATUS status = _ZylBolskGetModuleOffset(adapter, module, &offset);
  if (status != kZylSuccess) return status;
  *size = kBolskOptionRomSize;
  // An option ROM placed past the flash's end has no room at all.
  if (ZylGetFlashSize(adapter, &flashSize) == kZylSuccess && (uint64_t)offset + kBolskOptionRomSize > flashSize) {
    *size = flashSize > offset ? flashSize - offset : 0;
    ZylMaskedDebugPrint(kZylDebugFlash, "Warning! OROM size decreased to 0x%x", *size);
  }
  return kZylSuccess;
}

ZYL_STATUS _ZylCundoGetFlashModuleSize(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *size) {
  if (size == nullptr || !Supported(adapter, module)) return kZylInvalidParameter;
  if (module == kZylModuleShadowRam) {
    *size = kCundo.bankSize;
    return kZylSuccess;
  }
  // The one size on cundo that is stored in the EEPROM, counted in sectors: a word of 125 means
  // 125 * 4096 = 512000 bytes.
  if (module == kZylModuleFreeArea) {
    uint16_t word = 0;
    ZYL_STATUS status = ZylReadEeprom16(adapter, ZORB_EEPROM_FREE_AREA_SIZE_CUNDO, &word);
    if (status != kZylSuccess) return status;
    // Both 0 and the empty value are refused, with the same status as a corrupt pointer, so no
    // write is measured against them.
    if (word == 0 || word == kZylModulePointerEmpty) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Shadow RAM FPA size corrupted!\n");
      return ZylFlashModuleStatus(kZylCodeShadowRamPointers);
    }
    *size = (uint32_t)word * kSectorBytes;
    return kZylSuccess;
  }
  // Starts at 0 and the status is not looked at, so a size that was not stored counts as a small
  // flash and gives the smaller module size.
  uint32_t flashSize = 0;
  ZylGetFlashSize(adapter, &flashSize);
  *size = flashSize <= kLargeFlash ? kCundoModuleSmall : kCundoModuleLarge;
  return kZylSuccess;
}

uint32_t _ZylCundoGetFwUpdateModuleCode(uint32_t module) {
  switch (module) {
    case kZylModuleShadowRam: return ZORB_FLUP_MODULE_SHADOW_RAM;
    case kZylModuleOptionRom: return ZORB_FLUP_MODULE_OPTION_ROM;
    case kZylModuleFirmware: return ZORB_FLUP_MODULE_FIRMWARE;
    case kZylModuleBehindPointer4: return ZORB_FLUP_MODULE_POINTER4;
  }
  // The free area has no code of its own, as it is where data is put and not a module the firmware
  // takes over.
  return 0;
}

// ------------------------------------------------------------ slot operations
ZYL_STATUS _ZylBolskGetModuleFromComboImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image,
                                            uint32_t length, void **out, uint32_t *outLength) {
  return Locate(adapter, kBolsk, module, image, length, out, outLength);
}
ZYL_STATUS _ZylCundoGetModuleFromComboImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image,
                                            uint32_t length, void **out, uint32_t *outLength) {
  return Locate(adapter, kCundo, module, image, length, out, outLength);
}

ZYL_STATUS _ZylBolskReadFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, void *buffer,
                                    uint32_t length) {
  // The map lives on the stack and its address is passed on, so it is good for the duration of
  // this call only.
  ZylFlashModuleMap map = MapOf(kBolsk);
  return ZylReadFlashModuleByMap(adapter, &map, module, offset, buffer, length);
}
ZYL_STATUS _ZylCundoReadFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, void *buffer,
                                    uint32_t length) {
  ZylFlashModuleMap map = MapOf(kCundo);
  return ZylReadFlashModuleByMap(adapter, &map, module, offset, buffer, length);
}

ZYL_STATUS _ZylBolskUpdateFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, const uint8_t *data,
                                      uint32_t length) {
  return Update(adapter, kBolsk, module, offset, data, length);
}
ZYL_STATUS _ZylCundoUpdateFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, const uint8_t *data,
                                      uint32_t length) {
  return Update(adapter, kCundo, module, offset, data, length);
}

ZYL_STATUS _ZylBolskWriteFlashModule(ZYL_ADAPTER *adapter, uint32_t module, const uint8_t *data, uint32_t length) {
  // The write runs while the arguments are evaluated; Reported then merely logs the outcome and
  // passes it on.
  return Reported(kBolsk, &Generation::writeFailure, BolskWrite(adapter, module, data, length));
}
ZYL_STATUS _ZylCundoWriteFlashModule(ZYL_ADAPTER *adapter, uint32_t module, const uint8_t *data, uint32_t length) {
  return Reported(kCundo, &Generation::writeFailure, CundoWrite(adapter, module, data, length));
}

ZYL_STATUS _ZylBolskWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                    ZylProgressCallback progress) {
  // No Reported around this one, since WriteImage logs the image failure text itself.
  return WriteImage(adapter, kBolsk, image, length, progress);
}
ZYL_STATUS _ZylCundoWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                    ZylProgressCallback progress) {
  return WriteImage(adapter, kCundo, image, length, progress);
}

ZYL_STATUS _ZylBolskWriteSharedFlashImage(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                          ZylProgressCallback progress) {
  // The offset itself is not used. Asking for it shows whether the firmware pointer is usable: if
  // not, the generic shared writer takes the image, as no module could be placed by its pointer.
  uint32_t firmware = 0;
  ZYL_STATUS status = _ZylBolskGetModuleOffset(adapter, kZylModuleFirmware, &firmware);
  if (status == ZylFlashModuleStatus(kZylCodeShadowRamPointers))
    return ZylGenericWriteSharedFlashImage(adapter, image, length, progress);
  status = ZylWriteFlashImage(adapter, image, length, progress);
  // The bank comes last and only after a success, so a failed image write leaves the EEPROM's copy
  // as it was.
  if (status == kZylSuccess) status = WriteShadowRamFromImage(adapter, kBolsk, image, length);
  return Reported(kBolsk, &Generation::imageFailure, status);
}

ZYL_STATUS _ZylCundoWriteSharedFlashImage(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                          ZylProgressCallback progress) {
  ZYL_STATUS status = ZylWriteFlashImage(adapter, image, length, progress);
  // In direct mode the bank is not written and the result is that of the modules alone.
  if (status == kZylSuccess && ZylGetFlashAccessMode(adapter) != kZylZorbFlashDirect)
    status = WriteShadowRamFromImage(adapter, kCundo, image, length);
  return Reported(kCundo, &Generation::imageFailure, status);
}

// ------------------------------------------------------------ slots

void _ZylBolskSetFlashModuleSlots(ZYL_ADAPTER *adapter) {
  // Overwrites the generic image writer and the two null slots that _ZylZorbSetFlashSlots has set
  // just before.
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->IsFlashModuleSupported = _ZylBolskIsFlashModuleSupported;
  t->GetFlashModuleSize = _ZylBolskGetFlashModuleSize;
  t->GetModuleFromComboImage = _ZylBolskGetModuleFromComboImage;
  t->ReadFlashModule = _ZylBolskReadFlashModule;
  t->WriteFlashImage = _ZylBolskWriteFlashImage;
  t->WriteSharedFlashImage = _ZylBolskWriteSharedFlashImage;
}

void _ZylCundoSetFlashModuleSlots(ZYL_ADAPTER *adapter) {
  // Called from _ZylCundoSetupFlswFlashFunctions, so these slots are installed in interface mode.
  // GetModuleFromComboImage is left out because _ZylZorbSetFlashSlots gives it to cundo in any
  // mode.
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->IsFlashModuleSupported = _ZylCundoIsFlashModuleSupported;
  t->GetFlashModuleSize = _ZylCundoGetFlashModuleSize;
  t->ReadFlashModule = _ZylCundoReadFlashModule;
  t->WriteFlashImage = _ZylCundoWriteFlashImage;
  t->WriteSharedFlashImage = _ZylCundoWriteSharedFlashImage;
}
