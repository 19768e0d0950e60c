// The gorsi generation's own operations.
#pragma once

#include "adapters/tengig/shared/zorb_api.h"

// Physical-layer bits beyond the copper ones.
constexpr uint32_t ZORB_PHYSICAL_LAYER_SFP_PLUS_CU = 0x0008;
// Each constant in this group is one distinct bit, so several can be ORed into one uint32_t mask
// and tested separately: LR with SR gives 0x0010 | 0x0040 = 0x0050. A new constant needs a bit
// that neither these nor the copper ones use.
constexpr uint32_t ZORB_PHYSICAL_LAYER_10GBASE_LR = 0x0010;
constexpr uint32_t ZORB_PHYSICAL_LAYER_10GBASE_SR = 0x0040;
constexpr uint32_t ZORB_PHYSICAL_LAYER_10GBASE_KX4 = 0x0080;
constexpr uint32_t ZORB_PHYSICAL_LAYER_10GBASE_XAUI = 0x0100;
constexpr uint32_t ZORB_PHYSICAL_LAYER_1000BASE_KX = 0x0200;
constexpr uint32_t ZORB_PHYSICAL_LAYER_1000BASE_BX = 0x0400;
constexpr uint32_t ZORB_PHYSICAL_LAYER_10GBASE_KR = 0x0800;
constexpr uint32_t ZORB_PHYSICAL_LAYER_10GBASE_CX4 = 0x1000;
constexpr uint32_t ZORB_PHYSICAL_LAYER_SFP_ACTIVE_DA = 0x2000;
constexpr uint32_t ZORB_PHYSICAL_LAYER_1000BASE_SX = 0x4000;

// The return value is the status and the byte comes back through value, the same shape as the
// hamli reader that fills the read_analog_reg8 slot.
int32_t zorb_read_analog_reg8_gorsi(zorb_hw *hw, uint32_t reg, uint8_t *value);
int32_t zorb_write_analog_reg8_gorsi(zorb_hw *hw, uint32_t reg, uint8_t value);
int32_t zorb_reset_hw_rev_0_gorsi(zorb_hw *hw);
int32_t zorb_reset_hw_gorsi(zorb_hw *hw);
int32_t zorb_init_phy_ops_gorsi(zorb_hw *hw);
void zorb_pcie_timeout_setup_gorsi(zorb_hw *hw);
int32_t zorb_start_hw_gorsi(zorb_hw *hw);
void zorb_enable_relaxed_ordering_gorsi(zorb_hw *hw);
uint32_t zorb_get_media_type_gorsi(zorb_hw *hw);
int32_t zorb_get_link_capabilities_gorsi(zorb_hw *hw, zorb_link_speed *speed, bool *autoneg);
int32_t zorb_start_mac_link_gorsi(zorb_hw *hw, bool wait);
int32_t zorb_setup_mac_link_gorsi(zorb_hw *hw, zorb_link_speed speed, bool wait);
// Takes the same parameters as zorb_setup_mac_link_gorsi, so either one fits a single setup_link
// slot.
int32_t zorb_setup_copper_link_gorsi(zorb_hw *hw, zorb_link_speed speed, bool wait);
int32_t zorb_validate_link_ready(zorb_hw *hw);
int32_t zorb_check_mac_link_gorsi(zorb_hw *hw, zorb_link_speed *speed, bool *link_up, bool wait);
uint32_t zorb_get_supported_physical_layer_gorsi(zorb_hw *hw);
// The device address comes before the byte offset here, while zorb_read_i2c_byte_hamli takes the
// offset first. Both are uint8_t, so swapped arguments compile silently.
int32_t zorb_read_i2c_phy_gorsi(zorb_hw *hw, uint8_t dev_addr, uint8_t byte_offset, uint8_t *data);
int32_t zorb_read_i2c_eeprom_gorsi(zorb_hw *hw, uint8_t byte_offset, uint8_t *data);
int32_t zorb_read_i2c_sff8472_gorsi(zorb_hw *hw, uint8_t byte_offset, uint8_t *data);
// index and pool have the same type, so the compiler will not catch a swapped pair.
int32_t zorb_set_tresk_gorsi(zorb_hw *hw, uint32_t index, uint32_t pool);
int32_t zorb_clear_tresk_gorsi(zorb_hw *hw, uint32_t index, uint32_t pool);
int32_t zorb_set_vfta_gorsi(zorb_hw *hw, uint32_t vlan, uint32_t pool, bool on);
int32_t zorb_clear_vfta_gorsi(zorb_hw *hw);
void zorb_set_lan_id_multi_port_pcie_gorsi(zorb_hw *hw);
void zorb_setup_pba_gorsi(zorb_hw *hw, int32_t num_pb, uint32_t headroom, int32_t strategy);
int32_t zorb_fc_enable_gorsi(zorb_hw *hw);
// Installs the operations above; run by the gorsi filler.
void zorb_install_ops_gorsi(zorb_hw *hw);
