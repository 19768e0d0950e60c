// The first 10-gigabit module called as a program calls the layer: frames
// loaded once and handed over again and again, in rounds, and the calls
// that take a caller's descriptor beside the layer's output area, each in
// memory of exactly its size so that the sanitizer sees any reach past it.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fesko_fixture.h"
#include "platform/sim/board.h"
#include "zyltest_session.h"

namespace {

using namespace feskotest;

constexpr uint32_t kRing = 64;   // the default ring
constexpr uint32_t kFrames = 4;  // frames in the loaded area
constexpr uint32_t kSize = 60;

std::vector<uint8_t> Area() {
  std::vector<uint8_t> area(kFrames * kSize);
  for (size_t i = 0; i < area.size(); ++i) area[i] = (uint8_t)(i / kSize * 0x40 + i % kSize);
  return area;
}

// The frame the loaded ring holds in a slot: the area's frames in turn.
std::vector<uint8_t> FrameOfSlot(const std::vector<uint8_t> &area, uint32_t slot) {
  const uint8_t *from = area.data() + (slot % kFrames) * kSize;
  return std::vector<uint8_t>(from, from + kSize);
}

// One controller, opened and started by the driver's lines, then the
// lines given; the frames that left the port.
class Started : public zyltest_run::DriverBoard {
 public:
  explicit Started(const std::vector<std::string> &after) : DriverBoard(OneController(), Lines(after)) {}
  sim::nic::Function &Model() { return *sim::nic::FunctionOf(0); }
  const std::vector<std::vector<uint8_t>> &Wire() { return sim::nic::firstxg::StateOf(Model()).sent; }

 private:
  static std::vector<std::string> Lines(const std::vector<std::string> &after) {
    std::vector<std::string> lines = {"open 3:0.0 0xE0000000", "start"};
    lines.insert(lines.end(), after.begin(), after.end());
    return lines;
  }
};

// The driver's start and the steps the family takes after it, a whole-ring
// load of four frames, then five hand-overs of 31 without data. The device
// puts each batch on the wire a little after its tail write: a row that
// lets no time pass between the hand-overs finds the frames still in
// flight, and a hand-over of every free descriptor would put the tail on
// the head, where the device sees an empty ring and loses every frame it
// was handed (before: 31, 31, 2, 31, 31, and the wire got 62 frames of the
// 126 counted). Each round checks its count and, when time passes, the
// frames on the wire byte-exact; after the rounds the rest leave and a
// send goes out.
TEST(FeskoHandOver, LoadedFramesHandedOverInRounds) {
  struct Row {
    const char *name;
    bool framesLeave;  // time passes after each hand-over
    uint32_t handed[5];
  };
  const Row rows[] = {
      {"frames leave between", true, {31, 31, 31, 31, 31}},
      // 62 in flight leave two free; one goes, then the ring is full.
      {"no time between", false, {31, 31, 1, 0, 0}},
  };
  const std::vector<uint8_t> area = Area();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Started session({"reg write 0x600 0x7", "reg write 0x100 0x0403801A"});
    ZYL_ADAPTER *adapter = session.Adapter();
    const std::vector<std::vector<uint8_t>> &wire = session.Wire();
    const size_t before = wire.size();

    uint32_t count = 0xFFFFFFFF;
    ASSERT_EQ(ZylLoadPackets(adapter, 0, area.data(), (uint32_t)area.size(), kSize, &count), 0u);
    ASSERT_EQ(count, kRing);

    // Slots handed over run from 0 up to `tail`; those up to `left` went.
    uint32_t tail = 0, left = 0;
    size_t seen = before;
    auto letThemLeave = [&](const std::string &when) {
      sim::AdvanceNanoseconds(100'000);
      ASSERT_EQ(wire.size(), seen + (tail - left)) << when;
      for (; left < tail; ++left, ++seen)
        EXPECT_EQ(wire[seen], FrameOfSlot(area, left % kRing)) << when << ", slot " << left % kRing;
    };
    for (int round = 0; round < 5; ++round) {
      const std::string when = "round " + std::to_string(round + 1);
      count = 31;
      EXPECT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &count), 0u) << when;
      EXPECT_EQ(count, row.handed[round]) << when;
      tail += count;
      if (row.framesLeave) letThemLeave(when);
      EXPECT_EQ(wire.size(), seen) << when << ": nothing went before its time";
    }
    letThemLeave("after the rounds");
    EXPECT_EQ(session.Run("send 1 60"), 0u);
    EXPECT_EQ(wire.size(), seen + 1);
    EXPECT_EQ(unitstates::Faults(), "");
  }
}

