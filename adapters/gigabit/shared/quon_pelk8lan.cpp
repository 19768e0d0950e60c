// The chipset LAN's set-up: the family filler, the MAC and PHY parameters
// with the operations they install, the sequence that makes the newer
// group's PHY reachable (with the LANPHYPC toggle), the EMI side door,
// and the power management the link check runs: EEE, the latency
// tolerance report with its high-water mark, and the OBFF timer.
#include "adapters/gigabit/shared/quon_pelk8lan.h"

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_pelk8lan_nvm.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/zylpci.h"

namespace {

constexpr uint16_t kSpecialDeviceA = 0xF0FC, kSpecialDeviceB = 0xF0FD;
constexpr uint32_t kIdPolls = 100;
// All ones with the low four bits clear; the PHY set-up treats it like an id of 0, as no usable
// answer.
constexpr uint32_t kIdUnreadable = 0xFFFFFFF0u;
// The LPCD wait is at most 21 polls of 5 ms, or 105 ms, before the 30 ms settle time is added.
constexpr uint32_t kToggleSettleMs = 50, kLpcdPolls = 21, kLpcdPollMs = 5, kLpcdSettleMs = 30;
constexpr uint32_t kForceSmbusSettleMs = 50, kUngateWaitMs = 10;
// Each latency scale step stands for five bits, a factor of 32.
constexpr uint32_t kLtrMaxScale = 5, kLtrScaleBits = 5;
constexpr uint32_t kMaxHighWater = 31;
constexpr uint32_t kObffMask = 0xFFFFF;  // the timer value's bits taken
constexpr uint16_t kUnreadable = 0xFFFF;
// The PHY ids this generation serves; ids of the same type that are not
// listed here are refused.
constexpr uint32_t kVrek3PhyId = 0x02A80390, kM88Gen2PhyId = 0x01410CB0;
constexpr uint32_t kOzmPhyIdA = 0x001378E0, kOzmPhyIdB = 0x02A80310;
constexpr uint32_t kOzmPhyIdC = 0x02A80320, kOzmPhyIdD = 0x02A80330;

// The parts that differ by PHY type. Register accessors are not included, since they are chosen
// before the type is known and may be replaced after the row is installed.
struct PhyRow {
  uint32_t type;
  uint16_t advertise;
  int32_t (*check_polarity)(quon_hw *);
  int32_t (*force_speed_duplex)(quon_hw *);
  int32_t (*get_phy_info)(quon_hw *);
  int32_t (*get_cable_length)(quon_hw *);
};

// Overwrites phy.type and advertise_allowed along with the four slots, so defaults set earlier for
// these do not survive.
void InstallRow(quon_hw *hw, const PhyRow &row) {
  quon_phy_ops &ops = hw->phy.ops;
  hw->phy.type = row.type;
  hw->phy.advertise_allowed = row.advertise;
  ops.check_polarity = row.check_polarity;
  ops.force_speed_duplex = row.force_speed_duplex;
  ops.get_phy_info = row.get_phy_info;
  ops.get_cable_length = row.get_cable_length;
}

// The slots every PHY of the family shares.
void InstallCommonPhyOps(quon_hw *hw) {
  // Must run before anything that talks to the PHY, because the bring-up code takes the lock
  // through the acquire and release slots set here.
  quon_phy_ops &ops = hw->phy.ops;
  hw->phy.addr = 1;
  hw->phy.reset_hold_us = 100;
  ops.acquire = quon_acquire_swflag_pelk8lan;
  ops.release = quon_release_swflag_pelk8lan;
  ops.check_reset_block = quon_check_reset_block_pelk8lan;
  ops.phy_hw_reset = quon_phy_hw_reset_pelk8lan;
  ops.get_cfg_done = quon_get_cfg_done_pelk8lan;
  ops.power_up = quon_power_up_phy_copper;
  ops.power_down = quon_power_down_phy_pelk8lan;
}

}  // namespace

