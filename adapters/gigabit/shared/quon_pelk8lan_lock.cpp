// The chipset LAN's locks and PHY configuration: the software flag it
// shares with firmware and hardware, the manageability-mode tests, the
// receive-address and multicast writes that firmware may lock, the PHY
// reset with the configuration that follows it (gating, the LCD
// configuration from the NVM, the SMBus address, the OEM bits), the LAN
// initialisation wait, MDIO slow mode and low-power link-up.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {

// Each poll pauses for one millisecond, so the flag gets about 100 ms to come free and then about
// a second to stick.
constexpr uint32_t kSwflagFreePolls = 100, kSwflagStickPolls = 1000;
constexpr uint32_t kExtraPhyAddresses = 4;
constexpr uint16_t kSwConfigDeviceA = 0x104A, kSwConfigDeviceB = 0x104B;
constexpr uint32_t kLanInitPolls = 1500, kLanInitPollUs = 100, kPostResetWaitMs = 10;
constexpr uint32_t kDownshiftOn = 1, kDownshiftOff = 2;
constexpr uint16_t kTuningDevice = 0xF0FE;

// Packs six address bytes into the register pair, lowest byte first: bytes 00 11 22 33 44 55 give
// low 0x33221100 and high 0x5544 plus the valid bit. An all-zero address gets no valid bit, so
// writing it turns the entry off.
void AddressWords(const uint8_t *a, uint32_t *low, uint32_t *high) {
  *low = (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
  *high = (uint32_t)a[4] | (uint32_t)a[5] << 8;
  if (*low != 0 || *high != 0) *high |= QUON_RAH_AV;
}

bool Blocked(quon_hw *hw) { return hw->phy.ops.check_reset_block(hw) != QUON_SUCCESS; }

// kNoFlag means that nothing was written; kRefused means that the writes were made but did not
// read back.
enum class FlagWrite { kTaken, kRefused, kNoFlag };

// Writes one receive-address pair under the software flag and reads it
// back: whether the hardware took both words, or the flag was not had.
FlagWrite WriteUnderFlag(quon_hw *hw, uint32_t low_at, uint32_t low, uint32_t high) {
  if (quon_acquire_swflag_pelk8lan(hw) != QUON_SUCCESS) return FlagWrite::kNoFlag;
  // The low word goes first because the high word carries the valid bit: an empty entry becomes
  // valid only once its low half is in place. The flush after each write keeps the two in that
  // order at the device.
  quon_write_reg(hw, low_at, low);
  quon_write_flush(hw);
  quon_write_reg(hw, low_at + 4, high);
  quon_write_flush(hw);
  quon_release_swflag_pelk8lan(hw);
  // A locked entry drops the writes without reporting an error, so only reading both words back
  // shows the loss.
  bool taken = quon_read_reg(hw, low_at) == low && quon_read_reg(hw, low_at + 4) == high;
  return taken ? FlagWrite::kTaken : FlagWrite::kRefused;
}

// The address words; entry 0 is the MAC's own and needs no flag: true
// when that was the entry written.
bool FirstAddress(quon_hw *hw, const uint8_t *address, uint32_t index, uint32_t *low, uint32_t *high) {
  AddressWords(address, low, high);
  if (index != 0) return false;
  quon_write_reg(hw, QUON_RAL_LOW, *low);
  quon_write_flush(hw);
  quon_write_reg(hw, QUON_RAH0, *high);
  quon_write_flush(hw);
  return true;
}

// The D0 and D3 forms of the older group's smart-speed bit on the vrek
// PHY; the first generation also kicks the interconnect when LPLU goes on.
int32_t SmartSpeed(quon_hw *hw, bool active) {
  if (active && hw->mac.type == quon_pelk8lan_a) quon_gig_downshift_workaround_pelk8lan(hw);
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  // Smart speed is off while low power is on. When low power goes off, the configured setting
  // decides: on sets the bit, off clears it, and with other values the call returns without a
  // write.
  if (active) {
    value &= (uint16_t)~QUON_PHY_SPEC_CTRL_SMART_SPEED;
  } else if (hw->phy.downshift_setting == kDownshiftOn) {
    value |= QUON_PHY_SPEC_CTRL_SMART_SPEED;
  } else if (hw->phy.downshift_setting == kDownshiftOff) {
    value &= (uint16_t)~QUON_PHY_SPEC_CTRL_SMART_SPEED;
  } else {
    return QUON_SUCCESS;
  }
  return hw->phy.ops.write_reg(hw, QUON_PHY_SPEC_CTRL, value);
}

}  // namespace

