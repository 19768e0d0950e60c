// Hamli link operations: capabilities, physical layers, the plain and
// copper set-ups over the link-control register, the multispeed-fiber
// search, the backplane downshift, lasers, the fixed-speed module's rate
// select, and the SFP set-up from its EEPROM script.
#include "adapters/tengig/shared/zorb_bolsk.h"
#include "adapters/tengig/shared/zorb_gorsi.h"
#include "adapters/tengig/shared/zorb_hamli.h"
#include "adapters/tengig/shared/zorb_phy.h"

namespace {

// With 100 ms between polls, 45 polls hold a waiting caller for up to 4.5 seconds.
constexpr uint32_t kAnPolls = 45;
constexpr uint32_t kAnPollMs = 100;
constexpr uint32_t kSettleMs = 50;
constexpr uint32_t kRateSettleMs = 40;
constexpr uint32_t kLinkPollMs = 100;
constexpr uint32_t kLaserOffUs = 100;
constexpr uint32_t kLaserOnMs = 100;

// Only in these three modes does the set-up edit the KX4, KX and KR offers, and only in them does
// a wait request lead to polling. ZORB_AUTOC_LMS_1G_AN is not among them, so a wait request in
// that mode returns after the settle delay.
bool AutonegMode(uint32_t mode) {
  return mode == ZORB_AUTOC_LMS_KX4_KX_AN_HAMLI || mode == ZORB_AUTOC_LMS_KX4_KX_KR_AN_HAMLI ||
         mode == ZORB_AUTOC_LMS_KX4_KX_KR_SGMII_AN_HAMLI;
}

// The stored settings come first because the set-ups rewrite AUTOC. After a set-up for 1 Gb/s
// alone the register no longer shows the 10 Gb/s offers, and capabilities taken from it would
// shrink with each narrower request.
uint32_t SavedOrCurrent(zorb_hw *hw) {
  return hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : ZORB_READ_REG(hw, ZORB_AUTOC);
}

// The bit is tested before the first pause, so a negotiation that is already complete costs no
// delay.
int32_t WaitAutoneg(zorb_hw *hw, const char *caller) {
  for (uint32_t i = 0; i < kAnPolls; ++i) {
    if ((ZORB_READ_REG(hw, ZORB_LINKS) & ZORB_LINKS_AN_COMPLETE) != 0) return ZORB_SUCCESS;
    ZylDelayMilliseconds(kAnPollMs);
  }
  ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Autoneg did not complete.\n", caller);
  return ZORB_ERR_AUTONEG_NOT_COMPLETE;
}

// Writes the link control under the link resource when the firmware runs
// the link, and restarts negotiation.
int32_t WriteLinkControl(zorb_hw *hw, uint32_t autoc) {
  const bool locked = zorb_verify_lesm_fw_enabled_hamli(hw);
  // When the semaphore is refused, neither the register nor the cached value has changed, so the
  // two still agree.
  if (locked && zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc);
  // Must come before the pipeline reset, which writes AUTOC from the cached value. With the old
  // value still there, the reset would undo the write above.
  hw->mac.cached_autoc = autoc;
  (void)zorb_reset_pipeline_hamli(hw);
  if (locked) zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
  // A pipeline reset that timed out is not reported here; success means that the new value was
  // written.
  return ZORB_SUCCESS;
}

// Reads the byte, replaces only the rate-select bits and writes it back, so the module's other
// control bits survive. The rate is either 0 or the full select mask.
int32_t RateSelect(zorb_hw *hw, uint8_t offset, uint8_t rate, const char *readError, const char *writeError) {
  uint8_t value = 0;
  if (zorb_read_i2c_byte(hw, offset, ZORB_I2C_EEPROM_DEV_ADDR2, &value) != ZORB_SUCCESS) {
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: %s\n", "zorb_set_fiber_fixed_speed", readError);
    return ZORB_ERR_I2C;
  }
  value = (uint8_t)((value & ~ZORB_SFF_SOFT_RS_SELECT) | rate);
  if (zorb_write_i2c_byte(hw, offset, ZORB_I2C_EEPROM_DEV_ADDR2, value) != ZORB_SUCCESS) {
    ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: %s\n", "zorb_set_fiber_fixed_speed", writeError);
    return ZORB_ERR_I2C;
  }
  return ZORB_SUCCESS;
}

}  // namespace