// Only stores the pointers; nothing touches the device until the initialisers are called. Types up
// to quon_pelk8lan_c get the older PHY set-up, later ones the neskolan one.
void quon_init_function_pointers_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_pelk8lan;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_pelk8lan;
  hw->phy.ops.init_phy_params =
      hw->mac.type <= quon_pelk8lan_c ? quon_init_phy_params_pelk8lan : quon_init_phy_params_neskolan;
}

int32_t quon_init_mac_params_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  quon_mac_type type = mac.type;
  // Splits the family in two: from quon_pelk8lan_d on, the revision is read and the neskolan
  // management and LED operations are used.
  bool newer = type >= quon_pelk8lan_d;
  hw->phy.media_type = quon_media_type_copper;
  mac.mc_table_size = 32;
  // Six receive addresses for type a, five for e, twelve for f and seven for the others.
  mac.rx_addr_count = type == quon_pelk8lan_a ? 6 : type == quon_pelk8lan_e ? 5 : type == quon_pelk8lan_f ? 12 : 7;
  if (newer) {
    // Preset to 0 because quon_read_pci_cfg can return without storing. It delivers 16 bits, of
    // which the mask and the cast keep the revision.
    uint16_t revision = 0;
    quon_read_pci_cfg(hw, kZylPciRevisionId, &revision);
    hw->revision_id = (uint8_t)(revision & QUON_PCI_REVISION_MASK);
  }
  mac.mng_firmware_present = true;
  mac.fw_semaphore_present = true;
  mac.ifs_adaptive = true;
  mac.mng_subsystem_present = false;
  // The flag is only raised here, never cleared, so for other device ids it keeps its earlier
  // value.
  if (hw->device_id == kSpecialDeviceA || hw->device_id == kSpecialDeviceB) mac.special_device_id = true;

  quon_mac_ops &ops = mac.ops;
  ops.set_lan_id = quon_set_lan_id_single_port;
  ops.get_bus_info = quon_get_bus_info_pelk8lan;
  ops.reset_hw = quon_reset_hw_pelk8lan;
  ops.init_hw = quon_init_hw_pelk8lan;
  ops.setup_link = quon_setup_link_pelk8lan;
  ops.check_for_link = quon_check_for_copper_link_pelk8lan;
  ops.get_link_up_info = quon_get_link_up_info_pelk8lan;
  ops.clear_hw_cntrs = quon_clear_hw_cntrs_pelk8lan;
  ops.setup_media_link = type == quon_pelk8lan_f ? quon_setup_copper_link_nesko_pym : quon_setup_copper_link_pelk8lan;
  ops.update_mc_addr_list = type >= quon_pelk8lan_e ? quon_update_mc_addr_list_nesko2lan
                                                    : quon_update_mc_addr_list_generic;
  // Types other than e and f keep the rar_set that was in the table before this call.
  if (type == quon_pelk8lan_e) ops.rar_set = quon_rar_set_nesko2lan;
  if (type == quon_pelk8lan_f) {
    ops.rar_set = quon_rar_set_nesko_pym;
    ops.set_obff_timer = quon_set_obff_timer_nesko_pym;
  }
  // The newer group gets no blink_led here; that slot keeps its earlier content.
  if (newer) {
    ops.check_mng_mode = quon_check_mng_mode_neskolan;
    ops.id_led_init = quon_id_led_init_neskolan;
    ops.setup_led = quon_setup_led_neskolan;
    ops.cleanup_led = quon_cleanup_led_neskolan;
    ops.led_on = quon_led_on_neskolan;
    ops.led_off = quon_led_off_neskolan;
  } else {
    ops.check_mng_mode = quon_check_mng_mode_pelk8lan;
    ops.id_led_init = quon_id_led_init_generic;
    ops.blink_led = quon_blink_led_generic;
    ops.setup_led = quon_setup_led_generic;
    ops.cleanup_led = quon_cleanup_led_pelk8lan;
    ops.led_on = quon_led_on_pelk8lan;
    ops.led_off = quon_led_off_pelk8lan;
  }
  // Cleared before the call below, so that type a's request to enable the workaround is the last
  // word.
  quon_pelk8lan_of(hw)->ilvr_lock_loss_workaround_enabled = false;
  if (type == quon_pelk8lan_a) quon_set_ilvr_lock_loss_workaround_pelk8lan(hw, true);
  return QUON_SUCCESS;
}

