// Rings given back while the controller may still use them: every free of
// the 10-gigabit module, physical and virtual functions, turns the queue
// off first, or keeps the memory while the queue stays on. The board notes
// a ring given back under an enabled queue as a software fault, which fails
// the test on its own.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapters/tengig/zorb_data.h"
#include "adapters/tengig/zorb_virt.h"
#include "platform/runtime/runtime.h"
#include "src/efi/zylos.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;
constexpr uint32_t kHardware = 0x80000000u | tentest::kEepromAccess;
constexpr uint32_t kEnable = 1u << 25;
constexpr ZYL_STATUS kUnavailable = 0xC86A2014u;
constexpr uint32_t kTxControl0 = 0x6028, kRxControl0 = 0x1028;

// Every generation and two functions of each with a virtual function.
std::string WithFunctions(const std::string &extra = "") {
  return "nic.1.sriov = 40 10ed 180 2\nnic.2.sriov = 40 1515 180 2\n" + extra;
}

class TenRelease : public tentest::Board {
 protected:
  TenRelease() : Board(WithFunctions()) {}
  explicit TenRelease(const std::string &extra) : Board(WithFunctions(extra)) {}

  // A frame through transmit queue 0: the wire sees it.
  void Send(ZYL_ADAPTER *adapter, sim::nic::Function &f) {
    const size_t before = sim::nic::tengig::SentFrames(f).size();
    std::vector<uint8_t> frame(64, 0x5A);
    EXPECT_EQ(ZylTransmitDataAndWait(adapter, frame.data(), (uint32_t)frame.size(), 0, nullptr), 0u);
    EXPECT_EQ(sim::nic::tengig::SentFrames(f).size(), before + 1);
  }
  void UnitsOn(ZYL_ADAPTER *adapter) {
    EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
    EXPECT_EQ(ZylSetReceiveUnit(adapter, 1), 0u);
  }
  static bool On(sim::nic::Function &f, uint32_t control) { return (f.Peek(control) & kEnable) != 0; }
  // The next open of the generation finds queue 0 off both ways.
  void ExpectOffAtTheNextOpen(const tentest::Generation &g) {
    ZYL_ADAPTER *again = Open(g);
    EXPECT_EQ(ZylGetMacRegister32(again, kTxControl0) & kEnable, 0u);
    EXPECT_EQ(ZylGetMacRegister32(again, kRxControl0) & kEnable, 0u);
    Release(again);
  }
  // Opened with the hardware flag, started, its units on.
  ZYL_ADAPTER *Running(const tentest::Generation &g) {
    ZYL_ADAPTER *adapter = Open(g, kHardware);
    EXPECT_EQ(ZylStartAdapter(adapter), 0u);
    UnitsOn(adapter);
    return adapter;
  }

  // Running with the queue fault on: what a queue that stays on keeps.
  void KeepsItsMemory(const tentest::Generation &g);

  // Function i of the generation's physical function, opened with flags;
  // its queue 0 is the parent's queue 4 x i.
  // Through the physical function the test holds, or one opened for it.
  ZYL_ADAPTER *OpenVf(const tentest::Generation &g, uint32_t i, uint32_t flags) {
    ZylDeviceLocation location = adaptertest::PciIo(g.bus, 0, 0);
    ZYL_ADAPTER *pf = nullptr;
    for (ZYL_ADAPTER *held : open_)
      if (ZylIsAdapterHandleValid(held, __FILE__, __LINE__) && held->Location.Packed == location.Packed) pf = held;
    if (pf == nullptr) pf = Open(g);
    EXPECT_EQ(ZylEnableVirtualDevices(pf, 8, 1), 0u);
    uint32_t count = 8;
    std::vector<ZylDeviceLocation> list(count);
    EXPECT_EQ(ZylGetVirtualFunctionList(pf, list.data(), &count), 0u);
    ZYL_ADAPTER *vf = nullptr;
    EXPECT_EQ(ZylInitializeAdapter(&list[i], nullptr, &vf, flags), 0u);
    if (vf != nullptr) open_.push_back(vf);
    return vf;
  }
};

// Open, start, traffic, frees on the started adapter, allocate again, stop,
// start, traffic, release with the units on: on every generation.
TEST_F(TenRelease, TheWholeLifecycleOfEveryGeneration) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *adapter = Running(g);
    Send(adapter, f);
    // The frees turn the queues off before their rings go.
    EXPECT_EQ(ZylFreeReceiveResources(adapter), 0u);
    EXPECT_EQ(ZylFreeTransmitResources(adapter), 0u);
    EXPECT_FALSE(On(f, kRxControl0));
    EXPECT_FALSE(On(f, kTxControl0));
    EXPECT_EQ(ZylZorbTxQueueOf(adapter, 0)->Ring, nullptr);
    EXPECT_EQ(ZylZorbRxQueueOf(adapter, 0)->Ring, nullptr);
    // Allocated again and set up by a new start: traffic goes on.
    ASSERT_EQ(ZylAllocateTransmitResources(adapter, 0, nullptr), 0u);
    ASSERT_EQ(ZylAllocateReceiveResources(adapter, 0, nullptr), 0u);
    ASSERT_EQ(ZylStopAdapter(adapter), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    UnitsOn(adapter);
    Send(adapter, f);
    Release(adapter);
    ExpectOffAtTheNextOpen(g);
  }
}

// Without the hardware flag nothing stops the adapter at release, but the
// units enabled queue 0 all the same: the release turns them off, on every
// generation, the receive queue even without a ring.
TEST_F(TenRelease, ReleaseWithoutTheHardwareFlagTurnsTheQueuesOff) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *adapter = Open(g);
    UnitsOn(adapter);
    ASSERT_TRUE(On(f, kTxControl0));
    ASSERT_TRUE(On(f, kRxControl0));
    Release(adapter);
    ExpectOffAtTheNextOpen(g);
  }
}

