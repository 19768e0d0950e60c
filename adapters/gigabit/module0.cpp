// Module 0 of the registry: the gigabit family's entry points.
#include "adapters/gigabit/module0.h"

#include "adapters/gigabit/corla.h"
#include "src/module_entry.h"

const ZylAdapterNameEntry ZylCorlaNameTable[] = {
    ZYL_UNKNOWN_DEVICE_ROW,
};

static bool IsGigabitHeader(const uint8_t *config) { return _ZylCorlaIsDeviceSupported(config, nullptr); }

static constexpr ZylModuleVirtualFunctions kVirtualFunctions = {
    _ZylCorlaVirtIsVirtualDevice, _ZylCorlaVirtInitializeAdapter, _ZylCorlaVirtGetDeviceInformation};

// Registry number 0; the signature is the one the registry expects of it.
ZYL_MODULE_ENTRY_POINTS(Corla, 0, 0x5A300C0Au, IsGigabitHeader, ZylCorlaInitializeAdapter, kVirtualFunctions);
