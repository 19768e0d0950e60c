// The gigabit module's NVM flash: where it is, its identification, and
// the flash operations the module installs of its own.
#pragma once

#include "adapters/gigabit/corla.h"
#include "src/zylflash_ops.h"

// The module's own flash ids: the chipset GbE region, a shared or
// protected flash whose part is unknown, the sabro protected view, no
// flash; and the maker whose parts give their device byte at the top of
// the JEDEC id and take a status write before writes.
constexpr uint16_t kZylCorlaFlashIdGbe = 0xA086, kZylCorlaFlashIdShared = 0x8086, kZylCorlaFlashIdProtected = 0xFAFA,
                   kZylCorlaFlashIdNone = 0xFFFF;
constexpr uint8_t kZylCorlaFlashMakerTopId = 0xBF;
constexpr uint8_t kZylCorlaErasedFlashByte = 0xFF;

// Finding and identifying the flash.
ZYL_STATUS _ZylCorlaGetFlashBar(ZYL_ADAPTER *adapter, ZYL_DEVICE *device);
ZYL_STATUS ZylCorlaMapAndIdFlash(ZYL_ADAPTER *adapter);
void _ZylCorlaUnmapFlash(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetupFlashBitBang(ZYL_ADAPTER *adapter);
void _ZylCorlaAcquireFlashBitBang(ZYL_ADAPTER *adapter);
void _ZylCorlaReleaseFlashBitBang(ZYL_ADAPTER *adapter);
uint32_t _ZylCorlaGetFlashSizeFromEeprom(ZYL_ADAPTER *adapter);
bool _ZylCorlaIsEepromValid(ZYL_ADAPTER *adapter);
bool _ZylCorlaIsFlashThroughHardware(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSetFlashOpcodesInRegisterSet(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaGetConfiguredXandroFlashIdAndSize(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaIdFlashFromRegisterSet(ZYL_ADAPTER *adapter);
// The protected part found by trial commits of the Shadow RAM.
ZYL_STATUS _ZylCorlaGetXandroFlashIdAndSize(ZYL_ADAPTER *adapter, uint32_t *size, uint16_t *id);
ZYL_STATUS _ZylCorlaFillAndCommitShadowRam(ZYL_ADAPTER *adapter, uint8_t chipErase, uint8_t sectorErase,
                                           uint32_t sectorSize, uint8_t partFlag);

// Slots: address, size, id and information.
ZYL_STATUS _ZylCorlaGetFlashAddress(ZYL_ADAPTER *adapter, uint64_t *mapped, uint64_t *physical);
ZYL_STATUS _ZylCorlaGetFlashSize(ZYL_ADAPTER *adapter, uint32_t *size);
// An operation that reads the flash byte by byte holds its size: each
// byte's transfer asks for it, and the answer found first stands (the
// access mode is not read again per byte) until the operation releases it.
void _ZylCorlaHoldFlashSize(ZYL_ADAPTER *adapter);
void _ZylCorlaReleaseFlashSize(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaGetFlashId(ZYL_ADAPTER *adapter, uint16_t *id);
ZYL_STATUS _ZylCorlaGetFlashInfo(ZYL_ADAPTER *adapter, ZylFlashInfo *info);

// Write enable, erase, the image write that keeps the NVM banks, and the
// I/O BAR's flash data window.
ZYL_STATUS _ZylCorlaEnableFlashWrites(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaDisableFlashWrites(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaEraseFlashImage(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaEraseProtectedFlashImage(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaEraseFlashAbove8K(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaWriteFlashImageKeepHeader(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                              ZylProgressCallback progress);
ZYL_STATUS _ZylCorlaIoReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylCorlaIoReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS _ZylCorlaIoReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS _ZylCorlaIoWriteFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylCorlaIoWriteFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylCorlaIoWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);
ZYL_STATUS _ZylCorlaGenericVerifyFlash(ZYL_ADAPTER *adapter, uint32_t *start);

// The sabro controller's flash through its flash software interface.
uint32_t _ZylSabroGetFlashAccessMode(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSabroSetupFlswRegisters(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSabroSetFlashFunctions(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSabroIdentifyFlash(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSabroAcquireFlashOwnership(ZYL_ADAPTER *adapter, uint8_t write);
ZYL_STATUS _ZylSabroReleaseFlashOwnership(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSabroEraseFlashmage(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSabroKeepMacAddressInImage(ZYL_ADAPTER *adapter, uint8_t *image, uint32_t length);
ZYL_STATUS _ZylSabroWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                    ZylProgressCallback progress);

// The chipset LAN's GbE region.
ZYL_STATUS _ZylCorlaGbeWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);
ZYL_STATUS _ZylCorlaGbeWriteFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylCorlaGbeWriteFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylCorlaGbeReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS _ZylCorlaGbeReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS _ZylCorlaGbeReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylCorlaGbeEraseFlashImage(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaGbeEraseFlashSector(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length);
void _ZylCorlaFillGbeFlashSlots(ZYL_ADAPTER *adapter);

// The chipset LAN's platform flash through software sequencing (built,
// installed only by the descriptor check).
ZYL_STATUS _ZylCorlaSwsReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS _ZylCorlaSwsWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);
ZYL_STATUS _ZylCorlaSwsEraseFlashImage(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSwsEraseFlashSector(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length);
ZYL_STATUS _ZylCorlaSwsEnableFlashWrites(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSwsDisableFlashWrites(ZYL_ADAPTER *adapter);
void _ZylCorlaSetSwSequencingFlashFunctions(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaSwsIdentifyFlash(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylCorlaCheckFlashDescriptor(ZYL_ADAPTER *adapter);

// The flashless models' OTP.
ZYL_STATUS _ZylSabroWaitOtpAccess(ZYL_ADAPTER *adapter, uint32_t mask, uint32_t expected, uint32_t timeoutUs,
                                  uint32_t stepUs);
ZYL_STATUS _ZylSabroInitializeOtp(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSabroIsOtpAvailable(ZYL_ADAPTER *adapter, uint8_t *available);
ZYL_STATUS _ZylSabroReadOtp32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylSabroWriteOtp32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylSabroGetOtpLockBit(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *bit);
ZYL_STATUS _ZylSabroSetOtpLockBit(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t bit);
ZYL_STATUS _ZylSabroGetOtpProtectionStatus(ZYL_ADAPTER *adapter, uint8_t *value);
void _ZylCorlaFillOtpSlots(ZYL_ADAPTER *adapter, uint32_t flags);

// The flash slots of the module, by MAC id and init flags.
void _ZylCorlaFillFlashSlots(ZYL_ADAPTER *adapter, uint32_t flags);
