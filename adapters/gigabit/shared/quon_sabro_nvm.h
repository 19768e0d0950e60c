// The flashless generations' NVM operations and clause-45 register access.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"

// Declares the set-up, locking, shadow RAM, one-time-programmable and clause-45 routines of the
// flashless generations. quon_init_nvm_params_sabro installs most of the NVM ones in hw->nvm.ops,
// and other code can then reach them through that table. Acquire and release calls must be paired,
// with the same mask for the sync pair.
int32_t quon_init_nvm_params_sabro(quon_hw *hw);
int32_t quon_get_hw_semaphore_sabro(quon_hw *hw);
int32_t quon_acquire_swfw_sync_sabro(quon_hw *hw, uint16_t mask);
void quon_release_swfw_sync_sabro(quon_hw *hw, uint16_t mask);
int32_t quon_acquire_nvm_sabro(quon_hw *hw);
void quon_release_nvm_sabro(quon_hw *hw);
int32_t quon_read_nvm_srrd_sabro(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_write_nvm_srwr_sabro(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
// Expects the caller to hold the NVM lock; quon_write_nvm_srwr_sabro is the form that locks for
// itself.
int32_t quon_write_nvm_srwr(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_validate_nvm_checksum_sabro(quon_hw *hw);
int32_t quon_update_nvm_checksum_sabro(quon_hw *hw);
int32_t quon_update_flash_sabro(quon_hw *hw);
int32_t quon_pool_flash_update_done_sabro(quon_hw *hw);
int32_t quon_read_invm_word_sabro(quon_hw *hw, uint8_t address, uint16_t *data);
int32_t quon_read_invm_sabro(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
int32_t quon_valid_led_default_sabro(quon_hw *hw, uint16_t *data);
int32_t __quon_access_xmdio_reg(quon_hw *hw, uint16_t address, uint8_t device, uint16_t *data, bool read);
int32_t quon_read_xmdio_reg(quon_hw *hw, uint16_t address, uint8_t device, uint16_t *data);
int32_t quon_write_xmdio_reg(quon_hw *hw, uint16_t address, uint8_t device, uint16_t data);
