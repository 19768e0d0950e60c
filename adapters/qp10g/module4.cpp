// Module 4 of the registry: the queue-pair 10-gigabit family's entry points.
#include "adapters/qp10g/module4.h"

#include "src/module_entry.h"

// One row per supported device, named by family and device: the medium is
// the PHY's, not the device's. The last row also names any device no row
// holds.
const ZylAdapterNameEntry ZylSorvNameTable[] = {
    {0x1678, 0x0100, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit queue-pair adapter, device 0100", ""},
    {0x1678, 0x0110, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit queue-pair adapter, device 0110", ""},
};

// Registry number 4; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Sorv, kSorvModuleNumber, 0x5A34104Eu, _ZylSorvIsDeviceSupported, _ZylSorvInitializeAdapter,
                        kZylNoVirtualFunctions);
