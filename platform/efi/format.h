// The formatting core of the printf family. Plain portable C++ over
// <stdarg.h>, so that the host's tests can compare it with the host C
// library's output.
#pragma once

#include <stdarg.h>
#include <stddef.h>

namespace efirt {

// Receives the formatted text piece by piece.
typedef void (*FormatSink)(void *context, const char *text, size_t length);

// Formats like vprintf: flags - + space # 0, width and precision (digits or
// *), the lengths hh h l ll z j t L, and the conversions d i u o x X c s p f
// F %. Returns the number of characters produced.
int FormatV(FormatSink sink, void *context, const char *format, va_list args);

}  // namespace efirt
