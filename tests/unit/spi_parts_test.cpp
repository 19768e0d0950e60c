/*
 * Checks how flash part lists are loaded, from comma-separated text and from a binary VSCC table,
 * and which status each kind of bad input gives. Text goes in through LoadText or a file, tables
 * through a file built by VsccTable. The results land in global lists and counters, which the
 * tests read directly. Because those globals outlive a test, the fixture frees the lists and
 * resets the SPI state after each one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/console_io.h"
#include "tool/spi/parts.h"

namespace {

using testio::TempDir;
using testio::WriteFile;

// Passes the length without a terminator, so the loader has to stop at the size it is given.
int32_t LoadText(const std::string &text) {
  return LoadFlashPartsText(reinterpret_cast<const uint8_t *>(text.data()), (uint32_t)text.size());
}

class PartsList : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeFlashPartsList();
    SpiResetState();
  }
};

// Both texts must load alike: comment lines, empty lines, blanks around fields, CR LF ends and
// extra fields make no difference. The size field counts bits, so 0x8000000 becomes 0x1000000
// bytes. A leading 0 means octal: 010000000 is 2097152 bits, or 0x40000 bytes.
TEST_F(PartsList, LineConventionsAndBlanksLoadTheSameRecords) {
  const std::string compact = "VXF-16M,0x5A4018,0x8000000,4096,0x20,64,0\nOLD-1,0x1F4501,010000000,256,0xD7,1,1\n";
  const std::string spaced =
      "; parts\r\n\r\n  VXF-16M, 0x5A4018, 0x8000000, 4096, 0x20, 64, 0\r\n"
      ";another comment\r\n\tOLD-1 ,0x1F4501, 010000000 , 256, 0xD7, 1, 1, extra, fields\r\n";
  for (const std::string &text : {compact, spaced}) {
    ASSERT_EQ(LoadText(text), 0) << text;
    ASSERT_EQ(FlashPartsCount, 2u);
    const FlashPartRecord &a = FlashPartsList[0], &b = FlashPartsList[1];
    EXPECT_STREQ(a.Name, "VXF-16M");
    // Ids from a text list carry 0xE0 in their top byte, above the 24 bits of the id itself.
    EXPECT_EQ(a.JedecId, 0xE05A4018u);
    EXPECT_EQ(a.Size, 0x1000000u);
    EXPECT_EQ(a.EraseBlockSize, 4096u);
    EXPECT_EQ(a.EraseOpcode, 0x20);
    EXPECT_EQ(a.WriteGranularity, 64);
    EXPECT_EQ(a.WriteStatusEnable, 0);
    EXPECT_STREQ(b.Name, "OLD-1");
    EXPECT_EQ(b.Size, 0x40000u) << "octal 010000000 bits";
    EXPECT_EQ(b.EraseBlockSize, 256u);
    EXPECT_EQ(b.WriteStatusEnable, 1);
  }
}

TEST_F(PartsList, EveryLineSurvivesCleaning) {
  // A compact file grows by one comma per line when cleaned; no part may be
  // lost for that.
  std::string text;
  // With 200 short lines the added commas amount to far more than a few spare bytes, so a buffer
  // sized to the input alone would lose the last parts. The checks therefore look at the last
  // record.
  for (int i = 0; i < 200; i++) {
    text += 'P';
    text += std::to_string(i);
    text += ",0x5A4018,0x8000000,4096,0x20,64,0\n";
  }
  text.pop_back();  // and no line end after the last one
  ASSERT_EQ(LoadText(text), 0);
  ASSERT_EQ(FlashPartsCount, 200u);
  EXPECT_STREQ(FlashPartsList[199].Name, "P199");
  EXPECT_EQ(FlashPartsList[199].WriteStatusEnable, 0);
  EXPECT_EQ(FlashPartsList[199].WriteGranularity, 64);
}

// Status 321 stands for a bad erase block or an unusable line, 322 for the granularity, 323 for
// the flag and 53 for a name over 32 characters. Granularity and flag are cut to their low bits
// before they are judged: 0x120 becomes 0x20, which is 32 and not allowed. The erase block is not
// cut that way, or 0x100001000 would pass as 4096.
TEST_F(PartsList, BadLinesGiveClearErrors) {
  const std::string good = "A,0x5A4018,0x8000000,4096,0x20,64,0\n";
  struct Case {
    const char *what;
    std::string text;
    int32_t status;
  } cases[] = {
      {"comment lines only", "; nothing\n;here\n", 321},
      {"';' after blanks is no comment", "  ;X,0x5A4018\n", 321},
      {"erase block 8192", "A,0x5A4018,0x8000000,8192,0x20,64,0\n", 321},
      {"granularity 32", "A,0x5A4018,0x8000000,4096,0x20,32,0\n", 322},
      {"granularity 0x120 keeps 0x20", "A,0x5A4018,0x8000000,4096,0x20,0x120,0\n", 322},
      {"flag 2", "A,0x5A4018,0x8000000,4096,0x20,64,2\n", 323},
      {"flag 0x102 keeps 2", "A,0x5A4018,0x8000000,4096,0x20,64,0x102\n", 323},
      {"erase block beyond 32 bits", "A,0x5A4018,0x8000000,0x100001000,0x20,64,0\n", 321},
      {"the first bad record counts", good + "B,0x5A4018,0x8000000,4096,0x20,3,7\n", 322},
      {"an indented ';' line with a comma", "  ; note, more text\n", 321},
      {"a block size that is no number", "A,0x5A4018,0x8000000,4K,0x20,64,0\n", 321},
      {"name of 33 characters", std::string(33, 'N') + ",0x5A4018,0x8000000,4096,0x20,64,0\n", 53},
      {"name of 32 characters", std::string(32, 'N') + ",0x5A4018,0x8000000,4096,0x20,64,0\n", 0},
      {"a 256-byte erase block is a valid part", "A,0x5A4018,0x8000000,256,0x20,1,1\n", 0},
      {"negative opcode", "A,0x5A4018,0x8000000,4096,-1,64,0\n", 0},
  };
  // The cases with status 0 mark the borders: the longest name allowed, the smallest erase block
  // and an opcode that is merely cut to its low byte.
  for (const Case &c : cases) EXPECT_EQ(LoadText(c.text), c.status) << c.what;
}

// The id keeps 24 bits and the opcode, granularity and flag 8 bits each: 0x120 becomes 0x20, 0x140
// becomes 64 and 0x101 becomes 1. Negative numbers are cut the same way, so -1 gives the id
// 0xFFFFFF and -2 the opcode 0xFE.
TEST_F(PartsList, FieldsKeepTheirLowBits) {
  // Stored files may rely on the cut: only the kept bits are judged.
  ASSERT_EQ(LoadText("A,0x7F5A4018,0x8000000,4096,0x120,0x140,0x101\nB,-1,0x8000000,65536,-2,1,0\n"), 0);
  ASSERT_EQ(FlashPartsCount, 2u);
  const FlashPartRecord &a = FlashPartsList[0], &b = FlashPartsList[1];
  EXPECT_EQ(a.JedecId, 0xE05A4018u);
  EXPECT_EQ(a.EraseOpcode, 0x20);
  EXPECT_EQ(a.WriteGranularity, 64);
  EXPECT_EQ(a.WriteStatusEnable, 1);
  EXPECT_EQ(b.JedecId, 0xE0FFFFFFu);
  EXPECT_EQ(b.EraseOpcode, 0xFE);
}

// Reading stops at the first character that does not belong to the number, so 16M is 16 bits, or 2
// bytes. Values too big for 32 bits stop at 0xFFFFFFFF, and dividing by 8 gives 0x1FFFFFFF; -8
// wraps to 0xFFFFFFF8 and ends at the same size.
TEST_F(PartsList, NumbersReadAsTheConversionsReadThem) {
  struct Case {
    const char *size;
    uint32_t bytes;
  } cases[] = {
      {"0", 0},
      {"16M", 2},
      {"0x8000000kbit", 0x1000000},
      {"0x", 0},
      {"010", 1},
      {"0x80000008", 0x10000001},  // beyond 27 address bits: loads, only a matched part is refused
      {"0x10000000000000000", 0x1FFFFFFF},
      {"-8", 0x1FFFFFFF},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(LoadText(std::string("A,0x5A4018,") + c.size + ",4096,0x20,64,0\n"), 0) << c.size;
    // The count stays at 1 through the loop because each load replaces the list before it.
    ASSERT_EQ(FlashPartsCount, 1u);
    EXPECT_EQ(FlashPartsList[0].Size, c.bytes) << c.size;
  }
  ASSERT_EQ(LoadText("A,0x5A4018,0x8000000,4096,0x7FFFFFFFF,64,0\nB,0x5A4018,0x8000000,4096,-0x7FFFFFFFF,64,0\n"), 0);
  // The limits are 0x7FFFFFFF and 0x80000000, and their low bytes are 0xFF and 0x00.
  EXPECT_EQ(FlashPartsList[0].EraseOpcode, 0xFF) << "a signed field saturates at its 32-bit limits";
  EXPECT_EQ(FlashPartsList[1].EraseOpcode, 0x00);
}

// An error status does not empty the list: the good record and the bad one both stay readable, so
// callers must go by the status and not by the count.
TEST_F(PartsList, BadRecordsStayLoadedForTheListing) {
  EXPECT_EQ(LoadText("A,0x5A4018,0x8000000,4096,0x20,64,0\nB,1,8,7\n"), 321);
  ASSERT_EQ(FlashPartsCount, 2u);
  EXPECT_STREQ(FlashPartsList[1].Name, "B");
}

// A file that cannot be opened gives 310, and one without content gives 312.
TEST_F(PartsList, FileOpenErrors) {
  TempDir dir;
  EXPECT_EQ(LoadFlashPartsFile(dir.File("missing.txt").c_str()), 310);
  WriteFile(dir.File("empty.txt"), "");
  EXPECT_EQ(LoadFlashPartsFile(dir.File("empty.txt").c_str()), 312);
  // A directory opens but has no size: like an empty file, not a huge
  // allocation.
  std::filesystem::create_directory(dir.File("fparts.dir"));
  EXPECT_EQ(LoadFlashPartsFile(dir.File("fparts.dir").c_str()), 312);
  WriteFile(dir.File("fparts.txt"), "A,0x5A4018,0x8000000,4096,0x20,64,0\n");
  EXPECT_EQ(LoadFlashPartsFile(dir.File("fparts.txt").c_str()), 0);
  EXPECT_EQ(FlashPartsCount, 1u);
}

// A binary VSCC table: header, then 7-byte records.
std::string VsccTable(uint16_t count, const std::vector<std::vector<uint8_t>> &records, uint32_t version = 2,
                      uint32_t marker = 0xDEADBEEF) {
  // The header is a 64-byte name padded with zeros, then marker and version with 4 bytes each and
  // the count with 2, all low byte first. The count is written as given and not taken from the
  // records, so a test can make the two disagree.
  std::string t(64, '\0');
  t.replace(0, 9, "sim table");
  for (int i = 0; i < 4; i++) t.push_back((char)(marker >> (8 * i)));
  for (int i = 0; i < 4; i++) t.push_back((char)(version >> (8 * i)));
  t.push_back((char)count);
  t.push_back((char)(count >> 8));
  for (const auto &r : records) t.append(r.begin(), r.end());
  return t;
}

TEST_F(PartsList, VsccTableLoadsPartsAndVendorDefaults) {
  TempDir dir;
  std::string path = dir.File("vsccommn.bin");
  // A record starts with the three id bytes, high byte first, followed by the VSCC value, low byte
  // first: 05 20 is 0x2005. The second record has zeros after the vendor byte and so becomes a
  // vendor default, which leaves two parts and one vendor.
  WriteFile(path, VsccTable(3, {{0x5A, 0x40, 0x18, 0x05, 0x20, 0x00, 0x00},
                                {0x5A, 0x00, 0x00, 0x11, 0x20, 0x00, 0x00},
                                {0x5A, 0x40, 0x18, 0x45, 0x20, 0x00, 0x00}}));
  ASSERT_EQ(LoadFlashPartsFile(path.c_str()), 0);
  ASSERT_EQ(FlashPartsCount, 2u);
  EXPECT_EQ(FlashPartsList[0].JedecId, 0x5A4018u) << "no mark bits on table ids";
  ASSERT_EQ(FlashVendorCount, 1u);

  uint32_t value = 0;
  // The id appears twice, with 0x2005 and 0x2045, and either value counts as known. A value that
  // is not known returns 0 but still hands back the first known one; an id with no entry at all
  // hands back 0.
  EXPECT_EQ(SpiVsccCheckKnown(0x5A4018, 0x2045, &value), 1);
  EXPECT_EQ(value, 0x2045u);
  EXPECT_EQ(SpiVsccCheckKnown(0x5A4018, 0x1234, &value), 0);
  EXPECT_EQ(value, 0x2005u) << "the first known value";
  EXPECT_EQ(SpiVsccCheckKnown(0x5A0000, 0x2011, &value), 1) << "the vendor default";
  EXPECT_EQ(SpiVsccCheckKnown(0x7F4018, 0x2005, &value), 0);
  EXPECT_EQ(value, 0u);

  char name[64];
  EXPECT_EQ(SpiGetVsccTableName(name, sizeof name), 1);
  EXPECT_STREQ(name, "sim table");
  // The name has 9 characters and needs a tenth byte for its terminator, so a 9-byte buffer is
  // refused.
  EXPECT_EQ(SpiGetVsccTableName(name, 9), 0);

  // The release at exit frees the vendor defaults with the parts.
  FreeFlashPartsList();
  EXPECT_EQ(FlashPartsList, nullptr);
  EXPECT_EQ(FlashVendorList, nullptr);
  EXPECT_EQ(FlashVendorCount, 0u);
}

// Only the name as written picks the binary form: another spelling is a
// text list (this table's bytes are no valid one).
TEST_F(PartsList, TheBinaryTableIsChosenByItsNameAsWritten) {
  TempDir dir;
  const std::string table = VsccTable(1, {{0x5A, 0x40, 0x18, 0x05, 0x20, 0x00, 0x00}});
  for (const char *name : {"vsccommn.bin", "my-vsccommn.bin.old", "VSCCOMMN.BIN", "VscCommn.bin"}) {
    WriteFile(dir.File(name), table);
    // The match is case-sensitive and may lie anywhere in the name, so my-vsccommn.bin.old counts
    // as a table too.
    bool binary = std::string(name).find("vsccommn.bin") != std::string::npos;
    int32_t status = LoadFlashPartsFile(dir.File(name).c_str());
    if (binary) {
      EXPECT_EQ(status, 0) << name;
      EXPECT_EQ(FlashPartsList[0].JedecId, 0x5A4018u) << name;
    } else {
      EXPECT_NE(status, 0) << name;
      // Status 314 comes from the table reader, so any other error shows that the file went to the
      // text reader.
      EXPECT_NE(status, 314) << name << ": read as a table";
    }
    // TearDown runs only after the whole test, so each round has to clean up for the next.
    FreeFlashPartsList();
    SpiResetState();
  }
}

// The number of records loaded is the smaller of the header's count and the full 7-byte records in
// the file. Five promised with two and a torn third present gives 2; one promised with four
// present gives 1.
TEST_F(PartsList, VsccTableNeverReadsPastItsFileOrCount) {
  TempDir dir;
  std::string path = dir.File("vsccommn.bin");
  const std::vector<uint8_t> rec = {0x5A, 0x40, 0x18, 0x05, 0x20, 0x00, 0x00};
  // The header promises 5 records, the file holds 2 and a torn third.
  std::string t = VsccTable(5, {rec, rec});
  t.append("\x5A\x40", 2);
  WriteFile(path, t);
  ASSERT_EQ(LoadFlashPartsFile(path.c_str()), 0);
  EXPECT_EQ(FlashPartsCount, 2u);
  // The file holds 4 records, the header counts 1.
  SpiResetState();
  WriteFile(path, VsccTable(1, {rec, rec, rec, rec}));
  ASSERT_EQ(LoadFlashPartsFile(path.c_str()), 0);
  EXPECT_EQ(FlashPartsCount, 1u);

  struct Case {
    const char *what;
    std::string image;
  } bad[] = {
      {"marker", VsccTable(1, {rec}, 2, 0xDEADBEEE)},
      {"version", VsccTable(1, {rec}, 3)},
      {"count 0", VsccTable(0, {rec})},
      {"header only", VsccTable(1, {})},
  };
  // A wrong marker, a wrong version, a count of 0 and a header with no records behind it all end
  // in the same status, 314.
  for (const Case &c : bad) {
    WriteFile(path, c.image);
    EXPECT_EQ(LoadFlashPartsFile(path.c_str()), 314) << c.what;
  }
}

}  // namespace
