// Around the rings: the transmit and receive units and single queues on and
// off, the packet buffers in one, four or eight parts, two traffic counters,
// and the receive filters that decide which frames reach the rings.
#include <string.h>

#include "adapters/tengig/zorb_data.h"

namespace {

constexpr uint32_t kTraceFifo = 0x18;
constexpr uint32_t kTxPacketBuffer = 0xCC00;
constexpr uint32_t kRxPacketBuffer = 0x3C00;
constexpr uint32_t kPacketBuffers = 8;
constexpr uint32_t kPacketBufferSizeMask = 0xFFC00;  // bits 19:10
constexpr uint32_t kQueueControlGorsi = 0x7F40;
constexpr uint32_t kQueueControl = 0x4900;
constexpr uint32_t kQueueControlTest = 0xCD00;
constexpr uint32_t kQueueControlTestBit = 1u << 5;
constexpr uint32_t kFctrlPromiscuousMask = 0x700;
constexpr uint32_t kFctrlUnicast = 1u << 9;
constexpr uint32_t kFctrlMulticast = 1u << 8;
constexpr uint32_t kFctrlBroadcast = 1u << 10;
constexpr uint32_t kVlanControl = 0x5088;
constexpr uint32_t kVlanFilterEnable = 1u << 30;
constexpr uint32_t kVlanCfi = 1u << 29;
constexpr uint32_t kVlanGorsiMode = 1u << 31;
constexpr uint32_t kVlanEtherType = 0x8100;
constexpr uint32_t kRxQueueVlanStrip = 1u << 30;
constexpr uint32_t kVlanTable = 0xA000;
constexpr uint32_t kVlanTableWords = 128;
constexpr uint32_t kVlanTestWord = 0xA1FC;
constexpr uint32_t kVlanTestPattern = 0xAAAAAAAA;
constexpr uint32_t kRarLow = 0x5400;
constexpr uint32_t kRarHigh = 0xA200;
constexpr uint32_t kRarLowEntries = 16;
constexpr uint32_t kRarValid = 1u << 31;
constexpr uint32_t kRarPoolShift = 18;
constexpr uint32_t kPoolMap = 0xA600;
constexpr uint32_t kMrqcGorsi = 0x581C;
constexpr uint32_t kMrqc = 0x5818;
constexpr uint32_t kMrqcPools = 8;
constexpr uint32_t kDcaControl = 0x2F00;
constexpr uint32_t kDcaQueueMode = 0x20;
constexpr uint32_t kPoolControl = 0x51B0;
constexpr uint32_t kPoolEnableLow = 0x51E0;
constexpr uint32_t kPoolEnableHigh = 0x51E4;
constexpr uint32_t kPoolType = 0x5480;
constexpr uint32_t kPoolTypeHigh = 0xEA00;
// The caller's receive parameters: the pools-with-receive-side-scaling flag
// in the first byte, the queues per pool in the dword after it.
constexpr uint32_t kPoolsWithRssByte = 0;
constexpr uint32_t kQueuesPerPoolOffset = 4;
constexpr uint32_t kStatGoodReceived = 0x4000;
constexpr uint32_t kStatReceiveBytes = 0x40D0;
constexpr uint32_t kStatTransmitBytes = 0x40D4;
constexpr uint32_t kSumGoodReceived = 0;
constexpr uint32_t kSumReceive = 80;
constexpr uint32_t kSumTransmit = 81;

enum FifoMode : uint32_t { kFifoOne = 0, kFifoEight = 1, kFifoFour = 2 };

void Modify(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t clear, uint32_t set) {
  (void)ZylWriteMacRegister32(adapter, offset, (ZylGetMacRegister32(adapter, offset) & ~clear) | set);
}

bool AboveGorsi(ZYL_ADAPTER *adapter) { return adapter->MacType > kZylZorbMacGorsi; }

// Writes a packet-buffer size register only when its size differs; a write
// replaces the whole register.
void SizeBuffer(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t size) {
  if ((ZylGetMacRegister32(adapter, offset) & kPacketBufferSizeMask) != size)
    (void)ZylWriteMacRegister32(adapter, offset, size);
}
void ClearBuffer(ZYL_ADAPTER *adapter, uint32_t offset) {
  uint32_t value = ZylGetMacRegister32(adapter, offset);
  if ((value & kPacketBufferSizeMask) != 0) (void)ZylWriteMacRegister32(adapter, offset, value & ~kPacketBufferSizeMask);
}

bool SizeFifo(ZYL_ADAPTER *adapter, uint32_t base, uint32_t total, uint32_t mode, const char *which) {
  switch (mode) {
    case kFifoOne:
      ZylMaskedDebugPrint(kTraceFifo, "Setting %s FIFO size to %dK\n", which, (int)(total >> 10));
      SizeBuffer(adapter, base, total & kPacketBufferSizeMask);
      for (uint32_t i = 1; i < kPacketBuffers; ++i) ClearBuffer(adapter, base + 4 * i);
      return true;
    case kFifoEight:
      ZylMaskedDebugPrint(kTraceFifo, "Setting %s FIFO size to 8 buffers of %dK\n", which, (int)(total >> 13));
      for (uint32_t i = 0; i < kPacketBuffers; ++i) SizeBuffer(adapter, base + 4 * i, (total / 8) & kPacketBufferSizeMask);
      return true;
    case kFifoFour:
      ZylMaskedDebugPrint(kTraceFifo, "Setting %s FIFO size to 4 buffers of %dK\n", which, (int)(total >> 12));
      for (uint32_t i = 0; i < 4; ++i) SizeBuffer(adapter, base + 4 * i, (total / 4) & kPacketBufferSizeMask);
      for (uint32_t i = 4; i < kPacketBuffers; ++i) ClearBuffer(adapter, base + 4 * i);
      return true;
    default: return false;
  }
}

uint32_t RxControl(uint32_t queue) { return ZylZorbRxBlock(queue) + kZorbRingControl; }
uint32_t TxControl(uint32_t queue) { return ZylZorbTxBlock(queue) + kZorbRingControl; }

ZYL_STATUS _ZylZorbDisableQueue(ZYL_ADAPTER *adapter, uint32_t queue) {
  if (queue >= ZylZorbInterface(adapter)->ReceiveQueueCount) return 1;
  Modify(adapter, RxControl(queue), kZorbQueueEnable, 0);
  return 0;
}

bool _ZylZorbIsQueueEnabled(ZYL_ADAPTER *adapter, uint32_t queue, uint8_t transmit) {
  uint32_t offset = transmit == 1 ? TxControl(queue) : RxControl(queue);
  return (ZylGetMacRegister32(adapter, offset) & kZorbQueueEnable) != 0;
}

ZYL_STATUS _ZylZorbSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t on) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  if (on != 0) {
    (void)ZylSetCurrentTransmitQueue(adapter, module->CurrentTransmitQueue);
    if (AboveGorsi(adapter)) Modify(adapter, kZorbDmatxctl, 0, kZorbDmatxctlEnable);
    return 0;
  }
  for (uint32_t q = 0; q < module->TransmitQueueCount; ++q)
    if (ZylIsQueueEnabled(adapter, q, 1)) Modify(adapter, TxControl(q), kZorbQueueEnable, 0);
  if (AboveGorsi(adapter)) Modify(adapter, kZorbDmatxctl, kZorbDmatxctlEnable, 0);
  return 0;
}

