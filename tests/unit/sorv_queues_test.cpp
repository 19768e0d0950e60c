// The test traffic on the data queue pair of the queue-pair 10-gigabit
// module, against the model's queue engine.
#include <string.h>

#include "sorv_fixture.h"
#include "testbed_accounting.h"
#include "zyltest_session.h"

namespace {

using namespace sorvtest;

TEST_F(SorvTraffic, AFrameGoesOutAndComesBackThroughAPlug) {
  Up();
  auto frame = Frame(1514);
  ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 1514, 0, nullptr), 0u);
  ASSERT_EQ(State().sent.size(), 1u);
  EXPECT_EQ(State().sent[0], frame);
  EXPECT_EQ(FreeBuffers(), 32u) << "the wait cleaned the send";
  std::vector<uint8_t> got(2000);
  uint32_t length = 2000;
  ASSERT_EQ(ZylReceiveData(adapter_, got.data(), &length, nullptr), 0u);
  EXPECT_EQ(length, 1514u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), got.begin()));
  EXPECT_EQ(ZylTransmitData(adapter_, frame.data(), 1514, nullptr), 0u);
  EXPECT_EQ(State().sent.size(), 2u);
}

// The receive buffers sit in entries handed to the queue pair, which only
// the teardown takes back: freeing them on a started adapter is refused
// and they stay; the transmit side goes. The whole life on both device ids
// and both functions, twice over, under the board's check of DMA memory
// given back while the engine still holds it.
TEST_F(SorvTraffic, ReceiveBuffersStayWhileTheQueuePairHoldsThem) {
  constexpr ZYL_STATUS kQueueDisableFailed = 0xC86A1004u;
  auto frame = Frame(300);
  // Both units are on after each open (from power-on, or by the function
  // reset of the release before it) and after the reset, though the stop
  // switched them off: no switch is needed.
  auto roundTrip = [&](ZYL_ADAPTER *a) {
    ASSERT_EQ(ZylTransmitDataAndWait(a, frame.data(), 300, 0, nullptr), 0u);
    std::vector<uint8_t> got(400);
    uint32_t length = 400;
    ASSERT_EQ(ZylReceiveData(a, got.data(), &length, nullptr), 0u);
    EXPECT_EQ(length, 300u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), got.begin()));
  };
  for (const char *device : {"0100", "0110"}) {
    for (uint8_t function : {0, 1}) {
      SCOPED_TRACE(testing::Message() << device << " function " << (int)function);
      board_.reset();
      board_ = std::make_unique<adaptertest::Board>(std::string("nic.0 = 3:0.0 1678 ") + device + "\nnic.1 = 3:0.1 1678 " +
                                                    device + "\nqp10g.wire_loop = true\n");
      for (int open = 0; open < 2; ++open) {
        ZYL_ADAPTER *a = nullptr;
        ASSERT_EQ(Open(function, kAllFlags, &a), 0u);
        ASSERT_EQ(ZylStartAdapter(a), 0u);
        roundTrip(a);
        ASSERT_EQ(ZylStopAdapter(a), 0u);
        EXPECT_EQ(ZylFreeReceiveResources(a), kQueueDisableFailed);
        EXPECT_NE(_ZylSorvPrivate(a)->QueuePairs[0].ReceiveBuffers, nullptr) << "kept";
        EXPECT_EQ(ZylFreeTransmitResources(a), 0u);
        ASSERT_EQ(ZylAllocateTransmitResources(a, 0, nullptr), 0u);
        ASSERT_EQ(ZylAllocateReceiveResources(a, 0, nullptr), 0u);
        ASSERT_EQ(ZylResetAdapter(a), 0u);
        roundTrip(a);
        EXPECT_EQ(ZylReleaseAdapter(a), 0u);
      }
    }
  }
}

TEST_F(SorvTraffic, AReceiveCopiesNoMoreThanAskedAndStillConsumesItsSlot) {
  Up();
  auto frame = Frame(1514);
  for (uint32_t asked : {100u, 0u}) {
    ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 1514, 0, nullptr), 0u);
    uint32_t available = State().qps[16].receiveAvailable;
    uint32_t slot = Private()->QueuePairs[0].ReceiveNext;
    std::vector<uint8_t> got(200, 0xEE);
    uint32_t length = asked;
    ASSERT_EQ(ZylReceiveData(adapter_, got.data(), &length, nullptr), 0u) << asked;
    EXPECT_EQ(length, asked);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + asked, got.begin()));
    EXPECT_EQ(got[asked], 0xEE) << "nothing beyond the request";
    EXPECT_EQ(Private()->QueuePairs[0].ReceiveNext, slot + 1);
    EXPECT_EQ(State().qps[16].receiveAvailable, available + 1) << "one entry handed back";
  }
}

