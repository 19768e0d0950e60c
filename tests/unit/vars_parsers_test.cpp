// Parsers of variable value texts, the variable table's lookups, the update
// engine's small checks, the SKU flag word's text and the region lock
// tables.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tool/engine/vars/cvars.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/parsers.h"
#include "tool/engine/vars/skuflags.h"
#include "tool/engine/vars/table.h"
#include "tool/engine/vars/update.h"
#include "tool/spi/closemnf.h"
#include "tool/state.h"

namespace {

// Exactly four decimal groups from 0 to 255 are accepted. A padded group such as "00" is refused
// although its value is in range, and so are an empty group and a trailing dot.
TEST(VarsParsers, Ipv4) {
  struct Case {
    const char *text;
    int32_t result;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"192.168.0.1", 0, {0xC0, 0xA8, 0x00, 0x01}},
      {"0.0.0.0", 0, {0, 0, 0, 0}},
      {"255.255.255.255", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"192.168.00.1", 1, {}},
      {"192.168.0", 1, {}},
      {"192.168.0.1.", 1, {}},
      {"256.1.1.1", 1, {}},
      {"1.2.3.4.5", 1, {}},
      {"1..2.3", 1, {}},
      {"1.2.3.x", 1, {}},
      {"", 1, {}},
      {"1000.1.1.1", 1, {}},
  };
  for (const Case &c : cases) {
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(ParseIpv4Text(c.text, out), c.result) << c.text;
    // The bytes are compared only on success, so nothing is promised about the output after a
    // refusal.
    if (c.result == 0) {
      EXPECT_EQ(std::vector<uint8_t>(out, out + 4), c.bytes) << c.text;
    }
  }
}

TEST(VarsParsers, Ipv6) {
  std::vector<uint8_t> loopback(16, 0);
  loopback[15] = 1;
  std::vector<uint8_t> linkLocal(16, 0);
  linkLocal[0] = 0xFE;
  linkLocal[1] = 0x80;
  std::vector<uint8_t> full = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0xAB, 0xCD};
  std::vector<uint8_t> middle = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
  // A double colon stands for the missing zero groups at the start, middle or end, and only once.
  // "2001:DB8::1" becomes 20 01 0D B8, eleven zero bytes and 01. After eight full groups it has
  // nothing left to stand for and is refused, as are a group of five digits and a dotted IPv4
  // tail.
  struct Case {
    const char *text;
    int32_t result;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"::1", 0, loopback},
      {"fe80::", 0, linkLocal},
      {"1:2:3:4:5:6:7:abcd", 0, full},
      {"2001:DB8::1", 0, middle},
      {"::", 0, std::vector<uint8_t>(16, 0)},
      {":1::", 1, {}},
      {"1:2:3:4:5:6:7:8:9", 1, {}},
      {"::ffff:1.2.3.4", 1, {}},
      {"1::2::3", 1, {}},
      {"1:2:3:4:5:6:7", 1, {}},
      {"1:2:3:4:5:6:7:8::", 1, {}},
      {"12345::", 1, {}},
      {"1:", 1, {}},
      {"g::", 1, {}},
  };
  for (const Case &c : cases) {
    uint8_t out[16];
    // With 0xEE in place beforehand, the zero bytes expected for "::" must have been written by
    // the parser.
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(ParseIpv6Text(c.text, out), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(std::vector<uint8_t>(out, out + 16), c.bytes) << c.text;
    }
  }
  uint8_t out[16];
  // The text is a valid address, so the status comes from the first argument alone.
  EXPECT_EQ(ParseAddressText(3, "::1", out), 3);
}

TEST(VarsParsers, DomainSuffix) {
  // The first label is dropped and the rest must still contain a dot: "one.two.three" gives
  // "two.three", while "two.three" would leave only "three" and ends with 540.
  struct Case {
    const char *host;
    int32_t result;
    const char *suffix;
  } cases[] = {
      {"one.two.three", 0, "two.three"},
      {"alpha.beta.gamma", 0, "beta.gamma"},
      {"two.three", 540, ""},
      {".three", 540, ""},
      {"none", 540, ""},
  };
  for (const Case &c : cases) {
    char out[kDomainSuffixSize + 1] = {};
    EXPECT_EQ(ExtractDomainSuffix(out, c.host), c.result) << c.host;
    EXPECT_STREQ(out, c.suffix) << c.host;
  }
  // Dropping "h." leaves 193 + 4 = 197 characters, too long for the suffix. That has its own
  // status, apart from a host with too few labels.
  std::string tooLong = "h." + std::string(193, 'd') + ".com";
  char out[kDomainSuffixSize + 1] = {};
  EXPECT_EQ(ExtractDomainSuffix(out, tooLong.c_str()), 356);
}

