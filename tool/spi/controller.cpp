/*
 * Drives the SPI flash controller through its memory-mapped registers and keeps the record of
 * which flash parts are installed. SpiControllerInit must run first: it stores the register base,
 * derives the flash sizes, identifies up to two components and only then enables hardware
 * sequencing. SpiRead, SpiWrite and SpiErase check their request against that state and hand it to
 * SpiHwSeqCycleShared, which splits it into single controller cycles. That engine makes no access
 * checks of its own. Identification calls it directly, because it runs before sequencing is
 * enabled.
 */
#include "tool/spi/controller.h"

#include <stdio.h>
#include <string.h>

#include "platform/runtime/runtime.h"
#include "tool/console.h"
#include "tool/util.h"
#include "tool/status.h"

SpiControllerState SpiController;
// The summed size of the identified components, whereas g_AvailableSpiMemory ends at the highest
// region limit; the two can differ.
uint32_t g_TotalFlashMemorySize;
uint32_t g_AvailableSpiMemory;

namespace {

constexpr uint64_t kCycleTimeoutMs = 20000;
constexpr uint32_t kPollStallUs = 100;
constexpr int kIdAttempts = 5;
constexpr uint32_t kIdRetryStallUs = 100 * 1000;
// A program cycle must stay inside one such page, because serial flash wraps within the page
// instead of moving on to the next.
constexpr uint32_t kWritePageSize = 256;
constexpr uint32_t kIdByteCountField = 4;
// The flash address register reaches this much flash, all components together.
constexpr uint64_t kSpiAddressSpace = (uint64_t)kFaddrMask + 1;

// Regions whose host grants the range check consults: the BIOS region and
// those above the device expansion region are not.
constexpr uint32_t kCheckedRegions = 1u << 0 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5;

// Indexed by FREG number, so the order must follow the registers.
const char *const kFregNames[kSpiFregCount] = {"DESC", "BIOS",  "Varn",      "GbE", "PDR",
                                               "Dev Exp", "BIOS 2", "MicroCode", "EC",  "Oxa"};

uint32_t FregBase(uint32_t freg) { return freg & kFregBaseMask; }
// Base and limit are page numbers and the limit page itself belongs to the range.
uint32_t FregLimit(uint32_t freg) { return (freg >> kFregLimitShift) & kFregBaseMask; }

// Polls HSFSTS until the wanted condition holds; false after 20 s. The
// last value read goes to *hsfsts.
bool WaitFor(bool (*ready)(uint32_t), uint32_t *hsfsts) {
  *hsfsts = SpiReadRegister(kSpiHsfsts);
  // A first look without a time stamp, so a condition that already holds costs neither a stall nor
  // a clock read.
  if (ready(*hsfsts)) return true;
  TIME_STAMP start, now;
  GetTimeStamp(&start);
  for (;;) {
    gBS->Stall(kPollStallUs);
    *hsfsts = SpiReadRegister(kSpiHsfsts);
    if (ready(*hsfsts)) return true;
    uint64_t elapsed = 0;
    GetTimeStamp(&now);
    GetElapsedMilliseconds(&start, &now, &elapsed);
    // The time is judged only after the register has been looked at again, so a cycle that ends
    // during the last stall still counts as finished.
    if (elapsed > kCycleTimeoutMs) return false;
  }
}
bool Idle(uint32_t hsfsts) { return (hsfsts & kHsfstsInProgress) == 0; }
// Says only that the cycle ended; whether it ended well is read from the error bits afterwards.
bool Finished(uint32_t hsfsts) { return (hsfsts & kHsfstsDone) != 0; }

// Writing ones clears the done and error bits, so that a bit left by an
// earlier cycle neither ends nor fails the next one. The go bit is never
// written back.
void ClearStatus(uint32_t hsfsts) { SpiWriteRegister(kSpiHsfsts, (hsfsts & ~kHsfcGo) | kHsfstsWriteOneToClear); }

// Prints only when the whole percentage rises; the initial lastPercent of -1 lets the first call
// through. A write that skips a megabyte of 0xFF bytes calls this 1,048,576 times but prints at
// most 101 lines, 0 to 100. The test for a zero total also guards the division.
void ProgressStep(SpiProgress *p, int32_t type, int32_t verifying, uint32_t nextAddress) {
  if (type == kSpiCycleErase || p->total == 0) return;
  float percent = (float)p->done / (float)p->total * 100.0f;
  int32_t whole = (int32_t)percent;
  if (p->lastPercent >= 0 && whole <= p->lastPercent) return;
  p->lastPercent = whole;
  int doneKb = (int)(p->done / 1024), totalKb = (int)(p->total / 1024);
  switch (type) {
    case kSpiCycleRead:
      if (verifying)
        ConsolePrint(kLevelNormal, "- Verifying Flash [0x%07lX] %5dKB of %5dKB - %3.0f percent complete.\r",
                     (unsigned long)nextAddress, doneKb, totalKb, (double)percent);
      else
        ConsolePrint(kLevelNormal, "- Reading Flash [0x%07lX] %5dKB of %5dKB - %3.0f percent complete.\r",
                     (unsigned long)nextAddress, doneKb, totalKb, (double)percent);
      break;
    case kSpiCycleWrite:
      ConsolePrint(kLevelNormal, "- Programming Flash [0x%07X] %5dKB of %5dKB - %3.0f percent complete.\r",
                   nextAddress, doneKb, totalKb, (double)percent);
      break;
    default:
      ConsolePrint(kLevelNormal, "- SPI Flash Operation [0x%07lX] %5dKB of %5dKB - %3.0f percent complete.\r",
                   (unsigned long)nextAddress, doneKb, totalKb, (double)percent);
      break;
  }
  // The progress lines end in a carriage return, so a line-buffered stdout would hold them back.
  fflush(stdout);
}

// Loads the data registers for one write cycle; chunk must not exceed kSpiFdataSize. The registers
// take whole words, so the unused tail is filled with 0xFF, which programs nothing: 5 bytes become
// 2 words, the second with three bytes of padding.
void WriteData(const uint8_t *data, uint32_t chunk) {
  uint8_t block[kSpiFdataSize];
  memset(block, 0xFF, sizeof block);
  memcpy(block, data, chunk);
  for (uint32_t i = 0; i < (chunk + 3) / 4; i++) {
    const uint8_t *b = block + 4 * i;
    // The top byte is cast before the shift because it would otherwise be shifted into the sign
    // bit of an int.
    SpiWriteRegister(kSpiFdata + 4 * i, b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24);
  }
}

void ReadData(uint8_t *data, uint32_t chunk) {
  uint32_t i = 0;
  // Whole data words first: the data register holds its bytes in little-endian order.
  for (; i + 4 <= chunk; i += 4) {
    uint32_t v = SpiReadRegister(kSpiFdata + i);
    data[i] = (uint8_t)v;
    data[i + 1] = (uint8_t)(v >> 8);
    data[i + 2] = (uint8_t)(v >> 16);
    data[i + 3] = (uint8_t)(v >> 24);
  }
  // Takes the last 1 to 3 bytes from one more word without writing past the caller's buffer: for a
  // chunk of 6, bytes 4 and 5 come from the second word.
  if (i < chunk) {
    uint32_t v = SpiReadRegister(kSpiFdata + i);
    for (uint32_t j = 0; i + j < chunk; j++) data[i + j] = (uint8_t)(v >> (8 * j));
  }
}

// SpiControllerInit zeroes the records before probing, so the bit reads 0 until a first part has
// been identified.
bool ComponentDetected(void) { return (SpiController.Components[0].JedecId & (1u << 31)) != 0; }

}  // namespace

