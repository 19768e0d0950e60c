#include "tool/engine/vars/outfile.h"

#include <stdio.h>
#include <string.h>

bool OpenOutputFile(OutputFile *out, const char *target, const char *mode) {
  if (out == nullptr) return false;
  out->file = nullptr;
  out->temporary[0] = '\0';
  size_t length = target != nullptr ? strlen(target) : 0;
  if (length == 0 || length >= sizeof out->target) return false;
  memcpy(out->target, target, length + 1);
  snprintf(out->temporary, sizeof out->temporary, "%s.new", target);
  out->file = fopen(out->temporary, mode);
  if (out->file == nullptr) out->temporary[0] = '\0';
  return out->file != nullptr;
}

bool FinishOutputFile(OutputFile *out, bool keep) {
  if (out == nullptr || out->temporary[0] == '\0') return false;
  bool ok = keep;
  if (out->file != nullptr) {
    ok = fflush(out->file) == 0 && ferror(out->file) == 0 && ok;
    ok = fclose(out->file) == 0 && ok;
    out->file = nullptr;
  }
  if (ok) {
    // Some file systems refuse to rename over an existing file.
    remove(out->target);
    ok = rename(out->temporary, out->target) == 0;
  }
  if (!ok) remove(out->temporary);
  out->temporary[0] = '\0';
  return ok;
}
