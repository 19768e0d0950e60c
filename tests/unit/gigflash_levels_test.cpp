// The chipset LAN's flash slots at every open level: an offset means the
// same place in the GbE region whether or not the open set the NVM up, a
// level without the flash refuses, and what a slot wrote reads back at the
// full level, through the flash slots and as the EEPROM's words.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "giglink_open.h"
#include "platform/sim/spi_sim.h"

namespace {

constexpr uint32_t kFull = 0xF0000000;
constexpr uint32_t kFlashBit = 0x40000000;  // the flash is mapped and identified on first use
constexpr uint32_t kNvmBit = 0x20000000;
constexpr uint32_t kWindow = 1, kIoBar = 2, kModuleFlash = 8;
constexpr ZYL_STATUS kFlashFailed = 0xC86A2011, kFlashMissing = 0xC86A200D;
constexpr uint16_t kGbeFlashId = 0xA086;
constexpr uint16_t kWritten = 0x1111;
// The NVM's validity bits (word 0x19 bit 6; word 0x03 bit 0 on the newest
// generation) and its checksum word.
constexpr uint32_t kValidityWord = 0x19, kCompatWord = 0x03, kChecksumWord = 0x3F;
constexpr uint16_t kValidityBit = 0x40, kCompatValidBit = 0x01, kChecksumTotal = 0xBABA;

// Every chipset generation with a GbE region; the last three also take
// the configuration window.
constexpr uint16_t kOlderChipsets[] = {0x1049, 0x10BD, 0x10DE, 0x10EA};
constexpr uint16_t kWindowChipsets[] = {0x1502, 0x153A, 0x1559};

// Byte offsets from the region's start: bank 0's first, middle and last
// word, bank 1's first and last word, the first word past two 4 KiB banks.
constexpr uint32_t kOffsets[] = {0, 0x800, 0xFFE, 0x1000, 0x1FFE, 0x2000};

struct Region {
  const char *ini;
  uint32_t base, size;
  bool nvm;  // the NVM set-up takes it: bank 0 (the default board's valid bank) gives the EEPROM words
};
const Region kRegions[] = {
    {"", 0x1000, 0x2000, true},                                  // the default board
    {"gigabit.gbe_region = 0x00040003\n", 0x3000, 0x2000, false},  // elsewhere in the flash, no valid bank
    {"gigabit.gbe_region = 0x00010001\n", 0x1000, 0x1000, false},  // room for one bank: the NVM set-up refuses it
};

struct Session {
  paltest::Board board;
  ZYL_ADAPTER *handle = nullptr;
  Session(uint16_t device, const std::string &ini) {
    char line[64];
    // The smallest platform flash keeps the whole-flash comparisons cheap.
    snprintf(line, sizeof(line), "nic.0 = 3:0.0 8086 %04x\nflash.size = 0x80000\n", device);
    board.Start(line + ini);
  }
  ~Session() { Release(); }
  ZYL_STATUS Open(uint32_t flags) {
    ZylDeviceLocation location = adaptertest::Plain(3, 0, 0);
    return ZylInitializeAdapter(&location, nullptr, &handle, flags);
  }
  void Release() {
    if (handle != nullptr) ZylReleaseAdapter(handle);
    handle = nullptr;
  }
};

std::vector<uint8_t> FlashNow() {
  const uint8_t *data = sim::spi::FlashData();
  return std::vector<uint8_t>(data, data + sim::spi::FlashSize());
}

uint16_t WordAt(const std::vector<uint8_t> &flash, uint32_t address) {
  return (uint16_t)(flash[address] | flash[address + 1] << 8);
}

// The full open's NVM validation commits an image whose validity bit is
// clear, which would copy bank 0 over bank 1 between the two opens: the
// bits go in first, with the checksum that keeps the image valid.
void MarkImageValid(uint32_t base) {
  uint8_t *flash = sim::spi::FlashData();
  auto set = [&](uint32_t word, uint16_t bits) {
    flash[base + 2 * word] |= (uint8_t)bits;
    flash[base + 2 * word + 1] |= (uint8_t)(bits >> 8);
  };
  set(kValidityWord, kValidityBit);
  set(kCompatWord, kCompatValidBit);
  uint16_t sum = 0;
  for (uint32_t word = 0; word < kChecksumWord; ++word) sum = (uint16_t)(sum + (flash[base + 2 * word] | flash[base + 2 * word + 1] << 8));
  uint16_t checksum = (uint16_t)(kChecksumTotal - sum);
  flash[base + 2 * kChecksumWord] = (uint8_t)checksum;
  flash[base + 2 * kChecksumWord + 1] = (uint8_t)(checksum >> 8);
}

std::string FirstDifference(const std::vector<uint8_t> &now, const std::vector<uint8_t> &expected) {
  if (memcmp(now.data(), expected.data(), now.size()) == 0) return "";
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i] == expected[i]) continue;
    char text[96];
    snprintf(text, sizeof(text), "flash 0x%zX is 0x%02X, not 0x%02X", i, now[i], expected[i]);
    return text;
  }
  return "";
}

