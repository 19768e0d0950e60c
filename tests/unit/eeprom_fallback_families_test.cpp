// The MAC address and the part number in the EEPROM mean the same in every
// family: each table here calls them through the layer, as a program would,
// on every family and virtual function, with the caller's memory taken from
// the heap at its exact size. A family that keeps them in words of its own
// gives back what its write wrote and leaves the other words alone; a family
// with no place for them refuses and touches nothing.
//
// Each row a suite of its own (a typed suite named after the row), so that
// a sanitizer report ends that row alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "family_rows.h"

namespace {

using namespace familyrows;

constexpr ZYL_STATUS kNotSupported = 0xC86A2026;  // "The adapter does not support this feature"
constexpr ZYL_STATUS kReadFailed = 0xC86A2029;    // "Failed to read EEPROM or EEPROM image."

// The rows of every table, and beside them: the queue-pair controller's
// second function, which adds its number to the address it reports, and a
// 10/100 generation that keeps its version where older ones leave words 8
// and 9 to the part number.
struct ExtraRow {
  const char *key, *ids, *lines, *open;
  Model model;
};
constexpr char kVersioned[] = "fastether.eeprom_version = 0x1234\n";
constexpr char kFastEtherOpen[] = "open 3:0.0 0xA8000000";
constexpr ExtraRow kExtraRows[] = {
    {"QueuePairSecond", "1678 0100", "nic.1 = 3:0.1 1678 0100\n", "open 3:0.1 0xE8000000", Model::QueuePair},
    {"FastEtherVersioned", "8086 1064", kVersioned, kFastEtherOpen, Model::FastEther},
    // Every other 10/100 generation: those before the one that keeps its
    // version in words 8 and 9, and the one after.
    {"FastEtherGen2", "8086 2449", kVersioned, kFastEtherOpen, Model::FastEther},
    {"FastEtherGen3", "8086 1031", kVersioned, kFastEtherOpen, Model::FastEther},
    {"FastEtherGen4", "8086 1039", kVersioned, kFastEtherOpen, Model::FastEther},
    {"FastEtherGen5", "8086 1050", kVersioned, kFastEtherOpen, Model::FastEther},
    {"FastEtherGen7", "8086 27dc", kVersioned, kFastEtherOpen, Model::FastEther},
    {"GigabitFlashless", "8086 1532", "", "open 3:0.0 0xF0000000", Model::Gigabit},
    {"GigabitFlashlessNoFlash", "8086 1533",
     "gigabit.flash = 0\n"
     // Words 0 to 2 recorded once.
     "gigabit.invm = aa020001,ccbb0201,01dd0401\n",
     "open 3:0.0 0xF0000000", Model::Gigabit},
};
// Every row of the tables, counted from them: each gets its suite.
constexpr int kEepromRowCount = kRowCount + (int)(sizeof kExtraRows / sizeof kExtraRows[0]);

const std::vector<Row> &EepromRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> all(std::begin(kRows), std::end(kRows));
    for (const ExtraRow &extra : kExtraRows)
      all.push_back({.key = extra.key, .board = Nic(extra.ids) + extra.lines, .open = {extra.open}, .started = {},
                     .model = extra.model});
    return all;
  }();
  return rows;
}

template <int N>
struct EepromRowAt {
  static const Row &Get() { return EepromRows()[N]; }
};
template <typename>
struct EepromRowTypes;
template <int... N>
struct EepromRowTypes<std::integer_sequence<int, N...>> {
  using Types = ::testing::Types<EepromRowAt<N>...>;
};
using EepromRowList = EepromRowTypes<std::make_integer_sequence<int, kEepromRowCount>>::Types;

