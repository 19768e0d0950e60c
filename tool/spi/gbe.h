// Preparing an image before it is written: whether the engine region must
// be disabled, the network controller's identity carried over from the
// flash's GbE region, and the GbE banks' checksums.
#pragma once

#include <stdint.h>

// Layout of a GbE bank (little-endian 16-bit words).
constexpr uint32_t kGbeMacOffset = 0;
constexpr uint32_t kGbeMacSize = 6;
constexpr uint32_t kGbeSubsystemOffset = 22;
constexpr uint32_t kGbeSubsystemSize = 4;
constexpr uint32_t kGbeSignatureByte = 39;
constexpr uint32_t kGbeChecksumOffset = 126;
constexpr uint32_t kGbeBankHeader = 128;
constexpr uint32_t kGbeChecksumWords = 64;
constexpr uint16_t kGbeChecksumTarget = 0xBABA;

bool GbeBankValid(uint8_t signatureByte);

int32_t PrepareRegionsForWrite(uint32_t start, uint32_t length);
int32_t PreserveGbeIdentity(uint8_t *image, uint32_t start, uint32_t length);
int32_t GbeChecksumWord(const uint16_t *words, uint32_t count, uint16_t target, uint16_t *result);
// Hands back in *image a new buffer (the caller frees it, and the one it
// passed in) that may be longer than the input, with *start and *length
// moved to match.
int32_t RecalculateGbeChecksums(uint8_t **image, uint32_t *start, uint32_t *length);
