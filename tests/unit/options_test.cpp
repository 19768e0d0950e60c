// The tool's command-line language end to end through the parser: which
// command lines are accepted, what they write into the state block, and the
// help, examples and command mapping that main relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "parse_words.h"
#include "tool/console.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "tool/state.h"

using parse_test::CommandLine;
using parse_test::Parsed;

namespace {

// The state block fields that differ from main's defaults, in block order.
std::string Describe() {
  // The reference reads the live global block, so the text reflects whatever the last parse or
  // mapping left there. Fields still at their defaults are left out: an empty string means nothing
  // changed, and an option that stores a default value, such as an address of 0, is not visible
  // here. A field added to the block needs its own line below, or the tests miss changes to it.
  const GLOBAL_CONTEXT &g = GlobalContext;
  std::string s;
  // The separator goes in only when something is already present, so the result has single spaces
  // between pairs and none at either end. The expected strings in the tables rely on that exact
  // form.
  auto add = [&s](const char *name, const std::string &value) {
    if (!s.empty()) s += ' ';
    s += std::string(name) + "=" + value;
  };
  auto num = [](long long v) { return std::to_string(v); };
  // Upper-case digits without padding, so 4096 appears as 0x1000. The longest result is "0x" plus
  // eight digits and the terminator, 11 bytes, which fits the buffer.
  auto hex = [](uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return std::string(b);
  };
  if (g.Address) add("Address", hex(g.Address));
  if (g.Length) add("Length", hex(g.Length));
  // The default path is the text "NULL" rather than a null pointer, hence the comparison by
  // content. A file word spelled NULL would therefore look like the default.
  if (std::string(g.FilePath) != "NULL") add("FilePath", g.FilePath);
  // PartFile is a character array inside the block, so unset means an empty first byte. The names
  // tested directly below are pointers, where unset means null.
  if (g.PartFile[0]) add("PartFile", g.PartFile);
  if (g.InputFile) add("InputFile", g.InputFile);
  if (g.OutputFile) add("OutputFile", g.OutputFile);
  if (g.VariableName) add("VariableName", g.VariableName);
  if (g.VariableValue) add("VariableValue", g.VariableValue);
  // This flag and Prompt start at 1, and options clear them: -E shows up as EraseBeforeWrite=0 and
  // -Y as Prompt=0. A plain non-zero test would report the defaults and hide the change.
  if (g.EraseBeforeWrite != 1) add("EraseBeforeWrite", num(g.EraseBeforeWrite));
  if (g.Rewrite) add("Rewrite", num(g.Rewrite));
  if (g.Prompt != 1) add("Prompt", num(g.Prompt));
  if (g.RegionSelector) add("RegionSelector", num(g.RegionSelector));
  if (g.Command) add("Command", num(g.Command));
  if (g.InputFileGiven) add("InputFileGiven", num(g.InputFileGiven));
  if (g.ReadVariableName) add("ReadVariableName", g.ReadVariableName);
  if (g.AltDisableValue) add("AltDisableValue", num(g.AltDisableValue));
  if (g.CloseMnfNo) add("CloseMnfNo", num(g.CloseMnfNo));
  if (g.NoVerify) add("NoVerify", num(g.NoVerify));
  if (g.SecondFilePath) add("SecondFilePath", g.SecondFilePath);
  if (g.CloseMnfEc) add("CloseMnfEc", num(g.CloseMnfEc));
  if (g.CloseMnfLegacy) add("CloseMnfLegacy", num(g.CloseMnfLegacy));
  // From here on the values are separate globals outside GlobalContext. They are described last,
  // so their pairs come at the end of every expected string.
  if (VerboseMode) add("VerboseMode", num(VerboseMode));
  if (VerboseLogFileName[0]) add("VerboseLogFileName", VerboseLogFileName);
  if (PagingRequested) add("PagingRequested", num(PagingRequested));
  if (HashedDisplay) add("HashedDisplay", num(HashedDisplay));
  if (SkipDataClear) add("SkipDataClear", num(SkipDataClear));
  return s;
}

// Zero cannot mark the absence of a command, because it is a real code: -VER maps to 0.
constexpr int kNoCommand = -1;

// One row of the accepted table. The fields text is taken before the mapping, so its Command is
// still the option's own number, while the command member is the code that replaces it. For -LIST
// both are 7, but for -I the 8 in fields becomes 1.
struct Accepted {
  std::vector<std::string> words;
  uint32_t id;
  std::string fields;  // Describe() after the parse
  int command;         // code after MapOptionToCommand, or kNoCommand
};

std::string Joined(const std::vector<std::string> &words) {
  std::string s;
  for (const std::string &w : words) {
    if (!s.empty()) s += ' ';
    // Long words are cut to 40 characters to keep failure messages readable; the refused table
    // holds names of 129 characters.
    s += w.substr(0, 40);
  }
  return s;
}
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Accepted. Without it a failing row would be printed as raw bytes.
void PrintTo(const Accepted &c, std::ostream *os) { *os << Joined(c.words); }

class AcceptedLines : public ::testing::TestWithParam<Accepted> {};

// Runs one row through the parser and then through the mapping. The order matters:
// MapOptionToCommand overwrites Command, so Describe() has to run first. For -VER the description
// reads Command=2, and only afterwards does the field become 0.
TEST_P(AcceptedLines, WriteTheStateBlock) {
  const Accepted &c = GetParam();
  CommandLine line;
  Parsed p = line.Parse(c.words);
  // The upper 32 bits of the result carry the sequence id, so they are masked off here and checked
  // separately. The low half must equal kParseOk exactly, so an extra flag there fails too. A
  // failure ends the row, since the later checks mean nothing after a refused parse.
  ASSERT_EQ(p.result & 0xFFFFFFFFu, kParseOk) << p.out;
  EXPECT_EQ(p.id(), c.id);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(Describe(), c.fields);
  int32_t before = GlobalContext.Command;
  int32_t status = MapOptionToCommand();
  // Status 2 means the option has no command code, and Command must then come back untouched. Rows
  // such as -VARS take this path with Command still at 0.
  if (c.command == kNoCommand) {
    EXPECT_EQ(status, 2);
    EXPECT_EQ(GlobalContext.Command, before);
  } else {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(GlobalContext.Command, c.command);
  }
}

// The id names the matched sequence, not just the main option: -F alone gives 12, adding -BIOS
// gives 14, and adding -REWRITE gives 37. Neither letter case nor word order matters, as the
// -closemnf and -V rows show. Region words set RegionSelector to 1 for -DESC, 2 for -BIOS, 4 for
// -VARN and 16 for -PDR.
INSTANTIATE_TEST_SUITE_P(
    Tool, AcceptedLines,
    ::testing::Values(
        Accepted{{"-VER"}, 2, "Command=2", 0}, Accepted{{"-ver", "-page"}, 2, "Command=2 PagingRequested=1", 0},
        Accepted{{"-LIST", "-P", "parts.txt"}, 3, "PartFile=parts.txt Command=7", 7},
        Accepted{{"-I", "-VERBOSE"}, 4, "Command=8 VerboseMode=1", 1},
        Accepted{{"-VERBOSE", "-Y", "-B"}, 5, "Prompt=0 Command=17 VerboseMode=1", 5},
        Accepted{{"-VERBOSE", "/tmp/v.log", "-B"}, 5, "Command=17 VerboseMode=1 VerboseLogFileName=/tmp/v.log", 5},
        Accepted{{"-CVARS"}, 6, "Command=22", 12},
        Accepted{{"-CFGGEN", "-O", "x.cfg", "-Y"}, 7, "OutputFile=x.cfg Prompt=0 Command=23", 10},
        Accepted{{"-U", "-IN", "vars.cfg"}, 8, "InputFile=vars.cfg Command=24 InputFileGiven=1", 11},
        Accepted{{"-V", "value", "-U", "-N", "name"}, 9, "VariableName=name VariableValue=value Command=24", 11},
        Accepted{{"-CLOSEMNF", "NO", "PDR", "EC"}, 10, "RegionSelector=16 Command=29 CloseMnfNo=1 CloseMnfEc=1", 13},
        Accepted{{"-closemnf", "legacy", "pdr", "ec", "no"},
                 10,
                 "RegionSelector=16 Command=29 CloseMnfNo=1 CloseMnfEc=1 CloseMnfLegacy=1",
                 13},
        Accepted{{"-CLOSEMNF", "BIOS", "NO"}, 10, "RegionSelector=2 Command=29 CloseMnfNo=1", 13},
        Accepted{{"-GRESET"}, 11, "Command=30", 14}, Accepted{{"-GRESET", "no"}, 11, "Command=30", 14},
        Accepted{{"-f", "image.bin"}, 12, "FilePath=image.bin Command=9", 2},
        Accepted{{"/F", "image.bin", "NoVerify"}, 12, "FilePath=image.bin Command=9 NoVerify=1", 2},
        // A required file word takes whatever follows.
        Accepted{{"-F", "-Y"}, 12, "FilePath=-Y Command=9", 2},
        Accepted{{"-F", "a.bin", "-a", "0x10", "-LENGTH", "4096", "-E"},
                 12,
                 "Address=0x10 Length=0x1000 FilePath=a.bin EraseBeforeWrite=0 Command=9",
                 2},
        Accepted{{"-F", "a.bin", "noverify", "-BIOS"}, 14, "FilePath=a.bin RegionSelector=2 Command=9 NoVerify=1", 2},
        Accepted{{"-F", "a.bin", "-REWRITE", "-L", "16"}, 37, "Length=0x10 FilePath=a.bin Rewrite=1 Command=9", 2},
        Accepted{{"-F", "a.bin", "-PDR", "-REWRITE"}, 41, "FilePath=a.bin Rewrite=1 RegionSelector=16 Command=9", 2},
        Accepted{{"-ERASE", "-DESC", "-Y", "-VERBOSE", "run.log"},
                 20,
                 "Prompt=0 RegionSelector=1 Command=10 VerboseMode=1 VerboseLogFileName=run.log",
                 6},
        Accepted{{"-VERIFY", "img.bin", "-VARN"}, 23, "FilePath=img.bin RegionSelector=4 Command=11", 4},
        Accepted{{"-D", "STDOUT", "-PDR"}, 31, "FilePath=STDOUT RegionSelector=16 Command=12", 3},
        Accepted{{"-SPIBAR"}, 32, "Command=32", 23},
        Accepted{{"-R", "Name", "-O", "out.txt", "-HASHED"},
                 33,
                 "OutputFile=out.txt ReadVariableName=Name HashedDisplay=1",
                 kNoCommand},
        Accepted{{"-VARS"}, 34, "", kNoCommand}, Accepted{{"-COMMIT", "-Y"}, 35, "Prompt=0", kNoCommand},
        Accepted{{"-JOVALTDISABLE", "1"}, 36, "AltDisableValue=1", kNoCommand},
        Accepted{{"-DISABLEJOV"}, 42, "Command=38", 15}, Accepted{{"-FPFS"}, 43, "Command=39", 17},
        Accepted{{"-PROVHDCP", "a.bin", "b.bin"}, 44, "FilePath=a.bin SecondFilePath=b.bin", kNoCommand},
        Accepted{{"-READHDCP"}, 45, "", kNoCommand}, Accepted{{"-GETPID"}, 46, "Command=42", 24},
        Accepted{{"-GETPID", "pid.bin", "-Y"}, 46, "FilePath=pid.bin Prompt=0 Command=42", 24},
        Accepted{{"-LISTTOKENS"}, 47, "", kNoCommand},
        Accepted{{"-WRITETOKEN", "tok.bin"}, 48, "FilePath=tok.bin Command=44", 26},
        Accepted{{"-ERASETOKEN"}, 49, "Command=45", 27}, Accepted{{"-DATACLEAR"}, 50, "Command=46", 28}));

// Options that no command line turns into their command still map.
TEST(MapOptionToCommand, CodesOutsideTheParse) {
  // The options are written straight into Command because parsing their command lines leaves that
  // field at 0, as their rows in the accepted table show. The leading std::pair fixes the element
  // type for the bare braces after it.
  for (auto [option, code] : {std::pair{kOptProvHdcp, 21}, {kOptReadHdcp, 22}, {kOptListTokens, 25}}) {
    GlobalContext.Command = (int32_t)option;
    EXPECT_EQ(MapOptionToCommand(), 0);
    EXPECT_EQ(GlobalContext.Command, code);
  }
  // Values without a mapping give status 2 and stay as they were. They include 0, which is what
  // Command holds after a line like -VARS, an option the parser accepts but does not map, and
  // numbers from the end of the option table upwards.
  for (int32_t option : {0, (int32_t)kOptHelp, (int32_t)kOptJovAltDisable, (int32_t)kOptionEndRow, 1000}) {
    GlobalContext.Command = option;
    EXPECT_EQ(MapOptionToCommand(), 2);
    EXPECT_EQ(GlobalContext.Command, option);
  }
}

// Compared with the output byte for byte, so the space before each line break is part of the text.
// An option shown to users appears twice, in the usage block and in the description list, and both
// need the same edit. Some accepted options, -JOVALTDISABLE and -LISTTOKENS among them, are
// deliberately absent from what is expected here.
const char *const kHelpMenu =
    "Vexa.efi [-H|?] [-VER] [-EXP] [-VERBOSE] [-Y] [-P] [-LIST] [-I] [-F] [-ERASE] \n"
    "         [-VERIFY] [-D] [-DESC] [-BIOS] [-VARN] [-PDR] [-B] [-E] [-REWRITE] \n"
    "         [-ADDRESS|A] [-LENGTH|L] [-CVARS] [-CFGGEN] [-U] [-O] [-IN] [-N] [-V] \n"
    "         [-CLOSEMNF] [-GRESET] [-PAGE] [-SPIBAR] [-R] [-VARS] [-COMMIT] [-HASHED] \n"
    "         [-FPFS] [-GETPID] [-WRITETOKEN] [-ERASETOKEN] [-DATACLEAR] \n"
    "\n"
    "-H|?                                       Displays help screen. \n"
    "-VER                                       Displays version information. \n"
    "-EXP [arg_name]                            Displays example usage of this tool. \n"
    "-VERBOSE <file>                            Display the debug information of the tool. \n"
    "-Y                                         Do NOT prompt when a warning occurs. \n"
    "-P <file>                                  Specifies a flash part definition file to use. \n"
    "-LIST                                      List all SPI devices supported. \n"
    "-I                                         Displays information about the flash image. \n"
    "-F <file> [NoVerify]                       Load binary file into flash.  \"NoVerify\" skips verify. \n"
    "-ERASE                                     Erase the contents of flash. \n"
    "-VERIFY <file>                             Compare binary file to flash. \n"
    "-D <file>                                  Dump flash contents to file or \"STDOUT\". \n"
    "-DESC                                      Load/Verify/dump Descriptor region . \n"
    "-BIOS                                      Load/verify/dump BIOS region. \n"
    "-VARN                                      Load/verify/dump Varn region. \n"
    "-PDR                                       Load/verify/dump PDR region. \n"
    "-B                                         Check to see if the flash part is erased. \n"
    "-E                                         Do NOT erase area before writing to flash. \n"
    "-REWRITE                                   Rewrite the SPI with file data even if flash is identical. \n"
    "-ADDRESS|A <address>                       Flash address to load/verify/dump file. \n"
    "-LENGTH|L <length>                         Number of bytes to load/verify/dump. \n"
    "-CVARS                                     Displays a list of Manufacturing Line Configurable NVARs supported. \n"
    "-CFGGEN                                    Generates a Manufacturing Line Configurable NVAR Input File. \n"
    "-U                                         Update Manufacturing Line Configurable NVAR. \n"
    "-O <file>                                  Sets an output file name. \n"
    "-IN <file>                                 Input Manufacturing Line Configurable NVAR file. \n"
    "-N <name>                                  Name of variable. \n"
    "-V <value>                                 Value for variable. \n"
    "-CLOSEMNF  [NO] [PDR] [EC] [BIOS] [legacy] End of Manufacturing. Details on NO & PDR use -exp option. \n"
    "-GRESET [NO]                               Global reset drives GPIO30 low unless \"NO\" is provided. \n"
    "-PAGE                                      Pauses the screen when a page of text is reached. \n"
    "-SPIBAR                                    Display the SPI BAR. \n"
    "-R <name>                                  Read a variable. \n"
    "-VARS                                      Display supported variables. \n"
    "-COMMIT                                    Commit Manufacturing Line Configurable NVARs. \n"
    "-HASHED                                    Display a variable (from read command) in hashed format. \n"
    "-FPFS                                      Displays the list of FPFs. \n"
    "-GETPID [file]                             Retrieve the part id. \n"
    "-WRITETOKEN <file>                         Write the token where the filename is the token name. \n"
    "-ERASETOKEN                                Delete the currently installed token. \n"
    "-DATACLEAR                                 Mark the data area to be \"reformatted\". \n";

// The parentheses select the count-and-character constructor; braces would be read as a list of
// characters.
std::string Repeat(char c, size_t n) { return std::string(n, c); }

// One refused command line, with the rule it breaks. The reason is repeated in the failure
// message, and the word list may be empty.
struct Refused {
  const char *why;
  std::vector<std::string> words;
};

void PrintTo(const Refused &c, std::ostream *os) { *os << c.why << ": " << Joined(c.words); }

class RefusedLines : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedLines, ShowTheHelpMenu) {
  CommandLine line;
  Parsed p = line.Parse(GetParam().words);
  // The whole 64-bit value must be 0, so a refusal carries neither a sequence id nor a flag. That
  // separates it from kParseStopped, which comes without the menu.
  EXPECT_EQ(p.result, 0u) << GetParam().why;
  EXPECT_EQ(p.out, kHelpMenu) << GetParam().why;
}

