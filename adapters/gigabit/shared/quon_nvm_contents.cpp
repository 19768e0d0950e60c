// The NVM image's contents: the checksum, the part number in its two
// formats, the permanent station address, the version record and the
// blocks kept across an image update.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/zylchecksum.h"

namespace {

// Six digits, "-0", two digits and the terminating zero: 6 + 2 + 2 + 1 = 11.
constexpr uint32_t kPbaNumberTextBytes = 11;
// Smallest image accepted before the two part-number words are indexed without further checks.
constexpr uint32_t kPbaImageMinimumWords = 10;
// NVM word offsets are 16 bits: a block reaching past them cannot be stored.
constexpr uint32_t kNvmWordSpace = 0x10000;
constexpr uint16_t kNibble = 0xF;

// The hexadecimal digit of the four bits of word at shift.
char HexDigit(uint16_t word, uint32_t shift) {
  uint32_t nibble = (word >> shift) & kNibble;
  return (char)(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
}

// Zero and the blank word both count as "nothing programmed here", so a length or pointer with
// either value must not be followed.
bool Unset(uint16_t word) { return word == 0 || word == QUON_NVM_BLANK_WORD; }

// The NVM operations' word read, for the checksum sums.
auto NvmRead(quon_hw *hw) {
  // The lambda holds the hw pointer, not a copy, so it must not outlive the adapter. It calls the
  // operation slot directly, one word at a time.
  return [hw](uint32_t index, uint16_t *word) { return hw->nvm.ops.read(hw, (uint16_t)index, 1, word); };
}

// A word from the image when one is given, else from the NVM.
int32_t ImageOrNvm(quon_hw *hw, uint16_t *image, uint32_t image_words, uint32_t index, uint16_t *word) {
  if (image != nullptr) {
    // The image can come from a shorter file than the device's NVM, so the index is checked before
    // it is used.
    if (index >= image_words) return QUON_ERR_INVALID_ARGUMENT;
    *word = image[index];
    return QUON_SUCCESS;
  }
  return quon_read_nvm(hw, (uint16_t)index, 1, word);
}

// Where a block starts: its word address, or its pointer plus offset (in
// 64 bits, so that neither the start nor the end of a block wraps back
// into the image or the word space).
int32_t BlockStart(quon_hw *hw, quon_nvm_block *block, uint16_t *image, uint32_t image_words, uint64_t *start,
                   uint16_t *pointer) {
  // A direct block leaves pointer unwritten, so callers set it to zero first.
  if (!block->pointer) {
    *start = block->word_address;
    return QUON_SUCCESS;
  }
  // Example: a pointer of 0xFFF0 with offset 0x20 gives 0x10010, which the callers' range checks
  // refuse. In 16 bits it would become 0x0010 and pass as a valid address.
  int32_t status = ImageOrNvm(hw, image, image_words, block->word_address, pointer);
  if (status != QUON_SUCCESS) return status;
  *start = (uint64_t)*pointer + block->offset;
  return QUON_SUCCESS;
}

}  // namespace

// ------------------------------------------------------------ checksum
int32_t quon_validate_nvm_checksum_generic(quon_hw *hw) {
  QUON_TRACE();
  uint16_t sum = 0;
  // The + 1 takes in the checksum word itself, because the rule covers the total with that word
  // included. The sum is 16 bits and wraps, which the rule expects.
  int32_t status = ZylSumWords(NvmRead(hw), 0, QUON_NVM_CHECKSUM_REG + 1u, &sum);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  if (sum != QUON_NVM_SUM) {
    QUON_DEBUG("NVM Checksum Invalid\n");
    return QUON_ERR_NVM;
  }
  return QUON_SUCCESS;
}

int32_t quon_update_nvm_checksum_generic(quon_hw *hw) {
  QUON_TRACE();
  uint16_t checksum = 0;
  // Here the range stops short of the checksum word: its old value must not influence the new one.
  // A read failure returns before anything is written.
  int32_t status = ZylChecksumWord(NvmRead(hw), 0, QUON_NVM_CHECKSUM_REG, QUON_NVM_SUM, &checksum);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error while updating checksum.\n");
    return status;
  }
  status = hw->nvm.ops.write(hw, QUON_NVM_CHECKSUM_REG, 1, &checksum);
  if (status != QUON_SUCCESS) QUON_DEBUG("NVM Write Error while updating checksum.\n");
  return status;
}

