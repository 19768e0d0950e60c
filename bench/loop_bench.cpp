// The looped-frame benchmark's common part.
#include "bench/loop_bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/bench_board.h"

// Returns 2 for bad arguments, 1 when the board or adapter didn't start or any frame failed, and 0
// otherwise.
int RunLoopBench(const LoopBench &bench, int argc, char **argv) {
  long frames = argc > 1 ? atol(argv[1]) : 100000;
  long size = argc > 2 ? atol(argv[2]) : 1514;
  // 14 bytes is a bare Ethernet header; the upper limit stays well below the 16384-byte receive
  // buffer.
  if (frames <= 0 || size < 14 || size > 9000) {
    fprintf(stderr, "usage: %s [frames] [frame size 14-9000]\n", bench.name);
    return 2;
  }
  std::string dir = BenchPowerOn(bench.name, bench.boardIni);
  if (dir.empty()) return 1;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  // The order counts: prepare runs only on an adapter that has been opened and started, and a null
  // prepare counts as success.
  if (ZylInitializeAdapter(&location, nullptr, &adapter, bench.openFlags) != 0 || ZylStartAdapter(adapter) != 0 ||
      (bench.prepare != nullptr && !bench.prepare(adapter))) {
    fprintf(stderr, "%s: the adapter did not start\n", bench.name);
    return 1;
  }
  std::vector<uint8_t> frame((size_t)size), back(16384);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)i;
  long failed = 0;
  double cpu = BenchCpuSeconds();
  for (long n = 0; n < frames; ++n) {
    // Makes neighbouring frames differ, so a stale receive buffer fails the comparison.
    frame[0] = (uint8_t)n;
    // Capacity on the way in, received size on the way out, so it is set anew for each frame.
    uint32_t length = (uint32_t)back.size();
    // There is no polling: the frame has to be ready at the first receive after its transmit, or
    // it counts as failed. Failed rounds stay in the time and in the average.
    if (ZylTransmitData(adapter, frame.data(), (uint32_t)size, nullptr) != 0 ||
        ZylReceiveData(adapter, back.data(), &length, nullptr) != 0 || length != (uint32_t)size ||
        memcmp(back.data(), frame.data(), length) != 0)
      ++failed;
  }
  double seconds = BenchCpuSeconds() - cpu;
  printf("%-44s %12.2f µs CPU per frame (%ld frames of %ld bytes)%s\n", "looped frame, transmit and receive",
         seconds * 1e6 / (double)frames, frames, size, failed != 0 ? " (some FAILED)" : "");
  ZylStopAdapter(adapter);
  ZylReleaseAdapter(adapter);
  BenchPowerOff(dir);
  return failed == 0 ? 0 : 1;
}
