// Around the rings: the transmit and receive units and single queues on and
// off, the packet buffers in one, four or eight parts, two traffic counters,
// and the receive filters that decide which frames reach the rings.
#include <string.h>

#include "adapters/tengig/zorb_data.h"

namespace {

constexpr uint32_t kTraceFifo = kZylDebugErrors | kZylDebugSetup;
// The size registers lie four bytes apart from a base, so buffer i is at base + 4 * i.
constexpr uint32_t kPacketBuffers = 8;
constexpr uint32_t kVlanEtherType = 0x8100;
constexpr uint32_t kVlanTableWords = 128;
constexpr uint32_t kVlanTestPattern = 0xAAAAAAAA;
// The caller's receive parameters: the pools-with-receive-side-scaling flag
// in the first byte, the queues per pool in the dword after it.
constexpr uint32_t kPoolsWithRssByte = 0;
constexpr uint32_t kQueuesPerPoolOffset = 4;
// Indexes into the interface's Statistics array of 64-bit sums, not register offsets.
constexpr uint32_t kSumGoodReceived = 0;
constexpr uint32_t kSumReceive = 80;
constexpr uint32_t kSumTransmit = 81;

// The values are passed in by callers and stored as the current mode. They do not follow the
// number of parts: eight parts is 1 and four parts is 2.
enum FifoMode : uint32_t { kFifoOne = 0, kFifoEight = 1, kFifoFour = 2 };

// Clears before it sets, so a bit in both masks ends up set; the gorsi branch of the multiple
// queue mode relies on this. It writes even when the value does not change.
void Modify(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t clear, uint32_t set) {
  (void)ZylWriteMacRegister32(adapter, offset, (ZylGetMacRegister32(adapter, offset) & ~clear) | set);
}

// Compares by rank, so it depends on the numeric order of the MAC types.
bool AboveGorsi(ZYL_ADAPTER *adapter) { return adapter->MacType > kZylZorbMacGorsi; }

// Writes a packet-buffer size register only when its size differs; a write
// replaces the whole register.
void SizeBuffer(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t size) {
  // The comparison is masked but the size is not, so callers must pass a size that already fits
  // the mask; otherwise the two would never be equal.
  if ((ZylGetMacRegister32(adapter, offset) & ZORB_PBSIZE_MASK) != size)
    (void)ZylWriteMacRegister32(adapter, offset, size);
}
// Unlike SizeBuffer it keeps the bits outside the size field, and it leaves a buffer that is
// already 0 unwritten.
void ClearBuffer(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = ZylGetMacRegister32(adapter, offset);
  if ((value & ZORB_PBSIZE_MASK) != 0) (void)ZylWriteMacRegister32(adapter, offset, value & ~ZORB_PBSIZE_MASK);
}

// Splits a total given in bytes over the eight buffers. With 524288 bytes, one part gets 512K,
// eight parts get 65536 bytes each (traced as 64K), and four parts get 131072 each (traced as
// 128K). An unknown mode returns false before any register is touched.
bool SizeFifo(ZYL_ADAPTER *adapter, uint32_t base, uint32_t total, uint32_t mode, const char *which) {
  switch (mode) {
    case kFifoOne:
      ZylMaskedDebugPrint(kTraceFifo, "Setting %s FIFO size to %dK\n", which, (int)(total >> 10));
      SizeBuffer(adapter, base, total & ZORB_PBSIZE_MASK);
      // Sizes left from an earlier split must go to 0. After eight parts of 64K, buffers 1 to 7
      // would otherwise still claim 448K beside the 512K of buffer 0.
      for (uint32_t i = 1; i < kPacketBuffers; ++i) ClearBuffer(adapter, base + 4 * i);
      return true;
    case kFifoEight:
      ZylMaskedDebugPrint(kTraceFifo, "Setting %s FIFO size to 8 buffers of %dK\n", which, (int)(total >> 13));
      for (uint32_t i = 0; i < kPacketBuffers; ++i) SizeBuffer(adapter, base + 4 * i, (total / 8) & ZORB_PBSIZE_MASK);
      return true;
    case kFifoFour:
      ZylMaskedDebugPrint(kTraceFifo, "Setting %s FIFO size to 4 buffers of %dK\n", which, (int)(total >> 12));
      for (uint32_t i = 0; i < 4; ++i) SizeBuffer(adapter, base + 4 * i, (total / 4) & ZORB_PBSIZE_MASK);
      // The upper four may still carry sizes from the eight-part split, which would come on top of
      // the full total given to the lower four.
      for (uint32_t i = 4; i < kPacketBuffers; ++i) ClearBuffer(adapter, base + 4 * i);
      return true;
    default: return false;
  }
}

uint32_t RxControl(uint32_t queue) { return ZORB_RX_QUEUE(queue) + ZORB_QUEUE_DCTL; }
uint32_t TxControl(uint32_t queue) { return ZORB_TX_QUEUE(queue) + ZORB_QUEUE_DCTL; }

// Serves receive queues only; transmit queues are switched off by _ZylZorbSetTransmitUnit. A queue
// past the count gives 1 and changes nothing.
ZYL_STATUS _ZylZorbDisableQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  if (queue >= ZylZorbInterface(adapter)->ReceiveQueueCount) return 1;
  Modify(adapter, RxControl(queue), ZORB_XDCTL_ENABLE, 0);
  // Told after the enable bit is cleared. The last argument is false for a receive queue and true
  // for a transmit queue.
  ZylZorbNoteQueueTurnedOff(adapter, queue, false);
  return 0;
}

