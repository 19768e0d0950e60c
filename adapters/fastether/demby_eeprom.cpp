// The 10/100 EEPROM: a Microwire part of 64 or 256 words driven bit by bit
// through the EEPROM control register; sizing, word access, the checksum
// word, image writes, the manageability CRC and the version words.
#include <string.h>

#include "adapters/fastether/demby_i.h"
#include "src/zylchecksum.h"
#include "src/zyleeprom.h"

namespace {

// Talks to the serial EEPROM by setting and clearing single lines in one control register. Each
// transfer clears the lines, raises chip select, shifts out an opcode and an address, moves 16
// data bits and ends by dropping chip select. The number of address bits depends on the part, so
// word access first makes sure that EepromSize in the private record is known. Checksum, image and
// version operations are built on the word access, some through the layer's general calls.
constexpr uint32_t kBitWaitUs = 5;
constexpr uint32_t kSelectWaitUs = 10;
// Each round waits twice 5 microseconds, so 200000 rounds give the part about 2 seconds to finish
// a write.
constexpr uint32_t kReadyRounds = 200000;
constexpr uint32_t kDataBits = 16;
constexpr uint32_t kMaxSizeWords = 256;
constexpr uint16_t kNoVersion = 0xFFFF;

uint8_t Control(ZYL_ADAPTER *adapter) { return _ZylDembyRead8(adapter, kDembyEepromControl); }
void SetControl(ZYL_ADAPTER *adapter, uint8_t value) { _ZylDembyWrite8(adapter, kDembyEepromControl, value); }

// Starts from low clock and data lines, so that raising chip select is not taken together with a
// stray clock edge. The other bits of the register keep their values.
void Begin(ZYL_ADAPTER *adapter) {
  SetControl(adapter, (uint8_t)(Control(adapter) & ~(kDembyEeClock | kDembyEeDataIn | kDembyEeDataOut)));
}

// Dropping and raising chip select ends the command before and makes the part look for a new start
// bit. Without the low phase, the next opcode would be read as more bits of the old command.
void Select(ZYL_ADAPTER *adapter) {
  uint8_t value = Control(adapter);
  SetControl(adapter, (uint8_t)(value & ~kDembyEeSelect));
  ZylDelayMicroseconds(kSelectWaitUs);
  SetControl(adapter, (uint8_t)(value | kDembyEeSelect));
}

// One full pulse; the part takes its data input on the rising edge, so ShiftOut sets the data line
// and waits before calling this.
void Clock(ZYL_ADAPTER *adapter) {
  uint8_t value = Control(adapter);
  SetControl(adapter, (uint8_t)(value | kDembyEeClock));
  ZylDelayMicroseconds(kBitWaitUs);
  SetControl(adapter, (uint8_t)(value & ~kDembyEeClock));
  ZylDelayMicroseconds(kBitWaitUs);
}

// Bits go out highest first: a value of 6 in 3 bits is sent as 1, 1, 0. Bits above the given count
// are dropped.
void ShiftOut(ZYL_ADAPTER *adapter, uint32_t value, uint32_t bits) {
  for (uint32_t i = bits; i > 0; --i) {
    uint8_t control = Control(adapter);
    control = (value >> (i - 1) & 1) != 0 ? (uint8_t)(control | kDembyEeDataIn) : (uint8_t)(control & ~kDembyEeDataIn);
    SetControl(adapter, control);
    ZylDelayMicroseconds(kBitWaitUs);
    Clock(adapter);
  }
}

// The extra pulse after chip select has dropped lets the part finish and release its output line.
void End(ZYL_ADAPTER *adapter) {
  SetControl(adapter, (uint8_t)(Control(adapter) & ~(kDembyEeSelect | kDembyEeDataIn)));
  Clock(adapter);
}

// A write ends when the part raises DO with chip select high; no answer
// is an outcome the caller does not get.
void WaitReady(ZYL_ADAPTER *adapter) {
  // The part shows its busy state on the data line only after chip select has gone low and high
  // again, which Select does. It also leaves chip select high for a command that follows.
  Select(adapter);
  for (uint32_t round = 0; round < kReadyRounds; ++round) {
    ZylDelayMicroseconds(kBitWaitUs);
    if ((Control(adapter) & kDembyEeDataOut) != 0) return;
    ZylDelayMicroseconds(kBitWaitUs);
  }
}

}  // namespace

// An EEPROM not sized at the open is sized at its first use: clocking 8
// address bits into a 64-word part would garble every word it reads and
// write each word to the wrong place.
uint16_t _ZylDembyKnownEepromSize(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  // Zero stands for not sized yet, the state the cleared record starts in. The caller must have
  // checked that the private record exists.
  if (priv->EepromSize == 0) {
    uint32_t size = 0;
    ZylDembyGetEepromSize(adapter, &size);
    priv->EepromSize = (uint16_t)size;
  }
  return priv->EepromSize;
}