uint32_t SpiReadRegister(uint32_t offset) { return PhysRead32((uint64_t)SpiController.BaseAddress + offset); }

void SpiWriteRegister(uint32_t offset, uint32_t value) {
  PhysWrite32((uint64_t)SpiController.BaseAddress + offset, value);
}

// Never less than a page, the smallest erase the cycle engine issues: a part listed with 256-byte
// blocks is erased in units of 4096. Callers divide by the result and depend on it not being zero.
uint32_t SpiEraseUnit(const FlashPartRecord &part) {
  return part.EraseBlockSize < kSpiPageSize ? kSpiPageSize : part.EraseBlockSize;
}

// Counts progress for this one operation. Callers that spread one job over several calls pass
// their own SpiProgress to the shared form, so that the percentage runs on.
int32_t SpiHwSeqCycle(uint32_t address, uint8_t *buffer, uint32_t count, int32_t type, int32_t progress,
                      int32_t verifying) {
  SpiProgress p = {count, 0, -1};
  return SpiHwSeqCycleShared(address, buffer, count, type, progress ? &p : nullptr, verifying);
}

// Runs one controller cycle per pass until count is used up. On failure it returns at once and
// undoes nothing: earlier chunks have already been read, programmed or erased. The caller is
// responsible for access rights and bounds.
int32_t SpiHwSeqCycleShared(uint32_t address, uint8_t *buffer, uint32_t count, int32_t type, SpiProgress *progress,
                            int32_t verifying) {
  uint32_t done = 0;
  // Bits 31:27 of the address register are kept as they are.
  uint32_t faddrHigh = SpiReadRegister(kSpiFaddr) & ~kFaddrMask;
  while (count > 0) {
    if (type == kSpiCycleWrite) {
      // Erased bytes need no programming.
      while (count > 0 && buffer[done] == 0xFF) {
        count--;
        address++;
        done++;
        if (progress) {
          progress->done++;
          ProgressStep(progress, type, verifying, address);
        }
      }
      if (count == 0) return 0;
    }
    uint32_t hsfsts;
    if (!WaitFor(Idle, &hsfsts)) {
      ConsolePrint(kLevelVerbose2, "\nTime out waiting for hardware to become available!\n");
      return kStatusTimeout;
    }
    ClearStatus(hsfsts);

    // Built from the value just read so that unrelated bits survive. The status bits are left at
    // 0, which does not clear them, and the go bit stays off until the setup is complete.
    uint32_t control = hsfsts & ~(kHsfstsWriteOneToClear | kHsfcGo | kHsfcCycleMask | kHsfcCountMask);
    uint32_t chunk = 0;
    switch (type) {
      case kSpiCycleRead:
        chunk = count < kSpiFdataSize ? count : kSpiFdataSize;
        // A read cycle does not cross a 4 KB page: 32 bytes from 0xFF0 are read as 16 bytes, then
        // 16 more from 0x1000.
        if ((address % kSpiPageSize) + chunk > kSpiPageSize) chunk = kSpiPageSize - address % kSpiPageSize;
        // The count field holds the number of bytes less one; chunk is at least 1 here because the
        // loop runs only while count is above zero.
        control |= kCycleRead << kHsfcCycleShift | (chunk - 1) << kHsfcCountShift;
        break;
      case kSpiCycleWrite:
        chunk = count < kSpiFdataSize ? count : kSpiFdataSize;
        // For example, 20 bytes at 0x1F8 go out as 8 bytes, then 12 at 0x200.
        if ((address % kWritePageSize) + chunk > kWritePageSize) chunk = kWritePageSize - address % kWritePageSize;
        control |= kCycleWrite << kHsfcCycleShift | (chunk - 1) << kHsfcCountShift;
        WriteData(buffer + done, chunk);
        done += chunk;
        break;
      case kSpiCycleErase:
        control &= ~kHsfcBit31;
        control |= kCycleErase4K << kHsfcCycleShift;
        break;
      default:
        control &= ~kHsfcBit31;
        control |= kCycleReadId << kHsfcCycleShift | kIdByteCountField << kHsfcCountShift;
        break;
    }
    SpiWriteRegister(kSpiHsfsts, control);
    SpiWriteRegister(kSpiFaddr, faddrHigh | (address & kFaddrMask));
    if (type == kSpiCycleErase) {
      // The erase type is read back instead of assumed, because it decides how far the address
      // moves. If the register shows neither known size, nothing has been started yet.
      uint32_t set = (SpiReadRegister(kSpiHsfsts) & kHsfcCycleMask) >> kHsfcCycleShift;
      if (set == kCycleErase4K)
        chunk = 4096;
      else if (set == kCycleErase64K)
        chunk = 65536;
      else
        return kStatusBadEraseType;
    }
    // The go bit is written last, once cycle type, count, address and data are all in place.
    SpiWriteRegister(kSpiHsfsts, control | kHsfcGo);
    uint32_t status;
    if (!WaitFor(Finished, &status)) {
      ConsolePrint(kLevelVerbose2, "\nTime out waiting for hardware to complete operation!\n");
      return kStatusTimeout;
    }
    // The error returns leave the status bits set; the ClearStatus at the start of the next cycle
    // removes them.
    if (status & kHsfstsAccessError) return kStatusAccessError;
    if (status & kHsfstsCycleError) return kStatusCycleError;
    if (type == kSpiCycleRead) {
      ReadData(buffer + done, chunk);
      done += chunk;
    } else if (type == kSpiCycleId) {
      uint32_t id = SpiReadRegister(kSpiFdata);
      memcpy(buffer, &id, sizeof id);
      // An id cycle runs once whatever count was passed, and its buffer must hold 4 bytes.
      count = 0;
    }
    ClearStatus(status);
    address += chunk;
    if (progress) {
      if (type == kSpiCycleRead || type == kSpiCycleWrite) progress->done += chunk;
      ProgressStep(progress, type, verifying, address);
    }
    // Clamped because an erase can cover more than was asked: a 64 KB erase for a 4 KB request
    // would otherwise wrap the unsigned count and keep the loop running.
    count -= chunk < count ? chunk : count;
  }
  return 0;
}

