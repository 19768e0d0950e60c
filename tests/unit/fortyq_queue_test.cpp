// The adapter's queues against the model: start builds the host memory
// cache and programs queue 0 each way; the controller finds both rings
// through the contexts, and a frame put on the transmit ring goes out and,
// in MAC loopback, comes back byte-exact on the receive ring. Stop and
// release leave nothing behind.
#include <unistd.h>

#include <string>
#include <vector>

#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "adapters/fortygig/yolv_queue.h"
#include "adapters/fortygig/yolv_txrx.h"
#include "forty_fixture.h"
#include "src/efi/zylos.h"

namespace {

using fortytest::Forty;

void Put64(uint8_t *at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = (uint8_t)(v >> (8 * i));
}
uint64_t Get64(const uint8_t *at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= (uint64_t)at[i] << (8 * i);
  return v;
}

TEST_F(Forty, StartProgramsQueueZeroAndFramesLoopBack) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ZylYolvAdapterInterface &ai = Ai();
  ASSERT_EQ(ai.tx_queue_count, 64u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  EXPECT_EQ(Hw()->stopped, 0);
  EXPECT_EQ(Hw()->hmc.hmc_obj[kYolvHmcLanFull].size, yolv_lan_hmc_size(64, 64, 0, 0));
  ZylYolvQueue &tx = ai.tx_queues[0];
  ZylYolvQueue &rx = ai.rx_queues[0];
  ASSERT_NE(tx.ring, nullptr);
  ASSERT_NE(rx.ring, nullptr);
  EXPECT_EQ(tx.descriptor_count, 32u);
  EXPECT_EQ(rx.descriptor_count, 64u);
  EXPECT_EQ(ai.tx_queues[1].ring, nullptr) << "other queues wait for their first use";
  EXPECT_NE(Fn().Peek(kYolvTxEnable) & kYolvQueueStatus, 0u);
  EXPECT_NE(Fn().Peek(kYolvRxEnable) & kYolvQueueStatus, 0u);
  EXPECT_EQ(Fn().Peek(kYolvRxTail), 63u);
  ASSERT_EQ(MacLoopback(), 0u);

  // Two frames, the second over two descriptors, from the shared buffers.
  ZylTransmitBufferEntry *buffers = adapter->TransmitBufferPool.Entries;
  ASSERT_NE(buffers, nullptr);
  std::vector<uint8_t> first(60), second(1500);
  for (size_t i = 0; i < first.size(); ++i) first[i] = (uint8_t)(i * 7 + 1);
  for (size_t i = 0; i < second.size(); ++i) second[i] = (uint8_t)(i ^ 0x5A);
  memcpy(buffers[0].Buffer, first.data(), first.size());
  memcpy(buffers[1].Buffer, second.data(), 1000);
  memcpy(buffers[2].Buffer, second.data() + 1000, 500);
  struct Piece {
    uint64_t address;
    uint32_t length;
    bool end;
  } pieces[] = {{buffers[0].Physical, 60, true}, {buffers[1].Physical, 1000, false}, {buffers[2].Physical, 500, true}};
  uint8_t *ring = (uint8_t *)tx.ring;
  for (int i = 0; i < 3; ++i) {
    Put64(ring + 16 * i, pieces[i].address);
    Put64(ring + 16 * i + 8, 0x60ull | (pieces[i].end ? 0x10 : 0) | (uint64_t)pieces[i].length << 34);
  }
  yolv_wr32(Hw(), kYolvTxTail, 3);

  ASSERT_EQ(Model().sent.size(), 2u);
  EXPECT_EQ(Model().sent[1], second);
  EXPECT_EQ(Get64(ring + 8 * 2 + 8 * 3) & 0xF, 0xFu) << "the last descriptor is written back done";
  EXPECT_EQ(*(uint32_t *)(uintptr_t)tx.head_writeback, 0u) << "head write-back is off by default";
  const uint8_t *rring = (const uint8_t *)rx.ring;
  void **rbuffers = (void **)rx.buffers;
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> &frame = i == 0 ? first : second;
    uint64_t w1 = Get64(rring + 16 * i + 8);
    EXPECT_EQ(w1 & 3, 3u) << "done and end of packet";
    ASSERT_EQ(w1 >> 38, frame.size());
    EXPECT_EQ(memcmp(rbuffers[i], frame.data(), frame.size()), 0) << "frame " << i;
  }

