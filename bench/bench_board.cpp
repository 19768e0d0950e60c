// The benches' temporary board.
#include "bench/bench_board.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"
#include "src/zyl.h"

// Counts the CPU time of the whole process, so time spent blocked adds nothing. Only the
// difference between two calls is a duration.
double BenchCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

std::string BenchPowerOn(const char *name, const char *boardIni) {
  std::string pattern = std::string("/tmp/vexa-bench-") + name + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminator.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const char *dir = mkdtemp(path.data());
  if (dir == nullptr) {
    perror("mkdtemp");
    return "";
  }
  // The unnamed stream closes at the end of this statement, so the file is complete before PowerOn
  // gets the directory.
  std::ofstream(std::string(dir) + "/board.ini") << boardIni;
  std::string error;
  if (!sim::PowerOn(dir, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return "";
  }
  // These globals come from the powered board, and the platform access layer is started with two
  // of them, so they are set in between.
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  gImageHandle = sim::ImageHandle();
  if (ZylInitializeOsLayer(gImageHandle, gST) != 0) {
    fprintf(stderr, "%s: the platform access layer did not start\n", name);
    return "";
  }
  return dir;
}

void BenchPowerOff(const std::string &dir) {
  ZylReleaseOsLayer();
  sim::PowerOff();
  // With an error_code, a failed removal doesn't throw.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
