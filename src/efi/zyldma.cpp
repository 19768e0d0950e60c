// The table of DMA buffers allocated through an adapter's PCI I/O protocol.
#include <string.h>

#include "src/efi/efidevice_i.h"
#include "src/efi/zylaccess.h"
#include "src/efi/zylos.h"

namespace {

constexpr uint64_t kPageSize = 4096;
constexpr uint64_t kBelow4Gb = 0xFFFFFFFF;
constexpr uint64_t kNoCell = 0xFFFFFFFF;

struct ZylDmaAllocation {
  uint32_t Used;
  uint32_t Pages;
  uint64_t AllocatedAddress;
  uint64_t AlignedAddress;
};
ZylDmaAllocation DmaTable[kZylDmaCells];
// One past the highest cell used since the last clear: the scans and the
// clear stay within it, so a run that never maps DMA never touches the
// table's pages.
uint32_t DmaCellsTouched;

}  // namespace

void ZylClearDmaTable(void) {
  memset(DmaTable, 0, DmaCellsTouched * sizeof DmaTable[0]);
  DmaCellsTouched = 0;
}

uint64_t _ZylAllocateDmaMemoryOs(ZYL_ADAPTER *adapter, uint32_t size, uint32_t alignment, uint64_t *address) {
  if (adapter == nullptr) return kNoCell;
  ZylDmaAllocation *cell = nullptr;
  for (uint32_t i = 0; i < DmaCellsTouched && cell == nullptr; ++i)
    if (DmaTable[i].Used == 0) cell = &DmaTable[i];
  if (cell == nullptr && DmaCellsTouched < kZylDmaCells) cell = &DmaTable[DmaCellsTouched];
  if (cell == nullptr) return kNoCell;
  // Without a PCI I/O binding (older firmware) there is nothing to ask.
  ZylOsAdapterRecord *record = ZylGetOsAdapterRecord(adapter);
  EFI_PCI_IO_PROTOCOL *io = record != nullptr ? record->PciIo : nullptr;
  if (io == nullptr) return 0;
  // In 64 bits: a size near 4 GB must not wrap to a few pages.
  uint64_t pages = ((uint64_t)size + alignment + kPageSize - 1) / kPageSize;
  void *host = (void *)(uintptr_t)kBelow4Gb;
  if (EFI_ERROR(io->AllocateBuffer(io, AllocateMaxAddress, EfiRuntimeServicesData, (UINTN)pages, &host, 0)) ||
      host == nullptr)
    return 0;
  uint64_t allocated = (uint64_t)(uintptr_t)host;
  uint64_t aligned = allocated;
  if (alignment != 0 && allocated % alignment != 0) aligned = allocated + (alignment - allocated % alignment);
  cell->Used = 1;
  if (cell == &DmaTable[DmaCellsTouched]) ++DmaCellsTouched;
  cell->Pages = (uint32_t)pages;
  cell->AllocatedAddress = allocated;
  cell->AlignedAddress = aligned;
  _ZylCountResource(&ZylResourceCounts::DmaBuffers, 1);
  if (address != nullptr) *address = aligned;
  return aligned;
}

void _ZylFreeDmaMemoryOs(ZYL_ADAPTER *adapter, uint64_t alignedAddress) {
  if (alignedAddress == 0) return;
  for (uint32_t i = 0; i < DmaCellsTouched; ++i) {
    ZylDmaAllocation &c = DmaTable[i];
    if (c.Used != 1 || c.AlignedAddress != alignedAddress) continue;
    ZylOsAdapterRecord *record = ZylGetOsAdapterRecord(adapter);
    EFI_PCI_IO_PROTOCOL *io = record != nullptr ? record->PciIo : nullptr;
    if (io != nullptr && c.AllocatedAddress != 0) io->FreeBuffer(io, c.Pages, (void *)(uintptr_t)c.AllocatedAddress);
    memset(&c, 0, sizeof c);
    _ZylCountResource(&ZylResourceCounts::DmaBuffers, -1);
    return;
  }
}