// Takes the flag in two stages: wait until nobody holds it, then set it and read it back until it
// sticks. After success the caller must call quon_release_swflag_pelk8lan. The flag does not nest:
// a second call by the holder finds the bit set, waits out the first stage and returns
// QUON_ERR_CONFIG.
int32_t quon_acquire_swflag_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex acquire, we ignore");
  uint32_t control = 0;
  bool free = false;
  for (uint32_t i = 0; i < kSwflagFreePolls && !free; ++i) {
    control = quon_read_reg(hw, QUON_EXTCNF_CTRL);
    if ((control & QUON_EXTCNF_CTRL_SWFLAG) == 0)
      free = true;
    else
      ZylDelayMilliseconds(1);
  }
  int32_t status = QUON_SUCCESS;
  if (!free) {
    QUON_DEBUG("SW has already locked the resource.\n");
    status = QUON_ERR_CONFIG;
  } else {
    // Setting the bit is only a request, which counts as granted once the bit reads back as set.
    // The other bits go back as the last poll read them.
    quon_write_reg(hw, QUON_EXTCNF_CTRL, control | QUON_EXTCNF_CTRL_SWFLAG);
    bool taken = false;
    for (uint32_t i = 0; i < kSwflagStickPolls && !taken; ++i) {
      control = quon_read_reg(hw, QUON_EXTCNF_CTRL);
      if (control & QUON_EXTCNF_CTRL_SWFLAG)
        taken = true;
      else
        ZylDelayMilliseconds(1);
    }
    if (!taken) {
      QUON_DEBUG("Failed to acquire the semaphore, FW or HW has it: FWSM=0x%8.8x EXTCNF_CTRL=0x%8.8x)\n",
                 quon_read_reg(hw, QUON_FWSM), control);
      // Withdraws the request, so that the flag is not granted later to a caller that has already
      // given up.
      quon_write_reg(hw, QUON_EXTCNF_CTRL, control & ~QUON_EXTCNF_CTRL_SWFLAG);
      status = QUON_ERR_CONFIG;
    }
  }
  if (status != QUON_SUCCESS) ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex release, we ignore");
  return status;
}

// Writes only when the flag is still set; if it has already gone, the register is left alone and
// the loss is just logged.
void quon_release_swflag_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  uint32_t control = quon_read_reg(hw, QUON_EXTCNF_CTRL);
  if (control & QUON_EXTCNF_CTRL_SWFLAG)
    quon_write_reg(hw, QUON_EXTCNF_CTRL, control & ~QUON_EXTCNF_CTRL_SWFLAG);
  else
    QUON_DEBUG("Semaphore unexpectedly released by sw/fw/hw\n");
  ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex release, we ignore");
}

bool quon_check_mng_mode_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  uint32_t fwsm = quon_read_reg(hw, QUON_FWSM);
  return (fwsm & QUON_FWSM_FW_VALID) && ((fwsm & QUON_FWSM_MODE_MASK) >> QUON_FWSM_MODE_SHIFT) == QUON_MNG_PT_MODE;
}

// Manageability has a bit of its own here, so no mode number is compared; firmware must still be
// marked valid.
bool quon_check_mng_mode_neskolan(quon_hw *hw) {
  QUON_TRACE();
  uint32_t fwsm = quon_read_reg(hw, QUON_FWSM);
  return (fwsm & QUON_FWSM_FW_VALID) && (fwsm & QUON_FWSM_MNG_NEWER);
}

