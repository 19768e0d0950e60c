// The gigabit module's test traffic through the adapter layer, on the
// gigabit model's rings: queue resources, frames looped back in both
// descriptor formats, the counters, the wire log, the receive bound,
// resource counting and queue selection.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "gigdata_fixture.h"
#include "adapters/gigabit/corla_txrx.h"
#include "src/devicegen_i.h"
#include "platform/sim/board.h"
#include "platform/sim/nic/gigabit/gigabit.h"
#include "platform/sim/nic/model.h"
#include "testbed_accounting.h"

namespace {

namespace gb = sim::nic::gigabit;

constexpr uint32_t kTxRxFlag = 0x80000000;
constexpr uint32_t kRctl = 0x100, kRctlMacLoopback = 0x40;
constexpr ZYL_STATUS kUnavailable = 0xC86A2014;

struct Open : gigdata::Open {
  explicit Open(uint16_t device = 0x10C9, const std::string &ini = "") : gigdata::Open(device, kTxRxFlag, ini) {}
  gb::Traffic &traffic() const { return gb::StateOf(*f).traffic; }
  // Started, both units on, and in MAC loopback when asked.
  void Run(bool loop) {
    ASSERT_EQ(ZylStartAdapter(handle), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(handle, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(handle, 1), 0u);
    if (loop) {
      uint32_t rctl = 0;
      ZylReadMacRegister32(handle, kRctl, &rctl);
      ZylWriteMacRegister32(handle, kRctl, rctl | kRctlMacLoopback);
    }
  }
};

std::vector<uint8_t> FrameOf(uint32_t size, uint32_t number) {
  std::vector<uint8_t> frame(size);
  for (uint32_t i = 0; i < size; ++i) frame[i] = (uint8_t)(number * 7 + i);
  return frame;
}

// Polls the receive queue until a frame is there (virtual time only).
ZYL_STATUS ReceiveWithin(ZYL_ADAPTER *handle, std::vector<uint8_t> *back, uint32_t room) {
  back->assign(room, 0);
  ZYL_STATUS status = 1;
  for (int poll = 0; poll < 1000 && status != 0; ++poll) {
    uint32_t length = room, flags = 0;
    status = ZylReceiveData(handle, back->data(), &length, &flags);
    if (status == 0) back->resize(length);
    else ZylDelayMicroseconds(10);
  }
  return status;
}

TEST(GigdataTraffic, SlotEightyDefaults) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(a.module()->tx_queue_count, 16u);
  EXPECT_EQ(ZylAllocateTransmitResources(a.handle, 0xFFFFFFFF, nullptr), 0u);
  EXPECT_EQ(_ZylCorlaTxQueue(a.handle, 0)->Count, 32u);
  for (uint32_t q = 1; q < 16; ++q) EXPECT_EQ(_ZylCorlaTxQueue(a.handle, q)->Count, 8u) << q;
  EXPECT_EQ(a.handle->TransmitBufferPool.Count, 64u);
  EXPECT_EQ(ZylAllocateReceiveResources(a.handle, 0xFFFFFFFF, nullptr), 0u);
  EXPECT_EQ(_ZylCorlaRxQueue(a.handle, 0)->Count, 64u);
  EXPECT_EQ(_ZylCorlaRxQueue(a.handle, 1)->Ring, nullptr) << "other receive queues wait for their selection";
  // Again: nothing new.
  uint8_t *ring = _ZylCorlaTxQueue(a.handle, 0)->Ring;
  EXPECT_EQ(ZylAllocateTransmitResources(a.handle, 0xFFFFFFFF, nullptr), 0u);
  EXPECT_EQ(_ZylCorlaTxQueue(a.handle, 0)->Ring, ring);
  // Freeing twice is harmless.
  EXPECT_EQ(ZylFreeTransmitResources(a.handle), 0u);
  EXPECT_EQ(ZylFreeTransmitResources(a.handle), 0u);
  EXPECT_EQ(_ZylCorlaTxQueue(a.handle, 0)->Ring, nullptr);
}

TEST(GigdataTraffic, AnAmountIsRoundedUpToEight) {
  Open a(0x10A7);
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(ZylAllocateTransmitResources(a.handle, 20, nullptr), 0u);
  EXPECT_EQ(_ZylCorlaTxQueue(a.handle, 0)->Count, 24u);
  EXPECT_EQ(a.handle->TransmitBufferPool.Count, 20u);
}

// Counts whose rings (or the pool's table before them) would not fit 32
// bits of bytes get nothing: through the layer, and per queue as the
// module's own set-up reaches them.
TEST(GigdataTraffic, CountsWhoseRingsWrapAreRefused) {
  Open a(0x10A7);
  ASSERT_EQ(a.status, 0u);
  for (uint32_t amount : {0x0FFFFFF9u, 0x10000000u, 0x1FFFFFF9u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(testing::Message() << std::hex << amount);
    ZylCorlaTxQueue *tx = _ZylCorlaTxQueue(a.handle, 0);
    EXPECT_EQ(ZylAllocateTransmitResources(a.handle, amount, nullptr), 0xC86A2013u);
    EXPECT_EQ(a.handle->TransmitBufferPool.Count, 0u);
    EXPECT_EQ(ZylCorlaAllocateTransmitResources(a.handle, amount, 0, tx), 0xC86A2013u);
    EXPECT_EQ(tx->Ring, nullptr);
    EXPECT_EQ(tx->BufferIndex, nullptr);
    EXPECT_EQ(ZylAllocateReceiveResources(a.handle, amount, nullptr), 0xC86A2013u);
    EXPECT_EQ(_ZylCorlaRxQueue(a.handle, 0)->Ring, nullptr);
    EXPECT_EQ(_ZylCorlaRxQueue(a.handle, 0)->Buffers, nullptr);
  }
}

// A hundred frames from the smallest to the largest come back byte-exact,
// in both descriptor formats, and the counters say so.
TEST(GigdataTraffic, HundredFramesLoopBackByteExact) {
  for (uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    Open a;
    ASSERT_EQ(a.status, 0u);
    if (type == 1) {
      ASSERT_EQ(ZylSetTxDescriptorType(a.handle, 1), 0u);
      ASSERT_EQ(ZylSetRxDescriptorType(a.handle, 1), 0u);
    }
    a.Run(true);
    for (uint32_t n = 0; n < 100; ++n) {
      uint32_t size = 60 + n * (1514 - 60) / 99;
      std::vector<uint8_t> sent = FrameOf(size, n), back;
      ASSERT_EQ(ZylTransmitData(a.handle, sent.data(), size, nullptr), 0u) << n;
      ASSERT_EQ(ReceiveWithin(a.handle, &back, 2048), 0u) << n;
      ASSERT_EQ(back, sent) << n;
    }
    EXPECT_EQ(a.traffic().looped, 100u);
    EXPECT_TRUE(a.traffic().wire.empty());
    EXPECT_EQ(ZylUpdateStatistics(a.handle, 1, 1), 0u);
    EXPECT_EQ(a.module()->statistics[43], 100u) << "transmitted";
    EXPECT_EQ(a.module()->statistics[42], 100u) << "received";
    // Every pool buffer came back once counted.
    uint32_t free = 0;
    EXPECT_EQ(ZylGetTransmitResourceCount(a.handle, &free), 0u);
    EXPECT_EQ(free, 31u);
  }
}

TEST(GigdataTraffic, WithoutLoopbackFramesGoToTheWireLog) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  a.Run(false);
  std::vector<uint8_t> sent = FrameOf(60, 1);
  // A flags word without its end-of-packet bit still sends the whole frame.
  uint32_t flags = 0;
  EXPECT_EQ(ZylTransmitDataAndWait(a.handle, sent.data(), 60, 0, &flags), 0u);
  ASSERT_EQ(a.traffic().wire.size(), 1u);
  EXPECT_EQ(a.traffic().wire[0], sent);
  std::string line = "nic.0 wire 60 ";
  for (uint8_t b : sent) {
    char hex[3];
    snprintf(hex, sizeof(hex), "%02x", b);
    line += hex;
  }
  bool logged = false;
  for (const std::string &e : sim::Events()) logged |= e.find(line) != std::string::npos;
  EXPECT_TRUE(logged);
  std::vector<uint8_t> back;
  EXPECT_EQ(ReceiveWithin(a.handle, &back, 2048), kUnavailable) << "nothing came back";
}

// The written-back length is the device's word: a receive never copies
// more than the receive buffer holds.
TEST(GigdataTraffic, AReceiveCopiesAtMostTheBuffer) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  a.Run(true);
  std::vector<uint8_t> sent = FrameOf(100, 3);
  ASSERT_EQ(ZylTransmitData(a.handle, sent.data(), 100, nullptr), 0u);
  ZylDelayMicroseconds(100);
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(a.handle, 0);
  uint8_t *d = q->Ring;
  ASSERT_NE(d[12] & 1, 0) << "written back";
  d[8] = 0xFF;  // length 0xFFFF
  d[9] = 0xFF;
  std::vector<uint8_t> back(0x10000);
  uint32_t length = (uint32_t)back.size();
  EXPECT_EQ(ZylReceiveData(a.handle, back.data(), &length, nullptr), 0u);
  EXPECT_EQ(length, _ZylCorlaBufferBytes());
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), back.begin()));
}

