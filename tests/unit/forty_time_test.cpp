// Offload switches and time synchronisation of the 40-gigabit module, and
// the hardware configuration with the multi-function alternate structure
// at open, against the model's MAC, clock and firmware.
#include <algorithm>
#include <vector>

#include "adapters/fortygig/yolv_ops.h"
#include "adapters/fortygig/yolv_time.h"
#include "forty_fixture.h"
#include "testbed_trace.h"
#include "src/device_i.h"

namespace {

using fortytest::Forty;
using fortytest::Rig;
using fortytest::Status;
namespace fg = sim::nic::fortygig;

// The clock's increment and its time are each 64 bits wide, split over a low and a high register.
constexpr uint32_t kMacControl = 0x1E2000;
constexpr uint32_t kIncrementLow = 0x1E4040, kIncrementHigh = 0x1E4060;
constexpr uint32_t kTimeLow = 0x1E4100, kTimeHigh = 0x1E4120;
constexpr uint32_t kConfigureFlags = 0xE1000000u;  // hardware level with the configuration

// The capability word includes both 0x2000 and 0x10000, which the last check asks for together.
// The clock value of 1600 with exponent 1 is the nominal period that the increment tests below
// build on.
TEST_F(Forty, OpenSetsOffloadCapabilitiesAndTimeSyncDefaults) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  EXPECT_EQ(adapter->OffloadCapabilities, 0x08E120DDu);
  EXPECT_EQ(adapter->TimeSync.Clock.Value, 1600u);
  EXPECT_EQ(adapter->TimeSync.Clock.Exponent, 1);
  EXPECT_EQ(adapter->ParameterWord, 560u) << "the default filter setting";
  EXPECT_TRUE(ZylIsOffloadSupported(adapter, 0x2000 | 0x10000));
}

TEST_F(Forty, ChecksumAndTimeSyncSwitches) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // The mask 0x401 picks bits 0 and 10 of the MAC control register. Checksum flags alone turn on
  // bit 0, and adding 0x2000 in the next call turns on bit 10 as well.
  EXPECT_EQ(ZylSetChecksumOffload(adapter, 0x1 | 0x4), 0u);
  EXPECT_EQ(Fn().Peek(kMacControl) & 0x401, 0x1u);
  EXPECT_EQ(ZylGetOffloadFlags(adapter), 0x5u) << "the layer keeps what the MAC took";
  EXPECT_EQ(ZylSetChecksumOffload(adapter, 0x5 | 0x2000 | 0x10000), 0u);
  EXPECT_EQ(Fn().Peek(kMacControl) & 0x401, 0x401u);
  // Flag 0x10000 is the time synchronisation switch: it sets bit 31 in both of these registers.
  EXPECT_NE(Fn().Peek(0x1E4200) & 0x80000000u, 0u);
  EXPECT_NE(Fn().Peek(0x85020) & 0x80000000u, 0u);
  // Time sync off releases whatever the clock latched.
  fg::LatchTransmitStamp(Fn(), 7);
  fg::LatchReceiveStamp(Fn(), 2, 9);
  EXPECT_EQ(ZylSetChecksumOffload(adapter, 0x2000), 0u);
  EXPECT_EQ(Fn().Peek(kMacControl) & 0x1, 0u);
  EXPECT_EQ(Fn().Peek(0x1E4200) & 0x80000000u, 0u);
  EXPECT_EQ(Fn().Peek(0x1E4220), 0u);
  EXPECT_EQ(Fn().Peek(0x85140), 0u);
  // Nothing the module acts on changed, or only bit 31 would come on.
  EXPECT_EQ(_ZylYolvSetChecksumOffload(adapter, 0x2000), Status(0x2026));
  EXPECT_EQ(_ZylYolvSetChecksumOffload(adapter, 0x80002001u), Status(0x2026));
  // The refused request also carried 0x1, yet bit 0 of the MAC control stays clear.
  EXPECT_EQ(Fn().Peek(kMacControl) & 0x1, 0u);
}

