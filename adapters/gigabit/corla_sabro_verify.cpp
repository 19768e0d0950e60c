// Verifying an image against sabro's protected flash view, module by
// module: the valid Shadow RAM bank (without the words the controller
// rewrites itself), the option ROM and the running firmware; and the
// module slots each access mode gets.
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_sabro.h"
#include "adapters/gigabit/shared/quon_regs.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/zylflash.h"

namespace {

// Word 0x12: bits 15:14 = 01b in the valid bank.
constexpr uint32_t kBankSelectByte = 2 * QUON_NVM_EEPROM_SIZE;
// The word is little-endian, so its bits 15:14 sit in the second byte: word 0x12 starts at byte
// 0x24 and the signature is in byte 0x25.
constexpr uint32_t kBankSignatureByte = kBankSelectByte + 1;
constexpr uint32_t kOptionRomStart = 8 * 1024;  // behind both NVM banks
constexpr uint32_t kPxeBlockBytes = 1024, kMacBlockBytes = 6;
constexpr uint32_t kProgressStep = 1000;
// The controller keeps these words itself: addresses, the size and
// signature words, the checksum and the module pointers.
constexpr uint32_t kSkippedWords[] = {
    QUON_NVM_MAC_ADDR,
    QUON_NVM_MAC_ADDR + 1,
    QUON_NVM_MAC_ADDR + 2,
    QUON_NVM_FIRMWARE_PTR_SABRO,
    QUON_NVM_FLASH_SIZE_SABRO,
    QUON_NVM_EEPROM_SIZE,
    0x30,
    0x31,
    QUON_NVM_CHECKSUM_REG,
    QUON_NVM_FREE_AREA_PTR_SABRO,
    QUON_NVM_FREE_AREA_SIZE_SABRO,
};

ZYL_STATUS ReadFailed() { return ZylFlashModuleStatus(kZylCodeFlashReadFailed); }

// Takes a word index, not a byte offset; VerifyShadowRam halves its byte counter before asking.
bool SkippedWord(uint32_t word) {
  for (uint32_t w : kSkippedWords)
    if (w == word) return true;
  return false;
}

// Tells whether byte i lies in the block a Shadow RAM pointer names. Pointers count words, so
// pointer 0x100 with 6 bytes covers bytes 0x200 to 0x205. An empty pointer covers nothing, so the
// bytes are then compared as usual.
bool InBlock(uint16_t pointer, uint32_t bytes, uint32_t i) {
  if (pointer == kZylModulePointerEmpty) return false;
  uint64_t start = 2ull * pointer;
  return start <= i && i < start + bytes;
}

// What a comparison needs, passed along by reference. The image and failedAt belong to the caller;
// failedAt and progress may be null. The two Verify steps take a copy, so each can set its own
// differs without touching the other's.
struct Compare {
  ZYL_ADAPTER *adapter;
  const uint8_t *image;
  uint32_t length;
  uint32_t *failedAt;
  ZylProgressCallback progress;
  ZYL_STATUS differs;  // what a differing byte gives
};

// Reports at multiples of kProgressStep. The second argument is the remainder of the division, not
// a decimal fraction: i = 3000 of 7000 gives 42 and 6000. The product is 64-bit because i * 100
// would overflow 32 bits from about 43 million on.
void Progress(const Compare &c, uint32_t i) {
  if (c.progress == nullptr || i % kProgressStep != 0 || c.length == 0) return;
  uint64_t percent = (uint64_t)i * 100;
  c.progress((uint32_t)(percent / c.length), (uint32_t)(percent % c.length));
}

// Logs the offset, hands it to the caller if wanted, and passes the status through so that callers
// can return it in one statement.
ZYL_STATUS Fail(const Compare &c, ZYL_STATUS status, const char *text, uint32_t at) {
  ZylMaskedDebugPrint(kZylDebugFlash, text, at);
  if (c.failedAt != nullptr) *c.failedAt = at;
  return status;
}

// One flash byte against one image byte.
ZYL_STATUS CompareByte(const Compare &c, uint32_t flashAt, uint32_t imageAt) {
  uint8_t value = 0;
  // A failed read and a differing byte give different log lines and take their status from
  // different places. Both report the flash offset, which need not equal the image offset.
  if (ZylReadFlash8(c.adapter, flashAt, &value) != kZylSuccess)
    return Fail(c, ReadFailed(), "Flash read error at offset 0x%x\n", flashAt);
  if (value != c.image[imageAt]) return Fail(c, c.differs, "Flash verify error at offset 0x%x\n", flashAt);
  return kZylSuccess;
}

// A range the image must hold whole: a short image is bad, never read past.
ZYL_STATUS CompareRange(const Compare &c, uint32_t flashAt, uint32_t imageAt, uint32_t size) {
  // The sum is 64-bit so that a large imageAt cannot wrap past the check. A size of zero passes as
  // long as imageAt itself is not beyond the end.
  if ((uint64_t)imageAt + size > c.length) return ZylStatusFlashImageBad();
  for (uint32_t i = 0; i < size; ++i) {
    Progress(c, flashAt + i);
    ZYL_STATUS status = CompareByte(c, flashAt + i, imageAt + i);
    if (status != kZylSuccess) return status;
  }
  return kZylSuccess;
}

ZYL_STATUS ReadWord(const Compare &c, uint32_t word, uint16_t *value, const char *text) {
  if (ZylReadEeprom16(c.adapter, word, value) != kZylSuccess) return Fail(c, ReadFailed(), text, word);
  return kZylSuccess;
}

// Compares the device's valid bank with the image's valid bank, which may be different ones. The
// PXE and MAC pointers are read first, since the loop needs them to leave out the blocks they
// name.
ZYL_STATUS VerifyShadowRam(Compare c) {
  uint16_t pxe = 0, mac = 0, select = 0;
  ZYL_STATUS status = ReadWord(c, QUON_NVM_PXE_PTR_SABRO, &pxe, "Flash read error at offset 0x%x\n");
  if (status == kZylSuccess) status = ReadWord(c, QUON_NVM_ALT_MAC_ADDR_PTR, &mac, "Flash read error at offset 0x%x\n");
  if (status != kZylSuccess) return status;
  uint32_t size = 0;
  status = ZylGetFlashModuleSize(c.adapter, kZylModuleShadowRam, &size);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error reading flash Shadow Ram module siz\n");
    return status;
  }
  if (ZylReadFlash16(c.adapter, kBankSelectByte, &select) != kZylSuccess)
    return Fail(c, ReadFailed(), "Flash read error at offset 0x%x\n", kBankSelectByte);
  // Without a valid signature in the first bank the second one is taken, which starts right after
  // it: with a size of 4096 the bank begins at 0 or at 4096.
  uint32_t flashBank = ZylIsShadowRamSignature((uint8_t)(select >> 8)) ? 0 : size;
  // The length test guards the read of the signature byte. An image too short to hold it is given
  // the second bank and then fails the size check that follows.
  uint32_t imageBank = c.length > kBankSignatureByte && ZylIsShadowRamSignature(c.image[kBankSignatureByte]) ? 0 : size;
  if ((uint64_t)imageBank + size > c.length) return ZylStatusFlashImageBad();
  // A mismatch in this bank gives the same status as a failed read; VerifyModules sets
  // kZylInvalidParameter instead.
  c.differs = ReadFailed();
  for (uint32_t i = 0; i < size; ++i) {
    // Both bytes of a skipped word are left out, since i / 2 is the same for them: bytes 0x24 and
    // 0x25 are word 0x12. Skipped bytes report no progress either.
    if (SkippedWord(i / 2) || InBlock(pxe, kPxeBlockBytes, i) || InBlock(mac, kMacBlockBytes, i)) continue;
    Progress(c, i);
    status = CompareByte(c, flashBank + i, imageBank + i);
    if (status != kZylSuccess) return status;
  }
  return kZylSuccess;
}

