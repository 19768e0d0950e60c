// The gigabit EEPROM: detecting its kind, width and size, word access with
// the layer's bounds, the size word, the checksum word, erase, the direct
// register read and the shadow-RAM load after an OTP write.
#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_macids.h"

#include <string.h>

#include "adapters/gigabit/corla_life.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"
#include "src/devicegen_i.h"
#include "src/zyleeprom.h"

namespace {

// Finds out what kind of EEPROM or flash the controller has, how wide its addresses are and how
// many words it holds, then builds word access, the size word, the checksum and erase on that. The
// findings are held twice, in hw->nvm for the shared NVM code and in EepromInfo with its
// ZylCorlaEepromExtra bytes for the layer, so a change to one has to reach the other. The first
// size query runs detection, and word access asks for the size before touching the part.
// _ZylCorlaFillEepromSlots picks by MAC id which of these functions the layer calls.
constexpr uint32_t kDebugAccessTest = kZylDebugEntry | kZylDebugEeprom | kZylDebugInit;

// The host-interface control that starts the firmware on the size word's patch.
constexpr uint32_t kHicrPatch = QUON_HICR_FW_RESET_ENABLE | QUON_HICR_FW_RESET;

// Still fits the 16-bit hw->nvm.word_size; 65536 would wrap to 0 there.
constexpr uint32_t kMaxWords = 32768;
constexpr uint32_t kWordPause = 100;
// 10000 polls 5 microseconds apart: a read that never finishes is given up after about 50 ms.
constexpr uint32_t kReadDonePolls = 10000, kReadDonePause = 5;
// At most 100 pauses of 5 microseconds, so about 500 microseconds for a word that never completes.
constexpr uint32_t kShadowPolls = 100, kShadowPause = 5, kShadowWords = 2048;

// The patch table, the room check and the save and restore loops all use this count, so it must
// change with the table.
constexpr uint32_t kPatchWords = 68;
// What the firmware runs to rewrite a locked size word.
constexpr uint16_t kSizeWordPatch[kPatchWords] = {
    0x0078, 0x00AD, 0x0040, 0x0001, 0x0811, 0x080B, 0x3006, 0x0101, 0x3E04, 0x100E, 0xFE14, 0x619F,
    0x3E80, 0x2FDC, 0x3000, 0x2FAF, 0xFFFE, 0x402D, 0xFE12, 0x601F, 0x5B80, 0x2FAF, 0xFFFC, 0x402D,
    0xFE3F, 0x601F, 0x5A00, 0x2FAF, 0x89FE, 0x080D, 0x7A10, 0x67E0, 0x89FC, 0x082D, 0x0381, 0x2000,
    0x7C00, 0x6040, 0xC3FF, 0xFFFF, 0xFC00, 0x6000, 0x3C00, 0x0000, 0x0400, 0x6800, 0x1000, 0x1820,
    0x81FC, 0x108D, 0xFE12, 0x601F, 0x6180, 0x2FAF, 0x4780, 0x2FAF, 0xFE14, 0x619F, 0x7500, 0x27DC,
    0x4E49, 0x0249, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};
// 100 polls of 20 ms give the firmware about 2 seconds to finish the patch.
constexpr uint32_t kFwPolls = 100, kFwPollMs = 20, kPatchSettleUs = 500, kReloadMs = 100;

ZYL_STATUS IndexBad() { return ZylStatus(kZylWordEepromIndexBad); }
ZYL_STATUS WriteFailure() { return ZylStatus(kZylWordEepromWriteFailure); }
ZYL_STATUS ReadFailed() { return ZylStatus(kZylWordEepromReadFailed); }
ZYL_STATUS Timeout() { return ZylStatus(kZylWordTimeout); }
ZYL_STATUS NotSupported() { return ZylStatus(kZylWordNotSupported); }

using Widen = ZylCorlaMaskScope;

uint64_t IdOf(ZYL_ADAPTER *adapter) { return adapter->MacType; }

// Reads the register first so that the bits already set in it survive the write.
void SetEecdBits(ZYL_ADAPTER *adapter, uint32_t bits) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  quon_write_reg(hw, QUON_EECD, quon_read_reg(hw, QUON_EECD) | bits);
}

// The number of halvings that bring the size down to one word.
uint32_t Log2(uint32_t size) {
  // Rounds down when size is no power of two: 16384 gives 14, 300 gives 8, and both 1 and 0 give
  // 0.
  uint32_t n = 0;
  while (size > 1) {
    size >>= 1;
    ++n;
  }
  return n;
}

// Two MAC ids keep the size field in another word; code that composes the size word must take its
// index from here so that it edits the right one.
uint32_t SizeWordIndex(uint64_t id) {
  return id == kZylCorlaMacTobriB || id == kZylCorlaMacTobriC ? QUON_NVM_INIT_CONTROL2 : QUON_NVM_EEPROM_SIZE;
}

// Replaces only the size field in current, and on some ids the address-width bit, leaving the
// other bits of the word as they were. n is the base-2 logarithm of the size in words.
uint16_t ComposeSizeWord(uint64_t id, uint16_t current, uint32_t n, uint16_t addressBits) {
  if (ZylCorlaMacRowOf(id).microwireEeprom) {
    // This form counts from 128 words: 256 words (n = 8) give field 1, and 128 words or fewer give
    // 0.
    uint32_t field = n > 7 ? n - 7 : 0;
    uint16_t word = (uint16_t)(current & ~((uint32_t)QUON_NVM_EEPROM_SIZE_MASK << QUON_NVM_EEPROM_SIZE_SHIFT |
                                           QUON_NVM_EEPROM_SIZE_ADDR16_MICROWIRE));
    word = (uint16_t)(word | (field & QUON_NVM_EEPROM_SIZE_MASK) << QUON_NVM_EEPROM_SIZE_SHIFT);
    // The bit was cleared with the size field above, so a part with 8 address bits ends up without
    // it even if current had it set.
    if (addressBits == 16) word = (uint16_t)(word | QUON_NVM_EEPROM_SIZE_ADDR16_MICROWIRE);
    return word;
  }
  // Here the field counts from 64 words: 16384 words (n = 14) give 8. _ZylCorlaDetectEepromSize
  // turns it back with 1 << (8 + 6), so the two formulas have to stay inverse to each other.
  uint32_t field = n >= 6 ? n - 6 : 0;
  if (id == kZylCorlaMacTobriB || id == kZylCorlaMacTobriC)
    return (uint16_t)((current & ~((uint32_t)QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_MASK_TOBRI
                                   << QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_SHIFT_TOBRI)) |
                      (field & QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_MASK_TOBRI)
                          << QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_SHIFT_TOBRI);
  return (uint16_t)((current & ~((uint32_t)QUON_NVM_EEPROM_SIZE_MASK_LATER << QUON_NVM_EEPROM_SIZE_SHIFT)) |
                    (field & QUON_NVM_EEPROM_SIZE_MASK_LATER) << QUON_NVM_EEPROM_SIZE_SHIFT);
}

