/* Allocation, number conversion, environment and exit of the firmware
   build. Memory comes from the boot services pool. */
#ifndef VEXA_EFI_STDLIB_H
#define VEXA_EFI_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the general utilities, among them the allocator that memory.cpp builds on the firmware
   pool. */
#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 0x7FFF

typedef struct {
  int quot;
  int rem;
} div_t;

void *malloc(size_t size);
void *calloc(size_t count, size_t size);
/* Size 0 frees the block and returns null, a smaller size returns the same block, and a failed
   growth leaves the old block valid. */
void *realloc(void *block, size_t size);
void free(void *block);

/* long has 32 bits in this build, so 64-bit values need the long long variants. */
long strtol(const char *text, char **end, int base);
unsigned long strtoul(const char *text, char **end, int base);
long long strtoll(const char *text, char **end, int base);
unsigned long long strtoull(const char *text, char **end, int base);
int atoi(const char *text);
long atol(const char *text);
long long atoll(const char *text);

int abs(int value);
long labs(long value);
long long llabs(long long value);
div_t div(int numerator, int denominator);

char *getenv(const char *name);
int atexit(void (*handler)(void));
__attribute__((noreturn)) void exit(int code);
__attribute__((noreturn)) void abort(void);

void qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *));
/* The array must already be sorted in the order that compare defines. */
void *bsearch(const void *key, const void *base, size_t count, size_t size,
              int (*compare)(const void *, const void *));
int rand(void);
void srand(unsigned seed);

#ifdef __cplusplus
}
#endif

#endif
