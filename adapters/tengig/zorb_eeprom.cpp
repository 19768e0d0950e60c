// The adapter layer's EEPROM slots over the shared code's EEPROM
// operations: bounds against the EEPROM's size, status words for the
// shared code's failures, and the lazy detection of the EEPROM's kind,
// address width and size.
#include <string.h>

#include "adapters/tengig/zorb_i.h"
#include "src/zyleeprom.h"

namespace {

constexpr uint32_t kTraceEepromEntry = kZylDebugEeprom | kZylDebugEntry | kZylDebugInit;
constexpr uint32_t kTraceEepromDetail = kZylDebugEeprom | kZylDebugInit;
constexpr uint32_t kTraceEepromFailure = kZylDebugPhyType | kZylDebugEeprom | kZylDebugInit;
constexpr uint32_t kTraceChecksumEntry = kZylDebugEeprom | kZylDebugEntry;
constexpr uint32_t kEepromKindSpi = 1;
constexpr uint32_t kEepromKindFlash = 2;
constexpr uint32_t kEepromKindNone = 3;
constexpr uint16_t kMarker = 0xA5A5;
constexpr uint32_t kWords16Bit = 0x8000;
constexpr uint32_t kWords8Bit = 0x100;
constexpr uint32_t kSemaphoreDelayMs = 10;
// The measurement's first trial marks the last word of a part of at least
// this size.
constexpr uint32_t kSmallestMeasured = 128;

// The layer record's module-owned bytes: address bits, two flags and the
// detected mark.
struct EepromExtra {
  uint16_t AddressBits;
  uint8_t Present;
  uint8_t Usable;
  uint8_t Detected;
  uint8_t Spare[3];
};
static_assert(sizeof(EepromExtra) == sizeof(ZylEepromInfo::ModuleOwned), "module bytes of the EEPROM record");

EepromExtra GetExtra(ZYL_ADAPTER *adapter) {
  EepromExtra extra;
  memcpy(&extra, adapter->EepromInfo.ModuleOwned, sizeof(extra));
  return extra;
}
void PutExtra(ZYL_ADAPTER *adapter, const EepromExtra &extra) {
  memcpy(adapter->EepromInfo.ModuleOwned, &extra, sizeof(extra));
}

ZYL_STATUS MapStatus(int32_t status, uint32_t failure, bool notImplementedToo) {
  if (status == ZORB_SUCCESS) return 0;
  if (notImplementedToo && status == ZORB_NOT_IMPLEMENTED) return ZylStatusNotImplemented();
  return ZylZorbStatus(failure);
}

// The words the generation's access path reaches: from bolsk on the EEPROM
// is read through the read register, whose address field ends at word
// 0x3FFF, and written through the write register or (cundo) the flash
// software interface, which puts a word past the EEPROM into the flash.
uint32_t Reach(ZYL_ADAPTER *adapter) {
  return adapter->MacType >= kZylZorbMacBolsk ? ZORB_EERW_ADDR_LAST + 1 : kWords16Bit;
}

// The trial on the last word of the assumed size that the path reaches
// (reach words): a word past it is refused or not kept, and the trial would
// then fail whatever the addressing.
bool _ZylZorbDoesEepromAccessWork(ZYL_ADAPTER *adapter, uint32_t reach) {
  ZylMaskedDebugPrint(kZylDebugEeprom, "Entering _ZylZorbDoesEepromAccessWork to test EEPROM settings by trial and error\n");
  zorb_hw *hw = ZylZorbHw(adapter);
  const uint32_t words = hw->eeprom.word_size < reach ? hw->eeprom.word_size : reach;
  uint16_t last = (uint16_t)(words - 1);
  uint16_t saved = 0, readBack = 0;
  ZylMaskedDebugPrint(kZylDebugEeprom, "Reading word 0x%x from EEPROM to save it off.\n", last);
  (void)zorb_read_eeprom(hw, last, &saved);
  ZylMaskedDebugPrint(kZylDebugEeprom, "Writing 0x%x to word 0x%x in EEPROM\n", kMarker, last);
  (void)zorb_write_eeprom(hw, last, kMarker);
  (void)zorb_read_eeprom(hw, last, &readBack);
  ZylMaskedDebugPrint(kZylDebugEeprom, "Read 0x%x from word 0x%x in EEPROM\n", readBack, last);
  if (readBack != kMarker) {
    ZylMaskedDebugPrint(kZylDebugEeprom, "Current settings do not work. EEPROM detection not yet complete.\n");
    return false;
  }
  ZylMaskedDebugPrint(kZylDebugEeprom, "Current settings work. EEPROM detection succeeded\n");
  (void)zorb_write_eeprom(hw, last, saved);
  return true;
}

// A write with 16 address bits reaches an 8-bit part as a write at the
// address's high byte whose data begin with its low byte and run on within
// that byte's page: the 16-bit trial's marker lands on words it never gives
// back. The words an 8-bit part can hold are read as such a part shows them
// before that trial, and put back where they changed once 8-bit addressing
// is found to work.
bool ReadAsEightBitPart(zorb_hw *hw, uint16_t *words) {
  uint16_t bits = hw->eeprom.address_bits;
  hw->eeprom.address_bits = 8;
  bool read = zorb_read_eeprom_buffer(hw, 0, (uint16_t)kWords8Bit, words) == ZORB_SUCCESS;
  hw->eeprom.address_bits = bits;
  return read;
}

void PutBackChangedWords(zorb_hw *hw, const uint16_t *kept) {
  uint16_t now[kWords8Bit];
  if (zorb_read_eeprom_buffer(hw, 0, (uint16_t)kWords8Bit, now) != ZORB_SUCCESS) return;
  for (uint32_t w = 0; w < kWords8Bit; ++w)
    if (now[w] != kept[w]) (void)zorb_write_eeprom(hw, (uint16_t)w, kept[w]);
}

void _ZylZorbSetEepromMode(ZYL_ADAPTER *adapter, uint16_t bits) {
  ZylMaskedDebugPrint(kTraceEepromEntry, "Entering _ZylZorbSetEepromMode\n");
  ZylMaskedDebugPrint(kZylDebugEeprom, "Setting SPI %d bit address EEPROM\n", bits);
  zorb_hw *hw = ZylZorbHw(adapter);
  EepromExtra extra = GetExtra(adapter);
  adapter->EepromInfo.Type = kEepromKindSpi;
  hw->eeprom.type = zorb_eeprom_spi;
  extra.AddressBits = bits;
  hw->eeprom.address_bits = bits;
  uint32_t words = bits == 16 ? kWords16Bit : kWords8Bit;
  adapter->EepromInfo.SizeInWords = words;
  hw->eeprom.word_size = (uint16_t)words;
  PutExtra(adapter, extra);
}

bool _ZylZorbAreStoredSettingsWorkable(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kTraceEepromEntry, "Entering _ZylZorbAreStoredSettingsWorkable\n");
  zorb_hw *hw = ZylZorbHw(adapter);
  _ZylZorbFillEepromInfo(adapter);
  ZylMaskedDebugPrint(kTraceEepromDetail, "Verifying EEPROM checksum\n");
  bool valid = _ZylZorbIsEepromChecksumValid(adapter);
  ZylMaskedDebugPrint(kTraceEepromDetail, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
  if (valid) return true;
  // Try the other address width; it stays in force either way.
  uint16_t flipped = hw->eeprom.address_bits == 8 ? 16 : 8;
  EepromExtra extra = GetExtra(adapter);
  extra.AddressBits = flipped;
  PutExtra(adapter, extra);
  hw->eeprom.address_bits = flipped;
  valid = _ZylZorbIsEepromChecksumValid(adapter);
  ZylMaskedDebugPrint(kTraceEepromDetail, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
  return valid;
}

// inForce: the EEPROM size in force before the detection, 0 when none is.
// Answers the size known without a trial: the one in force, else the one
// the controller reports (read by the settings check), else 0.
uint32_t _ZylZorbDetermineEepromType(ZYL_ADAPTER *adapter, uint32_t inForce) {
  ZylMaskedDebugPrint(kTraceEepromEntry, "Entering _ZylZorbDetermineEepromType\n");
  zorb_hw *hw = ZylZorbHw(adapter);
  EepromExtra extra = GetExtra(adapter);
  uint32_t known = inForce;
  const bool workable = _ZylZorbAreStoredSettingsWorkable(adapter);
  const bool reported = hw->eeprom.type == zorb_eeprom_spi || hw->eeprom.type == zorb_flash;
  if (known == 0 && reported) known = hw->eeprom.word_size;
  if (workable) {
    if (hw->eeprom.type == zorb_eeprom_none) _ZylZorbSetEepromMode(adapter, hw->eeprom.address_bits);
    ZylMaskedDebugPrint(kTraceEepromDetail, "Initial settings for EEPROM addressing works, usiing %d bit addressing.\n",
                        hw->eeprom.address_bits);
    extra = GetExtra(adapter);
    extra.Detected = 1;
  } else {
    uint16_t kept[kWords8Bit];
    bool keptRead = ReadAsEightBitPart(hw, kept);
    // From bolsk on the registers reach the words of the size in force, or
    // the size the controller reports (the settings check above read its
    // parameters), and no further.
    uint32_t reach = Reach(adapter);
    if (adapter->MacType >= kZylZorbMacBolsk && known != 0 && known < reach) reach = known;
    _ZylZorbSetEepromMode(adapter, 16);
    extra = GetExtra(adapter);
    if (_ZylZorbDoesEepromAccessWork(adapter, reach)) {
      extra.Detected = 1;
      ZylMaskedDebugPrint(kTraceEepromDetail, "Manually detected working 16 bit addressing mode.\n");
    } else {
      _ZylZorbSetEepromMode(adapter, 8);
      extra = GetExtra(adapter);
      if (_ZylZorbDoesEepromAccessWork(adapter, reach)) {
        extra.Detected = 1;
        ZylMaskedDebugPrint(kTraceEepromDetail, "Manually detected working 8 bit addressing mode.\n");
        if (keptRead) PutBackChangedWords(hw, kept);
      } else {
        ZylMaskedDebugPrint(kTraceEepromFailure,
                            "EEPROM addressing mode manual detection not succeeded. No working addressing mode.\n");
      }
    }
  }
  PutExtra(adapter, extra);
  return known;
}

ZYL_STATUS _ZylZorbInitEepromSettings(ZYL_ADAPTER *adapter) {
  zorb_hw *hw = ZylZorbHw(adapter);
  ZylMaskedDebugPrint(kZylDebugEeprom, "Setting shared code EEPROM settings..\n");
  (void)zorb_init_eeprom_params(hw);
  hw->eeprom.semaphore_delay = 0;
  if (hw->eeprom.type == zorb_eeprom_none) {
    ZylMaskedDebugPrint(kZylDebugEeprom,
                        "Manually detecting EEPROM settings because EEPROM image and EEC is invalid\n");
    return _ZylZorbManuallyDetectEeprom(adapter);
  }
  ZylMaskedDebugPrint(kZylDebugEeprom, "Shared code settings seem to work - bypassing manual EEPROM detection.\n");
  _ZylZorbFillEepromInfo(adapter);
  ZylMaskedDebugPrint(kZylDebugEeprom, "Validating EEPROM settings work\n");
  if (_ZylZorbAreStoredSettingsWorkable(adapter)) {
    hw->eeprom.semaphore_delay = kSemaphoreDelayMs;
    return 0;
  }
  if (adapter->MacType < kZylZorbMacBolsk) {
    ZylMaskedDebugPrint(kZylDebugEeprom,
                        "Manually detecting EEPROM settings because EEPROM image validation failed.\n");
    return _ZylZorbManuallyDetectEeprom(adapter);
  }
  return 0;
}

}  // namespace

void _ZylZorbFillEepromInfo(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kTraceEepromEntry, "Entering _ZylZorbFillEepromInfo\n");
  zorb_hw *hw = ZylZorbHw(adapter);
  EepromExtra extra = GetExtra(adapter);
  switch (hw->eeprom.type) {
    case zorb_eeprom_spi:
      adapter->EepromInfo.Type = kEepromKindSpi;
      extra.Present = extra.Usable = 1;
      adapter->EepromInfo.SizeInWords = hw->eeprom.word_size;
      extra.AddressBits = hw->eeprom.address_bits;
      break;
    case zorb_flash:
      adapter->EepromInfo.Type = kEepromKindFlash;
      extra.Present = extra.Usable = 1;
      adapter->EepromInfo.SizeInWords = hw->eeprom.word_size;
      break;
    default:
      adapter->EepromInfo.Type = kEepromKindNone;
      extra.Present = 0;
      adapter->EepromInfo.SizeInWords = 0;
      extra.AddressBits = hw->eeprom.address_bits;
      break;
  }
  PutExtra(adapter, extra);
}

