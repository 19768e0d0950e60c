// Register offsets and fields of the 10-gigabit controllers, as the shared
// code and the module reach them, and the registers of their PHYs and
// pluggable modules: the family's one place for them. Offsets are byte
// offsets in the register window. A name that ends in a generation (_GORSI,
// _HAMLI) holds for that generation only; the others use the offset or the
// bit differently or not at all.
#pragma once

#include <stdint.h>

#include "src/zylpci.h"

// ------------------------------------------------------------ general
constexpr uint32_t ZORB_CTRL = 0x00000;
constexpr uint32_t ZORB_CTRL_GIO_DIS = 1u << 2;
constexpr uint32_t ZORB_CTRL_LNK_RST = 1u << 3;
constexpr uint32_t ZORB_CTRL_RST = 1u << 26;  // reads back as set while the reset runs
constexpr uint32_t ZORB_STATUS = 0x00008;  // a read of it flushes posted writes
constexpr uint32_t ZORB_STATUS_LAN_ID_SHIFT = 2;
constexpr uint32_t ZORB_STATUS_LAN_ID_MASK = 0x3u << ZORB_STATUS_LAN_ID_SHIFT;
constexpr uint32_t ZORB_STATUS_LAN_ID_1 = 1u << 2;  // the controller's second port
constexpr uint32_t ZORB_STATUS_GIO = 1u << 19;
constexpr uint32_t ZORB_STATUS_OVERHEAT = 1u << 20;  // bolsk: the thermal sensor tripped
constexpr uint32_t ZORB_CTRL_EXT = 0x00018;
constexpr uint32_t ZORB_CTRL_EXT_NS_DIS = 1u << 16;
constexpr uint32_t ZORB_CTRL_EXT_DOUBLE_VLAN = 1u << 26;  // with the transmit DMA's double VLAN bit
constexpr uint32_t ZORB_CTRL_EXT_DRV_LOAD = 1u << 28;
constexpr uint32_t ZORB_EICR = 0x00800;
constexpr uint32_t ZORB_EICR_LSC = 1u << 20;  // link status change
constexpr uint32_t ZORB_EIAC = 0x00810;
constexpr uint32_t ZORB_EIMS = 0x00880;
constexpr uint32_t ZORB_EIMC = 0x00888;
constexpr uint32_t ZORB_EIMS_ALL = 0xFFFFFFFF;  // every cause, to the mask set or clear register
constexpr uint32_t ZORB_GPIE = 0x11068;
constexpr uint32_t ZORB_GPIE_INTERRUPTS_OFF = 0xFFFFF;  // written when the interrupts go off
// Interrupt throttling per vector: the interval in bits 11:3 and 31:16.
constexpr uint32_t ZORB_EITR(uint32_t v) { return (v < 24 ? 0x00820 : 0x122A0) + 4 * v; }
constexpr uint32_t ZORB_EITR_INTERVAL_SHIFT = 3;
constexpr uint32_t ZORB_EITR_INTERVAL_MASK = 0xFFFF0FF8;
constexpr uint32_t ZORB_FACTPS = 0x10150;
constexpr uint32_t ZORB_FACTPS_MNGCG = 1u << 29;
constexpr uint32_t ZORB_FACTPS_LFS = 1u << 30;
constexpr uint32_t ZORB_FWSM = 0x10148;
constexpr uint32_t ZORB_FWSM_TS_ENABLED = 1u << 0;  // bolsk: thermal sensor handled by firmware
constexpr uint32_t ZORB_FWSM_MODE_MASK = 0x7u << 1;
constexpr uint32_t ZORB_FWSM_MODE_IPMI = 0x2u << 1;
constexpr uint32_t ZORB_FWSM_FW_VALID = 1u << 15;
constexpr uint32_t ZORB_MANC = 0x05820;
constexpr uint32_t ZORB_MANC_RCV_TCO_EN = 1u << 17;

// Software-definable pins. Their uses: pin 3 laser disable (1 = off), pin 5
// rate select with its output enable (multispeed fiber); pins 0 and 1 request
// and grant the I2C bus that the shared-bus device's two ports share.
constexpr uint32_t ZORB_ESDP = 0x00020;
constexpr uint32_t ZORB_ESDP_SDP0 = 1u << 0;
constexpr uint32_t ZORB_ESDP_SDP1 = 1u << 1;
constexpr uint32_t ZORB_ESDP_SDP3 = 1u << 3;
constexpr uint32_t ZORB_ESDP_SDP5 = 1u << 5;
constexpr uint32_t ZORB_ESDP_SDP2 = 1u << 2;  // bypass boards: pins 0-2 (bolsk), 0, 6 and 7 (hamli)
constexpr uint32_t ZORB_ESDP_SDP6 = 1u << 6;
constexpr uint32_t ZORB_ESDP_SDP7 = 1u << 7;
constexpr uint32_t ZORB_ESDP_DIR_SHIFT = 8;  // pin n's direction: bit n + 8
constexpr uint32_t ZORB_ESDP_SDP0_DIR = 1u << 8;
constexpr uint32_t ZORB_ESDP_SDP1_DIR = 1u << 9;
constexpr uint32_t ZORB_ESDP_SDP5_DIR = 1u << 13;
constexpr uint32_t ZORB_ESDP_SDP3_DIR = 1u << 11;
constexpr uint32_t ZORB_ESDP_SDP6_DIR = 1u << 14;
constexpr uint32_t ZORB_ESDP_SDP7_DIR = 1u << 15;
constexpr uint32_t ZORB_ESDP_SDP0_NATIVE = 1u << 16;
constexpr uint32_t ZORB_ESDP_SDP1_NATIVE = 1u << 17;

// LED control: four bits of mode and a blink bit per LED, one byte each.
constexpr uint32_t ZORB_LEDCTL = 0x00200;
constexpr uint32_t ZORB_LEDCTL_MODE_MASK = 0xF;
constexpr uint32_t ZORB_LEDCTL_IVRT = 1u << 6;  // the LED's output inverted
constexpr uint32_t ZORB_LEDCTL_BLINK = 1u << 7;
constexpr uint32_t ZORB_LEDCTL_LED_MASK = 0xFF;  // one LED's byte
constexpr uint32_t ZORB_LEDCTL_LED_SHIFT = 8;
constexpr uint32_t ZORB_LEDCTL_MODE_LINK_ACTIVE = 0x4;
constexpr uint32_t ZORB_LEDCTL_MODE_ON = 0xE;
constexpr uint32_t ZORB_LEDCTL_MODE_OFF = 0xF;

// PCI Express control.
constexpr uint32_t ZORB_GCR = 0x11000;
constexpr uint32_t ZORB_GCR_CMPL_TMOUT_MASK = 0xFu << 12;
constexpr uint32_t ZORB_GCR_CMPL_TMOUT_10MS = 1u << 12;
constexpr uint32_t ZORB_GCR_CMPL_TMOUT_RESEND = 1u << 16;
constexpr uint32_t ZORB_GCR_VF_MODE = 0x3;        // bits 1:0, set while virtual functions are on
constexpr uint32_t ZORB_GCR_CAP_VER2 = 1u << 18;  // the completion timeout is set in PCI configuration space
// Gorsi: bits cleared at every reset.
constexpr uint32_t ZORB_RESET_CLEAR_GORSI = 0x110B0;
constexpr uint32_t ZORB_RESET_CLEAR_GORSI_BITS = (1u << 6) | (1u << 9) | (1u << 18) | (1u << 21);

// The analog block behind an indirect window: register number in bits 15:8,
// data in bits 7:0.
constexpr uint32_t ZORB_ANALOG_GORSI = 0x04800;
constexpr uint32_t ZORB_ANALOG_HAMLI = 0x14F00;
constexpr uint32_t ZORB_ANALOG_REG_SHIFT = 8;
constexpr uint32_t ZORB_ANALOG_READ = 1u << 16;
// Gorsi analog registers.
constexpr uint32_t ZORB_ANALOG_GORSI_LOOPBACK_POWER = 0x24;
constexpr uint8_t ZORB_ANALOG_GORSI_LOOPBACK = 1u << 0;  // transceiver loopback
constexpr uint8_t ZORB_ANALOG_GORSI_POWER_DOWN = 1u << 4;
constexpr uint32_t ZORB_ANALOG_GORSI_TRANSCEIVER = 0x07;
constexpr uint8_t ZORB_ANALOG_GORSI_TRANSCEIVER_LOOPBACK = 1u << 4;
constexpr uint32_t ZORB_ANALOG_GORSI_LANE_10G = 0x0B;
constexpr uint32_t ZORB_ANALOG_GORSI_LANE_1G = 0x0C;
constexpr uint32_t ZORB_ANALOG_GORSI_LANE_AN = 0x0D;
constexpr uint8_t ZORB_ANALOG_GORSI_LANE_HIGH = 0xF0;
// Hamli analog registers, in pages: register 1 selects the page.
constexpr uint32_t ZORB_ANALOG_HAMLI_PAGE = 1;
constexpr uint8_t ZORB_ANALOG_HAMLI_PAGE_LOOPBACK = 4;
constexpr uint8_t ZORB_ANALOG_HAMLI_PAGE_EXTERNAL = 7;
constexpr uint32_t ZORB_ANALOG_HAMLI_CONTROL = 0x00;  // page 4
constexpr uint8_t ZORB_ANALOG_HAMLI_CONTROL_LOOPBACK = 1u << 0;
constexpr uint32_t ZORB_ANALOG_HAMLI_LOOPBACK = 0x86;  // page 4
constexpr uint8_t ZORB_ANALOG_HAMLI_LOOPBACK_EN = 1u << 1;
constexpr uint32_t ZORB_ANALOG_HAMLI_EXTERNAL = 0x03;          // page 7
constexpr uint8_t ZORB_ANALOG_HAMLI_EXTERNAL_LOOPBACK = 0x40;  // its value in external loopback

// ------------------------------------------------------------ EEPROM
constexpr uint32_t ZORB_EEC = 0x10010;
constexpr uint32_t ZORB_EEC_SK = 1u << 0;
constexpr uint32_t ZORB_EEC_CS = 1u << 1;
constexpr uint32_t ZORB_EEC_DI = 1u << 2;
constexpr uint32_t ZORB_EEC_DO = 1u << 3;
constexpr uint32_t ZORB_EEC_REQ = 1u << 6;
constexpr uint32_t ZORB_EEC_GNT = 1u << 7;
constexpr uint32_t ZORB_EEC_FWE_MASK = 0x3u << 4;  // flash write enable
constexpr uint32_t ZORB_EEC_FWE_DIS = 0x1u << 4;
constexpr uint32_t ZORB_EEC_FWE_EN = 0x2u << 4;
constexpr uint32_t ZORB_EEC_PRES = 1u << 8;
constexpr uint32_t ZORB_EEC_ADDR_SIZE = 1u << 10;
constexpr uint32_t ZORB_EEC_SIZE_SHIFT = 11;
constexpr uint32_t ZORB_EEC_SIZE_MASK = 0xFu << ZORB_EEC_SIZE_SHIFT;
constexpr uint32_t ZORB_EEC_FLUP = 1u << 23;
constexpr uint32_t ZORB_EEC_SEC1VAL = 1u << 25;
constexpr uint32_t ZORB_EEC_FLUDONE = 1u << 26;
constexpr uint32_t ZORB_EERD = 0x10014;
constexpr uint32_t ZORB_EEWR = 0x10018;
constexpr uint32_t ZORB_EERW_START = 1u << 0;
constexpr uint32_t ZORB_EERW_DONE = 1u << 1;
constexpr uint32_t ZORB_EERW_ADDR_SHIFT = 2;
constexpr uint32_t ZORB_EERW_DATA_SHIFT = 16;
constexpr uint32_t ZORB_EERW_ADDR_LAST = 0x3FFF;  // the last word the address field reaches

