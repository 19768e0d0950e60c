// Whole EEPROM images (written in place, merged into a buffer, or written
// keeping the adapter's configuration blocks), the manageability checksums
// per controller, the MAC addresses, the LAN function, the version texts
// and the NVM id.
#include <stdio.h>
#include <string.h>

#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_life.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_sabro_nvm.h"
#include "src/device_i.h"
#include "src/zyleeprom.h"

namespace {

constexpr const char *kFile = "corla_eeprom_image.cpp";
constexpr uint32_t kSecondBank = 2048;  // words: where a flash image's second NVM bank starts
// Word offsets of the four LAN sections. The first three words of each section are treated as that
// port's MAC address, and the LAN function number indexes this table.
constexpr uint32_t kSections[] = {QUON_NVM_LAN_SECTION(0), QUON_NVM_LAN_SECTION(1), QUON_NVM_LAN_SECTION(2),
                                  QUON_NVM_LAN_SECTION(3)};
constexpr uint32_t kSectionCount = 4;
// Words 0 to 2 hold the first port's address, so a write that keeps addresses starts at word 3 and
// never touches them.
constexpr uint32_t kKeepFirstWord = 3;

ZYL_STATUS ImageBad() { return ZylStatus(kZylWordEepromImageBad); }
// The Xerno evaluation compares this status by value to tell an unreadable block from a bad one,
// so changing the word used here changes which failures it forgives.
ZYL_STATUS ReadFailed() { return ZylStatus(kZylWordEepromReadFailed); }
ZYL_STATUS CannotMerge() { return ZylStatus(kZylWordCannotMergeEeprom); }
ZYL_STATUS NoSpace() { return ZylStatus(kZylWordNotEnoughSpace); }
ZYL_STATUS NotSupported() { return ZylStatus(kZylWordNotSupported); }

// Picks the controllers for which only the first section's address is kept; the others have four
// sections kept. The Pelk8lan test is a range, so it relies on the numeric order of the MAC ids.
bool SinglePort(uint64_t id) {
  return id == kZylCorlaMacTobriC || (id >= kZylCorlaMacPelk8lanA && id <= kZylCorlaMacPelk8lanF) ||
         id == kZylCorlaMacYamsiA || id == kZylCorlaMacYamsiB || id == kZylCorlaMacSabroA || id == kZylCorlaMacSabroB;
}

// Blanks 3 x sections words from a pointer that points somewhere.
void BlankPointed(uint16_t *image, uint32_t words, uint32_t base, uint16_t pointer, uint32_t sections) {
  // Both 0 and the blank word mean that no block is there. Going on with either would blank words
  // that belong to something else.
  if (pointer == 0 || pointer == QUON_NVM_BLANK_WORD) return;
  for (uint32_t i = 0; i < 3 * sections; ++i) {
    // The sum is 64 bits wide so that it cannot wrap, and words past the image's end are skipped.
    // With base 2048, pointer 0x100 and four sections, words 2304 to 2315 are blanked.
    uint64_t at = (uint64_t)base + pointer + i;
    if (at < words) image[at] = QUON_NVM_BLANK_WORD;
  }
}

// The words an image write goes over, with the changed ones written.
ZYL_STATUS WriteChangedWords(ZYL_ADAPTER *adapter, const uint16_t *image, uint32_t first, uint32_t words,
                             const uint16_t *current, bool skipSizeWord) {
  // Stops at the first failed write, which leaves the words before it already changed in the
  // EEPROM.
  for (uint32_t i = first; i < words; ++i) {
    // Set when the size word has already gone out through the locked-word path; an ordinary write
    // here would repeat it.
    if (skipSizeWord && i == QUON_NVM_EEPROM_SIZE) continue;
    // The caller's copy of the present content saves writes of equal words. It must hold at least
    // as many words as the image being written; a null copy means every word in range is written.
    if (current != nullptr && current[i] == image[i]) continue;
    ZYL_STATUS status = ZylWriteEeprom16(adapter, i, image[i]);
    if (status != 0) return status;
  }
  return 0;
}

// Closes both image writes. The checksums are brought up to date only after all words went in,
// while the read of word 0 and the SPI reload also run after a failure. The status returned is
// that of the writes or of the checksum update.
ZYL_STATUS FinishImage(ZYL_ADAPTER *adapter, ZYL_STATUS status) {
  if (status == 0) status = ZylUpdateAllEepromChecksums(adapter);
  uint16_t word = 0;
  ZylReadEeprom16(adapter, 0, &word);
  if (adapter->EepromInfo.Type == kZylCorlaEepromSpi) _ZylCorlaReloadEeprom(adapter);
  return status;
}

}  // namespace

// ------------------------------------------------------------ addresses kept in an image
void _ZylCorlaKeepMacAddressesInImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words) {
  // Overwrites the image's address words with those the adapter holds now, so that writing the
  // whole image puts the same addresses back. This changes the caller's buffer.
  uint64_t id = adapter->MacType;
  uint32_t sections = SinglePort(id) ? 1 : kSectionCount;
  for (uint32_t s = 0; s < sections; ++s)
    for (uint32_t k = 0; k < 3; ++k) {
      // A short image may end before the later sections, so each word is checked against its
      // length before it is stored.
      uint32_t at = kSections[s] + k;
      if (at < words) ZylReadEeprom16(adapter, at, &image[at]);
    }
  // On these controllers the image can also carry a block of alternate addresses. The image's own
  // pointer locates it, and it is blanked so that foreign addresses do not arrive with the image.
  // The length test comes first because the pointer word itself must lie inside the image.
  if (id > kZylCorlaMacYamsiC && words > QUON_NVM_ALT_MAC_ADDR_PTR)
    BlankPointed(image, words, 0, image[QUON_NVM_ALT_MAC_ADDR_PTR], sections);
}