// Finds the PHY by trying two register access methods in turn, waits for an id of a known type,
// then installs the operations for that exact id. The operation table is already partly filled
// when an error is returned.
int32_t quon_init_phy_params_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_ops &ops = hw->phy.ops;
  InstallCommonPhyOps(hw);
  ops.read_reg = quon_read_phy_reg_vrek;
  ops.write_reg = quon_write_phy_reg_vrek;
  ops.set_d0_lplu_state = quon_set_d0_lplu_state_pelk8lan;
  ops.set_d3_lplu_state = quon_set_d3_lplu_state_pelk8lan;
  // The scan needs working accessors, so the vrek pair is installed first; if no address is found,
  // the ozm pair takes its place for a second scan.
  int32_t status = quon_scan_phy_address(hw);
  if (status != QUON_SUCCESS) {
    ops.read_reg = quon_read_phy_reg_ozm;
    ops.write_reg = quon_write_phy_reg_ozm;
    status = quon_scan_phy_address(hw);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Cannot determine PHY addr. Erroring out\n");
      return status;
    }
  }
  // Starting from 0 makes the loop read the id at least once, provided 0 maps to no known type. It
  // waits 1 ms before each read and gives up after 100 tries; an id still unknown then falls to
  // the default case below. A failing read ends the set-up at once.
  hw->phy.id = 0;
  for (uint32_t i = 0; i < kIdPolls && quon_phy_type_from_id(hw->phy.id) == quon_phy_unknown; ++i) {
    ZylDelayMilliseconds(1);
    status = quon_get_phy_id(hw);
    if (status != QUON_SUCCESS) return status;
  }
  switch (hw->phy.id) {
    case kVrek3PhyId:
      InstallRow(hw, {quon_phy_vrek_3, QUON_ALL_SPEED_DUPLEX, quon_check_polarity_vrek,
                      quon_phy_force_speed_duplex_vrek, quon_get_phy_info_vrek, quon_get_cable_length_vrek_2});
      // The other two PHY kinds get no locked accessors in this function.
      ops.read_reg_locked = quon_read_phy_reg_vrek_locked;
      ops.write_reg_locked = quon_write_phy_reg_vrek_locked;
      break;
    // The four ids share one row, which advertises no gigabit modes.
    case kOzmPhyIdA: case kOzmPhyIdB: case kOzmPhyIdC: case kOzmPhyIdD:
      InstallRow(hw, {quon_phy_ozm, QUON_ALL_NOT_GIG, quon_check_polarity_oxu, quon_phy_force_speed_duplex_oxu,
                      quon_get_phy_info_oxu, quon_get_cable_length_vrek_2});
      break;
    case kM88Gen2PhyId:
      InstallRow(hw, {quon_phy_m88_gen2, QUON_ALL_SPEED_DUPLEX, quon_check_polarity_m88,
                      quon_phy_force_speed_duplex_m88, quon_get_phy_info_m88, quon_get_cable_length_vrek_2});
      // Puts the ozm accessors in even when the scan succeeded with the vrek pair, so they must be
      // set after the scan.
      ops.read_reg = quon_read_phy_reg_ozm;
      ops.write_reg = quon_write_phy_reg_ozm;
      ops.phy_sw_reset = quon_phy_sw_reset_generic;
      break;
    default: return QUON_ERR_PHY;
  }
  return QUON_SUCCESS;
}

