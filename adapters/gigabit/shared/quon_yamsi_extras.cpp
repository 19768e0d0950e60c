// The server generations' extras: checksums per LAN section, the internal
// PHY's EMI registers, EEE, the VLAN filter writes of the later
// generations, the I2C bus driven bit by bit through one register (the
// bus of the pluggable module and of the external thermal sensors), the
// thermal data and thresholds, and the protected NVM blocks.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_sabro_nvm.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "src/zylchecksum.h"

namespace {

// The order matters to quon_validate_nvm_checksum_dovra, which checks only the first entry when
// the NVM does not mark all sections as covered.
constexpr uint16_t kSections[] = {QUON_NVM_LAN_SECTION(0), QUON_NVM_LAN_SECTION(1), QUON_NVM_LAN_SECTION(2),
                                  QUON_NVM_LAN_SECTION(3)};
// Every filter entry is written ten times in a row before the flush.
constexpr uint32_t kVftaEntries = 128, kVftaRepeats = 10;
// A read that keeps failing spends 9 * 100 = 900 ms in waits alone. Nine clocks are enough for a
// device stuck inside a byte to finish eight data bits and the acknowledgement.
constexpr uint32_t kI2cAttempts = 9, kI2cRetryWaitMs = 100, kAckPolls = 10, kBusClearClocks = 9;
// Two separate codes let a caller tell a failed transfer from a lock that could not be taken.
constexpr int32_t kI2cError = QUON_ERR_I2C, kI2cSemaphore = QUON_ERR_I2C_SEMAPHORE;
// The bus is shared, so every port uses this one bit. It is also the PHY lock of function 0, so
// I2C transfers and that port's PHY accesses exclude each other, and a caller must not already
// hold it.
constexpr uint16_t kI2cBusLock = QUON_SWFW_PHY0_SM;
constexpr uint32_t kThermalSensors = 3;  // entries of the thermal record
// The external thermal sensor on the I2C bus: its device address and the
// registers an NVM sensor word's index selects for the reading and for the threshold.
constexpr uint8_t kThermalDevice = 0xF8;
constexpr uint8_t kSensorData[] = {0x00, 0x01, 0x23, 0x2A};
constexpr uint8_t kSensorThreshold[] = {0x20, 0x19, 0x1A, 0x30};
// The two speeds are advertised or withdrawn together.
constexpr uint16_t kEeeBoth = QUON_EEE_100_TX | QUON_EEE_1000_T;
constexpr uint16_t kPacketBufferSizes[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};

int32_t ReadWord(quon_hw *hw, uint16_t word, uint16_t *value) { return hw->nvm.ops.read(hw, word, 1, value); }

// The word read for a section's checksum sum; addresses wrap at 16 bits.
auto SectionRead(quon_hw *hw) {
  // Captures the hw pointer by value, so the reader stays usable after this function returns.
  return [hw](uint32_t index, uint16_t *word) { return ReadWord(hw, (uint16_t)index, word); };
}

// ------------------------------------------------------------ I2C bit level
void WriteBb(quon_hw *hw, uint32_t value) {
  // The flush pushes the write out to the device; without it the delays that follow could start
  // before the line has really changed.
  quon_write_reg(hw, QUON_I2C_BB, value);
  quon_write_flush(hw);
}

}  // namespace

// Drives the clock high. The enable bits are active low, so clearing CLK_OE_N is what makes the
// adapter drive the line. The caller's copy is updated along with the register.
void quon_raise_i2c_clk(quon_hw *hw, uint32_t *bb) {
  *bb = (*bb | QUON_I2C_CLK_OUT) & ~QUON_I2C_CLK_OE_N;
  WriteBb(hw, *bb);
  ZylDelayMicroseconds(1);
}

// Drives the clock low; the output stays enabled so that the line is really pulled down.
void quon_lower_i2c_clk(quon_hw *hw, uint32_t *bb) {
  *bb &= ~(QUON_I2C_CLK_OUT | QUON_I2C_CLK_OE_N);
  WriteBb(hw, *bb);
  ZylDelayMicroseconds(1);
}

// Puts a level on the data line and checks that the line took it. Driving the data line is
// switched on and driving the clock is switched off in the same write.
int32_t quon_set_i2c_data(quon_hw *hw, uint32_t *bb, bool value) {
  QUON_TRACE();
  *bb = value ? *bb | QUON_I2C_DATA_OUT : *bb & ~QUON_I2C_DATA_OUT;
  *bb = (*bb & ~QUON_I2C_DATA_OE_N) | QUON_I2C_CLK_OE_N;
  WriteBb(hw, *bb);
  // Gives the line time to settle before it is read back.
  ZylDelayMicroseconds(3);
  *bb = quon_read_reg(hw, QUON_I2C_BB);
  // The bus can be held low by another device: asking for true while something pulls the line down
  // reads 0 and returns the error.
  if (((*bb & QUON_I2C_DATA_IN) != 0) != value) {
    QUON_DEBUG("Error - I2C data was not set to %X.\n", value ? 1 : 0);
    return kI2cError;
  }
  return QUON_SUCCESS;
}