// A queue past the count has no control register: the offset would name
// another block's register.
bool _ZylZorbIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  // Only the value 1 means transmit; any other value asks about the receive queue of that number.
  if (queue >= (transmit == 1 ? module->TransmitQueueCount : module->ReceiveQueueCount)) return false;
  uint32_t offset = transmit == 1 ? TxControl(queue) : RxControl(queue);
  return (ZylGetMacRegister32(adapter, offset) & ZORB_XDCTL_ENABLE) != 0;
}

// The two directions are not symmetrical: switching on names only the current transmit queue,
// while switching off goes through every queue up to the count.
ZYL_STATUS _ZylZorbSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t on) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  if (on != 0) {
    (void)ZylSetCurrentTransmitQueue(adapter, module->CurrentTransmitQueue);
    if (AboveGorsi(adapter)) Modify(adapter, ZORB_DMATXCTL, 0, ZORB_DMATXCTL_TE);
    return 0;
  }
  for (uint32_t q = 0; q < module->TransmitQueueCount; ++q) {
    // The enable bit is touched only on queues that are on, but the note below is made for each
    // queue, also for one that was already off.
    if (ZylIsQueueEnabled(adapter, q, 1)) Modify(adapter, TxControl(q), ZORB_XDCTL_ENABLE, 0);
    ZylZorbNoteQueueTurnedOff(adapter, q, true);
  }
  // The common transmit enable goes off last, after the loop has switched off the single queues.
  if (AboveGorsi(adapter)) Modify(adapter, ZORB_DMATXCTL, ZORB_DMATXCTL_TE, 0);
  return 0;
}

// Works on the current receive queue only. Switching off clears just the common RXEN bit and
// leaves the queue's own enable bit as it is.
ZYL_STATUS _ZylZorbSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t on) {
  uint32_t q = ZylZorbInterface(adapter)->CurrentReceiveQueue;
  uint32_t rxctrl = ZylGetMacRegister32(adapter, ZORB_RXCTRL);
  if (on != 0) {
    // Has to be read before the next line sets the bit, or the note would be told that the queue
    // had been on every time.
    const bool wasOn = _ZylZorbIsQueueEnabled(adapter, q, 0);
    Modify(adapter, RxControl(q), 0, ZORB_XDCTL_ENABLE);
    ZylZorbNoteQueueTurnedOn(adapter, q, false, wasOn);
    // A queue without a ring, or with a ring of no descriptors, gets no tail write.
    ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, q);
    // The descriptors from the next one to clean on hold frames not read
    // yet: a unit switched on again must not hand them back to be filled.
    if (rx != nullptr && rx->DescriptorCount != 0)
      (void)ZylWriteMacRegister32(adapter, ZORB_RX_QUEUE(q) + ZORB_QUEUE_TAIL, ZylZorbReceiveTail(rx));
    // Here zorb_enable_rx_dma takes the control value, the one read at the start plus RXEN, so the
    // function returns without the plain write below. Switching off uses the plain write on hamli
    // too.
    if (adapter->MacType == kZylZorbMacHamli) {
      (void)zorb_enable_rx_dma(ZylZorbHw(adapter), rxctrl | ZORB_RXCTRL_RXEN);
      return 0;
    }
    rxctrl |= ZORB_RXCTRL_RXEN;
  } else {
    rxctrl &= ~ZORB_RXCTRL_RXEN;
  }
  (void)ZylWriteMacRegister32(adapter, ZORB_RXCTRL, rxctrl);
  return 0;
}

