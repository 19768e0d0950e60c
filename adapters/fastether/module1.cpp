// Module 1 of the registry: the 10/100 family's entry points.
#include "adapters/fastether/module1.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylDembyNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylDembyNameTableRows = sizeof(ZylDembyNameTable) / sizeof(ZylDembyNameTable[0]);

// What is this module's own; its signature is the one the registry expects.
static constexpr ZylModuleFamily kFamily = {
    .Number = 1,
    .Signature = 0x5A310D1Bu,
    .IsDeviceSupported = _ZylDembyIsDeviceSupported,
    .InitializeAdapter = ZylDembyInitializeAdapter,
    .Names = ZylDembyNameTable,
    .NameRows = ZylDembyNameTableRows,
};

ZYL_MODULE_ENTRY_POINTS(Demby, kFamily);
