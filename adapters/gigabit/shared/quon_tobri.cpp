// The client PCI Express generations (MAC types 13-17): PHY and NVM set-up,
// the hardware semaphore and the extended-configuration lock, low-power
// link-up, NVM writes with their in-place corrections and the flash
// commit, the LED default and the manageability check.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"

namespace {

// After this many SMBI timeouts quon_get_hw_semaphore_tobri polls only once. The running count
// lives in the family data and is zeroed by quon_init_mac_params_tobri.
constexpr uint32_t kSmbiStuckLimit = 3;
// With a 2 ms pause after each failed try, the SWFLAG request is given up after about 20 ms.
constexpr uint32_t kExtcnfTries = 10;
// One poll per millisecond, so a flash update gets about two seconds.
constexpr uint32_t kFlashUpdatePolls = 2000;
constexpr uint32_t kCfgDonePolls = 100;

constexpr uint32_t kWexloPhyIds[] = {kQuonPhyIdWexloGen2, kQuonPhyIdWexlo};

// These predicates split the five types into groups that do not overlap: a and b, c alone, d and
// e. Many else branches below rely on that, as they take whatever type is left.
bool IsVorda(const quon_hw *hw) { return hw->mac.type == quon_tobri_c; }
bool IsWexlo(const quon_hw *hw) { return hw->mac.type == quon_tobri_d || hw->mac.type == quon_tobri_e; }
bool IsEarly(const quon_hw *hw) { return hw->mac.type == quon_tobri_a || hw->mac.type == quon_tobri_b; }
// A range test, which holds only while quon_mac_type keeps quon_tobri_a to quon_tobri_e next to
// each other and in this order.
bool InFamily(const quon_hw *hw) { return hw->mac.type >= quon_tobri_a && hw->mac.type <= quon_tobri_e; }

// For the early types this cannot fail after quon_get_phy_id_tobri, which stores the very constant
// compared here; a mismatch can only come from types c to e.
bool PhyIdKnown(const quon_hw *hw) {
  if (IsEarly(hw)) return hw->phy.id == QUON_VREK2_PHY_ID;
  if (IsVorda(hw)) return hw->phy.id == kQuonPhyIdVorda;
  for (uint32_t id : kWexloPhyIds)
    if (hw->phy.id == id) return true;
  return false;
}

// Waits for the flash update bit to clear, 1 ms apart.
int32_t WaitFlashUpdate(quon_hw *hw) {
  for (uint32_t i = 0; i < kFlashUpdatePolls; ++i) {
    if ((quon_read_reg(hw, QUON_EECD) & QUON_EECD_FLUPD) == 0) return QUON_SUCCESS;
    ZylDelayMilliseconds(1);
  }
  // One more read after the last delay, so that a bit which cleared during that delay still counts
  // as success.
  return (quon_read_reg(hw, QUON_EECD) & QUON_EECD_FLUPD) == 0 ? QUON_SUCCESS : QUON_ERR_NVM;
}

}  // namespace

// Installs just the three init hooks, each of which fills its own table when called. The MAC hook
// has to run before the PHY hook, because the latter reads the media type and special_device_id
// that quon_init_mac_params_tobri sets.
void quon_init_function_pointers_tobri(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_tobri;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_tobri;
  hw->phy.ops.init_phy_params = quon_init_phy_params_tobri;
}