// Works on the copy only, so a stale copy gives a stale bit.
bool quon_get_i2c_data(uint32_t *bb) { return (*bb & QUON_I2C_DATA_IN) != 0; }

// Makes the start condition: data falls while the clock is high. It serves as a repeated start
// too, because it first brings both lines high. Data errors are ignored here.
void quon_i2c_start(quon_hw *hw) {
  QUON_TRACE();
  uint32_t bb = quon_read_reg(hw, QUON_I2C_BB);
  (void)quon_set_i2c_data(hw, &bb, true);
  quon_raise_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(5);
  (void)quon_set_i2c_data(hw, &bb, false);
  // Keeps the start condition on the bus long enough for devices to see it before the clock falls.
  ZylDelayMicroseconds(4);
  quon_lower_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(5);
}

// Makes the stop condition: data rises while the clock is high. Both lines end high, which is the
// idle state of the bus.
void quon_i2c_stop(quon_hw *hw) {
  QUON_TRACE();
  uint32_t bb = quon_read_reg(hw, QUON_I2C_BB);
  (void)quon_set_i2c_data(hw, &bb, false);
  quon_raise_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(4);
  (void)quon_set_i2c_data(hw, &bb, true);
  // Leaves the bus idle for a moment before the next start can follow.
  ZylDelayMicroseconds(5);
}

// Sets the data bit first and then pulses the clock, because devices sample data while the clock
// is high. If the line does not take the level, no clock pulse is sent.
int32_t quon_clock_out_i2c_bit(quon_hw *hw, bool bit) {
  QUON_TRACE();
  uint32_t bb = quon_read_reg(hw, QUON_I2C_BB);
  if (quon_set_i2c_data(hw, &bb, bit) != QUON_SUCCESS) {
    QUON_DEBUG("I2C data was not set to %X\n", bit ? 1 : 0);
    return kI2cError;
  }
  quon_raise_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(4);
  quon_lower_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(5);
  return QUON_SUCCESS;
}

// Samples the data line in the middle of a clock pulse. The line must have been released
// beforehand, or the adapter would read back its own level.
int32_t quon_clock_in_i2c_bit(quon_hw *hw, bool *bit) {
  QUON_TRACE();
  uint32_t bb = quon_read_reg(hw, QUON_I2C_BB);
  quon_raise_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(4);
  // The earlier copy dates from before the clock rose, so the bit has to come from a new read.
  bb = quon_read_reg(hw, QUON_I2C_BB);
  *bit = quon_get_i2c_data(&bb);
  quon_lower_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(5);
  return QUON_SUCCESS;
}

int32_t quon_clock_out_i2c_byte(quon_hw *hw, uint8_t byte) {
  QUON_TRACE();
  int32_t status = QUON_SUCCESS;
  // The highest bit goes first: 0xF8 is sent as 1 1 1 1 1 0 0 0. The loop stops at the first bit
  // that fails, but the data line is still released afterwards.
  for (int i = 7; i >= 0 && status == QUON_SUCCESS; --i) status = quon_clock_out_i2c_bit(hw, (byte >> i) & 1);
  // Release the data line for the acknowledgement.
  WriteBb(hw, quon_read_reg(hw, QUON_I2C_BB) | QUON_I2C_DATA_OE_N);
  return status;
}

int32_t quon_clock_in_i2c_byte(quon_hw *hw, uint8_t *byte) {
  QUON_TRACE();
  *byte = 0;
  // The first bit received is the highest: a 1 at i = 7 contributes 0x80. The byte is cleared
  // before the loop because bits are only ever added.
  for (int i = 7; i >= 0; --i) {
    bool bit = false;
    (void)quon_clock_in_i2c_bit(hw, &bit);
    *byte = (uint8_t)(*byte | (bit ? 1 : 0) << i);
  }
  return QUON_SUCCESS;
}

