// The software-sequencing registers of the chipset LAN's flash window: a
// cycle runs the opcode that the menu holds at the control's index on the
// board's flash chips (read, program, sector erases, the identification
// opcodes and the status and write-disable opcodes), at the window's
// address register with the window's data register, and ends with done
// (status bit 2) or an access error (bit 3) outside the LAN's region.
#include <string.h>

#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/spi_sim.h"

namespace sim::nic::gigabit {
namespace {

constexpr uint64_t kStatus = 0x90, kControl = 0x91, kPrefix = 0x94, kTypes = 0x96, kMenu = 0x98;
constexpr uint8_t kDone = 1u << 2, kAccessError = 1u << 3;
constexpr uint16_t kStart = 1u << 1, kDataPhase = 1u << 14;
constexpr uint32_t kUnit = 4096, kFieldMask = 0x1FFF;

bool InRegion(const GbeFlash &g, uint32_t address, uint32_t count) {
  uint32_t first = (g.region & kFieldMask) * kUnit;
  uint32_t end = (((g.region >> 16) & kFieldMask) + 1) * kUnit;
  return address >= first && address + count <= end && address + count <= spi::FlashSize();
}

uint32_t EraseSize(uint8_t op) {
  switch (op) {
    case 0x20: return 0x1000;
    case 0x52: return 0x8000;
    case 0xD8: return 0x10000;
  }
  return 0;
}

void RunCycle(GbeFlash &g) {
  g.swControl &= (uint16_t)~kStart;
  const uint8_t op = g.menu[(g.swControl >> 4) & 7];
  const uint32_t count = ((g.swControl >> 8) & 3) + 1u;
  const uint32_t address = g.address & 0xFFFFFF;
  const uint32_t id = spi::ChipCount() > 0 ? spi::ChipAt(0).id : 0;
  bool ok = true;
  if (op == 0x03 || op == 0x02) {
    ok = (g.swControl & kDataPhase) != 0 && InRegion(g, address, count);
    if (ok && op == 0x03) {
      g.data = 0;
      memcpy(&g.data, spi::FlashData() + address, count);
    } else if (ok) {
      uint8_t bytes[4];
      memcpy(bytes, &g.data, sizeof(bytes));
      spi::FlashProgram(address, bytes, count);
    }
  } else if (EraseSize(op) != 0) {
    uint32_t sector = EraseSize(op), start = address / sector * sector;
    ok = InRegion(g, start, sector);
    if (ok) {
      spi::FlashErase(start, sector);
      g.erases.push_back(start);
    }
  } else if (op == 0x9F || op == 0x90 || op == 0xAB || op == 0x15) {
    // Manufacturer first, then the device byte.
    g.data = (id >> 16 & 0xFF) | (id >> 8 & 0xFF) << 8;
  } else if (op == 0x05) {
    g.data = 0;
  } else if (op != 0x01 && op != 0x04) {
    ok = false;
  }
  g.swStatus |= ok ? kDone : kAccessError;
}

}  // namespace

uint64_t ReadGbeSwSequencing(const GbeFlash &g, uint64_t offset, int size) {
  uint8_t bytes[kGbeSwEnd - kGbeSwFirst] = {};
  bytes[kStatus - kGbeSwFirst] = g.swStatus;
  memcpy(bytes + (kControl - kGbeSwFirst), &g.swControl, 2);
  memcpy(bytes + (kPrefix - kGbeSwFirst), &g.prefix, 2);
  memcpy(bytes + (kTypes - kGbeSwFirst), &g.types, 2);
  memcpy(bytes + (kMenu - kGbeSwFirst), g.menu, 8);
  if (offset + (uint64_t)size > kGbeSwEnd) return 0;
  uint64_t value = 0;
  memcpy(&value, bytes + (offset - kGbeSwFirst), (size_t)size);
  return value;
}

void WriteGbeSwSequencing(GbeFlash &g, uint64_t offset, int size, uint64_t value) {
  for (int i = 0; i < size; ++i) {
    uint64_t at = offset + (uint64_t)i;
    uint8_t byte = (uint8_t)(value >> (8 * i));
    if (at == kStatus) {
      g.swStatus = (uint8_t)(g.swStatus & ~(byte & (kDone | kAccessError)));
    } else if (at == kControl || at == kControl + 1) {
      uint32_t shift = (uint32_t)(at - kControl) * 8;
      g.swControl = (uint16_t)((g.swControl & ~(0xFFu << shift)) | (uint32_t)byte << shift);
    } else if (at == kPrefix || at == kPrefix + 1) {
      uint32_t shift = (uint32_t)(at - kPrefix) * 8;
      g.prefix = (uint16_t)((g.prefix & ~(0xFFu << shift)) | (uint32_t)byte << shift);
    } else if (at == kTypes || at == kTypes + 1) {
      uint32_t shift = (uint32_t)(at - kTypes) * 8;
      g.types = (uint16_t)((g.types & ~(0xFFu << shift)) | (uint32_t)byte << shift);
    } else if (at >= kMenu && at < kMenu + 8) {
      g.menu[at - kMenu] = byte;
    }
  }
  if (g.swControl & kStart) RunCycle(g);
}

}  // namespace sim::nic::gigabit
