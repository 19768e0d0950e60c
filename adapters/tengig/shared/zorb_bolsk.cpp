// The bolsk generation: its EEPROM is a shadow RAM in front of flash, read
// and written through the EEPROM registers under its own SW/FW semaphore,
// with a checksum that leaves the firmware's sections out and a flash
// update that commits the shadow RAM; plus its reset, copper link, LEDs and
// thermal sensor.
#include "adapters/tengig/shared/zorb_bolsk.h"

#include "adapters/tengig/shared/zorb_phy.h"
#include "src/zylchecksum.h"

namespace {

// Ten polls 1 us apart, so a reset pass gets about 10 us to clear its bits.
constexpr uint32_t kResetPolls = 10;
// Spent in each reset pass when the board has no PHY, even if the bits have cleared.
constexpr uint32_t kNoPhyResetWaitMs = 1000;
// Follows each pass, a failed one too, before registers are used again.
constexpr uint32_t kResetSettleMs = 100;
constexpr uint32_t kRxPbSizeDefault = 0x60000;
// Address entries 0..127. The reset may set the last one aside for the SAN address.
constexpr uint32_t kRarEntries = 128;

// 20000 polls 5 us apart limit a flash wait to about 100 ms.
constexpr uint32_t kFlashPolls = 20000;
constexpr uint32_t kFlashPollUs = 5;
// Used in place of the 5 us step when there is no PHY. The number of polls stays the same, so the
// upper limit grows to 20000 * 150 ms, or 3000 s.
constexpr uint32_t kFlashPollNoPhyMs = 150;

// 2000 polls 50 us apart: each of the two stages of the register semaphore may take about 100 ms.
constexpr uint32_t kSemaphorePolls = 2000;
constexpr uint32_t kSemaphorePollUs = 50;
// 200 rounds with 5 ms pauses give the holder of a resource about one second, on top of the time
// spent getting the register semaphore.
constexpr uint32_t kSwfwRounds = 200;
constexpr uint32_t kSwfwRoundMs = 5;


// zorb_board.cpp has its own private copy of this test, so a change of the rule has to be made in
// both.
bool Absent(uint16_t word) { return word == 0 || word == ZORB_EEPROM_BLANK_WORD; }

// One reset pass: the reset bits read back set while it runs.
int32_t ResetPass(zorb_hw *hw) {
  // RST is added to the current value, which keeps the other control bits.
  ZORB_WRITE_REG(hw, ZORB_CTRL, ZORB_READ_REG(hw, ZORB_CTRL) | ZORB_CTRL_RST);
  ZORB_WRITE_FLUSH(hw);
  bool done = false;
  for (uint32_t i = 0; i < kResetPolls && !done; ++i) {
    ZylDelayMicroseconds(1);
    // Both the device and the link reset bit must read clear, although only RST is set here.
    done = (ZORB_READ_REG(hw, ZORB_CTRL) & (ZORB_CTRL_RST | ZORB_CTRL_LNK_RST)) == 0;
  }
  if (hw->mac.no_phy) ZylDelayMilliseconds(kNoPhyResetWaitMs);
  int32_t status = ZORB_SUCCESS;
  if (!done) {
    status = ZORB_ERR_RESET_FAILED;
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Reset polling failed to complete.\n", "zorb_reset_hw_Bolsk");
  }
  // The failure is kept in status and returned only after this delay, so the caller can go on
  // using registers in either case.
  ZylDelayMilliseconds(kResetSettleMs);
  return status;
}

// Word, attribute, by pointer, offset, size, mask.
constexpr zorb_protected_block kProtected[] = {
    {0x07, 0x008, true, 1, 1, 0x0100},  {0x08, 0x008, true, 1, 1, 0x0100},  {0x09, 0x001, true, 1, 3, 0xFFFF},
    {0x0A, 0x001, true, 1, 3, 0xFFFF},  {0x09, 0x200, true, 0, 0, 0xFFFF},  {0x0A, 0x200, true, 0, 0, 0xFFFF},
    {0x17, 0x080, true, 0, 0, 0xFFFF},  {0x28, 0x800, true, 0, 6, 0xFFFF},  {0x27, 0x400, true, 0, 8, 0xFFFF},
    {0x30, 0x040, false, 0, 7, 0xFFFF}, {0x37, 0x002, true, 0, 6, 0xFFFF},  {0x38, 0x020, false, 0, 1, 0x0003},
    {0x06, 0x100, true, 7, 1, 0x2000},  {0x00, 0x100, false, 0, 1, 0x0700}, {0x04, 0x010, false, 0, 1, 0xFFFF},
    {0x0F, 0x010, false, 0, 1, 0xFFFF}, {0x05, 0x010, false, 0, 1, 0xFFFF}, {0x06, 0x020, true, 0x11, 3, 0xFFFF},
};
// Computed from the table, so that a new row is counted without a second edit.
constexpr uint32_t kProtectedRows = sizeof(kProtected) / sizeof(kProtected[0]);

// Returns true when the caller must stop, with the reason in status. On false, status is left as
// it was. The mac type and port are tested first, so a wrong port reports ZORB_NOT_IMPLEMENTED
// whatever the enabled flag says.
bool ThermalRefused(zorb_hw *hw, int32_t *status) {
  if (hw->mac.type != zorb_mac_bolsk || (ZORB_READ_REG(hw, ZORB_STATUS) & ZORB_STATUS_LAN_ID_1) != 0) {
    *status = ZORB_NOT_IMPLEMENTED;
    return true;
  }
  // zorb_reset_hw_Bolsk sets this flag from the firmware status, so before the first reset the
  // sensor may still count as unsupported.
  if (!hw->mac.thermal_sensor_enabled) {
    *status = ZORB_ERR_FEATURE_NOT_SUPPORTED;
    return true;
  }
  return false;
}

// Goes through the installed operation so that a replacement serves both validation and update.
// The caller must hold the EEPROM semaphore, because the default reads words without taking it.
uint16_t CalcChecksum(zorb_hw *hw) {
  return hw->eeprom.ops.calc_checksum != nullptr ? hw->eeprom.ops.calc_checksum(hw)
                                                 : zorb_calc_eeprom_checksum_Bolsk(hw);
}

}  // namespace

