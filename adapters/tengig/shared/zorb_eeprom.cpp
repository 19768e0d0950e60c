// The generic EEPROM layer: parameters from the EEPROM control register,
// register-driven word reads and writes, the bit-banged word operations'
// argument checks, the image checksum, and the protected blocks that an
// image update keeps.
#include "adapters/tengig/shared/zorb_api.h"
#include "src/zylchecksum.h"

namespace {

// 100000 polls 5 us apart bound the wait to about half a second per command.
constexpr uint32_t kDonePolls = 100000;
constexpr uint32_t kDonePollUs = 5;
constexpr uint16_t kSemaphoreDelayMs = 10;
// Size code 0 stands for 1 << 6, or 64 words.
constexpr uint32_t kSizeCodeBase = 6;
constexpr uint16_t kMaxTransferWords = 256;
// Only writes longer than this set off page size detection.
constexpr uint16_t kPageDetectThreshold = 128;
constexpr uint16_t kAbsentPointer = ZORB_EEPROM_BLANK_WORD;
constexpr uint32_t kLastWordAddress = 0xFFFF;

// A run must lie wholly inside the EEPROM.
bool RunFits(zorb_hw *hw, uint16_t offset, uint16_t words) {
  return (uint32_t)offset + words <= hw->eeprom.word_size;
}

// The registers' address field has 14 bits: a word past it would wrap to
// the EEPROM's start, so a run must end within it.
bool InAddressField(uint16_t offset, uint16_t words) {
  // Needs at least one word: with offset 0 and no words the unsigned sum wraps to its maximum.
  // Callers deal with a zero count first.
  return (uint32_t)offset + words - 1 <= ZORB_EERW_ADDR_LAST;
}

// Splits a bit-banged run into transfers that each take and give back the
// EEPROM.
int32_t TransferInChunks(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data,
                         int32_t (*transfer)(zorb_hw *, uint16_t, uint16_t, uint16_t *)) {
  // 600 words go out as 256, 256 and 88. A failure ends the loop, and the chunks before it stay
  // transferred.
  for (uint32_t done = 0; done < words;) {
    uint16_t count = (uint16_t)(words - done > kMaxTransferWords ? kMaxTransferWords : words - done);
    int32_t status = transfer(hw, (uint16_t)(offset + done), count, data + done);
    if (status != ZORB_SUCCESS) return status;
    done += count;
  }
  return ZORB_SUCCESS;
}

// A word from the caller's image (bounded) or from the EEPROM.
int32_t ImageOrEepromWord(zorb_hw *hw, uint16_t *image, uint32_t size, uint32_t word, uint16_t *value) {
  // With an image the EEPROM is not consulted, even for a word outside the image; that is an
  // error. The size counts words.
  if (image != nullptr) {
    if (word >= size) return ZORB_ERR_INVALID_ARGUMENT;
    *value = image[word];
    return ZORB_SUCCESS;
  }
  return zorb_read_eeprom(hw, (uint16_t)word, value);
}

// The generation's checksum calculation.
uint16_t CalcChecksum(zorb_hw *hw) {
  return hw->eeprom.ops.calc_checksum != nullptr ? hw->eeprom.ops.calc_checksum(hw)
                                                 : zorb_calc_eeprom_checksum_generic(hw);
}

}  // namespace

// The type is the done flag, so later calls return at once, and the readers and writers below can
// all call the init first. With no device present the type becomes none, which also counts as
// done.
int32_t zorb_init_eeprom_params_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_eeprom_params_generic");
  zorb_eeprom_info *eeprom = &hw->eeprom;
  if (eeprom->type != zorb_eeprom_uninitialized) return ZORB_SUCCESS;
  eeprom->type = zorb_eeprom_none;
  eeprom->semaphore_delay = kSemaphoreDelayMs;
  eeprom->word_page_size = 0;
  uint32_t eec = ZORB_READ_REG(hw, ZORB_EEC);
  if ((eec & ZORB_EEC_PRES) != 0) {
    eeprom->type = zorb_eeprom_spi;
    uint32_t code = (eec & ZORB_EEC_SIZE_MASK) >> ZORB_EEC_SIZE_SHIFT;
    // Code 8 gives 1 << 14, or 16384 words.
    eeprom->word_size = (uint16_t)(1u << (code + kSizeCodeBase));
  }
  eeprom->address_bits = (eec & ZORB_EEC_ADDR_SIZE) != 0 ? 16 : 8;
  ZORB_NOTE("Eeprom params: type = %d, size = %d, address bits: %d\n", (int)eeprom->type, eeprom->word_size,
            eeprom->address_bits);
  return ZORB_SUCCESS;
}