namespace {

// Beside the range check this call sizes the EEPROM if needed, so it has to come before
// AddressBits, which reads EepromSize as it stands.
bool IndexInRange(ZYL_ADAPTER *adapter, uint32_t index) { return index < _ZylDembyKnownEepromSize(adapter); }

// Six bits address 64 words and eight bits address 256.
uint32_t AddressBits(const ZylDembyAdapterInterface *priv) {
  return priv->EepromSize == kDembyEeSmallWords ? 6 : 8;
}

}  // namespace

ZYL_STATUS ZylDembyGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  if (adapter == nullptr || size == nullptr) return kZylInvalidParameter;
  uint32_t words = 1;
  Begin(adapter);
  Select(adapter);
  ShiftOut(adapter, kDembyEeReadOpcode, kDembyEeOpcodeBits);
  uint8_t value = Control(adapter);
  // Address bits until the part answers its dummy zero.
  for (;;) {
    // Each address bit doubles the count: a 64-word part answers after six bits, 2 to the 6th.
    words *= 2;
    SetControl(adapter, (uint8_t)((value | kDembyEeDataOut) & ~kDembyEeDataIn));
    ZylDelayMicroseconds(kBitWaitUs);
    Clock(adapter);
    value = Control(adapter);
    // A part silent after eight bits takes a ninth, which makes 512, and is then counted as 256
    // words.
    if (words > kMaxSizeWords) {
      words = kMaxSizeWords;
      break;
    }
    if ((value & kDembyEeDataOut) == 0) break;
  }
  for (uint32_t i = 0; i < kDataBits; ++i) {
    SetControl(adapter, kDembyEeClock);
    ZylDelayMicroseconds(kBitWaitUs);
    Control(adapter);
    ZylDelayMicroseconds(kBitWaitUs);
    SetControl(adapter, 0);
    ZylDelayMicroseconds(kBitWaitUs);
  }
  End(adapter);
  *size = words;
  return kZylSuccess;
}

ZYL_STATUS ZylDembyReadEeprom16(ZYL_ADAPTER *adapter, uint32_t index, uint16_t *word) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  // The index is checked before the word pointer, so a call wrong in both hears about the index.
  if (priv != nullptr && !IndexInRange(adapter, index)) return _ZylDembyIndexBad();
  if (priv == nullptr || word == nullptr) return kZylInvalidParameter;
  Begin(adapter);
  Select(adapter);
  ShiftOut(adapter, kDembyEeReadOpcode, kDembyEeOpcodeBits);
  ShiftOut(adapter, index, AddressBits(priv));
  uint8_t value = Control(adapter);
  uint16_t data = 0;
  for (uint32_t i = 0; i < kDataBits; ++i) {
    SetControl(adapter, (uint8_t)(value | kDembyEeClock));
    ZylDelayMicroseconds(kBitWaitUs);
    value = Control(adapter);
    // Sampled while the clock is high and shifted in from the right, highest bit first: the bits
    // 1, 0, 1 build up 5.
    data = (uint16_t)(data << 1 | ((value & kDembyEeDataOut) != 0 ? 1 : 0));
    ZylDelayMicroseconds(kBitWaitUs);
    SetControl(adapter, (uint8_t)(value & ~kDembyEeClock));
    ZylDelayMicroseconds(kBitWaitUs);
  }
  End(adapter);
  *word = data;
  return kZylSuccess;
}

ZYL_STATUS ZylDembyWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t index, uint16_t word) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv != nullptr && !IndexInRange(adapter, index)) return _ZylDembyIndexBad();
  if (priv == nullptr) return kZylInvalidParameter;
  uint32_t n = AddressBits(priv);
  Begin(adapter);
  Select(adapter);
  // Writing has to be enabled first. The command is 5 bits long and is padded with zeros to the
  // full length, 9 bits for a 64-word part and 11 for a 256-word one.
  ShiftOut(adapter, kDembyEeEnableCommand << (n - 2), n + 3);
  Select(adapter);
  WaitReady(adapter);
  ShiftOut(adapter, kDembyEeWriteOpcode, kDembyEeOpcodeBits);
  ShiftOut(adapter, index, n);
  ShiftOut(adapter, word, kDataBits);
  // The part programs the word on its own time. The disable command below must wait for it, as a
  // busy part takes no command.
  WaitReady(adapter);
  Select(adapter);
  // Writes are locked again after each word, so stray clocking later cannot change the contents.
  ShiftOut(adapter, n == 6 ? kDembyEeDisable6 : kDembyEeDisable8, n + 3);
  WaitReady(adapter);
  End(adapter);
  return kZylSuccess;
}

