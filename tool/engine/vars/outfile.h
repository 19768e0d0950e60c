// Output files are opened by their own name and written in place, once the
// user agreed to replace them; the firmware cannot move a file onto a name
// with a volume mapping ("fs0:\vars.txt"), so no temporary is used.
#pragma once

#include <stdio.h>

// Closes an output file; false when not every byte written reached it (a
// full volume shows only when the buffered data is written out).
bool CloseOutputFile(FILE *file);
