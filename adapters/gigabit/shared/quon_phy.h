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
// The revision in the identifier's low word.
constexpr uint16_t QUON_PHY_ID2_REVISION_MASK = 0x000F;
// Clause-45 registers through the MMD access control (device address, and
// the data function that leaves the address alone) and data registers.
constexpr uint32_t QUON_PHY_MMD_CTRL = 13;
constexpr uint32_t QUON_PHY_MMD_DATA = 14;
constexpr uint16_t QUON_MMD_CTRL_DATA_NO_INCREMENT = 0x4000;
// A bit-banged clause-22 management frame: 32 one bits of preamble, then
// start 01, the operation, PHY and register addresses and the turnaround;
// a read sends the header without the turnaround (14 bits).
constexpr uint32_t QUON_MDIO_PREAMBLE = 0xFFFFFFFFu;
constexpr uint32_t QUON_MDIO_START = 0x4000;
constexpr uint32_t QUON_MDIO_OP_READ = 0x2000;
constexpr uint32_t QUON_MDIO_OP_WRITE = 0x1000;
constexpr uint32_t QUON_MDIO_PHY_SHIFT = 7;
constexpr uint32_t QUON_MDIO_REG_SHIFT = 2;
constexpr uint32_t QUON_MDIO_TURNAROUND = 2;

