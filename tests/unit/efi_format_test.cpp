// The firmware runtime's printf core against the host C library, over
// tables of formats and values.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

#include "platform/efi/format.cpp"

namespace {

// Runs efirt::FormatV and the host's vsnprintf on the same format and arguments and expects the
// same text and the same returned count. Ours gives the formatter Append and the address of an
// empty string, so the pieces it emits add up to the whole output; Theirs prints into a fixed
// buffer. Same compares the two results, which is why the tables below list formats and values but
// no expected strings. The few checks that call Ours directly state the text or count they want.
void Append(void *context, const char *text, size_t length) { static_cast<std::string *>(context)->append(text, length); }

struct Result {
  std::string text;
  int count;
  bool operator==(const Result &other) const { return text == other.text && count == other.count; }
};

std::ostream &operator<<(std::ostream &os, const Result &r) { return os << '"' << r.text << "\" (" << r.count << ")"; }

Result Ours(const char *format, ...) {
  Result r;
  va_list args;
  va_start(args, format);
  r.count = efirt::FormatV(Append, &r.text, format, args);
  va_end(args);
  return r;
}

Result Theirs(const char *format, ...) {
  Result r;
  // Must hold the longest text of the tests, 1102 characters for "%.1100f". vsnprintf would cut a
  // longer one yet still return its full length, and the comparison would fail.
  char buffer[4096];
  va_list args;
  va_start(args, format);
  r.count = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  r.text = buffer;
  return r;
}

template <typename... Args>
void Same(const char *format, Args... args) {
  EXPECT_EQ(Ours(format, args...), Theirs(format, args...)) << "format: " << format;
}

TEST(EfiFormat, SignedIntegers) {
  const char *formats[] = {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%+05d", "%.3d", "%8.3d", "%-8.3d|",
                           "%08.3d", "%.0d", "%+.0d", "%2d", "%02i", "%*d", "%-*d|", "%.*d", "[%3d][%-3d]"};
  const int values[] = {0, 1, -1, 7, 42, -42, 12345, -12345, INT32_MAX, INT32_MIN};
  for (const char *f : formats) {
    for (int v : values) {
      // A star takes an int of its own before the value. As a width, -6 means left-aligned in 6,
      // so "%*d" with 42 gives "42" and four spaces; as a precision, a negative number counts as
      // none given.
      if (strstr(f, "*") != nullptr) {
        Same(f, 6, v);
        Same(f, -6, v);
      } else if (strstr(f, "][") != nullptr) {
        Same(f, v, v);
      } else {
        Same(f, v);
      }
    }
  }
}

TEST(EfiFormat, UnsignedAndHex) {
  const char *formats[] = {"%u", "%x", "%X", "%o", "%#x", "%#X", "%#o", "%08X", "%08x", "%8.8x", "%.2X", "%2.2X",
                           "%-4.4X|", "%#08x", "%#.3o", "%.0x", "%#.0x", "%04x", "%6X", "%.1x"};
  const unsigned values[] = {0, 1, 8, 0xA, 0x1F, 0xFF, 0x1234, 0xDEADBEEF, UINT32_MAX};
  for (const char *f : formats)
    for (unsigned v : values) Same(f, v);
}

TEST(EfiFormat, LengthModifiers) {
  const long long big[] = {0, -1, 1, INT64_MIN, INT64_MAX, 0x123456789ALL, -0x123456789ALL};
  for (long long v : big) {
    Same("%lld %lli %llu %llx %llX %016llX", v, v, (unsigned long long)v, (unsigned long long)v,
         (unsigned long long)v, (unsigned long long)v);
    Same("%ld %lu %lx %08lX %07lX", (long)v, (unsigned long)v, (unsigned long)v, (unsigned long)v, (unsigned long)v);
    Same("%zu %zx %zd", (size_t)v, (size_t)v, (ptrdiff_t)v);
    Same("%jd %ju %td", (intmax_t)v, (uintmax_t)v, (ptrdiff_t)v);
    // Narrow lengths cut the promoted value down.
    Same("%hd %hu %hx %hhd %hhu %hhx", (int)v, (unsigned)v, (unsigned)v, (int)v, (unsigned)v, (unsigned)v);
  }
}

TEST(EfiFormat, TextCharactersPointersAndPercent) {
  const char *texts[] = {"", "a", "abc", "Vexa.efi", "a longer text than the field"};
  const char *formats[] = {"%s", "%4s", "%-4s|", "%.2s", "%-20s|", "%-44s|", "%10.3s", "%05s", "%.0s"};
  for (const char *f : formats)
    for (const char *t : texts) Same(f, t);
  Same("%*s|%-*s|", 6, "ab", 6, "cd");
  Same("%s|%.3s|%.6s|%10s", (const char *)nullptr, (const char *)nullptr, (const char *)nullptr,
       (const char *)nullptr);
  Same("%c%c%c|%3c|%-3c|", 'V', 'e', 'x', 'a', 'Z');
  Same("%ls|%5ls|%.2ls|%-4ls|", L"wide", L"ab", L"abc", L"x");
  int x = 0;
  Same("%p|%20p|%-20p|%08p|%+p|% p", (void *)&x, (void *)&x, (void *)&x, (void *)0x1234, (void *)0x1234,
       (void *)0x1234);
  Same("%p|%10p|%-10p|", (void *)nullptr, (void *)nullptr, (void *)nullptr);
  Same("100%% %5%|%-5%|");
  Same("no conversions at all\n");
  Same("\nError %d: %s\n", 365, "Invalid parameter");
}

TEST(EfiFormat, FixedPointFloats) {
  const char *formats[] = {"%f", "%.0f", "%.1f", "%.2f", "%3.0f", "%.3f", "%10.4f", "%-10.2f|", "%010.3f", "%+.2f",
                           "% .1f", "%#.0f", "%F", "%.15f", "%.20f", "%5.1f%%"};
  // 0.5, 1.5, 2.5, 0.125 and 0.375 are exact in binary and make true ties, which go to the even
  // digit: "%.0f" turns 2.5 into "2" and 1.5 into "2". 9.995, 4.35 and 0.045 are not exact, so
  // their stored value decides. 99.5 carries into a new digit, "100".
  const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 0.05, 9.995, 99.5, 99.95, 100.0, 3.14159265358979,
                           1e-7, 123456789.987654321, 1.0 / 3, -1.0 / 3, 4.35, 0.045, 1e20, 1e22, 18446744073709551616.0,
                           5e-324, 2.2250738585072014e-308};
  for (const char *f : formats)
    for (double v : values) Same(f, v);
  // The 0 flag must not put zeros before an infinity: "%010f" pads it with spaces.
  Same("%f|%F|%5f|%-6f|%+f|%010f", 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0, 1.0 / 0.0, 1.0 / 0.0, -1.0 / 0.0);
  Same("%f", 1.7976931348623157e308);
  // The smallest double, 2 to the power -1074, has 1074 decimals, so this prints its full
  // expansion and 26 zeros more.
  Same("%.1100f", 5e-324);
  Same("%.3Lf", (long double)2.0625);
}