// Where each family keeps the address and the part number.
struct Place {
  // The address: 0 where the write and the read agree, else what both answer.
  ZYL_STATUS mac = 0;
  bool macAtFront = false;  // the address is words 0 to 2 themselves
  // The function's own address is the EEPROM's plus this, in its last byte.
  int functionAdds = -1;  // -1: the adapter's address is not checked
  // The part number: its two words, or what the number answers.
  ZYL_STATUS pba = 0;
  uint32_t pbaHigh = 0, pbaLow = 0;
  bool pbaText = false;  // the family reads the string form as text
  // The family's layout marks a part number kept as a string (0xFAFA in
  // its first word); elsewhere those words are a number like any other.
  bool pbaMarker = false;
  // The one-time-programmable store without a flash takes no write: the
  // address write refuses, and the read still gives the stored address.
  bool readOnly = false;
  std::vector<uint8_t> stored;  // the address it records
  // The model's key that makes one EEPROM word's commands fail, and the
  // word that holds the address's first two bytes; empty: the model has
  // no such key yet.
  std::string wordFault;
  uint32_t firstMacWord = 0;
  bool macHighFirst = false;  // the address words hold their first byte high
  // Which of the address's words fails. Where the driver clocks a write
  // into an SPI part itself, it checks only for busy before the next
  // command, so a failed write shows as the next word's failure; where it
  // waits for the write register's done before each word, a write that
  // never ends fails the next word too. There the middle word fails: the
  // word before it is written, and the one after is refused untouched.
  uint32_t failingAt = 0;
  bool failsOnTheNextWord = false;
  // The module waits for its bit-banged part to be ready after a command,
  // but neither uses nor reports what it finds: a failed word answers
  // success, and only its words show the failure.
  bool wordFaultUnseen = false;
  // Words the family's own layout needs before the address has a place
  // (the board's image leaves them blank).
  std::vector<std::pair<uint32_t, uint16_t>> layout;
};

const Place &PlaceOf(const Row &row) {
  static const Place kGigabit = {.macAtFront = true, .pbaHigh = 8, .pbaLow = 9, .pbaText = true, .pbaMarker = true,
                                 .wordFault = "fault.gigabit.eeprom_word", .failingAt = 1, .failsOnTheNextWord = true};
  // The pointers to the sections of ports 0 and 1; port 0's address is
  // word 1 of its section.
  static const Place kTenGig = {.pbaHigh = 0x15, .pbaLow = 0x16, .pbaText = true, .pbaMarker = true,
                                .wordFault = "fault.tengig.eeprom_word", .firstMacWord = 0x61, .failingAt = 1,
                                .failsOnTheNextWord = true, .layout = {{9, 0x60}, {10, 0x70}}};
  // Words go through the flash software interface, each on its own.
  static const Place kTenGigFourth = {.pbaHigh = 0x15, .pbaLow = 0x16, .pbaText = true, .pbaMarker = true,
                                      .wordFault = "fault.tengig.eeprom_word", .firstMacWord = 0x61,
                                      .layout = {{9, 0x60}, {10, 0x70}}};
  static const Place kVf = {.mac = kNotImplemented, .pba = kNotImplemented};
  static const Place kFortyGig = {.mac = kNotSupported, .pba = kNotSupported};
  static const Place kFirstTenGig = {.macAtFront = true, .pbaHigh = 8, .pbaLow = 9,
                                     .wordFault = "fault.firstxg.eeprom_word", .wordFaultUnseen = true};
  static const Place kFastEther = {.macAtFront = true, .pbaHigh = 8, .pbaLow = 9,
                                   .wordFault = "fault.fastether.eeprom_word", .wordFaultUnseen = true};
  static const Place kFastEtherVersioned = {.macAtFront = true, .pba = kNotSupported,
                                            .wordFault = "fault.fastether.eeprom_word", .wordFaultUnseen = true};
  // Section 2 starts at word 29 on the default board; the address is its
  // words 5 to 7.
  static const Place kQueuePair = {
      .functionAdds = 0, .pba = kNotSupported, .wordFault = "fault.qp10g.eeprom_word", .firstMacWord = 29 + 5,
      .macHighFirst = true};
  // The flashless generations whose part number reads "N/A".
  static const Place kGigabitNoPartNumber = {.macAtFront = true, .pba = kNotSupported,
                                             .wordFault = "fault.gigabit.eeprom_word"};
  static const Place kGigabitOneTimeOnly = {
      .macAtFront = true, .pba = kNotSupported, .readOnly = true, .stored = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01}};
  static const Place kQueuePairSecond = {
      .functionAdds = 1, .pba = kNotSupported, .wordFault = "fault.qp10g.eeprom_word", .firstMacWord = 29 + 5,
      .macHighFirst = true};
  static const std::map<std::string, const Place *> kPlaces = {
      {"GigabitClient", &kGigabit},
      {"GigabitServer", &kGigabit},
      {"GigabitLaterServer", &kGigabit},
      {"GigabitServerVf", &kVf},
      {"TenGigFirstComplemented", &kTenGig},
      {"TenGigFirstPlain", &kTenGig},
      {"TenGigSecond", &kTenGig},
      {"TenGigThird", &kTenGig},
      {"TenGigFourth", &kTenGigFourth},
      {"TenGigSecondVf", &kVf},
      {"TenGigThirdVf", &kVf},
      {"FortyGig", &kFortyGig},
      {"FirstTenGig", &kFirstTenGig},
      {"FastEther", &kFastEther},
      {"FastEtherVersioned", &kFastEtherVersioned},
      {"FastEtherGen2", &kFastEther},
      {"FastEtherGen3", &kFastEther},
      {"FastEtherGen4", &kFastEther},
      {"FastEtherGen5", &kFastEther},
      {"FastEtherGen7", &kFastEtherVersioned},
      {"GigabitFlashless", &kGigabitNoPartNumber},
      {"GigabitFlashlessNoFlash", &kGigabitOneTimeOnly},
      {"QueuePair", &kQueuePair},
      {"QueuePairSecond", &kQueuePairSecond},
  };
  auto it = kPlaces.find(row.key);
  if (it == kPlaces.end()) {
    ADD_FAILURE() << row.key << " has no place in this table";
    static const Place kNone;
    return kNone;
  }
  return *it->second;
}