int32_t zorb_poll_eerd_eewr_done(zorb_hw *hw, uint32_t which) {
  ZORB_ENTER("zorb_poll_eerd_eewr_done");
  // Any value other than the read selector polls the write register.
  uint32_t reg = which == ZORB_EERD_WHICH_READ ? ZORB_EERD : ZORB_EEWR;
  for (uint32_t i = 0; i < kDonePolls; ++i) {
    if ((ZORB_READ_REG(hw, reg) & ZORB_EERW_DONE) != 0) return ZORB_SUCCESS;
    ZylDelayMicroseconds(kDonePollUs);
  }
  ZORB_NOTE("EEPROM read/write done polling timed out");
  return ZORB_ERR_EEPROM;
}

// Each word is a command of its own: address and start bit go into the read register, and once the
// done bit shows, the data comes from the same register. On a timeout the words read so far remain
// in data.
int32_t zorb_read_eerd_buffer_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_read_eerd_buffer_generic");
  (void)zorb_init_eeprom_params(hw);
  if (words == 0) {
    ZORB_NOTE("Invalid EEPROM words");
    return ZORB_ERR_INVALID_ARGUMENT;
  }
  // Two words from 0x3FFF would end at 0x4000, past the address field, and are refused.
  if (offset >= hw->eeprom.word_size || !InAddressField(offset, words)) {
    ZORB_NOTE("Invalid EEPROM offset");
    return ZORB_ERR_EEPROM;
  }
  for (uint32_t i = 0; i < words; ++i) {
    ZORB_WRITE_REG(hw, ZORB_EERD, (uint32_t)(offset + i) << ZORB_EERW_ADDR_SHIFT | ZORB_EERW_START);
    if (zorb_poll_eerd_eewr_done(hw, ZORB_EERD_WHICH_READ) != ZORB_SUCCESS) {
      ZORB_NOTE("Eeprom read timed out\n");
      return ZORB_ERR_EEPROM;
    }
    data[i] = (uint16_t)(ZORB_READ_REG(hw, ZORB_EERD) >> ZORB_EERW_DATA_SHIFT);
  }
  return ZORB_SUCCESS;
}

int32_t zorb_read_eerd_single(zorb_hw *hw, uint16_t offset, uint16_t *data) {
  ZORB_ENTER("zorb_read_eerd_single");
  return zorb_read_eerd_buffer_generic(hw, offset, 1, data);
}

// The generic table's reads where the controller has the read register: its
// address field ends at word 0x3FFF, so a run that reaches past it goes
// through the pins, which reach every word (the EEPROM detection's trial
// reads the last word of a 32,768-word guess).
int32_t zorb_read_eeprom_registers_or_pins(zorb_hw *hw, uint16_t offset, uint16_t *data) {
  return InAddressField(offset, 1) ? zorb_read_eerd_single(hw, offset, data)
                                   : zorb_read_eeprom_bit_bang_generic(hw, offset, data);
}

int32_t zorb_read_eeprom_buffer_registers_or_pins(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  // A zero count goes to the register reader, which rejects it, and never reaches the address
  // check that needs one word. A run that crosses the limit goes through the pins as a whole; it
  // is not split.
  return words == 0 || InAddressField(offset, words)
             ? zorb_read_eerd_buffer_generic(hw, offset, words, data)
             : zorb_read_eeprom_buffer_bit_bang_generic(hw, offset, words, data);
}

