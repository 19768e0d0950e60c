// Fuse readers and presenters: the presenters on their own, the readers and
// the two fuse commands against the simulated engine (no option drives the
// commands, so they are tested here rather than end to end).
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim_board.h"
#include "tool/console.h"
#include "tool/engine/hostif.h"
#include "tool/engine/vars/fuses.h"
#include "tool/main.h"
#include "tool/state.h"

namespace {

// Looks the fuse up by name with 3 and 0 as the last two arguments and returns a reference to one
// static row. The next call overwrites that row, so use one result before asking for another. A
// failed lookup is only recorded as a test failure; the caller still gets a reference.
const FpfEntry &Row(const char *name) {
  static FpfEntry row;
  EXPECT_EQ(FindFpfEntry(name, &row, 3, 0), 0) << name;
  return row;
}

// Returns exactly what the presenter wrote to stdout, so callers can compare blank lines and
// trailing spaces as well.
std::string Printed(const FpfEntry &row, std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> data(bytes);
  testing::internal::CaptureStdout();
  EXPECT_EQ(PrintFpfValue(&row, data.data(), (uint32_t)data.size()), 0);
  return testing::internal::GetCapturedStdout();
}

// Lookup is case-sensitive: the upper-case name is found, its lower-case spelling is not.
TEST(FuseNames, CompareAsWritten) {
  FpfEntry row;
  EXPECT_EQ(FindFpfEntry("QUIB", &row, 3, 0), 0);
  EXPECT_NE(FindFpfEntry("quib", &row, 3, 0), 0);
  EXPECT_NE(FindFpfEntry("oem_pid", &row, 3, 0), 0);
}

TEST(FusePresenters, ValuesPrintAsLabelsOrBytes) {
  struct Case {
    const char *fuse;
    std::initializer_list<uint8_t> bytes;
    const char *value;
  };
  // Multi-byte values are listed in storage order and then as a number with the lowest byte first,
  // so 34 12 gives 0x1234. A single byte without a label has no number after it, and for OEM_PID
  // it keeps the trailing space.
  const Case cases[] = {
      {"QUIB", {0x00}, "Enabled / 00"},            // a disable bit
      {"QUIB", {0x01}, "Disabled / 01"},
      {"WIX", {0x00}, "Disabled / 00"},            // an enable bit
      {"WIX", {0x07}, "07"},                       // no label for the byte
      {"OEM_PID", {0x34, 0x12}, "34 12 (0x1234)"},
      {"OEM_PID", {0x78, 0x56, 0x34, 0x12}, "78 56 34 12 (0x12345678)"},
      {"OEM_PID", {0xAB}, "AB "},
  };
  for (const Case &c : cases) {
    const FpfEntry &row = Row(c.fuse);
    std::string expected = std::string("\n FPF: \"") + row.description + "\"\nValue: " + c.value + "\n\n";
    EXPECT_EQ(Printed(row, c.bytes), expected) << c.fuse;
  }
}

TEST(FusePresenters, FormatNeedsEveryArgumentAndAKnownMode) {
  const FpfEntry &row = Row("QUIB");
  const uint8_t data[2] = {0, 0};
  EXPECT_EQ(FormatFpfValue(&row, data, 8, 1, nullptr, 1), 3);
  EXPECT_EQ(FormatFpfValue(nullptr, data, 8, 1, data, 1), 3);
  // With every argument present, the unknown mode 3 gives 1 rather than the 3 of a missing
  // argument. RetrievePostProcess turns that 1 into 2 below, but answers 3 itself for mode 5.
  EXPECT_EQ(FormatFpfValue(&row, data, 8, 3, data, 1), 1);
  EXPECT_EQ(RetrievePostProcess(&row, data, 8, 5, data, 1), 3);
  EXPECT_EQ(RetrievePostProcess(&row, data, 8, 2, nullptr, 1), 3);
  EXPECT_EQ(RetrievePostProcess(&row, data, 0, 1, data, 1), 3);
  // A result other than a match or a mismatch becomes 2.
  EXPECT_EQ(RetrievePostProcess(&row, data, 8, 3, data, 1), 2);
}

TEST(FusePresenters, MatchReportsSizeAndDataMismatches) {
  const FpfEntry &row = Row("OEM_PID");
  const uint8_t data[2] = {0x34, 0x12};
  const uint8_t same[2] = {0x34, 0x12};
  const uint8_t other[2] = {0x34, 0x13};
  // Equal to the fuse as a number, but one byte longer: the size difference alone must give 71.
  const uint8_t longer[3] = {0x34, 0x12, 0x00};
  testing::internal::CaptureStdout();
  EXPECT_EQ(MatchFpfValue(&row, data, 2, same, 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // the match line is verbose only
  testing::internal::CaptureStdout();
  EXPECT_EQ(MatchFpfValue(&row, data, 2, other, 2), 71);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n FPF: \"OEM Platform ID\"\nData Mismatch!\n\nExpecting:\n34 13 \n\nFW Returned:\n34 12 \n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(MatchFpfValue(&row, data, 2, longer, 3), 71);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n FPF: \"OEM Platform ID\"\nData Size Mismatch!\n\nExpecting:34 12 00 \n\nFW Returned:34 12 \n");
}

TEST(FusePresenters, FieldPresentersCutTheirFieldInTheRowPresenterShape) {
  const FpfEntry &row = Row("KeelGate");
  const uint8_t value[2] = {0xA5, 0x01};  // 0x01A5
  // One expected value per presenter, in table order, all cut from 0x01A5; the 0xA, for example,
  // is bits 4 to 7.
  const uint8_t expected[kFpfFieldCount] = {1, 0, 1, 0, 1, 0xA, 1, 5, 5, 5};
  for (uint32_t i = 0; i < kFpfFieldCount; ++i) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ShowFpfFields[i](&row, value, 0, 2, &expected[i], 1), 0) << "member " << i + 1;
    // Flipping the lowest bit always gives a different value that still fits a one-bit field: 1
    // becomes 0, 0xA becomes 0xB.
    const uint8_t wrong = (uint8_t)(expected[i] ^ 1);
    EXPECT_EQ(ShowFpfFields[i](&row, value, 0, 2, &wrong, 1), 71) << "member " << i + 1;
    // The text is dropped, but the capture must end here because gtest allows only one stdout
    // capture at a time.
    testing::internal::GetCapturedStdout();
  }
}

