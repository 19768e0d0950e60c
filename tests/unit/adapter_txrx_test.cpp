// Queue, transmit and receive members through a test module's slots, packet
// loading, offload switches, DMA memory and the shared transmit-buffer pool.
#include <string>
#include <vector>

#include "adapter_fixture.h"

using adaptertest::Board;
using adaptertest::kHandleInvalid;
using adaptertest::kNotImplemented;
using adaptertest::PciIo;
using adaptertest::TestModule;

namespace {

constexpr uint32_t kHardwareFailure = 0xC86A2019u;

struct Sent {
  uint32_t queue, length, timeout;
};
std::vector<Sent> gSent;
uint32_t gQueues = 4, gCurrent = 2;

// A module with four queues per direction, on queue 2.
void FillQueueSlots(ZYL_ADAPTER *a) {
  a->Operations.GetTransmitQueueCount = [](ZYL_ADAPTER *) { return gQueues; };
  a->Operations.GetReceiveQueueCount = [](ZYL_ADAPTER *) { return gQueues; };
  a->Operations.GetCurrentTransmitQueue = [](ZYL_ADAPTER *) { return gCurrent; };
  a->Operations.GetCurrentReceiveQueue = [](ZYL_ADAPTER *) { return gCurrent + 1; };
  a->Operations.TransmitData = [](ZYL_ADAPTER *, uint32_t queue, const void *, uint32_t length, void *) -> ZYL_STATUS {
    gSent.push_back({queue, length, 0});
    return 0;
  };
  a->Operations.TransmitDataAndWait = [](ZYL_ADAPTER *, uint32_t queue, const void *, uint32_t length,
                                         uint32_t timeout, void *) -> ZYL_STATUS {
    gSent.push_back({queue, length, timeout});
    return 0;
  };
  a->Operations.ReceiveData = [](ZYL_ADAPTER *, uint32_t queue, void *, uint32_t *length, void *) -> ZYL_STATUS {
    gSent.push_back({queue, *length, 0});
    return 0;
  };
}

class AdapterTxRx : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.filler = FillQueueSlots;
    ZylDeviceLocation location = PciIo(3, 0, 0);
    ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter_, 0), 0u);
    gSent.clear();
    gQueues = 4;
    gCurrent = 2;
  }
  void TearDown() override { ZylReleaseAdapter(adapter_); }
  Board board_;
  TestModule module_;
  ZYL_ADAPTER *adapter_ = nullptr;
};

TEST_F(AdapterTxRx, QueuesAreCheckedAndPlainFormsUseTheCurrentOne) {
  uint8_t data[64] = {}, out[8];
  uint32_t length = 60;
  EXPECT_EQ(ZylTransmitDataOnQueue(adapter_, 3, data, 60, out), 0u);
  EXPECT_EQ(ZylTransmitDataOnQueue(adapter_, 4, data, 60, out), kHandleInvalid) << "a queue past the count";
  EXPECT_EQ(ZylTransmitData(adapter_, data, 61, out), 0u);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, data, 62, 0, out), 0u);
  EXPECT_EQ(ZylTransmitDataAndWaitOnQueue(adapter_, 1, data, 63, 20, out), 0u);
  EXPECT_EQ(ZylReceiveData(adapter_, data, &length, out), 0u);
  EXPECT_EQ(ZylReceiveDataOnQueue(adapter_, 4, data, &length, out), kHandleInvalid);
  ASSERT_EQ(gSent.size(), 5u);
  EXPECT_EQ(gSent[0].queue, 3u);
  EXPECT_EQ(gSent[1].queue, 2u);
  EXPECT_EQ(gSent[2].queue, 2u);
  EXPECT_EQ(gSent[2].timeout, 500u) << "no timeout waits 500 ms";
  EXPECT_EQ(gSent[3].timeout, 20u);
  EXPECT_EQ(gSent[4].queue, 3u) << "the current receive queue";
  EXPECT_EQ(ZylCheckCompletions(adapter_, nullptr), 1u);
  EXPECT_EQ(ZylTransmitDescriptorOnQueue(adapter_, 0, data), kNotImplemented);
}

