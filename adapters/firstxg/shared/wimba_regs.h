// Registers of the first 10-gigabit controller, named once for the driver
// and for the board's model of the controller. Offsets are in the 128 KB
// register window; every register is 32 bits.
#pragma once

#include <stdint.h>

namespace wimba {

constexpr uint32_t kRegisterWindowSize = 0x20000;

// Control.
constexpr uint32_t kCtrl = 0x0000;
constexpr uint32_t kCtrlLinkReset = 1u << 3;
constexpr uint32_t kCtrlRingSetup = 1u << 4;
constexpr uint32_t kCtrlMacLoopback = 1u << 5;
constexpr uint32_t kCtrlFlowMode0 = 1u << 7;
constexpr uint32_t kCtrlLedOff = 1u << 18;  // clear = LED on
constexpr uint32_t kCtrlResetDone = 1u << 26;
constexpr uint32_t kCtrlFlowReceive = 1u << 27;
constexpr uint32_t kCtrlFlowTransmit = 1u << 28;
constexpr uint32_t kCtrlGlobalReset = 0x07F40000u;

constexpr uint32_t kCtrl2 = 0x0008;
constexpr uint32_t kCtrl2EepromReload = 0x2000;

// Status.
constexpr uint32_t kStatus = 0x0010;
constexpr uint32_t kStatusLinkUp = 1u << 1;
constexpr uint32_t kStatusBusSpeed = 1u << 11;
constexpr uint32_t kStatusBusWidth = 1u << 12;
constexpr uint32_t kStatusPciX = 1u << 13;
constexpr uint32_t kStatusPciXSpeedShift = 14;
constexpr uint32_t kStatusPciXSpeedMask = 3u << 14;

// EEPROM and flash control: the EEPROM's Microwire lines and the flash
// write switch.
constexpr uint32_t kEecd = 0x0018;
constexpr uint32_t kEecdClock = 1u << 0;
constexpr uint32_t kEecdChipSelect = 1u << 1;
constexpr uint32_t kEecdDataIn = 1u << 2;   // host to EEPROM
constexpr uint32_t kEecdDataOut = 1u << 3;  // EEPROM to host
constexpr uint32_t kEecdFlashDisable = 0x10;
constexpr uint32_t kEecdFlashEnable = 0x20;

constexpr uint32_t kRegister20 = 0x0020;
constexpr uint32_t kRegister20Setup = 0xFFFF0000u;

// Interrupts.
constexpr uint32_t kIcr = 0x0080;
constexpr uint32_t kIcrLinkChange = 1u << 2;
constexpr uint32_t kIms = 0x0090;
constexpr uint32_t kImc = 0x0098;
constexpr uint32_t kAllCauses = 0xFFFFFFFFu;

// Receive.
constexpr uint32_t kRctl = 0x0100;
constexpr uint32_t kRctlEnable = 1u << 1;
constexpr uint32_t kRctlStoreBad = 1u << 2;
constexpr uint32_t kRctlSetup = 0x04038018u;
constexpr uint32_t kFcrtl = 0x0108;
constexpr uint32_t kFcrtlEnable = 1u << 31;
constexpr uint32_t kFcrth = 0x0110;
constexpr uint32_t kRdbal = 0x0118;
constexpr uint32_t kRdbah = 0x011C;
constexpr uint32_t kRdlen = 0x0120;
constexpr uint32_t kRdh = 0x0128;
constexpr uint32_t kRdt = 0x0130;

// Receive addresses, multicast and VLAN tables.
constexpr uint32_t kRal0 = 0x0180;
constexpr uint32_t kRah0 = 0x0184;
constexpr uint32_t kRarStride = 8;
constexpr uint32_t kRarEntries = 3;
constexpr uint32_t kRahValid = 1u << 31;
constexpr uint32_t kMta = 0x0200;
constexpr uint32_t kMtaEntries = 128;
// A 12-bit hash: bits 11-5 pick the register, bits 4-0 the bit in it.
constexpr uint32_t kMtaHashMask = 0xFFF;
constexpr uint32_t kMtaRegisterShift = 5, kMtaRegisterMask = 0x7F, kMtaBitMask = 0x1F;
constexpr uint32_t kVfta = 0x0400;
constexpr uint32_t kVftaEntries = 128;

// Transmit.
constexpr uint32_t kTctl = 0x0600;
constexpr uint32_t kTctlEnable = 1u << 1;
constexpr uint32_t kTctlSetup = 5;
constexpr uint32_t kTdbal = 0x0608;
constexpr uint32_t kTdbah = 0x060C;
constexpr uint32_t kTdlen = 0x0610;
constexpr uint32_t kTdh = 0x0618;
constexpr uint32_t kTdt = 0x0620;
// A ring's registers from its base-low register, the same for both rings.
constexpr uint32_t kRingBaseHigh = 0x04, kRingLength = 0x08, kRingHead = 0x10, kRingTail = 0x18;
static_assert(kRdbah == kRdbal + kRingBaseHigh && kRdlen == kRdbal + kRingLength && kRdh == kRdbal + kRingHead &&
              kRdt == kRdbal + kRingTail);
static_assert(kTdbah == kTdbal + kRingBaseHigh && kTdlen == kTdbal + kRingLength && kTdh == kTdbal + kRingHead &&
              kTdt == kTdbal + kRingTail);

constexpr uint32_t kPauseTime = 0x0640;

// The 10-gigabit interface and its management bus.
constexpr uint32_t kXpcss = 0x0720;
constexpr uint32_t kXpcssAligned = 1u << 12;
constexpr uint32_t kMdioCommand = 0x0758;
constexpr uint32_t kMdioRegisterMask = 0xFFFF;
constexpr uint32_t kMdioDeviceShift = 16;
constexpr uint32_t kMdioPhyShift = 21;
constexpr uint32_t kMdioOpcodeShift = 26;
constexpr uint32_t kMdioOpcodeMask = 3u << 26;
constexpr uint32_t kMdioOpAddress = 0u << 26;
constexpr uint32_t kMdioOpWrite = 1u << 26;
constexpr uint32_t kMdioOpRead = 2u << 26;
constexpr uint32_t kMdioGo = 1u << 30;
constexpr uint32_t kMdioData = 0x0760;
constexpr uint32_t kMdioReadShift = 16;

// Statistics (clear on read).
constexpr uint32_t kStatisticsFirst = 0x2000;
constexpr uint32_t kStatisticsLast = 0x21D8;
constexpr uint32_t kStatLinkFaults = 0x2190;
constexpr uint32_t kStatRemoteFaults = 0x2188;
// Two runs of low/high pairs; a pair's high register has bit 2 set.
constexpr uint32_t kStatPairsAFirst = kStatisticsFirst, kStatPairsALast = 0x2044;
constexpr uint32_t kStatPairsBFirst = 0x2100, kStatPairsBLast = 0x2144;
constexpr uint32_t kStatPairHigh = 1u << 2;
constexpr uint32_t kStatReadCounter = 0x2068;  // the one the counter read refreshes

constexpr uint32_t kLoopbackControl = 0x4050;
constexpr uint32_t kLoopbackControlMac = 1u << 10;

// Packet buffer memory, reached 4 KB at a time through two pages.
constexpr uint32_t kPacketBufferPageLow = 0x4058;
constexpr uint32_t kPacketBufferPageHigh = 0x4060;
constexpr uint32_t kPacketBufferWindowLow = 0x5000;
constexpr uint32_t kPacketBufferWindowHigh = 0x6000;
constexpr uint32_t kPacketBufferPage = 0x1000;
constexpr uint32_t kPacketBufferSplit = 0x40000;
constexpr uint32_t kPacketBufferSize = 0x48000;
constexpr uint32_t kPacketBufferLayoutLowEnd = 0x10000, kPacketBufferLayoutHighEnd = 0x12000;

// Descriptors (16 bytes, little-endian).
constexpr uint32_t kDescriptorSize = 16;
constexpr uint32_t kTxLengthMask = 0xFFFFF;
constexpr uint32_t kTxTypeShift = 20;
constexpr uint32_t kTxTypeMask = 0xFu << 20;
constexpr uint32_t kTxTypeData = 1u << 20;
constexpr uint32_t kTxCommandEop = 1u << 24;
constexpr uint32_t kTxCommandAlways = 1u << 27;
constexpr uint8_t kDescriptorDone = 1u << 0;
constexpr uint8_t kRxEndOfPacket = 1u << 1;

// EEPROM layout.
constexpr uint32_t kEepromWords = 64;
constexpr uint32_t kEepromAddressBits = 6;
constexpr uint32_t kEepromWordSignature = 10;
constexpr uint16_t kEepromSignatureMask = 0xC000;
constexpr uint16_t kEepromSignature = 0x4000;
constexpr uint32_t kEepromWordDeviceId = 13;
// Device ids in that word, which tell the optics module fitted.
constexpr uint16_t kEepromDeviceGantrix = 0x1048;
constexpr uint16_t kEepromDeviceXpak = 0x1A48;  // Gantrel or Halvek, by the module's vendor name
constexpr uint16_t kEepromDeviceDormis = 0x1B48;
constexpr uint32_t kEepromWordFlash = 15;
constexpr uint32_t kEepromFlashSizeShift = 9;
constexpr uint16_t kEepromFlashSizeMask = 3u << 9;
constexpr uint32_t kEepromWordChecksum = 63;
constexpr uint16_t kEepromChecksumSum = 0xBABA;
// Microwire commands: opcode with its bit count.
constexpr uint32_t kEepromOpRead = 0x6, kEepromOpReadBits = 3;
constexpr uint32_t kEepromOpWrite = 0x5, kEepromOpWriteBits = 3;
constexpr uint32_t kEepromOpEnable = 0x13, kEepromOpDisable = 0x10, kEepromOpLongBits = 5;
constexpr uint32_t kEepromOpTrailerBits = 4;

// Optics module registers (MMD 1, PHY address 0).
constexpr uint32_t kOpticsDevice = 1;
constexpr uint32_t kOpticsControl = 0;
constexpr uint16_t kOpticsReset = 0x8000;
constexpr uint32_t kOpticsVendorName = 0x803A;  // five registers, one character each
constexpr uint32_t kOpticsVendorLength = 5;

}  // namespace wimba
