/*
 * Describes the tool's command line as data and turns the chosen option into a command code.
 * InstallToolParserTables hands the option rows, the rows for the words after an option and the
 * example lines to the parser, and has to run before ParseToolCommandLine, which adds the accepted
 * combinations. Once a command line fits one combination, the parser carries out the rule lists of
 * the rows involved; these store straight into GlobalContext and a few other globals, or go
 * through the Set callbacks. Tables refer to one another by index, so a row cannot move alone.
 * MapOptionToCommand runs last.
 */
#include "tool/options.h"

#include <string.h>

#include "tool/commands.h"
#include "tool/state.h"
#include "tool/status.h"

namespace {

// -GRESET NO clears this; no command reads it, the reset is the same.
int32_t GlobalResetDrivesGpio;

constexpr const char kProgramName[] = "Vexa.efi";
constexpr const char *const kNoLines[] = {""};

// UpdateGlobalEntry stops at a rule with neither target nor callback, so this empty rule closes
// each list below.
constexpr GlobalRule kEndRule = {};

// The size is the width of the target in bytes and has to be 1, 2 or 4, the widths WriteValue can
// store. It must match the real field, since a wider store would run into whatever lies behind it.
constexpr GlobalRule Force(void *target, uint32_t size, uint32_t value) {
  return GlobalRule{target, nullptr, kRuleForceValue, 0, size, value, {}};
}
// The word may be decimal or 0x hex. Its value is capped at 0x7FFFFFFF before it is stored in size
// bytes.
constexpr GlobalRule Number(void *target, uint32_t size) {
  return GlobalRule{target, nullptr, kRuleNumber, 0, size, 0, {}};
}
// The size field holds the buffer capacity here, terminator included. The longest word that passes
// has capacity - 2 characters; a longer one makes the parse end with kParseStopped.
constexpr GlobalRule String(char *target, uint32_t capacity) {
  return GlobalRule{target, nullptr, kRuleString, 0, capacity, 0, {}};
}
// A callback does its own storing, so target and size stay empty. Pass kRuleChained for a rule
// that is not the first of its list; without that flag UpdateGlobalEntry ends the list in front of
// it.
constexpr GlobalRule Call(RuleCallback callback, uint32_t chained = 0) {
  return GlobalRule{nullptr, callback, kRuleCallback | chained, 0, 0, 0, {}};
}

// A command option writes its own row index into Command.
constexpr GlobalRule kCommandRules[] = {{&GlobalContext.Command, nullptr, kRuleEnum, 0, 4, 0, {}}, kEndRule};
constexpr GlobalRule kVerboseRules[] = {Force(&VerboseMode, 4, 1), kEndRule};
constexpr GlobalRule kNoPromptRules[] = {Force(&GlobalContext.Prompt, 4, 0), kEndRule};
// The region options share one selector field, so a second one would replace the first. No entry
// of RuleSequenceList accepts two of them together.
constexpr GlobalRule kDescRules[] = {Force(&GlobalContext.RegionSelector, 4, kRegionDescriptor), kEndRule};
constexpr GlobalRule kBiosRules[] = {Force(&GlobalContext.RegionSelector, 4, kRegionBios), kEndRule};
constexpr GlobalRule kVarnRules[] = {Force(&GlobalContext.RegionSelector, 4, kRegionVarn), kEndRule};
constexpr GlobalRule kPdrRules[] = {Force(&GlobalContext.RegionSelector, 4, kRegionPdr), kEndRule};
constexpr GlobalRule kNoEraseRules[] = {Force(&GlobalContext.EraseBeforeWrite, 4, 0), kEndRule};
constexpr GlobalRule kRewriteRules[] = {Force(&GlobalContext.Rewrite, 4, 1), kEndRule};
constexpr GlobalRule kPageRules[] = {Force(&PagingRequested, 4, 1), kEndRule};
constexpr GlobalRule kHashedRules[] = {Force(&HashedDisplay, 4, 1), kEndRule};

constexpr GlobalRule kFilePathRules[] = {Call(SetFilePathOption), kEndRule};
constexpr GlobalRule kSecondFilePathRules[] = {Call(SetSecondFilePathOption), kEndRule};
constexpr GlobalRule kNoVerifyRules[] = {Force(&GlobalContext.NoVerify, 4, 1), kEndRule};
constexpr GlobalRule kAddressRules[] = {Number(&GlobalContext.Address, 4), kEndRule};
constexpr GlobalRule kLengthRules[] = {Number(&GlobalContext.Length, 4), kEndRule};
constexpr GlobalRule kPartFileRules[] = {String(GlobalContext.PartFile, kPartFileSize), kEndRule};
constexpr GlobalRule kOutputFileRules[] = {Call(SetOutputFileOption), kEndRule};
// One word triggers two rules: the first records that an input file was named, the second keeps
// its name. The second needs kRuleChained to be reached at all.
constexpr GlobalRule kInputFileRules[] = {Force(&GlobalContext.InputFileGiven, 4, 1),
                                          Call(SetInputFileOption, kRuleChained), kEndRule};
constexpr GlobalRule kNameRules[] = {Call(SetNameOption), kEndRule};
constexpr GlobalRule kValueRules[] = {Call(SetValueOption), kEndRule};
constexpr GlobalRule kVerboseLogRules[] = {String(VerboseLogFileName, kVerboseLogNameSize), kEndRule};
constexpr GlobalRule kGresetNoRules[] = {Force(&GlobalResetDrivesGpio, 4, 0), kEndRule};
constexpr GlobalRule kCloseMnfRules[] = {Call(SetCloseMnfOption), kEndRule};
constexpr GlobalRule kReadVariableRules[] = {Call(SetReadVariableOption), kEndRule};
constexpr GlobalRule kAltDisableRules[] = {Number(&GlobalContext.AltDisableValue, 4), kEndRule};
constexpr GlobalRule kSkipDataClearRules[] = {Force(&SkipDataClear, 1, 1), kEndRule};
// Bit offset 0 in a four-byte field, so the parser stores 1u << 0, which is 1.
constexpr GlobalRule SetBitZero(int32_t *target) { return GlobalRule{target, nullptr, kRuleSetBit, 0, 4, 0, {}}; }

}  // namespace