ZYL_STATUS _ZylZorbManuallyDetectEeprom(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kTraceEepromEntry, "Entering _ZylZorbManuallyDetectEeprom\n");
  if (!ZylIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return ZylStatusAdapterHandleInvalid();
  zorb_hw *hw = ZylZorbHw(adapter);
  // The size in force when the EEPROM is already in use, kept for a
  // measurement that cannot settle the size. Right after the open the
  // parameters are read from the controller during the settings check
  // below, and the mode's size is then the controller's.
  const bool inUse = hw->eeprom.type == zorb_eeprom_spi || hw->eeprom.type == zorb_flash;
  const uint16_t inForce = hw->eeprom.word_size;
  hw->eeprom.word_size = (uint16_t)kWords16Bit;
  const uint32_t known = _ZylZorbDetermineEepromType(adapter, inUse ? inForce : 0);
  ZYL_STATUS status = 0;
  if (GetExtra(adapter).Detected != 0) {
    // The measurement starts at the last word of a 32,768-word part, which
    // 8-bit addressing reaches as the part's own last word: the word count
    // lets it through in either mode. From bolsk on it starts no further
    // than the path reaches, nor past the size in force or reported (cundo
    // would write past the EEPROM into the flash); a part that fills where
    // it starts, or one smaller than any size it would start at, keeps the
    // size known without it.
    uint16_t modeWords = hw->eeprom.word_size;
    hw->eeprom.word_size = (uint16_t)kWords16Bit;
    uint32_t reach = Reach(adapter);
    if (adapter->MacType >= kZylZorbMacBolsk && known != 0 && known < reach) reach = known;
    uint32_t words = 0;
    const bool measured = reach >= kSmallestMeasured && _ZylGenericDetectEepromSize(adapter, &words, reach) == 0;
    hw->eeprom.word_size = (uint16_t)(measured ? words : known != 0 ? known : modeWords);
    // 8-bit addressing reaches no word past the mode's 256.
    if (hw->eeprom.address_bits == 8 && hw->eeprom.word_size > modeWords) hw->eeprom.word_size = modeWords;
  } else {
    ZylMaskedDebugPrint(kZylDebugEeprom, "Unable to detect EEPROM\n");
    status = ZylStatus(kZylWordEepromImageBad);
  }
  _ZylZorbFillEepromInfo(adapter);
  return status;
}

