// The 10/100 controller's register set, command blocks, receive frame
// descriptors, management bus, Microwire EEPROM and flash control, named
// once for the module. The register model keeps its own names, written
// apart, so that a wrong constant here cannot hide behind the model.
#pragma once

#include <stdint.h>

// ------------------------------------------------------------ register set (32 bytes)
constexpr uint32_t kDembyRegisterSetSize = 32;

constexpr uint32_t kDembyScbStatus = 0;          // 8/16: unit status
constexpr uint32_t kDembyScbAck = 1;             // 8: status acknowledge
constexpr uint32_t kDembyScbCommand = 2;         // 8: unit command; reads 0 once accepted
constexpr uint32_t kDembyScbInterruptMask = 3;   // 8
constexpr uint32_t kDembyScbPointer = 4;         // 32: general pointer of a unit command
constexpr uint32_t kDembyPort = 8;               // 32: port command
constexpr uint32_t kDembyFlashControl = 12;      // 8
constexpr uint32_t kDembyEepromControl = 14;     // 8
constexpr uint32_t kDembyMdiControl = 16;        // 32
constexpr uint32_t kDembyLinkChange = 24;        // 32
constexpr uint32_t kDembyGeneralControl = 28;    // 8
constexpr uint32_t kDembyGeneralStatus = 29;     // 8

// Status byte and word.
constexpr uint8_t kDembyCuStatusMask = 0xC0;     // 0: command unit idle
constexpr uint8_t kDembyCuStatusActive = 0x80;   // set in both active states
constexpr uint16_t kDembyRuStatusMask = 0x3C;
constexpr uint16_t kDembyRuStatusReady = 0x10;
constexpr uint16_t kDembyRuStatusNoResources = 0x08;

// Interrupt mask byte.
constexpr uint8_t kDembyInterruptMaskAll = 0x01;

// Unit commands (command byte): bits 7:4 command unit, bits 2:0 receive unit.
constexpr uint8_t kDembyCuStart = 0x10;
constexpr uint8_t kDembyCuResume = 0x20;
constexpr uint8_t kDembyCuLoadDumpAddress = 0x40;
constexpr uint8_t kDembyCuLoadBase = 0x60;
constexpr uint8_t kDembyCuDumpReset = 0x70;
constexpr uint8_t kDembyRuStart = 0x01;
constexpr uint8_t kDembyRuAbort = 0x04;
constexpr uint8_t kDembyRuLoadBase = 0x06;
constexpr uint8_t kDembyCuCommandMask = 0xF0;
constexpr uint8_t kDembyRuCommandMask = 0x07;

// Port commands.
constexpr uint32_t kDembyPortSoftwareReset = 0;
constexpr uint32_t kDembyPortSelectiveReset = 2;

// General control byte.
constexpr uint8_t kDembyGeneralControlCu = 0x04;
constexpr uint8_t kDembyGeneralControlPhyReset = 0x08;
// General status byte.
constexpr uint8_t kDembyGeneralStatusReady = 0x40;

// Link-change register.
constexpr uint32_t kDembyLinkChanged = 0x80000000u;

// ------------------------------------------------------------ command blocks
constexpr uint32_t kDembyCbSize = 2048;
constexpr uint32_t kDembyCbAlignment = 4096;
constexpr uint32_t kDembyCbStatusOffset = 0;
constexpr uint32_t kDembyCbCommandOffset = 2;
constexpr uint32_t kDembyCbLinkOffset = 4;
constexpr uint32_t kDembyCbParameterOffset = 8;
// Transmit parameters (simplified mode).
constexpr uint32_t kDembyTxArrayOffset = 8;
constexpr uint32_t kDembyTxCountOffset = 12;
constexpr uint32_t kDembyTxThresholdOffset = 14;
constexpr uint32_t kDembyTxBufferCountOffset = 15;
constexpr uint32_t kDembyTxDataOffset = 16;
constexpr uint32_t kDembyTxNoArray = 0xFFFFFFFFu;
constexpr uint16_t kDembyTxCountMask = 0x3FFF;
constexpr uint16_t kDembyTxEndOfFrame = 0x8000;
constexpr uint32_t kDembyMaxFrame = 1518;

constexpr uint16_t kDembyCbComplete = 0x8000;      // status
constexpr uint16_t kDembyCbCodeMask = 0x0007;      // command
constexpr uint16_t kDembyCbNop = 0;
constexpr uint16_t kDembyCbIaSetup = 1;
constexpr uint16_t kDembyCbConfigure = 2;
constexpr uint16_t kDembyCbTransmit = 4;
constexpr uint16_t kDembyCbFlexible = 0x0008;
constexpr uint16_t kDembyCbSuspend = 0x4000;
constexpr uint16_t kDembyCbEndOfList = 0x8000;

