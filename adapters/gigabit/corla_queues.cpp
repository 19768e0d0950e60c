// Queue selection (a queue is allocated and programmed when first chosen),
// queue counts, records, states and enables, the transmit and receive
// units, descriptor types, VLAN filtering, multiple receive queues, the
// packet buffer split, promiscuous and bad-packet reception, receive
// addresses and two statistics helpers.
#include <string.h>

#include "adapters/gigabit/corla_txrx.h"
#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/corla_periph.h"
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/device_i.h"

namespace {

// Runs the queue side of the gigabit controllers and hooks it into the adapter's function table,
// which _ZylCorlaFillQueueSlots fills. Many branches depend on the row looked up for the MAC type,
// so one function serves several controller generations. The module's current_tx_queue and
// current_rx_queue are shared state: selecting a queue stores its number there and may allocate
// and program its ring, and the getters without a queue argument then answer for that choice.
// Switching the transmit unit on selects the current queue again, so that the queue's own enable
// is set too.
constexpr uint32_t kDebugSetup = kZylDebugErrors | kZylDebugSetup;
// ZylCorlaSetReceiveUnit sets this whole mask on switch-on and clears the same mask on switch-off,
// so a bit added here changes both directions.
constexpr uint32_t kRctlOpen = QUON_RCTL_EN | QUON_RCTL_SBP | QUON_RCTL_UPE | QUON_RCTL_MPE | QUON_RCTL_BAM;
// The accept bits without the unit enable and bad-packet bits, so clearing them leaves reception
// running.
constexpr uint32_t kRctlPromiscuous = QUON_RCTL_UPE | QUON_RCTL_MPE | QUON_RCTL_BAM;
// 128 words of 32 bits give one bit for each of the 4096 VLAN numbers.
constexpr uint32_t kVftaWords = 128;
constexpr uint16_t kDeviceSpecial = 0xF0E0;

quon_hw *Hw(ZYL_ADAPTER *adapter) { return _ZylCorlaHw(adapter); }
const ZylCorlaMacRow &Row(ZYL_ADAPTER *adapter) { return ZylCorlaMacRowOf(adapter->MacType); }
uint32_t Read(ZYL_ADAPTER *adapter, uint32_t offset) { return quon_read_reg(Hw(adapter), offset); }
void Write(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { quon_write_reg(Hw(adapter), offset, value); }
// Read, change, write back: bits outside the mask return to the register as they were read.
void SetBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) { Write(adapter, offset, Read(adapter, offset) | bits); }
void ClearBits(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bits) {
  Write(adapter, offset, Read(adapter, offset) & ~bits);
}

// The receive-address entries: the layer's count, or the shared code's
// while the module's own query is not filled.
uint32_t AddressCount(ZYL_ADAPTER *adapter) {
  uint32_t count = ZylGetReceiveAddressCount(adapter);
  return count != 0 ? count : Hw(adapter)->mac.rx_addr_count;
}

ZYL_STATUS NotSupported() { return ZylStatus(kZylWordNotSupported); }

// Switches one transmit queue on in the way its controller offers: an enable bit in the queue's
// own control register, or the enable bit in the arbitration register of queues 0 to 3. A
// controller with neither is left alone, as is a queue number of 4 or more on the second kind.
void EnableTransmitQueue(ZYL_ADAPTER *adapter, uint32_t q) {
  const ZylCorlaMacRow &row = Row(adapter);
  if (row.queueEnableBits) {
    SetBits(adapter, _ZylCorlaTxBase(q) + QUON_QUEUE_CONTROL, QUON_TXDCTL_QUEUE_ENABLE);
  } else if (row.clientPciExpress && q < 4) {
    uint32_t offset = QUON_TARC0 + QUON_QUEUE_STRIDE * q;
    uint32_t value = Read(adapter, offset) | QUON_TARC_ENABLE;
    // The low two bits are replaced, not ORed: a field of binary 11 becomes 01.
    if (row.tarcOneRequest) value = (value & ~3u) | 1u;
    Write(adapter, offset, value);
  }
}

// ------------------------------------------------------------ plain slots
ZYL_STATUS _ZylCorlaDisableQueue(ZYL_ADAPTER *adapter, uint32_t q) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  // Works on receive queues alone, and just where the controller has per-queue enable bits. The
  // ring and its memory stay allocated.
  if (!Row(adapter).queueEnableBits || _ZylCorlaRxQueue(adapter, q) == nullptr) return kZylInvalidParameter;
  // The enable bit has the same mask in the transmit and receive control registers, so the
  // transmit constant serves here, as it does in _ZylCorlaIsQueueEnabled.
  ClearBits(adapter, _ZylCorlaRxBase(q) + QUON_QUEUE_CONTROL, QUON_TXDCTL_QUEUE_ENABLE);
  return 0;
}

