// The 40-gigabit datapath on the simulated board: CPU time per frame sent
// through the adapter layer, looped by the model through the rings it finds
// via the queue contexts, and read back.
#include "bench/loop_bench.h"

int main(int argc, char **argv) {
  return RunLoopBench({"fortyq", "nic.0 = 3:0.0 8086 1572\n", 0xE0000000u, nullptr}, argc, argv);
}
