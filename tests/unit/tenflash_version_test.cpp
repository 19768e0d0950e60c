// The 10-gigabit EEPROM version: a text bounded by the caller's buffer.
#include <string.h>

#include "ten_fixture.h"

namespace {

using sim::nic::tengig::SetEepromWord;
using tentest::kGenerations;

class TenVersion : public tentest::Board {};

// Generation 1 prints two words as four hex digits each; with its terminator that text fills all
// 10 bytes. Generation 2 splits one word by digits: 0x1234 gives 1, 23 and 4.
TEST_F(TenVersion, TextPerGeneration) {
  SetEepromWord(Model(kGenerations[1]), 41, 0x0001);
  SetEepromWord(Model(kGenerations[1]), 42, 0x00A2);
  SetEepromWord(Model(kGenerations[2]), 24, 0x1234);
  const struct {
    int generation;
    const char *text;
  } rows[] = {{1, "0001.00a2"}, {2, "1.23.4"}};
  for (const auto &r : rows) {
    ZYL_ADAPTER *adapter = Open(kGenerations[r.generation]);
    char text[10];
    EXPECT_EQ(ZylGetEepromVersion(adapter, text, sizeof(text)), 0u);
    EXPECT_STREQ(text, r.text);
  }
}

// The call is told of 5 of the 6 bytes, so the last one shows any overrun. A null or empty buffer
// gives 1 instead.
TEST_F(TenVersion, TheTextNeverPassesItsBuffer) {
  ZYL_ADAPTER *adapter = Open(kGenerations[1]);
  char text[6];
  memset(text, 'x', sizeof(text));
  EXPECT_EQ(ZylGetEepromVersion(adapter, text, 5), ZylStatusNotEnoughSpace());
  EXPECT_EQ(text[5], 'x');
  EXPECT_EQ(ZylGetEepromVersion(adapter, nullptr, 5), 1u);
  EXPECT_EQ(ZylGetEepromVersion(adapter, text, 0), 1u);
}

}  // namespace