ZYL_STATUS _ZylZorbGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *words) {
  if (words == nullptr) return kZylInvalidParameter;
  if ((adapter->InitFlags & kZylZorbInitEepromAccess) == 0) {
    *words = 0;
    return 0;
  }
  if (GetExtra(adapter).Detected == 0) {
    _ZylZorbFillEepromInfo(adapter);
    uint32_t type = ZylZorbHw(adapter)->eeprom.type;
    if (type == zorb_eeprom_uninitialized || type == zorb_eeprom_none) (void)_ZylZorbInitEepromSettings(adapter);
  }
  *words = adapter->EepromInfo.SizeInWords;
  return 0;
}

ZYL_STATUS _ZylZorbReadEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetEepromSize(adapter, &size);
  if (status != 0) return status;
  if (offset >= size) return ZylStatus(kZylWordEepromIndexBad);
  return MapStatus(zorb_read_eeprom(ZylZorbHw(adapter), (uint16_t)offset, value), kZylCodeEepromReadFailed, false);
}

ZYL_STATUS _ZylZorbWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  uint32_t size = 0;
  ZYL_STATUS status = ZylGetEepromSize(adapter, &size);
  if (status != 0) return status;
  if (offset >= size) return ZylStatus(kZylWordEepromIndexBad);
  return MapStatus(zorb_write_eeprom(ZylZorbHw(adapter), (uint16_t)offset, value), kZylCodeEepromWriteFailure, false);
}