// Words 0 to 2 as the family's EEPROM read gives them; empty where it
// gives none.
std::vector<uint16_t> FrontWords(ZYL_ADAPTER *adapter) {
  std::vector<uint16_t> words;
  for (uint32_t word = 0; word < 3; ++word) {
    uint16_t value = 0;
    if (ZylReadEeprom16(adapter, word, &value) != 0) return {};
    words.push_back(value);
  }
  return words;
}

// The words the model's bit-banged EEPROM holds, where the module cannot
// tell a failed word; empty for other models.
std::vector<uint16_t> HeldWords(Model model) {
  sim::nic::Function &f = *sim::nic::FunctionOf(0);
  if (model == Model::FirstTenGig) return sim::nic::firstxg::StateOf(f).eeprom.words;
  if (model == Model::FastEther) return sim::nic::fastether::Eeprom(f);
  return {};
}

struct Heap6 {
  explicit Heap6(std::vector<uint8_t> bytes) : data((uint8_t *)malloc(6)) { memcpy(data, bytes.data(), 6); }
  ~Heap6() { free(data); }
  std::vector<uint8_t> Bytes() const { return {data, data + 6}; }
  uint8_t *data;
};

// The row's adapter, opened through the driver, and where its family
// keeps things.
template <typename T>
class EepromFamily : public ::testing::Test {
 protected:
  const Row &row = T::Get();
  const Place &place = PlaceOf(row);
  Rig rig{row};
  ZYL_ADAPTER *adapter = rig.Adapter();
};
TYPED_TEST_SUITE(EepromFamily, EepromRowList, RowName);

