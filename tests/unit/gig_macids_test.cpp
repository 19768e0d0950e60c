// The per-controller property table: every MAC id the module hands out has
// a row, and the rows agree with the generation ranges the code relies on.
#include <gtest/gtest.h>
#include <string.h>

#include <set>

#include "adapters/gigabit/corla_macids.h"
#include "adapters/gigabit/shared/quon_api.h"

TEST(GigMacRows, EveryKnownDeviceHasItsOwnRow) {
  std::set<uint8_t> seen;
  for (uint32_t device = 0; device <= 0xFFFF; ++device) {
    quon_hw hw;
    memset(&hw, 0, sizeof hw);
    uint8_t header[64] = {0x86, 0x80, (uint8_t)device, (uint8_t)(device >> 8)};
    uint8_t id = _ZylCorlaGetMacIdFromPci(header, &hw);
    if (id == 0) continue;
    seen.insert(id);
    EXPECT_EQ(ZylCorlaMacRowOf(id).id, id) << std::hex << device;
  }
  // Every row but the fallback is reached by some device.
  EXPECT_EQ(seen.size() + 1, sizeof kZylCorlaMacRows / sizeof kZylCorlaMacRows[0]);
  std::set<uint8_t> ids;
  for (const ZylCorlaMacRow &row : kZylCorlaMacRows) EXPECT_TRUE(ids.insert(row.id).second) << int(row.id);
  EXPECT_EQ(ZylCorlaMacRowOf(kZylCorlaMacNone).id, kZylCorlaMacNone);
  EXPECT_EQ(ZylCorlaMacRowOf(200).id, kZylCorlaMacNone);
}

TEST(GigMacRows, ColumnsFollowTheGenerationRanges) {
  for (const ZylCorlaMacRow &r : kZylCorlaMacRows) {
    SCOPED_TRACE(int(r.id));
    bool server = r.id >= kZylCorlaMacYamsiA;
    EXPECT_EQ(r.pciExpress, r.id >= kZylCorlaMacTobriA);
    EXPECT_EQ(r.clientPciExpress, r.pciExpress && !server);
    EXPECT_EQ(r.microwireEeprom, !r.pciExpress);
    EXPECT_FALSE(r.eepromPresenceBit && !r.pciExpress);
    EXPECT_EQ(r.eepromChecksum, r.eepromVersion);
    EXPECT_FALSE(r.parallelFlash && r.eepromChecksum);
    EXPECT_FALSE(r.extendedTxContext && !r.clientPciExpress);
    EXPECT_FALSE(r.oldestTipg && r.ioPortBar);
    // Queue counts: at least one, at most the largest ring set, and the
    // per-device rules only where one queue is the base.
    EXPECT_GE(r.txQueues, 1);
    EXPECT_GE(r.rxQueues, 1);
    EXPECT_LE(r.txQueues, 16);
    EXPECT_LE(r.rxQueues, r.txQueues);
    EXPECT_TRUE(!r.queuesFromPhy || r.txQueues + r.rxQueues == 2);
    EXPECT_FALSE(r.queuesFromPhy && r.oneQueueOnSinglePort);
    EXPECT_TRUE(!r.oneQueueOnSinglePort || r.clientPciExpress);
    EXPECT_TRUE(r.pciExpress || r.txQueues + r.rxQueues == 2);
  }
  // Rows are kept in id order so that ranges read top to bottom.
  for (size_t i = 1; i < sizeof kZylCorlaMacRows / sizeof kZylCorlaMacRows[0]; ++i)
    EXPECT_LT(kZylCorlaMacRows[i - 1].id, kZylCorlaMacRows[i].id);
}

// The queue counts the table gives, as the module drove them before.
TEST(GigMacRows, QueueCounts) {
  struct Case {
    uint8_t id, tx, rx;
  } cases[] = {{1, 1, 1},  {13, 1, 1}, {20, 2, 1}, {30, 2, 1}, {31, 2, 2}, {40, 2, 1}, {50, 1, 1},
               {51, 1, 1}, {52, 2, 2}, {55, 2, 2}, {60, 4, 4}, {62, 16, 16}, {63, 1, 1}, {64, 8, 8},
               {65, 8, 8}, {66, 1, 1}, {67, 8, 8}, {68, 4, 4}, {69, 2, 2}};
  for (const Case &c : cases) {
    EXPECT_EQ(ZylCorlaMacRowOf(c.id).txQueues, c.tx) << int(c.id);
    EXPECT_EQ(ZylCorlaMacRowOf(c.id).rxQueues, c.rx) << int(c.id);
  }
}
