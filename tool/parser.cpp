/*
 * Matches a command line against tables supplied by the caller, stores the result through the
 * rules in those tables, and prints the help and example screens from the same tables.
 * InitializeParserTables must come first, since nearly everything here reads the shared table
 * pointers. ParseCommandLine then clears old marks, finds the row of each option and checks the
 * words after it, lets VerifyRuleSequences pick the one combination that fits, and has
 * UpdateGlobalContext apply its rules. The steps communicate through the tables: the flags of a
 * row hold its "present" mark and the position of its word.
 */
#include "tool/parser.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "tool/console.h"
#include "tool/messages.h"
#include "tool/status.h"

namespace {

// Borrowed from the caller of InitializeParserTables and not freed here. The first two are written
// to during a parse, so two parses must not overlap.
Parameter *Params;
SubParameter *SubParams;
const char *ProgramName = "";
const char *const *HeaderLines;
const char *const *FooterLines;
const char *const *ExampleLines;

// Option words are compared on at most this many characters.
constexpr size_t kOptionWordLimit = 79;
// Syntax texts are split in a buffer of this size.
constexpr size_t kSyntaxBufferSize = 80;
// A number word this long is refused outright.
constexpr size_t kNumberWordLimit = 80;
// UpdateGlobalContext looks at this many sequences at most. One placed beyond that could still
// pass VerifyRuleSequences, but would not be found afterwards and the parse would fail.
constexpr uint32_t kMaxSequenceSearch = 65;
constexpr size_t kUsageWidth = 79;
constexpr size_t kSequenceWidth = 80;
// Equals the five spaces PrintRuleSequence prints after a line break.
constexpr size_t kSequenceIndent = 5;
// No table of ours gets near this; it only stops a scan of a table that
// lost its end row.
constexpr uint32_t kMaxTableRows = 0xFFFF;

// Indexes for GetUiText, so they have to follow the order of that table.
constexpr int32_t kUiExamplesIntro = 25;
constexpr int32_t kUiExamplesHint1 = 26;
constexpr int32_t kUiExamplesHint2 = 27;
constexpr int32_t kUiSequencesFound = 28;
constexpr int32_t kUiNoSequences = 29;
constexpr int32_t kUiExamplesTrailer = 30;
constexpr int32_t kUiErrorPrefix = 84;

bool IsPrefix(char c) { return c == '-' || c == '/'; }
// An empty word is fine here: its first character is the terminator, which is no prefix.
bool StartsWithPrefix(const char *word) { return word != nullptr && IsPrefix(word[0]); }

// The flags field holds two things: the bits under kFlagMask, and above them the index of the word
// that matched the row.
uint32_t WordIndexOf(uint32_t flags) { return flags >> kWordIndexShift; }
// Masking first drops the index of an earlier match; without that the old and new positions would
// be mixed together by the OR.
uint32_t MarkPresent(uint32_t flags, uint32_t present, uint32_t wordIndex) {
  return (flags & kFlagMask) | present | (wordIndex << kWordIndexShift);
}

// The caller guarantees length characters in both strings. The conversion to unsigned char matters
// because tolower is undefined for negative values, which a plain char above 127 can have.
bool SameChars(const char *a, const char *b, size_t length, bool exact) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (exact ? x != y : tolower(x) != tolower(y)) return false;
  }
  return true;
}

bool EqualNoCase(const char *a, const char *b) {
  size_t n = strlen(a);
  return n == strlen(b) && SameChars(a, b, n, false);
}

// A row without a description is left out of the help and the examples, yet it is still matched
// when typed.
bool IsVisible(const Parameter &row) { return row.description != nullptr && row.description[0] != '\0'; }

// Valid rows run from 1 to this count. A missing table counts as empty, so loops over it do
// nothing.
uint32_t ParamCount(void) {
  uint32_t count = 0;
  if (FindParamRange(Params, &count) != 0) return 0;
  return count;
}

uint32_t SubParamCount(void) {
  uint32_t count = 0;
  if (FindSubParamRange(SubParams, &count) != 0) return 0;
  return count;
}

// Index 0 stands for "no words follow"; an index past the table is treated the same way.
const SubParameter *FirstSubOf(const Parameter &row) {
  if (row.firstSubParameter == 0 || row.firstSubParameter > SubParamCount()) return nullptr;
  return &SubParams[row.firstSubParameter];
}