// Nothing is returned to the caller: an index at or past rx_addr_count, a flag that was not
// obtained and a refused write show only in the debug output.
void quon_rar_set_nesko2lan(quon_hw *hw, uint8_t *address, uint32_t index) {
  QUON_TRACE();
  uint32_t low = 0, high = 0;
  if (FirstAddress(hw, address, index, &low, &high)) return;
  if (index < hw->mac.rx_addr_count) {
    // Shared entry n - 1 is at the base plus n strides.
    FlagWrite result = WriteUnderFlag(hw, QUON_SHRA_BASE + QUON_RA_STRIDE * index, low, high);
    if (result == FlagWrite::kTaken) return;
    if (result == FlagWrite::kRefused)
      QUON_DEBUG("SHRA[%d] might be locked by Jov - FWSM=0x%8.8x\n", (int)(index - 1), quon_read_reg(hw, QUON_FWSM));
  }
  QUON_DEBUG("Failed to write receive address at index %d\n", (int)index);
}

void quon_rar_set_nesko_pym(quon_hw *hw, uint8_t *address, uint32_t index) {
  QUON_TRACE();
  uint32_t low = 0, high = 0;
  if (FirstAddress(hw, address, index, &low, &high)) return;
  if (index < hw->mac.rx_addr_count) {
    // The field is a limit: 0 locks nothing, 1 locks every entry handled here, and a larger value
    // leaves the entries up to it writable. With 3, entries 1 to 3 pass and entry 4 is refused.
    uint32_t lock = (quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_WLOCK_MASK) >> QUON_FWSM_WLOCK_SHIFT;
    if ((lock == 0 || (lock != 1 && lock >= index)) &&
        WriteUnderFlag(hw, QUON_RAL_LOW + QUON_RA_STRIDE * index, low, high) == FlagWrite::kTaken)
      return;
  }
  QUON_DEBUG("Failed to write receive address at index %d\n", (int)index);
}

// The generic update comes first, and the PHY's wakeup table is then filled from mc_table_copy. If
// the PHY lock or the wakeup page cannot be had, the PHY copy is skipped and the caller is not
// told.
void quon_update_mc_addr_list_nesko2lan(quon_hw *hw, uint8_t *list, uint32_t count) {
  QUON_TRACE();
  quon_update_mc_addr_list_generic(hw, list, count);
  if (hw->phy.ops.acquire(hw) != QUON_SUCCESS) return;
  uint16_t saved = 0;
  if (quon_enable_phy_wakeup_reg_access_ozm(hw, &saved) == QUON_SUCCESS) {
    for (uint32_t i = 0; i < hw->mac.mc_table_size; ++i) {
      // A PHY register takes 16 bits, so each 32-bit entry needs two, low half first: entry 3 goes
      // to offsets 6 and 7.
      uint32_t entry = hw->mac.mc_table_copy[i];
      (void)hw->phy.ops.write_reg_page(hw, QUON_WAKEUP_REG(QUON_WAKEUP_MTA + 2 * i), (uint16_t)entry);
      (void)hw->phy.ops.write_reg_page(hw, QUON_WAKEUP_REG(QUON_WAKEUP_MTA + 2 * i + 1), (uint16_t)(entry >> 16));
    }
    (void)quon_disable_phy_wakeup_reg_access_ozm(hw, &saved);
  }
  hw->phy.ops.release(hw);
}