ZYL_STATUS _ZylZorbSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t on) {
  uint32_t q = ZylZorbInterface(adapter)->CurrentReceiveQueue;
  uint32_t rxctrl = ZylGetMacRegister32(adapter, kZorbRxctrl);
  if (on != 0) {
    Modify(adapter, RxControl(q), 0, kZorbQueueEnable);
    ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, q);
    if (rx != nullptr && rx->DescriptorCount != 0)
      (void)ZylWriteMacRegister32(adapter, ZylZorbRxBlock(q) + kZorbRingTail, rx->DescriptorCount - 1);
    if (adapter->MacType == kZylZorbMacHamli) {
      (void)zorb_enable_rx_dma(ZylZorbHw(adapter), rxctrl | kZorbRxctrlEnable);
      return 0;
    }
    rxctrl |= kZorbRxctrlEnable;
  } else {
    rxctrl &= ~kZorbRxctrlEnable;
  }
  (void)ZylWriteMacRegister32(adapter, kZorbRxctrl, rxctrl);
  return 0;
}

ZYL_STATUS _ZylZorbResetQueueControl(ZYL_ADAPTER *adapter) {
  uint32_t offset = adapter->MacType == kZylZorbMacGorsi ? kQueueControlGorsi : kQueueControl;
  if ((ZylGetMacRegister32(adapter, offset) & 1) != 0) Modify(adapter, offset, 1, 0);
  if (ZylZorbInterface(adapter)->TransmitFifoMode == kFifoEight &&
      (ZylGetMacRegister32(adapter, kQueueControlTest) & kQueueControlTestBit) != 0)
    (void)ZylWriteMacRegister32(adapter, kQueueControlTest, 0);
  return 0;
}

