// Transmit offloads, the VSI loopback context, the transmit waits and
// packet loading of the 40-gigabit module against the model's queues:
// what the descriptors carry is read back from the ring the hardware
// consumed, and every frame is checked as it looped back.
#include <vector>

#include "adapters/fortygig/yolv_queue.h"
#include "adapters/fortygig/yolv_txrx.h"
#include "forty_fixture.h"
#include "src/devicegen_i.h"
#include "src/device_i.h"

namespace {

using fortytest::Forty;
using fortytest::Status;

// Tests fill this positionally, so the member order matters. The lengths are raw field values: an
// ipLength of 5 turns up unchanged at bit 23 of the descriptor.
struct Request {
  uint16_t offloads, ipLength, ipVersion, l4Length, l4Type, segment;
};

// Stores the low byte first on every host and needs no alignment at the target.
void Put16(uint8_t *at, uint16_t v) {
  at[0] = (uint8_t)v;
  at[1] = (uint8_t)(v >> 8);
}

// Lays the request out in the configuration block, where the next transmit finds it. The last
// store plants 0xAA in the cleared byte, so a 0 read there afterwards must have been written by
// the transmit itself.
void SetRequest(ZYL_ADAPTER *adapter, const Request &r) {
  uint8_t *b = adapter->ConfigurationBlock;
  Put16(b + kZylYolvOffloadRequested, r.offloads);
  Put16(b + kZylYolvOffloadIpHeaderLength, r.ipLength);
  Put16(b + kZylYolvOffloadIpVersion, r.ipVersion);
  Put16(b + kZylYolvOffloadL4HeaderLength, r.l4Length);
  Put16(b + kZylYolvOffloadL4Type, r.l4Type);
  Put16(b + kZylYolvOffloadSegmentation, r.segment);
  b[kZylYolvOffloadClearedByte] = 0xAA;
}

// Bytes step by 3 modulo 256, so seed 1 gives 1, 4, 7 and so on. Frames with different seeds
// differ at every position, which lets a comparison tell mixed-up packets apart.
std::vector<uint8_t> Frame(size_t n, uint8_t seed) {
  std::vector<uint8_t> f(n);
  for (size_t i = 0; i < n; ++i) f[i] = (uint8_t)(seed + i * 3);
  return f;
}

// Descriptors are 16 bytes, so the second word of slot 2 starts at byte 40 of the ring.
uint64_t Word1(ZylYolvQueue &q, uint32_t slot) { return ZylYolvGet64((uint8_t *)q.ring + 16 * slot + 8); }

constexpr uint64_t kOffloadBits = 0x3FFFFFF00ull;  // bits 8-33: IP and L4 types, header lengths

// Opens and starts the adapter anew for each test, so slot numbers can be counted from 0. A failed
// assertion in SetUp keeps the test body from running.
class FortyTraffic : public Forty {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  }
  ZylYolvQueue &Tx() { return Ai().tx_queues[0]; }
};