// A receive queue freed on its own, and one moved to another queue: the
// queue that gave up its ring is off; the one that took it is on.
TEST_F(TenRelease, AMovedOrFreedReceiveQueueIsOff) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *adapter = Running(g);
    ASSERT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 5, 0), 0u);
    EXPECT_FALSE(On(f, kRxControl0));
    EXPECT_TRUE(On(f, kRxControl0 + 64 * 5));
    // The source names no ring any more: turned on later, it reaches
    // nothing that queue 5 may give back.
    EXPECT_EQ(f.Peek(kRxControl0 - 0x28), 0u) << "base low";
    EXPECT_EQ(f.Peek(kRxControl0 - 0x20), 0u) << "length";
    EXPECT_EQ(ZylSetCurrentReceiveQueue(adapter, 7), 0u);
    EXPECT_TRUE(On(f, kRxControl0 + 64 * 7));
    EXPECT_EQ(ZylFreeReceiveResourcesPerQueue(adapter, 7), 0u);
    EXPECT_FALSE(On(f, kRxControl0 + 64 * 7));
    EXPECT_EQ(ZylZorbRxQueueOf(adapter, 7)->Ring, nullptr);
    Release(adapter);
  }
}

// A blast allocation that falls back to the default rings programs them:
// the queue registers name the new rings, and the queue enabled again
// sends from them.
TEST_F(TenRelease, ABlastFallbackProgramsTheDefaultRings) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *adapter = Running(g);
    struct Case {
      uint32_t slot, total;
    } cases[] = {{0x5000, 100}, {64, 0x7FFFFFFF}};  // no slot fits a buffer; a queue too long
    for (const Case &c : cases) {
      uint32_t total = c.total;
      EXPECT_EQ(ZylAllocateTxBlastResources(adapter, c.slot, &total), 0xC86A0002u);
      EXPECT_FALSE(On(f, kTxControl0));
      for (uint32_t q : {0u, ZylGetTransmitQueueCount(adapter) - 1}) {
        ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, q);
        ASSERT_NE(tx->Ring, nullptr);
        EXPECT_EQ(f.Peek(0x6000 + 64 * q), (uint32_t)tx->RingPhysical) << "queue " << q;
        EXPECT_EQ(f.Peek(0x6008 + 64 * q), tx->DescriptorCount * 16u) << "queue " << q;
      }
      EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
      Send(adapter, f);
    }
    Release(adapter);
  }
}

// A queue whose memory was given back names no ring: whatever turns it on
// again (the units, the queue selection, over a ring allocated after the
// free or none) never reaches the freed memory, and a transmit queue over a
// new ring sends from it. The board notes a queue turned on over memory the
// software does not hold.
TEST_F(TenRelease, AQueueTurnedOnAfterAFreeNeverReachesTheFreedRing) {
  enum How { kUnit, kSelect };
  struct Case {
    const char *name;
    bool virtualFunction, transmit;
    How how;
    bool named;  // the registers then name the ring allocated after the free
  } cases[] = {
      {"transmit unit over a ring allocated after the free", false, true, kUnit, true},
      {"receive unit without a ring", false, false, kUnit, false},
      // A function's transmit unit turns its queue on without selecting it.
      {"function's transmit unit over a ring allocated after the free", true, true, kUnit, false},
      {"function's queue selected over a ring allocated after the free", true, true, kSelect, true},
      {"function's receive unit without a ring", true, false, kUnit, false},
  };
  for (int gi = 0; gi < 4; ++gi)
    for (const Case &c : cases) {
      // The board gives the second and third generations virtual functions.
      if (c.virtualFunction && gi != 1 && gi != 2) continue;
      const tentest::Generation &g = kGenerations[gi];
      SCOPED_TRACE(std::string(g.name) + ": " + c.name);
      sim::nic::Function &f = Model(g);
      ZYL_ADAPTER *adapter = c.virtualFunction ? OpenVf(g, 1, 0x81000000u) : Open(g, kHardware);
      ASSERT_NE(adapter, nullptr);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      UnitsOn(adapter);
      const uint32_t block = (c.transmit ? 0x6000 : 0x1000) + 64 * (c.virtualFunction ? 4 : 0);
      EXPECT_EQ(c.transmit ? ZylFreeTransmitResources(adapter) : ZylFreeReceiveResources(adapter), 0u);
      for (uint32_t reg : {0x00u, 0x04u, 0x08u, 0x10u, 0x18u}) EXPECT_EQ(f.Peek(block + reg), 0u) << "register " << reg;
      if (c.transmit) ASSERT_EQ(ZylAllocateTransmitResources(adapter, 0, nullptr), 0u);
      if (c.how == kSelect) EXPECT_EQ(ZylSetCurrentTransmitQueue(adapter, 0), 1u);
      else EXPECT_EQ(c.transmit ? ZylSetTransmitUnit(adapter, 1) : ZylSetReceiveUnit(adapter, 1), 0u);
      EXPECT_TRUE(On(f, block + 0x28));
      if (c.named) {
        ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
        EXPECT_EQ(f.Peek(block), (uint32_t)tx->RingPhysical);
        EXPECT_EQ(f.Peek(block + 8), tx->DescriptorCount * 16u);
        if (!c.virtualFunction) Send(adapter, f);
      } else {
        EXPECT_EQ(f.Peek(block + 8), 0u);
      }
      while (!open_.empty()) Release(open_.back());
    }
}

// A transmit queue selected over a ring that cannot be had is still turned
// on, as before, but over no ring: the free left its registers naming none.
// The DMA memory runs out right after the start and the shared buffers
// taken again.
class TenFailedSelect : public tentest::Board, public ::testing::WithParamInterface<int> {
 protected:
  TenFailedSelect()
      : Board("fault.pcie.dma_fail_after = " + std::to_string(StartAllocations() + Buffers()) + "\n") {}
  static int Buffers() { return GetParam() == 0 ? 64 : 128; }
  // The transmit buffers, a ring and a head write-back word a queue, and
  // receive queue 0's ring and 64 buffers.
  static int StartAllocations() { return Buffers() + (GetParam() == 0 ? 32 : 128) * 2 + 1 + 64; }
};