// Checks run from the most specific source to the most general: no PHY, then a 1 Gb/s module, then
// the link mode. The first two return at once, so the multispeed addition at the end does not
// apply to them.
int32_t zorb_get_link_capabilities_hamli(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg) {
  ZORB_ENTER("zorb_get_link_capabilities_hamli");
  if (hw->mac.no_phy) {
    *speed = ZORB_LINK_SPEED_1GB_FULL;
    *autoneg = false;
    return ZORB_SUCCESS;
  }
  // Relies on the enum order: the 1 Gb/s copper, short-wave and long-wave classes of both ports
  // must stay within this range.
  if (hw->phy.sfp_type >= zorb_sfp_type_1g_cu_core0 && hw->phy.sfp_type <= zorb_sfp_type_1g_lx_core1) {
    *speed = ZORB_LINK_SPEED_1GB_FULL;
    *autoneg = true;
    return ZORB_SUCCESS;
  }
  const uint32_t autoc = SavedOrCurrent(hw);
  switch (autoc & ZORB_AUTOC_LMS_MASK) {
    case ZORB_AUTOC_LMS_1G_LINK_NO_AN: *speed = ZORB_LINK_SPEED_1GB_FULL, *autoneg = false; break;
    case ZORB_AUTOC_LMS_10G_LINK_NO_AN:
    case ZORB_AUTOC_LMS_10G_SERIAL_HAMLI: *speed = ZORB_LINK_SPEED_10GB_FULL, *autoneg = false; break;
    case ZORB_AUTOC_LMS_1G_AN: *speed = ZORB_LINK_SPEED_1GB_FULL, *autoneg = true; break;
    case ZORB_AUTOC_LMS_1G_100M_NO_AN_HAMLI:
      *speed = ZORB_LINK_SPEED_1GB_FULL | ZORB_LINK_SPEED_100_FULL, *autoneg = false;
      break;
    case ZORB_AUTOC_LMS_KX4_KX_AN_HAMLI:
    case ZORB_AUTOC_LMS_KX4_KX_KR_AN_HAMLI:
    case ZORB_AUTOC_LMS_KX4_KX_KR_SGMII_AN_HAMLI:
      *speed = (autoc & ZORB_AUTOC_LMS_MASK) == ZORB_AUTOC_LMS_KX4_KX_KR_SGMII_AN_HAMLI ? ZORB_LINK_SPEED_100_FULL : 0;
      // KR and KX4 are both 10 Gb/s lanes, so either one adds the same speed bit. With KR and KX
      // set and KX4 clear, the result is 10 Gb/s and 1 Gb/s with autoneg true.
      if ((autoc & ZORB_AUTOC_KR_SUPP) != 0) *speed |= ZORB_LINK_SPEED_10GB_FULL;
      if ((autoc & ZORB_AUTOC_KX4_SUPP) != 0) *speed |= ZORB_LINK_SPEED_10GB_FULL;
      if ((autoc & ZORB_AUTOC_KX_SUPP) != 0) *speed |= ZORB_LINK_SPEED_1GB_FULL;
      *autoneg = true;
      break;
    default:
      // An unlisted mode leaves both outputs unwritten, so callers must check the status before
      // they use them.
      return ZORB_ERR_LINK_SETUP;
  }
  // Added after the mode has been decoded, because AUTOC shows only the speed the port is set to
  // now, while the module can run at either.
  if (hw->phy.multispeed_fiber) {
    *speed |= ZORB_LINK_SPEED_10GB_FULL | ZORB_LINK_SPEED_1GB_FULL;
    *autoneg = true;
  }
  return ZORB_SUCCESS;
}