// ------------------------------------------------------------ receive frame descriptors
constexpr uint32_t kDembyRfdSize = 2064;
constexpr uint32_t kDembyRfdStatusOffset = 0;
constexpr uint32_t kDembyRfdCommandOffset = 2;
constexpr uint32_t kDembyRfdLinkOffset = 4;
constexpr uint32_t kDembyRfdBufferOffset = 8;
constexpr uint32_t kDembyRfdCountOffset = 12;
constexpr uint32_t kDembyRfdSizeOffset = 14;
constexpr uint32_t kDembyRfdDataOffset = 16;
constexpr uint16_t kDembyRfdDataSize = 2048;
constexpr uint16_t kDembyRfdComplete = 0x8000;     // status
constexpr uint16_t kDembyRfdEndOfList = 0x8000;    // command
constexpr uint16_t kDembyRfdCountMask = 0x3FFF;    // actual count
constexpr uint16_t kDembyRfdCountValid = 0x4000;
constexpr uint16_t kDembyRfdEndOfFrame = 0x8000;

// ------------------------------------------------------------ statistics dump
constexpr uint32_t kDembyStatsSize = 184;
constexpr uint32_t kDembyStatsAlignment = 4;
constexpr uint32_t kDembyStatsCounters = 16;
constexpr uint32_t kDembyStatsDoneOffset = 64;
constexpr uint32_t kDembyStatsReadBytes = 84;
constexpr uint32_t kDembyStatsDone = 0xA007;

// ------------------------------------------------------------ configuration byte map
constexpr uint32_t kDembyConfigBytes = 32;
constexpr uint32_t kDembyConfigLoopbackByte = 10;
constexpr uint8_t kDembyConfigLoopbackMask = 0xC0;
constexpr uint8_t kDembyConfigLoopbackMac = 0x40;
constexpr uint8_t kDembyConfigLoopbackPhy = 0xC0;
constexpr uint32_t kDembyConfigPauseByte = 16;
constexpr uint32_t kDembyConfigFlowByte = 19;
constexpr uint8_t kDembyConfigFlow04 = 0x04;
constexpr uint8_t kDembyConfigFlow08 = 0x08;
constexpr uint8_t kDembyConfigFlow10 = 0x10;
constexpr uint8_t kDembyConfigFullDuplex = 0x40;
constexpr uint8_t kDembyConfigShortCount = 0x16;   // 22 bytes
constexpr uint8_t kDembyConfigLongCount = 0x18;    // 24 bytes
constexpr uint8_t kDembyConfigCountMask = 0x3F;

// ------------------------------------------------------------ management bus (MDI control)
constexpr uint32_t kDembyMdiDataMask = 0xFFFF;
constexpr uint32_t kDembyMdiRegisterShift = 16;
constexpr uint32_t kDembyMdiRegisterMask = 0x1F;
constexpr uint32_t kDembyMdiPhyShift = 21;
constexpr uint32_t kDembyMdiPhyMask = 0x1F;
constexpr uint32_t kDembyMdiOpWrite = 0x04000000u;
constexpr uint32_t kDembyMdiOpRead = 0x08000000u;
constexpr uint32_t kDembyMdiOpMask = 0x0C000000u;
constexpr uint32_t kDembyMdiReady = 0x10000000u;

// PHY registers.
constexpr uint32_t kDembyPhyControl = 0;
constexpr uint32_t kDembyPhyStatus = 1;
constexpr uint32_t kDembyPhyId1 = 2;
constexpr uint32_t kDembyPhyId2 = 3;
constexpr uint32_t kDembyPhyAdvertise = 4;
constexpr uint32_t kDembyPhyPartner = 5;
constexpr uint32_t kDembyPhyLinkSpeed = 16;      // bits 1:0 speed and duplex
constexpr uint32_t kDembyPhySpecialStatus = 17;  // special PHYs: bit 10 link, bits 14:13 speed
constexpr uint32_t kDembyPhyFiber = 19;
constexpr uint32_t kDembyPhySpecialLed = 25;
constexpr uint32_t kDembyPhyLed = 27;
constexpr uint32_t kDembyPhyMdix = 28;