// The transmit arbiter's control sits at another offset on the first
// generation; the rest is the same.
ZYL_STATUS ResetQueueControl(ZYL_ADAPTER *adapter, uint32_t offset) {
  if ((ZylGetMacRegister32(adapter, offset) & ZORB_RTTDCS_TDPAC) != 0) Modify(adapter, offset, ZORB_RTTDCS_TDPAC, 0);
  // Depends on the mode recorded by _ZylZorbSetTxFifoSize. Only with eight parts is the second
  // register looked at, and if its TPPAC bit is on the whole register becomes 0, not just that
  // bit.
  if (ZylZorbInterface(adapter)->TransmitFifoMode == kFifoEight &&
      (ZylGetMacRegister32(adapter, ZORB_RTTPCS) & ZORB_RTTPCS_TPPAC) != 0)
    (void)ZylWriteMacRegister32(adapter, ZORB_RTTPCS, 0);
  return 0;
}

ZYL_STATUS _ZylZorbResetQueueControl(ZYL_ADAPTER *adapter) { return ResetQueueControl(adapter, ZORB_RTTDCS); }

ZYL_STATUS _ZylZorbGorsiResetQueueControl(ZYL_ADAPTER *adapter) { return ResetQueueControl(adapter, ZORB_RTTDCS_GORSI); }

// The reading is added and not stored, so each call must see only what was counted since the last
// one: readings of 1000 and then 500 give a sum of 1500. Only the value 1 selects a direction.
ZYL_STATUS _ZylZorbUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t transmit, uint8_t receive) {
  uint64_t *sums = ZylZorbInterface(adapter)->Statistics;
  if (transmit == 1) sums[kSumTransmit] += ZylGetMacRegister32(adapter, ZORB_STAT_TX_BYTES);
  if (receive == 1) sums[kSumReceive] += ZylGetMacRegister32(adapter, ZORB_STAT_RX_BYTES);
  return 0;
}

uint32_t _ZylZorbReadStatisticsCounters(ZYL_ADAPTER *adapter) {
  uint64_t *sums = ZylZorbInterface(adapter)->Statistics;
  sums[kSumGoodReceived] += ZylGetMacRegister32(adapter, ZORB_STAT_RX_GOOD);
  // Returns the low 32 bits of a 64-bit sum, so the answer wraps while the stored sum goes on:
  // 0x100000005 is returned as 5.
  return (uint32_t)sums[kSumGoodReceived];
}

ZYL_STATUS _ZylZorbSetReceiveAddress(ZYL_ADAPTER *adapter, uint8_t *address, uint32_t index) {
  if (address == nullptr) return 1;
  (void)zorb_set_rar(ZylZorbHw(adapter), index, address, 0, 1);
  return 0;
}

// Each output pointer may be null and is then skipped. An index past the address count gives 1 and
// leaves all outputs unwritten.
ZYL_STATUS _ZylZorbGetReceiveAddress(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address, uint64_t *pools, uint8_t *valid) {
  if (index >= ZylGetReceiveAddressCount(adapter)) return 1;
  uint32_t low = ZylGetMacRegister32(adapter, ZORB_RAL(index));
  uint32_t high = ZylGetMacRegister32(adapter, ZORB_RAH(index));
  if (address != nullptr) {
    // The first byte of the address is the lowest byte of the low register. With low 0x33221100
    // and 0x5544 in the lower half of high, the result is 00 11 22 33 44 55.
    for (uint32_t b = 0; b < 4; ++b) address[b] = (uint8_t)(low >> (8 * b));
    address[4] = (uint8_t)high;
    address[5] = (uint8_t)(high >> 8);
  }
  if (valid != nullptr) *valid = (high & ZORB_RAH_AV) != 0 ? 1 : 0;
  if (pools != nullptr) {
    // The meaning of the result depends on the MAC: gorsi gives a pool number taken from the high
    // register, the others a 64-bit map of pools joined from two registers.
    if (adapter->MacType == kZylZorbMacGorsi) {
      *pools = (high & ZORB_RAH_VIND_MASK_GORSI) >> ZORB_RAH_VIND_SHIFT_GORSI;
    } else {
      *pools = (uint64_t)ZylGetMacRegister32(adapter, ZORB_MPSAR_HI(index)) << 32 |
               ZylGetMacRegister32(adapter, ZORB_MPSAR_LO(index));
    }
  }
  return 0;
}