// Random bit patterns catch rounding faults that hand-picked values miss.
TEST(EfiFormat, FloatsFromRandomBitPatternsRoundExactly) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 4000; ++i) {
    uint64_t bits = random();
    // Keep magnitudes where %f text stays readable: about 1e-30 to 1e30.
    bits = (bits & ~(0x7FFull << 52)) | ((uint64_t)(0x3FF - 100 + (int)(random() % 200)) << 52);
    double v;
    memcpy(&v, &bits, sizeof v);
    int precision = (int)(random() % 25);
    Same("%.*f", precision, v);
  }
  // Values on exact ties of the last place.
  for (int i = 0; i < 2000; ++i) {
    // The remainder minus 1000000 wraps in unsigned arithmetic, and the cast to int64_t brings the
    // negative values back. A multiple of 1/1024 has at most ten decimals: 1/1024 is 0.0009765625,
    // a tie at nine places, and at p = 10 nothing is left to round.
    double v = (double)(int64_t)(random() % 2000001 - 1000000) / 1024.0;
    for (int p = 0; p <= 10; ++p) Same("%.*f", p, v);
  }
}

TEST(EfiFormat, ReturnsLengthAndSurvivesHugeFields) {
  EXPECT_EQ(Ours("%2000d|%.300d", 1, 2).count, 2000 + 1 + 300);
  Same("%-300s|", "x");
  // The host library fails a lone % at the end; ours shows it as written.
  EXPECT_EQ(Ours("trailing %").text, "trailing %");
  EXPECT_EQ(Ours("%y|%5k").text, "%y|%5k");
}

}  // namespace
