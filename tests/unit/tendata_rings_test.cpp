// Rings, transmit and receive of the 10-gigabit module against the model's
// frame path.
#include <string.h>

#include <string>
#include <vector>

#include "adapters/tengig/zorb_data.h"
#include "src/efi/zylos.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;
constexpr uint32_t kHardware = 0x80000000u | tentest::kEepromAccess;
constexpr ZYL_STATUS kUnavailable = 0xC86A2014u;

class TenRings : public tentest::Board {
 protected:
  explicit TenRings(const std::string &extra = "") : Board(extra) {}
  // A started adapter with its units on and MAC loopback.
  ZYL_ADAPTER *Looped(const tentest::Generation &g) {
    ZYL_ADAPTER *adapter = Open(g, kHardware);
    EXPECT_EQ(ZylStartAdapter(adapter), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
    EXPECT_EQ(ZylSetReceiveUnit(adapter, 1), 0u);
    ZylLinkSettings settings;
    memset(&settings, 0, sizeof(settings));
    EXPECT_EQ(ZylGetLinkSettings(adapter, &settings), 0u);
    settings.LoopbackMode = 1;
    EXPECT_EQ(ZylResetLink(adapter, &settings, nullptr), 0u);
    return adapter;
  }
  static std::vector<uint8_t> Frame(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> frame(size);
    for (uint32_t i = 0; i < size; ++i) frame[i] = (uint8_t)(seed + i * 7);
    return frame;
  }
};

TEST_F(TenRings, HeadAndTailGiveTheFreeDescriptors) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  sim::nic::Function &f = Model(kGenerations[1]);
  ASSERT_EQ(ZylAllocateTransmitResources(adapter, 64, nullptr), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, 2, 1), 0u);
  struct Case {
    uint32_t tail, head, free;
  } cases[] = {{5, 2, 60}, {2, 5, 2}, {0, 0, 63}, {63, 0, 0}};
  for (const Case &c : cases) {
    f.Poke(0x6010, c.head);
    f.Poke(0x6018, c.tail);
    uint32_t free = 99;
    EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(adapter, 0, &free), 0u);
    EXPECT_EQ(free, c.free) << "tail " << c.tail << " head " << c.head;
    // The layer's count is the smaller of that and the free buffers.
    EXPECT_EQ(ZylGetTransmitResourceCount(adapter, &free), 0u);
    EXPECT_EQ(free, c.free);
  }
  // A head the ring cannot have counts as nothing free.
  f.Poke(0x6010, 64);
  uint32_t free = 99;
  EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(adapter, 0, &free), 0u);
  EXPECT_EQ(free, 0u);
  EXPECT_EQ(ZylSetResourceCalculationMethod(adapter, 4, 0), 1u);
  EXPECT_EQ(ZylSetResourceCalculationMethod(adapter, 3, 1), 1u);
  EXPECT_EQ(ZylGetSupportedResourceCalculationMethods(adapter, 1), 7u);
  EXPECT_EQ(ZylGetSupportedResourceCalculationMethods(adapter, 0), 3u);
}

