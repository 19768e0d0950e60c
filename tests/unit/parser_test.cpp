// The parser engine on small tables of its own: rule kinds, option flags and
// sequence matching that the tool's own tables do not reach, and the number
// words of range checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "parse_words.h"
#include "tool/options.h"
#include "tool/parser.h"

namespace {

// Exercises the parser on two levels. The Rules fixture hands single rule lists to
// UpdateGlobalEntry and looks at what lands in Target, Bytes and Text; the Engine fixture installs
// a small option table and parses whole command lines down to a sequence id. The variables are
// globals because the rules hold their addresses, and the fixtures set those they use anew before
// each test. The parser tables are global too, so Engine has to put the tool's own tables back
// when it is done.
int32_t Target;
uint8_t Bytes[4];
char Text[8];
int CallbackCalls;

int32_t FailingCallback(uint32_t, char *const *) {
  ++CallbackCalls;
  return 7;
}

GlobalRule Rule(void *target, uint32_t flags, uint32_t size, uint32_t value = 0, uint32_t bit = 0) {
  GlobalRule r{};
  r.target = target;
  r.flags = flags;
  r.size = size;
  r.forceValue = value;
  r.bitOffset = bit;
  return r;
}

// The fill patterns make untouched bytes visible: a write wider than its rule's size would change
// a neighbouring 0xAA.
class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    Target = 0x55;
    memset(Bytes, 0xAA, sizeof Bytes);
    memset(Text, '#', sizeof Text);
    CallbackCalls = 0;
  }
  int32_t Apply(std::vector<GlobalRule> rules, const char *word, uint32_t value = 0) {
    // The zeroed rule ends the list; UpdateGlobalEntry gets no count and depends on it.
    rules.push_back(GlobalRule{});
    return UpdateGlobalEntry(rules.data(), word, value, 1, nullptr);
  }
  std::vector<uint8_t> ByteView() { return std::vector<uint8_t>(Bytes, Bytes + 4); }
};

TEST_F(Rules, ValuesAreWrittenAtTheirSize) {
  EXPECT_EQ(Apply({Rule(&Target, kRuleSetBit, 4, 0, 3)}, nullptr), 0);
  EXPECT_EQ(Target, 8);  // assigned, not or-ed
  // One byte has bits 0 to 7, so bit 8 writes nothing but still returns success. A size of 3,
  // below, is an error.
  EXPECT_EQ(Apply({Rule(&Target, kRuleSetBit, 1, 0, 8)}, nullptr), 0);
  EXPECT_EQ(Target, 8);  // bit beyond the size: ignored
  EXPECT_EQ(Apply({Rule(&Target, kRuleSetBit, 3)}, nullptr), 1);

  // 0x12345 is cut to its low two bytes, 0x2345, stored low byte first. Likewise 300 = 0x12C
  // leaves 0x2C in one byte.
  EXPECT_EQ(Apply({Rule(Bytes, kRuleNumber, 2)}, "0x12345"), 0);
  EXPECT_EQ(ByteView(), (std::vector<uint8_t>{0x45, 0x23, 0xAA, 0xAA}));
  EXPECT_EQ(Apply({Rule(Bytes, kRuleNumber, 1)}, "300"), 0);
  EXPECT_EQ(ByteView(), (std::vector<uint8_t>{0x2C, 0x23, 0xAA, 0xAA}));
  // An enum rule stores the value argument and needs no word.
  EXPECT_EQ(Apply({Rule(&Target, kRuleEnum, 4)}, nullptr, 17), 0);
  EXPECT_EQ(Target, 17);
  EXPECT_EQ(Apply({Rule(&Target, kRuleForceValue, 1, 0x1FF)}, nullptr), 0);
  EXPECT_EQ(Target, 0xFF);
}

TEST_F(Rules, NumberWordsConvertUpToTheirFirstNonDigit) {
  EXPECT_EQ(Apply({Rule(&Target, kRuleNumber, 4)}, nullptr), 1);
  EXPECT_EQ(Target, 0x55);
  // The conversion stops at the first character that is no digit; a word
  // without digits converts to 0, as the range check reads it.
  struct Case {
    const char *word;
    int32_t stored;
  } cases[] = {{"12a", 12}, {"0x1g", 1}, {"0x12345678z", 0x12345678}, {"a12", 0}, {"0x", 0}, {"", 0}};
  for (const Case &c : cases) {
    // Set again for each case, so that a stored 0 differs from no write at all.
    Target = 0x55;
    EXPECT_EQ(Apply({Rule(&Target, kRuleNumber, 4)}, c.word), 0) << c.word;
    EXPECT_EQ(Target, c.stored) << c.word;
  }
}