// A buffer must lie wholly inside the EEPROM; 1 refuses it untouched.
static bool BufferFits(ZYL_ADAPTER *adapter, uint32_t first, uint32_t count, const uint16_t *words) {
  uint32_t size = 0;
  (void)ZylGetEepromSize(adapter, &size);
  return count != 0 && words != nullptr && (uint64_t)first + count - 1 < size;
}

ZYL_STATUS _ZylZorbReadEepromBuffer16(ZYL_ADAPTER *adapter, uint32_t first, uint32_t count, uint16_t *words) {
  if (!BufferFits(adapter, first, count, words)) return kZylInvalidParameter;
  int32_t status = zorb_read_eeprom_buffer(ZylZorbHw(adapter), (uint16_t)first, (uint16_t)count, words);
  return MapStatus(status, kZylCodeEepromReadFailed, true);
}

ZYL_STATUS _ZylZorbWriteEepromBuffer16(ZYL_ADAPTER *adapter, uint32_t first, uint32_t count, uint16_t *words) {
  if (!BufferFits(adapter, first, count, words)) return kZylInvalidParameter;
  int32_t status = zorb_write_eeprom_buffer(ZylZorbHw(adapter), (uint16_t)first, (uint16_t)count, words);
  return MapStatus(status, kZylCodeEepromWriteFailure, true);
}

ZYL_STATUS _ZylZorbUpdateEepromChecksum(ZYL_ADAPTER *adapter) {
  ZylMaskedDebugPrint(kTraceChecksumEntry, "Entering _ZylZorbUpdateEepromChecksum to update checksum in EEPROM\n");
  return MapStatus(zorb_update_eeprom_checksum(ZylZorbHw(adapter)), kZylCodeEepromWriteFailure, false);
}

ZYL_STATUS _ZylZorbCalculateEepromChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum) {
  return MapStatus(zorb_validate_eeprom_checksum(ZylZorbHw(adapter), checksum), kZylCodeEepromImageBad, false);
}

bool _ZylZorbIsEepromChecksumValid(ZYL_ADAPTER *adapter) {
  uint16_t checksum = 0;
  return _ZylZorbCalculateEepromChecksum(adapter, &checksum) == 0;
}

ZYL_STATUS _ZylZorbReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address) {
  if (address == nullptr) return kZylInvalidParameter;
  return (ZYL_STATUS)zorb_get_mac_addr(ZylZorbHw(adapter), address);
}