// The limits are tested before the first word goes out. After that a timeout ends the run with the
// earlier words already written.
int32_t zorb_write_eewr_buffer_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_write_eewr_buffer_generic");
  (void)zorb_init_eeprom_params(hw);
  if (words == 0) {
    ZORB_NOTE("Invalid EEPROM words");
    return ZORB_ERR_INVALID_ARGUMENT;
  }
  if (offset >= hw->eeprom.word_size || !RunFits(hw, offset, words) || !InAddressField(offset, words)) {
    ZORB_NOTE("Invalid EEPROM offset");
    return ZORB_ERR_EEPROM;
  }
  for (uint32_t i = 0; i < words; ++i) {
    // The wait before the write keeps a command still in progress from being overwritten; the wait
    // after it confirms this word.
    if (zorb_poll_eerd_eewr_done(hw, ZORB_EERD_WHICH_WRITE) != ZORB_SUCCESS) {
      ZORB_NOTE("Eeprom write EEWR timed out\n");
      return ZORB_ERR_EEPROM;
    }
    // Address, data and start bit go in one write, so the command cannot start with half its
    // fields.
    ZORB_WRITE_REG(hw, ZORB_EEWR,
                   (uint32_t)(offset + i) << ZORB_EERW_ADDR_SHIFT | (uint32_t)data[i] << ZORB_EERW_DATA_SHIFT |
                       ZORB_EERW_START);
    if (zorb_poll_eerd_eewr_done(hw, ZORB_EERD_WHICH_WRITE) != ZORB_SUCCESS) {
      ZORB_NOTE("Eeprom write EEWR timed out\n");
      return ZORB_ERR_EEPROM;
    }
  }
  return ZORB_SUCCESS;
}

int32_t zorb_write_eewr_single(zorb_hw *hw, uint16_t offset, uint16_t data) {
  ZORB_ENTER("zorb_write_eewr_single");
  return zorb_write_eewr_buffer_generic(hw, offset, 1, &data);
}

int32_t zorb_read_eeprom_bit_bang_generic(zorb_hw *hw, uint16_t offset, uint16_t *data) {
  ZORB_ENTER("zorb_read_eeprom_bit_bang_generic");
  (void)zorb_init_eeprom_params(hw);
  // One word needs no splitting, so after the bounds check the transfer routine is called
  // directly.
  if (offset >= hw->eeprom.word_size) return ZORB_ERR_EEPROM;
  return zorb_read_eeprom_buffer_bit_bang(hw, offset, 1, data);
}

int32_t zorb_write_eeprom_generic(zorb_hw *hw, uint16_t offset, uint16_t data) {
  ZORB_ENTER("zorb_write_eeprom_generic");
  (void)zorb_init_eeprom_params(hw);
  if (offset >= hw->eeprom.word_size) return ZORB_ERR_EEPROM;
  return zorb_write_eeprom_buffer_bit_bang(hw, offset, 1, &data);
}

// The whole run is checked before the first chunk, so a run that does not fit transfers nothing.
int32_t zorb_read_eeprom_buffer_bit_bang_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_read_eeprom_buffer_bit_bang_generic");
  (void)zorb_init_eeprom_params(hw);
  if (words == 0) return ZORB_ERR_INVALID_ARGUMENT;
  if (!RunFits(hw, offset, words)) return ZORB_ERR_EEPROM;
  return TransferInChunks(hw, offset, words, data, zorb_read_eeprom_buffer_bit_bang);
}

// Finds the page size when a long write needs it and it is unknown, lends it to the transfers
// through hw, then puts the stored value back.
int32_t zorb_write_eeprom_buffer_bit_bang_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_write_eeprom_buffer_bit_bang_generic");
  (void)zorb_init_eeprom_params(hw);
  if (words == 0) return ZORB_ERR_INVALID_ARGUMENT;
  if (!RunFits(hw, offset, words)) return ZORB_ERR_EEPROM;
  uint16_t page = hw->eeprom.word_page_size;
  // Zero means unknown. A write of 128 words or fewer goes ahead with it unknown and is spared the
  // detection.
  if (page == 0 && words > kPageDetectThreshold) {
    int32_t status = zorb_detect_eeprom_page_size_generic(hw, offset, words, &page);
    if (status != ZORB_SUCCESS) return status;
  }
  // A size the detection could only bound serves this write alone: the
  // stored one stays unknown, so that the next long write detects again.
  uint16_t stored = hw->eeprom.word_page_size;
  hw->eeprom.word_page_size = page;
  int32_t status = TransferInChunks(hw, offset, words, data, zorb_write_eeprom_buffer_bit_bang);
  // Runs after a failed transfer too, so a borrowed size cannot outlive this call.
  hw->eeprom.word_page_size = stored;
  return status;
}