// The hand-over right after a whole-ring one, before anything left: one
// descriptor is free, and handing it over would empty the ring in the
// device's eyes. With a load, the frames loaded into the free slots wait.
TEST(FeskoHandOver, AHandOverNeverPutsTheTailOnTheHead) {
  const std::vector<uint8_t> area = Area();
  for (bool load : {false, true}) {
    SCOPED_TRACE(load ? "with a load" : "loaded before");
    Started session({"unit tx on"});
    ZYL_ADAPTER *adapter = session.Adapter();
    const std::vector<std::vector<uint8_t>> &wire = session.Wire();
    const size_t before = wire.size();
    uint32_t count = 0xFFFFFFFF;
    ASSERT_EQ(ZylLoadPackets(adapter, 0, area.data(), (uint32_t)area.size(), kSize, &count), 0u);
    count = 0xFFFFFFFF;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &count), 0u);
    ASSERT_EQ(count, kRing - 1);
    count = 5;
    EXPECT_EQ(ZylLoadAndTransmitPackets(adapter, 0, load ? area.data() : nullptr, (uint32_t)area.size(), kSize,
                                        &count),
              0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(session.Model().Peek(wimba::kTdt), kRing - 1);
    sim::AdvanceNanoseconds(100'000);
    ASSERT_EQ(wire.size(), before + kRing - 1) << "every frame handed over went";
    for (uint32_t slot = 0; slot < kRing - 1; ++slot) EXPECT_EQ(wire[before + slot], FrameOfSlot(area, slot));
    EXPECT_EQ(unitstates::Faults(), "");
  }
}

// The layer passes (data, length, descriptor, out) and (buffer, in/out
// length, out descriptor, out). Before, the module took the descriptor
// from the output area: 16 bytes read from a 4-byte flags word on a send,
// 16 written into it on a receive. Each call gets memory of exactly its
// size; the frame goes out and comes back through MAC loopback. Each test
// runs the plain form and the form on queue 0.
class FeskoDescriptorCalls : public Fesko {
 protected:
  void Up() {
    Board();
    Fesko::Up();
    descriptor_ = static_cast<uint8_t *>(malloc(16));
    flags_ = static_cast<uint32_t *>(malloc(sizeof(uint32_t)));
    memset(descriptor_, 0, 16);
    *flags_ = kUntouched;
    frame_.resize(kSize);
    for (uint32_t i = 0; i < kSize; ++i) frame_[i] = (uint8_t)(0xA0 + i);
  }
  void TearDown() override {
    free(descriptor_);
    free(flags_);
    descriptor_ = nullptr;
    flags_ = nullptr;
    Fesko::TearDown();
  }
  ZYL_STATUS Send(bool onQueue) {
    return onQueue ? ZylTransmitDataAndDescriptorOnQueue(adapter_, 0, frame_.data(), kSize, descriptor_, flags_)
                   : ZylTransmitDataAndDescriptor(adapter_, frame_.data(), kSize, descriptor_, flags_);
  }
  ZYL_STATUS Receive(bool onQueue, std::vector<uint8_t> *got, uint32_t *length) {
    return onQueue ? ZylReceiveDataAndDescriptorOnQueue(adapter_, 0, got->data(), length, descriptor_, flags_)
                   : ZylReceiveDataAndDescriptor(adapter_, got->data(), length, descriptor_, flags_);
  }

  static constexpr uint32_t kUntouched = 0xCCCCCCCC;
  static constexpr uint32_t kControl = 0x09100000;  // a buffer, the end of the packet
  uint8_t *descriptor_ = nullptr;
  uint32_t *flags_ = nullptr;
  std::vector<uint8_t> frame_;
};

TEST_F(FeskoDescriptorCalls, ASendTakesTheDescriptorBeforeTheOutputArea) {
  for (bool onQueue : {false, true}) {
    SCOPED_TRACE(onQueue ? "on queue 0" : "plain");
    Up();
    memcpy(descriptor_ + 8, &kControl, 4);
    const size_t before = State().sent.size();
    EXPECT_EQ(Send(onQueue), 0u);
    EXPECT_EQ(*flags_, kUntouched) << "the send leaves the output area alone";
    uint32_t word = 0;
    memcpy(&word, descriptor_ + 8, 4);
    EXPECT_EQ(word, kControl | kSize) << "the caller's descriptor carries the frame";
    uint64_t address = 0;
    memcpy(&address, descriptor_, 8);
    EXPECT_EQ(address, Private()->transmit.buffer_physical[0]);
    sim::AdvanceNanoseconds(100'000);
    ASSERT_EQ(State().sent.size(), before + 1);
    EXPECT_EQ(State().sent.back(), frame_);
    TearDown();
  }
}

TEST_F(FeskoDescriptorCalls, AReceiveGivesTheDescriptorThenTheFlagsWord) {
  for (bool onQueue : {false, true}) {
    SCOPED_TRACE(onQueue ? "on queue 0" : "plain");
    Up();
    ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame_.data(), kSize, 100, nullptr), 0u);
    std::vector<uint8_t> got(2048);
    uint32_t length = (uint32_t)got.size();
    EXPECT_EQ(Receive(onQueue, &got, &length), 0u);
    ASSERT_EQ(length, kSize);
    got.resize(length);
    EXPECT_EQ(got, frame_);
    EXPECT_EQ(*flags_, 0xCCCCCC01u) << "the end of the packet, in the first byte of the output area";
    EXPECT_EQ(descriptor_[8] | descriptor_[9] << 8, (int)kSize) << "the descriptor as the device wrote it";
    EXPECT_EQ(descriptor_[12], 0x3) << "done, end of packet";
    memset(descriptor_, 0xEE, 16);
    *flags_ = kUntouched;
    EXPECT_EQ(Receive(onQueue, &got, &length), kUnavailable);
    EXPECT_EQ(*flags_, 0xCCCCCC00u) << "nothing waiting: no end of packet";
    EXPECT_EQ(descriptor_[12], 0) << "the descriptor copy comes whatever the result";
    TearDown();
  }
}

}  // namespace