ZYL_STATUS _ZylZorbUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t transmit, uint8_t receive) {
  uint64_t *sums = ZylZorbInterface(adapter)->Statistics;
  if (transmit == 1) sums[kSumTransmit] += ZylGetMacRegister32(adapter, kStatTransmitBytes);
  if (receive == 1) sums[kSumReceive] += ZylGetMacRegister32(adapter, kStatReceiveBytes);
  return 0;
}

uint32_t _ZylZorbReadStatisticsCounters(ZYL_ADAPTER *adapter) {
  uint64_t *sums = ZylZorbInterface(adapter)->Statistics;
  sums[kSumGoodReceived] += ZylGetMacRegister32(adapter, kStatGoodReceived);
  return (uint32_t)sums[kSumGoodReceived];
}

ZYL_STATUS _ZylZorbSetReceiveAddress(ZYL_ADAPTER *adapter, uint8_t *address, uint32_t index) {
  if (address == nullptr) return 1;
  (void)zorb_set_rar(ZylZorbHw(adapter), index, address, 0, 1);
  return 0;
}

uint32_t RarLow(uint32_t i) { return i < kRarLowEntries ? kRarLow + 8 * i : kRarHigh + 8 * i; }

ZYL_STATUS _ZylZorbGetReceiveAddress(ZYL_ADAPTER *adapter, uint32_t index, uint8_t *address, uint32_t *pools, uint8_t *valid) {
  if (index >= ZylGetReceiveAddressCount(adapter)) return 1;
  uint32_t low = ZylGetMacRegister32(adapter, RarLow(index));
  uint32_t high = ZylGetMacRegister32(adapter, RarLow(index) + 4);
  if (address != nullptr) {
    for (uint32_t b = 0; b < 4; ++b) address[b] = (uint8_t)(low >> (8 * b));
    address[4] = (uint8_t)high;
    address[5] = (uint8_t)(high >> 8);
  }
  if (valid != nullptr) *valid = (high & kRarValid) != 0 ? 1 : 0;
  if (pools != nullptr) {
    if (adapter->MacType == kZylZorbMacGorsi) {
      *pools = (high >> kRarPoolShift) & 0xF;
    } else {
      // The caller's word holds pools 0-31 of the map; pools 32-63 would
      // run past it.
      *pools = ZylGetMacRegister32(adapter, kPoolMap + 8 * index);
    }
  }
  return 0;
}

bool _ZylZorbIsVlanFilterSet(ZYL_ADAPTER *adapter, uint32_t vlan) {
  uint32_t word = (vlan >> 5) & (kVlanTableWords - 1);
  return (ZylGetMacRegister32(adapter, kVlanTable + 4 * word) & (1u << (vlan & 31))) != 0;
}

ZYL_STATUS _ZylZorbSetVlanTagging(ZYL_ADAPTER *adapter, uint8_t on) {
  const bool gorsi = adapter->MacType == kZylZorbMacGorsi;
  uint32_t value = ZylGetMacRegister32(adapter, kVlanControl);
  if (on != 0) {
    value = (value & ~(kVlanCfi | 0xFFFFu)) | kVlanFilterEnable | kVlanEtherType;
    if (gorsi) value |= kVlanGorsiMode;
  } else {
    value &= ~(kVlanCfi | kVlanFilterEnable);
    if (gorsi) value &= ~kVlanGorsiMode;
  }
  (void)ZylWriteMacRegister32(adapter, kVlanControl, value);
  if (!gorsi)
    for (uint32_t q = 0; q < ZylZorbInterface(adapter)->ReceiveQueueCount; ++q)
      Modify(adapter, RxControl(q), on != 0 ? 0 : kRxQueueVlanStrip, on != 0 ? kRxQueueVlanStrip : 0);
  if (on == 0) {
    (void)zorb_clear_vfta(ZylZorbHw(adapter));
    return 0;
  }
  for (uint32_t i = 0; i < kVlanTableWords; ++i) (void)ZylWriteMacRegister32(adapter, kVlanTable + 4 * i, 0xFFFFFFFF);
  (void)ZylWriteMacRegister32(adapter, kVlanTable + 4, 0);  // VLAN ids 32-63 stay filtered out
  (void)ZylWriteMacRegister32(adapter, kVlanTestWord, kVlanTestPattern);
  return 0;
}

ZYL_STATUS _ZylZorbSetStoreBadPackets(ZYL_ADAPTER *adapter, uint8_t on) {
  Modify(adapter, kZorbFctrl, on != 0 ? 0 : kZorbFctrlStoreBad, on != 0 ? kZorbFctrlStoreBad : 0);
  return 0;
}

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

