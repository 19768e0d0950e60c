// Time synchronisation, wake-up, double VLAN and tag test registers of the
// 10-gigabit controllers, on the register models.
#include <gtest/gtest.h>

#include "ten_fixture.h"

namespace {

using tentest::kGenerations;
using testbed::W;

// Both helpers take an index into kGenerations, so Open(1) and F(1) always mean the same
// controller: tests act through the adapter and check the result in its register model. This Open
// hides the base class's, which takes the generation itself, hence the qualified call inside it.
class TenTimeSync : public tentest::Board {
 protected:
  ZYL_ADAPTER *Open(int g) { return Board::Open(kGenerations[g]); }
  sim::nic::Function &F(int g) { return Model(kGenerations[g]); }
};

TEST_F(TenTimeSync, SetUpProgramsTheDefaultIncrementAndFilter) {
  // The first generation has no time stamping to set up and answers with an error status.
  EXPECT_EQ(_ZylZorbSetupTimeSync(Open(0), 1, 1), 0xC86A2026u);
  ZYL_ADAPTER *a = Open(1);
  ASSERT_EQ(_ZylZorbSetupTimeSync(a, 1, 1), 0u);
  // The period sits above bit 24 and the increment in the low 24 bits: 0x1000000 | 0xF42400, where
  // 0xF42400 is 16 000 000.
  EXPECT_EQ(F(1).Peek(0x8C14), 0x1F42400u);  // 16 000 000 per period of 1
  EXPECT_EQ(F(1).Peek(0x8C00), 0x10u);
  EXPECT_EQ(F(1).Peek(0x5188), 0x10u);
  // The low half, 0x88F7, is the EtherType of PTP frames.
  EXPECT_EQ(F(1).Peek(0x5128), 0xC00088F7u);
  EXPECT_EQ(F(1).Peek(0x5120), 0x100u);
  // A period longer than the constant: the constant becomes the period.
  ZylScaledValue period = {20, 2, 0};
  ASSERT_EQ(_ZylZorbSetClockPeriod(a, period), 0u);
  // Period 1 with increment 1. The stored clock value is cut from 20 to 16 while the exponent
  // stays 2.
  EXPECT_EQ(F(1).Peek(0x8C14), 0x1000001u);
  EXPECT_EQ(a->TimeSync.Clock.Value, 16u);
  EXPECT_EQ(a->TimeSync.Clock.Exponent, 2);
  ASSERT_EQ(_ZylZorbSetupTimeSync(a, 0, 0), 0u);
  EXPECT_EQ(F(1).Peek(0x8C00) & 0x10, 0u);

  // Cundo lets go of the system-time write bit while stamping.
  ZYL_ADAPTER *cundo = Open(3);
  // Set beforehand, so that the 0 read after set-up shows a bit really cleared, and switching off
  // must bring it back.
  F(3).Poke(0x8C20, 0x80000000);
  ASSERT_EQ(_ZylZorbSetupTimeSync(cundo, 1, 1), 0u);
  EXPECT_EQ(F(3).Peek(0x8C20), 0u);
  ASSERT_EQ(_ZylZorbSetupTimeSync(cundo, 0, 0), 0u);
  EXPECT_EQ(F(3).Peek(0x8C20), 0x80000000u);
}

TEST_F(TenTimeSync, StampsAreLatchedUntilRead) {
  ZYL_ADAPTER *a = Open(1);
  uint64_t stamp = 7;
  EXPECT_EQ(ZylGetTransmitTimestamp(a, &stamp), 0xC86A2030u);
  // With no stamp waiting, the caller's 7 is overwritten with 0 as well as the status returned.
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(ZylTestRegisters(a), 0xC86A202Fu);
  // 0x10 is the enable bit that set-up writes; 0x01 marks a stamp as waiting. Reading the high
  // word clears that mark and so uses up the stamp.
  F(1).Poke(0x8C00, 0x11);
  F(1).Poke(0x8C04, 0x55667788);
  F(1).Poke(0x8C08, 0x11223344);
  F(1).Poke(0x5188, 0x11);
  F(1).Poke(0x51E8, 0x1);
  EXPECT_EQ(ZylTestRegisters(a), 0u);  // reads the receive stamp's high word
  EXPECT_EQ(ZylGetReceiveTimestamp(a, &stamp), 0xC86A2030u);
  ASSERT_EQ(ZylGetTransmitTimestamp(a, &stamp), 0xC86A2030u);  // the test read it too
  // Only the mark has to be set again: the two stamp words still hold their values, with 0x8C08 as
  // the high half.
  F(1).Poke(0x8C00, 0x11);
  ASSERT_EQ(ZylGetTransmitTimestamp(a, &stamp), 0u);
  EXPECT_EQ(stamp, 0x1122334455667788u);
  EXPECT_EQ(ZylGetTransmitTimestamp(a, &stamp), 0xC86A2030u);
  F(1).Poke(0x51A8, 0xABCD0000);
  uint16_t attributes = 0;
  ASSERT_EQ(ZylReadTimeSyncStatusWord(a, &attributes), 0u);
  // The attributes are the upper 16 bits of 0x51A8.
  EXPECT_EQ(attributes, 0xABCD);
}

TEST_F(TenTimeSync, IncrementAndAdjustment) {
  ZYL_ADAPTER *a = Open(1);
  F(1).Poke(0x8C14, 0x1000000 | 1000);
  uint64_t base = 0;
  int64_t adjustment = 100;
  F(1).StartRecording();
  // A base of 0 is refused with status 1 before the increment register is written.
  EXPECT_EQ(ZylSetTimeIncrement(a, &base, &adjustment), 1u);
  EXPECT_TRUE(testbed::Writes(F(1).StopRecording()).empty());
  base = 1000;
  ASSERT_EQ(ZylSetTimeIncrement(a, &base, &adjustment), 0u);
  // 100 on a base of 1000 is a tenth, so the increment of 1000 becomes 1100 and the period bits
  // stay.
  EXPECT_EQ(F(1).Peek(0x8C14), 0x1000000u | 1100);
  adjustment = -5000;
  ASSERT_EQ(ZylSetTimeIncrement(a, &base, &adjustment), 0u);
  // A result below zero is held at 1, so the increment never reaches 0 or spills into the period
  // bits. The upper limit is 0xFFFFFF, the full 24-bit field.
  EXPECT_EQ(F(1).Peek(0x8C14), 0x1000001u);
  adjustment = INT64_MAX;  // a product beyond 64 bits saturates
  ASSERT_EQ(ZylSetTimeIncrement(a, &base, &adjustment), 0u);
  EXPECT_EQ(F(1).Peek(0x8C14), 0x1FFFFFFu);

  int64_t delta = -0x123456789;
  ASSERT_EQ(ZylAdjustSystemTime(a, &delta), 0u);
  EXPECT_EQ(F(1).Peek(0x8C18), 0x23456789u);
  // The step is stored as sign and magnitude, not two's complement: bit 31 is the minus sign and
  // the 1 is what remains of 0x123456789 above its low word.
  EXPECT_EQ(F(1).Peek(0x8C1C), 0x80000001u);

  // Cundo: large steps rewrite the system time, small ones go to the register.
  ZYL_ADAPTER *cundo = Open(3);
  F(3).Poke(0x8C0C, 0x10);
  F(3).Poke(0x8C10, 0x2);
  delta = 0x8000000;
  ASSERT_EQ(ZylAdjustSystemTime(cundo, &delta), 0u);
  uint64_t now = 0;
  ASSERT_EQ(ZylGetSystemTime(cundo, &now), 0u);
  EXPECT_EQ(now, 0x200000010u + 0x8000000u);
  // One below the limit: 0x8000000 was added to the system time, while this step goes to the
  // adjustment register.
  delta = 0x7FFFFFF;
  ASSERT_EQ(ZylAdjustSystemTime(cundo, &delta), 0u);
  EXPECT_EQ(F(3).Peek(0x8C18), 0x7FFFFFFu);
  F(3).Poke(0x8C18, 0xDEAD);
  delta = 0x40000000;  // low 30 bits 0: nothing to write
  ASSERT_EQ(ZylAdjustSystemTime(cundo, &delta), 0u);
  EXPECT_EQ(F(3).Peek(0x8C18), 0xDEADu);

  // Neither an older generation nor cundo (a virtual function's type): nothing.
  const uint32_t type = a->MacType;
  a->MacType = kZylZorbMacVirtual;
  delta = -5;
  F(1).StartRecording();
  EXPECT_EQ(a->Operations.AdjustSystemTime(a, &delta), 0u);
  EXPECT_TRUE(testbed::Writes(F(1).StopRecording()).empty());
  // Put back because the adapter is still open and its type steers the calls made on it.
  a->MacType = type;
}

TEST_F(TenTimeSync, WakeUpDoubleVlanAndTagRegisters) {
  ZYL_ADAPTER *a = Open(1);
  ASSERT_EQ(ZylSetWakeUpFilters(a, 0x5), 0u);
  EXPECT_EQ(F(1).Peek(0x5808), 0x5u);
  F(1).Poke(0x5810, 0x81);
  uint32_t status = 0;
  ASSERT_EQ(ZylGetWakeUpStatus(a, &status), 0u);
  EXPECT_EQ(status, 0x81u);
  ASSERT_EQ(ZylClearWakeUpStatus(a), 0u);
  EXPECT_EQ(F(1).Peek(0x5810), 0u);

  ASSERT_EQ(ZylSetDoubleVlan(a, 1), 0u);
  // Double VLAN lives in two registers, bit 3 of 0x4A80 and bit 26 of 0x18, and switching it on
  // must set both.
  EXPECT_TRUE(F(1).Peek(0x4A80) & (1u << 3));
  EXPECT_TRUE(F(1).Peek(0x18) & (1u << 26));
  F(1).StartRecording();
  ASSERT_EQ(ZylSetDoubleVlan(a, 1), 0u);  // already on: nothing written
  EXPECT_TRUE(testbed::Writes(F(1).StopRecording()).empty());
  ASSERT_EQ(ZylSetDoubleVlan(a, 0), 0u);
  EXPECT_FALSE(F(1).Peek(0x18) & (1u << 26));

  ASSERT_EQ(_ZylZorbSetupTagTest(a, 0x20000000, 1), 0u);
  uint32_t v1 = 0, v2 = 0, s1 = 0, s2 = 9, s3 = 9;
  ASSERT_EQ(ZylGetTimeSyncPinConfiguration(a, 0x20000000, &v1, &v2, &s1, &s2, &s3), 0u);
  EXPECT_EQ(v1, 1u);
  // Bits 19 to 22 are masked out because their value is not fixed; the next check only asks that
  // it be at least 1. The shift returned in s1, 19, points at this field.
  EXPECT_EQ(v2 & ~(0xFu << 19), 0x80003263u);
  EXPECT_GE((v2 >> 19) & 0xF, 1u);
  EXPECT_EQ(s1, 19u);
  EXPECT_EQ(s2, 0u);
  F(1).StartRecording();
  // The second value is what 0x5B04 already holds, so only 0x5B00 is written and the trace has a
  // single entry.
  ASSERT_EQ(ZylSetTimeSyncPinConfiguration(a, 0x12, F(1).Peek(0x5B04)), 0u);
  EXPECT_TRUE(testbed::SameTrace({W(0x5B00, 0x12)}, testbed::Writes(F(1).StopRecording()), &F(1)));
}

}  // namespace
