// NVM access (ownership handshake, bit-banged SPI and Microwire EEPROMs,
// the register-driven read, reload) and NVM contents (checksum, part
// number, permanent address, versions, protected blocks).
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"

// ------------------------------------------------------------ access
int32_t quon_acquire_nvm_generic(quon_hw *hw);
void quon_release_nvm_generic(quon_hw *hw);
void quon_stop_nvm(quon_hw *hw);
void quon_raise_eec_clk(quon_hw *hw, uint32_t *eecd);
void quon_lower_eec_clk(quon_hw *hw, uint32_t *eecd);
// The bits come from a 16-bit value, so count can be at most 16. The matching shift in also
// returns 16 bits and has the same limit.
void quon_shift_out_eec_bits(quon_hw *hw, uint16_t data, uint16_t count);
uint16_t quon_shift_in_eec_bits(quon_hw *hw, uint16_t count);
void quon_standby_nvm(quon_hw *hw);
int32_t quon_ready_nvm_eeprom(quon_hw *hw);
int32_t quon_read_nvm_spi(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_read_nvm_microwire(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_read_nvm_eerd(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_write_nvm_spi(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_write_nvm_microwire(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_poll_eerd_eewr_done(quon_hw *hw, int which);
void quon_reload_nvm_generic(quon_hw *hw);

constexpr int QUON_NVM_POLL_READ = 0;
constexpr int QUON_NVM_POLL_WRITE = 1;

// SPI EEPROM opcodes (bit 3 carries the ninth address bit of small parts)
// and the status register's busy bit; Microwire opcodes.
constexpr uint16_t QUON_SPI_EEPROM_READ = 0x03;
constexpr uint16_t QUON_SPI_EEPROM_WRITE = 0x02;
constexpr uint16_t QUON_SPI_EEPROM_WRITE_ENABLE = 0x06;
constexpr uint16_t QUON_SPI_EEPROM_READ_STATUS = 0x05;
// On a part with eight address bits, reading byte address 0x120 means sending opcode 0x03 | 0x08 =
// 0x0B followed by address 0x20. Without this bit the part would answer from 0x020.
constexpr uint16_t QUON_SPI_EEPROM_A8 = 0x08;
constexpr uint16_t QUON_SPI_EEPROM_STATUS_BUSY = 0x01;
constexpr uint16_t QUON_MICROWIRE_READ = 0x6;
constexpr uint16_t QUON_MICROWIRE_WRITE = 0x5;
// Enable and disable are five bits on the wire (0x13 is 10011), while read and write are three
// (0x6 is 110). The bit count given when shifting one out has to match its kind.
constexpr uint16_t QUON_MICROWIRE_ERASE_WRITE_ENABLE = 0x13;
constexpr uint16_t QUON_MICROWIRE_ERASE_WRITE_DISABLE = 0x10;

// ------------------------------------------------------------ contents
// Raw part-number block transfer.
struct quon_pba_block {
  // A copy of the two fixed part-number words. If word[0] is QUON_NVM_PBA_PTR_GUARD, word[1] is
  // the word address of a separate section; otherwise the two words are the number itself.
  uint16_t word[2];
  // Buffer supplied by the caller, needed only with the guard in word[0]. Its first word is the
  // section's length in words, counting itself, and the raw write takes its size from there.
  uint16_t *block;
};

// quon_get_fw_version clears the whole record first, so a field that does not apply to the
// controller reads as zero.
struct quon_fw_version {
  uint32_t etrack_id;
  uint16_t eep_major;
  uint16_t eep_minor;
  // Filled from the version word only when its minor number is read as plain hexadecimal; the
  // decimal form leaves it zero.
  uint16_t eep_build;
  uint8_t invm_major;
  uint8_t invm_minor;
  uint8_t invm_img_type;
  // Tells whether the three or_ fields below were found. They are zero both when absent and before
  // reading, so test this flag and not their values.
  bool or_valid;
  uint16_t or_major;
  uint16_t or_build;
  uint16_t or_patch;
};

// A block of the NVM kept across an image update.
constexpr uint32_t QUON_NVM_BLOCK_SIZE_FROM_IMAGE = 0x80;
// Describes one block and carries its buffer. The length has to be settled before the block is
// read or written, because a zero length moves no words and still succeeds.
struct quon_nvm_block {
  // The block's own address when pointer is false, else the address of the word that holds the
  // pointer.
  uint32_t word_address;
  // Serves two purposes: the table lookup matches it bit by bit against a selector, and the value
  // 0x80 exactly lets the length be taken from the contents.
  uint32_t selector_mask;
  bool pointer;
  // Added to the pointer's value; ignored for a block with a direct address.
  uint32_t offset;
  // Counted in words. Zero means not yet known.
  uint32_t length;
  // Bits set here are written from data; bits clear keep what the NVM word already holds.
  uint16_t keep_mask;
  uint16_t *data;
};

int32_t quon_validate_nvm_checksum_generic(quon_hw *hw);
int32_t quon_update_nvm_checksum_generic(quon_hw *hw);
int32_t quon_read_pba_string_generic(quon_hw *hw, uint8_t *buffer, uint32_t size);
int32_t quon_read_pba_length_generic(quon_hw *hw, uint32_t *length);
int32_t quon_read_pba_num_generic(quon_hw *hw, uint32_t *number);
int32_t quon_get_pba_block_size(quon_hw *hw, uint16_t *image, uint32_t image_words, uint16_t *size);
int32_t quon_read_pba_raw(quon_hw *hw, uint16_t *image, uint32_t image_words, uint32_t buffer_words,
                          quon_pba_block *pba);
int32_t quon_write_pba_raw(quon_hw *hw, uint16_t *image, uint32_t image_words, quon_pba_block *pba);
int32_t quon_read_mac_addr_generic(quon_hw *hw);
void quon_get_fw_version(quon_hw *hw, quon_fw_version *version);
int32_t quon_get_protected_block_size_generic(quon_hw *hw, quon_nvm_block *block, uint16_t *image,
                                              uint32_t image_words);
int32_t quon_read_protected_block_generic(quon_hw *hw, quon_nvm_block *block, uint16_t *image, uint32_t image_words);
int32_t quon_write_protected_block_generic(quon_hw *hw, quon_nvm_block *block, uint16_t *image,
                                           uint32_t image_words);
int32_t quon_read_protected_blocks_generic(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                           uint32_t image_words);
int32_t quon_write_protected_blocks_generic(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                            uint32_t image_words);
// Pass null blocks to learn the number of matching entries, then call again with an array that
// large and its capacity in count.
int32_t quon_get_protected_blocks_from_table(quon_hw *hw, quon_nvm_block *table, uint16_t table_count,
                                             quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                             uint16_t *image, uint32_t image_words);

// The flashless generation's own answers that the version read needs.
bool quon_get_flash_presence_sabro(quon_hw *hw);
int32_t quon_read_invm_version(quon_hw *hw, quon_fw_version *version);
