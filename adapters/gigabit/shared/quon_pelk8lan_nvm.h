// The chipset LAN's NVM in the GbE region of the platform flash: two
// banks of one image, a signature marking the valid one, the shadow RAM
// that collects writes, and the flash-controller primitives.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"
#include "adapters/gigabit/shared/quon_regs.h"

// The bank signature in word 0x13: its high byte's bits 7:6 read 10 on the
// valid bank; a commit writes the new bank's word with bits 15:14 set, then
// clears bit 14, and clears the old bank's signature byte.
constexpr uint32_t QUON_NVM_SIGNATURE_WORD = 0x13;
constexpr uint8_t QUON_NVM_SIGNATURE_MASK = 0xC0;  // of the high byte
constexpr uint8_t QUON_NVM_SIGNATURE_VALID = 0x80;
constexpr uint8_t QUON_NVM_SIGNATURE_CLEARED = 0x00;
constexpr uint16_t QUON_NVM_SIGNATURE_FILLING = 0xC000;
constexpr uint16_t QUON_NVM_SIGNATURE_SIGN = 0x4000;

int32_t quon_init_nvm_params_pelk8lan(quon_hw *hw);
int32_t quon_acquire_nvm_pelk8lan(quon_hw *hw);
void quon_release_nvm_pelk8lan(quon_hw *hw);
int32_t quon_read_nvm_pelk8lan(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_write_nvm_pelk8lan(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_update_nvm_checksum_pelk8lan(quon_hw *hw);
int32_t quon_validate_nvm_checksum_pelk8lan(quon_hw *hw);

int32_t quon_valid_nvm_bank_detect_pelk8lan(quon_hw *hw, uint32_t *bank);
int32_t quon_flash_cycle_init_pelk8lan(quon_hw *hw);
int32_t quon_flash_cycle_pelk8lan(quon_hw *hw, uint32_t limit);
int32_t quon_read_flash_data_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t size, uint16_t *data);
int32_t quon_read_flash_byte_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t *data);
int32_t quon_read_flash_word_pelk8lan(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_flash_data_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t size, uint16_t data);
int32_t quon_write_flash_byte_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t data);
int32_t quon_write_flash_word_pelk8lan(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_retry_write_flash_byte_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t data);
int32_t quon_erase_flash_bank_pelk8lan(quon_hw *hw, uint32_t bank);