// The cases share one ring without a restart in between. An accepted frame takes a single data
// descriptor here, and slot follows that count.
TEST_F(FortyTraffic, ChecksumOffloadsFillTheDataDescriptor) {
  // The fields member is what remains under kOffloadBits. In the first case IP type 3 at bit 9
  // gives 0x600 and L4 type 1 at bit 12 gives 0x1000. In the third, 0xFFF at bit 23 and 0x1F at
  // bit 30 would both reach bit 34, so each loses its top bit, and the two lengths overlap in bits
  // 30 to 33.
  struct Case {
    uint32_t flags;
    Request request;
    uint32_t status;
    uint64_t fields;
  } cases[] = {
      // IPv4 header checksum with TCP: IP type 3, L4 type 1, lengths at 23 and 30.
      {0x1, {0x1, 5, 1, 5, 1, 0}, 0, 0x600 | 0x1000 | 5ull << 23 | 5ull << 30},
      {0x4, {0x10, 5, 0, 2, 0, 0}, 0, 0x200 | 0x3000 | 5ull << 23 | 2ull << 30},
      // IPv6 without the IP flag: type 2; the lengths cut at bit 34.
      {0x8, {0x20, 0xFFF, 1, 0x1F, 2, 0}, 0, 0x400 | 0x1000 | 0x7FFull << 23 | 0xFull << 30},
      {0x200000, {0x30, 0, 0, 0, 0, 0}, 0, 0x200 | 0x3000},
      // A request the flags do not allow, and flags without any checksum kind.
      {0x8, {0x1, 5, 1, 5, 1, 0}, Status(3), 0},
      {0x2000, {0x1, 5, 1, 5, 1, 0}, Status(3), 0},
  };
  std::vector<uint8_t> frame = Frame(60, 1);
  uint32_t slot = 0;
  for (const Case &c : cases) {
    adapter->OffloadFlags = c.flags;
    SetRequest(adapter, c.request);
    size_t sent = Model().sent.size();
    EXPECT_EQ(ZylTransmitDataOnQueue(adapter, 0, frame.data(), (uint32_t)frame.size(), nullptr), c.status) << c.flags;
    // Checked ahead of the status branch because a refused request must clear the byte too.
    EXPECT_EQ(adapter->ConfigurationBlock[kZylYolvOffloadClearedByte], 0) << c.flags;
    if (c.status != 0) {
      EXPECT_EQ(Model().sent.size(), sent) << "nothing left";
      continue;
    }
    ASSERT_EQ(Model().sent.size(), sent + 1);
    EXPECT_EQ(Model().sent.back(), frame);
    EXPECT_EQ(Word1(Tx(), slot) & kOffloadBits, c.fields) << std::hex << c.flags;
    ++slot;
  }
}

// One segmented frame takes two slots: the context in slot 0, the data in slot 1. The model
// returns the 1514 bytes as a single frame and does not cut them up.
TEST_F(FortyTraffic, SegmentationSendsAContextDescriptorFirst) {
  adapter->OffloadFlags = 0x2000;
  SetRequest(adapter, {0x10, 5, 1, 5, 1, 1460});
  std::vector<uint8_t> frame = Frame(1514, 9);
  ASSERT_EQ(ZylTransmitDataOnQueue(adapter, 0, frame.data(), (uint32_t)frame.size(), nullptr), 0u);
  uint64_t context = Word1(Tx(), 0), data = Word1(Tx(), 1);
  EXPECT_NE(context & (1ull << 4), 0u) << "segmentation";
  // The segment size sits in 18 bits from bit 30.
  EXPECT_EQ((context >> 30) & 0x3FFFF, 1460u);
  EXPECT_NE(context & (1ull << 60), 0u);
  // The same flags refuse request 0x1 in the checksum test. With 0x10 requested they yield IP type
  // 3 and L4 type 1 in the data descriptor.
  EXPECT_EQ(data & kOffloadBits, 0x600u | 0x1000 | 5ull << 23 | 5ull << 30)
      << "the packet's own checksum kinds were allowed";
  ASSERT_EQ(Model().sent.size(), 1u) << "the context carried no frame";
  EXPECT_EQ(Model().sent[0], frame);
}

TEST_F(FortyTraffic, LoopbackModePutsTheVsiContextBeforeEachFrame) {
  Ai().tx_flag = 1;
  std::vector<uint8_t> frame = Frame(100, 4);
  ASSERT_EQ(ZylTransmitDataOnQueue(adapter, 0, frame.data(), 100, nullptr), 0u);
  ASSERT_EQ(ZylTransmitDataOnQueue(adapter, 0, frame.data(), 100, nullptr), 0u);
  // Two frames fill four slots, with contexts in 0 and 2 and data in 1 and 3. That is also why the
  // next free slot is 4 at the end.
  for (uint32_t slot : {0u, 2u}) {
    uint64_t w1 = Word1(Tx(), slot);
    EXPECT_EQ(w1 & 0x300, 0x300u);
    EXPECT_EQ(w1 >> 50, 512u) << "the main VSI";
  }
  EXPECT_EQ(Model().sent.size(), 2u);
  adapter->OffloadFlags = 0x2000;
  SetRequest(adapter, {0x10, 5, 1, 5, 1, 1460});
  EXPECT_EQ(ZylTransmitDataOnQueue(adapter, 0, frame.data(), 100, nullptr), 1u) << "segmentation excludes loopback";
  EXPECT_EQ(Tx().positions[kZylYolvNextToUse], 4u) << "nothing placed";
}