// PHY-specific registers at the same offsets in every family: control
// (the M88 PSCR, the vrek port configuration), status and, on the vrek
// PHYs, power management; the M88 extended control and page select.
constexpr uint32_t QUON_PHY_SPEC_CTRL = 16;
constexpr uint16_t QUON_PSCR_KELBRIN_SERVER = 1u << 7;  // the Kelbrin function, cleared by a link reset on yamsi_a/b
constexpr uint32_t QUON_PHY_SPEC_STATUS = 17;
constexpr uint32_t QUON_M88_EXT_PHY_SPEC_CTRL = 20;
constexpr uint32_t QUON_M88_PAGE_SELECT = 22;
constexpr uint16_t QUON_M88_PAGE_MASK = 0xFF;
constexpr uint16_t QUON_M88_EXT_PAGE_MASK = 0x3F;  // of QUON_M88_EXT_PAGE, the page of registers 29-31
constexpr uint32_t QUON_PHY_POWER_MGMT = 25;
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
// Page 6 of the m88 PHYs: the external loopback's control (bit 5 set on
// the pormel and second-generation PHYs) and mode (written 8 by the
// server types).
constexpr uint16_t QUON_M88_EXTERNAL_LOOPBACK_PAGE = 6;
constexpr uint32_t QUON_M88_EXTERNAL_LOOPBACK_CTRL = 16;
constexpr uint16_t QUON_M88_EXTERNAL_LOOPBACK_CTRL_ENABLE = 1u << 5;
constexpr uint32_t QUON_M88_EXTERNAL_LOOPBACK_MODE = 18;
constexpr uint16_t QUON_M88_EXTERNAL_LOOPBACK_MODE_VALUE = 8;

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
constexpr uint16_t QUON_M88_EPSCR_LOOPBACK_100 = 0x0C14;  // written whole by the PHY loopback at 100 Mb/s
constexpr uint16_t QUON_M88_EPSCR_LOOPBACK_10 = 0x0C04;   // and at 10 Mb/s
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
// Read, clear and set bits, write back through the PHY's register
// accessors; a failed read writes nothing and its status is returned.
int32_t quon_modify_phy_reg(quon_hw *hw, uint32_t reg, uint16_t clear, uint16_t set);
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
constexpr uint32_t QUON_PHY_PAGE_MASK = 0xFFFF;  // after the shift
constexpr uint32_t QUON_WAKEUP_PAGE = 800;
constexpr uint32_t QUON_PORT_CONTROL_PAGE = 769;
// Wake-up register access: page 769 register 17 opens it, then page 800's
// register 17 takes the register number and register 18 the data.
constexpr uint32_t QUON_PORT_CONTROL_WAKEUP_ACCESS = 17;
constexpr uint16_t QUON_WAKEUP_ACCESS_ENABLE = 0x0004;
constexpr uint16_t QUON_WAKEUP_ACCESS_HOST_CLEAR = 0x0030;
constexpr uint32_t QUON_WAKEUP_ADDRESS_OPCODE = 17;
constexpr uint32_t QUON_WAKEUP_DATA_OPCODE = 18;
// Bits 31:21 of a paged offset: the register number's bits above 4.
constexpr uint32_t QUON_PHY_REG_HIGH_SHIFT = 21;
// Values the gigabit loopback scripts leave in the PLL clock and power-down
// control (the latter written whole, or bit 0 set).
constexpr uint16_t QUON_SVT_PLL_CLOCK_EXTERNAL_LOOPBACK = 0x9004;
constexpr uint16_t QUON_VREK3_POWERDOWN_LOOPBACK = 0x0101;
constexpr uint16_t QUON_VREK3_POWERDOWN_LOOPBACK_SET = 1u << 0;
// Page 776 register 19 of the first chipset LANs' PHY: two of its values
// mark the parts with two queues.
constexpr uint32_t QUON_SVT_QUEUE_STRAP_PAGE = 776;
constexpr uint32_t QUON_SVT_QUEUE_STRAP = 19;
constexpr uint16_t QUON_SVT_QUEUE_STRAP_TWO_QUEUES_A = 0x03C7;
constexpr uint16_t QUON_SVT_QUEUE_STRAP_TWO_QUEUES_B = 0x01FF;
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
// The felko type's forced-10 polarity fix-up through the same pair: the
// page it opens and the data values it steps through.
constexpr uint16_t QUON_M88_EXT_PAGE_POLARITY_FIX = 0x0019;
constexpr uint16_t QUON_M88_POLARITY_FIX_HOLD = 0xFFFF;
constexpr uint16_t QUON_M88_POLARITY_FIX_STEP1 = 0xFFF0;
constexpr uint16_t QUON_M88_POLARITY_FIX_STEP2 = 0xFF00;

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
// One step of each trim field, the coarse value at which the fine field is
// moved instead, and that move.
constexpr uint16_t QUON_BEMLA_PHY_TRIM_COARSE_STEP = 0x0010;
constexpr uint16_t QUON_BEMLA_PHY_TRIM_FINE_STEP = 0x0080;
constexpr uint16_t QUON_BEMLA_PHY_TRIM_COARSE_MIDDLE = 0x0040;
constexpr uint16_t QUON_BEMLA_PHY_TRIM_FINE_AT_MIDDLE = 0x0500;
// Each channel's AGC and DSP register (channels A-D).
constexpr uint32_t QUON_BEMLA_PHY_AGC_A = 0x1172;
constexpr uint32_t QUON_BEMLA_PHY_AGC_B = 0x1272;
constexpr uint32_t QUON_BEMLA_PHY_AGC_C = 0x1472;
constexpr uint32_t QUON_BEMLA_PHY_AGC_D = 0x1872;
constexpr uint32_t QUON_BEMLA_PHY_DSP_A = 0x1171;
constexpr uint32_t QUON_BEMLA_PHY_DSP_B = 0x1271;
constexpr uint32_t QUON_BEMLA_PHY_DSP_C = 0x1471;
constexpr uint32_t QUON_BEMLA_PHY_DSP_D = 0x1871;
// The later types' whole init script: one register and value.
constexpr uint32_t QUON_BEMLA_PHY_LATE_SCRIPT = 0x1F73;
constexpr uint16_t QUON_BEMLA_PHY_LATE_SCRIPT_VALUE = 0x0099;

// Paged PHY offsets (pormel, ozm, svt): the register part of an offset.
constexpr uint32_t QUON_PHY_REG_MASK = 0x1F;

