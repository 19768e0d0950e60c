// The server-class slots through the layer's API against the model: link
// modes, pools and RSS, tuple filters, the time-stamping clock, receive
// addresses and the queue-memory window.
#include <string.h>

#include "gigold_fixture.h"

namespace {


// The tests below read the link mode from bits 23:22 of this register: 0 is copper, 1 KX, 2 SGMII
// and 3 SerDes.
constexpr uint32_t kCtrlExt = 0x0018;

// An adapter of the model whose module MAC id is `id`, with the slots of
// this part installed as the filler does.
using gigold::Server;

TEST(GigoldLinkMode, ReadFromTheStrapBits) {
  struct Case {
    uint32_t bits;
    uint32_t code;
    const char *text;
  } cases[] = {{0, kZylCorlaLinkCopper, "Copper"},
               {0x400000, kZylCorlaLinkKx, "1000BASE-KX"},
               {0x800000, kZylCorlaLinkSgmii, "SGMII"},
               {0xC00000, kZylCorlaLinkSerdes, "SerDes"}};
  {
    Server s(kZylCorlaMacYamsiB);
    for (const Case &c : cases) {
      // The extra bit 0x1000 lies outside the mode field and must not disturb the decoding.
      s.f().Poke(kCtrlExt, c.bits | 0x1000);
      uint32_t code = ZylGetLinkMode(s.h());
      EXPECT_EQ(code, c.code);
      EXPECT_STREQ(ZylGetCustomStatusText(code), c.text);
    }
  }
  // An id without link modes answers unknown from the id alone: the recording proves that no
  // register is touched on the way. Setting a mode is refused as well.
  Server chipset(55);
  chipset.f().StartRecording();
  EXPECT_EQ(_ZylCorlaGetLinkMode(chipset.h()), (uint32_t)kZylCorlaLinkUnknown);
  EXPECT_TRUE(chipset.f().StopRecording().empty());
  EXPECT_NE(_ZylCorlaSetLinkMode(chipset.h(), kZylCorlaLinkSgmii), 0u);
}

TEST(GigoldLinkMode, SettingByGeneration) {
  {
    Server s(kZylCorlaMacYamsiA);
    // Starting from SGMII shows that the call really changes the field. The SerDes request
    // succeeds here, yet the field ends as 0 instead of 0xC00000.
    s.f().Poke(kCtrlExt, 0x800000);
    EXPECT_EQ(_ZylCorlaSetLinkMode(s.h(), kZylCorlaLinkSerdes), 0u);
    EXPECT_EQ(s.f().Peek(kCtrlExt) & 0xC00000, 0u) << "SerDes needs the later generations";
    EXPECT_EQ(_ZylCorlaSetLinkMode(s.h(), kZylCorlaLinkKx), 1u);
    uint32_t codes[4] = {}, count = 0;
    ASSERT_EQ(_ZylCorlaGetSupportedLinkModes(s.h(), codes, &count), 0u);
    EXPECT_EQ(count, 3u);
  }
  Server s(kZylCorlaMacYamsiC);
  // These bits are set beforehand so that the KX switch has something to clear. The SGMII switch
  // later puts back 0x10000 but not 0x40000.
  s.f().Poke(0x4208, 0x50000);
  s.f().Poke(0x0034, 0x4);
  ASSERT_EQ(_ZylCorlaSetLinkMode(s.h(), kZylCorlaLinkKx), 0u);
  EXPECT_EQ(s.f().Peek(kCtrlExt) & 0xC00000, 0x400000u);
  EXPECT_EQ(s.f().Peek(0x4208) & 0x50000, 0u);
  EXPECT_EQ(s.f().Peek(0x0034) & 0x4, 0u);
  EXPECT_EQ(s.f().Peek(0x0000) & 0xA40, 0xA40u);
  ASSERT_EQ(_ZylCorlaSetLinkMode(s.h(), kZylCorlaLinkSgmii), 0u);
  EXPECT_EQ(s.f().Peek(kCtrlExt) & 0xC00000, 0x800000u);
  EXPECT_EQ(s.f().Peek(0x4208) & 0x50000, 0x10000u);
  uint32_t codes[4] = {}, count = 0;
  ASSERT_EQ(_ZylCorlaGetSupportedLinkModes(s.h(), codes, &count), 0u);
  EXPECT_EQ(count, 4u);
  // KX is the fourth mode in the list, the same mode that the earlier id above refuses while it
  // reports three.
  EXPECT_EQ(codes[3], (uint32_t)kZylCorlaLinkKx);
}

// Enabling keeps or sets bit 0 and adds the others in 0x5818, while disabling leaves the whole
// register 0. Bit 13 of 0x5000 follows the switch both ways.
TEST(GigoldRss, EnablingFillsTheTableKeyAndControl) {
  Server s(kZylCorlaMacSabroA, 0x1533);
  s.f().Poke(0x5818, 0x1);
  ASSERT_EQ(_ZylCorlaSetRss(s.h(), true), 0u);
  EXPECT_EQ(s.f().Peek(0x5818), 0x330003u);
  EXPECT_EQ(s.f().Peek(0x5C80), 0xDA565A6Du);
  // Offset 36 is the tenth dword, so this checks the far end of a 40-byte key as well as its
  // start.
  EXPECT_EQ(s.f().Peek(0x5C80 + 36), 0xFA01ACBEu);
  EXPECT_NE(s.f().Peek(0x5000) & (1u << 13), 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ZylGetRedirectionTableEntry(s.h(), i), i % 4) << i;
  // The table spans the 128 bytes from 0x5C00 up to the key, one byte an entry. Index 130 is past
  // its end and still answers 2, which is what entry 2 holds.
  EXPECT_EQ(ZylGetRedirectionTableEntry(s.h(), 130), 2u);
  ASSERT_EQ(_ZylCorlaSetRss(s.h(), false), 0u);
  EXPECT_EQ(s.f().Peek(0x5818), 0u);
  EXPECT_EQ(s.f().Peek(0x5000) & (1u << 13), 0u);
}

TEST(GigoldRss, NoPoolsSendEverythingToQueueZero) {
  // Queue mode answers no pools; an id without the pool slot answers none either.
  for (uint64_t id : {(uint64_t)kZylCorlaMacYamsiC, (uint64_t)kZylCorlaMacYamsiB}) {
    Server s(id);
    s.h()->OptionByte = 1;
    // Filling the table with ones first means that the zeros found later must have been written by
    // the enable.
    for (uint32_t w = 0; w < 32; ++w) s.f().Poke(0x5C00 + 4 * w, 0xFFFFFFFF);
    ASSERT_EQ(_ZylCorlaSetRss(s.h(), true), 0u);
    for (uint32_t w = 0; w < 32; ++w) EXPECT_EQ(s.f().Peek(0x5C00 + 4 * w), 0u) << id << " word " << w;
  }
}

TEST(GigoldTupleFilters, ProgramClearAndRefuse) {
  {
    Server s(kZylCorlaMacYamsiC);
    ZylCorlaTupleItem items[8] = {};
    items[0] = ZylCorlaTupleItem{0, 0, 0, 0x1234, 1, 3, 0x18, 1, 1, 0};
    items[1].State = 1;
    // All ones beforehand show which bits clearing touches: 0x0FFE0000 remains, so bits 27:17 are
    // kept and the rest go to 0.
    s.f().Poke(0x5A84, 0xFFFFFFFF);
    s.h()->PortPairBlock.Entries = items;
    ASSERT_EQ(_ZylCorlaSetupTupleFilters(s.h(), 1), 0u);
    EXPECT_EQ(s.f().Peek(0x59E0), 17u | 1u << 28 | 1u << 8 | 3u << 16);
    // The port 0x1234 lands in the register with its two bytes swapped, as 0x3412.
    EXPECT_EQ(s.f().Peek(0x5A80), 0x3412u | 1u << 29 | 1u << 17);
    EXPECT_EQ(s.f().Peek(0x5AA0), 0x81FFFu);
    EXPECT_EQ(s.f().Peek(0x5A84), 0x0FFE0000u) << "item 1 cleared";
    EXPECT_NE(_ZylCorlaSetupTupleFilters(s.h(), 2), 0u);
    // The adapter holds a bare pointer to the local array, which is destroyed before the server
    // is, so the pointer is dropped here. Setup without an array must fail.
    s.h()->PortPairBlock.Entries = nullptr;
    EXPECT_NE(_ZylCorlaSetupTupleFilters(s.h(), 1), 0u);
  }
  // Without filters of that kind nothing is touched.
  Server few(kZylCorlaMacYamsiB);
  few.f().StartRecording();
  EXPECT_EQ(_ZylCorlaSetupTupleFilters(few.h(), 0), 0u);
  EXPECT_TRUE(few.f().StopRecording().empty());
}

TEST(GigoldClock, AdjustmentsBySize) {
  {
    Server s(kZylCorlaMacYamsiC);
    int64_t delta = -5;
    ASSERT_EQ(ZylAdjustSystemTime(s.h(), &delta), 0u);
    // The change is stored as a magnitude with its sign apart: -5 becomes 5 here and bit 31 in the
    // next register.
    EXPECT_EQ(s.f().Peek(0xB60C), 5u);
    EXPECT_EQ(s.f().Peek(0xB610), 0x80000000u);
  }
  Server s(kZylCorlaMacSabroA, 0x1533);
  // Changes up to 999999900 go into the adjustment register and leave the clock alone. One more,
  // 999999901, is added to the clock itself: 1000 becomes 1000000901 and the adjustment stays 0.
  struct Case {
    int64_t delta;
    uint32_t timadj;
    uint64_t time;
  } cases[] = {{999999900, 999999900, 1000}, {0, 0, 1000}, {999999901, 0, 1000 + 999999901ull}};
  for (const Case &c : cases) {
    s.f().Poke(0xB60C, 0);
    s.f().Poke(0xB600, 1000);
    s.f().Poke(0xB604, 0);
    int64_t delta = c.delta;
    ASSERT_EQ(ZylAdjustSystemTime(s.h(), &delta), 0u);
    EXPECT_EQ(s.f().Peek(0xB60C), c.timadj) << c.delta;
    EXPECT_EQ(s.f().Peek(0xB600), (uint32_t)c.time) << c.delta;
  }
}

TEST(GigoldClock, TimestampsAndTargetTime) {
  Server s(kZylCorlaMacYamsiB);
  // The nonzero start value shows that a failed read still overwrites the output with 0.
  uint64_t stamp = 7;
  EXPECT_NE(ZylGetTransmitTimestamp(s.h(), &stamp), 0u);
  EXPECT_EQ(stamp, 0u);
  s.f().Poke(0xB620, 1);
  s.f().Poke(0xB624, 0x1234);
  s.f().Poke(0xB628, 0x5);
  EXPECT_EQ(ZylGetReceiveTimestamp(s.h(), &stamp), 0u);
  // The second register supplies the upper 32 bits: 5 and 0x1234 join to 0x500001234.
  EXPECT_EQ(stamp, 0x500001234ull);

  EXPECT_EQ(ZylPrintTimeSyncState(s.h()), 1u) << "no period";
  // With a period of 1000 and the clock at 2500, the next whole multiple is 3000. That is period
  // number 3, which is odd, so the target is armed when bit 18 of register 0 is set and left
  // unarmed when it is clear.
  s.h()->TimeSync.SdpDelay = 1000;
  s.f().Poke(0xB600, 2500);
  struct Case {
    uint32_t ctrl;
    bool armed;
  } cases[] = {{0, false}, {1u << 18, true}};  // target 3000: parity 1
  for (const Case &c : cases) {
    s.f().Poke(0xB640, 0);
    s.f().Poke(0x0000, c.ctrl);
    EXPECT_EQ(ZylPrintTimeSyncState(s.h()), 0u);
    EXPECT_EQ((s.f().Peek(0xB640) & 1) != 0, c.armed);
    if (c.armed) {
      EXPECT_EQ(s.f().Peek(0xB644), 3000u);
    }
  }
  // An armed target more than a period ahead is reset.
  s.f().Poke(0xB644, 2500 + 1500);
  s.f().Poke(0xB640, 1);
  EXPECT_EQ(ZylPrintTimeSyncState(s.h()), 0u);
  EXPECT_EQ(s.f().Peek(0xB644), 3000u);
}

// Receive-address and queue stubs for the find.
ZYL_STATUS EightPools(ZYL_ADAPTER *, uint32_t *first, uint32_t *second, uint8_t *) {
  *first = 8;
  *second = 0;
  return 0;
}
// A pool count of 0 must switch the folding off, since a remainder by 0 is undefined.
ZYL_STATUS NoPools(ZYL_ADAPTER *, uint32_t *first, uint32_t *, uint8_t *) {
  *first = 0;
  return 0;
}
// Entry n reports an address ending in n and pool n, always valid, so a test can tell from the
// address alone which entry and pool have to match.
ZYL_STATUS Entries(ZYL_ADAPTER *, uint32_t index, uint8_t *address, uint64_t *pool, uint8_t *valid) {
  const uint8_t mac[6] = {2, 0, 0, 0, 0, (uint8_t)index};
  memcpy(address, mac, 6);
  *pool = index;
  *valid = 1;
  return 0;
}

TEST(GigoldReceiveAddresses, EntriesAndFinding) {
  uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
  {
    Server s(kZylCorlaMacYamsiA);
    EXPECT_EQ(ZylSetReceiveAddressEntry(s.h(), 7, mac), 0u);
    // The limit is exclusive: this id takes indexes 0 to 7, and the wider one below takes 0 to 23.
    EXPECT_EQ(ZylSetReceiveAddressEntry(s.h(), 8, mac), 1u);
  }
  Server wide(kZylCorlaMacYamsiB);
  EXPECT_EQ(ZylSetReceiveAddressEntry(wide.h(), 23, mac), 0u);
  EXPECT_EQ(ZylSetReceiveAddressEntry(wide.h(), 24, mac), 1u);

  wide.a.hw()->mac.rx_addr_count = 16;
  wide.h()->Operations.GetReceiveAddress = Entries;
  wide.h()->Operations.GetQueueCapabilities = EightPools;
  uint8_t one[6] = {2, 0, 0, 0, 0, 1}, nine[6] = {2, 0, 0, 0, 0, 9};
  // A wanted pool matches an entry directly or after folding by the pool count. Pool 9 therefore
  // finds entry 1, as 9 mod 8, and entry 9 itself. The entry's own pool is not folded, so wanting
  // pool 1 does not find entry 9.
  EXPECT_TRUE(ZylFindReceiveAddress(wide.h(), one, 9)) << "pool 1 = 9 mod 8";
  EXPECT_TRUE(ZylFindReceiveAddress(wide.h(), nine, 9));
  EXPECT_FALSE(ZylFindReceiveAddress(wide.h(), nine, 1));
  wide.h()->Operations.GetQueueCapabilities = NoPools;
  EXPECT_TRUE(ZylFindReceiveAddress(wide.h(), nine, 9));
  EXPECT_FALSE(ZylFindReceiveAddress(wide.h(), one, 9));
}

TEST(GigoldQueueMemory, PagedWindows) {
  Server s(kZylCorlaMacYamsiB);
  uint32_t rq = ZylGetReceiveQueueCount(s.h()), tq = ZylGetTransmitQueueCount(s.h());
  ASSERT_GT(rq, 0u);
  // Despite its name the call answers a size in bytes, here 512 for each receive and transmit
  // queue. The ranges and read indexes below count dwords, hence 128 a queue and the division by
  // 4.
  uint32_t size = ZylGetMaxQueueCount(s.h());
  EXPECT_EQ(size, rq * 512 + tq * 512);
  uint32_t start = 0, end = 0;
  ASSERT_EQ(ZylGetQueueRange(s.h(), 1, &start, &end), 0u);
  EXPECT_EQ(start, rq * 128);
  EXPECT_EQ(end, size / 4);
  // The transmit part has its own window at 0x7000, so dword 3 of that part is found there and not
  // behind the receive queues.
  s.f().Poke(0x7000 + 4 * 3, 0xCAFE);
  uint32_t value = 0;
  ASSERT_EQ(ZylReadQueueTableEntry(s.h(), start + 3, &value), 0u);
  EXPECT_EQ(value, 0xCAFEu);
  EXPECT_EQ(s.f().Peek(0x35FC) & 3, 0u);
  EXPECT_EQ(ZylReadQueueTableEntry(s.h(), size / 4, &value), 1u);
}

// From MAC id 64 on each LAN function reads its own share of both parts,
// 768 dwords apart; below it the function does not move the index.
TEST(GigoldQueueMemory, TheLanFunctionMovesBothParts) {
  struct {
    uint64_t id;
    uint32_t stride;
  } ids[] = {{kZylCorlaMacYamsiB, 0}, {kZylCorlaMacYamsiC, 768}};
  for (auto &m : ids) {
    Server s(m.id, 0x1521);
    uint32_t rxStart = 0, rxEnd = 0, txStart = 0, txEnd = 0;
    ASSERT_EQ(ZylGetQueueRange(s.h(), 0, &rxStart, &rxEnd), 0u);
    ASSERT_EQ(ZylGetQueueRange(s.h(), 1, &txStart, &txEnd), 0u);
    for (uint32_t function = 0; function < 4; ++function) {
      // The function number sits from bit 2 of the status register upwards, which lets one server
      // stand in for four functions in turn.
      s.f().Poke(QUON_STATUS, function << 2);
      struct {
        uint32_t index, page, window, part;
      } parts[] = {{rxStart + 5, 0x25FC, 0x6000, 0}, {rxEnd - 1, 0x25FC, 0x6000, 0},
                   {txStart + 5, 0x35FC, 0x7000, txStart}, {txEnd - 1, 0x35FC, 0x7000, txStart}};
      for (auto &p : parts) {
        // The index is first made relative to its part, then moved by the function's share. Dword
        // 5 for function 3 with stride 768 is 5 + 2304 = 2309, which is page 2, window dword 261.
        uint32_t dword = p.index - p.part + function * m.stride;
        uint32_t marker = 0xC0DE0000u | p.index;
        s.f().Poke(p.window + 4 * (dword % 1024), marker);
        uint32_t value = 0;
        ASSERT_EQ(ZylReadQueueTableEntry(s.h(), p.index, &value), 0u);
        EXPECT_EQ(value, marker) << m.id << " function " << function << " index " << p.index;
        // Dwords 1024 apart share one window address, so the marker alone cannot prove the right
        // page and the page register is checked too.
        EXPECT_EQ(s.f().Peek(p.page) & 3, (dword / 1024) & 3) << m.id << " function " << function;
      }
    }
  }
}

// Every MAC id from 64 on sizes its queues alike, the VF generation too.
TEST(GigoldQueueMemory, SizesFromMacId64On) {
  for (uint64_t id : {kZylCorlaMacYamsiC, kZylCorlaMacVfB, kZylCorlaMacSabroB}) {
    Server s(id, 0x1521);
    uint32_t rq = ZylGetReceiveQueueCount(s.h()), tq = ZylGetTransmitQueueCount(s.h());
    ASSERT_GT(rq, 0u);
    // A receive queue takes 256 bytes here and a transmit queue 384, against 512 for both on the
    // earlier id above. The receive range thus ends at 64 dwords a queue.
    EXPECT_EQ(ZylGetMaxQueueCount(s.h()), rq * 256 + tq * 384) << id;
    uint32_t start = 0, end = 0;
    EXPECT_EQ(ZylGetQueueRange(s.h(), 0, &start, &end), 0u) << id;
    EXPECT_EQ(end, rq * 64) << id;
    uint32_t value = 0;
    EXPECT_EQ(ZylReadQueueTableEntry(s.h(), 0, &value), 0u) << id;
  }
  // This id has no queue memory to show: the size is 0 and the range call answers not implemented,
  // rather than an empty range with success.
  Server none(kZylCorlaMacVfA);
  EXPECT_EQ(ZylGetMaxQueueCount(none.h()), 0u);
  uint32_t start = 0, end = 0;
  EXPECT_EQ(ZylGetQueueRange(none.h(), 0, &start, &end), ZylStatusNotImplemented());
}

}  // namespace
