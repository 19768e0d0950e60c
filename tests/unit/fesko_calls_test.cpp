// The first 10-gigabit module called as a program calls the layer: frames
// loaded once and handed over again and again, in rounds.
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
class Started {
 public:
  explicit Started(const std::vector<std::string> &after) {
    board_.Start(std::string(unitstates::kSmallFlash) + OneController());
    std::vector<std::string> lines = {"open 3:0.0 0xE0000000", "start"};
    lines.insert(lines.end(), after.begin(), after.end());
    for (const std::string &line : lines) EXPECT_EQ(Run(line), 0u) << line;
  }
  ZYL_ADAPTER *Adapter() const { return session_.Adapter(); }
  ZYL_STATUS Run(const std::string &line) { return session_.Run(line); }
  sim::nic::Function &Model() { return *sim::nic::FunctionOf(0); }
  const std::vector<std::vector<uint8_t>> &Wire() { return sim::nic::firstxg::StateOf(Model()).sent; }

 private:
  paltest::Board board_;  // goes after the session
  zyltest_run::Session session_;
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

}  // namespace
