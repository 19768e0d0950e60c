// Output files that replace what the user had only once they are whole: the
// data goes to a file beside the target, which takes the target's name at
// the end; a failed run leaves the old file as it was.
#pragma once

#include <stdint.h>
#include <stdio.h>

struct OutputFile {
  FILE *file;
  char target[160];
  char temporary[168];
};

// Opens the file beside the target (mode "w" or "wb"); false when it cannot
// be created.
bool OpenOutputFile(OutputFile *out, const char *target, const char *mode);
// Closes the file when it is still open. With keep, the file takes the
// target's name (false when that fails); without, it is removed and the
// target stays as it was.
bool FinishOutputFile(OutputFile *out, bool keep);