// ------------------------------------------------------------ PHY
int32_t quon_init_phy_params_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_info &phy = hw->phy;
  // Fibre and SerDes ports have no PHY to drive, so the ops stay untouched and the call still
  // succeeds. Code that uses the ops later must allow for null entries, as
  // quon_set_d0_lplu_state_tobri does.
  if (phy.media_type != quon_media_type_copper) {
    phy.type = kQuonPhyNone;
    return QUON_SUCCESS;
  }
  phy.addr = 1;
  phy.advertise_allowed = QUON_ALL_SPEED_DUPLEX;
  phy.reset_hold_us = 100;
  quon_phy_ops &ops = phy.ops;
  ops.check_reset_block = quon_check_reset_block_generic;
  ops.phy_hw_reset = quon_phy_hw_reset_generic;
  ops.power_up = quon_power_up_phy_copper;
  ops.power_down = quon_power_down_phy_copper_tobri;
  if (IsEarly(hw)) {
    phy.type = quon_phy_vrek_2;
    ops.acquire = quon_get_hw_semaphore_tobri;
    ops.release = quon_put_hw_semaphore_tobri;
    ops.read_reg = quon_read_phy_reg_vrek;
    ops.write_reg = quon_write_phy_reg_vrek;
    ops.get_cfg_done = quon_get_cfg_done_tobri;
    ops.get_phy_info = quon_get_phy_info_vrek;
    ops.check_polarity = quon_check_polarity_vrek;
    ops.force_speed_duplex = quon_phy_force_speed_duplex_vrek;
    ops.get_cable_length = quon_get_cable_length_vrek_2;
    ops.set_d0_lplu_state = quon_set_d0_lplu_state_tobri;
    ops.set_d3_lplu_state = quon_set_d3_lplu_state_generic;
  } else if (IsVorda(hw) || IsWexlo(hw)) {
    // Selects the register accessors: type c takes the m88 pair, types d and e only with
    // special_device_id set. An ordinary type d thus ends up as quon_phy_m88_gen2 with the ozm2
    // accessors, a special one as quon_phy_m88 with the m88 accessors.
    bool m88 = IsVorda(hw) || hw->mac.special_device_id;
    if (IsWexlo(hw)) ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex init, we ignore");
    phy.type = IsWexlo(hw) && !hw->mac.special_device_id ? quon_phy_m88_gen2 : quon_phy_m88;
    // Type c locks its PHY with the same semaphore as the early types, types d and e with SWFLAG
    // in EXTCNF_CTRL. Acquire and release must be chosen by the same test, or one lock would be
    // taken and another dropped.
    ops.acquire = IsVorda(hw) ? quon_get_hw_semaphore_tobri : quon_get_hw_semaphore_wexlo;
    ops.release = IsVorda(hw) ? quon_put_hw_semaphore_tobri : quon_put_hw_semaphore_wexlo;
    ops.read_reg = m88 ? quon_read_phy_reg_m88 : quon_read_phy_reg_ozm2;
    ops.write_reg = m88 ? quon_write_phy_reg_m88 : quon_write_phy_reg_ozm2;
    ops.get_cfg_done = quon_get_cfg_done_generic;
    ops.get_phy_info = quon_get_phy_info_m88;
    ops.check_polarity = quon_check_polarity_m88;
    ops.phy_sw_reset = quon_phy_sw_reset_generic;
    ops.force_speed_duplex = quon_phy_force_speed_duplex_m88;
    ops.get_cable_length = quon_get_cable_length_m88;
    // Types d and e switch low-power link-up through the MAC's PHY_CTRL register; the D0 routine
    // of type c goes through PHY registers instead.
    ops.set_d0_lplu_state = IsVorda(hw) ? quon_set_d0_lplu_state_tobri : quon_set_d0_lplu_state_wexlo;
    ops.set_d3_lplu_state = IsVorda(hw) ? quon_set_d3_lplu_state_generic : quon_set_d3_lplu_state_wexlo;
  } else {
    return QUON_ERR_PHY;
  }
  // The ops have to be in place by now, since quon_get_phy_id_tobri reads through ops.read_reg for
  // types d and e.
  int32_t status = quon_get_phy_id_tobri(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Error getting PHY ID\n");
    return status;
  }
  // A rejected PHY leaves the ops table filled and the odd value in phy.id; the return code is the
  // only sign of the failure.
  if (!PhyIdKnown(hw)) {
    QUON_DEBUG("PHY ID unknown: type = 0x%08x\n", (unsigned)phy.id);
    return QUON_ERR_PHY;
  }
  return QUON_SUCCESS;
}

