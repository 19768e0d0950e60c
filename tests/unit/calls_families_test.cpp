// A public call means the same in every family: each table here calls one
// of them through the layer, as a program would, on every family and each
// generation that sets its rings up its own way, with the caller's memory
// taken from the heap at its exact size, so that a module that reads or
// writes past it, or takes its arguments in another order, is caught by
// the sanitizers. Frames are checked byte-exact on the model's wire.
//
// Each row of each table is a suite of its own (a typed suite named after
// the row), so that ctest runs it in a process of its own: a sanitizer
// report ends that row alone, and the others still run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "family_rows.h"

namespace {

using namespace familyrows;

template <typename T>
class LoadAndTransmit : public ::testing::Test {};
TYPED_TEST_SUITE(LoadAndTransmit, Rows, RowName);

// The call takes (queue, data, total length, frame size, count in/out) in
// every family: two frames with data, then 31 loaded and handed over
// without data.
TYPED_TEST(LoadAndTransmit, TakesTotalFrameSizeAndCountInEveryFamily) {
  const Row &row = TypeParam::Get();
  Rig rig(row);
  rig.Start();
  ZYL_ADAPTER *adapter = rig.Adapter();
  ASSERT_NE(adapter, nullptr);
  // The frames a call that loaded these puts on the wire, in order.
  auto wire = [&row](const Frames60 &loaded) {
    Frames want;
    for (uint32_t n = 0; n < loaded.count; ++n) want.push_back(loaded.Frame(row.oneBuffer ? loaded.count - 1 : n));
    return want;
  };
  {
    Frames60 two(2, 0);
    size_t before = rig.Sent().size();
    uint32_t count = 2;
    EXPECT_EQ(ZylLoadAndTransmitPackets(adapter, 0, two.data, 2 * kFrame, kFrame, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(rig.SentSince(before, 2), wire(two));
  }
  Frames60 loaded(31, 2);
  uint32_t count = 31;
  EXPECT_EQ(ZylLoadPackets(adapter, 0, loaded.data, 31 * kFrame, kFrame, &count), 0u);
  EXPECT_EQ(count, 31u);
  size_t before = rig.Sent().size();
  count = 31;
  EXPECT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &count), 0u);
  EXPECT_EQ(count, 31u) << "handed over";
  EXPECT_EQ(rig.SentSince(before, 31), wire(loaded));
}

// A whole-ring load with data hands over what it loaded but one: of the
// whole ring, or, short of the frames the device still holds (sent with the
// transmit unit off where the family holds them so), of the rest. Once the
// unit is on, the held frames go out first, then every frame the count
// names, and a plain send after. Returns the count handed over.
uint32_t WholeRingWithData(const Row &row, uint32_t holding) {
  Rig rig(row);
  rig.Start();
  ZYL_ADAPTER *adapter = rig.Adapter();
  EXPECT_NE(adapter, nullptr);
  if (adapter == nullptr) return 0;
  Frames60 held(holding, 40);
  if (holding != 0) {
    EXPECT_EQ(rig.Run("unit tx off"), 0u);
    uint8_t out[64] = {};
    for (uint32_t n = 0; n < held.count; ++n)
      EXPECT_EQ(ZylTransmitData(adapter, held.data + n * kFrame, kFrame, out), 0u) << "held send " << n;
  }
  const size_t before = rig.Sent().size();
  Frames60 four(4, 0);
  uint32_t count = kWholeRing;
  EXPECT_EQ(ZylLoadAndTransmitPackets(adapter, 0, four.data, 4 * kFrame, kFrame, &count), 0u);
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, kWholeRing);
  if (holding != 0) {
    EXPECT_EQ(rig.Sent().size(), before) << "the unit is off";
    EXPECT_EQ(rig.Run("unit tx on"), 0u);
  }
  const Frames sent = rig.SentSince(before, holding + count);
  EXPECT_EQ(sent.size(), holding + count) << "the held frames and the " << count << " handed over";
  if (sent.size() != holding + count) return count;
  for (uint32_t n = 0; n < holding; ++n) EXPECT_EQ(sent[n], held.Frame(n)) << "held frame " << n;
  for (uint32_t n = 0; n < count; ++n)
    EXPECT_EQ(sent[holding + n], four.Frame(row.oneBuffer ? 3 : n % 4)) << "frame " << n << " handed over";
  const size_t after = rig.Sent().size();
  EXPECT_EQ(rig.Run("send 1 60"), 0u);
  EXPECT_EQ(rig.SentSince(after, 1).size(), 1u) << "the send after";
  return count;
}