// ------------------------------------------------------------ EEPROM words
// Word indexes of the EEPROM (the shadow RAM on flash-backed parts) and
// their fields. A pointer word of 0 or 0xFFFF points nowhere.
constexpr uint16_t ZORB_EEPROM_BLANK_WORD = 0xFFFF;  // erased; as a pointer, none
constexpr uint16_t ZORB_EEPROM_CONTROL_WORD = 0x00;
// Its size field: 2^(field + 6) words. Bits 10:8 are also the flash size the
// flash-backed parts keep; bolsk's region is 64 K words when they read 4.
constexpr uint16_t ZORB_EEPROM_CONTROL_SIZE_SHIFT = 8;
constexpr uint16_t ZORB_EEPROM_CONTROL_SIZE_MASK = 0xFu << ZORB_EEPROM_CONTROL_SIZE_SHIFT;
constexpr uint16_t ZORB_EEPROM_CONTROL_SIZE_BIAS = 6;
constexpr uint16_t ZORB_EEPROM_CONTROL_FLASH_SIZE_MASK = 0x7u << ZORB_EEPROM_CONTROL_SIZE_SHIFT;
constexpr uint16_t ZORB_EEPROM_CONTROL_FLASH_SIZE_64K_WORDS = 0x4u << ZORB_EEPROM_CONTROL_SIZE_SHIFT;
// Bits 7:6 read 01 in the valid one of bolsk's two shadow-RAM banks.
constexpr uint16_t ZORB_EEPROM_CONTROL_SIGNATURE_MASK = 0x3u << 6;
constexpr uint16_t ZORB_EEPROM_CONTROL_SIGNATURE_VALID = 0x1u << 6;
// Word 1: bit 1 stops the link in D3 when neither manageability nor wake-up needs it.
constexpr uint16_t ZORB_EEPROM_LINK_CONTROL = 0x01;
constexpr uint16_t ZORB_EEPROM_LINK_CONTROL_STOP_ON_D3 = 1u << 1;
// Section pointers: the sections behind words 3 to 14 count in the checksum;
// the layer treats words 3 to 15 and the module initialisation pointer as
// pointers.
constexpr uint16_t ZORB_EEPROM_PTR_FIRST = 0x03;
constexpr uint16_t ZORB_EEPROM_PTR_LAST = 0x0E;
// A pointer with bit 15 set counts 4 KB sectors (2048 words).
constexpr uint16_t ZORB_EEPROM_PTR_IN_SECTORS = 1u << 15;
constexpr uint16_t ZORB_EEPROM_PTR_SECTORS_MASK = 0x7FFF;
constexpr uint16_t ZORB_EEPROM_MODULE4_PTR = 0x04;     // flash-module pointer 4
constexpr uint16_t ZORB_EEPROM_OPTION_ROM_PTR = 0x05;  // also a bolsk flash-module pointer
// PCI Express general section: word +5 its function control with the LAN
// swap bit, +7 (gorsi) the flash size in bits 10:8, +17 to +19 (hamli) a
// copy of port 0's MAC address.
constexpr uint16_t ZORB_EEPROM_PCIE_GENERAL_PTR = 0x06;
constexpr uint16_t ZORB_EEPROM_PCIE_FUNC_CTL = 5;
constexpr uint16_t ZORB_EEPROM_PCIE_FUNC_CTL_LAN_SWAP = 1u << 3;
constexpr uint16_t ZORB_EEPROM_PCIE_FUNC_CTL_LAN_SWAP_GORSI = 1u << 10;
// Gorsi: bit 1 with bits 0 and 3 clear makes the port answer as function 0.
constexpr uint16_t ZORB_EEPROM_PCIE_FUNC_CTL_LAN_DIS_GORSI = 1u << 1;
constexpr uint16_t ZORB_EEPROM_PCIE_FUNC_CTL_KEEP_GORSI = (1u << 0) | (1u << 3);
constexpr uint16_t ZORB_EEPROM_PCIE_FLASH_SIZE_GORSI = 7;
constexpr uint16_t ZORB_EEPROM_PCIE_FLASH_SIZE_SHIFT_GORSI = 8;
constexpr uint16_t ZORB_EEPROM_PCIE_PORT0_MAC_HAMLI = 17;
// Port sections: the LAN MAC address in the three words after the target.
constexpr uint16_t ZORB_EEPROM_PORT0_PTR = 0x09;
constexpr uint16_t ZORB_EEPROM_PORT1_PTR = 0x0A;
constexpr uint16_t ZORB_EEPROM_PORT_MAC = 1;
// Firmware (manageability) block: +2 the firmware module pointer with bit 15
// LESM enable; +4 a link to the version section, whose word 7 holds the
// firmware version.
constexpr uint16_t ZORB_EEPROM_FW_PTR = 0x0F;
constexpr uint16_t ZORB_EEPROM_FW_MODULE = 2;
constexpr uint16_t ZORB_EEPROM_FW_MODULE_LESM_EN = 1u << 15;
constexpr uint16_t ZORB_EEPROM_FW_VERSION_LINK = 4;
constexpr uint16_t ZORB_EEPROM_FW_VERSION = 7;
// Cundo: bit 11 of word 0x10 says the image carries no option ROM.
constexpr uint16_t ZORB_EEPROM_OPTION_ROM_CTL_CUNDO = 0x10;
constexpr uint16_t ZORB_EEPROM_NO_OPTION_ROM_CUNDO = 1u << 11;
constexpr uint16_t ZORB_EEPROM_PBA_0 = 0x15;  // part number, or 0xFAFA and a pointer
constexpr uint16_t ZORB_EEPROM_PBA_1 = 0x16;
constexpr uint16_t ZORB_EEPROM_PBA_PTR_GUARD = 0xFAFA;
// Boot block: word 0 bit 0 FCoE boot, +0x83 and +0x84 the option ROM build.
constexpr uint16_t ZORB_EEPROM_BOOT_BLOCK_PTR = 0x17;
constexpr uint16_t ZORB_EEPROM_BOOT_BLOCK_FCOE = 1u << 0;
constexpr uint16_t ZORB_EEPROM_BOOT_BUILD_HIGH = 0x83;
constexpr uint16_t ZORB_EEPROM_BOOT_BUILD_LOW = 0x84;
// Version words: major in bits 15:12, minor in 11:4, build in 3:0.
constexpr uint16_t ZORB_EEPROM_VERSION = 0x18;  // bolsk on
constexpr uint16_t ZORB_EEPROM_VERSION_MAJOR_SHIFT = 12;
constexpr uint16_t ZORB_EEPROM_VERSION_MINOR_SHIFT = 4;
constexpr uint16_t ZORB_EEPROM_VERSION_MINOR_MASK = 0xFF;
constexpr uint16_t ZORB_EEPROM_VERSION_BUILD_MASK = 0xF;
constexpr uint16_t ZORB_EEPROM_OEM_VERSION = 0x19;  // cundo also keeps an updated PHY firmware's version there
// Thermal sensors: the configuration word at the pointer (sensor count in
// bits 2:0, type in 5:3, the caution-to-maximum delta in 10:6), then a word
// a sensor (its limit in bits 7:0, its index in 9:8, its location in 13:10).
constexpr uint16_t ZORB_EEPROM_SENSOR_PTR = 0x26;
constexpr uint16_t ZORB_EEPROM_SENSOR_COUNT_MASK = 0x7;
constexpr uint16_t ZORB_EEPROM_SENSOR_TYPE_SHIFT = 3;
constexpr uint16_t ZORB_EEPROM_SENSOR_TYPE_MASK = 0x7;
constexpr uint16_t ZORB_EEPROM_SENSOR_DELTA_SHIFT = 6;
constexpr uint16_t ZORB_EEPROM_SENSOR_DELTA_MASK = 0x1F;
constexpr uint16_t ZORB_EEPROM_SENSOR_LIMIT_MASK = 0xFF;
constexpr uint16_t ZORB_EEPROM_SENSOR_INDEX_SHIFT = 8;
constexpr uint16_t ZORB_EEPROM_SENSOR_INDEX_MASK = 0x3;
constexpr uint16_t ZORB_EEPROM_SENSOR_LOCATION_SHIFT = 10;
constexpr uint16_t ZORB_EEPROM_SENSOR_LOCATION_MASK = 0xF;
// The sensor chip on the I2C bus: its temperature and limit register of
// each sensor index.
constexpr uint8_t ZORB_SENSOR_I2C_ADDR = 0xF8;
constexpr uint8_t ZORB_SENSOR_TEMP_REG[] = {0x00, 0x01, 0x23, 0x2A};
constexpr uint8_t ZORB_SENSOR_LIMIT_REG[] = {0x20, 0x19, 0x1A, 0x30};
constexpr uint16_t ZORB_EEPROM_ALT_SAN_MAC_PTR = 0x27;
// The alternate SAN block: word 0 capabilities, port 0's address at +1,
// port 1's at +4, the world-wide node and port name prefixes at +7 and +8.
constexpr uint16_t ZORB_EEPROM_ALT_SAN_CAPS_VALID = 1u << 0;
constexpr uint16_t ZORB_EEPROM_ALT_SAN_PORT0_MAC = 1;
constexpr uint16_t ZORB_EEPROM_ALT_SAN_PORT1_MAC = 4;
constexpr uint16_t ZORB_EEPROM_ALT_SAN_WWNN = 7;
constexpr uint16_t ZORB_EEPROM_ALT_SAN_WWPN = 8;
constexpr uint16_t ZORB_EEPROM_SAN_MAC_PTR = 0x28;
// The eTrack id; gorsi and hamli keep their version text in it.
constexpr uint16_t ZORB_EEPROM_ETRACK_HIGH = 0x29;
constexpr uint16_t ZORB_EEPROM_ETRACK_LOW = 0x2A;
constexpr uint16_t ZORB_EEPROM_SFP_INIT_PTR = 0x2B;  // the pluggable-module initialisation lists
// The PHY initialisation script's records behind it: type in bits 15:12
// (delay, data, control), value in 11:0; control values start and end a script.
constexpr uint16_t ZORB_EEPROM_SCRIPT_TYPE_SHIFT = 12;
constexpr uint16_t ZORB_EEPROM_SCRIPT_VALUE_MASK = 0x0FFF;
constexpr uint16_t ZORB_EEPROM_SCRIPT_DELAY = 0x0;
constexpr uint16_t ZORB_EEPROM_SCRIPT_DATA = 0x1;
constexpr uint16_t ZORB_EEPROM_SCRIPT_CONTROL = 0xF;
constexpr uint16_t ZORB_EEPROM_SCRIPT_SOL = 0x000;
constexpr uint16_t ZORB_EEPROM_SCRIPT_EOL = 0x0FFF;
constexpr uint16_t ZORB_EEPROM_DEVICE_CAPS = 0x2C;
constexpr uint16_t ZORB_EEPROM_DEVICE_CAPS_ALLOW_ANY_SFP = 1u << 0;
constexpr uint16_t ZORB_EEPROM_NVM_ID_LOW = 0x2D;
constexpr uint16_t ZORB_EEPROM_NVM_ID_HIGH = 0x2E;
constexpr uint16_t ZORB_EEPROM_FCOE_CAPS = 0x33;
constexpr uint16_t ZORB_EEPROM_FCOE_CAPS_BOOT_EN = 1u << 5;
constexpr uint16_t ZORB_EEPROM_MAC_SLOTS_PTR = 0x37;  // two 3-word MAC address slots
// Flash-module pointers of the later generations.
constexpr uint16_t ZORB_EEPROM_FW_MODULE_PTR_CUNDO = 0x3A;
constexpr uint16_t ZORB_EEPROM_FREE_AREA_PTR_BOLSK = 0x3E;
constexpr uint16_t ZORB_EEPROM_FREE_AREA_PTR_CUNDO = 0x40;
constexpr uint16_t ZORB_EEPROM_FREE_AREA_SIZE_CUNDO = 0x41;

// ------------------------------------------------------------ flash
// Bit-banged flash pins and the flash size.
constexpr uint32_t ZORB_FLA = 0x1001C;
constexpr uint32_t ZORB_FLA_SCK = 1u << 0;
constexpr uint32_t ZORB_FLA_CE = 1u << 1;
constexpr uint32_t ZORB_FLA_SI = 1u << 2;
constexpr uint32_t ZORB_FLA_SO = 1u << 3;
constexpr uint8_t ZORB_FLA_SO_SHIFT = 3;
constexpr uint32_t ZORB_FLA_REQ = 1u << 4;
constexpr uint32_t ZORB_FLA_GNT = 1u << 5;
constexpr uint32_t ZORB_FLA_FLSW = 1u << 6;  // the flash sits behind the software interface
constexpr uint32_t ZORB_FLA_SIZE_LOW_SHIFT = 12;
constexpr uint32_t ZORB_FLA_SIZE_HIGH_SHIFT = 17;
constexpr uint32_t ZORB_FLA_SIZE_MASK = 0x7;  // 64 KB << the field
constexpr uint32_t ZORB_FLOP = 0x1013C;       // flash opcodes
// Cundo firmware update: bits 15:0 the module code, bit 29 done, bit 30 bad
// image, bit 31 start.
constexpr uint32_t ZORB_FLUP = 0x15F54;
constexpr uint32_t ZORB_FLUP_KEEP_MASK = 0xFFFF0000;
constexpr uint32_t ZORB_FLUP_MODULE_SHADOW_RAM = 0xFF;  // module codes
constexpr uint32_t ZORB_FLUP_MODULE_OPTION_ROM = 0xFE;
constexpr uint32_t ZORB_FLUP_MODULE_FIRMWARE = 0x01;
constexpr uint32_t ZORB_FLUP_MODULE_POINTER4 = 0x05;
// Cundo: bit 6 restarts the PHY after a PHY firmware update.
constexpr uint32_t ZORB_PHY_RESTART_CUNDO = 0x10210;
constexpr uint32_t ZORB_PHY_RESTART_CUNDO_BIT = 1u << 6;
// The flash software interface.
constexpr uint32_t ZORB_FLSWCTL = 0x15F48;
constexpr uint32_t ZORB_FLSWCTL_ADDR_MASK = 0x00FFFFFF;
constexpr uint32_t ZORB_FLSWCTL_CMD_MASK = 0xFu << 24;
constexpr uint32_t ZORB_FLSWCTL_CMD_WRITE = 0x1u << 24;
constexpr uint32_t ZORB_FLSWCTL_CMDV = 1u << 28;  // the command was accepted
constexpr uint32_t ZORB_FLSWCTL_DONE = 1u << 30;
constexpr uint32_t ZORB_FLSWDATA = 0x15F4C;
constexpr uint32_t ZORB_FLSWCNT = 0x15F50;
// Inside cundo's flash modules: the firmware module's version word at byte
// 0x290; the PHY firmware module's version at bytes 0x5FE (high) and 0x5FF.
constexpr uint32_t ZORB_FLASH_FW_VERSION_CUNDO = 0x290;
constexpr uint32_t ZORB_FLASH_PHY_FW_VERSION_HIGH_CUNDO = 0x5FE;
constexpr uint32_t ZORB_FLASH_PHY_FW_VERSION_LOW_CUNDO = 0x5FF;