bool _ZylZorbIsVlanFilterSet(ZYL_ADAPTER *adapter, uint32_t vlan) {
  // Each word covers 32 ids: id 100 is word 3, bit 4. The mask keeps larger numbers inside the
  // table, so 4196 tests the same bit as 100.
  uint32_t word = (vlan >> 5) & (kVlanTableWords - 1);
  return (ZylGetMacRegister32(adapter, ZORB_VFTA(word)) & (1u << (vlan & 31))) != 0;
}

ZYL_STATUS _ZylZorbSetVlanTagging(ZYL_ADAPTER *adapter, uint8_t on) {
  const bool gorsi = adapter->MacType == kZylZorbMacGorsi;
  uint32_t value = ZylGetMacRegister32(adapter, ZORB_VLNCTRL);
  if (on != 0) {
    // The old ether type has to be cleared before 0x8100 is put in, since OR alone would mix the
    // two. Switching off below leaves the ether type in place.
    value = (value & ~(ZORB_VLNCTRL_CFIEN | ZORB_VLNCTRL_VET_MASK)) | ZORB_VLNCTRL_VFE | kVlanEtherType;
    if (gorsi) value |= ZORB_VLNCTRL_VME_GORSI;
  } else {
    value &= ~(ZORB_VLNCTRL_CFIEN | ZORB_VLNCTRL_VFE);
    if (gorsi) value &= ~ZORB_VLNCTRL_VME_GORSI;
  }
  (void)ZylWriteMacRegister32(adapter, ZORB_VLNCTRL, value);
  // Gorsi has the VME bit in the common register handled above; on the other MACs it is in each
  // receive queue's control register.
  if (!gorsi)
    for (uint32_t q = 0; q < ZylZorbInterface(adapter)->ReceiveQueueCount; ++q)
      Modify(adapter, RxControl(q), on != 0 ? 0 : ZORB_RXDCTL_VME, on != 0 ? ZORB_RXDCTL_VME : 0);
  if (on == 0) {
    (void)zorb_clear_vfta(ZylZorbHw(adapter));
    return 0;
  }
  // All ids are let in first and two words are then overwritten, so this loop must come before
  // them. Word 127 covers ids 4064 to 4095, and the pattern sets its odd bits: 4065 passes and
  // 4064 does not.
  for (uint32_t i = 0; i < kVlanTableWords; ++i) (void)ZylWriteMacRegister32(adapter, ZORB_VFTA(i), 0xFFFFFFFF);
  (void)ZylWriteMacRegister32(adapter, ZORB_VFTA(1), 0);  // VLAN ids 32-63 stay filtered out
  (void)ZylWriteMacRegister32(adapter, ZORB_VFTA(127), kVlanTestPattern);
  return 0;
}

ZYL_STATUS _ZylZorbSetStoreBadPackets(ZYL_ADAPTER *adapter, uint8_t on) {
  Modify(adapter, ZORB_FCTRL, on != 0 ? 0 : ZORB_FCTRL_SBP, on != 0 ? ZORB_FCTRL_SBP : 0);
  return 0;
}

// Starts from one pool with one queue, which stays the answer for a MAC outside the known types.
// Both known layouts come to 128 queues: 16 times 8 and 64 times 2. The range test relies on the
// numeric order of the MAC types, and null outputs are skipped.
ZYL_STATUS _ZylZorbGetQueueCapabilities(ZYL_ADAPTER *adapter, uint32_t *pools, uint32_t *perPool, uint8_t *flag) {
  uint32_t p = 1, q = 1;
  uint8_t f = 1;
  if (adapter->MacType == kZylZorbMacGorsi) {
    p = 16;
    q = 8;
    f = 0;
  } else if (adapter->MacType >= kZylZorbMacHamli && adapter->MacType <= kZylZorbMacCundo) {
    p = 64;
    q = 2;
  }
  if (pools != nullptr) *pools = p;
  if (perPool != nullptr) *perPool = q;
  if (flag != nullptr) *flag = f;
  return 0;
}

