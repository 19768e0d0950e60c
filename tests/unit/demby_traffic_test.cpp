// 10/100 test traffic: the command-block ring, the receive ring, loopback,
// the free count, packet loading and the statistics.
#include <string.h>

#include <algorithm>

#include "demby_fixture.h"
#include "testbed_accounting.h"

using namespace dembytest;

namespace {

uint32_t FreeBlocks(ZYL_ADAPTER *a) {
  uint32_t count = 0;
  EXPECT_EQ(ZylGetTransmitResourceCount(a, &count), 0u);
  return count;
}

}  // namespace

// Every block and descriptor lies below 4 GiB, and frames come back whole
// through both rings, several times round each.
TEST(DembyTraffic, FramesLoopBackByteExact) {
  for (uint32_t mode : {kDembyLoopbackMac, kDembyLoopbackPhy}) {
    Adapter ad;
    ASSERT_EQ(ad.status, 0u);
    ad.Loop(mode);
    ZylDembyAdapterInterface *p = ad.P();
    ZylDembyCbNode *cb = p->CbRing;
    do {
      EXPECT_LT(cb->Physical + kDembyCbSize, 0x100000000ull);
      cb = cb->Next;
    } while (cb != p->CbRing);
    for (uint32_t i = 0; i < 300; ++i) {
      std::vector<uint8_t> frame = Frame(60 + (i * 37) % 1459, (uint8_t)i);
      ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), (uint32_t)frame.size(), nullptr), 0u) << i;
      uint8_t buffer[2048] = {};
      uint32_t length = sizeof(buffer);
      uint8_t endOfFrame = 0;
      ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, &endOfFrame), 0u) << "frame " << i << " mode " << mode;
      ASSERT_EQ(length, frame.size());
      ASSERT_EQ(memcmp(buffer, frame.data(), length), 0) << i;
      EXPECT_EQ(endOfFrame, 1);
      EXPECT_LT(p->RxToProcess->Physical + kDembyRfdSize, 0x100000000ull);
    }
    EXPECT_EQ(ZylReceiveData(ad.a, nullptr, nullptr, nullptr), kNoReceive);
    EXPECT_TRUE(sim::nic::fastether::Sent(ad.F()).empty()) << "nothing went to the wire";
  }
}

TEST(DembyTraffic, FreeCountAndReclaim) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  _ZylDembySetupTransmitStructures(ad.a);
  EXPECT_EQ(FreeBlocks(ad.a), 63u) << "an empty ring of 64";
  ad.P()->CommandUnitRunning = 0;
  ASSERT_EQ(_ZylDembyIssueFirstCb(ad.a), 0u);
  EXPECT_EQ(FreeBlocks(ad.a), 62u);
  // Each block queued and done is reclaimed once a newer one is done.
  ASSERT_EQ(_ZylDembyExecuteCb(ad.a, nullptr, 0, _ZylDembyFillConfigureCb), 0u);
  ASSERT_EQ(_ZylDembyExecuteCb(ad.a, nullptr, 0, _ZylDembyFillConfigureCb), 0u);
  EXPECT_EQ(FreeBlocks(ad.a), 62u);
}

TEST(DembyTraffic, TransmitNeedsTwoFreeBlocks) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  // With the command unit reset nothing completes, so nothing is reclaimed.
  ZylWriteMacRegister32(ad.a, kDembyPort, kDembyPortSelectiveReset);
  std::vector<uint8_t> first = Frame(100, 1);
  EXPECT_EQ(ZylTransmitDataAndWait(ad.a, first.data(), 100, 50, nullptr), kTransmitTimeout);
  uint32_t free = FreeBlocks(ad.a);
  while (free > 2) {
    ASSERT_EQ(_ZylDembyExecuteCb(ad.a, nullptr, 0, _ZylDembyFillConfigureCb), 0u);
    free = FreeBlocks(ad.a);
  }
  std::vector<uint8_t> frame = Frame(100, 1);
  EXPECT_EQ(ZylTransmitData(ad.a, frame.data(), 100, nullptr), kResourceUnavailable);
  EXPECT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 100, 10, nullptr), kResourceUnavailable);
  EXPECT_EQ(_ZylDembyExecuteCb(ad.a, nullptr, 0, _ZylDembyFillConfigureCb), 0u) << "a configure still fits";
  EXPECT_EQ(_ZylDembyExecuteCb(ad.a, nullptr, 0, _ZylDembyFillConfigureCb), kResourceUnavailable);
}

// A frame over 1518 bytes goes out cut; the transmit operations tell the
// caller, the execute step itself answers only for the unit command.
TEST(DembyTraffic, LongFrameIsCutAndSaysSo) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  std::vector<uint8_t> frame = Frame(1600, 9);
  EXPECT_EQ(ZylTransmitData(ad.a, frame.data(), 1600, nullptr), kTooLarge);
  uint8_t buffer[2048];
  uint32_t length = sizeof(buffer);
  ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
  EXPECT_EQ(length, 1518u);
  EXPECT_EQ(memcmp(buffer, frame.data(), 1518), 0);
  EXPECT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 1600, 10, nullptr), kTooLarge);
  EXPECT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 60, 10, nullptr), 0u);
  do length = sizeof(buffer);
  while (ZylReceiveData(ad.a, buffer, &length, nullptr) == 0u);
  EXPECT_EQ(_ZylDembyExecuteCb(ad.a, frame.data(), 1600, _ZylDembyFillTransmitCb), 0u);
  length = sizeof(buffer);
  ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
  EXPECT_EQ(length, 1518u) << "cut all the same";
}

TEST(DembyTraffic, TransmitWithoutStartedUnit) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  uint8_t frame[60] = {};
  EXPECT_EQ(ZylTransmitData(ad.a, frame, 60, nullptr), kStartRequired);
  EXPECT_EQ(ZylTransmitDataAndWait(ad.a, frame, 60, 10, nullptr), kStartRequired);
}

TEST(DembyTraffic, ReceiveCornerCases) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  sim::nic::Function &f = ad.F();
  // Zero length: the frame is consumed, nothing copied.
  std::vector<uint8_t> frame = Frame(64, 3);
  ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 64, nullptr), 0u);
  uint8_t buffer[2048];
  memset(buffer, 0xEE, sizeof(buffer));
  uint32_t length = 0;
  EXPECT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), kNoReceive);

  // A count without its valid bit: hardware failure, yet copied, counted and recycled.
  ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 64, nullptr), 0u);
  uint8_t *descriptor = ad.P()->RxToProcess->Descriptor;
  descriptor[kDembyRfdCountOffset + 1] &= (uint8_t)~(kDembyRfdCountValid >> 8);
  uint64_t before = ad.P()->Statistics[kDembyTotalRxBytes];
  length = sizeof(buffer);
  EXPECT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), kHardwareFailure);
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(memcmp(buffer, frame.data(), 64), 0);
  EXPECT_EQ(ad.P()->Statistics[kDembyTotalRxBytes], before + 64);
  EXPECT_EQ(descriptor[kDembyRfdCommandOffset + 1], kDembyRfdEndOfList >> 8) << "recycled as the list's end";

  // A count beyond the descriptor's buffer never reads past it.
  ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 64, nullptr), 0u);
  descriptor = ad.P()->RxToProcess->Descriptor;
  descriptor[kDembyRfdCountOffset] = 0xFF;
  descriptor[kDembyRfdCountOffset + 1] = 0xFF;
  length = 4000;
  std::vector<uint8_t> big(4000);
  before = ad.P()->Statistics[kDembyTotalRxBytes];
  EXPECT_EQ(ZylReceiveData(ad.a, big.data(), &length, nullptr), 0u);
  EXPECT_EQ(length, 2048u);
  EXPECT_EQ(ad.P()->Statistics[kDembyTotalRxBytes], before + 0x3FFF) << "the total takes the count as reported";

  uint32_t pending = 9;
  EXPECT_EQ(ZylCheckCompletions(ad.a, &pending), 0u);
  EXPECT_EQ(pending, 0u);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 64, nullptr), 0u);
  EXPECT_EQ(ZylCheckCompletions(ad.a, &pending), 0u);
  EXPECT_EQ(pending, 3u);
  (void)f;
}

