// The first 10-gigabit module's rings: allocation, start, transmit and
// receive through MAC loopback on the model, free-descriptor counts and
// bulk loading.
#include <vector>

#include "fesko_fixture.h"
#include "testbed_accounting.h"

namespace {

using namespace feskotest;

class FeskoTxRx : public Fesko {
 protected:
  ZylFeskoQueue &Tx() { return Private()->transmit; }
  ZylFeskoQueue &Rx() { return Private()->receive; }
  static std::vector<uint8_t> Frame(uint32_t size) {
    std::vector<uint8_t> f(size);
    for (uint32_t i = 0; i < size; ++i) f[i] = (uint8_t)(i * 3 + 1);
    return f;
  }
};

TEST_F(FeskoTxRx, StartAllocatesAndProgramsTheRings) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  EXPECT_EQ(Tx().descriptor_count, 64u);
  EXPECT_EQ(Rx().buffer_count, 64u);
  EXPECT_EQ(Reg(wimba::kRdlen), 64u * 16);
  EXPECT_EQ(Reg(wimba::kRdt), 63u);
  EXPECT_EQ(Reg(wimba::kTdt), 0u);
  EXPECT_EQ((uint64_t)Reg(wimba::kTdbah) << 32 | Reg(wimba::kTdbal), Tx().ring_physical);
  EXPECT_EQ(Reg(wimba::kTctl), wimba::kTctlSetup);
  EXPECT_EQ(Reg(wimba::kRctl) & wimba::kRctlSetup, wimba::kRctlSetup);
  EXPECT_EQ(Reg(wimba::kRegister20), wimba::kRegister20Setup);
  uint32_t count = 0;
  EXPECT_EQ(ZylGetTransmitQueueState(adapter_, &count), 0u);
  EXPECT_EQ(count, 64u);
  ZylQueueInfo info = {};
  EXPECT_EQ(ZylGetReceiveQueueInfo(adapter_, &info), 0u);
  EXPECT_EQ(memcmp(&info, &Rx(), sizeof(ZylFeskoQueue)), 0);
}

TEST_F(FeskoTxRx, FlashLevelOnlyNeverInitialisesTheHardware) {
  ASSERT_EQ(Open(kFeskoInitFlash), 0u);
  EXPECT_EQ(ZylStartAdapter(adapter_), 0u);
  EXPECT_EQ(State().globalResets, 0u);
  EXPECT_EQ(Tx().ring, nullptr);
  EXPECT_NE(adapter_->FlashInfo.Mapped, 0u);
}

TEST_F(FeskoTxRx, AllocationRoundsToEightAndKeepsAnExistingRing) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylAllocateTransmitResources(adapter_, 100, nullptr), 0u);
  EXPECT_EQ(Tx().descriptor_count, 104u);
  EXPECT_EQ(Tx().buffer_count, 104u);
  uint8_t *ring = Tx().ring;
  ASSERT_EQ(ZylAllocateTransmitResources(adapter_, 8, nullptr), 0u);
  EXPECT_EQ(Tx().ring, ring);
  EXPECT_EQ(Tx().descriptor_count, 104u);
  EXPECT_EQ(ZylFreeTransmitResources(adapter_), 0u);
  EXPECT_EQ(Tx().ring, nullptr);
  EXPECT_EQ(Tx().descriptor_count, 0u);
}

// A count whose ring or per-descriptor arrays would not fit 32 bits of
// bytes is refused whole: nothing allocated, the ring record untouched, and
// a later default allocation and start work as ever.
TEST_F(FeskoTxRx, ACountWhoseBytesDoNotFitAllocatesNothing) {
  Up();
  ASSERT_EQ(ZylFreeTransmitResources(adapter_), 0u);
  ASSERT_EQ(ZylFreeReceiveResources(adapter_), 0u);
  for (uint32_t count : {0x1FFFFFF9u, 0x0FFFFFF9u, 0x10000000u, 0x20000000u, 0x80000000u, 0xFFFFFFF8u, 0xFFFFFFFEu}) {
    for (bool transmit : {true, false}) {
      testbed::Outstanding before = testbed::Outstanding::Now();
      ZYL_STATUS status = transmit ? ZylAllocateTransmitResources(adapter_, count, nullptr)
                                   : ZylAllocateReceiveResources(adapter_, count, nullptr);
      EXPECT_EQ(status, 0xC86A2013u) << std::hex << count << " transmit " << transmit;
      EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "") << std::hex << count;
      ZylFeskoQueue &q = transmit ? Tx() : Rx();
      EXPECT_EQ(q.ring, nullptr);
      EXPECT_EQ(q.buffers, nullptr);
      EXPECT_EQ(q.descriptor_count, 0u);
      EXPECT_EQ(q.buffer_count, 0u);
    }
  }
  Hw()->stopped = 1;
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  EXPECT_EQ(Tx().descriptor_count, 64u);
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
  std::vector<uint8_t> frame = Frame(60);
  EXPECT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 100, nullptr), 0u);
}

