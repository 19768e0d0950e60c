// The gigabit module's small answering slots: receive-address entries,
// the queue-descriptor memory window and the fixed answers by MAC id.
#include <string.h>

#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"

namespace {

// The queue memory window shows 1024 dwords, or 4096 bytes, at a time; the rest is reached through
// the page register.
constexpr uint32_t kPageDwords = 1024;
// Where the LANs share the memory, each LAN's part begins 768 dwords after the one before, so
// parts do not line up with pages.
constexpr uint32_t kLanStrideDwords = 768;

struct QueueEntrySizes {
  uint32_t rx, tx;
};

// Bytes per receive and per transmit queue; none where the MAC id has no window.
bool EntrySizes(uint64_t id, QueueEntrySizes *sizes) {
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(id);
  // A receive size of 0 marks a MAC id without the window. The sizes are then left unset, so
  // callers must test the result before using them.
  if (row.queueMemRxBytes == 0) return false;
  *sizes = {row.queueMemRxBytes, row.queueMemTxBytes};
  return true;
}

// Receive queues come first in the memory, so this is also the byte offset at which the transmit
// part begins.
uint32_t ReceiveBytes(ZYL_ADAPTER *adapter, const QueueEntrySizes &s) {
  return ZylGetReceiveQueueCount(adapter) * s.rx;
}

}  // namespace

uint32_t _ZylCorlaGetFilterCount(ZYL_ADAPTER *adapter, uint32_t type) {
  if (!ZYL_VALID(adapter)) return 0;
  // Type 0 has eight filters on any valid adapter, type 1 has eight where the row allows a second
  // kind, and other types have none.
  if (type == 0) return 8;
  return type == 1 && ZylCorlaMacRowOf(adapter->MacType).secondFilterKind ? 8 : 0;
}

// The mask comes from the MAC row, not from a register, so it does not show what is currently
// enabled.
uint32_t _ZylCorlaGetFixedMask(ZYL_ADAPTER *adapter) {
  if (!ZYL_VALID(adapter)) return 0;
  return ZylCorlaMacRowOf(adapter->MacType).interruptMask;
}

// Reads the count kept in the shared code's MAC state, so it is only meaningful once that state
// has been filled in.
uint32_t _ZylCorlaGetReceiveAddressCount(ZYL_ADAPTER *adapter) {
  return ZYL_VALID(adapter) ? _ZylCorlaHw(adapter)->mac.rx_addr_count : 0;
}

bool _ZylCorlaGetFeatureFlag(ZYL_ADAPTER *adapter) {
  return ZYL_VALID(adapter) && ZylCorlaMacRowOf(adapter->MacType).moduleFeatureFlag;
}

// Despite the name this returns the row's IPsec entry count, and it is installed as
// GetIpsecSaCount.
uint32_t _ZylCorlaGetFlowFilterCount(ZYL_ADAPTER *adapter) {
  return ZYL_VALID(adapter) ? ZylCorlaMacRowOf(adapter->MacType).ipsecSaEntries : 0;
}

int32_t _ZylCorlaGetAdapterModule(ZYL_ADAPTER *) { return 0; }

// Returns bytes, receive and transmit parts together, although the slot it fills is
// GetMaxQueueCount. Without a window the size is 0.
uint32_t _ZylCorlaGetQueueMemorySize(ZYL_ADAPTER *adapter) {
  QueueEntrySizes s;
  if (!ZYL_VALID(adapter) || !EntrySizes(adapter->MacType, &s)) return 0;
  return ZylGetTransmitQueueCount(adapter) * s.tx + ReceiveBytes(adapter, s);
}

// Gives dword bounds with end excluded. Four receive queues of 128 bytes and four transmit queues
// of 64 give 0-128 for receive and 128-192 for transmit. A MAC id without the window is reported
// before null pointers are.
ZYL_STATUS _ZylCorlaGetQueueMemoryRange(ZYL_ADAPTER *adapter, uint32_t transmit, uint32_t *start, uint32_t *end) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  QueueEntrySizes s;
  if (!EntrySizes(adapter->MacType, &s)) return ZylStatusNotImplemented();
  if (start == nullptr || end == nullptr) return 1;
  uint32_t rx = ReceiveBytes(adapter, s);
  *start = transmit ? rx / 4 : 0;
  *end = transmit ? _ZylCorlaGetQueueMemorySize(adapter) / 4 : rx / 4;
  return 0;
}

