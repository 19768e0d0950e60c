/*
 * Checks the exact status codes, buffer contents and console text of the utility functions:
 * bounded memory and string wrappers, hex conversion, dumps, prompts, line input and time
 * differences. The numeric statuses are compared as literals, so renumbering one breaks these
 * tests. Tests that print capture stdout between StartCapture and Captured, and tests that read
 * take their input from a ScriptedStdin. Several tests reuse one buffer or tokenizer context from
 * call to call, so the order of their statements matters.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/console_io.h"
#include "tool/util.h"

namespace {

using testio::ScriptedStdin;

class Util : public testio::ConsoleTest {};

// SafeVsprintf takes a va_list, so the variadic arguments have to be packed here. The status is
// held in a local because va_end must run before the return.
int32_t Sprintf(char *buffer, uint32_t size, uint32_t count, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int32_t status = SafeVsprintf(buffer, size, count, format, args);
  va_end(args);
  return status;
}

TEST(SafeWrappers, FormattingStatuses) {
  char buffer[8];
  EXPECT_EQ(Sprintf(nullptr, 8, 8, "x"), 3);
  EXPECT_EQ(Sprintf(buffer, 8, 8, nullptr), 3);
  EXPECT_EQ(Sprintf(buffer, 0, 8, "x"), 49);
  EXPECT_EQ(Sprintf(buffer, 8, 0, "x"), 49);
  // An empty result counts as an error although the buffer is left terminated. SafeSprintf reports
  // the same case as 51 instead of 50.
  EXPECT_EQ(Sprintf(buffer, 8, 8, "%s", ""), 50);
  EXPECT_STREQ(buffer, "");
  // The full text "12-abcdefgh" has 11 characters and the buffer keeps 7 plus the terminator. The
  // cut is not reported, since the status is still 0, and a count of 1 does not shorten the text.
  EXPECT_EQ(Sprintf(buffer, 8, 1, "%d-%s", 12, "abcdefgh"), 0);
  EXPECT_STREQ(buffer, "12-abcd") << "a longer text is cut to size - 1";

  EXPECT_EQ(SafeSprintf(buffer, 8, 8, "%s", ""), 51);
  EXPECT_EQ(SafeSprintf(buffer, 0, 8, "x"), 49);
  EXPECT_EQ(SafeSprintf(nullptr, 8, 8, "x"), 3);
  EXPECT_EQ(SafeSprintf(buffer, 8, 8, "%X", 0xBEEFu), 0);
  EXPECT_STREQ(buffer, "BEEF");
}

TEST(SafeWrappers, CopiesRefuseOverflow) {
  char small[4] = "zz";
  uint8_t bytes[4] = {};
  const uint8_t source[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(SafeMemcpy(bytes, 4, source, 5), 52);
  EXPECT_EQ(SafeMemcpy(bytes, 4, source, 4), 0);
  EXPECT_EQ(bytes[3], 4);
  // A zero count is an error, not a copy that does nothing.
  EXPECT_EQ(SafeMemcpy(bytes, 4, source, 0), 49);
  EXPECT_EQ(SafeMemcpy(nullptr, 4, source, 1), 3);

  // Four characters need five bytes with the terminator, so size 4 refuses "abcd" and is filled
  // exactly by "abc".
  EXPECT_EQ(SafeStrcpy(small, 4, "abcd"), 53);
  EXPECT_STREQ(small, "") << "a refused copy leaves a terminated text";
  EXPECT_EQ(SafeStrcpy(small, 4, "abc"), 0);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(SafeStrncpy(small, 4, "abcdef", 3), 0);
  EXPECT_STREQ(small, "abc");
  // The count alone must leave room for the terminator: 3 fits in 4 bytes, but 4 characters would
  // need a fifth.
  EXPECT_EQ(SafeStrncpy(small, 4, "abcdef", 4), 53);
  EXPECT_EQ(SafeStrncpy(small, 4, "ab", 0), 49);

  char text[8] = "ab";
  // 2 + 5 characters plus the terminator fill the 8 bytes exactly, so one more character is
  // refused. Unlike a refused SafeStrcpy, a refused append keeps the old text.
  EXPECT_EQ(SafeStrcat(text, 8, "cdefg"), 0);
  EXPECT_STREQ(text, "abcdefg");
  EXPECT_EQ(SafeStrcat(text, 8, "h"), 54);
  EXPECT_STREQ(text, "abcdefg");
  char other[8] = "ab";
  EXPECT_EQ(SafeStrncat(other, 8, "cdefghij", 3), 0);
  EXPECT_STREQ(other, "abcde");
  // The text already holds 5 characters; 3 more and the terminator would take 9 bytes.
  EXPECT_EQ(SafeStrncat(other, 8, "fghij", 3), 54);
  EXPECT_EQ(SafeStrcat(nullptr, 8, "x"), 3);
}

TEST(SafeWrappers, TokensAndComparisons) {
  char text[] = " one,two,,three ";
  char *token = nullptr;
  char *context = nullptr;
  std::vector<std::string> tokens;
  // Only the first call passes the text; later ones pass null and go on from context. Running out
  // of tokens is still status 0 with a null token, so the loop must test the pointer. The leading
  // blank and the doubled comma give no empty tokens.
  ASSERT_EQ(SafeStrtok(&token, text, " ,", &context), 0);
  while (token != nullptr) {
    tokens.push_back(token);
    ASSERT_EQ(SafeStrtok(&token, nullptr, " ,", &context), 0);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(SafeStrtok(&token, text, " ,", nullptr), 3);
  EXPECT_EQ(SafeStrtok(nullptr, text, " ,", &context), 3);

  EXPECT_EQ(SafeStrcmp("NoVerify", "NOVERIFY"), 0);
  EXPECT_LT(SafeStrcmp("abc", "ABD"), 0);
  EXPECT_GT(SafeStrcmp("abcd", "ABC"), 0);
  EXPECT_EQ(SafeStrncmp("-BIOSX", "-bios", 5), 0);
  // "-BIO" ends before the fifth character, so it differs from "-bios" even with case ignored.
  EXPECT_NE(SafeStrncmp("-BIO", "-bios", 5), 0);
  // Missing arguments and a zero count answer as the other wrappers do.
  EXPECT_EQ(SafeStrcmp(nullptr, nullptr), 3);
  EXPECT_EQ(SafeStrcmp("a", nullptr), 3);
  EXPECT_EQ(SafeStrncmp(nullptr, "a", 1), 3);
  EXPECT_EQ(SafeStrncmp("a", "a", 0), 49);

  int32_t a = 0;
  uint32_t b = 0;
  // The return value is the number of converted fields, so success is 2 here and not 0.
  EXPECT_EQ(SafeSscanf("12 0x1f", "%d %x", &a, &b), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 0x1Fu);
}

TEST(HexText, HexStringToBytes) {
  struct Case {
    const char *text;
    uint32_t count;
    int32_t status;
    std::vector<uint8_t> bytes;  // out after the call, starting from all 0xEE
  };
  const Case cases[] = {
      {"0x1A2", 2, 0, {0x01, 0xA2}},
      {"1A2B", 2, 0, {0x1A, 0x2B}},
      {"1A2B\n", 2, 0, {0x1A, 0x2B}},
      {"0X1a2b", 2, 0, {0x1A, 0x2B}},
      {"1A2B3C", 2, 548, {0xEE, 0xEE}},
      {"1A2BC\n", 2, 548, {0xEE, 0xEE}},
      {"1G", 2, 549, {0xEE, 0xEE}},
      {"", 2, 549, {0xEE, 0xEE}},
      {"0x", 2, 549, {0xEE, 0xEE}},
      {"5", 4, 0, {0xEE, 0xEE, 0xEE, 0x05}},  // a short text fills the end
      {"ABC", 4, 0, {0xEE, 0xEE, 0x0A, 0xBC}},
  };
  for (const Case &c : cases) {
    // Filling with 0xEE shows which bytes a call wrote: failing rows leave all of them alone, and
    // "5" with a count of 4 touches only the last one.
    std::vector<uint8_t> out(c.count + 1, 0xEE);  // one guard byte
    EXPECT_EQ(HexStringToBytes(c.text, out.data(), c.count), c.status) << c.text;
    EXPECT_EQ(out.back(), 0xEE) << c.text << ": wrote past the count";
    out.pop_back();
    EXPECT_EQ(out, c.bytes) << c.text;
  }
  uint8_t byte = 0;
  EXPECT_EQ(HexStringToBytes(nullptr, &byte, 1), 3);
}

TEST(HexText, ChecksAndCounts) {
  EXPECT_EQ(IsHexStringOfLength("0x1A 2B", 3), 1);
  EXPECT_EQ(IsHexStringOfLength("1a2b\n", 2), 1);
  EXPECT_EQ(IsHexStringOfLength("1a2bc", 2), 0) << "2 x count + 1 characters must end in a line feed";
  EXPECT_EQ(IsHexStringOfLength("hello", 2), 0);
  EXPECT_EQ(IsHexStringOfLength(nullptr, 2), 0);

  // Neither 99 is a possible answer for these texts, so a result the call failed to write would
  // show.
  uint32_t count = 99;
  int32_t odd = 99;
  GetHexStringByteCount("0x1A2", &count, &odd);
  // Three digits hold one full pair, and the leftover digit is reported in odd instead of being
  // rounded up. HexStringToBytes needs count + odd = 2 bytes for the same text.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(odd, 1);
  GetHexStringByteCount("1A2B", &count, &odd);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(odd, 0);
}

TEST(HexText, BytesAndTexts) {
  const uint8_t bytes[] = {0x01, 0x02, 0xAB};
  char hex[7];
  // These three converters return 1 for success, while TextToBytes and ReverseBytes return 0.
  EXPECT_EQ(BytesToHexString(bytes, hex, 3), 1);
  EXPECT_STREQ(hex, "0102ab");
  // Only the first two bytes are taken and then reversed, so 01 02 AB gives "0201".
  EXPECT_EQ(BytesToHexStringReversed(bytes, hex, 2), 1);
  EXPECT_STREQ(hex, "0201");
  char chars[4];
  const uint8_t letters[] = {'a', 'b', 'c'};
  EXPECT_EQ(BytesToCharString(letters, chars, 3), 1);
  EXPECT_STREQ(chars, "abc");

  uint8_t out[4] = {};
  EXPECT_EQ(TextToBytes("abcd", out, 4), 0);
  EXPECT_EQ(out[3], 'd');
  EXPECT_EQ(TextToBytes("ab", out, 4), 2);

  uint8_t data[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(ReverseBytes(data, data, 5), 0);  // in place
  EXPECT_EQ(std::vector<uint8_t>(data, data + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
  std::vector<uint8_t> big(300);
  // The vector holds 300 bytes, so the refusal comes from the count of 256 and not from a short
  // buffer.
  EXPECT_EQ(ReverseBytes(big.data(), big.data(), 256), 2);
  EXPECT_EQ(ReverseBytes(nullptr, data, 1), 2);
}

TEST_F(Util, HexDump) {
  uint8_t data[18];
  for (int i = 0; i < 18; ++i) data[i] = (uint8_t)('0' + i);
  data[0] = 0x2F;  // below '0'
  data[1] = 0x7F;
  data[2] = 0x80;
  const std::string header = "  ------    ----------------------------------------------- \n";
  const std::string firstBytes = "  0x0000 :  2F 7F 80 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F";
  // 0x2F is a printable slash, yet it shows as a dot like 0x7F and 0x80.
  const std::string firstRow = firstBytes + ": ...3456789:;<=>? \n";

  StartCapture();
  // A limit of 0 dumps the whole length.
  PrintHexDump(data, 18, 0);
  EXPECT_EQ(Captured(), header + firstRow + "  0x0010 :  40 41" + std::string(14 * 3, ' ') + ": @A \n\n");

  // A limit shortens the dump; one beyond the data is held to the data.
  StartCapture();
  PrintHexDump(data, 3, 0);
  std::string three = Captured();
  StartCapture();
  PrintHexDump(data, 3, 64);
  EXPECT_EQ(Captured(), three);
  StartCapture();
  // The limit stops after one full row, but the padding follows the length: 18 leaves 2 bytes in
  // its last row, so 14 blank positions of 3 characters are added.
  PrintHexDump(data, 18, 16);
  EXPECT_EQ(Captured(), header + firstBytes + std::string(14 * 3, ' ') + ": ...3456789:;<=>? \n\n")
      << "the last row is padded for the length";
}

TEST_F(Util, PromptYesNo) {
  struct Case {
    const char *input;
    uint8_t answer;
    int prompts;
    const char *left;  // what stdin still holds
  };
  // A refused line is dropped whole, so "nonsense words" costs one refusal and not one per letter.
  // "maybe" has no line feed: the second prompt then meets the end of input and answers no.
  const Case cases[] = {
      {"y\nnext", kAnswerYes, 1, "next"},
      {"Y\n", kAnswerYes, 1, ""},
      {"N\n", kAnswerNo, 1, ""},
      {"\n", kAnswerNo, 1, ""},
      {"y\r\n", kAnswerYes, 1, ""},
      {"yes\ny\n", kAnswerYes, 2, ""},
      {"nonsense words\nn\n", kAnswerNo, 2, ""},
      {"", kAnswerNo, 1, ""},           // end of input: no, and no loop
      {"maybe", kAnswerNo, 2, ""},
  };
  const std::string prompt = "Continue? <Y/N> :";
  const std::string refusal = "User response was invalid. Please select from the correct responses. \n";
  for (const Case &c : cases) {
    ScriptedStdin input(c.input);
    uint8_t answer = 0;
    StartCapture();
    EXPECT_EQ(PromptYesNo("Continue?", &answer, 0), 0);
    std::string out = Captured();
    EXPECT_EQ(answer, c.answer) << c.input;
    std::string expected;
    // A refusal follows each prompt except the last, so two prompts print prompt, refusal, prompt.
    for (int i = 0; i < c.prompts; ++i) expected += prompt + (i + 1 < c.prompts ? refusal : "");
    EXPECT_EQ(out, expected + "\n") << c.input;
    // Input after the answer's line feed must stay unread for the next reader.
    EXPECT_EQ(input.Rest(), c.left) << c.input;
  }
}

TEST_F(Util, PromptYesNoSkipAndNulls) {
  ScriptedStdin input("n\n");
  uint8_t answer = 0;
  StartCapture();
  EXPECT_EQ(PromptYesNo("Continue?", &answer, 1), 0);
  EXPECT_EQ(Captured(), "Y \n\n");
  EXPECT_EQ(answer, kAnswerYes);
  EXPECT_EQ(input.Rest(), "n\n");
  EXPECT_EQ(PromptYesNo(nullptr, &answer, 0), 2);
  // The answer pointer is checked even when the prompt is skipped.
  EXPECT_EQ(PromptYesNo("x", nullptr, 1), 2);
}

TEST(Text, TrimCharacter) {
  struct Case {
    const char *text;
    char character;
    const char *result;
  };
  // Trimming for a blank also takes the tab and line feed at the end. A lone quote is both first
  // and last character and must give an empty text.
  const Case cases[] = {
      {"\"image.bin\"", '"', "image.bin"},
      {"  value \t\n", ' ', "value"},
      {"plain", '"', "plain"},
      {"\"\"", '"', ""},
      {"\"", '"', ""},
      {"", ' ', ""},
  };
  for (const Case &c : cases) {
    std::string copy = c.text;
    EXPECT_STREQ(TrimCharacter(copy.data(), c.character), c.result) << c.text;
  }
  EXPECT_EQ(TrimCharacter(nullptr, ' '), nullptr);
}

TEST(Text, ConvertCase) {
  char text[] = "Mixed-Case 1";
  EXPECT_EQ(ConvertCase(text, kCaseUpper), 0);
  EXPECT_STREQ(text, "MIXED-CASE 1");
  EXPECT_EQ(ConvertCase(text, kCaseLower), 0);
  EXPECT_STREQ(text, "mixed-case 1");
  EXPECT_EQ(ConvertCase(text, 3), 2);
  char empty[] = "";
  // An empty text is an error, the same status as an unknown mode.
  EXPECT_EQ(ConvertCase(empty, kCaseUpper), 2);
}

TEST(Text, ReadConsoleLine) {
  ScriptedStdin input("abcdef\r\nxy\n\nlast");
  char line[4];
  ReadConsoleLine(line, sizeof line);
  // Three characters fit beside the terminator. The rest, "def", is discarded up to the carriage
  // return, so it does not turn up in the next call.
  EXPECT_STREQ(line, "abc");
  ReadConsoleLine(line, sizeof line);
  EXPECT_STREQ(line, "") << "the line feed after a carriage return";
  ReadConsoleLine(line, sizeof line);
  EXPECT_STREQ(line, "xy");
  ReadConsoleLine(line, sizeof line);
  EXPECT_STREQ(line, "");
  ReadConsoleLine(line, sizeof line);
  EXPECT_STREQ(line, "las");
  ReadConsoleLine(line, sizeof line);
  EXPECT_STREQ(line, "") << "end of input";
}

TEST(Time, StampsAndElapsed) {
  EXPECT_EQ(GetTimeStamp(nullptr), 3);
  TIME_STAMP start{};
  EXPECT_EQ(GetTimeStamp(&start), 0);
  // Stamps have whole-second resolution, so a difference of 15 seconds is exactly 15000 ms.
  EXPECT_EQ(start.Fraction, 0u);
  TIME_STAMP end = {start.Seconds + 15, 0};
  uint64_t ms = 0;
  uint32_t seconds = 0;
  EXPECT_EQ(GetElapsedMilliseconds(&start, &end, &ms), 0);
  EXPECT_EQ(ms, 15000u);
  EXPECT_EQ(GetElapsedSeconds(&start, &end, &seconds), 0);
  EXPECT_EQ(seconds, 15u);
  EXPECT_EQ(GetElapsedMilliseconds(&start, nullptr, &ms), 3);
  EXPECT_EQ(GetElapsedSeconds(&start, &end, nullptr), 3);
}

}  // namespace