size_t TextLength(const char *text) { return text == nullptr ? 0 : strlen(text); }

// The field a string rule had to cut, for main's verbose log.
const void *CutStringField;

// Reads "0x" followed by hex digits, or decimal digits; no digits at all (the
// empty word, a bare "0x") read as 0. Values beyond 64 bits saturate. A
// character that is no digit fails the word, unless the reading is to stop
// there as the C conversions do ("12a" reads 12).
bool ParseNumberWord(const char *word, uint64_t *value, bool stopAtNonDigit = false) {
  if (word == nullptr) return false;
  // Testing for "0" first guarantees that word[1] exists, if only as the terminator.
  bool hex = word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const char *p = hex ? word + 2 : word;
  uint64_t base = hex ? 16 : 10;
  uint64_t result = 0;
  bool overflow = false;
  for (; *p != '\0'; ++p) {
    unsigned char c = (unsigned char)*p;
    uint64_t digit;
    if (isdigit(c)) {
      digit = (uint64_t)(c - '0');
    } else if (hex && isxdigit(c)) {
      digit = (uint64_t)(tolower(c) - 'a' + 10);
    } else if (stopAtNonDigit) {
      break;
    } else {
      return false;
    }
    // Tests before multiplying, as the product itself would wrap. In decimal, 1844674407370955161
    // followed by the digit 5 gives exactly the 64-bit maximum and passes; followed by 6 it counts
    // as overflow.
    if (result > (UINT64_MAX - digit) / base) overflow = true;
    // After an overflow the scan goes on without adding, so that a bad character further along can
    // still fail the word.
    if (!overflow) result = result * base + digit;
  }
  *value = overflow ? UINT64_MAX : result;
  return true;
}

// Copies exactly the width of the target, so neighbouring fields stay untouched. Narrow targets
// keep the low bits: 0x1FF stored in one byte becomes 0xFF. Other sizes write nothing and return
// false.
bool WriteValue(void *target, uint32_t size, uint32_t value) {
  switch (size) {
    case 4: {
      uint32_t v = value;
      memcpy(target, &v, sizeof v);
      return true;
    }
    case 2: {
      uint16_t v = (uint16_t)value;
      memcpy(target, &v, sizeof v);
      return true;
    }
    case 1:
      *(uint8_t *)target = (uint8_t)value;
      return true;
    default:
      return false;
  }
}

// Copies at most capacity - 1 characters and always terminates.
void CopyTerminated(char *target, const char *source, size_t length, size_t capacity) {
  // The capacity must be at least 1, because 0 - 1 would wrap to a huge length. Callers pass fixed
  // buffers or test for zero first.
  if (length >= capacity) length = capacity - 1;
  memcpy(target, source, length);
  target[length] = '\0';
}

// The option row a word names (the word as typed after -EXP, no prefix, in
// any case).
uint32_t FindOptionRow(const char *word) {
  uint32_t count = ParamCount();
  for (uint32_t row = 1; row <= count; ++row)
    if (CompareLinkedStrings(Params[row].name, word, 0) == 0) return row;
  return 0;
}

// The tables outlive a parse, so marks from an earlier one have to go first: a stale mark on a
// word row would make CompareSubParam refuse its word, and one on an option would spoil the count
// in VerifyRuleSequences. The mask removes the stored word index along with the mark.
void ClearMarks(RuleSequence *sequences) {
  uint32_t params = ParamCount();
  for (uint32_t row = 1; row <= params; ++row) Params[row].flags &= kFlagMask & ~kParamPresent;
  uint32_t subs = SubParamCount();
  for (uint32_t row = 1; row <= subs; ++row) SubParams[row].flags &= kFlagMask & ~kSubPresent;
  if (sequences == nullptr) return;
  for (RuleSequence *s = sequences; (s->entries[0].kind & kEntryEnd) == 0; ++s)
    for (size_t e = 0; e < kRuleSequenceEntries && (s->entries[e].kind & kEntryEnd) == 0; ++e)
      s->entries[e].kind &= ~kEntryPresent;
}

