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
bool ZylIsDriverUnavailable(void) { return false; }
int32_t SmbiosGetFwStatus(uint8_t *, uint32_t *) { return 7; }



// Flash
int32_t SpiUtilitiesInit(void) { return kNotBuilt; }
int32_t SpiGetRegionLocation(int32_t, uint32_t *, uint32_t *, int32_t) { return kNotBuilt; }
void FreeFlashPartsList(void) {}
int32_t DisableBiosWriteProtection(void) { return kNotBuilt; }
int32_t DisplayFlashImageInfo(void) { return kNotBuilt; }
int32_t WriteFileToFlash(const char *, uint32_t, uint32_t) { return kNotBuilt; }
int32_t DumpFlashToFile(const char *, uint32_t, uint32_t) { return kNotBuilt; }
int32_t VerifyFlash(const char *, uint32_t, uint32_t) { return kNotBuilt; }
int32_t BlankCheckFlash(void) { return kNotBuilt; }
int32_t EraseAddress(uint32_t, uint32_t) { return kNotBuilt; }
int32_t EraseAllFlash(void) { return kNotBuilt; }
int32_t ListSupportedDevices(void) { return kNotBuilt; }
int32_t DisplaySpiBar(void) { return kNotBuilt; }
int32_t RunDataClear(void) { return kNotBuilt; }

// SPI platform queries and flash read and write of the flash code
int32_t GetSpiBaseAddress(uint32_t *) { return kNotBuilt; }
int32_t SpiControllerInitQuiet(uint32_t, uint32_t *, uint32_t *, uint32_t) { return 0; }
int32_t SpiIsLockedDown(uint32_t) { return 0; }
int32_t SpiIsLockedDownCopy(uint32_t) { return 0; }
int32_t IsFwCapabilityBit2Clear(int32_t *out) {
  if (out != nullptr) *out = 0;
  return 0;
}
int32_t IsGraphicsDevicePresent(int32_t *flag) {
  if (flag != nullptr) *flag = 0;
  return 0;
}
int32_t FindInstalledWirelessDevice(uint8_t *) { return 0; }
int32_t SpiCheckRangeAccess(uint32_t, uint32_t, int32_t) { return 1; }
int32_t ReadFlashToBuffer(uint8_t **, uint32_t, uint32_t *, int32_t) { return kNotBuilt; }
int32_t WriteBufferToFlash(const uint8_t *, uint32_t, uint32_t, int32_t) { return kNotBuilt; }
