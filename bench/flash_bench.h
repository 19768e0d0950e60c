// A whole flash image written through the layer on the simulated board:
// its modelled time beside the least the serial part needs for the same
// erases and programmed bytes, and the CPU time it took.
#pragma once

#include "platform/sim/nic/serial_flash_part.h"
#include "src/zyl.h"

// Writes an image of the adapter's flash size, prints the figures under
// `label` and returns the write's status.
ZYL_STATUS BenchFlashImageWrite(ZYL_ADAPTER *adapter, sim::nic::SerialFlashPart &model, const char *label);
