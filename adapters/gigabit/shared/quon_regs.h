// Register offsets and fields of the gigabit controllers that the shared
// code reaches (the later register layout; the oldest generation's
// offsets are translated on access).
#pragma once

#include <stdint.h>

constexpr uint32_t QUON_CTRL = 0x00000;
constexpr uint32_t QUON_STATUS = 0x00008;
constexpr uint32_t QUON_EECD = 0x00010;
constexpr uint32_t QUON_EERD = 0x00014;
constexpr uint32_t QUON_CTRL_EXT = 0x00018;
constexpr uint32_t QUON_IMC = 0x000D8;
constexpr uint32_t QUON_RCTL = 0x00100;
constexpr uint32_t QUON_AIT = 0x00458;
constexpr uint32_t QUON_LEDCTL = 0x00E00;
constexpr uint32_t QUON_EXTCNF_CTRL = 0x00F00;
constexpr uint32_t QUON_I2CCMD = 0x01028;
constexpr uint32_t QUON_EEWR = 0x0102C;
constexpr uint32_t QUON_STATS_BASE = 0x04000;
constexpr uint32_t QUON_MTA = 0x05200;
constexpr uint32_t QUON_RAL_LOW = 0x05400;   // entries 0-15, 8 bytes apart
constexpr uint32_t QUON_RAL_HIGH = 0x054E0;  // entries from 16 on
constexpr uint32_t QUON_VFTA = 0x05600;
constexpr uint32_t QUON_MANC = 0x05820;
constexpr uint32_t QUON_FWCFG = 0x05B30;
constexpr uint32_t QUON_GCR = 0x05B00;
constexpr uint32_t QUON_SWSM = 0x05B50;
constexpr uint32_t QUON_FWSM = 0x05B54;
constexpr uint32_t QUON_SW_FW_SYNC = 0x05B5C;
constexpr uint32_t QUON_HOST_IF = 0x08800;
constexpr uint32_t QUON_HICR = 0x08F00;
constexpr uint32_t QUON_FW_PAGE_BASE = 0x08F40;
constexpr uint32_t QUON_RESET_STATUS = 0x01500;

// Device control.
constexpr uint32_t QUON_CTRL_GIO_MASTER_DISABLE = 1u << 2;
constexpr uint32_t QUON_CTRL_SWDPIN0 = 1u << 18;
constexpr uint32_t QUON_CTRL_SWDPIO0 = 1u << 22;

// Device status.
constexpr uint32_t QUON_STATUS_FUNC_MASK = 0x0000000Cu;
constexpr uint32_t QUON_STATUS_FUNC_SHIFT = 2;
constexpr uint32_t QUON_STATUS_PCI66 = 1u << 11;
constexpr uint32_t QUON_STATUS_BUS64 = 1u << 12;
constexpr uint32_t QUON_STATUS_PCIX_MODE = 1u << 13;
constexpr uint32_t QUON_STATUS_PCIX_SPEED_MASK = 0x0000C000u;
constexpr uint32_t QUON_STATUS_PCIX_SPEED_SHIFT = 14;
constexpr uint32_t QUON_STATUS_GIO_MASTER_ENABLE = 1u << 19;

// EEPROM control: the bit-bang lines, the software request and grant.
constexpr uint32_t QUON_EECD_SK = 1u << 0;
constexpr uint32_t QUON_EECD_CS = 1u << 1;
constexpr uint32_t QUON_EECD_DI = 1u << 2;
constexpr uint32_t QUON_EECD_DO = 1u << 3;
constexpr uint32_t QUON_EECD_REQ = 1u << 6;
constexpr uint32_t QUON_EECD_GNT = 1u << 7;
constexpr uint32_t QUON_EECD_AUTO_RD = 1u << 9;
constexpr uint32_t QUON_EECD_FLASH_PRESENT = 1u << 19;

// NVM read and write registers.
constexpr uint32_t QUON_NVM_RW_START = 1u << 0;
constexpr uint32_t QUON_NVM_RW_DONE = 1u << 1;
constexpr uint32_t QUON_NVM_RW_ADDR_SHIFT = 2;
constexpr uint32_t QUON_NVM_RW_DATA_SHIFT = 16;

constexpr uint32_t QUON_CTRL_EXT_EE_RST = 1u << 13;

// The chipset LAN's software flag.
constexpr uint32_t QUON_EXTCNF_CTRL_SWFLAG = 1u << 5;

// Receive address high word.
constexpr uint32_t QUON_RAH_AV = 1u << 31;

// LED control: one byte per LED.
constexpr uint32_t QUON_LEDCTL_MODE_LED_ON = 0x0E;
constexpr uint32_t QUON_LEDCTL_MODE_LED_OFF = 0x0F;
constexpr uint32_t QUON_LEDCTL_LED0_MODE_MASK = 0x0F;
constexpr uint32_t QUON_LEDCTL_LED0_IVRT = 0x40;
constexpr uint32_t QUON_LEDCTL_LED0_BLINK = 0x80;
constexpr uint32_t QUON_LEDCTL_LED0_BLINK_ON = QUON_LEDCTL_LED0_BLINK | QUON_LEDCTL_MODE_LED_ON;

// PCI Express control: the no-snoop settings.
constexpr uint32_t QUON_GCR_NO_SNOOP_ALL = 0x3F;

// Software semaphore.
constexpr uint32_t QUON_SWSM_SMBI = 1u << 0;
constexpr uint32_t QUON_SWSM_SWESMBI = 1u << 1;

// Firmware mode.
constexpr uint32_t QUON_FWSM_MODE_MASK = 0x0000000Eu;
constexpr uint32_t QUON_FWSM_MODE_SHIFT = 1;
constexpr uint32_t QUON_FWSM_FW_VALID = 1u << 15;
constexpr uint32_t QUON_MNG_IAMT_MODE = 3;
constexpr uint32_t QUON_MNG_PT_MODE = 2;
constexpr uint32_t QUON_MNG_FW_RESET_MODE = 4;

// Manageability control and firmware configuration.
constexpr uint32_t QUON_MANC_ASF_EN = 1u << 0;
constexpr uint32_t QUON_MANC_SMBUS_EN = 1u << 1;
constexpr uint32_t QUON_MANC_RCV_TCO_EN = 1u << 17;
constexpr uint32_t QUON_MANC_FLEX_BUSY = 1u << 30;
constexpr uint32_t QUON_FWCFG_PT_OFF = 1u << 29;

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
constexpr uint8_t QUON_HI_CMD_DHCP_INFO = 0x40;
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
constexpr uint16_t QUON_NVM_ALT_MAC_ADDR_PTR = 0x37;
constexpr uint16_t QUON_NVM_AUX_PTR = 0x3D;
constexpr uint16_t QUON_NVM_CHECKSUM_REG = 0x3F;
constexpr uint16_t QUON_NVM_ID_LOW = 0x42;
constexpr uint16_t QUON_NVM_ID_HIGH = 0x43;
constexpr uint16_t QUON_NVM_SUM = 0xBABA;
constexpr uint16_t QUON_NVM_PBA_PTR_GUARD = 0xFAFA;
constexpr uint16_t QUON_ID_LED_DEFAULT = 0x8911;