// ------------------------------------------------------------ reset, start, link
int32_t zorb_reset_hw_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_hw_Bolsk");
  // Traffic is stopped and pending bus requests are flushed before the reset. If stopping fails,
  // no reset is tried.
  int32_t status = zorb_stop_adapter(hw);
  if (status != ZORB_SUCCESS) return status;
  zorb_flush_pcie_pending(hw);
  // A failed pass does not end the function. The addresses and counts below are set up anyway, and
  // the failure is returned at the end.
  status = ResetPass(hw);
  if ((hw->mac.flags & ZORB_FLAGS_DOUBLE_RESET_REQUIRED) != 0) {
    // Cleared before the second pass, so one request causes just one extra reset.
    hw->mac.flags &= (uint8_t)~ZORB_FLAGS_DOUBLE_RESET_REQUIRED;
    // A first pass that did not complete still fails the reset.
    if (ResetPass(hw) != ZORB_SUCCESS) status = ZORB_ERR_RESET_FAILED;
  }
  ZORB_WRITE_REG(hw, ZORB_RXPBSIZE(0), kRxPbSizeDefault);
  (void)zorb_get_mac_addr(hw, hw->mac.perm_addr);
  // Set afresh on each reset, because the SAN step below may have lowered it to 127 the last time.
  hw->mac.num_rar_entries = kRarEntries;
  (void)zorb_init_rx_addrs(hw);
  (void)zorb_get_san_mac_addr(hw, hw->mac.san_addr);
  // A valid SAN address takes the last entry, index 127. The entry is written while the count is
  // still 128. Then the count drops to 127, which leaves 0..126 for other addresses.
  if (zorb_validate_mac_addr(hw->mac.san_addr) == ZORB_SUCCESS) {
    hw->mac.san_mac_rar_index = (uint8_t)(hw->mac.num_rar_entries - 1);
    (void)zorb_set_rar(hw, hw->mac.san_mac_rar_index, hw->mac.san_addr, 0, ZORB_RAH_AV);
    hw->mac.num_rar_entries--;
  }
  (void)zorb_get_wwn_prefix(hw, &hw->mac.wwnn_prefix, &hw->mac.wwpn_prefix);
  // The flag is only raised here. A later reset that finds the bit clear does not lower it.
  if ((ZORB_READ_REG(hw, ZORB_FWSM) & ZORB_FWSM_TS_ENABLED) != 0) hw->mac.thermal_sensor_enabled = true;
  return status;
}