TYPED_TEST(LoadAndTransmit, AWholeRingWithDataStopsShortOfHeldFrames) {
  const Row &row = TypeParam::Get();
  uint32_t whole = 0;
  {
    SCOPED_TRACE("nothing held");
    whole = WholeRingWithData(row, 0);
  }
  if (!row.holdsSends) return;
  for (uint32_t holding : {1u, 2u, 5u}) {
    SCOPED_TRACE(std::to_string(holding) + " held");
    EXPECT_EQ(WholeRingWithData(row, holding), whole - holding) << "one slot back from the held frames";
  }
}

template <typename T>
class HandOverAgain : public ::testing::Test {};
TYPED_TEST_SUITE(HandOverAgain, Rows, RowName);

// Frames loaded once are handed over again and again, each round after the
// last one's frames left: five hand-overs of 31, each of which puts 31
// frames on the wire, those the load left in the slots it went round; a
// plain send goes out after. The load fills the whole ring (which tells the
// ring's size), or 31 slots, where the counts and the number of frames on
// the wire are checked.
void HandOverRounds(const Row &row, uint32_t load, uint32_t *ringSize) {
  Rig rig(row);
  rig.Start();
  ZYL_ADAPTER *adapter = rig.Adapter();
  ASSERT_NE(adapter, nullptr);
  Frames60 four(4, 0);
  uint32_t loaded = load;
  ASSERT_EQ(ZylLoadPackets(adapter, 0, four.data, 4 * kFrame, kFrame, &loaded), 0u);
  if (load == kWholeRing) {
    ASSERT_GT(loaded, 0u);
    ASSERT_LT(loaded, kWholeRing);
    *ringSize = row.ringSlots != 0 ? row.ringSlots : loaded;
  } else {
    ASSERT_EQ(loaded, load);
  }
  uint32_t handed = 0;  // ring slots handed over so far, from the first loaded
  std::vector<uint32_t> counts;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    size_t before = rig.Sent().size();
    uint32_t count = 31;
    EXPECT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &count), 0u);
    counts.push_back(count);
    // A slot the load never filled sends an empty frame in some families
    // and nothing in others; the bytes are checked after the whole-ring
    // load, which leaves none (or, 10/100, two) unfilled.
    uint32_t out = 0;
    for (uint32_t n = 0; n < count; ++n) out += ((handed + n) % *ringSize < loaded || row.emptySlotsGoOut) ? 1 : 0;
    const Frames sent = rig.SentSince(before, out);
    EXPECT_EQ(sent.size(), out) << "frames on the wire";
    if (load != kWholeRing) {
      handed += count;
      continue;
    }
    Frames want;
    for (uint32_t n = 0; n < count; ++n, ++handed) {
      // A slot the load did not fill is not checked.
      uint32_t slot = handed % *ringSize;
      if (slot >= loaded && n < sent.size())
        want.push_back(sent[n]);
      else
        want.push_back(four.Frame(row.oneBuffer ? (loaded - 1) % 4 : slot % 4));
    }
    EXPECT_EQ(sent, want) << "a load of " << loaded << " on a ring of " << *ringSize;
  }
  EXPECT_EQ(counts, kThirtyOnes) << "frames handed over in each round";
  size_t before = rig.Sent().size();
  EXPECT_EQ(rig.Run("send 1 60"), 0u);
  EXPECT_EQ(rig.SentSince(before, 1).size(), 1u) << "the send after";
}