TEST(GigdataTraffic, LegacyFlagsAndACallerLengthShorterThanTheFrame) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  a.Run(true);
  std::vector<uint8_t> sent = FrameOf(200, 4);
  ASSERT_EQ(ZylTransmitData(a.handle, sent.data(), 200, nullptr), 0u);
  ZylDelayMicroseconds(100);
  uint8_t *d = _ZylCorlaRxQueue(a.handle, 0)->Ring;
  d[13] = 0x80;  // an error byte beside status 0x03
  std::vector<uint8_t> back(64);
  uint32_t length = 64, flags = 0;
  uint8_t descriptor[16];
  EXPECT_EQ(ZylReceiveDataAndDescriptor(a.handle, back.data(), &length, descriptor, &flags), 0u);
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(flags, 0x81u);
  EXPECT_EQ(descriptor[12], 0x03);
  EXPECT_EQ(_ZylCorlaRxQueue(a.handle, 0)->NextToClean, 1u);
  uint32_t ready = 7;
  EXPECT_EQ(ZylCheckCompletions(a.handle, &ready), 0u);
  EXPECT_EQ(ready, 0u);
}

TEST(GigdataTraffic, TransmitResourceCounts) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  a.Run(false);
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(a.handle, 0);
  uint32_t count = 0;
  // Head/tail arithmetic on an idle ring, and write-back counting.
  EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(a.handle, 0, &count), 0u);
  EXPECT_EQ(count, q->Count - 1);
  EXPECT_EQ(ZylSetResourceCalculationMethod(a.handle, 1, 1), 0u);
  EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(a.handle, 0, &count), 0u);
  EXPECT_EQ(count, q->Count - 1);
  EXPECT_EQ(ZylSetResourceCalculationMethod(a.handle, 2, 1), 0u);
  ZylWriteMacRegister32(a.handle, q->HeadRegister, 5);
  ZylWriteMacRegister32(a.handle, q->TailRegister, 4);
  EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(a.handle, 0, &count), 0u);
  EXPECT_EQ(count, 0u) << "tail one behind the head: the ring is full";
  EXPECT_EQ(ZylSetResourceCalculationMethod(a.handle, 4, 0), 1u) << "head write-back is for transmit only";
  EXPECT_EQ(ZylGetSupportedResourceCalculationMethods(a.handle, 1), 7u);
  // A descriptor without end of packet needs four free; with it three.
  uint32_t context[4] = {0, 0, 0x20200000, 0};
  q->NextToUse = 0;
  ZylWriteMacRegister32(a.handle, q->HeadRegister, 0);
  ZylWriteMacRegister32(a.handle, q->TailRegister, 0);
  EXPECT_EQ(ZylSetResourceCalculationMethod(a.handle, 2, 1), 0u);
  // Fill until three are left, by hand: tail = count - 4.
  ZylWriteMacRegister32(a.handle, q->TailRegister, q->Count - 4);
  q->NextToUse = q->Count - 4;
  EXPECT_EQ(ZylTransmitDescriptor(a.handle, context), kUnavailable);
  uint32_t data[4] = {0, 0, 0x0B000000, 0};
  std::vector<uint8_t> frame = FrameOf(60, 9);
  EXPECT_EQ(ZylTransmitDataAndDescriptor(a.handle, frame.data(), 60, data, nullptr), 0u);
}

