// The first 10-gigabit controller as the model knows it: the registers of
// its 128 KB window (all 32 bits), the descriptor bits the rings carry, the
// EEPROM's layout and Microwire commands, and the optics registers on the
// management bus. Written from the hardware's description, apart from the
// module's own header, so that a wrong value on one side shows up in the
// module's tests.
#pragma once

#include <stdint.h>

namespace sim {
namespace nic {
namespace firstxg {

constexpr uint32_t kRegisterWindowSize = 0x20000;

// Control: link reset (bit 3), MAC loopback (bit 5); the global reset sets
// all of 0x07F40000.
constexpr uint32_t kCtrl = 0x0000;
constexpr uint32_t kCtrlLinkReset = 1u << 3;
constexpr uint32_t kCtrlMacLoopback = 1u << 5;
constexpr uint32_t kCtrlGlobalReset = 0x07F40000u;
// Extended control: 0x2000 reloads the EEPROM.
constexpr uint32_t kCtrl2 = 0x0008;
constexpr uint32_t kCtrl2EepromReload = 0x2000;

// Status: link up, and the bus the controller sits on.
constexpr uint32_t kStatus = 0x0010;
constexpr uint32_t kStatusLinkUp = 1u << 1;
constexpr uint32_t kStatusBusSpeed = 1u << 11;
constexpr uint32_t kStatusBusWidth = 1u << 12;
constexpr uint32_t kStatusPciX = 1u << 13;
constexpr uint32_t kStatusPciXSpeedMask = 3u << 14;

// EEPROM and flash control: the EEPROM's Microwire lines and the flash
// write switch.
constexpr uint32_t kEecd = 0x0018;
constexpr uint32_t kEecdClock = 1u << 0;
constexpr uint32_t kEecdChipSelect = 1u << 1;
constexpr uint32_t kEecdDataIn = 1u << 2;   // host to EEPROM
constexpr uint32_t kEecdDataOut = 1u << 3;  // EEPROM to host
constexpr uint32_t kEecdFlashEnable = 0x20;

// Interrupt causes.
constexpr uint32_t kIcr = 0x0080;

// Receive: control (bit 1 enable) and the ring.
constexpr uint32_t kRctl = 0x0100;
constexpr uint32_t kRctlEnable = 1u << 1;
constexpr uint32_t kRdbal = 0x0118;
constexpr uint32_t kRdlen = 0x0120;
constexpr uint32_t kRdh = 0x0128;
constexpr uint32_t kRdt = 0x0130;

// Receive address 0 (bit 31 of the high half: valid).
constexpr uint32_t kRal0 = 0x0180;
constexpr uint32_t kRah0 = 0x0184;
constexpr uint32_t kRahValid = 1u << 31;

// Transmit: control (bit 1 enable) and the ring.
constexpr uint32_t kTctl = 0x0600;
constexpr uint32_t kTctlEnable = 1u << 1;
constexpr uint32_t kTdbal = 0x0608;
constexpr uint32_t kTdlen = 0x0610;
constexpr uint32_t kTdh = 0x0618;
constexpr uint32_t kTdt = 0x0620;

// The 10-gigabit interface: lanes aligned.
constexpr uint32_t kXpcss = 0x0720;
constexpr uint32_t kXpcssAligned = 1u << 12;
// Management bus: register 15:0, device 20:16, PHY 25:21, cycle 27:26, go
// (bit 30) while the cycle runs; data in 0x0760 (a read's from bit 16).
constexpr uint32_t kMdioCommand = 0x0758;
constexpr uint32_t kMdioRegisterMask = 0xFFFF;
constexpr uint32_t kMdioDeviceShift = 16;
constexpr uint32_t kMdioPhyShift = 21;
constexpr uint32_t kMdioOpcodeMask = 3u << 26;
constexpr uint32_t kMdioOpAddress = 0u << 26;
constexpr uint32_t kMdioOpWrite = 1u << 26;
constexpr uint32_t kMdioOpRead = 2u << 26;
constexpr uint32_t kMdioGo = 1u << 30;
constexpr uint32_t kMdioData = 0x0760;
constexpr uint32_t kMdioReadShift = 16;

// Statistics, cleared when read.
constexpr uint32_t kStatisticsFirst = 0x2000;
constexpr uint32_t kStatisticsLast = 0x21D8;

constexpr uint32_t kLoopbackControl = 0x4050;
constexpr uint32_t kLoopbackControlMac = 1u << 10;

// Packet buffer memory, 4 KB at a time: below 0x40000 through page 0x4058
// and window 0x5000, above through page 0x4060 and window 0x6000.
constexpr uint32_t kPacketBufferPageLow = 0x4058;
constexpr uint32_t kPacketBufferPageHigh = 0x4060;
constexpr uint32_t kPacketBufferWindowLow = 0x5000;
constexpr uint32_t kPacketBufferWindowHigh = 0x6000;
constexpr uint32_t kPacketBufferPage = 0x1000;
constexpr uint32_t kPacketBufferSplit = 0x40000;
constexpr uint32_t kPacketBufferSize = 0x48000;

// Descriptors: 16 bytes, little-endian. Transmit: length 19:0, type 23:20,
// end of packet (bit 24); status byte: done (bit 0), receive end of packet
// (bit 1).
constexpr uint32_t kDescriptorSize = 16;
constexpr uint32_t kTxLengthMask = 0xFFFFF;
constexpr uint32_t kTxTypeMask = 0xFu << 20;
constexpr uint8_t kDescriptorDone = 1u << 0;
constexpr uint8_t kRxEndOfPacket = 1u << 1;

// EEPROM: 64 words, 6 address bits; the signature (bits 15:14 = 01) in
// word 10, the device id in word 13, the flash size in bits 10:9 of word
// 15, and words 0-63 summing to 0xBABA.
constexpr uint32_t kEepromWords = 64;
constexpr uint32_t kEepromAddressBits = 6;
constexpr uint32_t kEepromWordSignature = 10;
constexpr uint32_t kEepromWordDeviceId = 13;
constexpr uint32_t kEepromWordFlash = 15;
constexpr uint32_t kEepromWordChecksum = 63;
constexpr uint16_t kEepromChecksumSum = 0xBABA;

// Optics module registers (device 1, PHY address 0): control with its reset
// bit, and the vendor name one character a register.
constexpr uint32_t kOpticsDevice = 1;
constexpr uint32_t kOpticsControl = 0;
constexpr uint32_t kOpticsVendorName = 0x803A;
constexpr uint32_t kOpticsVendorLength = 5;

}  // namespace firstxg
}  // namespace nic
}  // namespace sim
