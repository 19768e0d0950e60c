// Register offsets and fields of the gigabit controllers, for the module
// and its shared code alike (the later register layout; the oldest
// generation's offsets are translated on access). Where a generation gives
// a bit another meaning, the name says which generation. PHY registers are
// in quon_phy.h.
#pragma once

#include <stdint.h>

constexpr uint32_t QUON_CTRL = 0x00000;
constexpr uint32_t QUON_STATUS = 0x00008;
constexpr uint32_t QUON_EECD = 0x00010;
constexpr uint32_t QUON_EERD = 0x00014;
constexpr uint32_t QUON_CTRL_EXT = 0x00018;
constexpr uint32_t QUON_FCAL = 0x00028;
constexpr uint32_t QUON_FCAH = 0x0002C;
constexpr uint32_t QUON_FCT = 0x00030;
constexpr uint32_t QUON_VET = 0x00038;
constexpr uint32_t QUON_ICR = 0x000C0;
constexpr uint32_t QUON_ICS = 0x000C8;
constexpr uint32_t QUON_IMS = 0x000D0;
constexpr uint32_t QUON_IMC = 0x000D8;
constexpr uint32_t QUON_RCTL = 0x00100;
constexpr uint32_t QUON_FCTTV = 0x00170;
constexpr uint32_t QUON_TXCW = 0x00178;
constexpr uint32_t QUON_RXCW = 0x00180;
constexpr uint32_t QUON_TCTL = 0x00400;
constexpr uint32_t QUON_TCTL_EXT = 0x00404;
constexpr uint32_t QUON_TIPG = 0x00410;
constexpr uint32_t QUON_SCTL = 0x00024;      // SerDes control
constexpr uint32_t QUON_FEXTNVM4 = 0x00024;  // the chipset LAN's meaning of 0x00024
constexpr uint32_t QUON_FEXTNVM6 = 0x00010;  // the chipset LAN's meaning of 0x00010
constexpr uint32_t QUON_FLA = 0x0001C;
constexpr uint32_t QUON_EEER = 0x00E30;
constexpr uint32_t QUON_EEE_SU = 0x00E34;
constexpr uint32_t QUON_IPCNFG = 0x00E38;
constexpr uint32_t QUON_PHPM = 0x00E14;
constexpr uint32_t QUON_PBA = 0x01000;
constexpr uint32_t QUON_PBS = 0x01008;
constexpr uint32_t QUON_PBECCSTS = 0x0100C;
constexpr uint32_t QUON_FLOP = 0x0103C;
constexpr uint32_t QUON_FCRTL = 0x02160;
constexpr uint32_t QUON_FCRTH = 0x02168;
constexpr uint32_t QUON_RXDCTL0 = 0x02828;
constexpr uint32_t QUON_KABGTXD = 0x03004;
constexpr uint32_t QUON_TDFH = 0x03410;
constexpr uint32_t QUON_TDFT = 0x03418;
constexpr uint32_t QUON_TDFHS = 0x03420;
constexpr uint32_t QUON_TDFTS = 0x03428;
constexpr uint32_t QUON_TDH0 = 0x03810;
constexpr uint32_t QUON_TDT0 = 0x03818;
constexpr uint32_t QUON_TXDCTL0 = 0x03828;
constexpr uint32_t QUON_TARC0 = 0x03840;
constexpr uint32_t QUON_TXDCTL1 = 0x03928;
constexpr uint32_t QUON_TARC1 = 0x03940;
constexpr uint32_t QUON_QUEUE_STRIDE = 0x100;  // between queues' TXDCTL, TARC and RXDCTL
constexpr uint32_t QUON_PCS_CFG = 0x04200;
constexpr uint32_t QUON_PCS_LCTL = 0x04208;
constexpr uint32_t QUON_PCS_LSTAT = 0x0420C;
constexpr uint32_t QUON_PCS_ANADV = 0x04218;
constexpr uint32_t QUON_PCS_LPAB = 0x0421C;
constexpr uint32_t QUON_PCS_NPTX = 0x04228;
constexpr uint32_t QUON_RXCSUM = 0x05000;
constexpr uint32_t QUON_RLPML = 0x05004;
constexpr uint32_t QUON_RFCTL = 0x05008;
constexpr uint32_t QUON_FCRTV_PELK8 = 0x05F40;
// The chipset LAN's receive-address CRCs, one dword per entry.
constexpr uint32_t QUON_RA_CRC_PELK8 = 0x05F50;
constexpr uint32_t QUON_AIT = 0x00458;
constexpr uint32_t QUON_LEDCTL = 0x00E00;
constexpr uint32_t QUON_EXTCNF_CTRL = 0x00F00;
constexpr uint32_t QUON_I2CCMD = 0x01028;
constexpr uint32_t QUON_EEWR = 0x0102C;
constexpr uint32_t QUON_CRCERRS = 0x04000;
constexpr uint32_t QUON_ALGNERRC = 0x04004;
constexpr uint32_t QUON_TPR = 0x040D0;  // total packets received
constexpr uint32_t QUON_TPT = 0x040D4;  // total packets transmitted
constexpr uint32_t QUON_MTA = 0x05200;
constexpr uint32_t QUON_RAH0 = 0x05404;
constexpr uint32_t QUON_RA_STRIDE = 8;
constexpr uint32_t QUON_RA_LOW_ENTRIES = 16;
constexpr uint32_t QUON_RAL_LOW = 0x05400;   // entries 0-15, 8 bytes apart
constexpr uint32_t QUON_RAL_HIGH = 0x054E0;  // entries from 16 on
// A receive-address entry's low and high words by entry number: the low
// bank holds entries 0-15, the high bank counts from entry 16.
constexpr uint32_t QUON_RAL(uint32_t i) {
  return i < QUON_RA_LOW_ENTRIES ? QUON_RAL_LOW + QUON_RA_STRIDE * i
                                 : QUON_RAL_HIGH + QUON_RA_STRIDE * (i - QUON_RA_LOW_ENTRIES);
}
constexpr uint32_t QUON_RAH(uint32_t i) { return QUON_RAL(i) + (QUON_RAH0 - QUON_RAL_LOW); }
constexpr uint32_t QUON_VFTA = 0x05600;
constexpr uint32_t QUON_MANC = 0x05820;
constexpr uint32_t QUON_VMOLR0 = 0x05AD0;
constexpr uint32_t QUON_UTA = 0x0A000;
constexpr uint32_t QUON_FWCFG = 0x05B30;
constexpr uint32_t QUON_GCR = 0x05B00;
constexpr uint32_t QUON_SWSM = 0x05B50;
constexpr uint32_t QUON_FWSM = 0x05B54;
constexpr uint32_t QUON_SW_FW_SYNC = 0x05B5C;
constexpr uint32_t QUON_HOST_IF = 0x08800;
constexpr uint32_t QUON_HICR = 0x08F00;
constexpr uint32_t QUON_FW_PAGE_BASE = 0x08F40;
constexpr uint32_t QUON_RESET_STATUS = 0x01500;
constexpr uint32_t QUON_MDICNFG = 0x00E04;
constexpr uint32_t QUON_EEMNGCTL = 0x01010;

// Device control.
constexpr uint32_t QUON_CTRL_FD = 1u << 0;
constexpr uint32_t QUON_CTRL_GIO_MASTER_DISABLE = 1u << 2;
constexpr uint32_t QUON_CTRL_DMA_PRIORITY_OLD = 1u << 2;  // the oldest generations' meaning of bit 2
constexpr uint32_t QUON_CTRL_LRST = 1u << 3;
constexpr uint32_t QUON_CTRL_ASDE = 1u << 5;
constexpr uint32_t QUON_CTRL_SLU = 1u << 6;
constexpr uint32_t QUON_CTRL_ILOS = 1u << 7;
constexpr uint32_t QUON_CTRL_SPEED_MASK = 3u << 8;
constexpr uint32_t QUON_CTRL_SPEED_100 = 1u << 8;
constexpr uint32_t QUON_CTRL_SPEED_1000 = 1u << 9;
constexpr uint32_t QUON_CTRL_FRCSPD = 1u << 11;
constexpr uint32_t QUON_CTRL_FRCDPX = 1u << 12;
constexpr uint32_t QUON_CTRL_SWDPIN0 = 1u << 18;
constexpr uint32_t QUON_CTRL_SWDPIN0_SHIFT = 18;
constexpr uint32_t QUON_CTRL_SWDPIN1 = 1u << 19;  // the fibre signal-detect input
constexpr uint32_t QUON_CTRL_SWDPIO0 = 1u << 22;
constexpr uint32_t QUON_CTRL_SWDPIO1 = 1u << 23;
// The felko type bit-bangs the PHY's management interface on software
// pins 2 (data) and 3 (clock) and their output enables.
constexpr uint32_t QUON_CTRL_MDIO_FELKO = 1u << 20;
constexpr uint32_t QUON_CTRL_MDC_FELKO = 1u << 21;
constexpr uint32_t QUON_CTRL_MDIO_DIR_FELKO = 1u << 24;
constexpr uint32_t QUON_CTRL_MDC_DIR_FELKO = 1u << 25;
constexpr uint32_t QUON_CTRL_RST = 1u << 26;
constexpr uint32_t QUON_CTRL_RFCE = 1u << 27;
constexpr uint32_t QUON_CTRL_TFCE = 1u << 28;
constexpr uint32_t QUON_CTRL_TOBRI_INIT_CLEAR = 1u << 29;  // cleared at initialisation by the tobri generation
constexpr uint32_t QUON_CTRL_VME = 1u << 30;
constexpr uint32_t QUON_CTRL_PHY_RST = 1u << 31;

// Device status.
constexpr uint32_t QUON_STATUS_FD = 1u << 0;
constexpr uint32_t QUON_STATUS_LU = 1u << 1;
constexpr uint32_t QUON_STATUS_FUNC_MASK = 0x0000000Cu;
constexpr uint32_t QUON_STATUS_FUNC_SHIFT = 2;
constexpr uint32_t QUON_STATUS_SPEED_100 = 1u << 6;
constexpr uint32_t QUON_STATUS_SPEED_1000 = 1u << 7;
constexpr uint32_t QUON_STATUS_PHYRA = 1u << 10;
constexpr uint32_t QUON_STATUS_PCI66 = 1u << 11;
constexpr uint32_t QUON_STATUS_BUS64 = 1u << 12;
constexpr uint32_t QUON_STATUS_2P5_IND = 1u << 12;  // the yamsi_e generation's 2.5 Gb/s indication
constexpr uint32_t QUON_STATUS_2P5_OFF = 1u << 13;  // with 2P5_IND: 2.5 Gb/s skipped
constexpr uint32_t QUON_STATUS_2P5_MASK = QUON_STATUS_2P5_IND | QUON_STATUS_2P5_OFF;
constexpr uint32_t QUON_STATUS_PCIX_MODE = 1u << 13;
constexpr uint32_t QUON_STATUS_PCIX_SPEED_MASK = 0x0000C000u;
constexpr uint32_t QUON_STATUS_PCIX_SPEED_SHIFT = 14;
constexpr uint32_t QUON_STATUS_GIO_MASTER_ENABLE = 1u << 19;
constexpr uint32_t QUON_STATUS_DEV_RST_SET = 1u << 20;
constexpr uint32_t QUON_STATUS_PELK8_A_CLEAR = 1u << 31;  // cleared at reset by the first chipset LAN

// EEPROM control: the bit-bang lines, the software request and grant, the
// NVM's kind and size, and the flash update bits.
constexpr uint32_t QUON_EECD_SK = 1u << 0;
constexpr uint32_t QUON_EECD_CS = 1u << 1;
constexpr uint32_t QUON_EECD_DI = 1u << 2;
constexpr uint32_t QUON_EECD_DO = 1u << 3;
constexpr uint32_t QUON_EECD_FWE_MASK = 3u << 4;
constexpr uint32_t QUON_EECD_FWE_DIS = 1u << 4;
constexpr uint32_t QUON_EECD_FWE_EN = 2u << 4;
constexpr uint32_t QUON_EECD_REQ = 1u << 6;
constexpr uint32_t QUON_EECD_GNT = 1u << 7;
constexpr uint32_t QUON_EECD_PRES = 1u << 8;
constexpr uint32_t QUON_EECD_SEC_VALID_MASK = 3u << 8;  // the chipset LAN's valid-bank signature bits
constexpr uint32_t QUON_EECD_AUTO_RD = 1u << 9;
constexpr uint32_t QUON_EECD_MICROWIRE_SIZE = 1u << 9;  // microwire parts: 256-word part
constexpr uint32_t QUON_EECD_ADDR_BITS = 1u << 10;
constexpr uint32_t QUON_EECD_SIZE_SHIFT = 11;
constexpr uint32_t QUON_EECD_SIZE_MASK = 0xFu << QUON_EECD_SIZE_SHIFT;
constexpr uint32_t QUON_EECD_TYPE = 1u << 13;  // SPI (set) or microwire
constexpr uint32_t QUON_EECD_NVM_TYPE_MASK = 3u << 15;
constexpr uint32_t QUON_EECD_NVM_TYPE_1 = 1u << 15;
constexpr uint32_t QUON_EECD_NVM_TYPE_2 = 2u << 15;
constexpr uint32_t QUON_EECD_ERROR_DOVRA = 1u << 15;  // the yamsi_c generation's meaning of bit 15
constexpr uint32_t QUON_EECD_ERROR_XERNO = 0x7u << 15;  // the yamsi_d generation's meaning of bits 17:15
constexpr uint32_t QUON_EECD_ERROR_CLEAR_XERNO = 1u << 18;
constexpr uint32_t QUON_EECD_FLUPD = 1u << 19;
constexpr uint32_t QUON_EECD_FLASH_PRESENT = 1u << 19;  // the sabro generation's meaning of bit 19
constexpr uint32_t QUON_EECD_FLASH_IN_USE = 1u << 20;
constexpr uint32_t QUON_EECD_SEC1VAL = 1u << 22;
constexpr uint32_t QUON_EECD_FLUPD_SABRO = 1u << 23;
constexpr uint32_t QUON_EECD_BLOCKED = 1u << 25;
constexpr uint32_t QUON_EECD_SEC1VAL_SABRO = 1u << 25;  // the sabro generation's meaning of bit 25
constexpr uint32_t QUON_EECD_FLUDONE_SABRO = 1u << 26;

// NVM read and write registers.
constexpr uint32_t QUON_NVM_RW_START = 1u << 0;
constexpr uint32_t QUON_NVM_RW_DONE = 1u << 1;
constexpr uint32_t QUON_NVM_RW_ADDR_SHIFT = 2;
constexpr uint32_t QUON_NVM_RW_DATA_SHIFT = 16;