TEST_F(TenRings, AllocationRoundsToEightAndQueuesHaveTheirRegisterBlocks) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  sim::nic::Function &f = Model(kGenerations[1]);
  ASSERT_EQ(ZylAllocateTransmitResources(adapter, 10, nullptr), 0u);
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 5);
  ASSERT_NE(tx, nullptr);
  EXPECT_EQ(tx->DescriptorCount, 16u);
  EXPECT_EQ(tx->BufferIndex[15], kZorbNoBuffer);
  // Slot 82 takes receive queue 0 alone, 64 descriptors and buffers.
  ASSERT_EQ(ZylAllocateReceiveResources(adapter, 0, nullptr), 0u);
  EXPECT_EQ(ZylZorbRxQueueOf(adapter, 0)->BufferCount, 64u);
  EXPECT_EQ(ZylZorbRxQueueOf(adapter, 1)->Ring, nullptr);
  // Receive queue 70 lies in the upper block; its split control too.
  ASSERT_EQ(ZylSetCurrentReceiveQueue(adapter, 70), 0u);
  EXPECT_EQ(f.Peek(0xD180 + 8), 8u * 16);
  EXPECT_EQ(f.Peek(0xD180 + 0x18), 7u);
  EXPECT_EQ(f.Peek(0xD194) & 0x3F, 16u);
  EXPECT_EQ(ZylSetCurrentReceiveQueue(adapter, 128), 0xC86A2001u);
  // A transmit queue with its ring answers 1 and is enabled all the same.
  f.Poke(0x6028 + 64 * 5, 0);
  EXPECT_EQ(ZylSetCurrentTransmitQueue(adapter, 5), 1u);
  EXPECT_NE(f.Peek(0x6028 + 64 * 5) & (1u << 25), 0u);
  uint32_t count = 0;
  EXPECT_EQ(ZylGetTransmitQueueState(adapter, &count), 0u);
  EXPECT_EQ(count, 16u);
  // The queue information is the record in the layer's layout: the ring's
  // bus address first, the descriptor count at byte 16.
  ZylQueueInfo info;
  EXPECT_EQ(ZylGetTransmitQueueInfo(adapter, &info), 0u);
  uint64_t physical = 0;
  memcpy(&physical, info.Bytes, 8);
  memcpy(&count, info.Bytes + 16, 4);
  EXPECT_EQ(physical, tx->RingPhysical);
  EXPECT_EQ(count, 16u);
  EXPECT_EQ(ZylGetTransmitQueueInfoOnQueue(adapter, 128, &info), 1u);
}

// Counts whose ring sizes would wrap in 32 bits are refused with nothing
// allocated; the largest that fits rounds as any other.
TEST_F(TenRings, CountsWhoseSizesWrapAreRefused) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  for (uint32_t amount : {0x10000000u, 0x20000000u, 0x40000000u, 0xFFFFFFF0u}) {
    EXPECT_EQ(ZylAllocateReceiveResources(adapter, amount, nullptr), 0xC86A2013u) << std::hex << amount;
    EXPECT_EQ(ZylZorbRxQueueOf(adapter, 0)->Ring, nullptr);
    EXPECT_EQ(ZylZorbRxQueueOf(adapter, 0)->Buffers, nullptr);
    ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
    EXPECT_EQ(ZylZorbAllocateTransmitResources(adapter, amount, tx), 0xC86A2013u) << std::hex << amount;
    EXPECT_EQ(tx->Ring, nullptr);
    EXPECT_EQ(tx->BufferIndex, nullptr);
  }
}

TEST_F(TenRings, WholeSetSetUpResetsTheTransmitQueuesWhenReceiveQueueZeroFails) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  sim::nic::Function &f = Model(kGenerations[1]);
  ASSERT_EQ(ZylAllocateTransmitResources(adapter, 16, nullptr), 0u);
  // Receive queue 0 has no ring: its set-up fails, the transmit side still runs.
  f.Poke(0x6000, 0);
  EXPECT_EQ(_ZylZorbSetupTransmitAndReceiveQueues(adapter), kUnavailable);
  EXPECT_EQ(f.Peek(0x6000), (uint32_t)ZylZorbTxQueueOf(adapter, 0)->RingPhysical);
  EXPECT_EQ(f.Peek(0x6008), 16u * 16u);
}

