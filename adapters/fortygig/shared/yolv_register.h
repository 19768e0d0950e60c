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
// Bits 5-4 are also the protocol engine's doorbell mode (1 or 2 accepted).
constexpr uint32_t kYolvFlashWindowPosShift = 4;
constexpr uint32_t kYolvFlashWindowPosMask = 0x3;
constexpr uint32_t kYolvFlashWindowPos8Mb = 0x1;
constexpr uint32_t kYolvFlashWindowSizeShift = 6;
constexpr uint32_t kYolvFlashWindowSizeMask = 0x7;
// Where the window starts in the memory BAR, and the unit of its size code.
constexpr uint32_t kYolvFlashWindowOffset4Mb = 0x400000;
constexpr uint32_t kYolvFlashWindowOffset8Mb = 0x800000;
constexpr uint32_t kYolvFlashWindowSizeUnit = 0x10000;  // 64 KB << size code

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

// ------------------------------------------------------------ LAN queues
// Per local queue number.
constexpr uint32_t kYolvTxEnable = 0x100000;
constexpr uint32_t kYolvRxEnable = 0x120000;
constexpr uint32_t kYolvTxSetup = 0x104000;
constexpr uint32_t kYolvTxTail = 0x108000;
constexpr uint32_t kYolvRxTail = 0x128000;
constexpr uint32_t kYolvQueueRequest = 1u << 0;
constexpr uint32_t kYolvQueueStatus = 1u << 2;
constexpr uint32_t kYolvTxSetupPf = 2;
constexpr uint32_t kYolvTxSetupPfShift = 2;
constexpr uint32_t kYolvRxEnableFollowUp = 0x38480;
constexpr uint32_t kYolvRxEnableFollowUpValue = 0x19;
constexpr uint32_t kYolvRxQueueTuning = 0x3A000;
constexpr uint32_t kYolvRxQueueTuningValue = 0x48001800;

// ------------------------------------------------------------ virtual functions
// The VF admin-queue registers as the PF sees them, for VF number v.
constexpr uint32_t kYolvVfSendBal = 0x80800, kYolvVfSendBah = 0x81000, kYolvVfSendLen = 0x81800;
constexpr uint32_t kYolvVfSendHead = 0x82000, kYolvVfSendTail = 0x82800;
constexpr uint32_t kYolvVfReceiveBal = 0x80C00, kYolvVfReceiveBah = 0x81400, kYolvVfReceiveLen = 0x81C00;
constexpr uint32_t kYolvVfReceiveHead = 0x82400, kYolvVfReceiveTail = 0x82C00;

// ------------------------------------------------------------ resets
constexpr uint32_t kYolvResetControl = 0xB8180;
constexpr uint32_t kYolvResetControlMask = 0x3F;  // bits 5-0
constexpr uint32_t kYolvResetControlPf = 1u << 3;
constexpr uint32_t kYolvResetStatus = 0xB8188;  // bits 1-0: a reset is running
constexpr uint32_t kYolvResetStatusMask = 0x3;
constexpr uint32_t kYolvResetTrigger = 0xB8190;
constexpr uint32_t kYolvResetTriggerCore = 1;
constexpr uint32_t kYolvResetTriggerGlobal = 2;
// Protocol-engine enable: bit 0 reads whether it runs; the PF reset
// writes 0 before it starts.
constexpr uint32_t kYolvPeEnable = 0xB81A0;
constexpr uint32_t kYolvPeEnabled = 1u << 0;
constexpr uint32_t kYolvPfQueueControl = 0x78E8C;
constexpr uint32_t kYolvPfQueueDisable = 1u << 1;
constexpr uint32_t kYolvPfSoftwareReset = 0x92400;
constexpr uint32_t kYolvPfSoftwareResetStart = 1u << 0;  // self-clearing
constexpr uint32_t kYolvPfResetDone = 0x12A500;
constexpr uint32_t kYolvPfResetDoneFlag = 1u << 0;
constexpr uint32_t kYolvGlnvmUld = 0xB6008;  // units loaded after a reset
constexpr uint32_t kYolvUldCoreDone = 1u << 3;

