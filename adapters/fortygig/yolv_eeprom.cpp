// The Shadow RAM as the adapter's EEPROM: size, word and buffer reads, word
// writes (through the firmware, or directly on a blank NVM), the software
// checksum, pointer words and whole-image writes.
#include <string.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_i.h"
#include "adapters/fortygig/yolv_osdep.h"

// Shadow RAM words are addressed by word offset, and single-word access is bounded by the size
// that _ZylYolvGetShadowRamSize reports. That size is 0 until the kZylYolvInitEeprom level is set,
// so before then word reads and writes are refused as out of range. Word writes split on
// flash_mode: in normal mode the firmware does them under NVM ownership and the code waits for
// completion, otherwise the SRCTL and SRDATA registers are driven directly. An image write puts
// the device's own pointer words into the image, writes the words that differ and then has the
// checksums updated.
constexpr uint32_t kBlankPollUs = 10;
// With a 10 us step this allows 500 polls, about 5 ms of waiting, for one SRCTL operation.
constexpr uint32_t kBlankLimitUs = 5000;
// Compared with hw->last_send_error after a failed word write, to tell a read-only word from other
// failures.
constexpr uint32_t kFwReadOnlyError = 1;
// The completion wait takes a byte offset while the Shadow RAM is numbered in 16-bit words, hence
// the doubling.
constexpr uint16_t kChecksumByteOffset = 2 * kYolvSrChecksum;

// The pointer words of the Shadow RAM; the first three point at the MAC
// address blocks, in the order they are copied.
constexpr uint16_t kMacPointers[] = {55, 39, 40};
// These words describe the layout of the device's own Shadow RAM. An image write takes them from
// the device unless told to keep the image's. The three MAC pointers 39, 40 and 55 are among them.
constexpr uint16_t kPointerWords[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 22, 23,
                                      39, 40, 47, 48, 49, 55, 56, 58, 59, 60, 64, 66, 68, 70};
// Three 16-bit words hold the six bytes of one MAC address.
constexpr uint32_t kMacWords = 3;

static ZYL_STATUS Unavailable(void) {
  return ZylStatus(kZylWordResourceUnavailable);
}
static ZYL_STATUS WriteFailure(void) { return ZylStatus(kZylWordEepromWriteFailure); }
static ZYL_STATUS ImageBad(void) { return ZylStatus(kZylWordEepromImageBad); }

// The adapter's address comes from the firmware. The Shadow RAM points at
// three address blocks, which image writes keep, but says neither which of
// them is address 0 nor in what byte order it is kept; and words 8 and 9
// are pointers, not a part number. Nothing is read or written in their
// place.
static ZYL_STATUS NotSupported(void) { return ZylStatus(kZylWordNotSupported); }
ZYL_STATUS _ZylYolvReadMacAddressFromEeprom(ZYL_ADAPTER *, uint32_t, uint8_t *) { return NotSupported(); }
ZYL_STATUS _ZylYolvWriteMacAddressToEeprom(ZYL_ADAPTER *, uint32_t, uint8_t *) { return NotSupported(); }
ZYL_STATUS _ZylYolvReadPbaNumber(ZYL_ADAPTER *, uint32_t *) { return NotSupported(); }

// Tests the init level and logs the refusal under the caller's name. What a refusal means is left
// to the caller: the size query answers 0 with success, while the checksum and image routines
// return an error status.
static bool HasLevel(ZYL_ADAPTER *adapter, const char *name) {
  if (adapter->InitFlags & kZylYolvInitEeprom) return true;
  ZylMaskedDebugPrint(kYolvDebugEeprom,
                      "%s: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n",
                      name);
  return false;
}

static void Entry(const char *name) { ZylMaskedDebugPrint(kYolvDebugEepromEntry, "Entering %s.\n", name); }

// Besides returning the size, this refreshes EepromInfo as a side effect. Without the init level
// it still returns success, but with a size of 0, so a caller has to look at the size and not just
// at the status.
ZYL_STATUS _ZylYolvGetShadowRamSize(ZYL_ADAPTER *adapter, uint32_t *size) {
  Entry("_ZylYolvGetShadowRamSize");
  if (size == nullptr) return kZylInvalidParameter;
  if (!HasLevel(adapter, "_ZylYolvGetShadowRamSize")) {
    *size = 0;
    return 0;
  }
  *size = ZylYolvHw(adapter)->nvm.sr_size;
  adapter->EepromInfo.SizeInWords = *size;
  adapter->EepromInfo.Type = kZylEepromTypeFlash;
  adapter->EepromInfo.ModuleOwned[0] = 1;
  adapter->EepromInfo.ModuleOwned[1] = 1;
  return 0;
}

