// The server generations' set-up and locks: which operation goes into
// which slot, the NVM geometry, and the software/firmware semaphore with
// the PHY and NVM locks built on it.
#include "adapters/gigabit/shared/quon_yamsi.h"

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mbx.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_sabro_nvm.h"

namespace {

// With the 5 ms wait below, a resource that stays taken costs about 200 * 5 = 1000 ms before the
// caller gets an error.
constexpr uint32_t kSwfwRounds = 200;
constexpr uint32_t kSwfwWaitMs = 5;
// Giving a resource back must not hang when another agent sits on the
// hardware semaphore; after this many refusals the bits stay as they are.
constexpr uint32_t kReleaseAttempts = 20;
// Polled once per millisecond, so about 100 ms at most.
constexpr uint32_t kCfgDonePolls = 100;
// A size field of 0 therefore means 1 << 6 = 64 words.
constexpr uint32_t kNvmSizeBase = 6;
// Caps the size at 1 << 15 = 32768 words; a shift of 16 would turn into 0 in the 16-bit word_size.
constexpr uint32_t kNvmSizeMaxShift = 15;
// Equals the largest size the capped shift can give, so testing below this value or for equality
// covers every case.
constexpr uint16_t kNvmLargeWords = 0x8000;

// Looks for an exact match in a fixed list; the MAC set-up stores the answer in special_device_id.
bool IsSpecialDevice(uint16_t id) {
  static constexpr uint16_t kIds[] = {0xF0E0, 0xF0E1, 0xF0E2, 0xF0F0, 0xF0F8, 0xF0F9};
  for (uint16_t s : kIds)
    if (s == id) return true;
  return false;
}

// Function 0 and every number above 3 share the PHY0 bit. Acquire and release both derive the bit
// from here, so bus.func must not change while the lock is held.
uint16_t PhyLockOfPort(uint16_t func) {
  switch (func) {
    case 1: return QUON_SWFW_PHY1_SM;
    case 2: return QUON_SWFW_PHY2_SM;
    case 3: return QUON_SWFW_PHY3_SM;
    default: return QUON_SWFW_PHY0_SM;
  }
}

}  // namespace

// Fills only the four set-up slots. The MAC and NVM operations themselves get their slots when
// init_mac_params and init_nvm_params run, so those have to be called before such an operation is
// used.
void quon_init_function_pointers_yamsi(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_yamsi;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_yamsi;
  hw->phy.ops.init_phy_params = quon_init_phy_params_yamsi;
  hw->mbx.ops.init_mbx_params = quon_init_mbx_params_pf;
}