// Clocks the ninth bit of a byte, in which the receiver answers. It expects the data line to have
// been released by quon_clock_out_i2c_byte.
int32_t quon_get_i2c_ack(quon_hw *hw) {
  QUON_TRACE();
  uint32_t bb = quon_read_reg(hw, QUON_I2C_BB);
  quon_raise_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(4);
  bool high = false;
  // A slow device may hold the clock low, so the line is polled for up to about 10 microseconds
  // until it really reads high.
  for (uint32_t i = 0; i < kAckPolls && !high; ++i) {
    ZylDelayMicroseconds(1);
    bb = quon_read_reg(hw, QUON_I2C_BB);
    high = (bb & QUON_I2C_CLK_IN) != 0;
  }
  if (!high) return kI2cError;
  int32_t status = QUON_SUCCESS;
  // Tests the same register copy that first showed the clock high. Low means acknowledged; high
  // means that nobody answered.
  if (quon_get_i2c_data(&bb)) {
    QUON_DEBUG("I2C ack was not received.\n");
    status = kI2cError;
  }
  // Runs for a refused byte as well, so the pulse is finished in both cases.
  quon_lower_i2c_clk(hw, &bb);
  ZylDelayMicroseconds(5);
  return status;
}

// Frees a bus on which a device was interrupted in the middle of a transfer and may still be
// holding the data line.
void quon_i2c_bus_clear(quon_hw *hw) {
  QUON_TRACE();
  // The copy read before the start drives the data line high for the clocks.
  uint32_t bb = quon_read_reg(hw, QUON_I2C_BB);
  quon_i2c_start(hw);
  (void)quon_set_i2c_data(hw, &bb, true);
  // With data left high, a stuck device shifts out the rest of its byte and then finds no
  // acknowledgement, which makes it let go.
  for (uint32_t i = 0; i < kBusClearClocks; ++i) {
    quon_raise_i2c_clk(hw, &bb);
    ZylDelayMicroseconds(4);
    quon_lower_i2c_clk(hw, &bb);
    ZylDelayMicroseconds(5);
  }
  // A start followed directly by a stop resets the devices' state and leaves the bus idle.
  quon_i2c_start(hw);
  quon_i2c_stop(hw);
}

int32_t quon_set_i2c_bb(quon_hw *hw) {
  QUON_TRACE();
  // The I2C function is enabled and flushed before bit-bang mode is switched on.
  quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | QUON_CTRL_EXT_I2C_ENA);
  quon_write_flush(hw);
  // Both output enables are off at first, so the adapter drives neither line until a transfer
  // begins.
  WriteBb(hw, quon_read_reg(hw, QUON_I2C_BB) | QUON_I2C_BB_EN | QUON_I2C_DATA_OE_N | QUON_I2C_CLK_OE_N);
  return QUON_SUCCESS;
}

namespace {
// One read transfer: start, device, offset, repeated start, device | 1,
// the byte, no acknowledgement, stop.
int32_t ReadTransfer(quon_hw *hw, uint8_t offset, uint8_t device, uint8_t *data) {
  quon_i2c_start(hw);
  int32_t status = quon_clock_out_i2c_byte(hw, device);
  // From here on each step runs only if all the earlier ones succeeded, and the first error is the
  // one returned.
  if (status == QUON_SUCCESS) status = quon_get_i2c_ack(hw);
  if (status == QUON_SUCCESS) status = quon_clock_out_i2c_byte(hw, offset);
  if (status == QUON_SUCCESS) status = quon_get_i2c_ack(hw);
  if (status == QUON_SUCCESS) {
    // A repeated start turns the transfer from writing the offset to reading, without a stop that
    // would end the transaction in between.
    quon_i2c_start(hw);
    // The low bit of the address byte selects reading: 0xF8 becomes 0xF9.
    status = quon_clock_out_i2c_byte(hw, (uint8_t)(device | 1));
  }
  if (status == QUON_SUCCESS) status = quon_get_i2c_ack(hw);
  if (status == QUON_SUCCESS) status = quon_clock_in_i2c_byte(hw, data);
  // A high ninth bit is the missing acknowledgement that tells the device to send no further byte.
  if (status == QUON_SUCCESS) status = quon_clock_out_i2c_bit(hw, true);
  // After an error no stop is sent; the caller recovers the bus with quon_i2c_bus_clear.
  if (status == QUON_SUCCESS) quon_i2c_stop(hw);
  return status;
}
}  // namespace

