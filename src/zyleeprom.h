// EEPROM routines the family modules share: size detection by a marker word,
// word access to an EEPROM image or to the adapter's EEPROM, and the
// checksums that protect the manageability areas and firmware blocks. Every
// checksum routine works on the image when one is given, else on the device.
#pragma once

#include <stdint.h>

#include "src/zyl.h"

constexpr uint32_t kZylTraceEepromSize = kZylDebugEeprom | kZylDebugEntry | kZylDebugInit;
constexpr uint32_t kZylTraceEepromWords = kZylDebugEeprom;

// The standard CRC-8 (polynomial 0x07, initial 0, no final XOR).
uint8_t ZylCrc8Update(uint8_t crc, uint8_t byte);

// Finds the EEPROM's size in words by writing a marker and looking for its
// aliases; the word it overwrote is put back. 0, or the failing access's
// status (the size then stays at the candidate being tried). A caller whose
// access path reaches fewer than 32,768 words gives that count: candidates
// past it are not tried, and a part that fills the first one tried, or
// where the marker is never seen, is not measured (0x200A).
ZYL_STATUS _ZylGenericDetectEepromSize(ZYL_ADAPTER *adapter, uint32_t *size, uint32_t reachWords = 0x8000);

// A MAC address kept in three EEPROM words from first on, two bytes a word,
// the first of each pair in the low byte (or the high byte where a family
// keeps them so). The read stops at the first failed word and answers it;
// the write writes every word and answers the first failure, so that a
// later word's success never hides an earlier one's failure.
ZYL_STATUS _ZylReadAddressWords(ZYL_ADAPTER *adapter, uint32_t first, uint8_t *address, bool highFirst = false);
ZYL_STATUS _ZylWriteAddressWords(ZYL_ADAPTER *adapter, uint32_t first, const uint8_t *address,
                                 bool highFirst = false);

// 0 where the adapter's open level set up its EEPROM word access; where it
// left the EEPROM no words, what a word read answers there. A call built on
// the word access answers that instead of success having read or written
// nothing.
ZYL_STATUS _ZylEepromWordAccess(ZYL_ADAPTER *adapter);

ZYL_STATUS _ZylReadImageOrEepromWord(ZYL_ADAPTER *adapter, uint32_t index, const uint16_t *image, uint32_t count,
                                     uint16_t *value);
ZYL_STATUS _ZylWriteImageOrEepromWord(ZYL_ADAPTER *adapter, uint32_t index, uint16_t *image, uint32_t count,
                                      uint16_t value);

ZYL_STATUS _ZylCalculateAsf1Crc(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count, uint32_t startByte,
                                uint8_t *crc);
ZYL_STATUS _ZylValidateAsf1Crc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t crcWord,
                               uint32_t startByte, uint8_t update);
ZYL_STATUS _ZylCalculateAsf2Checksum(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count, uint32_t blockStart,
                                     uint16_t *checksum);
ZYL_STATUS _ZylValidateAsf2Checksum(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t unused1,
                                    uint32_t unused2, uint8_t update);
ZYL_STATUS _ZylCalculateFlashBlockCrc(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count,
                                      uint32_t pointerWord, uint8_t *crc, uint32_t *blockStart);
ZYL_STATUS _ZylValidateFlashBlockCrc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t pointerWord,
                                     uint8_t update);
ZYL_STATUS _ZylCalculatePointerBlockCrc(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count,
                                        uint32_t pointerWord, uint8_t *crc, uint32_t *blockStart);
ZYL_STATUS _ZylValidatePointerBlockCrc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t pointerWord,
                                       uint8_t update);
ZYL_STATUS _ZylCalculateOffsetBlockCrc(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t count,
                                       uint32_t blockWord, uint8_t *crc, uint32_t *crcWord);
ZYL_STATUS _ZylValidateOffsetBlockCrc(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint32_t blockWord,
                                      uint8_t update);