int32_t quon_init_mac_params_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_yamsi_family *family = quon_yamsi_of(hw);
  quon_mac_info &mac = hw->mac;
  (void)quon_get_media_type_yamsi(hw);
  mac.mc_table_size = 128;
  // The first type gets no unicast table at all; the others get 128 entries.
  mac.uc_table_size = mac.type == quon_yamsi_a ? 0 : 128;
  if (mac.type == quon_yamsi_b || mac.type == quon_yamsi_c)
    mac.rx_addr_count = 24;
  else if (mac.type == quon_yamsi_d || mac.type == quon_yamsi_e)
    mac.rx_addr_count = 32;
  else
    mac.rx_addr_count = 16;
  // Earlier types keep whatever the flag held before.
  if (mac.type >= quon_yamsi_d) family->eee_off = false;
  if (mac.type >= quon_sabro_a) family->clear_semaphore_once = true;
  mac.mng_firmware_present = true;
  mac.fw_semaphore_present = true;
  // Any nonzero mode field counts as a management subsystem being there.
  mac.mng_subsystem_present = (quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_MODE_MASK) != 0;

  quon_mac_ops &ops = mac.ops;
  ops.id_led_init = quon_id_led_init_generic;
  ops.blink_led = quon_blink_led_generic;
  ops.setup_led = quon_setup_led_generic;
  ops.cleanup_led = quon_cleanup_led_generic;
  ops.led_on = quon_led_on_generic;
  ops.led_off = quon_led_off_generic;
  ops.get_bus_info = quon_get_bus_info_pcie_generic;
  ops.update_mc_addr_list = quon_update_mc_addr_list_generic;
  // Exactly these two types take the VLAN writers that repeat each write ten times; this is not a
  // test for "this type or later".
  bool later = mac.type == quon_yamsi_d || mac.type == quon_yamsi_e;
  ops.clear_vfta = later ? quon_clear_vfta_xerno : quon_clear_vfta_generic;
  ops.write_vfta = later ? quon_write_vfta_xerno : quon_write_vfta_generic;
  ops.check_for_link = quon_check_for_link_yamsi;
  ops.clear_hw_cntrs = quon_clear_hw_cntrs_yamsi;
  ops.get_link_up_info = quon_get_link_up_info_yamsi;
  ops.reset_hw = mac.type <= quon_yamsi_b ? quon_reset_hw_yamsi : quon_reset_hw_dovra;
  ops.init_hw = quon_init_hw_yamsi;
  ops.shutdown_serdes = quon_shutdown_serdes_link_yamsi;
  ops.power_up_serdes = quon_power_up_serdes_link_yamsi;
  ops.setup_link = quon_setup_link_generic;
  // Chosen once, from the media type found at the top of this function.
  ops.setup_media_link = hw->phy.media_type == quon_media_type_copper ? quon_setup_copper_link_yamsi
                                                                      : quon_setup_serdes_link_yamsi;
  ops.config_collision_dist = quon_config_collision_dist_yamsi;
  ops.read_mac_addr = quon_read_mac_addr_yamsi;
  ops.get_thermal_sensor_data = quon_get_thermal_sensor_data_generic;
  ops.init_thermal_sensor_thresh = quon_init_thermal_sensor_thresh_generic;
  // On earlier types the slot is left as it was.
  if (mac.type >= quon_yamsi_c) ops.validate_mdi_setting = quon_validate_mdi_setting_crossover_generic;
  bool flashless = mac.type >= quon_sabro_a;
  // Acquire and release must come from the same generation, since both work on the same lock bits.
  // The PHY and I2C code reaches the lock through these slots.
  ops.acquire_swfw_sync = flashless ? quon_acquire_swfw_sync_sabro : quon_acquire_swfw_sync_yamsi;
  ops.release_swfw_sync = flashless ? quon_release_swfw_sync_sabro : quon_release_swfw_sync_yamsi;
  mac.special_device_id = IsSpecialDevice(hw->device_id);
  // This function does not fill the set_lan_id slot, so it must be in place before the call.
  ops.set_lan_id(hw);
  return QUON_SUCCESS;
}

