// An open through the configuration window after an earlier open and
// release of the same chipset LAN: the window's check reads STATUS, so the
// device reset that a full release issues must leave STATUS as a reset
// device reports it, whatever path the earlier open took.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "giglink_open.h"
#include "testbed_accounting.h"

namespace {

namespace gb = sim::nic::gigabit;

constexpr uint32_t kFull = 0xF8000000;  // everything, PCI command set up
constexpr uint32_t kWindow = 1, kIoBar = 2;
constexpr ZYL_STATUS kFlashMissing = 0xC86A200D;

// The chipset LANs whose registers the configuration window reaches.
constexpr uint16_t kWindowDevices[] = {0x1502, 0x153A, 0x1559};

struct Board {
  paltest::Board board;
  explicit Board(uint16_t device) {
    char line[64];
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x\n", device);
    board.Start(line);
  }
  // Opens with the flags; a handle the open gave is released at once.
  ZYL_STATUS OpenRelease(uint32_t flags) {
    ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
    ZYL_ADAPTER *handle = nullptr;
    ZYL_STATUS status = ZylInitializeAdapter(&location, nullptr, &handle, flags);
    if (handle != nullptr) ZylReleaseAdapter(handle);
    return status;
  }
  sim::nic::Function &f() const { return *sim::nic::FunctionOf(0); }
};

// The window open answers as on a fresh board after any earlier open:
// through the memory window, the I/O BAR or the window itself, with or
// without the full release's hardware reset.
TEST(GiglifeWindow, AWindowOpenAnswersAsOnAFreshBoardAfterAnyEarlierOpen) {
  struct Later {
    uint32_t flags;
    ZYL_STATUS fresh;  // a fresh board's answer
  } laters[] = {{0xF0000000 | kWindow, 0}, {0x20000000 | kWindow, kFlashMissing}};
  // 0: no earlier open.
  const uint32_t earliers[] = {0, kFull, kFull | kIoBar, kFull & ~0x80000000u, 0xF0000000 | kWindow};
  for (uint16_t device : kWindowDevices) {
    for (const Later &later : laters) {
      for (uint32_t earlier : earliers) {
        Board b(device);
        if (earlier != 0) ASSERT_EQ(b.OpenRelease(earlier), 0u) << std::hex << device << " " << earlier;
        testbed::Outstanding before = testbed::Outstanding::Now();
        EXPECT_EQ(b.OpenRelease(later.flags), later.fresh)
            << std::hex << device << ": earlier 0x" << earlier << ", later 0x" << later.flags;
        EXPECT_EQ(testbed::LeakReport(before, testbed::Outstanding::Now()), "");
      }
    }
  }
}

// Rounds of full opens and releases on every chipset generation: each
// release's device reset ends the master disable its reset set, so STATUS
// reports master requests enabled again, as after power-on, and the next
// reset's master disable still takes effect.
TEST(GiglifeWindow, TheFullReleaseEndsTheMasterDisableOnEveryChipsetGeneration) {
  const uint16_t devices[] = {0x1049, 0x10BD, 0x10DE, 0x10EA, 0x1502, 0x153A, 0x1559};
  for (uint16_t device : devices) {
    Board b(device);
    uint32_t powerOn = b.f().Peek(gb::kStatus) & gb::kStatusMasterEnable;
    ASSERT_NE(powerOn, 0u) << std::hex << device;
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(b.OpenRelease(kFull), 0u) << std::hex << device << " round " << round;
      EXPECT_EQ(b.f().Peek(gb::kCtrl) & gb::kCtrlMasterDisable, 0u) << std::hex << device << " round " << round;
      EXPECT_EQ(b.f().Peek(gb::kStatus) & gb::kStatusMasterEnable, powerOn) << std::hex << device << " round " << round;
    }
    // Master disable still stops the requests after the resets.
    ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
    ZYL_ADAPTER *handle = nullptr;
    ASSERT_EQ(ZylInitializeAdapter(&location, nullptr, &handle, 0), 0u);
    ASSERT_EQ(ZylWriteMacRegister32(handle, gb::kCtrl, gb::kCtrlMasterDisable), 0u);
    EXPECT_EQ(b.f().Peek(gb::kStatus) & gb::kStatusMasterEnable, 0u) << std::hex << device;
    ZylReleaseAdapter(handle);
  }
}

}  // namespace