// Blanks the alternate address blocks in an image without touching the adapter's EEPROM.
// Controllers up to YamsiC and a null image are left alone.
void _ZylCorlaClearAltMacBlocksInImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words) {
  uint64_t id = adapter->MacType;
  if (id <= kZylCorlaMacYamsiC || image == nullptr) return;
  // Blanks four sections of three words, 12 in all, below SabroA, and 3 words from SabroA on.
  uint32_t sections = id < kZylCorlaMacSabroA ? kSectionCount : 1;
  if (words > QUON_NVM_ALT_MAC_ADDR_PTR) BlankPointed(image, words, 0, image[QUON_NVM_ALT_MAC_ADDR_PTR], sections);
  // The second bank has its own pointer word, and its value counts from the start of that bank, so
  // the bank's offset is added both to find the pointer and to follow it.
  if (words > kSecondBank + QUON_NVM_ALT_MAC_ADDR_PTR)
    BlankPointed(image, words, kSecondBank, image[kSecondBank + QUON_NVM_ALT_MAC_ADDR_PTR], sections);
}

// Does to the EEPROM itself what the function above does to an image, for one pointer only.
// Controllers without such a block answer success.
ZYL_STATUS _ZylCorlaClearAltMacBlock(ZYL_ADAPTER *adapter) {
  uint64_t id = adapter->MacType;
  if (id <= kZylCorlaMacYamsiC) return 0;
  uint32_t sections = id <= kZylCorlaMacYamsiE ? kSectionCount : 1;
  uint16_t pointer = 0;
  ZYL_STATUS status = ZylReadEeprom16(adapter, QUON_NVM_ALT_MAC_ADDR_PTR, &pointer);
  // A missing block is no error: the read succeeded, so the status returned here is 0. A failed
  // read returns its own status.
  if (status != 0 || pointer == 0 || pointer == QUON_NVM_BLANK_WORD) return status;
  // The loop condition also tests the status, so the first failed write ends it and is the one
  // reported.
  for (uint32_t i = 0; i < 3 * sections && status == 0; ++i)
    status = ZylWriteEeprom16(adapter, pointer + i, QUON_NVM_BLANK_WORD);
  return status;
}

// ------------------------------------------------------------ image writes
namespace {

// Keeps the adapter's addresses unless told not to and cuts the image to
// the EEPROM; the first word to write.
uint32_t PrepareImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t *words, uint8_t keep, uint32_t *size) {
  // The size is handed back as well, because the locked size word write needs it.
  ZylGetEepromSize(adapter, size);
  uint32_t first = 0;
  // Zero means that the adapter's addresses stay; any other value lets the image's own addresses
  // through. Starting at word 3 protects the first address, while those of the later sections lie
  // inside the written range and survive because they were copied into the image.
  if (keep == 0) {
    _ZylCorlaKeepMacAddressesInImage(adapter, image, *words);
    first = kKeepFirstWord;
  }
  // Cut after the addresses are merged: an image of 4096 words for an EEPROM of 2048 is written
  // only up to word 2047.
  if (*words > *size) *words = *size;
  return first;
}

}  // namespace

ZYL_STATUS _ZylCorlaWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t keep,
                                     uint16_t *current) {
  // All refusals come before the image preparation, so a refused call leaves the caller's image as
  // it was.
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return ImageBad();
  // Without word access the image would be cut to nothing and no word written.
  if (ZYL_STATUS access = _ZylEepromWordAccess(adapter)) return access;
  if (_ZylCorlaStoreTakesNoWords(adapter)) return NotSupported();
  // From here on the caller's image may change: kept addresses, flash corrections and the size
  // word are all put into it before anything is written.
  uint32_t size = 0, first = PrepareImage(adapter, image, &words, keep, &size);
  uint64_t id = adapter->MacType;
  bool sizeWordDone = false;
  // The size word is recalculated only when the flash correction reports that it did not handle
  // the image. The result is not needed here, so no changed flag is asked for.
  if (!CorlaFixFlashImage(adapter, image, words)) _ZylCorlaUpdateEepromSizeWord(adapter, image, words, nullptr);
  // The length test guards the reads of the image's size word below, since a short image may not
  // reach it.
  if (id != kZylCorlaMacTobriB && id != kZylCorlaMacTobriC && QUON_NVM_EEPROM_SIZE < words) {
    uint16_t stored = 0;
    // Only TobriA takes the locked path, and only when an EEPROM is present whose size word is not
    // blank and differs from the image's. In all other cases the size word goes out with the
    // ordinary words.
    if (ZylReadEeprom16(adapter, QUON_NVM_EEPROM_SIZE, &stored) == 0 && stored != image[QUON_NVM_EEPROM_SIZE] &&
        ZylIsEepromPresent(adapter) && stored != QUON_NVM_BLANK_WORD && id == kZylCorlaMacTobriA) {
      ZYL_STATUS status = _ZylCorlaWriteLockedSizeWord(adapter, image[QUON_NVM_EEPROM_SIZE], size);
      if (status != 0) return status;
      // Tells the word loop to skip the size word, which is now in place.
      sizeWordDone = true;
    }
  }
  // The flash-backed NVM of these controllers takes writes with EECD bit 20
  // clear.
  if ((id == kZylCorlaMacTobriB || id == kZylCorlaMacTobriC) && adapter->EepromInfo.Type == kZylCorlaEepromFlash) {
    quon_hw *hw = _ZylCorlaHw(adapter);
    // Only this bit is cleared and the rest of the register is kept. It has to happen before the
    // first word is written.
    quon_write_reg(hw, QUON_EECD, quon_read_reg(hw, QUON_EECD) & ~QUON_EECD_FLASH_IN_USE);
  }
  // The argument is evaluated first, so the words are written before the checksums are updated and
  // the EEPROM is reloaded.
  return FinishImage(adapter, WriteChangedWords(adapter, image, first, words, current, sizeWordDone));
}

