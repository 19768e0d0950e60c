// Multi-queue set-ups for test traffic: receive-side scaling with its
// redirection table and hash key, the pool answers, the receive-address
// lookup by pool and the eight-traffic-class queue layout.
#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_i_offload.h"

namespace {

constexpr uint32_t kRedirection = 0x5C00, kRedirectionHigh = 0xEE80, kRedirectionLowRegisters = 32;
constexpr uint32_t kHashKey = 0x5C80;
constexpr uint32_t kMrqc = 0x5818, kRxChecksum = 0x5000, kRxChecksumRss = 0x2000;
constexpr uint32_t kMrqcHashFields = 0x338000;
constexpr uint32_t kGorsiTxControl = 0x3D00, kGorsiRxControl = 0x50A0;
constexpr uint32_t kTxArbiter = 0x2430, kTxDcbControl = 0x8120;
constexpr uint32_t kRxPriorityMap = 0x3020, kTxPriorityMap = 0xC800, kPriorityToClass = 0xFAC688;
constexpr uint32_t kOneClass = 0x40;

// The verification key published with receive-side scaling, bytes packed
// little-endian.
constexpr uint32_t kRssKey[10] = {0xDA565A6D, 0xC20E5B25, 0x3D256741, 0xB08FA343, 0xCB2BCAD0,
                                  0xB4307BAE, 0xA32DCB77, 0x0CF23080, 0x3BB7426A, 0xFA01ACBE};

uint32_t RedirectionRegister(uint32_t i) {
  return i < kRedirectionLowRegisters ? kRedirection + 4 * i : kRedirectionHigh + 4 * (i - kRedirectionLowRegisters);
}

// The layer's receive parameters: pools with RSS (byte 0), queues per pool (bytes 4-7).
void PoolParameters(ZYL_ADAPTER *adapter, uint8_t *withRss, uint32_t *perPool) {
  *withRss = adapter->ReceiveParameters[0];
  memcpy(perPool, &adapter->ReceiveParameters[4], sizeof(*perPool));
}

ZYL_STATUS _ZylZorbGetPoolConfiguration(ZYL_ADAPTER *adapter, uint32_t *queuesPerPool, uint32_t *poolValue) {
  if (queuesPerPool == nullptr || poolValue == nullptr) return 1;
  *queuesPerPool = 0;
  if (adapter->MacType <= kZylZorbMacGorsi) return 0;
  uint8_t withRss = 0;
  uint32_t perPool = 0;
  PoolParameters(adapter, &withRss, &perPool);
  *poolValue = 128;
  if (withRss != 1 || perPool == 0) {
    *queuesPerPool = 16;
    return 0;
  }
  if (perPool == 2 || perPool == 4) {
    *queuesPerPool = perPool;
    return 0;
  }
  return 1;
}

void _ZylZorbSetupRedirectionTable(ZYL_ADAPTER *adapter) {
  const uint32_t registers = adapter->MacType == kZylZorbMacCundo ? 128 : 32;
  uint32_t q = 0, pool = 0;
  (void)ZylGetPoolConfiguration(adapter, &q, &pool);
  for (uint32_t i = 0; i < registers; ++i) {
    uint32_t value = 0;
    // No queues per pool: every entry names queue 0.
    for (uint32_t j = 0; j < 4 && q != 0; ++j) value |= ((4 * i + j) % q & 0xF) << (8 * j);
    ZylZorbWrite(adapter, RedirectionRegister(i), value);
  }
}

}  // namespace

ZYL_STATUS _ZylZorbSetRssMode(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (enable != 1) {
    ZylZorbWrite(adapter, kMrqc, 0);
    ZylZorbModify(adapter, kRxChecksum, kRxChecksumRss, 0);
    return 0;
  }
  _ZylZorbSetupRedirectionTable(adapter);
  ZylDelayMilliseconds(100);
  uint32_t v = ZylZorbRead(adapter, kMrqc);
  // Modes 10 and 11 already select the pools' scaling; leave them.
  if ((v & 0xFFFF) != 10 && (v & 0xFFFF) != 11) v |= 1;
  ZylZorbWrite(adapter, kMrqc, v | kMrqcHashFields);
  for (uint32_t w = 0; w < 10; ++w) ZylZorbWrite(adapter, kHashKey + 4 * w, kRssKey[w]);
  ZylZorbModify(adapter, kRxChecksum, 0, kRxChecksumRss);
  return 0;
}

