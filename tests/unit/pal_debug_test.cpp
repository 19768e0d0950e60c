// The masked debug print, the mask stack, the debug environment variable and
// the debug log files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "pal_board.h"
#include "src/efi/zylos.h"

using paltest::Board;
using paltest::ReadText;

namespace {

// Leaves every mask and log as at load.
void ResetDebug() {
  ZylCloseDebugLogFile();
  ZylCloseDefaultDebugLogFile();
  ZylSetDebugLogMask(0);
  ZylCloseDefaultDebugLogFile();
  ZylSetDebugMask(0);
}

// The mask of a rejected value is just a filler: the test compares masks only where accepted is
// true.
struct EnvCase {
  const char *value;
  bool accepted;
  uint32_t mask;
};

TEST(PalDebug, EnvironmentMask) {
  // An accepted value has ten characters, 0x or 0X and eight more: 0x400000 is too short,
  // 0x000000010 too long, and 1x00000001 has the wrong prefix. In 0X0000001z the last character is
  // no hex digit and counts as a zero digit, so the result is 0x10.
  const EnvCase cases[] = {
      {"0x00400000", true, 0x400000}, {"0X0000001z", true, 0x10},   {"0xFFFFFFFF", true, 0xFFFFFFFF},
      {"0x400000", false, 0},         {"0x0000000G", false, 0},     {"1x00000001", false, 0},
      {"0x000000010", false, 0},      {"", false, 0},
  };
  for (const EnvCase &c : cases) {
    setenv("ZUPT_DEBUG_LOG", c.value, 1);
    // Seeded with a value no case expects, so a call that reports success without writing the mask
    // fails the comparison.
    uint32_t mask = 0xDEAD;
    EXPECT_EQ(ZylGetDebugMaskFromEnvironment(&mask), c.accepted) << c.value;
    if (c.accepted) {
      EXPECT_EQ(mask, c.mask) << c.value;
    }
  }
  unsetenv("ZUPT_DEBUG_LOG");
  uint32_t mask = 0;
  EXPECT_FALSE(ZylGetDebugMaskFromEnvironment(&mask));
}

TEST(PalDebug, MaskStack) {
  ResetDebug();
  ZylSetDebugMask(0x1);
  // The stack takes 255 pushes above level 0. The next one is refused and leaves the top at 0x100
  // + 254 = 0x1FE, so 255 pops lead back to the 0x1 set at level 0.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(ZylPushDebugMask(0x100 + i), 0u) << i;
  EXPECT_EQ(ZylPushDebugMask(0x5), 0xC86A8010u);
  EXPECT_EQ(ZylGetDebugMask(), 0x100u + 254);
  for (int i = 0; i < 255; ++i) ZylPopDebugMask();
  EXPECT_EQ(ZylGetDebugMask(), 0x1u);
  // At level 0 a pop changes nothing.
  EXPECT_EQ(ZylPopDebugMask(), 0x1u);
  EXPECT_EQ(ZylGetDebugMask(), 0x1u);

  // A conditional push only when the top holds every tested bit, merging.
  uint32_t level = 99;
  // Both of the next pushes return 0, whether or not they push, so only level tells them apart: it
  // keeps 99 when bit 0x1000 is missing from the top, and becomes 1 when 0x800 is found and 0x800
  // | 0x40 is pushed.
  ZylSetDebugMask(0x800);
  EXPECT_EQ(ZylPushDebugMaskIfSet(0x1000, 0x40, &level, 1), 0u);
  EXPECT_EQ(level, 99u);
  EXPECT_EQ(ZylPushDebugMaskIfSet(0x800, 0x40, &level, 1), 0u);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(ZylGetDebugMask(), 0x840u);
  // Without a place for the level nothing is pushed, although the top holds 0x800; the single pop
  // below therefore gets back to 0x800.
  EXPECT_EQ(ZylPushDebugMaskIfSet(0x800, 0x40, nullptr, 1), 1u);
  EXPECT_EQ(ZylPopDebugMaskIfSet(0x40, 2), 0u);  // below that level
  EXPECT_EQ(ZylPopDebugMaskIfSet(0x40, 1), 0x840u);
  EXPECT_EQ(ZylGetDebugMask(), 0x800u);
  ResetDebug();
}

TEST(PalDebug, DefaultLogReceivesTimedLinesOfTheEnvironmentMask) {
  Board board;
  ResetDebug();
  // The layer takes the mask from the environment while it starts, so the variable has to be set
  // before Start and can go right after it.
  setenv("ZUPT_DEBUG_LOG", "0x00400000", 1);
  board.Start();
  unsetenv("ZUPT_DEBUG_LOG");
  ASSERT_NE(ZylGetTicksPerMillisecond(), 0u);

  ZylMaskedDebugPrint(0x200, "not this one\n");
  ZylMaskedDebugPrint(0x400000, "first %d\n", 1);
  // The stamp is in milliseconds, kept to 16 bits and printed in decimal: 70 seconds are 70000 ms,
  // and 70000 - 65536 gives the 04464 expected below.
  sim::AdvanceNanoseconds(70ull * 1000 * 1000 * 1000);
  ZylMaskedDebugPrint(0x400000, "second\n");
  ZylDebugPrint("plain lines never reach the default log\n");
  ZylReleaseOsLayer();
  ZylReleaseOsLayer();  // the closing line is written once

  std::string log = ReadText(board.File("ZUPTSDK.LOG"));
  std::string open = "-------------Opening debuglog file-------------\n";
  std::string close = "-------------Closing debuglog file-------------\n";
  EXPECT_EQ(log, open + "00400000:00000: first 1\n00400000:04464: second\n" + close);
  ResetDebug();
}

TEST(PalDebug, NamedLogTakesOverFromTheDefaultLog) {
  Board board;
  ResetDebug();
  board.Start();
  ASSERT_EQ(ZylOpenDefaultDebugLogFile(), 0u);
  EXPECT_EQ(ZylOpenDefaultDebugLogFile(), 0xC86A2014u);
  ZylSetDebugLogMask(0x2);
  ZylSetDebugMask(0x1);

  EXPECT_EQ(ZylOpenDebugLogFile(nullptr), 0xC86A2014u);
  // Opening a named log succeeds while the default log is open, whereas a second named log is
  // refused until the first is closed.
  ASSERT_EQ(ZylOpenDebugLogFile("named.log"), 0u);
  EXPECT_TRUE(ZylIsDebugLogFileOpen());
  EXPECT_EQ(ZylOpenDebugLogFile("other.log"), 0xC86A2014u);
  ZylMaskedDebugPrint(0x2, "log mask is gone\n");
  ZylDebugPrint("plain %s\n", "line");
  ZylCloseDebugLogFile();
  EXPECT_FALSE(ZylIsDebugLogFileOpen());

  std::string open = "-------------Opening debuglog file-------------\n";
  std::string close = "-------------Closing debuglog file-------------\n";
  // The test makes no call of its own to close the default log, yet its closing line is there,
  // with nothing between the two frame lines.
  EXPECT_EQ(ReadText(board.File("ZUPTSDK.LOG")), open + close);
  EXPECT_EQ(ReadText(board.File("named.log")), open + "plain line\n" + close);
  ResetDebug();
}

TEST(PalDebug, NothingPrintedWithBothMasksZeroAndLongLinesAreCut) {
  Board board;
  ResetDebug();
  board.Start();
  ASSERT_EQ(ZylOpenDebugLogFile("named.log"), 0u);
  ZylMaskedDebugPrint(0x200, "silent\n");
  ZylSetDebugMask(0x200);
  std::string longText(2000, 'x');
  ZylMaskedDebugPrint(0x200, "%s", longText.c_str());
  ZylCloseDebugLogFile();
  std::string log = ReadText(board.File("named.log"));
  EXPECT_EQ(log.find("silent"), std::string::npos);
  // 560-byte line buffer: prefix, message, terminating zero.
  size_t first = log.find('x'), last = log.rfind('x');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(last - first + 1, 559u - 16u);
  ResetDebug();
}

}  // namespace
