// Delays and the time-stamp counter, the zeroed allocator, legacy interrupt
// vectors and the periodic timer.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "pal_board.h"
#include "src/efi/zylaccess.h"
#include "src/efi/zylos.h"

using paltest::Board;

namespace {

// Checks the platform layer's memory, time, interrupt and timer calls on a simulated board. Apart
// from the memory tests, each test first brings up a Board and then compares return codes and side
// effects with exact values. Time is simulated: it moves through the delay calls or when a test
// advances it, so tick counts and elapsed nanoseconds can be compared for equality. The interrupt
// test puts its own port handlers in place of the controllers and records the writes in order, and
// the timer test shares the counter gTicks with its callback.
TEST(PalMemory, AlignedOffsets) {
  struct Case {
    uint64_t block;
    uint32_t alignment;
    uint64_t offset;
  };
  const Case cases[] = {
      {0x1000, 0, 8},   {0x1000 + 56, 64, 8}, {0x1000 + 60, 64, 68}, {0x1000, 64, 64},
      {0x1001, 1, 8},   {0x1003, 3, 8},       {0x1001, 7, 12},    {0x1000, 4096, 4096},
  };
  // The offset is the smallest one of at least 8 that puts block + offset on a multiple of the
  // alignment. For 0x103C and 64, adding 8 gives 0x1044, so the next multiple, 0x1080, is taken:
  // offset 68. Alignments need not be powers of two: 0x1001 + 12 = 4109 = 7 x 587.
  for (const Case &c : cases) {
    uint64_t offset = ZylAlignedOffset(c.block, c.alignment);
    EXPECT_EQ(offset, c.offset) << c.block << " " << c.alignment;
    // Always inside the block of size + 2 x alignment + 8.
    EXPECT_LE(offset, 2ull * c.alignment + 8);
    EXPECT_GE(offset, 8u);
  }
}

TEST(PalMemory, AllocationsAreZeroedAlignedAndFreed) {
  for (uint32_t alignment : {0u, 1u, 3u, 16u, 64u, 4096u}) {
    void *aligned = nullptr;
    uint8_t *p = (uint8_t *)_ZylAllocateAlignedMemoryOs(100, alignment, &aligned, __FILE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(aligned, p);
    if (alignment) {
      EXPECT_EQ((uintptr_t)p % alignment, 0u);
    }
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
    // Dirties all 100 bytes, so a block handed out again in a later round reads 0xAB unless the
    // allocator clears it.
    memset(p, 0xAB, 100);
    _ZylFreeAlignedMemoryOs(p, __FILE__, __LINE__);
  }
  uint8_t *block = (uint8_t *)ZylAllocateMemory(100, __FILE__, __LINE__);
  ASSERT_NE(block, nullptr);
  uint64_t stored;
  memcpy(&stored, block - 8, 8);
  // The 8 bytes in front of the block hold an address; without alignment it lies exactly 8 below
  // the returned pointer.
  EXPECT_EQ(stored + 8, (uint64_t)(uintptr_t)block);
  ZylFreeMemory(block, __FILE__, __LINE__);
  ZylFreeMemory(nullptr, __FILE__, __LINE__);
}

TEST(PalTime, CalibrationAndDelays) {
  Board board;
  board.Start("cpu.tsc_mhz = 1000\n");
  EXPECT_EQ(ZylGetTicksPerMicrosecond(), 1000u);
  EXPECT_EQ(ZylGetTicksPerMillisecond(), 1000000u);
  uint64_t before = sim::NowNanoseconds();
  // 5,000,000 ms are 5,000,000,000 microseconds, which is already more than 32 bits hold.
  ZylDelayMilliseconds(5000000);  // 5,000 s: the 64-bit product
  EXPECT_EQ(sim::NowNanoseconds() - before, 5000000ull * 1000 * 1000);
  before = sim::NowNanoseconds();
  ZylDelayMicroseconds(7);
  EXPECT_EQ(sim::NowNanoseconds() - before, 7000u);
}

// A stall that lets no time pass: the counter does not advance.
EFI_STATUS EFIAPI FrozenStall(UINTN) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI NoHandles(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID *, VOID *, UINTN *, EFI_HANDLE *) {
  return EFI_NOT_FOUND;
}

TEST(PalTime, CounterThatDoesNotAdvanceCalibratesToOne) {
  Board board;
  board.PowerOn();
  EFI_BOOT_SERVICES bs = {};
  bs.Stall = FrozenStall;
  bs.LocateHandle = NoHandles;
  EFI_SYSTEM_TABLE st = {};
  st.Hdr.Revision = 0x00020046;
  st.BootServices = &bs;
  // The start fails because no root bridge is found, yet the layer goes on using this system
  // table, so the calibration below runs on FrozenStall.
  EXPECT_EQ(ZylInitializeOsLayer(gImageHandle, &st), 0xC86A8001u);
  // The counter difference is 0 here; the result is held at 1 at least.
  EXPECT_EQ(ZylCalibrateTimeStampCounter(), 1u);
  // The layer must not keep the test's firmware past its end.
  ASSERT_EQ(ZylInitializeOsLayer(gImageHandle, gST), 0u);
}

TEST(PalIrq, VectorsOfTheLegacyControllers) {
  Board board;
  board.Start();
  uint8_t vector = 0;
  EXPECT_EQ(ZylIrqToVector(16, &vector), 1u);
  EXPECT_EQ(ZylIrqToVector(3, nullptr), 1u);
  EXPECT_EQ(ZylIrqToVector(3, &vector), 0u);
  EXPECT_EQ(vector, 107);

  // The masks as the board's controllers hold them.
  std::vector<std::pair<uint32_t, uint8_t>> writes;
  // Both controllers begin fully masked. The handlers are mapped after Start, so writes made
  // during the start are not recorded.
  uint8_t masks[2] = {0xFF, 0xFF};
  sim::MapIo(0x20, 2, sim::AccessHandler{[&](uint64_t o, int) -> uint64_t { return o == 1 ? masks[0] : 0; },
                                        [&](uint64_t o, int, uint64_t v) {
                                          writes.push_back({0x20 + (uint32_t)o, (uint8_t)v});
                                          if (o == 1) masks[0] = (uint8_t)v;
                                        }});
  sim::MapIo(0xA0, 2, sim::AccessHandler{[&](uint64_t o, int) -> uint64_t { return o == 1 ? masks[1] : 0; },
                                        [&](uint64_t o, int, uint64_t v) {
                                          writes.push_back({0xA0 + (uint32_t)o, (uint8_t)v});
                                          if (o == 1) masks[1] = (uint8_t)v;
                                        }});

  EXPECT_EQ(ZylEnableIrqVector(106), 0xC86A8007u);
  EXPECT_EQ(ZylEnableIrqVector(104), 0xC86A8007u);
  EXPECT_EQ(ZylHookIrqVector(120), 0xC86A8006u);

  ASSERT_EQ(ZylEnableIrqVector(107), 0u);
  EXPECT_EQ(masks[0], 0xF7);
  EXPECT_EQ(masks[1], 0xFF);
  // Order matters: both masks are written first (0xF7 clears bit 3), then the end-of-interrupt
  // command 0x20 goes to the slave before the master.
  std::vector<std::pair<uint32_t, uint8_t>> expected = {{0x21, 0xF7}, {0xA1, 0xFF}, {0xA0, 0x20}, {0x20, 0x20}};
  EXPECT_EQ(writes, expected);
  writes.clear();
  ASSERT_EQ(ZylEnableIrqVector(107), 0u);  // second user: nothing unmasked again
  EXPECT_TRUE(writes.empty());
  ASSERT_EQ(ZylDisableIrqVector(107), 0u);  // only counts down
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(masks[0], 0xF7);
  // The second disable matches the first enable, so the count reaches zero and the line is masked;
  // a third one is an error.
  ASSERT_EQ(ZylDisableIrqVector(107), 0u);
  EXPECT_EQ(masks[0], 0xFF);
  EXPECT_EQ(ZylDisableIrqVector(107), 0xC86A8006u);

  // A slave line unmasks the cascade line of the master too.
  ASSERT_EQ(ZylEnableIrqVector(117), 0u);
  // 117 - 104 = 13, which is bit 5 on the slave (0xDF); the master opens bit 2 (0xFB).
  EXPECT_EQ(masks[0], 0xFB);
  EXPECT_EQ(masks[1], 0xDF);
  // The handlers return 0 for reads of the command ports, so no line can show as pending.
  EXPECT_FALSE(ZylCheckAndClearIrqPending(117));
  ASSERT_EQ(ZylDisableIrqVector(117), 0u);
  EXPECT_EQ(masks[0], 0xFF);
  EXPECT_EQ(masks[1], 0xFF);
  EXPECT_EQ(_ZylEnableInterruptsOs(nullptr), 0xC86A0003u);
}

int gTicks;
void CountTick(void *context) {
  ++gTicks;
  EXPECT_EQ(context, &gTicks);
}

TEST(PalTimer, PeriodicCallbackStartsStopsAndRestarts) {
  Board board;
  board.Start();
  gTicks = 0;
  uint32_t period = 10, id = 0, second = 0;
  EXPECT_EQ(ZylStartTimer(nullptr, &period, nullptr, &id), 1u);
  ASSERT_EQ(ZylStartTimer(CountTick, &period, &gTicks, &id), 0u);
  EXPECT_NE(id, 0u);
  // One timer runs at a time; a second start fails while the first is active.
  EXPECT_EQ(ZylStartTimer(CountTick, &period, &gTicks, &second), 0xC86A800Cu);
  sim::AdvanceNanoseconds(35ull * 1000 * 1000);  // 10 ms periods: three ticks
  EXPECT_EQ(gTicks, 3);
  EXPECT_EQ(ZylStopTimer(id + 1), 1u);
  ASSERT_EQ(ZylStopTimer(id), 0u);
  sim::AdvanceNanoseconds(100ull * 1000 * 1000);
  EXPECT_EQ(gTicks, 3);
  // The slot is free again.
  ASSERT_EQ(ZylStartTimer(CountTick, &period, &gTicks, &second), 0u);
  EXPECT_EQ(ZylStopTimer(0), 1u) << "not the running timer's id";
  EXPECT_EQ(ZylStopTimer(second), 0u);
  // Id 0 is the free slot's own: stopping it clears the slot again.
  EXPECT_EQ(ZylStopTimer(0), 0u);
  ASSERT_EQ(ZylStartTimer(CountTick, &period, &gTicks, &second), 0u);
  sim::AdvanceNanoseconds(15ull * 1000 * 1000);
  EXPECT_EQ(gTicks, 4) << "a timer starts after the free slot was stopped";
  EXPECT_EQ(ZylStopTimer(second), 0u);

  uint32_t cell = 5;
  // The return value is what the cell holds after the call, unlike the usual compare-exchange,
  // which returns the old value: a mismatch gives the untouched 5, a match gives the new 9.
  EXPECT_EQ(ZylCompareExchange32(&cell, 4, 9), 5u);
  EXPECT_EQ(ZylCompareExchange32(&cell, 5, 9), 9u);
  EXPECT_EQ(ZylCompareExchange32(nullptr, 5, 9), 0u);
}

}  // namespace
