// The 10-gigabit module's statistics, LEDs, internal-memory windows,
// identification registers, queue control and bursts on the register models.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapters/tengig/zorb_data.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;
constexpr uint32_t kHardware = 0x80000000u | tentest::kEepromAccess;

class TenFeatures : public tentest::Board {
 protected:
  // A started second-generation adapter with 64 transmit descriptors a
  // queue and its transmit unit on.
  ZYL_ADAPTER *Sending() {
    ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
    EXPECT_EQ(ZylAllocateTransmitResources(adapter, 64, nullptr), 0u);
    EXPECT_EQ(ZylStartAdapter(adapter), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
    return adapter;
  }
};

TEST_F(TenFeatures, StatisticsAddClearOnReadCountersOnce) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  sim::nic::Function &f = Model(kGenerations[1]);
  std::vector<uint64_t> first(200), second(200);
  EXPECT_EQ(ZylGetStatistics(adapter, first.data(), 1599), 0xC86A0002u);
  f.Poke(0x4080, 5);  // good frames sent, cleared by the read
  f.Poke(0x4000, 3);
  ASSERT_EQ(ZylGetStatistics(adapter, first.data(), 1600), 0u);
  EXPECT_EQ(first[61], 5u);
  EXPECT_EQ(first[0], 3u);  // a plain register: read again next time
  ASSERT_EQ(ZylGetStatistics(adapter, second.data(), 1600), 0u);
  EXPECT_EQ(second[61], 5u);
  EXPECT_EQ(second[0], 6u);
  ASSERT_EQ(ZylClearStatistics(adapter), 0u);
  f.Poke(0x4000, 0);
  ASSERT_EQ(ZylGetStatistics(adapter, second.data(), 1600), 0u);
  EXPECT_EQ(second[61], 0u);
  EXPECT_EQ(second[0], 0u);
}

// The order in which a statistics get last read these registers.
std::vector<uint32_t> ReadOrder(ZYL_ADAPTER *adapter, sim::nic::Function &f, const std::vector<uint32_t> &regs) {
  std::vector<uint64_t> sums(200);
  f.StartRecording();
  EXPECT_EQ(ZylGetStatistics(adapter, sums.data(), 1600), 0u);
  std::vector<uint32_t> order;
  for (const sim::nic::Traced &t : f.StopRecording()) {
    if (t.write || std::find(regs.begin(), regs.end(), t.offset) == regs.end()) continue;
    order.erase(std::remove(order.begin(), order.end(), t.offset), order.end());
    order.push_back(t.offset);
  }
  return order;
}

// The counters are read in the table's order: the missed frames after the
// first three sums, the good-frame counts between sums 57 and 61.
TEST_F(TenFeatures, StatisticsAreReadInTableOrder) {
  const std::vector<uint32_t> regs = {0x4010, 0x3FA0, 0x3FBC, 0x4034, 0x4070, 0x4074, 0x4078, 0x407C, 0x4080, 0x8700};
  EXPECT_EQ(ReadOrder(Open(kGenerations[1], kHardware), Model(kGenerations[1]), regs), regs);
}

// The first generation (but revision 0) sums the missed frames of the eight
// classes into sum 4 and takes them out of the received count.
TEST(TenFeaturesGorsi, MissedFramesCorrectTheReceivedCount) {
  adaptertest::Board board(tentest::BoardIni("nic.7 = 2:0.0 8086 10c6 8086 0000 01\n"));
  ZylDeviceLocation location = adaptertest::PciIo(2, 0, 0);
  ZYL_ADAPTER *adapter = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, tentest::kEepromAccess), 0u);
  sim::nic::Function &f = *sim::nic::FunctionOf(7);
  f.Poke(0x3FA0, 2);
  f.Poke(0x3FA4, 1);
  f.Poke(0x4074, 10);
  f.Poke(0x4078, 4);
  f.Poke(0x407C, 9);
  std::vector<uint64_t> sums(200);
  ASSERT_EQ(ZylGetStatistics(adapter, sums.data(), 1600), 0u);
  EXPECT_EQ(sums[4], 3u);
  EXPECT_EQ(sums[5], 2u);
  EXPECT_EQ(sums[58], 7u);
  EXPECT_EQ(sums[60], 5u);
  // The missed frames and the good-frame counts they correct come first.
  EXPECT_EQ(ReadOrder(adapter, f, {0x4004, 0x3FA0, 0x3FBC, 0x4070, 0x4074, 0x4078, 0x407C, 0x4080}),
            (std::vector<uint32_t>{0x3FA0, 0x3FBC, 0x4074, 0x4078, 0x407C, 0x4004, 0x4070, 0x4080}));
  EXPECT_EQ(ZylReleaseAdapter(adapter), 0u);
}

