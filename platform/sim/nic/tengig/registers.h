// Registers of the 10-gigabit controllers as the model answers them.
#pragma once

#include <stdint.h>

namespace sim::nic::tengig {

constexpr uint32_t kCtrl = 0x00000;
constexpr uint32_t kStatus = 0x00008;
constexpr uint32_t kStatusLanIdShift = 2;
constexpr uint32_t kCtrlExt = 0x00018;

// EEPROM control: pins, request and grant, presence, size.
constexpr uint32_t kEec = 0x10010;
constexpr uint32_t kEecSk = 1u << 0;
constexpr uint32_t kEecCs = 1u << 1;
constexpr uint32_t kEecDi = 1u << 2;
constexpr uint32_t kEecDo = 1u << 3;
constexpr uint32_t kEecReq = 1u << 6;
constexpr uint32_t kEecGnt = 1u << 7;
constexpr uint32_t kEecPres = 1u << 8;
constexpr uint32_t kEecAddrSize = 1u << 10;
constexpr uint32_t kEecSizeShift = 11;
constexpr uint32_t kEerd = 0x10014;
constexpr uint32_t kEewr = 0x10018;
constexpr uint32_t kEeStart = 1u << 0;
constexpr uint32_t kEeDone = 1u << 1;
constexpr uint32_t kEeAddrShift = 2;
constexpr uint32_t kEeDataShift = 16;

// Semaphores and firmware.
constexpr uint32_t kSwsm = 0x10140;
constexpr uint32_t kSwsmSmbi = 1u << 0;
constexpr uint32_t kSwsmSwesmbi = 1u << 1;
constexpr uint32_t kFwsm = 0x10148;
constexpr uint32_t kFactps = 0x10150;
constexpr uint32_t kSwFwSync = 0x10160;
constexpr uint32_t kFlaCundo = 0x11048;
constexpr uint32_t kFlaHamli = 0x110F4;

// Host interface.
constexpr uint32_t kHicr = 0x15F00;
constexpr uint32_t kHicrEn = 1u << 0;
constexpr uint32_t kHicrC = 1u << 1;
constexpr uint32_t kHicrSv = 1u << 2;
constexpr uint32_t kHiData = 0x15800;
constexpr uint32_t kHiDataWords = 448;

// Receive addresses: entry 0 holds the permanent address.
constexpr uint32_t kRal0 = 0x05400;
constexpr uint32_t kRah0 = 0x05404;
constexpr uint32_t kRahValid = 1u << 31;

// The third and fourth generations' register window in configuration
// space: an address dword (register offset with the enable bit) and a data
// dword.
constexpr uint16_t kCsrWindowAddress = 0x98;
constexpr uint16_t kCsrWindowData = 0x9C;
constexpr uint32_t kCsrWindowEnable = 0x80000000u;

constexpr uint32_t kRegisterTest = 0x05010;
constexpr uint32_t kLinks = 0x042A4;

// Physical-function mailbox.
constexpr uint32_t kPfMailbox = 0x04B00;  // + 4 x vf
constexpr uint32_t kPfMailboxSts = 1u << 0;
constexpr uint32_t kPfMailboxAck = 1u << 1;
constexpr uint32_t kPfMailboxVfu = 1u << 2;
constexpr uint32_t kPfMailboxPfu = 1u << 3;
constexpr uint32_t kPfMailboxMemory = 0x13000;  // + 64 x vf + 4 x i
constexpr uint32_t kMbvficr = 0x00710;          // + 4 x (vf / 16)
constexpr uint32_t kVflreHamliLow = 0x00600;
constexpr uint32_t kVflreHamliHigh = 0x001C0;
constexpr uint32_t kVflrec = 0x00700;  // + 4 x (vf / 32)
constexpr uint32_t kVfs = 64;
constexpr uint32_t kMailboxVfs = kVfs;

}  // namespace sim::nic::tengig
