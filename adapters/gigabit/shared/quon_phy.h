// PHY access and link control of the gigabit shared code: the MDI and I2C
// command registers, the PHY families' register accessors, the copper link
// operations, and the MAC's link checks and flow control.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"
#include "adapters/gigabit/shared/quon_regs.h"

// ------------------------------------------------------------ standard PHY registers
constexpr uint32_t QUON_PHY_CONTROL = 0;
constexpr uint32_t QUON_PHY_STATUS = 1;
constexpr uint32_t QUON_PHY_ID1 = 2;
constexpr uint32_t QUON_PHY_ID2 = 3;
constexpr uint32_t QUON_PHY_AUTONEG_ADV = 4;
constexpr uint32_t QUON_PHY_LP_ABILITY = 5;
constexpr uint32_t QUON_PHY_1000T_CTRL = 9;
constexpr uint32_t QUON_PHY_1000T_STATUS = 10;
constexpr uint32_t QUON_PHY_PAGE_SELECT = 31;

constexpr uint16_t QUON_MII_CR_RESET = 0x8000;
constexpr uint16_t QUON_MII_CR_LOOPBACK = 0x4000;
constexpr uint16_t QUON_MII_CR_SPEED_100 = 0x2000;
constexpr uint16_t QUON_MII_CR_AUTO_NEG_EN = 0x1000;
constexpr uint16_t QUON_MII_CR_POWER_DOWN = 0x0800;
constexpr uint16_t QUON_MII_CR_RESTART_AUTO_NEG = 0x0200;
constexpr uint16_t QUON_MII_CR_FULL_DUPLEX = 0x0100;
constexpr uint16_t QUON_MII_CR_SPEED_1000 = 0x0040;
constexpr uint16_t QUON_MII_SR_LINK_STATUS = 0x0004;
constexpr uint16_t QUON_MII_SR_AUTONEG_COMPLETE = 0x0020;
constexpr uint16_t QUON_NWAY_AR_10T_HD = 0x0020;
constexpr uint16_t QUON_NWAY_AR_10T_FD = 0x0040;
constexpr uint16_t QUON_NWAY_AR_100TX_HD = 0x0080;
constexpr uint16_t QUON_NWAY_AR_100TX_FD = 0x0100;
constexpr uint16_t QUON_NWAY_AR_PAUSE = 0x0400;
constexpr uint16_t QUON_NWAY_AR_ASM_DIR = 0x0800;
constexpr uint16_t QUON_NWAY_LPAR_10T_FD_CAPS = 0x0040;
constexpr uint16_t QUON_NWAY_LPAR_100TX_FD_CAPS = 0x0100;
constexpr uint16_t QUON_CR_1000T_HD = 0x0100;
constexpr uint16_t QUON_CR_1000T_FD = 0x0200;
constexpr uint16_t QUON_CR_1000T_MS_VALUE = 0x0800;
constexpr uint16_t QUON_CR_1000T_MS_ENABLE = 0x1000;
constexpr uint16_t QUON_SR_1000T_REMOTE_RX = 0x1000;
constexpr uint16_t QUON_SR_1000T_LOCAL_RX = 0x2000;

