// Link of the 40-gigabit module through its firmware.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/yolv_i.h"

// Declares link reset, state and settings reads, event draining and MAC loopback; true from the
// loopback call means failure, while true from the event check means the link changed.
uint32_t yolv_get_media_type_from_phy(yolv_hw *hw);
uint32_t _ZylYolvGetMediaType(ZYL_ADAPTER *adapter);
bool _ZylYolvCheckLinkStatusChange(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvGetLinkState(ZYL_ADAPTER *adapter, void *out);
ZYL_STATUS _ZylYolvGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *out);
bool _ZylYolvSetMacLoopback(ZYL_ADAPTER *adapter, const ZylLinkSettings *settings);
ZYL_STATUS _ZylYolvResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state);
