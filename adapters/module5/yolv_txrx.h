// Transmit and receive on the 40-gigabit module's rings.
#pragma once

#include <stdint.h>

#include "adapters/module5/yolv_i.h"

// Declares sending, receiving and completion checks on a queue chosen by index. The data calls
// come with and without a descriptor argument. A transmit takes its length by value, while a
// receive takes a pointer to it, so the caller must own a length variable for the receive. Queue
// counts and current queues are returned directly, with no status. Resource calculation methods
// are queried and set per direction, chosen by the transmit argument.
ZYL_STATUS ZylYolvGetTransmitDescriptorCountOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *out);
ZYL_STATUS ZylYolvTransmitDataAndDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data,
                                                   uint32_t length, void *descriptor, void *flags);
ZYL_STATUS ZylYolvTransmitDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                      void *flags);
ZYL_STATUS ZylYolvReceiveDataAndDescriptorOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer,
                                                  uint32_t *length, void *descriptor, void *flags);
ZYL_STATUS ZylYolvReceiveDataOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                     void *flags);
ZYL_STATUS ZylYolvCheckCompletionsOnQueue(ZYL_ADAPTER *adapter, uint32_t queue, void *out);
uint32_t ZylYolvGetCurrentTransmitQueue(ZYL_ADAPTER *adapter);
uint32_t ZylYolvGetCurrentReceiveQueue(ZYL_ADAPTER *adapter);
uint32_t ZylYolvGetTransmitQueueCount(ZYL_ADAPTER *adapter);
uint32_t ZylYolvGetReceiveQueueCount(ZYL_ADAPTER *adapter);
uint32_t ZylYolvGetSupportedResourceCalculationMethods(ZYL_ADAPTER *adapter, uint8_t transmit);
ZYL_STATUS ZylYolvSetResourceCalculationMethod(ZYL_ADAPTER *adapter, uint32_t method, uint8_t transmit);