// Several rows sit one step past a limit that another test shows being accepted. A file name of
// 128 characters passes and 129 does not; 4294967295 passes as an address, while 4294967296 needs
// a 33rd bit. The nine-digit hex row is refused for its value, not its length, since 0x0000000001
// is accepted. Zero is refused as a length but valid as an address.
INSTANTIATE_TEST_SUITE_P(
    Tool, RefusedLines,
    ::testing::Values(Refused{"no words", {}}, Refused{"unknown option", {"-NOSUCH"}},
                      Refused{"no prefix", {"F", "image.bin"}}, Refused{"lone prefix", {"-"}},
                      Refused{"stray word", {"-B", "stray"}}, Refused{"option twice", {"-Y", "-Y", "-B"}},
                      Refused{"file option twice", {"-F", "a", "-F", "b"}},
                      Refused{"two commands", {"-F", "a", "-ERASE"}}, Refused{"missing file", {"-F"}},
                      Refused{"option outside its sequences", {"-SPIBAR", "-P", "x"}},
                      Refused{"help with more words", {"-?", "-Y"}}, Refused{"update alone", {"-U"}},
                      Refused{"second HDCP file missing", {"-PROVHDCP", "a.bin"}},
                      Refused{"examples of an option", {"-EXP", "-F"}},
                      Refused{"close-manufacturing BIOS then EC", {"-CLOSEMNF", "BIOS", "EC"}},
                      Refused{"close-manufacturing PDR then BIOS", {"-CLOSEMNF", "PDR", "BIOS"}},
                      Refused{"close-manufacturing NO twice", {"-CLOSEMNF", "NO", "NO"}},
                      Refused{"close-manufacturing five words", {"-CLOSEMNF", "NO", "PDR", "EC", "legacy", "NO"}},
                      Refused{"alternate disable out of range", {"-JOVALTDISABLE", "2"}},
                      Refused{"length zero", {"-F", "a", "-LENGTH", "0"}},
                      Refused{"address of 33 bits", {"-F", "a", "-A", "4294967296"}},
                      Refused{"hex address of nine digits", {"-F", "a", "-A", "0x100000000"}},
                      Refused{"not a number", {"-F", "a", "-A", "12a"}},
                      Refused{"signed number", {"-F", "a", "-A", "-5"}},
                      Refused{"file name of 129 characters", {"-F", Repeat('f', 129)}},
                      Refused{"second file name of 129 characters", {"-PROVHDCP", "a", Repeat('f', 129)}}));