// ------------------------------------------------------------ part number
int32_t quon_read_pba_string_generic(quon_hw *hw, uint8_t *buffer, uint32_t size) {
  // Produces zero-terminated text from either format. The first fixed word selects it: the guard
  // value means the second word points to a text section, any other value means both words are
  // hexadecimal digits.
  QUON_TRACE();
  if (buffer == nullptr) {
    QUON_DEBUG("PBA string buffer was null\n");
    return QUON_ERR_INVALID_ARGUMENT;
  }
  uint16_t word0 = 0, word1 = 0;
  int32_t status = quon_read_nvm(hw, QUON_NVM_PBA_OFFSET_0, 1, &word0);
  // Skipped when the first read failed, so that the earlier status is the one reported.
  if (status == QUON_SUCCESS) status = quon_read_nvm(hw, QUON_NVM_PBA_OFFSET_1, 1, &word1);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  // Example for the digit format: words 0x1234 and 0x5678 become "123456-078".
  if (word0 != QUON_NVM_PBA_PTR_GUARD) {
    QUON_DEBUG("NVM PBA number is not stored as string\n");
    // This format reports a short buffer with its own code, unlike the text section below, which
    // returns QUON_ERR_NO_SPACE.
    if (size < kPbaNumberTextBytes) {
      QUON_DEBUG("PBA string buffer too small\n");
      return QUON_ERR_PBA_TEXT_TOO_SMALL;
    }
    // Four nibbles of the first word, two of the second, "-0", its last two.
    buffer[0] = (uint8_t)HexDigit(word0, 12);
    buffer[1] = (uint8_t)HexDigit(word0, 8);
    buffer[2] = (uint8_t)HexDigit(word0, 4);
    buffer[3] = (uint8_t)HexDigit(word0, 0);
    buffer[4] = (uint8_t)HexDigit(word1, 12);
    buffer[5] = (uint8_t)HexDigit(word1, 8);
    buffer[6] = '-';
    buffer[7] = '0';
    buffer[8] = (uint8_t)HexDigit(word1, 4);
    buffer[9] = (uint8_t)HexDigit(word1, 0);
    buffer[10] = 0;
    return QUON_SUCCESS;
  }
  uint16_t length = 0;
  // The section starts with its length in words, counting the length word itself.
  status = quon_read_nvm(hw, word1, 1, &length);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  if (Unset(length)) {
    QUON_DEBUG("NVM PBA number section invalid length\n");
    return QUON_ERR_NVM_PBA_SECTION;
  }
  // A length of 6 means five text words, so ten characters and a terminator: 6 * 2 - 1 = 11 bytes.
  // Checking before the loop means a short buffer is left untouched.
  if (size < (uint32_t)length * 2 - 1) {
    QUON_DEBUG("PBA string buffer too small\n");
    return QUON_ERR_NO_SPACE;
  }
  uint32_t at = 0;
  // Starts at 1 to step over the length word.
  for (uint16_t i = 1; i < length; ++i) {
    uint16_t word = 0;
    status = quon_read_nvm(hw, (uint16_t)(word1 + i), 1, &word);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("NVM Read Error\n");
      return status;
    }
    // The high byte holds the earlier character: 0x4142 yields "AB".
    buffer[at++] = (uint8_t)(word >> 8);
    buffer[at++] = (uint8_t)word;
  }
  // at is now 2 * (length - 1), the last byte the size check allowed for.
  buffer[at] = 0;
  return QUON_SUCCESS;
}