int32_t zorb_start_hw_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_start_hw_Bolsk");
  int32_t status = zorb_start_hw_generic(hw);
  // The queue defaults are applied only on top of a successful generic start.
  if (status == ZORB_SUCCESS) status = zorb_start_hw_queue_defaults(hw);
  return status;
}

int32_t zorb_get_link_capabilities_Bolsk(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg) {
  ZORB_ENTER("zorb_get_link_capabilities_Bolsk");
  // Without a PHY there is nothing to ask, so a fixed 1 Gb link without negotiation is reported.
  if (hw->mac.no_phy) {
    *speed = ZORB_LINK_SPEED_1GB_FULL;
    *autoneg = false;
    return ZORB_SUCCESS;
  }
  (void)zorb_get_copper_link_capabilities_generic(hw, speed, autoneg);
  // The result of the PHY query is dropped, so this function reports success even if that query
  // failed.
  return ZORB_SUCCESS;
}

// A constant answer that needs no register access and also holds for boards without a PHY.
uint32_t zorb_get_media_type_Bolsk(zorb_hw *) {
  ZORB_ENTER("zorb_get_media_type_Bolsk");
  return zorb_media_type_copper;
}

int32_t zorb_setup_mac_link_Bolsk(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_ENTER("zorb_setup_mac_link_Bolsk");
  return zorb_setup_phy_link_speed(hw, speed, wait);
}

uint32_t zorb_get_supported_physical_layer_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_supported_physical_layer_Bolsk");
  // Stays zero if the PHY read fails, which then yields no layers instead of an error.
  uint16_t ext = 0;
  (void)zorb_read_phy_reg(hw, ZORB_MDIO_PHY_EXT_ABILITY, ZORB_MDIO_PMA_PMD_DEV_TYPE, &ext);
  uint32_t layers = 0;
  // Each ability bit is translated on its own: 0x00A4 has bits 2, 5 and 7 set and reports all
  // three layers.
  if ((ext & (1u << 2)) != 0) layers |= ZORB_PHYSICAL_LAYER_10GBASE_T;
  if ((ext & (1u << 5)) != 0) layers |= ZORB_PHYSICAL_LAYER_1000BASE_T;
  if ((ext & (1u << 7)) != 0) layers |= ZORB_PHYSICAL_LAYER_100BASE_TX;
  return layers;
}

// ------------------------------------------------------------ EEPROM
int32_t zorb_init_eeprom_params_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_eeprom_params_Bolsk");
  // A second call does nothing, so the checksum code can call this each time it runs.
  if (hw->eeprom.type != zorb_eeprom_uninitialized) return ZORB_SUCCESS;
  hw->eeprom.semaphore_delay = 10;
  hw->eeprom.type = zorb_flash;
  const uint32_t code = (ZORB_READ_REG(hw, ZORB_EEC) & ZORB_EEC_SIZE_MASK) >> ZORB_EEC_SIZE_SHIFT;
  // The size code is an exponent: code 8 gives 1 << 14, or 16384 words. Codes up to 9 fit the
  // 16-bit field.
  hw->eeprom.word_size = (uint16_t)(1u << (code + 6));
  ZORB_NOTE("Eeprom params: type = %d, size = %d\n", (int)hw->eeprom.type, (int)hw->eeprom.word_size);
  return ZORB_SUCCESS;
}

// Takes the EEPROM semaphore for one word. Code that already holds it must call
// zorb_read_eerd_single instead, because a second acquire would wait for the caller's own bit.
int32_t zorb_read_eerd_Bolsk(zorb_hw *hw, uint16_t offset, uint16_t *data) {
  ZORB_ENTER("zorb_read_eerd_Bolsk");
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = zorb_read_eerd_single(hw, offset, data);
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  return status;
}

// One semaphore hold covers the whole range, so other semaphore users cannot change words between
// the reads.
int32_t zorb_read_eerd_buffer_Bolsk(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_read_eerd_buffer_Bolsk");
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = zorb_read_eerd_buffer_generic(hw, offset, words, data);
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  return status;
}

