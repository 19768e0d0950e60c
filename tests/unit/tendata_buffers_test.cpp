// The 10-gigabit packet buffer's layout for diagnostics, and receive-address
// entries through the layer.
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;

class TenBuffers : public tentest::Board {};

TEST_F(TenBuffers, TheReceiveBufferComesFirstInDwords) {
  ZYL_ADAPTER *adapter = Open(kGenerations[2]);  // 384 KB receive, 160 KB transmit
  // Both start at 1 so that the zero expected for the receive start must have been written by the
  // call.
  uint32_t start = 1, end = 1;
  // This size is in bytes: 384 KB + 160 KB = 544 KB = 0x88000.
  EXPECT_EQ(ZylGetPacketBufferMemorySize(adapter), 0x88000u);
  EXPECT_EQ(ZylGetPacketBufferLayout(adapter, 0, &start, &end), 0u);
  EXPECT_EQ(start, 0u);
  // The layout counts dwords, and end is exclusive: 0x60000 bytes / 4 = 0x18000, where transmit
  // then starts.
  EXPECT_EQ(end, 0x18000u);
  EXPECT_EQ(ZylGetPacketBufferLayout(adapter, 1, &start, &end), 0u);
  EXPECT_EQ(start, 0x18000u);
  EXPECT_EQ(end, 0x22000u);
  for (uint32_t kind : {3u, 4u}) EXPECT_EQ(ZylGetPacketBufferLayout(adapter, kind, &start, &end), 0xC86A0003u);
  EXPECT_EQ(ZylGetAdapterModule(adapter), 3);
}

TEST_F(TenBuffers, AReceiveAddressEntryIsWrittenAndValidOnlyInsideTheTable) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  sim::nic::Function &f = Model(1);
  uint32_t count = ZylGetReceiveAddressCount(adapter);
  ASSERT_GT(count, 2u);
  uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(ZylSetReceiveAddressEntry(adapter, 2, address), 0u);
  // Entry 2 sits at 0x5400 + 8 * 2, with the first address byte lowest.
  EXPECT_EQ(f.Peek(0x5410), 0x33221102u);
  // Bit 31 marks the entry valid; the mask ignores bits 16 to 30.
  EXPECT_EQ(f.Peek(0x5414) & 0x8000FFFFu, 0x80005544u);
  // Indexes are zero-based, so count is the first one past the table.
  EXPECT_EQ(ZylSetReceiveAddressEntry(adapter, count, address), 1u);
}

}  // namespace