// A range test, so it depends on the numeric order of the MAC ids; an id added between the two
// ends gets the size word slots.
bool HasSizeWordSlots(uint64_t id) { return id >= kZylCorlaMacBemlaB && id <= kZylCorlaMacTobriA; }

}  // namespace

// ------------------------------------------------------------ the record's module bytes
ZylCorlaEepromExtra _ZylCorlaGetEepromExtra(const ZYL_ADAPTER *adapter) {
  // The caller gets a copy. Changes to it are lost until _ZylCorlaPutEepromExtra stores them, and
  // ModuleOwned must be at least as large as the struct because memcpy checks nothing.
  ZylCorlaEepromExtra extra;
  memcpy(&extra, adapter->EepromInfo.ModuleOwned, sizeof(extra));
  return extra;
}

// Stores the whole struct, so a copy taken before another function updated the record would undo
// that update. Fetch, change and store without such calls in between.
void _ZylCorlaPutEepromExtra(ZYL_ADAPTER *adapter, const ZylCorlaEepromExtra &extra) {
  memcpy(adapter->EepromInfo.ModuleOwned, &extra, sizeof(extra));
}

// ------------------------------------------------------------ detection
void _ZylCorlaInitNvmParams(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  quon_init_nvm_params(hw);
  // Detection starts without a page delay; _ZylCorlaDetectAndIdEeprom sets 10 ms once the stored
  // settings have proved workable.
  hw->nvm.spi_page_delay_ms = 0;
}

// Only waits: the caller must already have written the address and the start bit to EERD. True
// comes back at the first poll that shows the done bit.
bool _ZylCorlaWaitEepromReadDone(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  for (uint32_t i = 0; i < kReadDonePolls; ++i) {
    if (quon_read_reg(hw, QUON_EERD) & QUON_NVM_RW_DONE) return true;
    ZylDelayMicroseconds(kReadDonePause);
  }
  return false;
}

// Carries what the shared code holds in hw->nvm over to the layer's record. A type that is neither
// Microwire nor hardware flash is recorded as SPI.
void _ZylCorlaCopyNvmGeometry(ZYL_ADAPTER *adapter) {
  quon_nvm_info &nvm = _ZylCorlaHw(adapter)->nvm;
  ZylCorlaEepromExtra extra = _ZylCorlaGetEepromExtra(adapter);
  adapter->EepromInfo.Type = nvm.type == quon_nvm_eeprom_microwire ? kZylCorlaEepromMicrowire
                             : nvm.type == quon_nvm_flash_hw        ? kZylCorlaEepromFlash
                                                                    : kZylCorlaEepromSpi;
  extra.AddressBits = nvm.address_bits;
  extra.PageSize = nvm.page_size;
  adapter->EepromInfo.SizeInWords = nvm.word_size;
  _ZylCorlaPutEepromExtra(adapter, extra);
}

// Doubles as a test of the address width: the words are read with the current settings, and a
// wrong width is expected to show as a sum that does not match.
bool _ZylCorlaIsEepromChecksumValid(ZYL_ADAPTER *adapter) {
  uint16_t computed = 0, stored = 0;
  _ZylCorlaCalculateEepromChecksum(adapter, &computed);
  if (ZylReadEeprom16(adapter, QUON_NVM_CHECKSUM_REG, &stored) != 0) return false;
  return computed == stored;
}

// Judges the settings now in hw->nvm without writing to the part. It can leave a different address
// width behind, in both hw->nvm and the record, because a failed checksum makes it try the other
// one.
bool _ZylCorlaAreStoredSettingsWorkable(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylDebugInit, "Entering _ZylCorlaAreStoredSettingsWorkable\n");
  quon_hw *hw = _ZylCorlaHw(adapter);
  uint64_t id = IdOf(adapter);
  if (ZylCorlaMacRowOf(id).eepromPresenceBit && (quon_read_reg(hw, QUON_EECD) & QUON_EECD_PRES) == 0) {
    ZylMaskedDebugPrint(kZylDebugInit,
                        "HW does not believe EEPROM is present and valid. Flagging settings as unworkable.\n");
    return false;
  }
  _ZylCorlaCopyNvmGeometry(adapter);
  // Controllers whose row asks for no checksum have nothing more to test, so the settings are
  // accepted as they stand.
  if (!ZylCorlaMacRowOf(id).eepromChecksum) return true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ZylMaskedDebugPrint(kZylDebugInit, "Verifying EEPROM checksum\n");
    bool valid = _ZylCorlaIsEepromChecksumValid(adapter);
    ZylMaskedDebugPrint(kZylDebugInit, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
    // The second verdict is final. If that fails too, the switched width stays in place, and
    // _ZylCorlaDetermineEepromType then sets a geometry of its own.
    if (valid || attempt == 1) return valid;
    // The stored width may be the wrong one: try the other.
    ZylCorlaEepromExtra extra = _ZylCorlaGetEepromExtra(adapter);
    // 8 address bits with page size 8 become 16 with 32, and any other width becomes 8 with 8.
    // Width and page size belong together and have to be switched as a pair.
    bool wide = extra.AddressBits == 8;
    extra.AddressBits = wide ? 16 : 8;
    extra.PageSize = wide ? 32 : 8;
    hw->nvm.address_bits = extra.AddressBits;
    hw->nvm.page_size = extra.PageSize;
    _ZylCorlaPutEepromExtra(adapter, extra);
  }
  return false;
}

// Makes the type field in EECD agree with the recorded address width, type 1 for 8 bits and type 2
// for 16. Any other value in the field is left alone, and nothing is written when the two already
// agree.
void _ZylCorlaUpdateEecdForEepromType(ZYL_ADAPTER *adapter) {
  uint64_t id = IdOf(adapter);
  if (!ZylCorlaMacRowOf(id).eecdWidthFollowsEeprom) return;
  ZylMaskedDebugPrint(kZylDebugHardware, "Updating the EECD register for EEPROM type\n");
  quon_hw *hw = _ZylCorlaHw(adapter);
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  uint16_t bits = _ZylCorlaGetEepromExtra(adapter).AddressBits;
  uint32_t width = eecd & QUON_EECD_NVM_TYPE_MASK;
  if (width == QUON_EECD_NVM_TYPE_1 && bits != 8)
    quon_write_reg(hw, QUON_EECD, (eecd & ~QUON_EECD_NVM_TYPE_MASK) | QUON_EECD_NVM_TYPE_2);
  else if (width == QUON_EECD_NVM_TYPE_2 && bits != 16)
    quon_write_reg(hw, QUON_EECD, (eecd & ~QUON_EECD_NVM_TYPE_MASK) | QUON_EECD_NVM_TYPE_1);
}