// ------------------------------------------------------------ semaphores and host interface
constexpr uint32_t ZORB_SWSM = 0x10140;
constexpr uint32_t ZORB_SWSM_SMBI = 1u << 0;
constexpr uint32_t ZORB_SWSM_SWESMBI = 1u << 1;
constexpr uint32_t ZORB_SW_FW_SYNC = 0x10160;
constexpr uint32_t ZORB_SWFW_FW_SHIFT = 5;
// Its resources; the firmware's bit for mask m is m << 5.
constexpr uint16_t ZORB_GSSR_EEP_SM = 0x0001;
constexpr uint16_t ZORB_GSSR_PHY0_SM = 0x0002;
constexpr uint16_t ZORB_GSSR_PHY1_SM = 0x0004;
constexpr uint16_t ZORB_GSSR_MAC_CSR_SM = 0x0008;
constexpr uint16_t ZORB_GSSR_SW_MNG_SM = 0x0400;
constexpr uint32_t ZORB_SWFW_SW_MASK = 0xF;
constexpr uint32_t ZORB_SWFW_HW_EEPROM = 0x10;  // bolsk
constexpr uint32_t ZORB_SWFW_REGSMP = 1u << 31;
constexpr uint32_t ZORB_HICR = 0x15F00;
constexpr uint32_t ZORB_HICR_EN = 1u << 0;
constexpr uint32_t ZORB_HICR_C = 1u << 1;
constexpr uint32_t ZORB_HICR_SV = 1u << 2;
constexpr uint32_t ZORB_HI_DATA = 0x15800;
// Host-interface messages: command byte, data length byte in bits 15:8 of
// the header dword; the driver-version command with its data length.
constexpr uint32_t ZORB_HI_HDR_LENGTH_SHIFT = 8;
constexpr uint32_t ZORB_HI_HDR_LENGTH_MASK = 0xFFu << ZORB_HI_HDR_LENGTH_SHIFT;
constexpr uint8_t ZORB_HI_CMD_DRIVER_VERSION = 0xDD;
constexpr uint8_t ZORB_HI_DRIVER_VERSION_LENGTH = 5;
constexpr uint32_t ZORB_HI_MAX_BLOCK_BYTES = 1792;

// ------------------------------------------------------------ receive and transmit control
constexpr uint32_t ZORB_RXCTRL = 0x03000;
constexpr uint32_t ZORB_RTRUP2TC = 0x03020;
constexpr uint32_t ZORB_RTTUP2TC = 0x0C800;
constexpr uint32_t ZORB_UP2TC_IDENTITY = 0xFAC688;  // user priority i to traffic class i
constexpr uint32_t ZORB_UP2TC_BITS = 3;             // three bits a user priority
constexpr uint32_t ZORB_UP2TC_TC_MASK = 0x7;
// One traffic class instead of eight: bit 6 of 0x2430, on gorsi of 0x3D00;
// gorsi's receive side sets bit 31 of 0x50A0 for eight.
constexpr uint32_t ZORB_RTRPCS = 0x02430;
constexpr uint32_t ZORB_RTRPCS_ONE_TC = 1u << 6;
constexpr uint32_t ZORB_FCCFG_ONE_TC_GORSI = 1u << 6;
constexpr uint32_t ZORB_RX_TC_GORSI = 0x050A0;
constexpr uint32_t ZORB_RX_TC_GORSI_EIGHT = 1u << 31;
constexpr uint32_t ZORB_SECTXCTRL = 0x08800;
constexpr uint32_t ZORB_SECTXCTRL_IPSEC = 1u << 2;  // what the IPsec set-up writes
constexpr uint32_t ZORB_SECTX_THRESHOLD = 0x08808;
constexpr uint32_t ZORB_SECTX_THRESHOLD_IPSEC = 0x15;  // what the IPsec set-up writes
constexpr uint32_t ZORB_SECRXCTRL = 0x08D00;
constexpr uint32_t ZORB_SECRXCTRL_RX_DIS = 1u << 1;
constexpr uint32_t ZORB_SECRXSTAT = 0x08D04;
constexpr uint32_t ZORB_SECRXSTAT_RDY = 1u << 0;
constexpr uint32_t ZORB_RTTDQSEL = 0x04904;
constexpr uint32_t ZORB_RTTBCNRC = 0x04984;
constexpr uint32_t ZORB_REV0_CLEAR_HAMLI = 0x02F08;  // written 0 by the revision-0 start
constexpr uint32_t ZORB_RXCTRL_RXEN = 1u << 0;
constexpr uint32_t ZORB_DMATXCTL = 0x04A80;
constexpr uint32_t ZORB_DMATXCTL_TE = 1u << 0;
constexpr uint32_t ZORB_DMATXCTL_DOUBLE_VLAN = 1u << 3;
constexpr uint32_t ZORB_RDRXCTL = 0x02F00;
constexpr uint32_t ZORB_RDRXCTL_MVMEN = 1u << 5;   // queue mode of the pools
constexpr uint32_t ZORB_RDRXCTL_BIT7 = 1u << 7;    // cleared for the receive offloads
constexpr uint32_t ZORB_RDRXCTL_BIT12 = 1u << 12;  // set by a VF's receive unit when the DMA init is not done
constexpr uint32_t ZORB_RDRXCTL_DMAIDONE = 1u << 16;
// Transmit descriptor plane control: bit 0 cleared by the queue-control reset,
// bit 6 stops the arbiter while the queue layout changes.
constexpr uint32_t ZORB_RTTDCS = 0x04900;
constexpr uint32_t ZORB_RTTDCS_GORSI = 0x07F40;
constexpr uint32_t ZORB_RTTDCS_TDPAC = 1u << 0;
constexpr uint32_t ZORB_RTTDCS_ARBDIS = 1u << 6;
constexpr uint32_t ZORB_RTTPCS = 0x0CD00;
constexpr uint32_t ZORB_RTTPCS_TPPAC = 1u << 5;
constexpr uint32_t ZORB_HLREG0 = 0x04240;
constexpr uint32_t ZORB_HLREG0_TXCRCEN = 1u << 0;
constexpr uint32_t ZORB_HLREG0_RXCRCSTRP = 1u << 1;
constexpr uint32_t ZORB_HLREG0_JUMBOEN = 1u << 2;
constexpr uint32_t ZORB_HLREG0_TXPADEN = 1u << 10;
constexpr uint32_t ZORB_HLREG0_LPBK = 1u << 15;
constexpr uint32_t ZORB_MHADD = 0x04268;
constexpr uint32_t ZORB_MHADD_MFS_SHIFT = 16;  // maximum frame size in bits 31:16
constexpr uint32_t ZORB_MHADD_LOW_MASK = 0xFFFF;

// Queue register blocks: 64 bytes a queue; offsets within a block below.
constexpr uint32_t ZORB_QUEUE_STRIDE = 0x40;
constexpr uint32_t ZORB_RX_QUEUE_BLOCK_LOW = 0x01000;   // receive queues 0-63
constexpr uint32_t ZORB_RX_QUEUE_BLOCK_HIGH = 0x0C000;  // receive queues 64 on: 0xC000 + 64q
constexpr uint32_t ZORB_RX_QUEUES_IN_LOW_BLOCK = 64;
constexpr uint32_t ZORB_TX_QUEUE_BLOCK = 0x06000;
constexpr uint32_t ZORB_RX_QUEUE(uint32_t q) {
  return (q < ZORB_RX_QUEUES_IN_LOW_BLOCK ? ZORB_RX_QUEUE_BLOCK_LOW : ZORB_RX_QUEUE_BLOCK_HIGH) + ZORB_QUEUE_STRIDE * q;
}
constexpr uint32_t ZORB_TX_QUEUE(uint32_t q) { return ZORB_TX_QUEUE_BLOCK + ZORB_QUEUE_STRIDE * q; }
constexpr uint32_t ZORB_QUEUE_BAL = 0x00;
constexpr uint32_t ZORB_QUEUE_BAH = 0x04;
constexpr uint32_t ZORB_QUEUE_LEN = 0x08;
constexpr uint32_t ZORB_QUEUE_DCA_CTL = 0x0C;
constexpr uint32_t ZORB_QUEUE_HEAD = 0x10;
constexpr uint32_t ZORB_QUEUE_SRRCTL = 0x14;  // receive queues 16 on
constexpr uint32_t ZORB_QUEUE_TAIL = 0x18;
constexpr uint32_t ZORB_QUEUE_DCTL = 0x28;
constexpr uint32_t ZORB_QUEUE_RSCCTL = 0x2C;  // receive: bit 0 coalescing enable
constexpr uint32_t ZORB_RSCCTL_RSCEN = 1u << 0;
constexpr uint32_t ZORB_QUEUE_WB_LOW = 0x38;  // transmit head write-back address
constexpr uint32_t ZORB_QUEUE_WB_HIGH = 0x3C;
constexpr uint32_t ZORB_QUEUE_WB_ENABLE = 1u << 0;
constexpr uint32_t ZORB_XDCTL_ENABLE = 1u << 25;  // receive and transmit queue control
constexpr uint32_t ZORB_XDCTL_SWFLSH = 1u << 26;
constexpr uint32_t ZORB_RXDCTL_VME = 1u << 30;   // strip VLAN tags
constexpr uint32_t ZORB_SRRCTL_LOW_QUEUES = 16;  // their split receive control is apart
constexpr uint32_t ZORB_SRRCTL(uint32_t q) {
  return q < ZORB_SRRCTL_LOW_QUEUES ? 0x02100 + 4 * q : ZORB_RX_QUEUE(q) + ZORB_QUEUE_SRRCTL;
}
constexpr uint32_t ZORB_SRRCTL_BSIZEPKT_MASK = 0x3F;  // in KB
constexpr uint32_t ZORB_SRRCTL_BSIZEHDR_MASK = 0x3F00;
constexpr uint32_t ZORB_SRRCTL_DROP_MASK = 0x1Fu << 22;
constexpr uint32_t ZORB_SRRCTL_DESCTYPE_SHIFT = 25;
constexpr uint32_t ZORB_SRRCTL_DESCTYPE_MASK = 0x7u << ZORB_SRRCTL_DESCTYPE_SHIFT;
constexpr uint32_t ZORB_SRRCTL_DESCTYPE_LOW_MASK = 0x3u << ZORB_SRRCTL_DESCTYPE_SHIFT;  // what the PF rings set
constexpr uint32_t ZORB_DCA_TXCTRL_RO = 1u << 11;
constexpr uint32_t ZORB_DCA_RXCTRL_RO = 0xA000;  // data and header write relaxed ordering
constexpr uint32_t ZORB_GCR_EXT = 0x11050;
constexpr uint32_t ZORB_GCR_EXT_BUFFERS_CLEAR = 1u << 30;
constexpr uint32_t ZORB_GCR_EXT_VF_SET = 0x04C4B402;   // ORed in when virtual functions go on
constexpr uint32_t ZORB_GCR_EXT_VF_KEEP = 0xFB3B4BFC;  // kept when they go off
// Indirect access to the virtual functions' configuration registers.
constexpr uint32_t ZORB_INDIRECT_ADDR = 0x11088;
constexpr uint32_t ZORB_INDIRECT_ADDR_VF_SHIFT = 16;
constexpr uint32_t ZORB_INDIRECT_ADDR_REG_SHIFT = 2;  // the configuration dword's index
constexpr uint32_t ZORB_INDIRECT_ADDR_EN = 1u << 31;
constexpr uint32_t ZORB_INDIRECT_DATA = 0x1108C;
constexpr uint32_t ZORB_DROP_CTL = 0x00898;
constexpr uint32_t ZORB_DROP_CTL_MODE_MASK = 0x3u << 14;
constexpr uint32_t ZORB_DROP_CTL_MODE_VF = 0x2u << 14;
// Transmit queue layout: bits 3:0 the mode; 0xA with virtual functions.
constexpr uint32_t ZORB_MTQC = 0x08120;
constexpr uint32_t ZORB_MTQC_MODE_MASK = 0xF;
constexpr uint32_t ZORB_MTQC_VT_ENA = 1u << 1;
constexpr uint32_t ZORB_MTQC_VF_MODE = 0xA;
constexpr uint32_t ZORB_MTQC_DCB_MODE = 0xD;  // eight traffic classes

