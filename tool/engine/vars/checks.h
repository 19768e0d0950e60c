// Checks of engine variables against expected data, and the read of a
// whole GPIO profile.
#pragma once

#include <stdint.h>

constexpr uint32_t kGpioProfileFileSize = 2584;
constexpr uint32_t kGpioProfileHeaderSize = 8;
constexpr uint32_t kGpioProfileDataSize = 2576;
constexpr uint32_t kGpioProfilePiece = 420;
constexpr uint32_t kGpioProfilePieces = 6;

// 0 equal, 57 read failure, 344 different, 3 null arguments. out receives
// the reply (kNvarMaxValueSize + kNvarReplyOverhead bytes).
int32_t CheckNvarValue(const char *name, uint8_t *out, const void *expected, uint32_t expectedSize, int32_t asText,
                       int32_t asWarning, int32_t verbose);
// 0 equal, 565 unreadable file, 57, 344; 3 null arguments.
int32_t CheckNvarProfileFile(const char *name, uint8_t *out, const char *path, int32_t asWarning, int32_t verbose);
// Reads "GPIO Select" in six pieces into profile (kGpioProfileDataSize
// bytes); count grows by the bytes read.
int32_t ReadGpioSelectProfile(const void *context, uint8_t *profile, uint32_t *count, int32_t verbose);