TEST_F(FeskoTxRx, FramesComeBackThroughMacLoopback) {
  Up();
  std::vector<uint8_t> frame = Frame(1514);
  ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), (uint32_t)frame.size(), 100, nullptr), 0u);
  EXPECT_EQ(State().sent.size(), 1u);
  uint32_t done = 0;
  EXPECT_EQ(ZylCheckCompletions(adapter_, &done), 0u);
  EXPECT_EQ(done, 1u);
  std::vector<uint8_t> got(2048);
  uint32_t length = 2048;
  uint32_t eop = 0;
  uint8_t descriptor[16] = {};
  EXPECT_EQ(ZylFeskoReceiveDataAndDescriptor(adapter_, 0, got.data(), &length, descriptor, &eop), 0u);
  EXPECT_EQ(length, 1514u);
  EXPECT_EQ(eop, 1u);
  EXPECT_EQ(memcmp(got.data(), frame.data(), 1514), 0);
  EXPECT_EQ(descriptor[12] & 1, 1);
  EXPECT_EQ(Reg(wimba::kRdt), 0u) << "the descriptor went back to the device";
  length = 2048;
  EXPECT_EQ(ZylReceiveData(adapter_, got.data(), &length, nullptr), kUnavailable) << "nothing else is waiting";

  // A short caller buffer takes the start; the rest goes with the descriptor.
  ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), (uint32_t)frame.size(), 100, nullptr), 0u);
  length = 60;
  std::vector<uint8_t> small(60);
  EXPECT_EQ(ZylReceiveData(adapter_, small.data(), &length, nullptr), 0u);
  EXPECT_EQ(length, 60u);
  EXPECT_EQ(memcmp(small.data(), frame.data(), 60), 0);
  EXPECT_EQ(ZylReceiveData(adapter_, small.data(), &length, nullptr), kUnavailable);
}

TEST_F(FeskoTxRx, AFrameLargerThanItsBufferIsRefused) {
  Up();
  std::vector<uint8_t> frame = Frame(0x4001);
  uint32_t tail = Reg(wimba::kTdt);
  EXPECT_EQ(ZylTransmitData(adapter_, frame.data(), (uint32_t)frame.size(), nullptr), kUnavailable);
  EXPECT_EQ(Reg(wimba::kTdt), tail) << "nothing was handed to the device";
  EXPECT_EQ(ZylTransmitData(adapter_, frame.data(), 0x4000, nullptr), 0u) << "a full buffer is fine";
}

TEST_F(FeskoTxRx, FreeDescriptorsByRegistersOrWriteBack) {
  Up();
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);  // nothing leaves, so the head stays
  uint32_t free = 0;
  EXPECT_EQ(ZylGetTransmitResourceCount(adapter_, &free), 0u);
  EXPECT_EQ(free, 64u) << "head equal to tail: the whole ring";
  std::vector<uint8_t> frame = Frame(60);
  EXPECT_EQ(ZylTransmitData(adapter_, frame.data(), 60, nullptr), 0u);
  Model().Poke(wimba::kTdh, Reg(wimba::kTdt) + 2);
  EXPECT_EQ(ZylGetTransmitResourceCount(adapter_, &free), 0u);
  EXPECT_EQ(free, 2u);
  EXPECT_EQ(ZylTransmitData(adapter_, frame.data(), 60, nullptr), kUnavailable) << "three are needed";

  Model().Poke(wimba::kTdh, 1);
  adapter_->TransmitCalculationMethod = 1;
  EXPECT_EQ(ZylGetTransmitResourceCount(adapter_, &free), 0u);
  EXPECT_EQ(free, 63u) << "the walk from the cursor stops at the filled descriptor";
  Tx().cursor = 0;
  EXPECT_EQ(ZylGetTransmitResourceCount(adapter_, &free), 0u);
  EXPECT_EQ(free, 0u) << "the descriptor at the cursor is not done";
}