  ASSERT_EQ(ZylStopAdapter(adapter), 0u);
  EXPECT_EQ(Fn().Peek(kYolvTxEnable) & kYolvQueueStatus, 0u);
  EXPECT_EQ(Fn().Peek(kYolvRxEnable) & kYolvQueueStatus, 0u);
  EXPECT_EQ(Hw()->hmc.hmc_obj, nullptr) << "stop takes the host memory cache down";
  EXPECT_FALSE(Model().segments[0].valid);
  // Start again reuses the rings and rebuilds the contexts.
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(ZylStopAdapter(adapter), 0u);
  // Release (the fixture) frees the rings and buffers: the leak check
  // at the end of the test sees nothing left.
}

// Frames handed over while the transmit queue is down go out as soon as it
// comes up again (here through the queue's selection, which turns it on),
// each with its own bytes. Before, only a tail write sent: with 29 frames
// handed over the ring stayed full, so that every later send answered
// "Resource is unavailable".
TEST(FortyQueueUp, FramesHandedOverWhileTheQueueIsDownGoWhenItComesUp) {
  for (uint32_t handed : {2u, 29u}) {
    SCOPED_TRACE(std::to_string(handed) + " frames handed over");
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kAllFlags), 0u);
    ZYL_ADAPTER *adapter = rig.adapter;
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    ASSERT_EQ(_ZylYolvDisableQueue(adapter, 0, 1), 0u);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t n = 0; n < handed; ++n) {
      std::vector<uint8_t> frame(61 + n % 2);
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)(n * 7 + i);
      ASSERT_EQ(ZylTransmitDataAndWait(adapter, frame.data(), (uint32_t)frame.size(), 0, nullptr),
                fortytest::Status(0x2024))
          << "frame " << n;
      frames.push_back(frame);
    }
    std::vector<uint8_t> more(60, 0xEE);
    // 32 descriptors, two of them kept free: the ring is full.
    if (handed == 29)
      EXPECT_EQ(ZylTransmitDataAndWait(adapter, more.data(), 60, 0, nullptr), fortytest::Status(0x2014))
          << "the ring is full";
    ASSERT_EQ(rig.Model().sent.size(), 0u);
    ASSERT_EQ(ZylSetCurrentTransmitQueue(adapter, 0), 0u);
    ASSERT_NE(rig.Fn().Peek(kYolvTxEnable) & kYolvQueueStatus, 0u);
    EXPECT_EQ(rig.Model().txHead[0], handed);
    EXPECT_EQ(rig.Model().sent.size(), handed);
    for (uint32_t n = 0; n < handed && n < rig.Model().sent.size(); ++n)
      EXPECT_EQ(rig.Model().sent[n], frames[n]) << "frame " << n;
    for (int n = 0; n < 3; ++n) EXPECT_EQ(ZylTransmitDataAndWait(adapter, more.data(), 60, 0, nullptr), 0u) << n;
    EXPECT_EQ(rig.Model().sent.size(), handed + 3);
    ASSERT_EQ(ZylStopAdapter(adapter), 0u);
  }
}

