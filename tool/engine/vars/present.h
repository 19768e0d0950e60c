// How a variable's bytes reach the operator, the -R output file and the
// tool's own logic: shown with their label names, written as a line,
// compared with expected bytes or text, or decoded into an NvarValue.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "tool/engine/vars/table.h"

// The handler of most rows, and the last step of every other handler.
int32_t PresentNvarValue(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize);

int32_t ShowNvarValue(const NvarSupportEntry *row, const uint8_t *value, uint32_t size);
int32_t WriteNvarValueLine(const NvarSupportEntry *row, const uint8_t *value, uint32_t size);
int32_t CompareNvarBytes(const NvarSupportEntry *row, const uint8_t *value, uint32_t size, const uint8_t *expected,
                         uint32_t expectedSize);
int32_t CompareNvarLabels(const NvarSupportEntry *row, const uint8_t *value, uint32_t size, const char *expected);
int32_t DecodeNvarValue(const NvarSupportEntry *row, const uint8_t *value, uint32_t size, NvarValue *out);

// Hex listing of count bytes from bytes[start], 16 to a line.
void DumpNvarHex(const uint8_t *bytes, uint32_t count, uint32_t start);
// The same listing into a file.
void WriteNvarHex(FILE *file, const uint8_t *bytes, uint32_t count, uint32_t start);
// SHA-256 of count bytes; -5 on a null argument.
int32_t HashNvarValue(const uint8_t *bytes, uint32_t count, uint8_t digest[32]);
// Reads a text file line by line into the debug print.
void PrintTextFile(const char *name);

// The accepted values of a row as text: *cells receives count cells of
// cellSize bytes (the caller frees them), example one of them or a sample.
int32_t ListNvarAllowedValues(const NvarSupportEntry *row, char **cells, uint32_t *count, uint32_t cellSize,
                              char *example);

// Every label of the row's list that names the value, joined by " / ";
// false when none does.
bool PrintMatchingLabels(const NvarSupportEntry *row, uint8_t firstByte);
