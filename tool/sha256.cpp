// SHA-256 (the standard algorithm of FIPS 180-4) and byte helpers.
#include "tool/sha256.h"

#include <string.h>

namespace {

// Computes SHA-256 digests piecewise or in one call, and supplies copy, pad, XOR and compare
// helpers for byte buffers. A caller's raw buffer carries the state between calls:
// Sha256InitContext must run first, Sha256Update may then run repeatedly with pieces of any
// positive size, and Sha256Final pads, writes the digest and leaves the context ready for another
// message. Update keeps an unfinished block in the context and hands whole blocks to Sha256Blocks,
// which feeds them to Sha256Transform.
constexpr uint32_t kInitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The message length in bits takes the last 8 bytes of the final block, which leaves offsets 0 to
// 55 for data and padding.
constexpr uint32_t kLengthFieldSize = 8;

// n must be 1 to 31, because 0 would shift left by 32, which is undefined for a 32-bit value. The
// callers here pass constants from 2 to 25.
uint32_t RotateRight(uint32_t x, uint32_t n) { return (x >> n) | (x << (32 - n)); }

// Builds the word from single bytes, so p needs no alignment and the processor's byte order does
// not matter: 01 02 03 04 gives 0x01020304.
uint32_t LoadBigEndian32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

void StoreBigEndian32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

// Rounds the address up to a multiple of 8: 0x1001 becomes 0x1008, while 0x1000 stays. At most 7
// bytes are skipped, and with the 112-byte context that makes the 119 of kSha256BufferSize.
Sha256Context *ContextOf(void *buffer) {
  uintptr_t address = ((uintptr_t)buffer + 7) & ~(uintptr_t)7;
  return (Sha256Context *)address;
}

const Sha256Context *ContextOf(const void *buffer) { return ContextOf(const_cast<void *>(buffer)); }

// Nothing is cut off at width: length 20 with width 16 copies all 20 bytes, so destination must
// hold the larger of the two. A negative length counts as 0 and yields width fill bytes.
void PadCopy(uint8_t fill, const void *source, void *destination, int32_t length, int32_t width) {
  if (length < 0) length = 0;
  CopyBytes(source, destination, length);
  if (length < width) FillBytes(fill, (uint8_t *)destination + length, width - length);
}

}  // namespace

void Sha256Transform(const uint8_t *block, uint32_t *hash) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian32(block + 4 * i);
  // Each new word depends on words 2, 7, 15 and 16 places back, so the schedule has to be filled
  // in ascending order. The additions wrap modulo 2^32, as the algorithm requires.
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
  uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    uint32_t choose = (e & f) ^ (~e & g);
    uint32_t t1 = h + s1 + choose + kRoundConstants[i] + w[i];
    uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = s0 + majority;
    // The shift runs from h down to a so that each variable is read before it is overwritten; t1
    // and t2 were taken from the old values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
  hash[5] += f;
  hash[6] += g;
  hash[7] += h;
}

// Hashes whole blocks and ignores a remainder: length 130 processes 128 bytes. Data at a 4-byte
// aligned address is hashed in place; other data goes through blockBuffer, whose 64 bytes are then
// overwritten.
void Sha256Blocks(uint8_t *blockBuffer, uint32_t *hash, const uint8_t *data, uint32_t length) {
  bool aligned = ((uintptr_t)data & 3) == 0;
  for (uint32_t offset = 0; offset + kSha256BlockSize <= length; offset += kSha256BlockSize) {
    if (aligned) {
      Sha256Transform(data + offset, hash);
    } else {
      memcpy(blockBuffer, data + offset, kSha256BlockSize);
      Sha256Transform(blockBuffer, hash);
    }
  }
}

int32_t Sha256GetContextSize(uint32_t *size) {
  if (size != nullptr) *size = kSha256BufferSize;
  return 0;
}

void Sha256Init(Sha256Context *context) {
  memcpy(context->Hash, kInitialHash, sizeof kInitialHash);
  context->Fill = 0;
  context->BitCount = 0;
}

int32_t Sha256InitContext(void *buffer) {
  Sha256Context *context = ContextOf(buffer);
  context->Tag = kSha256ContextTag;
  Sha256Init(context);
  return 0;
}