// Installs the svt accessors, makes the PHY reachable, then identifies it. The order matters:
// quon_init_phy_workarounds_neskolan already uses the lock, the locked accessors and the reset
// operations installed above it.
int32_t quon_init_phy_params_neskolan(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_ops &ops = hw->phy.ops;
  InstallCommonPhyOps(hw);
  hw->phy.advertise_allowed = QUON_ALL_SPEED_DUPLEX;
  // Zero means "no id yet": quon_check_phy_reachable_neskolan then adopts the id it reads instead
  // of comparing it with an old one.
  hw->phy.id = 0;
  ops.read_reg = quon_read_phy_reg_svt;
  ops.write_reg = quon_write_phy_reg_svt;
  ops.read_reg_locked = quon_read_phy_reg_svt_locked;
  ops.write_reg_locked = quon_write_phy_reg_svt_locked;
  ops.read_reg_page = quon_read_phy_reg_page_svt;
  ops.write_reg_page = quon_write_phy_reg_page_svt;
  ops.set_page = quon_set_page_vrek;
  ops.set_d0_lplu_state = quon_set_lplu_state_neskolan;
  ops.set_d3_lplu_state = quon_set_lplu_state_neskolan;

  int32_t status = quon_init_phy_workarounds_neskolan(hw);
  if (status != QUON_SUCCESS) return status;
  // The workarounds may have found the id already, in which case no further probing is done.
  // Otherwise type d tries a plain read and turns to slow MDIO mode only if that yields no usable
  // id, while later types go to slow mode straight away.
  if (hw->phy.id == 0) {
    if (hw->mac.type == quon_pelk8lan_d) {
      status = quon_get_phy_id(hw);
      if (status != QUON_SUCCESS) return status;
      if (hw->phy.id == 0 || hw->phy.id == kIdUnreadable) {
        status = quon_set_mdio_slow_mode_svt(hw);
        if (status != QUON_SUCCESS) return status;
        status = quon_get_phy_id(hw);
        if (status != QUON_SUCCESS) return status;
      }
    } else {
      status = quon_set_mdio_slow_mode_svt(hw);
      if (status != QUON_SUCCESS) return status;
      status = quon_get_phy_id(hw);
      if (status != QUON_SUCCESS) return status;
    }
  }
  uint32_t type = quon_phy_type_from_id(hw->phy.id);
  if (type == quon_phy_svt) {
    InstallRow(hw, {quon_phy_svt, QUON_ALL_SPEED_DUPLEX, quon_check_polarity_m88, quon_phy_force_speed_duplex_m88,
                    quon_get_phy_info_m88, quon_get_cable_length_m88});
  } else if (type == quon_phy_abrun_a || type == quon_phy_abrun_b || type == quon_phy_abrun_c) {
    // Passes the detected type through, since the three abrun kinds share their operations but
    // quon_set_eee_neskolan must still tell them apart.
    InstallRow(hw, {type, QUON_ALL_SPEED_DUPLEX, quon_check_polarity_abrun, quon_phy_force_speed_duplex_abrun,
                    quon_get_phy_info_abrun, quon_get_cable_length_abrun});
    ops.phy_sw_reset = quon_phy_sw_reset_generic;
  } else {
    return QUON_ERR_PHY;
  }
  return QUON_SUCCESS;
}