TEST_P(TenFailedSelect, ASelectionWithoutARingReachesNoFreedMemory) {
  const tentest::Generation &g = kGenerations[GetParam()];
  sim::nic::Function &f = Model(g);
  ZYL_ADAPTER *adapter = Open(g, kHardware);
  ASSERT_EQ(ZylStartAdapter(adapter), 0u);
  EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
  EXPECT_EQ(ZylFreeTransmitResources(adapter), 0u);
  EXPECT_EQ(ZylSetCurrentTransmitQueue(adapter, 0), 0xC86A2013u);
  EXPECT_EQ(ZylZorbTxQueueOf(adapter, 0)->Ring, nullptr);
  EXPECT_NE(f.Peek(kTxControl0) & kEnable, 0u);
  EXPECT_EQ(f.Peek(kTxControl0 - 0x28 + 8), 0u);
  Release(adapter);
}

INSTANTIATE_TEST_SUITE_P(EveryGeneration, TenFailedSelect, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) { return kGenerations[info.param].name; });

// The head write-back word of a method that counted with it, freed with the
// queue: a queue programmed later under another method does not write its
// head there.
TEST_F(TenRelease, AFreedHeadWriteBackWordIsNotWrittenLater) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *adapter = Open(g, kHardware);
    ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, 4, 1), 0u);
    ASSERT_EQ(ZylStartAdapter(adapter), 0u);
    ASSERT_NE(f.Peek(0x6038) & 1u, 0u);
    EXPECT_EQ(ZylFreeTransmitResources(adapter), 0u);
    EXPECT_EQ(f.Peek(0x6038), 0u);
    EXPECT_EQ(f.Peek(0x603C), 0u);
    ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, 0, 1), 0u);
    EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
    EXPECT_TRUE(On(f, kTxControl0));
    EXPECT_EQ(f.Peek(0x6038) & 1u, 0u);
    Send(adapter, f);
    Release(adapter);
  }
}

// The board's check itself: a queue turned on, or handed descriptors, over
// memory the software does not hold is named; over a held ring it is not.
TEST_F(TenRelease, TheBoardSeesAQueueOnOverMemoryNotHeld) {
  sim::nic::Function &f = Model(kGenerations[1]);
  EFI_PHYSICAL_ADDRESS held = 0;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &held), EFI_SUCCESS);
  const uint64_t notHeld = held + 0x100000;
  struct Case {
    const char *name;
    uint32_t block, reg;  // the register whose write shows it
    uint64_t ring, headWriteBack;
    const char *seen;  // what the fault names, or null
  } cases[] = {
      {"transmit ring", 0x6000 + 64 * 3, 0x28, notHeld, 0, "transmit ring of queue 3"},
      {"transmit ring held", 0x6000 + 64 * 3, 0x28, held, 0, nullptr},
      {"head write-back word", 0x6000 + 64 * 3, 0x28, held, notHeld, "head write-back word of queue 3"},
      {"receive ring", 0x1000 + 64 * 5, 0x28, notHeld, 0, "receive ring of queue 5"},
      {"receive ring from 64", 0xC000 + 64 * 70, 0x28, notHeld, 0, "receive ring of queue 70"},
      {"receive tail", 0x1000 + 64 * 5, 0x18, notHeld, 0, "receive ring of queue 5"},
      {"transmit tail", 0x6000 + 64 * 3, 0x18, notHeld, 0, "transmit ring of queue 3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    f.Poke(c.block + 0x00, (uint32_t)c.ring);
    f.Poke(c.block + 0x04, (uint32_t)(c.ring >> 32));
    f.Poke(c.block + 0x08, 8 * 16);
    f.Poke(c.block + 0x38, c.headWriteBack == 0 ? 0 : (uint32_t)c.headWriteBack | 1);
    f.Poke(c.block + 0x3C, (uint32_t)(c.headWriteBack >> 32));
    // A tail write counts only while the queue is on.
    if (c.reg != 0x28) f.Poke(c.block + 0x28, kEnable);
    f.Write(0x4A80, 4, 1);  // transmit DMA on
    f.Write(c.block + c.reg, 4, c.reg == 0x28 ? kEnable : 1);
    // Any other line is left to fail the test.
    if (c.seen != nullptr)
      EXPECT_EQ(sim::ClaimSoftwareFaults(std::string("the ") + c.seen + " is on over memory").size(), 1u);
    f.Write(c.block + 0x28, 4, 0);
  }
  ASSERT_EQ(gBS->FreePages(held, 1), EFI_SUCCESS);
}