// One line is read field by field: position carries the place from call to call, and the output
// pointer that is not null chooses how the field is stored. The calls therefore have to follow the
// order of the fields.
TEST(VarsParsers, ValueFields) {
  char line[] = "0x1F,017,,25,1A0B0C\n";
  uint32_t position = 0, word = 0;
  uint16_t half = 0;
  uint8_t bytes[3] = {};
  EXPECT_EQ(ParseValueField(line, &position, &word, nullptr, nullptr, 4), 1);
  EXPECT_EQ(word, 0x1Fu);
  EXPECT_EQ(ParseValueField(line, &position, nullptr, &half, nullptr, 2), 1);
  // The prefix sets the base: 017 is octal and gives 15, as 0x1F above is hexadecimal.
  EXPECT_EQ(half, 15);
  // The empty field between the two commas is skipped, not read as zero, so this call already
  // delivers 25.
  EXPECT_EQ(ParseValueField(line, &position, &word, nullptr, nullptr, 4), 1);
  EXPECT_EQ(word, 25u);
  EXPECT_EQ(ParseValueField(line, &position, nullptr, nullptr, bytes, 3), 1);
  EXPECT_EQ(bytes[0], 0x1A);
  EXPECT_EQ(bytes[2], 0x0C);
  // At the line feed the call returns 0 and position stays on it, which is how a caller sees that
  // the line is used up.
  EXPECT_EQ(ParseValueField(line, &position, &word, nullptr, nullptr, 4), 0);
  EXPECT_EQ(line[position], '\n');

  // Pairs are scanned as "%02x" scans them: a pair converts when it starts
  // with a digit, and only a pair with none fails.
  struct Pairs {
    const char *field;
    int converted;
    uint8_t first, second;
  } pairs[] = {
      {"1A0B00", 1, 0x1A, 0x0B},
      {"5g0B00", 1, 0x05, 0x0B},
      {"+5-100", 1, 0x05, 0xFF},
      {"1AzB00", 0, 0x1A, 0},
  };
  // "5g" stops at the g and gives 5. "+5" and "-1" are read as signed numbers, and -1 is stored as
  // its low byte, 0xFF. In "1AzB00" the second pair starts with z and ends the field as failed.
  for (const Pairs &c : pairs) {
    std::string text = std::string(c.field) + "\n";
    // The parser takes writable text, so each case gets its own terminated copy instead of the
    // string literal.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    uint8_t two[3] = {};
    uint32_t at = 0;
    EXPECT_EQ(ParseValueField(copy.data(), &at, nullptr, nullptr, two, 3), c.converted) << c.field;
    // The first byte is checked for failed fields too: pairs are stored as they convert, so 0x1A
    // is already in place when "zB" fails.
    EXPECT_EQ(two[0], c.first) << c.field;
    if (c.converted != 0) EXPECT_EQ(two[1], c.second) << c.field;
  }
}

TEST(VarsTable, Lookups) {
  struct Case {
    const char *name;
    const char *path;
    const char *found;  // ExternalName, or null when not found
  } cases[] = {
      {"Wix", "", "Enable Orvane (R) Quarnix Technology"},
      // Names compare as written; only the configurable-variable table's
      // own spellings of two rows ignore case.
      {"WIX", "", "Enable Orvane (R) Quarnix Technology"},
      {"KeelGate", "", "OEM Secure Boot Policy"},
      {"Keelgate", "", "OEM Secure Boot Policy"},
      {"QUIB", "", "Enable Quib"},
      {"keelgate", "", nullptr},
      {"quib", "", nullptr},
      {"wix", "", nullptr},
      {"JovManufacturingModeDone", "", "JovManufacturingModeDone"},
      {"ODM_ID", "", "ODM ID used by Orvane(R) Services"},
      {"", "/home/mca/manuf_lock", "Manufacturing Lock"},
      {"Post Manufacturing NVAR Configuration Enabled", "/home/mca/manuf_lock",
       "Post Manufacturing NVAR Configuration Enabled"},
      {"No Such Variable", "", nullptr},
      {"", "", nullptr},
  };
  for (const Case &c : cases) {
    NvarSupportEntry row = {};
    // An empty name searches by path alone. Several rows can share a path: "/home/mca/manuf_lock"
    // alone gives "Manufacturing Lock", and adding a name picks another row of the same file. With
    // both empty nothing is found.
    int32_t result = FindNvarEntry(c.name, c.path, &row, 0);
    EXPECT_EQ(result, c.found != nullptr ? 0 : 1) << c.name << c.path;
    if (c.found != nullptr) {
      EXPECT_STREQ(row.ExternalName, c.found);
      // The row starts out zeroed, so Found can only have been set by the lookup.
      EXPECT_EQ(row.Found, 1u);
    }
  }
}

