// Firmware status words to text.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tool/engine/decoders.h"

namespace {

// Checks FwStatusToText, which turns four status words into a report of one labelled line per
// field. Text makes the call and also requires the returned length to match the terminated string;
// Lines splits a report at its newlines, and Line builds the expected form of one entry. The tests
// cover the order of a whole report, single field values, a line that is left out, and the room
// the output needs.
std::string Text(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  char out[kFwStatusTextSize];
  uint32_t length = FwStatusToText(w1, w2, w3, w4, out, sizeof out);
  EXPECT_EQ(length, strlen(out));
  return std::string(out, length);
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Line(const std::string &label, const std::string &value) {
  std::string padded = label;
  // Values start in one column: "CurrentState:" has 13 characters and gets 31 spaces. A label over
  // 44 would be cut here.
  padded.resize(44, ' ');
  return "  " + padded + value;
}

TEST(FwStatusText, LinesInOrderWithPaddedLabels) {
  std::vector<std::string> lines = Lines(Text(0x55, 0x00000000, 0, 0));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], Line("CurrentState:", "Normal"));
  EXPECT_EQ(lines[1], Line("ManufacturingMode:", "Enabled"));
  EXPECT_EQ(lines[2], Line("FlashPartition:", "Valid"));
  EXPECT_EQ(lines[3], Line("OperationalState:", "CM0 with UMA"));
  EXPECT_EQ(lines[7], Line("ModeOfOperation:", "Normal"));
  EXPECT_EQ(lines[8], Line("SPI Flash Log:", "Not Present"));
  EXPECT_EQ(lines[9], Line("Phase:", "ROM/Preboot"));
  EXPECT_EQ(lines[11], Line("PhaseStatus:", "BEGIN"));
  EXPECT_EQ(lines[12], Line("FPF and Varn Config Status:", "Not committed"));
}

TEST(FwStatusText, FieldValues) {
  // Each case sets at most one word and leaves the others zero. In 0x307B0000 the top four bits
  // give phase 3 and the next byte but one, 0x7B, the status within that phase; the same status
  // byte can mean something else in another phase.
  struct Case {
    uint32_t w1, w2, w3, w4;
    std::string line;
  } cases[] = {
      {0xE, 0, 0, 0, Line("CurrentState:", "Unknown (14)")},
      {0x3 << 6, 0, 0, 0, Line("OperationalState:", "Unknown (3)")},
      {0x9 << 12, 0, 0, 0, Line("ErrorCode:", "Unknown Failure (9)")},
      {0x4 << 16, 0, 0, 0, Line("ModeOfOperation:", "Unsecured mode by H/W jumper")},
      {0x7 << 16, 0, 0, 0, Line("ModeOfOperation:", "Unknown")},
      {0, 0, 0x4, 0, Line("SPI Flash Log:", "Present")},
      {0, 0xB0000000, 0, 0, Line("Phase:", "Unknown (11)")},
      {0, 0x40, 0, 0, Line("Varn File System Corrupted:", "Yes")},
      {0, 0x30120000, 0, 0, Line("PhaseStatus:", "UNKNOWN")},
      {0, 0x307B0000, 0, 0, Line("PhaseStatus:", "NESKO ID MISMATCH")},
      {0, 0x00FF0000, 0, 0, Line("PhaseStatus:", "DO_RESET")},
      {0, 0x201C0000, 0, 0, Line("PhaseStatus:", "PM_GO_DS3_RCVD")},
      {0, 0x50110000, 0, 0, Line("PhaseStatus:", "FAILED_TO_VALIDATE_PIDS_MARKER")},
      {0, 0, 0, 0x40000000, Line("FPF and Varn Config Status:", "Committed")},
  };
  for (const Case &c : cases) {
    std::string text = Text(c.w1, c.w2, c.w3, c.w4);
    // The newline ties the match to the end of the value; without it "Unknown" would also accept
    // "Unknown (3)".
    EXPECT_NE(text.find(c.line + "\n"), std::string::npos) << c.line << "\n" << text;
  }
}

TEST(FwStatusText, PhaseWithoutStatusNamesHasNoStatusLine) {
  std::string text = Text(0, 0x40000000, 0, 0);
  EXPECT_NE(text.find(Line("Phase:", "Loading")), std::string::npos);
  EXPECT_EQ(text.find("PhaseStatus:"), std::string::npos);
}

TEST(FwStatusText, OutputMustHoldTheTextAndItsEnd) {
  char full[kFwStatusTextSize];
  uint32_t length = FwStatusToText(0x45, 0, 0, 0, full, sizeof full);
  ASSERT_GT(length, 0u);
  // One byte short, with no room for the terminator: the call must return 0 and leave the buffer
  // untouched, not deliver a cut text.
  std::vector<char> exact(length, 'x');
  EXPECT_EQ(FwStatusToText(0x45, 0, 0, 0, exact.data(), length), 0u);
  EXPECT_EQ(exact[0], 'x');
  std::vector<char> room(length + 1);
  EXPECT_EQ(FwStatusToText(0x45, 0, 0, 0, room.data(), length + 1), length);
  EXPECT_EQ(FwStatusToText(0x45, 0, 0, 0, nullptr, 4096), 0u);
}

}  // namespace