// The ring runs out: the receive unit reports no resources, and the next
// look at the ring starts it again where the software is.
TEST(DembyTraffic, ReceiveUnitRestartsAfterNoResources) {
  Adapter ad(Nic(0x1229), kFull);
  ASSERT_EQ(ad.status, 0u);
  ASSERT_EQ(ZylAllocateReceiveResources(ad.a, 4, nullptr), 0u);
  ad.Loop();
  std::vector<uint8_t> frame = Frame(80, 5);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 80, nullptr), 0u);
  EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), kDembyRuStatusNoResources);
  EXPECT_EQ(sim::nic::fastether::Counter(ad.F(), 12), 1u) << "the fifth frame found no descriptor";
  uint8_t buffer[2048];
  for (int i = 0; i < 4; ++i) {
    uint32_t length = sizeof(buffer);
    ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u) << i;
  }
  EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), kDembyRuStatusReady);
  ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 80, nullptr), 0u);
  uint32_t length = sizeof(buffer);
  EXPECT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
}

TEST(DembyTraffic, LoadPacketsWrapsOverTheData) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  std::vector<uint8_t> data = Frame(3000, 11);
  uint32_t count = 5;
  ZylDembyCbNode *first = ad.P()->CbToSend;
  ASSERT_EQ(ZylLoadPackets(ad.a, 0, data.data(), 3000, 1000, &count), 0u);
  EXPECT_EQ(count, 5u);
  const uint32_t offsets[5] = {0, 1000, 2000, 0, 1000};
  ZylDembyCbNode *node = first;
  for (uint32_t i = 0; i < 5; ++i, node = node->Next) {
    EXPECT_EQ(node->PacketLength, 1000u);
    EXPECT_EQ(memcmp(node->PacketBuffer, data.data() + offsets[i], 1000), 0) << i;
  }
  count = 500;
  ASSERT_EQ(ZylLoadPackets(ad.a, 0, data.data(), 3000, 1000, &count), 0u);
  EXPECT_LT(count, 64u) << "no more than the free blocks";
  EXPECT_EQ(ZylLoadPackets(ad.a, 0, data.data(), 3000, 1400, &count), 1u) << "1400 does not divide 3000";
  // A packet longer than a frame is refused directly too.
  count = 1;
  EXPECT_EQ(ZylDembyLoadPackets(ad.a, 0, data.data(), 3000, 1519, &count), 1u);
  // Empty packets load as empty.
  count = 2;
  EXPECT_EQ(ZylDembyLoadPackets(ad.a, 0, data.data(), 3000, 0, &count), 0u);
  EXPECT_EQ(ad.P()->CbToSend->PacketLength, 0u);
}

// The individual-address block takes the length it is given, up to the
// block's end.
TEST(DembyTraffic, AddressSetupCopiesTheGivenLength) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  std::vector<uint8_t> block(kDembyCbSize, 0xEE), data = Frame(kDembyCbSize, 3);
  struct Case {
    uint32_t length, copied;
  } cases[] = {{0, 0}, {6, 6}, {10, 10}, {kDembyCbSize - 8, kDembyCbSize - 8}, {kDembyCbSize, kDembyCbSize - 8}};
  for (const Case &c : cases) {
    std::fill(block.begin(), block.end(), 0xEE);
    ASSERT_EQ(_ZylDembyFillIaSetupCb(ad.a, block.data(), data.data(), c.length), 0u);
    EXPECT_EQ(memcmp(block.data() + 8, data.data(), c.copied), 0) << c.length;
    if (c.copied < kDembyCbSize - 8) EXPECT_EQ(block[8 + c.copied], 0xEE) << c.length;
  }
}

TEST(DembyTraffic, LoadAndTransmitPackets) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  std::vector<uint8_t> data = Frame(600, 21);
  uint32_t count = 3;
  ASSERT_EQ(ZylLoadAndTransmitPackets(ad.a, 0, data.data(), 600, 200, &count), 0u);
  EXPECT_EQ(count, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    uint8_t buffer[2048];
    uint32_t length = sizeof(buffer);
    ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
    EXPECT_EQ(length, 200u);
    EXPECT_EQ(memcmp(buffer, data.data() + 200 * i, 200), 0) << i;
  }
}

// Loading that fails (a packet above the largest frame) sends none of the
// nodes' old or empty buffers and says so, instead of answering the last
// of those sends.
TEST(DembyTraffic, LoadAndTransmitSendsNothingWhenTheLoadingFails) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  const size_t sent = sim::nic::fastether::Sent(ad.F()).size();
  std::vector<uint8_t> data = Frame(3200, 5);
  uint32_t count = 3;
  EXPECT_EQ(ZylLoadAndTransmitPackets(ad.a, 0, data.data(), 3200, 1600, &count), 1u);
  EXPECT_EQ(sim::nic::fastether::Sent(ad.F()).size(), sent);
  uint32_t received = 0;
  ASSERT_EQ(ZylCheckCompletions(ad.a, &received), 0u);
  EXPECT_EQ(received, 0u) << "no frame came back";
}

TEST(DembyTraffic, QueueInformation) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ZylQueueInfo info;
  ASSERT_EQ(ZylGetTransmitQueueInfo(ad.a, &info), 0u);
  ZylDembyCbNode node;
  memcpy(&node, info.Bytes, sizeof(node));
  EXPECT_EQ(node.Physical, ad.P()->CbRing->Physical);
  ASSERT_EQ(ZylGetReceiveQueueInfoOnQueue(ad.a, 0, &info), 0u);
  ZylDembyRfdNode rfd;
  memcpy(&rfd, info.Bytes, sizeof(rfd));
  EXPECT_EQ(rfd.Physical, ad.P()->ReceiveRing->Physical);
}

TEST(DembyTraffic, QueueInformationWithoutRings) {
  ZylQueueInfo info;
  Adapter bare(Nic(0x1229), 0);
  EXPECT_EQ(ZylGetTransmitQueueInfo(bare.a, &info), kStartRequired);
  uint32_t count = 0;
  EXPECT_EQ(ZylGetReceiveQueueState(bare.a, &count), kResourceUnavailable);
}

TEST(DembyTraffic, AllocationFailureLeavesNoRing) {
  Adapter ad(Nic(0x1229) + "fault.pcie.dma_fail_after = 400\n", 0);
  ASSERT_EQ(ad.status, 0u);
  EXPECT_EQ(ZylAllocateReceiveResources(ad.a, 256, nullptr), 0u);
  EXPECT_EQ(ZylAllocateTransmitResources(ad.a, 200, nullptr), kAllocationFailed);
  EXPECT_EQ(ad.P()->CbRing, nullptr);
  EXPECT_EQ(ad.P()->CbToSend, nullptr);
}

TEST(DembyTraffic, Statistics) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  std::vector<uint8_t> frame = Frame(100, 2);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 100, nullptr), 0u);
  sim::nic::fastether::Counter(ad.F(), 10) = 4;  // CRC errors
  sim::nic::fastether::Counter(ad.F(), 11) = 2;  // alignment errors
  uint64_t totals[23] = {};
  EXPECT_EQ(ZylGetStatistics(ad.a, totals, sizeof(totals)), 0u);
  EXPECT_EQ(totals[0], 3u) << "frames sent";
  EXPECT_EQ(totals[9], 3u) << "frames received";
  EXPECT_EQ(ZylGetStatistics(ad.a, totals, sizeof(totals)), 0u);
  EXPECT_EQ(totals[0], 3u) << "each dump is added once";
  EXPECT_EQ(ZylGetStatistics(ad.a, totals, 100), kNotEnoughSpace);
  EXPECT_EQ(ZylReadStatisticsCounters(ad.a), 6u);

  // Transmitted bytes are counted as blocks are reclaimed.
  FreeBlocks(ad.a);
  EXPECT_GE(ad.P()->Statistics[kDembyTotalTxBytes], 200u);

  ASSERT_EQ(ZylClearStatistics(ad.a), 0u);
  EXPECT_EQ(ad.P()->Statistics[0], 0u);
  ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
  ad.P()->Statistics[3] = 7;
  EXPECT_EQ(ZylGetStatistics(ad.a, totals, sizeof(totals)), kStartRequired);
  EXPECT_EQ(totals[3], 7u) << "a stopped adapter hands out the stored totals";
}