// Tries the transfer up to nine times and returns the last error. The lock is taken anew for each
// attempt, so other users can get in during the waits.
int32_t quon_read_i2c_byte_generic(quon_hw *hw, uint8_t offset, uint8_t device, uint8_t *data) {
  QUON_TRACE();
  int32_t status = QUON_SUCCESS;
  for (uint32_t attempt = 1; attempt <= kI2cAttempts; ++attempt) {
    // Failing to get the lock ends the call at once, since the lock function has already done its
    // own waiting.
    if (hw->mac.ops.acquire_swfw_sync(hw, kI2cBusLock) != QUON_SUCCESS) return kI2cSemaphore;
    status = ReadTransfer(hw, offset, device, data);
    // Given back before the status is looked at, so success and failure both release it, and the
    // long wait below does not block others.
    hw->mac.ops.release_swfw_sync(hw, kI2cBusLock);
    if (status == QUON_SUCCESS) return QUON_SUCCESS;
    ZylDelayMilliseconds(kI2cRetryWaitMs);
    quon_i2c_bus_clear(hw);
    if (attempt < kI2cAttempts) QUON_DEBUG("I2C byte read error - Retrying.\n");
  }
  QUON_DEBUG("I2C byte read error.\n");
  return status;
}

// Sends start, device, offset, data and stop, with an acknowledgement checked after each byte.
// There is no second attempt: the first error is returned, and the lock is held until the bus is
// idle or has been cleared.
int32_t quon_write_i2c_byte_generic(quon_hw *hw, uint8_t offset, uint8_t device, uint8_t data) {
  QUON_TRACE();
  if (hw->mac.ops.acquire_swfw_sync(hw, kI2cBusLock) != QUON_SUCCESS) return kI2cSemaphore;
  quon_i2c_start(hw);
  int32_t status = quon_clock_out_i2c_byte(hw, device);
  if (status == QUON_SUCCESS) status = quon_get_i2c_ack(hw);
  if (status == QUON_SUCCESS) status = quon_clock_out_i2c_byte(hw, offset);
  if (status == QUON_SUCCESS) status = quon_get_i2c_ack(hw);
  if (status == QUON_SUCCESS) status = quon_clock_out_i2c_byte(hw, data);
  if (status == QUON_SUCCESS) status = quon_get_i2c_ack(hw);
  if (status == QUON_SUCCESS) {
    quon_i2c_stop(hw);
  } else {
    // Takes the place of the stop after a failure, so the next transfer does not meet a device
    // waiting in the middle of a byte.
    quon_i2c_bus_clear(hw);
    QUON_DEBUG("I2C byte write error.\n");
  }
  hw->mac.ops.release_swfw_sync(hw, kI2cBusLock);
  return status;
}

// ------------------------------------------------------------ checksums
int32_t quon_validate_nvm_checksum_with_offset(quon_hw *hw, uint16_t start) {
  QUON_TRACE();
  uint16_t sum = 0;
  // The range includes the checksum word itself, so an intact section adds up to QUON_NVM_SUM in
  // 16-bit arithmetic.
  int32_t status = ZylSumWords(SectionRead(hw), start, QUON_NVM_LAN_SECTION_WORDS, &sum);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  // A mismatch gives QUON_ERR_NVM, while a failed read above passes on its own status.
  if (sum != QUON_NVM_SUM) {
    QUON_DEBUG("NVM Checksum Invalid\n");
    return QUON_ERR_NVM;
  }
  return QUON_SUCCESS;
}

// Computes the word that completes the section's sum and writes it at the section's own checksum
// position. If a read fails, nothing is written.
int32_t quon_update_nvm_checksum_with_offset(quon_hw *hw, uint16_t start) {
  QUON_TRACE();
  uint16_t checksum = 0;
  int32_t status = ZylChecksumWord(SectionRead(hw), start, QUON_NVM_CHECKSUM_REG, QUON_NVM_SUM, &checksum);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error while updating checksum.\n");
    return status;
  }
  status = hw->nvm.ops.write(hw, (uint16_t)(start + QUON_NVM_CHECKSUM_REG), 1, &checksum);
  if (status != QUON_SUCCESS) QUON_DEBUG("NVM Write Error while updating checksum.\n");
  return status;
}

// A bit in the compatibility word says whether all four sections carry checksums; without it only
// the first section is checked.
int32_t quon_validate_nvm_checksum_dovra(quon_hw *hw) {
  QUON_TRACE();
  uint16_t compat = 0;
  int32_t status = ReadWord(hw, QUON_NVM_COMPAT, &compat);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  uint32_t sections = (compat & QUON_NVM_COMPAT_ALL_SECTIONS) ? 4 : 1;
  // Stops at the first section that fails and returns its status.
  for (uint32_t i = 0; i < sections && status == QUON_SUCCESS; ++i)
    status = quon_validate_nvm_checksum_with_offset(hw, kSections[i]);
  return status;
}

