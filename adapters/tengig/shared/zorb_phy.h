// The 10-gigabit shared code's PHY layer and two-wire bus: the MDIO and
// I2C registers, the PHY and pluggable-module number spaces, and the
// operations the generations' fillers install.
#pragma once

#include "adapters/tengig/shared/zorb_type.h"

// ------------------------------------------------------------ PHY number spaces
enum zorb_phy_type : uint32_t {
  // Also the answer of the id lookup when no row matches, and the value that lets
  // zorb_identify_phy_generic scan the bus. Setting it again forces a new scan.
  zorb_phy_unknown = 0,
  // The generic reset returns success for this type without touching the bus.
  zorb_phy_none = 1,
  zorb_phy_tnx = 2,
  zorb_phy_copper_fw = 3,
  // Chosen when the id is not in the table but the PHY reports 10GBASE-T or 1000BASE-T ability.
  zorb_phy_copper_unknown = 4,
  zorb_phy_copper_plain = 5,
  // The values skip 6 here, so do not derive a type from its position in the list.
  zorb_phy_nl = 7,
  // From here to 16 the types are for pluggable modules; the MDIO id table yields none of them.
  zorb_phy_sfp_passive_vendor = 8,
  zorb_phy_sfp_passive_unknown = 9,
  zorb_phy_sfp_active_unknown = 10,
  zorb_phy_sfp_vendor_a = 11,
  zorb_phy_sfp_vendor_b = 12,
  zorb_phy_sfp_vendor_b_active = 13,
  zorb_phy_sfp_unknown = 14,
  zorb_phy_sfp_own = 15,
  zorb_phy_sfp_unsupported = 16,
  // The fallback for a PHY that answers with an unlisted id and reports neither copper ability.
  zorb_phy_generic = 17,
};

// SFP types: the class of the plugged module.
enum zorb_sfp_type : uint32_t {
  zorb_sfp_type_da_cu = 0,
  zorb_sfp_type_sr = 1,
  zorb_sfp_type_lr = 2,
  // From here on types come in pairs, where the core1 value is the core0 value plus one.
  zorb_sfp_type_da_cu_core0 = 3,
  zorb_sfp_type_da_cu_core1 = 4,
  zorb_sfp_type_srlr_core0 = 5,
  zorb_sfp_type_srlr_core1 = 6,
  zorb_sfp_type_da_act_lmt_core0 = 7,
  zorb_sfp_type_da_act_lmt_core1 = 8,
  zorb_sfp_type_1g_cu_core0 = 9,
  zorb_sfp_type_1g_cu_core1 = 10,
  zorb_sfp_type_1g_sx_core0 = 11,
  zorb_sfp_type_1g_sx_core1 = 12,
  zorb_sfp_type_1g_lx_core0 = 13,
  zorb_sfp_type_1g_lx_core1 = 14,
  zorb_sfp_type_er_core0 = 15,
  zorb_sfp_type_er_core1 = 16,
  // This and the next value sit at the top of the 16-bit range, well clear of the real module
  // types 0 to 16.
  zorb_sfp_type_not_present = 0xFFFE,
  zorb_sfp_type_unknown = 0xFFFF,
};

// Module EEPROM pages on the two-wire bus (write form).
constexpr uint8_t ZORB_I2C_EEPROM_DEV_ADDR = 0xA0;
// The 7-bit bus address 0x51 shifted left by one; the read form sets bit 0 and is 0xA3.
constexpr uint8_t ZORB_I2C_EEPROM_DEV_ADDR2 = 0xA2;