// Changes the shadow RAM only. The word reaches flash when zorb_update_eeprom_checksum_Bolsk
// commits it.
int32_t zorb_write_eewr_Bolsk(zorb_hw *hw, uint16_t offset, uint16_t data) {
  ZORB_ENTER("zorb_write_eewr_Bolsk");
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = zorb_write_eewr_single(hw, offset, data);
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  return status;
}

// Like the single write, but with one hold for the range. A commit is still needed afterwards.
int32_t zorb_write_eewr_buffer_Bolsk(zorb_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  ZORB_ENTER("zorb_write_eewr_buffer_Bolsk");
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = zorb_write_eewr_buffer_generic(hw, offset, words, data);
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  return status;
}

// The firmware's own sections, behind pointers 4 and 5, are not covered.
uint16_t zorb_calc_eeprom_checksum_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_calc_eeprom_checksum_Bolsk");
  (void)zorb_init_eeprom_params(hw);
  // Every section is checked against this size, so the parameters must have been initialised by
  // the call above.
  const uint32_t words = hw->eeprom.word_size;
  // Reads without the semaphore, since validation and update hold it while they call this
  // function.
  auto read = [hw](uint32_t index, uint16_t *word) { return zorb_read_eerd_single(hw, (uint16_t)index, word); };
  uint16_t sum = 0;
  // The sum stops short of the checksum word, which cannot be part of its own input.
  if (ZylSumWords(read, 0, ZORB_EEPROM_CHECKSUM, &sum) != ZORB_SUCCESS) ZORB_NOTE("EEPROM read failed\n");
  for (uint16_t p = ZORB_EEPROM_PTR_FIRST; p <= ZORB_EEPROM_PTR_LAST; ++p) {
    if (p == ZORB_EEPROM_MODULE4_PTR || p == ZORB_EEPROM_OPTION_ROM_PTR) continue;
    uint16_t pointer = 0, length = 0;
    // The return type has no room for an error. A failed read is logged, ends the walk over the
    // sections, and leaves the result based on what was summed so far.
    if (zorb_read_eerd_single(hw, p, &pointer) != ZORB_SUCCESS) {
      ZORB_NOTE("EEPROM read failed\n");
      break;
    }
    // An unset pointer, or one outside the EEPROM, counts as a section that does not exist.
    if (Absent(pointer) || pointer >= words) continue;
    if (zorb_read_eerd_single(hw, pointer, &length) != ZORB_SUCCESS) {
      ZORB_NOTE("EEPROM read failed\n");
      break;
    }
    // The section must end inside the EEPROM. With 16384 words, pointer 16000 and length 500 add
    // up to 16500, and the section is left out.
    if (Absent(length) || (uint32_t)pointer + length >= words) continue;
    if (ZylSumWords(read, pointer + 1u, length, &sum) != ZORB_SUCCESS) ZORB_NOTE("EEPROM read failed\n");
  }
  // Chosen so that the summed words and the checksum together give ZORB_EEPROM_SUM in 16 bits. The
  // subtraction may wrap, and the cast keeps the low half.
  return (uint16_t)(ZORB_EEPROM_SUM - sum);
}

int32_t zorb_validate_eeprom_checksum_Bolsk(zorb_hw *hw, uint16_t *checksum) {
  ZORB_ENTER("zorb_validate_eeprom_checksum_Bolsk");
  uint16_t word = 0;
  // A trial read that ends the call early if the EEPROM does not answer, since the checksum
  // function cannot report that. It must come before the acquire below, because the installed read
  // takes the same semaphore.
  int32_t status = zorb_read_eeprom(hw, 0, &word);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("EEPROM read failed\n");
    return status;
  }
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  const uint16_t computed = CalcChecksum(hw);
  uint16_t stored = 0;
  status = zorb_read_eerd_single(hw, ZORB_EEPROM_CHECKSUM, &stored);
  // A failed read of the stored word keeps its own status and is not reported as a mismatch.
  if (status == ZORB_SUCCESS && stored != computed) {
    ZORB_NOTE("Invalid EEPROM checksum");
    status = ZORB_ERR_EEPROM_CHECKSUM;
  }
  // The computed value is handed out on a mismatch too, so the caller can compare or log it. The
  // earlier error returns leave checksum untouched.
  if (checksum != nullptr) *checksum = computed;
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  return status;
}

