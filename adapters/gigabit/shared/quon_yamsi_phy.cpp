// The server generations' PHY: its set-up (which register path, which PHY
// type and slots), the address search of an SGMII PHY behind the I2C
// command register, the two register paths, the SGMII PHY reset,
// low-power link-up of the vrek PHY and the copper power-down.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_phy_ids.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_yamsi.h"

namespace {

// Sets up the PHY side of a port. For copper media the set-up method installs the common slots,
// picks one register path, has the PHY's address and id found, and lets the id choose
// type-specific slots from a table. The order matters, because the register methods here take the
// acquire and release slots from the hw record on each call, so those must be in place before the
// first PHY access. Results stay in hw->phy, which the reset, low-power and power-down methods use
// later through the same slots.
constexpr uint32_t kPhyResetHoldUs = 100;
// Probe range for the I2C search, both ends included, and the wait in milliseconds before the
// first probe.
constexpr uint32_t kI2cPhyFirst = 1, kI2cPhyLast = 7, kSgmiiPowerUpMs = 300;
// Exclusive bound: registers 0 to 255 pass, 256 is refused.
constexpr uint32_t kSgmiiRegLimit = 256;

// One supported PHY: its exact id, the type it maps to and the functions that replace the slot
// defaults.
struct PhyRow {
  uint32_t id;
  uint32_t type;
  int32_t (*check_polarity)(quon_hw *);
  int32_t (*get_phy_info)(quon_hw *);
  int32_t (*get_cable_length)(quon_hw *);
  int32_t (*force_speed_duplex)(quon_hw *);
  int32_t (*set_d0_lplu_state)(quon_hw *, bool);
  int32_t (*set_d3_lplu_state)(quon_hw *, bool);
};
// A null cell keeps the slot's generic default.
constexpr PhyRow kPhys[] = {
    {kQuonPhyIdM88MediaSwap, quon_phy_m88, quon_check_polarity_m88, quon_get_phy_info_m88,
     quon_get_cable_length_m88_gen2, quon_phy_force_speed_duplex_m88, nullptr, nullptr},
    {0x01410DC0, quon_phy_m88, quon_check_polarity_m88, quon_get_phy_info_m88, quon_get_cable_length_m88_gen2,
     quon_phy_force_speed_duplex_m88, nullptr, nullptr},
    {0x01410DF0, quon_phy_m88, quon_check_polarity_m88, quon_get_phy_info_m88, quon_get_cable_length_m88_gen2,
     quon_phy_force_speed_duplex_m88, nullptr, nullptr},
    {QUON_M88_YELTA_PHY_ID, quon_phy_m88, quon_check_polarity_m88, quon_get_phy_info_m88,
     quon_get_cable_length_m88_gen2, quon_phy_force_speed_duplex_m88, nullptr, nullptr},
    {0x01410CC0, quon_phy_m88, quon_check_polarity_m88, quon_get_phy_info_m88, quon_get_cable_length_m88,
     quon_phy_force_speed_duplex_m88, nullptr, nullptr},
    {0x01410CD0, quon_phy_m88, quon_check_polarity_m88, quon_get_phy_info_m88, quon_get_cable_length_m88,
     quon_phy_force_speed_duplex_m88, nullptr, nullptr},
    {0x02A80390, quon_phy_vrek_3, quon_check_polarity_vrek, quon_get_phy_info_vrek, quon_get_cable_length_vrek_2,
     quon_phy_force_speed_duplex_vrek, quon_set_d0_lplu_state_yamsi, quon_set_d3_lplu_state_generic},
    {0x02A80391, quon_phy_vrek_3, quon_check_polarity_vrek, quon_get_phy_info_vrek, quon_get_cable_length_vrek_2,
     quon_phy_force_speed_duplex_vrek, quon_set_d0_lplu_state_yamsi, quon_set_d3_lplu_state_generic},
    {0x015403A0, quon_phy_abrun_d, quon_check_polarity_abrun, quon_get_phy_info_abrun, quon_get_cable_length_abrun,
     quon_phy_force_speed_duplex_abrun, quon_set_d0_lplu_state_dovra, quon_set_d3_lplu_state_dovra},
    {0x015403B0, quon_phy_abrun_d, quon_check_polarity_abrun, quon_get_phy_info_abrun, quon_get_cable_length_abrun,
     quon_phy_force_speed_duplex_abrun, quon_set_d0_lplu_state_dovra, quon_set_d3_lplu_state_dovra},
    {0x01410C00, quon_phy_zelp, quon_check_polarity_m88, quon_get_phy_info_m88, quon_get_cable_length_m88_gen2,
     quon_phy_force_speed_duplex_m88, quon_set_d0_lplu_state_dovra, quon_set_d3_lplu_state_dovra},
};

// T is deduced from both arguments, so a table function whose signature differs from its slot does
// not compile.
template <typename T>
void Set(T &slot, T value) {
  if (value != nullptr) slot = value;
}

// Needs phy.id filled in already. The id must match a row exactly; with no match, type and slots
// stay untouched and false is returned, which the caller turns into QUON_ERR_PHY.
bool ChooseType(quon_hw *hw) {
  for (const PhyRow &row : kPhys) {
    if (row.id != hw->phy.id) continue;
    quon_phy_ops &ops = hw->phy.ops;
    hw->phy.type = row.type;
    Set(ops.check_polarity, row.check_polarity);
    Set(ops.get_phy_info, row.get_phy_info);
    Set(ops.get_cable_length, row.get_cable_length);
    Set(ops.force_speed_duplex, row.force_speed_duplex);
    Set(ops.set_d0_lplu_state, row.set_d0_lplu_state);
    Set(ops.set_d3_lplu_state, row.set_d3_lplu_state);
    return true;
  }
  return false;
}

// A PHY strapped to switch between two media ports is checked per port.
int32_t InstallMediaSwap(quon_hw *hw) {
  // The page has to be selected first, since the media control register is read from that page.
  int32_t status = hw->phy.ops.write_reg(hw, QUON_M88_PAGE_SELECT, QUON_M88_MEDIA_PAGE);
  if (status != QUON_SUCCESS) return status;
  uint16_t value = 0;
  status = hw->phy.ops.read_reg(hw, QUON_M88_MEDIA_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  uint16_t mode = (uint16_t)((value & QUON_M88_MEDIA_MODE_MASK) >> QUON_M88_MEDIA_MODE_SHIFT);
  // Modes 0 and 1 keep the link check that the MAC already has.
  if (mode == 2 || mode == 3) hw->mac.ops.check_for_link = quon_check_for_link_media_swap;
  return QUON_SUCCESS;
}

}  // namespace

int32_t quon_init_phy_params_yamsi(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_info &phy = hw->phy;
  quon_phy_ops &ops = phy.ops;
  // Installed ahead of the media test, so ports without copper media get the I2C byte access too.
  ops.read_i2c_byte = quon_read_i2c_byte_generic;
  ops.write_i2c_byte = quon_write_i2c_byte_generic;
  if (phy.media_type != quon_media_type_copper) {
    // The same value as kQuonPhyNone; no PHY register path, id search or copper slot is set for
    // such a port.
    phy.type = 1;
    return QUON_SUCCESS;
  }
  ops.power_up = quon_power_up_phy_copper;
  ops.power_down = quon_power_down_phy_copper_yamsi;
  ops.check_reset_block = quon_check_reset_block_generic;
  ops.phy_sw_reset = quon_phy_sw_reset_generic;
  ops.get_cfg_done = quon_get_cfg_done_yamsi;
  ops.acquire = quon_acquire_phy_yamsi;
  ops.release = quon_release_phy_yamsi;
  phy.advertise_allowed = QUON_ALL_SPEED_DUPLEX;
  phy.reset_hold_us = kPhyResetHoldUs;
  bool sgmii = quon_sgmii_active_yamsi(hw);
  uint32_t ctrl_ext = quon_read_reg(hw, QUON_CTRL_EXT);
  ops.phy_hw_reset = sgmii ? quon_phy_hw_reset_sgmii_yamsi : quon_phy_hw_reset_generic;
  // The bit is written both ways, so a setting left from earlier cannot survive a change of mode;
  // the other bits are kept.
  ctrl_ext = sgmii ? ctrl_ext | QUON_CTRL_EXT_I2C_ENA : ctrl_ext & ~QUON_CTRL_EXT_I2C_ENA;
  quon_write_reg(hw, QUON_CTRL_EXT, ctrl_ext);
  (void)quon_reset_mdicnfg_dovra(hw);

  quon_mac_type type = hw->mac.type;
  // SGMII behind I2C is tested before the MAC type: a yamsi_c port takes the I2C path in that case
  // and the dovra path otherwise. The range test below relies on the order of the quon_mac_type
  // values.
  if (sgmii && !quon_sgmii_uses_mdio_yamsi(hw)) {
    ops.read_reg = quon_read_phy_reg_sgmii_yamsi;
    ops.write_reg = quon_write_phy_reg_sgmii_yamsi;
  } else if (type >= quon_yamsi_c && type <= quon_yamsi_e) {
    ops.read_reg = quon_read_phy_reg_dovra;
    ops.write_reg = quon_write_phy_reg_dovra;
  } else if (type == quon_sabro_a || type == quon_sabro_b) {
    ops.read_reg = quon_read_phy_reg_zelp;
    ops.write_reg = quon_write_phy_reg_zelp;
  } else {
    ops.read_reg = quon_read_phy_reg_vrek;
    ops.write_reg = quon_write_phy_reg_vrek;
  }

  int32_t status;
  if (hw->mac.special_device_id) {
    // Replaced before the scan, so any register method that goes through these slots uses the new
    // pair from here on.
    ops.acquire = quon_null_ops_generic;
    ops.release = quon_null_phy_generic;
    (void)quon_scan_phy_address(hw);
    status = QUON_SUCCESS;
  } else {
    status = quon_get_phy_id_yamsi(hw);
  }
  // An id outside the table overrides whatever status came before, while a match does not clear an
  // earlier error.
  if (!ChooseType(hw)) status = QUON_ERR_PHY;
  if (phy.id == kQuonPhyIdM88MediaSwap) {
    int32_t swap = InstallMediaSwap(hw);
    if (swap != QUON_SUCCESS) return swap;
  }
  return status;
}

// Finds the address in one of three ways: fixed at 1 without SGMII, read from a MAC register for
// SGMII over MDIO, or probed over I2C. The probe needs the acquire and release slots to be set.
int32_t quon_get_phy_id_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (!quon_sgmii_active_yamsi(hw)) {
    hw->phy.addr = 1;
    return quon_get_phy_id(hw);
  }
  if (quon_sgmii_uses_mdio_yamsi(hw)) {
    quon_mac_type type = hw->mac.type;
    uint32_t reg;
    if (type == quon_yamsi_a || type == quon_yamsi_b)
      reg = QUON_MDIC;
    else if (type >= quon_yamsi_c && type <= quon_sabro_b)
      reg = QUON_MDICNFG;
    else
      return QUON_ERR_PHY;
    hw->phy.addr = (quon_read_reg(hw, reg) & QUON_MDIC_PHY_MASK) >> QUON_MDIC_PHY_SHIFT;
    return quon_get_phy_id(hw);
  }
  // Kept so that the found and not-found paths both put the register back at the end.
  uint32_t saved = quon_read_reg(hw, QUON_CTRL_EXT);
  quon_write_reg(hw, QUON_CTRL_EXT, saved & ~QUON_CTRL_EXT_SDP3_DATA);
  // Pushes the register write out to the device, so the delay does not start while it is still
  // posted.
  quon_write_flush(hw);
  ZylDelayMilliseconds(kSgmiiPowerUpMs);
  bool found = false;
  // The address field itself is the loop counter, because the read takes no address argument. A
  // hit at 5 leaves 5 in place; a full miss ends at 8 and is reset to 0 below.
  for (hw->phy.addr = kI2cPhyFirst; hw->phy.addr <= kI2cPhyLast; ++hw->phy.addr) {
    uint16_t vendor = 0;
    if (quon_read_phy_reg_sgmii_yamsi(hw, QUON_PHY_ID1, &vendor) != QUON_SUCCESS) {
      QUON_DEBUG("PHY address %u was unreadable\n", hw->phy.addr);
      // One failed read does not end the search; the next address is tried.
      continue;
    }
    QUON_DEBUG("Vendor ID 0x%08X read at address %u\n", vendor, hw->phy.addr);
    if (vendor == QUON_M88_VENDOR_ID) {
      found = true;
      break;
    }
  }
  int32_t status;
  if (found) {
    // Runs before CTRL_EXT is restored, while the PHY still has the pin state used for the probe.
    status = quon_get_phy_id(hw);
  } else {
    hw->phy.addr = 0;
    status = QUON_ERR_PHY;
  }
  quon_write_reg(hw, QUON_CTRL_EXT, saved);
  return status;
}

