// Memory the controller may still use is not given back. The model names
// what a started function points at (rings, head write-back word, held
// receive buffers, contexts, admin rings and the buffers the firmware
// holds, the host memory cache), and every free of the family keeps the
// memory of a queue that will not go down. The whole life cycle on every
// device runs under the board's check.
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "adapters/fortygig/shared/yolv_hmc.h"
#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/yolv_ops.h"
#include "adapters/fortygig/yolv_osdep.h"
#include "adapters/fortygig/yolv_queue.h"
#include "adapters/fortygig/yolv_iwarp.h"
#include "adapters/fortygig/yolv_vf.h"
#include "forty_fixture.h"
#include "platform/runtime/runtime.h"
#include "src/efi/zylos.h"

namespace {

using fortytest::Forty;
using fortytest::Status;

const char kStuck[] = "fault.fortygig.queue_disable_stuck = 1\n";

// Every fault noted since the last call, as one text: a test that expects
// none compares it with the empty text, so that any fault fails it.
std::string Faults() {
  std::string all;
  for (const std::string &f : sim::TakeSoftwareFaults()) all += f + "\n";
  return all;
}

TEST_F(Forty, ModelNamesWhatAStartedFunctionPointsAt) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, 4, 1), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ZylYolvQueue &tx = Ai().tx_queues[0];
  ZylYolvQueue &rx = Ai().rx_queues[0];
  yolv_hw *hw = Hw();
  const uint64_t *rxBuffers = (const uint64_t *)rx.buffer_physical;
  uint32_t aqHead = yolv_rd32(hw, hw->receive_ring.head_register);
  const yolv_hmc_sd_entry &sd = hw->hmc.sd_table.sd_entry[0];
  ASSERT_EQ(sd.type, kYolvSdDirect);
  struct Case {
    uint64_t base, length;
    std::vector<std::string> named;  // empty: nothing points there
    bool admin;                      // the admin queue's: named after the stop too
  } cases[] = {
      {tx.ring_physical + 16, 16, {"ring of transmit queue 0"}, false},
      {tx.head_writeback_physical, 4, {"head write-back word of transmit queue 0"}, false},
      {rx.ring_physical, 4096, {"ring of receive queue 0"}, false},
      {rxBuffers[5] + 100, 1, {"buffer of descriptor 5 of receive queue 0"}, false},
      {hw->send_ring.desc_physical, 32, {"admin send ring"}, true},
      {hw->receive_ring.desc_physical, 32, {"admin receive ring"}, true},
      {hw->receive_ring.buffers[aqHead].pa, 1, {"buffer of slot " + std::to_string(aqHead) + " of the admin receive ring"}, true},
      {sd.u.bp.page.pa, sd.u.bp.page.size,
       {"direct backing block of segment 0", "context of transmit queue 0", "context of receive queue 0"}, false},
      {adapter->TransmitBufferPool.Entries[0].Physical, 64, {}, false},
  };
  // Each use is named once; any other line fails the test.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.named.empty() ? "a shared transmit buffer" : c.named[0]);
    sim::nic::ReleasedDma(c.base, c.length);
    for (const std::string &what : c.named)
      EXPECT_EQ(sim::ClaimSoftwareFaults("while the " + what + " (").size(), 1u) << what;
  }
  // Stopped, the queues and the cache point nowhere; the admin queue still runs.
  ASSERT_EQ(ZylStopAdapter(adapter), 0u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.named.empty() ? "a shared transmit buffer" : c.named[0]);
    sim::nic::ReleasedDma(c.base, c.length);
    if (c.admin) EXPECT_EQ(sim::ClaimSoftwareFaults("while the " + c.named[0] + " (").size(), 1u);
  }
}

// A queue that will not go down keeps its memory, whichever entry frees it;
// once it goes down the same entry frees it all.
TEST(FortyStuckQueue, FreesKeepTheMemoryOfAQueueThatStaysUp) {
  struct Case {
    const char *name;
    ZYL_STATUS (*free)(ZYL_ADAPTER *);
    int disables;  // the queue the entry does not disable itself: 1 transmit, 0 receive, -1 none
  } cases[] = {
      {"transmit queue", [](ZYL_ADAPTER *a) { return _ZylYolvFreeTransmitResourcesPerQueue(a, 0); }, 1},
      {"transmit", ZylFreeTransmitResources, -1},
      {"receive queue", [](ZYL_ADAPTER *a) { return ZylFreeReceiveResourcesPerQueue(a, 0); }, 0},
      {"receive", ZylFreeReceiveResources, -1},
      {"stop", ZylStopAdapter, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kAllFlags, kStuck), 0u);
    ASSERT_EQ(ZylStartAdapter(rig.adapter), 0u);
    ZylYolvQueue tx = rig.Ai().tx_queues[0], rx = rig.Ai().rx_queues[0];
    EXPECT_EQ(c.free(rig.adapter), Status(0x1004));
    EXPECT_EQ(Faults(), "");
    EXPECT_EQ(rig.Ai().tx_queues[0].ring, tx.ring);
    EXPECT_EQ(rig.Ai().tx_queues[0].head_writeback, tx.head_writeback);
    EXPECT_EQ(rig.Ai().rx_queues[0].ring, rx.ring);
    EXPECT_EQ(rig.Ai().rx_queues[0].buffers, rx.buffers);
    EXPECT_NE(rig.adapter->TransmitBufferPool.Entries, nullptr) << "the ring's descriptors name them";
    EXPECT_NE(rig.Hw()->hmc.hmc_obj, nullptr) << "the contexts stay";
    // Traffic still flows on the queues the hardware kept.
    uint8_t frame[60] = {1, 2, 3};
    EXPECT_EQ(ZylTransmitData(rig.adapter, frame, sizeof frame, nullptr), 0u);
    // Once the queue can go down, the same entry gives it all back.
    rig.Model().disableStuck = false;
    if (c.disables >= 0) ASSERT_EQ(_ZylYolvDisableQueue(rig.adapter, 0, (uint8_t)c.disables), 0u);
    EXPECT_EQ(c.free(rig.adapter), 0u);
    EXPECT_EQ(Faults(), "");
  }
}

