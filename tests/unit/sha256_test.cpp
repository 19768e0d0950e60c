/*
 * Checks the SHA-256 code and its byte helpers against known answers. Digest hashes a message in
 * one call and Hex turns the result into text, so failures print readable digests. The streaming
 * tests take messages and digests from the same table by index, then feed them in pieces or across
 * a copied context. The helper tests surround the expected bytes with marker values to catch
 * writes past the end.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tool/sha256.h"

namespace {

std::string Hex(const uint8_t *digest) {
  std::string text;
  char two[3];
  // Two digits per byte, zero-padded, so 0x0a gives "0a" and the text lines up with the table; the
  // third char of the buffer holds the terminator.
  for (uint32_t i = 0; i < kSha256DigestSize; ++i) {
    snprintf(two, sizeof two, "%02x", digest[i]);
    text += two;
  }
  return text;
}

std::string Digest(const std::string &message) {
  uint8_t digest[kSha256DigestSize];
  EXPECT_EQ(Sha256Digest(message.data(), (int32_t)message.size(), digest), 0);
  return Hex(digest);
}

struct Vector {
  std::string message;
  const char *digest;
};

// Other tests use entries 1 ("abc") and 6 (1000 bytes) by position, so new vectors belong at the
// end. The lengths probe the padding: 55 + 1 marker byte + 8 length bytes fill one 64-byte block
// exactly, 119 fills two, and 64 pushes all padding into a second block.
const std::vector<Vector> &Vectors() {
  static const std::vector<Vector> vectors = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return vectors;
}

TEST(Sha256, StandardVectors) {
  for (const Vector &v : Vectors()) EXPECT_EQ(Digest(v.message), v.digest) << v.message.size() << " bytes";
}

TEST(Sha256, PiecesAlignmentAndReuse) {
  uint32_t size = 0;
  EXPECT_EQ(Sha256GetContextSize(&size), 0);
  EXPECT_EQ(size, kSha256BufferSize);
  const std::string &message = Vectors()[6].message;  // 1000 bytes
  // Every offset of the context inside the caller's buffer, and input at
  // every alignment, in pieces that cross the block edges.
  for (size_t offset = 0; offset < 8; ++offset) {
    std::vector<uint8_t> buffer(kSha256BufferSize + offset);
    void *place = buffer.data() + offset;
    EXPECT_EQ(Sha256InitContext(place), 0);
    // The init stands outside this loop, so each later piece size relies on the preceding
    // Sha256Final having reset the context. The last piece is short: 1000 bytes in pieces of 63
    // end with 55.
    for (size_t piece : {1u, 63u, 64u, 65u}) {
      std::string shifted = std::string(offset, '-') + message;
      const char *data = shifted.data() + offset;
      for (size_t done = 0; done < message.size(); done += piece) {
        size_t n = std::min(piece, message.size() - done);
        ASSERT_EQ(Sha256Update(data + done, (int32_t)n, place), 0);
      }
      // An empty update must succeed and leave the digest unchanged.
      EXPECT_EQ(Sha256Update(data, 0, place), 0);
      uint8_t digest[kSha256DigestSize];
      ASSERT_EQ(Sha256Final(digest, place), 0);
      // The same buffer goes on with a new message without a new init.
      EXPECT_EQ(Hex(digest), Vectors()[6].digest) << "offset " << offset << " piece " << piece;
    }
  }
}

TEST(Sha256, CopyContextCarriesThePartialState) {
  alignas(8) uint8_t first[kSha256BufferSize];
  uint8_t second[kSha256BufferSize + 3];
  Sha256InitContext(first);
  Sha256Update("ab", 2, first);
  // The odd offset lets source and target differ in alignment, so the copy has to work between
  // differently placed contexts.
  Sha256InitContext(second + 3);
  EXPECT_EQ(Sha256CopyContext(first, second + 3), 0);
  Sha256Update("c", 1, second + 3);
  uint8_t digest[kSha256DigestSize];
  Sha256Final(digest, second + 3);
  EXPECT_EQ(Hex(digest), Vectors()[1].digest);
  // Rounds the address up to a multiple of 8, where the context lies inside the buffer: an address
  // ending in 3 goes to 8.
  const Sha256Context *context = (const Sha256Context *)(((uintptr_t)(second + 3) + 7) & ~(uintptr_t)7);
  EXPECT_EQ(context->Tag, kSha256ContextTag);
}

TEST(ByteHelpers, CopyFillAndPad) {
  const uint8_t source[40] = {1, 2, 3, 4, 5};
  for (int width : {8, 16, 24, 32}) {
    // 41 bytes leave room beyond the widest pad, 32, for the 0xEE marker checked at out[width].
    std::vector<uint8_t> out(41, 0xEE);
    switch (width) {
      case 8: PadCopy8(0xAA, source, out.data(), 3); break;
      case 16: PadCopy16(0xAA, source, out.data(), 3); break;
      case 24: PadCopy24(0xAA, source, out.data(), 3); break;
      default: PadCopy32(0xAA, source, out.data(), 3); break;
    }
    EXPECT_EQ(out[2], 3) << width;
    EXPECT_EQ(out[3], 0xAA) << width;
    EXPECT_EQ(out[width - 1], 0xAA) << width;
    EXPECT_EQ(out[width], 0xEE) << width << ": padded past the width";
  }
  std::vector<uint8_t> out(41, 0xEE);
  PadCopy8(0xAA, source, out.data(), 10);  // longer than the width: copied whole
  // source[9] is 0, unlike both the pad 0xAA and the marker 0xEE, so out[9] proves the tenth byte
  // was copied.
  EXPECT_EQ(out[4], 5);
  EXPECT_EQ(out[9], 0);
  EXPECT_EQ(out[10], 0xEE);

  uint8_t buffer[4] = {};
  FillBytes(0x5A, buffer, 3);
  EXPECT_EQ(buffer[2], 0x5A);
  EXPECT_EQ(buffer[3], 0);
  CopyBytes(source, buffer, 2);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(buffer[2], 0x5A);
}

TEST(ByteHelpers, XorOrAndEqual) {
  const uint8_t a[3] = {0xF0, 0x0F, 0xFF};
  const uint8_t b[3] = {0xFF, 0xFF, 0xFF};
  uint8_t out[3];
  EXPECT_EQ(XorBuffers(a, b, out, 3), 3);
  EXPECT_EQ(out[0], 0x0F);
  EXPECT_EQ(out[1], 0xF0);
  EXPECT_EQ(out[2], 0x00);

  const uint8_t zeros[4] = {};
  const uint8_t bits[3] = {0x01, 0x02, 0x04};
  // The OR of the bits is 0x01 | 0x02 | 0x04 = 0x07; 0x03 would match only if the last byte were
  // skipped.
  EXPECT_EQ(IsOrOfBytesEqual(0, zeros, 4), 1);
  EXPECT_EQ(IsOrOfBytesEqual(0x07, bits, 3), 1);
  EXPECT_EQ(IsOrOfBytesEqual(0x03, bits, 3), 0);

  EXPECT_EQ(BytesEqual(a, a, 3), 1);
  EXPECT_EQ(BytesEqual(a, b, 3), 0);
  // Zero length compares equal even though the buffers differ.
  EXPECT_EQ(BytesEqual(a, b, 0), 1);
}

}  // namespace