// A reset stops, resets the hardware, renews the statistics area and starts
// again: traffic flows once the receive unit is back on.
TEST(DembyTraffic, ResetAdapterAndTrafficAgain) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  std::vector<uint8_t> frame = Frame(90, 4);
  ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 90, nullptr), 0u);
  ASSERT_EQ(ZylResetAdapter(ad.a), 0u);
  EXPECT_EQ(ad.P()->AdapterStarted, 1);
  EXPECT_EQ(ad.P()->ReceiveUnitEnabled, 0);
  EXPECT_NE(ad.P()->StatisticsMemory, nullptr);
  uint8_t buffer[2048];
  uint32_t length = sizeof(buffer);
  EXPECT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), kNoReceive) << "a start writes fresh descriptors";
  ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
  ZylLinkSettings s = ad.a->LinkSettings;
  s.LoopbackMode = kDembyLoopbackMac;
  ZylResetLink(ad.a, &s, nullptr);
  ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 90, nullptr), 0u);
  length = sizeof(buffer);
  EXPECT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
  EXPECT_EQ(memcmp(buffer, frame.data(), 90), 0);
  EXPECT_EQ(ZylSetReceiveUnit(ad.a, 0), 0u);
  EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), 0);
}

// Releasing a hardware-init open resets the PHY and stops the units first.
TEST(DembyTraffic, ReleaseResetsThePhy) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  sim::nic::Function &f = ad.F();
  f.StartRecording();
  ASSERT_EQ(ZylReleaseAdapter(ad.a), 0u);
  ad.a = nullptr;
  std::vector<sim::nic::Traced> writes = testbed::Writes(f.StopRecording());
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0].offset, kDembyMdiControl);
  EXPECT_EQ(writes[0].value, kDembyMdiOpWrite | 1u << kDembyMdiPhyShift | kDembyPhyControlReset);
  EXPECT_EQ(sim::nic::fastether::PhyRegister(f, kDembyPhyControl), 0);
}


// Allocating a ring again while its unit runs stops the unit before the old
// ring is given back: a frame that arrives before the unit is started again
// is refused rather than lost on the old ring, and a transmit asks for the
// start instead of resuming into a freed block. A reset then runs traffic
// on the new rings.
TEST(DembyTraffic, ReallocatingWhileTheUnitsRunStopsThemFirst) {
  using sim::nic::fastether::Counter;
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  ASSERT_EQ(ad.P()->ReceiveUnitEnabled, 1);
  ASSERT_EQ(ad.P()->CommandUnitRunning, 1);
  ASSERT_EQ(ZylAllocateReceiveResources(ad.a, 16, nullptr), 0u);
  EXPECT_EQ(ad.P()->ReceiveUnitEnabled, 0);
  EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), 0) << "the receive unit no longer runs";
  uint32_t refused = Counter(ad.F(), 12), taken = Counter(ad.F(), 9);
  sim::nic::fastether::DeliverFrame(ad.F(), Frame(100, 1));
  EXPECT_EQ(Counter(ad.F(), 12), refused + 1) << "no descriptor took the frame";
  EXPECT_EQ(Counter(ad.F(), 9), taken);
  ASSERT_EQ(ZylAllocateTransmitResources(ad.a, 16, nullptr), 0u);
  EXPECT_EQ(ad.P()->CommandUnitRunning, 0);
  std::vector<uint8_t> frame = Frame(100, 2);
  EXPECT_EQ(ZylTransmitData(ad.a, frame.data(), 100, nullptr), kStartRequired);
  ASSERT_EQ(ZylResetAdapter(ad.a), 0u);
  ad.Loop();
  uint32_t nodes = 0;
  ASSERT_EQ(ZylGetReceiveQueueState(ad.a, &nodes), 0u);
  EXPECT_EQ(nodes, 16u);
  for (uint32_t i = 0; i < 40; ++i) {
    ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 100, nullptr), 0u) << i;
    uint8_t buffer[2048];
    uint32_t length = sizeof(buffer);
    ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u) << i;
    EXPECT_EQ(memcmp(buffer, frame.data(), 100), 0) << i;
  }
}

namespace {

// A receive unit enabled between a stop and the next start (which runs no
// hardware reset) is still known to run, so giving its ring back stops it.
TEST(DembyTraffic, AReceiveUnitEnabledBetweenStartsIsStoppedBeforeItsRingGoes) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
  ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
  ASSERT_EQ(_ZylDembyGetRuStatus(ad.a), 0x10);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  EXPECT_EQ(ad.P()->ReceiveUnitEnabled, 1) << "the unit still runs";
  ASSERT_EQ(ZylAllocateReceiveResources(ad.a, 16, nullptr), 0u);
  EXPECT_EQ(ad.P()->ReceiveUnitEnabled, 0);
  EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), 0) << "stopped before its ring was given back";
}

// A receive unit enabled before the first start is idled by that start's
// hardware reset, so enabling it after the start starts it again.
TEST(DembyTraffic, AReceiveUnitEnabledBeforeTheFirstStartCanBeEnabledAfterIt) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
  ASSERT_EQ(_ZylDembyGetRuStatus(ad.a), 0x10);
  ad.Loop();
  EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), 0x10) << "running again after the start";
  std::vector<uint8_t> frame = Frame(100, 3);
  ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 100, nullptr), 0u);
  uint8_t buffer[2048];
  uint32_t length = sizeof(buffer);
  ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
  EXPECT_EQ(memcmp(buffer, frame.data(), 100), 0);
}

}  // namespace

// Units switched on before the first start run on the rings the open
// allocated: the blocks idle and linked in ring order, the descriptors
// linked with the end of the list on the last, as a start leaves them. The
// command unit on and off again goes idle on the stop block; frames from
// the wire fill the ring in order; the unit on again, then a start and a
// frame sent; the release with both units on. On each device id named for
// the fault, twice over (the second time after a release and a new open).
TEST(DembyTraffic, UnitsSwitchedOnBeforeTheStartStayOnTheirRings) {
  for (uint16_t device : {0x1229, 0x1209, 0x2449}) {
    SCOPED_TRACE(testing::Message() << std::hex << device);
    Adapter ad(Nic(device));
    ASSERT_EQ(ad.status, 0u);
    for (int open = 0; open < 2; ++open) {
      SCOPED_TRACE(testing::Message() << "open " << open);
      if (open == 1) {
        ASSERT_EQ(ZylReleaseAdapter(ad.a), 0u);
        ad.a = nullptr;
        ASSERT_EQ(ZylInitializeAdapter(&ad.location, nullptr, &ad.a, kFull), 0u);
      }
      ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(ad.a, 0), 0u);
      EXPECT_EQ(_ZylDembyGetCuStatus(ad.a), 0) << "idle on the stop block";
      ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
      for (uint8_t i = 0; i < 3; ++i) sim::nic::fastether::DeliverFrame(ad.F(), Frame(64u + i, i));
      for (uint8_t i = 0; i < 3; ++i) {
        uint8_t buffer[2048];
        uint32_t length = sizeof(buffer);
        ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u) << (int)i;
        ASSERT_EQ(length, 64u + i);
        EXPECT_EQ(memcmp(buffer, Frame(64u + i, i).data(), length), 0) << (int)i;
      }
      ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
      if (open == 1) continue;  // released with both units on
      ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
      std::vector<uint8_t> frame = Frame(100, 7);
      ASSERT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 100, 10, nullptr), 0u);
      ASSERT_EQ(sim::nic::fastether::Sent(ad.F()).size(), 1u);
      EXPECT_EQ(sim::nic::fastether::Sent(ad.F())[0], frame);
    }
  }
}

