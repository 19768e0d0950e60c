/*
 * Reads integers in bases 2 to 36 and scans a string by a scanf-style format. ScanV copies the
 * caller's argument list into Args, and Scan then walks the format and the text side by side,
 * taking one destination pointer from that shared list for each field it stores. Integer fields go
 * through ScanInteger, which reports sign, magnitude and overflow apart, and then through a Store
 * function that picks the destination's type. The result is the number of fields assigned, or -1
 * when the text runs out before the first.
 */
#include "convert.h"

#include <stdint.h>

namespace efirt {
namespace {

// 99 is above the largest base, 36, so the single test DigitValue(c) < base turns away both
// non-digits and digits too large for the base.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// The limits bound the magnitude, one for each sign, and an overflow leaves the magnitude at its
// limit. A maxChars of (size_t)-1 means no width; the text must then end in a null, which stops
// every loop here.
Scanned ScanInteger(const char *text, char **end, int base, unsigned long long positiveLimit,
                    unsigned long long negativeLimit, size_t maxChars) {
  Scanned result = {0, false, false, false};
  // Set before anything can fail, so end == text tells the caller that no number was read.
  if (end != nullptr) *end = (char *)text;
  if (base < 0 || base == 1 || base > 36) {
    result.badBase = true;
    return result;
  }
  const char *p = text;
  const char *limit = maxChars == (size_t)-1 ? nullptr : text + maxChars;
  auto room = [&](size_t n) { return limit == nullptr || p + n <= limit; };
  while (room(1) && IsSpace(*p)) ++p;
  if (limit != nullptr) limit = p + maxChars;  // the width counts from the number's first character
  bool negative = false;
  if (room(1) && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // The prefix counts only with a hex digit behind it and within the width. From "0xg" just the
  // "0" is read, and end points at the x.
  if ((base == 0 || base == 16) && room(3) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // The leading 0 is not skipped: it is read as a digit below, so a lone "0" is a valid number.
    base = room(1) && p[0] == '0' ? 8 : 10;
  }
  const unsigned long long bound = negative ? negativeLimit : positiveLimit;
  bool any = false;
  for (; room(1) && DigitValue(*p) < base; ++p) {
    any = true;
    unsigned digit = (unsigned)DigitValue(*p);
    // The remaining digits are still passed over, so end lands behind the whole number.
    if (result.overflow) continue;
    // Tests before multiplying, so the product can't wrap. With bound 255 and base 10, magnitude
    // 25 takes a 5, as (255 - 5) / 10 = 25, but not a 6, as (255 - 6) / 10 = 24.
    if (result.magnitude > (bound - digit) / (unsigned long long)base) {
      result.overflow = true;
      result.magnitude = bound;
    } else {
      result.magnitude = result.magnitude * (unsigned long long)base + digit;
    }
  }
  // A sign without digits is no number; end still points at the start of the text.
  if (!any) return Scanned{0, false, false, false};
  if (end != nullptr) *end = (char *)p;
  result.negative = negative;
  return result;
}

namespace {

enum Length { kNone, kHH, kH, kL, kLL, kZ, kJ, kT };

// The argument list travels by reference in a structure: a va_list
// parameter is an array on some targets and decays to a pointer.
struct Args {
  va_list list;
};

// Takes exactly one pointer from the list, so it must not be called for a suppressed field. The
// value is cut to the destination's width: 300 stored under hh becomes 44.
void StoreSigned(Args &a, Length length, long long v) {
  va_list &args = a.list;
  switch (length) {
    case kHH: *va_arg(args, signed char *) = (signed char)v; break;
    case kH: *va_arg(args, short *) = (short)v; break;
    case kL: *va_arg(args, long *) = (long)v; break;
    case kLL: *va_arg(args, long long *) = v; break;
    case kZ:
    case kT: *va_arg(args, ptrdiff_t *) = (ptrdiff_t)v; break;
    case kJ: *va_arg(args, intmax_t *) = (intmax_t)v; break;
    default: *va_arg(args, int *) = (int)v; break;
  }
}

void StoreUnsigned(Args &a, Length length, unsigned long long v) {
  va_list &args = a.list;
  switch (length) {
    case kHH: *va_arg(args, unsigned char *) = (unsigned char)v; break;
    case kH: *va_arg(args, unsigned short *) = (unsigned short)v; break;
    case kL: *va_arg(args, unsigned long *) = (unsigned long)v; break;
    case kLL: *va_arg(args, unsigned long long *) = v; break;
    case kZ:
    case kT: *va_arg(args, size_t *) = (size_t)v; break;
    case kJ: *va_arg(args, uintmax_t *) = (uintmax_t)v; break;
    default: *va_arg(args, unsigned *) = (unsigned)v; break;
  }
}

int Scan(const char *text, const char *format, Args &args);

}  // namespace

int ScanV(const char *text, const char *format, va_list list) {
  Args args;
  // Scan advances this copy; the caller's own list stays where it was and is still the caller's to
  // end.
  va_copy(args.list, list);
  int assigned = Scan(text, format, args);
  va_end(args.list);
  return assigned;
}

namespace {

int Scan(const char *text, const char *format, Args &args) {
  const char *in = text;
  const char *f = format;
  int assigned = 0;
  while (*f != '\0') {
    // White space in the format matches any amount in the text, even none.
    if (IsSpace(*f)) {
      while (IsSpace(*f)) ++f;
      while (IsSpace(*in)) ++in;
      continue;
    }
    // Ordinary characters must match at once, while %% first skips white space in the text.
    if (*f != '%' || f[1] == '%') {
      if (*f == '%') {
        ++f;
        while (IsSpace(*in)) ++in;
      }
      if (*in == '\0') return assigned > 0 ? assigned : -1;
      if (*in != *f) return assigned;
      ++in;
      ++f;
      continue;
    }
    ++f;
    bool suppress = false;
    if (*f == '*') {
      suppress = true;
      ++f;
    }
    // 0 stands for no width given.
    size_t width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (size_t)(*f++ - '0');
    Length length = kNone;
    if (*f == 'h') {
      length = f[1] == 'h' ? kHH : kH;
      f += length == kHH ? 2 : 1;
    } else if (*f == 'l') {
      length = f[1] == 'l' ? kLL : kL;
      f += length == kLL ? 2 : 1;
    } else if (*f == 'z') {
      length = kZ;
      ++f;
    } else if (*f == 'j') {
      length = kJ;
      ++f;
    } else if (*f == 't') {
      length = kT;
      ++f;
    }
    char conversion = *f;
    if (conversion == '\0') break;
    ++f;

    // Handled ahead of the end-of-text check, so %n also works once the text is used up. It reads
    // nothing and doesn't add to the count.
    if (conversion == 'n') {
      if (!suppress) StoreSigned(args, length, (long long)(in - text));
      continue;
    }
    // For %c and %[ white space is data, so it isn't skipped.
    if (conversion != 'c' && conversion != '[')
      while (IsSpace(*in)) ++in;
    if (*in == '\0') return assigned > 0 ? assigned : -1;

    switch (conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        // Base 0 lets %i go by the prefix: 0x for hexadecimal, a leading 0 for octal, decimal
        // otherwise.
        int base = conversion == 'd' || conversion == 'u' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16;
        char *end = nullptr;
        // Values wrap to the destination's width as the host library's do.
        Scanned s = ScanInteger(in, &end, base, ~0ull, ~0ull, width == 0 ? (size_t)-1 : width);
        if (end == in) return assigned;
        in = end;
        // Negation wraps in unsigned arithmetic: "-1" becomes all ones, which %d stores as -1 and
        // %u as the type's largest value.
        unsigned long long v = s.negative ? 0ull - s.magnitude : s.magnitude;
        if (!suppress) {
          if (conversion == 'd' || conversion == 'i')
            StoreSigned(args, length, (long long)v);
          else
            StoreUnsigned(args, length, v);
          ++assigned;
        }
        break;
      }
      // No terminator is written, so the destination needs exactly the width, or one character
      // without a width.
      case 'c': {
        size_t n = width == 0 ? 1 : width;
        char *out = suppress ? nullptr : va_arg(args.list, char *);
        size_t i = 0;
        for (; i < n && in[i] != '\0'; ++i)
          if (out != nullptr) out[i] = in[i];
        // Input that ends inside the field still fills what it has.
        in += i;
        if (!suppress) ++assigned;
        break;
      }
      case 's': {
        char *out = suppress ? nullptr : va_arg(args.list, char *);
        size_t i = 0;
        // The terminator comes on top of the width, so %15s needs room for 16 characters.
        while (in[i] != '\0' && !IsSpace(in[i]) && (width == 0 || i < width)) {
          if (out != nullptr) out[i] = in[i];
          ++i;
        }
        if (out != nullptr) out[i] = '\0';
        in += i;
        if (!suppress) ++assigned;
        break;
      }
      case '[': {
        bool invert = false;
        if (*f == '^') {
          invert = true;
          ++f;
        }
        const char *set = f;
        if (*f == ']') ++f;  // a leading ] belongs to the set
        while (*f != '\0' && *f != ']') ++f;
        const char *setEnd = f;
        if (*f == ']') ++f;
        auto inSet = [&](char c) {
          for (const char *q = set; q < setEnd; ++q) {
            // A dash forms a range only between two characters of the set. In [a-c-] the first
            // dash spans a to c, and the last stands for itself.
            if (q + 2 < setEnd && q[1] == '-') {
              if ((unsigned char)c >= (unsigned char)q[0] && (unsigned char)c <= (unsigned char)q[2]) return true;
              q += 2;
              continue;
            }
            if (*q == c) return true;
          }
          return false;
        };
        char *out = suppress ? nullptr : va_arg(args.list, char *);
        size_t i = 0;
        while (in[i] != '\0' && inSet(in[i]) != invert && (width == 0 || i < width)) {
          if (out != nullptr) out[i] = in[i];
          ++i;
        }
        // An empty match ends the scan, with nothing written to the destination.
        if (i == 0) return assigned;
        if (out != nullptr) out[i] = '\0';
        in += i;
        if (!suppress) ++assigned;
        break;
      }
      // An unknown conversion ends the scan and keeps the fields assigned so far.
      default:
        return assigned;
    }
  }
  return assigned;
}

}  // namespace
}  // namespace efirt
