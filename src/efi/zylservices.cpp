// Delays, the time-stamp counter, the zeroed allocator, legacy interrupt
// vectors, the periodic timer and the empty locks.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/runtime/runtime.h"
#include "src/efi/zylaccess.h"
#include "src/efi/zylos.h"

namespace {

// Wraps UEFI boot services and raw port I/O into the small set of system services that a driver
// needs. Delays go through Stall, which is also the yardstick for calibrating the time-stamp
// counter. An allocation keeps its raw block address in the eight bytes before the returned
// pointer, and the free routine reads it back from there. An interrupt line is unmasked for its
// first user and masked again with its last. ZylStartTimer, ZylTimerNotify and ZylStopTimer share
// one timer slot, and a nonzero Id marks it as taken.
constexpr uint64_t kMicrosecondsPerMillisecond = 1000;
constexpr uint64_t kTimerUnitsPerMillisecond = 10000;  // 100 ns units
constexpr uint64_t kCalibrationMicroseconds = 100000;
constexpr uint32_t kAllocationHeader = 8;

// Legacy interrupt controllers.
constexpr uint16_t kMasterCommandPort = 0x20;
constexpr uint16_t kMasterMaskPort = 0x21;
constexpr uint16_t kSlaveCommandPort = 0xA0;
constexpr uint16_t kSlaveMaskPort = 0xA1;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kCascadeLine = 2;
constexpr uint8_t kFirstVector = 105;  // line 1
constexpr uint8_t kLastVector = 119;   // line 15
constexpr uint8_t kCascadeVector = 106;
constexpr uint8_t kFirstSlaveVector = 112;
constexpr uint8_t kLineCount = 16;

// Timer slot states.
constexpr uint32_t kTimerFree = 0;
constexpr uint32_t kTimerArmed = 1;
constexpr uint32_t kTimerStarted = 2;
constexpr uint32_t kTimerRunning = 3;
constexpr uint32_t kTimerStopping = 4;

// Zero until ZylCalibrateTimeStampCounter has run and at least 1 afterwards, so code that divides
// by it must calibrate first.
uint64_t TicksPerMicrosecond;

struct ZylIrqVectorState {
  uint8_t Pending;
  uint32_t Users;
};
ZylIrqVectorState IrqVectors[256];
ZylIrqHandler SavedHandlers[256];
ZylIrqHandler OwnHandlers[256];

struct ZylTimerSlot {
  ZylTimerCallback Callback;
  void *Context;
  uint32_t Id;
  uint32_t Period;
  uint32_t State;
};
ZylTimerSlot TimerSlot;
EFI_EVENT TimerEvent;
ZYL_LOCK TimerLock;

// Falls back to the global gBS when no table is stored. The result can still be null, so callers
// test it before use.
EFI_BOOT_SERVICES *BootServices() {
  EFI_BOOT_SERVICES *bs = ZylGetBootServices();
  return bs != nullptr ? bs : gBS;
}

void Stall(uint64_t microseconds) {
  EFI_BOOT_SERVICES *bs = BootServices();
  // Without boot services the wait is skipped and the call returns at once.
  if (bs != nullptr) bs->Stall((UINTN)microseconds);
}

bool IsEnableableVector(uint8_t vector) {
  return vector >= kFirstVector && vector <= kLastVector && vector != kCascadeVector;
}

// Runs on each timer period, and once by hand from ZylStopTimer. Marking the slot as running
// before the callback sends a nested tick to the default case, so the callback is not entered
// twice; afterwards the slot is armed for the next tick.
void EFIAPI ZylTimerNotify(EFI_EVENT, void *) {
  switch (TimerSlot.State) {
    case kTimerArmed:
    case kTimerStarted:
      TimerSlot.State = kTimerRunning;
      if (TimerSlot.Callback != nullptr) TimerSlot.Callback(TimerSlot.Context);
      TimerSlot.State = kTimerArmed;
      break;
    case kTimerStopping:
      memset(&TimerSlot, 0, sizeof TimerSlot);
      break;
    default:  // free, or a period that arrives while the callback runs
      break;
  }
}

}  // namespace