TEST_F(AdapterTxRx, ModuleWithoutQueues) {
  adapter_->Operations.GetTransmitQueueCount = nullptr;
  adapter_->Operations.GetCurrentTransmitQueue = nullptr;
  EXPECT_EQ(ZylGetTransmitQueueCount(adapter_), 1u);
  EXPECT_EQ(ZylSetCurrentTransmitQueue(adapter_, 0), 0u);
  EXPECT_EQ(ZylSetCurrentTransmitQueue(adapter_, 1), kNotImplemented);
  uint8_t data[4], out[4];
  EXPECT_EQ(ZylTransmitDataOnQueue(adapter_, 1, data, 4, out), kHandleInvalid);
  EXPECT_EQ(ZylTransmitData(adapter_, data, 4, out), 0u);
  EXPECT_EQ(gSent.back().queue, 0u);

  static int plainCalls;
  plainCalls = 0;
  adapter_->Operations.GetTransmitQueueInfo = [](ZYL_ADAPTER *, ZylQueueInfo *) -> ZYL_STATUS {
    ++plainCalls;
    return 0;
  };
  ZylQueueInfo info;
  EXPECT_EQ(ZylGetTransmitQueueInfoOnQueue(adapter_, 0, &info), 0u);
  EXPECT_EQ(ZylGetTransmitQueueInfoOnQueue(adapter_, 1, &info), kNotImplemented);
  EXPECT_EQ(plainCalls, 1);
}