// Works from the live register, not the stored settings, so it reports the mode in force now.
// Modes that lead to a pluggable module are resolved by asking the module; the others are answered
// from the register bits alone. An unlisted combination gives 0.
uint32_t zorb_get_supported_physical_layer_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_supported_physical_layer_hamli");
  const uint32_t autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  const uint32_t autoc2 = ZORB_READ_REG(hw, ZORB_AUTOC2);
  // Refreshes phy.type before the copper range test below relies on it.
  if (hw->phy.ops.identify != nullptr) (void)hw->phy.ops.identify(hw);
  if (hw->phy.type >= zorb_phy_tnx && hw->phy.type <= zorb_phy_copper_unknown) {
    uint16_t ext = 0;
    (void)zorb_read_phy_reg(hw, ZORB_MDIO_PHY_EXT_ABILITY, ZORB_MDIO_PMA_PMD_DEV_TYPE, &ext);
    uint32_t layers = 0;
    // Bits 2, 5 and 7 of the PHY's extended ability word stand for 10GBASE-T, 1000BASE-T and
    // 100BASE-TX. A word of 0x00A4 has all three set and reports all three layers; a word that
    // stays 0 reports none.
    if ((ext & (1u << 2)) != 0) layers |= ZORB_PHYSICAL_LAYER_10GBASE_T;
    if ((ext & (1u << 5)) != 0) layers |= ZORB_PHYSICAL_LAYER_1000BASE_T;
    if ((ext & (1u << 7)) != 0) layers |= ZORB_PHYSICAL_LAYER_100BASE_TX;
    return layers;
  }
  bool moduleCheck = false;
  uint32_t layers = 0;
  switch (autoc & ZORB_AUTOC_LMS_MASK) {
    case ZORB_AUTOC_LMS_1G_LINK_NO_AN:
    case ZORB_AUTOC_LMS_1G_AN:
      // A set PMA/PMD bit means a backplane lane, which is a full answer. When it is clear the
      // medium depends on the plugged module.
      if ((autoc & ZORB_AUTOC_1G_PMA_PMD) != 0)
        return ZORB_PHYSICAL_LAYER_1000BASE_KX | ZORB_PHYSICAL_LAYER_1000BASE_BX;
      moduleCheck = true;
      break;
    case ZORB_AUTOC_LMS_10G_LINK_NO_AN:
      if ((autoc & ZORB_AUTOC_10G_PMA_PMD_MASK) == ZORB_AUTOC_10G_XAUI) return ZORB_PHYSICAL_LAYER_10GBASE_XAUI;
      if ((autoc & ZORB_AUTOC_10G_PMA_PMD_MASK) == ZORB_AUTOC_10G_KX4) return ZORB_PHYSICAL_LAYER_10GBASE_KX4;
      return (autoc & ZORB_AUTOC_10G_PMA_PMD_MASK) == 0 ? ZORB_PHYSICAL_LAYER_10GBASE_CX4 : 0;
    case ZORB_AUTOC_LMS_10G_SERIAL_HAMLI:
      if ((autoc2 & ZORB_AUTOC2_10G_SERIAL_PMA_PMD_MASK) == 0) return ZORB_PHYSICAL_LAYER_10GBASE_KR;
      moduleCheck = true;
      break;
    case ZORB_AUTOC_LMS_KX4_KX_AN_HAMLI:
    case ZORB_AUTOC_LMS_KX4_KX_KR_AN_HAMLI:
      // Negotiating modes can offer several lanes at once, so the layers add up instead of the
      // first match winning.
      if ((autoc & ZORB_AUTOC_KX_SUPP) != 0) layers |= ZORB_PHYSICAL_LAYER_1000BASE_KX;
      if ((autoc & ZORB_AUTOC_KX4_SUPP) != 0) layers |= ZORB_PHYSICAL_LAYER_10GBASE_KX4;
      if ((autoc & ZORB_AUTOC_KR_SUPP) != 0) layers |= ZORB_PHYSICAL_LAYER_10GBASE_KR;
      return layers;
    default:
      return 0;
  }
  if (!moduleCheck) return layers;
  // Identifies the module again, since it may have been swapped since the last time; both the
  // sfp_type test and the switch on phy.type depend on the result.
  if (hw->phy.ops.identify_sfp != nullptr) (void)hw->phy.ops.identify_sfp(hw);
  if (hw->phy.sfp_type == zorb_sfp_type_not_present) return 0;
  switch (hw->phy.type) {
    case zorb_phy_sfp_passive_vendor:
    case zorb_phy_sfp_passive_unknown:
      return ZORB_PHYSICAL_LAYER_SFP_PLUS_CU;
    case zorb_phy_sfp_active_unknown:
    case zorb_phy_sfp_vendor_b_active:
      return ZORB_PHYSICAL_LAYER_SFP_ACTIVE_DA;
    case zorb_phy_sfp_vendor_a:
    case zorb_phy_sfp_vendor_b:
    case zorb_phy_sfp_unknown:
    case zorb_phy_sfp_own: {
      // Both codes start at 0, which matches none of the tests below, so an unreadable module
      // falls through to 0.
      uint8_t comp1g = 0, comp10g = 0;
      (void)zorb_read_i2c_eeprom(hw, ZORB_SFF_1GBE_COMP_CODES, &comp1g);
      (void)zorb_read_i2c_eeprom(hw, ZORB_SFF_10GBE_COMP_CODES, &comp10g);
      // The first match wins and 10 Gb/s codes come first: a module that is capable of both
      // 10GBASE-SR and 1000BASE-SX reports only 10GBASE-SR.
      if ((comp10g & ZORB_SFF_10GBASESR_CAPABLE) != 0) return ZORB_PHYSICAL_LAYER_10GBASE_SR;
      if ((comp10g & ZORB_SFF_10GBASELR_CAPABLE) != 0) return ZORB_PHYSICAL_LAYER_10GBASE_LR;
      if ((comp1g & ZORB_SFF_1GBASET_CAPABLE) != 0) return ZORB_PHYSICAL_LAYER_1000BASE_T;
      if ((comp1g & ZORB_SFF_1GBASESX_CAPABLE) != 0) return ZORB_PHYSICAL_LAYER_1000BASE_SX;
      return 0;
    }
    default:
      return 0;
  }
}