constexpr uint32_t ZORB_TXDCTL(uint32_t i) { return ZORB_TX_QUEUE(i) + ZORB_QUEUE_DCTL; }
constexpr uint32_t ZORB_DCA_TXCTRL(uint32_t i) { return ZORB_TX_QUEUE(i) + ZORB_QUEUE_DCA_CTL; }
constexpr uint32_t ZORB_DCA_TXCTRL_GORSI(uint32_t i) { return 0x07200 + 4 * i; }
constexpr uint32_t ZORB_RXDCTL(uint32_t i) { return ZORB_RX_QUEUE(i) + ZORB_QUEUE_DCTL; }
constexpr uint32_t ZORB_DCA_RXCTRL(uint32_t i) {  // queues 0-15 apart, as their split receive control
  return i < ZORB_SRRCTL_LOW_QUEUES ? 0x02200 + 4 * i : ZORB_RX_QUEUE(i) + ZORB_QUEUE_DCA_CTL;
}

// ------------------------------------------------------------ link
constexpr uint32_t ZORB_LINKS = 0x042A4;
constexpr uint32_t ZORB_LINKS_STATUS = 1u << 7;
constexpr uint32_t ZORB_LINKS_UP = 1u << 30;
constexpr uint32_t ZORB_LINKS_SPEED_SHIFT = 28;
constexpr uint32_t ZORB_LINKS_SPEED_MASK = 0x3u << ZORB_LINKS_SPEED_SHIFT;
constexpr uint32_t ZORB_LINKS_AN_COMPLETE = 1u << 31;
constexpr uint32_t ZORB_LINKS_SPEED_10G_GORSI = 1u << 29;
// Link control. Bits 15:13 the link mode; modes 0x8000 and above
// auto-negotiate the speeds that bits 31, 30 and 16 offer.
constexpr uint32_t ZORB_AUTOC = 0x042A0;
constexpr uint32_t ZORB_AUTOC_FLU = 1u << 0;  // force the link up
constexpr uint32_t ZORB_AUTOC_10G_PMA_PMD_MASK = 0x3u << 7;
constexpr uint32_t ZORB_AUTOC_10G_XAUI = 0x2u << 7;
constexpr uint32_t ZORB_AUTOC_10G_KX4 = 0x1u << 7;
constexpr uint32_t ZORB_AUTOC_1G_PMA_PMD = 1u << 9;
constexpr uint32_t ZORB_AUTOC_AN_RESTART = 1u << 12;
constexpr uint32_t ZORB_AUTOC_LMS_MASK = 0x7u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_1G_LINK_NO_AN = 0x0u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_10G_LINK_NO_AN = 0x1u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_1G_AN = 0x2u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_10G_SERIAL_HAMLI = 0x3u << 13;  // physical layer from AUTOC2 bits 17:16
constexpr uint32_t ZORB_AUTOC_LMS_KX4_AN_GORSI = 0x4u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_KX4_KX_AN_HAMLI = 0x4u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_1G_100M_NO_AN_HAMLI = 0x5u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_KX4_AN_1G_AN_GORSI = 0x6u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_KX4_KX_KR_AN_HAMLI = 0x6u << 13;
constexpr uint32_t ZORB_AUTOC_LMS_KX4_KX_KR_SGMII_AN_HAMLI = 0x7u << 13;
constexpr uint32_t ZORB_AUTOC_KR_SUPP = 1u << 16;   // offer 10 Gb/s KR
constexpr uint32_t ZORB_AUTOC_KX_SUPP = 1u << 30;   // offer 1 Gb/s
constexpr uint32_t ZORB_AUTOC_KX4_SUPP = 1u << 31;  // offer 10 Gb/s
constexpr uint32_t ZORB_AUTOC2 = 0x042A8;
constexpr uint32_t ZORB_AUTOC2_10G_SERIAL_PMA_PMD_MASK = 0x3u << 16;
constexpr uint32_t ZORB_AUTOC2_10G_KR = 0x0u << 16;
constexpr uint32_t ZORB_AUTOC2_10G_XFI = 0x1u << 16;
constexpr uint32_t ZORB_AUTOC2_10G_SFI = 0x2u << 16;
constexpr uint32_t ZORB_AUTOC2_UPPER_MASK = 0xFFFF0000u;  // the bits a reset restores from the saved value
constexpr uint32_t ZORB_AUTOC2_LINK_DISABLE_ON_D3 = 1u << 28;
constexpr uint32_t ZORB_AUTOC2_LINK_DISABLE = 1u << 30;
constexpr uint32_t ZORB_AUTOC2_LINK_DISABLE_MASK = 0x7u << 28;  // cleared before every link change
constexpr uint32_t ZORB_AUTOC_SYM_PAUSE = 1u << 28;
constexpr uint32_t ZORB_AUTOC_ASM_PAUSE = 1u << 29;
constexpr uint32_t ZORB_ANLP1 = 0x042B0;
constexpr uint32_t ZORB_ANLP1_SYM_PAUSE = 1u << 10;
constexpr uint32_t ZORB_ANLP1_ASM_PAUSE = 1u << 11;
// Bit 0: the manageability firmware keeps the link.
constexpr uint32_t ZORB_MNG_LINK = 0x042D0;
constexpr uint32_t ZORB_MNG_LINK_ON = 1u << 0;
constexpr uint32_t ZORB_ANLP1_AN_STATE_MASK = 0xFu << 16;
// MAC control (bolsk on): bit 0 and bits 18:16 force the link up at a fixed speed.
constexpr uint32_t ZORB_MACC = 0x04330;
constexpr uint32_t ZORB_MACC_FLU = 1u << 0;  // also the MAC and PHY loopback enable
constexpr uint32_t ZORB_MACC_FSV_MASK = 0x7u << 16;
// The register whose bit 11 the PHY loopback of PHYs without a loopback
// bit of their own toggles: it forces the link up.
constexpr uint32_t ZORB_PHY_LOOPBACK_CTL = 0x042B8;
constexpr uint32_t ZORB_PHY_LOOPBACK_CTL_FLU = 1u << 11;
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
constexpr uint32_t ZORB_FCRTL(uint32_t n) { return 0x03220 + 4 * n; }
constexpr uint32_t ZORB_FCRTH(uint32_t n) { return 0x03260 + 4 * n; }
constexpr uint32_t ZORB_FCRTL_GORSI(uint32_t n) { return 0x03220 + 8 * n; }
constexpr uint32_t ZORB_FCRTH_GORSI(uint32_t n) { return 0x03260 + 8 * n; }
// Gorsi: receive flow control lives in the filter control register.
constexpr uint32_t ZORB_FCTRL_DPF_GORSI = 1u << 13;
constexpr uint32_t ZORB_FCTRL_RPFCE_GORSI = 1u << 14;
constexpr uint32_t ZORB_FCTRL_RFCE_GORSI = 1u << 15;
constexpr uint32_t ZORB_RXPBSIZE(uint32_t n) { return 0x03C00 + 4 * n; }
constexpr uint32_t ZORB_FCTTV(uint32_t n) { return 0x03200 + 4 * n; }  // two traffic classes each
constexpr uint32_t ZORB_FCTTV_HIGH_SHIFT = 16;
constexpr uint32_t ZORB_FCTTV_LOW_MASK = 0xFFFF;
constexpr uint32_t ZORB_FCTTV_BOTH = 0x10001;  // times a pause time: the same to both classes

// ------------------------------------------------------------ packet buffers
constexpr uint32_t ZORB_TXPBSIZE(uint32_t n) { return 0x0CC00 + 4 * n; }
constexpr uint32_t ZORB_TXPBTHRESH(uint32_t n) { return 0x04950 + 4 * n; }
constexpr uint32_t ZORB_MAX_PACKET_BUFFERS = 8;
constexpr uint32_t ZORB_PBSIZE_SHIFT = 10;  // both sizes: KB in bits 19:10
constexpr uint32_t ZORB_PBSIZE_MASK = 0x3FFu << ZORB_PBSIZE_SHIFT;
// DMA coalescing (cundo).
constexpr uint32_t ZORB_DMACR = 0x02400;
constexpr uint32_t ZORB_DMACR_WATCHDOG_MASK = 0xFFFF;
constexpr uint32_t ZORB_DMACR_HIGH_PRI_SHIFT = 16;
constexpr uint32_t ZORB_DMACR_KEEP_MASK = 0xFFu << 24;
constexpr uint32_t ZORB_DMACR_LX_COAL = 1u << 28;
constexpr uint32_t ZORB_DMACR_EN = 1u << 31;
constexpr uint32_t ZORB_DMACCTL = 0x15F20;
constexpr uint32_t ZORB_DMACCTL_CLEAR_MASK = 0xFFFFu << 4;  // bits 19:4
constexpr uint32_t ZORB_DMCTH(uint32_t n) { return 0x03300 + 4 * n; }
constexpr uint32_t ZORB_DMCTH_MASK = 0x1FF;

