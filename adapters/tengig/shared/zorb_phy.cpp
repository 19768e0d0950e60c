// The PHY layer: finding the external PHY on the MDIO bus, clause-45
// register access through the MAC's MDIO command registers, reset, copper
// auto-negotiation, and the per-model link, version and script operations.
#include "adapters/tengig/shared/zorb_phy.h"

#include "adapters/tengig/shared/zorb_api.h"

namespace {

// Finds a PHY on the MDIO bus, resets it and negotiates its link, keeping the state in hw->phy.
// zorb_init_phy_ops_generic has to fill the hw->phy.ops slots first, because ReadReg and WriteReg
// reach the bus through them. The generic accessors behind those slots take the port's semaphore,
// then run an address cycle and a data cycle on the MSCA register. Identification leaves the
// address it found in hw->phy.addr, which goes into each later cycle. Link set-up reads
// hw->phy.autoneg_advertised, which the link-speed operation stores just before it calls set-up.
constexpr uint32_t kMdioPolls = 100;
// One cycle gets at most 100 x 10 us = 1 ms, and a register access needs two cycles.
constexpr uint32_t kMdioPollUs = 10;
constexpr uint32_t kPhyAddresses = 32;
constexpr uint16_t kNoPhyId = 0xFFFF;  // what an address without a PHY reads

constexpr uint32_t kResetPolls = 30;
// The generic reset waits up to 30 x 100 ms = 3 s.
constexpr uint32_t kResetPollMs = 100;
constexpr uint32_t kAutonegPolls = 10;
// 10 x 10 us = 100 us, shared by the auto-negotiation wait and the tnx link check.
constexpr uint32_t kAutonegPollUs = 10;
constexpr uint32_t kNlResetPolls = 100;
// The nl reset waits up to 100 x 10 ms = 1 s before its script runs.
constexpr uint32_t kNlResetPollMs = 10;
constexpr uint16_t kOvertempDevice = 0x151C;


// Rows are compared with an id whose revision bits 3:0 are already cleared, so a new row must have
// a zero low digit or it can never match.
struct PhyIdRow {
  uint32_t id;
  zorb_phy_type type;
};
constexpr PhyIdRow kPhyIds[] = {
    {.id = 0x0043A400, .type = zorb_phy_copper_plain}, {.id = 0x00A19410, .type = zorb_phy_tnx},
    {.id = 0x01540200, .type = zorb_phy_copper_fw}, {.id = 0x03A1B420, .type = zorb_phy_copper_fw},
    {.id = 0x03429050, .type = zorb_phy_nl},
};

// Starts one MDIO cycle and waits for the hardware to clear the start bit.
bool MdioCycle(zorb_hw *hw, uint32_t command) {
  // This write both loads the command and starts the cycle, so the address and opcode bits must be
  // complete in it.
  ZORB_WRITE_REG(hw, ZORB_MSCA, command | ZORB_MSCA_MDI_COMMAND);
  for (uint32_t i = 0; i < kMdioPolls; ++i) {
    ZylDelayMicroseconds(kMdioPollUs);
    if ((ZORB_READ_REG(hw, ZORB_MSCA) & ZORB_MSCA_MDI_COMMAND) == 0) return true;
  }
  // Timed out: the start bit was still set at the last poll, and callers report ZORB_ERR_PHY.
  return false;
}

// Packs the register into bits 15:0, the device into 20:16 and hw->phy.addr into 25:21. The masks
// keep an oversized value out of the opcode bits 27:26. Register 2 of device 1 on PHY 3 gives
// 0x00610002.
uint32_t MdioAddress(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type) {
  return (reg_addr & ZORB_MSCA_NP_ADDR_MASK) | ((device_type << ZORB_MSCA_DEV_TYPE_SHIFT) & ZORB_MSCA_DEV_TYPE_MASK) |
         ((hw->phy.addr << ZORB_MSCA_PHY_ADDR_SHIFT) & ZORB_MSCA_PHY_ADDR_MASK);
}

// With an empty slot *value stays untouched, which is why callers that drop the status initialise
// their variable to 0 first.
int32_t ReadReg(zorb_hw *hw, uint32_t reg, uint32_t dev, uint16_t *value) {
  return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, reg, dev, value) : ZORB_NOT_IMPLEMENTED;
}
int32_t WriteReg(zorb_hw *hw, uint32_t reg, uint32_t dev, uint16_t value) {
  return hw->phy.ops.write_reg != nullptr ? hw->phy.ops.write_reg(hw, reg, dev, value) : ZORB_NOT_IMPLEMENTED;
}

