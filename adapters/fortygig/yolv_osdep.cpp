// The 40-gigabit shared code's services over the adapter layer: memory,
// copies, the (empty) locks, register access and the debug print.
#include "adapters/fortygig/yolv_osdep.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "src/zyl.h"

// Adapts the shared code's service calls to the Zyl layer. The memory calls check their arguments,
// forward to the layer and turn a null result into a yolv_status, while the register accessors go
// straight through hw->adapter, which must therefore be set before the first register access. The
// source name and line number go with each allocation and free.
static const char kSource[] = "..\\adapters\\module5\\yolv_osdep";

yolv_status yolv_alloc_dma_memory(yolv_hw *hw, yolv_dma_block *block, uint32_t, uint64_t size, uint32_t alignment) {
  if (hw == nullptr || hw->adapter == nullptr || block == nullptr || size == 0) return kYolvErrParam;
  // The layer hands out at most 32-bit sizes.
  if (size > 0xFFFFFFFFull) {
    block->va = nullptr;
    return kYolvErrNoMemory;
  }
  uint64_t physical = 0;
  // The cast loses nothing, because sizes above 32 bits were refused above; 0x100000000 would
  // otherwise become 0.
  block->va = ZylAllocateDeviceDmaMemory(hw->adapter, (uint32_t)size, alignment, &physical, kSource, __LINE__);
  if (block->va == nullptr) return kYolvErrNoMemory;
  block->pa = physical;
  block->size = size;
  return kYolvSuccess;
}

yolv_status yolv_free_dma_memory(yolv_hw *hw, yolv_dma_block *block) {
  if (hw == nullptr || hw->adapter == nullptr || block == nullptr) return kYolvErrParam;
  ZylFreeDeviceDmaMemory(hw->adapter, block->va, kSource, __LINE__);
  // Only va is cleared; pa and size keep their old values, so va alone tells whether the block
  // holds memory.
  block->va = nullptr;
  return kYolvSuccess;
}

yolv_status yolv_alloc_virtual_memory(yolv_hw *hw, yolv_host_block *block, uint32_t size) {
  if (hw == nullptr || hw->adapter == nullptr || block == nullptr || size == 0) return kYolvErrParam;
  block->ptr = ZylAllocateMemory(size, kSource, __LINE__);
  if (block->ptr == nullptr) return kYolvErrNoMemory;
  block->size = size;
  return kYolvSuccess;
}

yolv_status yolv_free_virtual_memory(yolv_hw *hw, void **pointer) {
  if (hw == nullptr || hw->adapter == nullptr || pointer == nullptr) return kYolvErrParam;
  // The caller passes the address of its pointer, so its own copy becomes null and cannot be used
  // after the free.
  ZylFreeMemory(*pointer, kSource, __LINE__);
  *pointer = nullptr;
  return kYolvSuccess;
}

void yolv_copy_memory(void *destination, const void *source, uint32_t length, uint32_t direction) {
  if (destination == nullptr || source == nullptr || direction > kYolvCopyDmaToHost) return;
  // The two ranges must not overlap, as memcpy requires.
  memcpy(destination, source, length);
}

void yolv_set_memory(void *destination, uint8_t value, uint32_t length, uint32_t kind) {
  if (destination == nullptr || kind > kYolvSetDma) return;
  memset(destination, value, length);
}

// One thread runs everything: the locks only mark the critical sections.
void yolv_init_lock(ZYL_LOCK *) {}
void yolv_acquire_lock(ZYL_LOCK *) {}
void yolv_release_lock(ZYL_LOCK *) {}
void yolv_destroy_lock(ZYL_LOCK *) {}

void yolv_debug(yolv_hw *, uint32_t, const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut, and the result is always terminated.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text is passed as an argument to "%s", so a percent sign in it is not taken as a
  // format again. The caller's mask is ignored.
  ZylMaskedDebugPrint(kYolvDebugShared, "%s", text);
}

uint32_t yolv_rd32(yolv_hw *hw, uint32_t offset) { return ZylGetMacRegister32(hw->adapter, offset); }

void yolv_wr32(yolv_hw *hw, uint32_t offset, uint32_t value) { ZylWriteMacRegister32(hw->adapter, offset, value); }

void yolv_msec_delay(uint32_t milliseconds) { ZylDelayMilliseconds(milliseconds); }

void yolv_usec_delay(uint32_t microseconds) { ZylDelayMicroseconds(microseconds); }
