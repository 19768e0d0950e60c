// Status words and the registry of their texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "src/efi/zylos.h"

namespace {

TEST(PalStatus, BuildsWordsAndKeepsTheFirstText) {
  EXPECT_EQ(ZylMakeStatus(3, 10, 3, "Not Implemented"), 0xC86A0003u);
  EXPECT_STREQ(ZylGetStatusText(0xC86A0003u), "Not Implemented");
  EXPECT_EQ(ZylMakeStatus(0, 10, 0x200E, "Flash ID is unknown"), 0x086A200Eu);
  EXPECT_STREQ(ZylGetStatusText(0x086A200Eu), "Flash ID is unknown");

  // One word, two texts: the first one built stays. A word nothing else
  // builds, so that no test run before this one has stored its text.
  EXPECT_EQ(ZylMakeStatus(3, 10, 0x2FF1, "First text"), 0xC86A2FF1u);
  EXPECT_EQ(ZylMakeStatus(3, 10, 0x2FF1, "Second text"), 0xC86A2FF1u);
  EXPECT_STREQ(ZylGetStatusText(0xC86A2FF1u), "First text");
}

TEST(PalStatus, BareValuesAndUnknownWords) {
  EXPECT_EQ(ZylMakeStatus(0, 10, 0, "Success"), 0u);
  EXPECT_STREQ(ZylGetStatusText(0), "Success");
  EXPECT_STREQ(ZylGetStatusText(1), "A parameter was invalid");
  EXPECT_EQ(ZylGetStatusText(0xC86A7777u), nullptr);
  EXPECT_STREQ(GetZylStatusText(ZylStatusInitializationFailed()), "Initialization Failed");
  EXPECT_EQ(ZylStatusInitializationFailed(), 0xC86A8001u);
}

// Filling the registry is for good: it runs in a child process.
TEST(PalStatus, FullRegistryStillReturnsWordsWithoutText) {
  EXPECT_EXIT(
      {
        for (uint32_t code = 0x100; code < 0x100 + kZylStatusTextCells; ++code)
          ZylMakeStatus(3, 11, code, "filler");
        ZYL_STATUS extra = ZylMakeStatus(3, 12, 0x42, "one too many");
        bool ok = extra == 0xC86C0042u && ZylGetStatusText(extra) == nullptr;
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
