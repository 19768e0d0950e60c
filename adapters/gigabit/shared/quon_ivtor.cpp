// The server interconnect generation (MAC type 18): two LAN functions,
// resource claims in SW_FW_SYNC, a paged PHY on the management interface,
// the MAC-PHY interconnect behind an indirect register, reset,
// initialisation and the copper link set-up.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {

// The one device ID treated as serdes. quon_init_mac_params_ivtor takes every other ID as copper,
// so a further serdes ID has to be added to its test too, or the board gets the copper link
// operations.
constexpr uint16_t kSerdesDevice = 0x1098;
// quon_get_cfg_done_ivtor waits 1 ms between polls, so 100 polls bound the wait at roughly 100 ms.
constexpr uint32_t kCfgDonePolls = 100;
// PormelAccess waits this long three times when the page check is on, so a checked access spends
// 600 us on waits alone.
constexpr uint32_t kPageWaitUs = 200;
// Fifty 5 ms waits: a quarter of a second before the claim gives up.
constexpr uint32_t kSwfwRounds = 50;

// Two overlapping tables in one: entry n is the lower bound for cable code n and entry n + 5 its
// upper bound. Eleven entries therefore serve codes 0 to 5, and adding or removing one changes
// which codes quon_get_cable_length_ivtor accepts.
constexpr uint16_t kCableLengths[] = {0, 60, 115, 150, 150, 60, 115, 150, 180, 180, 255};
constexpr uint32_t kCableCodeSpan = 5;

// Function 0 maps to the first PHY claim and every other function number to the second, so
// hw->bus.func must be filled in before a PHY claim is taken. Acquire and release both derive the
// mask here; if the number changed between them, the wrong bit would be released.
uint16_t PhyMask(const quon_hw *hw) { return hw->bus.func == 0 ? QUON_SWFW_PHY0_SM : QUON_SWFW_PHY1_SM; }

// The OR comes last, so a bit named in both masks ends up set. With clear 0xF0 and set 0x30, a
// register holding 0x1A5 becomes 0x105 and then 0x135.
void Modify(quon_hw *hw, uint32_t offset, uint32_t clear, uint32_t set) {
  quon_write_reg(hw, offset, (quon_read_reg(hw, offset) & ~clear) | set);
}

// A failed read returns before the write, so the initial 0 in value is not written back over the
// register. The read and the write each take and drop the CSR claim themselves; the caller does
// not have to hold it.
int32_t ModifyIlvr(quon_hw *hw, uint32_t reg, uint16_t clear, uint16_t set) {
  uint16_t value = 0;
  int32_t status = quon_read_ilvr_reg_ivtor(hw, reg, &value);
  if (status != QUON_SUCCESS) return status;
  return quon_write_ilvr_reg_ivtor(hw, reg, (uint16_t)((value & ~clear) | set));
}

// One PHY claim covers both the page select and the data cycle, because the page stays selected in
// the PHY and another user could change it in between. After the claim is taken, each failure
// falls through on status to the single release at the end; only a failed claim returns early,
// with nothing to release.
int32_t PormelAccess(quon_hw *hw, uint32_t offset, uint16_t *data, bool read) {
  int32_t status = quon_acquire_phy_ivtor(hw);
  if (status != QUON_SUCCESS) return status;
  uint32_t reg = offset & QUON_PHY_REG_MASK;
  uint16_t page = (uint16_t)(offset >> QUON_PHY_PAGE_SHIFT);
  // Registers 30 and 31 are paged through a select register of their own; the other registers use
  // the ordinary one. The read-back below has to use the same choice.
  uint32_t select = reg == 30 || reg == 31 ? QUON_M88_EXT_PAGE : QUON_M88_PAGE_SELECT;
  status = quon_write_phy_reg_mdic(hw, select, page);
  // With the check on, the page is read back and a mismatch becomes QUON_ERR_PHY, so the data
  // cycle is skipped instead of reaching a register of another page. quon_init_hw_ivtor decides
  // whether this flag stays set.
  if (status == QUON_SUCCESS && quon_ivtor_of(hw)->page_select_check) {
    ZylDelayMicroseconds(kPageWaitUs);
    uint16_t back = 0;
    status = quon_read_phy_reg_mdic(hw, select, &back);
    if (status == QUON_SUCCESS && back != page) status = QUON_ERR_PHY;
    if (status == QUON_SUCCESS) ZylDelayMicroseconds(kPageWaitUs);
  }
  if (status == QUON_SUCCESS) {
    status = read ? quon_read_phy_reg_mdic(hw, reg, data) : quon_write_phy_reg_mdic(hw, reg, *data);
    if (quon_ivtor_of(hw)->page_select_check) ZylDelayMicroseconds(kPageWaitUs);
  }
  quon_release_phy_ivtor(hw);
  return status;
}

