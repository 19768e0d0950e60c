// The tool's status codes: each is an entry of the message table with its
// text, named once, in the table's order.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tool/messages.h"
#include "tool/status.h"

namespace {

struct NamedCode {
  const char *name;
  int32_t code;
};

constexpr NamedCode kCodes[] = {
#define VEXA_STATUS_ROW(name, code) {#name, code},
    VEXA_STATUS_CODES(VEXA_STATUS_ROW)
#undef VEXA_STATUS_ROW
};

TEST(StatusCodes, EveryCodeHasItsTextInTableOrder) {
  // Two codes whose table entries are empty: the caller prints its own text.
  const std::set<int32_t> silent = {kStatusNotFound, kStatusFuseReadFailed};
  int32_t previous = -1;
  for (const NamedCode &c : kCodes) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(c.code, previous) << "named once, in the table's order";
    previous = c.code;
    ASSERT_LT(c.code, kStatusTextCount);
    if (c.code == kStatusSuccess || silent.count(c.code)) continue;
    const std::string text = GetStatusText(c.code);
    EXPECT_NE(text.find_first_not_of("\n "), std::string::npos) << "code " << c.code << " has no text";
  }
  // A code outside the table reads the unexpected-failure text.
  EXPECT_STREQ(GetStatusText(kStatusTextCount), GetStatusText(kStatusUnexpected));
}

}  // namespace
