// Multi-queue set-ups for test traffic: receive-side scaling with its
// redirection table and hash key, the pool answers, the receive-address
// lookup by pool and the eight-traffic-class queue layout.
#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_i_offload.h"

namespace {

// The verification key published with receive-side scaling, bytes packed
// little-endian.
constexpr uint32_t kRssKey[10] = {0xDA565A6D, 0xC20E5B25, 0x3D256741, 0xB08FA343, 0xCB2BCAD0,
                                  0xB4307BAE, 0xA32DCB77, 0x0CF23080, 0x3BB7426A, 0xFA01ACBE};

uint32_t RedirectionRegister(uint32_t i) { return ZORB_RETA(i); }

// The layer's receive parameters: pools with RSS (byte 0), queues per pool (bytes 4-7).
void PoolParameters(ZYL_ADAPTER *adapter, uint8_t *withRss, uint32_t *perPool) {
  *withRss = adapter->ReceiveParameters[0];
  memcpy(perPool, &adapter->ReceiveParameters[4], sizeof(*perPool));
}

// Tells the redirection table how many queues to spread over. A count of 0 means no pools, as on
// Gorsi and older MACs; there *poolValue is left as the caller set it, although the status is 0.
ZYL_STATUS _ZylZorbGetPoolConfiguration(ZYL_ADAPTER *adapter, uint32_t *queuesPerPool, uint32_t *poolValue) {
  if (queuesPerPool == nullptr || poolValue == nullptr) return 1;
  *queuesPerPool = 0;
  if (adapter->MacType <= kZylZorbMacGorsi) return 0;
  uint8_t withRss = 0;
  uint32_t perPool = 0;
  PoolParameters(adapter, &withRss, &perPool);
  *poolValue = 128;
  // Without scaling inside the pools, or with no queue count given, the spread is over 16 queues.
  if (withRss != 1 || perPool == 0) {
    *queuesPerPool = 16;
    return 0;
  }
  // Pools with scaling may have 2 or 4 queues. Any other count, such as 3 or 8, returns 1 with
  // *queuesPerPool still 0.
  if (perPool == 2 || perPool == 4) {
    *queuesPerPool = perPool;
    return 0;
  }
  return 1;
}

void _ZylZorbSetupRedirectionTable(ZYL_ADAPTER *adapter) {
  // Each register holds four one-byte entries, so 32 registers make 128 entries and Cundo's 128
  // make 512.
  const uint32_t registers = adapter->MacType == kZylZorbMacCundo ? 128 : 32;
  // q starts at 0 and the status of the query is not used: a query that yields no queue count
  // gives a table that sends everything to queue 0.
  uint32_t q = 0, pool = 0;
  (void)ZylGetPoolConfiguration(adapter, &q, &pool);
  // Entries repeat the queue numbers in order. With q = 4, register 1 covers entries 4 to 7, which
  // become queues 0, 1, 2, 3 and pack to 0x03020100, the lowest entry in the lowest byte.
  for (uint32_t i = 0; i < registers; ++i) {
    uint32_t value = 0;
    // No queues per pool: every entry names queue 0.
    for (uint32_t j = 0; j < 4 && q != 0; ++j) value |= ((4 * i + j) % q & ZORB_RETA_ENTRY_MASK) << (8 * j);
    ZylZorbWrite(adapter, RedirectionRegister(i), value);
  }
}

}  // namespace