// The ivtor generation's pormel PHY (registers 30 and 31 paged through
// QUON_M88_EXT_PAGE) and its paged registers (page << 5 | register).
constexpr uint32_t QUON_PORMEL_PHY_ID = 0x01410CA0;
constexpr uint32_t QUON_PORMEL_CTRL26 = 26;
constexpr uint16_t QUON_PORMEL_CTRL26_INIT_CLEAR = 1u << 13;
// Page 2 register 21 (also the m88 second generation's): the MAC-side
// speed in bits 2:0, bits the loopback sets, and the loopback bit
// QUON_M88_LOOPBACK.
constexpr uint32_t QUON_PORMEL_LINK_MODE = 0x55;  // page 2 register 21
constexpr uint16_t QUON_PORMEL_LINK_MODE_MASK = 0x0007;
constexpr uint16_t QUON_PORMEL_LINK_MODE_10 = 0x4;
constexpr uint16_t QUON_PORMEL_LINK_MODE_100 = 0x5;
constexpr uint16_t QUON_PORMEL_LINK_MODE_1000 = 0x6;
constexpr uint16_t QUON_PORMEL_LINK_MODE_LOOPBACK_SET = 0x1040;
constexpr uint16_t QUON_PORMEL_LINK_MODE_SET_4 = 1u << 4;
constexpr uint32_t QUON_PORMEL_CABLE_LENGTH = 0xBA;  // page 5 register 26
constexpr uint16_t QUON_PORMEL_CABLE_LENGTH_CODE = 0x0007;
constexpr uint32_t QUON_PORMEL_DUPLEX_CTRL = 0x1830;  // page 193 register 16
constexpr uint16_t QUON_PORMEL_DUPLEX_CTRL_HALF = 1u << 11;
constexpr uint16_t QUON_PORMEL_DUPLEX_CTRL_LOOPBACK = 0x01CC;  // written whole by the PHY loopback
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
// The abrun PHYs' extended-register (EMI) address and data pair of page 0;
// it is also their port to the pages below 768.
constexpr uint32_t QUON_ABRUN_EMI_ADDR = 16;
constexpr uint32_t QUON_ABRUN_EMI_DATA = 17;
constexpr uint32_t QUON_PHY_DEBUG_OFFSET_MASK = 0x3F;
constexpr uint32_t QUON_SVT_DEBUG_POWER_WORKAROUND = 0x43;
constexpr uint16_t QUON_SVT_DEBUG_POWER_WORKAROUND_VALUE = 0x7EFF;
// Paged registers of the chipset LANs' PHYs (svt, abrun; the first
// generation's vrek PHY for the interconnect diagnostics): page << 5 | register.
constexpr uint32_t QUON_SVT_PHY_REG(uint32_t page, uint32_t reg) { return page << QUON_PHY_PAGE_SHIFT | reg; }
// A wake-up page register: numbers above 31 carry their high bits above the page.
constexpr uint32_t QUON_WAKEUP_REG(uint32_t reg) {
  return (reg >> QUON_PHY_PAGE_SHIFT) << QUON_PHY_REG_HIGH_SHIFT | QUON_WAKEUP_PAGE << QUON_PHY_PAGE_SHIFT |
         (reg & QUON_PHY_REG_MASK);
}
constexpr uint32_t QUON_SVT_OEM_BITS = QUON_SVT_PHY_REG(768, 25);
constexpr uint32_t QUON_SVT_SMB_ADDR = QUON_SVT_PHY_REG(768, 26);
constexpr uint32_t QUON_SVT_LED_CONFIG = QUON_SVT_PHY_REG(768, 30);
constexpr uint32_t QUON_SVT_KMRN_MODE = QUON_SVT_PHY_REG(769, 16);
constexpr uint32_t QUON_SVT_PORT_GEN_CFG = QUON_SVT_PHY_REG(769, 17);
constexpr uint32_t QUON_SVT_CV_SMB_CTRL = QUON_SVT_PHY_REG(769, 23);
constexpr uint32_t QUON_SVT_LPI_CTRL = QUON_SVT_PHY_REG(772, 20);
constexpr uint16_t QUON_OEM_BITS_LPLU = 1u << 2;
constexpr uint16_t QUON_OEM_BITS_GBE_DISABLE = 1u << 6;
constexpr uint16_t QUON_OEM_BITS_RESTART_AN = 1u << 10;
constexpr uint16_t QUON_KMRN_MODE_SLOW_MDIO = 1u << 10;
constexpr uint16_t QUON_KMRN_MODE_JUMBO_OFF = 1u << 13;  // set while jumbo frames are off
constexpr uint16_t QUON_LPI_CTRL_1000_ENABLE = 1u << 14;
constexpr uint16_t QUON_LPI_CTRL_100_ENABLE = 1u << 13;
constexpr uint16_t QUON_LPI_CTRL_PLL_SHUTDOWN = 1u << 7;  // PLL shut down in LPI, below gigabit
constexpr uint16_t QUON_PORT_GEN_CFG_SVT_CLEAR = 0xFF00;  // cleared by the svt work-arounds
// SMBus control: bit 0 forces the PHY's SMBus mode; bits 11:5 are a receive
// setting the jumbo-frame work-around changes.
constexpr uint16_t QUON_CV_SMB_CTRL_FORCE_PM = 1u << 0;
constexpr uint16_t QUON_CV_SMB_CTRL_JUMBO_MASK = 0x7Fu << 5;
constexpr uint16_t QUON_CV_SMB_CTRL_JUMBO = 0x37u << 5;
// The LED configuration: a 5-bit field per LED, bits 2:0 the mode and bit 3 the inversion.
constexpr uint32_t QUON_SVT_LED_FIELD_BITS = 5;
constexpr uint32_t QUON_SVT_LED_FIELD_MASK = 0x1F;
constexpr uint32_t QUON_SVT_LED_MODE_MASK = 0x7;
constexpr uint32_t QUON_SVT_LED_INVERT = 1u << 3;
constexpr uint32_t QUON_SVT_LED_ON = 2;
constexpr uint32_t QUON_SVT_LED_OFF = QUON_SVT_LED_ON | QUON_SVT_LED_INVERT;
// The svt PHYs' tuning: MSE threshold, preamble and DSP settings.
constexpr uint32_t QUON_SVT_MSE_THRESHOLD = QUON_SVT_PHY_REG(769, 25);
constexpr uint16_t QUON_SVT_MSE_THRESHOLD_VALUE = 0x4431;
constexpr uint32_t QUON_SVT_PREAMBLE = QUON_SVT_PHY_REG(3, 9);
constexpr uint16_t QUON_SVT_PREAMBLE_VALUE = 0x66C0;
constexpr uint32_t QUON_SVT_DSP_CONFIG = QUON_SVT_PHY_REG(2, 30);
constexpr uint16_t QUON_SVT_DSP_CONFIG_VALUE = 0xFFFF;
// Port-control page: the jumbo work-around's transmit hold (bit 14, held
// while the path changes), the pause quanta and the suspend control.
constexpr uint32_t QUON_SVT_JUMBO_TX_DELAY = QUON_SVT_PHY_REG(769, 20);
constexpr uint16_t QUON_SVT_JUMBO_TX_DELAY_HOLD = 1u << 14;
constexpr uint32_t QUON_SVT_PAUSE_QUANTA = QUON_SVT_PHY_REG(769, 27);
constexpr uint32_t QUON_SVT_PORT_CTRL = QUON_SVT_PHY_REG(769, 28);
constexpr uint16_t QUON_SVT_PORT_CTRL_SUSPEND = 1u << 12;  // set on suspend without firmware
// Page 770, the PHY's side of the MAC-PHY interconnect: link control (bits
// 14:12 the preamble set by duplex; the svt tuning writes a whole value),
// the PLL clock (bit 8 gated in K1 at gigabit, bit 10 for jumbo frames), the
// in-band link timing, and the diagnostics (bit 1: the interconnect's lock
// lost; the K1 work-around writes its link-up and link-down settings).
constexpr uint32_t QUON_SVT_LINK_CTRL = QUON_SVT_PHY_REG(770, 16);
constexpr uint16_t QUON_SVT_LINK_CTRL_PREAMBLE_MASK = 0x7000;
constexpr uint16_t QUON_SVT_LINK_CTRL_PREAMBLE_HALF = 0x1000;
constexpr uint16_t QUON_SVT_LINK_CTRL_TUNING = 0xA204;
constexpr uint32_t QUON_SVT_PLL_CLOCK = QUON_SVT_PHY_REG(770, 17);
constexpr uint16_t QUON_SVT_PLL_CLOCK_GATE = 1u << 8;
constexpr uint16_t QUON_SVT_PLL_CLOCK_JUMBO = 1u << 10;
constexpr uint32_t QUON_SVT_INBAND_CTRL = QUON_SVT_PHY_REG(770, 18);
constexpr uint16_t QUON_SVT_INBAND_LINK_MASK = 0x3Fu << 8;
constexpr uint16_t QUON_SVT_INBAND_LINK_100 = 0x05u << 8;
constexpr uint16_t QUON_SVT_INBAND_LINK_10 = 0x32u << 8;
constexpr uint32_t QUON_PHY_ILVR_DIAG = QUON_SVT_PHY_REG(770, 19);
constexpr uint16_t QUON_PHY_ILVR_DIAG_LOCK_LOSS = 1u << 1;
constexpr uint16_t QUON_PHY_ILVR_DIAG_K1_LINK_UP = 0x0100;
constexpr uint16_t QUON_PHY_ILVR_DIAG_K1_LINK_DOWN = 0x4100;
// Page 772, power management: LPI timer, memory power, PLL control; the
// suspend work-around sets the first and last bits and clears the middle one.
constexpr uint32_t QUON_SVT_LPI_TIMER = QUON_SVT_PHY_REG(772, 18);
constexpr uint16_t QUON_SVT_LPI_TIMER_SUSPEND = 1u << 11;
constexpr uint32_t QUON_SVT_PM_CTRL = QUON_SVT_PHY_REG(772, 26);
constexpr uint16_t QUON_SVT_PM_CTRL_RESUME = 1u << 4;
constexpr uint32_t QUON_SVT_PLL_CTRL = QUON_SVT_PHY_REG(772, 29);
constexpr uint16_t QUON_SVT_PLL_CTRL_SUSPEND = 1u << 1;
// Page 776: the vrek PHY's power-down state (bits 9:8), the receive FIFO
// control and transmit pointer gap the jumbo work-around sets.
constexpr uint32_t QUON_VREK3_POWERDOWN = QUON_SVT_PHY_REG(776, 18);
constexpr uint16_t QUON_VREK3_POWERDOWN_MASK = 0x0300;
constexpr uint16_t QUON_VREK3_POWERDOWN_SHUTDOWN = 0x0200;
constexpr uint32_t QUON_SVT_FIFO_CTRL = QUON_SVT_PHY_REG(776, 20);
constexpr uint16_t QUON_SVT_FIFO_CTRL_JUMBO_MASK = 0x3FFu << 2;
constexpr uint16_t QUON_SVT_FIFO_CTRL_JUMBO = 0x1Au << 2;
constexpr uint16_t QUON_SVT_FIFO_CTRL_STANDARD = 0x08u << 2;
constexpr uint32_t QUON_SVT_TX_PTR_GAP = QUON_SVT_PHY_REG(776, 23);
constexpr uint16_t QUON_SVT_TX_PTR_GAP_JUMBO = 0xF100;
constexpr uint16_t QUON_SVT_TX_PTR_GAP_STANDARD = 0x7E00;
// Page 778: the PHY's statistics counters (registers 16-30, cleared by reading).
constexpr uint32_t QUON_SVT_STATS_PAGE = 778;
// Wake-up page register 70: the suspend work-around sets bit 7 without firmware.
constexpr uint32_t QUON_WAKEUP_PROXY_CTRL = QUON_WAKEUP_REG(70);
constexpr uint16_t QUON_WAKEUP_PROXY_CTRL_SUSPEND = 1u << 7;
// EMI registers of the abrun PHYs: EEE advertisement, partner ability and
// PCS status of abrun_b and abrun_c, their EEE bits (as in the clause-45
// EEE advertisement), and the fixed settings the work-arounds write.
constexpr uint16_t QUON_EMI_EEE_ADVERTISE_B = 0x040E;
constexpr uint16_t QUON_EMI_EEE_PARTNER_B = 0x040F;
constexpr uint16_t QUON_EMI_PCS_STATUS_B = 0x182E;
constexpr uint16_t QUON_EMI_EEE_ADVERTISE_C = 0x8001;
constexpr uint16_t QUON_EMI_EEE_PARTNER_C = 0x8002;
constexpr uint16_t QUON_EMI_PCS_STATUS_C = 0x9401;
constexpr uint16_t QUON_EEE_100_TX = 1u << 1;
constexpr uint16_t QUON_EEE_1000_T = 1u << 2;
constexpr uint16_t QUON_EMI_QMB_10_HALF = 0x3412;  // written 0 at 10 Mb/s half duplex
constexpr uint16_t QUON_EMI_SVT_LINK_TIMING = 0x0887;
constexpr uint16_t QUON_EMI_SVT_LINK_TIMING_VALUE = 0x0034;
constexpr uint16_t QUON_EMI_QMB_PHY_CONFIG = 0x084F;
constexpr uint16_t QUON_EMI_QMB_PHY_CONFIG_VALUE = 0x0034;
constexpr uint16_t QUON_EMI_QMB_TIMING = 0x2411;
constexpr uint16_t QUON_EMI_QMB_TIMING_VALUE = 0x0005;
constexpr uint32_t QUON_EMI_NESKO2_SETTING = 0x4805;
constexpr uint16_t QUON_EMI_NESKO2_SETTING_VALUE = 0x1387;
// Clause-45 registers reached through XMDIO: PCS status 1 (3.1, bits 11:10
// LPI received) and the EEE advertisement (7.60, the EEE bits above).
constexpr uint8_t QUON_XMDIO_PCS_DEVICE = 3;
constexpr uint8_t QUON_XMDIO_AN_DEVICE = 7;
constexpr uint16_t QUON_XMDIO_PCS_STATUS1 = 1;
constexpr uint16_t QUON_XMDIO_PCS_STATUS1_LPI_RECEIVED = 0x0C00;
constexpr uint16_t QUON_XMDIO_EEE_ADVERTISE = 60;
// The yelta generation's m88 PHY: bit 0 of register 0 on page 18 is switched
// on before EEE is advertised.
constexpr uint32_t QUON_M88_YELTA_PHY_ID = 0x01410EA0;
constexpr uint16_t QUON_M88_YELTA_EEE_PAGE = 18;
constexpr uint32_t QUON_M88_YELTA_EEE_CTRL = 0;
constexpr uint16_t QUON_M88_YELTA_EEE_ENABLE = 1u << 0;
// The ozm PHY's LED control (force on, force off, 0 hands the LED back).
constexpr uint32_t QUON_OZM_LED_CTRL = 27;
constexpr uint16_t QUON_OZM_LED_DEFAULT = 0;
constexpr uint16_t QUON_OZM_LED_FORCE_ON = 0x27;
constexpr uint16_t QUON_OZM_LED_FORCE_OFF = 0x26;
// PHY identifier register 2: the model bits (the revision mask is above).
constexpr uint16_t QUON_PHY_ID2_MODEL_MASK = 0xFFF0;
// Values through the m88 extended address/data pair: the DSP reset and
// release, the page written before the DSP reset when a forced link does
// not come, and the gen2 B1 PHY's fix (page 3, data 0).
constexpr uint16_t QUON_M88_EXT_DSP_RESET = 0x00C1;
constexpr uint16_t QUON_M88_EXT_DSP_RELEASE = 0x0000;
constexpr uint16_t QUON_M88_EXT_PAGE_FORCED_LINK = 0x001D;
constexpr uint16_t QUON_M88_EXT_PAGE_GEN2_B1_FIX = 3;
constexpr uint16_t QUON_M88_EXT_GEN2_B1_FIX_VALUE = 0;
// The m88 PHY of the special devices: register 24 takes a fixed value after a PHY reset.
constexpr uint32_t QUON_M88_SPECIAL_DEVICE_REG = 24;
constexpr uint16_t QUON_M88_SPECIAL_DEVICE_VALUE = 0x4104;
// The svt PHY's extended control (register 20): bits 4:2 cleared, bit 5 set by the copper set-up.
constexpr uint32_t QUON_SVT_EXT_CTRL = 20;
constexpr uint16_t QUON_SVT_EXT_CTRL_CLEAR = 0x001C;
constexpr uint16_t QUON_SVT_EXT_CTRL_SET = 0x0020;
constexpr uint16_t QUON_SVT_EXT_CTRL_LOOPBACK_1000 = 0x002C;  // written whole by the gigabit PHY loopback
// The vrek PHYs' link health register: bit 15 the speed downshift.
constexpr uint32_t QUON_VREK_LINK_HEALTH = 19;
constexpr uint16_t QUON_VREK_LINK_HEALTH_DOWNSHIFT = 0x8000;
// PHY identifier register 1 of the m88 PHYs (their vendor).
constexpr uint16_t QUON_M88_VENDOR_ID = 0x0141;
// The m88 PHYs' media control (page 2 register 16): bits 9:7 the mode, 2 and
// 3 for a PHY strapped to switch between two media ports.
constexpr uint16_t QUON_M88_MEDIA_PAGE = 2;
constexpr uint32_t QUON_M88_MEDIA_CTRL = 16;
constexpr uint16_t QUON_M88_MEDIA_MODE_MASK = 0x0380;
constexpr uint16_t QUON_M88_MEDIA_MODE_SHIFT = 7;
constexpr uint16_t QUON_M88_MEDIA_MODE_UNSUPPORTED = 1;  // a mode the module cannot run
// The SGMII-attached PHY's mode register, written before its software reset.
constexpr uint32_t QUON_SGMII_PHY_MODE = 27;
constexpr uint16_t QUON_SGMII_PHY_MODE_RESET_VALUE = 0x8084;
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
// Register 19 of the abrun (and m88) PHYs: bit 7 set by the external
// loopback, the value the abrun_b PHY loopback writes; register 21, whose
// bit 3 that loopback clears.
constexpr uint32_t QUON_ABRUN_LOOPBACK_CTRL = 19;
constexpr uint16_t QUON_ABRUN_LOOPBACK_CTRL_EXTERNAL = 1u << 7;
constexpr uint16_t QUON_ABRUN_LOOPBACK_CTRL_ABRUN_B = 0x8001;
constexpr uint32_t QUON_ABRUN_B_LOOPBACK_CFG = 21;
constexpr uint16_t QUON_ABRUN_B_LOOPBACK_CFG_CLEAR = 1u << 3;
// The zelp PHY's offsets carry the page in their upper half.
constexpr uint32_t QUON_ZELP_PAGE_SHIFT = 16;
constexpr uint32_t QUON_ZELP_REG_MASK = 0xFFFF;
// The vrek PHY's specific control and status, and its gigabit polarity register.
constexpr uint32_t QUON_VREK_PSCR = 18;
constexpr uint16_t QUON_VREK_PSCR_AUTO_MDIX = 1u << 12;
constexpr uint16_t QUON_VREK_PSCR_FORCE_MDIX = 1u << 13;
constexpr uint16_t QUON_VREK_PSSR_REV_POLARITY = 1u << 1;
constexpr uint16_t QUON_VREK_PSSR_MDIX = 1u << 11;
constexpr uint16_t QUON_VREK_PSSR_SPEED_1000 = 3u << 14;
constexpr uint32_t QUON_VREK_POLARITY = 0xB4;
constexpr uint16_t QUON_VREK_POLARITY_MASK = 0x0078;
constexpr uint16_t QUON_VREK_PORT_CONFIG_SLOW_LOOPBACK = 1u << 14;  // register 16: PHY loopback below 1000 Mb/s
// The vrek second-generation PHY's AGC gain field of each channel's register.
constexpr uint16_t QUON_VREK2_AGC_GAIN_SHIFT = 9;
constexpr uint16_t QUON_VREK2_AGC_GAIN_MASK = 0x7F;
inline constexpr uint32_t QUON_VREK2_AGC_REGS[] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};  // one per channel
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
constexpr uint16_t QUON_OXU_PMC_FORCE_MDIX = 1u << 6;  // the ozm PHY's register 28 too
constexpr uint16_t QUON_OXU_PMC_AUTO_MDIX = 1u << 7;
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
constexpr uint16_t QUON_ABRUN_STATUS2_LINK_UP = 1u << 6;
constexpr uint16_t QUON_ABRUN_STATUS2_RESOLVED = 1u << 12;
// The wexlo types' PHY health check: it holds when register 21 reads all
// ones and the 1000BASE-T idle error count is full.
constexpr uint32_t QUON_WEXLO_PHY_HEALTH = 21;
constexpr uint16_t QUON_WEXLO_PHY_HEALTH_ALL_ONES = 0xFFFF;