// Puts one assumed geometry into hw->nvm and the record together, without checking that it suits
// the part; _ZylCorlaDoesEepromAccessWork does that. The word size set here also decides which
// word that test uses.
void _ZylCorlaSetEepromGeometry(ZYL_ADAPTER *adapter, uint32_t kind, uint16_t addressBits) {
  quon_nvm_info &nvm = _ZylCorlaHw(adapter)->nvm;
  ZylCorlaEepromExtra extra = _ZylCorlaGetEepromExtra(adapter);
  if (kind == kZylCorlaEepromMicrowire) {
    ZylMaskedDebugPrint(kZylDebugInit, "Setting Microwire %d bit address EEPROM\n", addressBits);
    nvm.type = quon_nvm_eeprom_microwire;
    nvm.opcode_bits = 3;
    nvm.bit_delay_us = 50;
    nvm.address_bits = addressBits;
    // The size follows from the address bits: 6 bits reach 64 words, 8 bits reach 256.
    nvm.word_size = addressBits == 6 ? 64 : 256;
  } else {
    ZylMaskedDebugPrint(kZylDebugInit, "Setting SPI %d bit address EEPROM\n", addressBits);
    nvm.type = quon_nvm_eeprom_spi;
    // With 8 address bits the opcode length is left as it was. After a Microwire trial that would
    // be 3, so _ZylCorlaDetermineEepromType has to go through the 16-bit SPI setting, which makes
    // it 8, before the 8-bit one.
    if (addressBits == 16) nvm.opcode_bits = 8;
    nvm.bit_delay_us = 1;
    nvm.address_bits = addressBits;
    nvm.page_size = addressBits == 16 ? 32 : 8;
    // A starting value for SPI; _ZylCorlaDetectEepromSize replaces it after a trial-based
    // detection.
    nvm.word_size = addressBits == 16 ? 16384 : 256;
    extra.PageSize = nvm.page_size;
  }
  adapter->EepromInfo.Type = kind;
  adapter->EepromInfo.SizeInWords = nvm.word_size;
  extra.AddressBits = addressBits;
  _ZylCorlaPutEepromExtra(adapter, extra);
  // Has to follow the store above, because the function reads the address bits back from the
  // record.
  if (kind == kZylCorlaEepromSpi) _ZylCorlaUpdateEecdForEepromType(adapter);
}

namespace {
// The access test's value, and the one it takes when the word already holds it.
constexpr uint16_t kTestPattern = 0xA5A5, kTestPatternOther = 0xA5A4;
}  // namespace

// Proves a geometry by writing the last word it claims to have and reading it back, word 63 for a
// 64-word setting. hw->nvm.word_size must therefore be set, and not 0, before the call.
bool _ZylCorlaDoesEepromAccessWork(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kDebugAccessTest,
                      "Entering _ZylCorlaDoesEepromAccessWork to test EEPROM settings by trial and error\n");
  quon_hw *hw = _ZylCorlaHw(adapter);
  uint16_t word = (uint16_t)(hw->nvm.word_size - 1), saved = 0, back = 0;
  ZylMaskedDebugPrint(kDebugAccessTest, "Reading word 0x%x from EEPROM to save it off.\n", word);
  quon_read_nvm(hw, word, 1, &saved);
  // The pattern has to differ from what is already stored, or a write that went nowhere would
  // still read back as a match. A word holding 0xA5A5 is tested with 0xA5A4.
  uint16_t test = saved == kTestPattern ? kTestPatternOther : kTestPattern;
  ZylMaskedDebugPrint(kDebugAccessTest, "Writing 0x%x to word 0x%x in EEPROM\n", test, word);
  quon_write_nvm(hw, word, 1, &test);
  quon_read_nvm(hw, word, 1, &back);
  ZylMaskedDebugPrint(kDebugAccessTest, "Read 0x%x from word 0x%x in EEPROM\n", back, word);
  if (back != test) {
    ZylMaskedDebugPrint(kDebugAccessTest, "Current settings do not work. EEPROM detection not yet complete.\n");
    return false;
  }
  ZylMaskedDebugPrint(kDebugAccessTest, "Current settings work. EEPROM detection succeeded\n");
  // Only a trial that passes gives its word back here; what a failed 16-bit SPI trial changed is
  // handled by PutBackChangedWords.
  quon_write_nvm(hw, word, 1, &saved);
  return true;
}

namespace {
// A write with 16 address bits reaches an 8-bit SPI part as a write at the
// address's high byte whose data begin with its low byte and run on within
// that byte's page: the 16-bit trial's pattern lands on words it never
// gives back. The words such a part can hold are read as it shows them
// before that trial, and put back where they changed once 8 bits are taken.
constexpr uint16_t kSpi8Words = 256;

// Reads under a borrowed 8-bit SPI setup and restores the whole hw->nvm afterwards, whether or not
// the read worked. words must have room for 256 entries, which are usable only if the result is
// true.
bool ReadAsEightBitSpi(quon_hw *hw, uint16_t *words) {
  quon_nvm_info kept = hw->nvm;
  hw->nvm.type = quon_nvm_eeprom_spi;
  hw->nvm.address_bits = 8;
  hw->nvm.opcode_bits = 8;
  hw->nvm.word_size = kSpi8Words;
  bool read = quon_read_nvm(hw, 0, kSpi8Words, words) == QUON_SUCCESS;
  hw->nvm = kept;
  return read;
}

// Works through whatever geometry is current, so 8-bit SPI must be set before the call. If the
// part cannot be read nothing is written, since there would be no way to tell which words changed.
void PutBackChangedWords(quon_hw *hw, uint16_t *kept) {
  uint16_t now[kSpi8Words];
  if (quon_read_nvm(hw, 0, kSpi8Words, now) != QUON_SUCCESS) return;
  // Comparing first keeps the writes to the words that the trial really altered.
  for (uint16_t w = 0; w < kSpi8Words; ++w)
    if (now[w] != kept[w]) (void)quon_write_nvm(hw, w, 1, &kept[w]);
}
}  // namespace