TEST_F(TenFeatures, BlinkingTogglesTheLedAndRestoresItsControl) {
  ZYL_ADAPTER *adapter = Open(kGenerations[2]);
  sim::nic::Function &f = Model(kGenerations[2]);
  f.Poke(0x200, 0x12345678);
  uint64_t start = f.NowUs();
  EXPECT_EQ(ZylBlinkLeds(adapter, 1, 300), 0u);
  EXPECT_GE(f.NowUs() - start, 1200000u);  // four intervals
  EXPECT_EQ(f.Peek(0x200), 0x12345678u);
  start = f.NowUs();
  EXPECT_EQ(ZylBlinkLeds(adapter, 0, 300), 0u);
  EXPECT_LT(f.NowUs() - start, 300000u);
  EXPECT_EQ(f.Peek(0x200), 0x12345678u);
}

TEST_F(TenFeatures, PacketBufferWindowsSplitReceiveAndTransmit) {
  ZYL_ADAPTER *adapter = Open(kGenerations[2]);  // 0x60000 receive, 0x28000 transmit
  sim::nic::Function &f = Model(kGenerations[2]);
  f.StartRecording();
  uint32_t value = 0;
  EXPECT_EQ(ZylReadPacketBufferMemory32(adapter, 0x20000, &value), 0u);
  EXPECT_TRUE(testbed::SameTrace({testbed::W(0xC600, 0x40020000), testbed::R(0xC610, 0)}, f.StopRecording()));
  f.StartRecording();
  EXPECT_EQ(ZylWritePacketBufferMemory32(adapter, 9, 0xAB), 0u);
  EXPECT_TRUE(testbed::SameTrace(
      {testbed::W(0x3600, 0x20), testbed::W(0x3614, 0xAB), testbed::W(0x3600, 0x80000020)}, f.StopRecording()));
  EXPECT_EQ(ZylWritePacketBufferMemory32(adapter, 0x22000, 0), 1u);
  EXPECT_EQ(ZylReadPacketBufferMemory32(adapter, 0xFFFFFFFF, &value), 1u);
  uint32_t size = 0;
  EXPECT_EQ(ZylGetPacketBufferSizes(adapter, &size), 0u);
  EXPECT_EQ(size, 15872u);
}

TEST_F(TenFeatures, CacheWindowsReadInternalMemoryThenTheTransmitCache) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  sim::nic::Function &f = Model(kGenerations[1]);
  f.Poke(0x2F34, 0x539);
  f.Poke(0x82CC, 0x80000000);  // the transmit cache is ready at once
  f.Poke(0x82B0, 0x540);
  uint32_t value = 0;
  f.StartRecording();
  EXPECT_EQ(ZylReadQueueTableEntry(adapter, 539, &value), 0u);
  EXPECT_EQ(value, 0x539u);
  EXPECT_TRUE(testbed::SameTrace({testbed::W(0x2F30, 134 | 3u << 9 | 1u << 9), testbed::R(0x2F34, 0x539)},
                                 f.StopRecording()));
  EXPECT_EQ(ZylReadQueueTableEntry(adapter, 540, &value), 0u);
  EXPECT_EQ(value, 0x540u);
  EXPECT_EQ(f.Peek(0x82CC) & 0x7FFFFFFF, 0u);
  uint32_t start = 0, end = 0;
  EXPECT_EQ(ZylGetQueueRange(adapter, 1, &start, &end), 0u);
  EXPECT_EQ(start, 540u);
  EXPECT_EQ(end, (0x870u + 0x14000u) / 4);
  EXPECT_EQ(ZylReadQueueTableEntry(adapter, end, &value), 1u);
}

