/*
 * Starts the SPI flash controller and answers questions about its chips, opcode menu, lock and
 * protected ranges. SpiControllerInitQuiet has to run first, as it fills the SpiController state
 * that the menu check, SpiGuardedCycle and SpiGetComponentInfo rely on. The walks over components
 * and over protected ranges keep their positions in cursors shared by the whole program, so two
 * callers cannot walk the same list independently.
 */
#include "tool/spi/queries.h"

#include <string.h>

#include "platform/runtime/runtime.h"
#include "tool/console.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"

OpMenuSlots SpiOpMenuSlots = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
uint8_t SpiWriteStatusEnable;

namespace {

constexpr int32_t kStatusUnknownPart = 338;
constexpr uint32_t kMenuSlots = 8;
constexpr uint8_t kNoSlot = 0xFF;
constexpr uint32_t kQuietSizeLimit = 16 * 1024 * 1024;

// Opcode types, two bits per slot in bits 31:16 of the prefix/type register.
constexpr uint32_t kTypeShift = 16;
constexpr uint32_t kTypeReadWithAddress = 2;
constexpr uint32_t kTypeWriteWithAddress = 3;

constexpr uint8_t kOpProgram = 0x02;
constexpr uint8_t kOpRead = 0x03;
constexpr uint8_t kOpWriteStatus = 0x01;
constexpr uint8_t kOpWriteEnable = 0x06;
constexpr uint8_t kOpEnableWriteStatus = 0x50;
constexpr uint8_t kOpReadStatus = 0x05;

uint32_t ComponentCursor;
uint32_t ProtectedRangeCursor = 1;

// Eight opcodes sit one per byte in two 32-bit registers: slot 6 is in the second, at bits 16 to
// 23.
uint8_t MenuByte(uint32_t slot) { return (uint8_t)(SpiReadRegister(kSpiOpmenu + (slot / 4) * 4) >> (8 * (slot % 4))); }

// There is no early exit, so the highest matching slot wins, where FindOpMenuSlot gives the
// lowest.
uint8_t LastMenuSlot(uint8_t opcode) {
  uint8_t found = kNoSlot;
  for (uint32_t slot = 0; slot < kMenuSlots; slot++)
    if (MenuByte(slot) == opcode) found = (uint8_t)slot;
  return found;
}

// Reads the lock bit once and then keeps the answer, whatever base address comes later. A zero
// base before that gives 0 and caches nothing, so a later call can still read.
int32_t LockedDown(uint32_t baseAddress, bool *cached, int32_t *value) {
  if (!*cached && baseAddress != 0) {
    *value = (PhysRead32((uint64_t)baseAddress + kSpiHsfsts) & kHsfstsLockDown) ? 1 : 0;
    *cached = true;
  }
  return *cached ? *value : 0;
}

// Writes *vscc only when the descriptor's table has the id, so the caller has to set a default
// beforehand.
void GiveComponent(uint32_t n, uint32_t *id, uint32_t *size, uint32_t *vscc) {
  const FlashPartRecord &c = SpiController.Components[n];
  *id = c.JedecId & kJedecIdMask;
  *size = c.Size;
  for (uint32_t i = 0; i < SpiController.DescriptorVsccCount; i++) {
    if ((SpiController.DescriptorVscc[i].JedecId & kJedecIdMask) == *id) {
      *vscc = SpiController.DescriptorVscc[i].Vscc;
      break;
    }
  }
}

}  // namespace

uint8_t FindOpMenuSlot(uint8_t opcode) {
  for (uint32_t slot = 0; slot < kMenuSlots; slot++)
    if (MenuByte(slot) == opcode) return (uint8_t)slot;
  return kNoSlot;
}