// Settles the geometry by elimination: the current settings, then Microwire with 6 and 8 address
// bits where the controller allows it, then SPI with 16. SPI with 8 bits is what remains, and it
// is taken without a test of its own.
void _ZylCorlaDetermineEepromType(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylDebugInit,
                      "Entering _ZylCorlaDetermineEepromType - current EEPROM settings were not workable\n");
  uint64_t id = IdOf(adapter);
  // Sets hw->nvm before the check below, so for these two ids the check starts from 16-bit SPI
  // rather than from what the shared code found.
  if (id == kZylCorlaMacTobriB || id == kZylCorlaMacTobriC) _ZylCorlaSetEepromGeometry(adapter, kZylCorlaEepromSpi, 16);
  // Runs even when the caller asked to skip the stored settings, so a part whose checksum matches
  // is not put through the write trials.
  if (!_ZylCorlaAreStoredSettingsWorkable(adapter)) {
    bool kept = false;
    if (ZylCorlaMacRowOf(id).microwireEeprom) {
      _ZylCorlaSetEepromGeometry(adapter, kZylCorlaEepromMicrowire, 6);
      kept = _ZylCorlaDoesEepromAccessWork(adapter);
      if (!kept) {
        _ZylCorlaSetEepromGeometry(adapter, kZylCorlaEepromMicrowire, 8);
        kept = _ZylCorlaDoesEepromAccessWork(adapter);
      }
    }
    if (!kept) {
      uint16_t eightBit[kSpi8Words];
      // Must come before the 16-bit trial, whose write may already have changed the words this
      // snapshot is meant to keep.
      bool eightBitRead = ReadAsEightBitSpi(_ZylCorlaHw(adapter), eightBit);
      _ZylCorlaSetEepromGeometry(adapter, kZylCorlaEepromSpi, 16);
      if (!_ZylCorlaDoesEepromAccessWork(adapter)) {
        _ZylCorlaSetEepromGeometry(adapter, kZylCorlaEepromSpi, 8);
        // Without a good snapshot nothing is put back, since eightBit would hold no reliable
        // contents.
        if (eightBitRead) PutBackChangedWords(_ZylCorlaHw(adapter), eightBit);
      }
    }
  }
  // Fetched only now because the geometry calls above stored new address bits; an earlier copy
  // would write the old ones back.
  ZylCorlaEepromExtra extra = _ZylCorlaGetEepromExtra(adapter);
  extra.TypeDetermined = 1;
  _ZylCorlaPutEepromExtra(adapter, extra);
}

namespace {
// Declared ahead because the size detection below installs it, while its body sits further down
// beside WriteWord.
ZYL_STATUS SizeTrialWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value);
}  // namespace

// Takes the size from the part's own size word where the MAC id and the word's marks allow it, and
// otherwise finds it by trial. Either way the result goes into both hw->nvm and the record.
void _ZylCorlaDetectEepromSize(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  uint64_t id = IdOf(adapter);
  uint16_t word = 0;
  // If the read leaves word at 0, its HEPSIZE field is 0 too, fromWord is false and the trial
  // decides.
  quon_read_nvm(hw, QUON_NVM_EEPROM_SIZE, 1, &word);
  bool fromWord = (word & QUON_NVM_EEPROM_SIZE_SIGNATURE_MASK) == QUON_NVM_EEPROM_SIZE_SIGNATURE &&
                  (word & QUON_NVM_EEPROM_SIZE_HEPSIZE_MASK) != 0;
  // A field of 8 gives 1 << 14, which is 16384 words. The value is computed for any word but used
  // only if one of the tests below accepts it.
  uint32_t fieldSize = 1u << (((word >> QUON_NVM_EEPROM_SIZE_SHIFT) & QUON_NVM_EEPROM_SIZE_MASK_LATER) + 6);
  uint32_t size = 0;
  // This id needs only the signature and a nonzero HEPSIZE field; the ids in the next branch must
  // also have the field-valid bit set.
  if (id == kZylCorlaMacTobriA && fromWord) {
    size = fieldSize;
  } else if ((id == kZylCorlaMacIvtor || id == kZylCorlaMacYamsiA || id == kZylCorlaMacYamsiB ||
              id >= kZylCorlaMacYamsiC) &&
             fromWord && (word & QUON_NVM_EEPROM_SIZE_FIELD_VALID) != 0) {
    size = fieldSize;
  }
  if (size != 0) {
    ZylMaskedDebugPrint(kZylDebugEeprom | kZylDebugInit,
                        "HEPSize different than 0000, took the EEPROM size from word 0x12\n");
  } else {
    // The word calls refuse offsets at or beyond the recorded size, so it is raised to the maximum
    // first; otherwise the trial could not reach past the old size.
    hw->nvm.word_size = kMaxWords;
    adapter->EepromInfo.SizeInWords = kMaxWords;
    // The trial's marker is no caller's word: a store that refuses the
    // callers' writes still sizes as before.
    ZylAdapterFunctionTable &op = adapter->Operations;
    ZylWriteEeprom16Op write = op.WriteEeprom16;
    if (write == _ZylCorlaWriteEeprom16) op.WriteEeprom16 = SizeTrialWriteEeprom16;
    _ZylGenericDetectEepromSize(adapter, &size);
    // Put back whether or not it was swapped, so callers get the refusing writer again. A return
    // added between the swap and this line would leave the trial's writer installed.
    op.WriteEeprom16 = write;
  }
  // The limit has to be applied before the cast to 16 bits, which would turn 65536 into 0.
  if (size > kMaxWords) size = kMaxWords;
  hw->nvm.word_size = (uint16_t)size;
  adapter->EepromInfo.SizeInWords = size;
}

// Runs the whole detection from a fresh quon_init_nvm_params. Flash takes its size from the shared
// code, a controller without NVM gets size 0, and other types are checked against the stored
// settings first and by trial after that.
void _ZylCorlaDetectAndIdEeprom(ZYL_ADAPTER *adapter, bool skipStoredSettings) {
  ZylMaskedDebugPrint(kZylDebugEntry | kZylDebugInit, "Entering _ZylCorlaDetectAndIdEeprom\n");
  Widen widen(kZylDebugInit, kZylDebugEeprom | kZylDebugShared);
  _ZylCorlaInitNvmParams(adapter);
  quon_hw *hw = _ZylCorlaHw(adapter);
  ZylCorlaEepromExtra extra = _ZylCorlaGetEepromExtra(adapter);
  if (hw->nvm.type == quon_nvm_flash_hw || hw->nvm.type == quon_nvm_flash_sw) {
    adapter->EepromInfo.SizeInWords = hw->nvm.word_size;
    adapter->EepromInfo.Type = kZylCorlaEepromFlash;
    extra.Present = 1;
    extra.Detected = 1;
    _ZylCorlaPutEepromExtra(adapter, extra);
    quon_validate_nvm_checksum(hw);
  } else if (hw->nvm.type == quon_nvm_none) {
    extra.Present = 0;
    adapter->EepromInfo.Type = kZylCorlaEepromNone;
    // With size 0 the bounds checks in the word calls turn down any offset.
    adapter->EepromInfo.SizeInWords = 0;
    _ZylCorlaPutEepromExtra(adapter, extra);
  } else {
    extra.Present = 1;
    // Set and stored before any word is read: the checks below read words, reading asks for the
    // size, and _ZylCorlaGetEepromSize starts detection while this is 0. Setting it later would
    // make detection call itself.
    extra.Detected = 1;
    _ZylCorlaPutEepromExtra(adapter, extra);
    bool workable = !skipStoredSettings && _ZylCorlaAreStoredSettingsWorkable(adapter);
    if (workable) {
      // The trial path does not pass here and keeps the 0 set by _ZylCorlaInitNvmParams.
      hw->nvm.spi_page_delay_ms = 10;
    } else {
      _ZylCorlaDetermineEepromType(adapter);
      if (adapter->EepromInfo.Type == kZylCorlaEepromSpi) {
        ZylMaskedDebugPrint(kZylDebugInit, "SPI EEPROM Detected\n");
        _ZylCorlaDetectEepromSize(adapter);
      } else {
        ZylMaskedDebugPrint(kZylDebugInit, "Non-SPI EEPROM Detected. Skipping size detection.\n");
      }
    }
    ZylMaskedDebugPrint(kZylDebugInit, "EepromSize: %d\n", (int)adapter->EepromInfo.SizeInWords);
  }
  // Read again because the detection above may have changed the address bits and TypeDetermined.
  // Detected is set for a controller without NVM as well, so later size queries do not search
  // again.
  extra = _ZylCorlaGetEepromExtra(adapter);
  extra.Detected = 1;
  _ZylCorlaPutEepromExtra(adapter, extra);
}

