// The family's 64-word Microwire EEPROM, driven bit by bit through the
// EEPROM/flash control register, and the validated copy of it that the rest
// of the shared code reads.
#include "adapters/firstxg/shared/wimba_hw.h"
#include "src/zylchecksum.h"

using namespace wimba;

namespace {

// Talks to a serial EEPROM by toggling clock, data and chip-select bits in one control register,
// and keeps a checked copy of its words in hw->eeprom_image. A command is a chip select, an
// opcode, an address and data, each sent bit by bit, then an idle step that ends it. The cached
// getters go through wimba_ensure_eeprom_data, which reads the whole part again whenever the
// copy's signature word does not match. Writing a word clears that signature, so the next cached
// read reloads. The checksum functions read the part itself, not the copy.
constexpr uint32_t kPhaseUs = 50;  // one half of the fixed serial clock
constexpr uint32_t kReadyPolls = 200;
constexpr uint32_t kWordBits = 16;

uint32_t Eecd(wimba_hw *hw) { return wimba_read_reg(hw, kEecd); }
void SetEecd(wimba_hw *hw, uint32_t value) { wimba_write_reg(hw, kEecd, value); }

// Clock and data go low in a write of their own before chip select rises, so the part does not see
// a stray clock edge or start bit as it is selected.
void Select(wimba_hw *hw) {
  uint32_t v = Eecd(hw) & ~(kEecdClock | kEecdDataIn);
  SetEecd(hw, v);
  v |= kEecdChipSelect;
  SetEecd(hw, v);
}

void ClockHigh(wimba_hw *hw, uint32_t *v) {
  *v |= kEecdClock;
  SetEecd(hw, *v);
  ZylDelayMicroseconds(kPhaseUs);
}

void ClockLow(wimba_hw *hw, uint32_t *v) {
  *v &= ~kEecdClock;
  SetEecd(hw, *v);
  ZylDelayMicroseconds(kPhaseUs);
}

// Sends the lowest count bits of value, highest first: value 6 with count 3 goes out as 1, 1, 0.
// Each bit is on the line for one phase before the clock rises, as the part samples it on that
// edge.
void SendBits(wimba_hw *hw, uint32_t value, uint32_t count) {
  uint32_t v = Eecd(hw) & ~(kEecdDataIn | kEecdDataOut);
  for (uint32_t bit = count; bit-- > 0;) {
    v = (value >> bit) & 1 ? v | kEecdDataIn : v & ~kEecdDataIn;
    SetEecd(hw, v);
    ZylDelayMicroseconds(kPhaseUs);
    ClockHigh(hw, &v);
    ClockLow(hw, &v);
  }
  v &= ~kEecdDataIn;
  SetEecd(hw, v);
}

uint16_t ReceiveWord(wimba_hw *hw) {
  uint32_t v = Eecd(hw) & ~(kEecdDataOut | kEecdDataIn);
  uint16_t word = 0;
  for (uint32_t i = 0; i < kWordBits; ++i) {
    word = (uint16_t)(word << 1);
    ClockHigh(hw, &v);
    // The register is read again while the clock is high, because the part's output bit appears
    // there; the copy in v dates from before the edge.
    v = Eecd(hw) & ~kEecdDataIn;
    if (v & kEecdDataOut) word |= 1;
    ClockLow(hw, &v);
  }
  return word;
}

// Ends a command: chip select low for a clock, then high again with the
// clock low, which also starts a programming cycle's status output.
void Idle(wimba_hw *hw) {
  uint32_t v = Eecd(hw) & ~(kEecdChipSelect | kEecdClock);
  SetEecd(hw, v);
  ZylDelayMicroseconds(kPhaseUs);
  v |= kEecdClock;
  SetEecd(hw, v);
  ZylDelayMicroseconds(kPhaseUs);
  v |= kEecdChipSelect;
  SetEecd(hw, v);
  ZylDelayMicroseconds(kPhaseUs);
  v &= ~kEecdClock;
  SetEecd(hw, v);
  ZylDelayMicroseconds(kPhaseUs);
}

// Unlike Idle it leaves chip select low, so the part stays deselected after the last clock.
void Release(wimba_hw *hw) {
  uint32_t v = Eecd(hw) & ~(kEecdChipSelect | kEecdDataIn);
  SetEecd(hw, v);
  ClockHigh(hw, &v);
  ClockLow(hw, &v);
}

// The part drives DO high once its programming cycle is over.
bool WaitReady(wimba_hw *hw) {
  Idle(hw);
  // At 200 polls of 50 microseconds the wait gives up after about 10 milliseconds.
  for (uint32_t i = 0; i < kReadyPolls; ++i) {
    if (Eecd(hw) & kEecdDataOut) return true;
    ZylDelayMicroseconds(kPhaseUs);
  }
  return false;
}

// This one word stands for the whole copy, which is why clearing it is enough to have all the
// words read again.
bool ImageValid(const wimba_hw *hw) {
  return (hw->eeprom_image[kEepromWordSignature] & kEepromSignatureMask) == kEepromSignature;
}

uint16_t Cached(wimba_hw *hw, uint32_t index) { return wimba_get_cached_eeprom_word(hw, index); }

// The part's word read, for the checksum sums: a Microwire read has no
// way to fail.
auto PartRead(wimba_hw *hw) {
  return [hw](uint32_t index, uint16_t *word) {
    *word = wimba_eeprom_read_word(hw, index);
    return 0;
  };
}

}  // namespace

uint16_t wimba_eeprom_read_word(wimba_hw *hw, uint32_t index) {
  Select(hw);
  SendBits(hw, kEepromOpRead, kEepromOpReadBits);
  SendBits(hw, index, kEepromAddressBits);
  uint16_t word = ReceiveWord(hw);
  Idle(hw);
  return word;
}