TEST_F(FeskoTxRx, DescriptorsWithoutBufferAndWaitingWithoutTime) {
  Up();
  uint8_t descriptor[16] = {};
  descriptor[11] = 0x08;  // command bit 27, type 0
  uint8_t copy[16];
  memcpy(copy, descriptor, 16);
  EXPECT_EQ(ZylTransmitDescriptor(adapter_, descriptor), 0u);
  EXPECT_EQ(memcmp(copy, descriptor, 16), 0) << "the caller's descriptor is unchanged";
  EXPECT_EQ(memcmp(Tx().ring, copy, 16), 0);
  EXPECT_EQ(ZylFeskoTransmitDataAndDescriptor(adapter_, 0, nullptr, 0, nullptr, nullptr), 1u);
  std::vector<uint8_t> frame = Frame(60);
  EXPECT_EQ(ZylFeskoTransmitDataAndWait(adapter_, 0, frame.data(), 60, 0, nullptr), kTransmitTimeout);
  EXPECT_EQ(Tx().cursor, 2u) << "the frame was placed all the same";
  uint32_t control = 0;
  memcpy(&control, Tx().ring + 16 + 8, 4);
  EXPECT_EQ(control, 0x09100000u | 60) << "without an output area the frame ends in its descriptor";
  // The layer's output area, zeroed by the caller, is no options word: the
  // frame still ends in its descriptor.
  uint32_t out = 0;
  ASSERT_EQ(ZylTransmitData(adapter_, frame.data(), 60, &out), 0u);
  memcpy(&control, Tx().ring + 32 + 8, 4);
  EXPECT_EQ(control, 0x09100000u | 60);
}

TEST_F(FeskoTxRx, LoadAndTransmitLeavesOneDescriptorToTheDevice) {
  Up();
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);
  std::vector<uint8_t> area = Frame(120);
  uint32_t count = 64;
  EXPECT_EQ(ZylLoadPackets(adapter_, 0, area.data(), 120, 60, &count), 0u);
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(Reg(wimba::kTdt), 0u) << "loading alone hands nothing over";
  EXPECT_EQ(Tx().ring[16 + 8], 60u) << "each descriptor carries one packet";
  EXPECT_EQ(memcmp(Tx().buffers[1], area.data() + 60, 60), 0) << "packets walk through the area";
  count = 64;
  EXPECT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, nullptr, 0, 0, &count), 0u);
  EXPECT_EQ(Reg(wimba::kTdt), 63u);
  EXPECT_EQ(Tx().cursor, 63u);
  EXPECT_EQ(count, 63u) << "the caller learns how many were handed over";
  // The layer checks the packet size against the buffer size the module
  // reported.
  uint32_t size = 0;
  ASSERT_EQ(ZylGetPacketBufferSizes(adapter_, &size), 0u);
  EXPECT_EQ(size, 0x4000u);
  std::vector<uint8_t> big = Frame(0x4001);
  count = 1;
  EXPECT_EQ(ZylLoadPackets(adapter_, 0, big.data(), 0x4001, 0x4001, &count), 1u);
}

// A head register read outside the ring gives a free count above the ring
// size: any count at or above the ring size hands over one less than the
// ring, and the caller hears that number.
TEST_F(FeskoTxRx, ACountAboveTheRingStillLeavesOneDescriptor) {
  Up();
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);  // nothing leaves, so the head stays
  std::vector<uint8_t> area = Frame(120);
  struct Case {
    uint32_t asked, handed;
  };
  for (const Case &c : {Case{10, 10}, Case{63, 63}, Case{64, 63}, Case{65, 63}, Case{128, 63}, Case{200, 63},
                        Case{0xFFFFFFFF, 63}}) {
    for (bool load : {false, true}) {
      Model().Poke(wimba::kTdt, 0);
      Model().Poke(wimba::kTdh, 200);  // free = head - tail = 200
      uint32_t count = c.asked;
      EXPECT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, load ? area.data() : nullptr, 120, 60, &count), 0u);
      EXPECT_EQ(count, c.handed) << c.asked << " load " << load;
      EXPECT_EQ(Reg(wimba::kTdt), c.handed) << c.asked << " load " << load;
      EXPECT_EQ(Tx().cursor, c.handed);
    }
  }
}

