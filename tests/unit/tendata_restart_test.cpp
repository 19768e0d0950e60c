// A stop and a start between traffic: the transmit queues are set up again
// from nothing, and what the rings held before must not stay behind, on
// every generation and on the virtual functions of the two generations that
// have them. The transmit unit switched off and on again: what was handed
// over meanwhile goes when it comes on.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapters/tengig/zorb_data.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;
constexpr uint32_t kHardware = 0x80000000u | tentest::kFlashAccess | tentest::kEepromAccess;
constexpr uint32_t kFunctionFlags = 0x80000000u;
constexpr ZYL_STATUS kTimedOut = 0xC86A2024u, kUnavailable = 0xC86A2014u;

struct Subject {
  int generation;
  bool virtualFunction;
};
// Every generation's physical function, then function 0 of each
// generation with functions (it runs on its parent's queue 0).
constexpr Subject kSubjects[] = {{0, false}, {1, false}, {2, false}, {3, false}, {1, true}, {2, true}};

std::string Name(const Subject &s) {
  return std::string(kGenerations[s.generation].name) + (s.virtualFunction ? " virtual function 0" : "");
}

class TenRestart : public tentest::Board {
 protected:
  TenRestart() : Board("nic.1.sriov = 40 10ed 180 2\nnic.2.sriov = 40 1515 180 2\n") {}

  // Opened as the scripts open it: the physical function with the
  // hardware flag, or its function 0 after one function was enabled.
  ZYL_ADAPTER *OpenSubject(const Subject &s) {
    const tentest::Generation &g = kGenerations[s.generation];
    if (!s.virtualFunction) return Open(g, kHardware);
    ZYL_ADAPTER *pf = Open(g, kHardware);
    EXPECT_EQ(ZylEnableVirtualDevices(pf, 1, 1), 0u);
    uint32_t count = 1;
    ZylDeviceLocation location = {};
    EXPECT_EQ(ZylGetVirtualFunctionList(pf, &location, &count), 0u);
    Release(pf);
    ZYL_ADAPTER *vf = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &vf, kFunctionFlags), 0u);
    if (vf != nullptr) open_.push_back(vf);
    return vf;
  }
  static uint32_t Held(ZYL_ADAPTER *adapter) {
    const ZylTransmitBufferPool &pool = adapter->TransmitBufferPool;
    uint32_t n = 0;
    for (uint32_t i = 0; i < pool.Count; ++i) n += pool.Entries[i].UseCount != 0 ? 1 : 0;
    return n;
  }
  // Queue 0's head as the subject's registers show it.
  static uint32_t Head(ZYL_ADAPTER *adapter, const Subject &s) {
    uint32_t head = 0;
    EXPECT_EQ(ZylReadMacRegister32(adapter, s.virtualFunction ? 0x2010 : 0x6010, &head), 0u);
    return head;
  }
  // Opened and started with the receive unit on and the transmit unit
  // switched on and off again: what is handed over now waits in the ring.
  ZYL_ADAPTER *StartedWithTransmitOff(const Subject &s) {
    ZYL_ADAPTER *adapter = OpenSubject(s);
    if (adapter == nullptr) return nullptr;
    EXPECT_EQ(ZylStartAdapter(adapter), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
    EXPECT_EQ(ZylSetReceiveUnit(adapter, 1), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(adapter, 0), 0u);
    return adapter;
  }
  // count frames of distinct bytes handed over with the transmit unit off:
  // each wait times out. The frames, in order.
  static std::vector<std::vector<uint8_t>> HandOver(ZYL_ADAPTER *adapter, uint32_t count) {
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t n = 0; n < count; ++n) {
      std::vector<uint8_t> frame(61 + n % 2);
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)(n * 7 + i);
      EXPECT_EQ(ZylTransmitDataAndWait(adapter, frame.data(), (uint32_t)frame.size(), 0, nullptr), kTimedOut)
          << "frame " << n;
      frames.push_back(frame);
    }
    return frames;
  }
  // count frames of size bytes, each sent and waited for; the wire must
  // see them all.
  void SendAndSee(ZYL_ADAPTER *adapter, const Subject &s, uint32_t count, uint32_t size) {
    sim::nic::Function &f = Model(kGenerations[s.generation]);
    const size_t before = sim::nic::tengig::SentFrames(f).size();
    std::vector<uint8_t> frame(size, 0x3C);
    for (uint32_t n = 0; n < count; ++n)
      ASSERT_EQ(ZylTransmitDataAndWait(adapter, frame.data(), size, 0, nullptr), 0u) << "frame " << n;
    EXPECT_EQ(sim::nic::tengig::SentFrames(f).size(), before + count);
  }
};