// Transmit DMA switched on sends from the ring the registers name: a ring
// (or head write-back word) named after the queue went on, over memory the
// software does not hold, is named as at the enable and at a tail, and
// nothing is sent from it. Every generation with the switch.
TEST_F(TenRelease, TransmitDmaOnChecksARingNamedAfterTheEnable) {
  EFI_PHYSICAL_ADDRESS held = 0;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &held), EFI_SUCCESS);
  const uint64_t notHeld = held + 0x100000;
  const uint32_t block = 0x6000 + 64 * 3;
  struct Case {
    const char *name;
    uint64_t ring, headWriteBack;
    const char *seen;
  } cases[] = {
      {"ring", notHeld, 0, "transmit ring of queue 3"},
      {"head write-back word", held, notHeld, "head write-back word of queue 3"},
  };
  for (int g = 1; g < 4; ++g)
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(kGenerations[g].name) + ", " + c.name);
      sim::nic::Function &f = Model(kGenerations[g]);
      const size_t sent = sim::nic::tengig::SentFrames(f).size();
      f.Write(0x4A80, 4, 0);  // transmit DMA off: what is handed over waits
      f.Poke(block + 0x00, (uint32_t)held);
      f.Poke(block + 0x04, (uint32_t)(held >> 32));
      f.Poke(block + 0x08, 8 * 16);
      f.Write(block + 0x28, 4, kEnable);
      f.Write(block + 0x18, 4, 1);
      // Named after the enable and the tail.
      f.Poke(block + 0x00, (uint32_t)c.ring);
      f.Poke(block + 0x04, (uint32_t)(c.ring >> 32));
      f.Poke(block + 0x38, c.headWriteBack == 0 ? 0 : (uint32_t)c.headWriteBack | 1);
      f.Poke(block + 0x3C, (uint32_t)(c.headWriteBack >> 32));
      f.Write(0x4A80, 4, 1);
      EXPECT_EQ(sim::ClaimSoftwareFaults(std::string("the ") + c.seen + " is on over memory").size(), 1u);
      EXPECT_EQ(sim::nic::tengig::SentFrames(f).size(), sent);
      EXPECT_EQ(f.Peek(block + 0x10), 0u) << "the head stays";
      f.Write(block + 0x28, 4, 0);
      f.Poke(block + 0x10, 0);
      f.Poke(block + 0x18, 0);
      f.Poke(block + 0x38, 0);
    }
  ASSERT_EQ(gBS->FreePages(held, 1), EFI_SUCCESS);
}

// A virtual function's queues are its parent's: its frees and its release,
// whatever its flags, turn them off before the rings go.
TEST_F(TenRelease, VirtualFunctionsTurnTheirQueuesOff) {
  struct Case {
    int generation;
    uint32_t function, flags;
  } cases[] = {
      {1, 2, 0}, {1, 5, 0x80000000u | 0x01000000u}, {2, 1, 0}, {2, 6, 0x80000000u | 0x01000000u},
  };
  for (const Case &c : cases) {
    const tentest::Generation &g = kGenerations[c.generation];
    SCOPED_TRACE(std::string(g.name) + " function " + std::to_string(c.function));
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *vf = OpenVf(g, c.function, c.flags);
    ASSERT_NE(vf, nullptr);
    const uint32_t tx = kTxControl0 + 64 * 4 * c.function, rx = kRxControl0 + 64 * 4 * c.function;
    if (c.flags != 0) {
      ASSERT_EQ(ZylStartAdapter(vf), 0u);
      UnitsOn(vf);
      ASSERT_TRUE(On(f, tx));
      ASSERT_TRUE(On(f, rx));
      EXPECT_EQ(ZylFreeTransmitResources(vf), 0u);
      EXPECT_EQ(ZylFreeReceiveResources(vf), 0u);
      EXPECT_FALSE(On(f, tx));
      EXPECT_FALSE(On(f, rx));
    }
    EXPECT_EQ(ZylSetCurrentTransmitQueue(vf, 0), 0u);
    EXPECT_EQ(ZylSetCurrentReceiveQueue(vf, 0), 0u);
    UnitsOn(vf);
    ASSERT_TRUE(On(f, tx));
    ASSERT_TRUE(On(f, rx));
    Release(vf);
    EXPECT_FALSE(On(f, tx));
    EXPECT_FALSE(On(f, rx));
    while (!open_.empty()) Release(open_.back());
  }
}

// A start that fails on the receive side after the transmit unit enabled
// queue 0 on its ring: the release turns the queue off before the ring goes.
// The DMA memory runs out a few receive buffers into the start (the transmit
// side takes its buffers, then a ring and a head write-back word a queue).
class TenFailedStart : public tentest::Board, public ::testing::WithParamInterface<int> {
 protected:
  TenFailedStart() : Board("fault.pcie.dma_fail_after = " + std::to_string(TransmitAllocations() + 5) + "\n") {}
  static int TransmitAllocations() { return GetParam() == 0 ? 64 + 32 * 2 : 128 + 128 * 2; }
};

TEST_P(TenFailedStart, ReleaseAfterAFailedStart) {
  const tentest::Generation &g = kGenerations[GetParam()];
  sim::nic::Function &f = Model(g);
  ZYL_ADAPTER *adapter = Open(g, kHardware);
  EXPECT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
  ASSERT_NE(f.Peek(kTxControl0) & kEnable, 0u);
  EXPECT_EQ(ZylStartAdapter(adapter), 0xC86A2013u);
  EXPECT_EQ(ZylZorbRxQueueOf(adapter, 0)->Ring, nullptr);
  Release(adapter);
  EXPECT_EQ(f.Peek(kTxControl0) & kEnable, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryGeneration, TenFailedStart, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) { return kGenerations[info.param].name; });

// The queue-enabled answer reads only the queues' own control registers:
// past the physical function's count, or a function's four queues, the
// offset would name a register of another block, here made to show bit 25.
TEST_F(TenRelease, QueueEnabledEndsWithTheQueues) {
  sim::nic::Function &f = Model(kGenerations[1]);
  ZYL_ADAPTER *pf = Open(kGenerations[1]);
  ZYL_ADAPTER *vf = OpenVf(kGenerations[1], 2, 0);
  ASSERT_NE(vf, nullptr);
  struct Case {
    ZYL_ADAPTER *adapter;
    uint32_t queue;
    uint8_t transmit;
    uint32_t control;  // the register the queue's offset names
    bool enabled;
  } cases[] = {
      {pf, 127, 1, kTxControl0 + 64 * 127, true}, {pf, 128, 1, kTxControl0 + 64 * 128, false},
      {pf, 127, 0, 0xC028 + 64 * 127, true},     {pf, 128, 0, 0xC028 + 64 * 128, false},
      {vf, 3, 1, kTxControl0 + 64 * 11, true},    {vf, 4, 1, 0x2128, false},  // the function's four queues
      {vf, 3, 0, kRxControl0 + 64 * 11, true},    {vf, 4, 0, 0x1128, false},
  };
  for (const Case &c : cases) {
    const uint32_t before = f.Peek(c.control);
    f.Poke(c.control, before | kEnable);
    EXPECT_EQ(ZylIsQueueEnabled(c.adapter, c.queue, c.transmit), c.enabled)
        << (c.adapter == vf ? "function" : "parent") << " queue " << c.queue << " transmit " << (int)c.transmit;
    f.Poke(c.control, before);
  }
}