TEST_F(Forty, QueueAllocationSizes) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  struct Case {
    bool transmit;
    int32_t asked;
    uint32_t slots;
  } cases[] = {{true, 30, 32}, {true, -1, 32}, {false, 40, 64}, {false, 20, 20}, {false, 0, 32}};
  uint32_t queue = 1;
  for (const Case &c : cases) {
    ZYL_STATUS status = c.transmit ? _ZylYolvAllocateTransmitResourcesPerQueue(adapter, c.asked, queue)
                                   : _ZylYolvAllocateReceiveResourcesPerQueue(adapter, c.asked, queue);
    ASSERT_EQ(status, 0u);
    ZylYolvQueue &q = c.transmit ? Ai().tx_queues[queue] : Ai().rx_queues[queue];
    EXPECT_EQ(q.descriptor_count, c.slots) << c.asked;
    ++queue;
  }
}

// A queue first selected while DMA memory runs out: without a ring it is
// never enabled and the selection reports the allocation's failure; the
// next selection with memory to spare makes and enables it.
TEST_F(Forty, AQueueWithoutARingIsNeitherEnabledNorReportedSelected) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  struct Case {
    bool transmit;
    uint64_t last;  // the last DMA allocation that fails, from the first
  } cases[] = {{true, UINT64_MAX}, {false, UINT64_MAX}, {true, 1}, {false, 1}};
  uint32_t queue = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(queue);
    uint32_t enable = (c.transmit ? kYolvTxEnable : kYolvRxEnable) + 4 * queue;
    FailDma(1, c.last);
    auto select = [&] {
      return c.transmit ? ZylSetCurrentTransmitQueue(adapter, queue) : ZylSetCurrentReceiveQueue(adapter, queue);
    };
    ZYL_STATUS status = select();
    EXPECT_EQ(status, fortytest::Status(0x2013));
    EXPECT_EQ(Fn().Peek(enable) & (kYolvQueueRequest | kYolvQueueStatus), 0u);
    ZylYolvQueue &q = c.transmit ? Ai().tx_queues[queue] : Ai().rx_queues[queue];
    EXPECT_EQ(q.ring, nullptr);
    EXPECT_EQ(q.shadow, nullptr) << "nothing is held for a ring that is not there";
    FailDma(0, 0);
    EXPECT_EQ(select(), 0u);
    EXPECT_NE(q.ring, nullptr);
    EXPECT_NE(Fn().Peek(enable) & kYolvQueueStatus, 0u);
    ++queue;
  }
}

// The transmit context takes the 16-bit word 112 bytes into the main VSI's
// record (inside its parameter block, which starts after the header).
TEST_F(Forty, TransmitContextTakesTheVsiWordAtItsRecordOffset) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  const uint8_t *record = (const uint8_t *)&Ai().vsi_context;
  uint16_t word = (uint16_t)(record[112] | record[113] << 8);
  ASSERT_NE(word & 0x3FF, (Ai().vsi_context.block[112] | Ai().vsi_context.block[113] << 8) & 0x3FF);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  yolv_txq_context ctx = {};
  ASSERT_EQ(yolv_read_txq_context(Hw(), (uint16_t)Ai().first_queue, &ctx), 0);
  EXPECT_EQ(ctx.tx_980, word & 0x3FF) << "the field keeps ten bits";
}

TEST_F(Forty, QueueEnableAndFreeRules) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(_ZylYolvAllocateReceiveResourcesPerQueue(adapter, 32, 2), 0u);
  ASSERT_EQ(_ZylYolvEnableQueue(adapter, 2, 0), 0u);
  // An enabled receive queue is not freed.
  EXPECT_EQ(_ZylYolvFreeReceiveResourcesPerQueue(adapter, 2), fortytest::Status(0x1004));
  EXPECT_NE(Ai().rx_queues[2].ring, nullptr);
  ASSERT_EQ(_ZylYolvDisableQueue(adapter, 2, 0), 0u);
  Fn().StartRecording();
  EXPECT_EQ(_ZylYolvDisableQueue(adapter, 2, 0), 0u);
  EXPECT_EQ(Fn().StopRecording().size(), 1u) << "an already disabled queue is only read";
  // A status bit that never rises.
  Fn().Poke(kYolvTxEnable + 12, 0);
  sim::nic::Register stuck = {.offset = kYolvTxEnable + 12, .name = "stuck", .readOnly = 0xFFFFFFFFu};
  Fn().Declare({stuck});
  uint64_t before = Fn().NowNs();
  EXPECT_EQ(_ZylYolvEnableQueue(adapter, 3, 1), fortytest::Status(0x1005));
  EXPECT_GE(Fn().NowNs() - before, 500000000ull);
}

}  // namespace