// Refreshes SpiOpMenuSlots and returns 1 if at least one of the six opcodes is in the menu. The
// erase opcode comes from the first component, which has to be filled in by then.
int32_t IsOpMenuUsable(void) {
  OpMenuSlots &s = SpiOpMenuSlots;
  s.Program = FindOpMenuSlot(kOpProgram);
  s.Read = FindOpMenuSlot(kOpRead);
  s.Erase = FindOpMenuSlot(SpiController.Components[0].EraseOpcode);
  s.WriteStatus = FindOpMenuSlot(kOpWriteStatus);
  s.WriteEnable = LastMenuSlot(kOpWriteEnable);
  s.EnableWriteStatus = LastMenuSlot(kOpEnableWriteStatus);
  bool none = s.Program == kNoSlot && s.Read == kNoSlot && s.Erase == kNoSlot && s.WriteStatus == kNoSlot &&
              s.WriteEnable == kNoSlot && s.EnableWriteStatus == kNoSlot;
  return none ? 0 : 1;
}

uint32_t SpiControllerInitQuiet(uint32_t baseAddress, uint32_t *boundary, uint32_t *firstSize,
                                uint32_t descriptorOffset) {
  SpiController.BaseAddress = baseAddress;
  SpiController.DescriptorValid = (SpiReadRegister(kSpiHsfsts) & kHsfstsDescriptorValid) ? 1 : 0;
  memset(SpiController.Components, 0, sizeof SpiController.Components);
  SpiController.HardwareSequencing = 1;
  SpiController.ComponentCount = 0;
  // Without a descriptor there is no layout to read: one chip is probed.
  uint32_t described = 1;
  if (SpiController.DescriptorValid) {
    if (!GetFlashSpecsFromDescriptor(descriptorOffset)) return 0;
    described = SpiController.ComponentCount;
  } else {
    g_TotalFlashMemorySize = 0;
  }
  uint32_t count = 0, total = 0;
  for (uint32_t i = 0; i < described && i <= 1; i++) {
    if (!SpiController.DescriptorValid && (i > 0 || total >= kQuietSizeLimit)) break;
    FlashPartRecord &c = SpiController.Components[i];
    // The probe works on a copy and only its id is taken over, so the other fields read from the
    // descriptor are kept.
    FlashPartRecord probe = c;
    int32_t status = GetInstalledDevice(total, 1, &probe);
    if ((status == 0 || status == kStatusUnknownPart) && (probe.JedecId & kJedecIdMask) != 0 && described <= 2) {
      c.JedecId = probe.JedecId;
      // A second chip with the first one's id shares its VSCC register, and the boundary stays 0.
      // A different chip uses the other register, and the boundary is the first chip's size in
      // pages.
      bool likeFirst = i == 0 || c.JedecId == SpiController.Components[0].JedecId;
      c.Vscc = SpiReadRegister(likeFirst ? kSpiUvscc : kSpiLvscc);
      if (boundary != nullptr) *boundary = likeFirst ? 0 : SpiController.Components[0].Size / kSpiPageSize;
      count++;
    } else if (i == 0) {
      count = 0;
      g_TotalFlashMemorySize = 0;
      ErrorReport(status);
      ConsolePrint(kLevelError, "\n");
      break;
    }
    total += c.Size;
    if (i == 0 && firstSize != nullptr) *firstSize = c.Size;
    SpiWriteStatusEnable = c.WriteStatusEnable == 1 ? 1 : 0;
  }
  SpiController.ComponentCount = count;
  if (SpiController.DescriptorValid) {
    SpiController.GuardedCycles = 1;
  } else if (SpiReadRegister(kSpiHsfsts) & kHsfstsLockDown) {
    // A locked menu cannot be rewritten, so the opcodes already in it have to do.
    if (count > 0 && IsOpMenuUsable() == 1)
      SpiController.HardwareSequencing = 0;
    else if (!SpiController.GuardedCycles)
      return 0;
  } else {
    // An open controller gets a menu of its own: program and read with an
    // address, enable-write-status, and read status in slot 6.
    SpiController.HardwareSequencing = 0;
    SpiWriteRegister(kSpiPreopOptype, 0);
    // Slot 0 writes and slot 1 reads: (3 | 2 << 2) << 16 = 0x000B0000. The other slots get type 0.
    SpiWriteRegister(kSpiPreopOptype, (kTypeWriteWithAddress | kTypeReadWithAddress << 2) << kTypeShift);
    // Comes to 0x00500302, the lowest byte being slot 0.
    SpiWriteRegister(kSpiOpmenu, kOpProgram | kOpRead << 8 | (uint32_t)kOpEnableWriteStatus << 16);
    SpiWriteRegister(kSpiOpmenu + 4, (uint32_t)kOpReadStatus << 16);
  }
  return count;
}