// The whole life of an adapter under the board's check of DMA memory given
// back under a running unit, on one device of each generation, twice over:
// traffic, a stop, both directions freed and allocated again, a reset with
// traffic again, the release.
TEST(DembyTraffic, EveryGenerationsLifecycleGivesBackNothingItsUnitsStillReach) {
  for (uint16_t device : {0x1229, 0x2449, 0x1031, 0x1039, 0x1050, 0x1064, 0x27DC}) {
    SCOPED_TRACE(testing::Message() << std::hex << device);
    for (int open = 0; open < 2; ++open) {
      Adapter ad(Nic(device));
      ASSERT_EQ(ad.status, 0u);
      ad.Loop();
      std::vector<uint8_t> frame = Frame(200, (uint8_t)device);
      uint8_t buffer[2048];
      uint32_t length = sizeof(buffer);
      ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 200, nullptr), 0u);
      ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
      ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
      EXPECT_EQ(ZylFreeTransmitResources(ad.a), 0u);
      EXPECT_EQ(ZylFreeReceiveResources(ad.a), 0u);
      ASSERT_EQ(ZylAllocateTransmitResources(ad.a, 0, nullptr), 0u);
      ASSERT_EQ(ZylAllocateReceiveResources(ad.a, 0, nullptr), 0u);
      ASSERT_EQ(ZylResetAdapter(ad.a), 0u);
      ad.Loop();
      length = sizeof(buffer);
      ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 200, nullptr), 0u);
      ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
      EXPECT_EQ(memcmp(buffer, frame.data(), 200), 0);
      // Freed with both units running: each stops before its ring goes.
      EXPECT_EQ(ZylFreeTransmitResources(ad.a), 0u);
      EXPECT_EQ(ZylFreeReceiveResources(ad.a), 0u);
    }
  }
}

// Units that run on through their stop command (the board's fault): every
// way a ring is given back (its free, a free after a stop of the adapter,
// which forgets the units whatever they did, an allocation of a new ring)
// is refused with "Adapter start required for this operation" and keeps the
// ring, twice over; a kept receive ring still takes frames. The release
// then puts the units into selective reset before their rings go (the
// board's leak check sees them all given back).
TEST(DembyTraffic, ARingWhoseUnitDoesNotStopIsKept) {
  enum How { kFree, kStopThenFree, kAllocate };
  for (bool transmit : {false, true}) {
    for (How how : {kFree, kStopThenFree, kAllocate}) {
      SCOPED_TRACE(testing::Message() << (transmit ? "transmit" : "receive") << " way " << how);
      Adapter ad(Nic(0x1229) + "fault.fastether.stop_ignored = 1\n");
      ASSERT_EQ(ad.status, 0u);
      ad.Loop();
      std::vector<uint8_t> frame = Frame(120, 9);
      uint8_t buffer[2048];
      uint32_t length = sizeof(buffer);
      ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 120, nullptr), 0u);
      ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u) << "traffic runs under the fault";
      void *ring = transmit ? (void *)ad.P()->CbRing : (void *)ad.P()->ReceiveRing;
      if (how == kStopThenFree) {
        ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
        EXPECT_EQ(ad.P()->ReceiveUnitEnabled, 0) << "a stop forgets the unit";
      }
      for (int attempt = 0; attempt < 2; ++attempt) {
        ZYL_STATUS status = how == kAllocate ? (transmit ? ZylAllocateTransmitResources(ad.a, 16, nullptr)
                                                         : ZylAllocateReceiveResources(ad.a, 16, nullptr))
                                             : (transmit ? ZylFreeTransmitResources(ad.a)
                                                         : ZylFreeReceiveResources(ad.a));
        EXPECT_EQ(status, kStartRequired) << attempt;
        EXPECT_EQ(transmit ? (void *)ad.P()->CbRing : (void *)ad.P()->ReceiveRing, ring) << attempt;
      }
      if (transmit) {
        EXPECT_EQ(_ZylDembyGetCuStatus(ad.a) & 0x80, 0x80) << "still active";
        continue;
      }
      EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), kDembyRuStatusReady);
      EXPECT_EQ(ad.P()->ReceiveUnitEnabled, how == kStopThenFree ? 0 : 1) << "the flag keeps the outcome";
      if (how == kStopThenFree) continue;
      sim::nic::fastether::DeliverFrame(ad.F(), frame);
      length = sizeof(buffer);
      ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
      EXPECT_EQ(length, 120u);
      EXPECT_EQ(memcmp(buffer, frame.data(), 120), 0);
    }
  }
}

// Gives the transmit ring back by a release (true: the adapter is gone) or
// by the free, each answering 0.
static bool GiveTheRingBack(Adapter &ad, bool release) {
  if (release) {
    EXPECT_EQ(ZylReleaseAdapter(ad.a), 0u);
    ad.a = nullptr;
    return true;
  }
  EXPECT_EQ(ZylFreeTransmitResources(ad.a), 0u);
  EXPECT_EQ(ad.P()->CbRing, nullptr);
  return false;
}

// A command unit suspended on a ring block reads that block again only at a
// resume, and the module resumes only a unit it has started on a block of
// the ring it holds then. A normal stop queues its end-of-list block and the
// unit goes idle on it; on a ring of three blocks the start's first block
// leaves one free, so the address setup (0xC86A2014) and then the stop's
// block are refused, and the stop leaves the unit suspended on the ring's
// first block. The free (or the release) gives the ring back all the same,
// and the board notes nothing; a resume written to the command byte after
// the free is noted where it happens: the unit would read the link of a
// block that is gone.
TEST(DembyTraffic, ARingUnderASuspendedCommandUnitIsGivenBackAndAResumeOntoItIsNoted) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "free");
    Adapter ad;
    ASSERT_EQ(ad.status, 0u);
    ASSERT_EQ(ZylAllocateTransmitResources(ad.a, 3, nullptr), 0u);
    ASSERT_EQ(ZylStartAdapter(ad.a), kResourceUnavailable);
    ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
    ASSERT_EQ(ad.P()->CommandUnitRunning, 0);
    ASSERT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, 0x40) << "suspended on a ring block";
    const uint64_t block = ad.P()->CbRing->Physical;
    if (GiveTheRingBack(ad, release)) continue;
    EXPECT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, 0x40) << "still suspended";
    ASSERT_EQ(ZylWriteMacRegister8(ad.a, kDembyScbCommand, kDembyCuResume), 0u);
    char line[160];
    snprintf(line, sizeof(line),
             "nic.0 05:00.0 fastether: the command unit's block is on over memory 0x%llx-0x%llx that is not DMA "
             "memory of the software's",
             (unsigned long long)block, (unsigned long long)(block + kDembyCbSize - 1));
    EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), 1u);
    EXPECT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, 0) << "idle: the unit did not go on";
  }
}

