// Module 5 of the registry: the 40-gigabit family's entry points.
#include "adapters/fortygig/module5.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylYolvNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};

// Registry number 5; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Yolv, 5, 0x5A35115Fu, _ZylYolvIsDeviceSupported, _ZylYolvInitializeAdapter,
                        kZylNoVirtualFunctions);