// Read-modify-write of an advertisement bit: cleared, then set when wanted.
void Advertise(zorb_hw *hw, uint32_t reg, uint16_t clear, uint16_t set, bool wanted) {
  uint16_t value = 0;
  (void)ReadReg(hw, reg, ZORB_MDIO_AUTO_NEG_DEV_TYPE, &value);
  // Clearing before setting withdraws a speed that is no longer wanted, while the register's other
  // bits are written back as read.
  value = (uint16_t)(value & ~clear);
  if (wanted) value = (uint16_t)(value | set);
  (void)WriteReg(hw, reg, ZORB_MDIO_AUTO_NEG_DEV_TYPE, value);
}

// The auto-negotiation sequence both copper set-ups share; the 1 Gb/s and
// 100 Mb/s advertisements differ between PHY models. Returns true on time.
struct AdvertBits {
  // The register that holds the 1 Gb/s advertisement, and its bit, which serves as both the clear
  // and the set mask.
  uint32_t reg1g;
  uint16_t bit1g;
  // May be wider than the bit set afterwards: the generic set-up clears 0x180 (full and half
  // duplex) but sets at most 0x100 (full), so it withdraws 100 Mb/s half duplex.
  uint16_t clear100;
};
// Rewrites the advertisements, restarts negotiation and polls for completion. *status holds the
// result of the last poll's read, and it can be success even when the function returns false, so
// callers must test the return value first.
bool RunAutoneg(zorb_hw *hw, const AdvertBits &bits, int32_t *status) {
  zorb_link_speed possible = 0;
  bool autoneg = false;
  (void)zorb_get_copper_link_capabilities_generic(hw, &possible, &autoneg);
  const uint32_t advertised = hw->phy.autoneg_advertised;
  // Only speeds the PHY reports as possible are touched. If the ability read fails, possible is 0,
  // the advertisements stay as they are and only the restart below is issued.
  if ((possible & ZORB_LINK_SPEED_10GB_FULL) != 0)
    Advertise(hw, ZORB_MDIO_AUTO_NEG_10GBASET_CONTROL, ZORB_MDIO_AUTO_NEG_10GBASET_ADVT,
              ZORB_MDIO_AUTO_NEG_10GBASET_ADVT, (advertised & ZORB_LINK_SPEED_10GB_FULL) != 0);
  if ((possible & ZORB_LINK_SPEED_1GB_FULL) != 0)
    Advertise(hw, bits.reg1g, bits.bit1g, bits.bit1g, (advertised & ZORB_LINK_SPEED_1GB_FULL) != 0);
  if ((possible & ZORB_LINK_SPEED_100_FULL) != 0)
    Advertise(hw, ZORB_MDIO_AUTO_NEG_ADVT, bits.clear100, ZORB_MDIO_AUTO_NEG_100_FULL,
              (advertised & ZORB_LINK_SPEED_100_FULL) != 0);
  // The restart comes last so that the new negotiation uses the advertisements just written. A
  // clear mask of 0 preserves the other control bits.
  Advertise(hw, ZORB_MDIO_CONTROL, 0, ZORB_MDIO_AUTO_NEG_RESTART, true);
  for (uint32_t i = 0; i < kAutonegPolls; ++i) {
    ZylDelayMicroseconds(kAutonegPollUs);
    // Reset on each pass, so that a failed read cannot pass for completion through an earlier
    // value.
    uint16_t an = 0;
    *status = ReadReg(hw, ZORB_MDIO_STATUS, ZORB_MDIO_AUTO_NEG_DEV_TYPE, &an);
    if ((an & ZORB_MDIO_AUTO_NEG_COMPLETE) != 0) return true;
  }
  return false;
}

}  // namespace

