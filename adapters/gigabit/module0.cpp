// Module 0 of the registry: the gigabit family's entry points.
#include "adapters/gigabit/module0.h"

#include "adapters/gigabit/corla.h"
#include "src/module_entry.h"

const ZylAdapterNameEntry ZylCorlaNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylCorlaNameTableRows = sizeof(ZylCorlaNameTable) / sizeof(ZylCorlaNameTable[0]);

static bool IsGigabitHeader(const uint8_t *config) { return _ZylCorlaIsDeviceSupported(config, nullptr); }

// What is this module's own; its signature is the one the registry expects.
static constexpr ZylModuleFamily kFamily = {
    .Number = 0,
    .Signature = 0x5A300C0Au,
    .IsDeviceSupported = IsGigabitHeader,
    .InitializeAdapter = ZylCorlaInitializeAdapter,
    .IsVirtualDevice = _ZylCorlaVirtIsVirtualDevice,
    .InitializeVirtualAdapter = _ZylCorlaVirtInitializeAdapter,
    .GetVirtualDeviceInfo = _ZylCorlaVirtGetDeviceInformation,
    .Names = ZylCorlaNameTable,
    .NameRows = ZylCorlaNameTableRows,
};

ZYL_MODULE_ENTRY_POINTS(Corla, kFamily);