TEST(GigdataTraffic, FirstSelectionOfAQueueAllocatesIt) {
  Open a(0x10A7);  // four queues each way
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  EXPECT_EQ(ZylSetCurrentReceiveQueue(a.handle, 3), 0u);
  EXPECT_EQ(_ZylCorlaRxQueue(a.handle, 3)->Count, 16u);
  uint32_t base = 0;
  ZylReadMacRegister32(a.handle, 0x2B08, &base);
  EXPECT_EQ(base, 16u * 16) << "queue 3's ring length programmed";
  EXPECT_EQ(ZylGetCurrentReceiveQueue(a.handle), 3u);
  EXPECT_EQ(ZylSetCurrentReceiveQueue(a.handle, 4), 1u);
  EXPECT_EQ(ZylGetCurrentReceiveQueue(a.handle), 3u);
  ZylQueueInfo info;
  EXPECT_EQ(ZylGetTransmitQueueInfoOnQueue(a.handle, 4, &info), 1u);
  EXPECT_EQ(ZylSetCurrentTransmitQueue(a.handle, 0), 0u);
  EXPECT_TRUE(ZylIsQueueEnabled(a.handle, 0, 1)) << "selection enables the queue";
}

TEST(GigdataTraffic, ReceiveAddressPoolsAndFilters) {
  for (auto c : {std::pair<uint16_t, uint32_t>{0x1521, 1}, {0x10A7, 2}}) {
    Open a(c.first);
    ASSERT_EQ(a.status, 0u);
    ZylWriteMacRegister32(a.handle, 0x5404, 0x80080000);
    uint8_t address[6];
    uint64_t pool = 9;
    uint8_t valid = 0;
    EXPECT_EQ(ZylGetReceiveAddress(a.handle, 0, address, &pool, &valid), 0u);
    EXPECT_EQ(pool, c.second) << std::hex << c.first;
    EXPECT_EQ(valid, 1);
  }
  Open a;
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(ZylSetPromiscuousMode(a.handle, 5), 0u);
  uint32_t rctl = 0;
  ZylReadMacRegister32(a.handle, kRctl, &rctl);
  EXPECT_EQ(rctl & 0x8018, 0x8008u);
  EXPECT_EQ(ZylSetVlanTagging(a.handle, 1), 0u);
  EXPECT_TRUE(ZylSetVlanFilter(a.handle, 5));
  EXPECT_FALSE(ZylSetVlanFilter(a.handle, 33)) << "word 1 is cleared";
}