// Extended device control.
constexpr uint32_t QUON_CTRL_EXT_SDP4_DATA = 1u << 4;  // the oldest generations drive the PHY reset on pin 4
constexpr uint32_t QUON_CTRL_EXT_SDP2_DATA = 1u << 6;
constexpr uint32_t QUON_CTRL_EXT_SDP3_DATA = 1u << 7;
constexpr uint32_t QUON_CTRL_EXT_SWDPIO_SHIFT = 8;  // the extended pins' directions, bits 11:8
constexpr uint32_t QUON_CTRL_EXT_SDP4_DIR = 1u << 8;
constexpr uint32_t QUON_CTRL_EXT_SDP2_DIR = 1u << 10;
constexpr uint32_t QUON_CTRL_EXT_SDP3_DIR = 1u << 11;
constexpr uint32_t QUON_CTRL_EXT_JUMBO = 1u << 12;  // the jumbo-frame feature switch
constexpr uint32_t QUON_CTRL_EXT_EE_RST = 1u << 13;
constexpr uint32_t QUON_CTRL_EXT_PFRSTD = 1u << 14;
constexpr uint32_t QUON_CTRL_EXT_SPD_BYPS = 1u << 15;
constexpr uint32_t QUON_CTRL_EXT_RO_DIS = 1u << 17;
constexpr uint32_t QUON_CTRL_EXT_TOBRI_EARLY_CLEAR = 1u << 19;  // cleared by the early tobri types
constexpr uint32_t QUON_CTRL_EXT_PELK8_LOOPBACK_CLEAR = 1u << 19;  // the chipset LAN's bit 19, cleared by its PHY loopback
constexpr uint32_t QUON_CTRL_EXT_PHYPDEN = 1u << 20;
constexpr uint32_t QUON_CTRL_EXT_LINK_MODE_SHIFT = 22;
constexpr uint32_t QUON_CTRL_EXT_LINK_MODE_MASK = 3u << QUON_CTRL_EXT_LINK_MODE_SHIFT;
constexpr uint32_t QUON_CTRL_EXT_LINK_MODE_KX = 1u << 22;
constexpr uint32_t QUON_CTRL_EXT_LINK_MODE_SGMII = 2u << 22;
constexpr uint32_t QUON_CTRL_EXT_LINK_MODE_SERDES = 3u << 22;
// Set at initialisation by the tobri and chipset LAN generations.
constexpr uint32_t QUON_CTRL_EXT_INIT_SET_22 = 1u << 22;
constexpr uint32_t QUON_CTRL_EXT_TOBRI_INIT_CLEAR = 1u << 23;  // cleared at initialisation by the later tobri types
constexpr uint32_t QUON_CTRL_EXT_I2C_ENA = 1u << 25;
constexpr uint32_t QUON_CTRL_EXT_MULTI_QUEUE = 1u << 29;

// SerDes control values.
constexpr uint32_t QUON_SCTL_DISABLE_SERDES_LOOPBACK = 0x0400;
constexpr uint32_t QUON_SCTL_ENABLE_SERDES_LOOPBACK = 0x0410;

// Interrupt cause: link status change.
constexpr uint32_t QUON_ICR_LSC = 1u << 2;
// Further causes (the same bits in ICS, IMS and IMC): transmit descriptor
// written back, receive sequence error, receive descriptor minimum
// threshold, receive timer; the set unmasked after the felko link fix-up;
// every cause, as masked at reset.
constexpr uint32_t QUON_ICR_TXDW = 1u << 0;
constexpr uint32_t QUON_ICR_RXSEQ = 1u << 3;
constexpr uint32_t QUON_ICR_RXDMT0 = 1u << 4;
constexpr uint32_t QUON_ICR_RXT0 = 1u << 7;
constexpr uint32_t QUON_IMS_FELKO_LINK_FIX =
    QUON_ICR_TXDW | QUON_ICR_LSC | QUON_ICR_RXSEQ | QUON_ICR_RXDMT0 | QUON_ICR_RXT0;
constexpr uint32_t QUON_IMC_ALL = 0xFFFFFFFFu;
// Every cause but the receive sequence error, which the dunsa type leaves
// as it is; the GPIE values each generation writes when its interrupts go
// off.
constexpr uint32_t QUON_IMC_ALL_DUNSA = QUON_IMC_ALL & ~QUON_ICR_RXSEQ;
constexpr uint32_t QUON_GPIE_ALL_YAMSI_A = 0x000003FFu;
constexpr uint32_t QUON_GPIE_ALL_WEXLO = 0x0000001Fu;
constexpr uint32_t QUON_GPIE_ALL_LATER = 0x01FFFFFFu;

// Receive control.
constexpr uint32_t QUON_RCTL_RST = 1u << 0;  // the oldest generation's receiver reset
constexpr uint32_t QUON_RCTL_EN = 1u << 1;
constexpr uint32_t QUON_RCTL_SBP = 1u << 2;
constexpr uint32_t QUON_RCTL_UPE = 1u << 3;
constexpr uint32_t QUON_RCTL_MPE = 1u << 4;
constexpr uint32_t QUON_RCTL_LPE = 1u << 5;
constexpr uint32_t QUON_RCTL_LBM_MASK = 3u << 6;
constexpr uint32_t QUON_RCTL_LBM_MAC = 1u << 6;
constexpr uint32_t QUON_RCTL_LBM_TCVR = 3u << 6;
constexpr uint32_t QUON_RCTL_DTYP_MASK = 3u << 10;
constexpr uint32_t QUON_RCTL_BAM = 1u << 15;
constexpr uint32_t QUON_RCTL_SZ_1024 = 1u << 16;
constexpr uint32_t QUON_RCTL_SZ_512 = 2u << 16;
constexpr uint32_t QUON_RCTL_VFE = 1u << 18;
constexpr uint32_t QUON_RCTL_CFIEN = 1u << 19;
constexpr uint32_t QUON_RCTL_BSEX = 1u << 25;
constexpr uint32_t QUON_RCTL_SECRC = 1u << 26;

// Flow control: the pause frame's address and type, and the receive
// thresholds' XON enable.
constexpr uint32_t QUON_FLOW_CONTROL_ADDRESS_LOW = 0x00C28001u;
constexpr uint32_t QUON_FLOW_CONTROL_ADDRESS_HIGH = 0x00000100u;
constexpr uint32_t QUON_FLOW_CONTROL_TYPE = 0x00008808u;
constexpr uint32_t QUON_FCRTL_XONE = 1u << 31;

// Transmit and receive configuration words (fibre autonegotiation).
constexpr uint32_t QUON_TXCW_FD = 1u << 5;
constexpr uint32_t QUON_TXCW_PAUSE = 1u << 7;
constexpr uint32_t QUON_TXCW_ASM_DIR = 1u << 8;
constexpr uint32_t QUON_TXCW_ANE = 1u << 31;
constexpr uint32_t QUON_RXCW_IV = 1u << 27;
constexpr uint32_t QUON_RXCW_C = 1u << 29;
constexpr uint32_t QUON_RXCW_SYNCH = 1u << 30;

// Transmit control; the collision distance moved to the extended transmit
// control in the later generations.
constexpr uint32_t QUON_TCTL_EN = 1u << 1;
constexpr uint32_t QUON_TCTL_PSP = 1u << 3;
constexpr uint32_t QUON_TCTL_CT_MASK = 0xFFu << 4;
constexpr uint32_t QUON_TCTL_CT_DEFAULT = 0x0Fu << 4;
constexpr uint32_t QUON_TCTL_COLD_MASK = 0x3FFu << 12;
constexpr uint32_t QUON_TCTL_COLD_DEFAULT = 0x3Fu << 12;
constexpr uint32_t QUON_TCTL_RTLC = 1u << 24;
constexpr uint32_t QUON_TCTL_MULR = 1u << 28;
constexpr uint32_t QUON_TCTL_EXT_COLD_MASK = 0x3FFu << 10;
constexpr uint32_t QUON_TCTL_EXT_COLD_DEFAULT = 0x3Fu << 10;
constexpr uint32_t QUON_TCTL_EXT_COLD_IVTOR = 0x40u << 10;  // the server interconnect generation's value

// Transmit descriptor control and arbitration.
constexpr uint32_t QUON_TXDCTL_PTHRESH_MASK = 0x3Fu;
constexpr uint32_t QUON_TXDCTL_WTHRESH_MASK = 0x3Fu << 16;
constexpr uint32_t QUON_TXDCTL_WTHRESH_1 = 1u << 16;
constexpr uint32_t QUON_TXDCTL_COUNT_DESC = 1u << 22;
constexpr uint32_t QUON_TXDCTL_GRAN = 1u << 24;
constexpr uint32_t QUON_TXDCTL_QUEUE_ENABLE = 1u << 25;  // also RXDCTL's
constexpr uint32_t QUON_TARC_ENABLE = 1u << 10;

// PCS configuration, link control and status, autonegotiation advertisement.
constexpr uint32_t QUON_PCS_CFG_PCS_EN = 1u << 3;
constexpr uint32_t QUON_PCS_CFG_LOOPBACK_SET = 1u << 0;  // set by the yamsi_c to yamsi_e transceiver loopback
constexpr uint32_t QUON_PCS_LCTL_FLV_LINK_UP = 1u << 0;
constexpr uint32_t QUON_PCS_LCTL_FSV_100 = 1u << 1;
constexpr uint32_t QUON_PCS_LCTL_FSV_1000 = 1u << 2;
constexpr uint32_t QUON_PCS_LCTL_FDV_FULL = 1u << 3;
constexpr uint32_t QUON_PCS_LCTL_FORCE_LINK = 1u << 4;
constexpr uint32_t QUON_PCS_LCTL_FSD = 1u << 5;
constexpr uint32_t QUON_PCS_LCTL_FORCE_FCTRL = 1u << 7;
constexpr uint32_t QUON_PCS_LCTL_AN_ENABLE = 1u << 16;
constexpr uint32_t QUON_PCS_LCTL_AN_RESTART = 1u << 17;
constexpr uint32_t QUON_PCS_LCTL_AN_TIMEOUT = 1u << 18;
constexpr uint32_t QUON_PCS_LSTAT_LINK_OK = 1u << 0;
constexpr uint32_t QUON_PCS_LSTAT_SPEED_100 = 1u << 1;
constexpr uint32_t QUON_PCS_LSTAT_SPEED_1000 = 1u << 2;
constexpr uint32_t QUON_PCS_LSTAT_DUPLEX_FULL = 1u << 3;
constexpr uint32_t QUON_PCS_LSTAT_LOOPBACK_LINK = 1u << 4;  // the link as the transceiver loopback reads it
constexpr uint32_t QUON_PCS_LSTAT_AN_COMPLETE = 1u << 16;
constexpr uint32_t QUON_PCS_ANADV_SYM_PAUSE = 1u << 7;  // also PCS_LPAB's
constexpr uint32_t QUON_PCS_ANADV_ASM_PAUSE = 1u << 8;

// Receive checksum control, filter control and long-packet limit.
constexpr uint32_t QUON_RXCSUM_IPOFL = 1u << 8;
constexpr uint32_t QUON_RXCSUM_TUOFL = 1u << 9;
constexpr uint32_t QUON_RXCSUM_IPV6OFL = 1u << 10;
constexpr uint32_t QUON_RXCSUM_MODE = 1u << 11;  // the checksum offload mode
constexpr uint32_t QUON_RXCSUM_PCSD = 1u << 13;
constexpr uint32_t QUON_RFCTL_EXTEN = 1u << 15;
constexpr uint32_t QUON_RFCTL_LEF = 1u << 18;

// Transmit inter-packet gap: whole-register defaults and the IPGT field.
constexpr uint32_t QUON_TIPG_DEFAULT_OLDEST = 0x00A0080Au;
constexpr uint32_t QUON_TIPG_DEFAULT_FIBRE = 0x00602009u;
constexpr uint32_t QUON_TIPG_DEFAULT_COPPER = 0x00602008u;
constexpr uint32_t QUON_TIPG_IPGT_MASK = 0x3FF;
constexpr uint32_t QUON_TIPG_IPGT_1000_IVTOR = 8;
constexpr uint32_t QUON_TIPG_IPGT_10_100_IVTOR = 9;
constexpr uint32_t QUON_TIPG_IPGT_10_HALF_PELK8 = 0xFF;

// The chipset LAN's software flag.
constexpr uint32_t QUON_EXTCNF_CTRL_SWFLAG = 1u << 5;

// Receive address high word: valid, and the pool select field.
constexpr uint32_t QUON_RAH_AV = 1u << 31;
constexpr uint32_t QUON_RAH_POOL_SHIFT = 18;
constexpr uint32_t QUON_RAH_POOL_MASK = 0xFFu << QUON_RAH_POOL_SHIFT;

// VM offload: the defaults every pool gets.
constexpr uint32_t QUON_VMOLR_DEFAULTS = 0x59010000u;

// Energy-efficient Ethernet and power management of the server generations.
constexpr uint32_t QUON_IPCNFG_EEE_ENABLES = 3u << 2;
constexpr uint32_t QUON_EEER_ENABLES = 7u << 16;
constexpr uint32_t QUON_EEE_SU_LPI_CLK_STP = 1u << 23;
constexpr uint32_t QUON_PHPM_GO_LINK_DISCONNECT = 1u << 5;
constexpr uint32_t QUON_PHPM_SPEED_DOWNSHIFT = 1u << 0;  // the yamsi_d (dovra) PHY's smart speed
constexpr uint32_t QUON_PHPM_D0_LPLU = 1u << 1;
constexpr uint32_t QUON_PHPM_D3_LPLU = 1u << 2;

// LED control: one byte per LED.
constexpr uint32_t QUON_LEDCTL_MODE_LED_ON = 0x0E;
constexpr uint32_t QUON_LEDCTL_MODE_LED_OFF = 0x0F;
constexpr uint32_t QUON_LEDCTL_LED0_MODE_MASK = 0x0F;
constexpr uint32_t QUON_LEDCTL_LED0_IVRT = 0x40;
constexpr uint32_t QUON_LEDCTL_LED0_BLINK = 0x80;
constexpr uint32_t QUON_LEDCTL_LED0_BLINK_ON = QUON_LEDCTL_LED0_BLINK | QUON_LEDCTL_MODE_LED_ON;
constexpr uint32_t QUON_LEDCTL_LED0_KEEP_FIBRE = 0x30;  // bits 5:4, kept when the fibre set-up turns LED 0 off
constexpr uint32_t QUON_LEDCTL_LED0_MASK = 0xFF;  // one LED's byte

// PCI Express control: the no-snoop settings.
constexpr uint32_t QUON_GCR_NO_SNOOP_ALL = 0x3F;
// PCI Express control: the completion timeout and its resend, and the
// capability version that gives the timeout a default.
constexpr uint32_t QUON_GCR_CMPL_TIMEOUT_MASK = 0xFu << 12;
constexpr uint32_t QUON_GCR_CMPL_TIMEOUT_10MS = 1u << 12;
constexpr uint32_t QUON_GCR_CMPL_TIMEOUT_RESEND = 1u << 16;
constexpr uint32_t QUON_GCR_CAP_VER2 = 1u << 18;