TEST(VarsTable, CvarRowsAllHaveVariables) {
  // The table ends at the row whose size is kCvarEndSize, which is not a variable itself;
  // CvarRowCount is the outer bound. Each name before that row must also be found by
  // FindNvarEntry, so a new row here needs a matching one there.
  for (uint32_t i = 0; i < CvarRowCount && CvarTable[i].size != kCvarEndSize; ++i) {
    NvarSupportEntry row = {};
    EXPECT_EQ(FindNvarEntry(CvarTable[i].name, "", &row, 0), 0) << CvarTable[i].name;
  }
  const CvarEntry *row = nullptr;
  // The search goes by the display name, while the row it returns carries the short name.
  ASSERT_EQ(FindCvarRow("OEM Secure Boot Policy", &row), 0);
  EXPECT_STREQ(row->name, "KeelGate");
  EXPECT_EQ(FindCvarRow("Nope", &row), 347);
  // The input-file validator's lookups ignore case.
  EXPECT_TRUE(IsCvarBitDisplayName("Ruzo Supported"));
  EXPECT_TRUE(IsCvarBitDisplayName("ruzo supported"));
  EXPECT_FALSE(IsCvarBitDisplayName("End"));
  EXPECT_TRUE(IsCvarTableName("KeelGate"));
  EXPECT_TRUE(IsCvarTableName("Keelgate"));
  EXPECT_FALSE(IsCvarTableName("Keel"));
  // This lookup compares case exactly, so the lower-case text that would satisfy the validator's
  // kind of lookup is not found here.
  EXPECT_EQ(FindCvarRow("oem secure boot policy", &row), 347);
}

TEST(VarsMessages, RequestLayoutAndResults) {
  uint8_t request[kNvarRequestSize];
  // The path begins at byte 4 and the offset at byte 68, which leaves 64 bytes for the path. The
  // offset is little-endian, so 0x150 is stored as 50 01. The length follows at byte 72 and the
  // last argument at byte 76.
  EncodeNvarFileRequest(kNvarCommandRead, "/home/mca/eom", 0x150, 12, 1, request);
  EXPECT_EQ(request[0], 0x0A);
  EXPECT_EQ(request[1], 0x02);
  EXPECT_STREQ(reinterpret_cast<const char *>(request + 4), "/home/mca/eom");
  EXPECT_EQ(request[68], 0x50);
  EXPECT_EQ(request[69], 0x01);
  EXPECT_EQ(request[72], 12);
  EXPECT_EQ(request[76], 1);
  // Read and write map the same result bytes apart where the engine means
  // different things.
  EXPECT_EQ(MapNvarReadResult(1), 529);
  EXPECT_EQ(MapNvarReadResult(10), 529);
  // Result 10 reads as 529 after a read but as 516 after a write, so each reply has to go through
  // the mapper of its own command.
  EXPECT_EQ(MapNvarSetResult(10), 516);
  EXPECT_EQ(MapNvarReadResult(22), 528);
  EXPECT_EQ(MapNvarSetResult(22), 529);
  EXPECT_EQ(MapNvarAttributeResult(9), 515);
  EXPECT_EQ(MapNvarAttributeResult(4), 41);
  // A reply must answer the request it follows.
  const uint8_t good[4] = {0x0A, 0x82, 0x00, 0x00};
  const uint8_t notResponse[4] = {0x0A, 0x02, 0x00, 0x00};
  // A reply repeats the command with the top bit set: 0x02 becomes 0x82. A reply without that bit,
  // for another command, or shorter than the four header bytes is turned down.
  EXPECT_TRUE(NvarReplyEchoes(good, 4, kNvarCommandRead));
  EXPECT_FALSE(NvarReplyEchoes(good, 4, kNvarCommandSet));
  EXPECT_FALSE(NvarReplyEchoes(notResponse, 4, kNvarCommandRead));
  EXPECT_FALSE(NvarReplyEchoes(good, 3, kNvarCommandRead));
}