TEST_F(SorvTraffic, WithoutALoopNothingArrives) {
  Up("");
  auto frame = Frame(64);
  ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 64, 0, nullptr), 0u);
  uint32_t length = 64;
  uint64_t before = sim::NowNanoseconds();
  EXPECT_EQ(ZylReceiveData(adapter_, frame.data(), &length, nullptr), kInitializationFailed);
  EXPECT_GE(sim::NowNanoseconds() - before, 5'000'000u) << "500 looks, 10 us apart";
}

TEST_F(SorvTraffic, AFrameLongerThanItsBufferIsRefused) {
  Up();
  auto frame = Frame(4097);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 4097, 0, nullptr), 1u);
  EXPECT_TRUE(State().sent.empty());
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
  uint32_t count = 4;
  EXPECT_EQ(ZylSorvLoadPackets(adapter_, 0, frame.data(), 4097, 4097, &count), 1u);
}

TEST_F(SorvTraffic, LoadingAWholeRingAnnouncesThirtyOne) {
  Up("");
  auto frame = Frame(128);
  uint32_t count = 32;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, frame.data(), 128, 128, &count), 0u);
  sim::AdvanceNanoseconds(100'000);  // the port sends one frame after the other
  EXPECT_EQ(State().sent.size(), 31u);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 31u);
  EXPECT_EQ(count, 31u) << "the caller hears how many were announced";
  // A frame length of 0 loads empty frames.
  count = 1;
  EXPECT_EQ(ZylSorvLoadPackets(adapter_, 0, frame.data(), 128, 0, &count), 0u);
}

TEST_F(SorvTraffic, LoadingAllPointsEveryEntryAtOneBuffer) {
  Up("");
  for (int i = 0; i < 4; ++i) _ZylAcquireTransmitBuffer(adapter_, 0);
  auto data = Frame(256);
  uint32_t count = 0xFFFFFFFF;
  // Through the layer, whose packet-size check uses the record's size.
  ASSERT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 256, 64, &count), 0u);
  EXPECT_EQ(count, 32u);
  const uint8_t *ring = Private()->QueuePairs[0].SendRing;
  uint64_t buffer = _ZylSorvGet64(ring + 24);
  for (uint32_t slot = 0; slot < 32; ++slot) EXPECT_EQ(_ZylSorvGet64(ring + slot * 64 + 24), buffer) << slot;
  uint32_t index = Private()->QueuePairs[0].TransmitBufferIndexes[0] & ~0x80000000u;  // less the loaded mark
  EXPECT_EQ(ZylGetTransmitBufferEntry(adapter_, index)->UseCount, 32u);
  // The buffer holds the last frame copied: offset 192 of the data.
  EXPECT_EQ(memcmp(ZylGetTransmitBufferEntry(adapter_, index)->Buffer, data.data() + 192, 64), 0);
  EXPECT_TRUE(State().sent.empty()) << "loading rings no doorbell";
}

TEST_F(SorvTraffic, TheLayerChecksLoadedFramesAgainstTheMaximumFrameSize) {
  Up("");
  uint32_t size = 0;
  ASSERT_EQ(ZylGetPacketBufferSizes(adapter_, &size), 0u);
  EXPECT_EQ(size, 2048u);
  auto data = Frame(4096);
  uint32_t count = 2;
  EXPECT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 4096, 2048, &count), 0u);
  EXPECT_EQ(count, 2u);
  count = 2;
  EXPECT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 4096, 4096, &count), 1u) << "above the frame size";
}

// The engine holds a send announced while the transmit unit is off, and
// its wait fails: the send keeps its slot and its buffer in flight (the
// failed wait gave both back while the engine still named them). Once the
// unit is on the send goes out, and the next wait cleans it with its own.
TEST_F(SorvTraffic, AFailedWaitLeavesTheEngineItsSend) {
  Up("");
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);
  auto frame = Frame(64);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 64, 0, nullptr), kInitializationFailed);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 1u);
  EXPECT_EQ(Private()->QueuePairs[0].NextToClean, 0u);
  EXPECT_EQ(FreeBuffers(), 31u);
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
  ZylDelayMilliseconds(1);
  ASSERT_EQ(State().sent.size(), 1u);
  EXPECT_EQ(State().sent[0], frame);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 64, 0, nullptr), 0u);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
  EXPECT_EQ(Private()->QueuePairs[0].NextToClean, 2u);
  EXPECT_EQ(FreeBuffers(), 32u);
}

// A send that completes with an error fails its wait, and is done all the
// same: its slot and buffer come back, and the next send goes out. (Taken
// out of the ring without cleaning its send, it left one send in flight
// for good, and every later wait waited for it and failed.)
TEST_F(SorvTraffic, ASendCompletedWithAnErrorFailsAndGivesItsSlotBack) {
  Up("fault.qp10g.send_errors = 1\n");
  auto first = Frame(60), second = Frame(61);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, first.data(), 60, 0, nullptr), kInitializationFailed);
  EXPECT_TRUE(State().sent.empty());
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
  EXPECT_EQ(FreeBuffers(), 32u);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(ZylTransmitDataAndWait(adapter_, second.data(), 61, 0, nullptr), 0u) << i;
  ASSERT_EQ(State().sent.size(), 3u);
  EXPECT_EQ(State().sent[0], second);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
}