TEST(Help, LoneHelpWordsShowTheMenu) {
  CommandLine line;
  for (const char *word : {"-?", "/?", "-h", "/H"}) {
    Parsed p = line.Parse({word});
    // Help that was asked for counts as success, so kParseOk is set alongside the help flag and
    // the id half stays 0. The same menu after a refused line comes with a result of 0.
    EXPECT_EQ(p.result, kParseOk | kParseHelpShown) << word;
    EXPECT_EQ(p.out, kHelpMenu) << word;
  }
}

TEST(FileNames, WordsBeyondSevenBitAsciiAreKept) {
  CommandLine line;
  // The escape ends at the g, which is not a hex digit. A letter from a to f in that place would
  // be swallowed into the escape. The byte 0xE4 is negative where char is signed, so this also
  // covers character handling that assumes values from 0 to 127.
  Parsed p = line.Parse({"-F", "im\xE4ge.bin"});
  ASSERT_TRUE(p.accepted()) << p.out;
  EXPECT_EQ(std::string(GlobalContext.FilePath), "im\xE4ge.bin");
}

TEST(FileNames, LongestNamesAreKept) {
  CommandLine line;
  std::string name128 = Repeat('f', 128);
  // The expected value spells out the layout of the result: sequence id 12 in the upper 32 bits,
  // kParseOk in the lower.
  ASSERT_EQ(line.Parse({"-F", name128}).result, (12ull << 32) | kParseOk);
  EXPECT_EQ(GlobalContext.FilePath, name128);

  std::string part254 = Repeat('p', 254);
  ASSERT_EQ(line.Parse({"-LIST", "-P", part254}).result, (3ull << 32) | kParseOk);
  EXPECT_EQ(std::string(GlobalContext.PartFile), part254);
}

