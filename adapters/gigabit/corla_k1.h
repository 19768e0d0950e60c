// The chipset LANs' K1 power state around link changes, and the MAC id 50
// interconnect lock-loss flag around the link-state read.
#pragma once

#include "adapters/gigabit/corla_init.h"

// Turns K1 off after printing `message` at `mask`.
void CorlaK1Off(ZYL_ADAPTER *adapter, uint32_t mask, const char *message);
// MAC id 53 after a link check: the svt PHY's K1 setting, then K1 off.
void CorlaLinkCheckK1(ZYL_ADAPTER *adapter);
// MAC id 50: the lock-loss flag as it was before the speed query, set for
// a loopback mode in force; After puts the earlier value back.
bool CorlaLockLossBefore(ZYL_ADAPTER *adapter, uint32_t loopbackMode);
void CorlaLockLossAfter(ZYL_ADAPTER *adapter, bool before);
