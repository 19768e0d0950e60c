// The platform primitives of the host build (physical memory through the
// board's memory map, the time-stamp counter from the virtual clock) and the
// virtual clock itself.
#include <stdint.h>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "platform/sim/internal.h"

namespace sim {
namespace {

constexpr uint64_t kDefaultTscMhz = 2400;

uint64_t gNow;  // nanoseconds since power-on
uint64_t gTscMhz = kDefaultTscMhz;

// Every read of the counter costs a little time, so that a loop that waits
// on the counter alone still ends; small enough not to disturb calibration
// against a stall.
constexpr uint64_t kTimeStampReadCostNs = 100;

}  // namespace

void ClockClear() {
  gNow = 0;
  gTscMhz = kDefaultTscMhz;
}

void ClockPowerOn() { gTscMhz = KeyNumber("cpu.tsc_mhz"); }

void ClockDeclare() {
  DeclareKey("cpu.tsc_mhz", KeyType::Number, "2400",
             "time-stamp counter frequency in MHz (ticks per microsecond of the virtual clock)");
  LimitKey("cpu.tsc_mhz", 1, 100000);
}

uint64_t NowNanoseconds() { return gNow; }

void AdvanceNanoseconds(uint64_t ns) {
  uint64_t until = gNow + ns;
  if (until < gNow) until = UINT64_MAX;
  // Timers due on the way fire at their own time, in order.
  FirmwareRunTimers(until);
  if (gNow < until) gNow = until;
}

// The timer runner moves the clock to each expiry before it signals.
void SetNowNanoseconds(uint64_t ns) {
  if (ns > gNow) gNow = ns;
}

uint64_t TimeStampTicksPerMicrosecond() { return gTscMhz; }

}  // namespace sim

void RuntimeLoadEnvironment(void) {
  // getenv reads the process environment on the host: nothing to load.
}

// The physical-memory primitives live beside the memory map (memory.cpp), so
// that an access is one call.

uint64_t ReadTimeStamp(void) {
  sim::AdvanceNanoseconds(sim::kTimeStampReadCostNs);
  unsigned __int128 ticks = (unsigned __int128)sim::NowNanoseconds() * sim::TimeStampTicksPerMicrosecond() / 1000;
  return (uint64_t)ticks;
}