// A text that does not fit its field stops the parse without the help menu,
// and what was stored is still a terminated text.
TEST(FileNames, TooLongForTheFieldStopsTheParse) {
  CommandLine line;
  // 255 is the first length that fails, one more than the name accepted in the test above, and 300
  // lies well past it.
  for (size_t length : {255, 300}) {
    Parsed p = line.Parse({"-LIST", "-P", Repeat('p', length)});
    EXPECT_EQ(p.result, kParseStopped) << length;
    EXPECT_EQ(p.out, "");
    // The bounded scan returns kPartFileSize itself if no terminator is found, without reading
    // past the array. One less means the field was filled to the end and still terminated.
    EXPECT_EQ(strnlen(GlobalContext.PartFile, kPartFileSize), (size_t)kPartFileSize - 1);
  }
  // 126 characters is the longest log name that fits, and one more stops the parse in the loop
  // below.
  EXPECT_TRUE(line.Parse({"-B", "-VERBOSE", Repeat('v', 126)}).result & kParseOk);
  for (size_t length : {127, 200}) {
    EXPECT_EQ(line.Parse({"-B", "-VERBOSE", Repeat('v', length)}).result, kParseStopped) << length;
    EXPECT_EQ(strnlen(VerboseLogFileName, kVerboseLogNameSize), (size_t)kVerboseLogNameSize - 1);
  }
}