TEST(VarsUpdate, PasswordPolicy) {
  // A password needs an upper-case letter, a lower-case letter, a digit and a symbol. The alphabet
  // with "12345#" has 32 characters and passes; one digit more makes 33 and fails. The row with
  // the comma also has 32 characters and a valid symbol, so the comma itself is what is refused. A
  // blank or colon does not serve as the symbol.
  struct Case {
    const char *text;
    int32_t result;
  } cases[] = {
      {"Abcdefg1#", 0},
      {"Abcdefghijklmnopqrstuvwxyz12345#", 0},
      {"Abcdefghijklmnopqrstuvwxyz1234,#", 355},
      {"Abcdefghijklmnopqrstuvwxyz123456#", 355},
      {"Abcd1#", 355},
      {"abcdefg1#", 355},
      {"ABCDEFG1#", 355},
      {"Abcdefgh#", 355},
      {"Abcdefgh1", 355},
      {"Abcd efg1", 355},
      {"Abcdef:g1", 355},
  };
  for (const Case &c : cases) EXPECT_EQ(CheckPasswordPolicy(c.text), c.result) << c.text;
  EXPECT_EQ(CheckPasswordPolicy(nullptr), 355);
}

TEST(VarsUpdate, BigEndianNumbers) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(BigEndianBytesToNumber(bytes, 1), 0x12u);
  EXPECT_EQ(BigEndianBytesToNumber(bytes, 4), 0x12345678u);
  // More than four bytes give 0 instead of a cut number, as does a count of zero, so a caller
  // cannot tell these from a real value of zero.
  EXPECT_EQ(BigEndianBytesToNumber(bytes, 5), 0u);
  EXPECT_EQ(BigEndianBytesToNumber(bytes, 0), 0u);
}

TEST(VarsSkuFlags, WordToText) {
  // Names of set bits are joined with a bar. Bit 14 has no name and gives an empty text with
  // status 0. When the names do not fit, as with all bits in 16 bytes, the output stays empty and
  // no partial list is delivered. A size of 0 fails even for the empty text, which still needs its
  // terminator.
  struct Case {
    uint32_t word;
    int32_t size;
    int32_t result;
    const char *text;
  } cases[] = {
      {0x5, 64, 0, "EOM|TUVO"},
      {1u << 14, 64, 0, ""},
      {(1u << 25) | (1u << 1), 64, 0, "IPV6_LAN_ADDR|GFX"},
      {0xFFFFFFFF, 16, 2, ""},
      // No room at all: every append and the copy fail.
      {0x5, 0, 2, ""},
      {1u << 14, 0, 2, ""},
  };
  for (const Case &c : cases) {
    char text[256] = {};
    EXPECT_EQ(SkuFlagWordToText(c.word, text, (uint32_t)c.size), c.result) << c.word;
    EXPECT_STREQ(text, c.text) << c.word;
  }
  int32_t result = 0;
  // The same bit in both masks is refused with 112.
  EXPECT_EQ(TestSkuFlags(0x4, 0x4, &result), 112);
  // The flag word is shared state that stays once built, so it is cleared first to keep an earlier
  // test from deciding the answer.
  ResetSkuFlagWord();
  EXPECT_EQ(TestSkuFlags(0, 0x4, &result), 0);
  EXPECT_EQ(result, 1);
}

// The lock tables read their selectors from GlobalContext, so it is reset before and after each
// test to keep one test's choices out of the next.
class RegionLocks : public ::testing::Test {
 protected:
  void SetUp() override { ResetGlobalContext(); }
  void TearDown() override { ResetGlobalContext(); }
};