// 0xBABA minus the sum of words 0x00-0x3E and of every section that the
// pointer words 3-14 lead to.
uint16_t zorb_calc_eeprom_checksum_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_calc_eeprom_checksum_generic");
  auto read = [hw](uint32_t index, uint16_t *word) { return zorb_read_eeprom(hw, (uint16_t)index, word); };
  uint16_t sum = 0;
  // Covers the 63 words before the checksum word, which must stay out of its own sum.
  if (ZylSumWords(read, 0, ZORB_EEPROM_CHECKSUM, &sum) != ZORB_SUCCESS) ZORB_NOTE("EEPROM read failed\n");
  for (uint16_t i = ZORB_EEPROM_PTR_FIRST; i <= ZORB_EEPROM_PTR_LAST; ++i) {
    uint16_t pointer = 0;
    // A pointer or length that cannot be read leaves its section out of the sum; the return value
    // has no room for an error, so callers probe the EEPROM first.
    if (zorb_read_eeprom(hw, i, &pointer) != ZORB_SUCCESS) continue;
    // Both 0 and 0xFFFF mean that there is no section.
    if (pointer == 0 || pointer == kAbsentPointer) continue;
    uint16_t length = 0;
    if (zorb_read_eeprom(hw, pointer, &length) != ZORB_SUCCESS) continue;
    if (length == 0 || length == kAbsentPointer) continue;
    // Counted wide: a section that reaches the end of the word addresses
    // stops there instead of wrapping round to word 0 for ever.
    uint32_t last = (uint32_t)pointer + length;
    if (last > kLastWordAddress) last = kLastWordAddress;
    // The length word itself is not summed: pointer 0x100 with length 0x20 adds words 0x101 to
    // 0x120. Pointer 0xFF00 with length 0x200 is cut to the 0xFF words up to 0xFFFF.
    ZylSumWords(read, pointer + 1u, last - pointer, &sum);
  }
  // Taken modulo 65536, so that sum and checksum add up to ZORB_EEPROM_SUM: a sum of 0xC000 gives
  // 0xFABA.
  return (uint16_t)(ZORB_EEPROM_SUM - sum);
}

int32_t zorb_validate_eeprom_checksum_generic(zorb_hw *hw, uint16_t *checksum) {
  ZORB_ENTER("zorb_validate_eeprom_checksum_generic");
  uint16_t word = 0;
  // This read is a probe: it lets an unreachable EEPROM return its own error, because the
  // calculation cannot report one.
  int32_t status = zorb_read_eeprom(hw, 0, &word);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("EEPROM read failed\n");
    return status;
  }
  uint16_t computed = CalcChecksum(hw);
  uint16_t stored = 0;
  (void)zorb_read_eeprom(hw, ZORB_EEPROM_CHECKSUM, &stored);
  // Handed out before the comparison, so the caller gets the computed value on a mismatch too; a
  // null pointer skips it.
  if (checksum != nullptr) *checksum = computed;
  return computed == stored ? ZORB_SUCCESS : ZORB_ERR_EEPROM_CHECKSUM;
}

int32_t zorb_update_eeprom_checksum_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_update_eeprom_checksum_generic");
  uint16_t word = 0;
  // The same probe as in validation: if word 0 cannot be read, no checksum is computed or written.
  int32_t status = zorb_read_eeprom(hw, 0, &word);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("EEPROM read failed\n");
    return status;
  }
  uint16_t computed = CalcChecksum(hw);
  return zorb_write_eeprom(hw, ZORB_EEPROM_CHECKSUM, computed);
}

