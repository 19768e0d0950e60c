/*
 * Checks how a key and value text file is opened, searched and turned into strings or numbers, and
 * how a file of CVAR settings is validated and read back. The fixture tests write a small file in
 * a temporary directory, run a lookup on it and compare the return code, the output and any
 * console text. Outputs are often preset with marker values, so a missing write shows as clearly
 * as a wrong one. OpenProfileFile keeps its stream between calls, so the fixture closes it after
 * each test.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/unit/console_io.h"
#include "tool/profile.h"

namespace {

using testio::TempDir;
using testio::WriteFile;

class Profile : public testio::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    path = dir.File("settings.txt");
  }
  // GoogleTest runs this even when an ASSERT ended the body early, so a cached stream does not
  // reach the next test.
  void TearDown() override {
    CloseProfileFile(1);
    ConsoleTest::TearDown();
  }
  // Leaves the return code in found, which the next call overwrites. The buffer starts full of
  // '#', so an empty result for a missing key proves that the lookup wrote a terminator; an
  // untouched buffer would come back as a row of '#'.
  std::string Value(const char *key, uint32_t size = 256) {
    std::string out(size, '#');
    found = GetProfileValue(path.c_str(), key, out.data(), size);
    return out.c_str();
  }
  TempDir dir;
  std::string path;
  int32_t found = 0;
};

TEST_F(Profile, ValueLookups) {
  WriteFile(path,
            "; Key = commented out\n"
            "\n"
            "   \n"
            "Plain = 12\n"
            "  Quoted   =   'value with spaces'  \n"
            "Cut = abc'def\n"
            "Empty =\n"
            "Twice = first\n"
            "twice = second\n"
            "no equals sign here\n"
            "Long = " + std::string(200, 'v') + "\n"
            "Last=end");
  struct Case {
    const char *key;
    int32_t found;
    std::string value;
  };
  // Keys match trimmed and without regard to case, and the first match wins, so "Twice" gives
  // first although "twice" follows. A single quote ends a value, which cuts abc'def to abc. A ';'
  // line does not match even when the key asked for starts with ';'.
  const Case cases[] = {
      {"Plain", 1, "12"},
      {"  PLAIN ", 1, "12"},
      {"Quoted", 1, "value with spaces"},
      {"Cut", 1, "abc"},
      {"Empty", 1, ""},
      {"Twice", 1, "first"},
      {"Key", 0, ""},
      {"; Key", 0, ""},
      {"no equals sign here", 0, ""},
      {"Long", 1, std::string(119, 'v')},  // held to the value buffer
      {"Last", 1, "end"},
      {"Missing", 0, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Value(c.key), c.value) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
  }
  EXPECT_EQ(Value("Quoted", 6), "value") << "the caller's size bounds the copy";
  // Plain exists in the file, so the 0 comes from the null output buffer.
  EXPECT_EQ(GetProfileValue(path.c_str(), "Plain", nullptr, 8), 0);
  EXPECT_EQ(Value(std::string(80, 'k').c_str()), "");
  EXPECT_EQ(GetProfileValue(dir.File("absent").c_str(), "Plain", nullptr, 8), 0);
}

// Only the line's outer blanks are removed before the text left of '=' is compared. "Spaced = 1"
// therefore offers "Spaced " with its blank, which differs from "Spaced".
TEST_F(Profile, KeyExistsComparesTheLeftPartUntrimmed) {
  WriteFile(path, "Tight=1\nSpaced = 1\n  Indented=1\n");
  EXPECT_EQ(ProfileKeyExists(path.c_str(), "tight"), 1);
  EXPECT_EQ(ProfileKeyExists(path.c_str(), "Spaced"), 0);
  EXPECT_EQ(ProfileKeyExists(path.c_str(), "Indented"), 1) << "the line itself is trimmed";
  EXPECT_EQ(ProfileKeyExists(path.c_str(), "Other"), 0);
}

TEST_F(Profile, Numbers) {
  WriteFile(path,
            "Hex = 0x1F\nOctal = 017\nDecimal = 17\nSuffix = 17h\nBare = 0x\nHuge = 99999999999\n"
            "Negative = -5\nTrailing = 12 apples\nEmpty = \nByte = 0x1FF\nBadOctal = 08\n");
  struct Case {
    const char *key;
    int32_t found;
    int32_t value;
    std::string printed;
  };
  // The prefix picks the base: 0x1F is 16 + 15 = 31 and 017 is 8 + 7 = 15. A blank ends the
  // number, but a character glued to the digits is a syntax error, as is the 8 in 08. Huge stops
  // at the largest int32_t. An empty value fails without a message, unlike a missing key.
  const Case cases[] = {
      {"Hex", 1, 31, ""},
      {"Octal", 1, 15, ""},
      {"Decimal", 1, 17, ""},
      {"Huge", 1, 0x7FFFFFFF, ""},
      {"Negative", 1, -5, ""},
      {"Trailing", 1, 12, ""},
      {"Empty", 0, -1, ""},
      {"Suffix", 0, -1, "ERROR: Section \"Suffix\", Parameter \"Suffix\" - Invalid Syntax!\n"},
      {"Bare", 0, -1, "ERROR: Section \"Bare\", Parameter \"Bare\" - Invalid Syntax!\n"},
      {"BadOctal", 0, -1, "ERROR: Section \"BadOctal\", Parameter \"BadOctal\" - Invalid Syntax!\n"},
      {"Absent", 0, -1, "ERROR: Section \"Absent\", Parameter \"Absent\" - Not Found!\n"},
  };
  for (const Case &c : cases) {
    int32_t value = -1;
    StartCapture();
    EXPECT_EQ(GetProfileNumber(path.c_str(), c.key, &value), c.found) << c.key;
    EXPECT_EQ(Captured(), c.printed) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  // 0x1FF is 511, more than a byte holds; the lookup still succeeds and stores 0xFF.
  uint8_t byte = 0;
  EXPECT_EQ(GetProfileByte(path.c_str(), "Byte", &byte), 1);
  EXPECT_EQ(byte, 0xFF);

  StartCapture();
  PrintProfileError(nullptr, nullptr, "Plain");
  EXPECT_EQ(Captured(), "ERROR: Plain!\n");
}

TEST_F(Profile, FallbackDirectoryAndCache) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  // Relative names now resolve inside the temporary directory. Backslashes are ordinary characters
  // in a POSIX file name, so the fallback path below is one oddly named file here, not a directory
  // tree.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  WriteFile("c:\\Windows\\board.txt", "Key = fallback\n");
  WriteFile("other", "Key = other\n");

  // There is no file named board as given, so the fallback directory is tried with .txt added.
  MemFile *stream = OpenProfileFile("board");
  ASSERT_NE(stream, nullptr);
  char value[32];
  EXPECT_EQ(GetProfileValue(" board ", "Key", value, sizeof value), 1);
  EXPECT_STREQ(value, "fallback");
  EXPECT_EQ(OpenProfileFile("board"), stream) << "the cached stream, rewound";
  EXPECT_EQ(MemFileTell(stream), 0);

  EXPECT_EQ(GetProfileValue("other", "Key", value, sizeof value), 1);
  EXPECT_STREQ(value, "other");
  EXPECT_EQ(OpenProfileFile("nowhere"), nullptr);
  // An empty name is tried as given, then in the fallback directory.
  EXPECT_EQ(OpenProfileFile(""), nullptr);
  WriteFile("c:\\Windows\\.txt", "Key = empty name\n");
  EXPECT_EQ(GetProfileValue("", "Key", value, sizeof value), 1);
  EXPECT_STREQ(value, "empty name");
  CloseProfileFile(0);
  CloseProfileFile(1);
  // The working directory belongs to the whole process, so later tests need it put back.
  ASSERT_EQ(chdir(saved), 0);
}

TEST(ProfileText, SmallHelpers) {
  struct TrimCase {
    const char *text;
    const char *trimmed;
  };
  for (const TrimCase &c : {TrimCase{"  a b \t\r\n", "a b"}, TrimCase{"   ", ""}, TrimCase{"x", "x"}}) {
    std::string copy = c.text;
    TrimWhitespace(copy.data());
    EXPECT_STREQ(copy.c_str(), c.trimmed);
  }

  struct ExtensionCase {
    const char *text;
    bool matches;
  };
  // HasTxtExtension answers 0 for a match, as strcmp does, hence the comparison with 0.
  for (const ExtensionCase &c : {ExtensionCase{"board.txt", true}, ExtensionCase{" BOARD.TXT  ", true},
                                 ExtensionCase{".txt", true}, ExtensionCase{"txt", false},
                                 ExtensionCase{"board.cfg", false}, ExtensionCase{"", false}}) {
    EXPECT_EQ(HasTxtExtension(c.text) == 0, c.matches) << c.text;
  }

  const uint8_t a[16] = {1, 2, 3};
  uint8_t b[16] = {1, 2, 3};
  EXPECT_EQ(IsEqualGuid(a, b), 1);
  b[15] = 1;
  EXPECT_EQ(IsEqualGuid(a, b), 0);

  struct DashCase {
    const char *source;
    uint32_t outSize;
    const char *out;
  };
  // outSize leaves out the terminator: at 6, "ABCD-E" fills indexes 0 to 5, the terminator goes to
  // 6 and the marker at 7 must survive. The limit cuts the dashed text, so 5 ends on a dash.
  for (const DashCase &c : {DashCase{"ABCDEFGH", 20, "ABCD-EFGH"}, DashCase{"ABCDEFGHIJ", 20, "ABCD-EFGH-IJ"},
                            DashCase{"ABCDEFGH", 6, "ABCD-E"}, DashCase{"ABCDEFGH", 4, "ABCD"},
                            DashCase{"ABCDEFGH", 5, "ABCD-"}}) {
    std::string out(c.outSize + 2, '#');
    FormatDashGroups(c.source, (uint32_t)strlen(c.source), out.data(), c.outSize);
    EXPECT_STREQ(out.c_str(), c.out) << c.source << " into " << c.outSize;
    EXPECT_EQ(out[c.outSize + 1], '#') << "nothing beyond the terminator";
    std::string alt(c.outSize + 1, '#');
    FormatDashGroupsAlt(c.source, (uint32_t)strlen(c.source), alt.data(), c.outSize);
    EXPECT_STREQ(alt.c_str(), c.out);
  }
}

// Compares in lower case, so the set must hold lower-case names. The cast matters because tolower
// is undefined for negative values other than EOF.
bool FakeName(const char *name) {
  static const std::set<std::string> names = {"oemskurule", "wix", "featureshipstate"};
  std::string lower = name;
  for (char &c : lower) c = (char)tolower((unsigned char)c);
  return names.count(lower) != 0;
}

bool FakeBitName(const char *name) { return strcmp(name, "OsrRuzo") == 0 || strcmp(name, "FssVumo") == 0; }

// Replaces the tool's own name tables, which keeps the expected output independent of them.
const CvarNameChecks kFakeChecks{FakeName, FakeBitName};

TEST_F(Profile, ValidateCvarInputFile) {
  WriteFile(path,
            ";\tcomment\n"
            "OEMSkuRule = 0x00001000\n"
            "    OsrRuzo              = enable\n"
            "Wix = 01\n");
  char name[16] = "untouched";
  StartCapture();
  EXPECT_EQ(ValidateCvarInputFileWith(path.c_str(), name, sizeof name, kFakeChecks), 0);
  EXPECT_EQ(Captured(), "");
  EXPECT_STREQ(name, "untouched");

  WriteFile(path,
            "OEMSkuRule = 0x1\n"
            "Bogus1 = 1\n"
            "no equals\n"
            "= 5\n"
            "Bogus2\t= 2\n"
            "Bogus3=3\n"
            "; comment\n"
            "Bogus4 = 4\n"
            "Bogus5 = 5\n");
  StartCapture();
  EXPECT_EQ(ValidateCvarInputFileWith(path.c_str(), name, sizeof name, kFakeChecks), 347);
  EXPECT_EQ(Captured(),
            "There were 7 lines found to be invalid.  The first 5 errors are displayed below: \n"
            "     Invalid CVAR  : Line 2 : \"Bogus1\" \n"
            "     Format Error : Line 3 : \"Missing an '=' between the CVAR and the value\" \n"
            "     Format Error : Line 4 : \"Missing an '=' between the CVAR and the value\" \n"
            "     Invalid CVAR  : Line 5 : \"Bogus2\" \n"
            "     Invalid CVAR  : Line 6 : \"Bogus3\" \n");
  EXPECT_STREQ(name, "Bogus3") << "the last invalid name among the first five";

  WriteFile(path, "Bogus = 1\n");
  StartCapture();
  EXPECT_EQ(ValidateCvarInputFileWith(path.c_str(), nullptr, 0, kFakeChecks), 347);
  EXPECT_EQ(Captured(), "The following line was invalid: \n     Invalid CVAR  : Line 1 : \"Bogus\" \n");

  // WIX passes, leaving two errors and a different heading. Size 8 leaves room for seven
  // characters and a terminator, while the printed name stays whole.
  WriteFile(path, "Bogus = 1\nWIX = 1\n" + std::string(40, 'X') + " = 2\n");
  StartCapture();
  EXPECT_EQ(ValidateCvarInputFileWith(path.c_str(), name, 8, kFakeChecks), 347);
  EXPECT_EQ(Captured(),
            "There  were 2 lines found that were invalid: \n"
            "     Invalid CVAR  : Line 1 : \"Bogus\" \n"
            "     Invalid CVAR  : Line 3 : \"" + std::string(40, 'X') + "\" \n");
  EXPECT_STREQ(name, "XXXXXXX") << "held to the caller's size";
}

// The tool's own tables: names in the file ignore case, as the
// variable names and the bit display names both.
TEST_F(Profile, ValidateCvarInputFileIgnoresTheCaseOfNames) {
  // Repeating a variable is not an error, and a bit display name may contain a blank.
  WriteFile(path,
            "oemskurule = 0x00001000\n"
            "OEMSKURULE = 0x00001000\n"
            "ruzo supported = enable\n");
  StartCapture();
  EXPECT_EQ(ValidateCvarInputFile(path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(Captured(), "");
  WriteFile(path, "oemskurulex = 1\n");
  StartCapture();
  EXPECT_EQ(ValidateCvarInputFile(path.c_str(), nullptr, 0), 347);
  EXPECT_NE(Captured().find("\"oemskurulex\""), std::string::npos);
}

TEST_F(Profile, CvarInputFileValues) {
  WriteFile(path,
            "; OEMSkuRule = commented\n"
            "oemskurule = 0x00001000\n"
            "    OsrRuzo              = enable\n"
            "WIX =\n"
            "QUIB\n"
            "Extra words = 5\n"
            "Quoted = 'a b' trailing\n");
  struct Case {
    const char *name;
    std::string value;
  };
  // The first word of a line is its name here, so "Extra words = 5" answers to Extra. A name
  // without a value gives the text NULL, with or without '=', whereas a missing name gives an
  // empty string. The return code is 0 either way.
  const Case cases[] = {
      {"OEMSkuRule", "0x00001000"}, {"OsrRuzo", "enable"}, {"WIX", "NULL"}, {"QUIB", "NULL"},
      {"Extra", "5"},               {"Quoted", "a b"},     {"Missing", ""},
  };
  for (const Case &c : cases) {
    // The function is given no buffer size, so the caller must bring enough room; the tests allow
    // kProfileLineSize and one more.
    std::string out(kProfileLineSize + 1, '#');
    EXPECT_EQ(GetCvarInputFileValue(path.c_str(), c.name, out.data()), 0);
    EXPECT_EQ(std::string(out.c_str()), c.value) << c.name;
  }
  char out[8] = "x";
  EXPECT_EQ(GetCvarInputFileValue(dir.File("absent").c_str(), "WIX", out), 0);
  EXPECT_STREQ(out, "");
}

}  // namespace