// Marks the NVM as having checksums in all sections and then writes all four. If it fails partway,
// the whole update must be run again, because from then on validation covers every section.
int32_t quon_update_nvm_checksum_dovra(quon_hw *hw) {
  QUON_TRACE();
  uint16_t compat = 0;
  int32_t status = ReadWord(hw, QUON_NVM_COMPAT, &compat);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error while updating checksum compatibility bit.\n");
    return status;
  }
  // The word is written only when the bit is missing, which saves an NVM write on later updates.
  if (!(compat & QUON_NVM_COMPAT_ALL_SECTIONS)) {
    compat |= QUON_NVM_COMPAT_ALL_SECTIONS;
    status = hw->nvm.ops.write(hw, QUON_NVM_COMPAT, 1, &compat);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("NVM Write Error while updating checksum compatibility bit.\n");
      return status;
    }
  }
  for (uint16_t start : kSections) {
    status = quon_update_nvm_checksum_with_offset(hw, start);
    if (status != QUON_SUCCESS) return status;
  }
  return QUON_SUCCESS;
}

// Checks all four sections without asking the compatibility word, and the first bad one ends the
// check.
int32_t quon_validate_nvm_checksum_xerno(quon_hw *hw) {
  QUON_TRACE();
  for (uint16_t start : kSections) {
    int32_t status = quon_validate_nvm_checksum_with_offset(hw, start);
    if (status != QUON_SUCCESS) return status;
  }
  return QUON_SUCCESS;
}

// An error leaves the sections after it with their old checksums.
int32_t quon_update_nvm_checksum_xerno(quon_hw *hw) {
  QUON_TRACE();
  for (uint16_t start : kSections) {
    int32_t status = quon_update_nvm_checksum_with_offset(hw, start);
    if (status != QUON_SUCCESS) return status;
  }
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ EMI and EEE
int32_t __quon_access_emi_reg(quon_hw *hw, uint16_t address, uint16_t *data, bool read) {
  QUON_TRACE();
  // The data register acts on whichever address was written last, so the address comes first and
  // no other EMI access may slip in before the data access.
  int32_t status = hw->phy.ops.write_reg(hw, QUON_ABRUN_EMI_ADDR, address);
  if (status != QUON_SUCCESS) return status;
  return read ? hw->phy.ops.read_reg(hw, QUON_ABRUN_EMI_DATA, data)
              : hw->phy.ops.write_reg(hw, QUON_ABRUN_EMI_DATA, *data);
}

int32_t quon_read_emi_reg(quon_hw *hw, uint16_t address, uint16_t *data) {
  QUON_TRACE();
  return __quon_access_emi_reg(hw, address, data, true);
}

int32_t quon_set_eee_xerno(quon_hw *hw) {
  QUON_TRACE();
  // Earlier types and non-copper media have nothing to set here, which counts as success.
  if (hw->mac.type <= quon_yamsi_c || hw->phy.media_type != quon_media_type_copper) return QUON_SUCCESS;
  uint32_t ipcnfg = quon_read_reg(hw, QUON_IPCNFG), eeer = quon_read_reg(hw, QUON_EEER);
  // Both registers are changed together, so the advertisement side and the enable side do not
  // disagree.
  if (quon_yamsi_of(hw)->eee_off) {
    eeer &= ~QUON_EEER_ENABLES;
    ipcnfg &= ~QUON_IPCNFG_EEE_ENABLES;
  } else {
    // Only reported; EEE is enabled all the same.
    if (quon_read_reg(hw, QUON_EEE_SU) & QUON_EEE_SU_LPI_CLK_STP) QUON_DEBUG("LPI Clock Stop Bit should not be set!\n");
    eeer |= QUON_EEER_ENABLES;
    ipcnfg |= QUON_IPCNFG_EEE_ENABLES;
  }
  // The two reads after these writes make sure that they have reached the device before the
  // function returns.
  quon_write_reg(hw, QUON_IPCNFG, ipcnfg);
  quon_write_reg(hw, QUON_EEER, eeer);
  (void)quon_read_reg(hw, QUON_IPCNFG);
  (void)quon_read_reg(hw, QUON_EEER);
  return QUON_SUCCESS;
}

// Acts only on copper with this one PHY. Enabling takes two steps, the PHY's own control bit and
// then the advertisement; disabling only withdraws the advertisement.
int32_t quon_set_eee_yelta(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.media_type != quon_media_type_copper || hw->phy.id != QUON_M88_YELTA_PHY_ID) return QUON_SUCCESS;
  int32_t status;
  uint16_t value = 0;
  if (!quon_yamsi_of(hw)->eee_off) {
    // The control register is on its own page, so the page must be selected before the read and
    // write that follow.
    status = hw->phy.ops.write_reg(hw, QUON_M88_PAGE_SELECT, QUON_M88_YELTA_EEE_PAGE);
    if (status == QUON_SUCCESS) status = hw->phy.ops.read_reg(hw, QUON_M88_YELTA_EEE_CTRL, &value);
    if (status == QUON_SUCCESS)
      status = hw->phy.ops.write_reg(hw, QUON_M88_YELTA_EEE_CTRL, (uint16_t)(value | QUON_M88_YELTA_EEE_ENABLE));
    // Returns to page 0 so that later register accesses do not land on the EEE page.
    if (status == QUON_SUCCESS) status = hw->phy.ops.write_reg(hw, QUON_M88_PAGE_SELECT, 0);
    if (status != QUON_SUCCESS) return status;
  }
  status = quon_read_xmdio_reg(hw, QUON_XMDIO_EEE_ADVERTISE, QUON_XMDIO_AN_DEVICE, &value);
  if (status != QUON_SUCCESS) return status;
  // Changes just the two EEE bits and keeps whatever else is advertised.
  value = quon_yamsi_of(hw)->eee_off ? (uint16_t)(value & ~kEeeBoth) : (uint16_t)(value | kEeeBoth);
  return quon_write_xmdio_reg(hw, QUON_XMDIO_EEE_ADVERTISE, QUON_XMDIO_AN_DEVICE, value);
}

