// Hamli backplane links that drop their fastest mode when it does not come
// up (the downshift retries without the bit-16 offer), and the link stop
// that saves power when the port goes to D3.
#include "adapters/tengig/shared/zorb_api.h"
#include "adapters/tengig/shared/zorb_hamli.h"

namespace {

constexpr zorb_link_speed kAdvertisable =
    ZORB_LINK_SPEED_10GB_FULL | ZORB_LINK_SPEED_1GB_FULL | ZORB_LINK_SPEED_100_FULL;
constexpr uint32_t kFirstTries = 3;
constexpr uint32_t kFirstChecks = 5;
constexpr uint32_t kDownshiftChecks = 6;
constexpr uint32_t kCheckPauseMs = 100;

struct Attempt {
  int32_t status = ZORB_SUCCESS;
  bool up = false;
  zorb_link_speed speed = ZORB_LINK_SPEED_UNKNOWN;
};

// One set-up and its checks; false when the set-up or a check failed.
bool SetUpAndWait(zorb_hw *hw, zorb_link_speed speed, bool wait, uint32_t checks, Attempt *a) {
  a->status = zorb_setup_mac_link_hamli(hw, speed, wait);
  if (a->status != ZORB_SUCCESS) return false;
  for (uint32_t i = 0; i < checks; ++i) {
    ZylDelayMilliseconds(kCheckPauseMs);
    a->status = zorb_check_link(hw, &a->speed, &a->up, false);
    if (a->status != ZORB_SUCCESS) return false;
    if (a->up) break;
  }
  return true;
}

int32_t Finish(const Attempt &a) {
  if (a.up && a.speed == ZORB_LINK_SPEED_1GB_FULL)
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Kelbrin has downgraded the link speed from the maximum advertised\n",
                        "zorb_setup_mac_link_kelbrin");
  return a.status;
}

}  // namespace

int32_t zorb_setup_mac_link_kelbrin(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_ENTER("zorb_setup_mac_link_kelbrin");
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  hw->phy.autoneg_advertised = speed & kAdvertisable;
  hw->phy.kelbrin_active = false;
  Attempt a;
  for (uint32_t i = 0; i < kFirstTries; ++i) {
    if (!SetUpAndWait(hw, speed, wait, kFirstChecks, &a) || a.up) return Finish(a);
  }
  // Without the fastest offer, when there is a slower one to fall back to.
  if ((autoc & ZORB_AUTOC_KR_SUPP) != 0 && (autoc & (ZORB_AUTOC_KX4_SUPP | ZORB_AUTOC_KX_SUPP)) != 0) {
    hw->phy.kelbrin_active = true;
    if (!SetUpAndWait(hw, speed, wait, kDownshiftChecks, &a) || a.up) return Finish(a);
  }
  hw->phy.kelbrin_active = false;
  a.status = zorb_setup_mac_link_hamli(hw, speed, wait);
  return Finish(a);
}

void zorb_stop_mac_link_on_d3_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_stop_mac_link_on_d3_hamli");
  uint16_t word = 0;
  if (zorb_read_eeprom(hw, ZORB_EEPROM_LINK_CONTROL, &word) != ZORB_SUCCESS) return;
  if (!hw->mng_fw_enabled && !hw->wol_enabled && (word & ZORB_EEPROM_LINK_CONTROL_STOP_ON_D3) != 0)
    ZORB_WRITE_REG(hw, ZORB_AUTOC2,
                   ZORB_READ_REG(hw, ZORB_AUTOC2) | (ZORB_AUTOC2_LINK_DISABLE | ZORB_AUTOC2_LINK_DISABLE_ON_D3));
}