ZYL_STATUS _ZylCorlaGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (size == nullptr) return kZylInvalidParameter;
  // Without the NVM flag the answer is 0 words and success, not an error, and the hardware is not
  // touched.
  if ((adapter->InitFlags & kZylCorlaFlagNvm) == 0) {
    *size = 0;
    return 0;
  }
  // Only the first query pays for detection; later ones answer from the record.
  if (!_ZylCorlaGetEepromExtra(adapter).Detected) {
    Widen widen(kZylDebugEeprom, kZylDebugInit);
    CorlaMapFlashBeforeEepromDetection(adapter);
    _ZylCorlaDetectAndIdEeprom(adapter, false);
  }
  *size = adapter->EepromInfo.SizeInWords;
  return 0;
}

// Detects again even if an earlier result is on record, and goes straight to
// _ZylCorlaDetermineEepromType for anything but flash or no NVM.
ZYL_STATUS _ZylCorlaManuallyDetectEeprom(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  _ZylCorlaDetectAndIdEeprom(adapter, true);
  return 0;
}

// ------------------------------------------------------------ words
// The one-time-programmable NVM's write operation does nothing and answers
// success: the store takes no word. The write operation tells it (EEPROM
// detection later rewrites the NVM type, not the operations); where the open
// level gave no word access, the calls refuse as on every other NVM.
bool _ZylCorlaStoreTakesNoWords(ZYL_ADAPTER *adapter) {
  return _ZylCorlaHw(adapter)->nvm.ops.write == quon_null_write_nvm && _ZylEepromWordAccess(adapter) == 0;
}

ZYL_STATUS _ZylCorlaReadEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *word) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint64_t id = IdOf(adapter);
  if (id >= kZylCorlaMacYamsiD && id <= kZylCorlaMacYamsiE) SetEecdBits(adapter, QUON_EECD_ERROR_CLEAR_XERNO);
  // Starts at 0 so that a size query that fails leaves no valid offset.
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  ZYL_STATUS status;
  if (word == nullptr)
    status = kZylInvalidParameter;
  else if (offset < size)
    status = (ZYL_STATUS)quon_read_nvm(_ZylCorlaHw(adapter), (uint16_t)offset, 1, word);
  else
    status = IndexBad();
  // The pause follows refused reads too, so a loop over bad offsets is slowed just like one over
  // good ones.
  ZylDelayMicroseconds(kWordPause);
  return status;
}

namespace {

// The word write, refusing a store that takes no word when told to.
ZYL_STATUS WriteWord(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value, bool refuseNoWords) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (IdOf(adapter) == kZylCorlaMacYamsiD) SetEecdBits(adapter, QUON_EECD_ERROR_CLEAR_XERNO);
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  // Tested before the store's kind, so an offset out of range gets the index error even where no
  // word can be written.
  if (offset >= size) return IndexBad();
  if (refuseNoWords && _ZylCorlaStoreTakesNoWords(adapter)) return NotSupported();
  quon_hw *hw = _ZylCorlaHw(adapter);
  ZYL_STATUS status = 0;
  if (quon_write_nvm(hw, (uint16_t)offset, 1, &value) != QUON_SUCCESS) status = WriteFailure();
  uint16_t back = 0;
  quon_read_nvm(hw, (uint16_t)offset, 1, &back);
  ZylDelayMicroseconds(kWordPause);
  return status;
}

// The size trial's marker write: on a store that takes no word the marker
// goes nowhere, as it always has, and the trial settles where it always has.
ZYL_STATUS SizeTrialWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  return WriteWord(adapter, offset, value, false);
}

}  // namespace

ZYL_STATUS _ZylCorlaWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  return WriteWord(adapter, offset, value, true);
}

// ------------------------------------------------------------ size word
ZYL_STATUS _ZylCorlaCalcSizeWordForImage(ZYL_ADAPTER *adapter, uint16_t *out, const uint16_t *image, uint32_t words) {
  // For anything but SPI this is success with *out untouched, so callers must give *out a value
  // beforehand.
  if (adapter->EepromInfo.Type != kZylCorlaEepromSpi) return 0;
  if (out == nullptr) return kZylInvalidParameter;
  // Detects afresh so that the word describes the part as found now; hw->nvm and the record may
  // change as a result.
  _ZylCorlaDetectAndIdEeprom(adapter, true);
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  uint32_t index = SizeWordIndex(IdOf(adapter));
  uint16_t current = 0;
  if (image != nullptr && index < words) {
    current = image[index];
  } else {
    ZYL_STATUS status = ZylReadEeprom16(adapter, index, &current);
    if (status != 0) return status;
  }
  *out = ComposeSizeWord(IdOf(adapter), current, Log2(size), _ZylCorlaGetEepromExtra(adapter).AddressBits);
  return 0;
}

ZYL_STATUS _ZylCorlaCalculateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *out) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return _ZylCorlaCalcSizeWordForImage(adapter, out, nullptr, 0);
}

ZYL_STATUS _ZylCorlaNoCalculateEepromSizeWord(ZYL_ADAPTER *, uint16_t *) { return 0; }

