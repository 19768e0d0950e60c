// The gigabit flash on the simulated board: for each path a whole image
// takes (a discrete controller's flash window with erases over the FLA
// pins, sabro's flash software interface), the modelled time of writing
// it through the layer beside the least the part needs for the same erases
// and bytes, and the CPU time it took.
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/model.h"
#include "src/zyl.h"

namespace {

using Part = sim::nic::SerialFlashPart;

bool Run(const char *name, const char *device) {
  std::string ini = std::string("nic.0 = 3:0.0 8086 ") + device + "\ngigabit.nvm_flash = 0xC22415\n";
  std::string dir = BenchPowerOn("gig_flash", ini.c_str());
  if (dir.empty()) return false;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  if (ZylInitializeAdapter(&location, nullptr, &adapter, 0x60000000u) != 0) {
    fprintf(stderr, "the gigabit adapter %s did not open\n", device);
    BenchPowerOff(dir);
    return false;
  }
  sim::nic::gigabit::NvmFlash &model = *sim::nic::gigabit::NvmFlashOf(*sim::nic::FunctionOf(0));
  uint32_t size = 0;
  ZylGetFlashSize(adapter, &size);
  std::vector<uint8_t> image(size);
  for (uint32_t i = 0; i < size; ++i) image[i] = (uint8_t)(i * 7 + i / 4093);
  model.sectorErases = model.chipErases = 0;
  model.programmedBytes = 0;
  double cpu = BenchCpuSeconds();
  uint64_t start = sim::NowNanoseconds();
  ZYL_STATUS status = ZylWriteFlashImage(adapter, image.data(), size, nullptr);
  double modelled = (double)(sim::NowNanoseconds() - start) / 1e9;
  cpu = BenchCpuSeconds() - cpu;
  uint64_t pages = (model.programmedBytes + Part::kPageBytes - 1) / Part::kPageBytes;
  double least = (double)(model.sectorErases * Part::kSectorEraseNs + model.chipErases * Part::kChipEraseNs +
                          pages * Part::kPageProgramNs) /
                 1e9;
  printf("%s: %u KB image %s\n", name, size / 1024, status == 0 ? "written" : "FAILED");
  printf("  %-38s %10.3f s modelled, %.3f s CPU\n", "through the layer", modelled, cpu);
  printf("  %-38s %10.3f s (%u sector, %u chip erases, %llu pages)\n", "least the part needs", least,
         model.sectorErases, model.chipErases, (unsigned long long)pages);
  printf("  %-38s %10.2f\n", "modelled / least", least > 0 ? modelled / least : 0.0);
  ZylReleaseAdapter(adapter);
  BenchPowerOff(dir);
  return status == 0;
}

}  // namespace

int main() {
  bool window = Run("flash window and FLA pins (105e)", "105e");
  bool interface = Run("sabro flash software interface (1533)", "1533");
  return window && interface ? 0 : 1;
}
