// Installation of the access sets, for the layer's start and the adapter
// binding only.
#pragma once

#include <stdint.h>

void ZylInstallRootBridgeAccessSet(void);
void ZylInstallDeviceIoAccessSet(void);
void ZylInstallPciIoAdapterAccessSet(void);
void ZylInstallDeviceIoAdapterAccessSet(void);
// Clears every cell of the DMA table.
void ZylClearDmaTable(void);
// Starts the debug print's clock again at the next timed line.
void ZylResetDebugTimeBase(void);
// Offset from a pool block to the aligned block inside it, leaving room for
// the block's address in front.
uint64_t ZylAlignedOffset(uint64_t blockAddress, uint32_t alignment);