// Type 0 is the answer for controllers before PCI Express and also when the current queue has no
// record, so 0 alone does not prove that a queue exists.
uint32_t _ZylCorlaGetRxDescriptorType(ZYL_ADAPTER *adapter) {
  if (!ZylCorlaMacRowOf(adapter->MacType).pciExpress) return 0;
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, _ZylCorlaModule(adapter)->current_rx_queue);
  return q != nullptr ? q->DescriptorType : 0;
}

uint32_t _ZylCorlaGetTxDescriptorType(ZYL_ADAPTER *adapter) {
  if (!ZylCorlaMacRowOf(adapter->MacType).pciExpress) return 0;
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, _ZylCorlaModule(adapter)->current_tx_queue);
  return q != nullptr ? q->DescriptorType : 0;
}

// The module's statistics block keeps 64-bit totals of the counters it
// reads, each cleared by its read.
constexpr uint32_t kStatisticRxErrors = 0, kStatisticAlignErrors = 1, kStatisticTotalRx = 42, kStatisticTotalTx = 43;

// Moves the packet counters into the running totals. Each argument must be exactly 1 to count:
// first picks the transmit total, second the receive total, and another value skips that counter
// and leaves it uncleared in the device.
ZYL_STATUS _ZylCorlaUpdatePacketTotals(ZYL_ADAPTER *adapter, uint8_t first, uint8_t second) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  uint64_t *totals = _ZylCorlaModule(adapter)->statistics;
  if (first == 1) totals[kStatisticTotalTx] += Read(adapter, QUON_TPT);
  if (second == 1) totals[kStatisticTotalRx] += Read(adapter, QUON_TPR);
  return 0;
}

uint32_t ReadStatisticsCounters(ZYL_ADAPTER *adapter) { return _ZylCorlaGetReceiveErrorCount(adapter); }

// Copies the first sizeof(ZylQueueInfo) bytes of a queue record to the caller. The callers cast
// the module's own record type, so that record must begin with the layout of ZylQueueInfo. A null
// source means the queue has no record and gives the same status as a null destination.
ZYL_STATUS CopyRecord(ZylQueueInfo *from, ZylQueueInfo *to) {
  if (to == nullptr) return kZylInvalidParameter;
  if (from == nullptr) return kZylInvalidParameter;
  memcpy(to, from, sizeof(*to));
  return 0;
}

ZYL_STATUS _ZylCorlaGetReceiveQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return CopyRecord((ZylQueueInfo *)_ZylCorlaRxQueue(adapter, _ZylCorlaModule(adapter)->current_rx_queue), info);
}
ZYL_STATUS _ZylCorlaGetReceiveQueueInfoOnQueue(ZYL_ADAPTER *adapter, uint32_t q, ZylQueueInfo *info) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return CopyRecord((ZylQueueInfo *)_ZylCorlaRxQueue(adapter, q), info);
}
ZYL_STATUS _ZylCorlaGetTransmitQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return CopyRecord((ZylQueueInfo *)_ZylCorlaTxQueue(adapter, _ZylCorlaModule(adapter)->current_tx_queue), info);
}
ZYL_STATUS _ZylCorlaGetTransmitQueueInfoOnQueue(ZYL_ADAPTER *adapter, uint32_t q, ZylQueueInfo *info) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  return CopyRecord((ZylQueueInfo *)_ZylCorlaTxQueue(adapter, q), info);
}