// The port's PHY semaphore: the second port has its own.
uint16_t zorb_phy_semaphore_mask(zorb_hw *hw) {
  return (ZORB_READ_REG(hw, ZORB_STATUS) & ZORB_STATUS_LAN_ID_1) != 0 ? ZORB_GSSR_PHY1_SM : ZORB_GSSR_PHY0_SM;
}

// The generic PHY column; the family fillers replace single slots by PHY
// type afterwards.
int32_t zorb_init_phy_ops_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_phy_ops_generic");
  zorb_phy_ops *phy = &hw->phy.ops;
  phy->identify = zorb_identify_phy_generic;
  phy->identify_sfp = zorb_identify_module_generic;
  phy->reset = zorb_reset_phy_generic;
  // This slot takes the semaphore itself; read_reg_mdi below does not and expects the caller to
  // hold it.
  phy->read_reg = zorb_read_phy_reg_generic;
  phy->write_reg = zorb_write_phy_reg_generic;
  phy->read_reg_mdi = zorb_read_phy_reg_mdi;
  phy->write_reg_mdi = zorb_write_phy_reg_mdi;
  phy->setup_link = zorb_setup_phy_link_generic;
  phy->setup_link_speed = zorb_setup_phy_link_speed_generic;
  // There is no generic link check, so callers must test this slot for null.
  phy->check_link = nullptr;
  phy->get_firmware_version = zorb_get_phy_firmware_version_generic;
  phy->read_i2c_byte = zorb_read_i2c_byte_generic;
  phy->write_i2c_byte = zorb_write_i2c_byte_generic;
  phy->read_i2c_sff8472 = zorb_read_i2c_sff8472_generic;
  phy->read_i2c_eeprom = zorb_read_i2c_eeprom_generic;
  phy->write_i2c_eeprom = zorb_write_i2c_eeprom_generic;
  phy->i2c_bus_clear = zorb_i2c_bus_clear;
  // Installed for every device, since the function itself answers success for device ids it does
  // not cover.
  phy->check_overtemp = zorb_tn_check_overtemp;
  hw->phy.sfp_type = ZORB_SFP_TYPE_NOT_IDENTIFIED;
  return ZORB_SUCCESS;
}

// Settles hw->phy.addr, id, revision and type from the first of the addresses 0 to 31 that
// answers. A type that is already known ends the call without bus traffic.
int32_t zorb_identify_phy_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_identify_phy_generic");
  if (hw->phy.type != zorb_phy_unknown) return ZORB_SUCCESS;
  for (uint32_t addr = 0; addr < kPhyAddresses; ++addr) {
    // The check also stores addr in hw->phy.addr, so the id and ability reads below go to the
    // address that just answered.
    if (!zorb_validate_phy_addr(hw, addr)) continue;
    (void)zorb_get_phy_id(hw);
    hw->phy.type = zorb_get_phy_type_from_id(hw->phy.id);
    // For an id outside the table the ability register decides: 0x0004 (10GBASE-T) or 0x0020
    // (1000BASE-T) makes it unknown copper, neither bit makes it generic.
    if (hw->phy.type == zorb_phy_unknown) {
      uint16_t ext = 0;
      (void)ReadReg(hw, ZORB_MDIO_PHY_EXT_ABILITY, ZORB_MDIO_PMA_PMD_DEV_TYPE, &ext);
      hw->phy.type = (ext & (ZORB_MDIO_PHY_10GBASET_ABILITY | ZORB_MDIO_PHY_1000BASET_ABILITY)) != 0
                         ? zorb_phy_copper_unknown
                         : zorb_phy_generic;
    }
    return ZORB_SUCCESS;
  }
  // The scan left 31 here. The type is still unknown, so a later call scans again.
  hw->phy.addr = 0;
  ZORB_NOTE("Could not identify valid PHY address");
  return ZORB_ERR_PHY_ADDR_INVALID;
}

// Leaves phy_addr in hw->phy.addr even when it returns false.
bool zorb_validate_phy_addr(zorb_hw *hw, uint32_t phy_addr) {
  ZORB_ENTER("zorb_validate_phy_addr");
  hw->phy.addr = phy_addr;
  // Starting from 0 makes a failed read count as no PHY.
  uint16_t id = 0;
  (void)ReadReg(hw, ZORB_MDIO_PHY_ID_HIGH, ZORB_MDIO_PMA_PMD_DEV_TYPE, &id);
  return id != kNoPhyId && id != 0;
}