// Derives the new link control from the stored settings, narrowed to the requested speeds, and
// writes it only when it differs from the cached value. The kelbrin and multispeed set-ups both
// end up here for each of their tries.
int32_t zorb_setup_mac_link_hamli(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_ENTER("zorb_setup_mac_link_hamli");
  const uint32_t serial = ZORB_READ_REG(hw, ZORB_AUTOC2) & ZORB_AUTOC2_10G_SERIAL_PMA_PMD_MASK;
  zorb_link_speed capable = 0;
  bool autoneg = false;
  int32_t status = zorb_get_link_capabilities(hw, &capable, &autoneg);
  if (status != ZORB_SUCCESS) return status;
  // Unsupported speeds are dropped silently, and only an empty remainder is an error. A request
  // for 10 and 1 Gb/s on a port capable of 1 Gb/s goes on as 1 Gb/s.
  speed &= capable;
  if (speed == 0) return ZORB_ERR_LINK_SETUP;
  const uint32_t original = SavedOrCurrent(hw);
  const uint32_t mode = original & ZORB_AUTOC_LMS_MASK;
  uint32_t autoc = original;
  if (AutonegMode(mode)) {
    // All three offers are removed and then added back one by one, so an offer for a speed that
    // was not requested cannot linger.
    autoc &= ~(ZORB_AUTOC_KX4_SUPP | ZORB_AUTOC_KX_SUPP | ZORB_AUTOC_KR_SUPP);
    if ((speed & ZORB_LINK_SPEED_10GB_FULL) != 0) {
      if ((original & ZORB_AUTOC_KX4_SUPP) != 0) autoc |= ZORB_AUTOC_KX4_SUPP;
      // This is where the downshift takes effect: while kelbrin_active is set, KR is left out and
      // the slower lanes stay. Stored offers of KX4, KX and KR with both speeds requested become
      // KX4 and KX.
      if ((original & ZORB_AUTOC_KR_SUPP) != 0 && !hw->phy.kelbrin_active) autoc |= ZORB_AUTOC_KR_SUPP;
    }
    if ((speed & ZORB_LINK_SPEED_1GB_FULL) != 0) autoc |= ZORB_AUTOC_KX_SUPP;
  } else if ((original & ZORB_AUTOC_1G_PMA_PMD) == 0 &&
             (mode == ZORB_AUTOC_LMS_1G_LINK_NO_AN || mode == ZORB_AUTOC_LMS_1G_AN)) {
    // Compares for equality and does not test a bit, so the port leaves its 1 Gb/s mode only when
    // 10 Gb/s is the sole speed requested. A request for both speeds keeps the mode. The branch
    // below is the mirror case, from 10 Gb/s serial to 1 Gb/s.
    if (speed == ZORB_LINK_SPEED_10GB_FULL && serial == ZORB_AUTOC2_10G_SFI)
      autoc = (autoc & ~ZORB_AUTOC_LMS_MASK) | ZORB_AUTOC_LMS_10G_SERIAL_HAMLI;
  } else if (serial == ZORB_AUTOC2_10G_SFI && mode == ZORB_AUTOC_LMS_10G_SERIAL_HAMLI &&
             speed == ZORB_LINK_SPEED_1GB_FULL && (original & ZORB_AUTOC_1G_PMA_PMD) == 0) {
    // The capability query's autoneg answer selects between the negotiating and the fixed 1 Gb/s
    // mode.
    autoc = (autoc & ~ZORB_AUTOC_LMS_MASK) | (autoneg ? ZORB_AUTOC_LMS_1G_AN : ZORB_AUTOC_LMS_1G_LINK_NO_AN);
  }
  // An unchanged value returns before any write, so a link that is already up is not restarted.
  // The negotiation wait and the settle delay are skipped as well.
  if (autoc == hw->mac.cached_autoc) return ZORB_SUCCESS;
  status = WriteLinkControl(hw, autoc);
  if (status != ZORB_SUCCESS) return status;
  // A negotiation timeout is returned to the caller, but the new settings stay in the register and
  // in the cache.
  if (wait && AutonegMode(mode)) status = WaitAutoneg(hw, "zorb_setup_mac_link_hamli");
  ZylDelayMilliseconds(kSettleMs);
  return status;
}

