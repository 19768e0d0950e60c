// The board's two checks of faults that real hardware would show only
// later: DMA memory given back under an enabled unit, and a register access
// that runs past its set.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic_flash.h"

namespace {

constexpr uint64_t kPage = 4096;

// nic.0 has no family model: a plain register file behind memory BAR 0.
class SoftwareFaultChecks : public ::testing::Test {
 protected:
  void SetUp() override { board_.PowerOn("nic.0 = 3:0.0 abcd 0001\nnic.register_file_size = 0x1000\n"); }
  sim::nic::Function &Fn() { return *sim::nic::FunctionOf(0); }
  paltest::Board board_;
};

TEST_F(SoftwareFaultChecks, MemoryGivenBackUnderAUseIsNamedAndOtherMemoryIsNot) {
  EFI_PHYSICAL_ADDRESS ring = 0, other = 0;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &ring), EFI_SUCCESS);
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &other), EFI_SUCCESS);
  bool enabled = true;
  Fn().SetDmaUses([&](sim::nic::Function &, std::vector<sim::nic::DmaUse> &uses) {
    if (enabled) uses.push_back({ring + kPage + 0x100, 0x40, "test ring"});
  });
  ASSERT_EQ(gBS->FreePages(other, 1), EFI_SUCCESS);
  EXPECT_TRUE(sim::TakeSoftwareFaults().empty());

  ASSERT_EQ(gBS->FreePages(ring, 2), EFI_SUCCESS);
  std::vector<std::string> faults = sim::TakeSoftwareFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("nic.0 03:00.0"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("test ring"), std::string::npos) << faults[0];
  bool logged = false;
  for (const std::string &e : sim::Events()) logged |= e.rfind(sim::kSoftwareFault, 0) == 0;
  EXPECT_TRUE(logged);

  // A unit turned off first: nothing to see.
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &ring), EFI_SUCCESS);
  enabled = false;
  ASSERT_EQ(gBS->FreePages(ring, 2), EFI_SUCCESS);
  EXPECT_TRUE(sim::TakeSoftwareFaults().empty());
}

TEST_F(SoftwareFaultChecks, AUnitOnOverMemoryTheSoftwareDoesNotHoldIsSeen) {
  EFI_PHYSICAL_ADDRESS ring = 0;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &ring), EFI_SUCCESS);
  EXPECT_TRUE(Fn().CheckDmaTarget("test ring", ring, kPage));
  EXPECT_TRUE(Fn().CheckDmaTarget("test ring", ring, 0));
  EXPECT_TRUE(sim::TakeSoftwareFaults().empty());
  // One byte past the pages, then the pages given back.
  EXPECT_FALSE(Fn().CheckDmaTarget("test ring", ring, kPage + 1));
  ASSERT_EQ(gBS->FreePages(ring, 1), EFI_SUCCESS);
  EXPECT_FALSE(Fn().CheckDmaTarget("test ring", ring, 16));
  std::vector<std::string> faults = sim::TakeSoftwareFaults();
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[1].find("test ring is on over memory"), std::string::npos) << faults[1];
}

// Every width at every offset class near the file's end and the BAR's end.
TEST_F(SoftwareFaultChecks, AnAccessRunningPastTheRegisterFileIsSeen) {
  uint64_t bar = Fn().BarBase(0);
  const uint32_t size = Fn().RegisterFileSize();
  for (int width : {1, 2, 4, 8})
    for (uint32_t back = 1; back <= 8; ++back) {
      uint32_t offset = size - back;
      (void)sim::MemoryRead(bar + offset, width);
      size_t seen = sim::TakeSoftwareFaults().size();
      EXPECT_EQ(seen, (uint32_t)width > back ? 1u : 0u) << "width " << width << " at " << offset;
      sim::MemoryWrite(bar + offset, width, 0);
      EXPECT_EQ(sim::TakeSoftwareFaults().size(), seen) << "width " << width << " at " << offset;
    }
}