// The extern declarations in the header give these const arrays external linkage; without them
// they would be private to this translation unit.
constinit const GlobalRule GbeRegionRules[] = {Force(&GlobalContext.RegionSelector, 4, kRegionGbe), kEndRule};
constinit const GlobalRule Region100Rules[] = {Force(&GlobalContext.RegionSelector, 4, 0x100), kEndRule};
constinit const GlobalRule SaveGbeMacAddressRules[] = {SetBitZero(&GlobalContext.SaveGbeMacAddress), kEndRule};
constinit const GlobalRule SaveGbeSubsystemIdsRules[] = {SetBitZero(&GlobalContext.SaveGbeSubsystemIds), kEndRule};

namespace {

// Fixed words are compared without regard to case unless their row sets kSubExact, so the
// "NoVerify" of the help text matches this spelling.
constexpr FixedEntry kNoVerifyWords[] = {{"NOVERIFY"}, {""}};
constexpr FixedEntry kNoWords[] = {{"NO"}, {""}};
constexpr FixedEntry kPdrWords[] = {{"PDR"}, {""}};
// This list only says which words are known. Which of them may be combined is decided later by
// CheckCloseMnfWords, while the words are being applied.
constexpr FixedEntry kCloseMnfWords[] = {{"NO"}, {"PDR"}, {"EC"}, {"BIOS"}, {"legacy"}, {""}};

// Both bounds are inclusive. The empty entry behind the range has no kRangeContinues bit, which
// tells CompareRangeEntry that no further range follows.
constexpr RangeEntry kAddressRange[] = {{kRangeKind, 0, 0xFFFFFFFF}, {}};
// Starting at 1 makes "-L 0" fail the check, so a length of zero never reaches
// GlobalContext.Length through this option.
constexpr RangeEntry kLengthRange[] = {{kRangeKind, 1, 0xFFFFFFFF}, {}};
constexpr RangeEntry kAltDisableRange[] = {{kRangeKind, 0, 1}, {}};

// Free text that must be present. Such a row takes the next word whatever it looks like, so "-V
// -1" gives the value "-1" rather than an unknown option.
constexpr uint32_t kOpenRequired = kSubOpen | kSubRequired;

constexpr RuleEntry Req(uint32_t option) { return RuleEntry{option, kEntryRequired}; }
constexpr RuleEntry Opt(uint32_t option) { return RuleEntry{option, kEntryOptional}; }
// Appends the end entry behind the given ones, so a caller cannot forget it. The entries and the
// end mark must fit the fixed array of RuleSequence, otherwise the table does not compile; the
// longest combinations below use eight entries plus the end. With no entries at all the result is
// the end mark of the whole list.
template <typename... Entries>
constexpr RuleSequence Sequence(uint32_t id, Entries... entries) {
  return RuleSequence{id, {entries..., RuleEntry{0, kEntryEnd}}};
}

}  // namespace