// Restarts the link without changing its mode: the pipeline reset writes the cached value back
// with the restart bit set. The semaphore is held only around the reset, not during the
// negotiation wait, which can last seconds.
int32_t zorb_start_mac_link_hamli(zorb_hw *hw, bool wait) {
  ZORB_ENTER("zorb_start_mac_link_hamli");
  const bool locked = zorb_verify_lesm_fw_enabled_hamli(hw);
  if (locked) {
    int32_t status = zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
    if (status != ZORB_SUCCESS) return status;
  }
  (void)zorb_reset_pipeline_hamli(hw);
  if (locked) zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
  int32_t status = ZORB_SUCCESS;
  if (wait && AutonegMode(ZORB_READ_REG(hw, ZORB_AUTOC) & ZORB_AUTOC_LMS_MASK)) status = WaitAutoneg(hw, "zorb_start_mac_link_hamli");
  ZylDelayMilliseconds(kSettleMs);
  return status;
}

int32_t zorb_setup_copper_link_hamli(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_ENTER("zorb_setup_copper_link_hamli");
  // The PHY gets its speed first, then the MAC side restarts. The MAC restart runs even if the PHY
  // set-up failed, and only the PHY's status is returned.
  const int32_t status = zorb_setup_phy_link_speed(hw, speed, wait);
  (void)zorb_start_mac_link_hamli(hw, wait);
  return status;
}

void zorb_laser_off_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_laser_off_hamli");
  // A high SDP3 pin turns the laser off and a low one turns it on. The flush pushes the write out
  // before the delay starts, so that the delay counts from the pin change.
  ZORB_WRITE_REG(hw, ZORB_ESDP, ZORB_READ_REG(hw, ZORB_ESDP) | ZORB_ESDP_SDP3);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMicroseconds(kLaserOffUs);
}