int32_t quon_get_eee_status_yelta(quon_hw *hw, bool *status) {
  QUON_TRACE();
  if (hw->phy.media_type != quon_media_type_copper || hw->phy.id != QUON_M88_YELTA_PHY_ID) return QUON_SUCCESS;
  uint16_t value = 0;
  int32_t result = quon_read_xmdio_reg(hw, QUON_XMDIO_PCS_STATUS1, QUON_XMDIO_PCS_DEVICE, &value);
  // The caller may pass null when only the result of the read matters.
  if (status != nullptr) *status = (value & QUON_XMDIO_PCS_STATUS1_LPI_RECEIVED) != 0;
  return result;
}

// ------------------------------------------------------------ VLAN filter
void quon_clear_vfta_xerno(quon_hw *hw) {
  QUON_TRACE();
  // 128 entries of 32 bits make 4096 bits, one for each possible VLAN id.
  for (uint32_t i = 0; i < kVftaEntries; ++i) {
    // That makes 1280 writes for the whole table, with one flush after each entry's ten.
    for (uint32_t r = 0; r < kVftaRepeats; ++r) quon_write_reg_array(hw, QUON_VFTA, i, 0);
    quon_write_flush(hw);
  }
}

// Writes a single entry in the same repeated way as the clearing loop. The index is used as given
// and must be below 128.
void quon_write_vfta_xerno(quon_hw *hw, uint32_t index, uint32_t value) {
  QUON_TRACE();
  for (uint32_t r = 0; r < kVftaRepeats; ++r) quon_write_reg_array(hw, QUON_VFTA, index, value);
  quon_write_flush(hw);
}

// ------------------------------------------------------------ thermal sensors
namespace {
// Only function 0 of this one type handles the sensors, so the ports do not all drive the same
// devices.
bool HasSensors(quon_hw *hw) { return hw->mac.type == quon_yamsi_d && hw->bus.func == 0; }

// The location field of a sensor word; 0 means that the word describes no placed sensor.
uint8_t SensorLocation(uint16_t word) {
  return (uint8_t)((word >> QUON_NVM_THERMAL_LOCATION_SHIFT) & QUON_NVM_THERMAL_LOCATION_MASK);
}
// Selects the row in kSensorData and kSensorThreshold, so a sensor's reading and threshold
// registers belong together.
uint32_t SensorIndex(uint16_t word) { return (word >> QUON_NVM_THERMAL_INDEX_SHIFT) & QUON_NVM_THERMAL_INDEX_MASK; }

// The configuration block the NVM points at: false when there is none.
bool ThermalBlock(quon_hw *hw, uint16_t *pointer, uint16_t *first) {
  *pointer = 0;
  (void)quon_read_nvm(hw, QUON_NVM_THERMAL_PTR, 1, pointer);
  // Zero and the blank word both mean that no block was ever configured.
  if (*pointer == 0 || *pointer == QUON_NVM_BLANK_WORD) return false;
  *first = 0;
  (void)quon_read_nvm(hw, *pointer, 1, first);
  return true;
}
}  // namespace