TEST_F(Rules, StringsAreAlwaysTerminated) {
  // Six characters and the terminator take 7 of the 8 bytes. Seven characters would fit exactly,
  // yet they are reported as too long although they are stored whole; longer words are cut to 7.
  EXPECT_EQ(Apply({Rule(Text, kRuleString, sizeof Text)}, "abcdef"), 0);
  EXPECT_STREQ(Text, "abcdef");
  // The field must leave room beyond the text; a text that fills it stops.
  EXPECT_EQ(Apply({Rule(Text, kRuleString, sizeof Text)}, "abcdefg"), kRuleStringTooLong);
  EXPECT_STREQ(Text, "abcdefg");
  EXPECT_EQ(Apply({Rule(Text, kRuleString, sizeof Text)}, "abcdefghijkl"), kRuleStringTooLong);
  EXPECT_STREQ(Text, "abcdefg");
  // The size counts the terminator, so 3 bytes keep two characters of the forced text.
  GlobalRule force = Rule(Text, kRuleForceString, 3);
  strcpy(force.forceString, "xyzw");
  EXPECT_EQ(Apply({force}, nullptr), 0);
  EXPECT_STREQ(Text, "xy");
}

TEST_F(Rules, ChainsAndCallbacks) {
  EXPECT_EQ(Apply({Rule(&Target, kRuleForceValue, 4, 5), Rule(Bytes, kRuleForceValue, 1, 1)}, nullptr), 0);
  EXPECT_EQ(Target, 5);
  EXPECT_EQ(Bytes[0], 0xAA);  // not chained: the list ends before it
  EXPECT_EQ(Apply({Rule(&Target, kRuleForceValue, 4, 6), Rule(Bytes, kRuleForceValue | kRuleChained, 1, 1)}, nullptr),
            0);
  EXPECT_EQ(Bytes[0], 1);

  GlobalRule call{};
  call.callback = FailingCallback;
  call.flags = kRuleCallback;
  // The callback's own code, 7, is returned and ends the chain, so Target keeps the 6 from before.
  EXPECT_EQ(Apply({call, Rule(&Target, kRuleForceValue | kRuleChained, 4, 9)}, "w"), 7);
  EXPECT_EQ(CallbackCalls, 1);
  EXPECT_EQ(Target, 6);  // the chained rule after a failing callback never ran

  // A missing list is an error, while a list holding just its end mark succeeds and does nothing.
  EXPECT_EQ(UpdateGlobalEntry(nullptr, "w", 0, 1, nullptr), 1);
  EXPECT_EQ(Apply({}, "w"), 0);
}

// A small language: -GO may stand alone (multi), -Case is exact, -X|EX
// writes its row index, -N takes a number from 10 to 20 or 30 to 40.
const GlobalRule kEnumRules[] = {{&Target, nullptr, kRuleEnum, 0, 4, 0, {}}, {}};
const GlobalRule kNumberRules[] = {{&Target, nullptr, kRuleNumber, 0, 4, 0, {}}, {}};
// The flag sits on the later entry: a range belongs to the list before it when it carries
// kRangeContinues itself, as with kRuleChained.
const RangeEntry kTwoRanges[] = {{kRangeKind, 10, 20}, {kRangeKind | kRangeContinues, 30, 40}, {}};

// Sequences name options by their index here, counted from 1 after the end entry at 0: GO 1, Case
// 2, X|EX 3, N 4. The third field is an index into TestSubs, which gives N its number word.
Parameter TestParams[] = {
    {"", nullptr, 0, kParamEnd, ""},       {"GO", nullptr, 0, kParamMulti, "go"},
    {"Case", nullptr, 0, kParamExact, "c"}, {"X|EX", kEnumRules, 0, 0, "x"},
    {"N", nullptr, 1, 0, "n"},             {"", nullptr, 0, kParamEnd, ""},
};
SubParameter TestSubs[] = {
    {nullptr, nullptr, nullptr, kSubEnd, ""},
    {kNumberRules, nullptr, kTwoRanges, kSubRange | kSubRequired, "<n>"},
    {nullptr, nullptr, nullptr, kSubEnd, ""},
};
const char *const kNoLines[] = {""};

