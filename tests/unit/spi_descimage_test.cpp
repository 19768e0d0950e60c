// Descriptor image helpers and flash data records against the simulated
// flash, and the data-block line parser.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/spi_board.h"
#include "tool/spi/descimage.h"
#include "tool/spi/descriptor.h"

namespace {

using spitest::kFlashSize;

// The descriptor tests expect the signature dword at flash address 0x10, which is why
// DescriptorOffset is set to 16. It is set after the base SetUp, so nothing done there can
// overwrite it.
class DescImage : public spitest::SpiBoard {
 protected:
  void SetUp() override {
    spitest::SpiBoard::SetUp();
    GlobalContext.DescriptorOffset = 16;
  }
  // Reads the simulator's own array instead of going through the tool's SPI code, so the check
  // also works on boards whose protection covers the descriptor.
  uint32_t FlashDword(uint32_t address) { return ReadLe32(sim::spi::FlashData() + address); }
};

// The steps share one board, so their order matters: each starts from the bit its predecessor
// left. The bit is 0x80 of the dword at 0x128, hence 0xFFFFFFFF with it set and 0xFFFFFF7F with it
// clear. A step that changes the bit costs an erase, in either direction; a step that finds it as
// wanted costs none, yet still reports the update as verified.
TEST_F(DescImage, AltDisableBitIsWrittenAndVerified) {
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(FlashDword(0x128), 0xFFFFFFFFu);
  struct Step {
    int32_t value;
    uint32_t dword;
    bool erases;
  } steps[] = {
      {1, 0xFFFFFFFF, false},  // already set: the block is left alone
      {0, 0xFFFFFF7F, true},
      {0, 0xFFFFFF7F, false},
      {1, 0xFFFFFFFF, true},
  };
  for (const Step &s : steps) {
    GlobalContext.AltDisableValue = s.value;
    // The counter keeps running over the steps, so only the difference around one call tells
    // whether that call erased.
    uint64_t erasedBefore = Since().erase;
    StartCapture();
    EXPECT_EQ(UpdateAltDisableBit(), 0) << s.value;
    EXPECT_EQ(Captured(), "Jov ALT DISABLE update verified. \n");
    EXPECT_EQ(FlashDword(0x128), s.dword);
    EXPECT_EQ(Since().erase != erasedBefore, s.erases) << s.value;
    EXPECT_EQ(FlashDword(0x10), 0x0FF0A55Au) << "the rest of the descriptor survives";
  }
}

// A refused update must give its own status and leave the dword at 0x128 untouched. In the range
// values bit 31 protects against writes and bit 15 against reads; base and limit are both 0, so
// only the first block, which holds the descriptor, is covered.
TEST_F(DescImage, AltDisableBitRefusals) {
  struct Case {
    const char *what;
    std::string ini;
    int32_t status;
  } cases[] = {
      {"descriptor not writable", "spi.deny_write = 1\n", 451},
      {"descriptor write-protected", "spi.protected_range0 = 0x80000000\n", 316},
      {"descriptor read-protected", "spi.protected_range0 = 0x00008000\n", 316},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Start(c.ini), 0) << c.what;
    EXPECT_EQ(UpdateAltDisableBit(), c.status) << c.what;
    EXPECT_EQ(FlashDword(0x128), 0xFFFFFFFFu) << c.what;
    // Every case needs a board started with its own ini text, so the old one is switched off and
    // its state cleared before the next Start.
    sim::PowerOff();
    board_.state.clear();
  }
  ASSERT_EQ(Start(), 0);
  sim::spi::FlashData()[0x10] = 0x00;  // the signature, after the controller latched it
  StartCapture();
  EXPECT_EQ(UpdateAltDisableBit(), 372);
  EXPECT_EQ(Captured(), "\tSignature: INVALID! No more information can be displayed.\n\n");
  // The signature is still broken here, yet the status changes from 372 to 370: a missing flash
  // component is reported ahead of an invalid descriptor.
  SpiController.ComponentCount = 0;
  SpiController.Components[0].JedecId = 0;
  EXPECT_EQ(UpdateAltDisableBit(), 370);
}