// One open level: reads at every offset, a word written at each, the whole
// flash compared, then everything read back after a full reopen.
void CheckLevel(uint16_t device, uint32_t flags, const Region &region) {
  char where[96];
  snprintf(where, sizeof(where), "device %04X flags 0x%08X region 0x%X+0x%X", device, flags, region.base, region.size);
  SCOPED_TRACE(where);
  Session s(device, region.ini);
  MarkImageValid(region.base);
  // Without the flash level the NVM's flash is not mapped, and an open
  // that wants the NVM refuses.
  const bool mapped = (flags & kFlashBit) != 0;
  if (!mapped && (flags & kNvmBit) != 0) {
    EXPECT_EQ(s.Open(flags), kFlashMissing);
    return;
  }
  ASSERT_EQ(s.Open(flags), 0u);
  uint16_t id = 0;
  EXPECT_EQ(ZylGetFlashId(s.handle, &id), mapped ? 0u : kFlashMissing);
  if (mapped) EXPECT_EQ(id, kGbeFlashId);
  auto inside = [&](uint32_t offset) { return offset + 2 <= region.size; };

  const std::vector<uint8_t> before = FlashNow();
  for (uint32_t offset : kOffsets) {
    char at[32];
    snprintf(at, sizeof(at), "offset 0x%X", offset);
    SCOPED_TRACE(at);
    const bool answers = mapped && inside(offset);
    uint16_t word = 0;
    uint8_t high = 0;
    EXPECT_EQ(ZylReadFlash16(s.handle, offset, &word), answers ? 0u : kFlashFailed);
    EXPECT_EQ(ZylReadFlash8(s.handle, offset + 1, &high), answers ? 0u : kFlashFailed);
    if (!answers) continue;
    EXPECT_EQ(word, WordAt(before, region.base + offset));
    EXPECT_EQ(high, before[region.base + offset + 1]);
  }
  std::vector<uint8_t> expected = before;
  for (uint32_t offset : kOffsets) {
    const bool answers = mapped && inside(offset);
    EXPECT_EQ(ZylWriteFlash16(s.handle, offset, kWritten), answers ? 0u : kFlashFailed) << "offset 0x" << std::hex
                                                                                         << offset;
    if (!answers) continue;
    // Programming only clears bits.
    expected[region.base + offset] &= (uint8_t)kWritten;
    expected[region.base + offset + 1] &= (uint8_t)(kWritten >> 8);
  }
  EXPECT_EQ(FirstDifference(FlashNow(), expected), "");
  s.Release();

  ASSERT_EQ(s.Open(kFull), 0u);
  ASSERT_EQ(ZylGetFlashId(s.handle, &id), 0u);
  for (uint32_t offset : kOffsets) {
    if (!inside(offset)) continue;
    uint16_t word = 0;
    EXPECT_EQ(ZylReadFlash16(s.handle, offset, &word), 0u) << "offset 0x" << std::hex << offset;
    EXPECT_EQ(word, WordAt(expected, region.base + offset)) << "offset 0x" << std::hex << offset;
    if (!region.nvm || offset >= region.size / 2) continue;
    uint16_t eeprom = 0;
    EXPECT_EQ(ZylReadEeprom16(s.handle, offset / 2, &eeprom), 0u) << "word 0x" << std::hex << offset / 2;
    EXPECT_EQ(eeprom, WordAt(expected, region.base + offset)) << "word 0x" << std::hex << offset / 2;
  }
  EXPECT_EQ(FirstDifference(FlashNow(), expected), "") << "after the full open";
}

std::vector<uint32_t> Levels(bool window) {
  std::vector<uint32_t> low = {0, kIoBar, kModuleFlash};
  if (window) low.push_back(kWindow);
  std::vector<uint32_t> levels;
  for (uint32_t top = 0; top < 16; ++top)
    for (uint32_t bits : low) levels.push_back(top << 28 | bits);
  return levels;
}

bool TakesTheWindow(uint16_t device) {
  for (uint16_t d : kWindowChipsets)
    if (d == device) return true;
  return false;
}

class GigflashLevels : public ::testing::TestWithParam<uint16_t> {};

TEST_P(GigflashLevels, AnOffsetMeansTheSamePlaceInTheRegionAtEveryLevel) {
  for (uint32_t flags : Levels(TakesTheWindow(GetParam()))) CheckLevel(GetParam(), flags, kRegions[0]);
}

INSTANTIATE_TEST_SUITE_P(ChipsetGenerations, GigflashLevels,
                         ::testing::Values(kOlderChipsets[0], kOlderChipsets[1], kOlderChipsets[2], kOlderChipsets[3],
                                           kWindowChipsets[0], kWindowChipsets[1], kWindowChipsets[2]),
                         [](const ::testing::TestParamInfo<uint16_t> &info) {
                           char name[8];
                           snprintf(name, sizeof(name), "x%04X", info.param);
                           return std::string(name);
                         });

// The region's base comes from the flash controller, also where the NVM
// set-up refuses the region.
TEST(GigflashLevelsRegion, TheRegionIsTheControllersWhereverItLies) {
  const uint32_t levels[] = {kFlashBit, kFlashBit | kWindow, 0xC0000000, 0x60000000, kFull, kFull | kWindow};
  for (const Region &region : {kRegions[1], kRegions[2]})
    for (uint16_t device : kWindowChipsets)
      for (uint32_t flags : levels) CheckLevel(device, flags, region);
  for (const Region &region : {kRegions[1], kRegions[2]})
    for (uint32_t flags : {kFlashBit, kFull}) CheckLevel(kOlderChipsets[0], flags, region);
}

}  // namespace