// Packet buffer allocation: receive kilobytes in bits 15:0, transmit in 31:16.
constexpr uint32_t QUON_PBA_RX_MASK = 0x0000FFFF;
constexpr uint32_t QUON_PBA_TX_SHIFT = 16;

// The indirect 8-bit control registers: data in bits 7:0, the byte's
// address from bit 8, ready in bit 31.
constexpr uint32_t QUON_CTRL_REG8_ADDRESS_SHIFT = 8;
constexpr uint32_t QUON_CTRL_REG8_READY = 1u << 31;

// Software-firmware resource semaphore bits.
constexpr uint16_t QUON_SWFW_EEP_SM = 0x0001;
constexpr uint16_t QUON_SWFW_PHY0_SM = 0x0002;
constexpr uint16_t QUON_SWFW_PHY1_SM = 0x0004;
constexpr uint16_t QUON_SWFW_CSR_SM = 0x0008;
constexpr uint16_t QUON_SWFW_PHY2_SM = 0x0020;
constexpr uint16_t QUON_SWFW_PHY3_SM = 0x0040;

// Management configuration: the per-port configuration-done bits.
constexpr uint32_t QUON_EEMNGCTL_CFG_DONE_PORT_0 = 1u << 18;
constexpr uint32_t QUON_EEMNGCTL_CFG_DONE_PORT_1 = 1u << 19;

// MDI configuration of the server generations.
constexpr uint32_t QUON_MDIC_DEST = 1u << 31;  // in MDIC on yamsi_b, in MDICNFG on the later ones
constexpr uint32_t QUON_MDICNFG_COM_MDIO = 1u << 30;

// Software semaphore.
constexpr uint32_t QUON_SWSM_SMBI = 1u << 0;
constexpr uint32_t QUON_SWSM_SWESMBI = 1u << 1;
constexpr uint32_t QUON_SWSM_PATCH_START = 1u << 2;

// Firmware mode.
constexpr uint32_t QUON_FWSM_BUSY = 1u << 0;  // polled until the firmware's patch load ends
constexpr uint32_t QUON_FWSM_MODE_MASK = 0x0000000Eu;  // the manageability mode
constexpr uint32_t QUON_FWSM_MODE_SHIFT = 1;
constexpr uint32_t QUON_FWSM_FW_VALID = 1u << 15;
constexpr uint32_t QUON_MNG_IAMT_MODE = 3;
constexpr uint32_t QUON_MNG_PT_MODE = 2;
constexpr uint32_t QUON_MNG_FW_RESET_MODE = 4;

// Manageability control and firmware configuration.
constexpr uint32_t QUON_MANC_ASF_EN = 1u << 0;
constexpr uint32_t QUON_MANC_SMBUS_EN = 1u << 1;
constexpr uint32_t QUON_MANC_ARP_EN = 1u << 13;
constexpr uint32_t QUON_MANC_RCV_TCO_EN = 1u << 17;
constexpr uint32_t QUON_MANC_BLK_PHY_RST_ON_IDE = 1u << 18;
constexpr uint32_t QUON_MANC_FLEX_BUSY = 1u << 30;
constexpr uint32_t QUON_FWCFG_PT_OFF = 1u << 29;
// Firmware configuration: manageability enabled on LAN 0, 1, 2 or 3.
constexpr uint32_t QUON_FWCFG_MNG_LAN0 = 1u << 2;
constexpr uint32_t QUON_FWCFG_MNG_LAN1 = 1u << 8;
constexpr uint32_t QUON_FWCFG_MNG_LAN2 = 1u << 12;
constexpr uint32_t QUON_FWCFG_MNG_LAN3 = 1u << 16;

// Host-interface control.
constexpr uint32_t QUON_HOST_EN = 1u << 0;
constexpr uint32_t QUON_HICR_C = 1u << 1;
constexpr uint32_t QUON_HICR_SV = 1u << 2;
constexpr uint32_t QUON_HICR_FW_RESET_ENABLE = 1u << 6;
constexpr uint32_t QUON_HICR_FW_RESET = 1u << 7;
constexpr uint32_t QUON_HICR_MEMORY_BASE_EN = 1u << 9;
constexpr uint32_t QUON_RESET_STATUS_FW_DONE = 1u << 18;

// Sizes of the host-interface window.
constexpr uint32_t QUON_HI_MAX_BLOCK_BYTES = 1792;
constexpr uint32_t QUON_HI_MAX_DATA_OFFSET = 1784;
constexpr uint32_t QUON_HI_FLEX_BYTES = 2048;
constexpr uint32_t QUON_HI_COOKIE = 0x08EF0;
constexpr uint32_t QUON_HI_COOKIE_SIGNATURE = 0x564C455A;  // "ZELV"
constexpr uint8_t QUON_HI_COOKIE_STATUS_FILTERING = 0x01;  // the firmware filters transmitted packets
constexpr uint8_t QUON_HI_CMD_DHCP_INFO = 0x40;
constexpr uint8_t QUON_HI_CMD_HELLO = 0x00;   // sent first, its answer not waited for
constexpr uint8_t QUON_HI_CMD_FOLLOW = 0x2F;  // the command that follows it
constexpr uint32_t QUON_FW_LOAD_MAX_BYTES = 0x10000;
constexpr uint32_t QUON_FW_PAGE_DWORDS = 256;
constexpr uint32_t QUON_FW_PAGE_FIRST = 0x10000;
constexpr uint32_t QUON_FW_PAGE_STRIDE = 1024;