TEST_F(TenRings, MovingReceiveResourcesChecksTheSourceQueue) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  ASSERT_EQ(ZylAllocateReceiveResources(adapter, 0, nullptr), 0u);
  ZylZorbRxQueue before = *ZylZorbRxQueueOf(adapter, 0);
  // A source beyond the queues is refused and leaves both records alone.
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 3, 500), kUnavailable);
  // An empty queue moved onto itself has no buffers to hand over.
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 3, 3), 0xC86A2013u);
  EXPECT_EQ(ZylZorbRxQueueOf(adapter, 3)->Ring, nullptr);
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 3, 0), 0u);
  ZylZorbRxQueue *moved = ZylZorbRxQueueOf(adapter, 3);
  EXPECT_EQ(moved->Ring, before.Ring);
  EXPECT_EQ(moved->Buffers, before.Buffers);
  const ZylZorbRxQueue zero = {};
  EXPECT_EQ(memcmp(ZylZorbRxQueueOf(adapter, 0), &zero, sizeof(zero)), 0);
  EXPECT_EQ(ZylGetCurrentReceiveQueue(adapter), 3u);
  // A queue that has a ring takes no other.
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 3, 0), 0xC86A2001u);
  // A source without buffers fails and leaves the target empty.
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 4, 0), 0xC86A2013u);
  EXPECT_EQ(ZylZorbRxQueueOf(adapter, 4)->Ring, nullptr);
}

TEST_F(TenRings, CurrentTransmitQueueRecordFollowsTheSelection) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ZylZorbTxQueue *record = nullptr;
  ASSERT_EQ(_ZylZorbGetCurrentTransmitQueueRecord(adapter, &record), 0u);
  EXPECT_EQ(record, ZylZorbTxQueueOf(adapter, ZylGetCurrentTransmitQueue(adapter)));
  EXPECT_EQ(_ZylZorbGetCurrentTransmitQueueRecord(adapter, nullptr), 1u);
  ZYL_ADAPTER bogus = {};
  EXPECT_EQ(_ZylZorbGetCurrentTransmitQueueRecord(&bogus, &record), 0xC86A2001u);
}

TEST_F(TenRings, FramesComeBackByteExactInBothLayouts) {
  // The copper generations loop back only with a PHY on the bus: their
  // cases are end to end.
  for (int g : {0, 1}) {
    ZYL_ADAPTER *adapter = Looped(kGenerations[g]);
    for (uint32_t type : {0u, 1u}) {
      ASSERT_EQ(ZylSetTxDescriptorType(adapter, type), 0u);
      ASSERT_EQ(ZylSetRxDescriptorType(adapter, type), 0u);
      for (uint32_t size : {60u, 1514u, 16384u}) {
        std::vector<uint8_t> sent = Frame(size, (uint8_t)(size + type)), back(16384);
        ASSERT_EQ(ZylTransmitDataAndWait(adapter, sent.data(), size, 0, nullptr), 0u) << kGenerations[g].name;
        uint32_t ready = 0;
        EXPECT_EQ(ZylCheckCompletions(adapter, &ready), 0u);
        EXPECT_EQ(ready, 1u) << kGenerations[g].name << " type " << type << " size " << size;
        uint32_t length = (uint32_t)back.size(), flags = 0;
        ASSERT_EQ(ZylReceiveData(adapter, back.data(), &length, &flags), 0u) << kGenerations[g].name;
        EXPECT_EQ(length, size);
        EXPECT_EQ(flags, 1u);  // end of packet, no errors
        back.resize(length);
        EXPECT_EQ(back, sent) << kGenerations[g].name << " type " << type << " size " << size;
        EXPECT_EQ(ZylReceiveData(adapter, back.data(), &length, &flags), kUnavailable);
      }
    }
  }
}

