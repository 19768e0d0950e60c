// main's helpers that other code and the tests reach.
#pragma once

#include <stdint.h>

#include "platform/uefi/uefi.h"

// The status word of a failed start of the platform access layer.
constexpr uint32_t kZylStatusInitializationFailed = 0xC86A8001u;

char *WideArgToNarrow(const CHAR16 *wide);
int32_t StartOsLayer(void);
void ReleaseResources(void);
int32_t CanOpenErrorLog(void);
int32_t WriteLastErrorToLog(const char *text);
int32_t GetExitCode(int32_t status);
int32_t WriteBufferToFile(const char *name, const uint8_t *data, uint32_t size, int32_t binary);