ZYL_STATUS ZylDembyCalculateEepromChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum) {
  if (_ZylDembyPrivate(adapter) == nullptr || checksum == nullptr) return kZylInvalidParameter;
  uint16_t size = _ZylDembyKnownEepromSize(adapter);
  // Wraps the module's own word reader in the form the shared checksum code takes.
  auto read = [adapter](uint32_t index, uint16_t *word) { return ZylDembyReadEeprom16(adapter, index, word); };
  return ZylChecksumWord(read, 0, size - 1u, kDembyEeChecksumTarget, checksum);
}

// A checksum that could not be worked out is not written, and the caller
// hears why.
ZYL_STATUS ZylDembyUpdateEepromChecksum(ZYL_ADAPTER *adapter) {
  ZylDembyAdapterInterface *priv = _ZylDembyPrivate(adapter);
  if (priv == nullptr) return kZylInvalidParameter;
  uint16_t checksum = 0;
  ZYL_STATUS status = ZylDembyCalculateEepromChecksum(adapter, &checksum);
  if (status != kZylSuccess) return status;
  // The calculation above has sized the part, so EepromSize is not 0 here. The checksum goes into
  // the last word, index 63 of 64.
  ZylDembyWriteEeprom16(adapter, (uint32_t)priv->EepromSize - 1, checksum);
  uint16_t word = 0;
  ZylDembyReadEeprom16(adapter, 0, &word);
  return kZylSuccess;
}

ZYL_STATUS ZylDembyWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t keep,
                                    uint16_t *previous) {
  if (!_ZylDembyValid(adapter)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return ZylStatus(kZylWordEepromImageBad);
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  if (count > size) count = size;
  // Without the keep flag the MAC address words stay as they are.
  uint32_t first = keep == 0 ? kDembyEeMacWords : 0;
  // Words equal to the previous image are skipped, which saves slow write cycles; that array must
  // hold at least count words.
  for (uint32_t i = first; i < count; ++i)
    if (previous == nullptr || previous[i] != image[i]) ZylDembyWriteEeprom16(adapter, i, image[i]);
  // The checksums are worked out again from the part once the words are in.
  return ZylUpdateAllEepromChecksums(adapter);
}

uint32_t _ZylDembyHasManageabilityCrc(ZYL_ADAPTER *adapter, uint16_t *, uint32_t) {
  if (adapter == nullptr) return 0;
  return _ZylDembyGeneration(adapter) >= kDembyGeneration5 ? 1 : 0;
}

ZYL_STATUS ZylDembyEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, bool update) {
  // Controllers before generation 5 have no such CRC, which counts as success with the image
  // untouched.
  if (_ZylDembyHasManageabilityCrc(adapter, image, count) == 0) return kZylSuccess;
  return _ZylValidateAsf1Crc(adapter, image, count, kDembyEeWordAsfCrc, kDembyEeAsfFirstByte, update ? 1 : 0);
}

// The version word (bits 15:12 major, 11:4 minor, 3:0 build), as a text.
ZYL_STATUS ZylDembyGetEepromVersion(ZYL_ADAPTER *adapter, char *text, uint32_t textSize) {
  if (adapter == nullptr || text == nullptr) return kZylInvalidParameter;
  uint16_t word8 = 0, word9 = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, kDembyEeWordVersion, &word8);
  if (status == kZylSuccess) status = ZylReadEeprom16(adapter, kDembyEeWordVersion2, &word9);
  if (status != kZylSuccess) return status;
  if (_ZylDembyGeneration(adapter) < kDembyGeneration6) return ZylStatusNotImplemented();
  // Two words of 0xFFFF are what an erased part reads as, so there is no version to show.
  if (word8 == kNoVersion && word9 == kNoVersion) return ZylStatusNotImplemented();
  // A version word of 0x1234 becomes 1.35.4: major 1, minor 0x23, build 4.
  return ZylFormatVersionText(text, textSize, "%d.%d.%d", word8 >> kDembyEeVersionMajorShift,
                              (word8 >> kDembyEeVersionMinorShift) & kDembyEeVersionMinorMask,
                              word8 & kDembyEeVersionBuildMask);
}

// From the generation that keeps its version in words 8 and 9 on, those
// words hold no part number, and nothing else does.
ZYL_STATUS ZylDembyReadPbaNumber(ZYL_ADAPTER *, uint32_t *) { return ZylStatus(kZylWordNotSupported); }

bool _ZylDembyEepromCompatibilityBit(ZYL_ADAPTER *adapter) {
  uint16_t word = 0;
  if (ZylReadEeprom16(adapter, kDembyEeWordCompat, &word) != kZylSuccess) return false;
  // One bit must be set and another clear, so neither an all-ones nor an all-zeros word passes.
  return (word & kDembyEeCompatSet) != 0 && (word & kDembyEeCompatClear) == 0;
}