// ------------------------------------------------------------ protected blocks
int32_t zorb_get_protected_block_size_generic(zorb_hw *hw, zorb_protected_block *block, uint16_t *image,
                                              uint32_t size) {
  ZORB_ENTER("zorb_get_protected_block_size_generic");
  if (block == nullptr) return ZORB_ERR_INVALID_ARGUMENT;
  // A size already set is kept, which is how blocks of fixed size pass through without a lookup.
  if (block->size != 0) return ZORB_SUCCESS;
  uint16_t base = 0;
  if (block->by_pointer) {
    int32_t status = ImageOrEepromWord(hw, image, size, (uint16_t)block->word, &base);
    if (status != ZORB_SUCCESS) return status;
    // An absent section is an empty block and no error, unlike in the block write, which refuses
    // it.
    if (base == kAbsentPointer) {
      block->size = 0;
      return ZORB_SUCCESS;
    }
  }
  uint16_t value = 0;
  int32_t status = ZORB_SUCCESS;
  if (block->attribute == ZORB_BLOCK_SIZE_IN_BYTES_AFTER) {
    status = ImageOrEepromWord(hw, image, size, (uint16_t)(base + 1), &value);
    // The size word follows the base and counts bytes, while blocks count words: 0x40 bytes become
    // 32 words, and an odd byte is dropped.
    if (status == ZORB_SUCCESS) block->size = value / 2;
  } else if (block->attribute == ZORB_BLOCK_SIZE_IN_WORDS_AT) {
    status = ImageOrEepromWord(hw, image, size, base, &value);
    if (status == ZORB_SUCCESS) block->size = value;
  } else {
    // Other attributes have no size word to look up, so such a block must arrive with its size
    // set.
    status = ZORB_ERR_INVALID_ARGUMENT;
  }
  return status;
}

// Copies a block into block->data, which must have room for block->size words; the size has to be
// filled in beforehand. The source is the image when there is one, otherwise the EEPROM.
int32_t zorb_read_eeprom_protected_block_generic(zorb_hw *hw, zorb_protected_block *block, uint16_t *image,
                                                 uint32_t size) {
  ZORB_ENTER("zorb_read_eeprom_protected_block_generic");
  if (block == nullptr || block->data == nullptr) return ZORB_ERR_INVALID_ARGUMENT;
  uint32_t start = block->word;
  if (block->by_pointer) {
    uint16_t pointer = 0;
    int32_t status = ImageOrEepromWord(hw, image, size, (uint16_t)block->word, &pointer);
    if (status != ZORB_SUCCESS) return status;
    start = (uint16_t)(pointer + block->offset);
  }
  if (image == nullptr) {
    // EEPROM words and counts are 16 bits: a block past that space would be
    // cut down to other words, or to none.
    if ((uint64_t)start + block->size > 0x10000 || block->size > 0xFFFF) return ZORB_ERR_INVALID_ARGUMENT;
    return zorb_read_eeprom_buffer(hw, (uint16_t)start, (uint16_t)block->size, block->data);
  }
  // Added in 64 bits, so a large size cannot wrap round and pass the check.
  if ((uint64_t)start + block->size > size) return ZORB_ERR_INVALID_ARGUMENT;
  for (uint32_t k = 0; k < block->size; ++k) block->data[k] = image[start + k];
  return ZORB_SUCCESS;
}

// Every block is checked before any is touched, then each is read or
// written in turn; the first failure ends the run.
static int32_t EachProtectedBlock(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count, uint16_t *image,
                                  uint32_t size,
                                  int32_t (*one)(zorb_hw *, zorb_protected_block *, uint16_t *, uint32_t)) {
  // A count of zero succeeds without touching anything, but the list itself must not be null.
  if (blocks == nullptr) return ZORB_ERR_INVALID_ARGUMENT;
  for (uint16_t i = 0; i < count; ++i)
    if (blocks[i].data == nullptr) return ZORB_ERR_INVALID_ARGUMENT;
  for (uint16_t i = 0; i < count; ++i) {
    int32_t status = one(hw, &blocks[i], image, size);
    if (status != ZORB_SUCCESS) return status;
  }
  return ZORB_SUCCESS;
}

int32_t zorb_read_protected_blocks_generic(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count,
                                           uint16_t *image, uint32_t size) {
  ZORB_ENTER("zorb_read_protected_blocks_generic");
  return EachProtectedBlock(hw, blocks, count, image, size, zorb_read_eeprom_protected_block_generic);
}

