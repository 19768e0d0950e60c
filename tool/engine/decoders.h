// Readable text of the engine's firmware status words: one line per field,
// a label padded to 44 characters and the value's name.
#pragma once

#include <stdint.h>

// Size of the text the line appenders write into.
constexpr uint32_t kFwStatusTextSize = 1024;

// Fills out with the lines of the four words and returns their length; 0
// (out untouched) when out is null or the text does not fit below outSize.
uint32_t FwStatusToText(uint32_t word1, uint32_t word2, uint32_t word3, uint32_t word4, char *out, uint32_t outSize);

// Append their line to a text of kFwStatusTextSize bytes.
void SpiFlashLogToText(uint32_t word3, char *text);
void FwPhaseToText(uint32_t word2, char *text);
void FwPhaseStatusToText(uint32_t word2, char *text);