// Corrects the size word in the image if the image covers it, and on the part otherwise. *changed
// becomes 1 only after a successful correction; errors and a word that is already right leave it
// 0.
ZYL_STATUS _ZylCorlaUpdateEepromSizeWord(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t *changed) {
  if (changed != nullptr) *changed = 0;
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (adapter->EepromInfo.Type != kZylCorlaEepromSpi) return 0;
  uint16_t wanted = 0, old = 0;
  ZYL_STATUS status = _ZylCorlaCalcSizeWordForImage(adapter, &wanted, image, words);
  if (status != 0) return status;
  uint32_t index = SizeWordIndex(IdOf(adapter));
  // Must stay the same test as in _ZylCorlaCalcSizeWordForImage, or old and wanted would be built
  // from two different words.
  bool inImage = image != nullptr && index < words;
  if (inImage)
    old = image[index];
  else if ((status = ZylReadEeprom16(adapter, index, &old)) != 0)
    return status;
  if (old == wanted) return 0;
  ZylMaskedDebugPrint(kZylDebugEeprom, "Word 12h = 0x%04x. Need to write 0x%04x\n", old, wanted);
  if (inImage) {
    // Only the caller's buffer changes here; getting it onto the part is left to whoever writes
    // the image.
    image[index] = wanted;
  } else if (IdOf(adapter) == kZylCorlaMacTobriA) {
    uint32_t size = 0;
    ZylGetEepromSize(adapter, &size);
    status = _ZylCorlaWriteLockedSizeWord(adapter, wanted, size);
  } else {
    status = ZylWriteEeprom16(adapter, index, wanted);
  }
  if (changed != nullptr) *changed = status == 0 ? 1 : 0;
  return status;
}

ZYL_STATUS _ZylCorlaNoUpdateEepromSizeWord(ZYL_ADAPTER *, uint16_t *, uint32_t, uint8_t *changed) {
  if (changed != nullptr) *changed = 0;
  return 0;
}

ZYL_STATUS _ZylCorlaVerifyEepromSizeWord(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t eecd = 0;
  ZYL_STATUS status = ZylReadMacRegister32(adapter, QUON_EECD, &eecd);
  // With the type bit clear there is nothing to compare and the result is success; a failed
  // register read returns its own error through the same line.
  if (status != 0 || (eecd & QUON_EECD_TYPE) == 0) return status;
  uint16_t wanted = 0, stored = 0;
  status = _ZylCorlaCalcSizeWordForImage(adapter, &wanted, nullptr, 0);
  if (status == 0) status = ZylReadEeprom16(adapter, QUON_NVM_EEPROM_SIZE, &stored);
  if (status != 0) return status;
  return wanted == stored ? 0 : ZylStatus(kZylWordEepromSizeIncorrect);
}

ZYL_STATUS _ZylCorlaNoVerifyEepromSizeWord(ZYL_ADAPTER *) { return 0; }

// Answers for one MAC id only: the others get false whatever is fitted, so false does not prove
// that the EEPROM is absent.
bool _ZylCorlaIsEepromPresent(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter) || IdOf(adapter) != kZylCorlaMacTobriA) return false;
  return (quon_read_reg(_ZylCorlaHw(adapter), QUON_EECD) & QUON_EECD_PRES) != 0;
}

// Changes a size word that ordinary writes cannot reach by lending the firmware a patch: it
// borrows part of the EEPROM, points the firmware at it, waits for it to finish and puts the
// borrowed words back. If the word already holds value, nothing is written.
ZYL_STATUS _ZylCorlaWriteLockedSizeWord(ZYL_ADAPTER *adapter, uint16_t value, uint32_t size) {
  uint16_t current = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, QUON_NVM_EEPROM_SIZE, &current);
  if (status == 0 && current == value) return 0;
  quon_hw *hw = _ZylCorlaHw(adapter);
  // A clear presence bit is taken to mean that the word is not locked, so an ordinary write is
  // enough.
  if ((quon_read_reg(hw, QUON_EECD) & QUON_EECD_PRES) == 0)
    return ZylWriteEeprom16(adapter, QUON_NVM_EEPROM_SIZE, value);
  ZylMaskedDebugPrint(kZylDebugEeprom, "Word 12h is locked, must unlock\n");
  // Comes before the first write, so a part too small for the patch is refused with its contents
  // unchanged.
  if (size <= QUON_NVM_FW_PATCH_TOBRI_A + kPatchWords) {
    ZylMaskedDebugPrint(kZylDebugEeprom,
                        "Cannot update word 12h with FW patch because EEPROM is not large enough to write patch "
                        "data. Size = %d words\n",
                        (int)size);
    return IndexBad();
  }
  uint16_t saved[kPatchWords];
  for (uint32_t i = 0; i < kPatchWords; ++i) {
    saved[i] = 0;
    // Each word must be saved before the patch overwrites it, since the EEPROM holds the only
    // copy.
    ZylReadEeprom16(adapter, QUON_NVM_FW_PATCH_TOBRI_A + i, &saved[i]);
    ZylWriteEeprom16(adapter, QUON_NVM_FW_PATCH_TOBRI_A + i, kSizeWordPatch[i]);
  }
  uint16_t savedPointer = 0;
  ZylReadEeprom16(adapter, QUON_NVM_ASF2_PTR, &savedPointer);
  ZylWriteEeprom16(adapter, QUON_NVM_ASF2_PTR, (uint16_t)QUON_NVM_FW_PATCH_TOBRI_A);
  // The checksum word carries the new value for the patch. The steps below restore the pointer and
  // the patch area but not this word, so the checksum has to be updated afterwards.
  ZylWriteEeprom16(adapter, QUON_NVM_CHECKSUM_REG, value);
  // Patch, pointer and value must all be in the EEPROM by now, because the next two register
  // writes set the firmware going.
  quon_write_reg(hw, QUON_SWSM, quon_read_reg(hw, QUON_SWSM) | QUON_SWSM_PATCH_START);
  quon_write_reg(hw, QUON_HICR, kHicrPatch);
  // The loop below takes a clear busy bit as finished, so a look before the firmware has raised it
  // would end the wait too soon.
  ZylDelayMicroseconds(kPatchSettleUs);
  bool released = false;
  for (uint32_t i = 0; i < kFwPolls && !released; ++i) {
    released = (quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_BUSY) == 0;
    if (!released) ZylDelayMilliseconds(kFwPollMs);
  }
  if (!released) {
    ZylMaskedDebugPrint(kZylDebugEeprom, "FW did not release semaphore!\n");
    return ZylStatus(kZylWordEepromSizeWriteFailed);
  }
  // The pointer goes back first, so it never leads into a patch area that is only partly restored.
  ZylWriteEeprom16(adapter, QUON_NVM_ASF2_PTR, savedPointer);
  for (uint32_t i = 0; i < kPatchWords; ++i) ZylWriteEeprom16(adapter, QUON_NVM_FW_PATCH_TOBRI_A + i, saved[i]);
  return 0;
}

// Makes the controller load the EEPROM again and allows it a fixed 100 ms; no completion bit is
// checked, so the result is always 0.
ZYL_STATUS _ZylCorlaReloadEeprom(ZYL_ADAPTER *adapter) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | QUON_CTRL_EXT_EE_RST);
  ZylDelayMilliseconds(kReloadMs);
  return 0;
}

