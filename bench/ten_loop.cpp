// The 10-gigabit datapath on the simulated board: CPU time per frame sent
// through the adapter layer, looped back by the model's MAC loopback and
// read back. An argument "rev0" after the counts takes a first-generation
// adapter of revision 0, whose rings hold complemented descriptors.
#include <string.h>

#include "bench/loop_bench.h"

namespace {

bool UnitsOnAndLooped(ZYL_ADAPTER *adapter) {
  ZylLinkSettings settings;
  memset(&settings, 0, sizeof(settings));
  if (ZylSetTransmitUnit(adapter, 1) != 0 || ZylSetReceiveUnit(adapter, 1) != 0 ||
      ZylGetLinkSettings(adapter, &settings) != 0)
    return false;
  settings.LoopbackMode = 1;
  return ZylResetLink(adapter, &settings, nullptr) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  const bool rev0 = argc > 3 && strcmp(argv[3], "rev0") == 0;
  const char *board = rev0 ? "nic.0 = 3:0.0 8086 10c6\n" : "nic.0 = 3:0.0 8086 10fb\n";
  return RunLoopBench({rev0 ? "ten-rev0" : "ten", board, 0xE0000000u, UnitsOnAndLooped}, argc, argv);
}
