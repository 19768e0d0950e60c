// The protocol engine's nine-step bring-up and its teardown against the
// model: what the engine is told, what stays allocated, and how a stopped
// bring-up is cleaned up.
#include <vector>

#include "rdma_fixture.h"
#include "testbed_accounting.h"
#include "testbed_trace.h"

namespace {

using rdmatest::Rdma;

constexpr uint16_t kVsi = 3;

TEST_F(Rdma, NineStepsThenTeardownLeaveNothingAllocated) {
  ASSERT_EQ(Open(), 0u);
  testbed::NoLeaks guard;
  std::string log = rdmatest::Logged(0x2000200 | 0x40, [&] {
    EXPECT_EQ(_ZylYolvInitializeProtocolEngine(adapter, kVsi, 1), 0u);
  });
  EXPECT_TRUE(rdmatest::Has(log, "Protocol Engine initialization completed successfully")) << log;
  EXPECT_FALSE(rdmatest::Has(log, "Failed")) << log;
  // What the engine was told, in order: FPM query and commit, then the
  // control completion queue, its event queue and the asynchronous one.
  EXPECT_EQ(Engine().opcodes, (std::vector<uint8_t>{0x20, 0x21, 0x03, 0x16, 0x19}));
  EXPECT_TRUE(Engine().ccqUp);
  EXPECT_EQ(Engine().ceqs.count(0), 1u);
  EXPECT_TRUE(Engine().aeqUp);
  EXPECT_EQ(Fn().Peek(kYolvIwVsiConfig + 4 * kVsi) & 0x2E, 0x2Eu);
  EXPECT_EQ(Fn().Peek(kYolvIwVsiLoopback + 4 * kVsi), 0x100000u);

  yolviw_device *dev = Dev();
  const yolv_hmc_obj *rows = dev->hmc_info->hmc_obj;
  EXPECT_EQ(rows[kIwHmcXf].count, 0xC580u);
  EXPECT_EQ(rows[kIwHmcCq].size, 64u);
  EXPECT_EQ(rows[kIwHmcPble].base, Engine().bases[kIwHmcPble]);
  // The page-list pool: level 1 backed by one direct segment, chunk 0 taken.
  ASSERT_NE(dev->pble_pool, nullptr);
  EXPECT_EQ(dev->pble_pool->level[1].chunk_count, 512u);
  EXPECT_EQ(dev->pble_pool->level[1].last_backed, 511);
  EXPECT_EQ(dev->pble_pool->level[1].chunks[0].allocated, 1);
  uint32_t pble_sd = (uint32_t)(rows[kIwHmcPble].base >> 21);
  EXPECT_TRUE(Model().segments[pble_sd].valid);
  EXPECT_TRUE(Model().segments[pble_sd].direct);
  // The objects' segments are written as paged ones the engine can walk.
  uint64_t physical = 0;
  EXPECT_TRUE(sim::nic::fortygig::ObjectAddress(Fn(), rows[kIwHmcQ1].base, &physical));

  log = rdmatest::Logged(0x2000200 | 0x2000000, [&] { EXPECT_EQ(_ZylYolvDestroyPeControlQueuePair(adapter), 0u); });
  EXPECT_FALSE(rdmatest::Has(log, "error")) << log;
  EXPECT_EQ(dev->cqp, nullptr);
  EXPECT_EQ(dev->hmc_info, nullptr);
  EXPECT_FALSE(Engine().created);
  for (const auto &[index, segment] : Model().segments) EXPECT_FALSE(segment.valid) << "segment " << index;
  // The destroy commands the teardown sent after the bring-up's.
  EXPECT_EQ(std::vector<uint8_t>(Engine().opcodes.begin() + 5, Engine().opcodes.end()),
            (std::vector<uint8_t>{0x1B, 0x18, 0x05}));
}

TEST_F(Rdma, ReleaseTearsARunningEngineDown) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(_ZylYolvInitializeProtocolEngine(adapter, kVsi, 1), 0u);
  // The listener of every test finds anything the release left. The engine
  // goes first, before the stop takes the station filters away.
  std::string log = rdmatest::Logged(0x40 | 0x10000, [&] { EXPECT_EQ(ZylReleaseAdapter(adapter), 0u); });
  adapter = nullptr;
  size_t engine = log.find("Entering _ZylYolvDestroyPeControlQueuePair");
  size_t filters = log.find("AQ CMD: opcode 0x0251");
  ASSERT_NE(engine, std::string::npos) << log;
  ASSERT_NE(filters, std::string::npos) << log;
  EXPECT_LT(engine, filters);
}