// A send the engine holds is not reported sent on the completion of an
// older one: a send held while the unit was off went out once it came on,
// and its completion waited in the ring; the next send, held again, was
// answered 0 on it (and the one after took its completion in turn).
TEST_F(SorvTraffic, AnOlderCompletionDoesNotAnswerForAHeldSend) {
  Up("");
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);
  auto first = Frame(60), second = Frame(61);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, first.data(), 60, 0, nullptr), kInitializationFailed);
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
  ZylDelayMilliseconds(1);
  ASSERT_EQ(State().sent.size(), 1u);
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, second.data(), 61, 0, nullptr), kInitializationFailed)
      << "held, not sent";
  EXPECT_EQ(State().sent.size(), 1u);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 1u) << "the first is cleaned, the second still the engine's";
  EXPECT_EQ(FreeBuffers(), 31u);
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, first.data(), 60, 0, nullptr), 0u);
  ASSERT_EQ(State().sent.size(), 3u);
  EXPECT_EQ(State().sent[1], second);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
  EXPECT_EQ(FreeBuffers(), 32u);
}

// With the transmit unit off the engine holds every send. Before, each
// failed wait gave its send's slot and buffer back: the 33rd send took
// buffer 0 again and wrote over slot 0 while the engine held the first, so
// the first frame left with the 33rd's bytes. Now the 33rd and 34th find
// every slot and buffer held, post nothing and fail; once the unit is on
// the 32 held sends go out, each with its own bytes, and the next send
// goes out after them.
TEST_F(SorvTraffic, SendsTheEngineHoldsKeepTheirSlotsAndBuffers) {
  Up("");
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t i = 0; i < 34; ++i) {
    frames.push_back(Frame(60));
    frames.back()[0] = (uint8_t)i;
    EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frames.back().data(), 60, 0, nullptr), kInitializationFailed) << i;
  }
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 32u);
  EXPECT_EQ(FreeBuffers(), 0u);
  EXPECT_TRUE(State().sent.empty());
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
  ZylDelayMilliseconds(1);
  ASSERT_EQ(State().sent.size(), 32u);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(State().sent[i], frames[i]) << "frame " << i;
  auto last = Frame(70);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, last.data(), 70, 0, nullptr), 0u);
  ASSERT_EQ(State().sent.size(), 33u);
  EXPECT_EQ(State().sent.back(), last);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
  EXPECT_EQ(FreeBuffers(), 32u);
}

// The driver's lines: a send announced after a stop, which switched both
// units off, stays with the engine. The free waits for it and, with the
// unit still off, is refused and keeps the buffers (before, it gave them
// back under the engine: "send buffer 0 ... points into it"); with the
// unit on again the send completes and the free goes through.
TEST(SorvHeldSend, AFreeLeavesTheEngineNoBufferThatIsNotTheSoftwares) {
  constexpr ZYL_STATUS kQueueDisableFailed = 0xC86A1004u;
  paltest::Board board;
  board.Start(std::string(unitstates::kSmallFlash) + "nic.0 = 3:0.0 1678 0100\n");
  zyltest_run::Session session;
  ASSERT_EQ(session.Run("open 3:0.0 0xE8000000"), 0u);
  ASSERT_EQ(session.Run("start"), 0u);
  ASSERT_EQ(session.Run("stop"), 0u);
  EXPECT_EQ(session.Run("send 1 60"), kInitializationFailed);
  EXPECT_EQ(ZylFreeTransmitResources(session.Adapter()), kQueueDisableFailed);
  EXPECT_EQ(unitstates::Faults(), "");
  ASSERT_EQ(session.Run("unit tx on"), 0u);
  EXPECT_EQ(ZylFreeTransmitResources(session.Adapter()), 0u);
  EXPECT_EQ(unitstates::Faults(), "");
  ASSERT_EQ(ZylAllocateTransmitResources(session.Adapter(), 0, nullptr), 0u);
  EXPECT_EQ(session.Run("send 2 60"), 0u);
  EXPECT_EQ(session.Run("release"), 0u);
  EXPECT_EQ(unitstates::Faults(), "");
}

TEST_F(SorvTraffic, CheckingCompletionsCountsWithoutConsuming) {
  Up();
  auto frame = Frame(60);
  ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0u);
  uint32_t count = 0;
  EXPECT_EQ(ZylCheckCompletions(adapter_, &count), 0u);
  EXPECT_EQ(ZylCheckCompletions(adapter_, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ZylSetCurrentReceiveQueue(adapter_, 1), kHandleInvalid);
  EXPECT_EQ(ZylSorvSetCurrentTransmitQueue(adapter_, 1), 1u);
  EXPECT_EQ(ZylSetCurrentTransmitQueue(adapter_, 0), 0u);
}

