/*
 * Formats printf-style text and streams it piece by piece to a caller's sink, without ever holding
 * the whole result. FormatV copies plain runs, parses each % directive into a Directive, fetches
 * the matching argument and passes both to one of the Emit functions. These lay out sign, padding
 * and digits and write through Out, which also keeps the running total that becomes the return
 * value. Floating-point values are converted with integer arithmetic on a big number, so the
 * digits are exact and rounding is decided on the true remainder.
 */
#include "format.h"

#include <stdint.h>

namespace efirt {
namespace {

constexpr int kFlagLeft = 1;
constexpr int kFlagPlus = 2;
constexpr int kFlagSpace = 4;
constexpr int kFlagAlternate = 8;
constexpr int kFlagZero = 16;

enum Length { kLengthNone, kLengthHH, kLengthH, kLengthL, kLengthLL, kLengthZ, kLengthJ, kLengthT, kLengthBigL };

// Passed by value to most Emit functions, so they can drop flags that do not apply to their
// conversion.
struct Directive {
  int flags = 0;
  int width = 0;
  int precision = -1;  // -1: not given
  Length length = kLengthNone;
  char conversion = 0;
};

// Counts what was produced and hands it to the sink.
struct Out {
  FormatSink sink;
  void *context;
  // Wider than int because padding and long texts may exceed it; FormatV clamps the total at the
  // end.
  long long total;

  void Put(const char *text, size_t length) {
    // Empty pieces never reach the sink, so callers may pass a length of 0 freely.
    if (length == 0) return;
    sink(context, text, length);
    total += (long long)length;
  }
  // Writes in blocks of up to 32, so 70 characters go out as 32, 32 and 6. A count of zero or less
  // writes nothing.
  void Repeat(char c, int count) {
    char block[32];
    for (size_t i = 0; i < sizeof(block); ++i) block[i] = c;
    while (count > 0) {
      int n = count < (int)sizeof(block) ? count : (int)sizeof(block);
      Put(block, (size_t)n);
      count -= n;
    }
  }
};

// A negative limit means none. The limit is tested before the character is read, so a text bounded
// by a precision needs no terminating null.
size_t Length(const char *text, int limit) {
  size_t n = 0;
  while ((limit < 0 || n < (size_t)limit) && text[n] != '\0') ++n;
  return n;
}

// Lays out sign/prefix, zero fill, body and trailing zeros in the field.
void EmitField(Out &out, const Directive &directive, const char *prefix, size_t prefixLength, int zeros, const char *body,
               size_t bodyLength) {
  // Summed as long long because a large precision makes zeros alone come near the limit of int.
  long long used = (long long)prefixLength + zeros + (long long)bodyLength;
  // The padding goes to exactly one of three places: blanks in front, zeros between prefix and
  // body, or blanks behind. "%05d" with -42 has used = 3 and pad = 2, so '-', "00" and "42" give
  // "-0042".
  int pad = directive.width > used ? (int)(directive.width - used) : 0;
  if ((directive.flags & kFlagLeft) == 0 && (directive.flags & kFlagZero) == 0) out.Repeat(' ', pad);
  out.Put(prefix, prefixLength);
  if ((directive.flags & kFlagLeft) == 0 && (directive.flags & kFlagZero) != 0) out.Repeat('0', pad);
  out.Repeat('0', zeros);
  out.Put(body, bodyLength);
  if ((directive.flags & kFlagLeft) != 0) out.Repeat(' ', pad);
}

// Takes the sign apart from the magnitude, so the most negative value needs no special case here.
void EmitInteger(Out &out, Directive directive, unsigned long long magnitude, bool negative, bool isSigned) {
  unsigned base = 10;
  const char *digitSet = "0123456789abcdef";
  if (directive.conversion == 'x' || directive.conversion == 'p') base = 16;
  if (directive.conversion == 'X') {
    base = 16;
    digitSet = "0123456789ABCDEF";
  }
  if (directive.conversion == 'o') base = 8;

  char digits[32];
  size_t count = 0;
  // Digits fill the buffer from its end, lowest first. Zero produces none at all; its "0" comes
  // from minimumDigits below. The longest case, 64 bits in octal, takes 22 of the 32 places.
  for (unsigned long long v = magnitude; v != 0; v /= base) digits[sizeof(digits) - 1 - count++] = digitSet[v % base];
  const char *body = digits + sizeof(digits) - count;

  char prefix[3];
  size_t prefixLength = 0;
  // Pointers take a sign place like signed numbers do.
  if (isSigned || directive.conversion == 'p') {
    if (negative)
      prefix[prefixLength++] = '-';
    else if (directive.flags & kFlagPlus)
      prefix[prefixLength++] = '+';
    else if (directive.flags & kFlagSpace)
      prefix[prefixLength++] = ' ';
  }
  // Zero gets no 0x prefix, as in C: "%#x" with 0 prints "0".
  if ((directive.flags & kFlagAlternate) && base == 16 && magnitude != 0) {
    prefix[prefixLength++] = '0';
    prefix[prefixLength++] = directive.conversion == 'X' ? 'X' : 'x';
  }

  // Without a precision at least one digit is shown; an explicit precision of 0 prints nothing for
  // the value 0.
  int minimumDigits = directive.precision < 0 ? 1 : directive.precision;
  // For integers a given precision overrides the 0 flag, so the field is then padded with blanks.
  if (directive.precision >= 0) directive.flags &= ~kFlagZero;
  // The alternate octal form always starts with a 0 digit.
  if ((directive.flags & kFlagAlternate) && base == 8 && (int)count >= minimumDigits) minimumDigits = (int)count + 1;
  // "%.5d" with 42 gives 3 zeros and "00042"; "%#o" with 8 has the digits "10", minimumDigits
  // raised to 3, and so prints "010".
  int zeros = minimumDigits > (int)count ? minimumDigits - (int)count : 0;
  EmitField(out, directive, prefix, prefixLength, zeros, body, count);
}

// ------------------------------------------------------------ exact %f

// A little-endian big number of 32-bit words, large enough for any double
// scaled to an integer (2^1024) or any double's binary fraction (1074 bits)
// times ten.
struct Big {
  // 1280 bits: the largest need is 1074 fraction bits plus 4 for the digit that a multiplication
  // by ten pushes above them.
  static constexpr int kWords = 40;
  uint32_t word[kWords];
  int used;  // words in use; the rest are zero