int32_t SpiRead(uint32_t address, uint8_t *buffer, uint32_t count, int32_t progress, int32_t verifying) {
  SpiProgress p = {count, 0, -1};
  return SpiReadShared(address, buffer, count, progress ? &p : nullptr, verifying);
}

// Bounds come first, then access rights, then sequencing, so the status names the first obstacle.
// Whatever goes wrong in the cycle itself, a timeout included, comes back as kStatusCycleFailed.
int32_t SpiReadShared(uint32_t address, uint8_t *buffer, uint32_t count, SpiProgress *progress, int32_t verifying) {
  if (SpiController.DescriptorValid && (uint64_t)address + count > g_TotalFlashMemorySize) return kStatusReadBeyondEnd;
  int32_t access = SpiRangeAccessStatus(SpiCheckRangeAccess(address, count, 0), kStatusNoReadAccess);
  if (access != 0) return access;
  if (!SpiController.HardwareSequencing) return kStatusNoSequencing;
  return SpiHwSeqCycleShared(address, buffer, count, kSpiCycleRead, progress, verifying) == 0 ? 0
                                                                                               : kStatusCycleFailed;
}

int32_t SpiWrite(uint32_t address, const uint8_t *buffer, uint32_t count, int32_t progress) {
  SpiProgress p = {count, 0, -1};
  return SpiWriteShared(address, buffer, count, progress ? &p : nullptr);
}

