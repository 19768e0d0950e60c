// Installation of the access sets, for the layer's start and the adapter
// binding only.
#pragma once

void ZylInstallRootBridgeAccessSet(void);
void ZylInstallDeviceIoAccessSet(void);
void ZylInstallPciIoAdapterAccessSet(void);
void ZylInstallDeviceIoAdapterAccessSet(void);
// Clears every cell of the DMA table.
void ZylClearDmaTable(void);