// A switch of the checksum or segmentation bits alone answers 0: the layer
// keeps the flags only on success, and records 0 otherwise, which would
// leave it out of step with a MAC that did switch.
TEST_F(Forty, TheLayerRecordsTheChecksumSwitchesTheMacTook) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // The steps build on each other, because the register follows the change from the previous flags
  // and not the flags alone. The same 0x2000 expects 0x401 in the first step and 0x400 in the
  // third, and in the last step bit 10 stays on although 0x2000 is gone.
  struct Step {
    uint32_t flags;
    uint32_t mac;  // bits 0 and 10 of the MAC control register after it
  } steps[] = {
      {0x2000, 0x401},        // segmentation on
      {0x2000 | 0x8, 0x401},  // a checksum bit on
      {0x2000, 0x400},        // the checksum group off
      {0x200000, 0x401},      // another checksum bit on, segmentation dropped
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.flags);
    EXPECT_EQ(ZylSetChecksumOffload(adapter, s.flags), 0u);
    EXPECT_EQ(ZylGetOffloadFlags(adapter), s.flags);
    EXPECT_EQ(Fn().Peek(kMacControl) & 0x401, s.mac);
  }
}

TEST_F(Forty, TimeStampsAreReadFromTheirLatches) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  // It starts at 1 so that the 0 below proves the failed read wrote to it.
  uint64_t stamp = 1;
  EXPECT_EQ(ZylGetTransmitTimestamp(adapter, &stamp), Status(0x2030));
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(ZylClearTransmitTimestamp(adapter), Status(0x2030));
  EXPECT_EQ(ZylGetReceiveTimestamp(adapter, &stamp), Status(0x2030));
  EXPECT_EQ(ZylClearReceiveTimestamp(adapter), Status(0x2030));

  // The stamp is wider than 32 bits, so losing either half would show.
  fg::LatchTransmitStamp(Fn(), 0x123456789ABull);
  EXPECT_EQ(ZylGetTransmitTimestamp(adapter, &stamp), 0u);
  EXPECT_EQ(stamp, 0x123456789ABull);
  fg::LatchReceiveStamp(Fn(), 1, 0x1111);
  fg::LatchReceiveStamp(Fn(), 3, 0x300000003ull);
  EXPECT_EQ(ZylGetReceiveTimestamp(adapter, &stamp), 0u);
  EXPECT_EQ(stamp, 0x300000003ull) << "the last latched slot";
  // A single clear must leave no receive slot latched, whichever slots were filled.
  fg::LatchReceiveStamp(Fn(), 0, 5);
  EXPECT_EQ(ZylClearReceiveTimestamp(adapter), 0u);
  EXPECT_EQ(Fn().Peek(0x85140), 0u);

  Fn().Poke(kTimeLow, 0xFFFFFFF0u);
  Fn().Poke(kTimeHigh, 2);
  EXPECT_EQ(ZylGetSystemTime(adapter, &stamp), 0u);
  EXPECT_EQ(stamp, 0x2FFFFFFF0ull);
}

// The cases run on one clock, so each expected time includes the changes before it. A delta that
// fits in 32 signed bits goes through the adjustment register and raises the model's count. One of
// 0x100000000 does not fit, so the time registers are rewritten and the count stays at 2.
TEST_F(Forty, AdjustingTheSystemTime) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  Fn().Poke(kTimeLow, 1000);
  struct Case {
    int64_t delta;
    uint64_t time;
    uint32_t adjustments;
  } cases[] = {
      {-5, 995, 1},
      {0, 995, 1},                              // nothing written
      {0x7FFFFFFF, 995 + 0x7FFFFFFFull, 2},     // still through the adjustment register
      {0x100000000ll, 995 + 0x7FFFFFFFull + 0x100000000ull, 2},  // the time itself is rewritten
      {-0x100000000ll, 995 + 0x7FFFFFFFull, 2},
  };
  for (const Case &c : cases) {
    int64_t delta = c.delta;
    EXPECT_EQ(ZylAdjustSystemTime(adapter, &delta), 0u);
    uint64_t now = 0;
    ZylGetSystemTime(adapter, &now);
    EXPECT_EQ(now, c.time) << c.delta;
    EXPECT_EQ(Model().adjustments, c.adjustments) << c.delta;
  }
}