// Whether the stop leaves the command unit suspended turns on the ring's
// size: too small to start (one or two blocks), three (the start's address
// block leaves one free, the stop's block does not fit), or room for the
// stop's block. Whatever the size the free gives the ring back, a new ring
// can be allocated, and the unit switched on starts on it and sends.
TEST(DembyTraffic, AFreeAfterAStopGivesTheRingBackWhateverTheRingSize) {
  for (uint32_t count = 1; count <= 6; ++count) {
    SCOPED_TRACE(testing::Message() << count << " blocks");
    Adapter ad;
    ASSERT_EQ(ad.status, 0u);
    ASSERT_EQ(ZylAllocateTransmitResources(ad.a, count, nullptr), 0u);
    (void)ZylStartAdapter(ad.a);
    ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
    EXPECT_EQ((_ZylDembyGetCuStatus(ad.a) & 0xC0) == 0x40, count == 3) << "suspended";
    EXPECT_EQ(ZylFreeTransmitResources(ad.a), 0u);
    EXPECT_EQ(ad.P()->CbRing, nullptr);
    ASSERT_EQ(ZylAllocateTransmitResources(ad.a, 0, nullptr), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
    std::vector<uint8_t> frame = Frame(90, (uint8_t)count);
    ASSERT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 90, 10, nullptr), 0u);
    ASSERT_EQ(sim::nic::fastether::Sent(ad.F()).size(), 1u);
    EXPECT_EQ(sim::nic::fastether::Sent(ad.F())[0], frame);
  }
}

// A controller that takes a resume up a while after its command byte took
// it still reads suspended right after the stop's resume: the stop block is
// not done yet, and the unit is about to run it. The free waits for it, so
// nothing is given back under it, whether a release or the free itself
// stops the unit, whatever the ring's size. A unit that stays suspended on
// a done block (the 3-block ring, where the stop block does not fit) is
// still given back.
TEST(DembyTraffic, AFreeWaitsForAResumeTheUnitHasNotTakenUpYet) {
  for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 6u, 64u}) {
    for (const char *how : {"release", "stop, free", "free"}) {
      SCOPED_TRACE(testing::Message() << count << " blocks, " << how);
      Adapter ad(Nic(0x1229) + "fault.fastether.resume_late = 1\n");
      ASSERT_EQ(ad.status, 0u);
      ASSERT_EQ(ZylAllocateTransmitResources(ad.a, count, nullptr), 0u);
      (void)ZylStartAdapter(ad.a);
      if (strcmp(how, "release") == 0) {
        EXPECT_EQ(ZylReleaseAdapter(ad.a), 0u);
        ad.a = nullptr;
        ZylDelayMilliseconds(1);  // the controller takes up what it was given
        continue;
      }
      if (strcmp(how, "stop, free") == 0) ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
      EXPECT_EQ(ZylFreeTransmitResources(ad.a), 0u);
      EXPECT_EQ(ad.P()->CbRing, nullptr);
      ZylDelayMilliseconds(1);
      EXPECT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, count == 3 ? 0x40 : 0) << "the stop block was run";
    }
  }
}

// A start over a unit left suspended (the 3-block ring's stop block did not
// fit) prepares the ring again and leaves the unit where it was: no block
// queued since is done, yet no resume can come. The free still gives the
// ring back once its wait is over, and so does a release on a controller
// whose selective reset does nothing.
TEST(DembyTraffic, AUnitSuspendedUnderARestartedRingIsStillGivenBack) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release, the selective reset ignored" : "free");
    Adapter ad(Nic(0x1229) + (release ? "fault.fastether.selective_reset_ignored = 1\n" : ""));
    ASSERT_EQ(ad.status, 0u);
    ASSERT_EQ(ZylAllocateTransmitResources(ad.a, 3, nullptr), 0u);
    ASSERT_EQ(ZylStartAdapter(ad.a), kResourceUnavailable);
    ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
    ASSERT_EQ(ZylStartAdapter(ad.a), kStartRequired);
    ASSERT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, 0x40) << "still suspended";
    if (GiveTheRingBack(ad, release)) continue;
    EXPECT_EQ(ZylAllocateTransmitResources(ad.a, 0, nullptr), 0u);
  }
}

// The late controller takes its unit commands in order: a resume still
// pending when the unit is started again goes first, so it cannot carry the
// new start round the ring and leave a frame queued after it unsent.
TEST(DembyTraffic, ALateResumeIsTakenUpBeforeALaterStartOfTheUnit) {
  Adapter ad(Nic(0x1229) + "fault.fastether.resume_late = 1\n");
  ASSERT_EQ(ad.status, 0u);
  ad.Loop();
  ZylDelayMilliseconds(1);
  ASSERT_EQ(ZylSetTransmitUnit(ad.a, 0), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
  ZylDelayMilliseconds(1);
  std::vector<uint8_t> frame = Frame(100, 4);
  ASSERT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 100, 1000, nullptr), 0u);
  uint8_t buffer[2048];
  uint32_t length = sizeof(buffer);
  ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(memcmp(buffer, frame.data(), 100), 0);
}

// A controller whose units run on through their stop and through the
// release's selective reset: the release answers the refusal ("Adapter start
// required for this operation") and keeps the rings the units still reach
// (the board sees nothing given back under them), but gives back everything
// else: the statistics memory, the register mapping, the record. With the
// receive unit alone running (never started), the command unit alone
// (started, its stop block never finished), and both with traffic.
TEST(DembyTraffic, AReleaseWhoseUnitsRunOnThroughTheResetSaysSoAndKeepsOnlyTheirRings) {
  enum Running { kReceive, kTransmit, kBoth };
  for (Running running : {kReceive, kTransmit, kBoth}) {
    SCOPED_TRACE(testing::Message() << "running " << running);
    Adapter ad(Nic(0x1229) + "fault.fastether.stop_ignored = 1\nfault.fastether.selective_reset_ignored = 1\n");
    ASSERT_EQ(ad.status, 0u);
    ASSERT_EQ(ZylReleaseAdapter(ad.a), 0u);
    const testbed::Outstanding before = testbed::Outstanding::Now();
    ASSERT_EQ(ZylInitializeAdapter(&ad.location, nullptr, &ad.a, kFull), 0u);
    if (running == kReceive) ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
    if (running == kTransmit) ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
    if (running == kBoth) {
      ad.Loop();
      std::vector<uint8_t> frame = Frame(120, 3);
      uint8_t buffer[2048];
      uint32_t length = sizeof(buffer);
      ASSERT_EQ(ZylTransmitData(ad.a, frame.data(), 120, nullptr), 0u);
      ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u);
    }
    ZylDembyRfdNode *rx = running == kTransmit ? nullptr : ad.P()->ReceiveRing;
    ZylDembyCbNode *cb = running == kReceive ? nullptr : ad.P()->CbRing;
    uint32_t rxCount = 0, cbCount = 0;
    for (ZylDembyRfdNode *n = rx; n != nullptr && (rxCount == 0 || n != rx); n = n->Next) ++rxCount;
    for (ZylDembyCbNode *n = cb; n != nullptr && (cbCount == 0 || n != cb); n = n->Next) ++cbCount;
    ASSERT_EQ(ZylReleaseAdapter(ad.a), kStartRequired);
    ad.a = nullptr;
    // Outstanding: the node arrays, each command block's packet buffer, and
    // the blocks and descriptors (each on its own pages); nothing else.
    const uint32_t blocks = (rx != nullptr) + (cb != nullptr) + cbCount;
    const std::string dma = std::to_string(rxCount + cbCount);
    std::string kept = "outstanding after release: " + std::to_string(blocks) + " memory blocks, " + dma +
                       " DMA buffers, " + dma + " firmware page allocations";
    EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), kept);
    // A software reset idles the units; a second handle gives the rings back.
    ad.F().Write(kDembyPort, 4, kDembyPortSoftwareReset);
    ZYL_ADAPTER *second = nullptr;
    ASSERT_EQ(ZylInitializeAdapter(&ad.location, nullptr, &second, 0), 0u);
    for (uint32_t i = 0; i < rxCount; ++i, rx = rx->Next)
      ZylFreeDeviceDmaMemory(second, rx->Descriptor, __FILE__, __LINE__);
    for (uint32_t i = 0; i < cbCount; ++i, cb = cb->Next) {
      ZylFreeDeviceDmaMemory(second, cb->Block, __FILE__, __LINE__);
      ZylFreeMemory(cb->PacketBuffer, __FILE__, __LINE__);
    }
    // Each ring's node array is the block its first node begins.
    if (rxCount != 0) ZylFreeMemory(rx, __FILE__, __LINE__);
    if (cbCount != 0) ZylFreeMemory(cb, __FILE__, __LINE__);
    EXPECT_EQ(ZylReleaseAdapter(second), 0u);
  }
}

