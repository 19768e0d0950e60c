// The product's output files written through the firmware runtime's
// streams; the test drives them through this small C interface.
#include <stdio.h>

#include "tool/engine/vars/outfile.h"

extern "C" int errno = 0;

extern "C" int EfiSideWriteOutputFile(const char *target, const char *text) {
  FILE *file = fopen(target, "w");
  if (file == nullptr) return -1;
  fputs(text, file);
  return CloseOutputFile(file) ? 0 : -2;
}