// ------------------------------------------------------------ delays and time
// 64-bit product: a long delay must not wrap to a short one.
void ZylDelayMilliseconds(uint32_t milliseconds) { Stall((uint64_t)milliseconds * kMicrosecondsPerMillisecond); }
void ZylDelayMicroseconds(uint32_t microseconds) { Stall(microseconds); }
uint64_t ZylReadTimeStampCounter(void) { return ReadTimeStamp(); }

// Divides the ticks that pass during a 100 ms stall by 100000: 240000000 ticks give 2400 per
// microsecond. The caller is blocked for that time. A counter that did not advance, or advanced by
// less than one tick per microsecond, is stored as 1 instead of 0.
uint64_t ZylCalibrateTimeStampCounter(void) {
  uint64_t start = ZylReadTimeStampCounter();
  Stall(kCalibrationMicroseconds);
  uint64_t end = ZylReadTimeStampCounter();
  uint64_t ticks = end > start ? (end - start) / kCalibrationMicroseconds : 0;
  TicksPerMicrosecond = ticks != 0 ? ticks : 1;
  return TicksPerMicrosecond;
}

uint64_t ZylGetTicksPerMicrosecond(void) { return TicksPerMicrosecond; }
uint64_t ZylGetTicksPerMillisecond(void) { return TicksPerMicrosecond * 1000; }

// ------------------------------------------------------------ memory
uint64_t ZylAlignedOffset(uint64_t blockAddress, uint32_t alignment) {
  if (alignment == 0) return kAllocationHeader;
  // The distance to the next multiple of the alignment, a full step when the block is already
  // aligned. At 0x1008 with alignment 64 the remainder is 8 and the offset 56; at 0x1000 it is 64.
  // Adding whole steps below keeps the result aligned.
  uint64_t offset = alignment - blockAddress % alignment;
  // Room for the stored block address, also for alignments below 8.
  while (offset < kAllocationHeader) offset += alignment;
  return offset;
}

void *_ZylAllocateAlignedMemoryOs(uint32_t size, uint32_t alignment, void **alignedAddress, const char *) {
  // Sized in 64 bits: a size near 4 GB must not wrap to a small block.
  uint64_t total = (uint64_t)size + 2 * (uint64_t)alignment + kAllocationHeader;
  if (total > SIZE_MAX) return nullptr;
  uint8_t *block = (uint8_t *)malloc((size_t)total);
  if (block == nullptr) return nullptr;
  memset(block, 0, (size_t)total);
  uint8_t *result = block + ZylAlignedOffset((uint64_t)(uintptr_t)block, alignment);
  uint64_t blockAddress = (uint64_t)(uintptr_t)block;
  // Copied bytewise because the spot need not be 8-byte aligned, for example with an alignment of
  // 4.
  memcpy(result - kAllocationHeader, &blockAddress, sizeof blockAddress);
  if (alignedAddress != nullptr) *alignedAddress = result;
  _ZylCountResource(&ZylResourceCounts::MemoryBlocks, 1);
  return result;
}

// Takes the pointer that the allocator returned, not an address inside the block: the eight bytes
// before it are read as the address to free. Null is ignored and leaves the resource count alone.
void _ZylFreeAlignedMemoryOs(void *block, const char *, uint32_t) {
  if (block == nullptr) return;
  uint64_t blockAddress;
  memcpy(&blockAddress, (uint8_t *)block - kAllocationHeader, sizeof blockAddress);
  free((void *)(uintptr_t)blockAddress);
  _ZylCountResource(&ZylResourceCounts::MemoryBlocks, -1);
}

void *ZylAllocateMemory(uint32_t size, const char *file, uint32_t) {
  return _ZylAllocateAlignedMemoryOs(size, 0, nullptr, file);
}

void ZylFreeMemory(void *block, const char *file, uint32_t line) { _ZylFreeAlignedMemoryOs(block, file, line); }

// ------------------------------------------------------------ interrupt vectors
ZYL_STATUS ZylIrqToVector(uint8_t line, uint8_t *vector) {
  if (vector == nullptr || line >= kLineCount) return kZylInvalidParameter;
  *vector = (uint8_t)(kZylIrqVectorBase + line);
  return 0;
}

