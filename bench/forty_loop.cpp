// The 40-gigabit datapath on the simulated board: CPU time per frame sent
// through the adapter layer, looped by the model through the rings it finds
// via the queue contexts, and read back.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "adapters/module5/yolv_i.h"
#include "bench/bench_board.h"

namespace {

}  // namespace

int main(int argc, char **argv) {
  long frames = argc > 1 ? atol(argv[1]) : 100000;
  long size = argc > 2 ? atol(argv[2]) : 1514;
  if (frames <= 0 || size < 14 || size > 9000) {
    fprintf(stderr, "usage: forty_loop [frames] [frame size 14-9000]\n");
    return 2;
  }
  std::string dir;
  if (!BenchPowerOn("nic.0 = 3:0.0 8086 1572\n", &dir)) return 1;
  ZYL_ADAPTER *adapter = BenchOpenAdapter(3, 0xE0000000u);
  if (adapter == nullptr || ZylStartAdapter(adapter) != 0) {
    fprintf(stderr, "the 40-gigabit adapter did not start\n");
    return 1;
  }
  std::vector<uint8_t> frame((size_t)size), back(16384);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint8_t)i;
  long failed = 0;
  double cpu = BenchCpuSeconds();
  for (long n = 0; n < frames; ++n) {
    frame[0] = (uint8_t)n;
    uint32_t length = (uint32_t)back.size();
    if (ZylTransmitData(adapter, frame.data(), (uint32_t)size, nullptr) != 0 ||
        ZylReceiveData(adapter, back.data(), &length, nullptr) != 0 || length != (uint32_t)size ||
        memcmp(back.data(), frame.data(), length) != 0)
      ++failed;
  }
  double seconds = BenchCpuSeconds() - cpu;
  printf("%-44s %12.2f µs CPU per frame (%ld frames of %ld bytes)%s\n", "looped frame, transmit and receive",
         seconds * 1e6 / (double)frames, frames, size, failed != 0 ? " (some FAILED)" : "");
  ZylStopAdapter(adapter);
  BenchPowerOff(dir, adapter);
  return failed == 0 ? 0 : 1;
}