// A release whose stop leaves a queue up keeps what the device may still
// reach (the rings, the head write-back word, the receive buffers, the
// contexts) and answers the queue that stayed on. The memory stays with the
// device, outside every count a test ends with: the release runs in a child.
int ReleaseWithAQueueUp() {
  fortytest::Rig rig;
  if (rig.Open(fortytest::kAllFlags, kStuck) != 0 || ZylStartAdapter(rig.adapter) != 0) return 9;
  ZylYolvQueue tx = rig.Ai().tx_queues[0], rx = rig.Ai().rx_queues[0];
  ZYL_STATUS status = _ZylYolvReleaseAdapter(rig.adapter);
  std::string faults = Faults();
  bool kept = sim::HostMemoryReachable(tx.ring_physical, 16 * tx.descriptor_count) &&
              sim::HostMemoryReachable(tx.head_writeback_physical, 4) &&
              sim::HostMemoryReachable(rx.ring_physical, 16 * rx.descriptor_count);
  fprintf(stderr, "release 0x%08X; kept %d; faults: %s\n", status, kept, faults.c_str());
  return status == Status(0x1004) && kept && faults.empty() ? 0 : 1;
}

TEST(FortyStuckQueue, AReleaseAnswersAQueueThatStaysUpAndKeepsItsMemory) {
  EXPECT_EXIT(
      {
        int result = ReleaseWithAQueueUp();
        fflush(stderr);
        _exit(result);
      },
      testing::ExitedWithCode(0), "release 0xC86A1004; kept 1; faults: \n");
}

TEST(FortyStuckQueue, AReceiveMoveKeepsASourceThatStaysUp) {
  fortytest::Rig rig;
  ASSERT_EQ(rig.Open(fortytest::kAllFlags, kStuck), 0u);
  ASSERT_EQ(ZylStartAdapter(rig.adapter), 0u);
  ZylYolvQueue source = rig.Ai().rx_queues[0];
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(rig.adapter, 3, 0), Status(0x1004));
  EXPECT_EQ(rig.Ai().rx_queues[0].ring, source.ring);
  EXPECT_EQ(rig.Ai().rx_queues[0].buffers, source.buffers);
  EXPECT_EQ(rig.Ai().rx_queues[3].ring, nullptr) << "two queues on one ring";
  EXPECT_EQ(rig.Fn().Peek(kYolvRxEnable + 12) & kYolvQueueStatus, 0u);
  EXPECT_EQ(rig.Ai().current_rx_queue, 0u);
  rig.Model().disableStuck = false;
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(rig.adapter, 3, 0), 0u);
  EXPECT_EQ(rig.Ai().rx_queues[3].ring, source.ring);
  EXPECT_EQ(Faults(), "");
}

// The firmware may report different queue counts each way: stop disables
// every queue of each direction up to its own count, so the host memory
// cache never goes from under a queue selected past the other direction's
// count. The last queue of the larger side, on both sides.
TEST(FortyQueueCounts, StopDisablesEachDirectionToItsOwnCount) {
  struct Case {
    uint32_t rx, tx;
    bool transmit;  // which side the queue past the other side's count is on
  } cases[] = {{8, 4, false}, {64, 1, false}, {4, 8, true}, {1, 64, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.rx) + " receive, " + std::to_string(c.tx) + " transmit");
    fortytest::Rig rig;
    std::string keys = "fortygig.rx_queues = " + std::to_string(c.rx) + "\nfortygig.tx_queues = " +
                       std::to_string(c.tx) + "\n";
    ASSERT_EQ(rig.Open(fortytest::kAllFlags, keys), 0u);
    ASSERT_EQ(rig.Ai().rx_queue_count, c.rx);
    ASSERT_EQ(rig.Ai().tx_queue_count, c.tx);
    ASSERT_EQ(ZylStartAdapter(rig.adapter), 0u);
    const uint32_t last = (c.transmit ? c.tx : c.rx) - 1;
    const uint32_t enable = (c.transmit ? kYolvTxEnable : kYolvRxEnable) + 4 * last;
    ASSERT_EQ(c.transmit ? ZylSetCurrentTransmitQueue(rig.adapter, last) : ZylSetCurrentReceiveQueue(rig.adapter, last),
              0u);
    ASSERT_NE(rig.Fn().Peek(enable) & kYolvQueueStatus, 0u);
    EXPECT_EQ(ZylStopAdapter(rig.adapter), 0u);
    EXPECT_EQ(Faults(), "");
    EXPECT_EQ(rig.Fn().Peek(enable) & kYolvQueueStatus, 0u) << "the queue is down before its context goes";
    EXPECT_EQ(ZylFreeTransmitResources(rig.adapter), 0u);
    EXPECT_EQ(ZylFreeReceiveResources(rig.adapter), 0u);
    EXPECT_EQ(Faults(), "");
  }
}

