// The variable commands of main: -VARS and -CVARS list the variables, -R
// reads one or all of them, -COMMIT makes the engine commit what was
// written.
#pragma once

#include <stdint.h>

void DisplaySupportedVariables(int32_t configurableOnly);
int32_t RetrieveVariables(void);
int32_t CommitVariables(void);