// ------------------------------------------------------------ address filters
constexpr uint32_t ZORB_RAL(uint32_t n) { return n <= 15 ? 0x05400 + 8 * n : 0x0A200 + 8 * n; }
constexpr uint32_t ZORB_RAH(uint32_t n) { return ZORB_RAL(n) + 4; }
constexpr uint32_t ZORB_RAH_VIND_SHIFT_GORSI = 18;  // gorsi: the entry's pool
constexpr uint32_t ZORB_RAH_VIND_MASK_GORSI = 0xFu << ZORB_RAH_VIND_SHIFT_GORSI;
constexpr uint32_t ZORB_RAH_ADDR_MASK = 0xFFFF;  // address bytes 4 and 5
constexpr uint32_t ZORB_RAH_AV = 1u << 31;
constexpr uint32_t ZORB_RAH_KEEP = 0x7FFF0000;
constexpr uint32_t ZORB_MPSAR_LO(uint32_t n) { return 0x0A600 + 8 * n; }
constexpr uint32_t ZORB_MPSAR_HI(uint32_t n) { return 0x0A604 + 8 * n; }
constexpr uint32_t ZORB_MPSAR_POOL(uint32_t pool) { return 1u << (pool % 32); }  // in LO for pools 0-31, else HI
constexpr uint32_t ZORB_FCTRL = 0x05080;
constexpr uint32_t ZORB_FCTRL_SBP = 1u << 1;  // store bad packets
constexpr uint32_t ZORB_FCTRL_MPE = 1u << 8;
constexpr uint32_t ZORB_FCTRL_UPE = 1u << 9;
constexpr uint32_t ZORB_FCTRL_BAM = 1u << 10;
constexpr uint32_t ZORB_VLNCTRL = 0x05088;
constexpr uint32_t ZORB_VLNCTRL_VET_MASK = 0xFFFF;  // the VLAN EtherType
constexpr uint32_t ZORB_VLNCTRL_CFIEN = 1u << 29;
constexpr uint32_t ZORB_VLNCTRL_VFE = 1u << 30;
constexpr uint32_t ZORB_VLNCTRL_VME_GORSI = 1u << 31;
constexpr uint32_t ZORB_MRQC = 0x05818;
constexpr uint32_t ZORB_MRQC_RSSEN = 0x1;
constexpr uint32_t ZORB_MRQC_DCB = 0x2;  // eight traffic classes
constexpr uint32_t ZORB_MRQC_VMDQ_EN = 0x8;
constexpr uint32_t ZORB_MRQC_MODE_MASK = 0xFFFF;
constexpr uint32_t ZORB_MRQC_RSS_FIELDS = 0x338000;  // the header fields the hash covers
constexpr uint32_t ZORB_RXCSUM = 0x05000;
constexpr uint32_t ZORB_RXCSUM_PCSD = 1u << 13;  // the checksum field carries the hash
constexpr uint32_t ZORB_RETA(uint32_t i) { return i < 32 ? 0x05C00 + 4 * i : 0x0EE80 + 4 * (i - 32); }
constexpr uint32_t ZORB_RETA_ENTRY_MASK = 0xF;  // a byte per entry
constexpr uint32_t ZORB_RSSRK(uint32_t i) { return 0x05C80 + 4 * i; }
constexpr uint32_t ZORB_MRQC_VMDQ_RSS_32P = 0xA;  // pools with four receive-side scaling queues each
constexpr uint32_t ZORB_MRQC_VMDQ_RSS_64P = 0xB;  // pools with two
constexpr uint32_t ZORB_MRQC_GORSI = 0x0581C;
constexpr uint32_t ZORB_MRQC_GORSI_VMDQ = 1u << 0;
constexpr uint32_t ZORB_MRQC_GORSI_SECOND = 1u << 1;
constexpr uint32_t ZORB_PFVFRE(uint32_t n) { return 0x051E0 + 4 * n; }  // receive enable of pools 32n..32n+31
constexpr uint32_t ZORB_PFVFTE(uint32_t n) { return 0x08110 + 4 * n; }  // transmit enable
// Per-pool register; bits 31:29 the queues of the pool.
constexpr uint32_t ZORB_PSRTYPE(uint32_t p) { return p <= 15 ? 0x05480 + 4 * p : 0x0EA00 + 4 * p; }
constexpr uint32_t ZORB_PSRTYPE_RQPL_SHIFT = 29;
constexpr uint32_t ZORB_PSRTYPE_RX_OFFLOAD = (1u << 4) | (1u << 8);  // set for the receive offloads
constexpr uint32_t ZORB_VMOLR(uint32_t n) { return 0x0F000 + 4 * n; }
constexpr uint32_t ZORB_VMOLR_AUPE = 1u << 24;
constexpr uint32_t ZORB_VMOLR_BAM = 1u << 27;
constexpr uint32_t ZORB_VMOLR_MPE = 1u << 28;
constexpr uint32_t ZORB_MCSTCTRL = 0x05090;
constexpr uint32_t ZORB_MCSTCTRL_MFE = 1u << 2;
constexpr uint32_t ZORB_MTA(uint32_t n) { return 0x05200 + 4 * n; }
constexpr uint32_t ZORB_UTA(uint32_t n) { return 0x0F400 + 4 * n; }
constexpr uint32_t ZORB_VFTA(uint32_t n) { return 0x0A000 + 4 * n; }
// The multicast and VLAN tables alike: a bit index's register in bits 11:5,
// its bit in 4:0.
constexpr uint32_t ZORB_TABLE_REG_SHIFT = 5;
constexpr uint32_t ZORB_TABLE_REG_MASK = 0x7F;
constexpr uint32_t ZORB_TABLE_BIT_MASK = 0x1F;
// Gorsi: the VLAN pool index table, eight 4-bit pool indexes per register.
constexpr uint32_t ZORB_VFTAVIND_GORSI(uint32_t j, uint32_t i) { return 0x0A200 + 0x200 * j + 4 * i; }
constexpr uint32_t ZORB_VFTAVIND_POOL_MASK_GORSI = 0xF;
constexpr uint32_t ZORB_VLVF(uint32_t n) { return 0x0F100 + 4 * n; }
constexpr uint32_t ZORB_VLVF_VIEN = 1u << 31;
constexpr uint32_t ZORB_VLVF_VLANID_MASK = 0xFFF;
constexpr uint32_t ZORB_VLVFB_LO(uint32_t n) { return 0x0F200 + 8 * n; }
constexpr uint32_t ZORB_VLVFB_HI(uint32_t n) { return 0x0F204 + 8 * n; }
constexpr uint32_t ZORB_VT_CTL = 0x051B0;
constexpr uint32_t ZORB_VT_CTL_VT_ENABLE = 1u << 0;
constexpr uint32_t ZORB_SPOOF(uint32_t n) { return 0x08200 + 4 * n; }
constexpr uint32_t ZORB_SPOOF_VLAN_SHIFT = 8;
constexpr uint32_t ZORB_SPOOF_MAC_ALL = 0xFF;  // MAC anti-spoofing of all eight pools of a register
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
constexpr uint32_t ZORB_VFMBMEM(uint32_t i) { return 0x00200 + 4 * i; }
constexpr uint32_t ZORB_PFMAILBOX(uint32_t vf) { return 0x04B00 + 4 * vf; }
constexpr uint32_t ZORB_PFMAILBOX_STS = 1u << 0;
constexpr uint32_t ZORB_PFMAILBOX_ACK = 1u << 1;
constexpr uint32_t ZORB_PFMAILBOX_PFU = 1u << 3;
constexpr uint32_t ZORB_PFMBMEM(uint32_t vf, uint32_t i) { return 0x13000 + 64 * vf + 4 * i; }
constexpr uint32_t ZORB_MBVFICR(uint32_t index) { return 0x00710 + 4 * index; }
constexpr uint32_t ZORB_VFLRE_HAMLI_LOW = 0x00600;
constexpr uint32_t ZORB_VFLRE_HAMLI_HIGH = 0x001C0;
constexpr uint32_t ZORB_VFLREC(uint32_t index) { return 0x00700 + 4 * index; }

// ------------------------------------------------------------ receive flow filters
// The flow table (hamli on).
constexpr uint32_t ZORB_DVTCTRL = 0x0EE00;
constexpr uint32_t ZORB_DVTCTRL_INIT_DONE = 1u << 3;
constexpr uint32_t ZORB_DVTIPSA = 0x0EE18;
constexpr uint32_t ZORB_DVTIPDA = 0x0EE1C;
constexpr uint32_t ZORB_DVTPORT = 0x0EE20;
constexpr uint32_t ZORB_DVTVLAN = 0x0EE24;
constexpr uint32_t ZORB_DVTHASH = 0x0EE28;
// The hash word: in signature mode the bucket in bits 14:0 and the signature
// in 30:16; in perfect mode the bucket in 12:0 and the soft id in 31:16.
constexpr uint32_t ZORB_DVTHASH_BUCKET_MASK = 0x7FFF;
constexpr uint32_t ZORB_DVTHASH_SIG_MASK = 0x7FFF0000;
constexpr uint32_t ZORB_DVTHASH_PERFECT_BUCKET_MASK = 0x1FFF;
constexpr uint32_t ZORB_DVTHASH_SOFT_ID_SHIFT = 16;
constexpr uint32_t ZORB_DVTPORT_DST_SHIFT = 16;   // destination port above the source port
constexpr uint32_t ZORB_DVTVLAN_FLEX_SHIFT = 16;  // flexible bytes above the VLAN tag
constexpr uint32_t ZORB_DVTCMD = 0x0EE2C;
constexpr uint32_t ZORB_DVTCMD_FLOW_TYPE_SHIFT = 5;
constexpr uint32_t ZORB_DVTCMD_RX_QUEUE_SHIFT = 16;
constexpr uint32_t ZORB_DVTCMD_POOL_SHIFT = 24;
constexpr uint32_t ZORB_DVTCMD_MASK = 0x3;
constexpr uint32_t ZORB_DVTCMD_ADD = 0x1;
constexpr uint32_t ZORB_DVTCMD_REMOVE = 0x2;
constexpr uint32_t ZORB_DVTCMD_QUERY = 0x3;
constexpr uint32_t ZORB_DVTCMD_FILTER_VALID = 1u << 2;
constexpr uint32_t ZORB_DVTCMD_DROP = 1u << 9;
constexpr uint32_t ZORB_DVTCMD_CLEARHT = 1u << 8;
constexpr uint32_t ZORB_DVTFREE = 0x0EE38;
constexpr uint32_t ZORB_DVTDIP4M = 0x0EE3C;
constexpr uint32_t ZORB_DVTSIP4M = 0x0EE40;
constexpr uint32_t ZORB_DVTTCPM = 0x0EE44;
constexpr uint32_t ZORB_DVTUDPM = 0x0EE48;
constexpr uint32_t ZORB_DVTLEN = 0x0EE4C;
constexpr uint32_t ZORB_DVTUSTAT = 0x0EE50;
constexpr uint32_t ZORB_DVTFSTAT = 0x0EE54;
constexpr uint32_t ZORB_DVTMATCH = 0x0EE58;
constexpr uint32_t ZORB_DVTMISS = 0x0EE5C;
constexpr uint32_t ZORB_DVTHKEY = 0x0EE68;
constexpr uint32_t ZORB_DVTSKEY = 0x0EE6C;
constexpr uint32_t ZORB_DVTM = 0x0EE70;
// The field mask: each bit leaves a field out of the match.
constexpr uint32_t ZORB_DVTM_VLANID = 1u << 0;
constexpr uint32_t ZORB_DVTM_VLANP = 1u << 1;
constexpr uint32_t ZORB_DVTM_POOL = 1u << 2;
constexpr uint32_t ZORB_DVTM_L4P = 1u << 3;  // the protocol and the ports
constexpr uint32_t ZORB_DVTM_FLEX = 1u << 4;
constexpr uint32_t ZORB_DVTM_BIT5 = 1u << 5;  // set in every mask the shared code writes
constexpr uint32_t ZORB_DVTM_POOL_VLAN = ZORB_DVTM_VLANID | ZORB_DVTM_VLANP | ZORB_DVTM_POOL;
// Table control values of the two filter kinds, and the add command with its
// bits 3, 11 and 15.
constexpr uint32_t ZORB_DVTCTRL_SIGNATURE = 0x4A060000;
constexpr uint32_t ZORB_DVTCTRL_PERFECT = 0x4A067F30;
constexpr uint32_t ZORB_DVTCMD_ADD_FLOW = 0x8809;
// Five-tuple filters.
constexpr uint32_t ZORB_SAQF(uint32_t n) { return 0x0E000 + 4 * n; }
constexpr uint32_t ZORB_DAQF(uint32_t n) { return 0x0E200 + 4 * n; }
constexpr uint32_t ZORB_SDPQF(uint32_t n) { return 0x0E400 + 4 * n; }
constexpr uint32_t ZORB_SDPQF_DST_PORT_SHIFT = 16;  // source port in bits 15:0
constexpr uint32_t ZORB_FTQF(uint32_t n) { return 0x0E600 + 4 * n; }
constexpr uint32_t ZORB_FTQF_PROTOCOL_MASK = 0x3;
constexpr uint32_t ZORB_FTQF_PRIORITY_SHIFT = 2;
constexpr uint32_t ZORB_FTQF_PRIORITY_MASK = 0x7;
constexpr uint32_t ZORB_FTQF_MASK_SHIFT = 25;
constexpr uint32_t ZORB_FTQF_MASK_MASK = 0x1F;
constexpr uint32_t ZORB_FTQF_BIT30 = 1u << 30;  // always set with a filter
constexpr uint32_t ZORB_FTQF_POOL = 1u << 31;
constexpr uint32_t ZORB_L34TIMIR(uint32_t n) { return 0x0E800 + 4 * n; }
constexpr uint32_t ZORB_L34TIMIR_QUEUE_SHIFT = 21;
constexpr uint32_t ZORB_L34TIMIR_QUEUE_MASK = 0x7Fu << ZORB_L34TIMIR_QUEUE_SHIFT;