// Fills phy.id by one of three routes: a constant for the early types, the generic reader for type
// c, and two direct register reads for types d and e. Other types get an error and phy.id stays as
// it was.
int32_t quon_get_phy_id_tobri(quon_hw *hw) {
  QUON_TRACE();
  if (IsEarly(hw)) {
    // The integrated PHY answers nothing useful before it is configured.
    hw->phy.id = QUON_VREK2_PHY_ID;
    return QUON_SUCCESS;
  }
  if (IsVorda(hw)) return quon_get_phy_id(hw);
  if (!IsWexlo(hw)) return QUON_ERR_PHY;
  uint16_t high = 0, low = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_ID1, &high);
  if (status != QUON_SUCCESS) return status;
  ZylDelayMicroseconds(20);
  status = hw->phy.ops.read_reg(hw, QUON_PHY_ID2, &low);
  if (status != QUON_SUCCESS) return status;
  // ID1 is the upper half, ID2 the lower: 0x1234 and 0x5678 give 0x12345678. The revision bits of
  // ID2 are copied out but also stay in phy.id, so PhyIdKnown compares them too.
  hw->phy.id = (uint32_t)high << 16 | low;
  hw->phy.revision = low & QUON_PHY_ID2_REVISION_MASK;
  return QUON_SUCCESS;
}

// Polls the port 0 done bit for about 100 ms. Running out of time is an error here, not just a
// logged event, so a caller waiting on the configuration sees QUON_ERR_RESET.
int32_t quon_get_cfg_done_tobri(quon_hw *hw) {
  QUON_TRACE();
  for (uint32_t i = 0; i < kCfgDonePolls; ++i) {
    if (quon_read_reg(hw, QUON_EEMNGCTL) & QUON_EEMNGCTL_CFG_DONE_PORT_0) return QUON_SUCCESS;
    ZylDelayMilliseconds(1);
  }
  QUON_DEBUG("MNG configuration cycle has not completed.\n");
  return QUON_ERR_RESET;
}

// ------------------------------------------------------------ locks
int32_t quon_get_hw_semaphore_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_tobri_family *family = quon_tobri_of(hw);
  // One poll more than the NVM has words, so 2049 for 2048 words. word_size must have been set by
  // quon_init_nvm_params_tobri; while it is still zero there is a single poll.
  uint32_t polls = (uint32_t)hw->nvm.word_size + 1;
  // Once SMBI was found stuck three times, waiting on it again is pointless.
  if (family->smbi_timeout_count >= kSmbiStuckLimit) polls = 1;
  // A busy SMBI does not end the attempt: the timeout is counted and the SWESMBI claim is made
  // anyway, so the result depends on that claim alone.
  if (!quon_poll_smbi(hw, polls)) {
    QUON_DEBUG("Driver can't access device - SMBI bit is set.\n");
    ++family->smbi_timeout_count;
  }
  return quon_claim_swesmbi(hw, __func__);
}

// The timeout count is left alone here, so earlier SMBI timeouts go on shortening later waits.
void quon_put_hw_semaphore_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_put_hw_semaphore_generic(hw);
}

// Asks for ownership by setting SWFLAG and reading the register back; only a flag that is still
// set in the read-back counts as granted.
int32_t quon_get_hw_semaphore_vorda(quon_hw *hw) {
  QUON_TRACE();
  uint32_t extcnf = quon_read_reg(hw, QUON_EXTCNF_CTRL);
  for (uint32_t i = 0; i < kExtcnfTries; ++i) {
    // extcnf is refreshed by every read-back, so a retry writes the latest register contents plus
    // SWFLAG, not the values from before the loop.
    quon_write_reg(hw, QUON_EXTCNF_CTRL, extcnf | QUON_EXTCNF_CTRL_SWFLAG);
    extcnf = quon_read_reg(hw, QUON_EXTCNF_CTRL);
    if (extcnf & QUON_EXTCNF_CTRL_SWFLAG) return QUON_SUCCESS;
    ZylDelayMilliseconds(2);
  }
  // Withdraws the request after the last try, so that the flag is not left set on behalf of a
  // caller that was told it failed.
  quon_put_hw_semaphore_vorda(hw);
  QUON_DEBUG("Driver can't access the PHY\n");
  return QUON_ERR_PHY;
}

