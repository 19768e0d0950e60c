/*
 * Prepares the SPI controller for flash access and decides between hardware sequencing and
 * software sequencing through the opcode menu. SpiControllerInitQuiet fills the shared
 * SpiController record from the descriptor and from probes of the chips; the component query and
 * the guarded cycle rely on that record, so it has to run before them. The other queries read
 * controller registers. Two walk cursors, the lock-down caches and the menu slots keep their
 * values between calls until ResetSpiRegisterCaches clears them.
 */
#include "tool/spi/spiregs.h"

#include <string.h>

#include "platform/runtime/runtime.h"
#include "tool/console.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"
#include "tool/status.h"

SpiOpMenuSlots SpiOpMenu;
// Holds the flag of the component that SpiControllerInitQuiet visited last, so a second chip's
// setting replaces the first's.
int32_t SpiWriteStatusEnable;

namespace {
// Fits the uint8_t fields of SpiOpMenu and lies outside slots 0 to 7, so it cannot be mistaken for
// a real slot.
constexpr uint32_t kNoSlot = 0xFF;
constexpr uint32_t kMenuSlots = 8;
constexpr uint32_t kSixteenMegabytes = 16u * 1024 * 1024;
constexpr uint32_t kProtectedRangeSlots = 5;
// Protected range n sits at 0x80 + 4 * n for n counted from 1.
constexpr uint32_t kProtectedRangeBefore = 0x80;

// Opcodes.
constexpr uint8_t kOpPageProgram = 0x02;
constexpr uint8_t kOpRead = 0x03;
constexpr uint8_t kOpWriteStatus = 0x01;
constexpr uint8_t kOpReadStatus = 0x05;
constexpr uint8_t kOpWriteEnable = 0x06;
constexpr uint8_t kOpEnableWriteStatus = 0x50;

// Opcode types, two bits per menu slot from bit 16 of the prefix/type register.
constexpr uint32_t kTypeShift = 16;
constexpr uint32_t kTypeReadNoAddress = 0;
constexpr uint32_t kTypeWriteNoAddress = 1;
constexpr uint32_t kTypeReadWithAddress = 2;
constexpr uint32_t kTypeWriteWithAddress = 3;
// Slot 1 with type 2 gives 2 << 18 = 0x80000.
constexpr uint32_t OpType(uint32_t slot, uint32_t type) { return type << (kTypeShift + 2 * slot); }

constexpr uint32_t kUpperVsccShift = 16;

uint32_t ComponentCursor;
// Counts from 1 like the registers; 6 means that the walk is over.
uint32_t ProtectedRangeCursor = 1;
int32_t LockCache[2];
int32_t LockCached[2];

// Each register holds four opcodes with the lowest slot in the lowest byte: a low word of 0x0302
// puts 0x02 in slot 0 and 0x03 in slot 1.
void ReadMenu(uint8_t menu[kMenuSlots]) {
  uint32_t low = SpiReadRegister(kSpiOpmenu), high = SpiReadRegister(kSpiOpmenu + 4);
  for (uint32_t i = 0; i < 4; i++) {
    menu[i] = (uint8_t)(low >> (8 * i));
    menu[4 + i] = (uint8_t)(high >> (8 * i));
  }
}

// Reads the lock bit once per cache entry and answers from the cache afterwards, whatever address
// is passed later. A zero address neither reads nor caches, so the answer stays 0 until a call
// with a real address fills the entry.
int32_t LockedDown(int which, uint32_t baseAddress) {
  if (!LockCached[which] && baseAddress != 0) {
    LockCache[which] = (PhysRead32((uint64_t)baseAddress + kSpiHsfsts) & kHsfstsLockDown) ? 1 : 0;
    LockCached[which] = 1;
  }
  return LockCache[which];
}

// Reads FLMAP0 without the range check: the number of components that the
// descriptor names (0 when it cannot be read).
uint32_t DescriptorComponentCount(uint32_t descriptorOffset) {
  uint8_t b[4];
  if (SpiHwSeqCycle(descriptorOffset + 4, b, 4, kSpiCycleRead, 0, 0) != 0) return 0;
  return FlmapComponentCount(ReadLe32(b));
}

// The index counts from 0 and is not checked here. *vscc keeps its old value when the descriptor's
// table has no entry for the chip, so the caller has to preset it.
void GiveComponent(uint32_t index, uint32_t *id, uint32_t *size, uint32_t *vscc) {
  const FlashPartRecord &c = SpiController.Components[index];
  *id = c.JedecId & kJedecIdMask;
  *size = c.Size;
  if (vscc == nullptr) return;
  for (uint32_t i = 0; i < SpiController.DescriptorVsccCount && i < (uint32_t)kDescriptorVsccMax; i++) {
    if ((SpiController.DescriptorVscc[i].JedecId & kJedecIdMask) == *id) {
      *vscc = SpiController.DescriptorVscc[i].Vscc;
      return;
    }
  }
}

// The menu for software sequencing: program and read with their addresses,
// read status, and enable-write-status in a slot whose type says it carries
// no address. Every other slot is cleared, so that no opcode the firmware
// left keeps a type it no longer has.
void ProgramSoftwareSequencing(void) {
  SpiWriteRegister(kSpiPreopOptype, 0);
  // The value is 0x400B0000: type 3 in slot 0, 2 in slot 1, 0 in slot 6 and 1 in slot 7. The
  // prefix opcodes in the low half stay 0.
  SpiWriteRegister(kSpiPreopOptype, OpType(0, kTypeWriteWithAddress) | OpType(1, kTypeReadWithAddress) |
                                        OpType(6, kTypeReadNoAddress) | OpType(7, kTypeWriteNoAddress));
  // The two words are 0x00000302 and 0x50050000, so each opcode lands in the slot that was given
  // its type above.
  SpiWriteRegister(kSpiOpmenu, (uint32_t)kOpRead << 8 | kOpPageProgram);
  SpiWriteRegister(kSpiOpmenu + 4, (uint32_t)kOpEnableWriteStatus << 24 | (uint32_t)kOpReadStatus << 16);
}

}  // namespace