// NVM word map.
constexpr uint16_t QUON_NVM_MAC_ADDR = 0x00;
constexpr uint16_t QUON_NVM_COMPAT = 0x03;
constexpr uint16_t QUON_NVM_ID_LED_SETTINGS = 0x04;
constexpr uint16_t QUON_NVM_VERSION = 0x05;
constexpr uint16_t QUON_NVM_PBA_OFFSET_0 = 0x08;
constexpr uint16_t QUON_NVM_PBA_OFFSET_1 = 0x09;
constexpr uint16_t QUON_NVM_INIT_CONTROL2 = 0x0F;
// How the flash-backed tobri types' image write fills their flash words
// (words 0x11, 0x12 and 0x4A below): the sector-erase word keeps its low
// byte; the flash settings word is a base value with a few bits kept, and
// the wexlo type's own bits.
constexpr uint16_t QUON_NVM_FLASH_OPCODE_KEPT = 0xFF;
constexpr uint16_t QUON_NVM_FLASH_SETUP_BASE = 0x7E00;
constexpr uint16_t QUON_NVM_FLASH_SETUP_KEPT = 0x0013;
constexpr uint16_t QUON_NVM_FLASH_SETUP_WEXLO = 0x0090;  // opcodes loaded from the NVM, flash-backed part
constexpr uint16_t QUON_NVM_ALT_MAC_ADDR_PTR = 0x37;
constexpr uint16_t QUON_NVM_AUX_PTR = 0x3D;
constexpr uint16_t QUON_NVM_CHECKSUM_REG = 0x3F;
constexpr uint16_t QUON_NVM_ID_LOW = 0x42;
constexpr uint16_t QUON_NVM_ID_HIGH = 0x43;
// The manageability words of LANs 0-3: the buffer size code in bits 11:8.
constexpr uint16_t QUON_NVM_MNG_BUFFER_LAN0 = 0x13;
constexpr uint16_t QUON_NVM_MNG_BUFFER_LAN1 = 0x93;
constexpr uint16_t QUON_NVM_MNG_BUFFER_LAN2 = 0xD3;
constexpr uint16_t QUON_NVM_MNG_BUFFER_LAN3 = 0x113;
constexpr uint32_t QUON_NVM_MNG_BUFFER_SHIFT = 8;
constexpr uint16_t QUON_NVM_MNG_BUFFER_MASK = 0xF;
constexpr uint16_t QUON_NVM_SUM = 0xBABA;
constexpr uint16_t QUON_NVM_PBA_PTR_GUARD = 0xFAFA;
constexpr uint16_t QUON_ID_LED_DEFAULT = 0x8911;
constexpr uint16_t QUON_ID_LED_DEFAULT_PELK8 = 0x1981;  // the chipset LAN's
constexpr uint16_t QUON_NVM_COMPAT_ALL_SECTIONS = 1u << 15;  // every LAN section has a checksum
constexpr uint16_t QUON_NVM_COMPAT_NO_AUTONEG_YAMSI = 1u << 14;  // the first two server types: PCS autonegotiation off
constexpr uint16_t QUON_NVM_INIT_CONTROL3 = 0x24;  // of each LAN section
constexpr uint16_t QUON_NVM_INIT_CONTROL3_EXT_MDIO = 1u << 2;
constexpr uint16_t QUON_NVM_INIT_CONTROL3_COM_MDIO = 1u << 3;
constexpr uint16_t QUON_NVM_K1_CONFIG = 0x1B;  // the chipset LAN's K1 word
constexpr uint16_t QUON_NVM_K1_CONFIG_ENABLE = 1u << 0;
// The server generations' NVM: one section of 0x40 words per LAN function,
// at 0 for function 0 and 0x40 x (n + 1) for function n.
constexpr uint16_t QUON_NVM_LAN_SECTION_WORDS = 0x40;
constexpr uint16_t QUON_NVM_LAN_SECTION(uint32_t func) {
  return func == 0 ? 0 : (uint16_t)(QUON_NVM_LAN_SECTION_WORDS * (func + 1));
}
// The pointer to the thermal configuration block; its first word (count,
// format, threshold delta) and the sensor words (threshold, sensor register
// index, location).
constexpr uint16_t QUON_NVM_THERMAL_PTR = 0x3E;
constexpr uint16_t QUON_NVM_THERMAL_COUNT_MASK = 0x0007;
constexpr uint16_t QUON_NVM_THERMAL_FORMAT_MASK = 0x0038;
constexpr uint16_t QUON_NVM_THERMAL_DELTA_SHIFT = 6;
constexpr uint16_t QUON_NVM_THERMAL_DELTA_MASK = 0x1F;
constexpr uint16_t QUON_NVM_THERMAL_INDEX_SHIFT = 8;
constexpr uint16_t QUON_NVM_THERMAL_INDEX_MASK = 0x3;
constexpr uint16_t QUON_NVM_THERMAL_LOCATION_SHIFT = 10;
constexpr uint16_t QUON_NVM_THERMAL_LOCATION_MASK = 0xF;
// More of the NVM word map: the PCI ids the flashless generation answers
// itself, the EEPROM size word, the SerDes words of the tirvo family, and
// an erased or unprogrammed word.
constexpr uint16_t QUON_NVM_SUBSYSTEM_ID = 0x0B;
constexpr uint16_t QUON_NVM_SUBSYSTEM_VENDOR_ID = 0x0C;
constexpr uint16_t QUON_NVM_DEVICE_ID = 0x0D;
constexpr uint16_t QUON_NVM_VENDOR_ID = 0x0E;
constexpr uint16_t QUON_NVM_EEPROM_SIZE = 0x12;
constexpr uint16_t QUON_NVM_EEPROM_SIZE_SHIFT = 10;
constexpr uint16_t QUON_NVM_EEPROM_SIZE_MASK = 0x7;  // after the shift
constexpr uint16_t QUON_NVM_SERDES_AMPLITUDE = 0x06;
constexpr uint16_t QUON_NVM_PHY_MODE = 0x07;
constexpr uint16_t QUON_NVM_PHY_MODE_CHANGE = 0x8000;
constexpr uint16_t QUON_NVM_BLANK_WORD = 0xFFFF;
// Words the tobri generation's flash NVM fixes: word 0x10 bit 4 says the
// checksum fix is in, word 0x23 bit 15 is that fix.
constexpr uint16_t QUON_NVM_FLASH_COMPAT = 0x10;
constexpr uint16_t QUON_NVM_FLASH_COMPAT_CHECKSUM_FIXED = 1u << 4;
constexpr uint16_t QUON_NVM_CHECKSUM_FIX = 0x23;
constexpr uint16_t QUON_NVM_CHECKSUM_FIX_DONE = 1u << 15;
// Bits the tobri and ivtor generations force in the words they write; the
// Parts give values, not roles.
constexpr uint16_t QUON_NVM_WRITE_SET_WORD = 0x19;
constexpr uint16_t QUON_NVM_WRITE_SET = 1u << 12;
constexpr uint16_t QUON_NVM_WRITE_CLEAR_WORD = 0x1B;
constexpr uint16_t QUON_NVM_WRITE_CLEAR_WEXLO = 1u << 6;
constexpr uint16_t QUON_NVM_WRITE_CLEAR_OTHERS = 0xFu << 6;  // bits 9:6
constexpr uint16_t QUON_NVM_FLASH_WRITE_CLEAR = 1u << 5;  // of QUON_NVM_FLASH_CHIP_ERASE, flash NVM only
// Initialisation control 2: the extended pins' directions (bits 7:4, CTRL_EXT
// bits 11:8), the default pause bits, the manageability mode (bits 14:13;
// 2 is pass-through), and the word assumed when it cannot be read.
constexpr uint16_t QUON_NVM_INIT_CONTROL2_SWDPIO_EXT_MASK = 0x00F0;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_SWDPIO_EXT_SHIFT = 4;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_PAUSE_MASK = 0x3000;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_ASM_DIR = 0x2000;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_MNG_MODE_MASK = 3u << 13;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_MNG_MODE_PT = 2u << 13;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_UNREAD = 0x30F0;
// The image version word: major in bits 15:12, minor in 11:4 (in 7:0 for
// a decimal minor when bits 11:8 are clear), build in 3:0.
constexpr uint16_t QUON_NVM_VERSION_MAJOR_SHIFT = 12;
constexpr uint16_t QUON_NVM_VERSION_MINOR_SHIFT = 4;
constexpr uint16_t QUON_NVM_VERSION_MINOR_MASK = 0xFF;  // after the shift
constexpr uint16_t QUON_NVM_VERSION_MINOR_HIGH = 0x0F00;
constexpr uint16_t QUON_NVM_VERSION_MINOR_LOW = 0x00FF;
constexpr uint16_t QUON_NVM_VERSION_BUILD_MASK = 0x000F;
// The NVM id's high word is valid when its bits 15:12 are 8; the auxiliary
// image's version words, from its pointer.
constexpr uint16_t QUON_NVM_ID_HIGH_VALID_MASK = 0xF000;
constexpr uint16_t QUON_NVM_ID_HIGH_VALID = 0x8000;
constexpr uint16_t QUON_NVM_AUX_MAJOR = 0x83;
constexpr uint16_t QUON_NVM_AUX_BUILD = 0x84;
// LED words: one 4-bit code per LED; the generations' own defaults and the
// vorda types' blank value.
constexpr uint16_t QUON_ID_LED_CODE_MASK = 0xF;
constexpr uint16_t QUON_ID_LED_VORDA_BLANK = 0xF746;
constexpr uint16_t QUON_ID_LED_VORDA_DEFAULT = 0x1811;
constexpr uint16_t QUON_ID_LED_SABRO_SERDES = 0x0118;
constexpr uint16_t QUON_ID_LED_SABRO_COPPER = 0x0819;
constexpr uint16_t QUON_ID_LED_YAMSI_SERDES = 0x1118;
// The NVM words of the module's EEPROM, flash and manageability code, and
// their fields; where a generation gives a word another meaning, the name
// says which. A pointer word holding QUON_NVM_BLANK_WORD points nowhere.
constexpr uint16_t QUON_NVM_COMPAT_VALID_PELK8LAN_F = 1u << 0;  // the last chipset LAN's (pym) checksum-valid flag
constexpr uint16_t QUON_NVM_COMPAT_DOTTED_VERSION = 1u << 11;   // word 0x08 holds a dotted version
constexpr uint16_t QUON_NVM_VERSION_MAJOR_DECIMAL_MASK = 0x7;   // bits 14:12 after the shift
// Word 0x0F: the flash size (bits 10:8 from the tobri generation on, bits
// 10:9 before), yamsi_c's whole-flash bit, and the EEPROM size field of
// the flash-backed tobri types (vorda and wexlo).
constexpr uint16_t QUON_NVM_INIT_CONTROL2_FLASH_SIZE_SHIFT = 8;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_FLASH_SIZE_MASK = 0x7;  // after the shift
constexpr uint16_t QUON_NVM_INIT_CONTROL2_FLASH_SIZE_SHIFT_OLD = 9;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_FLASH_SIZE_MASK_OLD = 0x3;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_FULL_FLASH_DOVRA = 1u << 5;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_SHIFT_TOBRI = 8;
constexpr uint16_t QUON_NVM_INIT_CONTROL2_EEPROM_SIZE_MASK_TOBRI = 0xF;  // after the shift
// Word 0x10: vorda's ASF1 place (bit 0 set: the area at word 0x80), the
// sabro generation's firmware module pointer.
constexpr uint16_t QUON_NVM_FLASH_COMPAT_ASF1_HIGH_VORDA = 1u << 0;
constexpr uint16_t QUON_NVM_FIRMWARE_PTR_SABRO = 0x10;
// Word 0x11: wexlo's sector-erase opcode (erase opcodes sit in their
// word's high byte), the sabro generation's flash size in bits 2:0, and
// yamsi_c's pointer to each LAN section's protected block.
constexpr uint16_t QUON_NVM_SECTOR_ERASE_OPCODE_WEXLO = 0x11;
constexpr uint16_t QUON_NVM_OPCODE_SHIFT = 8;
constexpr uint16_t QUON_NVM_FLASH_SIZE_SABRO = 0x11;
constexpr uint16_t QUON_NVM_FLASH_SIZE_SABRO_MASK = 0x7;
constexpr uint16_t QUON_NVM_SECTION_BLOCK_PTR_DOVRA = 0x11;
// Word 0x12: the EEPROM size (the later generations' bits 13:10 = log2
// words - 6; the microwire generations' bits 12:10 = log2 words - 7 with
// bit 9 marking a 16-bit address part), valid when bits 15:14 read 01 and
// the HEPSize bits 3:0 are not 0 (the ivtor and server generations also
// need bit 4); wexlo's flash settings; the sabro generation's bank
// signature in the high byte.
constexpr uint16_t QUON_NVM_EEPROM_SIZE_MASK_LATER = 0xF;  // after the shift
constexpr uint16_t QUON_NVM_EEPROM_SIZE_ADDR16_MICROWIRE = 1u << 9;
constexpr uint16_t QUON_NVM_EEPROM_SIZE_SIGNATURE_MASK = 3u << 14;
constexpr uint16_t QUON_NVM_EEPROM_SIZE_SIGNATURE = 1u << 14;
constexpr uint16_t QUON_NVM_EEPROM_SIZE_HEPSIZE_MASK = 0xF;
constexpr uint16_t QUON_NVM_EEPROM_SIZE_FIELD_VALID = 1u << 4;
constexpr uint16_t QUON_NVM_FLASH_SECTOR_SIZE_WEXLO_MASK = 3u << 2;  // 00: 256 bytes, 01: 4 KB
constexpr uint16_t QUON_NVM_FLASH_SECTOR_4K_WEXLO = 1u << 2;
constexpr uint16_t QUON_NVM_FLOP_FROM_NVM_WEXLO = 1u << 7;  // the controller loads FLOP from the NVM
// Words 0x13 and 0x54: the manageability control word (tobri_a and ivtor,
// then the yamsi types); mode 2 in bits 10:8 protects the larger block set.
constexpr uint16_t QUON_NVM_MNG_CONTROL = 0x13;
constexpr uint16_t QUON_NVM_MNG_CONTROL_YAMSI = 0x54;
constexpr uint16_t QUON_NVM_MNG_MODE_SHIFT = 8;
constexpr uint16_t QUON_NVM_MNG_MODE_MASK = 0x7;  // after the shift
constexpr uint16_t QUON_NVM_MNG_MODE_LARGE = 2;
constexpr uint16_t QUON_NVM_HW_NVM_ID_WEXLO = 0x15;
constexpr uint16_t QUON_NVM_HW_NVM_ID_WEXLO_ENABLE = 1u << 7;
constexpr uint16_t QUON_NVM_VALIDITY_PELK8 = 0x19;  // the chipset LANs' validity word
constexpr uint16_t QUON_NVM_VALIDITY_PELK8_VALID = 1u << 6;  // the checksum is valid
constexpr uint16_t QUON_NVM_FUNCTION_CONTROL = 0x21;
constexpr uint16_t QUON_NVM_FUNCTION_CONTROL_SWAP = 1u << 12;  // LAN functions 0 and 1 swap their numbers
// Word 0x28 of the yamsi_d generation and later: the whole-flash bit and the flash size.
constexpr uint16_t QUON_NVM_FLASH_SIZE_XERNO = 0x28;
constexpr uint16_t QUON_NVM_FLASH_SIZE_XERNO_FULL = 1u << 0;
constexpr uint16_t QUON_NVM_FLASH_SIZE_XERNO_SHIFT = 1;
constexpr uint16_t QUON_NVM_FLASH_SIZE_XERNO_MASK = 0x7;  // after the shift
// The sabro generation's flash module words: the PXE block and the free
// provisioning area pointers and the area's size in 4 KB sectors; a
// pointer with bit 15 set counts 4 KB sectors.
constexpr uint16_t QUON_NVM_PXE_PTR_SABRO = 0x2F;
constexpr uint16_t QUON_NVM_FREE_AREA_PTR_SABRO = 0x40;
constexpr uint16_t QUON_NVM_FREE_AREA_SIZE_SABRO = 0x41;
constexpr uint16_t QUON_NVM_MODULE_PTR_IN_SECTORS = 1u << 15;
constexpr uint16_t QUON_NVM_MODULE_PTR_MASK = 0x7FFF;
constexpr uint16_t QUON_NVM_MODULE_SECTOR_SHIFT = 12;
// The manageability areas: the ASF1 area (its CRC word 0xB7 words past its
// start, the area at word 0x40, vorda's second place at 0x80, or where a
// pointer word says), the ASF2 area's pointer word (also where the locked
// size word's firmware patch is announced), and the per-generation
// pointers to the manageability blocks.
constexpr uint16_t QUON_NVM_ASF1_AREA = 0x40;
constexpr uint16_t QUON_NVM_ASF1_AREA_VORDA_HIGH = 0x80;
constexpr uint16_t QUON_NVM_ASF1_CRC_OFFSET = 0xB7;
constexpr uint16_t QUON_NVM_ASF1_PTR_IVTOR = 0x44;
constexpr uint16_t QUON_NVM_ASF1_PTR_YAMSI = 0x56;       // also LAN 0's manageability block
constexpr uint16_t QUON_NVM_MNG_PTR_LAN1_YAMSI = 0x59;
constexpr uint16_t QUON_NVM_MNG_ALT_MAC_OFFSET = 9;       // yamsi_b: the alternate address in that block
constexpr uint16_t QUON_NVM_MNG_PTR_XERNO = 0x51;  // its block's second word points to the version block
constexpr uint16_t QUON_NVM_ASF2_PTR = 0xF8;
constexpr uint16_t QUON_NVM_FW_PATCH_TOBRI_A = 0x200;    // where the locked size word's patch goes
// Alternate MAC addresses by generation (the LAN sections, each starting
// with its function's address, are QUON_NVM_LAN_SECTION).
constexpr uint16_t QUON_NVM_ALT_MAC_ADDR_TOBRI = 0x42;       // tobri_a and ivtor, LAN 0
constexpr uint16_t QUON_NVM_ALT_MAC_ADDR_LAN1_TOBRI = 0x52;  // tobri_a and ivtor, LAN 1
constexpr uint16_t QUON_NVM_ALT_MAC_ADDR_VORDA = 0x80;
constexpr uint16_t QUON_NVM_ALT_MAC_ADDR_BEMLA = 0x9B;
// Word 0x4A of the flash-backed tobri types: the chip-erase opcode in the
// high byte, the part flag in bit 5 (QUON_NVM_FLASH_WRITE_CLEAR).
constexpr uint16_t QUON_NVM_FLASH_CHIP_ERASE = 0x4A;
constexpr uint16_t QUON_NVM_CHIP_ERASE_PART_FLAG_SHIFT_WEXLO = 5;
// MDI control register.
constexpr uint32_t QUON_MDIC = 0x00020;
constexpr uint32_t QUON_MDIC_DATA_MASK = 0x0000FFFFu;
constexpr uint32_t QUON_MDIC_REG_SHIFT = 16;
constexpr uint32_t QUON_MDIC_REG_MASK = 0x001F0000u;
constexpr uint32_t QUON_MDIC_PHY_SHIFT = 21;
constexpr uint32_t QUON_MDIC_PHY_MASK = 0x1Fu << QUON_MDIC_PHY_SHIFT;
constexpr uint32_t QUON_MDIC_OP_WRITE = 0x04000000u;
constexpr uint32_t QUON_MDIC_OP_READ = 0x08000000u;
constexpr uint32_t QUON_MDIC_READY = 0x10000000u;
constexpr uint32_t QUON_MDIC_ERROR = 0x40000000u;

// I2C command register (QUON_I2CCMD).
constexpr uint32_t QUON_I2CCMD_REG_SHIFT = 16;
constexpr uint32_t QUON_I2CCMD_PHY_SHIFT = 24;
constexpr uint32_t QUON_I2CCMD_OP_READ = 0x08000000u;
constexpr uint32_t QUON_I2CCMD_READY = 0x20000000u;
constexpr uint32_t QUON_I2CCMD_ERROR = 0x80000000u;
constexpr uint32_t QUON_I2CCMD_SFP_DATA_ADDR_MAX = 0x1FF;
constexpr uint32_t QUON_I2CCMD_DATA_HIGH = 0xFF00;  // kept when a byte is written
// The server generations' meaning of 0x0102C: the I2C bus driven bit by
// bit (the output enables are active low).
constexpr uint32_t QUON_I2C_BB = 0x0102C;
constexpr uint32_t QUON_I2C_BB_EN = 1u << 8;
constexpr uint32_t QUON_I2C_CLK_OUT = 1u << 9;
constexpr uint32_t QUON_I2C_DATA_OUT = 1u << 10;
constexpr uint32_t QUON_I2C_DATA_OE_N = 1u << 11;
constexpr uint32_t QUON_I2C_DATA_IN = 1u << 12;
constexpr uint32_t QUON_I2C_CLK_OE_N = 1u << 13;
constexpr uint32_t QUON_I2C_CLK_IN = 1u << 14;

// MAC-to-PHY interconnect register access.
constexpr uint32_t QUON_ILVR_CTRL = 0x00034;
constexpr uint32_t QUON_ILVR_ADDR_SHIFT = 16;
constexpr uint32_t QUON_ILVR_ADDR_MASK = 0x001F0000u;
constexpr uint32_t QUON_ILVR_READ_ENABLE = 0x00200000u;
constexpr uint32_t QUON_ILVR_CTRL_SERDES_YAMSI_C = 1u << 2;  // from the yamsi_c generation: 0x00034 bit 2, set in SerDes link mode

// Registers behind the interconnect control register (the chipset LAN
// generations' numbering).
constexpr uint32_t QUON_ILVR_CTRL_OFFSET = 1;
constexpr uint16_t QUON_ILVR_CTRL_OFFSET_DIAG = 1u << 0;
constexpr uint32_t QUON_ILVR_INB_DIAG = 3;
constexpr uint16_t QUON_ILVR_INB_DIAG_NELPBK = 1u << 12;  // near-end (MAC) loopback
constexpr uint16_t QUON_ILVR_INB_DIAG_FELPBK = 1u << 13;  // far-end (PHY) loopback
constexpr uint16_t QUON_ILVR_INB_DIAG_LPBK_MASK = QUON_ILVR_INB_DIAG_NELPBK | QUON_ILVR_INB_DIAG_FELPBK;
constexpr uint32_t QUON_ILVR_TIMEOUTS = 4;
constexpr uint16_t QUON_ILVR_TIMEOUTS_DEFAULT = 0xFFFF;
constexpr uint32_t QUON_ILVR_K1_CONFIG = 7;
constexpr uint16_t QUON_ILVR_K1_ENABLE = 1u << 1;
constexpr uint32_t QUON_ILVR_INB_PARAM = 9;
constexpr uint16_t QUON_ILVR_INB_PARAM_DEFAULT = 0x3F;
constexpr uint32_t QUON_ILVR_HD_CTRL = 16;
constexpr uint16_t QUON_ILVR_HD_CTRL_JUMBO_MASK = 0xFu << 8;
constexpr uint16_t QUON_ILVR_HD_CTRL_JUMBO = 0xBu << 8;
// The chipset LAN's loopback settings of the interconnect: the MAC
// loopback's configuration (register 2, whose bit 1 the PHY loopback
// clears) and the speed the interconnect runs at (register 0x1F; the
// FPGA parts first write a value of their own, then the 10 Mb/s one).
constexpr uint32_t QUON_ILVR_PELK8_LOOPBACK_CFG = 2;
constexpr uint16_t QUON_ILVR_PELK8_LOOPBACK_CFG_MAC = 0x05CC;
constexpr uint16_t QUON_ILVR_PELK8_LOOPBACK_CFG_PHY_CLEAR = 1u << 1;
constexpr uint32_t QUON_ILVR_PELK8_SPEED = 0x1F;
constexpr uint16_t QUON_ILVR_PELK8_SPEED_10 = 0x2190;
constexpr uint16_t QUON_ILVR_PELK8_SPEED_100 = 0x2390;
constexpr uint16_t QUON_ILVR_PELK8_SPEED_1000 = 0x2590;
constexpr uint16_t QUON_ILVR_PELK8_SPEED_FPGA_FIRST = 0x2110;


