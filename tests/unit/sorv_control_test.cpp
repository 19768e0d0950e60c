// The control path that builds the queues of the queue-pair 10-gigabit
// module, against the model's queue engine.
#include <string.h>

#include "sorv_fixture.h"
#include "testbed_accounting.h"

namespace {

using namespace sorvtest;
using testbed::SameTrace;
using testbed::W;

uint32_t Word0(const uint8_t *ring, uint32_t slot) { return _ZylSorvGet32(ring + slot * 64); }

using SorvControl = Sorv;

TEST_F(SorvControl, StartBuildsTheQueuesInOrder) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  const uint8_t *ring = Private()->ControlRing;
  // Control completion queue (32 entries), event queue, data completion
  // queue (66 entries), data queue pair.
  EXPECT_EQ(Word0(ring, 0), 0x200403u);
  EXPECT_EQ(Word0(ring, 1), 22u | 0x4000u);
  EXPECT_EQ(Word0(ring, 2), 0x420403u);
  EXPECT_EQ(Word0(ring, 3), 0x258000u);
  EXPECT_EQ(Private()->CompletionQueues[0].Size, 32u);
  EXPECT_EQ(Private()->CompletionQueues[1].Size, 66u);
  EXPECT_EQ(State().qps.count(16), 1u);
  EXPECT_EQ(State().cqs.count(0), 1u);
  EXPECT_EQ(State().cqs.count(16), 1u);
  EXPECT_TRUE(State().eqUp);
}

TEST_F(SorvControl, FunctionOneUsesItsOwnIdsAndRegisters) {
  ZYL_ADAPTER *second = nullptr;
  ASSERT_EQ(Open(1, kAllFlags, &second), 0u);
  others_.push_back(second);
  sim::nic::Function &f = Model(1);
  f.StartRecording();
  ASSERT_EQ(ZylStartAdapter(second), 0u);
  auto trace = f.StopRecording();
  EXPECT_EQ(State(1).qps.count(18), 1u) << "data queues start at 18";
  EXPECT_EQ(State(1).cqs.count(1), 1u) << "control completion queue 1";
  auto has = [&trace](sim::nic::Traced t) { return std::find(trace.begin(), trace.end(), t) != trace.end(); };
  EXPECT_TRUE(has(W(0x58, 0xC))) << "high half of the control context address";
  EXPECT_TRUE(has(W(0x58, 0x8))) << "low half";
  EXPECT_TRUE(has(W(0x58, 0x48))) << "status register";
  EXPECT_TRUE(has(W(0x40, 0x1800001))) << "control doorbell";
}

TEST_F(SorvControl, FailuresLeaveTheAdapterStoppedAndFreeWhatTheyMade) {
  struct Case {
    const char *fault;
    ZYL_STATUS status;
  } cases[] = {
      {"not_ready", kTimeout},
      {"no_cq", kTimeout},
      {"bad_opcode", kInitializationFailed},
      {"error", kInitializationFailed},
      {"foreign_event", kInitializationFailed},
      {"lost", kInitializationFailed},
  };
  for (const Case &c : cases) {
    Board(std::string("fault.qp10g.control = ") + c.fault + "\n");
    testbed::NoLeaks guard;
    ASSERT_EQ(Open(), 0u);
    EXPECT_EQ(ZylStartAdapter(adapter_), c.status) << c.fault;
    EXPECT_EQ(adapter_->Started, 0) << c.fault;
    // Whatever the engine made is destroyed before its memory goes.
    EXPECT_TRUE(State().cqs.empty()) << c.fault;
    EXPECT_FALSE(State().eqUp) << c.fault;
    EXPECT_TRUE(State().qps.empty()) << c.fault;
    if (std::string(c.fault) == "foreign_event") {
      // The event that names another queue stays for its owner.
      const uint64_t *events = Private()->EventQueues->Ring;
      EXPECT_NE(events[Private()->EventQueues->Next] & (1ull << 63), 0u);
    }
    EXPECT_EQ(ZylReleaseAdapter(adapter_), 0u);
    adapter_ = nullptr;
  }
}

// When the transmit side cannot be allocated the receive side is still
// tried; the transmit side's failure is the answer.
TEST_F(SorvControl, AFailedTransmitSideStillTriesTheReceiveSide) {
  Board("fault.pcie.dma_fail_after = 1\n");
  testbed::NoLeaks guard;
  ASSERT_EQ(Open(), 0u);
  std::string log = paltest::Logged(
      kSorvDebugStart, [&] { EXPECT_EQ(ZylStartAdapter(adapter_), 0xC86A2013u) << "the transmit side's status"; });
  EXPECT_NE(log.find("failed to allocate TX resources"), std::string::npos) << log;
  EXPECT_NE(log.find("failed to allocate RX resources"), std::string::npos) << log;
  EXPECT_EQ(adapter_->Started, 0);
  // Without a send ring nothing is announced, whatever the count.
  uint32_t count = 0;
  EXPECT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, nullptr, 0, 0, &count), 0u);
  EXPECT_EQ(count, 0u);
  if (Private()->QueuePairs != nullptr) EXPECT_EQ(Private()->QueuePairs[0].InFlight, 0u);
  EXPECT_EQ(ZylReleaseAdapter(adapter_), 0u);
  adapter_ = nullptr;
}

