// The transmit descriptors the gigabit module builds per controller and
// offload state, loaded packets, the offload switches, receive completion
// counting, and the ring registers a queue's set-up writes.
#include <string.h>

#include <vector>

#include "adapters/gigabit/corla_txrx.h"
#include "gigdata_fixture.h"
#include "testbed_trace.h"

namespace {

using gigdata::Open;
using testbed::W;

constexpr uint32_t kTxRxFlag = 0x80000000;

// A started adapter whose transmit unit stays off: what the module writes
// stays in the ring for the test to read.
struct Stopped : Open {
  explicit Stopped(uint16_t device) : Open(device, kTxRxFlag) {
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(ZylStartAdapter(handle), 0u);
  }
  std::vector<uint32_t> Descriptor(uint32_t index) const {
    std::vector<uint32_t> d(4);
    memcpy(d.data(), _ZylCorlaTxQueue(handle, 0)->Ring + 16 * index, 16);
    return d;
  }
  void Offload(uint32_t flags, uint16_t request, uint32_t payload) const {
    handle->OffloadFlags = flags;
    memcpy(handle->ParameterBlock, &request, 2);
    memcpy(handle->ParameterBlock + 16, &payload,
           4); // the payload length of the request
  }
};

TEST(GigdataDescriptors, DataDescriptorPerQueueType) {
  struct Case {
    uint16_t device;
    uint32_t type;
    uint32_t d2, d3;
  } cases[] = {
      {0x1521, 1, 0x2B300000 | 60, 60u << 14}, // advanced: the length in D3 too
      {0x1521, 0, 0x0B000000 | 60, 0}, // legacy, whatever the controller
      {0x105E, 1, 0x2B100000 | 60, 0}, // extended
  };
  for (const Case &c : cases) {
    Stopped a(c.device);
    ASSERT_EQ(ZylSetTxDescriptorType(a.handle, c.type), 0u);
    a.Offload(c.type == 0 ? 0x2000 : 0, 0x10,
              0); // offloads never reach a legacy queue
    std::vector<uint8_t> frame(60, 0xAB);
    ASSERT_EQ(ZylTransmitData(a.handle, frame.data(), 60, nullptr), 0u)
        << std::hex << c.device;
    std::vector<uint32_t> d = a.Descriptor(0);
    EXPECT_EQ(d[2], c.d2) << std::hex << c.device;
    EXPECT_EQ(d[3], c.d3) << std::hex << c.device;
    EXPECT_EQ(_ZylCorlaTxQueue(a.handle, 0)->NextToUse, 1u);
  }
}

TEST(GigdataDescriptors, SegmentationSendsAContextFirst) {
  Stopped a(0x150E); // MAC id 64
  ASSERT_EQ(ZylSetTxDescriptorType(a.handle, 1), 0u);
  a.Offload(0x2000, 0x10, 1000);
  std::vector<uint8_t> frame(100, 1);
  ASSERT_EQ(ZylTransmitData(a.handle, frame.data(), 100, nullptr), 0u);
  std::vector<uint32_t> context = a.Descriptor(0), data = a.Descriptor(1);
  EXPECT_EQ(context[2] & 0x20F00000, 0x20200000u) << "an advanced context";
  EXPECT_EQ(data[2] & 0x20F00000, 0x20300000u);
  EXPECT_NE(data[2] & (1u << 31), 0u) << "segmentation";
  EXPECT_EQ(data[3] >> 14, 1000u) << "the payload length, not the frame's";
  EXPECT_EQ(_ZylCorlaTxQueue(a.handle, 0)->NextToUse, 2u);
}

TEST(GigdataDescriptors, OffloadSwitchesReachTheirRegisters) {
  {
    Open a(0x10C9, 0);
    ASSERT_EQ(a.status, 0u);
    a.handle->OffloadCapabilities = 0xFFFFFFFF;
    uint32_t rxcsum = 0;
    EXPECT_EQ(ZylSetChecksumOffload(a.handle, 0x10 | 0x400000), 0u);
    ZylReadMacRegister32(a.handle, 0x5000, &rxcsum);
    EXPECT_EQ(rxcsum & 0x900, 0x900u);
    EXPECT_EQ(ZylSetChecksumOffload(a.handle, 0x10 | 0x400000), 0u)
        << "the same set again";
    EXPECT_EQ(ZylSetChecksumOffload(a.handle, 0), 0u);
    ZylReadMacRegister32(a.handle, 0x5000, &rxcsum);
    EXPECT_EQ(rxcsum & 0x900, 0u);
  }
  Open old(0x100E, 0);
  ASSERT_EQ(old.status, 0u);
  old.handle->OffloadCapabilities = 0xFFFFFFFF;
  EXPECT_EQ(ZylSetChecksumOffload(old.handle, 0x10), 0xC86A2026u);
}

// Ten packets over twelve descriptors: the last two reuse the first two
// packets' buffers with a reference more each.
TEST(GigdataDescriptors, LoadedPacketsReuseBuffers) {
  Stopped a(0x10C9);
  std::vector<uint8_t> data(600);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = (uint8_t)i;
  uint32_t count = 12;
  ASSERT_EQ(ZylCorlaLoadPackets(a.handle, 0, data.data(), 600, 60, &count), 0u);
  EXPECT_EQ(count, 12u);
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(a.handle, 0);
  EXPECT_EQ(q->BufferIndex[10], q->BufferIndex[0]);
  EXPECT_EQ(q->BufferIndex[11], q->BufferIndex[1]);
  // Each index marked loaded until the hand-over.
  for (uint32_t i = 0; i < 12; ++i) EXPECT_NE(q->BufferIndex[i] & kZylCorlaLoadedBuffer, 0u) << i;
  EXPECT_EQ(ZylGetTransmitBufferEntry(a.handle, q->BufferIndex[0] & ~kZylCorlaLoadedBuffer)->UseCount, 2u);
  EXPECT_EQ(ZylGetTransmitBufferEntry(a.handle, q->BufferIndex[2] & ~kZylCorlaLoadedBuffer)->UseCount, 1u);
  EXPECT_EQ(a.Descriptor(11)[2], 0x0B000000u | 60);
  EXPECT_EQ(a.Descriptor(11)[3], 1u) << "loaded descriptors count as finished";
  uint32_t tail = 0;
  ZylReadMacRegister32(a.handle, q->TailRegister, &tail);
  EXPECT_EQ(tail, 0u) << "loading does not hand them over";
  // Loaded and sent: the done bits go, the tail moves past them.
  ASSERT_EQ(ZylCorlaLoadAndTransmitPackets(a.handle, 0, nullptr, 0, 60, &count),
            0u);
  ZylReadMacRegister32(a.handle, q->TailRegister, &tail);
  EXPECT_EQ(tail, count);
  EXPECT_EQ(a.Descriptor(0)[3] & 1, 0u);
  EXPECT_EQ(q->BufferIndex[0] & kZylCorlaLoadedBuffer, 0u) << "handed over";
}

// A packet count past what the pool can hold loads what has buffers; the
// count's size never wraps the module's table of them.
TEST(GigdataDescriptors, LoadOfMorePacketsThanThePoolHolds) {
  Stopped a(0x10C9);
  std::vector<uint8_t> data(64 * 3);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)i;
  uint32_t count = 12;
  // 0x40000001 packets of 3 bytes.
  ASSERT_EQ(ZylCorlaLoadPackets(a.handle, 0, data.data(), 0xC0000003u, 3, &count), 0u);
  EXPECT_EQ(count, 12u);
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(a.handle, 0);
  ZylTransmitBufferEntry *last = ZylGetTransmitBufferEntry(a.handle, q->BufferIndex[11] & ~kZylCorlaLoadedBuffer);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(memcmp(last->Buffer, data.data() + 33, 3), 0) << "packet 11 in descriptor 11";
}