ZYL_STATUS _ZylCorlaWriteEepromImageSimple(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t keep,
                                           uint16_t *current) {
  if (image == nullptr) return ImageBad();
  // A stale handle would be read by the image preparation below.
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (ZYL_STATUS access = _ZylEepromWordAccess(adapter)) return access;
  if (_ZylCorlaStoreTakesNoWords(adapter)) return NotSupported();
  // Same preparation as the full write, but without the flash correction, the locked size word and
  // the EECD change; the size word is written like any other word.
  uint32_t size = 0, first = PrepareImage(adapter, image, &words, keep, &size);
  _ZylCorlaUpdateEepromSizeWord(adapter, image, words, nullptr);
  return FinishImage(adapter, WriteChangedWords(adapter, image, first, words, current, false));
}

ZYL_STATUS _ZylCorlaWriteEepromImageToBuffer(ZYL_ADAPTER *adapter, uint16_t *source, uint32_t sourceWords,
                                             uint8_t keep, uint16_t *destination, uint32_t destinationWords) {
  if (adapter == nullptr) return kZylInvalidParameter;
  if (source == nullptr || destination == nullptr) return ImageBad();
  if (keep == 0) {
    // Without word access the image's own addresses would pass as kept.
    if (ZYL_STATUS access = _ZylEepromWordAccess(adapter)) return access;
    _ZylCorlaKeepMacAddressesInImage(adapter, source, sourceWords);
  }
  // Only the part common to both buffers is copied. Destination words past it keep what they held.
  uint32_t n = sourceWords < destinationWords ? sourceWords : destinationWords;
  // Done on the source before the copy so that the destination receives the new size word; the
  // caller's source changes with it.
  ZylUpdateEepromSizeWord(adapter, source, n, nullptr);
  // When addresses are kept, words 0 to 2 and the first three words of the other sections are not
  // copied at all, so the destination keeps the values it came with there.
  for (uint32_t i = keep == 0 ? kKeepFirstWord : 0; i < n; ++i) {
    bool address = false;  // the other LAN sections' address words
    for (uint32_t k = 1; k < kSectionCount; ++k) address = address || (i >= kSections[k] && i < kSections[k] + 3);
    if (keep == 0 && address) continue;
    destination[i] = source[i];
  }
  return 0;
}

namespace {

// A list of protected blocks: the caller's, or the generation's for the
// selector against an image (or the EEPROM), counted first.
ZYL_STATUS ListBlocks(quon_hw *hw, uint32_t selector, uint16_t *image, uint32_t words, quon_nvm_block **list,
                      uint16_t *count, const char *failure) {
  // A controller without this operation has no notion of protected blocks, so the merge cannot be
  // done for it.
  if (hw->nvm.ops.get_protected_blocks == nullptr) return ZylStatusNotImplemented();
  uint16_t n = 0;
  // The first call passes no list and only counts the blocks; the second fills an array of that
  // size. Both must get the same selector, image and length, or the count would not fit the list.
  if (quon_get_protected_blocks(hw, nullptr, &n, selector, image, words) != QUON_SUCCESS) {
    ZylMaskedDebugPrint(kZylDebugEeprom, "%s", failure);
    return ReadFailed();
  }
  *list = nullptr;
  *count = n;
  // No blocks is a success with a null list, and the caller's loops then do nothing.
  if (n == 0) return 0;
  *list = (quon_nvm_block *)ZylAllocateMemory((uint32_t)(n * sizeof(quon_nvm_block)), kFile, __LINE__);
  if (*list == nullptr) return NoSpace();
  // Zeroing leaves every data pointer null, so the caller can tell filled entries from untouched
  // ones when it cleans up after a partial failure.
  memset(*list, 0, n * sizeof(quon_nvm_block));
  if (quon_get_protected_blocks(hw, *list, &n, selector, image, words) != QUON_SUCCESS) {
    ZylMaskedDebugPrint(kZylDebugEeprom, "%s", failure);
    // The array is released and the pointer cleared, so a failed call leaves the caller nothing to
    // free.
    ZylFreeMemory(*list, kFile, __LINE__);
    *list = nullptr;
    return ReadFailed();
  }
  return 0;
}

}  // namespace