TEST_F(FeskoTxRx, AStartWritesTheRingsThenTheControlRegisters) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  Hw()->stopped = 1;  // a second start after a stop: rings and controls only
  Model().Poke(wimba::kRctl, 0x100);
  Model().StartRecording();
  ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
  uint64_t rx = Rx().ring_physical, tx = Tx().ring_physical;
  using testbed::W;
  EXPECT_TRUE(testbed::SameTrace({W(0x0118, (uint32_t)rx), W(0x011C, (uint32_t)(rx >> 32)), W(0x0120, 64 * 16),
                                  W(0x0128, 0), W(0x0130, 63), W(0x0608, (uint32_t)tx),
                                  W(0x060C, (uint32_t)(tx >> 32)), W(0x0610, 64 * 16), W(0x0618, 0), W(0x0620, 0),
                                  W(0x0600, 5), W(0x0100, 0x04038118), W(0x0000, Reg(0) | 0x10),
                                  W(0x0020, 0xFFFF0000)},
                                 testbed::Writes(Model().StopRecording())));
}

TEST_F(FeskoTxRx, QueueZeroFormsAndMissingOutputs) {
  Up();
  std::vector<uint8_t> frame = Frame(64);
  ASSERT_EQ(_ZylFeskoTransmitDataAndWaitDefault(adapter_, frame.data(), 64, 100, nullptr), 0u);
  uint32_t count = 0;
  EXPECT_EQ(_ZylFeskoCheckCompletionsDefault(adapter_, &count), 0u);
  EXPECT_EQ(count, 1u);
  std::vector<uint8_t> got(64);
  uint32_t length = 64;
  EXPECT_EQ(_ZylFeskoReceiveDataDefault(adapter_, got.data(), &length, nullptr), 0u);
  EXPECT_EQ(got, frame);
  EXPECT_EQ(_ZylFeskoGetTransmitResourceCountDefault(nullptr, &count), kHandleInvalid);
  EXPECT_EQ(_ZylFeskoValidateReceiveQueue(adapter_), 0u);
  EXPECT_EQ(_ZylFeskoValidateTransmitQueue(nullptr), kHandleInvalid);
  ZylFeskoQueue *queue = nullptr;
  EXPECT_EQ(_ZylFeskoGetTransmitQueueRecord(adapter_, &queue), 0u);
  EXPECT_EQ(queue, &Tx());
  EXPECT_EQ(_ZylFeskoGetReceiveQueueRecord(adapter_, nullptr), 1u);
  // Missing outputs, whoever calls.
  EXPECT_EQ(ZylFeskoGetLinkCapabilities(adapter_, nullptr), 1u);
  EXPECT_EQ(ZylFeskoGetTransmitQueueState(adapter_, nullptr), 1u);
  EXPECT_EQ(ZylGetReceiveQueueInfo(adapter_, nullptr), 1u);
}

TEST_F(FeskoTxRx, AFailedBufferReleasesItsDirection) {
  Board("fault.pcie.dma_fail_after = 10\n");
  ASSERT_EQ(Open(), 0u);
  EXPECT_EQ(ZylStartAdapter(adapter_), 0xC86A2013u);
  EXPECT_EQ(Tx().ring, nullptr);
  EXPECT_EQ(Tx().buffers, nullptr);
  EXPECT_EQ(Tx().descriptor_count, 0u);
  Release();
  ZylResourceCounts counts = {};
  ZylGetResourceCounts(&counts);
  EXPECT_EQ(counts.DmaBuffers, 0);
  EXPECT_EQ(counts.MemoryBlocks, 0);
}

}  // namespace

