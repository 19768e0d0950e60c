// The table of DMA buffers allocated through an adapter's PCI I/O protocol.
#include <string.h>

#include "src/efi/zylaccess.h"
#include "src/efi/zylos.h"

namespace {

struct ZylDmaAllocation {
  uint32_t Used;
  uint32_t Pages;
  uint64_t AllocatedAddress;
  uint64_t AlignedAddress;
};
ZylDmaAllocation DmaTable[kZylDmaCells];

}  // namespace

void ZylClearDmaTable(void) { memset(DmaTable, 0, sizeof DmaTable); }