bool quon_check_phy_reachable_neskolan(quon_hw *hw, int32_t *lock) {
  // Enter with the PHY lock held. It is still held on return unless *lock reports an error, so the
  // caller must look at *lock before it releases or checks again.
  QUON_TRACE();
  *lock = QUON_SUCCESS;
  uint32_t id = 0;
  uint16_t high = 0, low = 0;
  bool read = false;
  // Allows two attempts. A failed read or an all-ones half starts the next attempt, so an id is
  // formed only from two good halves of the same pass.
  for (int i = 0; i < 2 && !read; ++i) {
    if (hw->phy.ops.read_reg_locked(hw, QUON_PHY_ID1, &high) != QUON_SUCCESS || high == kUnreadable) continue;
    if (hw->phy.ops.read_reg_locked(hw, QUON_PHY_ID2, &low) != QUON_SUCCESS || low == kUnreadable) continue;
    id = (uint32_t)high << 16 | (low & QUON_PHY_ID2_MODEL_MASK);
    read = true;
  }
  bool reachable = false;
  // A known id must match exactly; without one, the id just read is adopted together with its
  // revision.
  if (hw->phy.id != 0) {
    reachable = read && id == hw->phy.id;
  } else if (read) {
    hw->phy.id = id;
    hw->phy.revision = low & QUON_PHY_ID2_REVISION_MASK;
    reachable = true;
  }
  if (!reachable) {
    // Slow mode and the id read run with the lock released, and the lock is retaken whatever they
    // returned, because the caller expects to hold it. Both steps and the retake must succeed for
    // the PHY to count as reachable.
    hw->phy.ops.release(hw);
    int32_t status = quon_set_mdio_slow_mode_svt(hw);
    if (status == QUON_SUCCESS) status = quon_get_phy_id(hw);
    *lock = hw->phy.ops.acquire(hw);
    if (status != QUON_SUCCESS || *lock != QUON_SUCCESS) return false;
  }
  // On type f, SMBus forcing is lifted on the PHY side first and then in the MAC. A failed PHY
  // read skips the PHY write but not the MAC one.
  if (hw->mac.type == quon_pelk8lan_f) {
    uint16_t value = 0;
    if (hw->phy.ops.read_reg_locked(hw, QUON_SVT_CV_SMB_CTRL, &value) == QUON_SUCCESS)
      (void)hw->phy.ops.write_reg_locked(hw, QUON_SVT_CV_SMB_CTRL, (uint16_t)(value & ~QUON_CV_SMB_CTRL_FORCE_PM));
    quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_FORCE_SMBUS);
  }
  return true;
}

// Pulses the LANPHYPC line low under software override, then waits for the PHY to come back. No
// status is returned, so the caller has to check reachability itself.
void quon_toggle_lanphypc_nesko_pym(quon_hw *hw) {
  QUON_TRACE();
  uint32_t value = quon_read_reg(hw, QUON_LANPHYPC_CTRL);
  quon_write_reg(hw, QUON_LANPHYPC_CTRL, (value | QUON_LANPHYPC_TIMEOUT_SET) & ~QUON_LANPHYPC_TIMEOUT_CLEAR);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  // Override on with the value bit clear drives the line low; dropping the override below ends the
  // pulse.
  ctrl = (ctrl | QUON_CTRL_LANPHYPC_OVERRIDE) & ~QUON_CTRL_LANPHYPC_VALUE;
  quon_write_reg(hw, QUON_CTRL, ctrl);
  // Without the flush the 10 microsecond wait could start before the write has reached the device,
  // shortening the pulse.
  quon_write_flush(hw);
  ZylDelayMicroseconds(10);
  quon_write_reg(hw, QUON_CTRL, ctrl & ~QUON_CTRL_LANPHYPC_OVERRIDE);
  quon_write_flush(hw);
  // Types before f wait a fixed 50 ms. Type f polls LPCD and then waits another 30 ms, whether or
  // not the bit appeared.
  if (hw->mac.type < quon_pelk8lan_f) {
    ZylDelayMilliseconds(kToggleSettleMs);
    return;
  }
  for (uint32_t i = 0; i < kLpcdPolls; ++i) {
    if (quon_read_reg(hw, QUON_CTRL_EXT) & QUON_CTRL_EXT_LPCD) break;
    ZylDelayMilliseconds(kLpcdPollMs);
  }
  ZylDelayMilliseconds(kLpcdSettleMs);
}

