// A serial SPI EEPROM driven pin by pin through the EEPROM control
// register: taking and giving back the pins, bit shifting, read and write
// transfers with page bursts, and the detection of the write page size.
#include "adapters/tengig/shared/zorb_api.h"

namespace {

constexpr uint32_t kGrantPolls = 1000;
constexpr uint32_t kGrantPollUs = 5;
constexpr uint32_t kPinDelayUs = 1;
constexpr uint32_t kReadyLimitUs = 5000;
constexpr uint32_t kReadyStepUs = 5;
constexpr uint32_t kWriteCycleMs = 10;
constexpr uint16_t kDetectWords = 128;
constexpr uint16_t kHighAddressWord = 128;
constexpr uint32_t kWholeRun = 0xFFFFFFFF;

void WritePins(zorb_hw *hw, uint32_t eec) {
  ZORB_WRITE_REG(hw, ZORB_EEC, eec);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kPinDelayUs);
}

// An 8-bit-address part takes the ninth address bit in the opcode.
uint8_t Opcode(zorb_hw *hw, uint8_t opcode, uint32_t word) {
  if (hw->eeprom.address_bits == 8 && word >= kHighAddressWord) opcode |= ZORB_SPI_A8;
  return opcode;
}

uint16_t Swap(uint16_t word) { return (uint16_t)(word >> 8 | word << 8); }

}  // namespace

int32_t zorb_acquire_eeprom(zorb_hw *hw) {
  ZORB_ENTER("zorb_acquire_eeprom");
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  uint32_t eec = ZORB_READ_REG(hw, ZORB_EEC) | ZORB_EEC_REQ;
  ZORB_WRITE_REG(hw, ZORB_EEC, eec);
  bool granted = false;
  for (uint32_t i = 0; i < kGrantPolls; ++i) {
    eec = ZORB_READ_REG(hw, ZORB_EEC);
    if ((eec & ZORB_EEC_GNT) != 0) {
      granted = true;
      break;
    }
    ZylDelayMicroseconds(kGrantPollUs);
  }
  if (!granted) {
    ZORB_WRITE_REG(hw, ZORB_EEC, eec & ~ZORB_EEC_REQ);
    ZORB_NOTE("Could not acquire EEPROM grant\n");
    zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
    return ZORB_ERR_EEPROM;
  }
  // Clock low, chip selected.
  WritePins(hw, eec & ~(ZORB_EEC_CS | ZORB_EEC_SK));
  return ZORB_SUCCESS;
}

void zorb_release_eeprom(zorb_hw *hw) {
  ZORB_ENTER("zorb_release_eeprom");
  uint32_t eec = (ZORB_READ_REG(hw, ZORB_EEC) | ZORB_EEC_CS) & ~ZORB_EEC_SK;
  WritePins(hw, eec);
  ZORB_WRITE_REG(hw, ZORB_EEC, eec & ~ZORB_EEC_REQ);
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  ZylDelayMilliseconds(hw->eeprom.semaphore_delay);
}

void zorb_standby_eeprom(zorb_hw *hw) {
  uint32_t eec = ZORB_READ_REG(hw, ZORB_EEC);
  WritePins(hw, eec | ZORB_EEC_CS);
  WritePins(hw, eec & ~ZORB_EEC_CS);
}

void zorb_raise_eeprom_clk(zorb_hw *hw, uint32_t *eec) {
  *eec |= ZORB_EEC_SK;
  WritePins(hw, *eec);
}

void zorb_lower_eeprom_clk(zorb_hw *hw, uint32_t *eec) {
  *eec &= ~ZORB_EEC_SK;
  WritePins(hw, *eec);
}

void zorb_shift_out_eeprom_bits(zorb_hw *hw, uint16_t data, uint16_t count) {
  uint32_t eec = ZORB_READ_REG(hw, ZORB_EEC);
  for (uint32_t mask = count == 0 ? 0 : 1u << (count - 1); mask != 0; mask >>= 1) {
    if ((data & mask) != 0)
      eec |= ZORB_EEC_DI;
    else
      eec &= ~ZORB_EEC_DI;
    WritePins(hw, eec);
    zorb_raise_eeprom_clk(hw, &eec);
    zorb_lower_eeprom_clk(hw, &eec);
  }
  eec &= ~ZORB_EEC_DI;
  ZORB_WRITE_REG(hw, ZORB_EEC, eec);
  ZORB_WRITE_FLUSH(hw);
}

uint16_t zorb_shift_in_eeprom_bits(zorb_hw *hw, uint16_t count) {
  uint32_t eec = ZORB_READ_REG(hw, ZORB_EEC) & ~(ZORB_EEC_DO | ZORB_EEC_DI);
  uint16_t data = 0;
  for (uint16_t i = 0; i < count; ++i) {
    data = (uint16_t)(data << 1);
    zorb_raise_eeprom_clk(hw, &eec);
    eec = ZORB_READ_REG(hw, ZORB_EEC) & ~ZORB_EEC_DI;
    if ((eec & ZORB_EEC_DO) != 0) data |= 1;
    zorb_lower_eeprom_clk(hw, &eec);
  }
  return data;
}