// Does not consult the range grants, unlike read and erase. An address the controller refuses
// shows up only as kStatusCycleFailed, so a caller that wants the specific status asks
// SpiCheckRangeAccess beforehand.
int32_t SpiWriteShared(uint32_t address, const uint8_t *buffer, uint32_t count, SpiProgress *progress) {
  if (SpiController.DescriptorValid && (uint64_t)address + count > g_TotalFlashMemorySize) return kStatusWriteBeyondEnd;
  if (!SpiController.HardwareSequencing) return kStatusNoSequencing;
  // The cycle engine only reads the buffer on a write.
  return SpiHwSeqCycleShared(address, const_cast<uint8_t *>(buffer), count, kSpiCycleWrite, progress, 0) == 0
             ? 0
             : kStatusCycleFailed;
}

// Erases one block of the component that holds the address; with a first component of 0x800000
// bytes, address 0x800000 already belongs to the second.
int32_t SpiErase(uint32_t address) {
  const FlashPartRecord &part =
      SpiController.ComponentCount == 2 && address >= SpiController.Components[0].Size ? SpiController.Components[1]
                                                                                       : SpiController.Components[0];
  uint32_t block = SpiEraseUnit(part);
  if (SpiController.DescriptorValid && (uint64_t)address + block > g_TotalFlashMemorySize) return kStatusEraseBeyondEnd;
  if (address % block != 0) {
    // Reported here because the returned kStatusEraseFailed does not carry the offending address.
    ErrorReport(kStatusEraseMisaligned, address);
    ConsolePrint(kLevelError, "\n");
    return kStatusEraseFailed;
  }
  int32_t access = SpiRangeAccessStatus(SpiCheckRangeAccess(address, block, 1), kStatusNoEraseAccess);
  if (access != 0) return access;
  if (!SpiController.HardwareSequencing) return kStatusNoSequencing;
  // The engine repeats the cycle until the block is covered: a 64 KB unit takes 16 cycles of 4 KB.
  return SpiHwSeqCycle(address, nullptr, block, kSpiCycleErase, 0, 0) == 0 ? 0 : kStatusCycleFailed;
}