ZYL_STATUS ZylCorlaWriteEepromImageKeepConfig(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint8_t write,
                                              uint16_t *current, uint32_t selector, void *blocks, uint16_t count) {
  ZylMaskedDebugPrint(kZylDebugEeprom, "Entering ZylCorlaWriteEepromImageKeepConfig\n");
  // The merge moves the content of the current protected blocks into the places the new image has
  // for them. It lists both sets, pairs them by index, reads the old content into buffers and
  // writes those into the image. The EEPROM is written only when write is 1; with any other value
  // the caller gets just the merged image.
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (image == nullptr) return ImageBad();
  // Refused before the merge changes the caller's image for a write that
  // cannot happen.
  if (write == 1 && _ZylCorlaStoreTakesNoWords(adapter)) return NotSupported();
  quon_hw *hw = _ZylCorlaHw(adapter);
  quon_nvm_block *given = (quon_nvm_block *)blocks;
  quon_nvm_block *fresh = nullptr, *old = nullptr;
  uint16_t freshCount = 0, oldCount = 0;
  // Records who owns the old list. A list made here is freed at the end together with its data
  // buffers; the caller's list is not.
  bool ownOld = given == nullptr;
  ZYL_STATUS status = 0;
  // The new image's blocks: a copy the merge may change.
  if (given != nullptr) {
    // With a list from the caller, the same positions serve for reading and for writing, so the
    // comparisons of count and length below hold trivially.
    freshCount = count;
    if (count != 0) {
      fresh = (quon_nvm_block *)ZylAllocateMemory((uint32_t)(count * sizeof(quon_nvm_block)), kFile, __LINE__);
      if (fresh == nullptr) return NoSpace();
      memcpy(fresh, given, count * sizeof(quon_nvm_block));
    }
  } else {
    status = ListBlocks(hw, selector, image, words, &fresh, &freshCount, "Error: Cannot read new EEPROM blocks!\n");
  }
  if (status == 0) {
    if (given != nullptr) {
      old = given;
      oldCount = count;
    } else {
      // Without a current image the length is passed as 0, which makes the list come from the
      // EEPROM instead.
      status = ListBlocks(hw, selector, current, current != nullptr ? words : 0, &old, &oldCount,
                          "Error: Cannot read current EEPROM blocks!\n");
    }
  }
  // Blocks are matched purely by their index, so a different number leaves no way to tell which
  // belongs to which.
  if (status == 0 && freshCount != oldCount) {
    ZylMaskedDebugPrint(kZylDebugEeprom, "Cannot merge config data with new EEPROM image!\n");
    status = CannotMerge();
  }
  for (uint16_t i = 0; status == 0 && i < oldCount; ++i) {
    // Content is moved whole. A block of 6 words cannot go into a place of 8, and the merge is
    // refused before any word of the image changes.
    if (old[i].length != fresh[i].length) {
      ZylMaskedDebugPrint(kZylDebugEeprom, "Block size mismatch at block %d!\n", i);
      status = CannotMerge();
    }
  }
  for (uint16_t i = 0; status == 0 && i < oldCount; ++i) {
    // A length whose words (and the spare one) do not fit 32 bits of bytes
    // gets no buffer, as a failed allocation.
    uint64_t bytes = (uint64_t)old[i].length * 2 + 2;
    // A block of 6 words gets 14 bytes: 12 for its words and 2 for the spare one. A length of
    // 0x7FFFFFFF words would need 2 to the power of 32 bytes, which no longer fits, and ends as
    // not enough space.
    old[i].data = bytes > UINT32_MAX ? nullptr : (uint16_t *)ZylAllocateMemory((uint32_t)bytes, kFile, __LINE__);
    if (old[i].data == nullptr) status = NoSpace();
  }
  // Reads from the current image when one is given, otherwise from the EEPROM, into the buffers
  // just attached.
  if (status == 0 && quon_read_protected_blocks(hw, old, oldCount, current, current != nullptr ? words : 0) !=
                         QUON_SUCCESS) {
    ZylMaskedDebugPrint(kZylDebugEeprom, "Error: Cannot read current EEPROM blocks content!\n");
    status = ReadFailed();
  }
  if (status == 0) {
    // The new entries borrow the old entries' buffers while keeping their own positions; this is
    // what moves the content. The buffers therefore belong to the old list alone and must be freed
    // only through it.
    for (uint16_t i = 0; i < freshCount; ++i) fresh[i].data = old[i].data;
    if (quon_write_protected_blocks(hw, fresh, freshCount, image, words) != QUON_SUCCESS) {
      ZylMaskedDebugPrint(kZylDebugEeprom, "Error: Cannot write current EEPROM blocks content!\n");
      status = ReadFailed();
    }
  }
  // The last flag is 1 so that the write takes the merged image from word 0 and does not put the
  // adapter's addresses over it.
  if (status == 0 && write == 1) status = ZylWriteEepromImage(adapter, image, words, 1, current);
  // Only the array goes here. Its data pointers are borrowed, and freeing them too would free each
  // buffer twice.
  ZylFreeMemory(fresh, kFile, __LINE__);
  // Buffers attached to a list from the caller stay in its entries after the return.
  if (ownOld && old != nullptr) {
    for (uint16_t i = 0; i < oldCount; ++i) ZylFreeMemory(old[i].data, kFile, __LINE__);
    ZylFreeMemory(old, kFile, __LINE__);
  }
  return status;
}

// ------------------------------------------------------------ manageability checksums
namespace {

// The mode is a bit field of the control word, so it is shifted down and masked before the
// comparison.
bool IsLargeMode(uint16_t control) {
  return ((control >> QUON_NVM_MNG_MODE_SHIFT) & QUON_NVM_MNG_MODE_MASK) == QUON_NVM_MNG_MODE_LARGE;
}

// The answer counts only when the status is 0: after a failed read it may rest on a word of 0
// rather than on the stored mode.
bool LargeMode(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint32_t controlWord, ZYL_STATUS *status) {
  uint16_t word = 0;
  *status = _ZylReadImageOrEepromWord(adapter, controlWord, image, words, &word);
  return IsLargeMode(word);
}

// Runs the flash-block checks of a list, stopping at the first failure.
ZYL_STATUS FlashBlocks(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update, const uint32_t *pointers,
                       uint32_t count) {
  // Each entry is the offset of a word that points to a block, not the block's own offset. Blocks
  // after a failure are not visited, so an update may be partly done when an error comes back.
  for (uint32_t i = 0; i < count; ++i) {
    ZYL_STATUS status = _ZylValidateFlashBlockCrc(adapter, image, words, pointers[i], update ? 1 : 0);
    if (status != 0) return status;
  }
  return 0;
}

// The ASF1 area from its first word: the CRC word lies at a fixed distance,
// the checked bytes start at the area's first byte.
ZYL_STATUS Asf1(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, uint32_t area, uint8_t update) {
  // The area is given in words but the checked start in bytes, hence the doubling: an area at word
  // 0x100 starts at byte 0x200.
  return _ZylValidateAsf1Crc(adapter, image, words, area + QUON_NVM_ASF1_CRC_OFFSET, 2u * area, update);
}

// An ASF1 area that a pointer word locates, when it is not 0.
ZYL_STATUS LocatedAsf1(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update, uint32_t pointerWord) {
  uint16_t s = 0;
  ZYL_STATUS status = _ZylReadImageOrEepromWord(adapter, pointerWord, image, words, &s);
  // A pointer of 0 or the blank word means there is no area to check, and the successful read's
  // status of 0 is returned.
  if (status != 0 || s == 0 || s == QUON_NVM_BLANK_WORD) return status;
  return Asf1(adapter, image, words, s, update ? 1 : 0);
}

ZYL_STATUS _ZylBemlaEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  uint8_t u = update ? 1 : 0;
  // The ASF1 area comes first, and the ASF2 checksum is looked at only when it passed.
  ZYL_STATUS status = Asf1(adapter, image, words, QUON_NVM_ASF1_AREA, u);
  if (status != 0) return status;
  return _ZylValidateAsf2Checksum(adapter, image, words, 0, 0, u);
}

