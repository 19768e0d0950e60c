// Pieces whose code has not landed yet answer with their failure status
// through the normal closing path. Each entry here goes away when the real
// one lands.
#include <stdint.h>

#include "tool/commands.h"