// Receive address entries stop at the table's end: the registers past it
// are the VLAN filter table's.
TEST(GigdataTraffic, AReceiveAddressPastTheTableIsRefused) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  uint32_t count = ZylGetReceiveAddressCount(a.handle);
  ASSERT_GT(count, 0u);
  uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  for (uint32_t index : {count, 100u}) {
    ZylWriteMacRegister32(a.handle, 0x5600 + 4 * 96, 0x12345678);
    ZylWriteMacRegister32(a.handle, 0x5600 + 4 * 97, 0x9ABCDEF0);
    EXPECT_NE(ZylSetReceiveAddress(a.handle, mac, index), 0u) << index;
    uint32_t w96 = 0, w97 = 0;
    ZylReadMacRegister32(a.handle, 0x5600 + 4 * 96, &w96);
    ZylReadMacRegister32(a.handle, 0x5600 + 4 * 97, &w97);
    EXPECT_EQ(w96, 0x12345678u) << index;
    EXPECT_EQ(w97, 0x9ABCDEF0u) << index;
  }
  EXPECT_EQ(ZylSetReceiveAddress(a.handle, mac, count - 1), 0u);
  uint8_t back[6];
  uint64_t pool = 0;
  uint8_t valid = 0;
  ASSERT_EQ(ZylGetReceiveAddress(a.handle, count - 1, back, &pool, &valid), 0u);
  EXPECT_EQ(memcmp(back, mac, 6), 0);
}