// These four getters read the module directly and do not check the handle, so the adapter must be
// valid before the call.
uint32_t _ZylCorlaGetCurrentTransmitQueue(ZYL_ADAPTER *adapter) { return _ZylCorlaModule(adapter)->current_tx_queue; }
uint32_t _ZylCorlaGetCurrentReceiveQueue(ZYL_ADAPTER *adapter) { return _ZylCorlaModule(adapter)->current_rx_queue; }
uint32_t _ZylCorlaGetTransmitQueueCount(ZYL_ADAPTER *adapter) { return _ZylCorlaModule(adapter)->tx_queue_count; }
uint32_t _ZylCorlaGetReceiveQueueCount(ZYL_ADAPTER *adapter) { return _ZylCorlaModule(adapter)->rx_queue_count; }

// The state reported is the number of descriptors in the current queue's ring. A missing record
// gives the resource status, not the parameter one, and value is written without a null check.
ZYL_STATUS _ZylCorlaGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *value) {
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(adapter, _ZylCorlaModule(adapter)->current_tx_queue);
  if (q == nullptr) return ZylStatusResourceUnavailable();
  *value = q->Count;
  return 0;
}
ZYL_STATUS _ZylCorlaGetReceiveQueueState(ZYL_ADAPTER *adapter, uint32_t *value) {
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(adapter, _ZylCorlaModule(adapter)->current_rx_queue);
  if (q == nullptr) return ZylStatusResourceUnavailable();
  *value = q->Count;
  return 0;
}

// Unpacks one receive-address entry from its register pair. The caller must supply six bytes at
// address, while pool and valid may be null.
ZYL_STATUS _ZylCorlaGetReceiveAddress(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address, uint64_t *pool, uint8_t *valid) {
  if (index >= AddressCount(adapter)) return kZylInvalidParameter;
  uint32_t low = Read(adapter, QUON_RAL(index)), high = Read(adapter, QUON_RAH(index));
  // The address lies in the registers lowest byte first: low 0x44332211 with high 0x6655 gives 11
  // 22 33 44 55 66.
  for (int i = 0; i < 4; ++i) address[i] = (uint8_t)(low >> (8 * i));
  address[4] = (uint8_t)high;
  address[5] = (uint8_t)(high >> 8);
  uint32_t pools = (high & QUON_RAH_POOL_MASK) >> QUON_RAH_POOL_SHIFT;
  if (pool != nullptr) {
    // Controllers differ in how the pool field is coded: a plain number is passed on as it is,
    // while a bitmap is reduced to its highest set bit.
    if (!Row(adapter).poolBitmap) {
      *pool = pools;
    } else {
      uint32_t highest = 0;
      // Later bits overwrite earlier ones, so pools 1001 in binary gives 3. An empty bitmap gives
      // 0, the same answer as pool 0 alone.
      for (uint32_t b = 0; b < 8; ++b)
        if (pools & (1u << b)) highest = b;
      *pool = highest;
    }
  }
  if (valid != nullptr) *valid = (high & QUON_RAH_AV) ? 1 : 0;
  return 0;
}

// Despite its name this changes nothing: it tells whether the filter table lets a VLAN through.
// The chipset controllers answer true without a register read.
bool _ZylCorlaSetVlanFilter(ZYL_ADAPTER *adapter, uint32_t vlan) {
  if (Row(adapter).chipsetLan) return true;
  // The upper bits of the number pick the word and the low five pick the bit: VLAN 100 is bit 4 of
  // word 3, at byte offset 12 of the table. The mask keeps the word inside the table, so VLAN 4096
  // wraps to word 0.
  uint32_t offset = QUON_VFTA + 4 * ((vlan >> 5) & (kVftaWords - 1));
  if (Hw(adapter)->mac.type < 2) offset = quon_translate_register_dunsa(offset);
  return (ZylGetMacRegister32(adapter, offset) >> (vlan & 31)) & 1;
}