// Loading again over loaded descriptors, or sending a frame into one, gives
// back the buffer the overwritten descriptor held: the pool keeps its size.
TEST(GigdataDescriptors, OverwrittenRingEntriesGiveTheirBuffersBack) {
  Stopped a(0x10C9);
  std::vector<uint8_t> data(240, 0x5A);
  uint32_t count = 4;
  ASSERT_EQ(ZylCorlaLoadPackets(a.handle, 0, data.data(), 240, 60, &count), 0u);
  uint32_t afterLoad = _ZylGetFreeTransmitBufferCount(a.handle);
  for (int round = 0; round < 3; ++round) {
    count = 4;
    ASSERT_EQ(ZylCorlaLoadPackets(a.handle, 0, data.data(), 240, 60, &count), 0u);
    EXPECT_EQ(_ZylGetFreeTransmitBufferCount(a.handle), afterLoad) << "round " << round;
  }
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(a.handle, 0);
  uint32_t loaded = q->BufferIndex[0] & ~kZylCorlaLoadedBuffer;
  ASSERT_EQ(ZylCorlaTransmitDataOnQueue(a.handle, 0, data.data(), 60, nullptr), 0u);
  EXPECT_NE(q->BufferIndex[0], loaded);
  EXPECT_EQ(ZylGetTransmitBufferEntry(a.handle, loaded)->UseCount, 0u) << "the loaded buffer went back";
  EXPECT_EQ(_ZylGetFreeTransmitBufferCount(a.handle), afterLoad);
}

