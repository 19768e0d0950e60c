// The 10/100 adapters' registers and in-memory structures as the hardware
// defines them, for the register model (the module names them the same in
// its own header).
#pragma once

#include <stdint.h>

namespace sim {
namespace nic {
namespace fastether {

// Unit commands in the command byte: bits 7:4 command unit, 2:0 receive unit.
constexpr uint8_t kDembyCuCommandMask = 0xF0, kDembyRuCommandMask = 0x07;
constexpr uint8_t kDembyCuStart = 0x10, kDembyCuResume = 0x20, kDembyCuLoadDumpAddress = 0x40,
                  kDembyCuDumpReset = 0x70;
constexpr uint8_t kDembyRuStart = 0x01, kDembyRuAbort = 0x04;
constexpr uint32_t kDembyPortSoftwareReset = 0;

// Command blocks.
constexpr uint32_t kDembyCbSize = 2048;
constexpr uint32_t kDembyCbStatusOffset = 0, kDembyCbCommandOffset = 2, kDembyCbLinkOffset = 4,
                   kDembyCbParameterOffset = 8;
constexpr uint32_t kDembyTxCountOffset = 12, kDembyTxDataOffset = 16;
constexpr uint16_t kDembyTxCountMask = 0x3FFF;
constexpr uint16_t kDembyCbComplete = 0x8000, kDembyCbCodeMask = 0x7, kDembyCbIaSetup = 1, kDembyCbConfigure = 2,
                   kDembyCbTransmit = 4, kDembyCbSuspend = 0x4000, kDembyCbEndOfList = 0x8000;

// Receive frame descriptors.
constexpr uint32_t kDembyRfdStatusOffset = 0, kDembyRfdCommandOffset = 2, kDembyRfdLinkOffset = 4,
                   kDembyRfdCountOffset = 12, kDembyRfdSizeOffset = 14, kDembyRfdDataOffset = 16;
constexpr uint16_t kDembyRfdComplete = 0x8000, kDembyRfdEndOfList = 0x8000, kDembyRfdCountMask = 0x3FFF,
                   kDembyRfdCountValid = 0x4000, kDembyRfdEndOfFrame = 0x8000;

// Statistics dump.
constexpr uint32_t kDembyStatsDoneOffset = 64, kDembyStatsDone = 0xA007;

// Configuration bytes.
constexpr uint32_t kDembyConfigLoopbackByte = 10;
constexpr uint8_t kDembyConfigLoopbackMask = 0xC0, kDembyConfigCountMask = 0x3F;

// Management bus.
constexpr uint32_t kDembyMdiDataMask = 0xFFFF, kDembyMdiRegisterShift = 16, kDembyMdiRegisterMask = 0x1F,
                   kDembyMdiPhyShift = 21, kDembyMdiPhyMask = 0x1F, kDembyMdiOpWrite = 0x04000000u,
                   kDembyMdiOpRead = 0x08000000u, kDembyMdiOpMask = 0x0C000000u, kDembyMdiReady = 0x10000000u;

// PHY registers and bits (clause 22, and the vendor registers 16 and 17).
constexpr uint32_t kDembyPhyControl = 0, kDembyPhyStatus = 1, kDembyPhyId1 = 2, kDembyPhyId2 = 3,
                   kDembyPhyAdvertise = 4, kDembyPhyPartner = 5, kDembyPhyLinkSpeed = 16, kDembyPhySpecialStatus = 17;
constexpr uint16_t kDembyPhyControlReset = 0x8000, kDembyPhyControlLoopback = 0x4000, kDembyPhyControlSpeed100 = 0x2000,
                   kDembyPhyControlAutoNeg = 0x1000, kDembyPhyControlIsolate = 0x0400, kDembyPhyControlRestart = 0x0200,
                   kDembyPhyControlFullDuplex = 0x0100;
constexpr uint16_t kDembyPhyStatusLink = 0x0004, kDembyPhyStatusAutoNegDone = 0x0020;
constexpr uint16_t kDembyPhyAdvertise10Full = 0x0040, kDembyPhyAdvertise100Half = 0x0080,
                   kDembyPhyAdvertise100Full = 0x0100, kDembyPhyAdvertiseAbilities = 0x01E0;
constexpr uint16_t kDembyPhyLinkSpeedMask = 0x3, kDembyPhySpecialLink = 0x0400;
constexpr uint32_t kDembyPhySpecialSpeedShift = 13;
constexpr uint32_t kDembyPhyLed = 27;
constexpr uint16_t kDembyPhyLedIdentify = 0x8000;

// Link-change register.
constexpr uint32_t kDembyLinkChanged = 0x80000000u;

// Microwire EEPROM lines in the EEPROM control byte.
constexpr uint8_t kDembyEeClock = 0x01, kDembyEeSelect = 0x02, kDembyEeDataIn = 0x04, kDembyEeDataOut = 0x08;
constexpr uint32_t kDembyEeSmallWords = 64;
constexpr uint16_t kDembyEeChecksumTarget = 0xBABA;

// Flash control byte.
constexpr uint8_t kDembyFlashWriteEnable = 0x01, kDembyFlashWriteDisable = 0x02;

}  // namespace fastether
}  // namespace nic
}  // namespace sim