// The interconnect's settings for a link speed: its speed register, the
// MAC's speed field, and the PHY's half-duplex bit read until it settles.
int32_t ConfigureIlvr(quon_hw *hw, uint16_t ilvrSpeed, uint32_t macSpeed, bool halfDuplex) {
  // The interconnect speed goes first: if that write fails, the MAC field and the PHY bit keep
  // their old values.
  int32_t status = quon_write_ilvr_reg_ivtor(hw, QUON_ILVR_HD_CTRL, ilvrSpeed);
  if (status != QUON_SUCCESS) return status;
  Modify(hw, QUON_TIPG, QUON_TIPG_IPGT_MASK, macSpeed);
  uint16_t first = 0, second = 0;
  // Reads the register in pairs and stops at the first pair that agrees, after at most five pairs.
  // If none agree, the last value read is used and no error is raised.
  for (uint32_t i = 0; i < 5; ++i) {
    status = hw->phy.ops.read_reg(hw, QUON_PORMEL_DUPLEX_CTRL, &first);
    if (status != QUON_SUCCESS) return status;
    status = hw->phy.ops.read_reg(hw, QUON_PORMEL_DUPLEX_CTRL, &second);
    if (status != QUON_SUCCESS) return status;
    if (first == second) break;
  }
  // Only the half-duplex bit is changed in the settled value, so the register's other bits are
  // written back as read.
  second = halfDuplex ? (uint16_t)(second | QUON_PORMEL_DUPLEX_CTRL_HALF)
                      : (uint16_t)(second & ~QUON_PORMEL_DUPLEX_CTRL_HALF);
  return hw->phy.ops.write_reg(hw, QUON_PORMEL_DUPLEX_CTRL, second);
}

}  // namespace

// Installs just the three parameter initialisers; the rest of each table is filled when they run.
// They have an order: quon_init_mac_params_ivtor sets the media type that
// quon_init_phy_params_ivtor tests.
void quon_init_function_pointers_ivtor(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_ivtor;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_ivtor;
  hw->phy.ops.init_phy_params = quon_init_phy_params_ivtor;
}

// ------------------------------------------------------------ set-up
int32_t quon_init_phy_params_ivtor(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_info &phy = hw->phy;
  // Without a copper PHY the function succeeds and leaves phy.ops as it found them, so whatever
  // defaults were installed earlier stay in force.
  if (phy.media_type != quon_media_type_copper) {
    phy.type = kQuonPhyNone;
    return QUON_SUCCESS;
  }
  phy.type = quon_phy_oxu;
  phy.addr = 1;
  phy.advertise_allowed = QUON_ALL_SPEED_DUPLEX;
  phy.reset_hold_us = 100;
  quon_phy_ops &ops = phy.ops;
  // These entries are set before quon_get_phy_id runs below, so that the table is complete by the
  // time the PHY is first identified.
  ops.acquire = quon_acquire_phy_ivtor;
  ops.release = quon_release_phy_ivtor;
  ops.read_reg = quon_read_phy_reg_pormel_ivtor;
  ops.write_reg = quon_write_phy_reg_pormel_ivtor;
  ops.check_polarity = quon_check_polarity_m88;
  ops.check_reset_block = quon_check_reset_block_generic;
  ops.phy_sw_reset = quon_phy_sw_reset_generic;
  ops.phy_hw_reset = quon_phy_hw_reset_generic;
  ops.get_cfg_done = quon_get_cfg_done_ivtor;
  ops.get_phy_info = quon_get_phy_info_m88;
  ops.set_d3_lplu_state = quon_set_d3_lplu_state_generic;
  ops.force_speed_duplex = quon_phy_force_speed_duplex_ivtor;
  ops.get_cable_length = quon_get_cable_length_ivtor;
  ops.cfg_on_link_up = quon_cfg_on_link_up_ivtor;
  ops.power_up = quon_power_up_phy_copper;
  // Power-down goes through this family's own function, which first checks management mode and the
  // reset block, while power-up uses the common one.
  ops.power_down = quon_power_down_phy_copper_ivtor;
  int32_t status = quon_get_phy_id(hw);
  // The ID is compared before status is looked at, so a failed ID read that leaves another value
  // in phy.id is reported as QUON_ERR_PHY and not with its own code.
  if (phy.id != QUON_PORMEL_PHY_ID) return QUON_ERR_PHY;
  return status;
}