// A queue that does not turn off keeps its memory: the frees, the move and
// the blast answer "Resource is unavailable" and leave the rings where the
// controller still reads them; the queues that did go off are freed, and the
// blast gives them the default rings back.
// The same fault switched on while the board runs, without its key.
class TenReleaseStuck : public TenRelease {
 protected:
  TenReleaseStuck() : TenRelease("fault.tengig.queue_stays_on = yes\n") {}
};

void TenRelease::KeepsItsMemory(const tentest::Generation &g) {
  sim::nic::Function &f = Model(g);
  ZYL_ADAPTER *adapter = Running(g);
  ZylZorbTxQueue *tx = ZylZorbTxQueueOf(adapter, 0);
  ZylZorbRxQueue *rx = ZylZorbRxQueueOf(adapter, 0);
  uint8_t *txRing = tx->Ring, *rxRing = rx->Ring;
  EXPECT_EQ(ZylFreeTransmitResources(adapter), kUnavailable);
  // Queues without the fault's hold went: queue 1 was never enabled.
  ZylZorbTxQueue *other = ZylZorbTxQueueOf(adapter, 1);
  EXPECT_EQ(other->Ring, nullptr);
  EXPECT_EQ(ZylFreeReceiveResources(adapter), kUnavailable);
  EXPECT_EQ(ZylFreeReceiveResourcesPerQueue(adapter, 0), kUnavailable);
  EXPECT_EQ(ZylAllocateReceiveResourcesOnQueue(adapter, 3, 0), kUnavailable);
  uint32_t total = 100;
  EXPECT_EQ(ZylAllocateTxBlastResources(adapter, 1500, &total), kUnavailable);
  EXPECT_EQ(tx->Ring, txRing);
  EXPECT_EQ(rx->Ring, rxRing);
  EXPECT_NE(adapter->TransmitBufferPool.Entries, nullptr);
  EXPECT_EQ(ZylZorbRxQueueOf(adapter, 3)->Ring, nullptr);
  // The blast's refused free: queue 1 has a default ring again, programmed.
  ASSERT_NE(other->Ring, nullptr);
  EXPECT_EQ(other->DescriptorCount, 8u);
  EXPECT_EQ(f.Peek(0x6040), (uint32_t)other->RingPhysical);
  EXPECT_EQ(f.Peek(0x6048), 8u * 16);
  EXPECT_TRUE(On(f, kTxControl0));
  Send(adapter, f);
  // Once the queues do go off, the release gives everything back.
  sim::nic::tengig::SetQueuesStayOn(f, false);
  Release(adapter);
}

TEST_F(TenReleaseStuck, AQueueThatStaysOnKeepsItsMemory) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    KeepsItsMemory(g);
    sim::nic::tengig::SetQueuesStayOn(Model(g), true);
  }
}

TEST_F(TenRelease, AQueueMadeToStayOnWhileTheBoardRunsKeepsItsMemory) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    sim::nic::tengig::SetQueuesStayOn(Model(g), true);
    KeepsItsMemory(g);
  }
}

}  // namespace

namespace {

// A release turns off only what its handle turned on or holds memory on:
// a queue another driver runs (queue 0 as a driver leaves it; the physical
// function's queue 0 under a function's release; a function's queue the
// physical function's free finds reprogrammed with the function's ring)
// stays on.
TEST_F(TenRelease, AReleaseLeavesAloneWhatAnotherDriverRuns) {
  for (const tentest::Generation &g : kGenerations) {
    SCOPED_TRACE(g.name);
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *adapter = Open(g);
    ASSERT_EQ(ZylWriteMacRegister32(adapter, kTxControl0, kEnable), 0u);
    ASSERT_EQ(ZylWriteMacRegister32(adapter, kRxControl0, kEnable), 0u);
    Release(adapter);
    EXPECT_TRUE(On(f, kTxControl0));
    EXPECT_TRUE(On(f, kRxControl0));
    f.Write(kTxControl0, 4, 0);
    f.Write(kRxControl0, 4, 0);
  }
  for (int gi : {1, 2}) {
    const tentest::Generation &g = kGenerations[gi];
    SCOPED_TRACE(g.name);
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *pf = Running(g);
    // The physical function ran transmit queue 4 before the function came.
    ASSERT_EQ(ZylSetCurrentTransmitQueue(pf, 4), 1u);
    ASSERT_EQ(ZylSetCurrentTransmitQueue(pf, 0), 1u);
    ZYL_ADAPTER *vf = OpenVf(g, 1, 0x81000000u);
    ASSERT_NE(vf, nullptr);
    ASSERT_EQ(ZylStartAdapter(vf), 0u);
    UnitsOn(vf);
    const uint32_t vfTx = kTxControl0 + 64 * 4;
    ASSERT_TRUE(On(f, vfTx));
    const uint32_t vfRing = f.Peek(vfTx - 0x28);
    // The physical function's free: queue 4 runs the function's ring.
    EXPECT_EQ(ZylFreeTransmitResources(pf), 0u);
    EXPECT_TRUE(On(f, vfTx));
    EXPECT_EQ(f.Peek(vfTx - 0x28), vfRing);
    EXPECT_FALSE(On(f, kTxControl0));
    ASSERT_EQ(ZylSetTransmitUnit(pf, 1), 0u);
    // The function's release, and its parent handle's: the physical
    // function's queue 0 runs on.
    Release(vf);
    EXPECT_TRUE(On(f, kTxControl0)) << "after the function release";
    EXPECT_TRUE(On(f, kRxControl0));
    Send(pf, f);
    while (!open_.empty()) Release(open_.back());
  }
}

// A function opened without the hardware set-up runs on its parent's queue
// that the physical function's start left on: its queue set-up takes the
// queue off the parent's ring before naming its own, so the parent's free
// gives back a ring nothing walks, and the function's queues then run on
// the function's rings, both ways.
TEST_F(TenRelease, AFunctionsQueueSetUpTakesARunningQueueOffItsOldRing) {
  for (int gi : {1, 2}) {
    const tentest::Generation &g = kGenerations[gi];
    SCOPED_TRACE(g.name);
    sim::nic::Function &f = Model(g);
    ZYL_ADAPTER *pf = Open(g, kHardware);
    ASSERT_EQ(ZylStartAdapter(pf), 0u);
    UnitsOn(pf);
    (void)ZylSetCurrentTransmitQueue(pf, 4);
    (void)ZylSetCurrentTransmitQueue(pf, 0);
    const uint32_t vfTx = kTxControl0 + 64 * 4, vfRx = kRxControl0 + 64 * 4;
    ASSERT_TRUE(On(f, vfTx));
    ZYL_ADAPTER *vf = OpenVf(g, 1, 0);
    ASSERT_NE(vf, nullptr);
    (void)ZylSetCurrentTransmitQueue(vf, 0);
    EXPECT_EQ(ZylSetCurrentReceiveQueue(vf, 0), 0u);
    EXPECT_EQ(ZylFreeTransmitResources(pf), 0u);
    EXPECT_EQ(ZylFreeReceiveResources(pf), 0u);
    UnitsOn(vf);
    ASSERT_TRUE(On(f, vfTx));
    ASSERT_TRUE(On(f, vfRx));
    // What the queues reach is the function's rings and nothing else.
    const uint64_t txRing = (uint64_t)f.Peek(vfTx - 0x24) << 32 | f.Peek(vfTx - 0x28);
    const uint64_t rxRing = (uint64_t)f.Peek(vfRx - 0x24) << 32 | f.Peek(vfRx - 0x28);
    std::vector<sim::nic::DmaUse> uses;
    f.AddDmaUses(uses);
    std::vector<uint64_t> rings;
    for (const sim::nic::DmaUse &u : uses)
      if (u.what.find("ring of queue 4") != std::string::npos) rings.push_back(u.base);
    std::sort(rings.begin(), rings.end());
    std::vector<uint64_t> expected{txRing, rxRing};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rings, expected);
    Send(vf, f);
    while (!open_.empty()) Release(open_.back());
  }
}

