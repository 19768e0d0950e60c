// The flashless gigabit controllers' OTP: geometry, dword writes that
// program only what differs, lock bits, protection, and programming that
// is closed again on every path.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/gigabit/corla_flash.h"
#include "giglink_open.h"

namespace {

constexpr uint16_t kSabro = 0x1533;
constexpr uint32_t kNvmLevel = 0x20000000;
constexpr uint32_t kControl = 0x12324;
constexpr uint32_t kUnlock = 0xDE5AC0DE;

std::vector<uint32_t> ControlWrites(const std::vector<sim::nic::Traced> &trace) {
  std::vector<uint32_t> out;
  for (const auto &t : trace)
    if (t.write && t.offset == kControl) out.push_back((uint32_t)t.value);
  return out;
}

bool WroteData(const std::vector<sim::nic::Traced> &trace) {
  for (const auto &t : trace)
    if (t.write && t.offset >= 0x12120 && t.offset < 0x12220) return true;
  return false;
}

TEST(GigOtp, GeometryAndProtectionThroughTheLayer) {
  giglink::Open o(kSabro, kNvmLevel, "gigabit.otp_protected = 1\ngigabit.invm = 11223344\n");
  ASSERT_EQ(o.status, 0u);
  uint32_t size = 0, dword = 0;
  EXPECT_EQ(ZylGetOtpSize(o.handle, &size), 0u);
  EXPECT_EQ(size, 256u);
  // The status is one byte: the bytes beside it stay as they were.
  uint8_t protection[4] = {0, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(ZylGetOtpProtectionStatus(o.handle, &protection[0]), 0u);
  EXPECT_EQ(protection[0], 1);
  EXPECT_EQ(protection[1], 0xAA);
  EXPECT_EQ(protection[3], 0xAA);
  EXPECT_EQ(ZylReadOtp32(o.handle, 0, &dword), 0u);
  EXPECT_EQ(dword, 0x11223344u);
}

TEST(GigOtp, OnlyTheFlashlessModelsOpenedWithTheNvmLevelHaveIt) {
  for (auto [device, flags] : {std::pair{kSabro, 0x40000000u}, std::pair{(uint16_t)0x105E, kNvmLevel}}) {
    giglink::Open o(device, flags);
    ASSERT_EQ(o.status, 0u);
    uint32_t size = 0;
    EXPECT_NE(ZylGetOtpSize(o.handle, &size), 0u) << std::hex << device;
  }
}

TEST(GigOtp, WriteProgramsAndClosesProgramming) {
  giglink::Open o(kSabro, kNvmLevel);
  ASSERT_EQ(o.status, 0u);
  o.f().StartRecording();
  EXPECT_EQ(ZylWriteOtp32(o.handle, 8, 0xA5A50F0F), 0u);
  auto trace = o.f().StopRecording();
  EXPECT_EQ(ControlWrites(trace), (std::vector<uint32_t>{kUnlock, 0}));
  EXPECT_TRUE(WroteData(trace));
  uint32_t dword = 0;
  EXPECT_EQ(ZylReadOtp32(o.handle, 8, &dword), 0u);
  EXPECT_EQ(dword, 0xA5A50F0Fu);

  // Already there: nothing is programmed, but programming still opens and
  // closes (the layer itself skips such a write; the slot is called here).
  o.f().StartRecording();
  EXPECT_EQ(_ZylSabroWriteOtp32(o.handle, 8, 0xA5A50F0F), 0u);
  trace = o.f().StopRecording();
  EXPECT_EQ(ControlWrites(trace), (std::vector<uint32_t>{kUnlock, 0}));
  EXPECT_FALSE(WroteData(trace));
}

// The layer refuses such a write before the slot; the slot alone gives up
// after its rounds.
TEST(GigOtp, WriteThatCannotClearBitsFailsAfterItsRounds) {
  giglink::Open o(kSabro, kNvmLevel, "gigabit.invm = 0,0,ffffffff\n");
  ASSERT_EQ(o.status, 0u);
  EXPECT_EQ(_ZylSabroWriteOtp32(o.handle, 8, 0), 0xC86A1009u);
  EXPECT_EQ(o.f().Peek(kControl) & 0x1, 0x1u);
  EXPECT_FALSE(sim::nic::gigabit::StateOf(o.f()).otpUnlocked);
}

TEST(GigOtp, AccessThatNeverCompletesTimesOut) {
  giglink::Open o(kSabro, kNvmLevel, "fault.gigabit.otp_stuck = 1\n");
  ASSERT_EQ(o.status, 0u);
  EXPECT_EQ(ZylWriteOtp32(o.handle, 0, 1), 0u);  // the first access starts and then hangs
  uint64_t before = sim::NowNanoseconds();
  o.f().StartRecording();
  EXPECT_EQ(ZylWriteOtp32(o.handle, 4, 1), 0xC86A1009u);
  auto trace = o.f().StopRecording();
  uint64_t waited = sim::NowNanoseconds() - before;
  EXPECT_GE(waited, 384'000u);
  EXPECT_LT(waited, 500'000u);
  EXPECT_EQ(ControlWrites(trace).back(), 0u);
  EXPECT_FALSE(WroteData(trace));
}

TEST(GigOtp, LockBitsCoverEightBytes) {
  giglink::Open o(kSabro, kNvmLevel);
  ASSERT_EQ(o.status, 0u);
  uint8_t bit = 9;
  EXPECT_EQ(ZylSetOtpLockBit(o.handle, 0x1F, 1), 0u);
  EXPECT_EQ(o.f().Peek(0x1222C), 1u);
  EXPECT_EQ(ZylGetOtpLockBit(o.handle, 0x18, &bit), 0u);
  EXPECT_EQ(bit, 1);
  EXPECT_EQ(ZylGetOtpLockBit(o.handle, 0x17, &bit), 0u);
  EXPECT_EQ(bit, 0);
  // A set bit cannot be taken back.
  EXPECT_EQ(_ZylSabroSetOtpLockBit(o.handle, 0x1F, 0), 0xC86A1009u);
  EXPECT_FALSE(sim::nic::gigabit::StateOf(o.f()).otpUnlocked);
}

}  // namespace