void zorb_laser_on_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_laser_on_hamli");
  ZORB_WRITE_REG(hw, ZORB_ESDP, ZORB_READ_REG(hw, ZORB_ESDP) & ~ZORB_ESDP_SDP3);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMilliseconds(kLaserOnMs);
}

void zorb_flap_tx_laser_multispeed_fiber(zorb_hw *hw) {
  ZORB_ENTER("zorb_flap_tx_laser_multispeed_fiber");
  // The flag is a one-shot request. It is cleared after the flap, so a search that tries 10 Gb/s
  // and then 1 Gb/s flaps the laser at most once.
  if (!hw->mac.autotry_restart) return;
  zorb_laser_off_hamli(hw);
  zorb_laser_on_hamli(hw);
  hw->mac.autotry_restart = false;
}

void zorb_set_fiber_fixed_speed(zorb_hw *hw, zorb_link_speed speed) {
  ZORB_ENTER("zorb_set_fiber_fixed_speed");
  uint8_t rate = 0;
  // A set rate-select bit means 10 Gb/s and a clear one 1 Gb/s. Any other value is refused,
  // including both speeds combined, so callers pass one speed at a time.
  if (speed == ZORB_LINK_SPEED_10GB_FULL)
    rate = ZORB_SFF_SOFT_RS_SELECT;
  else if (speed != ZORB_LINK_SPEED_1GB_FULL) {
    ZORB_NOTE("Invalid fixed module speed\n");
    return;
  }
  // RS0 is written before RS1, and when RS0 fails RS1 is left alone. The function returns nothing,
  // so a caller learns of a failure only when the link stays down.
  if (RateSelect(hw, ZORB_SFF_SOFT_RS0, rate, "Failed to read Rx Rate Select RS0",
                 "Failed to write Rx Rate Select RS0") != ZORB_SUCCESS)
    return;
  (void)RateSelect(hw, ZORB_SFF_SOFT_RS1, rate, "Failed to read Rx Rate Select RS1",
                   "Failed to write Rx Rate Select RS1");
}