// Joins the two id words and splits off the revision: high 0x0154 and low 0x0203 give id
// 0x01540200, a table entry, and revision 3. If the first read fails, id and revision keep their
// old values.
int32_t zorb_get_phy_id(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_phy_id");
  uint16_t high = 0, low = 0;
  int32_t status = ReadReg(hw, ZORB_MDIO_PHY_ID_HIGH, ZORB_MDIO_PMA_PMD_DEV_TYPE, &high);
  if (status != ZORB_SUCCESS) return status;
  hw->phy.id = (uint32_t)high << 16;
  status = ReadReg(hw, ZORB_MDIO_PHY_ID_LOW, ZORB_MDIO_PMA_PMD_DEV_TYPE, &low);
  // If the low read failed, low is 0, so the id holds just its high half and the error is
  // returned.
  hw->phy.id |= (uint32_t)(low & ~ZORB_MDIO_PHY_REVISION_MASK);
  hw->phy.revision = (uint32_t)(low & ZORB_MDIO_PHY_REVISION_MASK);
  return status;
}

uint32_t zorb_get_phy_type_from_id(uint32_t phy_id) {
  ZORB_ENTER("zorb_get_phy_type_from_id");
  uint32_t type = zorb_phy_unknown;
  for (const PhyIdRow &row : kPhyIds)
    if (row.id == phy_id) type = row.type;
  ZORB_NOTE("phy type found is %d\n", (int)type);
  return type;
}

// Success does not prove that a reset took place: it is also the answer for type none and for a
// hot PHY that is left alone.
int32_t zorb_reset_phy_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_phy_generic");
  // Identification must come first, because the reset write needs a valid hw->phy.addr.
  if (hw->phy.type == zorb_phy_unknown) {
    int32_t status = zorb_identify_phy_generic(hw);
    if (status != ZORB_SUCCESS) return status;
  }
  if (hw->phy.type == zorb_phy_none) return ZORB_SUCCESS;
  // A hot PHY is left alone unless the caller asked for the reset anyway.
  if (!hw->phy.reset_if_overtemp && hw->phy.ops.check_overtemp != nullptr &&
      hw->phy.ops.check_overtemp(hw) == ZORB_ERR_OVERTEMP)
    return ZORB_SUCCESS;
  (void)WriteReg(hw, ZORB_MDIO_CONTROL, ZORB_MDIO_PHY_XS_DEV_TYPE, ZORB_MDIO_CONTROL_RESET);
  for (uint32_t i = 0; i < kResetPolls; ++i) {
    ZylDelayMilliseconds(kResetPollMs);
    uint16_t control = 0;
    (void)ReadReg(hw, ZORB_MDIO_CONTROL, ZORB_MDIO_PHY_XS_DEV_TYPE, &control);
    // The PHY clears the reset bit itself when it has finished.
    if ((control & ZORB_MDIO_CONTROL_RESET) == 0) {
      ZylDelayMicroseconds(2);
      return ZORB_SUCCESS;
    }
  }
  ZORB_NOTE("PHY reset polling failed to complete.\n");
  return ZORB_ERR_RESET_FAILED;
}

// The address cycle selects the register and the read cycle fetches it, in that order. Takes no
// semaphore. *phy_data is written only on success.
int32_t zorb_read_phy_reg_mdi(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data) {
  const uint32_t address = MdioAddress(hw, reg_addr, device_type);
  if (!MdioCycle(hw, address | ZORB_MSCA_ADDR_CYCLE)) {
    ZORB_NOTE("PHY address command did not complete.\n");
    return ZORB_ERR_PHY;
  }
  // The result arrives in the upper half of MSRWD: 0x12340000 there yields 0x1234.
  if (!MdioCycle(hw, address | ZORB_MSCA_READ)) {
    ZORB_NOTE("PHY read command didn't complete\n");
    return ZORB_ERR_PHY;
  }
  *phy_data = (uint16_t)(ZORB_READ_REG(hw, ZORB_MSRWD) >> ZORB_MSRWD_READ_SHIFT);
  return ZORB_SUCCESS;
}

