// Text files of key = value lines, read through an in-memory stream that
// stays open between lookups of the same file; typed getters on top, and
// the readers of the variable input file.
#pragma once

#include <stdint.h>

#include "tool/memfile.h"

// Longest line read from a profile, without its terminator.
constexpr int kProfileLineSize = 5120;
// Value buffer of the generic lookup (FindProfileKeyValue's value out),
// terminator included.
constexpr int kProfileValueSize = 120;

MemFile *OpenProfileFile(const char *name);
void CloseProfileFile(int32_t flag);
int32_t GetProfileValue(const char *name, const char *key, char *out, uint32_t outSize);
int32_t FindProfileKeyValue(MemFile *stream, const char *key, char *value, int64_t *position);
int32_t ProfileKeyExists(const char *name, const char *key);
int32_t FindProfileKey(MemFile *stream, const char *key, int64_t *position);
int32_t GetProfileString(const char *name, const char *key, char *out, uint32_t outSize);
int32_t GetProfileNumber(const char *name, const char *key, int32_t *value);
int32_t GetProfileByte(const char *name, const char *key, uint8_t *value);
void PrintProfileError(const char *section, const char *parameter, const char *message);
void TrimWhitespace(char *text);
int32_t HasTxtExtension(const char *text);
int32_t IsEqualGuid(const void *a, const void *b);
void FormatDashGroups(const char *source, uint32_t sourceLength, char *out, uint32_t outSize);
void FormatDashGroupsAlt(const char *source, uint32_t sourceLength, char *out, uint32_t outSize);

// The variable input file. The names it may hold come from the
// configurable-variable tables: a variable's name, or the display name of
// one bit of a rule word.
// nameOut (nameOutSize bytes, may be null) receives the last invalid name
// among the first five bad lines.
int32_t ValidateCvarInputFile(const char *path, char *nameOut, uint32_t nameOutSize);
// out must hold kProfileLineSize + 1 bytes.
int32_t GetCvarInputFileValue(const char *path, const char *name, char *out);
bool IsCvarTableName(const char *name);
bool IsCvarBitDisplayName(const char *name);

// The validation with the name checks passed in.
struct CvarNameChecks {
  bool (*isName)(const char *name);
  bool (*isBitName)(const char *name);
};
int32_t ValidateCvarInputFileWith(const char *path, char *nameOut, uint32_t nameOutSize,
                                  const CvarNameChecks &checks);
