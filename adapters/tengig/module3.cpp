// Module 3 of the registry: the 10-gigabit family's entry points.
#include "adapters/tengig/module3.h"

#include "src/module_entry.h"

const ZylAdapterNameEntry ZylZorbNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};

static constexpr ZylModuleVirtualFunctions kVirtualFunctions = {
    _ZylZorbVirtIsVirtualDevice, _ZylZorbVirtInitializeAdapter, _ZylZorbVirtGetDeviceInformation};

// Registry number 3; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Zorb, 3, 0x5A330F3Du, _ZylZorbIsDeviceSupported, _ZylZorbInitializeAdapter, kVirtualFunctions);