ZYL_STATUS _ZylCorlaSetVlanTagging(ZYL_ADAPTER *adapter, uint8_t enable) {
  bool chipset = Row(adapter).chipsetLan;
  // The chipset controllers have just the tagging bit changed here; their rctl is a placeholder
  // that is never written, because the function returns before that write.
  uint32_t ctrl = Read(adapter, QUON_CTRL), rctl = chipset ? 0 : Read(adapter, QUON_RCTL);
  if (enable) {
    ctrl |= QUON_CTRL_VME;
    // Filtering by the table goes on while the CFIEN check goes off, in a single write further
    // down.
    rctl = (rctl | QUON_RCTL_VFE) & ~QUON_RCTL_CFIEN;
  } else {
    ctrl &= ~QUON_CTRL_VME;
    rctl &= ~QUON_RCTL_VFE;
  }
  Write(adapter, QUON_CTRL, ctrl);
  if (chipset) return 0;
  Write(adapter, QUON_RCTL, rctl);
  if (enable) {
    // Filtering is now on, so the table must admit traffic: the loop opens all words first, and
    // the two writes after it then override words 1 and 127. Word 1 covers VLANs 32 to 63 and word
    // 127 covers 4064 to 4095. Moved before the loop, both would be lost.
    for (uint32_t i = 0; i < kVftaWords; ++i) quon_write_vfta_generic(Hw(adapter), i, QUON_VFTA_ALL);
    quon_write_vfta_generic(Hw(adapter), 1, 0);
    quon_write_vfta_generic(Hw(adapter), kVftaWords - 1, QUON_VFTA_ODD);
  } else {
    quon_clear_vfta(Hw(adapter));
  }
  return 0;
}

ZYL_STATUS _ZylCorlaSetStoreBadPackets(ZYL_ADAPTER *adapter, uint8_t enable) {
  (enable == 1 ? SetBits : ClearBits)(adapter, QUON_RCTL, QUON_RCTL_SBP);
  return 0;
}

// The flags give the complete new state, because all three accept bits are cleared first. Flags 5,
// for example, turns on broadcast (4) and unicast (1) and turns multicast (2) off.
ZYL_STATUS _ZylCorlaSetPromiscuousMode(ZYL_ADAPTER *adapter, uint32_t flags) {
  uint32_t rctl = Read(adapter, QUON_RCTL) & ~kRctlPromiscuous;
  if (flags & 4) rctl |= QUON_RCTL_BAM;
  if (flags & 2) rctl |= QUON_RCTL_MPE;
  if (flags & 1) rctl |= QUON_RCTL_UPE;
  Write(adapter, QUON_RCTL, rctl);
  return 0;
}

}  // namespace

// ------------------------------------------------------------ selection
ZYL_STATUS ZylCorlaSetCurrentTransmitQueue(ZYL_ADAPTER *adapter, uint32_t q) {
  // Both the handle and the queue number are checked before anything changes, so a refused call
  // keeps the earlier selection.
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  ZylCorlaTxQueue *record = _ZylCorlaTxQueue(adapter, q);
  if (record == nullptr) return kZylInvalidParameter;
  // The choice is stored before the allocation, because ZylAllocateTransmitResources is given no
  // queue number. If the allocation fails, q stays the current queue.
  m->current_tx_queue = q;
  ZYL_STATUS status = 0;
  // A ring is allocated on the first selection alone; selecting the queue again finds Ring set and
  // keeps its contents. With a single transmit queue nothing is allocated here.
  if (m->tx_queue_count > 1 && record->Ring == nullptr) {
    status = ZylAllocateTransmitResources(adapter, kZylCorlaDefaultAmount, nullptr);
    if (status == 0) _ZylCorlaSetupTransmitStructuresPerQueue(adapter, record, q);
  }
  EnableTransmitQueue(adapter, q);
  return status;
}

// The receive counterpart differs in two ways: the allocation is told the queue number outright,
// and no queue enable is written in this function.
ZYL_STATUS ZylCorlaSetCurrentReceiveQueue(ZYL_ADAPTER *adapter, uint32_t q) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  ZylCorlaRxQueue *record = _ZylCorlaRxQueue(adapter, q);
  if (record == nullptr) return kZylInvalidParameter;
  m->current_rx_queue = q;
  // Success here does not promise a ring: with a single receive queue the function returns 0 even
  // when none has been allocated.
  if (m->rx_queue_count < 2 || record->Ring != nullptr) return 0;
  ZYL_STATUS status = ZylCorlaAllocateReceiveResources(adapter, kZylCorlaDefaultAmount, 0, q);
  if (status == 0) _ZylCorlaSetupReceiveStructuresPerQueue(adapter, record, q);
  return status;
}

