// NVM access against the model: Shadow RAM sizes, the write limits, the
// checksum with its VPD gap, ownership retries and blank mode.
#include "forty_fixture.h"

namespace {

using fortytest::Forty;

TEST_F(Forty, ShadowRamSizeCodes) {
  ASSERT_EQ(Open(), 0u);
  struct Case {
    uint32_t code, words;
  } cases[] = {{0, 512}, {3, 4096}, {6, 32768}, {7, 65536}};
  for (const Case &c : cases) {
    Fn().Poke(kYolvGlnvmGens, c.code << kYolvGlnvmGensSizeShift);
    EXPECT_EQ(yolv_init_nvm(Hw()), 0);
    EXPECT_EQ(Hw()->nvm.sr_size, c.words) << "code " << c.code;
  }
}

TEST_F(Forty, WriteLimits) {
  ASSERT_EQ(Open(), 0u);
  ASSERT_GE(Hw()->nvm.sr_size, 0x1000u);
  ASSERT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessWrite), 0);
  static uint16_t data[0x801];
  struct Case {
    uint32_t offset, count;
    bool sent;
  } cases[] = {
      {0x7FF, 1, true},   {0x7FF, 2, false},   // the last word of a sector, and across it
      {0x800, 0x800, true}, {0x800, 0x801, false},  // 4 KB at a sector start, one word more
      {0xFFF, 1, true},   {0xFFF, 2, false},   // ending at the last Shadow RAM word, and past it
      {0, 0, false},      {0x800, 0, false},   // no words at a sector start: the last word is the one before
      {0x400, 0, true},   {0x7FF, 0, true},    // and inside a sector
  };
  for (const Case &c : cases) {
    Taken();
    yolv_status status = yolv_write_nvm_aq(Hw(), 0, c.offset, (uint16_t)c.count, data, false);
    EXPECT_EQ(status, c.sent ? 0 : -1) << std::hex << c.offset << " " << c.count;
    EXPECT_EQ(Taken().size(), c.sent ? 1u : 0u);
  }
  yolv_release_nvm(Hw());
}

TEST_F(Forty, ChecksumSkipsItsOwnWordAndTheVpdBlock) {
  ASSERT_EQ(Open(), 0u);
  uint16_t checksum = 0;
  EXPECT_EQ(yolv_validate_nvm_checksum(Hw(), &checksum), 0);
  EXPECT_EQ(checksum, Model().SrWord(kYolvSrChecksum));
  struct Case {
    uint16_t vpd;
  } cases[] = {{0x40}, {0x0FFF}, {0x1000}, {0xFFFF}};
  for (const Case &c : cases) {
    Model().SetSrWord(kYolvSrVpdPointer, c.vpd);
    ASSERT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessRead), 0);
    ASSERT_EQ(yolv_calc_nvm_checksum(Hw(), &checksum), 0);
    yolv_release_nvm(Hw());
    EXPECT_EQ(checksum, sim::nic::fortygig::ExpectedChecksum(Model())) << std::hex << c.vpd;
  }
  EXPECT_EQ(yolv_validate_nvm_checksum(Hw(), nullptr), -2) << "the stored word no longer matches";
}

// The VPD block is skipped only where the walk lands on its pointer: one on
// the checksum word is stepped over with it, so every other word counts.
TEST_F(Forty, ChecksumWithTheVpdPointerOnTheChecksumWord) {
  ASSERT_EQ(Open(), 0u);
  Model().SetSrWord(kYolvSrVpdPointer, kYolvSrChecksum);
  uint16_t sum = 0;
  for (uint32_t w = 0; w < Hw()->nvm.sr_size; ++w)
    if (w != kYolvSrChecksum) sum = (uint16_t)(sum + Model().SrWord(w));
  uint16_t checksum = 0;
  ASSERT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessRead), 0);
  ASSERT_EQ(yolv_calc_nvm_checksum(Hw(), &checksum), 0);
  yolv_release_nvm(Hw());
  EXPECT_EQ(checksum, (uint16_t)(0xBABA - sum));
  EXPECT_EQ(checksum, sim::nic::fortygig::ExpectedChecksum(Model()));
}

TEST_F(Forty, AcquireWaitsForAnotherOwner) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fault.fortygig.nvm_owner_ms = 500\n"), 0u);
  Model().nvm.otherUntilNs = Fn().NowNs() + 500 * 1000000ull;
  uint64_t start = Fn().NowNs();
  ASSERT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessWrite), 0);
  EXPECT_GE(Fn().NowNs() - start, 500 * 1000000ull);
  EXPECT_LT(Fn().NowNs() - start, 600 * 1000000ull);
  EXPECT_GT(Hw()->nvm.semaphore_expiry, yolv_read_timer(Hw()));
}

