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
constexpr uint32_t kMaxPageWords = 128;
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

// Page-size detection. A burst of two words at word b - 1 tells whether a
// page starts at word b: if one does, the second word wraps to that page's
// start, b minus the page size, and word b keeps what it held. A test is
// made only where every size still possible that starts a page at b keeps
// that page inside the run, so no word outside the run ever changes (the
// run's own words are the caller's to rewrite next). Where no such test can
// find the size, the sizes left possible share only their common divisor:
// a burst within it never crosses a real page.
namespace {

constexpr uint32_t kTestSpan = 2 * kMaxPageWords;

// The page sizes the tests so far leave possible, 1 to kMaxPageWords.
struct PageSizes {
  bool possible[kMaxPageWords + 1];
  uint32_t count;
};

// The next word of the run at which to test for a page start: among the
// safe ones, the one at which the most possible sizes start a page. 0 when
// no test is left that could tell anything.
uint32_t NextTest(const PageSizes &sizes, uint32_t first, uint32_t span) {
  uint8_t starts[kTestSpan] = {};
  bool unsafe[kTestSpan] = {};
  for (uint32_t size = 1; size <= kMaxPageWords; ++size) {
    if (!sizes.possible[size]) continue;
    for (uint32_t b = (first / size + 1) * size; b < first + span; b += size) {
      ++starts[b - first];
      if (b - size < first) unsafe[b - first] = true;
    }
  }
  uint32_t best = 0;
  for (uint32_t at = 1; at < span; ++at)
    if (!unsafe[at] && starts[at] != 0 && starts[at] >= starts[best]) best = at;
  return best;
}

// Writes ~value, value at words b - 1 and b in one burst; the page starts
// at b when word b did not take value (the caller picks a value it did not
// hold).
int32_t TestPageStart(zorb_hw *hw, uint32_t b, uint16_t value, bool *starts) {
  uint16_t pair[2] = {(uint16_t)~value, value};
  int32_t status = WriteTransfer(hw, (uint16_t)(b - 1), 2, pair, kWholeRun);
  if (status != ZORB_SUCCESS) return status;
  uint16_t landed = 0;
  status = zorb_read_eeprom(hw, (uint16_t)b, &landed);
  *starts = landed != value;
  return status;
}

// The words that a wrapped test at b may have reached: word b - size for
// each possible size that starts a page at b.
int32_t ReadPageStarts(zorb_hw *hw, const PageSizes &sizes, uint32_t b, uint16_t *held) {
  for (uint32_t size = 1; size <= kMaxPageWords; ++size) {
    if (!sizes.possible[size] || b % size != 0) continue;
    int32_t status = zorb_read_eeprom(hw, (uint16_t)(b - size), &held[size]);
    if (status != ZORB_SUCCESS) return status;
  }
  return ZORB_SUCCESS;
}

// The possible size whose page start below b holds value; 0 when none or
// more than one does.
uint32_t LandedSize(const PageSizes &sizes, uint32_t b, const uint16_t *held, uint16_t value) {
  uint32_t found = 0, matches = 0;
  for (uint32_t size = 1; size <= kMaxPageWords; ++size)
    if (sizes.possible[size] && b % size == 0 && held[size] == value) {
      found = size;
      ++matches;
    }
  return matches == 1 ? found : 0;
}

// A value that no possible page start below b holds.
uint16_t FreshValue(const PageSizes &sizes, uint32_t b, const uint16_t *held) {
  for (uint16_t value = 0;; ++value) {
    bool used = false;
    for (uint32_t size = 1; size <= kMaxPageWords && !used; ++size)
      used = sizes.possible[size] && b % size == 0 && held[size] == value;
    if (!used) return value;
  }
}

uint32_t CommonDivisor(uint32_t a, uint32_t b) {
  while (b != 0) {
    uint32_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

// After a test found a page start at b: which size it was, from the word
// that the wrapped write reached. Where another of those words already held
// the test value, the test is made again with a value none of them holds.
int32_t FindLandedSize(zorb_hw *hw, const PageSizes &sizes, uint32_t b, uint16_t value, uint32_t *found) {
  uint16_t held[kMaxPageWords + 1];
  int32_t status = ReadPageStarts(hw, sizes, b, held);
  if (status != ZORB_SUCCESS) return status;
  *found = LandedSize(sizes, b, held, value);
  if (*found != 0) return ZORB_SUCCESS;
  value = FreshValue(sizes, b, held);
  bool starts = false;
  status = TestPageStart(hw, b, value, &starts);
  if (status == ZORB_SUCCESS) status = ReadPageStarts(hw, sizes, b, held);
  if (status != ZORB_SUCCESS) return status;
  *found = starts ? LandedSize(sizes, b, held, value) : 0;
  return ZORB_SUCCESS;
}

}  // namespace

int32_t zorb_detect_eeprom_page_size_generic(zorb_hw *hw, uint16_t offset, uint16_t words,
                                             uint16_t *page) {
  ZORB_ENTER("zorb_detect_eeprom_page_size_generic");
  PageSizes sizes;
  for (uint32_t size = 0; size <= kMaxPageWords; ++size) sizes.possible[size] = size != 0;
  sizes.count = kMaxPageWords;
  uint32_t span = words < kTestSpan ? words : kTestSpan;
  for (uint32_t at; sizes.count > 1 && (at = NextTest(sizes, offset, span)) != 0;) {
    uint32_t b = (uint32_t)offset + at;
    uint16_t held = 0;
    int32_t status = zorb_read_eeprom(hw, (uint16_t)b, &held);
    if (status != ZORB_SUCCESS) return status;
    uint16_t value = (uint16_t)(held + 1);
    bool starts = false;
    status = TestPageStart(hw, b, value, &starts);
    if (status != ZORB_SUCCESS) return status;
    if (!starts) {
      for (uint32_t size = 1; size <= kMaxPageWords; ++size)
        if (sizes.possible[size] && b % size == 0) {
          sizes.possible[size] = false;
          --sizes.count;
        }
      continue;
    }
    uint32_t found = 0;
    status = FindLandedSize(hw, sizes, b, value, &found);
    if (status != ZORB_SUCCESS) return status;
    for (uint32_t size = 1; size <= kMaxPageWords; ++size) sizes.possible[size] = found != 0 && size == found;
    sizes.count = found != 0 ? 1 : 0;
  }
  // Only an exact size is kept for later writes. Otherwise the sizes left
  // possible share only their common divisor (none when nothing consistent
  // came back: a word per command), which serves this write alone, and the
  // size stays unknown so that a later run that can hold a whole page finds
  // it.
  uint32_t safe = 0;
  for (uint32_t size = 1; size <= kMaxPageWords; ++size)
    if (sizes.possible[size]) safe = CommonDivisor(size, safe);
  *page = (uint16_t)safe;
  if (sizes.count == 1) {
    hw->eeprom.word_page_size = (uint16_t)safe;
    ZORB_NOTE("Detected EEPROM page size = %d words.", hw->eeprom.word_page_size);
  } else {
    ZORB_NOTE("EEPROM page size not found; this write uses %d-word pages.", *page);
  }
  return ZORB_SUCCESS;
}