// A stop with frames still in the ring, then a start: the set-up gives
// their buffers back, so restarts never drain the pool.
TEST(GigdataTraffic, RestartsGiveBackTheBuffersOfFramesInFlight) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  std::vector<uint8_t> frame = FrameOf(60, 3);
  // The transmit unit stays off: every frame is still in the ring at the stop.
  for (int cycle = 0; cycle < 70; ++cycle) {
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u) << cycle;
    ASSERT_EQ(ZylTransmitData(a.handle, frame.data(), 60, nullptr), 0u) << cycle;
    ASSERT_EQ(ZylTransmitData(a.handle, frame.data(), 60, nullptr), 0u) << cycle;
    ASSERT_EQ(ZylStopAdapter(a.handle), 0u) << cycle;
  }
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  EXPECT_EQ(_ZylGetFreeTransmitBufferCount(a.handle), a.handle->TransmitBufferPool.Count);
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(a.handle, 0);
  for (uint32_t i = 0; i < q->Count; ++i) EXPECT_EQ(q->BufferIndex[i], 0xFFFFFFFFu) << i;
}

TEST(GigdataTraffic, ReleaseLeavesNothingBehind) {
  testbed::Outstanding before = testbed::Outstanding::Now();
  {
    Open a;
    ASSERT_EQ(a.status, 0u);
    a.Run(true);
    std::vector<uint8_t> sent = FrameOf(60, 0), back;
    ASSERT_EQ(ZylTransmitData(a.handle, sent.data(), 60, nullptr), 0u);
  }
  EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
}

}  // namespace

namespace {

// What the extended and advanced write-back tells beyond done and length.
TEST(GigdataTraffic, TypedWriteBackFlags) {
  struct Case {
    uint16_t device;
    uint32_t d0, d2bits;
    uint32_t flags;
  } cases[] = {
      {0x10C9, 1u << 12 | 1u << 15 | 5u << 4, 1u << 17 | 1u << 27, 0x1 | 0x20000 | 5u << 20},  // MAC id 62
      {0x10C9, 0, 1u << 17 | 1u << 28, 0x1 | 0x4000 | 0x10},  // no checksum bits: the packet type; bit 28 an error too
      {0x1521, 6, 0, 0x1 | 6u << 23},                         // MAC id 65: the packet type in D0 bits 3:0
      {0x1521, 0, 1u << 24, 0x1 | 0x2},                       // an error bit
  };
  for (const Case &c : cases) {
    Open a(c.device);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylSetRxDescriptorType(a.handle, 1), 0u);
    a.Run(true);
    std::vector<uint8_t> sent = FrameOf(60, 5);
    ASSERT_EQ(ZylTransmitData(a.handle, sent.data(), 60, nullptr), 0u);
    ZylDelayMicroseconds(100);
    uint8_t *d = _ZylCorlaRxQueue(a.handle, 0)->Ring;
    uint32_t d2 = 0;
    memcpy(&d2, d + 8, 4);
    ASSERT_EQ(d2 & 3, 3u) << "done, end of packet";
    d2 |= c.d2bits;
    memcpy(d + 8, &d2, 4);
    memcpy(d, &c.d0, 4);
    uint32_t hash = 0xCAFE;
    memcpy(d + 4, &hash, 4);
    std::vector<uint8_t> back(128);
    uint32_t length = 128, flags = 0;
    EXPECT_EQ(ZylReceiveData(a.handle, back.data(), &length, &flags), 0u);
    EXPECT_EQ(flags, c.flags) << std::hex << c.device << " " << c.d0;
    EXPECT_EQ(length, 60u);
    uint32_t kept = 0;
    memcpy(&kept, a.handle->ReceiveParameters, 4);
    EXPECT_EQ(kept, c.device == 0x1521 ? hash : 0u) << "the receive hash, from MAC id 64 on";
  }
}

