/*
 * Checks the console printer by what it leaves behind: the text on stdout, the return code, the
 * last error text, the attributes sent to a fake console and the keys taken from stdin. The state
 * under test is global, so the fixture resets it before and after each test, and a test that needs
 * verbose levels, colours or paging turns them on itself. Captured ends the capture that
 * StartCapture began, so a second look needs a new start. The pager tests follow one number, the
 * position on the page, counted in rows of 80 columns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/console_io.h"
#include "tool/console.h"
#include "tool/state.h"

namespace {

using testio::Attributes;
using testio::FakeConsole;
using testio::ReadFile;
using testio::ScriptedStdin;
using testio::TempDir;

class Console : public testio::ConsoleTest {};

// Current pager position, read without changing it.
int32_t Position() {
  // SaveColumn remembers the current position and moves to 0; RestoreColumn goes back and returns
  // the remembered one, so the pager ends where it was.
  SaveColumn(0);
  return RestoreColumn();
}

const std::string kPrompt = "- Press any key to continue -";

TEST_F(Console, VerboseGateAndLastErrorText) {
  EXPECT_EQ(GetLastErrorText(), nullptr);
  StartCapture();
  EXPECT_EQ(ConsolePrint(kLevelVerbose1, "hidden\n"), 0);
  EXPECT_EQ(GetLastErrorText(), nullptr) << "a filtered print is not an error text";
  EXPECT_EQ(ConsolePrint(kLevelError, "bad %d\n", 7), 0);
  ASSERT_NE(GetLastErrorText(), nullptr);
  EXPECT_STREQ(GetLastErrorText(), "bad 7\n");

  // Every print clears the shared buffer first, so a filtered print and an
  // empty one both leave the error text empty.
  EXPECT_EQ(ConsolePrint(kLevelVerbose2, "hidden too\n"), 0);
  EXPECT_STREQ(GetLastErrorText(), "");
  EXPECT_EQ(ConsolePrint(kLevelError, "bad %d\n", 8), 0);
  // An empty text is answered with 50 rather than 0, although the shared buffer has been cleared
  // by then.
  EXPECT_EQ(ConsolePrint(kLevelNormal, "%s", ""), 50);
  EXPECT_STREQ(GetLastErrorText(), "");

  // From the first error on it reads as the latest print of any level.
  EXPECT_EQ(ConsolePrint(kLevelNormal, "plain\n"), 0);
  EXPECT_STREQ(GetLastErrorText(), "plain\n");

  // Mode 1 opens both verbose levels; v2 needs no higher mode.
  SetVerboseMode(1);
  EXPECT_EQ(ConsolePrint(kLevelVerbose1, "v1\n"), 0);
  EXPECT_EQ(ConsolePrint(kLevelVerbose2, "v2\n"), 0);
  EXPECT_EQ(Captured(), "bad 7\nbad 8\nplain\nv1\nv2\n");
}

TEST_F(Console, FormattingFailuresPrintNothing) {
  StartCapture();
  EXPECT_EQ(ConsolePrint(kLevelNormal, nullptr), 3);
  // A print without text does not count as the first error even at error level, so the last error
  // text stays null instead of becoming empty.
  EXPECT_EQ(ConsolePrint(kLevelError, "%s", ""), 50);
  EXPECT_EQ(Captured(), "");
  EXPECT_EQ(GetLastErrorText(), nullptr);
}

TEST_F(Console, LongTextIsCutTo4095Characters) {
  std::string longText(5000, 'a');
  StartCapture();
  // The cut is not reported: the call still answers 0 while 905 of the 5000 characters are
  // dropped.
  EXPECT_EQ(ConsolePrint(kLevelError, "%s", longText.c_str()), 0);
  EXPECT_EQ(Captured(), std::string(4095, 'a'));
  EXPECT_EQ(strlen(GetLastErrorText()), 4095u);
}

TEST_F(Console, VerboseLogGetsTheConsoleTextWithoutColours) {
  TempDir dir;
  std::string log = dir.File("verbose.txt");
  ASSERT_EQ(OpenVerboseLog(log.c_str()), 0);
  SetVerboseMode(1);
  // Colours travel as attribute calls, not as bytes in the text, so with a console set the log and
  // stdout must still match exactly.
  SetConsoleOutput(FakeConsole());
  StartCapture();
  for (int32_t level = kLevelNormal; level <= kLevelSuccess; ++level) ConsolePrint(level, "level %d\n", level);
  std::string console = Captured();
  CloseVerboseLog();
  EXPECT_EQ(console, "level 0\nlevel 1\nlevel 2\nlevel 3\nlevel 4\nlevel 5\n");
  EXPECT_EQ(ReadFile(log), console);
}

TEST_F(Console, VerboseLogOpenRules) {
  TempDir dir;
  EXPECT_EQ(OpenVerboseLog(nullptr), 0);
  EXPECT_EQ(OpenVerboseLog(""), 0);
  EXPECT_EQ(EchoToVerboseLog("nothing open"), 0);
  EXPECT_EQ(OpenVerboseLog(dir.File("missing/dir/log.txt").c_str()), 13);

  // An existing log is replaced, not appended to.
  std::string log = dir.File("log.txt");
  testio::WriteFile(log, "old content\n");
  ASSERT_EQ(OpenVerboseLog(log.c_str()), 0);
  // The capture only keeps the line out of the test's own output; its text is thrown away.
  StartCapture();
  ConsolePrint(kLevelNormal, "new\n");
  Captured();
  CloseVerboseLog();
  EXPECT_EQ(ReadFile(log), "new\n");
}

TEST_F(Console, ColoursByLevel) {
  struct Case {
    int32_t level;
    std::vector<UINTN> attributes;
  };
  const Case cases[] = {
      {kLevelNormal, {7}},  {kLevelVerbose1, {7}}, {kLevelVerbose2, {14, 7}},
      {kLevelError, {4, 7}}, {kLevelWarning, {14, 7}}, {kLevelSuccess, {2, 7}},
  };
  SetVerboseMode(1);
  SetConsoleOutput(FakeConsole());
  for (const Case &c : cases) {
    // The recorder appends across prints, so it is emptied for each case.
    Attributes().clear();
    StartCapture();
    ConsolePrint(c.level, "x");
    EXPECT_EQ(Captured(), "x");
    EXPECT_EQ(Attributes(), c.attributes) << "level " << c.level;
  }

  // Without the console protocol there are no colours.
  SetConsoleOutput(nullptr);
  Attributes().clear();
  StartCapture();
  ConsolePrint(kLevelError, "x");
  EXPECT_EQ(Captured(), "x");
  EXPECT_TRUE(Attributes().empty());
}

TEST_F(Console, PagerStopsAfterAFullScreen) {
  ScriptedStdin input("k\nrest");
  SetConsoleOutput(FakeConsole());
  SetPagingMode(1);
  StartCapture();
  // 24 rows of 80 columns fill the page at position 1920; the 25th line meets the prompt first.
  for (int i = 0; i < 25; ++i) ConsolePrint(kLevelNormal, "x\n");
  std::string expected;
  for (int i = 0; i < 24; ++i) expected += "x\n";
  expected += kPrompt + "\n" + "x\n";
  EXPECT_EQ(Captured(), expected);
  EXPECT_EQ(input.Rest(), "\nrest") << "the pager reads one key";
  // The prompt starts a new page at 0, and the one line printed after it ends at 80.
  EXPECT_EQ(Position(), 80);
}

TEST_F(Console, PagerIsOffWithoutGateOrConsole) {
  // The key must still be there at the end: a pager that stopped, even without a visible prompt,
  // would have eaten it. Each batch of 30 lines is longer than the 24-row page.
  ScriptedStdin input("k");
  StartCapture();
  SetPagingMode(1);  // no console protocol: no paging
  for (int i = 0; i < 30; ++i) ConsolePrint(kLevelNormal, "x\n");
  SetConsoleOutput(FakeConsole());
  SetPagingMode(0);
  for (int i = 0; i < 30; ++i) ConsolePrint(kLevelNormal, "x\n");
  EXPECT_EQ(Captured().find(kPrompt), std::string::npos);
  EXPECT_EQ(input.Rest(), "k");
}

// A position is row times 80 plus column. From 10, "ab" gives 12, the line end moves to 80 and
// "cd" gives 82. From 1900, 20 characters reach 1920, a page exactly full, and the position is not
// reset yet.
TEST_F(Console, PagerPositionArithmetic) {
  struct Case {
    int32_t start;
    const char *text;
    int32_t position;
  };
  const Case cases[] = {
      {0, "abc", 3},
      {0, "abc\n", 80},
      {10, "ab\ncd", 82},
      {0, "a\n\n", 160},       // an empty line is a row too
      {85, "xy\r", 80},        // back to the start of the row
      {160, "\r", 80},         // a position on a row boundary ends the row before
      {0, "\r", 0},
      {85, "abc\rde", 82},
      {0, "abc\r\n", 80},      // both passes count the text
      {1900, "abcdefghijklmnopqrst", 1920},
  };
  SetPagingMode(1);
  for (const Case &c : cases) {
    SaveColumn(c.start);
    PageOutput(c.text);
    EXPECT_EQ(Position(), c.position) << "start " << c.start << " text \"" << c.text << "\"";
  }
  SaveColumn(7);
  PageOutput("");
  EXPECT_EQ(Position(), 7);
  // With paging off the text is not even counted, so the position stays at 7.
  SetPagingMode(0);
  PageOutput("abc");
  EXPECT_EQ(Position(), 7);
}

TEST_F(Console, PagerFillsThePageFromTheNextRow) {
  ScriptedStdin input("");
  SetPagingMode(1);
  SaveColumn(85);
  StartCapture();
  // 85 + 1900 is 1985, past the 1920 of a full page. The next free row starts at 160, and (1920 -
  // 160) / 80 gives the 22 line ends. PageOutput prints only this filling and the prompt, not the
  // text it is given.
  PageOutput(std::string(1900, 'a').c_str());
  // Rows 2 to 23 are filled with line ends, then the prompt; the end of
  // input does not stop the pager.
  EXPECT_EQ(Captured(), std::string(22, '\n') + kPrompt + "\n");
  // The text is counted again from the top of the new page, so the position is its length, 1900.
  EXPECT_EQ(Position(), 1985 - 85);
}

TEST_F(Console, SaveAndRestoreColumn) {
  SaveColumn(40);
  // The answer is the new position; the old one comes back from RestoreColumn.
  EXPECT_EQ(SaveColumn(300), 300);
  EXPECT_EQ(RestoreColumn(), 40);
}

TEST_F(Console, ErrorAndWarningReports) {
  SetConsoleOutput(FakeConsole());
  StartCapture();
  ErrorReport(13);
  ErrorReport(376, "image.bin");
  // The "Error 376:" heading is missing here because the message is a print of its own, and the
  // last error text holds only the latest print.
  EXPECT_STREQ(GetLastErrorText(), "Image file \"image.bin\" not found.\n");
  WarningReport(455);
  EXPECT_EQ(Captured(),
            "\nError 13: An unknown error occurred while opening the file\n"
            "\nError 376: Image file \"image.bin\" not found.\n"
            "\nWarning 455: User response was invalid. Please select from the correct responses. \n\n");
  // Two colour pairs for each report, one for the heading and one for the message.
  EXPECT_EQ(Attributes(), (std::vector<UINTN>{4, 7, 4, 7, 4, 7, 4, 7, 14, 7, 14, 7}));
}

TEST_F(Console, ErrorReportOnceSkipsTheLastCode) {
  StartCapture();
  ErrorReportOnce(376, "a.bin");
  EXPECT_EQ(GlobalContext.LastErrorCode, 376);
  // The same code as the last one prints nothing; the different code after it prints and becomes
  // the last code.
  ErrorReportOnce(376, "a.bin");
  ErrorReportOnce(13);
  EXPECT_EQ(GlobalContext.LastErrorCode, 13);
  EXPECT_EQ(Captured(),
            "\nError 376: Image file \"a.bin\" not found.\n"
            "\nError 13: An unknown error occurred while opening the file\n");
}

TEST_F(Console, ReportTextIsCutTo255Characters) {
  std::string name(400, 'n');
  StartCapture();
  ErrorReport(376, name.c_str());
  std::string text = std::string("Image file \"") + name;
  // The limit covers the message alone, not the heading or the closing line end. The opening words
  // and quote take 12 characters, which leaves 243 of the 400 letters and cuts off "not found".
  EXPECT_EQ(Captured(), "\nError 376: " + text.substr(0, 255) + "\n");
}

TEST_F(Console, BinaryDataListing) {
  uint8_t data[18];
  for (int i = 0; i < 18; ++i) data[i] = (uint8_t)('A' + i);
  // A space and a byte above ASCII must show as dots in the character column, while the underscore
  // shows as itself.
  data[1] = ' ';
  data[2] = '_';
  data[3] = 0xC1;
  StartCapture();
  // 0x40 is only quoted in the heading; 18 is the number of bytes read, which must not exceed the
  // array. The short second row gets no character column.
  PrintBinaryData(0x40, data, 18);
  std::string out = Captured();
  EXPECT_EQ(out,
            " Binary Data : 0x40 Total, Displaying 0x12 \n"
            "  ------------------------------------------------------------\n"
            "\n  0x00 : 41 20 5F C1 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 A._.EFGHIJKLMNOP "
            "\n  0x10 : 51 52 \n");
}

}  // namespace