TEST_F(FortyTraffic, TransmitAndWaitHandsTheBufferBack) {
  std::vector<uint8_t> frame = Frame(64, 2);
  uint32_t before = _ZylGetFreeTransmitBufferCount(adapter);
  EXPECT_EQ(ZylTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), 64, 10, nullptr), 0u);
  // An unchanged count right after the call shows that the wait itself released the buffer, with
  // no separate reclaim by the caller.
  EXPECT_EQ(_ZylGetFreeTransmitBufferCount(adapter), before);
  ZylSetResourceCalculationMethod(adapter, 4, 1);
  // Head write-back needs the queue programmed for it.
  ASSERT_EQ(ZylStopAdapter(adapter), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  EXPECT_EQ(ZylTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), 64, 10, nullptr), 0u);

  // A queue the hardware no longer serves never completes.
  Fn().Poke(kYolvTxEnable, 0);
  EXPECT_EQ(ZylTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), 64, 10, nullptr), Status(0x2024));
}

// With head write-back a set-up starts the queue again at descriptor 0
// while the word still holds the head of the queue's last run: it must not
// read as the new tail's completion. A queue restarted after 1 to 31
// frames, then stopped: a frame handed to it never goes out and its wait
// times out. Started again, the whole ring is free and a frame goes out.
TEST_F(FortyTraffic, HeadWritebackAfterARestartIsTheNewRunsOnly) {
  ZylSetResourceCalculationMethod(adapter, 4, 1);
  std::vector<uint8_t> frame = Frame(64, 5);
  // A fatal assertion inside a lambda leaves the lambda alone, so the loop below asks
  // HasFatalFailure before going on.
  auto restart = [&] {
    ASSERT_EQ(ZylStopAdapter(adapter), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  };
  restart();
  // Each frame takes one descriptor, so the rounds leave every head from 1 to 31 behind. After one
  // frame the word holds 1, which is also the tail once the next run has placed its first frame.
  for (uint32_t before = 1; before < 32 && !HasFatalFailure(); ++before) {
    SCOPED_TRACE(testing::Message() << before << " frames before the restart");
    for (uint32_t i = 0; i < before; ++i)
      ASSERT_EQ(ZylTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), 64, 10, nullptr), 0u) << i;
    restart();
    ASSERT_EQ(ZylStopAdapter(adapter), 0u);
    size_t sent = Model().sent.size();
    EXPECT_EQ(ZylTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), 64, 10, nullptr), Status(0x2024));
    EXPECT_EQ(Model().sent.size(), sent) << "the stopped queue sent nothing";
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    uint32_t free = 0;
    EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(adapter, 0, &free), 0u);
    EXPECT_EQ(free, 31u);
    ASSERT_EQ(ZylTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), 64, 10, nullptr), 0u);
    // Exactly one more frame: the one stranded on the stopped queue must not go out late.
    EXPECT_EQ(Model().sent.size(), sent + 1);
    // Puts the next round back at descriptor 0. Without it the frame just sent would shift the
    // head by one.
    restart();
  }
}