TEST_F(TenRings, RevisionZeroRingsHoldComplementedDescriptors) {
  ZYL_ADAPTER *adapter = Looped(kGenerations[0]);  // the board's gorsi has revision 0
  ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, 0);
  ZylZorbDescriptor d;
  memcpy(&d, rx->Ring + 16, sizeof(d));
  EXPECT_EQ(ZylZorbQword0(&d), ~rx->BufferPhysical[1]);
  EXPECT_EQ(d.Dword[2] & d.Dword[3], 0xFFFFFFFFu);
  std::vector<uint8_t> sent = Frame(64, 3), back(256);
  ASSERT_EQ(ZylTransmitData(adapter, sent.data(), 64, nullptr), 0u);
  // The transmit descriptor as stored: the legacy command with end of
  // packet and the length, complemented; the hardware's done bit shows as a
  // cleared bit 0 of the stored status.
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
  memcpy(&d, tx->Ring, sizeof(d));
  EXPECT_EQ(d.Dword[2], ~0x0B000040u);
  EXPECT_EQ(d.Dword[3] & 1, 0u);
  uint32_t length = 256;
  uint8_t descriptor[16];
  std::string log = tentest::Logged(0x20, [&] {
    ASSERT_EQ(ZylReceiveDataAndDescriptor(adapter, back.data(), &length, descriptor, nullptr), 0u);
  });
  back.resize(length);
  EXPECT_EQ(back, sent);
  // The descriptor handed out is the true one, and so is the one traced.
  memcpy(&d, descriptor, sizeof(d));
  EXPECT_EQ(ZylZorbQword0(&d), rx->BufferPhysical[0]);
  EXPECT_EQ(d.Dword[3] & 3, 3u);
  char line[64];
  snprintf(line, sizeof line, "  Upper: %08X'%08X\n", d.Dword[3], d.Dword[2]);
  EXPECT_NE(log.find("Receive Descriptor (Queue 0):\n"), std::string::npos) << log;
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find("Raw Fields"), std::string::npos) << log;
  // Nothing more arrived: the ring's host address is shown too.
  log = tentest::Logged(0x20, [&] { EXPECT_NE(ZylReceiveData(adapter, back.data(), &length, nullptr), 0u); });
  EXPECT_NE(log.find("Descriptor V-Address: "), std::string::npos) << log;
  snprintf(line, sizeof line, "Descriptor Physical:  %08X\n", (uint32_t)rx->RingPhysical);
  EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST_F(TenRings, TransmitNeedsRoomAndABufferLargeEnough) {
  ZYL_ADAPTER *adapter = Looped(kGenerations[1]);
  sim::nic::Function &f = Model(kGenerations[1]);
  std::vector<uint8_t> big(0x4001, 0x5A);
  const size_t sent = sim::nic::tengig::SentFrames(f).size();
  EXPECT_EQ(ZylTransmitData(adapter, big.data(), (uint32_t)big.size(), nullptr), 0xC86A0002u);
  EXPECT_EQ(sim::nic::tengig::SentFrames(f).size(), sent);
  // With three descriptors free only one that ends a packet may go.
  ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, 2, 1), 0u);
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
  f.Poke(0x6010, 4);
  f.Poke(0x6018, 0);
  tx->Next = 0;
  ZylZorbDescriptor open = {{0, 0, 0x0A000000u, 0}};
  EXPECT_EQ(ZylTransmitDataAndDescriptor(adapter, big.data(), 60, &open, nullptr), kUnavailable);
  ZylZorbDescriptor last = {{0, 0, 0x0B000000u, 0}};
  EXPECT_EQ(ZylTransmitDataAndDescriptor(adapter, big.data(), 60, &last, nullptr), 0u);
}

TEST_F(TenRings, CompletionsByHeadAndTail) {
  ZYL_ADAPTER *adapter = Looped(kGenerations[1]);
  sim::nic::Function &f = Model(kGenerations[1]);
  ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, 2, 0), 0u);
  f.Poke(0x1010, 10);
  f.Poke(0x1018, 63);
  uint32_t ready = 0;
  EXPECT_EQ(ZylCheckCompletions(adapter, &ready), 0u);
  EXPECT_EQ(ready, 11u);
}