// DMA memory that runs out at each allocation class of a start (the event
// ring and the buffers first, then each queue's blocks one by one): the
// start fails, the queues it had made are destroyed before their memory
// goes, the release frees the rest, and nothing leaks.
TEST_F(SorvControl, AStartOutOfDmaMemoryAnywhereTakesDownWhatItMade) {
  // 1 event ring, 32 transmit and 32 receive buffers, then the control
  // context and ring, the control completion queue's ring and context, the
  // event context, the data completion queue's ring and context, and the
  // queue pair's two rings and context: 75 in all.
  for (uint32_t after : {1u, 33u, 64u, 65u, 66u, 67u, 68u, 69u, 70u, 71u, 72u, 73u, 74u, 75u}) {
    SCOPED_TRACE(testing::Message() << "DMA allocations allowed: " << after);
    Board("fault.pcie.dma_fail_after = " + std::to_string(after) + "\n");
    testbed::NoLeaks guard;
    ASSERT_EQ(Open(), 0u);
    bool started = ZylStartAdapter(adapter_) == 0;
    EXPECT_EQ(started, after == 75);
    EXPECT_EQ(adapter_->Started != 0, started);
    if (!started) {
      EXPECT_TRUE(State().cqs.empty());
      EXPECT_FALSE(State().eqUp);
      EXPECT_TRUE(State().qps.empty());
    }
    EXPECT_EQ(ZylReleaseAdapter(adapter_), 0u);
    adapter_ = nullptr;
  }
}

TEST_F(SorvControl, TheControlRingWrapsAfterThirtyTwoEntries) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  EXPECT_EQ(Private()->ControlIndex, 4u);
  // Destroying and creating the data completion queue posts two entries.
  for (int i = 0; i < 15; ++i) {
    ASSERT_EQ(_ZylSorvDestroyCompletionQueue(adapter_, 16, 0), 0u) << i;
    ASSERT_EQ(_ZylSorvCreateCompletionQueue(adapter_, 16, 0), 0u) << i;
  }
  EXPECT_EQ(Private()->ControlIndex, 2u) << "34 entries: the 33rd went into slot 0";
  EXPECT_EQ(Word0(Private()->ControlRing, 0), 0x200405u);
  EXPECT_EQ(State().controlWqes, 34u);
}

TEST_F(SorvControl, AWrongOpcodeFailsEvenAValidCompletion) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  // The queue pair's destroy completes with opcode 2; asking for 5 fails.
  _ZylSorvDestroyQueuePair(adapter_, 16);
  ZylSorvCompletionQueue &cq = Private()->CompletionQueues[0];
  cq.Next = (cq.Next + 31) % 32;
  Private()->EventQueues->Next = (Private()->EventQueues->Next + 31) % 32;
  uint32_t eventAt = Private()->EventQueues->Next;
  uint64_t *events = Private()->EventQueues->Ring;
  events[eventAt] |= 1ull << 63;
  EXPECT_EQ(_ZylSorvCheckControlCompletion(adapter_, 0, 5, false, nullptr), kInitializationFailed);
  EXPECT_EQ(Private()->EventQueues->Next, (eventAt + 1) % 32) << "the event was taken before the entry failed";
  Private()->EventQueues->Next = eventAt;
  events[eventAt] |= 1ull << 63;
  EXPECT_EQ(_ZylSorvCheckControlCompletion(adapter_, 0, 2, false, nullptr), 0u);
  EXPECT_EQ(_ZylSorvCreateQueuePair(adapter_, 15), kInitializationFailed) << "below the base";
  EXPECT_EQ(_ZylSorvDestroyQueuePair(adapter_, 15), 0u);
}

// A queue-pair create whose completion fails may still have left the queue
// pair with the engine: it is destroyed before its rings and context go,
// whatever the destroy's own completion says.
TEST_F(SorvControl, AFailedQueuePairCreateDestroysItBeforeItsMemoryGoes) {
  for (const char *fault : {"error", "bad_opcode", "foreign_event", "lost"}) {
    SCOPED_TRACE(fault);
    Board();
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
    ASSERT_EQ(_ZylSorvDestroyQueuePair(adapter_, 16), 0u);
    ASSERT_EQ(State().qps.count(16), 0u);
    State().controlFault = fault;
    EXPECT_EQ(_ZylSorvCreateQueuePair(adapter_, 16), kInitializationFailed);
    EXPECT_EQ(State().qps.count(16), 0u) << "destroyed";
    EXPECT_EQ(Private()->QueuePairs[0].Context, nullptr);
    EXPECT_EQ(Private()->QueuePairs[0].SendRing, nullptr);
    EXPECT_EQ(Private()->QueuePairs[0].ReceiveRing, nullptr);
    State().controlFault = "";
    // The event that named another queue stays in the ring; the release
    // takes the rest down.
    EXPECT_EQ(ZylReleaseAdapter(adapter_), 0u);
    adapter_ = nullptr;
  }
}