TEST_F(TenFeatures, IdentificationIsValidOnlyForItsKnownKinds) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  sim::nic::Function &f = Model(kGenerations[1]);
  uint8_t record[40];
  EXPECT_EQ(ZylGetDecodedHardwareInfo(adapter, record), adaptertest::kNotImplemented);  // nothing fused
  // B is bits 5:2 reversed: 12 = 1100b is stored as 0011b, 5 = 0101b as 1010b.
  struct Case {
    uint32_t low;
    ZYL_STATUS answer;
    uint8_t b;
  } cases[] = {{0x3u << 2, 0, 12}, {0xAu << 2, adaptertest::kNotImplemented, 5}};
  for (const Case &c : cases) {
    f.Poke(0x1603C, c.low);
    f.Poke(0x16040, 0x80000000);
    EXPECT_EQ(ZylGetDecodedHardwareInfo(adapter, record), c.answer);
    EXPECT_EQ(record[17], c.b);
    EXPECT_EQ(record[0], c.answer == 0 ? 1 : 0);
    EXPECT_EQ(record[33], 1);  // bit 63
  }
}

TEST_F(TenFeatures, QueueControlAndFilters) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  sim::nic::Function &f = Model(kGenerations[1]);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  // Slot 87 clears a receive queue's enable and leaves transmit alone.
  f.Poke(0xD028, 1u << 25);
  f.Poke(0x6028, 1u << 25);
  EXPECT_EQ(ZylDisableQueue(adapter, 64), 0u);
  EXPECT_EQ(f.Peek(0xD028), 0u);
  EXPECT_NE(f.Peek(0x6028) & (1u << 25), 0u);
  EXPECT_EQ(ZylDisableQueue(adapter, 128), 1u);
  // Eight transmit packet buffers of 20 KB each.
  ASSERT_EQ(_ZylZorbSetTxFifoSize(adapter, 1), 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(f.Peek(0xCC00 + 4 * i), 0x5000u);
  EXPECT_EQ(_ZylZorbSetTxFifoSize(adapter, 7), 1u);
  uint32_t mode = 9;
  EXPECT_EQ(_ZylZorbGetTxFifoMode(adapter, &mode), 0u);
  EXPECT_EQ(mode, 1u);  // the refused mode was not kept
  ASSERT_EQ(_ZylZorbSetRxFifoSize(adapter, 2), 0u);
  EXPECT_EQ(_ZylZorbGetRxFifoMode(adapter, &mode), 0u);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(_ZylZorbGetRxFifoMode(adapter, nullptr), 1u);
  f.Poke(0xA00C, 1u << 4);
  EXPECT_TRUE(ZylSetVlanFilter(adapter, 100));
  EXPECT_FALSE(ZylSetVlanFilter(adapter, 101));
  f.Poke(0x5080, 0x702);
  EXPECT_EQ(ZylSetPromiscuousMode(adapter, 5), 0u);
  EXPECT_EQ(f.Peek(0x5080) & 0x700, 0x600u);
  f.Poke(0xA2A0, 0x44332211);
  f.Poke(0xA2A4, 0x80006655);
  f.Poke(0xA6A0, 0x10);
  f.Poke(0xA6A4, 0x2);  // pool 33: the map's second word
  uint8_t address[6] = {};
  uint64_t pools = 0;
  uint8_t valid = 0;
  EXPECT_EQ(ZylGetReceiveAddress(adapter, 20, address, &pools, &valid), 0u);
  const uint8_t expected[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(memcmp(address, expected, 6), 0);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(pools, 0x200000010ull);
}

TEST_F(TenFeatures, LoadedFramesReuseTheirBuffersAndGoOutTogether) {
  ZYL_ADAPTER *adapter = Sending();
  sim::nic::Function &f = Model(kGenerations[1]);
  std::vector<uint8_t> frames(3 * 100);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = (uint8_t)i;
  uint32_t count = 10;
  ASSERT_EQ(ZylLoadPackets(adapter, 0, frames.data(), 300, 100, &count), 0u);
  EXPECT_EQ(count, 10u);
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
  for (uint32_t i = 3; i < 10; ++i) EXPECT_EQ(tx->BufferIndex[i], tx->BufferIndex[i % 3]);
  // Each index marked loaded until the hand-over.
  for (uint32_t i = 0; i < 10; ++i) EXPECT_NE(tx->BufferIndex[i] & kZorbLoadedBuffer, 0u) << i;
  EXPECT_EQ(adapter->TransmitBufferPool.Entries[tx->BufferIndex[0] & ~kZorbLoadedBuffer].UseCount, 4u);
  EXPECT_EQ(adapter->TransmitBufferPool.Entries[tx->BufferIndex[2] & ~kZorbLoadedBuffer].UseCount, 3u);
  const size_t before = sim::nic::tengig::SentFrames(f).size();
  uint32_t sent = 10;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &sent), 0u);
  EXPECT_EQ(sent, 10u);
  const auto &wire = sim::nic::tengig::SentFrames(f);
  ASSERT_EQ(wire.size(), before + 10);
  EXPECT_EQ(wire[before + 4], std::vector<uint8_t>(frames.begin() + 100, frames.begin() + 200));
  // The tail goes one behind the head write-back word.
  uint32_t left = 0;
  EXPECT_EQ(ZylUpdateQueueTail(adapter, 0, &left), 0u);
  EXPECT_EQ(left, 63u);
}