// The NIC flash register window: every width at every offset class near
// its end.
TEST(NicFlashWindowFaults, AnAccessRunningPastTheWindowIsSeen) {
  paltest::Board board;
  board.PowerOn("nicflash.present = 1\n");
  uint64_t base = sim::nicflash::RegisterBase();
  const uint32_t size = sim::nicflash::kRegisterWindowSize;
  for (int width : {1, 2, 4, 8})
    for (uint32_t back = 1; back <= 8; ++back) {
      uint32_t offset = size - back;
      (void)sim::MemoryRead(base + offset, width);
      std::vector<std::string> seen = sim::ClaimSoftwareFaults("nicflash: a ");
      EXPECT_EQ(seen.size(), (uint32_t)width > back ? 1u : 0u) << "width " << width << " at " << offset;
      if (!seen.empty()) EXPECT_NE(seen[0].find("runs past the register window's 0x20000 bytes"), std::string::npos);
      sim::MemoryWrite(base + offset, width, 0);
      EXPECT_EQ(sim::ClaimSoftwareFaults("nicflash: a ").size(), seen.size()) << "width " << width << " at " << offset;
    }
}

// A gigabit transmit queue reports the ring and head write-back it was
// switched on with: registers rewritten while it runs (as a free that
// leaves the queue on does) do not take the device off that memory.
TEST(GigabitLatchFaults, AQueueHoldsWhatItWasSwitchedOnWith) {
  constexpr uint32_t kTctl = 0x400, kTctlEnable = 1u << 1, kTxQueueControl = 0x3828, kQueueEnable = 1u << 25;
  constexpr uint32_t kBaseLow = 0x3800, kBaseHigh = 0x3804, kLength = 0x3808, kWriteBackLow = 0x3838,
                     kWriteBackHigh = 0x383C;
  for (const char *device : {"10D3", "10C9"}) {
    SCOPED_TRACE(device);
    paltest::Board board;
    board.PowerOn(std::string("nic.0 = 3:0.0 8086 ") + device + "\n");
    sim::nic::Function &f = *sim::nic::FunctionOf(0);
    EFI_PHYSICAL_ADDRESS ring = 0, word = 0;
    ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &ring), EFI_SUCCESS);
    ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &word), EFI_SUCCESS);
    f.Write(kBaseLow, 4, (uint32_t)ring);
    f.Write(kBaseHigh, 4, ring >> 32);
    f.Write(kLength, 4, 256);
    f.Write(kWriteBackLow, 4, (uint32_t)word | 1);
    f.Write(kWriteBackHigh, 4, word >> 32);
    f.Write(kTxQueueControl, 4, kQueueEnable);
    f.Write(kTctl, 4, kTctlEnable);
    for (uint32_t reg : {kBaseLow, kBaseHigh, kLength, kWriteBackLow, kWriteBackHigh}) f.Write(reg, 4, 0);
    ASSERT_EQ(gBS->FreePages(ring, 1), EFI_SUCCESS);
    EXPECT_EQ(sim::ClaimSoftwareFaults("given back while the transmit ring of queue 0 ").size(), 1u);
    ASSERT_EQ(gBS->FreePages(word, 1), EFI_SUCCESS);
    EXPECT_EQ(sim::ClaimSoftwareFaults("given back while the head write-back of queue 0 ").size(), 1u);
    // Off, the queue lets go; on again over no ring, it holds nothing.
    f.Write(kTctl, 4, 0);
    f.Write(kTctl, 4, kTctlEnable);
    ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &ring), EFI_SUCCESS);
    ASSERT_EQ(gBS->FreePages(ring, 1), EFI_SUCCESS);
  }
}