// Tries 10 Gb/s, then 1 Gb/s. Each try keeps an existing link of that speed, otherwise switches
// the module's rate, sets up the MAC, flaps the laser and polls for link.
int32_t zorb_setup_mac_link_multispeed_fiber(zorb_hw *hw, zorb_link_speed speed, bool wait) {
  ZORB_ENTER("zorb_setup_mac_link_multispeed_fiber");
  uint32_t esdp = ZORB_READ_REG(hw, ZORB_ESDP);
  zorb_link_speed capable = 0, link_speed = 0, highest = 0;
  bool autoneg = false, up = false;
  int32_t status = zorb_get_link_capabilities(hw, &capable, &autoneg);
  if (status != ZORB_SUCCESS) return status;
  speed &= capable;
  // Counts the speeds tried and bounds the recursion at the end. The nested call gets only the
  // highest speed, so its own count is 1 and it does not recurse again.
  uint32_t tried = 0;
  // A fixed module takes its rate over the I2C bus; other modules are switched by the SDP5 pin.
  const bool fixed = zorb_get_media_type(hw) == zorb_media_type_fiber_fixed;
  if ((speed & ZORB_LINK_SPEED_10GB_FULL) != 0) {
    ++tried;
    highest = ZORB_LINK_SPEED_10GB_FULL;
    status = zorb_check_link(hw, &link_speed, &up, false);
    if (status != ZORB_SUCCESS) return status;
    // A link already up at this speed is kept as it is, without a rate switch or laser flap.
    if (up && link_speed == ZORB_LINK_SPEED_10GB_FULL) goto out;
    if (fixed) {
      zorb_set_fiber_fixed_speed(hw, ZORB_LINK_SPEED_10GB_FULL);
    } else {
      // SDP5 high selects 10 Gb/s and low selects 1 Gb/s; the direction bit makes the pin an
      // output. The local copy carries over to the 1 Gb/s try, which clears the level bit again.
      esdp |= ZORB_ESDP_SDP5 | ZORB_ESDP_SDP5_DIR;
      ZORB_WRITE_REG(hw, ZORB_ESDP, esdp);
      ZORB_WRITE_FLUSH(hw);
    }
    // The module gets 40 ms to settle at its new rate before the MAC is set up for it.
    ZylDelayMilliseconds(kRateSettleMs);
    status = zorb_setup_mac_link_hamli(hw, ZORB_LINK_SPEED_10GB_FULL, wait);
    if (status != ZORB_SUCCESS) return status;
    if (hw->mac.ops.flap_tx_laser != nullptr) hw->mac.ops.flap_tx_laser(hw);
    // Allows up to 500 ms for link at 10 Gb/s, ending early once it is up. The 1 Gb/s try below
    // checks once, after 100 ms.
    for (uint32_t i = 0; i < 5; ++i) {
      ZylDelayMilliseconds(kLinkPollMs);
      status = zorb_check_link(hw, &link_speed, &up, false);
      if (status != ZORB_SUCCESS) return status;
      if (up) goto out;
    }
  }
  if ((speed & ZORB_LINK_SPEED_1GB_FULL) != 0) {
    ++tried;
    if (highest == 0) highest = ZORB_LINK_SPEED_1GB_FULL;
    status = zorb_check_link(hw, &link_speed, &up, false);
    if (status != ZORB_SUCCESS) return status;
    if (up && link_speed == ZORB_LINK_SPEED_1GB_FULL) goto out;
    if (fixed) {
      zorb_set_fiber_fixed_speed(hw, ZORB_LINK_SPEED_1GB_FULL);
    } else {
      esdp = (esdp & ~ZORB_ESDP_SDP5) | ZORB_ESDP_SDP5_DIR;
      ZORB_WRITE_REG(hw, ZORB_ESDP, esdp);
      ZORB_WRITE_FLUSH(hw);
    }
    ZylDelayMilliseconds(kRateSettleMs);
    status = zorb_setup_mac_link_hamli(hw, ZORB_LINK_SPEED_1GB_FULL, wait);
    if (status != ZORB_SUCCESS) return status;
    if (hw->mac.ops.flap_tx_laser != nullptr) hw->mac.ops.flap_tx_laser(hw);
    ZylDelayMilliseconds(kLinkPollMs);
    status = zorb_check_link(hw, &link_speed, &up, false);
    if (status != ZORB_SUCCESS) return status;
    if (up) goto out;
  }
  // Nothing answered: settle on the fastest speed tried.
  if (tried > 1) status = zorb_setup_mac_link_multispeed_fiber(hw, highest, wait);
out:
  // Recorded last so that it replaces what a nested call stored: that call saw only the highest
  // speed, while this records every requested speed the port can do. The error returns above skip
  // it and leave the former value.
  hw->phy.autoneg_advertised = 0;
  if ((speed & ZORB_LINK_SPEED_10GB_FULL) != 0) hw->phy.autoneg_advertised |= ZORB_LINK_SPEED_10GB_FULL;
  if ((speed & ZORB_LINK_SPEED_1GB_FULL) != 0) hw->phy.autoneg_advertised |= ZORB_LINK_SPEED_1GB_FULL;
  return status;
}