// Frames loaded, then handed over while the transmit unit is off, wait in
// the ring until it goes on, and go out as loaded: the count that the
// hand-over runs reads their done bits, preset by the load, and must not
// give their buffers back to the pool, where a load on another queue (as
// many frames as the pool has buffers) would take them and write its own
// frames over them. Every generation, under each way of counting.
TEST_F(TenFeatures, LoadedFramesKeepTheirBuffersUntilTheyAreSent) {
  for (const tentest::Generation &g : kGenerations)
    for (uint32_t method : {0u, 2u, 4u}) {
      SCOPED_TRACE(testing::Message() << g.name << " method " << method);
      ZYL_ADAPTER *adapter = Open(g, kHardware);
      sim::nic::Function &f = Model(g);
      ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, method, 1), 0u);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(adapter, 0), 0u);
      std::vector<uint8_t> loaded(3 * 60);
      for (size_t i = 0; i < loaded.size(); ++i) loaded[i] = (uint8_t)(i + 1);
      uint32_t count = 3;
      ASSERT_EQ(ZylLoadPackets(adapter, 0, loaded.data(), 180, 60, &count), 0u);
      uint32_t handed = 3;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u);
      ASSERT_EQ(handed, 3u);
      const uint32_t buffers = adapter->TransmitBufferPool.Count;
      std::vector<uint8_t> other(60 * buffers, 0xEE);
      count = 8;
      ASSERT_EQ(ZylLoadPackets(adapter, 1, other.data(), 60 * buffers, 60, &count), 0u);
      const size_t before = sim::nic::tengig::SentFrames(f).size();
      ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
      // The tail written again: the controller takes up what waits.
      handed = 0;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u);
      const auto &wire = sim::nic::tengig::SentFrames(f);
      ASSERT_EQ(wire.size(), before + 3);
      for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(wire[before + k], std::vector<uint8_t>(loaded.begin() + 60 * k, loaded.begin() + 60 * (k + 1)))
            << "frame " << k;
      Release(adapter);
    }
}