// Compares the option ROM, if the device has one, and then the firmware. Both pointers come from
// the device and must be set, because they decide where the modules lie.
ZYL_STATUS VerifyModules(Compare c) {
  uint16_t freeArea = 0, firmware = 0;
  ZYL_STATUS status = ReadWord(c, QUON_NVM_FREE_AREA_PTR_SABRO, &freeArea, "Eeprom read error at offset 0x%x\n");
  if (status == kZylSuccess)
    status = ReadWord(c, QUON_NVM_FIRMWARE_PTR_SABRO, &firmware, "Eeprom read error at offset 0x%x\n");
  if (status != kZylSuccess) return status;
  if (freeArea == kZylModulePointerEmpty || firmware == kZylModulePointerEmpty) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Shadow RAM FW pointer corrupted!\n");
    return ReadFailed();
  }
  uint32_t deviceFirmware = ZylDecodeModulePointer(firmware);
  c.differs = kZylInvalidParameter;
  // If the free area or the firmware starts where the option ROM would, there is no option ROM to
  // compare. The firmware comparison below still runs.
  if (ZylDecodeModulePointer(freeArea) == kOptionRomStart || deviceFirmware == kOptionRomStart) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Option ROM not present in Flash ");
  } else {
    uint32_t deviceSize = 0, imageSize = 0;
    if (ZylGetFlashModuleSize(c.adapter, kZylModuleOptionRom, &deviceSize) != kZylSuccess) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error reading flash module size!\n");
      return ReadFailed();
    }
    if (ZylGetModuleOffsetInImage(c.adapter, kZylModuleOptionRom, c.image, c.length, &imageSize) != kZylSuccess) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Error reading flash module size from buffer!\n");
      return ZylStatusFlashImageBad();
    }
    // An image without an option ROM, size 0, is accepted: the range compared below is then empty.
    // With any other size the two must agree, and the start of the option ROM is reported as the
    // failing offset.
    if (imageSize != 0 && imageSize != deviceSize) {
      ZylMaskedDebugPrint(kZylDebugFlash, "Option ROM in file has different size than Option ROM in NVM!\n");
      if (c.failedAt != nullptr) *c.failedAt = kOptionRomStart;
      return kZylInvalidParameter;
    }
    status = CompareRange(c, kOptionRomStart, kOptionRomStart, imageSize);
    if (status != kZylSuccess) return status;
  }
  uint16_t imageFirmware = 0;
  uint32_t size = 0;
  if (!ZylImageWord(c.image, c.length, QUON_NVM_FIRMWARE_PTR_SABRO, &imageFirmware)) return ZylStatusFlashImageBad();
  status = ZylGetFlashModuleSize(c.adapter, kZylModuleFirmware, &size);
  if (status != kZylSuccess) {
    ZylMaskedDebugPrint(kZylDebugFlash, "Error reading FLASH FW module size");
    return status;
  }
  // The firmware may lie at different offsets in flash and image, so each side uses its own
  // pointer. The size comes from the device, and CompareRange rejects an image that ends before
  // it.
  return CompareRange(c, deviceFirmware, ZylDecodeModulePointer(imageFirmware), size);
}

}  // namespace

