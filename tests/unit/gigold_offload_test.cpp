// The offload features against the model: the capability mask, Vantrel's
// threshold, IPsec entries and the bounded wait on a busy table, the
// time increment, BCN filters and the time-sync register test.
#include <string.h>

#include <vector>

#include "gigold_fixture.h"
#include "platform/sim/nic/gigabit/gigabit.h"

namespace {


using gigold::Server;
namespace gb = sim::nic::gigabit;


TEST(GigoldOffload, CapabilitiesByMacId) {
  struct Case {
    uint64_t id;
    uint32_t mask;
  } cases[] = {{kZylCorlaMacYamsiB, 0x2055 | 0x4000 | 0x8000 | 0x80000 | 0x10000 | 0x8000000},
               {kZylCorlaMacTobriA, 0x2055},
               {kZylCorlaMacPelk8lanC, 0x2055 | 0x4000 | 0x10000},
               {kZylCorlaMacSabroA, 0x2055 | 0x10000 | 0x8000000 | 0x1000000 | 0x4000000 | 0x400000 | 0x200000}};
  for (const Case &c : cases) {
    Server s(c.id);
    ASSERT_EQ(ZylInitializeOffloadCapabilities(s.h()), 0u);
    EXPECT_EQ(s.h()->OffloadCapabilities, c.mask) << c.id;
  }
  Server old(kZylCorlaMacBemlaA);
  old.h()->OffloadCapabilities = 0x77;
  EXPECT_NE(ZylInitializeOffloadCapabilities(old.h()), 0u);
  EXPECT_EQ(old.h()->OffloadCapabilities, 0x77u);
}

TEST(GigoldOffload, VantrelThresholdNarrowsAtEachEnable) {
  Server s(kZylCorlaMacYamsiB);
  ASSERT_EQ(_ZylCorlaSetVantrel(s.h(), true, false), 0u);
  for (uint32_t threshold : {0xFFFFu, 0xFFu, 0u}) {
    ASSERT_EQ(_ZylCorlaSetVantrel(s.h(), false, true), 0u);
    EXPECT_EQ(s.f().Peek(0xB004), 0x22u | threshold << 8);
  }
  EXPECT_EQ(s.f().Peek(0xB314), 1u);
  EXPECT_EQ(s.f().Peek(0xB310), 4u);
  EXPECT_EQ(s.f().Peek(0xB018), 0x01000000u);
  ASSERT_EQ(_ZylCorlaSetVantrel(s.h(), false, false), 0u);
  EXPECT_EQ(s.f().Peek(0xB004) & 3, 0u);
  // Vantrel and IPsec together are refused.
  EXPECT_NE(ZylSetChecksumOffload(s.h(), 0x4000 | 0x8000), 0u);
}

TEST(GigoldOffload, IpsecEntriesAndABusyTable) {
  Server s(kZylCorlaMacYamsiB);
  ASSERT_EQ(_ZylCorlaSetIpsec(s.h(), true, false), 0u);
  ASSERT_NE(s.h()->IpsecSaTable.Entries, nullptr);
  // The reset installs the layer's default table: transmit and receive on.
  EXPECT_EQ(s.h()->IpsecSaTable.Configuration[3], 1u);  // transmit
  EXPECT_EQ(s.h()->IpsecSaTable.Configuration[4], 1u);  // receive
  auto *entries = (ZylIpSecSaEntry *)s.h()->IpsecSaTable.Entries;
  entries[0] = ZylIpSecSaEntry{};
  // An empty table: the control bits only.
  ASSERT_EQ(_ZylCorlaSetIpsec(s.h(), false, true), 0u);
  EXPECT_EQ(s.f().Peek(0xB430) & 3, 3u);
  EXPECT_EQ(s.f().Peek(0xB404), 0u);

  entries[0] = ZylIpSecSaEntry{{1, 2, 3, 4}, 0x11223344, {0x0A000001, 0, 0, 0}, 0x100, 2, {}, 0, 1, {}};
  ASSERT_EQ(_ZylCorlaSetIpsec(s.h(), false, true), 0u);
  EXPECT_EQ(s.f().Peek(0xB404), 0x100u);
  EXPECT_EQ(s.f().Peek(0xB410), 0x0A000001u);
  EXPECT_EQ(s.f().Peek(0xB40C), 0x44332211u);
  EXPECT_EQ(s.f().Peek(0xB408) & 0x4000001Cu, 0x4000001Cu);

  // A reset stores the default table again, in the array the adapter has.
  entries[0] = ZylIpSecSaEntry{};
  ASSERT_EQ(_ZylCorlaSetIpsec(s.h(), true, false), 0u);
  EXPECT_EQ(s.h()->IpsecSaTable.Entries, (void *)entries);
  EXPECT_EQ(entries[0].Address[3], 0xFFFFFFFFu);
  entries[0] = ZylIpSecSaEntry{{1, 2, 3, 4}, 0x11223344, {0x0A000001, 0, 0, 0}, 0x100, 2, {}, 0, 1, {}};

  // The table stays busy: the wait ends and says so.
  s.f().Poke(0xB408, 0x80000000u);
  uint64_t start = gigtest::NowUs();
  EXPECT_NE(_ZylCorlaSetIpsec(s.h(), false, true), 0u);
  uint64_t waited = gigtest::NowUs() - start;
  EXPECT_GE(waited, 100'000u);
  EXPECT_LT(waited, 1'000'000u);
  EXPECT_EQ(_ZylCorlaGetIpsecRxTableSize(s.h()), 0u);
  ZylFreeMemory(s.h()->IpsecSaTable.Entries, __FILE__, __LINE__);
  s.h()->IpsecSaTable.Entries = nullptr;
}

// A delete entry searches the receive table entry by entry for the SA that
// the transmit registers held, and drops the one that matches.
TEST(GigoldOffload, IpsecDeleteFindsTheReceiveEntry) {
  for (uint32_t at : {0u, 2u, 5u, 6u}) {
    Server s(kZylCorlaMacYamsiB);
    for (uint32_t j = 0; j < 8; ++j) {
      gb::IpsecRxEntry &e = gb::IpsecRxTableEntry(s.f(), j);
      e = gb::IpsecRxEntry{0x100 + j, {0x0A000000 + j, 0, 0, 0}, true};
    }
    s.f().Poke(0xB454, 0x100 + at);
    s.f().Poke(0xB460, 0x0A000000 + at);
    ASSERT_EQ(_ZylCorlaSetIpsec(s.h(), true, false), 0u);
    auto *entries = (ZylIpSecSaEntry *)s.h()->IpsecSaTable.Entries;
    entries[0] = ZylIpSecSaEntry{};
    entries[0].Address[0] = 0x0A000000 + at;
    entries[0].Remove = 1;
    entries[1] = ZylIpSecSaEntry{};
    EXPECT_EQ(_ZylCorlaSetIpsec(s.h(), false, true), 0u) << at;
    for (uint32_t j = 0; j < 8; ++j) EXPECT_EQ(gb::IpsecRxTableEntry(s.f(), j).valid, j != at) << at << " " << j;
    // The busy wait follows a delete too: a table that stays busy says so.
    gb::IpsecRxTableEntry(s.f(), at) = gb::IpsecRxEntry{0x100 + at, {0x0A000000 + at, 0, 0, 0}, true};
    entries[0].Address[0] = 0x0A000000 + at;
    s.f().Poke(0xB454, 0x100 + at);
    s.f().Poke(0xB460, 0x0A000000 + at);
    s.f().Poke(0xB408, s.f().Peek(0xB408) | 0x80000000u);
    EXPECT_NE(_ZylCorlaSetIpsec(s.h(), false, true), 0u) << at;
    EXPECT_FALSE(gb::IpsecRxTableEntry(s.f(), at).valid) << at;
    ZylFreeMemory(s.h()->IpsecSaTable.Entries, __FILE__, __LINE__);
    s.h()->IpsecSaTable.Entries = nullptr;
  }
}

// Each association gets a receive entry of its own: the one that already
// holds it, else the first free one; a dropped entry is free again.
TEST(GigoldOffload, IpsecAssociationsKeepTheirOwnReceiveEntries) {
  Server s(kZylCorlaMacYamsiB);
  // Entry 0 holds an association programmed earlier.
  gb::IpsecRxTableEntry(s.f(), 0) = gb::IpsecRxEntry{0x500, {0x0A000005, 0, 0, 0}, true};
  ASSERT_EQ(_ZylCorlaSetIpsec(s.h(), true, false), 0u);
  auto *entries = (ZylIpSecSaEntry *)s.h()->IpsecSaTable.Entries;
  auto sa = [](uint32_t n) { return ZylIpSecSaEntry{{n, 0, 0, 0}, 0, {0x0A000000 + n, 0, 0, 0}, 0x100 + n, 2, {}, 0, 0, {}}; };
  entries[0] = sa(1);
  entries[1] = sa(2);
  entries[2] = ZylIpSecSaEntry{};
  // Held: the SPI of each receive entry, 0 where it is not valid.
  auto held = [&s] {
    std::vector<uint32_t> spis;
    for (uint32_t j = 0; j < 4; ++j) {
      const gb::IpsecRxEntry &e = gb::IpsecRxTableEntry(s.f(), j);
      spis.push_back(e.valid ? e.spi : 0);
    }
    return spis;
  };
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(_ZylCorlaSetIpsec(s.h(), false, true), 0u) << round;
    EXPECT_EQ(held(), (std::vector<uint32_t>{0x500, 0x101, 0x102, 0})) << "round " << round;
  }
  EXPECT_EQ(gb::IpsecRxTableEntry(s.f(), 2).address[0], 0x0A000002u);
  // SA 1 dropped (the transmit registers name it), SA 3 added in its place.
  s.f().Poke(0xB454, 0x101);
  s.f().Poke(0xB460, 0x0A000001);
  entries[0].Remove = 1;
  entries[2] = sa(3);
  entries[3] = ZylIpSecSaEntry{};
  ASSERT_EQ(_ZylCorlaSetIpsec(s.h(), false, true), 0u);
  EXPECT_EQ(held(), (std::vector<uint32_t>{0x500, 0x103, 0x102, 0}));
  // A full table takes each new association where the receive index
  // points, and goes on to the next one.
  for (uint32_t j = 0; j < 128; ++j)
    if (!gb::IpsecRxTableEntry(s.f(), j).valid) gb::IpsecRxTableEntry(s.f(), j) = gb::IpsecRxEntry{0x900 + j, {1, 0, 0, 0}, true};
  s.f().Poke(0xB400, 5);
  entries[0] = sa(4);
  entries[1] = sa(6);
  entries[2] = ZylIpSecSaEntry{};
  EXPECT_EQ(_ZylCorlaSetIpsec(s.h(), false, true), 0u);
  EXPECT_EQ(gb::IpsecRxTableEntry(s.f(), 5).spi, 0x106u);
  EXPECT_EQ(gb::IpsecRxTableEntry(s.f(), 1).spi, 0x103u);
  ZylFreeMemory(s.h()->IpsecSaTable.Entries, __FILE__, __LINE__);
  s.h()->IpsecSaTable.Entries = nullptr;
}

TEST(GigoldOffload, TimeIncrement) {
  {
    Server s(kZylCorlaMacYamsiB);
    struct Case {
      uint32_t inc;
      uint64_t base;
      int64_t delta;
      uint32_t out;
    } cases[] = {{1000, 10, 1, 1100}, {1000, 10, -1, 900}, {1000, 10, -20, 1}, {0xFFFFF0, 1, 1, 0xFFFFFF},
                 // Products past 64 bits still scale, and huge steps clamp.
                 {1000, 1ull << 62, 1ll << 61, 1500}, {1000, 3, INT64_MAX, 0xFFFFFF}, {1000, 3, -INT64_MAX, 1}};
    for (const Case &c : cases) {
      s.f().Poke(0xB608, c.inc | 0x1000000);
      uint64_t base = c.base;
      int64_t delta = c.delta;
      ASSERT_EQ(ZylSetTimeIncrement(s.h(), &base, &delta), 0u);
      EXPECT_EQ(s.f().Peek(0xB608), c.out | 0x1000000) << c.delta;
    }
  }
  Server later(kZylCorlaMacSabroA, 0x1533);
  later.f().Poke(0xB608, 0);
  uint64_t base = 1u << 5;
  int64_t delta = -1;
  ASSERT_EQ(ZylSetTimeIncrement(later.h(), &base, &delta), 0u);
  EXPECT_EQ(later.f().Peek(0xB608), 0x80000000u | (1u << 30));
  // A change past the 31-bit magnitude saturates instead of wrapping.
  base = 1;
  delta = 1ll << 40;
  later.f().Poke(0xB608, 0);
  ASSERT_EQ(ZylSetTimeIncrement(later.h(), &base, &delta), 0u);
  EXPECT_EQ(later.f().Peek(0xB608), 0x7FFFFFFFu);
  base = 0;
  EXPECT_EQ(ZylSetTimeIncrement(later.h(), &base, &delta), 1u);
}

TEST(GigoldOffload, BcnFiltersWithoutQueues) {
  {
    Server s(kZylCorlaMacYamsiB);
    ASSERT_EQ(ZylConfigureBcnQueueFilter(s.h(), 5, 9, 0x8886, 1), 0u);
    EXPECT_EQ(s.f().Peek(0xB200), 0x88860001u);
    EXPECT_EQ(s.f().Peek(0x35A4), 3u);
    // 9 filters of 8 fold to filter 1; no receive queues fold to queue 0.
    EXPECT_EQ(s.f().Peek(0x5CB4), (0xB400u << 16) | 0x8886);
    ASSERT_EQ(ZylConfigureBcnQueueFilter(s.h(), 5, 9, 0x8886, 0), 0u);
    EXPECT_EQ(s.f().Peek(0x5CB4), 0u);
  }
  Server other(kZylCorlaMacYamsiC);
  EXPECT_NE(ZylConfigureBcnQueueFilter(other.h(), 0, 0, 0x8886, 1), 0u);
}

uint32_t SerdesMedia(ZYL_ADAPTER *) { return 3; }

TEST(GigoldOffload, RegisterTestToleratesMissingTransmitStamps) {
  Server s(kZylCorlaMacYamsiB);
  s.h()->Operations.GetMediaType = SerdesMedia;
  s.f().Poke(0xB620, 1);
  s.f().Poke(0xB624, 5);
  s.f().Poke(0xB618, 5);
  for (int i = 1; i < 100; ++i) ASSERT_EQ(ZylTestRegisters(s.h()), 0u) << i;
  EXPECT_NE(ZylTestRegisters(s.h()), 0u) << "the hundredth";
  // A good transmit stamp clears the count.
  s.f().Poke(0xB614, 1);
  EXPECT_EQ(ZylTestRegisters(s.h()), 0u);
  s.f().Poke(0xB614, 0);
  EXPECT_EQ(ZylTestRegisters(s.h()), 0u);
  s.f().Poke(0xB620, 0);
  EXPECT_NE(ZylTestRegisters(s.h()), 0u);
}

}  // namespace
