// Before the tool changes flash outside the descriptor and the platform data
// region, the engine prepares its firmware image and clears its data; an
// engine that runs unsecured has the start of the device expansion region
// cleared by the tool instead.
#pragma once

#include <stdint.h>

int32_t RunDataClear(void);
