// Register offsets and fields of the 10-gigabit controllers, as the shared
// code and the module reach them. Offsets are byte offsets in the register
// window.
#pragma once

#include <stdint.h>

// ------------------------------------------------------------ general
constexpr uint32_t ZORB_CTRL = 0x00000;
constexpr uint32_t ZORB_CTRL_GIO_DIS = 1u << 2;
constexpr uint32_t ZORB_STATUS = 0x00008;  // a read of it flushes posted writes
constexpr uint32_t ZORB_STATUS_LAN_ID_SHIFT = 2;
constexpr uint32_t ZORB_STATUS_LAN_ID_MASK = 0x3u << ZORB_STATUS_LAN_ID_SHIFT;
constexpr uint32_t ZORB_STATUS_GIO = 1u << 19;
constexpr uint32_t ZORB_CTRL_EXT = 0x00018;
constexpr uint32_t ZORB_CTRL_EXT_NS_DIS = 1u << 16;
constexpr uint32_t ZORB_CTRL_EXT_DRV_LOAD = 1u << 28;
constexpr uint32_t ZORB_EICR = 0x00800;
constexpr uint32_t ZORB_EIMC = 0x00888;
constexpr uint32_t ZORB_FACTPS = 0x10150;
constexpr uint32_t ZORB_FACTPS_LFS = 1u << 30;
constexpr uint32_t ZORB_FWSM = 0x10148;
constexpr uint32_t ZORB_FWSM_MODE_MASK = 0x7u << 1;

// ------------------------------------------------------------ EEPROM
constexpr uint32_t ZORB_EEC = 0x10010;
constexpr uint32_t ZORB_EEC_SK = 1u << 0;
constexpr uint32_t ZORB_EEC_CS = 1u << 1;
constexpr uint32_t ZORB_EEC_DI = 1u << 2;
constexpr uint32_t ZORB_EEC_DO = 1u << 3;
constexpr uint32_t ZORB_EEC_REQ = 1u << 6;
constexpr uint32_t ZORB_EEC_GNT = 1u << 7;
constexpr uint32_t ZORB_EEC_PRES = 1u << 8;
constexpr uint32_t ZORB_EEC_ADDR_SIZE = 1u << 10;
constexpr uint32_t ZORB_EEC_SIZE_SHIFT = 11;
constexpr uint32_t ZORB_EEC_SIZE_MASK = 0xFu << ZORB_EEC_SIZE_SHIFT;
constexpr uint32_t ZORB_EERD = 0x10014;
constexpr uint32_t ZORB_EEWR = 0x10018;
constexpr uint32_t ZORB_EERW_START = 1u << 0;
constexpr uint32_t ZORB_EERW_DONE = 1u << 1;
constexpr uint32_t ZORB_EERW_ADDR_SHIFT = 2;
constexpr uint32_t ZORB_EERW_DATA_SHIFT = 16;

// ------------------------------------------------------------ semaphores and host interface
constexpr uint32_t ZORB_SWSM = 0x10140;
constexpr uint32_t ZORB_SWSM_SMBI = 1u << 0;
constexpr uint32_t ZORB_SWSM_SWESMBI = 1u << 1;
constexpr uint32_t ZORB_SW_FW_SYNC = 0x10160;
constexpr uint32_t ZORB_SWFW_FW_SHIFT = 5;
constexpr uint32_t ZORB_HICR = 0x15F00;
constexpr uint32_t ZORB_HICR_EN = 1u << 0;
constexpr uint32_t ZORB_HICR_C = 1u << 1;
constexpr uint32_t ZORB_HICR_SV = 1u << 2;
constexpr uint32_t ZORB_HI_DATA = 0x15800;
constexpr uint32_t ZORB_HI_MAX_BLOCK_BYTES = 1792;

