// The firmware version text through the layer, as a program that works with
// every family calls it: into a heap buffer of exactly the layer's record
// size, so that a module that writes past it is caught by the sanitizer.
// Where a family fills the slot, the text is the one its NVM holds, in the
// family's width (wide on gigabit, 8-bit elsewhere), the longest one it
// can give included; elsewhere the call answers "Not Implemented" and
// leaves the buffer alone.
//
// Each row is a suite of its own, so that ctest runs it in a process of its
// own: a sanitizer report ends that row alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "family_rows.h"
#include "platform/sim/nic/gigabit/nvm_flash.h"
#include "platform/sim/nic/tengig/flash.h"

namespace {

using namespace familyrows;
namespace gb = sim::nic::gigabit;
namespace tg = sim::nic::tengig;

// How a row's family makes the text, and where its NVM keeps the words.
enum class Kind {
  None,             // no firmware version slot
  GigabitDate,      // wide "DATE:... REV:..." from EEPROM words behind word 0x51
  GigabitRevision,  // wide "REV:..." from the flash sector EEPROM word 0x10 names
  GigabitNoFlash,   // the flashless part without a flash: the flash read's slot is empty
  TenGigDate,       // 8-bit "DATE:... REV:..." from the flash section EEPROM word 15 names
  TenGigRevision,   // 8-bit "REV:..." from the firmware module of the flash
  FortyGig,         // 8-bit "FW:... API:..." from the firmware's get-version answer
};

struct Versioned {
  Row row;
  Kind kind;
};

// Generations whose text the shared rows do not reach: the later server's
// fibre part, and the flashless server generation with its flash and
// without one.
const Row kLocalRows[] = {
    {.key = "GigabitLaterServerFibre", .board = Nic("8086 1f40"), .open = Opened("0xF0000000"),
     .started = kGigabitStarted, .model = Model::Gigabit},
    {.key = "GigabitFlashless", .board = Nic("8086 1533") + "gigabit.nvm_flash = 0xC22415\n",
     .open = Opened("0xF0000000"), .started = kGigabitStarted, .model = Model::Gigabit},
    {.key = "GigabitFlashlessNoFlash", .board = Nic("8086 1532"), .open = Opened("0xF0000000"),
     .started = kGigabitStarted, .model = Model::Gigabit},
};
constexpr int kLocalCount = sizeof kLocalRows / sizeof kLocalRows[0];

Kind KindOf(const std::string &key) {
  const std::pair<const char *, Kind> kinds[] = {
      {"GigabitLaterServer", Kind::GigabitDate},   {"GigabitLaterServerFibre", Kind::GigabitDate},
      {"GigabitFlashless", Kind::GigabitRevision}, {"GigabitFlashlessNoFlash", Kind::GigabitNoFlash},
      {"TenGigThird", Kind::TenGigDate},           {"TenGigFourth", Kind::TenGigRevision},
      {"FortyGig", Kind::FortyGig},
  };
  for (const auto &k : kinds)
    if (key == k.first) return k.second;
  return Kind::None;
}

const Versioned &RowOf(int n) {
  static const std::vector<Versioned> table = [] {
    std::vector<Versioned> t;
    for (const Row &r : kRows) t.push_back({r, KindOf(r.key)});
    for (const Row &r : kLocalRows) t.push_back({r, KindOf(r.key)});
    // Cundo keeps its firmware version in a flash module, which the board
    // lays out on request.
    for (Versioned &v : t)
      if (v.kind == Kind::TenGigRevision) v.row.board += "tengig.flash_modules = yes\n";
    return t;
  }();
  return table.at((size_t)n);
}

template <int N>
struct VersionedAt {
  static const Versioned &Get() { return RowOf(N); }
};
template <typename>
struct VersionedTypes;
template <int... N>
struct VersionedTypes<std::integer_sequence<int, N...>> {
  using Types = ::testing::Types<VersionedAt<N>...>;
};
using AllRows = VersionedTypes<std::make_integer_sequence<int, kRowCount + kLocalCount>>::Types;
struct VersionedName {
  template <typename T>
  static std::string GetName(int) {
    return T::Get().row.key;
  }
};

sim::nic::Function &Nic0() { return *sim::nic::FunctionOf(0); }

// The NVM of the row's function, set to hold the version words.
void GigabitDateWords(uint16_t a, uint16_t b, uint16_t c) {
  gb::Eeprom &e = gb::StateOf(Nic0()).eeprom;
  gb::SetEepromWord(e, 0x51, 0x200);  // P
  gb::SetEepromWord(e, 0x201, 0x300);  // Q, at P + 1
  gb::SetEepromWord(e, 0x305, a);
  gb::SetEepromWord(e, 0x306, b);
  gb::SetEepromWord(e, 0x307, c);
}
void GigabitRevisionWord(uint16_t word) {
  gb::SetEepromWord(gb::StateOf(Nic0()).eeprom, 0x10, 0x8002);  // sector 2
  gb::NvmFlash *flash = gb::NvmFlashOf(Nic0());
  ASSERT_NE(flash, nullptr);
  flash->array.at(0x2290) = (uint8_t)word;
  flash->array.at(0x2291) = (uint8_t)(word >> 8);
}
void TenGigFlashWord(uint32_t at, uint16_t word) {
  tg::SetFlashByte(Nic0(), at, (uint8_t)word);
  tg::SetFlashByte(Nic0(), at + 1, (uint8_t)(word >> 8));
}
void TenGigDateWords(uint16_t a, uint16_t b, uint16_t c) {
  tg::SetEepromWord(Nic0(), 15, 0x8010);  // the section at 16 x 4 KB
  const uint32_t base = 0x10000;
  TenGigFlashWord(base + 8, 0x20);  // the version block 0x40 bytes in
  TenGigFlashWord(base + 0x40 + 10, a);
  TenGigFlashWord(base + 0x40 + 12, b);
  TenGigFlashWord(base + 0x40 + 14, c);
}
void FortyGigVersions(uint16_t fwMajor, uint16_t fwMinor, uint16_t apiMajor, uint16_t apiMinor) {
  sim::nic::fortygig::State *s = sim::nic::fortygig::StateOf(0);
  ASSERT_NE(s, nullptr);
  s->fwMajor = fwMajor;
  s->fwMinor = fwMinor;
  s->apiMajor = apiMajor;
  s->apiMinor = apiMinor;
}

struct Case {
  std::function<void()> put;  // what the board's NVM holds
  std::string text;           // the text it gives
};

// A typical text and the longest the family's words can give.
std::vector<Case> CasesOf(Kind kind) {
  switch (kind) {
    case Kind::GigabitDate:
      return {{[] { GigabitDateWords(0x1203, 0x0004, 0x0102); }, "DATE:18-3-4 REV:1.2"},
              {[] { GigabitDateWords(0xFFFF, 0xFFFF, 0xFFFF); }, "DATE:255-255-255 REV:255.255"}};
    case Kind::GigabitRevision:
      return {{[] { GigabitRevisionWord(0x0312); }, "REV:3.18"}, {[] { GigabitRevisionWord(0xFFFF); }, "REV:255.255"}};
    case Kind::TenGigDate:
      return {{[] { TenGigDateWords(0x0C1F, 0x0015, 0x0203); }, "DATE:12-31-21 REV:2.3"},
              {[] { TenGigDateWords(0xFFFF, 0xFFFF, 0xFFFF); }, "DATE:255-255-255 REV:255.255"}};
    case Kind::TenGigRevision:
      // The firmware module at 0x85000; its version word at 0x290.
      return {{[] { TenGigFlashWord(0x85290, 0x0312); }, "REV:3.18"},
              {[] { TenGigFlashWord(0x85290, 0xFFFF); }, "REV:255.255"}};
    case Kind::FortyGig:
      return {{[] { FortyGigVersions(4, 2, 1, 0); }, "FW:4.2 API:1.0"},
              {[] { FortyGigVersions(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF); }, "FW:65535.65535 API:65535.65535"}};
    case Kind::None:
    case Kind::GigabitNoFlash: break;
  }
  return {};
}

bool Wide(Kind kind) {
  return kind == Kind::GigabitDate || kind == Kind::GigabitRevision || kind == Kind::GigabitNoFlash;
}

constexpr uint8_t kUntouched = 0xA5;

// The caller's record: a heap buffer of exactly the layer's size.
struct Record {
  Record() : data((uint8_t *)malloc(kZylFirmwareVersionBytes)) { memset(data, kUntouched, kZylFirmwareVersionBytes); }
  ~Record() { free(data); }
  // The text up to its terminator, in the family's width; "(no terminator)"
  // when the record holds none.
  std::string Text(bool wide) const {
    std::string text;
    const uint32_t width = wide ? 2 : 1;
    for (uint32_t at = 0; at + width <= kZylFirmwareVersionBytes; at += width) {
      uint32_t c = wide ? (uint32_t)(data[at] | data[at + 1] << 8) : data[at];
      if (c == 0) return text;
      text += c < 0x80 ? (char)c : '?';
    }
    return "(no terminator)";
  }
  bool Untouched() const {
    for (uint32_t i = 0; i < kZylFirmwareVersionBytes; ++i)
      if (data[i] != kUntouched) return false;
    return true;
  }
  uint8_t *data;
};

template <typename T>
class FirmwareVersion : public ::testing::Test {};
TYPED_TEST_SUITE(FirmwareVersion, AllRows, VersionedName);

TYPED_TEST(FirmwareVersion, TextFitsTheLayersRecordInEveryFamily) {
  const Versioned &v = TypeParam::Get();
  Rig rig(v.row);
  ZYL_ADAPTER *adapter = rig.Adapter();
  ASSERT_NE(adapter, nullptr);
  const std::vector<Case> cases = CasesOf(v.kind);
  if (cases.empty()) {
    // No slot, or (the flashless part without a flash) the flash read's
    // empty slot: nothing written either way.
    Record record;
    EXPECT_EQ(ZylGetFirmwareVersion(adapter, record.data), kNotImplemented);
    EXPECT_TRUE(record.Untouched());
    return;
  }
  for (const Case &c : cases) {
    c.put();
    Record record;
    ASSERT_EQ(ZylGetFirmwareVersion(adapter, record.data), 0u) << c.text;
    EXPECT_EQ(record.Text(Wide(v.kind)), c.text);
  }
}

}  // namespace
