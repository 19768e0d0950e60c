// The gigabit EEPROM steps that need the flash identified: the chipset
// LAN's flash block mapped before the EEPROM is detected, and on the
// controllers whose NVM is a flash behind them (MAC ids 30 and 31) the
// image words and NVM words that must agree with the identified part.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/gigabit/corla_flash.h"
#include "giglink_open.h"

namespace {

namespace gb = sim::nic::gigabit;
constexpr uint32_t kNvm = 0x20000000, kFlash = 0x40000000;
constexpr uint16_t kChipsetLan = 0x10F5, kFlashlessChipsetLan = 0xF0FC;
constexpr uint16_t kMac30 = 0x108C, kMac31 = 0x10D3;

// The first EEPROM size request of an adapter whose NVM was not wanted
// at open maps the chipset LAN's flash block, which its NVM lives behind;
// the chipset LAN without an NVM in the platform flash maps nothing.
TEST(GiglifeEeprom, ChipsetLanMapsItsFlashBeforeDetection) {
  for (uint16_t device : {kChipsetLan, kFlashlessChipsetLan}) {
    giglink::Open o(device, kFlash);
    ASSERT_EQ(o.status, 0u);
    ASSERT_EQ(o.handle->FlashInfo.Mapped, 0u);
    o.handle->InitFlags |= kNvm;
    uint32_t words = 0;
    EXPECT_EQ(ZylGetEepromSize(o.handle, &words), 0u);
    if (device == kChipsetLan) {
      EXPECT_NE(o.handle->FlashInfo.Mapped, 0u);
      EXPECT_EQ((uint64_t)(uintptr_t)o.hw()->flash_reg_base, o.handle->FlashInfo.Mapped);
      EXPECT_NE(words, 0u) << "the NVM answered through the block";
    } else {
      EXPECT_EQ(o.handle->FlashInfo.Mapped, 0u);
    }
  }
}

struct FlashNvm : giglink::Open {
  explicit FlashNvm(uint16_t device, uint32_t jedec)
      : giglink::Open(device, kNvm | kFlash, Ini(jedec)) {}
  static std::string Ini(uint32_t jedec) {
    char line[64];
    snprintf(line, sizeof(line), "gigabit.client_flash = 1\ngigabit.nvm_flash = 0x%06X\n", jedec);
    return line;
  }
  gb::Eeprom &eeprom() const { return gb::StateOf(f()).eeprom; }
  uint16_t Word(uint32_t w) const { return gb::EepromWord(eeprom(), w); }
};

struct Part {
  uint32_t jedec;
  uint8_t chipErase, sectorErase;
  uint16_t sectorBits;  // word 0x12 bits 3:2 for the part's small sector
  uint16_t sizeField;   // word 0x0F bits 11:8: the size is 128 << n bytes
};
constexpr Part kParts[] = {
    {0xC22415, 0xC7, 0x20, 0x4, 14},  // 2 MB, 4 KB sectors
    {0x208014, 0x00, 0xDB, 0x0, 13},  // 1 MB, 256-byte sectors
};

// An image written to the flash-backed NVM takes the identified part's
// erase opcodes and sector size; MAC id 31 also marks the opcodes as the
// NVM's own and records the flash size.
TEST(GiglifeEeprom, FlashBackedImageFollowsTheIdentifiedPart) {
  for (uint16_t device : {kMac30, kMac31}) {
    for (const Part &p : kParts) {
      FlashNvm o(device, p.jedec);
      ASSERT_EQ(o.status, 0u);
      ASSERT_TRUE(_ZylCorlaIsFlashThroughHardware(o.handle)) << std::hex << device;
      bool wexlo = o.handle->MacType == 31;
      std::vector<uint16_t> image(0x50, 0);
      image[0x0F] = 0xF0FF;
      image[0x11] = 0xAA55;
      image[0x12] = 0x811F;  // bits 4 and 1:0 kept, the rest replaced
      ASSERT_EQ(ZylWriteEepromImage(o.handle, image.data(), (uint32_t)image.size(), 1, nullptr), 0u);
      SCOPED_TRACE(testing::Message() << std::hex << device << " " << p.jedec);
      EXPECT_EQ(o.Word(0x11), (uint16_t)(p.sectorErase << 8 | 0x55));
      EXPECT_EQ(o.Word(0x12), (uint16_t)(0x7E13 | p.sectorBits | (wexlo ? 0x90 : 0)));
      EXPECT_EQ(o.Word(0x0F), wexlo ? (uint16_t)(0xF0FF | p.sizeField << 8) : 0xF0FF);
      EXPECT_EQ(o.Word(0x4A), (uint16_t)(p.chipErase << 8));
    }
  }
}

// Without an identified part the image keeps its own opcodes and sector
// bit rather than taking zeros; the rest of word 0x12 is still set up.
TEST(GiglifeEeprom, UnidentifiedFlashLeavesTheImageOpcodes) {
  struct {
    uint16_t device;
    uint16_t word12, expected12;
  } cases[] = {
      {kMac30, 0x811F, 0x7E17}, {kMac30, 0x811B, 0x7E13},  // the image's own 4 KB bit, set or clear
      {kMac31, 0x811F, 0x7E97}, {kMac31, 0x0000, 0x7E90},  // and the opcodes-from-NVM bits
  };
  for (auto &c : cases) {
    FlashNvm o(c.device, 0x123415);  // a maker no table row knows
    ASSERT_EQ(o.status, 0u);
    ASSERT_FALSE(o.handle->FlashInfo.PartIdentified);
    std::vector<uint16_t> image(0x50, 0);
    image[0x11] = 0xD811;
    image[0x12] = c.word12;
    image[0x4A] = 0x6000;
    ASSERT_EQ(ZylWriteEepromImage(o.handle, image.data(), (uint32_t)image.size(), 1, nullptr), 0u);
    SCOPED_TRACE(testing::Message() << std::hex << c.device << " " << c.word12);
    // MAC id 31's checksum update then sets word 0x11 from the flash record.
    if (c.device == kMac30) EXPECT_EQ(o.Word(0x11), 0xD811);
    EXPECT_EQ(o.Word(0x12), c.expected12);
    EXPECT_EQ(o.Word(0x4A), 0x6000);
  }
}

// MAC id 31's checksum update first puts right the NVM words that name
// the part's sector-erase opcode and sector size, marks the opcodes as
// loaded from the NVM and turns the hardware NVM id off.
TEST(GiglifeEeprom, Mac31ChecksumUpdateFixesTheFlashOpcodeWords) {
  for (const Part &p : kParts) {
    FlashNvm o(kMac31, p.jedec);
    ASSERT_EQ(o.status, 0u);
    ASSERT_EQ(o.handle->MacType, 31u);
    gb::SetEepromWord(o.eeprom(), 0x11, 0x0011);
    gb::SetEepromWord(o.eeprom(), 0x12, 0x000B);  // sector bits 10: right for neither part
    gb::SetEepromWord(o.eeprom(), 0x15, 0x0181);
    ASSERT_EQ(ZylUpdateEepromChecksum(o.handle), 0u);
    SCOPED_TRACE(testing::Message() << std::hex << p.jedec);
    EXPECT_EQ(o.Word(0x11), (uint16_t)(p.sectorErase << 8 | 0x11));
    EXPECT_EQ(o.Word(0x12), (uint16_t)(0x0083 | p.sectorBits));
    EXPECT_EQ(o.Word(0x15), 0x0101);
    EXPECT_EQ(ZylValidateEepromChecksum(o.handle), 0u);
  }
}

}  // namespace