// Gives the buffer size that quon_read_pba_string_generic demands, terminator included, so its
// result can be passed on as size. The two must keep the same formula and format test.
int32_t quon_read_pba_length_generic(quon_hw *hw, uint32_t *length) {
  QUON_TRACE();
  if (length == nullptr) {
    QUON_DEBUG("PBA buffer size was null\n");
    return QUON_ERR_INVALID_ARGUMENT;
  }
  uint16_t word0 = 0, word1 = 0;
  int32_t status = quon_read_nvm(hw, QUON_NVM_PBA_OFFSET_0, 1, &word0);
  if (status == QUON_SUCCESS) status = quon_read_nvm(hw, QUON_NVM_PBA_OFFSET_1, 1, &word1);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  if (word0 != QUON_NVM_PBA_PTR_GUARD) {
    *length = kPbaNumberTextBytes;
    return QUON_SUCCESS;
  }
  uint16_t blockLength = 0;
  status = quon_read_nvm(hw, word1, 1, &blockLength);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  // Besides marking a missing section, a zero length would make the formula below wrap to
  // 4294967295.
  if (Unset(blockLength)) {
    QUON_DEBUG("NVM PBA number section invalid length\n");
    return QUON_ERR_NVM_PBA_SECTION;
  }
  *length = (uint32_t)blockLength * 2 - 1;
  return QUON_SUCCESS;
}

// Joins the two fixed words into one number, the first on top: 0x1234 and 0x5678 give 0x12345678.
// The output is written only on success.
int32_t quon_read_pba_num_generic(quon_hw *hw, uint32_t *number) {
  QUON_TRACE();
  if (number == nullptr) return QUON_ERR_INVALID_ARGUMENT;
  uint16_t word0 = 0, word1 = 0;
  int32_t status = quon_read_nvm(hw, QUON_NVM_PBA_OFFSET_0, 1, &word0);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  // With the guard present the second word is an address, not digits, so there is no number to
  // return.
  if (word0 == QUON_NVM_PBA_PTR_GUARD) {
    QUON_DEBUG("NVM Not Supported\n");
    return QUON_NOT_IMPLEMENTED;
  }
  status = quon_read_nvm(hw, QUON_NVM_PBA_OFFSET_1, 1, &word1);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  *number = (uint32_t)word0 << 16 | word1;
  return QUON_SUCCESS;
}

// Finds the size in words of the separate text section. The digit format has no such section and
// reports 0 with success, so callers must not take 0 for an error.
int32_t quon_get_pba_block_size(quon_hw *hw, uint16_t *image, uint32_t image_words, uint16_t *size) {
  QUON_TRACE();
  uint16_t words[2];
  if (image != nullptr) {
    if (image_words < kPbaImageMinimumWords) return QUON_ERR_PARAM;
    words[0] = image[QUON_NVM_PBA_OFFSET_0];
    words[1] = image[QUON_NVM_PBA_OFFSET_1];
  } else {
    // Reads both words in one call, which relies on QUON_NVM_PBA_OFFSET_1 directly following
    // QUON_NVM_PBA_OFFSET_0.
    int32_t status = quon_read_nvm(hw, QUON_NVM_PBA_OFFSET_0, 2, words);
    if (status != QUON_SUCCESS) return status;
  }
  uint16_t length = 0;
  if (words[0] == QUON_NVM_PBA_PTR_GUARD) {
    if (image != nullptr) {
      // The pointer comes from the image's own contents and may lie outside it, so it is checked
      // before it is used as an index.
      if (words[1] >= image_words) return QUON_ERR_PARAM;
      length = image[words[1]];
    } else {
      int32_t status = quon_read_nvm(hw, words[1], 1, &length);
      if (status != QUON_SUCCESS) return status;
    }
    if (Unset(length)) return QUON_ERR_NVM_PBA_SECTION;
  }
  // A null size is accepted, for a caller that only wants the section checked.
  if (size != nullptr) *size = length;
  return QUON_SUCCESS;
}