// PHY-specific registers at the same offsets in every family: control
// (the M88 PSCR, the vrek port configuration), status and, on the vrek
// PHYs, power management; the M88 extended control and page select.
constexpr uint32_t QUON_PHY_SPEC_CTRL = 16;
constexpr uint16_t QUON_PSCR_KELBRIN_SERVER = 1u << 7;  // the Kelbrin function, cleared by a link reset on yamsi_a/b
constexpr uint32_t QUON_PHY_SPEC_STATUS = 17;
constexpr uint32_t QUON_M88_EXT_PHY_SPEC_CTRL = 20;
constexpr uint32_t QUON_M88_PAGE_SELECT = 22;
constexpr uint16_t QUON_M88_PAGE_MASK = 0xFF;
constexpr uint32_t QUON_M88_HIGH_PAGE_SELECT = 29;  // the page of registers 29-31
constexpr uint16_t QUON_M88_HIGH_PAGE_MASK = 0x3F;
// Bit 14 of page 2 register 21 (page 0 register 20 on the first M88 PHYs): loopback.
constexpr uint16_t QUON_M88_LOOPBACK = 0x4000;
// Page 2 register 21, the MAC-side control: speed mode in bits 2:0.
constexpr uint16_t QUON_M88_MAC_CTRL_PAGE = 2;
constexpr uint32_t QUON_M88_MAC_CTRL = 21;
constexpr uint16_t QUON_M88_MAC_CTRL_MODE_MASK = 7;
// Page 3 of the M88 PHYs: LED function and LED timer control, and the
// blink settings the LED test writes.
constexpr uint32_t QUON_M88_LED_PAGE = 3;
constexpr uint32_t QUON_M88_LED_FUNC_CTRL = 16;
constexpr uint32_t QUON_M88_LED_TIMER_CTRL = 18;
constexpr uint16_t QUON_M88_LED_FUNC_KEEP = 0x0FF0;
constexpr uint16_t QUON_M88_LED_FUNC_BLINK = 0xB00B;
constexpr uint16_t QUON_M88_LED_TIMER_KEEP = 0xF8FF;
constexpr uint16_t QUON_M88_LED_TIMER_BLINK = 0x0400;
constexpr uint32_t QUON_PHY_POWER_MGMT = 25;

constexpr uint16_t QUON_M88_PSCR_POLARITY_REVERSAL = 0x0002;
constexpr uint16_t QUON_M88_PSCR_MDI_MANUAL_MODE = 0x0000;
constexpr uint16_t QUON_M88_PSCR_MDIX_MANUAL_MODE = 0x0020;
constexpr uint16_t QUON_M88_PSCR_AUTO_X_1000T = 0x0040;
constexpr uint16_t QUON_M88_PSCR_AUTO_X_MODE = 0x0060;  // also the MDI field's mask
constexpr uint16_t QUON_PHY_SPEC_CTRL_SMART_SPEED = 0x0080;  // the vrek PHYs' downshift
constexpr uint16_t QUON_M88_PSCR_ASSERT_CRS_ON_TX = 0x0800;
constexpr uint16_t QUON_M88_PSCR_DOWNSHIFT_MASK = 0x7000;
constexpr uint16_t QUON_M88_PSCR_DOWNSHIFT_6X = 0x5000;
constexpr uint16_t QUON_M88_PSSR_REV_POLARITY = 0x0002;
constexpr uint16_t QUON_M88_PSSR_DOWNSHIFT = 0x0020;
constexpr uint16_t QUON_M88_PSSR_MDIX = 0x0040;
constexpr uint16_t QUON_M88_PSSR_CABLE_LENGTH_MASK = 0x0380;
constexpr uint16_t QUON_M88_PSSR_CABLE_LENGTH_SHIFT = 7;
constexpr uint16_t QUON_M88_PSSR_DPLX = 0x2000;
constexpr uint16_t QUON_M88_PSSR_SPEED_MASK = 0xC000;
constexpr uint16_t QUON_M88_PSSR_100MBS = 0x4000;
constexpr uint16_t QUON_M88_PSSR_1000MBS = 0x8000;
constexpr uint16_t QUON_M88_EPSCR_DOWNSHIFT_COUNTER = 0x0070;
constexpr uint16_t QUON_M88_EPSCR_MASTER_DOWNSHIFT_1X = 0x0100;
constexpr uint16_t QUON_M88_EPSCR_MASTER_DOWNSHIFT_MASK = 0x0F00;
constexpr uint16_t QUON_M88_EPSCR_REV_C_MASK = 0x0E00;
constexpr uint16_t QUON_M88_EPSCR_REV_C_VALUE = 0x0800;
constexpr uint16_t QUON_PHY_POWER_MGMT_D0_LPLU = 0x0002;
constexpr uint16_t QUON_PHY_POWER_MGMT_D3_LPLU = 0x0004;