TEST_F(FortyTraffic, LoadedPacketsAreUsedInTurnAndSentInOneTailWrite) {
  std::vector<uint8_t> packets;
  for (uint8_t p = 0; p < 3; ++p) {
    std::vector<uint8_t> f = Frame(128, (uint8_t)(p * 50));
    packets.insert(packets.end(), f.begin(), f.end());
  }
  uint32_t count = 8;
  uint32_t freeBefore = _ZylGetFreeTransmitBufferCount(adapter);
  // The 384 bytes split into three packets of 128, and three buffers serve all eight slots.
  ASSERT_EQ(ZylLoadPackets(adapter, 0, packets.data(), (uint32_t)packets.size(), 128, &count), 0u);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(_ZylGetFreeTransmitBufferCount(adapter), freeBefore - 3);
  // Uses 1, 2, 3, 1, 2, 3, 1, 2: every reuse adds a reference.
  // Each slot records its buffer, marked as loaded until the hand-over.
  uint32_t *records = (uint32_t *)Tx().buffers;
  for (int slot = 0; slot < 8; ++slot) EXPECT_TRUE(ZylYolvIsLoaded(records[slot])) << slot;
  auto buffer = [&](int slot) { return records[slot] & ~kZylYolvLoadedBuffer; };
  ZylTransmitBufferEntry *entries = adapter->TransmitBufferPool.Entries;
  // Slots 0, 3 and 6 share the first buffer, 1, 4 and 7 the second, 2 and 5 the third.
  EXPECT_EQ(entries[buffer(0)].UseCount, 3u);
  EXPECT_EQ(entries[buffer(1)].UseCount, 3u);
  EXPECT_EQ(entries[buffer(2)].UseCount, 2u);
  EXPECT_EQ(records[3], records[0]);
  EXPECT_TRUE(Model().sent.empty()) << "loading alone sends nothing";

  uint32_t sendCount = 8;
  // With no packet data the call sends what is already loaded.
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &sendCount), 0u);
  EXPECT_EQ(sendCount, 8u);
  ASSERT_EQ(Model().sent.size(), 8u);
  // Frame i carries packet i % 3, so frame 7 is bytes 128 to 255.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Model().sent[i], std::vector<uint8_t>(packets.begin() + 128 * (i % 3), packets.begin() + 128 * (i % 3 + 1)))
        << i;
  EXPECT_EQ(Fn().Peek(kYolvTxTail), 8u);
  EXPECT_EQ(Tx().positions[kZylYolvNextToUse], 8u);
  for (int slot = 0; slot < 8; ++slot) EXPECT_FALSE(ZylYolvIsLoaded(records[slot])) << slot;
}

TEST_F(FortyTraffic, LoadAndTransmitLoadsAndKeepsOneSlotFree) {
  std::vector<uint8_t> packet = Frame(256, 7);
  // Asks for more than can fit; the call lowers the count to what it placed.
  uint32_t count = 0xFFFFFFFFu;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, packet.data(), 256, 256, &count), 0u);
  EXPECT_EQ(count, 31u) << "a whole ring would look empty to the hardware";
  EXPECT_EQ(Model().sent.size(), 31u);

}

TEST_F(FortyTraffic, LoopbackLoadingAlternatesContextsAndData) {
  Ai().tx_flag = 1;
  std::vector<uint8_t> packet = Frame(60, 3);
  uint32_t count = 7;
  ASSERT_EQ(ZylLoadPackets(adapter, 0, packet.data(), 60, 60, &count), 0u);
  EXPECT_EQ(count, 6u) << "made even";
  uint8_t *shadow = (uint8_t *)Tx().shadow;
  for (uint32_t slot = 0; slot < 6; ++slot) {
    // Read from the shadow, before the hand-over: even slots hold contexts with bits 8 and 9 set,
    // odd slots hold data with both clear.
    uint64_t w1 = ZylYolvGet64(shadow + 16 * slot + 8);
    EXPECT_EQ(w1 & 0x300, slot % 2 == 0 ? 0x300u : 0u) << slot;
  }
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &count), 0u);
  EXPECT_EQ(Model().sent.size(), 3u);
}

// In loopback a count of 1 is rounded down to 0, and the buffer count must stay put in both cases.
TEST_F(FortyTraffic, LoadingNoSlotsTakesNoBuffer) {
  std::vector<uint8_t> packet = Frame(60, 3);
  uint32_t before = _ZylGetFreeTransmitBufferCount(adapter);
  uint32_t count = 0;
  EXPECT_EQ(ZylLoadPackets(adapter, 0, packet.data(), 60, 60, &count), 0u);
  EXPECT_EQ(count, 0u);
  Ai().tx_flag = 1;
  count = 1;
  EXPECT_EQ(ZylLoadPackets(adapter, 0, packet.data(), 60, 60, &count), 0u) << "one slot is no pair in loopback";
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(_ZylGetFreeTransmitBufferCount(adapter), before);
}

TEST_F(FortyTraffic, LoadingWithoutBuffersIsRefused) {
  while (_ZylAcquireTransmitBuffer(adapter, 5) != 0xFFFFFFFFu) {
  }
  std::vector<uint8_t> packet = Frame(60, 3);
  uint32_t count = 4;
  EXPECT_EQ(ZylLoadPackets(adapter, 0, packet.data(), 60, 60, &count), Status(0x2014));
  // The loop above dropped the indexes it acquired, so the pool can be refilled only as a whole.
  _ZylResetTransmitBuffers(adapter);
}

}  // namespace
