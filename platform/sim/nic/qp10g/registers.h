// The queue-pair 10-gigabit controller as the model knows it: the direct
// register window, the indirect register space behind each function's
// address/data pair, the control and data queue formats the queue engine
// reads and writes, the EEPROM layout, the MDIO frames, the PHY registers
// and the serial-flash controller. Written from the hardware's description,
// apart from the module's own header, so that a wrong value on one side
// shows up in the module's tests.
#pragma once

#include <stdint.h>

namespace sim {
namespace nic {
namespace qp10g {

// ------------------------------------------------------------ identity
constexpr uint16_t kVendorId = 0x1678;
constexpr uint16_t kDeviceA = 0x0100;
constexpr uint16_t kDeviceB = 0x0110;

// ------------------------------------------------------------ direct registers
constexpr uint32_t kWindowSize = 0x1000;
constexpr uint32_t kEepromCommand = 0x20;
constexpr uint32_t kEepromData = 0x24;
constexpr uint32_t kFlashCommand = 0x28;
constexpr uint32_t kFlashData = 0x2C;
constexpr uint32_t kResetRegister = 0x30;
constexpr uint32_t kQpDoorbell = 0x40;
constexpr uint32_t kCqDoorbell = 0x44;
// Eight indirect address/data pairs: 0x50 + 8n, 0x54 + 8n.
constexpr uint32_t kIndirectAddress0 = 0x50;
constexpr uint32_t kIndirectData0 = 0x54;
constexpr uint32_t kIndirectPairStride = 8;

// ------------------------------------------------------------ indirect registers
// The per-function block: 0x2000 + 0x200 x function.
constexpr uint32_t FunctionBlock(uint32_t function) { return 0x2000 + 0x200 * function; }
// The function's transmit and receive enables (bit 0) within its block: on
// from power-on.
constexpr uint32_t kTransmitEnable = 0x000;
constexpr uint32_t kReceiveEnable = 0x00C;
constexpr uint32_t kUnitEnableBit = 1u << 0;
// Each function's reset (0x2808 + 0x200 x function): bit 0 set resets the
// function, whose unit enables go back on as at power-on.
constexpr uint32_t FunctionReset(uint32_t function) { return 0x2808 + 0x200 * function; }
constexpr uint32_t kFunctionResetBit = 1u << 0;
// MAC link of each function: control wants its low four bits set, status
// all the lane bits of its mask.
constexpr uint32_t kMacLinkStatus0 = 0x2800;
constexpr uint32_t kMacLinkStatus1 = 0x2A00;
constexpr uint32_t kMacLinkControl0 = 0x280C;
constexpr uint32_t kMacLinkControl1 = 0x2A0C;
constexpr uint32_t kMacLinkStatusMask = 0x0F0F0000u;
constexpr uint32_t kMacLinkControlMask = 0xF;

// Control queue-pair context address (function x 8, + 4) and status
// (function x 8 + 0x40).
constexpr uint32_t ControlContextLow(uint32_t function) { return function * 8; }
constexpr uint32_t ControlContextHigh(uint32_t function) { return function * 8 + 4; }
constexpr uint32_t ControlStatus(uint32_t function) { return function * 8 + 0x40; }
constexpr uint32_t kStatusControlQpReady = 1u << 8;
constexpr uint32_t kStatusControlCqCreated = 1u << 9;
constexpr uint32_t kStatusEventQueueCreated = 1u << 11;

// Reads 0x80 when the hardware wants its set-up.
constexpr uint32_t kHardwareReady = 0xA0;
constexpr uint32_t kHardwareReadyValue = 0x80;

// MDIO command (clause 45: op in bits 29:28, device 22:18, port 27:23, data
// or register 15:0) and its done register (bit 0, write 1 to clear).
constexpr uint32_t kMdioCommand = 0x2084;
constexpr uint32_t kMdioDone = 0x21F0;
constexpr uint32_t kMdioDoneBit = 1u << 0;
constexpr uint32_t kMdioDeviceShift = 18;
constexpr uint32_t kMdioPortShift = 23;
constexpr uint32_t kMdioDataMask = 0xFFFF;

// Statistics: offsets within the function block, cleared when read.
namespace stat {
constexpr uint32_t kTxGoodLow = 0x100;
constexpr uint32_t kTxBytesLow = 0x108;
constexpr uint32_t kRxLow13C = 0x13C;  // bytes received
constexpr uint32_t kRxLow144 = 0x144;  // frames received
constexpr uint32_t kRx188 = 0x188;     // the last counter
}  // namespace stat

// ------------------------------------------------------------ doorbells
// Queue pair: id in bits 17:0, bit 23 the send queue, the count from bit 24.
constexpr uint32_t kQpIdMask = 0x3FFFF;
constexpr uint32_t kQpSendQueue = 0x800000;
constexpr uint32_t kQpCountShift = 24;
// Completion queue: id in bits 14:0, the entries handed back from bit 16.
constexpr uint32_t kCqIdMask = 0x7FFF;

// ------------------------------------------------------------ queues
constexpr uint32_t kRingEntries = 32;  // control, event, send and receive rings
constexpr uint32_t kWqeSize = 64;
constexpr uint32_t kEventEntrySize = 8;
constexpr uint32_t kControlCqeSize = 32;
constexpr uint32_t kDataCqeSize = 16;
constexpr uint64_t kEventValid = 1ull << 63;

// Control WQE opcodes (word 0, bits 5:0).
enum ControlOpcode : uint32_t {
  kOpCreateQp = 0,
  kOpDestroyQp = 2,
  kOpCreateCq = 3,
  kOpDestroyCq = 5,
  kOpCreateEq = 22,
  kOpDestroyEq = 24,
};
// Control WQE byte offsets.
constexpr uint32_t kWqeWord0 = 0, kWqeWord1 = 4, kWqeCompletionContext = 8, kWqeObject = 24;
// Control CQE byte offsets and flags.
constexpr uint32_t kCqeContext = 8, kCqeQpId = 20, kCqeError = 24, kCqeFlags = 28;
constexpr uint32_t kCqeValid = 1u << 31;
constexpr uint32_t kCqeControlDone = 1u << 8;
constexpr uint32_t kCqeOpcodeMask = 0x3F;
// Data CQE: flags at bytes 12-15 (bit 31 valid, bit 24 a send, 15:0 length).
constexpr uint32_t kDataCqeFlags = 12;
constexpr uint32_t kDataCqeTransmit = 1u << 24;
constexpr uint32_t kDataCqeErrorShift = 16;
constexpr uint32_t kDataCqeLengthMask = 0xFFFF;
// Context blocks.
constexpr uint32_t kCqContextSize = 32, kQpContextSize = 24, kControlContextSize = 16;
constexpr uint32_t kControlContextWord = 0x400;  // the control queue pair's context is valid
// Send WQE: length and buffer; receive WQE: size and buffer.
constexpr uint32_t kSendLength = 4, kSendBuffer = 24;
constexpr uint32_t kReceiveSize = 0, kReceiveBuffer = 8;

// ------------------------------------------------------------ EEPROM
// Command register: the word offset in bits 15:0, bit 16 read, bit 17 write.
constexpr uint32_t kEepromRead = 1u << 16;
constexpr uint32_t kEepromWrite = 1u << 17;
constexpr uint32_t kEepromOffsetMask = 0xFFFF;
// Sections and their signatures ("FW", "SW", "MA", "RO", "NF").
constexpr uint16_t kSectionSignature[5] = {0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};
constexpr uint32_t kLengthWord = 1;  // from a section's start
constexpr uint32_t kSignatureWord = 2;
constexpr uint32_t kMacWord = 5;  // section 2
constexpr uint32_t kPhyTypeWord = 0x0C;
constexpr uint32_t kPhyAddressWord = 0x38;
constexpr uint32_t kChecksumWords = 63;  // section 2: words 0-62 summed into word 63

// ------------------------------------------------------------ PHY registers
constexpr uint32_t kMmdPma = 1, kMmdPcs = 3, kMmdPhyXs = 4, kMmdAutoNeg = 7;
constexpr uint32_t kPhyHeartbeat = 0xD7EE;
constexpr uint32_t kPhyFirmwareState = 0xD7FD;
constexpr uint16_t kPhyLinkUp = 0x70;
constexpr uint32_t kPhyLinkStatus = 0x21;
constexpr uint16_t kPhyLinkStatusUp = 1u << 15;
constexpr uint32_t kPhySpeed = 0x30;
constexpr uint32_t kPhyLoopback = 0xC000;
constexpr uint16_t kPhyLoopbackBit = 1u << 14;
constexpr uint32_t kPhyKick = 0xE854;

// ------------------------------------------------------------ flash controller
// Command register: opcode in bits 31:24, address in 23:0; reads show busy
// (bit 0) and the data FIFO empty (bit 1) or full (bit 2).
constexpr uint32_t kFlashBusy = 1u << 0;
constexpr uint32_t kFlashFifoEmpty = 1u << 1;
constexpr uint32_t kFlashFifoFull = 1u << 2;
constexpr uint32_t kFlashOpcodeShift = 24;
constexpr uint32_t kFlashAddressMask = 0xFFFFFF;
enum FlashOpcode : uint8_t {
  kFlashWriteStatus = 0x01,
  kFlashProgram = 0x02,
  kFlashReadStatus = 0x05,
  kFlashWriteEnable = 0x06,
  kFlashRead = 0x0B,
  kFlashChipErase = 0xC7,
  kFlashSectorErase = 0xD8,
};
constexpr uint32_t kFlashSectorSize = 0x10000;

}  // namespace qp10g
}  // namespace nic
}  // namespace sim