class FuseReadTest : public ::testing::Test {
 protected:
  // The context and both connections are globals that outlive a test, so they are reset before the
  // OS layer starts. Tests call this themselves; a failed assertion here leaves only this helper,
  // not the test body.
  void Start() {
    ASSERT_TRUE(board_.PowerOn(""));
    ResetGlobalContext();
    FpfGetConnection = VoskClientConnection{};
    FpfRetrieveConnection = VoskClientConnection{};
    ASSERT_EQ(StartOsLayer(), 0);
  }
  void TearDown() override { ReleaseResources(); }

  // Destroyed after TearDown, so the board still exists while resources are released.
  simtest::Board board_;
};

TEST_F(FuseReadTest, GetterReadsTheFuseAndClearsOnlyTheReplyItUses) {
  Start();
  static uint8_t reply[kFpfGetReplySize];
  // The non-zero fill tells cleared bytes from untouched ones: the last byte of the cleared range
  // must read 0 and the one after it must still be 0xAA.
  memset(reply, 0xAA, sizeof reply);
  ASSERT_EQ(FpfGet("/fpf/orvane/NCC", 1, reply, 1), 0);
  EXPECT_EQ(reply[kFpfDataOffset], 1);
  EXPECT_EQ(reply[kFpfGetZeroedSize - 1], 0);
  EXPECT_EQ(reply[kFpfGetZeroedSize], 0xAA);
  uint8_t value[2] = {};
  EXPECT_EQ(FpfGetByFile("OemPlatId", value, sizeof value, 0), 0);
  EXPECT_EQ(value[0], 0x34);
  EXPECT_EQ(value[1], 0x12);
}

TEST_F(FuseReadTest, CommandsShowAndCompareAFuse) {
  Start();
  testing::internal::CaptureStdout();
  EXPECT_EQ(DisplayFpfCommand("OEM_PID"), 0);
  // The simulated fuse holds 0, so "00" matches and "0x01" gives 71; the value is accepted with or
  // without the prefix.
  EXPECT_EQ(VexaCompareFpf("QUIB", "00"), 0);
  EXPECT_EQ(VexaCompareFpf("QUIB", "0x01"), 71);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Value: 34 12 (0x1234)\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Data Mismatch!"), std::string::npos) << out;
  EXPECT_NE(out.find("Error 71: "), std::string::npos) << out;
  // The connection must be marked down again after the commands, including the one that ended in a
  // mismatch.
  EXPECT_EQ(FpfRetrieveConnection.initialized, 0u);
}

TEST_F(FuseReadTest, UnknownFuseIsReportedOnceWithTheList) {
  Start();
  testing::internal::CaptureStdout();
  EXPECT_EQ(DisplayFpfCommand("All"), 73);
  EXPECT_EQ(VexaCompareFpf("nothing", "00"), 73);
  // A null name counts as an unknown fuse when displaying, while comparing has separate codes for
  // a null name and a null value.
  EXPECT_EQ(DisplayFpfCommand(nullptr), 73);
  EXPECT_EQ(VexaCompareFpf(nullptr, "00"), 403);
  EXPECT_EQ(VexaCompareFpf("QUIB", nullptr), 404);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error 73: The FPF requested, \"All\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\"nothing\""), std::string::npos) << out;  // 73 already reported
  // No call above returns 405; it shows up only in the printed text.
  EXPECT_NE(out.find("Error 405: "), std::string::npos) << out;
  EXPECT_NE(out.find("   \"Enable QUIB\" (\"QUIB\")\n"), std::string::npos) << out;
}

}  // namespace