// Pools: every receive address goes to pool (index mod pools), whether the
// mode goes on or off; above gorsi with pools and receive-side scaling the
// pools' queues follow.
ZYL_STATUS _ZylZorbSetMultipleQueueMode(ZYL_ADAPTER *adapter, uint8_t on) {
  const bool gorsi = adapter->MacType == kZylZorbMacGorsi;
  const uint8_t poolsWithRss = adapter->ReceiveParameters[kPoolsWithRssByte];
  uint32_t perPool = 0;
  // Copied because the dword lies in a byte array, where a direct 32-bit read would need
  // alignment.
  memcpy(&perPool, &adapter->ReceiveParameters[kQueuesPerPoolOffset], sizeof(perPool));
  // Both are needed: with the flag but a count of 0, or a count without the flag, the mode falls
  // back to plain pools.
  const bool rssPools = poolsWithRss == 1 && perPool != 0;
  if (on == 0) {
    // Switched off after the pool maps below.
  } else if (gorsi) {
    // VMDQ stands in both masks on purpose of the order in Modify: the whole pair is cleared, then
    // VMDQ alone is set, which leaves SECOND off.
    Modify(adapter, ZORB_MRQC_GORSI, ZORB_MRQC_GORSI_VMDQ | ZORB_MRQC_GORSI_SECOND, ZORB_MRQC_GORSI_VMDQ);
    Modify(adapter, ZORB_RDRXCTL, 0, ZORB_RDRXCTL_MVMEN);
  } else {
    uint32_t set = ZORB_MRQC_VMDQ_EN;
    if (rssPools) set = perPool == 4 ? ZORB_MRQC_VMDQ_RSS_32P : perPool == 2 ? ZORB_MRQC_VMDQ_RSS_64P : 0;
    Modify(adapter, ZORB_MRQC, 0, set);
    (void)ZylWriteMacRegister32(adapter, ZORB_VT_CTL, 1);
    (void)ZylWriteMacRegister32(adapter, ZORB_PFVFRE(0), 0xFFFFFFFF);
    (void)ZylWriteMacRegister32(adapter, ZORB_PFVFRE(1), 0xFFFFFFFF);
  }
  uint32_t pools = 1, queues = 1;
  uint8_t flag = 0;
  (void)ZylGetQueueCapabilities(adapter, &pools, &queues, &flag);
  // The pool count is the divisor in the loop below, so a 0 would be a division by zero.
  if (pools == 0) pools = 1;
  const uint32_t count = ZylGetReceiveAddressCount(adapter);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t pool = i % pools;
    if (gorsi) {
      Modify(adapter, ZORB_RAH(i), 0, pool << ZORB_RAH_VIND_SHIFT_GORSI);
    } else {
      // Both halves are written each time, so an older map is replaced and the address belongs to
      // one pool only. Pool 40, for example, gets 0 in the low word and its bit in the high word.
      uint32_t bit = ZORB_MPSAR_POOL(pool);
      (void)ZylWriteMacRegister32(adapter, ZORB_MPSAR_LO(i), pool <= 31 ? bit : 0);
      (void)ZylWriteMacRegister32(adapter, ZORB_MPSAR_HI(i), pool <= 31 ? 0 : bit);
    }
  }
  if (!gorsi && rssPools)
    for (uint32_t p = 0; p < pools; ++p)
      (void)ZylWriteMacRegister32(adapter, ZORB_PSRTYPE(p), perPool << ZORB_PSRTYPE_RQPL_SHIFT);
  // Only the switches are taken back here; the pool assignment written above stays in the
  // registers.
  if (on == 0) {
    if (gorsi) {
      Modify(adapter, ZORB_MRQC_GORSI, ZORB_MRQC_GORSI_VMDQ, 0);
      Modify(adapter, ZORB_RDRXCTL, ZORB_RDRXCTL_MVMEN, 0);
    } else {
      Modify(adapter, ZORB_MRQC, ZORB_MRQC_VMDQ_EN, 0);
      (void)ZylWriteMacRegister32(adapter, ZORB_VT_CTL, 0);
      (void)ZylWriteMacRegister32(adapter, ZORB_PFVFRE(0), 0);
      (void)ZylWriteMacRegister32(adapter, ZORB_PFVFRE(1), 0);
    }
  }
  return 0;
}