bool SequenceHasVisibleEntry(const RuleSequence &sequence, uint32_t row) {
  for (size_t e = 0; e < kRuleSequenceEntries && (sequence.entries[e].kind & kEntryEnd) == 0; ++e)
    if (sequence.entries[e].parameter == row) return IsVisible(Params[row]);
  return false;
}

}  // namespace

// Keeps the pointers without copying, so the tables and texts must live as long as the parser is
// used. The line arrays may be null, but the program name is replaced by an empty one because its
// length is taken later.
void InitializeParserTables(Parameter *parameters, SubParameter *subParameters, const char *programName,
                            const char *const *headerLines, const char *const *footerLines,
                            const char *const *exampleLines) {
  Params = parameters;
  SubParams = subParameters;
  ProgramName = programName != nullptr ? programName : "";
  HeaderLines = headerLines;
  FooterLines = footerLines;
  ExampleLines = exampleLines;
}

// Counting starts at row 1 and stops in front of the row flagged as the end, so a table of lead
// row, two options and end row gives 2. The flags of row 0 are not looked at.
uint32_t FindParamRange(const Parameter *parameters, uint32_t *count) {
  if (parameters == nullptr || count == nullptr) return 1;
  uint32_t n = 0;
  while (n < kMaxTableRows && (parameters[n + 1].flags & kParamEnd) == 0) ++n;
  *count = n;
  return 0;
}

uint32_t FindSubParamRange(const SubParameter *subParameters, uint32_t *count) {
  if (subParameters == nullptr || count == nullptr) return 1;
  uint32_t n = 0;
  while (n < kMaxTableRows && (subParameters[n + 1].flags & kSubEnd) == 0) ++n;
  *count = n;
  return 0;
}

// Returns 0 for a match. The syntax is cut into pieces at spaces and "|", and the word must equal
// one whole piece: "A" fails against the "ADDRESS" of "ADDRESS|A" on length, then matches the
// second piece, while "ADD" matches nothing. An empty word never matches, since empty pieces are
// skipped.
uint32_t CompareLinkedStrings(const char *syntax, const char *word, uint32_t exact) {
  if (syntax == nullptr || word == nullptr) return 1;
  char buffer[kSyntaxBufferSize];
  CopyTerminated(buffer, syntax, strlen(syntax), sizeof buffer);
  size_t wordLength = strlen(word);
  const char *p = buffer;
  while (*p != '\0') {
    size_t piece = strcspn(p, " |");
    if (piece != 0 && piece == wordLength && SameChars(p, word, piece, exact == 1)) return 0;
    p += piece;
    if (*p != '\0') ++p;
  }
  return 1;
}

// Either source may be null, which lets option rows and fixed word lists share this test. The list
// ends at a null or empty word.
uint32_t CompareSyntaxString(const Parameter *row, const FixedEntry *list, const char *word, uint32_t exact) {
  if (row != nullptr && CompareLinkedStrings(row->name, word, exact) == 0) return 0;
  if (list != nullptr)
    for (const FixedEntry *e = list; e->word != nullptr && e->word[0] != '\0'; ++e)
      if (CompareLinkedStrings(e->word, word, exact) == 0) return 0;
  return 1;
}

// Removes one prefix character and compares the rest, so a lone "-" is refused and "--F" fails
// because "-F" is no option name.
uint32_t CheckParamValid(const char *word, const Parameter *row, const FixedEntry *list, uint32_t exact) {
  if (word == nullptr || !IsPrefix(word[0]) || word[1] == '\0') return 1;
  char rest[kOptionWordLimit + 1];
  CopyTerminated(rest, word + 1, strlen(word + 1), sizeof rest);
  return CompareSyntaxString(row, list, rest, exact);
}

// Returns 0 when the word is a known option. The first character is skipped without being looked
// at, so the caller has to make sure it is a prefix.
uint32_t IsKnownParameter(const Parameter *parameters, const char *word) {
  if (parameters == nullptr || word == nullptr || word[0] == '\0') return 1;
  uint32_t count = 0;
  if (FindParamRange(parameters, &count) != 0) return 1;
  for (uint32_t row = 1; row <= count; ++row)
    if (CompareLinkedStrings(parameters[row].name, word + 1, (parameters[row].flags & kParamExact) ? 1 : 0) == 0)
      return 0;
  return 1;
}