TEST_F(Forty, AcquireGivesUpAfterEighteenSecondsOfALongHold) {
  ASSERT_EQ(Open(), 0u);
  Model().nvm.otherUntilNs = Fn().NowNs() + 60000 * 1000000ull;
  uint64_t start = Fn().NowNs();
  EXPECT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessRead), -53);
  uint64_t waited = Fn().NowNs() - start;
  EXPECT_GE(waited, 18000 * 1000000ull);
  EXPECT_LT(waited, 18100 * 1000000ull);
  EXPECT_EQ(Hw()->nvm.semaphore_expiry, 0u);
  EXPECT_GT(Hw()->nvm.retry_after, yolv_read_timer(Hw()));
  uint16_t word;
  EXPECT_EQ(ZylReadEeprom16(adapter, 0, &word), fortytest::Status(0x2029));
}

// Moves the virtual clock so that the 32-bit timer of 2 us units is the
// given number of units short of its wrap.
void ToUnitsBeforeTheTimerWrap(uint64_t units) {
  constexpr uint64_t kUnitNs = 2000;
  uint64_t wrap_ns = (1ull << 32) * kUnitNs;
  uint64_t target = wrap_ns * (sim::NowNanoseconds() / wrap_ns + 1) - units * kUnitNs;
  sim::AdvanceNanoseconds(target - sim::NowNanoseconds());
}

// The retry bound and the read's expiry are timer values past the 32-bit
// wrap when taken just before it: each still arrives.
TEST_F(Forty, NvmTimeLimitsHoldAcrossTheTimerWrap) {
  ASSERT_EQ(Open(), 0u);
  ToUnitsBeforeTheTimerWrap(100000);  // the first request leaves the timer short of the wrap
  Model().nvm.otherUntilNs = Fn().NowNs() + 60000 * 1000000ull;
  uint64_t start = Fn().NowNs();
  EXPECT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessRead), -53);
  uint64_t waited = Fn().NowNs() - start;
  EXPECT_GE(waited, 18000 * 1000000ull);
  EXPECT_LT(waited, 18100 * 1000000ull);

  // A grant of 1 ms (500 units) taken 100 units before the wrap: the read
  // runs into its end a few hundred words in.
  Model().nvm.otherUntilNs = 0;
  Model().readHoldMs = 1;
  start = Fn().NowNs();
  ASSERT_EQ(yolv_acquire_nvm(Hw(), kYolvAccessRead), 0);
  uint64_t acquire_units = (Fn().NowNs() - start) / 2000;
  yolv_release_nvm(Hw());
  ToUnitsBeforeTheTimerWrap(acquire_units + 100);
  static uint16_t words[2048];
  uint16_t count = 2048;
  EXPECT_EQ(yolv_read_nvm_buffer(Hw(), 0, &count, words), -37);
  EXPECT_GT(count, 0);
  EXPECT_LT(count, 2048);
}

// Grants are measured as unsigned 32-bit timer differences: one longer
// than half the timer's period (about 71 minutes) is still running.
TEST_F(Forty, LongGrantsDoNotLookExpired) {
  ASSERT_EQ(Open(), 0u);
  for (uint64_t minutes : {1, 60, 72, 100, 140}) {
    Model().readHoldMs = minutes * 60 * 1000;
    static uint16_t words[16];
    uint16_t count = 16;
    EXPECT_EQ(yolv_read_nvm_buffer(Hw(), 0, &count, words), 0) << minutes;
    EXPECT_EQ(count, 16) << minutes;
  }
}

TEST_F(Forty, RegisterReadsBeyondTheShadowRam) {
  ASSERT_EQ(Open(), 0u);
  uint16_t word = 0x5555;
  EXPECT_EQ(yolv_read_nvm_srctl(Hw(), 4096, &word), -37);
  EXPECT_EQ(word, 0x5555);
  ASSERT_EQ(yolv_read_nvm_srctl(Hw(), 4095, &word), 0);
  EXPECT_EQ(word, Model().SrWord(4095));
}

TEST_F(Forty, BlankModeReadsWholeBuffersWithoutOwnership) {
  ASSERT_EQ(Open(fortytest::kToolsFlags, "fortygig.blank = 1\n"), 0u);
  EXPECT_EQ(Hw()->nvm.blank_mode, 1);
  EXPECT_EQ(Ai().flash_mode, kZylYolvFlashBlank);
  Taken();
  uint16_t words[16] = {};
  uint16_t count = 16;
  ASSERT_EQ(yolv_read_nvm_buffer(Hw(), 0x100, &count, words), 0);
  EXPECT_EQ(count, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(words[i], Model().SrWord(0x100 + i)) << i;
  EXPECT_TRUE(Taken().empty()) << "no resource requests in blank mode";
}

}  // namespace
