// What the code under test prints goes nowhere, without a system call: the
// tool flushes every stream after each line, and a write to /dev/null per
// line costs a fuzz target more than the rest of its input.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>

inline void FuzzQuietStdout() {
  cookie_io_functions_t discard = {};
  discard.write = [](void *, const char *, size_t size) -> ssize_t { return (ssize_t)size; };
  FILE *sink = fopencookie(nullptr, "w", discard);
  if (sink == nullptr) abort();
  stdout = sink;
}