// The receive flags of an advanced write-back: errors 0 and 6 and the end
// of packet; the security and hash bits only where the generation has them,
// and the hash of a frame with a scaling type kept as the adapter's last.
TEST_F(TenRings, AdvancedWriteBackFlags) {
  struct Case {
    int generation;
    uint32_t dword0, dword2, flags, lastHash;
  } cases[] = {
      {1, 0, 0x41000003, 0x23, 0},
      {1, 0x1000, 0x18020003, 0x80601, 0},  // the error code's bits are error bits 3 and 4 too
      {1, 0, 0x18020003, 0x8601, 0},
      {1, 0x8035, 0x00000003, 0x1 | 5u << 23 | 3u << 20, 0x1234},
      {1, 0x8035, 0x00000001, 3u << 20, 0},  // no end of packet: no scaling status
      {0, 0x8035, 0x18020003, 0x601, 0},
  };
  for (const Case &c : cases) {
    const tentest::Generation &g = kGenerations[c.generation];
    ZYL_ADAPTER *adapter = Open(g, kHardware);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    ASSERT_EQ(ZylSetRxDescriptorType(adapter, 1), 0u);
    ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, 0);
    ZylZorbDescriptor d = {{c.dword0, 0x1234, c.dword2, 1514}};
    if (ZylZorbIsRev0(adapter)) ZylZorbComplement(&d);
    memcpy(rx->Ring, &d, sizeof(d));
    uint8_t buffer[100];
    uint32_t length = sizeof(buffer), flags = 0;
    EXPECT_EQ(ZylReceiveData(adapter, buffer, &length, &flags), 0u);
    EXPECT_EQ(flags, c.flags) << g.name << std::hex << " " << c.dword0 << " " << c.dword2;
    EXPECT_EQ(length, 100u);
    EXPECT_EQ(ZylZorbLastReceiveHash(adapter), c.lastHash) << g.name << std::hex << " " << c.dword0 << " " << c.dword2;
    Release(adapter);
  }
}

// With flow filtering on, a frame no filter matched is shown with its status
// word, on every generation.
TEST_F(TenRings, AnUnmatchedFilteredFrameIsTracedWhole) {
  for (int generation : {0, 1}) {
    const tentest::Generation &g = kGenerations[generation];
    ZYL_ADAPTER *adapter = Open(g, kHardware);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    ASSERT_EQ(ZylSetRxDescriptorType(adapter, 1), 0u);
    if (ZylZorbIsRev0(adapter)) {
      Release(adapter);
      continue;
    }
    adapter->OffloadFlags |= kZylZorbOffloadFlowFilters;
    ZylZorbDescriptor d = {{0, 0x1234, 0x3, 64}};  // done, end of packet, no filter match
    memcpy(ZylZorbRxQueueOf(adapter, 0)->Ring, &d, sizeof(d));
    std::string log = tentest::Logged(0x100000, [&] {
      uint8_t buffer[64];
      uint32_t length = sizeof(buffer), flags = 0;
      EXPECT_EQ(ZylReceiveData(adapter, buffer, &length, &flags), 0u);
    });
    EXPECT_NE(log.find("HighPart: 00000040, 00000003\n"), std::string::npos) << g.name << log;
    EXPECT_NE(log.find("StatusError = 00000003\n"), std::string::npos) << g.name << log;
    Release(adapter);
  }
}

// Dword 1 is taken as the last hash whenever the RSS type is set, also from
// a descriptor the hardware has not written back yet.
TEST_F(TenRings, ANotDoneDescriptorWithAnRssTypeSetsTheLastHash) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(ZylSetRxDescriptorType(adapter, 1), 0u);
  ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, 0);
  ZylZorbSetLastReceiveHash(adapter, 0x77);
  ZylZorbDescriptor d = {{0x5, 0x1234, 0x2, 0}};  // end of packet, not done
  memcpy(rx->Ring, &d, sizeof(d));
  uint8_t buffer[64];
  uint32_t length = sizeof(buffer), flags = 0;
  EXPECT_EQ(ZylReceiveData(adapter, buffer, &length, &flags), kUnavailable);
  EXPECT_EQ(ZylZorbLastReceiveHash(adapter), 0x1234u);
}

