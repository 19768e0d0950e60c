// Generic adapter flash support that the family modules build on or place
// in their flash slots: recording an identified part, serial flash over
// bit-banged register lines, erasing and image writing, parallel and
// memory-mapped flash, and the flash software-sequencing interface.
#pragma once

#include <stdint.h>

#include "src/zyl.h"
#include "src/zylflash.h"

// Debug categories of the flash support.
constexpr uint32_t kZylTraceFlashEntry = kZylDebugEntry;
constexpr uint32_t kZylTraceFlashInit = kZylDebugEntry | kZylDebugInit;
constexpr uint32_t kZylTraceFlashImage = kZylDebugFlash;
constexpr uint32_t kZylTraceFlashError = kZylDebugPhyType | kZylDebugFlash;
constexpr uint32_t kZylTraceSharedEeprom = kZylDebugFlash | kZylDebugEeprom;

// Builders of the flash support's status words.
ZYL_STATUS ZylStatusTimeout(void);
ZYL_STATUS ZylStatusFlashWriteFailed(void);
ZYL_STATUS ZylStatusFlashImageBad(void);
ZYL_STATUS ZylStatusFlashIdUnknown(void);

// Part kinds of the flash part table.
constexpr uint32_t kZylFlashKindPage = 0;
constexpr uint32_t kZylFlashKindAai = 1;
constexpr uint32_t kZylFlashKindProtected = 2;

// ------------------------------------------------------------ part recording
// Records the identified part (its row with the size actually found) and,
// when the row asks for it, clears the part's block protection.
ZYL_STATUS _ZylSetFlashPart(ZYL_ADAPTER *adapter, const ZylFlashPart *part, uint32_t size);

// ------------------------------------------------------------ bit-banged serial flash
// Where the flash's lines are: set by the family module before any call
// below; kept in the FlashInfo bytes reserved for it.
struct ZylBitBangSpi {
  uint32_t ControlRegister;  // holds the clock and chip-select bits
  uint32_t ClockMask;
  uint32_t ChipSelectMask;   // line level: 0 selects the flash
  uint32_t DataRegister;     // holds the data bits
  uint32_t DataOutMask;
  uint32_t DataInMask;
  uint8_t DataInShift;  // brings the masked data-in bit to bit 0
};
static_assert(sizeof(ZylBitBangSpi) <= sizeof(ZylFlashInfo::BitBang), "fits its FlashInfo bytes");

void ZylSetBitBangSpi(ZYL_ADAPTER *adapter, const ZylBitBangSpi *lines);
void ZylGetBitBangSpi(const ZYL_ADAPTER *adapter, ZylBitBangSpi *lines);
// The busy poll after a program; false when the part stayed busy.
bool _ZylSerialFlashProgramDone(ZYL_ADAPTER *adapter);

// Serial flash commands.
constexpr uint8_t kZylSpiWriteStatus = 0x01;
constexpr uint8_t kZylSpiPageProgram = 0x02;
constexpr uint8_t kZylSpiRead = 0x03;
constexpr uint8_t kZylSpiWriteDisable = 0x04;
constexpr uint8_t kZylSpiReadStatus = 0x05;
constexpr uint8_t kZylSpiWriteEnable = 0x06;
constexpr uint8_t kZylSpiReadId15 = 0x15;
constexpr uint8_t kZylSpiEnableStatusWrite = 0x50;
constexpr uint8_t kZylSpiReadId90 = 0x90;
constexpr uint8_t kZylSpiJedecId = 0x9F;
constexpr uint8_t kZylSpiReadIdAB = 0xAB;
constexpr uint8_t kZylSpiAaiProgram = 0xAF;
constexpr uint8_t kZylSpiAaiWordProgram = 0xAD;
constexpr uint8_t kZylSpiFastRead = 0x0B;
// Erase opcodes: the usual ones, then the older parts' own.
constexpr uint8_t kZylSpiChipErase = 0xC7;
constexpr uint8_t kZylSpiSectorErase = 0x20;
constexpr uint8_t kZylSpiBlockErase = 0xD8;
constexpr uint8_t kZylSpiChipErase60 = 0x60;
constexpr uint8_t kZylSpiChipErase62 = 0x62;
constexpr uint8_t kZylSpiSectorEraseD7 = 0xD7;
constexpr uint8_t kZylSpiPageErase = 0xDB;
constexpr uint8_t kZylSpiBlockErase52 = 0x52;
constexpr uint8_t kZylSpiStatusBusy = 0x01;
constexpr uint8_t kZylSpiStatusUnprotected = 0x02;
constexpr uint8_t kZylSpiStatusProtected = 0xBE;  // lock, all block protection, bit 1