// The board's view of the two units. A unit command that sends a unit onto
// memory the software does not hold (a start, a resume along a link, a
// statistics dump) is noted once, and the unit does not go. A command unit
// suspended on its block reads it again only at a resume, which names no
// address: giving the block back is no fault, a resume onto it is.
TEST(DembyTraffic, TheBoardNotesAUnitSentOntoMemoryNotHeldAndAResumeOntoAGivenBackBlock) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  ASSERT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, 0x40) << "suspended on the last block queued";
  sim::nic::ReleasedDma(ad.P()->CbToSend->Previous->Physical, 1);
  sim::nic::ReleasedDma(ad.P()->CbToSend->Physical, 1);
  EXPECT_TRUE(sim::ClaimSoftwareFaults("given back while").empty()) << "a suspended unit holds no block";
  // The ring given back under the suspended unit (the test frees it itself,
  // with the unit known running), then a resume: the unit does not follow
  // the freed link.
  ZylDembyCbNode *ring = ad.P()->CbRing, *node = ring;
  do {
    ZylFreeDeviceDmaMemory(ad.a, node->Block, __FILE__, __LINE__);
    ZylFreeMemory(node->PacketBuffer, __FILE__, __LINE__);
    node = node->Next;
  } while (node != ring);
  ZylFreeMemory(ring, __FILE__, __LINE__);
  ad.P()->CbRing = ad.P()->CbToSend = ad.P()->CbToCleanUp = nullptr;
  ad.P()->CommandUnitRunning = 0;
  EXPECT_TRUE(sim::ClaimSoftwareFaults("given back while").empty());
  ASSERT_EQ(ZylWriteMacRegister8(ad.a, kDembyScbCommand, kDembyCuResume), 0u);
  EXPECT_EQ(sim::ClaimSoftwareFaults("the command unit's block is on over memory").size(), 1u);
  EXPECT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, 0) << "idle";

  constexpr uint32_t kNotHeld = 0x1000;  // no DMA memory of the software's
  struct Case {
    uint8_t command;
    const char *line;
  };
  const Case cases[] = {
      {kDembyRuStart, "the receive unit's frame descriptor is on over memory 0x1000-"},
      {kDembyCuStart, "the command unit's block is on over memory 0x1000-"},
      {kDembyCuLoadDumpAddress, nullptr},
      {kDembyCuDumpReset, "the statistics dump area is on over memory 0x1000-"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << (int)c.command);
    ASSERT_EQ(ZylWriteMacRegister32(ad.a, kDembyScbPointer, kNotHeld), 0u);
    ASSERT_EQ(ZylWriteMacRegister8(ad.a, kDembyScbCommand, c.command), 0u);
    if (c.line != nullptr) EXPECT_EQ(sim::ClaimSoftwareFaults(c.line).size(), 1u);
  }
  EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), 0) << "the receive unit did not go";
  EXPECT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, 0) << "nor the command unit";
  // The dump area back where the release's last update dumps.
  ASSERT_EQ(ZylWriteMacRegister32(ad.a, kDembyScbPointer, (uint32_t)ad.P()->StatisticsPhysical), 0u);
  ASSERT_EQ(ZylWriteMacRegister8(ad.a, kDembyScbCommand, kDembyCuLoadDumpAddress), 0u);
}

// A receive unit started on a list goes on along its links with no further
// word from the software: a descriptor on the way that is not the
// software's is noted at the start, once, and the unit still fills the ones
// before it; the frame after them is noted again where the unit goes.
TEST(DembyTraffic, TheBoardNotesAReceiveListLeadingOffTheSoftwaresMemoryAtItsStart) {
  Adapter ad;
  ASSERT_EQ(ad.status, 0u);
  ASSERT_EQ(ZylAllocateReceiveResources(ad.a, 4, nullptr), 0u);
  const uint32_t kNotHeld = 0x1000;
  memcpy(ad.P()->ReceiveRing->Next->Descriptor + kDembyRfdLinkOffset, &kNotHeld, sizeof(kNotHeld));
  ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
  const char *line = "the receive unit's frame descriptor is on over memory 0x1000-0x100f that";
  EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), 1u);
  for (uint8_t i = 0; i < 2; ++i) {
    sim::nic::fastether::DeliverFrame(ad.F(), Frame(70, i));
    uint8_t buffer[2048];
    uint32_t length = sizeof(buffer);
    ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u) << (int)i;
    EXPECT_EQ(length, 70u);
  }
  EXPECT_TRUE(sim::ClaimSoftwareFaults(line).empty());
  sim::nic::fastether::DeliverFrame(ad.F(), Frame(70, 2));
  EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), 1u);
  EXPECT_EQ(_ZylDembyGetRuStatus(ad.a), 0) << "the unit did not go";
}

namespace {

// What the driver's lines do to an adapter, through the layer.
enum class Line { kStart, kStop, kReset, kTxOn, kSend3 };

ZYL_STATUS RunLine(Adapter &ad, Line line) {
  switch (line) {
    case Line::kStart: return ZylStartAdapter(ad.a);
    case Line::kStop: return ZylStopAdapter(ad.a);
    case Line::kReset: return ZylResetAdapter(ad.a);
    case Line::kTxOn: return ZylSetTransmitUnit(ad.a, 1);
    case Line::kSend3:
      for (uint8_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> frame = Frame(60, i);
        ZYL_STATUS status = ZylTransmitDataAndWait(ad.a, frame.data(), 60, 1000, nullptr);
        if (status != 0) return status;
      }
      return 0;
  }
  return 1;
}

// A late controller whose command unit ran the idle blocks of its ring,
// each left complete: after a stop the unit switched on again is suspended
// on a block of its own, and the next start prepares the ring under it;
// the start's first resume lets it on through the ring's idle blocks to the
// address block. Three frames then take the blocks the unit went past
// first, and the next block to queue is one it ran idle.
void RunTheRingIdle(Adapter &ad) {
  ASSERT_EQ(ad.status, 0u);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  ASSERT_EQ(RunLine(ad, Line::kSend3), 0u);
  ZylDelayMilliseconds(1);
  uint16_t status = 0;
  memcpy(&status, ad.P()->CbToSend->Block + kDembyCbStatusOffset, sizeof(status));
  ASSERT_NE(status & kDembyCbComplete, 0) << "the next block to queue was run idle";
  sim::nic::fastether::Sent(ad.F()).clear();
}

}  // namespace

// A command unit left suspended somewhere other than the block before the
// next one queued (a start that prepares the ring under it, a switch-on that
// starts it on a new block) runs the ring's idle blocks when it is resumed,
// and each is left complete. The stop block the release queues later on
// such a block is not done before the unit has run it: on the controller
// that takes its resumes up late the free waits for it, and nothing is
// given back under the unit. The sequences that leave the ring so, on both
// device ids they were seen on and on both controllers, each ending with
// three frames sent, the release, and a new open and release.
TEST(DembyTraffic, AStopBlockQueuedOnABlockTheUnitRanIdleIsWaitedFor) {
  using L = Line;
  const std::vector<std::vector<Line>> scripts = {
      {L::kStart, L::kStop, L::kTxOn, L::kStart, L::kSend3},
      {L::kTxOn, L::kTxOn, L::kReset, L::kStop, L::kStart, L::kTxOn, L::kSend3},
      {L::kTxOn, L::kStart, L::kSend3},
  };
  for (uint16_t device : {0x1229, 0x2449})
    for (bool late : {false, true})
      for (size_t s = 0; s < scripts.size(); ++s) {
        SCOPED_TRACE(testing::Message() << std::hex << device << (late ? " late" : " own") << ", script " << s);
        Adapter ad(Nic(device) + (late ? "fault.fastether.resume_late = 1\n" : ""), 0xA8000000u);
        ASSERT_EQ(ad.status, 0u);
        for (Line line : scripts[s]) EXPECT_EQ(RunLine(ad, line), 0u) << (int)line;
        EXPECT_EQ(sim::nic::fastether::Sent(ad.F()).size(), 3u) << "the frames went out";
        EXPECT_EQ(ZylReleaseAdapter(ad.a), 0u);
        ad.a = nullptr;
        ASSERT_EQ(ZylInitializeAdapter(&ad.location, nullptr, &ad.a, 0), 0u);
        EXPECT_EQ(ZylReleaseAdapter(ad.a), 0u);
        ad.a = nullptr;
        ZylDelayMilliseconds(1);  // the controller takes up what it was given
        EXPECT_EQ(sim::TakeSoftwareFaults(), std::vector<std::string>{});
      }
}