void quon_copy_rx_addrs_to_phy_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.acquire(hw) != QUON_SUCCESS) return;
  uint16_t saved = 0;
  // Without the wakeup page open these writes would land in other registers.
  if (quon_enable_phy_wakeup_reg_access_ozm(hw, &saved) == QUON_SUCCESS) {
    for (uint32_t i = 0; i < (uint32_t)hw->mac.rx_addr_count + kExtraPhyAddresses; ++i) {
      // The source is the MAC's own registers, so these must be set before the copy. Each entry
      // takes four PHY registers, entry 2 those at offsets 8 to 11. Cutting the high word to 16
      // bits drops its valid bit, so the fourth register carries that separately.
      uint32_t low = quon_read_reg(hw, QUON_RAL(i));
      uint32_t high = quon_read_reg(hw, QUON_RAH(i));
      (void)hw->phy.ops.write_reg_page(hw, QUON_WAKEUP_REG(QUON_WAKEUP_RAR + 4 * i), (uint16_t)low);
      (void)hw->phy.ops.write_reg_page(hw, QUON_WAKEUP_REG(QUON_WAKEUP_RAR + 4 * i + 1), (uint16_t)(low >> 16));
      (void)hw->phy.ops.write_reg_page(hw, QUON_WAKEUP_REG(QUON_WAKEUP_RAR + 4 * i + 2), (uint16_t)high);
      (void)hw->phy.ops.write_reg_page(hw, QUON_WAKEUP_REG(QUON_WAKEUP_RAR + 4 * i + 3),
                                       (high & QUON_RAH_AV) ? QUON_WAKEUP_RAR_VALID : 0);
    }
    (void)quon_disable_phy_wakeup_reg_access_ozm(hw, &saved);
  }
  hw->phy.ops.release(hw);
}

// A block set in software wins without a register read. Otherwise the firmware's bit decides, and
// a set bit means that a reset is allowed.
int32_t quon_check_reset_block_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.reset_blocked) return QUON_BLK_PHY_RESET;
  return (quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_RSPCIPHY) ? QUON_SUCCESS : QUON_BLK_PHY_RESET;
}

// Carries the SMBus address from the MAC register into the PHY. It uses the locked register calls,
// so the caller must already hold the PHY lock, as quon_sw_lcd_config_pelk8lan does.
int32_t quon_write_smbus_addr(quon_hw *hw) {
  uint32_t smbus = quon_read_reg(hw, QUON_SMBUS_CTRL);
  uint32_t freq = (smbus >> QUON_SMBUS_CTRL_FREQ_SHIFT) & QUON_SMBUS_CTRL_FREQ_MASK;
  uint16_t value = 0;
  int32_t status = quon_read_phy_reg_svt_locked(hw, QUON_SVT_SMB_ADDR, &value);
  if (status != QUON_SUCCESS) return status;
  value = (uint16_t)((value & ~QUON_SVT_SMB_ADDR_MASK) |
                     ((smbus >> QUON_SMBUS_CTRL_ADDR_SHIFT) & QUON_SMBUS_CTRL_ADDR_MASK));
  value |= QUON_SVT_SMB_ADDR_PEC_ENABLE | QUON_SVT_SMB_ADDR_VALID;
  if (hw->phy.type == quon_phy_abrun_c) {
    // The MAC's frequency value is one higher than the PHY's: 3 becomes 2, which sets the high bit
    // and clears the low one. A 0 has no counterpart, so the frequency bits stay as read and the
    // address is still written.
    if (freq == 0) {
      ZylMaskedDebugPrint(kQuonDebugError, "%s: Unsupported SMB frequency in PHY\n", __func__);
    } else {
      freq -= 1;
      value &= (uint16_t)~(QUON_SVT_SMB_FREQ_LOW | QUON_SVT_SMB_FREQ_HIGH);
      if (freq & 1) value |= QUON_SVT_SMB_FREQ_LOW;
      if (freq & 2) value |= QUON_SVT_SMB_FREQ_HIGH;
    }
  }
  return quon_write_phy_reg_svt_locked(hw, QUON_SVT_SMB_ADDR, value);
}