  void Set(uint64_t value) {
    for (int i = 0; i < kWords; ++i) word[i] = 0;
    word[0] = (uint32_t)value;
    word[1] = (uint32_t)(value >> 32);
    used = 2;
  }
  void ShiftLeft(int bits) {
    int wordShift = bits / 32, bitShift = bits % 32;
    // Runs from the top word down so that each source word is read before it is overwritten.
    for (int i = kWords - 1; i >= 0; --i) {
      uint32_t hi = i - wordShift >= 0 ? word[i - wordShift] : 0;
      uint32_t lo = i - wordShift - 1 >= 0 ? word[i - wordShift - 1] : 0;
      // A whole-word shift is handled apart because shifting a 32-bit value by 32 is undefined.
      word[i] = bitShift == 0 ? hi : (hi << bitShift) | (lo >> (32 - bitShift));
    }
    used = kWords;
  }
  bool IsZero() const {
    for (int i = 0; i < used; ++i)
      if (word[i] != 0) return false;
    return true;
  }
  void MultiplySmall(uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      uint64_t v = (uint64_t)word[i] * factor + carry;
      word[i] = (uint32_t)v;
      carry = v >> 32;
    }
    if (carry != 0 && used < kWords) word[used++] = (uint32_t)carry;
  }
  // Divides in place and returns the remainder.
  uint32_t DivideSmall(uint32_t divisor) {
    uint64_t remainder = 0;
    for (int i = used - 1; i >= 0; --i) {
      // The remainder stays below the divisor, so each quotient fits in 32 bits.
      uint64_t v = (remainder << 32) | word[i];
      word[i] = (uint32_t)(v / divisor);
      remainder = v % divisor;
    }
    while (used > 0 && word[used - 1] == 0) --used;
    return (uint32_t)remainder;
  }
  // No range check: index must lie within kWords * 32.
  bool Bit(int index) const { return (word[index / 32] >> (index % 32)) & 1u; }
  // The bits from index upward, removed from the number.
  uint32_t TakeBitsFrom(int index) {
    // Four bits are enough for a decimal digit. The number was below 2^index before it was
    // multiplied by ten, so the part above is at most 9.
    uint32_t taken = 0;
    for (int b = 0; b < 4; ++b)
      if (index + b < kWords * 32 && Bit(index + b)) taken |= 1u << b;
    for (int i = index; i < index + 4 && i < kWords * 32; ++i) word[i / 32] &= ~(1u << (i % 32));
    return taken;
  }
};

// Writes the decimal digits of the integer part; returns their count.
int IntegerDigits(uint64_t mantissa, int exponent, char *digits, int capacity) {
  // The largest double has 309 integer digits; produced in chunks of nine they take 315 places
  // before the leading zeros are trimmed.
  char reversed[330];
  int count = 0;
  if (exponent <= 0) {
    // The right shift drops the fraction bits. Shifts of 64 or more are undefined, and the 53-bit
    // mantissa would be gone by then anyway.
    uint64_t v = exponent <= -64 ? 0 : mantissa >> -exponent;
    do {
      reversed[count++] = (char)('0' + v % 10);
      v /= 10;
    } while (v != 0);
  } else {
    Big big;
    big.Set(mantissa);
    big.ShiftLeft(exponent);
    while (big.used > 0 && big.word[big.used - 1] == 0) --big.used;
    do {
      // Each division peels off the nine lowest decimal digits, which keeps the number of passes
      // over the big number small. The inner loop writes all nine, since zeros inside the number
      // count.
      uint32_t chunk = big.DivideSmall(1000000000u);
      for (int i = 0; i < 9; ++i) {
        reversed[count++] = (char)('0' + chunk % 10);
        chunk /= 10;
      }
    } while (!big.IsZero());
    while (count > 1 && reversed[count - 1] == '0') --count;
  }
  if (count > capacity) count = capacity;
  for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  return count;
}

// Takes the double apart so that its value is mantissa * 2^exponent, then produces integer digits,
// fraction digits, rounding and layout in that order. Rounding must precede layout, as a carry can
// lengthen the integer part and so change the padding.
void EmitFloat(Out &out, Directive directive, double value) {
  uint64_t bits = __builtin_bit_cast(uint64_t, value);
  bool negative = (bits >> 63) != 0;
  int biased = (int)((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((1ull << 52) - 1);
  bool upper = directive.conversion == 'F';

  char prefix[1];
  size_t prefixLength = 0;
  if (negative)
    prefix[prefixLength++] = '-';
  else if (directive.flags & kFlagPlus)
    prefix[prefixLength++] = '+';
  else if (directive.flags & kFlagSpace)
    prefix[prefixLength++] = ' ';

  if (biased == 0x7FF) {
    const char *text = mantissa != 0 ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    // Infinities and NaNs are padded with blanks, never zeros.
    directive.flags &= ~kFlagZero;
    EmitField(out, directive, prefix, prefixLength, 0, text, 3);
    return;
  }
  int exponent;
  if (biased == 0) {
    // Subnormals and zero have no implicit leading bit and share the lowest exponent.
    exponent = -1074;
  } else {
    mantissa |= 1ull << 52;
    // 1075 is the bias 1023 plus the 52 mantissa bits. For 1.5, biased is 1023, so exponent is -52
    // and the mantissa is 3 * 2^51.
    exponent = biased - 1075;
  }
  int precision = directive.precision < 0 ? 6 : directive.precision;

  // Integer digits, with one spare place in front for a carry of rounding.
  char integer[340];
  int integerCount = 1 + IntegerDigits(mantissa, exponent, integer + 1, (int)sizeof(integer) - 1);
  integer[0] = '0';

  // Fraction digits, exact: the fraction is F / 2^n; each step multiplies
  // by ten and takes the bits above n as the next digit.
  constexpr int kMaxFractionDigits = 1100;
  // A double has at most 1074 fraction digits, so the digits run out before this buffer does; a
  // larger precision is met with trailing zeros.
  char fraction[kMaxFractionDigits];
  int fractionCount = 0;
  int n = exponent < 0 ? -exponent : 0;
  Big frac;
  frac.Set(0);
  if (n > 0) {
    // Keeps only the bits below the binary point. From n = 64 on the mask shift would be
    // undefined, and the whole mantissa is fraction.
    frac.Set(n >= 64 ? mantissa : mantissa & ((1ull << n) - 1));
    // The words in use must cover the four bits above n, where each multiplication by ten leaves
    // its digit.
    frac.used = (n + 4) / 32 + 1;
    if (frac.used > Big::kWords) frac.used = Big::kWords;
  }
  int wanted = precision < kMaxFractionDigits ? precision : kMaxFractionDigits;
  while (fractionCount < wanted && n > 0 && !frac.IsZero()) {
    // For 0.375 with precision 2, the first step gives 3.75 and digit 3, the second 7.5 and digit
    // 7, leaving a remainder of one half.
    frac.MultiplySmall(10);
    fraction[fractionCount++] = (char)('0' + frac.TakeBitsFrom(n));
  }

  // Round half to even on the exact remainder.
  bool roundUp = false;
  if (n > 0 && !frac.IsZero() && fractionCount == precision) {
    // Bit n - 1 weighs one half; the remainder is a tie only if every bit below it is zero.
    bool half = frac.Bit(n - 1);
    bool belowHalfZero = true;
    for (int i = 0; i < n - 1 && belowHalfZero; ++i)
      if (frac.Bit(i)) belowHalfZero = false;
    if (half && !belowHalfZero) {
      roundUp = true;
    } else if (half) {
      char last = fractionCount > 0 ? fraction[fractionCount - 1] : integer[integerCount - 1];
      // A tie goes to the even digit: with two places 0.375 becomes 0.38 but 0.125 becomes 0.12.
      // With precision 0 the last integer digit decides, so 2.5 gives "2" and 3.5 gives "4".
      roundUp = ((last - '0') & 1) != 0;
    }
  }
  if (roundUp) {
    int i = fractionCount - 1;
    for (; i >= 0; --i) {
      if (fraction[i] == '9') {
        fraction[i] = '0';
      } else {
        ++fraction[i];
        break;
      }
    }
    // The carry ran through all fraction digits. For "%.1f" with 9.96 the fraction '9' turns to
    // '0', then the integer digits "09" become "10", giving "10.0".
    if (i < 0) {
      int j = integerCount - 1;
      for (; j >= 0 && integer[j] == '9'; --j) integer[j] = '0';
      ++integer[j];  // integer[0] is the spare '0', so j stays >= 0
    }
  }
  const char *integerText = integer;
  int integerLength = integerCount;
  // Drops the spare place when no carry used it, but keeps the single 0 in front of the point for
  // values below one.
  if (integerLength > 1 && integerText[0] == '0') {
    ++integerText;
    --integerLength;
  }

  // The integer part and the point form the body; fraction digits follow
  // with the zeros past the exact digits.
  char body[342];
  int bodyLength = 0;
  for (int i = 0; i < integerLength; ++i) body[bodyLength++] = integerText[i];
  if (precision > 0 || (directive.flags & kFlagAlternate)) body[bodyLength++] = '.';
  // Fraction digits are emitted as the field's tail.
  int trailing = precision - fractionCount;
  // Laid out here rather than by EmitField because the text comes in three pieces. "%.3f" with 0.5
  // has the body "0.", the fraction "5" and two trailing zeros.
  long long used = (long long)prefixLength + bodyLength + fractionCount + trailing;
  int pad = directive.width > used ? (int)(directive.width - used) : 0;
  if ((directive.flags & kFlagLeft) == 0 && (directive.flags & kFlagZero) == 0) out.Repeat(' ', pad);
  out.Put(prefix, prefixLength);
  if ((directive.flags & kFlagLeft) == 0 && (directive.flags & kFlagZero) != 0) out.Repeat('0', pad);
  out.Put(body, (size_t)bodyLength);
  out.Put(fraction, (size_t)fractionCount);
  out.Repeat('0', trailing);
  if ((directive.flags & kFlagLeft) != 0) out.Repeat(' ', pad);
}

// Only pads: the caller has already cut length to the precision. The 0 flag is dropped so that
// texts are filled with blanks.
void EmitText(Out &out, Directive directive, const char *text, size_t length) {
  directive.flags &= ~kFlagZero;
  EmitField(out, directive, "", 0, 0, text, length);
}

void EmitWideText(Out &out, Directive directive, const wchar_t *text) {
  // Narrowed unit by unit; the tool's wide texts are plain ASCII.
  size_t length = 0;
  while ((directive.precision < 0 || length < (size_t)directive.precision) && text[length] != 0) ++length;
  long long pad = directive.width > (long long)length ? directive.width - (long long)length : 0;
  if ((directive.flags & kFlagLeft) == 0) out.Repeat(' ', (int)pad);
  for (size_t i = 0; i < length; ++i) {
    // Each unit becomes exactly one character, so width and precision count units and output
    // alike. The unsigned cast sends negative units to '?' as well.
    char c = (unsigned)text[i] < 0x80 ? (char)text[i] : '?';
    out.Put(&c, 1);
  }
  if ((directive.flags & kFlagLeft) != 0) out.Repeat(' ', (int)pad);
}

}  // namespace

int FormatV(FormatSink sink, void *context, const char *format, va_list args) {
  Out out{sink, context, 0};
  const char *p = format;
  while (*p != '\0') {
    const char *run = p;
    while (*p != '\0' && *p != '%') ++p;
    out.Put(run, (size_t)(p - run));
    if (*p == '\0') break;

    // Kept so that an unknown or unfinished directive can be echoed from its % sign.
    const char *start = p++;
    Directive directive;
    // Flags may come in any order and repeat. A leading 0 is taken here, so it never counts as
    // part of the width.
    for (;; ++p) {
      if (*p == '-') directive.flags |= kFlagLeft;
      else if (*p == '+') directive.flags |= kFlagPlus;
      else if (*p == ' ') directive.flags |= kFlagSpace;
      else if (*p == '#') directive.flags |= kFlagAlternate;
      else if (*p == '0') directive.flags |= kFlagZero;
      else break;
    }
    if (*p == '*') {
      int w = va_arg(args, int);
      if (w < 0) {
        directive.flags |= kFlagLeft;
        // A negative * width means left alignment with its absolute value; the lowest int has no
        // positive counterpart and becomes the largest int.
        w = w == -2147483647 - 1 ? 2147483647 : -w;
      }
      directive.width = w;
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') {
        // Stops growing at nine digits, at most 999999999, so the width cannot overflow int;
        // further digits are skipped.
        if (directive.width < 100000000) directive.width = directive.width * 10 + (*p - '0');
        ++p;
      }
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        int v = va_arg(args, int);
        // A negative * precision counts as not given.
        directive.precision = v < 0 ? -1 : v;
        ++p;
      } else {
        // A point without digits means precision 0, not the default.
        directive.precision = 0;
        while (*p >= '0' && *p <= '9') {
          if (directive.precision < 100000000) directive.precision = directive.precision * 10 + (*p - '0');
          ++p;
        }
      }
    }
    if (*p == 'h') {
      ++p;
      directive.length = kLengthH;
      if (*p == 'h') {
        ++p;
        directive.length = kLengthHH;
      }
    } else if (*p == 'l') {
      ++p;
      directive.length = kLengthL;
      if (*p == 'l') {
        ++p;
        directive.length = kLengthLL;
      }
    } else if (*p == 'z') {
      ++p;
      directive.length = kLengthZ;
    } else if (*p == 'j') {
      ++p;
      directive.length = kLengthJ;
    } else if (*p == 't') {
      ++p;
      directive.length = kLengthT;
    } else if (*p == 'L') {
      ++p;
      directive.length = kLengthBigL;
    }
    directive.conversion = *p;
    // Conflicts are settled once here, for all conversions: '-' beats '0', and below '+' beats the
    // blank.
    if (directive.flags & kFlagLeft) directive.flags &= ~kFlagZero;
    if (directive.flags & kFlagPlus) directive.flags &= ~kFlagSpace;

    switch (directive.conversion) {
      case 'd':
      case 'i': {
        long long v;
        switch (directive.length) {
          // Arguments shorter than int arrive promoted to int, so they are fetched as int and then
          // narrowed: "%hhd" with 300 prints 44.
          case kLengthHH: v = (signed char)va_arg(args, int); break;
          case kLengthH: v = (short)va_arg(args, int); break;
          case kLengthL: v = va_arg(args, long); break;
          case kLengthLL: v = va_arg(args, long long); break;
          case kLengthZ:
          case kLengthT: v = va_arg(args, ptrdiff_t); break;
          case kLengthJ: v = (long long)va_arg(args, intmax_t); break;
          default: v = va_arg(args, int); break;
        }
        // Negated as unsigned, because the lowest long long cannot be negated as signed; it yields
        // 2^63.
        unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
        EmitInteger(out, directive, magnitude, v < 0, true);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long v;
        switch (directive.length) {
          case kLengthHH: v = (unsigned char)va_arg(args, unsigned); break;
          case kLengthH: v = (unsigned short)va_arg(args, unsigned); break;
          case kLengthL: v = va_arg(args, unsigned long); break;
          case kLengthLL: v = va_arg(args, unsigned long long); break;
          case kLengthZ:
          case kLengthT: v = va_arg(args, size_t); break;
          case kLengthJ: v = (unsigned long long)va_arg(args, uintmax_t); break;
          default: v = va_arg(args, unsigned); break;
        }
        EmitInteger(out, directive, v, false, false);
        break;
      }
      case 'p': {
        const void *v = va_arg(args, const void *);
        if (v == nullptr) {
          directive.precision = -1;
          EmitText(out, directive, "(nil)", 5);
        } else {
          // Forces the 0x prefix for pointers.
          directive.flags |= kFlagAlternate;
          EmitInteger(out, directive, (unsigned long long)(uintptr_t)v, false, false);
        }
        break;
      }
      case 'c': {
        char c = directive.length == kLengthL ? (char)va_arg(args, unsigned) : (char)va_arg(args, int);
        directive.precision = -1;
        EmitText(out, directive, &c, 1);
        break;
      }
      case 's': {
        if (directive.length == kLengthL) {
          const wchar_t *w = va_arg(args, const wchar_t *);
          if (w == nullptr) w = (directive.precision < 0 || directive.precision >= 6) ? L"(null)" : L"";
          EmitWideText(out, directive, w);
          break;
        }
        const char *s = va_arg(args, const char *);
        if (s == nullptr) s = (directive.precision < 0 || directive.precision >= 6) ? "(null)" : "";
        EmitText(out, directive, s, Length(s, directive.precision));
        break;
      }
      case 'f':
      case 'F': {
        // The argument must be fetched with its passed type even though only double precision is
        // printed.
        double v = directive.length == kLengthBigL ? (double)va_arg(args, long double) : va_arg(args, double);
        EmitFloat(out, directive, v);
        break;
      }
      case '%':
        out.Put("%", 1);
        break;
      case '\0':
        // A lone % at the end is shown as it stands.
        out.Put(start, (size_t)(p - start));
        // Skips the ++p after the switch, which would step over the terminating null.
        continue;
      default:
        // Unknown conversions are shown as written.
        out.Put(start, (size_t)(p + 1 - start));
        break;
    }
    ++p;
  }
  // The sink has received everything; only the returned count is clamped to the range of int.
  return out.total > 2147483647 ? 2147483647 : (int)out.total;
}

}  // namespace efirt
