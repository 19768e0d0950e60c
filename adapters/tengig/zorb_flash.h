// The 10-gigabit module's flash operations: access and identification of
// the NVM flash, and the flash modules of the two generations whose NVM is
// a set of modules.
#pragma once

#include "adapters/tengig/zorb_i.h"
#include "src/zylflash_module.h"

// Flash access modes (slot 141).
enum ZylZorbFlashAccessMode : uint32_t {
  // The interface mode is 0, so a mode must be compared by name and never tested as true or false.
  kZylZorbFlashThroughInterface = 0,
  kZylZorbFlashDirect = 1,
  kZylZorbFlashNone = 2,
  // _ZylZorbGetFlashAccessMode does not return this value.
  kZylZorbFlashModeUnknown = 3,
};

// ------------------------------------------------------------ access and identification
void _ZylZorbAcquireFlashBitBang(ZYL_ADAPTER *adapter);
// Drops the request raised by _ZylZorbAcquireFlashBitBang; the pin levels stay as the access left
// them.
void _ZylZorbReleaseFlashBitBang(ZYL_ADAPTER *adapter);
// Needs FlashInfo.Part filled in by an identification.
ZYL_STATUS _ZylZorbSetFlashOpcodes(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCundoIdentifyFlash(ZYL_ADAPTER *adapter);
bool _ZylCundoFlashPresent(ZYL_ADAPTER *adapter);
// Changes nothing and still succeeds when the adapter is older than cundo or is not in interface
// mode.
ZYL_STATUS _ZylCundoSetupFlswFlashFunctions(ZYL_ADAPTER *adapter);
uint32_t _ZylZorbGetFlashAccessMode(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbEnableFlashWrites(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbDisableFlashWrites(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbEraseFlashImage(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbGetFlashAddress(ZYL_ADAPTER *adapter, uint64_t *mapped, uint64_t *physical);
ZYL_STATUS _ZylZorbGetFlashSize(ZYL_ADAPTER *adapter, uint32_t *size);
ZYL_STATUS _ZylZorbGetFlashId(ZYL_ADAPTER *adapter, uint16_t *id);
ZYL_STATUS _ZylZorbGetFlashInfo(ZYL_ADAPTER *adapter, ZylFlashInfo *info);
// The text buffer must hold kZylFirmwareVersionBytes.
ZYL_STATUS _ZylCundoGetFirmwareVersion(ZYL_ADAPTER *adapter, void *text);

// ------------------------------------------------------------ modules
bool _ZylBolskIsFlashModuleSupported(ZYL_ADAPTER *adapter, uint32_t module);
bool _ZylCundoIsFlashModuleSupported(ZYL_ADAPTER *adapter, uint32_t module);
// Gives the number of the EEPROM word that holds the module's pointer, not the pointer itself.
// Shadow RAM has no such word and yields kZylInvalidParameter.
ZYL_STATUS _ZylBolskGetModulePointerWord(ZYL_ADAPTER *adapter, uint32_t module, uint8_t *word);
ZYL_STATUS _ZylCundoGetModulePointerWord(ZYL_ADAPTER *adapter, uint32_t module, uint8_t *word);
// Gives a byte offset in the flash, 0 for Shadow RAM; the others are read from their pointer words
// on each call.
ZYL_STATUS _ZylBolskGetModuleOffset(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *offset);
ZYL_STATUS _ZylCundoGetModuleOffset(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *offset);
ZYL_STATUS _ZylBolskGetFlashModuleSize(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *size);
ZYL_STATUS _ZylCundoGetFlashModuleSize(ZYL_ADAPTER *adapter, uint32_t module, uint32_t *size);
// Returns 0 for a module without a code, the free area among them.
uint32_t _ZylCundoGetFwUpdateModuleCode(uint32_t module);
// A module the image does not carry is reported as kZylCodeFlashRegionEmpty, which the image
// writers take as a reason to skip it, not to fail.
ZYL_STATUS _ZylBolskGetModuleFromComboImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image,
                                            uint32_t length, void **out, uint32_t *outLength);
ZYL_STATUS _ZylCundoGetModuleFromComboImage(ZYL_ADAPTER *adapter, uint32_t module, const void *image,
                                            uint32_t length, void **out, uint32_t *outLength);
ZYL_STATUS _ZylBolskReadFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, void *buffer,
                                    uint32_t length);
ZYL_STATUS _ZylCundoReadFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, void *buffer,
                                    uint32_t length);
// With a nonzero offset the whole module is rewritten, the new bytes merged into it.
ZYL_STATUS _ZylBolskUpdateFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, const uint8_t *data,
                                      uint32_t length);
ZYL_STATUS _ZylCundoUpdateFlashModule(ZYL_ADAPTER *adapter, uint32_t module, uint32_t offset, const uint8_t *data,
                                      uint32_t length);
// Always writes from the module's start, and length may be smaller than the module.
ZYL_STATUS _ZylBolskWriteFlashModule(ZYL_ADAPTER *adapter, uint32_t module, const uint8_t *data, uint32_t length);
ZYL_STATUS _ZylCundoWriteFlashModule(ZYL_ADAPTER *adapter, uint32_t module, const uint8_t *data, uint32_t length);
// Writes the modules but not the Shadow RAM bank, which is left to the shared variant below.
ZYL_STATUS _ZylBolskWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                    ZylProgressCallback progress);
ZYL_STATUS _ZylCundoWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                    ZylProgressCallback progress);
ZYL_STATUS _ZylBolskWriteSharedFlashImage(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                          ZylProgressCallback progress);
ZYL_STATUS _ZylCundoWriteSharedFlashImage(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                          ZylProgressCallback progress);
// Both setters overwrite generic slots, so they must run after the common slots are filled in.
void _ZylBolskSetFlashModuleSlots(ZYL_ADAPTER *adapter);
void _ZylCundoSetFlashModuleSlots(ZYL_ADAPTER *adapter);