TEST_F(SorvTraffic, CountsBelowARingStillCoverEverySlot) {
  Up("");
  TakeDown();
  ASSERT_EQ(ZylFreeReceiveResources(adapter_), 0u);
  ASSERT_EQ(ZylFreeTransmitResources(adapter_), 0u);
  ASSERT_EQ(ZylAllocateReceiveResources(adapter_, 4, nullptr), 0u);
  EXPECT_EQ(Private()->QueuePairs[0].ReceiveBufferCount, 32u);
  ASSERT_EQ(ZylAllocateTransmitResources(adapter_, 4, nullptr), 0u);
  EXPECT_EQ(FreeBuffers(), 4u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  uint32_t count = 0;
  EXPECT_EQ(ZylGetTransmitResourceCount(adapter_, &count), 0u);
  EXPECT_EQ(count, 4u) << "the smaller of 32 descriptors and 4 buffers";
  // Every send-ring slot records its buffer, whatever the count was.
  auto data = Frame(64);
  count = 0xFFFFFFFF;
  ASSERT_EQ(ZylSorvLoadPackets(adapter_, 0, data.data(), 64, 64, &count), 0u);
  EXPECT_EQ(count, 32u);
}

// A count whose receive arrays or transmit-buffer index array would not fit
// 32 bits of bytes is refused whole: nothing allocated, and the next
// default allocation builds what the rings index.
TEST_F(SorvTraffic, ACountWhoseBytesDoNotFitAllocatesNothing) {
  Up();
  TakeDown();
  ASSERT_EQ(ZylFreeReceiveResources(adapter_), 0u);
  ASSERT_EQ(ZylFreeTransmitResources(adapter_), 0u);
  const ZylSorvQueuePair &qp = Private()->QueuePairs[0];
  for (uint32_t count : {0x20000000u, 0x20000001u, 0x40000000u, 0x80000000u, 0xFFFFFFFEu}) {
    testbed::Outstanding before = testbed::Outstanding::Now();
    std::string log = paltest::Logged(kSorvDebugAllocation, [&] {
      EXPECT_EQ(ZylAllocateReceiveResources(adapter_, count, nullptr), 0xC86A2013u) << std::hex << count;
    });
    EXPECT_NE(log.find("RX buffers count is zero - skipping allocation."), std::string::npos) << log;
    EXPECT_EQ(qp.ReceiveBuffers, nullptr);
    EXPECT_EQ(qp.ReceiveBufferBus, nullptr);
    EXPECT_EQ(qp.ReceiveBufferCount, 0u);
    if (count >= 0x40000000u) {
      EXPECT_EQ(ZylAllocateTransmitResources(adapter_, count, nullptr), 0xC86A2013u) << std::hex << count;
      EXPECT_EQ(qp.TransmitBufferIndexes, nullptr);
      EXPECT_EQ(FreeBuffers(), 0u);
    }
    EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "") << std::hex << count;
  }
  ASSERT_EQ(ZylAllocateReceiveResources(adapter_, 0, nullptr), 0u);
  ASSERT_EQ(ZylAllocateTransmitResources(adapter_, 0, nullptr), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  auto frame = Frame(64);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 64, 0, nullptr), 0u) << i;
  EXPECT_EQ(State().sent.size(), 40u);
}

// Loading that loads nothing (every transmit buffer taken; no transmit
// resources at all; after a stop, every buffer held by sends the engine
// holds) answers 0 and tells 0 loaded, whatever the count asked, and with
// data announces nothing. (Loading alone left the caller's count standing,
// and the next hand-over announced what was never loaded.)
TEST_F(SorvTraffic, LoadingNothingAnnouncesNothing) {
  enum class Short { kBuffersTaken, kFreed, kStoppedWithSendsHeld };
  for (Short why : {Short::kBuffersTaken, Short::kFreed, Short::kStoppedWithSendsHeld}) {
    SCOPED_TRACE(testing::Message() << "case " << (int)why);
    Up("");
    auto frame = Frame(64);
    uint32_t held = 0;
    switch (why) {
      case Short::kBuffersTaken:
        while (_ZylAcquireTransmitBuffer(adapter_, 0) != 0xFFFFFFFFu) {
        }
        break;
      case Short::kFreed: ASSERT_EQ(ZylFreeTransmitResources(adapter_), 0u); break;
      case Short::kStoppedWithSendsHeld:
        ASSERT_EQ(ZylStopAdapter(adapter_), 0u);
        for (held = 0; held < 32; ++held)
          ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 64, 0, nullptr), kInitializationFailed);
        ASSERT_EQ(FreeBuffers(), 0u);
        break;
    }
    uint32_t count = 5;
    std::string log = paltest::Logged(kSorvDebugReceive, [&] {
      EXPECT_EQ(ZylSorvLoadAndTransmitPackets(adapter_, 0, frame.data(), 64, 64, &count), 0u);
    });
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Private()->QueuePairs[0].InFlight, held);
    EXPECT_TRUE(State().sent.empty());
    EXPECT_NE(log.find("Packet Count from ZylLoadPackets = 0"), std::string::npos) << log;
    for (uint32_t asked : {5u, 8u, 0xFFFFFFFFu}) {
      count = asked;
      EXPECT_EQ(ZylLoadPackets(adapter_, 0, frame.data(), 64, 64, &count), 0u);
      EXPECT_EQ(count, 0u) << "asked " << asked;
    }
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