// A queue that stays on at release: the release goes on with the rest of
// its teardown (mappings, module record, a function's parent handle) and
// answers "Resource is unavailable"; the ring, the head write-back word, the
// buffers and the queue arrays naming them stay allocated (the board would
// note any of them given back under the queue). Once the queue goes off,
// another handle of the same function takes the kept memory over and gives
// it back, so that nothing else is outstanding.
struct KeptMemory {
  ZylQueueInfo *transmit, *receive;
  ZylTransmitBufferPool pool;
};

KeptMemory KeptBy(ZYL_ADAPTER *adapter) {
  auto *module = static_cast<ZylZorbAdapterInterface *>(adapter->ModuleHardware);
  return {module->TransmitQueues, module->ReceiveQueues, adapter->TransmitBufferPool};
}

void HandOver(ZYL_ADAPTER *adapter, const KeptMemory &kept) {
  auto *module = static_cast<ZylZorbAdapterInterface *>(adapter->ModuleHardware);
  ZylFreeMemory(module->TransmitQueues, __FILE__, __LINE__);
  ZylFreeMemory(module->ReceiveQueues, __FILE__, __LINE__);
  module->TransmitQueues = kept.transmit;
  module->ReceiveQueues = kept.receive;
  adapter->TransmitBufferPool = kept.pool;
}

TEST_F(TenReleaseStuck, AReleaseWhoseQueueStaysOnKeepsItsMemoryAndSaysSo) {
  struct Case {
    int generation;
    bool virtualFunction;
  } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {1, true}, {2, true}};
  for (const Case &c : cases) {
    const tentest::Generation &g = kGenerations[c.generation];
    SCOPED_TRACE(std::string(g.name) + (c.virtualFunction ? " function" : ""));
    sim::nic::Function &f = Model(g);
    const testbed::Outstanding before = testbed::Outstanding::Now();
    ZYL_ADAPTER *adapter = nullptr;
    if (c.virtualFunction) {
      adapter = OpenVf(g, 1, 0x81000000u);
      ASSERT_NE(adapter, nullptr);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      UnitsOn(adapter);
    } else {
      adapter = Open(g, kHardware);
      ASSERT_EQ(ZylSetResourceCalculationMethod(adapter, 4, 1), 0u);
      ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      UnitsOn(adapter);
    }
    const uint32_t block = c.virtualFunction ? 64 * 4 : 0;
    ZYL_ADAPTER *parent = c.virtualFunction ? ZylZorbVirt(adapter)->Parent : nullptr;
    const KeptMemory kept = KeptBy(adapter);
    ASSERT_NE(kept.transmit, nullptr);
    open_.erase(std::find(open_.begin(), open_.end(), adapter));
    EXPECT_EQ(ZylReleaseAdapter(adapter), kUnavailable);
    const testbed::Outstanding after = testbed::Outstanding::Now();
    // The windows are unmapped; a function's parent handle (its own, not
    // the physical function the test opened) is released.
    if (parent == nullptr) EXPECT_EQ(after.layer.Mappings, before.layer.Mappings) << "windows unmapped";
    else EXPECT_FALSE(ZylIsAdapterHandleValid(parent, __FILE__, __LINE__)) << "parent handle released";
    EXPECT_GT(after.layer.DmaBuffers, before.layer.DmaBuffers) << "the kept memory stays";
    EXPECT_TRUE(On(f, kTxControl0 + block));
    // The queues go off; a new handle of the function gives the memory back.
    sim::nic::tengig::SetQueuesStayOn(f, false);
    f.Write(kTxControl0 + block, 4, 0);
    f.Write(kRxControl0 + block, 4, 0);
    ZYL_ADAPTER *again = c.virtualFunction ? OpenVf(g, 1, 0x81000000u) : Open(g);
    ASSERT_NE(again, nullptr);
    HandOver(again, kept);
    while (!open_.empty()) Release(open_.back());
    EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
    sim::nic::tengig::SetQueuesStayOn(f, true);
  }
}

}  // namespace

