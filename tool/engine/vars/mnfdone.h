// The engine variable that marks the end of the manufacturing phase.
#pragma once

#include <stdint.h>

constexpr uint8_t kMnfDoneRead = 1;
constexpr uint8_t kMnfDoneSet = 16;

constexpr uint8_t kMnfDoneUnlocked = 0;
constexpr uint8_t kMnfDoneLocked = 1;
constexpr uint8_t kMnfDoneUpdated = 255;

// Operation 1 reads the variable into *state; operation 16 sets it when
// *state is 0 and commits.
int32_t ProcessJovManufacturingModeDone(uint8_t operation, uint8_t *state);