void quon_put_hw_semaphore_vorda(quon_hw *hw) {
  QUON_TRACE();
  quon_write_reg(hw, QUON_EXTCNF_CTRL, quon_read_reg(hw, QUON_EXTCNF_CTRL) & ~QUON_EXTCNF_CTRL_SWFLAG);
}

// No mutex is taken for types d and e, the messages are only printed; exclusion rests on the
// SWFLAG handshake. On failure that handshake has already cleared the flag, so the caller must not
// call the release routine.
int32_t quon_get_hw_semaphore_wexlo(quon_hw *hw) {
  QUON_TRACE();
  ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex acquire, we ignore");
  int32_t status = quon_get_hw_semaphore_vorda(hw);
  if (status != QUON_SUCCESS) ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex release, we ignore");
  return status;
}

void quon_put_hw_semaphore_wexlo(quon_hw *hw) {
  QUON_TRACE();
  quon_put_hw_semaphore_vorda(hw);
  ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex release, we ignore");
}

// ------------------------------------------------------------ low-power link-up
int32_t quon_set_d0_lplu_state_tobri(quon_hw *hw, bool active) {
  QUON_TRACE();
  // Ports other than copper get no read_reg from quon_init_phy_params_tobri; with nothing to
  // program the request counts as done.
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  uint16_t lplu = 0, specific = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_POWER_MGMT, &lplu);
  if (status != QUON_SUCCESS) return status;
  if (active) {
    status = hw->phy.ops.write_reg(hw, QUON_PHY_POWER_MGMT, (uint16_t)(lplu | QUON_PHY_POWER_MGMT_D0_LPLU));
    if (status != QUON_SUCCESS) return status;
    // Downshift fights low-power link-up: off while it is on.
    status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_CTRL, &specific);
    if (status != QUON_SUCCESS) return status;
    return hw->phy.ops.write_reg(hw, QUON_PHY_SPEC_CTRL, (uint16_t)(specific & ~QUON_PHY_SPEC_CTRL_SMART_SPEED));
  }
  status = hw->phy.ops.write_reg(hw, QUON_PHY_POWER_MGMT, (uint16_t)(lplu & ~QUON_PHY_POWER_MGMT_D0_LPLU));
  if (status != QUON_SUCCESS) return status;
  // Only 1 (on) and 2 (off) are explicit choices. Any other value leaves the downshift bit as it
  // stands, including the cleared state that an earlier activation left behind.
  if (hw->phy.downshift_setting != 1 && hw->phy.downshift_setting != 2) return QUON_SUCCESS;
  status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_CTRL, &specific);
  if (status != QUON_SUCCESS) return status;
  specific = hw->phy.downshift_setting == 1 ? (uint16_t)(specific | QUON_PHY_SPEC_CTRL_SMART_SPEED)
                                            : (uint16_t)(specific & ~QUON_PHY_SPEC_CTRL_SMART_SPEED);
  return hw->phy.ops.write_reg(hw, QUON_PHY_SPEC_CTRL, specific);
}

// Works on a MAC register alone, with no PHY access that could fail, and so reports success every
// time.
int32_t quon_set_d0_lplu_state_wexlo(quon_hw *hw, bool active) {
  QUON_TRACE();
  uint32_t value = quon_read_reg(hw, QUON_PHY_CTRL);
  quon_write_reg(hw, QUON_PHY_CTRL, active ? value | QUON_PHY_CTRL_D0A_LPLU : value & ~QUON_PHY_CTRL_D0A_LPLU);
  return QUON_SUCCESS;
}