// The per-packet features mark the data descriptor where each controller
// reads them; a controller without the feature gets no descriptor at all.
TEST(GigdataDescriptors, PerPacketFeatureBitsByController) {
  constexpr uint32_t kNone = 99;
  struct Case {
    uint64_t macId;
    uint32_t flags, vantrel;
    uint32_t word, bit;  // the data descriptor's marked word and bit
    bool contextFirst;
  } cases[] = {
      {62, 0x10000, 0, 2, 19, false},  // time stamp
      {52, 0x10000, 0, 3, 4, false},
      {40, 0x10000, 0, kNone, 0, false},
      {62, 0x4000, 1, 2, 18, false},  // Vantrel
      {53, 0x4000, 1, 2, 28, false},
      {60, 0x4000, 1, kNone, 0, false},
      {62, 0x80000, 0, 3, 7, true},
      {65, 0x80000, 0, kNone, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.macId << " " << std::hex << c.flags);
    Stopped a(0x10C9);
    a.handle->MacType = c.macId;
    ASSERT_EQ(ZylSetTxDescriptorType(a.handle, 1), 0u);
    a.Offload(c.flags, 0, 0);
    memcpy(a.handle->ParameterBlock + 20, &c.vantrel, 4);
    std::vector<uint8_t> frame(60, 0x5A);
    ZYL_STATUS status = ZylTransmitData(a.handle, frame.data(), 60, nullptr);
    if (c.word == kNone) {
      EXPECT_EQ(status, 0xC86A0003u);
      EXPECT_EQ(a.Descriptor(0), std::vector<uint32_t>(4, 0));
      continue;
    }
    ASSERT_EQ(status, 0u);
    if (c.contextFirst) {
      EXPECT_EQ(a.Descriptor(0)[2] & 0x20F00000, 0x20200000u) << "a context ahead";
    }
    std::vector<uint32_t> data = a.Descriptor(c.contextFirst ? 1 : 0);
    EXPECT_NE(data[c.word] & (1u << c.bit), 0u);
    EXPECT_EQ(data[2] & 0xFFFF, 60u);
  }
}

TEST(GigdataDescriptors, ReceiveCompletionsByHeadAndTail) {
  Stopped a(0x10C9);
  EXPECT_EQ(ZylSetResourceCalculationMethod(a.handle, 2, 0), 0u);
  uint32_t ready = 0;
  EXPECT_EQ(ZylCheckCompletions(a.handle, &ready), 0u);
  EXPECT_EQ(ready, 1u) << "after set-up the tail is one behind the head";
  // A descriptor recycled unread is lost to the caller; its history keeps
  // what the device wrote.
  ZylCorlaRxQueue *q = _ZylCorlaRxQueue(a.handle, 0);
  q->Ring[12] = 0x03;
  EXPECT_EQ(ZylRecycleReceiveDescriptor(a.handle, 0xFFFFFFFF), 0u);
  EXPECT_EQ(q->History[12], 0x03);
  EXPECT_EQ(q->NextToClean, 1u);
}

