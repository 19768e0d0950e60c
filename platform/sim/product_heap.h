// Included ahead of every product source of the host build: the product's
// malloc, calloc, realloc and free become the board's heap (heap.h).
#pragma once

#include <stdlib.h>

#include "platform/sim/heap.h"

#define malloc(size) SimHeapMalloc(size)
#define calloc(count, size) SimHeapCalloc(count, size)
#define realloc(block, size) SimHeapRealloc(block, size)
#define free(block) SimHeapFree(block)
