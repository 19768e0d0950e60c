// A whole flash image written through the layer on the simulated board:
// its modelled time beside the least the serial part needs for the same
// erases and programmed bytes, and the CPU time it took.
#pragma once

#include "platform/sim/nic/serial_flash_part.h"
#include "src/zyl.h"

// Writes an image of the adapter's flash size, prints the figures under
// `label` and returns the write's status.
ZYL_STATUS BenchFlashImageWrite(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label);
// The same for a given image; the time the controller's firmware takes
// (authenticating a module) goes into the least, too.
ZYL_STATUS BenchFlashImageWriteOf(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label,
                                  const uint8_t *image, uint32_t size, double firmwareSeconds = 0);
