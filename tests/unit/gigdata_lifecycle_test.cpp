// The gigabit data path's life on every generation, physical and virtual,
// under the board's check of DMA memory given back while an enabled unit,
// queue or head write-back still points into it: open, start, traffic,
// the frees on a started adapter, allocation again, stop, release and a
// start that fails part-way.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "adapters/gigabit/corla_txrx.h"
#include "gigdata_fixture.h"
#include "giglink_open.h"
#include "platform/sim/board.h"
#include "platform/sim/nic/model.h"
#include "src/devicegen_i.h"

namespace {

constexpr uint32_t kFull = 0xF0000000u, kTxRx = 0x80000000u;
constexpr uint32_t kRctl = 0x100, kTctl = 0x400, kEnable = 1u << 1, kMacLoopback = 1u << 6;
constexpr uint32_t kRxQueue0Control = 0x2828, kTxQueue0Control = 0x3828, kQueueEnable = 1u << 25;
constexpr uint32_t kTxWriteBackLow = 0x3838;

// One device of each generation of the model's table, oldest first.
constexpr uint16_t kGenerations[] = {
    0x1000, 0x1001, 0x1008, 0x100E, 0x100F, 0x1026, 0x1010, 0x1079, 0x1013, 0x1076, 0x1019,
    0x1075, 0x105E, 0x107D, 0x108B, 0x10D3, 0x150C, 0x1096, 0x1049, 0x10BD, 0x10DE, 0x10EA,
    0x1502, 0x153A, 0x10A7, 0x10C9, 0x0436, 0x151F, 0x1F40, 0x1531, 0x1532,
};

bool HasQueueEnables(uint16_t device) {
  for (uint16_t d : {0x10A7, 0x10C9, 0x0436, 0x151F, 0x1F40, 0x1531, 0x1532})
    if (d == device) return true;
  return false;
}

std::vector<uint8_t> FrameOf(uint32_t size, uint32_t number) {
  std::vector<uint8_t> frame(size);
  for (uint32_t i = 0; i < size; ++i) frame[i] = (uint8_t)(number * 5 + i);
  return frame;
}

// Sends count frames in MAC loopback and takes each back; the number that
// came back byte for byte.
uint32_t LoopFrames(ZYL_ADAPTER *handle, sim::nic::Function &port, uint32_t count) {
  port.SetBits(kRctl, kMacLoopback);
  uint32_t back = 0;
  for (uint32_t n = 0; n < count; ++n) {
    std::vector<uint8_t> sent = FrameOf(64 + n, n), got(2048);
    if (ZylTransmitData(handle, sent.data(), (uint32_t)sent.size(), nullptr) != 0) continue;
    for (int poll = 0; poll < 200; ++poll) {
      uint32_t length = (uint32_t)got.size(), flags = 0;
      if (ZylReceiveData(handle, got.data(), &length, &flags) == 0) {
        if (length == sent.size() && memcmp(got.data(), sent.data(), length) == 0) ++back;
        break;
      }
      ZylDelayMicroseconds(10);
    }
  }
  return back;
}

std::string Faults() {
  std::string all;
  for (const std::string &f : sim::TakeSoftwareFaults()) all += f + "\n";
  return all;
}

}  // namespace