// A transmit queue's set-up on a controller with head write-back: ring,
// head and tail, then the write-back address with its enable bit.
TEST(GigdataDescriptors, TransmitSetUpWithHeadWriteBack) {
  Open a(0x10A7, kTxRxFlag);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(ZylSetResourceCalculationMethod(a.handle, 4, 1), 0u);
  ASSERT_EQ(ZylAllocateTransmitResources(a.handle, 0xFFFFFFFF, nullptr), 0u);
  ZylCorlaTxQueue *q = _ZylCorlaTxQueue(a.handle, 1);
  a.f->StartRecording();
  _ZylCorlaSetupTransmitStructuresPerQueue(a.handle, q, 1);
  std::vector<sim::nic::Traced> expected = {
      W(0x3900, (uint32_t)q->RingPhysical),
      W(0x3904, (uint32_t)(q->RingPhysical >> 32)),
      W(0x3908, 8 * 16),
      W(0x3910, 0),
      W(0x3918, 0),
      W(0x3938, (uint32_t)q->WriteBackPhysical | 1),
      W(0x393C, (uint32_t)(q->WriteBackPhysical >> 32)),
  };
  EXPECT_TRUE(
      testbed::SameTrace(expected, testbed::Writes(a.f->StopRecording()), a.f));
}

TEST(GigdataDescriptors, FifoSizeOutsideMacId62FreesAndSelectsQueueZero) {
  Stopped a(0x1521);
  ASSERT_EQ(ZylSetCurrentReceiveQueue(a.handle, 2), 0u);
  uint32_t buffers = 0;
  // Only MAC id 62 has the slot; the others reach the function directly.
  EXPECT_EQ(ZylCorlaSetFifoSize(a.handle, 1, &buffers), 0u);
  EXPECT_EQ(buffers, 2u);
  EXPECT_EQ(ZylGetCurrentReceiveQueue(a.handle), 0u);
  EXPECT_EQ(ZylGetCurrentTransmitQueue(a.handle), 0u);
  uint32_t pools = 0, second = 0;
  uint8_t flag = 0;
  EXPECT_EQ(ZylGetQueueCapabilities(a.handle, &pools, &second, &flag), 0u);
  EXPECT_EQ(pools, 8u);
  EXPECT_EQ(flag, 1);
}

} // namespace

