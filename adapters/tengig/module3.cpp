// Module 3 of the registry: the 10-gigabit family's entry points.
#include "adapters/tengig/module3.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylZorbNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylZorbNameTableRows = sizeof(ZylZorbNameTable) / sizeof(ZylZorbNameTable[0]);

// What is this module's own; its signature is the one the registry expects.
static constexpr ZylModuleFamily kFamily = {
    .Number = 3,
    .Signature = 0x5A330F3Du,
    .IsDeviceSupported = _ZylZorbIsDeviceSupported,
    .InitializeAdapter = _ZylZorbInitializeAdapter,
    .IsVirtualDevice = _ZylZorbVirtIsVirtualDevice,
    .InitializeVirtualAdapter = _ZylZorbVirtInitializeAdapter,
    .GetVirtualDeviceInfo = _ZylZorbVirtGetDeviceInformation,
    .Names = ZylZorbNameTable,
    .NameRows = ZylZorbNameTableRows,
};

ZYL_MODULE_ENTRY_POINTS(Zorb, kFamily);
