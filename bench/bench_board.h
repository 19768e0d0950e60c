// What the benchmarks share: CPU time, and a board of their own in a
// temporary directory with its firmware tables in place and, for the
// adapter benchmarks, the adapter layer up.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "src/zyl.h"

inline double BenchCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Powers a board with this board.ini on; false (with the reason on stderr)
// when it does not come up.
inline bool BenchPowerOn(const char *boardIni, std::string *dir) {
  char pattern[] = "/tmp/vexa-bench-XXXXXX";
  const char *made = mkdtemp(pattern);
  if (made == nullptr) {
    perror("mkdtemp");
    return false;
  }
  *dir = made;
  std::ofstream(*dir + "/board.ini") << boardIni;
  std::string error;
  if (!sim::PowerOn(dir->c_str(), &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  gImageHandle = sim::ImageHandle();
  return true;
}

// The adapter at bus:0.0 opened with flags, the layer started first.
inline ZYL_ADAPTER *BenchOpenAdapter(uint8_t bus, uint32_t flags) {
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, bus, 0, 0);
  if (ZylInitializeOsLayer(gImageHandle, gST) != 0 || ZylInitializeAdapter(&location, nullptr, &adapter, flags) != 0)
    return nullptr;
  return adapter;
}

inline void BenchPowerOff(const std::string &dir, ZYL_ADAPTER *adapter) {
  if (adapter != nullptr) {
    ZylReleaseAdapter(adapter);
    ZylReleaseOsLayer();
  }
  sim::PowerOff();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