ZylIrqHandler _ZylGetIrqHandlerOs(uint8_t) { return nullptr; }
void _ZylSetIrqHandlerOs(uint8_t, ZylIrqHandler) {}

ZYL_STATUS ZylHookIrqVector(uint8_t vector) {
  if (vector < kFirstVector || vector > kLastVector) return ZylStatusInvalidIrqVector();
  // The current handler has to be read before it is replaced, since ZylUnhookIrqVector puts this
  // saved one back.
  SavedHandlers[vector] = _ZylGetIrqHandlerOs(vector);
  _ZylSetIrqHandlerOs(vector, OwnHandlers[vector]);
  return 0;
}

ZYL_STATUS ZylUnhookIrqVector(uint8_t vector) {
  _ZylSetIrqHandlerOs(vector, SavedHandlers[vector]);
  return 0;
}

ZYL_STATUS ZylEnableIrqVector(uint8_t vector) {
  if (!IsEnableableVector(vector)) return ZylStatusIrqVectorInitFailed();
  // Further users just raise the count; the mask registers and the handler are touched for the
  // first one.
  if (IrqVectors[vector].Users == 0) {
    uint8_t line = (uint8_t)(vector - kZylIrqVectorBase);
    uint8_t master = ZylReadPort8(kMasterMaskPort);
    uint8_t slave = ZylReadPort8(kSlaveMaskPort);
    if (vector >= kFirstSlaveVector) {
      master = (uint8_t)(master & ~(1u << kCascadeLine));
      slave = (uint8_t)(slave & ~(1u << (vector - kFirstSlaveVector)));
    } else {
      master = (uint8_t)(master & ~(1u << line));
    }
    ZylWritePort8(kMasterMaskPort, master);
    ZylWritePort8(kSlaveMaskPort, slave);
    // The slave is acknowledged before the master, the usual order for the cascaded pair.
    ZylWritePort8(kSlaveCommandPort, kEndOfInterrupt);
    ZylWritePort8(kMasterCommandPort, kEndOfInterrupt);
    ZylHookIrqVector(vector);
  }
  ++IrqVectors[vector].Users;
  return 0;
}

ZYL_STATUS ZylDisableIrqVector(uint8_t vector) {
  if (!IsEnableableVector(vector) || IrqVectors[vector].Users == 0) return ZylStatusInvalidIrqVector();
  // While other users remain, the line stays unmasked and hooked, and the count alone drops.
  if (IrqVectors[vector].Users == 1) {
    uint8_t line = (uint8_t)(vector - kZylIrqVectorBase);
    uint8_t master = ZylReadPort8(kMasterMaskPort);
    uint8_t slave = ZylReadPort8(kSlaveMaskPort);
    if (vector >= kFirstSlaveVector) {
      master = (uint8_t)(master | 1u << kCascadeLine);
      slave = (uint8_t)(slave | 1u << (vector - kFirstSlaveVector));
    } else {
      master = (uint8_t)(master | 1u << line);
    }
    ZylWritePort8(kMasterMaskPort, master);
    ZylWritePort8(kSlaveMaskPort, slave);
    ZylUnhookIrqVector(vector);
  }
  --IrqVectors[vector].Users;
  return 0;
}

bool ZylCheckAndClearIrqPending(uint8_t vector) {
  ZylIrqVectorState &state = IrqVectors[vector];
  // Reading consumes the flag: a second call returns false until Pending is 1 again. A vector
  // without users reports nothing.
  if (state.Users == 0 || state.Pending != 1) return false;
  state.Pending = 0;
  return true;
}

ZYL_STATUS _ZylEnableInterruptsOs(ZYL_ADAPTER *) { return ZylStatusNotImplemented(); }
ZYL_STATUS _ZylDisableInterruptsOs(ZYL_ADAPTER *) { return ZylStatusNotImplemented(); }

// ------------------------------------------------------------ timer
uint32_t ZylCompareExchange32(uint32_t *cell, uint32_t expected, uint32_t value) {
  // Returns what the cell holds afterwards, unlike the usual compare-exchange that returns the old
  // value. Callers detect success by comparing the result with the new value.
  if (cell == nullptr) return 0;
  if (*cell == expected) *cell = value;
  return *cell;
}