// ------------------------------------------------------------ PHY layer
uint16_t zorb_phy_semaphore_mask(zorb_hw *hw);
// Call this before other register access, as it determines the PHY address that access uses.
int32_t zorb_identify_phy_generic(zorb_hw *hw);
bool zorb_validate_phy_addr(zorb_hw *hw, uint32_t phy_addr);
int32_t zorb_get_phy_id(zorb_hw *hw);
uint32_t zorb_get_phy_type_from_id(uint32_t phy_id);
int32_t zorb_reset_phy_generic(zorb_hw *hw);
// For callers that already hold the port's PHY semaphore; others use zorb_read_phy_reg_generic.
int32_t zorb_read_phy_reg_mdi(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data);
int32_t zorb_write_phy_reg_mdi(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data);
int32_t zorb_read_phy_reg_generic(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data);
int32_t zorb_write_phy_reg_generic(zorb_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data);
int32_t zorb_setup_phy_link_generic(zorb_hw *hw);
int32_t zorb_setup_phy_link_tnx(zorb_hw *hw);
// The definition leaves the last parameter unnamed, so its value changes nothing.
int32_t zorb_setup_phy_link_speed_generic(zorb_hw *hw, zorb_link_speed speed, bool autoneg_wait_to_complete);
int32_t zorb_get_copper_link_capabilities_generic(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg);
int32_t zorb_check_phy_link_tnx(zorb_hw *hw, zorb_link_speed *speed, bool *link_up);
int32_t zorb_get_phy_firmware_version_tnx(zorb_hw *hw, uint16_t *firmware_version);
// Differs from the tnx variant only in the register it reads: 0x20 instead of 0xB, both in vendor
// device 0x1E.
int32_t zorb_get_phy_firmware_version_generic(zorb_hw *hw, uint16_t *firmware_version);
int32_t zorb_reset_phy_nl(zorb_hw *hw);
// Only reports the condition; the generic reset is what acts on ZORB_ERR_OVERTEMP.
int32_t zorb_tn_check_overtemp(zorb_hw *hw);

// ------------------------------------------------------------ two-wire bus and modules
int32_t zorb_read_i2c_byte_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data);
int32_t zorb_write_i2c_byte_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data);
int32_t zorb_read_i2c_eeprom_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t *eeprom_data);
int32_t zorb_read_i2c_sff8472_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t *sff8472_data);
// Default for the write_i2c_eeprom slot; it takes no device address, unlike the byte functions
// above.
int32_t zorb_write_i2c_eeprom_generic(zorb_hw *hw, uint8_t byte_offset, uint8_t eeprom_data);
void zorb_i2c_bus_clear(zorb_hw *hw);
void zorb_i2c_start(zorb_hw *hw);
void zorb_i2c_stop(zorb_hw *hw);
int32_t zorb_clock_out_i2c_byte(zorb_hw *hw, uint8_t data);
int32_t zorb_clock_in_i2c_byte(zorb_hw *hw, uint8_t *data);
int32_t zorb_get_i2c_ack(zorb_hw *hw);
int32_t zorb_clock_out_i2c_bit(zorb_hw *hw, bool data);
int32_t zorb_clock_in_i2c_bit(zorb_hw *hw, bool *data);
void zorb_raise_i2c_clk(zorb_hw *hw, uint32_t *i2cctl);
void zorb_lower_i2c_clk(zorb_hw *hw, uint32_t *i2cctl);
int32_t zorb_set_i2c_data(zorb_hw *hw, uint32_t *i2cctl, bool data);
// Takes no hw, so it works on a register value the caller supplies.
bool zorb_get_i2c_data(uint32_t *i2cctl);
// Default for the identify_sfp slot.
int32_t zorb_identify_module_generic(zorb_hw *hw);
int32_t zorb_identify_sfp_module_generic(zorb_hw *hw);
int32_t zorb_identify_qsfp_module_generic(zorb_hw *hw);
// zorb_reset_phy_nl takes the word at *data_offset as a header and runs the script from the word
// after it.
int32_t zorb_get_sfp_init_sequence_offsets(zorb_hw *hw, uint16_t *list_offset, uint16_t *data_offset);

// ------------------------------------------------------------ generations
uint32_t zorb_get_media_type_hamli(zorb_hw *hw);