// Reads need no treatment of their own, but writes go through quon_write_nvm_ivtor, which adjusts
// certain words first. Acquire and release are wrapped so that the SW_FW_SYNC claim surrounds the
// generic NVM request.
int32_t quon_init_nvm_params_ivtor(quon_hw *hw) {
  QUON_TRACE();
  quon_nvm_info &nvm = hw->nvm;
  quon_spi_geometry_from_eecd(hw, quon_read_reg(hw, QUON_EECD));
  quon_nvm_ops &ops = nvm.ops;
  ops.acquire = quon_acquire_nvm_ivtor;
  ops.read = quon_read_nvm_eerd;
  ops.release = quon_release_nvm_ivtor;
  ops.update = quon_update_nvm_checksum_generic;
  ops.valid_led_default = quon_valid_led_default_generic;
  ops.validate = quon_validate_nvm_checksum_generic;
  ops.write = quon_write_nvm_ivtor;
  return QUON_SUCCESS;
}

// The device ID settles the media type, and that choice selects the link check and the media
// set-up as a pair; changing one without the other would mix serdes and copper handling.
int32_t quon_init_mac_params_ivtor(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  quon_mac_ops &ops = mac.ops;
  bool serdes = hw->device_id == kSerdesDevice;
  hw->phy.media_type = serdes ? quon_media_type_internal_serdes : quon_media_type_copper;
  // quon_hash_mc_addr_generic needs a power of two from 8 to 128 here. quon_init_hw_ivtor also
  // uses this count to zero the multicast table.
  mac.mc_table_size = 128;
  mac.rx_addr_count = 15;
  mac.mng_firmware_present = true;
  mac.fw_semaphore_present = true;
  // Any nonzero mode field in FWSM counts as a management subsystem; only a field of zero means
  // there is none.
  mac.mng_subsystem_present = (quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_MODE_MASK) != 0;
  mac.ifs_adaptive = false;
  ops.check_for_link = serdes ? quon_check_for_serdes_link_generic : quon_check_for_copper_link_generic;
  ops.setup_media_link = serdes ? quon_setup_fiber_serdes_link_generic : quon_setup_copper_link_ivtor;
  ops.get_bus_info = quon_get_bus_info_pcie_generic;
  ops.reset_hw = quon_reset_hw_ivtor;
  ops.init_hw = quon_init_hw_ivtor;
  ops.setup_link = quon_setup_link_generic;
  ops.check_mng_mode = quon_check_mng_mode_generic;
  ops.update_mc_addr_list = quon_update_mc_addr_list_generic;
  ops.write_vfta = quon_write_vfta_generic;
  ops.clear_vfta = quon_clear_vfta_generic;
  ops.read_mac_addr = quon_read_mac_addr_ivtor;
  ops.id_led_init = quon_id_led_init_generic;
  ops.blink_led = quon_blink_led_generic;
  ops.setup_led = quon_setup_led_generic;
  ops.cleanup_led = quon_cleanup_led_generic;
  ops.led_on = quon_led_on_generic;
  ops.led_off = quon_led_off_generic;
  ops.clear_hw_cntrs = quon_clear_hw_cntrs_ivtor;
  ops.get_link_up_info = quon_get_link_up_info_ivtor;
  // This entry is called but not assigned here, so the default table from
  // quon_init_mac_ops_generic must already be installed. It fills hw->bus.func, on which the PHY
  // claim and the configuration-done bit depend.
  ops.set_lan_id(hw);
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ resource claims
int32_t quon_acquire_swfw_sync_ivtor(quon_hw *hw, uint16_t mask) {
  QUON_TRACE();
  return quon_take_swfw_sync(hw, mask, quon_get_hw_semaphore_generic, kSwfwRounds, __func__);
}

// Gives up after a bounded number of semaphore tries and keeps the claim.
void quon_release_swfw_sync_ivtor(quon_hw *hw, uint16_t mask) {
  QUON_TRACE();
  quon_give_swfw_sync(hw, mask, quon_get_hw_semaphore_generic);
}

int32_t quon_acquire_phy_ivtor(quon_hw *hw) {
  QUON_TRACE();
  return quon_acquire_swfw_sync_ivtor(hw, PhyMask(hw));
}

void quon_release_phy_ivtor(quon_hw *hw) {
  QUON_TRACE();
  quon_release_swfw_sync_ivtor(hw, PhyMask(hw));
}

int32_t quon_acquire_mac_csr_ivtor(quon_hw *hw) {
  QUON_TRACE();
  return quon_acquire_swfw_sync_ivtor(hw, QUON_SWFW_CSR_SM);
}

void quon_release_mac_csr_ivtor(quon_hw *hw) {
  QUON_TRACE();
  quon_release_swfw_sync_ivtor(hw, QUON_SWFW_CSR_SM);
}

// Takes two locks in order: the software/firmware claim, then the generic NVM request. If the
// second fails, the first is given back, so a failed call leaves nothing held and must not be
// followed by a release.
int32_t quon_acquire_nvm_ivtor(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_acquire_swfw_sync_ivtor(hw, QUON_SWFW_EEP_SM);
  if (status != QUON_SUCCESS) return status;
  status = quon_acquire_nvm_generic(hw);
  if (status != QUON_SUCCESS) quon_release_swfw_sync_ivtor(hw, QUON_SWFW_EEP_SM);
  return status;
}

// Undoes the acquire in reverse order, so the NVM request is dropped while the claim still keeps
// others out.
void quon_release_nvm_ivtor(quon_hw *hw) {
  QUON_TRACE();
  quon_release_nvm_generic(hw);
  quon_release_swfw_sync_ivtor(hw, QUON_SWFW_EEP_SM);
}

// ------------------------------------------------------------ PHY and interconnect access
int32_t quon_read_phy_reg_pormel_ivtor(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  return PormelAccess(hw, offset, data, true);
}

// Passes the address of its own parameter because PormelAccess takes a pointer for both
// directions; for a write the value is only read through it.
int32_t quon_write_phy_reg_pormel_ivtor(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  return PormelAccess(hw, offset, &data, false);
}

// Runs the indirect access under the CSR claim. The register number is masked to the width of the
// address field, so an oversized number cannot spill into neighbouring bits of the indirect
// register. The status returned tells whether the claim was obtained.
int32_t quon_read_ilvr_reg_ivtor(quon_hw *hw, uint32_t reg, uint16_t *data) {
  QUON_TRACE();
  int32_t status = quon_acquire_mac_csr_ivtor(hw);
  if (status != QUON_SUCCESS) return status;
  (void)quon_read_ilvr_reg_locked(hw, reg & (QUON_ILVR_ADDR_MASK >> QUON_ILVR_ADDR_SHIFT), data);
  quon_release_mac_csr_ivtor(hw);
  return QUON_SUCCESS;
}

int32_t quon_write_ilvr_reg_ivtor(quon_hw *hw, uint32_t reg, uint16_t data) {
  QUON_TRACE();
  int32_t status = quon_acquire_mac_csr_ivtor(hw);
  if (status != QUON_SUCCESS) return status;
  (void)quon_write_ilvr_reg_locked(hw, reg & (QUON_ILVR_ADDR_MASK >> QUON_ILVR_ADDR_SHIFT), data);
  quon_release_mac_csr_ivtor(hw);
  return QUON_SUCCESS;
}

// Called after the link comes up, to bring the interconnect, the MAC and the PHY to the negotiated
// speed. Serdes ports return success untouched.
int32_t quon_cfg_on_link_up_ivtor(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.media_type != quon_media_type_copper) return QUON_SUCCESS;
  uint16_t speed = 0, duplex = 0;
  int32_t status = quon_get_speed_and_duplex_copper_generic(hw, &speed, &duplex);
  if (status != QUON_SUCCESS) return status;
  // Every speed other than 1000 takes the 10/100 settings, and only there is the duplex passed on;
  // the 1000 path sets full duplex.
  return speed == 1000 ? quon_cfg_ilvr_1000_ivtor(hw) : quon_cfg_ilvr_10_100_ivtor(hw, duplex);
}

