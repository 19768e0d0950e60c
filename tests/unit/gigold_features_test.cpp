// EEE settings, the configuration-window check, register 0x100C, the
// firmware and manageability queries and the flashless PHY loopback.
#include "gigold_fixture.h"

namespace {

using gigold::Server;

TEST(GigoldEee, FieldsOfTheTwoRegisters) {
  Server s(kZylCorlaMacYamsiD, 0x1521);
  s.f().Poke(0x0E34, 0);
  // Field 15 starts at bit 26. Of 0x41 only bit 0 arrives, since bit 6 would fall outside the
  // 32-bit register.
  ASSERT_EQ(ZylSetEeeConfiguration(s.h(), 15, 0x41), 0u);
  EXPECT_EQ(s.f().Peek(0x0E34), 1u << 26);
  s.f().Poke(0x0E30, 0x80000000);
  EXPECT_EQ(ZylSetEeeConfiguration(s.h(), 7, 0), 1u) << "read only";
  EXPECT_EQ(ZylSetEeeConfiguration(s.h(), 16, 1), 1u);
  uint32_t value = 0;
  ASSERT_EQ(ZylGetEeeConfiguration(s.h(), 7, &value), 0u);
  EXPECT_EQ(value, 1u);
  // Field 3 is bit 18. The expected 0x80040000 still has bit 31, so a write changes its own field
  // and keeps the others.
  ASSERT_EQ(ZylSetEeeConfiguration(s.h(), 3, 1), 0u);
  EXPECT_EQ(s.f().Peek(0x0E30), 0x80040000u);
  ASSERT_EQ(ZylApplyEeeDefaults(s.h()), 0u);
  EXPECT_EQ(s.f().Peek(0x0E34) & 0xFF, 60u);
  ASSERT_EQ(ZylGetEeeConfiguration(s.h(), 14, &value), 0u);
  EXPECT_EQ(value, 3u);
}

TEST(GigoldFeatures, ConfigurationWindowCheck) {
  {
    Server s(kZylCorlaMacPelk8lanA);
    EXPECT_FALSE(_ZylCorlaCheckCsrConfigSpaceAccess(s.h()));
  }
  Server s(kZylCorlaMacYamsiC, 0x1521);
  EXPECT_TRUE(_ZylCorlaCheckCsrConfigSpaceAccess(s.h()));
  // The indexes count dwords, so 38 and 39 are the byte offsets 0x98 and 0x9C of configuration
  // space.
  EXPECT_EQ(s.h()->CsrWindow.AddressIndex, 38u);
  EXPECT_EQ(s.h()->CsrWindow.DataIndex, 39u);
  EXPECT_EQ(s.h()->CsrWindow.AccessBits, 0x80000000u);
  // A register that reads all ones is how a device missing from the bus looks, so the check must
  // now refuse a window it accepted before.
  s.f().Poke(QUON_STATUS, 0xFFFFFFFF);
  EXPECT_FALSE(_ZylCorlaCheckCsrConfigSpaceAccess(s.h()));
}

TEST(GigoldFeatures, RegisterBitFirmwareAndManageability) {
  Server s(kZylCorlaMacSabroA, 0x1533);
  s.f().Poke(0x100C, 0x0000F00F);
  ASSERT_EQ(ZylSetControlBit(s.h(), 1), 0u);
  EXPECT_EQ(s.f().Peek(0x100C), 0x0001F00Fu);
  ASSERT_EQ(ZylSetControlBit(s.h(), 0), 0u);
  EXPECT_EQ(s.f().Peek(0x100C), 0x0000F00Fu);

  // Starting at 7 proves that both answers are written: 0 when bit 15 is set, 1 when it is clear.
  uint32_t fw = 7;
  s.f().Poke(0x5B54, 1u << 15);
  ASSERT_EQ(ZylGetFirmwareStatus(s.h(), &fw), 0u);
  EXPECT_EQ(fw, 0u);
  s.f().Poke(0x5B54, 0);
  ASSERT_EQ(ZylGetFirmwareStatus(s.h(), &fw), 0u);
  EXPECT_EQ(fw, 1u);

  s.f().Poke(0x5820, 1u << 18);
  // The hardware bit alone is not enough; InitFlags must hold 0x10 as well.
  s.h()->InitFlags = 0;
  EXPECT_FALSE(ZylIsManageabilityActive(s.h()));
  s.h()->InitFlags = 0x10;
  EXPECT_TRUE(ZylIsManageabilityActive(s.h()));
}

TEST(GigoldFeatures, FlashlessPhyLoopbackSpeeds) {
  Server s(kZylCorlaMacSabroA, 0x1533);
  s.f().Poke(0x0000, 0x300);
  s.f().Poke(0x0018, 0xC00000);
  uint64_t start = gigtest::NowUs();
  EXPECT_FALSE(_ZylCorlaSetSabroPhyLoopback(s.h(), 2500));
  // The refused speed still costs the 500 microsecond wait, but the control register keeps its
  // value.
  EXPECT_EQ(gigtest::NowUs() - start, 500u);
  EXPECT_EQ(s.f().Peek(0x0000), 0x300u);
  EXPECT_TRUE(_ZylCorlaSetSabroPhyLoopback(s.h(), 100));
  // The speed field in bits 8 and 9 goes from 3 to 1, which is 100 Mb/s, and bits 0, 11 and 12
  // force full duplex and the speed.
  EXPECT_EQ(s.f().Peek(0x0000), 0x1901u);
  EXPECT_EQ(s.f().Peek(0x0018) & 0xC00000, 0u);
}

}  // namespace

