// The 40-gigabit module's operations beyond the first slots: reset, the
// station filters of start and stop, the small fixed-answer and register
// operations, PHY registers, offloads and time synchronisation, the
// transmit waits and packet loading, and the shared-code diagnostics.
#pragma once

#include <stdint.h>

#include "adapters/fortygig/yolv_i.h"

// ------------------------------------------------------------ reset and filters
enum ZylYolvResetKind : uint32_t {
  kZylYolvResetGlobal = 0,
  kZylYolvResetCore = 1,
  kZylYolvResetPf = 2,
  kZylYolvResetVf = 3,
};
ZYL_STATUS _ZylYolvResetAdapterByType(ZYL_ADAPTER *adapter, uint32_t kind);
ZYL_STATUS _ZylYolvResetAdapter(ZYL_ADAPTER *adapter);
yolv_status yolv_pf_reset(yolv_hw *hw);
// Adds (start) or removes (stop) the adapter's own and the broadcast
// address on the main VSI; the firmware's status.
yolv_status _ZylYolvSetStationFilters(ZYL_ADAPTER *adapter, bool add);

// ------------------------------------------------------------ small operations
uint32_t _ZylYolvGetFilterCount(ZYL_ADAPTER *adapter, uint32_t queue);
ZYL_STATUS _ZylYolvConfigureBcnQueueFilter(ZYL_ADAPTER *adapter, uint8_t, uint8_t, uint16_t, uint8_t);
ZYL_STATUS _ZylYolvSetFifoSize(ZYL_ADAPTER *adapter, uint8_t, void *);
uint32_t _ZylYolvGetUnsupportedValue(ZYL_ADAPTER *adapter);
uint32_t _ZylYolvQueryMacType(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvNotImplemented(ZYL_ADAPTER *adapter, uint32_t);
uint32_t _ZylYolvGetPortNumber(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvEnableRxFcoeFiltering(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS _ZylYolvSetWakeUpFilters(ZYL_ADAPTER *adapter, uint32_t filters);
ZYL_STATUS _ZylYolvClearWakeUpStatus(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylYolvGetWakeUpStatus(ZYL_ADAPTER *adapter, uint32_t *status);
ZYL_STATUS ZylYolvGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *count);
ZYL_STATUS ZylYolvGetReceiveQueueState(ZYL_ADAPTER *adapter, uint32_t *count);
ZYL_STATUS ZylYolvGetPacketBufferSizes(ZYL_ADAPTER *adapter);
// Moves the receive resources of queue source to queue target.
ZYL_STATUS ZylYolvAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t target, uint32_t source);

// ------------------------------------------------------------ PHY registers and capabilities
ZYL_STATUS _ZylYolvReadPhyRegisterClause22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *out);
ZYL_STATUS _ZylYolvWritePhyRegisterClause22(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylYolvReadPhyRegisterClause45(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t *out);
ZYL_STATUS _ZylYolvWritePhyRegisterClause45(ZYL_ADAPTER *adapter, uint32_t device, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylYolvReadPhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t *out);
ZYL_STATUS _ZylYolvWritePhyRegister16Ex(ZYL_ADAPTER *adapter, uint32_t page, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylYolvReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *out);
ZYL_STATUS _ZylYolvWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value);
ZYL_STATUS _ZylYolvGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *out);
ZYL_STATUS _ZylYolvGetPhyCapabilityFlags(ZYL_ADAPTER *adapter, uint32_t *out);
// Asks the firmware for loopback mode bit `mode`; -62 when it refuses.
yolv_status yolv_set_loopback_mode(yolv_hw *hw, uint32_t mode);

// ------------------------------------------------------------ no slot
uint32_t _ZylYolvGetGlobalQueueIndex(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t direction);
yolv_status yolv_read_mac_address(yolv_hw *hw, uint8_t *address);

// One backing page of the LAN host memory cache, copied for a caller.
enum ZylYolvHmcPageKind : uint32_t {
  kZylYolvHmcPageNone = 0,
  kZylYolvHmcPageDirect = 1,
  kZylYolvHmcPagePaged = 2,
};
struct ZylYolvHmcPageRequest {
  void *buffer;
  uint32_t sd_index;
  uint32_t pd_index;
  uint32_t sd_count;   // out
  uint32_t page_kind;  // out: ZylYolvHmcPageKind
  uint32_t capacity;
  uint64_t page_size;  // out
  uint32_t ref_count;  // out
  uint8_t valid;       // out
};
ZYL_STATUS _ZylYolvDumpHmcPage(ZYL_ADAPTER *adapter, ZylYolvHmcPageRequest *request);

// Fills the slots of the operations above and of the later parts of the
// module; run by the slot filler.
void _ZylYolvSetupMoreSlots(ZYL_ADAPTER *adapter, uint32_t flags);