namespace {

uint32_t _ZylZorbGetRedirectionTableEntry(ZYL_ADAPTER *adapter, uint32_t index) {
  const uint32_t value = ZylZorbRead(adapter, kRedirection | (index & 0x7C));
  return (value >> (8 * (index & 3))) & 0xF;
}

bool PoolMatches(ZYL_ADAPTER *adapter, uint32_t bits, uint32_t pool, uint32_t q, uint8_t mode) {
  if (adapter->MacType < kZylZorbMacHamli) return bits == pool || (q != 0 && bits == pool % q);
  // Without queues per pool the pool is its own bit.
  const uint32_t bit = q == 0 ? pool : mode == 1 ? pool / q : pool % q;
  return bit < 32 && (bits >> bit & 1) != 0;  // the layer reports pools 0-31
}

bool _ZylZorbFindReceiveAddress(ZYL_ADAPTER *adapter, uint8_t *address, uint32_t pool) {
  if (address == nullptr) return false;
  uint32_t q = 0;
  uint8_t mode = 0;
  (void)ZylGetQueueCapabilities(adapter, nullptr, &q, &mode);
  const uint32_t count = ZylGetReceiveAddressCount(adapter);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t entry[6] = {};
    uint32_t bits = 0;
    uint8_t valid = 0;
    if (ZylGetReceiveAddress(adapter, i, entry, &bits, &valid) != 0) continue;
    if (valid && PoolMatches(adapter, bits, pool, q, mode) && memcmp(entry, address, 6) == 0) return true;
  }
  return false;
}

ZYL_STATUS SelectQueues(ZYL_ADAPTER *adapter, uint32_t transmit, uint32_t receive) {
  (void)ZylSetCurrentTransmitQueue(adapter, transmit);
  return ZylSetCurrentReceiveQueue(adapter, receive);
}

void SetPacketBufferMode(ZYL_ADAPTER *adapter, uint32_t mode) {
  (void)_ZylZorbSetTxFifoSize(adapter, mode);
  (void)_ZylZorbSetRxFifoSize(adapter, mode);
}

ZYL_STATUS _ZylZorbSetTrafficClassModeGorsi(ZYL_ADAPTER *adapter, uint8_t enable, void *count) {
  if (count != nullptr) *static_cast<uint32_t *>(count) = 8;
  if (enable != 1) {
    SetPacketBufferMode(adapter, 0);
    ZylZorbModify(adapter, kGorsiTxControl, 0, kOneClass);
    ZylZorbModify(adapter, kGorsiRxControl, 0x80000000, 0);
    (void)ZylFreeReceiveResources(adapter);
    return SelectQueues(adapter, 0, 0);
  }
  SetPacketBufferMode(adapter, 1);
  ZylZorbModify(adapter, kGorsiTxControl, kOneClass, 0);
  ZylZorbModify(adapter, kGorsiRxControl, 0, 0x80000000);
  (void)ZylSetTxDescriptorType(adapter, 0);
  (void)ZylSetRxDescriptorType(adapter, 1);
  ZYL_STATUS status = 0;
  for (uint32_t i = 0; i < 8; ++i) status = SelectQueues(adapter, 4 * i, 8 * i);
  return status;
}

ZYL_STATUS _ZylZorbSetTrafficClassMode(ZYL_ADAPTER *adapter, uint8_t enable, void *count) {
  if (count != nullptr) *static_cast<uint32_t *>(count) = 8;
  if (enable != 1) {
    SetPacketBufferMode(adapter, 0);
    ZylZorbModify(adapter, kTxArbiter, 0, kOneClass);
    ZylZorbWrite(adapter, kRxPriorityMap, 0);
    ZylZorbWrite(adapter, kTxPriorityMap, 0);
    (void)ZylFreeReceiveResources(adapter);
    return SelectQueues(adapter, 0, 0);
  }
  SetPacketBufferMode(adapter, 1);
  ZylZorbModify(adapter, kTxArbiter, kOneClass, 0);
  ZylZorbModify(adapter, kMrqc, 0, 2);
  ZylZorbModify(adapter, kTxDcbControl, 0, 0xD);
  (void)ZylSetTxDescriptorType(adapter, 0);
  (void)ZylSetRxDescriptorType(adapter, 1);
  // The first queue of each class: 32 queues for classes 0-1, 16 for 2-3, 8 for 4-7.
  constexpr uint32_t kTransmit[8] = {0, 32, 64, 80, 96, 104, 112, 120};
  ZYL_STATUS status = 0;
  for (uint32_t i = 0; i < 8; ++i) status = SelectQueues(adapter, kTransmit[i], 16 * i);
  ZylZorbWrite(adapter, kRxPriorityMap, kPriorityToClass);
  ZylZorbWrite(adapter, kTxPriorityMap, kPriorityToClass);
  return status;
}

}  // namespace

void _ZylZorbSetRssSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->GetPoolConfiguration = _ZylZorbGetPoolConfiguration;
  t->SetRssMode = _ZylZorbSetRssMode;
  t->GetRedirectionTableEntry = _ZylZorbGetRedirectionTableEntry;
  t->FindReceiveAddress = _ZylZorbFindReceiveAddress;
  t->SetFifoSize = adapter->MacType == kZylZorbMacGorsi ? _ZylZorbSetTrafficClassModeGorsi : _ZylZorbSetTrafficClassMode;
}