// ------------------------------------------------------------ Vantrel and IPsec engines
constexpr uint32_t ZORB_VRELTXCTRL = 0x08A04;
constexpr uint32_t ZORB_VRELTXCTRL_MODE_MASK = 0x3;
constexpr uint32_t ZORB_VRELTXCTRL_FLAG = 1u << 5;
constexpr uint32_t ZORB_VRELTXCTRL_VALUE_MASK = 0xFFFFFF00;
constexpr uint32_t ZORB_VRELTXSCL = 0x08A08;
constexpr uint32_t ZORB_VRELTXSCH = 0x08A0C;
constexpr uint32_t ZORB_VRELTXSA = 0x08A10;
constexpr uint32_t ZORB_VRELTXSA_BIT3 = 1u << 3;  // always set
constexpr uint32_t ZORB_VRELTXSA_SELECT2 = 1u << 4;  // the transmit SA select is 2
constexpr uint32_t ZORB_VRELTXPN0 = 0x08A14;
constexpr uint32_t ZORB_VRELTXKEY = 0x08A1C;
constexpr uint32_t ZORB_VRELRXCTRL = 0x08F04;
constexpr uint32_t ZORB_VRELRXCTRL_MODE_SHIFT = 2;
constexpr uint32_t ZORB_VRELRXCTRL_MODE_MASK = 0x3u << ZORB_VRELRXCTRL_MODE_SHIFT;
constexpr uint32_t ZORB_VRELRXCTRL_BITS_5_4 = 0x3u << 4;  // cleared by the set-up
constexpr uint32_t ZORB_VRELRXCTRL_FLAG_A = 1u << 6;
constexpr uint32_t ZORB_VRELRXCTRL_FLAG_B = 1u << 7;
constexpr uint32_t ZORB_VRELRXSCL = 0x08F08;
constexpr uint32_t ZORB_VRELRXSCH = 0x08F0C;
constexpr uint32_t ZORB_VRELRXSCH_PORT_SHIFT = 16;  // the port field above the SC's bits 15:0
constexpr uint32_t ZORB_VRELRXSA = 0x08F10;
constexpr uint32_t ZORB_VRELRXSA_BITS_MASK = 0x3;  // the configured receive SA bits
constexpr uint32_t ZORB_VRELRXSA_FLAG = 1u << 2;
constexpr uint32_t ZORB_VRELRXSAV = 0x08F14;  // set to 1 with the receive SA
constexpr uint32_t ZORB_VRELRXPN = 0x08F18;
constexpr uint32_t ZORB_VRELRXPN_FIRST = 0x01000000;  // packet number 1, byte-swapped as the transmit one
constexpr uint32_t ZORB_VRELRXKEY = 0x08F20;
constexpr uint32_t ZORB_IPSTX_IDX = 0x08900;
constexpr uint32_t ZORB_IPSTX_SALT = 0x08904;
constexpr uint32_t ZORB_IPSTX_KEY = 0x08908;
constexpr uint32_t ZORB_IPSRX_IDX = 0x08E00;
constexpr uint32_t ZORB_IPSRX_IPADDR = 0x08E04;
constexpr uint32_t ZORB_IPSRX_SPI = 0x08E14;
constexpr uint32_t ZORB_IPSRX_IPIDX = 0x08E18;
constexpr uint32_t ZORB_IPSRX_KEY = 0x08E1C;
constexpr uint32_t ZORB_IPSRX_SALT = 0x08E2C;
constexpr uint32_t ZORB_IPSRX_MOD = 0x08E30;
constexpr uint32_t ZORB_IPSRX_MOD_VALID = 1u << 0;
constexpr uint32_t ZORB_IPSRX_MOD_PROTO = 1u << 2;  // the entry's mode is not 0
constexpr uint32_t ZORB_IPSRX_MOD_MODE2 = 1u << 3;  // the entry's mode is 2
constexpr uint32_t ZORB_IPSRX_MOD_IPV6 = 1u << 4;
constexpr uint32_t ZORB_IPSRX_MOD_FIELDS =
    ZORB_IPSRX_MOD_VALID | ZORB_IPSRX_MOD_PROTO | ZORB_IPSRX_MOD_MODE2 | ZORB_IPSRX_MOD_IPV6;
// The index registers of both directions.
constexpr uint32_t ZORB_IPS_IDX_EN = 1u << 0;
constexpr uint32_t ZORB_IPSRX_IDX_TABLE_MASK = 0x3u << 1;
constexpr uint32_t ZORB_IPSRX_TABLE_IP = 0x1u << 1;
constexpr uint32_t ZORB_IPSRX_TABLE_SPI = 0x2u << 1;
constexpr uint32_t ZORB_IPSRX_TABLE_KEY = 0x3u << 1;
constexpr uint32_t ZORB_IPS_IDX_SHIFT = 3;
constexpr uint32_t ZORB_IPS_IDX_MASK = 0x3FFu << ZORB_IPS_IDX_SHIFT;
constexpr uint32_t ZORB_IPS_IDX_READ = 1u << 30;
constexpr uint32_t ZORB_IPS_IDX_WRITE = 1u << 31;

// ------------------------------------------------------------ time synchronisation and wake-up
constexpr uint32_t ZORB_TSYNCTXCTL = 0x08C00;
constexpr uint32_t ZORB_TXSTMPL = 0x08C04;
constexpr uint32_t ZORB_TXSTMPH = 0x08C08;
constexpr uint32_t ZORB_SYSTIML = 0x08C0C;
constexpr uint32_t ZORB_SYSTIMH = 0x08C10;
constexpr uint32_t ZORB_TIMINCA = 0x08C14;
constexpr uint32_t ZORB_TIMINCA_ONE_PERIOD = 1u << 24;
constexpr uint32_t ZORB_TIMINCA_INCVALUE_MASK = 0xFFFFFF;
constexpr uint32_t ZORB_TIMADJL = 0x08C18;
constexpr uint32_t ZORB_TIMADJL_MASK = 0x3FFFFFFF;
constexpr uint32_t ZORB_TIMADJH = 0x08C1C;
constexpr uint32_t ZORB_TIMADJH_MASK = 0x7FFFFFFF;
constexpr uint32_t ZORB_TIMADJ_SIGN = 1u << 31;
constexpr uint32_t ZORB_TSAUXC = 0x08C20;
constexpr uint32_t ZORB_TSAUXC_WRITING = 1u << 31;  // set while the system time is written
constexpr uint32_t ZORB_TSYNCRXCTL = 0x05188;
constexpr uint32_t ZORB_TSYNC_VALID = 1u << 0;  // both stamp controls: a stamp is latched
constexpr uint32_t ZORB_TSYNC_ENABLE = 1u << 4;
constexpr uint32_t ZORB_RXSTMPL = 0x051E8;
constexpr uint32_t ZORB_RXSTMPH = 0x051A4;
constexpr uint32_t ZORB_RXSATRH = 0x051A8;
constexpr uint32_t ZORB_RXMTRL = 0x05120;
constexpr uint32_t ZORB_RXMTRL_MESSAGE_TYPE_DEFAULT = 0x100;  // with the parameters' first word 0
constexpr uint32_t ZORB_ETQF(uint32_t n) { return 0x05128 + 4 * n; }  // EtherType filters
constexpr uint32_t ZORB_ETQF_1588 = 1u << 30;
constexpr uint32_t ZORB_ETQF_FILTER_EN = 1u << 31;
constexpr uint32_t ZORB_ETQF_BCN = 1u << 28;
constexpr uint32_t ZORB_ETQF_FCOE = 1u << 27;  // set in the FCoE EtherType filter
constexpr uint32_t ZORB_ETQS(uint32_t n) { return 0x0EC00 + 4 * n; }  // their queues
constexpr uint32_t ZORB_ETQS_QUEUE_SHIFT = 16;
constexpr uint32_t ZORB_ETQS_QUEUE_MASK = 0x7Fu << ZORB_ETQS_QUEUE_SHIFT;
constexpr uint32_t ZORB_ETQS_QUEUE_EN = 1u << 31;
// Cleared in the FCoE filter's queue register: its redirection table steers.
constexpr uint32_t ZORB_ETQS_FCOE_OFF = ZORB_ETQS_QUEUE_EN | 1u << 26;
constexpr uint32_t ZORB_BCN_CTL = 0x08B00;
constexpr uint32_t ZORB_BCN_CTL_ETYPE_SHIFT = 16;  // the BCN EtherType
constexpr uint32_t ZORB_BCN_RATE = 0x04A90;
constexpr uint32_t ZORB_BCN_RATE_KEEP = 0x7FFFFF00;
constexpr uint32_t ZORB_BCN_RATE_OPEN = 0xFF;
constexpr uint32_t ZORB_FCRECTL = 0x0ED00;
constexpr uint32_t ZORB_FCRECTL_ENA = 1u << 0;
constexpr uint32_t ZORB_FCRECTL_LEGACY = 1u << 1;  // the FCoE test's legacy mode
constexpr uint32_t ZORB_FCRETA(uint32_t i) { return 0x0ED10 + 4 * i; }  // eight entries
constexpr uint32_t ZORB_WUC = 0x05808;
constexpr uint32_t ZORB_WUS = 0x05810;
// The three tag test register pairs.
constexpr uint32_t ZORB_TAG_TEST_A_LOW = 0x05B80;
constexpr uint32_t ZORB_TAG_TEST_A_HIGH = 0x05B84;
constexpr uint32_t ZORB_TAG_TEST_B_LOW = 0x05B88;
constexpr uint32_t ZORB_TAG_TEST_B_HIGH = 0x05B8C;
constexpr uint32_t ZORB_TAG_TEST_C_LOW = 0x05B00;
constexpr uint32_t ZORB_TAG_TEST_C_HIGH = 0x05B04;
// Their high registers: bit 31 turns a test on; the tag values it sends.
constexpr uint32_t ZORB_TAG_TEST_EN = 1u << 31;
constexpr uint32_t ZORB_TAG_TEST_A_TAG = 0x8909;
constexpr uint32_t ZORB_TAG_TEST_B_TAG = 0x3263;
// The fields the tests vary: A low bits 18 on, B high bits 19 on, C low
// bits 18 on and bits 16 and 17.
constexpr uint32_t ZORB_TAG_TEST_A_SHIFT = 18;
constexpr uint32_t ZORB_TAG_TEST_B_SHIFT = 19;
constexpr uint32_t ZORB_TAG_TEST_C_SHIFT = 18;
constexpr uint32_t ZORB_TAG_TEST_C_FLAG1_SHIFT = 16;
constexpr uint32_t ZORB_TAG_TEST_C_FLAG2_SHIFT = 17;

// ------------------------------------------------------------ virtual-function registers
constexpr uint32_t ZORB_VFCTRL = 0x0000;
constexpr uint32_t ZORB_VFCTRL_RST = 1u << 26;
constexpr uint32_t ZORB_VFSTATUS = 0x0008;
constexpr uint32_t ZORB_VFLINKS = 0x0010;
constexpr uint32_t ZORB_VFLINKS_UP = 1u << 30;
constexpr uint32_t ZORB_VFLINKS_SPEED_SHIFT = 28;
constexpr uint32_t ZORB_VFLINKS_SPEED_MASK = 3u << 28;
constexpr uint32_t ZORB_VFLINKS_SPEED_10G = 1u << 29;  // else 1 Gb/s
constexpr uint32_t ZORB_VFEICR = 0x0100;
constexpr uint32_t ZORB_VFEIMC = 0x010C;
constexpr uint32_t ZORB_VFEIMC_ALL = 7;
constexpr uint32_t ZORB_VFRXQ(uint32_t reg, uint32_t queue) { return 0x1000 + 64 * queue + reg; }
constexpr uint32_t ZORB_VFTXQ(uint32_t reg, uint32_t queue) { return 0x2000 + 64 * queue + reg; }
constexpr uint32_t ZORB_VFGPRC = 0x101C, ZORB_VFGORC = 0x1020, ZORB_VFMPRC = 0x1034;
constexpr uint32_t ZORB_VFGPTC = 0x201C, ZORB_VFGOTC = 0x2020;