// Loaded descriptors written over before their hand-over, by another load
// or by a frame sent, give their buffers back: only the frames that can
// still go out hold one.
TEST_F(TenFeatures, ALoadWrittenOverGivesItsBuffersBack) {
  ZYL_ADAPTER *adapter = Sending();
  const ZylTransmitBufferPool &pool = adapter->TransmitBufferPool;
  auto held = [&] {
    uint32_t n = 0;
    for (uint32_t i = 0; i < pool.Count; ++i) n += pool.Entries[i].UseCount != 0 ? 1 : 0;
    return n;
  };
  std::vector<uint8_t> frames(3 * 60, 0x5A);
  for (int round = 0; round < 2; ++round) {
    uint32_t count = 3;
    ASSERT_EQ(ZylLoadPackets(adapter, 0, frames.data(), 180, 60, &count), 0u);
    EXPECT_EQ(held(), 3u) << "round " << round;
  }
  // The frame sent takes the first loaded descriptor, and its own buffer
  // goes back once it is out; a count keeps the two loads still waiting.
  ASSERT_EQ(ZylTransmitDataAndWait(adapter, frames.data(), 60, 0, nullptr), 0u);
  EXPECT_EQ(held(), 2u);
  uint32_t free = 0;
  ASSERT_EQ(ZylGetTransmitResourceCount(adapter, &free), 0u);
  EXPECT_EQ(held(), 2u);
}

// A frame count whose index table would not fit in 32 bits of bytes is a
// failed allocation: no buffer taken, no descriptor written, nothing sent,
// through the load and through the load that transmits.
TEST_F(TenFeatures, FrameCountsWhoseIndexTableWrapsAreRefused) {
  ZYL_ADAPTER *adapter = Sending();
  sim::nic::Function &f = Model(kGenerations[1]);
  const ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
  const std::vector<uint8_t> ring(tx->Ring, tx->Ring + (size_t)tx->DescriptorCount * 16);
  const uint32_t buffers = _ZylGetFreeTransmitBufferCount(adapter);
  const uint32_t tail = ZylGetMacRegister32(adapter, tx->TailRegister);
  const size_t sent = sim::nic::tengig::SentFrames(f).size();
  // The frames the table would index; none of their bytes is read.
  std::vector<uint8_t> frames(256, 0x5A);
  struct Case {
    uint32_t frameSize, total;
  } cases[] = {{1, 0x40000000}, {1, 0x40000001}, {2, 0x80000000}, {3, 0xC0000000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.total);
    uint32_t count = 10;
    EXPECT_EQ(ZylLoadPackets(adapter, 0, frames.data(), c.total, c.frameSize, &count), 0xC86A2013u);
    EXPECT_EQ(count, 10u);
    if (c.frameSize == 1) {
      uint32_t out = 10;
      EXPECT_EQ(ZylLoadAndTransmitPackets(adapter, 0, frames.data(), c.total, 1, &out), 0xC86A2013u);
    }
    EXPECT_EQ(_ZylGetFreeTransmitBufferCount(adapter), buffers);
    EXPECT_EQ(std::vector<uint8_t>(tx->Ring, tx->Ring + ring.size()), ring);
    EXPECT_EQ(ZylGetMacRegister32(adapter, tx->TailRegister), tail);
  }
  EXPECT_EQ(sim::nic::tengig::SentFrames(f).size(), sent);
}

TEST_F(TenFeatures, BlastSizesFollowTheSlotAndQueueCounts) {
  ZYL_ADAPTER *adapter = Open(kGenerations[0], kHardware);  // 32 transmit queues
  uint32_t total = 100;
  ASSERT_EQ(ZylAllocateTxBlastResources(adapter, 1500, &total), 0u);
  EXPECT_EQ(total, 32u * 8);
  EXPECT_EQ(adapter->TransmitBufferPool.Count, 32u);
  EXPECT_EQ(ZylZorbTxQueueOf(adapter, 31)->DescriptorCount, 8u);
  // A slot larger than a buffer, or a queue too long, restores the default.
  total = 100;
  EXPECT_EQ(ZylAllocateTxBlastResources(adapter, 0x5000, &total), 0xC86A0002u);
  total = 32u * 0x20000;
  EXPECT_EQ(ZylAllocateTxBlastResources(adapter, 64, &total), 0xC86A0002u);
  EXPECT_EQ(ZylZorbTxQueueOf(adapter, 0)->DescriptorCount, 32u);
  EXPECT_EQ(adapter->TransmitBufferPool.Count, 64u);
}

