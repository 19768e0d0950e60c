// Tool status codes and the message tables.
#pragma once

#include <stdint.h>

#include "tool/status.h"

constexpr int32_t kStatusTextCount = 584;
constexpr int32_t kUiTextCount = 113;
constexpr int32_t kToolTextCount = 6;

// Status text of a code; codes outside the table read entry 2.
const char *GetStatusText(int32_t code);
// User-interface text by index; 113 (and anything outside) is empty.
const char *GetUiText(int32_t index);
// Closing and title texts by index; 6 (and anything outside) is the empty
// title buffer.
const char *GetToolText(int32_t index);