int32_t quon_read_phy_reg_sgmii_yamsi(quon_hw *hw, uint32_t reg, uint16_t *value) {
  QUON_TRACE();
  // Checked before the lock is taken, so a refusal has nothing to release and leaves the value
  // untouched.
  if (reg >= kSgmiiRegLimit) {
    QUON_DEBUG("PHY Address %u is out of range\n", reg);
    return QUON_ERR_PARAM;
  }
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_read_phy_reg_i2c(hw, reg, value);
  // Released after a failed transfer as well; the transfer's status is what the caller gets.
  hw->phy.ops.release(hw);
  return status;
}

int32_t quon_write_phy_reg_sgmii_yamsi(quon_hw *hw, uint32_t reg, uint16_t value) {
  QUON_TRACE();
  if (reg >= kSgmiiRegLimit) {
    QUON_DEBUG("PHY Address %d is out of range\n", (int)reg);
    return QUON_ERR_PARAM;
  }
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_write_phy_reg_i2c(hw, reg, value);
  hw->phy.ops.release(hw);
  return status;
}

// Wraps one MDIC transfer in the acquire and release slots; a failed acquire returns at once
// without a release.
int32_t quon_read_phy_reg_dovra(quon_hw *hw, uint32_t reg, uint16_t *value) {
  QUON_TRACE();
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_read_phy_reg_mdic(hw, reg, value);
  hw->phy.ops.release(hw);
  return status;
}

