// Flash modules behind Shadow RAM pointer words, as the families whose NVM
// is a set of modules share them: pointer decoding, the Shadow RAM bank of
// a combined image, reading a module, a module's place inside a combined
// image, and the firmware's authentication of a new module.
#pragma once

#include <stdint.h>

#include "src/zyl.h"

// The status word of a module operation's code.
ZYL_STATUS ZylFlashModuleStatus(uint32_t code);

// Flash module ids of the layer.
enum ZylFlashModule : uint32_t {
  kZylModuleShadowRam = 0,
  kZylModuleOptionRom = 7,
  kZylModuleFirmware = 9,
  kZylModuleBehindPointer4 = 10,
  kZylModuleFreeArea = 13,
};

// A pointer word: bit 15 set counts 4 KB units in bits 14:0, clear gives
// the byte offset itself.
uint32_t ZylDecodeModulePointer(uint16_t word);
constexpr uint16_t kZylModulePointerEmpty = 0xFFFF;

// The image offset of the Shadow RAM bank whose signature byte (the bank's
// byte signatureAt) has bits 7:6 = 01b, trying offset 0 then bankSize;
// false when neither is valid.
bool ZylFindShadowRamBank(const uint8_t *image, uint32_t length, uint32_t bankSize, uint32_t *offset,
                          uint32_t signatureAt = 0);
// True when the byte has the valid bank's signature, bits 7:6 = 01b.
bool ZylIsShadowRamSignature(uint8_t byte);
// Pointer word w of a combined image, read little-endian from its start;
// false when the image is too short to hold it.
bool ZylImageWord(const uint8_t *image, uint32_t length, uint32_t word, uint16_t *value);
// The module at offset with size inside the image, or the "Corrupted
// image" failure; size stays the caller's on success.
ZYL_STATUS ZylLocateModuleInImage(const uint8_t *image, uint32_t length, uint32_t offset, uint32_t size,
                                  void **module, uint32_t *moduleLength);

// How a family finds its modules on the device.
struct ZylFlashModuleMap {
  bool (*IsSupported)(ZYL_ADAPTER *adapter, uint32_t module);
  ZYL_STATUS (*GetSize)(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *size);
  ZYL_STATUS (*GetOffset)(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *offset);
  const char *ReadFailureText;  // "Error: <operation> returned %x\n"
};

// Reads length bytes of a module from offset within it into buffer (the
// rest of the buffer 0xFF), shortened to the module's end.
ZYL_STATUS ZylReadFlashModuleByMap(ZYL_ADAPTER *adapter, const ZylFlashModuleMap *map, uint32_t module,
                                   uint32_t offset, void *buffer, uint32_t length);

// The device's module (size bytes, 0xFF where it reads short) with length
// bytes of data put in at offset, in a buffer the caller frees with
// ZylFreeMemory; the caller has checked that offset + length <= size.
ZYL_STATUS ZylMergeIntoDeviceModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t size, uint32_t offset,
                                    const uint8_t *data, uint32_t length, uint8_t **buffer);

// A Shadow RAM bank of an image as EEPROM words (little-endian byte
// pairs), with the words listed taken from the device instead; the caller
// frees *words with ZylFreeMemory.
ZYL_STATUS ZylBankWordsKeepingDevice(ZYL_ADAPTER *adapter, const void *bank, uint32_t bankLength,
                                     const uint32_t *deviceWords, uint32_t deviceWordCount, uint16_t **words,
                                     uint32_t *count);

// A new module written to the free area and handed to the firmware to
// authenticate: the checks before, the trigger, the wait and the adapter's
// MAC address put back afterwards.
struct ZylFirmwareUpdate {
  uint32_t updateRegister;
  uint32_t keepMask;     // bits of the update register the trigger keeps
  uint32_t code;         // the module's code, ORed in with start
  const char *banner;    // "Upgrading ... - redirecting writes to 1st free area\n"
  // Nullable: true when the update must not start now (it then ends with
  // success, writing nothing).
  bool (*Postpone)(ZYL_ADAPTER *adapter);
};
// *written says whether the firmware was asked to take the module.
ZYL_STATUS ZylAuthenticatedFlashWrite(ZYL_ADAPTER *adapter, const ZylFirmwareUpdate *update, const uint8_t *data,
                                      uint32_t length, uint32_t flashOffset, bool *triggered);

// Starts nothing: waits for the firmware's verdict on an update already
// triggered through the update register (bit 29 done, bit 30 bad image),
// 200 ms first, then every 200 ms for up to 5 s.
ZYL_STATUS ZylWaitFirmwareAuthentication(ZYL_ADAPTER *adapter, uint32_t updateRegister);
constexpr uint32_t kZylFirmwareUpdateDone = 1u << 29;
constexpr uint32_t kZylFirmwareUpdateBad = 1u << 30;
constexpr uint32_t kZylFirmwareUpdateStart = 1u << 31;