// ------------------------------------------------------------ checksum
ZYL_STATUS _ZylCorlaCalculateEepromChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (checksum == nullptr) return kZylInvalidParameter;
  // Without word access every word would count as 0: a checksum of nothing.
  if (ZYL_STATUS access = _ZylEepromWordAccess(adapter)) return access;
  // A word that cannot be read counts as 0: the sum is still answered.
  uint16_t sum = 0;
  for (uint32_t i = 0; i < QUON_NVM_CHECKSUM_REG; ++i) {
    uint16_t word = 0;
    if (ZylReadEeprom16(adapter, i, &word) != 0) word = 0;
    // Sums wrap at 16 bits, 0xFFFF + 2 being 1. Subtracting from QUON_NVM_SUM gives the value that
    // brings the total, checksum word included, to QUON_NVM_SUM.
    sum = (uint16_t)(sum + word);
  }
  *checksum = (uint16_t)(QUON_NVM_SUM - sum);
  return kZylSuccess;
}

// A null read operation means that the shared code cannot reach an NVM; callers test this first
// and pass the error on.
ZYL_STATUS _ZylCorlaSharedNvm(ZYL_ADAPTER *adapter) {
  return _ZylCorlaHw(adapter)->nvm.ops.read == quon_null_read_nvm ? IndexBad() : 0;
}

ZYL_STATUS _ZylCorlaValidateEepromChecksum(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (ZYL_STATUS nvm = _ZylCorlaSharedNvm(adapter)) return nvm;
  // A read error and a wrong checksum look the same to the caller: both come back as a failed
  // read.
  return quon_validate_nvm_checksum(_ZylCorlaHw(adapter)) == QUON_SUCCESS ? 0 : ReadFailed();
}

namespace {

// Reads a word, ORs bits in, writes it back; a word that could not be read
// is left alone rather than overwritten with the bits alone.
void SetWordBits(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t bits) {
  uint16_t word = 0;
  if (ZylReadEeprom16(adapter, offset, &word) == 0) ZylWriteEeprom16(adapter, offset, (uint16_t)(word | bits));
}

constexpr uint32_t kSmallSector256 = 256, kSmallSector4K = 4096;

// The flash-backed part's opcode and sector words must match the part.
void FixFlashOpcodes(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kZylDebugEeprom, "Checking and updating wexlo flash OpCodes\n");
  ZylFlashInfo info;
  memset(&info, 0, sizeof(info));
  ZylGetFlashInfo(adapter, &info);
  ZylEepromInfo *eeprom = ZylGetEepromInfo(adapter);
  if (eeprom == nullptr || eeprom->Type != kZylCorlaEepromFlash) return;
  uint16_t word = 0;
  if (ZylReadEeprom16(adapter, QUON_NVM_SECTOR_ERASE_OPCODE_WEXLO, &word) == 0 &&
      (word >> QUON_NVM_OPCODE_SHIFT) != info.Part.SmallErase) {
    ZylWriteEeprom16(adapter, QUON_NVM_SECTOR_ERASE_OPCODE_WEXLO,
                     (uint16_t)((word & 0xFF) | info.Part.SmallErase << QUON_NVM_OPCODE_SHIFT));
    ZylMaskedDebugPrint(kZylDebugEeprom, "  Fixing word 11h, was incorrect sector erase opcode.\n");
  }
  if (ZylReadEeprom16(adapter, QUON_NVM_EEPROM_SIZE, &word) == 0) {
    // Corrections to this word gather in fixed, so however many apply, the word is written once at
    // most.
    uint16_t fixed = word;
    uint16_t sector = (uint16_t)(word & QUON_NVM_FLASH_SECTOR_SIZE_WEXLO_MASK);
    // 256-byte sectors need the field at 0 and 4096-byte sectors need the 4K value; for any other
    // size the field stays as it is.
    if (info.Part.SmallSector == kSmallSector256 && sector != 0)
      fixed = (uint16_t)(fixed & ~(uint32_t)QUON_NVM_FLASH_SECTOR_SIZE_WEXLO_MASK);
    if (info.Part.SmallSector == kSmallSector4K && sector != QUON_NVM_FLASH_SECTOR_4K_WEXLO)
      fixed = (uint16_t)((fixed & ~(uint32_t)QUON_NVM_FLASH_SECTOR_SIZE_WEXLO_MASK) | QUON_NVM_FLASH_SECTOR_4K_WEXLO);
    if (fixed != word) ZylMaskedDebugPrint(kZylDebugEeprom, "  Fixing word 12h, was incorrect sector erase size.\n");
    if ((fixed & QUON_NVM_FLOP_FROM_NVM_WEXLO) == 0) {
      fixed = (uint16_t)(fixed | QUON_NVM_FLOP_FROM_NVM_WEXLO);
      ZylMaskedDebugPrint(kZylDebugEeprom, "  Fixing word 12h, setting FLOP loaded from NVM.\n");
    }
    if (fixed != word) ZylWriteEeprom16(adapter, QUON_NVM_EEPROM_SIZE, fixed);
  }
  if (ZylReadEeprom16(adapter, QUON_NVM_HW_NVM_ID_WEXLO, &word) == 0 && (word & QUON_NVM_HW_NVM_ID_WEXLO_ENABLE) != 0) {
    ZylWriteEeprom16(adapter, QUON_NVM_HW_NVM_ID_WEXLO, (uint16_t)(word & ~(uint32_t)QUON_NVM_HW_NVM_ID_WEXLO_ENABLE));
    ZylMaskedDebugPrint(kZylDebugEeprom, "  Fixing word 15h, disabling HW NVM ID.\n");
  }
}

}  // namespace

// The validity bits and flash corrections change NVM words, so they come before the shared code
// recomputes the checksum. Done afterwards, they could leave it stale.
ZYL_STATUS _ZylCorlaUpdateEepromChecksum(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (ZYL_STATUS nvm = _ZylCorlaSharedNvm(adapter)) return nvm;
  uint64_t id = IdOf(adapter);
  if (_ZylCorlaIsChipsetLan(id)) {
    if (id == kZylCorlaMacPelk8lanF)
      SetWordBits(adapter, QUON_NVM_COMPAT, QUON_NVM_COMPAT_VALID_PELK8LAN_F);
    else
      SetWordBits(adapter, QUON_NVM_VALIDITY_PELK8, QUON_NVM_VALIDITY_PELK8_VALID);
  }
  if (id == kZylCorlaMacTobriC) FixFlashOpcodes(adapter);
  quon_hw *hw = _ZylCorlaHw(adapter);
  int32_t updated = quon_update_nvm_checksum(hw);
  uint16_t word = 0;
  quon_read_nvm(hw, 0, 1, &word);
  if (updated != QUON_SUCCESS) {
    ZylMaskedDebugPrint(kZylDebugShared, "_ZylCorlaUpdateEepromChecksum: checksum update failed\n");
    return WriteFailure();
  }
  return 0;
}