ZYL_STATUS _ZylSabroVerifyFlash(ZYL_ADAPTER *adapter, uint32_t, const void *image, uint32_t length,
                                uint32_t *failedAt, ZylProgressCallback progress) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return kZylInvalidParameter;
  // The success value in differs is a placeholder; each Verify step replaces it before its first
  // byte comparison.
  const Compare c = {adapter, static_cast<const uint8_t *>(image), length, failedAt, progress, kZylSuccess};
  // The hold must be paired with the release below. Both steps report errors by returning, so the
  // release is reached on failure too; an early return added in between would break that.
  _ZylCorlaHoldFlashSize(adapter);
  ZYL_STATUS status = VerifyShadowRam(c);
  if (status == kZylSuccess) status = VerifyModules(c);
  _ZylCorlaReleaseFlashSize(adapter);
  return status;
}

namespace {
constexpr uint16_t kDeviceWithoutModules = 0x1531;
}  // namespace

// Mode 2 empties the module, shared-write and verify slots, mode 0 gets the module-wise functions,
// and other modes verify with the generic function.
void _ZylSabroSetModuleFunctions(ZYL_ADAPTER *adapter, uint32_t mode) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  bool none = mode == 2;
  // This device keeps no modules the layer could reach.
  bool noModules = none || adapter->DeviceId == kDeviceWithoutModules;
  t->IsFlashModuleSupported = noModules ? nullptr : _ZylSabroIsFlashModuleSupported;
  t->GetFlashModuleSize = noModules ? nullptr : _ZylSabroGetFlashModuleSize;
  t->ReadFlashModule = noModules ? nullptr : _ZylSabroReadFlashModule;
  t->UpdateFlashModule = noModules ? nullptr : _ZylSabroUpdateFlashModule;
  // Filled in every mode, since it takes the image as input. Despite the slot's name the value is
  // a size, and VerifyModules uses it as one.
  t->GetModuleOffsetInImage = _ZylSabroGetModuleSizeInImage;
  t->WriteSharedFlashImage = none ? nullptr : _ZylSabroWriteSharedFlashImage;
  t->VerifyFlash = none ? nullptr : mode == 0 ? _ZylSabroVerifyFlash : _ZylGenericVerifyFlash;
  // In the other modes these two slots keep whatever was set before.
  if (mode == 0) {
    t->WriteFlashImage = _ZylSabroWriteFlashImageByModules;
    t->WriteFlashRegion = _ZylSabroWriteFlashRegion;
  }
}
