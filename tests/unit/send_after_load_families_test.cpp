// A send, or a load, after a load: in every family the frames that go out
// are the ones the last call handed in, not those an earlier load left in
// the ring. A send and a load start at the slot the device reads next, and
// take over what an earlier load left there unannounced. Called through
// the layer as a program would, with frames and flags on the heap at their
// exact size; frames checked byte-exact on the model's wire.
//
// Each row is a suite of its own (a typed suite named after the row).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "family_rows.h"

namespace {

using namespace familyrows;

constexpr uint32_t kFlagBytes = 64;  // larger than any family's flag record
constexpr uint32_t kLoad = 8;

// The frames a hand-over of count slots that one load filled from these
// frames puts on the wire, in order.
Frames LoadedWire(const Row &row, const Frames60 &frames, uint32_t count) {
  Frames want;
  for (uint32_t n = 0; n < count; ++n) want.push_back(frames.Frame(row.oneBuffer ? frames.count - 1 : n % frames.count));
  return want;
}

void Load(Rig &rig, const Frames60 &frames, uint32_t count) {
  uint32_t loaded = count;
  EXPECT_EQ(ZylLoadPackets(rig.Adapter(), 0, frames.data, frames.count * kFrame, kFrame, &loaded), 0u);
  EXPECT_EQ(loaded, count) << "slots loaded";
}

// A hand-over without data of count slots; the frames it put out.
Frames HandOver(Rig &rig, uint32_t count) {
  const size_t before = rig.Sent().size();
  uint32_t handed = count;
  EXPECT_EQ(ZylLoadAndTransmitPackets(rig.Adapter(), 0, nullptr, 0, 0, &handed), 0u);
  EXPECT_EQ(handed, count) << "slots handed over";
  return rig.SentSince(before, handed);
}

// One send of the frame; the frames it put out.
Frames Send(Rig &rig, const Frames60 &one) {
  const size_t before = rig.Sent().size();
  void *flags = calloc(1, kFlagBytes);
  EXPECT_EQ(ZylTransmitDataAndWait(rig.Adapter(), one.data, kFrame, 0, flags), 0u);
  free(flags);
  return rig.SentSince(before, 1);
}

// A whole-ring load handed over five times by 31, the frames leaving
// between (every slot handed over holds a frame, or, 10/100, an empty one).
void WholeRingHandedOverFiveTimes(Rig &rig) {
  Frames60 four(4, 0);
  uint32_t loaded = kWholeRing;
  EXPECT_EQ(ZylLoadPackets(rig.Adapter(), 0, four.data, 4 * kFrame, kFrame, &loaded), 0u);
  EXPECT_GT(loaded, 0u);
  EXPECT_LT(loaded, kWholeRing);
  for (int round = 0; round < 5; ++round)
    EXPECT_EQ(HandOver(rig, 31).size(), 31u) << "frames out in round " << round + 1;
}

struct Case {
  const char *name;
  std::function<void(Rig &)> before;
  // The last calls: the frames they put out, and those they handed in.
  std::function<void(Rig &, Frames *out, Frames *in)> last;
};

// Two sends of distinct frames, each on its own.
void TwoSends(Rig &rig, Frames *out, Frames *in) {
  for (uint32_t n = 0; n < 2; ++n) {
    Frames60 one(1, 30 + n);
    Frames sent = Send(rig, one);
    out->insert(out->end(), sent.begin(), sent.end());
    in->push_back(one.Frame(0));
  }
}

template <typename T>
class SendAfterLoad : public ::testing::Test {};
TYPED_TEST_SUITE(SendAfterLoad, Rows, RowName);

// After each case a load and a hand-over still put the loaded frames out.
TYPED_TEST(SendAfterLoad, TheFramesThatGoOutAreTheLastCallsOwn) {
  const Row &row = TypeParam::Get();
  const Frames60 first(kLoad, 10);
  const std::vector<Case> cases = {
      {"a load of 8, then two sends", [&](Rig &rig) { Load(rig, first, kLoad); }, TwoSends},
      {"a whole-ring load handed over five times, then two sends", WholeRingHandedOverFiveTimes, TwoSends},
      {"a load of 8, then a load-and-transmit of one frame", [&](Rig &rig) { Load(rig, first, kLoad); },
       [&](Rig &rig, Frames *out, Frames *in) {
         Frames60 one(1, 40);
         const size_t before = rig.Sent().size();
         uint32_t count = 1;
         EXPECT_EQ(ZylLoadAndTransmitPackets(rig.Adapter(), 0, one.data, kFrame, kFrame, &count), 0u);
         EXPECT_EQ(count, 1u);
         *out = rig.SentSince(before, count);
         *in = {one.Frame(0)};
       }},
      {"a load of 8, a second load of 8, then a hand-over of 8", [&](Rig &rig) { Load(rig, first, kLoad); },
       [&](Rig &rig, Frames *out, Frames *in) {
         Frames60 second(kLoad, 20);
         Load(rig, second, kLoad);
         *out = HandOver(rig, kLoad);
         *in = LoadedWire(row, second, kLoad);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(row);
    rig.Start();
    ASSERT_NE(rig.Adapter(), nullptr);
    c.before(rig);
    Frames out, in;
    c.last(rig, &out, &in);
    EXPECT_EQ(out, in) << "the frames on the wire are those the last call handed in";
    Frames60 after(kLoad, 50);
    Load(rig, after, kLoad);
    EXPECT_EQ(HandOver(rig, kLoad), LoadedWire(row, after, kLoad)) << "a load and a hand-over after";
  }
}

}  // namespace
