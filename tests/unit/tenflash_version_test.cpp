// The 10-gigabit EEPROM version: the slot's number and the bounded text.
#include <string.h>

#include "ten_fixture.h"

namespace {

using sim::nic::tengig::SetEepromWord;
using tentest::kGenerations;

class TenVersion : public tentest::Board {};

TEST_F(TenVersion, NumberAndTextPerGeneration) {
  SetEepromWord(Model(kGenerations[1]), 41, 0x0001);
  SetEepromWord(Model(kGenerations[1]), 42, 0x00A2);
  SetEepromWord(Model(kGenerations[2]), 24, 0x1234);
  const struct {
    int generation;
    uint32_t number;
    const char *text;
  } rows[] = {{1, 0x000100A2, "0001.00a2"}, {2, 0x1234, "1.23.4"}};
  for (const auto &r : rows) {
    ZYL_ADAPTER *adapter = Open(kGenerations[r.generation]);
    uint32_t number = 0;
    EXPECT_EQ(ZylGetEepromVersion(adapter, &number), 0u);
    EXPECT_EQ(number, r.number);
    char text[10];
    EXPECT_EQ(_ZylZorbFormatEepromVersion(adapter, text, sizeof(text)), 0u);
    EXPECT_STREQ(text, r.text);
  }
}

TEST_F(TenVersion, TheTextNeverPassesItsBuffer) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  char text[6];
  memset(text, 'x', sizeof(text));
  EXPECT_EQ(_ZylZorbFormatEepromVersion(adapter, text, 5), ZylStatusNotEnoughSpace());
  EXPECT_EQ(text[5], 'x');
  EXPECT_EQ(_ZylZorbFormatEepromVersion(adapter, nullptr, 5), 1u);
  EXPECT_EQ(ZylGetEepromVersion(adapter, nullptr), 1u);
}

}  // namespace