int32_t quon_set_d3_lplu_state_wexlo(quon_hw *hw, bool active) {
  QUON_TRACE();
  uint32_t value = quon_read_reg(hw, QUON_PHY_CTRL);
  // Switching off always clears the bit. Switching on takes effect only for the three
  // advertisement sets listed; with another set the register is written back unchanged and the
  // call still succeeds.
  uint16_t adv = hw->phy.autoneg_advertised;
  if (!active)
    value &= ~QUON_PHY_CTRL_NOND0A_LPLU;
  else if (adv == QUON_ALL_SPEED_DUPLEX || adv == QUON_ALL_NOT_GIG || adv == QUON_ALL_10_SPEED)
    value |= QUON_PHY_CTRL_NOND0A_LPLU;
  quon_write_reg(hw, QUON_PHY_CTRL, value);
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ NVM
void quon_spi_geometry_from_eecd(quon_hw *hw, uint32_t eecd) {
  quon_nvm_info &nvm = hw->nvm;
  nvm.opcode_bits = 8;
  nvm.bit_delay_us = 1;
  // The override beats the hardware: spi_large forces wide addressing, spi_small forces narrow,
  // and any other setting follows the address bit in EECD.
  bool wide = nvm.size_override == quon_nvm_override_spi_large ||
              (nvm.size_override != quon_nvm_override_spi_small && (eecd & QUON_EECD_ADDR_BITS));
  nvm.page_size = wide ? 32 : 8;
  nvm.address_bits = wide ? 16 : 8;
  nvm.type = quon_nvm_eeprom_spi;
  // The field holds the exponent less 6: a value of 2 gives 1 << 8 = 256 words. The cap at 14, or
  // 16384 words, keeps the result inside uint16_t, where an exponent of 16 would wrap to zero.
  uint32_t size = ((eecd & QUON_EECD_SIZE_MASK) >> QUON_EECD_SIZE_SHIFT) + 6;
  nvm.word_size = (uint16_t)(1u << (size < 14 ? size : 14));
}

int32_t quon_init_nvm_params_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_nvm_info &nvm = hw->nvm;
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  quon_spi_geometry_from_eecd(hw, eecd);
  // Types c to e with every bit of the type field set have flash behind the NVM, with a fixed 2048
  // words. This must come after the SPI geometry, which would otherwise overwrite both type and
  // size.
  if (!IsEarly(hw) && (eecd & QUON_EECD_NVM_TYPE_MASK) == QUON_EECD_NVM_TYPE_MASK) {
    nvm.type = quon_nvm_flash_hw;
    nvm.word_size = 2048;
    quon_write_reg(hw, QUON_EECD, eecd & ~QUON_EECD_FLASH_IN_USE);
  }
  quon_nvm_ops &ops = nvm.ops;
  // Types d and e guard the NVM with the same SWFLAG as their PHY. The flag does not count nested
  // use: an inner release drops it for the outer holder as well.
  ops.acquire = IsWexlo(hw) ? quon_get_hw_semaphore_wexlo : quon_acquire_nvm_tobri;
  ops.release = IsWexlo(hw) ? quon_put_hw_semaphore_wexlo : quon_release_nvm_tobri;
  ops.read = quon_read_nvm_eerd;
  ops.update = quon_update_nvm_checksum_tobri;
  ops.validate = quon_validate_nvm_checksum_tobri;
  ops.valid_led_default = quon_valid_led_default_tobri;
  ops.write = quon_write_nvm_tobri;
  return QUON_SUCCESS;
}

int32_t quon_acquire_nvm_tobri(quon_hw *hw) {
  QUON_TRACE();
  // The semaphore comes first, then the generic NVM grant for all but type c. If the grant fails
  // the semaphore is given back, so a failed call leaves nothing held.
  int32_t status = quon_get_hw_semaphore_tobri(hw);
  if (status != QUON_SUCCESS || IsVorda(hw)) return status;
  status = quon_acquire_nvm_generic(hw);
  if (status != QUON_SUCCESS) quon_put_hw_semaphore_tobri(hw);
  return status;
}

void quon_release_nvm_tobri(quon_hw *hw) {
  QUON_TRACE();
  quon_release_nvm_generic(hw);
  quon_put_hw_semaphore_tobri(hw);
}

