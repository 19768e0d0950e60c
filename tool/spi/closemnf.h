// -CLOSEMNF: the end of the manufacturing phase. The engine's
// manufacturing-mode-done variable is set, the flash descriptor's master
// words lock the host and the engine to their final region access, both are
// verified, and the platform is reset so that they take effect.
#pragma once

#include <stdint.h>

constexpr uint32_t kLockMasterCount = 5;
// Ends a list of master indexes.
constexpr uint32_t kLockListEnd = 5;

int32_t CloseManufacturing(void);
int32_t LockFlashRegions(void);
// 0 when the flash holds the wanted words, 353 when not.
int32_t VerifyRegionLocks(void);
void GetLockMasterValues(uint32_t words[kLockMasterCount]);
// masters: indexes (0 is master 1) ended by kLockListEnd.
int32_t CompareRegionLockSettings(const uint32_t *flashWords, const uint32_t *wanted, const uint32_t *masters);
// The master section of a copy of the flash's first 4 KB (copySize bytes)
// whose descriptor signature sits at descriptorOffset.
int32_t GetMasterSectionAddress(const uint8_t *copy, uint32_t copySize, uint32_t *address, uint32_t descriptorOffset);