// Both rings wrap many times over; a receive descriptor given back must
// again point at its buffer (also when inverted).
TEST_F(TenRings, ManyFramesWrapBothRings) {
  for (int g : {0, 1}) {
    ZYL_ADAPTER *adapter = Looped(kGenerations[g]);
    std::vector<uint8_t> frame = Frame(200, 1), back(16384);
    for (uint32_t n = 0; n < 300; ++n) {
      frame[0] = (uint8_t)n;
      ASSERT_EQ(ZylTransmitData(adapter, frame.data(), 200, nullptr), 0u) << kGenerations[g].name << " frame " << n;
      uint32_t length = (uint32_t)back.size();
      ASSERT_EQ(ZylReceiveData(adapter, back.data(), &length, nullptr), 0u) << kGenerations[g].name << " frame " << n;
      ASSERT_EQ(length, 200u);
      ASSERT_EQ(memcmp(back.data(), frame.data(), 200), 0) << kGenerations[g].name << " frame " << n;
    }
  }
}

// Revision 0: loaded descriptors are stored inverted with the done bit, the
// hand-over flips only that bit, and a read-back whose address starts with
// 0xFF is taken as inverted.
TEST_F(TenRings, RevisionZeroLoadsHandsOverAndReadsInverted) {
  ZYL_ADAPTER *adapter = Looped(kGenerations[0]);
  sim::nic::Function &f = Model(kGenerations[0]);
  std::vector<uint8_t> frame = Frame(64, 9);
  uint32_t count = 1;
  ASSERT_EQ(ZylLoadPackets(adapter, 0, frame.data(), 64, 64, &count), 0u);
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
  ZylZorbDescriptor d;
  memcpy(&d, tx->Ring, sizeof(d));
  EXPECT_EQ(d.Dword[2], 0xF4FFFFBFu);
  EXPECT_EQ(d.Dword[3], 0xFFFFFFFEu);
  const size_t before = sim::nic::tengig::SentFrames(f).size();
  uint32_t sent = 1;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter, 0, nullptr, 0, 0, &sent), 0u);
  EXPECT_EQ(sent, 1u);
  ASSERT_EQ(sim::nic::tengig::SentFrames(f).size(), before + 1);
  EXPECT_EQ(sim::nic::tengig::SentFrames(f).back(), frame);
  // The looped frame is in receive descriptor 0; descriptor 1 is made up.
  uint8_t back[64];
  uint32_t length = sizeof(back);
  ASSERT_EQ(ZylReceiveData(adapter, back, &length, nullptr), 0u);
  ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, 0);
  ZylZorbDescriptor made = {{0x00000FFF, 0xFFFFFFFF, ~64u, ~3u}};
  memcpy(rx->Ring + 16, &made, sizeof(made));
  uint8_t out[16];
  length = sizeof(back);
  ASSERT_EQ(ZylReceiveDataAndDescriptor(adapter, back, &length, out, nullptr), 0u);
  memcpy(&d, out, sizeof(d));
  EXPECT_EQ(ZylZorbQword0(&d), 0x00000000FFFFF000ull);
  EXPECT_EQ(length, 64u);
}

TEST_F(TenRings, HeadWriteBackEndsTheWaitAndCountsTheFree) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  // Chosen before the queues are reset: only the reset turns it on.
  ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, 4, 1), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
  sim::nic::Function &f = Model(kGenerations[1]);
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
  EXPECT_EQ(f.Peek(0x6038), (uint32_t)tx->HeadWriteBackPhysical | 1);
  std::vector<uint8_t> frame = Frame(100, 4);
  for (int n = 0; n < 3; ++n) ASSERT_EQ(ZylTransmitDataAndWait(adapter, frame.data(), 100, 0, nullptr), 0u);
  EXPECT_EQ(*tx->HeadWriteBack, 3u);
  uint32_t free = 0;
  EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(adapter, 0, &free), 0u);
  EXPECT_EQ(free, 31u);
  // A write-back word the ring cannot have counts as nothing free.
  *tx->HeadWriteBack = 40;
  EXPECT_EQ(ZylGetTransmitDescriptorCountOnQueue(adapter, 0, &free), 0u);
  EXPECT_EQ(free, 0u);
}

