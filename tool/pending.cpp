// Commands whose code has not landed yet answer with their failure status
// through the normal closing path. Each entry here goes away when the real
// one lands.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tool/commands.h"
#include "tool/console.h"
#include "tool/main.h"
#include "tool/profile.h"
#include "tool/state.h"

namespace {
constexpr int32_t kNotBuilt = 2;
}

// Platform access layer

// Variables and fuses
int32_t RetrieveVariables(void) { return kNotBuilt; }
void DisplaySupportedVariables(int32_t) {}
int32_t CommitVariables(void) { return kNotBuilt; }
int32_t GenerateFovFile(const char *) { return kNotBuilt; }
int32_t UpdateVariables(void) { return kNotBuilt; }
int32_t DisplaySupportedFpfs(uint8_t, uint8_t) { return kNotBuilt; }

// Flash
int32_t DisplayFlashImageInfo(void) { return kNotBuilt; }
int32_t DumpFlashToFile(const char *, uint32_t, uint32_t) { return kNotBuilt; }
int32_t BlankCheckFlash(void) { return kNotBuilt; }
int32_t EraseAllFlash(void) { return kNotBuilt; }
int32_t ListSupportedDevices(void) { return kNotBuilt; }
int32_t CloseManufacturing(void) { return kNotBuilt; }
int32_t DisplaySpiBar(void) { return kNotBuilt; }

// Configurable-variable tables (names the variable input file may hold)
bool IsCvarTableName(const char *) { return false; }
bool IsCvarBitDisplayName(const char *) { return false; }