// A reset whose stop leaves the adapter started (a queue stays up) answers
// the stop's failure and resets nothing: the start after it would find the
// adapter started and report success without programming anything. Every
// kind; once the queue can go down the reset runs.
TEST(FortyStuckQueue, AResetAnswersAStopThatLeftTheAdapterStarted) {
  for (uint32_t kind : {(uint32_t)kZylYolvResetGlobal, (uint32_t)kZylYolvResetCore, (uint32_t)kZylYolvResetPf,
                        (uint32_t)kZylYolvResetVf}) {
    SCOPED_TRACE(kind);
    fortytest::Rig rig;
    ASSERT_EQ(rig.Open(fortytest::kAllFlags, kStuck), 0u);
    ASSERT_EQ(ZylStartAdapter(rig.adapter), 0u);
    EXPECT_EQ(_ZylYolvResetAdapterByType(rig.adapter, kind), Status(0x1004));
    EXPECT_EQ(rig.Model().resets, std::vector<uint32_t>{}) << "nothing was reset";
    EXPECT_EQ(rig.Ai().aq_ready, 1) << "the admin queue stays up";
    EXPECT_EQ(rig.Hw()->stopped, 0);
    EXPECT_NE(rig.Hw()->hmc.hmc_obj, nullptr) << "the contexts stay";
    EXPECT_EQ(Faults(), "");
    rig.Model().disableStuck = false;  // so the release gives it all back
  }
  fortytest::Rig rig;
  ASSERT_EQ(rig.Open(fortytest::kAllFlags, kStuck), 0u);
  ASSERT_EQ(ZylStartAdapter(rig.adapter), 0u);
  EXPECT_EQ(ZylResetAdapter(rig.adapter), Status(0x1004));
  rig.Model().disableStuck = false;
  EXPECT_EQ(ZylResetAdapter(rig.adapter), 0u);
  EXPECT_EQ(rig.Model().resets, std::vector<uint32_t>{sim::nic::fortygig::kPfReset});
  EXPECT_EQ(rig.Hw()->stopped, 0);
  EXPECT_EQ(Faults(), "");
}

// A context rewritten under an enabled queue does not hide the ring the
// queue took when it came up: the hardware still works from it.
TEST_F(Forty, ModelNamesTheRingAQueueTookBeforeItsContextWasRewritten) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ZylYolvQueue &tx = Ai().tx_queues[0];
  void *taken = tx.ring;
  uint64_t takenPhysical = tx.ring_physical;
  uint32_t bytes = tx.descriptor_count * 16;
  uint64_t physical = 0;
  void *other = ZylAllocateDeviceDmaMemory(adapter, bytes, 4096, &physical, __FILE__, __LINE__);
  ASSERT_NE(other, nullptr);
  tx.ring = other;
  tx.ring_physical = physical;
  // Programmed again while it stays enabled: the context names the new ring.
  ASSERT_EQ(_ZylYolvSetupTransmitQueue(adapter, &tx, 0), 0u);
  ASSERT_NE(Fn().Peek(kYolvTxEnable) & kYolvQueueStatus, 0u);
  // Each is named once, as the ring it is; any other line fails the test.
  for (uint64_t ring : {takenPhysical, physical}) {
    sim::nic::ReleasedDma(ring, bytes);
    char named[96];
    snprintf(named, sizeof(named), "given back while the ring of transmit queue 0 (0x%llx, 0x%x bytes)",
             (unsigned long long)ring, bytes);
    EXPECT_EQ(sim::ClaimSoftwareFaults(named).size(), 1u) << named;
  }
  // Down, it names neither.
  ASSERT_EQ(_ZylYolvDisableQueue(adapter, 0, 1), 0u);
  ZylFreeDeviceDmaMemory(adapter, taken, __FILE__, __LINE__);
  EXPECT_EQ(Faults(), "");
}

// Open, start, traffic, stop, free, allocate again, start again, release,
// and a start that fails part-way, on every device the family runs.
TEST(FortyLifeCycle, EveryDeviceGivesNothingBackUnderTheController) {
  for (const char *device : {"154B", "1572", "1573", "1574", "157F", "1580", "1581", "1582", "1583", "1584", "1585",
                             "FAFA"}) {
    SCOPED_TRACE(device);
    {
      fortytest::Rig rig;
      ASSERT_EQ(rig.Open(fortytest::kAllFlags, "", device), 0u);
      ZYL_ADAPTER *a = rig.adapter;
      for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ZylStartAdapter(a), 0u);
        ASSERT_EQ(rig.MacLoopback(), 0u);
        uint8_t frame[64] = {0xAA, (uint8_t)round};
        ASSERT_EQ(ZylTransmitData(a, frame, sizeof frame, nullptr), 0u);
        uint8_t back[128];
        uint32_t length = sizeof back;
        EXPECT_EQ(ZylReceiveData(a, back, &length, nullptr), 0u);
        ASSERT_EQ(ZylStopAdapter(a), 0u);
        EXPECT_EQ(ZylFreeTransmitResources(a), 0u);
        EXPECT_EQ(ZylFreeReceiveResources(a), 0u);
        ASSERT_EQ(ZylAllocateTransmitResources(a, 0, nullptr), 0u);
        ASSERT_EQ(ZylAllocateReceiveResources(a, 0, nullptr), 0u);
      }
      ASSERT_EQ(ZylStartAdapter(a), 0u);
      EXPECT_EQ(Faults(), "");
    }  // released started
    EXPECT_EQ(Faults(), "");
    fortytest::Rig failed;
    ASSERT_EQ(failed.Open(fortytest::kAllFlags, "", device), 0u);
    failed.FailDma(40);  // a receive buffer of queue 0
    EXPECT_NE(ZylStartAdapter(failed.adapter), 0u);
    EXPECT_EQ(Faults(), "");
  }
}