TEST_F(RegionLocks, RowsByTheWordsOfTheCommand) {
  // The host grants add up: the PDR region adds 0x01001000 to 0x00200300 and the EC choice adds
  // 0x10010000, so both together give 0x11211300. The fifth word gains 0x200 for the BIOS region
  // or the EC choice. The legacy row equals the plain one.
  struct Case {
    int32_t region, ec, legacy;
    uint32_t host, master5;
  } cases[] = {
      {0, 0, 0, 0x00200300, 0x10010100},
      {kRegionBios, 0, 0, 0x00200300, 0x10010300},
      {kRegionPdr, 0, 0, 0x01201300, 0x10010100},
      {0, 1, 0, 0x10210300, 0x10010300},
      {kRegionPdr, 1, 0, 0x11211300, 0x10010300},
      {0, 0, 1, 0x00200300, 0x10010100},
  };
  for (const Case &c : cases) {
    GlobalContext.RegionSelector = c.region;
    GlobalContext.CloseMnfEc = c.ec;
    GlobalContext.CloseMnfLegacy = c.legacy;
    uint32_t words[kLockMasterCount];
    GetLockMasterValues(words);
    EXPECT_EQ(words[0], c.host) << c.region << c.ec << c.legacy;
    // Words 1 and 2 do not depend on the selectors.
    EXPECT_EQ(words[1], 0x02402700u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[4], c.master5) << c.region << c.ec << c.legacy;
  }
}

TEST_F(RegionLocks, CompareLooksAtTheGrantFieldsOnly) {
  const uint32_t wanted[5] = {0x00200300, 0x02402700, 0, 0, 0};
  const uint32_t masters[] = {0, 1, kLockListEnd};
  // The first two words differ from the wanted ones only in their low 8 bits, which are ignored.
  // The third differs completely, but the master list names only 0 and 1 before its end mark.
  const uint32_t sameWithIds[5] = {0x002003AA, 0x024027BB, 0x12345678, 0, 0};
  // Here the difference lies above the low byte, in 0x03603700 against 0x02402700, so it counts
  // and gives 353.
  const uint32_t engineDiffers[5] = {0x00200300, 0x03603700, 0, 0, 0};
  EXPECT_EQ(CompareRegionLockSettings(sameWithIds, wanted, masters), 0);
  EXPECT_EQ(CompareRegionLockSettings(engineDiffers, wanted, masters), 353);
}

TEST_F(RegionLocks, MasterSectionOfTheDescriptor) {
  // Builds a 4096-byte copy filled with 0xFF and sets only the words the lookup needs. Both bases
  // count units of 16 bytes: region base 0x04 puts its word at 4 x 16 + 8 = 72, and master base
  // 0x06 gives the expected address 0x60.
  auto descriptor = [](uint32_t signature, uint8_t regionBase, uint32_t varnWord, uint8_t masterBase) {
    std::vector<uint8_t> copy(4096, 0xFF);
    auto put = [&](uint32_t at, uint32_t value) {
      // Words are stored low byte first.
      for (int i = 0; i < 4; ++i) copy[at + i] = (uint8_t)(value >> (8 * i));
    };
    put(16, signature);
    put(20, (uint32_t)regionBase << 16);
    put(24, masterBase);
    put(regionBase * 16u + 8, varnWord);
    return copy;
  };
  struct Case {
    // Master base 0xFF points to 4080, and five words of 4 bytes would end at 4100, past the 4096
    // bytes. The row with 0x00007FFF changes only the region word and has its own status, 329.
    std::vector<uint8_t> copy;
    int32_t result;
    uint32_t address;
  } cases[] = {
      {descriptor(0x0FF0A55A, 0x04, 0x00FF0003, 0x06), 0, 0x60},
      {descriptor(0x12345678, 0x04, 0x00FF0003, 0x06), 354, 0},
      {descriptor(0x0FF0A55A, 0x04, 0x00007FFF, 0x06), 329, 0},
      // A master base that leaves no room for the five words inside the copy.
      {descriptor(0x0FF0A55A, 0x04, 0x00FF0003, 0xFF), 354, 0},
      {descriptor(0x0FF0A55A, 0x04, 0x00FF0003, 0x00), 354, 0},
  };
  for (const Case &c : cases) {
    uint32_t address = 0;
    EXPECT_EQ(GetMasterSectionAddress(c.copy.data(), (uint32_t)c.copy.size(), &address, 16), c.result);
    // A failed lookup leaves the address at the zero it started with.
    EXPECT_EQ(address, c.address);
  }
  // Twenty bytes end just before the word at offset 20 that holds the region base, so the size has
  // to be checked before that word is read.
  std::vector<uint8_t> tiny(20, 0);
  uint32_t address = 0;
  EXPECT_EQ(GetMasterSectionAddress(tiny.data(), (uint32_t)tiny.size(), &address, 16), 354);
}

}  // namespace
