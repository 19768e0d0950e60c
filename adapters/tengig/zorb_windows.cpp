// The controller's internal memories as diagnostics reach them through
// indirect register windows (packet buffer, descriptor caches), the largest
// frame, the identification registers and the configuration record.
#include <string.h>

#include "adapters/tengig/zorb_data.h"
#include "src/ident_i.h"

namespace {

// Gives diagnostics dword access to the packet buffer and the descriptor caches, and supplies the
// frame limit, identity word and configuration store. _ZylZorbSetWindowSlots chooses the handlers
// by MacType and puts them into the Operations table, so MacType must be known before it runs. A
// memory access selects a line through a control register and then moves one dword through a data
// window, which makes it several register accesses that must not be interleaved with another user
// of the same window. Callers pass dword indexes, while the sizes in the module record are bytes,
// hence the factors of four throughout.
constexpr uint32_t kMaxFrameGorsi = 8128;
constexpr uint32_t kMaxFrame = 15872;
// Line widths in bytes: a window shows one line at a time, so the width decides which dword of the
// window an address falls on.
constexpr uint32_t kLineGorsi = 16;
constexpr uint32_t kRxLine = 32;
constexpr uint32_t kTxLine = 16;

// Ten polls of 10 microseconds, about 100 in all; the later transmit cache gets the same total
// from 100 polls of 1.
constexpr uint32_t kCachePollsGorsi = 10;
constexpr uint32_t kCachePollGorsiUs = 10;
constexpr uint32_t kTxCachePolls = 100;
constexpr uint32_t kInternalSettleUs = 10;
constexpr uint32_t kRxCacheType = 1;
// Must agree with the type 1 row of the table below and with ReceiveCacheSize / 4, which is
// subtracted to rebase transmit indexes.
constexpr uint32_t kRxCacheDwords = 540;

// One internal memory: its selector, its length in dwords, which bounds the index, and the divisor
// that splits an index into quotient and remainder. There is no row for type 9.
struct InternalMemory {
  uint32_t type, dwords, divisor;
};
constexpr InternalMemory kInternalMemories[] = {
    {1, 540, 4}, {2, 336, 7}, {3, 128, 4}, {4, 2304, 9}, {5, 32, 4},
    {6, 256, 4}, {7, 2560, 5}, {8, 128, 4}, {10, 1024, 8}, {11, 256, 8},
};

constexpr uint32_t kOffloadFeatureBit = 1u << 17;
constexpr uint32_t kOffloadFeature = 0x20001;
constexpr uint32_t kNoValue = 0xFFFF;

using IdRecord = ZylDecodedIdWord;

constexpr uint32_t kConfigHeadBytes = 4, kConfigMidBytes = 4;

uint32_t Reg(ZYL_ADAPTER *adapter, uint32_t offset) { return ZylGetMacRegister32(adapter, offset); }
void Put(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value) { (void)ZylWriteMacRegister32(adapter, offset, value); }

uint32_t Total(ZYL_ADAPTER *adapter) { return _ZylZorbGetPacketBufferMemorySize(adapter); }

// One dword of the packet buffer: the receive buffer, then the transmit one.
ZYL_STATUS PacketBufferDword(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *read, uint32_t write, uint32_t rxLine,
                             uint32_t txLine) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  // Guards the multiplication: index 0x40000000 times 4 would wrap to 0 and pass the size check
  // below.
  if (index > UINT32_MAX / 4) return 1;
  uint32_t b = 4 * index;
  if (b >= Total(adapter)) return 1;
  // The remainder picks the dword within the line: byte 36 with 32-byte lines lies 4 bytes into
  // the window.
  uint32_t control = ZORB_RX_BUF_WINDOW_CTL, data = ZORB_RX_BUF_WINDOW_DATA + b % rxLine;
  if (b >= module->ReceiveFifoSize) {
    // Past the receive buffer the address restarts at zero for the transmit buffer, and control
    // and data move to the transmit window together.
    b -= module->ReceiveFifoSize;
    control = ZORB_TX_BUF_WINDOW_CTL;
    data = ZORB_TX_BUF_WINDOW_DATA + b % txLine;
  }
  uint32_t line = b & ZORB_BUF_WINDOW_ADDR_MASK;
  // This generation's transmit window takes a line address twice as large; its receive window does
  // not.
  if (adapter->MacType == kZylZorbMacHamli && control == ZORB_TX_BUF_WINDOW_CTL) line *= 2;
  if (read != nullptr) {
    // The line must be requested before the data register is read, or the window still shows an
    // earlier line.
    Put(adapter, control, line | ZORB_BUF_WINDOW_READ);
    *read = Reg(adapter, data);
  } else {
    Put(adapter, control, line);
    // The dword is placed in the window first, and the write bit then sends it to the selected
    // line.
    Put(adapter, data, write);
    Put(adapter, control, line | ZORB_BUF_WINDOW_WRITE);
  }
  return 0;
}

