// Pieces whose code has not landed yet answer with their failure status
// through the normal closing path. Each entry here goes away when the real
// one lands.
#include <stdint.h>

#include "tool/commands.h"

namespace {
constexpr int32_t kNotBuilt = 2;
}

// Flash reads used by close manufacturing.
int32_t ReadFlashToBuffer(uint8_t **, uint32_t, uint32_t *, int32_t) { return kNotBuilt; }
