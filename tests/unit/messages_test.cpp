#include <gtest/gtest.h>

#include "tool/messages.h"

TEST(Messages, LookupsOutsideTheTablesFallBack) {
  const char *unexpected = "Failure. Unexpected error occurred";
  for (int code : {584, 100000, -1}) EXPECT_STREQ(GetStatusText(code), unexpected) << code;
  EXPECT_STREQ(GetStatusText(2), unexpected);
  EXPECT_STREQ(GetUiText(113), "");
  EXPECT_STREQ(GetToolText(6), "");
}

TEST(Messages, KnownTexts) {
  EXPECT_STREQ(GetStatusText(0), "\n");
  EXPECT_STREQ(GetStatusText(1), "");
  EXPECT_STREQ(GetStatusText(365), "Invalid parameter value specified by user. Use -? option to see help.");
  EXPECT_STREQ(GetStatusText(583), "Failed to retrieve Orvane (R) Internal Build Version");
  EXPECT_STREQ(GetUiText(84), "\nError %d: ");
  EXPECT_STREQ(GetToolText(0), "\nVexa Operation Successful.\n");
  EXPECT_STREQ(GetToolText(4), "\nUnable to clean up Vexa before exiting.");
}
