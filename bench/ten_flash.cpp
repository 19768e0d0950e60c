// The 10-gigabit flash on the simulated board: the modelled time of a whole
// flash image written through the layer (sector erases over the bit-banged
// pins, bytes through the flash window) beside the least the part needs for
// the same erases and bytes, and the CPU time it took.
#include <stdio.h>

#include "bench/bench_board.h"
#include "bench/flash_bench.h"
#include "platform/sim/nic/model.h"
#include "platform/sim/nic/tengig/flash.h"

int main() {
  std::string dir = BenchPowerOn("ten_flash", "nic.0 = 4:0.0 8086 10fb\n");
  if (dir.empty()) return 1;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 4, 0, 0);
  if (ZylInitializeAdapter(&location, nullptr, &adapter, 0x60000000u) != 0) {
    fprintf(stderr, "the 10-gigabit adapter did not open\n");
    return 1;
  }
  ZYL_STATUS status =
      BenchFlashImageWrite(adapter, sim::nic::tengig::FlashOf(*sim::nic::FunctionOf(0)), "image through the layer");
  ZylReleaseAdapter(adapter);
  BenchPowerOff(dir);
  return status == 0 ? 0 : 1;
}
