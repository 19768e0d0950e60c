// The cundo generation's own operations: DMA coalescing, the flash-type
// EEPROM parameters, word writes through the flash software interface, and
// the checksum update that commits the shadow RAM to flash.
#include "adapters/tengig/shared/zorb_bolsk.h"

namespace {

// Shifting by 5 divides by 32, so 1000 us becomes 31 units and the remainder is dropped.
constexpr uint32_t kDmacrWatchdogShift = 5;  // the timer counts 32 us units
constexpr uint32_t kTrafficClasses = 8;
// The headrooms are in the units a packet buffer size has once ZORB_PBSIZE_SHIFT is taken off;
// they can be compared with that shifted size only.
constexpr uint32_t kHeadroom100M = 1;
constexpr uint32_t kHeadroom1G = 9;
constexpr uint32_t kHeadroom10G = 81;

constexpr uint32_t kFlswMaxLength = 4095;
// With a pause of one microsecond per poll, the wait gives up after no less than 100 seconds.
constexpr uint64_t kFlswPolls = 100000000;

// A speed other than 100M or 1G, an unknown one included, gets the largest headroom and so the
// lowest threshold.
uint32_t Headroom(zorb_hw *hw) {
  switch (hw->mac.dmac.link_speed) {
    case ZORB_LINK_SPEED_100_FULL:
      return kHeadroom100M;
    case ZORB_LINK_SPEED_1GB_FULL:
      return kHeadroom1G;
    default:
      return kHeadroom10G;
  }
}

uint16_t CalcChecksum(zorb_hw *hw) {
  return hw->eeprom.ops.calc_checksum != nullptr ? hw->eeprom.ops.calc_checksum(hw)
                                                 : zorb_calc_eeprom_checksum_Bolsk(hw);
}

}  // namespace

// Coalescing goes off first, the thresholds and control bits change while it is off, and one last
// write turns it on again. A zero watchdog timer is the way to leave it off: the function then
// returns before touching the thresholds.
int32_t zorb_dmac_config_Cundo(zorb_hw *hw) {
  ZORB_ENTER("zorb_dmac_config_Cundo");
  ZORB_WRITE_REG(hw, ZORB_DMACR, ZORB_READ_REG(hw, ZORB_DMACR) & ~ZORB_DMACR_EN);
  if (hw->mac.dmac.watchdog_timer == 0) return ZORB_SUCCESS;
  (void)zorb_dmac_config_tcs_Cundo(hw);
  ZORB_WRITE_REG(hw, ZORB_DMACCTL, ZORB_READ_REG(hw, ZORB_DMACCTL) & ~ZORB_DMACCTL_CLEAR_MASK);
  // Bits outside the keep mask are dropped here, so an old timer or priority class cannot mix with
  // the values ORed in below.
  uint32_t reg = ZORB_READ_REG(hw, ZORB_DMACR) & ZORB_DMACR_KEEP_MASK;
  reg |= ((uint32_t)hw->mac.dmac.watchdog_timer >> kDmacrWatchdogShift) & ZORB_DMACR_WATCHDOG_MASK;
  // The field holds classes 0-7; a class past it sets no bit.
  if (hw->mac.dmac.fcoe_en && hw->mac.dmac.fcoe_tc < kTrafficClasses)
    reg |= (1u << hw->mac.dmac.fcoe_tc) << ZORB_DMACR_HIGH_PRI_SHIFT;
  reg |= ZORB_DMACR_LX_COAL | ZORB_DMACR_EN;
  ZORB_WRITE_REG(hw, ZORB_DMACR, reg);
  return ZORB_SUCCESS;
}