// Derives the NVM size from EECD, then picks the access method and the checksum functions. The
// read method depends on word_size and the rest on mac.type, so both must be known before the
// slots are filled.
int32_t quon_init_nvm_params_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_nvm_info &nvm = hw->nvm;
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  // For example, a size field of 4 gives a shift of 4 + 6 = 10 and so 1024 words.
  uint32_t shift = ((eecd & QUON_EECD_SIZE_MASK) >> QUON_EECD_SIZE_SHIFT) + kNvmSizeBase;
  if (shift > kNvmSizeMaxShift) shift = kNvmSizeMaxShift;
  nvm.word_size = (uint16_t)(1u << shift);
  if (hw->mac.type >= quon_sabro_a) {
    nvm.type = quon_nvm_flash_hw;
  } else {
    nvm.type = quon_nvm_eeprom_spi;
    nvm.opcode_bits = 8;
    nvm.bit_delay_us = 1;
    // An override wins over the hardware: "large" forces the wide form, "small" forbids it, and
    // only without either does the address bit in EECD decide.
    bool large = nvm.size_override == quon_nvm_override_spi_large ||
                 (nvm.size_override != quon_nvm_override_spi_small && (eecd & QUON_EECD_ADDR_BITS) != 0);
    nvm.page_size = large ? 32 : 8;
    nvm.address_bits = large ? 16 : 8;
    // Has to follow the choice above, because it replaces the page size of 32 or 8 for the largest
    // parts.
    if (nvm.word_size == kNvmLargeWords) nvm.page_size = 128;
  }
  nvm.ops.acquire = quon_acquire_nvm_yamsi;
  nvm.ops.release = quon_release_nvm_yamsi;
  // Only an NVM of 32768 words is read over SPI; smaller ones go through quon_read_nvm_eerd.
  nvm.ops.read = nvm.word_size < kNvmLargeWords ? quon_read_nvm_eerd : quon_read_nvm_spi;
  nvm.ops.write = quon_write_nvm_spi;
  quon_mac_type type = hw->mac.type;
  // The dovra pair reads a compatibility word to learn how many sections carry a checksum, while
  // the xerno pair handles all four every time.
  if (type == quon_yamsi_c) {
    nvm.ops.validate = quon_validate_nvm_checksum_dovra;
    nvm.ops.update = quon_update_nvm_checksum_dovra;
  } else if (type == quon_yamsi_d || type == quon_yamsi_e) {
    nvm.ops.validate = quon_validate_nvm_checksum_xerno;
    nvm.ops.update = quon_update_nvm_checksum_xerno;
  } else {
    nvm.ops.validate = quon_validate_nvm_checksum_generic;
    nvm.ops.update = quon_update_nvm_checksum_generic;
  }
  nvm.ops.valid_led_default = quon_valid_led_default_yamsi;
  // For types outside this line and the next the slot is not touched.
  if (type == quon_yamsi_b) nvm.ops.get_protected_blocks = quon_get_protected_blocks_zelko;
  if (type >= quon_yamsi_c && type <= quon_yamsi_e) nvm.ops.get_protected_blocks = quon_get_protected_blocks_dovra;
  return QUON_SUCCESS;
}

// The same destination bit is tested in both cases, but the first two types keep it in MDIC and
// the later ones in MDICNFG. An unlisted type answers false.
bool quon_sgmii_uses_mdio_yamsi(quon_hw *hw) {
  QUON_TRACE();
  switch (hw->mac.type) {
    case quon_yamsi_a:
    case quon_yamsi_b: return (quon_read_reg(hw, QUON_MDIC) & QUON_MDIC_DEST) != 0;
    case quon_yamsi_c:
    case quon_yamsi_d:
    case quon_yamsi_e:
    case quon_sabro_a:
    case quon_sabro_b: return (quon_read_reg(hw, QUON_MDICNFG) & QUON_MDIC_DEST) != 0;
    default: return false;
  }
}

// Reads the stored flag and not the hardware, so the answer is only as fresh as the last update of
// the family record.
bool quon_sgmii_active_yamsi(quon_hw *hw) {
  QUON_TRACE();
  return quon_yamsi_of(hw)->sgmii_in_use;
}

// ------------------------------------------------------------ locks
int32_t quon_take_swfw_sync(quon_hw *hw, uint16_t mask, quon_hw_semaphore_get get, uint32_t rounds,
                            const char *caller) {
  // The low 16 bits of the register belong to software and the high 16 to firmware: a mask of
  // 0x0002 gives a firmware bit of 0x00020000.
  uint32_t swmask = mask, fwmask = (uint32_t)mask << 16;
  uint32_t round = 0;
  uint32_t sync = 0;
  // Each round reads the register under the hardware semaphore, so that no other agent can change
  // the bits between the test and the write.
  for (; round < rounds; ++round) {
    if (get(hw) != QUON_SUCCESS) return QUON_ERR_SWFW_SYNC;
    sync = quon_read_reg(hw, QUON_SW_FW_SYNC);
    // Either owner blocks us. The caller's own bit counts too, so taking the same resource twice
    // waits until the timeout. The break leaves with the hardware semaphore still held.
    if ((sync & (swmask | fwmask)) == 0) break;
    // Must be given up before the sleep, or the present owner could not get in to clear its bit.
    quon_put_hw_semaphore_generic(hw);
    ZylDelayMilliseconds(kSwfwWaitMs);
  }
  // The last failed round already gave the hardware semaphore back, so there is nothing to undo
  // here.
  if (round == rounds) {
    ZylMaskedDebugPrint(kQuonDebugError, "%s: Driver can't access resource, SW_FW_SYNC timeout.\n", caller);
    return QUON_ERR_SWFW_SYNC;
  }
  // Uses the value read in the successful round, which is still valid because the semaphore has
  // been held since. Only the software bit is set.
  quon_write_reg(hw, QUON_SW_FW_SYNC, sync | swmask);
  quon_put_hw_semaphore_generic(hw);
  return QUON_SUCCESS;
}