int32_t SpiGuardedCycle(uint32_t address, uint8_t *buffer, uint32_t count, int32_t type, int32_t progress,
                        int32_t verifying) {
  if (SpiController.GuardedCycles) return SpiHwSeqCycle(address, buffer, count, type, progress, verifying);
  ConsolePrint(kLevelWarning,
               "\nThe SPI registers are write-protected, no valid flash descriptor was found, and the OPMENU "
               "register does not contain the correct command! Cannot access the flash!\n");
  return 1;
}

// Index 0 walks the components: with two of them, calls return 1, 2, 0 and then 1 again. An index
// from 1 up picks one directly and leaves the walk alone.
uint32_t SpiGetComponentInfo(uint32_t index, uint32_t *id, uint32_t *size, uint32_t *vscc) {
  if (id == nullptr || size == nullptr || vscc == nullptr) return 0;
  if (index == 0) {
    if (ComponentCursor >= SpiController.ComponentCount) {
      ComponentCursor = 0;
      return 0;
    }
    GiveComponent(ComponentCursor, id, size, vscc);
    return ++ComponentCursor;
  }
  if (index > SpiController.ComponentCount) return 0;
  GiveComponent(index - 1, id, size, vscc);
  return index;
}

// The result is the inverse of the register bit: a set bit gives 0.
int32_t SpiIsDescriptorOverrideSet(uint32_t baseAddress) {
  return (PhysRead32((uint64_t)baseAddress + kSpiHsfsts) & kHsfstsOverrideStrap) ? 0 : 1;
}

int32_t SpiIsLockedDown(uint32_t baseAddress) {
  static bool cached;
  static int32_t value;
  return LockedDown(baseAddress, &cached, &value);
}

// Keeps a cache apart from that of SpiIsLockedDown, so each reads the register for itself.
int32_t SpiIsLockedDownCopy(uint32_t baseAddress) {
  static bool cached;
  static int32_t value;
  return LockedDown(baseAddress, &cached, &value);
}

uint32_t SpiGetProtectedRange(uint32_t index, uint32_t *base, uint32_t *limit) {
  if (base == nullptr || limit == nullptr) return 0;
  uint32_t n;
  if (index == 0) {
    if (ProtectedRangeCursor > kSpiPrCount) return 0;
    n = ProtectedRangeCursor++;
  } else if (index <= kSpiPrCount) {
    n = index;
  } else {
    return 0;
  }
  // Ranges count from 1: n = 1 lands on kSpiPr0, n = 2 four bytes further.
  uint32_t pr = SpiReadRegister(kSpiPr0 - 4 + 4 * n);
  *base = pr & kFregBaseMask;
  *limit = (pr >> kFregLimitShift) & kFregBaseMask;
  return index == 0 ? ProtectedRangeCursor : n;
}

// Packs the low halves of both registers: 0x12342005 and 0x2015 give 0x20052015.
uint32_t SpiGetVsccRegisters(uint32_t *out) {
  uint32_t value = SpiReadRegister(kSpiUvscc) << 16 | (SpiReadRegister(kSpiLvscc) & 0xFFFF);
  if (out != nullptr) *out = value;
  return value;
}
