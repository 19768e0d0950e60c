// A virtual function of the 10-gigabit family, opened as an adapter of its
// own that reaches its registers through its parent, the physical function.
#pragma once

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_i.h"

// The virtual-function members of the adapter record.
struct ZylZorbVirtBlock {
  uint8_t IsVirtual;
  uint8_t Reserved[3];
  uint32_t VfNumber;  // 16 + i for virtual function i
  ZylDeviceLocation ParentLocation;
  ZYL_ADAPTER *Parent;
  uint32_t WrapCounts[4];  // received and sent packets, received and sent octets
};
static_assert(sizeof(ZylZorbVirtBlock) == sizeof(((ZYL_ADAPTER *)nullptr)->ModuleVirtualFunction),
              "the virtual-function members fill their block");

inline ZylZorbVirtBlock *ZylZorbVirt(ZYL_ADAPTER *adapter) {
  return reinterpret_cast<ZylZorbVirtBlock *>(adapter->ModuleVirtualFunction);
}
// The index of the function behind its parent.
inline uint32_t ZylZorbVfIndex(ZYL_ADAPTER *adapter) { return ZylZorbVirt(adapter)->VfNumber - 16; }

void _ZylZorbVirtSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags);
ZYL_STATUS _ZylZorbVirtReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylZorbVirtWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylZorbVirtResetFunction(ZYL_ADAPTER *adapter);
// A virtual function's register reached through its physical function's
// indirect window.
ZYL_STATUS _ZylZorbWriteVfIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t value);
ZYL_STATUS _ZylZorbReadVfIndirectRegister(ZYL_ADAPTER *adapter, uint32_t reg, uint32_t *value);
bool _ZylZorbVirtInitHardware(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylZorbVirtSetupTransmitQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylZorbVirtSetupReceiveQueue(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylZorbVirtSetupSplitReceive(ZYL_ADAPTER *adapter, uint32_t queue);
// The slots of the virtual function's queues and data path.
void _ZylZorbVirtSetQueueSlots(ZYL_ADAPTER *adapter);