int32_t quon_init_phy_workarounds_neskolan(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_type type = hw->mac.type;
  // Read once, before the PHY is touched; the same snapshot decides on the toggle and on the
  // ungating at the end.
  uint32_t fwsm = quon_read_reg(hw, QUON_FWSM);
  // Keeps the hardware from configuring the PHY while this sequence works on it.
  quon_gate_hw_phy_config_pelk8lan(hw, true);
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Failed to initialize PHY flow\n");
  } else {
    // A check that could not retake the lock finds the PHY unreachable; no
    // later check runs and nothing is released, as neither would have a
    // lock to let go of. The toggle and the PHY reset need no held lock.
    int32_t lock = QUON_SUCCESS;
    auto reachableNow = [&] { return lock == QUON_SUCCESS && quon_check_phy_reachable_neskolan(hw, &lock); };
    bool reachable = false;
    // Type f may be checked up to four times: as found, with SMBus forced in the MAC, after the
    // toggle, and once more with the forcing removed. Only if the last check fails too does it
    // report QUON_ERR_PHY.
    if (type == quon_pelk8lan_f) {
      reachable = reachableNow();
      if (!reachable) {
        quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | QUON_CTRL_EXT_FORCE_SMBUS);
        ZylDelayMilliseconds(kForceSmbusSettleMs);
      }
    }
    // For type e this is the first check; for type f it is the second, now with SMBus forced.
    if (!reachable && type >= quon_pelk8lan_e) reachable = reachableNow();
    // Type d gets no reachability check: it is toggled unless valid firmware is present. Types e
    // and later are toggled when the checks above failed.
    if (!reachable && type >= quon_pelk8lan_d && !(type == quon_pelk8lan_d && (fwsm & QUON_FWSM_FW_VALID))) {
      if (hw->phy.ops.check_reset_block(hw) != QUON_SUCCESS) {
        QUON_DEBUG("Required LANPHYPC toggle blocked by Jov\n");
        status = QUON_ERR_PHY;
      } else {
        quon_toggle_lanphypc_nesko_pym(hw);
        if (type == quon_pelk8lan_f && !reachableNow()) {
          quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) & ~QUON_CTRL_EXT_FORCE_SMBUS);
          if (!reachableNow()) status = QUON_ERR_PHY;
        }
      }
    }
    if (lock == QUON_SUCCESS) hw->phy.ops.release(hw);
    // Runs after the release and is skipped when the toggle was blocked or type f stayed
    // unreachable.
    if (status == QUON_SUCCESS) status = quon_phy_hw_reset_generic(hw);
  }
  // Runs on failure too, even when the lock was not obtained, so type e without valid firmware
  // does not stay gated.
  if (type == quon_pelk8lan_e && !(fwsm & QUON_FWSM_FW_VALID)) {
    ZylDelayMilliseconds(kUngateWaitMs);
    quon_gate_hw_phy_config_pelk8lan(hw, false);
  }
  return status;
}

// An EMI access takes two steps, address and then data. The caller must hold the PHY lock across
// both, or another user could change the address in between. When writing, *data is read and left
// unchanged.
int32_t __quon_access_emi_reg_locked(quon_hw *hw, uint16_t address, uint16_t *data, bool read) {
  QUON_TRACE();
  int32_t status = hw->phy.ops.write_reg_locked(hw, QUON_ABRUN_EMI_ADDR, address);
  if (status != QUON_SUCCESS) return status;
  return read ? hw->phy.ops.read_reg_locked(hw, QUON_ABRUN_EMI_DATA, data)
              : hw->phy.ops.write_reg_locked(hw, QUON_ABRUN_EMI_DATA, *data);
}
int32_t quon_read_emi_reg_locked(quon_hw *hw, uint16_t address, uint16_t *data) {
  QUON_TRACE();
  return __quon_access_emi_reg_locked(hw, address, data, true);
}
int32_t quon_write_emi_reg_locked(quon_hw *hw, uint16_t address, uint16_t data) {
  QUON_TRACE();
  return __quon_access_emi_reg_locked(hw, address, &data, false);
}

