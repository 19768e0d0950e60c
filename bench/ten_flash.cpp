// The 10-gigabit flash on the simulated board: the modelled time of a whole
// flash image written through the layer (sector erases over the bit-banged
// pins, bytes through the flash window) beside the least the part needs for
// the same erases and bytes, and the CPU time it took.
#include <stdio.h>

#include <vector>

#include "bench/bench_board.h"
#include "src/zyl.h"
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
  sim::nic::tengig::FlashState &model = sim::nic::tengig::FlashOf(*sim::nic::FunctionOf(0));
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
  uint64_t pages = (model.programmedBytes + sim::nic::SerialFlashPart::kPageBytes - 1) / sim::nic::SerialFlashPart::kPageBytes;
  double least = (double)(model.sectorErases * sim::nic::SerialFlashPart::kSectorEraseNs +
                          model.chipErases * sim::nic::SerialFlashPart::kChipEraseNs + pages * sim::nic::SerialFlashPart::kPageProgramNs) /
                 1e9;
  printf("%-40s %s\n", "image write status", status == 0 ? "ok" : "FAILED");
  printf("%-40s %12.3f s modelled, %.3f s CPU\n", "2 MB image through the layer", modelled, cpu);
  printf("%-40s %12.3f s (%u sector erases, %llu pages)\n", "least the flash part needs", least, model.sectorErases,
         (unsigned long long)pages);
  printf("%-40s %12.2f\n", "modelled / least", least > 0 ? modelled / least : 0.0);
  ZylReleaseAdapter(adapter);
  BenchPowerOff(dir);
  return status == 0 ? 0 : 1;
}