// The result is the start of a page, not a byte count. The highest limit is the BIOS region's
// 0x0FFFFF, and its last 0x1000-byte page starts at 0xFF000.
TEST_F(DescImage, ImageSizeIsTheLastPageOfTheHighestRegion) {
  ASSERT_EQ(Start("flash.devexp_size = 0x10000\n"), 0);
  VerboseMode = 1;
  SetVerboseMode(1);
  uint32_t size = 0;
  StartCapture();
  ASSERT_EQ(GetImageSize(&size), 0);
  EXPECT_EQ(size, kFlashSize - kSpiPageSize) << "the start of the BIOS region's last page";
  EXPECT_EQ(Captured(),
            "   Flash Desc - Base: 0x000000, Limit: 0x000FFF \n"
            "   BIOS       - Base: 0x070000, Limit: 0x0FFFFF \n"
            "   Jov        - Base: 0x008000, Limit: 0x05FFFF \n"
            "   GbE / LAN  - Base: 0x001000, Limit: 0x002FFF \n"
            "   PDR        - Base: 0x003000, Limit: 0x007FFF \n"
            "   EC         - Base: 0x060000, Limit: 0x06FFFF \n"
            "   Image limit address: 0xFF000  \n");
  StartCapture();
  ASSERT_EQ(GetImageSize(&size), 0);
  EXPECT_EQ(Captured(), "") << "listed once per run";

  // A descriptor that names more regions than the platform has gives the
  // installed flash.
  FlashRegionCount = 5;
  // The descriptor lists six regions, one more than the count just set. Clearing size first proves
  // that the call itself writes the fallback value.
  size = 0;
  EXPECT_EQ(GetImageSize(&size), 0);
  EXPECT_EQ(size, kFlashSize);
  FlashRegionCount = 6;

  StartCapture();
  EXPECT_EQ(GetImageSize(nullptr), 2);
  EXPECT_EQ(Captured(), "Input parameter \"pImageSize\" in GetImageSize was not initialized \n");
  // Address 0x13 holds the top byte of the signature dword 0x0FF0A55A. One wrong byte is enough
  // for status 372.
  sim::spi::FlashData()[0x13] = 0x00;
  EXPECT_EQ(GetImageSize(&size), 372);
}

// A chain of records in the blank part of the engine region.
constexpr uint32_t kChain = 0x50000;

// Builds one record: 0x01, three 0xFF bytes, the id and the data length as little-endian 16-bit
// values, then the data. Record(2, {0xB1, 0xB2, 0xB3}) gives 01 FF FF FF 02 00 03 00 B1 B2 B3, 11
// bytes in all.
std::vector<uint8_t> Record(uint16_t id, std::vector<uint8_t> data) {
  const uint8_t header[] = {0x01, 0xFF, 0xFF, 0xFF, (uint8_t)id, (uint8_t)(id >> 8), (uint8_t)data.size(),
                            (uint8_t)(data.size() >> 8)};
  // The header goes in front only after its length field has been taken from data.size(), so the
  // length counts the data without the 8 header bytes.
  data.insert(data.begin(), header, header + sizeof header);
  return data;
}

class FlashRecords : public DescImage {
 protected:
  // Records 1 (4 bytes), 2 (3 bytes) and 3 (2 bytes) at the given address.
  std::vector<uint8_t> WriteChain(uint32_t at = kChain) {
    // The records take 12, 11 and 10 bytes, so they start at offsets 0, 12 and 23 and the free end
    // is at 33. The offsets in the tests below rest on these numbers.
    std::vector<uint8_t> chain;
    for (auto r : {Record(1, {0xA1, 0xA2, 0xA3, 0xA4}), Record(2, {0xB1, 0xB2, 0xB3}), Record(3, {0xC1, 0xC2})})
      chain.insert(chain.end(), r.begin(), r.end());
    // EXPECT is needed here, since the ASSERT macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_EQ(SpiWrite(at, chain.data(), (uint32_t)chain.size(), 0), 0);
    return chain;
  }
};

