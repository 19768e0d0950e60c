// The serial EEPROMs of the adapter models take only geometries real parts
// have: a size the address reaches and a write page that is a power of two
// within the part. Any other board stops at power-on naming its line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/board.h"

namespace {

// The lines before a case's own: a small flash, so that a table of boards
// held in memory costs little.
const char *const kSmallFlash = "flash.size = 0x80000\nflash.jedec_id = 0x5A4013\n";
constexpr int kFirstLine = 3;

// Powers the board on and off again; false with its message when it does
// not power on.
bool PowersOn(const std::string &ini, std::string *error) {
  sim::MemoryBoard board;
  board.ini = kSmallFlash + ini;
  bool on = sim::PowerOn(&board, error);
  sim::PowerOff();
  return on;
}

const char *const kTengig = "nic.0 = 3:0.0 8086 10fb\n";
const char *const kGigabitSpi = "nic.0 = 3:0.0 8086 10d3\n";
// A generation whose own part is a 64-word Microwire EEPROM.
const char *const kGigabitMicrowire = "nic.0 = 3:0.0 8086 1000\n";

TEST(SimEepromGeometry, PartsNoOneMakesAreRefusedNamingTheirKey) {
  struct Case {
    std::string ini;
    int line;  // of the case's own lines
    const char *reason;
  } cases[] = {
      // Eight address bits and the ninth in the opcode reach 256 words.
      {std::string(kTengig) + "tengig.eeprom_address_bits = 8\n", 2,
       "bad value \"8\" for \"tengig.eeprom_address_bits\": 512 words do not fit an SPI EEPROM with 8 address bits"},
      {std::string(kTengig) + "tengig.eeprom_address_bits = 8\ntengig.eeprom_words = 32768\n", 3,
       "bad value \"32768\" for \"tengig.eeprom_words\": 32768 words do not fit an SPI EEPROM with 8 address bits"},
      {std::string(kTengig) + "tengig.eeprom_words = 1024\ntengig.eeprom_address_bits = 8\n", 3,
       "bad value \"8\" for \"tengig.eeprom_address_bits\": 1024 words do not fit"},
      // Write pages are powers of two no larger than the part.
      {std::string(kTengig) + "tengig.eeprom_page_words = 3\n", 2,
       "bad value \"3\" for \"tengig.eeprom_page_words\": is not a power of two"},
      {std::string(kTengig) + "tengig.eeprom_page_words = 96\n", 2, "is not a power of two"},
      {std::string(kTengig) + "tengig.eeprom_words = 64\ntengig.eeprom_page_words = 128\n", 3,
       "bad value \"128\" for \"tengig.eeprom_page_words\": a write page of 128 words does not fit a part of 64 words"},
      {std::string(kTengig) + "tengig.eeprom_page_words = 128\ntengig.eeprom_words = 64\n", 3,
       "bad value \"64\" for \"tengig.eeprom_words\": a write page of 128 words does not fit a part of 64 words"},
      // The gigabit parts: what the kind's address reaches, and its page.
      {std::string(kGigabitSpi) + "gigabit.eeprom = spi8\ngigabit.eeprom_words = 1024\n", 3,
       "bad value \"1024\" for \"gigabit.eeprom_words\": 1024 words do not fit the spi8 EEPROM, whose address "
       "reaches 256 words"},
      {std::string(kGigabitSpi) + "gigabit.eeprom_words = 512\ngigabit.eeprom = spi8\n", 3,
       "bad value \"spi8\" for \"gigabit.eeprom\": 512 words do not fit the spi8 EEPROM"},
      {std::string(kGigabitSpi) + "gigabit.eeprom = microwire6\ngigabit.eeprom_words = 128\n", 3,
       "128 words do not fit the microwire6 EEPROM, whose address reaches 64 words"},
      {std::string(kGigabitSpi) + "gigabit.eeprom = microwire8\ngigabit.eeprom_words = 512\n", 3,
       "512 words do not fit the microwire8 EEPROM, whose address reaches 256 words"},
      {std::string(kGigabitSpi) + "gigabit.eeprom = spi16\ngigabit.eeprom_words = 8\n", 3,
       "bad value \"8\" for \"gigabit.eeprom_words\": 8 words do not hold the spi16 EEPROM's write page of 16 words"},
      {std::string(kGigabitSpi) + "gigabit.eeprom = spi8\ngigabit.eeprom_words = 2\n", 3,
       "2 words do not hold the spi8 EEPROM's write page of 4 words"},
      // The generation's own part, when the kind is not set.
      {std::string(kGigabitMicrowire) + "gigabit.eeprom_words = 1024\n", 2,
       "bad value \"1024\" for \"gigabit.eeprom_words\": 1024 words do not fit the microwire6 EEPROM"},
      {std::string(kGigabitSpi) + "gigabit.eeprom_words = 1000\n", 2,
       "bad value \"1000\" for \"gigabit.eeprom_words\": is not 0 or a power of two"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(PowersOn(c.ini, &error)) << c.ini;
    std::string where = "board.ini:" + std::to_string(kFirstLine - 1 + c.line) + ": ";
    EXPECT_EQ(error.rfind(where, 0), 0u) << c.ini << " -> " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.ini << " -> " << error;
  }
}

// Every size and page the parts are made with powers on.
TEST(SimEepromGeometry, EveryRealGeometryPowersOn) {
  std::vector<std::string> boards;
  for (uint32_t words = 64; words <= 32768; words *= 2)
    for (uint32_t bits : {8u, 16u})
      for (uint32_t page = 1; page <= 128 && page <= words; page *= 2) {
        if (bits == 8 && words > 256) continue;
        boards.push_back(std::string(kTengig) + "tengig.eeprom_words = " + std::to_string(words) +
                         "\ntengig.eeprom_address_bits = " + std::to_string(bits) +
                         "\ntengig.eeprom_page_words = " + std::to_string(page) + "\n");
      }
  struct Kind {
    const char *name;
    uint32_t smallest, largest;
  } kinds[] = {{"spi8", 4, 256}, {"spi16", 16, 32768}, {"microwire6", 1, 64}, {"microwire8", 1, 256}};
  for (const Kind &k : kinds) {
    boards.push_back(std::string(kGigabitSpi) + "gigabit.eeprom = " + k.name + "\n");
    for (uint32_t words = k.smallest; words <= k.largest; words *= 2)
      boards.push_back(std::string(kGigabitSpi) + "gigabit.eeprom = " + k.name +
                       "\ngigabit.eeprom_words = " + std::to_string(words) + "\n");
  }
  boards.push_back(std::string(kGigabitMicrowire) + "gigabit.eeprom_words = 64\n");
  for (const std::string &ini : boards) {
    std::string error;
    EXPECT_TRUE(PowersOn(ini, &error)) << ini << " -> " << error;
  }
}

}  // namespace
