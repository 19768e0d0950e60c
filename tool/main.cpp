// The tool's own entry: one command per run. Defaults, parse, verbose log,
// banner, platform layer, platform identification, firmware status, one
// command, closing message, release, exit code.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/runtime/runtime.h"
#include "tool/commands.h"
#include "tool/console.h"
#include "tool/main.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/status.h"
#include "tool/util.h"

namespace {

constexpr int kMaxArguments = 256;
constexpr const char kToolVersion[] = "4.0.0.1235";
constexpr const char kImageName[] = "VexaEfi.efi";
constexpr const char kDefaultPartFile[] = "fparts.txt";
constexpr const char kDefaultFovFile[] = "Vexa.cfg";

// Status codes main raises itself.

// UI and closing texts.
constexpr int32_t kUiErrorPrefix = 84;
constexpr int32_t kToolTextSuccess = 0;
constexpr int32_t kToolTextFailure = 1;
constexpr int32_t kToolTextCleanupFailed = 4;
constexpr int32_t kToolTextTitle = 5;


// Rule sequence ids that main dispatches itself.
constexpr uint32_t kSequenceVersion = 2;
constexpr uint32_t kSequenceRead = 33;
constexpr uint32_t kSequenceVars = 34;
constexpr uint32_t kSequenceCommit = 35;
constexpr uint32_t kSequenceProvisionHdcp = 44;
constexpr uint32_t kSequenceReadHdcp = 45;

// Command codes of MapOptionToCommand.
enum CommandCode : int32_t {
  kCmdImageInfo = 1,
  kCmdWrite = 2,
  kCmdDump = 3,
  kCmdVerify = 4,
  kCmdBlankCheck = 5,
  kCmdErase = 6,
  kCmdList = 7,
  kCmdCfgGen = 10,
  kCmdUpdate = 11,
  kCmdCvars = 12,
  kCmdCloseMnf = 13,
  kCmdGlobalReset = 14,
  kCmdFpfs = 17,
  kCmdSpiBar = 23,
  kCmdGetPid = 24,
  kCmdListTokens = 25,
  kCmdWriteToken = 26,
  kCmdEraseToken = 27,
  kCmdDataClear = 28,
};


char *ArgumentCopies[kMaxArguments];
int32_t OsLayerStarted;

struct GenerationRow {
  uint32_t deviceId;
  int32_t generation;
};
constexpr GenerationRow kGenerations[] = {
    {0x0A9A, 15}, {0x0A9C, 15}, {0x0A9E, 15}, {0x1A9A, 15}, {0x1A9C, 15}, {0x1A9E, 15},
    {0x5A9A, 16}, {0x5A9C, 16}, {0x5A9E, 16}, {0x319A, 17}, {0x319C, 17}, {0x319E, 17},
};

// Copies at most 256 words; further words are ignored.
bool CopyArguments(int argc, CHAR16 **argv, uint32_t *count) {
  *count = 0;
  for (int i = 0; i < argc && i < kMaxArguments; ++i) {
    if (argv[i] == nullptr) return false;
    // Only the low byte of each unit is kept: a unit above 0xFF would read as
    // another character (U+012D as '-'), so the word is refused instead.
    for (const CHAR16 *p = argv[i]; *p != 0; ++p)
      if (*p > 0xFF) return false;
    // A word lost to a failed copy may be a region option, and the write
    // would then cover the whole flash: fail the whole command line instead.
    char *copy = WideArgToNarrow(argv[i]);
    if (copy == nullptr) return false;
    ArgumentCopies[i] = copy;
    *count = (uint32_t)(i + 1);
  }
  return true;
}

bool IsOnce(int32_t code) { return code == GlobalContext.LastErrorCode; }

// Whether a name is one of the command's files (the parts list under the
// name it will be read by); names compare ignoring case, as the firmware's
// file system does.
bool NamesACommandFile(const char *name, const char *partFile, const char *outputFile) {
  if (name == nullptr || name[0] == '\0') return false;
  const char *const files[] = {GlobalContext.FilePath, GlobalContext.SecondFilePath, GlobalContext.InputFile,
                               outputFile, partFile};
  for (const char *file : files)
    if (file != nullptr && file != kNoFilePath && SafeStrcmp(file, name) == 0) return true;
  return false;
}

void PrintBanner(void) {
  ConsolePrint(kLevelNormal, "\n%s  Version: %s\n", GetToolText(kToolTextTitle), kToolVersion);
  ConsolePrint(kLevelNormal, "One command per run; use -? for the options and -EXP for examples.\n\n");
}

// Prints a status code's text at the error level, followed by end.
// Nothing here fills the text's conversions (a code the engine passed up
// may be any code): they are left out.
void PrintBareStatusText(int32_t status, const char *end) {
  char text[kStatusTextSize];
  StatusTextWithoutArguments(status, text, sizeof text);
  ConsolePrint(kLevelError, "%s%s", text, end);
}

// The closing line of a run: success, or the code's report (unless it was
// already reported) and the failure line.
void PrintClosingMessage(int32_t status) {
  if (status == 0) {
    ConsolePrint(kLevelSuccess, "%s", GetToolText(kToolTextSuccess));
    return;
  }
  if (!IsOnce(status)) {
    ConsolePrint(kLevelError, GetUiText(kUiErrorPrefix), status);
    PrintBareStatusText(status, "");
  }
  ConsolePrint(kLevelError, "%s", GetToolText(kToolTextFailure));
}

bool IdentifyPlatform(void) {
  uint32_t deviceId = 0;
  GetVoskDeviceId(&deviceId);
  for (const GenerationRow &row : kGenerations) {
    if (row.deviceId != deviceId) continue;
    GlobalContext.Generation = row.generation;
    if (row.generation == 15) {
      VariablePlatformKind = 2;
      BootMedium = 0;
    } else {
      VariablePlatformKind = 1;
    }
    FlashRegionCount = 6;
    return true;
  }
  return false;
}

int32_t RunEngineCommand(int32_t command, uint32_t fwsts2) {
  int32_t status = 0;
  switch (command) {
    case kCmdCfgGen:
      if (GlobalContext.OutputFile == nullptr) GlobalContext.OutputFile = kDefaultFovFile;
      status = CheckFwStateForCommand(fwsts2, 0);
      if (status == 0) status = GenerateFovFile(GlobalContext.OutputFile);
      break;
    case kCmdUpdate:
      status = CheckFwStateForCommand(fwsts2, 0);
      if (status == 0) status = UpdateVariables();
      break;
    case kCmdCvars:
      DisplaySupportedVariables(1);
      break;
    case kCmdGlobalReset:
      status = PerformGlobalReset();
      break;
    case kCmdFpfs:
      status = DisplaySupportedFpfs(3, 0);
      break;
    case kCmdGetPid:
      status = CheckFwStateForCommand(fwsts2, 0);
      if (status == 0) status = GetPartId(GlobalContext.FilePath);
      break;
    case kCmdListTokens:
      status = ListTokens();
      break;
    case kCmdWriteToken:
      status = WriteToken(GlobalContext.FilePath);
      break;
    case kCmdEraseToken:
      status = DeleteToken();
      break;
  }
  return status;
}

bool IsEngineCommand(int32_t command) {
  switch (command) {
    case kCmdCfgGen:
    case kCmdUpdate:
    case kCmdCvars:
    case kCmdGlobalReset:
    case kCmdFpfs:
    case kCmdGetPid:
    case kCmdListTokens:
    case kCmdWriteToken:
    case kCmdEraseToken:
      return true;
    default:
      return false;
  }
}

// Whether the command line parsed and asks for more than help or examples.
bool RunsACommand(uint64_t parse) {
  return (parse & kParseOk) != 0 && (parse & (kParseHelpShown | kParseExamplesShown)) == 0;
}

// Whether the rule sequence itself names the command, which prints its own
// closing lines.
bool IsSequenceCommand(uint32_t sequence) {
  switch (sequence) {
    case kSequenceRead:
    case kSequenceVars:
    case kSequenceCommit:
    case kSequenceProvisionHdcp:
    case kSequenceReadHdcp:
      return true;
    default:
      return false;
  }
}

// Whether the command writes the variable file under its default name.
bool GeneratesDefaultFovFile(uint64_t parse) {
  return RunsACommand(parse) && CommandOfOption(GlobalContext.Command) == kCmdCfgGen;
}

// Whether the parsed command is a flash command, which loads the parts list.
bool LoadsPartsList(uint64_t parse) {
  const uint32_t sequence = (uint32_t)(parse >> 32);
  if (!RunsACommand(parse) || sequence == kSequenceVersion || IsSequenceCommand(sequence)) return false;
  const int32_t command = CommandOfOption(GlobalContext.Command);
  return command > 0 && !IsEngineCommand(command);
}

bool IsWholeOrBios(void) {
  return GlobalContext.RegionSelector == 0 || GlobalContext.RegionSelector == kRegionBios;
}

int32_t RunSpiCommand(int32_t command, uint32_t fwsts2) {
  int32_t status = 0;
  switch (command) {
    case kCmdImageInfo:
      return DisplayFlashImageInfo();
    case kCmdWrite:
      if (IsWholeOrBios() && DisableBiosWriteProtection() != 0) return kStatusWriteProtection;
      return WriteFileToFlash(GlobalContext.FilePath, GlobalContext.Address, GlobalContext.Length);
    case kCmdDump:
      return DumpFlashToFile(GlobalContext.FilePath, GlobalContext.Address, GlobalContext.Length);
    case kCmdVerify:
      return VerifyFlash(GlobalContext.FilePath, GlobalContext.Address, GlobalContext.Length);
    case kCmdBlankCheck:
      return BlankCheckFlash();
    case kCmdErase:
      if (IsWholeOrBios() && DisableBiosWriteProtection() != 0) return kStatusWriteProtection;
      if (!GlobalContext.FruloPrepared && GlobalContext.RegionSelector != kRegionPdr &&
          GlobalContext.RegionSelector != kRegionDescriptor) {
        ConsolePrint(kLevelVerbose1, "Need to Prepare Frulo ...\n");
        status = RunDataClear();
        if (status != 0) return status;
      }
      if (GlobalContext.RegionSelector != 0 || GlobalContext.Address != 0 || GlobalContext.Length != 0)
        return EraseAddress(GlobalContext.Address, GlobalContext.Length);
      return EraseAllFlash();
    case kCmdList:
      return ListSupportedDevices();
    case kCmdCloseMnf:
      status = CheckFwStateForCommand(fwsts2, 0);
      if (status == 0) status = DisableBiosWriteProtection();
      if (status == 0) status = CloseManufacturing();
      return status;
    case kCmdSpiBar:
      return DisplaySpiBar();
    case kCmdDataClear:
      return RunDataClear();
  }
  return 0;
}

}  // namespace