// A direction freed while its unit runs: the unit goes off before its ring
// is given back (the board notes any DMA memory freed under an enabled
// ring). Allocating again, stopping and starting brings traffic back, and
// a second open after the release starts clean; on every device id.
TEST_F(FeskoTxRx, FreeingARunningDirectionTurnsItsUnitOffFirst) {
  std::vector<uint8_t> frame = Frame(60), got(2048);
  for (const char *device : {"1048", "109E", "1A48", "1B48"}) {
    SCOPED_TRACE(device);
    Board("", device);
    for (int open = 0; open < 2; ++open) {
      Up();
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 100, nullptr), 0u);
      EXPECT_EQ(ZylFreeTransmitResources(adapter_), 0u);
      EXPECT_EQ(Reg(wimba::kTctl) & wimba::kTctlEnable, 0u);
      EXPECT_EQ(Reg(wimba::kRctl) & wimba::kRctlEnable, wimba::kRctlEnable) << "the other direction runs on";
      EXPECT_EQ(ZylFreeReceiveResources(adapter_), 0u);
      EXPECT_EQ(Reg(wimba::kRctl) & wimba::kRctlEnable, 0u);
      EXPECT_EQ(Tx().ring, nullptr);
      EXPECT_EQ(Rx().ring, nullptr);

      ASSERT_EQ(ZylAllocateTransmitResources(adapter_, 0, nullptr), 0u);
      ASSERT_EQ(ZylAllocateReceiveResources(adapter_, 0, nullptr), 0u);
      ASSERT_EQ(ZylStopAdapter(adapter_), 0u);
      ASSERT_EQ(ZylStartAdapter(adapter_), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
      ASSERT_EQ(ZylSetReceiveUnit(adapter_, 1), 0u);
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 100, nullptr), 0u);
      uint32_t length = (uint32_t)got.size();
      EXPECT_EQ(ZylReceiveData(adapter_, got.data(), &length, nullptr), 0u);
      EXPECT_EQ(length, 60u);
      Release();
    }
  }
}

// A ring given back leaves its registers naming none: a unit switched on or
// handed a tail afterwards, by the same handle or by a later open that
// starts nothing, reaches no freed memory (the board notes a unit switched
// on over memory the software does not hold). Either direction freed alone
// on a running adapter, and the release; on every device id.
TEST_F(FeskoTxRx, AFreedRingLeavesItsRegistersNamingNoRing) {
  enum Way { kFreeTransmit, kFreeReceive, kRelease };
  struct Unit {
    uint32_t base, control, enable;
  };
  const Unit receive{wimba::kRdbal, wimba::kRctl, wimba::kRctlEnable};
  const Unit transmit{wimba::kTdbal, wimba::kTctl, wimba::kTctlEnable};
  std::vector<uint8_t> frame = Frame(60), got(2048);
  for (const char *device : {"1048", "109E", "1A48", "1B48"}) {
    for (Way way : {kFreeTransmit, kFreeReceive, kRelease}) {
      SCOPED_TRACE(testing::Message() << device << " way " << way);
      Board("", device);
      Up();
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 100, nullptr), 0u);
      uint32_t length = (uint32_t)got.size();
      ASSERT_EQ(ZylReceiveData(adapter_, got.data(), &length, nullptr), 0u);
      std::vector<Unit> freed;
      if (way == kFreeTransmit) {
        EXPECT_EQ(ZylFreeTransmitResources(adapter_), 0u);
        freed = {transmit};
        EXPECT_NE(Reg(receive.base), 0u) << "the other direction keeps its ring";
      } else if (way == kFreeReceive) {
        EXPECT_EQ(ZylFreeReceiveResources(adapter_), 0u);
        freed = {receive};
        EXPECT_NE(Reg(transmit.base), 0u) << "the other direction keeps its ring";
      } else {
        Release();
        ASSERT_EQ(Open(0), 0u);
        freed = {receive, transmit};
      }
      for (const Unit &u : freed) {
        for (uint32_t offset : {0u, wimba::kRingBaseHigh, wimba::kRingLength, wimba::kRingHead, wimba::kRingTail})
          EXPECT_EQ(Reg(u.base + offset), 0u) << std::hex << "register 0x" << u.base + offset;
        EXPECT_EQ(Reg(u.control) & u.enable, 0u);
      }
      // Both units on, each handed a tail: nothing the board notes.
      ASSERT_EQ(ZylSetReceiveUnit(adapter_, 1), 0u);
      ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
      EXPECT_EQ(Reg(wimba::kRctl) & wimba::kRctlEnable, wimba::kRctlEnable);
      EXPECT_EQ(Reg(wimba::kTctl) & wimba::kTctlEnable, wimba::kTctlEnable);
      ASSERT_EQ(ZylWriteMacRegister32(adapter_, wimba::kRdt, 1), 0u);
      ASSERT_EQ(ZylWriteMacRegister32(adapter_, wimba::kTdt, 1), 0u);
      Release();
    }
  }
}