// The engine's teardown posts the control completion queue's destruction,
// which the engine does not answer: the queue's ring and shadow area are
// given back only once the control pair's destruction has taken the engine
// down, never while the engine may still write a completion into them.
TEST(FortyEngineTeardown, TheControlCompletionQueueGoesOnlyOnceTheEngineIsDown) {
  fortytest::Rig rig;
  ASSERT_EQ(rig.Open(fortytest::kToolsFlags), 0u);
  ASSERT_EQ(_ZylYolvInitializeProtocolEngineSharedCodeDevice(rig.adapter, 1), 0u);
  ASSERT_EQ(_ZylYolvInitializePeControlQueuePair(rig.adapter), 0u);
  ASSERT_EQ(_ZylYolvInitializePeControlCompletionQueue(rig.adapter), 0u);
  ASSERT_EQ(_ZylYolvDestroyPeControlQueuePair(rig.adapter), 0u);
  EXPECT_EQ(sim::ClaimSoftwareFaults("given back while").size(), 0u);
  EXPECT_EQ(rig.Ai().rdma.ccq, nullptr);
  EXPECT_EQ(rig.Ai().rdma.cqp, nullptr);
  EXPECT_FALSE(rig.Model().rdma.created);
}

// Queue numbers the caller gives: below the count, at it, in another
// register block, and where four times the number wraps.
TEST_F(Forty, QueueEntriesStayInsideTheQueueBlock) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  const uint32_t count = Ai().rx_queue_count;
  uint32_t tail = Fn().Peek(kYolvRxTail);
  for (uint32_t queue : {count, count + 1, 0x2000u, 0x8000u, 0x40000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(queue);
    EXPECT_FALSE(ZylIsQueueEnabled(adapter, queue, 1));
    EXPECT_FALSE(ZylIsQueueEnabled(adapter, queue, 0));
    EXPECT_EQ(ZylDisableQueue(adapter, queue), 1u);
    EXPECT_EQ(ZylFreeReceiveResourcesPerQueue(adapter, queue), 1u);
  }
  EXPECT_EQ(Fn().Peek(kYolvRxTail), tail) << "the receive tail of queue 0 is another block's register";
  EXPECT_TRUE(ZylIsQueueEnabled(adapter, 0, 1));
  EXPECT_TRUE(ZylIsQueueEnabled(adapter, 0, 0));
  EXPECT_FALSE(ZylIsQueueEnabled(adapter, count - 1, 0));
  EXPECT_EQ(ZylDisableQueue(adapter, count - 1), 0u);
  EXPECT_EQ(ZylFreeReceiveResourcesPerQueue(adapter, count - 1), 0u);
}

// Every VF number: the last the register arrays hold, and the first past
// them, which would land on VF 0's receive ring registers.
TEST_F(Forty, VfNumbersStayInsideTheirRegisterArrays) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // Those past the arrays first, while every VF register still reads 0.
  for (uint32_t v : {256u, 511u, 0x40000000u, 0u, 127u, 255u}) {
    SCOPED_TRACE(v);
    ZylYolvVfAdapter *vf = nullptr;
    ZYL_STATUS status = _ZylYolv_VfInitializeAdapter(adapter, v, &vf, 1);
    if (v < 256) {
      ASSERT_EQ(status, 0u);
      EXPECT_EQ(Fn().Peek(kYolvVfSendLen + 4 * v) & kYolvAdminLenEnable, kYolvAdminLenEnable);
      EXPECT_EQ(_ZylYolvVfReleaseAdapter(vf), 0u);
    } else {
      EXPECT_EQ(status, 1u);
      EXPECT_EQ(vf, nullptr);
      for (uint32_t reg : {kYolvVfReceiveBal, kYolvVfSendBah, kYolvVfReceiveBah, kYolvVfSendLen, kYolvVfReceiveLen})
        EXPECT_EQ(Fn().Peek(reg), 0u) << std::hex << reg;
    }
  }
}

// A Shadow RAM of size code 7 holds more words than the register's 15-bit
// address field reaches: the words past it are refused, not folded onto
// the low ones or turned into a write.
TEST(FortyShadowRam, WordsPastTheAddressFieldAreRefused) {
  fortytest::Rig rig;
  ASSERT_EQ(rig.Open(fortytest::kToolsFlags, "fortygig.blank = 1\nfortygig.sr_size_code = 7\n"), 0u);
  ASSERT_EQ(rig.Hw()->nvm.sr_size, 65536u);
  const uint32_t low[] = {0, 1, 0x7FFF};  // where the words past the field would fold
  uint16_t kept[3];
  for (int i = 0; i < 3; ++i) kept[i] = rig.Model().SrWord(low[i]);
  for (uint32_t word : {0x8000u, 0x8001u, 0xFFFFu}) {
    SCOPED_TRACE(word);
    uint16_t value = 0x1234;
    rig.Fn().Poke(kYolvGlnvmSrdata, 0x5A5A);
    EXPECT_EQ(yolv_read_nvm_srctl(rig.Hw(), (uint16_t)word, &value), -37);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(ZylWriteEeprom16(rig.adapter, word, 0xBEEF), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.Model().SrWord(low[i]), kept[i]) << low[i];
  }
  // The last word the field reaches still moves.
  EXPECT_EQ(ZylWriteEeprom16(rig.adapter, 0x7FFF, 0x0BAD), 0u);
  uint16_t value = 0;
  EXPECT_EQ(yolv_read_nvm_srctl(rig.Hw(), 0x7FFF, &value), 0);
  EXPECT_EQ(value, 0x0BAD);
}

}  // namespace

