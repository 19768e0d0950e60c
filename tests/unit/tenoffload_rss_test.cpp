// Receive-side scaling, pool answers, the receive-address lookup by pool
// and the traffic-class queue layout of the 10-gigabit controllers.
#include <gtest/gtest.h>

#include <string.h>

#include "adapters/tengig/zorb_i_offload.h"
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;

class TenRss : public tentest::Board {
 protected:
  ZYL_ADAPTER *Open(int g) { return Board::Open(kGenerations[g]); }
  sim::nic::Function &F(int g) { return Model(kGenerations[g]); }
  static void SetPools(ZYL_ADAPTER *a, uint8_t withRss, uint32_t perPool) {
    a->ReceiveParameters[0] = withRss;
    memcpy(&a->ReceiveParameters[4], &perPool, sizeof(perPool));
  }
};

TEST_F(TenRss, PoolConfiguration) {
  struct Case {
    uint8_t withRss;
    uint32_t perPool;
    ZYL_STATUS status;
    uint32_t queues;
  } cases[] = {{0, 8, 0, 16}, {1, 0, 0, 16}, {1, 2, 0, 2}, {1, 4, 0, 4}, {1, 8, 1, 0}};
  ZYL_ADAPTER *a = Open(1);
  for (const Case &c : cases) {
    SetPools(a, c.withRss, c.perPool);
    uint32_t queues = 99, pool = 0;
    EXPECT_EQ(ZylGetPoolConfiguration(a, &queues, &pool), c.status) << (int)c.withRss << "/" << c.perPool;
    EXPECT_EQ(queues, c.queues) << (int)c.withRss << "/" << c.perPool;
    EXPECT_EQ(pool, 128u);
  }
  uint32_t queues = 99, pool = 7;
  EXPECT_EQ(ZylGetPoolConfiguration(Open(0), &queues, &pool), 0u);
  EXPECT_EQ(queues, 0u);
  EXPECT_EQ(pool, 7u);
}

TEST_F(TenRss, RssModeProgramsTableKeyAndControl) {
  ZYL_ADAPTER *a = Open(1);
  F(1).Poke(0x5818, 0);
  ASSERT_EQ(ZylSetRssMode(a, 1), 0u);
  EXPECT_EQ(F(1).Peek(0x5C00), 0x03020100u);  // 16 queues
  EXPECT_EQ(F(1).Peek(0x5C10), 0x03020100u);
  EXPECT_EQ(F(1).Peek(0x5C0C), 0x0F0E0D0Cu);
  EXPECT_EQ(F(1).Peek(0x5818), 0x338001u);
  EXPECT_EQ(F(1).Peek(0x5C80), 0xDA565A6Du);
  EXPECT_EQ(F(1).Peek(0x5CA4), 0xFA01ACBEu);
  EXPECT_EQ(F(1).Peek(0x5000) & 0x2000, 0x2000u);
  // Redirection reads use index bits 6:0: 130 is entry 2 of the first register.
  F(1).Poke(0x5C00, 0x0F0A0503);
  EXPECT_EQ(ZylGetRedirectionTableEntry(a, 130), 0xAu);
  EXPECT_EQ(ZylGetRedirectionTableEntry(a, 7), 7u);  // entry 3 of 0x5C04
  ASSERT_EQ(ZylSetRssMode(a, 0), 0u);
  EXPECT_EQ(F(1).Peek(0x5818), 0u);
  EXPECT_EQ(F(1).Peek(0x5000) & 0x2000, 0u);
  // The pools' own scaling modes keep bit 0 as it was.
  F(1).Poke(0x5818, 10);
  ASSERT_EQ(ZylSetRssMode(a, 1), 0u);
  EXPECT_EQ(F(1).Peek(0x5818), 0x33800Au);
}