// ------------------------------------------------------------ statistics and PCI configuration
// Counters the module's test traffic sums.
constexpr uint32_t ZORB_STAT_RX_GOOD = 0x04000;
constexpr uint32_t ZORB_STAT_RX_BYTES = 0x040D0;
constexpr uint32_t ZORB_STAT_TX_BYTES = 0x040D4;
constexpr uint32_t ZORB_MPC(uint32_t n) { return 0x03FA0 + 4 * n; }  // missed packets per packet buffer
constexpr uint32_t ZORB_GPRC = 0x04074;
constexpr uint32_t ZORB_BPRC = 0x04078;
constexpr uint32_t ZORB_MPRC = 0x0407C;
// The other clear-on-read counters, by the hardware's names; _GORSI ones are
// the first generation's, the ...CNT ones the later generations'.
constexpr uint32_t ZORB_ILLERRC = 0x04004;  // illegal bytes
constexpr uint32_t ZORB_ERRBC = 0x04008;    // error bytes
constexpr uint32_t ZORB_MSPDC = 0x04010;    // MAC short packets discarded
constexpr uint32_t ZORB_MLFC = 0x04034;     // MAC local faults
constexpr uint32_t ZORB_MRFC = 0x04038;     // MAC remote faults
constexpr uint32_t ZORB_RLEC = 0x04040;     // receive length errors
constexpr uint32_t ZORB_LXONTXC = 0x03F60;  // link XON and XOFF sent and received
constexpr uint32_t ZORB_LXOFFTXC = 0x03F68;
constexpr uint32_t ZORB_LXONRXC_GORSI = 0x0CF60;
constexpr uint32_t ZORB_LXOFFRXC_GORSI = 0x0CF68;
constexpr uint32_t ZORB_LXONRXCNT = 0x041A4;
constexpr uint32_t ZORB_LXOFFRXCNT = 0x041A8;
// Priority XON and XOFF, one per traffic class.
constexpr uint32_t ZORB_PXONTXC(uint32_t n) { return 0x03F00 + 4 * n; }
constexpr uint32_t ZORB_PXOFFTXC(uint32_t n) { return 0x03F20 + 4 * n; }
constexpr uint32_t ZORB_PXONRXC_GORSI(uint32_t n) { return 0x0CF00 + 4 * n; }
constexpr uint32_t ZORB_PXOFFRXC_GORSI(uint32_t n) { return 0x0CF20 + 4 * n; }
constexpr uint32_t ZORB_PXONRXCNT(uint32_t n) { return 0x04140 + 4 * n; }
constexpr uint32_t ZORB_PXOFFRXCNT(uint32_t n) { return 0x04160 + 4 * n; }
constexpr uint32_t ZORB_PXON2OFFCNT(uint32_t n) { return 0x03240 + 4 * n; }
constexpr uint32_t ZORB_RNBC_GORSI(uint32_t n) { return 0x03FC0 + 4 * n; }  // no receive buffers
// Received frames by size: six registers from 64 bytes to 1522, 4 apart;
// with GPRC, BPRC, MPRC above and GPTC ten in a run.
constexpr uint32_t ZORB_PRC64 = 0x0405C;
constexpr uint32_t ZORB_PRC64_TO_GPTC_COUNTERS = 10;
constexpr uint32_t ZORB_GPTC = 0x04080;
constexpr uint32_t ZORB_GORCL = 0x04088;  // good octets received, low and high
constexpr uint32_t ZORB_GORCH = 0x0408C;
constexpr uint32_t ZORB_GOTCL = 0x04090;  // good octets sent
constexpr uint32_t ZORB_GOTCH = 0x04094;
// Undersized, fragment, oversized and jabber frames, then the
// manageability frames received and dropped: six registers, 4 apart.
constexpr uint32_t ZORB_RUC = 0x040A4;
constexpr uint32_t ZORB_RUC_MNG_COUNTERS = 6;
constexpr uint32_t ZORB_MNGPTC = 0x0CF90;  // manageability frames sent
constexpr uint32_t ZORB_TORL = 0x040C0;    // total octets received, low and high
constexpr uint32_t ZORB_TORH = 0x040C4;
// From the receive-byte counter on: ten registers, 4 apart; the eight from
// PTC64 are the frames sent by size, multicast and broadcast.
constexpr uint32_t ZORB_STAT_BYTES_PTC_COUNTERS = 10;
constexpr uint32_t ZORB_PTC64 = 0x040D8;
constexpr uint32_t ZORB_PTC_COUNTERS = 8;
constexpr uint32_t ZORB_XEC = 0x04120;  // receive checksum errors
// Per queue (sixteen): packets and bytes received and sent, receive drops.
constexpr uint32_t ZORB_STAT_QUEUES = 16;
constexpr uint32_t ZORB_QPRC(uint32_t q) { return 0x01030 + 0x40 * q; }
constexpr uint32_t ZORB_QPTC(uint32_t q) { return 0x06030 + 0x40 * q; }
constexpr uint32_t ZORB_QBRC_L(uint32_t q) { return 0x01034 + 0x40 * q; }  // gorsi: the whole count
constexpr uint32_t ZORB_QBRC_H(uint32_t q) { return 0x01038 + 0x40 * q; }
constexpr uint32_t ZORB_QBTC_L(uint32_t q) { return 0x08700 + 8 * q; }
constexpr uint32_t ZORB_QBTC_H(uint32_t q) { return 0x08704 + 8 * q; }
constexpr uint32_t ZORB_QBTC_GORSI(uint32_t q) { return 0x06034 + 0x40 * q; }
constexpr uint32_t ZORB_QPRDC(uint32_t q) { return 0x01430 + 0x40 * q; }
// PCI configuration space: the PCI Express capability's registers where the
// controllers keep it.
constexpr uint32_t ZORB_PCIE_CAPABILITY = 0xA0;
constexpr uint32_t ZORB_PCIE_LINK_STATUS = ZORB_PCIE_CAPABILITY + kZylPciExpLinkStatus;
constexpr uint16_t ZORB_PCIE_LINK_WIDTH_MASK = 0x3F0;
constexpr uint16_t ZORB_PCIE_LINK_WIDTH_1 = 0x10;
constexpr uint16_t ZORB_PCIE_LINK_WIDTH_2 = 0x20;
constexpr uint16_t ZORB_PCIE_LINK_WIDTH_4 = 0x40;
constexpr uint16_t ZORB_PCIE_LINK_WIDTH_8 = 0x80;
constexpr uint16_t ZORB_PCIE_LINK_SPEED_MASK = 0xF;  // 1 2.5 GT/s, 2 5 GT/s, 3 8 GT/s
constexpr uint32_t ZORB_PCIE_DEVICE_STATUS = 0xAA;
constexpr uint16_t ZORB_PCIE_DEVICE_STATUS_TRANSACTION_PENDING = 1u << 5;
constexpr uint32_t ZORB_PCIE_DEVICE_CONTROL2 = 0xC8;
// Register access through configuration space (bolsk on): dword indexes of
// the address and data registers, and the access bit of the address.
constexpr uint32_t ZORB_PCIE_CSR_ADDRESS_INDEX = 0x26;
constexpr uint32_t ZORB_PCIE_CSR_DATA_INDEX = 0x27;
constexpr uint32_t ZORB_PCIE_CSR_ACCESS = 1u << 31;
// The single-root I/O virtualisation capability of the physical function.
constexpr uint32_t ZORB_PCIE_SRIOV_CONTROL = 0x168;
constexpr uint32_t ZORB_PCIE_SRIOV_CONTROL_VFE = 1u << 0;
constexpr uint32_t ZORB_PCIE_SRIOV_CONTROL_MSE = 1u << 3;
constexpr uint32_t ZORB_PCIE_SRIOV_NUM_VFS = 0x170;
constexpr uint32_t ZORB_PCIE_SRIOV_NUM_VFS_MASK = 0xFFFF;  // NumVFs in bits 15:0
constexpr uint32_t ZORB_PCIE_SRIOV_OFFSET_STRIDE = 0x174;
constexpr uint32_t ZORB_PCIE_SRIOV_FIRST_VF_MASK = 0xFFFF;
constexpr uint32_t ZORB_PCIE_SRIOV_STRIDE_SHIFT = 16;
constexpr uint32_t ZORB_PCIE_SRIOV_TOTAL_VFS = 0x16C;  // InitialVFs and TotalVFs
constexpr uint16_t ZORB_PCIE_DEVICE_CONTROL2_16MS = (1u << 0) | (1u << 2);  // completion timeout range
constexpr uint16_t ZORB_PCIE_DEVICE_CONTROL2_CMPL_TMOUT_MASK = 0xF;
constexpr uint32_t ZORB_PCIE_MSIX_GORSI = 0x62;
constexpr uint32_t ZORB_PCIE_MSIX_GEN2 = 0x72;
constexpr uint16_t ZORB_PCIE_MSIX_TBL_SZ_MASK = 0x7FF;

// ------------------------------------------------------------ module-side registers
// Windows onto the packet buffers: a control register takes the line address
// and the direction, the data registers after it hold the line.
constexpr uint32_t ZORB_RX_BUF_WINDOW_CTL = 0x03600;
constexpr uint32_t ZORB_RX_BUF_WINDOW_DATA = 0x03610;
constexpr uint32_t ZORB_TX_BUF_WINDOW_CTL = 0x0C600;
constexpr uint32_t ZORB_TX_BUF_WINDOW_DATA = 0x0C610;
constexpr uint32_t ZORB_BUF_WINDOW_ADDR_MASK = 0x7FFF0;
constexpr uint32_t ZORB_BUF_WINDOW_READ = 1u << 30;
constexpr uint32_t ZORB_BUF_WINDOW_WRITE = 1u << 31;
// Descriptor caches: gorsi's windows take an index and report busy; the
// later generations' transmit cache reports ready.
constexpr uint32_t ZORB_RX_CACHE_CTL_GORSI = 0x02F08;
constexpr uint32_t ZORB_RX_CACHE_DATA_GORSI = 0x02F10;
constexpr uint32_t ZORB_RX_CACHE_INDEX_MASK_GORSI = 0xFFFu << 11;  // bits 22:11
constexpr uint32_t ZORB_TX_CACHE_CTL_GORSI = 0x07F08;
constexpr uint32_t ZORB_TX_CACHE_DATA_GORSI = 0x07F10;
constexpr uint32_t ZORB_TX_CACHE_INDEX_MASK_GORSI = 0x7FFu << 11;  // bits 21:11
constexpr uint32_t ZORB_CACHE_INDEX_SHIFT_GORSI = 11;
constexpr uint32_t ZORB_CACHE_BUSY_GORSI = 1u << 23;
constexpr uint32_t ZORB_TX_CACHE_CTL = 0x082CC;
constexpr uint32_t ZORB_TX_CACHE_DATA = 0x082B0;
constexpr uint32_t ZORB_TX_CACHE_CTL_READY = 1u << 31;
// Internal memories: index, position and type in, a dword out.
constexpr uint32_t ZORB_INTERNAL_MEM_ADDR = 0x02F30;
constexpr uint32_t ZORB_INTERNAL_MEM_DATA = 0x02F34;
constexpr uint32_t ZORB_INTERNAL_MEM_TYPE_SHIFT = 9;
// The identification registers, read as one 64-bit value.
constexpr uint32_t ZORB_ID_LOW_GORSI = 0x16004;
constexpr uint32_t ZORB_ID_HIGH_GORSI = 0x16008;
constexpr uint32_t ZORB_ID_LOW = 0x1603C;
constexpr uint32_t ZORB_ID_HIGH = 0x16040;
constexpr uint32_t ZORB_REGISTER_TEST = 0x05010;  // the write test's register
// The flash size the NVM allows: 64 KB << the field; without the whole bit,
// less the part the firmware keeps.
constexpr uint32_t ZORB_FLA_CUNDO = 0x11048;
constexpr uint32_t ZORB_FLA_CUNDO_SIZE_SHIFT = 6;
constexpr uint32_t ZORB_FLA_CUNDO_WHOLE = 1u << 2;
constexpr uint32_t ZORB_FLA_CUNDO_PRESENT = (ZORB_FLA_SIZE_MASK << ZORB_FLA_CUNDO_SIZE_SHIFT) | ZORB_FLA_CUNDO_WHOLE;
constexpr uint32_t ZORB_FLA_HAMLI = 0x110F4;
constexpr uint32_t ZORB_FLA_HAMLI_SIZE_SHIFT = 8;
constexpr uint32_t ZORB_FLA_HAMLI_WHOLE = 1u << 13;
constexpr uint32_t ZORB_FLA_HAMLI_PRESENT = (ZORB_FLA_SIZE_MASK << ZORB_FLA_HAMLI_SIZE_SHIFT) | ZORB_FLA_HAMLI_WHOLE;

// ------------------------------------------------------------ MDIO registers
constexpr uint32_t ZORB_MSCA = 0x0425C;  // single MDIO command
constexpr uint32_t ZORB_MSCA_NP_ADDR_MASK = 0xFFFF;
constexpr uint32_t ZORB_MSCA_DEV_TYPE_SHIFT = 16;
constexpr uint32_t ZORB_MSCA_DEV_TYPE_MASK = 0x1Fu << ZORB_MSCA_DEV_TYPE_SHIFT;
constexpr uint32_t ZORB_MSCA_PHY_ADDR_SHIFT = 21;
constexpr uint32_t ZORB_MSCA_PHY_ADDR_MASK = 0x1Fu << ZORB_MSCA_PHY_ADDR_SHIFT;
constexpr uint32_t ZORB_MSCA_ADDR_CYCLE = 0x0u << 26;
constexpr uint32_t ZORB_MSCA_WRITE = 0x1u << 26;
constexpr uint32_t ZORB_MSCA_READ = 0x3u << 26;
constexpr uint32_t ZORB_MSCA_OP_MASK = 0x3u << 26;
constexpr uint32_t ZORB_MSCA_MDI_COMMAND = 1u << 30;  // start; clear when the cycle is done
constexpr uint32_t ZORB_MSRWD = 0x04260;              // MDIO data
constexpr uint32_t ZORB_MSRWD_READ_SHIFT = 16;

// ------------------------------------------------------------ I2C control
constexpr uint32_t ZORB_I2CCTL = 0x00028;
constexpr uint32_t ZORB_I2C_CLK_IN = 1u << 0;
constexpr uint32_t ZORB_I2C_CLK_OUT = 1u << 1;
constexpr uint32_t ZORB_I2C_DATA_IN = 1u << 2;
constexpr uint32_t ZORB_I2C_DATA_OUT = 1u << 3;