// ------------------------------------------------------------ function set-up
// Per physical function, indexed 4 x PF number.
constexpr uint32_t kYolvPfFunctionMap = 0xC0800;
constexpr uint32_t kYolvPfFunctionMapValid = 1u << 16;
constexpr uint32_t kYolvPfFunctionMapIdMask = 0xFFF;
constexpr uint32_t kYolvPfFunctionEnable = 0xC0B00;
constexpr uint32_t kYolvPfFunctionEnabled = 1u << 31;
constexpr uint32_t kYolvPfFunctionId = 0xC0C00;
// Two configuration registers whose low nibble the set-up sets to 1.
constexpr uint32_t kYolvConfigNibbleA = 0x442F0, kYolvConfigNibbleB = 0xAE080;
constexpr uint32_t kYolvConfigNibbleMask = 0xF, kYolvConfigNibbleValue = 1;
constexpr uint32_t kYolvGlnvmGensAutoloadDone = 1u << 0 | 1u << 25;  // in kYolvGlnvmGens
constexpr uint32_t kYolvAutoloadFollowUp = 0x246280;
constexpr uint32_t kYolvAutoloadFollowUpValue = 2;
constexpr uint32_t kYolvPfCount = 0x1C0AB4;  // bits 4-0: physical functions
constexpr uint32_t kYolvPfCountMask = 0x1F;
constexpr uint32_t kYolvMfpMode = 0xBE4C0;
constexpr uint32_t kYolvMfpEnabled = 1u << 1;
constexpr uint32_t kYolvPortNumber = 0x1C0480;  // the function's port
constexpr uint32_t kYolvQueueEnable = 0x256CE0;
constexpr uint32_t kYolvQueueEnableOn = 1u << 31;

// Entries of every per-VSI register table (4 x VSI from the table's base).
constexpr uint32_t kYolvVsiCount = 384;

// ------------------------------------------------------------ FCoE receive filtering
// The registers its set-up changes, with the bits it sets or clears.
constexpr uint32_t kYolvFcoeRxA = 0x245980, kYolvFcoeRxABits = 0x30;     // set to enable
constexpr uint32_t kYolvFcoeRxB = 0x269BA4, kYolvFcoeRxBBits = 1u << 2;  // cleared to enable
constexpr uint32_t kYolvFcoeRxC = 0x245700, kYolvFcoeRxCBits = 0xEE;     // cleared to enable
constexpr uint32_t kYolvVsiFcoe = 0x206000;                              // + 4 x VSI
constexpr uint32_t kYolvVsiFcoeEnable = 1u << 11;

// ------------------------------------------------------------ wake-up
constexpr uint32_t kYolvWakeUpControl = 0xB8080;
constexpr uint32_t kYolvWakeUpControlEnable = 1u << 0;
constexpr uint32_t kYolvWakeUpFilters = 0x6B400;
constexpr uint32_t kYolvWakeUpStatus = 0x6B600;  // write 1 to clear
constexpr uint32_t kYolvWakeUpStatusAll = 0xFFFFFFFFu;

// ------------------------------------------------------------ per-port fields
// 30 registers, 4 x i: bits 1-0 a port number, bits 15-12 a field.
constexpr uint32_t kYolvPortRegisters = 0x88100;
constexpr uint32_t kYolvPortRegisterPort = 0x3;
constexpr uint32_t kYolvPortFieldShift = 12, kYolvPortFieldMask = 0xF;