namespace {

// The transmit defaults and a queue's receive control, by controller.
// On MAC id 62 the packet buffer splits in two, both directions go to the
// typed descriptors, and queue 8 is chosen (and set up) each way.
TEST(GigdataDescriptors, FifoSizeOnMacId62SplitsTheBufferAndSelectsQueueEight) {
  Stopped a(0x10C9);
  uint32_t buffers = 0;
  EXPECT_EQ(ZylSetFifoSize(a.handle, 1, &buffers), 0u);
  EXPECT_EQ(buffers, 2u);
  EXPECT_EQ(a.f->Peek(0x3404), 0x140014u);
  EXPECT_EQ(a.f->Peek(0x2404), 0x200020u);
  EXPECT_NE(a.f->Peek(0x18) & (1u << 29), 0u);
  EXPECT_NE(a.f->Peek(0x5818) & 1, 0u);
  EXPECT_EQ(ZylGetCurrentTransmitQueue(a.handle), 8u);
  EXPECT_EQ(ZylGetCurrentReceiveQueue(a.handle), 8u);
  EXPECT_EQ(ZylGetTxDescriptorType(a.handle), 1u);
  EXPECT_EQ(ZylGetRxDescriptorType(a.handle), 1u);
  EXPECT_EQ(_ZylCorlaRxQueue(a.handle, 8)->Count, 16u);
  EXPECT_EQ(a.f->Peek(0xC000 + 0x40 * 8 + 0x08), 16u * 16) << "queue 8's receive ring programmed";
  EXPECT_NE(a.f->Peek(0xE000 + 0x40 * 8 + 0x28) & (1u << 25), 0u) << "transmit queue 8 enabled";
}

// Each generation programs a receive queue in its own order: the newest
// enable the receive unit last, MAC ids 60 to 63 first, the others never.
TEST(GigdataDescriptors, ReceiveSetUpOrderByGeneration) {
  struct Case {
    uint16_t device;
    std::vector<uint32_t> writes;
  } cases[] = {
      // ring, queue enable, receive control (RCTL, VMOLR, SRRCTL), unit enable, head, tail
      {0x1521, {0x2800, 0x2804, 0x2808, 0x2828, 0x100, 0x5AD0, 0x280C, 0x100, 0x2810, 0x2818}},
      // unit enable, queue enable, receive control (RCTL, SRRCTL), ring, head, tail
      {0x10A7, {0x100, 0x2828, 0x100, 0x280C, 0x2800, 0x2804, 0x2808, 0x2810, 0x2818}},
      // filter control, RCTL bits 11:10, receive control (RCTL twice, filter control), ring, head, tail
      {0x105E, {0x5008, 0x100, 0x100, 0x100, 0x5008, 0x2800, 0x2804, 0x2808, 0x2810, 0x2818}},
      // the oldest map: ring, head, tail, then its second ring emptied
      {0x1000, {0x110, 0x114, 0x118, 0x120, 0x128, 0x138, 0x13C, 0x140, 0x148, 0x150}},
  };
  for (const Case &c : cases) {
    Stopped a(c.device);
    ZylCorlaRxQueue *q = _ZylCorlaRxQueue(a.handle, 0);
    a.f->ClearBits(0x100, 2);
    a.f->ClearBits(0x2828, 1u << 25);
    a.f->StartRecording();
    _ZylCorlaSetupReceiveStructuresPerQueue(a.handle, q, 0);
    std::vector<uint32_t> offsets;
    for (const sim::nic::Traced &t : testbed::Writes(a.f->StopRecording())) offsets.push_back(t.offset);
    EXPECT_EQ(offsets, c.writes) << std::hex << c.device;
  }
}

TEST(GigdataDescriptors, TransmitDefaultsAndReceiveControl) {
  struct Case {
    uint16_t device;
    uint32_t gap;
    uint32_t rctlSize;  // RCTL bits 25, 17:16
    uint32_t srrctl;    // SRRCTL of queue 0, bits 6:0 and 31
  } cases[] = {
      {0x1000, 0xA0080A, 1u << 25 | 1u << 16, 0},   // the oldest: its own gap
      {0x105E, 0x602008, 1u << 25 | 1u << 16, 0},   // copper; 16 KiB buffers: size extension and code 01
      {0x10A7, 0x602008, 0, 16u | 1u << 31},        // copper; from MAC id 60 the queue's own size
  };
  for (const Case &c : cases) {
    Open a(c.device, kTxRxFlag);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    EXPECT_EQ(ZylCorlaSetupTxDefaults(a.handle), 0u);
    EXPECT_EQ(ZylCorlaSetupRxDefaults(a.handle), 0u);
    EXPECT_EQ(a.f->Peek(0x410), c.gap) << std::hex << c.device;
    EXPECT_EQ(a.f->Peek(0x400) & 0x3F0F8, 0x3F0F8u);
    EXPECT_EQ(a.f->Peek(0x100) & (1u << 25 | 3u << 16), c.rctlSize) << std::hex << c.device;
    EXPECT_EQ(a.f->Peek(0x100) & (1u << 26 | 1u << 5), 1u << 26 | 1u << 5);
    EXPECT_EQ(a.f->Peek(0x280C) & (0x7Fu | 1u << 31), c.srrctl) << std::hex << c.device;
  }
}

}  // namespace