// Call this after changing EEPROM words: it stores a matching checksum and then commits the shadow
// RAM to flash.
int32_t zorb_update_eeprom_checksum_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_update_eeprom_checksum_Bolsk");
  uint16_t word = 0;
  // The same trial read as in validation, also placed before the acquire because it takes the
  // semaphore itself.
  int32_t status = zorb_read_eeprom(hw, 0, &word);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("EEPROM read failed\n");
    return status;
  }
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_EEP_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  // Computing, writing and committing happen under one hold, so no other semaphore user can alter
  // a word after it was summed.
  status = zorb_write_eewr_single(hw, ZORB_EEPROM_CHECKSUM, CalcChecksum(hw));
  // If the checksum could not be written, flash keeps its old content.
  if (status == ZORB_SUCCESS) status = zorb_update_flash_Bolsk(hw);
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_EEP_SM);
  return status;
}

int32_t zorb_poll_flash_update_done_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_poll_flash_update_done_Bolsk");
  for (uint32_t i = 0; i < kFlashPolls; ++i) {
    // Tested before the first delay, so an idle flash costs one register read.
    if ((ZORB_READ_REG(hw, ZORB_EEC) & ZORB_EEC_FLUDONE) != 0) return ZORB_SUCCESS;
    if (hw->mac.no_phy)
      ZylDelayMilliseconds(kFlashPollNoPhyMs);
    else
      ZylDelayMicroseconds(kFlashPollUs);
  }
  ZORB_NOTE("Flash update status polling timed out");
  return ZORB_ERR_EEPROM;
}

namespace {
// Sets the request bit while keeping the rest of EEC, then waits for completion. The trace lines
// carry the name of the public function that calls it.
int32_t RequestFlashUpdate(zorb_hw *hw) {
  ZORB_WRITE_REG(hw, ZORB_EEC, ZORB_READ_REG(hw, ZORB_EEC) | ZORB_EEC_FLUP);
  int32_t status = zorb_poll_flash_update_done_Bolsk(hw);
  if (status == ZORB_SUCCESS)
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Flash update complete\n", "zorb_update_flash_Bolsk");
  else
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Flash update time out\n", "zorb_update_flash_Bolsk");
  return status;
}
}  // namespace

// Expects the EEPROM semaphore to be held by the caller and does not take it itself.
int32_t zorb_update_flash_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_update_flash_Bolsk");
  // An update still in progress has to finish first. Otherwise its done bit could not be told from
  // the one for the new request.
  if (zorb_poll_flash_update_done_Bolsk(hw) != ZORB_SUCCESS) {
    ZORB_NOTE("Flash update time out\n");
    return ZORB_ERR_EEPROM;
  }
  int32_t status = RequestFlashUpdate(hw);
  // The first silicon revision copies the second sector only on a second request.
  if (hw->mac.type == zorb_mac_bolsk && hw->revision_id == 0 && (ZORB_READ_REG(hw, ZORB_EEC) & ZORB_EEC_SEC1VAL) != 0)
    status = RequestFlashUpdate(hw);
  return status;
}

// ------------------------------------------------------------ semaphores
int32_t zorb_get_swfw_sync_semaphore(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_swfw_sync_semaphore");
  // skip_semaphores leaves out the SMBI stage only. REGSMP is still required.
  if (!hw->mac.skip_semaphores) {
    bool taken = false;
    for (uint32_t i = 0; i < kSemaphorePolls && !taken; ++i) {
      // Nothing here writes the bit: the read that finds it clear is itself the grant. An extra
      // read of this register elsewhere could therefore take the semaphore unnoticed.
      taken = (ZORB_READ_REG(hw, ZORB_SWSM) & ZORB_SWSM_SMBI) == 0;
      if (!taken) ZylDelayMicroseconds(kSemaphorePollUs);
    }
    if (!taken) {
      ZORB_NOTE("Software semaphore SMBI between device drivers not granted.\n");
      return ZORB_ERR_EEPROM;
    }
  }
  for (uint32_t i = 0; i < kSemaphorePolls; ++i) {
    if ((ZORB_READ_REG(hw, ZORB_SW_FW_SYNC) & ZORB_SWFW_REGSMP) == 0) return ZORB_SUCCESS;
    ZylDelayMicroseconds(kSemaphorePollUs);
  }
  ZORB_NOTE("REGSMP Software NVM semaphore not granted.\n");
  // SMBI was granted in the first stage and would stay taken if this path did not give it back.
  zorb_release_swfw_sync_semaphore(hw);
  return ZORB_ERR_EEPROM;
}

