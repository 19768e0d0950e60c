// The exit-code rule and error.log at the end of a run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tool/console.h"
#include "tool/main.h"

namespace {

// GetExitCode writes error.log into the current directory, so each test runs in a fresh temporary
// one; neither the caller's directory nor another test's log can affect the result.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexa-exit-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array, not a string
    // literal.
    dir_ = mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Step out before deleting, so the process is never left in a removed directory.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string ErrorLog() {
    std::ifstream f("error.log", std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir_;
  std::filesystem::path old_;
};

TEST_F(InTempDir, StatusesMapToTheThreeExitCodes) {
  const struct {
    int32_t status;
    int32_t code;
  } cases[] = {{0, 0}, {246, 2}, {1, 1}, {365, 1}, {-1, 1}, {583, 1}};
  for (const auto &c : cases) EXPECT_EQ(GetExitCode(c.status), c.code) << c.status;
}

TEST_F(InTempDir, SuccessCreatesAnEmptyLogAndFailureWritesTheLastPrint) {
  ConsoleResetState();
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetExitCode(0), 0);
  EXPECT_TRUE(std::filesystem::exists("error.log"));
  EXPECT_EQ(ErrorLog(), "");
  ConsolePrint(kLevelError, "first\n");
  ConsolePrint(kLevelNormal, "last words\n");
  EXPECT_EQ(GetExitCode(7), 1);
  testing::internal::GetCapturedStdout();
  // The log holds the last print alone, whatever its level: the earlier error line is replaced,
  // not kept.
  EXPECT_EQ(ErrorLog(), "last words\n");
  ConsoleResetState();
}

TEST(WideArg, CopiesLowBytesAndStopsAtAZeroLowByte) {
  // 0x0100 is not zero as a unit, but its low byte is, so the copy ends after "-F" and never
  // reaches the x.
  const char16_t text[] = {u'-', u'F', 0x0100, u'x', 0};
  char *narrow = WideArgToNarrow(text);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(narrow, "-F");
  // The caller owns the copy and releases it with free.
  free(narrow);
  EXPECT_EQ(WideArgToNarrow(nullptr), nullptr);
  // Each unit keeps its low byte: Latin-1 text stays as it is.
  const char16_t name[] = {u'c', u'a', u'f', 0x00E9, 0x012D, 0};
  narrow = WideArgToNarrow(name);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(narrow, "caf\xE9-");
  free(narrow);
}

}  // namespace