void ZylInitializeTimers(void) {
  ZylInitializeSpinLock(&TimerLock);
  ZylAcquireSpinLock(&TimerLock);
  memset(&TimerSlot, 0, sizeof TimerSlot);
  ZylReleaseSpinLock(&TimerLock);
}

ZYL_STATUS ZylStartTimer(ZylTimerCallback callback, const uint32_t *periodMs, void *context, uint32_t *id) {
  if (callback == nullptr || periodMs == nullptr || id == nullptr) return kZylInvalidParameter;
  ZYL_STATUS failed = ZylStatusTimerCallbackFailed();
  // The reserved id claims the slot before its fields are filled. A slot that holds a running
  // timer's id is left untouched and the start fails.
  if (ZylCompareExchange32(&TimerSlot.Id, 0, kZylTimerReserved) != kZylTimerReserved) return failed;
  // The free state makes ticks ignore the slot while its fields change. The started state comes
  // last, when callback and context are complete.
  TimerSlot.State = kTimerFree;
  TimerSlot.Callback = callback;
  TimerSlot.Context = context;
  TimerSlot.Period = *periodMs;
  TimerSlot.State = kTimerStarted;
  EFI_BOOT_SERVICES *bs = BootServices();
  if (TimerEvent == nullptr) {
    EFI_EVENT event = nullptr;
    bool armed = bs != nullptr &&
                 !EFI_ERROR(bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ZylTimerNotify, nullptr, &event));
    // 64-bit product: a long period must not wrap to a short one.
    if (armed && EFI_ERROR(bs->SetTimer(event, TimerPeriodic, (uint64_t)*periodMs * kTimerUnitsPerMillisecond))) {
      bs->CloseEvent(event);
      armed = false;
    }
    if (!armed) {
      // A timer that never ticks is a failure, not a started timer.
      memset(&TimerSlot, 0, sizeof TimerSlot);
      return failed;
    }
    TimerEvent = event;
  }
  // The id is the low half of the event pointer on 64-bit systems. Values that would read as free
  // or reserved are replaced by 1, so a started timer has an id that ZylStopTimer can match.
  TimerSlot.Id = (uint32_t)(uintptr_t)TimerEvent;
  if (TimerSlot.Id == 0 || TimerSlot.Id == kZylTimerReserved) TimerSlot.Id = 1;
  *id = TimerSlot.Id;
  return 0;
}

ZYL_STATUS ZylStopTimer(uint32_t id) {
  if (id != TimerSlot.Id) return kZylInvalidParameter;
  EFI_BOOT_SERVICES *bs = BootServices();
  if (TimerEvent != nullptr && bs != nullptr) {
    // The event is cancelled and closed before the slot is cleared, so no later period finds it
    // half torn down.
    bs->SetTimer(TimerEvent, TimerCancel, 0);
    bs->CloseEvent(TimerEvent);
  }
  TimerEvent = nullptr;
  // No tick will come from the closed event, so the notify function is called directly to zero the
  // slot, which also frees its Id for the next start.
  TimerSlot.State = kTimerStopping;
  ZylTimerNotify(nullptr, nullptr);
  return 0;
}

// ------------------------------------------------------------ locks
void ZylInitializeSpinLock(ZYL_LOCK *) {}
void ZylAcquireSpinLock(ZYL_LOCK *) {}
void ZylReleaseSpinLock(ZYL_LOCK *) {}
void ZylFreeSpinLock(ZYL_LOCK *) {}

// ------------------------------------------------------------ callbacks and DMA limits
ZYL_STATUS ZylRunCallback(ZylCallback function, void *context, void *) {
  // A null function counts as success, and the result is 0 whatever the callback did. The last
  // parameter is ignored.
  if (function != nullptr) function(context);
  return 0;
}

uint32_t ZylGetMaxDmaBufferSize(void) { return kZylMaxDmaBufferSize; }
bool ZylCanAccessDmaMemoryDirectly(void) { return true; }
