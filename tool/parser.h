// Table-driven command-line parser. Three tables describe the language: the
// options, the words that may follow an option (sub-parameters) and the rule
// sequences (the allowed combinations of options). Rules attached to options
// and sub-parameters say how a present word changes the option/state block.
// The parser marks presence and word indexes in the tables themselves.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Callback rule: takes the index of the word and the word array.
typedef int32_t (*RuleCallback)(uint32_t wordIndex, char *const *words);

// GlobalRule flags.
constexpr uint32_t kRuleSetBit = 0x01;
constexpr uint32_t kRuleNumber = 0x02;
constexpr uint32_t kRuleString = 0x04;
constexpr uint32_t kRuleForceValue = 0x08;
constexpr uint32_t kRuleForceString = 0x10;
constexpr uint32_t kRuleEnum = 0x20;
constexpr uint32_t kRuleChained = 0x40;
constexpr uint32_t kRuleCallback = 0x80;

constexpr size_t kForceStringSize = 24;

// A list of rules is applied from its first rule on; each following rule
// applies only while it carries kRuleChained. A rule with neither a target
// nor a callback ends the list.
struct GlobalRule {
  void *target;
  RuleCallback callback;
  uint32_t flags;
  uint32_t bitOffset;
  uint32_t size;  // 1, 2 or 4 bytes for values; the capacity for strings
  uint32_t forceValue;
  char forceString[kForceStringSize];
};

// Parameter (option row) flags.
constexpr uint32_t kParamPresent = 0x01;
constexpr uint32_t kParamExact = 0x02;
constexpr uint32_t kParamEnd = 0x40;
constexpr uint32_t kParamMulti = 0x80;
// Bits 31:16 of an option row and of a sub-parameter row hold the index of
// the word that matched.
constexpr uint32_t kWordIndexShift = 16;
constexpr uint32_t kFlagMask = 0xFFFF;

struct Parameter {
  const char *name;  // synonyms separated by '|' or ' ', without the prefix
  const GlobalRule *rules;
  uint32_t firstSubParameter;  // 0 is none
  uint32_t flags;
  const char *description;  // empty hides the option from help and examples
};

// Sub-parameter flags.
constexpr uint32_t kSubPresent = 0x01;
constexpr uint32_t kSubExact = 0x02;
constexpr uint32_t kSubRequired = 0x04;
constexpr uint32_t kSubFixed = 0x08;
constexpr uint32_t kSubRange = 0x10;
constexpr uint32_t kSubOpen = 0x20;
constexpr uint32_t kSubEnd = 0x40;
constexpr uint32_t kSubMultiple = 0x80;

// A list of fixed words ends with an empty word.
struct FixedEntry {
  const char *word;  // may hold '|' synonyms
};

constexpr uint32_t kRangeKind = 0x1000;
constexpr uint32_t kRangeContinues = 0x80;

// A range list goes on while the next record's kind carries kRangeContinues.
struct RangeEntry {
  uint32_t kind;
  uint32_t RangeMin;
  uint32_t RangeMax;
};

struct SubParameter {
  const GlobalRule *rules;
  const FixedEntry *fixed;
  const RangeEntry *range;
  uint32_t flags;
  const char *help;  // syntax shown in the help menu
};

// Rule sequence entry kinds.
constexpr uint32_t kEntryPresent = 0x01;
constexpr uint32_t kEntryRequired = 0x04;
constexpr uint32_t kEntryOptional = 0x00;
constexpr uint32_t kEntryEnd = 0x40;

constexpr size_t kRuleSequenceEntries = 128;

struct RuleEntry {
  uint32_t parameter;
  uint32_t kind;
};

// A sequence list ends with a record whose first entry is kEntryEnd.
struct RuleSequence {
  uint32_t id;
  RuleEntry entries[kRuleSequenceEntries];
};

// ParseCommandLine result: low 32 bits are flags, high 32 bits the id of the
// matched rule sequence.
constexpr uint64_t kParseOk = 1;
constexpr uint64_t kParseHelpShown = 2;
constexpr uint64_t kParseExamplesShown = 4;
constexpr uint64_t kParseStopped = 8;

// UpdateGlobalEntry's status when a string did not fit its field.
constexpr int32_t kRuleStringTooLong = 3;

// Help and example lines: arrays ended by an empty line.
constexpr size_t kHelpLineSize = 255;

void InitializeParserTables(Parameter *parameters, SubParameter *subParameters, const char *programName,
                            const char *const *headerLines, const char *const *footerLines,
                            const char *const *exampleLines);
uint64_t ParseCommandLine(uint32_t count, char *const *words, RuleSequence *sequences, uint64_t zeroAllowed);
// The string field of the last parse whose word did not fit it at all (its
// text was cut short), or null.
const void *ParserCutStringField(void);

// The steps of the parse; 0 is success for those that answer a status.
uint32_t VerifyRuleSequences(uint32_t *id, uint32_t matched, Parameter *parameters, RuleSequence *sequences);
int32_t UpdateGlobalContext(uint32_t id, char *const *words, Parameter *parameters, RuleSequence *sequences);
uint32_t VerifySubParameters(uint32_t first, uint32_t count, char *const *words, uint32_t *wordIndex);
uint32_t CompareSubParam(SubParameter *row, const char *word);
uint32_t CompareFixedEntry(const SubParameter *row, const char *word);
// 0 accepted, 1 not a number or out of range, 2 too long or overflowing.
uint32_t CompareRangeEntry(const SubParameter *row, const char *word);
uint32_t CompareSyntaxString(const Parameter *row, const FixedEntry *list, const char *word, uint32_t exact);
uint32_t CompareLinkedStrings(const char *syntax, const char *word, uint32_t exact);
uint32_t CheckParamValid(const char *word, const Parameter *row, const FixedEntry *list, uint32_t exact);
// 0 when the word, without its first character, names an option.
uint32_t IsKnownParameter(const Parameter *parameters, const char *word);
int32_t UpdateGlobalEntry(const GlobalRule *rules, const char *word, uint32_t value, uint32_t wordIndex,
                          char *const *words);
uint32_t FindParamRange(const Parameter *parameters, uint32_t *count);
uint32_t FindSubParamRange(const SubParameter *subParameters, uint32_t *count);

void DisplayHelpMenu(void);
uint32_t DisplayExample(uint32_t count, char *const *words, RuleSequence *sequences);
void PrintRuleSequence(uint32_t index, const RuleSequence *sequences, uint32_t number);
uint32_t HasHiddenRequiredParameter(uint32_t index, const RuleSequence *sequences);

