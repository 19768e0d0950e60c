// Variable commands: the list of supported variables, -R and -COMMIT.
#include "tool/engine/vars/commands.h"

#include <stdlib.h>
#include <string.h>

#include "tool/commands.h"
#include "tool/console.h"
#include "tool/engine/fwstatus.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/outfile.h"
#include "tool/engine/vars/table.h"
#include "tool/files.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

// Set by OpenRetrieveOutput and null again after CloseVariableOutputFile, which ReadForCheck and
// ReadGpioSelectProfile also call when a lookup fails.
FILE *VariableOutputFile;

namespace {

constexpr int32_t kUiSupportedVariables = 34;
constexpr int32_t kUiCommitted = 57;
constexpr int32_t kUiCannotCommit = 61;
// Room for two names and the text around them; the form with an alias adds 15 characters and the
// terminator, which fits in the 24.
constexpr uint32_t kEntrySize = 2 * kNvarNameSize + 24;

// An empty FileNameId marks the end of the table. RetrieveVariables stops at such a row, while
// DisplaySupportedVariables skips it.
bool IsTerminator(const NvarSupportEntry &row) { return row.FileNameId[0] == '\0'; }

int32_t OpenRetrieveOutput(const char *name) {
  if (CheckFileExists(name) == kStatusFileExists) {
    ConsolePrint(kLevelWarning, "[%s] file already exists\n", name);
    uint8_t answer = 0;
    // The result of the prompt is not checked, since anything but kAnswerYes in answer declines.
    PromptYesNo("Do you want to overwrite the file?", &answer, GlobalContext.Prompt == 0);
    if (answer != kAnswerYes) {
      // Skips the message when the last error is already this refusal, so it is not printed twice.
      if (GlobalContext.LastErrorCode != kStatusDeclined) NvarErrorPrint(kStatusDeclined, nullptr);
      GlobalContext.LastErrorCode = kStatusDeclined;
      return kStatusDeclined;
    }
  }
  // Mode "w" empties an existing file at once, which is why the question has to come first.
  VariableOutputFile = fopen(name, "w");
  if (VariableOutputFile == nullptr) {
    NvarErrorPrint(kStatusCannotOpen, nullptr, name);
    return kStatusCannotOpen;
  }
  return 0;
}

int32_t RetrieveOne(const char *name, int32_t mode) {
  ConsolePrint(kLevelNormal, "Variable: \"%s\" \n", name);
  NvarSupportEntry row = {};
  // An unknown name shows only in verbose output here; the caller learns of it from the status.
  if (FindNvarEntry(name, "", &row, 0) != 0) {
    ConsolePrint(kLevelVerbose1, GetUiText(48), name);
    return kStatusNvarNotFound;
  }
  NvarValue *value = (NvarValue *)calloc(1, sizeof(NvarValue));
  if (value == nullptr) return 5;
  // MaxDataSize picks the way to read: a value up to kNvarPieceSize takes a single ReadNvar, a
  // larger one goes through RetrieveLargeValue.
  int32_t status = row.MaxDataSize <= kNvarPieceSize ? ReadNvar(name, value, mode, 1)
                                                     : RetrieveLargeValue(name, value, mode, 1);
  free(value);
  return status;
}

}  // namespace

bool CloseVariableOutputFile(void) {
  // Nothing open counts as written, so RetrieveVariables can call this after screen output too.
  if (VariableOutputFile == nullptr) return true;
  bool written = CloseOutputFile(VariableOutputFile);
  // Cleared even when the close failed, so that a later call cannot close the same stream again.
  VariableOutputFile = nullptr;
  return written;
}