ZYL_STATUS ZylCorlaSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (enable) {
    SetBits(adapter, QUON_TCTL, QUON_TCTL_EN);
    // Going through the selection sets the queue's own enable and, with several queues, allocates
    // a ring still lacking. Its status is not passed on, so this function returns 0 for any valid
    // adapter.
    ZylCorlaSetCurrentTransmitQueue(adapter, _ZylCorlaModule(adapter)->current_tx_queue);
  } else {
    ClearBits(adapter, QUON_TCTL, QUON_TCTL_EN);
  }
  return 0;
}

// Opens or closes reception. The two directions are not mirror images: switching off clears the
// valid bit of the first fifteen address entries, while switching on sets it again for entry 0
// alone.
ZYL_STATUS ZylCorlaSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  const ZylCorlaMacRow &row = Row(adapter);
  if (enable) {
    uint32_t rctl = Read(adapter, QUON_RCTL) | kRctlOpen;
    // When the low two mode bits of MRQC are both set on such a controller, the three accept bits
    // are taken out again before the single write. The unit enable and the bad-packet bit stay in.
    if (row.poolsDropPromiscuous && (Read(adapter, QUON_MRQC) & 3) == 3) {
      ZylMaskedDebugPrint(kZylDebugInit,
                          "Tresk is set. Disabling promiscuious modes unicast, multicast, and broadcast in RCTL "
                          "register\n");
      rctl &= ~kRctlPromiscuous;
    }
    Write(adapter, QUON_RCTL, rctl);
    if (row.specialRxTailKick && Hw(adapter)->mac.special_device_id) {
      // The wait lies between the unit enable and the tail write, so this branch blocks the caller
      // for half a second.
      ZylDelayMilliseconds(500);
      ZylCorlaRxQueue *q0 = _ZylCorlaRxQueue(adapter, 0);
      // The tail the software gave last (count - 1 right after set-up): a
      // later switch-on hands back no descriptor holding an unread frame.
      if (q0 != nullptr && q0->Count != 0)
        Write(adapter, QUON_RX_QUEUE(0) + QUON_QUEUE_TAIL, _ZylCorlaLastGivenReceiveDescriptor(q0));
    }
    SetBits(adapter, QUON_RAH(0), QUON_RAH_AV);
    uint32_t tail0 = QUON_RX_QUEUE(0) + QUON_QUEUE_TAIL;
    // The tail is written with the value just read, so the ring position does not change; what
    // counts is the write itself.
    if (row.receiveTailRewrite) Write(adapter, tail0, Read(adapter, tail0));
  } else {
    ClearBits(adapter, QUON_RCTL, kRctlOpen);
    // Entries 1 to 14 stay invalid after a later switch-on, so a caller that needs them has to set
    // them again.
    for (uint32_t i = 0; i < 15; ++i) ClearBits(adapter, QUON_RAH(i), QUON_RAH_AV);
    Write(adapter, QUON_WUC, 0);
  }
  // Runs after switching on and after switching off alike.
  if (adapter->DeviceId == kDeviceSpecial)
    ClearBits(adapter, QUON_RX_QUEUE(0) + QUON_QUEUE_RX_MISC, QUON_QUEUE_RX_MISC_F0E0_CLEAR);
  return 0;
}

// Applies one descriptor type to every receive queue. Controllers before PCI Express are refused
// ahead of the check on type, so they answer not supported even for a bad value.
ZYL_STATUS ZylCorlaSetRxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!ZylCorlaMacRowOf(adapter->MacType).pciExpress) return NotSupported();
  if (type > 1) return kZylInvalidParameter;
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  // Remembered so that the caller's selection can be put back at the end, should the per-queue
  // set-up have moved it.
  uint32_t current = m->current_rx_queue;
  for (uint32_t q = 0; q < m->rx_queue_count; ++q) {
    ZylCorlaRxQueue *record = _ZylCorlaRxQueue(adapter, q);
    // Queues that already have the type are skipped, and no register is written on their account.
    if (record == nullptr || record->DescriptorType == type) continue;
    record->DescriptorType = type;
    // On these controllers the bit sits in one register with no queue index, so it holds for all
    // receive queues together.
    if (ZylCorlaMacRowOf(adapter->MacType).clientPciExpress)
      (type == 1 ? SetBits : ClearBits)(adapter, QUON_RFCTL, QUON_RFCTL_EXTEN);
    // A queue with a ring is reprogrammed at once. One without a ring just keeps the new type in
    // its record for its later set-up.
    if (record->Ring != nullptr) _ZylCorlaSetupReceiveControl(adapter, q);
  }
  if (m->current_rx_queue != current) ZylCorlaSetCurrentReceiveQueue(adapter, current);
  return 0;
}

