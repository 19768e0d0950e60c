// Module 6 of the registry: the switch interface family's entry points.
#include "adapters/switch/module6.h"

#include "src/module_entry.h"

// One row per supported device, named by family and function kind.
const ZylAdapterNameEntry ZylTesskNameTable[] = {
    {0x8086, 0x15A4, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "switch-interface adapter, physical function", ""},
    {0x8086, 0x15A5, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "switch-interface adapter, virtual function", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};

// This family is present for recognition only: its signature does not match
// the registry's, so no adapter of it is opened.
ZYL_MODULE_ENTRY_POINTS(Tessk, kTesskModuleNumber, 0x00361260u, _ZylTesskIsDeviceSupported, _ZylTesskInitializeAdapter,
                        kZylNoVirtualFunctions);