// Copies the part number without interpreting it, in a form quon_write_pba_raw can put back. The
// two fixed words go to pba->word and a text section, length word included, to pba->block.
int32_t quon_read_pba_raw(quon_hw *hw, uint16_t *image, uint32_t image_words, uint32_t buffer_words,
                          quon_pba_block *pba) {
  QUON_TRACE();
  if (pba == nullptr) return QUON_ERR_PARAM;
  if (image != nullptr) {
    if (image_words < kPbaImageMinimumWords) return QUON_ERR_PARAM;
    pba->word[0] = image[QUON_NVM_PBA_OFFSET_0];
    pba->word[1] = image[QUON_NVM_PBA_OFFSET_1];
  } else {
    int32_t status = quon_read_nvm(hw, QUON_NVM_PBA_OFFSET_0, 2, pba->word);
    if (status != QUON_SUCCESS) return status;
  }
  // In the digit format the two words are everything, so the block buffer is not touched and may
  // be null.
  if (pba->word[0] != QUON_NVM_PBA_PTR_GUARD) return QUON_SUCCESS;
  if (pba->block == nullptr) return QUON_ERR_PARAM;
  uint16_t size = 0;
  // This call also checks the pointer and the length, so size is known to be neither zero nor
  // blank before the copy.
  int32_t status = quon_get_pba_block_size(hw, image, image_words, &size);
  if (status != QUON_SUCCESS) return status;
  // Both counts are in words, not bytes.
  if (buffer_words < size) return QUON_ERR_PARAM;
  if (image == nullptr) return quon_read_nvm(hw, pba->word[1], size, pba->block);
  if ((uint32_t)pba->word[1] + size >= image_words) return QUON_ERR_PARAM;
  for (uint16_t i = 0; i < size; ++i) pba->block[i] = image[pba->word[1] + i];
  return QUON_SUCCESS;
}

