// Commands whose code has not landed yet answer with their failure status
// through the normal closing path. Each entry here goes away when the real
// one lands.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tool/commands.h"
#include "tool/console.h"
#include "tool/main.h"
#include "tool/profile.h"
#include "tool/state.h"

namespace {
constexpr int32_t kNotBuilt = 2;
}

// Platform access layer

// Variables and fuses
int32_t RetrieveVariables(void) { return kNotBuilt; }
void DisplaySupportedVariables(int32_t) {}
int32_t CommitVariables(void) { return kNotBuilt; }
int32_t GenerateFovFile(const char *) { return kNotBuilt; }
int32_t UpdateVariables(void) { return kNotBuilt; }
int32_t DisplaySupportedFpfs(uint8_t, uint8_t) { return kNotBuilt; }

// Flash
int32_t CloseManufacturing(void) { return kNotBuilt; }

// Configurable-variable tables (names the variable input file may hold)
bool IsCvarTableName(const char *) { return false; }
bool IsCvarBitDisplayName(const char *) { return false; }

// Adapter binding to the firmware: what the adapter core relies on, weak so
// that the platform layer's binding takes over as soon as it is linked in.
#include "src/devicegen_i.h"

__attribute__((weak)) ZYL_STATUS _ZylInitializeAdapterOs(const ZylDeviceLocation *, ZYL_DEVICE *,
                                                         ZYL_ADAPTER *adapter, uint32_t flags) {
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();
  void *record = ZylAllocateMemory(128, __FILE__, __LINE__);
  if (record == nullptr) return ZylStatusAdapterHandleInvalid();
  if ((flags & kZylInitStopNetworkDriver) != 0) _ZylStopUefiNetworkDrivers(adapter);
  adapter->OsRecord = static_cast<ZylOsAdapterRecord *>(record);
  return 0;
}
__attribute__((weak)) ZYL_STATUS _ZylReleaseAdapterOs(ZYL_ADAPTER *adapter) {
  if (adapter == nullptr) return ZylStatusAdapterHandleInvalid();
  ZylFreeMemory(adapter->OsRecord, __FILE__, __LINE__);
  adapter->OsRecord = nullptr;
  if ((adapter->InitFlags & kZylInitStopNetworkDriver) != 0) _ZylStartUefiNetworkDrivers(adapter);
  return 0;
}
__attribute__((weak)) bool _ZylMarkAdapterInUseOs(ZYL_ADAPTER *, const ZylDeviceLocation *, uint8_t) { return false; }
__attribute__((weak)) bool _ZylIsDriverUnavailableOs(void) { return false; }
__attribute__((weak)) bool _ZylHasInterruptOccurredOs(ZYL_ADAPTER *) { return false; }
// DMA buffers of an adapter through its PCI I/O protocol, until the platform
// layer's own allocator is linked in.
namespace {
struct PendingDma {
  uint64_t address;
  uint64_t base;
  uint64_t pages;
  EFI_PCI_IO_PROTOCOL *io;
};
PendingDma gPendingDma[64];
}  // namespace

__attribute__((weak)) uint64_t _ZylAllocateDmaMemoryOs(ZYL_ADAPTER *adapter, uint32_t size, uint32_t alignment,
                                                       uint64_t *address) {
  if (adapter == nullptr || !ZylIsPciIoLocation(&adapter->Location)) return 0xFFFFFFFFu;
  PendingDma *cell = nullptr;
  for (PendingDma &c : gPendingDma)
    if (c.address == 0 && cell == nullptr) cell = &c;
  if (cell == nullptr) return 0xFFFFFFFFu;
  EFI_PCI_IO_PROTOCOL *io = adapter->Location.PciIo;
  uint64_t extra = alignment > 4096 ? alignment : 0;
  uint64_t pages = ((uint64_t)size + extra + 4095) / 4096;
  VOID *host = nullptr;
  if (io->AllocateBuffer(io, AllocateAnyPages, EfiBootServicesData, pages, &host, 0) != EFI_SUCCESS) return 0;
  uint64_t base = (uint64_t)(uintptr_t)host;
  uint64_t aligned = alignment > 1 ? (base + alignment - 1) / alignment * alignment : base;
  *cell = PendingDma{aligned, base, pages, io};
  memset(host, 0, (size_t)(pages * 4096));
  if (address != nullptr) *address = aligned;
  return aligned;
}
__attribute__((weak)) void _ZylFreeDmaMemoryOs(ZYL_ADAPTER *, uint64_t alignedAddress) {
  for (PendingDma &c : gPendingDma) {
    if (c.address != alignedAddress || alignedAddress == 0) continue;
    c.io->FreeBuffer(c.io, c.pages, (VOID *)(uintptr_t)c.base);
    c = PendingDma{};
    return;
  }
}