namespace {

using fortytest::Forty;

// A page the software held and gave back.
uint64_t PageGivenBack() {
  EFI_PHYSICAL_ADDRESS at = 0;
  EXPECT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &at), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePages(at, 1), EFI_SUCCESS);
  return at;
}

// An admin ring or a segment turned on where the registers name memory the
// software does not hold: noted once, by what it is; turned off again, it
// is not named.
TEST_F(Forty, ModelNotesAnAdminRingOrSegmentOnOverMemoryNotHeld) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  const uint32_t gone = (uint32_t)PageGivenBack();
  const yolv_admin_register_set &tools = kYolvAdminToolsRegisters;
  const uint32_t direct = kYolvSdDataBpCount | kYolvSdDataValid | kYolvSdDataDirect;
  struct Write {
    uint32_t offset, value;
  };
  struct Case {
    std::string what;
    std::vector<Write> on, off;
  } cases[] = {
      {"tools admin send ring",
       {{tools.send_bah, 0}, {tools.send_bal, gone}, {tools.send_len, 8 | kYolvAdminLenEnable}},
       {{tools.send_len, 0}}},
      {"tools admin receive ring",
       {{tools.receive_bah, 0}, {tools.receive_bal, gone}, {tools.receive_len, 8 | kYolvAdminLenEnable}},
       {{tools.receive_len, 0}}},
      {"admin receive ring of VF 3",
       {{kYolvVfReceiveBah + 12, 0}, {kYolvVfReceiveBal + 12, gone}, {kYolvVfReceiveLen + 12, 8 | kYolvAdminLenEnable}},
       {{kYolvVfReceiveLen + 12, 0}}},
      {"direct backing block of segment 5",
       {{kYolvPfSdDataHigh, 0}, {kYolvPfSdDataLow, gone | direct}, {kYolvPfSdCmd, 5 | kYolvSdCmdWrite}},
       {{kYolvPfSdDataLow, kYolvSdDataBpCount | kYolvSdDataDirect}, {kYolvPfSdCmd, 5 | kYolvSdCmdWrite}}},
      {"page descriptor table of segment 6",
       {{kYolvPfSdDataHigh, 0}, {kYolvPfSdDataLow, gone | kYolvSdDataBpCount | kYolvSdDataValid},
        {kYolvPfSdCmd, 6 | kYolvSdCmdWrite}},
       {{kYolvPfSdDataLow, kYolvSdDataBpCount}, {kYolvPfSdCmd, 6 | kYolvSdCmdWrite}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const Write &w : c.on) ASSERT_EQ(ZylWriteMacRegister32(adapter, w.offset, w.value), 0u);
    EXPECT_EQ(sim::ClaimSoftwareFaults("the " + c.what + " is on over memory").size(), 1u);
    for (const Write &w : c.off) ASSERT_EQ(ZylWriteMacRegister32(adapter, w.offset, w.value), 0u);
    sim::nic::ReleasedDma(gone, 4096);
  }
}

// A VF's admin rings, as the PF programs them, are named while they are on.
TEST_F(Forty, ModelNamesAVfsAdminRingsWhileTheyAreOn) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ZylYolvVfAdapter *vf = nullptr;
  ASSERT_EQ(_ZylYolv_VfInitializeAdapter(adapter, 3, &vf, 1), 0u);
  const uint64_t send = Fn().Peek(kYolvVfSendBal + 12) | (uint64_t)Fn().Peek(kYolvVfSendBah + 12) << 32;
  const uint64_t receive = Fn().Peek(kYolvVfReceiveBal + 12) | (uint64_t)Fn().Peek(kYolvVfReceiveBah + 12) << 32;
  sim::nic::ReleasedDma(send, 1);
  EXPECT_EQ(sim::ClaimSoftwareFaults("while the admin send ring of VF 3 (").size(), 1u);
  sim::nic::ReleasedDma(receive + 31, 1);
  EXPECT_EQ(sim::ClaimSoftwareFaults("while the admin receive ring of VF 3 (").size(), 1u);
  EXPECT_EQ(_ZylYolvVfReleaseAdapter(vf), 0u);
  sim::nic::ReleasedDma(send, 32);
}