int32_t quon_cfg_ilvr_10_100_ivtor(quon_hw *hw, uint16_t duplex) {
  QUON_TRACE();
  // A duplex of 1 is taken as half; any other value clears the half-duplex bit.
  return ConfigureIlvr(hw, QUON_ILVR_HD_CTRL_10_100, QUON_TIPG_IPGT_10_100_IVTOR, duplex == 1);
}

int32_t quon_cfg_ilvr_1000_ivtor(quon_hw *hw) {
  QUON_TRACE();
  return ConfigureIlvr(hw, QUON_ILVR_HD_CTRL_1000, QUON_TIPG_IPGT_1000_IVTOR, false);
}

// ------------------------------------------------------------ link
int32_t quon_setup_copper_link_ivtor(quon_hw *hw) {
  QUON_TRACE();
  Modify(hw, QUON_CTRL, QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX, QUON_CTRL_SLU);
  int32_t status = quon_write_ilvr_reg_ivtor(hw, QUON_ILVR_TIMEOUTS, QUON_ILVR_TIMEOUTS_DEFAULT);
  if (status == QUON_SUCCESS) status = ModifyIlvr(hw, QUON_ILVR_INB_PARAM, 0, QUON_ILVR_INB_PARAM_DEFAULT);
  if (status == QUON_SUCCESS) status = ModifyIlvr(hw, QUON_ILVR_IVTOR_CONFIG2, 0, QUON_ILVR_IVTOR_CONFIG2_INIT_SET);
  if (status == QUON_SUCCESS) status = quon_copper_link_setup_pormel_ivtor(hw);
  if (status != QUON_SUCCESS) return status;
  return quon_setup_copper_link_generic(hw);
}