TEST_F(AdapterTxRx, PacketLoading) {
  adapter_->PacketBufferSize = 1500;
  adapter_->Operations.LoadPackets = [](ZYL_ADAPTER *, uint32_t, const void *, uint32_t, uint32_t,
                                        uint32_t *count) -> ZYL_STATUS {
    *count = 3;
    return 0;
  };
  static uint8_t buffer[4096];
  uint32_t count = 0;
  struct Case {
    uint32_t queue, total, packet;
    ZYL_STATUS status;
  } cases[] = {
      {0, 3000, 1000, 0}, {0, 2500, 1000, 1}, {0, 999, 1000, 1}, {0, 3200, 1600, 1},
      {0, 0, 1000, 1},    {0, 1000, 0, 1},    {4, 3000, 1000, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZylLoadPackets(adapter_, c.queue, buffer, c.total, c.packet, &count), c.status)
        << c.queue << " " << c.total << " " << c.packet;
  EXPECT_EQ(ZylLoadPackets(adapter_, 0, buffer, 3000, 1000, nullptr), 1u);

  // The module refreshes the size the record answers.
  adapter_->Operations.GetPacketBufferSizes = [](ZYL_ADAPTER *a) -> ZYL_STATUS {
    a->PacketBufferSize = 9000;
    return 0;
  };
  uint32_t size = 0;
  EXPECT_EQ(ZylGetPacketBufferSizes(adapter_, &size), 0u);
  EXPECT_EQ(size, 9000u);
  EXPECT_EQ(ZylGetPacketBufferSizes(adapter_, nullptr), kHandleInvalid);
}

TEST_F(AdapterTxRx, ChecksumOffloadFlags) {
  static int calls;
  static ZYL_STATUS answer;
  calls = 0;
  answer = 0;
  adapter_->Operations.SetChecksumOffload = [](ZYL_ADAPTER *, uint32_t) -> ZYL_STATUS {
    ++calls;
    return answer;
  };
  EXPECT_EQ(ZylSetChecksumOffload(adapter_, 0), 0u) << "nothing to switch";
  adapter_->OffloadCapabilities = 0x100003;
  EXPECT_EQ(ZylSetChecksumOffload(adapter_, 0x4), 1u) << "not a capability";
  EXPECT_EQ(ZylSetChecksumOffload(adapter_, 0x3), 0u);
  EXPECT_EQ(ZylGetOffloadFlags(adapter_), 0x3u);
  EXPECT_EQ(ZylSetChecksumOffload(adapter_, 0x3), 0u);
  EXPECT_EQ(calls, 1) << "the flags in force need no call";
  EXPECT_TRUE(ZylIsOffloadEnabled(adapter_, 0x1));
  EXPECT_FALSE(ZylIsOffloadSupported(adapter_, 0x4));
  answer = kHardwareFailure;
  EXPECT_EQ(ZylSetChecksumOffload(adapter_, 0x1), kHardwareFailure);
  EXPECT_EQ(ZylGetOffloadFlags(adapter_), 0u);

  // The FIFO size switches its offload bit after success.
  answer = 0;
  adapter_->Operations.SetFifoSize = [](ZYL_ADAPTER *, uint8_t, void *) -> ZYL_STATUS { return 0; };
  uint32_t sizes[2] = {};
  EXPECT_EQ(ZylSetFifoSize(adapter_, 1, sizes), 0u);
  EXPECT_EQ(ZylGetOffloadFlags(adapter_), 0x100000u);
  EXPECT_EQ(ZylSetFifoSize(adapter_, 1, nullptr), 1u);

  uint32_t a = 0, b = 0;
  uint8_t c = 0;
  EXPECT_EQ(ZylGetQueueCapabilities(nullptr, &a, &b, &c), kHandleInvalid);
  EXPECT_EQ(a + b + c, 3u) << "outputs read 1 when nobody fills them";

  // A queue-table read with nowhere to put the entry answers 0 and reaches no module.
  adapter_->Operations.ReadQueueTableEntry = [](ZYL_ADAPTER *, uint32_t, uint32_t *) -> ZYL_STATUS {
    return kHardwareFailure;
  };
  EXPECT_EQ(ZylReadQueueTableEntry(adapter_, 0, nullptr), 0u);
  EXPECT_EQ(ZylReadQueueTableEntry(adapter_, 0, &a), kHardwareFailure);
}

// An adapter of the test module on a board whose DMA allocations run out
// after `dmaAllocations` (0: never).
struct PoolBoard {
  Board board;
  TestModule module;
  ZYL_ADAPTER *adapter = nullptr;
  explicit PoolBoard(int dmaAllocations)
      : board("fault.pcie.dma_fail_after = " + std::to_string(dmaAllocations) + "\n" + adaptertest::kNics) {
    ZylDeviceLocation location = PciIo(3, 0, 0);
    EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &adapter, 0), 0u);
  }
  ~PoolBoard() { ZylReleaseAdapter(adapter); }
};