int32_t zorb_write_phy_reg_mdi(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data) {
  // The data must be in MSRWD before the write cycle starts, since that cycle sends it.
  ZORB_WRITE_REG(hw, ZORB_MSRWD, phy_data);
  const uint32_t address = MdioAddress(hw, reg_addr, device_type);
  if (!MdioCycle(hw, address | ZORB_MSCA_ADDR_CYCLE)) {
    ZORB_NOTE("PHY address cmd didn't complete\n");
    return ZORB_ERR_PHY;
  }
  if (!MdioCycle(hw, address | ZORB_MSCA_WRITE)) {
    ZORB_NOTE("PHY write cmd didn't complete\n");
    return ZORB_ERR_PHY;
  }
  return ZORB_SUCCESS;
}

int32_t zorb_read_phy_reg_generic(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data) {
  ZORB_ENTER("zorb_read_phy_reg_generic");
  const uint16_t mask = zorb_phy_semaphore_mask(hw);
  // One hold covers both cycles, so no other holder of the semaphore can select a different
  // register between them. On failure the bus is not touched.
  if (zorb_acquire_swfw_semaphore(hw, mask) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = hw->phy.ops.read_reg_mdi != nullptr ? hw->phy.ops.read_reg_mdi(hw, reg_addr, device_type, phy_data)
                                                      : zorb_read_phy_reg_mdi(hw, reg_addr, device_type, phy_data);
  // Released whatever the access returned, so a timed-out cycle does not keep the semaphore.
  zorb_release_swfw_semaphore(hw, mask);
  return status;
}

int32_t zorb_write_phy_reg_generic(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data) {
  ZORB_ENTER("zorb_write_phy_reg_generic");
  const uint16_t mask = zorb_phy_semaphore_mask(hw);
  if (zorb_acquire_swfw_semaphore(hw, mask) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  int32_t status = hw->phy.ops.write_reg_mdi != nullptr
                       ? hw->phy.ops.write_reg_mdi(hw, reg_addr, device_type, phy_data)
                       : zorb_write_phy_reg_mdi(hw, reg_addr, device_type, phy_data);
  zorb_release_swfw_semaphore(hw, mask);
  return status;
}

// Translates the ability bits into link speeds: 0x0031 yields 10 Gb/s, 1 Gb/s and 100 Mb/s. On a
// failed read *speed is 0 and *autoneg is still true.
int32_t zorb_get_copper_link_capabilities_generic(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg) {
  ZORB_ENTER("zorb_get_copper_link_capabilities_generic");
  *speed = 0;
  *autoneg = true;
  uint16_t ability = 0;
  int32_t status = ReadReg(hw, ZORB_MDIO_PHY_SPEED_ABILITY, ZORB_MDIO_PMA_PMD_DEV_TYPE, &ability);
  if (status == ZORB_SUCCESS) {
    if ((ability & ZORB_MDIO_PHY_SPEED_10G) != 0) *speed |= ZORB_LINK_SPEED_10GB_FULL;
    if ((ability & ZORB_MDIO_PHY_SPEED_1G) != 0) *speed |= ZORB_LINK_SPEED_1GB_FULL;
    if ((ability & ZORB_MDIO_PHY_SPEED_100M) != 0) *speed |= ZORB_LINK_SPEED_100_FULL;
  }
  return status;
}

int32_t zorb_setup_phy_link_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_setup_phy_link_generic");
  int32_t status = ZORB_SUCCESS;
  if (!RunAutoneg(hw,
                  {.reg1g = ZORB_MDIO_AUTO_NEG_VENDOR_PROV1,
                   .bit1g = ZORB_MDIO_AUTO_NEG_VENDOR_PROV1_1G,
                   .clear100 = ZORB_MDIO_AUTO_NEG_100_FULL | ZORB_MDIO_AUTO_NEG_100_HALF},
                  &status)) {
    ZORB_NOTE("PHY autonegotiation time out");
    return ZORB_ERR_LINK_SETUP;
  }
  return status;
}

int32_t zorb_setup_phy_link_tnx(zorb_hw *hw) {
  ZORB_ENTER("zorb_setup_phy_link_tnx");
  int32_t status = ZORB_SUCCESS;
  if (!RunAutoneg(hw,
                  {.reg1g = ZORB_MDIO_AUTO_NEG_1G_TNX,
                   .bit1g = ZORB_MDIO_AUTO_NEG_1G_TNX_ADVT,
                   .clear100 = ZORB_MDIO_AUTO_NEG_100_FULL},
                  &status)) {
    ZORB_NOTE("zorb_setup_phy_link_tnx: time out");
    return ZORB_ERR_LINK_SETUP;
  }
  return status;
}

// Speeds outside the three supported bits are dropped. Success means that the advertisement was
// stored and set-up was attempted, not that a link was negotiated.
int32_t zorb_setup_phy_link_speed_generic(zorb_hw *hw, zorb_link_speed speed, bool) {
  ZORB_ENTER("zorb_setup_phy_link_speed_generic");
  hw->phy.autoneg_advertised =
      speed & (ZORB_LINK_SPEED_10GB_FULL | ZORB_LINK_SPEED_1GB_FULL | ZORB_LINK_SPEED_100_FULL);
  if (hw->phy.ops.setup_link != nullptr) (void)hw->phy.ops.setup_link(hw);
  return ZORB_SUCCESS;
}

// Polls until the link bit shows: 0x0008 means up at 10 Gb/s, 0x0018 up at 1 Gb/s. *speed reads 10
// Gb/s while the link is down, so check *link_up first.
int32_t zorb_check_phy_link_tnx(zorb_hw *hw, zorb_link_speed *speed, bool *link_up) {
  ZORB_ENTER("zorb_check_phy_link_tnx");
  int32_t status = ZORB_SUCCESS;
  *link_up = false;
  *speed = ZORB_LINK_SPEED_10GB_FULL;
  for (uint32_t i = 0; i < kAutonegPolls; ++i) {
    ZylDelayMicroseconds(kAutonegPollUs);
    uint16_t value = 0;
    status = ReadReg(hw, ZORB_MDIO_TNX_STATUS, ZORB_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &value);
    if ((value & ZORB_MDIO_TNX_LINK_UP) != 0) {
      *link_up = true;
      if ((value & ZORB_MDIO_TNX_SPEED_1G) != 0) *speed = ZORB_LINK_SPEED_1GB_FULL;
      break;
    }
  }
  return status;
}

int32_t zorb_get_phy_firmware_version_tnx(zorb_hw *hw, uint16_t *firmware_version) {
  ZORB_ENTER("zorb_get_phy_firmware_version_tnx");
  return ReadReg(hw, ZORB_MDIO_TNX_FW_REV, ZORB_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, firmware_version);
}

int32_t zorb_get_phy_firmware_version_generic(zorb_hw *hw, uint16_t *firmware_version) {
  ZORB_ENTER("zorb_get_phy_firmware_version_generic");
  return ReadReg(hw, ZORB_MDIO_GENERIC_FW_REV, ZORB_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, firmware_version);
}

// Covers a single device id. An alarm read that fails leaves alarm at 0 and counts as not hot.
int32_t zorb_tn_check_overtemp(zorb_hw *hw) {
  ZORB_ENTER("zorb_tn_check_overtemp");
  if (hw->device_id != kOvertempDevice) return ZORB_SUCCESS;
  uint16_t alarm = 0;
  (void)ReadReg(hw, ZORB_MDIO_PMA_PMD_ALARM_STATUS, ZORB_MDIO_PMA_PMD_DEV_TYPE, &alarm);
  if ((alarm & ZORB_MDIO_PMA_PMD_ALARM_OVERTEMP) == 0) return ZORB_SUCCESS;
  ZORB_NOTE("Device over temperature");
  return ZORB_ERR_OVERTEMP;
}

// Resets the PHY, then replays an initialisation script from the EEPROM into its PMA/PMD
// registers. An error in the middle of the script leaves the earlier writes in place.
int32_t zorb_reset_phy_nl(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_phy_nl");
  uint16_t control = 0;
  (void)ReadReg(hw, ZORB_MDIO_CONTROL, ZORB_MDIO_PHY_XS_DEV_TYPE, &control);
  (void)WriteReg(hw, ZORB_MDIO_CONTROL, ZORB_MDIO_PHY_XS_DEV_TYPE, (uint16_t)(control | ZORB_MDIO_CONTROL_RESET));
  bool done = false;
  for (uint32_t i = 0; i < kNlResetPolls; ++i) {
    (void)ReadReg(hw, ZORB_MDIO_CONTROL, ZORB_MDIO_PHY_XS_DEV_TYPE, &control);
    if ((control & ZORB_MDIO_CONTROL_RESET) == 0) {
      done = true;
      break;
    }
    ZylDelayMilliseconds(kNlResetPollMs);
  }
  if (!done) {
    ZORB_NOTE("PHY reset did not complete.\n");
    return ZORB_ERR_PHY;
  }
  uint16_t list = 0, data = 0;
  // Fails before any script word is read if no sequence is found for the module.
  int32_t status = zorb_get_sfp_init_sequence_offsets(hw, &list, &data);
  if (status != ZORB_SUCCESS) return status;
  uint16_t word = 0;
  (void)zorb_read_eeprom(hw, data, &word);  // header, not used
  uint16_t p = (uint16_t)(data + 1);
  // A script without its end record ends at the first read past the EEPROM.
  for (;;) {
    if (zorb_read_eeprom(hw, p, &word) != ZORB_SUCCESS) {
      ZORB_NOTE("eeprom read at offset %d failed", (int)p);
      return ZORB_ERR_PHY;
    }
    // 0x000A is a delay of 10 ms, 0x1003 announces three data words, 0xF000 starts and 0xFFFF ends
    // a script.
    const uint16_t type = (uint16_t)(word >> ZORB_EEPROM_SCRIPT_TYPE_SHIFT);
    const uint16_t value = (uint16_t)(word & ZORB_EEPROM_SCRIPT_VALUE_MASK);
    if (type == ZORB_EEPROM_SCRIPT_DELAY) {
      ++p;
      ZORB_NOTE("DELAY: %d MS\n", (int)value);
      ZylDelayMilliseconds(value);
    } else if (type == ZORB_EEPROM_SCRIPT_DATA) {
      ZORB_NOTE("DATA:\n");
      ++p;
      // A data record goes on with the first register number and then value data words, which land
      // in consecutive registers. A count of 0 consumes just the register word.
      uint16_t reg = 0;
      if (zorb_read_eeprom(hw, p, &reg) != ZORB_SUCCESS) {
        ZORB_NOTE("eeprom read at offset %d failed", (int)p);
        return ZORB_ERR_PHY;
      }
      ++p;
      for (uint16_t i = 0; i < value; ++i) {
        uint16_t datum = 0;
        if (zorb_read_eeprom(hw, p, &datum) != ZORB_SUCCESS) {
          ZORB_NOTE("eeprom read at offset %d failed", (int)p);
          return ZORB_ERR_PHY;
        }
        (void)WriteReg(hw, reg, ZORB_MDIO_PMA_PMD_DEV_TYPE, datum);
        ZORB_NOTE("Wrote %4.4x to %4.4x\n", (unsigned)datum, (unsigned)reg);
        ++p;
        ++reg;
      }
    } else if (type == ZORB_EEPROM_SCRIPT_CONTROL) {
      ++p;
      ZORB_NOTE("CONTROL:\n");
      // The one successful way out of the loop. An erased word, 0xFFFF, decodes to this record
      // too.
      if (value == ZORB_EEPROM_SCRIPT_EOL) {
        ZORB_NOTE("EOL\n");
        return ZORB_SUCCESS;
      }
      // A start record has no effect beyond being skipped; other control values abort the script.
      if (value != ZORB_EEPROM_SCRIPT_SOL) {
        ZORB_NOTE("Bad control value\n");
        return ZORB_ERR_PHY;
      }
      ZORB_NOTE("SOL\n");
    } else {
      ZORB_NOTE("Bad control type\n");
      return ZORB_ERR_PHY;
    }
  }
}