// Speed/duplex bits of the advertisement and forced-mode fields.
constexpr uint16_t QUON_ADVERTISE_10_HALF = 0x01;
constexpr uint16_t QUON_ADVERTISE_10_FULL = 0x02;
constexpr uint16_t QUON_ADVERTISE_100_HALF = 0x04;
constexpr uint16_t QUON_ADVERTISE_100_FULL = 0x08;
constexpr uint16_t QUON_ADVERTISE_1000_HALF = 0x10;
constexpr uint16_t QUON_ADVERTISE_1000_FULL = 0x20;
constexpr uint16_t QUON_ALL_SPEED_DUPLEX = 0x2F;
constexpr uint16_t QUON_ALL_NOT_GIG = 0x0F;
constexpr uint16_t QUON_ALL_10_SPEED = 0x03;

// PHY type codes of phy.type.
enum quon_phy_type : uint32_t {
  quon_phy_unknown = 0,
  quon_phy_m88 = 2,
  quon_phy_vrek = 3,
  quon_phy_vrek_2 = 4,
  quon_phy_oxu = 5,
  quon_phy_vrek_3 = 6,
  quon_phy_ozm = 7,
  quon_phy_m88_gen2 = 8,
  quon_phy_svt = 9,
  quon_phy_abrun_a = 10,
  quon_phy_abrun_b = 11,
  quon_phy_abrun_c = 12,
  quon_phy_abrun_d = 13,
  quon_phy_zelp = 15,
};

constexpr uint32_t QUON_M88_PHY_ID = 0x01410C20;