int32_t quon_write_phy_reg_dovra(quon_hw *hw, uint32_t reg, uint16_t value) {
  QUON_TRACE();
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  status = quon_write_phy_reg_mdic(hw, reg, value);
  hw->phy.ops.release(hw);
  return status;
}

// Resets by register writes through the installed path. Without a write slot it reports success
// and does nothing; if the mode write fails, the soft reset is not attempted.
int32_t quon_phy_hw_reset_sgmii_yamsi(quon_hw *hw) {
  QUON_TRACE();
  QUON_DEBUG("Soft resetting SGMII attached PHY...\n");
  if (hw->phy.ops.write_reg == nullptr) return QUON_SUCCESS;
  int32_t status = hw->phy.ops.write_reg(hw, QUON_SGMII_PHY_MODE, QUON_SGMII_PHY_MODE_RESET_VALUE);
  if (status != QUON_SUCCESS) return status;
  return hw->phy.ops.phy_sw_reset(hw);
}

// Changes the low-power bit first, then SmartSpeed. Turning low power on clears SmartSpeed
// whatever the downshift setting; turning it off sets it for setting 1 and clears it for 2.
int32_t quon_set_d0_lplu_state_yamsi(quon_hw *hw, bool active) {
  QUON_TRACE();
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_POWER_MGMT, &value);
  if (status != QUON_SUCCESS) return status;
  value = active ? (uint16_t)(value | QUON_PHY_POWER_MGMT_D0_LPLU) : (uint16_t)(value & ~QUON_PHY_POWER_MGMT_D0_LPLU);
  status = hw->phy.ops.write_reg(hw, QUON_PHY_POWER_MGMT, value);
  if (status != QUON_SUCCESS) return status;
  uint32_t downshift = hw->phy.downshift_setting;
  if (!active && downshift != 1 && downshift != 2) return QUON_SUCCESS;  // left as it is
  status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  if (active || downshift == 2)
    value &= (uint16_t)~QUON_PHY_SPEC_CTRL_SMART_SPEED;
  else
    value |= QUON_PHY_SPEC_CTRL_SMART_SPEED;
  return hw->phy.ops.write_reg(hw, QUON_PHY_SPEC_CTRL, value);
}

// Leaves the PHY powered when the slot is empty, when management pass-through is enabled, or when
// the reset check answers anything but success.
void quon_power_down_phy_copper_yamsi(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.check_reset_block == nullptr) return;
  if (quon_enable_mng_pass_thru(hw)) return;
  if (hw->phy.ops.check_reset_block(hw) != QUON_SUCCESS) return;
  quon_power_down_phy_copper(hw);
}