// Works in two parts. Link mode, crossover and polarity are set only when PHY resets are allowed,
// since that part ends in a software reset; the interconnect, link mode field and management
// settings after it are applied in either case.
int32_t quon_copper_link_setup_pormel_ivtor(quon_hw *hw) {
  QUON_TRACE();
  int32_t status;
  if (!hw->phy.reset_blocked) {
    status =
        quon_modify_phy_reg(hw, QUON_PORMEL_LINK_MODE, 0, QUON_PORMEL_LINK_MODE_SET_4 | QUON_PORMEL_LINK_MODE_MASK);
    if (status != QUON_SUCCESS) return status;
    uint16_t pscr = 0;
    status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_CTRL, &pscr);
    if (status != QUON_SUCCESS) return status;
    // The whole crossover field is cleared before a choice is made. Setting 1 leaves it clear,
    // setting 2 selects manual MDIX, and anything else, 0 included, selects automatic.
    pscr &= (uint16_t)~QUON_M88_PSCR_AUTO_X_MODE;
    if (hw->phy.mdi_setting == 2)
      pscr |= QUON_M88_PSCR_MDIX_MANUAL_MODE;
    else if (hw->phy.mdi_setting != 1)
      pscr |= QUON_M88_PSCR_AUTO_X_MODE;
    pscr &= (uint16_t)~QUON_M88_PSCR_POLARITY_REVERSAL;
    if (hw->phy.polarity_fix_off) pscr |= QUON_M88_PSCR_POLARITY_REVERSAL;
    status = hw->phy.ops.write_reg(hw, QUON_PHY_SPEC_CTRL, pscr);
    if (status != QUON_SUCCESS) return status;
    // The reset follows the control write because this PHY family takes up new crossover and
    // polarity settings on a software reset.
    status = hw->phy.ops.phy_sw_reset(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Error Resetting the PHY\n");
      return status;
    }
  }
  status = quon_write_ilvr_reg_ivtor(hw, QUON_ILVR_IVTOR_CONTROL, QUON_ILVR_IVTOR_CONTROL_VALUE);
  if (status == QUON_SUCCESS) status = ModifyIlvr(hw, QUON_ILVR_IVTOR_STATUS, 0, QUON_ILVR_IVTOR_STATUS_SET_13);
  if (status == QUON_SUCCESS) status = quon_modify_phy_reg(hw, QUON_PORMEL_CTRL26, QUON_PORMEL_CTRL26_INIT_CLEAR, 0);
  if (status != QUON_SUCCESS) return status;
  Modify(hw, QUON_CTRL_EXT, QUON_CTRL_EXT_LINK_MODE_MASK, 0);
  uint16_t value = 0;
  status = hw->phy.ops.read_reg(hw, QUON_PORMEL_MNG_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  // With management active, both the management control register and the half-duplex bit are left
  // alone, so traffic the firmware carries is not disturbed. The read above is made either way,
  // and its failure ends the set-up.
  if (!hw->mac.ops.check_mng_mode(hw)) {
    status = hw->phy.ops.write_reg(hw, QUON_PORMEL_MNG_CTRL, (uint16_t)(value | QUON_PORMEL_MNG_CTRL_NO_MNG));
    if (status == QUON_SUCCESS)
      status = quon_modify_phy_reg(hw, QUON_PORMEL_DUPLEX_CTRL, QUON_PORMEL_DUPLEX_CTRL_HALF, 0);
    if (status != QUON_SUCCESS) return status;
  }
  return quon_modify_phy_reg(hw, QUON_PORMEL_P194_R18, 0, QUON_PORMEL_P194_R18_INIT_SET);
}

