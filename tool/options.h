// The tool's command-line language: its options, the words that follow
// them, the accepted combinations, the option callbacks and the mapping from
// the chosen option to the command that main runs.
#pragma once

#include <stdint.h>

#include "tool/parser.h"
#include "tool/status.h"

// Option rows; row 0 and kOptionEndRow are the leading and end rows.
enum OptionIndex : uint32_t {
  kOptHelp = 1,
  kOptVer = 2,
  kOptExp = 3,
  kOptVerbose = 4,
  kOptY = 5,
  kOptP = 6,
  kOptList = 7,
  kOptI = 8,
  kOptF = 9,
  kOptErase = 10,
  kOptVerify = 11,
  kOptD = 12,
  kOptDesc = 13,
  kOptBios = 14,
  kOptVarn = 15,
  kOptPdr = 16,
  kOptB = 17,
  kOptE = 18,
  kOptRewrite = 19,
  kOptAddress = 20,
  kOptLength = 21,
  kOptCvars = 22,
  kOptCfgGen = 23,
  kOptU = 24,
  kOptO = 25,
  kOptIn = 26,
  kOptN = 27,
  kOptV = 28,
  kOptCloseMnf = 29,
  kOptGreset = 30,
  kOptPage = 31,
  kOptSpiBar = 32,
  kOptR = 33,
  kOptVars = 34,
  kOptCommit = 35,
  kOptHashed = 36,
  kOptJovAltDisable = 37,
  kOptDisableJov = 38,
  kOptFpfs = 39,
  kOptProvHdcp = 40,
  kOptReadHdcp = 41,
  kOptGetPid = 42,
  kOptListTokens = 43,
  kOptWriteToken = 44,
  kOptEraseToken = 45,
  kOptDataClear = 46,
  kOptionEndRow = 47,
};

constexpr uint32_t kSubParameterEndRow = 29;
constexpr uint32_t kRuleSequenceCount = 51;

// Longest file name a file option takes.
constexpr size_t kMaxFileNameLength = 128;

extern Parameter ParameterList[kOptionEndRow + 1];
extern SubParameter SubParameterList[kSubParameterEndRow + 1];
extern RuleSequence RuleSequenceList[kRuleSequenceCount + 1];
extern const char *const ExampleLines[];
// Rule lists kept for options that no row offers (the GbE region, region
// selector 0x100, saving the GbE MAC address and subsystem ids).
extern const GlobalRule GbeRegionRules[];
extern const GlobalRule Region100Rules[];
extern const GlobalRule SaveGbeMacAddressRules[];
extern const GlobalRule SaveGbeSubsystemIdsRules[];

// Option callbacks: each takes the index of its word and the word array.
int32_t SetFilePathOption(uint32_t wordIndex, char *const *words);
int32_t SetSecondFilePathOption(uint32_t wordIndex, char *const *words);
int32_t SetInputFileOption(uint32_t wordIndex, char *const *words);
int32_t SetOutputFileOption(uint32_t wordIndex, char *const *words);
int32_t SetNameOption(uint32_t wordIndex, char *const *words);
int32_t SetValueOption(uint32_t wordIndex, char *const *words);
int32_t SetReadVariableOption(uint32_t wordIndex, char *const *words);
int32_t SetCloseMnfOption(uint32_t wordIndex, char *const *words);
// 1 when the close-manufacturing word conflicts with those applied so far.
int32_t CheckCloseMnfWords(uint32_t wordIndex, char *const *words);
int32_t ApplyCloseMnfWord(const char *word);

// Installs the tables above with the program name and the example lines.
void InstallToolParserTables(void);
// Parses the words (word 0 is the program name); an empty command line is
// not accepted by itself.
uint64_t ParseToolCommandLine(uint32_t count, char **words);
// The command code of an option index; -1 when the option runs no command.
int32_t CommandOfOption(int32_t option);
// Replaces Command (an option index) by its command code; 2 when the option
// runs no command.
int32_t MapOptionToCommand(void);