ZYL_STATUS _ZylTobriEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  ZYL_STATUS status = Asf1(adapter, image, words, QUON_NVM_ASF1_AREA, update ? 1 : 0);
  if (status != 0) return status;
  // The pointer words of the protected flash blocks.
  static constexpr uint32_t kFirst[] = {0xFA, 0xFB}, kLarge[] = {0xFC, 0xFD};
  // These two blocks are handled in either mode; the second pair exists only in large mode.
  if ((status = FlashBlocks(adapter, image, words, update, kFirst, 2)) != 0) return status;
  bool large = LargeMode(adapter, image, words, QUON_NVM_MNG_CONTROL, &status);
  if (status != 0 || !large) return status;
  return FlashBlocks(adapter, image, words, update, kLarge, 2);
}

ZYL_STATUS _ZylVordaEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  uint8_t u = update ? 1 : 0;
  uint16_t word = 0;
  ZYL_STATUS status = _ZylReadImageOrEepromWord(adapter, QUON_NVM_FLASH_COMPAT, image, words, &word);
  if (status != 0) return status;
  // One bit of this word tells which of two fixed places holds the ASF1 area.
  return (word & QUON_NVM_FLASH_COMPAT_ASF1_HIGH_VORDA) == 0
             ? Asf1(adapter, image, words, QUON_NVM_ASF1_AREA, u)
             : Asf1(adapter, image, words, QUON_NVM_ASF1_AREA_VORDA_HIGH, u);
}

ZYL_STATUS _ZylIvtorEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  ZYL_STATUS status = 0;
  bool large = LargeMode(adapter, image, words, QUON_NVM_MNG_CONTROL, &status);
  if (status != 0) return status;
  // The same pointer word has two uses: outside large mode it locates an ASF1 area, in large mode
  // it is one of the flash blocks in the second list. Checking it the wrong way would use the
  // wrong layout.
  if (!large && (status = LocatedAsf1(adapter, image, words, update, QUON_NVM_ASF1_PTR_IVTOR)) != 0) return status;
  // The pointer words of the protected flash blocks.
  static constexpr uint32_t kFirst[] = {0x45}, kLarge[] = {0x48, QUON_NVM_ASF1_PTR_IVTOR, 0x40, 0x46, 0x47};
  // The first list runs in both modes. Outside large mode the call ends here with its result.
  if ((status = FlashBlocks(adapter, image, words, update, kFirst, 1)) != 0 || !large) return status;
  return FlashBlocks(adapter, image, words, update, kLarge, 5);
}

ZYL_STATUS _ZylYamsiEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  ZYL_STATUS status = 0;
  bool large = LargeMode(adapter, image, words, QUON_NVM_MNG_CONTROL_YAMSI, &status);
  if (status != 0) return status;
  // As for Ivtor, this pointer word is read as an ASF1 area outside large mode and as a flash
  // block inside it, with other word numbers.
  if (!large && (status = LocatedAsf1(adapter, image, words, update, QUON_NVM_ASF1_PTR_YAMSI)) != 0) return status;
  // The pointer words of the protected flash blocks.
  static constexpr uint32_t kFirst[] = {0x50, 0x57};
  static constexpr uint32_t kLarge[] = {QUON_NVM_ASF1_PTR_YAMSI, 0x58, QUON_NVM_MNG_PTR_LAN1_YAMSI, 0x5B};
  if ((status = FlashBlocks(adapter, image, words, update, kFirst, 2)) != 0 || !large) return status;
  return FlashBlocks(adapter, image, words, update, kLarge, 4);
}

ZYL_STATUS _ZylDovraEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  ZYL_STATUS status = 0;
  // Outside large mode nothing is checked, and the status is then 0 or that of the failed read.
  if (!LargeMode(adapter, image, words, QUON_NVM_MNG_CONTROL_YAMSI, &status)) return status;
  // Word 0x57's block, then each LAN section's.
  static constexpr uint32_t kPointers[] = {0x57, QUON_NVM_SECTION_BLOCK_PTR_DOVRA,
                                           QUON_NVM_LAN_SECTION(1) + QUON_NVM_SECTION_BLOCK_PTR_DOVRA,
                                           QUON_NVM_LAN_SECTION(2) + QUON_NVM_SECTION_BLOCK_PTR_DOVRA,
                                           QUON_NVM_LAN_SECTION(3) + QUON_NVM_SECTION_BLOCK_PTR_DOVRA};
  for (uint32_t p : kPointers)
    if ((status = _ZylValidatePointerBlockCrc(adapter, image, words, p, update ? 1 : 0)) != 0) return status;
  return 0;
}