// Corrects the caller's buffer in place, so data must be writable and may come back changed. Words
// are matched by absolute NVM address, so it does not matter how a write is split: offset 5 with
// three words checks 5, 6 and 7.
void quon_validate_nvm_bits_tobri(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  for (uint32_t i = 0; i < words; ++i) {
    // Computed in 32 bits, so that a large offset plus index cannot wrap round and match one of
    // the special addresses.
    uint32_t word = (uint32_t)offset + i;
    if (word == QUON_NVM_WRITE_SET_WORD) data[i] |= QUON_NVM_WRITE_SET;
    if (word == QUON_NVM_WRITE_CLEAR_WORD)
      data[i] &= (uint16_t)~(hw->mac.type == quon_tobri_d ? QUON_NVM_WRITE_CLEAR_WEXLO : QUON_NVM_WRITE_CLEAR_OTHERS);
    // These bits are cleared only where flash backs the NVM; on an EEPROM the same word is written
    // as given.
    if (word == QUON_NVM_FLASH_CHIP_ERASE && !IsEarly(hw) && hw->nvm.type == quon_nvm_flash_hw)
      data[i] &= (uint16_t)~QUON_NVM_FLASH_WRITE_CLEAR;
  }
}

// The corrections come before the route is chosen, so SPI and EEWR writes both carry them. On
// flash parts the words still need a later ops.update, which requests the commit.
int32_t quon_write_nvm_tobri(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  quon_validate_nvm_bits_tobri(hw, offset, words, data);
  if (IsEarly(hw)) return quon_write_nvm_spi(hw, offset, words, data);
  if (InFamily(hw)) return quon_write_nvm_eewr_tobri(hw, offset, words, data);
  return QUON_ERR_NVM;
}

int32_t quon_write_nvm_eewr_tobri(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  // offset is known to be below word_size before it is subtracted, so nothing can underflow. With
  // 2048 words, offset 2040 admits at most 8 words; a count of zero is refused too.
  if (offset >= hw->nvm.word_size || words > hw->nvm.word_size - offset || words == 0) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  for (uint32_t i = 0; i < words; ++i) {
    // The poll before the write makes sure that EEWR is idle, the one after it that this word is
    // finished. An error part-way leaves the earlier words written.
    int32_t status = quon_poll_eerd_eewr_done(hw, QUON_NVM_POLL_WRITE);
    if (status != QUON_SUCCESS) return status;
    quon_write_reg(hw, QUON_EEWR,
                   (uint32_t)data[i] << QUON_NVM_RW_DATA_SHIFT | (offset + i) << QUON_NVM_RW_ADDR_SHIFT |
                       QUON_NVM_RW_START);
    status = quon_poll_eerd_eewr_done(hw, QUON_NVM_POLL_WRITE);
    if (status != QUON_SUCCESS) return status;
  }
  return QUON_SUCCESS;
}

int32_t quon_update_nvm_checksum_tobri(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_update_nvm_checksum_generic(hw);
  if (status != QUON_SUCCESS) return status;
  if (hw->nvm.type != quon_nvm_flash_hw) return QUON_SUCCESS;
  // An update already running has to end before another is requested. Each of the two waits may
  // take two seconds, so callers must be able to block for about four.
  if (WaitFlashUpdate(hw) != QUON_SUCCESS) return QUON_ERR_NVM;
  uint32_t erase = (quon_read_reg(hw, QUON_FLOP) & QUON_FLOP_SECTOR_ERASE_MASK) >> QUON_FLOP_SECTOR_ERASE_SHIFT;
  if (erase == QUON_FLOP_SECTOR_ERASE_FW_RESET) {
    // The reset is enabled first and flushed out to the device, so that the enabling write has
    // arrived before the next one requests the reset.
    quon_write_reg(hw, QUON_HICR, QUON_HICR_FW_RESET_ENABLE);
    quon_write_flush(hw);
    quon_write_reg(hw, QUON_HICR, QUON_HICR_FW_RESET);
  }
  // Setting FLUPD starts the commit; the bit clearing again is the sign of completion that
  // WaitFlashUpdate looks for.
  quon_write_reg(hw, QUON_EECD, quon_read_reg(hw, QUON_EECD) | QUON_EECD_FLUPD);
  return WaitFlashUpdate(hw);
}

int32_t quon_validate_nvm_checksum_tobri(quon_hw *hw) {
  QUON_TRACE();
  // The repair is a best effort and its result is dropped; the generic check that follows decides.
  if (hw->nvm.type == quon_nvm_flash_hw) (void)quon_fix_nvm_checksum_tobri(hw);
  return quon_validate_nvm_checksum_generic(hw);
}