// Both frees on a started adapter with its units on and frames looped: the
// device is taken off the rings first (the unit, and the queue where it
// has its own enable), so the board sees nothing given back under it;
// allocation, a restart and traffic then run on the new rings, and the
// release with the units on again gives everything back.
TEST(GigdataLifecycle, FreesOnAStartedAdapterTakeTheDeviceOffFirst) {
  for (uint16_t device : kGenerations) {
    SCOPED_TRACE(testing::Message() << std::hex << device);
    gigdata::Open a(device, kFull);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
    EXPECT_EQ(LoopFrames(a.handle, *a.f, 3), 3u);
    ASSERT_EQ(a.f->Peek(kRctl) & kEnable, kEnable);
    ASSERT_EQ(a.f->Peek(kTctl) & kEnable, kEnable);

    // Where each queue has its own enable the queues go off and the units
    // stay (its VFs run under them); otherwise the units go off.
    bool queues = HasQueueEnables(device);
    EXPECT_EQ(ZylFreeReceiveResources(a.handle), 0u);
    EXPECT_EQ(Faults(), "");
    EXPECT_EQ(a.f->Peek(kRctl) & kEnable, queues ? kEnable : 0u) << "the receive unit";
    if (queues) EXPECT_EQ(a.f->Peek(kRxQueue0Control) & kQueueEnable, 0u);
    EXPECT_EQ(ZylFreeTransmitResources(a.handle), 0u);
    EXPECT_EQ(Faults(), "");
    EXPECT_EQ(a.f->Peek(kTctl) & kEnable, queues ? kEnable : 0u) << "the transmit unit";
    if (queues) EXPECT_EQ(a.f->Peek(kTxQueue0Control) & kQueueEnable, 0u);

    ASSERT_EQ(ZylAllocateTransmitResources(a.handle, 0xFFFFFFFF, nullptr), 0u);
    ASSERT_EQ(ZylAllocateReceiveResources(a.handle, 0xFFFFFFFF, nullptr), 0u);
    ASSERT_EQ(ZylStopAdapter(a.handle), 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
    EXPECT_EQ(LoopFrames(a.handle, *a.f, 3), 3u) << "traffic on the new rings";
    // Stopped, then freed and allocated again: nothing was on.
    ASSERT_EQ(ZylStopAdapter(a.handle), 0u);
    EXPECT_EQ(ZylFreeReceiveResources(a.handle), 0u);
    EXPECT_EQ(ZylFreeTransmitResources(a.handle), 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
    EXPECT_EQ(LoopFrames(a.handle, *a.f, 2), 2u);
    EXPECT_EQ(ZylReleaseAdapter(a.handle), 0u);
    a.handle = nullptr;
    EXPECT_EQ(Faults(), "");
  }
}

// The release without the data-path level: rings allocated through the
// slots and set up by hand, both units on, then the release frees them.
TEST(GigdataLifecycle, AReleaseWithoutTheDataPathLevelTakesTheDeviceOffFirst) {
  for (uint16_t device : {0x1000, 0x10D3, 0x10C9}) {
    SCOPED_TRACE(testing::Message() << std::hex << device);
    gigdata::Open a(device, 0);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylAllocateTransmitResources(a.handle, 0xFFFFFFFF, nullptr), 0u);
    ASSERT_EQ(ZylAllocateReceiveResources(a.handle, 0xFFFFFFFF, nullptr), 0u);
    ASSERT_EQ(_ZylCorlaSetupTransmitAndReceiveStructures(a.handle), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
    EXPECT_EQ(ZylReleaseAdapter(a.handle), 0u);
    a.handle = nullptr;
    EXPECT_EQ(Faults(), "");
  }
}

// One receive queue given back while the unit runs: a queue with its own
// enable is turned off by it and queue 0 goes on receiving; without queue
// enables queue 0's only switch is the receive unit.
TEST(GigdataLifecycle, OneReceiveQueueGivenBackIsTurnedOffFirst) {
  {
    gigdata::Open a(0x10C9, kFull);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
    ASSERT_EQ(ZylSetCurrentReceiveQueue(a.handle, 1), 0u);
    ASSERT_EQ(a.f->Peek(kRxQueue0Control + 0x100) & kQueueEnable, kQueueEnable);
    ASSERT_EQ(ZylSetCurrentReceiveQueue(a.handle, 0), 0u);
    EXPECT_EQ(ZylFreeReceiveResourcesPerQueue(a.handle, 1), 0u);
    EXPECT_EQ(Faults(), "");
    EXPECT_EQ(a.f->Peek(kRxQueue0Control + 0x100) & kQueueEnable, 0u);
    EXPECT_EQ(a.f->Peek(kRctl) & kEnable, kEnable) << "the unit and queue 0 go on";
    EXPECT_EQ(LoopFrames(a.handle, *a.f, 2), 2u);
  }
  gigdata::Open a(0x10D3, kFull);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
  EXPECT_EQ(ZylFreeReceiveResourcesPerQueue(a.handle, 0), 0u);
  EXPECT_EQ(Faults(), "");
  EXPECT_EQ(a.f->Peek(kRctl) & kEnable, 0u);
}

// A head write-back given back with its queue is told to the device no
// more: set up again with another counting method, the transmit queue
// holds no write-back address.
TEST(GigdataLifecycle, AFreedHeadWriteBackIsNotLeftEnabled) {
  gigdata::Open a(0x10C9, kTxRx);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(ZylSetResourceCalculationMethod(a.handle, 4, 1), 0u);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
  ASSERT_EQ(a.f->Peek(kTxWriteBackLow) & 1, 1u);
  EXPECT_EQ(ZylFreeTransmitResources(a.handle), 0u);
  EXPECT_EQ(Faults(), "");
  EXPECT_EQ(a.f->Peek(kTxWriteBackLow) & 1, 0u);
  ASSERT_EQ(ZylSetResourceCalculationMethod(a.handle, 0, 1), 0u);
  ASSERT_EQ(ZylStopAdapter(a.handle), 0u);
  ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(a.handle, 1), 0u);
  EXPECT_EQ(a.f->Peek(kTxWriteBackLow) & 1, 0u) << "no stale write-back address";
  std::vector<uint8_t> frame = FrameOf(60, 9);
  EXPECT_EQ(ZylTransmitDataAndWait(a.handle, frame.data(), 60, 100, nullptr), 0u);
}

// A start that fails part-way through its allocations, at every DMA
// allocation it makes, then both units on and the release.
TEST(GigdataLifecycle, AStartFailingAtAnyAllocationReleasesCleanly) {
  for (uint16_t device : {0x1000, 0x10D3, 0x10C9}) {
    uint32_t allocations = 0;
    {
      gigdata::Open a(device, kTxRx);
      ASSERT_EQ(a.status, 0u);
      ZylResourceCounts before{}, after{};
      ZylGetResourceCounts(&before);
      ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
      ZylGetResourceCounts(&after);
      allocations = (uint32_t)(after.DmaBuffers - before.DmaBuffers);
    }
    ASSERT_GT(allocations, 2u);
    for (uint32_t n = 1; n < allocations; n += (allocations / 12) | 1) {
      SCOPED_TRACE(testing::Message() << std::hex << device << " fails after " << std::dec << n);
      gigdata::Open a(device, kTxRx, "fault.pcie.dma_fail_after = " + std::to_string(n) + "\n");
      if (a.status != 0) continue;  // the open itself took the allocations
      EXPECT_NE(ZylStartAdapter(a.handle), 0u);
      (void)ZylSetTransmitUnit(a.handle, 1);
      (void)ZylSetReceiveUnit(a.handle, 1);
      EXPECT_EQ(ZylReleaseAdapter(a.handle), 0u);
      a.handle = nullptr;
      EXPECT_EQ(Faults(), "");
    }
  }
}

// A virtual function: started with its queues on, frames looped through
// its PF, both frees with the queues on (the VF turns off its own queues;
// its PF's units are not its own), allocation again, and the release.
TEST(GigdataLifecycle, VirtualFunctionFreesTurnItsQueuesOffFirst) {
  giglink::Open pf(0x10C9, 0);
  ASSERT_EQ(pf.status, 0u);
  pf.f().PokeConfig(0x14, 0xB0000000);
  ASSERT_EQ(ZylEnableVirtualDevices(pf.handle, 1, 1), 0u);
  uint32_t count = 1;
  ZylDeviceLocation location{};
  ASSERT_EQ(ZylGetVirtualFunctionList(pf.handle, &location, &count), 0u);
  ZYL_ADAPTER *vf = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &vf, kTxRx), 0u);
  sim::nic::Function &model = *pf.f().Vfs().at(0);
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(vf, 1), 0u);
  ASSERT_EQ(ZylSetReceiveUnit(vf, 1), 0u);
  EXPECT_EQ(LoopFrames(vf, pf.f(), 2), 2u);

  EXPECT_EQ(ZylFreeReceiveResources(vf), 0u);
  EXPECT_EQ(Faults(), "");
  EXPECT_EQ(model.Peek(kRxQueue0Control) & kQueueEnable, 0u);
  EXPECT_EQ(ZylFreeTransmitResources(vf), 0u);
  EXPECT_EQ(Faults(), "");
  EXPECT_EQ(model.Peek(kTxQueue0Control) & kQueueEnable, 0u);
  EXPECT_EQ(pf.f().Peek(kRctl) & kEnable, kEnable) << "the PF's units stay on";

  ASSERT_EQ(ZylAllocateTransmitResources(vf, 0xFFFFFFFF, nullptr), 0u);
  ASSERT_EQ(ZylAllocateReceiveResources(vf, 0xFFFFFFFF, nullptr), 0u);
  ASSERT_EQ(ZylStopAdapter(vf), 0u);
  ASSERT_EQ(ZylStartAdapter(vf), 0u);
  ASSERT_EQ(ZylSetTransmitUnit(vf, 1), 0u);
  ASSERT_EQ(ZylSetReceiveUnit(vf, 1), 0u);
  EXPECT_EQ(LoopFrames(vf, pf.f(), 2), 2u) << "traffic on the new rings";
  EXPECT_EQ(ZylReleaseAdapter(vf), 0u);
  EXPECT_EQ(Faults(), "");
}

