// Number scanning shared by the strto family and sscanf. Plain portable
// C++, so that the host's tests can compare it with the host C library.
#pragma once

#include <stdarg.h>
#include <stddef.h>

namespace efirt {

struct Scanned {
  unsigned long long magnitude;
  bool negative;
  bool overflow;  // the magnitude saturated at the limit of its sign
  bool badBase;
};

// Scans an integer as strtoull does: blanks, sign, a 0x prefix for bases 0
// and 16, an octal 0 for base 0, digits. The magnitude saturates at
// positiveLimit or negativeLimit by the sign; at most maxChars characters
// are looked at (sscanf's field width), none for 0. *end (when given) is
// the first character after the number, or the text when there is none.
Scanned ScanInteger(const char *text, char **end, int base, unsigned long long positiveLimit,
                    unsigned long long negativeLimit, size_t maxChars = (size_t)-1);

// Scans like vsscanf: the conversions d i u o x X c s [ n % with widths,
// assignment suppression (*) and the lengths hh h l ll z j t. Returns the
// number of assignments, or -1 (EOF) when the input ends before the first
// assignment.
int ScanV(const char *text, const char *format, va_list args);

}  // namespace efirt