// Turns automatic crossover off, writes the forced speed and duplex together with a PHY reset,
// optionally waits for link, and then sets the link mode for the forced speed. The link mode comes
// after the reset, so it is the last word on that register.
int32_t quon_phy_force_speed_duplex_ivtor(quon_hw *hw) {
  QUON_TRACE();
  // Tests for a missing pointer only. The default table holds a stub rather than nullptr, so with
  // the defaults installed this test does not end the function.
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_CTRL, &value);
  if (status != QUON_SUCCESS) return status;
  value &= (uint16_t)~QUON_M88_PSCR_AUTO_X_MODE;
  status = hw->phy.ops.write_reg(hw, QUON_PHY_SPEC_CTRL, value);
  if (status != QUON_SUCCESS) return status;
  QUON_DEBUG("Pormel PSCR: %X\n", (unsigned)value);
  status = hw->phy.ops.read_reg(hw, QUON_PHY_CONTROL, &value);
  if (status != QUON_SUCCESS) return status;
  quon_phy_force_speed_duplex_setup(hw, &value);
  // The reset bit goes out in the same write as the forced settings that the set-up helper placed
  // in value.
  status = hw->phy.ops.write_reg(hw, QUON_PHY_CONTROL, (uint16_t)(value | QUON_MII_CR_RESET));
  if (status != QUON_SUCCESS) return status;
  ZylDelayMicroseconds(1);
  if (hw->phy.wait_for_autoneg) {
    QUON_DEBUG("Waiting for forced speed/duplex link on Pormel phy.\n");
    bool link = false;
    status = quon_phy_has_link_generic(hw, 20, 100000, &link);
    if (status != QUON_SUCCESS) return status;
    // No link after the first wait leads to one DSP reset and a second wait. A link still missing
    // after that is not an error; only a failing status ends the function.
    if (!link) {
      status = quon_phy_reset_dsp_generic(hw);
      if (status != QUON_SUCCESS) return status;
    }
    status = quon_phy_has_link_generic(hw, 20, 100000, &link);
    if (status != QUON_SUCCESS) return status;
  }
  // Any 10 Mb/s bit in forced_link_mode selects the 10 setting; otherwise the 100 setting is used.
  uint16_t mode =
      (hw->mac.forced_link_mode & QUON_ALL_10_SPEED) ? QUON_PORMEL_LINK_MODE_10 : QUON_PORMEL_LINK_MODE_100;
  return quon_modify_phy_reg(hw, QUON_PORMEL_LINK_MODE, QUON_PORMEL_LINK_MODE_MASK,
                             (uint16_t)(mode | QUON_PORMEL_LINK_MODE_SET_4));
}

int32_t quon_get_cable_length_ivtor(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.read_reg == nullptr) return QUON_SUCCESS;
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_PORMEL_CABLE_LENGTH, &value);
  if (status != QUON_SUCCESS) return status;
  uint32_t code = value & QUON_PORMEL_CABLE_LENGTH_CODE;
  // Keeps the upper-bound lookup inside the table: code 5 reads entry 10, the last one, while code
  // 6 would need entry 11 and is refused. The stored lengths stay unchanged on that path.
  if (code + kCableCodeSpan >= sizeof(kCableLengths) / sizeof(kCableLengths[0])) return QUON_ERR_PHY;
  hw->phy.cable_length_min = kCableLengths[code];
  hw->phy.cable_length_max = kCableLengths[code + kCableCodeSpan];
  // The estimate is the midpoint, rounded down. Code 1 gives a minimum of 60 and a maximum of 115,
  // so 175 / 2 stores 87.
  hw->phy.cable_length = (uint16_t)((hw->phy.cable_length_min + hw->phy.cable_length_max) / 2);
  return QUON_SUCCESS;
}

