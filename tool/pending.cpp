// Pieces whose code has not landed yet answer with their failure status
// through the normal closing path. Each entry here goes away when the real
// one lands.
#include <stdint.h>

#include "tool/commands.h"

namespace {
constexpr int32_t kNotBuilt = 2;
}

// SPI platform queries and flash reads used by the capability flags and
// close manufacturing.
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
int32_t ReadFlashToBuffer(uint8_t **, uint32_t, uint32_t *, int32_t) { return kNotBuilt; }