uint32_t CompareFixedEntry(const SubParameter *row, const char *word) {
  if (row->fixed == nullptr) return 1;
  return CompareSyntaxString(nullptr, row->fixed, word, (row->flags & kSubExact) ? 1 : 0);
}

// Returns 0 inside a range, 1 for no number or a value outside, and 2 for a word that is too long
// or too large. CompareSubParam treats 1 and 2 alike.
uint32_t CompareRangeEntry(const SubParameter *row, const char *word) {
  if (row->range == nullptr || word == nullptr) return 1;
  if (strlen(word) >= kNumberWordLimit) return 2;
  uint64_t parsed = 0;
  if (!ParseNumberWord(word, &parsed)) return 1;
  // A word whose value does not fit 32 bits reads as all ones; only the
  // plain spelling of all ones is that value.
  uint32_t value = parsed > UINT32_MAX ? UINT32_MAX : (uint32_t)parsed;
  // "4294967296" is clamped to all ones but is spelled differently, so it is refused here, while
  // "0xffffffff" passes. A word that reaches this value has more than one character, so word[1]
  // can be read.
  if (value == UINT32_MAX) {
    bool hex = word[1] == 'x' || word[1] == 'X';
    if (hex ? !EqualNoCase(word, "0xFFFFFFFF") : strcmp(word, "4294967295") != 0) return 2;
  }
  for (const RangeEntry *r = row->range;; ++r) {
    // A range whose bounds are reversed ends the search rather than being skipped.
    if (r->RangeMax < r->RangeMin) return 1;
    if (value >= r->RangeMin && value <= r->RangeMax) return 0;
    // The entry behind the current one says whether the list goes on, so a list needs a closing
    // entry without that bit.
    if ((r[1].kind & kRangeContinues) == 0) return 1;
  }
}

// A row takes one word per parse, hence the test of the mark. A row that is neither fixed, range
// nor open accepts no word at all.
uint32_t CompareSubParam(SubParameter *row, const char *word) {
  if (row->flags & kSubPresent) return 1;
  if (row->flags & kSubFixed) return CompareFixedEntry(row, word);
  if (row->flags & kSubRange) return CompareRangeEntry(row, word) == 0 ? 0 : 1;
  if (row->flags & kSubOpen) return 0;
  return 1;
}

// On entry wordIndex is the position of the option; on success it is the last word taken, so the
// caller knows where to resume. It stays put when the option took no words, which is fine unless
// one was required.
uint32_t VerifySubParameters(uint32_t first, uint32_t count, char *const *words, uint32_t *wordIndex) {
  uint32_t subs = SubParamCount();
  if (first == 0 || first > subs) return 1;
  uint32_t next = *wordIndex + 1;
  if (next >= count) return (SubParams[first].flags & kSubRequired) ? 1 : 0;

  // Row and word advance together, one word for each row of the chain.
  for (uint32_t row = first; row <= subs && next < count; ++row, ++next) {
    SubParameter &sub = SubParams[row];
    const char *word = words[next];
    bool accepted;
    if ((sub.flags & kSubOpen) && !(sub.flags & kSubRequired) && StartsWithPrefix(word)) {
      // An optional word must not swallow the next option.
      accepted = IsKnownParameter(Params, word) != 0;
    } else {
      accepted = CompareSubParam(&sub, word) == 0;
    }
    // The refused word is not an error yet. It is left for ParseCommandLine to read as the next
    // option.
    if (!accepted) break;
    sub.flags = MarkPresent(sub.flags, kSubPresent, next);
    *wordIndex = next;
    if ((sub.flags & kSubMultiple) == 0) break;
  }

  // The first loop can stop early, so the chain is walked again for required rows left without a
  // word. With two required file rows and a single file typed, the second row is unmarked and the
  // option fails.
  for (uint32_t row = first; row <= subs; ++row) {
    const SubParameter &sub = SubParams[row];
    if ((sub.flags & kSubRequired) && !(sub.flags & kSubPresent)) return 1;
    if ((sub.flags & kSubMultiple) == 0) break;
  }
  return 0;
}

