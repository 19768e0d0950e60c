// The option/state block: the one record through which the command line
// reaches the commands, and the globals the parser and main set beside it.
#pragma once

#include <stdint.h>

// Region bits of the region selector.
constexpr int32_t kRegionDescriptor = 1;
constexpr int32_t kRegionBios = 2;
constexpr int32_t kRegionVarn = 4;
constexpr int32_t kRegionGbe = 8;
constexpr int32_t kRegionPdr = 16;

constexpr int kPartFileSize = 256;
constexpr int kVerboseLogNameSize = 128;

struct GLOBAL_CONTEXT {
  uint32_t Address;
  uint32_t Length;
  uint32_t SpiBar;
  const char *FilePath;
  char PartFile[kPartFileSize];
  const char *InputFile;
  const char *OutputFile;
  const char *VariableName;
  const char *VariableValue;
  int32_t EraseBeforeWrite;
  int32_t Rewrite;
  int32_t Prompt;
  int32_t LastErrorCode;
  int32_t RegionSelector;
  int32_t Command;
  int32_t InputFileGiven;
  const char *ReadVariableName;
  int32_t AltDisableValue;
  int32_t CloseMnfNo;
  int32_t NoVerify;
  int32_t SaveGbeMacAddress;
  int32_t SaveGbeSubsystemIds;
  int32_t Generation;
  int32_t DescriptorOffset;
  const char *SecondFilePath;
  int32_t FruloPrepared;
  int32_t CloseMnfEc;
  int32_t CloseMnfLegacy;
};

extern GLOBAL_CONTEXT GlobalContext;
// FilePath until a file option names one.
extern const char kNoFilePath[];

// Written by the parser's rules.
extern int32_t VerboseMode;
extern char VerboseLogFileName[kVerboseLogNameSize];
extern int32_t PagingRequested;
extern int32_t HashedDisplay;
extern uint8_t SkipDataClear;

// Platform globals that main sets.
extern int32_t JovUnsecuredMode;
extern int32_t VariablePlatformKind;
extern int32_t FlashRegionCount;
extern uint8_t BootMedium;

// Boot medium value of the SPI flash.
constexpr uint8_t kBootMediumSpi = 2;

// Clears the block and sets the defaults main starts from.
void ResetGlobalContext(void);
