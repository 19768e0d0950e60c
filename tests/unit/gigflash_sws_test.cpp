// The chipset LAN's software-sequenced flash operations, called directly
// (nothing installs them while the descriptor is valid): identification
// through the opcode menu, byte cycles, erases and the status write.
#include <gtest/gtest.h>

#include "adapters/gigabit/corla_flash.h"
#include "giglink_open.h"
#include "platform/sim/spi_sim.h"

namespace {

namespace gb = sim::nic::gigabit;
constexpr uint16_t kChipsetLan = 0x10F5;
constexpr uint32_t kFlashLevel = 0x60000000;
constexpr uint32_t kRegion = 0x1000;  // the default board's GbE region

uint8_t *Flash() { return sim::spi::FlashData(); }

TEST(GigSwsFlash, IdentifiesThroughTheMenuAndProgramsTheEraseOpcodes) {
  giglink::Open o(kChipsetLan, kFlashLevel, "flash.jedec_id = 0xEF4018\n");
  ASSERT_EQ(o.status, 0u);
  EXPECT_EQ(_ZylCorlaSwsIdentifyFlash(o.handle), 0u);
  EXPECT_EQ(o.handle->FlashInfo.FlashId, 0xEF40);
  const gb::GbeFlash &g = gb::StateOf(o.f()).gbe;
  EXPECT_EQ(g.menu[6], 0x20);
  EXPECT_EQ(g.menu[7], 0xD8);
  EXPECT_EQ(g.types, 0xFA6F);
  EXPECT_EQ(g.prefix & 0xFF, 0x06);
  EXPECT_EQ(g.menu[5], 0x90);  // the opcode the part answered stays in the menu
}

// Equal id bytes take the other maker's byte in front: 0x4040 is 0xEF40.
TEST(GigSwsFlash, EqualIdBytesNameTheOtherMaker) {
  giglink::Open o(kChipsetLan, kFlashLevel, "flash.jedec_id = 0x404018\n");
  ASSERT_EQ(o.status, 0u);
  EXPECT_EQ(_ZylCorlaSwsIdentifyFlash(o.handle), 0u);
  EXPECT_EQ(o.handle->FlashInfo.FlashId, 0xEF40);
}

TEST(GigSwsFlash, OnlyTheChipsetLansWithTheirBlock) {
  giglink::Open o(0x105E, kFlashLevel);
  ASSERT_EQ(o.status, 0u);
  o.f().StartRecording();
  EXPECT_EQ(_ZylCorlaSwsIdentifyFlash(o.handle), 0xC86A2010u);
  EXPECT_TRUE(o.f().StopRecording().empty());
}

TEST(GigSwsFlash, ByteCyclesAndErases) {
  giglink::Open o(kChipsetLan, kFlashLevel, "flash.jedec_id = 0xEF4018\n");
  ASSERT_EQ(o.status, 0u);
  ASSERT_EQ(_ZylCorlaSwsIdentifyFlash(o.handle), 0u);
  sim::spi::FlashErase(kRegion, 0x2000);
  EXPECT_EQ(_ZylCorlaSwsWriteFlash8(o.handle, kRegion + 5, 0x3C), 0u);
  EXPECT_EQ(Flash()[kRegion + 5], 0x3C);
  uint8_t byte = 0;
  EXPECT_EQ(_ZylCorlaSwsReadFlash8(o.handle, kRegion + 5, &byte), 0u);
  EXPECT_EQ(byte, 0x3C);
  // Outside the LAN's region the controller refuses the cycle.
  EXPECT_EQ(_ZylCorlaSwsReadFlash8(o.handle, 0x100, &byte), 0xC86A2019u);

  gb::GbeFlash &g = gb::StateOf(o.f()).gbe;
  g.erases.clear();
  EXPECT_EQ(_ZylCorlaSwsEraseFlashSector(o.handle, kRegion + 0x10, 1), 0u);  // one byte: its sector
  EXPECT_EQ(g.erases, (std::vector<uint32_t>{kRegion}));
  EXPECT_EQ(Flash()[kRegion + 5], 0xFF);
  g.erases.clear();
  EXPECT_EQ(_ZylCorlaSwsEraseFlashSector(o.handle, kRegion, 0), 0u);
  EXPECT_TRUE(g.erases.empty());
}

TEST(GigSwsFlash, StatusWriteIsANoOpWithoutACycleResult) {
  giglink::Open o(kChipsetLan, kFlashLevel, "flash.jedec_id = 0xEF4018\n");
  ASSERT_EQ(o.status, 0u);
  gb::StateOf(o.f()).gbe.swStatus = 0;
  o.f().StartRecording();
  EXPECT_EQ(_ZylCorlaSwsEraseFlashSector(o.handle, kRegion, 0), 0u);
  auto trace = o.f().StopRecording();
  for (const auto &t : trace) EXPECT_FALSE(t.write) << std::hex << t.offset;
}

}  // namespace