// A frame the device never takes times out; with head write-back the wait
// ends when the device reports the head at the tail, and the next count
// gives the frame's pool buffer back.
TEST(GigdataTraffic, TransmitWaitTimesOutOrEndsByHeadWriteBack) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(a.handle, 0);
  std::vector<uint8_t> frame = FrameOf(60, 1);
  EXPECT_EQ(ZylTransmitDataAndWaitOnQueue(a.handle, 0, frame.data(), 60, 5, nullptr), 0xC86A2024u)
      << "the transmit unit is off";
  // A head write-back outside the ring counts nothing and says so.
  ASSERT_EQ(ZylSetResourceCalculationMethod(a.handle, 4, 1), 0u);
  *q->WriteBack = q->Count + 3;
  uint32_t count = 99;
  EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(a.handle, 0, &count), 0xC86A2027u);
  EXPECT_EQ(count, 0u);
  uint32_t descriptor[4] = {0, 0, 1u << 24, 0};  // end of packet: 3 free would do
  EXPECT_EQ(ZylTransmitDescriptorOnQueue(a.handle, 0, descriptor), 0xC86A2014u)
      << "a failed count leaves none free";
  _ZylCorlaSetupTransmitStructuresPerQueue(a.handle, q, 0);
  ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
  EXPECT_EQ(ZylTransmitDataAndWaitOnQueue(a.handle, 0, frame.data(), 60, 100, nullptr), 0u);
  EXPECT_EQ(*q->WriteBack, 1u);
  EXPECT_NE(q->BufferIndex[0], kZylCorlaNoBuffer) << "the wait gives back the entry at the head, not the sent frame's";
  EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(a.handle, 0, &count), 0u);
  EXPECT_EQ(q->BufferIndex[0], kZylCorlaNoBuffer) << "the count walks back over it";
}

// A tail register outside the ring is a device fault, not an index to
// write descriptors at.
TEST(GigdataTraffic, LoadAndTransmitRefusesATailOutsideTheRing) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  a.Run(false);
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(a.handle, 0);
  std::vector<uint8_t> ring(q->Ring, q->Ring + q->Count * 16);
  a.f->Poke(q->TailRegister, q->Count + 2);
  uint32_t count = 4;
  EXPECT_EQ(ZylLoadAndTransmitPackets(a.handle, 0, nullptr, 0, 0, &count), 0xC86A2019u);
  EXPECT_EQ(std::vector<uint8_t>(q->Ring, q->Ring + q->Count * 16), ring) << "no descriptor touched";
}

// A virtual function of the older generation leaves the receive enable and
// the tail to its parent; the newer one writes both itself.
TEST(GigdataTraffic, VirtualFunctionReceiveSetUpByGeneration) {
  for (uint64_t macId : {63u, 66u}) {
    Open a;
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    ZylCorlaRxQueue *q = _ZylCorlaRxQueue(a.handle, 0);
    uint16_t device = a.handle->DeviceId;
    uint64_t mac = a.handle->MacType;
    a.handle->DeviceId = 0x10CA;
    a.handle->MacType = macId;
    a.f->Poke(0x100, 0);
    a.f->Poke(0x2818, 0);
    _ZylCorlaSetupReceiveStructuresPerQueue(a.handle, q, 0);
    bool writes = macId == 66;
    EXPECT_EQ(a.f->Peek(0x2818), writes ? q->Count - 1 : 0u) << macId;
    EXPECT_EQ((a.f->Peek(0x100) & 2) != 0, writes) << macId;
    a.handle->DeviceId = device;
    a.handle->MacType = mac;
  }
}