// Enables low-power idle for the speeds at which both link ends support EEE. The partner's ability
// is kept in the device's pelk8lan info, and each step runs only if the one before succeeded.
int32_t quon_set_eee_neskolan(quon_hw *hw) {
  QUON_TRACE();
  uint16_t partner, pcs, advertise;
  if (hw->phy.type == quon_phy_abrun_b) {
    partner = QUON_EMI_EEE_PARTNER_B, pcs = QUON_EMI_PCS_STATUS_B, advertise = QUON_EMI_EEE_ADVERTISE_B;
  } else if (hw->phy.type == quon_phy_abrun_c) {
    partner = QUON_EMI_EEE_PARTNER_C, pcs = QUON_EMI_PCS_STATUS_C, advertise = QUON_EMI_EEE_ADVERTISE_C;
  } else {
    // Other PHY types have nothing to set here, which counts as success.
    return QUON_SUCCESS;
  }
  int32_t status = hw->phy.ops.acquire(hw);
  if (status != QUON_SUCCESS) return status;
  quon_pelk8lan_info *info = quon_pelk8lan_of(hw);
  uint16_t lpi = 0, ours = 0, dropped = 0;
  status = hw->phy.ops.read_reg_locked(hw, QUON_SVT_LPI_CTRL, &lpi);
  if (status == QUON_SUCCESS) {
    // Both enables start cleared, so a speed that no longer qualifies is switched off by the final
    // write.
    lpi &= (uint16_t)~(QUON_LPI_CTRL_1000_ENABLE | QUON_LPI_CTRL_100_ENABLE);
    status = quon_read_emi_reg_locked(hw, partner, &info->eee_partner_ability);
  }
  if (status == QUON_SUCCESS) status = quon_read_emi_reg_locked(hw, advertise, &ours);
  if (status == QUON_SUCCESS) {
    uint16_t both = info->eee_partner_ability & ours;
    if (both & QUON_EEE_1000_T) lpi |= QUON_LPI_CTRL_1000_ENABLE;
    // 100 Mb/s also needs a partner that advertises 100TX full duplex. If it does not, the bit is
    // removed from the stored partner ability as well, so the record agrees with what was enabled.
    if (both & QUON_EEE_100_TX) {
      uint16_t ability = 0;
      status = hw->phy.ops.read_reg_locked(hw, QUON_PHY_LP_ABILITY, &ability);
      if (status == QUON_SUCCESS) {
        if (ability & QUON_NWAY_LPAR_100TX_FD_CAPS)
          lpi |= QUON_LPI_CTRL_100_ENABLE;
        else
          info->eee_partner_ability &= (uint16_t)~QUON_EEE_100_TX;
      }
    }
  }
  // The value read is not used, but a failure here still prevents the write below.
  if (status == QUON_SUCCESS) status = quon_read_emi_reg_locked(hw, pcs, &dropped);
  // After any earlier error the write is skipped and the PHY keeps its previous LPI setting; the
  // release below happens either way.
  if (status == QUON_SUCCESS) status = hw->phy.ops.write_reg_locked(hw, QUON_SVT_LPI_CTRL, lpi);
  hw->phy.ops.release(hw);
  return status;
}

uint32_t quon_decode_ltr_latency(uint16_t ltr) {
  uint32_t scale = (ltr >> QUON_LTRV_SCALE_SHIFT) & QUON_LTRV_SCALE_MASK;
  // Each scale step multiplies by 32: value 3 at scale 4 is 3 << 20, or 3145728 ns. The 64-bit
  // type keeps the larger scales from losing bits before the check below.
  uint64_t value = (uint64_t)(ltr & QUON_LTRV_VALUE_MASK) << (kLtrScaleBits * scale);
  // Scales 6 and 7 do not fit 32 bits: the longest latency stands for them.
  return value > UINT32_MAX ? UINT32_MAX : (uint32_t)value;
}

