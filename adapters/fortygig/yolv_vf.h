// The virtual-function table: a PF-level adapter makes a handle for one of
// its virtual functions and runs that function's admin queue through the
// PF's own register window.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_i.h"

// A virtual function's hardware record as the PF drives it.
struct ZylYolvVfHw {
  yolv_hw hw;
  uint32_t vf_number;
  uint8_t vf_aq_ready;
};

struct ZylYolvVfAdapter {
  ZylYolvVfHw *hw;
  ZYL_ADAPTER *adapter;
};
static_assert(sizeof(ZylYolvVfAdapter) == 16, "the handle is 16 bytes");

typedef ZYL_STATUS (*ZylYolvVfOp)(void *handle, uintptr_t a, uintptr_t b, uintptr_t c);

constexpr uint32_t kZylYolvVfSlots = 18;
// The table the module keeps at the start of the layer's module block.
struct ZylYolvVfFunctionTable {
  ZylYolvVfOp slot[kZylYolvVfSlots];
};
static_assert(sizeof(ZylYolvVfFunctionTable) <= kZylModuleBlockSize, "the table fits the module block");

ZYL_STATUS _ZylYolv_VfInitializeAdapter(ZYL_ADAPTER *adapter, uint32_t vf_number, ZylYolvVfAdapter **out,
                                        uint32_t start);
ZYL_STATUS _ZylYolvVfReleaseAdapter(ZylYolvVfAdapter *vf);
ZYL_STATUS _ZylYolvVfInitializeAdminQ(ZylYolvVfAdapter *vf, uint16_t entries);
ZYL_STATUS _ZylYolvVfShutdownAdminQ(ZylYolvVfAdapter *vf);
ZYL_STATUS _ZylYolvVfInitSendRing(ZylYolvVfAdapter *vf);
ZYL_STATUS _ZylYolvVfInitReceiveRing(ZylYolvVfAdapter *vf);
// Fills the table in the adapter's module block (every InitializeAdapter).
void ZylYolvFillVfTable(ZYL_ADAPTER *adapter);
ZylYolvVfFunctionTable *ZylYolvVfTable(ZYL_ADAPTER *adapter);
