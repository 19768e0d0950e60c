// The module's register accessors: memory window and I/O BAR.
#pragma once

#include "src/zyl.h"

// Reads and writes 32-bit device registers by offset through the memory window or the I/O ports,
// and returns a status for bad handles, missing mappings and refused offsets.
uint32_t _ZylCorlaTranslateRegisterDunsa(ZYL_ADAPTER *adapter, uint32_t offset);
ZYL_STATUS _ZylCorlaReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylCorlaWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
ZYL_STATUS _ZylCorlaReadMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylCorlaWriteMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