void DisplaySupportedVariables(int32_t configurableOnly) {
  uint32_t count = 0;
  auto listed = [configurableOnly](const NvarSupportEntry &row) {
    return (row.NvarDetail & kNvarListed) != 0 && (row.NvarDetail & (kNvarHidden | kNvarFuseBacked)) == 0 &&
           row.ExternalName[0] != '\0' && (configurableOnly == 0 || (row.NvarDetail & kNvarConfigurable) != 0);
  };
  // Both passes over the table use the same test, so this count sizes the buffer that the second
  // pass fills.
  for (const NvarSupportEntry &row : NvarSupportTable)
    if (!IsTerminator(row) && listed(row)) ++count;
  // The extra entry keeps the size above zero when no row qualifies, so null means that memory ran
  // out.
  char *entries = (char *)calloc(count + 1, kEntrySize);
  if (entries == nullptr) return;
  uint32_t filled = 0;
  for (const NvarSupportEntry &row : NvarSupportTable) {
    if (IsTerminator(row) || !listed(row)) continue;
    char *entry = entries + filled++ * kEntrySize;
    if (row.Alias[0] != '\0')
      snprintf(entry, kEntrySize, "\"%s\" (same as \"%s\")", row.ExternalName, row.Alias);
    else
      snprintf(entry, kEntrySize, "\"%s\"", row.ExternalName);
  }
  char swap[kEntrySize];
  for (uint32_t i = 0; i < filled; ++i) {
    for (uint32_t j = i + 1; j < filled; ++j) {
      char *a = entries + i * kEntrySize;
      char *b = entries + j * kEntrySize;
      // Sorts by byte value with the quotes as part of the text: "AB C" comes before "AB", because
      // a space (0x20) is below the closing quote (0x22).
      if (b[0] == '\0' || strcmp(a, b) <= 0) continue;
      memcpy(swap, a, kEntrySize);
      memcpy(a, b, kEntrySize);
      memcpy(b, swap, kEntrySize);
    }
  }
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiSupportedVariables));
  ConsolePrint(kLevelNormal, "====================\n\n");
  for (uint32_t i = 0; i < filled; ++i) {
    const char *entry = entries + i * kEntrySize;
    if (entry[0] == '\0') continue;
    ConsolePrint(kLevelNormal, " %s ", entry);
    ConsolePrint(kLevelNormal, "\n");
  }
  free(entries);
}

int32_t RetrieveVariables(void) {
  const char *name = GlobalContext.ReadVariableName != nullptr ? GlobalContext.ReadVariableName : "ALL";
  int32_t mode = kNvarShow;
  if (GlobalContext.OutputFile != nullptr) {
    mode = kNvarWriteLine;
    // Opened before any variable is read, so a declined overwrite ends the command without a
    // query.
    int32_t status = OpenRetrieveOutput(GlobalContext.OutputFile);
    if (status != 0) return status;
  }
  int32_t result = 0;
  if (strcmp(name, "ALL") != 0) {
    result = RetrieveOne(name, mode);
    if (result != 0) NvarErrorPrint(result, nullptr, name);
  } else {
    const uint8_t wanted = mode == kNvarWriteLine ? kRetrieveToFile : kRetrieveToScreen;
    for (const NvarSupportEntry &row : NvarSupportTable) {
      if (IsTerminator(row)) break;
      if (row.ExternalName[0] == '\0' || (row.NvarDetail & kNvarHidden) != 0 || (row.RetrieveMask & wanted) == 0)
        continue;
      char copy[kNvarNameSize];
      snprintf(copy, sizeof copy, "%s", row.ExternalName);
      char *hash = strchr(copy, '#');
      // Changes the first # in the copy and leaves the table row alone: "X #" is read as "X 0".
      if (hash != nullptr) *hash = '0';
      int32_t status = RetrieveOne(copy, mode);
      // Keeps the first failure but goes on with the remaining rows, so one bad variable does not
      // end the run.
      if (result == 0) result = status;
    }
  }
  // Lines that never reached the file (a full volume) are no success.
  if (!CloseVariableOutputFile() && result == 0) {
    // Reached only when the reads succeeded; an earlier failure keeps its own code.
    NvarErrorPrint(kStatusCannotOpen, nullptr, GlobalContext.OutputFile);
    result = kStatusCannotOpen;
  }
  return result;
}

int32_t CommitVariables(void) {
  // Checked before anything is committed; a failure here is returned as it is.
  int32_t status = CheckVarnFunctionalState();
  if (status != 0) {
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiCannotCommit));
    return status;
  }
  int32_t resetRequired = 0;
  status = CommitNvarFiles(&resetRequired);
  if (status != 0) return status;
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiCommitted));
  // The reset follows only a successful commit that asked for one, and comes after the message so
  // that the operator is told first.
  if (resetRequired != 0) PerformGlobalReset();
  return 0;
}