TEST_F(TenFeatures, InterruptsAreMaskedInTheirOrder) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  sim::nic::Function &f = Model(kGenerations[1]);
  f.StartRecording();
  EXPECT_EQ(ZylSetInterrupts(adapter, 1), 0u);
  EXPECT_TRUE(testbed::SameTrace({testbed::W(0x880, 0xFFFFFFFF)}, f.StopRecording()));
  f.StartRecording();
  EXPECT_EQ(ZylSetInterrupts(adapter, 0), 0u);
  EXPECT_TRUE(testbed::SameTrace({testbed::W(0x810, 0), testbed::W(0x888, 0xFFFFFFFF), testbed::W(0x11068, 0xFFFFF)},
                                 testbed::Writes(f.StopRecording())));
}

TEST_F(TenFeatures, APartNumberNeedsElevenBytes) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  sim::nic::Function &f = Model(kGenerations[1]);
  sim::nic::tengig::SetEepromWord(f, 0x15, 0x1234);
  sim::nic::tengig::SetEepromWord(f, 0x16, 0x5678);
  uint8_t text[11] = {};
  uint32_t length = 5;
  EXPECT_EQ(ZylReadPbaString(adapter, text, &length), 0xC86A0002u);
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(ZylReadPbaString(adapter, text, &length), 0u);
  EXPECT_STREQ((const char *)text, "123456-078");
  EXPECT_EQ(ZylReadPbaString(adapter, text, nullptr), 1u);
  uint32_t number = 0;
  EXPECT_EQ(ZylReadPbaNumber(adapter, &number), 0u);
  EXPECT_EQ(number, 0x12345678u);
}

TEST_F(TenFeatures, PoolModeSpreadsTheReceiveAddresses) {
  // Above gorsi: 64 pools, a bit per address in its pool map.
  ZYL_ADAPTER *hamli = Open(kGenerations[1]);
  sim::nic::Function &h = Model(kGenerations[1]);
  EXPECT_EQ(ZylSetMultipleQueueMode(hamli, 1), 0u);
  EXPECT_EQ(h.Peek(0x5818) & 0xF, 8u);
  EXPECT_EQ(h.Peek(0x51E0), 0xFFFFFFFFu);
  EXPECT_EQ(h.Peek(0xA600 + 8 * 3), 1u << 3);
  EXPECT_EQ(h.Peek(0xA604 + 8 * 40), 1u << 8);  // pool 40
  // Switching off spreads the addresses over the pools as well.
  h.Poke(0xA600 + 8 * 3, 0);
  EXPECT_EQ(ZylSetMultipleQueueMode(hamli, 0), 0u);
  EXPECT_EQ(h.Peek(0x5818) & 8, 0u);
  EXPECT_EQ(h.Peek(0x51B0), 0u);
  EXPECT_EQ(h.Peek(0xA600 + 8 * 3), 1u << 3);
  // Gorsi of revision 0: its own switch; the pool goes nowhere else.
  ZYL_ADAPTER *gorsi = Open(kGenerations[0]);
  sim::nic::Function &g = Model(kGenerations[0]);
  g.Poke(0x5080, 0x702);
  g.Poke(0x581C, 2);
  EXPECT_EQ(ZylSetMultipleQueueMode(gorsi, 1), 0u);
  EXPECT_EQ(g.Peek(0x5080), 0x402u);
  EXPECT_EQ(g.Peek(0x581C), 1u);
  EXPECT_EQ(g.Peek(0x2F00) & 0x20, 0x20u);
  uint32_t pools = 0, perPool = 0;
  uint8_t flag = 9;
  EXPECT_EQ(ZylGetQueueCapabilities(gorsi, &pools, &perPool, &flag), 0u);
  EXPECT_EQ(pools * 100 + perPool * 10 + flag, 1680u);
  EXPECT_EQ(ZylGetQueueCapabilities(hamli, &pools, &perPool, &flag), 0u);
  EXPECT_EQ(pools * 100 + perPool * 10 + flag, 6421u);
}