char *WideArgToNarrow(const CHAR16 *wide) {
  if (wide == nullptr) return nullptr;
  size_t length = 0;
  while (wide[length] != 0) ++length;
  char *narrow = (char *)calloc(length + 1, 1);
  if (narrow == nullptr) return nullptr;
  for (size_t i = 0; i < length; ++i) {
    char c = (char)(wide[i] & 0xFF);
    if (c == 0) break;
    narrow[i] = c;
  }
  return narrow;
}

int32_t StartOsLayer(void) {
  OsLayerStarted = 1;
  uint32_t status = ZylInitializeOsLayer(gImageHandle, gST);
  if (status == 0 && (gST->ConOut == nullptr || gST->ConIn == nullptr)) {
    ErrorReport(kStatusNotSupported);
    ConsolePrint(kLevelNormal, "\n");
    return kStatusNotSupported;
  }
  SetConsoleOutput(gST->ConOut);
  return (int32_t)status;
}

void ReleaseResources(void) {
  for (int i = 0; i < kMaxArguments && ArgumentCopies[i] != nullptr; ++i) {
    free(ArgumentCopies[i]);
    ArgumentCopies[i] = nullptr;
  }
  if (OsLayerStarted != 1) return;
  OsLayerStarted = 0;
  uint32_t status = ZylReleaseOsLayer();
  if (status == 0) return;
  if (status == ZylStatusInitializationFailed() && ZylIsDriverUnavailable()) return;
  ConsolePrint(kLevelWarning, "%s", GetToolText(kToolTextCleanupFailed));
}