// ------------------------------------------------------------ receive and transmit control
constexpr uint32_t ZORB_RXCTRL = 0x03000;
constexpr uint32_t ZORB_RTRUP2TC = 0x03020;
constexpr uint32_t ZORB_SECRXCTRL = 0x08D00;
constexpr uint32_t ZORB_SECRXCTRL_RX_DIS = 1u << 1;
constexpr uint32_t ZORB_SECRXSTAT = 0x08D04;
constexpr uint32_t ZORB_SECRXSTAT_RDY = 1u << 0;
constexpr uint32_t ZORB_RTTDQSEL = 0x04904;
constexpr uint32_t ZORB_RTTBCNRC = 0x04984;
constexpr uint32_t ZORB_TXDCTL_SWFLSH = 1u << 26;
constexpr uint32_t ZORB_RXDCTL_ENABLE = 1u << 25;
constexpr uint32_t ZORB_RXDCTL_SWFLSH = 1u << 26;
constexpr uint32_t ZORB_DCA_TXCTRL_RO = 1u << 11;
constexpr uint32_t ZORB_DCA_RXCTRL_RO = 0xA000;  // data and header write relaxed ordering
constexpr uint32_t ZORB_HLREG0 = 0x04240;
constexpr uint32_t ZORB_HLREG0_LPBK = 1u << 15;
constexpr uint32_t ZORB_GCR_EXT = 0x11050;
constexpr uint32_t ZORB_GCR_EXT_BUFFERS_CLEAR = 1u << 30;

inline uint32_t ZORB_TXDCTL(uint32_t i) { return 0x06028 + 0x40 * i; }
inline uint32_t ZORB_DCA_TXCTRL(uint32_t i) { return 0x0600C + 0x40 * i; }
inline uint32_t ZORB_RXDCTL(uint32_t i) { return i < 64 ? 0x01028 + 0x40 * i : 0x0C028 + 0x40 * i; }
inline uint32_t ZORB_DCA_RXCTRL(uint32_t i) {
  return i <= 15 ? 0x02200 + 4 * i : i < 64 ? 0x0100C + 0x40 * i : 0x0C00C + 0x40 * i;
}

// ------------------------------------------------------------ link
constexpr uint32_t ZORB_LINKS = 0x042A4;
constexpr uint32_t ZORB_LINKS_UP = 1u << 30;
constexpr uint32_t ZORB_LINKS_SPEED_SHIFT = 28;
constexpr uint32_t ZORB_LINKS_AN_COMPLETE = 1u << 31;
constexpr uint32_t ZORB_AUTOC = 0x042A0;
constexpr uint32_t ZORB_AUTOC_AN_RESTART = 1u << 12;
constexpr uint32_t ZORB_AUTOC_SYM_PAUSE = 1u << 28;
constexpr uint32_t ZORB_AUTOC_ASM_PAUSE = 1u << 29;
constexpr uint32_t ZORB_ANLP1 = 0x042B0;
constexpr uint32_t ZORB_ANLP1_SYM_PAUSE = 1u << 10;
constexpr uint32_t ZORB_ANLP1_ASM_PAUSE = 1u << 11;
constexpr uint32_t ZORB_LINKS2 = 0x04324;
constexpr uint32_t ZORB_LINKS2_AN_SUPPORTED = 1u << 6;
constexpr uint32_t ZORB_PCS1GLCTL = 0x04208;
constexpr uint32_t ZORB_PCS1GLCTL_AN_1G_TIMEOUT_EN = 1u << 18;
constexpr uint32_t ZORB_PCS1GLSTA = 0x0420C;
constexpr uint32_t ZORB_PCS1GLSTA_AN_COMPLETE = 1u << 16;
constexpr uint32_t ZORB_PCS1GLSTA_AN_TIMED_OUT = 1u << 18;
constexpr uint32_t ZORB_PCS1GANA = 0x04218;
constexpr uint32_t ZORB_PCS1GANLP = 0x0421C;
constexpr uint32_t ZORB_PCS1GAN_SYM_PAUSE = 1u << 7;
constexpr uint32_t ZORB_PCS1GAN_ASM_PAUSE = 1u << 8;