ZYL_STATUS _ZylYolvReadShadowRam16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t *value) {
  Entry("_ZylYolvReadShadowRam16");
  if (value == nullptr) return kZylInvalidParameter;
  // Starting from 0 means that a size query that stores nothing leaves each offset out of range.
  uint32_t size = 0;
  _ZylYolvGetShadowRamSize(adapter, &size);
  if (offset >= size) {
    ZylMaskedDebugPrint(kYolvDebugEeprom, "_ZylYolvReadShadowRam16: Offset is beyond Shadow RAM limit.\n");
    return kZylInvalidParameter;
  }
  // The range check has to come first, because the cast keeps just the low 16 bits: offset 0x10005
  // would otherwise read word 5.
  if (yolv_read_nvm_word(ZylYolvHw(adapter), (uint16_t)offset, value) != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugEeprom, "_ZylYolvReadShadowRam16: Failed to read the Shadow RAM word 0x%x", offset);
    return ZylStatus(kZylWordEepromReadFailed);
  }
  return 0;
}

ZYL_STATUS _ZylYolvReadShadowRamBuffer16(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t count, uint16_t *buffer) {
  uint32_t size = 0;
  ZylGetEepromSize(adapter, &size);
  // The last word touched is offset + count - 1. With a size of 100, offset 98 and count 2 end at
  // word 99 and pass, while count 3 ends at 100 and is refused. The 64-bit sum keeps a large
  // offset from wrapping round to a small one, and count 0 is refused before the subtraction
  // matters.
  if (buffer == nullptr || count == 0 || (uint64_t)offset + count - 1 >= size) return kZylInvalidParameter;
  // One call reads at most the 16-bit count the NVM read takes.
  if (count > 0xFFFF) return kZylInvalidParameter;
  uint16_t n = (uint16_t)count;
  yolv_status status = yolv_read_nvm_buffer(ZylYolvHw(adapter), (uint16_t)offset, &n, buffer);
  if (status == kYolvSuccess) return 0;
  // Kept apart from a read failure so that the caller can tell an unsupported buffer read from a
  // failed one.
  if (status == kYolvErrNotImplemented) return ZylStatusNotImplemented();
  return ZylStatus(kZylWordEepromReadFailed);
}

// Reads the register before the first delay, so an interface that is already idle costs no wait.
// False means the done bit stayed clear through the whole limit.
static bool PollDone(yolv_hw *hw) {
  for (uint32_t waited = 0; waited < kBlankLimitUs; waited += kBlankPollUs) {
    if (yolv_rd32(hw, kYolvGlnvmSrctl) & kYolvSrctlDone) return true;
    yolv_usec_delay(kBlankPollUs);
  }
  return false;
}

// Writes one word by the route that flash_mode selects and waits until it is finished before
// returning. The status starts as a write failure and is replaced when a more exact result is
// known, so the early exits and the timeout report that failure.
ZYL_STATUS _ZylYolvWriteShadowRam16(ZYL_ADAPTER *adapter, uint32_t offset, uint16_t value) {
  static const char kName[] = "_ZylYolvWriteShadowRam16";
  ZylMaskedDebugPrint(kYolvDebugEepromEntry, "Entering %s.", kName);
  ZYL_STATUS status = WriteFailure();
  uint32_t size = 0;
  _ZylYolvGetShadowRamSize(adapter, &size);
  if (offset >= size) {
    ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: word offset ", kName);
    return kZylInvalidParameter;
  }
  yolv_hw *hw = ZylYolvHw(adapter);
  if (ZylYolvInterface(adapter)->flash_mode == kZylYolvFlashNormal) {
    ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: working in the normal NVM programming mode", kName);
    if (yolv_acquire_nvm(hw, kYolvAccessWrite) != kYolvSuccess) {
      ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: Failed to aquire NVM ownership", kName);
      return status;
    }
    // The firmware call takes the word as two bytes, low byte first: 0x1234 is passed as 0x34,
    // 0x12.
    uint8_t le[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    if (yolv_write_nvm_word(hw, offset, le) == kYolvSuccess) {
      // Ownership is still held here, so the update finishes before the NVM is released. The range
      // is given in bytes: word 5 is byte offset 10, length 2.
      status = _ZylYolvWaitForNvmUpdateCompletion(adapter, 0, 2 * offset, 2);
    } else if (hw->last_send_error == kFwReadOnlyError) {
      // A distinct status lets an image write step over words the firmware refuses to change.
      status = ZylStatus(kZylWordReadOnlyWord);
      ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: Failed to write the Shadow RAM RO word 0x%x", kName, offset);
    } else {
      ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: Failed to write the Shadow RAM word 0x%x", kName, offset);
    }
    // Reached after success and after both kinds of failure, so ownership taken above is given
    // back on each path.
    yolv_release_nvm(hw);
    return status;
  }
  ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: working in the blank NVM programming mode", kName);
  // The register's address field reaches 32768 words; a larger Shadow RAM's
  // upper words would land on the lower ones.
  if (offset > (kYolvSrctlAddressMask >> kYolvSrctlAddressShift)) {
    ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: word offset ", kName);
    return kZylInvalidParameter;
  }
  // The done bit must be set before a new command is started, or the registers could be changed
  // under an operation still running.
  if (PollDone(hw)) {
    // Data goes in before the control write, since that write carries the start bit and sets the
    // operation going.
    yolv_wr32(hw, kYolvGlnvmSrdata, value & kYolvSrdataWriteMask);
    yolv_wr32(hw, kYolvGlnvmSrctl,
              ((offset << kYolvSrctlAddressShift) & kYolvSrctlAddressMask) | kYolvSrctlStart | kYolvSrctlWrite);
    // The second wait confirms this write; without it, success would be reported for a word that
    // is still pending.
    if (PollDone(hw)) return 0;
  }
  ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: Failed to write the Shadow RAM word (timeout) 0x%x", kName, offset);
  return status;
}

ZYL_STATUS _ZylYolvCalculateShadowRamSwChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum) {
  static const char kName[] = "_ZylYolvCalculateShadowRamSwChecksum";
  Entry(kName);
  if (!HasLevel(adapter, kName)) return Unavailable();
  if (checksum == nullptr) return kZylInvalidParameter;
  yolv_hw *hw = ZylYolvHw(adapter);
  ZYL_STATUS status = 0;
  uint16_t sum = 0;
  // The short circuit keeps the calculation from running unless read ownership was obtained.
  if (yolv_acquire_nvm(hw, kYolvAccessRead) != kYolvSuccess || yolv_calc_nvm_checksum(hw, &sum) != kYolvSuccess)
    status = Unavailable();
  yolv_release_nvm(hw);
  // The caller's value is left untouched on failure.
  if (status == 0) *checksum = sum;
  return status;
}

