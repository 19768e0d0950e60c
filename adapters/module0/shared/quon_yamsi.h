// The server generations (yamsi and its successors, and the flashless
// ones that borrow their MAC and PHY set-up): the family record, the
// registers only this family uses, and its operations.
#pragma once

#include "adapters/module0/shared/quon_hw.h"

// The family's own record, overlaying the family area of quon_hw.
struct quon_yamsi_family {
  bool sgmii_in_use;
  bool eee_off;
  bool sfp_present;
  bool clear_semaphore_once;
  uint8_t sfp_compliance;
  uint8_t media_select;
  bool media_changed;
};
static_assert(sizeof(quon_yamsi_family) <= sizeof(quon_family_area), "fits the family area");

inline quon_yamsi_family *quon_yamsi_of(quon_hw *hw) { return (quon_yamsi_family *)hw->family.bytes; }

// Registers and fields of this family.
constexpr uint32_t QUON_MDIC = 0x00020;
constexpr uint32_t QUON_MDICNFG = 0x00E04;
constexpr uint32_t QUON_EEMNGCTL = 0x01010;
constexpr uint32_t QUON_MDIC_DEST = 1u << 31;
constexpr uint32_t QUON_EECD_SIZE_SHIFT = 11;
constexpr uint32_t QUON_EECD_SIZE_MASK = 0xFu << QUON_EECD_SIZE_SHIFT;
constexpr uint32_t QUON_EECD_ADDR_BITS = 1u << 10;
constexpr uint32_t QUON_EECD_PRES = 1u << 8;
constexpr uint32_t QUON_EECD_ERROR_DOVRA = 1u << 15;
constexpr uint32_t QUON_EECD_ERROR_XERNO = 0x7u << 15;
constexpr uint32_t QUON_EECD_ERROR_CLEAR_XERNO = 1u << 18;
constexpr uint32_t QUON_CTRL_EXT_SDP3_DATA = 1u << 7;
constexpr uint32_t QUON_CTRL_EXT_I2C_ENA = 1u << 25;
constexpr uint32_t QUON_CTRL_EXT_LINK_MODE_SHIFT = 22;
constexpr uint32_t QUON_CTRL_EXT_LINK_MODE_MASK = 0x3u << QUON_CTRL_EXT_LINK_MODE_SHIFT;
constexpr uint32_t QUON_I2CCMD_READ = 1u << 27;
constexpr uint32_t QUON_I2CCMD_READY = 1u << 29;
constexpr uint32_t QUON_I2CCMD_ERROR = 1u << 31;
constexpr uint32_t QUON_I2CCMD_REG_SHIFT = 16;
constexpr uint32_t QUON_FWSM_MNG_MASK = 0xEu;
constexpr uint32_t QUON_CFG_DONE_PORT_0 = 1u << 18;

// The link modes of CTRL_EXT bits 23:22.
enum quon_yamsi_link_mode : uint32_t {
  quon_link_mode_phy = 0,
  quon_link_mode_1000basekx = 1,
  quon_link_mode_sgmii = 2,
  quon_link_mode_pcie_serdes = 3,
};

// SW_FW_SYNC resource bits.
constexpr uint16_t QUON_SWFW_EEP_SM = 0x0001;
constexpr uint16_t QUON_SWFW_PHY0_SM = 0x0002;
constexpr uint16_t QUON_SWFW_PHY1_SM = 0x0004;
constexpr uint16_t QUON_SWFW_PHY2_SM = 0x0020;
constexpr uint16_t QUON_SWFW_PHY3_SM = 0x0040;

int32_t quon_init_mac_params_yamsi(quon_hw *hw);
int32_t quon_init_nvm_params_yamsi(quon_hw *hw);
int32_t quon_init_phy_params_yamsi(quon_hw *hw);
bool quon_sgmii_uses_mdio_yamsi(quon_hw *hw);
bool quon_sgmii_active_yamsi(quon_hw *hw);
// The software/firmware semaphore under a given hardware semaphore.
typedef int32_t (*quon_hw_semaphore_get)(quon_hw *hw);
int32_t quon_take_swfw_sync(quon_hw *hw, uint16_t mask, quon_hw_semaphore_get get, const char *caller);
void quon_give_swfw_sync(quon_hw *hw, uint16_t mask, quon_hw_semaphore_get get);
int32_t quon_acquire_swfw_sync_yamsi(quon_hw *hw, uint16_t mask);
void quon_release_swfw_sync_yamsi(quon_hw *hw, uint16_t mask);
int32_t quon_acquire_phy_yamsi(quon_hw *hw);
void quon_release_phy_yamsi(quon_hw *hw);
int32_t quon_acquire_nvm_yamsi(quon_hw *hw);
void quon_release_nvm_yamsi(quon_hw *hw);
int32_t quon_get_cfg_done_yamsi(quon_hw *hw);
int32_t quon_valid_led_default_yamsi(quon_hw *hw, uint16_t *data);
int32_t quon_set_d0_lplu_state_dovra(quon_hw *hw, bool active);
int32_t quon_set_d3_lplu_state_dovra(quon_hw *hw, bool active);

// Media detection and the pluggable module.
int32_t quon_get_media_type_yamsi(quon_hw *hw);
int32_t quon_set_sfp_media_type_yamsi(quon_hw *hw);
// Defined with the PHY access (the I2C command register).
int32_t quon_read_sfp_data_byte(quon_hw *hw, uint16_t offset, uint8_t *data);