// A caller's length of 0 copies nothing but the descriptor still goes back
// to the device.
TEST(GigdataTraffic, AReceiveOfLengthZeroStillRecycles) {
  Open a;
  ASSERT_EQ(a.status, 0u);
  a.Run(true);
  std::vector<uint8_t> sent = FrameOf(60, 3);
  ASSERT_EQ(ZylTransmitData(a.handle, sent.data(), 60, nullptr), 0u);
  ZylDelayMicroseconds(100);
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(a.handle, 0);
  uint8_t untouched[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t length = 0, flags = 0;
  EXPECT_EQ(ZylReceiveData(a.handle, untouched, &length, &flags), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(untouched[0], 0xEE);
  EXPECT_EQ(q->NextToClean, 1u);
  EXPECT_EQ(a.f->Peek(0x2818), 0u) << "the recycled descriptor is the new tail";
  EXPECT_EQ(ZylReceiveData(a.handle, untouched, &length, &flags), kUnavailable) << "nothing more came";
  EXPECT_EQ(q->NextToClean, 1u);
}

// Switching the receive unit on opens every filter unless the controller
// spreads frames over queues; off, it closes them and invalidates the
// first fifteen receive addresses.
TEST(GigdataTraffic, ReceiveUnitOnAndOff) {
  for (bool spread : {false, true}) {
    Open a;  // MAC id 62
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    a.f->Poke(0x5818, spread ? 3 : 0);
    a.f->Poke(0x5800, 0x1234);
    for (uint32_t i = 0; i < 16; ++i) a.f->Poke(0x5404 + 8 * i, 0x80000000);
    ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
    EXPECT_EQ(a.f->Peek(kRctl) & 0x801E, spread ? 0x6u : 0x801Eu) << spread;
    ASSERT_EQ(ZylSetReceiveUnit(a.handle, 0), 0u);
    EXPECT_EQ(a.f->Peek(kRctl) & 0x801E, 0u);
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(a.f->Peek(0x5404 + 8 * i) >> 31, 0u) << i;
    EXPECT_EQ(a.f->Peek(0x5404 + 8 * 15) >> 31, 1u) << "entry 15 is left";
    EXPECT_EQ(a.f->Peek(0x5800), 0u);
  }
  Open a;
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
  EXPECT_EQ(a.f->Peek(0x400) & 2, 2u);
  ASSERT_EQ(ZylSetTransmitUnit(a.handle, 0), 0u);
  EXPECT_EQ(a.f->Peek(0x400) & 2, 0u);
}

// The error counters add up across reads although the device clears each
// one when it is read; the oldest controllers have only the first.
TEST(GigdataTraffic, ErrorCountersAddUpAcrossReads) {
  for (auto c : {std::pair<uint16_t, uint32_t>{0x10C9, 7 + 3}, {0x1000, 2 + 3}}) {
    Open a(c.first);
    ASSERT_EQ(a.status, 0u);
    a.f->Poke(0x4000, 2);
    a.f->Poke(0x4004, 5);
    uint32_t first = ZylReadStatisticsCounters(a.handle);
    EXPECT_EQ(a.f->Peek(0x4000), 0u) << "cleared by the read";
    a.f->Poke(0x4000, 3);
    EXPECT_EQ(ZylReadStatisticsCounters(a.handle), c.second) << std::hex << c.first << " after " << first;
  }
}

// Choosing a transmit queue enables it where the controller has a queue
// enable, also when there is only the one queue.
TEST(GigdataTraffic, SelectingATransmitQueueEnablesIt) {
  struct Case {
    uint16_t device;
    uint64_t macId;  // 0: the device's own
    uint32_t offset, mask, bits;
  } cases[] = {
      {0x10C9, 0, 0x3828, 1u << 25, 1u << 25},
      {0x105E, 0, 0x3840, 1u << 10 | 3, 1u << 10 | 2},
      {0x105E, 51, 0x3840, 1u << 10 | 3, 1u << 10 | 1},  // MAC id 51 also sets bits 1:0 to 01
  };
  for (const Case &c : cases) {
    Open a(c.device);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    if (c.macId != 0) a.handle->MacType = c.macId;
    uint32_t queues = a.module()->tx_queue_count;
    a.module()->tx_queue_count = 1;
    a.f->Poke(c.offset, 2);
    EXPECT_EQ(ZylSetCurrentTransmitQueue(a.handle, 0), 0u);
    EXPECT_EQ(a.f->Peek(c.offset) & c.mask, c.bits) << std::hex << c.device << " " << c.macId;
    a.module()->tx_queue_count = queues;  // the release frees them all
  }
}

}  // namespace