// Clearing the bit is a read and a write of a shared register, so it needs the hardware semaphore
// just as taking it does.
void quon_give_swfw_sync(quon_hw *hw, uint16_t mask, quon_hw_semaphore_get get) {
  uint32_t attempt = 0;
  while (get(hw) != QUON_SUCCESS) {
    if (++attempt == kReleaseAttempts) {
      ZylMaskedDebugPrint(kQuonDebugError, "quon_give_swfw_sync: hardware semaphore busy, resource 0x%04X kept\n",
                          mask);
      return;
    }
  }
  uint32_t sync = quon_read_reg(hw, QUON_SW_FW_SYNC);
  // Only software bits are cleared; the firmware half and the other resources keep their state.
  quon_write_reg(hw, QUON_SW_FW_SYNC, sync & ~(uint32_t)mask);
  quon_put_hw_semaphore_generic(hw);
}

int32_t quon_acquire_swfw_sync_yamsi(quon_hw *hw, uint16_t mask) {
  QUON_TRACE();
  return quon_take_swfw_sync(hw, mask, quon_get_hw_semaphore_generic, kSwfwRounds, __func__);
}

void quon_release_swfw_sync_yamsi(quon_hw *hw, uint16_t mask) {
  QUON_TRACE();
  quon_give_swfw_sync(hw, mask, quon_get_hw_semaphore_generic);
}

// Goes through the slot, so the flashless generations use their own lock functions here.
int32_t quon_acquire_phy_yamsi(quon_hw *hw) {
  QUON_TRACE();
  return hw->mac.ops.acquire_swfw_sync(hw, PhyLockOfPort(hw->bus.func));
}

void quon_release_phy_yamsi(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.release_swfw_sync(hw, PhyLockOfPort(hw->bus.func));
}

// Takes two locks in order: the shared NVM resource bit, then the generic NVM access. Both are
// held on success, and none of the resource bits taken here is kept on failure unless the release
// itself is refused.
int32_t quon_acquire_nvm_yamsi(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_acquire_swfw_sync_yamsi(hw, QUON_SWFW_EEP_SM);
  if (status != QUON_SUCCESS) return status;
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  // A left-over access error is cleared under the lock and before the generic acquire. This type
  // has a separate bit for clearing.
  if (hw->mac.type == quon_yamsi_d && (eecd & QUON_EECD_ERROR_XERNO) != 0) {
    quon_write_reg(hw, QUON_EECD, eecd | QUON_EECD_ERROR_CLEAR_XERNO);
    QUON_DEBUG("Nvm bit banging access error detected and cleared.\n");
  }
  // Here the error bit is cleared by writing the same bit back as one.
  if (hw->mac.type == quon_yamsi_c && (eecd & QUON_EECD_ERROR_DOVRA) != 0) {
    quon_write_reg(hw, QUON_EECD, eecd | QUON_EECD_ERROR_DOVRA);
    QUON_DEBUG("Nvm bit banging access error detected and cleared.\n");
  }
  status = quon_acquire_nvm_generic(hw);
  if (status != QUON_SUCCESS) quon_release_swfw_sync_yamsi(hw, QUON_SWFW_EEP_SM);
  return status;
}

// Releases in the reverse order of the acquire, so the resource bit covers the whole NVM access.
void quon_release_nvm_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_release_nvm_generic(hw);
  quon_release_swfw_sync_yamsi(hw, QUON_SWFW_EEP_SM);
}