// Protected ranges outrank region grants: one page under a matching protection bit settles the
// answer, whatever the descriptor says. The grants are judged afterwards, and the range must have
// them for every checked region it touches.
SpiRangeAccess SpiCheckRangeAccess(uint32_t start, uint32_t length, int32_t forWrite) {
  // Without this return, start 0 and length 0 would make the last byte wrap to the top of 64 bits
  // and the page loop would practically never end.
  if (length == 0) return SpiRangeAccess::kAllowed;
  uint32_t prs[kSpiPrCount], fregs[kSpiFregCount];
  for (uint32_t i = 0; i < kSpiPrCount; i++) prs[i] = SpiReadRegister(kSpiPr0 + 4 * i);
  for (uint32_t i = 0; i < kSpiFregCount; i++) fregs[i] = SpiReadRegister(kSpiFreg0 + 4 * i);
  uint32_t protectBit = forWrite ? kPrWriteProtect : kPrReadProtect;
  uint32_t marked = 0;
  // Every 4 KiB page from the first byte to the last, in 64 bits so that a
  // range near the top of the address space cannot wrap.
  uint64_t last = (uint64_t)start + length - 1;
  // Whole pages are compared, so 2 bytes at 0x1FFF touch pages 1 and 2 and both must pass.
  for (uint64_t page = start / kSpiPageSize; page <= last / kSpiPageSize; page++) {
    for (uint32_t i = 0; i < kSpiPrCount; i++) {
      uint64_t base = FregBase(prs[i]), limit = FregLimit(prs[i]);
      if ((prs[i] & protectBit) && base <= page && page <= limit) {
        ConsolePrint(kLevelVerbose1,
                     "Please assert Flash Descriptor Override Strap (GPIO33) to low, Power Cycle and Retry.\n");
        ConsolePrint(kLevelVerbose1, "If Protected Range Registers (memory address: SPIBAR + 74h -> 8Fh) are still "
                                     "set, contact the BIOS vendor.\n");
        return SpiRangeAccess::kProtected;
      }
    }
    for (uint32_t i = 0; i < kSpiFregCount; i++) {
      // A page counts for the lowest-numbered region that contains it. A region whose base lies
      // above its limit matches no page, and a page outside all regions marks nothing and so needs
      // no grant.
      if (FregBase(fregs[i]) <= page && page <= FregLimit(fregs[i])) {
        marked |= 1u << i;
        break;
      }
    }
  }
  // The grants matter only with a valid descriptor and the strap bit set; a clear bit skips them.
  if (!SpiController.DescriptorValid || (SpiReadRegister(kSpiHsfsts) & kHsfstsOverrideStrap) == 0) return SpiRangeAccess::kAllowed;
  uint32_t fracc = SpiReadRegister(kSpiFracc);
  for (uint32_t i = 0; i < kSpiFregCount; i++) {
    if (!(marked & kCheckedRegions & (1u << i))) continue;
    // For region 4, reading needs bit 4 and writing or erasing needs bit 12.
    uint32_t grant = forWrite ? 1u << (8 + i) : 1u << i;
    if (!(fracc & grant)) return SpiRangeAccess::kRefused;
  }
  return SpiRangeAccess::kAllowed;
}