int32_t quon_get_thermal_sensor_data_generic(quon_hw *hw) {
  QUON_TRACE();
  if (!HasSensors(hw)) return QUON_NOT_SUPPORTED;
  quon_thermal_sensor *data = hw->mac.thermal_sensor_data;
  // Entry 0 is the adapter's own sensor and needs no NVM block, so it is refreshed even when the
  // function returns early below.
  data[0].temp = (uint8_t)quon_read_reg(hw, QUON_THERMAL_READING);
  uint16_t pointer = 0, first = 0;
  if (!ThermalBlock(hw, &pointer, &first)) return QUON_SUCCESS;
  // Only format 0 is understood; reading the words under another layout would give wrong indexes.
  if (first & QUON_NVM_THERMAL_FORMAT_MASK) return QUON_NOT_SUPPORTED;
  uint32_t count = first & QUON_NVM_THERMAL_COUNT_MASK;
  // Keeps i inside the thermal record: a count of 5 becomes 3, so entries 1 and 2 are read.
  if (count > kThermalSensors) count = kThermalSensors;
  for (uint32_t i = 1; i < count; ++i) {
    uint16_t word = 0;
    (void)quon_read_nvm(hw, (uint16_t)(pointer + i), 1, &word);
    // The entry keeps its earlier temperature when there is no sensor behind it.
    if (SensorLocation(word) == 0) continue;
    (void)hw->phy.ops.read_i2c_byte(hw, kSensorData[SensorIndex(word)], kThermalDevice, &data[i].temp);
  }
  return QUON_SUCCESS;
}