int32_t CanOpenErrorLog(void) {
  FILE *f = fopen("error.log", "a+");
  if (f == nullptr) return -1;
  fclose(f);
  return 0;
}

int32_t WriteLastErrorToLog(const char *text) {
  if (text == nullptr) text = GetLastErrorText();
  if (text == nullptr || text[0] == '\0') return 0;
  return WriteBufferToFile("error.log", (const uint8_t *)text, (uint32_t)strlen(text), 1);
}

int32_t GetExitCode(int32_t status) {
  int32_t logOpened = CanOpenErrorLog();
  if (status != 0 && logOpened == 0) WriteLastErrorToLog(nullptr);
  if (status == 0) return 0;
  if (status == kStatusWarningsOnly) return 2;
  return 1;
}

namespace vexa {

int main(int argc, CHAR16 **argv) {
  uint32_t fwsts[6] = {};
  int32_t status = 0;

  ResetGlobalContext();
  InstallToolParserTables();

  uint32_t count = 0;
  uint64_t parse = 0;
  if (CopyArguments(argc, argv, &count)) parse = ParseToolCommandLine(count, ArgumentCopies);

  SetVerboseMode(VerboseMode);
  // A log name too long for its field was cut short: never create a log file
  // under a name the operator did not give.
  const char *logName = ParserCutStringField() == VerboseLogFileName ? "" : VerboseLogFileName;
  // The log is created empty: under the name of a file the command reads or
  // writes it would destroy that file before the command runs.
  const char *partFile = GlobalContext.PartFile;
  if (partFile[0] == '\0' && LoadsPartsList(parse)) partFile = kDefaultPartFile;
  const char *outputFile = GlobalContext.OutputFile;
  if (outputFile == nullptr && GeneratesDefaultFovFile(parse)) outputFile = kDefaultFovFile;
  if (NamesACommandFile(logName, partFile, outputFile) || OpenVerboseLog(logName) != 0) {
    ErrorReport(kStatusVerboseLog, VerboseLogFileName);
    int32_t code = GetExitCode(kStatusVerboseLog);
    ReleaseResources();
    return code;
  }
  PrintBanner();

  if ((parse & kParseOk) == 0) {
    ErrorReport(kStatusInvalidParameterValue);
    int32_t code = GetExitCode(kStatusInvalidParameterValue);
    ReleaseResources();
    return code;
  }
  if (StartOsLayer() != 0) {
    ErrorReport(kStatusDriverLoad);
    int32_t code = GetExitCode(kStatusDriverLoad);
    ReleaseResources();
    return code;
  }
  uint32_t sequence = (uint32_t)(parse >> 32);
  if ((parse & (kParseHelpShown | kParseExamplesShown)) != 0 || sequence == kSequenceVersion) {
    int32_t code = GetExitCode(0);
    ReleaseResources();
    return code;
  }
  if (GlobalContext.PartFile[0] == '\0') strcpy(GlobalContext.PartFile, kDefaultPartFile);

  if (!IdentifyPlatform()) {
    if (!IsOnce(kStatusWrongPlatform)) ErrorReportOnce(kStatusWrongPlatform, kImageName);
    int32_t code = GetExitCode(kStatusWrongPlatform);
    ReleaseResources();
    return code;
  }

  status = ReadFwStatusRegisters(&fwsts[0], &fwsts[1], &fwsts[2], &fwsts[3], &fwsts[4], &fwsts[5], VerboseMode);
  if (status != 0) {
    ConsolePrint(kLevelWarning, "Reading FW Status failed!\n");
    FreeFlashPartsList();
    int32_t code = GetExitCode(status);
    ReleaseResources();
    return code;
  }
  JovUnsecuredMode = ((fwsts[0] >> kFwsts1ModeShift) & kFwsts1ModeMask) == kModeUnsecuredJumper ? 1 : 0;
  const uint32_t fwsts2 = fwsts[1];

  // Commands chosen by their rule sequence print their own closing lines.
  if (IsSequenceCommand(sequence)) {
    if (sequence != kSequenceVars) status = CheckFwStateForCommand(fwsts2, 1);
    if (status == 0) {
      if (sequence == kSequenceRead) {
        status = RetrieveVariables();
        if (status != 0)
          ConsolePrint(kLevelError, "\nRetrieve Operation: Failed\n");
        else
          ConsolePrint(kLevelSuccess, "\nRetrieve Operation: Successful\n");
      } else if (sequence == kSequenceVars) {
        DisplaySupportedVariables(0);
      } else if (sequence == kSequenceCommit) {
        status = CommitVariables();
        if (status != 0) {
          ConsolePrint(kLevelError, GetUiText(kUiErrorPrefix), status);
          PrintBareStatusText(status, "\n");
          ConsolePrint(kLevelError, "\nCommit Operation: Failed \n");
        } else {
          ConsolePrint(kLevelSuccess, "\nCommit Operation: Successful \n");
        }
      } else if (sequence == kSequenceProvisionHdcp) {
        ConsolePrint(kLevelNormal, "\nHDCP Rx provisioning underway, please wait.\n");
        status = ProvisionHdcpRx(GlobalContext.FilePath, GlobalContext.SecondFilePath);
        if (status != 0) {
          ErrorReport(status);
        } else {
          ConsolePrint(kLevelNormal, "\nHDCP Provisioning Operation: Successful\n");
          ConsolePrint(kLevelNormal, "\nPlatform must now be rebooted\n");
        }
      } else {
        status = ReadHdcpRxStatus();
        if (status == 0) {
          ConsolePrint(kLevelNormal, "\nHDCP Rx has been provisioned.\n");
        } else if (status == kStatusHdcpNotProvisioned) {
          ErrorReport(status);
          ConsolePrint(kLevelWarning, "\nHDCP Rx has NOT been provisioned.\n");
        } else {
          ErrorReport(status);
        }
      }
    }
    ReleaseResources();
    return GetExitCode(status);
  }

  status = MapOptionToCommand();
  if (status != 0) {
    ErrorReport(status);
    ReleaseResources();
    return GetExitCode(status);
  }
  const int32_t command = GlobalContext.Command;

  if (IsEngineCommand(command)) {
    status = RunEngineCommand(command, fwsts2);
    PrintClosingMessage(status);
    ReleaseResources();
    return GetExitCode(status);
  }

  // Flash commands (and the few that reach no operation) need the boot medium.
  status = GetBootMedia(&BootMedium);
  if (status != 0) {
    ErrorReportOnce(status);
    int32_t code = GetExitCode(status);
    ReleaseResources();
    return code;
  }

  if (GlobalContext.RegionSelector != 0) {
    status = SpiUtilitiesInit();
    if (status == 0)
      status = SpiGetRegionLocation(GlobalContext.RegionSelector, &GlobalContext.Address, &GlobalContext.Length, 1);
    if (status != 0) {
      ErrorReportOnce(status);
      GlobalContext.LastErrorCode = status;
      FreeFlashPartsList();
      int32_t code = GetExitCode(status);
      ReleaseResources();
      return code;
    }
  }

  if (BootMedium == kBootMediumSpi) {
    if (GlobalContext.SpiBar == 0) status = SpiUtilitiesInit();
    if (status == 0) status = RunSpiCommand(command, fwsts2);
  } else if (command >= kCmdImageInfo && command <= kCmdList) {
    status = kStatusSpiComm;
  } else if (command == kCmdCloseMnf) {
    status = CloseManufacturing();
  }

  PrintClosingMessage(status);
  FreeFlashPartsList();
  int32_t code = GetExitCode(status);
  ReleaseResources();
  return code;
}

}  // namespace vexa
