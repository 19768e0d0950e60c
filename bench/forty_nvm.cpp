// The 40-gigabit admin queue on the simulated board: the modelled time of a
// whole NVM module update through the firmware (erase of its area, 4 KB
// update commands, each waiting for its completion event) beside the least
// the flash part needs for the same work, and admin commands per
// CPU-second.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "adapters/fortygig/yolv_i.h"
#include "bench/bench_board.h"
#include "platform/sim/board.h"
#include "platform/sim/nic/fortygig/fortygig.h"

namespace {

constexpr uint32_t kModule = 7;  // a 512 KB firmware module, erased with its 1.5 MB area

}  // namespace

int main(int argc, char **argv) {
  long commands = argc > 1 ? atol(argv[1]) : 20000;
  if (commands <= 0) {
    fprintf(stderr, "usage: forty_nvm [admin commands to time]\n");
    return 2;
  }
  std::string dir = BenchPowerOn("forty", "nic.0 = 3:0.0 8086 1572\n");
  if (dir.empty()) return 1;
  ZYL_ADAPTER *adapter = nullptr;
  ZylDeviceLocation location = ZylMakePlainLocation(0, 3, 0, 0);
  if (ZylInitializeAdapter(&location, nullptr, &adapter, 0x60000000u) != 0) {
    fprintf(stderr, "the 40-gigabit adapter did not open\n");
    return 1;
  }
  sim::nic::fortygig::State &model = *sim::nic::fortygig::StateOf(0);

  // A whole module update.
  uint32_t size = 0;
  ZylGetFlashModuleSize(adapter, kModule, &size);
  std::vector<uint8_t> image(size, 0x5A);
  model.nvmErasedBytes = model.nvmWrittenBytes = 0;
  uint64_t start = sim::NowNanoseconds();
  ZYL_STATUS status = ZylUpdateFlashModule(adapter, kModule, image.data(), size);
  double modelled = (double)(sim::NowNanoseconds() - start) / 1e9;
  uint64_t sectors = model.nvmErasedBytes / sim::nic::fortygig::kSectorSize;
  uint64_t pages = model.nvmWrittenBytes / sim::nic::fortygig::kPageSize;
  double least = (double)(sectors * sim::nic::fortygig::kSectorEraseNs + pages * sim::nic::fortygig::kPageProgramNs) / 1e9;
  printf("%-44s %s\n", "module update status", status == 0 ? "ok" : "FAILED");
  printf("%-44s %12.3f s modelled\n", "512 KB module update through the admin queue", modelled);
  printf("%-44s %12.3f s (%llu sector erases, %llu page programs)\n", "least the flash part needs", least,
         (unsigned long long)sectors, (unsigned long long)pages);
  printf("%-44s %12.2f\n", "modelled / least", least > 0 ? modelled / least : 0.0);

  // Admin commands per CPU-second.
  yolv_hw *hw = ZylYolvHw(adapter);
  double cpu = BenchCpuSeconds();
  long failed = 0;
  for (long i = 0; i < commands; ++i) {
    uint16_t a, b, c, d;
    failed += yolv_aq_get_firmware_version(hw, &a, &b, &c, &d, nullptr) != kYolvSuccess;
  }
  double seconds = BenchCpuSeconds() - cpu;
  printf("%-44s %12.0f commands per CPU-second%s\n", "admin queue, get version", seconds > 0 ? (double)commands / seconds : 0.0,
         failed != 0 ? " (some FAILED)" : "");

  ZylReleaseAdapter(adapter);
  BenchPowerOff(dir);
  return status == 0 && failed == 0 ? 0 : 1;
}