namespace {

// A physical function of the server generation started with both units on
// and one VF started on it with its queues on.
struct PfWithVf {
  gigdata::Open pf{0x10C9, kFull};
  ZYL_ADAPTER *vf = nullptr;
  PfWithVf() {
    EXPECT_EQ(pf.status, 0u);
    EXPECT_EQ(ZylStartAdapter(pf.handle), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(pf.handle, 1), 0u);
    EXPECT_EQ(ZylSetReceiveUnit(pf.handle, 1), 0u);
    pf.f->PokeConfig(0x14, 0xB0000000);
    EXPECT_EQ(ZylEnableVirtualDevices(pf.handle, 1, 1), 0u);
    uint32_t count = 1;
    ZylDeviceLocation location{};
    EXPECT_EQ(ZylGetVirtualFunctionList(pf.handle, &location, &count), 0u);
    EXPECT_EQ(ZylInitializeAdapter(&location, nullptr, &vf, kTxRx), 0u);
    EXPECT_EQ(ZylStartAdapter(vf), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(vf, 1), 0u);
    EXPECT_EQ(ZylSetReceiveUnit(vf, 1), 0u);
  }
  ~PfWithVf() {
    if (vf != nullptr) ZylReleaseAdapter(vf);
  }
};

}  // namespace