// Stores the two fixed words first and the text section second. The section is checked only after
// the words are stored, so an error status does not mean that nothing changed.
int32_t quon_write_pba_raw(quon_hw *hw, uint16_t *image, uint32_t image_words, quon_pba_block *pba) {
  QUON_TRACE();
  if (pba == nullptr) return QUON_ERR_PARAM;
  if (image != nullptr) {
    if (image_words < kPbaImageMinimumWords) return QUON_ERR_PARAM;
    image[QUON_NVM_PBA_OFFSET_0] = pba->word[0];
    image[QUON_NVM_PBA_OFFSET_1] = pba->word[1];
  } else {
    int32_t status = quon_write_nvm(hw, QUON_NVM_PBA_OFFSET_0, 2, pba->word);
    if (status != QUON_SUCCESS) return status;
  }
  if (pba->word[0] != QUON_NVM_PBA_PTR_GUARD) return QUON_SUCCESS;
  if (pba->block == nullptr) return QUON_ERR_PARAM;
  // The size comes from the block's own first word, so the caller must have filled that in, as
  // quon_read_pba_raw does.
  uint16_t length = pba->block[0];
  if (image == nullptr) return quon_write_nvm(hw, pba->word[1], length, pba->block);
  if ((uint32_t)pba->word[1] + length >= image_words) return QUON_ERR_PARAM;
  for (uint16_t i = 0; i < length; ++i) image[pba->word[1] + i] = pba->block[i];
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ station address and versions
int32_t quon_read_mac_addr_generic(quon_hw *hw) {
  QUON_TRACE();
  // The address is taken from the first receive address register pair, not from NVM words, so that
  // pair must already hold the permanent address.
  uint32_t low = quon_read_reg(hw, QUON_RAL_LOW);
  uint32_t high = quon_read_reg_array(hw, QUON_RAL_LOW, 1);
  // The lowest byte comes first: a low register of 0x33221100 gives bytes 0x00, 0x11, 0x22, 0x33.
  // The last two come from the low half of the high register.
  for (int i = 0; i < 4; ++i) hw->mac.permanent_addr[i] = (uint8_t)(low >> (8 * i));
  hw->mac.permanent_addr[4] = (uint8_t)high;
  hw->mac.permanent_addr[5] = (uint8_t)(high >> 8);
  // The address in use starts out equal to the permanent one, so calling this again discards a
  // different value set in mac.addr.
  for (int i = 0; i < 6; ++i) hw->mac.addr[i] = hw->mac.permanent_addr[i];
  return QUON_SUCCESS;
}

void quon_get_fw_version(quon_hw *hw, quon_fw_version *version) {
  QUON_TRACE();
  *version = quon_fw_version{};
  uint16_t idHigh = 0, word = 0;
  quon_read_nvm(hw, QUON_NVM_ID_HIGH, 1, &idHigh);
  // The mark in the high word tells whether an id is stored. On the first three controller types
  // it also decides how the version word is read.
  bool idValid = (idHigh & QUON_NVM_ID_HIGH_VALID_MASK) == QUON_NVM_ID_HIGH_VALID;
  quon_mac_type type = hw->mac.type;
  bool hexadecimal = false, auxiliary = false;
  // This test and the one after it depend on the order of quon_mac_type. A new type placed inside
  // the range would silently take one of the branches below. Excluded types get the cleared
  // record.
  if (type < quon_yamsi_a || type == quon_yamsi_e || type > quon_sabro_b) return;
  if (type <= quon_yamsi_c) {
    // Without a valid id the minor and build fields are plain binary; with one, the minor number
    // is stored as decimal digits.
    hexadecimal = !idValid;
  } else if (type == quon_yamsi_d) {
    auxiliary = true;
  } else if (type == quon_sabro_a && quon_get_flash_presence_sabro(hw)) {
    auxiliary = true;
  } else {
    // Without flash the version comes from elsewhere, so the function leaves before the NVM
    // version word is read.
    quon_read_invm_version(hw, version);
    return;
  }
  if (auxiliary) {
    uint16_t pointer = 0, build = 0, major = 0;
    quon_read_nvm(hw, QUON_NVM_AUX_PTR, 1, &pointer);
    if (!Unset(pointer)) {
      quon_read_nvm(hw, (uint16_t)(pointer + QUON_NVM_AUX_BUILD), 1, &build);
      quon_read_nvm(hw, (uint16_t)(pointer + QUON_NVM_AUX_MAJOR), 1, &major);
      // Both words are needed because the build number is split across them; a single unset half
      // leaves the whole group invalid.
      if (!Unset(build) && !Unset(major)) {
        version->or_valid = true;
        version->or_major = (uint16_t)(major >> 8);
        // Example: major word 0x0123 and build word 0x4567 give major 0x01, build 0x2345 and patch
        // 0x67.
        version->or_build = (uint16_t)((major & 0xFF) << 8 | build >> 8);
        version->or_patch = (uint16_t)(build & 0xFF);
      }
    }
  }
  quon_read_nvm(hw, QUON_NVM_VERSION, 1, &word);
  version->eep_major = (uint16_t)(word >> QUON_NVM_VERSION_MAJOR_SHIFT);
  uint16_t minor = (uint16_t)((word >> QUON_NVM_VERSION_MINOR_SHIFT) & QUON_NVM_VERSION_MINOR_MASK);
  if (hexadecimal) {
    version->eep_minor = minor;
    version->eep_build = (uint16_t)(word & QUON_NVM_VERSION_BUILD_MASK);
  } else {
    // Two decimal digits, one per nibble.
    uint16_t m = (word & QUON_NVM_VERSION_MINOR_HIGH) == 0 ? (uint16_t)(word & QUON_NVM_VERSION_MINOR_LOW) : minor;
    // Example: m = 0x25 becomes 2 * 10 + 5 = 25. The line above takes the low field when the high
    // minor bits are all zero, so that a number stored there is not lost.
    version->eep_minor = (uint16_t)((m >> 4) * 10 + (m & kNibble));
  }
  if (idValid) {
    uint16_t idLow = 0;
    quon_read_nvm(hw, QUON_NVM_ID_LOW, 1, &idLow);
    quon_read_nvm(hw, QUON_NVM_ID_HIGH, 1, &idHigh);
    // The valid mark is not masked off, so it remains part of the id.
    version->etrack_id = (uint32_t)idHigh << 16 | idLow;
  }
}

// ------------------------------------------------------------ protected blocks
int32_t quon_get_protected_block_size_generic(quon_hw *hw, quon_nvm_block *block, uint16_t *image,
                                              uint32_t image_words) {
  QUON_TRACE();
  if (block == nullptr) return QUON_ERR_INVALID_ARGUMENT;
  // A length already set is kept as it is and costs no NVM access, so repeated calls are cheap.
  if (block->length != 0) return QUON_SUCCESS;
  uint16_t pointer = 0;
  if (block->pointer) {
    int32_t status = ImageOrNvm(hw, image, image_words, block->word_address, &pointer);
    if (status != QUON_SUCCESS) return status;
    // A blank pointer means the block does not exist. That is reported as success with no words,
    // not as an error.
    if (pointer == QUON_NVM_BLANK_WORD) {
      block->length = 0;
      return QUON_SUCCESS;
    }
  }
  // An equality test, not a bit test: a mask with 0x80 and other bits set does not qualify.
  if (block->selector_mask != QUON_NVM_BLOCK_SIZE_FROM_IMAGE) return QUON_ERR_INVALID_ARGUMENT;
  uint16_t bytes = 0;
  // For a pointer block the size sits in the word after the one pointed to.
  int32_t status = ImageOrNvm(hw, image, image_words, (uint32_t)pointer + 1, &bytes);
  if (status != QUON_SUCCESS) return status;
  // The stored size is in bytes while lengths here are in words; an odd count rounds down, so 21
  // bytes give 10 words.
  block->length = bytes / 2u;
  return QUON_SUCCESS;
}

int32_t quon_read_protected_block_generic(quon_hw *hw, quon_nvm_block *block, uint16_t *image, uint32_t image_words) {
  QUON_TRACE();
  // data must have room for block->length words; the struct holds no capacity that could be
  // checked here.
  if (block == nullptr || block->data == nullptr) return QUON_ERR_INVALID_ARGUMENT;
  uint64_t start = 0;
  uint16_t pointer = 0;
  int32_t status = BlockStart(hw, block, image, image_words, &start, &pointer);
  if (status != QUON_SUCCESS) return status;
  if (image != nullptr) {
    // A block may end exactly at the end of the image. Because start is 64 bits wide, the sum
    // cannot wrap and slip past this test.
    if (start + block->length > image_words) return QUON_ERR_INVALID_ARGUMENT;
    for (uint32_t i = 0; i < block->length; ++i) block->data[i] = image[start + i];
    return QUON_SUCCESS;
  }
  // The read's count is 16 bits: a block of the whole word space would read nothing.
  if (start + block->length > kNvmWordSpace || block->length > 0xFFFF) return QUON_ERR_INVALID_ARGUMENT;
  return quon_read_nvm(hw, (uint16_t)start, (uint16_t)block->length, block->data);
}

int32_t quon_write_protected_block_generic(quon_hw *hw, quon_nvm_block *block, uint16_t *image,
                                           uint32_t image_words) {
  QUON_TRACE();
  if (block == nullptr || block->data == nullptr) return QUON_ERR_INVALID_ARGUMENT;
  uint64_t start = 0;
  uint16_t pointer = 0;
  int32_t status = BlockStart(hw, block, image, image_words, &start, &pointer);
  if (status != QUON_SUCCESS) return status;
  // A blank pointer gives no real position, and writing relative to it would change unrelated
  // words. The write therefore fails, while sizing treats the same case as an empty block.
  if (block->pointer && pointer == QUON_NVM_BLANK_WORD) {
    QUON_DEBUG("Error. Cannot merge record %d", (int)block->word_address);
    return QUON_ERR_NVM;
  }
  uint64_t end = start + block->length;
  if ((image != nullptr && end > image_words) || end > kNvmWordSpace) return QUON_ERR_INVALID_ARGUMENT;
  // Words are merged one at a time, so a failure part way leaves the earlier ones already changed.
  for (uint64_t at = start; at < end; ++at) {
    uint16_t current = 0;
    status = quon_read_nvm(hw, (uint16_t)at, 1, &current);
    if (status != QUON_SUCCESS) return status;
    // Example: current 0x1234, data 0xABCD and keep_mask 0x00FF give 0x1200 | 0x00CD = 0x12CD.
    uint16_t merged = (uint16_t)((current & ~block->keep_mask) | (block->data[at - start] & block->keep_mask));
    if (image != nullptr) {
      image[at] = merged;
    } else {
      status = quon_write_nvm(hw, (uint16_t)at, 1, &merged);
      if (status != QUON_SUCCESS) return status;
    }
  }
  return QUON_SUCCESS;
}

namespace {

// Every block is checked before any is touched, then each is read or
// written in turn; the first failure ends the run.
int32_t EachProtectedBlock(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                           uint32_t image_words,
                           int32_t (*one)(quon_hw *, quon_nvm_block *, uint16_t *, uint32_t)) {
  // A null array is acceptable with a count of zero; the loops then do nothing and the call
  // succeeds.
  if (blocks == nullptr && count != 0) return QUON_ERR_INVALID_ARGUMENT;
  for (uint16_t i = 0; i < count; ++i)
    if (blocks[i].data == nullptr) return QUON_ERR_INVALID_ARGUMENT;
  for (uint16_t i = 0; i < count; ++i) {
    // Blocks finished before a failure stay read or written; nothing is rolled back.
    int32_t status = one(hw, &blocks[i], image, image_words);
    if (status != QUON_SUCCESS) return status;
  }
  return QUON_SUCCESS;
}

}  // namespace

int32_t quon_read_protected_blocks_generic(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                           uint32_t image_words) {
  QUON_TRACE();
  // Lengths must be set beforehand, for example by quon_get_protected_blocks_from_table, because
  // an unsized block is silently read as empty.
  return EachProtectedBlock(hw, blocks, count, image, image_words, quon_read_protected_block_generic);
}

int32_t quon_write_protected_blocks_generic(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                            uint32_t image_words) {
  QUON_TRACE();
  return EachProtectedBlock(hw, blocks, count, image, image_words, quon_write_protected_block_generic);
}

// Picks the table entries that apply to selector. count works both ways: with an array given it
// holds the capacity on entry, and on success it receives the number found. On an error it keeps
// its old value.
int32_t quon_get_protected_blocks_from_table(quon_hw *hw, quon_nvm_block *table, uint16_t table_count,
                                             quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                             uint16_t *image, uint32_t image_words) {
  QUON_TRACE();
  if ((table == nullptr && table_count != 0) || count == nullptr) return QUON_ERR_INVALID_ARGUMENT;
  uint16_t found = 0;
  for (uint16_t i = 0; i < table_count; ++i) {
    quon_nvm_block &entry = table[i];
    // One shared bit is enough: selector 0x03 picks an entry with mask 0x02 but not one with mask
    // 0x04.
    if ((selector & entry.selector_mask) == 0) continue;
    if (entry.pointer) {
      uint16_t pointer = 0;
      int32_t status = quon_read_nvm(hw, (uint16_t)entry.word_address, 1, &pointer);
      if (status != QUON_SUCCESS) return status;
      // A block that was never programmed takes no slot and is not counted.
      if (pointer == QUON_NVM_BLANK_WORD) continue;
    }
    if (blocks != nullptr) {
      // Checked before the store, so the array is never written past its capacity.
      if (found >= *count) return QUON_ERR_NO_SPACE;
      // The table entry itself is passed, not a copy, so a length found here stays in the table
      // and the generic sizing returns at once next time. The table therefore has to be writable.
      int32_t status = quon_get_protected_block_size(hw, &entry, image, image_words);
      // A plain struct copy: the new entry shares its data pointer with the table entry. It is
      // made before the status test, so a block whose sizing failed is also copied.
      blocks[found] = entry;
      if (status != QUON_SUCCESS) return status;
    }
    ++found;
  }
  *count = found;
  return QUON_SUCCESS;
}