ZYL_STATUS _ZylCorlaReadQueueMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  QueueEntrySizes s;
  // The index is checked in dwords against both parts together, before any LAN offset is added.
  if (value == nullptr || !EntrySizes(adapter->MacType, &s) || index >= _ZylCorlaGetQueueMemorySize(adapter) / 4)
    return 1;
  uint32_t rxEnd = ReceiveBytes(adapter, s) / 4;
  bool receive = index < rxEnd;
  uint32_t pageRegister = receive ? QUON_RX_QUEUE_MEMORY_PAGE : QUON_TX_QUEUE_MEMORY_PAGE;
  uint32_t window = receive ? QUON_RX_QUEUE_MEMORY_WINDOW : QUON_TX_QUEUE_MEMORY_WINDOW;
  // The transmit part has its own page register and window, so its index starts again from 0.
  if (!receive) index -= rxEnd;
  // With the LAN offset, index 300 on LAN 1 becomes 1068, which is page 1, dword 44.
  if (ZylCorlaMacRowOf(adapter->MacType).queueMemPerLan) index += _ZylCorlaGetLanFunctionId(adapter) * kLanStrideDwords;
  // Only the page field is replaced; the other bits of the register are written back as read. The
  // page must be selected before the window is read.
  uint32_t page = ZylGetMacRegister32(adapter, pageRegister) & ~QUON_QUEUE_MEMORY_PAGE_MASK;
  ZylWriteMacRegister32(adapter, pageRegister, page | ((index / kPageDwords) & QUON_QUEUE_MEMORY_PAGE_MASK));
  *value = ZylGetMacRegister32(adapter, window + 4 * (index % kPageDwords));
  return 0;
}

// The limit is the row's slot count, not the shared code's rx_addr_count, so the index is tested
// against the MAC id's table size.
ZYL_STATUS _ZylCorlaSetReceiveAddressEntryChecked(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint32_t limit = ZylCorlaMacRowOf(adapter->MacType).receiveAddressSlots;
  if (index >= limit || address == nullptr) return 1;
  quon_rar_set(_ZylCorlaHw(adapter), address, index);
  return 0;
}

// Looks for a valid entry that has both the six address bytes and a matching pool. Pool numbers
// may be stored whole or folded, so either form matches: with 8 pools, queue 10 accepts pool 10 or
// pool 2.
bool _ZylCorlaFindReceiveAddress(ZYL_ADAPTER *adapter, uint8_t *address, uint32_t queue) {
  if (!ZYL_VALID(adapter) || address == nullptr) return false;
  uint32_t pools = 0, second = 0;
  uint8_t third = 0;
  // If the query fails, pools is forced to 0, which also keeps the modulo below from dividing by
  // zero.
  if (ZylGetQueueCapabilities(adapter, &pools, &second, &third) != 0) pools = 0;
  // Without pools the queue is taken as it is.
  uint32_t folded = pools != 0 ? queue % pools : queue;
  uint32_t count = ZylGetReceiveAddressCount(adapter);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t entry[6] = {}, valid = 0;
    uint64_t pool = 0;
    // An entry that cannot be read or is not valid is skipped, so one bad entry does not end the
    // search.
    if (ZylGetReceiveAddress(adapter, i, entry, &pool, &valid) != 0 || !valid) continue;
    if ((pool == queue || pool == folded) && memcmp(entry, address, 6) == 0) return true;
  }
  return false;
}

// Reads the row of the adapter's MacType, so that must be known first. Slots that the row does not
// grant keep their earlier contents.
void _ZylCorlaFillQuerySlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  const ZylCorlaMacRow &row = ZylCorlaMacRowOf(adapter->MacType);
  if (row.filterCountSlot) op.GetFilterCount = _ZylCorlaGetFilterCount;
  op.GetInterruptMask = _ZylCorlaGetFixedMask;
  op.GetReceiveAddressCount = _ZylCorlaGetReceiveAddressCount;
  op.ModulePredicate = _ZylCorlaGetFeatureFlag;
  op.GetIpsecSaCount = _ZylCorlaGetFlowFilterCount;
  op.GetAdapterModule = _ZylCorlaGetAdapterModule;
  // The three queue memory slots are installed together, since range and read both build on the
  // same size calculation.
  if (row.queueMemorySlots) {
    op.GetMaxQueueCount = _ZylCorlaGetQueueMemorySize;
    op.GetQueueRange = _ZylCorlaGetQueueMemoryRange;
    op.ReadQueueTableEntry = _ZylCorlaReadQueueMemory32;
  }
  op.SetReceiveAddressEntry = _ZylCorlaSetReceiveAddressEntryChecked;
  op.FindReceiveAddress = _ZylCorlaFindReceiveAddress;
}
