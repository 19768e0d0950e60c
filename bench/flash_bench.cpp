// The figures of a whole flash image write, shared by the families' flash
// benches.
#include "bench/flash_bench.h"

#include <stdio.h>

#include "bench/bench_board.h"
#include "platform/sim/board.h"

BenchFlashRun BenchTimedWrite(ZYL_ADAPTER *adapter, const uint8_t *image, uint32_t size, BenchFlashWriter writer) {
  BenchFlashRun run = {};
  run.size = size;
  double cpu = BenchCpuSeconds();
  uint64_t start = sim::NowNanoseconds();
  run.status = writer != nullptr ? writer(adapter, image, size) : ZylWriteFlashImage(adapter, image, size, nullptr);
  run.modelled = (double)(sim::NowNanoseconds() - start) / 1e9;
  run.cpu = BenchCpuSeconds() - cpu;
  return run;
}

std::vector<uint8_t> BenchWholeImage(ZYL_ADAPTER *adapter) {
  uint32_t size = 0;
  ZylGetFlashSize(adapter, &size);
  std::vector<uint8_t> image(size);
  for (uint32_t i = 0; i < size; ++i) image[i] = (uint8_t)(i * 7 + i / 4093);
  return image;
}

void BenchPrintFlashFigures(const char *label, const BenchFlashRun &run, double least, const char *leastMadeOf) {
  printf("%s: %u KB image %s\n", label, run.size / 1024, run.status == 0 ? "written" : "FAILED");
  printf("  %-38s %10.3f s modelled, %.3f s CPU\n", "through the layer", run.modelled, run.cpu);
  printf("  %-38s %10.3f s (%s)\n", "least the part needs", least, leastMadeOf);
  printf("  %-38s %10.2f\n", "modelled / least", least > 0 ? run.modelled / least : 0.0);
}

ZYL_STATUS BenchFlashImageWrite(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label) {
  std::vector<uint8_t> image = BenchWholeImage(adapter);
  return BenchFlashImageWriteOf(adapter, model, label, image.data(), (uint32_t)image.size());
}

ZYL_STATUS BenchFlashImageWriteOf(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label,
                                  const uint8_t *image, uint32_t size, double firmwareSeconds) {
  using Part = sim::nic::SerialFlashPart;
  model.sectorErases = model.chipErases = 0;
  model.programmedBytes = 0;
  BenchFlashRun run = BenchTimedWrite(adapter, image, size);
  uint64_t pages = (model.programmedBytes + Part::kPageBytes - 1) / Part::kPageBytes;
  double least = (double)(model.sectorErases * Part::kSectorEraseNs + model.chipErases * Part::kChipEraseNs +
                          pages * Part::kPageProgramNs) /
                     1e9 +
                 firmwareSeconds;
  char madeOf[128];
  snprintf(madeOf, sizeof(madeOf), "%u sector, %u chip erases, %llu pages%s", model.sectorErases, model.chipErases,
           (unsigned long long)pages, firmwareSeconds > 0 ? ", the firmware's checks" : "");
  BenchPrintFlashFigures(label, run, least, madeOf);
  return run.status;
}