// Besides choosing the sequence, this marks which entries were typed, and UpdateGlobalContext
// reads those marks. It must therefore run first, on the same list.
uint32_t VerifyRuleSequences(uint32_t *id, uint32_t matched, Parameter *parameters, RuleSequence *sequences) {
  uint32_t params = 0;
  if (id == nullptr || sequences == nullptr || FindParamRange(parameters, &params) != 0) return 1;
  uint32_t valid = 0;
  uint32_t validId = 0;
  for (RuleSequence *s = sequences; (s->entries[0].kind & kEntryEnd) == 0; ++s) {
    uint32_t required = 0, requiredPresent = 0, present = 0;
    for (size_t e = 0; e < kRuleSequenceEntries && (s->entries[e].kind & kEntryEnd) == 0; ++e) {
      RuleEntry &entry = s->entries[e];
      if (entry.parameter > params) return 1;
      bool isPresent = (parameters[entry.parameter].flags & kParamPresent) != 0;
      // Sets or clears the mark explicitly, so the outcome does not depend on what the entry held
      // before.
      entry.kind = isPresent ? (entry.kind | kEntryPresent) : (entry.kind & ~kEntryPresent);
      if (entry.kind & kEntryRequired) {
        ++required;
        if (isPresent) ++requiredPresent;
      }
      if (isPresent) ++present;
    }
    // Equal counts mean that nothing typed lies outside the sequence and that no option was
    // repeated: "-Y -Y" matches two words but marks a single row, so present stays below matched.
    if (requiredPresent == required && present == matched) {
      ++valid;
      validId = s->id;
    }
  }
  // No fitting sequence and several fitting ones both fail, as there would be no single id to
  // report.
  if (valid != 1) return 1;
  *id = validId;
  return 0;
}

// Runs the first rule and then those behind it for as long as they carry kRuleChained. A failed
// store is remembered while the chain goes on, but an unreadable number or a failing callback
// returns at once.
int32_t UpdateGlobalEntry(const GlobalRule *rules, const char *word, uint32_t value, uint32_t wordIndex,
                          char *const *words) {
  if (rules == nullptr) return 1;
  int32_t status = 0;
  for (size_t i = 0;; ++i) {
    const GlobalRule &rule = rules[i];
    if (rule.target == nullptr && rule.callback == nullptr) break;
    if (i > 0 && (rule.flags & kRuleChained) == 0) break;

    if (rule.flags & kRuleSetBit) {
      // Keeping the offset below the field's bit count also keeps the shift within 32 bits for the
      // sizes WriteValue accepts.
      if (rule.bitOffset < rule.size * 8 && !WriteValue(rule.target, rule.size, 1u << rule.bitOffset)) status = 1;
    } else if (rule.flags & kRuleNumber) {
      uint64_t parsed = 0;
      if (!ParseNumberWord(word, &parsed, true)) return 1;
      // Stored as a signed 32-bit value: larger values stop at its maximum.
      uint32_t stored = parsed > INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)parsed;
      if (!WriteValue(rule.target, rule.size, stored)) status = 1;
    } else if (rule.flags & kRuleString) {
      if (word == nullptr || rule.size == 0) return 1;
      size_t length = strlen(word);
      CopyTerminated((char *)rule.target, word, length, rule.size);
      if (length >= rule.size) CutStringField = rule.target;
      // With a capacity of 16, a word of 14 characters passes, 15 are stored whole but still
      // reported as too long, and 16 are cut and recorded in CutStringField.
      if (length + 1 >= rule.size) status = kRuleStringTooLong;
    } else if (rule.flags & kRuleForceValue) {
      if (!WriteValue(rule.target, rule.size, rule.forceValue)) status = 1;
    } else if (rule.flags & kRuleForceString) {
      // The scan is bounded because a force string that fills its array need not have a
      // terminator.
      size_t length = 0;
      while (length < kForceStringSize && rule.forceString[length] != '\0') ++length;
      if (rule.size != 0) CopyTerminated((char *)rule.target, rule.forceString, length, rule.size);
    } else if (rule.flags & kRuleEnum) {
      // The value is the option's row index passed by UpdateGlobalContext; this is how a command
      // option records itself.
      if (!WriteValue(rule.target, rule.size, value)) status = 1;
    } else if (rule.flags & kRuleCallback) {
      if (rule.callback != nullptr) {
        int32_t result = rule.callback(wordIndex, words);
        if (result != 0) return result;
      }
    }
  }
  return status;
}

