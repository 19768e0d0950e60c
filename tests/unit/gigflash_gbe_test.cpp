// The chipset LAN's flash slots on the GbE region of the board's platform
// flash: words and dwords at the byte offsets that hold them, failures of
// either half, and erases that clear both NVM banks or refuse a range
// beyond the region.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/gigabit/corla_flash.h"
#include "giglink_open.h"
#include "platform/sim/spi_sim.h"

namespace {

namespace gb = sim::nic::gigabit;
constexpr uint16_t kChipsetLan = 0x10F5;
// The shared code sets up the NVM only on a full open.
constexpr uint32_t kFlashLevel = 0xE0000000;
constexpr uint32_t kRegion = 0x1000;  // the default board's GbE region, two 4 KiB banks

uint8_t *Flash() { return sim::spi::FlashData(); }

TEST(GigGbeFlash, WordsAndDwordsAtTheOffsetsThatHoldThem) {
  giglink::Open o(kChipsetLan, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  Flash()[kRegion + 0x7E] = 0x34;
  Flash()[kRegion + 0x7F] = 0x12;
  uint16_t word = 0;
  EXPECT_EQ(ZylReadFlash16(o.handle, 0x7E, &word), 0u);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(ZylReadFlash16(o.handle, 0x7F, &word), 0u);  // an odd offset: the word that holds it
  EXPECT_EQ(word, 0x1234);

  sim::spi::FlashErase(kRegion, 0x1000);
  EXPECT_EQ(ZylWriteFlash32(o.handle, 0x10, 0x11223344), 0u);
  EXPECT_EQ(std::vector<uint8_t>(Flash() + kRegion + 0x10, Flash() + kRegion + 0x14),
            (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  uint32_t dword = 0;
  EXPECT_EQ(ZylReadFlash32(o.handle, 0x11, &dword), 0u);
  EXPECT_EQ(dword, 0x11223344u);
  uint8_t byte = 0;
  EXPECT_EQ(ZylWriteFlash8(o.handle, 0x20, 0x5A), 0u);
  EXPECT_EQ(ZylReadFlash8(o.handle, 0x20, &byte), 0u);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(ZylReadFlash8(o.handle, 0x20, nullptr), 1u);
}

TEST(GigGbeFlash, AFailingFirstHalfIsReportedEvenWhenTheSecondLands) {
  giglink::Open o(kChipsetLan, kFlashLevel, "fault.gigabit.gbe_write_fails_at = 0x1010\n");
  ASSERT_EQ(o.status, 0u);
  sim::spi::FlashErase(kRegion, 0x1000);
  EXPECT_EQ(ZylWriteFlash32(o.handle, 0x10, 0x11223344), 0xC86A2011u);
  EXPECT_EQ(Flash()[kRegion + 0x12], 0x22);  // both halves were attempted
  uint16_t word = 0;
  EXPECT_EQ(ZylReadFlash16(o.handle, 0x1000000, &word), 0xC86A2011u);  // beyond the 24-bit address
}

TEST(GigGbeFlash, ErasesClearBothBanksAndRefuseRangesBeyondTheRegion) {
  {
    giglink::Open o(kChipsetLan, kFlashLevel);
    ASSERT_EQ(o.status, 0u);
    memset(Flash() + kRegion, 0, 0x2000);
    EXPECT_EQ(ZylEraseFlashSector(o.handle, 0, 1), 0u);
    EXPECT_EQ(Flash()[kRegion], 0xFF);
    EXPECT_EQ(Flash()[kRegion + 0x1FFF], 0xFF);
    EXPECT_EQ(ZylEraseFlashSector(o.handle, 0x1000, 0x1001), 1u);  // reaches past the region
    EXPECT_EQ(ZylEraseFlashSector(o.handle, 0, 0xFFFFFFFFu), 1u);
    memset(Flash() + kRegion, 0, 0x2000);
    EXPECT_EQ(ZylEraseFlashImage(o.handle), 0u);
    EXPECT_EQ(Flash()[kRegion + 0x1000], 0xFF);
  }
  giglink::Open o(kChipsetLan, kFlashLevel, "gigabit.gbe_region = 0x00000001\n");  // limit below base: none
  ASSERT_EQ(o.status, 0u);
  gb::StateOf(o.f()).gbe.erases.clear();
  EXPECT_EQ(ZylEraseFlashSector(o.handle, 0, 1), 1u);
  EXPECT_TRUE(gb::StateOf(o.f()).gbe.erases.empty());
}

}  // namespace