// Pools: every receive address goes to pool (index mod pools); above gorsi
// with pools and receive-side scaling the pools' queues follow.
ZYL_STATUS _ZylZorbSetMultipleQueueMode(ZYL_ADAPTER *adapter, uint8_t on) {
  const bool gorsi = adapter->MacType == kZylZorbMacGorsi;
  const uint8_t poolsWithRss = adapter->ReceiveParameters[kPoolsWithRssByte];
  uint32_t perPool = 0;
  memcpy(&perPool, &adapter->ReceiveParameters[kQueuesPerPoolOffset], sizeof(perPool));
  if (on == 0) {
    if (gorsi) {
      Modify(adapter, kMrqcGorsi, 1, 0);
      Modify(adapter, kDcaControl, kDcaQueueMode, 0);
    } else {
      Modify(adapter, kMrqc, kMrqcPools, 0);
      (void)ZylWriteMacRegister32(adapter, kPoolControl, 0);
      (void)ZylWriteMacRegister32(adapter, kPoolEnableLow, 0);
      (void)ZylWriteMacRegister32(adapter, kPoolEnableHigh, 0);
    }
    return 0;
  }
  const bool rssPools = poolsWithRss == 1 && perPool != 0;
  if (gorsi) {
    Modify(adapter, kMrqcGorsi, 3, 1);
    Modify(adapter, kDcaControl, 0, kDcaQueueMode);
  } else {
    uint32_t set = kMrqcPools;
    if (rssPools) set = perPool == 4 ? 0xA : perPool == 2 ? 0xB : 0;
    Modify(adapter, kMrqc, 0, set);
    (void)ZylWriteMacRegister32(adapter, kPoolControl, 1);
    (void)ZylWriteMacRegister32(adapter, kPoolEnableLow, 0xFFFFFFFF);
    (void)ZylWriteMacRegister32(adapter, kPoolEnableHigh, 0xFFFFFFFF);
  }
  uint32_t pools = 1, queues = 1;
  uint8_t flag = 0;
  (void)ZylGetQueueCapabilities(adapter, &pools, &queues, &flag);
  if (pools == 0) pools = 1;
  const uint32_t count = ZylGetReceiveAddressCount(adapter);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t pool = i % pools;
    if (gorsi) {
      Modify(adapter, RarLow(i) + 4, 0, pool << kRarPoolShift);
    } else {
      uint32_t bit = 1u << (pool % 32);
      (void)ZylWriteMacRegister32(adapter, kPoolMap + 8 * i, pool <= 31 ? bit : 0);
      (void)ZylWriteMacRegister32(adapter, kPoolMap + 8 * i + 4, pool <= 31 ? 0 : bit);
    }
  }
  if (!gorsi && rssPools)
    for (uint32_t p = 0; p < pools; ++p)
      (void)ZylWriteMacRegister32(adapter, p <= 15 ? kPoolType + 4 * p : kPoolTypeHigh + 4 * p, perPool << 29);
  return 0;
}

ZYL_STATUS _ZylZorbSetPromiscuousMode(ZYL_ADAPTER *adapter, uint32_t flags) {
  uint32_t set = 0;
  if ((flags & 1) != 0) set |= kFctrlUnicast;
  if ((flags & 2) != 0) set |= kFctrlMulticast;
  if ((flags & 4) != 0) set |= kFctrlBroadcast;
  Modify(adapter, kZorbFctrl, kFctrlPromiscuousMask, set);
  return 0;
}

}  // namespace

ZYL_STATUS _ZylZorbSetTxFifoSize(ZYL_ADAPTER *adapter, uint32_t mode) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  if (!SizeFifo(adapter, kTxPacketBuffer, module->TransmitFifoSize, mode, "TX")) return 1;
  module->TransmitFifoMode = mode;
  return 0;
}

ZYL_STATUS _ZylZorbSetRxFifoSize(ZYL_ADAPTER *adapter, uint32_t mode) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  (void)SizeFifo(adapter, kRxPacketBuffer, module->ReceiveFifoSize, mode, "RX");
  module->ReceiveFifoMode = mode;
  return 0;
}

void _ZylZorbSetQueueSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->DisableQueue = _ZylZorbDisableQueue;
  t->SetTransmitUnit = _ZylZorbSetTransmitUnit;
  t->SetReceiveUnit = _ZylZorbSetReceiveUnit;
  t->ResetQueueControl = _ZylZorbResetQueueControl;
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