// A VF's admin ring is the one taken when its length was written, as the
// PF's are: base registers made to name nothing while it is on still leave
// it named, a tail checks what they name now, and a ring taken at a length
// write and moved away from since is named and checked at the tail too.
TEST_F(Forty, AVfsAdminRingIsTheOneTakenAtItsLength) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ZylYolvVfAdapter *vf = nullptr;
  ASSERT_EQ(_ZylYolv_VfInitializeAdapter(adapter, 3, &vf, 1), 0u);
  struct Side {
    const char *name;
    uint32_t bal, bah, len, tail;
  } sides[] = {{"send", kYolvVfSendBal + 12, kYolvVfSendBah + 12, kYolvVfSendLen + 12, kYolvVfSendTail + 12},
               {"receive", kYolvVfReceiveBal + 12, kYolvVfReceiveBah + 12, kYolvVfReceiveLen + 12,
                kYolvVfReceiveTail + 12}};
  for (const Side &side : sides) {
    SCOPED_TRACE(side.name);
    const std::string ring = std::string("admin ") + side.name + " ring of VF 3";
    const uint64_t own = Fn().Peek(side.bal) | (uint64_t)Fn().Peek(side.bah) << 32;
    const uint32_t len = Fn().Peek(side.len);
    auto program = [&](uint64_t base) {
      ASSERT_EQ(ZylWriteMacRegister32(adapter, side.bah, (uint32_t)(base >> 32)), 0u);
      ASSERT_EQ(ZylWriteMacRegister32(adapter, side.bal, (uint32_t)base), 0u);
    };
    // The registers name nothing now; the ring taken is still the VF's.
    program(0);
    sim::nic::ReleasedDma(own, 32);
    EXPECT_EQ(sim::ClaimSoftwareFaults("while the " + ring + " (").size(), 1u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter, side.tail, 1), 0u);
    EXPECT_EQ(sim::ClaimSoftwareFaults("the " + ring + " is on over memory 0x0-").size(), 1u)
        << "the tail reaches what the registers name now";
    // Another ring taken with the length, the base moved back, that ring
    // given back: named as it goes, and checked at the next tail.
    uint64_t other = 0;
    void *block = ZylAllocateDeviceDmaMemory(adapter, 32 * (len & 0x3FF), 4096, &other, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    program(other);
    ASSERT_EQ(ZylWriteMacRegister32(adapter, side.len, len), 0u);
    program(own);
    ZylFreeDeviceDmaMemory(adapter, block, __FILE__, __LINE__);
    EXPECT_EQ(sim::ClaimSoftwareFaults("given back while the " + ring + " (").size(), 1u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter, side.tail, 1), 0u);
    char line[96];
    snprintf(line, sizeof(line), "the %s is on over memory 0x%llx-", ring.c_str(), (unsigned long long)other);
    EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), 1u) << line;
    // Taken again where the VF's ring lies: nothing more is noted.
    ASSERT_EQ(ZylWriteMacRegister32(adapter, side.len, len), 0u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter, side.tail, 1), 0u);
  }
  EXPECT_EQ(_ZylYolvVfReleaseAdapter(vf), 0u);
}

// A queue works from the ring it took when it came up: turned on again over
// a ring given back, or handed receive descriptors of one, it is noted once
// each time, by its name.
TEST_F(Forty, ModelNotesAQueueOnOverARingGivenBack) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  for (bool tx : {true, false}) {
    SCOPED_TRACE(tx ? "transmit" : "receive");
    ZylYolvQueue &q = tx ? Ai().tx_queues[0] : Ai().rx_queues[0];
    const std::string ring = std::string("the ring of ") + (tx ? "transmit" : "receive") + " queue 0";
    const uint32_t enable = tx ? kYolvTxEnable : kYolvRxEnable;
    ASSERT_EQ(_ZylYolvDisableQueue(adapter, 0, tx), 0u);
    ZylFreeDeviceDmaMemory(adapter, q.ring, __FILE__, __LINE__);
    q.ring = nullptr;
    q.ring_physical = 0;
    ASSERT_EQ(ZylWriteMacRegister32(adapter, enable, kYolvQueueRequest), 0u);
    EXPECT_EQ(sim::ClaimSoftwareFaults(ring + " is on over memory").size(), 1u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter, tx ? kYolvTxTail : kYolvRxTail, 1), 0u);
    EXPECT_EQ(sim::ClaimSoftwareFaults(ring + " is on over memory").size(), 1u) << "the tail hands it over";
    ASSERT_EQ(_ZylYolvDisableQueue(adapter, 0, tx), 0u);
  }
}

// A context rewritten under an enabled queue to name memory the software
// does not hold is noted when a tail hands descriptors over: the datapath
// walks what the context names now, whatever the queue latched.
TEST_F(Forty, ModelNotesATailOverWhatTheContextNamesNow) {
  struct Case {
    const char *what;
    bool tx, headWb;
  } cases[] = {{"the ring of transmit queue 0", true, false},
               {"the head write-back word of transmit queue 0", true, true},
               {"the ring of receive queue 0", false, false}};
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  const uint16_t global = (uint16_t)Ai().first_queue;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t gone = 0;
    void *block = ZylAllocateDeviceDmaMemory(adapter, 4096, 4096, &gone, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    ZylFreeDeviceDmaMemory(adapter, block, __FILE__, __LINE__);
    if (c.tx) {
      yolv_txq_context ctx = {};
      ASSERT_EQ(yolv_read_txq_context(Hw(), global, &ctx), 0);
      if (c.headWb) {
        ctx.head_wb_enable = 1;
        ctx.head_wb_address = gone;
      } else {
        ctx.ring_base = gone / 128;
      }
      ASSERT_EQ(yolv_write_txq_context(Hw(), global, &ctx), 0);
    } else {
      yolv_rxq_context ctx = {};
      ASSERT_EQ(yolv_read_rxq_context(Hw(), global, &ctx), 0);
      ctx.ring_base = gone / 128;
      ASSERT_EQ(yolv_write_rxq_context(Hw(), global, &ctx), 0);
    }
    ASSERT_NE(Fn().Peek(c.tx ? kYolvTxEnable : kYolvRxEnable) & kYolvQueueStatus, 0u) << "still enabled";
    ASSERT_EQ(ZylWriteMacRegister32(adapter, c.tx ? kYolvTxTail : kYolvRxTail, 0), 0u);
    char line[128];
    snprintf(line, sizeof(line), "%s is on over memory 0x%llx-", c.what, (unsigned long long)gone);
    EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), 1u) << line;
    // Put back as the module sets it up.
    if (c.tx)
      ASSERT_EQ(_ZylYolvSetupTransmitQueue(adapter, &Ai().tx_queues[0], 0), 0u);
    else
      ASSERT_EQ(_ZylYolvSetupReceiveQueue(adapter, 0), 0u);
  }
}

