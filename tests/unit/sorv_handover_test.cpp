// Hand-overs without data on the queue-pair 10-gigabit module, and the
// loads and sends around them: frames loaded once and announced round
// after round, loads that load nothing, sends that post nothing.
#include <string.h>

#include "sorv_fixture.h"

namespace {

using namespace sorvtest;

// Four frames of 60 bytes, each with bytes of its own.
std::vector<uint8_t> FourFrames() {
  std::vector<uint8_t> data(240);
  for (uint32_t i = 0; i < 240; ++i) data[i] = (uint8_t)(i / 60 * 37 + i % 60);
  return data;
}

// A load of four frames round the ring, every slot pointing at one buffer
// that ends up holding the last frame copied, then five hand-overs without
// data of 31, the frames leaving between them. Each announces 31 slots on
// from the last announced, and 31 frames leave each round: the loaded
// bytes from a loaded slot, nothing from one the load left alone. A load
// of 10 after them loads 10. (The sends of a round had completed before
// the next, but their completions were taken only when a buffer or slot
// was short: the cap at the slots not in flight counted them as the
// engine's. After 31 loaded the rounds announced 31, 1, 31, 1, 31 and the
// load after them loaded 1.) Loaded by a whole-ring count and by 31.
TEST_F(SorvTraffic, LoadedFramesAreHandedOverRoundAfterRound) {
  struct Row {
    uint32_t count, loaded;
  };
  for (Row row : {Row{0xFFFFFFFFu, 32u}, Row{31u, 31u}}) {
    SCOPED_TRACE(row.count == 0xFFFFFFFFu ? "a whole-ring load" : "a load of 31");
    Up("");
    auto data = FourFrames();
    uint32_t count = row.count;
    ASSERT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 240, 60, &count), 0u);
    ASSERT_EQ(count, row.loaded);
    const uint32_t last = (row.loaded - 1) % 4;
    const std::vector<uint8_t> loaded(data.begin() + last * 60, data.begin() + last * 60 + 60), none;
    uint32_t next = 0;  // the slot the next hand-over starts at
    for (uint32_t round = 1; round <= 5; ++round) {
      SCOPED_TRACE(testing::Message() << "round " << round);
      const size_t before = State().sent.size();
      count = 31;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, nullptr, 0, 0, &count), 0u);
      EXPECT_EQ(count, 31u);
      sim::AdvanceNanoseconds(100'000);
      EXPECT_EQ(State().sent.size() - before, count);
      for (uint32_t i = 0; i < count && before + i < State().sent.size(); ++i) {
        const uint32_t slot = (next + i) % 32;
        EXPECT_EQ(State().sent[before + i], slot < row.loaded ? loaded : none) << "slot " << slot;
      }
      next = (next + count) % 32;
    }
    count = 10;
    ASSERT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 240, 60, &count), 0u);
    EXPECT_EQ(count, 10u);
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

// A send that finds no transmit buffer posts nothing and fails, whether or
// not an older send's completion is in the ring: that completion is taken,
// its slot cleaned, and it does not answer for the send. Every buffer is
// held, 31 by the caller and the last by a whole-ring load, of which none
// or one frame is handed over and leaves. Once the caller gives its
// buffers back the next send goes out, its own frame, in the slot the
// engine reads next, over the loaded one there.
TEST_F(SorvTraffic, ASendThatPostsNothingFailsWhateverTheRingHolds) {
  for (uint32_t handed : {0u, 1u}) {
    SCOPED_TRACE(handed == 0 ? "no completion in the ring" : "an older completion in the ring");
    Up("");
    std::vector<uint32_t> taken;
    for (uint32_t i = 0; i < 31; ++i) taken.push_back(_ZylAcquireTransmitBuffer(adapter_, 0));
    auto data = FourFrames();
    uint32_t count = 0xFFFFFFFF;
    ASSERT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 240, 60, &count), 0u);
    count = handed;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, nullptr, 0, 0, &count), 0u);
    ASSERT_EQ(count, handed);
    sim::AdvanceNanoseconds(100'000);
    ASSERT_EQ(State().sent.size(), handed);
    const ZylSorvCompletionQueue &cq = Private()->CompletionQueues[1];
    uint32_t inRing = 0;
    for (uint32_t i = 0; i < cq.Size; ++i) inRing += _ZylSorvGet32(cq.Ring + i * 16 + 12) >> 31;
    ASSERT_EQ(inRing, handed);
    auto frame = Frame(70);
    EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 70, 0, nullptr), kInitializationFailed);
    sim::AdvanceNanoseconds(100'000);
    EXPECT_EQ(State().sent.size(), handed) << "nothing posted";
    EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
    for (uint32_t &index : taken) ASSERT_EQ(_ZylReleaseTransmitBuffer(adapter_, &index, 0), 0u);
    EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 70, 0, nullptr), 0u);
    ASSERT_EQ(State().sent.size(), handed + 1);
    EXPECT_EQ(State().sent.back(), frame);
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

// A send, or a load, takes the slots the engine reads next over what a
// load left there unannounced, and each slot taken gives back the hold it
// had on that load's buffer: after a load of 8 and a send, the load holds
// its buffer 7 times over and every other buffer is free; after a second
// load of 8, only the second load's buffer is held, 8 times over. (The
// send or second load went in after the first load's slots, and the first
// load kept all its holds.)
TEST_F(SorvTraffic, ASendOrLoadOverLoadedSlotsGivesTheirHoldsBack) {
  struct Row {
    const char *after;
    bool load;
    uint32_t held;
  };
  for (Row row : {Row{"a send", false, 7u}, Row{"a second load of 8", true, 8u}}) {
    SCOPED_TRACE(row.after);
    Up("");
    const uint32_t pool = FreeBuffers();
    auto data = FourFrames();
    uint32_t count = 8;
    ASSERT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 240, 60, &count), 0u);
    ASSERT_EQ(count, 8u);
    if (row.load) {
      ASSERT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 240, 60, &count), 0u);
      ASSERT_EQ(count, 8u);
    } else {
      auto frame = Frame(60);
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0u);
      EXPECT_EQ(State().sent, std::vector<std::vector<uint8_t>>{frame});
    }
    EXPECT_EQ(References(), row.held) << "holds on the loaded buffer";
    EXPECT_EQ(FreeBuffers(), pool - 1) << "buffers free";
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

}  // namespace