namespace {
// The two units as the board tests drive them: ring base, control register,
// enable bit and tail.
struct BoardUnit {
  const char *name;
  uint32_t base, control, enable, tail;
};
const BoardUnit kBoardUnits[] = {{"receive", wimba::kRdbal, wimba::kRctl, wimba::kRctlEnable, wimba::kRdt},
                                 {"transmit", wimba::kTdbal, wimba::kTctl, wimba::kTctlEnable, wimba::kTdt}};
}  // namespace

// The board's view of the two units. A unit switched on, or handed a tail,
// over a ring the software gave back is noted once each time; and a unit
// keeps the ring it was switched on with, so memory given back under a
// running unit is noted even after its registers were made to name none.
TEST_F(FeskoTxRx, TheBoardNotesAUnitOnOverAFreedRingAndKeepsItsRing) {
  for (const BoardUnit &u : kBoardUnits) {
    SCOPED_TRACE(u.name);
    Board();
    Up();
    ZylFeskoQueue &q = std::string(u.name) == "transmit" ? Tx() : Rx();
    uint64_t ring = q.ring_physical;
    uint32_t bytes = q.descriptor_count * 16;
    // Registers rewritten under the running unit: it still owns its ring.
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.base, 0), 0u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.base + wimba::kRingLength, 0), 0u);
    sim::nic::ReleasedDma(ring, 1);
    EXPECT_EQ(sim::ClaimSoftwareFaults(std::string("given back while the ") + u.name + " ring (").size(), 1u);
    // The unit off, its ring given back, then registers naming it again.
    std::string stale = std::string("the ") + u.name + " ring is on over memory";
    ASSERT_EQ(std::string(u.name) == "transmit" ? ZylFreeTransmitResources(adapter_) : ZylFreeReceiveResources(adapter_),
              0u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.base, (uint32_t)ring), 0u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.base + wimba::kRingBaseHigh, (uint32_t)(ring >> 32)), 0u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.base + wimba::kRingLength, bytes), 0u);
    EXPECT_TRUE(sim::ClaimSoftwareFaults(stale).empty()) << "nothing while the unit is off";
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.control, Reg(u.control) | u.enable), 0u);
    EXPECT_EQ(sim::ClaimSoftwareFaults(stale).size(), 1u) << "switched on";
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.control, Reg(u.control) | u.enable), 0u);
    EXPECT_TRUE(sim::ClaimSoftwareFaults(stale).empty()) << "already on";
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.tail, 1), 0u);
    EXPECT_EQ(sim::ClaimSoftwareFaults(stale).size(), 1u) << "handed a tail";
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.control, Reg(u.control) & ~u.enable), 0u);
    Release();
  }
}

// A tail write hands the unit descriptors of the ring its registers name
// now, whatever they named when it was switched on: that ring is checked
// (one switched on naming nothing, then pointed at a page given back, is
// noted at its tail write) and held from then on while the unit stays on (a
// page it was handed, then given back after the registers were made to name
// nothing, is noted).
TEST_F(FeskoTxRx, ATailWriteChecksAndHoldsTheRingTheRegistersNameNow) {
  for (const BoardUnit &u : kBoardUnits) {
    SCOPED_TRACE(u.name);
    Board();
    ASSERT_EQ(Open(0), 0u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.control, Reg(u.control) | u.enable), 0u);
    auto name = [&](uint64_t page, uint32_t bytes) {
      ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.base, (uint32_t)page), 0u);
      ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.base + wimba::kRingBaseHigh, (uint32_t)(page >> 32)), 0u);
      ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.base + wimba::kRingLength, bytes), 0u);
    };
    uint64_t page = 0;
    void *block = ZylAllocateDeviceDmaMemory(adapter_, 4096, 4096, &page, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    ZylFreeDeviceDmaMemory(adapter_, block, __FILE__, __LINE__);
    const std::string stale = std::string("the ") + u.name + " ring is on over memory";
    name(page, 128);
    EXPECT_TRUE(sim::ClaimSoftwareFaults(stale).empty()) << "registers alone hand nothing";
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.tail, 1), 0u);
    EXPECT_EQ(sim::ClaimSoftwareFaults(stale).size(), 1u) << "handed a tail";
    // Held: a ring handed at a tail write, then the registers cleared.
    block = ZylAllocateDeviceDmaMemory(adapter_, 4096, 4096, &page, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    name(page, 128);
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.tail, 2), 0u);
    EXPECT_EQ(sim::ClaimSoftwareFaults(stale).size(), 1u) << "the page given back before is still taken";
    name(0, 0);
    ZylFreeDeviceDmaMemory(adapter_, block, __FILE__, __LINE__);
    EXPECT_EQ(sim::ClaimSoftwareFaults(std::string("given back while the ") + u.name + " ring (").size(), 1u);
    // Off, the unit lets go of all it took.
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.control, Reg(u.control) & ~u.enable), 0u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.control, Reg(u.control) | u.enable), 0u);
    EXPECT_TRUE(sim::ClaimSoftwareFaults("is on over memory").empty()) << "switched on again naming nothing";
    ASSERT_EQ(ZylWriteMacRegister32(adapter_, u.control, Reg(u.control) & ~u.enable), 0u);
    Release();
  }
}