TEST(Numbers, StoredValues) {
  struct Case {
    const char *word;
    uint32_t stored;
  };
  const Case cases[] = {
      {"0", 0},
      {"123", 123},
      {"0x10", 0x10},
      {"0X1f", 0x1F},
      {"0x0000000001", 1},
      {"2147483647", 0x7FFFFFFF},
      // Stored as a signed 32-bit value: larger ones stop at its maximum.
      {"0x80000000", 0x7FFFFFFF},
      {"4294967295", 0x7FFFFFFF},
      {"0xFFFFFFFF", 0x7FFFFFFF},
      // No digits at all read as 0.
      {"0x", 0},
      {"", 0},
  };
  CommandLine line;
  for (const Case &c : cases) {
    // The same CommandLine serves all the cases, so each parse has to start from a fresh Address.
    // The "0x" case would expose a leftover, because the case before it stores 0x7FFFFFFF.
    Parsed p = line.Parse({"-D", "d.bin", "-ADDRESS", c.word});
    ASSERT_TRUE(p.result & kParseOk) << c.word;
    EXPECT_EQ(GlobalContext.Address, c.stored) << c.word;
  }
}

TEST(Examples, AloneShowsTheExampleLines) {
  std::string expected = GetUiText(25);
  // The table ends with an empty string, not a null pointer, so the loop looks at the first
  // character of each entry.
  for (const char *const *l = ExampleLines; (*l)[0] != '\0'; ++l) expected += *l;
  expected += GetUiText(26);
  expected += GetUiText(27);
  CommandLine line;
  Parsed p = line.Parse({"-EXP"});
  EXPECT_EQ(p.result, kParseOk | kParseExamplesShown);
  EXPECT_EQ(p.out, expected);
  // The expected text is built from the tool's own tables, so a wording change there would pass
  // the comparison above. This search and the next one pin two of the lines literally.
  EXPECT_NE(p.out.find("  Allowed combinations for 'closemnf': [PDR] [EC] [PDR EC] [BIOS] [legacy]  [legacy PDR]"),
            std::string::npos);
  EXPECT_NE(p.out.find("allow CPU\\BIOS Read"), std::string::npos);
}

