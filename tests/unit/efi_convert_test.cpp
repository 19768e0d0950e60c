// The firmware runtime's number scanning and sscanf core against the host C
// library. The host's long is 64 bits, so the comparisons pass the limits of
// the host's types; the 32-bit long of the firmware only changes the limits.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "platform/efi/convert.cpp"

namespace {

// One scan's outcome in a form both sides can fill: signed results are stored as their 64-bit
// pattern, and consumed is the offset of the end pointer from the start of the text.
struct Parsed {
  unsigned long long value;
  long consumed;
  bool range;
  bool operator==(const Parsed &o) const { return value == o.value && consumed == o.consumed && range == o.range; }
};

// GoogleTest picks this up to print both sides when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Parsed &p) {
  return os << p.value << " after " << p.consumed << (p.range ? " ERANGE" : "");
}

// Builds the strtoull result from the raw scan. The same limit serves both signs, because an
// unsigned conversion accepts a minus sign and negates modulo the type's width.
Parsed OursUnsigned(const char *text, int base, unsigned long long limit) {
  char *end = nullptr;
  efirt::Scanned s = efirt::ScanInteger(text, &end, base, limit, limit);
  unsigned long long v = s.overflow ? limit : (s.negative ? 0ull - s.magnitude : s.magnitude);
  // The mask cuts the 64-bit negation down to the narrower type, so limit must be all ones from
  // bit 0. For "-1" with limit 0xFFFFFFFF, the 64-bit all-ones value becomes 0xFFFFFFFF.
  return {v & limit, (long)(end - text), s.overflow};
}

// The negative limit is one larger than the positive one, so that LLONG_MIN itself is in range.
// Its magnitude does not fit a long long, which is why the negation is done unsigned and converted
// afterwards.
Parsed OursSigned(const char *text, int base) {
  char *end = nullptr;
  efirt::Scanned s = efirt::ScanInteger(text, &end, base, LLONG_MAX, (unsigned long long)LLONG_MAX + 1);
  long long v = s.overflow ? (s.negative ? LLONG_MIN : LLONG_MAX)
                           : (s.negative ? (long long)(0ull - s.magnitude) : (long long)s.magnitude);
  return {(unsigned long long)v, (long)(end - text), s.overflow};
}

TEST(EfiConvert, IntegersScanAsTheHostLibraryDoes) {
  const char *texts[] = {"0", "42", "  +17", "-1", "0x1F", "0X1fz", "0x", "0xg", "017", "09", "  -0x10",
                         "4294967295", "4294967296", "18446744073709551615", "18446744073709551616",
                         "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                         "-9223372036854775809", "", "   ", "-", "+x", "zz", "1e5", "\t\n 12 34",
                         "99999999999999999999999999", "-99999999999999999999999999", "0b101"};
  const int bases[] = {0, 10, 16, 8, 2, 36};
  for (const char *t : texts) {
    for (int base : bases) {
      char *end = nullptr;
      // The library sets errno on a range error but does not clear it on success, so a value left
      // by an earlier text would be taken for this one's.
      errno = 0;
      unsigned long long u = strtoull(t, &end, base);
      EXPECT_EQ(OursUnsigned(t, base, ULLONG_MAX), (Parsed{u, (long)(end - t), errno == ERANGE}))
          << "strtoull(\"" << t << "\", " << base << ")";
      errno = 0;
      long long s = strtoll(t, &end, base);
      EXPECT_EQ(OursSigned(t, base), (Parsed{(unsigned long long)s, (long)(end - t), errno == ERANGE}))
          << "strtoll(\"" << t << "\", " << base << ")";
    }
  }
}

TEST(EfiConvert, ThirtyTwoBitLimitsSaturate) {
  // strtoul of the firmware build: unsigned long is 32 bits.
  EXPECT_EQ(OursUnsigned("4294967295", 10, 0xFFFFFFFFull), (Parsed{0xFFFFFFFFull, 10, false}));
  // One past the limit saturates, yet all ten digits are still consumed.
  EXPECT_EQ(OursUnsigned("4294967296", 10, 0xFFFFFFFFull), (Parsed{0xFFFFFFFFull, 10, true}));
  EXPECT_EQ(OursUnsigned("0x100000000", 0, 0xFFFFFFFFull), (Parsed{0xFFFFFFFFull, 11, true}));
  // The magnitude 1 is within the limit, so this is no range error even though the result equals
  // the saturated value.
  EXPECT_EQ(OursUnsigned("-1", 10, 0xFFFFFFFFull), (Parsed{0xFFFFFFFFull, 2, false}));
  char *end = nullptr;
  // The magnitude 0x80000001 is one over the negative limit and comes back clamped to it, with the
  // sign kept apart.
  efirt::Scanned s = efirt::ScanInteger("-2147483649", &end, 10, 0x7FFFFFFF, 0x80000000);
  EXPECT_TRUE(s.overflow && s.negative && s.magnitude == 0x80000000);
  // Base 37 is one above the largest base, 36, that digits and letters can express.
  s = efirt::ScanInteger("12", &end, 37, 0x7FFFFFFF, 0x80000000);
  EXPECT_TRUE(s.badBase);
}

// Gives ScanV the call shape of sscanf, so each case can pass both the same kind of arguments.
int Ours(const char *text, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = efirt::ScanV(text, format, args);
  va_end(args);
  return n;
}