// The caller supplies the status for a refusal because reads and erases report different ones; a
// protected range has the same status for all.
int32_t SpiRangeAccessStatus(SpiRangeAccess access, int32_t refused) {
  switch (access) {
    case SpiRangeAccess::kAllowed: return 0;
    case SpiRangeAccess::kRefused: return refused;
    case SpiRangeAccess::kProtected: break;
  }
  return kStatusProtectedRange;
}

int32_t SpiGetFlashDeviceInfo(uint32_t index, FlashPartRecord *record) {
  if (!ComponentDetected()) return kStatusNoDevice;
  if (index >= SpiController.ComponentCount || record == nullptr) return kStatusBadDeviceIndex;
  *record = SpiController.Components[index];
  return 0;
}

// The first byte read becomes the highest of the three: 01 02 03 gives 0x010203, combined with
// kJedecIdMark. Table entries must carry the same mark to match. On failure *id is left alone.
int32_t ReadDeviceId(uint32_t address, uint32_t *id) {
  uint8_t bytes[4] = {};
  int32_t status = SpiHwSeqCycle(address, bytes, 4, kSpiCycleId, 0, 0);
  if (status != 0) return status;
  *id = kJedecIdMark | (uint32_t)bytes[0] << 16 | bytes[1] << 8 | bytes[2];
  return 0;
}

// Retries only a failed cycle, not an id that is missing from the table; four pauses add at most
// 400 ms to the cycles' own time. The id is stored before the lookup, so the caller has it even
// with kStatusUnknownPart, which is also the result when skipLookup is set.
int32_t GetInstalledDevice(uint32_t address, int32_t skipLookup, FlashPartRecord *record) {
  uint32_t id = 0;
  int32_t status = 0;
  for (int attempt = 0; attempt < kIdAttempts; attempt++) {
    if (attempt > 0) gBS->Stall(kIdRetryStallUs);
    status = ReadDeviceId(address, &id);
    if (status == 0) break;
  }
  if (status != 0) return status;
  record->JedecId = id;
  if (!skipLookup) {
    for (uint32_t i = 0; i < FlashPartsCount; i++) {
      if (FlashPartsList[i].JedecId == id) {
        // The address register holds 27 bits: a part that ends beyond them
        // (alone, or behind the components before it) would have its upper
        // end written over the flash's start.
        if ((uint64_t)address + FlashPartsList[i].Size > kSpiAddressSpace) return kStatusUnknownPart;
        *record = FlashPartsList[i];
        return 0;
      }
    }
  }
  return kStatusUnknownPart;
}

