// The figures of a whole flash image write, shared by the families' flash
// benches.
#include "bench/flash_bench.h"

#include <stdio.h>

#include <vector>

#include "bench/bench_board.h"
#include "platform/sim/board.h"

BenchFlashRun BenchWriteWholeImage(ZYL_ADAPTER *adapter, BenchFlashWriter writer) {
  BenchFlashRun run = {};
  ZylGetFlashSize(adapter, &run.size);
  std::vector<uint8_t> image(run.size);
  for (uint32_t i = 0; i < run.size; ++i) image[i] = (uint8_t)(i * 7 + i / 4093);
  double cpu = BenchCpuSeconds();
  uint64_t start = sim::NowNanoseconds();
  run.status = writer != nullptr ? writer(adapter, image.data(), run.size)
                                 : ZylWriteFlashImage(adapter, image.data(), run.size, nullptr);
  run.modelled = (double)(sim::NowNanoseconds() - start) / 1e9;
  run.cpu = BenchCpuSeconds() - cpu;
  return run;
}

void BenchPrintFlashFigures(const char *label, const BenchFlashRun &run, double least, const char *leastMadeOf) {
  printf("%s: %u KB image %s\n", label, run.size / 1024, run.status == 0 ? "written" : "FAILED");
  printf("  %-38s %10.3f s modelled, %.3f s CPU\n", "through the layer", run.modelled, run.cpu);
  printf("  %-38s %10.3f s (%s)\n", "least the part needs", least, leastMadeOf);
  printf("  %-38s %10.2f\n", "modelled / least", least > 0 ? run.modelled / least : 0.0);
}

ZYL_STATUS BenchFlashImageWrite(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label) {
  using Part = sim::nic::SerialFlashPart;
  model.sectorErases = model.chipErases = 0;
  model.programmedBytes = 0;
  BenchFlashRun run = BenchWriteWholeImage(adapter);
  uint64_t pages = (model.programmedBytes + Part::kPageBytes - 1) / Part::kPageBytes;
  double least = (double)(model.sectorErases * Part::kSectorEraseNs + model.chipErases * Part::kChipEraseNs +
                          pages * Part::kPageProgramNs) /
                 1e9;
  char madeOf[96];
  snprintf(madeOf, sizeof(madeOf), "%u sector, %u chip erases, %llu pages", model.sectorErases, model.chipErases,
           (unsigned long long)pages);
  BenchPrintFlashFigures(label, run, least, madeOf);
  return run.status;
}