// A bring-up over a running engine would replace its buffers and queues:
// it is refused, every step on its own refuses too, and after a teardown
// the engine comes up again.
TEST_F(Rdma, ASecondBringUpIsRefusedUntilTheFirstIsTornDown) {
  ASSERT_EQ(Open(), 0u);
  testbed::NoLeaks guard;
  ASSERT_EQ(_ZylYolvInitializeProtocolEngine(adapter, kVsi, 1), 0u);
  yolviw_device *dev = Dev();
  const yolviw_device first = *dev;
  size_t commands = Engine().opcodes.size();
  std::string log = rdmatest::Logged(0x2000200, [&] {
    EXPECT_EQ(_ZylYolvInitializeProtocolEngine(adapter, kVsi, 1), fortytest::Status(0x8001));
  });
  EXPECT_TRUE(rdmatest::Has(log, "Failed to initialize PE: Protocol Engine is already initialized")) << log;
  EXPECT_EQ(_ZylYolvInitializeProtocolEngineSharedCodeDevice(adapter, 1), fortytest::Status(0x8001));
  EXPECT_EQ(_ZylYolvInitializePeControlQueuePair(adapter), fortytest::Status(0x8001));
  EXPECT_EQ(_ZylYolvInitializePeControlCompletionQueue(adapter), fortytest::Status(0x8001));
  EXPECT_EQ(_ZylYolvInitializePeControlCompletionEventQueue(adapter, 1), fortytest::Status(0x8001));
  EXPECT_EQ(_ZylYolvInitializePeAsynchronousEventQueue(adapter, 1), fortytest::Status(0x8001));
  EXPECT_EQ(Engine().opcodes.size(), commands) << "the engine was told nothing";
  EXPECT_EQ(dev->fpm_commit_buf, first.fpm_commit_buf);
  EXPECT_EQ(dev->fpm_query_buf, first.fpm_query_buf);
  EXPECT_EQ(dev->cqp, first.cqp);
  EXPECT_EQ(dev->ccq, first.ccq);
  EXPECT_EQ(dev->ceq[0], first.ceq[0]);
  EXPECT_EQ(dev->aeq, first.aeq);
  ASSERT_EQ(_ZylYolvDestroyPeControlQueuePair(adapter), 0u);
  EXPECT_EQ(_ZylYolvInitializeProtocolEngine(adapter, kVsi, 1), 0u);
  EXPECT_EQ(_ZylYolvDestroyPeControlQueuePair(adapter), 0u);
}

TEST_F(Rdma, ArgumentsRefusedBeforeAnyAccess) {
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(_ZylYolvInitializeProtocolEngine(nullptr, 0, 1), fortytest::Status(0x2001));
  Fn().StartRecording();
  EXPECT_EQ(_ZylYolvInitializeProtocolEngine(adapter, 384, 1), 1u);
  EXPECT_EQ(_ZylYolvEnableProtocolEngineForVsi(adapter, 384, 1, 1), 1u);
  EXPECT_EQ(_ZylYolvEnableVsiLoopback(adapter, 384, 1, 1), 1u);
  // A virtual function's engine is never enabled, and the fuse is not read.
  EXPECT_EQ(_ZylYolvIsProtocolEngineEnabled(adapter, 0), 0);
  EXPECT_TRUE(Fn().StopRecording().empty());
  EXPECT_EQ(_ZylYolvEnableProtocolEngineForVsi(adapter, 383, 1, 0), 0u);
  EXPECT_EQ(Fn().Peek(kYolvIwVsiConfig + 4 * 383), 0x2u);
  for (uint32_t count : {0u, 0x20000u}) EXPECT_EQ(_ZylYolvInitializePeControlCompletionEventQueue(adapter, count), 1u);
  for (uint32_t count : {0u, 0x80000u}) EXPECT_EQ(_ZylYolvInitializePeAsynchronousEventQueue(adapter, count), 1u);
}

