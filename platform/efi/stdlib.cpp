// Number conversions, sorting, exit handling and the other stdlib pieces of
// the firmware build.
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "convert.h"
#include "internal.h"

// Holds errno and the C library calls for parsing numbers, sorting, searching, pseudo-random
// numbers and ending the program. The strto functions pass their type's limits through Scan to
// ScanInteger, then clamp or negate the magnitude it reports. Ending the program is a chain: exit
// runs the atexit handlers newest first, closes the streams, frees the allocations and then leaves
// through the firmware's Exit service. That last step uses gBS and gImageHandle, which
// RuntimeStartImageWith sets.
extern "C" int errno = 0;

using efirt::Scanned;
using efirt::ScanInteger;

extern "C" {

// Sets errno for a bad base or a value out of range.
static Scanned Scan(const char *text, char **end, int base, unsigned long long positiveLimit,
                    unsigned long long negativeLimit) {
  Scanned s = ScanInteger(text, end, base, positiveLimit, negativeLimit);
  // Success leaves errno untouched, so a caller that must tell a genuine ULLONG_MAX from an
  // overflow clears it first.
  if (s.badBase) errno = EINVAL;
  if (s.overflow) errno = ERANGE;
  return s;
}

unsigned long long strtoull(const char *text, char **end, int base) {
  Scanned s = Scan(text, end, base, ULLONG_MAX, ULLONG_MAX);
  if (s.overflow) return ULLONG_MAX;
  // Unsigned negation wraps: "-1" has magnitude 1 and returns ULLONG_MAX.
  return s.negative ? 0ull - s.magnitude : s.magnitude;
}

unsigned long strtoul(const char *text, char **end, int base) {
  Scanned s = Scan(text, end, base, ULONG_MAX, ULONG_MAX);
  if (s.overflow) return ULONG_MAX;
  return (unsigned long)(s.negative ? 0ull - s.magnitude : s.magnitude);
}

long long strtoll(const char *text, char **end, int base) {
  // The negative side reaches one further, since LLONG_MIN has magnitude LLONG_MAX + 1; the sum is
  // unsigned because long long cannot hold it.
  Scanned s = Scan(text, end, base, (unsigned long long)LLONG_MAX, (unsigned long long)LLONG_MAX + 1);
  if (s.overflow) return s.negative ? LLONG_MIN : LLONG_MAX;
  return s.negative ? (long long)(0ull - s.magnitude) : (long long)s.magnitude;
}

long strtol(const char *text, char **end, int base) {
  Scanned s = Scan(text, end, base, (unsigned long long)LONG_MAX, (unsigned long long)LONG_MAX + 1);
  if (s.overflow) return s.negative ? LONG_MIN : LONG_MAX;
  return s.negative ? (long)(0ull - s.magnitude) : (long)s.magnitude;
}

int atoi(const char *text) { return (int)strtol(text, nullptr, 10); }
long atol(const char *text) { return strtol(text, nullptr, 10); }
long long atoll(const char *text) { return strtoll(text, nullptr, 10); }

int abs(int value) { return value < 0 ? -value : value; }
long labs(long value) { return value < 0 ? -value : value; }
long long llabs(long long value) { return value < 0 ? -value : value; }
// Rounds toward zero: -7 by 2 gives quotient -3 and remainder -1. The denominator must not be 0.
div_t div(int numerator, int denominator) { return div_t{numerator / denominator, numerator % denominator}; }

// ------------------------------------------------------------ sorting

static void SwapBytes(unsigned char *a, unsigned char *b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Heap sort: no recursion and no extra memory, whatever the input order.
static void SiftDown(unsigned char *base, size_t root, size_t count, size_t size,
                     int (*compare)(const void *, const void *)) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= count) return;
    // Takes the larger child, so that after a swap the parent is not below either one.
    if (child + 1 < count && compare(base + child * size, base + (child + 1) * size) < 0) ++child;
    if (compare(base + root * size, base + child * size) >= 0) return;
    SwapBytes(base + root * size, base + child * size, size);
    root = child;
  }
}

void qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *)) {
  unsigned char *b = (unsigned char *)base;
  // With count 0, count - 1 below would wrap to a huge index.
  if (count < 2 || size == 0) return;
  // Builds the heap from the last element that has a child: for 5 elements, roots 1 and then 0.
  for (size_t i = count / 2; i-- > 0;) SiftDown(b, i, count, size, compare);
  for (size_t end = count - 1; end > 0; --end) {
    // The largest remaining element goes to its final place at the end; equal elements may change
    // their order.
    SwapBytes(b, b + end * size, size);
    SiftDown(b, 0, end, size, compare);
  }
}

void *bsearch(const void *key, const void *base, size_t count, size_t size,
              int (*compare)(const void *, const void *)) {
  const unsigned char *b = (const unsigned char *)base;
  size_t low = 0, high = count;
  while (low < high) {
    // The match, if there is one, lies in [low, high); this form of the midpoint cannot overflow.
    size_t mid = low + (high - low) / 2;
    int c = compare(key, b + mid * size);
    if (c == 0) return (void *)(b + mid * size);
    if (c < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return nullptr;
}

static unsigned long long RandomState = 1;
int rand(void) {
  RandomState = RandomState * 6364136223846793005ull + 1442695040888963407ull;
  // Takes high bits because the low bits of such a generator repeat after short periods.
  return (int)((RandomState >> 33) & RAND_MAX);
}
void srand(unsigned seed) { RandomState = seed; }

// ------------------------------------------------------------ exit

static constexpr int kMaxExitHandlers = 32;
static void (*ExitHandlers[kMaxExitHandlers])(void);
static int ExitHandlerCount;
static bool Exiting;

int atexit(void (*handler)(void)) {
  // A null handler or a full table is refused with -1.
  if (handler == nullptr || ExitHandlerCount >= kMaxExitHandlers) return -1;
  ExitHandlers[ExitHandlerCount++] = handler;
  return 0;
}

void exit(int code) {
  // A handler that calls exit again skips the cleanup and goes straight to the firmware.
  if (!Exiting) {
    Exiting = true;
    // Handlers come first because they may still use streams and the heap.
    efirt::RunExitHandlers();
    efirt::CloseAllStreams();
    efirt::FreeAllAllocations();
  }
  gBS->Exit(gImageHandle, (EFI_STATUS)(uint32_t)code, 0, nullptr);
  for (;;) {
  }
}

void abort(void) {
  // Unlike exit, abort runs no handlers and frees nothing.
  fputs("\nabort\n", stderr);
  efirt::CloseAllStreams();
  gBS->Exit(gImageHandle, EFI_ABORTED, 0, nullptr);
  for (;;) {
  }
}

void VexaAssertFailed(const char *expression, const char *file, int line) {
  fprintf(stderr, "\nAssertion failed: %s, %s line %d\n", expression, file, line);
  abort();
}

}  // extern "C"

namespace efirt {

// Handlers run in reverse order of registration; one that registers
// another still sees it run.
void RunExitHandlers(void) {
  while (ExitHandlerCount > 0) {
    // The count drops before the call, so a handler registered meanwhile takes this slot and runs
    // next.
    void (*handler)(void) = ExitHandlers[--ExitHandlerCount];
    handler();
  }
}

}  // namespace efirt