// The PF's frees on a generation with queue enables turn off the PF's own
// queues and leave its units on: the VF's frames still go out through the
// PF's port and come back, and nothing was given back under a queue on.
TEST(GigdataLifecycle, PfFreesKeepTheUnitsItsVfsRunUnder) {
  for (bool receive : {true, false}) {
    SCOPED_TRACE(receive ? "receive" : "transmit");
    PfWithVf b;
    ASSERT_NE(b.vf, nullptr);
    ASSERT_EQ(LoopFrames(b.vf, *b.pf.f, 2), 2u);
    EXPECT_EQ(receive ? ZylFreeReceiveResources(b.pf.handle) : ZylFreeTransmitResources(b.pf.handle), 0u);
    EXPECT_EQ(Faults(), "");
    for (uint32_t q = 0; q < 4; ++q) {
      uint32_t control = (receive ? kRxQueue0Control : kTxQueue0Control) + 0x100 * q;
      EXPECT_EQ(b.pf.f->Peek(control) & kQueueEnable, 0u) << "PF queue " << q;
    }
    EXPECT_EQ(b.pf.f->Peek(receive ? kRctl : kTctl) & kEnable, kEnable);
    EXPECT_EQ(LoopFrames(b.vf, *b.pf.f, 2), 2u) << "the VF's traffic goes on";
    EXPECT_EQ(Faults(), "");
  }
}

