// The generic NVM layer: the software request/grant handshake on EECD, the
// bit-banged SPI and Microwire EEPROM protocols, the register-driven read
// with its done poll, and the settings reload.
#include "adapters/gigabit/shared/quon_nvm.h"

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"

namespace {

// Multiplied out, the waits are about 5 ms for the grant, at least 25 ms for a busy SPI part, 10
// ms for each Microwire word and 500 ms for each register-driven word.
constexpr uint32_t kGrantPolls = 1000;
constexpr uint32_t kGrantPollUs = 5;
constexpr uint32_t kSpiReadyPolls = 5000;
constexpr uint32_t kSpiReadyPollUs = 5;
constexpr uint32_t kMicrowireWritePolls = 200;
constexpr uint32_t kMicrowireWritePollUs = 50;
constexpr uint32_t kRegisterDonePolls = 100000;
constexpr uint32_t kRegisterDonePollUs = 5;
constexpr uint32_t kReloadDelayUs = 10;

// Small SPI parts take the ninth address bit in the opcode from this word on.
constexpr uint16_t kSpiSmallAddressBits = 8;
// Word 128 is byte 256, the first byte address that no longer fits in 8 bits.
constexpr uint16_t kSpiA8FirstWord = 128;

bool IsSpi(const quon_hw *hw) { return hw->nvm.type == quon_nvm_eeprom_spi; }
bool IsMicrowire(const quon_hw *hw) { return hw->nvm.type == quon_nvm_eeprom_microwire; }

// The flush makes the write reach the device before the delay starts. Otherwise the clock level
// could be held for less than bit_delay_us.
void WriteEecd(quon_hw *hw, uint32_t eecd) {
  quon_write_reg(hw, QUON_EECD, eecd);
  quon_write_flush(hw);
  ZylDelayMicroseconds(hw->nvm.bit_delay_us);
}

// The bounds every read and write checks before it touches anything.
bool InBounds(const quon_hw *hw, uint16_t offset, uint16_t words) {
  uint16_t size = hw->nvm.word_size;
  // Testing offset < size first keeps the difference positive. With a size of 64 and offset 60,
  // four words pass and five do not. A size of 0 refuses every access.
  return offset < size && words != 0 && words <= size - offset;
}

uint16_t Swap(uint16_t word) { return (uint16_t)(word << 8 | word >> 8); }

// A missing acquire or release operation means that no locking is needed, so it counts as success.
int32_t Acquire(quon_hw *hw) { return hw->nvm.ops.acquire != nullptr ? hw->nvm.ops.acquire(hw) : QUON_SUCCESS; }
void Release(quon_hw *hw) {
  if (hw->nvm.ops.release != nullptr) hw->nvm.ops.release(hw);
}

// For word 130 the byte address is 260, or 0x104. Only 0x04 is shifted out as the address, so the
// ninth bit must travel in the opcode.
uint16_t SpiOpcode(const quon_hw *hw, uint16_t opcode, uint32_t word) {
  if (hw->nvm.address_bits == kSpiSmallAddressBits && word >= kSpiA8FirstWord) opcode |= QUON_SPI_EEPROM_A8;
  return opcode;
}

}  // namespace

// Fills the table with defaults, mostly stubs that report success and do nothing. The read stub
// leaves the caller's buffer unset, so a part with a real NVM must replace it before data is read.
void quon_init_nvm_ops_generic(quon_hw *hw) {
  QUON_TRACE();
  quon_nvm_ops &ops = hw->nvm.ops;
  ops.init_nvm_params = quon_null_ops_generic;
  ops.acquire = quon_null_ops_generic;
  ops.read = quon_null_read_nvm;
  ops.release = quon_null_nvm_generic;
  ops.reload = quon_reload_nvm_generic;
  ops.update = quon_null_ops_generic;
  ops.valid_led_default = quon_null_led_default;
  ops.validate = quon_null_ops_generic;
  ops.write = quon_null_write_nvm;
  ops.get_protected_block_size = quon_get_protected_block_size_generic;
  ops.read_protected_blocks = quon_read_protected_blocks_generic;
  ops.write_protected_blocks = quon_write_protected_blocks_generic;
}