// The position of a row is its option number: the OptionIndex values, the sequences and
// kCommandMap all rely on it, so a new option needs its row, its enum value and the end row
// changed together. The columns are name (alternatives split by "|"), rules, first row in
// SubParameterList (0 for none), flags and help text. The table is not const because the parser
// keeps the "present" mark and the word position in the flags. Row 0 is never matched, which frees
// index 0 to mean "no row".
constinit Parameter ParameterList[kOptionEndRow + 1] = {
    {"", nullptr, 0, kParamEnd, ""},
    /*  1 */ {"H|?", nullptr, 0, 0, "Displays help screen."},
    /*  2 */ {"VER", kCommandRules, 0, 0, "Displays version information."},
    /*  3 */ {"EXP", nullptr, 28, 0, "Displays example usage of this tool."},
    /*  4 */ {"VERBOSE", kVerboseRules, 12, 0, "Display the debug information of the tool."},
    /*  5 */ {"Y", kNoPromptRules, 0, 0, "Do NOT prompt when a warning occurs."},
    /*  6 */ {"P", nullptr, 7, 0, "Specifies a flash part definition file to use."},
    /*  7 */ {"LIST", kCommandRules, 0, 0, "List all SPI devices supported."},
    /*  8 */ {"I", kCommandRules, 0, 0, "Displays information about the flash image."},
    /*  9 */ {"F", kCommandRules, 1, 0, "Load binary file into flash.  \"NoVerify\" skips verify."},
    /* 10 */ {"ERASE", kCommandRules, 0, 0, "Erase the contents of flash."},
    /* 11 */ {"VERIFY", kCommandRules, 3, 0, "Compare binary file to flash."},
    /* 12 */ {"D", kCommandRules, 4, 0, "Dump flash contents to file or \"STDOUT\"."},
    /* 13 */ {"DESC", kDescRules, 0, 0, "Load/Verify/dump Descriptor region ."},
    /* 14 */ {"BIOS", kBiosRules, 0, 0, "Load/verify/dump BIOS region."},
    /* 15 */ {"VARN", kVarnRules, 0, 0, "Load/verify/dump Varn region."},
    /* 16 */ {"PDR", kPdrRules, 0, 0, "Load/verify/dump PDR region."},
    /* 17 */ {"B", kCommandRules, 0, 0, "Check to see if the flash part is erased."},
    /* 18 */ {"E", kNoEraseRules, 0, 0, "Do NOT erase area before writing to flash."},
    /* 19 */ {"REWRITE", kRewriteRules, 0, 0, "Rewrite the SPI with file data even if flash is identical."},
    /* 20 */ {"ADDRESS|A", nullptr, 5, 0, "Flash address to load/verify/dump file."},
    /* 21 */ {"LENGTH|L", nullptr, 6, 0, "Number of bytes to load/verify/dump."},
    /* 22 */ {"CVARS", kCommandRules, 0, 0, "Displays a list of Manufacturing Line Configurable NVARs supported."},
    /* 23 */ {"CFGGEN", kCommandRules, 0, 0, "Generates a Manufacturing Line Configurable NVAR Input File."},
    /* 24 */ {"U", kCommandRules, 0, 0, "Update Manufacturing Line Configurable NVAR."},
    /* 25 */ {"O", nullptr, 8, 0, "Sets an output file name."},
    /* 26 */ {"IN", nullptr, 9, 0, "Input Manufacturing Line Configurable NVAR file."},
    /* 27 */ {"N", nullptr, 10, 0, "Name of variable."},
    /* 28 */ {"V", nullptr, 11, 0, "Value for variable."},
    /* 29 */ {"CLOSEMNF", kCommandRules, 15, 0, "End of Manufacturing. Details on NO & PDR use -exp option."},
    /* 30 */ {"GRESET", kCommandRules, 13, 0, "Global reset drives GPIO30 low unless \"NO\" is provided."},
    /* 31 */ {"PAGE", kPageRules, 0, 0, "Pauses the screen when a page of text is reached."},
    /* 32 */ {"SPIBAR", kCommandRules, 0, 0, "Display the SPI BAR."},
    /* 33 */ {"R", nullptr, 19, 0, "Read a variable."},
    /* 34 */ {"VARS", nullptr, 0, 0, "Display supported variables."},
    /* 35 */ {"COMMIT", nullptr, 0, 0, "Commit Manufacturing Line Configurable NVARs."},
    /* 36 */ {"HASHED", kHashedRules, 0, 0, "Display a variable (from read command) in hashed format."},
    /* 37 */ {"JOVALTDISABLE", nullptr, 20, 0, ""},
    /* 38 */ {"DISABLEJOV", kCommandRules, 0, 0, ""},
    /* 39 */ {"FPFS", kCommandRules, 0, 0, "Displays the list of FPFs."},
    /* 40 */ {"PROVHDCP", nullptr, 22, 0, ""},
    /* 41 */ {"READHDCP", nullptr, 0, 0, ""},
    /* 42 */ {"GETPID", kCommandRules, 24, 0, "Retrieve the part id."},
    /* 43 */ {"LISTTOKENS", nullptr, 0, 0, ""},
    /* 44 */ {"WRITETOKEN", kCommandRules, 25, 0, "Write the token where the filename is the token name."},
    /* 45 */ {"ERASETOKEN", kCommandRules, 0, 0, "Delete the currently installed token."},
    /* 46 */ {"DATACLEAR", kCommandRules, 0, 0, "Mark the data area to be \"reformatted\"."},
    {"", nullptr, 0, kParamEnd, ""},
};