namespace {

// The board's view of a queue: what it was turned on with and handed at
// its tail, not what its registers say now; the transmit buffers it holds
// between head and tail; the flash window inside BAR 0.
class TenBoardView : public TenRelease {
 protected:
  EFI_PHYSICAL_ADDRESS Page() {
    EFI_PHYSICAL_ADDRESS p = 0;
    EXPECT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &p), EFI_SUCCESS);
    return p;
  }
  static void Name(sim::nic::Function &f, uint32_t block, uint64_t ring) {
    f.Write(block + 0x00, 4, (uint32_t)ring);
    f.Write(block + 0x04, 4, (uint32_t)(ring >> 32));
    f.Write(block + 0x08, 4, ring == 0 ? 0 : 8 * 16);
  }
};

TEST_F(TenBoardView, AQueueKeepsWhatItWasTurnedOnWithUntilItGoesOff) {
  sim::nic::Function &f = Model(kGenerations[1]);
  struct Case {
    const char *name;
    uint32_t block;
    bool programFirst;  // ring named before the queue goes on; else after, then a tail
    const char *seen;
  } cases[] = {
      {"transmit, named then on", 0x6000 + 64 * 3, true, "transmit ring of queue 3"},
      {"receive, on then named and handed a tail", 0x1000 + 64 * 5, false, "receive ring of queue 5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const EFI_PHYSICAL_ADDRESS ring = Page();
    if (c.programFirst) Name(f, c.block, ring);
    f.Write(c.block + 0x28, 4, kEnable);
    if (!c.programFirst) {
      Name(f, c.block, ring);
      f.Write(c.block + 0x18, 4, 7);
    }
    // The registers name no ring any more, the queue is still on.
    Name(f, c.block, 0);
    ASSERT_EQ(gBS->FreePages(ring, 1), EFI_SUCCESS);
    EXPECT_EQ(sim::ClaimSoftwareFaults(std::string("given back while the ") + c.seen).size(), 1u);
    f.Write(c.block + 0x28, 4, 0);
  }
}

TEST_F(TenBoardView, TransmitBuffersBetweenHeadAndTailAreInUse) {
  sim::nic::Function &f = Model(kGenerations[1]);
  const uint32_t block = 0x6000 + 64 * 3;
  const EFI_PHYSICAL_ADDRESS ring = Page(), buffer = Page();
  uint8_t d[16] = {};
  for (int i = 0; i < 8; ++i) d[i] = (uint8_t)(buffer >> (8 * i));
  const uint32_t command = 0x0B000000u | 64;
  for (int i = 0; i < 4; ++i) d[8 + i] = (uint8_t)(command >> (8 * i));
  memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(ring)), d, sizeof(d));
  Name(f, block, ring);
  f.Write(0x4A80, 4, 0);  // transmit DMA off: the descriptor waits
  f.Write(block + 0x28, 4, kEnable);
  f.Write(block + 0x18, 4, 1);
  ASSERT_EQ(gBS->FreePages(buffer, 1), EFI_SUCCESS);
  EXPECT_EQ(sim::ClaimSoftwareFaults("given back while the transmit buffer 0 of queue 3").size(), 1u);
  f.Write(block + 0x28, 4, 0);
  ASSERT_EQ(gBS->FreePages(ring, 1), EFI_SUCCESS);
}

// What this handle turned off again (the transmit unit, a receive queue
// disabled, a stop, a reset, a function's stop and reset) is no longer its
// own: a queue another driver then runs on its own ring stays on through
// the release, on every generation.
TEST_F(TenBoardView, AQueueThisHandleTurnedOffIsLeftToTheNextDriver) {
  enum How { kUnitOff, kDisable, kStop, kReset };
  struct Case {
    const char *name;
    How how;
    uint32_t queue;
    bool transmit, virtualFunction;
  } cases[] = {
      {"transmit unit off", kUnitOff, 0, true, false},
      {"receive queue disabled", kDisable, 5, false, false},
      {"stop, transmit", kStop, 5, true, false},
      {"stop, receive", kStop, 5, false, false},
      {"reset, transmit", kReset, 5, true, false},
      {"reset, receive", kReset, 5, false, false},
      {"function's stop, transmit", kStop, 0, true, true},
      {"function's stop, receive", kStop, 0, false, true},
      {"function's reset, transmit", kReset, 0, true, true},
      {"function's reset, receive", kReset, 0, false, true},
  };
  for (int gi = 0; gi < 4; ++gi)
    for (const Case &c : cases) {
      if (c.virtualFunction && gi != 1 && gi != 2) continue;
      const tentest::Generation &g = kGenerations[gi];
      SCOPED_TRACE(std::string(g.name) + ": " + c.name);
      sim::nic::Function &f = Model(g);
      // Function 1's one queue is its parent's queue 4; opened with the
      // hardware set-up but without the release's stop.
      ZYL_ADAPTER *adapter = c.virtualFunction ? OpenVf(g, 1, 0x01000000u) : Open(g);
      ASSERT_NE(adapter, nullptr);
      if (c.virtualFunction) ASSERT_EQ(ZylStartAdapter(adapter), 0u);
      const uint32_t queue = c.queue + (c.virtualFunction ? 4 : 0);
      const uint32_t block = (c.transmit ? 0x6000 : 0x1000) + 64 * queue;
      if (c.how == kUnitOff) ASSERT_EQ(ZylSetTransmitUnit(adapter, 1), 0u);
      else if (c.transmit) (void)ZylSetCurrentTransmitQueue(adapter, c.queue);
      else ASSERT_EQ(ZylSetCurrentReceiveQueue(adapter, c.queue), 0u);
      ASSERT_TRUE(On(f, block + 0x28));
      switch (c.how) {
        case kUnitOff: ASSERT_EQ(ZylSetTransmitUnit(adapter, 0), 0u); break;
        case kDisable: ASSERT_EQ(ZylDisableQueue(adapter, c.queue), 0u); break;
        case kStop: ASSERT_EQ(ZylStopAdapter(adapter), 0u); break;
        case kReset: (void)ZylResetAdapter(adapter); break;
      }
      ASSERT_FALSE(On(f, block + 0x28));
      // Another driver's ring on the queue.
      const EFI_PHYSICAL_ADDRESS ring = Page();
      Name(f, block, ring);
      f.Write(block + 0x28, 4, kEnable);
      while (!open_.empty()) Release(open_.back());
      EXPECT_TRUE(On(f, block + 0x28));
      EXPECT_EQ(f.Peek(block), (uint32_t)ring);
      f.Write(block + 0x28, 4, 0);
      Name(f, block, 0);
      ASSERT_EQ(gBS->FreePages(ring, 1), EFI_SUCCESS);
    }
}

