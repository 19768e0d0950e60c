// SMBIOS record readers: the engine's firmware-status copy, the BIOS strings
// and the engine firmware version, on built tables and on the board's.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "pal_board.h"
#include "tool/smbios.h"

using paltest::Board;

namespace {

using Bytes = std::vector<uint8_t>;

// One structure: formatted area (type, length and handle filled in) and
// strings.
Bytes Structure(uint8_t type, Bytes formatted, std::vector<std::string> strings) {
  // Appended byte by byte: GCC 12 at -O2 misreads a range insert here.
  Bytes s = {type, (uint8_t)(formatted.size() + 4), 0, 0};
  for (uint8_t b : formatted) s.push_back(b);
  for (const std::string &t : strings) {
    for (char c : t) s.push_back((uint8_t)c);
    s.push_back(0);
  }
  if (strings.empty()) s.push_back(0);
  s.push_back(0);
  return s;
}

Bytes Group(const char *name, uint8_t memberType) { return Structure(14, {1, memberType, 0, 0xDB}, {name}); }

// A status record: kind, entry count, then entries of a string number and
// 24 bytes (FWSTS1 = first + 0, FWSTS2 = first + 1, ...).
Bytes Record(uint8_t kind, std::vector<uint8_t> entryStrings, std::vector<std::string> strings, uint8_t first = 0x10) {
  Bytes f = {kind, (uint8_t)entryStrings.size()};
  for (uint8_t n : entryStrings) {
    f.push_back(n);
    for (int w = 0; w < 6; ++w) {
      uint32_t v = (uint32_t)(first + w);
      for (int b = 0; b < 4; ++b) f.push_back((uint8_t)(v >> (8 * b)));
    }
  }
  return Structure(0xDB, f, strings);
}

Bytes End() { return Structure(127, {}, {}); }

Bytes Retyped(uint8_t type, Bytes structure) {
  structure[0] = type;
  return structure;
}

Bytes Join(std::vector<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

int32_t Status(const Bytes &table, uint32_t *fwsts1 = nullptr) {
  SmbiosUseTable(table.data(), (uint16_t)table.size());
  uint8_t out[24] = {};
  uint32_t length = sizeof out;
  int32_t status = SmbiosGetFwStatus(out, &length);
  if (fwsts1) memcpy(fwsts1, out, 4);
  SmbiosForgetTable();
  return status;
}

TEST(PalSmbios, FirmwareStatusRecord) {
  struct Case {
    const char *name;
    Bytes table;
    int32_t status;
  };
  const Case cases[] = {
      {"found", Join({Group("$Qor", 0xDB), Record(1, {1}, {"Qor1"}), End()}), 0},
      {"names ignore case", Join({Group("$qor", 0xDB), Record(1, {2, 1}, {"qor1", "other"}), End()}), 0},
      {"second entry", Join({Group("$Qor", 0xDB), Record(1, {1, 2}, {"nope", "QOR1"}), End()}), 0},
      {"no group", Join({Record(1, {1}, {"Qor1"}), End()}), 7},
      {"group of another name", Join({Group("$Qox", 0xDB), Record(1, {1}, {"Qor1"}), End()}), 7},
      {"kind not 1", Join({Group("$Qor", 0xDB), Record(2, {1}, {"Qor1"}), End()}), 7},
      {"four entries", Join({Group("$Qor", 0xDB), Record(1, {1, 1, 1, 1}, {"Qor1"}), End()}), 7},
      {"record after the end", Join({Group("$Qor", 0xDB), End(), Record(1, {1}, {"Qor1"})}), 7},
      {"no entry string", Join({Group("$Qor", 0xDB), Record(1, {3}, {"Qor1"}), End()}), 7},
      // Without a group the second walk looks for the type "none" names.
      {"no group, a record of type 255", Join({Retyped(255, Record(1, {1}, {"Qor1"})), End()}), 0},
      // A formatted length of 1 to 3 is walked past like any other.
      {"a structure of formatted length 1 first", Join({Bytes{0x80, 1, 0, 0}, Group("$Qor", 0xDB),
                                                       Record(1, {1}, {"Qor1"}), End()}), 0},
      {"a structure of formatted length 3 first", Join({Bytes{0x80, 3, 0, 0, 0}, Group("$Qor", 0xDB),
                                                       Record(1, {1}, {"Qor1"}), End()}), 0},
  };
  for (const Case &c : cases) {
    uint32_t fwsts1 = 0;
    EXPECT_EQ(Status(c.table, &fwsts1), c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(fwsts1, 0x10u) << c.name;
    }
  }
  uint8_t out[24];
  uint32_t length = 24;
  EXPECT_EQ(SmbiosGetFwStatus(nullptr, &length), 3);
  EXPECT_EQ(SmbiosGetFwStatus(out, nullptr), 3);
}

TEST(PalSmbios, TruncatedTables) {
  // A record that claims two entries but holds one: the second is not read
  // (the strings behind the record would pass for an entry naming "Qor1").
  Bytes record = Record(1, {1}, {"\x02" + std::string(30, 'x'), "Qor1"});
  record[5] = 2;
  Bytes table = Join({Group("$Qor", 0xDB), record, End()});
  EXPECT_EQ(Status(table), 7);

  // A string set that runs to the end of the table.
  Bytes open = Join({Group("$Qor", 0xDB), Record(1, {1}, {"Qor1"})});
  open.resize(open.size() - 1);  // lose the closing zero
  EXPECT_EQ(Status(open), 7);

  // Every prefix of a good table ends cleanly; the copy is found once the
  // whole record is there.
  Bytes group = Group("$Qor", 0xDB), whole = Record(1, {1}, {"Qor1"});
  Bytes good = Join({group, whole, End()});
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + (long)n);
    EXPECT_EQ(Status(cut), n >= group.size() + whole.size() ? 0 : 7) << n;
  }

