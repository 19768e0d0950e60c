// The 40-gigabit datapath on the simulated board: CPU time per frame sent
// through the adapter layer, looped by the model through the rings it finds
// via the queue contexts, and read back.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/module5/yolv_i.h"
#include "platform/runtime/runtime.h"
#include "platform/sim/board.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char **argv) {
  long frames = argc > 1 ? atol(argv[1]) : 100000;
  long size = argc > 2 ? atol(argv[2]) : 1514;
  if (frames <= 0 || size < 14 || size > 9000) {
    fprintf(stderr, "usage: forty_loop [frames] [frame size 14-9000]\n");
    return 2;
  }
  char pattern[] = "/tmp/vexa-bench-fortyq-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (dir == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  std::ofstream(std::string(dir) + "/board.ini") << "nic.0 = 3:0.0 8086 1572\n";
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
      ZylInitializeAdapter(&location, nullptr, &adapter, 0xE0000000u) != 0 || ZylStartAdapter(adapter) != 0) {
    fprintf(stderr, "the 40-gigabit adapter did not start\n");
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