TYPED_TEST(HandOverAgain, FiveRoundsOfThirtyOneThenASend) {
  uint32_t ringSize = 0;
  {
    SCOPED_TRACE("a whole-ring load");
    HandOverRounds(TypeParam::Get(), kWholeRing, &ringSize);
  }
  if (ringSize == 0) return;
  SCOPED_TRACE("a load of 31");
  HandOverRounds(TypeParam::Get(), 31, &ringSize);
}

// The same hand-overs one after another, before the device has had time to
// send: each says how many it handed over, and once time passes exactly
// that many frames reach the wire, whatever a family's device still held
// when the next came. A plain send goes out after.
TYPED_TEST(HandOverAgain, BackToBackEveryFrameCountedGoesOut) {
  const Row &row = TypeParam::Get();
  Rig rig(row);
  rig.Start();
  ZYL_ADAPTER *adapter = rig.Adapter();
  ASSERT_NE(adapter, nullptr);
  Frames60 four(4, 0);
  uint32_t loaded = kWholeRing;
  ASSERT_EQ(ZylLoadPackets(adapter, 0, four.data, 4 * kFrame, kFrame, &loaded), 0u);
  const size_t before = rig.Sent().size();
  uint32_t handed = 0;
  std::vector<uint32_t> counts;
  for (int round = 0; round < 5; ++round) {
    uint32_t count = 31;
    EXPECT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &count), 0u);
    counts.push_back(count);
    handed += count;
  }
  EXPECT_EQ(counts[0], 31u) << "the first, with nothing held";
  const size_t sent = rig.SentSince(before, handed).size();
  EXPECT_EQ(sent, handed) << "frames on the wire, of hand-overs of " << ::testing::PrintToString(counts);
  const size_t after = rig.Sent().size();
  EXPECT_EQ(rig.Run("send 1 60"), 0u);
  EXPECT_EQ(rig.SentSince(after, 1).size(), 1u) << "the send after";
}

template <typename T>
class DataAndDescriptor : public ::testing::Test {};
TYPED_TEST_SUITE(DataAndDescriptor, Rows, RowName);

// The family's plain descriptor for one whole frame: legacy data with end
// of packet, frame check sequence and status report (gigabit, 10-gigabit,
// first 10-gigabit: command word at byte 8); the 40-gigabit's data type
// with end of packet and status report in its second quadword.
void PlainDescriptor(Model model, uint8_t *d) {
  memset(d, 0, 16);
  uint32_t command = 0;
  switch (model) {
    case Model::Gigabit:
    case Model::TenGig: command = 0x0B000000; break;
    case Model::FirstTenGig: command = 0x09100000; break;
    case Model::FortyGig: command = 0x70; break;
    default: break;
  }
  memcpy(d + 8, &command, sizeof command);
}

// (data, length, descriptor, out) in every family: the caller's 16-byte
// descriptor in, its 4-byte flags word out.
TYPED_TEST(DataAndDescriptor, ReadsAndWritesTheDescriptorWhereTheLayerPutsIt) {
  const Row &row = TypeParam::Get();
  Rig rig(row);
  rig.Start();
  ZYL_ADAPTER *adapter = rig.Adapter();
  ASSERT_NE(adapter, nullptr);
  Frames60 one(1, 0);
  uint8_t *descriptor = (uint8_t *)malloc(16);
  uint32_t *flags = (uint32_t *)calloc(1, sizeof(uint32_t));
  PlainDescriptor(row.model, descriptor);
  size_t before = rig.Sent().size();
  EXPECT_EQ(ZylTransmitDataAndDescriptor(adapter, one.data, kFrame, descriptor, flags), row.transmitDescriptor);
  if (row.transmitDescriptor == 0) EXPECT_EQ(rig.SentSince(before, 1), Frames{one.Frame(0)});
  uint8_t *buffer = (uint8_t *)malloc(2048);
  uint32_t length = 2048;
  memset(descriptor, 0, 16);
  *flags = 0;
  EXPECT_EQ(ZylReceiveDataAndDescriptor(adapter, buffer, &length, descriptor, flags), row.receiveDescriptor)
      << "nothing waiting";
  free(buffer);
  free(flags);
  free(descriptor);
}