// A VF's queue, under its unit and its own queue enable, comes on when the
// PF sets the VF's bit in its per-VF enable: it takes its ring then, and the
// board sees that ring switched on over memory given back. Off and on again
// by that bit alone, it takes the ring its registers name at the second
// switch. VF 1 of two, so that a bit for another VF is seen to leave it be.
TEST(GigabitLatchFaults, AVfQueueHoldsWhatItsPhysicalFunctionSwitchedItOnWith) {
  constexpr uint32_t kSriovControl = 0x168, kNumVfs = 0x170, kVfEnableAndMemory = 0x19;
  constexpr uint32_t kBaseLow = 0x00, kBaseHigh = 0x04, kLength = 0x08, kQueueControl = 0x28, kQueueEnable = 1u << 25;
  constexpr uint32_t kUnitEnable = 1u << 1, kVf = 1, kOtherVf = 0;
  struct Direction {
    const char *name;
    uint32_t unit, vfEnables, ring;
  };
  constexpr Direction kDirections[] = {{"receive", 0x100, 0xC8C, 0x2800}, {"transmit", 0x400, 0xC90, 0x3800}};
  for (const Direction &d : kDirections) {
    SCOPED_TRACE(d.name);
    paltest::Board board;
    board.PowerOn("nic.0 = 3:0.0 8086 10C9\n");
    sim::nic::Function &pf = *sim::nic::FunctionOf(0);
    pf.ConfigWrite(kNumVfs, 4, 2);
    pf.ConfigWrite(kSriovControl, 4, kVfEnableAndMemory);
    ASSERT_EQ(pf.Vfs().size(), 2u);
    EXPECT_EQ(pf.Read(d.vfEnables, 4), 0u) << "at reset";
    sim::nic::Function &vf = *pf.Vfs()[kVf];
    EFI_PHYSICAL_ADDRESS a = 0, b = 0, c = 0;
    for (EFI_PHYSICAL_ADDRESS *ring : {&a, &b, &c})
      ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, ring), EFI_SUCCESS);
    auto point = [&](EFI_PHYSICAL_ADDRESS ring) {
      vf.Write(d.ring + kBaseLow, 4, (uint32_t)ring);
      vf.Write(d.ring + kBaseHigh, 4, (uint32_t)(ring >> 32));
      vf.Write(d.ring + kLength, 4, ring != 0 ? 4096 : 0);
    };
    // The lines that name the VF's ring at `ring`: given back under it, or
    // switched on over it.
    auto givenBack = [&](EFI_PHYSICAL_ADDRESS ring) {
      char text[96];
      snprintf(text, sizeof(text), "given back while the %s ring of queue 0 (0x%llx,", d.name, (unsigned long long)ring);
      std::vector<std::string> lines = sim::ClaimSoftwareFaults(text);
      for (const std::string &line : lines) EXPECT_NE(line.find(" 03:10.2 "), std::string::npos) << line;
      return lines.size();
    };
    auto switchedOnOver = [&](EFI_PHYSICAL_ADDRESS ring) {
      char text[96];
      snprintf(text, sizeof(text), "the %s ring of queue 0 is on over memory 0x%llx-", d.name, (unsigned long long)ring);
      std::vector<std::string> lines = sim::ClaimSoftwareFaults(text);
      for (const std::string &line : lines) EXPECT_NE(line.find(" 03:10.2 "), std::string::npos) << line;
      return lines.size();
    };

    point(a);
    vf.Write(d.ring + kQueueControl, 4, kQueueEnable);
    pf.Write(d.unit, 4, kUnitEnable);
    pf.Write(d.vfEnables, 4, 1u << kVf);
    point(b);
    pf.Write(d.vfEnables, 4, 1u << kVf | 1u << kOtherVf);
    ASSERT_EQ(gBS->FreePages(a, 1), EFI_SUCCESS);
    EXPECT_EQ(givenBack(a), 1u) << "the ring the VF was switched on with";

    pf.Write(d.vfEnables, 4, 1u << kOtherVf);
    point(c);
    pf.Write(d.vfEnables, 4, 1u << kVf | 1u << kOtherVf);
    point(0);
    ASSERT_EQ(gBS->FreePages(b, 1), EFI_SUCCESS);
    EXPECT_EQ(givenBack(b), 0u) << "named by the registers, never switched on";
    ASSERT_EQ(gBS->FreePages(c, 1), EFI_SUCCESS);
    EXPECT_EQ(givenBack(c), 1u) << "the ring of the second switch";

    pf.Write(d.vfEnables, 4, 1u << kOtherVf);
    point(a);
    EXPECT_EQ(switchedOnOver(a), 0u);
    pf.Write(d.vfEnables, 4, 1u << kVf | 1u << kOtherVf);
    EXPECT_EQ(switchedOnOver(a), 1u) << "switched on over memory given back";
    pf.Write(d.vfEnables, 4, 1u << kVf);
    EXPECT_EQ(switchedOnOver(a), 0u) << "another VF's bit going off switches nothing on";
    pf.Write(d.vfEnables, 4, 0xFFFFFFFFu);
    EXPECT_EQ(pf.Read(d.vfEnables, 4), 0xFFFFFFFFu) << "every bit reads back as written";
    pf.Write(d.vfEnables, 4, 0);
  }
}

}  // namespace