int32_t quon_get_link_up_info_ivtor(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_TRACE();
  if (hw->phy.media_type != quon_media_type_copper)
    return quon_get_speed_and_duplex_fiber_serdes_generic(hw, speed, duplex);
  int32_t status = quon_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  // Retunes the interconnect each time copper link information is asked for. Its result is
  // dropped, so the caller sees only whether speed and duplex could be read.
  if (hw->phy.ops.cfg_on_link_up != nullptr) (void)hw->phy.ops.cfg_on_link_up(hw);
  return status;
}

int32_t quon_get_cfg_done_ivtor(quon_hw *hw) {
  QUON_TRACE();
  // Each port has its own done bit, so bus.func must be known by now; waiting on the other port's
  // bit would say nothing about this one.
  uint32_t bit = hw->bus.func == 1 ? QUON_EEMNGCTL_CFG_DONE_PORT_1 : QUON_EEMNGCTL_CFG_DONE_PORT_0;
  for (uint32_t i = 0; i < kCfgDonePolls; ++i) {
    if (quon_read_reg(hw, QUON_EEMNGCTL) & bit) return QUON_SUCCESS;
    ZylDelayMilliseconds(1);
  }
  QUON_DEBUG("MNG configuration cycle has not completed.\n");
  return QUON_ERR_RESET;
}

// ------------------------------------------------------------ NVM
void quon_validate_nvm_bits_ivtor(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  (void)hw;
  for (uint32_t i = 0; i < words; ++i) {
    // The sum is kept in 32 bits: offset 0xFFFF plus 1 gives 0x10000 and does not wrap round to
    // word 0.
    uint32_t word = (uint32_t)offset + i;
    if (word == QUON_NVM_WRITE_SET_WORD) data[i] |= QUON_NVM_WRITE_SET;
    if (word == QUON_NVM_WRITE_CLEAR_WORD) data[i] &= (uint16_t)~QUON_NVM_WRITE_CLEAR_OTHERS;
  }
}

int32_t quon_write_nvm_ivtor(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  quon_validate_nvm_bits_ivtor(hw, offset, words, data);
  return quon_write_nvm_spi(hw, offset, words, data);
}

// ------------------------------------------------------------ reset and initialisation
int32_t quon_reset_hw_ivtor(quon_hw *hw) {
  QUON_TRACE();
  // A master-disable failure is only logged; the reset goes ahead regardless.
  if (quon_disable_pcie_master_generic(hw) != QUON_SUCCESS) QUON_DEBUG("PCI-E Master disable polling has failed.\n");
  QUON_DEBUG("Masking off all interrupts\n");
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  quon_write_reg(hw, QUON_RCTL, 0);
  quon_write_reg(hw, QUON_TCTL, QUON_TCTL_PSP);
  quon_write_flush(hw);
  ZylDelayMilliseconds(10);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  // The claim keeps other PHY users out while the reset is issued. If it cannot be had, the
  // function returns without resetting, though interrupts are already masked and receive and
  // transmit already stopped.
  int32_t status = quon_acquire_phy_ivtor(hw);
  if (status != QUON_SUCCESS) return status;
  QUON_DEBUG("Issuing a global reset to MAC\n");
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_RST);
  quon_release_phy_ivtor(hw);
  (void)ModifyIlvr(hw, QUON_ILVR_INB_PARAM, 0, QUON_ILVR_INB_PARAM_IVTOR_INIT_SET);
  status = quon_get_auto_rd_done_generic(hw);
  if (status != QUON_SUCCESS) return status;
  // Masks interrupts again after the reset and reads ICR to drop causes that were raised
  // meanwhile.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  return quon_check_alt_mac_addr_generic(hw);
}

void quon_initialize_hw_bits_ivtor(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.skip_family_fixups) return;
  Modify(hw, QUON_TXDCTL0, 0, QUON_TXDCTL_COUNT_DESC);
  Modify(hw, QUON_TXDCTL1, 0, QUON_TXDCTL_COUNT_DESC);
  // Ports that are not copper have one more TARC0 bit cleared, so the media type must be set
  // before this runs.
  Modify(hw, QUON_TARC0,
         QUON_TARC_INIT_CLEAR_30_27 | (hw->phy.media_type != quon_media_type_copper ? QUON_TARC0_INIT_CLEAR_20 : 0), 0);
  // The TARC1 bit is kept opposite to MULR in TCTL: MULR set clears it, MULR clear sets it. Code
  // that changes MULR later has to update this bit too.
  if (quon_read_reg(hw, QUON_TCTL) & QUON_TCTL_MULR)
    Modify(hw, QUON_TARC1, QUON_TARC1_MULR_INVERSE, 0);
  else
    Modify(hw, QUON_TARC1, 0, QUON_TARC1_MULR_INVERSE);
  Modify(hw, QUON_RFCTL, 0, QUON_RFCTL_INIT_SET_17_16);
}