void _ZylSpiRaiseClock(ZYL_ADAPTER *adapter);
void _ZylSpiLowerClock(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSpiSetChipSelect(ZYL_ADAPTER *adapter, uint32_t level);
ZYL_STATUS _ZylSpiSetDataOut(ZYL_ADAPTER *adapter, uint32_t level);
uint32_t _ZylSpiReadDataIn(ZYL_ADAPTER *adapter);
void _ZylSpiClockOutBit(ZYL_ADAPTER *adapter, uint8_t bit);
uint8_t _ZylSpiClockInBit(ZYL_ADAPTER *adapter);
void _ZylSpiSendByte(ZYL_ADAPTER *adapter, uint8_t byte);
ZYL_STATUS _ZylSpiSendDataByte(ZYL_ADAPTER *adapter, uint8_t byte);
uint16_t _ZylSpiReadWord(ZYL_ADAPTER *adapter);

uint8_t _ZylSerialFlashReadStatus(ZYL_ADAPTER *adapter);
void _ZylSerialFlashWriteEnable(ZYL_ADAPTER *adapter);
void _ZylSerialFlashWriteDisable(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSerialFlashReadByte(ZYL_ADAPTER *adapter, uint32_t address, uint8_t *value);
ZYL_STATUS _ZylSerialFlashRead16(ZYL_ADAPTER *adapter, uint32_t address, uint16_t *value);
ZYL_STATUS _ZylSerialFlashRead32(ZYL_ADAPTER *adapter, uint32_t address, uint32_t *value);
ZYL_STATUS _ZylSerialFlashReadFromStart(ZYL_ADAPTER *adapter, uint32_t count, uint8_t *buffer);
// One read command for count consecutive bytes from a 24-bit address.
ZYL_STATUS ZylSerialFlashReadBytes(ZYL_ADAPTER *adapter, uint32_t address, uint32_t count, uint8_t *buffer);
ZYL_STATUS _ZylSerialFlashWrite8(ZYL_ADAPTER *adapter, uint32_t address, uint8_t value);
ZYL_STATUS _ZylSerialFlashWrite16(ZYL_ADAPTER *adapter, uint32_t address, uint16_t value);
ZYL_STATUS _ZylSerialFlashWrite32(ZYL_ADAPTER *adapter, uint32_t address, uint32_t value);
void _ZylSerialFlashSendProgram(ZYL_ADAPTER *adapter, uint32_t address, uint8_t value);
void _ZylSerialFlashAaiFirstByte(ZYL_ADAPTER *adapter, uint32_t address, uint8_t value);
void _ZylSerialFlashAaiNextByte(ZYL_ADAPTER *adapter, uint8_t value);
ZYL_STATUS _ZylSerialFlashWriteStatusRegister(ZYL_ADAPTER *adapter, uint32_t unprotect);
void _ZylUnprotectSerialFlash(ZYL_ADAPTER *adapter);
bool _ZylSerialFlashReadJedecId(ZYL_ADAPTER *adapter, uint32_t *size, uint16_t *id, const ZylFlashPart **part);
bool _ZylSerialFlashReadLegacyId(ZYL_ADAPTER *adapter, uint32_t *size, uint16_t *id, const ZylFlashPart **part);
ZYL_STATUS _ZylIdentifySerialFlash(ZYL_ADAPTER *adapter);

// Runs the module's hooks around a flash access.
void ZylFlashBeforeAccess(ZYL_ADAPTER *adapter);
void ZylFlashAfterAccess(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ erase and image writing
ZYL_STATUS _ZylGenericWriteFlashImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                      ZylProgressCallback progress);
ZYL_STATUS _ZylGenericWriteFlashRegion(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                       ZylProgressCallback progress);
// The manageability corrections go back into the caller's image.
ZYL_STATUS ZylGenericWriteSharedFlashImage(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                           ZylProgressCallback progress);
// The whole-image writer in the shared-image slot.
inline ZYL_STATUS _ZylGenericWriteFlashImageShared(ZYL_ADAPTER *adapter, void *image, uint32_t length,
                                                   ZylProgressCallback progress) {
  return _ZylGenericWriteFlashImage(adapter, image, length, progress);
}
ZYL_STATUS _ZylSerialFlashWriteImage(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                     ZylProgressCallback progress);
ZYL_STATUS _ZylSerialFlashUsingBarsWriteImage(ZYL_ADAPTER *adapter, const void *data, uint32_t length,
                                              uint32_t offset, ZylProgressCallback progress);
ZYL_STATUS _ZylAtmelSerialFlashWriteImage(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                          ZylProgressCallback progress);
ZYL_STATUS _ZylSstSerialFlashWriteImage(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                        ZylProgressCallback progress);
ZYL_STATUS _ZylSerialFlashEraseChip(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylSerialFlashEraseForImage(ZYL_ADAPTER *adapter, uint32_t length);
ZYL_STATUS _ZylSerialFlashEraseSector(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length);
ZYL_STATUS _ZylGenericEraseFlashSector(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length);
ZYL_STATUS _ZylSerialFlashEraseRange(ZYL_ADAPTER *adapter, uint32_t length, uint8_t opcode, uint32_t sectorSize);
ZYL_STATUS _ZylEraseFlashSectorUnsupported(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length);

// Shared image: the EEPROM contents in its first 8 KiB, the flash after.
constexpr uint32_t kZylSharedImageMinimum = 0x100000;
constexpr uint32_t kZylSharedFlashOffset = 0x2000;
constexpr uint32_t kZylSharedEepromBytes = 0x1000;

// ------------------------------------------------------------ parallel and memory-mapped flash
ZYL_STATUS _ZylGetFlashIdAndSize(ZYL_ADAPTER *adapter, uint32_t *size, uint16_t *id);
uint32_t _ZylGetParallelFlashSize(uint16_t id);
ZYL_STATUS _ZylReadMappedFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylReadMappedFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS _ZylReadMappedFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS _ZylWriteMappedFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylWriteMappedFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylWriteMappedFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);
ZYL_STATUS _ZylEraseParallelFlash(ZYL_ADAPTER *adapter);
bool _ZylFlashNeedsErase(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylParallelFlashWaitToggle(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylEraseParallelFlashBytewise(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylEraseParallelFlashChip(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylParallelFlashCommandWriteImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                              ZylProgressCallback progress);
ZYL_STATUS _ZylJedecParallelFlashWriteImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                            ZylProgressCallback progress);
ZYL_STATUS _ZylParallelFlashPageWriteImage(ZYL_ADAPTER *adapter, const void *image, uint32_t length,
                                           ZylProgressCallback progress);

// The parallel families, by JEDEC id.
bool ZylIsProgramSetupFlash(uint16_t id);
bool ZylIsJedecByteFlash(uint16_t id);
// Page size of a page-programmed part; 0 for any other id.
uint32_t ZylParallelFlashPageSize(uint16_t id);

// ------------------------------------------------------------ software sequencing
// The three register offsets in FlashInfo.
constexpr uint32_t kZylFlswControlIndex = 0;
constexpr uint32_t kZylFlswDataIndex = 1;
constexpr uint32_t kZylFlswCountIndex = 2;
// Commands as they sit in the control register.
constexpr uint32_t kZylFlswCommandRead = 0x00000000;
constexpr uint32_t kZylFlswCommandWrite = 0x01000000;
constexpr uint32_t kZylFlswCommandErase = 0x02000000;
constexpr uint32_t kZylFlswCommandMask = 0x0F000000;
constexpr uint32_t kZylFlswAddressMask = 0x00FFFFFF;
constexpr uint32_t kZylFlswAccepted = 1u << 28;
constexpr uint32_t kZylFlswBusy = 1u << 29;
constexpr uint32_t kZylFlswDone = 1u << 30;
constexpr uint32_t kZylFlswFlag = 1u << 31;
constexpr uint32_t kZylFlswMaxBytes = 4095;
constexpr uint32_t kZylFlswReadDwords = 1023;
constexpr uint32_t kZylFlswWriteDwords = 64;
constexpr uint32_t kZylFlswSector = 0x1000;
constexpr uint32_t kZylFlswEraseGroup = 0x4000;

ZYL_STATUS _ZylFlswWaitForDone(ZYL_ADAPTER *adapter, bool *flag);
ZYL_STATUS _ZylFlswIssueCommand(ZYL_ADAPTER *adapter, uint32_t command, uint32_t address);
ZYL_STATUS _ZylFlswSetByteCount(ZYL_ADAPTER *adapter, uint32_t count);
ZYL_STATUS _ZylFlswWriteData(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count, uint32_t value);
ZYL_STATUS _ZylFlswReadData(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count, uint32_t *value);
ZYL_STATUS _ZylFlswWriteFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t value);
ZYL_STATUS _ZylFlswWriteFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
ZYL_STATUS _ZylFlswWriteFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylFlswReadFlash8(ZYL_ADAPTER *adapter, uint32_t offset, uint8_t *value);
ZYL_STATUS _ZylFlswReadFlash16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value);
ZYL_STATUS _ZylFlswReadFlash32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
// Fills the sector-erase slot, whose arguments it takes.
ZYL_STATUS ZylFlswEraseFlashRegion(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length);
ZYL_STATUS _ZylFlswEnableFlashWrites(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylFlswDisableFlashWrites(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylFlswReadFlashData(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length, uint32_t *buffer,
                                 ZylProgressCallback progress);
ZYL_STATUS _ZylFlswReadFlashImage(ZYL_ADAPTER *adapter, void *buffer, uint32_t *length, ZylProgressCallback progress);
ZYL_STATUS _ZylFlswWriteFlashData(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t length, const uint8_t *data,
                                  ZylProgressCallback progress);
ZYL_STATUS _ZylFlswWriteFlashRegion(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t offset,
                                    ZylProgressCallback progress);