// The return values matter as much as the numbers: input that ends before the first conversion
// gives EOF, while a mismatch such as "abc" gives 0.
TEST(EfiConvert, ScanfConversions) {
  struct Case {
    const char *text;
    const char *format;
  } cases[] = {
      {"12 34", "%d %d"},         {"0x1A,77", "%x,%u"},     {"-5", "%u %d"},         {"  010", "%i %d"},
      {"0x10 0x10", "%i %x"},     {"abc", "%d %d"},         {"", "%d %d"},           {"   ", "%d"},
      {"7 x", "%d %d"},           {"1234567", "%3d%2d"},    {"10:20", "%d:%d"},      {"10 : 20", "%d : %d"},
      {"10-20", "%d:%d"},         {"%5", "%%%d"},           {"ab12", "ab%d %d"},     {"xy12", "ab%d %d"},
      {"255 377", "%hhu %ho"},    {"70000 1", "%hd %ld"},   {"5 9", "%*d %d"},       {"42", "%lld %d"},
  };
  for (const Case &c : cases) {
    // The starting -1 shows which destinations a failed or suppressed conversion left alone.
    int a1 = -1, a2 = -1, b1 = -1, b2 = -1;
    int ours, theirs;
    // The pointers must match the width each format stores, so a format with another length
    // modifier needs a branch of its own; the last branch passes plain int-sized destinations.
    if (std::string(c.format) == "%hhu %ho") {
      unsigned char x1 = 0, y1 = 0;
      unsigned short x2 = 0, y2 = 0;
      ours = Ours(c.text, c.format, &x1, &x2);
      theirs = sscanf(c.text, c.format, &y1, &y2);
      EXPECT_EQ(x1, y1);
      EXPECT_EQ(x2, y2);
    } else if (std::string(c.format) == "%hd %ld") {
      // 70000 does not fit a short, so this case compares how both sides narrow it.
      short x1 = 0, y1 = 0;
      long x2 = 0, y2 = 0;
      ours = Ours(c.text, c.format, &x1, &x2);
      theirs = sscanf(c.text, c.format, &y1, &y2);
      EXPECT_EQ(x1, y1);
      EXPECT_EQ(x2, y2);
    } else if (std::string(c.format) == "%lld %d") {
      long long x1 = 0, y1 = 0;
      ours = Ours(c.text, c.format, &x1, &a2);
      theirs = sscanf(c.text, c.format, &y1, &b2);
      EXPECT_EQ(x1, y1);
    } else if (std::string(c.format).find('*') != std::string::npos) {
      // The starred conversion consumes input but takes no argument, so "5 9" stores 9 in the
      // first destination and a2 and b2 stay at -1.
      ours = Ours(c.text, c.format, &a1);
      theirs = sscanf(c.text, c.format, &b1);
    } else {
      ours = Ours(c.text, c.format, &a1, &a2);
      theirs = sscanf(c.text, c.format, &b1, &b2);
    }
    EXPECT_EQ(ours, theirs) << "\"" << c.text << "\" with " << c.format;
    EXPECT_EQ(a1, b1) << "\"" << c.text << "\" with " << c.format;
    EXPECT_EQ(a2, b2) << "\"" << c.text << "\" with " << c.format;
  }
}

TEST(EfiConvert, ScanfTextConversions) {
  struct Case {
    const char *text;
    const char *format;
  } cases[] = {
      {"hello world", "%s %s"},   {"hello world", "%3s%s"},  {"  ab", "%c%c"},         {"abcdef", "%3c%s"},
      {"key=value", "%[a-z]=%s"}, {"a-b c", "%[a-b-]%s"},   {"x]y z", "%[]x]%s"},     {"123abc", "%[^a-c]%s"},
      {"", "%s%s"},               {"ab", "%5c%s"},          {"one", "%*s%s"},         {"AB ab", "%[A-Z] %[^ ]"},
  };
  for (const Case &c : cases) {
    // Bytes after the dash are zero. Since %c writes no terminator, the whole arrays are compared
    // below, which also shows a stray terminator or a write too far.
    char a[16] = "-", b[16] = "-", x[16] = "-", y[16] = "-";
    int ours, theirs;
    if (std::string(c.format).find('*') != std::string::npos) {
      ours = Ours(c.text, c.format, a);
      theirs = sscanf(c.text, c.format, x);
    } else {
      ours = Ours(c.text, c.format, a, b);
      theirs = sscanf(c.text, c.format, x, y);
    }
    EXPECT_EQ(ours, theirs) << "\"" << c.text << "\" with " << c.format;
    EXPECT_EQ(std::string(a, 16), std::string(x, 16)) << "\"" << c.text << "\" with " << c.format;
    EXPECT_EQ(std::string(b, 16), std::string(y, 16)) << "\"" << c.text << "\" with " << c.format;
  }
  int n1 = -1, n2 = -1, v = 0;
  // %n stores the characters consumed so far, here 4 for two spaces and two digits, and does not
  // add to the returned count of 1.
  EXPECT_EQ(Ours("  77 rest", "%d%n", &v, &n1), sscanf("  77 rest", "%d%n", &v, &n2));
  EXPECT_EQ(n1, n2);
}

}  // namespace