// The engine takes a queue's memory as it is switched on or handed
// entries: memory the software does not hold (here a plain host buffer) is
// a software fault, and the engine does not use it.
TEST_F(SorvControl, TheEngineNotesMemoryTheSoftwareDoesNotHold) {
  std::vector<uint8_t> plain(4096);
  uint64_t stray = (uint64_t)(uintptr_t)plain.data();
  ASSERT_EQ(Open(), 0u);
  ZylWriteIndirectRegister(adapter_, 4, (uint32_t)(stray >> 32));
  ZylWriteIndirectRegister(adapter_, 0, (uint32_t)stray);
  EXPECT_EQ(sim::ClaimSoftwareFaults("the control queue pair's context is on over memory").size(), 1u);
  EXPECT_EQ(State().indirect[0x40] & 0x100u, 0u) << "not ready";
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  // A send entry and a receive entry that name the stray buffer.
  ZylSorvQueuePair &qp = Private()->QueuePairs[0];
  _ZylSorvPut32(qp.SendRing + 4, 64);
  _ZylSorvPut64(qp.SendRing + 24, stray);
  ASSERT_EQ(ZylWriteMacRegister32(adapter_, 0x40, 16 | 0x800000 | 1u << 24), 0u);
  EXPECT_EQ(sim::ClaimSoftwareFaults("the queue pair 16's send buffer 0 is on over memory").size(), 1u);
  _ZylSorvPut64(qp.ReceiveRing + 30 * 64 + 8, stray);
  ASSERT_EQ(ZylWriteMacRegister32(adapter_, 0x40, 16 | 1u << 24), 0u);
  EXPECT_EQ(sim::ClaimSoftwareFaults("the queue pair 16's receive buffer 30 is on over memory").size(), 1u);
  EXPECT_EQ(State().qps[16].receiveAvailable, 30u);
  sim::AdvanceNanoseconds(100'000);
  EXPECT_TRUE(State().sent.empty());
}

// The engine reads the control ring its context block names at each
// control doorbell, so every path that gives the control queue pair's
// memory back first leaves the context-address registers naming nothing:
// the release and a start that fails at each step, on both functions, and
// a reset, after which they name the new start's block. A control doorbell
// rung afterwards from another handle then reads no memory given back.
TEST_F(SorvControl, TheControlQueuePairsMemoryGoesOnlyOnceTheRegistersNameNothing) {
  struct Case {
    const char *what, *ini;
    bool reset;  // else release
  } cases[] = {
      {"release", "", false},
      {"reset, then release", "", true},
      {"control queue pair never ready", "fault.qp10g.control = not_ready\n", false},
      {"control completion queue never created", "fault.qp10g.control = no_cq\n", false},
      {"completions lost", "fault.qp10g.control = lost\n", false},
  };
  for (const Case &c : cases) {
    for (uint8_t function : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.what << ", function " << (int)function);
      Board(c.ini);
      testbed::NoLeaks guard;
      ZYL_ADAPTER *a = nullptr;
      ASSERT_EQ(Open(function, kAllFlags, &a), 0u);
      bool started = ZylStartAdapter(a) == 0;
      EXPECT_EQ(started, *c.ini == 0);
      auto &s = State(function);
      uint32_t low = function * 8u, high = function * 8u + 4;  // the context-address registers
      if (c.reset) {
        ASSERT_EQ(ZylResetAdapter(a), 0u);
        uint64_t named = (uint64_t)s.indirect[high] << 32 | s.indirect[low];
        EXPECT_EQ(named, _ZylSorvPrivate(a)->ControlContextBus) << "the new start's block";
        EXPECT_EQ(s.controlContext, named);
      }
      EXPECT_EQ(ZylReleaseAdapter(a), 0u);
      EXPECT_EQ(s.indirect[low], 0u);
      EXPECT_EQ(s.indirect[high], 0u);
      EXPECT_EQ(s.controlContext, 0u);
      EXPECT_EQ(s.controlRing, 0u);
      uint32_t wqes = s.controlWqes;
      ASSERT_EQ(Open(function, 0, &a), 0u);
      ASSERT_EQ(ZylWriteMacRegister32(a, 0x40, function | 0x1800000u), 0u);
      EXPECT_EQ(s.controlWqes, wqes) << "no entry taken";
      EXPECT_EQ(ZylReleaseAdapter(a), 0u);
    }
  }
}

}  // namespace