// Unlike the receive side this changes the records alone and writes no register.
ZYL_STATUS ZylCorlaSetTxDescriptorType(ZYL_ADAPTER *adapter, uint32_t type) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (!ZylCorlaMacRowOf(adapter->MacType).pciExpress) return NotSupported();
  if (type > 1) return kZylInvalidParameter;
  ZylCorlaAdapterInterface *m = _ZylCorlaModule(adapter);
  for (uint32_t q = 0; q < m->tx_queue_count; ++q) {
    ZylCorlaTxQueue *record = _ZylCorlaTxQueue(adapter, q);
    if (record == nullptr || record->DescriptorType == type) continue;
    ZylMaskedDebugPrint(kZylDebugHardware, "Setting TX descriptor type %d\n", (int)type);
    record->DescriptorType = type;
  }
  return 0;
}

// Queue 0 counts as enabled wherever the controller offers no bit to ask, and other queues then
// count as disabled. The queue number is not checked against the queue count.
bool _ZylCorlaIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t q, uint8_t transmit) {
  const ZylCorlaMacRow &row = Row(adapter);
  if (transmit) {
    if (row.queueEnableBits)
      return (Read(adapter, _ZylCorlaTxBase(q) + QUON_QUEUE_CONTROL) & QUON_TXDCTL_QUEUE_ENABLE) != 0;
    if (row.chipsetLan && q < 4)
      return (Read(adapter, QUON_TARC0 + QUON_QUEUE_STRIDE * q) & QUON_TARC_ENABLE) != 0;
    return q == 0;
  }
  if (row.queueEnableBits)
    return (Read(adapter, _ZylCorlaRxBase(q) + QUON_QUEUE_CONTROL) & QUON_TXDCTL_QUEUE_ENABLE) != 0;
  // With either of the low two MRQC bits set, the answer is yes for whatever queue number is
  // passed.
  if (row.receiveQueuesByMrqc) return q == 0 || (Read(adapter, QUON_MRQC) & 3) != 0;
  return q == 0;
}

// The three outputs are independent and each may be null.
ZYL_STATUS ZylCorlaGetQueueCapabilities(ZYL_ADAPTER *adapter, uint32_t *first, uint32_t *second, uint8_t *flag) {
  const ZylCorlaMacRow &row = Row(adapter);
  if (first != nullptr) *first = row.queuePools;
  if (second != nullptr) *second = row.queuesPerPool;
  if (flag != nullptr) *flag = row.queuePoolFlag ? 1 : 0;
  return 0;
}

