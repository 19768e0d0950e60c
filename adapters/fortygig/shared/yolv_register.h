// Register offsets and fields of the 40-gigabit controller that the module
// and its shared code use; offsets are relative to the register window.
#pragma once

#include <stdint.h>

// ------------------------------------------------------------ admin queue
// One register set per owner: the PF set, the second (tools) set and the
// set a virtual function sees.
struct yolv_admin_register_set {
  uint32_t send_bal, send_bah, send_len, send_head, send_tail;
  uint32_t receive_bal, receive_bah, receive_len, receive_head, receive_tail;
};
constexpr yolv_admin_register_set kYolvAdminPfRegisters = {0x80000, 0x80100, 0x80200, 0x80300, 0x80400,
                                                           0x80080, 0x80180, 0x80280, 0x80380, 0x80480};
constexpr yolv_admin_register_set kYolvAdminToolsRegisters = {0x80040, 0x80140, 0x80240, 0x80340, 0x80440,
                                                              0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0};
constexpr yolv_admin_register_set kYolvAdminVfRegisters = {0x7C00, 0x7800, 0x6800, 0x6400, 0x8400,
                                                           0x6C00, 0x6000, 0x8000, 0x7400, 0x7000};
constexpr uint32_t kYolvAdminLenEnable = 0x80000000u;
constexpr uint32_t kYolvAdminHeadMask = 0x3FF;

// ------------------------------------------------------------ NVM
constexpr uint32_t kYolvGlnvmGens = 0xB6100;          // NVM configuration
constexpr uint32_t kYolvGlnvmGensSizeShift = 5;       // Shadow RAM size code, bits 7-5
constexpr uint32_t kYolvGlnvmGensSizeMask = 0x7;
constexpr uint32_t kYolvGlnvmFlashId = 0xB6104;       // JEDEC id, bytes swapped
constexpr uint32_t kYolvGlnvmFla = 0xB6108;           // flash access register
constexpr uint32_t kYolvFlaClock = 1u << 0;
constexpr uint32_t kYolvFlaChipSelect = 1u << 1;
constexpr uint32_t kYolvFlaDataOut = 1u << 2;
constexpr uint32_t kYolvFlaDataIn = 1u << 3;
constexpr uint32_t kYolvFlaDataInShift = 3;
constexpr uint32_t kYolvFlaRequest = 1u << 4;
constexpr uint32_t kYolvFlaGrant = 1u << 5;
constexpr uint32_t kYolvFlaValidImage = 1u << 6;
constexpr uint32_t kYolvFlaBusy = 1u << 30;
constexpr uint32_t kYolvFlaEraseAll = 1u << 31;
constexpr uint32_t kYolvGlnvmSrctl = 0xB6110;         // Shadow RAM control
constexpr uint32_t kYolvSrctlAddressShift = 14;
constexpr uint32_t kYolvSrctlAddressMask = 0x1FFFC000u;  // bits 28-14
constexpr uint32_t kYolvSrctlWrite = 1u << 29;
constexpr uint32_t kYolvSrctlStart = 1u << 30;
constexpr uint32_t kYolvSrctlDone = 1u << 31;
constexpr uint32_t kYolvGlnvmSrdata = 0xB6114;        // Shadow RAM data
constexpr uint32_t kYolvSrdataReadShift = 16;         // the word read, bits 31-16
constexpr uint32_t kYolvSrdataWriteMask = 0xFFFF;     // the word to write, bits 15-0
constexpr uint32_t kYolvGlnvmFlctl = 0xB6120;         // flash register interface: control
constexpr uint32_t kYolvFlctlAddressMask = 0xFFFFFF;
constexpr uint32_t kYolvFlctlWrite = 1u << 24;
constexpr uint32_t kYolvFlctlStart = 1u << 26;
constexpr uint32_t kYolvFlctlBusy27 = 1u << 27;
constexpr uint32_t kYolvFlctlReadDone = 1u << 30;
constexpr uint32_t kYolvFlctlWriteDone = 1u << 31;
constexpr uint32_t kYolvGlnvmFldata = 0xB6124;        // flash register interface: data
constexpr uint32_t kYolvGlnvmFlenable = 0xB6128;      // flash register interface: enable
constexpr uint32_t kYolvFlenableRead = 1u << 0;
constexpr uint32_t kYolvGlgenFlashWindow = 0xBE484;   // flash window description
constexpr uint32_t kYolvFlashWindowPresent = 1u << 3;
constexpr uint32_t kYolvFlashWindowPosShift = 4;
constexpr uint32_t kYolvFlashWindowPosMask = 0x3;
constexpr uint32_t kYolvFlashWindowPos8Mb = 0x1;
constexpr uint32_t kYolvFlashWindowSizeShift = 6;
constexpr uint32_t kYolvFlashWindowSizeMask = 0x7;

// A free-running timer of 2-microsecond units.
constexpr uint32_t kYolvGlvflTimer = 0x881BC;