// Each class's threshold is its receive packet buffer size less the headroom for the link speed,
// so it must be worked out again when the speed, the buffer sizes or num_tcs change.
int32_t zorb_dmac_config_tcs_Cundo(zorb_hw *hw) {
  ZORB_ENTER("zorb_dmac_config_tcs_Cundo");
  const uint32_t headroom = Headroom(hw);
  // The loop covers all eight classes rather than num_tcs, so that a class no longer in use has
  // its old threshold cleared.
  for (uint32_t n = 0; n < kTrafficClasses; ++n) {
    uint32_t reg = ZORB_READ_REG(hw, ZORB_DMCTH(n)) & ~ZORB_DMCTH_MASK;
    const uint32_t size = (ZORB_READ_REG(hw, ZORB_RXPBSIZE(n)) & ZORB_PBSIZE_MASK) >> ZORB_PBSIZE_SHIFT;
    // A size of 160 at 10G gives 160 - 81 = 79. The comparison keeps the unsigned subtraction from
    // wrapping when the buffer is no larger than the headroom; the threshold is then 0.
    if (n < hw->mac.dmac.num_tcs && size > headroom) reg |= (size - headroom) & ZORB_DMCTH_MASK;
    ZORB_WRITE_REG(hw, ZORB_DMCTH(n), reg);
  }
  return ZORB_SUCCESS;
}

// Meant for a device whose coalescing is already configured: the timer and priority bits stay as
// they are, and the enable bit is set whatever watchdog_timer holds.
int32_t zorb_dmac_update_tcs_Cundo(zorb_hw *hw) {
  ZORB_ENTER("zorb_dmac_update_tcs_Cundo");
  ZORB_WRITE_REG(hw, ZORB_DMACR, ZORB_READ_REG(hw, ZORB_DMACR) & ~ZORB_DMACR_EN);
  (void)zorb_dmac_config_tcs_Cundo(hw);
  ZORB_WRITE_REG(hw, ZORB_DMACR, ZORB_READ_REG(hw, ZORB_DMACR) | ZORB_DMACR_EN);
  return ZORB_SUCCESS;
}

// The type doubles as the done flag, so only the first call reads the registers and changes the
// operations.
int32_t zorb_init_eeprom_params_Cundo(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_eeprom_params_Cundo");
  if (hw->eeprom.type != zorb_eeprom_uninitialized) return ZORB_SUCCESS;
  hw->eeprom.semaphore_delay = 10;
  hw->eeprom.type = zorb_flash;
  const uint32_t code = (ZORB_READ_REG(hw, ZORB_EEC) & ZORB_EEC_SIZE_MASK) >> ZORB_EEC_SIZE_SHIFT;
  // The size code is a power of two above 64 words: code 8 gives 1 << 14, or 16384 words.
  hw->eeprom.word_size = (uint16_t)(1u << (code + 6));
  // Writes move to the flash software interface only if the device reports it; otherwise the table
  // keeps the write operations it already had.
  if ((ZORB_READ_REG(hw, ZORB_FLA) & ZORB_FLA_FLSW) != 0) {
    hw->eeprom.ops.write = zorb_write_flsw_Cundo;
    hw->eeprom.ops.write_buffer = zorb_write_flsw_buffer_Cundo;
    hw->eeprom.ops.update_checksum = zorb_update_eeprom_checksum_Cundo;
  }
  ZORB_NOTE("Eeprom params: type = %d, size = %d\n", (int)hw->eeprom.type, (int)hw->eeprom.word_size);
  return ZORB_SUCCESS;
}

int32_t zorb_flsw_issue_command(zorb_hw *hw, uint32_t command, uint32_t address) {
  ZORB_ENTER("zorb_flsw_issue_command");
  // Command and address are ORed into one register, so a stray bit in either would change the
  // other's field.
  if ((address & ~ZORB_FLSWCTL_ADDR_MASK) != 0 || (command & ~ZORB_FLSWCTL_CMD_MASK) != 0) return ZORB_ERR_PARAM;
  ZORB_WRITE_REG(hw, ZORB_FLSWCTL, command | address);
  // The register is read back because the hardware reports there whether it took the command; a
  // clear valid bit is returned as a protected region.
  return (ZORB_READ_REG(hw, ZORB_FLSWCTL) & ZORB_FLSWCTL_CMDV) != 0 ? ZORB_SUCCESS : ZORB_ERR_EEPROM_PROTECTED_REGION;
}