// The base address must be stored first because every register access uses it. Sequencing stays
// off until the very end, so after an early return reads, writes and erases cannot start a cycle.
int32_t SpiControllerInit(uint32_t baseAddress) {
  SpiController.BaseAddress = baseAddress;
  SpiController.HardwareSequencing = 0;
  SpiController.GuardedCycles = 0;
  SpiController.DescriptorValid = (SpiReadRegister(kSpiHsfsts) & kHsfstsDescriptorValid) ? 1 : 0;
  ConsolePrint(kLevelNormal, "Reading HSFSTS register... Flash Descriptor: %s \n",
               SpiController.DescriptorValid ? "Valid" : "Invalid");

  ConsolePrint(kLevelVerbose1, "\nRegion Limits as programmed into the SPI Registers \n");
  uint64_t available = 0;
  for (uint32_t i = 0; i < kSpiFregCount; i++) {
    uint32_t freg = SpiReadRegister(kSpiFreg0 + 4 * i);
    uint32_t base = FregBase(freg) * kSpiPageSize;
    // The limit names the last page, so its last byte is added: page 0x7FF ends at 0x7FFFFF, which
    // makes 0x800000 bytes available.
    uint32_t limit = FregLimit(freg) * kSpiPageSize + 0xFFF;
    ConsolePrint(kLevelVerbose1, "    FREG%d -  %-10s Region:", (int)i, kFregNames[i]);
    ConsolePrint(kLevelVerbose1, "Base Address: 0x%06X", base);
    ConsolePrint(kLevelVerbose1, "   Limit :  0x%06X \n", limit);
    if ((uint64_t)limit + 1 > available) available = (uint64_t)limit + 1;
  }
  g_AvailableSpiMemory = (uint32_t)available;
  ConsolePrint(kLevelVerbose1, "Address Limit 0x%06X    Maximum Memory %dkB \n\n", g_AvailableSpiMemory,
               (int)(g_AvailableSpiMemory / 1024));

  ConsolePrint(kLevelNormal, "\n\t--- Flash Devices Found ---\n");
  memset(SpiController.Components, 0, sizeof SpiController.Components);
  SpiController.ComponentCount = 0;
  g_TotalFlashMemorySize = 0;
  for (uint32_t i = 0; i < 2; i++) {
    FlashPartRecord record = {};
    // The second part is looked for right behind the first, at the total size found so far: after
    // 0x800000 bytes, the id cycle uses address 0x800000.
    int32_t status = GetInstalledDevice(g_TotalFlashMemorySize, 0, &record);
    if (status != 0) {
      // Without a first component there is nothing to work with; a missing second one just means a
      // single-part board.
      if (i == 0) return status;
      break;
    }
    SpiController.Components[i] = record;
    SpiController.ComponentCount++;
    g_TotalFlashMemorySize += record.Size;
    ConsolePrint(kLevelNormal, "\t%s\tID:0x%06X\tSize: %dKB (%dKb)\n", record.Name, record.JedecId & kJedecIdMask,
                 (int)(record.Size / 1024), (int)((uint64_t)record.Size * 8 / 1024));
    ConsolePrint(kLevelNormal, "\n");
  }
  // Code such as EraseAllFlash takes the first component's record for the whole flash, so both
  // parts must agree on these properties.
  if (SpiController.ComponentCount == 2) {
    const FlashPartRecord &a = SpiController.Components[0], &b = SpiController.Components[1];
    if (a.EraseBlockSize != b.EraseBlockSize || a.EraseOpcode != b.EraseOpcode ||
        a.WriteGranularity != b.WriteGranularity)
      return kStatusIncompatibleParts;
  }
  // Without a descriptor the parts are still listed and 0 is returned, but sequencing stays off
  // and SpiRead, SpiWrite and SpiErase do not reach the flash.
  if (!SpiController.DescriptorValid) return 0;
  ConsolePrint(kLevelVerbose1, "Using hardware sequencing.\n");
  SpiController.HardwareSequencing = 1;
  SpiController.GuardedCycles = 1;
  return 0;
}