namespace {

TEST_F(Forty, FramesLoopBackThroughTheLayer) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(MacLoopback(), 0u);
  uint8_t empty[64];
  uint32_t length = sizeof empty;
  EXPECT_EQ(ZylReceiveData(adapter, empty, &length, nullptr), fortytest::Status(0x2014)) << "nothing has come in";
  for (uint32_t n = 0; n < 70; ++n) {  // more frames than either ring has slots
    std::vector<uint8_t> frame(60 + n * 20);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)(i + n);
    ASSERT_EQ(ZylTransmitData(adapter, frame.data(), (uint32_t)frame.size(), nullptr), 0u) << n;
    uint32_t done = 0;
    ASSERT_EQ(ZylCheckCompletions(adapter, &done), 0u);
    EXPECT_EQ(done, 1u);
    std::vector<uint8_t> back(2048);
    length = (uint32_t)back.size();
    uint32_t flags = 0;
    ASSERT_EQ(ZylReceiveData(adapter, back.data(), &length, &flags), 0u) << n;
    EXPECT_EQ(flags & 1, 1u);
    ASSERT_EQ(length, frame.size());
    EXPECT_EQ(memcmp(back.data(), frame.data(), length), 0) << n;
  }
  // A caller's buffer shorter than the frame gets what fits.
  std::vector<uint8_t> frame(100, 0xA5);
  ASSERT_EQ(ZylTransmitData(adapter, frame.data(), 100, nullptr), 0u);
  uint8_t small[10];
  length = sizeof small;
  ASSERT_EQ(ZylReceiveData(adapter, small, &length, nullptr), 0u);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(Model().dropped, 0u);
  ASSERT_EQ(ZylStopAdapter(adapter), 0u);
}

}  // namespace

namespace {

// A frame sent goes out on the wire; it comes back on the receive queue of
// its number only while the MAC turns frames round: the MAC control
// register's bit 15 set and bit 19 clear, as the module's loopback switch
// leaves it, or always on the device whose link is its own MAC.
TEST(FortyLoopback, FramesComeBackOnlyInMacLoopback) {
  constexpr int kAsOpened = -1, kSwitched = -2;
  struct Case {
    const char *device;
    int64_t control;
    bool back;
  } cases[] = {{"1572", kAsOpened, false},    {"1572", kSwitched, true},        {"1572", 1 << 15, true},
               {"1572", 1 << 15 | 1 << 19, false}, {"1572", 1 << 19, false}, {"1572", 0xFFFF7FFF, false},
               {"154B", kAsOpened, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.control));
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kAllFlags, "", c.device), 0u);
    ASSERT_EQ(ZylStartAdapter(rig.adapter), 0u);
    if (c.control == kSwitched) {
      ASSERT_EQ(rig.MacLoopback(), 0u);
      EXPECT_EQ(rig.Fn().Peek(sim::nic::fortygig::kMacControl) & (1u << 15 | 1u << 19), 1u << 15);
    } else if (c.control >= 0) {
      ASSERT_EQ(ZylWriteMacRegister32(rig.adapter, sim::nic::fortygig::kMacControl, (uint32_t)c.control), 0u);
    }
    std::vector<uint8_t> frame(60);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)(i * 3);
    ASSERT_EQ(ZylTransmitData(rig.adapter, frame.data(), (uint32_t)frame.size(), nullptr), 0u);
    ASSERT_EQ(rig.Model().sent.size(), 1u) << "out on the wire";
    EXPECT_EQ(rig.Model().sent[0], frame);
    std::vector<uint8_t> back(2048);
    uint32_t length = (uint32_t)back.size();
    ZYL_STATUS received = ZylReceiveData(rig.adapter, back.data(), &length, nullptr);
    if (c.back) {
      ASSERT_EQ(received, 0u);
      ASSERT_EQ(length, frame.size());
      EXPECT_EQ(memcmp(back.data(), frame.data(), length), 0);
    } else {
      EXPECT_EQ(received, fortytest::Status(0x2014)) << "nothing came in";
    }
    EXPECT_EQ(rig.Model().dropped, 0u);
  }
}