// The chipset LAN generations' own registers and fields.
constexpr uint32_t QUON_LANPHYPC_CTRL = 0x0003C;  // the register whose bits 27:26 steer the PHY power control
constexpr uint32_t QUON_SMBUS_CTRL = 0x0000C;
constexpr uint32_t QUON_FEXTNVM = 0x00028;
constexpr uint32_t QUON_EXTCNF_SIZE = 0x00F08;
constexpr uint32_t QUON_PHY_CTRL = 0x00F10;
constexpr uint32_t QUON_LTRV = 0x000F8;
constexpr uint32_t QUON_SVCR = 0x000F0;
constexpr uint32_t QUON_SVT = 0x000F4;
constexpr uint32_t QUON_SHRA_BASE = 0x05430;

constexpr uint32_t QUON_CTRL_LANPHYPC_OVERRIDE = 1u << 16;
constexpr uint32_t QUON_CTRL_LANPHYPC_VALUE = 1u << 17;
constexpr uint32_t QUON_LANPHYPC_TIMEOUT_SET = 1u << 27;
constexpr uint32_t QUON_LANPHYPC_TIMEOUT_CLEAR = 1u << 26;
constexpr uint32_t QUON_CTRL_EXT_LPCD = 1u << 2;
constexpr uint32_t QUON_CTRL_EXT_FORCE_SMBUS = 1u << 11;
constexpr uint32_t QUON_STATUS_LAN_INIT_DONE = 1u << 9;
constexpr uint32_t QUON_EXTCNF_CTRL_LCD_WRITE_ENABLE = 1u << 0;
constexpr uint32_t QUON_EXTCNF_CTRL_OEM_WRITE_ENABLE = 1u << 3;
constexpr uint32_t QUON_EXTCNF_CTRL_GATE_PHY_CFG = 1u << 7;
constexpr uint32_t QUON_EXTCNF_CTRL_POINTER_SHIFT = 16;
constexpr uint32_t QUON_EXTCNF_CTRL_POINTER_MASK = 0x0FFFu << QUON_EXTCNF_CTRL_POINTER_SHIFT;
constexpr uint32_t QUON_EXTCNF_SIZE_SHIFT = 16;
constexpr uint32_t QUON_EXTCNF_SIZE_MASK = 0xFFu << QUON_EXTCNF_SIZE_SHIFT;
constexpr uint32_t QUON_FEXTNVM_SW_CONFIG = 1u << 0;
constexpr uint32_t QUON_FEXTNVM_SW_CONFIG_NEWER = 1u << 27;
constexpr uint32_t QUON_FWSM_RSPCIPHY = 1u << 6;
constexpr uint32_t QUON_FWSM_WLOCK_SHIFT = 7;
constexpr uint32_t QUON_FWSM_WLOCK_MASK = 0x7u << QUON_FWSM_WLOCK_SHIFT;
constexpr uint32_t QUON_FWSM_MNG_NEWER = 1u << 2;
constexpr uint32_t QUON_PHY_CTRL_D0A_LPLU = 1u << 1;
constexpr uint32_t QUON_PHY_CTRL_NOND0A_LPLU = 1u << 2;
constexpr uint32_t QUON_PHY_CTRL_NOND0A_GBE_DISABLE = 1u << 3;
constexpr uint32_t QUON_PHY_CTRL_GBE_DISABLE = 1u << 6;
// Latency tolerance report: request, snoop and no-snoop requirements, each
// latency a 10-bit value with a 3-bit scale (no-snoop in bits 31:16).
constexpr uint32_t QUON_LTRV_SEND = 1u << 30;
constexpr uint32_t QUON_LTRV_SNOOP_REQ = 1u << 15;
constexpr uint32_t QUON_LTRV_NOSNOOP_REQ = 1u << 31;
constexpr uint32_t QUON_LTRV_VALUE_MASK = 0x3FF;
constexpr uint32_t QUON_LTRV_SCALE_SHIFT = 10;
constexpr uint32_t QUON_LTRV_SCALE_MASK = 0x7;
constexpr uint32_t QUON_LTRV_NOSNOOP_SHIFT = 16;
// The SVT high-water mark, and the SVCR power-off enables and OBFF timer.
constexpr uint32_t QUON_SVT_HIGH_WATER_MASK = 0x1F;
constexpr uint32_t QUON_SVCR_OFF_EN = 1u << 0;
constexpr uint32_t QUON_SVCR_OFF_MEM_EN = 1u << 12;
constexpr uint32_t QUON_SVCR_OFF_TIMER_SHIFT = 16;
constexpr uint32_t QUON_SVCR_OFF_TIMER_MASK = 0xFFFFu << QUON_SVCR_OFF_TIMER_SHIFT;
// The chipset LAN's reset and initialisation values: the first
// generation's packet buffer split (KB), the first receive-address CRC, the KABGTXD,
// TARC, RFCTL and TXDCTL fix-ups, and FEXTNVM4's beacon duration.
constexpr uint32_t QUON_PBA_PELK8_A = 8;
constexpr uint32_t QUON_PBS_PELK8_A = 16;
constexpr uint32_t QUON_RA_CRC_PELK8_RESET_VALUE = 0x65656565u;  // written to the first entry at reset
constexpr uint32_t QUON_KABGTXD_PELK8_SET = (1u << 16) | (1u << 18);
constexpr uint32_t QUON_TARC0_INIT_SET_PELK8 = 0x0D800000u;    // bits 27, 26, 24, 23
constexpr uint32_t QUON_TARC0_INIT_SET_PELK8_A = 0x30000000u;  // bits 29, 28
constexpr uint32_t QUON_TARC1_INIT_SET_PELK8 = 0x45000000u;    // bits 30, 26, 24
constexpr uint32_t QUON_RFCTL_INIT_SET_7_6 = 3u << 6;
constexpr uint32_t QUON_TXDCTL_PTHRESH_PELK8 = 0x1F;
constexpr uint32_t QUON_FEXTNVM4_BEACON_MASK = 0x7;
constexpr uint32_t QUON_FEXTNVM4_BEACON_8 = 0x7;
constexpr uint32_t QUON_FEXTNVM4_BEACON_16 = 0x3;

// The PF/VF mailbox registers of both sides.
constexpr uint32_t QUON_VMAILBOX = 0x00C40;          // VF mailbox control
constexpr uint32_t QUON_VMBMEM = 0x00800;            // VF mailbox memory
constexpr uint32_t QUON_PMAILBOX = 0x00C00;          // PF mailbox control, + 4 x VF
constexpr uint32_t QUON_PMBMEM = 0x00800;            // PF view, + 0x40 x VF
constexpr uint32_t QUON_MBVFICR = 0x00C80;           // VF requests and acknowledgements
constexpr uint32_t QUON_VFLRE = 0x00C88;             // VF reset indications
constexpr uint32_t QUON_VMAILBOX_REQ = 0x01;
constexpr uint32_t QUON_VMAILBOX_ACK = 0x02;
constexpr uint32_t QUON_VMAILBOX_VFU = 0x04;
constexpr uint32_t QUON_VMAILBOX_PFSTS = 0x10;
constexpr uint32_t QUON_VMAILBOX_PFACK = 0x20;
constexpr uint32_t QUON_VMAILBOX_RSTI = 0x40;
constexpr uint32_t QUON_VMAILBOX_RSTD = 0x80;
constexpr uint32_t QUON_VMAILBOX_R2C_BITS = 0xB0;  // cleared by the read
constexpr uint32_t QUON_PMAILBOX_STS = 0x01;
constexpr uint32_t QUON_PMAILBOX_ACK = 0x02;
constexpr uint32_t QUON_PMAILBOX_PFU = 0x08;
constexpr uint32_t QUON_PMBMEM_STRIDE = 0x40;  // between the VFs' mailbox memories
constexpr uint32_t QUON_MBVFICR_VFREQ = 1u << 0;   // VF 0's request; VF n's is n bits up
constexpr uint32_t QUON_MBVFICR_VFACK = 1u << 16;  // VF 0's acknowledgement

// The chipset LAN's flash-controller register block (offsets in the flash window).
constexpr uint32_t QUON_GFPREG = 0x00;
constexpr uint32_t QUON_HSFSTS = 0x04;
constexpr uint32_t QUON_HSFCTL = 0x06;
constexpr uint32_t QUON_FADDR = 0x08;
constexpr uint32_t QUON_FDATA0 = 0x10;
constexpr uint16_t QUON_HSFSTS_DONE = 1u << 0;
constexpr uint16_t QUON_HSFSTS_FCERR = 1u << 1;
constexpr uint16_t QUON_HSFSTS_AEL = 1u << 2;
constexpr uint16_t QUON_HSFSTS_SECTOR_SHIFT = 3;
constexpr uint16_t QUON_HSFSTS_SECTOR_MASK = 0x3u << QUON_HSFSTS_SECTOR_SHIFT;
constexpr uint16_t QUON_HSFSTS_IN_PROGRESS = 1u << 5;
constexpr uint16_t QUON_HSFSTS_DESCRIPTOR_VALID = 1u << 14;
constexpr uint16_t QUON_HSFCTL_GO = 1u << 0;
constexpr uint16_t QUON_HSFCTL_CYCLE_SHIFT = 1;
constexpr uint16_t QUON_HSFCTL_CYCLE_MASK = 0x3u << QUON_HSFCTL_CYCLE_SHIFT;
constexpr uint16_t QUON_HSFCTL_COUNT_SHIFT = 8;
constexpr uint16_t QUON_HSFCTL_COUNT_MASK = 0x3u << QUON_HSFCTL_COUNT_SHIFT;
constexpr uint16_t QUON_CYCLE_READ = 0;
constexpr uint16_t QUON_CYCLE_WRITE = 2;
constexpr uint16_t QUON_CYCLE_ERASE = 3;

// Queue registers: offsets inside a queue's register block.
constexpr uint32_t QUON_QUEUE_BASE_LOW = 0x00;
constexpr uint32_t QUON_QUEUE_BASE_HIGH = 0x04;
constexpr uint32_t QUON_QUEUE_LENGTH = 0x08;
constexpr uint32_t QUON_QUEUE_SRRCTL = 0x0C;
constexpr uint32_t QUON_QUEUE_HEAD = 0x10;
constexpr uint32_t QUON_QUEUE_TAIL = 0x18;
constexpr uint32_t QUON_QUEUE_CONTROL = 0x28;
constexpr uint32_t QUON_QUEUE_WB_LOW = 0x38;
constexpr uint32_t QUON_QUEUE_WB_HIGH = 0x3C;
constexpr uint32_t QUON_QUEUE_WB_ENABLE = 1u << 0;  // in the write-back address's low word
// The queues' register blocks: queues 0-3 in the first layout's blocks,
// the others in the later layout's, 0x40 apart.
constexpr uint32_t QUON_TX_QUEUE_BLOCK = 0x03800;
constexpr uint32_t QUON_RX_QUEUE_BLOCK = 0x02800;
constexpr uint32_t QUON_TX_QUEUE_BLOCK_LATER = 0x0E000;
constexpr uint32_t QUON_RX_QUEUE_BLOCK_LATER = 0x0C000;
constexpr uint32_t QUON_QUEUE_STRIDE_LATER = 0x40;
constexpr uint32_t QUON_QUEUES_FIRST_LAYOUT = 4;
constexpr uint32_t QUON_TX_QUEUE(uint32_t q) {
  return q < QUON_QUEUES_FIRST_LAYOUT ? QUON_TX_QUEUE_BLOCK + QUON_QUEUE_STRIDE * q
                                      : QUON_TX_QUEUE_BLOCK_LATER + QUON_QUEUE_STRIDE_LATER * q;
}
constexpr uint32_t QUON_RX_QUEUE(uint32_t q) {
  return q < QUON_QUEUES_FIRST_LAYOUT ? QUON_RX_QUEUE_BLOCK + QUON_QUEUE_STRIDE * q
                                      : QUON_RX_QUEUE_BLOCK_LATER + QUON_QUEUE_STRIDE_LATER * q;
}
// The receive block's register between head and tail; device 0xF0E0 has
// bit 12 of queue 0's cleared when the receive unit is switched.
constexpr uint32_t QUON_QUEUE_RX_MISC = 0x14;
constexpr uint32_t QUON_QUEUE_RX_MISC_F0E0_CLEAR = 1u << 12;

// Split receive control: buffer sizes, descriptor type, drop enable.
constexpr uint32_t QUON_SRRCTL_BSIZEPKT_MASK = 0x7F;
constexpr uint32_t QUON_SRRCTL_BSIZEHDR_MASK = 0x3Fu << 8;
constexpr uint32_t QUON_SRRCTL_DESCTYPE_SHIFT = 25;
constexpr uint32_t QUON_SRRCTL_DESCTYPE_MASK = 3u << 25;
constexpr uint32_t QUON_SRRCTL_DROP_EN = 1u << 31;