// ------------------------------------------------------------ PHY access
// Per port p, 4 x p: command and data.
constexpr uint32_t kYolvMdioCommand = 0x8818C;
constexpr uint32_t kYolvMdioRegisterMask = 0xFFFF;  // register address: clause 45 bits 15-0
constexpr uint32_t kYolvMdioBusy = 1u << 30;
constexpr uint32_t kYolvMdioClause22 = 1u << 28;
constexpr uint32_t kYolvMdioOpWrite22 = 1u << 26;
constexpr uint32_t kYolvMdioOpRead22 = 2u << 26;
constexpr uint32_t kYolvMdioOpWrite45 = 1u << 26;
constexpr uint32_t kYolvMdioOpRead45 = 3u << 26;
constexpr uint32_t kYolvMdioPortShift = 21;
constexpr uint32_t kYolvMdioDeviceShift = 16;  // clause 45 device, clause 22 register
constexpr uint32_t kYolvMdioData = 0x8819C;
constexpr uint32_t kYolvMdioReadShift = 16;  // the word read, bits 31-16

// ------------------------------------------------------------ MAC and time sync
constexpr uint32_t kYolvMacControl = 0x1E2000;
constexpr uint32_t kYolvMacChecksum = 1u << 0;
constexpr uint32_t kYolvMacSegmentation = 1u << 10 | 1u << 0;
constexpr uint32_t kYolvMacLoopbackOn = 1u << 15;
constexpr uint32_t kYolvMacLoopbackOff = 1u << 19;
constexpr uint32_t kYolvIncrementLow = 0x1E4040, kYolvIncrementHigh = 0x1E4060;
constexpr uint32_t kYolvIncrementHighMask = 0x3F;  // bits 37-32 of the increment
constexpr uint32_t kYolvTimeLow = 0x1E4100, kYolvTimeHigh = 0x1E4120;
constexpr uint32_t kYolvTxStampLow = 0x1E41C0, kYolvTxStampHigh = 0x1E41E0;
constexpr uint32_t kYolvTimeSyncControl = 0x1E4200, kYolvRxTimeSyncControl = 0x85020;
constexpr uint32_t kYolvTimeSyncEnable = 1u << 31;
constexpr uint32_t kYolvTxStampStatus = 0x1E4220;
constexpr uint32_t kYolvTxStampLatched = 1u << 4;
constexpr uint32_t kYolvTimeAdjust = 0x1E4280;
constexpr uint32_t kYolvTimeAdjustAmountMask = 0x7FFFFFFF;
constexpr uint32_t kYolvTimeAdjustSubtract = 1u << 31;
// Receive time stamps: four slots, 32 bytes apart; status bit i = slot i.
constexpr uint32_t kYolvRxStampHigh = 0x85040, kYolvRxStampLow = 0x850C0, kYolvRxStampStride = 32;
constexpr uint32_t kYolvRxStampStatus = 0x85140;
constexpr uint32_t kYolvRxStampSlots = 4;

// ------------------------------------------------------------ statistics
constexpr uint32_t kYolvStatCounter15 = 0x300080;  // read again when the counters are read
// The other counter registers, named by the module counter each fills (the
// first of a run 32 bytes apart); a 64-bit counter's high half is 4 bytes
// above its low half. Every offset is + 8 x port.
constexpr uint32_t kYolvStatCounter1 = 0x3005A0;  // 1-3, 64-bit
constexpr uint32_t kYolvStatCounter4 = 0x300600;
constexpr uint32_t kYolvStatCounter65 = 0x300480;  // 65-70, 64-bit
constexpr uint32_t kYolvStatCounter8 = 0x300680;   // 64-bit
constexpr uint32_t kYolvStatCounter9 = 0x3009C0;   // 9-11, 64-bit
constexpr uint32_t kYolvStatCounter12 = 0x375400;
constexpr uint32_t kYolvStatCounter75 = 0x3006A0;  // 75-80, 64-bit
constexpr uint32_t kYolvStatCounter39 = 0x300980;
constexpr uint32_t kYolvStatCounter40 = 0x3009A0;
constexpr uint32_t kYolvStatCounter16 = 0x3000E0;
constexpr uint32_t kYolvStatCounter17 = 0x3000C0;
constexpr uint32_t kYolvStatCounter81 = 0x300060;
constexpr uint32_t kYolvStatCounter18 = 0x300020;
constexpr uint32_t kYolvStatCounter19 = 0x300040;
constexpr uint32_t kYolvStatCounter20 = 0x3000A0;
constexpr uint32_t kYolvStatCounter71 = 0x300100;
constexpr uint32_t kYolvStatCounter72 = 0x300560;
constexpr uint32_t kYolvStatCounter73 = 0x300120;
constexpr uint32_t kYolvStatCounter74 = 0x300580;
constexpr uint32_t kYolvStatCounter21 = 0x300140;
constexpr uint32_t kYolvStatCounter22 = 0x300160;
constexpr uint32_t kYolvStatCounter57 = 0x300380;  // 57-64
constexpr uint32_t kYolvStatCounter41 = 0x300780;  // 41-48
constexpr uint32_t kYolvStatCounter49 = 0x300880;  // 49-56
constexpr uint32_t kYolvStatCounter23 = 0x300180;  // 23-30
constexpr uint32_t kYolvStatCounter31 = 0x300280;  // 31-38
constexpr uint32_t kYolvStatRunStride = 32;
constexpr uint32_t kYolvStatPortStride = 8;
constexpr uint32_t kYolvStatHighHalf = 4;