TEST_F(Forty, ClockIncrement) {
  ASSERT_EQ(Open(fortytest::kAllFlags), 0u);
  auto increment = [this] { return (uint64_t)Fn().Peek(kIncrementHigh) << 32 | Fn().Peek(kIncrementLow); };
  // The increment is the period scaled by 2 to the 33rd, with the fraction dropped: 1600 stands
  // for 1.6, and 1.6 x 8589934592 gives 13743895347. Half the period, 800, gives 6871947673.
  EXPECT_EQ(ZylGetTimeIncrement(adapter, ZylScaledValue{1600, 1, 0}), 0u);
  EXPECT_EQ(increment(), 13743895347ull);
  EXPECT_EQ(ZylGetTimeIncrement(adapter, ZylScaledValue{800, 1, 0}), 0u);
  EXPECT_EQ(increment(), 6871947673ull);
  // The largest period accepted is one and a half times the nominal 1600, that is 2400, so 2401 is
  // just too long.
  EXPECT_EQ(ZylGetTimeIncrement(adapter, ZylScaledValue{2401, 1, 0}), 1u);
  EXPECT_EQ(ZylGetTimeIncrement(adapter, ZylScaledValue{1600000, 0, 0}), 1u) << "another exponent";
  EXPECT_EQ(increment(), 6871947673ull) << "a refused period writes nothing";

  Fn().Poke(kIncrementLow, 10);
  Fn().Poke(kIncrementHigh, 0);
  uint64_t divisor = 0, amount = 100;
  // A divisor of 0 changes nothing and still succeeds.
  EXPECT_EQ(ZylSetTimeIncrement(adapter, &divisor, &amount), 0u);
  EXPECT_EQ(increment(), 10u);
  // The amount is divided and added to the present increment: 10 + 100 / 2 = 60.
  divisor = 2;
  EXPECT_EQ(ZylSetTimeIncrement(adapter, &divisor, &amount), 0u);
  EXPECT_EQ(increment(), 60u);
  // 60 + 1000000 / 2 would be far above the limit, so the result is held at 1600 x 3 / 2 = 2400.
  amount = 1000000;
  EXPECT_EQ(ZylSetTimeIncrement(adapter, &divisor, &amount), 0u);
  EXPECT_EQ(increment(), 2400u) << "nominal and a half at most";
}

TEST_F(Forty, OpenConfiguresTheHardwareAndTheAlternateStructure) {
  ASSERT_EQ(Open(kConfigureFlags, "fortygig.pf_count = 4\nfortygig.mfp = 1\n"), 0u);
  EXPECT_EQ(Fn().Peek(0xB8180) & 0x3F, 8u);
  EXPECT_EQ(Fn().Peek(0xC0800), 0x10000u);
  EXPECT_EQ(Fn().Peek(0xC0B00), 0x80000000u);
  EXPECT_EQ(Fn().Peek(0x442F0) & 0xF, 1u);
  EXPECT_EQ(Fn().Peek(0xAE080) & 0xF, 1u);
  EXPECT_EQ(Fn().Peek(0x246280), 2u) << "the auto-load succeeded";
  // Each function has two words in the alternate structure, 30 words apart from the next
  // function's. Function 3, for example, has 0x80000004 at 131 and 0x80000000 at 128. The whole
  // map is compared, so a stray entry fails too.
  std::map<uint32_t, uint32_t> expected;
  for (uint32_t i = 0; i < 4; ++i) {
    expected[30 * i + 41] = 0x80000001u + i;
    expected[30 * i + 38] = 0x80000000u;
  }
  EXPECT_EQ(Model().altRam, expected);
  EXPECT_EQ(Model().resets, std::vector<uint32_t>{1}) << "one core reset";
  std::vector<uint16_t> opcodes = Opcodes();
  EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), 0x0904), opcodes.end());
  // The admin queue came back after the reset.
  char version[32];
  EXPECT_EQ(ZylGetFirmwareVersion(adapter, version), 0u);
  EXPECT_STREQ(version, "FW:4.2 API:1.0");
}