int32_t zorb_ready_eeprom(zorb_hw *hw) {
  for (uint32_t elapsed = 0; elapsed < kReadyLimitUs; elapsed += kReadyStepUs) {
    zorb_shift_out_eeprom_bits(hw, ZORB_SPI_RDSR, 8);
    uint8_t status = (uint8_t)zorb_shift_in_eeprom_bits(hw, 8);
    if ((status & ZORB_SPI_STATUS_BUSY) == 0) return ZORB_SUCCESS;
    ZylDelayMicroseconds(kReadyStepUs);
    zorb_standby_eeprom(hw);
  }
  ZORB_NOTE("SPI EEPROM Status error\n");
  return ZORB_ERR_EEPROM;
}

// Takes the pins and waits until the part is idle; gives them back if not.
static int32_t BeginTransfer(zorb_hw *hw) {
  int32_t status = zorb_acquire_eeprom(hw);
  if (status != ZORB_SUCCESS) return status;
  if (zorb_ready_eeprom(hw) != ZORB_SUCCESS) {
    zorb_release_eeprom(hw);
    return ZORB_ERR_EEPROM;
  }
  return ZORB_SUCCESS;
}

int32_t zorb_read_eeprom_buffer_bit_bang(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_read_eeprom_buffer_bit_bang");
  int32_t status = BeginTransfer(hw);
  if (status != ZORB_SUCCESS) return status;
  uint8_t opcode = ZORB_SPI_READ;
  for (uint16_t i = 0; i < words; ++i) {
    zorb_standby_eeprom(hw);
    opcode = Opcode(hw, opcode, (uint32_t)offset + i);
    zorb_shift_out_eeprom_bits(hw, opcode, 8);
    zorb_shift_out_eeprom_bits(hw, (uint16_t)((offset + i) * 2), hw->eeprom.address_bits);
    data[i] = Swap(zorb_shift_in_eeprom_bits(hw, 16));
  }
  zorb_release_eeprom(hw);
  return ZORB_SUCCESS;
}

// One write transfer; a burst ends at the end of a page of page words (0:
// every word alone; kWholeRun: only with the data).
static int32_t WriteTransfer(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data, uint32_t page) {
  int32_t status = BeginTransfer(hw);
  if (status != ZORB_SUCCESS) return status;
  uint8_t opcode = ZORB_SPI_WRITE;
  for (uint32_t i = 0; i < words;) {
    zorb_standby_eeprom(hw);
    zorb_shift_out_eeprom_bits(hw, ZORB_SPI_WREN, 8);
    zorb_standby_eeprom(hw);
    opcode = Opcode(hw, opcode, offset + i);
    zorb_shift_out_eeprom_bits(hw, opcode, 8);
    zorb_shift_out_eeprom_bits(hw, (uint16_t)((offset + i) * 2), hw->eeprom.address_bits);
    // A burst runs to the end of the write page.
    for (;;) {
      zorb_shift_out_eeprom_bits(hw, Swap(data[i]), 16);
      uint32_t word = offset + i;
      ++i;
      if (page == 0 || word % page == page - 1 || i >= words) break;
    }
    zorb_standby_eeprom(hw);
    ZylDelayMilliseconds(kWriteCycleMs);
  }
  zorb_release_eeprom(hw);
  return ZORB_SUCCESS;
}

int32_t zorb_write_eeprom_buffer_bit_bang(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_write_eeprom_buffer_bit_bang");
  return WriteTransfer(hw, offset, words, data, hw->eeprom.word_page_size);
}

// Writes the detection pattern with bursts ending at page ends of burst
// words, the page size unknown meanwhile, and reads back the first word.
static int32_t DetectionBurst(zorb_hw *hw, uint16_t offset, uint16_t *pattern, uint32_t burst, uint16_t *first) {
  hw->eeprom.word_page_size = kDetectWords;
  int32_t status = WriteTransfer(hw, offset, kDetectWords, pattern, burst);
  hw->eeprom.word_page_size = 0;
  if (status != ZORB_SUCCESS) return status;
  return zorb_read_eeprom(hw, offset, first);
}

int32_t zorb_detect_eeprom_page_size_generic(zorb_hw *hw, uint16_t offset) {
  ZORB_ENTER("zorb_detect_eeprom_page_size_generic");
  uint16_t pattern[kDetectWords];
  for (uint16_t i = 0; i < kDetectWords; ++i) pattern[i] = i;
  // The part wraps a burst within its page, so the first word ends up
  // holding 128 minus the page size.
  uint16_t first = 0;
  int32_t status = DetectionBurst(hw, offset, pattern, kDetectWords, &first);
  if (status != ZORB_SUCCESS) return status;
  // At an offset that is not a multiple of 128 the first burst stops at the
  // 128-word boundary, and a wrap within a smaller page then measures a
  // wrong size (a 32-word page read at word 64 gives 96), with which later
  // bursts would cross real pages. A wrap shows the page is smaller than
  // the first burst, which has therefore rewritten that whole page: one
  // unsplit burst measures it again without reaching any further word.
  if (first != 0 && offset % kDetectWords != 0) {
    status = DetectionBurst(hw, offset, pattern, kWholeRun, &first);
    if (status != ZORB_SUCCESS) return status;
  }
  hw->eeprom.word_page_size = (uint16_t)(kDetectWords - first);
  ZORB_NOTE("Detected EEPROM page size = %d words.", hw->eeprom.word_page_size);
  return ZORB_SUCCESS;
}
