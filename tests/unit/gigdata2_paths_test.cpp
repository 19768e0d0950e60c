// The gigabit module's smaller data-path and EEPROM operations on the
// model: multiple receive queues with the pool bits of the receive
// addresses, storing bad packets, disabling a receive queue, the iNVM
// version text, and blanking the alternate MAC address blocks.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "adapters/gigabit/corla_eeprom.h"
#include "adapters/gigabit/corla_txrx.h"
#include "gigdata_fixture.h"

namespace {

namespace gb = sim::nic::gigabit;

constexpr uint32_t kTxRxFlag = 0x80000000, kNvmFlag = 0x20000000;
constexpr uint32_t kRctl = 0x100, kRctlStoreBad = 1u << 2;
constexpr uint32_t kMrqc = 0x5818, kMrqcCompanion = 0x581C;
constexpr uint32_t kRahValid = 1u << 31;
constexpr uint32_t kRxdctl0 = 0x2828, kQueueEnable = 1u << 25;

uint32_t RahOf(uint32_t i) { return i < 16 ? 0x5404 + 8 * i : 0x5464 + 8 * i; }

TEST(Gigdata2Queues, MultipleQueueModeSetsThePoolOfEveryAddress) {
  struct Case {
    uint16_t device;
    uint32_t field, value;  // the mode field of the control register and its value when on
    bool pools;             // the addresses get pool bits
    bool bitPerPool;        // one bit per pool rather than the pool's number
    uint32_t poolCount;
  } cases[] = {
      {0x10DE, 0x3, 0x2, true, false, 2},  // MAC id 52
      {0x10A7, 0x7, 0x3, true, false, 4},  // MAC id 60
      {0x1521, 0x7, 0x3, true, true, 8},   // MAC id 65
  };
  for (const Case &c : cases) {
    gigdata::Open a(c.device, 0);
    ASSERT_EQ(a.status, 0u) << std::hex << c.device;
    sim::nic::Function &f = *a.f;
    f.Poke(kMrqc, 0xF0 | c.field);  // bits outside the field stay
    f.Poke(kMrqcCompanion, 0xFFFFFFFF);
    uint32_t count = ZylGetReceiveAddressCount(a.handle);
    ASSERT_GT(count, 1u);
    std::vector<uint32_t> before;
    for (uint32_t i = 0; i < count; ++i) before.push_back(f.Peek(RahOf(i)) & ~(kRahValid | 0xFF << 18));
    for (uint32_t i = 0; i < count; ++i) f.Poke(RahOf(i), before[i]);

    ASSERT_EQ(ZylSetMultipleQueueMode(a.handle, 1), 0u);
    EXPECT_EQ(f.Peek(kMrqc), 0xF0 | c.value) << std::hex << c.device;
    EXPECT_EQ(f.Peek(kMrqcCompanion), c.field == 0x7 ? 0u : 0xFFFFFFFFu) << std::hex << c.device;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t pool = i % c.poolCount;
      uint32_t bits = !c.pools ? 0 : kRahValid | (c.bitPerPool ? 1u << (18 + pool) : pool << 18);
      EXPECT_EQ(f.Peek(RahOf(i)), before[i] | bits) << std::hex << c.device << " entry " << i;
    }

    // Off again: the mode field clears, the addresses keep their pools.
    std::vector<uint32_t> on;
    for (uint32_t i = 0; i < count; ++i) on.push_back(f.Peek(RahOf(i)));
    ASSERT_EQ(ZylSetMultipleQueueMode(a.handle, 0), 0u);
    EXPECT_EQ(f.Peek(kMrqc), 0xF0u) << std::hex << c.device;
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(f.Peek(RahOf(i)), on[i]);
  }
  // A controller without queue pools has neither slot: nothing is written.
  gigdata::Open old(0x105E, 0);  // MAC id 20
  ASSERT_EQ(old.status, 0u);
  old.f->Poke(kMrqc, 0xF0);
  EXPECT_EQ(ZylSetMultipleQueueMode(old.handle, 1), ZylStatusNotImplemented());
  EXPECT_EQ(old.f->Peek(kMrqc), 0xF0u);
  // The layer answers for the empty capabilities slot: one pool.
  EXPECT_EQ(old.handle->Operations.GetQueueCapabilities, nullptr);
  uint32_t pools = 0;
  EXPECT_EQ(ZylGetQueueCapabilities(old.handle, &pools, nullptr, nullptr), 0u);
  EXPECT_EQ(pools, 1u);
}