// Chooses the multiple-queue mode and spreads the receive addresses over the pools. Switching off
// clears the mode field alone; pool bits already in the address entries remain.
ZYL_STATUS ZylCorlaSetMultipleQueueMode(ZYL_ADAPTER *adapter, uint8_t enable) {
  const ZylCorlaMacRow &row = Row(adapter);
  uint32_t mrqc = Read(adapter, QUON_MRQC);
  // The mode field is two or three bits wide depending on the controller, and the rest of MRQC
  // must survive.
  uint32_t mask = row.mrqcTwoBitMode ? 3u : 7u;
  if (!enable) {
    Write(adapter, QUON_MRQC, mrqc & ~mask);
    return 0;
  }
  // With the three-bit field, 0x15 becomes 0x13: the low bits 101 are cleared and mode 3 is put
  // in. The two-bit field gets mode 2.
  Write(adapter, QUON_MRQC, (mrqc & ~mask) | (row.mrqcTwoBitMode ? 2u : 3u));
  if (!row.mrqcTwoBitMode) Write(adapter, QUON_VT_CTL, 0);
  uint32_t pools = 1;
  ZylCorlaGetQueueCapabilities(adapter, &pools, nullptr, nullptr);
  if (pools == 0) pools = 1;  // a count of none would divide by zero
  uint32_t entries = AddressCount(adapter);
  // Addresses are dealt out in turn. With 8 pools, entry 10 goes to pool 2, stored as the number 2
  // or as the bitmap 100 in binary. Each entry given a pool is also marked valid, and a controller
  // with neither coding keeps its entries unchanged.
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t bits = 0;
    if (row.poolNumbered)
      bits = (i % pools) << QUON_RAH_POOL_SHIFT | QUON_RAH_AV;
    else if (row.poolBitmap)
      bits = 1u << (QUON_RAH_POOL_SHIFT + i % pools) | QUON_RAH_AV;
    if (bits != 0) SetBits(adapter, QUON_RAH(i), bits);
  }
  return 0;
}

ZYL_STATUS ZylCorlaSetFifoSize(ZYL_ADAPTER *adapter, uint8_t enable, void *count) {
  // The count of 2 is reported before the mode is looked at, so the caller gets it on the other
  // path too. Four bytes are written, and memcpy asks for no alignment.
  if (count != nullptr) {
    uint32_t two = 2;
    memcpy(count, &two, sizeof(two));
  }
  // Any enable other than 1, or a controller without two traffic classes, lands here: the receive
  // resources are released and queue 0 is selected in both directions.
  if (!(enable == 1 && Row(adapter).twoTrafficClasses)) {
    ZylFreeReceiveResources(adapter);
    ZylSetCurrentTransmitQueue(adapter, 0);
    ZylSetCurrentReceiveQueue(adapter, 0);
    return 0;
  }
  ZylMaskedDebugPrint(kDebugSetup, "Setting TX FIFO size to 2 buffers of 20K\n");
  Write(adapter, QUON_TXPBS, QUON_TXPBS_2X20K);
  ZylMaskedDebugPrint(kDebugSetup, "Setting RX FIFO size to 2 buffers of 32K\n");
  Write(adapter, QUON_RXPBS, QUON_RXPBS_2X32K);
  SetBits(adapter, QUON_CTRL_EXT, QUON_CTRL_EXT_MULTI_QUEUE);
  SetBits(adapter, QUON_MRQC, QUON_MRQC_ENABLE);
  // The descriptor types are set before the queues are selected, because a selection may set up a
  // new ring from the queue's record.
  ZylSetTxDescriptorType(adapter, 1);
  ZylSetRxDescriptorType(adapter, 1);
  ZylSetCurrentTransmitQueue(adapter, 0);
  ZylSetCurrentReceiveQueue(adapter, 0);
  // Each selection brings its queue up, and the last one stands: queue 8 is current in both
  // directions on return. The result is the status of the final receive selection alone.
  ZylSetCurrentTransmitQueue(adapter, 8);
  return ZylSetCurrentReceiveQueue(adapter, 8);
}

// A status of 0 does not promise a record: the pointer is null when the current queue has none, so
// callers must test it.
ZYL_STATUS _ZylCorlaGetCurrentTransmitQueueRecord(ZYL_ADAPTER *adapter, ZylCorlaTxQueue **record) {
  if (!ZYL_VALID(adapter)) return ZylStatusAdapterHandleInvalid();
  if (record == nullptr) return kZylInvalidParameter;
  *record = _ZylCorlaTxQueue(adapter, _ZylCorlaModule(adapter)->current_tx_queue);
  return 0;
}

ZYL_STATUS _ZylCorlaSetReceiveAddressEntry(ZYL_ADAPTER *adapter, uint8_t *address, uint32_t index) {
  // Past the table the entry registers run into the VLAN filter table.
  if (index >= AddressCount(adapter)) return kZylInvalidParameter;
  quon_rar_set(Hw(adapter), address, index);
  return 0;
}

