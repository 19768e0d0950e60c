// Stand-ins until the board core lands; the board core replaces this file.
#include "platform/runtime/runtime.h"
void RuntimeLoadEnvironment(void) {}
uint8_t PhysRead8(uint64_t) { return 0xFF; }
uint16_t PhysRead16(uint64_t) { return 0xFFFF; }
uint32_t PhysRead32(uint64_t) { return 0xFFFFFFFF; }
void PhysWrite8(uint64_t, uint8_t) {}
void PhysWrite16(uint64_t, uint16_t) {}
void PhysWrite32(uint64_t, uint32_t) {}
uint64_t ReadTimeStamp(void) { return 0; }