TEST_F(TenFeatures, VlanTaggingAndStoredBadFrames) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  sim::nic::Function &f = Model(kGenerations[1]);
  f.Poke(0x5088, 1u << 29);
  EXPECT_EQ(ZylSetVlanTagging(adapter, 1), 0u);
  EXPECT_EQ(f.Peek(0x5088), (1u << 30) | 0x8100);
  EXPECT_EQ(f.Peek(0xA000), 0xFFFFFFFFu);
  EXPECT_EQ(f.Peek(0xA004), 0u);
  EXPECT_EQ(f.Peek(0xA1FC), 0xAAAAAAAAu);
  EXPECT_NE(f.Peek(0x1028 + 64 * 5) & (1u << 30), 0u);
  EXPECT_EQ(ZylSetVlanTagging(adapter, 0), 0u);
  EXPECT_EQ(f.Peek(0x5088) & 0x60000000, 0u);
  EXPECT_EQ(f.Peek(0xA000), 0u);
  EXPECT_EQ(f.Peek(0x1028 + 64 * 5) & (1u << 30), 0u);
  EXPECT_EQ(ZylSetStoreBadPackets(adapter, 1), 0u);
  EXPECT_EQ(f.Peek(0x5080) & 2, 2u);
  EXPECT_EQ(ZylSetStoreBadPackets(adapter, 0), 0u);
  EXPECT_EQ(f.Peek(0x5080) & 2, 0u);
}

TEST_F(TenFeatures, TheConfigurationRecordMarksOtherChanges) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  uint8_t record[32] = {};
  memcpy(adapter->ConfigurationBlock, record, sizeof(record));
  // Only the dwords at 0 and 24 and byte 29 changed: no mark.
  record[0] = 1;
  record[24] = 2;
  EXPECT_EQ(ZylSetConfigurationBlock(adapter, record), 0u);
  EXPECT_EQ(adapter->ConfigurationBlock[29], 0);
  record[10] = 3;
  EXPECT_EQ(ZylSetConfigurationBlock(adapter, record), 0u);
  EXPECT_EQ(adapter->ConfigurationBlock[29], 1);
  EXPECT_EQ(adapter->ConfigurationBlock[10], 3);
}

// Blast slots: frames packed into the shared buffers at slot-size steps,
// then handed over together; on revision 0 the hand-over inverts them.
TEST_F(TenFeatures, BlastFramesGoOutFromTheirSlots) {
  ZYL_ADAPTER *adapter = Open(kGenerations[0], kHardware);
  sim::nic::Function &f = Model(kGenerations[0]);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  uint32_t total = 100;
  ASSERT_EQ(ZylAllocateTxBlastResources(adapter, 1500, &total), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t n = 0; n < 3; ++n) frames.push_back(std::vector<uint8_t>(1400 + n, (uint8_t)(0x30 + n)));
  auto load = [&](size_t n) { return ZylLoadPacketIntoBuffer(adapter, frames[n].data(), (uint32_t)frames[n].size()); };
  ASSERT_EQ(load(0), 0u);
  ASSERT_EQ(load(1), 0u);
  // The last load's descriptor lines, at the resources' debug mask.
  ZYL_STATUS last = 1;
  const std::string printed = tentest::Logged(0x200000, [&] { last = load(2); });
  ASSERT_EQ(last, 0u);
  EXPECT_EQ(ZylLoadPacketIntoBuffer(adapter, frames[0].data(), 1537), 0xC86A0002u);
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
  char line[160];
  snprintf(line, sizeof line, "Assigen descriptor #2 from Q #0 Phy addr: 0x%016llX Virt addr: 0x%016llX\n",
           (unsigned long long)(tx->RingPhysical + 32), (unsigned long long)(uintptr_t)(tx->Ring + 32));
  EXPECT_NE(printed.find(line), std::string::npos) << printed;
  ZylZorbDescriptor d;
  memcpy(&d, tx->Ring + 32, sizeof(d));
  EXPECT_EQ(ZylZorbQword0(&d), adapter->TransmitBufferPool.Entries[0].Physical + 2 * 1536);
  const size_t before = sim::nic::tengig::SentFrames(f).size();
  uint32_t sent = 3;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &sent), 0u);
  EXPECT_EQ(sent, 3u);
  const auto &wire = sim::nic::tengig::SentFrames(f);
  ASSERT_EQ(wire.size(), before + 3);
  for (size_t n = 0; n < 3; ++n) EXPECT_EQ(wire[before + n], frames[n]);
}

}  // namespace
