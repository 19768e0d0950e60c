// A whole flash image written through the layer on the simulated board:
// its modelled time beside the least the part needs, and the CPU time it
// took.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/sim/nic/serial_flash_part.h"
#include "src/zyl.h"

// One timed write of an image, through the layer's image write or the
// writer given.
struct BenchFlashRun {
  ZYL_STATUS status;
  uint32_t size;
  double modelled, cpu;  // seconds
};
typedef ZYL_STATUS (*BenchFlashWriter)(ZYL_ADAPTER *adapter, const uint8_t *image, uint32_t size);
BenchFlashRun BenchTimedWrite(ZYL_ADAPTER *adapter, const uint8_t *image, uint32_t size,
                              BenchFlashWriter writer = nullptr);
// An image of the adapter's flash size.
std::vector<uint8_t> BenchWholeImage(ZYL_ADAPTER *adapter);
// Prints a run's figures under `label` beside the least the part needs
// (seconds) and what that least is made of.
void BenchPrintFlashFigures(const char *label, const BenchFlashRun &run, double least, const char *leastMadeOf);

// Writes an image of the adapter's flash size, prints the figures under
// `label` against the serial part's least for the same erases and
// programmed bytes, and returns the write's status.
ZYL_STATUS BenchFlashImageWrite(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label);
// The same for a given image; the time the controller's firmware takes
// (authenticating a module) goes into the least, too.
ZYL_STATUS BenchFlashImageWriteOf(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label,
                                  const uint8_t *image, uint32_t size, double firmwareSeconds = 0);
