// The chipset LAN's window on the platform flash: a small flash-controller
// block behind BAR 1 that runs hardware-sequenced read, write and erase
// cycles, confined to the GbE region, on the board's own flash chips, in
// the chips' time.
#include <string.h>

#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/spi_sim.h"

namespace sim::nic::gigabit {
namespace {

// Answers reads and writes of a 4 KiB memory BAR from the GbeFlash kept in the function's State. A
// write is applied byte by byte and then, if go is set, runs a whole cycle before it returns:
// region check, injected fault, flash access, simulated time, status bits. Offsets from
// kGbeSwFirst up pass to the software-sequencing handlers, which work on the same region, address
// and data registers. AttachGbeFlash fills the state from the board keys before it adds the BAR.
constexpr uint32_t kWindowBytes = 0x1000;
constexpr uint32_t kRegion = 0x00, kStatusReg = 0x04, kControl = 0x06, kAddress = 0x08, kData = 0x10;
constexpr uint16_t kDone = 1u << 0, kError = 1u << 1, kAccessError = 1u << 2, kInProgress = 1u << 5;
constexpr uint16_t kDescriptorValid = 1u << 14;
// The other status bits, sector size and descriptor valid among them, survive whatever software
// writes.
constexpr uint16_t kWriteOneToClear = kDone | kError | kAccessError;
constexpr uint16_t kSectorShift = 3;
constexpr uint16_t kGo = 1u << 0;
constexpr uint16_t kCycleShift = 1, kCycleMask = 0x3;
constexpr uint16_t kCountShift = 8, kCountMask = 0x3;
constexpr uint16_t kCycleRead = 0, kCycleWrite = 2, kCycleErase = 3;
constexpr uint32_t kUnit = 4096;
constexpr uint32_t kFieldMask = 0x1FFF;
// The index is the code held in status bits 4:3. SectorCode and RunCycle both rely on this order,
// so 4096 has to stay at index 1.
constexpr uint32_t kSectorSizes[] = {256, 4096, 8192, 65536};

uint16_t SectorCode(uint32_t bytes) {
  for (uint16_t i = 0; i < 4; ++i)
    if (kSectorSizes[i] == bytes) return i;
  // A size outside the table reports as code 1, 4096 bytes.
  return 1;
}

// Bytes [first, last] of the platform flash that the LAN may reach.
bool InRegion(const GbeFlash &g, uint32_t address, uint32_t count) {
  uint32_t first = (g.region & kFieldMask) * kUnit;
  // The last unit belongs to the region, hence the + 1. Region 0x00020001 gives first 0x1000 and
  // an exclusive end of 3 * 4096 = 0x3000.
  uint32_t end = (((g.region >> 16) & kFieldMask) + 1) * kUnit;
  return address >= first && address + count <= end && address + count <= spi::FlashSize();
}

void RunCycle(GbeFlash &g) {
  uint16_t type = (g.control >> kCycleShift) & kCycleMask;
  // The field holds the count less one: 0 moves one byte, 3 moves four, which is as much as the
  // data register holds.
  uint32_t count = ((g.control >> kCountShift) & kCountMask) + 1u;
  // Cleared ahead of the early returns. If go stayed set, the next write to any register here
  // would start the cycle again.
  g.control &= (uint16_t)~kGo;
  uint32_t address = g.address;
  if (type == kCycleErase) {
    uint32_t sector = kSectorSizes[(g.status >> kSectorShift) & 3];
    // An erase covers the whole sector around the address, and the region check then sees that
    // sector. Address 0x1234 becomes 0x1000 with 4096-byte sectors, but 0x0 with 65536-byte ones,
    // which the default region refuses.
    address -= address % sector;
    count = sector;
  }
  // A cycle outside the LAN's region is refused by the flash controller.
  if (!InRegion(g, address, count)) {
    // Done is set with the errors, so software polling for done also sees a refused cycle end.
    g.status |= kError | kAccessError | kDone;
    return;
  }
  // Writing four bytes at 0x1FFC fails for a failAt from 0x1FFC to 0x1FFF. Nothing is programmed,
  // counted or timed.
  if (type == kCycleWrite && g.failAt != 0 && address <= g.failAt && g.failAt < address + count) {
    g.status |= kError | kDone;
    return;
  }
  // The cycle takes the chip's time before it shows done.
  uint64_t ns = 0;
  if (type == kCycleRead) {
    // A read shorter than four bytes leaves the rest of the register zero instead of stale.
    g.data = 0;
    memcpy(&g.data, spi::FlashData() + address, count);
    g.reads++;
    // Multiplied before dividing, because count is at most 4 and count / 64 alone would be 0.
    ns = spi::kReadNsPer64 * count / 64;
  } else if (type == kCycleWrite) {
    uint8_t bytes[4];
    memcpy(bytes, &g.data, sizeof(bytes));
    spi::FlashProgram(address, bytes, count);
    g.writes++;
    g.programmed += count;
    ns = spi::kProgramNsPer64 * count / 64;
  } else if (type == kCycleErase) {
    spi::FlashErase(address, count);
    g.erases.push_back(address);
    ns = spi::kEraseNsPer4K * count / 4096;
  } else {
    // Cycle type 1 ends here: error and done together, no flash access and no time spent.
    g.status |= kError;
  }
  if (ns != 0) AdvanceNanoseconds(ns);
  g.status |= kDone;
}

uint64_t ReadWindow(const GbeFlash &g, uint64_t offset, int size) {
  if (offset >= kGbeSwFirst) return ReadGbeSwSequencing(g, offset, size);
  // A byte image of the registers serves reads of different widths and offsets; the gaps between
  // registers read as zero.
  uint8_t bytes[0x20] = {};
  memcpy(bytes + kRegion, &g.region, 4);
  memcpy(bytes + kStatusReg, &g.status, 2);
  memcpy(bytes + kControl, &g.control, 2);
  memcpy(bytes + kAddress, &g.address, 4);
  memcpy(bytes + kData, &g.data, 4);
  // An access that runs past the image reads zero as a whole, so four bytes at 0x1E give 0.
  if (offset + (uint64_t)size > sizeof(bytes)) return 0;
  uint64_t value = 0;
  memcpy(&value, bytes + offset, (size_t)size);
  return value;
}

void WriteWindow(GbeFlash &g, uint64_t offset, int size, uint64_t value) {
  if (offset >= kGbeSwFirst) return WriteGbeSwSequencing(g, offset, size, value);
  // One access may span registers: a 32-bit write at 0x04 puts its low half on status and its high
  // half on control. Bytes that match no branch, such as the region register's, are dropped.
  for (int i = 0; i < size; ++i) {
    uint64_t at = offset + (uint64_t)i;
    uint8_t byte = (uint8_t)(value >> (8 * i));
    if (at == kStatusReg) {
      g.status = (uint16_t)(g.status & ~(byte & kWriteOneToClear));
    } else if (at == kControl) {
      g.control = (uint16_t)((g.control & 0xFF00) | byte);
    } else if (at == kControl + 1) {
      // This byte carries the count and comes after the one with go, so a cycle started inside the
      // loop would use the old count.
      g.control = (uint16_t)((g.control & 0x00FF) | byte << 8);
    } else if (at >= kAddress && at < kAddress + 4) {
      uint32_t shift = (uint32_t)(at - kAddress) * 8;
      g.address = (g.address & ~(0xFFu << shift)) | (uint32_t)byte << shift;
    } else if (at >= kData && at < kData + 4) {
      uint32_t shift = (uint32_t)(at - kData) * 8;
      g.data = (g.data & ~(0xFFu << shift)) | (uint32_t)byte << shift;
    }
  }
  // Go starts the cycle once the whole access has landed.
  if ((g.control & kGo) && (g.status & kInProgress) == 0) RunCycle(g);
}

}  // namespace

void DeclareGbeFlashKeys() {
  DeclareKey("gigabit.gbe_region", KeyType::Number, "0x00020001",
             "chipset LAN: its flash region register, first 4 KiB unit in bits 12:0 and last in bits 28:16 (the "
             "default board's GbE region 0x1000-0x2FFF)");
  LimitKey("gigabit.gbe_region", 0, 0xFFFFFFFF);
  DeclareKey("gigabit.gbe_sector", KeyType::Number, "4096",
             "chipset LAN: the erase sector its flash controller reports: 256, 4096, 8192 or 65536 bytes");
  // The text itself is compared, so 0x1000 is refused although it equals 4096.
  CheckKey("gigabit.gbe_sector", [](const std::string &value) -> const char * {
    return value == "256" || value == "4096" || value == "8192" || value == "65536" ? nullptr
                                                                                    : "is not 256, 4096, 8192 or 65536";
  });
  DeclareKey("fault.gigabit.gbe_no_descriptor", KeyType::Flag, "0",
             "chipset LAN: its flash controller reports no valid descriptor (no hardware sequencing)");
  DeclareKey("fault.gigabit.gbe_write_fails_at", KeyType::Number, "0",
             "chipset LAN: every write cycle covering this flash address ends with a cycle error; 0: none");
  LimitKey("fault.gigabit.gbe_write_fails_at", 0, 0xFFFFFFFF);
}

void AttachGbeFlash(Function &f) {
  GbeFlash &g = StateOf(f).gbe;
  // Clears the counters, the erase list and the software-sequencing registers too, so it has to
  // come before the assignments below.
  g = GbeFlash{};
  g.region = (uint32_t)KeyNumber("gigabit.gbe_region");
  // For 4096 this is 1 << 3 = 0x0008, and 0x4008 once the descriptor bit joins it.
  g.status = (uint16_t)(SectorCode((uint32_t)KeyNumber("gigabit.gbe_sector")) << kSectorShift);
  if (!KeyFlag("fault.gigabit.gbe_no_descriptor")) g.status |= kDescriptorValid;
  g.failAt = (uint32_t)KeyNumber("fault.gigabit.gbe_write_fails_at");
  // The handlers keep this pointer and look the state up on each access, so the Function must
  // outlive them and stay at its address.
  Function *fn = &f;
  f.AddBar({.index = 1,
            .kind = BarKind::Memory32,
            .size = kWindowBytes,
            .handler = {.read = [fn](uint64_t offset, int size) { return ReadWindow(StateOf(*fn).gbe, offset, size); },
                        .write = [fn](uint64_t offset, int size,
                                      uint64_t value) { WriteWindow(StateOf(*fn).gbe, offset, size, value); }}});
}

}  // namespace sim::nic::gigabit