// Applies options in the order of the sequence, not as typed, but the words of one option in the
// order typed. Stored values are not rolled back when a later rule fails.
int32_t UpdateGlobalContext(uint32_t id, char *const *words, Parameter *parameters, RuleSequence *sequences) {
  if (sequences == nullptr || parameters == nullptr) return 1;
  uint32_t subs = SubParamCount();
  RuleSequence *sequence = nullptr;
  for (uint32_t i = 0; i < kMaxSequenceSearch && (sequences[i].entries[0].kind & kEntryEnd) == 0; ++i) {
    if (sequences[i].id == id) {
      sequence = &sequences[i];
      break;
    }
  }
  if (sequence == nullptr) return 1;

  for (size_t e = 0; e < kRuleSequenceEntries && (sequence->entries[e].kind & kEntryEnd) == 0; ++e) {
    const RuleEntry &entry = sequence->entries[e];
    if ((entry.kind & kEntryPresent) == 0) continue;
    const Parameter &option = parameters[entry.parameter];
    // The position saved in the flags leads back to the word, so the command line does not have to
    // be matched again.
    uint32_t optionWord = WordIndexOf(option.flags);
    if (option.rules != nullptr) {
      int32_t status = UpdateGlobalEntry(option.rules, words[optionWord], entry.parameter, optionWord, words);
      if (status != 0) return status;
    }
    if (option.firstSubParameter == 0) continue;
    if (option.firstSubParameter > subs) return 1;
    // Follows the chain just as VerifySubParameters did, ending after the first row without
    // kSubMultiple.
    for (uint32_t row = option.firstSubParameter; row <= subs; ++row) {
      const SubParameter &sub = SubParams[row];
      if ((sub.flags & kSubPresent) && sub.rules != nullptr) {
        uint32_t subWord = WordIndexOf(sub.flags);
        int32_t status = UpdateGlobalEntry(sub.rules, words[subWord], entry.parameter, subWord, words);
        if (status != 0) return status;
      }
      if ((sub.flags & kSubMultiple) == 0) break;
    }
  }
  return 0;
}

// Returns 0 on failure, otherwise status bits, with the sequence id in the upper half after a full
// parse. Help and example requests are answered before the general matching and store nothing
// through the rules.
uint64_t ParseCommandLine(uint32_t count, char *const *words, RuleSequence *sequences, uint64_t zeroAllowed) {
  if (Params == nullptr || SubParams == nullptr || sequences == nullptr) return 0;
  ClearMarks(sequences);
  CutStringField = nullptr;
  if (count <= 1 && zeroAllowed == 1) return kParseOk;
  if (count > 0 && words == nullptr) {
    DisplayHelpMenu();
    return 0;
  }
  // Checking the pointers once here lets the code below use words from 1 on without further null
  // tests. Word 0 is not checked, as matching starts behind it.
  for (uint32_t i = 1; i < count; ++i) {
    if (words[i] == nullptr) {
      DisplayHelpMenu();
      return 0;
    }
  }

  // Help is a shortcut only when it is the sole word.
  if (count == 2) {
    const char *w = words[1];
    if (EqualNoCase(w, "/h") || EqualNoCase(w, "-h") || EqualNoCase(w, "/?") || EqualNoCase(w, "-?")) {
      DisplayHelpMenu();
      return kParseOk | kParseHelpShown;
    }
  }
  // Names after -EXP are typed without a prefix, as in "-EXP F BIOS". A prefixed word there means
  // ordinary options, so the line goes through normal matching.
  if (count >= 2 && (EqualNoCase(words[1], "-EXP") || EqualNoCase(words[1], "/EXP")) &&
      (count == 2 || !StartsWithPrefix(words[2]))) {
    return (DisplayExample(count, words, sequences) & 1) | kParseExamplesShown;
  }

  uint32_t params = ParamCount();
  uint32_t matched = 0;
  for (uint32_t i = 1; i < count; ++i) {
    // Counts the rows that accept this word. Zero means it is unknown or its following words are
    // wrong, and more than one means the table is ambiguous; both end in the help screen.
    uint32_t counted = 0;
    uint32_t last = i;
    for (uint32_t row = 1; row <= params; ++row) {
      Parameter &option = Params[row];
      if (CheckParamValid(words[i], &option, nullptr, (option.flags & kParamExact) ? 1 : 0) != 0) continue;
      if (option.firstSubParameter != 0) {
        uint32_t index = i;
        if (VerifySubParameters(option.firstSubParameter, count, words, &index) != 0) continue;
        last = index;
      } else if ((option.flags & kParamMulti) && i + 1 < count && !StartsWithPrefix(words[i + 1])) {
        continue;
      }
      option.flags = MarkPresent(option.flags, kParamPresent, i);
      ++counted;
    }
    if (counted != 1) {
      DisplayHelpMenu();
      return 0;
    }
    ++matched;
    // Skips the words the option took, so a file name is not read as an option.
    i = last;
  }

  uint32_t id = 0;
  if (VerifyRuleSequences(&id, matched, Params, sequences) != 0) {
    DisplayHelpMenu();
    return 0;
  }
  int32_t status = UpdateGlobalContext(id, words, Params, sequences);
  // The one failure without a help screen. The caller can ask ParserCutStringField which field was
  // cut; that is null if the text just fitted.
  if (status == kRuleStringTooLong) return kParseStopped;
  if (status != 0) {
    DisplayHelpMenu();
    return 0;
  }
  // The id is widened before the shift, because shifting a 32-bit value by 32 is undefined. Id 14
  // ends up as 14 in the upper half.
  return ((uint64_t)id << 32) | kParseOk;
}

