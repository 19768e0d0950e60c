// Module 6 of the registry: the switch interface family's entry points.
#include "adapters/switch/module6.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylTesskNameTable[] = {
    {0x8086, 0x15A4, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "Switch Host Interface", ""},
    {0x8086, 0x15A5, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "Switch Host Interface Virtual Function", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};
const uint32_t ZylTesskNameTableRows = sizeof(ZylTesskNameTable) / sizeof(ZylTesskNameTable[0]);

// This family is present for recognition only: its signature does not match
// the registry's, so no adapter of it is opened.
static constexpr ZylModuleFamily kFamily = {
    .Number = 6,
    .Signature = 0x00361260u,
    .IsDeviceSupported = _ZylTesskIsDeviceSupported,
    .InitializeAdapter = _ZylTesskInitializeAdapter,
    .Names = ZylTesskNameTable,
    .NameRows = ZylTesskNameTableRows,
};

ZYL_MODULE_ENTRY_POINTS(Tessk, kFamily);
