/*
 * Runs the data clear by one of two routes, chosen by JovUnsecuredMode. The unsecured route looks
 * its region up through the descriptor, lifts BIOS write protection and only then erases. The
 * other polls PrepareFrulo, a second apart, before it sends the clear request, and MapEngineResult
 * turns the outcome into a tool status.
 */
#include "tool/spi/dataclear.h"

#include "tool/console.h"
#include "tool/engine/commands.h"
#include "tool/spi/descriptor.h"
#include "tool/spi/startup.h"
#include "tool/spi/write.h"
#include "tool/state.h"
#include "tool/util.h"
#include "tool/status.h"

namespace {

constexpr int32_t kRegionDeviceExpansion = 32;
constexpr uint32_t kClearedBytes = 4;

constexpr uint8_t kPrepareNotStarted = 0;
constexpr uint8_t kPrepareInProgress = 1;
constexpr uint8_t kPrepareDone = 2;
constexpr uint64_t kPrepareLimitMs = 30000;
constexpr uint32_t kPreparePollMs = 1000;

int32_t ClearDeviceExpansion(void) {
  uint32_t base = 0, size = 0;
  int32_t status = SpiGetRegionLocation(kRegionDeviceExpansion, &base, &size, 1);
  if (status != 0) {
    ConsolePrint(kLevelVerbose1, "Device expansion region not found ");
    return status;
  }
  // A base of 0 is treated as a bad entry, and the region must hold at least the four bytes
  // cleared below.
  if (base == 0 || size < kClearedBytes) {
    ConsolePrint(kLevelVerbose1, "Device expansion region address and length incorrect. ");
    return kStatusBadDeviceExpansion;
  }
  if (DisableBiosWriteProtection() != 0) {
    ConsolePrint(kLevelVerbose1, "Unable to unlock the bios region");
    return kStatusWriteProtection;
  }
  status = EraseAddress(base, kClearedBytes);
  if (status != 0) ConsolePrint(kLevelVerbose1, "Unable to clear device expansion region ");
  return status;
}

// Translates the listed engine results, such as 5 to 558; an unlisted one passes through
// unchanged.
int32_t MapEngineResult(int32_t result) {
  switch (result) {
    case 0: return 0;
    case 5: return 558;
    case 137: return 559;
    case 141: return 560;
    case 252: return 562;
    case 254: return 561;
    case 255: return 563;
    default: return result;
  }
}

}  // namespace

int32_t RunDataClear(void) {
  if (JovUnsecuredMode) return ClearDeviceExpansion();
  TIME_STAMP start, now;
  GetTimeStamp(&start);
  uint8_t flags = kPrepareNotStarted;
  int32_t status;
  for (;;) {
    status = PrepareFrulo(&flags);
    if (status != 0 || flags == kPrepareDone) break;
    SleepMilliseconds(kPreparePollMs);
    uint64_t elapsed = 0;
    // A failing clock ends the wait, since the time limit cannot be enforced without it.
    if (GetTimeStamp(&now) != 0 || GetElapsedMilliseconds(&start, &now, &elapsed) != 0) return kStatusPrepareFailed;
    if ((flags != kPrepareNotStarted && flags != kPrepareInProgress) || elapsed >= kPrepareLimitMs) break;
  }
  if (status == 0) {
    // No error, yet still not started: the time limit has run out.
    if (flags == kPrepareNotStarted) return kStatusPrepareFailed;
    if (!SkipDataClear) status = SendDataClear();
  }
  return MapEngineResult(status);
}