// Every step runs; unreadable optional blocks are not held against it.
ZYL_STATUS _ZylXernoEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  uint16_t p = 0;
  ZYL_STATUS status = _ZylReadImageOrEepromWord(adapter, QUON_NVM_MNG_PTR_XERNO, image, words, &p);
  if (status != 0) return status;
  // A blank pointer means that the table of block pointers is absent, which counts as success.
  if (p == QUON_NVM_BLANK_WORD) return 0;
  ZYL_STATUS result = 0;
  uint8_t u = update ? 1 : 0;
  ZYL_STATUS readFailed = ReadFailed();
  // Collects failures instead of stopping, and a later one replaces an earlier one. For an
  // optional block only the read failure is forgiven; a failed check still counts.
  auto count = [&](ZYL_STATUS s, bool optional) {
    if (s != 0 && !(optional && s == readFailed)) result = s;
  };
  // The pointer words lie at fixed distances from the table's start: for a table at 0x80 the four
  // checks use words 0x83, 0x87, 0x8B and 0x8F.
  count(_ZylValidateFlashBlockCrc(adapter, image, words, p + 3u, u), false);
  count(_ZylValidateFlashBlockCrc(adapter, image, words, p + 7u, u), true);
  count(_ZylValidateFlashBlockCrc(adapter, image, words, p + 11u, u), false);
  count(_ZylValidatePointerBlockCrc(adapter, image, words, p + 15u, u), true);
  uint16_t w = 0, control = 0;
  // Finds the control word in two steps: the word at p + 3 points to a block, and the control word
  // is that block's second word. If word 0x83 holds 0x200, the control word is 0x201. A failed
  // read here ends the call with its own status, whatever was collected before.
  if ((status = _ZylReadImageOrEepromWord(adapter, p + 3u, image, words, &w)) != 0) return status;
  if ((status = _ZylReadImageOrEepromWord(adapter, w + 1u, image, words, &control)) != 0) return status;
  // These further blocks are evaluated only in large mode, and none of them is optional.
  if (IsLargeMode(control)) {
    static constexpr uint32_t kLarge[] = {6, 5, 8, 13, 14};
    for (uint32_t k : kLarge) count(_ZylValidateFlashBlockCrc(adapter, image, words, p + k, u), false);
  }
  return result;
}

}  // namespace

ZYL_STATUS _ZylCorlaEvaluateManageabilityCrcs(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words, bool update) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint8_t u = update ? 1 : 0;
  // Chooses the layout by controller. Those without a case answer success with nothing read or
  // changed, so 0 does not prove that checksums exist.
  switch (adapter->MacType) {
    case kZylCorlaMacTirvoA:
    case kZylCorlaMacTirvoB: return Asf1(adapter, image, words, QUON_NVM_ASF1_AREA, u);
    case kZylCorlaMacBemlaA:
    case kZylCorlaMacBemlaB: return _ZylBemlaEvaluateManageabilityCrcs(adapter, image, words, update);
    case kZylCorlaMacTobriA: return _ZylTobriEvaluateManageabilityCrcs(adapter, image, words, update);
    case kZylCorlaMacTobriB: return _ZylVordaEvaluateManageabilityCrcs(adapter, image, words, update);
    case kZylCorlaMacIvtor: return _ZylIvtorEvaluateManageabilityCrcs(adapter, image, words, update);
    case kZylCorlaMacYamsiA:
    case kZylCorlaMacYamsiB:
    case kZylCorlaMacVfA: return _ZylYamsiEvaluateManageabilityCrcs(adapter, image, words, update);
    case kZylCorlaMacYamsiC: return _ZylDovraEvaluateManageabilityCrcs(adapter, image, words, update);
    case kZylCorlaMacYamsiD:
    case kZylCorlaMacYamsiE:
    case kZylCorlaMacSabroA: return _ZylXernoEvaluateManageabilityCrcs(adapter, image, words, update);
    default: return 0;
  }
}

// The answer depends on the controller alone; the image is not looked at. A result of 0 does not
// mean that nothing is evaluated: YamsiC gets 0 here, yet its block checksums are handled above.
uint32_t _ZylCorlaGetManageabilityCrcType(ZYL_ADAPTER *adapter, uint16_t *, uint32_t) {
  if (!ZYL_VALID(adapter)) return 0;  // no scheme to name for a stale handle
  switch (adapter->MacType) {
    case kZylCorlaMacTirvoA:
    case kZylCorlaMacTirvoB:
    case kZylCorlaMacTobriB:
    case kZylCorlaMacTobriC: return 1;
    case kZylCorlaMacBemlaA:
    case kZylCorlaMacBemlaB:
    case kZylCorlaMacTobriA:
    case kZylCorlaMacIvtor:
    case kZylCorlaMacYamsiA:
    case kZylCorlaMacYamsiB: return 2;
    default: return 0;
  }
}

// ------------------------------------------------------------ LAN function and addresses
uint32_t _ZylCorlaGetLanFunctionId(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return 0;
  uint64_t id = adapter->MacType;
  // Controllers before YamsiC use the function number of their bus location; from YamsiC on it
  // comes from a field of the status register.
  uint32_t function = id < kZylCorlaMacYamsiC
                          ? ZylLocationFunction(&adapter->Location)
                          : (quon_read_reg(_ZylCorlaHw(adapter), QUON_STATUS) & QUON_STATUS_FUNC_MASK) >>
                                QUON_STATUS_FUNC_SHIFT;
  if (id == kZylCorlaMacTobriA || id >= kZylCorlaMacYamsiA) {
    uint16_t word = 0;
    // The EEPROM can swap the two functions, which takes effect only below YamsiC: 0 becomes 1 and
    // anything else becomes 0. If the word cannot be read, the number stays unswapped.
    if (ZylReadEeprom16(adapter, QUON_NVM_FUNCTION_CONTROL, &word) == 0 &&
        (word & QUON_NVM_FUNCTION_CONTROL_SWAP) != 0 && id < kZylCorlaMacYamsiC)
      function = function == 0 ? 1 : 0;
  }
  return function;
}

