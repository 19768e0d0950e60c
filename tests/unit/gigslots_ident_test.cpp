// The gigabit identification slots against the model: the identification
// word, the configuration record and its changed mark, the flashless
// family's firmware version from its flash, and the virtual functions the
// server controller's flash has room for.
#include <string.h>

#include <string>

#include "adapters/gigabit/corla_ident.h"
#include "gigold_fixture.h"
#include "giglink_open.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "src/ident_i.h"

namespace {

using gigold::Server;
namespace gb = sim::nic::gigabit;

constexpr uint32_t kNotImplemented = adaptertest::kNotImplemented;

// An adapter of the model with the identification slots the filler gives its MAC id.
struct Ident : Server {
  explicit Ident(uint64_t id) : Server(id) { _ZylCorlaFillIdentSlots(h()); }
};

std::string Narrow(const char16_t *text) {
  std::string out;
  for (; *text; ++text) out += (char)*text;
  return out;
}

// Every field is stored bit-reversed: a = 01b, b = 0011b (12, valid),
// c = 1, d = 1, e/f = bits 0 and 13 of 14, g = 0000011b (sign set),
// h = 1000000b, i = 1.
constexpr uint64_t kIdWord = 0x1ull | 0x3ull << 2 | 0x1ull << 6 | 0x1ull << 12 | 0x2001ull << 22 | 0x3ull << 36 |
                             0x40ull << 43 | 1ull << 50;

TEST(GigslotsIdWord, DecodedFieldsFromTheRegisters) {
  Ident s(kZylCorlaMacYamsiC);
  s.f().Poke(QUON_ID_WORD_LOW, (uint32_t)kIdWord);
  s.f().Poke(QUON_ID_WORD_HIGH, (uint32_t)(kIdWord >> 32));
  ZylDecodedIdWord r;
  ASSERT_EQ(ZylGetDecodedHardwareInfo(s.h(), &r), 0u);
  EXPECT_EQ(r.Valid, 1);
  EXPECT_EQ(r.Raw, kIdWord);
  EXPECT_EQ(r.A, 2);
  EXPECT_EQ(r.B, 12);
  EXPECT_EQ(r.C, 32);
  EXPECT_EQ(r.D, 512);
  EXPECT_EQ(r.E, 512u);
  EXPECT_EQ(r.F, 1);
  EXPECT_EQ(r.G, 32);
  EXPECT_EQ(r.GNegative, 1);
  EXPECT_EQ(r.H, 1);
  EXPECT_EQ(r.HNegative, 0);
  EXPECT_EQ(r.I, 1);
}

TEST(GigslotsIdWord, InvalidZeroAndOlderControllers) {
  struct Case {
    uint64_t id, word;
    ZYL_STATUS status;
    bool decoded;
  } cases[] = {
      {kZylCorlaMacYamsiC, kIdWord & ~(0xFull << 2), kNotImplemented, true},  // b = 0
      {kZylCorlaMacYamsiC, 0xBull << 2, kNotImplemented, true},               // b = 13
      {kZylCorlaMacYamsiC, 0, kNotImplemented, false},
      {kZylCorlaMacPelk8lanC, kIdWord, kNotImplemented, false},
      {kZylCorlaMacYamsiA, 0x6ull << 2, 0, true},  // b = 6
  };
  for (const Case &c : cases) {
    Ident s(c.id);
    s.f().Poke(QUON_ID_WORD_LOW, (uint32_t)c.word);
    s.f().Poke(QUON_ID_WORD_HIGH, (uint32_t)(c.word >> 32));
    ZylDecodedIdWord r;
    memset(&r, 0xAA, sizeof(r));
    EXPECT_EQ(ZylGetDecodedHardwareInfo(s.h(), &r), c.status) << c.id << " " << std::hex << c.word;
    EXPECT_EQ(r.Raw, c.decoded ? c.word : 0) << c.id << " " << std::hex << c.word;
  }
}

TEST(GigslotsConfigRecord, ChangedMarkSparesTheCallersOwnFields) {
  struct Case {
    uint64_t id;
    uint32_t byte;
    uint8_t changed;
  } cases[] = {
      {kZylCorlaMacYamsiB, 0, 0},  {kZylCorlaMacYamsiB, 1, 0},  {kZylCorlaMacYamsiB, 2, 1},
      {kZylCorlaMacYamsiB, 25, 0}, {kZylCorlaMacYamsiB, 26, 1}, {kZylCorlaMacYamsiB, 31, 1},
      {kZylCorlaMacTobriA, 24, 1}, {kZylCorlaMacTobriA, 1, 0},  {kZylCorlaMacTobriA, 10, 1},
  };
  for (const Case &c : cases) {
    Ident s(c.id);
    uint8_t record[32] = {}, back[32] = {};
    record[c.byte] = 0x5C;
    ASSERT_EQ(ZylSetConfigurationBlock(s.h(), record), 0u);
    ASSERT_EQ(ZylGetConfigurationBlock(s.h(), back), 0u);
    EXPECT_EQ(back[29], c.changed) << c.id << " byte " << c.byte;
    EXPECT_EQ(back[c.byte], 0x5C) << "the new record is kept";
  }
  // The caller's own mark is stored as given when nothing else changed.
  Ident s(kZylCorlaMacYamsiB);
  uint8_t record[32] = {}, back[32] = {};
  record[29] = 1;
  ASSERT_EQ(ZylSetConfigurationBlock(s.h(), record), 0u);
  record[29] = 0;
  ASSERT_EQ(ZylSetConfigurationBlock(s.h(), record), 0u);
  ASSERT_EQ(ZylGetConfigurationBlock(s.h(), back), 0u);
  EXPECT_EQ(back[29], 0);
  EXPECT_EQ(ZylSetConfigurationBlock(s.h(), nullptr), 1u);
}

// A flashless controller with a 2 MB flash, opened for flash work.
constexpr uint16_t kSabro = 0x1533;
constexpr uint32_t kFlashLevel = 0x60000000;
const char *const kFlashBoard = "gigabit.nvm_flash = 0xC22415\n";

TEST(GigslotsFirmwareVersion, RevisionFromTheSectorTheNvmNames) {
  giglink::Open o(kSabro, kFlashLevel, kFlashBoard);
  ASSERT_EQ(o.status, 0u);
  gb::SetEepromWord(gb::StateOf(o.f()).eeprom, 0x10, 0x8002);  // sector 2; the top bit is not part of it
  gb::NvmFlash *flash = gb::NvmFlashOf(o.f());
  ASSERT_NE(flash, nullptr);
  flash->array[0x2290] = 0x12;
  flash->array[0x2291] = 0x03;
  char16_t text[kZylCorlaVersionTextChars];
  ASSERT_EQ(ZylGetFirmwareVersion(o.handle, text), 0u);
  EXPECT_EQ(Narrow(text), "REV:3.18");
}

TEST(GigslotsFirmwareVersion, NoFlashAndUnreadableFlash) {
  {
    // Without a flash the lookup still goes on to the EEPROM and the flash
    // read, whose empty slot gives the answer.
    giglink::Open o(kSabro, kFlashLevel, "gigabit.flash = 0\n");
    ASSERT_EQ(o.status, 0u);
    ASSERT_EQ(ZylGetFlashAccessMode(o.handle), 2u);
    char16_t text[kZylCorlaVersionTextChars] = {u'x', 0};
    EXPECT_EQ(ZylGetFirmwareVersion(o.handle, text), ZylStatusNotImplemented());
    EXPECT_EQ(text[0], u'x');
  }
  // A sector past the end of the part: the flash read's failure comes back.
  giglink::Open o(kSabro, kFlashLevel, kFlashBoard);
  ASSERT_EQ(o.status, 0u);
  gb::SetEepromWord(gb::StateOf(o.f()).eeprom, 0x10, 0x7FFF);
  char16_t text[kZylCorlaVersionTextChars] = {u'x', 0};
  EXPECT_NE(ZylGetFirmwareVersion(o.handle, text), 0u);
  EXPECT_EQ(text[0], u'x');
}

constexpr uint32_t kNvmLevel = 0x20000000;

TEST(GigslotsVirtualFunctions, SmallerOfFlashRoomAndTotalVfs) {
  struct Case {
    uint16_t sizeWord;  // bits 10:8: 64 KB << n
    uint32_t totals;    // total VFs in bits 31:16
    uint32_t vfs;
  } cases[] = {{0x0000, 7u << 16, 1}, {0x0200, 7u << 16, 4}, {0x0700, 7u << 16, 7}, {0x0300, 2u << 16 | 8, 2}};
  for (const Case &c : cases) {
    giglink::Open o(0x10C9, kNvmLevel);
    ASSERT_EQ(o.status, 0u);
    ASSERT_EQ(o.handle->MacType, kZylCorlaMacYamsiB);
    o.f().PokeConfig(0x16C, c.totals);
    gb::SetEepromWord(gb::StateOf(o.f()).eeprom, 0x0F, c.sizeWord);
    EXPECT_EQ(ZylGetNumOfSupportedVfs(o.handle), c.vfs) << std::hex << c.sizeWord;
  }
  // Dword 92 of the same capability, for this controller only.
  giglink::Open o(0x10C9, 0);
  ASSERT_EQ(o.status, 0u);
  o.f().PokeConfig(0x170, 0x00080003);
  uint32_t value = 0;
  ASSERT_EQ(ZylReadExtendedConfigValue(o.handle, &value), 0u);
  EXPECT_EQ(value, 0x00080003u);
  o.handle->MacType = kZylCorlaMacYamsiC;
  EXPECT_EQ(_ZylCorlaReadConfigDword92(o.handle, &value), 1u);
  EXPECT_EQ(_ZylCorlaGetNumOfSupportedVfs(o.handle), 0u);
}

}  // namespace