// A send is the hardware's from its doorbell until its completion comes:
// while the queue pair is up, a free waits for the sends in flight. Sent,
// they leave from the buffers, which then go. Held by the engine (the
// transmit unit off), they keep the buffers and their index array, and
// the free is refused; once the queues are down the free goes through.
TEST_F(SorvTraffic, TransmitBuffersStayWhileSendsAreInFlight) {
  constexpr ZYL_STATUS kQueueDisableFailed = 0xC86A1004u;
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "sent");
    Up("");
    if (held) ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);
    auto frame = Frame(1514);
    uint32_t count = 3;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, frame.data(), 1514, 1514, &count), 0u);
    ASSERT_EQ(Private()->QueuePairs[0].InFlight, 3u);
    if (!held) {
      EXPECT_EQ(ZylFreeTransmitResources(adapter_), 0u);
      ASSERT_EQ(State().sent.size(), 3u);
      EXPECT_EQ(State().sent[2], frame);
      EXPECT_EQ(adapter_->TransmitBufferPool.Count, 0u);
    } else {
      EXPECT_EQ(ZylFreeTransmitResources(adapter_), kQueueDisableFailed);
      EXPECT_NE(Private()->QueuePairs[0].TransmitBufferIndexes, nullptr);
      EXPECT_EQ(adapter_->TransmitBufferPool.Count, 32u);
      EXPECT_TRUE(State().sent.empty());
      TakeDown();
      EXPECT_EQ(ZylFreeTransmitResources(adapter_), 0u);
      EXPECT_EQ(adapter_->TransmitBufferPool.Count, 0u);
    }
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

// Loads of one frame each, each one slot shorter than the last, until they
// hold every transmit buffer (each starts at the slot the engine reads
// next, over all of the last one's slots but its last), then a hand-over
// without data: the loaded slots have their buffers already, so they go
// out whatever the pool holds (before, the count came down to the free
// buffers, 0, and nothing was ever handed over until a reset). From one
// frame short of the pool to every buffer held, each frame leaves with its
// own bytes, and a send after them goes out with its own.
TEST_F(SorvTraffic, LoadsHoldingEveryBufferAreHandedOver) {
  for (uint32_t loads : {31u, 32u}) {
    SCOPED_TRACE(testing::Message() << loads << " loads");
    Up("");
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < loads; ++i) {
      frames.push_back(Frame(60));
      frames.back()[0] = (uint8_t)i;
      uint32_t count = loads - i;
      ASSERT_EQ(ZylLoadPackets(adapter_, 0, frames.back().data(), 60, 60, &count), 0u) << i;
      ASSERT_EQ(count, loads - i) << i;
    }
    EXPECT_EQ(FreeBuffers(), 32u - loads);
    uint32_t count = 31;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, nullptr, 0, 0, &count), 0u);
    EXPECT_EQ(count, 31u);
    sim::AdvanceNanoseconds(100'000);
    ASSERT_EQ(State().sent.size(), 31u);
    // Slot s was last loaded by the load of s + 1 slots.
    for (uint32_t s = 0; s < 31; ++s) EXPECT_EQ(State().sent[s], frames[loads - 1 - s]) << "slot " << s;
    auto frame = Frame(80);
    EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 80, 0, nullptr), 0u);
    sim::AdvanceNanoseconds(100'000);
    ASSERT_EQ(State().sent.size(), 32u);
    EXPECT_EQ(State().sent[31], frame);
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

// Loads in a row, none handed over, each start at the slot the engine
// reads next, over the last one's slots: a slot loaded again gives back
// the buffer it named, so the slots loaded hold one reference each, the
// last load's three, and the buffers never run out. From one load to well
// past a ring's worth of them, the sends that follow take the loaded slots
// and go out with their own frames, and a second run of loads after them
// holds as many.
TEST_F(SorvTraffic, ALoadOverLoadedSlotsGivesTheirBuffersBack) {
  auto slotsNamingABuffer = [&] {
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < 32; ++slot) n += Private()->QueuePairs[0].TransmitBufferIndexes[slot] != 0xFFFFFFFFu;
    return n;
  };
  auto frame = Frame(60);
  Board();
  for (uint32_t loads = 1; loads <= 40; ++loads) {
    SCOPED_TRACE(testing::Message() << loads << " loads");
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
    UnitsOn();
    for (int run = 0; run < 2; ++run) {
      for (uint32_t i = 0; i < loads; ++i) {
        auto data = Frame(60);
        data[0] = (uint8_t)i;
        uint32_t count = 3;
        ASSERT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 60, 60, &count), 0u) << i;
        ASSERT_EQ(count, 3u) << i;
      }
      EXPECT_EQ(References(), 3u) << "the last load's slots";
      EXPECT_EQ(References(), slotsNamingABuffer()) << "one per slot that names a buffer";
      size_t before = State().sent.size();
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0u) << "run " << run << ", " << i;
      sim::AdvanceNanoseconds(100'000);
      const std::vector<std::vector<uint8_t>> sent(State().sent.begin() + (long)before, State().sent.end());
      EXPECT_EQ(sent, std::vector<std::vector<uint8_t>>(3, frame)) << "run " << run;
    }
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