// A queue switched on with a context whose head write-back word lies in
// memory the software gave back is noted as it comes up.
TEST_F(Forty, ModelNotesAQueueOnWithAHeadWriteBackWordNotHeld) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  const uint16_t global = (uint16_t)Ai().first_queue;
  ASSERT_EQ(_ZylYolvDisableQueue(adapter, 0, 1), 0u);
  uint64_t gone = 0;
  void *block = ZylAllocateDeviceDmaMemory(adapter, 4096, 4096, &gone, __FILE__, __LINE__);
  ASSERT_NE(block, nullptr);
  ZylFreeDeviceDmaMemory(adapter, block, __FILE__, __LINE__);
  yolv_txq_context ctx = {};
  ASSERT_EQ(yolv_read_txq_context(Hw(), global, &ctx), 0);
  ctx.head_wb_enable = 1;
  ctx.head_wb_address = gone;
  ASSERT_EQ(yolv_write_txq_context(Hw(), global, &ctx), 0);
  ASSERT_EQ(ZylWriteMacRegister32(adapter, kYolvTxEnable, kYolvQueueRequest), 0u);
  char line[128];
  snprintf(line, sizeof(line), "the head write-back word of transmit queue 0 is on over memory 0x%llx-",
           (unsigned long long)gone);
  EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), 1u) << line;
  EXPECT_EQ(sim::ClaimSoftwareFaults("the ring of transmit queue 0 is on over memory").size(), 0u)
      << "its ring is held";
  ASSERT_EQ(_ZylYolvDisableQueue(adapter, 0, 1), 0u);
  ASSERT_EQ(_ZylYolvSetupTransmitQueue(adapter, &Ai().tx_queues[0], 0), 0u);
}

// A queue switched on while its context lies in memory the software gave
// back (its segment moved there) is noted as it comes up, by its context.
TEST_F(Forty, ModelNotesAQueueOnWithItsContextNotHeld) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  ASSERT_EQ(_ZylYolvDisableQueue(adapter, 0, 1), 0u);
  const yolv_hmc_sd_entry sd = Hw()->hmc.sd_table.sd_entry[0];
  ASSERT_TRUE(sd.valid);
  const uint64_t gone = PageGivenBack();
  yolv_set_sd_entry(Hw(), &Hw()->hmc, 0, gone, kYolvSdDirect, true);
  EXPECT_EQ(sim::ClaimSoftwareFaults("the direct backing block of segment 0 is on over memory").size(), 1u);
  ASSERT_EQ(ZylWriteMacRegister32(adapter, kYolvTxEnable, kYolvQueueRequest), 0u);
  char line[96];
  snprintf(line, sizeof(line), "the context of transmit queue 0 is on over memory 0x%llx-", (unsigned long long)gone);
  EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), 1u) << line;
  ASSERT_EQ(_ZylYolvDisableQueue(adapter, 0, 1), 0u);
  const uint64_t back = sd.type == kYolvSdDirect ? sd.u.bp.page.pa : sd.u.pd_table.pd_page.pa;
  yolv_set_sd_entry(Hw(), &Hw()->hmc, 0, back, sd.type, true);
  ASSERT_EQ(_ZylYolvSetupTransmitQueue(adapter, &Ai().tx_queues[0], 0), 0u);
}

// The admin ring (send or receive) the firmware took when its length was
// written is checked at each tail, as well as the one the base registers
// name now.
TEST_F(Forty, ModelNotesAnAdminTailWhileTheRingTakenAtTheLengthIsGivenBack) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  const yolv_admin_register_set &pf = kYolvAdminPfRegisters;
  struct Side {
    const char *name;
    uint32_t bal, bah, len, tail;
    uint64_t ring;
  };
  for (const Side &side : {Side{"send", pf.send_bal, pf.send_bah, pf.send_len, pf.send_tail, Hw()->send_ring.desc_physical},
                           Side{"receive", pf.receive_bal, pf.receive_bah, pf.receive_len, pf.receive_tail,
                                Hw()->receive_ring.desc_physical}}) {
    SCOPED_TRACE(side.name);
    const uint32_t len = Fn().Peek(side.len);
    uint64_t other = 0;
    void *block = ZylAllocateDeviceDmaMemory(adapter, 32 * (len & 0x3FF), 4096, &other, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    auto program = [&](uint64_t base, bool length) {
      ASSERT_EQ(ZylWriteMacRegister32(adapter, side.bah, (uint32_t)(base >> 32)), 0u);
      ASSERT_EQ(ZylWriteMacRegister32(adapter, side.bal, (uint32_t)base), 0u);
      if (length) ASSERT_EQ(ZylWriteMacRegister32(adapter, side.len, len), 0u);
    };
    program(other, true);       // taken with the length
    program(side.ring, false);  // the base moved back, the length not written again
    ZylFreeDeviceDmaMemory(adapter, block, __FILE__, __LINE__);
    EXPECT_EQ(sim::ClaimSoftwareFaults(std::string("given back while the admin ") + side.name + " ring (").size(), 1u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter, side.tail, Fn().Peek(side.tail)), 0u);
    char line[96];
    snprintf(line, sizeof(line), "the admin %s ring is on over memory 0x%llx-", side.name, (unsigned long long)other);
    EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), 1u) << line;
    program(side.ring, true);
  }
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, 0x0622);
  EXPECT_EQ(yolv_send_admin_command(Hw(), &d, nullptr, 0, nullptr), 0) << "the firmware answers again";
}