// Brings the device up after a reset: register fix-ups, cleared filter tables, link set-up, then
// transmit tuning. A link set-up failure returns at once, leaving the transmit tuning and the
// page-check decision undone.
int32_t quon_init_hw_ivtor(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  quon_initialize_hw_bits_ivtor(hw);
  if (mac.ops.id_led_init(hw) != QUON_SUCCESS) QUON_DEBUG("Error initializing identification LED\n");
  QUON_DEBUG("Initializing the IEEE VLAN\n");
  mac.ops.clear_vfta(hw);
  quon_init_rx_addrs_generic(hw, mac.rx_addr_count);
  QUON_DEBUG("Zeroing the MTA\n");
  for (uint32_t i = 0; i < mac.mc_table_size; ++i) quon_write_reg_array(hw, QUON_MTA, i, 0);
  int32_t status = mac.ops.setup_link(hw);
  if (status != QUON_SUCCESS) return status;
  (void)ModifyIlvr(hw, QUON_ILVR_INB_PARAM, 0, QUON_ILVR_INB_PARAM_IVTOR_INIT_SET);
  quon_write_reg(hw, QUON_TXDCTL0,
                 (quon_read_reg(hw, QUON_TXDCTL0) & ~QUON_TXDCTL_WTHRESH_MASK) | QUON_TXDCTL_INIT_THRESHOLDS);
  quon_write_reg(hw, QUON_TXDCTL1,
                 (quon_read_reg(hw, QUON_TXDCTL1) & ~QUON_TXDCTL_WTHRESH_MASK) | QUON_TXDCTL_INIT_THRESHOLDS);
  Modify(hw, QUON_TCTL, 0, QUON_TCTL_RTLC);
  quon_write_reg(hw, QUON_TCTL_EXT,
                 (quon_read_reg(hw, QUON_TCTL_EXT) & ~QUON_TCTL_EXT_COLD_MASK) | QUON_TCTL_EXT_COLD_IVTOR);
  // Starts with the 1000 Mb/s value; ConfigureIlvr replaces the field once the real link speed is
  // known.
  Modify(hw, QUON_TIPG, QUON_TIPG_IPGT_MASK, QUON_TIPG_IPGT_1000_IVTOR);
  Modify(hw, QUON_FFLT_COL_CTRL, QUON_FFLT_COL_CTRL_IVTOR_INIT_CLEAR, 0);
  // The page check is on unless the interconnect status says otherwise. If that read fails, the
  // check stays on, which costs time but keeps paged accesses verified.
  quon_ivtor_of(hw)->page_select_check = true;
  uint16_t value = 0;
  status = quon_read_ilvr_reg_ivtor(hw, QUON_ILVR_IVTOR_STATUS, &value);
  if (status == QUON_SUCCESS && (value & QUON_ILVR_IVTOR_STATUS_PAGE_MASK) == QUON_ILVR_IVTOR_STATUS_PAGE_UNCHECKED)
    quon_ivtor_of(hw)->page_select_check = false;
  // The counters are cleared last, so events during initialisation are not counted. This happens
  // even when the status read failed, and that failure is what gets returned.
  quon_clear_hw_cntrs_ivtor(hw);
  return status;
}

// The alternate address goes first because it may be programmed into receive-address register 0;
// the generic read after it then completes the job. A failed check returns without reading an
// address.
int32_t quon_read_mac_addr_ivtor(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_check_alt_mac_addr_generic(hw);
  if (status != QUON_SUCCESS) return status;
  return quon_read_mac_addr_generic(hw);
}

// The PHY stays powered while management mode is active or PHY resets are blocked, since firmware
// may still be using the link.
void quon_power_down_phy_copper_ivtor(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.ops.check_mng_mode(hw)) return;
  if (hw->phy.ops.check_reset_block(hw) != QUON_SUCCESS) return;
  quon_power_down_phy_copper(hw);
}

void quon_clear_hw_cntrs_ivtor(quon_hw *hw) {
  QUON_TRACE();
  // The same counters as the client generations.
  quon_clear_hw_cntrs_tobri(hw);
}