int32_t zorb_flsw_set_length(zorb_hw *hw, uint32_t length) {
  ZORB_ENTER("zorb_flsw_set_length");
  if (length > kFlswMaxLength) return ZORB_ERR_PARAM;
  ZORB_WRITE_REG(hw, ZORB_FLSWCNT, length);
  return ZORB_SUCCESS;
}

int32_t zorb_flsw_poll_done(zorb_hw *hw) {
  ZORB_ENTER("zorb_flsw_poll_done");
  for (uint64_t i = 0; i < kFlswPolls; ++i) {
    if ((ZORB_READ_REG(hw, ZORB_FLSWCTL) & ZORB_FLSWCTL_DONE) != 0) return ZORB_SUCCESS;
    ZylDelayMicroseconds(1);
  }
  return ZORB_ERR_EEPROM;
}

// Each word is a transfer of its own: length, command, wait, data, wait. The semaphore is not
// taken here, so the caller must hold it. The first failure ends the run, and words already sent
// stay written.
int32_t zorb_write_eeprom_buffer_flsw_generic(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_write_eeprom_buffer_flsw_generic");
  (void)zorb_init_eeprom_params(hw);
  if (words == 0) return ZORB_ERR_INVALID_ARGUMENT;
  if ((uint32_t)offset + words > hw->eeprom.word_size) return ZORB_ERR_EEPROM;
  int32_t status = ZORB_SUCCESS;
  for (uint32_t i = 0; i < words && status == ZORB_SUCCESS; ++i) {
    status = zorb_flsw_set_length(hw, sizeof(uint16_t));
    // The interface addresses bytes: word 0x3F goes to byte address 0x7E.
    if (status == ZORB_SUCCESS) status = zorb_flsw_issue_command(hw, ZORB_FLSWCTL_CMD_WRITE, (offset + i) * 2);
    if (status == ZORB_SUCCESS) status = zorb_flsw_poll_done(hw);
    if (status == ZORB_SUCCESS) {
      ZORB_WRITE_REG(hw, ZORB_FLSWDATA, data[i]);
      status = zorb_flsw_poll_done(hw);
    }
  }
  return status;
}

// Takes no semaphore, which lets the checksum update call it while holding one.
int32_t zorb_write_flsw_word(zorb_hw *hw, uint16_t offset, uint16_t data) {
  ZORB_ENTER("zorb_write_flsw_word");
  return zorb_write_eeprom_buffer_flsw_generic(hw, offset, 1, &data);
}

int32_t zorb_write_flsw_Cundo(zorb_hw *hw, uint16_t offset, uint16_t data) {
  ZORB_ENTER("zorb_write_flsw_Cundo");
  return zorb_write_flsw_buffer_Cundo(hw, offset, 1, &data);
}

// Adds the semaphore around the generic write and gives it back on success and failure alike.
int32_t zorb_write_flsw_buffer_Cundo(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_write_flsw_buffer_Cundo");
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = zorb_write_eeprom_buffer_flsw_generic(hw, offset, words, data);
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  return status;
}

int32_t zorb_update_eeprom_checksum_Cundo(zorb_hw *hw) {
  ZORB_ENTER("zorb_update_eeprom_checksum_Cundo");
  uint16_t word = 0;
  if (zorb_read_eeprom(hw, 0, &word) != ZORB_SUCCESS) ZORB_NOTE("EEPROM read failed\n");
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  // The semaphore is already held, so the unlocked word writer is used. The commit to flash
  // follows only if the checksum word was written.
  int32_t status = zorb_write_flsw_word(hw, ZORB_EEPROM_CHECKSUM, CalcChecksum(hw));
  if (status == ZORB_SUCCESS) status = zorb_update_flash_Bolsk(hw);
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  return status;
}

// The flash write operations are not installed here, since they depend on a register that
// init_params reads later.
void zorb_install_ops_Cundo(zorb_hw *hw) {
  hw->mac.ops.dmac_config = zorb_dmac_config_Cundo;
  hw->mac.ops.dmac_update_tcs = zorb_dmac_update_tcs_Cundo;
  hw->mac.ops.dmac_config_tcs = zorb_dmac_config_tcs_Cundo;
  hw->eeprom.ops.init_params = zorb_init_eeprom_params_Cundo;
}