// Returns the lowest slot when an opcode occurs more than once.
uint32_t FindOpMenuSlot(uint8_t opcode) {
  uint8_t menu[kMenuSlots];
  ReadMenu(menu);
  for (uint32_t i = 0; i < kMenuSlots; i++)
    if (menu[i] == opcode) return i;
  return kNoSlot;
}

// Returns 1 when at least one of the six opcodes is in the menu. Single slots can still be 0xFF
// then, so each has to be tested before use. Component 0's erase opcode must be set beforehand.
int32_t IsOpMenuUsable(void) {
  SpiOpMenu.PageProgram = (uint8_t)FindOpMenuSlot(kOpPageProgram);
  SpiOpMenu.Read = (uint8_t)FindOpMenuSlot(kOpRead);
  // An unknown erase opcode is in no slot, whatever the menu holds.
  const uint8_t erase = SpiController.Components[0].EraseOpcode;
  SpiOpMenu.Erase = erase == kUnknownEraseOpcode ? (uint8_t)kNoSlot : (uint8_t)FindOpMenuSlot(erase);
  SpiOpMenu.WriteStatus = (uint8_t)FindOpMenuSlot(kOpWriteStatus);
  SpiOpMenu.WriteEnable = kNoSlot;
  SpiOpMenu.EnableWriteStatus = kNoSlot;
  uint8_t menu[kMenuSlots];
  ReadMenu(menu);
  // The loop does not stop at a match, so for duplicates these two opcodes take the highest slot,
  // unlike FindOpMenuSlot.
  for (uint32_t i = 0; i < kMenuSlots; i++) {
    if (menu[i] == kOpWriteEnable) SpiOpMenu.WriteEnable = (uint8_t)i;
    if (menu[i] == kOpEnableWriteStatus) SpiOpMenu.EnableWriteStatus = (uint8_t)i;
  }
  const uint8_t slots[] = {SpiOpMenu.PageProgram, SpiOpMenu.Read,        SpiOpMenu.Erase,
                           SpiOpMenu.WriteStatus, SpiOpMenu.WriteEnable, SpiOpMenu.EnableWriteStatus};
  for (uint8_t s : slots)
    if (s != kNoSlot) return 1;
  return 0;
}

int32_t SpiControllerInitQuiet(uint32_t baseAddress, uint32_t *boundary, uint32_t *firstSize,
                               uint32_t descriptorOffset) {
  SpiController.BaseAddress = baseAddress;
  SpiController.DescriptorValid = (SpiReadRegister(kSpiHsfsts) & kHsfstsDescriptorValid) ? 1 : 0;
  memset(SpiController.Components, 0, sizeof SpiController.Components);
  SpiController.HardwareSequencing = 1;
  SpiController.ComponentCount = 0;

  // Without a valid descriptor there is no layout to read: only the first
  // chip is probed, and its size and erase opcode stay unknown.
  uint32_t named = 1;
  uint32_t count = 1;
  SpiController.Components[0].EraseOpcode = kUnknownEraseOpcode;
  if (SpiController.DescriptorValid) {
    if (!GetFlashSpecsFromDescriptor(descriptorOffset)) return 0;
    named = DescriptorComponentCount(descriptorOffset);
    count = SpiController.ComponentCount;
  }
  uint32_t total = 0;
  // total is the flash address at which component i begins, since the chips follow each other:
  // behind a first chip of 8 MB the second is probed at 0x800000.
  for (uint32_t i = 0; i < count && i < 2; i++) {
    if (!SpiController.DescriptorValid && (i > 0 || total >= kSixteenMegabytes)) break;
    FlashPartRecord probe = {};
    int32_t status = GetInstalledDevice(total, 1, &probe);
    FlashPartRecord &c = SpiController.Components[i];
    // A part missing from the list is accepted if it gave an ID, because only the ID is taken from
    // the probe. More than two named components make the test fail for any chip.
    if ((status == 0 || status == kStatusUnknownPart) && probe.JedecId != 0 && named <= 2) {
      c.JedecId = probe.JedecId;
      if (i == 0 || probe.JedecId == SpiController.Components[0].JedecId) {
        c.Vscc = SpiReadRegister(kSpiUvscc);
        if (boundary != nullptr) *boundary = 0;
      } else {
        c.Vscc = SpiReadRegister(kSpiLvscc);
        if (boundary != nullptr) *boundary = SpiController.Components[0].Size / kSpiPageSize;
      }
    } else if (i == 0) {
      // Only a failure of the first chip clears the count. If the second does not answer, the
      // count and size from the descriptor stay.
      count = 0;
      g_TotalFlashMemorySize = 0;
      ErrorReport(status != 0 ? status : kStatusUnknownPart);
      ConsolePrint(kLevelError, "\n");
      break;
    }
    total += c.Size;
    if (i == 0 && firstSize != nullptr) *firstSize = c.Size;
    SpiWriteStatusEnable = c.WriteStatusEnable ? 1 : 0;
  }
  SpiController.ComponentCount = count;

  if (SpiController.DescriptorValid) {
    SpiController.GuardedCycles = 1;
  } else if (SpiReadRegister(kSpiHsfsts) & kHsfstsLockDown) {
    // Locked registers keep the menu the firmware left, so software sequencing depends on what is
    // already in it. Otherwise only a GuardedCycles flag set earlier lets the call succeed.
    if (count > 0 && IsOpMenuUsable() == 1)
      SpiController.HardwareSequencing = 0;
    else if (!SpiController.GuardedCycles)
      return 0;
  } else {
    SpiController.HardwareSequencing = 0;
    ProgramSoftwareSequencing();
  }
  return (int32_t)count;
}

