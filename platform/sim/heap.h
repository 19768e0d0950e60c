// The tool's heap on the simulated board. Included ahead of every product
// source of the host build, so that malloc and its family draw from the
// board's firmware pool as they do in the firmware build: a request past the
// pool's size fails there as it would on a real machine, instead of taking
// the host's memory.
#pragma once

#include <stddef.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif
void *SimHeapMalloc(size_t size);
void *SimHeapCalloc(size_t count, size_t size);
void *SimHeapRealloc(void *block, size_t size);
void SimHeapFree(void *block);
#ifdef __cplusplus
}
#endif

#define malloc(size) SimHeapMalloc(size)
#define calloc(count, size) SimHeapCalloc(count, size)
#define realloc(block, size) SimHeapRealloc(block, size)
#define free(block) SimHeapFree(block)