// Each length asked for equals the stored one, so the calls act as pure lookups. The address is
// both input and output: it goes in as the start of the chain and comes back as the record or the
// free end.
TEST_F(FlashRecords, FindsARecordOrTheFreeEnd) {
  ASSERT_EQ(Start(), 0);
  std::vector<uint8_t> chain = WriteChain();
  struct Case {
    uint32_t from;
    uint16_t id, length;
    uint32_t at;
  } cases[] = {
      {kChain, 1, 4, kChain},
      {kChain, 2, 3, kChain + 12},
      {kChain, 3, 2, kChain + 23},
      {kChain, 9, 4, kChain + 33},          // no such record: the free end
      {kChain + 0x1000, 1, 4, kChain + 0x1000},  // no chain at all
      {kFlashSize - 4, 1, 4, kFlashSize - 4},    // no room for a header
  };
  for (const Case &c : cases) {
    uint32_t address = c.from;
    EXPECT_EQ(UpdateFlashRecordById(&address, c.id, c.length), 0) << c.id;
    EXPECT_EQ(address, c.at) << c.id;
  }
  EXPECT_EQ(Flash(kChain, (uint32_t)chain.size()), chain) << "nothing moved";
  // The single write is the one WriteChain made; the lookups add none.
  EXPECT_EQ(Since().write, 1u);
  EXPECT_EQ(UpdateFlashRecordById(nullptr, 1, 4), 3);
}

// A new length shifts all records behind the changed one by the difference. When record 2 grows
// from 3 to 6 bytes, record 3 moves from offset 23 to 26 and ends at 36. When record 1 shrinks
// from 4 to 1, record 2 moves from 12 to 9, record 3 from 23 to 20, and the bytes from 30 on must
// read erased.
TEST_F(FlashRecords, LaterRecordsMoveToTheNewLength) {
  struct Case {
    const char *what;
    uint16_t id, length;
    uint32_t movedTo;       // where record 2 or 3 now starts
    uint16_t movedId;
    uint32_t blankFrom, blankLength;  // what must read erased after the move
  } cases[] = {
      {"record 2 grows by 3", 2, 6, kChain + 26, 3, kChain + 36, 8},
      {"record 1 shrinks by 3: the old end is blank again", 1, 1, kChain + 9, 2, kChain + 30, 11},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Start(), 0) << c.what;
    WriteChain();
    uint32_t address = kChain;
    EXPECT_EQ(UpdateFlashRecordById(&address, c.id, c.length), 0) << c.what;
    // The address returned is that of the record asked for, which stays in place; only its
    // followers move.
    EXPECT_EQ(address, kChain + (c.id == 2 ? 12u : 0u)) << c.what;
    std::vector<uint8_t> moved =
        c.movedId == 3 ? Record(3, {0xC1, 0xC2}) : Record(2, {0xB1, 0xB2, 0xB3});
    if (c.movedId == 2) {
      auto third = Record(3, {0xC1, 0xC2});
      moved.insert(moved.end(), third.begin(), third.end());
    }
    EXPECT_EQ(Flash(c.movedTo, (uint32_t)moved.size()), moved) << c.what;
    EXPECT_EQ(Flash(c.blankFrom, c.blankLength), std::vector<uint8_t>(c.blankLength, 0xFF)) << c.what;
    // The chain still walks to the moved records.
    address = c.movedTo;
    // Record 3 keeps its length of 2, so this call only searches. In the second case it walks over
    // record 2, which is 11 bytes long, to offset 20.
    EXPECT_EQ(UpdateFlashRecordById(&address, 3, 2), 0) << c.what;
    EXPECT_EQ(address, c.movedId == 3 ? c.movedTo : c.movedTo + 11) << c.what;
    sim::PowerOff();
    Forget();
  }
}

// The chain starts 40 bytes before the end of flash and fills 33 of them. Growing record 1 from 4
// to 20 bytes would push the end to offset 49, so the call must refuse with 2 before it changes
// the address or the flash.
TEST_F(FlashRecords, AMoveThatWouldLeaveTheFlashIsRefused) {
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(SpiErase(kFlashSize - 4096), 0);
  uint32_t at = kFlashSize - 40;
  std::vector<uint8_t> chain = WriteChain(at);
  uint32_t address = at;
  EXPECT_EQ(UpdateFlashRecordById(&address, 1, 20), 2);
  EXPECT_EQ(address, at);
  EXPECT_EQ(Flash(at, (uint32_t)chain.size()), chain);
}

