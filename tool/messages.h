// Tool status codes and the message tables.
#pragma once

#include <stdint.h>

#include "tool/status.h"

constexpr int32_t kStatusTextCount = 584;
constexpr int32_t kUiTextCount = 113;
constexpr int32_t kToolTextCount = 6;
// Room for the longest status text and its terminator.
constexpr uint32_t kStatusTextSize = 256;

// Status text of a code; codes outside the table read entry 2.
const char *GetStatusText(int32_t code);
// The status text of a code for a report that has no arguments for it:
// each conversion is left out ("%%" stays a percent sign), so that no format
// directive reaches the operator. Cut to fit out; always terminated.
void StatusTextWithoutArguments(int32_t code, char *out, uint32_t size);
// User-interface text by index; 113 (and anything outside) is empty.
const char *GetUiText(int32_t index);
// Closing and title texts by index; 6 (and anything outside) is the empty
// title buffer.
const char *GetToolText(int32_t index);