namespace {

TEST(GigoldFeatures, JumboWorkaroundMarksTheAddressesAndSetsTheBit) {
  Server s(kZylCorlaMacPelk8lanE, 0x10F5);
  s.a.hw()->mac.rx_addr_count = 7;
  s.f().Poke(0x5400 + 8 * 3, 0x11223344);
  // Entry 3 starts without its valid bit, so the bit found later was added by the workaround, with
  // the address kept.
  s.f().Poke(0x5404 + 8 * 3, 0x5566);
  ASSERT_EQ(ZylSetJumboWorkaround(s.h(), 1), 0u);
  EXPECT_EQ(s.f().Peek(0x5400 + 8 * 7), 0xFFFFFFFFu);  // the spare pair after the last entry
  EXPECT_EQ(s.f().Peek(0x5404 + 8 * 7), 0xFFFFu | 0x80000000u);
  EXPECT_EQ(s.f().Peek(0x5404 + 8 * 3), 0x5566u | 0x80000000u);
  EXPECT_NE(s.f().Peek(0x0018) & (1u << 12), 0u);
  ASSERT_EQ(ZylSetJumboWorkaround(s.h(), 0), 0u);
  EXPECT_EQ(s.f().Peek(0x0018) & (1u << 12), 0u);
}

TEST(GigoldFeatures, JumboWorkaroundReachesTheUpperAddressBank) {
  Server s(kZylCorlaMacPelk8lanF, 0x10F5);
  s.a.hw()->mac.rx_addr_count = 16;
  ASSERT_EQ(ZylSetJumboWorkaround(s.h(), 1), 0u);
  // Going on from the lower bank would put pair 16 at 0x5400 + 8 * 16 = 0x5480, which is why that
  // address must stay 0.
  EXPECT_EQ(s.f().Peek(0x54E0), 0xFFFFFFFFu);  // pair 16 is the first of the upper bank
  EXPECT_EQ(s.f().Peek(0x54E4), 0xFFFFu | 0x80000000u);
  EXPECT_EQ(s.f().Peek(0x5404 + 8 * 15) & 0x80000000u, 0x80000000u);
  EXPECT_EQ(s.f().Peek(0x5480), 0u) << "nothing written past the lower bank";
}

}  // namespace