TEST_F(Rdma, ADisabledEngineIsReportedAndBroughtUpAllTheSame) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.pe_enabled = 0\n"), 0u);
  testbed::NoLeaks guard;
  std::string log = rdmatest::Logged(0x2000200, [&] { EXPECT_EQ(_ZylYolvInitializeProtocolEngine(adapter, 0, 1), 0u); });
  EXPECT_TRUE(rdmatest::Has(log, "Failed to initialize PE: Protocol Engine is disabled")) << log;
  EXPECT_TRUE(rdmatest::Has(log, "completed successfully")) << log;
  EXPECT_EQ(_ZylYolvDestroyPeControlQueuePair(adapter), 0u);
}

TEST_F(Rdma, StoppedBringUpsAreCleanedUp) {
  struct Case {
    const char *keys;
    ZYL_STATUS status;
    const char *message;
    bool cqp;  // the control queue pair remains for the teardown
  } cases[] = {
      {"fortygig.pe_doorbell_mode = 0\n", fortytest::Status(0x8001), "Failed to initialize PE: Protocol Engine is disabled",
       false},
      {"fault.fortygig.pe_stall = 1\n", fortytest::Status(0x8001), "Failed to initialize CQP", false},
      // The transfer row runs past the segment table even at half its count's
      // neighbours: the step's own clean-up deletes what it made.
      {"fortygig.pe_xf_size_log2 = 9\n", fortytest::Status(0x8001), "Failed to setup HMC", true},
      {"fault.fortygig.pe_error_opcode = 0x03\n", fortytest::Status(0x8001), "Failed to initialize CCQ/CQ0", true},
      {"fault.fortygig.pe_error_opcode = 0x16\n", fortytest::Status(0x8001), "Failed to initialize CCEQ/CEQ0", true},
      {"fault.fortygig.pe_error_opcode = 0x19\n", fortytest::Status(0x8001), "Failed to initialize AEQ", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kToolsFlags, c.keys), 0u);
    yolviw_device *dev = &rig.Ai().rdma;
    std::string log = rdmatest::Logged(0x2000200 | 0x2000000, [&] {
      EXPECT_EQ(_ZylYolvInitializeProtocolEngine(rig.adapter, 0, 1), c.status);
    });
    EXPECT_TRUE(rdmatest::Has(log, c.message)) << log;
    EXPECT_EQ(dev->cqp != nullptr, c.cqp);
    // The release removes whatever the bring-up left.
    EXPECT_EQ(ZylReleaseAdapter(rig.adapter), 0u);
    rig.adapter = nullptr;
  }
}

TEST_F(Rdma, TransferRowRetriedWithHalfItsCount) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.pe_xf_size_log2 = 9\n"), 0u);
  testbed::NoLeaks guard;
  std::string log = rdmatest::Logged(0x2000000, [&] {
    EXPECT_EQ(_ZylYolvInitializeProtocolEngine(adapter, 0, 1), fortytest::Status(0x8001));
  });
  // The first creation fails, the half-count retry succeeds, and the
  // bring-up goes on to the next row (which then lies past the table).
  // The messages end without a line end: an XF failure is one not
  // followed by the rest of XFFL's name.
  const std::string failed = "Create_hmc_object returned error 0xffffffd3 for XF";
  int xf = 0, xffl = 0;
  for (size_t at = log.find(failed); at != std::string::npos; at = log.find(failed, at + 1))
    ++(log.compare(at + failed.size(), 2, "FL") == 0 ? xffl : xf);
  EXPECT_EQ(xf, 1) << log;
  EXPECT_EQ(xffl, 1) << log;
  EXPECT_EQ(Dev()->pble_pool, nullptr) << "the step's clean-up ran";
  // A teardown after it removes the control queue pair and runs the
  // deletions once more, skipping the queues that were never made.
  log = rdmatest::Logged(0x2000200, [&] { EXPECT_EQ(_ZylYolvDestroyPeControlQueuePair(adapter), 0u); });
  EXPECT_EQ(Engine().opcodes.back(), 0x21) << "no destroy command went out";
  EXPECT_EQ(Dev()->cqp, nullptr);
  EXPECT_EQ(Dev()->hmc_info, nullptr);
}

}  // namespace