// ------------------------------------------------------------ bypass controller
// The bypass boards' controller, behind three pins of ESDP: a 32-bit command
// goes out while its page's register comes back. Bits 31:30 the page, bit 29
// write enable.
constexpr uint32_t ZORB_BYPASS_PAGE_SHIFT = 30;
constexpr uint32_t ZORB_BYPASS_PAGE_MASK = 0xC0000000;
constexpr uint32_t ZORB_BYPASS_PAGE_CONTROL = 0x0;  // page 0, the control register
constexpr uint32_t ZORB_BYPASS_PAGE_EEPROM = 0x2u << ZORB_BYPASS_PAGE_SHIFT;
constexpr uint32_t ZORB_BYPASS_WE = 0x20000000;
// What a read must echo to confirm a write: page 0 its bits 18:16 and 13:4,
// with state bits 3:2 not both clear; page 1 its bits 25:0.
constexpr uint32_t ZORB_BYPASS_PAGE0_CONFIRM_MASK = 0x73FF0;
constexpr uint32_t ZORB_BYPASS_PAGE0_STATE = 0xC;
constexpr uint32_t ZORB_BYPASS_PAGE1_CONFIRM_MASK = 0x3FFFFFF;
// Control register: two action bits an event (event 0 at bits 1:0, event k at
// 2k + 3 : 2k + 2), the watchdog's enable and timeout code.
constexpr uint32_t ZORB_BYPASS_CTL_ACTION_MASK = 0x3;
constexpr uint32_t ZORB_BYPASS_CTL_WDT_EN = 1u << 14;
constexpr uint32_t ZORB_BYPASS_CTL_WDT_TIMEOUT_SHIFT = 16;
constexpr uint32_t ZORB_BYPASS_CTL_WDT_TIMEOUT_MASK = 0x7u << ZORB_BYPASS_CTL_WDT_TIMEOUT_SHIFT;
// Page 2: the EEPROM address in bits 15:8, the byte in 7:0; bit 16 writes it.
constexpr uint32_t ZORB_BYPASS_EEPROM_ADDR_SHIFT = 8;
constexpr uint32_t ZORB_BYPASS_EEPROM_ADDR_MASK = 0xFFu << ZORB_BYPASS_EEPROM_ADDR_SHIFT;
constexpr uint32_t ZORB_BYPASS_EEPROM_WRITE = 1u << 16;
// The event log: address 1 answers its base in bits 7:0 and its current
// entry in bits 27:20; an entry's word has bit 26 valid and bit 27 last.
constexpr uint32_t ZORB_BYPASS_LOG_POSITION_ADDR = 0x01;
constexpr uint32_t ZORB_BYPASS_LOG_BASE_MASK = 0xFF;
constexpr uint32_t ZORB_BYPASS_LOG_ENTRY_SHIFT = 20;
constexpr uint32_t ZORB_BYPASS_LOG_ENTRY_MASK = 0xFF;
constexpr uint32_t ZORB_BYPASS_LOG_VALID = 1u << 26;
constexpr uint32_t ZORB_BYPASS_LOG_LAST = 1u << 27;

// ------------------------------------------------------------ pluggable module EEPROM
// Bytes of the module's identification page and their bits.
constexpr uint8_t ZORB_SFF_IDENTIFIER = 0;
constexpr uint8_t ZORB_SFF_IDENTIFIER_SFP = 0x03;
constexpr uint8_t ZORB_SFF_10GBE_COMP_CODES = 3;
constexpr uint8_t ZORB_SFF_10GBASESR_CAPABLE = 1u << 4;
constexpr uint8_t ZORB_SFF_10GBASELR_CAPABLE = 1u << 5;
constexpr uint8_t ZORB_SFF_10GBASEER_CAPABLE = 1u << 7;
constexpr uint8_t ZORB_SFF_1GBE_COMP_CODES = 6;
constexpr uint8_t ZORB_SFF_1GBASESX_CAPABLE = 1u << 0;
constexpr uint8_t ZORB_SFF_1GBASELX_CAPABLE = 1u << 1;
constexpr uint8_t ZORB_SFF_1GBASET_CAPABLE = 1u << 3;
constexpr uint8_t ZORB_SFF_CABLE_TECHNOLOGY = 8;
constexpr uint8_t ZORB_SFF_DA_PASSIVE_CABLE = 1u << 2;
constexpr uint8_t ZORB_SFF_DA_ACTIVE_CABLE = 1u << 3;
constexpr uint8_t ZORB_SFF_VENDOR_OUI_BYTE0 = 37;
constexpr uint8_t ZORB_SFF_VENDOR_OUI_BYTE1 = 38;
constexpr uint8_t ZORB_SFF_VENDOR_OUI_BYTE2 = 39;
constexpr uint8_t ZORB_SFF_CABLE_SPEC_COMP = 60;
constexpr uint8_t ZORB_SFF_DA_SPEC_ACTIVE_LIMITING = 1u << 2;
// The diagnostics page's soft rate selects and their bit.
constexpr uint8_t ZORB_SFF_SOFT_RS0 = 0x6E;
constexpr uint8_t ZORB_SFF_SOFT_RS1 = 0x76;
constexpr uint8_t ZORB_SFF_SOFT_RS_SELECT = 1u << 3;

// ------------------------------------------------------------ PHY registers
// Registers of the PHYs behind the MDIO interface, by device and register.
// Clause-45 devices.
enum zorb_mdio_dev : uint32_t {
  ZORB_MDIO_PMA_PMD_DEV_TYPE = 0x1,
  ZORB_MDIO_PCS_DEV_TYPE = 0x3,
  ZORB_MDIO_PHY_XS_DEV_TYPE = 0x4,
  ZORB_MDIO_AUTO_NEG_DEV_TYPE = 0x7,
  ZORB_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE = 0x1E,
};

constexpr uint32_t ZORB_MDIO_CONTROL = 0x0;  // register 0 of every device
constexpr uint16_t ZORB_MDIO_CONTROL_RESET = 1u << 15;
constexpr uint16_t ZORB_MDIO_CONTROL_LOOPBACK = 1u << 14;  // PCS and PHY XS devices
constexpr uint16_t ZORB_MDIO_AUTO_NEG_RESTART = 1u << 9;
constexpr uint32_t ZORB_MDIO_STATUS = 0x1;  // register 1 of every device
constexpr uint16_t ZORB_MDIO_AUTO_NEG_LINK_STATUS = 1u << 2;
constexpr uint16_t ZORB_MDIO_AUTO_NEG_COMPLETE = 1u << 5;
constexpr uint32_t ZORB_MDIO_PHY_ID_HIGH = 0x2;
constexpr uint32_t ZORB_MDIO_PHY_ID_LOW = 0x3;
constexpr uint16_t ZORB_MDIO_PHY_REVISION_MASK = 0xF;
constexpr uint32_t ZORB_MDIO_PHY_SPEED_ABILITY = 0x4;
constexpr uint16_t ZORB_MDIO_PHY_SPEED_10G = 1u << 0;
constexpr uint16_t ZORB_MDIO_PHY_SPEED_1G = 1u << 4;
constexpr uint16_t ZORB_MDIO_PHY_SPEED_100M = 1u << 5;
constexpr uint32_t ZORB_MDIO_PHY_EXT_ABILITY = 0xB;
constexpr uint16_t ZORB_MDIO_PHY_10GBASET_ABILITY = 1u << 2;
constexpr uint16_t ZORB_MDIO_PHY_1000BASET_ABILITY = 1u << 5;
constexpr uint16_t ZORB_MDIO_PHY_100BASETX_ABILITY = 1u << 7;
constexpr uint32_t ZORB_MDIO_PMA_PMD_ALARM_STATUS = 0x9005;
constexpr uint16_t ZORB_MDIO_PMA_PMD_ALARM_OVERTEMP = 1u << 3;
constexpr uint32_t ZORB_MDIO_BOLSK_EXT_LOOPBACK = 0xE400;  // PMA/PMD device
constexpr uint16_t ZORB_MDIO_BOLSK_EXT_LOOPBACK_EN = 1u << 15;
constexpr uint32_t ZORB_MDIO_BOLSK_PHY_STATE = 0xC810;  // auto-negotiation device
constexpr uint32_t ZORB_MDIO_BOLSK_PHY_STATE_SHIFT = 9;
constexpr uint16_t ZORB_MDIO_BOLSK_PHY_STATE_MASK = 0x1Fu << ZORB_MDIO_BOLSK_PHY_STATE_SHIFT;
constexpr uint16_t ZORB_MDIO_BOLSK_PHY_STATE_AUTONEG = 2u << ZORB_MDIO_BOLSK_PHY_STATE_SHIFT;
constexpr uint16_t ZORB_MDIO_BOLSK_PHY_STATE_EXT_LOOPBACK = 4u << ZORB_MDIO_BOLSK_PHY_STATE_SHIFT;
// Auto-negotiation device (7).
constexpr uint32_t ZORB_MDIO_AUTO_NEG_ADVT = 0x10;
constexpr uint16_t ZORB_MDIO_AUTO_NEG_100_HALF = 1u << 7;
constexpr uint16_t ZORB_MDIO_AUTO_NEG_100_FULL = 1u << 8;
constexpr uint16_t ZORB_TAF_SYM_PAUSE = 1u << 10;
constexpr uint16_t ZORB_TAF_ASM_PAUSE = 1u << 11;
constexpr uint32_t ZORB_MDIO_AUTO_NEG_LP = 0x13;
constexpr uint32_t ZORB_MDIO_AUTO_NEG_1G_TNX = 0x17;  // PHY type 2: 1 Gb/s advertisement
constexpr uint16_t ZORB_MDIO_AUTO_NEG_1G_TNX_ADVT = 1u << 14;
constexpr uint32_t ZORB_MDIO_AUTO_NEG_10GBASET_CONTROL = 0x20;
constexpr uint16_t ZORB_MDIO_AUTO_NEG_10GBASET_ADVT = 1u << 12;
constexpr uint32_t ZORB_MDIO_AUTO_NEG_VENDOR_PROV1 = 0xC400;
constexpr uint16_t ZORB_MDIO_AUTO_NEG_VENDOR_PROV1_1G = 1u << 15;
// Vendor-specific device 1 (0x1E).
constexpr uint32_t ZORB_MDIO_TNX_STATUS = 0x1;
constexpr uint16_t ZORB_MDIO_TNX_LINK_UP = 1u << 3;
constexpr uint16_t ZORB_MDIO_TNX_SPEED_1G = 1u << 4;
constexpr uint32_t ZORB_MDIO_TNX_FW_REV = 0xB;
constexpr uint32_t ZORB_MDIO_GENERIC_FW_REV = 0x20;
// Bolsk PCS device counters, low and high halves.
constexpr uint32_t ZORB_MDIO_BOLSK_COUNTER1_LOW = 0xE810;
constexpr uint32_t ZORB_MDIO_BOLSK_COUNTER1_HIGH = 0xE811;
constexpr uint16_t ZORB_MDIO_BOLSK_COUNTER1_HIGH_MASK = 0x1F;  // its bits above the low half
constexpr uint32_t ZORB_MDIO_BOLSK_COUNTER2_LOW = 0xE820;
constexpr uint32_t ZORB_MDIO_BOLSK_COUNTER2_HIGH = 0xE821;
constexpr uint32_t ZORB_MDIO_BOLSK_THERMAL_CAUTION = 0xC421;
constexpr uint32_t ZORB_MDIO_BOLSK_THERMAL_MAX = 0xC423;
constexpr uint32_t ZORB_MDIO_BOLSK_THERMAL_DATA = 0xC820;
// Cundo PHY, touched after its firmware update: bit 0 of each.
constexpr uint32_t ZORB_MDIO_CUNDO_RESET = 0xC474;
constexpr uint32_t ZORB_MDIO_CUNDO_START = 0xC442;
constexpr uint16_t ZORB_MDIO_CUNDO_BIT0 = 1u << 0;
// PHY type 7 (gorsi), PMA/PMD device: module EEPROM reads and link indications.
constexpr uint32_t ZORB_MDIO_NL_I2C_CMD = 0xC30A;  // device address << 8 | byte offset
constexpr uint16_t ZORB_MDIO_NL_I2C_READ = 1u << 8;
constexpr uint32_t ZORB_MDIO_NL_I2C_DATA = 0xC30B;  // read data in the high byte
constexpr uint32_t ZORB_MDIO_NL_I2C_STAT = 0xC30C;
constexpr uint16_t ZORB_MDIO_NL_I2C_STAT_MASK = 0x3;
constexpr uint16_t ZORB_MDIO_NL_I2C_STAT_PASS = 0x1;
constexpr uint16_t ZORB_MDIO_NL_I2C_STAT_BUSY = 0x3;
constexpr uint32_t ZORB_MDIO_NL_LINK_A = 0xC79F;
constexpr uint32_t ZORB_MDIO_NL_LINK_B = 0xC00C;