// A receive unit switched on again while frames wait in the ring: those
// frames stay the software's, in order, and the hardware fills only the
// descriptors the software gave back. Seventy frames looped and read leave
// the next descriptor to clean at 6; sixty more wait in 6-63 and 0-1; after
// the switch-on, ten longer frames find room in 2-4 only (the software
// keeps descriptor 5), and the reads give the sixty, then three of the ten.
// Every generation's receive switch and recycling (the complemented ring of
// revision 0, the receive enable through the shared code, the receive
// control written directly) in both layouts, and a virtual function's
// (function 0 runs on the parent's queue 0, where the parent's MAC loopback
// brings its frames back).
class TenReceiveUnit : public TenRings {
 protected:
  static constexpr uint32_t kHamliLoopback = 0x4240, kLoopbackBit = 1u << 15;
  TenReceiveUnit() : TenRings("nic.1.sriov = 40 10ed 180 2\n") {}
};

TEST_F(TenReceiveUnit, FramesWaitingInTheRingOutliveASwitchOn) {
  struct Row {
    int generation;
    bool virtualFunction;
    uint32_t type;
  };
  const Row rows[] = {{0, false, 0}, {0, false, 1}, {1, false, 0}, {1, false, 1}, {2, false, 0},
                      {2, false, 1}, {3, false, 0}, {3, false, 1}, {1, true, 1}};
  for (const Row &row : rows) {
    const tentest::Generation &g = kGenerations[row.generation];
    SCOPED_TRACE(testing::Message() << g.name << (row.virtualFunction ? " virtual function" : "") << " type "
                                    << row.type);
    ZYL_ADAPTER *adapter = nullptr;
    if (row.virtualFunction) {
      ZYL_ADAPTER *pf = Open(g);
      ASSERT_EQ(ZylEnableVirtualDevices(pf, 4, 1), 0u);
      uint32_t count = 4;
      std::vector<ZylDeviceLocation> list(count);
      ASSERT_EQ(ZylGetVirtualFunctionList(pf, list.data(), &count), 0u);
      Release(pf);
      ZYL_ADAPTER *vf = nullptr;
      ASSERT_EQ(ZylInitializeAdapter(&list[0], nullptr, &vf, 0x80000000u), 0u);
      open_.push_back(vf);
      ASSERT_EQ(ZylStartAdapter(vf), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(vf, 1), 0u);
      ASSERT_EQ(ZylSetReceiveUnit(vf, 1), 0u);
      Model(g).SetBits(kHamliLoopback, kLoopbackBit);
      adapter = vf;
    } else {
      adapter = Looped(g);
      ASSERT_EQ(ZylSetTxDescriptorType(adapter, row.type), 0u);
      ASSERT_EQ(ZylSetRxDescriptorType(adapter, row.type), 0u);
    }
    ASSERT_EQ(ZylZorbRxQueueOf(adapter, 0)->DescriptorCount, 64u);
    std::vector<uint8_t> back(16384);
    auto read = [&](std::vector<uint8_t> *frame) {
      uint32_t length = (uint32_t)back.size();
      ZYL_STATUS status = ZylReceiveData(adapter, back.data(), &length, nullptr);
      if (status == 0) frame->assign(back.begin(), back.begin() + length);
      return status;
    };
    std::vector<uint8_t> frame;
    for (uint32_t n = 0; n < 70; ++n) {
      ASSERT_EQ(ZylTransmitData(adapter, Frame(60, (uint8_t)n).data(), 60, nullptr), 0u) << n;
      ASSERT_EQ(read(&frame), 0u) << n;
      ASSERT_EQ(frame, Frame(60, (uint8_t)n)) << n;
    }
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t n = 0; n < 60; ++n) {
      expected.push_back(Frame(60, (uint8_t)(100 + n)));
      ASSERT_EQ(ZylTransmitData(adapter, expected.back().data(), 60, nullptr), 0u) << n;
    }
    ASSERT_EQ(ZylSetReceiveUnit(adapter, 1), 0u);
    for (uint32_t n = 0; n < 10; ++n) {
      std::vector<uint8_t> longer = Frame(100, (uint8_t)(200 + n));
      if (n < 3) expected.push_back(longer);
      ASSERT_EQ(ZylTransmitData(adapter, longer.data(), 100, nullptr), 0u) << n;
    }
    std::vector<std::vector<uint8_t>> got;
    while (got.size() < 80 && read(&frame) == 0) got.push_back(frame);
    size_t same = 0;
    while (same < got.size() && same < expected.size() && got[same] == expected[same]) ++same;
    EXPECT_EQ(same, expected.size()) << "the first frame read otherwise than sent";
    EXPECT_EQ(got.size(), expected.size());
    Release(adapter);
  }
}