// Closes the entries with an end mark, as the parser is given no entry count.
RuleSequence Sequence(uint32_t id, std::vector<RuleEntry> entries) {
  RuleSequence s{};
  s.id = id;
  for (size_t i = 0; i < entries.size(); ++i) s.entries[i] = entries[i];
  s.entries[entries.size()] = {0, kEntryEnd};
  return s;
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeParserTables(TestParams, TestSubs, "t", kNoLines, kNoLines, kNoLines);
    sequences_ = {Sequence(1, {{1, kEntryOptional}, {3, kEntryRequired}}),
                  Sequence(2, {{2, kEntryRequired}}),
                  Sequence(3, {{4, kEntryRequired}}),
                  Sequence(4, {{1, kEntryRequired}, {2, kEntryOptional}}),
                  Sequence(6, {{1, kEntryRequired}}),
                  Sequence(7, {})};
    Target = 0;
  }
  // Later tests may rely on the tool's own tables, which SetUp replaced.
  void TearDown() override { parse_test::ResetParserState(); }

  uint64_t Parse(std::vector<std::string> words, uint64_t zeroAllowed = 0) {
    words.insert(words.begin(), "t");
    // The pointers lead into the strings of words, so the program name has to be inserted before
    // they are taken.
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    testing::internal::CaptureStdout();
    uint64_t r = ParseCommandLine((uint32_t)argv.size(), argv.data(), sequences_.data(), zeroAllowed);
    out_ = testing::internal::GetCapturedStdout();
    return r;
  }
  // An accepted line has the sequence id in the upper 32 bits and kParseOk in the lower; a refused
  // line gives 0.
  static uint64_t Ok(uint64_t id) { return (id << 32) | kParseOk; }

  std::vector<RuleSequence> sequences_;
  std::string out_;
};

TEST_F(Engine, OptionFlagsAndSequences) {
  // -EX is the second name of option 3, so Target gets 3 under either name.
  EXPECT_EQ(Parse({"-GO", "-EX"}), Ok(1));
  EXPECT_EQ(Target, 3);
  EXPECT_EQ(Parse({"-GO", "word"}), 0u);  // a multi option stands alone only before an option
  EXPECT_EQ(Parse({"-X"}), Ok(1));
  EXPECT_EQ(Parse({"-Case"}), Ok(2));
  EXPECT_EQ(Parse({"-CASE"}), 0u);
  // -GO alone satisfies sequences 4 and 6: ambiguous, so refused.
  EXPECT_EQ(Parse({"-GO"}), 0u);
  // Only sequence 4 takes both options; 6 has no place for -Case and 2 none for -GO.
  EXPECT_EQ(Parse({"-GO", "-Case"}), Ok(4));
  EXPECT_EQ(out_, "");
  // An empty command line is refused and prints the usage, unless the last argument allows it;
  // then it succeeds with id 0.
  EXPECT_EQ(Parse({}), 0u);
  EXPECT_NE(out_.find("t [-GO] [-Case] [-X|EX] [-N]"), std::string::npos) << out_;
  EXPECT_EQ(Parse({}, 1), (uint64_t)kParseOk);
}

TEST_F(Engine, RangeListsContinue) {
  struct Case {
    const char *word;
    uint64_t result;
  };
  // 35 passes only through the second range and 0x28 = 40 is its inclusive upper end; 25 falls in
  // the gap.
  for (Case c : {Case{"15", Ok(3)}, Case{"35", Ok(3)}, Case{"0x28", Ok(3)}, Case{"25", 0}, Case{"5", 0}}) {
    EXPECT_EQ(Parse({"-N", c.word}), c.result) << c.word;
    if (c.result != 0) {
      EXPECT_EQ(Target, (int32_t)strtoul(c.word, nullptr, 0)) << c.word;
    }
  }
}

TEST(RangeWords, WhatCountsAsANumber) {
  struct Case {
    std::string word;
    uint32_t result;  // 0 accepted, 1 no number, 2 too long or too large
  };
  // Length counts as well as value: 79 characters pass and 80 do not, and the largest value is
  // refused once a zero is put in front. A word without digits is accepted and reads as 0.
  const Case cases[] = {
      {"0", 0},
      {"4294967295", 0},
      {"0xFFFFFFFF", 0},
      {"0XffffFFFF", 0},
      {"0x0000000001", 0},
      {std::string(78, '0') + "1", 0},
      {std::string(79, '0') + "1", 2},
      {"04294967295", 2},
      {"0x0FFFFFFFF", 2},
      {"4294967296", 2},
      {"0x100000000", 2},
      {"99999999999999999999999", 2},
      {"0x", 0},
      {"", 0},
      {"12a", 1},
      {"0x1g", 1},
      {"+5", 1},
      {" 5", 1},
  };
  // SubParameterList must be the tool's own table here, not the one Engine installs.
  parse_test::ResetParserState();
  for (const Case &c : cases)
    EXPECT_EQ(CompareRangeEntry(&SubParameterList[5], c.word.c_str()), c.result) << '"' << c.word << '"';
  // A proper number outside the range also gives 1, the same result as a word that is no number.
  EXPECT_EQ(CompareRangeEntry(&SubParameterList[6], "0"), 1u);  // length starts at 1
}

}  // namespace
