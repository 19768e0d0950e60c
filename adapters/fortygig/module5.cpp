// Module 5 of the registry: the 40-gigabit family's entry points.
#include "adapters/fortygig/module5.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylYolvNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylYolvNameTableRows = sizeof(ZylYolvNameTable) / sizeof(ZylYolvNameTable[0]);

// What is this module's own; its signature is the one the registry expects.
static constexpr ZylModuleFamily kFamily = {
    .Number = 5,
    .Signature = 0x5A35115Fu,
    .IsDeviceSupported = _ZylYolvIsDeviceSupported,
    .InitializeAdapter = _ZylYolvInitializeAdapter,
    .Names = ZylYolvNameTable,
    .NameRows = ZylYolvNameTableRows,
};

ZYL_MODULE_ENTRY_POINTS(Yolv, kFamily);