// The reclaim takes a block for done only once the unit has run it since it
// was queued: frames queued back to back on a ring the unit ran idle, with
// the controller taking each resume up late, all go out, in order.
TEST(DembyTraffic, FramesQueuedOnARingTheUnitRanIdleAllGoOut) {
  Adapter ad(Nic(0x1229) + "fault.fastether.resume_late = 1\n");
  RunTheRingIdle(ad);
  std::vector<uint8_t> data = Frame(600, 9);
  uint32_t count = 3;
  ASSERT_EQ(ZylLoadAndTransmitPackets(ad.a, 0, data.data(), 600, 200, &count), 0u);
  ASSERT_EQ(count, 3u);
  ZylDelayMilliseconds(1);
  const std::vector<std::vector<uint8_t>> &sent = sim::nic::fastether::Sent(ad.F());
  ASSERT_EQ(sent.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(sent[i], std::vector<uint8_t>(data.begin() + 200 * i, data.begin() + 200 * (i + 1))) << i;
}

// Transmit-and-wait answers 0 only once its frame is out: on a ring the
// unit ran idle, with the controller taking the resume up late, too few
// polls answer "Transmit packet timed out", enough answer 0 with the frame
// on the wire.
TEST(DembyTraffic, TransmitAndWaitAnswersOnlyOnceItsFrameIsOut) {
  for (uint32_t polls : {5u, 1000u}) {
    SCOPED_TRACE(testing::Message() << polls << " polls");
    Adapter ad(Nic(0x1229) + "fault.fastether.resume_late = 1\n");
    RunTheRingIdle(ad);
    std::vector<uint8_t> frame = Frame(80, 3);
    EXPECT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 80, polls, nullptr), polls < 20 ? kTransmitTimeout : 0u);
    EXPECT_EQ(sim::nic::fastether::Sent(ad.F()).size(), polls < 20 ? 0u : 1u);
    ZylDelayMilliseconds(1);
    ASSERT_EQ(sim::nic::fastether::Sent(ad.F()).size(), 1u);
    EXPECT_EQ(sim::nic::fastether::Sent(ad.F())[0], frame);
  }
}

// A receive unit switched off and on again goes on where it left off: on
// the first descriptor from the next one to read that holds no frame. On a
// ring of four, with the next one to read at every position (before and
// after a turn of the ring) and every number of frames not yet read when
// the unit goes off, the unread frames and then the ring's worth of new
// ones all come back whole and in order. With every descriptor holding a
// frame not read, there is nowhere to start: the switch-on says so and the
// frames stay.
TEST(DembyTraffic, AReceiveUnitSwitchedOnAgainGoesOnWhereItLeftOff) {
  constexpr uint32_t kRing = 4;
  for (uint32_t read = 0; read < 2 * kRing; ++read)
    for (uint32_t unread = 0; unread <= kRing; ++unread) {
      SCOPED_TRACE(testing::Message() << read << " read, " << unread << " not read");
      Adapter ad;
      ASSERT_EQ(ad.status, 0u);
      ASSERT_EQ(ZylAllocateReceiveResources(ad.a, kRing, nullptr), 0u);
      ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
      uint8_t seed = 0;
      auto deliver = [&ad, &seed](uint32_t count, std::vector<std::vector<uint8_t>> *expected) {
        for (uint32_t i = 0; i < count; ++i, ++seed) {
          std::vector<uint8_t> frame = Frame(64u + seed, seed);
          sim::nic::fastether::DeliverFrame(ad.F(), frame);
          if (expected != nullptr) expected->push_back(frame);
        }
      };
      auto take = [&ad](const std::vector<std::vector<uint8_t>> &expected) {
        for (size_t i = 0; i < expected.size(); ++i) {
          uint8_t buffer[2048];
          uint32_t length = sizeof(buffer);
          ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u) << i;
          EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), expected[i]) << i;
        }
      };
      std::vector<std::vector<uint8_t>> first, pending;
      for (uint32_t i = 0; i < read; ++i) {
        deliver(1, &first);
        take(first);
        first.clear();
      }
      deliver(unread, &pending);
      ASSERT_EQ(ZylSetReceiveUnit(ad.a, 0), 0u);
      if (unread == kRing) {
        EXPECT_EQ(ZylSetReceiveUnit(ad.a, 1), kStartRequired);
        take(pending);
        continue;
      }
      ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
      deliver(kRing - unread, &pending);
      take(pending);
      uint32_t length = 0;
      EXPECT_EQ(ZylReceiveData(ad.a, nullptr, &length, nullptr), kNoReceive);
    }
}

// A start prepares every block afresh, its byte count too: a frame a block
// carried before the stop is not counted again when the start's first block
// on it is reclaimed. On ring sizes where the ring's first block carries a
// frame after one turn or more: the first block carries a 1000-byte frame,
// then a stop, a start and two 60-byte frames; the transmitted bytes are
// those of the frames reclaimed since the start, 60. On the controller that
// takes its resumes up late the start's first block is reclaimed only after
// the start has cleared the totals.
TEST(DembyTraffic, AStartCountsNoFrameABlockCarriedBeforeIt) {
  for (uint32_t count = 5; count <= 8; ++count) {
    SCOPED_TRACE(testing::Message() << count << " blocks");
    Adapter ad(Nic(0x1229) + "fault.fastether.resume_late = 1\n");
    ASSERT_EQ(ad.status, 0u);
    ASSERT_EQ(ZylAllocateTransmitResources(ad.a, count, nullptr), 0u);
    ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
    std::vector<uint8_t> large = Frame(1000, 1), small = Frame(60, 2);
    do {
      ASSERT_EQ(ZylTransmitDataAndWait(ad.a, large.data(), 1000, 1000, nullptr), 0u);
    } while (ad.P()->CbToSend->Previous != ad.P()->CbRing);
    ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
    ZylDelayMilliseconds(1);  // the stop block is run
    ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(ZylTransmitDataAndWait(ad.a, small.data(), 60, 1000, nullptr), 0u);
    (void)FreeBlocks(ad.a);
    EXPECT_EQ(ad.P()->Statistics[kDembyTotalTxBytes], 60u);
  }
}

