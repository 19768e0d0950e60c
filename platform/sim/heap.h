// The tool's heap on the simulated board: malloc and its family over the
// board's firmware pool, as in the firmware build, so that a request past
// the pool's size fails as it would on a real machine instead of taking the
// host's memory. product_heap.h routes the product's calls here.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
void *SimHeapMalloc(size_t size);
void *SimHeapCalloc(size_t count, size_t size);
void *SimHeapRealloc(void *block, size_t size);
void SimHeapFree(void *block);
// Sets the pool's size where no board powers on to set it (a fuzz target
// with its own firmware services).
void SimHeapSetLimit(size_t bytes);
// Keeps up to a few freed blocks of at least minimum bytes and hands one out
// again for a request that fits in it (0: keeps none, the default). A
// fuzz target whose code allocates megabytes per input sets it, so that an
// input costs no fresh pages; a kept block is poisoned under
// AddressSanitizer, so that a use after free still stops the run.
void SimHeapKeepBlocks(size_t minimum);
#ifdef __cplusplus
}
#endif