// Reports how long the device can wait for memory and sets the matching high-water mark. Every
// error return comes before the first register write, so a failure leaves the registers as they
// were. With no link, the latency and the mark are 0 and the two requirement bits stay clear.
int32_t quon_platform_pm_nesko_pym(quon_hw *hw, bool link) {
  QUON_TRACE();
  uint32_t word = QUON_LTRV_SEND;
  uint32_t encoding = 0;
  int64_t high_water = 0;
  if (link) {
    word |= QUON_LTRV_SNOOP_REQ | QUON_LTRV_NOSNOOP_REQ;
    if (hw->mac.max_frame_size == 0) {
      QUON_DEBUG("max_frame_size not set.\n");
      return QUON_ERR_CONFIG;
    }
    uint16_t speed = 0, duplex = 0;
    if (hw->mac.ops.get_link_up_info != nullptr) (void)hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
    // Also catches a missing or failed link query, as speed is preset to 0; it is a divisor below.
    if (speed == 0) {
      QUON_DEBUG("Speed not set.\n");
      return QUON_ERR_CONFIG;
    }
    int64_t rxa = quon_read_reg(hw, QUON_PBA) & QUON_PBA_RX_MASK;
    // Time to fill the receive buffer less two full frames, with rxa in KB and speed in Mb/s. With
    // 26 KB, 1522-byte frames and 1000 Mb/s, (26624 - 3044) * 8 * 1000 / 1000 = 188640 ns. Frames
    // too large for the buffer give 0, not a negative time.
    int64_t lat_ns = (rxa * 1024 - 2 * (int64_t)hw->mac.max_frame_size) * 8 * 1000;
    lat_ns = lat_ns < 0 ? 0 : lat_ns / speed;
    uint32_t scale = 0;
    uint64_t value = (uint64_t)lat_ns;
    // Divides by 32, rounding up, until the value fits its field. With a ten-bit field 188640
    // becomes 5895 and then 185, so the result is value 185 at scale 2.
    while (value > QUON_LTRV_VALUE_MASK) {
      ++scale;
      value = (value + 31) / 32;
    }
    if (scale > kLtrMaxScale) {
      QUON_DEBUG("Invalid LTR latency scale %d\n", (int)scale);
      return QUON_ERR_CONFIG;
    }
    encoding = scale << QUON_LTRV_SCALE_SHIFT | (uint32_t)value;
    uint16_t snoop = 0, no_snoop = 0;
    quon_read_pci_cfg(hw, QUON_PCI_LTR_MAX_SNOOP, &snoop);
    quon_read_pci_cfg(hw, QUON_PCI_LTR_MAX_NO_SNOOP, &no_snoop);
    // The larger of the two platform limits caps the report. As the scale sits above the value
    // bits, the encodings can be compared as plain numbers.
    uint16_t max = snoop > no_snoop ? snoop : no_snoop;
    if (encoding > max) {
      encoding = max;
      // The mark must follow the latency really reported, so the capped one is decoded back to
      // nanoseconds.
      lat_ns = quon_decode_ltr_latency(max);
    }
    // Subtracts the KB that arrive during the latency: 188640 ns at 1000 Mb/s is 23 KB after
    // truncation, so 26 KB leaves a mark of 3. A cap of 65536 ns would take off 8 and leave 18. A
    // latency of 0 keeps the mark at 0.
    if (lat_ns != 0) high_water = rxa - lat_ns * speed * 1000 / 8 / 1000000000;
    if (high_water < 0 || high_water > kMaxHighWater) {
      QUON_DEBUG("Invalid high water mark %d\n", (int)high_water);
      return QUON_ERR_CONFIG;
    }
  }
  // The same encoding goes into both the snoop and the no-snoop half.
  quon_write_reg(hw, QUON_LTRV, word | encoding | encoding << QUON_LTRV_NOSNOOP_SHIFT);
  // The range check above ensures that no negative mark is merged into the other bits.
  quon_write_reg(hw, QUON_SVT, (quon_read_reg(hw, QUON_SVT) & ~QUON_SVT_HIGH_WATER_MASK) | (uint32_t)high_water);
  quon_write_reg(hw, QUON_SVCR, quon_read_reg(hw, QUON_SVCR) | QUON_SVCR_OFF_EN | QUON_SVCR_OFF_MEM_EN);
  return QUON_SUCCESS;
}

int32_t quon_set_obff_timer_nesko_pym(quon_hw *hw, uint32_t value) {
  QUON_TRACE();
  // Scales by 256/1000, rounding down, so 1000 becomes 256. Masking to 20 bits first keeps the
  // product within 32 bits.
  uint32_t timer = (value & kObffMask) * 256 / 1000;
  quon_write_reg(hw, QUON_SVCR,
                 (quon_read_reg(hw, QUON_SVCR) & ~QUON_SVCR_OFF_TIMER_MASK) | timer << QUON_SVCR_OFF_TIMER_SHIFT);
  return QUON_SUCCESS;
}