// Replays register writes that the NVM stores as pairs, a data word and then an address word.
// Inside the do block both errors and the cases with nothing to configure leave by break, so the
// one release at the end serves them all; without an error the result is success.
int32_t quon_sw_lcd_config_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_type type = hw->mac.type;
  uint32_t mask;
  if (type == quon_pelk8lan_a && hw->phy.type == quon_phy_vrek_3) {
    mask = (hw->device_id == kSwConfigDeviceA || hw->device_id == kSwConfigDeviceB) ? QUON_FEXTNVM_SW_CONFIG
                                                                                      : QUON_FEXTNVM_SW_CONFIG_NEWER;
  } else if (type >= quon_pelk8lan_d) {
    mask = QUON_FEXTNVM_SW_CONFIG_NEWER;
  } else {
    return QUON_SUCCESS;
  }
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  do {
    if ((quon_read_reg(hw, QUON_FEXTNVM) & mask) == 0) break;
    uint32_t control = quon_read_reg(hw, QUON_EXTCNF_CTRL);
    if (type < quon_pelk8lan_e && (control & QUON_EXTCNF_CTRL_LCD_WRITE_ENABLE)) break;
    uint32_t pairs = (quon_read_reg(hw, QUON_EXTCNF_SIZE) & QUON_EXTCNF_SIZE_MASK) >> QUON_EXTCNF_SIZE_SHIFT;
    if (pairs == 0) break;
    // The pointer counts double words while the NVM is read by words, so a pointer of 0x20 becomes
    // word 0x40.
    uint32_t base = ((control & QUON_EXTCNF_CTRL_POINTER_MASK) >> QUON_EXTCNF_CTRL_POINTER_SHIFT) * 2;
    if ((type == quon_pelk8lan_d && !(control & QUON_EXTCNF_CTRL_OEM_WRITE_ENABLE)) || type >= quon_pelk8lan_e) {
      status = quon_write_smbus_addr(hw);
      if (status != QUON_SUCCESS) break;
      uint32_t led = quon_read_reg(hw, QUON_LEDCTL);
      status = quon_write_phy_reg_svt_locked(hw, QUON_SVT_LED_CONFIG, (uint16_t)led);
      if (status != QUON_SUCCESS) break;
    }
    uint32_t page = 0;
    for (uint32_t i = 0; i < pairs; ++i) {
      uint16_t data = 0, address = 0;
      status = hw->nvm.ops.read(hw, (uint16_t)(base + 2 * i), 1, &data);
      if (status != QUON_SUCCESS) break;
      status = hw->nvm.ops.read(hw, (uint16_t)(base + 2 * i + 1), 1, &address);
      if (status != QUON_SUCCESS) break;
      // A pair addressed to the page register is not written. Its data is kept and merged into the
      // addresses that follow, until the next such pair.
      if (address == QUON_PHY_PAGE_SELECT) {
        page = data;
        continue;
      }
      status = hw->phy.ops.write_reg_locked(hw, (address & QUON_PHY_REG_MASK) | page, data);
      if (status != QUON_SUCCESS) break;
    }
  } while (false);
  hw->phy.ops.release(hw);
  return status;
}

