// Rings given back and allocated again, queues set up again with frames
// loaded on them, and slots loaded again: the positions stay inside the
// ring the queue holds now, and every buffer a slot names goes back to the
// pool once, so the pool never shrinks and no frame goes out with another
// load's bytes. On two of the family's physical functions, each
// opened at the hardware level with bus mastering set up first.
#include <set>
#include <string>
#include <vector>

#include "adapters/fortygig/yolv_queue.h"
#include "adapters/fortygig/yolv_txrx.h"
#include "forty_fixture.h"
#include "src/devicegen_i.h"

namespace {

using fortytest::Status;

constexpr uint32_t kOpenFlags = 0x88000000u;
constexpr uint32_t kWholeRing = 0xFFFFFFFFu;
constexpr uint32_t kHeadWriteback = 4;

std::vector<uint8_t> Frames(uint32_t n, uint32_t size, uint8_t fill) { return std::vector<uint8_t>(n * size, fill); }

enum class Between;
class FortyRefill : public ::testing::TestWithParam<const char *>, public fortytest::Rig {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open(kOpenFlags, "", GetParam()), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  }
  ZylYolvQueue &Tx() { return Ai().tx_queues[0]; }
  ZylYolvQueue &Rx() { return Ai().rx_queues[0]; }
  uint32_t Pool() { return adapter->TransmitBufferPool.Count; }
  uint32_t FreeBuffers() { return _ZylGetFreeTransmitBufferCount(adapter); }
  // The buffers that slots loaded and not handed over still name.
  uint32_t LoadedBuffers() {
    std::set<uint32_t> named;
    for (uint32_t i = 0; i < Tx().descriptor_count; ++i) {
      uint32_t record = ((uint32_t *)Tx().buffers)[i];
      if (ZylYolvIsLoaded(record)) named.insert(record);
    }
    return (uint32_t)named.size();
  }
  // Sets the transmit method; a restart programs the queue for it.
  void Method(uint32_t method) {
    ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, method, 1), 0u);
    ASSERT_EQ(ZylStopAdapter(adapter), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  }
  void LoadThenHandOverAfter(Between between);
  ZYL_STATUS Load(uint32_t frames, uint32_t size, uint8_t fill, uint32_t *count) {
    std::vector<uint8_t> bytes = Frames(frames, size, fill);
    return ZylLoadPackets(adapter, 0, bytes.data(), (uint32_t)bytes.size(), size, count);
  }
  // The test driver's `send N SIZE`: each frame with the completion wait.
  ZYL_STATUS Send(uint32_t n, uint32_t size) {
    std::vector<uint8_t> frame(size, 0x5A);
    for (uint32_t i = 0; i < n; ++i) {
      ZYL_STATUS status = ZylTransmitDataAndWait(adapter, frame.data(), size, 10, nullptr);
      if (status != 0) return status;
    }
    return 0;
  }
};