// ------------------------------------------------------------ flow control
constexpr uint32_t ZORB_MFLCN = 0x04294;
constexpr uint32_t ZORB_MFLCN_DPF = 1u << 1;
constexpr uint32_t ZORB_MFLCN_RFCE = 1u << 3;
constexpr uint32_t ZORB_MFLCN_CLEAR = 0x3FFu << 2;
constexpr uint32_t ZORB_FCCFG = 0x03D00;
constexpr uint32_t ZORB_FCCFG_TFCE_MASK = 0x3u << 3;
constexpr uint32_t ZORB_FCCFG_TFCE_802_3X = 0x8;
constexpr uint32_t ZORB_FCRT_ENABLE = 1u << 31;
constexpr uint32_t ZORB_FCRTV = 0x032A0;
inline uint32_t ZORB_FCRTL(uint32_t n) { return 0x03220 + 4 * n; }
inline uint32_t ZORB_FCRTH(uint32_t n) { return 0x03260 + 4 * n; }
inline uint32_t ZORB_RXPBSIZE(uint32_t n) { return 0x03C00 + 4 * n; }
inline uint32_t ZORB_FCTTV(uint32_t n) { return 0x03200 + 4 * n; }
// Copper PHY pause advertisement, MDIO device 7.
constexpr uint32_t ZORB_MDIO_AUTO_NEG_DEV = 7;
constexpr uint32_t ZORB_MDIO_AUTO_NEG_ADVT = 16;
constexpr uint32_t ZORB_MDIO_AUTO_NEG_LP = 19;
constexpr uint16_t ZORB_TAF_SYM_PAUSE = 1u << 10;
constexpr uint16_t ZORB_TAF_ASM_PAUSE = 1u << 11;

// ------------------------------------------------------------ packet buffers
inline uint32_t ZORB_TXPBSIZE(uint32_t n) { return 0x0CC00 + 4 * n; }
inline uint32_t ZORB_TXPBTHRESH(uint32_t n) { return 0x04950 + 4 * n; }
constexpr uint32_t ZORB_MAX_PACKET_BUFFERS = 8;

// ------------------------------------------------------------ address filters
inline uint32_t ZORB_RAL(uint32_t n) { return n <= 15 ? 0x05400 + 8 * n : 0x0A200 + 8 * n; }
inline uint32_t ZORB_RAH(uint32_t n) { return ZORB_RAL(n) + 4; }
constexpr uint32_t ZORB_RAH_AV = 1u << 31;
constexpr uint32_t ZORB_RAH_KEEP = 0x7FFF0000;
inline uint32_t ZORB_MPSAR_LO(uint32_t n) { return 0x0A600 + 8 * n; }
inline uint32_t ZORB_MPSAR_HI(uint32_t n) { return 0x0A604 + 8 * n; }
constexpr uint32_t ZORB_FCTRL = 0x05080;
constexpr uint32_t ZORB_FCTRL_UPE = 1u << 9;
constexpr uint32_t ZORB_MCSTCTRL = 0x05090;
constexpr uint32_t ZORB_MCSTCTRL_MFE = 1u << 2;
inline uint32_t ZORB_MTA(uint32_t n) { return 0x05200 + 4 * n; }
inline uint32_t ZORB_UTA(uint32_t n) { return 0x0F400 + 4 * n; }
inline uint32_t ZORB_VFTA(uint32_t n) { return 0x0A000 + 4 * n; }
inline uint32_t ZORB_VLVF(uint32_t n) { return 0x0F100 + 4 * n; }
constexpr uint32_t ZORB_VLVF_VIEN = 1u << 31;
constexpr uint32_t ZORB_VLVF_VLANID_MASK = 0xFFF;
inline uint32_t ZORB_VLVFB_LO(uint32_t n) { return 0x0F200 + 8 * n; }
inline uint32_t ZORB_VLVFB_HI(uint32_t n) { return 0x0F204 + 8 * n; }
constexpr uint32_t ZORB_VT_CTL = 0x051B0;
constexpr uint32_t ZORB_VT_CTL_VT_ENABLE = 1u << 0;
inline uint32_t ZORB_SPOOF(uint32_t n) { return 0x08200 + 4 * n; }
constexpr uint32_t ZORB_SPOOF_VLAN_SHIFT = 8;
constexpr uint32_t ZORB_UTA_COUNT = 128;
constexpr uint32_t ZORB_VLVF_ENTRIES = 64;
constexpr uint32_t ZORB_SPOOF_REGISTERS = 8;