const void *ParserCutStringField(void) { return CutStringField; }

void DisplayHelpMenu(void) {
  uint32_t params = ParamCount();
  SetPagingMode(1);
  for (const char *const *line = HeaderLines; line != nullptr && (*line)[0] != '\0'; ++line)
    ConsolePrint(kLevelNormal, "%s", *line);

  ConsolePrint(kLevelNormal, "%s ", ProgramName);
  size_t indent = strlen(ProgramName) + 1;
  size_t column = 0;
  for (uint32_t row = 1; row <= params; ++row) {
    const Parameter &option = Params[row];
    if (!IsVisible(option)) continue;
    size_t length = strlen(option.name);
    // The 4 stands for the "[-", the "]" and the space printed around the name.
    if (length + column + indent + 4 > kUsageWidth) {
      ConsolePrint(kLevelNormal, "\n%*s", (int)indent, "");
      column = indent;
    } else {
      column += length + 4;
    }
    ConsolePrint(kLevelNormal, "[-%s] ", option.name);
  }
  ConsolePrint(kLevelNormal, "\n\n");

  size_t width = 0;
  for (uint32_t row = 1; row <= params; ++row) {
    const SubParameter *sub = FirstSubOf(Params[row]);
    size_t w = strlen(Params[row].name) + (sub != nullptr ? TextLength(sub->help) : 0) + 3;
    if (w > width) width = w;
  }
  for (uint32_t row = 1; row <= params; ++row) {
    const Parameter &option = Params[row];
    if (!IsVisible(option)) continue;
    char line[kHelpLineSize];
    const SubParameter *sub = FirstSubOf(option);
    int used;
    if (sub != nullptr && TextLength(sub->help) != 0)
      used = snprintf(line, sizeof line, "-%s %s", option.name, sub->help);
    else
      used = snprintf(line, sizeof line, "-%s", option.name);
    // snprintf returns the length the full text would have had, or a negative value on error, so
    // it has to be clamped before it is used as an index.
    size_t length = used < 0 ? 0 : (size_t)used;
    if (length >= sizeof line) length = sizeof line - 1;
    while (length + 1 < width && length + 1 < sizeof line) line[length++] = ' ';
    // The padding has overwritten the old terminator. The description then goes into what is left
    // of the buffer and is cut if it does not fit.
    line[length] = '\0';
    snprintf(line + length, sizeof line - length, " %s \n", option.description);
    ConsolePrint(kLevelNormal, "%s", line);
  }

  for (const char *const *line = FooterLines; line != nullptr && (*line)[0] != '\0'; ++line)
    ConsolePrint(kLevelNormal, "%s", *line);
  SetPagingMode(0);
}

