// The figures of a whole flash image write, shared by the families' flash
// benches.
#include "bench/flash_bench.h"

#include <stdio.h>

#include <vector>

#include "bench/bench_board.h"
#include "platform/sim/board.h"

ZYL_STATUS BenchFlashImageWrite(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label) {
  uint32_t size = 0;
  ZylGetFlashSize(adapter, &size);
  std::vector<uint8_t> image(size);
  // i * 7 alone would repeat every 256 bytes. The i / 4093 term shifts the pattern as it goes:
  // offset 0 holds 0, but offset 4096 holds 1, so neighbouring 4 KB blocks differ.
  for (uint32_t i = 0; i < size; ++i) image[i] = (uint8_t)(i * 7 + i / 4093);
  return BenchFlashImageWriteOf(adapter, model, label, image.data(), size);
}

ZYL_STATUS BenchFlashImageWriteOf(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label,
                                  const uint8_t *image, uint32_t size, double firmwareSeconds) {
  using Part = sim::nic::SerialFlashPart;
  // Cleared so that the counts read after the write cover this write alone.
  model.sectorErases = model.chipErases = 0;
  model.programmedBytes = 0;
  double cpu = BenchCpuSeconds();
  // Two clocks run side by side: the board's simulated time gives the modelled figure, the process
  // clock the cost of running the simulation.
  uint64_t start = sim::NowNanoseconds();
  ZYL_STATUS status = ZylWriteFlashImage(adapter, image, size, nullptr);
  double modelled = (double)(sim::NowNanoseconds() - start) / 1e9;
  cpu = BenchCpuSeconds() - cpu;
  // Rounded up, so a single byte beyond a full page counts as one more page.
  uint64_t pages = (model.programmedBytes + Part::kPageBytes - 1) / Part::kPageBytes;
  // Built from the erases the layer really made, not from the fewest the image could need:
  // needless erases raise both sides of the ratio.
  double least = (double)(model.sectorErases * Part::kSectorEraseNs + model.chipErases * Part::kChipEraseNs +
                          pages * Part::kPageProgramNs) /
                 1e9 +
                 firmwareSeconds;
  printf("%s: %u KB image %s\n", label, size / 1024, status == 0 ? "written" : "FAILED");
  printf("  %-38s %10.3f s modelled, %.3f s CPU\n", "through the layer", modelled, cpu);
  printf("  %-38s %10.3f s (%u sector, %u chip erases, %llu pages%s)\n", "least the part needs", least,
         model.sectorErases, model.chipErases, (unsigned long long)pages,
         firmwareSeconds > 0 ? ", the firmware's checks" : "");
  // Without any erase, programmed byte or firmware time the least is 0, and the ratio is printed
  // as 0 instead of dividing by it.
  printf("  %-38s %10.2f\n", "modelled / least", least > 0 ? modelled / least : 0.0);
  return status;
}
