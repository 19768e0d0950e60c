/*
 * Holds the option block and the platform globals, and resets the block to its defaults.
 * ResetGlobalContext touches GlobalContext alone; the other globals keep their values. It must run
 * before options are stored, because it clears the whole block first.
 */
#include "tool/state.h"

#include <string.h>

GLOBAL_CONTEXT GlobalContext;
const char kNoFilePath[] = "NULL";

int32_t VerboseMode;
char VerboseLogFileName[kVerboseLogNameSize];
int32_t PagingRequested;
int32_t HashedDisplay;
uint8_t SkipDataClear;

int32_t JovUnsecuredMode;
int32_t VariablePlatformKind;
int32_t FlashRegionCount = 6;
uint8_t BootMedium = 0xFF;

void ResetGlobalContext(void) {
  memset(&GlobalContext, 0, sizeof(GlobalContext));
  GlobalContext.Prompt = 1;
  GlobalContext.EraseBeforeWrite = 1;
  GlobalContext.Rewrite = 0;
  GlobalContext.Length = 0;
  GlobalContext.LastErrorCode = -1;
  GlobalContext.CloseMnfNo = 0;
  GlobalContext.NoVerify = 0;
  GlobalContext.DescriptorOffset = 16;
  GlobalContext.Generation = -1;
  GlobalContext.FilePath = kNoFilePath;
  GlobalContext.FruloPrepared = 0;
}
