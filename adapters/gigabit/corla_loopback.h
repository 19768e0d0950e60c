// The gigabit module's loopback modes, entered and left through the link
// reset with the link record's loopback mode.
#pragma once

#include "src/zyl.h"

enum ZylCorlaLoopback : uint32_t {
  kZylCorlaLoopbackNone = 0,
  kZylCorlaLoopbackMac = 1,
  kZylCorlaLoopbackPhy = 2,
  kZylCorlaLoopbackSerdes = 3,
  kZylCorlaLoopbackExternal = 4,
  kZylCorlaLoopbackMphy = 6,
};

bool _ZylCorlaApplyLoopbackMode(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
bool _ZylCorlaSetMacLoopback(ZYL_ADAPTER *adapter);
bool _ZylCorlaSetPhyLoopback(ZYL_ADAPTER *adapter, uint32_t speed);
bool _ZylCorlaSetSerdesLoopback(ZYL_ADAPTER *adapter);
bool _ZylCorlaSetExternalLoopback(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
