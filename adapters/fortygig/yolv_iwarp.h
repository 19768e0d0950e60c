// The module's glue to the RDMA engine: bring-up and teardown of an
// adapter's protocol engine.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/yolv_i.h"
#include "src/zyl.h"

ZYL_STATUS _ZylYolvInitializeProtocolEngine(ZYL_ADAPTER *adapter, uint16_t vsi, uint8_t is_pf);
uint8_t _ZylYolvIsProtocolEngineEnabled(ZYL_ADAPTER *adapter, uint8_t is_pf);
ZYL_STATUS _ZylYolvInitializeProtocolEngineSharedCodeDevice(ZYL_ADAPTER *adapter, uint8_t is_pf);
ZYL_STATUS _ZylYolvEnableProtocolEngineForVsi(ZYL_ADAPTER *adapter, uint16_t vsi, uint8_t rdma, uint8_t datagram);
ZYL_STATUS _ZylYolvEnableVsiLoopback(ZYL_ADAPTER *adapter, uint16_t vsi, uint8_t enable, uint8_t unused);
ZYL_STATUS _ZylYolvInitializePeControlQueuePair(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvAllocateHmcForProtocolEngine(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvInitializePeControlCompletionQueue(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvInitializePeControlCompletionEventQueue(ZYL_ADAPTER *adapter, uint32_t count);
ZYL_STATUS _ZylYolvInitializePeAsynchronousEventQueue(ZYL_ADAPTER *adapter, uint32_t count);

ZYL_STATUS _ZylYolvDestroyPeControlQueuePair(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvDestroyPeAsynchronousEventQueue(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvDestroyPeControlCompletionEventQueue(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvFreeHmcForProtocolEngine(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvFreeProtocolEngineSharedCodeDevice(ZYL_ADAPTER *adapter);

// True while the engine holds anything of the adapter's: a bring-up that
// stopped before its control queue pair still holds its buffers and HMC
// description, which the release must free too.
bool _ZylYolvProtocolEngineHeld(ZYL_ADAPTER *adapter);
