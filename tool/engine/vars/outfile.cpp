/*
 * Flushes, checks and closes a file, closing it even after a failed flush.
 */
#include "tool/engine/vars/outfile.h"

bool CloseOutputFile(FILE *file) {
  if (file == nullptr) return false;
  bool ok = fflush(file) == 0 && ferror(file) == 0;
  return fclose(file) == 0 && ok;
}
