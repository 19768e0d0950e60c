// The variable update engine (-U): values from a variable input file or
// from -N and -V are converted, checked by the rule of their FOV id and
// written to the engine, where they stay pending until a commit.
#pragma once

#include <stdint.h>

#include "tool/engine/vars/cvars.h"

int32_t UpdateVariables(void);
int32_t UpdateCvar(const char *name, const char *value);
int32_t ApplyVariableUpdate(void);
int32_t UpdateHashFromFovFile(VariableNameNode *node, const char *source);
// 0 when the text passes the password rules, else 355.
int32_t CheckPasswordPolicy(const char *text);
// The number whose most significant byte comes first; 0 unless n is 1 to 4.
uint32_t BigEndianBytesToNumber(const uint8_t *bytes, uint32_t n);
