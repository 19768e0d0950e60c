// Module 5 of the registry: the 40-gigabit family's entry points.
#include "adapters/fortygig/module5.h"

#include "src/module_entry.h"

// One row for each device id the family's code classifies, named by what
// the family's code knows of it: a physical or a virtual function, the one
// without a firmware link, and the prototypes.
const ZylAdapterNameEntry ZylYolvNameTable[] = {
    {0x8086, 0x154B, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter, no firmware link", ""},
    {0x8086, 0x1572, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x1573, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x1574, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x157F, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x1580, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x1581, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x1582, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x1583, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x1584, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0x1585, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter", ""},
    {0x8086, 0xFAFA, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit adapter, prototype", ""},
    {0x8086, 0x154C, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit virtual function", ""},
    {0x8086, 0x1571, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit virtual function", ""},
    {0x8086, 0xFAFB, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "40-gigabit virtual function, prototype", ""},
    ZYL_UNKNOWN_DEVICE_ROW,
};

// Registry number 5; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Yolv, 5, 0x5A35115Fu, _ZylYolvIsDeviceSupported, _ZylYolvInitializeAdapter,
                        kZylNoVirtualFunctions);
