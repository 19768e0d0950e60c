// The gigabit flash on the simulated board: a whole image through each
// path it takes (a discrete controller's flash window with erases over the
// FLA pins, sabro's flash software interface) against the least the part
// needs.
#include <stdio.h>

#include <string>

#include "bench/bench_board.h"
#include "bench/flash_bench.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/model.h"

namespace {

bool Run(const char *name, const char *device) {
  std::string ini = std::string("nic.0 = 3:0.0 8086 ") + device + "\ngigabit.nvm_flash = 0xC22415\n";
  std::string dir = BenchPowerOn("gig_flash", ini.c_str());
  if (dir.empty()) return false;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  ZYL_STATUS status = ZylInitializeAdapter(&location, nullptr, &adapter, 0x60000000u);
  if (status != 0) {
    fprintf(stderr, "the gigabit adapter %s did not open\n", device);
  } else {
    status = BenchFlashImageWrite(adapter, *sim::nic::gigabit::NvmFlashOf(*sim::nic::FunctionOf(0)), name);
    ZylReleaseAdapter(adapter);
  }
  BenchPowerOff(dir);
  return status == 0;
}

}  // namespace

int main() {
  bool window = Run("flash window and FLA pins (105e)", "105e");
  bool interface = Run("sabro flash software interface (1533)", "1533");
  return window && interface ? 0 : 1;
}