// DisplayExample leaves out such sequences, because printing one without its hidden option would
// show a command line that is not accepted.
uint32_t HasHiddenRequiredParameter(uint32_t index, const RuleSequence *sequences) {
  const RuleSequence &sequence = sequences[index];
  for (size_t e = 0; e < kRuleSequenceEntries && (sequence.entries[e].kind & kEntryEnd) == 0; ++e) {
    const RuleEntry &entry = sequence.entries[e];
    if ((entry.kind & kEntryRequired) && !IsVisible(Params[entry.parameter])) return 1;
  }
  return 0;
}

void PrintRuleSequence(uint32_t index, const RuleSequence *sequences, uint32_t number) {
  const RuleSequence &sequence = sequences[index];
  ConsolePrint(kLevelNormal, " %2d. ", (int)number);
  size_t column = 0;
  for (size_t e = 0; e < kRuleSequenceEntries && (sequence.entries[e].kind & kEntryEnd) == 0; ++e) {
    const RuleEntry &entry = sequence.entries[e];
    const Parameter &option = Params[entry.parameter];
    if (!IsVisible(option)) continue;
    bool optional = (entry.kind & kEntryRequired) == 0;
    const SubParameter *sub = FirstSubOf(option);
    const char *help = sub != nullptr ? sub->help : nullptr;
    bool hasHelp = TextLength(help) != 0;
    bool bracketHelp = hasHelp && !(sub->flags & kSubRequired) && help[0] != '[';

    size_t length = strlen(option.name) + (optional ? 5 : 3) + column;
    if (hasHelp) length += strlen(help) + (bracketHelp ? 2 : 0);
    if (length >= kSequenceWidth) {
      ConsolePrint(kLevelNormal, "\n     ");
      length = kSequenceIndent;
    }
    if (optional) ConsolePrint(kLevelNormal, "[");
    ConsolePrint(kLevelNormal, "-%s", option.name);
    if (hasHelp) {
      ConsolePrint(kLevelNormal, bracketHelp ? " [" : " ");
      ConsolePrint(kLevelNormal, "%s", help);
      if (bracketHelp) ConsolePrint(kLevelNormal, "]");
    }
    if (optional) ConsolePrint(kLevelNormal, "]");
    ConsolePrint(kLevelNormal, " ");
    column = length;
  }
  ConsolePrint(kLevelNormal, "\n");
}

// Without names it prints the general examples. With names it lists the sequences that contain all
// of them and returns 1 if there was at least one.
uint32_t DisplayExample(uint32_t count, char *const *words, RuleSequence *sequences) {
  SetPagingMode(1);
  if (count <= 2) {
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExamplesIntro));
    for (const char *const *line = ExampleLines; line != nullptr && (*line)[0] != '\0'; ++line)
      ConsolePrint(kLevelNormal, "%s", *line);
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExamplesHint1));
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExamplesHint2));
    return 1;
  }

  ConsolePrint(kLevelNormal, "\n");
  for (uint32_t i = 2; i < count; ++i) {
    // The names are checked before anything is listed, so a misspelled one gives an error instead
    // of a partial list.
    if (FindOptionRow(words[i]) == 0) {
      ConsolePrint(kLevelError, GetUiText(kUiErrorPrefix), kStatusNotAnOption);
      ConsolePrint(kLevelError, GetStatusText(kStatusNotAnOption), words[i]);
      return 0;
    }
  }

  uint32_t shown = 0;
  for (uint32_t s = 0; (sequences[s].entries[0].kind & kEntryEnd) == 0; ++s) {
    bool fits = HasHiddenRequiredParameter(s, sequences) == 0;
    // Every name has to occur in the sequence, so "-EXP F BIOS" leaves the two that load the BIOS
    // region, with and without REWRITE.
    for (uint32_t i = 2; fits && i < count; ++i) fits = SequenceHasVisibleEntry(sequences[s], FindOptionRow(words[i]));
    if (!fits) continue;
    if (shown == 0) ConsolePrint(kLevelNormal, "%s", GetUiText(kUiSequencesFound));
    // The printed number counts the sequences shown so far; it is neither the id nor the index.
    PrintRuleSequence(s, sequences, ++shown);
  }
  if (shown == 0) {
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiNoSequences));
    SetPagingMode(0);
    return 0;
  }
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExamplesTrailer));
  SetPagingMode(0);
  return 1;
}
