// Variable value presentation and extractors: what the console shows, what
// the -R file line holds, how values compare and decode.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tool/engine/vars/extract.h"
#include "tool/engine/vars/present.h"
#include "tool/engine/vars/table.h"
#include "unit/console_io.h"

namespace {

// Feeds hand-made value bytes to the handlers of the variable table and checks the console text,
// file line, decoded value or compare result that comes back. Most tests go through Run, which
// copies a table row, pads the value, captures the console and calls the row's handler in one
// mode; the later ones call an extractor or presenter directly. Two globals steer the handlers:
// HashedDisplay, which TearDown resets after each test, and VariableOutputFile, which the file
// test opens, closes and nulls around each call.
class VarsPresent : public testio::ConsoleTest {
 protected:
  void TearDown() override {
    // A test that sets the flag and then leaves early on a failed ASSERT would otherwise hand
    // hashed output to the next test.
    HashedDisplay = 0;
    testio::ConsoleTest::TearDown();
  }
  // Returns a copy, so a handler given its address cannot change the shared table entry. The index
  // is not range-checked.
  static NvarSupportEntry Row(int index) { return NvarSupportTable[index]; }

  // Runs the row's own handler in a mode and returns what it printed.
  static std::string Run(int index, std::vector<uint8_t> value, int32_t mode, void *target = nullptr,
                         uint32_t expectedSize = 0, int32_t *result = nullptr) {
    NvarSupportEntry row = Row(index);
    // The vector is this function's own copy, so the caller's case keeps its length. Reads a
    // little past the value find zeros instead of the end of the heap block.
    value.resize(value.size() + 32, 0);  // the zeroed rest of a reply buffer
    StartCapture();
    // The padding is taken off the size again: a 2-byte value sits in a 34-byte buffer but is
    // announced as 2.
    int32_t r = row.ValueHandler(&row, value.data(), (uint32_t)value.size() - 32, mode, target, expectedSize);
    std::string out = Captured();
    if (result != nullptr) *result = r;
    return out;
  }
};

// Multi-byte values are little-endian: 34 12 shows as 0x1234. Rows 6 and 7 get the same word,
// 0x1000, and answer Yes and No, so each must look at its own bits. A value that matches no label,
// such as 07 in row 2 or policy 03 in row 30, falls back to plain hex.
TEST_F(VarsPresent, ConsoleView) {
  struct Case {
    int row;
    std::vector<uint8_t> value;
    std::string shown;
  } cases[] = {
      // A mask keeps the bit the labels name; "01" names the same value.
      {17, {0x01}, "Value: Yes / 01\n\n"},
      {17, {0x03}, "Value: Yes / 01\n\n"},
      {26, {0x01}, "Value: Enabled / 01\n\n"},
      {27, {0x00}, "Value: Enabled / 00\n\n"},
      {32, {0x34, 0x12}, "Value: 34 12 (0x1234)\n\n"},
      {0, {0x00, 0x10, 0x20, 0x00}, "Value: 00 10 20 00 (0x00201000)\n\n"},
      {3, {0x05}, "Value: Emulated Brand 5\n\n"},
      {2, {0x07}, "Value: 07\n\n"},
      // Bits of rule words through their extractors.
      {6, {0x00, 0x10, 0x00, 0x00}, "Value: Yes / 01\n\n"},
      {7, {0x00, 0x10, 0x00, 0x00}, "Value: No / 00\n\n"},
      {21, {0x00, 0x04, 0x00, 0x00}, "Value: Enabled / 01\n\n"},
      // Secure boot policy: bits 3:0 and bit 8 name the profile.
      {30, {0x07, 0x01}, "Value: Profile 1 - V\n\n"},
      {30, {0x0F, 0x01}, "Value: Profile 2 - VM\n\n"},
      {30, {0x00, 0x00}, "Value: Profile 0 - Legacy\n\n"},
      {30, {0x03, 0x00}, "Value: 03\n\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(Run(c.row, c.value, kNvarShow), c.shown) << c.row;
}

// A 32-byte value is listed 16 bytes to a line, each line led by its offset, so the second line
// must start at 0x0010 with byte 10.
TEST_F(VarsPresent, LongAndTextValues) {
  std::vector<uint8_t> digest(32);
  for (int i = 0; i < 32; ++i) digest[i] = (uint8_t)i;
  std::string listing = Run(11, digest, kNvarShow);
  EXPECT_NE(listing.find("\n  0x0000 : 00 01 02"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n  0x0010 : 10 11 12"), std::string::npos) << listing;

  // A text value that fills its size has no terminator of its own.
  std::vector<uint8_t> text(420, 'G');
  // Full equality catches both a text cut short and stray characters after the 420th.
  EXPECT_EQ(Run(23, text, kNvarShow), "Value: " + std::string(420, 'G') + "\n\n");
}

TEST_F(VarsPresent, HashedConsoleViewLeavesDigestRowsRaw) {
  HashedDisplay = 1;
  std::string hashed = Run(17, {0x00}, kNvarShow);
  // SHA-256 of the single byte 00.
  EXPECT_NE(hashed.find("6E 34 0B 9C FF B3 7A 98"), std::string::npos) << hashed;
  // The flag is still 1 here; the 32-byte row must show its own bytes, not a hash of them.
  std::vector<uint8_t> digest(32, 0xAB);
  EXPECT_NE(Run(11, digest, kNvarShow).find("AB AB AB"), std::string::npos);
}

TEST_F(VarsPresent, FileLine) {
  testio::TempDir dir;
  struct Case {
    int row;
    std::vector<uint8_t> value;
    int hashed;
    std::string line;
  } cases[] = {
      {17, {0x01}, 0, "\"Manufacturing Lock\" = Yes\n"},
      {26, {0x01}, 0, "\"Enable Orvane (R) Quarnix Technology\" = Enabled\n"},
      // A bit taken from a 4-byte word is written by the row's size.
      {6, {0x00, 0x10, 0x00, 0x00}, 0, "\"Ruzo Supported\" = 01 \n"},
      {32, {0x34, 0x12}, 0, "\"OEM Platform ID\" = 34 12 \n"},
      {17, {0x00}, 1,
       "\"Manufacturing Lock\" (HASHED) = 6E 34 0B 9C FF B3 7A 98 9C A5 44 E6 BB 78 0A 2C 78 90 1D 3F B3 37 38 76 85 "
       "11 A3 06 17 AF A0 1D \n"},
  };
  for (const Case &c : cases) {
    // Set per case, since the last case wants the hashed line and the ones before it the plain
    // one.
    HashedDisplay = c.hashed;
    std::string path = dir.File("line.txt");
    // Mode "w" empties the file, so every case can reuse the path and still be compared against
    // the whole content.
    VariableOutputFile = fopen(path.c_str(), "w");
    ASSERT_NE(VariableOutputFile, nullptr);
    int32_t result = 0;
    Run(c.row, c.value, kNvarWriteLine, nullptr, 0, &result);
    // Closing flushes the line to disk; ReadFile below could otherwise see an empty file.
    fclose(VariableOutputFile);
    VariableOutputFile = nullptr;
    EXPECT_EQ(result, kHandlerShown);
    EXPECT_EQ(testio::ReadFile(path), c.line) << c.row;
  }
  // A digest row is written raw after the hashed prefix.
  HashedDisplay = 1;
  std::string path = dir.File("digest.txt");
  VariableOutputFile = fopen(path.c_str(), "w");
  Run(11, std::vector<uint8_t>(32, 0x5A), kNvarWriteLine);
  fclose(VariableOutputFile);
  VariableOutputFile = nullptr;
  // Searching backwards from position 0 can match only at the start, which makes this a "starts
  // with" test.
  EXPECT_EQ(testio::ReadFile(path).rfind("\"ODM ID used by Orvane(R) Services\" (HASHED) = 5A 5A ", 0), 0u);
}

// The number and the text can differ in what they keep: row 17 with 03 gives number 3 but label
// "01". For row 30 the word 0x0107 packs to 0x17, bits 3:0 staying in place and bit 8 moving to
// bit 4. Row 2 has no label for 07, so its text is the single character 07, not two hex digits.
TEST_F(VarsPresent, Decode) {
  struct Case {
    int row;
    std::vector<uint8_t> value;
    uint8_t kind;
    uint32_t number;
    std::string text;
  } cases[] = {
      // The last label that matches names a one-byte value; the number is the raw byte.
      {17, {0x03}, kNvarKindText, 3, "01"},
      {26, {0x00}, kNvarKindText, 0, "00"},
      {2, {0x07}, kNvarKindText, 7, "\x07"},
      {32, {0x34, 0x12}, kNvarKindNumber, 0x1234, ""},
      {0, {0x00, 0x10, 0x20, 0x00}, kNvarKindNumber, 0x00201000, ""},
      {30, {0x07, 0x01}, kNvarKindText, 0x17, "Profile 1 - V"},
      {6, {0x00, 0x10, 0x00, 0x00}, 0, 1, "01"},
  };
  for (const Case &c : cases) {
    NvarValue value;
    // Zeroed first, so a field the handler leaves alone compares as 0 or empty text instead of
    // stack garbage.
    memset(&value, 0, sizeof value);
    int32_t result = 0;
    Run(c.row, c.value, kNvarDecode, &value, 0, &result);
    EXPECT_EQ(result, kHandlerDecoded) << c.row;
    EXPECT_EQ(value.kind, c.kind) << c.row;
    EXPECT_EQ(value.number, c.number) << c.row;
    EXPECT_EQ(std::string(value.text), c.text) << c.row;
  }
}

// Text is matched against the value's labels or string, not parsed as a number: "1234" differs
// from 34 12 although that word is 0x1234.
TEST_F(VarsPresent, CompareText) {
  struct Case {
    int row;
    std::vector<uint8_t> value;
    const char *expected;
    int32_t result;
  } cases[] = {
      {26, {0x01}, "Enabled", kHandlerEqual},
      {26, {0x00}, "Enabled", kHandlerDifferent},
      {26, {0x00}, "00", kHandlerEqual},
      {26, {0x01}, "enabled", kHandlerDifferent},  // label names are exact
      {23, {'a', 'b', 0}, "ab", kHandlerEqual},
      {32, {0x34, 0x12}, "1234", kHandlerDifferent},
  };
  for (const Case &c : cases) {
    int32_t result = 0;
    std::string out = Run(c.row, c.value, kNvarCompareText, const_cast<char *>(c.expected), 0, &result);
    EXPECT_EQ(result, c.result) << c.row << " " << c.expected;
    if (result == kHandlerDifferent) {
      EXPECT_NE(out.find("Data Mismatch!\n"), std::string::npos) << out;
    }
  }
}

TEST_F(VarsPresent, CompareBytes) {
  const uint8_t same[] = {0x34, 0x12};
  const uint8_t other[] = {0x34, 0x13};
  int32_t result = 0;
  Run(32, {0x34, 0x12}, kNvarCompareBytes, const_cast<uint8_t *>(same), 2, &result);
  EXPECT_EQ(result, kHandlerEqual);
  std::string out = Run(32, {0x34, 0x12}, kNvarCompareBytes, const_cast<uint8_t *>(other), 2, &result);
  EXPECT_EQ(result, kHandlerDifferent);
  EXPECT_NE(out.find("Data Mismatch!\n\nExpecting:34 13 \n\nFW Returned:34 12 \n"), std::string::npos) << out;
  // The one expected byte, 34, agrees with the value's first; the differing length alone must make
  // the result a mismatch.
  out = Run(32, {0x34, 0x12}, kNvarCompareBytes, const_cast<uint8_t *>(same), 1, &result);
  EXPECT_EQ(result, kHandlerDifferent);
  EXPECT_NE(out.find("Data Size Mismatch!\n"), std::string::npos) << out;
  // A digest row only compares 32-byte values.
  Run(11, {0x01, 0x02}, kNvarCompareBytes, const_cast<uint8_t *>(same), 2, &result);
  EXPECT_EQ(result, kHandlerDifferent);
  // No expected bytes: the sizes differ, and nothing is listed for them.
  out = Run(32, {0x34, 0x12}, kNvarCompareBytes, nullptr, 0, &result);
  EXPECT_EQ(result, kHandlerDifferent);
  EXPECT_NE(out.find("Data Size Mismatch!\n\nExpecting:\n\nFW Returned:34 12 \n"), std::string::npos) << out;
  // Here the value has the right digest length, so the mismatch comes from the missing expected
  // bytes.
  out = Run(11, std::vector<uint8_t>(32, 0xAB), kNvarCompareBytes, nullptr, 0, &result);
  EXPECT_EQ(result, kHandlerDifferent);
  EXPECT_NE(out.find("Data Size Mismatch!\n"), std::string::npos) << out;
}

// The listing a large value leaves in its temporary file is the console's.
TEST_F(VarsPresent, FileListingIsTheConsoleListing) {
  // The counts sit around the 16-byte line: a lone byte, one short, exactly full, one over, then
  // 513 (32 lines and one byte) and 4096 (256 full lines).
  for (uint32_t count : {1u, 15u, 16u, 17u, 513u, 4096u}) {
    std::vector<uint8_t> bytes(count);
    // 13 is odd, so the bytes run through 256 different values before repeating, and a swapped or
    // repeated line shows up.
    for (uint32_t i = 0; i < count; ++i) bytes[i] = (uint8_t)(i * 13);
    StartCapture();
    DumpNvarHex(bytes.data(), count, 0);
    std::string console = Captured();
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    WriteNvarHex(file, bytes.data(), count, 0);
    // The file position after writing is the listing's length, so this must come before the
    // rewind.
    std::string written((size_t)ftell(file), '\0');
    rewind(file);
    ASSERT_EQ(fread(&written[0], 1, written.size(), file), written.size());
    fclose(file);
    EXPECT_EQ(written, console) << count;
  }
}

TEST_F(VarsPresent, CompositeValues) {
  NvarSupportEntry row = Row(22);
  // The record is 83 bytes: a flag at 0, a name from 1 to 34 and a 48-byte stream from 35. The 32
  // zeros after it stand for the rest of a reply buffer, as in Run.
  std::vector<uint8_t> value(83 + 32, 0);
  value[0] = 0x02;
  memcpy(&value[1], "Friendly", 8);
  for (int i = 0; i < 48; ++i) value[35 + i] = (uint8_t)i;
  StartCapture();
  int32_t result = ExtractComposite(&row, value.data(), 83, kNvarShow, nullptr, 0);
  std::string out = Captured();
  EXPECT_EQ(result, kHandlerShown);
  EXPECT_NE(out.find("Active Value: True / Active / 01\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Friendly Name Value: Friendly\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Stream Value: \n\n  0x0000 : 00 01 02"), std::string::npos) << out;

  // A fresh copy for each call, so nothing an earlier call changed in the row carries over.
  row = Row(22);
  StartCapture();
  // One byte short of the full record yields kHandlerNothing rather than a partial view.
  EXPECT_EQ(ExtractComposite(&row, value.data(), 82, kNvarShow, nullptr, 0), kHandlerNothing);
  // Ends this capture and drops its text before the next one starts.
  Captured();
  row = Row(22);
  StartCapture();
  EXPECT_EQ(ExtractComposite(&row, value.data(), 83, kNvarCompareText, const_cast<char *>("x"), 0), kHandlerDifferent);
  EXPECT_NE(Captured().find("Error 58: You cannot do a compare"), std::string::npos);
}

TEST_F(VarsPresent, RecordsAsText) {
  struct Case {
    NvarValueHandler handler;
    std::vector<uint8_t> value;
    std::string shown;
  } cases[] = {
      {ExtractAddress, {2, 0, 192, 168, 0, 1}, "Value: 192.168.0.1\n\n"},
      {ExtractAddress, {28, 0, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       "Value: FE80:0000:0000:0000:0000:0000:0000:0001\n\n"},
  };
  for (const Case &c : cases) {
    // The row only supplies the entry argument; the extractor under test comes from the case, not
    // from the row's own handler.
    NvarSupportEntry row = Row(23);
    std::vector<uint8_t> value = c.value;
    // Both records are passed as 18 bytes, a 2-byte family and 16 more; family 2 uses just four of
    // those, and the rest stay zero.
    value.resize(18, 0);
    StartCapture();
    c.handler(&row, value.data(), 18, kNvarShow, nullptr, 0);
    EXPECT_EQ(Captured(), c.shown);
  }
  // Names that fill their fields are bounded by them, and the text by 79
  // characters.
  std::vector<uint8_t> host(128, 'h');
  memset(&host[64], 'd', 64);
  NvarSupportEntry row = Row(23);
  StartCapture();
  ExtractHostName(&row, host.data(), (uint32_t)host.size(), kNvarShow, nullptr, 0);
  std::string out = Captured();
  // 64 + 1 + 14 = 79: the first name is whole, the dot follows, and the second name is cut to what
  // is left.
  EXPECT_EQ(out, "Value: " + std::string(64, 'h') + "." + std::string(14, 'd') + "\n\n") << out;
}

// The first three groups are stored little-endian, so 33 22 11 00 reads 00112233 and 55 44 reads
// 4455; the last eight bytes print in stored order.
TEST_F(VarsPresent, GuidText) {
  const uint8_t guid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  NvarSupportEntry row = Row(22);
  StartCapture();
  EXPECT_EQ(PresentGuidValue(&row, guid, 16, kNvarShow, nullptr, 0), kHandlerShown);
  EXPECT_EQ(Captured(), "Value: 00112233-4455-6677-8899-AABBCCDDEEFF\n\n");
  StartCapture();
  // Hex digits match in either case, unlike label names, which are exact.
  EXPECT_EQ(PresentGuidValue(&row, guid, 16, kNvarCompareText,
                             const_cast<char *>("00112233-4455-6677-8899-aabbccddeeff"), 16),
            kHandlerEqual);
  // A text of the wrong shape is answered with kHandlerNothing and a format hint, which keeps it
  // apart from a real mismatch.
  EXPECT_EQ(PresentGuidValue(&row, guid, 16, kNvarCompareText, const_cast<char *>("00112233-4455-6677-8899"), 16),
            kHandlerNothing);
  EXPECT_NE(Captured().find("Expected format: xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx\n"), std::string::npos);
}

// With 0x8 the second argument picks 1 or 2; with 0x9 the same pair gives 4 or 5, skipping 3. A
// pair that matches nothing, such as 0x1 and 0x0, falls back to 0, the same answer as for 0x0 and
// 0x0.
TEST(VarsBootProfile, ProfilesThreeAndUnknownAreNeverChosen) {
  EXPECT_EQ(FindBootProfile(0x0, 0x0), 0u);
  EXPECT_EQ(FindBootProfile(0x8, 0x2), 1u);
  EXPECT_EQ(FindBootProfile(0x8, 0x3), 2u);
  EXPECT_EQ(FindBootProfile(0x9, 0x2), 4u);
  EXPECT_EQ(FindBootProfile(0x9, 0x3), 5u);
  EXPECT_EQ(FindBootProfile(0x1, 0x0), 0u);
}

}  // namespace