// A load asked for no entry still takes its buffer, and no slot names it:
// it goes back at once. Kept, every such load lost one, and after the
// pool ran dry a load of three frames loaded none.
TEST_F(SorvTraffic, ALoadOfNoEntryKeepsNoBuffer) {
  for (bool handOver : {false, true}) {
    SCOPED_TRACE(handOver ? "load and hand over" : "load");
    Up("");
    auto data = Frame(180);
    for (uint32_t round = 0; round < 63; ++round) {
      uint32_t count = 0;
      ASSERT_EQ(Load(handOver, data, 60, &count), 0u);
      ASSERT_EQ(count, 0u);
      ASSERT_EQ(FreeBuffers(), 32u) << "round " << round;
    }
    uint32_t count = 3;
    ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, data.data(), 180, 60, &count), 0u);
    EXPECT_EQ(count, 3u);
    sim::AdvanceNanoseconds(100'000);
    EXPECT_EQ(State().sent.size(), 3u);
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

// A free with nothing in flight gives the transmit buffers back while send
// entries still name them: frames loaded and not handed over, and frames
// sent earlier round the ring. The free blanks the send ring, so a hand-over
// without data after a new allocation announces empty entries, never the
// freed buffers (before, the engine read memory given back: "send buffer
// ... is not DMA memory of the software's"). From no send before to past a
// lap of the ring, with and without frames loaded.
TEST_F(SorvTraffic, AFreeLeavesNoSendEntryNamingItsBuffers) {
  for (uint32_t sends : {0u, 5u, 31u, 32u, 40u})
    for (uint32_t loaded : {0u, 3u}) {
      SCOPED_TRACE(testing::Message() << sends << " sends, " << loaded << " loaded");
      Up("");
      auto frame = Frame(60);
      for (uint32_t i = 0; i < sends; ++i)
        ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0u) << i;
      auto data = Frame(180);
      uint32_t count = loaded;
      if (loaded != 0) ASSERT_EQ(ZylLoadPackets(adapter_, 0, data.data(), 180, 60, &count), 0u);
      ASSERT_EQ(ZylFreeTransmitResources(adapter_), 0u);
      ASSERT_EQ(ZylAllocateTransmitResources(adapter_, 0, nullptr), 0u);
      const size_t before = State().sent.size();
      count = 3;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, nullptr, 0, 0, &count), 0u);
      EXPECT_EQ(count, 3u);
      sim::AdvanceNanoseconds(100'000);
      ASSERT_EQ(State().sent.size(), before + 3);
      for (size_t i = before; i < State().sent.size(); ++i) EXPECT_TRUE(State().sent[i].empty()) << i;
      EXPECT_EQ(FreeBuffers(), 32u);
      ZylReleaseAdapter(adapter_);
      adapter_ = nullptr;
    }
}

// A send slot is the hardware's from its doorbell until a transmit wait
// cleans it: a load, or a send, writes only over slots not in flight. A
// second load of 31 right after a first, with no wait between, overwrote
// the first's slots and lost a buffer reference with each (after a reset
// 31 of 32 buffers were free). After 0 to 40 sends (every place of the
// ring), a first load of 1 to 31 frames handed over, a second of 31 loads
// only the slots before the oldest in flight, a send then waits for the
// oldest to complete and goes out (before, it posted nothing and answered
// 0 on an older send's completion), and a reset gives every buffer back.
TEST_F(SorvTraffic, LoadsAndSendsWriteOnlyOverSlotsNotInFlight) {
  for (uint32_t sends : {0u, 5u, 31u, 32u, 40u})
    for (uint32_t first : {1u, 16u, 31u}) {
      SCOPED_TRACE(testing::Message() << sends << " sends, first load " << first);
      Up("");
      auto frame = Frame(60);
      for (uint32_t i = 0; i < sends; ++i)
        ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0u) << i;
      uint32_t count = first;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, frame.data(), 60, 60, &count), 0u);
      ASSERT_EQ(count, first);
      count = 31;
      ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, frame.data(), 60, 60, &count), 0u);
      EXPECT_EQ(count, std::min(31u, 32u - first));
      EXPECT_EQ(Private()->QueuePairs[0].InFlight, first + count);
      EXPECT_EQ(References(), first + count) << "one per slot in flight";
      if (first + count == 32) {
        auto own = Frame(70);
        ASSERT_EQ(ZylTransmitDataAndWait(adapter_, own.data(), 70, 0, nullptr), 0u);
        sim::AdvanceNanoseconds(100'000);
        ASSERT_EQ(State().sent.size(), sends + 33u);
        EXPECT_EQ(State().sent.back(), own);
        EXPECT_EQ(References(), Private()->QueuePairs[0].InFlight) << "one per slot in flight";
      }
      ASSERT_EQ(ZylResetAdapter(adapter_), 0u);
      EXPECT_EQ(FreeBuffers(), 32u);
      ZylReleaseAdapter(adapter_);
      adapter_ = nullptr;
    }
}