// Fills the thermal record with thresholds and programs the external sensors from the NVM block.
// It clears the record first, so temperatures read earlier are lost.
int32_t quon_init_thermal_sensor_thresh_generic(quon_hw *hw) {
  QUON_TRACE();
  if (!HasSensors(hw)) return QUON_NOT_SUPPORTED;
  quon_thermal_sensor *data = hw->mac.thermal_sensor_data;
  for (uint32_t i = 0; i < kThermalSensors; ++i) data[i] = {};
  // The internal sensor needs a nonzero location, since 0 marks an unused entry.
  data[0].location = 1;
  data[0].caution_thresh = (uint8_t)quon_read_reg(hw, QUON_THHIGHTC);
  data[0].max_op_thresh = (uint8_t)quon_read_reg(hw, QUON_THLOWTC);
  uint16_t pointer = 0, first = 0;
  if (!ThermalBlock(hw, &pointer, &first)) return QUON_SUCCESS;
  if (first & QUON_NVM_THERMAL_FORMAT_MASK) return QUON_NOT_SUPPORTED;
  // One distance between the two thresholds serves all external sensors.
  uint8_t delta = (uint8_t)((first >> QUON_NVM_THERMAL_DELTA_SHIFT) & QUON_NVM_THERMAL_DELTA_MASK);
  uint32_t count = first & QUON_NVM_THERMAL_COUNT_MASK;
  for (uint32_t i = 1; i <= count; ++i) {
    uint16_t word = 0;
    (void)quon_read_nvm(hw, (uint16_t)(pointer + i), 1, &word);
    // The low byte of the sensor word is the threshold itself.
    uint8_t threshold = (uint8_t)word;
    uint8_t location = SensorLocation(word);
    (void)hw->phy.ops.write_i2c_byte(hw, kSensorThreshold[SensorIndex(word)], kThermalDevice, threshold);
    // Each listed sensor gets its threshold programmed, but the record has only entries 1 and 2
    // left for external ones.
    if (i <= 2 && location != 0) {
      data[i].location = location;
      data[i].caution_thresh = threshold;
      // For example, a threshold of 100 with a delta of 5 gives an operating limit of 95.
      data[i].max_op_thresh = (uint8_t)(threshold - delta);
    }
  }
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ protected blocks
int32_t quon_get_protected_blocks_zelko(quon_hw *hw, quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                        uint16_t *image, uint32_t image_words) {
  QUON_TRACE();
  // The number of blocks is returned through this pointer, so nothing can be reported without it.
  if (count == nullptr) return QUON_ERR_INVALID_ARGUMENT;
  // Built afresh: the size computation writes lengths into the table.
  quon_nvm_block table[] = {
      {0x00, 0x001, false, 0, 3, 0xFFFF, nullptr}, {0x14, 0x008, false, 0, 1, 0x0480, nullptr},
      {0x24, 0x008, false, 0, 1, 0x0480, nullptr}, {0x30, 0x040, false, 0, 7, 0xFFFF, nullptr},
      {0x38, 0x040, false, 0, 4, 0xFFFF, nullptr}, {0x37, 0x002, true, 0, 3, 0xFFFF, nullptr},
      {0x3D, 0x080, true, 0, 0, 0xFFFF, nullptr},  {0x14, 0x100, false, 0, 1, 0x2000, nullptr},
      {0x24, 0x100, false, 0, 1, 0x2000, nullptr}, {0x0F, 0x100, false, 0, 1, 0x0700, nullptr},
  };
  // The 10 must match the number of rows in the table above; change both together.
  return quon_get_protected_blocks_from_table(hw, table, 10, blocks, count, selector, image, image_words);
}

int32_t quon_get_protected_blocks_dovra(quon_hw *hw, quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                        uint16_t *image, uint32_t image_words) {
  QUON_TRACE();
  if (count == nullptr) return QUON_ERR_INVALID_ARGUMENT;
  // Local and writable for the same reason as in the zelko version: each call needs a table whose
  // lengths have not been filled in yet.
  quon_nvm_block table[] = {
      {0x000, 0x001, false, 0, 3, 0xFFFF, nullptr}, {0x080, 0x001, false, 0, 3, 0xFFFF, nullptr},
      {0x0C0, 0x001, false, 0, 3, 0xFFFF, nullptr}, {0x100, 0x001, false, 0, 3, 0xFFFF, nullptr},
      {0x024, 0x008, false, 0, 1, 0x0480, nullptr}, {0x0A4, 0x008, false, 0, 1, 0x0480, nullptr},
      {0x0E4, 0x008, false, 0, 1, 0x0480, nullptr}, {0x124, 0x008, false, 0, 1, 0x0480, nullptr},
      {0x030, 0x040, false, 0, 7, 0xFFFF, nullptr}, {0x038, 0x040, false, 0, 4, 0xFFFF, nullptr},
      {0x037, 0x002, true, 0, 12, 0xFFFF, nullptr}, {0x03D, 0x080, true, 0, 0, 0xFFFF, nullptr},
      {0x00F, 0x100, false, 0, 1, 0x0720, nullptr},
  };
  // The 13 is the number of rows above and has to follow any change to the table.
  return quon_get_protected_blocks_from_table(hw, table, 13, blocks, count, selector, image, image_words);
}

// ------------------------------------------------------------ operations without callers
namespace {
// Returns 0 for types without such a register; the callers take that as "nothing to do".
uint32_t PoolRegister(quon_hw *hw) {
  if (hw->mac.type == quon_yamsi_b) return QUON_POOL_CTRL_ZELKO;
  if (hw->mac.type == quon_yamsi_d || hw->mac.type == quon_yamsi_e) return QUON_POOL_CTRL_XERNO;
  return 0;
}
}  // namespace

// Rewrites the pool bits as a whole: all are cleared first, so disabling leaves every one of them
// clear whatever the pool number is.
void quon_tresk_set_pool_mask_pf(quon_hw *hw, bool enable, uint32_t pool) {
  QUON_TRACE();
  uint32_t reg = PoolRegister(hw);
  if (reg == 0) return;
  uint32_t value = quon_read_reg(hw, reg) & ~QUON_POOL_CTRL_POOLS;
  // Sets all the pool bits except the two that belong to this pool. For pool 3 these are bit 3 and
  // the bit QUON_POOL_CTRL_SECOND_SHIFT places above it. The & 31 keeps the shift within the
  // 32-bit word.
  if (enable)
    value |= QUON_POOL_CTRL_POOLS & ~(1u << (pool & 31)) & ~(1u << ((pool + QUON_POOL_CTRL_SECOND_SHIFT) & 31));
  quon_write_reg(hw, reg, value);
}

// Changes one flag and preserves the rest, including the pool bits set by
// quon_tresk_set_pool_mask_pf.
void quon_tresk_set_switch_flag_pf(quon_hw *hw, bool enable) {
  QUON_TRACE();
  uint32_t reg = PoolRegister(hw);
  if (reg == 0) return;
  uint32_t value = quon_read_reg(hw, reg);
  quon_write_reg(hw, reg, enable ? value | QUON_POOL_CTRL_SWITCH : value & ~QUON_POOL_CTRL_SWITCH);
}

// Unlike the two functions above it does not look at the type; the same register is used on all of
// them.
void quon_tresk_set_filter_flag_pf(quon_hw *hw, bool enable) {
  QUON_TRACE();
  uint32_t value = quon_read_reg(hw, QUON_VT_CTL);
  quon_write_reg(hw, QUON_VT_CTL, enable ? value | QUON_VT_CTL_FILTER : value & ~QUON_VT_CTL_FILTER);
}

// Looks the size up by table position: index 2 gives 144 and index 10 gives 140. From index 11 on
// the answer is 0, so the caller must treat 0 as no valid size.
uint16_t quon_get_packet_buffer_size_dovra(uint32_t index) {
  return index < sizeof(kPacketBufferSizes) / sizeof(kPacketBufferSizes[0]) ? kPacketBufferSizes[index] : 0;
}