ZYL_STATUS _ZylZorbReadPacketBufferDword(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value, uint32_t rxLine,
                                         uint32_t txLine) {
  // A null pointer means "write" to PacketBufferDword, so without this check a bad read call would
  // store 0 in the packet buffer.
  if (value == nullptr) return 1;
  return PacketBufferDword(adapter, index, value, 0, rxLine, txLine);
}
ZYL_STATUS _ZylZorbWritePacketBufferDword(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value, uint32_t rxLine,
                                          uint32_t txLine) {
  return PacketBufferDword(adapter, index, nullptr, value, rxLine, txLine);
}

// The later generations have 32-byte receive lines and 16-byte transmit lines; the gorsi variants
// below use 16 for both.
ZYL_STATUS _ZylZorbReadPacketBufferMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value) {
  return _ZylZorbReadPacketBufferDword(adapter, index, value, kRxLine, kTxLine);
}
ZYL_STATUS _ZylZorbWritePacketBufferMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value) {
  return _ZylZorbWritePacketBufferDword(adapter, index, value, kRxLine, kTxLine);
}
ZYL_STATUS _ZylZorbReadPacketBufferMemory32Gorsi(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value) {
  return _ZylZorbReadPacketBufferDword(adapter, index, value, kLineGorsi, kLineGorsi);
}
ZYL_STATUS _ZylZorbWritePacketBufferMemory32Gorsi(ZYL_ADAPTER *adapter, uint32_t index, uint32_t value) {
  return _ZylZorbWritePacketBufferDword(adapter, index, value, kLineGorsi, kLineGorsi);
}

// Stores the smaller of the generation's limit and the largest DMA buffer: on gorsi a 4096-byte
// DMA limit gives 4096, and a 16384-byte one gives 8128.
ZYL_STATUS _ZylZorbGetMaxFrameSize(ZYL_ADAPTER *adapter) {
  uint32_t size = adapter->MacType == kZylZorbMacGorsi ? kMaxFrameGorsi : kMaxFrame;
  uint32_t largest = ZylGetMaxDmaBufferSize();
  adapter->PacketBufferSize = size < largest ? size : largest;
  return 0;
}

// The result is in bytes although its slot is called GetMaxQueueCount, which is why the cache
// readers divide by four before comparing an index.
uint32_t _ZylZorbGetCacheMemorySize(ZYL_ADAPTER *adapter) {
  ZylZorbAdapterInterface *module = ZylZorbInterface(adapter);
  return module->ReceiveCacheSize + module->TransmitCacheSize;
}

// Gives a half-open range in dwords, receive cache for flag 0 and transmit cache for any other
// flag. With 2160 receive bytes of 3000 in total, that is 0 to 540 or 540 to 750.
ZYL_STATUS _ZylZorbGetCacheMemoryRange(ZYL_ADAPTER *adapter, uint32_t flag, uint32_t *start, uint32_t *end) {
  if (start == nullptr || end == nullptr) return 1;
  uint32_t receive = ZylZorbInterface(adapter)->ReceiveCacheSize;
  *start = flag == 0 ? 0 : receive;
  *end = flag == 0 ? receive : ZylGetMaxQueueCount(adapter);
  *start /= 4;
  *end /= 4;
  return 0;
}

// Polls a cache window while its busy bit is up (gorsi) or until its ready
// bit comes (the later generations).
void PollWhile(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t bit, bool set, uint32_t polls, uint32_t us) {
  for (uint32_t i = 0; i < polls; ++i) {
    if (!set) ZylDelayMicroseconds(us);
    // Leaves as soon as the bit differs from the state being waited out. Running out of polls is
    // not reported, so callers read the data window either way.
    if (((Reg(adapter, offset) & bit) != 0) != set) return;
    if (set) ZylDelayMicroseconds(us);
  }
}

