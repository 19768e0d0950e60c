// Module 2 of the registry: the first 10-gigabit family's entry points.
#include "adapters/firstxg/module2.h"

#include "adapters/firstxg/fesko_i.h"
#include "src/module_entry.h"

// One row per supported device, named by family, generation and medium.
const ZylAdapterNameEntry ZylFeskoNameTable[] = {
    {0x8086, 0x1048, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fiber", ""},
    {0x8086, 0x109E, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fiber", ""},
    {0x8086, 0x1A48, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, pluggable optics", ""},
    {0x8086, 0x1B48, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fiber", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};

// Registry number 2; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Fesko, kFeskoModuleNumber, 0x5A320E2Cu, _ZylFeskoIsDeviceSupported, _ZylFeskoInitializeAdapter,
                        kZylNoVirtualFunctions);