// Brings the PHY's gigabit-disable and low-power bits into line with the MAC's PHY control
// register. Success is also the result when the MAC type or the configuration bits mean that
// nothing is to be written.
int32_t quon_oem_bits_config_pelk8lan(quon_hw *hw, bool d0_state) {
  QUON_TRACE();
  if (hw->mac.type < quon_pelk8lan_d) return QUON_SUCCESS;
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  bool oem_locked = hw->mac.type == quon_pelk8lan_d &&
                    (quon_read_reg(hw, QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_OEM_WRITE_ENABLE);
  if (oem_locked || !(quon_read_reg(hw, QUON_FEXTNVM) & QUON_FEXTNVM_SW_CONFIG_NEWER)) {
    hw->phy.ops.release(hw);
    return QUON_SUCCESS;
  }
  uint32_t control = quon_read_reg(hw, QUON_PHY_CTRL);
  uint16_t value = 0;
  status = hw->phy.ops.read_reg_locked(hw, QUON_SVT_OEM_BITS, &value);
  if (status != QUON_SUCCESS) {
    hw->phy.ops.release(hw);
    return status;
  }
  value &= (uint16_t)~(QUON_OEM_BITS_GBE_DISABLE | QUON_OEM_BITS_LPLU);
  // In D0 only the plain bits count; outside D0 either the plain or the non-D0 bit is enough. With
  // just QUON_PHY_CTRL_NOND0A_LPLU set, low power goes on when d0_state is false and stays off
  // when it is true.
  bool gbe_off = d0_state ? (control & QUON_PHY_CTRL_GBE_DISABLE)
                          : (control & (QUON_PHY_CTRL_GBE_DISABLE | QUON_PHY_CTRL_NOND0A_GBE_DISABLE));
  bool lplu =
      d0_state ? (control & QUON_PHY_CTRL_D0A_LPLU) : (control & (QUON_PHY_CTRL_D0A_LPLU | QUON_PHY_CTRL_NOND0A_LPLU));
  if (gbe_off) value |= QUON_OEM_BITS_GBE_DISABLE;
  if (lplu) value |= QUON_OEM_BITS_LPLU;
  // The restart is left out while resets are blocked, and on quon_pelk8lan_d also outside D0; the
  // other bits are written either way.
  if ((d0_state || hw->mac.type != quon_pelk8lan_d) && !Blocked(hw)) value |= QUON_OEM_BITS_RESTART_AN;
  status = hw->phy.ops.write_reg_locked(hw, QUON_SVT_OEM_BITS, value);
  hw->phy.ops.release(hw);
  return status;
}

// While the gate bit is set, hardware leaves the PHY configuration to software. MAC types before
// quon_pelk8lan_e are not touched.
void quon_gate_hw_phy_config_pelk8lan(quon_hw *hw, bool gate) {
  QUON_TRACE();
  if (hw->mac.type < quon_pelk8lan_e) return;
  uint32_t control = quon_read_reg(hw, QUON_EXTCNF_CTRL);
  control = gate ? control | QUON_EXTCNF_CTRL_GATE_PHY_CFG : control & ~QUON_EXTCNF_CTRL_GATE_PHY_CFG;
  quon_write_reg(hw, QUON_EXTCNF_CTRL, control);
}

void quon_lan_init_done_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  uint32_t status = 0;
  bool done = false;
  for (uint32_t i = 0; i < kLanInitPolls && !done; ++i) {
    status = quon_read_reg(hw, QUON_STATUS);
    done = (status & QUON_STATUS_LAN_INIT_DONE) != 0;
    ZylDelayMicroseconds(kLanInitPollUs);
  }
  if (!done) QUON_DEBUG("LAN_INIT_DONE not set, increase timeout\n");
  // Clears the bit, after a timeout too, so that the next wait cannot mistake this completion for
  // its own.
  quon_write_reg(hw, QUON_STATUS, status & ~QUON_STATUS_LAN_INIT_DONE);
}

// The workarounds come first, then the NVM configuration, then the OEM bits. The configuration
// steps take the PHY lock themselves, so the caller must not hold it. A blocked PHY skips
// everything and counts as success.
int32_t quon_post_phy_reset_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (Blocked(hw)) return QUON_SUCCESS;
  ZylDelayMilliseconds(kPostResetWaitMs);
  int32_t status = QUON_SUCCESS;
  if (hw->mac.type == quon_pelk8lan_d) status = quon_svt_phy_workarounds_pelk8lan(hw);
  if (hw->mac.type == quon_pelk8lan_e) status = quon_qmb_phy_workarounds_pelk8lan(hw);
  if (status == QUON_SUCCESS && hw->device_id == kTuningDevice) status = quon_svt_phy_tuning_workaround_pelk8lan(hw);
  if (status != QUON_SUCCESS) return status;
  if (hw->mac.type >= quon_pelk8lan_d) {
    (void)quon_modify_phy_reg(hw, QUON_SVT_PORT_GEN_CFG, QUON_PORT_GEN_CFG_PELK8_CLEAR, 0);
  }
  status = quon_sw_lcd_config_pelk8lan(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_oem_bits_config_pelk8lan(hw, true);
  if (hw->mac.type == quon_pelk8lan_e) {
    // The same firmware test closed the gate in quon_phy_hw_reset_pelk8lan. It is opened here only
    // after software has finished its own configuration and a further 10 ms have passed.
    if (!(quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_FW_VALID)) {
      ZylDelayMilliseconds(kPostResetWaitMs);
      quon_gate_hw_phy_config_pelk8lan(hw, false);
    }
    // The EMI write runs after a failed OEM step, but cannot hide that failure.
    int32_t emi = hw->phy.ops.acquire(hw);
    if (emi == QUON_SUCCESS) {
      emi = quon_write_emi_reg_locked(hw, QUON_EMI_NESKO2_SETTING, QUON_EMI_NESKO2_SETTING_VALUE);
      hw->phy.ops.release(hw);
    }
    if (status == QUON_SUCCESS) status = emi;
  }
  return status;
}

