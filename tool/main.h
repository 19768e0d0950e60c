// main's helpers that other code and the tests reach.
#pragma once

#include <stdint.h>

#include "platform/uefi/uefi.h"

char *WideArgToNarrow(const CHAR16 *wide);
int32_t StartOsLayer(void);
void ReleaseResources(void);
int32_t CanOpenErrorLog(void);
int32_t WriteLastErrorToLog(const char *text);
int32_t GetExitCode(int32_t status);