// ------------------------------------------------------------ filter control and capacities
constexpr uint32_t kYolvPfqfCtl0 = 0x1C0AC0;
constexpr uint32_t kYolvFilterSizeAShift = 0, kYolvFilterSizeAMask = 0x1F;
constexpr uint32_t kYolvFilterSizeBShift = 5, kYolvFilterSizeBMask = 0x1F;
constexpr uint32_t kYolvFilterSizeCShift = 10, kYolvFilterSizeCMask = 0xF;
constexpr uint32_t kYolvFilterSizeDShift = 14, kYolvFilterSizeDMask = 0x3;
constexpr uint32_t kYolvFilterMode = 1u << 16;
constexpr uint32_t kYolvFilterEnable17 = 1u << 17;
constexpr uint32_t kYolvFilterEnable18 = 1u << 18;
constexpr uint32_t kYolvFilterEnable19 = 1u << 19;
constexpr uint32_t kYolvCapacityCd = 0xC20D0;  // bits 15-0
constexpr uint32_t kYolvCapacityCdMask = 0xFFFF;
constexpr uint32_t kYolvCapacityAb = 0xC2048;  // bits 25-0
constexpr uint32_t kYolvCapacityAbMask = 0x3FFFFFF;

// ------------------------------------------------------------ queues
constexpr uint32_t kYolvPflanQalloc = 0x1C0400;
constexpr uint32_t kYolvQallocFirstMask = 0x7FF;        // bits 10-0
constexpr uint32_t kYolvQallocLastShift = 16;           // bits 26-16
constexpr uint32_t kYolvQallocLastMask = 0x7FF;

// ------------------------------------------------------------ host memory cache
// Context objects live in host memory that the controller reaches through
// 2 MB segments; a paged segment points at a page of 512 page descriptors.
constexpr uint64_t kYolvHmcSdSize = 0x200000;
constexpr uint32_t kYolvHmcSdShift = 21;
constexpr uint64_t kYolvHmcPageSize = 0x1000;
constexpr uint32_t kYolvHmcPageShift = 12;
constexpr uint32_t kYolvHmcPdPerSd = 512;
constexpr uint32_t kYolvHmcPdSlotMask = 0x1FF;
// Segment descriptor registers: the PF set, and the VF set indexed by the
// HMC function number.
constexpr uint32_t kYolvPfSdCmd = 0xC0000;
constexpr uint32_t kYolvPfSdDataLow = 0xC0100;
constexpr uint32_t kYolvPfSdDataHigh = 0xC0200;
constexpr uint32_t kYolvPfPdInvalidate = 0xC0300;
constexpr uint32_t kYolvVfSdCmd = 0xC7FC0;
constexpr uint32_t kYolvVfSdDataLow = 0xC80C0;
constexpr uint32_t kYolvVfSdDataHigh = 0xC81C0;
constexpr uint32_t kYolvVfPdInvalidate = 0xC82C0;
constexpr uint32_t kYolvSdCmdWrite = 0x80000000u;
constexpr uint32_t kYolvSdCmdIndexMask = 0xFFF;
constexpr uint32_t kYolvSdDataValid = 0x1;
constexpr uint32_t kYolvSdDataDirect = 0x2;
constexpr uint32_t kYolvSdDataBpCount = 0x800;  // backing-page count field: 2 MB
constexpr uint32_t kYolvSdDataAddressMask = 0xFFFFF000u;
constexpr uint32_t kYolvPdInvalidatePdShift = 16;
constexpr uint64_t kYolvPdValid = 0x1;

// LAN object limits and sizes (sizes as powers of two), and where each
// object type begins in the function's space.
constexpr uint32_t kYolvLanTxMax = 0xC2008;
constexpr uint32_t kYolvLanTxSize = 0xC2004;
constexpr uint32_t kYolvLanRxSize = 0xC200C;
constexpr uint32_t kYolvFcoeContextMax = 0xC2014;
constexpr uint32_t kYolvFcoeContextSize = 0xC2010;
constexpr uint32_t kYolvFcoeFilterMax = 0xC20D0;
constexpr uint32_t kYolvFcoeFilterSize = 0xC2018;
constexpr uint32_t kYolvLanTxBase = 0xC6200, kYolvLanTxCount = 0xC6300;
constexpr uint32_t kYolvLanRxBase = 0xC6400, kYolvLanRxCount = 0xC6500;
constexpr uint32_t kYolvFcoeContextBase = 0xC6600, kYolvFcoeContextCount = 0xC6700;
constexpr uint32_t kYolvFcoeFilterBase = 0xC6800, kYolvFcoeFilterCount = 0xC6900;
constexpr uint32_t kYolvObjectBaseMask = 0xFFFFFF;
constexpr uint32_t kYolvObjectBaseUnit = 512;

// The largest register offset of the window.
constexpr uint32_t kYolvRegisterLimit = 0x1FFFFFF;