// Transmit descriptors (four little-endian words D0-D3). D2: length in bits
// 15:0, the kind (descriptor type in bits 23:20 with the extended bit) and
// the command bits; D3: the done bit, the checksum insertion bits and, on
// the server generations, the payload length from bit 14.
constexpr uint32_t QUON_TXD_LENGTH_MASK = 0xFFFF;
constexpr uint32_t QUON_TXD_DTYP_MASK = 0xFu << 20;
constexpr uint32_t QUON_TXD_DTYP_EXT_DATA = 1u << 20;
constexpr uint32_t QUON_TXD_DTYP_ADV_CONTEXT = 2u << 20;
constexpr uint32_t QUON_TXD_DTYP_ADV_DATA = 3u << 20;
constexpr uint32_t QUON_TXD_CMD_EOP = 1u << 24;
constexpr uint32_t QUON_TXD_CMD_IFCS = 1u << 25;
constexpr uint32_t QUON_TXD_CMD_TSE = 1u << 26;
constexpr uint32_t QUON_TXD_CMD_RS = 1u << 27;
constexpr uint32_t QUON_TXD_CMD_DEXT = 1u << 29;
constexpr uint32_t QUON_TXD_CMD_VLE = 1u << 30;
constexpr uint32_t QUON_TXD_CMD_TSE_ADV = 1u << 31;
constexpr uint32_t QUON_TXD_KIND_MASK = QUON_TXD_CMD_DEXT | QUON_TXD_DTYP_MASK;
constexpr uint32_t QUON_TXD_EXT_CONTEXT = QUON_TXD_CMD_DEXT;
constexpr uint32_t QUON_TXD_EXT_DATA = QUON_TXD_CMD_DEXT | QUON_TXD_DTYP_EXT_DATA;
constexpr uint32_t QUON_TXD_ADV_CONTEXT = QUON_TXD_CMD_DEXT | QUON_TXD_DTYP_ADV_CONTEXT;
constexpr uint32_t QUON_TXD_ADV_DATA = QUON_TXD_CMD_DEXT | QUON_TXD_DTYP_ADV_DATA;
constexpr uint32_t QUON_TXD_LEGACY_CSO_MASK = 0xFF;   // D3 bits the legacy and older kinds clear
constexpr uint32_t QUON_TXD_STATUS_MASK = 0xF;        // D3 bits the later kinds clear
constexpr uint32_t QUON_TXD_STAT_DD = 1u << 0;
constexpr uint32_t QUON_TXD_TS_CLIENT = 1u << 4;      // D3: time stamp, tobri_c and pelk8lan_c
constexpr uint32_t QUON_TXD_BCN_YAMSI_B = 1u << 7;    // D3: congestion notification, yamsi_b
constexpr uint32_t QUON_TXD_POPTS_IXSM = 1u << 8;
constexpr uint32_t QUON_TXD_POPTS_TXSM = 1u << 9;
constexpr uint32_t QUON_TXD_POPTS_IPSEC = 1u << 10;  // advanced data: the IPsec engine handles the packet
constexpr uint32_t QUON_TXD_PAYLEN_SHIFT = 14;
constexpr uint32_t QUON_TXD_PAYLEN_KEEP = (1u << QUON_TXD_PAYLEN_SHIFT) - 1;
constexpr uint32_t QUON_TXD_VANTREL_YAMSI_B = 1u << 18;  // D2: link security, yamsi_b
constexpr uint32_t QUON_TXD_TS_SERVER = 1u << 19;        // D2: time stamp, yamsi_b and later
constexpr uint32_t QUON_TXD_VANTREL_PELK8 = 1u << 28;    // D2: link security, the chipset LANs
// Extended (older) context descriptor: D0 IP checksum start, offset and
// end; D1 L4 checksum start and offset; D2 the TCP and IPv4 bits and the
// segmentation flag; D3 header length and segment size.
constexpr uint32_t QUON_TXC_IPCSO_SHIFT = 8;
constexpr uint32_t QUON_TXC_IPCSE_SHIFT = 16;
constexpr uint32_t QUON_TXC_TUCSO_SHIFT = 8;
constexpr uint32_t QUON_TXC_TUCMD_TCP = 1u << 24;
constexpr uint32_t QUON_TXC_TUCMD_IP = 1u << 25;
constexpr uint32_t QUON_TXC_TUCMD_SEGMENT_FLAG = 1u << 30;
constexpr uint32_t QUON_TXC_HDRLEN_SHIFT = 8;
constexpr uint32_t QUON_TXC_MSS_SHIFT = 16;
// Advanced context descriptor D2: the segmentation flag, IPv4, TCP, SCTP,
// the IPsec authentication and encryption bits.
constexpr uint32_t QUON_TXC_ADV_SEGMENT_FLAG = 1u << 9;
constexpr uint32_t QUON_TXC_ADV_IPV4 = 1u << 10;
constexpr uint32_t QUON_TXC_ADV_L4T_TCP = 1u << 11;
constexpr uint32_t QUON_TXC_ADV_L4T_SCTP = 1u << 12;
constexpr uint32_t QUON_TXC_ADV_IPSEC_AUTH = 1u << 13;
constexpr uint32_t QUON_TXC_ADV_IPSEC_ENCRYPT = 1u << 14;
// Receive descriptors: the legacy write-back's status and error bytes in D3
// (the VLAN tag above them); the typed write-back's status in D2 with the
// errors from bit 24, the length in D3, the packet information in D0.
constexpr uint32_t QUON_RXD_LENGTH_MASK = 0xFFFF;
constexpr uint32_t QUON_RXD_STATUS_MASK = 0xFF;
constexpr uint32_t QUON_RXD_ERRORS_SHIFT = 8;
constexpr uint32_t QUON_RXD_VLAN_SHIFT = 16;
constexpr uint32_t QUON_RXD_VLAN_MASK = 0xFFFFu << QUON_RXD_VLAN_SHIFT;
constexpr uint32_t QUON_RXD_STAT_DD = 1u << 0;
constexpr uint32_t QUON_RXD_STAT_EOP = 1u << 1;
constexpr uint32_t QUON_RXD_STAT_VP = 1u << 3;
constexpr uint32_t QUON_RXD_ERR_LOW = 0x07;   // legacy errors 2:0
constexpr uint32_t QUON_RXD_ERR_HIGH = 0xF0;  // legacy errors 7:4
constexpr uint32_t QUON_RXD_EXT_ERRORS_SHIFT = 24;
constexpr uint32_t QUON_RXD_EXT_ERR_HIGH_SHIFT = 28;
constexpr uint32_t QUON_RXD_EXT_ERR_HIGH_MASK = 0x0F;
constexpr uint32_t QUON_RXD_EXT_CHECKED_YAMSI_B = 1u << 17;  // D2: checksum and type decoded
constexpr uint32_t QUON_RXD_EXT_KIND_A = 1u << 27;            // D2, with bit 28 the decoded kind
constexpr uint32_t QUON_RXD_EXT_KIND_B = 1u << 28;
constexpr uint32_t QUON_RXD_INFO_CSUM_YAMSI_B = 3u << 12;     // D0: the checksums the device ran
constexpr uint32_t QUON_RXD_INFO_VALID_YAMSI_B = 1u << 15;
constexpr uint32_t QUON_RXD_INFO_VALUE_YAMSI_B_SHIFT = 4;
constexpr uint32_t QUON_RXD_INFO_VALUE_YAMSI_B_MASK = 7;
constexpr uint32_t QUON_RXD_INFO_VALID_PELK8 = 1u << 24;
constexpr uint32_t QUON_RXD_INFO_VALUE_PELK8_MASK = 3u << 29;
constexpr uint32_t QUON_RXD_INFO_VALUE_PELK8_LOW = 1u << 29;
constexpr uint32_t QUON_RXD_INFO_VALUE_LATER_MASK = 0xF;      // D0 bits 3:0, yamsi_c and later

// The oldest register map's transmit head and tail.
constexpr uint32_t QUON_TDH_OLDEST = 0x430;
constexpr uint32_t QUON_TDT_OLDEST = 0x438;
constexpr uint32_t QUON_RAL_OLDEST = 0x040;  // the oldest map's receive addresses

// Packet buffer sizes, first receive queue tail, wake-up control and status.
constexpr uint32_t QUON_RXPBS = 0x2404;
constexpr uint32_t QUON_TXPBS = 0x3404;
constexpr uint32_t QUON_WUC = 0x5800;
constexpr uint32_t QUON_WUFC = 0x5808;
constexpr uint32_t QUON_WUS = 0x5810;
// Packet buffer splits in KB, one half in bits 5:0, the other in bits 21:16.
constexpr uint32_t QUON_PBS_SECOND_HALF_SHIFT = 16;
constexpr uint32_t QUON_TXPBS_2X20K = 20u | 20u << QUON_PBS_SECOND_HALF_SHIFT;
constexpr uint32_t QUON_RXPBS_2X32K = 32u | 32u << QUON_PBS_SECOND_HALF_SHIFT;
// VLAN filter words: every VLAN, and the test's last word (the odd VLANs).
constexpr uint32_t QUON_VFTA_ALL = 0xFFFFFFFFu;
constexpr uint32_t QUON_VFTA_ODD = 0xAAAAAAAAu;
constexpr uint32_t QUON_WUS_ALL = 0xFFFFFFFFu;  // every status bit, each written 1 to clear

// Multiple receive queues, VT control, RSS and the tuple filters.
constexpr uint32_t QUON_MRQC = 0x5818;
constexpr uint32_t QUON_VT_CTL = 0x581C;
constexpr uint32_t QUON_VT_CTL_FILTER = 1u << 30;
// Pool control of the zelko (0x03500) and xerno (0x05ACC) generations: bits
// 15:0 a pool's two bits (pool and pool + 7), bit 31 the switch flag.
constexpr uint32_t QUON_POOL_CTRL_ZELKO = 0x03500;
constexpr uint32_t QUON_POOL_CTRL_XERNO = 0x05ACC;
constexpr uint32_t QUON_POOL_CTRL_POOLS = 0xFFFF;
constexpr uint32_t QUON_POOL_CTRL_SECOND_SHIFT = 7;
constexpr uint32_t QUON_POOL_CTRL_SWITCH = 1u << 31;
constexpr uint32_t QUON_RETA = 0x5C00;
constexpr uint32_t QUON_RSSRK = 0x5C80;
constexpr uint32_t QUON_FTQF0 = 0x59E0;
constexpr uint32_t QUON_IMIR0 = 0x5A80;
constexpr uint32_t QUON_IMIREXT0 = 0x5AA0;
constexpr uint32_t QUON_MRQC_ENABLE = 1u << 0;
constexpr uint32_t QUON_MRQC_RSS = 0x00330002u;  // RSS with its hash fields
constexpr uint32_t QUON_RETA_ENTRY_MASK = 0xF;   // of each byte
// Tuple filter words: the control word's protocol byte, bit 8, priority and
// bit 28; the port word (port bytes swapped), bit 17, bit 29 and the bits
// kept when it is programmed or cleared; the extension word's fields.
constexpr uint32_t QUON_FTQF_SELECT = 1u << 8;
constexpr uint32_t QUON_FTQF_PRIORITY_SHIFT = 16;
constexpr uint32_t QUON_FTQF_FLAGGED = 1u << 28;
constexpr uint32_t QUON_IMIR_PORT_BP = 1u << 17;
constexpr uint32_t QUON_IMIR_BIT29_SHIFT = 29;
constexpr uint32_t QUON_IMIR_KEPT_ON_SET = 0x0FFC0000u;
constexpr uint32_t QUON_IMIR_KEPT_ON_CLEAR = 0x0FFE0000u;
constexpr uint32_t QUON_IMIREXT_FIELDS = 0x7FFFFu;
constexpr uint32_t QUON_IMIREXT_ENABLES = 0x81FFFu;  // bit 19 and bits 12:0

// Interrupts of the later generations.
constexpr uint32_t QUON_ERT = 0x02008;
constexpr uint32_t QUON_ERT_MASK = 0x1FFF;
constexpr uint32_t QUON_ERT_2K = 0x100;  // early receive at 2 KB (8-byte units)
constexpr uint32_t QUON_PBA_RX_KB_MASK = 0x3FF;  // the receive share as the frame-size limit reads it, bits 9:0
constexpr uint32_t QUON_EIMC = 0x01528;
constexpr uint32_t QUON_GPIE = 0x05B68;  // the server generations' meaning of 0x05B68
constexpr uint32_t QUON_IVAR0 = 0x01700;
constexpr uint32_t QUON_IVAR1 = 0x01704;
constexpr uint32_t QUON_IVAR_MISC = 0x01740;

// Time synchronisation.
constexpr uint32_t QUON_SYSTIML = 0xB600;
constexpr uint32_t QUON_SYSTIMH = 0xB604;
constexpr uint32_t QUON_SYSTIM_LATCH = 0xB6F8;
constexpr uint32_t QUON_TIMINCA = 0xB608;
constexpr uint32_t QUON_TIMADJL = 0xB60C;
constexpr uint32_t QUON_TIMADJH = 0xB610;
constexpr uint32_t QUON_TIMADJH_SUBTRACT = 1u << 31;
constexpr uint32_t QUON_TIMADJ_MAGNITUDE_MASK = 0x3FFFFFFF;
constexpr uint32_t QUON_TSYNCTXCTL = 0xB614;
constexpr uint32_t QUON_TXSTMPL = 0xB618;
constexpr uint32_t QUON_TXSTMPH = 0xB61C;
constexpr uint32_t QUON_TSYNCRXCTL = 0xB620;
constexpr uint32_t QUON_RXSTMPL = 0xB624;
constexpr uint32_t QUON_RXSTMPH = 0xB628;
constexpr uint32_t QUON_TSYNC_ENABLED = 0x10;
constexpr uint32_t QUON_TSYNC_VALID = 0x1;
constexpr uint32_t QUON_RXSATRH = 0xB630;
constexpr uint32_t QUON_TSYNC_MSG_TYPE = 0xB634;
constexpr uint32_t QUON_TSAUXC = 0xB640;
constexpr uint32_t QUON_TSAUXC_EN_TT0 = 1u << 0;
constexpr uint32_t QUON_TSAUXC_HOLD = 1u << 31;
constexpr uint32_t QUON_TRGTTIML0 = 0xB644;
constexpr uint32_t QUON_TRGTTIMH0 = 0xB648;
constexpr uint32_t QUON_ETQF0 = 0x5CB0;
// Frame-type filters: the type in bits 15:0, the queue from bit 16, and the
// enables; the time-sync and congestion-notification frame types.
constexpr uint32_t QUON_ETQF_QUEUE_SHIFT = 16;
constexpr uint32_t QUON_ETQF_FILTER_ENABLE = 1u << 26;
constexpr uint32_t QUON_ETQF_BCN = 1u << 28;
constexpr uint32_t QUON_ETQF_BIT29 = 1u << 29;  // set with every queue steering
constexpr uint32_t QUON_ETQF_1588 = 1u << 30;
constexpr uint32_t QUON_ETQF_QUEUE_ENABLE = 1u << 31;
constexpr uint32_t QUON_ETQF_STEER = QUON_ETQF_QUEUE_ENABLE | QUON_ETQF_BIT29 | QUON_ETQF_FILTER_ENABLE;
constexpr uint32_t QUON_ETHERTYPE_1588 = 0x88F7;
constexpr uint32_t QUON_ETHERTYPE_BCN = 0x8886;
// The time-sync message type register: the frame type, and the message id
// in bits 31:24; the server generations' time-sync queue register value.
constexpr uint32_t QUON_TSYNC_MSG_ID_SHIFT = 24;
constexpr uint32_t QUON_TSYNC_QUEUE_SERVER_ON = 1u << 8;
// The server generations' meaning of 0x0003C: the target time's pin.
constexpr uint32_t QUON_TARGET_PIN_SERVER = 0x0003C;
constexpr uint32_t QUON_TARGET_PIN_SERVER_ON = 1u << 8;

// Link-security (vantrel) offload.
constexpr uint32_t QUON_VT_TX_CONTROL = 0xB004;
constexpr uint32_t QUON_VT_TX_SCI_LOW = 0xB008;
constexpr uint32_t QUON_VT_TX_SCI_HIGH = 0xB00C;
constexpr uint32_t QUON_VT_TX_SA = 0xB010;
constexpr uint32_t QUON_VT_TX_PN0 = 0xB018;
constexpr uint32_t QUON_VT_TX_PN1 = 0xB01C;
constexpr uint32_t QUON_VT_TX_KEY = 0xB020;
constexpr uint32_t QUON_VT_RX_CONTROL = 0xB304;
constexpr uint32_t QUON_VT_RX_SA = 0xB310;
constexpr uint32_t QUON_VT_RX_SA2 = 0xB314;
constexpr uint32_t QUON_VT_RX_PN = 0xB330;
constexpr uint32_t QUON_VT_RX_KEY = 0xB350;
constexpr uint32_t QUON_VT_RX_SCI_LOW = 0xB3D0;
constexpr uint32_t QUON_VT_RX_SCI_HIGH = 0xB3E0;