namespace {

// An invalid descriptor puts the software-sequenced operations in the
// slots; a flash whose first bytes are no descriptor is refused.
TEST(GigSwsFlash, DescriptorCheckInstallsTheSetWhenTheDescriptorIsInvalid) {
  for (bool invalid : {false, true}) {
    giglink::Open o(kChipsetLan, kFlashLevel, invalid ? "fault.gigabit.gbe_no_descriptor = 1\n" : "");
    ASSERT_EQ(o.status, 0u);
    EXPECT_EQ(_ZylCorlaCheckFlashDescriptor(o.handle), 0xC86A2010u);
    EXPECT_EQ(o.handle->Operations.ReadFlash8 == _ZylCorlaSwsReadFlash8, invalid);
    EXPECT_EQ(o.handle->Operations.EraseFlashSector == _ZylCorlaSwsEraseFlashSector, invalid);
  }
}

}  // namespace

namespace {

// The whole erase walks the part copy's size in large sectors and stops
// at the first sector the controller refuses (beyond the LAN's region). A
// part copy without a size is no erased part.
TEST(GigSwsFlash, WholeEraseGoesByLargeSectors) {
  struct Case {
    uint32_t partSize;
    ZYL_STATUS status;
    std::vector<uint32_t> erases;
  } cases[] = {
      {0x200000, 0xC86A2019u, {0, 0x10000}},
      {0x20000, 0, {0}},
      {0, 0xC86A2010u, {}},
  };
  for (const Case &c : cases) {
    giglink::Open o(kChipsetLan, kFlashLevel, "flash.jedec_id = 0xBF4115\ngigabit.gbe_region = 0x001F0000\n");
    ASSERT_EQ(o.status, 0u);
    ASSERT_EQ(_ZylCorlaSwsIdentifyFlash(o.handle), 0u);
    o.handle->FlashInfo.Part.Size = c.partSize;
    gb::GbeFlash &g = gb::StateOf(o.f()).gbe;
    g.erases.clear();
    memset(Flash(), 0, 0x100);
    EXPECT_EQ(_ZylCorlaSwsEraseFlashImage(o.handle), c.status) << c.partSize;
    EXPECT_EQ(g.erases, c.erases) << c.partSize;
    EXPECT_EQ(Flash()[0], c.erases.empty() ? 0 : 0xFF);
  }
}

// Write enable clears the status only on the maker whose parts power up
// protected; write disable is a cycle of its own opcode without data.
TEST(GigSwsFlash, WriteEnableAndDisableCycles) {
  struct Case {
    const char *jedec;
    bool statusWrite;
  } cases[] = {{"flash.jedec_id = 0xBF4115\n", true}, {"flash.jedec_id = 0xEF4018\n", false}};
  for (const Case &c : cases) {
    giglink::Open o(kChipsetLan, kFlashLevel, c.jedec);
    ASSERT_EQ(o.status, 0u);
    ASSERT_EQ(_ZylCorlaSwsIdentifyFlash(o.handle), 0u) << c.jedec;
    gb::GbeFlash &g = gb::StateOf(o.f()).gbe;
    g.swControl = 0;
    EXPECT_EQ(_ZylCorlaSwsEnableFlashWrites(o.handle), 0u);
    if (c.statusWrite) {
      EXPECT_EQ(g.menu[(g.swControl >> 4) & 7], 0x01) << c.jedec;
      EXPECT_NE(g.swControl & (1u << 14), 0u);
    } else {
      EXPECT_EQ(g.swControl, 0u) << c.jedec;
    }
    EXPECT_EQ(_ZylCorlaSwsDisableFlashWrites(o.handle), 0u);
    EXPECT_EQ(g.menu[(g.swControl >> 4) & 7], 0x04);
    EXPECT_EQ(g.swControl & (1u << 14), 0u);
  }
}

}  // namespace

namespace {

// With the opcode menu programmed and the descriptor at the start of a
// flash the LAN may read, its component section gives the flash size.
TEST(GigSwsFlash, DescriptorCheckSizesTheFlashFromItsComponents) {
  giglink::Open o(kChipsetLan, kFlashLevel,
                  "flash.jedec_id = 0xEF4018\ngigabit.gbe_region = 0x001F0000\nfault.gigabit.gbe_no_descriptor = 1\n");
  ASSERT_EQ(o.status, 0u);
  const uint8_t descriptor[] = {0x5A, 0xA5, 0xF0, 0x0F, 0x03, 0x00};
  sim::spi::FlashErase(0, 0x1000);
  sim::spi::FlashProgram(0, descriptor, sizeof(descriptor));
  const uint8_t component = 0x03;  // 0x80000 << 3
  sim::spi::FlashProgram(0x30, &component, 1);
  ASSERT_EQ(_ZylCorlaSwsIdentifyFlash(o.handle), 0u);
  EXPECT_EQ(_ZylCorlaCheckFlashDescriptor(o.handle), 0u);
  EXPECT_EQ(o.handle->FlashInfo.FlashSize, 0x400000u);
  EXPECT_EQ(o.handle->FlashInfo.PartSize, 0x400000u);
}

}  // namespace