int32_t quon_phy_hw_reset_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // The gate has to be closed before the reset, or hardware could start configuring the PHY while
  // the steps after the reset are still at work.
  if (hw->mac.type == quon_pelk8lan_e && !(quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_FW_VALID))
    quon_gate_hw_phy_config_pelk8lan(hw, true);
  int32_t status = quon_phy_hw_reset_generic(hw);
  if (status != QUON_SUCCESS) return status;
  return quon_post_phy_reset_pelk8lan(hw);
}

int32_t quon_set_mdio_slow_mode_svt(quon_hw *hw) {
  QUON_TRACE();
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_SVT_KMRN_MODE, &value);
  if (status != QUON_SUCCESS) return status;
  return hw->phy.ops.write_reg(hw, QUON_SVT_KMRN_MODE, (uint16_t)(value | QUON_KMRN_MODE_SLOW_MDIO));
}

// For most PHY types the MAC's control bit is the whole setting. quon_phy_vrek_3 also needs its
// smart-speed bit changed, and quon_phy_ozm is left alone with success returned.
int32_t quon_set_d0_lplu_state_pelk8lan(quon_hw *hw, bool active) {
  QUON_TRACE();
  if (hw->phy.type == quon_phy_ozm) return QUON_SUCCESS;
  uint32_t control = quon_read_reg(hw, QUON_PHY_CTRL);
  quon_write_reg(hw, QUON_PHY_CTRL, active ? control | QUON_PHY_CTRL_D0A_LPLU : control & ~QUON_PHY_CTRL_D0A_LPLU);
  if (hw->phy.type != quon_phy_vrek_3) return QUON_SUCCESS;
  return SmartSpeed(hw, active);
}

int32_t quon_set_d3_lplu_state_pelk8lan(quon_hw *hw, bool active) {
  QUON_TRACE();
  uint32_t control = quon_read_reg(hw, QUON_PHY_CTRL);
  if (active) {
    uint16_t adv = hw->phy.autoneg_advertised;
    // Low power outside D0 is turned on only for these three sets of advertised speeds. For others
    // the call changes nothing and still returns success; turning it off has no such condition.
    if (adv != QUON_ALL_SPEED_DUPLEX && adv != QUON_ALL_NOT_GIG && adv != QUON_ALL_10_SPEED) return QUON_SUCCESS;
    quon_write_reg(hw, QUON_PHY_CTRL, control | QUON_PHY_CTRL_NOND0A_LPLU);
  } else {
    quon_write_reg(hw, QUON_PHY_CTRL, control & ~QUON_PHY_CTRL_NOND0A_LPLU);
  }
  if (hw->phy.type != quon_phy_vrek_3) return QUON_SUCCESS;
  return SmartSpeed(hw, active);
}

// The setting lives in the PHY's OEM bits here. It is written even while resets are blocked; only
// the restart of autonegotiation is then left out.
int32_t quon_set_lplu_state_neskolan(quon_hw *hw, bool active) {
  QUON_TRACE();
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_SVT_OEM_BITS, &value);
  if (status != QUON_SUCCESS) return status;
  value = active ? (uint16_t)(value | QUON_OEM_BITS_LPLU) : (uint16_t)(value & ~QUON_OEM_BITS_LPLU);
  if (!Blocked(hw)) value |= QUON_OEM_BITS_RESTART_AN;
  return hw->phy.ops.write_reg(hw, QUON_SVT_OEM_BITS, value);
}