// Merges block->data into the image or the EEPROM word by word, changing only the bits set in
// block->mask.
int32_t zorb_write_eeprom_protected_block_generic(zorb_hw *hw, zorb_protected_block *block, uint16_t *image,
                                                  uint32_t size) {
  ZORB_ENTER("zorb_write_eeprom_protected_block_generic");
  if (block == nullptr || block->data == nullptr) return ZORB_ERR_INVALID_ARGUMENT;
  uint32_t start = block->word;
  if (block->by_pointer) {
    uint16_t pointer = 0;
    int32_t status = ImageOrEepromWord(hw, image, size, (uint16_t)block->word, &pointer);
    if (status != ZORB_SUCCESS) return status;
    // With no section to point at there is nowhere to put the data, so the merge fails.
    if (pointer == kAbsentPointer) {
      ZORB_NOTE("Error. Cannot merge record %d", (int)block->word);
      return ZORB_ERR_EEPROM;
    }
    start = (uint16_t)(pointer + block->offset);
  }
  // Checked ahead of the loop, so an image that is too small is left unchanged.
  if (image != nullptr && (uint64_t)start + block->size > size) return ZORB_ERR_INVALID_ARGUMENT;
  // EEPROM words are read, merged and written one at a time; a failure leaves the earlier ones
  // already changed.
  for (uint32_t k = start; k < start + block->size; ++k) {
    uint16_t current = 0;
    if (image != nullptr) {
      current = image[k];
    } else {
      int32_t status = zorb_read_eeprom(hw, (uint16_t)k, &current);
      if (status != ZORB_SUCCESS) return status;
    }
    // With current 0x1234, mask 0x00FF and data 0xABCD the result is 0x12CD.
    uint16_t merged = (uint16_t)((current & ~block->mask) | (block->data[k - start] & block->mask));
    if (image != nullptr) {
      image[k] = merged;
    } else {
      int32_t status = zorb_write_eeprom(hw, (uint16_t)k, merged);
      if (status != ZORB_SUCCESS) return status;
    }
  }
  return ZORB_SUCCESS;
}

int32_t zorb_write_protected_blocks_generic(zorb_hw *hw, zorb_protected_block *blocks, uint16_t count,
                                            uint16_t *image, uint32_t size) {
  ZORB_ENTER("zorb_write_protected_blocks_generic");
  return EachProtectedBlock(hw, blocks, count, image, size, zorb_write_eeprom_protected_block_generic);
}

// Works in two passes. With blocks null it only counts the matching rows into *count; with an
// array, *count is its capacity on entry and the matching rows are copied in with their sizes. The
// second pass does not change *count.
int32_t zorb_get_protected_blocks_from_table(zorb_hw *hw, const zorb_protected_block *table, uint32_t rows,
                                             zorb_protected_block *blocks, uint16_t *count, uint32_t selector,
                                             uint16_t *image, uint32_t size) {
  ZORB_ENTER("zorb_get_protected_blocks_from_table");
  uint16_t found = 0;
  for (uint32_t i = 0; i < rows; ++i) {
    // A copy: sizing the block fills in its size, the table stays as it is.
    zorb_protected_block row = table[i];
    // A row matches if it shares at least one attribute bit with the selector.
    if ((row.attribute & selector) == 0) continue;
    if (row.by_pointer) {
      uint16_t pointer = 0;
      // Presence is judged by the EEPROM's pointer even if an image is given; the image serves the
      // sizing below.
      int32_t status = zorb_read_eeprom(hw, (uint16_t)row.word, &pointer);
      if (status != ZORB_SUCCESS) return status;
      // Absent sections are skipped in both passes, so the count and the filled entries agree as
      // long as the pointers do not change in between.
      if (pointer == kAbsentPointer) continue;
    }
    if (blocks != nullptr) {
      // Tested before the row is stored, so nothing is written past the array; the rows already
      // copied stay there.
      if (found >= *count) return ZORB_ERR_NO_SPACE;
      int32_t status = zorb_get_protected_block_size(hw, &row, image, size);
      // The row is stored before the sizing status is looked at, so on a failure the last entry is
      // the row that caused it.
      blocks[found] = row;
      if (status != ZORB_SUCCESS) return status;
    }
    ++found;
  }
  if (blocks == nullptr) *count = found;
  return ZORB_SUCCESS;
}