TEST_F(Forty, MultiFunctionSetUpCases) {
  // Only PF 0 in mode 1 on a multi-function device does the work: PF 1 returns 0 with nothing
  // done, and mode 2 is refused with -4. A count of 0 writes no entries but still resets. In the
  // last case the stuck reset comes after the two entries for its one function, so they remain
  // beside the -37.
  struct Case {
    const char *keys;
    uint32_t mode;
    uint8_t pf;
    int32_t result;
    size_t entries;
    size_t resets;
  } cases[] = {
      {"fortygig.mfp = 0\nfortygig.pf_count = 4\n", 1, 0, 0, 0, 0},
      {"fortygig.mfp = 1\nfortygig.pf_count = 0\n", 1, 0, 0, 0, 1},
      {"fortygig.mfp = 1\nfortygig.pf_count = 2\n", 1, 1, 0, 0, 0},
      {"fortygig.mfp = 1\nfortygig.pf_count = 2\n", 2, 0, -4, 0, 0},
      {"fortygig.mfp = 1\nfortygig.pf_count = 1\nfault.fortygig.reset_stuck = 1\n", 1, 0, -37, 2, 1},
  };
  for (const Case &c : cases) {
    Rig rig;
    // Opened as the module opens for the set-up; the open's own run is not
    // this case's.
    ASSERT_EQ(rig.Open(kConfigureFlags, c.keys), 0u);
    rig.Model().altRam.clear();
    rig.Model().resets.clear();
    rig.Taken();
    // The PF number is changed only after the open, so the rig itself comes up as usual.
    rig.Hw()->pf_id = c.pf;
    EXPECT_EQ(yolv_init_mfp_altram(rig.Hw(), c.mode), c.result) << c.keys << c.mode;
    EXPECT_EQ(rig.Model().altRam.size(), c.entries) << c.keys;
    EXPECT_EQ(rig.Model().resets.size(), c.resets) << c.keys;
    if (c.resets != 0) {
      std::vector<uint16_t> opcodes = rig.Opcodes();
      EXPECT_EQ(opcodes.back(), 0x0904) << "the closing command, whatever the count";
      // Reset or not, the admin queue works again.
      char version[32];
      EXPECT_EQ(ZylGetFirmwareVersion(rig.adapter, version), 0u) << c.keys;
    }
  }
}