constexpr uint16_t kDembyPhyControlReset = 0x8000;
constexpr uint16_t kDembyPhyControlLoopback = 0x4000;
constexpr uint16_t kDembyPhyControlSpeed100 = 0x2000;
constexpr uint16_t kDembyPhyControlAutoNeg = 0x1000;
constexpr uint16_t kDembyPhyControlIsolate = 0x0400;
constexpr uint16_t kDembyPhyControlRestart = 0x0200;
constexpr uint16_t kDembyPhyControlFullDuplex = 0x0100;
constexpr uint16_t kDembyPhyStatusLink = 0x0004;
constexpr uint16_t kDembyPhyStatusAutoNegDone = 0x0020;
constexpr uint16_t kDembyPhyAdvertise10Half = 0x0020;
constexpr uint16_t kDembyPhyAdvertise10Full = 0x0040;
constexpr uint16_t kDembyPhyAdvertise100Half = 0x0080;
constexpr uint16_t kDembyPhyAdvertise100Full = 0x0100;
constexpr uint16_t kDembyPhyAdvertiseAbilities = 0x01E0;
constexpr uint16_t kDembyPhyAdvertisePause = 0x0400;
constexpr uint16_t kDembyPhyPartnerBit14 = 0x4000;
constexpr uint16_t kDembyPhyLinkSpeedMask = 0x0003;
constexpr uint16_t kDembyPhySpecialLink = 0x0400;
constexpr uint32_t kDembyPhySpecialSpeedShift = 13;
constexpr uint16_t kDembyPhyFiberModeMask = 0x00C0;
constexpr uint16_t kDembyPhyFiberMode = 0x0080;
constexpr uint16_t kDembyPhyLedIdentifyBit = 0x8000;  // register 27 bit 15
constexpr uint16_t kDembyPhyLedOn = 4;
constexpr uint16_t kDembyPhyLedOff = 5;
constexpr uint16_t kDembyPhySpecialLedOn = 0x55;
constexpr uint16_t kDembyPhyMdixBit = 0x0080;

// The two PHYs with their own link-status, LED and reset handling.
constexpr uint32_t kDembySpecialPhyA = 0x154061;
constexpr uint32_t kDembySpecialPhyB = 0x4DD061;
// Further PHYs that refine the MAC type.
constexpr uint32_t kDembyPhyRefineA = 0x31002A8;
constexpr uint32_t kDembyPhyRefineB = 0x32002A8;
constexpr uint32_t kDembyPhyRefineC = 0x33002A8;

// ------------------------------------------------------------ Microwire EEPROM
constexpr uint8_t kDembyEeClock = 0x01;       // SK
constexpr uint8_t kDembyEeSelect = 0x02;      // CS
constexpr uint8_t kDembyEeDataIn = 0x04;      // DI, to the EEPROM
constexpr uint8_t kDembyEeDataOut = 0x08;     // DO, from the EEPROM
constexpr uint32_t kDembyEeReadOpcode = 0x6;  // 110b
constexpr uint32_t kDembyEeWriteOpcode = 0x5; // 101b
constexpr uint32_t kDembyEeOpcodeBits = 3;
constexpr uint32_t kDembyEeEnableCommand = 19;   // 1 00 11, shifted left by n - 2
constexpr uint32_t kDembyEeDisable6 = 0x10F;     // in 9 bits
constexpr uint32_t kDembyEeDisable8 = 0x43C;     // in 11 bits
constexpr uint32_t kDembyEeSmallWords = 64;
constexpr uint32_t kDembyEeLargeWords = 256;

// EEPROM words.
constexpr uint32_t kDembyEeMacWords = 3;
constexpr uint32_t kDembyEeWordConfig = 3;
constexpr uint16_t kDembyEeConfigMdix = 0x0080;
constexpr uint16_t kDembyEeConfigLom = 0x0800;
constexpr uint32_t kDembyEeWordVersion = 8;
constexpr uint32_t kDembyEeWordVersion2 = 9;
// Version word: major in bits 15:12, minor in 11:4, build in 3:0.
constexpr uint32_t kDembyEeVersionMajorShift = 12;
constexpr uint32_t kDembyEeVersionMinorShift = 4;
constexpr uint16_t kDembyEeVersionMinorMask = 0xFF;
constexpr uint16_t kDembyEeVersionBuildMask = 0xF;
constexpr uint32_t kDembyEeWordCompat = 13;
// The compatibility word counts with bit 15 set and bit 14 clear.
constexpr uint16_t kDembyEeCompatSet = 1u << 15;
constexpr uint16_t kDembyEeCompatClear = 1u << 14;
constexpr uint32_t kDembyEeWordAsfCrc = 0xF7;
constexpr uint32_t kDembyEeAsfFirstByte = 0x80;
constexpr uint16_t kDembyEeChecksumTarget = 0xBABA;

// ------------------------------------------------------------ flash control
constexpr uint8_t kDembyFlashWriteEnable = 0x01;
constexpr uint8_t kDembyFlashWriteDisable = 0x02;

// PCI configuration dwords the flash set-up uses.
constexpr uint32_t kDembyPciThirdBar = 6;
constexpr uint32_t kDembyPciExpansionRom = 12;
constexpr uint32_t kDembyExpansionRomEnable = 0x1;
constexpr uint32_t kDembyExpansionRomAddressMask = 0xFFFFF800u;  // the ROM BAR's address bits
// The flash BAR: BAR register 2, the third BAR (dword 6).
constexpr uint32_t kDembyFlashBar = 2;