template <typename T>
class VirtualFunctionList : public ::testing::Test {};
TYPED_TEST_SUITE(VirtualFunctionList, Rows, RowName);

// The list fills no more entries than the caller's count says it has room
// for: a list too short for every enabled function gets nothing and the
// answer of the query without a list (the count and "Not enough space");
// one with room enough gets every function and nothing past them.
TYPED_TEST(VirtualFunctionList, WritesNoMoreThanTheCallersCount) {
  const Row &row = TypeParam::Get();
  for (uint32_t enabled : {2u, 7u}) {
    SCOPED_TRACE("vf enable " + std::to_string(enabled));
    Rig rig(row);
    if (row.vf < 0) EXPECT_EQ(rig.Run("vf enable " + std::to_string(enabled)), row.listsVfs ? 0u : row.vfList);
    ZYL_ADAPTER *adapter = rig.Adapter();
    ASSERT_NE(adapter, nullptr);
    ZylDeviceLocation untouched;
    memset(&untouched, 0xA5, sizeof untouched);
    for (uint32_t room : {1u, enabled - 1, enabled, enabled + 1}) {
      SCOPED_TRACE("room for " + std::to_string(room));
      // On the heap, exactly as long as the count says.
      ZylDeviceLocation *list = (ZylDeviceLocation *)malloc(room * sizeof(ZylDeviceLocation));
      for (uint32_t i = 0; i < room; ++i) list[i] = untouched;
      uint32_t count = room;
      const ZYL_STATUS status = ZylGetVirtualFunctionList(adapter, list, &count);
      if (!row.listsVfs) {
        EXPECT_EQ(status, row.vfList);
      } else {
        EXPECT_EQ(status, room < enabled ? kNotEnoughSpace : 0u);
        EXPECT_EQ(count, enabled) << "the functions enabled";
        for (uint32_t i = 0; i < room; ++i) {
          if (room < enabled || i >= enabled)
            EXPECT_EQ(memcmp(&list[i], &untouched, sizeof untouched), 0) << "entry " << i << " written";
          else
            EXPECT_EQ(list[i].Virtual.Kind, 1u) << "entry " << i;
        }
      }
      free(list);
    }
    // The driver's listing sizes its list by the query.
    if (row.listsVfs) EXPECT_EQ(rig.Run("vf list"), 0u);
  }
}

template <typename T>
class LoadNothing : public ::testing::Test {};
TYPED_TEST_SUITE(LoadNothing, Rows, RowName);

// A load after a stop, or after the transmit side is freed, that answers 0
// counts the slots it loaded: where it could load nothing, 0, or the next
// hand-over announces what was never loaded.
TYPED_TEST(LoadNothing, AnAnswerOfZeroCountsWhatWasLoaded) {
  const Row &row = TypeParam::Get();
  Rig rig(row);
  ZYL_ADAPTER *adapter = rig.Adapter();
  ASSERT_NE(adapter, nullptr);
  Frames60 one(1, 0);
  struct Case {
    const char *after;
    ZYL_STATUS want;
    uint32_t loaded;
  };
  for (const Case &c : {Case{"stop", row.loadStopped, row.loadedStopped}, Case{"free", row.loadFreed, row.loadedFreed}}) {
    SCOPED_TRACE(std::string("after ") + c.after);
    rig.Start();
    if (c.after == std::string("stop"))
      EXPECT_EQ(rig.Run("stop"), 0u);
    else
      EXPECT_EQ(ZylFreeTransmitResources(adapter), 0u);
    uint32_t count = 8;
    ZYL_STATUS status = ZylLoadPackets(adapter, 0, one.data, kFrame, kFrame, &count);
    EXPECT_EQ(status, c.want);
    if (status == 0) EXPECT_EQ(count, c.loaded) << "slots loaded";
    if (c.after != std::string("stop")) EXPECT_EQ(rig.Run("stop"), 0u);
  }
}

}  // namespace
