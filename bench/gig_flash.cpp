// The gigabit flash on the simulated board: a whole image through each
// path it takes (a discrete controller's flash window with erases over the
// FLA pins, sabro's flash software interface, and sabro's protected view
// module by module) against the least the part needs.
#include <stdio.h>

#include <string>
#include <vector>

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

// Sabro's protected view takes a combined image module by module: the
// option ROM, then the firmware, which the controller authenticates (1 s
// on the board, and a 200 ms wait before the first look).
bool RunModules() {
  const char *ini =
      "nic.0 = 3:0.0 8086 1533\ngigabit.nvm_flash = 0xC22415\ngigabit.flash_protected_view = 1\n"
      "gigabit.sabro_modules = 10,30,10\n";
  std::string dir = BenchPowerOn("gig_flash", ini);
  if (dir.empty()) return false;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  ZYL_STATUS status = ZylInitializeAdapter(&location, nullptr, &adapter, 0x60000000u);
  if (status != 0) {
    fprintf(stderr, "the sabro adapter did not open\n");
  } else {
    sim::nic::gigabit::NvmFlash &flash = *sim::nic::gigabit::NvmFlashOf(*sim::nic::FunctionOf(0));
    // The flash's own layout with a new option ROM and firmware.
    std::vector<uint8_t> image(flash.array.begin(), flash.array.begin() + 0x40000);
    for (uint32_t i = 0x2000; i < 0x20000; ++i) image[i] = (uint8_t)(i * 3 + 1);
    status = BenchFlashImageWriteOf(adapter, flash, "sabro protected view by modules (1533)", image.data(),
                                    (uint32_t)image.size(), 1.0);
    ZylReleaseAdapter(adapter);
  }
  BenchPowerOff(dir);
  return status == 0;
}

}  // namespace

int main() {
  bool window = Run("flash window and FLA pins (105e)", "105e");
  bool interface = Run("sabro flash software interface (1533)", "1533");
  bool modules = RunModules();
  return window && interface && modules ? 0 : 1;
}