// ------------------------------------------------------------ erase, direct read, shadow RAM
namespace {
// An erased size word: all ones but the bit that makes its size field count.
constexpr uint16_t kErasedSizeWord = (uint16_t)(QUON_NVM_BLANK_WORD & ~(uint32_t)QUON_NVM_EEPROM_SIZE_FIELD_VALID);
}  // namespace

// Fills the part with the blank word from offset 0 up. The size word goes through the locked path
// with a value of its own, and the reload at the end makes the controller take in the blank
// contents.
ZYL_STATUS _ZylCorlaEraseEeprom(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  ZylMaskedDebugPrint(kZylDebugEeprom, "Erasing Nuvra EEPROM image\n");
  // Nothing to erase is no success either: the caller asked for words.
  ZYL_STATUS status = IndexBad();
  for (uint32_t i = 0; i < size; ++i)
    status = i == QUON_NVM_EEPROM_SIZE ? _ZylCorlaWriteLockedSizeWord(adapter, kErasedSizeWord, size)
                                       : ZylWriteEeprom16(adapter, i, QUON_NVM_BLANK_WORD);
  _ZylCorlaReloadEeprom(adapter);
  return status;
}

// Reads through EERD without the shared code and without a bounds check. A value comes back even
// after a timeout, so it counts only if *done is true.
uint16_t _ZylCorlaReadEepromWordDirect(ZYL_ADAPTER *adapter, uint32_t offset, bool *done) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  quon_write_reg(hw, QUON_EERD, offset << QUON_NVM_RW_ADDR_SHIFT | QUON_NVM_RW_START);
  bool ok = _ZylCorlaWaitEepromReadDone(adapter);
  if (done != nullptr) *done = ok;
  return (uint16_t)(quon_read_reg(hw, QUON_EERD) >> QUON_NVM_RW_DATA_SHIFT);
}

ZYL_STATUS _ZylCorlaReadEeprom16Direct(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *word) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  if (word == nullptr) return kZylInvalidParameter;
  if (offset >= size) return IndexBad();
  bool done = false;
  *word = _ZylCorlaReadEepromWordDirect(adapter, offset, &done);
  // *word has been overwritten by now even on a timeout, so the status decides whether it can be
  // used.
  return done ? 0 : Timeout();
}

// Address, data and start bit go out in a single register write; the done bit in the same register
// tells when the word is in.
ZYL_STATUS _ZylCorlaWriteShadowRamWord(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  quon_hw *hw = _ZylCorlaHw(adapter);
  quon_write_reg(hw, QUON_SRWR,
                 offset << QUON_NVM_RW_ADDR_SHIFT | (uint32_t)value << QUON_NVM_RW_DATA_SHIFT | QUON_NVM_RW_START);
  for (uint32_t i = 0; i < kShadowPolls; ++i) {
    if (quon_read_reg(hw, QUON_SRWR) & QUON_NVM_RW_DONE) return 0;
    ZylDelayMicroseconds(kShadowPause);
  }
  return Timeout();
}

ZYL_STATUS _ZylCorlaLoadOtpImageToShadowRam(ZYL_ADAPTER *adapter, uint8_t *image, uint32_t length) {
  // An odd last byte is dropped: 7 bytes make 3 words.
  uint32_t words = length / 2;
  if (!ZYL_VALID(adapter) || (image == nullptr && words != 0) || words > kShadowWords) return kZylInvalidParameter;
  ZYL_STATUS status = 0;
  // Clears all 2048 words first, so those beyond a short image hold 0 instead of old contents. The
  // first failure ends this loop and keeps the next from starting.
  for (uint32_t i = 0; i < kShadowWords && status == 0; ++i) status = _ZylCorlaWriteShadowRamWord(adapter, i, 0);
  // The low byte comes first in the image: 0x34, 0x12 is written as 0x1234.
  for (uint32_t i = 0; i < words && status == 0; ++i)
    status = _ZylCorlaWriteShadowRamWord(adapter, i, (uint16_t)(image[2 * i] | image[2 * i + 1] << 8));
  return status;
}

// ------------------------------------------------------------ slots
void _ZylCorlaFillEepromSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  uint64_t id = IdOf(adapter);
  bool sizeWord = HasSizeWordSlots(id);
  op.GetEepromSize = _ZylCorlaGetEepromSize;
  op.ManuallyDetectEeprom = _ZylCorlaManuallyDetectEeprom;
  op.CalculateEepromSizeWord = sizeWord ? _ZylCorlaCalculateEepromSizeWord : _ZylCorlaNoCalculateEepromSizeWord;
  op.UpdateEepromSizeWord = sizeWord ? _ZylCorlaUpdateEepromSizeWord : _ZylCorlaNoUpdateEepromSizeWord;
  op.VerifyEepromSizeWord = sizeWord ? _ZylCorlaVerifyEepromSizeWord : _ZylCorlaNoVerifyEepromSizeWord;
  op.IsEepromPresent = _ZylCorlaIsEepromPresent;
  op.ReadEeprom16 = _ZylCorlaReadEeprom16;
  op.WriteEeprom16 = _ZylCorlaWriteEeprom16;
  op.UpdateEepromChecksum = _ZylCorlaUpdateEepromChecksum;
  op.ValidateEepromChecksum = _ZylCorlaValidateEepromChecksum;
  op.CalculateEepromChecksum = _ZylCorlaCalculateEepromChecksum;
  if (sizeWord) op.EraseEeprom = _ZylCorlaEraseEeprom;
  // From this id up, the image and MAC address slots take their own variants.
  bool port = id >= kZylCorlaMacYamsiC;
  op.WriteEepromImage = port ? _ZylCorlaWriteEepromImageSimple : _ZylCorlaWriteEepromImage;
  op.WriteEepromImageKeepConfig = ZylCorlaWriteEepromImageKeepConfig;
  op.WriteEepromImageToBuffer = port ? _ZylCorlaWriteEepromImageToBuffer : _ZylWriteEepromImageToBuffer;
  op.EvaluateManageabilityCrcs = _ZylCorlaEvaluateManageabilityCrcs;
  op.UpdateManageabilityCrcs = _ZylCorlaGetManageabilityCrcType;
  op.GetLanFunctionId = _ZylCorlaGetLanFunctionId;
  op.ReadMacAddressFromEeprom = port ? _ZylCorlaReadPortMacAddress : _ZylCorlaReadMacAddressFromEeprom;
  op.WriteMacAddressToEeprom = port ? _ZylCorlaWritePortMacAddress : _ZylCorlaWriteMacAddressToEeprom;
  op.GetEepromVersion = _ZylCorlaGetEepromVersion;
  if (id >= kZylCorlaMacSabroA) op.GetInvmVersion = _ZylCorlaGetInvmVersion;
}