ZYL_STATUS _ZylZorbSetRssMode(ZYL_ADAPTER *adapter, uint8_t enable) {
  if (enable != 1) {
    ZylZorbWrite(adapter, ZORB_MRQC, 0);
    // ZylZorbModify takes the bits to clear, then the bits to set. The off path clears the bit
    // that the on path sets as its last step.
    ZylZorbModify(adapter, ZORB_RXCSUM, ZORB_RXCSUM_PCSD, 0);
    return 0;
  }
  // The table is written before MRQC turns scaling on, so that packets are not spread by entries
  // left from an earlier set-up.
  _ZylZorbSetupRedirectionTable(adapter);
  ZylDelayMilliseconds(100);
  uint32_t v = ZylZorbRead(adapter, ZORB_MRQC);
  // Modes 10 and 11 already select the pools' scaling; leave them.
  if ((v & ZORB_MRQC_MODE_MASK) != ZORB_MRQC_VMDQ_RSS_32P && (v & ZORB_MRQC_MODE_MASK) != ZORB_MRQC_VMDQ_RSS_64P)
    v |= ZORB_MRQC_RSSEN;
  ZylZorbWrite(adapter, ZORB_MRQC, v | ZORB_MRQC_RSS_FIELDS);
  for (uint32_t w = 0; w < 10; ++w) ZylZorbWrite(adapter, ZORB_RSSRK(w), kRssKey[w]);
  ZylZorbModify(adapter, ZORB_RXCSUM, 0, ZORB_RXCSUM_PCSD);
  return 0;
}

namespace {

uint32_t _ZylZorbGetRedirectionTableEntry(ZYL_ADAPTER *adapter, uint32_t index) {
  // Index 13 is register 3, byte 1. The register number wraps at 32, so index 130 reads entry 2;
  // _ZylZorbSetupRedirectionTable gives both the same queue, because its queue counts (2, 4 and
  // 16) all divide 128.
  const uint32_t value = ZylZorbRead(adapter, ZORB_RETA((index / 4) % 32));
  return (value >> (8 * (index & 3))) & ZORB_RETA_ENTRY_MASK;
}

bool PoolMatches(ZYL_ADAPTER *adapter, uint64_t bits, uint32_t pool, uint32_t q, uint8_t mode) {
  // Before Hamli the value is a single pool number and is compared as such; from Hamli on it is a
  // mask with one bit per pool.
  if (adapter->MacType < kZylZorbMacHamli) return bits == pool || (q != 0 && bits == pool % q);
  // Without queues per pool the pool is its own bit.
  const uint32_t bit = q == 0 ? pool : mode == 1 ? pool / q : pool % q;
  // A 64-bit value must not be shifted by 64 or more, so larger pool numbers simply do not match.
  // For pool 9 with q = 4, mode 1 tests bit 2 (9 / 4) and the other modes test bit 1 (9 % 4).
  return bit < 64 && (bits >> bit & 1) != 0;
}

bool _ZylZorbFindReceiveAddress(ZYL_ADAPTER *adapter, uint8_t *address, uint32_t pool) {
  if (address == nullptr) return false;
  uint32_t q = 0;
  uint8_t mode = 0;
  (void)ZylGetQueueCapabilities(adapter, nullptr, &q, &mode);
  const uint32_t count = ZylGetReceiveAddressCount(adapter);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t entry[6] = {};
    uint64_t bits = 0;
    uint8_t valid = 0;
    // An entry that cannot be read is passed over, so one failure does not hide a match further
    // on.
    if (ZylGetReceiveAddress(adapter, i, entry, &bits, &valid) != 0) continue;
    if (valid && PoolMatches(adapter, bits, pool, q, mode) && memcmp(entry, address, 6) == 0) return true;
  }
  return false;
}

// The status returned is the receive queue's; a failure to select the transmit queue is not
// reported.
ZYL_STATUS SelectQueues(ZYL_ADAPTER *adapter, uint32_t transmit, uint32_t receive) {
  (void)ZylSetCurrentTransmitQueue(adapter, transmit);
  return ZylSetCurrentReceiveQueue(adapter, receive);
}

void SetPacketBufferMode(ZYL_ADAPTER *adapter, uint32_t mode) {
  (void)_ZylZorbSetTxFifoSize(adapter, mode);
  (void)_ZylZorbSetRxFifoSize(adapter, mode);
}

