// Packet buffer memory through the layer's slots against the model: the
// direct window, the indirect line command of each server generation,
// sizes and layouts.
#include "gigold_fixture.h"

namespace {

using gigold::Server;
namespace gb = sim::nic::gigabit;

// The write has to change one dword of a four-dword line, so the test seeds the whole line and
// then checks the neighbours on both sides of the target.
TEST(GigoldPacketBuffer, DirectWindowKeepsTheRestOfTheLine) {
  Server s(kZylCorlaMacYamsiA);
  s.f().Poke(0x1000, 0x0010'0030);  // 48 KB receive, 16 KB transmit
  EXPECT_EQ(ZylGetPacketBufferMemorySize(s.h()), 64u * 1024);
  // Dword 1029 is in page 1, line 1, dword 1.
  for (uint32_t k = 0; k < 4; ++k) s.f().Poke(0x10000 + 16 + 4 * k, 0x100 + k);
  s.f().Poke(0x3400, 1);
  ASSERT_EQ(ZylWritePacketBufferMemory32(s.h(), 1029, 0xABCD), 0u);
  EXPECT_EQ(s.f().Peek(0x3400), 1u);
  EXPECT_EQ(s.f().Peek(0x10000 + 16), 0x100u);
  // Index 1029 is byte 4116, which is 4096 for page 1 plus 20 inside the window.
  EXPECT_EQ(s.f().Peek(0x10000 + 20), 0xABCDu);
  EXPECT_EQ(s.f().Peek(0x10000 + 24), 0x102u);
  uint32_t value = 0;
  ASSERT_EQ(ZylReadPacketBufferMemory32(s.h(), 1029, &value), 0u);
  EXPECT_EQ(value, 0xABCDu);
  // Indexes count dwords, so 16 * 1024 is the first one past the 64 KB and the read answers 1.
  EXPECT_EQ(ZylReadPacketBufferMemory32(s.h(), 16 * 1024, &value), 1u);
  uint32_t start = 0, end = 0;
  // Layout bounds are dwords with an exclusive end, at 256 dwords to the KB: the transmit part
  // runs from 12288 up to 16384.
  ASSERT_EQ(ZylGetPacketBufferLayout(s.h(), 1, &start, &end), 0u);
  EXPECT_EQ(start, 48u * 256);
  EXPECT_EQ(end, 64u * 256);
}

// Only the shared code's MAC type 20 has its window cut at 22 KB.
TEST(GigoldPacketBuffer, TheWindowCapFollowsTheSharedCodesType) {
  struct {
    uint16_t device;
    uint64_t macId;
    uint32_t size;
  } cases[] = {{0x10F5, kZylCorlaMacPelk8lanB, 0x5800}, {0x105E, kZylCorlaMacTobriA, 64 * 1024}};
  for (auto &c : cases) {
    Server s(c.macId, c.device);
    s.f().Poke(0x1000, 0x0010'0030);  // 48 KB receive, 16 KB transmit
    EXPECT_EQ(ZylGetPacketBufferMemorySize(s.h()), c.size) << std::hex << c.device;
    uint32_t value = 0;
    // Index 5632 is the first dword beyond 22 KB, so it fails under the cap and still reads where
    // the full 64 KB is open.
    EXPECT_EQ(ZylReadPacketBufferMemory32(s.h(), 0x5800 / 4, &value), c.size > 0x5800 ? 0u : 1u) << c.device;
  }
}

TEST(GigoldPacketBuffer, ThreeRegionsOfTheSecondServerType) {
  Server s(kZylCorlaMacYamsiB);
  s.f().Poke(0x2404, 0x0002'0002);  // 4 KB
  s.f().Poke(0x3404, 0x0001'0001);  // 2 KB
  s.f().Poke(0x3004, 0x0001'0001);  // 2 KB
  EXPECT_EQ(ZylGetPacketBufferMemorySize(s.h()), 8u * 1024);
  // One linear index runs through the three regions back to back. Region 0 takes 1024 dwords and
  // region 1 the next 512, so 1024 + 5 is byte 20 of region 1 and 1536 + 6 is byte 24 of region 2.
  struct Case {
    uint32_t index, region, offset;
  } cases[] = {{1, 0, 4}, {1024 + 5, 1, 20}, {1536 + 6, 2, 24}};  // region 2 keeps bits 3:2
  for (const Case &c : cases) {
    ASSERT_EQ(ZylWritePacketBufferMemory32(s.h(), c.index, 0x5000 + c.index), 0u);
    EXPECT_EQ(gb::PacketBufferDword(s.f(), c.region, c.offset), 0x5000 + c.index) << c.index;
    uint32_t value = 0;
    ASSERT_EQ(ZylReadPacketBufferMemory32(s.h(), c.index, &value), 0u);
    EXPECT_EQ(value, 0x5000 + c.index);
  }
  uint32_t start = 0, end = 0;
  ASSERT_EQ(ZylGetPacketBufferLayout(s.h(), 2, &start, &end), 0u);
  EXPECT_EQ(start, 6u * 256);
  EXPECT_EQ(end, 8u * 256);
}

TEST(GigoldPacketBuffer, SizeCodesOfTheLaterServerTypes) {
  Server s(kZylCorlaMacYamsiC, 0x1521);
  s.f().Poke(0x2404, 3);  // 1 KB
  s.f().Poke(0x3404, 4);  // 2 KB
  EXPECT_EQ(ZylGetPacketBufferMemorySize(s.h()), 3u * 1024);
  // The receive part ends at dword 256, so index 300 is byte 1200 overall and byte 176 of the
  // transmit region.
  ASSERT_EQ(ZylWritePacketBufferMemory32(s.h(), 300, 0x77), 0u);  // transmit region, function 0
  EXPECT_EQ(gb::PacketBufferDword(s.f(), 1, 300 * 4 - 1024), 0x77u);
  // Neither 11 nor 99 yields a size. The total becomes 0, and then even index 0 is out of range.
  s.f().Poke(0x2404, 11);
  s.f().Poke(0x3404, 99);
  EXPECT_EQ(ZylGetPacketBufferMemorySize(s.h()), 0u);
  uint32_t value = 0;
  EXPECT_EQ(ZylReadPacketBufferMemory32(s.h(), 0, &value), 1u);
}

TEST(GigoldPacketBuffer, FlashlessFieldsAndLayout) {
  Server s(kZylCorlaMacSabroA, 0x1533);
  s.f().Poke(0x2404, 2 | 1 << 6);                             // A 2 KB, B 1 KB
  s.f().Poke(0x3404, 1 | 1 << 6 | 1 << 12 | 1 << 18 | 3 << 24);  // C 4 KB, D 3 KB
  EXPECT_EQ(ZylGetPacketBufferMemorySize(s.h()), 10u * 1024);
  // The parts do not lie in the order of their type numbers: type 4 follows type 0, and type 2 is
  // empty, so its start equals its end at 10 KB.
  struct Case {
    uint32_t type, start, end;
  } cases[] = {{0, 0, 2}, {4, 2, 3}, {1, 3, 7}, {3, 7, 10}, {2, 10, 10}};
  for (const Case &c : cases) {
    uint32_t start = 0, end = 0;
    ASSERT_EQ(ZylGetPacketBufferLayout(s.h(), c.type, &start, &end), 0u);
    EXPECT_EQ(start, c.start * 256) << c.type;
    EXPECT_EQ(end, c.end * 256) << c.type;
  }
  ASSERT_EQ(ZylWritePacketBufferMemory32(s.h(), 9, 0x99), 0u);
  uint32_t value = 0;
  // The linear write and the indirect read must reach the same memory, so dword 9 comes back
  // through the other slot.
  ASSERT_EQ(ZylReadPacketBufferIndirect(s.h(), 9, 7, &value), 0u);
  EXPECT_EQ(value, 0x99u);
}

}  // namespace