// An address written is the address read back, twice over, and the words
// the family keeps elsewhere stay as they were; or both calls are refused
// and nothing is written.
TYPED_TEST(EepromFamily, MacAddressReadsBackWhatItWroteOrRefusesBoth) {
  const Place &place = this->place;
  ZYL_ADAPTER *adapter = this->adapter;
  ASSERT_NE(adapter, nullptr);
  if (place.readOnly) {
    Heap6 before({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    ASSERT_EQ(ZylReadMacAddressFromEeprom(adapter, 0, before.data), 0u);
    const std::vector<uint8_t> address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    Heap6 written(address);
    EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter, 0, written.data), kNotSupported) << "the write";
    EXPECT_EQ(written.Bytes(), address) << "the caller's address is left as it was";
    Heap6 after({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter, 0, after.data), 0u) << "the read";
    EXPECT_EQ(after.Bytes(), before.Bytes()) << "the stored address";
    EXPECT_EQ(after.Bytes(), place.stored) << "the address the store records";
    return;
  }
  for (const auto &[word, value] : place.layout) ASSERT_EQ(ZylWriteEeprom16(adapter, word, value), 0u);
  const std::vector<uint16_t> front = FrontWords(adapter);
  for (const std::vector<uint8_t> &address : {std::vector<uint8_t>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55},
                                              std::vector<uint8_t>{0x02, 0xA0, 0xB1, 0xC2, 0xD3, 0xFF}}) {
    SCOPED_TRACE(::testing::PrintToString(address));
    Heap6 written(address);
    EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter, 0, written.data), place.mac) << "the write";
    EXPECT_EQ(written.Bytes(), address) << "the caller's address is left as it was";
    Heap6 read({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter, 0, read.data), place.mac) << "the read";
    if (place.mac == 0) {
      EXPECT_EQ(read.Bytes(), address) << "the address written";
    } else {
      EXPECT_EQ(read.Bytes(), std::vector<uint8_t>(6, 0xEE)) << "a refused read leaves the caller's bytes";
    }
    if (place.functionAdds >= 0) {
      Heap6 own({0, 0, 0, 0, 0, 0});
      EXPECT_EQ(ZylReadAdapterMacAddress(adapter, own.data), 0u);
      std::vector<uint8_t> want = address;
      want[5] = (uint8_t)(want[5] + place.functionAdds);
      EXPECT_EQ(own.Bytes(), want) << "the function's own address";
    }
    if (!place.macAtFront) EXPECT_EQ(FrontWords(adapter), front) << "words 0 to 2 after the write";
  }
}

// The number form gives the number; where the family's layout has a marker
// for the string form, the marker is refused as a number, and the family
// that reads it as text gives the text; a family without a part number
// refuses.
TYPED_TEST(EepromFamily, PartNumberAsNumberAsStringOrRefused) {
  const Place &place = this->place;
  ZYL_ADAPTER *adapter = this->adapter;
  ASSERT_NE(adapter, nullptr);
  uint32_t *number = (uint32_t *)malloc(sizeof(uint32_t));
  *number = 0xEEEEEEEE;
  if (place.pba != 0) {
    const std::vector<uint16_t> front = FrontWords(adapter);
    EXPECT_EQ(ZylReadPbaNumber(adapter, number), place.pba);
    EXPECT_EQ(*number, 0xEEEEEEEEu) << "nothing is given";
    EXPECT_EQ(FrontWords(adapter), front);
    free(number);
    return;
  }
  // The number form.
  ASSERT_EQ(ZylWriteEeprom16(adapter, place.pbaHigh, 0x1234), 0u);
  ASSERT_EQ(ZylWriteEeprom16(adapter, place.pbaLow, 0x56AB), 0u);
  EXPECT_EQ(ZylReadPbaNumber(adapter, number), 0u);
  EXPECT_EQ(*number, 0x123456ABu);
  // The string form: a block of six words at the pointer, its length first,
  // then ten characters, two a word, the first in the high byte.
  const uint32_t block = place.pbaText ? 0x30 : 0x20;
  const char kText[] = "G12345-0A1";
  ASSERT_EQ(ZylWriteEeprom16(adapter, place.pbaHigh, 0xFAFA), 0u);
  ASSERT_EQ(ZylWriteEeprom16(adapter, place.pbaLow, (uint16_t)block), 0u);
  ASSERT_EQ(ZylWriteEeprom16(adapter, block, 6), 0u);
  for (uint32_t i = 0; i < 5; ++i)
    ASSERT_EQ(ZylWriteEeprom16(adapter, block + 1 + i, (uint16_t)(kText[2 * i] << 8 | kText[2 * i + 1])), 0u);
  *number = 0xEEEEEEEE;
  if (place.pbaMarker) {
    EXPECT_EQ(ZylReadPbaNumber(adapter, number), kReadFailed) << "a string is no number";
    EXPECT_EQ(*number, 0xEEEEEEEEu) << "nothing is given";
  } else {
    EXPECT_EQ(ZylReadPbaNumber(adapter, number), 0u) << "no marker in this layout";
    EXPECT_EQ(*number, 0xFAFA0000u | block);
  }
  free(number);
  uint32_t *length = (uint32_t *)malloc(sizeof(uint32_t));
  *length = sizeof kText;
  uint8_t *text = (uint8_t *)malloc(sizeof kText);
  if (place.pbaText) {
    EXPECT_EQ(ZylReadPbaString(adapter, text, length), 0u);
    EXPECT_EQ(std::string((const char *)text, sizeof kText), std::string(kText, sizeof kText));
  } else {
    EXPECT_EQ(ZylReadPbaString(adapter, text, length), kNotImplemented);
  }
  free(text);
  free(length);
}