// On a blank NVM the checksum is calculated and then stored as an ordinary word. In the other case
// the shared NVM code updates it under write ownership, and this routine waits for the update of
// that word to complete.
ZYL_STATUS _ZylYolvUpdateShadowRamSwChecksum(ZYL_ADAPTER *adapter) {
  static const char kName[] = "_ZylYolvUpdateShadowRamSwChecksum";
  Entry(kName);
  if (!HasLevel(adapter, kName)) return Unavailable();
  ZYL_STATUS status = WriteFailure();
  yolv_hw *hw = ZylYolvHw(adapter);
  if (ZylYolvInterface(adapter)->flash_mode == kZylYolvFlashBlank) {
    uint16_t checksum = 0;
    // The calculation takes and releases its own read ownership, so none is held when the word
    // write begins.
    status = _ZylYolvCalculateShadowRamSwChecksum(adapter, &checksum);
    if (status == 0) status = _ZylYolvWriteShadowRam16(adapter, kYolvSrChecksum, checksum);
    return status;
  }
  if (yolv_acquire_nvm(hw, kYolvAccessWrite) != kYolvSuccess) {
    ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: Failed to aquire NVM ownership", kName);
    return status;
  }
  // If the update fails, status keeps the write failure it was given at the start; on success the
  // result of the wait replaces it.
  if (yolv_update_nvm_checksum(hw) != kYolvSuccess)
    ZylMaskedDebugPrint(kYolvDebugEeprom, "%s: Failed to update checksum", kName);
  else
    status = _ZylYolvWaitForNvmUpdateCompletion(adapter, 0, kChecksumByteOffset, 2);
  yolv_release_nvm(hw);
  return status;
}

// The result is true when validation does not succeed, so callers must read true as a bad
// checksum.
bool _ZylYolvVerifyShadowRamSwChecksum(ZYL_ADAPTER *adapter) {
  static const char kName[] = "_ZylYolvVerifyShadowRamSwChecksum";
  Entry(kName);
  if (!HasLevel(adapter, kName)) return false;
  return yolv_validate_nvm_checksum(ZylYolvHw(adapter), nullptr) != kYolvSuccess;
}

// Does no work and ignores its arguments; the success status lets a caller carry on.
ZYL_STATUS _ZylYolvEvaluateShadowRamManageabilityCrcs(ZYL_ADAPTER *, uint16_t *, uint32_t, bool) {
  Entry("_ZylYolvEvaluateShadowRamManageabilityCrcs");
  return 0;
}

bool _ZylYolvIsShadowRamWordAPointer(ZYL_ADAPTER *, uint32_t word) {
  Entry("_ZylYolvIsShadowRamWordAPointer");
  for (uint16_t p : kPointerWords)
    if (p == word) return true;
  return false;
}

