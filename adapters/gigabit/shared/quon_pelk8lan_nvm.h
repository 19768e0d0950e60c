// The chipset LAN's NVM in the GbE region of the platform flash: two
// banks of one image, a signature marking the valid one, the shadow RAM
// that collects writes, and the flash-controller primitives.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"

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

// The flash-controller register block.
constexpr uint32_t QUON_GFPREG = 0x00;
constexpr uint32_t QUON_HSFSTS = 0x04;
constexpr uint32_t QUON_HSFCTL = 0x06;
constexpr uint32_t QUON_FADDR = 0x08;
constexpr uint32_t QUON_FDATA0 = 0x10;
constexpr uint16_t QUON_HSFSTS_DONE = 1u << 0;
constexpr uint16_t QUON_HSFSTS_FCERR = 1u << 1;
constexpr uint16_t QUON_HSFSTS_AEL = 1u << 2;
constexpr uint16_t QUON_HSFSTS_SECTOR_SHIFT = 3;
constexpr uint16_t QUON_HSFSTS_SECTOR_MASK = 0x3u << QUON_HSFSTS_SECTOR_SHIFT;
constexpr uint16_t QUON_HSFSTS_IN_PROGRESS = 1u << 5;
constexpr uint16_t QUON_HSFSTS_DESCRIPTOR_VALID = 1u << 14;
constexpr uint16_t QUON_HSFCTL_GO = 1u << 0;
constexpr uint16_t QUON_HSFCTL_CYCLE_SHIFT = 1;
constexpr uint16_t QUON_HSFCTL_CYCLE_MASK = 0x3u << QUON_HSFCTL_CYCLE_SHIFT;
constexpr uint16_t QUON_HSFCTL_COUNT_SHIFT = 8;
constexpr uint16_t QUON_HSFCTL_COUNT_MASK = 0x3u << QUON_HSFCTL_COUNT_SHIFT;
constexpr uint16_t QUON_CYCLE_READ = 0;
constexpr uint16_t QUON_CYCLE_WRITE = 2;
constexpr uint16_t QUON_CYCLE_ERASE = 3;
