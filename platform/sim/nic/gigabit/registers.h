// Registers of the gigabit controllers that the model answers, named as
// the hardware documents them.
#pragma once

#include <stdint.h>

namespace sim::nic::gigabit {

// Gives the gigabit model its vocabulary: byte offsets of 32-bit registers, single-bit masks
// within them, and shift and mask pairs for wider fields. The offsets go to calls such as Declare,
// Peek and Poke, which turn them into word indexes by dividing by four, so a register's offset
// must be a multiple of four and lie below the register file's size.
constexpr uint32_t kRegisterFileBytes = 0x20000;

constexpr uint32_t kCtrl = 0x00000;
constexpr uint32_t kStatus = 0x00008;
constexpr uint32_t kEecd = 0x00010;
constexpr uint32_t kRxcw = 0x00180, kTxcw = 0x00178;
constexpr uint32_t kTxcwAutoneg = 1u << 31;
constexpr uint32_t kIcrLinkChange = 1u << 2;
constexpr uint32_t kRxcwSync = 1u << 30, kRxcwConfig = 1u << 29;
constexpr uint32_t kStatusLinkUp = 1u << 1;
constexpr uint32_t kEerd = 0x00014;
constexpr uint32_t kCtrlExt = 0x00018;
constexpr uint32_t kExtcnfCtrl = 0x00F00;
constexpr uint32_t kEemngctl = 0x01010;
constexpr uint32_t kI2ccmd = 0x01028;
constexpr uint32_t kEewr = 0x0102C;
constexpr uint32_t kSrwr = 0x12018;
constexpr uint32_t kInvmData = 0x12120;
// Sixty-four dwords take 0x100 bytes, so a block starting at 0x12120 ends at 0x1221F.
constexpr uint32_t kInvmDwords = 64;
constexpr uint32_t kResetStatus = 0x01500;
constexpr uint32_t kRal0 = 0x05400;
constexpr uint32_t kRah0 = 0x05404;
constexpr uint32_t kManc = 0x05820;
constexpr uint32_t kSwsm = 0x05B50;
constexpr uint32_t kFwsm = 0x05B54;
constexpr uint32_t kSwFwSync = 0x05B5C;
constexpr uint32_t kHostWindow = 0x08800;
// From 0x08800 this reaches 0x08EFF, just below kHicr, and kCookie lies in its last 16 bytes.
constexpr uint32_t kHostWindowBytes = 0x700;
constexpr uint32_t kCookie = 0x08EF0;
constexpr uint32_t kHicr = 0x08F00;
constexpr uint32_t kFwPageBase = 0x08F40;

constexpr uint32_t kCtrlMasterDisable = 1u << 2;
constexpr uint32_t kStatusFunctionShift = 2;
constexpr uint32_t kStatusMasterEnable = 1u << 19;

constexpr uint32_t kEecdSk = 1u << 0;
constexpr uint32_t kEecdCs = 1u << 1;
constexpr uint32_t kEecdDi = 1u << 2;
constexpr uint32_t kEecdDo = 1u << 3;
constexpr uint32_t kEecdRequest = 1u << 6;
constexpr uint32_t kEecdGrant = 1u << 7;
constexpr uint32_t kEecdPresent = 1u << 8;  // the EEPROM answered at power-up
constexpr uint32_t kEecdAutoReadDone = 1u << 9;
// The same bit as kEecdAutoReadDone, so code must know the controller generation before it tests
// bit 9.
constexpr uint32_t kEecdMicrowireSize = 1u << 9;  // the older generations: 8 address bits
constexpr uint32_t kEecdSpiPart = 1u << 13;       // the second PCI generation: an SPI part
constexpr uint32_t kEecdAddressBits = 1u << 10;
constexpr uint32_t kEecdSizeFieldShift = 11;
// Not shifted into place: shift the register right first, then mask. The field covers bits 14:11
// and so includes bit 13, kEecdSpiPart.
constexpr uint32_t kEecdSizeFieldMask = 0xF;
constexpr uint32_t kEecdFlashPresent = 1u << 19;
constexpr uint32_t kEecdFlashUpdate = 1u << 23;
constexpr uint32_t kEecdFlashUpdateDone = 1u << 26;

constexpr uint32_t kNvmStart = 1u << 0;
constexpr uint32_t kNvmDone = 1u << 1;
constexpr uint32_t kNvmAddressShift = 2;
// Fourteen bits at shift 2 fill bits 15:2, between the start and done bits and the data in 31:16.
// Address 0x10 with the start bit is 0x41.
constexpr uint32_t kNvmAddressMask = 0x3FFF;
constexpr uint32_t kNvmDataShift = 16;

constexpr uint32_t kCtrlExtEeReset = 1u << 13;
constexpr uint32_t kExtcnfSwFlag = 1u << 5;
constexpr uint32_t kCtrlExtI2cEnable = 1u << 25;
constexpr uint32_t kCtrlExtLinkModeShift = 22;
// Already shifted into place, unlike kI2cOffsetMask, so PowerUpServer can clear bits 23:22 with it
// directly before it ORs in the strapped mode.
constexpr uint32_t kCtrlExtLinkModeMask = 0x3u << kCtrlExtLinkModeShift;
constexpr uint32_t kCfgDoneAllPorts = 0xFu << 18;
constexpr uint32_t kI2cOffsetShift = 16;
// Nine bits reach offsets 0 to 511, the module's 512 bytes.
constexpr uint32_t kI2cOffsetMask = 0x1FF;
constexpr uint32_t kI2cRead = 1u << 27;
// Cleared by a write to I2CCMD and set again when the command finishes, with or without kI2cError;
// with the interface disabled it stays clear.
constexpr uint32_t kI2cReady = 1u << 29;
constexpr uint32_t kI2cError = 1u << 31;
constexpr uint32_t kRahAddressValid = 1u << 31;

constexpr uint32_t kMancAsf = 1u << 0;
constexpr uint32_t kMancTco = 1u << 17;

constexpr uint32_t kSwsmSmbi = 1u << 0;
constexpr uint32_t kSwsmSwesmbi = 1u << 1;

constexpr uint32_t kFwsmModeShift = 1;
constexpr uint32_t kFwsmValid = 1u << 15;
constexpr uint32_t kFwsmBusy = 1u << 0;  // the firmware holds its semaphore
constexpr uint32_t kFwsmResetMode = 4;

constexpr uint32_t kHicrEnable = 1u << 0;
constexpr uint32_t kHicrCommand = 1u << 1;
constexpr uint32_t kHicrStatusValid = 1u << 2;
constexpr uint32_t kHicrFwResetEnable = 1u << 6;
constexpr uint32_t kHicrFwReset = 1u << 7;
constexpr uint32_t kHicrMemoryBase = 1u << 9;
constexpr uint32_t kResetStatusFwDone = 1u << 18;

}  // namespace sim::nic::gigabit

namespace sim::nic::gigabit {
constexpr uint32_t kMdic = 0x00020;
constexpr uint32_t kIcr = 0x000C0;
constexpr uint32_t kCtrlPhyReset = 1u << 31;
constexpr uint32_t kCtrlDeviceReset = 1u << 26;
}  // namespace sim::nic::gigabit