// A hand-over without data announces only the slots not in flight: two of
// 31 back to back announced 62 sends on the 32-slot ring, the engine held
// two sends of one slot, and with the completions of a loopback the ring
// lost some, so sends stayed in flight for good. Now the second hands over
// the one slot left; once the sends complete none is in flight, and a
// free goes through.
TEST_F(SorvTraffic, AHandOverKeepsOffSlotsInFlight) {
  Up();
  auto frame = Frame(60);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0u) << i;
  uint32_t count = 31;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, nullptr, 0, 0, &count), 0u);
  EXPECT_EQ(count, 31u);
  count = 31;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, nullptr, 0, 0, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 32u);
  ZylDelayMilliseconds(20);
  ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0u);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
  EXPECT_EQ(ZylFreeTransmitResources(adapter_), 0u);
}

// A reset builds the send ring anew: frames loaded into it, or handed over
// and not yet cleaned by a transmit wait, are neither sent nor cleaned
// after it, and their buffers come back with it. Rounds of three frames
// and a reset, loaded or handed over, to past a ring's worth of buffers:
// after each reset every buffer is free, and the sends that follow go out.
TEST_F(SorvTraffic, AResetGivesBackTheBuffersOfTheSendRing) {
  for (bool handOver : {false, true}) {
    Up("");
    for (uint32_t round = 1; round <= 40; ++round) {
      SCOPED_TRACE(testing::Message() << (handOver ? "handed over" : "loaded") << ", round " << round);
      auto data = Frame(60);
      data[0] = (uint8_t)round;
      uint32_t count = 3;
      ASSERT_EQ(Load(handOver, data, 60, &count), 0u);
      ASSERT_EQ(count, 3u);
      ASSERT_EQ(ZylResetAdapter(adapter_), 0u);
      UnitsOn();
      EXPECT_EQ(FreeBuffers(), 32u);
      if (FreeBuffers() != 32u) break;
    }
    auto frame = Frame(60);
    size_t before = State().sent.size();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 0, nullptr), 0u) << i;
    sim::AdvanceNanoseconds(100'000);
    EXPECT_EQ(State().sent.size() - before, 3u);
    EXPECT_EQ(State().sent.back(), frame);
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
  }
}

// Frames held in the receive ring come back in the order they arrived,
// each with its own length, however far the completion ring has turned:
// send and transmit completions share it, so after a lap a newer receive
// completion sits in a lower slot than older ones still waiting. From no
// frame held to every handed-out entry full, each followed by a send and a
// receive per round past two laps of the completion ring.
TEST_F(SorvTraffic, HeldFramesComeBackInOrderAcrossTheCompletionRing) {
  // Frame n: its own length and bytes.
  auto frame = [](uint32_t n) {
    std::vector<uint8_t> f(60 + n % 50);
    for (size_t i = 0; i < f.size(); ++i) f[i] = (uint8_t)(n * 31 + i);
    return f;
  };
  for (uint32_t held = 0; held < 30; ++held) {
    SCOPED_TRACE(testing::Message() << held << " held");
    Up();
    uint32_t sent = 0, received = 0;
    auto send = [&] {
      auto f = frame(sent++);
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, f.data(), (uint32_t)f.size(), 0, nullptr), 0u);
    };
    auto receive = [&] {
      auto want = frame(received++);
      std::vector<uint8_t> got(200);
      uint32_t length = 200;
      ASSERT_EQ(ZylReceiveData(adapter_, got.data(), &length, nullptr), 0u) << "frame " << received - 1;
      ASSERT_EQ(length, want.size()) << "frame " << received - 1;
      ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "frame " << received - 1;
    };
    for (uint32_t i = 0; i < held; ++i) send();
    for (uint32_t round = held; round < 70 && !HasFatalFailure(); ++round) {
      send();
      receive();
    }
    ZylReleaseAdapter(adapter_);
    adapter_ = nullptr;
    if (HasFatalFailure()) return;
  }
}

