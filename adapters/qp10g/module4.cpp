// Module 4 of the registry: the queue-pair 10-gigabit family's entry points.
#include "adapters/qp10g/module4.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylSorvNameTable[] = {
    {0x1678, 0x0100, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Queue-Pair Adapter", ""},
    {0x1678, 0x0110, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Queue-Pair Adapter", ""},
};

// Registry number 4; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Sorv, kSorvModuleNumber, 0x5A34104Eu, _ZylSorvIsDeviceSupported, _ZylSorvInitializeAdapter,
                        kZylNoVirtualFunctions);
