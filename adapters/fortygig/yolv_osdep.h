// The services the 40-gigabit shared code asks of the module: memory with
// its descriptors, copies, locks, register access and the debug print.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/shared/yolv_type.h"

// Memory kinds the callers pass; the services treat them all alike.
enum yolv_memory_kind : uint32_t {
  kYolvMemReceiveBuffer = 0,
  kYolvMemSendBuffer = 1,
  kYolvMemReceiveRing = 3,
  kYolvMemSendRing = 4,
};
// Copy directions: host to host, towards DMA memory, DMA to DMA, from DMA.
enum yolv_copy_direction : uint32_t {
  kYolvCopyHostToHost = 0,
  kYolvCopyHostToDma = 1,
  kYolvCopyDmaToDma = 2,
  kYolvCopyDmaToHost = 3,
};
enum yolv_set_kind : uint32_t {
  kYolvSetHost = 0,
  kYolvSetDma = 1,
};

yolv_status yolv_alloc_dma_memory(yolv_hw *hw, yolv_dma_block *block, uint32_t kind, uint64_t size, uint32_t alignment);
yolv_status yolv_free_dma_memory(yolv_hw *hw, yolv_dma_block *block);
yolv_status yolv_alloc_virtual_memory(yolv_hw *hw, yolv_host_block *block, uint32_t size);
yolv_status yolv_free_virtual_memory(yolv_hw *hw, void **pointer);
void yolv_copy_memory(void *destination, const void *source, uint32_t length, uint32_t direction);
void yolv_set_memory(void *destination, uint8_t value, uint32_t length, uint32_t kind);
void yolv_init_lock(ZYL_LOCK *lock);
void yolv_acquire_lock(ZYL_LOCK *lock);
void yolv_release_lock(ZYL_LOCK *lock);
void yolv_destroy_lock(ZYL_LOCK *lock);
void yolv_debug(yolv_hw *hw, uint32_t mask, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Register access through the adapter layer, as the shared code reaches it.
uint32_t yolv_rd32(yolv_hw *hw, uint32_t offset);
void yolv_wr32(yolv_hw *hw, uint32_t offset, uint32_t value);
void yolv_msec_delay(uint32_t milliseconds);
void yolv_usec_delay(uint32_t microseconds);

// The layer's offload flags the module honours.
constexpr uint32_t kYolvOffloadIp = 0x1, kYolvOffloadTcp = 0x4, kYolvOffloadUdp = 0x8;
constexpr uint32_t kYolvOffloadSegmentation = 0x2000, kYolvOffloadTimeSync = 0x10000, kYolvOffloadSctp = 0x200000;
constexpr uint32_t kYolvOffloadChecksums = kYolvOffloadIp | kYolvOffloadTcp | kYolvOffloadUdp | kYolvOffloadSctp;

// Debug masks of the family.
constexpr uint32_t kYolvDebugErrors = kZylDebugErrors | kZylDebugSetup;
constexpr uint32_t kYolvDebugTraffic = kZylDebugPacket;
constexpr uint32_t kYolvDebugShared = kZylDebugShared;
constexpr uint32_t kYolvDebugInit = kZylDebugInit;
constexpr uint32_t kYolvDebugRelease = kZylDebugRelease;
constexpr uint32_t kYolvDebugEntry = kZylDebugEntry;
constexpr uint32_t kYolvDebugEeprom = kZylDebugEeprom;
constexpr uint32_t kYolvDebugEepromEntry = kZylDebugEeprom | kZylDebugEntry;
constexpr uint32_t kYolvDebugFlash = kZylDebugFlash;
constexpr uint32_t kYolvDebugFlashInit = kZylDebugFlash | kZylDebugInit;
constexpr uint32_t kYolvDebugFlashEeprom = kZylDebugFlash | kZylDebugEeprom;
constexpr uint32_t kYolvDebugEngine = kZylDebugRdma;  // the protocol engine
constexpr uint32_t kYolvDebugEngineStep = kZylDebugRdma | kZylDebugInit;
constexpr uint32_t kYolvDebugAdminDump = kZylDebugHmc | kZylDebugRdma;