// DMA memory that runs out at each allocation class of a start over units
// already on (the transmit ring, then its 64 buffers, the receive ring and
// its 64 buffers): the start reports it, nothing the units reach is given
// back, and the release frees the rest.
TEST_F(FeskoTxRx, AStartOutOfDmaMemoryAnywhereGivesBackNothingInUse) {
  for (uint32_t after : {1u, 33u, 64u, 65u, 66u, 100u, 129u, 130u}) {
    SCOPED_TRACE(testing::Message() << "DMA allocations allowed: " << after);
    Board("fault.pcie.dma_fail_after = " + std::to_string(after) + "\n");
    testbed::NoLeaks guard;
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(adapter_, 1), 0u);
    EXPECT_EQ(ZylStartAdapter(adapter_), after == 130 ? 0u : 0xC86A2013u);
    Release();
  }
}

namespace {

// The register slots on the I/O pair of an adapter without an I/O BAR
// refuse every access ("IO Failure"): a free still takes its unit off
// before the ring and buffers go, and so does the release, whose stop
// through the slots reached nothing.
TEST_F(FeskoTxRx, AnIoPairThatRefusesStillLetsTheFreeTurnTheUnitOff) {
  enum Way { kFreeTransmit, kFreeReceive, kRelease };
  std::vector<uint8_t> frame = Frame(60), got(2048);
  for (Way way : {kFreeTransmit, kFreeReceive, kRelease}) {
    SCOPED_TRACE(testing::Message() << "way " << way);
    Board();
    Up();
    ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), 60, 100, nullptr), 0u);
    uint32_t length = (uint32_t)got.size();
    ASSERT_EQ(ZylReceiveData(adapter_, got.data(), &length, nullptr), 0u);
    ASSERT_EQ(ZylSetRegisterAccessMode(adapter_, 1, 0), 0u);
    adapter_->IoPortBase = 0;
    uint32_t value = 0;
    ASSERT_EQ(ZylReadMacRegister32(adapter_, wimba::kTctl, &value), kIoFailure);
    if (way == kRelease) {
      Release();
    } else {
      EXPECT_EQ(way == kFreeTransmit ? ZylFreeTransmitResources(adapter_) : ZylFreeReceiveResources(adapter_), 0u);
      EXPECT_EQ((way == kFreeTransmit ? Tx() : Rx()).ring, nullptr);
    }
    bool transmitOff = way != kFreeReceive, receiveOff = way != kFreeTransmit;
    EXPECT_EQ(Reg(wimba::kTctl) & wimba::kTctlEnable, transmitOff ? 0u : wimba::kTctlEnable);
    EXPECT_EQ(Reg(wimba::kRctl) & wimba::kRctlEnable, receiveOff ? 0u : wimba::kRctlEnable);
  }
}