TEST_F(TenRss, RedirectionWithoutQueuesPerPoolAndOnCundo) {
  // Pools with RSS at 8 queues per pool give no queues per pool: every entry is queue 0.
  ZYL_ADAPTER *a = Open(1);
  SetPools(a, 1, 8);
  F(1).Poke(0x5C04, 0xFFFFFFFF);
  ASSERT_EQ(ZylSetRssMode(a, 1), 0u);
  EXPECT_EQ(F(1).Peek(0x5C04), 0u);
  // Cundo's table runs on into the second bank.
  ZYL_ADAPTER *cundo = Open(3);
  SetPools(cundo, 1, 4);
  ASSERT_EQ(ZylSetRssMode(cundo, 1), 0u);
  EXPECT_EQ(F(3).Peek(0x5C7C), 0x03020100u);
  EXPECT_EQ(F(3).Peek(0xEE80), 0x03020100u);
  EXPECT_EQ(F(3).Peek(0xEE80 + 4 * 95), 0x03020100u);
}

TEST_F(TenRss, FindReceiveAddressByPool) {
  ZYL_ADAPTER *a = Open(1);
  uint8_t address[6] = {0x00, 0x1B, 0x21, 0x44, 0x55, 0x66};
  F(1).Poke(0x5418, 0x44211B00);
  F(1).Poke(0x541C, 0x80006655);
  F(1).Poke(0xA600 + 8 * 3, 1u << 5);  // pool bit 5: pools 10 and 11 with two queues per pool
  EXPECT_TRUE(ZylFindReceiveAddress(a, address, 10));
  EXPECT_TRUE(ZylFindReceiveAddress(a, address, 11));
  EXPECT_FALSE(ZylFindReceiveAddress(a, address, 12));
  EXPECT_FALSE(ZylFindReceiveAddress(a, address, 200));  // past the 64 pools
  F(1).Poke(0xA604 + 8 * 3, 1u << 8);  // pool bit 40, in the map's second word: pools 80 and 81
  EXPECT_TRUE(ZylFindReceiveAddress(a, address, 81));
  EXPECT_FALSE(ZylFindReceiveAddress(a, address, 82));
  uint8_t other[6] = {0x00, 0x1B, 0x21, 0x44, 0x55, 0x67};
  EXPECT_FALSE(ZylFindReceiveAddress(a, other, 10));
  F(1).Poke(0x541C, 0x00006655);  // not valid
  EXPECT_FALSE(ZylFindReceiveAddress(a, address, 10));
}

TEST_F(TenRss, TrafficClassLayout) {
  ZYL_ADAPTER *a = Open(1);
  uint32_t count = 0;
  F(1).Poke(0x2430, 0x40);
  ASSERT_EQ(ZylSetFifoSize(a, 1, &count), 0u);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(F(1).Peek(0x2430) & 0x40, 0u);
  EXPECT_EQ(F(1).Peek(0x5818) & 2, 2u);
  EXPECT_EQ(F(1).Peek(0x8120) & 0xD, 0xDu);
  EXPECT_EQ(F(1).Peek(0x3020), 0xFAC688u);
  EXPECT_EQ(F(1).Peek(0xC800), 0xFAC688u);
  EXPECT_EQ(ZylZorbInterface(a)->CurrentTransmitQueue, 120u);
  EXPECT_EQ(ZylZorbInterface(a)->CurrentReceiveQueue, 112u);
  ASSERT_EQ(ZylSetFifoSize(a, 0, &count), 0u);
  EXPECT_EQ(F(1).Peek(0x2430) & 0x40, 0x40u);
  EXPECT_EQ(F(1).Peek(0x3020), 0u);
  EXPECT_EQ(F(1).Peek(0xC800), 0u);
  EXPECT_EQ(ZylZorbInterface(a)->CurrentTransmitQueue, 0u);

  ZYL_ADAPTER *gorsi = Open(0);
  ASSERT_EQ(ZylSetFifoSize(gorsi, 1, &count), 0u);
  EXPECT_EQ(F(0).Peek(0x3D00) & 0x40, 0u);
  EXPECT_EQ(F(0).Peek(0x50A0) >> 31, 1u);
  EXPECT_EQ(ZylZorbInterface(gorsi)->CurrentTransmitQueue, 28u);
  EXPECT_EQ(ZylZorbInterface(gorsi)->CurrentReceiveQueue, 56u);
  ASSERT_EQ(ZylSetFifoSize(gorsi, 0, &count), 0u);
  EXPECT_EQ(F(0).Peek(0x3D00) & 0x40, 0x40u);
  EXPECT_EQ(F(0).Peek(0x50A0) >> 31, 0u);
}

}  // namespace