// The part takes a write only between an enable and a disable command. Each command needs its own
// chip-select cycle, which the Idle calls between them provide.
void wimba_eeprom_write_word(wimba_hw *hw, uint32_t index, uint16_t value) {
  Select(hw);
  SendBits(hw, kEepromOpEnable, kEepromOpLongBits);
  SendBits(hw, 0, kEepromOpTrailerBits);
  Idle(hw);
  SendBits(hw, kEepromOpWrite, kEepromOpWriteBits);
  SendBits(hw, index, kEepromAddressBits);
  SendBits(hw, value, kWordBits);
  WaitReady(hw);  // a part that never reports ready is not an error here
  Idle(hw);
  SendBits(hw, kEepromOpDisable, kEepromOpLongBits);
  SendBits(hw, 0, kEepromOpTrailerBits);
  Release(hw);
  // The copy no longer matches the part: its next user reads it again.
  hw->eeprom_image[kEepromWordSignature] = 0;
}

bool wimba_get_eeprom_data(wimba_hw *hw) {
  static const char name[] = "wimba_get_eeprom_data";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  ZylMaskedDebugPrint(wimba_trace, "%s: wimba_ee: Reading eeprom data\n", name);
  uint16_t sum = 0;
  auto read = [hw](uint32_t index, uint16_t *word) {
    *word = hw->eeprom_image[index] = wimba_eeprom_read_word(hw, index);
    return 0;
  };
  // Each word is stored in the copy and added to the 16-bit sum in the same pass, so the checksum
  // covers just what was cached.
  ZylSumWords(read, 0, kEepromWords, &sum);
  if (sum != kEepromChecksumSum) {
    ZylMaskedDebugPrint(wimba_trace, "%s: wimba_ee: Checksum invalid.\n", name);
    // The signature word may have been read correctly even though the sum is wrong; left in place,
    // it would make ImageValid accept the bad copy.
    hw->eeprom_image[kEepromWordSignature] = 0;
    return false;
  }
  if (!ImageValid(hw)) {
    ZylMaskedDebugPrint(wimba_trace, "%s: wimba_ee: Signature invalid.\n", name);
    return false;
  }
  return true;
}

bool wimba_ensure_eeprom_data(wimba_hw *hw) { return ImageValid(hw) || wimba_get_eeprom_data(hw); }

uint16_t wimba_get_cached_eeprom_word(wimba_hw *hw, uint32_t index) {
  // An index out of range and an unusable EEPROM both give 0, which a caller cannot tell from a
  // stored 0. While the copy is invalid, every call reads the whole part again.
  if (index >= kEepromWords || !wimba_ensure_eeprom_data(hw)) return 0;
  return hw->eeprom_image[index];
}

bool wimba_get_ee_mac_addr(wimba_hw *hw, uint8_t *address) {
  static const char name[] = "wimba_get_ee_mac_addr";
  ZylMaskedDebugPrint(wimba_trace_entry, "Entering %s\n", name);
  if (!wimba_ensure_eeprom_data(hw)) return false;
  for (uint32_t i = 0; i < 6; ++i) {
    uint16_t word = hw->eeprom_image[i / 2];
    // Each word holds two address bytes, the low one first: a word of 0x1B00 gives 00 and then 1B.
    address[i] = (uint8_t)(i % 2 == 0 ? word : word >> 8);
    ZylMaskedDebugPrint(wimba_trace, "%s: mac(%d) = %.2X\n", name, (int)i, address[i]);
  }
  return true;
}

bool wimba_check_eeprom_checksum(wimba_hw *hw) {
  uint16_t sum = 0;
  ZylSumWords(PartRead(hw), 0, kEepromWords, &sum);
  return sum == kEepromChecksumSum;
}

// Works from the part's present contents, so it belongs after the last word has been changed.
// Storing the checksum also invalidates the cached copy.
void wimba_store_eeprom_checksum(wimba_hw *hw) {
  uint16_t checksum = 0;
  ZylChecksumWord(PartRead(hw), 0, kEepromWordChecksum, kEepromChecksumSum, &checksum);
  wimba_eeprom_write_word(hw, kEepromWordChecksum, checksum);
}

uint16_t wimba_cached_word3(wimba_hw *hw) { return Cached(hw, 3); }
// Word 8 is the low half: 0x1234 there and 0xABCD in word 9 give 0xABCD1234.
uint32_t wimba_cached_words8_9(wimba_hw *hw) { return (uint32_t)Cached(hw, 8) | (uint32_t)Cached(hw, 9) << 16; }
uint16_t wimba_cached_word10(wimba_hw *hw) { return Cached(hw, 10); }
uint16_t wimba_cached_word11(wimba_hw *hw) { return Cached(hw, 11); }
uint16_t wimba_cached_word12(wimba_hw *hw) { return Cached(hw, 12); }
uint16_t wimba_cached_word13(wimba_hw *hw) { return Cached(hw, kEepromWordDeviceId); }
uint16_t wimba_cached_word14(wimba_hw *hw) { return Cached(hw, 14); }
uint16_t wimba_cached_word15(wimba_hw *hw) { return Cached(hw, kEepromWordFlash); }
uint16_t wimba_cached_word32(wimba_hw *hw) { return Cached(hw, 32); }
// Byte numbers count two to a word, so bytes 68 and 69 are the low and high halves of word 34.
uint8_t wimba_cached_byte68(wimba_hw *hw) { return (uint8_t)Cached(hw, 34); }
uint8_t wimba_cached_byte69(wimba_hw *hw) { return (uint8_t)(Cached(hw, 34) >> 8); }