int32_t quon_null_read_nvm(quon_hw *, uint16_t, uint16_t, uint16_t *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
int32_t quon_null_write_nvm(quon_hw *, uint16_t, uint16_t, uint16_t *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
void quon_null_nvm_generic(quon_hw *) { QUON_TRACE(); }
int32_t quon_null_led_default(quon_hw *, uint16_t *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ ownership
int32_t quon_acquire_nvm_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  quon_write_reg(hw, QUON_EECD, eecd | QUON_EECD_REQ);
  eecd = quon_read_reg(hw, QUON_EECD);
  for (uint32_t i = 0; i < kGrantPolls; ++i) {
    if (eecd & QUON_EECD_GNT) return QUON_SUCCESS;
    ZylDelayMicroseconds(kGrantPollUs);
    eecd = quon_read_reg(hw, QUON_EECD);
  }
  quon_write_reg(hw, QUON_EECD, eecd & ~QUON_EECD_REQ);
  QUON_DEBUG("Could not acquire NVM grant\n");
  return QUON_ERR_NVM;
}

void quon_release_nvm_generic(quon_hw *hw) {
  QUON_TRACE();
  // The part is deselected while access is still owned, and only then is the request dropped.
  quon_stop_nvm(hw);
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  quon_write_reg(hw, QUON_EECD, eecd & ~QUON_EECD_REQ);
}

void quon_stop_nvm(quon_hw *hw) {
  QUON_TRACE();
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  // The two protocols use opposite select levels: SPI is deselected with CS high, Microwire with
  // CS low followed by one clock pulse.
  if (IsSpi(hw)) {
    eecd |= QUON_EECD_CS;
    quon_lower_eec_clk(hw, &eecd);
  } else if (IsMicrowire(hw)) {
    eecd &= ~(QUON_EECD_CS | QUON_EECD_DI);
    quon_write_reg(hw, QUON_EECD, eecd);
    quon_raise_eec_clk(hw, &eecd);
    quon_lower_eec_clk(hw, &eecd);
  }
}

// ------------------------------------------------------------ bit-banging
void quon_raise_eec_clk(quon_hw *hw, uint32_t *eecd) {
  *eecd |= QUON_EECD_SK;
  WriteEecd(hw, *eecd);
}

void quon_lower_eec_clk(quon_hw *hw, uint32_t *eecd) {
  *eecd &= ~QUON_EECD_SK;
  WriteEecd(hw, *eecd);
}

// Sends the low count bits of data, highest first. The value 5 with a count of 3 goes out as 1, 0,
// 1. DI is set before the clock rises and held until it falls.
void quon_shift_out_eec_bits(quon_hw *hw, uint16_t data, uint16_t count) {
  QUON_TRACE();
  // The mask is 32 bits wide: a count of 0 or above 32 has no first bit.
  if (count == 0 || count > 32) return;
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  if (IsMicrowire(hw))
    eecd &= ~QUON_EECD_DO;
  else if (IsSpi(hw))
    eecd |= QUON_EECD_DO;
  for (uint32_t mask = 1u << (count - 1); mask != 0; mask >>= 1) {
    eecd &= ~QUON_EECD_DI;
    if (data & mask) eecd |= QUON_EECD_DI;
    WriteEecd(hw, eecd);
    quon_raise_eec_clk(hw, &eecd);
    quon_lower_eec_clk(hw, &eecd);
  }
  eecd &= ~QUON_EECD_DI;
  quon_write_reg(hw, QUON_EECD, eecd);
}

// Collects bits highest first, so the sequence 1, 0, 1 gives 5. The register is read again after
// each rising edge, because DO is only current then. The result holds 16 bits, so a larger count
// would lose the first ones.
uint16_t quon_shift_in_eec_bits(quon_hw *hw, uint16_t count) {
  QUON_TRACE();
  uint32_t eecd = quon_read_reg(hw, QUON_EECD) & ~(QUON_EECD_DO | QUON_EECD_DI);
  uint16_t data = 0;
  for (uint16_t i = 0; i < count; ++i) {
    quon_raise_eec_clk(hw, &eecd);
    eecd = quon_read_reg(hw, QUON_EECD) & ~QUON_EECD_DI;
    data = (uint16_t)(data << 1 | ((eecd & QUON_EECD_DO) ? 1 : 0));
    quon_lower_eec_clk(hw, &eecd);
  }
  return data;
}

// Deselects and reselects the part, which ends the current command and lets the next opcode start
// cleanly. Both branches leave the part selected.
void quon_standby_nvm(quon_hw *hw) {
  QUON_TRACE();
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  if (IsMicrowire(hw)) {
    eecd &= ~(QUON_EECD_CS | QUON_EECD_SK);
    WriteEecd(hw, eecd);
    quon_raise_eec_clk(hw, &eecd);
    eecd |= QUON_EECD_CS;
    WriteEecd(hw, eecd);
    quon_lower_eec_clk(hw, &eecd);
  } else if (IsSpi(hw)) {
    eecd |= QUON_EECD_CS;
    WriteEecd(hw, eecd);
    eecd &= ~QUON_EECD_CS;
    WriteEecd(hw, eecd);
  }
}

int32_t quon_ready_nvm_eeprom(quon_hw *hw) {
  QUON_TRACE();
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  // Microwire is only selected here, with the clock and data low beforehand. Its busy state is
  // checked after each written word instead.
  if (IsMicrowire(hw)) {
    eecd &= ~(QUON_EECD_SK | QUON_EECD_DI);
    quon_write_reg(hw, QUON_EECD, eecd);
    eecd |= QUON_EECD_CS;
    quon_write_reg(hw, QUON_EECD, eecd);
    return QUON_SUCCESS;
  }
  if (!IsSpi(hw)) return QUON_SUCCESS;
  eecd &= ~(QUON_EECD_SK | QUON_EECD_CS);
  quon_write_reg(hw, QUON_EECD, eecd);
  quon_write_flush(hw);
  ZylDelayMicroseconds(1);
  // Each round sends a complete status command. The standby between rounds is needed so that the
  // next opcode is not taken as part of the previous exchange. After success the part is still in
  // the status command, so callers go through standby first.
  for (uint32_t i = 0; i < kSpiReadyPolls; ++i) {
    quon_shift_out_eec_bits(hw, QUON_SPI_EEPROM_READ_STATUS, hw->nvm.opcode_bits);
    uint8_t status = (uint8_t)quon_shift_in_eec_bits(hw, 8);
    if ((status & QUON_SPI_EEPROM_STATUS_BUSY) == 0) return QUON_SUCCESS;
    ZylDelayMicroseconds(kSpiReadyPollUs);
    quon_standby_nvm(hw);
  }
  QUON_DEBUG("SPI NVM Status error\n");
  return QUON_ERR_NVM;
}

// ------------------------------------------------------------ SPI
int32_t quon_read_nvm_spi(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  if (!InBounds(hw, offset, words)) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  int32_t status = Acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_ready_nvm_eeprom(hw);
  if (status == QUON_SUCCESS) {
    quon_standby_nvm(hw);
    quon_shift_out_eec_bits(hw, SpiOpcode(hw, QUON_SPI_EEPROM_READ, offset), hw->nvm.opcode_bits);
    // The part is addressed in bytes, so the word offset is doubled. One address serves the whole
    // read, as the part moves on by itself while it is clocked.
    quon_shift_out_eec_bits(hw, (uint16_t)(offset * 2), hw->nvm.address_bits);
    // The low byte of each word comes first and ends up in the upper half. A word received as
    // 0x3412 is stored as 0x1234.
    for (uint16_t i = 0; i < words; ++i) data[i] = Swap(quon_shift_in_eec_bits(hw, 16));
  }
  Release(hw);
  return status;
}

// Writes one page per round, each with its own acquire, write enable, address, delay and release.
// If a later round fails, the pages already written stay changed.
int32_t quon_write_nvm_spi(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  if (!InBounds(hw, offset, words)) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  uint16_t done = 0;
  // With no page size known, 2 bytes are used, which puts each word in a round of its own.
  uint16_t page = hw->nvm.page_size != 0 ? hw->nvm.page_size : 2;
  while (done < words) {
    int32_t status = Acquire(hw);
    if (status != QUON_SUCCESS) return status;
    if (quon_ready_nvm_eeprom(hw) != QUON_SUCCESS) {
      Release(hw);
      return QUON_ERR_NVM;
    }
    quon_standby_nvm(hw);
    quon_shift_out_eec_bits(hw, QUON_SPI_EEPROM_WRITE_ENABLE, hw->nvm.opcode_bits);
    // The write enable must end as a command of its own before the write opcode follows.
    quon_standby_nvm(hw);
    uint32_t first = (uint32_t)offset + done;
    quon_shift_out_eec_bits(hw, SpiOpcode(hw, QUON_SPI_EEPROM_WRITE, first), hw->nvm.opcode_bits);
    quon_shift_out_eec_bits(hw, (uint16_t)(first * 2), hw->nvm.address_bits);
    while (done < words) {
      quon_shift_out_eec_bits(hw, Swap(data[done]), 16);
      ++done;
      // A write must not run across a page boundary, where the part would wrap to the start of the
      // page. With 32-byte pages, offset 14 and five words, the first round stops after two words
      // at byte 32 and the next writes the other three from word 16.
      if ((((uint32_t)offset + done) * 2) % page == 0) {
        quon_standby_nvm(hw);
        break;
      }
    }
    ZylDelayMilliseconds(hw->nvm.spi_page_delay_ms);
    Release(hw);
  }
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ Microwire
int32_t quon_read_nvm_microwire(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  if (!InBounds(hw, offset, words)) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  int32_t status = Acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_ready_nvm_eeprom(hw);
  if (status == QUON_SUCCESS) {
    // Here each word gets its own opcode and address, counted in words and not bytes, and a
    // standby to end the command.
    for (uint16_t i = 0; i < words; ++i) {
      quon_shift_out_eec_bits(hw, QUON_MICROWIRE_READ, hw->nvm.opcode_bits);
      quon_shift_out_eec_bits(hw, (uint16_t)(offset + i), hw->nvm.address_bits);
      data[i] = quon_shift_in_eec_bits(hw, 16);
      quon_standby_nvm(hw);
    }
  }
  Release(hw);
  return status;
}

int32_t quon_write_nvm_microwire(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  if (!InBounds(hw, offset, words)) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  int32_t status = Acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_ready_nvm_eeprom(hw);
  if (status != QUON_SUCCESS) {
    Release(hw);
    return status;
  }
  // The enable and disable commands use two more opcode bits and two fewer address bits, so their
  // total length matches a normal command. With 3 opcode and 6 address bits that is 5 + 4, again
  // 9.
  uint16_t commandBits = (uint16_t)(hw->nvm.opcode_bits + 2);
  uint16_t padBits = hw->nvm.address_bits >= 2 ? (uint16_t)(hw->nvm.address_bits - 2) : 0;
  quon_shift_out_eec_bits(hw, QUON_MICROWIRE_ERASE_WRITE_ENABLE, commandBits);
  quon_shift_out_eec_bits(hw, 0, padBits);
  quon_standby_nvm(hw);
  for (uint16_t i = 0; i < words; ++i) {
    quon_shift_out_eec_bits(hw, QUON_MICROWIRE_WRITE, hw->nvm.opcode_bits);
    quon_shift_out_eec_bits(hw, (uint16_t)(offset + i), hw->nvm.address_bits);
    quon_shift_out_eec_bits(hw, data[i], 16);
    quon_standby_nvm(hw);
    bool ready = false;
    // After the standby reselects the part, a high DO signals that the word is stored. The next
    // word may be sent only after that.
    for (uint32_t poll = 0; poll < kMicrowireWritePolls; ++poll) {
      if (quon_read_reg(hw, QUON_EECD) & QUON_EECD_DO) {
        ready = true;
        break;
      }
      ZylDelayMicroseconds(kMicrowireWritePollUs);
    }
    if (!ready) {
      QUON_DEBUG("NVM Write did not complete\n");
      Release(hw);
      return QUON_ERR_NVM;
    }
    quon_standby_nvm(hw);
  }
  quon_shift_out_eec_bits(hw, QUON_MICROWIRE_ERASE_WRITE_DISABLE, commandBits);
  quon_shift_out_eec_bits(hw, 0, padBits);
  Release(hw);
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ register-driven
int32_t quon_read_nvm_eerd(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  if (!InBounds(hw, offset, words)) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  for (uint16_t i = 0; i < words; ++i) {
    quon_write_reg(hw, QUON_EERD, ((uint32_t)(offset + i) << QUON_NVM_RW_ADDR_SHIFT) | QUON_NVM_RW_START);
    if (quon_poll_eerd_eewr_done(hw, QUON_NVM_POLL_READ) != QUON_SUCCESS) return QUON_ERR_NVM;
    data[i] = (uint16_t)(quon_read_reg(hw, QUON_EERD) >> QUON_NVM_RW_DATA_SHIFT);
  }
  return QUON_SUCCESS;
}

// Any value other than QUON_NVM_POLL_READ selects the write register. The bit is tested before the
// first delay, so a finished access costs no wait.
int32_t quon_poll_eerd_eewr_done(quon_hw *hw, int which) {
  QUON_TRACE();
  uint32_t reg = which == QUON_NVM_POLL_READ ? QUON_EERD : QUON_EEWR;
  for (uint32_t i = 0; i < kRegisterDonePolls; ++i) {
    if (quon_read_reg(hw, reg) & QUON_NVM_RW_DONE) return QUON_SUCCESS;
    ZylDelayMicroseconds(kRegisterDonePollUs);
  }
  return QUON_ERR_NVM;
}

// Returns as soon as the reset bit has been flushed to the device. It does not wait for the reload
// to finish, so a caller that needs the reloaded settings must do that itself.
void quon_reload_nvm_generic(quon_hw *hw) {
  QUON_TRACE();
  ZylDelayMicroseconds(kReloadDelayUs);
  uint32_t ctrl_ext = quon_read_reg(hw, QUON_CTRL_EXT);
  quon_write_reg(hw, QUON_CTRL_EXT, ctrl_ext | QUON_CTRL_EXT_EE_RST);
  quon_write_flush(hw);
}