// ------------------------------------------------------------ register access
uint32_t quon_phy_type_from_id(uint32_t id);
int32_t quon_check_reset_block_generic(quon_hw *hw);
int32_t quon_get_phy_id(quon_hw *hw);
int32_t quon_phy_reset_dsp_generic(quon_hw *hw);
int32_t quon_read_phy_reg_mdic(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_mdic(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_phy_reg_i2c(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_i2c(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_sfp_data_byte(quon_hw *hw, uint16_t offset, uint8_t *data);
int32_t quon_write_sfp_data_byte(quon_hw *hw, uint16_t offset, uint8_t data);
int32_t quon_read_phy_reg_m88(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_m88(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_set_page_vrek(quon_hw *hw, uint16_t page);
int32_t __quon_read_phy_reg_vrek(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked);
int32_t __quon_write_phy_reg_vrek(quon_hw *hw, uint32_t offset, uint16_t data, bool locked);
int32_t quon_read_phy_reg_vrek(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_vrek(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_phy_reg_vrek_locked(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_vrek_locked(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t __quon_read_ilvr_reg(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked);
int32_t __quon_write_ilvr_reg(quon_hw *hw, uint32_t offset, uint16_t data, bool locked);
int32_t quon_read_ilvr_reg_generic(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_ilvr_reg_generic(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_ilvr_reg_locked(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_ilvr_reg_locked(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_scan_phy_address(quon_hw *hw);

// ------------------------------------------------------------ copper link control
int32_t quon_copper_link_setup_m88(quon_hw *hw);
int32_t quon_apply_ms_type(quon_hw *hw);
int32_t quon_phy_setup_autoneg(quon_hw *hw);
int32_t quon_copper_link_autoneg(quon_hw *hw);
int32_t quon_setup_copper_link_generic(quon_hw *hw);
int32_t quon_wait_autoneg(quon_hw *hw);
int32_t quon_phy_has_link_generic(quon_hw *hw, uint32_t iterations, uint32_t usec_interval, bool *success);
void quon_phy_force_speed_duplex_setup(quon_hw *hw, uint16_t *phy_ctrl);
int32_t quon_phy_force_speed_duplex_m88(quon_hw *hw);
int32_t quon_check_downshift_generic(quon_hw *hw);
int32_t quon_check_polarity_m88(quon_hw *hw);
int32_t quon_phy_sw_reset_generic(quon_hw *hw);
int32_t quon_phy_hw_reset_generic(quon_hw *hw);
int32_t quon_get_cfg_done_generic(quon_hw *hw);
void quon_power_up_phy_copper(quon_hw *hw);
void quon_power_down_phy_copper(quon_hw *hw);

// ------------------------------------------------------------ MAC link and flow control
int32_t quon_check_for_copper_link_generic(quon_hw *hw);
int32_t quon_check_for_fiber_link_generic(quon_hw *hw);
int32_t quon_check_for_serdes_link_generic(quon_hw *hw);
int32_t quon_setup_link_generic(quon_hw *hw);
int32_t quon_set_default_fc_generic(quon_hw *hw);
int32_t quon_commit_fc_settings_generic(quon_hw *hw);
int32_t quon_setup_fiber_serdes_link_generic(quon_hw *hw);
int32_t quon_poll_fiber_serdes_link_generic(quon_hw *hw);
int32_t quon_set_fc_watermarks_generic(quon_hw *hw);
int32_t quon_force_mac_fc_generic(quon_hw *hw);
int32_t quon_config_fc_after_link_up_generic(quon_hw *hw);
int32_t quon_get_speed_and_duplex_copper_generic(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t quon_get_speed_and_duplex_fiber_serdes_generic(quon_hw *hw, uint16_t *speed, uint16_t *duplex);

// ------------------------------------------------------------ more copper link control
int32_t quon_copper_link_setup_m88_gen2(quon_hw *hw);
int32_t quon_copper_link_setup_vrek(quon_hw *hw);
int32_t quon_copper_link_setup_abrun(quon_hw *hw);
int32_t quon_phy_force_speed_duplex_vrek(quon_hw *hw);
int32_t quon_phy_force_speed_duplex_oxu(quon_hw *hw);
int32_t quon_set_d3_lplu_state_generic(quon_hw *hw, bool active);
int32_t quon_check_polarity_vrek(quon_hw *hw);
int32_t quon_check_polarity_oxu(quon_hw *hw);
int32_t quon_get_cable_length_m88(quon_hw *hw);
int32_t quon_get_cable_length_m88_gen2(quon_hw *hw);
int32_t quon_get_cable_length_vrek_2(quon_hw *hw);
int32_t quon_get_phy_info_m88(quon_hw *hw);
int32_t quon_get_phy_info_vrek(quon_hw *hw);
int32_t quon_get_phy_info_oxu(quon_hw *hw);
int32_t quon_phy_init_script_vrek3(quon_hw *hw);

// ------------------------------------------------------------ PHY families
// Paged offsets of the ozm and svt PHYs: bits 4:0 register, 20:5 page.
constexpr uint32_t QUON_PHY_PAGE_SHIFT = 5;
constexpr uint32_t QUON_WAKEUP_PAGE = 800;
constexpr uint32_t QUON_PORT_CONTROL_PAGE = 769;
// Wake-up register access: page 769 register 17 opens it, then page 800's
// register 17 takes the register number and register 18 the data.
constexpr uint32_t QUON_PORT_CONTROL_WAKEUP_ACCESS = 17;
constexpr uint16_t QUON_WAKEUP_ACCESS_ENABLE = 0x0004;
constexpr uint16_t QUON_WAKEUP_ACCESS_HOST_CLEAR = 0x0030;
constexpr uint32_t QUON_WAKEUP_ADDRESS_OPCODE = 17;
constexpr uint32_t QUON_WAKEUP_DATA_OPCODE = 18;
// The svt PHY's K1 configuration: page 770, register 19.
constexpr uint32_t QUON_SVT_K1_CONFIG = 770u << QUON_PHY_PAGE_SHIFT | 19;
constexpr uint16_t QUON_SVT_K1_CONFIG_VALUE = 0x0100;
// The PHY address a page (and, for the ozm PHY, a page-0 offset) answers at.
uint32_t quon_ozm_page_address(uint32_t page, uint32_t offset);
uint32_t quon_svt_page_address(uint32_t page);
int32_t quon_read_phy_reg_ozm(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_ozm(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_phy_reg_ozm2(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_ozm2(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_enable_phy_wakeup_reg_access_ozm(quon_hw *hw, uint16_t *saved);
int32_t quon_disable_phy_wakeup_reg_access_ozm(quon_hw *hw, uint16_t *saved);
int32_t quon_access_phy_wakeup_reg_ozm(quon_hw *hw, uint32_t offset, uint16_t *data, bool read, bool page_set);
int32_t __quon_read_phy_reg_svt(quon_hw *hw, uint32_t offset, uint16_t *data, bool locked, bool page_set);
int32_t __quon_write_phy_reg_svt(quon_hw *hw, uint32_t offset, uint16_t data, bool locked, bool page_set);
int32_t quon_read_phy_reg_svt(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_svt(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_phy_reg_svt_locked(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_svt_locked(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_phy_reg_page_svt(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_page_svt(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_access_phy_debug_regs_svt(quon_hw *hw, uint32_t offset, uint16_t *data, bool read);
int32_t quon_link_stall_workaround_svt(quon_hw *hw);
int32_t quon_check_polarity_abrun(quon_hw *hw);
int32_t quon_phy_force_speed_duplex_abrun(quon_hw *hw);
int32_t quon_get_phy_info_abrun(quon_hw *hw);
int32_t quon_get_cable_length_abrun(quon_hw *hw);
int32_t quon_read_phy_reg_zelp(quon_hw *hw, uint32_t offset, uint16_t *data);
int32_t quon_write_phy_reg_zelp(quon_hw *hw, uint32_t offset, uint16_t data);
int32_t quon_read_phy_reg_mphy(quon_hw *hw, uint32_t address, uint32_t *data);
int32_t quon_write_phy_reg_mphy(quon_hw *hw, uint32_t address, uint32_t data);
bool quon_is_mphy_ready(quon_hw *hw);

// ------------------------------------------------------------ PHY registers of single families
// The tirvo family's m88 PHY: port configuration bit set on types 6 and 8,
// the SerDes amplitude, and the page-select / data pair of the extended
// registers with the pages and values the family writes.
constexpr uint16_t QUON_M88_PSCR_TIRVO_PORT_ADJUST = 1u << 3;
constexpr uint32_t QUON_M88_SERDES_AMPLITUDE = 26;
constexpr uint16_t QUON_M88_SERDES_AMPLITUDE_MASK = 0xF;
constexpr uint32_t QUON_M88_EXT_PAGE = 29;
constexpr uint32_t QUON_M88_EXT_DATA = 30;
constexpr uint16_t QUON_M88_EXT_PAGE_VCO_LOW = 5;
constexpr uint16_t QUON_M88_EXT_PAGE_VCO_HIGH = 4;
constexpr uint16_t QUON_M88_EXT_VCO_LOW = 1u << 8;    // cleared on page 5
constexpr uint16_t QUON_M88_EXT_VCO_HIGH = 1u << 11;  // set on page 4
constexpr uint16_t QUON_M88_EXT_PAGE_PHY_MODE = 0x000B;
constexpr uint16_t QUON_M88_EXT_PHY_MODE_VALUE = 0x8104;

// The bemla family's integrated vrek PHY (the first revision).
constexpr uint32_t QUON_VREK2_PHY_ID = 0x02A80380;
constexpr uint32_t QUON_PHY_AUTONEG_EXP = 6;
constexpr uint16_t QUON_NWAY_ER_LP_NWAY_CAPS = 1u << 0;
constexpr uint16_t QUON_NWAY_ER_BEMLA_TTL = 1u << 4;  // tested by the TTL work-around
constexpr uint16_t QUON_SR_1000T_IDLE_ERROR_CNT = 0x00FF;
constexpr uint32_t QUON_BEMLA_PHY_CTRL = 20;
constexpr uint16_t QUON_BEMLA_PHY_CTRL_D3_LPLU = 1u << 4;
constexpr uint16_t QUON_BEMLA_PHY_CTRL_LED_HW = 1u << 5;  // cleared while software drives the LEDs
constexpr uint32_t QUON_BEMLA_PHY_TTL = 0x1F33;
constexpr uint32_t QUON_BEMLA_PHY_FFE = 0x1F35;
constexpr uint16_t QUON_BEMLA_PHY_FFE_APPLIED = 0x0069;
constexpr uint16_t QUON_BEMLA_PHY_FFE_DEFAULT = 0x002A;
constexpr uint32_t QUON_BEMLA_PHY_SCRIPT_GUARD = 0x2F5B;
constexpr uint16_t QUON_BEMLA_PHY_SCRIPT_GUARD_OPEN = 3;
constexpr uint16_t QUON_BEMLA_PHY_DSP_KEEP = 0x3FFF;  // of each channel's DSP register
constexpr uint16_t QUON_BEMLA_PHY_DSP_SET = 1u << 15;
constexpr uint32_t QUON_BEMLA_PHY_AGC_SHIFT = 7;      // of each channel's AGC register
constexpr uint32_t QUON_BEMLA_PHY_TRIM = 0x20D0;
constexpr uint32_t QUON_BEMLA_PHY_TRIM_STATUS = 0x20D1;
constexpr uint16_t QUON_BEMLA_PHY_TRIM_STATUS_DONE = 1u << 8;
constexpr uint32_t QUON_BEMLA_PHY_TRIM_OUT = 0x20DC;
constexpr uint32_t QUON_BEMLA_PHY_TRIM_APPLY = 0x20DE;
constexpr uint16_t QUON_BEMLA_PHY_TRIM_APPLY_VALUE = 0x0002;
constexpr uint16_t QUON_BEMLA_PHY_TRIM_KEEP = 0xF000;
constexpr uint16_t QUON_BEMLA_PHY_TRIM_FINE = 0x0F80;
constexpr uint16_t QUON_BEMLA_PHY_TRIM_COARSE = 0x0070;

// Paged PHY offsets (pormel, ozm, svt): the register part of an offset.
constexpr uint32_t QUON_PHY_REG_MASK = 0x1F;

// The ivtor generation's pormel PHY: page-select register of registers 30
// and 31, and its paged registers (page << 5 | register).
constexpr uint32_t QUON_PORMEL_PHY_ID = 0x01410CA0;
constexpr uint16_t QUON_PORMEL_PAGE_SELECT_HIGH = 29;
constexpr uint32_t QUON_PORMEL_CTRL26 = 26;
constexpr uint16_t QUON_PORMEL_CTRL26_INIT_CLEAR = 1u << 13;
constexpr uint32_t QUON_PORMEL_LINK_MODE = 0x55;  // page 2 register 21
constexpr uint16_t QUON_PORMEL_LINK_MODE_MASK = 0x0007;
constexpr uint16_t QUON_PORMEL_LINK_MODE_FORCED_AUTO = 0x4;
constexpr uint16_t QUON_PORMEL_LINK_MODE_FORCED = 0x5;
constexpr uint16_t QUON_PORMEL_LINK_MODE_SET_4 = 1u << 4;
constexpr uint32_t QUON_PORMEL_CABLE_LENGTH = 0xBA;  // page 5 register 26
constexpr uint16_t QUON_PORMEL_CABLE_LENGTH_CODE = 0x0007;
constexpr uint32_t QUON_PORMEL_DUPLEX_CTRL = 0x1830;  // page 193 register 16
constexpr uint16_t QUON_PORMEL_DUPLEX_CTRL_HALF = 1u << 11;
constexpr uint32_t QUON_PORMEL_MNG_CTRL = 0x1834;  // page 193 register 20
constexpr uint16_t QUON_PORMEL_MNG_CTRL_NO_MNG = 1u << 0;  // set when no manageability runs
constexpr uint32_t QUON_PORMEL_P194_R18 = 0x1852;  // page 194 register 18
constexpr uint16_t QUON_PORMEL_P194_R18_INIT_SET = 1u << 4;

// Paged PHYs: page 768 on are the port's own pages, addressed at PHY 1.
constexpr uint32_t QUON_PHY_PORT_PAGE_FIRST = 768;
// The ozm PHY's page-select register (also the zelp PHY's).
constexpr uint32_t QUON_OZM_PAGE_SELECT = 22;
// Debug-register ports: address and data (svt), and of the other families.
constexpr uint32_t QUON_SVT_DEBUG_ADDR = 29;
constexpr uint32_t QUON_SVT_DEBUG_DATA = 30;
constexpr uint32_t QUON_PHY_DEBUG_ADDR = 16;
constexpr uint32_t QUON_PHY_DEBUG_DATA = 17;
constexpr uint32_t QUON_PHY_DEBUG_OFFSET_MASK = 0x3F;
constexpr uint32_t QUON_SVT_DEBUG_POWER_WORKAROUND = 0x43;
constexpr uint16_t QUON_SVT_DEBUG_POWER_WORKAROUND_VALUE = 0x7EFF;
// The svt PHY's specific status: link up at gigabit; the link-stall register.
constexpr uint16_t QUON_SVT_PSSR_LINK_SPEED_MASK = 0xCC00;
constexpr uint16_t QUON_SVT_PSSR_LINK_1000 = 0x8C00;
constexpr uint32_t QUON_SVT_LINK_STALL = 0x6110;
constexpr uint16_t QUON_SVT_LINK_STALL_FIRST = 0x0404;
constexpr uint16_t QUON_SVT_LINK_STALL_SECOND = 0x0400;
// The abrun PHYs' second status register and cable diagnostics.
constexpr uint32_t QUON_ABRUN_STATUS2 = 26;
constexpr uint16_t QUON_ABRUN_STATUS2_REV_POLARITY = 1u << 10;
constexpr uint16_t QUON_ABRUN_STATUS2_MDIX = 1u << 11;
constexpr uint16_t QUON_ABRUN_STATUS2_SPEED_MASK = 0x0300;
constexpr uint16_t QUON_ABRUN_STATUS2_SPEED_1000 = 0x0200;
constexpr uint32_t QUON_ABRUN_CABLE_DIAG = 31;
constexpr uint16_t QUON_ABRUN_CABLE_LENGTH_MASK = 0x03FC;
constexpr uint16_t QUON_ABRUN_CABLE_LENGTH_SHIFT = 2;
constexpr uint16_t QUON_ABRUN_CABLE_LENGTH_UNKNOWN = 0xFF;
// The zelp PHY's offsets carry the page in their upper half.
constexpr uint32_t QUON_ZELP_PAGE_SHIFT = 16;
// The vrek PHY's specific control and status, and its gigabit polarity register.
constexpr uint32_t QUON_VREK_PSCR = 18;
constexpr uint16_t QUON_VREK_PSCR_AUTO_MDIX = 1u << 12;
constexpr uint16_t QUON_VREK_PSCR_FORCE_MDIX = 1u << 13;
constexpr uint16_t QUON_VREK_PSSR_REV_POLARITY = 1u << 1;
constexpr uint16_t QUON_VREK_PSSR_MDIX = 1u << 11;
constexpr uint16_t QUON_VREK_PSSR_SPEED_1000 = 3u << 14;
constexpr uint32_t QUON_VREK_POLARITY = 0xB4;
constexpr uint16_t QUON_VREK_POLARITY_MASK = 0x0078;
// The vrek second-generation PHY's AGC gain field of each channel's register.
constexpr uint16_t QUON_VREK2_AGC_GAIN_SHIFT = 9;
constexpr uint16_t QUON_VREK2_AGC_GAIN_MASK = 0x7F;
// The abrun PHYs' MDI control and port control.
constexpr uint32_t QUON_ABRUN_MDI_CTRL = 18;
constexpr uint16_t QUON_ABRUN_MDI_CTRL_MDIX = 1u << 9;
constexpr uint16_t QUON_ABRUN_MDI_CTRL_AUTO = 1u << 10;
constexpr uint16_t QUON_ABRUN_MDI_CTRL_MASK = QUON_ABRUN_MDI_CTRL_MDIX | QUON_ABRUN_MDI_CTRL_AUTO;
constexpr uint32_t QUON_ABRUN_PORT_CTRL = 22;
constexpr uint16_t QUON_ABRUN_PORT_CTRL_SET = 3u << 10;  // bits 11 and 10, set on every abrun PHY
constexpr uint16_t QUON_ABRUN_PORT_CTRL_TOP = 1u << 15;  // set unless abrun_b or abrun_c
// The oxu PHY: specific control bit 8 (polarity, with correction on),
// specific status polarity and correction bits, and the PMC register.
constexpr uint16_t QUON_OXU_PSCR_REV_POLARITY = 1u << 8;
constexpr uint16_t QUON_OXU_PSSR_CORRECTION_OFF = 1u << 4;
constexpr uint16_t QUON_OXU_PSSR_REV_POLARITY = 1u << 5;
constexpr uint32_t QUON_OXU_PMC = 28;
constexpr uint16_t QUON_OXU_PMC_MDIX = 1u << 5;
constexpr uint16_t QUON_OXU_PMC_FORCE_CLEAR = 3u << 6;
// The m88 second-generation cable measurement: the code on page 5, length
// and control on page 7 (control bit 10: length in metres, else centimetres).
constexpr uint16_t QUON_M88_GEN2_CABLE_CODE_PAGE = 5;
constexpr uint32_t QUON_M88_GEN2_CABLE_CODE = 26;
constexpr uint16_t QUON_M88_GEN2_CABLE_PAGE = 7;
constexpr uint32_t QUON_M88_GEN2_CABLE_LENGTH = 16;
constexpr uint32_t QUON_M88_GEN2_CABLE_CONTROL = 21;
constexpr uint16_t QUON_M88_GEN2_CABLE_IN_METRES = 1u << 10;
// The wake-up page: receive addresses (four registers each, the last one
// valid in bit 15) and the multicast table.
constexpr uint32_t QUON_WAKEUP_RAR = 16;
constexpr uint32_t QUON_WAKEUP_MTA = 128;
constexpr uint16_t QUON_WAKEUP_RAR_VALID = 1u << 15;
// The svt PHY's SMBus address register fields, and the general port
// configuration bit cleared on the later chipset LANs.
constexpr uint16_t QUON_SVT_SMB_ADDR_MASK = 0x7F;
constexpr uint16_t QUON_SVT_SMB_ADDR_VALID = 1u << 7;
constexpr uint16_t QUON_SVT_SMB_FREQ_LOW = 1u << 8;
constexpr uint16_t QUON_SVT_SMB_ADDR_PEC_ENABLE = 1u << 9;
constexpr uint16_t QUON_SVT_SMB_FREQ_HIGH = 1u << 12;
constexpr uint16_t QUON_PORT_GEN_CFG_PELK8_CLEAR = 1u << 4;
constexpr uint16_t QUON_ABRUN_STATUS2_LINK_SPEED_MASK = 0x1340;  // link, resolved and speed bits
constexpr uint16_t QUON_ABRUN_STATUS2_LINK_1000 = 0x1240;