// The row's adapter on a board whose EEPROM fails every command on the
// word that holds the address's first bytes.
template <typename T>
class EepromWordFault : public ::testing::Test {
 protected:
  static Row Failing(const Row &row, const Place &place) {
    Row failing = row;
    if (!place.wordFault.empty())
      failing.board += place.wordFault + " = " + std::to_string(place.firstMacWord + place.failingAt) + "\n";
    return failing;
  }
  const Place &place = PlaceOf(T::Get());
  const Row row = Failing(T::Get(), place);
  Rig rig{row};
  ZYL_ADAPTER *adapter = rig.Adapter();
};
TYPED_TEST_SUITE(EepromWordFault, EepromRowList, RowName);

// With one of the address's words failing, the read answers that failure
// and the write answers it too, while the other words are still written
// (where the failure shows only on the next word, the words before it); a
// family that refuses the calls refuses them here as well. Where the module
// cannot tell a failed word, the words show what happened.
TYPED_TEST(EepromWordFault, MacAddressAnswersAFailedWord) {
  const Place &place = this->place;
  ZYL_ADAPTER *adapter = this->adapter;
  ASSERT_NE(adapter, nullptr);
  if (place.mac == 0 && place.wordFault.empty()) GTEST_SKIP() << "the model has no failing-word key";
  if (place.readOnly) GTEST_SKIP() << "the one-time-programmable store has no word commands to fail";
  for (const auto &[word, value] : place.layout) ASSERT_EQ(ZylWriteEeprom16(adapter, word, value), 0u);
  const std::vector<uint16_t> held = HeldWords(this->row.model);
  Heap6 read({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
  ZYL_STATUS readStatus = ZylReadMacAddressFromEeprom(adapter, 0, read.data);
  std::vector<uint16_t> before(3);
  for (uint32_t k = 0; k < 3 && place.mac == 0; ++k)
    if (k != place.failingAt) ASSERT_EQ(ZylReadEeprom16(adapter, place.firstMacWord + k, &before[k]), 0u);
  const std::vector<uint8_t> address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  Heap6 written(address);
  ZYL_STATUS writeStatus = ZylWriteMacAddressToEeprom(adapter, 0, written.data);
  if (place.mac != 0) {
    EXPECT_EQ(readStatus, place.mac) << "the read";
    EXPECT_EQ(writeStatus, place.mac) << "the write";
    return;
  }
  if (place.wordFaultUnseen) {
    // Both calls answer success: the failed word shows as all ones in the
    // address read, and keeps what it held through the write.
    ASSERT_GE(held.size(), place.firstMacWord + 3u);
    EXPECT_EQ(readStatus, 0u) << "the read";
    EXPECT_EQ(writeStatus, 0u) << "the write";
    std::vector<uint8_t> shown = {0xFF, 0xFF};
    for (uint32_t k = 1; k < 3; ++k) {
      shown.push_back((uint8_t)held[place.firstMacWord + k]);
      shown.push_back((uint8_t)(held[place.firstMacWord + k] >> 8));
    }
    EXPECT_EQ(read.Bytes(), shown) << "the address read";
    EXPECT_EQ(HeldWords(this->row.model).at(place.firstMacWord), held[place.firstMacWord]) << "the failed word";
  } else {
    EXPECT_NE(readStatus, 0u) << "the read answers the failed word";
    EXPECT_NE(writeStatus, 0u) << "the write answers the failed word";
  }
  if (place.functionAdds >= 0) {
    Heap6 own({0, 0, 0, 0, 0, 0});
    EXPECT_NE(ZylReadAdapterMacAddress(adapter, own.data), 0u) << "the function's own address answers it too";
  }
  for (uint32_t k = 0; k < 3; ++k) {
    if (k == place.failingAt) continue;
    uint16_t word = 0;
    EXPECT_EQ(ZylReadEeprom16(adapter, place.firstMacWord + k, &word), 0u);
    uint16_t first = address[2 * k], second = address[2 * k + 1];
    uint16_t want = place.macHighFirst ? (uint16_t)(first << 8 | second) : (uint16_t)(second << 8 | first);
    // The part or register still busy with the failed word takes no later write.
    if (place.failsOnTheNextWord && k > place.failingAt) want = before[k];
    EXPECT_EQ(word, want) << "word " << place.firstMacWord + k;
  }
}

}  // namespace

namespace {

// A part number whose word fails to read answers as that word's read does,
// on the gigabit generations that read it through their shared code.
TEST(GigabitPartNumber, AFailedWordAnswersAsItsRead) {
  for (const char *ids : {"8086 10d3", "8086 10c9", "8086 1521"}) {
    SCOPED_TRACE(ids);
    Rig rig({.key = "Gigabit", .board = Nic(ids) + "fault.gigabit.eeprom_word = 8\n", .open = Opened("0xF0000000"),
             .started = {}, .model = Model::Gigabit});
    ZYL_ADAPTER *adapter = rig.Adapter();
    ASSERT_NE(adapter, nullptr);
    uint16_t word = 0;
    const ZYL_STATUS read = ZylReadEeprom16(adapter, 8, &word);
    EXPECT_NE(read, 0u) << "the word fails";
    uint32_t *number = (uint32_t *)malloc(sizeof(uint32_t));
    *number = 0xEEEEEEEE;
    EXPECT_EQ(ZylReadPbaNumber(adapter, number), read);
    EXPECT_EQ(*number, 0xEEEEEEEEu) << "nothing is given";
    free(number);
  }
}

}  // namespace

namespace {

// The 40-gigabit address and part number follow the Shadow RAM level: at
// it the module refuses them, as it has no place for them; below it their
// slots stay empty like every other EEPROM slot, and the layer answers as
// it does there (its fallback finds no word to read or write, and the
// second address is refused as on every family). Nothing is given.
TEST(FortyGigAddressAndPartNumber, FollowTheShadowRamLevel) {
  struct Case {
    const char *flags;
    ZYL_STATUS answer;
  } cases[] = {
      {"0", kNotImplemented},          {"0x80000000", kNotImplemented}, {"0x20000000", kNotSupported},
      {"0x40000000", kNotSupported},   {"0xE0000000", kNotSupported},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    Rig rig({.key = "FortyGig", .board = Nic("8086 1572"), .open = Opened(c.flags), .started = {},
             .model = Model::FortyGig});
    ZYL_ADAPTER *adapter = rig.Adapter();
    ASSERT_NE(adapter, nullptr);
    const std::vector<uint8_t> untouched(6, 0xEE);
    Heap6 read(untouched);
    EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter, 0, read.data), c.answer) << "the read";
    EXPECT_EQ(ZylReadMacAddressFromEeprom(adapter, 1, read.data), kNotSupported) << "the second address";
    EXPECT_EQ(read.Bytes(), untouched);
    const std::vector<uint8_t> address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    Heap6 written(address);
    EXPECT_EQ(ZylWriteMacAddressToEeprom(adapter, 0, written.data), c.answer) << "the write";
    EXPECT_EQ(written.Bytes(), address);
    uint32_t *number = (uint32_t *)malloc(sizeof(uint32_t));
    *number = 0xEEEEEEEE;
    EXPECT_EQ(ZylReadPbaNumber(adapter, number), c.answer) << "the part number";
    EXPECT_EQ(*number, 0xEEEEEEEEu);
    free(number);
  }
}

}  // namespace
