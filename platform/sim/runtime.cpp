// The platform primitives of the host build (physical memory through the
// board's memory map, the time-stamp counter from the virtual clock) and the
// virtual clock itself.
#include <stdint.h>

#include <map>
#include <utility>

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

// Devices' own timers (busy times that end, replies that arrive), by due
// time, then in the order they were set.
std::multimap<uint64_t, std::pair<uint64_t, std::function<void()>>> &DeviceTimers() {
  static std::multimap<uint64_t, std::pair<uint64_t, std::function<void()>>> timers;
  return timers;
}
uint64_t gNextTimerId;

}  // namespace

void ClockClear() {
  gNow = 0;
  gTscMhz = kDefaultTscMhz;
  DeviceTimers().clear();
  gNextTimerId = 0;
}

uint64_t ScheduleAt(uint64_t ns, std::function<void()> fire) {
  uint64_t id = ++gNextTimerId;
  DeviceTimers().emplace(ns, std::make_pair(id, std::move(fire)));
  return id;
}

void CancelScheduled(uint64_t id) {
  for (auto it = DeviceTimers().begin(); it != DeviceTimers().end(); ++it)
    if (it->second.first == id) {
      DeviceTimers().erase(it);
      return;
    }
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
  // Timers due on the way fire at their own time, in order; a device timer
  // may set another one that is due before until too.
  for (;;) {
    auto first = DeviceTimers().begin();
    if (first == DeviceTimers().end() || first->first > until) break;
    FirmwareRunTimers(first->first);
    SetNowNanoseconds(first->first);
    std::function<void()> fire = std::move(first->second.second);
    DeviceTimers().erase(first);
    if (fire) fire();
  }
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
