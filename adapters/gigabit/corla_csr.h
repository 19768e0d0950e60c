// The gigabit module's register access through the PCI configuration
// window.
#pragma once

#include "src/zyl.h"

bool _ZylCorlaHasCsrConfigWindow(uint64_t macId);
ZYL_STATUS _ZylCorlaConfigureCsrConfigAccess(ZYL_ADAPTER *adapter);
bool _ZylCorlaCheckCsrConfigSpaceAccess(ZYL_ADAPTER *adapter);