ZYL_STATUS _ZylZorbSetTrafficClassModeGorsi(ZYL_ADAPTER *adapter, uint8_t enable, void *count) {
  // The class count is reported before the direction is looked at, so callers get 8 when switching
  // off as well.
  if (count != nullptr) *static_cast<uint32_t *>(count) = 8;
  if (enable != 1) {
    SetPacketBufferMode(adapter, 0);
    ZylZorbModify(adapter, ZORB_FCCFG, 0, ZORB_FCCFG_ONE_TC_GORSI);
    ZylZorbModify(adapter, ZORB_RX_TC_GORSI, ZORB_RX_TC_GORSI_EIGHT, 0);
    (void)ZylFreeReceiveResources(adapter);
    return SelectQueues(adapter, 0, 0);
  }
  SetPacketBufferMode(adapter, 1);
  ZylZorbModify(adapter, ZORB_FCCFG, ZORB_FCCFG_ONE_TC_GORSI, 0);
  ZylZorbModify(adapter, ZORB_RX_TC_GORSI, 0, ZORB_RX_TC_GORSI_EIGHT);
  (void)ZylSetTxDescriptorType(adapter, 0);
  (void)ZylSetRxDescriptorType(adapter, 1);
  ZYL_STATUS status = 0;
  // Visits the first queue of each class, 4 transmit and 8 receive queues apart. Class 7 comes
  // last, so transmit queue 28 and receive queue 56 stay selected, and the status is that of the
  // last selection.
  for (uint32_t i = 0; i < 8; ++i) status = SelectQueues(adapter, 4 * i, 8 * i);
  return status;
}

ZYL_STATUS _ZylZorbSetTrafficClassMode(ZYL_ADAPTER *adapter, uint8_t enable, void *count) {
  if (count != nullptr) *static_cast<uint32_t *>(count) = 8;
  if (enable != 1) {
    SetPacketBufferMode(adapter, 0);
    ZylZorbModify(adapter, ZORB_RTRPCS, 0, ZORB_RTRPCS_ONE_TC);
    // Zero in both maps puts every priority in class 0, which undoes the identity maps written
    // when the mode is switched on.
    ZylZorbWrite(adapter, ZORB_RTRUP2TC, 0);
    ZylZorbWrite(adapter, ZORB_RTTUP2TC, 0);
    (void)ZylFreeReceiveResources(adapter);
    return SelectQueues(adapter, 0, 0);
  }
  SetPacketBufferMode(adapter, 1);
  ZylZorbModify(adapter, ZORB_RTRPCS, ZORB_RTRPCS_ONE_TC, 0);
  ZylZorbModify(adapter, ZORB_MRQC, 0, ZORB_MRQC_DCB);
  ZylZorbModify(adapter, ZORB_MTQC, 0, ZORB_MTQC_DCB_MODE);
  (void)ZylSetTxDescriptorType(adapter, 0);
  (void)ZylSetRxDescriptorType(adapter, 1);
  // The first queue of each class: 32 queues for classes 0-1, 16 for 2-3, 8 for 4-7.
  constexpr uint32_t kTransmit[8] = {0, 32, 64, 80, 96, 104, 112, 120};
  ZYL_STATUS status = 0;
  // Receive queues are spaced evenly, 16 per class, while transmit queues follow the table above.
  // The loop ends with transmit queue 120 and receive queue 112 selected.
  for (uint32_t i = 0; i < 8; ++i) status = SelectQueues(adapter, kTransmit[i], 16 * i);
  ZylZorbWrite(adapter, ZORB_RTRUP2TC, ZORB_UP2TC_IDENTITY);
  ZylZorbWrite(adapter, ZORB_RTTUP2TC, ZORB_UP2TC_IDENTITY);
  return status;
}

}  // namespace

void _ZylZorbSetRssSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  t->GetPoolConfiguration = _ZylZorbGetPoolConfiguration;
  t->SetRssMode = _ZylZorbSetRssMode;
  t->GetRedirectionTableEntry = _ZylZorbGetRedirectionTableEntry;
  t->FindReceiveAddress = _ZylZorbFindReceiveAddress;
  // The SetFifoSize slot holds the traffic-class set-up, which resizes the packet buffers as its
  // first step. MacType must be known before this runs, since the Gorsi variant writes different
  // registers.
  t->SetFifoSize = adapter->MacType == kZylZorbMacGorsi ? _ZylZorbSetTrafficClassModeGorsi : _ZylZorbSetTrafficClassMode;
}