// DMA memory that runs out part way (after 128 transmit buffers and three
// queues with their rings and head write-back words): the start fails with the allocation
// status, the queues allocated so far stay, and the release gives it all back.
class TenRingsShortOfDma : public tentest::Board {
 protected:
  TenRingsShortOfDma() : Board("fault.pcie.dma_fail_after = 134\n") {}
};

TEST_F(TenRingsShortOfDma, AFailedRingStopsTheStart) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1], kHardware);
  EXPECT_EQ(ZylStartAdapter(adapter), 0xC86A2013u);
  EXPECT_EQ(adapter->TransmitBufferPool.Count, 128u);
  EXPECT_NE(ZylZorbTxQueueOf(adapter, 2)->Ring, nullptr);
  EXPECT_EQ(ZylZorbTxQueueOf(adapter, 3)->Ring, nullptr);
  EXPECT_EQ(ZylZorbTxQueueOf(adapter, 3)->BufferIndex, nullptr);
  Release(adapter);
}

}  // namespace

namespace {

// A ring given back and allocated again, smaller, before the next set-up:
// the next descriptor to clean or fill is the new ring's first, never one
// past its end (a transmit there read the new ring's buffer record past its
// end). Receive and transmit, with the positions left near the start, in
// the middle and at the end of the 64-descriptor rings after turns of
// them, on the first three generations.
class TenRingsAgain : public TenRings {};

TEST_F(TenRingsAgain, AFreedRingAllocatedAgainStartsAtItsFirstDescriptor) {
  for (int g : {0, 1, 2})
    for (uint32_t frames : {1u, 300u, 511u}) {
      SCOPED_TRACE(testing::Message() << kGenerations[g].name << ", " << frames << " frames");
      ZYL_ADAPTER *adapter = Looped(kGenerations[g]);
      std::vector<uint8_t> frame = Frame(100, 3), back(16384);
      for (uint32_t n = 0; n < frames; ++n) {
        ASSERT_EQ(ZylTransmitData(adapter, frame.data(), 100, nullptr), 0u) << n;
        uint32_t length = (uint32_t)back.size();
        ASSERT_EQ(ZylReceiveData(adapter, back.data(), &length, nullptr), 0u) << n;
      }
      ASSERT_EQ(ZylFreeReceiveResources(adapter), 0u);
      ASSERT_EQ(ZylAllocateReceiveResources(adapter, 8, nullptr), 0u);
      uint32_t ready = 99;
      EXPECT_EQ(ZylCheckCompletions(adapter, &ready), 0u);
      EXPECT_EQ(ready, 0u);
      ASSERT_EQ(ZylFreeTransmitResources(adapter), 0u);
      ASSERT_EQ(ZylAllocateTransmitResources(adapter, 8, nullptr), 0u);
      (void)ZylTransmitData(adapter, frame.data(), 100, nullptr);
      ASSERT_EQ(ZylReleaseAdapter(adapter), 0u);
    }
}

}  // namespace