int32_t quon_fix_nvm_checksum_tobri(quon_hw *hw) {
  QUON_TRACE();
  if (hw->nvm.type != quon_nvm_flash_hw) return QUON_SUCCESS;
  uint16_t word = 0;
  // Either of two marks ends the repair early: CHECKSUM_FIXED in the first word or
  // CHECKSUM_FIX_DONE in the second. With neither set, the second mark is written and the checksum
  // renewed, so the next call stops at that mark.
  int32_t status = hw->nvm.ops.read(hw, QUON_NVM_FLASH_COMPAT, 1, &word);
  if (status != QUON_SUCCESS) return status;
  if (word & QUON_NVM_FLASH_COMPAT_CHECKSUM_FIXED) return QUON_SUCCESS;
  status = hw->nvm.ops.read(hw, QUON_NVM_CHECKSUM_FIX, 1, &word);
  if (status != QUON_SUCCESS) return status;
  if (word & QUON_NVM_CHECKSUM_FIX_DONE) return QUON_SUCCESS;
  word |= QUON_NVM_CHECKSUM_FIX_DONE;
  status = hw->nvm.ops.write(hw, QUON_NVM_CHECKSUM_FIX, 1, &word);
  if (status != QUON_SUCCESS) return status;
  // The mark itself changes the NVM contents, so the checksum is renewed after it, not before.
  return hw->nvm.ops.update(hw);
}

int32_t quon_valid_led_default_tobri(quon_hw *hw, uint16_t *data) {
  QUON_TRACE();
  // A failed read is treated as a blank word, which the early types then turn into their default.
  if (hw->nvm.ops.read(hw, QUON_NVM_ID_LED_SETTINGS, 1, data) != QUON_SUCCESS) *data = QUON_NVM_BLANK_WORD;
  // What counts as unset differs: types c to e know one particular pattern, the early types both
  // zero and the blank word.
  if (!IsEarly(hw)) {
    if (*data == QUON_ID_LED_VORDA_BLANK) *data = QUON_ID_LED_VORDA_DEFAULT;
  } else if (*data == 0 || *data == QUON_NVM_BLANK_WORD) {
    *data = QUON_ID_LED_DEFAULT;
  }
  return QUON_SUCCESS;
}

bool quon_check_mng_mode_wexlo(quon_hw *hw) {
  QUON_TRACE();
  uint16_t word = 0;
  // A word that could not be read says nothing: manageability is off.
  if (hw->nvm.ops.read(hw, QUON_NVM_INIT_CONTROL2, 1, &word) != QUON_SUCCESS) return false;
  // Any mode other than zero counts as managed, which makes quon_power_down_phy_copper_tobri leave
  // the PHY on.
  return (word & QUON_NVM_INIT_CONTROL2_MNG_MODE_MASK) != 0;
}

// True only when the health register reads all ones and every bit of the idle error count is set;
// the second register is read only if the first matches. A failed read also gives false, so false
// alone does not prove that the PHY was reachable.
bool quon_check_phy_wexlo(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  if (hw->phy.ops.read_reg(hw, QUON_WEXLO_PHY_HEALTH, &value) != QUON_SUCCESS) return false;
  if (value != QUON_WEXLO_PHY_HEALTH_ALL_ONES) return false;
  if (hw->phy.ops.read_reg(hw, QUON_PHY_1000T_STATUS, &value) != QUON_SUCCESS) return false;
  return (value & QUON_SR_1000T_IDLE_ERROR_CNT) == QUON_SR_1000T_IDLE_ERROR_CNT;
}

// Power is cut only when nothing speaks against it. A missing reset-block hook, active
// manageability or a blocked PHY reset each make this return silently, so callers cannot assume
// that the PHY is off afterwards.
void quon_power_down_phy_copper_tobri(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.check_reset_block == nullptr) return;
  if (hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw)) return;
  if (hw->phy.ops.check_reset_block(hw) != QUON_SUCCESS) return;
  quon_power_down_phy_copper(hw);
}