// An option names its first row here, and kSubMultiple makes the next row take the next word. "-F
// image.bin NoVerify" therefore uses row 1 for the file and row 2 for the fixed word, while rows
// 15 to 18 let CLOSEMNF take up to four words. Rows of one chain must stay adjacent and the last
// one must lack kSubMultiple, or the chain would run on into the rows of another option. The
// parser marks used rows in their flags, so this table is writable too.
constinit SubParameter SubParameterList[kSubParameterEndRow + 1] = {
    {nullptr, nullptr, nullptr, kSubEnd, ""},
    /*  1 */ {kFilePathRules, nullptr, nullptr, kOpenRequired | kSubMultiple, "<file> [NoVerify]"},
    /*  2 */ {kNoVerifyRules, kNoVerifyWords, nullptr, kSubFixed, ""},
    /*  3 */ {kFilePathRules, nullptr, nullptr, kOpenRequired, "<file>"},
    /*  4 */ {kFilePathRules, nullptr, nullptr, kOpenRequired, "<file>"},
    /*  5 */ {kAddressRules, nullptr, kAddressRange, kSubRange | kSubRequired, "<address>"},
    /*  6 */ {kLengthRules, nullptr, kLengthRange, kSubRange | kSubRequired, "<length>"},
    /*  7 */ {kPartFileRules, nullptr, nullptr, kOpenRequired, "<file>"},
    /*  8 */ {kOutputFileRules, nullptr, nullptr, kOpenRequired, "<file>"},
    /*  9 */ {kInputFileRules, nullptr, nullptr, kOpenRequired, "<file>"},
    /* 10 */ {kNameRules, nullptr, nullptr, kOpenRequired, "<name>"},
    /* 11 */ {kValueRules, nullptr, nullptr, kOpenRequired, "<value>"},
    /* 12 */ {kVerboseLogRules, nullptr, nullptr, kSubOpen, "<file>"},
    /* 13 */ {kGresetNoRules, kNoWords, nullptr, kSubFixed, "[NO]"},
    /* 14 */ {kPdrRules, kPdrWords, nullptr, kSubFixed, "[PDR]"},
    /* 15 */ {kCloseMnfRules, kCloseMnfWords, nullptr, kSubFixed | kSubMultiple, " [NO] [PDR] [EC] [BIOS] [legacy]"},
    /* 16 */ {kCloseMnfRules, kCloseMnfWords, nullptr, kSubFixed | kSubMultiple, ""},
    /* 17 */ {kCloseMnfRules, kCloseMnfWords, nullptr, kSubFixed | kSubMultiple, ""},
    /* 18 */ {kCloseMnfRules, kCloseMnfWords, nullptr, kSubFixed, ""},
    /* 19 */ {kReadVariableRules, nullptr, nullptr, kOpenRequired, "<name>"},
    /* 20 */ {kAltDisableRules, nullptr, kAltDisableRange, kSubRange | kSubRequired, "<0|1>"},
    /* 21 */ {kReadVariableRules, nullptr, nullptr, kSubOpen, "<name>"},
    /* 22 */ {kFilePathRules, nullptr, nullptr, kOpenRequired | kSubMultiple, "<file> <file>"},
    /* 23 */ {kSecondFilePathRules, nullptr, nullptr, kOpenRequired, "<file>"},
    /* 24 */ {kFilePathRules, nullptr, nullptr, kSubOpen, "[file]"},
    /* 25 */ {kFilePathRules, nullptr, nullptr, kOpenRequired, "<file>"},
    /* 26 */ {kValueRules, nullptr, nullptr, kOpenRequired, "<pid>"},
    /* 27 */ {kSkipDataClearRules, kNoWords, nullptr, kSubFixed, "[NO]"},
    /* 28 */ {nullptr, nullptr, nullptr, 0, "[arg_name]"},
    {nullptr, nullptr, nullptr, kSubEnd, ""},
};

