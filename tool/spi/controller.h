// The chipset's SPI controller: hardware-sequenced cycles (read, write,
// 4 KiB erase, JEDEC id) through its memory-mapped registers, the
// descriptor's access rules, and the detected flash components.
#pragma once

#include <stdint.h>

#include "tool/spi/parts.h"

// Register offsets from the SPI base address.
constexpr uint32_t kSpiHsfsts = 0x04;
constexpr uint32_t kSpiFaddr = 0x08;
constexpr uint32_t kSpiFdata = 0x10;
constexpr uint32_t kSpiFdataSize = 64;
constexpr uint32_t kSpiFracc = 0x50;
constexpr uint32_t kSpiFreg0 = 0x54;
constexpr uint32_t kSpiFregCount = 10;
constexpr uint32_t kSpiPr0 = 0x84;
constexpr uint32_t kSpiPrCount = 5;
constexpr uint32_t kSpiPreopOptype = 0xA4;
constexpr uint32_t kSpiOpmenu = 0xA8;
constexpr uint32_t kSpiLvscc = 0xC4;
constexpr uint32_t kSpiUvscc = 0xC8;

// HSFSTS status (15:0) and control (31:16) bits.
constexpr uint32_t kHsfstsDone = 1u << 0;
constexpr uint32_t kHsfstsCycleError = 1u << 1;
constexpr uint32_t kHsfstsAccessError = 1u << 2;
constexpr uint32_t kHsfstsWriteOneToClear = kHsfstsDone | kHsfstsCycleError | kHsfstsAccessError;
constexpr uint32_t kHsfstsInProgress = 1u << 5;
constexpr uint32_t kHsfstsOverrideStrap = 1u << 13;  // 0: the override strap is asserted
constexpr uint32_t kHsfstsDescriptorValid = 1u << 14;
constexpr uint32_t kHsfstsLockDown = 1u << 15;
constexpr uint32_t kHsfcGo = 1u << 16;
constexpr uint32_t kHsfcCycleShift = 17;
constexpr uint32_t kHsfcCycleMask = 0xFu << kHsfcCycleShift;
constexpr uint32_t kHsfcCountShift = 24;
constexpr uint32_t kHsfcCountMask = 0x3Fu << kHsfcCountShift;
constexpr uint32_t kHsfcBit31 = 1u << 31;

// Cycle types in HSFSTS bits 20:17.
constexpr uint32_t kCycleRead = 0;
constexpr uint32_t kCycleWrite = 2;
constexpr uint32_t kCycleErase4K = 3;
constexpr uint32_t kCycleErase64K = 4;
constexpr uint32_t kCycleReadId = 6;

constexpr uint32_t kFaddrMask = 0x07FFFFFFu;

// Region and protected-range register fields (4 KiB units).
constexpr uint32_t kFregBaseMask = 0x7FFF;
constexpr uint32_t kFregLimitShift = 16;
constexpr uint32_t kPrReadProtect = 1u << 15;
constexpr uint32_t kPrWriteProtect = 1u << 31;

constexpr uint32_t kSpiPageSize = 4096;

// SpiHwSeqCycle types.
constexpr int32_t kSpiCycleRead = 0;
constexpr int32_t kSpiCycleWrite = 1;
constexpr int32_t kSpiCycleErase = 2;
constexpr int32_t kSpiCycleId = 3;

constexpr int kDescriptorVsccMax = 127;

struct SpiControllerState {
  uint32_t BaseAddress;
  int32_t DescriptorValid;
  int32_t HardwareSequencing;
  int32_t GuardedCycles;
  FlashPartRecord Components[2];
  uint32_t ComponentCount;
  // The descriptor's VSCC table: only the id and the VSCC of each are set.
  FlashPartRecord DescriptorVscc[kDescriptorVsccMax];
  uint32_t DescriptorVsccCount;
};

extern SpiControllerState SpiController;
// The installed flash (sum of the detected components) and the flash that
// the regions describe.
extern uint32_t g_TotalFlashMemorySize;
extern uint32_t g_AvailableSpiMemory;

// Register access at the SPI base address.
uint32_t SpiReadRegister(uint32_t offset);
void SpiWriteRegister(uint32_t offset, uint32_t value);

int32_t SpiHwSeqCycle(uint32_t address, uint8_t *buffer, uint32_t count, int32_t type, int32_t progress,
                      int32_t verifying);
int32_t SpiRead(uint32_t address, uint8_t *buffer, uint32_t count, int32_t progress, int32_t verifying);

// Progress of one operation that runs in several calls (a read in chunks):
// the lines count the bytes of all of them.
struct SpiProgress {
  uint32_t total;
  uint32_t done;
  int32_t lastPercent;  // -1 until the first line
};
int32_t SpiHwSeqCycleShared(uint32_t address, uint8_t *buffer, uint32_t count, int32_t type, SpiProgress *progress,
                            int32_t verifying);
int32_t SpiReadShared(uint32_t address, uint8_t *buffer, uint32_t count, SpiProgress *progress, int32_t verifying);
int32_t SpiWrite(uint32_t address, const uint8_t *buffer, uint32_t count, int32_t progress);
int32_t SpiWriteShared(uint32_t address, const uint8_t *buffer, uint32_t count, SpiProgress *progress);
int32_t SpiErase(uint32_t address);
// Whether the host may reach a flash range: the region permissions can
// refuse it, a protected range can block it.
enum class SpiRangeAccess : int32_t { kAllowed, kRefused, kProtected };
SpiRangeAccess SpiCheckRangeAccess(uint32_t start, uint32_t length, int32_t forWrite);
// The tool status of a range check: 0 when allowed, `refused` when the
// region permissions refuse it, the protected-range status otherwise.
int32_t SpiRangeAccessStatus(SpiRangeAccess access, int32_t refused);
int32_t SpiGetFlashDeviceInfo(uint32_t index, FlashPartRecord *record);
int32_t ReadDeviceId(uint32_t address, uint32_t *id);
int32_t GetInstalledDevice(uint32_t address, int32_t skipLookup, FlashPartRecord *record);
int32_t SpiControllerInit(uint32_t baseAddress);

// The unit the controller erases in: a part's erase block, but never less
// than the 4 KiB that one erase cycle clears.
uint32_t SpiEraseUnit(const FlashPartRecord &part);