// Overwrites the caller's image in place. A pointer word beyond the image's end, or one that
// cannot be read from the device, keeps the value the image had, and the call still succeeds.
ZYL_STATUS _ZylYolvWritePointersToImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count) {
  Entry("_ZylYolvWritePointersToImage");
  if (image == nullptr) return kZylInvalidParameter;
  for (uint16_t p : kPointerWords) {
    uint16_t word = 0;
    if (p < count && _ZylYolvReadShadowRam16(adapter, p, &word) == 0) image[p] = word;
  }
  return 0;
}

// Every image access is bounded by the image's word count: the pointer
// values come from the image itself and may point anywhere.
ZYL_STATUS _ZylYolvWriteMacAddressToImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count) {
  Entry("_ZylYolvWriteMacAddressToImage");
  if (image == nullptr) return kZylInvalidParameter;
  // For each pointer word, d is where the device keeps the block and m is where the image keeps
  // it. The two may differ, so the words are copied from d to m and the image's own layout stands.
  for (uint16_t p : kMacPointers) {
    if (p >= count) continue;
    uint16_t d = 0;
    if (_ZylYolvReadShadowRam16(adapter, p, &d) != 0) continue;
    uint16_t m = image[p];
    // 0 and kYolvSrNoPointer both mean that no block is present; one missing on either side leaves
    // nothing to copy.
    if (d == 0 || d == kYolvSrNoPointer || m == 0 || m == kYolvSrNoPointer) continue;
    // The whole block must fit: with a count of 4096, m = 4093 passes and m = 4094 is skipped. The
    // 32-bit sum cannot wrap for a 16-bit pointer.
    if ((uint32_t)m + kMacWords > count) continue;
    for (uint32_t i = 0; i < kMacWords; ++i) {
      uint16_t word = 0;
      if (_ZylYolvReadShadowRam16(adapter, d + i, &word) == 0) image[m + i] = word;
    }
  }
  return 0;
}

ZYL_STATUS _ZylYolvWriteSharedShadowRamImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t,
                                             uint8_t keep_pointers, void *current_in) {
  static const char kName[] = "_ZylYolvWriteSharedShadowRamImage";
  Entry(kName);
  if (!HasLevel(adapter, kName)) return Unavailable();
  if (image == nullptr) return ImageBad();
  // Done before the comparison with current, so the loop compares and writes the final pointer
  // values. The caller's image is changed by this.
  if (!keep_pointers) _ZylYolvWritePointersToImage(adapter, image, count);
  uint32_t size = 0;
  ZYL_STATUS status = _ZylYolvGetShadowRamSize(adapter, &size);
  if (status != 0) return status;
  // An image longer than the Shadow RAM is cut to its size, not refused.
  if (count > size) count = size;
  const uint16_t *current = static_cast<const uint16_t *>(current_in);
  ZYL_STATUS result = 0;
  // A 32-bit counter: a 16-bit one would never reach a count of 65536.
  for (uint32_t i = 0; i < count; ++i) {
    // current, when given, is a snapshot of the device holding at least count words; equal words
    // are skipped to save slow NVM writes. With null, the whole range is written.
    if (current != nullptr && current[i] == image[i]) continue;
    result = _ZylYolvWriteShadowRam16(adapter, i, image[i]);
    // A read-only word does not stop the loop, but another failure does, leaving the words before
    // it already written.
    if (result != 0 && result != ZylStatus(kZylWordReadOnlyWord)) break;
  }
  if (result != 0) return result;
  return ZylUpdateAllEepromChecksums(adapter);
}

// Passes 0 for keep_pointers, so the device's pointer words replace the image's.
ZYL_STATUS _ZylYolvWriteShadowRamImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t unused,
                                       uint16_t *current) {
  return _ZylYolvWriteSharedShadowRamImage(adapter, image, count, unused, 0, current);
}

ZYL_STATUS _ZylYolvWriteShadowRamImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *source, uint32_t source_count,
                                               uint8_t flag, uint16_t *destination, uint32_t destination_count) {
  Entry("_ZylYolvWriteShadowRamImageToBuffer");
  if (source == nullptr || destination == nullptr) return ImageBad();
  // With flag 0 the device's MAC blocks are placed in the source itself before copying, so the
  // source buffer must be writable and is changed too.
  if (!flag) _ZylYolvWriteMacAddressToImage(adapter, source, source_count);
  uint32_t n = source_count < destination_count ? source_count : destination_count;
  // memmove allows source and destination to overlap. The shorter of the two counts bounds the
  // copy, so a larger destination keeps its tail.
  memmove(destination, source, (size_t)n * sizeof(uint16_t));
  return 0;
}