// The faulty address is offset 34 of the chain. WriteChain fills offsets 0 to 32 and misses it,
// but growing record 2 puts record 3 at 26 to 35, so only the move hits the fault.
TEST_F(FlashRecords, WriteFailureOfTheMoveIsReported) {
  ASSERT_EQ(Start("fault.spi.error_type = write\nfault.spi.error_address = 0x50022\n"), 0);
  WriteChain();
  uint32_t address = kChain;
  StartCapture();
  EXPECT_NE(UpdateFlashRecordById(&address, 2, 6), 0);
  EXPECT_NE(Captured().find("Error 317"), std::string::npos);
}

// Kind 2 stands for bytes, compared by their count, and kind 3 for text, compared up to its
// terminator. The fields after result and kind matter only where result is 1, apart from errors,
// which is checked for each line.
struct LineCase {
  const char *what;
  std::string line;
  int32_t result, kind;
  std::string name, value;
  uint32_t bytes;
  int32_t errors;
};

class DataBlockLine : public testio::ConsoleTest {};

// The long line shows the cut: of 511 characters "x = " takes 4, and the other 507 hold 169 groups
// of "a5 ". In the last case the equals sign sits at index 520, so it is never seen.
TEST_F(DataBlockLine, NamesValuesAndKinds) {
  std::string many;
  for (int i = 0; i < 512; i++) many += "a5 ";
  const LineCase cases[] = {
      {"hex bytes", "Block = 01 02 ff", 1, 2, "Block", "\x01\x02\xff", 3, 0},
      {"one-digit bytes and a comment", "  B  =\t1 a // note", 1, 2, "B", "\x01\x0a", 2, 0},
      {"quoted name and text", "\"Name\" = \"abc\" // note", 1, 3, "Name", "abc", 0, 0},
      {"a four-character piece is text", "x = 0x12", 1, 3, "x", "0x12", 0, 0},
      {"words are text", "x = hello world", 1, 3, "x", "hello world", 0, 0},
      {"a line is read up to 511 characters", "x = " + many, 1, 2, "x", std::string(169, '\xa5'), 169, 0},
      {"no equals sign", "just text", 0, -1, "", "", 0, 1},
      {"no closing quote", "x = \"abc", 0, -1, "", "", 0, 1},
      {"value longer than its room", "x = a text longer than thirty-two bytes", 0, -1, "", "", 0, 1},
      {"the equals sign beyond 511 characters", std::string(520, 'n') + "= 1", 0, -1, "", "", 0, 1},
  };
  for (const LineCase &c : cases) {
    char name[16] = {}, value[600] = {};
    int32_t errors = 0, kind = -1;
    uint32_t bytes = 0;
    // One case gets only 32 bytes of room for its 35-character text. The comparison goes through
    // std::string because comparing two char pointers would compare addresses.
    uint32_t valueSize = c.what == std::string("value longer than its room") ? 32 : sizeof value;
    testio::ConsoleTest::StartCapture();
    int32_t result = ParseDataBlockLine(c.line.c_str(), name, sizeof name, value, valueSize, &errors, &kind, &bytes);
    std::string out = testio::ConsoleTest::Captured();
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(errors, c.errors) << c.what;
    if (c.result != 1) continue;
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_STREQ(name, c.name.c_str()) << c.what;
    if (c.kind == 2) {
      EXPECT_EQ(bytes, c.bytes) << c.what;
      EXPECT_EQ(std::string(value, bytes), c.value) << c.what;
    } else {
      EXPECT_STREQ(value, c.value.c_str()) << c.what;
    }
  }
}

// A missing argument gives 0 and adds one to the error counter: the null line, the zero name size
// and the null kind make 3. The last call passes no counter at all and must still return 0.
TEST_F(DataBlockLine, MissingArgumentsCountAnError) {
  char name[8], value[8];
  int32_t errors = 0, kind;
  uint32_t bytes;
  EXPECT_EQ(ParseDataBlockLine(nullptr, name, 8, value, 8, &errors, &kind, &bytes), 0);
  EXPECT_EQ(ParseDataBlockLine("a = 1", name, 0, value, 8, &errors, &kind, &bytes), 0);
  EXPECT_EQ(ParseDataBlockLine("a = 1", name, 8, value, 8, &errors, nullptr, &bytes), 0);
  EXPECT_EQ(errors, 3);
  EXPECT_EQ(ParseDataBlockLine("a = 1", name, 8, nullptr, 8, nullptr, &kind, &bytes), 0);
}

}  // namespace
