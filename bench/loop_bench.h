// Looped-frame benchmarks: a temporary board with one adapter, started by
// the family's own steps, then CPU time per frame sent through the adapter
// layer, looped by the model and read back.
#pragma once

#include <stdint.h>

#include "src/zyl.h"

struct LoopBench {
  const char *name;       // for the usage line and the temporary board
  const char *boardIni;   // the board with the adapter at bus 3, device 0, function 0
  uint32_t openFlags;
  // The family's steps after a successful start (units on, loopback), or null.
  bool (*prepare)(ZYL_ADAPTER *adapter);
};

// Runs the loop with argv's frame count and size; returns the exit code.
int RunLoopBench(const LoopBench &bench, int argc, char **argv);