// Runs a module's analog set-up script from the EEPROM and then puts the port into 10 Gb/s serial
// mode. It needs sfp_type to be filled in already, and an unknown type is a successful no-op.
int32_t zorb_setup_sfp_modules_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_setup_sfp_modules_hamli");
  if (hw->phy.sfp_type == zorb_sfp_type_unknown) return ZORB_SUCCESS;
  // The module just identified may have changed multispeed_fiber, so the link operations are
  // chosen again before anything uses them.
  zorb_init_mac_link_ops_hamli(hw);
  hw->phy.ops.reset = nullptr;
  uint16_t list = 0, data = 0;
  int32_t status = zorb_get_sfp_init_sequence_offsets(hw, &list, &data);
  // A module without a script needs no set-up. The lookup also returns this code when the list
  // pointer itself cannot be read.
  if (status == ZORB_ERR_SFP_NO_INIT_SEQ_PRESENT) return ZORB_SUCCESS;
  if (status != ZORB_SUCCESS) return status;
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  // The word at the data offset is skipped, and the script starts right after it: for an offset of
  // 0x50 the first word written comes from 0x51.
  uint16_t at = (uint16_t)(data + 1), word = 0;
  // A script without its end word ends at the first read past the EEPROM.
  for (;; ++at) {
    if (zorb_read_eeprom(hw, at, &word) != ZORB_SUCCESS) {
      // Each exit from the loop gives the semaphore back before it sleeps, so other holders can
      // get in during the delay.
      zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
      ZylDelayMilliseconds(hw->eeprom.semaphore_delay);
      ZORB_NOTE("eeprom read at offset %d failed", (int)at);
      return ZORB_ERR_PHY;
    }
    if (word == ZORB_EEPROM_BLANK_WORD) break;
    // Script words go to the analog register whole and in order, and the flush pushes each one out
    // before the next is read.
    ZORB_WRITE_REG(hw, ZORB_ANALOG_HAMLI, word);
    ZORB_WRITE_FLUSH(hw);
  }
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
  ZylDelayMilliseconds(hw->eeprom.semaphore_delay);
  // From here the semaphore is needed only when the firmware runs the link, unlike for the script
  // above, which takes it unconditionally.
  const bool locked = zorb_verify_lesm_fw_enabled_hamli(hw);
  if (locked && zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  // Starts from the original settings and replaces only the link mode, so offers narrowed by
  // earlier set-ups do not carry over.
  ZORB_WRITE_REG(hw, ZORB_AUTOC, (hw->mac.orig_autoc & ~ZORB_AUTOC_LMS_MASK) | ZORB_AUTOC_LMS_10G_SERIAL_HAMLI);
  // The cache must hold the new mode before the pipeline reset, which writes AUTOC from it.
  hw->mac.cached_autoc = ZORB_READ_REG(hw, ZORB_AUTOC);
  // A timeout matters here and becomes a set-up error, whereas the plain link set-ups ignore it.
  status = zorb_reset_pipeline_hamli(hw);
  if (locked) zorb_release_swfw_semaphore(hw, ZORB_GSSR_MAC_CSR_SM);
  if (status != ZORB_SUCCESS) {
    ZORB_NOTE("sfp module setup not complete\n");
    return ZORB_ERR_SFP_SETUP_NOT_COMPLETE;
  }
  return ZORB_SUCCESS;
}

// The choice depends on the medium, multispeed_fiber and the firmware state, so it has to be
// repeated when one of them changes, as the SFP set-up does.
void zorb_init_mac_link_ops_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_mac_link_ops_hamli");
  zorb_mac_ops *mac = &hw->mac.ops;
  const bool fiber = zorb_get_media_type(hw) == zorb_media_type_fiber;
  // The laser operations exist only on plain fiber ports without management firmware. Fixed-speed
  // and QSFP ports get null pointers, which is why the multispeed search tests flap_tx_laser
  // before each call.
  if (fiber && !hw->mng_fw_enabled) {
    mac->disable_tx_laser = zorb_laser_off_hamli;
    mac->enable_tx_laser = zorb_laser_on_hamli;
    mac->flap_tx_laser = zorb_flap_tx_laser_multispeed_fiber;
  } else {
    mac->disable_tx_laser = nullptr;
    mac->enable_tx_laser = nullptr;
    mac->flap_tx_laser = nullptr;
  }
  // Multispeed fiber takes precedence over the medium. The downshift set-up is picked only for a
  // backplane port whose link the firmware does not run.
  if (hw->phy.multispeed_fiber)
    mac->setup_link = zorb_setup_mac_link_multispeed_fiber;
  else if (zorb_get_media_type(hw) == zorb_media_type_backplane && hw->phy.kelbrin_mode < ZORB_KELBRIN_OFF &&
           !zorb_verify_lesm_fw_enabled_hamli(hw))
    mac->setup_link = zorb_setup_mac_link_kelbrin;
  else
    mac->setup_link = zorb_setup_mac_link_hamli;
}