// Folds the device's counters into the totals and returns the running sum, not the errors since
// the last call. The totals keep 64 bits, while the returned sum is cut to 32 bits and can wrap.
uint32_t _ZylCorlaGetReceiveErrorCount(ZYL_ADAPTER *adapter) {
  uint64_t *totals = _ZylCorlaModule(adapter)->statistics;
  totals[kStatisticRxErrors] += Read(adapter, QUON_CRCERRS);
  uint32_t sum = (uint32_t)totals[kStatisticRxErrors];
  // Where the controller lacks the alignment counter, its register is not read and the sum is the
  // CRC errors alone.
  if (ZylCorlaMacRowOf(adapter->MacType).alignErrorCounter) {
    totals[kStatisticAlignErrors] += Read(adapter, QUON_ALGNERRC);
    sum += (uint32_t)totals[kStatisticAlignErrors];
  }
  return sum;
}

void _ZylCorlaFillQueueInfoSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable &op = adapter->Operations;
  op.GetRxDescriptorType = _ZylCorlaGetRxDescriptorType;
  op.GetTxDescriptorType = _ZylCorlaGetTxDescriptorType;
  op.GetReceiveQueueInfo = _ZylCorlaGetReceiveQueueInfo;
  op.GetReceiveQueueInfoOnQueue = _ZylCorlaGetReceiveQueueInfoOnQueue;
  op.GetTransmitQueueInfo = _ZylCorlaGetTransmitQueueInfo;
  op.GetTransmitQueueInfoOnQueue = _ZylCorlaGetTransmitQueueInfoOnQueue;
  op.SetCurrentTransmitQueue = ZylCorlaSetCurrentTransmitQueue;
  op.SetCurrentReceiveQueue = ZylCorlaSetCurrentReceiveQueue;
  op.GetCurrentTransmitQueue = _ZylCorlaGetCurrentTransmitQueue;
  op.GetCurrentReceiveQueue = _ZylCorlaGetCurrentReceiveQueue;
  op.GetTransmitQueueCount = _ZylCorlaGetTransmitQueueCount;
  op.GetReceiveQueueCount = _ZylCorlaGetReceiveQueueCount;
  op.GetTransmitQueueState = _ZylCorlaGetTransmitQueueState;
  op.GetReceiveQueueState = _ZylCorlaGetReceiveQueueState;
}

// Writes straight into the adapter's own table. The slots behind a condition keep whatever they
// held before when the controller lacks the feature.
void _ZylCorlaFillQueueSlots(ZYL_ADAPTER *adapter) {
  _ZylCorlaFillQueueInfoSlots(adapter);
  ZylAdapterFunctionTable &op = adapter->Operations;
  op.DisableQueue = _ZylCorlaDisableQueue;
  op.SetTransmitUnit = ZylCorlaSetTransmitUnit;
  op.SetReceiveUnit = ZylCorlaSetReceiveUnit;
  op.SetRxDescriptorType = ZylCorlaSetRxDescriptorType;
  op.SetTxDescriptorType = ZylCorlaSetTxDescriptorType;
  op.UpdateStatistics = _ZylCorlaUpdatePacketTotals;
  op.ReadStatisticsCounters = ReadStatisticsCounters;
  op.IsQueueEnabled = _ZylCorlaIsQueueEnabled;
  op.SetReceiveAddress = _ZylCorlaSetReceiveAddressEntry;
  op.GetReceiveAddress = _ZylCorlaGetReceiveAddress;
  op.SetVlanFilter = _ZylCorlaSetVlanFilter;
  op.SetVlanTagging = _ZylCorlaSetVlanTagging;
  // Only the controllers with queue pools have the mode and the capabilities.
  const ZylCorlaMacRow &row = Row(adapter);
  if (row.multipleQueueMode) op.SetMultipleQueueMode = ZylCorlaSetMultipleQueueMode;
  // Only the controller with two traffic classes splits its FIFO through the slot.
  if (row.twoTrafficClasses) op.SetFifoSize = ZylCorlaSetFifoSize;
  op.SetStoreBadPackets = _ZylCorlaSetStoreBadPackets;
  if (row.queueCapabilities) op.GetQueueCapabilities = ZylCorlaGetQueueCapabilities;
  op.SetPromiscuousMode = _ZylCorlaSetPromiscuousMode;
}