TEST(Examples, SequencesOfTheGivenOptions) {
  CommandLine line;
  // Words after -EXP are option names without a prefix, in either case. Writing "-F" there is
  // refused with the help menu.
  Parsed p = line.Parse({"/exp", "U", "in"});
  EXPECT_EQ(p.result, kParseOk | kParseExamplesShown);
  EXPECT_EQ(p.out, std::string("\n") + GetUiText(28) + "  1. -U -IN <file> [-P <file>] [-VERBOSE [<file>]] [-PAGE] \n" +
                       GetUiText(30));

  p = line.Parse({"-EXP", "F"});
  EXPECT_EQ(p.result, kParseOk | kParseExamplesShown);
  // Numbers are right-aligned to three places, and a continuation line is indented five spaces to
  // sit under the first option. On one line this sequence would run to 85 characters, so [-PAGE]
  // moves down whole. The check after it confirms that the list ends at 10.
  EXPECT_NE(p.out.find(" 10. -F <file> [NoVerify] -PDR -REWRITE [-Y] [-P <file>] [-VERBOSE [<file>]] \n     [-PAGE] \n"),
            std::string::npos)
      << p.out;
  EXPECT_EQ(p.out.find(" 11. "), std::string::npos) << p.out;

  p = line.Parse({"-EXP", "CLOSEMNF"});
  EXPECT_NE(p.out.find("  1. -CLOSEMNF [ [NO] [PDR] [EC] [BIOS] [legacy]] [-Y] [-P <file>] \n     [-VERBOSE [<file>]]"),
            std::string::npos)
      << p.out;
}