// IPsec offload tables.
constexpr uint32_t QUON_IPS_RX_INDEX = 0xB400;
constexpr uint32_t QUON_IPS_RX_SPI = 0xB404;
constexpr uint32_t QUON_IPS_RX_CONTROL = 0xB408;
constexpr uint32_t QUON_IPS_RX_SALT = 0xB40C;
constexpr uint32_t QUON_IPS_RX_ADDRESS = 0xB410;
constexpr uint32_t QUON_IPS_RX_KEY = 0xB420;
constexpr uint32_t QUON_IPS_CONTROL = 0xB430;
constexpr uint32_t QUON_IPS_TX_INDEX = 0xB450;
constexpr uint32_t QUON_IPS_TX_SPI = 0xB454;
constexpr uint32_t QUON_IPS_TX_ADDRESS = 0xB460;
constexpr uint32_t QUON_IPS_INDEX_READ = 1u << 31;
constexpr uint32_t QUON_IPS_RX_CONTROL_BUSY = 1u << 31;
constexpr uint32_t QUON_IPS_VALID = 1u << 30;

// Congestion notification.
constexpr uint32_t QUON_BCN_CONTROL = 0xB200;
constexpr uint32_t QUON_BCN_QUEUE = 0x35A4;
constexpr uint32_t QUON_BCN_CONTROL_ENABLE = 1u << 0;
constexpr uint32_t QUON_BCN_CONTROL_TYPE_SHIFT = 16;
constexpr uint32_t QUON_BCN_QUEUE_ENABLES = 3u << 0;
constexpr uint32_t QUON_BCN_QUEUE_TOP = 1u << 31;  // cleared with each switch

// The later generations' one-time-programmable memory.
constexpr uint32_t QUON_OTP_DATA = 0x12120;
constexpr uint32_t QUON_OTP_LOCK = 0x12220;
constexpr uint32_t QUON_OTP_CONTROL = 0x12324;
constexpr uint32_t QUON_OTP_PROTECTION = 0x12114;
constexpr uint32_t QUON_OTP_CONTROL_STATUS_MASK = 5;
constexpr uint32_t QUON_OTP_CONTROL_COMPLETE = 1;
constexpr uint32_t QUON_OTP_CONTROL_UNLOCK = 0xDE5AC0DE;  // the key that opens the OTP for writes
constexpr uint32_t QUON_OTP_LOCK_SET = 1u << 0;             // in each lock register
constexpr uint32_t QUON_OTP_PROTECTION_ENABLED = 1u << 0;
// The flashless generation's on-chip NVM (iNVM) as the OTP dwords hold it:
// a record type in bits 2:0 (word records carry a 7-bit word address in
// bits 15:9 and the word in 31:16; the two longer records fill 2 and 9
// dwords), and the version records' fields.
constexpr uint32_t QUON_OTP_DWORDS = 64;
constexpr uint32_t QUON_INVM_RECORD_TYPE_MASK = 0x7;
constexpr uint32_t QUON_INVM_RECORD_WORD = 1;
constexpr uint32_t QUON_INVM_RECORD_CSR = 2;
constexpr uint32_t QUON_INVM_RECORD_RSA = 4;
constexpr uint32_t QUON_INVM_CSR_DWORDS = 2;
constexpr uint32_t QUON_INVM_RSA_DWORDS = 9;
constexpr uint32_t QUON_INVM_WORD_ADDRESS_SHIFT = 9;
constexpr uint32_t QUON_INVM_WORD_ADDRESS_MASK = 0x7F;  // after the shift
constexpr uint32_t QUON_INVM_WORD_DATA_SHIFT = 16;
constexpr uint32_t QUON_INVM_VERSION_RECORD_MASK = 0x3;  // bits 1:0
constexpr uint32_t QUON_INVM_VERSION_FIRST_SHIFT = 3;
constexpr uint32_t QUON_INVM_VERSION_SECOND_SHIFT = 13;
constexpr uint32_t QUON_INVM_VERSION_MASK = 0x3FF;  // after either shift
constexpr uint32_t QUON_INVM_VERSION_MAJOR_SHIFT = 4;
constexpr uint32_t QUON_INVM_VERSION_MINOR_MASK = 0xF;
constexpr uint32_t QUON_INVM_IMAGE_TYPE_SHIFT = 23;
constexpr uint32_t QUON_INVM_IMAGE_TYPE_MASK = 0x3F;  // after the shift

// The sabro generation's shadow-RAM write, flash software access and firmware update registers; FLA fields.
constexpr uint32_t QUON_SRWR = 0x12018;
constexpr uint32_t QUON_FLSW_RETRY = 0x12044;
constexpr uint32_t QUON_FLSW_RETRY_BIT = 1u << 19;
constexpr uint32_t QUON_FLSWCTL = 0x12048;
constexpr uint32_t QUON_FLSWDATA = 0x1204C;
constexpr uint32_t QUON_FLSWCNT = 0x12050;
constexpr uint32_t QUON_FLSWCTL_ERASE_ALL = 0x03000000;
constexpr uint32_t QUON_FW_UPDATE = 0x12108;
constexpr uint32_t QUON_FLA_PROTECTED = 1u << 6;
constexpr uint32_t QUON_FLA_SIZE_SHIFT = 17;
constexpr uint32_t QUON_FLA_SIZE_MASK = 7;
constexpr uint32_t QUON_FLA_ERASE = 1u << 31;

// Flash mapped into the register window, and the JEDEC id register.
constexpr uint32_t QUON_FLASH_JEDEC_ID = 0x12068;
constexpr uint32_t QUON_FLASH_IN_BAR_LOW = 0x5BBC;
constexpr uint32_t QUON_FLASH_IN_BAR_HIGH = 0x5BFC;
constexpr uint32_t QUON_FLASH_IN_BAR_PRESENT = 1u << 13;
// The I/O BAR's register window: the data port follows the address port;
// the flash answers from this address on.
constexpr uint32_t QUON_IO_DATA = 4;
constexpr uint32_t QUON_IO_FLASH_BASE = 0x80000;

// The chipset LANs' indirect register access (their meaning of 0x5B60 to
// 0x5B6C; 0x5B68 is GPIE on the server generations).
constexpr uint32_t QUON_INDIRECT_COMMAND = 0x5B60;
constexpr uint32_t QUON_INDIRECT_ADDRESS = 0x5B64;
constexpr uint32_t QUON_INDIRECT_READ_DATA = 0x5B68;
constexpr uint32_t QUON_INDIRECT_WRITE_DATA = 0x5B6C;
constexpr uint32_t QUON_INDIRECT_COMMAND_READ = 1;
constexpr uint32_t QUON_INDIRECT_COMMAND_WRITE = 3;
constexpr uint32_t QUON_INDIRECT_COMMAND_DONE = 1u << 2;

// Virtual functions: statistics seen by a VF, the PF's VF receive and transmit enables.
constexpr uint32_t QUON_VFGPRC = 0x0F10;
constexpr uint32_t QUON_VFGPTC = 0x0F14;
constexpr uint32_t QUON_VFGORC = 0x0F18;
constexpr uint32_t QUON_VFGOTC = 0x0F34;
constexpr uint32_t QUON_VFMPRC = 0x0F3C;
constexpr uint32_t QUON_VFRE = 0x0C8C;
constexpr uint32_t QUON_VFTE = 0x0C90;
constexpr uint32_t QUON_VF_INDIRECT_CONTROL = 0x5B88;
constexpr uint32_t QUON_VF_INDIRECT_DATA = 0x5B8C;
constexpr uint32_t QUON_VF_INDIRECT_GO = 0x80000000u;

// Packet buffer ECC.
constexpr uint32_t QUON_PBECCSTS_ECC_ENABLE = 1u << 16;

// Registers of the module's own steps.
// Flash access: the bit-banged FLA lines, the sabro generation's FLA, the
// flash window in the register BAR, the opcode register's fields, the
// chipset flash-controller region register.
constexpr uint32_t QUON_FLA_SABRO = 0x1201C;
constexpr uint32_t QUON_FLA_SCK = 1u << 0;
constexpr uint32_t QUON_FLA_CE = 1u << 1;
constexpr uint32_t QUON_FLA_SI = 1u << 2;
constexpr uint32_t QUON_FLA_SO = 1u << 3;
constexpr uint32_t QUON_FLA_SO_SHIFT = 3;
constexpr uint32_t QUON_FLA_REQ = 1u << 4;
constexpr uint32_t QUON_FLA_GNT = 1u << 5;
constexpr uint32_t QUON_FLASH_IN_BAR_SIZE_MASK = 0x7u << 8;
constexpr uint32_t QUON_FLASH_IN_BAR_WINDOW = 0x20000;  // the flash's offset in the register BAR
constexpr uint32_t QUON_FLOP_CHIP_ERASE_MASK = 0xFF;
constexpr uint32_t QUON_FLOP_SECTOR_ERASE_SHIFT = 8;
constexpr uint32_t QUON_FLOP_SECTOR_ERASE_MASK = 0xFFu << QUON_FLOP_SECTOR_ERASE_SHIFT;
constexpr uint32_t QUON_FLOP_SECTOR_ERASE_FW_RESET = 0xDB;  // a part whose update needs the firmware reset first
constexpr uint32_t QUON_FLOP_4K_SECTORS_SHIFT = 16;
constexpr uint32_t QUON_FLOP_PART_FLAG_SHIFT = 18;
constexpr uint32_t QUON_GFPREG_BASE_MASK = 0x1FFF;  // also the limit's, above its shift
constexpr uint32_t QUON_GFPREG_LIMIT_SHIFT = 16;
// The last server type's mPHY mode select.
constexpr uint32_t QUON_MPHY_MODE = 0x00E0C;
// The chipset LAN's software-sequencing registers (offsets in the flash
// window); the control word is written as the bits above the status byte.
constexpr uint32_t QUON_FADDR_MASK = 0x00FFFFFF;
constexpr uint32_t QUON_SSFSTS = 0x90;
constexpr uint32_t QUON_SSFCTL_SHIFT = 8;
constexpr uint32_t QUON_PREOP = 0x94;
constexpr uint32_t QUON_OPTYPE = 0x96;
constexpr uint32_t QUON_OPMENU_LOW = 0x98;
constexpr uint32_t QUON_OPMENU_HIGH = 0x9C;
constexpr uint8_t QUON_SSFSTS_IN_PROGRESS = 1u << 0;
constexpr uint8_t QUON_SSFSTS_DONE = 1u << 2;
constexpr uint8_t QUON_SSFSTS_FCERR = 1u << 3;
constexpr uint16_t QUON_SSFCTL_GO = 1u << 1;
constexpr uint16_t QUON_SSFCTL_ATOMIC = 1u << 2;  // a prefix opcode goes first
constexpr uint16_t QUON_SSFCTL_PREFIX_SECOND = 1u << 3;  // that prefix is the second one
constexpr uint32_t QUON_SSFCTL_COP_SHIFT = 4;
constexpr uint32_t QUON_SSFCTL_DBC_SHIFT = 8;
constexpr uint16_t QUON_SSFCTL_DS = 1u << 14;
// The opcode types of the module's opcode menu (two bits per entry), and
// the status bits a status write carries into the flash.
constexpr uint16_t QUON_OPTYPE_MENU = 0xFA6F;
constexpr uint8_t QUON_SSFSTS_STATUS_WRITE_KEEP = 0x32;
// LED control bytes across all four LEDs.
constexpr uint32_t QUON_LEDCTL_ALL_MODE_LED_ON = QUON_LEDCTL_MODE_LED_ON * 0x01010101u;
constexpr uint32_t QUON_LEDCTL_ALL_IVRT = QUON_LEDCTL_LED0_IVRT * 0x01010101u;
// Thermal sensor of the yamsi_c generation and later: status, the three
// thresholds' control registers and the sensor I/O select.
constexpr uint32_t QUON_THSTAT = 0x08110;
constexpr uint32_t QUON_THSTAT_ALARM = 1u << 0;
constexpr uint32_t QUON_THSTAT_WARN = 1u << 1;
constexpr uint32_t QUON_THSTAT_HIGH_CROSSED = 1u << 13;
constexpr uint32_t QUON_THSTAT_MID_CROSSED = 1u << 21;
constexpr uint32_t QUON_THSTAT_LOW_CROSSED = 1u << 29;
constexpr uint32_t QUON_THSTAT_CROSSED_MASK =
    QUON_THSTAT_HIGH_CROSSED | QUON_THSTAT_MID_CROSSED | QUON_THSTAT_LOW_CROSSED;