// A transmit ring given back after 0 to 40 frames (every next slot of the
// 32-slot ring, and past a turn of it) and allocated again with 8 slots:
// the next slot is the new ring's first, and a send there writes its
// buffer record and descriptor inside the new ring (past its end before).
// The receive side alike: 0 to 64 frames taken off the 64-slot ring, then
// 8 slots: the completion count and a receive read the new ring's first.
TEST_P(FortyRefill, AFreedRingAllocatedAgainStartsAtItsFirstSlot) {
  std::vector<uint8_t> frame(100, 0x3C);
  for (uint32_t sends = 0; sends <= 40 && !HasFatalFailure(); ++sends) {
    SCOPED_TRACE(testing::Message() << sends << " sends before the free");
    ASSERT_EQ(ZylStopAdapter(adapter), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    for (uint32_t i = 0; i < sends; ++i) ASSERT_EQ(ZylTransmitData(adapter, frame.data(), 100, nullptr), 0u) << i;
    ASSERT_EQ(ZylFreeTransmitResources(adapter), 0u);
    ASSERT_EQ(ZylAllocateTransmitResources(adapter, 8, nullptr), 0u);
    ASSERT_EQ(Tx().descriptor_count, 8u);
    EXPECT_EQ(Tx().positions[kZylYolvNextToUse], 0u);
    (void)ZylTransmitData(adapter, frame.data(), 100, nullptr);
    EXPECT_LT(Tx().positions[kZylYolvNextToUse], 8u);
    // Back to the start's ring and pool.
    ASSERT_EQ(ZylFreeTransmitResources(adapter), 0u);
    ASSERT_EQ(ZylAllocateTransmitResources(adapter, 0xFFFFFFFFu, nullptr), 0u);
  }
  ASSERT_EQ(MacLoopback(), 0u);
  std::vector<uint8_t> back(16384);
  for (uint32_t taken = 0; taken <= 64 && !HasFatalFailure(); ++taken) {
    SCOPED_TRACE(testing::Message() << taken << " frames received before the free");
    ASSERT_EQ(ZylStopAdapter(adapter), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    for (uint32_t i = 0; i < taken; ++i) {
      ASSERT_EQ(ZylTransmitData(adapter, frame.data(), 100, nullptr), 0u) << i;
      uint32_t length = (uint32_t)back.size();
      ASSERT_EQ(ZylReceiveData(adapter, back.data(), &length, nullptr), 0u) << i;
    }
    ASSERT_EQ(ZylFreeReceiveResources(adapter), 0u);
    ASSERT_EQ(ZylAllocateReceiveResources(adapter, 8, nullptr), 0u);
    ASSERT_EQ(Rx().descriptor_count, 8u);
    EXPECT_EQ(Rx().positions[kZylYolvNextToClean], 0u);
    uint32_t ready = 99;
    EXPECT_EQ(ZylCheckCompletions(adapter, &ready), 0u);
    uint32_t length = (uint32_t)back.size();
    (void)ZylReceiveData(adapter, back.data(), &length, nullptr);
    EXPECT_LT(Rx().positions[kZylYolvNextToClean], 8u);
    ASSERT_EQ(ZylFreeReceiveResources(adapter), 0u);
    ASSERT_EQ(ZylAllocateReceiveResources(adapter, 0xFFFFFFFFu, nullptr), 0u);
  }
}

// Frames loaded and never handed over, then a restart: the set-up gives
// their buffers back. 60 rounds of a load and a restart, by each method
// and with slot counts that reuse frames (8 slots for 3 frames add
// references) or fill the whole ring; the loads all go through, the pool
// is whole after each restart, and three frames go out after them. Before,
// the buffers of each round stayed taken and the later loads and the send
// found none.
TEST_P(FortyRefill, ARestartGivesLoadedBuffersBack) {
  for (uint32_t method : {0u, kHeadWriteback})
    for (uint32_t slots : {1u, 3u, 8u, 31u, kWholeRing}) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", " << slots << " slots");
      Method(method);
      for (uint32_t round = 0; round < 60 && !HasFatalFailure(); ++round) {
        uint32_t count = slots;
        ASSERT_EQ(Load(3, 60, 0x11, &count), 0u) << "round " << round;
        ASSERT_EQ(ZylStopAdapter(adapter), 0u);
        ASSERT_EQ(ZylStartAdapter(adapter), 0u);
        ASSERT_EQ(FreeBuffers(), Pool()) << "round " << round;
      }
      size_t sent = Model().sent.size();
      ASSERT_EQ(Send(3, 60), 0u);
      EXPECT_EQ(Model().sent.size(), sent + 3);
    }
}

// A slot loaded again gives back the buffer it named: 40 loads of 3 frames
// in a row, then a send. Each load holds just its own frames' buffers; the
// send goes out, a slot it writes over gives its loaded buffer back, and
// once counted the pool lacks only what loaded slots still name (a restart
// gives those back). Before, every load kept the last one's buffers and
// from the 22nd load on there were none left.
TEST_P(FortyRefill, ALoadOverLoadedSlotsGivesTheirBuffersBack) {
  for (uint32_t method : {0u, kHeadWriteback})
    for (uint32_t slots : {1u, 3u, 8u, 31u, kWholeRing}) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", " << slots << " slots");
      Method(method);
      const uint32_t held = slots < 3 ? slots : 3;
      for (uint32_t load = 0; load < 40 && !HasFatalFailure(); ++load) {
        uint32_t count = slots;
        ASSERT_EQ(Load(3, 60, (uint8_t)load, &count), 0u) << "load " << load;
        ASSERT_EQ(FreeBuffers(), Pool() - held) << "load " << load;
      }
      size_t sent = Model().sent.size();
      ASSERT_EQ(Send(3, 60), 0u);
      EXPECT_EQ(Model().sent.size(), sent + 3);
      uint32_t free = 0;
      ASSERT_EQ(ZylGetTransmitResourceCount(adapter, &free), 0u);
      EXPECT_EQ(FreeBuffers(), Pool() - LoadedBuffers());
      ASSERT_EQ(ZylStopAdapter(adapter), 0u);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      EXPECT_EQ(FreeBuffers(), Pool());
    }
}

// A load over part of an earlier one, then the hand-over of both: the
// slots loaded again carry the later frames, the others the earlier ones,
// and once they are out and counted every buffer is back in the pool (a
// reference given back twice or never would show here).
TEST_P(FortyRefill, APartlyReloadedRingSendsBothLoadsAndGivesAllBack) {
  for (uint32_t method : {0u, kHeadWriteback}) {
    SCOPED_TRACE(testing::Message() << "method " << method);
    Method(method);
    uint32_t count = 8;
    ASSERT_EQ(Load(2, 60, 0xAA, &count), 0u);
    count = 3;
    ASSERT_EQ(Load(1, 60, 0xBB, &count), 0u);
    EXPECT_EQ(FreeBuffers(), Pool() - 3) << "two of the first load's and the second's";
    size_t sent = Model().sent.size();
    uint32_t handed = 8;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u);
    ASSERT_EQ(handed, 8u);
    ASSERT_EQ(Model().sent.size(), sent + 8);
    for (uint32_t i = 0; i < 8; ++i)
      EXPECT_EQ(Model().sent[sent + i], std::vector<uint8_t>(60, i < 3 ? 0xBB : 0xAA)) << i;
    uint32_t free = 0;
    ASSERT_EQ(ZylGetTransmitResourceCount(adapter, &free), 0u);
    EXPECT_EQ(FreeBuffers(), Pool());
  }
}