// ------------------------------------------------------------ RDMA protocol engine
// The control queue pair and the event queues: the PF set, and the set a
// virtual function sees.
constexpr uint32_t kYolvIwPfCqpHostCtxHigh = 0x8200, kYolvIwVfCqpHostCtxHigh = 0x1000;
constexpr uint32_t kYolvIwPfCqpHostCtxLow = 0x8180, kYolvIwVfCqpHostCtxLow = 0xC00;
constexpr uint32_t kYolvIwPfCqpStatus = 0x8100, kYolvIwVfCqpStatus = 0x800;
constexpr uint32_t kYolvIwPfCqpDoorbell = 0x8000, kYolvIwVfCqpDoorbell = 0x0;
constexpr uint32_t kYolvIwPfCqpTail = 0x8080, kYolvIwVfCqpTail = 0x400;
constexpr uint32_t kYolvIwCqpErrorCodes = 0x8880;  // both forms
constexpr uint32_t kYolvIwCqpTailMask = 0x7FF;
constexpr uint32_t kYolvIwCqpTailError = 0x80000000u;
constexpr uint32_t kYolvIwPfCcqArm = 0x131080, kYolvIwVfCcqArm = 0x130400;
constexpr uint32_t kYolvIwPfCeqProcess = 0x131100, kYolvIwVfCeqProcess = 0x130800;
constexpr uint32_t kYolvIwPfAeqRepost = 0x131180, kYolvIwVfAeqRepost = 0x130C00;
constexpr uint32_t kYolvIwDoorbellAreaA = 0x3F0000, kYolvIwDoorbellAreaB = 0x3F1000;
// The doorbell area's size in doorbell mode 1 and in mode 2.
constexpr uint32_t kYolvIwDoorbellAreaSizeMode1 = 0x3FF000, kYolvIwDoorbellAreaSizeMode2 = 0x7FF000;
constexpr uint32_t kYolvIwPfCqDoorbell = 0x4C4200, kYolvIwVfCqDoorbell = 0x4C1000;
// Per VSI, 4 x VSI.
constexpr uint32_t kYolvIwVsiConfig = 0x20D800;  // + 4 x VSI
constexpr uint32_t kYolvIwVsiRdma = 0x2, kYolvIwVsiDatagram = 0x2C;
constexpr uint32_t kYolvIwVsiLoopback = 0x209800;  // + 4 x VSI
constexpr uint32_t kYolvIwVsiLoopbackEnable = 0x100000;

constexpr uint64_t kYolvIwPfQpDoorbell = 0x4E3000;
constexpr uint64_t kYolvIwVfQpDoorbell = 0x4E0000;  // + 16 x VF index

// The largest register offset of the window.
constexpr uint32_t kYolvRegisterLimit = 0x1FFFFFF;
