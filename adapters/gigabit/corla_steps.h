// Per-controller steps of the gigabit lifecycle.
#pragma once

#include "adapters/gigabit/corla_init.h"

// Before the server generations the PCI function number is the LAN function.
ZYL_STATUS _ZylCorlaGetBusInfo(ZYL_ADAPTER *adapter);
void _ZylCorlaMapSecondaryBar(ZYL_ADAPTER *adapter, ZYL_DEVICE *device);
void CorlaUnmapSecondaryWindow(ZYL_ADAPTER *adapter);
// MAC id 40 keeps its extended control for the loopback code to restore.
ZYL_STATUS CorlaSaveIvtorCtrlExt(ZYL_ADAPTER *adapter);
void CorlaFreeIvtorCtrlExt(ZYL_ADAPTER *adapter);
void _ZylCorlaConfigureIvtorPhy(ZYL_ADAPTER *adapter);
// Finds the PHY of the controllers that may not have answered at power-up.
void CorlaDetectPhyBeforeReset(ZYL_ADAPTER *adapter);
// A reset without a PHY: the media control of MAC id 20's fibre.
void CorlaResetPhyOrMedia(ZYL_ADAPTER *adapter);
// The work-arounds a reset applies once the adapter runs again.
void CorlaAfterResetStart(ZYL_ADAPTER *adapter);