// A receive unit switched on between a stop and the next start runs on into
// the ring that start prepares afresh: it is stopped while the descriptors
// are rewritten and started again on the first, where the software reads
// next. On a ring of four, with the unit left at every position (frames
// read before the stop, before and after a turn of the ring) and with
// frames coming in between the switch-on and the start (a start drops what
// came before it), the frames after the start come back in order.
TEST(DembyTraffic, AReceiveUnitSwitchedOnBetweenStartsTakesFramesAfterTheStart) {
  constexpr uint32_t kRing = 4;
  for (uint32_t read = 0; read < 2 * kRing; ++read)
    for (uint32_t between = 0; between < kRing; ++between) {
      SCOPED_TRACE(testing::Message() << read << " read, " << between << " between");
      Adapter ad;
      ASSERT_EQ(ad.status, 0u);
      ASSERT_EQ(ZylAllocateReceiveResources(ad.a, kRing, nullptr), 0u);
      ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
      ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
      uint8_t seed = 0;
      auto frame = [&seed] {
        ++seed;
        return Frame(64u + seed, seed);
      };
      uint8_t buffer[2048];
      uint32_t length = 0;
      for (uint32_t i = 0; i < read; ++i) {
        sim::nic::fastether::DeliverFrame(ad.F(), frame());
        length = sizeof(buffer);
        ASSERT_EQ(ZylReceiveData(ad.a, buffer, &length, nullptr), 0u) << i;
      }
      ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
      ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
      for (uint32_t i = 0; i < between; ++i) sim::nic::fastether::DeliverFrame(ad.F(), frame());
      ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
      EXPECT_EQ(ad.P()->ReceiveUnitEnabled, 1);
      std::vector<std::vector<uint8_t>> after;
      for (uint32_t i = 0; i < kRing; ++i) {
        after.push_back(frame());
        sim::nic::fastether::DeliverFrame(ad.F(), after.back());
      }
      for (uint32_t i = 0; i < kRing; ++i) {
        length = sizeof(buffer);
        ZYL_STATUS status = ZylReceiveData(ad.a, buffer, &length, nullptr);
        EXPECT_EQ(status, 0u) << "frame " << i;
        if (status != 0) break;
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), after[i]) << i;
      }
    }
}

// A start stops a receive unit switched on since the stop and starts it
// again on the prepared ring: on a controller whose aborted unit takes no
// start until a reset, the start says the unit did not come back, and the
// unit stays off; a reset brings it back.
TEST(DembyTraffic, AStartWhoseReceiveUnitDoesNotComeBackSaysSo) {
  Adapter ad(Nic(0x1229) + "fault.fastether.restart_refused = 1\n");
  ASSERT_EQ(ad.status, 0u);
  ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
  ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
  ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
  EXPECT_EQ(ZylStartAdapter(ad.a), kStartRequired);
  EXPECT_EQ(ad.P()->ReceiveUnitEnabled, 0);
  EXPECT_EQ(ad.P()->AdapterStarted, 1);
  EXPECT_EQ(ad.P()->CommandUnitRunning, 1) << "the rest of the start ran";
  EXPECT_EQ(ZylResetAdapter(ad.a), 0u);
  EXPECT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
}

// A start right after a stop, on the controller that takes its resumes up
// late: the stop's block is not run yet and the unit reads suspended. The
// start lets the stop through before it prepares the ring, so it starts
// the unit afresh and the adapter sends; nothing is given back under the
// unit at the release. Ring sizes from the smallest where a start's blocks
// fit after a stop's, and the default.
TEST(DembyTraffic, AStartRightAfterAStopBringsTheAdapterUp) {
  for (uint32_t count : {5u, 6u, 7u, 64u}) {
    SCOPED_TRACE(testing::Message() << count << " blocks");
    Adapter ad(Nic(0x1229) + "fault.fastether.resume_late = 1\n");
    ASSERT_EQ(ad.status, 0u);
    ASSERT_EQ(ZylAllocateTransmitResources(ad.a, count, nullptr), 0u);
    ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
    ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
    ASSERT_EQ(_ZylDembyGetCuStatus(ad.a) & 0xC0, 0x40) << "the stop's resume is pending";
    EXPECT_EQ(ZylStartAdapter(ad.a), 0u);
    EXPECT_EQ(RunLine(ad, Line::kSend3), 0u);
    EXPECT_EQ(sim::nic::fastether::Sent(ad.F()).size(), 3u);
    EXPECT_EQ(ZylReleaseAdapter(ad.a), 0u);
    ad.a = nullptr;
    ZylDelayMilliseconds(1);
  }
}

// Inputs that overran or lost frames in families whose rings keep an index
// across a free, or whose loads take transmit buffers: here a free forgets
// the ring's pointers, and a load copies into the nodes' own packet buffers,
// which a frame leaves only when it is queued. Each input on both
// generations of the table's rows, every frame on the wire checked.
TEST(DembyTraffic, FreedRingsAndLoadedFramesKeepToTheirOwnBlocks) {
  for (uint16_t device : {0x1229, 0x2449}) {
    SCOPED_TRACE(testing::Message() << std::hex << device);
    const std::vector<uint8_t> frame(60, 0x11), fill(60, 0xEE);
    uint32_t count = 0;
    {
      // A send on a ring allocated again smaller, after 40 sends.
      Adapter ad(Nic(device));
      ASSERT_EQ(ad.status, 0u);
      ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
      ASSERT_EQ(ZylSetReceiveUnit(ad.a, 1), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
      const std::vector<uint8_t> long100(100, 0x22);
      for (int i = 0; i < 40; ++i) ASSERT_EQ(ZylTransmitDataAndWait(ad.a, long100.data(), 100, 1000, nullptr), 0u) << i;
      ASSERT_EQ(ZylFreeTransmitResources(ad.a), 0u);
      ASSERT_EQ(ZylAllocateTransmitResources(ad.a, 8, nullptr), 0u);
      EXPECT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 60, 1000, nullptr), kStartRequired)
          << "the free stopped the command unit";
      ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
      EXPECT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 60, 1000, nullptr), 0u);
      EXPECT_EQ(sim::nic::fastether::Sent(ad.F()).back(), frame);
    }
    {
      // Frames loaded and announced with the transmit unit off, the pool
      // loaded over with other frames, the unit on and none announced:
      // nothing was queued, so nothing goes out.
      Adapter ad(Nic(device));
      ASSERT_EQ(ad.status, 0u);
      ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(ad.a, 0), 0u);
      const size_t before = sim::nic::fastether::Sent(ad.F()).size();
      std::vector<uint8_t> three(180, 0x11);
      count = 3;
      ASSERT_EQ(ZylLoadPackets(ad.a, 0, three.data(), 180, 60, &count), 0u);
      count = 3;
      EXPECT_EQ(ZylLoadAndTransmitPackets(ad.a, 0, nullptr, 0, 60, &count), kStartRequired);
      count = 0xFFFF;
      ASSERT_EQ(ZylLoadPackets(ad.a, 0, fill.data(), 60, 60, &count), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
      count = 0;
      EXPECT_EQ(ZylLoadAndTransmitPackets(ad.a, 0, nullptr, 0, 60, &count), 0u);
      ZylDelayMilliseconds(1);
      EXPECT_EQ(sim::nic::fastether::Sent(ad.F()).size(), before);
    }
    for (bool restart : {true, false}) {
      // Loads in a row (60 around a stop and a start, or 40), then three
      // frames sent: loading takes no block.
      SCOPED_TRACE(restart ? "60 loads, stop, start" : "40 loads");
      Adapter ad(Nic(device));
      ASSERT_EQ(ad.status, 0u);
      ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
      std::vector<uint8_t> three(180, 0x33);
      for (int i = 0; i < (restart ? 60 : 40); ++i) {
        count = 3;
        EXPECT_EQ(ZylLoadPackets(ad.a, 0, three.data(), 180, 60, &count), 0u) << i;
        EXPECT_EQ(count, 3u) << i;
      }
      if (restart) {
        ASSERT_EQ(ZylStopAdapter(ad.a), 0u);
        ASSERT_EQ(ZylStartAdapter(ad.a), 0u);
      }
      ASSERT_EQ(ZylSetTransmitUnit(ad.a, 1), 0u);
      const size_t before = sim::nic::fastether::Sent(ad.F()).size();
      for (int i = 0; i < 3; ++i) EXPECT_EQ(ZylTransmitDataAndWait(ad.a, frame.data(), 60, 1000, nullptr), 0u) << i;
      EXPECT_EQ(sim::nic::fastether::Sent(ad.F()).size(), before + 3);
    }
  }
}
