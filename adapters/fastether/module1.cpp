// Module 1 of the registry: the 10/100 family's entry points.
#include "adapters/fastether/module1.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylDembyNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};

// Registry number 1; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Demby, 1, 0x5A310D1Bu, _ZylDembyIsDeviceSupported, ZylDembyInitializeAdapter,
                        kZylNoVirtualFunctions);
