#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/unit/spi_board.h"
#include "tool/spi/controller.h"
#include "tool/spi/descriptor.h"

namespace {

using spitest::kFlashSize;
using spitest::Pattern;
using spitest::PartsText;

class SpiController_ : public spitest::SpiBoard {};

TEST_F(SpiController_, InitialisationFindsTheChipAndTheRegions) {
  ASSERT_EQ(Start(), 0);
  EXPECT_NE(init_.find("Flash Descriptor: Valid"), std::string::npos) << init_;
  EXPECT_NE(init_.find("\tVXF-1M\tID:0x5A4014\tSize: 1024KB (8192Kb)\n"), std::string::npos) << init_;
  EXPECT_EQ(SpiController.ComponentCount, 1u);
  EXPECT_EQ(g_TotalFlashMemorySize, kFlashSize);
  EXPECT_EQ(g_AvailableSpiMemory, kFlashSize);
  EXPECT_EQ(SpiController.HardwareSequencing, 1);
}

TEST_F(SpiController_, ComponentDetection) {
  struct Case {
    const char *what;
    std::string ini;
    int32_t status;
    uint32_t components;
  } cases[] = {
      {"unknown first chip", "flash.jedec_id = 0x7F4014\n", 338, 0},
      {"unknown second chip is left out", "flash.second_chip = 0x80000,0x7F4013\n", 0, 1},
      {"two compatible chips", "flash.second_chip = 0x80000,0x5A4013\n", 0, 2},
      {"two incompatible chips", "flash.second_chip = 0x80000,0x5B4013\n", 308, 2},
      {"an id read that fails four times", "fault.spi.id_fail = 4\n", 0, 1},
      {"an id read that always fails", "fault.spi.id_fail = 5\n", 341, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Start(c.ini), c.status) << c.what;
    EXPECT_EQ(SpiController.ComponentCount, c.components) << c.what;
    Stop();
    Forget();
  }
}

// A parts list that gives the board's chip (id 0x5A4014) the size in bytes.
std::string ChipListedAs(uint32_t bytes) {
  char line[80];
  snprintf(line, sizeof line, "BIG,0x5A4014,0x%llX,4096,0x20,64,0\n", (unsigned long long)bytes * 8);
  return line + std::string(PartsText());
}

TEST_F(SpiController_, ComponentsEndWithin27AddressBits) {
  // 0x80000008 bits: one byte more than the address register reaches.
  const std::string big = "BIG,0x7F4014,0x80000008,4096,0x20,64,0\n";
  EXPECT_EQ(Start("", (big + PartsText()).c_str()), 0) << "an unused large part does no harm";
  Stop();
  Forget();
  EXPECT_EQ(Start("flash.jedec_id = 0x7F4014\n", (big + PartsText()).c_str()), 338);
  EXPECT_EQ(SpiController.ComponentCount, 0u);
  Stop();
  Forget();

  // A part ends where the components before it end plus its size: the
  // address register wraps at 128 MiB, so an id read there answers the
  // flash's start.
  struct Case {
    const char *what;
    uint32_t listedBytes, address;
    int32_t status;
  } cases[] = {
      {"the whole address space", 0x8000000, 0, 0},
      {"one block more", 0x8001000, 0, 338},
      {"ends at the last address behind 512 KiB", 0x7F80000, 0x80000, 0},
      {"one block beyond it", 0x7F81000, 0x80000, 338},
      {"behind 128 MiB of components", 0x100000, 0x8000000, 338},
  };
  for (const Case &c : cases) {
    std::string parts = ChipListedAs(c.listedBytes);
    Start("", parts.c_str());
    FlashPartRecord record = {};
    EXPECT_EQ(GetInstalledDevice(c.address, 0, &record), c.status) << c.what;
    Stop();
    Forget();
  }

  // A first component of 128 MiB leaves no address for a second one: the
  // id read behind it must not find the first chip again.
  std::string parts = ChipListedAs(0x8000000);
  ASSERT_EQ(Start("", parts.c_str()), 0);
  EXPECT_EQ(SpiController.ComponentCount, 1u);
  EXPECT_EQ(g_TotalFlashMemorySize, 0x8000000u);
}

// The lookup prints its own reports but leaves LastErrorCode to its callers,
// so that main reports the status it ends with.
TEST_F(SpiController_, RegionLookupsLeaveTheLastErrorCodeAlone) {
  ASSERT_EQ(Start(), 0);
  GlobalContext.LastErrorCode = -1;
  uint32_t base = 0, size = 0;
  StartCapture();
  EXPECT_EQ(SpiGetRegionLocation(3, &base, &size, 1), 328);
  EXPECT_EQ(SpiGetRegionLocation(3, &base, &size, 1), 328);
  EXPECT_EQ(SpiGetRegionLocation(kRegionBios, &base, &size, 1), 0);
  EXPECT_EQ(base, spitest::kBiosBase);
  EXPECT_EQ(SpiGetRegionLocation(32, &base, &size, 0), 329) << "no device expansion region on this board";
  SpiController.DescriptorValid = 0;
  EXPECT_EQ(SpiGetRegionLocation(kRegionPdr, &base, &size, 1), 328);
  EXPECT_EQ(SpiGetRegionLocation(kRegionPdr, &base, &size, 1), 328);
  std::string out = Captured();
  size_t reports = 0;
  for (size_t at = out.find("\nError 328: "); at != std::string::npos; at = out.find("\nError 328: ", at + 1)) ++reports;
  EXPECT_EQ(reports, 3u) << "a bad bit every time, a missing descriptor once per bit: " << out;
  EXPECT_EQ(GlobalContext.LastErrorCode, -1);
}

TEST_F(SpiController_, CyclesKeepToTheirBoundaries) {
  ASSERT_EQ(Start(), 0);
  std::vector<uint8_t> got(100);
  ASSERT_EQ(SpiRead(0x0FF0, got.data(), 100, 0, 0), 0);
  EXPECT_EQ(got, Flash(0x0FF0, 100));
  EXPECT_EQ(Since().read, 3u) << "16, 64 and 20 bytes";

  // 0x10F0 lies in the blank part of the GbE region.
  std::vector<uint8_t> data = Pattern(64, 1);
  ASSERT_EQ(SpiWrite(0x10F0, data.data(), 64, 0), 0);
  EXPECT_EQ(Flash(0x10F0, 64), data);
  EXPECT_EQ(Since().write, 2u) << "16 bytes to the 256-byte page end, then 48";

  std::vector<uint8_t> blank(300, 0xFF);
  ASSERT_EQ(SpiWrite(0x20000, blank.data(), 300, 0), 0);
  EXPECT_EQ(Since().write, 2u) << "erased bytes are not programmed";
}

TEST_F(SpiController_, AFailedCycleLeavesNoStaleStatusBehind) {
  // Two id reads at start-up; the third cycle is the first read below.
  ASSERT_EQ(Start("fault.spi.error_cycle = 3\n"), 0);
  uint8_t b[4];
  EXPECT_EQ(SpiHwSeqCycle(0, b, 4, kSpiCycleRead, 0, 0), 341);
  EXPECT_EQ(SpiRead(0, b, 4, 0, 0), 0) << "the error bit of the failed cycle must not fail the next one";
  EXPECT_EQ(SpiHwSeqCycle(0, b, 4, kSpiCycleRead, 0, 0), 0);
}

TEST_F(SpiController_, AccessErrorAndTimeouts) {
  ASSERT_EQ(Start("fault.spi.error = ael\nfault.spi.error_address = 0\nfault.spi.error_type = read\n"), 0);
  uint8_t b[4];
  EXPECT_EQ(SpiHwSeqCycle(0, b, 4, kSpiCycleRead, 0, 0), 340);

  // A cycle that never completes ends after 20 s of the board's clock.
  ASSERT_EQ(Start("fault.spi.hang_cycle = 3\n"), 0);
  uint64_t before = sim::NowNanoseconds();
  EXPECT_EQ(SpiHwSeqCycle(0, b, 4, kSpiCycleRead, 0, 0), 337);
  uint64_t waited = sim::NowNanoseconds() - before;
  EXPECT_GT(waited, 20000000000ull);
  EXPECT_LE(waited, 22000000000ull) << "time stamps count whole seconds";

  // A controller that stays busy: each of the five id reads waits 20 s.
  before = sim::NowNanoseconds();
  EXPECT_EQ(Start("fault.spi.busy = 1\n"), 337);
  EXPECT_GT(sim::NowNanoseconds(), 100000000000ull);
}

TEST_F(SpiController_, RangeChecksCoverEveryPageOfTheRange) {
  // The engine region starts at 0x8000; its host write grant is withdrawn.
  ASSERT_EQ(Start("spi.deny_write = 0x4\nspi.protected_range0 = 0x801F0010\n"), 0);
  struct Case {
    uint32_t start, length;
    int32_t write;
    SpiRangeAccess result;
  } cases[] = {
      {0x7FFF, 2, 1, SpiRangeAccess::kRefused},             // the last byte reaches the engine region
      {0x7000, 0x1000, 1, SpiRangeAccess::kAllowed},        // PDR only
      {0x7FFF, 2, 0, SpiRangeAccess::kAllowed},             // reading stays allowed
      {0x0FFFF, 2, 1, SpiRangeAccess::kProtected},          // into the write-protected range
      {0x10000, 0x10, 0, SpiRangeAccess::kAllowed},         // that range is not read-protected
      {0x00000, 0x100000, 1, SpiRangeAccess::kProtected},   // the whole flash
      {0xFFFFF000, 0x2000, 0, SpiRangeAccess::kAllowed},    // beyond every region, without wrapping
      {0x5000, 0, 1, SpiRangeAccess::kAllowed},             // nothing to check
  };
  for (const Case &c : cases)
    EXPECT_EQ(SpiCheckRangeAccess(c.start, c.length, c.write), c.result) << std::hex << c.start << "+" << c.length;

  Stop();
  ASSERT_EQ(Start("spi.deny_write = 0x4\nspi.strap_override = 1\n"), 0);
  EXPECT_EQ(SpiCheckRangeAccess(0x7FFF, 2, 1), SpiRangeAccess::kAllowed) << "the override strap lifts the region permissions";
}

TEST_F(SpiController_, EraseChecks) {
  ASSERT_EQ(Start(), 0);
  StartCapture();
  EXPECT_EQ(SpiErase(0x70800), 332);
  EXPECT_NE(Captured().find("Error 333: The address 0x00070800 of the block to erase is not aligned correctly."),
            std::string::npos);
  EXPECT_EQ(SpiErase(kFlashSize), 331);
  EXPECT_EQ(SpiErase(0x70000), 0);
  EXPECT_EQ(Flash(0x70000, 4096), std::vector<uint8_t>(4096, 0xFF));
  EXPECT_EQ(Since().erase, 1u);
}

// The highest limit of the ten region registers, absent regions included,
// whatever the chips hold; accesses past the chips are refused by the
// controller's own size checks.
TEST_F(SpiController_, AvailableMemoryIsTheHighestRegionLimit) {
  ASSERT_EQ(Start(), 0);
  Stop();
  const std::vector<uint8_t> original = board_.flash;
  struct Case {
    const char *what;
    uint32_t bios, region6, available;
  } cases[] = {
      {"the default layout", 0x00FF0070, 0x00007FFF, kFlashSize},
      {"a BIOS region that claims 2 MiB of a 1 MiB chip", 0x01FF0070, 0x00007FFF, 0x200000},
      {"an absent region whose limit lies far above its base", 0x00FF0070, 0x1FFF7FFF, 0x2000000},
      {"a BIOS region that ends below the chip's end", 0x007F0070, 0x00007FFF, 0x80000},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> image = original;
    auto put = [&](uint32_t at, uint32_t v) {
      for (int i = 0; i < 4; i++) image[at + i] = (uint8_t)(v >> (8 * i));
    };
    put(0x40 + 4 * 1, c.bios);
    put(0x40 + 4 * 6, c.region6);
    board_.flash = image;
    board_.state.clear();
    ASSERT_EQ(Start(), 0) << c.what;
    EXPECT_EQ(g_AvailableSpiMemory, c.available) << c.what;
    EXPECT_EQ(g_TotalFlashMemorySize, kFlashSize) << c.what;
    uint8_t b[16];
    EXPECT_EQ(SpiRead(kFlashSize - 8, b, 16, 0, 0), 319) << c.what;
    EXPECT_EQ(SpiErase(kFlashSize), 331) << c.what;
    Stop();
  }
}

}  // namespace