TEST(Gigdata2Queues, StoreBadPacketsTogglesOneBit) {
  gigdata::Open a(0x10C9, 0);
  ASSERT_EQ(a.status, 0u);
  a.f->Poke(kRctl, 0x12345678 & ~kRctlStoreBad);
  ASSERT_EQ(ZylSetStoreBadPackets(a.handle, 1), 0u);
  EXPECT_EQ(a.f->Peek(kRctl), (0x12345678 & ~kRctlStoreBad) | kRctlStoreBad);
  ASSERT_EQ(ZylSetStoreBadPackets(a.handle, 0), 0u);
  EXPECT_EQ(a.f->Peek(kRctl), 0x12345678 & ~kRctlStoreBad);
}

// Only the controllers with per-queue enables (MAC id 60 on) disable a
// receive queue, and only one they have.
TEST(Gigdata2Queues, DisableQueueClearsTheReceiveEnable) {
  {
    gigdata::Open a(0x1521, kTxRxFlag);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    ASSERT_NE(a.f->Peek(kRxdctl0) & kQueueEnable, 0u);
    uint32_t queues = ZylGetReceiveQueueCount(a.handle);
    EXPECT_EQ(ZylDisableQueue(a.handle, queues), kZylInvalidParameter);
    EXPECT_NE(a.f->Peek(kRxdctl0) & kQueueEnable, 0u);
    EXPECT_EQ(ZylDisableQueue(a.handle, 0), 0u);
    EXPECT_EQ(a.f->Peek(kRxdctl0) & kQueueEnable, 0u);
    EXPECT_FALSE(ZylIsQueueEnabled(a.handle, 0, 0));
  }
  {
    gigdata::Open a(0x105E, kTxRxFlag);  // MAC id 20
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    uint32_t control = a.f->Peek(kRxdctl0);
    EXPECT_EQ(ZylDisableQueue(a.handle, 0), kZylInvalidParameter);
    EXPECT_EQ(a.f->Peek(kRxdctl0), control);
  }
}

// The iNVM's version records sit at its end: dword 61 is read first, and a
// record there or just before it gives the major, minor and image type.
TEST(Gigdata2Versions, InvmVersionText) {
  struct Case {
    uint32_t dword60, dword61;
    ZYL_STATUS status;
    const char *text;
  } cases[] = {
      {0, 0x123u << 3, 0, "12.3-0"},            // version 0x123: major 0x12, minor 3
      {0, 0x123u << 3 | 5u << 23, 0, "12.3-5"},  // the image type from the record after an empty one
      {0, 0, 0, "00.0-0"},                       // an empty record: version 0
  };
  for (const Case &c : cases) {
    std::string dwords;
    for (int i = 0; i < 60; ++i) dwords += "0,";
    char tail[32];
    snprintf(tail, sizeof(tail), "%x,%x", c.dword60, c.dword61);
    gigdata::Open a(0x1533, 0, "gigabit.flash = 0\ngigabit.invm = " + dwords + tail + "\n");  // MAC id 68
    ASSERT_EQ(a.status, 0u);
    char text[16];
    memset(text, 0x55, sizeof(text));
    ASSERT_EQ(ZylGetInvmVersion(a.handle, text, sizeof(text)), c.status);
    EXPECT_STREQ(text, c.text);
  }
  // No record anywhere: the scan's failure, and the caller's text untouched.
  {
    std::string full;
    for (int i = 0; i < 64; ++i) full += i ? ",fffffffc" : "fffffffc";
    gigdata::Open a(0x1533, 0, "gigabit.flash = 0\ngigabit.invm = " + full + "\n");
    ASSERT_EQ(a.status, 0u);
    char text[16] = "AAAA";
    EXPECT_NE(ZylGetInvmVersion(a.handle, text, sizeof(text)), 0u);
    EXPECT_STREQ(text, "AAAA");
  }
  // Controllers before MAC id 68 have no iNVM.
  gigdata::Open older(0x10C9, 0);
  char text[16] = {};
  EXPECT_EQ(ZylGetInvmVersion(older.handle, text, sizeof(text)), 0xC86A0003);
}