// Waits for the port's configuration-done bit, but a timeout is only logged and the function still
// returns success. Callers cannot use the status to tell whether the configuration finished.
int32_t quon_get_cfg_done_yamsi(quon_hw *hw) {
  QUON_TRACE();
  // One bit per port: function 2 tests the port 0 bit shifted left by two.
  uint32_t bit = QUON_EEMNGCTL_CFG_DONE_PORT_0 << (hw->bus.func & 3);
  uint32_t poll = 0;
  for (; poll < kCfgDonePolls; ++poll) {
    if (quon_read_reg(hw, QUON_EEMNGCTL) & bit) break;
    ZylDelayMilliseconds(1);
  }
  if (poll == kCfgDonePolls) QUON_DEBUG("MNG configuration cycle has not completed.\n");
  // Without an NVM nothing has loaded the PHY's defaults, so the driver does.
  if (!(quon_read_reg(hw, QUON_EECD) & QUON_EECD_PRES) && hw->phy.type == quon_phy_vrek_3)
    (void)quon_phy_init_script_vrek3(hw);
  return QUON_SUCCESS;
}

// Gives the LED word from the NVM, or a default when the word is unprogrammed. On a read error
// *data is set to the blank word and the error is returned.
int32_t quon_valid_led_default_yamsi(quon_hw *hw, uint16_t *data) {
  QUON_TRACE();
  int32_t status = hw->nvm.ops.read(hw, QUON_NVM_ID_LED_SETTINGS, 1, data);
  if (status != QUON_SUCCESS) {
    *data = QUON_NVM_BLANK_WORD;
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  // Both 0 and the blank word count as unprogrammed; the replacement depends on whether the media
  // is an internal serdes.
  if (*data == 0 || *data == QUON_NVM_BLANK_WORD)
    *data = hw->phy.media_type == quon_media_type_internal_serdes ? QUON_ID_LED_YAMSI_SERDES : QUON_ID_LED_DEFAULT;
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ low-power link-up
int32_t quon_set_d0_lplu_state_dovra(quon_hw *hw, bool active) {
  QUON_TRACE();
  // The new value is built from the current register, so unrelated bits survive the write at the
  // end.
  uint32_t value = quon_read_reg(hw, QUON_PHPM);
  if (active) {
    value = (value | QUON_PHPM_D0_LPLU) & ~QUON_PHPM_SPEED_DOWNSHIFT;
  } else {
    value &= ~QUON_PHPM_D0_LPLU;
    // A setting of 1 turns downshift on and 2 turns it off; with any other value the bit stays as
    // the hardware has it.
    if (hw->phy.downshift_setting == 1) value |= QUON_PHPM_SPEED_DOWNSHIFT;
    if (hw->phy.downshift_setting == 2) value &= ~QUON_PHPM_SPEED_DOWNSHIFT;
  }
  quon_write_reg(hw, QUON_PHPM, value);
  return QUON_SUCCESS;
}

int32_t quon_set_d3_lplu_state_dovra(quon_hw *hw, bool active) {
  QUON_TRACE();
  uint32_t value = quon_read_reg(hw, QUON_PHPM);
  if (active) {
    uint16_t advertised = hw->phy.autoneg_advertised;
    // Low-power link-up is enabled only when the advertised set equals one of these three exactly.
    // Otherwise the register is written back unchanged and the call still succeeds.
    if (advertised == QUON_ALL_SPEED_DUPLEX || advertised == QUON_ALL_NOT_GIG || advertised == QUON_ALL_10_SPEED)
      value = (value | QUON_PHPM_D3_LPLU) & ~QUON_PHPM_SPEED_DOWNSHIFT;
  } else {
    value &= ~QUON_PHPM_D3_LPLU;
    if (hw->phy.downshift_setting == 1) value |= QUON_PHPM_SPEED_DOWNSHIFT;
    if (hw->phy.downshift_setting == 2) value &= ~QUON_PHPM_SPEED_DOWNSHIFT;
  }
  quon_write_reg(hw, QUON_PHPM, value);
  return QUON_SUCCESS;
}
