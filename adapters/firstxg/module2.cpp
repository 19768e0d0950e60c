// Module 2 of the registry: the first 10-gigabit family's entry points.
#include "adapters/firstxg/module2.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylFeskoNameTable[] = {
    {0x8086, 0x1048, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Server Adapter", ""},
    {0x8086, 0x109E, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Server Adapter", ""},
    {0x8086, 0x1A48, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Server Adapter", ""},
    {0x8086, 0x1B48, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10 Gigabit Server Adapter", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylFeskoNameTableRows = sizeof(ZylFeskoNameTable) / sizeof(ZylFeskoNameTable[0]);

// What is this module's own; its signature is the one the registry expects.
static constexpr ZylModuleFamily kFamily = {
    .Number = 2,
    .Signature = 0x5A320E2Cu,
    .IsDeviceSupported = _ZylFeskoIsDeviceSupported,
    .InitializeAdapter = _ZylFeskoInitializeAdapter,
    .Names = ZylFeskoNameTable,
    .NameRows = ZylFeskoNameTableRows,
};

ZYL_MODULE_ENTRY_POINTS(Fesko, kFamily);
