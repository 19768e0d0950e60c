// The operation slots of an opened 10-gigabit physical function, per
// generation: exactly the listed ones, every other slot empty.
#include "ten_fixture.h"

namespace {

using tentest::kGenerations;

constexpr uint64_t kGorsi = 0x30001, kHamli = 0x30002, kBolsk = 0x30003, kCundo = 0x30004;

struct SlotRange {
  uint32_t first, last;
  uint64_t lowest, highest;  // the MAC types that have them
};

constexpr uint64_t kAll = ~0ull;
// clang-format off
constexpr SlotRange kSlots[] = {
    // Lifecycle, registers and windows, PHY and module EEPROM.
    {37, 44, 0, kAll}, {50, 51, 0, kAll}, {54, 54, 0, kAll}, {57, 66, 0, kAll}, {70, 76, 0, kAll},
    {213, 213, 0, kAll}, {244, 244, 0, kHamli}, {200, 200, 0, kAll}, {90, 90, 0, kAll},
    // Link and link modes.
    {106, 113, 0, kAll}, {179, 181, 0, kAll}, {261, 262, 0, kHamli}, {263, 263, 0, kAll},
    // Statistics.
    {171, 174, 0, kAll},
    // EEPROM and NVM contents: no checksum validation of its own.
    {114, 115, 0, kAll}, {116, 117, 0, kHamli}, {119, 123, 0, kAll}, {125, 132, 0, kAll}, {134, 135, 0, kAll},
    {178, 178, 0, kAll}, {266, 267, 0, kAll}, {270, 270, 0, kAll}, {272, 272, 0, kAll},
    // Flash.
    // Cundo's module operations and image read come with its flash software
    // interface (access mode 0, the board's default), at the flash set-up.
    {136, 138, 0, kAll}, {140, 140, 0, kAll}, {141, 141, kCundo, kAll}, {142, 143, kBolsk, kAll},
    {145, 145, kBolsk, kAll}, {146, 148, 0, kAll}, {149, 149, kCundo, kAll}, {150, 150, kBolsk, kAll},
    {151, 157, 0, kAll},
    {159, 160, 0, kAll}, {161, 161, kBolsk, kAll}, {166, 166, 0, kAll}, {301, 301, kBolsk, kAll},
    {302, 302, kBolsk, kAll},
    // Packet buffer, caches and sizes.
    {216, 219, 0, kAll}, {221, 221, 0, kAll}, {230, 230, 0, kAll}, {246, 249, 0, kAll},
    // Transmit and receive.
    {80, 89, 0, kAll}, {91, 105, 0, kAll}, {182, 185, 0, kAll}, {189, 195, 0, kAll}, {197, 199, 0, kAll},
    {202, 207, 0, kAll}, {226, 229, 0, kAll}, {242, 242, 0, kAll}, {250, 251, 0, kAll}, {253, 253, 0, kAll},
    // Offloads, filters and test features.
    {196, 196, 0, kAll}, {224, 225, 0, kAll}, {231, 232, 0, kAll}, {234, 234, kHamli, kAll},
    {235, 235, 0, kAll}, {236, 236, kHamli, kAll}, {245, 245, 0, kAll}, {252, 252, kHamli, kAll},
    {254, 255, 0, kAll}, {257, 260, 0, kAll}, {264, 265, kHamli, kAll}, {273, 279, kHamli, kAll},
    {282, 288, kHamli, kAll}, {298, 298, kBolsk, kAll}, {303, 303, kHamli, kAll}, {316, 316, kHamli, kAll},
    // Virtual functions and the mailbox.
    {237, 240, kHamli, kAll}, {256, 256, kHamli, kAll},
    // Other.
    {222, 223, 0, kAll}, {241, 241, 0, kAll}, {211, 211, 0, kAll},
};
// clang-format on

std::set<uint32_t> Expected(uint64_t macType) {
  std::set<uint32_t> slots;
  for (const SlotRange &r : kSlots)
    if (macType >= r.lowest && macType <= r.highest)
      for (uint32_t s = r.first; s <= r.last; ++s) slots.insert(s);
  return slots;
}

class TenSlots : public tentest::Board {};

TEST_F(TenSlots, EachGenerationFillsExactlyItsSlots) {
  static_assert(kGorsi < kHamli && kBolsk < kCundo, "generations in order");
  for (const tentest::Generation &g : kGenerations) {
    ZYL_ADAPTER *adapter = Open(g);
    ASSERT_NE(adapter, nullptr) << g.name;
    EXPECT_TRUE(tentest::SameSlots(Expected(g.macType), tentest::FilledSlots(adapter))) << g.name;
  }
}

// Scripts compare the calculated checksum with the stored word instead.
TEST_F(TenSlots, TheChecksumHasNoValidationOfItsOwn) {
  for (const tentest::Generation &g : kGenerations) {
    ZYL_ADAPTER *adapter = Open(g);
    EXPECT_EQ(ZylValidateEepromChecksum(adapter), 0xC86A0003u) << g.name;
    EXPECT_TRUE(tentest::ChecksumHolds(adapter)) << g.name;
  }
}

// A virtual function's id opened as a function ranks above every generation:
// it gets the switch-on and location operations with the rest.
TEST_F(TenSlots, AVirtualFunctionIdOpenedAsAFunctionCanListFunctions) {
  ZYL_ADAPTER *adapter = Open(9, 0x80000000u);
  ASSERT_NE(adapter, nullptr);
  const std::set<uint32_t> filled = tentest::FilledSlots(adapter);
  EXPECT_EQ(filled.count(237), 1u);
  EXPECT_EQ(filled.count(238), 1u);
}

}  // namespace