// The descriptors a transmit queue holds, from its head up to the tail (a
// frame whose end has not come yet), name their buffers.
TEST_F(Forty, ModelNamesTheBuffersOfTheTransmitDescriptorsItHolds) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  uint8_t frame[64] = {1};
  uint8_t more[16] = {};  // a data descriptor without end of packet: the frame goes on
  more[8] = 0x40;
  ASSERT_EQ(ZylTransmitDataAndDescriptorOnQueue(adapter, 0, frame, sizeof frame, more, nullptr), 0u);
  ZylYolvQueue &tx = Ai().tx_queues[0];
  const uint64_t *slot = (const uint64_t *)tx.ring;
  ASSERT_NE(slot[0], 0u);
  sim::nic::ReleasedDma(slot[0] + sizeof frame - 1, 1);
  EXPECT_EQ(sim::ClaimSoftwareFaults("while the buffer of descriptor 0 of transmit queue 0 (").size(), 1u);
  sim::nic::ReleasedDma(slot[0] + sizeof frame, 1);  // past what the descriptor gives
  ASSERT_EQ(ZylTransmitData(adapter, frame, sizeof frame, nullptr), 0u);
  EXPECT_EQ(Model().sent.size(), 1u) << "the frame ended";
  sim::nic::ReleasedDma(slot[0], sizeof frame);
}

// BAR 0 is the 32 MiB the module maps: a register offset it accepts never
// reaches the next function's slot. The flash window inside it takes no
// access that runs past its end.
TEST(FortyBar, ValidOffsetsStayInsideTheFunction) {
  fortytest::Rig rig;
  ASSERT_EQ(rig.Open(fortytest::kAllFlags, "nic.1 = 4:0.0 abcd 0001\n"), 0u);
  // Sized through configuration space, as firmware sizes it.
  uint32_t bar = sim::PciConfigRead(0, 3, 0, 0, 0x10, 4);
  sim::PciConfigWrite(0, 3, 0, 0, 0x10, 4, 0xFFFFFFFFu);
  EXPECT_EQ(sim::PciConfigRead(0, 3, 0, 0, 0x10, 4) & ~0xFu, ~(0x2000000u - 1)) << "32 MiB";
  sim::PciConfigWrite(0, 3, 0, 0, 0x10, 4, bar);
  sim::nic::Function &next = *sim::nic::FunctionOf(1);
  EXPECT_EQ(rig.Fn().BarBase(0) + 0x2000000, next.BarBase(0));
  for (uint32_t offset : {0x1000000u, 0x1000FFCu, 0x1FFFFFCu}) {
    SCOPED_TRACE(offset);
    ASSERT_EQ(ZylWriteMacRegister32(rig.adapter, offset, 0xA5A5A5A5u), 0u);
    uint32_t value = 0;
    ASSERT_EQ(ZylReadMacRegister32(rig.adapter, offset, &value), 0u);
    EXPECT_EQ(value, 0xFFFFFFFFu);
  }
  EXPECT_EQ(next.Peek(0), 0u);
  EXPECT_EQ(next.Peek(0xFFC), 0u);
}

// The flash window in BAR 0, at every size code and both places: its first
// bytes are the flash's, its last word is inside, and an access that runs
// past its end is noted, a write as a read. A write changes no flash byte.
TEST(FortyBar, TheFlashWindowTakesNoAccessPastItsEnd) {
  for (uint32_t code = 0; code < 8; ++code)
    for (uint32_t mode : {0u, 1u}) {
      const uint64_t offset = mode == 1 ? 0x800000 : 0x400000, size = 0x10000ull << code;
      SCOPED_TRACE("code " + std::to_string(code) + " at " + std::to_string(offset));
      fortytest::Rig rig;
      rig.board.Start(fortytest::Nic() + "fortygig.window_size_code = " + std::to_string(code) +
                      "\nfortygig.pe_doorbell_mode = " + std::to_string(mode) + "\n");
      const uint64_t window = rig.Fn().BarBase(0) + offset;
      const std::vector<uint8_t> flash = rig.Model().flash;
      EXPECT_EQ(PhysRead32(window), 0x10011040u) << "the Shadow RAM's first words";
      for (int width : {1, 2, 4})
        for (bool write : {false, true})
          for (uint64_t back = 1; back <= 8; ++back) {
            const uint64_t at = size - back;
            SCOPED_TRACE(std::string(write ? "write" : "read") + " width " + std::to_string(width) + " at " +
                         std::to_string(at));
            if (write)
              sim::MemoryWrite(window + at, width, 0);
            else
              (void)sim::MemoryRead(window + at, width);
            char line[128];
            snprintf(line, sizeof line, "fortygig: a %d-byte access at 0x%llx runs past the flash window's 0x%llx bytes",
                     width, (unsigned long long)at, (unsigned long long)size);
            EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), back < (uint64_t)width ? 1u : 0u);
            EXPECT_EQ(sim::TakeSoftwareFaults().size(), 0u) << "no other line";
          }
      PhysWrite32(window + size, 0);
      EXPECT_EQ(PhysRead32(window + size), 0xFFFFFFFFu) << "nothing behind the window";
      EXPECT_TRUE(rig.Model().flash == flash) << "the window only reads";
    }
}

}  // namespace