// ------------------------------------------------------------ mailbox
constexpr uint32_t ZORB_VFMAILBOX = 0x002FC;
constexpr uint32_t ZORB_VFMAILBOX_REQ = 1u << 0;
constexpr uint32_t ZORB_VFMAILBOX_ACK = 1u << 1;
constexpr uint32_t ZORB_VFMAILBOX_VFU = 1u << 2;
constexpr uint32_t ZORB_VFMAILBOX_PFSTS = 1u << 4;
constexpr uint32_t ZORB_VFMAILBOX_PFACK = 1u << 5;
constexpr uint32_t ZORB_VFMAILBOX_RSTI = 1u << 6;
constexpr uint32_t ZORB_VFMAILBOX_RSTD = 1u << 7;
constexpr uint32_t ZORB_VFMAILBOX_R2C_BITS = ZORB_VFMAILBOX_PFSTS | ZORB_VFMAILBOX_PFACK | ZORB_VFMAILBOX_RSTD;
inline uint32_t ZORB_VFMBMEM(uint32_t i) { return 0x00200 + 4 * i; }
inline uint32_t ZORB_PFMAILBOX(uint32_t vf) { return 0x04B00 + 4 * vf; }
constexpr uint32_t ZORB_PFMAILBOX_STS = 1u << 0;
constexpr uint32_t ZORB_PFMAILBOX_ACK = 1u << 1;
constexpr uint32_t ZORB_PFMAILBOX_PFU = 1u << 3;
inline uint32_t ZORB_PFMBMEM(uint32_t vf, uint32_t i) { return 0x13000 + 64 * vf + 4 * i; }
inline uint32_t ZORB_MBVFICR(uint32_t index) { return 0x00710 + 4 * index; }
constexpr uint32_t ZORB_VFLRE_HAMLI_LOW = 0x00600;
constexpr uint32_t ZORB_VFLRE_HAMLI_HIGH = 0x001C0;
inline uint32_t ZORB_VFLREC(uint32_t index) { return 0x00700 + 4 * index; }

// ------------------------------------------------------------ statistics and PCI configuration
constexpr uint32_t ZORB_PCIE_LINK_STATUS = 0xB2;
constexpr uint32_t ZORB_PCIE_DEVICE_STATUS = 0xAA;
constexpr uint16_t ZORB_PCIE_DEVICE_STATUS_TRANSACTION_PENDING = 1u << 5;
constexpr uint32_t ZORB_PCIE_DEVICE_CONTROL2 = 0xC8;
constexpr uint32_t ZORB_PCIE_MSIX_GORSI = 0x62;
constexpr uint32_t ZORB_PCIE_MSIX_GEN2 = 0x72;
constexpr uint16_t ZORB_PCIE_MSIX_TBL_SZ_MASK = 0x7FF;

// ------------------------------------------------------------ module-side registers
constexpr uint32_t ZORB_REGISTER_TEST = 0x05010;  // the write test's register
constexpr uint32_t ZORB_FLA_CUNDO = 0x11048;
constexpr uint32_t ZORB_FLA_CUNDO_PRESENT = (0x7u << 6) | (1u << 2);
constexpr uint32_t ZORB_FLA_HAMLI = 0x110F4;
constexpr uint32_t ZORB_FLA_HAMLI_PRESENT = (0x7u << 8) | (1u << 13);