int32_t Sha256Update(const void *data, int32_t length, void *buffer) {
  if (length <= 0 || data == nullptr) return 0;
  Sha256Context *context = ContextOf(buffer);
  const uint8_t *input = (const uint8_t *)data;
  uint32_t remaining = (uint32_t)length;
  context->BitCount += (uint64_t)remaining * 8;

  // A partly filled block must be completed before new input is hashed, or the bytes would be
  // processed out of order. With Fill 60 and 10 new bytes, 4 complete the block and 6 remain for
  // the code below.
  if (context->Fill != 0) {
    uint32_t take = kSha256BlockSize - context->Fill;
    if (take > remaining) take = remaining;
    memcpy(context->Block + context->Fill, input, take);
    context->Fill += take;
    input += take;
    remaining -= take;
    if (context->Fill < kSha256BlockSize) return 0;
    Sha256Transform(context->Block, context->Hash);
    context->Fill = 0;
  }
  uint32_t whole = remaining - remaining % kSha256BlockSize;
  // Fill is 0 here, so the context's own block can serve as the scratch buffer for unaligned
  // input.
  Sha256Blocks(context->Block, context->Hash, input, whole);
  input += whole;
  remaining -= whole;
  memcpy(context->Block, input, remaining);
  context->Fill = remaining;
  return 0;
}

// The digest pointer may be null; the message is then finished and the context reset without
// output.
int32_t Sha256Final(uint8_t *digest, void *buffer) {
  Sha256Context *context = ContextOf(buffer);
  uint64_t bits = context->BitCount;
  uint32_t fill = context->Fill;
  context->Block[fill++] = 0x80;
  // The length field needs the last 8 bytes. A 55-byte tail plus 0x80 makes 56 and still fits; a
  // 56-byte tail makes 57, so this block is zero-filled and hashed and the length goes into
  // another one.
  if (fill > kSha256BlockSize - kLengthFieldSize) {
    memset(context->Block + fill, 0, kSha256BlockSize - fill);
    Sha256Transform(context->Block, context->Hash);
    fill = 0;
  }
  memset(context->Block + fill, 0, kSha256BlockSize - kLengthFieldSize - fill);
  for (uint32_t i = 0; i < kLengthFieldSize; ++i) {
    // Writes the bit count big-endian, from the last byte backwards: 3 message bytes give 24, so
    // byte 63 becomes 0x18.
    context->Block[kSha256BlockSize - 1 - i] = (uint8_t)(bits >> (8 * i));
  }
  Sha256Transform(context->Block, context->Hash);
  if (digest != nullptr) {
    for (int i = 0; i < 8; ++i) StoreBigEndian32(digest + 4 * i, context->Hash[i]);
  }
  Sha256Init(context);
  return 0;
}

int32_t Sha256Digest(const void *data, int32_t length, uint8_t *digest) {
  alignas(8) uint8_t buffer[kSha256BufferSize];
  Sha256InitContext(buffer);
  Sha256Update(data, length, buffer);
  Sha256Final(digest, buffer);
  return 0;
}

// Source and destination are aligned separately, so the two buffers may have different alignments.
// The copy can continue a common prefix independently of the source.
int32_t Sha256CopyContext(const void *source, void *destination) {
  memcpy(ContextOf(destination), ContextOf(source), sizeof(Sha256Context));
  return 0;
}

void CopyBytes(const void *source, void *destination, int32_t length) {
  if (length > 0) memmove(destination, source, (size_t)length);
}

void FillBytes(uint8_t value, void *buffer, int32_t length) {
  if (length > 0) memset(buffer, value, (size_t)length);
}

void PadCopy8(uint8_t fill, const void *source, void *destination, int32_t length) {
  PadCopy(fill, source, destination, length, 8);
}

void PadCopy16(uint8_t fill, const void *source, void *destination, int32_t length) {
  PadCopy(fill, source, destination, length, 16);
}

void PadCopy24(uint8_t fill, const void *source, void *destination, int32_t length) {
  PadCopy(fill, source, destination, length, 24);
}

void PadCopy32(uint8_t fill, const void *source, void *destination, int32_t length) {
  PadCopy(fill, source, destination, length, 32);
}

// Works byte by byte from the front, so out may be the same buffer as a or b.
int32_t XorBuffers(const void *a, const void *b, void *out, int32_t length) {
  const uint8_t *x = (const uint8_t *)a;
  const uint8_t *y = (const uint8_t *)b;
  uint8_t *o = (uint8_t *)out;
  for (int32_t i = 0; i < length; ++i) o[i] = x[i] ^ y[i];
  return length;
}

// ORs the bytes together before comparing, so value 0 asks whether the buffer is all zero. Bytes
// 01 and 02 match value 3, and an empty buffer matches 0.
int32_t IsOrOfBytesEqual(uint8_t value, const void *data, int32_t length) {
  const uint8_t *p = (const uint8_t *)data;
  uint8_t combined = 0;
  for (int32_t i = 0; i < length; ++i) combined |= p[i];
  return combined == value ? 1 : 0;
}

int32_t BytesEqual(const void *a, const void *b, int32_t length) {
  if (length <= 0) return 1;
  return memcmp(a, b, (size_t)length) == 0 ? 1 : 0;
}
