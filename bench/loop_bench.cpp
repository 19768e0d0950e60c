// The looped-frame benchmark's common part.
#include "bench/loop_bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

}  // namespace

int RunLoopBench(const LoopBench &bench, int argc, char **argv) {
  long frames = argc > 1 ? atol(argv[1]) : 100000;
  long size = argc > 2 ? atol(argv[2]) : 1514;
  if (frames <= 0 || size < 14 || size > 9000) {
    fprintf(stderr, "usage: %s [frames] [frame size 14-9000]\n", bench.name);
    return 2;
  }
  std::string pattern = std::string("/tmp/vexa-bench-") + bench.name + "-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const char *dir = mkdtemp(path.data());
  if (dir == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  std::ofstream(std::string(dir) + "/board.ini") << bench.boardIni;
  std::string error;
  if (!sim::PowerOn(dir, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  gST = sim::SystemTable();
  gBS = gST->BootServices;
  gRT = gST->RuntimeServices;
  gImageHandle = sim::ImageHandle();
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  if (ZylInitializeOsLayer(gImageHandle, gST) != 0 ||
      ZylInitializeAdapter(&location, nullptr, &adapter, bench.openFlags) != 0 || ZylStartAdapter(adapter) != 0 ||
      (bench.prepare != nullptr && !bench.prepare(adapter))) {
    fprintf(stderr, "%s: the adapter did not start\n", bench.name);
    return 1;
  }
  std::vector<uint8_t> frame((size_t)size), back(16384);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)i;
  long failed = 0;
  double cpu = CpuSeconds();
  for (long n = 0; n < frames; ++n) {
    frame[0] = (uint8_t)n;
    uint32_t length = (uint32_t)back.size();
    if (ZylTransmitData(adapter, frame.data(), (uint32_t)size, nullptr) != 0 ||
        ZylReceiveData(adapter, back.data(), &length, nullptr) != 0 || length != (uint32_t)size ||
        memcmp(back.data(), frame.data(), length) != 0)
      ++failed;
  }
  double seconds = CpuSeconds() - cpu;
  printf("%-44s %12.2f µs CPU per frame (%ld frames of %ld bytes)%s\n", "looped frame, transmit and receive",
         seconds * 1e6 / (double)frames, frames, size, failed != 0 ? " (some FAILED)" : "");
  ZylStopAdapter(adapter);
  ZylReleaseAdapter(adapter);
  ZylReleaseOsLayer();
  sim::PowerOff();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return failed == 0 ? 0 : 1;
}
