// Commands whose code has not landed yet answer with their failure status
// through the normal closing path. Each entry here goes away when the real
// one lands.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tool/commands.h"
#include "tool/console.h"
#include "tool/main.h"
#include "tool/state.h"

namespace {
constexpr int32_t kNotBuilt = 2;
}

// Parser
void InstallToolParserTables(void) {}
uint64_t ParseToolCommandLine(uint32_t, char **) { return 0; }
int32_t MapOptionToCommand(void) { return kNotBuilt; }

// Platform access layer
uint32_t ZylInitializeOsLayer(EFI_HANDLE, EFI_SYSTEM_TABLE *) { return 0; }
uint32_t ZylReleaseOsLayer(void) { return 0; }
bool ZylIsDriverUnavailable(void) { return false; }
int32_t PciConfigRead32(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t *value) {
  *value = 0xFFFFFFFF;
  return 1;
}
int32_t PciConfigReadHeader(uint32_t, uint32_t, uint32_t, uint32_t *) { return 1; }
int32_t SmbiosGetFwStatus(uint8_t *, uint32_t *) { return 7; }

// Engine
int32_t PrepareFrulo(uint8_t *) { return kNotBuilt; }
int32_t SendDataClear(void) { return kNotBuilt; }
int32_t GetBootMedia(uint8_t *) { return kNotBuilt; }
int32_t PerformGlobalReset(void) { return kNotBuilt; }
int32_t GetPartId(const char *) { return kNotBuilt; }
int32_t ListTokens(void) { return kNotBuilt; }
int32_t WriteToken(const char *) { return kNotBuilt; }
int32_t DeleteToken(void) { return kNotBuilt; }
int32_t ProvisionHdcpRx(const char *, const char *) { return kNotBuilt; }
int32_t ReadHdcpRxStatus(void) { return kNotBuilt; }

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