// Returns 1 without starting a cycle when GuardedCycles is not set.
int32_t SpiGuardedCycle(uint32_t address, uint8_t *buffer, uint32_t count, int32_t type, int32_t progress,
                        int32_t verifying) {
  if (SpiController.GuardedCycles) return SpiHwSeqCycle(address, buffer, count, type, progress, verifying);
  ConsolePrint(kLevelWarning, "\nThe SPI registers are write-protected, no valid flash descriptor was found, and the "
                              "OPMENU register does not contain the correct command! Cannot access the flash!\n");
  return 1;
}

// Index 0 walks the components: with two chips, successive calls return 1, 2, 0 and then 1 again.
// Other indexes count from 1 and leave the cursor alone.
uint32_t SpiGetComponentInfo(uint32_t index, uint32_t *id, uint32_t *size, uint32_t *vscc) {
  if (id == nullptr || size == nullptr) return 0;
  uint32_t count = SpiController.ComponentCount < 2 ? SpiController.ComponentCount : 2;
  if (index == 0) {
    if (ComponentCursor >= count) {
      ComponentCursor = 0;
      return 0;
    }
    GiveComponent(ComponentCursor, id, size, vscc);
    return ++ComponentCursor;
  }
  if (index > count) return 0;
  GiveComponent(index - 1, id, size, vscc);
  return index;
}

// The strap bit is active low: a clear bit gives 1.
int32_t SpiIsDescriptorOverrideSet(uint32_t baseAddress) {
  return (PhysRead32((uint64_t)baseAddress + kSpiHsfsts) & kHsfstsOverrideStrap) == 0 ? 1 : 0;
}

int32_t SpiIsLockedDown(uint32_t baseAddress) { return LockedDown(0, baseAddress); }

int32_t SpiIsLockedDownCopy(uint32_t baseAddress) { return LockedDown(1, baseAddress); }

// With index 0 the return value is the cursor after the step, so 2 for the first range. After five
// ranges the walk returns 0 until ResetSpiRegisterCaches; it does not restart by itself.
uint32_t SpiGetProtectedRange(uint32_t index, uint32_t *base, uint32_t *limit) {
  if (base == nullptr || limit == nullptr) return 0;
  uint32_t slot;
  if (index == 0) {
    if (ProtectedRangeCursor > kProtectedRangeSlots) return 0;
    slot = ProtectedRangeCursor++;
  } else if (index <= kProtectedRangeSlots) {
    slot = index;
  } else {
    return 0;
  }
  uint32_t pr = SpiReadRegister(kProtectedRangeBefore + 4 * slot);
  *base = pr & kFregBaseMask;
  *limit = (pr >> kFregLimitShift) & kFregBaseMask;
  return index == 0 ? ProtectedRangeCursor : index;
}

uint32_t SpiGetVsccRegisters(uint32_t *out) {
  // For example, 0x2005 and 0x2015 combine to 0x20052015; the upper halves of both registers are
  // dropped.
  uint32_t value = SpiReadRegister(kSpiUvscc) << kUpperVsccShift | (SpiReadRegister(kSpiLvscc) & 0xFFFF);
  if (out != nullptr) *out = value;
  return value;
}

void ResetSpiRegisterCaches(void) {
  ComponentCursor = 0;
  ProtectedRangeCursor = 1;
  memset(LockCache, 0, sizeof LockCache);
  memset(LockCached, 0, sizeof LockCached);
  memset(&SpiOpMenu, 0xFF, sizeof SpiOpMenu);
  SpiWriteStatusEnable = 0;
}