// The flags state the full set, as all three bits are cleared before the wanted ones are set: a
// call with 5 turns on UPE and BAM, and a following call with 2 leaves only MPE.
ZYL_STATUS _ZylZorbSetPromiscuousMode(ZYL_ADAPTER *adapter, uint32_t flags) {
  uint32_t set = 0;
  if ((flags & 1) != 0) set |= ZORB_FCTRL_UPE;
  if ((flags & 2) != 0) set |= ZORB_FCTRL_MPE;
  if ((flags & 4) != 0) set |= ZORB_FCTRL_BAM;
  Modify(adapter, ZORB_FCTRL, (ZORB_FCTRL_MPE | ZORB_FCTRL_UPE | ZORB_FCTRL_BAM), set);
  return 0;
}

}  // namespace

ZYL_STATUS _ZylZorbSetTxFifoSize(ZYL_ADAPTER *adapter, uint32_t mode) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  // An unknown mode gives 1 and keeps both the registers and the recorded mode. The mode is
  // recorded only after the split was accepted, because the queue control reset decides by it.
  if (!SizeFifo(adapter, ZORB_TXPBSIZE(0), module->TransmitFifoSize, mode, "TX")) return 1;
  module->TransmitFifoMode = mode;
  return 0;
}

ZYL_STATUS _ZylZorbSetRxFifoSize(ZYL_ADAPTER *adapter, uint32_t mode) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  (void)SizeFifo(adapter, ZORB_RXPBSIZE(0), module->ReceiveFifoSize, mode, "RX");
  module->ReceiveFifoMode = mode;
  return 0;
}

// Answers with the mode last recorded, without reading the size registers.
ZYL_STATUS _ZylZorbGetTxFifoMode(ZYL_ADAPTER *adapter, uint32_t *mode) {
  if (mode == nullptr) return 1;
  *mode = ZylZorbInterface(adapter)->TransmitFifoMode;
  return 0;
}

ZYL_STATUS _ZylZorbGetRxFifoMode(ZYL_ADAPTER *adapter, uint32_t *mode) {
  if (mode == nullptr) return 1;
  *mode = ZylZorbInterface(adapter)->ReceiveFifoMode;
  return 0;
}

// Puts this file's functions into the adapter's operation table, which is how code outside reaches
// those in the unnamed namespace. The FIFO functions above are not in the table and are called by
// name.
void _ZylZorbSetQueueSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->DisableQueue = _ZylZorbDisableQueue;
  t->SetTransmitUnit = _ZylZorbSetTransmitUnit;
  t->SetReceiveUnit = _ZylZorbSetReceiveUnit;
  // The choice is made once, so MacType must be settled before this function runs.
  t->ResetQueueControl =
      adapter->MacType == kZylZorbMacGorsi ? _ZylZorbGorsiResetQueueControl : _ZylZorbResetQueueControl;
  t->IsQueueEnabled = _ZylZorbIsQueueEnabled;
  t->UpdateStatistics = _ZylZorbUpdateStatistics;
  t->ReadStatisticsCounters = _ZylZorbReadStatisticsCounters;
  t->SetReceiveAddress = _ZylZorbSetReceiveAddress;
  t->GetReceiveAddress = _ZylZorbGetReceiveAddress;
  t->SetVlanFilter = _ZylZorbIsVlanFilterSet;
  t->SetVlanTagging = _ZylZorbSetVlanTagging;
  t->SetStoreBadPackets = _ZylZorbSetStoreBadPackets;
  t->GetQueueCapabilities = _ZylZorbGetQueueCapabilities;
  t->SetPromiscuousMode = _ZylZorbSetPromiscuousMode;
  t->SetMultipleQueueMode = _ZylZorbSetMultipleQueueMode;
}