ZYL_STATUS _ZylZorbReadCacheMemory32Gorsi(ZYL_ADAPTER *adapter, uint32_t i, uint32_t *value) {
  if (value == nullptr || i >= ZylGetMaxQueueCount(adapter) / 4) return 1;
  uint32_t rxDwords = ZylZorbInterface(adapter)->ReceiveCacheSize / 4;
  uint32_t control = ZORB_RX_CACHE_CTL_GORSI, data = ZORB_RX_CACHE_DATA_GORSI, keep = ~ZORB_RX_CACHE_INDEX_MASK_GORSI;
  if (i >= rxDwords) {
    i -= rxDwords;
    control = ZORB_TX_CACHE_CTL_GORSI;
    data = ZORB_TX_CACHE_DATA_GORSI;
    keep = ~ZORB_TX_CACHE_INDEX_MASK_GORSI;
  }
  // The shift binds tighter than the mask, so the line number is moved into place and then clipped
  // to its field; the register's other bits are kept. Setting the busy bit starts the fetch.
  Put(adapter, control,
      (Reg(adapter, control) & keep) | ((i / 4) << ZORB_CACHE_INDEX_SHIFT_GORSI & ~keep) | ZORB_CACHE_BUSY_GORSI);
  PollWhile(adapter, control, ZORB_CACHE_BUSY_GORSI, true, kCachePollsGorsi, kCachePollGorsiUs);
  *value = Reg(adapter, data + 4 * (i % 4));
  return 0;
}

// An unknown type or an index past the memory's end returns 0 without touching a register, which
// the caller cannot tell from a stored zero.
uint32_t _ZylZorbReadInternalMemory(ZYL_ADAPTER *adapter, uint32_t index, uint32_t type) {
  for (const InternalMemory &m : kInternalMemories) {
    if (m.type != type || index >= m.dwords) continue;
    Put(adapter, ZORB_INTERNAL_MEM_ADDR,
        (index / m.divisor) | (index % m.divisor) << ZORB_INTERNAL_MEM_TYPE_SHIFT |
            type << ZORB_INTERNAL_MEM_TYPE_SHIFT);
    // There is no ready bit to poll here, so a fixed wait lets the data register settle.
    ZylDelayMicroseconds(kInternalSettleUs);
    return Reg(adapter, ZORB_INTERNAL_MEM_DATA);
  }
  return 0;
}

ZYL_STATUS _ZylZorbReadCacheMemory32(ZYL_ADAPTER *adapter, uint32_t i, uint32_t *value) {
  if (value == nullptr || i >= ZylGetMaxQueueCount(adapter) / 4) return 1;
  if (i < kRxCacheDwords) {
    *value = _ZylZorbReadInternalMemory(adapter, i, kRxCacheType);
    return 0;
  }
  i -= ZylZorbInterface(adapter)->ReceiveCacheSize / 4;
  Put(adapter, ZORB_TX_CACHE_CTL, i / 4);
  PollWhile(adapter, ZORB_TX_CACHE_CTL, ZORB_TX_CACHE_CTL_READY, false, kTxCachePolls, 1);
  *value = Reg(adapter, ZORB_TX_CACHE_DATA + 4 * (i % 4));
  return 0;
}

uint32_t _ZylZorbGetOffloadFeature(ZYL_ADAPTER *adapter) {
  // The capability is tested on bit 17 alone, but the answer also carries bit 0.
  return (adapter->OffloadCapabilities & kOffloadFeatureBit) != 0 ? kOffloadFeature : 0;
}
uint32_t _ZylZorbNoValue(ZYL_ADAPTER *) { return kNoValue; }

uint64_t ReadIdWord(ZYL_ADAPTER *adapter, uint32_t low, uint32_t high) {
  uint64_t v = Reg(adapter, low);
  // The cast comes before the shift; shifting a 32-bit value by 32 would be undefined.
  return v | (uint64_t)Reg(adapter, high) << 32;
}