namespace {

// The one-time-programmable store gives the address only as one read of
// its first three words: read one at a time, words 1 and 2 are "not
// mapped" and read 0xFFFF.
bool AddressInOneTimeStore(ZYL_ADAPTER *adapter, uint32_t base) {
  // The store is recognised by the read operation installed in the shared code. Only base 0
  // qualifies; other bases are read as ordinary words.
  return base == 0 && _ZylCorlaHw(adapter)->nvm.ops.read == quon_read_invm_sabro;
}

ZYL_STATUS ReadAddress(ZYL_ADAPTER *adapter, uint32_t base, uint8_t *address) {
  if (AddressInOneTimeStore(adapter, base)) {
    uint16_t words[3] = {};
    ZYL_STATUS status = (ZYL_STATUS)quon_read_nvm(_ZylCorlaHw(adapter), 0, 3, words);
    if (status != 0) return status;
    // The low byte of each word comes first: a word of 0xA000 gives the address bytes 00 and A0.
    for (uint32_t k = 0; k < 3; ++k) {
      address[2 * k] = (uint8_t)words[k];
      address[2 * k + 1] = (uint8_t)(words[k] >> 8);
    }
    return 0;
  }
  return _ZylReadAddressWords(adapter, base, address);
}

// Where the alternate address of a port lives, or false when it has none.
bool AlternateBase(ZYL_ADAPTER *adapter, uint32_t *base) {
  // Only some controllers keep a separate alternate address for each port; for BemlaA and TobriB
  // the port makes no difference.
  uint32_t lan = ZylGetLanFunctionId(adapter);
  switch (adapter->MacType) {
    case kZylCorlaMacTobriA:
    case kZylCorlaMacIvtor:
      *base = lan == 1 ? QUON_NVM_ALT_MAC_ADDR_LAN1_TOBRI : QUON_NVM_ALT_MAC_ADDR_TOBRI;
      return true;
    case kZylCorlaMacBemlaA: *base = QUON_NVM_ALT_MAC_ADDR_BEMLA; return true;
    case kZylCorlaMacTobriB: *base = QUON_NVM_ALT_MAC_ADDR_VORDA; return true;
    case kZylCorlaMacYamsiB: {
      uint16_t pointer = 0;
      // Here the place is not fixed: each port has its own pointer word, and the address lies at a
      // set distance from where it points. A failed read counts as having no alternate address, so
      // the callers answer that the feature is not supported.
      if (ZylReadEeprom16(adapter, lan == 1 ? QUON_NVM_MNG_PTR_LAN1_YAMSI : QUON_NVM_ASF1_PTR_YAMSI, &pointer) != 0)
        return false;
      *base = pointer + (uint32_t)QUON_NVM_MNG_ALT_MAC_OFFSET;
      return true;
    }
    default: return false;
  }
}

}  // namespace

ZYL_STATUS _ZylCorlaReadMacAddressFromEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (address == nullptr) return kZylInvalidParameter;
  uint32_t base = 0;
  if (index == 0) {
    ZYL_STATUS status = ReadAddress(adapter, 0, address);
    // The EEPROM holds only the first port's address, and the second port's is derived from it: a
    // last byte of 0x10 becomes 0x11, and 0x11 becomes 0x10.
    if (ZylGetLanFunctionId(adapter) == 1) address[5] ^= 1;
    return status;
  }
  // Index 2 asks for the alternate address, which is returned as stored, without the port's bit
  // flip. Any index but 0 and 2 is refused.
  if (index == 2 && AlternateBase(adapter, &base)) return ReadAddress(adapter, base, address);
  return NotSupported();
}

ZYL_STATUS _ZylCorlaWriteMacAddressToEeprom(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (address == nullptr) return kZylInvalidParameter;
  // Tested before the buffer is changed below, so a refused write leaves the caller's address
  // intact.
  if (_ZylCorlaStoreTakesNoWords(adapter)) return NotSupported();
  uint32_t base = 0;
  if (index == 0) {
    // The second port's address is the first's with bit 0 of byte 5
    // flipped; the EEPROM holds the first's, and the caller's buffer is
    // left holding what was stored.
    if (ZylGetLanFunctionId(adapter) == 1) address[5] ^= 1;
    return _ZylWriteAddressWords(adapter, 0, address);
  }
  // The alternate address is written exactly as given, matching the way it is read.
  if (index == 2 && AlternateBase(adapter, &base)) return _ZylWriteAddressWords(adapter, base, address);
  return NotSupported();
}

ZYL_STATUS _ZylCorlaReadPortMacAddress(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (address == nullptr) return kZylInvalidParameter;
  if (index != 0) return NotSupported();
  // Each port has its own stored address in its section, so no bit is flipped here. The mask keeps
  // the index within the four sections.
  return ReadAddress(adapter, kSections[ZylGetLanFunctionId(adapter) & 3], address);
}

ZYL_STATUS _ZylCorlaWritePortMacAddress(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (address == nullptr) return kZylInvalidParameter;
  if (_ZylCorlaStoreTakesNoWords(adapter)) return NotSupported();
  if (index != 0) return NotSupported();
  ZYL_STATUS status = _ZylWriteAddressWords(adapter, kSections[ZylGetLanFunctionId(adapter) & 3], address);
  // These controllers may also hold an alternate address block, and the port's entry there is
  // given the same address so that the two agree.
  if (adapter->MacType > kZylCorlaMacYamsiC) {
    uint16_t pointer = 0;
    if (ZylReadEeprom16(adapter, QUON_NVM_ALT_MAC_ADDR_PTR, &pointer) == 0 && pointer != 0 &&
        pointer != QUON_NVM_BLANK_WORD) {
      // Entries are three words each: with a pointer of 0x100, function 2 is written at word
      // 0x106. The entry is chosen by the bus function, while the section above is chosen by the
      // LAN function.
      uint32_t function = ZylLocationFunction(&adapter->Location) & 3;
      _ZylWriteAddressWords(adapter, pointer + 3u * function, address);
    }
  }
  // Reports the write to the port's section; the alternate entry does not affect the result.
  return status;
}

