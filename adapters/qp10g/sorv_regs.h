// Registers of the queue-pair 10-gigabit controller: the direct window, the
// indirect register space behind each function's address/data pair, the
// control and data queue formats, the EEPROM layout, the MDIO frames and the
// serial-flash controller. Named once here for the module and its models.
#pragma once

#include <stdint.h>

namespace sorv {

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
constexpr uint32_t kIndirectAddress0 = 0x50;
constexpr uint32_t kIndirectData0 = 0x54;
constexpr uint32_t kIndirectPairStride = 8;
constexpr uint32_t IndirectAddress(uint32_t pair) { return kIndirectAddress0 + kIndirectPairStride * pair; }
constexpr uint32_t IndirectData(uint32_t pair) { return kIndirectData0 + kIndirectPairStride * pair; }

// Reset register bits.
constexpr uint32_t kResetPhyType1Value = 0xB0EE2840u;
constexpr uint32_t kResetSelect = 1u << 8;
constexpr uint32_t kResetClearWide = 0xFFCCFFFFu;    // bits 16, 17, 20, 21
constexpr uint32_t kResetClearNarrow = 0xFFEEFFFFu;  // bits 16, 20
constexpr uint32_t kResetEnableFunction0 = 0x1D;
constexpr uint32_t kResetEnableOther = 0x2D;

// ------------------------------------------------------------ indirect registers
// Per-function block: base + 0x200 x function.
constexpr uint32_t kFunctionBlock = 0x2000;
constexpr uint32_t kFunctionStride = 0x200;
constexpr uint32_t FunctionBlock(uint32_t function) { return kFunctionBlock + kFunctionStride * function; }
constexpr uint32_t kTransmitEnable = 0x000;  // offsets within the block
constexpr uint32_t kPhyControl = 0x004;
constexpr uint32_t kBlockMask = 0x008;
constexpr uint32_t kReceiveEnable = 0x00C;
constexpr uint32_t kLinkInterrupt = 0x010;  // bit 15: link interrupt pending
constexpr uint32_t kLinkInterruptPending = 1u << 15;
constexpr uint32_t kMacLinkStatus = 0x800;   // 0x2800 / 0x2A00
constexpr uint32_t kMacLinkToggle = 0x808;   // 0x2808 / 0x2A08
constexpr uint32_t kMacLinkToggleBit = 1u << 0;
constexpr uint32_t kMacLinkControl = 0x80C;  // 0x280C / 0x2A0C
constexpr uint32_t kMacLinkStatusMask = 0x0F0F0000u;
constexpr uint32_t kMacLinkControlMask = 0xF;
constexpr uint32_t kMacLinkStatus0 = FunctionBlock(0) + kMacLinkStatus;
constexpr uint32_t kMacLinkStatus1 = FunctionBlock(1) + kMacLinkStatus;
constexpr uint32_t kMacLinkControl0 = FunctionBlock(0) + kMacLinkControl;
constexpr uint32_t kMacLinkControl1 = FunctionBlock(1) + kMacLinkControl;
constexpr uint32_t kPhyControlMask = 0xFFFFFFE3u;
constexpr uint32_t kPhyControlTenGig = 0x15;
constexpr uint32_t kPhyControlOneGig = 0x4;
constexpr uint32_t kPhyControlFunction0 = FunctionBlock(0) + kPhyControl;  // set-up of types 4 to 9 at initialisation

// Control queue-pair context address and status: function x 8 (+4, +0x40).
constexpr uint32_t ControlContextLow(uint32_t function) { return function * 8; }
constexpr uint32_t ControlContextHigh(uint32_t function) { return function * 8 + 4; }
constexpr uint32_t ControlStatus(uint32_t function) { return function * 8 + 0x40; }
constexpr uint32_t kStatusControlQpReady = 1u << 8;
constexpr uint32_t kStatusControlCqCreated = 1u << 9;
constexpr uint32_t kStatusEventQueueCreated = 1u << 11;

// Hardware set-up at reset.
constexpr uint32_t kHardwareReady = 0xA0;
constexpr uint32_t kHardwareReadyValue = 0x80;
constexpr uint32_t kSetupControl = 0x5004;
constexpr uint32_t kSetupPhyType1A = 0x2834;
constexpr uint32_t kSetupPhyType1B = 0x2A34;
constexpr uint32_t kSetupFunction0 = 0x2838;
constexpr uint32_t kSetupFunction1 = 0x2A38;
constexpr uint32_t kSetupGlobal = 0x08E8;
constexpr uint32_t kSetupQueues[4] = {0x5008, 0x5010, 0x5018, 0x5020};
constexpr uint32_t kSetupMode = 0x10C8;
constexpr uint32_t kSetupFilterA = 0x60C0;
constexpr uint32_t kSetupFilterB = 0x60B8;
constexpr uint32_t kSetupFilterC = 0x60C8;
// The values the set-up writes, in its order.
constexpr uint32_t kSetupControlValue = 0x10001;
constexpr uint32_t kSetupPhyType1Value = 0xFF;
constexpr uint32_t kSetupFunctionValue = 0x11110000;
constexpr uint32_t kBlockMaskAll = 0xFFFF;
constexpr uint32_t kLinkInterruptSetup = 0x3C1;
constexpr uint32_t kSetupGlobalValue = 0x81800000u;
constexpr uint32_t kSetupQueuesValue = 0x1F1F1F1F;
constexpr uint32_t kSetupModeValue = 3;
constexpr uint32_t kSetupFilterAValue = 0x28E, kSetupFilterBValue = 3, kSetupFilterCValue = 0x20;

// Receive filters.
constexpr uint32_t kFilterControl = 0x6000;
constexpr uint32_t kFilterEnable = 0x6010;
constexpr uint32_t kFilterUnicast = 0x6018;
constexpr uint32_t kFilterMulticastA = 0x6020;
constexpr uint32_t kFilterMulticastB = 0x6028;
constexpr uint32_t kFilterBroadcast = 0x6030;
constexpr uint32_t kFilterClearA = 0x6070;
constexpr uint32_t kFilterClearB = 0x6078;
constexpr uint32_t kFilterAddressLow = 0x6200;
constexpr uint32_t kFilterAddressHigh = 0x6204;
constexpr uint32_t kFilterControlValue = 0x44;
constexpr uint32_t kFilterAddressValid = 0x100000;
constexpr uint32_t kFilterPulse = 0x5800;
constexpr uint32_t kFilterPulseGroup = 0x10002;

// MDIO.
constexpr uint32_t kMdioCommand = 0x2084;
constexpr uint32_t kMdioDone = 0x21F0;
constexpr uint32_t kMdioDoneBit = 1u << 0;
constexpr uint32_t kMdioAlways = 0x20000;
constexpr uint32_t kMdioDeviceShift = 18;
constexpr uint32_t kMdioPortShift = 23;
constexpr uint32_t kMdioPortMask = 0x1F;
// A device argument carries port x 32 + MMD: ten bits, below the operation.
constexpr uint32_t kMdioDeviceLimit = 0x3FF;
constexpr uint32_t kMdioC45Read = 0x30000000u;   // op 3
constexpr uint32_t kMdioC45Write = 0x10000000u;  // op 1
constexpr uint32_t kMdioC22Read = 0x60000000u;   // clause 22, op 2
constexpr uint32_t kMdioC22Write = 0x50000000u;  // clause 22, op 1
constexpr uint32_t kMdioDataMask = 0xFFFF;
constexpr uint32_t kMdioC22RegisterMask = 0x1F;  // a clause 22 write's register, in the device field

// Statistics: offsets within the function block (clear on read).
namespace stat {
constexpr uint32_t kTxGoodLow = 0x100, kTxGoodHigh = 0x104;
constexpr uint32_t kTxBytesLow = 0x108, kTxBytesHigh = 0x10C;
constexpr uint32_t kTx110 = 0x110, kTx114 = 0x114, kTx118 = 0x118, kTx138 = 0x138;
constexpr uint32_t kRxLow13C = 0x13C, kRxHigh140 = 0x140;
constexpr uint32_t kRxLow144 = 0x144, kRxHigh148 = 0x148;
constexpr uint32_t kRx14C = 0x14C, kRx150 = 0x150, kRx154 = 0x154, kRx174 = 0x174, kRx178 = 0x178;
constexpr uint32_t kRx17C = 0x17C, kRx180 = 0x180, kRx184 = 0x184, kRx188 = 0x188;
}  // namespace stat

// ------------------------------------------------------------ doorbells
constexpr uint32_t kQpIdMask = 0x3FFFF;
constexpr uint32_t kQpSendQueue = 0x800000;
constexpr uint32_t kQpCountShift = 24;
constexpr uint32_t kCqIdMask = 0x7FFF;
constexpr uint32_t kCqCountShift = 16;
constexpr uint32_t kCqDoorbellAlways = 0x20000000u;
constexpr uint32_t kControlDoorbell = kQpSendQueue | 1u << kQpCountShift;  // control ring: send queue, one entry

// ------------------------------------------------------------ queues
constexpr uint32_t kRingEntries = 32;  // control, event, send and receive rings
constexpr uint32_t kWqeSize = 64;
constexpr uint32_t kEventEntrySize = 8;
constexpr uint32_t kControlCqeSize = 32;
constexpr uint32_t kDataCqEntries = 66;
constexpr uint32_t kDataCqeSize = 16;
constexpr uint32_t kDmaAlignment = 4096;
constexpr uint64_t kEventValid = 1ull << 63;
constexpr uint32_t kQueueBase0 = 16;  // data queue id of function 0
constexpr uint32_t kQueueBaseOther = 18;

// Control WQE opcodes and word-0 flag bits.
enum ControlOpcode : uint32_t {
  kOpCreateQp = 0,
  kOpDestroyQp = 2,
  kOpCreateCq = 3,
  kOpDestroyCq = 5,
  kOpCreateEq = 22,
  kOpDestroyEq = 24,
};
constexpr uint32_t kCreateQpWord0 = 0x258000;
constexpr uint32_t kDestroyQpWord0 = 0x50002;
constexpr uint32_t kCqWord0Flags = 0x400;
constexpr uint32_t kDestroyCqWord0 = 0x200405;
constexpr uint32_t kCreateEqFlags = 0x4000;
constexpr uint32_t kEqEntries = 32;
// Control WQE byte offsets.
constexpr uint32_t kWqeWord0 = 0, kWqeWord1 = 4, kWqeCompletionContext = 8, kWqeObject = 24, kWqeExtra = 32;
// Control CQE byte offsets and flags.
constexpr uint32_t kCqeContext = 8, kCqeQpId = 20, kCqeError = 24, kCqeFlags = 28;
constexpr uint32_t kCqeValid = 1u << 31;
constexpr uint32_t kCqeControlDone = 1u << 8;
constexpr uint32_t kCqeOpcodeMask = 0x3F;
// Data CQE: flags at bytes 12-15.
constexpr uint32_t kDataCqeFlags = 12;
constexpr uint32_t kDataCqeErrorShift = 16;
constexpr uint32_t kDataCqeErrorMask = 0xFF;
constexpr uint32_t kDataCqeTransmit = 1u << 24;
constexpr uint32_t kDataCqeLengthMask = 0xFFFF;
// Context blocks.
constexpr uint32_t kCqContextSize = 32, kEqContextSize = 16, kQpContextSize = 24, kControlContextSize = 16;
constexpr uint32_t kEqContextWord = 0x80000020u;
constexpr uint32_t kControlContextWord = 0x400;
constexpr uint32_t kQpContextWord = (1u << 10) | 0x100;
constexpr uint32_t kQpContextFunctionShift = 12;
// Send WQE.
constexpr uint32_t kSendSignalled = 0x80000000u;
constexpr uint32_t kSendFlagSignal = 8;
constexpr uint32_t kSendLength = 4, kSendLengthHigh = 12, kSendBuffer = 24;
// Receive WQE.
constexpr uint32_t kReceiveSize = 0, kReceiveBuffer = 8;
constexpr uint32_t kReceiveHandedOut = 30;

// ------------------------------------------------------------ EEPROM
constexpr uint32_t kEepromWords = 0x400;
constexpr uint32_t kEepromRead = 1u << 16;
constexpr uint32_t kEepromWrite = 1u << 17;
constexpr uint32_t kEepromOffsetMask = 0xFFFF;
constexpr uint32_t kEepromPollLimit = 100000;
// Word 0 gives the start of section 1: a count in bits 0-6, doubled when
// bit 7 is set; each section's length word holds L in bits 0-7 and a
// repeat count in bits 8-15.
constexpr uint32_t kSectionTableWord = 0;
constexpr uint32_t kSectionTableCountMask = 0x7F;
constexpr uint32_t kSectionTableDouble = 1u << 7;
constexpr uint32_t kSectionLengthMask = 0xFF;
constexpr uint32_t kSectionRepeatShift = 8;
constexpr uint16_t kErasedWord = 0xFFFF;  // a blank EEPROM or flash word
constexpr uint16_t kSectionSignature[5] = {0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};
constexpr uint32_t kSignatureWord = 2;  // from a section's start
constexpr uint32_t kLengthWord = 1;
constexpr uint32_t kMacWord = 5;  // section 2
constexpr uint32_t kPhyTypeWord = 0x0C;
constexpr uint32_t kPhyAddressWord = 0x38;
constexpr uint32_t kChecksumWords = 63;  // section 2: words 0-62 summed into word 63

// ------------------------------------------------------------ PHY registers
constexpr uint32_t kMmdPma = 1, kMmdPcs = 3, kMmdPhyXs = 4, kMmdAutoNeg = 7;
constexpr uint32_t kPhyIdHigh = 2, kPhyIdLow = 3;  // PMA device identifier
constexpr uint16_t kPhyIdLowModelMask = 0xFFF0, kPhyIdRevisionMask = 0xF;
constexpr uint32_t kPhyHeartbeat = 0xD7EE;
constexpr uint32_t kPhyFirmwareState = 0xD7FD;
constexpr uint16_t kPhyFirmwareReady = 0x30;
constexpr uint16_t kPhyLinkUp = 0x70;
constexpr uint32_t kPhyLinkStatus = 0x21;
constexpr uint16_t kPhyLinkStatusUp = 1u << 15;
constexpr uint32_t kPhySpeed = 0x30;
constexpr uint16_t kPhySpeed10G = 0x19, kPhySpeed10GAlt = 0x09, kPhySpeed1G = 0x03;  // codes it reads
constexpr uint32_t kPhyLoopback = 0xC000;
constexpr uint16_t kPhyLoopbackBit = 1u << 14;
constexpr uint32_t kPhyKick = 0xE854;
constexpr uint16_t kPhyKickHold = 0x00C0, kPhyKickRelease = 0x0040;  // written in this order

// Copper PHY registers (clause 22) of the one-gigabit set-up.
constexpr uint32_t kCopperControl = 0;
constexpr uint16_t kCopperControlReset = 1u << 15;
constexpr uint16_t kCopperControlKeep = 0xBFFF;     // loopback (bit 14) cleared
constexpr uint16_t kCopperControlAutoNeg = 0x1140;  // 1000 Mb/s, auto-negotiation, full duplex
constexpr uint32_t kCopperStatus = 1;
constexpr uint32_t kCopperAdvertise = 4;
constexpr uint16_t kCopperAdvertiseKeep = 0xFC1F;  // abilities (bits 9-5) cleared
constexpr uint16_t kCopperAdvertiseSetup = 0xC000;
constexpr uint32_t kCopperGigControl = 9;
constexpr uint16_t kCopperGigControlKeep = 0xFEFF;  // half duplex (bit 8) cleared
constexpr uint32_t kCopperVendor17 = 0x17;
constexpr uint16_t kCopperVendor17Setup = 0xB000;
constexpr uint32_t kCopperVendor19 = 0x19;
constexpr uint16_t kCopperVendor19Setup = 0xFFEE;
constexpr uint32_t kCopperVendor1E = 0x1E;

// ------------------------------------------------------------ flash controller
constexpr uint32_t kFlashBusy = 1u << 0;
constexpr uint32_t kFlashFifoEmpty = 1u << 1;
constexpr uint32_t kFlashFifoFull = 1u << 2;
constexpr uint32_t kFlashOpcodeShift = 24;
constexpr uint32_t kFlashAddressMask = 0xFFFFFF;
constexpr uint32_t kFlashDwordAddressMask = kFlashAddressMask & ~3u;  // dword-aligned flash address
constexpr uint32_t kFlashSignatureWord = 5;  // blank (erased) on an unprogrammed part
constexpr uint32_t kFlashStatusBusy = 1u << 0;
enum FlashOpcode : uint8_t {
  kFlashWriteStatus = 0x01,
  kFlashProgram = 0x02,
  kFlashReadStatus = 0x05,
  kFlashWriteEnable = 0x06,
  kFlashRead = 0x0B,
  kFlashChipErase = 0xC7,
  kFlashSectorErase = 0xD8,
};
constexpr uint16_t kFlashPartId = 0x2020;
constexpr uint32_t kFlashPartSize = 0x100000;
constexpr uint32_t kFlashSectorSize = 0x10000;

}  // namespace sorv