// The first generation keeps its identity word in other registers and in
// the signed encoding.
ZYL_STATUS _ZylZorbReadIdRegistersGorsi(ZYL_ADAPTER *adapter, void *out, uint32_t size) {
  if (out == nullptr || size < sizeof(IdRecord)) return 1;
  uint64_t v = ReadIdWord(adapter, ZORB_ID_LOW_GORSI, ZORB_ID_HIGH_GORSI);
  // An all-zero word counts as no identity, and the output buffer is left untouched.
  if (v == 0) return ZylStatusNotImplemented();
  IdRecord r;
  bool valid = ZylDecodeSignedIdWord(v, &r);
  // The record is copied even when decoding finds it invalid, so a failing status does not mean an
  // unchanged buffer.
  memcpy(out, &r, sizeof(r));
  return valid ? 0 : ZylStatusNotImplemented();
}

ZYL_STATUS _ZylZorbReadIdRegisters(ZYL_ADAPTER *adapter, void *out, uint32_t size) {
  if (out == nullptr || size < sizeof(IdRecord)) return 1;
  uint64_t v = ReadIdWord(adapter, ZORB_ID_LOW, ZORB_ID_HIGH);
  if (v == 0) return ZylStatusNotImplemented();
  IdRecord r;
  // Clears Valid, which is set further down just for an accepted word, and any padding, since the
  // whole record is copied out byte by byte.
  memset(&r, 0, sizeof(r));
  r.Raw = v;
  // The arguments are a start bit and a length, and the fields follow one another: 0-1, 2-5, 6-11,
  // flag 12, 13-18, flag 19, 20-25, 26-30, 31-56, and flag 63. Bits 57 to 62 are not decoded but
  // remain in Raw.
  r.A = (uint8_t)ZylReversedField(v, 0, 2);
  r.B = (uint8_t)ZylReversedField(v, 2, 4);
  r.C = (uint8_t)ZylReversedField(v, 6, 6);
  r.G = (uint8_t)ZylReversedField(v, 13, 6);
  r.H = (uint8_t)ZylReversedField(v, 20, 6);
  r.D = (uint16_t)ZylReversedField(v, 26, 5);
  r.E = ZylReversedField(v, 31, 26);
  r.I = (uint8_t)((v >> 63) & 1);
  r.GNegative = (uint8_t)((v >> 12) & 1);
  r.HNegative = (uint8_t)((v >> 19) & 1);
  ZYL_STATUS status = ZylStatusNotImplemented();
  // Accepts 6 to 12. Other values keep the not-implemented status, yet the decoded record is still
  // copied out.
  if (r.B > 5 && r.B <= 12) {
    r.Valid = 1;
    status = 0;
  }
  memcpy(out, &r, sizeof(r));
  return status;
}

// Stores a new configuration record; its first and its seventh dword may
// change without marking the record changed.
ZYL_STATUS _ZylZorbStoreConfigRecord(ZYL_ADAPTER *adapter, void *record) {
  if (record == nullptr) return 1;
  ZylStoreConfigRecord(adapter, record, kConfigHeadBytes, kConfigMidBytes);
  return 0;
}

}  // namespace

void _ZylZorbSetWindowSlots(ZYL_ADAPTER *adapter) {
  ZylAdapterFunctionTable *t = &adapter->Operations;
  const bool gorsi = adapter->MacType == kZylZorbMacGorsi;
  t->GetPacketBufferSizes = _ZylZorbGetMaxFrameSize;
  t->ReadPacketBufferMemory32 = gorsi ? _ZylZorbReadPacketBufferMemory32Gorsi : _ZylZorbReadPacketBufferMemory32;
  t->WritePacketBufferMemory32 = gorsi ? _ZylZorbWritePacketBufferMemory32Gorsi : _ZylZorbWritePacketBufferMemory32;
  // Some slots hold something other than their name says: this one and the next two serve the
  // descriptor caches, not a queue table.
  t->GetMaxQueueCount = _ZylZorbGetCacheMemorySize;
  t->GetQueueRange = _ZylZorbGetCacheMemoryRange;
  t->ReadQueueTableEntry = gorsi ? _ZylZorbReadCacheMemory32Gorsi : _ZylZorbReadCacheMemory32;
  t->ModuleQuery = _ZylZorbGetOffloadFeature;
  t->GetInterruptMask = _ZylZorbNoValue;
  t->GetDecodedHardwareInfo =
      adapter->MacType >= kZylZorbMacHamli ? _ZylZorbReadIdRegisters : _ZylZorbReadIdRegistersGorsi;
  t->SetConfigurationBlock = _ZylZorbStoreConfigRecord;
}