// A client generation without queue enables walks receive queue 1 while
// the multiple-queue mode is on, whatever the enable query answers for it:
// giving queue 1 back then turns the receive unit off first. With the mode
// off queue 1 is not walked and the unit stays on for queue 0.
TEST(GigdataLifecycle, ASecondReceiveQueueInMultipleQueueModeIsStoppedBeforeItGoes) {
  for (uint8_t mode : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "mode " << (int)mode);
    gigdata::Open a(0x10D3, kFull);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    ASSERT_EQ(ZylSetReceiveUnit(a.handle, 1), 0u);
    // The mode's bits, as a register write of a script sets them.
    ASSERT_EQ(ZylWriteMacRegister32(a.handle, 0x5818, mode ? 3u : 0u), 0u);
    ASSERT_EQ(ZylSetCurrentReceiveQueue(a.handle, 1), 0u);
    ASSERT_EQ(ZylSetCurrentReceiveQueue(a.handle, 0), 0u);
    EXPECT_EQ(ZylFreeReceiveResourcesPerQueue(a.handle, 1), 0u);
    EXPECT_EQ(Faults(), "");
    EXPECT_EQ(a.f->Peek(kRctl) & kEnable, mode ? 0u : kEnable);
  }
}

// A ring given back leaves its registers empty: a unit switched on again
// before the next set-up finds no ring, on every generation, where before
// the registers still named the freed ring (and, for receive, a tail that
// handed the device all of it).
TEST(GigdataLifecycle, AUnitSwitchedOnAgainAfterAFreeFindsNoOldRing) {
  for (uint16_t device : kGenerations) {
    for (bool receive : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << device << (receive ? " receive" : " transmit"));
      gigdata::Open a(device, kFull);
      ASSERT_EQ(a.status, 0u);
      ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
      auto unit = receive ? ZylSetReceiveUnit : ZylSetTransmitUnit;
      ASSERT_EQ(unit(a.handle, 1), 0u);
      EXPECT_EQ(receive ? ZylFreeReceiveResources(a.handle) : ZylFreeTransmitResources(a.handle), 0u);
      EXPECT_EQ(Faults(), "");
      EXPECT_EQ(unit(a.handle, 1), 0u);
      EXPECT_EQ(Faults(), "");
    }
  }
}

// The board's check itself: a unit or queue switched on over a ring that
// is not memory the firmware handed out is a software fault; over a ring
// in DMA memory, or an empty one, it is not.
TEST(GigdataLifecycle, TheBoardSeesAUnitSwitchedOnOverMemoryItMayNotUse) {
  constexpr uint32_t kRxRing0 = 0x2800, kTxRing0 = 0x3800, kLength = 0x08;
  for (uint16_t device : {0x10D3, 0x10C9}) {
    for (bool transmit : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << device << (transmit ? " transmit" : " receive"));
      gigdata::Open a(device, 0);
      ASSERT_EQ(a.status, 0u);
      uint32_t ring = transmit ? kTxRing0 : kRxRing0, unit = transmit ? kTctl : kRctl;
      uint32_t control = transmit ? kTxQueue0Control : kRxQueue0Control;
      a.f->Write(ring, 4, 0x7FF00000);
      a.f->Write(ring + kLength, 4, 0x400);
      a.f->Write(unit, 4, 0);
      a.f->Write(control, 4, 0);
      EXPECT_EQ(Faults(), "") << "nothing is on yet";
      a.f->Write(unit, 4, kEnable);
      if (HasQueueEnables(device)) {
        EXPECT_EQ(Faults(), "") << "the queue is still off";
        a.f->Write(control, 4, kQueueEnable);
      }
      std::vector<std::string> faults = sim::TakeSoftwareFaults();
      ASSERT_EQ(faults.size(), 1u);
      EXPECT_NE(faults[0].find(transmit ? "transmit ring of queue 0" : "receive ring of queue 0"), std::string::npos)
          << faults[0];
      a.f->Write(unit, 4, 0);
      a.f->Write(control, 4, 0);
      a.f->Write(ring + kLength, 4, 0);
      a.f->Write(unit, 4, kEnable);
      a.f->Write(control, 4, kQueueEnable);
      EXPECT_EQ(Faults(), "") << "an empty ring";
    }
  }
}