// Sends that do not come back fill the completion ring with transmit
// completions only, which their waits take out; then the loop closes and
// frames of distinct lengths are held, each send's transmit completion
// between them. Every count of sends first puts the held frames at another
// place in the ring's lap (66 entries), across two laps: they come back
// oldest first, each with its own length and bytes, and the rounds after
// them pair each frame with its own completion too.
TEST_F(SorvTraffic, HeldFramesComeBackInOrderWhereverTheLapStands) {
  const uint32_t held[] = {100, 80, 70}, after[] = {60, 90};
  Up("");
  for (uint32_t first = 0; first <= 140 && !HasFatalFailure(); ++first) {
    SCOPED_TRACE(testing::Message() << first << " sends first");
    // A reset builds the queues anew: an empty completion ring, written
    // from its first entry.
    ASSERT_EQ(ZylResetAdapter(adapter_), 0u);
    UnitsOn();
    State().wireLoop = false;
    auto blank = Numbered(60, 0xFF);
    for (uint32_t i = 0; i < first; ++i)
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, blank.data(), 60, 0, nullptr), 0u) << i;
    State().wireLoop = true;
    uint32_t n = 0;
    auto send = [&](uint32_t length) {
      auto f = Numbered(length, n++);
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, f.data(), length, 0, nullptr), 0u);
    };
    for (uint32_t length : held) send(length);
    for (uint32_t i = 0; i < 3 && !HasFatalFailure(); ++i) ReceiveNumbered(held[i], i);
    for (uint32_t length : after) {
      if (HasFatalFailure()) break;
      send(length);
      ReceiveNumbered(length, n - 1);
    }
  }
}

// One frame held while sends that do not come back fill the completion
// ring with their completions, which their waits take: the held frame's
// receive completion outlives every lap (before, from 63 sends on the lap
// wrote over it, and each frame after took the buffer of the one before).
// Every count of sends from 58 to 135 and one far past: the held frame
// comes back first, then frames of distinct lengths, each with its own
// length and bytes.
TEST_F(SorvTraffic, AHeldReceiveCompletionOutlivesTheLapsOfTheRing) {
  std::vector<uint32_t> counts;
  for (uint32_t sends = 58; sends <= 135; ++sends) counts.push_back(sends);
  counts.push_back(1000);
  Up();
  for (uint32_t sends : counts) {
    SCOPED_TRACE(testing::Message() << sends << " sends");
    // A reset builds the queues anew: an empty completion ring, written
    // from its first entry.
    ASSERT_EQ(ZylResetAdapter(adapter_), 0u);
    UnitsOn();
    uint32_t n = 0;
    auto send = [&](uint32_t length) {
      auto f = Numbered(length, n++);
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, f.data(), length, 0, nullptr), 0u) << "frame " << n - 1;
    };
    send(100);
    ASSERT_EQ(ZylSetReceiveUnit(adapter_, 0), 0u);
    for (uint32_t i = 0; i < sends && !HasFatalFailure(); ++i) send(60);
    ASSERT_EQ(ZylSetReceiveUnit(adapter_, 1), 0u);
    ReceiveNumbered(100, 0);
    for (uint32_t length : {61u, 99u, 62u, 150u}) {
      if (HasFatalFailure()) break;
      send(length);
      ReceiveNumbered(length, n - 1);
    }
    if (HasFatalFailure()) return;
  }
}

// A receive takes every completion out of the ring as it looks, and leaves
// the send completions for the next transmit wait, which cleans their
// sends with its own.
TEST_F(SorvTraffic, TransmitCompletionsWaitForTheirTransmitWait) {
  Up("");
  auto frame = Frame(80);
  const ZylSorvCompletionQueue &cq = Private()->CompletionQueues[1];
  auto valid = [&cq] {
    uint32_t n = 0;
    for (uint32_t i = 0; i < cq.Size; ++i) n += (_ZylSorvGet32(cq.Ring + i * 16 + 12) >> 31) & 1;
    return n;
  };
  uint32_t count = 2;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, frame.data(), 80, 80, &count), 0u);
  uint32_t length = 80;
  EXPECT_EQ(ZylReceiveData(adapter_, frame.data(), &length, nullptr), kInitializationFailed);
  EXPECT_EQ(valid(), 0u);
  EXPECT_EQ(cq.SendsDone, 2u) << "the receive left the send completions";
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 2u);
  ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 80, 0, nullptr), 0u);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
  EXPECT_EQ(FreeBuffers(), 32u);
  // Clearing drops those taken out of the ring with those in it.
  count = 2;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, frame.data(), 80, 80, &count), 0u);
  sim::AdvanceNanoseconds(100'000);
  EXPECT_EQ(valid(), 2u);
  EXPECT_EQ(_ZylSorvClearCompletions(adapter_, 16), 0u);
  EXPECT_EQ(valid(), 0u);
  EXPECT_EQ(cq.SendsDone, 0u);
  EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u) << "the sends whose completions went are done";
  EXPECT_EQ(FreeBuffers(), 32u);
}

}  // namespace
