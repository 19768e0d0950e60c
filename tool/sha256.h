// SHA-256 digests with a context kept in a caller's buffer, and small byte
// buffer helpers.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t kSha256ContextTag = 0x53485332;  // "SHS2"
constexpr uint32_t kSha256BufferSize = 119;          // room for the context at any alignment
constexpr uint32_t kSha256DigestSize = 32;
constexpr uint32_t kSha256BlockSize = 64;

struct Sha256Context {
  uint32_t Tag;
  uint32_t Fill;
  uint64_t BitCount;
  uint8_t Block[kSha256BlockSize];
  uint32_t Hash[8];
};
static_assert(sizeof(Sha256Context) == 112, "context size");
static_assert(offsetof(Sha256Context, BitCount) == 8, "context layout");
static_assert(offsetof(Sha256Context, Block) == 16, "context layout");
static_assert(offsetof(Sha256Context, Hash) == 80, "context layout");

// Every routine finds the context at the first 8-byte aligned address of
// the caller's buffer (kSha256BufferSize bytes).
int32_t Sha256GetContextSize(uint32_t *size);
int32_t Sha256InitContext(void *buffer);
void Sha256Init(Sha256Context *context);
int32_t Sha256Update(const void *data, int32_t length, void *buffer);
int32_t Sha256Final(uint8_t *digest, void *buffer);
int32_t Sha256Digest(const void *data, int32_t length, uint8_t *digest);
int32_t Sha256CopyContext(const void *source, void *destination);
void Sha256Blocks(uint8_t *blockBuffer, uint32_t *hash, const uint8_t *data, uint32_t length);
void Sha256Transform(const uint8_t *block, uint32_t *hash);

// Byte helpers.
void CopyBytes(const void *source, void *destination, int32_t length);
void FillBytes(uint8_t value, void *buffer, int32_t length);
void PadCopy8(uint8_t fill, const void *source, void *destination, int32_t length);
void PadCopy16(uint8_t fill, const void *source, void *destination, int32_t length);
void PadCopy24(uint8_t fill, const void *source, void *destination, int32_t length);
void PadCopy32(uint8_t fill, const void *source, void *destination, int32_t length);
int32_t XorBuffers(const void *a, const void *b, void *out, int32_t length);
int32_t IsOrOfBytesEqual(uint8_t value, const void *data, int32_t length);
int32_t BytesEqual(const void *a, const void *b, int32_t length);
