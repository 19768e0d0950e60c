// The command-line parser with the tool's own option table and rule
// sequences. The input is the command line: words separated by NUL bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tool/options.h"
#include "tool/state.h"
#include "fuzz_quiet.h"

namespace {

// More words than main ever passes, so the parser's own limits are reached.
constexpr size_t kMaxWords = 300;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The help menu and the examples print on every refused line.
  FuzzQuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> words = {"Vexa.efi"};
  size_t start = 0;
  for (size_t i = 0; i <= size && words.size() < kMaxWords; ++i) {
    if (i == size || data[i] == 0) {
      words.emplace_back(reinterpret_cast<const char *>(data) + start, i - start);
      start = i + 1;
    }
  }
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());

  ResetGlobalContext();
  VerboseMode = 0;
  VerboseLogFileName[0] = '\0';
  PagingRequested = 0;
  HashedDisplay = 0;
  SkipDataClear = 0;
  InstallToolParserTables();

  uint64_t result = ParseToolCommandLine((uint32_t)argv.size(), argv.data());
  uint32_t flags = (uint32_t)result;
  Check(flags == 0 || flags == 1 || flags == 3 || flags == 4 || flags == 5 || flags == 8);
  Check(result >> 32 <= kRuleSequenceCount);

  // What the rules stored stays within its fields.
  Check(strnlen(GlobalContext.PartFile, kPartFileSize) < kPartFileSize);
  Check(strnlen(VerboseLogFileName, kVerboseLogNameSize) < kVerboseLogNameSize);
  if (flags == 1) {
    Check(strcmp(GlobalContext.FilePath, "NULL") == 0 || strlen(GlobalContext.FilePath) <= kMaxFileNameLength);
    Check(GlobalContext.SecondFilePath == nullptr || strlen(GlobalContext.SecondFilePath) <= kMaxFileNameLength);
    Check(GlobalContext.AltDisableValue == 0 || GlobalContext.AltDisableValue == 1);
    MapOptionToCommand();
  }
  return 0;
}