// ------------------------------------------------------------ versions and NVM id
ZYL_STATUS _ZylCorlaGetEepromVersion(ZYL_ADAPTER *adapter, char *text, uint32_t textSize) {
  if (adapter == nullptr || text == nullptr) return kZylInvalidParameter;
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint64_t id = adapter->MacType;
  uint16_t w3 = 0, w8 = 0, w9 = 0, w5 = 0;
  ZYL_STATUS status;
  // All four words are read before the format is chosen, so one unreadable word fails the call
  // even if that format would not use it.
  if ((status = ZylReadEeprom16(adapter, QUON_NVM_COMPAT, &w3)) != 0 ||
      (status = ZylReadEeprom16(adapter, QUON_NVM_PBA_OFFSET_0, &w8)) != 0 ||
      (status = ZylReadEeprom16(adapter, QUON_NVM_PBA_OFFSET_1, &w9)) != 0 ||
      (status = ZylReadEeprom16(adapter, QUON_NVM_VERSION, &w5)) != 0)
    return status;
  if (!ZylCorlaMacRowOf(id).eepromVersion) return ZylStatusNotImplemented();
  bool dotted = (w3 & QUON_NVM_COMPAT_DOTTED_VERSION) != 0;
  // The version comes from the single version word on the later ids, and on earlier ones when the
  // dotted flag is set but both older version words are blank.
  bool fromWord5 = id >= 50 || (dotted && w8 == QUON_NVM_BLANK_WORD && w9 == QUON_NVM_BLANK_WORD);
  if (fromWord5 && w5 == QUON_NVM_BLANK_WORD) return ZylStatusNotImplemented();
  // Tested before the decimal form, because these controllers may meet both conditions. The parts
  // print in hexadecimal without leading zeros, so a low byte of 0x05 shows as 5.
  if (id >= kZylCorlaMacYamsiD)
    return ZylFormatVersionText(text, textSize, "%x.%x", w5 >> QUON_NVM_VERSION_MAJOR_SHIFT, w5 & 0xFF);
  if (fromWord5)
    return ZylFormatVersionText(text, textSize, "%d.%d",
                                (w5 >> QUON_NVM_VERSION_MAJOR_SHIFT) & QUON_NVM_VERSION_MAJOR_DECIMAL_MASK,
                                (w5 >> QUON_NVM_VERSION_MINOR_SHIFT) & QUON_NVM_VERSION_MINOR_MASK);
  // The three-part form is packed into the first of the two older words; the second is not used.
  if (dotted)
    return ZylFormatVersionText(text, textSize, "%d.%d.%d", w8 >> QUON_NVM_VERSION_MAJOR_SHIFT,
                                (w8 >> QUON_NVM_VERSION_MINOR_SHIFT) & QUON_NVM_VERSION_MINOR_MASK,
                                w8 & QUON_NVM_VERSION_BUILD_MASK);
  // Without the dotted flag the two words print as eight hexadecimal digits: 0x1234 and 0x00AB
  // give 123400ab.
  return ZylFormatVersionText(text, textSize, "%04x%04x", w8, w9);
}

ZYL_STATUS _ZylCorlaGetInvmVersion(ZYL_ADAPTER *adapter, char *text, uint32_t textSize) {
  if (adapter == nullptr || text == nullptr) return kZylInvalidParameter;
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  quon_fw_version version;
  memset(&version, 0, sizeof(version));
  int32_t status = quon_read_invm_version(_ZylCorlaHw(adapter), &version);
  // The shared code's own error number is passed on unchanged, and the text is left untouched.
  if (status != QUON_SUCCESS) return (ZYL_STATUS)status;
  // The major number holds two digits of four bits each: 0x12 with minor 3 and image type 5 prints
  // as 12.3-5.
  return ZylFormatVersionText(text, textSize, "%d%d.%d-%d", version.invm_major >> 4, version.invm_major & 0xF,
                              version.invm_minor, version.invm_img_type);
}

// The hooks are reached through the module block, not through a slot, so
// they check the handle themselves; a handle that is no adapter's answers 0,
// with nothing done.
ZYL_STATUS _ZylCorlaGetNvmId32(ZYL_ADAPTER *adapter, uint32_t *id) {
  if (!ZYL_VALID(adapter) || id == nullptr) return 0;
  quon_fw_version version;
  // Cleared first, so an id that the shared code does not fill in reads as 0.
  memset(&version, 0, sizeof(version));
  quon_get_fw_version(_ZylCorlaHw(adapter), &version);
  *id = version.etrack_id;
  return 0;
}

// A write that did not happen is reported: the id would otherwise read back
// as something other than what the caller was told it set.
ZYL_STATUS _ZylCorlaSetNvmId32(ZYL_ADAPTER *adapter, uint32_t id) {
  if (!ZYL_VALID(adapter)) return 0;
  // The id is split over two words: 0x80001234 stores 0x1234 in the low word and 0x8000 in the
  // high one. The high word is tried only after the low one succeeded, so an error can leave a new
  // low half beside the old high half.
  ZYL_STATUS status = ZylWriteEeprom16(adapter, QUON_NVM_ID_LOW, (uint16_t)id);
  if (status == 0) status = ZylWriteEeprom16(adapter, QUON_NVM_ID_HIGH, (uint16_t)(id >> 16));
  return status;
}
