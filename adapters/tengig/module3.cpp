// Module 3 of the registry: the 10-gigabit family's entry points.
#include "adapters/tengig/module3.h"

#include "src/module_entry.h"

// One row per device id the family supports, named by generation and by the
// medium the module reports for it.
const ZylAdapterNameEntry ZylZorbNameTable[] = {
    {0x8086, 0x10B6, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, backplane", ""},
    {0x8086, 0x10C6, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fibre", ""},
    {0x8086, 0x10C7, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fibre", ""},
    {0x8086, 0x10C8, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, copper", ""},
    {0x8086, 0x10DB, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fibre", ""},
    {0x8086, 0x10DD, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fibre", ""},
    {0x8086, 0x10E1, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fibre", ""},
    {0x8086, 0x10EC, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fibre", ""},
    {0x8086, 0x10F1, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fibre", ""},
    {0x8086, 0x10F4, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, fibre", ""},
    {0x8086, 0x1508, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, backplane", ""},
    {0x8086, 0x150B, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, first generation, copper", ""},
    {0x8086, 0x10D8, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, backplane", ""},
    {0x8086, 0x10F7, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, backplane", ""},
    {0x8086, 0x10F8, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, backplane", ""},
    {0x8086, 0x10F9, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre", ""},
    {0x8086, 0x10FA, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, copper", ""},
    {0x8086, 0x10FB, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre", ""},
    {0x8086, 0x10FC, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, backplane", ""},
    {0x8086, 0x1507, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre", ""},
    {0x8086, 0x1514, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, backplane", ""},
    {0x8086, 0x1517, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, backplane", ""},
    {0x8086, 0x151C, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, copper", ""},
    {0x8086, 0x1529, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre", ""},
    {0x8086, 0x152A, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, backplane", ""},
    {0x8086, 0x154A, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre", ""},
    {0x8086, 0x154D, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre", ""},
    {0x8086, 0x154F, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre", ""},
    {0x8086, 0x1557, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre", ""},
    {0x8086, 0x1558, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, QSFP", ""},
    {0x8086, 0x155D, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fixed-speed fibre", ""},
    {0x8086, 0xF0C4, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, fibre, no PHY", ""},
    {0x8086, 0x10ED, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, virtual function", ""},
    {0x8086, 0x152E, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, second generation, virtual function", ""},
    {0x8086, 0x1512, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, third generation, copper", ""},
    {0x8086, 0x1528, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, third generation, copper", ""},
    {0x8086, 0x155C, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, third generation, copper", ""},
    {0x8086, 0x1560, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, third generation, copper", ""},
    {0x8086, 0xF0C2, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, third generation, copper, no PHY", ""},
    {0x8086, 0x1515, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, third generation, virtual function", ""},
    {0x8086, 0x1530, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, third generation, virtual function", ""},
    {0x8086, 0x1562, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, fourth generation, copper", ""},
    {0x8086, 0x1563, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, fourth generation, copper", ""},
    {0x8086, 0xF0C6, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, fourth generation, copper, no PHY", ""},
    {0x8086, 0xF0C7, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, fourth generation, copper, no PHY", ""},
    {0x8086, 0x1564, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, fourth generation, virtual function", ""},
    {0x8086, 0x1565, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "10-gigabit adapter, fourth generation, virtual function", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};

// Gives this family handlers for its virtual functions, where module 6 passes
// kZylNoVirtualFunctions in the same place. The initialiser is positional, so the three handlers
// must stay in the member order of ZylModuleVirtualFunctions: the test for a virtual device, then
// its initialisation, then its information query. Being constexpr, the table is ready before any
// run-time initialiser, and it has to be defined above the macro line that names it.
static constexpr ZylModuleVirtualFunctions kVirtualFunctions = {
    _ZylZorbVirtIsVirtualDevice, _ZylZorbVirtInitializeAdapter, _ZylZorbVirtGetDeviceInformation};

// Registry number 3; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Zorb, 3, 0x5A330F3Du, _ZylZorbIsDeviceSupported, _ZylZorbInitializeAdapter, kVirtualFunctions);