// Tests the same flag as the get function, so SMBI is cleared only if that stage was used. The
// other bits of SW_FW_SYNC, which belong to resource owners, are written back unchanged.
void zorb_release_swfw_sync_semaphore(zorb_hw *hw) {
  ZORB_ENTER("zorb_release_swfw_sync_semaphore");
  if (!hw->mac.skip_semaphores) ZORB_WRITE_REG(hw, ZORB_SWSM, ZORB_READ_REG(hw, ZORB_SWSM) & ~ZORB_SWSM_SMBI);
  ZORB_WRITE_REG(hw, ZORB_SW_FW_SYNC, ZORB_READ_REG(hw, ZORB_SW_FW_SYNC) & ~ZORB_SWFW_REGSMP);
  ZORB_WRITE_FLUSH(hw);
}

// Claims the resource in mask by setting its software bit in SW_FW_SYNC. The register semaphore is
// held only around each look at the register, while the resource bit stays set until
// zorb_release_swfw_sync_Bolsk.
int32_t zorb_acquire_swfw_sync_Bolsk(zorb_hw *hw, uint16_t mask) {
  ZORB_ENTER("zorb_acquire_swfw_sync_Bolsk");
  const uint32_t sw = mask;
  // The firmware marks its ownership with the same bit moved up by ZORB_SWFW_FW_SHIFT. The
  // management semaphore is used between software only and has no such partner.
  const uint32_t fw = mask == ZORB_GSSR_SW_MNG_SM ? 0 : (uint32_t)mask << ZORB_SWFW_FW_SHIFT;
  // The EEPROM can also be held by the hardware, which has a bit of its own.
  const uint32_t hwbit = mask == ZORB_GSSR_EEP_SM ? ZORB_SWFW_HW_EEPROM : 0;
  for (uint32_t round = 0; round < kSwfwRounds; ++round) {
    if (zorb_get_swfw_sync_semaphore(hw) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
    const uint32_t sync = ZORB_READ_REG(hw, ZORB_SW_FW_SYNC);
    // All possible owners must be absent. The test and the write below share one hold, so two
    // drivers cannot both find the resource free.
    if ((sync & (sw | fw | hwbit)) == 0) {
      ZORB_WRITE_REG(hw, ZORB_SW_FW_SYNC, sync | sw);
      zorb_release_swfw_sync_semaphore(hw);
      return ZORB_SUCCESS;
    }
    // Has to be given back before the pause: the current owner needs the register semaphore to
    // clear its resource bit.
    zorb_release_swfw_sync_semaphore(hw);
    ZylDelayMilliseconds(kSwfwRoundMs);
  }
  // No firmware or hardware can hold this one, so there is nobody to take it over from and the
  // call just fails.
  if (mask == ZORB_GSSR_SW_MNG_SM) {
    ZORB_NOTE("Failed to get SW only semaphore");
    return ZORB_ERR_SWFW_SYNC;
  }
  // The rounds are used up. This read only decides which of the cases below applies, and it is
  // made without the register semaphore.
  const uint32_t sync = ZORB_READ_REG(hw, ZORB_SW_FW_SYNC);
  if ((sync & (fw | hwbit)) != 0) {
    // The firmware or the hardware kept it too long: take it over.
    if (zorb_get_swfw_sync_semaphore(hw) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
    // Read again under the register semaphore: the value above may be stale.
    ZORB_WRITE_REG(hw, ZORB_SW_FW_SYNC, ZORB_READ_REG(hw, ZORB_SW_FW_SYNC) | sw);
    zorb_release_swfw_sync_semaphore(hw);
    ZylDelayMilliseconds(kSwfwRoundMs);
    return ZORB_SUCCESS;
  }
  // Another driver's bit is still set after all the rounds. It is treated as left behind and
  // cleared, but this call still fails: the caller owns nothing and has to call again.
  if ((sync & sw) != 0) {
    zorb_release_swfw_sync_Bolsk(hw, ZORB_SWFW_SW_MASK);
    return ZORB_ERR_SWFW_SYNC;
  }
  // Free again after all: take it rather than report a success without it.
  if (zorb_get_swfw_sync_semaphore(hw) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  ZORB_WRITE_REG(hw, ZORB_SW_FW_SYNC, ZORB_READ_REG(hw, ZORB_SW_FW_SYNC) | sw);
  zorb_release_swfw_sync_semaphore(hw);
  return ZORB_SUCCESS;
}

// Takes the register semaphore itself, so it must not be called while that is held. Only the bits
// in mask are cleared.
void zorb_release_swfw_sync_Bolsk(zorb_hw *hw, uint16_t mask) {
  ZORB_ENTER("zorb_release_swfw_sync_Bolsk");
  (void)zorb_get_swfw_sync_semaphore(hw);
  ZORB_WRITE_REG(hw, ZORB_SW_FW_SYNC, ZORB_READ_REG(hw, ZORB_SW_FW_SYNC) & ~(uint32_t)mask);
  zorb_release_swfw_sync_semaphore(hw);
}

// ------------------------------------------------------------ LEDs, protected blocks, thermal
int32_t zorb_blink_led_start_Bolsk(zorb_hw *hw, uint32_t index) {
  ZORB_ENTER("zorb_blink_led_start_Bolsk");
  zorb_link_speed speed = 0;
  bool up = false;
  (void)zorb_check_link(hw, &speed, &up, false);
  // Without link the LED only blinks while the link is forced up.
  if (!up) ZORB_WRITE_REG(hw, ZORB_MACC, ZORB_READ_REG(hw, ZORB_MACC) | (ZORB_MACC_FLU | ZORB_MACC_FSV_MASK));
  // One byte of LEDCTL for each LED: index 3 gives shift 24. The mask keeps larger indexes inside
  // the register.
  const uint32_t shift = 8 * (index & 3);
  uint32_t led = ZORB_READ_REG(hw, ZORB_LEDCTL);
  // Other LEDs keep their bytes. This LED's old mode is removed so that it does not mix with the
  // blink bit.
  led &= ~(ZORB_LEDCTL_MODE_MASK << shift);
  led |= ZORB_LEDCTL_BLINK << shift;
  ZORB_WRITE_REG(hw, ZORB_LEDCTL, led);
  ZORB_WRITE_FLUSH(hw);
  return ZORB_SUCCESS;
}

int32_t zorb_blink_led_stop_Bolsk(zorb_hw *hw, uint32_t index) {
  ZORB_ENTER("zorb_blink_led_stop_Bolsk");
  const uint32_t shift = 8 * (index & 3);
  uint32_t led = ZORB_READ_REG(hw, ZORB_LEDCTL);
  // Mode and blink are separate fields, and both must go before the link and activity mode is set.
  led &= ~((ZORB_LEDCTL_MODE_MASK | ZORB_LEDCTL_BLINK) << shift);
  led |= ZORB_LEDCTL_MODE_LINK_ACTIVE << shift;
  ZORB_WRITE_REG(hw, ZORB_LEDCTL, led);
  // Drops the forced link even if the start call found the link up and never forced it.
  ZORB_WRITE_REG(hw, ZORB_MACC, ZORB_READ_REG(hw, ZORB_MACC) & ~(ZORB_MACC_FLU | ZORB_MACC_FSV_MASK));
  ZORB_WRITE_FLUSH(hw);
  return ZORB_SUCCESS;
}

int32_t zorb_get_protected_blocks_Bolsk(zorb_hw *hw, zorb_protected_block *blocks, uint16_t *count,
                                        uint32_t selector, uint16_t *image, uint32_t size) {
  ZORB_ENTER("zorb_get_protected_blocks_Bolsk");
  if (count == nullptr) return ZORB_ERR_INVALID_ARGUMENT;
  // The shared helper does the work. This function only supplies the table of this generation.
  return zorb_get_protected_blocks_from_table(hw, kProtected, kProtectedRows, blocks, count, selector, image, size);
}

int32_t zorb_init_thermal_sensor_thresh_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_thermal_sensor_thresh_Bolsk");
  int32_t status = ZORB_SUCCESS;
  // Comes before the clearing, so a refused call leaves the recorded sensor values as they were.
  if (ThermalRefused(hw, &status)) return status;
  for (zorb_thermal_sensor &s : hw->mac.thermal_sensors) s = {};
  uint16_t caution = 0, max = 0;
  status = zorb_read_phy_reg(hw, ZORB_MDIO_BOLSK_THERMAL_CAUTION, ZORB_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &caution);
  if (status != ZORB_SUCCESS) return status;
  status = zorb_read_phy_reg(hw, ZORB_MDIO_BOLSK_THERMAL_MAX, ZORB_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &max);
  if (status != ZORB_SUCCESS) return status;
  // Set only after both reads succeeded, so a failure leaves the slots zeroed. The nonzero
  // location marks slot 0, the only one this generation fills.
  hw->mac.thermal_sensors[0].location = 1;
  // The threshold is in the high byte: 0x6900 gives 0x69, or 105.
  hw->mac.thermal_sensors[0].caution_thresh = (uint8_t)(caution >> 8);
  hw->mac.thermal_sensors[0].max_op_thresh = (uint8_t)(max >> 8);
  return ZORB_SUCCESS;
}

int32_t zorb_get_thermal_sensor_data_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_thermal_sensor_data_Bolsk");
  int32_t status = ZORB_SUCCESS;
  if (ThermalRefused(hw, &status)) return status;
  uint16_t data = 0;
  status = zorb_read_phy_reg(hw, ZORB_MDIO_BOLSK_THERMAL_DATA, ZORB_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &data);
  if (status != ZORB_SUCCESS) return status;
  // Same layout as the thresholds. On a failed read the previous temperature stays.
  hw->mac.thermal_sensors[0].temp = (uint8_t)(data >> 8);
  return ZORB_SUCCESS;
}

// Connects this generation's functions to the operation tables through which the shared code calls
// them. Entries not assigned here keep what they had.
void zorb_install_ops_Bolsk(zorb_hw *hw) {
  zorb_mac_ops *mac = &hw->mac.ops;
  mac->reset_hw = zorb_reset_hw_Bolsk;
  mac->start_hw = zorb_start_hw_Bolsk;
  mac->get_media_type = zorb_get_media_type_Bolsk;
  mac->get_supported_physical_layer = zorb_get_supported_physical_layer_Bolsk;
  mac->acquire_swfw_sync = zorb_acquire_swfw_sync_Bolsk;
  mac->release_swfw_sync = zorb_release_swfw_sync_Bolsk;
  // no_phy is read once, now, so it must be settled before this call. Without a PHY there is no
  // link speed to set up, and the entry is null.
  mac->setup_link = hw->mac.no_phy ? nullptr : zorb_setup_mac_link_Bolsk;
  mac->get_link_capabilities = zorb_get_link_capabilities_Bolsk;
  mac->blink_led_start = zorb_blink_led_start_Bolsk;
  mac->blink_led_stop = zorb_blink_led_stop_Bolsk;
  mac->get_thermal_sensor_data = zorb_get_thermal_sensor_data_Bolsk;
  mac->init_thermal_sensor_thresh = zorb_init_thermal_sensor_thresh_Bolsk;
  zorb_eeprom_ops *eeprom = &hw->eeprom.ops;
  eeprom->init_params = zorb_init_eeprom_params_Bolsk;
  eeprom->read = zorb_read_eerd_Bolsk;
  eeprom->read_buffer = zorb_read_eerd_buffer_Bolsk;
  eeprom->write = zorb_write_eewr_Bolsk;
  eeprom->write_buffer = zorb_write_eewr_buffer_Bolsk;
  eeprom->validate_checksum = zorb_validate_eeprom_checksum_Bolsk;
  eeprom->update_checksum = zorb_update_eeprom_checksum_Bolsk;
  // CalcChecksum looks here, so replacing this entry changes both validation and update.
  eeprom->calc_checksum = zorb_calc_eeprom_checksum_Bolsk;
  eeprom->get_protected_blocks = zorb_get_protected_blocks_Bolsk;
}