TEST(Examples, NothingToShow) {
  CommandLine line;
  // Hidden options are not shown, and no sequence holds both.
  for (std::vector<std::string> words : {std::vector<std::string>{"-EXP", "JOVALTDISABLE"}, {"-EXP", "F", "ERASE"}}) {
    Parsed p = line.Parse(words);
    // With nothing to list, kParseOk is missing but the examples flag is still set, so the result
    // differs from a refused line, which gives 0.
    EXPECT_EQ(p.result, kParseExamplesShown);
    EXPECT_EQ(p.out, std::string("\n") + GetUiText(29));
  }
  // One unknown name is enough to replace the whole listing with the error, even though F alone
  // has sequences to show.
  Parsed p = line.Parse({"-EXP", "F", "NOSUCH"});
  EXPECT_EQ(p.result, kParseExamplesShown);
  EXPECT_EQ(p.out, "\n\nError 47: The following Parameter is not a valid option: NOSUCH \n");
  // The refused word leaves the pager on for the rest of the run.
  SaveColumn(7);
  PageOutput("abc");
  SaveColumn(0);
  // The 10 is the starting column 7 plus the three characters of "abc", which shows that output is
  // still being counted.
  EXPECT_EQ(RestoreColumn(), 10);
  // Paging is state shared by the whole test program, so it is switched off here to keep it from
  // reaching tests that run later.
  SetPagingMode(0);
}

}  // namespace