// Frames loaded and not handed over, or handed over to a transmit unit that
// is off, when the adapter stops: the start's queue set-up empties the ring,
// and the buffers the ring named go back to the pool. Kept, they were lost
// for good: after some twenty rounds a load found no buffer ("Resource is
// unavailable") and so did the first frame sent.
TEST_F(TenRestart, BuffersTheRingNamedGoBackAtTheRestart) {
  for (const Subject &s : kSubjects)
    for (bool handOver : {false, true}) {
      SCOPED_TRACE(Name(s) + (handOver ? ", handed over with the unit off" : ", loaded only"));
      ZYL_ADAPTER *adapter = OpenSubject(s);
      ASSERT_NE(adapter, nullptr);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      std::vector<uint8_t> frames(3 * 60, 0x11);
      for (uint32_t round = 0; round < 60; ++round) {
        uint32_t count = 3;
        ASSERT_EQ(ZylLoadPackets(adapter, 0, frames.data(), 180, 60, &count), 0u) << "round " << round;
        if (handOver) {
          ASSERT_EQ(ZylSetTransmitUnit(adapter, 0), 0u);
          uint32_t handed = 3;
          ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u) << "round " << round;
        }
        ASSERT_EQ(ZylStopAdapter(adapter), 0u);
        ASSERT_EQ(ZylStartAdapter(adapter), 0u);
        ASSERT_EQ(Held(adapter), 0u) << "round " << round;
      }
      ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
      SendAndSee(adapter, s, 3, 60);
      Release(adapter);
      while (!open_.empty()) Release(open_.back());
    }
}

// One frame sent, a stop and a start, then three more, under every way of
// counting the free descriptors. With the head write-back word the count
// reads the word the controller wrote before the stop unless the set-up
// clears it with the head and tail registers: a word of 1 with the tail at
// 0 left no descriptor free ("Resource is unavailable") on a virtual
// function.
TEST_F(TenRestart, EveryCountingMethodSendsAfterARestart) {
  for (const Subject &s : kSubjects)
    for (uint32_t method : {0u, 1u, 2u, 4u}) {
      SCOPED_TRACE(Name(s) + ", method " + std::to_string(method));
      ZYL_ADAPTER *adapter = OpenSubject(s);
      ASSERT_NE(adapter, nullptr);
      ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, method, 1), 0u);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
      SendAndSee(adapter, s, 1, 60);
      ASSERT_EQ(ZylStopAdapter(adapter), 0u);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
      SendAndSee(adapter, s, 3, 60);
      Release(adapter);
      while (!open_.empty()) Release(open_.back());
    }
}

}  // namespace

namespace {

// A load copies every frame of the data into a buffer of its own but
// writes only the count of descriptors it was asked for: the buffers of
// frames no descriptor carries go back at once. Kept, each such load lost
// them for good: 63 loads of three frames into one descriptor left one
// buffer of 128 free, and a three-frame load then loaded one. Counts from
// none to past the frames, each loaded over and over at the tail.
TEST_F(TenRestart, FramesNoDescriptorCarriesGiveTheirBuffersBack) {
  for (const Subject &s : kSubjects)
    for (uint32_t asked : {0u, 1u, 2u, 3u, 5u}) {
      SCOPED_TRACE(Name(s) + ", count " + std::to_string(asked));
      ZYL_ADAPTER *adapter = OpenSubject(s);
      ASSERT_NE(adapter, nullptr);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      std::vector<uint8_t> frames(3 * 60, 0x11);
      for (uint32_t round = 0; round < 63; ++round) {
        uint32_t count = asked;
        ASSERT_EQ(ZylLoadPackets(adapter, 0, frames.data(), 180, 60, &count), 0u) << "round " << round;
        ASSERT_EQ(count, asked) << "round " << round;
        // The descriptors loaded hold the first frames, one buffer each.
        ASSERT_EQ(Held(adapter), std::min(asked, 3u)) << "round " << round;
      }
      uint32_t count = 3;
      ASSERT_EQ(ZylLoadPackets(adapter, 0, frames.data(), 180, 60, &count), 0u);
      EXPECT_EQ(count, 3u);
      // Two descriptors past the three still hold the earlier load's
      // first two frames.
      EXPECT_EQ(Held(adapter), asked > 3 ? 5u : 3u);
      ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
      sim::nic::Function &f = Model(kGenerations[s.generation]);
      const size_t before = sim::nic::tengig::SentFrames(f).size();
      uint32_t handed = 3;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u);
      EXPECT_EQ(handed, 3u);
      EXPECT_EQ(sim::nic::tengig::SentFrames(f).size(), before + 3);
      Release(adapter);
      while (!open_.empty()) Release(open_.back());
    }
}

}  // namespace