// The options every flash and engine command may carry.
#define VEXA_COMMON_TAIL Opt(kOptY), Opt(kOptP), Opt(kOptVerbose), Opt(kOptPage)

// A command line is accepted when exactly one entry has all its required options present and
// covers everything that was typed. "-F image.bin -BIOS -REWRITE" has three options: id 14 covers
// two of them and id 12 one, so id 39 is the single match. Two entries that both fit the same line
// would make it fail, so keep them distinct. The id is searched for, not used as an index, which
// is why 37 to 41 can stand beside their relatives. The parser writes marks into the entries.
constinit RuleSequence RuleSequenceList[kRuleSequenceCount + 1] = {
    Sequence(0, Req(kOptHelp)),
    Sequence(1, Req(kOptExp)),
    Sequence(2, Req(kOptVer), Opt(kOptPage)),
    Sequence(3, Req(kOptList), Opt(kOptP), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(4, Req(kOptI), VEXA_COMMON_TAIL),
    Sequence(5, Req(kOptB), VEXA_COMMON_TAIL),
    Sequence(6, Req(kOptCvars), Opt(kOptP), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(7, Req(kOptCfgGen), Opt(kOptO), VEXA_COMMON_TAIL),
    Sequence(8, Req(kOptU), Req(kOptIn), Opt(kOptP), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(9, Req(kOptU), Req(kOptN), Req(kOptV), Opt(kOptP), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(10, Req(kOptCloseMnf), VEXA_COMMON_TAIL),
    Sequence(11, Req(kOptGreset), VEXA_COMMON_TAIL),
    Sequence(12, Req(kOptF), Opt(kOptE), Opt(kOptLength), Opt(kOptAddress), VEXA_COMMON_TAIL),
    Sequence(13, Req(kOptF), Req(kOptVarn), Opt(kOptE), VEXA_COMMON_TAIL),
    Sequence(14, Req(kOptF), Req(kOptBios), Opt(kOptE), VEXA_COMMON_TAIL),
    Sequence(15, Req(kOptF), Req(kOptDesc), Opt(kOptE), VEXA_COMMON_TAIL),
    Sequence(16, Req(kOptF), Req(kOptPdr), Opt(kOptE), VEXA_COMMON_TAIL),
    Sequence(37, Req(kOptF), Req(kOptRewrite), Opt(kOptLength), Opt(kOptAddress), VEXA_COMMON_TAIL),
    Sequence(38, Req(kOptF), Req(kOptVarn), Req(kOptRewrite), VEXA_COMMON_TAIL),
    Sequence(39, Req(kOptF), Req(kOptBios), Req(kOptRewrite), VEXA_COMMON_TAIL),
    Sequence(40, Req(kOptF), Req(kOptDesc), Req(kOptRewrite), VEXA_COMMON_TAIL),
    Sequence(41, Req(kOptF), Req(kOptPdr), Req(kOptRewrite), VEXA_COMMON_TAIL),
    Sequence(17, Req(kOptErase), Opt(kOptLength), Opt(kOptAddress), VEXA_COMMON_TAIL),
    Sequence(18, Req(kOptErase), Req(kOptVarn), VEXA_COMMON_TAIL),
    Sequence(19, Req(kOptErase), Req(kOptBios), VEXA_COMMON_TAIL),
    Sequence(20, Req(kOptErase), Req(kOptDesc), VEXA_COMMON_TAIL),
    Sequence(21, Req(kOptErase), Req(kOptPdr), VEXA_COMMON_TAIL),
    Sequence(22, Req(kOptVerify), Opt(kOptLength), Opt(kOptAddress), VEXA_COMMON_TAIL),
    Sequence(23, Req(kOptVerify), Req(kOptVarn), VEXA_COMMON_TAIL),
    Sequence(24, Req(kOptVerify), Req(kOptBios), VEXA_COMMON_TAIL),
    Sequence(25, Req(kOptVerify), Req(kOptDesc), VEXA_COMMON_TAIL),
    Sequence(26, Req(kOptVerify), Req(kOptPdr), VEXA_COMMON_TAIL),
    Sequence(27, Req(kOptD), Opt(kOptLength), Opt(kOptAddress), VEXA_COMMON_TAIL),
    Sequence(28, Req(kOptD), Req(kOptVarn), VEXA_COMMON_TAIL),
    Sequence(29, Req(kOptD), Req(kOptBios), VEXA_COMMON_TAIL),
    Sequence(30, Req(kOptD), Req(kOptDesc), VEXA_COMMON_TAIL),
    Sequence(31, Req(kOptD), Req(kOptPdr), VEXA_COMMON_TAIL),
    Sequence(32, Req(kOptSpiBar), Opt(kOptY), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(33, Req(kOptR), Opt(kOptO), Opt(kOptY), Opt(kOptVerbose), Opt(kOptHashed), Opt(kOptPage)),
    Sequence(34, Req(kOptVars), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(35, Req(kOptCommit), Opt(kOptY), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(36, Req(kOptJovAltDisable), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(42, Req(kOptDisableJov), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(43, Req(kOptFpfs), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(44, Req(kOptProvHdcp), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(45, Req(kOptReadHdcp), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(46, Req(kOptGetPid), Opt(kOptY), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(47, Req(kOptListTokens), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(48, Req(kOptWriteToken), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(49, Req(kOptEraseToken), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(50, Req(kOptDataClear), Opt(kOptVerbose), Opt(kOptPage)),
    Sequence(51),
};

#undef VEXA_COMMON_TAIL

// DisplayExample prints these one after another and stops at the first empty string, so a blank
// line has to be written as "\n". Line breaks are part of the strings; a string without one is
// continued by the next.
const char *const ExampleLines[] = {
    "\n  vexa.exe -f image.bin \n",
    "  This usage will write the data in the bin file to the SPI flash part\n",
    "  starting at address zero.\n\n",
    "  vexa.exe -f image.bin -bios \n",
    "  This usage will write the data in the bin file to Bios region of the SPI\n",
    "  flash part.\n\n",
    "  vexa.exe -closemnf NO PDR\n",
    "  This usage should be performed at close of manufacturing.  It will set\n",
    "  End of Manufacturing and also sets SPI flash region access to Orvane\n",
    "  recommended values.  The \"NO\" addition will prevent the system from\n",
    "  doing a global reset following a successful update of the Jov\n",
    "  Manufacturing Mode Done, the Region Access permissions, or both. \n",
    "  The \"PDR\" addition will allow CPU\\BIOS Read & Write access to the\n",
    "  PDR region of flash.\n",
    "  Allowed combinations for 'closemnf': [PDR] [EC] [PDR EC] [BIOS] [legacy]",
    "  [legacy PDR] [legacy EC] [legacy PDR EC].\n\n",
    "  vexa.exe -greset NO \n",
    "  This usage should be used in order to perform a global reset.\n",
    "  The \"NO\" afterwards will disable the driving of GPIO30 for mobile SKUs.\n",
    "",
};

namespace {

// The index is not checked against the word count. It comes from the position the parser stored in
// the row's flags, which is below that count.
const char *WordAt(uint32_t wordIndex, char *const *words) { return words == nullptr ? nullptr : words[wordIndex]; }

// The fixed word goes in as the syntax and the typed word as the candidate, because only the first
// argument is split at "|" and spaces. Case is ignored.
bool IsWord(const char *word, const char *fixed) { return CompareLinkedStrings(fixed, word, 0) == 0; }

// Keeps the pointer instead of copying the name, so the word array must outlive the use of the
// target field. On failure the field is left as it was.
int32_t SetFileOption(uint32_t wordIndex, char *const *words, const char **target) {
  const char *word = WordAt(wordIndex, words);
  if (word == nullptr) return 1;
  // A name of 128 characters still passes; 129 are refused, and the nonzero status ends the parse.
  if (strlen(word) > kMaxFileNameLength) return kStatusInvalidParameterValue;
  *target = word;
  return 0;
}

// Also stores just the pointer, but sets no limit on the length; code that copies the text has to
// check that itself.
int32_t SetTextOption(uint32_t wordIndex, char *const *words, const char **target) {
  const char *word = WordAt(wordIndex, words);
  if (word == nullptr) return 1;
  *target = word;
  return 0;
}

}  // namespace

// The file options differ only in the field they fill, and SetFileOption applies the same length
// limit to both.
int32_t SetFilePathOption(uint32_t wordIndex, char *const *words) {
  return SetFileOption(wordIndex, words, &GlobalContext.FilePath);
}
int32_t SetSecondFilePathOption(uint32_t wordIndex, char *const *words) {
  return SetFileOption(wordIndex, words, &GlobalContext.SecondFilePath);
}
// From here to SetReadVariableOption the callbacks go through SetTextOption, so even the file
// names among them have no length limit here.
int32_t SetInputFileOption(uint32_t wordIndex, char *const *words) {
  return SetTextOption(wordIndex, words, &GlobalContext.InputFile);
}
int32_t SetOutputFileOption(uint32_t wordIndex, char *const *words) {
  return SetTextOption(wordIndex, words, &GlobalContext.OutputFile);
}
int32_t SetNameOption(uint32_t wordIndex, char *const *words) {
  return SetTextOption(wordIndex, words, &GlobalContext.VariableName);
}
int32_t SetValueOption(uint32_t wordIndex, char *const *words) {
  return SetTextOption(wordIndex, words, &GlobalContext.VariableValue);
}
int32_t SetReadVariableOption(uint32_t wordIndex, char *const *words) {
  return SetTextOption(wordIndex, words, &GlobalContext.ReadVariableName);
}

// Judges one word against the choices already stored in GlobalContext, so it must run before that
// word is applied. After "PDR", the word "EC" passes, since neither EC nor BIOS is chosen yet;
// "BIOS" after those two fails. A repeated word fails as well, because its own mark is set by
// then.
int32_t CheckCloseMnfWords(uint32_t wordIndex, char *const *words) {
  const char *word = WordAt(wordIndex, words);
  // Word 0 is the program name and can never be an option's word.
  if (wordIndex == 0 || word == nullptr) return 1;
  const GLOBAL_CONTEXT &g = GlobalContext;
  // PDR and BIOS are both recorded in the region selector, which holds one value, so choosing one
  // has to exclude the other.
  bool biosChosen = g.RegionSelector == kRegionBios;
  bool pdrChosen = g.RegionSelector == kRegionPdr;
  // NO goes with every other word and is refused only when given twice.
  if (IsWord(word, "NO")) return g.CloseMnfNo == 1;
  if (IsWord(word, "PDR")) return pdrChosen || biosChosen;
  // BIOS tolerates none of the other words except NO. The tests for EC and legacy below check for
  // BIOS in turn, so the order in which the words are typed does not matter.
  if (IsWord(word, "BIOS")) return biosChosen || pdrChosen || g.CloseMnfEc == 1 || g.CloseMnfLegacy == 1;
  if (IsWord(word, "EC")) return g.CloseMnfEc == 1 || biosChosen;
  if (IsWord(word, "legacy")) return g.CloseMnfLegacy == 1 || biosChosen;
  // An unknown word counts as free of conflicts here; ApplyCloseMnfWord is the one that refuses
  // it.
  return 0;
}

// Records a word without looking for conflicts. Calling it without CheckCloseMnfWords first would
// let BIOS silently replace PDR in the selector.
int32_t ApplyCloseMnfWord(const char *word) {
  if (word == nullptr) return 1;
  if (IsWord(word, "EC")) {
    GlobalContext.CloseMnfEc = 1;
  } else if (IsWord(word, "BIOS")) {
    GlobalContext.RegionSelector = kRegionBios;
  } else if (IsWord(word, "legacy")) {
    GlobalContext.CloseMnfLegacy = 1;
  } else if (IsWord(word, "PDR")) {
    GlobalContext.RegionSelector = kRegionPdr;
  } else if (IsWord(word, "NO")) {
    GlobalContext.CloseMnfNo = 1;
  } else {
    return 1;
  }
  return 0;
}

// Called once per word, in the order typed. A refused word stops the parse, but words applied
// before it stay in GlobalContext, so the context must not be used after a failed parse.
int32_t SetCloseMnfOption(uint32_t wordIndex, char *const *words) {
  const char *word = WordAt(wordIndex, words);
  if (word == nullptr) return 1;
  if (CheckCloseMnfWords(wordIndex, words) != 0) return 1;
  return ApplyCloseMnfWord(word);
}

namespace {

struct CommandMapping {
  uint32_t option;
  int32_t command;
};

// Pairs option rows with command codes, two unrelated numberings: F is row 9 but command 2.
// Modifiers such as Y are absent, and so are R, VARS, COMMIT and JOVALTDISABLE, which yield no
// command code.
constexpr CommandMapping kCommandMap[] = {
    {kOptVer, 0},         {kOptList, 7},        {kOptI, 1},           {kOptF, 2},           {kOptErase, 6},
    {kOptVerify, 4},      {kOptD, 3},           {kOptB, 5},           {kOptCvars, 12},      {kOptCfgGen, 10},
    {kOptU, 11},          {kOptCloseMnf, 13},   {kOptGreset, 14},     {kOptSpiBar, 23},     {kOptDisableJov, 15},
    {kOptFpfs, 17},       {kOptProvHdcp, 21},   {kOptReadHdcp, 22},   {kOptGetPid, 24},     {kOptListTokens, 25},
    {kOptWriteToken, 26}, {kOptEraseToken, 27}, {kOptDataClear, 28},
};

}  // namespace

int32_t CommandOfOption(int32_t option) {
  for (const CommandMapping &m : kCommandMap)
    if ((int32_t)m.option == option) return m.command;
  // Zero cannot signal failure, as it is the command code of VER.
  return -1;
}

// Call this once after a successful parse. It overwrites its own input, so a second call would
// take the command code for an option: F goes from 9 to 2, and 2 read as an option is VER, which
// gives 0. When the option has no command, the field stays unchanged.
int32_t MapOptionToCommand(void) {
  int32_t command = CommandOfOption(GlobalContext.Command);
  if (command < 0) return kStatusUnexpected;
  GlobalContext.Command = command;
  return 0;
}

// The parser keeps these pointers and writes marks into the first two tables. Until this has run,
// parsing returns 0 without even showing the help.
void InstallToolParserTables(void) {
  InitializeParserTables(ParameterList, SubParameterList, kProgramName, kNoLines, kNoLines, ExampleLines);
}

// The last argument refuses an empty command line. With no words to match, no combination has its
// required options, so the parser shows the help and returns 0.
uint64_t ParseToolCommandLine(uint32_t count, char **words) {
  return ParseCommandLine(count, words, RuleSequenceList, 0);
}