// The core reset of the multi-function set-up takes the PF's admin queue down
// and up again; the tools set, which the PF's rings do not run on, stays off.
TEST(FortyAdminQueue, TheMultiFunctionResetTakesThePfSetDownAndUp) {
  Rig rig;
  ASSERT_EQ(rig.Open(kConfigureFlags, "fortygig.mfp = 1\nfortygig.pf_count = 0\n"), 0u);
  rig.Model().resets.clear();
  const yolv_admin_register_set &pf = kYolvAdminPfRegisters;
  // Recording starts after the open, so the counts below cover only the writes of this one reset.
  rig.Fn().StartRecording();
  ASSERT_EQ(yolv_init_mfp_altram(rig.Hw(), 1), 0);
  std::vector<testbed::Traced> writes = testbed::Writes(rig.Fn().StopRecording());
  ASSERT_EQ(rig.Model().resets.size(), 1u);
  // Counts writes that match both offset and value, which separates the zero that takes a ring
  // down from the later write that enables it.
  auto written = [&](uint32_t offset, uint32_t value) {
    return std::count_if(writes.begin(), writes.end(),
                         [&](const testbed::Traced &w) { return w.offset == offset && w.value == value; });
  };
  EXPECT_EQ(written(pf.send_len, 0), 1) << "taken down";
  EXPECT_EQ(written(pf.receive_len, 0), 1) << "taken down";
  // Each length register must end up holding the ring's entry count together with the enable bit.
  EXPECT_EQ(rig.Fn().Peek(pf.send_len), rig.Hw()->send_ring.count | kYolvAdminLenEnable);
  EXPECT_EQ(rig.Fn().Peek(pf.receive_len), rig.Hw()->receive_ring.count | kYolvAdminLenEnable);
  EXPECT_EQ(rig.Fn().Peek(kYolvAdminToolsRegisters.send_len), 0u) << "the tools set stays off";
  EXPECT_EQ(rig.Fn().Peek(kYolvAdminToolsRegisters.receive_len), 0u);
  char version[32];
  EXPECT_EQ(ZylGetFirmwareVersion(rig.adapter, version), 0u);
}

TEST_F(Forty, ConfigureHwFailsOnAFailedAutoLoad) {
  ASSERT_EQ(Open(kConfigureFlags, "fault.fortygig.autoload_failed = 1\n"), 0u) << "the open goes on";
  EXPECT_EQ(Fn().Peek(0x246280), 0u);
  EXPECT_EQ(Fn().Peek(0xC0B00), 0x80000000u) << "the registers were written first";
  // Called on its own, the configuration reports the failure that the open passed over.
  EXPECT_EQ(yolv_configure_hw(Hw()), -1);
}

TEST_F(Forty, HardwareConfigurationWriteSequence) {
  using testbed::W;
  ASSERT_EQ(Open(fortytest::kToolsFlags), 0u);
  // PF 2 shows the per-function registers moving by four bytes for each PF: 0xC0800 becomes
  // 0xC0808 and 0xC0B00 becomes 0xC0B08.
  Hw()->pf_id = 2;
  // The presets show that only the low four bits are replaced: 0xA5 becomes 0xA1 and 0x30 becomes
  // 0x31.
  Fn().Poke(0x442F0, 0xA5);
  Fn().Poke(0xAE080, 0x30);
  Fn().StartRecording();
  ASSERT_EQ(yolv_configure_hw(Hw()), 0);
  // The order counts as well as the values, and the auto-load request comes last, after the
  // registers are set.
  std::vector<sim::nic::Traced> expected = {W(0xB8180, 8),          W(0xC0808, 0x10002), W(0xC0C08, 2),
                                            W(0xC0B08, 0x80000000u), W(0x442F0, 0xA1),    W(0xAE080, 0x31),
                                            W(0x246280, 2)};
  EXPECT_TRUE(testbed::SameTrace(expected, testbed::Writes(Fn().StopRecording()), &Fn()));
}

TEST_F(Forty, PfResetWriteSequence) {
  using testbed::W;
  ASSERT_EQ(Open(fortytest::kToolsFlags), 0u);
  // Bit 0 is set beforehand to show that the reset keeps it and adds bit 1, giving 0x3.
  Fn().Poke(0x78E8C, 0x1);
  // The low six bits are replaced by 8 while bit 8 survives, so 0x13F becomes 0x108.
  Fn().Poke(0xB8180, 0x3F | 0x100);
  Fn().StartRecording();
  ASSERT_EQ(yolv_pf_reset(Hw()), 0);
  std::vector<sim::nic::Traced> expected = {W(0x78E8C, 0x3), W(0xB8180, 0x108), W(0x92400, 0x1), W(0x12A500, 0x1)};
  EXPECT_TRUE(testbed::SameTrace(expected, testbed::Writes(Fn().StopRecording()), &Fn()));
}

}  // namespace