constexpr uint32_t QUON_THLOWTC = 0x08104;
constexpr uint32_t QUON_THMIDTC = 0x08108;
constexpr uint32_t QUON_THHIGHTC = 0x0810C;
constexpr uint32_t QUON_THTC_ENABLE = 1u << 24;
constexpr uint32_t QUON_THIO_SELECT = 0x08130;
constexpr uint32_t QUON_THERMAL_READING = 0x08100;  // the internal sensor's reading, low byte
constexpr uint32_t QUON_THIO_SELECT_CYCLE = 0x3210;  // the four sensor inputs in turn
// Packet buffer memory access: the ostrin generation's third size register
// (the chipset LAN's KABGTXD), the indirect line command and data, the
// direct window and its page select.
constexpr uint32_t QUON_PBS_THIRD_OSTRIN = 0x03004;
constexpr uint32_t QUON_PBMEM_COMMAND = 0x03100;
constexpr uint32_t QUON_PBMEM_DATA = 0x03110;  // four dwords of the line
constexpr uint32_t QUON_PBMEM_PAGE = 0x03400;
constexpr uint32_t QUON_PBMEM_WINDOW = 0x10000;
constexpr uint32_t QUON_PBMEM_COMMAND_LINE_MASK = 0xFFFF;
constexpr uint32_t QUON_PBMEM_COMMAND_LINE_MASK_PER_PORT = 0x3FFFF;
constexpr uint32_t QUON_PBMEM_COMMAND_REGION_SHIFT = 19;
constexpr uint32_t QUON_PBMEM_COMMAND_READ = 1u << 30;
constexpr uint32_t QUON_PBMEM_COMMAND_WRITE = 1u << 31;
// Queue-descriptor memory of the server generations: a page register and
// a 4 KB window each for the receive and the transmit part.
constexpr uint32_t QUON_RX_QUEUE_MEMORY_PAGE = 0x025FC;
constexpr uint32_t QUON_TX_QUEUE_MEMORY_PAGE = 0x035FC;
constexpr uint32_t QUON_QUEUE_MEMORY_PAGE_MASK = 0x3;
constexpr uint32_t QUON_RX_QUEUE_MEMORY_WINDOW = 0x06000;
constexpr uint32_t QUON_TX_QUEUE_MEMORY_WINDOW = 0x07000;
// PCI configuration space of the physical function: the SR-IOV capability
// (ostrin) and the CSR access window.
constexpr uint8_t QUON_PCI_REVISION_MASK = 0x0F;  // revision id bits the chipset LANs use
constexpr uint32_t QUON_PCI_CSR_ADDRESS = 0x98;
constexpr uint32_t QUON_PCI_CSR_DATA = 0x9C;
constexpr uint32_t QUON_PCI_CSR_ADDRESS_ENABLE = 1u << 31;
constexpr uint32_t QUON_PCI_PMCSR = 0xCC;  // power-management control and status: the power state in bits 1:0
constexpr uint32_t QUON_PCI_PMCSR_POWER_STATE_MASK = 0x3;
constexpr uint32_t QUON_PCI_SRIOV_CAP = 0x160;
constexpr uint32_t QUON_PCI_SRIOV_CTRL = 0x168;
constexpr uint32_t QUON_PCI_SRIOV_TOTAL_VFS = 0x16C;
constexpr uint32_t QUON_PCI_SRIOV_NUM_VFS = 0x170;
constexpr uint32_t QUON_PCI_SRIOV_VF_OFFSET_STRIDE = 0x174;
constexpr uint32_t QUON_PCI_SRIOV_PAGE_SIZE = 0x180;
constexpr uint32_t QUON_PCI_SRIOV_VF_BAR0 = 0x184;
constexpr uint32_t QUON_PCI_SRIOV_VF_BAR3 = 0x190;
constexpr uint32_t QUON_PCI_SRIOV_CAP_ID_MASK = 0xFFFF;
constexpr uint32_t QUON_PCI_SRIOV_CAP_ID = 0x0010;
constexpr uint32_t QUON_PCI_SRIOV_CTRL_VF_ENABLE = 1u << 0;
constexpr uint32_t QUON_PCI_SRIOV_CTRL_MEMORY_AND_ARI = 3u << 3;
constexpr uint32_t QUON_PCI_SRIOV_TOTAL_VFS_SHIFT = 16;
constexpr uint32_t QUON_PCI_SRIOV_NUM_VFS_MASK = 0xF;
constexpr uint32_t QUON_PCI_SRIOV_FIRST_VF_MASK = 0xFFFF;
constexpr uint32_t QUON_PCI_SRIOV_STRIDE_SHIFT = 16;
// The PCI-X capability's command and upper status half, where these
// controllers place it, and their maximum memory read byte count fields.
constexpr uint16_t QUON_PCI_PCIX_COMMAND = 0xE6;
constexpr uint16_t QUON_PCI_PCIX_STATUS_HIGH = 0xEA;
constexpr uint16_t QUON_PCIX_COMMAND_MMRBC_MASK = 0x000C;
constexpr uint16_t QUON_PCIX_COMMAND_MMRBC_SHIFT = 2;
constexpr uint16_t QUON_PCIX_STATUS_MMRBC_MASK = 0x0060;
constexpr uint16_t QUON_PCIX_STATUS_MMRBC_SHIFT = 5;
constexpr uint16_t QUON_PCIX_MMRBC_4K = 3, QUON_PCIX_MMRBC_2K = 2;
// The latency tolerance capability's maximum snoop and no-snoop latencies
// on the chipset LAN.
constexpr uint16_t QUON_PCI_LTR_MAX_SNOOP = 0xA8;
constexpr uint16_t QUON_PCI_LTR_MAX_NO_SNOOP = 0xAA;
// The ostrin generation's meaning of GCR bit 0: the VFs' switch.
constexpr uint32_t QUON_GCR_VF_SWITCH_OSTRIN = 1u << 0;
// Identification word of the server-class controllers.
constexpr uint32_t QUON_ID_WORD_LOW = 0x05B7C;
constexpr uint32_t QUON_ID_WORD_HIGH = 0x05B80;
// Set after reset on revision 0 of the generations after yamsi_e, with the
// queue 0 controls of the later layout whose bits 20:16 it sets to 2.
constexpr uint32_t QUON_REVISION_WORKAROUND = 0x01514;
constexpr uint32_t QUON_REVISION_WORKAROUND_ENABLE = 1u << 4;
constexpr uint32_t QUON_TXDCTL0_LATER = 0x0E028;
constexpr uint32_t QUON_RXDCTL0_LATER = 0x0C028;
constexpr uint32_t QUON_DCTL_LATER_WTHRESH_MASK = 0x1Fu << 16;
constexpr uint32_t QUON_DCTL_LATER_WTHRESH_2 = 2u << 16;
// Time-sync increment: the older generations' enable and increment field,
// the later ones' sign and magnitude; the server generations' time-sync
// queue register (the chipset LAN's receive-address CRCs).
constexpr uint32_t QUON_TIMINCA_INCVALUE_MASK = 0x00FFFFFF;
constexpr uint32_t QUON_TIMINCA_ENABLE = 1u << 24;
constexpr uint32_t QUON_TIMINCA_MAGNITUDE_LATER = 0x7FFFFFFF;
constexpr uint32_t QUON_TIMINCA_NEGATIVE_LATER = 1u << 31;
constexpr uint32_t QUON_TSYNC_QUEUE_SERVER = 0x05F50;
// Link-security (vantrel) control and association fields.
constexpr uint32_t QUON_VT_TX_CONTROL_MODE_MASK = 3u << 0;
constexpr uint32_t QUON_VT_TX_CONTROL_FLAG = 1u << 5;
constexpr uint32_t QUON_VT_TX_CONTROL_PELK8_C = 1u << 7;  // set by the third chipset LAN only
constexpr uint32_t QUON_VT_TX_CONTROL_THRESHOLD_SHIFT = 8;
constexpr uint32_t QUON_VT_TX_SA_FIELD_2 = 2u << 2;
constexpr uint32_t QUON_VT_TX_SA_ASSOCIATION_2 = 1u << 4;
constexpr uint32_t QUON_VT_RX_CONTROL_MODE_SHIFT = 2;
constexpr uint32_t QUON_VT_RX_CONTROL_MODE_MASK = 3u << QUON_VT_RX_CONTROL_MODE_SHIFT;
constexpr uint32_t QUON_VT_RX_CONTROL_FLAGS = 3u << 4;
constexpr uint32_t QUON_VT_RX_CONTROL_FLAGS_ALL = 7u << 4;
constexpr uint32_t QUON_VT_RX_CONTROL_CHECK = 1u << 7;
constexpr uint32_t QUON_VT_RX_SA_ASSOCIATION_MASK = 3u << 0;
constexpr uint32_t QUON_VT_RX_SA_VALIDATE = 1u << 2;
constexpr uint32_t QUON_VT_RX_PN_FIRST = 1u << 24;
// IPsec control, index and receive control fields.
constexpr uint32_t QUON_IPS_CONTROL_TX_ENABLE = 1u << 0;
constexpr uint32_t QUON_IPS_CONTROL_RX_ENABLE = 1u << 1;
constexpr uint32_t QUON_IPS_CONTROL_EXTRA = 1u << 2;
constexpr uint32_t QUON_IPS_INDEX_MASK = 0xFF;
constexpr uint32_t QUON_IPS_RX_CONTROL_MODE_ON = 1u << 2;   // mode not 0
constexpr uint32_t QUON_IPS_RX_CONTROL_MODE_TWO = 1u << 3;  // mode 2
constexpr uint32_t QUON_IPS_RX_CONTROL_IPV6 = 1u << 4;
constexpr uint32_t QUON_IPS_RX_CONTROL_SIZE_SHIFT = 8;
constexpr uint32_t QUON_IPS_RX_CONTROL_SIZE_MASK = 0x1FFu << QUON_IPS_RX_CONTROL_SIZE_SHIFT;
// The JEDEC id register: a low byte of all ones or an id of all ones is no
// part; the maker byte, then the device bytes.
constexpr uint32_t QUON_FLASH_JEDEC_ID_LOW_MASK = 0xFF;
constexpr uint32_t QUON_FLASH_JEDEC_ID_NONE = 0xFFFFFF00u;
constexpr uint32_t QUON_FLASH_JEDEC_ID_MAKER_SHIFT = 8;
constexpr uint32_t QUON_FLASH_JEDEC_ID_DEVICE_SHIFT = 16;
constexpr uint32_t QUON_FLASH_JEDEC_ID_TOP_SHIFT = 24;

// PHY-family and interconnect registers of the shared code.
constexpr uint32_t QUON_CTRL_DUP = 0x00004;  // the device control's second address, reset through it by tirvo types
constexpr uint32_t QUON_TXDCTL_WTHRESH_GRAN = QUON_TXDCTL_GRAN | QUON_TXDCTL_WTHRESH_1;  // the PCI generations' set-up
constexpr uint32_t QUON_LEDCTL_BEMLA_MASK = 0xFu << 8;          // LED1 mode, under the bemla set-up
constexpr uint32_t QUON_LEDCTL_BEMLA_VALUE = 0x07000300u;       // LED1 mode 3, LED3 bits 26:24 at 7
// Fix-ups of the tobri and ivtor generations; the Parts give values, not roles.
constexpr uint32_t QUON_TOBRI_FIXUP = 0x01100;           // bit 0 set on the first tobri type
constexpr uint32_t QUON_TOBRI_FIXUP_SET = 1u << 0;
constexpr uint32_t QUON_WEXLO_FIXUP = 0x05B64;           // the wexlo types' meaning of 0x05B64, bit 0 set
constexpr uint32_t QUON_WEXLO_FIXUP_SET = 1u << 0;
constexpr uint32_t QUON_SMBI_CLEANUP_MARKER = 0x05B58;   // the early tobri types' stale-SMBI marker
constexpr uint32_t QUON_SMBI_CLEANUP_MARKER_DONE = 1u << 1;
constexpr uint32_t QUON_TARC_INIT_CLEAR_30_27 = 0xFu << 27;
constexpr uint32_t QUON_TARC0_INIT_SET_26_23 = 0xFu << 23;  // the early tobri types
constexpr uint32_t QUON_TARC0_INIT_SET_26 = 1u << 26;       // the wexlo types
constexpr uint32_t QUON_TARC0_INIT_CLEAR_20 = 1u << 20;     // the ivtor generation off copper
constexpr uint32_t QUON_TARC1_INIT_CLEAR_30_29 = 3u << 29;
constexpr uint32_t QUON_TARC1_INIT_SET = 0x07400000u;       // bits 26:24 and 22
constexpr uint32_t QUON_TARC1_MULR_INVERSE = 1u << 28;      // cleared when TCTL's MULR is set, else set
// The transmit adjustment no slot installs (values, not roles).
constexpr uint32_t QUON_TARC0_ADJUST_TOBRI_A = 0x03A00000u;  // bits 25:23 and 21
constexpr uint32_t QUON_TARC0_ADJUST_PELK8 = 0x05800000u;    // bits 26, 24 and 23
constexpr uint32_t QUON_TARC1_ADJUST_CLEAR_TOBRI_A = 3u << 25;
constexpr uint32_t QUON_TARC1_ADJUST_SET_TOBRI_A = 7u << 24;
constexpr uint32_t QUON_TARC1_ADJUST_PELK8 = 0x05000000u;    // bits 26 and 24
constexpr uint32_t QUON_TXDCTL_ADJUST_IVTOR = 1u << 14;
constexpr uint32_t QUON_TXDCTL_INIT_THRESHOLDS = QUON_TXDCTL_WTHRESH_GRAN | QUON_TXDCTL_COUNT_DESC;
constexpr uint32_t QUON_RFCTL_INIT_SET_17_16 = 3u << 16;
constexpr uint32_t QUON_GCR_INIT_SET_22 = 1u << 22;  // the wexlo types
constexpr uint32_t QUON_GCR_INIT_SET_27 = 1u << 27;
constexpr uint32_t QUON_FFLT_COL_CTRL = 0x05F04;
constexpr uint32_t QUON_FFLT_COL_CTRL_IVTOR_INIT_CLEAR = 1u << 20;  // cleared by the ivtor initialisation
constexpr uint32_t QUON_FFLT_COL_CTRL_JUMBO_MASK = 0xFu << 14;  // the jumbo-frame work-around's bits
constexpr uint32_t QUON_FFLT_COL_CTRL_JUMBO = 0x7u << 15;
// The interconnect's registers as the ivtor generation uses them (same numbering).
constexpr uint32_t QUON_ILVR_IVTOR_CONTROL = 0;
constexpr uint16_t QUON_ILVR_IVTOR_CONTROL_VALUE = 0x0808;
constexpr uint32_t QUON_ILVR_IVTOR_CONFIG2 = 2;
constexpr uint16_t QUON_ILVR_IVTOR_CONFIG2_INIT_SET = 1u << 4;
constexpr uint16_t QUON_ILVR_INB_PARAM_IVTOR_INIT_SET = 1u << 9;
constexpr uint16_t QUON_ILVR_HD_CTRL_10_100 = 0x0004;
constexpr uint16_t QUON_ILVR_HD_CTRL_1000 = 0x0000;
constexpr uint32_t QUON_ILVR_IVTOR_STATUS = 0x1F;
constexpr uint16_t QUON_ILVR_IVTOR_STATUS_SET_13 = 1u << 13;  // set by the copper link set-up
constexpr uint16_t QUON_ILVR_IVTOR_STATUS_PAGE_MASK = 3u << 2;
constexpr uint16_t QUON_ILVR_IVTOR_STATUS_PAGE_UNCHECKED = 1u << 2;  // 01: no page-select check
constexpr uint16_t QUON_ILVR_IVTOR_STATUS_FIBRE_MAC_LOOPBACK = 0x0582;  // the value the fibre MAC loopback writes
// The chipset LAN's mPHY access: address and control, and data.
constexpr uint32_t QUON_MPHY_ADDR_CTRL = 0x00024;  // the pym generation's meaning of 0x00024
constexpr uint32_t QUON_MPHY_DATA = 0x00E10;
constexpr uint32_t QUON_MPHY_ADDR_MASK = 0xFFFF;
constexpr uint32_t QUON_MPHY_BUSY = 1u << 16;
constexpr uint32_t QUON_MPHY_DIS_ACCESS = 1u << 30;  // set to override a held access
constexpr uint32_t QUON_MPHY_ENA_ACCESS = 1u << 31;
// SMBus control: the frequency and address fields copied into the PHY.
constexpr uint32_t QUON_SMBUS_CTRL_FREQ_SHIFT = 12;
constexpr uint32_t QUON_SMBUS_CTRL_FREQ_MASK = 0x3;  // after the shift
constexpr uint32_t QUON_SMBUS_CTRL_ADDR_SHIFT = 17;
constexpr uint32_t QUON_SMBUS_CTRL_ADDR_MASK = 0x7F;  // after the shift
constexpr uint32_t QUON_FEXTNVM6_K1_OFF_ENABLE = 1u << 8;
constexpr uint32_t QUON_FEXTNVM6_REQ_PLL_CLK = 1u << 9;