TEST(AdapterPool, TooFewBuffersAreGivenBackEnoughAreKept) {
  {
    PoolBoard b(7);
    EXPECT_EQ(_ZylAllocateTransmitBuffers(b.adapter, 16, 2048, 0), 0xC86A2013u);
    EXPECT_EQ(b.adapter->TransmitBufferPool.Count, 0u);
    EXPECT_EQ(b.adapter->TransmitBufferPool.Entries, nullptr);
    EXPECT_EQ(_ZylResetTransmitBuffers(b.adapter), 0xC86A2003u);
    uint64_t physical = 1;
    EXPECT_EQ(ZylAllocateDeviceDmaMemory(b.adapter, 64, 0, &physical, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(physical, 0u) << "no buffer, no address";
  }
  {
    PoolBoard b(8);
    EXPECT_EQ(_ZylAllocateTransmitBuffers(b.adapter, 16, 2048, 0), 0xC86A202Eu);
    EXPECT_EQ(b.adapter->TransmitBufferPool.Count, 8u);
    EXPECT_EQ(b.adapter->TransmitBufferPool.BufferSize, 2048u);
    for (uint32_t i = 0; i < 8; ++i) {
      ZylTransmitBufferEntry *entry = ZylGetTransmitBufferEntry(b.adapter, i);
      ASSERT_NE(entry, nullptr);
      EXPECT_NE(entry->Buffer, nullptr);
      EXPECT_EQ((uint64_t)(uintptr_t)entry->Buffer, entry->Physical);
    }
    EXPECT_EQ(ZylGetTransmitBufferEntry(b.adapter, 8), nullptr);
    EXPECT_EQ(_ZylFreeTransmitBuffers(b.adapter), 0u);
    EXPECT_EQ(b.adapter->TransmitBufferPool.Count, 0u);
  }
}

TEST(AdapterPool, RoundRobinReferencesAndReleases) {
  PoolBoard b(0);
  ZYL_ADAPTER *a = b.adapter;
  ASSERT_EQ(_ZylAllocateTransmitBuffers(a, 8, 256, 0), 0u);
  for (uint32_t i = 0; i < 4; ++i) a->TransmitBufferPool.Entries[i].UseCount = 1;
  a->TransmitBufferPool.Cursor = 0;
  EXPECT_EQ(_ZylAcquireTransmitBuffer(a, 2), 4u);
  EXPECT_EQ(a->TransmitBufferPool.Cursor, 1u);
  EXPECT_EQ(a->TransmitBufferPool.Entries[4].Owner, 3u);
  EXPECT_EQ(_ZylGetFreeTransmitBufferCount(a), 3u);

  // Three descriptors share buffer 4; it is free after the third release.
  EXPECT_EQ(_ZylReferenceTransmitBuffer(a, 4, 2), 0u);
  EXPECT_EQ(_ZylReferenceTransmitBuffer(a, 4, 2), 0u);
  EXPECT_EQ(_ZylReferenceTransmitBuffer(a, 4, 1), 1u) << "another queue's buffer";
  uint32_t index = 4;
  EXPECT_EQ(_ZylReleaseTransmitBuffer(a, &index, 1), 1u);
  for (int i = 0; i < 3; ++i) {
    index = 4;
    EXPECT_EQ(_ZylReleaseTransmitBuffer(a, &index, 2), 0u) << i;
    EXPECT_EQ(index, 0xFFFFFFFFu);
  }
  EXPECT_EQ(a->TransmitBufferPool.Entries[4].Owner, 0u);
  index = 4;
  EXPECT_EQ(_ZylReleaseTransmitBuffer(a, &index, 2), 1u);
  index = 8;
  EXPECT_EQ(_ZylReleaseTransmitBuffer(a, &index, 2), 1u);

  // A second allocation replaces the pool instead of writing over it.
  ASSERT_EQ(_ZylAllocateTransmitBuffers(a, 12, 256, 0), 0u);
  EXPECT_EQ(a->TransmitBufferPool.Count, 12u);
  EXPECT_EQ(_ZylGetFreeTransmitBufferCount(a), 12u);
  EXPECT_EQ(_ZylResetTransmitBuffers(a), 0u);

  // Transmit resources: the smaller of free descriptors and free buffers.
  a->Operations.GetTransmitDescriptorCountOnQueue = [](ZYL_ADAPTER *, uint32_t, uint32_t *count) -> ZYL_STATUS {
    *count = 5;
    return 0;
  };
  a->Operations.GetTransmitResourceCount = _ZylGetTransmitResourceCountOnQueue;
  uint32_t count = 0;
  EXPECT_EQ(ZylGetTransmitResourceCountOnQueue(a, 0, &count), 0u);
  EXPECT_EQ(count, 5u);
  for (int i = 0; i < 10; ++i) _ZylAcquireTransmitBuffer(a, 0);
  EXPECT_EQ(ZylGetTransmitResourceCount(a, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(_ZylFreeTransmitBuffers(a), 0u);
}

}  // namespace