namespace {

// Frames handed over while the transmit unit is off go out as soon as it
// comes on, each with its own bytes: the controller goes through the
// descriptors between its head and the tail once its queue is enabled and,
// after the first generation, transmit DMA is on (a physical function turns
// the queue on first, a virtual function DMA first). Before, only a tail
// write sent: the head stayed at 0 with the tail at 2, and with 29 frames
// handed over the ring stayed full, so that every later send answered
// "Resource is unavailable" until a restart.
TEST_F(TenRestart, FramesHandedOverWhileTheUnitIsOffGoWhenItComesOn) {
  for (const Subject &s : kSubjects)
    for (uint32_t handed : {2u, 29u}) {
      SCOPED_TRACE(Name(s) + ", " + std::to_string(handed) + " frames handed over");
      sim::nic::Function &f = Model(kGenerations[s.generation]);
      ZYL_ADAPTER *adapter = StartedWithTransmitOff(s);
      ASSERT_NE(adapter, nullptr);
      const size_t before = sim::nic::tengig::SentFrames(f).size();
      const std::vector<std::vector<uint8_t>> frames = HandOver(adapter, handed);
      // 32 descriptors, two of them kept free: the ring is full.
      std::vector<uint8_t> more(60, 0xEE);
      if (handed == 29)
        EXPECT_EQ(ZylTransmitDataAndWait(adapter, more.data(), 60, 0, nullptr), kUnavailable) << "the ring is full";
      ASSERT_EQ(Head(adapter, s), 0u);
      ASSERT_EQ(sim::nic::tengig::SentFrames(f).size(), before);
      ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
      EXPECT_EQ(Head(adapter, s), handed);
      const std::vector<std::vector<uint8_t>> &sent = sim::nic::tengig::SentFrames(f);
      EXPECT_EQ(sent.size(), before + handed);
      for (uint32_t n = 0; n < handed && before + n < sent.size(); ++n)
        EXPECT_EQ(sent[before + n], frames[n]) << "frame " << n;
      SendAndSee(adapter, s, 3, 60);
      Release(adapter);
      while (!open_.empty()) Release(open_.back());
    }
}

}  // namespace

namespace {

// A load of the whole ring over frames handed over while the transmit unit
// is off writes every slot but theirs: when the unit comes on they go out
// with their own bytes, and the load goes out after them once handed over.
// Before, the load counted the whole ring and wrote over their slots from
// the tail round, so the device sent the load's bytes in their place.
TEST_F(TenRestart, AWholeRingLoadLeavesTheFramesTheDeviceHolds) {
  auto run = [&](const Subject &s) {
    sim::nic::Function &f = Model(kGenerations[s.generation]);
    ZYL_ADAPTER *adapter = StartedWithTransmitOff(s);
    ASSERT_NE(adapter, nullptr);
    const ZylZorbTxQueue *q = ZylZorbTxQueueOf(adapter, 0);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->DescriptorCount, 32u);
    const size_t before = sim::nic::tengig::SentFrames(f).size();
    const std::vector<std::vector<uint8_t>> held = HandOver(adapter, 2);
    ASSERT_EQ(Head(adapter, s), 0u);
    const std::vector<uint8_t> heldSlots(q->Ring, q->Ring + 2 * sizeof(ZylZorbDescriptor));
    const std::vector<uint8_t> loaded(60, 0xEE);
    uint32_t count = 0xFFFFFFFF;
    ASSERT_EQ(ZylLoadPackets(adapter, 0, loaded.data(), 60, 60, &count), 0u);
    EXPECT_EQ(count, 30u) << "the ring but the two slots the device holds";
    ASSERT_EQ(std::vector<uint8_t>(q->Ring, q->Ring + heldSlots.size()), heldSlots) << "the held slots";
    EXPECT_EQ(Held(adapter), 3u) << "the two frames' buffers and the load's";
    ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
    const std::vector<std::vector<uint8_t>> &sent = sim::nic::tengig::SentFrames(f);
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before], held[0]);
    EXPECT_EQ(sent[before + 1], held[1]);
    uint32_t handed = 30;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &handed), 0u);
    EXPECT_EQ(handed, 30u);
    ASSERT_EQ(sent.size(), before + 32);
    for (size_t k = 2; k < 32; ++k) EXPECT_EQ(sent[before + k], loaded) << "frame " << k;
    SendAndSee(adapter, s, 3, 60);
  };
  for (const Subject &s : kSubjects) {
    SCOPED_TRACE(Name(s));
    run(s);
    while (!open_.empty()) Release(open_.back());
  }
}

}  // namespace