// A received packet is traced with its length, its buffer's address and the
// descriptor's raw fields.
TEST_F(Forty, ReceiveTracesThePacketItTook) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(MacLoopback(), 0u);
  std::vector<uint8_t> frame(80, 0x3C);
  ASSERT_EQ(ZylTransmitData(adapter, frame.data(), 80, nullptr), 0u);
  const ZylYolvQueue &q = Ai().rx_queues[0];
  uint64_t buffer = ((const uint64_t *)q.buffer_physical)[0];
  uint64_t raw = Get64((const uint8_t *)q.ring + 8);
  std::string name = "forty-rx-" + std::to_string(getpid()) + ".log";
  ZylSetDebugMask(0x20);
  ASSERT_EQ(ZylOpenDebugLogFile(name.c_str()), 0u);
  std::vector<uint8_t> back(2048);
  uint32_t length = (uint32_t)back.size();
  EXPECT_EQ(ZylReceiveData(adapter, back.data(), &length, nullptr), 0u);
  ZylCloseDebugLogFile();
  ZylSetDebugMask(0);
  std::string log = paltest::ReadText(name.c_str());
  remove(name.c_str());
  char line[96];
  snprintf(line, sizeof line, "0) Length of packet = 80\n");
  EXPECT_NE(log.find(line), std::string::npos) << log;
  snprintf(line, sizeof line, "0) Buffer Address: %08X'%08X\n", (uint32_t)(buffer >> 32), (uint32_t)buffer);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  snprintf(line, sizeof line, "0) Raw Fields: %08X'%08X\n", (uint32_t)(raw >> 32), (uint32_t)raw);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  ASSERT_EQ(ZylStopAdapter(adapter), 0u);
}

TEST_F(Forty, FreeDescriptorsByHeadWriteback) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  EXPECT_NE(ZylYolvSetResourceCalculationMethod(adapter, kZylYolvHeadWriteback, 0), 0u) << "transmit only";
  ASSERT_EQ(ZylYolvSetResourceCalculationMethod(adapter, kZylYolvHeadWriteback, 1), 0u);
  volatile uint32_t *head = (volatile uint32_t *)(uintptr_t)Ai().tx_queues[0].head_writeback;
  struct Case {
    uint32_t head, tail, free;
    ZYL_STATUS status;
  } cases[] = {{5, 2, 2, 0}, {2, 5, 28, 0}, {40, 0, 0, fortytest::Status(0x2027)}};
  for (const Case &c : cases) {
    *head = c.head;
    Fn().Poke(kYolvTxTail, c.tail);
    uint32_t free = 99;
    EXPECT_EQ(ZylYolvGetTransmitDescriptorCountOnQueue(adapter, 0, &free), c.status) << c.head << " " << c.tail;
    EXPECT_EQ(free, c.free) << c.head << " " << c.tail;
  }
}

