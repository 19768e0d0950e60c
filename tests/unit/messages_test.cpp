/*
 * Checks the message lookups by number and the form of a status text shown without its arguments.
 * Codes outside a table must still give a usable string, so callers can print the result
 * unchecked. The sweep over the whole status table guards texts added later, and the fixed cases
 * pin the exact wording.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "tool/messages.h"

TEST(Messages, LookupsOutsideTheTablesFallBack) {
  const char *unexpected = "Failure. Unexpected error occurred";
  for (int code : {584, 100000, -1}) EXPECT_STREQ(GetStatusText(code), unexpected) << code;
  // Code 2 lies inside the table's range and still gets the fallback text.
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

// Every status text, as a report without arguments shows it: whole, with
// no format directive left in it.
TEST(Messages, StatusTextsWithoutArgumentsLeaveTheirConversionsOut) {
  char text[kStatusTextSize];
  // Runs one step past both ends, so the fallback text is checked too.
  for (int32_t code = -1; code <= kStatusTextCount; ++code) {
    const char *raw = GetStatusText(code);
    // A text that did not fit would be cut, and the comparison below would fail for the wrong
    // reason.
    ASSERT_LT(strlen(raw), sizeof text) << code;
    StatusTextWithoutArguments(code, text, sizeof text);
    EXPECT_EQ(strchr(text, '%'), nullptr) << code << ": " << text;
    if (strchr(raw, '%') == nullptr) EXPECT_STREQ(text, raw) << code;
  }
  // Only the directive goes; what surrounds it stays, so quotes close on nothing and 0x stands
  // without digits.
  const struct {
    int32_t code;
    const char *text;
  } cases[] = {
      {10, "Error occurred while reading the file \"\""},
      {7, "The function \"GetSystemFirmwareTable\" failed with Windows Error Code:  \n"},
      {116, "Unsupported Varn Firmware Version ... "},
      {333, "The address 0x of the block to erase is not aligned correctly."},
      {566, "Unexpected size found in the file \"\". Expected: 0x. Received: 0x.\n"},
  };
  for (const auto &c : cases) {
    StatusTextWithoutArguments(c.code, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.code;
  }
  // A buffer too small for the text takes what fits, terminated.
  StatusTextWithoutArguments(10, text, 6);
  // Six bytes take the five letters and the terminator.
  EXPECT_STREQ(text, "Error");
}
