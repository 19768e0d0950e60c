// LEDs, thermal state and the EEPROM version text against the model.
#include <string>

#include "adapters/gigabit/shared/quon_api.h"
#include "gigold_fixture.h"
#include "giglink_open.h"

namespace {

using gigold::Server;
namespace gb = sim::nic::gigabit;

// The EEPROM word read of the module's NVM part, over the model's EEPROM.
ZYL_STATUS ReadWord(ZYL_ADAPTER *adapter, uint32_t word, uint16_t *value) {
  // The module's private hardware structure hangs off ModuleHardware. The shared code's status is
  // reduced to 0 or 1, the form in which the slot reports success or failure.
  quon_hw *hw = &((ZylCorlaAdapterInterface *)adapter->ModuleHardware)->hw;
  return quon_read_nvm(hw, (uint16_t)word, 1, value) == QUON_SUCCESS ? 0 : 1;
}
// These two stand in for the media slot, so a test can choose the media whatever the device id
// says.
uint32_t Copper(ZYL_ADAPTER *) { return 0; }
uint32_t Fibre(ZYL_ADAPTER *) { return 1; }

TEST(GigoldLeds, VersionTextFromTheEepromPointers) {
  Server s(kZylCorlaMacYamsiE, 0x1F40);
  s.a.UseRegisterRead();
  s.h()->Operations.ReadEeprom16 = ReadWord;
  gb::Eeprom &e = s.a.model().eeprom;
  // Two pointers lead to the version block: word 0x51 holds 0x100, and word 0x101 holds 0x200. The
  // text comes from words 5 to 7 of that block.
  gb::SetEepromWord(e, 0x51, 0x100);
  gb::SetEepromWord(e, 0x101, 0x200);
  // 0x1203 gives year 0x12 = 18 and month 3, word 0x206 gives day 4, and 0x0102 gives revision
  // 1.2. The numbers are printed in decimal without leading zeros.
  gb::SetEepromWord(e, 0x205, 0x1203);
  gb::SetEepromWord(e, 0x206, 0x0004);
  gb::SetEepromWord(e, 0x207, 0x0102);
  char16_t text[32] = {};
  ASSERT_EQ(ZylGetFirmwareVersion(s.h(), text), 0u);
  std::string narrow;
  for (char16_t *c = text; *c; ++c) narrow += (char)*c;
  EXPECT_EQ(narrow, "DATE:18-3-4 REV:1.2");
}

TEST(GigoldLeds, ThermalStates) {
  struct Case {
    // Status bits 29 and 13 count as state 3 only with bit 24 of their own enable register set,
    // 0x8104 and 0x810C respectively. Without it the state is 0.
    uint32_t status, enable0, enable2;
    uint32_t state;
  } cases[] = {{0x1, 0, 0, 2},           {0x2, 0, 0, 1},        {0x20000000, 1u << 24, 0, 3},
               {0x2000, 0, 1u << 24, 3}, {0x20000000, 0, 0, 0}, {0, 1u << 24, 1u << 24, 0}};
  for (const Case &c : cases) {
    Server s(kZylCorlaMacYamsiE, 0x1F40);
    s.h()->Operations.GetMediaType = Copper;
    s.f().Poke(0x8110, c.status);
    s.f().Poke(0x8104, c.enable0);
    s.f().Poke(0x810C, c.enable2);
    uint32_t state = 99, hot = 99;
    ASSERT_EQ(ZylGetThermalThresholds(s.h(), &state), 0u);
    EXPECT_EQ(state, c.state) << std::hex << c.status;
    ASSERT_EQ(ZylCheckOverheating(s.h(), &hot), 0u);
    // Overheating looks at bits 29, 21 and 13 of the status and ignores the enable registers. The
    // case 0x20000000 without enables is therefore state 0 and still hot.
    EXPECT_EQ(hot, (c.status & 0x20202000) ? 1u : 0u);
    EXPECT_EQ(s.f().Peek(QUON_SWSM) & 3, 0u) << "the semaphore is given back";
  }
  // A fibre port answers "not applicable" without the semaphore.
  Server s(kZylCorlaMacYamsiE, 0x1F40);
  s.h()->Operations.GetMediaType = Fibre;
  s.f().StartRecording();
  uint32_t state = 0;
  ASSERT_EQ(ZylGetThermalThresholds(s.h(), &state), 0u);
  EXPECT_EQ(state, 4u);
  // The trace includes reads, so the fibre path must not even look at the semaphore register.
  for (const auto &t : s.f().StopRecording()) EXPECT_NE(t.offset, QUON_SWSM);
}

TEST(GigoldLeds, ThermalSemaphoreHeldElsewhere) {
  Server s(kZylCorlaMacYamsiE, 0x1F40);
  s.h()->Operations.GetMediaType = Copper;
  s.a.model().smbiHeld = true;
  uint32_t state = 7, hot = 7;
  EXPECT_NE(ZylGetThermalThresholds(s.h(), &state), 0u);
  // On failure the caller's value stays as it was, so callers have to look at the status first.
  EXPECT_EQ(state, 7u);
  EXPECT_NE(ZylCheckOverheating(s.h(), &hot), 0u);
  EXPECT_EQ(hot, 7u);
}

// The slot copies the refreshed sensor entries into the caller's data.
TEST(GigoldLeds, ThermalDataReachesTheCaller) {
  quon_thermal_sensor data[3];
  {
    giglink::Open o(0x1521, 0);
    ASSERT_EQ(o.status, 0u);
    o.f().Poke(0x8100, 0x2A);
    // The fill pattern makes entries that were not written stand out, here and in the second part.
    memset(data, 0xEE, sizeof(data));
    ASSERT_EQ(ZylReadThermalData(o.handle, data), 0u);
    EXPECT_EQ(data[0].temp, 0x2A);
    EXPECT_EQ(memcmp(data, o.hw()->mac.thermal_sensor_data, sizeof(data)), 0);
  }
  // A generation without sensors answers "Not Implemented" and leaves the data.
  giglink::Open later(0x1F40, 0);
  ASSERT_EQ(later.status, 0u);
  memset(data, 0xEE, sizeof(data));
  EXPECT_EQ(ZylReadThermalData(later.handle, data), ZylStatusNotImplemented());
  EXPECT_EQ(data[2].max_op_thresh, 0xEE);
}

TEST(GigoldLeds, BlinkAndCycle) {
  {
    Server s(kZylCorlaMacYamsiE, 0x1F40);
    s.f().Poke(0x0E00, 0x12345678);
    // The call is refused with status 1 before the LED register is changed.
    EXPECT_EQ(ZylBlinkLeds(s.h(), 0, 100), 1u);
    EXPECT_EQ(s.f().Peek(0x0E00), 0x12345678u);
    struct Case {
      uint32_t interval;
      // The time must be at least 19 * 5 steps: 9.5 s for 100 ms steps and 19 s for 200 ms. 3200 /
      // 16 is exactly 200, whereas 1599 / 16 falls just short of 100 and still gets the 100 ms
      // step.
      uint64_t minimumMs;
    } cases[] = {{1599, 19 * 5 * 100}, {3200, 19 * 5 * 200}};  // 100 and 200 ms steps
    for (const Case &c : cases) {
      uint64_t start = gigtest::NowUs();
      ASSERT_EQ(_ZylCorlaCycleLeds(s.h(), 1, c.interval), 0u);
      EXPECT_GE(gigtest::NowUs() - start, c.minimumMs * 1000) << c.interval;
      EXPECT_LT(gigtest::NowUs() - start, c.minimumMs * 1000 + 1'000'000) << c.interval;
      // The LED register must hold its old value again, since the cycle overwrites it while
      // running.
      EXPECT_EQ(s.f().Peek(0x0E00), 0x12345678u);
    }
  }
  // The other server types walk the 16 patterns of the four LEDs.
  Server other(kZylCorlaMacYamsiD, 0x1F40);
  other.f().StartRecording();
  ASSERT_EQ(_ZylCorlaCycleLeds(other.h(), 1, 100), 0u);
  std::vector<uint32_t> patterns;
  // Only the first 16 writes are compared; what follows repeats the walk or restores the register.
  for (const auto &t : testbed::Writes(other.f().StopRecording()))
    if (t.offset == 0x0E00 && patterns.size() < 16) patterns.push_back((uint32_t)t.value);
  ASSERT_EQ(patterns.size(), 16u);
  EXPECT_EQ(patterns[0], 0x0E0E0E0Eu);
  // Each byte belongs to one LED, 0x0F for a set bit of the pattern number and 0x0E for a clear
  // one, lowest bit in the lowest byte. Pattern 5 is binary 0101, so bytes 0 and 2 are 0x0F.
  EXPECT_EQ(patterns[5], 0x0E0F0E0Fu);
  EXPECT_EQ(patterns[15], 0x0F0F0F0Fu);
}

}  // namespace