TEST_F(Forty, ThreeFreeDescriptorsTakeOnlyAnEndOfPacket) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  adapter->TransmitCalculationMethod = kZylYolvHeadWriteback;
  *(volatile uint32_t *)(uintptr_t)Ai().tx_queues[0].head_writeback = 4;
  Fn().Poke(kYolvTxTail, 0);
  Ai().tx_queues[0].positions[kZylYolvNextToUse] = 0;
  uint8_t middle[16] = {}, last[16] = {};
  middle[8] = 0x40;
  last[8] = 0x50;  // end of packet
  EXPECT_EQ(ZylYolvTransmitDataAndDescriptorOnQueue(adapter, 0, nullptr, 0, middle, nullptr), fortytest::Status(0x2014));
  EXPECT_EQ(Ai().tx_queues[0].positions[kZylYolvNextToUse], 0u) << "a refused transmit moves nothing";
  EXPECT_EQ(ZylYolvTransmitDataAndDescriptorOnQueue(adapter, 0, nullptr, 0, last, nullptr), 0u);
  EXPECT_EQ(Ai().tx_queues[0].positions[kZylYolvNextToUse], 1u);

  // A head the ring can't hold counts nothing free: the transmit and the
  // packet load find no room.
  *(volatile uint32_t *)(uintptr_t)Ai().tx_queues[0].head_writeback = 40;
  Ai().tx_queues[0].positions[kZylYolvFreeCount] = 9;
  uint8_t frame[64] = {};
  EXPECT_EQ(ZylYolvTransmitDataAndDescriptorOnQueue(adapter, 0, nullptr, 0, last, nullptr), fortytest::Status(0x2014));
  EXPECT_EQ(ZylYolvTransmitDataAndDescriptorOnQueue(adapter, 0, frame, 64, last, nullptr), fortytest::Status(0x2014));
  EXPECT_EQ(Ai().tx_queues[0].positions[kZylYolvFreeCount], 0u);
  uint32_t count = 1;
  EXPECT_EQ(ZylLoadPackets(adapter, 0, frame, 64, 64, &count), fortytest::Status(0x2014));
}

}  // namespace

namespace {

// One frame out and back on the current queues.
bool LoopsBack(ZYL_ADAPTER *adapter, uint32_t size) {
  std::vector<uint8_t> frame(size), back(4096);
  for (uint32_t i = 0; i < size; ++i) frame[i] = (uint8_t)(i * 3);
  uint32_t length = (uint32_t)back.size();
  return ZylTransmitData(adapter, frame.data(), size, nullptr) == 0 &&
         ZylReceiveData(adapter, back.data(), &length, nullptr) == 0 && length == size &&
         memcmp(back.data(), frame.data(), size) == 0;
}

TEST_F(Forty, SelectedQueuesAreSetUpOnFirstUse) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(MacLoopback(), 0u);
  ASSERT_EQ(ZylSetCurrentTransmitQueue(adapter, 2), 0u);
  ASSERT_EQ(ZylSetCurrentReceiveQueue(adapter, 2), 0u);
  EXPECT_NE(Ai().tx_queues[2].ring, nullptr);
  EXPECT_TRUE(LoopsBack(adapter, 200));
  EXPECT_EQ(ZylSetCurrentTransmitQueue(adapter, 2), 1u) << "an enabled queue is only selected";
  ZylQueueInfo info;
  EXPECT_EQ(ZylGetTransmitQueueInfoOnQueue(adapter, 2, &info), 0u);
  EXPECT_EQ(memcmp(info.Bytes, &Ai().tx_queues[2], sizeof info.Bytes), 0);
  EXPECT_NE(ZylGetTransmitQueueInfoOnQueue(adapter, 64, &info), 0u);

  // 32-byte receive descriptors: two slots each, half as many descriptors.
  ASSERT_EQ(ZylSetRxDescriptorType(adapter, 1), 0u);
  EXPECT_EQ(ZylGetRxDescriptorType(adapter), 1u);
  for (int n = 0; n < 40; ++n) ASSERT_TRUE(LoopsBack(adapter, 100 + n)) << n;
  ASSERT_EQ(ZylStopAdapter(adapter), 0u);
}

}  // namespace