// Frames handed over while the queue does not serve them keep their
// buffers until they are out: three frames of 0x11 loaded and handed over
// with the transmit queue off (the family has no unit switch: the test
// takes the queue's enable status away, and gives it back), then a load of
// as many 0xEE frames as the pool holds and a hand-over of none with the
// queue on. On a fresh ring, and after a turn of it by sends whose
// descriptors the hardware marked done (the ring then still holds them
// where the frames are loaded), by each method: the three frames go out
// as 0x11.
TEST_P(FortyRefill, HandedOverFramesKeepTheirBuffersUntilTheyAreOut) {
  for (uint32_t method : {0u, kHeadWriteback})
    for (uint32_t lap : {0u, 5u, 32u, 40u}) {
      SCOPED_TRACE(testing::Message() << "method " << method << ", " << lap << " sends first");
      Method(method);
      ASSERT_EQ(Send(lap, 60), 0u);
      EXPECT_EQ(ZylSetTransmitUnit(adapter, 0), Status(3)) << "no unit switch";
      const uint32_t on = Fn().Peek(kYolvTxEnable);
      Fn().Poke(kYolvTxEnable, 0);
      uint32_t count = 3;
      ASSERT_EQ(Load(3, 60, 0x11, &count), 0u);
      uint32_t handed = 3;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u);
      ASSERT_EQ(handed, 3u);
      EXPECT_EQ(FreeBuffers(), Pool() - 3) << "the three frames wait with their buffers";
      count = 8;
      const uint32_t before = FreeBuffers();
      ASSERT_EQ(Load(Pool(), 60, 0xEE, &count), 0u);
      const uint32_t held = before - FreeBuffers();
      size_t sent = Model().sent.size();
      Fn().Poke(kYolvTxEnable, on);
      handed = 0;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u);
      ASSERT_EQ(Model().sent.size(), sent + 3);
      for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Model().sent[sent + i], std::vector<uint8_t>(60, 0x11)) << i;
      // Out and counted, the three come back; the later load's stay
      // loaded until a restart gives them back.
      uint32_t free = 0;
      ASSERT_EQ(ZylGetTransmitResourceCount(adapter, &free), 0u);
      EXPECT_EQ(FreeBuffers(), Pool() - held);
      ASSERT_EQ(ZylStopAdapter(adapter), 0u);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      EXPECT_EQ(FreeBuffers(), Pool());
    }
}

// Three frames of 0x11 loaded on queue 0 of a fresh adapter keep their
// buffers until they are handed over, whatever comes between: a count over
// a ring whose earlier sends the hardware marked done (where the frames now
// lie), or a send over the loaded slot that fails (too long). Whole-ring
// loads of 0xEE on two other queues then take every free buffer of the
// shared pool; the three go out as 0x11.
enum class Between { kCountAfterALap, kFailedSend };
void FortyRefill::LoadThenHandOverAfter(Between between) {
  // Queues 1 and 2 come up as they are chosen (an enabled one answers 1).
  for (uint32_t queue : {1u, 2u, 0u}) (void)ZylSetCurrentTransmitQueue(adapter, queue);
  if (between == Between::kCountAfterALap) ASSERT_EQ(Send(32, 60), 0u);
  uint32_t count = 3;
  ASSERT_EQ(Load(3, 60, 0x11, &count), 0u);
  ASSERT_EQ(count, 3u);
  if (between == Between::kCountAfterALap) {
    uint32_t free = 0;
    ASSERT_EQ(ZylGetTransmitResourceCount(adapter, &free), 0u);
  } else {
    std::vector<uint8_t> tooLong(12145, 0x77);
    ASSERT_EQ(ZylTransmitData(adapter, tooLong.data(), (uint32_t)tooLong.size(), nullptr), 1u);
  }
  EXPECT_EQ(LoadedBuffers(), 3u);
  for (uint32_t queue : {1u, 2u}) {
    std::vector<uint8_t> bytes = Frames(Pool(), 60, 0xEE);
    uint32_t whole = kWholeRing;
    ASSERT_EQ(ZylLoadPackets(adapter, queue, bytes.data(), (uint32_t)bytes.size(), 60, &whole), 0u) << queue;
  }
  size_t sent = Model().sent.size();
  uint32_t handed = 3;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u);
  ASSERT_EQ(Model().sent.size(), sent + 3);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Model().sent[sent + i], std::vector<uint8_t>(60, 0x11)) << i;
}
TEST_P(FortyRefill, LoadedFramesKeepTheirBuffersOverACountAfterALap) {
  LoadThenHandOverAfter(Between::kCountAfterALap);
}
TEST_P(FortyRefill, LoadedFramesKeepTheirBuffersOverAFailedSend) { LoadThenHandOverAfter(Between::kFailedSend); }

INSTANTIATE_TEST_SUITE_P(Devices, FortyRefill, ::testing::Values("1572", "1583"),
                         [](const auto &info) { return std::string("Device") + info.param; });

}  // namespace