// Every access width, read and write, at each offset class of the flash
// window's end, on both window placements: one that runs past the part is
// noted, once. The writes give all ones, which programs no bit.
TEST_F(TenBoardView, TheFlashWindowEndsWithThePart) {
  for (int gi : {1, 2, 3}) {
    sim::nic::Function &f = Model(kGenerations[gi]);
    const uint64_t flashBytes = 1ull << (0xC22415 & 0xFF);
    const uint64_t end = f.BarBase(0) + (gi == 3 ? 0x40000 : 0x20000) + flashBytes;
    for (int width : {1, 2, 4})
      for (bool write : {false, true})
        for (uint32_t back = 1; back <= 8; ++back) {
          SCOPED_TRACE(std::string(kGenerations[gi].name) + (write ? " write" : " read") + " width " +
                       std::to_string(width) + " back " + std::to_string(back));
          const uint64_t at = end - back;
          switch (width) {
            case 1: write ? PhysWrite8(at, 0xFF) : (void)PhysRead8(at); break;
            case 2: write ? PhysWrite16(at, 0xFFFF) : (void)PhysRead16(at); break;
            default: write ? PhysWrite32(at, 0xFFFFFFFFu) : (void)PhysRead32(at); break;
          }
          char line[96];
          snprintf(line, sizeof line, "a %d-byte access at 0x%llx runs past the flash window's", width,
                   (unsigned long long)(flashBytes - back));
          EXPECT_EQ(sim::ClaimSoftwareFaults(line).size(), back < (uint32_t)width ? 1u : 0u);
        }
  }
}

// Leaves the queue arrays as an open that could not allocate them leaves
// them: the receive array, and with transmit the transmit array too.
void TakeQueueArraysAway(ZYL_ADAPTER *adapter, bool transmit) {
  auto *module = static_cast<ZylZorbAdapterInterface *>(adapter->ModuleHardware);
  ZylFreeMemory(module->ReceiveQueues, __FILE__, __LINE__);
  module->ReceiveQueues = nullptr;
  if (!transmit) return;
  ZylFreeMemory(module->TransmitQueues, __FILE__, __LINE__);
  module->TransmitQueues = nullptr;
}

// A function's start with hardware set-up over an open whose receive array
// could not be allocated: the receive allocation answers success without
// it, and the start refuses ("Resource is unavailable") instead of setting
// the descriptor type of queues that are not there; likewise the physical
// function's start.
TEST_F(TenRelease, AStartWithoutTheReceiveArrayRefuses) {
  for (bool virtualFunction : {false, true}) {
    SCOPED_TRACE(virtualFunction ? "function" : "physical function");
    ZYL_ADAPTER *adapter = virtualFunction ? OpenVf(kGenerations[1], 1, 0x81000000u) : Open(kGenerations[1], kHardware);
    ASSERT_NE(adapter, nullptr);
    TakeQueueArraysAway(adapter, false);
    EXPECT_EQ(ZylStartAdapter(adapter), kUnavailable);
    while (!open_.empty()) Release(open_.back());
  }
}

// An open whose queue arrays could not be allocated is still an open (the
// open does not test those allocations): every entry that uses the arrays
// refuses instead of reaching through a null array, the blast among them,
// on a physical and on a virtual function. The arrays are taken away as
// such an open leaves them.
TEST_F(TenRelease, EveryEntryRefusesWithoutTheQueueArrays) {
  for (bool virtualFunction : {false, true}) {
    SCOPED_TRACE(virtualFunction ? "function" : "physical function");
    ZYL_ADAPTER *adapter = virtualFunction ? OpenVf(kGenerations[1], 1, 0x81000000u) : Open(kGenerations[1], kHardware);
    ASSERT_NE(adapter, nullptr);
    TakeQueueArraysAway(adapter, true);
    uint32_t total = 100;
    // A function has no blast slot.
    EXPECT_EQ(ZylAllocateTxBlastResources(adapter, 1500, &total), virtualFunction ? 0xC86A0003u : kUnavailable);
    EXPECT_NE(ZylStartAdapter(adapter), 0u);
    EXPECT_NE(ZylAllocateTransmitResources(adapter, 0, nullptr), 0u);
    (void)ZylSetTxDescriptorType(adapter, 1);
    (void)ZylSetRxDescriptorType(adapter, 1);
    UnitsOn(adapter);
    uint8_t frame[64] = {};
    EXPECT_NE(ZylLoadPacketIntoBuffer(adapter, frame, sizeof(frame)), 0u);
    EXPECT_NE(ZylTransmitData(adapter, frame, sizeof(frame), nullptr), 0u);
    while (!open_.empty()) Release(open_.back());
  }
}

}  // namespace
