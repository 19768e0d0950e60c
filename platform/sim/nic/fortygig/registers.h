// The 40-gigabit controller's registers as the model knows them: the admin
// queue register sets, the NVM registers (configuration, Shadow RAM, flash
// register interface, bit-banged flash access, flash window), the timer,
// the queue and filter capacities, the host memory cache's segment
// registers and object limits, and the RDMA protocol engine's control
// queue-pair registers and command set. Written from the hardware's
// description, apart from the module's own headers, so that a wrong value
// on one side shows up in the module's tests. Offsets are in the register
// window.
#pragma once

#include <stdint.h>

namespace sim {
namespace nic {
namespace fortygig {

// ------------------------------------------------------------ admin queue
// One register set per owner: send (ATQ) and receive (ARQ) base, length,
// head and tail.
struct AdminRegisterSet {
  uint32_t send_bal, send_bah, send_len, send_head, send_tail;
  uint32_t receive_bal, receive_bah, receive_len, receive_head, receive_tail;
};
constexpr AdminRegisterSet kAdminPfRegisters = {0x80000, 0x80100, 0x80200, 0x80300, 0x80400,
                                                0x80080, 0x80180, 0x80280, 0x80380, 0x80480};
constexpr AdminRegisterSet kAdminToolsRegisters = {0x80040, 0x80140, 0x80240, 0x80340, 0x80440,
                                                   0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0};
constexpr uint32_t kAdminLenEnable = 0x80000000u;  // bit 31 of a length register

// ------------------------------------------------------------ NVM
// NVM configuration: Shadow RAM size code in bits 7-5.
constexpr uint32_t kGlnvmGens = 0xB6100;
constexpr uint32_t kGlnvmGensSizeShift = 5;
// The flash part's JEDEC id, its two bytes swapped.
constexpr uint32_t kGlnvmFlashId = 0xB6104;
// Flash access: the bit-banged lines (clock, chip select, data to and from
// the part), request and grant, a valid image (bit 6), busy (bit 30) and
// the whole-part erase (bit 31).
constexpr uint32_t kGlnvmFla = 0xB6108;
constexpr uint32_t kFlaClock = 1u << 0;
constexpr uint32_t kFlaChipSelect = 1u << 1;
constexpr uint32_t kFlaDataOut = 1u << 2;  // to the part
constexpr uint32_t kFlaDataIn = 1u << 3;   // from the part
constexpr uint32_t kFlaRequest = 1u << 4;
constexpr uint32_t kFlaGrant = 1u << 5;
constexpr uint32_t kFlaValidImage = 1u << 6;
constexpr uint32_t kFlaBusy = 1u << 30;
constexpr uint32_t kFlaEraseAll = 1u << 31;
// Shadow RAM control: word in bits 28-14, write (29), start (30), done (31);
// data: the word read in bits 31-16, the word to write in bits 15-0.
constexpr uint32_t kGlnvmSrctl = 0xB6110;
constexpr uint32_t kSrctlAddressShift = 14;
constexpr uint32_t kSrctlAddressMask = 0x1FFFC000u;
constexpr uint32_t kSrctlWrite = 1u << 29;
constexpr uint32_t kSrctlStart = 1u << 30;
constexpr uint32_t kSrctlDone = 1u << 31;
constexpr uint32_t kGlnvmSrdata = 0xB6114;
constexpr uint32_t kSrdataReadShift = 16;
constexpr uint32_t kSrdataWriteMask = 0xFFFF;
// Flash register interface: control (address 23-0, write 24, start 26,
// busy 27, read done 30, write done 31), data and enable.
constexpr uint32_t kGlnvmFlctl = 0xB6120;
constexpr uint32_t kFlctlAddressMask = 0xFFFFFF;
constexpr uint32_t kFlctlWrite = 1u << 24;
constexpr uint32_t kFlctlStart = 1u << 26;
constexpr uint32_t kFlctlBusy27 = 1u << 27;
constexpr uint32_t kFlctlReadDone = 1u << 30;
constexpr uint32_t kFlctlWriteDone = 1u << 31;
constexpr uint32_t kGlnvmFldata = 0xB6124;
constexpr uint32_t kGlnvmFlenable = 0xB6128;
// Flash window description: present (bit 3), size code 64 KiB << n in bits
// 8-6; bits 5-4 are the RDMA doorbell mode.
constexpr uint32_t kGlgenFlashWindow = 0xBE484;
constexpr uint32_t kFlashWindowPresent = 1u << 3;
constexpr uint32_t kFlashWindowSizeShift = 6;

// A free-running timer of 2-microsecond units.
constexpr uint32_t kGlvflTimer = 0x881BC;

// ------------------------------------------------------------ queues and filters
// The function's queues: first in bits 10-0, last in bits 26-16.
constexpr uint32_t kPflanQalloc = 0x1C0400;
constexpr uint32_t kQallocFirstMask = 0x7FF;
// Room for the filter tables.
constexpr uint32_t kCapacityCd = 0xC20D0;
constexpr uint32_t kCapacityAb = 0xC2048;
// The MAC's control: frames sent turn round into the receive queues while
// bit 15 is set and bit 19 clear (the two bits MAC loopback sets and clears).
constexpr uint32_t kMacControl = 0x1E2000;
constexpr uint32_t kMacLoopbackOn = 1u << 15;
constexpr uint32_t kMacLoopbackOff = 1u << 19;
// The device without a firmware link: its MAC is its own link partner (its
// link state reads loopback).
constexpr uint16_t kNoFirmwareLinkDevice = 0x154B;

// ------------------------------------------------------------ host memory cache
// Context objects live in host memory reached through 2 MB segments; a
// paged segment points at a page of 512 page descriptors.
constexpr uint64_t kHmcSdSize = 0x200000;
constexpr uint32_t kHmcSdShift = 21;
constexpr uint64_t kHmcPageSize = 0x1000;
constexpr uint32_t kHmcPageShift = 12;
constexpr uint32_t kHmcPdSlotMask = 0x1FF;
// The PF's segment descriptor registers.
constexpr uint32_t kPfSdCmd = 0xC0000;
constexpr uint32_t kPfSdDataLow = 0xC0100;
constexpr uint32_t kPfSdDataHigh = 0xC0200;
constexpr uint32_t kPfPdInvalidate = 0xC0300;
constexpr uint32_t kSdCmdWrite = 0x80000000u;
constexpr uint32_t kSdCmdIndexMask = 0xFFF;
constexpr uint32_t kSdDataValid = 0x1;
constexpr uint32_t kSdDataDirect = 0x2;
constexpr uint32_t kSdDataAddressMask = 0xFFFFF000u;
constexpr uint64_t kPdValid = 0x1;
// LAN and FCoE object limits and sizes (powers of two), and where the LAN
// objects begin in the function's space (512-byte units).
constexpr uint32_t kLanTxMax = 0xC2008;
constexpr uint32_t kLanTxSize = 0xC2004;
constexpr uint32_t kLanRxSize = 0xC200C;
constexpr uint32_t kFcoeContextMax = 0xC2014;
constexpr uint32_t kFcoeContextSize = 0xC2010;
constexpr uint32_t kFcoeFilterSize = 0xC2018;
constexpr uint32_t kLanTxBase = 0xC6200, kLanTxCount = 0xC6300;
constexpr uint32_t kLanRxBase = 0xC6400, kLanRxCount = 0xC6500;
constexpr uint32_t kFcoeContextBase = 0xC6600, kFcoeContextCount = 0xC6700;
constexpr uint32_t kFcoeFilterBase = 0xC6800, kFcoeFilterCount = 0xC6900;
constexpr uint32_t kObjectBaseUnit = 512;

// ------------------------------------------------------------ RDMA protocol engine
// The PF's control queue-pair registers: host context address, status,
// doorbell, tail (bits 10-0, bit 31 error of the last command) and error
// codes (major 31-16, minor 15-0).
constexpr uint32_t kIwPfCqpHostCtxHigh = 0x8200;
constexpr uint32_t kIwPfCqpHostCtxLow = 0x8180;
constexpr uint32_t kIwPfCqpStatus = 0x8100;
constexpr uint32_t kIwPfCqpDoorbell = 0x8000;
constexpr uint32_t kIwPfCqpTail = 0x8080;
constexpr uint32_t kIwCqpErrorCodes = 0x8880;
constexpr uint32_t kIwCqpTailMask = 0x7FF;
constexpr uint32_t kIwCqpTailError = 0x80000000u;
// Control completion queue arm, completion-event processed, async event
// entries handed back.
constexpr uint32_t kIwPfCcqArm = 0x131080;
constexpr uint32_t kIwPfCeqProcess = 0x131100;
constexpr uint32_t kIwPfAeqRepost = 0x131180;
// Doorbell mode: bits 5-4 of the flash window register.
constexpr uint32_t kIwDoorbellModeShift = 4, kIwDoorbellModeMask = 0x3;
// The engine's fuse: bit 0.
constexpr uint32_t kIwPeEnabled = 0xB81A0;
// A control element is 64 bytes; its opcode is bits 37-32 of word 3.
constexpr uint32_t kIwWqeSize = 64;
enum IwOpcode : uint8_t {
  kIwOpCreateCq = 0x03,
  kIwOpModifyCq = 0x04,
  kIwOpDestroyCq = 0x05,
  kIwOpLocalMacIp = 0x0E,
  kIwOpArpCache = 0x0F,
  kIwOpPushPage = 0x11,
  kIwOpAllocLocalMacIp = 0x14,
  kIwOpHmcPmFuncTable = 0x15,
  kIwOpCreateCeq = 0x16,
  kIwOpDestroyCeq = 0x18,
  kIwOpCreateAeq = 0x19,
  kIwOpDestroyAeq = 0x1B,
  kIwOpUpdatePeSds = 0x1F,
  kIwOpQueryFpm = 0x20,
  kIwOpCommitFpm = 0x21,
  kIwOpApbvt = 0x23,
  kIwOpNop = 0x24,
  kIwOpStaticHmcPages = 0x2B,
};
// Object types of the engine's function-private memory, in layout order.
enum IwHmcType : uint32_t {
  kIwHmcApbvt = 5,
  kIwHmcXf = 7,
  kIwHmcPble = 14,
  kIwHmcTypes = 15,
};

}  // namespace fortygig
}  // namespace nic
}  // namespace sim