// What the board counts as the device's while a unit is on: the ring, the
// receive buffers from the head up to the tail (a whole frame's reach) and
// the transmit buffers handed over and not yet sent (their length). Memory
// given back there is a software fault; the other buffers, or a transmit
// buffer past its length, are the driver's.
TEST_F(FeskoTxRx, TheBoardCountsTheBuffersAnEnabledUnitOwns) {
  Up();
  // 63 frames handed over to the transmit unit: none is sent before 2 us
  // have passed, and nothing here lets time pass.
  std::vector<uint8_t> area = Frame(60);
  uint32_t count = 64;
  ASSERT_EQ(ZylLoadAndTransmitPackets(adapter_, 0, area.data(), 60, 60, &count), 0u);
  ASSERT_EQ(Reg(wimba::kTdh), 0u);
  ASSERT_EQ(Reg(wimba::kTdt), 63u);
  ASSERT_EQ(Reg(wimba::kRdh), 0u);
  ASSERT_EQ(Reg(wimba::kRdt), 63u);
  struct Case {
    const char *name;
    uint64_t address;
    const char *owner;  // in the fault line; null: no fault
  };
  const Case cases[] = {
      {"receive ring", Rx().ring_physical + 16 * 63, "receive ring"},
      {"receive buffer at the head", Rx().buffer_physical[0] + 0x3FFF, "receive buffer of descriptor 0"},
      {"receive buffer before the tail", Rx().buffer_physical[62], "receive buffer of descriptor 62"},
      {"receive buffer at the tail", Rx().buffer_physical[63], nullptr},
      {"transmit ring", Tx().ring_physical, "transmit ring"},
      {"transmit buffer at the head", Tx().buffer_physical[0] + 59, "transmit buffer of descriptor 0"},
      {"transmit buffer past its length", Tx().buffer_physical[0] + 60, nullptr},
      {"transmit buffer before the tail", Tx().buffer_physical[62], "transmit buffer of descriptor 62"},
      {"transmit buffer at the tail", Tx().buffer_physical[63], nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sim::nic::ReleasedDma(c.address, 1);
    std::vector<std::string> faults = sim::TakeSoftwareFaults();
    if (c.owner == nullptr) {
      EXPECT_TRUE(faults.empty()) << faults[0];
      continue;
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find(std::string("the ") + c.owner + " ("), std::string::npos) << faults[0];
  }
  // With both units off nothing is the device's.
  ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);
  ASSERT_EQ(ZylSetReceiveUnit(adapter_, 0), 0u);
  for (const Case &c : cases) sim::nic::ReleasedDma(c.address, 1);
  EXPECT_TRUE(sim::TakeSoftwareFaults().empty());
}

// Frames handed over while the transmit unit is off go out as soon as it
// comes on, each with its own bytes. Before, only a tail write sent: the
// head stayed at 0, and with 62 frames handed over the ring stayed full, so
// that every later send answered "Resource is unavailable".
TEST_F(FeskoTxRx, FramesHandedOverWhileTheUnitIsOffGoWhenItComesOn) {
  for (uint32_t handed : {2u, 62u}) {
    SCOPED_TRACE(testing::Message() << handed << " frames handed over");
    Board();
    Up();
    ASSERT_EQ(ZylSetTransmitUnit(adapter_, 0), 0u);
    const size_t before = State().sent.size();
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t n = 0; n < handed; ++n) {
      std::vector<uint8_t> frame(61 + n % 2);
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)(n * 7 + i);
      ASSERT_EQ(ZylTransmitDataAndWait(adapter_, frame.data(), (uint32_t)frame.size(), 100, nullptr),
                kTransmitTimeout)
          << "frame " << n;
      frames.push_back(frame);
    }
    std::vector<uint8_t> more = Frame(60);
    // 64 descriptors, two of them kept free: the ring is full.
    if (handed == 62)
      EXPECT_EQ(ZylTransmitDataAndWait(adapter_, more.data(), 60, 100, nullptr), kUnavailable) << "the ring is full";
    ASSERT_EQ(Reg(wimba::kTdh), 0u);
    ASSERT_EQ(State().sent.size(), before);
    ASSERT_EQ(ZylSetTransmitUnit(adapter_, 1), 0u);
    EXPECT_EQ(Reg(wimba::kTdh), handed);
    EXPECT_EQ(State().sent.size(), before + handed);
    for (uint32_t n = 0; n < handed && before + n < State().sent.size(); ++n)
      EXPECT_EQ(State().sent[before + n], frames[n]) << "frame " << n;
    for (int n = 0; n < 3; ++n) EXPECT_EQ(ZylTransmitDataAndWait(adapter_, more.data(), 60, 100, nullptr), 0u) << n;
    EXPECT_EQ(State().sent.size(), before + handed + 3);
  }
}

}  // namespace