  // The walk itself: -1 for a zero formatted length or a structure that
  // reaches the table's end.
  SmbiosCursor cursor = {};
  const uint8_t *s = nullptr;
  uint8_t type = 0, length = 0;
  Bytes zero = {1, 0, 0, 0, 0, 0};
  EXPECT_EQ(SmbiosNextStructure(zero.data(), &type, &s, &cursor, &length, (uint32_t)zero.size()), -1);
  ASSERT_EQ(SmbiosNextStructure(good.data(), &type, &s, &cursor, &length, (uint32_t)good.size()), 0);
  EXPECT_EQ(type, 14);
  EXPECT_EQ(cursor.ByteCount, 14u);
  EXPECT_STREQ(SmbiosGetString(s, 1, (uint32_t)good.size()), "$Qor");
  EXPECT_EQ(SmbiosGetString(s, 2, (uint32_t)good.size()), nullptr);
  EXPECT_EQ(SmbiosGetString(s, 0, (uint32_t)good.size()), nullptr);
  EXPECT_EQ(SmbiosNextStructure(nullptr, &type, &s, nullptr, &length, (uint32_t)good.size()), -1);
}

TEST(PalSmbios, BiosStringsAndFirmwareVersion) {
  Bytes bios(0x18 - 4, 0);
  bios[0] = 1;
  bios[1] = 2;
  bios[4] = 3;
  Bytes version(64 - 4, 0);
  version[4] = 16;
  version[8] = 15;
  version[10] = 0xD2;
  version[11] = 0x04;  // 1234
  memcpy(version.data() + 52, "tUVO", 4);
  Bytes table = Join({Structure(0, bios, {"Maker", "V1.2", "01/02/2026"}), Structure(131, version, {}), End()});
  SmbiosUseTable(table.data(), (uint16_t)table.size());
  char text[64];
  ASSERT_EQ(SmbiosFindByType(0, 1, text, sizeof text), 0);
  EXPECT_STREQ(text, "V1.2");
  ASSERT_EQ(SmbiosFindByType(0, 2, text, sizeof text), 0);
  EXPECT_STREQ(text, "01/02/2026");
  ASSERT_EQ(SmbiosFindByType(131, 0, text, sizeof text), 0);
  EXPECT_STREQ(text, "16.0.15.1234");
  EXPECT_EQ(SmbiosFindByType(0, 1, text, 4), 7);  // does not fit
  EXPECT_EQ(SmbiosFindByType(2, 0, text, sizeof text), 7);
  EXPECT_EQ(SmbiosFindByType(0, 0, nullptr, 0), 3);
  SmbiosForgetTable();
}

TEST(PalSmbios, TheBoardsTable) {
  {
    Board board;
    board.Start("engine.fwsts1 = 0x00000255\nsmbios.bios_version = TEST.0042\n");
    SmbiosForgetTable();
    uint8_t out[24] = {};
    uint32_t length = sizeof out;
    ASSERT_EQ(SmbiosGetFwStatus(out, &length), 0);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(out[4 + 3], 0x60);  // FWSTS2 0x60000000
    char text[64];
    ASSERT_EQ(SmbiosFindByType(0, 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "TEST.0042");
    SmbiosForgetTable();
  }
  const char *missing[] = {"smbios.fwsts = 0\n", "fault.smbios.checksum = 1\n", "firmware.tables = 0\n"};
  for (const char *ini : missing) {
    Board board;
    board.Start(ini);
    SmbiosForgetTable();
    uint8_t out[24];
    uint32_t length = sizeof out;
    EXPECT_EQ(SmbiosGetFwStatus(out, &length), 7) << ini;
    SmbiosForgetTable();
  }
}

}  // namespace

#include "tool/engine/fwstatus.h"

namespace {

// A hidden engine function: the registers come from the SMBIOS copy.
TEST(PalSmbios, HiddenEngineReadsItsStatusFromSmbios) {
  {
    Board board;
    board.Start("engine.hidden = 1\nengine.fwsts1 = 0x00000255\nengine.fwsts6 = 0x66\n");
    SmbiosForgetTable();
    int32_t hidden = 0;
    EXPECT_EQ(CheckVoskStatus(&hidden), 0);
    EXPECT_EQ(hidden, 1);
    uint32_t s[6] = {};
    ASSERT_EQ(ReadFwStatusRegisters(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], 0), 0);
    EXPECT_EQ(s[0], 0x255u);
    EXPECT_EQ(s[1], 0x60000000u);
    EXPECT_EQ(s[5], 0x66u);
    SmbiosForgetTable();
  }
  {
    Board board;
    board.Start("engine.hidden = 1\nsmbios.fwsts = 0\n");
    SmbiosForgetTable();
    uint32_t s[6] = {};
    EXPECT_EQ(ReadFwStatusRegisters(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], 0), 7);
    SmbiosForgetTable();
  }
}

}  // namespace