// The alternate MAC address block that word 0x37 points to, in an image
// (both 4 KB banks) and in the EEPROM itself: four sections of three words
// below MAC id 68, one from there on, nothing up to MAC id 64.
TEST(Gigdata2AltMac, BlocksOfAnImageBlanked) {
  struct Case {
    uint64_t macId;
    uint32_t words;
    uint16_t first, second;  // word 0x37 of each bank
    std::vector<std::pair<uint32_t, uint32_t>> blanked;
  } cases[] = {
      {65, 0x1000, 0x50, 0x60, {{0x50, 12}, {0x860, 12}}},
      {68, 0x1000, 0x50, 0x60, {{0x50, 3}, {0x860, 3}}},
      {64, 0x1000, 0x50, 0x60, {}},
      {65, 0x1000, 0xFFFF, 0, {}},     // erased or empty pointers: no block
      {65, 0x40, 0x3E, 0, {{0x3E, 2}}},  // only what lies inside the image
  };
  for (const Case &c : cases) {
    gigdata::Open a(0x10C9, 0);
    ASSERT_EQ(a.status, 0u);
    a.handle->MacType = c.macId;
    std::vector<uint16_t> image(c.words, 0x1234);
    image[0x37] = c.first;
    if (c.words > 0x837) image[0x837] = c.second;
    std::vector<uint16_t> expected = image;
    for (auto &range : c.blanked)
      for (uint32_t i = 0; i < range.second; ++i) expected[range.first + i] = 0xFFFF;
    _ZylCorlaClearAltMacBlocksInImage(a.handle, image.data(), c.words);
    EXPECT_EQ(image, expected) << c.macId << " " << std::hex << c.first;
  }
}

TEST(Gigdata2AltMac, BlockInTheEepromBlanked) {
  struct Case {
    uint64_t macId;
    uint16_t pointer;
    uint32_t blanked;
  } cases[] = {{65, 0x60, 12}, {67, 0x60, 12}, {68, 0x60, 3}, {64, 0x60, 0}, {65, 0xFFFF, 0}, {65, 0, 0}};
  for (const Case &c : cases) {
    gigdata::Open a(0x10C9, kNvmFlag);
    ASSERT_EQ(a.status, 0u);
    a.handle->MacType = c.macId;
    gb::Eeprom &e = a.model().eeprom;
    ASSERT_GT(gb::EepromWords(e), 0x80u);
    for (uint32_t w = 0x40; w < 0x80; ++w) gb::SetEepromWord(e, w, 0x1234);
    gb::SetEepromWord(e, 0x37, c.pointer);
    EXPECT_EQ(_ZylCorlaClearAltMacBlock(a.handle), 0u);
    for (uint32_t w = 0x40; w < 0x80; ++w) {
      bool inBlock = c.pointer == 0x60 && w >= 0x60 && w < 0x60 + c.blanked;
      EXPECT_EQ(gb::EepromWord(e, w), inBlock ? 0xFFFF : 0x1234) << c.macId << " word " << std::hex << w;
    }
  }
}

}  // namespace
